// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "platform/files.h"
#include "platform/text_encoding.h"
#include "platform/profile.h"
#include "platform/text_conversion.h"
#include "test_support.h"

namespace {

using korale::ProfileKeys;
using korale::ProfileRead;
using korale::ProfileSections;
using korale::ProfileWrite;

// Each test gets a fresh temporary directory holding at most the one profile file, and the
// directory is removed afterwards. Write and Contents go through binary streams, so CR bytes are
// kept as they are.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::NewTemporaryDirectory();
    path_ = dir_ + "/index.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string Contents() { return testing_support::ReadText(path_); }

  std::string dir_, path_;
};

// Section and key names match without regard to case. Blanks around names and values are trimmed,
// and the comment line is skipped. The later "[esportes]" block folds to the same name as the
// first, so it is never read.
TEST_F(ProfileTest, ReadsByWindowsRules) {
  Write("; a comment\n[Esportes]\n  Globo  =  http://a/b  \nUOL=http://u\n\n[economia]\nValor=http://v\n"
        "[esportes]\nGlobo=second section ignored\n");
  EXPECT_EQ(ProfileRead(path_, "ESPORTES", "globo").value(), "http://a/b");
  EXPECT_EQ(ProfileRead(path_, "economia", "VALOR").value(), "http://v");
  EXPECT_FALSE(ProfileRead(path_, "Esportes", "Valor").has_value());
  EXPECT_FALSE(ProfileRead(path_, "Nada", "Globo").has_value());
  // Listings keep the spelling and order of the first block, not the spelling that was asked for.
  EXPECT_EQ(ProfileKeys(path_, "esportes"), (std::vector<std::string>{"Globo", "UOL"}));
  EXPECT_EQ(ProfileSections(path_), (std::vector<std::string>{"Esportes", "economia"}));
}

TEST_F(ProfileTest, NamesFoldAccentedCapitals) {
  // Both the file and the names asked for are Windows-1252 bytes, so case folding has to cover
  // accented capitals as well as ASCII.
  Write(korale::Utf8ToCp1252("[Ciência]\nNotícias=x\n"));
  EXPECT_EQ(ProfileRead(path_, korale::Utf8ToCp1252("CIÊNCIA"), korale::Utf8ToCp1252("NOTÍCIAS")).value(), "x");
}

// A file that does not exist reads as empty instead of failing.
TEST_F(ProfileTest, MissingFileIsEmpty) {
  EXPECT_TRUE(ProfileSections(path_).empty());
  EXPECT_TRUE(ProfileKeys(path_, "a").empty());
  EXPECT_FALSE(ProfileRead(path_, "a", "b").has_value());
}

TEST_F(ProfileTest, OddInputIsReadWithoutHarm) {
  std::string long_line(100000, 'x');
  // Taken in order: a 100000-byte line with no '=', an unclosed "[B" header that still opens
  // section B, raw high bytes, a line with no '=', an empty key, and a last line with no newline.
  Write("[A]\r\nk=v\r\n" + long_line + "\r\n[B\r\nj=\xE9\xFF\r\nno equals sign\r\n=novalue\r\nlast=end");
  EXPECT_EQ(ProfileRead(path_, "A", "k").value(), "v");
  EXPECT_EQ(ProfileRead(path_, "B", "j").value(), "\xE9\xFF");
  EXPECT_EQ(ProfileRead(path_, "B", "last").value(), "end");
  // Both the line without '=' and the "=novalue" line with an empty key are left out of the key
  // list.
  EXPECT_EQ(ProfileKeys(path_, "B"), (std::vector<std::string>{"j", "last"}));
}

TEST_F(ProfileTest, WritesKeepOrderAndPlaces) {
  Write("[Esportes]\nGlobo=old\nUOL=u\n\n[Tecnologia]\nT=t\n");
  ASSERT_TRUE(ProfileWrite(path_, "esportes", "GLOBO", "new"));
  ASSERT_TRUE(ProfileWrite(path_, "Esportes", "Lance", "l"));
  ASSERT_TRUE(ProfileWrite(path_, "Ciencia", "C", "c"));
  // The changed key keeps its place and first spelling. The new key goes after the section's last
  // entry, before the blank line. The new section is appended after a blank line.
  EXPECT_EQ(Contents(), "[Esportes]\nGlobo=new\nUOL=u\nLance=l\n\n[Tecnologia]\nT=t\n\n[Ciencia]\nC=c\n");
  ASSERT_TRUE(korale::ProfileDeleteKey(path_, "ESPORTES", "uol"));
  // Adding a section that already exists under another case changes nothing; a new empty section
  // is written as a bare header.
  ASSERT_TRUE(korale::ProfileAddSection(path_, "tecnologia"));
  ASSERT_TRUE(korale::ProfileAddSection(path_, "Vazia"));
  EXPECT_EQ(Contents(), "[Esportes]\nGlobo=new\nLance=l\n\n[Tecnologia]\nT=t\n\n[Ciencia]\nC=c\n\n[Vazia]\n");
}

