// SPDX-License-Identifier: GPL-3.0-or-later
// The program launcher: the program text's quoting rule, arguments that reach
// the program whole, and the foreground run that has ended when it returns.
#include "reading/launcher.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>

#include <csignal>
#endif

#include "platform/text_conversion.h"
#include "test_support.h"

namespace {

using Args = std::vector<std::string>;

class LauncherTest : public testing_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    std::filesystem::create_directories(Root() + "/com espaço");
    recorder_ = Root() + "/com espaço/rec";
    WriteFile(recorder_, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + Out() + "'\n", false);
#ifndef _WIN32
    chmod(recorder_.c_str(), 0755);
#endif
  }
  std::string Out() const { return Root() + "/args"; }

  std::string recorder_;
};

// Needs POSIX: the programs run are shell scripts made executable by chmod.
#ifndef _WIN32
TEST_F(LauncherTest, OptionsAfterAQuotedProgramGoBeforeTheArguments) {
  struct Case {
    std::string program;
    Args arguments;
    Args received;
  };
  const Case cases[] = {
    {"\"" + recorder_ + "\" -a", {"b"}, {"-a", "b"}},
    {"\"" + recorder_ + "\" -a", {}, {"-a"}},
    {" \t\"" + recorder_ + "\"   -a  -b \r\n", {"c"}, {"-a", "-b", "c"}},
    {"\"" + recorder_ + "\"", {"http://x.example/a b?c=\"d\"&e;f"}, {"http://x.example/a b?c=\"d\"&e;f"}},
    {"\"" + recorder_ + "\"", {"http://x.example/a\xE7\xE3o"}, {"http://x.example/a\xC3\xA7\xC3\xA3o"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    std::filesystem::remove(Out());
    int result = 0;
    // A text program runs in the foreground: it has ended when the call returns.
    Run("", [&] { result = parlume::RunProgramNormal(korale::Utf8ToCp1252(c.program), "", c.arguments,
                                                      parlume::LaunchMode::Text); });
    EXPECT_GT(result, 32);
    EXPECT_EQ(testing_support::ReadLines(Out()), c.received);
  }
}
#endif

TEST_F(LauncherTest, FailuresAnswer32OrLess) {
  const std::string cases[] = {"", "   ", Root() + "/nenhum", "\"" + Root() + "/com espaço/rec",
                               "\"" + Root() + "\""};
  for (const std::string& program : cases) {
    SCOPED_TRACE(program);
    int result = 99;
    Run("", [&] { result = parlume::RunProgram(korale::Utf8ToCp1252(program), "", {"x"}, parlume::LaunchMode::Text); });
    EXPECT_LE(result, 32);
    EXPECT_TRUE(Heard().empty()) << "nothing is said or traced";
    EXPECT_FALSE(std::filesystem::exists(Out()));
  }
}

// Needs POSIX: shell scripts made executable by chmod, and SIGINT handling.
#ifndef _WIN32
TEST_F(LauncherTest, TheWorkingDirectoryIsTheOneGiven) {
  WriteFile(Root() + "/pwd", "#!/bin/sh\npwd > '" + Out() + "'\n", false);
  chmod((Root() + "/pwd").c_str(), 0755);
  Run("", [&] { parlume::RunProgram(Root() + "/pwd", korale::Utf8ToCp1252(Root() + "/com espaço"), {},
                                    parlume::LaunchMode::Text); });
  EXPECT_EQ(testing_support::ReadLines(Out()), Args{Root() + "/com espaço"});
}

// The console ignores Ctrl+C only while the program it started has the terminal.
TEST_F(LauncherTest, InterruptHandlingComesBackAfterAForegroundRun) {
  struct sigaction before {}, after {};
  sigaction(SIGINT, nullptr, &before);
  Run("", [&] { parlume::RunProgram("\"" + recorder_ + "\"", "", {}, parlume::LaunchMode::Text); });
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}
#endif

}  // namespace
