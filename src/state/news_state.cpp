// SPDX-License-Identifier: GPL-3.0-or-later
// The news memory: one SQLite database, news.sqlite in the state directory,
// opened on first use. SQLite gives what a plain file would have to rebuild:
// every change is one transaction that a crash leaves whole or undone, and a
// second program at the same time waits briefly instead of tearing the file.
//
//   heard(feed BLOB, item BLOB, at INTEGER)   an item whose title was spoken
//   copy(feed BLOB, fetched INTEGER, etag BLOB, last_modified BLOB, body BLOB)
//   renewed(feed BLOB, fetched INTEGER, etag BLOB, last_modified BLOB)
//
// A copy confirmed unchanged (a 304, or the same bytes again) has its newer
// time and validators in `renewed`, which stand over those in `copy`: SQLite
// writes a row whole, and renewing them in `copy` would write the body again.
//
// Texts are stored as the bytes the program holds (Windows-1252), so they go
// in as blobs. Bounds: at most kMaxHeardPerFeed identities per feed and
// kMaxKeptCopies copies of at most kMaxKeptBytes together, the oldest out.
//
// A file that is not a database, or is damaged, is moved aside (kept as
// news.sqlite.broken) and a new memory begun; a directory that cannot be
// written leaves the program without memory for the run. Either is said
// once; nothing here ever stops a load.
#include "state/news_state.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/clock.h"
#include "platform/paths.h"
#include "text/dates.h"

namespace parlume {

namespace {

constexpr int kBusyMs = 250;

constexpr const char* kSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "PRAGMA mmap_size=268435456;"
    "CREATE TABLE IF NOT EXISTS heard(feed BLOB NOT NULL, item BLOB NOT NULL, at INTEGER NOT NULL,"
    " PRIMARY KEY(feed, item)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS copy(feed BLOB PRIMARY KEY, fetched INTEGER NOT NULL,"
    " etag BLOB NOT NULL, last_modified BLOB NOT NULL, body BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS renewed(feed BLOB PRIMARY KEY, fetched INTEGER NOT NULL,"
    " etag BLOB NOT NULL, last_modified BLOB NOT NULL) WITHOUT ROWID;";

sqlite3* db = nullptr;
std::string openedIn;    // the state directory of `db`, or of the failed attempt
bool tried = false;      // an open was attempted this run (until CloseNewsState)
bool problem = false;    // the memory turned out unusable
bool problemTold = false;

// The owner of one prepared statement, so that every way out finalizes it.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  explicit Statement(const char* sql) {
    if (db && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) stmt = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return stmt != nullptr; }
  void Bind(int index, std::string_view bytes) {
    sqlite3_bind_blob64(stmt, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  }
  void Bind(int index, int64_t value) { sqlite3_bind_int64(stmt, index, value); }
  int Step() { return sqlite3_step(stmt); }
  std::string Bytes(int column) {
    const void* data = sqlite3_column_blob(stmt, column);
    int size = sqlite3_column_bytes(stmt, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
  }
  int64_t Number(int column) { return sqlite3_column_int64(stmt, column); }
};

bool Run(const char* sql) { return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool OpenAt(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    db = nullptr;
    return false;
  }
  sqlite3_busy_timeout(db, kBusyMs);
  if (Run(kSchema)) return true;
  int code = sqlite3_errcode(db) & 0xFF;
  sqlite3_close(db);
  db = nullptr;
  // Only a file that is no database, or a damaged one, is put aside.
  if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT) return false;
  std::error_code ignored;
  std::filesystem::rename(korale::FileSystemPath(path), korale::FileSystemPath(path + ".broken"), ignored);
  std::filesystem::remove(korale::FileSystemPath(path + "-wal"), ignored);
  std::filesystem::remove(korale::FileSystemPath(path + "-shm"), ignored);
  problem = true;  // what was remembered is gone: said once
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyMs);
    if (Run(kSchema)) return true;
  }
  sqlite3_close(db);
  db = nullptr;
  return false;
}

