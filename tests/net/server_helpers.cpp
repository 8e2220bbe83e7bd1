// SPDX-License-Identifier: GPL-3.0-or-later
#include "server_helpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "net/http_client.h"
#include "net/tls.h"

namespace net_testing {

namespace {

// True only when poll reports the descriptor ready within the wait; a timeout (0) or an error (-1)
// gives false. A hang-up also counts as ready, so a closed peer wakes the caller and the read that
// follows sees the close.
bool WaitReadable(int fd, int milliseconds) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, milliseconds) > 0;
}

// Takes the text between the first and second spaces, so "GET /a.txt HTTP/1.0" gives "/a.txt".
// With no space the result is empty, and with no second space it is everything after the first.
std::string RequestPath(const std::string& request) {
  size_t start = request.find(' ');
  if (start == std::string::npos) return "";
  size_t end = request.find(' ', start + 1);
  return request.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// ---- Certificates ---------------------------------------------------------

struct KeyFree {
  // Lets Key and Cert release their objects through OpenSSL's own free calls instead of delete.
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Builds an extension from OpenSSL configuration text. The issuer and subject are set in the
// context so that "hash" can derive the subject key identifier from the certificate's public key.
// Text that does not parse aborts the whole test program. X509_add_ext stores its own copy, so the
// local extension is freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) std::abort();
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `name` valid from `from_days` to `to_days` around now,
// signed by `issuer` (itself when absent).
Cert MakeCertificate(EVP_PKEY* key, const char* name, bool authority, long from_days, long to_days,
                     X509* issuer, EVP_PKEY* issuer_key) {
  // Shared by every call, so the certificates of one program are numbered 1, 2, 3 and so on, in
  // the order they are made.
  static long serial = 1;
  Cert cert(X509_new());
  // Version values count from zero, so 2 means an X.509 v3 certificate, which is needed to carry
  // extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Days are turned into seconds from now: from_days -30 and to_days -1 give a certificate that
  // ended a day ago.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), from_days * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), to_days * 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
  // With no issuer the certificate names itself as issuer and is signed with its own key, which
  // makes it self-signed.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  // Authorities get a critical CA:TRUE; leaves get CA:FALSE, so a leaf cannot act as a signer in a
  // chain.
  AddExtension(cert.get(), signer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (authority) {
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // Only leaves carry a subject alternative name, for example "DNS:localhost", which is what a
    // client's hostname check compares.
    AddExtension(cert.get(), signer, NID_subject_alt_name, (std::string("DNS:") + name).c_str());
  }
  // Signing must come last, because it covers every field and extension set above.
  X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256());
  return cert;
}

void WritePem(const std::string& path, X509* cert) {
  FILE* out = std::fopen(path.c_str(), "w");
  PEM_write_X509(out, cert);
  std::fclose(out);
}

// The key is written without a cipher or passphrase, so the server can load it without a prompt.
void WritePem(const std::string& path, EVP_PKEY* key) {
  FILE* out = std::fopen(path.c_str(), "w");
  PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
}

// Owns the temporary directory. The destructor removes it with all its files, and the error_code
// overload keeps a failure from throwing.
struct CertificateDirectory {
  std::string path;
  TestCertificates certificates;
  ~CertificateDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// Leaves use an EC P-256 key, or RSA 1024 when weak. The files are named from `file`, so "good"
// gives dir/good.pem and dir/good.key.
ServerCertificate WriteLeaf(const std::string& dir, const char* file, const char* name, long from_days,
                            long to_days, X509* issuer, EVP_PKEY* issuer_key, bool weak = false) {
  Key key(weak ? EVP_RSA_gen(1024) : EVP_EC_gen("P-256"));
  Cert cert = MakeCertificate(key.get(), name, false, from_days, to_days, issuer, issuer_key);
  ServerCertificate made{dir + "/" + file + ".pem", dir + "/" + file + ".key"};
  WritePem(made.cert_file, cert.get());
  WritePem(made.key_file, key.get());
  return made;
}

}  // namespace

// The function-local static is built once, on the first call, and every later call returns the
// same paths.
const TestCertificates& Certificates() {
  static CertificateDirectory made = [] {
    // mkdtemp replaces the X's in place, which is why the pattern is a writable array and not a
    // literal.
    char pattern[] = "/tmp/parlume-certs-XXXXXX";
    CertificateDirectory dir;
    dir.path = mkdtemp(pattern);
    Key authority_key(EVP_EC_gen("P-256"));
    // The authority's validity starts a day back, so it is already valid the moment it is made,
    // and it runs for 30 days.
    Cert authority = MakeCertificate(authority_key.get(), "Parlume Test Authority", true, -1, 30, nullptr, nullptr);
    Key stranger_key(EVP_EC_gen("P-256"));
    // The stranger authority is never written to disk; it exists only to sign the untrusted leaf,
    // which no configured authority vouches for.
    Cert stranger = MakeCertificate(stranger_key.get(), "Stranger Authority", true, -1, 30, nullptr, nullptr);
    TestCertificates& c = dir.certificates;
    c.authority = dir.path + "/authority.pem";
    WritePem(c.authority, authority.get());
    c.good = WriteLeaf(dir.path, "good", "localhost", -1, 30, authority.get(), authority_key.get());
    c.expired = WriteLeaf(dir.path, "expired", "localhost", -30, -1, authority.get(), authority_key.get());
    c.other_name = WriteLeaf(dir.path, "other", "example.org", -1, 30, authority.get(), authority_key.get());
    // A null issuer and issuer key make MakeCertificate sign this leaf with its own key.
    c.self_signed = WriteLeaf(dir.path, "self", "localhost", -1, 30, nullptr, nullptr);
    c.untrusted = WriteLeaf(dir.path, "untrusted", "localhost", -1, 30, stranger.get(), stranger_key.get());
    c.weak_key = WriteLeaf(dir.path, "weak", "localhost", -1, 30, authority.get(), authority_key.get(), true);
    return dir;
  }();
  return made.certificates;
}

// ---- Peer -----------------------------------------------------------------

bool Peer::Send(std::string_view bytes) {
  // SSL_write or send may accept only part of the bytes, so the loop drops each written prefix and
  // goes on until nothing is left. MSG_NOSIGNAL keeps a closed plain socket from raising SIGPIPE.
  while (!bytes.empty()) {
    int n = ssl ? SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()))
                : static_cast<int>(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Skips the TLS session entirely and makes one send; it is true only when every byte went out in
// that call.
bool Peer::SendRaw(std::string_view bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Checks stopping every 50 ms. MSG_PEEK leaves any data unread; only a recv of 0 (an orderly
// close) or an error ends the wait.
void Peer::WaitForClose() {
  char byte;
  while (!*stopping) {
    if (WaitReadable(fd, 50) && recv(fd, &byte, 1, MSG_PEEK) <= 0) return;
  }
}

// Sleeps in 5 ms steps, so a stopping server ends the pause within about one step.
bool Peer::Pause(int milliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    if (*stopping) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return !*stopping;
}

// The response is captured by value in the lambda, so every connection gets the same bytes.
// Whether the send succeeded is not checked.
Handler Respond(std::string response) {
  return [response](Peer& peer) { peer.Send(response); };
}

// ---- TestServer -----------------------------------------------------------

TestServer::TestServer(Handler handler, const ServerCertificate* certificate, bool read_request, bool together)
    : handler_(std::move(handler)), read_request_(read_request), together_(together) {
  // Without a certificate tls_ stays null, and every path below then treats connections as plain
  // TCP.
  if (certificate) {
    tls_ = SSL_CTX_new(TLS_server_method());
    // The server side accepts any key, so the client's own checks are tested.
    SSL_CTX_set_security_level(tls_, 0);
    SSL_CTX_use_certificate_file(tls_, certificate->cert_file.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(tls_, certificate->key_file.c_str(), SSL_FILETYPE_PEM);
  }
  // The address is left at port 0, so the kernel picks a free port; getsockname then reads it back
  // into port_.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 16);
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The thread is started last because Serve reads listener_, tls_ and the flags set above.
  thread_ = std::thread([this] { Serve(); });
}

// Setting stopping_ first ends Serve's 20 ms accept loop and any Pause or WaitForClose. The
// acceptor thread is joined before serving_, because only it adds to serving_. The context is
// freed last, after every SSL object made from it is gone.
TestServer::~TestServer() {
  stopping_ = true;
  thread_.join();
  for (std::thread& serving : serving_) serving.join();
  close(listener_);
  if (tls_) SSL_CTX_free(tls_);
}

std::string TestServer::Address(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> TestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> paths;
  for (const std::string& r : requests_) paths.push_back(RequestPath(r));
  return paths;
}

std::vector<std::string> TestServer::RawRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> TestServer::ServerNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return server_names_;
}

std::vector<bool> TestServer::Resumed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resumed_;
}

// Blocked signals are inherited by threads created from this one, so the together threads block
// SIGPIPE too.
void TestServer::Serve() {
  // A write to a client that has gone must not end the test program; the
  // signal stays pending on this thread only.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  while (!stopping_) {
    // The 20 ms wait lets the loop notice stopping_ instead of blocking in accept.
    if (!WaitReadable(listener_, 20)) continue;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted before any handshake, so connections whose TLS handshake fails are included.
    ++connections_;
    if (together_) {
      serving_.emplace_back([this, fd] {
        ServeOne(fd);
        close(fd);
      });
      continue;
    }
    // Served one after another: the next accept happens only after this connection has been
    // handled and closed.
    ServeOne(fd);
    close(fd);
  }
}

void TestServer::ServeOne(int fd) {
  // A 10-second receive timeout bounds every blocking read on this socket, including those inside
  // SSL_accept, SSL_read and the handler.
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  Peer peer;
  peer.fd = fd;
  peer.stopping = &stopping_;
  if (tls_) {
    peer.ssl = SSL_new(tls_);
    SSL_set_fd(peer.ssl, fd);
    // A failed handshake is freed and OpenSSL's error queue cleared, so stale errors do not affect
    // later calls on this thread. The connection is then not recorded anywhere, and the caller
    // closes fd.
    if (SSL_accept(peer.ssl) <= 0) {
      SSL_free(peer.ssl);
      ERR_clear_error();
      return;
    }
    // A client that sent no SNI is recorded as "". Names and resumed flags are pushed together, so
    // their entries pair up by index.
    const char* name = SSL_get_servername(peer.ssl, TLSEXT_NAMETYPE_host_name);
    std::lock_guard<std::mutex> lock(mutex_);
    server_names_.push_back(name ? name : "");
    resumed_.push_back(SSL_session_reused(peer.ssl) == 1);
  }
  char buffer[4096];
  while (read_request_ && peer.request.find("\r\n\r\n") == std::string::npos && !stopping_) {
    // Records SSL has already decrypted do not make the socket readable, so poll is skipped while
    // SSL_pending reports bytes. The 50 ms wait keeps stopping_ checked.
    if ((!peer.ssl || SSL_pending(peer.ssl) == 0) && !WaitReadable(fd, 50)) continue;
    int n = peer.ssl ? SSL_read(peer.ssl, buffer, sizeof buffer)
                     : static_cast<int>(recv(fd, buffer, sizeof buffer, 0));
    // On close, error or timeout, whatever has been read so far is kept as the request.
    if (n <= 0) break;
    peer.request.append(buffer, static_cast<size_t>(n));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An entry is added even when nothing was read, so there is one entry for each connection that
    // got past the handshake.
    requests_.push_back(peer.request);
  }
  handler_(peer);
  if (peer.ssl) {
    // A single SSL_shutdown sends the server's close notice without waiting for the client's.
    SSL_shutdown(peer.ssl);
    SSL_free(peer.ssl);
    ERR_clear_error();
  }
}

// ---- NetTest --------------------------------------------------------------

void NetTest::SetUp() {
  ConsoleTest::SetUp();
  WriteNetSettings();
  // Each test begins with full handshakes, whatever an earlier one kept.
  parlume::TlsForgetSessions();
  // Short enough for quick tests, long enough that a busy machine does not
  // starve a willing server past them.
  parlume::HttpLimits limits;
  limits.status_line_seconds = 2;
  limits.header_line_seconds = 2;
  limits.body_idle_ms = 1000;
  // 1 << 20 is 1,048,576 bytes.
  limits.body_max_bytes = 1 << 20;
  limits.redirect_pause_ms = 10;
  // Every request of a test ends by this bound: a server that sends without
  // end then fails the test (status -1) instead of hanging it when a limit
  // on what is read has gone missing.
  limits.request_ms = 10000;
  parlume::SetHttpLimits(limits);
}

void NetTest::TearDown() {
  // Default limits are restored, so anything run after this test sees the client's usual bounds.
  parlume::SetHttpLimits(parlume::HttpLimits{});
  ConsoleTest::TearDown();
}

void NetTest::WriteNetSettings(const std::string& extra) {
  // The first call builds the certificates. An extra of "TIMEOUT_REDE=0\n" becomes a second line
  // after the CERTIFICADOS one.
  WriteSettings("[KORALE]\nCERTIFICADOS=" + Certificates().authority + "\n" + extra);
}

}  // namespace net_testing
