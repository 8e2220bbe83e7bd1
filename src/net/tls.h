// TLS over a plain connection for "HTTPS" addresses, and the send and receive
// dispatch through which all connection data moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace parlume {

// Creates the one TLS context on first use; always true.
bool TlsInit();
// A connection with a completed handshake, or -1.
int OpenSecureConnection(const std::string& host, uint16_t port);
// The handshake on an open connection: the server's chain must verify against
// the trusted authorities and its certificate must name `host`.
bool TlsConnect(int handle, const std::string& host);
// Ends the session; the socket itself is the caller's.
void TlsClose();
// Whether the TLS session runs on this connection.
bool TlsCarries(int handle);

// Count read or written; 0 or negative on failure.
int TlsRead(void* buffer, int size);
int TlsWrite(const void* data, int length);
// Decrypted bytes are waiting in the session.
bool TlsPending();

// The platform receive and send calls, or the TLS ones for the connection
// that carries the session.
int NetReceive(int handle, void* buffer, int size, int flags);
int NetSend(int handle, const void* data, int length, int flags);

}  // namespace parlume
