// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/wave_player.h"

#include <algorithm>

#include "console/key_queue.h"
#include "recording_audio.h"
#include "test_support.h"
#include "platform/view.h"

namespace {

using namespace korale;
using testing_support::AudioLog;
using testing_support::ConsoleTest;
using testing_support::WriteWave;

// Fixture for the wave player tests: each test starts from an empty headless script, with audio
// captured into log_ and with fastPlayback and dropPeriods turned off.
class WavePlayerTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    korale::HeadlessSetScript("");
    log_ = &testing_support::RecordAudio();
    // These two flags are globals. A test that turns one on would otherwise leave it on for every
    // later test.
    fastPlayback = dropPeriods = false;
  }
  void TearDown() override {
    // Stops any sound still under way, for example one held by log_->hold, so that it cannot
    // outlive the test and its log.
    StopWave();
    ConsoleTest::TearDown();
  }
  std::string File(const std::string& name) { return Root() + "/" + name; }
  std::vector<size_t> WriteLengths() const {
    std::vector<size_t> lengths;
    for (const auto& w : log_->writes) lengths.push_back(w.size());
    return lengths;
  }
  AudioLog* log_;
};

// The samples change at every step, so a byte that is misplaced or dropped shows. Values wrap at
// 256: sample 37 is 37*7+1 = 260, stored as 4.
std::vector<uint8_t> Ramp(size_t n) {
  std::vector<uint8_t> samples(n);
  for (size_t i = 0; i < n; ++i) samples[i] = static_cast<uint8_t>(i * 7 + 1);
  return samples;
}

TEST_F(WavePlayerTest, HeaderHoldsTheFormat) {
  uint8_t image[WaveHeaderSize];
  MakeWaveHeader(image, 1000, 22050, 2, 16);
  // Reads a little-endian field. The RIFF size checked next is 1036, which is the 1000 data bytes
  // plus the 36 header bytes that follow the size field.
  auto at32 = [&](int i) { return image[i] | image[i + 1] << 8 | image[i + 2] << 16 | image[i + 3] << 24; };
  auto at16 = [&](int i) { return image[i] | image[i + 1] << 8; };
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image), 4), "RIFF");
  EXPECT_EQ(at32(4), 1036);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image + 8), 8), "WAVEfmt ");
  EXPECT_EQ(at32(16), 16);
  EXPECT_EQ(at16(20), 1);
  EXPECT_EQ(at16(22), 2);
  EXPECT_EQ(at32(24), 22050);
  // The byte rate is 22050 samples × 2 channels × 2 bytes = 88200.
  EXPECT_EQ(at32(28), 88200);
  EXPECT_EQ(at16(32), 1);
  EXPECT_EQ(at16(34), 16);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image + 36), 4), "data");
  EXPECT_EQ(at32(40), 1000);
}

// Each case gives a data length and the write lengths expected for it. 131068 is exactly two full
// pieces, so nothing is moved between them. 65600 would leave only 66 bytes after a full piece, so
// the first piece gives way and takes 65278, leaving 322.
TEST_F(WavePlayerTest, FilesAreSentInPiecesOfAtMost65534Bytes) {
  const struct {
    size_t data;
    std::vector<size_t> pieces;
  } cases[] = {
    {65600, {65278, 322}},    // the last piece keeps at least 257 bytes
    {131068, {65534, 65534}},
    {65534, {65534}},
    {1000, {1000}},
  };
  for (const auto& c : cases) {
    log_->writes.clear();
    WriteWave(File("a.wav"), Ramp(c.data));
    EXPECT_EQ(PlayWaveFile(File("a.wav")), 0);
    EXPECT_EQ(WriteLengths(), c.pieces) << c.data;
    std::vector<uint8_t> all = log_->AllBytes();
    // Every piece of one-channel 8-bit sound ends in silence, but a full one.
    for (size_t at = 0, i = 0; i < c.pieces.size(); at += c.pieces[i], ++i) {
      // A piece shorter than 65534 has its last byte replaced by 128, while a full piece keeps its
      // own last sample. The first byte of every piece is always the file's own.
      EXPECT_EQ(all[at + c.pieces[i] - 1], c.pieces[i] == 65534 ? Ramp(c.data)[at + c.pieces[i] - 1] : 128);
      EXPECT_EQ(all[at], Ramp(c.data)[at]);
    }
  }
}

