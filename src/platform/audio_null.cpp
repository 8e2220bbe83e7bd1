// SPDX-License-Identifier: GPL-3.0-or-later
// The audio backends without a sound card, and the choice of backend. "null"
// takes every buffer and reports it played at once, so tests run at full
// speed with the player's queue behaving as on a device. "capture:PATH" does
// the same and appends what is played to a WAV file, turned into one format
// (16-bit mono, 22050 per second) so a whole run lands in one listenable file.
#include "platform/message_queue.h"
#include "platform/audio.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace korale {

namespace {

// Null until CurrentAudio first runs or SetAudioDevice sets it; once set, KORALE_AUDIO is never
// read again.
const AudioDevice* chosen = nullptr;
std::string capturePath;

struct Format {
  int rate = 0, bits = 0, channels = 0;
};

// Both backends here accept only 8- or 16-bit samples, 1 to 8 channels and 1000 to 384000 frames
// per second; anything else makes open answer 32.
bool Playable(int rate, int bits, int channels) {
  return (bits == 8 || bits == 16) && channels >= 1 && channels <= 8 && rate >= 1000 && rate <= 384000;
}

// ---- null -------------------------------------------------------------------

int NullOpen(int rate, int bits, int channels) { return Playable(rate, bits, channels) ? 0 : 32; }

// The WaveDone message is posted at once, on the caller's thread, and the buffer is never read.
bool NullWrite(int slot, const uint8_t*, size_t) {
  PostQueueMessage(Message{MessageKind::WaveDone, slot});
  return true;
}

// ---- capture ----------------------------------------------------------------

constexpr int kCaptureRate = 22050;

// Guards the capture file and the byte count, which CaptureAppend changes together.
std::mutex captureMutex;
FILE* captureFile = nullptr;
// Bytes of sample data after the 44-byte header, as the WAV size fields record them.
uint32_t capturedBytes = 0;
Format captureFormat;
std::vector<uint8_t> loopSamples;
int loopRate = 0;
std::chrono::steady_clock::time_point loopStart;

// Least significant byte first: 22050 (0x5622) with bytes 2 becomes 0x22, 0x56.
void PutLittle(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The header is rewritten after every append, so the file is a complete WAV
// file whenever the program ends.
void WriteCaptureHeader() {
  uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                        16, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 16, 0,
                        'd', 'a', 't', 'a', 0, 0, 0, 0};
  // The RIFF size counts everything after its own 8 bytes: 1000 captured bytes give 1036.
  PutLittle(header + 4, capturedBytes + 36, 4);
  PutLittle(header + 24, kCaptureRate, 4);
  // Two bytes per mono 16-bit frame: 22050 * 2 = 44100 bytes per second.
  PutLittle(header + 28, kCaptureRate * 2, 4);
  PutLittle(header + 40, capturedBytes, 4);
  // The header is rewritten in place, and the return to the end keeps the next fwrite appending
  // after the data.
  std::fseek(captureFile, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof header, captureFile);
  std::fseek(captureFile, 0, SEEK_END);
  std::fflush(captureFile);
}

// Opens the file at the first append, truncating any earlier one; on failure the path is cleared,
// so no later call retries and AudioCapturePath answers empty.
bool CaptureReady() {
  if (captureFile) return true;
  if (capturePath.empty()) return false;
  captureFile = std::fopen(capturePath.c_str(), "wb");
  if (!captureFile) {
    std::fprintf(stderr, "korale: cannot write the audio capture %s\n", capturePath.c_str());
    capturePath.clear();
    return false;
  }
  WriteCaptureHeader();
  return true;
}

// Appends PCM of any format, mixed down to mono and resampled by linear
// interpolation.
void CaptureAppend(const uint8_t* data, size_t length, Format format) {
  std::lock_guard<std::mutex> lock(captureMutex);
  if (!CaptureReady() || !Playable(format.rate, format.bits, format.channels)) return;
  // 16-bit stereo gives 4 bytes a frame; a partial frame at the end of the buffer is dropped.
  size_t frame_bytes = static_cast<size_t>(format.channels) * (format.bits / 8);
  size_t frames = length / frame_bytes;
  if (frames == 0) return;
  auto frame = [&](size_t i) {
    double sum = 0;
    for (int c = 0; c < format.channels; ++c) {
      const uint8_t* p = data + i * frame_bytes + static_cast<size_t>(c) * (format.bits / 8);
      // 8-bit samples are unsigned around 128 and are scaled by 256 to the 16-bit range (255 gives
      // 32512); 16-bit samples are signed little-endian.
      sum += format.bits == 8 ? (p[0] - 128) * 256.0 : static_cast<int16_t>(p[0] | (p[1] << 8));
    }
    return sum / format.channels;
  };
  // 1000 frames at 44100 give 500 output samples; 11025 frames at 11025 give 22050.
  size_t out_count = static_cast<size_t>(static_cast<double>(frames) * kCaptureRate / format.rate);
  std::vector<uint8_t> out(out_count * 2);
  for (size_t j = 0; j < out_count; ++j) {
    // The position is in source frames: at 44100, output 3 reads source position 6.0.
    double position = static_cast<double>(j) * format.rate / kCaptureRate;
    size_t i = static_cast<size_t>(position);
    double fraction = position - static_cast<double>(i);
    double value = frame(i);
    // The last source frame has no neighbour, so it is used as it stands.
    if (i + 1 < frames) value += (frame(i + 1) - value) * fraction;
    // Clamping before rounding keeps the int16_t conversion in range when mixing or interpolation
    // overshoots.
    auto sample = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, value))));
    PutLittle(&out[j * 2], static_cast<uint16_t>(sample), 2);
  }
  std::fwrite(out.data(), 1, out.size(), captureFile);
  capturedBytes += static_cast<uint32_t>(out.size());
  WriteCaptureHeader();
}

