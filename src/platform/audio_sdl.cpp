// SPDX-License-Identifier: GPL-3.0-or-later
// The SDL2 audio backend. One SDL device is opened at the first sound and kept
// for the life of the program: the player opens and closes its device for
// every sound, and reopening a sound server's stream each time would cost more
// than a key press may. The callback mixes three sources into it, each
// resampled from its own format: the player's queued slots (a WaveDone message
// is posted for each finished slot, so completion reaches the program's
// thread as a message), the looping tone, and an external engine's stream.
#include "platform/loaded_library.h"
#include "platform/message_queue.h"
#include "platform/audio.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

namespace korale {

namespace {

#define SDL_AUDIO_FUNCTIONS(X) \
  X(SDL_, InitSubSystem) X(SDL_, OpenAudioDevice) X(SDL_, PauseAudioDevice) X(SDL_, QuitSubSystem)

struct SdlAudio {
  static constexpr const char* soname = "libSDL2-2.0.so.0";
  KORALE_LIBRARY_FUNCTIONS(SDL_AUDIO_FUNCTIONS)
};

struct Buffer {
  int slot;
  const uint8_t* data;
  size_t length;
};

// Reads PCM frames of one format as floats in -1..1, mixed down to mono.
struct PcmFormat {
  int rate = 0, bits = 8, channels = 1;
  size_t FrameBytes() const { return static_cast<size_t>(channels) * (bits / 8); }
  float Frame(const uint8_t* at) const {
    float sum = 0;
    for (int c = 0; c < channels; ++c) {
      const uint8_t* p = at + static_cast<size_t>(c) * (bits / 8);
      sum += bits == 8 ? (p[0] - 128) / 128.0f : static_cast<int16_t>(p[0] | (p[1] << 8)) / 32768.0f;
    }
    return sum / static_cast<float>(channels);
  }
};

std::mutex mixMutex;
std::atomic<SDL_AudioDeviceID> device{0};
SDL_AudioSpec have{};
bool deviceFailed = false;

// The player's device, as the program sees it.
bool playerOpen = false;
PcmFormat playerFormat;
std::deque<Buffer> playerQueue;
double playerPosition = 0;  // frames into the front buffer

std::vector<uint8_t> loopSamples;
int loopRate = 0;
double loopPosition = 0;

std::deque<int16_t> streamSamples;
int streamRate = 0;
double streamPosition = 0;

float NextPlayerSample() {
  while (!playerQueue.empty()) {
    Buffer& front = playerQueue.front();
    size_t frames = front.length / playerFormat.FrameBytes();
    auto index = static_cast<size_t>(playerPosition);
    if (index < frames) {
      float value = playerFormat.Frame(front.data + index * playerFormat.FrameBytes());
      playerPosition += static_cast<double>(playerFormat.rate) / have.freq;
      return value;
    }
    playerPosition -= static_cast<double>(frames);
    PostQueueMessage(Message{MessageKind::WaveDone, front.slot});
    playerQueue.pop_front();
  }
  playerPosition = 0;
  return 0;
}

float NextLoopSample() {
  if (loopSamples.empty()) return 0;
  auto index = static_cast<size_t>(loopPosition) % loopSamples.size();
  loopPosition = static_cast<double>(index) + static_cast<double>(loopRate) / have.freq;
  return (loopSamples[index] - 128) / 128.0f;
}

float NextStreamSample() {
  if (streamSamples.empty()) return 0;
  float value = streamSamples.front() / 32768.0f;
  streamPosition += static_cast<double>(streamRate) / have.freq;
  while (streamPosition >= 1 && !streamSamples.empty()) {
    streamSamples.pop_front();
    streamPosition -= 1;
  }
  // The engine's waits poll; a message makes them look at once.
  if (streamSamples.empty()) PostQueueMessage(Message{MessageKind::Wake});
  return value;
}

void Mix(void*, Uint8* stream, int bytes) {
  std::lock_guard<std::mutex> lock(mixMutex);
  auto* out = reinterpret_cast<float*>(stream);
  int frames = bytes / static_cast<int>(sizeof(float) * have.channels);
  for (int i = 0; i < frames; ++i) {
    float value = NextPlayerSample() + NextLoopSample() + NextStreamSample();
    value = std::fmax(-1.0f, std::fmin(1.0f, value));
    for (int c = 0; c < have.channels; ++c) out[i * have.channels + c] = value;
  }
}

// Opens the one SDL device on first use; a machine without sound answers
// false from then on.
// The sound libraries under SDL report a missing card on standard error,
// which the terminal view shares; the program says nothing about it.
struct QuietStandardError {
  int saved = dup(STDERR_FILENO);
  QuietStandardError() {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  ~QuietStandardError() {
    if (saved >= 0) {
      dup2(saved, STDERR_FILENO);
      close(saved);
    }
  }
};

bool EnsureDevice() {
  // An engine's thread may reach here first.
  static std::mutex openMutex;
  std::lock_guard<std::mutex> lock(openMutex);
  if (device) return true;
  if (deviceFailed) return false;
  QuietStandardError quiet;
  const SdlAudio* sdl = LoadFunctions<SdlAudio>();
  if (!sdl || sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
    deviceFailed = true;
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = Mix;
  device = sdl->OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device == 0) {
    deviceFailed = true;
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  sdl->PauseAudioDevice(device, 0);
  return true;
}

bool Playable(int rate, int bits, int channels) {
  return (bits == 8 || bits == 16) && channels >= 1 && channels <= 8 && rate >= 1000 && rate <= 384000;
}

int Open(int rate, int bits, int channels) {
  if (!Playable(rate, bits, channels)) return 32;
  if (!EnsureDevice()) return 2;
  std::lock_guard<std::mutex> lock(mixMutex);
  playerFormat = {rate, bits, channels};
  playerPosition = 0;
  playerOpen = true;
  return 0;
}

bool Write(int slot, const uint8_t* data, size_t length) {
  std::lock_guard<std::mutex> lock(mixMutex);
  if (!playerOpen) return false;
  playerQueue.push_back({slot, data, length});
  return true;
}

void Reset() {
  std::lock_guard<std::mutex> lock(mixMutex);
  for (const Buffer& b : playerQueue) PostQueueMessage(Message{MessageKind::WaveDone, b.slot});
  playerQueue.clear();
  playerPosition = 0;
}

void Close() {
  Reset();
  std::lock_guard<std::mutex> lock(mixMutex);
  playerOpen = false;
}

void LoopStart(const uint8_t* samples, size_t length, int rate) {
  if (!EnsureDevice()) return;
  std::lock_guard<std::mutex> lock(mixMutex);
  loopSamples.assign(samples, samples + length);
  loopRate = rate;
  loopPosition = 0;
}

void LoopStop() {
  std::lock_guard<std::mutex> lock(mixMutex);
  loopSamples.clear();
}

void StreamWrite(const int16_t* samples, size_t count, int rate) {
  if (!EnsureDevice()) return;
  std::lock_guard<std::mutex> lock(mixMutex);
  if (rate != streamRate) streamPosition = 0;
  streamRate = rate;
  streamSamples.insert(streamSamples.end(), samples, samples + count);
}

bool StreamBusy() {
  std::lock_guard<std::mutex> lock(mixMutex);
  return !streamSamples.empty();
}

void StreamStop() {
  std::lock_guard<std::mutex> lock(mixMutex);
  streamSamples.clear();
  streamPosition = 0;
}

}  // namespace

const AudioDevice systemAudio = {
  .name = "sdl",
  .open = Open,
  .write = Write,
  .reset = Reset,
  .close = Close,
  .loop_start = LoopStart,
  .loop_stop = LoopStop,
  .stream_write = StreamWrite,
  .stream_busy = StreamBusy,
  .stream_stop = StreamStop,
};

}  // namespace korale
