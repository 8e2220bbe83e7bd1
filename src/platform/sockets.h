// SPDX-License-Identifier: GPL-3.0-or-later
// TCP over IPv4 as the system gives it: sockets that never block, and waits
// on a socket and the message queue together, or on a socket alone. A socket
// is an int, -1 for none.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace korale {

// Starts the system's sockets (Winsock on Windows); false: no network.
bool StartSockets();
void StopSockets();

// The dotted IPv4 address in network byte order, if `text` is one.
bool ParseIPv4(const std::string& text, uint32_t& address);
// The first IPv4 address of a host name, in network byte order; 0 when the
// name cannot be resolved.
uint32_t LookUpIPv4(const std::string& host);

// Why the last name lookup or connect of this thread failed, as the system
// tells it: the reason the user hears is chosen from this.
enum class SocketFailure { None, NameNotFound, LookupFailed, Refused, Unreachable, Other };
SocketFailure LastSocketFailure();

// A TCP socket that does not block, bound to any local address; -1 on failure.
int OpenSocket();
void CloseSocket(int handle);
enum class ConnectStart { Connected, Pending, Failed };
ConnectStart StartConnect(int handle, uint32_t address, uint16_t port);
// Once a pending connect made the socket writable: whether it succeeded.
bool ConnectSucceeded(int handle);

// What a send or receive that would have to wait answers instead.
constexpr int kSocketWouldWait = -2;
// Bytes moved; 0 for a receive at the end of the data; -1 on an error, or
// kSocketWouldWait. A peer that has gone away never raises a signal.
int SendSome(int handle, const void* data, int length);
int ReceiveSome(int handle, void* buffer, int size);

enum class SocketWait { Ready, Message, TimedOut };
// Waits until the socket can be read (or written), a message is queued, or
// `limit` passes. A negative handle waits for a message alone.
SocketWait WaitSocketOrMessage(int handle, bool writing, std::chrono::milliseconds limit);
// The same on the socket alone, for a thread that must leave the message
// queue to the one that owns it: true once the socket is ready (a failed
// connect counts), false when `limit` passed. A negative handle waits out
// the limit.
bool WaitSocketWithin(int handle, bool writing, std::chrono::milliseconds limit);
// Code that writes to a socket with the plain calls (OpenSSL does) holds back
// the signal a peer that has gone away would raise, and swallows one raised
// meanwhile; the token restores what was before. Windows has no such signal.
int HoldBrokenPipeSignal();
void ReleaseBrokenPipeSignal(int token);

// Waits for the socket alone to become readable, at most `limit`.
bool WaitSocketReadable(int handle, std::chrono::microseconds limit);

}  // namespace korale
