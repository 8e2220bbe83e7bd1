// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/synthesizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "console/key_queue.h"
#include "console/speech.h"
#include "console/wave_player.h"
#include "platform/view.h"
#include "platform/audio.h"
#include "platform/speech_libraries.h"
#include "recording_audio.h"
#include "test_support.h"

namespace {

using namespace korale;
using testing_support::ConsoleTest;
using Lines = std::vector<std::string>;

const std::string kData = std::string(FIXTURES_DIR) + "/../../data/";

// The character sounds of c, p and f: each a run of its own sample value, so
// they can be told apart from speech among the buffers played.
const struct {
  int code;
  uint8_t value;
} kLetters[] = {{'c', 201}, {'p', 202}, {'f', 203}};
constexpr size_t kLetterSamples = 300;

class SynthesizerTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    HeadlessSetScript("");
    log_ = &testing_support::RecordAudio();
    std::filesystem::create_directories(Root() + "/letras");
    for (const auto& letter : kLetters) {
      testing_support::WriteWave(Root() + "/letras/_" + std::to_string(letter.code) + ".wav",
                                 std::vector<uint8_t>(kLetterSamples, letter.value));
    }
    std::filesystem::create_directories(Root() + "/difones");
    for (const char* file : {"regras.rgr", "portug.exc"}) {
      std::filesystem::copy_file(kData + file, Root() + "/difones/" + file);
    }
  }
  void TearDown() override {
    EndSpeech();
    SetAudioDevice(nullAudio);
    ConsoleTest::TearDown();
  }
  void UseSettings(const std::string& synthesizer = "") {
    WriteSettings("[TRADUTOR]\nDIRLETRAS=" + Root() + "/letras\nDIRDIFONES=" + Root() + "/difones\n" +
                  "[SINTETIZADOR]\n" + synthesizer);
  }
  // The buffers played, in order: a character sound by its letter, and each
  // stretch of synthesized speech as "speech".
  Lines Played() const {
    Lines played;
    for (const std::vector<uint8_t>& write : log_->writes) {
      std::string what = "speech";
      for (const auto& letter : kLetters) {
        if (write.size() >= kLetterSamples &&
            std::all_of(write.begin(), write.begin() + kLetterSamples - 1,
                        [&](uint8_t b) { return b == letter.value; })) {
          what = std::string(1, static_cast<char>(letter.code));
        }
      }
      if (what != "speech" || played.empty() || played.back() != "speech") played.push_back(what);
    }
    return played;
  }
  // The longest run of silent samples in 16-bit speech, in milliseconds.
  int LongestSilence() const {
    std::vector<uint8_t> bytes = log_->AllBytes();
    size_t longest = 0, run = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      run = bytes[i] == 0 && bytes[i + 1] == 0 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return static_cast<int>(longest * 1000 / EspeakSampleRate());
  }
  testing_support::AudioLog* log_;
};

TEST_F(SynthesizerTest, StartAnswersWhetherTheVoiceAndTheTranslatorFilesOpen) {
  const struct {
    const char* missing;   // file taken out of the diphone directory
    const char* settings;  // the SINTETIZADOR section at speed 3
    int code;
  } cases[] = {
    {"", "", 0},
    {"regras.rgr", "", 2},
    {"portug.exc", "", 2},
    {"", "DIFONES3=nenhuma-voz\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.missing) + " " + c.settings);
    UseSettings(c.settings);
    std::string moved = Root() + "/" + c.missing;
    if (*c.missing) std::filesystem::rename(Root() + "/difones/" + c.missing, moved);
    SynthesizerSettings settings;
    settings.database = c.code == 1 ? "nenhuma-voz" : "";
    // The voice opens in the background: whether it did is known when ready.
    int code = StartSynthesizer(settings);
    if (code == 0) code = SynthesizerReady();
    EXPECT_EQ(code, c.code);
    CloseSynthesizer();
    if (c.code != 0) {
      // Speech shows the failure and ends the program after a line.
      int exit_code = Run("<ENTER>", [] {
        StartSpeech(3, "");
        Speak("Bom dia");
      });
      EXPECT_NE(exit_code, -1);
      EXPECT_EQ(Row(1), "Erro de inicialização: " + std::to_string(c.code));
      EXPECT_EQ(Row(2), c.code == 1 ? "Banco de dados de voz: nenhuma-" : "Banco de dados de voz:");
    }
    if (*c.missing) std::filesystem::rename(moved, Root() + "/difones/" + c.missing);
  }
}

TEST_F(SynthesizerTest, DiphoneDirectoryDefaultsToTheKoraleRoot) {
  WriteSettings("[TRADUTOR]\nDIRLETRAS=" + Root() + "/letras\n");
  const char* old_root = std::getenv("KORALE_ROOT");
  std::string saved = old_root ? old_root : "";
  std::filesystem::create_directories(Root() + "/korale/som");
  testing_support::SetVariable("KORALE_ROOT", Root() + "/korale");
  EXPECT_EQ(StartSynthesizer({}), 2);
  std::filesystem::rename(Root() + "/difones", Root() + "/korale/som/difones");
  EXPECT_EQ(StartSynthesizer({}), 0);
  CloseSynthesizer();
  if (old_root) testing_support::SetVariable("KORALE_ROOT", saved);
  else testing_support::ClearVariable("KORALE_ROOT");
}

TEST_F(SynthesizerTest, SpelledWordPlaysItsCharacterSoundsInOrder) {
  UseSettings();
  StartSpeech(3, "");
  Run("", [] { Speak("o CPF dela"); });
  EXPECT_EQ(Played(), (Lines{"speech", "c", "p", "f", "speech"}));
  // The trace holds the text as said, not the sounds it was made of.
  EXPECT_EQ(Heard(), Lines{"say o CPF dela"});
}

TEST_F(SynthesizerTest, PauseBetweenWordsIsSilenceOfItsLength) {
  const struct {
    const char* settings;
    int at_least, below;
  } cases[] = {
    {"", 0, 300},
    {"INTERPAL3=400\n", 400, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    UseSettings(c.settings);
    StartSpeech(3, "");
    log_->writes.clear();
    Run("", [] { Speak("bom dia"); });
    EXPECT_GE(LongestSilence(), c.at_least);
    EXPECT_LT(LongestSilence(), c.below);
    EndSpeech();
  }
}

TEST_F(SynthesizerTest, KeyStopsAPhraseAtOnce) {
  const struct {
    const char* text;
    size_t buffers;  // played before the key came: the device holds them all
  } cases[] = {
    {"CPF bom dia, fim.", 1},                          // during a character sound
    {"bom dia a todos os que ouvem, fim.", 4},         // during speech, with every slot full
  };
  UseSettings();
  StartSpeech(3, "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    log_->writes.clear();
    log_->resets = 0;
    log_->hold = true;
    Run("<NOW>x", [&] { Speak(c.text); });
    EXPECT_EQ(log_->writes.size(), c.buffers);
    EXPECT_GE(log_->resets, 1);
    // Nothing after the phrase was said: the comma would be named.
    EXPECT_EQ(Heard(), Lines{"say " + std::string(c.text)});
    EXPECT_TRUE(ConsoleKeyReady());
    EXPECT_EQ(ConsoleGetKey(), 'x');
    log_->hold = false;
  }
}

}  // namespace
