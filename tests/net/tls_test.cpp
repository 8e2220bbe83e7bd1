// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/tls.h"

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "net/http_client.h"
#include "net/trust_setting.h"
#include "server_helpers.h"

namespace {

using namespace parlume;
using net_testing::Certificates;
using net_testing::NetTest;
using net_testing::Peer;
using net_testing::Respond;
using net_testing::TestServer;

// Each test starts its own TestServer, passing one of the Certificates() when it should speak TLS;
// the fixture only adds the helper that builds the HTTPS address for such a server.
class TlsTest : public NetTest {
 protected:
  static std::string Secure(const TestServer& server, const std::string& path = "/") {
    return "https://localhost:" + std::to_string(server.Port()) + path;
  }
};

TEST_F(TlsTest, GoodCertificateForTheHostIsAcceptedOnTheAddressPort) {
  std::string body;
  // The body repeats 'a'..'z', so a lost, repeated or reordered chunk changes the bytes. At 50000
  // bytes it is larger than one TLS record can carry (at most 16384 bytes), so the client must
  // join several records to read it.
  for (int i = 0; i < 50000; ++i) body += static_cast<char>('a' + i % 26);
  TestServer server(Respond("HTTP/1.0 200 OK\r\nContent-Length: 50000\r\n\r\n" + body),
                    &Certificates().good);
  HttpResult result = HttpGet(Secure(server, "/feed.xml"));
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, body);
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"/feed.xml"});
  // One entry means one connection, and the name recorded for it is the host of the address.
  EXPECT_EQ(server.ServerNames(), std::vector<std::string>{"localhost"});
  // A completed request must leave no TLS work pending in the client.
  EXPECT_FALSE(TlsPending());
}

// The authorities are read at the first secure connection: each test runs in
// a program of its own under the suite. Configured authorities that hold no
// certificate would refuse every HTTPS site: the system's store is trusted
// instead (here the test authority, through OpenSSL's SSL_CERT_FILE), and the
// problem is told once.
TEST_F(TlsTest, AuthoritiesSettingThatHoldsNoCertificateLeavesTheSystemStore) {
  // OpenSSL's default verify paths read SSL_CERT_FILE. Pointing it at the test authority lets the
  // system store accept the good certificate, so the 200 below can only come from that fallback.
  setenv("SSL_CERT_FILE", Certificates().authority.c_str(), 1);
  // The setting names a folder under the test root that is never created, so the configured
  // authorities hold no certificate.
  WriteSettings("[KORALE]\nCERTIFICADOS=" + Root() + "/pasta-que-sumiu\n");
  TestServer server(Respond("HTTP/1.0 200 OK\r\n\r\nok"), &Certificates().good);
  EXPECT_EQ(HttpGet(Secure(server)).status, 200);
  // The first call reports the problem and clears it, so the second call finds nothing.
  EXPECT_TRUE(TakeTrustSettingProblem());
  EXPECT_FALSE(TakeTrustSettingProblem());
  // Unset so that nothing run later in this process trusts the test authority through the system
  // store.
  unsetenv("SSL_CERT_FILE");
}

// Each entry fails verification for a different reason, and every one must be refused in the same
// way.
TEST_F(TlsTest, CertificatesThatDoNotVerifyAreRefused) {
  const struct {
    const char* name;
    const net_testing::ServerCertificate* certificate;
  } cases[] = {
    {"expired", &Certificates().expired},
    {"issued for another name", &Certificates().other_name},
    {"self-signed", &Certificates().self_signed},
    {"from an untrusted authority", &Certificates().untrusted},
    {"with a weak key", &Certificates().weak_key},
  };
  for (const auto& c : cases) {
    TestServer server(Respond("HTTP/1.0 200 OK\r\n\r\nsecret"), c.certificate);
    HttpResult result = HttpGet(Secure(server));
    EXPECT_EQ(result.status, -1) << c.name;
    EXPECT_EQ(result.body, "") << c.name;
    // An empty request list shows that the refusal came during the handshake, before the request
    // line left the client.
    EXPECT_TRUE(server.Requests().empty()) << c.name;
    EXPECT_EQ(result.failure, HttpFailure::Certificate) << c.name;
    // The reason is streamed with the name, so a failing case shows the text the user would get.
    EXPECT_NE(result.reason.find("certificate"), std::string::npos) << c.name << ": " << result.reason;
  }
}

TEST_F(TlsTest, AddressNotNamedInTheCertificateIsRefused) {
  TestServer server(Respond("HTTP/1.0 200 OK\r\n\r\nsecret"), &Certificates().good);
  // Same server and same good certificate, but the numeric address is not among the names the
  // certificate holds, so the host check fails.
  HttpResult result = HttpGet("https://127.0.0.1:" + std::to_string(server.Port()) + "/");
  EXPECT_EQ(result.status, -1);
  EXPECT_EQ(result.failure, HttpFailure::Certificate);
}

