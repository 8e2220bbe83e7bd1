// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the talking console and of the program share: a private
// user directory, the console run in the test's own process on the headless
// view, and the screen and trace read back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Sets or removes an environment variable of this process, on every system.
void SetVariable(const char* name, const std::string& value);
void ClearVariable(const char* name);

// A new directory of the caller's own under the system's temporary directory.
std::string NewTemporaryDirectory();

// While it lives, local time is three hours behind UTC with no summer time, as
// in most of Brazil; the zone before it comes back after.
class BrazilTime {
 public:
  BrazilTime();
  ~BrazilTime();
  BrazilTime(const BrazilTime&) = delete;
  BrazilTime& operator=(const BrazilTime&) = delete;

 private:
  std::string saved_;
  bool had_;
};

// Thrown by the program-exit hook, so a run that ends the program unwinds
// back into the test.
struct ProgramExited {
  int code;
};

// A fresh temporary directory used as the user directory (XDG_CONFIG_HOME/korale)
// and as the start directory. Removed at the end of the test.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The user directory's path (where KORALE.INI and the index live).
  std::string UserDir() const { return root_ + "/config/korale"; }
  const std::string& Root() const { return root_; }
  // Writes a file (UTF-8 text converted to Windows-1252 when `cp1252` is true).
  void WriteFile(const std::string& path, const std::string& text, bool cp1252 = true);
  void WriteSettings(const std::string& utf8_ini) { WriteFile(UserDir() + "/KORALE.INI", utf8_ini); }

  // Runs `body` with the key script; the trace is recorded from the start.
  // Returns the exit code when the program ended (the script ran out and the
  // window closed, or an exit), -1 when `body` returned.
  int Run(const std::string& keys, const std::function<void()>& body);

  // What the user saw and heard.
  std::vector<std::string> Screen() const;
  std::string Row(int row) const;  // 1-based
  std::vector<std::string> Heard() const { return heard_; }

 private:
  std::string root_;
  std::vector<std::string> heard_;
};

// Whether a program is on PATH.
bool ToolFound(const std::string& name);
// The first of `tools` that is not on PATH, or empty when all are.
std::string MissingTool(const std::vector<std::string>& tools);
// Under CI (CI=true) the set-up script has installed every tool the tests use.
bool RunningUnderCi();

// Run by the view and end-to-end tests: without one of the outside programs
// they drive, the test is skipped on a developer's machine and fails under CI,
// where a missing program means the set-up is broken, not that the test may
// pass unseen.
#define REQUIRE_TOOLS(...)                                                                       \
  if (const std::string missing_tool_ = ::testing_support::MissingTool({__VA_ARGS__});           \
      missing_tool_.empty()) {                                                                   \
  } else if (::testing_support::RunningUnderCi()) {                                              \
    FAIL() << missing_tool_ << " is not installed; scripts/install-deps.sh installs it";         \
  } else                                                                                         \
    GTEST_SKIP() << missing_tool_ << " is not installed"

// Runs a program and waits for it; returns its exit code.
// With `output`, the program's standard output and error go to that file and
// its input comes from /dev/null; a bare name is found on PATH.
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               const std::string& output = "");
// Puts in `dir` a library named `soname` that a program started with
// LD_LIBRARY_PATH=dir finds before the system's: with `loads`, a library that
// opens but has none of the wanted functions (the C library under that name),
// else one that cannot be opened at all.
void PlaceUnusableLibrary(const std::string& dir, const std::string& soname, bool loads);
std::string ReadText(const std::string& path);
// Each expected line of a trace is heard after the one before it; `matches`
// (exact equality when absent) tells whether a heard line is the expected one.
using TraceMatch = std::function<bool(const std::string& heard, const std::string& expected)>;
testing::AssertionResult HeardInOrder(const std::vector<std::string>& trace, const std::vector<std::string>& expected,
                                      const TraceMatch& matches = {});
// Writes bytes as they are.
void WriteFileTo(const std::string& path, const std::string& bytes);
std::vector<std::string> ReadLines(const std::string& path);

}  // namespace testing_support
