// SPDX-License-Identifier: GPL-3.0-or-later
// What the user hears when the index does not keep a change: every operation
// that changes the index, the import too, and a name the file cannot hold
// (the operations themselves run on the real program in
// tests/e2e/index_editing_test.cpp).
#include "index/category_editing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include "catalogue/messages.h"
#include "index/channel_index.h"
#include "console/console.h"
#include "console/speech.h"
#include "index/changes_import.h"
#include "platform/text_conversion.h"
#include "test_support.h"
#include "platform/message_queue.h"
#include "platform/virtual_keys.h"

namespace {

using namespace parlume;

// A change that the index does not keep is never confirmed: the user hears
// why where "OK." or "Ok, removido" would be said.
class UnkeptChangeTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    korale::StartSpeech(3, Root() + "/no-recordings");
    korale::ConsoleClear();
    indexFilePath = Root() + "/parlume.ini";
    WriteFile(indexFilePath, kIndex);
    WriteFile(Root() + "/changes.txt", "[A]\nj=http://j\n");
  }
#ifndef _WIN32
  // Runs `body` with every file write failing part way.
  void RunUnwritable(const std::string& keys, const std::function<void()>& body) {
    rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = {1, old_limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    Run(keys, body);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
  }
#endif
  // What a message sounds like without its recording.
  static std::string Said(const char* key) { return "say " + korale::Cp1252ToUtf8(MessageText(key)); }
  bool HeardAny(const std::string& event) {
    std::vector<std::string> heard = Heard();
    return std::find(heard.begin(), heard.end(), event) != heard.end();
  }
  static constexpr const char* kIndex = "[A]\nk=http://k\n";
};

// Needs POSIX: the failing writes come from a file size limit (setrlimit).
#ifndef _WIN32
TEST_F(UnkeptChangeTest, EveryOperationSaysTheChangeWasNotSaved) {
  struct Case {
    const char* what;
    const char* keys;
    std::function<void()> body;
  };
  const Case cases[] = {
      {"include", "n<ENTER>http://n<ENTER><ENTER>", [] { IncludeChannels("A"); }},
      {"create", "Nova<ENTER>", [] { CreateCategory(); }},
      {"remove", "<ENTER>s<ESC>", [] { RemoveChannels("A"); }},
      {"edit", "http://novo<ESC>", [] { EditCategory("A"); }},
      {"import", "changes.txt<ENTER>S", [] { ImportChanges(); }},
  };
  for (const Case& c : cases) {
    WriteFile(indexFilePath, kIndex);
    RunUnwritable(c.keys, c.body);
    EXPECT_TRUE(HeardAny(Said("PLNAOGRV"))) << c.what;
    EXPECT_FALSE(HeardAny("say OK.")) << c.what;
    EXPECT_FALSE(HeardAny("say Ok, removido")) << c.what;
    EXPECT_EQ(testing_support::ReadText(indexFilePath), kIndex) << c.what;
  }
}
#endif

TEST_F(UnkeptChangeTest, ANameTheFileCannotHoldIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    const char* keys;
    std::function<void()> body;
    const char* reason;
    const char* not_asked;
  };
  const Case cases[] = {
      // Refused before the address is asked for.
      {"\"=\" in a channel name", "x=y<ENTER><ESC>", [] { IncludeChannels("A"); }, "PLNOMITE", "PLITEMCT"},
      {"a channel name beginning with \"[\"", " [x]<ENTER><ESC>", [] { IncludeChannels("A"); }, "PLNOMITE",
       "PLITEMCT"},
      {"\"]\" in a category name", "[x]<ENTER>", [] { CreateCategory(); }, "PLNOMCAT", "PLOK"},
  };
  for (const Case& c : cases) {
    Run(c.keys, c.body);
    EXPECT_TRUE(HeardAny(Said(c.reason))) << c.what;
    EXPECT_FALSE(HeardAny(Said(c.not_asked))) << c.what;
    EXPECT_FALSE(HeardAny("say OK.")) << c.what;
    EXPECT_EQ(testing_support::ReadText(indexFilePath), kIndex) << c.what;
  }
}

// What another program writes to the index while the form is open stays: the
// form's change is made to the file as it is when the form ends.
class EditFormTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    korale::StartSpeech(3, Root() + "/no-recordings");
    indexFilePath = Root() + "/parlume.ini";
    WriteFile(indexFilePath, "[A]\nk=http://k\n");
  }
  void TearDown() override {
    korale::SetMessageObserver(nullptr);
    ConsoleTest::TearDown();
  }
  // Writes the index as another program would, as ESC leaves the form.
  static void WriteMeanwhile(const korale::Message& message) {
    if (message.kind != korale::MessageKind::KeyDown || message.code != korale::VKEY_ESCAPE) return;
    testing_support::WriteFileTo(indexFilePath, "[A]\nk=http://k\n[B]\nm=http://m\n");
  }
};

TEST_F(EditFormTest, AChangeMadeWhileTheFormIsOpenIsKept) {
  korale::SetMessageObserver(WriteMeanwhile);
  Run("<C-Y>http://novo<ESC>", [] { EditCategory("A"); });
  EXPECT_EQ(testing_support::ReadText(indexFilePath), "[A]\nk=http://novo\n[B]\nm=http://m\n");
}

}  // namespace