// The open memory, or nullptr when there is none this run.
sqlite3* Memory() {
  // The directory is looked at each time: a test, or a run that changes its
  // environment, moves to another memory.
  std::string directory = korale::StateDirectory();
  if (tried && directory != openedIn) CloseNewsState();
  if (db || tried) return db;
  tried = true;
  openedIn = directory;
  std::error_code error;
  std::filesystem::create_directories(korale::FileSystemPath(directory), error);
  if (!OpenAt(directory + "/news.sqlite")) problem = true;
  return db;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

std::string_view ItemIdentity(const TItem& item) {
  if (!item.Guid.empty()) return item.Guid;
  if (!item.Link.empty()) return item.Link;
  return item.Title;
}

std::vector<bool> NewItems(const std::string& feed, const TRss& channel) {
  std::vector<bool> fresh(channel.Items.size(), true);
  if (!Memory()) return fresh;
  // One look at the feed's rows: a query per item costs more than the fetch.
  Statement ask("SELECT item FROM heard WHERE feed=?1");
  if (!ask) return fresh;
  ask.Bind(1, feed);
  std::set<std::string, std::less<>> heard;
  while (ask.Step() == SQLITE_ROW) heard.insert(ask.Bytes(0));
  for (size_t i = 0; i < channel.Items.size(); ++i) fresh[i] = !heard.contains(ItemIdentity(channel.Items[i]));
  return fresh;
}

bool FeedHeardBefore(const std::string& feed) {
  if (!Memory()) return false;
  Statement ask("SELECT 1 FROM heard WHERE feed=?1 LIMIT 1");
  if (!ask) return false;
  ask.Bind(1, feed);
  return ask.Step() == SQLITE_ROW;
}

void MarkHeard(const std::string& feed, const TItem& item) {
  if (!Memory()) return;
  Statement add("INSERT OR IGNORE INTO heard VALUES(?1, ?2, ?3)");
  if (!add) return;
  add.Bind(1, feed);
  add.Bind(2, ItemIdentity(item));
  add.Bind(3, Now());
  if (add.Step() != SQLITE_DONE || sqlite3_changes(db) == 0) return;
  // The oldest identities beyond the bound go: items that long left the feed.
  Statement trim(
      "DELETE FROM heard WHERE feed=?1 AND item NOT IN"
      " (SELECT item FROM heard WHERE feed=?1 ORDER BY at DESC LIMIT ?2)");
  if (!trim) return;
  trim.Bind(1, feed);
  trim.Bind(2, static_cast<int64_t>(kMaxHeardPerFeed));
  trim.Step();
}

std::optional<CopyInfo> FindKeptCopy(const std::string& feed) {
  if (!Memory()) return std::nullopt;
  Statement ask(
      "SELECT coalesce(r.fetched, c.fetched), coalesce(r.etag, c.etag), coalesce(r.last_modified, c.last_modified)"
      " FROM copy c LEFT JOIN renewed r ON r.feed = c.feed WHERE c.feed=?1");
  if (!ask) return std::nullopt;
  ask.Bind(1, feed);
  if (ask.Step() != SQLITE_ROW) return std::nullopt;
  return CopyInfo{ask.Number(0), ask.Bytes(1), ask.Bytes(2)};
}

std::optional<std::string> ReadKeptBody(const std::string& feed) {
  if (!Memory()) return std::nullopt;
  // Read in one piece straight into the string, from the mapped file: the
  // column's value would be gathered page by page and then copied.
  Statement ask("SELECT rowid, length(body) FROM copy WHERE feed=?1");
  if (!ask) return std::nullopt;
  ask.Bind(1, feed);
  if (ask.Step() != SQLITE_ROW) return std::nullopt;
  sqlite3_blob* blob = nullptr;
  if (sqlite3_blob_open(db, "main", "copy", "body", ask.Number(0), 0, &blob) != SQLITE_OK) {
    sqlite3_blob_close(blob);
    return std::nullopt;
  }
  std::string body(static_cast<size_t>(ask.Number(1)), '\0');
  bool read = sqlite3_blob_read(blob, body.data(), static_cast<int>(body.size()), 0) == SQLITE_OK;
  sqlite3_blob_close(blob);
  if (!read) return std::nullopt;
  return body;
}

namespace {

// Whether the kept copy of the feed is these very bytes: the length is
// compared first, and only a copy of the same length is read.
bool KeptCopyIs(const std::string& feed, std::string_view body) {
  Statement ask("SELECT body FROM copy WHERE feed=?1 AND length(body)=?2");
  if (!ask) return false;
  ask.Bind(1, feed);
  ask.Bind(2, static_cast<int64_t>(body.size()));
  if (ask.Step() != SQLITE_ROW) return false;
  const void* kept = sqlite3_column_blob(ask.stmt, 0);
  return static_cast<size_t>(sqlite3_column_bytes(ask.stmt, 0)) == body.size() &&
         (body.empty() || (kept && std::memcmp(kept, body.data(), body.size()) == 0));
}

void Renew(const std::string& feed, const CopyInfo& info) {
  Statement renew("INSERT OR REPLACE INTO renewed VALUES(?1, ?2, ?3, ?4)");
  if (!renew) return;
  renew.Bind(1, feed);
  renew.Bind(2, info.fetched);
  renew.Bind(3, info.etag);
  renew.Bind(4, info.last_modified);
  renew.Step();
}

}  // namespace

void KeepCopy(const std::string& feed, std::string_view body, const CopyInfo& info) {
  if (static_cast<int64_t>(body.size()) > kMaxKeptBytes || !Memory()) return;
  // The same bytes again (a server that ignores the validators): only the
  // time and the validators are renewed.
  if (KeptCopyIs(feed, body)) {
    Renew(feed, info);
    return;
  }
  if (!Run("BEGIN IMMEDIATE")) return;
  bool done = false;
  {
    Statement put("INSERT OR REPLACE INTO copy VALUES(?1, ?2, ?3, ?4, ?5)");
    // Newest first; every copy past the count or the bytes goes, never the new one.
    Statement old(
        "SELECT c.feed, length(c.body) FROM copy c LEFT JOIN renewed r ON r.feed = c.feed"
        " ORDER BY coalesce(r.fetched, c.fetched) DESC, c.feed = ?1 DESC");
    Statement drop("DELETE FROM copy WHERE feed=?1");
    Statement forget("DELETE FROM renewed WHERE feed=?1");
    if (put && old && drop && forget) {
      forget.Bind(1, feed);
      done = forget.Step() == SQLITE_DONE;
      sqlite3_reset(forget.stmt);
      put.Bind(1, feed);
      put.Bind(2, info.fetched);
      put.Bind(3, info.etag);
      put.Bind(4, info.last_modified);
      put.Bind(5, body);
      done = done && put.Step() == SQLITE_DONE;
      old.Bind(1, feed);
      std::vector<std::string> victims;
      int count = 0;
      int64_t bytes = 0;
      while (done && old.Step() == SQLITE_ROW) {
        std::string other = old.Bytes(0);
        ++count;
        bytes += old.Number(1);
        if (other != feed && (count > kMaxKeptCopies || bytes > kMaxKeptBytes)) victims.push_back(std::move(other));
      }
      for (const std::string& victim : victims) {
        drop.Bind(1, victim);
        forget.Bind(1, victim);
        done = done && drop.Step() == SQLITE_DONE && forget.Step() == SQLITE_DONE;
        sqlite3_reset(drop.stmt);
        sqlite3_reset(forget.stmt);
      }
    }
  }
  Run(done ? "COMMIT" : "ROLLBACK");
}

void TouchCopy(const std::string& feed, int64_t now) { RenewCopy(feed, {now, "", ""}); }

void RenewCopy(const std::string& feed, const CopyInfo& confirmed) {
  std::optional<CopyInfo> info = FindKeptCopy(feed);
  if (!info) return;
  info->fetched = confirmed.fetched;
  if (!confirmed.etag.empty()) info->etag = confirmed.etag;
  if (!confirmed.last_modified.empty()) info->last_modified = confirmed.last_modified;
  Renew(feed, *info);
}

void DropKeptCopy(const std::string& feed) {
  if (!Memory()) return;
  for (const char* sql : {"DELETE FROM copy WHERE feed=?1", "DELETE FROM renewed WHERE feed=?1"}) {
    Statement drop(sql);
    if (!drop) return;
    drop.Bind(1, feed);
    drop.Step();
  }
}

bool TakeNewsStateProblem() {
  Memory();
  if (!problem || problemTold) return false;
  problemTold = true;
  return true;
}

void CloseNewsState() {
  sqlite3_close(db);
  db = nullptr;
  tried = false;
  problem = false;
  problemTold = false;
}

std::string CopyAgeText(int64_t fetched, int64_t now) {
  std::optional<korale::LocalTime> then = korale::LocalTimeAt(fetched);
  std::optional<korale::LocalTime> today = korale::LocalTimeAt(now);
  if (!then || !today) return {};
  std::string time = std::to_string(then->hour) + (then->hour == 1 ? " hora" : " horas");
  if (then->minute != 0) time += " e " + std::to_string(then->minute);
  auto same_day = [](const korale::LocalTime& a, const korale::LocalTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
  };
  if (same_day(*then, *today)) return "de hoje, " + time;
  std::optional<korale::LocalTime> yesterday = korale::LocalTimeAt(now - 24 * 60 * 60);
  if (yesterday && same_day(*then, *yesterday)) return "de ontem, " + time;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:00", then->year, then->month, then->day,
                then->hour, then->minute);
  return "de " + SpokenDate(stamp);
}

}  // namespace parlume
