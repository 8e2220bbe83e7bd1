// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows TLS layer against OpenSSL's s_server on loopback: the test
// suite starts one server per certificate before these tests (see
// tls_servers.sh) and they find the servers' list in its directory, named
// by PARLUME_TLS_SERVERS or else the build's own. Peers that break the
// handshake are plain loopback servers of this program.
#include "net/tls.h"

#include <winsock2.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "net/http_client.h"
#include "net/sockets.h"
#include "test_support.h"

namespace {

using namespace parlume;

std::string ServersDirectory() {
  const char* named = std::getenv("PARLUME_TLS_SERVERS");
  return named && *named ? named : TLS_SERVERS_DIR;
}

class SchannelTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    std::ifstream list(ServersDirectory() + "/servers");
    std::string name;
    int port;
    while (list >> name >> port) ports_[name] = port;
    if (ports_.empty()) GTEST_SKIP() << "no test servers in " << ServersDirectory();
    WriteSettings("[KORALE]\nCERTIFICADOS=" + ServersDirectory() + "/authority.pem\n");
    ASSERT_TRUE(StartNetwork());
    TlsForgetSessions();
    HttpLimits limits;
    limits.status_line_seconds = 2;
    limits.header_line_seconds = 2;
    limits.body_idle_ms = 1000;
    limits.request_ms = 10000;
    SetHttpLimits(limits);
  }
  void TearDown() override {
    SetHttpLimits(HttpLimits{});
    StopNetwork();
    ConsoleTest::TearDown();
  }

  std::string Address(const std::string& server, const std::string& host = "localhost") {
    return "https://" + host + ":" + std::to_string(ports_.at(server)) + "/big.http";
  }

  std::map<std::string, int> ports_;
};

std::string BigText() {
  std::ifstream file(ServersDirectory() + "/big.txt", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A loopback server for one connection, handed to `handler` on a thread of
// its own and closed after it.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<void(SOCKET)> handler) {
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener_, 1);
    int length = sizeof(address);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, handler = std::move(handler)] {
      SOCKET peer = accept(listener_, nullptr, nullptr);
      if (peer == INVALID_SOCKET) return;
      handler(peer);
      closesocket(peer);
    });
  }
  ~LoopbackServer() {
    closesocket(listener_);
    thread_.join();
  }
  int Port() const { return port_; }

 private:
  SOCKET listener_;
  int port_ = 0;
  std::thread thread_;
};

// Reads the client's first bytes (its hello; `heard` is set then), answers
// `reply`, and with `stay` keeps the connection until the client goes.
std::function<void(SOCKET)> Reply(std::string reply, bool stay, std::atomic<bool>* heard = nullptr) {
  return [reply = std::move(reply), stay, heard](SOCKET peer) {
    char buffer[4096];
    recv(peer, buffer, sizeof(buffer), 0);
    if (heard) *heard = true;
    send(peer, reply.data(), static_cast<int>(reply.size()), 0);
    while (stay && recv(peer, buffer, sizeof(buffer), 0) > 0) {
    }
  };
}

// Passes the connection on to the test server at `port` and breaks the
// server's bytes at offset `at` (well past the handshake): one byte changed,
// so that record fails its check, or both connections cut there.
enum class Fault { ChangedByte, Cut };
std::function<void(SOCKET)> Relay(int port, size_t at, Fault fault) {
  return [port, at, fault](SOCKET client) {
    SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      closesocket(server);
      return;
    }
    size_t passed = 0;
    char buffer[16384];
    for (;;) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(client, &readable);
      FD_SET(server, &readable);
      timeval limit{10, 0};
      if (select(0, &readable, nullptr, nullptr, &limit) <= 0) break;
      if (FD_ISSET(client, &readable)) {
        int n = recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0 || send(server, buffer, n, 0) != n) break;
      }
      if (FD_ISSET(server, &readable)) {
        int n = recv(server, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        if (passed <= at && at < passed + static_cast<size_t>(n)) {
          if (fault == Fault::Cut) {
            send(client, buffer, static_cast<int>(at - passed), 0);
            break;
          }
          buffer[at - passed] ^= 0x55;
        }
        passed += static_cast<size_t>(n);
        if (send(client, buffer, n, 0) != n) break;
      }
    }
    closesocket(server);
  };
}

// Resumption is SChannel's own (one credential for the program); Wine does
// not say whether a handshake resumed, so it is not asserted here.
TEST_F(SchannelTest, PageOfManyRecordsLoadsThroughTheConfiguredAuthority) {
  std::string expected = BigText();
  ASSERT_EQ(expected.size(), 100000u);
  for (int i = 0; i < 2; ++i) {
    HttpResult result = HttpGet(Address("good"));
    EXPECT_EQ(result.status, 200) << result.reason;
    EXPECT_TRUE(result.body == expected) << i << ": " << result.body.size() << " bytes";
    EXPECT_FALSE(TlsPending());
  }
}

// The settings are read at the first secure connection: each test runs in a
// program of its own under the suite, so this one reads the folder.
TEST_F(SchannelTest, AuthoritiesOfAFolderAreTrustedAndNoOthers) {
  std::ifstream authority(ServersDirectory() + "/authority.pem", std::ios::binary);
  std::ostringstream pem;
  pem << authority.rdbuf();
  WriteFile(Root() + "/authorities/test.pem", pem.str(), false);
  WriteSettings("[KORALE]\nCERTIFICADOS=" + Root() + "/authorities\n");
  EXPECT_EQ(HttpGet(Address("good")).status, 200);
  EXPECT_EQ(HttpGet(Address("untrusted")).failure, HttpFailure::Certificate);
}