TEST_F(WavePlayerTest, ChunksBetweenFormatAndDataArePassedOver) {
  std::string list = "LIST";
  testing_support::PutLittle(list, 6, 4);
  list += "abcdef";
  // The LIST chunk is an 8-byte head with a 6-byte body placed before the data chunk. The player
  // must step over it and still find the rate and all 300 data bytes.
  WriteWave(File("list.wav"), Ramp(300), 22050, 8, 1, list);
  EXPECT_EQ(PlayWaveFile(File("list.wav")), 0);
  ASSERT_EQ(log_->opens.size(), 1u);
  EXPECT_EQ(log_->opens[0].rate, 22050);
  EXPECT_EQ(WriteLengths(), std::vector<size_t>{300});
}

TEST_F(WavePlayerTest, UnplayableFilesAnswerMinusOne) {
  // The cases build on this RIFF head, which ends where the fmt chunk's length would start.
  std::string good = "RIFF\x10\x00\x00\x00WAVEfmt ";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
    {"empty", ""},
    {"not RIFF", "RIFX" + std::string(40, '\0')},
    {"fmt not first", "RIFF\x10\x00\x00\x00WAVEdata" + std::string(20, '\0')},
    {"short fmt body", good + std::string("\x10\x00\x00\x00", 4) + "\x01\x00"},
    {"no data chunk", good + std::string("\x10\x00\x00\x00\x01\x00\x01\x00\x11\x2b\x00\x00\x11\x2b\x00\x00\x01\x00\x08\x00", 20)},
  };
  for (const auto& c : cases) {
    WriteFile(File("bad.wav"), c.bytes, false);
    EXPECT_EQ(PlayWaveFile(File("bad.wav")), -1) << c.name;
  }
  // A file that does not exist fails the same way as a broken one.
  EXPECT_EQ(PlayWaveFile(File("missing.wav")), -1);
  // None of the unplayable files reaches the device.
  EXPECT_TRUE(log_->writes.empty());
}

TEST_F(WavePlayerTest, ShortImagesFillAQuarterKilobyteWithSilence) {
  std::vector<uint8_t> image(WaveHeaderSize + 100);
  MakeWaveHeader(image.data(), 100, 11025, 1, 8);
  for (int i = 0; i < 100; ++i) image[WaveHeaderSize + i] = static_cast<uint8_t>(10 + i);
  // PlayWaveImage returns while the sound still plays, so the test spins on WaveBusy until the
  // write is logged.
  PlayWaveImage(image.data(), image.size());
  while (WaveBusy()) {
  }
  ASSERT_EQ(log_->writes.size(), 1u);
  const std::vector<uint8_t>& buffer = log_->writes[0];
  ASSERT_EQ(buffer.size(), 256u);
  for (int i = 0; i < 99; ++i) EXPECT_EQ(buffer[i], 10 + i);
  // The 100 samples are padded with 128 up to 256 bytes. Sample 99, the last real one, is silenced
  // too, as the last byte of a short piece.
  for (int i = 99; i < 256; ++i) EXPECT_EQ(buffer[i], 128) << i;
}

TEST_F(WavePlayerTest, FastPlaybackRaisesTheRateByHalf) {
  fastPlayback = true;
  WriteWave(File("a.wav"), Ramp(500));
  PlayWaveFile(File("a.wav"));
  ASSERT_EQ(log_->opens.size(), 1u);
  // For a file at 11025 samples per second, half again is 16537.5, and the rate opened is 16538.
  EXPECT_EQ(log_->opens[0].rate, 16538);
}

