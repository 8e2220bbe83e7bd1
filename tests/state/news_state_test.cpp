// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/news_state.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "feeds/feed_model.h"
#include "test_support.h"

namespace {

using namespace parlume;

class NewsStateTest : public testing_support::ConsoleTest {
 protected:
  void TearDown() override {
    CloseNewsState();
    ConsoleTest::TearDown();
  }
  std::string StateFile() const { return Root() + "/state/korale/news.sqlite"; }
};

// Another program's hold on the memory: a connection of its own, writing
// until released.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~OtherProgram() { Release(); }
  void Release() {
    if (db_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }
  void Run(const std::string& sql) { EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK); }

 private:
  sqlite3* db_ = nullptr;
};

// An item's texts; the channel keeps its items, which never leave it.
struct Item {
  std::string_view title, guid = {}, link = {};
};

TRss Channel(std::initializer_list<Item> items) {
  TRss channel;
  for (const Item& given : items) {
    TItem item;
    item.Title = given.title;
    item.Guid = given.guid;
    item.Link = given.link;
    AppendItem(channel, item);
  }
  return channel;
}

TEST_F(NewsStateTest, ItemIdentityIsGuidElseLinkElseTitle) {
  const TRss channel = Channel({{"t", "g", "l"}, {"t", "", "l"}, {"t"}});
  EXPECT_EQ(ItemIdentity(channel.Items[0]), "g");
  EXPECT_EQ(ItemIdentity(channel.Items[1]), "l");
  EXPECT_EQ(ItemIdentity(channel.Items[2]), "t");
}

