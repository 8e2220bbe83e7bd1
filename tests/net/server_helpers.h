// SPDX-License-Identifier: GPL-3.0-or-later
// Loopback servers for the network tests: a thread that accepts connections
// one after another and hands each to a scripted handler, over plain TCP or
// TLS, and certificates made at test time by a test authority.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "test_support.h"

namespace net_testing {

// One accepted connection, with the request already read up to its blank line.
struct Peer {
  int fd = -1;
  SSL* ssl = nullptr;
  std::string request;
  const std::atomic<bool>* stopping = nullptr;

  // False once the client has gone.
  bool Send(std::string_view bytes);
  // Bytes straight onto the socket, under any TLS session.
  bool SendRaw(std::string_view bytes);
  // Returns when the client closes the connection or the server stops.
  void WaitForClose();
  // Pauses, ending early when the server stops; false then.
  bool Pause(int milliseconds);
};

using Handler = std::function<void(Peer&)>;

struct ServerCertificate {
  std::string cert_file;
  std::string key_file;
};

class TestServer {
 public:
  // A plain server, or a TLS server presenting `certificate`. Without
  // `read_request` the handler has the connection as soon as it is accepted.
  // With `together` each connection has a thread of its own, so several are
  // served at once; otherwise one after another.
  explicit TestServer(Handler handler, const ServerCertificate* certificate = nullptr, bool read_request = true,
                      bool together = false);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  uint16_t Port() const { return port_; }
  std::string Address(const std::string& path = "/") const;  // http://127.0.0.1:PORT + path
  std::vector<std::string> Requests() const;                  // request paths, in order
  std::vector<std::string> RawRequests() const;
  std::vector<std::string> ServerNames() const;                // SNI of each TLS handshake
  std::vector<bool> Resumed() const;                            // each TLS handshake resumed a session
  int Connections() const { return connections_; }

 private:
  void Serve();
  void ServeOne(int fd);

  Handler handler_;
  bool read_request_ = true;
  bool together_ = false;
  std::vector<std::thread> serving_;  // the connections served together
  SSL_CTX* tls_ = nullptr;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::string> server_names_;
  std::vector<bool> resumed_;
  std::thread thread_;
};

// A handler that sends `response` and closes.
Handler Respond(std::string response);

// The certificates of the TLS tests, made once per test program in a
// temporary directory: `authority` is the trusted authority's PEM file.
struct TestCertificates {
  std::string authority;
  ServerCertificate good;          // "localhost", signed by the authority
  ServerCertificate expired;       // "localhost", expired yesterday
  ServerCertificate other_name;    // "example.org", signed by the authority
  ServerCertificate self_signed;   // "localhost", signed by itself
  ServerCertificate untrusted;     // "localhost", signed by another authority
  ServerCertificate weak_key;      // "localhost", signed by the authority, RSA 1024
};
const TestCertificates& Certificates();

// The fixture of the network tests: the console on the headless view, the
// test authority trusted through KORALE.INI, and short limits for the HTTP
// client so that stalled servers end quickly.
class NetTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes KORALE.INI with the test authority and the extra lines given.
  void WriteNetSettings(const std::string& extra = "");
};

}  // namespace net_testing
