// SPDX-License-Identifier: GPL-3.0-or-later
// The real program greeting with recordings that hold a stretch at the lowest
// level while period dropping is on: it once died at start-up there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "test_support.h"

namespace {

using testing_support::ReadLines;
using testing_support::RunProgram;

class SilentRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parlume-e2e-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directories(dir_ + "/config/korale");
    std::filesystem::create_directories(dir_ + "/sons");
    // The smallest piece that is searched, 1000 samples all 0; then voiced
    // sound with a peak every 100 samples that ends at the lowest level.
    std::filesystem::copy_file(FIXTURES_DIR "/voice/silent.wav", dir_ + "/sons/PLINIC.wav");
    std::filesystem::copy_file(FIXTURES_DIR "/voice/voiced_then_silent.wav", dir_ + "/sons/PLFIM.wav");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs parlume to its end with period dropping on or off; answers the exit
  // code, and the bytes played in `captured`.
  int RunWithDropping(bool drop, uintmax_t& captured) {
    testing_support::WriteFileTo(dir_ + "/config/korale/KORALE.INI",
                                 "[PARLUME]\nDIRPARLUME=" + dir_ + "/sons\n[SINTETIZADOR]\nCORTAFALA3=" +
                                     (drop ? "S" : "N") + "\n");
    testing_support::WriteFileTo(dir_ + "/keys", "<ESC>");
    std::filesystem::current_path(dir_);
    std::string capture = dir_ + (drop ? "/dropped.wav" : "/whole.wav");
    int code = RunProgram({std::string(BIN_DIR) + "/parlume"},
                          {"XDG_CONFIG_HOME=" + dir_ + "/config", "KORALE_VIEW=headless",
                           "KORALE_AUDIO=capture:" + capture, "KORALE_KEYS=" + dir_ + "/keys",
                           "KORALE_SCREEN=" + dir_ + "/screen", "KORALE_TRACE=" + dir_ + "/trace"});
    captured = std::filesystem::exists(capture) ? std::filesystem::file_size(capture) : 0;
    return code;
  }

  std::string dir_;
};

TEST_F(SilentRecordingTest, StartsAndEndsCleanWithPeriodDropping) {
  uintmax_t whole = 0, dropped = 0;
  ASSERT_EQ(RunWithDropping(false, whole), 0);
  ASSERT_EQ(RunWithDropping(true, dropped), 0);
  std::vector<std::string> trace = ReadLines(dir_ + "/trace");
  EXPECT_NE(std::find(trace.begin(), trace.end(), "play PLINIC"), trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "play PLFIM"), trace.end());
  std::vector<std::string> screen = ReadLines(dir_ + "/screen");
  ASSERT_GE(screen.size(), 6u);
  EXPECT_EQ(screen[5], "Fim do processamento.");
  // Periods were dropped from the voiced part, so less sound was played.
  EXPECT_LT(dropped, whole);
  EXPECT_GT(dropped, 44u);
}

}  // namespace
