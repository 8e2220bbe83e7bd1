// SPDX-License-Identifier: GPL-3.0-or-later
// The message wake as an eventfd: readable while a post has not been drained,
// so it can sit in one poll beside a socket or the terminal.
#include "platform/message_wake.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

namespace korale {

int MessageWakeDescriptor() {
  static int descriptor = -1;
  static std::once_flag once;
  std::call_once(once, [] { descriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); });
  return descriptor;
}

void SignalMessageWake() {
  uint64_t one = 1;
  ssize_t ignored = write(MessageWakeDescriptor(), &one, sizeof one);
  (void)ignored;
}

void DrainMessageWake() {
  uint64_t count;
  while (read(MessageWakeDescriptor(), &count, sizeof count) > 0) {}
}

void WaitMessageWake(int timeout_ms) {
  pollfd fd{MessageWakeDescriptor(), POLLIN, 0};
  poll(&fd, 1, timeout_ms);
}

}  // namespace korale