TEST_F(TlsTest, SecondRequestToTheSameHostAndPortResumesTheVerifiedSession) {
  TestServer server(Respond("HTTP/1.0 200 OK\r\n\r\nsecure"), &Certificates().good);
  for (int i = 0; i < 2; ++i) {
    HttpResult result = HttpGet(Secure(server));
    EXPECT_EQ(result.status, 200) << i;
    EXPECT_EQ(result.body, "secure") << i;
  }
  // Resumed holds one flag per accepted connection. The first handshake is full, and the second
  // resumes the session the client kept from it.
  EXPECT_EQ(server.Resumed(), (std::vector<bool>{false, true}));
  EXPECT_TRUE(TlsResumedSession());
}

// Most servers end with no close_notify: the body ends with the connection.
TEST_F(TlsTest, ASessionIsResumedAfterAServerThatClosesWithoutNotice) {
  TestServer server(
      [](Peer& peer) {
        // With quiet shutdown the server's OpenSSL closes without sending close_notify.
        SSL_set_quiet_shutdown(peer.ssl, 1);
        peer.Send("HTTP/1.0 200 OK\r\n\r\nok");
      },
      &Certificates().good);
  for (int i = 0; i < 2; ++i) {
    HttpResult result = HttpGet(Secure(server));
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "ok");
  }
  // The session from a connection that ended without close_notify must still be kept, or the
  // second handshake would be full.
  EXPECT_EQ(server.Resumed(), (std::vector<bool>{false, true}));
}

TEST_F(TlsTest, SessionKeptForOneNameIsNotResumedForAnother) {
  TestServer server(Respond("HTTP/1.0 200 OK\r\n\r\nsecret"), &Certificates().good);
  // ASSERT stops the test here, since the later checks depend on a stored localhost session.
  ASSERT_EQ(HttpGet(Secure(server)).status, 200);
  // The same server under an address its certificate does not name.
  HttpResult result = HttpGet("https://127.0.0.1:" + std::to_string(server.Port()) + "/");
  EXPECT_EQ(result.status, -1);
  EXPECT_EQ(result.failure, HttpFailure::Certificate);
  // The refused attempt never reached the server, so the localhost session was not reused to skip
  // verification for another name.
  EXPECT_EQ(server.Requests().size(), 1u);
  // The good name keeps its own session.
  ASSERT_EQ(HttpGet(Secure(server)).status, 200);
  // The refused attempt neither dropped nor replaced the session kept for localhost.
  EXPECT_TRUE(TlsResumedSession());
}

// Two servers of one host keep a session each: the second does not take the
// first one's place.
TEST_F(TlsTest, SessionsAreKeptPerPortOfTheSameHost) {
  TestServer first(Respond("HTTP/1.0 200 OK\r\n\r\none"), &Certificates().good);
  TestServer second(Respond("HTTP/1.0 200 OK\r\n\r\ntwo"), &Certificates().good);
  EXPECT_EQ(HttpGet(Secure(first)).body, "one");
  EXPECT_EQ(HttpGet(Secure(second)).body, "two");
  EXPECT_EQ(HttpGet(Secure(first)).body, "one");
  // The first server resumes on its second request even though the second server was contacted in
  // between, so the two sessions do not share one slot.
  EXPECT_EQ(first.Resumed(), (std::vector<bool>{false, true}));
  EXPECT_EQ(second.Resumed(), (std::vector<bool>{false}));
}

