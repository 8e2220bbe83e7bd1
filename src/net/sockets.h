// The socket layer under the HTTP client: the start of the network, plain TCP
// connections over IPv4, a readiness test that keeps the console's messages
// flowing, and a buffered reader of single bytes and whole lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace parlume {

// How long one readiness test waits for data, in microseconds; set from
// KORALE/TIMEOUT_REDE at every successful OpenConnection (default 20000).
extern int NetworkWait;

// Starts the socket layer; false means the computer has no network.
bool StartNetwork();
void StopNetwork();

// The IPv4 address in network byte order; 0 when the name cannot be resolved.
// A name beginning with a digit is only ever read as a dotted address.
uint32_t ResolveHost(const std::string& host);
// A connected socket, or -1.
int OpenConnection(const std::string& host, uint16_t port);
// Closes the socket, then ends the TLS session it carried, if any.
void CloseConnection(int handle);
// Decrypted bytes waiting, or the socket readable within NetworkWait; the
// console processes its messages either way.
bool ConnectionReadable(int handle);

// How long one blocking receive on a connection may wait, in milliseconds,
// before it fails (a stalled TLS record or handshake included). Applies to
// connections opened afterwards. The HTTP client keeps it equal to its body
// idle limit.
void SetReceiveTimeLimit(int milliseconds);

constexpr int SocketReaderSize = 4096;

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

// Refills an empty buffer with one receive; false at the end of the data.
bool ReaderFill(SocketReader* reader);

enum class FillResult { Filled, NotReady, Ended };
// Refills an empty buffer only if that needs no wait: with decrypted bytes
// waiting, or from a plain socket that has data. The console processes its
// messages either way.
FillResult ReaderFillNow(SocketReader* reader);

// The next byte; false (and byte 0) when the reader is absent or the peer
// closed the connection. Blocks while the buffer is empty and nothing has
// arrived. Inline: the body of a response is read through it byte by byte.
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
// `seconds` bounds the idle time of the whole line (0: no bound); a line
// longer than `max_length` fails like one that never ends.
bool ReaderGetLine(SocketReader* reader, std::string& line, int seconds,
                   size_t max_length = ReaderLineLimit);

// Waits until the reader has a byte to give, at most `milliseconds`, with the
// console processing its messages meanwhile; false when nothing came.
bool ReaderAwaitData(SocketReader* reader, int milliseconds);

}  // namespace parlume
