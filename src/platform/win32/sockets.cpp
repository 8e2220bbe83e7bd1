// SPDX-License-Identifier: GPL-3.0-or-later
// Winsock2. A socket's number stays an int for the layers above (Windows
// keeps socket handles within 32 bits). The wait ties the socket's events to an
// event object and waits on it and the message wake together; the wait on a
// socket alone is a plain select.
#include "platform/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/message_wake.h"
#include "platform/win32/wake_event.h"

namespace korale {

namespace {

// Going through unsigned zero-extends the int made in OpenSocket, so it maps back to the same
// 32-bit handle rather than a sign-extended 64-bit one.
SOCKET Socket(int handle) { return static_cast<SOCKET>(static_cast<unsigned>(handle)); }

// These three errors mean "try again later", so SendSome and ReceiveSome report kSocketWouldWait
// for them instead of -1.
bool WouldWait() {
  int error = WSAGetLastError();
  return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
}

// Each thread sees only the failures of its own calls; lookups and connects set it, and
// LastSocketFailure reads it.
thread_local SocketFailure lastFailure = SocketFailure::None;

// Only refusal and the unreachable or down network have their own kind; anything else, such as a
// timeout, is Other.
SocketFailure ConnectFailureOf(int error) {
  switch (error) {
    case WSAECONNREFUSED:
      return SocketFailure::Refused;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
      return SocketFailure::Unreachable;
    default:
      return SocketFailure::Other;
  }
}

// Whether the socket is ready now, without waiting.
bool ReadyNow(SOCKET s, bool writing) {
  // With a zero timeout, select only looks. The exception set is included so that a connect that
  // has already failed also counts as ready.
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  timeval none{0, 0};
  return select(0, writing ? nullptr : &ready, writing ? &ready : nullptr, &failed, &none) > 0;
}

}  // namespace

bool StartSockets() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void StopSockets() { WSACleanup(); }

// The address stays in network byte order, as LookUpIPv4 gives it and StartConnect takes it.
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
  if (error != 0 || !found) {
    // The name does not exist, against no name server reached.
    bool unknown = error == 0 || error == WSAHOST_NOT_FOUND || error == WSANO_DATA;
    lastFailure = unknown ? SocketFailure::NameNotFound : SocketFailure::LookupFailed;
    return 0;
  }
  lastFailure = SocketFailure::None;
  // Only the first result is used. The AF_INET hint makes ai_addr a sockaddr_in.
  uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return address;
}

// The socket is non-blocking and bound to any local address with port 0, so the system picks the
// port. If either step fails, the socket is closed and -1 is returned.
int OpenSocket() {
  SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return -1;
  u_long non_blocking = 1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (ioctlsocket(s, FIONBIO, &non_blocking) != 0 || bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    closesocket(s);
    return -1;
  }
  return static_cast<int>(s);
}

void CloseSocket(int handle) {
  if (handle >= 0) closesocket(Socket(handle));
}

ConnectStart StartConnect(int handle, uint32_t address, uint16_t port) {
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = address;
  remote.sin_port = htons(port);
  lastFailure = SocketFailure::None;
  // On a non-blocking socket this usually fails with WSAEWOULDBLOCK. The caller then waits for it
  // to be writable and asks ConnectSucceeded.
  if (connect(Socket(handle), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) {
    return ConnectStart::Connected;
  }
  int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK) return ConnectStart::Pending;
  lastFailure = ConnectFailureOf(error);
  return ConnectStart::Failed;
}

