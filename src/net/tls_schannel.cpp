// SPDX-License-Identifier: GPL-3.0-or-later
// The TLS layer on Windows, through SChannel: one client credential for the
// whole program (SChannel keeps resumable sessions per credential and server
// name), made once and shared by every thread like the configured roots and
// their chain engine; at most one session at a time on each thread (a thread
// runs one request at a time, and several threads may run theirs at once);
// and the dispatch that reads and writes the session's connection through
// SChannel and every other connection through the plain socket calls.
//
// The trust decision is the program's own, never SChannel's: the handshake
// runs with manual validation, then the server's certificate is chained
// against the system's root store, or against the PEM file or directory named
// by KORALE/CERTIFICADOS alone (as on Linux, the configured authorities
// replace the system's), and checked for the host name. A refusal carries the
// words OpenSSL would use, so the user hears the same reason on every system.
// The socket never blocks: each wait goes through the socket layer, within
// the request's watch, so ESC and the deadline reach the handshake too.
#include "net/tls.h"

#define SECURITY_WIN32
#include <windows.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "console/console.h"
#include "net/sockets.h"
#include "net/trust_setting.h"
#include "platform/files.h"
#include "platform/sockets.h"

namespace parlume {

namespace {

// Owners of what SChannel and CryptoAPI hand out, so each is freed once.
struct CertificateFree {
  void operator()(const CERT_CONTEXT* certificate) const { CertFreeCertificateContext(certificate); }
};
struct ChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
struct TokenFree {
  void operator()(void* token) const { FreeContextBuffer(token); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;
using Token = std::unique_ptr<void, TokenFree>;

constexpr ULONG kRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                           ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_EXTENDED_ERROR |
                           ISC_REQ_MANUAL_CRED_VALIDATION;

// A record is at most 2^14 bytes of data plus its overhead; a peer whose
// bytes never complete one is cut off here rather than filling memory.
constexpr size_t kIncomingLimit = 1 << 17;

// Shared by every thread. The credential is acquired under the lock and
// only read by the handshakes that use it.
std::once_flag authoritiesLoaded;
std::mutex credentialsLock;
bool haveCredentials = false;
CredHandle credentials;
// Null: the system's chain engine. With configured authorities, an engine
// whose only roots are those (an empty store when none could be read).
bool configured = false;
HCERTCHAINENGINE engine = nullptr;
HCERTSTORE configuredRoots = nullptr;

// The request under way on this thread.
thread_local bool haveContext = false;
thread_local CtxtHandle context;
thread_local SecPkgContext_StreamSizes sizes{};
thread_local std::string sessionHost;
thread_local int tlsSocket = 0;
thread_local bool active = false;
// The peer ended the session, or broke it: nothing more is read from it.
thread_local bool ended = false;
thread_local std::string incoming;  // received, not yet decrypted
thread_local std::string plain;     // decrypted, not yet read
thread_local size_t plainRead = 0;
thread_local std::string certificateProblem;
thread_local bool lastResumed = false;

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// Adds each certificate of a PEM text to the store.
void AddPemCertificates(HCERTSTORE store, const std::string& pem) {
  static const std::string kBegin = "-----BEGIN CERTIFICATE-----";
  static const std::string kEnd = "-----END CERTIFICATE-----";
  for (size_t at = pem.find(kBegin); at != std::string::npos; at = pem.find(kBegin, at)) {
    size_t body = at + kBegin.size();
    size_t end = pem.find(kEnd, body);
    if (end == std::string::npos) return;
    std::string base64 = pem.substr(body, end - body);
    DWORD length = 0;
    if (CryptStringToBinaryA(base64.data(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64, nullptr,
                             &length, nullptr, nullptr) &&
        length > 0) {
      std::string der(length, '\0');
      if (CryptStringToBinaryA(base64.data(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64,
                               reinterpret_cast<BYTE*>(der.data()), &length, nullptr, nullptr)) {
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                         length, CERT_STORE_ADD_ALWAYS, nullptr);
      }
    }
    at = end + kEnd.size();
  }
}

// An exclusive root store gives the configured authorities exactly the
// place the system's roots have, with no trust in the system's store and no
// change to it; a store merely added to the chain would count as
// intermediates only, and one installed in the user's roots would outlive
// the program and ask the user.
// Configured authorities that hold no certificate at all leave the system's.
void LoadTrustedAuthorities() {
  std::optional<std::vector<std::string>> files = ConfiguredAuthorityFiles();
  if (!files) return;
  HCERTSTORE roots = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
  if (!roots) return;
  for (const std::string& file : *files) {
    if (auto pem = korale::ReadWholeFile(file)) AddPemCertificates(roots, *pem);
  }
  PCCERT_CONTEXT first = CertEnumCertificatesInStore(roots, nullptr);
  if (!first) {
    CertCloseStore(roots, 0);
    NoteTrustSettingUnusable();
    return;
  }
  CertFreeCertificateContext(first);
  configured = true;
  configuredRoots = roots;
  CERT_CHAIN_ENGINE_CONFIG config{};
  config.cbSize = sizeof(config);
  config.hExclusiveRoot = configuredRoots;
  if (!CertCreateCertificateChainEngine(&config, &engine)) engine = nullptr;
}

bool AcquireCredentials() {
  std::lock_guard<std::mutex> lock(credentialsLock);
  if (haveCredentials) return true;
  SCHANNEL_CRED settings{};
  settings.dwVersion = SCHANNEL_CRED_VERSION;
  // The protocol versions are the system's choice, as they follow its
  // updates; no client certificate is ever offered.
  settings.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
  TimeStamp expiry;
  wchar_t package[] = UNISP_NAME_W;
  haveCredentials = AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, &settings, nullptr,
                                              nullptr, &credentials, &expiry) == SEC_E_OK;
  return haveCredentials;
}

// Receives more of the peer's bytes onto `incoming`; false at the end of the
// connection, on an error, when the wait ends, or past the limit.
bool ReceiveMore(NetClock::time_point until) {
  if (incoming.size() >= kIncomingLimit) return false;
  char buffer[32 * 1024];
  int room = static_cast<int>(std::min(sizeof(buffer), kIncomingLimit - incoming.size()));
  int n = PlainReceiveWithin(tlsSocket, buffer, room, until);
  if (n <= 0) return false;
  incoming.append(buffer, static_cast<size_t>(n));
  return true;
}

// Sends and frees a token SChannel produced; false when it could not be sent.
bool SendToken(SecBuffer& token) {
  Token owned(token.pvBuffer);
  if (token.cbBuffer == 0 || !token.pvBuffer) return true;
  return PlainSendAll(tlsSocket, static_cast<const char*>(token.pvBuffer), token.cbBuffer);
}

// Runs the handshake to its end: the first one, or one the server asked for
// later with what `incoming` holds.
bool Handshake(bool first) {
  std::wstring target = Wide(sessionHost);
  bool need_read = !first && incoming.empty();
  bool credentials_asked = false;
  for (;;) {
    if (need_read && !ReceiveMore(ReceiveIdleEnd())) return false;
    SecBuffer in[2] = {{static_cast<ULONG>(incoming.size()), SECBUFFER_TOKEN, incoming.data()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc in_desc{SECBUFFER_VERSION, 2, in};
    SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
    SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
    ULONG attributes = 0;
    bool opening = first && !haveContext;
    SECURITY_STATUS status = InitializeSecurityContextW(
        &credentials, opening ? nullptr : &context, target.data(), kRequest, 0, 0, opening ? nullptr : &in_desc,
        0, &context, &out_desc, &attributes, nullptr);
    if (opening && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) haveContext = true;
    if (!SendToken(out[0])) return false;
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      need_read = true;
      continue;
    }
    // Asked for a certificate of ours: once more with the same input, which
    // goes on without one.
    if (status == SEC_I_INCOMPLETE_CREDENTIALS && !credentials_asked) {
      credentials_asked = true;
      need_read = false;
      continue;
    }
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) return false;
    size_t held = incoming.size();
    if (!opening) {
      if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer <= incoming.size()) {
        incoming.erase(0, incoming.size() - in[1].cbBuffer);
      } else {
        incoming.clear();
      }
    }
    if (status == SEC_E_OK) return true;
    // Input that was not taken at all waits for more, never spins.
    need_read = incoming.empty() || incoming.size() == held;
  }
}

std::string TimeProblem(const CERT_CONTEXT* leaf) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return CompareFileTime(&now, &leaf->pCertInfo->NotBefore) < 0 ? "certificate is not yet valid"
                                                                : "certificate has expired";
}

// OpenSSL's words for what the chain policy found, so that the reason the
// user hears is the one Linux gives.
std::string PolicyProblem(DWORD error, const CERT_CHAIN_CONTEXT* chain, const CERT_CONTEXT* leaf, bool address) {
  const CERT_SIMPLE_CHAIN* simple = chain->cChain > 0 ? chain->rgpChain[0] : nullptr;
  bool alone_and_self_signed = simple && simple->cElement == 1 &&
                               (simple->rgpElement[0]->TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED);
  switch (static_cast<HRESULT>(error)) {
    case CERT_E_EXPIRED:
      return TimeProblem(leaf);
    case CERT_E_UNTRUSTEDROOT:
      return alone_and_self_signed ? "self-signed certificate" : "self-signed certificate in certificate chain";
    case CERT_E_CHAINING:
      return "unable to get local issuer certificate";
    case CERT_E_CN_NO_MATCH:
      return address ? "IP address mismatch" : "hostname mismatch";
    case CERT_E_REVOKED:
    case CRYPT_E_REVOKED:
      return "certificate revoked";
    case CERT_E_WRONG_USAGE:
    case CERT_E_PURPOSE:
      return "unsuitable certificate purpose";
    case TRUST_E_CERT_SIGNATURE:
      return "certificate signature failure";
    default:
      return "unspecified certificate verification error";
  }
}

std::string ChainProblem(const CERT_CHAIN_CONTEXT* chain, const CERT_CONTEXT* leaf) {
  DWORD errors = chain->TrustStatus.dwErrorStatus;
  const CERT_SIMPLE_CHAIN* simple = chain->cChain > 0 ? chain->rgpChain[0] : nullptr;
  if (errors & CERT_TRUST_IS_PARTIAL_CHAIN) return "unable to get local issuer certificate";
  if (errors & CERT_TRUST_IS_UNTRUSTED_ROOT) {
    bool alone = simple && simple->cElement == 1;
    return alone ? "self-signed certificate" : "self-signed certificate in certificate chain";
  }
  if (errors & CERT_TRUST_IS_NOT_TIME_VALID) return TimeProblem(leaf);
  if (errors & CERT_TRUST_IS_REVOKED) return "certificate revoked";
  if (errors & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return "certificate signature failure";
  if (errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return "unsuitable certificate purpose";
  if (errors & (CERT_TRUST_IS_CYCLIC | CERT_TRUST_INVALID_BASIC_CONSTRAINTS)) return "invalid CA certificate";
  return "";
}

// RSA and DSA keys under 2048 bits are refused, as OpenSSL's default
// security level refuses them on Linux; SChannel would take them.
std::string WeakKeyProblem(const CERT_CHAIN_CONTEXT* chain) {
  if (chain->cChain == 0) return "";
  const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
  for (DWORD i = 0; i < simple->cElement; ++i) {
    const CERT_CONTEXT* certificate = simple->rgpElement[i]->pCertContext;
    CERT_PUBLIC_KEY_INFO* key = &certificate->pCertInfo->SubjectPublicKeyInfo;
    const char* algorithm = key->Algorithm.pszObjId;
    if (std::strcmp(algorithm, szOID_RSA_RSA) != 0 && std::strcmp(algorithm, szOID_X957_DSA) != 0) continue;
    DWORD bits = CertGetPublicKeyLength(X509_ASN_ENCODING, key);
    if (bits != 0 && bits < 2048) return i == 0 ? "EE certificate key too weak" : "CA certificate key too weak";
  }
  return "";
}

// The program's own trust decision on the certificate the server sent:
// empty when it stands, else the reason.
std::string CertificateRefusal() {
  const CERT_CONTEXT* received = nullptr;
  if (QueryContextAttributesW(&context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &received) != SEC_E_OK || !received) {
    return "unspecified certificate verification error";
  }
  Certificate leaf(received);
  if (configured && !engine) return "unable to get local issuer certificate";
  char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {server_auth};
  CERT_CHAIN_PARA chain_para{};
  chain_para.cbSize = sizeof(chain_para);
  chain_para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  chain_para.RequestedUsage.Usage.cUsageIdentifier = 1;
  chain_para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  const CERT_CHAIN_CONTEXT* built = nullptr;
  // The server's other certificates (its intermediates) come with the leaf's
  // store. Revocation is not asked: it would fetch lists from the network
  // outside the request's watch, and Linux does not check it either.
  if (!CertGetCertificateChain(engine, leaf.get(), nullptr, leaf->hCertStore, &chain_para, 0, nullptr, &built) ||
      !built) {
    return "unable to get local issuer certificate";
  }
  Chain chain(built);
  // The chain's own verdict first: the SSL policy alone lets a chain that
  // ends short of any root pass under Wine.
  if (std::string problem = ChainProblem(chain.get(), leaf.get()); !problem.empty()) return problem;
  uint32_t ip = 0;
  bool address = korale::ParseIPv4(sessionHost, ip);
  std::wstring name = Wide(sessionHost);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof(ssl);
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof(policy);
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof(status);
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
    return "unspecified certificate verification error";
  }
  if (status.dwError != 0) return PolicyProblem(status.dwError, chain.get(), leaf.get(), address);
  return WeakKeyProblem(chain.get());
}

void DropContext() {
  if (haveContext) DeleteSecurityContext(&context);
  haveContext = false;
  incoming.clear();
  plain.clear();
  plainRead = 0;
  ended = false;
  sessionHost.clear();
  tlsSocket = 0;
  active = false;
}

bool TlsConnect(int handle, const std::string& host) {
  // A session left open belongs to a socket that may be gone and its number
  // reused by this one: it ends without a word to it.
  DropContext();
  if (!AcquireCredentials()) return false;
  tlsSocket = handle;
  sessionHost = host;
  bool done = Handshake(true);
  if (done) {
    certificateProblem = CertificateRefusal();
    done = certificateProblem.empty() &&
           QueryContextAttributesW(&context, SECPKG_ATTR_STREAM_SIZES, &sizes) == SEC_E_OK;
  }
  if (!done) {
    DropContext();
    return false;
  }
  // Wine does not answer this; Windows does.
  SecPkgContext_SessionInfo info{};
  lastResumed = QueryContextAttributesW(&context, SECPKG_ATTR_SESSION_INFO, &info) == SEC_E_OK &&
                (info.dwFlags & SSL_SESSION_RECONNECT) != 0;
  active = true;
  return true;
}

enum class Decrypted { NeedMore, Closed, Broken };

// Decrypts every whole record that has arrived onto `plain`, keeping the
// start of the next record for later.
Decrypted DecryptArrived() {
  while (!incoming.empty()) {
    SecBuffer buffers[4] = {{static_cast<ULONG>(incoming.size()), SECBUFFER_DATA, incoming.data()},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    SECURITY_STATUS status = DecryptMessage(&context, &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return Decrypted::NeedMore;
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED) {
      return Decrypted::Broken;
    }
    // The data and the rest lie inside `incoming`: both are taken before it
    // changes.
    std::string extra;
    for (const SecBuffer& buffer : buffers) {
      if (buffer.BufferType == SECBUFFER_DATA && buffer.pvBuffer) {
        plain.append(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
      } else if (buffer.BufferType == SECBUFFER_EXTRA && buffer.pvBuffer) {
        extra.assign(static_cast<const char*>(buffer.pvBuffer), buffer.cbBuffer);
      }
    }
    incoming = std::move(extra);
    if (status == SEC_I_CONTEXT_EXPIRED) return Decrypted::Closed;
    // The server wants a new handshake (TLS 1.3 sends tickets and key
    // updates this way): it runs here, and its certificate is judged again.
    if (status == SEC_I_RENEGOTIATE && (!Handshake(false) || !CertificateRefusal().empty())) {
      return Decrypted::Broken;
    }
  }
  return Decrypted::NeedMore;
}

// Reads what has arrived, up to `size`, waiting for a first record at most
// until `until`.
int TlsRead(void* buffer, int size, NetClock::time_point until) {
  for (;;) {
    if (plainRead < plain.size()) {
      size_t n = std::min(plain.size() - plainRead, static_cast<size_t>(size));
      std::memcpy(buffer, plain.data() + plainRead, n);
      plainRead += n;
      if (plainRead == plain.size()) {
        plain.clear();
        plainRead = 0;
      }
      return static_cast<int>(n);
    }
    if (ended) return -1;
    switch (DecryptArrived()) {
      case Decrypted::Closed:
        ended = true;
        continue;
      case Decrypted::Broken:
        ended = true;
        // Linux shows OpenSSL's code for a protocol error here; the user
        // sees the same line whichever library found the broken record (the
        // console is the main thread's).
        if (!NetOnWorker()) korale::WriteLine("Erro SSL: 1");
        continue;
      case Decrypted::NeedMore:
        break;
    }
    if (!plain.empty()) continue;
    if (!ReceiveMore(until)) {
      // A record that never completes within the limit is broken as well.
      if (incoming.size() >= kIncomingLimit) ended = true;
      return -1;
    }
  }
}

bool TlsWrite(const char* data, size_t length) {
  size_t most = std::max<ULONG>(sizes.cbMaximumMessage, 1);
  while (length > 0) {
    size_t take = std::min(length, most);
    std::string record(sizes.cbHeader + take + sizes.cbTrailer, '\0');
    std::memcpy(record.data() + sizes.cbHeader, data, take);
    SecBuffer buffers[4] = {{sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                            {static_cast<ULONG>(take), SECBUFFER_DATA, record.data() + sizes.cbHeader},
                            {sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + sizes.cbHeader + take},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    if (EncryptMessage(&context, 0, &desc, 0) != SEC_E_OK) return false;
    size_t whole = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
    if (!PlainSendAll(tlsSocket, record.data(), whole)) return false;
    data += take;
    length -= take;
  }
  return true;
}

// Tells the server the session ends (close_notify) with one send that never
// waits: a server that does not take it at once loses nothing by it.
void SendCloseNotify() {
  DWORD kind = SCHANNEL_SHUTDOWN;
  SecBuffer control[1] = {{sizeof(kind), SECBUFFER_TOKEN, &kind}};
  SecBufferDesc control_desc{SECBUFFER_VERSION, 1, control};
  if (ApplyControlToken(&context, &control_desc) != SEC_E_OK) return;
  SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
  SecBufferDesc out_desc{SECBUFFER_VERSION, 1, out};
  ULONG attributes = 0;
  std::wstring target = Wide(sessionHost);
  InitializeSecurityContextW(&credentials, &context, target.data(), kRequest, 0, 0, nullptr, 0, &context, &out_desc,
                             &attributes, nullptr);
  Token owned(out[0].pvBuffer);
  if (out[0].pvBuffer && out[0].cbBuffer > 0) {
    korale::SendSome(tlsSocket, out[0].pvBuffer, static_cast<int>(out[0].cbBuffer));
  }
}

}  // namespace

int OpenSecureConnection(const std::string& host, uint16_t port) {
  std::call_once(authoritiesLoaded, LoadTrustedAuthorities);
  certificateProblem.clear();
  lastResumed = false;
  int handle = OpenConnection(host, port);
  if (handle > 0 && !TlsConnect(handle, host)) {
    korale::CloseSocket(handle);
    return -1;
  }
  return handle;
}

const std::string& TlsCertificateProblem() { return certificateProblem; }

bool TlsResumedSession() { return lastResumed; }

// SChannel's sessions belong to the credential: a new one starts afresh.
// Called with no request under way, as a handshake uses the credential.
void TlsForgetSessions() {
  std::lock_guard<std::mutex> lock(credentialsLock);
  if (haveCredentials) FreeCredentialsHandle(&credentials);
  haveCredentials = false;
}

void TlsClose() {
  if (active && !ended) SendCloseNotify();
  DropContext();
}

bool TlsCarries(int handle) { return haveContext && tlsSocket == handle; }

bool TlsPending() { return active && plainRead < plain.size(); }

int NetReceiveWithin(int handle, void* buffer, int size, NetClock::time_point until) {
  if (!NetWatchAllows()) return -1;
  if (active && handle == tlsSocket) return TlsRead(buffer, size, until);
  return PlainReceiveWithin(handle, buffer, size, until);
}

bool NetSendAll(int handle, const void* data, size_t length) {
  const char* bytes = static_cast<const char*>(data);
  if (!active || handle != tlsSocket) return PlainSendAll(handle, bytes, length);
  return TlsWrite(bytes, length);
}

}  // namespace parlume
