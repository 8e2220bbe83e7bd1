// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on the headless view: what the user sees and hears from
// start to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "test_support.h"

namespace {

using testing_support::ReadLines;
using testing_support::RunProgram;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parlume-e2e-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directories(dir_ + "/config/korale");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs parlume in the test directory with the key script; returns its exit
  // code. Variables in `env` stand before the usual ones.
  int RunParlume(const std::string& keys, std::vector<std::string> env = {}) {
    testing_support::WriteFileTo(dir_ + "/keys", keys);
    std::filesystem::current_path(dir_);
    env.insert(env.end(), {"XDG_CONFIG_HOME=" + dir_ + "/config", "KORALE_VIEW=headless", "KORALE_AUDIO=null",
                           "KORALE_KEYS=" + dir_ + "/keys", "KORALE_SCREEN=" + dir_ + "/screen",
                           "KORALE_TRACE=" + dir_ + "/trace"});
    return RunProgram({std::string(BIN_DIR) + "/parlume"}, env);
  }
  std::vector<std::string> Screen() { return ReadLines(dir_ + "/screen"); }
  std::vector<std::string> Trace() { return ReadLines(dir_ + "/trace"); }

  std::string dir_;
};

TEST_F(ProgramTest, GreetsAndEndsOnEscapeWithDefaults) {
  EXPECT_EQ(RunParlume("<ESC>"), 0);
  std::vector<std::string> screen = Screen();
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[0], "Parlume - versão 1.1");
  EXPECT_EQ(screen[1], "");
  // A first start makes the index from the starter one and says so once.
  EXPECT_EQ(screen[2], "Criei seu índice de canais com uma seleção inicial de notícias.");
  EXPECT_EQ(screen[3], "");
  EXPECT_EQ(screen[4], "Qual sua opção?");
  EXPECT_EQ(screen[5], "") << "two line ends follow the last prompt";
  EXPECT_EQ(screen[6], "Fim do processamento.");
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/config/korale/parlume.ini"));
  std::vector<std::string> trace = Trace();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front(), "title Parlume") << "the title is set before anything is said";
  auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < trace.size(); ++i) {
      if (trace[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
  };
  // The greeting is the recording PLINIC when the voice pack is built, else synthesized.
  int greeting = std::max(at("play PLINIC"), at("say Parlume - vers"));
  int version = at("say 1.1");
  int goodbye = std::max(at("play PLFIM"), at("say Fim do processamento."));
  EXPECT_GE(greeting, 0);
  EXPECT_GT(version, greeting);
  EXPECT_GT(goodbye, version);
}

// A new user hears the news reading from the first start; settings that
// exist, in the user directory or the start directory, are never changed.
TEST_F(ProgramTest, AFirstStartWritesTheStarterSettingsAndNeverChangesExistingOnes) {
  const std::string user = dir_ + "/config/korale/KORALE.INI";
  EXPECT_EQ(RunParlume("<ESC>"), 0);
  std::string written = testing_support::ReadText(user);
  EXPECT_NE(written.find("\nNOTICIAS=S\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\nPAUSAS=S\n"), std::string::npos) << written;

  testing_support::WriteFileTo(user, "[TRADUTOR]\nVELOCIDADE=2\n");
  EXPECT_EQ(RunParlume("<ESC>"), 0);
  EXPECT_EQ(testing_support::ReadText(user), "[TRADUTOR]\nVELOCIDADE=2\n");

  std::filesystem::remove(user);
  testing_support::WriteFileTo(dir_ + "/KORALE.INI", "[TRADUTOR]\nNOTICIAS=N\n");
  EXPECT_EQ(RunParlume("<ESC>"), 0);
  EXPECT_FALSE(std::filesystem::exists(user)) << "it would hide the start directory's settings";
}

TEST_F(ProgramTest, RecordedMessagesComeFromTheSoundDirectory) {
  std::filesystem::create_directories(dir_ + "/sons");
  for (const char* name : {"PLINIC", "PLFIM"}) testing_support::WriteFileTo(dir_ + "/sons/" + name + ".wav", "RIFF");
  testing_support::WriteFileTo(dir_ + "/config/korale/KORALE.INI",
                                            "[PARLUME]\nDIRPARLUME=" + dir_ + "/sons\n");
  EXPECT_EQ(RunParlume("<ESC>"), 0);
  std::vector<std::string> trace = Trace();
  auto plinic = std::find(trace.begin(), trace.end(), "play PLINIC");
  auto plfim = std::find(trace.begin(), trace.end(), "play PLFIM");
  ASSERT_NE(plinic, trace.end());
  ASSERT_NE(plfim, trace.end());
  EXPECT_LT(plinic, plfim);
}

// The speech and sound libraries are opened only when first needed; one that
// cannot be opened, or lacks a function, is the same as that part failing to
// start on the machine.
TEST_F(ProgramTest, AMissingSpeechOrSoundLibraryIsAPartThatCannotStart) {
  const char* sapi = "[TRADUTOR]\nSAPI=S\n[SERVFALA]\nTIPOSAPI=5\n";
  const struct {
    const char* soname;
    const char* settings;
    std::vector<std::string> env;
    std::vector<std::string> first_rows;
  } cases[] = {
    // The built-in synthesizer is espeak-ng: the program reports it cannot
    // start when it first needs it, after its recorded greeting.
    {"libespeak-ng.so.1", "", {}, {"Parlume - versão 1.1", "Erro de inicialização: 1"}},
    // The built-in voice reads in place of the speech service.
    {"libspeechd.so.2", sapi, {}, {"Parlume - versão 1.1"}},
    // The program runs silent.
    {"libSDL2-2.0.so.0", "", {"KORALE_AUDIO=sdl", "SDL_AUDIODRIVER=dummy"}, {"Parlume - versão 1.1"}},
  };
  for (const auto& c : cases) {
    for (bool loads : {false, true}) {
      SCOPED_TRACE(std::string(c.soname) + (loads ? " without its functions" : " that cannot be opened"));
      std::string libraries = dir_ + "/lib";
      std::filesystem::remove_all(libraries);
      testing_support::PlaceUnusableLibrary(libraries, c.soname, loads);
      testing_support::WriteFileTo(dir_ + "/config/korale/KORALE.INI", c.settings);
      std::vector<std::string> env = c.env;
      env.push_back("LD_LIBRARY_PATH=" + libraries);
      EXPECT_EQ(RunParlume("<ESC>", env), 0);
      std::vector<std::string> screen = Screen();
      screen.resize(std::max(screen.size(), c.first_rows.size()));
      EXPECT_EQ(std::vector<std::string>(screen.begin(), screen.begin() + static_cast<long>(c.first_rows.size())),
                c.first_rows);
    }
  }
}

}  // namespace
