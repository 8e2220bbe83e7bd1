// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX sockets. The wait polls the socket and the message wake's eventfd
// together, or the socket alone; sends use MSG_NOSIGNAL so a peer that has gone away cannot end
// the program with SIGPIPE.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/message_wake.h"

namespace korale {

namespace {

// Wraps POSIX IPv4 TCP sockets: a name is looked up, a nonblocking socket is opened and bound, a
// connect is started and later checked, and data then moves without blocking. Lookups and connects
// record why they failed in a per-thread value that LastSocketFailure reports. Waits poll the
// socket alone or together with the message wake's descriptor, so a queued message can end a wait
// early. The broken-pipe hold and release go in pairs, the hold's token telling the release what
// to restore. An interrupted call counts as a wait, like EAGAIN.
bool WouldWait() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// Thread-local, so each thread reads the outcome of its own lookup or connect.
thread_local SocketFailure lastFailure = SocketFailure::None;

// Any error not listed, including the EINVAL that ConnectSucceeded sets when getsockopt fails,
// becomes Other.
SocketFailure ConnectFailureOf(int error) {
  switch (error) {
    case ECONNREFUSED:
      return SocketFailure::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
      return SocketFailure::Unreachable;
    default:
      return SocketFailure::Other;
  }
}

// Bits of the hold token, combined: 3 means SIGPIPE was both blocked and pending before the hold.
constexpr int kPipeWasBlocked = 1;
constexpr int kPipeWasPending = 2;

sigset_t PipeSignal() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  return pipe;
}

bool PipePending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

bool StartSockets() { return true; }
void StopSockets() {}

bool ParseIPv4(const std::string& text, uint32_t& address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  address = parsed.s_addr;
  return true;
}

uint32_t LookUpIPv4(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  // A call that reports success yet gives no result is taken as an unknown name.
  if (error != 0 || !found) {
    // The name does not exist, against the lookup itself failing (no
    // name server reached: the network is down).
    bool unknown = error == EAI_NONAME || error == 0;
#ifdef EAI_NODATA
    unknown = unknown || error == EAI_NODATA;
#endif
#ifdef EAI_ADDRFAMILY
    unknown = unknown || error == EAI_ADDRFAMILY;
#endif
    lastFailure = unknown ? SocketFailure::NameNotFound : SocketFailure::LookupFailed;
    return 0;
  }
  lastFailure = SocketFailure::None;
  // The hints ask only for AF_INET, so the first result is a sockaddr_in; only its address is
  // used.
  uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return address;
}

int OpenSocket() {
  // Nonblocking from creation, so connect answers EINPROGRESS instead of holding the thread.
  int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (handle < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // The zeroed port lets the system pick the local port.
  if (bind(handle, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    close(handle);
    return -1;
  }
  return handle;
}

void CloseSocket(int handle) {
  if (handle >= 0) close(handle);
}

ConnectStart StartConnect(int handle, uint32_t address, uint16_t port) {
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = address;
  remote.sin_port = htons(port);
  // Cleared first, so a connect that succeeds at once leaves no failure from an earlier call.
  lastFailure = SocketFailure::None;
  if (connect(handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
    return ConnectStart::Connected;
  }
  if (errno == EINPROGRESS) return ConnectStart::Pending;
  lastFailure = ConnectFailureOf(errno);
  return ConnectStart::Failed;
}

// Meant for after a pending connect's wait reports the socket ready: SO_ERROR then holds that
// connect's outcome.
bool ConnectSucceeded(int handle) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = EINVAL;
  lastFailure = error == 0 ? SocketFailure::None : ConnectFailureOf(error);
  return error == 0;
}

SocketFailure LastSocketFailure() { return lastFailure; }

int SendSome(int handle, const void* data, int length) {
  // Returns the bytes sent, kSocketWouldWait when the call should be retried later, or -1 on
  // failure.
  ssize_t n = send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n >= 0) return static_cast<int>(n);
  return WouldWait() ? kSocketWouldWait : -1;
}

int ReceiveSome(int handle, void* buffer, int size) {
  ssize_t n = recv(handle, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
  if (n >= 0) return static_cast<int>(n);
  return WouldWait() ? kSocketWouldWait : -1;
}

// A post after the drain sets the eventfd again, so none is missed between
// the look at the queue and the poll.
SocketWait WaitSocketOrMessage(int handle, bool writing, std::chrono::milliseconds limit) {
  DrainMessageWake();
  if (MessageQueued()) return SocketWait::Message;
  pollfd fds[2] = {{handle, static_cast<short>(writing ? POLLOUT : POLLIN), 0},
                   {MessageWakeDescriptor(), POLLIN, 0}};
  // A negative limit becomes 0, so poll returns at once rather than waiting forever as it would
  // for -1.
  int timeout = limit.count() < 0 ? 0 : static_cast<int>(limit.count());
  if (poll(fds, 2, timeout) <= 0) return SocketWait::TimedOut;
  // The socket is checked first: when both are ready the result is Ready and the message stays
  // queued for the next call.
  if ((fds[0].revents & (POLLIN | POLLOUT | POLLHUP | POLLERR)) != 0) return SocketWait::Ready;
  return SocketWait::Message;
}

bool WaitSocketWithin(int handle, bool writing, std::chrono::milliseconds limit) {
  int timeout = limit.count() < 0 ? 0 : static_cast<int>(limit.count());
  // poll passes over a negative descriptor and just waits.
  pollfd fd{handle, static_cast<short>(writing ? POLLOUT : POLLIN), 0};
  return poll(&fd, 1, timeout) > 0 && (fd.revents & (POLLIN | POLLOUT | POLLHUP | POLLERR)) != 0;
}

int HoldBrokenPipeSignal() {
  sigset_t pipe = PipeSignal(), saved;
  // Pending is checked before blocking, so a SIGPIPE already waiting is not swallowed by the
  // release.
  int token = PipePending() ? kPipeWasPending : 0;
  pthread_sigmask(SIG_BLOCK, &pipe, &saved);
  if (sigismember(&saved, SIGPIPE) == 1) token |= kPipeWasBlocked;
  return token;
}

void ReleaseBrokenPipeSignal(int token) {
  sigset_t pipe = PipeSignal();
  // A SIGPIPE raised while held is taken off with a zero-timeout wait, so unblocking does not
  // deliver it.
  if (!(token & kPipeWasPending) && PipePending()) {
    timespec zero{};
    sigtimedwait(&pipe, nullptr, &zero);
  }
  if (!(token & kPipeWasBlocked)) pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

bool WaitSocketReadable(int handle, std::chrono::microseconds limit) {
  long long microseconds = limit.count() < 0 ? 0 : limit.count();
  pollfd fd{handle, POLLIN, 0};
  // ppoll keeps microseconds that poll's milliseconds would lose: 1,500,000 µs becomes 1 s and
  // 500,000,000 ns.
  timespec wait{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000};
  return ppoll(&fd, 1, &wait, nullptr) > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace korale
