// SPDX-License-Identifier: GPL-3.0-or-later
// The waveOut device under Wine, whose default output is a WAV file (ALSA's
// file plugin, set up by scripts/wine-desktop.sh): what the player hears is
// the file, and its slots come back as WaveDone messages on this thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/message_queue.h"

namespace {

using korale::Message;
using korale::MessageKind;
using korale::systemAudio;

// The ALSA setting (scripts/wine-run.sh gives it) names the capture file
// beside itself.
std::string CapturePath() {
  const char* config = std::getenv("ALSA_CONFIG_PATH");
  if (!config) return "";
  return "Z:" + std::filesystem::path(config).parent_path().generic_string() + "/capture.wav";
}

// Slots whose WaveDone arrived within `seconds`, until `wanted` have.
std::multiset<int> DoneSlots(size_t wanted, int seconds = 10) {
  std::multiset<int> done;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (done.size() < wanted && std::chrono::steady_clock::now() < deadline) {
    korale::WaitQueueMessageUntil(deadline);
    Message m;
    while (korale::PeekQueueMessage(m)) {
      if (m.kind == MessageKind::WaveDone) done.insert(m.code);
    }
  }
  return done;
}

// Sound the ear can tell from silence: a square wave of 8-bit samples.
std::vector<uint8_t> Square(size_t length, int period) {
  std::vector<uint8_t> samples(length);
  for (size_t i = 0; i < length; ++i) samples[i] = (i / period) % 2 ? 200 : 56;
  return samples;
}

std::string Captured() {
  std::ifstream in(CapturePath(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class WaveOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (CapturePath().empty()) GTEST_SKIP() << "no sound file set up (scripts/wine-desktop.sh)";
    Message m;
    while (korale::PeekQueueMessage(m)) {
    }
  }
};

TEST_F(WaveOutTest, SlotsPlayInTurnIntoTheDeviceAndComeBackAsMessages) {
  std::vector<uint8_t> first = Square(4000, 10), second = Square(3000, 25);
  std::filesystem::remove(CapturePath());
  ASSERT_EQ(systemAudio.open(11025, 8, 1), 0);
  ASSERT_TRUE(systemAudio.write(1, first.data(), first.size()));
  ASSERT_TRUE(systemAudio.write(2, second.data(), second.size()));
  EXPECT_FALSE(systemAudio.write(2, second.data(), second.size())) << "a slot still playing is taken again";
  EXPECT_EQ(DoneSlots(2), (std::multiset<int>{1, 2}));
  systemAudio.close();

  std::string wav = Captured();
  ASSERT_GT(wav.size(), 44u);
  // The device was opened in the player's format, and both buffers were heard in order.
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  std::string heard = wav.substr(44);
  std::string one(first.begin(), first.end()), two(second.begin(), second.end());
  size_t at_one = heard.find(one.substr(0, 400)), at_two = heard.find(two.substr(0, 400));
  ASSERT_NE(at_one, std::string::npos);
  ASSERT_NE(at_two, std::string::npos);
  EXPECT_LT(at_one, at_two);
}

// The wave player counts its slots back from these messages: a reset must
// give back every queued slot before it returns, and closing must leave none.
TEST_F(WaveOutTest, ResetGivesBackEveryQueuedSlotAtOnce) {
  std::vector<uint8_t> long_sound = Square(11025 * 5, 20);
  ASSERT_EQ(systemAudio.open(11025, 8, 1), 0);
  for (int slot = 1; slot <= 4; ++slot) ASSERT_TRUE(systemAudio.write(slot, long_sound.data(), long_sound.size()));
  systemAudio.reset();
  std::multiset<int> done;
  Message m;
  while (korale::PeekQueueMessage(m)) {
    if (m.kind == MessageKind::WaveDone) done.insert(m.code);
  }
  EXPECT_EQ(done, (std::multiset<int>{1, 2, 3, 4}));
  // The slots are free again.
  ASSERT_TRUE(systemAudio.write(3, long_sound.data(), 2000));
  systemAudio.close();
  EXPECT_EQ(DoneSlots(1, 1), (std::multiset<int>{3}));
}

// The console's tone plays looping from memory until stopped.
TEST_F(WaveOutTest, TheToneLoopsUntilStopped) {
  std::vector<uint8_t> image = Square(2000, 25);  // 0.18 s
  image[0] = 1;                                    // where each round begins
  std::filesystem::remove(CapturePath());
  systemAudio.loop_start(image.data(), image.size(), 11025);
  // Two rounds heard, or 30 s: PlaySound opens its device on a thread of its
  // own, which a fresh Wine prefix on a busy machine starts slowly, and gives
  // up without a word when Wine's device does not open in time; the tone is
  // asked for again every 10 s while nothing at all has been heard.
  std::string start(image.begin(), image.begin() + 200);
  for (int i = 1; i <= 300; ++i) {
    std::string so_far = Captured();
    size_t at = so_far.find(start);
    if (at != std::string::npos && so_far.find(start, at + 1) != std::string::npos) break;
    if (i % 100 == 0 && so_far.size() <= 44) systemAudio.loop_start(image.data(), image.size(), 11025);
    korale::SleepMilliseconds(100);
  }
  systemAudio.loop_stop();
  korale::SleepMilliseconds(100);
  std::string heard = Captured();
  size_t first = heard.find(start);
  ASSERT_NE(first, std::string::npos) << heard.size() << " bytes captured";
  EXPECT_NE(heard.find(start, first + 1), std::string::npos) << "played only once";
  size_t size = heard.size();
  korale::SleepMilliseconds(300);
  EXPECT_EQ(Captured().size(), size) << "the tone went on after it was stopped";
}

TEST_F(WaveOutTest, FormatsTheDeviceCannotPlayAnswer32) {
  EXPECT_EQ(systemAudio.open(11025, 12, 1), 32);
  EXPECT_EQ(systemAudio.open(11025, 8, 0), 32);
}

// An engine's speech plays beside the player; the stream is busy until played,
// and a message says when it ran dry.
TEST_F(WaveOutTest, AnEnginesStreamIsBusyUntilPlayedOrStopped) {
  std::vector<int16_t> speech(2205, 8000);
  systemAudio.stream_write(speech.data(), speech.size(), 22050);
  EXPECT_TRUE(systemAudio.stream_busy());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (systemAudio.stream_busy() && std::chrono::steady_clock::now() < deadline) {
    korale::WaitQueueMessageUntil(deadline);
  }
  EXPECT_FALSE(systemAudio.stream_busy());
  Message m;
  bool woken = false;
  while (korale::PeekQueueMessage(m)) woken = woken || m.kind == MessageKind::Wake;
  EXPECT_TRUE(woken);

  std::vector<int16_t> long_speech(22050 * 10, 8000);
  systemAudio.stream_write(long_speech.data(), long_speech.size(), 22050);
  ASSERT_TRUE(systemAudio.stream_busy());
  systemAudio.stream_stop();
  EXPECT_FALSE(systemAudio.stream_busy());
}

}  // namespace
