// SPDX-License-Identifier: GPL-3.0-or-later
// The socket layer under the HTTP client: the start of the network, plain TCP
// connections over IPv4, a readiness test that keeps the console's messages
// flowing, a buffered reader of single bytes and whole lines, and the watch
// over the request under way (its overall deadline and its cancelling).
// Each thread runs at most one request at a time, and what a request holds
// (its watch, why it stopped, why its connect failed) belongs to its thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace parlume {

using NetClock = std::chrono::steady_clock;

// How long one readiness test waits for data, in microseconds; set from
// KORALE/TIMEOUT_REDE at every successful OpenConnection (default 20000).
extern std::atomic<int> NetworkWait;

// Starts the socket layer; false means the computer has no network.
bool StartNetwork();
void StopNetwork();

// Why a connection could not be made.
enum class ConnectFailure {
  None,
  NameNotFound,  // the name does not exist
  NoNetwork,     // no route, or no name server could be reached
  Refused,       // the host answered that nothing listens on the port
  TimedOut,      // the host did not answer in time
  Other,
};

// The IPv4 address in network byte order; 0 when the name cannot be resolved.
// A name beginning with a digit is only ever read as a dotted address. A name
// is looked up on a thread of its own while this one waits inside the
// request's watch: ESC and the deadline end the wait (NetStopped() says so),
// and the lookup, left behind, ends on its own.
uint32_t ResolveHost(const std::string& host);

// Test-only: the system's name lookup, replaced (nullptr: the system's again),
// so a test can make a lookup that never answers. It runs on the lookup's
// thread and answers the address, or 0 and why.
using NameLookup = uint32_t (*)(const std::string& host, ConnectFailure& failure);
void SetNameLookup(NameLookup lookup);

// A connected socket, or -1. The socket does not block: every wait on it goes
// through AwaitSocket.
int OpenConnection(const std::string& host, uint16_t port);

// Why this thread's last OpenConnection failed; None after one that succeeded.
ConnectFailure LastConnectFailure();
// Ends the TLS session the connection carries, if any, then closes the socket.
void CloseConnection(int handle);
// Decrypted bytes waiting, or the socket readable within NetworkWait; the
// console processes its messages either way (on the main thread).
bool ConnectionReadable(int handle);

// How long one receive on a connection may wait without a byte, in
// milliseconds, before it fails (a stalled TLS record or handshake included).
// The HTTP client keeps it equal to its body idle limit.
void SetReceiveTimeLimit(int milliseconds);
NetClock::time_point ReceiveIdleEnd();

// ---- The watch over the request under way ------------------------------------
// One request at a time on each thread: while it runs, every wait of this
// layer ends by its deadline, and `keep_going` runs whenever a message
// arrives and at least every `pulse_ms` (also while data flows); its false
// cancels the request.
//
// The console, the view and the message queue belong to the main thread: a
// request on a worker thread says so with `worker`, and its waits then watch
// its socket alone and leave the keys to the main thread; its `keep_going`
// runs on the worker.

struct NetWatch {
  NetClock::time_point deadline = NetClock::time_point::max();
  std::function<bool()> keep_going;
  int pulse_ms = 100;
  bool worker = false;
};

enum class NetStop { None, TimedOut, Cancelled };

void BeginNetWatch(NetWatch watch);
// Back to no deadline, no watcher and nothing stopped.
void EndNetWatch();
// Why the request under way gave up, once it has.
NetStop NetStopped();
// Whether the request under way runs on a worker thread.
bool NetOnWorker();

// Looks at the queue (at most once a pulse, and never from a worker) and at
// the deadline; false once the request is past its deadline or cancelled.
bool NetWatchAllows();

enum class WaitEnd { Ready, Idle, Stopped };
// Waits on the socket (for reading, or writing) and the message queue
// together, so data is taken the moment it arrives and a key the moment it
// is pressed (a worker's request waits on the socket alone, a pulse at a
// time). Idle: `until` passed first. Stopped: see NetStopped(). A negative
// handle waits on the queue alone (a worker's, on nothing).
WaitEnd AwaitSocket(int handle, bool writing, NetClock::time_point until);

// A plain connection's receive and send, waiting on the socket as they must:
// the bytes received (0 at its end, -1 on failure or when the wait ended
// first), and whether everything was sent.
int PlainReceiveWithin(int handle, void* buffer, int size, NetClock::time_point until);
bool PlainSendAll(int handle, const char* data, size_t length);

// ---- The reader ------------------------------------------------------------------

constexpr int SocketReaderSize = 64 * 1024;

// A buffered reader over one connection; the unread bytes are
// buffer[position .. length - 1].
struct SocketReader {
  int socket = -1;
  uint8_t buffer[SocketReaderSize];
  int position = SocketReaderSize;
  int length = 0;
};

std::unique_ptr<SocketReader> NewSocketReader(int handle);
bool ReaderHasData(SocketReader* reader);

// Refills an empty buffer with one receive, waiting at most `until` for it;
// false at the end of the data, on an error, or when the wait ends first.
bool ReaderFillWithin(SocketReader* reader, NetClock::time_point until);
// The same within the receive time limit.
bool ReaderFill(SocketReader* reader);

// The next byte; false (and byte 0) when the reader is absent or the peer
// closed the connection. Waits while the buffer is empty and nothing has
// arrived, at most the receive time limit.
inline bool ReaderGetByte(SocketReader* reader, uint8_t& byte) {
  byte = 0;
  if (!reader) return false;
  if (reader->position >= reader->length && !ReaderFill(reader)) return false;
  byte = reader->buffer[reader->position++];
  return true;
}

// The longest line ReaderGetLine accepts unless told otherwise.
constexpr size_t ReaderLineLimit = 65536;

// One line without its line feed and without one carriage return before it.
// `seconds` bounds the time the whole line may take (0: no bound); a line
// longer than `max_length` fails like one that never ends.
bool ReaderGetLine(SocketReader* reader, std::string& line, int seconds,
                   size_t max_length = ReaderLineLimit);

}  // namespace parlume
