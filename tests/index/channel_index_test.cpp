// SPDX-License-Identifier: GPL-3.0-or-later
// The channel index file: the rooms that limit what is read, the profile
// rules its changes follow, names the file could not give back, and failed
// writes.
#include "index/channel_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

#ifndef _WIN32
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#else
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#endif

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_conversion.h"
#include "test_support.h"

namespace {

using namespace parlume;
using Names = std::vector<std::string>;
using testing_support::ReadText;
using testing_support::WriteFileTo;

// Converts a UTF-8 literal to Windows-1252. The index functions take and return names in that
// encoding, as the expectations wrapped in Cp show, so tests can write accented names in plain
// UTF-8 source.
std::string Cp(const std::string& utf8) { return korale::Utf8ToCp1252(utf8); }

class ChannelIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::NewTemporaryDirectory();
    indexFilePath = dir_ + "/parlume.ini";
  }
  // Removes the directory with everything in it, including anything a failed write might have
  // left.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Write converts to Windows-1252 before writing, and Contents converts back to UTF-8, so both
  // sides of an expectation read as UTF-8.
  void Write(const std::string& utf8) { WriteFileTo(indexFilePath, Cp(utf8)); }
  std::string Contents() { return korale::Cp1252ToUtf8(ReadText(indexFilePath)); }
  // Counts the entries in the test directory. A result of 1 means only the index is there, which
  // is how tests show that a write left no temporary file behind.
  size_t FilesInDir() { return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {})); }

  std::string dir_;
};

TEST_F(ChannelIndexTest, ReadsAnIndexThatOtherEditorsLeft) {
  // CR LF, accented names, a 9,000-byte comment, a 3,000-byte address and no
  // line end after the last line.
  WriteFileTo(indexFilePath, ReadText(std::string(FIXTURES_DIR) + "/index/odd.ini"));
  // Categories come back in file order, and lookups ignore case even for accented letters:
  // "NOTÍCIAS" finds "Notícias" and "CÂMERA" finds "Câmera".
  EXPECT_EQ(ListCategories(), (Names{Cp("Notícias"), Cp("Ação")}));
  EXPECT_EQ(ListChannels(Cp("NOTÍCIAS")), (Names{"Folha", Cp("Câmera"), "Longa"}));
  EXPECT_EQ(ChannelAddress(Cp("notícias"), Cp("CÂMERA")), "http://camera");
  EXPECT_EQ(ChannelAddress(Cp("Notícias"), "Longa"), "http://" + std::string(247, 'h'));
  EXPECT_EQ(ChannelAddress(Cp("Ação"), Cp("Última")), "http://ultima");
  EXPECT_EQ(ChannelAddress(Cp("Ação"), "Folha"), "") << "a channel of another category";
  EXPECT_TRUE(ListChannels("Nada").empty());
}

TEST_F(ChannelIndexTest, TheStarterIndexOffersSecureFeedsInEveryCategory) {
  indexFilePath = std::string(FIXTURES_DIR) + "/../../data/parlume.ini";
  Names categories = ListCategories();
  EXPECT_GE(categories.size(), 4u);
  for (const std::string& category : categories) {
    Names channels = ListChannels(category);
    EXPECT_GE(channels.size(), 2u) << category;
    for (const std::string& channel : channels) {
      EXPECT_EQ(ChannelAddress(category, channel).rfind("https://", 0), 0u) << channel;
    }
  }
}

