// SPDX-License-Identifier: GPL-3.0-or-later
// The news memory: one SQLite database, news.sqlite in the state directory,
// opened on first use and closed at exit (its log folded back in, so that
// only the one file stays). SQLite gives what a plain file would have to
// rebuild: every change is one transaction that a crash leaves whole or
// undone, and a second program at the same time waits briefly instead of
// tearing the file. The reading history and feed addresses are private: the
// directory is the user's alone and the files are readable by the user only.
//
//   heard(feed BLOB, item BLOB, at INTEGER)   an item whose title was spoken,
//       at milliseconds since 1970, and always after the feed's marks before
//       it, so the order is exact (the first memories kept whole seconds:
//       they are turned into milliseconds on opening)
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
// The heard items beyond the bound are cleared when the feed's items are
// looked up on a load, which reads them all anyway: marking a title heard
// costs the same however many the feed has.
//
// A file that is not a database, or is damaged, is moved aside (kept as
// news.sqlite.broken) and a new memory begun; a directory that cannot be
// written leaves the program without memory for the run. A write that fails
// (a full disk, another program holding the memory past the wait) is kept
// here and tried again at the next load and at exit. Each problem is said
// once; nothing here ever stops a load.
#include "state/news_state.h"

#include <sqlite3.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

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
    " etag BLOB NOT NULL, last_modified BLOB NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS heard_by_time ON heard(feed, at);";

// user_version 0: heard times in seconds; 1: in milliseconds.
constexpr const char* kMigrations[] = {
    "BEGIN IMMEDIATE; UPDATE heard SET at = at * 1000; PRAGMA user_version = 1; COMMIT;",
};

sqlite3* db = nullptr;
std::string openedIn;    // the state directory of `db`, or of the failed attempt
bool tried = false;      // an open was attempted this run (until CloseNewsState)
bool problem = false;    // the memory turned out unusable
bool problemTold = false;
bool writeFailed = false;  // a write failed this run
bool writeTold = false;

// The writes that failed, to be tried again: marks in the order heard, and
// per feed the newest copy (or only its renewed validators) not yet kept.
struct PendingMark {
  std::string feed, item;
  int64_t at = 0;
};
struct PendingCopy {
  std::string feed;
  std::optional<std::string> body;  // nothing: a renewal of the kept copy
  CopyInfo info;
};
std::vector<PendingMark> pendingMarks;
std::vector<PendingCopy> pendingCopies;  // oldest first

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

// A statement's result; a transaction it leaves open is undone.
int Execute(const char* sql) {
  if (!db) return SQLITE_MISUSE;
  int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return code;
}

bool Run(const char* sql) { return Execute(sql) == SQLITE_OK; }

// Only the user may read the memory: the directory and every file of the
// database, including those of an earlier version made readable by all.
void MakePrivate(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  fs::permissions(korale::FileSystemPath(directory), fs::perms::owner_all, fs::perm_options::replace, ignored);
  for (const char* suffix : {"", "-wal", "-shm", "-journal", ".broken"}) {
    fs::path file = korale::FileSystemPath(directory + "/news.sqlite" + suffix);
    if (fs::exists(file, ignored)) {
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ignored);
    }
  }
}

int Prepare() {
  if (int code = Execute(kSchema)) return code;
  size_t version = 0;
  {
    Statement ask("PRAGMA user_version");
    if (!ask || ask.Step() != SQLITE_ROW) return sqlite3_errcode(db);
    version = static_cast<size_t>(ask.Number(0));
  }
  for (; version < std::size(kMigrations); ++version) {
    if (int code = Execute(kMigrations[version])) return code;
  }
  return SQLITE_OK;
}

// Opens the database file, made private before SQLite makes its log files,
// which take the database file's permissions. Gives SQLite's result code.
int OpenFile(const std::string& path) {
  if (int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)) return code;
  sqlite3_busy_timeout(db, kBusyMs);
  MakePrivate(openedIn);
  return Prepare();
}

bool OpenAt(const std::string& path) {
  int code = OpenFile(path) & 0xFF;
  if (code == SQLITE_OK) return true;
  sqlite3_close(db);
  db = nullptr;
  // Only a file that is no database, or a damaged one, is put aside.
  if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT) return false;
  std::error_code ignored;
  std::filesystem::rename(korale::FileSystemPath(path), korale::FileSystemPath(path + ".broken"), ignored);
  std::filesystem::remove(korale::FileSystemPath(path + "-wal"), ignored);
  std::filesystem::remove(korale::FileSystemPath(path + "-shm"), ignored);
  problem = true;  // what was remembered is gone: said once
  if (OpenFile(path) == SQLITE_OK) return true;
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
  MakePrivate(directory);
  if (!OpenAt(directory + "/news.sqlite")) problem = true;
  return db;
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A mark goes after the feed's newest even when the clock stands still or
// went back: the newest marks are the ones kept.
bool WriteMark(const PendingMark& mark) {
  Statement add(
      "INSERT OR IGNORE INTO heard VALUES(?1, ?2,"
      " max(?3, coalesce((SELECT max(at) FROM heard WHERE feed=?1), 0) + 1))");
  if (!add) return false;
  add.Bind(1, mark.feed);
  add.Bind(2, mark.item);
  add.Bind(3, mark.at);
  return add.Step() == SQLITE_DONE;
}

