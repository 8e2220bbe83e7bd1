// SPDX-License-Identifier: GPL-3.0-or-later
// What a listener hears of news text, through parlume-tool and the user's
// KORALE.INI: the literal reading by default, the news reading and
// punctuation as pauses when the settings ask for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "test_support.h"

namespace {

using testing_support::ReadText;
using testing_support::RunProgram;

// Each test gets its own temporary folder, whose config tree holds the KORALE.INI that
// parlume-tool reads through XDG_CONFIG_HOME; TearDown removes the whole folder.
class HeardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/parlume-heard-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directories(dir_ + "/config/korale");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Rewrites the whole file under a [TRADUTOR] heading, so each call drops whatever an earlier
  // call set; other sections can follow inside the text passed in, as
  // PausesAreHeardInTheCapturedSound does.
  void Settings(const std::string& tradutor) {
    testing_support::WriteFileTo(dir_ + "/config/korale/KORALE.INI", "[TRADUTOR]\n" + tradutor);
  }
  int Tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{std::string(BIN_DIR) + "/parlume-tool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The tool's standard output goes to dir_/out, which Words reads back and which each call
    // overwrites.
    return RunProgram(argv, {"XDG_CONFIG_HOME=" + dir_ + "/config"}, dir_ + "/out");
  }
  std::string Words(const std::string& text) {
    EXPECT_EQ(Tool({"words", text}), 0);
    std::string out = ReadText(dir_ + "/out");
    // Only one trailing newline is dropped, so a reading that is itself empty still compares as
    // "".
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  std::string dir_;
};

TEST_F(HeardTest, NewsReadingIsChosenInTheSettings) {
  const struct {
    const char* text;
    const char* literal;
    const char* news;
  } cases[] = {
    {"2.000 pessoas", "dois ponto zero zero zero pessoas", "dois mil pessoas"},
    {"R$ 1.234,56", "R cifrão um ponto duzentos e trinta e quatro vírgula cinquenta e seis",
     "mil duzentos e trinta e quatro reais e cinquenta e seis centavos"},
    {"alta de 3,5%", "alta de três vírgula cinco por cento", "alta de três vírgula cinco por cento"},
    {"US$ 3 bilhões", "US cifrão três bilhões", "três bilhões de dólares"},
    {"€ 5", "€ cinco", "cinco euros"},
    {"1234567", "um dois três quatro cinco seis sete",
     "um milhão duzentos e trinta e quatro mil quinhentos e sessenta e sete"},
    {"às 15h30", "às quinze h trinta", "às quinze e trinta"},
    {"às 15h", "às quinze h", "às quinze horas"},
    {"10/12/2026", "dez barra doze barra dois mil e vinte e seis", "dez de dezembro de dois mil e vinte e seis"},
    {"COVID-19", "COVID menos dezenove", "COVID dezenove"},
    {"o Sr. Lima", "o Sr ponto Lima", "o senhor Lima"},
    {"120 km/h", "cento e vinte km barra h", "cento e vinte quilômetros por hora"},
    {"Gol \xF0\x9F\x98\x80 agora", "Gol ¿ agora", "Gol agora"},
    // The readings both keep.
    {"007", "zero zero sete", "zero zero sete"},
    {"1º lugar", "primeiro lugar", "primeiro lugar"},
  };
  // The file is not written yet here, so this pass hears the default reading, which must be the
  // literal one.
  for (const auto& c : cases) EXPECT_EQ(Words(c.text), c.literal) << c.text << " (literal)";
  Settings("NOTICIAS=S\n");
  for (const auto& c : cases) EXPECT_EQ(Words(c.text), c.news) << c.text << " (news)";
  // NOTICIAS=N must give the literal reading back, not just the absence of the key.
  Settings("NOTICIAS=N\n");
  EXPECT_EQ(Words("2.000"), "dois ponto zero zero zero");
}

TEST_F(HeardTest, PunctuationAsPausesIsChosenInTheSettings) {
  const char* text = "Fim. Novo, disse (hoje): g1.com.br";
  EXPECT_EQ(Words(text), "Fim ponto Novo vírgula disse abre parênteses hoje fecha parênteses dois pontos "
                         "g um ponto com ponto br");
  // With pauses on, the full stop, comma, brackets and colon turn into silence, while the dots
  // inside the address still say "ponto".
  Settings("PAUSAS=S\n");
  // A sign that gives no pause is still named, or it would vanish.
  EXPECT_EQ(Words(text), "Fim Novo disse hoje g um ponto com ponto br");
}

// Treats the file as a canonical WAV whose 44-byte header comes before little-endian 16-bit
// samples; it reads no header field itself.
std::vector<int16_t> Samples16(const std::string& wav) {
  std::string bytes = ReadText(wav);
  std::vector<int16_t> samples;
  // The at + 1 bound drops a last odd byte instead of reading past the end.
  for (size_t at = 44; at + 1 < bytes.size(); at += 2) {
    samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8));
  }
  return samples;
}