// What is heard stays heard across runs (the memory closed and opened
// again), per feed; a new item among heard ones is the only one new.
TEST_F(NewsStateTest, HeardItemsAreNotNewNextTime) {
  const TRss first = Channel({{"a", "1"}, {"b", "2"}});
  EXPECT_EQ(NewItems("http://c/feed", first), (std::vector<bool>{true, true}));
  EXPECT_FALSE(FeedHeardBefore("http://c/feed"));
  MarkHeard("http://c/feed", first.Items[0]);
  CloseNewsState();
  EXPECT_TRUE(FeedHeardBefore("http://c/feed"));
  EXPECT_FALSE(FeedHeardBefore("http://outro/feed"));
  const TRss later = Channel({{"novo", "3"}, {"a", "1"}, {"b", "2"}});
  EXPECT_EQ(NewItems("http://c/feed", later), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(NewItems("http://outro/feed", later), (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(std::filesystem::exists(StateFile()));
  EXPECT_EQ(TakeNewsStateProblem(), NewsStateProblem::None);
}

// Past the bound the oldest marks go and the newest stay, across runs: the
// first three heard, in a run of their own, are the three forgotten.
TEST_F(NewsStateTest, TheNewestHeardItemsAreKept) {
  auto mark = [](int n) {
    const std::string guid = "i" + std::to_string(n);
    TItem item;
    item.Guid = guid;
    MarkHeard("f", item);
  };
  for (int n = 0; n < 3; ++n) mark(n);
  CloseNewsState();
  for (int n = 3; n < kMaxHeardPerFeed + 3; ++n) mark(n);
  const TRss channel = Channel({{"a", "i0"}, {"b", "i2"}, {"c", "i3"}, {"d", "i4"}, {"e", "i5002"}});
  EXPECT_EQ(NewItems("f", channel), (std::vector<bool>{false, false, false, false, false}))
      << "the load that finds too many still counts them heard";
  EXPECT_EQ(NewItems("f", channel), (std::vector<bool>{true, true, false, false, false}));
}

// A write that fails (another program holds the memory past the wait) is
// said once and tried again: at the next load, or at the close.
TEST_F(NewsStateTest, AFailedWriteIsSaidOnceAndTriedAgain) {
  const TRss channel = Channel({{"a", "1"}, {"b", "2"}});
  EXPECT_FALSE(FeedHeardBefore("f"));
  auto other = std::make_unique<OtherProgram>(StateFile());
  MarkHeard("f", channel.Items[0]);
  KeepCopy("f", "novo", {1000, "\"v1\"", ""});
  EXPECT_EQ(TakeNewsStateProblem(), NewsStateProblem::NotSaved) << "said though it still fails";
  EXPECT_EQ(TakeNewsStateProblem(), NewsStateProblem::None);
  other.reset();
  EXPECT_EQ(TakeNewsStateProblem(), NewsStateProblem::None);
  EXPECT_TRUE(FeedHeardBefore("f"));
  EXPECT_EQ(ReadKeptBody("f"), "novo");

  CloseNewsState();
  other = std::make_unique<OtherProgram>(StateFile());
  MarkHeard("f", channel.Items[1]);
  other.reset();
  EXPECT_EQ(CloseNewsState(), NewsStateProblem::NotSaved) << "a new run: not said yet";
  EXPECT_EQ(NewItems("f", channel), (std::vector<bool>{false, false}));
  EXPECT_EQ(CloseNewsState(), NewsStateProblem::None);
}

// The memory of the first version (times in whole seconds, no index) keeps
// everything it held.
TEST_F(NewsStateTest, AMemoryOfTheFirstVersionKeepsWhatItHeld) {
  std::filesystem::create_directories(Root() + "/state/korale");
  {
    OtherProgram first(StateFile());
    first.Run(
        "CREATE TABLE heard(feed BLOB NOT NULL, item BLOB NOT NULL, at INTEGER NOT NULL,"
        " PRIMARY KEY(feed, item)) WITHOUT ROWID;"
        "CREATE TABLE copy(feed BLOB PRIMARY KEY, fetched INTEGER NOT NULL,"
        " etag BLOB NOT NULL, last_modified BLOB NOT NULL, body BLOB NOT NULL);"
        "CREATE TABLE renewed(feed BLOB PRIMARY KEY, fetched INTEGER NOT NULL,"
        " etag BLOB NOT NULL, last_modified BLOB NOT NULL) WITHOUT ROWID;"
        "INSERT INTO heard VALUES(x'66', x'31', 1797453120), (x'66', x'32', 1797453120);"
        "INSERT INTO copy VALUES(x'66', 1797453120, x'7631', x'', x'636f706961');");
  }
  const TRss channel = Channel({{"a", "1"}, {"b", "2"}, {"c", "3"}});
  EXPECT_EQ(NewItems("f", channel), (std::vector<bool>{false, false, true}));
  MarkHeard("f", channel.Items[2]);
  EXPECT_EQ(NewItems("f", channel), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(ReadKeptBody("f"), "copia");
  EXPECT_EQ(FindKeptCopy("f")->etag, "v1");
  EXPECT_EQ(TakeNewsStateProblem(), NewsStateProblem::None);
}

TEST_F(NewsStateTest, CopiesAreKeptWithTheirValidatorsAndReplaced) {
  EXPECT_FALSE(FindKeptCopy("http://c/feed"));
  std::string body("<rss>\0bytes\xE7</rss>", 18);
  KeepCopy("http://c/feed", body, {1000, "\"v1\"", "Wed, 16 Dec 2026 10:00:00 GMT"});
  CloseNewsState();
  std::optional<CopyInfo> info = FindKeptCopy("http://c/feed");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->fetched, 1000);
  EXPECT_EQ(info->etag, "\"v1\"");
  EXPECT_EQ(info->last_modified, "Wed, 16 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(ReadKeptBody("http://c/feed"), body);
  TouchCopy("http://c/feed", 2000);
  EXPECT_EQ(FindKeptCopy("http://c/feed")->fetched, 2000);
  KeepCopy("http://c/feed", "novo", {3000, "", ""});
  EXPECT_EQ(ReadKeptBody("http://c/feed"), "novo");
  EXPECT_EQ(FindKeptCopy("http://c/feed")->etag, "");
}

// A body that came again unchanged, or a 304, renews the copy's time and
// validators without writing the body again (the database's log barely
// grows); a body of the same length with other bytes replaces the copy.
TEST_F(NewsStateTest, AnUnchangedBodyIsNotWrittenAgain) {
  const std::string body(1 << 20, 'a');
  KeepCopy("http://c/feed", body, {1000, "\"v1\"", ""});
  auto log_growth = [this, last = std::filesystem::file_size(StateFile() + "-wal")]() mutable {
    uintmax_t now = std::filesystem::file_size(StateFile() + "-wal");
    return now - std::exchange(last, now);
  };
  TouchCopy("http://c/feed", 1500);
  EXPECT_LT(log_growth(), body.size() / 4);
  EXPECT_EQ(FindKeptCopy("http://c/feed")->fetched, 1500);
  KeepCopy("http://c/feed", body, {2000, "\"v2\"", "Wed, 16 Dec 2026 10:00:00 GMT"});
  EXPECT_LT(log_growth(), body.size() / 4);
  std::optional<CopyInfo> info = FindKeptCopy("http://c/feed");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->fetched, 2000);
  EXPECT_EQ(info->etag, "\"v2\"");
  EXPECT_EQ(info->last_modified, "Wed, 16 Dec 2026 10:00:00 GMT");

  std::string changed = body;
  changed[body.size() / 2] = 'b';
  KeepCopy("http://c/feed", changed, {3000, "", ""});
  EXPECT_EQ(ReadKeptBody("http://c/feed"), changed);
  EXPECT_EQ(FindKeptCopy("http://c/feed")->fetched, 3000);
}

// The oldest copies go once the count or the bytes pass their bounds; the
// copy just kept always stays.
TEST_F(NewsStateTest, CopiesAreBounded) {
  for (int i = 0; i < kMaxKeptCopies + 5; ++i) KeepCopy("feed" + std::to_string(i), "x", {i, "", ""});
  EXPECT_FALSE(FindKeptCopy("feed0"));
  EXPECT_FALSE(FindKeptCopy("feed4"));
  EXPECT_TRUE(FindKeptCopy("feed5"));
  std::string big(kMaxKeptBytes / 5 * 3, 'b');
  KeepCopy("big1", big, {1000, "", ""});
  EXPECT_TRUE(FindKeptCopy("feed50"));
  KeepCopy("big2", big, {1001, "", ""});
  EXPECT_FALSE(FindKeptCopy("big1")) << "two of them pass the bytes";
  EXPECT_FALSE(FindKeptCopy("feed50")) << "and every older copy goes";
  EXPECT_TRUE(FindKeptCopy("big2"));
  KeepCopy("huge", std::string(kMaxKeptBytes + 1, 'h'), {1002, "", ""});
  EXPECT_FALSE(FindKeptCopy("huge")) << "a body larger than the whole bound is not kept";
  EXPECT_TRUE(FindKeptCopy("big2"));
}

// A file that is no database is moved aside and a new memory begun, said
// once; a directory that cannot be made leaves no memory, also said once.
TEST_F(NewsStateTest, BrokenOrMissingMemoryIsEmptyAndSaidOnce) {
  std::filesystem::create_directories(Root() + "/state/korale");
  std::ofstream(StateFile()) << "this is not a database, just some text long enough to be read as one";
  const TRss channel = Channel({{"a"}});
  EXPECT_EQ(NewItems("f", channel), std::vector<bool>{true});
  EXPECT_EQ(TakeNewsStateProblem(), NewsStateProblem::Unusable);
  EXPECT_EQ(TakeNewsStateProblem(), NewsStateProblem::None);
  EXPECT_TRUE(std::filesystem::exists(StateFile() + ".broken"));
  MarkHeard("f", channel.Items[0]);
  EXPECT_EQ(NewItems("f", channel), std::vector<bool>{false}) << "the new memory works";

  // A state directory under a plain file cannot be made.
  std::ofstream(Root() + "/blocker") << "x";
  testing_support::SetVariable("XDG_STATE_HOME", Root() + "/blocker/state");
  testing_support::SetVariable("LOCALAPPDATA", Root() + "/blocker/state");
  EXPECT_EQ(NewItems("f", channel), std::vector<bool>{true});
  MarkHeard("f", channel.Items[0]);
  KeepCopy("f", "body", {1, "", ""});
  EXPECT_FALSE(FindKeptCopy("f"));
  EXPECT_EQ(TakeNewsStateProblem(), NewsStateProblem::Unusable);
  EXPECT_EQ(TakeNewsStateProblem(), NewsStateProblem::None);
}

TEST_F(NewsStateTest, CopyAgeIsTodayYesterdayOrTheDate) {
  testing_support::BrazilTime zone;
  // 2026-12-16 17:32 in São Paulo (UTC-3) is 20:32 UTC.
  const int64_t now = 1797453120;  // 2026-12-16T20:32:00Z
  EXPECT_EQ(CopyAgeText(now - 3 * 3600, now), "de hoje, 14 horas e 32");
  EXPECT_EQ(CopyAgeText(now - 24 * 3600 - 32 * 60, now), "de ontem, 17 horas");
  EXPECT_EQ(CopyAgeText(now - 3 * 24 * 3600, now), "de domingo, 13 de dezembro de 2026, 17 horas e 32");
}

}  // namespace
