// SPDX-License-Identifier: GPL-3.0-or-later
// The classes of the lines of a changes file, and the tick of a long import
// (the import itself runs on the real program in tests/e2e/index_import_test.cpp).
#include "index/changes_import.h"

#include <gtest/gtest.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <algorithm>

#include "console/console.h"
#include "console/speech.h"
#include "index/channel_index.h"
#include "test_support.h"

namespace {

using namespace parlume;

TEST(ClassifyChangeLineTest, LinesAreClassifiedUntrimmed) {
  struct Case {
    const char* line;
    ChangeLine::Kind kind;
    const char* name;
    const char* address;
  };
  const Case cases[] = {
      {"", ChangeLine::Ignored, "", ""},
      {";Globo=http://g", ChangeLine::Ignored, "", ""},
      {"*Globo=http://g", ChangeLine::Ignored, "", ""},
      {"[Esportes]", ChangeLine::Category, "Esportes", ""},
      {"[Esportes", ChangeLine::Category, "Esporte", ""},  // the last character goes, whatever it is
      {"[Esportes] ", ChangeLine::Category, "Esportes]", ""},
      {"[", ChangeLine::Category, "", ""},
      {"[]", ChangeLine::Category, "", ""},
      {"Globo=http://g", ChangeLine::Entry, "Globo", "http://g"},
      {"a=b=c", ChangeLine::Entry, "a", "b=c"},
      {"Vazio=", ChangeLine::Entry, "Vazio", ""},
      {" Globo = http://g ", ChangeLine::Entry, " Globo ", " http://g "},
      {" ;Globo=http://g", ChangeLine::Entry, " ;Globo", "http://g"},
      {" [Esportes]", ChangeLine::Invalid, "", ""},
      {"=http://g", ChangeLine::Invalid, "", ""},
      {"sem igual", ChangeLine::Invalid, "", ""},
  };
  for (const Case& c : cases) {
    ChangeLine result = ClassifyChangeLine(c.line);
    EXPECT_EQ(result.kind, c.kind) << '"' << c.line << '"';
    EXPECT_EQ(result.name, c.name) << '"' << c.line << '"';
    EXPECT_EQ(result.address, c.address) << '"' << c.line << '"';
  }
}

class ImportTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    korale::StartSpeech(3, Root() + "/no-recordings");
    indexFilePath = Root() + "/parlume.ini";
    WriteFile(Root() + "/changes.txt", "[A]\nj=http://j\nk=http://k\n");
  }
  void TearDown() override {
    importTickMilliseconds = 1000;
    ConsoleTest::TearDown();
  }
  long Clicks() {
    std::vector<std::string> heard = Heard();
    return std::count(heard.begin(), heard.end(), "click");
  }
};

TEST_F(ImportTest, OnlyALongImportTicks) {
  Run("changes.txt<ENTER>S", [] { ImportChanges(); });
  EXPECT_EQ(Clicks(), 0) << "a quick import is silent";
  importTickMilliseconds = 0;  // every line takes "long"
  Run("changes.txt<ENTER>S", [] { ImportChanges(); });
  EXPECT_GE(Clicks(), 3);
  EXPECT_EQ(ListChannels("A"), (std::vector<std::string>{"j", "k"}));
}

#ifdef __linux__
// The index is read once and written once, however many entries come (the
// openings are counted with Linux's inotify).
TEST_F(ImportTest, TheIndexIsOpenedOnceForAWholeFile) {
  std::string changes = "[A]\n";
  for (int i = 0; i < 20; ++i) changes += "c" + std::to_string(i) + "=http://c" + std::to_string(i) + "\n";
  changes += "[B]\nb=http://b\n";
  WriteFile(Root() + "/changes.txt", changes);
  WriteFile(indexFilePath, "[A]\nc0=http://velho\n");
  // The kernel tells every opening of the file, whoever made it. Closings
  // are watched too: the kernel folds an event into an unread one just like it.
  int watcher = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watcher, 0);
  ASSERT_GE(inotify_add_watch(watcher, indexFilePath.c_str(), IN_OPEN | IN_CLOSE), 0);
  Run("changes.txt<ENTER>n", [] { ImportChanges(); });
  int opens = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = read(watcher, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len) {
      opens += (reinterpret_cast<inotify_event*>(at)->mask & IN_OPEN) != 0;
    }
  }
  close(watcher);
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(ListChannels("A").size(), 20u);
  EXPECT_EQ(ListChannels("B"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(korale::ProfileGet(ReadIndex(), "A", "c0").value_or(""), "http://velho") << "kept on No";
}
#endif

}  // namespace
