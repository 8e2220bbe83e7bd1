// SPDX-License-Identifier: GPL-3.0-or-later
// Broken answers end to end: the real program against a loopback server that
// first serves a good feed, kept as the channel's copy, and then answers in
// each broken way. Each is said with its reason and the copy, left as it was,
// is offered and read; a copy that no longer reads as a feed is said once and
// offered no more. Conditional requests carry exactly what was kept, and a
// 304 brings its new validators.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "catalogue/messages.h"
#include "platform/text_conversion.h"
#include "server_helpers.h"
#include "state/news_state.h"
#include "test_support.h"

namespace {

using net_testing::Peer;
using testing_support::ReadLines;
using testing_support::WriteFileTo;

const std::string kFeed =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Serra</title>"
    "<item><title>Um</title><guid>1</guid></item><item><title>Dois</title><guid>2</guid></item></channel></rss>";
const std::string kGood = "HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nLast-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n";

// Sends the head, then `piece` again and again until the client hangs up.
net_testing::Handler Endless(const std::string& head, const std::string& piece) {
  return [head, piece](Peer& peer) {
    peer.Send(head);
    while (peer.Send(piece)) {
    }
  };
}

class BrokenAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parlume-broken-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directories(dir_ + "/config/korale");
    address_ = server_.Address("/feed.xml");
    WriteFileTo(dir_ + "/config/korale/parlume.ini", "[Serra]\nJornal=" + address_ + "\n");
  }
  void TearDown() override {
    parlume::CloseNewsState();
    std::filesystem::remove_all(dir_);
  }

  void Serve(net_testing::Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }

  // Opens the channel, then types `keys`.
  int Run(const std::string& keys) {
    parlume::CloseNewsState();
    WriteFileTo(dir_ + "/keys", "N<ENTER><ENTER>" + keys);
    std::filesystem::current_path(dir_);
    int code = testing_support::RunProgram(
        {std::string(BIN_DIR) + "/parlume"},
        {"XDG_CONFIG_HOME=" + dir_ + "/config", "XDG_STATE_HOME=" + dir_ + "/state", "KORALE_VIEW=headless",
         "KORALE_AUDIO=null", "KORALE_KEYS=" + dir_ + "/keys", "KORALE_SCREEN=" + dir_ + "/screen",
         "KORALE_TRACE=" + dir_ + "/trace"});
    std::filesystem::current_path("/");
    return code;
  }

  // The channel's kept copy as this process finds it in the program's memory.
  std::optional<parlume::CopyInfo> KeptCopy(std::string* body = nullptr) {
    testing_support::SetVariable("XDG_STATE_HOME", dir_ + "/state");
    std::optional<parlume::CopyInfo> info = parlume::FindKeptCopy(address_);
    if (body) *body = parlume::ReadKeptBody(address_).value_or("");
    parlume::CloseNewsState();
    return info;
  }

  // A key stands for its message, played when recorded, synthesized
  // otherwise; a line ending in "*" for any line it begins.
  static bool Matches(const std::string& heard, const std::string& expected) {
    if (expected.rfind("PL", 0) == 0) {
      return heard == "play " + expected || heard == "say " + korale::Cp1252ToUtf8(parlume::MessageText(expected));
    }
    if (expected.back() == '*') return heard.rfind(expected.substr(0, expected.size() - 1), 0) == 0;
    return heard == expected;
  }
  // Each expected line heard, in this order.
  testing::AssertionResult Heard(const std::vector<std::string>& expected) {
    return testing_support::HeardInOrder(ReadLines(dir_ + "/trace"), expected, Matches);
  }
  int Count(const std::string& expected) {
    std::vector<std::string> trace = ReadLines(dir_ + "/trace");
    return static_cast<int>(std::count_if(trace.begin(), trace.end(), [&](const std::string& t) { return Matches(t, expected); }));
  }
  std::vector<std::string> Requests() { return server_.RawRequests(); }

  std::mutex mutex_;
  net_testing::Handler handler_;
  net_testing::TestServer server_{[this](Peer& peer) {
    net_testing::Handler handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handler = handler_;
    }
    handler(peer);
  }};
  std::string dir_;
  std::string address_;
};

