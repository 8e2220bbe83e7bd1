// SPDX-License-Identifier: GPL-3.0-or-later
// What the program remembers between runs, end to end: the real program
// against a loopback server whose feed changes between runs. The second load
// asks with the kept copy's validators and reads the copy on a 304; new items
// are counted and said before their titles; a failed fetch offers the copy; a
// gzip body is heard and kept as its text; a clean exit leaves the memory as
// one file that only the user may read; a memory held by another program is
// said once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "body_helpers.h"
#include "platform/text_conversion.h"
#include "server_helpers.h"
#include "test_support.h"

namespace {

using testing_support::ReadLines;
using testing_support::WriteFileTo;

std::string Feed(const std::vector<std::string>& titles) {
  std::string feed = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>Serra</title>";
  for (const std::string& title : titles) feed += "<item><title>" + title + "</title><guid>" + title + "</guid></item>";
  return feed + "</channel></rss>";
}

class NewsMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parlume-memory-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directories(dir_ + "/config/korale");
    WriteFileTo(dir_ + "/config/korale/parlume.ini", "[Serra]\nJornal=" + server_.Address("/feed.xml") + "\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The server's next answers: a status line and headers, and the feed.
  void Serve(const std::string& head, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    head_ = head;
    body_ = body;
  }
  std::string LastRequest() {
    std::vector<std::string> requests = server_.RawRequests();
    return requests.empty() ? "" : requests.back();
  }

  int Run(const std::string& keys) {
    WriteFileTo(dir_ + "/keys", "N<ENTER><ENTER>" + keys);
    std::filesystem::current_path(dir_);
    return testing_support::RunProgram(
        {std::string(BIN_DIR) + "/parlume"},
        {"XDG_CONFIG_HOME=" + dir_ + "/config", "XDG_STATE_HOME=" + dir_ + "/state", "KORALE_VIEW=headless",
         "KORALE_AUDIO=null", "KORALE_KEYS=" + dir_ + "/keys", "KORALE_SCREEN=" + dir_ + "/screen",
         "KORALE_TRACE=" + dir_ + "/trace"});
  }
  std::vector<std::string> Trace() { return ReadLines(dir_ + "/trace"); }
  // A message is played when recorded, synthesized otherwise: "play X|say Y".
  testing::AssertionResult Heard(const std::vector<std::string>& expected) {
    return testing_support::HeardInOrder(Trace(), expected, [](const std::string& t, const std::string& line) {
      size_t bar = line.find('|');
      return bar == std::string::npos ? t == line : t == line.substr(0, bar) || t == line.substr(bar + 1);
    });
  }

  std::mutex mutex_;
  std::string head_, body_;
  net_testing::TestServer server_{[this](net_testing::Peer& peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (head_.find(" 200 ") != std::string::npos && peer.request.find("If-None-Match: \"v1\"") != std::string::npos &&
        head_.find("ETag: \"v1\"") != std::string::npos) {
      peer.Send("HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n");
    } else {
      peer.Send(head_ + "\r\n" + body_);
    }
  }};
  std::string dir_;
};

TEST_F(NewsMemory, NewItemsAreCountedMarkedAndRememberedOnceHeard) {
  // First visit: nothing to be new since, so nothing is called new; the
  // first two titles are heard.
  Serve("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\n", Feed({"Um", "Dois", "Tres"}));
  EXPECT_EQ(Run("<DOWN>"), 0);
  EXPECT_TRUE(Heard({"play PLFOLSIT", "say Um", "say Dois"}));
  EXPECT_EQ(ReadLines(dir_ + "/screen")[1], "");
  EXPECT_EQ(LastRequest().find("If-None-Match"), std::string::npos);

  // Unchanged: the validator goes out, the 304 is read from the copy, and
  // only the title never heard is still new.
  EXPECT_EQ(Run(""), 0);
  EXPECT_NE(LastRequest().find("If-None-Match: \"v1\"\r\n"), std::string::npos);
  EXPECT_TRUE(Heard({"say 1 nova", "play PLFOLSIT", "say Um"}));
  EXPECT_EQ(ReadLines(dir_ + "/screen")[1], "1 nova");
  EXPECT_EQ(server_.Connections(), 2);

  // A new item at the top is the one new besides Tres.
  Serve("HTTP/1.1 200 OK\r\nETag: \"v2\"\r\n", Feed({"Zero", "Um", "Dois", "Tres"}));
  EXPECT_EQ(Run("<DOWN>"), 0);
  EXPECT_TRUE(Heard({"say 2 novas", "say nova Zero", "say Um"}));
  std::vector<std::string> screen = ReadLines(dir_ + "/screen");
  EXPECT_NE(std::find(screen.begin(), screen.end(), "nova Zero"), screen.end());
}

TEST_F(NewsMemory, AFailedFetchOffersTheKeptCopyWithItsAge) {
  Serve("HTTP/1.1 200 OK\r\n", Feed({"Um", "Dois"}));
  EXPECT_EQ(Run(""), 0);
  Serve("HTTP/1.1 503 Service Unavailable\r\n", "fora");
  EXPECT_EQ(Run("s"), 0);
  EXPECT_TRUE(Heard({"play PLNAOCRG|say Não consegui carregar o RSS.",
                     "play PLSITEFO|say Site parece estar fora do ar.", "say 503"}));
  std::vector<std::string> trace = Trace();
  auto question = std::find_if(trace.begin(), trace.end(),
                               [](const std::string& t) { return t.rfind("say Ler a cópia de hoje, ", 0) == 0; });
  ASSERT_NE(question, trace.end());
  EXPECT_TRUE(Heard({"play PLFOLSIT", "say Um"})) << "the copy is browsed";

  // Declined: back to the channel menu.
  EXPECT_EQ(Run("n"), 0);
  trace = Trace();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "play PLFOLSIT"), 0);
}