TEST_F(ChannelIndexTest, EveryCategoryAndChannelIsReachable) {
  std::string index;
  char line[64];
  for (int n = 1; n <= 1001; ++n) {
    // The literal is split after "\xED" because 'c' is a hex digit. Joined, "\xEDc" would be read
    // as one longer escape.
    std::snprintf(line, sizeof line, "[Not\xED" "cia %04d]\n", n);
    index += line;
  }
  index += "[Canais]\n";
  for (int n = 1; n <= 2000; ++n) {
    std::snprintf(line, sizeof line, "Canal %04d=http://c/%d\n", n, n);
    index += line;
  }
  index += "Longo=http://" + std::string(287, 'x') + "\n";
  WriteFileTo(indexFilePath, index);
  Names categories = ListCategories();
  // There are 1,001 numbered categories plus "Canais", so 1002. Index 1000 is the 1,001st,
  // "Notícia 1001".
  ASSERT_EQ(categories.size(), 1002u);
  EXPECT_EQ(categories[1000], "Not\xED" "cia 1001");
  std::vector<TChannel> channels = ReadCategory("Canais");
  ASSERT_EQ(channels.size(), 2001u);
  EXPECT_EQ(channels[1999].name, "Canal 2000");
  EXPECT_EQ(channels[1999].address, "http://c/2000");
  // The "Longo" line is 300 characters: 6 for "Longo=" and 294 for the address. The address is
  // read back as 254 characters, and ChannelAddress gives the same cut value.
  EXPECT_EQ(channels[2000].address, "http://" + std::string(247, 'x')) << "300 characters read as 254";
  EXPECT_EQ(ChannelAddress("Canais", "Longo"), channels[2000].address);
}

TEST_F(ChannelIndexTest, ChangesKeepTheOrderOfTheFile) {
  // With no file, lists are empty and addresses are "". The first write makes the file with the
  // category header and the entry.
  EXPECT_TRUE(ListCategories().empty()) << "a missing file is an index without categories";
  EXPECT_EQ(ChannelAddress("Esportes", "Globo"), "");
  ASSERT_EQ(IndexChange::Kept, WriteChannel("Esportes", "Globo", "http://g"));
  EXPECT_EQ(Contents(), "[Esportes]\nGlobo=http://g\n") << "a write creates the file";

  // In this trace, "ESPORTES"/"globo" rewrites the existing line in place and keeps the file's
  // spelling. Lance goes at the end of its section, before the blank line. Ciência is new, so it
  // is appended after a blank line. Removing Único leaves "[Solo]" standing.
  // AddCategory("ciência") finds Ciência and adds nothing.
  Write("[Esportes]\nGlobo=http://g\nUOL=http://u\n\n[Solo]\nÚnico=http://1\n");
  EXPECT_EQ(IndexChange::Kept, WriteChannel("ESPORTES", "globo", "http://g2"));
  EXPECT_EQ(IndexChange::Kept, WriteChannel("Esportes", "Lance", "http://l"));
  EXPECT_EQ(IndexChange::Kept, WriteChannel(Cp("Ciência"), "C", ""));
  EXPECT_EQ(IndexChange::Kept, RemoveChannel(Cp("SOLO"), Cp("ÚNICO")));
  EXPECT_EQ(IndexChange::Kept, AddCategory(Cp("ciência")));
  EXPECT_EQ(IndexChange::Kept, AddCategory("Nova"));
  EXPECT_EQ(Contents(), "[Esportes]\nGlobo=http://g2\nUOL=http://u\nLance=http://l\n\n[Solo]\n\n[Ciência]\nC=\n\n"
                        "[Nova]\n");
  EXPECT_EQ(ListCategories(), (Names{"Esportes", "Solo", Cp("Ciência"), "Nova"}))
      << "the emptied category stays in the choice";
  // Removing a channel that is not there returns Kept and leaves the file as it was.
  EXPECT_EQ(IndexChange::Kept, RemoveChannel("Esportes", "Nada")) << "nothing to remove is no failure";
}

