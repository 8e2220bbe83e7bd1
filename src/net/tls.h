// TLS over a plain connection for "HTTPS" addresses, and the send and receive
// dispatch through which all connection data moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace parlume {

// A connection with a completed handshake, or -1: the server's chain must verify
// against the trusted authorities and its certificate must name `host`.
int OpenSecureConnection(const std::string& host, uint16_t port);
// Ends the session; the socket itself is the caller's.
void TlsClose();
// Whether the TLS session runs on this connection.
bool TlsCarries(int handle);

// Decrypted bytes are waiting in the session.
bool TlsPending();

// The platform receive and send calls, or the TLS ones for the connection
// that carries the session.
int NetReceive(int handle, void* buffer, int size, int flags);
int NetSend(int handle, const void* data, int length, int flags);

}  // namespace parlume