// However the program ends cleanly, the memory is closed: no log or
// shared-memory file beside it. A folder and file an earlier version left
// readable by all are made the user's alone.
TEST_F(NewsMemory, AnExitLeavesOnePrivateFile) {
  namespace fs = std::filesystem;
  Serve("HTTP/1.1 200 OK\r\n", Feed({"Um", "Dois"}));
  const std::string state = dir_ + "/state/korale";
  fs::create_directories(state);
  struct Case {
    const char* name;
    std::string keys;
    int ends_heard;  // "Fim do processamento." only at the end of the main menu
  };
  const Case cases[] = {
      {"ESC out of the main menu", "<DOWN><ESC><ESC><ESC>", 1},
      {"the window closed in the item list", "<DOWN>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(state, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    if (fs::exists(state + "/news.sqlite")) {
      fs::permissions(state + "/news.sqlite", fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
    }
    EXPECT_EQ(Run(c.keys), 0);
    std::vector<std::string> trace = Trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "play PLFIM"), c.ends_heard);
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(state)) {
      files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"news.sqlite"});
    EXPECT_EQ(fs::status(state).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(state + "/news.sqlite").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

// Another program holds the memory through a whole run: the copy and the
// titles heard cannot be written, tried again at the exit, and said once.
TEST_F(NewsMemory, AMemoryHeldByAnotherProgramIsSaidOnce) {
  Serve("HTTP/1.1 200 OK\r\n", Feed({"Um"}));
  EXPECT_EQ(Run(""), 0);
  Serve("HTTP/1.1 200 OK\r\n", Feed({"Zero", "Um", "Dois"}));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/state/korale/news.sqlite").c_str(), &other), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(Run("<DOWN><DOWN><ESC><ESC><ESC>"), 0);
  sqlite3_close(other);
  EXPECT_TRUE(Heard({"say nova Zero", "say nova Dois",
                     "play PLMEMGRV|say Não consegui guardar a memória das notícias.", "play PLFIM"}));
  std::vector<std::string> trace = Trace();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "play PLMEMGRV") +
                std::count(trace.begin(), trace.end(), "say Não consegui guardar a memória das notícias."),
            1);
}

TEST_F(NewsMemory, AGzipFeedIsHeardAndItsCopyKeptAsText) {
  Serve("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nETag: \"v1\"\r\n",
        net_testing::Compress(Feed({"Um", "Dois"}), net_testing::kGzip));
  EXPECT_EQ(Run("<DOWN>"), 0);
  EXPECT_NE(LastRequest().find("Accept-Encoding: gzip"), std::string::npos);
  EXPECT_TRUE(Heard({"play PLFOLSIT", "say Um", "say Dois"}));

  // A 304 is read from the kept copy, which must be the feed, not its gzip.
  EXPECT_EQ(Run(""), 0);
  EXPECT_NE(LastRequest().find("If-None-Match: \"v1\""), std::string::npos);
  EXPECT_TRUE(Heard({"play PLFOLSIT", "say Um"}));
}

}  // namespace
