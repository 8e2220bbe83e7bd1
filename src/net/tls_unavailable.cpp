// SPDX-License-Identifier: GPL-3.0-or-later
// The TLS layer where the system has none built in yet (Windows, until its TLS
// is chosen): an HTTPS address fails as a connection that could not be made
// secure, and plain connections move through the socket calls as ever.
#include "net/tls.h"

#include "net/sockets.h"

namespace parlume {

namespace {

const std::string kNoProblem;

}  // namespace

int OpenSecureConnection(const std::string&, uint16_t) { return -1; }
const std::string& TlsCertificateProblem() { return kNoProblem; }
bool TlsResumedSession() { return false; }
void TlsForgetSessions() {}
void TlsClose() {}
bool TlsCarries(int) { return false; }
bool TlsPending() { return false; }

int NetReceiveWithin(int handle, void* buffer, int size, NetClock::time_point until) {
  if (!NetWatchAllows()) return -1;
  return PlainReceiveWithin(handle, buffer, size, until);
}

bool NetSendAll(int handle, const void* data, size_t length) {
  return PlainSendAll(handle, static_cast<const char*>(data), length);
}

}  // namespace parlume