// The good request's session stays open, its answer held back, while the
// other thread's handshake meets a certificate for another name.
TEST_F(TlsTest, RequestsOnTwoThreadsAtOnceKeepTheirOwnSessionAndVerdict) {
  // Set by the second thread once its refused request returns. It lets the good server hold its
  // answer until then.
  std::atomic<bool> refused{false};
  TestServer good(
      [&](Peer& peer) {
        // Waits in steps of 10 ms for at most 5000 ms, stopping early once refused is set or Pause
        // returns false, so both connections are open at the same time.
        for (int waited = 0; !refused && waited < 5000 && peer.Pause(10); waited += 10) {
        }
        peer.Send("HTTP/1.0 200 OK\r\n\r\nmine");
      },
      &Certificates().good);
  TestServer other(Respond("HTTP/1.0 200 OK\r\n\r\nsecret"), &Certificates().other_name);
  HttpWatch worker;
  worker.worker = true;
  HttpResult mine, theirs;
  std::thread first([&] { mine = HttpGet(Secure(good), worker); });
  // Waits up to 5 s until the good server has the request, so the first thread's session is
  // established before the second thread starts its handshake.
  for (int waited = 0; good.Requests().empty() && waited < 5000; waited += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::thread second([&] {
    theirs = HttpGet(Secure(other), worker);
    refused = true;
  });
  // The order of the joins does not matter: the good server answers once refused is set or once
  // its 5 s wait runs out.
  second.join();
  first.join();
  EXPECT_EQ(mine.status, 200);
  EXPECT_EQ(mine.body, "mine");
  EXPECT_EQ(mine.failure, HttpFailure::None) << mine.reason;
  EXPECT_EQ(theirs.failure, HttpFailure::Certificate);
  // The verdict must be the one that belongs to the other_name certificate, not one taken over
  // from the good connection open at the same time.
  EXPECT_NE(theirs.reason.find("hostname mismatch"), std::string::npos) << theirs.reason;
  EXPECT_TRUE(other.Requests().empty());
}

TEST_F(TlsTest, HandshakeThatBreaksOffIsNotACertificateFailure) {
  // The server answers in plain text instead of a handshake. Since no certificate was ever
  // examined, the failure counts as NoConnection.
  TestServer server([](Peer& peer) { peer.SendRaw("HTTP/1.0 200 OK\r\n\r\nnot tls"); });
  HttpResult result = HttpGet(Secure(server));
  EXPECT_EQ(result.status, -1);
  EXPECT_EQ(result.failure, HttpFailure::NoConnection);
}

// Plain and secure requests alternate, including one refused handshake, to check that no TLS state
// carries over into a plain request.
TEST_F(TlsTest, PlainHttpStillGoesThroughPlainCallsAfterTls) {
  TestServer secure(Respond("HTTP/1.0 200 OK\r\n\r\nsecure"), &Certificates().good);
  TestServer refused(Respond("HTTP/1.0 200 OK\r\n\r\nnever"), &Certificates().self_signed);
  TestServer plain(Respond("HTTP/1.0 200 OK\r\n\r\nplain"));
  EXPECT_EQ(HttpGet(Secure(secure)).body, "secure");
  EXPECT_EQ(HttpGet(plain.Address()).body, "plain");
  EXPECT_EQ(HttpGet(Secure(refused)).status, -1);
  EXPECT_EQ(HttpGet(plain.Address()).body, "plain");
  EXPECT_FALSE(TlsPending());
}

TEST_F(TlsTest, ServerThatNeverAnswersTheHandshakeGivesMinusOne) {
  // The server accepts the connection and stays silent until the client closes, so the client must
  // give up on the handshake by itself.
  TestServer silent([](Peer& peer) { peer.WaitForClose(); });
  EXPECT_EQ(HttpGet(Secure(silent)).status, -1);
}

TEST_F(TlsTest, StalledBodyFailsAfterTheIdleLimit) {
  TestServer server(
      [](Peer& peer) {
        // Content-Length promises 100 bytes, but only 3 arrive while the connection stays open.
        peer.Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        peer.WaitForClose();
      },
      &Certificates().good);
  HttpResult result = HttpGet(Secure(server));
  EXPECT_EQ(result.status, -1);
  EXPECT_EQ(result.failure, HttpFailure::TimedOut);
  // A timed-out body is dropped entirely, not returned in part.
  EXPECT_EQ(result.body, "");
}

TEST_F(TlsTest, BrokenRecordEndsTheBodyWithTheErrorOnTheConsole) {
  TestServer server(
      [](Peer& peer) {
        peer.Send("HTTP/1.0 200 OK\r\n\r\nabc");
        // The pause lets the client read "abc" before the broken record arrives.
        peer.Pause(50);
        // An application record whose contents fail authentication.
        peer.SendRaw(std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, 'x'));
        peer.WaitForClose();
      },
      &Certificates().good);
  HttpResult result = HttpGet(Secure(server));
  // The error ends the body instead of failing the request: the status stays 200 and the bytes
  // read before it are kept.
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "abc");
  bool shown = false;
  for (const std::string& row : Screen()) shown = shown || row == "Erro SSL: 1";
  EXPECT_TRUE(shown);
}

TEST_F(TlsTest, ServerClosingTheSessionEndsTheBodyQuietly) {
  TestServer server(Respond("HTTP/1.0 200 OK\r\n\r\nall"), &Certificates().good);
  HttpResult result = HttpGet(Secure(server));
  EXPECT_EQ(result.body, "all");
  // A normal close at the end of the answer must not print any "Erro SSL" row.
  for (const std::string& row : Screen()) EXPECT_EQ(row.find("Erro SSL"), std::string::npos);
}

}  // namespace