bool ConnectSucceeded(int handle) {
  int error = 0;
  int length = sizeof error;
  // If SO_ERROR cannot be read, the connect counts as failed, with the kind Other.
  if (getsockopt(Socket(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
    error = WSAEINVAL;
  }
  lastFailure = error == 0 ? SocketFailure::None : ConnectFailureOf(error);
  return error == 0;
}

SocketFailure LastSocketFailure() { return lastFailure; }

// A count of 0 or more is bytes sent; -1 is a lasting error.
int SendSome(int handle, const void* data, int length) {
  int n = send(Socket(handle), static_cast<const char*>(data), length, 0);
  if (n >= 0) return n;
  return WouldWait() ? kSocketWouldWait : -1;
}

int ReceiveSome(int handle, void* buffer, int size) {
  // Zero here means the peer closed the connection.
  int n = recv(Socket(handle), static_cast<char*>(buffer), size, 0);
  if (n >= 0) return n;
  return WouldWait() ? kSocketWouldWait : -1;
}

// Winsock raises no broken-pipe signal; a send to a closed peer fails with an error, so there is
// nothing to hold.
int HoldBrokenPipeSignal() { return 0; }
void ReleaseBrokenPipeSignal(int) {}

// The socket's event is armed before the look at its state, so readiness that
// arrives between the two still sets it.
SocketWait WaitSocketOrMessage(int handle, bool writing, std::chrono::milliseconds limit) {
  // The event is cleared before the queue is checked, so a message posted just after the check
  // still sets it and ends the wait.
  DrainMessageWake();
  if (MessageQueued()) return SocketWait::Message;
  // A negative limit means no waiting at all.
  DWORD timeout = limit.count() < 0 ? 0 : static_cast<DWORD>(limit.count());
  if (handle < 0) {
    return WaitForSingleObject(MessageWakeEvent(), timeout) == WAIT_OBJECT_0 ? SocketWait::Message
                                                                             : SocketWait::TimedOut;
  }
  SOCKET s = Socket(handle);
  WSAEVENT event = WSACreateEvent();
  // Without an event, the wait reports a timeout.
  if (event == WSA_INVALID_EVENT) return SocketWait::TimedOut;
  // FD_CONNECT wakes a pending connect, and FD_CLOSE wakes a wait whose peer has gone.
  long wanted = writing ? FD_WRITE | FD_CONNECT | FD_CLOSE : FD_READ | FD_CLOSE;
  SocketWait end = SocketWait::TimedOut;
  if (WSAEventSelect(s, event, wanted) == 0) {
    if (ReadyNow(s, writing)) {
      end = SocketWait::Ready;
    } else {
      HANDLE both[2] = {event, MessageWakeEvent()};
      // If both are signalled, the socket wins, since the lowest index is reported. A timeout or a
      // failed wait leaves TimedOut.
      DWORD which = WaitForMultipleObjects(2, both, FALSE, timeout);
      if (which == WAIT_OBJECT_0) end = SocketWait::Ready;
      else if (which == WAIT_OBJECT_0 + 1) end = SocketWait::Message;
    }
    // Back to a plain non-blocking socket for the calls that follow.
    WSAEventSelect(s, nullptr, 0);
    u_long non_blocking = 1;
    ioctlsocket(s, FIONBIO, &non_blocking);
  }
  WSACloseEvent(event);
  return end;
}

bool WaitSocketWithin(int handle, bool writing, std::chrono::milliseconds limit) {
  // This wait does not watch the message wake. With no socket, it sleeps the whole time and
  // reports not ready.
  DWORD timeout = limit.count() < 0 ? 0 : static_cast<DWORD>(limit.count());
  if (handle < 0) {
    Sleep(timeout);
    return false;
  }
  // A failed connect shows in the exception set, not the writable one.
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(Socket(handle), &ready);
  if (writing) FD_SET(Socket(handle), &failed);
  // For example, 2500 ms becomes {2, 500000}.
  timeval wait{static_cast<long>(timeout / 1000), static_cast<long>(timeout % 1000) * 1000};
  return select(0, writing ? nullptr : &ready, writing ? &ready : nullptr, writing ? &failed : nullptr, &wait) > 0;
}

bool WaitSocketReadable(int handle, std::chrono::microseconds limit) {
  long long microseconds = limit.count() < 0 ? 0 : limit.count();
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(Socket(handle), &ready);
  // For example, 1500000 µs becomes {1, 500000}.
  timeval wait{static_cast<long>(microseconds / 1000000), static_cast<long>(microseconds % 1000000)};
  return select(0, &ready, nullptr, nullptr, &wait) > 0;
}

}  // namespace korale
