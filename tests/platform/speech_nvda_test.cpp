// SPDX-License-Identifier: GPL-3.0-or-later
// Speech and braille through NVDA: parlume.exe, copied into a folder of its
// own beside a stand-in controller client (or a foreign DLL, or none), runs on
// the headless view with the screen reader chosen. The stand-in writes down
// every call it gets.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/shell.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kNotRunning = "say O NVDA não está aberto e a voz interna assume";
constexpr const char* kNoController = "say Falta o controle do NVDA ao lado do programa e a voz interna assume";
constexpr const char* kForeign = "say O controle do NVDA ao lado do programa não serve e a voz interna assume";

Lines ReadLines(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  Lines lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The stand-in with its machine changed to 32-bit x86: a client of the wrong
// kind for a 64-bit program.
void WriteThirtyTwoBitClient(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(image.size(), 0x40u);
  uint32_t header = static_cast<uint8_t>(image[0x3C]) | static_cast<uint8_t>(image[0x3D]) << 8;
  ASSERT_EQ(image.compare(header, 4, std::string("PE\0\0", 4)), 0);
  image[header + 4] = '\x4C';
  image[header + 5] = '\x01';
  std::ofstream(to, std::ios::binary) << image;
}

class SpeechNvdaTest : public testing_support::ConsoleTest {
 protected:
  enum class Client { StandIn, None, WrongExports, ThirtyTwoBit };

  // Runs a copy of parlume.exe with the client beside it and the screen
  // reader chosen; `keys` is the key script.
  void RunParlume(Client client, const std::string& keys, bool nvda_running = true) {
    for (const char* left : {"/parlume", "/nvda", "/heard.wav", "/trace", "/screen"}) fs::remove_all(Root() + left);
    std::string bin = Root() + "/parlume/bin";
    fs::create_directories(bin);
    fs::create_directories(Root() + "/parlume/dados");
    fs::copy_file(std::string(BIN_DIR) + "/parlume.exe", bin + "/parlume.exe");
    // A portable copy: its settings are in "dados" beside "bin".
    std::ofstream(bin + "/portatil.txt");
    std::ofstream(Root() + "/parlume/dados/KORALE.INI") << "[TRADUTOR]\r\nLEITOR=S\r\n";
    std::string beside = bin + "/nvdaControllerClient64.dll";
    std::string stand_in = std::string(TESTS_DIR) + "/nvda_standin.dll";
    switch (client) {
      case Client::StandIn: fs::copy_file(stand_in, beside); break;
      case Client::None: break;
      case Client::WrongExports: fs::copy_file(std::string(TESTS_DIR) + "/nvda_wrong_exports.dll", beside); break;
      case Client::ThirtyTwoBit: WriteThirtyTwoBitClient(stand_in, beside); break;
    }
    std::ofstream(Root() + "/keys") << keys;
    // The build's data, as this test program finds it beside itself.
    testing_support::SetVariable("KORALE_ROOT", korale::KoraleRoot());
    testing_support::SetVariable("KORALE_VIEW", "headless");
    testing_support::SetVariable("KORALE_AUDIO", "capture:" + Root() + "/heard.wav");
    testing_support::SetVariable("KORALE_KEYS", Root() + "/keys");
    testing_support::SetVariable("KORALE_SCREEN", Root() + "/screen");
    testing_support::SetVariable("KORALE_TRACE", Root() + "/trace");
    testing_support::SetVariable("NVDA_STANDIN_LOG", Root() + "/nvda");
    if (nvda_running) testing_support::ClearVariable("NVDA_STANDIN_ASLEEP");
    else testing_support::SetVariable("NVDA_STANDIN_ASLEEP", "1");
    ASSERT_TRUE(korale::RunInForeground({bin + "/parlume.exe"}, Root()));
    ASSERT_TRUE(fs::exists(Root() + "/screen")) << "parlume.exe did not end well";
  }
  Lines Nvda() const { return ReadLines(Root() + "/nvda"); }
  Lines Trace() const { return ReadLines(Root() + "/trace"); }
  // Samples that Parlume's own voice played, past the WAV header.
  uintmax_t OwnVoiceBytes() const {
    std::string heard = Root() + "/heard.wav";
    return fs::exists(heard) ? fs::file_size(heard) - std::min<uintmax_t>(fs::file_size(heard), 44) : 0;
  }
};

TEST_F(SpeechNvdaTest, GreetingPromptAndFarewellGoToNvdaWithTheLineInBraille) {
  RunParlume(Client::StandIn, "<ESC>");
  const Lines expected = {
    "running",
    "speak Parlume - versão ",
    "braille Parlume - versão",
    "speak 1.1",
    "braille Parlume - versão 1.1",
  };
  Lines calls = Nvda();
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(Lines(calls.begin(), calls.begin() + expected.size()), expected);
  // The key cancels what NVDA is saying; the farewell after it is left to NVDA.
  auto cancel = std::find(calls.begin(), calls.end(), "cancel");
  auto farewell = std::find(calls.begin(), calls.end(), "speak Fim do processamento.");
  EXPECT_NE(std::find(calls.begin(), cancel, "speak Qual sua opção? "), cancel);
  EXPECT_LT(cancel, farewell) << testing::PrintToString(calls);
  EXPECT_EQ(std::find(farewell, calls.end(), "cancel"), calls.end());
  EXPECT_EQ(calls.back(), "braille Fim do processamento.");
  // Parlume's own voice stays silent, recorded words included.
  EXPECT_EQ(OwnVoiceBytes(), 0u);
}

TEST_F(SpeechNvdaTest, WithoutNvdaTheBuiltInVoiceSpeaksAndSaysWhy) {
  const struct {
    Client client;
    bool nvda_running;
    const char* notice;
  } cases[] = {
    {Client::StandIn, false, kNotRunning},
    {Client::None, true, kNoController},
    {Client::WrongExports, true, kForeign},
    {Client::ThirtyTwoBit, true, kForeign},
  };
  for (const auto& c : cases) {
    RunParlume(c.client, "<ESC>", c.nvda_running);
    Lines trace = Trace();
    ASSERT_GE(trace.size(), 3u) << c.notice;
    EXPECT_EQ(Lines(trace.begin(), trace.begin() + 3), (Lines{"title Parlume", c.notice, "play PLINIC"}));
    EXPECT_GT(OwnVoiceBytes(), 0u) << c.notice;
    // Asked only whether NVDA runs, when the client could be asked at all.
    EXPECT_EQ(Nvda(), c.client == Client::StandIn ? Lines{"running"} : Lines{}) << c.notice;
  }
}

}  // namespace
