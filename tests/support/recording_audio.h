// An audio device for tests of the sound: it records every open and every
// buffer handed to it, completes buffers at once (or holds them until a reset,
// as a device still playing would), and can pretend an engine's stream is
// still speaking. Also writes small wave files.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

struct AudioLog {
  struct Open {
    int rate, bits, channels;
  };
  std::vector<Open> opens;
  std::vector<std::vector<uint8_t>> writes;
  int resets = 0;
  int open_result = 0;       // what open answers
  bool hold = false;         // keep buffers queued until reset
  std::vector<int> held;     // slots held
  std::vector<uint8_t> loop;
  int loop_rate = 0;
  bool looping = false;
  int stream_busy_polls = 0;  // stream_busy answers true this many more times
  size_t writes_when_stream_quiet = 0;

  // Every byte written, in order.
  std::vector<uint8_t> AllBytes() const {
    std::vector<uint8_t> all;
    for (const auto& w : writes) all.insert(all.end(), w.begin(), w.end());
    return all;
  }
};

inline AudioLog audioLog;

inline const korale::AudioDevice recordingAudio = {
  .name = "recording",
  .open = [](int rate, int bits, int channels) {
    audioLog.opens.push_back({rate, bits, channels});
    return audioLog.open_result;
  },
  .write = [](int slot, const uint8_t* data, size_t length) {
    audioLog.writes.emplace_back(data, data + length);
    if (audioLog.hold) audioLog.held.push_back(slot);
    else korale::PostQueueMessage(korale::Message{korale::MessageKind::WaveDone, slot});
    return true;
  },
  .reset = [] {
    ++audioLog.resets;
    for (int slot : audioLog.held) korale::PostQueueMessage(korale::Message{korale::MessageKind::WaveDone, slot});
    audioLog.held.clear();
  },
  .close = [] {},
  .loop_start = [](const uint8_t* samples, size_t length, int rate) {
    audioLog.loop.assign(samples, samples + length);
    audioLog.loop_rate = rate;
    audioLog.looping = true;
  },
  .loop_stop = [] { audioLog.looping = false; },
  .stream_write = [](const int16_t*, size_t, int) {},
  .stream_busy = [] {
    if (audioLog.stream_busy_polls == 0) return false;
    if (--audioLog.stream_busy_polls == 0) audioLog.writes_when_stream_quiet = audioLog.writes.size();
    return true;
  },
  .stream_stop = [] { audioLog.stream_busy_polls = 0; },
};

// Puts the recording device in place with an empty log.
inline AudioLog& RecordAudio() {
  audioLog = AudioLog{};
  korale::SetAudioDevice(recordingAudio);
  return audioLog;
}

inline void PutLittle(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// A canonical wave file; `extra_chunk` goes between "fmt " and "data".
inline void WriteWave(const std::string& path, const std::vector<uint8_t>& samples, int rate = 11025,
                      int bits = 8, int channels = 1, const std::string& extra_chunk = "") {
  std::string file = "RIFF";
  PutLittle(file, static_cast<uint32_t>(36 + extra_chunk.size() + samples.size()), 4);
  file += "WAVEfmt ";
  PutLittle(file, 16, 4);
  PutLittle(file, 1, 2);
  PutLittle(file, static_cast<uint32_t>(channels), 2);
  PutLittle(file, static_cast<uint32_t>(rate), 4);
  PutLittle(file, static_cast<uint32_t>(rate * channels * bits / 8), 4);
  PutLittle(file, static_cast<uint32_t>(channels * bits / 8), 2);
  PutLittle(file, static_cast<uint32_t>(bits), 2);
  file += extra_chunk;
  file += "data";
  PutLittle(file, static_cast<uint32_t>(samples.size()), 4);
  file.append(samples.begin(), samples.end());
  std::ofstream(path, std::ios::binary) << file;
}

}  // namespace testing_support
