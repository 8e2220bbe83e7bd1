// SPDX-License-Identifier: GPL-3.0-or-later
// The wave player: uncompressed PCM sound from ".wav" files and from wave
// images in memory, played in the background through a queue of at most four
// buffers, stopped as soon as a key waits in the key queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korale {

constexpr size_t WaveHeaderSize = 44;
constexpr size_t WaveSlotSize = 65534;

// Fast mode plays every sound at 1.5 times its rate; period dropping shortens
// one-channel sound without raising its pitch. Set by the speech service.
extern bool fastPlayback;
extern bool dropPeriods;

// 0 when played or stopped by a key, -1 when the file is not playable, else
// the device's error number. Returns when the sound has ended; `while_playing`
// runs once the samples are queued, before the wait for the end.
int PlayWaveFile(const std::string& path, void (*while_playing)() = nullptr);
// Queues the samples of an image made by MakeWaveHeader (or any canonical
// RIFF image) and returns; the caller waits with WaveBusy.
void PlayWaveImage(const uint8_t* image, size_t size);
// Queues raw samples of a format, as the images and files are played: 0, or
// the device's error number.
int PlayWaveSamples(const uint8_t* data, size_t length, uint32_t rate, int channels, int bits);
bool WaveBusy();
void StopWave();
void MakeWaveHeader(uint8_t* image, uint32_t data_length, uint32_t rate, int channels, int bits);

}  // namespace korale
