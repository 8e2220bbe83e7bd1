// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/http_client.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "body_helpers.h"
#include "console/key_queue.h"
#include "platform/message_queue.h"
#include "server_helpers.h"

namespace {

using namespace parlume;
using net_testing::NetTest;
using net_testing::Peer;
using net_testing::Respond;
using net_testing::TestServer;

// Exists only to name the suite; everything it provides comes from NetTest.
class HttpClientTest : public NetTest {};

TEST_F(HttpClientTest, RequestCarriesOnlyItsFixedHeadersAndTheHostWithItsPort) {
  const std::string version = PARLUME_VERSION;
  TestServer server(Respond("HTTP/1.0 200 OK\r\n\r\n"));
  // The path mixes a lone high byte, a blank, an already-escaped %41 and a fragment. The expected
  // request shows the byte sent as UTF-8 and then percent-escaped, the blank as %20, %41 left as
  // it was, and the fragment dropped.
  HttpGet(server.Address("/not\xED" "cias/feed x.xml?a=1&b=%41#top"));
  ASSERT_EQ(server.RawRequests().size(), 1u);
  // The Host header keeps the port, and nothing beyond these fixed headers is sent: no Connection
  // header and no body.
  EXPECT_EQ(server.RawRequests()[0],
            "GET /not%C3%ADcias/feed%20x.xml?a=1&b=%41 HTTP/1.0\r\n"
            "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"
            "Accept-Language: pt-br\r\n"
            "Accept-Encoding: gzip, deflate\r\n"
            "UA-CPU: x86\r\n"
            "User-Agent: Parlume/" + version + "\r\n"
            "\r\n");
}

// Chunked transfer coding of `body` in pieces of `size` bytes, with its last chunk.
std::string Chunked(std::string_view body, size_t size) {
  std::string out;
  char line[32];
  // Cuts the body into pieces of `size` bytes, and only the last may be shorter. An empty body
  // yields just the last chunk.
  for (size_t at = 0; at < body.size(); at += size) {
    std::string_view piece = body.substr(at, size);
    // Sizes are written in lower-case hex with no leading zeros. For example, a 70001-byte piece
    // gives the line "11171" followed by CRLF.
    snprintf(line, sizeof line, "%zx\r\n", piece.size());
    out += line;
    out.append(piece);
    out += "\r\n";
  }
  // A zero-size chunk with no trailers, then the blank line that ends the message.
  return out + "0\r\n\r\n";
}

// What comes back for each answer, sent whole before the server hangs up. An
// answer is whole or it is a failure: nothing cut short is handed over.
TEST_F(HttpClientTest, Responses) {
  struct Case {
    const char* name;
    std::string response;  // sent, then the connection is closed
    int status;
    std::string body;
    HttpFailure failure = HttpFailure::None;
  };
  const std::string gzip = net_testing::Compress("hello", net_testing::kGzip);
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  constexpr HttpFailure broken = HttpFailure::BrokenAnswer;
  std::string padding;
  while (padding.size() < 70000) padding += "X-Pad: " + std::string(990, 'h') + "\r\n";
  // The 17-byte status line, 60 padding lines (59940 bytes) and the 2-byte blank line total 59959
  // bytes, which stays within 64 KiB. A blank before the colon hides Content-Length, as does a
  // non-numeric or negative value, so the body runs to the close. A declared 2000000000 bytes is
  // refused as TooLarge before any body is read. A short body is BrokenAnswer for a 200, but a 404
  // keeps its status with an empty body. Chunked coding, matched in any case, beats
  // Content-Length.
  const Case cases[] = {
    {"HTTP/1.1 is fine", "HTTP/1.1 200 OK\r\n\r\nhello", 200, "hello"},
    {"no reason text", "HTTP/1.0 200\r\n\r\nhello", 200, "hello"},
    {"two blanks after the version", "HTTP/1.0  200 OK\r\n\r\nhello", -1, "", broken},
    {"lower-case status line", "http/1.0 200 OK\r\n\r\nhello", -1, "", broken},
    {"no number", "HTTP/1.0 OK\r\n\r\nhello", -1, "", broken},
    {"signed number", "HTTP/1.0 -200 OK\r\n\r\nhello", -1, "", broken},
    {"garbage instead of a status line", "\x16\x03\x01\x02\x00garbage\r\n\r\n", -1, "", broken},
    {"closed before the status line", "", -1, "", broken},
    {"closed among the headers", "HTTP/1.0 200 OK\r\nContent-Type: te", -1, "", broken},
    {"closed before the blank line", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n", -1, "", broken},
    {"a head past 64 KiB", ok + padding + "\r\nhello", -1, "", broken},
    {"a head just within 64 KiB", ok + padding.substr(0, 60 * 999) + "\r\nhello", 200, "hello"},
    {"lone line feeds", "HTTP/1.0 404 Not Found\nContent-Length: 2\n\nabcd", 404, "ab"},
    {"lower-case content-length", "HTTP/1.0 200 OK\r\ncontent-length: 3\r\n\r\nabcdef", 200, "abc"},
    {"length with blanks", "HTTP/1.0 200 OK\r\nContent-Length:   4  \r\n\r\nabcdef", 200, "abcd"},
    {"blank before the colon", "HTTP/1.0 200 OK\r\nContent-Length : 3\r\n\r\nabcdef", 200, "abcdef"},
    {"no length: read to the close", "HTTP/1.0 200 OK\r\n\r\nall of it", 200, "all of it"},
    {"length not a number", "HTTP/1.0 200 OK\r\nContent-Length: many\r\n\r\nall", 200, "all"},
    {"negative length is not a number", "HTTP/1.0 200 OK\r\nContent-Length: -4\r\n\r\nabc", 200, "abc"},
    {"length zero", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nabc", 200, ""},
    {"short body", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort", -1, "", broken},
    {"length past the body limit", "HTTP/1.0 200 OK\r\nContent-Length: 2000000000\r\n\r\nshort", -1, "",
     HttpFailure::TooLarge},
    {"length past 32 bits", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\nall", -1, "",
     HttpFailure::TooLarge},
    {"a short error page keeps its status", "HTTP/1.0 404 Not Found\r\nContent-Length: 100\r\n\r\nshort", 404, ""},
    {"chunks are joined, extensions passed over", chunked + "5\r\nhello\r\n6;x=1\r\n world\r\n0\r\n\r\n", 200,
     "hello world"},
    {"chunks win over a length; hex in capitals",
     ok + "Transfer-Encoding: Chunked\r\nContent-Length: 3\r\n\r\nA\r\n0123456789\r\n0\r\n", 200, "0123456789"},
    {"chunked gzip", ok + "Transfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n" + Chunked(gzip, 7), 200,
     "hello"},
    {"no last chunk", chunked + "5\r\nhello\r\n", -1, "", broken},
    {"cut inside a chunk", chunked + "A\r\nhello", -1, "", broken},
    {"a chunk without its line end", chunked + "5\r\nhelloX\r\n0\r\n\r\n", -1, "", broken},
    {"a chunk size that is no number", chunked + "zz\r\nhello\r\n0\r\n\r\n", -1, "", broken},
    {"a chunk past the body limit", chunked + "FFFFFFFFFFFFFFFFFFFF\r\nhello\r\n", -1, "", HttpFailure::TooLarge},
    {"interim answers are passed over",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\nETag: \"no\"\r\n\r\n" + ok +
         "Content-Length: 2\r\n\r\nok",
     200, "ok"},
    {"an interim answer alone", "HTTP/1.1 100 Continue\r\n\r\n", -1, "", broken},
    {"302 without Location", "HTTP/1.0 302 Found\r\nContent-Length: 5\r\n\r\nmoved", 302, "moved"},
    {"Location with a blank before the colon", "HTTP/1.0 302 Found\r\nLocation : /x\r\n\r\nstay", 302, "stay"},
    {"300 is not followed", "HTTP/1.0 300 Choices\r\nLocation: /x\r\n\r\nchoose", 300, "choose"},
    {"304 is not followed and has no body", "HTTP/1.0 304 Not Modified\r\nLocation: /x\r\n\r\nsame", 304, ""},
    {"gzip body comes back decoded",
     "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + gzip, 200, "hello"},
    {"an error page that cannot be decoded keeps its status",
     "HTTP/1.0 404 Not Found\r\nContent-Encoding: gzip\r\n\r\nnot gzip", 404, ""},
    {"a feed that cannot be decoded is no answer",
     "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\nnot gzip", -1, "", broken},
  };
  for (const Case& c : cases) {
    TestServer server(Respond(c.response));
    HttpResult result = HttpGet(server.Address("/feed"));
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.body, c.body) << c.name;
    EXPECT_EQ(result.failure, c.failure) << c.name << ": " << result.reason;
    // One connection per case shows the client never retries or reconnects, even after a broken
    // answer.
    EXPECT_EQ(server.Connections(), 1) << c.name;
  }
}

// Answers that never have a body are handed over at once, whatever length
// they announce: the server keeps the connection open.
TEST_F(HttpClientTest, AnswersWithoutABodyDoNotWaitForOne) {
  // Both heads announce a length whose bytes never come, and the server then holds the connection
  // open. The client must finish on the head alone, or the test would hang until an idle limit.
  for (const char* head : {"HTTP/1.1 304 Not Modified\r\nETag: \"v2\"\r\nContent-Length: 24400\r\n\r\n",
                           "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n"}) {
    TestServer server([head](Peer& peer) {
      peer.Send(head);
      peer.WaitForClose();
    });
    HttpResult result = HttpGet(server.Address("/feed"));
    EXPECT_EQ(result.failure, HttpFailure::None) << head << result.reason;
    EXPECT_EQ(result.body, "") << head;
  }
}

// Bodies of several receives: each byte in its place whether the length is
// announced, the room has to grow or the body comes in chunks, over HTTP and
// HTTPS; a body past the cap is no answer.
TEST_F(HttpClientTest, LargeBodiesArriveWholeAndInOrder) {
  // 5 << 20 is 5242880 bytes, and the pattern runs 12345 bytes beyond it.
  constexpr size_t kCap = 5 << 20;
  std::string pattern(kCap + 12345, '\0');
  // Bytes cycle over 90 printable codes from '!'. The i / 4099 term shifts the cycle every 4099
  // bytes, so a block that is duplicated, dropped or moved changes the content instead of matching
  // by chance.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>('!' + (i * 7 + i / 4099) % 90);
  // 3145745 bytes: within the cap, and not a multiple of either the 100000-byte sends or the
  // 70001-byte chunks, so pieces end mid-record.
  const std::string three = pattern.substr(0, (3 << 20) + 17);
  struct Case {
    const char* name;
    bool secure;
    std::string head;
    std::string sent;
    std::string body;
    HttpFailure failure = HttpFailure::None;
  };
  const Case cases[] = {
    {"announced length", false, "Content-Length: " + std::to_string(three.size()) + "\r\n", three, three},
    {"no length: the room grows", false, "", three, three},
    {"chunks", false, "Transfer-Encoding: chunked\r\n", Chunked(three, 70001), three},
    {"exactly the cap", false, "", pattern.substr(0, kCap), pattern.substr(0, kCap)},
    {"no length past the cap", false, "", pattern, "", HttpFailure::TooLarge},
    {"announced past the cap", false, "Content-Length: " + std::to_string(pattern.size()) + "\r\n", pattern, "",
     HttpFailure::TooLarge},
    {"chunks past the cap", false, "Transfer-Encoding: chunked\r\n", Chunked(pattern, 1 << 20), "",
     HttpFailure::TooLarge},
    {"announced length over TLS", true, "Content-Length: " + std::to_string(three.size()) + "\r\n", three, three},
    {"no length over TLS", true, "", three, three},
  };
  // One setting for the whole loop: a 5 MiB body cap, and 5 s of allowed silence within a body.
  HttpLimits limits = CurrentHttpLimits();
  limits.body_max_bytes = kCap;
  limits.body_idle_ms = 5000;
  SetHttpLimits(limits);
  for (const Case& c : cases) {
    TestServer server([&c](Peer& peer) {
      // Head first, then the body in 100000-byte sends. A failed Send ends the handler, which is
      // what happens once the client hangs up after TooLarge.
      if (!peer.Send("HTTP/1.0 200 OK\r\n" + c.head + "\r\n")) return;
      for (size_t sent = 0; sent < c.sent.size(); sent += 100000) {
        if (!peer.Send(std::string_view(c.sent).substr(sent, 100000))) return;
      }
    }, c.secure ? &net_testing::Certificates().good : nullptr);
    // The https scheme is what makes the client start TLS. Other schemes, as a later test shows,
    // are fetched as plain HTTP.
    std::string address = c.secure ? "https://localhost:" + std::to_string(server.Port()) + "/" : server.Address("/");
    HttpResult result = HttpGet(address);
    EXPECT_EQ(result.status, c.failure == HttpFailure::None ? 200 : -1) << c.name;
    EXPECT_EQ(result.failure, c.failure) << c.name;
    EXPECT_EQ(result.body.size(), c.body.size()) << c.name;
    // Compared with == inside EXPECT_TRUE, so a failure does not print megabyte-sized strings. The
    // size check above reports the difference.
    EXPECT_TRUE(result.body == c.body) << c.name;
  }
}

// A compressed feed is read whole, across many receives; a small body that
// decodes past the limit is a failure of its own, with no body kept.
TEST_F(HttpClientTest, CompressedBodiesAreDecodedWithinTheLimit) {
  std::string feed;
  // Numbered items keep the feed from being trivially compressible. The loop stops once it reaches
  // 3145728 bytes.
  for (int i = 0; feed.size() < (3 << 20); ++i) feed += "<item><title>Not\xC3\xAD" "cia " + std::to_string(i) + "</title></item>\n";
  HttpLimits limits = CurrentHttpLimits();
  // 4 MiB: the decoded feed fits, but the bomb's 5 MiB of blanks does not, although its compressed
  // form is small.
  limits.body_max_bytes = 4 << 20;
  SetHttpLimits(limits);
  struct Case {
    const char* name;
    std::string body;
    int status;
    HttpFailure failure;
    size_t size;
  } cases[] = {
    {"gzip", net_testing::Compress(feed, net_testing::kGzip), 200, HttpFailure::None, feed.size()},
    {"bomb", net_testing::Compress(std::string(5 << 20, ' '), net_testing::kGzip), -1, HttpFailure::TooLarge, 0},
  };
  for (const Case& c : cases) {
    TestServer server(Respond("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                              std::to_string(c.body.size()) + "\r\n\r\n" + c.body));
    HttpResult result = HttpGet(server.Address("/feed"));
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.failure, c.failure) << c.name;
    EXPECT_EQ(result.body.size(), c.size) << c.name;
    // Contents are compared only when a body is expected, since the bomb case expects none.
    if (c.size) {
      EXPECT_TRUE(result.body == feed) << c.name;
    }
  }
}

TEST_F(HttpClientTest, AnyOtherSchemeIsPlainHttpOnTheAddressPort) {
  TestServer server(Respond("HTTP/1.0 200 OK\r\n\r\nplain"));
  // The upper-case FTP scheme is not refused here. It is fetched over plain HTTP on the port given
  // in the address.
  HttpResult result = HttpGet("FTP://127.0.0.1:" + std::to_string(server.Port()) + "/file");
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "plain");
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"/file"});
}

TEST_F(HttpClientTest, NoConnectionGivesMinusOne) {
  // An empty address, a port beyond 65535, port 0, a host with a non-numeric part, and a bare path
  // with no host: each must give -1 and an empty body.
  const std::string addresses[] = {"", "http://127.0.0.1:70000/", "http://127.0.0.1:0/",
                                   "http://1.2.3.x/", "/relative/only"};
  for (const std::string& address : addresses) {
    HttpResult result = HttpGet(address);
    EXPECT_EQ(result.status, -1) << address;
    EXPECT_EQ(result.body, "") << address;
  }
}

// A server at /dir/feed?x=1 that sends a 302 to `location`, and answers every
// other path with 200 and the path as body.
net_testing::Handler RedirectFromFeed(const std::string& location) {
  return [location](Peer& peer) {
    // rfind with position 0 is a prefix test. The trailing blank in the pattern keeps longer paths
    // such as /dir/feed?x=10 from matching.
    if (peer.request.rfind("GET /dir/feed?x=1 ", 0) == 0) {
      // Two blanks before the location and one after it, so the client must trim the value before
      // using it.
      peer.Send("HTTP/1.0 302 Found\r\nLocation:  " + location + " \r\n\r\nredirect body");
    } else {
      // The path starts after "GET " (4 bytes) and ends at the next blank. For example, "GET
      // /dir/sibling.xml HTTP/1.0" yields "/dir/sibling.xml", which is echoed as the body.
      std::string path = peer.request.substr(4, peer.request.find(' ', 4) - 4);
      peer.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(path.size()) + "\r\n\r\n" + path);
    }
  };
}

// "sibling.xml" resolves against the directory of /dir/feed, "?x=2" replaces only the query, and
// "//host:port" keeps the current scheme. Blanks and control bytes are percent-escaped, so a CR in
// a Location can never start a header of its own.
TEST_F(HttpClientTest, RedirectsAreFollowedAndRelativeLocationsResolved) {
  const struct {
    const char* location;  // %P stands for the server's port
    const char* path;      // the path finally fetched
  } cases[] = {
    {"http://127.0.0.1:%P/elsewhere", "/elsewhere"},
    {"HTTP://127.0.0.1:%P/upper", "/upper"},
    {"/absolute/path", "/absolute/path"},
    {"sibling.xml", "/dir/sibling.xml"},
    {"?x=2", "/dir/feed?x=2"},
    {"//127.0.0.1:%P/same-scheme", "/same-scheme"},
    {"/with blank", "/with%20blank"},
    // A bare CR or other control byte never reaches the next request line.
    {"/a\rX-Injected: 1", "/a%0DX-Injected:%201"},
    {"/b\x01\x7F\tc", "/b%01%7F%09c"},
  };
  for (const auto& c : cases) {
    std::string location = c.location;
    // The location may name the server's own port, known once it listens.
    TestServer server([&location](Peer& peer) { RedirectFromFeed(location)(peer); });
    if (size_t p = location.find("%P"); p != std::string::npos) {
      location.replace(p, 2, std::to_string(server.Port()));
    }
    HttpResult result = HttpGet(server.Address("/dir/feed?x=1"));
    EXPECT_EQ(result.status, 200) << c.location;
    EXPECT_EQ(result.body, c.path) << c.location;
    // Two connections: one for the redirect and one for the followed request, since a connection
    // is never reused.
    EXPECT_EQ(server.Connections(), 2) << c.location;
  }
}

TEST_F(HttpClientTest, EveryRedirectStatusIsFollowedWithAGet) {
  // 307 and 308 are followed like the others, and the second request is still a GET.
  for (int status : {301, 302, 303, 307, 308}) {
    TestServer server([status](Peer& peer) {
      if (peer.request.rfind("GET /old ", 0) == 0) {
        peer.Send("HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: /new\r\n\r\nold body");
      } else {
        peer.Send("HTTP/1.0 200 OK\r\n\r\nnew body");
      }
    });
    HttpResult result = HttpGet(server.Address("/old"));
    EXPECT_EQ(result.status, 200) << status;
    EXPECT_EQ(result.body, "new body") << status;
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/old", "/new"})) << status;
    for (const std::string& request : server.RawRequests()) EXPECT_EQ(request.rfind("GET ", 0), 0u) << status;
  }
}

// Only the web's own schemes are followed: a redirect elsewhere is refused at
// once, and nothing more is asked of any server.
TEST_F(HttpClientTest, RedirectOffTheWebIsRefused) {
  // Kept listening only to prove that no refused redirect ever reaches it.
  TestServer other(Respond("HTTP/1.0 200 OK\r\n\r\n<rss/>"));
  const std::string port = std::to_string(other.Port());
  // The FTP scheme is accepted as a starting address but refused as a redirect target.
  const std::string locations[] = {"file:///etc/passwd", "javascript:alert(1)", "FTP://127.0.0.1:" + port + "/f",
                                   "data:text/xml,<rss/>", "mailto:a@b.br"};
  for (const std::string& location : locations) {
    TestServer server(Respond("HTTP/1.0 301 Moved\r\nLocation: " + location + "\r\n\r\n"));
    HttpResult result = HttpGet(server.Address("/feed"));
    EXPECT_EQ(result.status, -1) << location;
    EXPECT_EQ(result.failure, HttpFailure::NotWeb) << location;
    EXPECT_EQ(server.Connections(), 1) << location;
  }
  EXPECT_EQ(other.Connections(), 0);
}

TEST_F(HttpClientTest, LocationBeginningWithASlashStaysOnTheSameHost) {
  TestServer other(Respond("HTTP/1.0 200 OK\r\n\r\nother host"));
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(other.Port()) + "/";
  // The other server's address appears only inside a query, so both redirects must stay on the
  // first server.
  for (const std::string& location : {"/?u=" + elsewhere, "?u=" + elsewhere}) {
    TestServer server([&location](Peer& peer) {
      if (peer.request.rfind("GET /start ", 0) == 0) {
        peer.Send("HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n\r\n");
      } else {
        peer.Send("HTTP/1.0 200 OK\r\n\r\nsame host");
      }
    });
    HttpResult result = HttpGet(server.Address("/start"));
    EXPECT_EQ(result.body, "same host") << location;
    EXPECT_EQ(server.Connections(), 2) << location;
  }
  EXPECT_EQ(other.Connections(), 0);
}

TEST_F(HttpClientTest, EmptyLocationIsNoRedirect) {
  // A Location that is empty or only blanks is no redirect, so the 302 with its body is the
  // answer.
  for (const char* location : {"Location:\r\n", "Location:   \r\n"}) {
    TestServer server(Respond(std::string("HTTP/1.0 302 Found\r\n") + location + "Content-Length: 4\r\n\r\nhere"));
    HttpResult result = HttpGet(server.Address("/start"));
    EXPECT_EQ(result.status, 302);
    EXPECT_EQ(result.body, "here");
    EXPECT_EQ(server.Connections(), 1);
  }
}

TEST_F(HttpClientTest, RedirectLoopEndsAfterTenRedirectsWithTheLast302) {
  // Every answer redirects to /loop. The first request plus ten followed redirects make 11
  // connections, and the eleventh 302 is returned as it stands.
  TestServer server(Respond("HTTP/1.0 302 Found\r\nLocation: /loop\r\nContent-Length: 4\r\n\r\nlast"));
  HttpResult result = HttpGet(server.Address("/start"));
  EXPECT_EQ(result.status, 302);
  EXPECT_EQ(result.body, "last");
  EXPECT_EQ(server.Connections(), 11);
}

// Each ends within its own limit as a failure: nothing that stalled or grew
// without end is handed over as an answer.
TEST_F(HttpClientTest, StalledAndEndlessServersFailWithinTheLimits) {
  // Keeps sending the piece until Send fails, that is, until the client has closed.
  auto endless = [](std::string head, std::string piece) {
    return [head, piece](Peer& peer) {
      peer.Send(head);
      while (peer.Send(piece)) {
      }
    };
  };
  // Sends once, then holds the connection open until the client closes, so only a time limit can
  // end the wait.
  auto stalled = [](std::string sent) {
    return [sent](Peer& peer) {
      peer.Send(sent);
      peer.WaitForClose();
    };
  };
  // Each byte comes 300 ms after the last, so silence never builds up. A failing TimedOut shows
  // that a line also has a deadline of its own, not only an idle limit.
  auto dripping = [](std::string head, std::string slow) {
    return [head, slow](Peer& peer) {
      peer.Send(head);
      for (char c : slow)
        if (!peer.Send(std::string(1, c)) || !peer.Pause(300)) return;
    };
  };
  struct Case {
    const char* name;
    net_testing::Handler handler;
    HttpFailure failure;
  };
  const std::string ok = "HTTP/1.0 200 OK\r\n";
  // A declared 2147483647 bytes is refused as TooLarge without waiting for the body. Bodies or
  // chunks without end end as TooLarge, while heads without end (lines, a status line, repeated
  // interim answers) end as BrokenAnswer.
  const Case cases[] = {
    {"status line a byte at a time", dripping("", ok + "\r\nbody"), HttpFailure::TimedOut},
    {"header line a byte at a time", dripping(ok, "X-Slow: 12345678901234567890\r\n\r\nbody"), HttpFailure::TimedOut},
    {"silence short of the length", stalled(ok + "Content-Length: 1000\r\n\r\nabc"), HttpFailure::TimedOut},
    {"silence with no length", stalled(ok + "\r\nabc"), HttpFailure::TimedOut},
    {"silence with no last chunk", stalled(ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"),
     HttpFailure::TimedOut},
    {"silence inside a chunk", stalled(ok + "Transfer-Encoding: chunked\r\n\r\nA\r\nabc"), HttpFailure::TimedOut},
    {"silence with a length past the limit", stalled(ok + "Content-Length: 2147483647\r\n\r\n0123456789"),
     HttpFailure::TooLarge},
    {"body that never ends", endless(ok + "\r\n", std::string(8192, 'x')), HttpFailure::TooLarge},
    {"chunks that never end", endless(ok + "Transfer-Encoding: chunked\r\n\r\n", "2000\r\n" + std::string(8192, 'x') + "\r\n"),
     HttpFailure::TooLarge},
    {"headers that never end", endless(ok, "X-More: yes\r\n"), HttpFailure::BrokenAnswer},
    {"header line that never ends", endless(ok + "X-Long: ", std::string(8192, 'x')), HttpFailure::BrokenAnswer},
    {"status line that never ends", endless("HTTP/1.0 200 ", std::string(8192, 'x')), HttpFailure::BrokenAnswer},
    {"interim answers that never end", endless("", "HTTP/1.1 100 Continue\r\n\r\n"), HttpFailure::BrokenAnswer},
  };
  for (const Case& c : cases) {
    TestServer server(c.handler);
    HttpResult result = HttpGet(server.Address("/"));
    EXPECT_EQ(result.status, -1) << c.name;
    EXPECT_EQ(result.body, "") << c.name;
    EXPECT_EQ(result.failure, c.failure) << c.name << ": " << result.reason;
  }
}

// Two 30 ms pauses, far below any idle limit, so waiting between the head and the body must not
// end the read.
TEST_F(HttpClientTest, AnswerThatComesLateIsReadWhole) {
  TestServer server([](Peer& peer) {
    peer.Pause(30);
    peer.Send("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n");
    peer.Pause(30);
    peer.Send("late");
  });
  HttpResult result = HttpGet(server.Address("/"));
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "late");
  EXPECT_EQ(result.failure, HttpFailure::None);
}

// Servers that keep sending, slowly enough for every idle limit, are ended by
// the whole request's deadline (shortened here), with status -1. Each server
// ends its answer after some 15 s, so a deadline that does not hold fails the
// case instead of holding the test.
TEST_F(HttpClientTest, SlowServersEndAtTheRequestDeadline) {
  HttpLimits limits = CurrentHttpLimits();
  // 1200 ms for the whole request. Each handler runs about 15 s: 150 × 100 ms, 50 × 300 ms, and
  // 150 × 100 ms.
  limits.request_ms = 1200;
  SetHttpLimits(limits);
  const struct {
    const char* name;
    net_testing::Handler handler;
  } cases[] = {
    {"body dripping a byte at a time",
     [](Peer& peer) {
       peer.Send("HTTP/1.0 200 OK\r\n\r\n");
       for (int i = 0; i < 150 && peer.Send("x") && peer.Pause(100); ++i) {
       }
     }},
    {"a header line now and then",
     [](Peer& peer) {
       peer.Send("HTTP/1.0 200 OK\r\n");
       for (int i = 0; i < 50 && peer.Send("X-Wait: yes\r\n") && peer.Pause(300); ++i) {
       }
       peer.Send("\r\nbody");
     }},
    {"a handshake a few bytes at a time",
     [](Peer& peer) {
       // The head of a large handshake record holding a large server hello,
       // then its contents dripping.
       peer.SendRaw(std::string("\x16\x03\x03\x40\x00\x02\x00\x3f\xfc", 9));
       for (int i = 0; i < 150 && peer.SendRaw(std::string("\x03\x03\x00\x00\x00", 5)) && peer.Pause(100); ++i) {
       }
     }},
  };
  for (const auto& c : cases) {
    // Only the handshake case is dialled over https, so the client waits on a TLS handshake that
    // never completes.
    bool tls = std::string(c.name).find("handshake") != std::string::npos;
    TestServer server(c.handler, nullptr, !tls);
    HttpResult result = HttpGet(tls ? "https://localhost:" + std::to_string(server.Port()) + "/" : server.Address("/"));
    EXPECT_EQ(result.status, -1) << c.name;
    EXPECT_EQ(result.body, "") << c.name;
    EXPECT_EQ(result.failure, HttpFailure::TimedOut) << c.name << ": " << result.reason;
  }
}

TEST_F(HttpClientTest, WatcherCancelsTheRequestAndTheConnectionIsClosed) {
  // Set true only when WaitForClose returned while the server was not stopping, that is, when the
  // client hung up.
  std::atomic<bool> closed_by_client{false};
  TestServer server([&](Peer& peer) {
    peer.Send("HTTP/1.0 200 OK\r\n\r\nsome");
    peer.WaitForClose();
    closed_by_client = !*peer.stopping;
  });
  int looks = 0;
  HttpWatch watch;
  // Returns false on its fifth call, so the request must end at exactly that look.
  watch.keep_going = [&looks] { return ++looks < 5; };
  HttpResult result = HttpGet(server.Address("/"), watch);
  EXPECT_EQ(result.status, -1);
  EXPECT_EQ(result.failure, HttpFailure::Cancelled);
  EXPECT_EQ(looks, 5);
  // Waits up to 5 s (500 × 10 ms) for the server thread to notice the close.
  for (int i = 0; i < 500 && !closed_by_client; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(closed_by_client);
}

// The queue is the main thread's: a key queued while a worker's request
// waits is still there, untaken, when the request ends.
TEST_F(HttpClientTest, RequestOnAWorkerLeavesTheQueueAloneAndItsWatcherStillCancels) {
  TestServer server([](Peer& peer) {
    peer.Send("HTTP/1.0 200 OK\r\n\r\nsome");
    peer.WaitForClose();
  });
  // Emptied first, so the zero count afterwards reflects only this test. The 'q' goes to the
  // message queue, and the request must not move it into the key queue.
  korale::DrainKeyQueue();
  korale::PostQueueMessage(korale::Message{korale::MessageKind::Char, 'q'});
  std::atomic<int> looks{0};
  HttpWatch watch;
  watch.worker = true;
  watch.pulse_ms = 5;
  // Called on the worker thread and read here after the join.
  watch.keep_going = [&looks] { return ++looks < 5; };
  HttpResult result;
  // Joined at once, so HttpGet runs wholly off the main thread and its result is safe to read
  // afterwards.
  std::thread([&] { result = HttpGet(server.Address("/"), watch); }).join();
  EXPECT_EQ(result.failure, HttpFailure::Cancelled);
  EXPECT_EQ(looks, 5);
  EXPECT_EQ(korale::KeyQueueCount(), 0);
  korale::Message message;
  ASSERT_TRUE(korale::PeekQueueMessage(message));
  EXPECT_EQ(message.code, 'q');
}

TEST_F(HttpClientTest, WatcherRunsWhileTheBodyFlows) {
  // 8 MiB sent in 64 KiB pieces. The body limit is raised to this size, so only the watcher can
  // end the request early.
  const std::string body(8 << 20, 'b');
  TestServer server([&body](Peer& peer) {
    peer.Send("HTTP/1.0 200 OK\r\n\r\n");
    for (size_t sent = 0; sent < body.size(); sent += 1 << 16) {
      if (!peer.Send(std::string_view(body).substr(sent, 1 << 16))) return;
    }
  });
  HttpLimits limits = CurrentHttpLimits();
  limits.body_max_bytes = body.size();
  SetHttpLimits(limits);
  bool first = true;
  HttpWatch watch;
  watch.pulse_ms = 1;
  // Cancels at its second look, which comes while bytes keep arriving.
  watch.keep_going = [&first] { return std::exchange(first, false); };
  HttpResult result = HttpGet(server.Address("/"), watch);
  EXPECT_EQ(result.failure, HttpFailure::Cancelled);
}

TEST_F(HttpClientTest, DefaultLimits) {
  // Resetting to a default-built HttpLimits exposes the defaults. For example, 64u << 20 is
  // 67108864 bytes.
  SetHttpLimits(HttpLimits{});
  HttpLimits limits = CurrentHttpLimits();
  EXPECT_EQ(limits.status_line_seconds, 20);
  EXPECT_EQ(limits.header_line_seconds, 10);
  EXPECT_EQ(limits.body_idle_ms, 30000);
  EXPECT_EQ(limits.body_max_bytes, 64u << 20);
  EXPECT_EQ(limits.redirect_pause_ms, 2000);
  EXPECT_EQ(limits.request_ms, 60000);
}

}  // namespace