TEST_F(ChannelIndexTest, NamesThatTheFileCouldNotGiveBackAreRefused) {
  const std::string before = "[A]\nk=v\n";
  struct Case {
    const char* what;
    std::string category, channel, address;
  };
  // Each value would read back differently once written. "=" would split the key. A leading "["
  // (after trimming " [B") would look like a header. A line end would start a new line. A name of
  // blanks trims to nothing. Only "not Kept" is checked here, because the exact failure differs
  // between cases.
  const Case cases[] = {
      {"\"=\" in a channel name", "A", "x=y", "v"},
      {"a channel name beginning with \"[\"", "A", " [B", "v"},
      {"\"]\" in a category name", "A]B", "x", "v"},
      {"a line end in an address", "A", "x", "v\r\n[B]"},
      {"a line end in a channel name", "A", "x\ny", "v"},
      {"a channel name of blanks", "A", "  ", "v"},
  };
  for (const Case& c : cases) {
    Write(before);
    EXPECT_NE(IndexChange::Kept, WriteChannel(c.category, c.channel, c.address)) << c.what;
    EXPECT_EQ(Contents(), before) << c.what;
  }
  // A category name with "]" gets the specific BadCategory, and the file stays byte for byte.
  EXPECT_EQ(IndexChange::BadCategory, AddCategory("B]"));
  EXPECT_EQ(Contents(), before);
}

TEST_F(ChannelIndexTest, AChannelNameBeginningWithSemicolonStaysAChannel) {
  // The ";comment" line is not listed as a channel. " ;x" keeps its leading blank in the file, so
  // it is read back as the channel ";x". Writing ";X" then matches that line without regard to
  // case and replaces its address in place.
  Write("[A]\n;comment=not a channel\n");
  ASSERT_EQ(IndexChange::Kept, WriteChannel("A", " ;x", "http://1"));
  EXPECT_EQ(ListChannels("A"), (Names{";x"}));
  ASSERT_EQ(IndexChange::Kept, WriteChannel("A", ";X", "http://2"));
  EXPECT_EQ(ChannelAddress("A", ";x"), "http://2");
  EXPECT_EQ(Contents(), "[A]\n;comment=not a channel\n ;x=http://2\n");
}