// Only records the format for later writes; the file is not opened until something is played.
int CaptureOpen(int rate, int bits, int channels) {
  if (!Playable(rate, bits, channels)) return 32;
  captureFormat = {rate, bits, channels};
  return 0;
}

bool CaptureWrite(int slot, const uint8_t* data, size_t length) {
  CaptureAppend(data, length, captureFormat);
  PostQueueMessage(Message{MessageKind::WaveDone, slot});
  return true;
}

void CaptureLoopStart(const uint8_t* samples, size_t length, int rate) {
  loopSamples.assign(samples, samples + length);
  loopRate = rate;
  loopStart = std::chrono::steady_clock::now();
}

// A tone is heard for as long as it ran, up to ten seconds.
void CaptureLoopStop() {
  if (loopSamples.empty() || loopRate <= 0) return;
  auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count();
  // The elapsed time is the only measure of what was heard: 2.5 s at 8000 per second gives 20000
  // samples, and the cap keeps it to 80000.
  size_t count = static_cast<size_t>(std::fmin(elapsed, 10.0) * loopRate);
  std::vector<uint8_t> played(count);
  // Indexes wrap, so a short image repeats as the loop would.
  for (size_t i = 0; i < count; ++i) played[i] = loopSamples[i % loopSamples.size()];
  // Cleared so a second stop without a new start appends nothing.
  loopSamples.clear();
  CaptureAppend(played.data(), played.size(), {loopRate, 8, 1});
}

void CaptureStreamWrite(const int16_t* samples, size_t count, int rate) {
  // Turned into little-endian bytes so CaptureAppend reads them as 16-bit mono at `rate`.
  std::vector<uint8_t> bytes(count * 2);
  for (size_t i = 0; i < count; ++i) PutLittle(&bytes[i * 2], static_cast<uint16_t>(samples[i]), 2);
  CaptureAppend(bytes.data(), bytes.size(), {rate, 16, 1});
}

}  // namespace

// stream_busy answers false, so a wait for speech to end returns at once.
const AudioDevice nullAudio = {
  .name = "null",
  .open = NullOpen,
  .write = NullWrite,
  .reset = [] {},
  .close = [] {},
  .loop_start = [](const uint8_t*, size_t, int) {},
  .loop_stop = [] {},
  .stream_write = [](const int16_t*, size_t, int) {},
  .stream_busy = [] { return false; },
  .stream_stop = [] {},
};

const AudioDevice captureAudio = {
  .name = "capture",
  .open = CaptureOpen,
  .write = CaptureWrite,
  .reset = [] {},
  .close = [] {},
  .loop_start = CaptureLoopStart,
  .loop_stop = CaptureLoopStop,
  .stream_write = CaptureStreamWrite,
  .stream_busy = [] { return false; },
  .stream_stop = [] {},
};

const AudioDevice& CurrentAudio() {
  if (!chosen) {
    const char* choice = std::getenv("KORALE_AUDIO");
    std::string name = choice ? choice : "";
    if (name == "null") {
      chosen = &nullAudio;
    } else if (name.rfind("capture:", 0) == 0 && name.size() > 8) {
      capturePath = name.substr(8);
      chosen = &captureAudio;
    } else {
      chosen = &systemAudio;
    }
  }
  return *chosen;
}

// Called before the first CurrentAudio, it leaves capturePath empty for the whole run.
void SetAudioDevice(const AudioDevice& device) { chosen = &device; }

const std::string& AudioCapturePath() {
  // Makes the choice first, so the path is parsed from KORALE_AUDIO even before any sound has
  // played.
  CurrentAudio();
  return capturePath;
}

}  // namespace korale
