// SPDX-License-Identifier: GPL-3.0-or-later
// The TLS layer: one OpenSSL client context for the whole program, made once
// by whichever thread needs it first, at most one session at a time on each
// thread (a thread runs one request at a time, and several threads may run
// theirs at once), a cache of resumable sessions per host and port shared
// by all of them under a lock, and the dispatch that reads and writes the
// session's connection through OpenSSL and every other connection through
// the plain socket calls.
//
// The server's chain is verified against the trusted authorities: the system
// store, or the PEM file or directory named by KORALE/CERTIFICADOS. The host
// name is sent (SNI) and checked against the certificate. The socket never
// blocks: when OpenSSL wants to read or write, the socket layer waits on the
// socket and the console's messages together, within the request's watch.
#include "net/tls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "console/console.h"
#include "net/sockets.h"
#include "net/trust_setting.h"
#include "platform/sockets.h"

namespace parlume {

namespace {

// Owners of the OpenSSL handles, so each is freed exactly once.
struct ContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SessionFree {
  void operator()(SSL* session) const { SSL_free(session); }
};
struct ResumableFree {
  void operator()(SSL_SESSION* resumable) const { SSL_SESSION_free(resumable); }
};
using Resumable = std::unique_ptr<SSL_SESSION, ResumableFree>;

std::once_flag contextMade;
std::unique_ptr<SSL_CTX, ContextFree> context;

// The request under way on this thread.
thread_local std::unique_ptr<SSL, SessionFree> session;
thread_local int tlsSocket = 0;
thread_local bool active = false;
thread_local std::string certificateProblem;

// A later connection to the same host and port resumes the session of the
// last verified handshake, which saves the key exchange and the chain check.
// OpenSSL keeps the verified chain and its result with the session, and the
// key is the exact host name that was checked against the certificate, so a
// resumed session never stands for a host the certificate did not name. A
// server that no longer knows the session answers with a full handshake,
// verified as ever.
constexpr size_t kResumableLimit = 64;
std::mutex resumableLock;
std::map<std::string, Resumable> resumable;
thread_local std::string sessionPlace;  // host:port of this thread's handshake
thread_local bool lastResumed = false;

// OpenSSL writes to the socket with plain write(), which raises SIGPIPE when
// the server has gone away: the signal is held back during each call.
class SigpipeHeld {
 public:
  SigpipeHeld() : token_(korale::HoldBrokenPipeSignal()) {}
  ~SigpipeHeld() { korale::ReleaseBrokenPipeSignal(token_); }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  int token_;
};

// The configured authorities replace the system store, unless they hold no
// certificate at all.
void LoadTrustedAuthorities(SSL_CTX* ctx) {
  std::optional<std::vector<std::string>> files = ConfiguredAuthorityFiles();
  int loaded = 0;
  if (files) {
    for (const std::string& file : *files) loaded += SSL_CTX_load_verify_locations(ctx, file.c_str(), nullptr) == 1;
    ERR_clear_error();
    if (loaded > 0) return;
    NoteTrustSettingUnusable();
  }
  SSL_CTX_set_default_verify_paths(ctx);
}

// Waits for what OpenSSL asked for; false when the wait ended first.
bool AwaitWanted(int error, NetClock::time_point until) {
  if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
  return AwaitSocket(tlsSocket, error == SSL_ERROR_WANT_WRITE, until) == WaitEnd::Ready;
}

std::string Place(const std::string& host, uint16_t port) { return host + ":" + std::to_string(port); }

// Called by OpenSSL for each session the server lets us resume (TLS 1.3 sends
// them after the handshake). A copy is kept: OpenSSL marks the connection's own
// session spent when the server closes without close_notify, as most servers
// do, though the session is as good as when it came.
int KeepResumable(SSL* ssl, SSL_SESSION* offered) {
  if (sessionPlace.empty() || SSL_get_verify_result(ssl) != X509_V_OK || !SSL_SESSION_is_resumable(offered)) {
    return 0;
  }
  SSL_SESSION* copy = SSL_SESSION_dup(offered);
  if (!copy) return 0;
  std::lock_guard<std::mutex> lock(resumableLock);
  if (resumable.size() >= kResumableLimit && !resumable.count(sessionPlace)) resumable.erase(resumable.begin());
  resumable[sessionPlace].reset(copy);
  return 0;
}

// Once made, the context is only read: OpenSSL lets many threads make
// sessions from it at once.
void MakeContext() {
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  context.reset(SSL_CTX_new(TLS_client_method()));
  if (context) {
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    // Whole records in few receives: a body arrives in large reads.
    SSL_CTX_set_read_ahead(context.get(), 1);
    SSL_CTX_set_session_cache_mode(context.get(), SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context.get(), KeepResumable);
    LoadTrustedAuthorities(context.get());
  }
}

// The offer of a kept session for `place`; SSL_set_session takes its own
// reference, so another thread may replace the kept one afterwards.
bool OfferResumable(SSL* ssl, const std::string& place) {
  std::lock_guard<std::mutex> lock(resumableLock);
  auto offered = resumable.find(place);
  return offered != resumable.end() && SSL_set_session(ssl, offered->second.get()) == 1;
}

bool TlsConnect(int handle, const std::string& host, uint16_t port) {
  if (session) TlsClose();
  if (!context) return false;
  ERR_clear_error();
  session.reset(SSL_new(context.get()));
  if (!session || SSL_set_fd(session.get(), handle) != 1) {
    session.reset();
    active = false;
    return false;
  }
  // A dotted address is matched against the certificate's addresses and is
  // never sent as a server name.
  uint32_t ip = 0;
  bool name_set;
  if (korale::ParseIPv4(host, ip)) {
    name_set = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session.get()), host.c_str()) == 1;
  } else {
    SSL_set_hostflags(session.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    name_set = SSL_set_tlsext_host_name(session.get(), host.c_str()) == 1 &&
               SSL_set1_host(session.get(), host.c_str()) == 1;
  }
  sessionPlace = Place(host, port);
  bool offering = name_set && OfferResumable(session.get(), sessionPlace);
  int result = -1;
  tlsSocket = handle;
  while (name_set) {
    {
      SigpipeHeld held;
      result = SSL_connect(session.get());
    }
    if (result > 0 || !AwaitWanted(SSL_get_error(session.get(), result), ReceiveIdleEnd())) break;
  }
  lastResumed = result > 0 && SSL_session_reused(session.get()) == 1;
  if (result > 0 && SSL_get_verify_result(session.get()) != X509_V_OK) result = -1;
  if (result <= 0) {
    long verified = SSL_get_verify_result(session.get());
    if (verified != X509_V_OK) certificateProblem = X509_verify_cert_error_string(verified);
    // A session that led to a failure is not offered again.
    if (offering) {
      std::lock_guard<std::mutex> lock(resumableLock);
      resumable.erase(sessionPlace);
    }
  }
  if (result > 0) {
    tlsSocket = handle;
    active = true;
    return true;
  }
  ERR_clear_error();
  session.reset();
  sessionPlace.clear();
  tlsSocket = 0;
  active = false;
  return false;
}

// Reads what has arrived, up to `size`: after the first record, further
// records are taken only while they need no wait.
int TlsRead(void* buffer, int size, NetClock::time_point until) {
  int got = 0;
  for (;;) {
    ERR_clear_error();
    int n;
    {
      SigpipeHeld held;
      n = SSL_read(session.get(), static_cast<char*>(buffer) + got, size - got);
    }
    int e = SSL_get_error(session.get(), n);
    if (e == SSL_ERROR_NONE) {
      got += n;
      if (got == size) return got;
      continue;
    }
    if (got > 0) return got;
    switch (e) {
      case SSL_ERROR_WANT_READ:
      case SSL_ERROR_WANT_WRITE:
        if (AwaitWanted(e, until)) continue;
        return -1;
      case SSL_ERROR_SYSCALL:
      case SSL_ERROR_ZERO_RETURN:
        return -1;
      default:
        // The console is the main thread's.
        if (!NetOnWorker()) korale::WriteLine("Erro SSL: " + std::to_string(e));
        return -1;
    }
  }
}

int TlsWrite(const void* data, int length, NetClock::time_point until) {
  for (;;) {
    ERR_clear_error();
    int n;
    {
      SigpipeHeld held;
      n = SSL_write(session.get(), data, length);
    }
    int e = SSL_get_error(session.get(), n);
    if (e == SSL_ERROR_NONE) return n;
    if (!AwaitWanted(e, until)) return -1;
  }
}

}  // namespace

