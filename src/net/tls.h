// SPDX-License-Identifier: GPL-3.0-or-later
// TLS over a plain connection for "HTTPS" addresses, and the send and receive
// dispatch through which all connection data moves. Each thread has its own
// session; the trusted authorities and the resumable sessions are shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/sockets.h"

namespace parlume {

// A connection with a completed handshake, or -1: the server's chain must verify
// against the trusted authorities and its certificate must name `host`.
int OpenSecureConnection(const std::string& host, uint16_t port);
// Why this thread's latest handshake refused the server's certificate
// (untrusted, expired, another name, a weak key ...); empty when it did not.
const std::string& TlsCertificateProblem();
// Whether this thread's latest handshake resumed an earlier verified session
// with the same host and port instead of a full handshake.
bool TlsResumedSession();
// Forgets every session kept for resumption.
void TlsForgetSessions();
// Ends this thread's session; the socket itself is the caller's.
void TlsClose();
// Whether this thread's TLS session runs on this connection.
bool TlsCarries(int handle);

// Decrypted bytes are waiting in this thread's session.
bool TlsPending();

// A receive that waits for data, at most until `until` (and within the
// request's watch): a count, 0 at the end of the data, negative on an error
// or when the wait ended first.
int NetReceiveWithin(int handle, void* buffer, int size, NetClock::time_point until);
// Sends everything, waiting while the connection cannot take more; false when
// a send failed or the wait ended.
bool NetSendAll(int handle, const void* data, size_t length);

}  // namespace parlume