// Needs POSIX: the failing writes come from a file size limit (setrlimit).
#ifndef _WIN32
TEST_F(ChannelIndexTest, AFailedWriteLeavesTheOldFileWhole) {
  const std::string before = "[Esportes]\nGlobo=http://g\nUOL=http://u\n";
  Write(before);
  // A file size limit makes every write fail part way, for root too.
  rlimit old_limit;
  // A 16-byte size limit is below the 39 bytes of `before`, so every rewrite fails part way.
  // SIGXFSZ is ignored so the write gets an error instead of the process being killed. Limit and
  // handler are restored before any check runs.
  getrlimit(RLIMIT_FSIZE, &old_limit);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = {16, old_limit.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  IndexChange wrote = WriteChannel("Esportes", "Lance", "http://l");
  IndexChange removed = RemoveChannel("Esportes", "Globo");
  IndexChange added = AddCategory("Nova");
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(wrote, IndexChange::NotSaved);
  EXPECT_EQ(removed, IndexChange::NotSaved);
  EXPECT_EQ(added, IndexChange::NotSaved);
  // All three changes fail, the old text is whole, and no temporary file remains.
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(FilesInDir(), 1u) << "no temporary file is left behind";
  // The directory does not exist, so the write cannot even start and reports NotSaved.
  indexFilePath = dir_ + "/gone/parlume.ini";
  EXPECT_EQ(WriteChannel("Esportes", "Lance", "http://l"), IndexChange::NotSaved) << "no directory";
}
#endif

#ifdef _WIN32
// Another program holds the index open as a search indexer or a virus scanner
// does: reading, sharing reading and writing but not deletion, so the index
// cannot be replaced while it holds it.
class HeldFile {
 public:
  // OPEN_EXISTING means a missing index gives INVALID_HANDLE_VALUE, which Holding reports as
  // false.
  explicit HeldFile(const std::string& path)
      : handle_(CreateFileW(korale::FileSystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() { Release(); }
  bool Holding() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Resetting the handle makes Release safe to repeat. The destructor after an explicit Release
  // closes nothing twice.
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

TEST_F(ChannelIndexTest, AWriteWaitsForAnotherProgramHoldingTheIndex) {
  const std::string before = "[Esportes]\nGlobo=http://g\n";
  Write(before);
  {
    // Let go while the write is under way: its temporary file stands beside
    // the index, and the replace has been refused for a while.
    HeldFile held(indexFilePath);
    ASSERT_TRUE(held.Holding());
    // `written` is atomic because the main thread sets it while the holder thread reads it.
    std::atomic<bool> written = false;
    std::string temporary;
    std::thread holder([&] {
      while (!written && FilesInDir() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        if (entry.path().filename() != "parlume.ini") temporary = entry.path().filename().string();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      held.Release();
    });
    IndexChange change = WriteChannel("Esportes", "Lance", "http://l");
    written = true;
    holder.join();
    EXPECT_EQ(change, IndexChange::Kept);
    EXPECT_EQ(temporary.rfind(".korale-", 0), 0u) << temporary << ": one left by a crash would never be cleared";
    EXPECT_EQ(Contents(), before + "Lance=http://l\n");
    EXPECT_EQ(FilesInDir(), 1u);
  }
  {
    // Held past the wait: an honest failure, the old index whole, nothing left behind.
    HeldFile held(indexFilePath);
    ASSERT_TRUE(held.Holding());
    // Here the handle is held for the whole call, so the write gives up with NotSaved.
    EXPECT_EQ(WriteChannel("Esportes", "UOL", "http://u"), IndexChange::NotSaved);
    EXPECT_EQ(Contents(), before + "Lance=http://l\n");
    EXPECT_EQ(FilesInDir(), 1u) << "no temporary file is left behind";
  }
  // The block's end ran ~HeldFile, which released the index.
  EXPECT_EQ(WriteChannel("Esportes", "UOL", "http://u"), IndexChange::Kept) << "once let go, the index is written";
}
#endif

// Needs POSIX: a symbolic link (MinGW's std::filesystem cannot make one).
#ifndef _WIN32
TEST_F(ChannelIndexTest, ALinkedIndexStaysALink) {
  std::filesystem::create_directory(dir_ + "/real");
  WriteFileTo(dir_ + "/real/index.ini", "[A]\nk=v\n");
  // The index path is a link. Writing through it changes the target and leaves the link itself in
  // place.
  std::filesystem::create_symlink(dir_ + "/real/index.ini", indexFilePath);
  ASSERT_EQ(IndexChange::Kept, WriteChannel("A", "j", "w"));
  EXPECT_TRUE(std::filesystem::is_symlink(indexFilePath));
  EXPECT_EQ(ReadText(dir_ + "/real/index.ini"), "[A]\nk=v\nj=w\n");
}
#endif

TEST_F(ChannelIndexTest, NamesLoseTheBlanksAroundThem) {
  Write("[Esportes]\nGlobo=http://g\n");
  EXPECT_EQ(IndexChange::Kept, AddCategory(" Esportes\t"));
  EXPECT_EQ(IndexChange::Kept, WriteChannel(" esportes ", " GLOBO ", " http://g2 "));
  EXPECT_EQ(Contents(), "[Esportes]\nGlobo=http://g2\n") << "no second category, no second channel";
  // TrimName removes blanks and tabs at both ends only; inner blanks stay.
  EXPECT_EQ(TrimName(" \t a b \t"), "a b");
}

TEST_F(ChannelIndexTest, AUtf8IndexIsOneIndexInOneEncoding) {
  // A Linux editor's index: UTF-8 with a byte-order mark.
  WriteFileTo(indexFilePath, "\xEF\xBB\xBF[Ciência]\nÓtimo=http://o\n");
  EXPECT_EQ(ListCategories(), (Names{Cp("Ciência")})) << "the mark does not hide the first category";
  EXPECT_EQ(ListChannels(Cp("CIÊNCIA")), (Names{Cp("Ótimo")}));
  EXPECT_EQ(IndexChange::Kept, WriteChannel(Cp("ciência"), Cp("Ação"), "http://a"));
  EXPECT_EQ(ReadText(indexFilePath), "\xEF\xBB\xBF[Ciência]\nÓtimo=http://o\nAção=http://a\n");
}

// Needs POSIX: file modes set with chmod, checked in a child made by fork.
#ifndef _WIN32
// Runs `operation` in a child process as an unprivileged user (root would pass
// every permission check); its result comes back as the exit code.
int AsUnprivilegedUser(const std::function<int()>& operation) {
  pid_t child = fork();
  if (child == 0) {
    // setgroups and setgid come before setuid, because a process that has given up root can no
    // longer change its groups. Exit code 100 reports that the drop failed.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(operation());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child that does not exit normally gives 101. An IndexChange result must fit in an exit code
  // to come back.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST_F(ChannelIndexTest, AnIndexThatCannotBeReadOrIsReadOnlyIsNeverWritten) {
  const std::string before = "[Esportes]\nGlobo=http://g\n";
  // The directory lets anyone replace files in it: only the file's own
  // permission may stop the change.
  std::filesystem::permissions(dir_, std::filesystem::perms::all);
  struct Case {
    const char* what;
    mode_t mode;
    std::function<IndexChange()> change;
    IndexChange expected;
  };
  // Mode 0000 must report Unreadable before anything is written. Mode 0444 can be read but must
  // report NotSaved.
  const Case cases[] = {
      {"create in an unreadable index", 0000, [] { return AddCategory("Nova"); }, IndexChange::Unreadable},
      {"include in an unreadable index", 0000, [] { return WriteChannel("Nova", "n", "http://n"); },
       IndexChange::Unreadable},
      {"remove from an unreadable index", 0000, [] { return RemoveChannel("Esportes", "Globo"); },
       IndexChange::Unreadable},
      {"include in a read-only index", 0444, [] { return WriteChannel("Esportes", "n", "http://n"); },
       IndexChange::NotSaved},
      {"remove from a read-only index", 0444, [] { return RemoveChannel("Esportes", "Globo"); },
       IndexChange::NotSaved},
      {"create in a read-only index", 0444, [] { return AddCategory("Nova"); }, IndexChange::NotSaved},
  };
  for (const Case& c : cases) {
    Write(before);
    chmod(indexFilePath.c_str(), c.mode);
    int result = AsUnprivilegedUser([&] { return static_cast<int>(c.change()); });
    EXPECT_EQ(result, static_cast<int>(c.expected)) << c.what;
    EXPECT_EQ(Contents(), before) << c.what;
    EXPECT_EQ(FilesInDir(), 1u) << c.what;
  }
  // Reading state is checked too: Unreadable for a 0000 file, and Missing once the file is gone.
  chmod(indexFilePath.c_str(), 0000);
  EXPECT_EQ(AsUnprivilegedUser([] { return static_cast<int>(ReadIndex().state); }),
            static_cast<int>(korale::FileState::Unreadable));
  std::filesystem::remove(indexFilePath);
  EXPECT_EQ(ReadIndex().state, korale::FileState::Missing);
}
#endif

class PrepareIndexTest : public ChannelIndexTest {
 protected:
  void SetUp() override {
    ChannelIndexTest::SetUp();
    // The user directory of each system: config/korale (Windows folds the case).
    testing_support::SetVariable("XDG_CONFIG_HOME", dir_ + "/config");
    testing_support::SetVariable("APPDATA", dir_ + "/config");
    testing_support::SetVariable("KORALE_ROOT", dir_ + "/share");
    std::filesystem::create_directories(dir_ + "/share");
    WriteFileTo(dir_ + "/share/parlume.ini", kStarter);
    indexFilePath = dir_ + "/config/korale/parlume.ini";
  }
  // The variables are cleared before the directory goes, so later tests do not see them.
  void TearDown() override {
    testing_support::ClearVariable("XDG_CONFIG_HOME");
    testing_support::ClearVariable("APPDATA");
    testing_support::ClearVariable("KORALE_ROOT");
    ChannelIndexTest::TearDown();
  }
  static constexpr const char* kStarter = "[Not\xED" "cias]\nG1=https://g1\n";
};

TEST_F(PrepareIndexTest, AFirstStartGetsTheStarterIndexOnce) {
  // PrepareIndexFile returns true only on the call that copied the starter. Every later call
  // returns false.
  EXPECT_TRUE(PrepareIndexFile()) << "no user directory, no index";
  EXPECT_EQ(ReadText(indexFilePath), kStarter);
  EXPECT_FALSE(PrepareIndexFile()) << "said once";
  WriteFileTo(indexFilePath, "[Mine]\n");
  EXPECT_FALSE(PrepareIndexFile());
  EXPECT_EQ(ReadText(indexFilePath), "[Mine]\n") << "an index of the user's is never replaced";
  // What cannot be read is not missing.
  std::filesystem::remove(indexFilePath);
  // A directory at the index path cannot be read but is not missing, so no starter is copied over
  // it.
  std::filesystem::create_directory(indexFilePath);
  EXPECT_FALSE(PrepareIndexFile());
  EXPECT_TRUE(std::filesystem::is_directory(indexFilePath));
}

TEST_F(PrepareIndexTest, WithoutAStarterNothingIsMade) {
  std::filesystem::remove(dir_ + "/share/parlume.ini");
  // With no starter, the call returns false, yet the user directory is still created.
  EXPECT_FALSE(PrepareIndexFile());
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/config/korale")) << "the user directory is made all the same";
  EXPECT_FALSE(std::filesystem::exists(indexFilePath));
}

TEST_F(PrepareIndexTest, OnlyOldTemporaryFilesOfTheIndexDirectoryAreRemoved) {
  std::string user = dir_ + "/config/korale", other = dir_ + "/other";
  std::filesystem::create_directories(user);
  std::filesystem::create_directories(other);
  // Both times come from file_time_type's own clock, so they are in the units last_write_time
  // sets. One is an hour past, one an hour ahead.
  auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  auto later = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
  struct Case {
    std::string path;
    std::filesystem::file_time_type written;
    bool removed;
  };
  // Removed here are only regular files whose names begin with ".korale-", in the index directory,
  // with an old write time. The name without the dot, other names, the same name in another
  // directory, and a directory named ".korale-dir" all stay.
  const Case cases[] = {
      {user + "/.korale-a1B2c3", long_ago, true},
      {user + "/.korale-x", long_ago, true},
      {user + "/.korale-n3w000", later, false},  // a write of a program that started after this one
      {user + "/korale-a1B2c3", long_ago, false},
      {user + "/KORALE.INI", long_ago, false},
      {other + "/.korale-a1B2c3", long_ago, false},
  };
  for (const Case& c : cases) {
    WriteFileTo(c.path, "x");
    std::filesystem::last_write_time(c.path, c.written);
  }
  std::filesystem::create_directory(user + "/.korale-dir");
  PrepareIndexFile();
  for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(c.path), !c.removed) << c.path;
  EXPECT_TRUE(std::filesystem::exists(user + "/.korale-dir"));
}

#ifdef _WIN32
// Windows users write DIRINDICE with backslashes: the index's directory is
// still the one cleaned and checked.
TEST_F(PrepareIndexTest, BackslashesSeparateTheIndexDirectory) {
  std::string user = dir_ + "/config/korale";
  std::filesystem::create_directories(user);
  WriteFileTo(user + "/.korale-a1B2c3", "x");
  std::filesystem::last_write_time(user + "/.korale-a1B2c3",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  // With backslashes, the index's directory must still be found. The old temporary file there is
  // cleared, and the starter is copied beside it.
  std::replace(indexFilePath.begin(), indexFilePath.end(), '/', '\\');
  EXPECT_TRUE(PrepareIndexFile());
  EXPECT_EQ(ReadText(user + "/parlume.ini"), kStarter);
  EXPECT_FALSE(std::filesystem::exists(user + "/.korale-a1B2c3"));
}
#endif

}  // namespace