// Many changes to one document in memory, as an import makes them: entries
// added to a section followed by others are found at once and take their
// places at the write; a second block of the same section stays unread.
TEST_F(ProfileTest, ManyChangesInMemoryLandWhereSingleWritesWould) {
  // "[a]" repeats section A under case folding. Every change below lands in the first block, and
  // "x=dup" is never found.
  Write("[A]\na=1\n\n[B]\nb=1\n[a]\nx=dup\n");
  korale::ProfileDocument doc = korale::ProfileLoad(path_);
  ASSERT_TRUE(korale::ProfileSet(doc, "A", "n1", "1"));
  ASSERT_TRUE(korale::ProfileSet(doc, "b", "n2", "1"));
  // "N1" folds to the "n1" just added, so this replaces its value and keeps the first spelling.
  ASSERT_TRUE(korale::ProfileSet(doc, "a", "N1", "2"));
  ASSERT_TRUE(korale::ProfileSet(doc, "A", "x", "3"));
  ASSERT_TRUE(korale::ProfileSet(doc, "C", "c", "1"));
  ASSERT_TRUE(korale::ProfileSet(doc, "C", "d", "1"));
  EXPECT_EQ(korale::ProfileGet(doc, "A", "n1").value(), "2");
  EXPECT_EQ(korale::ProfileGet(doc, "A", "X").value(), "3");
  // At this point A holds a, n1 and x: three entries.
  EXPECT_EQ(korale::ProfileEntries(doc, "A").size(), 3u);
  korale::ProfileDelete(doc, "A", "a");
  ASSERT_TRUE(korale::ProfileSet(doc, "B", "n3", "1"));
  ASSERT_TRUE(korale::ProfileSave(path_, doc));
  // Entries added to A and B sit before the blank line or the next header. The new section C comes
  // last, with its two entries in order.
  EXPECT_EQ(Contents(), "[A]\nn1=2\nx=3\n\n[B]\nb=1\nn2=1\nn3=1\n[a]\nx=dup\n\n[C]\nc=1\nd=1\n");
}

// A new file is written with LF line ends.
TEST_F(ProfileTest, WriteCreatesTheFileAndKeepsCrLf) {
  ASSERT_TRUE(ProfileWrite(path_, "A", "k", "v"));
  EXPECT_EQ(Contents(), "[A]\nk=v\n");
  // This file uses CRLF and its last line has no line end. The next write adds CRLF to that line
  // and uses CRLF for the new one.
  Write("[A]\r\nk=v");
  ASSERT_TRUE(ProfileWrite(path_, "A", "j", "w"));
  EXPECT_EQ(Contents(), "[A]\r\nk=v\r\nj=w\r\n");
}