TEST_F(SchannelTest, CertificatesThatDoNotVerifyAreRefusedWithLinuxReasons) {
  const struct {
    const char* server;
    const char* host;
    const char* reason;
  } cases[] = {
    {"other_name", "localhost", "hostname mismatch"},
    {"good", "127.0.0.1", "IP address mismatch"},
    {"self_signed", "localhost", "self-signed certificate"},
    {"untrusted", "localhost", "unable to get local issuer certificate"},
    {"weak_key", "localhost", "EE certificate key too weak"},
  };
  for (const auto& c : cases) {
    HttpResult result = HttpGet(Address(c.server, c.host));
    EXPECT_EQ(result.status, -1) << c.server;
    EXPECT_EQ(result.body, "") << c.server;
    EXPECT_EQ(result.failure, HttpFailure::Certificate) << c.server;
    EXPECT_EQ(TlsCertificateProblem(), c.reason) << c.server;
    EXPECT_NE(result.reason.find("certificate"), std::string::npos) << c.server << ": " << result.reason;
  }
  // A refusal leaves nothing behind for the next request.
  EXPECT_EQ(HttpGet(Address("good")).status, 200);
}

TEST_F(SchannelTest, PeersThatBreakTheHandshakeFailWithoutACertificateReason) {
  const struct {
    const char* name;
    std::string reply;
    bool stay;
  } cases[] = {
    {"plain answer", "HTTP/1.0 200 OK\r\n\r\nnot tls", false},
    {"cut in the first record", std::string("\x16\x03\x03\x00\x40\x02\x00", 7), false},
    {"record that never completes", std::string("\x16\x03\x03\xff\xff", 5), true},
    {"silence", "", true},
  };
  for (const auto& c : cases) {
    LoopbackServer server(Reply(c.reply, c.stay));
    HttpResult result = HttpGet("https://localhost:" + std::to_string(server.Port()) + "/");
    EXPECT_EQ(result.status, -1) << c.name;
    EXPECT_NE(result.failure, HttpFailure::Certificate) << c.name;
    EXPECT_EQ(TlsCertificateProblem(), "") << c.name;
  }
}

TEST_F(SchannelTest, BrokenOrCutRecordEndsTheBodyWhereItBroke) {
  const std::string expected = BigText();
  const struct {
    const char* name;
    Fault fault;
    bool error_shown;
  } cases[] = {
    // In this order: the line stays on the screen.
    {"connection cut inside a record", Fault::Cut, false},
    {"record that fails its check", Fault::ChangedByte, true},
  };
  for (const auto& c : cases) {
    LoopbackServer relay(Relay(ports_.at("good"), 50000, c.fault));
    HttpResult result = HttpGet("https://localhost:" + std::to_string(relay.Port()) + "/big-open.http");
    EXPECT_EQ(result.status, 200) << c.name;
    EXPECT_LT(result.body.size(), expected.size()) << c.name;
    EXPECT_TRUE(expected.compare(0, result.body.size(), result.body) == 0) << c.name;
    bool shown = false;
    for (const std::string& row : Screen()) shown = shown || row == "Erro SSL: 1";
    EXPECT_EQ(shown, c.error_shown) << c.name;
    EXPECT_FALSE(TlsPending()) << c.name;
  }
}

TEST_F(SchannelTest, EscapeEndsAHandshakeThatNeverAnswers) {
  std::atomic<bool> heard{false};
  LoopbackServer silent(Reply("", true, &heard));
  HttpWatch watch;
  // ESC comes while the client waits for the server's hello.
  watch.keep_going = [&heard] { return !heard; };
  HttpResult result = HttpGet("https://localhost:" + std::to_string(silent.Port()) + "/", watch);
  EXPECT_EQ(result.status, -1);
  EXPECT_EQ(result.failure, HttpFailure::Cancelled);
}

// Two worker threads at once, as F5 runs them: the long page's session
// keeps receiving while the other thread's handshake is refused.
TEST_F(SchannelTest, RequestsOnTwoThreadsAtOnceKeepTheirOwnSessionAndVerdict) {
  const std::string expected = BigText();
  HttpWatch worker;
  worker.worker = true;
  HttpResult mine, theirs;
  std::string their_problem;
  std::thread first([&] { mine = HttpGet(Address("good"), worker); });
  std::thread second([&] {
    theirs = HttpGet(Address("other_name"), worker);
    their_problem = TlsCertificateProblem();
  });
  second.join();
  first.join();
  EXPECT_EQ(mine.status, 200) << mine.reason;
  EXPECT_TRUE(mine.body == expected) << mine.body.size() << " bytes";
  EXPECT_EQ(theirs.failure, HttpFailure::Certificate);
  EXPECT_EQ(their_problem, "hostname mismatch");
  EXPECT_EQ(TlsCertificateProblem(), "") << "this thread made no request";
}

TEST_F(SchannelTest, PlainHttpStillGoesThroughPlainCallsAfterTls) {
  ASSERT_EQ(HttpGet(Address("good")).status, 200);
  LoopbackServer plain(Reply("HTTP/1.0 200 OK\r\n\r\nplain", false));
  HttpResult result = HttpGet("http://127.0.0.1:" + std::to_string(plain.Port()) + "/");
  EXPECT_EQ(result.body, "plain");
  EXPECT_FALSE(TlsPending());
}

}  // namespace
