// SPDX-License-Identifier: GPL-3.0-or-later
// Programs started on Windows receive exactly the arguments given: a stand-in
// program (write_arguments.exe) writes back what its start-up code split
// from its command line.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.h"
#include "platform/text_conversion.h"
#include "test_support.h"

namespace {

using namespace korale;
using Args = std::vector<std::string>;

class WindowsShellTest : public testing_support::ConsoleTest {
 protected:
  std::string Output() const { return Root() + "/arguments"; }
  Args Command(const Args& arguments) const {
    Args argv = {std::string(TESTS_DIR) + "/write_arguments.exe", Output()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
  }
  // The arguments written back, each one UTF-8; nothing when no file came.
  Args Received() const {
    std::ifstream file(Output(), std::ios::binary);
    if (!file) return {"(no file)"};
    std::ostringstream bytes;
    bytes << file.rdbuf();
    Args args;
    std::string all = bytes.str();
    for (size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
      args.push_back(all.substr(start, end - start));
    }
    return args;
  }
};

// Windows-1252 in the program, UTF-8 as written back.
const Args kHard = {
  "plain",
  "two words",
  "",
  R"(http://a.example/"  --evil "x)",
  R"(C:\my dir\)",
  R"(a\\"b)",
  "tab\tand\nline",
  "a\xE7\xE3o \x80",
};
const Args kHardUtf8 = {
  "plain", "two words", "", R"(http://a.example/"  --evil "x)", R"(C:\my dir\)", R"(a\\"b)", "tab\tand\nline",
  "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC",
};

TEST_F(WindowsShellTest, ProgramRunInTheForegroundReceivesExactlyTheArgumentsGiven) {
  ASSERT_TRUE(RunInForeground(Command(kHard)));
  EXPECT_EQ(Received(), kHardUtf8);
}

TEST_F(WindowsShellTest, ProgramInAFolderWithBlanksIsTheProgramStarted) {
  std::string program = Root() + "/my programs/write arguments.exe";
  std::filesystem::create_directories(Root() + "/my programs");
  std::filesystem::copy_file(std::string(TESTS_DIR) + "/write_arguments.exe", program);
  ASSERT_TRUE(RunInForeground({program, Output(), "x y"}));
  EXPECT_EQ(Received(), Args{"x y"});
}

TEST_F(WindowsShellTest, DetachedProgramReceivesExactlyTheArgumentsGiven) {
  ASSERT_TRUE(StartDetached(Command(kHard)));
  // It runs on its own: the file is complete once the program has ended.
  for (int i = 0; i < 400 && Received() != kHardUtf8; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Received(), kHardUtf8);
}

TEST_F(WindowsShellTest, WhatCannotBeStartedFails) {
  EXPECT_FALSE(StartDetached({Root() + "/missing.exe", "x"}));
  EXPECT_FALSE(RunInForeground({}));
  // A NUL would cut the command line: the program would get other arguments.
  EXPECT_FALSE(RunInForeground(Command({std::string("a\0 --evil", 9)})));
  EXPECT_EQ(Received(), Args{"(no file)"});
}

// Nothing but a web address is handed to the shell from a feed; the refusal
// comes before any program would start.
TEST_F(WindowsShellTest, OnlyWebAddressesAreOpened) {
  for (const char* address : {"file:///C:/Windows/system32/calc.exe", R"(C:\Windows\system32\calc.exe)",
                              "calc.exe", "javascript:alert(1)", ""}) {
    EXPECT_FALSE(OpenWebAddress(address)) << address;
  }
}

}  // namespace
