// SPDX-License-Identifier: GPL-3.0-or-later
// What the end-to-end tests of the main menu and the channel index share: the
// real program run in a fresh directory with a key script, an index written
// before the run and read back after it, and what the user saw and heard.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_conversion.h"
#include "platform/trace.h"
#include "test_support.h"

namespace index_e2e {

class IndexProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parlume-index-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directories(dir_ + "/config/korale");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string IndexPath() const { return dir_ + "/config/korale/parlume.ini"; }
  // The index as UTF-8 text, stored in the program's code page.
  void WriteIndex(const std::string& utf8) { WriteBytes(IndexPath(), korale::Utf8ToCp1252(utf8)); }
  void WriteBytes(const std::string& path, const std::string& bytes) { testing_support::WriteFileTo(path, bytes); }
  // A file of the start directory (where typed relative names are found).
  void WriteStartFile(const std::string& name, const std::string& bytes) { WriteBytes(dir_ + "/" + name, bytes); }
  static std::string Fixture(const std::string& name) {
    return testing_support::ReadText(std::string(FIXTURES_DIR) + "/index/" + name);
  }
  // The index after the run, back in UTF-8.
  std::string Index() const { return korale::Cp1252ToUtf8(testing_support::ReadText(IndexPath())); }
  std::string IndexBytes() const { return testing_support::ReadText(IndexPath()); }

  // Runs parlume in the test directory with the key script; its exit code.
  // An unprivileged run is made as "nobody" when the tests run as root, who
  // would pass every permission check; the test directories are opened to it.
  int Run(const std::string& keys, bool unprivileged = false) {
    testing_support::WriteFileTo(dir_ + "/keys", keys);
    std::filesystem::current_path(dir_);
    std::vector<std::string> argv = {std::string(BIN_DIR) + "/parlume"};
    if (unprivileged && geteuid() == 0) {
      argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
        if (entry.is_directory()) std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
      }
      std::filesystem::permissions(dir_, std::filesystem::perms::all);
      testing_support::WriteFileTo(dir_ + "/screen", "");
      testing_support::WriteFileTo(dir_ + "/trace", "");
      for (const char* name : {"/keys", "/screen", "/trace"}) {
        std::filesystem::permissions(dir_ + name, std::filesystem::perms::all);
      }
    }
    int code = testing_support::RunProgram(
        argv,
        {"XDG_CONFIG_HOME=" + dir_ + "/config", "KORALE_VIEW=headless", "KORALE_AUDIO=null",
         "KORALE_KEYS=" + dir_ + "/keys", "KORALE_SCREEN=" + dir_ + "/screen", "KORALE_TRACE=" + dir_ + "/trace"});
    std::filesystem::current_path("/");
    screen_ = testing_support::ReadLines(dir_ + "/screen");
    screen_.resize(25);
    trace_ = testing_support::ReadLines(dir_ + "/trace");
    return code;
  }

  // What parlume-tool prints with the test's settings.
  std::string ToolOutput(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(BIN_DIR) + "/parlume-tool"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(testing_support::RunProgram(argv, {"XDG_CONFIG_HOME=" + dir_ + "/config"}, dir_ + "/tool-output"), 0);
    return testing_support::ReadText(dir_ + "/tool-output");
  }
  const std::vector<std::string>& Screen() const { return screen_; }
  std::string Row(int row) const { return screen_[static_cast<size_t>(row - 1)]; }
  const std::vector<std::string>& Trace() const { return trace_; }

  // The screen rows first..last, for one comparison with a table of rows.
  std::vector<std::string> Rows(int first, int last) const {
    return std::vector<std::string>(screen_.begin() + first - 1, screen_.begin() + last);
  }
  int Count(const std::string& event) const {
    return static_cast<int>(std::count(trace_.begin(), trace_.end(), event));
  }
  // Empty when the events were heard in this order (others may come between);
  // otherwise the first one missing.
  std::string MissingInOrder(const std::vector<std::string>& events) const {
    auto at = trace_.begin();
    for (const std::string& event : events) {
      at = std::find(at, trace_.end(), event);
      if (at == trace_.end()) return event;
      ++at;
    }
    return "";
  }

  std::string dir_;

 private:
  std::vector<std::string> screen_, trace_;
};

}  // namespace index_e2e
