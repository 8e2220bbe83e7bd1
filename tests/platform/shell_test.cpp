// SPDX-License-Identifier: GPL-3.0-or-later
#include <chrono>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/shell.h"
#include "test_support.h"

namespace {

using namespace korale;
using Args = std::vector<std::string>;

// Blanks, tabs, CR and LF separate arguments. Quotes group text and are dropped, even in the
// middle of a word: a"b c"d becomes "ab cd". A pair of empty quotes gives an empty argument. An
// unclosed quote keeps the rest of the text, quote included, as one literal argument.
TEST(SplitProgramText, QuotesHoldAnArgumentTogether) {
  const struct { const char* text; Args args; } cases[] = {
    {"lynx -dump", {"lynx", "-dump"}},
    {"  \t\"/opt/my browser/run\" -a  \r\n", {"/opt/my browser/run", "-a"}},
    {"\"/opt/x\"", {"/opt/x"}},
    {"a\"b c\"d e", {"ab cd", "e"}},
    {"prog \"\" x", {"prog", "", "x"}},
    {"prog\t\tx", {"prog", "x"}},
    {"\"/opt/no end -a", {"\"/opt/no end -a"}},
    {"prog \"half open", {"prog", "\"half open"}},
    {"", {}},
    {"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitProgramText(c.text), c.args) << c.text;
}

class ShellTest : public testing_support::ConsoleTest {
 protected:
#ifndef _WIN32
  // A program that writes each argument on a line of `out`.
  std::string Recorder(const std::string& out) {
    std::string path = Root() + "/record";
    // The script writes to a ".part" file and renames it when done, so the output file only
    // appears once it is complete.
    WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + ".part'\nmv '" + out +
                        ".part' '" + out + "'\n", false);
    chmod(path.c_str(), 0755);
    return path;
  }

  std::vector<std::string> WaitForLines(const std::string& path) {
    // Polls up to 1000 times at 10 ms, about ten seconds, for the detached program's output file
    // to appear.
    for (int i = 0; i < 1000 && access(path.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return testing_support::ReadLines(path);
  }
#endif
};

// Needs POSIX: the program is a shell script made executable by chmod.
#ifndef _WIN32
TEST_F(ShellTest, ArgumentsReachTheProgramUntouched) {
  std::string out = Root() + "/args";
  std::string program = Recorder(out);
  // No shell: nothing is expanded, split or run; Windows-1252 arrives as UTF-8.
  Args args = {program, "$HOME", "a b", "x;touch " + Root() + "/owned", "*", "a\xE7\xE3o"};
  Run("", [&] { EXPECT_TRUE(StartDetached(args)); });
  EXPECT_EQ(WaitForLines(out), (Args{"$HOME", "a b", "x;touch " + Root() + "/owned", "*", "a\xC3\xA7\xC3\xA3o"}));
  // The "owned" file is absent, so the text after ';' never ran as a command.
  EXPECT_NE(access((Root() + "/owned").c_str(), F_OK), 0);
  ASSERT_EQ(Heard().size(), 1u);
  // rfind at position 0 tests for a prefix: the one line heard starts with "run", the program and
  // its first arguments.
  EXPECT_EQ(Heard()[0].rfind("run " + program + " $HOME a b", 0), 0u);
}
#endif

// The failures are an empty argument list, a missing program, a text that looks like an option and
// an empty text. Each one fails without a line being heard.
TEST_F(ShellTest, FailuresAreReportedAndNotTraced) {
  Run("", [&] {
    EXPECT_FALSE(StartDetached({}));
    EXPECT_FALSE(StartDetached({Root() + "/missing", "x"}));
    EXPECT_FALSE(OpenWithDesktop("--help"));
    EXPECT_FALSE(OpenWithDesktop(""));
  });
  EXPECT_TRUE(Heard().empty());
}

}  // namespace