// Needs POSIX: the failing write comes from a file size limit (setrlimit).
#ifndef _WIN32
TEST_F(ProfileTest, FailedWriteLeavesTheOldFileWhole) {
  Write("[A]\nk=v\n");
  // A file size limit makes the write fail part way, for root too.
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // Past the size limit the kernel sends SIGXFSZ, which would end the test process. With the
  // signal ignored, the write call fails instead.
  signal(SIGXFSZ, SIG_IGN);
  // A 16-byte soft limit lets the old 9-byte content fit, but the write with a 100-byte value
  // fails part way. The hard limit is kept so the old limit can be restored.
  rlimit small = {16, old_limit.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  bool written = ProfileWrite(path_, "A", "k", std::string(100, 'x'));
  // The limit is restored before any check, so test output is not cut short.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_FALSE(written);
  EXPECT_EQ(Contents(), "[A]\nk=v\n");
  // A single entry means only index.ini is left in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "no temporary file is left";
}
#endif

// UTF-8 is chosen only when every byte forms valid UTF-8 and at least one byte is not ASCII; its
// text then comes back as Windows-1252. A leading mark is removed and flagged. Overlong forms,
// surrogates and cut sequences fall back to Windows-1252 with the bytes unchanged. So does a valid
// pair followed by a lone high byte.
TEST(TextEncodingTest, Utf8IsTakenOnlyWhenValidAndNotPlainAscii) {
  struct Case {
    const char* what;
    std::string bytes;
    korale::TextEncoding encoding;
    bool mark;
    std::string text;
  };
  const Case cases[] = {
      {"Windows-1252", "Ci\xEAncia", korale::TextEncoding::Cp1252, false, "Ci\xEAncia"},
      {"UTF-8", "Ciência", korale::TextEncoding::Utf8, false, "Ci\xEAncia"},
      {"plain ASCII", "[A]\nk=v", korale::TextEncoding::Cp1252, false, "[A]\nk=v"},
      {"a mark and ASCII", "\xEF\xBB\xBF[A]", korale::TextEncoding::Cp1252, true, "[A]"},
      {"a mark and UTF-8", "\xEF\xBB\xBF" "A\xC3\xA7\xC3\xA3o", korale::TextEncoding::Utf8, true, "A\xE7\xE3o"},
      {"an overlong form", "\xC0\xAF", korale::TextEncoding::Cp1252, false, "\xC0\xAF"},
      {"a surrogate", "\xED\xA0\x80", korale::TextEncoding::Cp1252, false, "\xED\xA0\x80"},
      {"a cut sequence at the end", "a\xC3", korale::TextEncoding::Cp1252, false, "a\xC3"},
      {"Windows-1252 that looks like UTF-8 in part", "\xC3\xA7 \xE9", korale::TextEncoding::Cp1252, false,
       "\xC3\xA7 \xE9"},
  };
  for (const Case& c : cases) {
    korale::DecodedText decoded = korale::DecodeText(c.bytes);
    EXPECT_EQ(decoded.encoding, c.encoding) << c.what;
    EXPECT_EQ(decoded.byte_order_mark, c.mark) << c.what;
    EXPECT_EQ(decoded.text, c.text) << c.what;
  }
}

TEST_F(ProfileTest, AUtf8FileIsReadAndWrittenBackInUtf8) {
  // A name outside Windows-1252 stays as it was on the lines not changed.
  Write("\xEF\xBB\xBF[Ciência]\r\nŐrség=http://o\r\nNotícias=http://n\r\n");
  // Names come back as Windows-1252 bytes, and the leading mark is not glued to the first
  // section's name.
  EXPECT_EQ(ProfileSections(path_), (std::vector<std::string>{"Ci\xEAncia"})) << "the mark hides nothing";
  EXPECT_EQ(ProfileRead(path_, "CI\xCANCIA", "NOT\xCD" "CIAS").value(), "http://n");
  ASSERT_TRUE(ProfileWrite(path_, "ci\xEAncia", "A\xE7\xE3o", "http://a"));
  ASSERT_TRUE(ProfileWrite(path_, "Ci\xEAncia", "not\xED" "cias", "http://n2"));
  // The mark, the CRLF line ends and the UTF-8 form all survive. The changed key keeps its
  // spelling, and the new key is converted to UTF-8 and appended.
  EXPECT_EQ(Contents(), "\xEF\xBB\xBF[Ciência]\r\nŐrség=http://o\r\nNotícias=http://n2\r\nAção=http://a\r\n");
}

TEST_F(ProfileTest, NewAndAsciiFilesAreWrittenInWindows1252) {
  // This only shows that a new file can be created; the next line overwrites it.
  ASSERT_TRUE(ProfileWrite(path_, "Ci\xEAncia", "k", "v"));
  Write("[A]\nk=v\n");
  ASSERT_TRUE(ProfileWrite(path_, "A\xE7\xE3o", "k", "v"));
  // The ASCII file counts as Windows-1252, so the accented section name is written as raw single
  // bytes.
  EXPECT_EQ(Contents(), "[A]\nk=v\n\n[A\xE7\xE3o]\nk=v\n");
}

TEST_F(ProfileTest, AFileThatCannotBeReadIsToldFromAMissingOne) {
  EXPECT_EQ(korale::ProfileLoad(path_).state, korale::FileState::Missing);
  // A directory at the file's path makes the load fail in a way that differs from a missing file.
  std::filesystem::create_directory(path_);
  korale::ProfileDocument doc = korale::ProfileLoad(path_);
  EXPECT_EQ(doc.state, korale::FileState::Unreadable);
  // The change is accepted in memory; only the save is refused.
  ASSERT_TRUE(korale::ProfileSet(doc, "A", "k", "v"));
  EXPECT_FALSE(korale::ProfileSave(path_, doc)) << "an unreadable file is never replaced";
  EXPECT_TRUE(std::filesystem::is_directory(path_));
}

TEST_F(ProfileTest, SettingsWithAByteOrderMarkKeepTheirFirstSection) {
  // The mark sits directly before the first header, so the header still has to be recognised as a
  // section.
  Write("\xEF\xBB\xBF[KORALE]\r\nPGMKORALE=/opt/korale\r\n");
  EXPECT_EQ(ProfileRead(path_, "korale", "pgmkorale").value(), "/opt/korale");
}

}  // namespace