int OpenSecureConnection(const std::string& host, uint16_t port) {
  std::call_once(contextMade, MakeContext);
  certificateProblem.clear();
  int handle = OpenConnection(host, port);
  if (handle > 0 && !TlsConnect(handle, host, port)) {
    korale::CloseSocket(handle);
    return -1;
  }
  return handle;
}

const std::string& TlsCertificateProblem() { return certificateProblem; }

bool TlsResumedSession() { return lastResumed; }

void TlsForgetSessions() {
  std::lock_guard<std::mutex> lock(resumableLock);
  resumable.clear();
}

void TlsClose() {
  if (session) {
    // The socket may already be closed and its number reused elsewhere: end
    // the session without writing anything to it.
    SSL_set_quiet_shutdown(session.get(), 1);
    SSL_shutdown(session.get());
    session.reset();
  }
  sessionPlace.clear();
  ERR_clear_error();
  tlsSocket = 0;
  active = false;
}

bool TlsCarries(int handle) { return session && tlsSocket == handle; }

bool TlsPending() { return active && SSL_pending(session.get()) != 0; }

int NetReceiveWithin(int handle, void* buffer, int size, NetClock::time_point until) {
  if (!NetWatchAllows()) return -1;
  if (active && handle == tlsSocket) return TlsRead(buffer, size, until);
  return PlainReceiveWithin(handle, buffer, size, until);
}

bool NetSendAll(int handle, const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  if (!active || handle != tlsSocket) return PlainSendAll(handle, bytes, length);
  while (length > 0) {
    int n = TlsWrite(bytes, static_cast<int>(std::min<size_t>(length, 1 << 20)), ReceiveIdleEnd());
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace parlume
