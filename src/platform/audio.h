// SPDX-License-Identifier: GPL-3.0-or-later
// The audio device: stands for the wave output device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korale {

// Stands for the wave output device. KORALE_AUDIO chooses the backend once:
// "null" completes every buffer at once, "capture:PATH" does the same and
// appends everything played to a WAV file (16-bit mono, 22050 per second),
// anything else is the system's output (`systemAudio`: SDL2 on Linux, waveOut
// on Windows). A machine without a device answers every open with 2, so
// sound is skipped and the program goes on.

struct AudioDevice {
  const char* name;
  // Opens the player's device for PCM samples; 0 when open, else an error
  // number (4: in use by another program, 2: no device, 32: unplayable format).
  int (*open)(int rate, int bits, int channels);
  // Queues the buffer of slot 1..4. When it has been played a WaveDone message
  // with the slot is posted; the memory stays untouched until then.
  bool (*write)(int slot, const uint8_t* data, size_t length);
  // Ends every queued buffer at once; each is posted as done.
  void (*reset)();
  void (*close)();
  // Beside the player, as the system's own sound calls are on Windows: a
  // looping 8-bit mono image (the console's tone) ...
  void (*loop_start)(const uint8_t* samples, size_t length, int rate);
  void (*loop_stop)();
  // ... and the speech of an external engine, 16-bit mono samples at `rate`,
  // written from any thread.
  void (*stream_write)(const int16_t* samples, size_t count, int rate);
  bool (*stream_busy)();
  void (*stream_stop)();
};

extern const AudioDevice nullAudio;
extern const AudioDevice captureAudio;
extern const AudioDevice systemAudio;

// The backend KORALE_AUDIO names, chosen at the first call.
const AudioDevice& CurrentAudio();
// Tests and benchmarks put their own device in place.
void SetAudioDevice(const AudioDevice& device);
// The file of capture:PATH; empty for other backends.
const std::string& AudioCapturePath();

}  // namespace korale
