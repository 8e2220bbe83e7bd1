// SPDX-License-Identifier: GPL-3.0-or-later
// The TLS layer where the system has none built in yet (Windows, until its TLS
// is chosen): an HTTPS address fails as a connection that could not be made
// secure, and plain connections move through the socket calls as ever.
#include "net/tls.h"

#include <algorithm>

#include "platform/sockets.h"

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
  for (;;) {
    int n = korale::ReceiveSome(handle, buffer, size);
    if (n != korale::kSocketWouldWait) return n;
    if (AwaitSocket(handle, false, until) != WaitEnd::Ready) return -1;
  }
}

bool NetSendAll(int handle, const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  while (length > 0) {
    int n = korale::SendSome(handle, bytes, static_cast<int>(std::min<size_t>(length, 1 << 20)));
    if (n == korale::kSocketWouldWait) {
      if (AwaitSocket(handle, true, ReceiveIdleEnd()) != WaitEnd::Ready) return false;
      continue;
    }
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace parlume
