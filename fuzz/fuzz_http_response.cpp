// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: any bytes as a server's answer, read the way HttpGet reads a
// response. The bytes go through a local socket pair closed after them, so the
// reader meets the end of the data as it would from a server that hangs up.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/http_client.h"

namespace {

// Larger inputs would fill the socket pair before the reader starts.
constexpr size_t kMaxInput = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader's waits run the console: keep it headless and away from the
  // user's settings.
  setenv("KORALE_VIEW", "headless", 1);
  setenv("KORALE_AUDIO", "null", 1);
  setenv("XDG_CONFIG_HOME", "/nonexistent-parlume-fuzz", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  int room = static_cast<int>(2 * kMaxInput);
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  close(fds[1]);
  auto reader = parlume::NewSocketReader(fds[0]);
  parlume::HttpResponse response = parlume::ReadHttpResponse(reader.get(), true);
  if (response.body.size() > size) __builtin_trap();
  if (response.location && (response.status < 301 || response.status > 308)) __builtin_trap();
  close(fds[0]);
  return 0;
}
