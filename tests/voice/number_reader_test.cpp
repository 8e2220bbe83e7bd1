// SPDX-License-Identifier: GPL-3.0-or-later
#include "voice/number_reader.h"

#include <filesystem>
#include <functional>

#include "console/speech.h"
#include "platform/view.h"
#include "platform/text_conversion.h"
#include "platform/trace.h"
#include "platform/audio.h"
#include "recording_audio.h"
#include "test_support.h"

namespace {

using namespace korale;
using testing_support::ConsoleTest;
using Lines = std::vector<std::string>;

// Unlike SpokenNumber, NumberWords joins every group with "e" ("mil e duzentos e trinta e
// quatro"). It ends a round thousand with a blank and writes "tres" without an accent, though
// "milhão" keeps its own.
TEST(NumberWordsTest, PortugueseWordsByGroupsOfThree) {
  const struct {
    uint32_t n;
    const char* words;  // UTF-8
  } cases[] = {
    {0, "zero"},
    {1, "um"},
    {10, "dez"},
    {16, "dezesseis"},
    {17, "dezessete"},
    {20, "vinte"},
    {21, "vinte e um"},
    {100, "cem"},
    {101, "cento e um"},
    {110, "cento e dez"},
    {123, "cento e vinte e tres"},
    {200, "duzentos"},
    {400, "quatrocentos"},
    {1000, "mil "},
    {1001, "mil e um"},
    {1100, "mil e cem"},
    {1234, "mil e duzentos e trinta e quatro"},
    {2000, "dois mil "},
    {21000, "vinte e um mil "},
    {100000, "cem mil "},
    {101001, "cento e um mil e um"},
    {1000000, "um milhão "},
    {1000001, "um milhão e um"},
    {2500000, "dois milhões e quinhentos mil "},
    {1000000000, "um bilhão "},
    {4294967295u, "quatro bilhões duzentos e noventa e quatro milhões novecentos e sessenta e sete mil e duzentos e noventa e cinco"},
  };
  // The words come back in Windows-1252 and are converted for the UTF-8 literals.
  for (const auto& c : cases) EXPECT_EQ(Cp1252ToUtf8(NumberWords(c.n)), c.words) << c.n;
}

// Each place has its own word; the tens row is read from 10, not only above it.
TEST(OrdinalWordsTest, EachPlaceHasItsWord) {
  // The feminine changes the ending of each place word ("ducentésima décima"). Thousands above one
  // keep a cardinal before "milésimo".
  const struct {
    uint32_t n;
    bool feminine;
    const char* words;  // UTF-8
  } cases[] = {
    {1, false, "primeiro"},
    {9, false, "nono"},
    {10, false, "décimo"},
    {11, false, "décimo primeiro"},
    {10, true, "décima"},
    {20, false, "vigésimo"},
    {99, false, "nonagésimo nono"},
    {100, false, "centésimo"},
    {110, false, "centésimo décimo"},
    {210, true, "ducentésima décima"},
    {999, false, "noningentésimo nonagésimo nono"},
    {1000, false, "milésimo"},
    {1010, false, "milésimo décimo"},
    {2000, false, "dois milésimo"},
  };
  // Converted from Windows-1252 to compare with the accented UTF-8 literals.
  for (const auto& c : cases) EXPECT_EQ(Cp1252ToUtf8(OrdinalWords(c.n, c.feminine)), c.words) << c.n;
}

// SetUp runs the base first, because the letters folder and KORALE.INI go under its temporary user
// directory. The settings point DIRLETRAS at that folder before StartSpeech. Audio is recorded
// into `log_`. TearDown ends speech and puts the null audio device back before the base removes
// the directory.
class NumberReaderTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    HeadlessSetScript("");
    log_ = &testing_support::RecordAudio();
    letters_ = Root() + "/letras";
    std::filesystem::create_directories(letters_);
    WriteSettings("[TRADUTOR]\nDIRLETRAS=" + letters_ + "\n");
    StartSpeech(3, "");
  }
  void TearDown() override {
    EndSpeech();
    SetAudioDevice(nullAudio);
    ConsoleTest::TearDown();
  }
  // Writes `samples` bytes all equal to `value` with WriteWave's default format. The joined-sound
  // test shows that format opening as 11025 Hz, 8-bit, mono.
  void Word(const std::string& name, size_t samples = 10, uint8_t value = 50) {
    testing_support::WriteWave(letters_ + "/" + name + ".wav", std::vector<uint8_t>(samples, value));
  }
  void Words(std::initializer_list<const char*> names) {
    for (const char* name : names) Word(name);
  }
  // The first TakeTrace empties what came before, so only the lines from `body` are returned.
  Lines HeardDuring(const std::function<void()>& body) {
    TakeTrace();
    body();
    return TakeTrace();
  }
  std::string letters_;
  testing_support::AudioLog* log_;
};

