// SPDX-License-Identifier: GPL-3.0-or-later
// The socket layer: POSIX sockets standing where the program was written for
// Windows Sockets. Sockets do not block: every wait polls the socket and the
// console's message queue together, so data is read the moment it arrives and
// a key is seen the moment it is pressed, and every wait ends at the request's
// deadline or when its watcher cancels it. Reads and writes go through the TLS
// layer's dispatch, which uses the plain calls for every connection without a
// TLS session.
#include "net/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/settings.h"
#include "platform/message_queue.h"
#include "platform/view.h"
#include "net/tls.h"
#include "net/url.h"

namespace parlume {

int NetworkWait = 20000;

namespace {

constexpr int kDefaultNetworkWait = 20000;
constexpr size_t kHostNameRoom = 128;

int receiveTimeLimit = 30000;

NetWatch watch;
NetStop stopped = NetStop::None;
NetClock::time_point nextLook;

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

NetClock::time_point ReceiveIdleEnd() { return NetClock::now() + std::chrono::milliseconds(receiveTimeLimit); }

void BeginNetWatch(NetWatch new_watch) {
  watch = std::move(new_watch);
  if (watch.pulse_ms <= 0) watch.pulse_ms = 100;
  stopped = NetStop::None;
  nextLook = {};
}

void EndNetWatch() {
  watch = NetWatch{};
  stopped = NetStop::None;
}

NetStop NetStopped() { return stopped; }

bool NetWatchAllows() {
  if (stopped != NetStop::None) return false;
  NetClock::time_point now = NetClock::now();
  if (now >= watch.deadline) {
    stopped = NetStop::TimedOut;
    return false;
  }
  if (now < nextLook) return true;
  nextLook = now + std::chrono::milliseconds(watch.pulse_ms);
  // Views that read their input only when asked (the window, a key script)
  // turn it into messages here; the console then queues the keys.
  korale::DrainMessageWake();
  korale::CurrentView().wait_input(0);
  korale::ConsoleKeyReady();
  if (watch.keep_going && !watch.keep_going()) {
    stopped = NetStop::Cancelled;
    return false;
  }
  return true;
}

WaitEnd AwaitSocket(int handle, bool writing, NetClock::time_point until) {
  for (;;) {
    // Each slice begins with a look at the queue, so a message that ended
    // the last one is handled before the next.
    nextLook = {};
    if (!NetWatchAllows()) return WaitEnd::Stopped;
    NetClock::time_point now = NetClock::now();
    if (now >= until) return WaitEnd::Idle;
    NetClock::time_point end = std::min({until, watch.deadline, now + std::chrono::milliseconds(watch.pulse_ms)});
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
    pollfd fds[2] = {{handle, static_cast<short>(writing ? POLLOUT : POLLIN), 0},
                     {korale::MessageWakeDescriptor(), POLLIN, 0}};
    int ready = poll(fds, 2, static_cast<int>(left));
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLOUT | POLLHUP | POLLERR)) != 0) return WaitEnd::Ready;
  }
}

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

// Connects while the console goes on: a host that never answers would
// otherwise hold the program for the system's two minutes.
bool ConnectWithin(int handle, const sockaddr_in& remote, int limit_ms) {
  if (connect(handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) return true;
  if (errno != EINPROGRESS) return false;
  if (AwaitSocket(handle, true, NetClock::now() + std::chrono::milliseconds(limit_ms)) != WaitEnd::Ready) {
    return false;
  }
  int error = 0;
  socklen_t length = sizeof error;
  return getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace

int OpenConnection(const std::string& host, uint16_t port) {
  int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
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
  // Not value-initialised: the buffer is written before it is read.
  std::unique_ptr<SocketReader> reader(new SocketReader);
  reader->socket = handle;
  return reader;
}

bool ReaderHasData(SocketReader* reader) {
  if (!reader) return false;
  if (reader->position < reader->length) return true;
  return ConnectionReadable(reader->socket);
}

bool ReaderFillWithin(SocketReader* reader, NetClock::time_point until) {
  reader->position = 0;
  reader->length = 0;
  int n = NetReceiveWithin(reader->socket, reader->buffer, SocketReaderSize, until);
  if (n <= 0) return false;
  reader->length = n;
  return true;
}

bool ReaderFill(SocketReader* reader) { return ReaderFillWithin(reader, ReceiveIdleEnd()); }

bool ReaderGetLine(SocketReader* reader, std::string& line, int seconds, size_t max_length) {
  line.clear();
  if (!reader) return false;
  // The bound belongs to the whole line: arriving bytes do not extend it.
  NetClock::time_point until =
      seconds != 0 ? NetClock::now() + std::chrono::seconds(seconds) : NetClock::time_point::max();
  for (;;) {
    if (reader->position >= reader->length && !ReaderFillWithin(reader, until)) return false;
    const uint8_t* start = reader->buffer + reader->position;
    size_t available = static_cast<size_t>(reader->length - reader->position);
    const void* feed = std::memchr(start, 10, available);
    size_t take = feed ? static_cast<size_t>(static_cast<const uint8_t*>(feed) - start) : available;
    if (line.size() + take > max_length) return false;
    line.append(reinterpret_cast<const char*>(start), take);
    reader->position += static_cast<int>(take);
    if (feed) {
      ++reader->position;
      if (!line.empty() && line.back() == 13) line.pop_back();
      return true;
    }
  }
}

}  // namespace parlume