TEST_F(BrokenAnswers, EachIsSaidAndTheKeptCopyIsOfferedUntouched) {
  Serve(net_testing::Respond(kGood + "\r\n" + kFeed));
  ASSERT_EQ(Run(""), 0);
  ASSERT_TRUE(Heard({"say Um"}));

  const std::string half = kFeed.substr(0, kFeed.size() / 2);
  const std::string chunked = "HTTP/1.1 200 OK\r\nETag: \"cut\"\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string huge_line(10 << 20, 'x');
  const struct {
    const char* name;
    net_testing::Handler answer;
    const char* reason;
  } cases[] = {
    {"a body short of its length",
     net_testing::Respond("HTTP/1.1 200 OK\r\nETag: \"cut\"\r\nContent-Length: " + std::to_string(kFeed.size()) +
                          "\r\n\r\n" + half),
     "PLRESPQB"},
    {"a chunked body without its last chunk", net_testing::Respond(chunked + "40\r\n" + kFeed.substr(0, 64) + "\r\n"),
     "PLRESPQB"},
    {"endless headers", Endless("HTTP/1.1 200 OK\r\n", "X-More: yes\r\n"), "PLRESPQB"},
    {"a 10 MB header line", net_testing::Respond("HTTP/1.1 200 OK\r\nX-Long: " + huge_line + "\r\n\r\n" + kFeed),
     "PLRESPQB"},
    {"a header line that never ends", Endless("HTTP/1.1 200 OK\r\nX-Long: ", std::string(65536, 'x')), "PLRESPQB"},
    {"a plain body past 64 MiB", Endless("HTTP/1.1 200 OK\r\nETag: \"big\"\r\n\r\n" + kFeed, std::string(1 << 20, ' ')),
     "PLGRANDE"},
    {"a redirect to a file", net_testing::Respond("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\n\r\n"),
     "PLNAOWEB"},
    {"a redirect to a script", net_testing::Respond("HTTP/1.1 301 Moved\r\nLocation: javascript:alert(1)\r\n\r\n"),
     "PLNAOWEB"},
    {"an error page sent as a success", net_testing::Respond("HTTP/1.1 200 OK\r\n\r\n<html>Erro</html>"),
     "PLRSSINV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(c.answer);
    EXPECT_EQ(Run("s"), 0);
    EXPECT_TRUE(Heard({c.reason, "say Ler a cópia de hoje, *", "say Um"}));
    std::string body;
    std::optional<parlume::CopyInfo> kept = KeptCopy(&body);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(body == kFeed);
    EXPECT_EQ(kept->etag, "\"v1\"");
    EXPECT_EQ(kept->last_modified, "Wed, 21 Oct 2015 07:28:00 GMT");
  }
  // However much was sent, the program held no more than the body limit.
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_LT(usage.ru_maxrss, (64 + 96) << 10) << "KiB at most";
}

// The reason comes first and the status after it; an answer that never came
// whole has no status to say.
TEST_F(BrokenAnswers, EachFailureIsSaidWithItsWordsThenItsStatus) {
  const struct {
    std::string answer;
    const char* reason;
    const char* status;  // as heard; none when empty
  } cases[] = {
    {"HTTP/1.1 404 Not Found\r\n\r\n", "PLNAOEXI", "404"},
    {"HTTP/1.1 410 Gone\r\n\r\n", "PLNAOEXI", "410"},
    {"HTTP/1.1 401 Unauthorized\r\n\r\n", "PLSEMACE", "401"},
    {"HTTP/1.1 403 Forbidden\r\n\r\n", "PLSEMACE", "403"},
    {"HTTP/1.1 500 Internal Server Error\r\n\r\n", "PLSITEFO", "500"},
    {"HTTP/1.1 503 Service Unavailable\r\n\r\n", "PLSITEFO", "503"},
    {"HTTP/1.1 200 OK\r\nContent-Length: 999\r\n\r\n" + kFeed, "PLRESPQB", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.substr(0, 12));
    Serve(net_testing::Respond(c.answer));
    EXPECT_EQ(Run(""), 0);
    if (*c.status) {
      EXPECT_TRUE(Heard({"PLNAOCRG", c.reason, "PLSTATUS", std::string("say ") + c.status}));
    } else {
      EXPECT_TRUE(Heard({"PLNAOCRG", c.reason}));
      EXPECT_EQ(Count("PLSTATUS"), 0);
    }
    EXPECT_EQ(Count("say -1"), 0);
    for (const char* other : {"PLNAOEXI", "PLSEMACE", "PLSITEFO"}) {
      if (other != std::string(c.reason)) {
        EXPECT_EQ(Count(other), 0) << other;
      }
    }
  }
}

TEST_F(BrokenAnswers, ACopyThatNoLongerReadsAsAFeedIsSaidAndOfferedNoMore) {
  Serve(net_testing::Respond(kGood + "\r\n" + kFeed));
  ASSERT_EQ(Run(""), 0);
  testing_support::SetVariable("XDG_STATE_HOME", dir_ + "/state");
  parlume::KeepCopy(address_, "<html>estragada</html>", {1, "\"v1\"", ""});
  parlume::CloseNewsState();

  Serve(net_testing::Respond("HTTP/1.1 503 Unavailable\r\n\r\n"));
  EXPECT_EQ(Run("s"), 0);
  EXPECT_TRUE(Heard({"PLSITEFO", "say Ler a cópia *", "PLRSSINV"}));
  EXPECT_FALSE(KeptCopy());
  EXPECT_EQ(Run("s"), 0);
  EXPECT_TRUE(Heard({"PLSITEFO"}));
  EXPECT_EQ(Count("say Ler a cópia *"), 0);
}

// What the server last asked for: a header line of its request, or "".
std::string HeaderOf(const std::string& request, const std::string& name) {
  size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return request.substr(at, request.find("\r\n", at) - at);
}

TEST_F(BrokenAnswers, ConditionalRequestsAskWithExactlyWhatWasKept) {
  Serve(net_testing::Respond(kGood + "\r\n" + kFeed));
  ASSERT_EQ(Run(""), 0);

  // The 304 renews the ETag; the Last-Modified it did not carry stays.
  Serve(net_testing::Respond("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 304 Not Modified\r\nETag: \"v2\"\r\n\r\n"));
  ASSERT_EQ(Run(""), 0);
  EXPECT_TRUE(Heard({"say Um"}));
  EXPECT_EQ(HeaderOf(Requests().back(), "If-None-Match"), "\"v1\"");
  EXPECT_EQ(HeaderOf(Requests().back(), "If-Modified-Since"), "Wed, 21 Oct 2015 07:28:00 GMT");

  ASSERT_EQ(Run(""), 0);
  EXPECT_TRUE(Heard({"say Um"}));
  EXPECT_EQ(HeaderOf(Requests().back(), "If-None-Match"), "\"v2\"");
  EXPECT_EQ(HeaderOf(Requests().back(), "If-Modified-Since"), "Wed, 21 Oct 2015 07:28:00 GMT");
}

// A server that says "not modified" to a program that keeps nothing is asked
// again for the whole feed.
TEST_F(BrokenAnswers, A304WithNoCopyKeptIsFetchedAgainWhole) {
  std::atomic<int> asked{0};
  Serve([&asked](Peer& peer) {
    peer.Send(asked++ == 0 ? "HTTP/1.1 304 Not Modified\r\n\r\n" : kGood + "\r\n" + kFeed);
  });
  ASSERT_EQ(Run(""), 0);
  EXPECT_TRUE(Heard({"say Um"}));
  EXPECT_EQ(Count("say 304"), 0);
  ASSERT_EQ(Requests().size(), 2u);
  for (const std::string& request : Requests()) {
    EXPECT_EQ(HeaderOf(request, "If-None-Match"), "");
    EXPECT_EQ(HeaderOf(request, "If-Modified-Since"), "");
  }
}

}  // namespace
