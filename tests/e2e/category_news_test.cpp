// SPDX-License-Identifier: GPL-3.0-or-later
// F5 in the channel menu against loopback servers: every channel of the
// category is fetched, and the menu then says each one with its count of new
// items or why it could not be read. The real program shows the counts, uses
// and renews the kept copies, and lets one failing channel stop no other.
// Several channels are fetched at once; ESC while slow channels load is
// pressed by a server itself, so those cases run in-process where the
// servers see one another's requests and can post the key.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>

#include "index/channel_index.h"
#include "platform/message_queue.h"
#include "reading/item_browser.h"
#include "server_helpers.h"
#include "test_support.h"

namespace {

using testing_support::ReadLines;
using testing_support::ReadText;
using testing_support::WriteFileTo;

std::string Feed(const std::vector<std::string>& titles) {
  std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Serra</title>";
  for (const std::string& title : titles) feed += "<item><title>" + title + "</title><guid>" + title + "</guid></item>";
  return feed + "</channel></rss>";
}

std::string Ok(const std::string& body, const std::string& etag = "") {
  return "HTTP/1.0 200 OK\r\n" + (etag.empty() ? "" : "ETag: " + etag + "\r\n") + "\r\n" + body;
}

// A loopback port that nothing listens on.
uint16_t ClosedPort() {
  net_testing::TestServer gone(net_testing::Respond(""));
  return gone.Port();
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class CategoryNews : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parlume-category-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directories(dir_ + "/config/korale");
    index_ = "[Serra]\nJornal=" + jornal_.Address("/feed.xml") + "\nQuebrado=" + broken_.Address("/feed.xml") +
             "\nEstreia=" + first_.Address("/feed.xml") + "\nLonge=http://127.0.0.1:" + std::to_string(closed_) +
             "/feed.xml\nSite=" + site_.Address("/") + "\n";
    WriteFileTo(dir_ + "/config/korale/parlume.ini", index_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void ServeJornal(const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    jornal_body_ = body;
  }
  int Run(const std::string& keys) {
    WriteFileTo(dir_ + "/keys", keys);
    std::filesystem::current_path(dir_);
    return testing_support::RunProgram(
        {std::string(BIN_DIR) + "/parlume"},
        {"XDG_CONFIG_HOME=" + dir_ + "/config", "XDG_STATE_HOME=" + dir_ + "/state", "KORALE_VIEW=headless",
         "KORALE_AUDIO=null", "KORALE_KEYS=" + dir_ + "/keys", "KORALE_SCREEN=" + dir_ + "/screen",
         "KORALE_TRACE=" + dir_ + "/trace"});
  }
  std::vector<std::string> Trace() { return ReadLines(dir_ + "/trace"); }
  std::vector<std::string> Screen() { return ReadLines(dir_ + "/screen"); }

  std::mutex mutex_;
  std::string jornal_body_ = Feed({"Um", "Dois"});
  // Answers 304 to the validator of what it serves, as a real server would.
  net_testing::TestServer jornal_{[this](net_testing::Peer& peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string etag = "\"" + std::to_string(jornal_body_.size()) + "\"";
    if (peer.request.find("If-None-Match: " + etag) != std::string::npos) {
      peer.Send("HTTP/1.0 304 Not Modified\r\nETag: " + etag + "\r\n\r\n");
    } else {
      peer.Send(Ok(jornal_body_, etag));
    }
  }};
  net_testing::TestServer broken_{net_testing::Respond("HTTP/1.0 503 Service Unavailable\r\n\r\nfora")};
  net_testing::TestServer first_{net_testing::Respond(Ok(Feed({"A", "B"})))};
  // A page that announces its feed: the feed is counted.
  net_testing::TestServer site_{[](net_testing::Peer& peer) {
    if (peer.request.rfind("GET /noticias.xml ", 0) == 0) peer.Send(Ok(Feed({"Chuva"})));
    else peer.Send(Ok("<html><head><link rel=\"alternate\" type=\"application/rss+xml\" href=\"/noticias.xml\">"
                      "</head><body>Site</body></html>"));
  }};
  uint16_t closed_ = ClosedPort();
  std::string dir_, index_;
};

TEST_F(CategoryNews, F5SaysEachChannelWithItsNewItemsAndAFailureStopsNoOther) {
  // A first visit of Jornal hears "Um"; then "Zero" comes and "Dois" is
  // still unheard: two new.
  EXPECT_EQ(Run("N<ENTER><ENTER>"), 0);
  ServeJornal(Feed({"Zero", "Um", "Dois"}));
  // F5 on the second entry: the menu opens again on it.
  EXPECT_EQ(Run("N<ENTER><F1><DOWN><F5><UP>"), 0);
  std::vector<std::string> trace = Trace();
  EXPECT_TRUE(Contains(trace, "play PLCANF05")) << "F1 names the key";
  auto fetching = std::find(trace.begin(), trace.end(), "play PLBUSCA");
  ASSERT_NE(fetching, trace.end());
  auto broken = std::find(fetching, trace.end(), "say Quebrado, Site parece estar fora do ar.");
  ASSERT_NE(broken, trace.end());
  EXPECT_NE(std::find(broken, trace.end(), "say Jornal, 2 novas"), trace.end());
  std::vector<std::string> screen = Screen();
  for (const char* entry : {"Jornal, 2 novas", "Quebrado, Site parece estar fora do ar.", "Estreia, 2 notícias",
                            "Longe, O site recusou a conexão.", "Site, 1 notícia"}) {
    EXPECT_TRUE(std::any_of(screen.begin(), screen.end(),
                            [&](const std::string& row) { return row.rfind(entry, 0) == 0; }))
        << "not in the menu: " << entry;
  }
  EXPECT_EQ(first_.Connections(), 1);
  EXPECT_EQ(ReadText(dir_ + "/config/korale/parlume.ini"), index_);

  // The fetch kept Jornal's new copy: the next one is a 304 read from it,
  // with the same count, since nothing was heard meanwhile.
  EXPECT_EQ(Run("N<ENTER><F5>"), 0);
  std::vector<std::string> requests = jornal_.RawRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[2].find("If-None-Match: \"" + std::to_string(Feed({"Zero", "Um", "Dois"}).size()) + "\""),
            std::string::npos);
  EXPECT_TRUE(Contains(Trace(), "say Jornal, 2 novas"));
}

// In-process, where the servers see one another's requests and can press ESC.
class CategoryNewsHere : public testing_support::ConsoleTest {
 protected:
  using Channel = std::pair<std::string, const net_testing::TestServer*>;
  // F5 in the menu of a category of these channels, each served at /feed.xml.
  void PressF5(const std::vector<Channel>& channels) {
    parlume::indexFilePath = UserDir() + "/parlume.ini";
    std::string index = "[Serra]\n";
    for (const auto& [name, server] : channels) index += name + "=" + server->Address("/feed.xml") + "\n";
    WriteFile(parlume::indexFilePath, index);
    std::string name, address;
    Run("<F5>", [&] { parlume::ChooseChannel("Serra", name, address); });
  }
  void ExpectInMenu(const std::vector<std::string>& entries) {
    std::vector<std::string> screen = Screen();
    for (const std::string& entry : entries) {
      EXPECT_TRUE(std::any_of(screen.begin(), screen.end(),
                              [&](const std::string& row) { return row.rfind(entry, 0) == 0; }))
          << "not in the menu: " << entry;
    }
  }
};

TEST_F(CategoryNewsHere, SlowChannelsAreFetchedTogether) {
  // Each server holds its answer until all three requests have come (a few
  // seconds at most): fetched one after another, every one would answer
  // before the next was asked.
  std::atomic<int> asked{0}, answered_alone{0};
  auto slow = [&](const std::string& title) {
    return [&, title](net_testing::Peer& peer) {
      ++asked;
      for (int waited = 0; asked < 3 && waited < 5000 && peer.Pause(10); waited += 10) {
      }
      if (asked < 3) ++answered_alone;
      peer.Send(Ok(Feed({title})));
    };
  };
  net_testing::TestServer one(slow("A")), two(slow("B")), three(slow("C"));
  PressF5({{"Um", &one}, {"Dois", &two}, {"Tres", &three}});
  EXPECT_EQ(answered_alone, 0);
  ExpectInMenu({"Um, 1 notícia", "Dois, 1 notícia", "Tres, 1 notícia"});
}

TEST_F(CategoryNewsHere, AtMostTwoChannelsOfOneServerAreFetchedAtOnce) {
  // Each answer is held a moment: channels fetched from the site together
  // would meet in the handler.
  std::mutex mutex;
  int open = 0, most = 0;
  net_testing::TestServer site(
      [&](net_testing::Peer& peer) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          most = std::max(most, ++open);
        }
        peer.Pause(200);
        {
          // Before the answer, which lets the next request start.
          std::lock_guard<std::mutex> lock(mutex);
          --open;
        }
        peer.Send(Ok(Feed({"A"})));
      },
      nullptr, true, true);
  PressF5({{"Um", &site}, {"Dois", &site}, {"Tres", &site}, {"Quatro", &site}});
  EXPECT_EQ(most, 2);
  ExpectInMenu({"Um, 1 notícia", "Dois, 1 notícia", "Tres, 1 notícia", "Quatro, 1 notícia"});
}