// The feed's marks beyond the bound go, oldest first.
void Trim(const std::string& feed) {
  Statement trim(
      "DELETE FROM heard WHERE feed=?1 AND at <"
      " (SELECT at FROM heard WHERE feed=?1 ORDER BY at DESC LIMIT 1 OFFSET ?2)");
  if (!trim) return;
  trim.Bind(1, feed);
  trim.Bind(2, static_cast<int64_t>(kMaxHeardPerFeed - 1));
  trim.Step();
}

bool WriteCopy(const std::string& feed, std::string_view body, const CopyInfo& info);
bool WriteRenewal(const std::string& feed, const CopyInfo& info);

// A copy that could not be kept waits for the next try, the newest of each
// feed only; together they stay within the memory's bound of bytes, the
// oldest out.
void KeepForLater(const std::string& feed, std::optional<std::string> body, const CopyInfo& info) {
  writeFailed = true;
  auto same = std::find_if(pendingCopies.begin(), pendingCopies.end(),
                           [&](const PendingCopy& pending) { return pending.feed == feed; });
  if (same != pendingCopies.end()) {
    // A renewal is of the copy kept before, which the waiting one replaces.
    if (!body && same->body) return;
    pendingCopies.erase(same);
  }
  pendingCopies.push_back({feed, std::move(body), info});
  int64_t bytes = 0;
  for (auto it = pendingCopies.rbegin(); it != pendingCopies.rend(); ++it) {
    bytes += it->body ? static_cast<int64_t>(it->body->size()) : 0;
    if (bytes > kMaxKeptBytes) {
      pendingCopies.erase(pendingCopies.begin(), it.base());
      break;
    }
  }
}

// Tries the failed writes again; what fails again waits for the next try.
void RetryPending() {
  if (!db) return;
  std::vector<PendingMark> marks = std::exchange(pendingMarks, {});
  for (PendingMark& mark : marks) {
    if (!WriteMark(mark)) pendingMarks.push_back(std::move(mark));
  }
  std::vector<PendingCopy> copies = std::exchange(pendingCopies, {});
  for (PendingCopy& copy : copies) {
    bool kept = copy.body ? WriteCopy(copy.feed, *copy.body, copy.info) : WriteRenewal(copy.feed, copy.info);
    if (!kept) pendingCopies.push_back(std::move(copy));
  }
}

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
  std::set<std::string, std::less<>> heard;
  size_t rows = 0;
  {
    Statement ask("SELECT item FROM heard WHERE feed=?1");
    if (!ask) return fresh;
    ask.Bind(1, feed);
    for (; ask.Step() == SQLITE_ROW; ++rows) heard.insert(ask.Bytes(0));
  }
  for (size_t i = 0; i < channel.Items.size(); ++i) fresh[i] = !heard.contains(ItemIdentity(channel.Items[i]));
  if (rows > static_cast<size_t>(kMaxHeardPerFeed)) Trim(feed);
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
  PendingMark mark{feed, std::string(ItemIdentity(item)), NowMs()};
  if (WriteMark(mark)) return;
  pendingMarks.push_back(std::move(mark));
  writeFailed = true;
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

bool WriteRenewal(const std::string& feed, const CopyInfo& info) {
  Statement renew("INSERT OR REPLACE INTO renewed VALUES(?1, ?2, ?3, ?4)");
  if (!renew) return false;
  renew.Bind(1, feed);
  renew.Bind(2, info.fetched);
  renew.Bind(3, info.etag);
  renew.Bind(4, info.last_modified);
  return renew.Step() == SQLITE_DONE;
}

bool WriteCopy(const std::string& feed, std::string_view body, const CopyInfo& info) {
  // The same bytes again (a server that ignores the validators): only the
  // time and the validators are renewed.
  if (KeptCopyIs(feed, body)) return WriteRenewal(feed, info);
  if (!Run("BEGIN IMMEDIATE")) return false;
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
  return Run(done ? "COMMIT" : "ROLLBACK") && done;
}

}  // namespace

void KeepCopy(const std::string& feed, std::string_view body, const CopyInfo& info) {
  if (static_cast<int64_t>(body.size()) > kMaxKeptBytes || !Memory()) return;
  if (!WriteCopy(feed, body, info)) KeepForLater(feed, std::string(body), info);
}

void TouchCopy(const std::string& feed, int64_t now) { RenewCopy(feed, {now, "", ""}); }

void RenewCopy(const std::string& feed, const CopyInfo& confirmed) {
  std::optional<CopyInfo> info = FindKeptCopy(feed);
  if (!info) return;
  info->fetched = confirmed.fetched;
  if (!confirmed.etag.empty()) info->etag = confirmed.etag;
  if (!confirmed.last_modified.empty()) info->last_modified = confirmed.last_modified;
  if (!WriteRenewal(feed, *info)) KeepForLater(feed, std::nullopt, *info);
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

NewsStateProblem TakeNewsStateProblem() {
  Memory();
  RetryPending();
  if (problem && !problemTold) {
    problemTold = true;
    return NewsStateProblem::Unusable;
  }
  if (writeFailed && !writeTold) {
    writeTold = true;
    return NewsStateProblem::NotSaved;
  }
  return NewsStateProblem::None;
}

NewsStateProblem CloseNewsState() {
  RetryPending();
  bool untold = writeFailed && !writeTold;
  // Folds the log back into the database, which closing removes with the
  // shared-memory file, so a clean exit leaves the one file.
  if (db) sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  db = nullptr;
  tried = false;
  problem = false;
  problemTold = false;
  writeFailed = false;
  writeTold = false;
  pendingMarks.clear();
  pendingCopies.clear();
  return untold ? NewsStateProblem::NotSaved : NewsStateProblem::None;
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
