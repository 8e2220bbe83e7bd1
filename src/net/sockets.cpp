// The socket layer: POSIX sockets standing where the program was written for
// Windows Sockets. Sockets are blocking; every pause here is a pause of the
// console, which goes on processing its messages so that keys typed during a
// request are queued. Reads and writes go through the TLS layer's dispatch,
// which uses the plain calls for every connection without a TLS session.
#include "net/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/settings.h"
#include "net/tls.h"
#include "net/url.h"

namespace parlume {

int NetworkWait = 20000;

namespace {

constexpr int kDefaultNetworkWait = 20000;
constexpr size_t kHostNameRoom = 128;

int receiveTimeLimit = 30000;

// Waits at most `microseconds` for the socket to become readable.
bool WaitReadable(int handle, long long microseconds) {
  if (microseconds < 0) microseconds = 0;
  pollfd fd{handle, POLLIN, 0};
  timespec wait{static_cast<time_t>(microseconds / 1000000),
                static_cast<long>(microseconds % 1000000) * 1000};
  return ppoll(&fd, 1, &wait, nullptr) > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

// POSIX sockets have no start-up step.
bool StartNetwork() { return true; }
void StopNetwork() {}

void SetReceiveTimeLimit(int milliseconds) { receiveTimeLimit = milliseconds; }

uint32_t ResolveHost(const std::string& host) {
  // The name must fit the lookup's buffer whole: a cut name would reach
  // another host.
  if (host.empty() || host.size() > kHostNameRoom || host.find('\0') != std::string::npos) return 0;
  if (host[0] >= '0' && host[0] <= '9') {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 ? address.s_addr : 0;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return 0;
  uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return address;
}

namespace {

// Connects without blocking the console: a host that never answers would
// otherwise hold the program for the system's two minutes. Keys typed while
// it waits are queued.
bool ConnectWithin(int handle, const sockaddr_in& remote, int limit_ms) {
  int flags = fcntl(handle, F_GETFL);
  fcntl(handle, F_SETFL, flags | O_NONBLOCK);
  bool connected = connect(handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
  if (!connected && errno == EINPROGRESS) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd fd{handle, POLLOUT, 0};
      int ready = poll(&fd, 1, 100);
      korale::ConsoleKeyReady();
      if (ready < 0 && errno != EINTR) break;
      if (ready > 0) {
        int error = 0;
        socklen_t length = sizeof error;
        connected = getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        break;
      }
    }
  }
  fcntl(handle, F_SETFL, flags);
  return connected;
}

}  // namespace

int OpenConnection(const std::string& host, uint16_t port) {
  int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (handle < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  uint32_t address = 0;
  if (bind(handle, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      (address = ResolveHost(host)) == 0) {
    close(handle);
    return -1;
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = address;
  remote.sin_port = htons(port);
  if (!ConnectWithin(handle, remote, receiveTimeLimit)) {
    close(handle);
    return -1;
  }
  // A receive that waits this long fails instead of holding the request.
  timeval limit{receiveTimeLimit / 1000, (receiveTimeLimit % 1000) * 1000};
  setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

  NetworkWait = kDefaultNetworkWait;
  std::string wait = korale::ReadSetting("KORALE", "TIMEOUT_REDE");
  if (!wait.empty()) NetworkWait = ParseInteger(wait).value_or(kDefaultNetworkWait);
  return handle;
}

void CloseConnection(int handle) {
  if (handle >= 0) close(handle);
  if (TlsCarries(handle)) TlsClose();
}

bool ConnectionReadable(int handle) {
  if (TlsPending()) return true;
  bool readable = WaitReadable(handle, NetworkWait);
  korale::ConsoleKeyReady();
  return readable;
}

std::unique_ptr<SocketReader> NewSocketReader(int handle) {
  auto reader = std::make_unique<SocketReader>();
  reader->socket = handle;
  return reader;
}

bool ReaderHasData(SocketReader* reader) {
  if (!reader) return false;
  if (reader->position < reader->length) return true;
  return ConnectionReadable(reader->socket);
}

bool ReaderFill(SocketReader* reader) {
  reader->position = 0;
  reader->length = NetReceive(reader->socket, reader->buffer, SocketReaderSize, 0);
  if (reader->length > 0) return true;
  reader->length = 0;
  return false;
}

FillResult ReaderFillNow(SocketReader* reader) {
  korale::ConsoleKeyReady();
  if (TlsCarries(reader->socket)) {
    if (!TlsPending()) return FillResult::NotReady;
    return ReaderFill(reader) ? FillResult::Filled : FillResult::Ended;
  }
  reader->position = 0;
  int n = NetReceive(reader->socket, reader->buffer, SocketReaderSize, MSG_DONTWAIT);
  reader->length = n > 0 ? n : 0;
  if (n > 0) return FillResult::Filled;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return FillResult::NotReady;
  return FillResult::Ended;
}

bool ReaderGetLine(SocketReader* reader, std::string& line, int seconds, size_t max_length) {
  line.clear();
  // The idle count belongs to the whole line: arriving bytes do not reset it.
  int idle = 0;
  for (;;) {
    if (ReaderHasData(reader)) {
      uint8_t byte;
      if (!ReaderGetByte(reader, byte)) return false;
      if (byte == 10) {
        if (!line.empty() && line.back() == 13) line.pop_back();
        return true;
      }
      if (line.size() >= max_length) return false;
      line += static_cast<char>(byte);
    } else {
      korale::ConsoleDelay(100);
      ++idle;
      if (seconds != 0 && idle > 10 * seconds) return false;
    }
  }
}

bool ReaderAwaitData(SocketReader* reader, int milliseconds) {
  if (!reader) return false;
  if (reader->position < reader->length || TlsPending()) return true;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    // Short slices, so the console's messages keep flowing during a long wait.
    bool readable = WaitReadable(reader->socket, std::min<long long>(left, 100000));
    korale::ConsoleKeyReady();
    if (readable) return true;
    if (Clock::now() >= deadline) return false;
  }
}

}  // namespace parlume