// A server that says "not modified" to a program that keeps no copy is
// asked again for the whole feed, as a load asks it.
TEST_F(CategoryNewsHere, A304WithNoCopyKeptIsFetchedAgainWhole) {
  std::atomic<int> asked{0};
  net_testing::TestServer odd([&asked](net_testing::Peer& peer) {
    peer.Send(asked++ == 0 ? "HTTP/1.0 304 Not Modified\r\n\r\n" : Ok(Feed({"A"})));
  });
  PressF5({{"Um", &odd}});
  EXPECT_EQ(asked, 2);
  std::vector<std::string> requests = odd.RawRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].find("If-None-Match"), std::string::npos);
  ExpectInMenu({"Um, 1 notícia"});
}

TEST_F(CategoryNewsHere, EscapeCancelsTheChannelsUnderWayAndTheRestButKeepsWhatCame) {
  // The slow ones never answer: the last of them to be asked presses ESC,
  // with the fast one read and six in flight, which is as many as run at once.
  std::atomic<int> asked{0};
  auto slow = [&](net_testing::Peer& peer) {
    if (++asked == 6) korale::PostQueueMessage(korale::Message{korale::MessageKind::Char, 27});
    peer.WaitForClose();
  };
  net_testing::TestServer fast(net_testing::Respond(Ok(Feed({"A"}))));
  std::vector<std::unique_ptr<net_testing::TestServer>> slow_servers;
  std::vector<Channel> channels = {{"Rapido", &fast}};
  std::vector<std::string> expected = {"Rapido, 1 notícia"};
  for (int i = 1; i <= 6; ++i) {
    slow_servers.push_back(std::make_unique<net_testing::TestServer>(slow));
    channels.push_back({"Lento" + std::to_string(i), slow_servers.back().get()});
    expected.push_back("Lento" + std::to_string(i) + ", Carregamento cancelado.");
  }
  net_testing::TestServer later(net_testing::Respond(Ok(Feed({"B"}))));
  channels.push_back({"Depois", &later});
  expected.push_back("Depois, Carregamento cancelado.");
  PressF5(channels);
  ExpectInMenu(expected);
  EXPECT_EQ(later.Connections(), 0) << "nothing is fetched after ESC";
}

}  // namespace