TEST_F(WavePlayerTest, PeriodDroppingPlaysSixteenBitSoundThroughAnEightBitDevice) {
  dropPeriods = true;
  // 900 16-bit samples: fewer than 1000 after halving, so played whole.
  std::vector<uint8_t> samples;
  for (int i = 0; i < 900; ++i) {
    // A sawtooth from -15000 rising by 600 at each step, with a period of 50 samples, so it never
    // sits at the lowest level.
    int16_t s = static_cast<int16_t>((i % 50) * 600 - 15000);
    samples.push_back(static_cast<uint8_t>(s & 0xFF));
    samples.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  WriteWave(File("s16.wav"), samples, 11025, 16, 1);
  PlayWaveFile(File("s16.wav"));
  ASSERT_EQ(log_->opens.size(), 1u);
  EXPECT_EQ(log_->opens[0].bits, 8);
  ASSERT_EQ(WriteLengths(), std::vector<size_t>{900});
  for (int i = 0; i < 899; ++i) {
    // Each 8-bit sample is the high byte of the 16-bit one with its sign bit flipped. For example,
    // -15000 is 0xC568, and 0xC5 ^ 0x80 gives 0x45. The last sample is left out because it is
    // silenced.
    EXPECT_EQ(log_->writes[0][i], static_cast<uint8_t>(samples[2 * i + 1] ^ 0x80)) << i;
  }
}

TEST_F(WavePlayerTest, PeriodDroppingShortensLongVoicedSound) {
  dropPeriods = true;
  // A pitch period of 100 samples with one sharp peak.
  std::vector<uint8_t> samples(11025, 128);
  // One peak of 250 every 100 samples over a midline of 128, for one second of sound at 11025.
  for (size_t i = 0; i < samples.size(); i += 100) samples[i] = 250;
  WriteWave(File("voiced.wav"), samples);
  PlayWaveFile(File("voiced.wav"));
  ASSERT_EQ(log_->writes.size(), 1u);
  size_t kept = log_->writes[0].size();
  // Dropping pitch periods keeps about half of the samples, here between 40% and 60%.
  EXPECT_GT(kept, 11025u * 4 / 10);
  EXPECT_LT(kept, 11025u * 6 / 10);
}

// Recordings at the lowest level (8-bit 0, or 16-bit at or below -32513, the
// same after the cut to 8 bits) have no peak to find; the search once ran on
// there and wrote past the slots. The low stretch is kept whole.
TEST_F(WavePlayerTest, PeriodDroppingStopsAtAStretchWithoutPeaks) {
  dropPeriods = true;
  std::vector<uint8_t> low16;
  for (int i = 0; i < 1000; ++i) {
    low16.push_back(0xFF);  // -32513 is 0x80FF
    low16.push_back(0x80);
  }
  // 4000 voiced samples with a peak every 100, followed by 1000 samples of 0 at the lowest level.
  std::vector<uint8_t> voiced_then_low(5000, 0);
  std::fill(voiced_then_low.begin(), voiced_then_low.begin() + 4000, 128);
  for (size_t i = 0; i < 4000; i += 100) voiced_then_low[i] = 250;
  const struct {
    const char* name;
    std::vector<uint8_t> samples;
    int bits;
    int rate;
    size_t low;  // samples at the lowest level at the end
  } cases[] = {
    {"8-bit zeros", std::vector<uint8_t>(1000, 0), 8, 11025, 1000},
    {"16-bit lowest", low16, 16, 11025, 1000},
    {"8-bit zeros at 22050", std::vector<uint8_t>(4000, 0), 8, 22050, 4000},
    {"a full piece of zeros", std::vector<uint8_t>(WaveSlotSize, 0), 8, 11025, WaveSlotSize},
    {"voiced, then zeros", voiced_then_low, 8, 11025, 1000},
  };
  for (const auto& c : cases) {
    // Each case runs at both rates, so the search for peaks is checked with fast playback as well.
    for (bool fast : {false, true}) {
      fastPlayback = fast;
      log_->writes.clear();
      WriteWave(File("low.wav"), c.samples, c.rate, c.bits);
      EXPECT_EQ(PlayWaveFile(File("low.wav")), 0) << c.name;
      ASSERT_EQ(log_->writes.size(), 1u) << c.name;
      // Converts bytes to samples: a 16-bit file of 2000 bytes holds 1000 samples.
      size_t samples = c.samples.size() / (c.bits / 8);
      const std::vector<uint8_t>& played = log_->writes[0];
      // When every sample is low, nothing can be dropped. When there is voiced sound before the
      // low part, the voiced part must shrink.
      if (c.low == samples) {
        EXPECT_EQ(played.size(), samples) << c.name;
      } else {
        EXPECT_LT(played.size(), samples) << c.name << " fast " << fast;
      }
      ASSERT_GE(played.size(), c.low) << c.name;
      // The last sample of a piece shorter than a slot is made silent.
      size_t zeros = std::count(played.end() - static_cast<long>(c.low), played.end() - 1, 0);
      EXPECT_EQ(zeros, c.low - 1) << c.name;
      // Only a piece that fills a whole slot keeps its last sample of 0; any shorter piece ends in
      // 128.
      EXPECT_EQ(played.back(), samples == WaveSlotSize ? 0 : 128) << c.name;
    }
  }
}

TEST_F(WavePlayerTest, KeyWaitingBeforePlayingPlaysNothing) {
  WriteWave(File("a.wav"), Ramp(500));
  // A key already waiting when play begins means the device is never opened, the call still
  // answers 0, and the key is still there for ConsoleGetKey.
  PostQueueMessage(Message{MessageKind::Char, 'x'});
  EXPECT_EQ(PlayWaveFile(File("a.wav")), 0);
  EXPECT_TRUE(log_->opens.empty());
  EXPECT_EQ(ConsoleGetKey(), 'x');
}

TEST_F(WavePlayerTest, KeyDuringPlayingStopsAtOnceAndStaysQueued) {
  // With hold set, the device keeps the writes pending, so the sound is still playing when the
  // scripted key arrives.
  log_->hold = true;
  WriteWave(File("long.wav"), Ramp(300000));
  int result = -2;
  Run("<NOW>x", [&] { result = PlayWaveFile(File("long.wav")); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(log_->writes.size(), 4u);  // the four slots, then the key
  // The key stops the device with exactly one reset.
  EXPECT_EQ(log_->resets, 1);
  EXPECT_FALSE(WaveBusy());
  EXPECT_EQ(KeyQueueCount(), 1);
  EXPECT_EQ(ConsoleGetKey(), 'x');
}

// What the device had been given when the hook of PlayWaveFile ran.
struct HookSight {
  int runs = 0;
  size_t writes = 0;
  int resets = 0;
};
HookSight hookSight;
AudioLog* hookLog = nullptr;

// LookAtDevice takes no arguments, so it reaches the log through hookLog, which the test must set
// before playing.
void LookAtDevice() {
  ++hookSight.runs;
  hookSight.writes = hookLog->writes.size();
  hookSight.resets = hookLog->resets;
}

// The speech service opens its voice from this hook: it must run while the
// recording plays, with all of it queued, not before and not after the end.
TEST_F(WavePlayerTest, HookRunsOnceTheFileIsQueuedAndStillPlaying) {
  log_->hold = true;
  hookLog = log_;
  hookSight = {};
  WriteWave(File("two.wav"), Ramp(65600));
  int result = -2;
  Run("<NOW>x", [&] { result = PlayWaveFile(File("two.wav"), LookAtDevice); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(hookSight.runs, 1);
  // The 65600 bytes go out as two pieces, as in the piece-size test above.
  EXPECT_EQ(hookSight.writes, 2u);  // both pieces
  EXPECT_EQ(hookSight.resets, 0);   // not yet stopped by the key
  EXPECT_EQ(log_->resets, 1);
}

TEST_F(WavePlayerTest, DeviceThatCannotOpenSkipsTheSound) {
  // A failing open result is passed back as PlayWaveFile's answer, and nothing is written or left
  // busy.
  log_->open_result = 2;
  WriteWave(File("a.wav"), Ramp(500));
  EXPECT_EQ(PlayWaveFile(File("a.wav")), 2);
  EXPECT_TRUE(log_->writes.empty());
  EXPECT_FALSE(WaveBusy());
}

}  // namespace