// Speech level in dB: the mean power of the 20 ms frames (at 22050 per
// second) within 35 dB of the loudest.
double SpeechLevel(const std::vector<int16_t>& samples) {
  std::vector<double> powers;
  // 441 samples are 20 ms at 22050 per second; a last part-frame shorter than that is left out.
  for (size_t at = 0; at + 441 <= samples.size(); at += 441) {
    double sum = 0;
    for (size_t i = at; i < at + 441; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    powers.push_back(sum / 441);
  }
  if (powers.empty()) return 0;
  double loudest = *std::max_element(powers.begin(), powers.end());
  double sum = 0;
  int active = 0;
  for (double p : powers) {
    // Ten to the power -3.5 is 35 dB below the loudest frame: with a loudest power of 1e8, frames
    // above about 31623 count as speech and quieter ones as pauses.
    if (p > loudest * std::pow(10.0, -3.5)) {
      sum += p;
      ++active;
    }
  }
  return 10 * std::log10(sum / active);
}

// A recorded word heard among synthesized speech is neither louder nor softer:
// recordings and the synthesizer share one level and one format.
TEST_F(HeardTest, RecordedWordsAreAsLoudAsTheSynthesizer) {
  std::string letters = std::string(SHARE_DIR) + "/som/letras/";
  if (!std::filesystem::exists(letters + "_46.wav")) GTEST_SKIP() << "no voice pack";
  // An empty [TRADUTOR] section leaves every translator setting at its default for both
  // synthesized phrases.
  Settings("");
  ASSERT_EQ(Tool({"say", "O presidente disse que o pais vai crescer mais este ano com novas regras", dir_ + "/a.wav"}), 0);
  ASSERT_EQ(Tool({"say", "Bom dia a todos", dir_ + "/b.wav"}), 0);
  double synthesized = (SpeechLevel(Samples16(dir_ + "/a.wav")) + SpeechLevel(Samples16(dir_ + "/b.wav"))) / 2;
  // The last name climbs out of letras into the parlume folder, so a menu recording is checked
  // next to the letter and word recordings.
  for (const char* name : {"_44", "_46", "_63", "_MENOS", "_um", "_quatroc", "_65", "_FON65", "../parlume/PLINIC"}) {
    std::string file = letters + name + ".wav";
    std::string bytes = ReadText(file);
    ASSERT_GT(bytes.size(), 44u) << name;
    // Offset 34 of a canonical WAV header is bits per sample, and 24–25 are the low two bytes of
    // the sample rate.
    EXPECT_EQ(static_cast<uint8_t>(bytes[34]), 16) << name << " is 16-bit";
    EXPECT_EQ(static_cast<uint8_t>(bytes[24]) | static_cast<uint8_t>(bytes[25]) << 8, 22050) << name;
    EXPECT_NEAR(SpeechLevel(Samples16(file)), synthesized, 1.0) << name;
  }
}

// The longest run of samples near silence in a 16-bit capture, in seconds.
double LongestSilence(const std::string& wav) {
  std::string bytes = ReadText(wav);
  if (bytes.size() <= 44) return 0;
  // Three bytes of the rate field are enough for any rate below 16,777,216.
  uint32_t rate = static_cast<uint8_t>(bytes[24]) | static_cast<uint8_t>(bytes[25]) << 8 |
                  static_cast<uint8_t>(bytes[26]) << 16;
  size_t longest = 0, run = 0, first_loud = 0, last_loud = 0;
  size_t count = (bytes.size() - 44) / 2;
  std::vector<bool> quiet(count);
  for (size_t i = 0; i < count; ++i) {
    int16_t s = static_cast<int16_t>(static_cast<uint8_t>(bytes[44 + 2 * i]) |
                                     static_cast<uint8_t>(bytes[45 + 2 * i]) << 8);
    // A sample quieter than 300 counts as silence, which lets low noise inside a pause still count
    // as quiet.
    quiet[i] = std::abs(s) < 300;
    if (!quiet[i]) {
      // A first_loud of 0 also stands for "none yet", which gives the same result when sample 0 is
      // itself loud.
      if (first_loud == 0) first_loud = i;
      last_loud = i;
    }
  }
  // Only silence between sounds counts, not the ends.
  for (size_t i = first_loud; i <= last_loud; ++i) {
    run = quiet[i] ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return static_cast<double>(longest) / rate;
}

TEST_F(HeardTest, PausesAreHeardInTheCapturedSound) {
  if (!std::filesystem::exists(std::string(SHARE_DIR) + "/som/letras/_46.wav")) GTEST_SKIP() << "no voice pack";
  // Only PAUSAPONTO3 differs between the two captures, so the difference in their longest gaps
  // comes from that setting alone.
  Settings("PAUSAS=S\nVELOCIDADE=3\n[SINTETIZADOR]\nPAUSAPONTO3=600\n");
  ASSERT_EQ(Tool({"say", "Fim. Novo", dir_ + "/paused.wav"}), 0);
  Settings("PAUSAS=S\nVELOCIDADE=3\n[SINTETIZADOR]\nPAUSAPONTO3=0\n");
  ASSERT_EQ(Tool({"say", "Fim. Novo", dir_ + "/joined.wav"}), 0);
  double paused = LongestSilence(dir_ + "/paused.wav");
  double joined = LongestSilence(dir_ + "/joined.wav");
  // 0.55 s leaves some room under the 600 asked for, and 0.3 s is the most a sentence joined
  // without a pause may keep.
  EXPECT_GE(paused, 0.55);
  EXPECT_LT(joined, 0.3);
}

}  // namespace
