// SPDX-License-Identifier: GPL-3.0-or-later
// The wave player. Sound goes to the audio device in pieces of at most 65534
// bytes through four slots used in turn; `queued` counts the slots handed to
// the device, and the device's "buffer done" messages, handled on the
// program's thread while it waits, count them back. Files are read chunk by
// chunk into one buffer; images are played from memory. The device is opened
// on the first sound of a format and closed whenever the queue is found empty,
// and a key waiting in the key queue stops everything at once.
#include "console/wave_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/key_queue.h"
#include "platform/message_queue.h"
#include "platform/audio.h"

namespace korale {

bool fastPlayback = false;
bool dropPeriods = false;

namespace {

constexpr int kSlots = 4;
constexpr int kDeviceInUse = 4;

struct Format {
  uint32_t rate = 0;
  int bits = 0;
  int channels = 0;
  bool operator==(const Format&) const = default;
};

Format currentFormat;
bool deviceOpen = false;
int queued = 0;
int lastSlot = 0;
uint8_t slots[kSlots][WaveSlotSize];
uint8_t fileBuffer[WaveSlotSize];

uint32_t Little32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void PutLittle(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool SameName(const uint8_t* name, const char* want) {
  for (int i = 0; i < 4; ++i) {
    int a = name[i], b = static_cast<unsigned char>(want[i]);
    if (a >= 'a' && a <= 'z') a -= 32;
    if (b >= 'a' && b <= 'z') b -= 32;
    if (a != b) return false;
  }
  return true;
}

// A sleep that processes window messages, ending early when one arrives: the
// callers test their condition again after it.
void SleepWithMessages(int milliseconds) {
  WaitQueueMessageUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
  ConsolePumpAll();
}

void WaveDone(int) {
  if (queued > 0) --queued;
}

int OpenFor(Format format) {
  if (!(format == currentFormat)) {
    while (WaveBusy()) SleepWithMessages(100);
  }
  currentFormat = format;
  if (deviceOpen) return 0;
  SetWaveDoneHandler(WaveDone);
  int result = 0;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    result = CurrentAudio().open(static_cast<int>(format.rate), format.bits, format.channels);
    if (result != kDeviceInUse) break;
    if (attempt < 100) ConsoleDelay(100);
  }
  deviceOpen = result == 0;
  return result;
}

// The position of the largest sample in from .. to (the first when equal), or
// -1 when no sample there is above 0.
int Peak(const uint8_t* s, int from, int to) {
  int best = 0, position = -1;
  for (int i = from; i <= to; ++i) {
    if (s[i] > best) {
      best = s[i];
      position = i;
    }
  }
  return position;
}

// Removes every other pitch period, from peak to peak, in place; answers the
// new length. 16-bit sound becomes 8-bit first. A window without a peak (a
// stretch at the lowest level) ends the search, and the rest of the piece is
// kept as it is: taking the last peak again there would stop the read
// position while the write position went on past the slot. Each kept period
// starts a whole shortest period after the read position, so the write
// position never passes it.
size_t DropPeriods(uint8_t* s, size_t length, int bits, uint32_t rate) {
  if (bits == 16) {
    length /= 2;
    for (size_t i = 0; i < length; ++i) s[i] = static_cast<uint8_t>(s[2 * i + 1] ^ 0x80);
  }
  if (length < 1000) return length;
  int n = static_cast<int>(length);
  int scale = rate == 11025 ? 1 : 4;
  int start = 200 * scale, shortest = 80 * scale, width = 50 * scale;
  int span = shortest + width;
  int read = Peak(s, start, std::min(start + span, n - 1));
  if (read < 0) return length;
  int write = read;
  while (read < n - 2 * span) {
    int a = Peak(s, read + shortest, read + shortest + width);
    int b = a < 0 ? -1 : Peak(s, a + shortest, a + shortest + width);
    if (b < 0) {
      std::memmove(s + write, s + read, static_cast<size_t>(n - read));
      return static_cast<size_t>(write + n - read);
    }
    int count = b - a + 1;
    std::memmove(s + write, s + a, static_cast<size_t>(count));
    write += count;
    read = b;
  }
  while (read < n && std::abs(s[write] - 128) > 20) s[write++] = s[read++];
  return static_cast<size_t>(write);
}

// Hands one piece to the device through the next slot. Period dropping, when
// on, works on the copy in the slot.
void QueuePiece(const uint8_t* piece, size_t n, Format format, bool drop) {
  for (int tries = 0; queued >= kSlots && tries < 40; ++tries) SleepWithMessages(50);
  if (queued >= kSlots) return;
  ++queued;
  lastSlot = lastSlot % kSlots + 1;
  uint8_t* slot = slots[lastSlot - 1];
  std::memcpy(slot, piece, n);
  int bits = format.bits;
  if (drop) {
    n = DropPeriods(slot, n, format.bits, format.rate);
    bits = 8;
  }
  bool mono8 = format.channels == 1 && bits == 8;
  size_t length = std::max<size_t>(n, 256);
  // Silence is 128 in 8-bit sound and 0 in 16-bit sound.
  if (n < 256) std::memset(slot + n, bits == 8 ? 128 : 0, 256 - n);
  if (mono8 && n != WaveSlotSize && n > 0) slot[n - 1] = 128;
  if (!CurrentAudio().write(lastSlot, slot, length)) WaveDone(lastSlot);
}

int PlaySamples(const uint8_t* data, size_t length, Format format) {
  if (fastPlayback) format.rate = static_cast<uint32_t>(std::lround(format.rate * 1.5));
  bool drop = dropPeriods && format.channels == 1;
  Format device_format = format;
  if (drop) device_format.bits = 8;
  if (int result = OpenFor(device_format); result != 0) return result;
  size_t done = 0;
  while (done < length) {
    while (queued == kSlots) {
      if (ConsoleKeyReady()) {
        StopWave();
        return 0;
      }
      SleepWithMessages(10);
    }
    if (ConsoleKeyReady()) {
      StopWave();
      return 0;
    }
    size_t piece = std::min(length - done, WaveSlotSize);
    QueuePiece(data + done, piece, format, drop);
    done += piece;
  }
  return 0;
}

// Chunk header of a file: name and length; false on a short read.
bool ReadChunkHeader(FILE* file, uint8_t name[4], uint32_t& length) {
  uint8_t header[8];
  if (std::fread(header, 1, 8, file) != 8) return false;
  std::memcpy(name, header, 4);
  length = Little32(header + 4);
  return true;
}

bool SkipBytes(FILE* file, uint32_t length) {
  while (length > 0) {
    size_t step = std::min<size_t>(length, sizeof fileBuffer);
    if (std::fread(fileBuffer, 1, step, file) != step) return false;
    length -= static_cast<uint32_t>(step);
  }
  return true;
}

// The samples of a "fmt " chunk body: channels, rate, bits. A body too short
// to hold them is not a format.
bool ReadFormat(const uint8_t* body, uint32_t length, Format& format) {
  if (length < 16) return false;
  format.channels = Little16(body + 2);
  format.rate = Little32(body + 4);
  format.bits = Little16(body + 14);
  return true;
}

int PlayFileData(FILE* file) {
  uint8_t riff[12];
  if (std::fread(riff, 1, 12, file) != 12 || !SameName(riff, "RIFF")) return -1;
  uint8_t name[4];
  uint32_t length = 0;
  if (!ReadChunkHeader(file, name, length) || !SameName(name, "fmt ") || length > WaveSlotSize) return -1;
  if (std::fread(fileBuffer, 1, length, file) != length) return -1;
  Format format;
  if (!ReadFormat(fileBuffer, length, format)) return -1;
  while (true) {
    if (!ReadChunkHeader(file, name, length)) return -1;
    if (SameName(name, "data")) break;
    if (!SkipBytes(file, length)) return -1;
  }
  uint32_t remaining = length;
  while (remaining > 0) {
    size_t piece = remaining >= 65535 && remaining <= 65789 ? 65278 : std::min<size_t>(remaining, WaveSlotSize);
    size_t got = std::fread(fileBuffer, 1, piece, file);
    if (got == 0) return -1;
    if (int result = PlaySamples(fileBuffer, got, format); result != 0) return result;
    remaining -= static_cast<uint32_t>(got);
    if (ConsoleKeyReady()) break;
  }
  return 0;
}

}  // namespace

int PlayWaveFile(const std::string& path, void (*while_playing)()) {
  if (ConsoleKeyReady()) return 0;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return -1;
  int result = PlayFileData(file);
  std::fclose(file);
  if (while_playing) while_playing();
  while (WaveBusy()) SleepWithMessages(100);
  return result;
}

void PlayWaveImage(const uint8_t* image, size_t size) {
  if (size < 20 || !SameName(image, "RIFF") || !SameName(image + 12, "fmt ")) return;
  uint32_t fmt_length = Little32(image + 16);
  if (fmt_length > size - 20) return;
  Format format;
  if (!ReadFormat(image + 20, fmt_length, format)) return;
  size_t at = 20 + static_cast<size_t>(fmt_length);
  while (at + 8 <= size) {
    uint32_t length = Little32(image + at + 4);
    if (SameName(image + at, "data")) {
      size_t available = size - (at + 8);
      PlaySamples(image + at + 8, std::min<size_t>(length, available), format);
      return;
    }
    if (length > size - (at + 8)) return;
    at += 8 + static_cast<size_t>(length);
  }
}

int PlayWaveSamples(const uint8_t* data, size_t length, uint32_t rate, int channels, int bits) {
  return PlaySamples(data, length, Format{rate, bits, channels});
}

bool WaveBusy() {
  ConsolePumpAll();
  if (ConsoleKeyReady() || queued == 0) StopWave();
  return queued > 0;
}

void StopWave() {
  if (!deviceOpen) return;
  if (queued > 0) CurrentAudio().reset();
  ConsolePumpAll();
  CurrentAudio().close();
  deviceOpen = false;
  ConsolePumpAll();
}

void MakeWaveHeader(uint8_t* image, uint32_t data_length, uint32_t rate, int channels, int bits) {
  static constexpr uint8_t kTemplate[WaveHeaderSize] = {
    'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
    16, 0, 0, 0, 1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0,
    1, 0, 8, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0,
  };
  std::memcpy(image, kTemplate, WaveHeaderSize);
  PutLittle(image + 40, data_length, 4);
  PutLittle(image + 4, data_length + 36, 4);
  PutLittle(image + 34, static_cast<uint32_t>(bits), 2);
  PutLittle(image + 22, static_cast<uint32_t>(channels), 2);
  PutLittle(image + 24, rate, 4);
  PutLittle(image + 28, rate * static_cast<uint32_t>(channels) * static_cast<uint32_t>(bits / 8), 4);
}

}  // namespace korale