// A file is named '_' plus at most eight letters of the word without accents: "dezessete" is
// "_dezeset" and "milhão" is "_milhao". With `feminine`, 21 ends in "_uma" and 2 is "_duas".
TEST_F(NumberReaderTest, WordFilesHaveShortNames) {
  Words({"_dezeset", "_dezesse", "_quatroc", "_um", "_milhao", "_vinte", "_e", "_uma", "_duas", "_dois"});
  const struct {
    uint32_t n;
    bool feminine;
    Lines heard;
  } cases[] = {
    {17, false, {"play _dezeset"}},
    {16, false, {"play _dezesse"}},
    {400, false, {"play _quatroc"}},
    {1000000, false, {"play _um", "play _milhao"}},
    {21, true, {"play _vinte", "play _e", "play _uma"}},
    {2, true, {"play _duas"}},
    {2, false, {"play _dois"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HeardDuring([&] { SayWords(NumberWords(c.n), c.feminine); }), c.heard) << c.n;
  }
}

// 300 + 200 + 100 samples go out as one sound opened once and written once. The last of the 100
// "_tres" samples is replaced by 128, leaving 99 of value 80.
TEST_F(NumberReaderTest, WordsAreJoinedIntoOneSound) {
  Word("_vinte", 300, 60);
  Word("_e", 200, 70);
  Word("_tres", 100, 80);
  SayWords("vinte e tres quatro", false);  // no file for "quatro": left out
  ASSERT_EQ(log_->opens.size(), 1u);
  EXPECT_EQ(log_->opens[0].rate, 11025);
  EXPECT_EQ(log_->opens[0].bits, 8);
  EXPECT_EQ(log_->opens[0].channels, 1);
  ASSERT_EQ(log_->writes.size(), 1u);
  std::vector<uint8_t> want(300, 60);
  want.insert(want.end(), 200, 70);
  want.insert(want.end(), 99, 80);
  want.push_back(128);  // the piece ends in silence
  EXPECT_EQ(log_->writes[0], want);
}

// 20000 + 20000 passes the room of 30000, so "_e" starts a second sound. The 45000-sample "_mil"
// cannot fit anywhere and is cut to 30000.
TEST_F(NumberReaderTest, LongSoundsAreSplitAt30000Samples) {
  Word("_cento", 20000, 60);
  Word("_e", 20000, 70);
  Word("_mil", 45000, 80);
  SayWords("cento e mil", false);
  ASSERT_EQ(log_->writes.size(), 3u);
  EXPECT_EQ(log_->writes[0].size(), 20000u);
  EXPECT_EQ(log_->writes[1].size(), 20000u);
  EXPECT_EQ(log_->writes[2].size(), 30000u);  // a longer word is cut to the room
}

// The voice pack's words are 16-bit at the synthesizer's rate: they join as
// the 8-bit ones do, the room is as long a sound, and a word of another
// format starts a sound of its own.
TEST_F(NumberReaderTest, WordsOfTheVoicePacksFormatJoinInIt) {
  // The room of 30000 samples at 11025 Hz lasts as long as 60000 16-bit samples at 22050 Hz, which
  // is 120000 bytes. So 40000 + 30000 = 70000 bytes join into one sound, written as 65534 + 4466.
  // The 200000-byte "_mil" is cut to 120000, written as 65534 + 54466.
  testing_support::WriteWave(letters_ + "/_cento.wav", std::vector<uint8_t>(40000, 1), 22050, 16);
  testing_support::WriteWave(letters_ + "/_e.wav", std::vector<uint8_t>(30000, 2), 22050, 16);
  testing_support::WriteWave(letters_ + "/_mil.wav", std::vector<uint8_t>(200000, 3), 22050, 16);
  Word("_um", 100, 4);
  SayWords("cento e um mil", false);
  ASSERT_EQ(log_->opens.size(), 3u);
  EXPECT_EQ(log_->opens[0].rate, 22050);
  EXPECT_EQ(log_->opens[0].bits, 16);
  EXPECT_EQ(log_->opens[1].bits, 8);
  EXPECT_EQ(log_->opens[2].bits, 16);
  std::vector<size_t> sizes;
  for (const auto& w : log_->writes) sizes.push_back(w.size());
  // 70000 bytes of the first sound go in pieces of at most 65534; the room of
  // 16-bit sound at 22050 per second is 120000 bytes.
  EXPECT_EQ(sizes, (std::vector<size_t>{65534, 4466, 256, 65534, 54466}));
}

// 1 and 0 take the singular "_hora" and "_minuto", and zero minutes are not said. Day 1 is
// "_primeir", other days cardinal. 1 March 1999 was a Monday, and no word file for it is written
// here. The year is read with "e" between every group, as NumberWords gives it.
TEST_F(NumberReaderTest, ClockSequences) {
  Words({"_uma", "_duas", "_zero", "_um", "_hora", "_horas", "_minuto", "_minutos", "_trinta", "_Sexta",
         "_Sabado", "_primeir", "_de", "_Marco", "_Feverei", "_dois", "_mil", "_e", "_vinte", "_quatro",
         "_novecen", "_noventa", "_nove", "_cinco"});
  const struct {
    const char* name;
    std::function<void()> say;
    Lines heard;
  } cases[] = {
    {"1:01", [] { SayTime(1, 1); }, {"play _uma", "play _hora", "play _um", "play _minuto"}},
    {"2:00", [] { SayTime(2, 0); }, {"play _duas", "play _horas"}},
    {"0:30", [] { SayTime(0, 30); }, {"play _zero", "play _hora", "play _trinta", "play _minutos"}},
    {"1 March 2024",
     [] { SayDate(1, 3, 2024); },
     {"play _Sexta", "play _primeir", "play _de", "play _Marco", "play _de", "play _dois", "play _mil", "play _e",
      "play _vinte", "play _e", "play _quatro"}},
    {"5 February 2000",
     [] { SayDate(5, 2, 2000); },
     {"play _Sabado", "play _cinco", "play _de", "play _Feverei", "play _de", "play _dois", "play _mil"}},
    {"1 March 1999 in full",
     [] { SayDate(1, 3, 1999); },
     {"play _primeir", "play _de", "play _Marco", "play _de", "play _mil", "play _e", "play _novecen", "play _e",
      "play _noventa", "play _e", "play _nove"}},
  };
  // Each case's trace alone is compared, with the case name shown on failure.
  for (const auto& c : cases) EXPECT_EQ(HeardDuring(c.say), c.heard) << c.name;
}

}  // namespace
