// SPDX-License-Identifier: GPL-3.0-or-later
// The system's sound on Windows: waveOut. The player's device is opened in
// the player's format for each sound and gets the four slots' memory as it
// is; an external engine's speech goes to a second device of its own; the
// console's tone is a looping sound played from memory, as the system's own
// sound calls play it. Several devices of one program are mixed by Windows.
//
// The devices signal an event when a buffer is done (CALLBACK_EVENT) rather
// than calling back into the program: a driver's callback may not call waveOut
// functions, and unpreparing a buffer is one. A thread of this file waits on
// the event, gives each finished buffer back and posts WaveDone with its
// slot, so completion reaches the program's thread as a message, as
// MM_WOM_DONE does. A reset gives every buffer back at once on the caller's
// thread.
#include "platform/audio.h"
#include "platform/message_queue.h"
#include "platform/win32/windows_text.h"

#include <mmsystem.h>

#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace korale {

namespace {

struct Slot {
  WAVEHDR header{};
  bool queued = false;
};

struct StreamBuffer {
  WAVEHDR header{};
  std::vector<int16_t> samples;
};

// Guards everything below; held only by this file's calls and its thread.
// What the thread touches is never destroyed: it may still wake while the
// process ends and static objects are torn down.
std::mutex& deviceMutex = *new std::mutex;
HANDLE doneEvent = nullptr;

HWAVEOUT player = nullptr;
Slot slots[5];  // 1 to 4

HWAVEOUT stream = nullptr;
int streamRate = 0;
std::list<StreamBuffer>& streamBuffers = *new std::list<StreamBuffer>;  // the device holds the headers' addresses

std::vector<uint8_t> loopImage;

bool Done(const WAVEHDR& header) { return (static_cast<const volatile DWORD&>(header.dwFlags) & WHDR_DONE) != 0; }

// Gives back every buffer the devices have finished.
void Collect() {
  for (int slot = 1; slot <= 4; ++slot) {
    Slot& s = slots[slot];
    if (!s.queued || !Done(s.header)) continue;
    waveOutUnprepareHeader(player, &s.header, sizeof s.header);
    s.queued = false;
    PostQueueMessage(Message{MessageKind::WaveDone, slot});
  }
  bool had_stream = !streamBuffers.empty();
  for (auto b = streamBuffers.begin(); b != streamBuffers.end();) {
    if (!Done(b->header)) break;  // a device plays its buffers in order
    waveOutUnprepareHeader(stream, &b->header, sizeof b->header);
    b = streamBuffers.erase(b);
  }
  // The engine's waits poll; a message makes them look at once.
  if (had_stream && streamBuffers.empty()) PostQueueMessage(Message{MessageKind::Wake});
}

void Service() {
  for (;;) {
    WaitForSingleObject(doneEvent, INFINITE);
    std::lock_guard<std::mutex> lock(deviceMutex);
    Collect();
  }
}

bool StartService() {
  static bool started = [] {
    doneEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!doneEvent) return false;
    std::thread(Service).detach();
    return true;
  }();
  return started;
}

// The device's error as the player knows it: 4 in use, 32 a format it cannot
// play, 2 for every way of having no device.
int PlayerError(MMRESULT result) {
  if (result == MMSYSERR_NOERROR || result == MMSYSERR_ALLOCATED || result == WAVERR_BADFORMAT) {
    return static_cast<int>(result);
  }
  return 2;
}

MMRESULT OpenDevice(HWAVEOUT& device, int rate, int bits, int channels) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(channels);
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = static_cast<WORD>(bits);
  format.nBlockAlign = static_cast<WORD>(channels * (bits / 8));
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  MMRESULT result = waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(doneEvent), 0,
                                CALLBACK_EVENT);
  if (result != MMSYSERR_NOERROR) device = nullptr;
  return result;
}

bool PlayerPending() {
  for (int slot = 1; slot <= 4; ++slot) {
    if (slots[slot].queued) return true;
  }
  return false;
}

bool StreamPending() { return !streamBuffers.empty(); }

// After a reset the device marks its buffers done; a driver that does so a
// moment later is waited for, briefly, so that closing finds none in use.
void CollectAfterReset(bool (*pending)()) {
  Collect();
  for (int tries = 0; tries < 200 && pending(); ++tries) {
    Sleep(1);
    Collect();
  }
}

bool Playable(int rate, int bits, int channels) {
  return (bits == 8 || bits == 16) && channels >= 1 && channels <= 8 && rate >= 1000 && rate <= 384000;
}

// ---- The player ---------------------------------------------------------------

void ResetLocked() {
  if (!player) return;
  waveOutReset(player);
  CollectAfterReset(PlayerPending);
}

void CloseLocked() {
  if (!player) return;
  ResetLocked();
  // A buffer the driver never gave back still counts as played for the player.
  for (int slot = 1; slot <= 4; ++slot) {
    if (!slots[slot].queued) continue;
    slots[slot].queued = false;
    PostQueueMessage(Message{MessageKind::WaveDone, slot});
  }
  waveOutClose(player);
  player = nullptr;
}

int Open(int rate, int bits, int channels) {
  if (!Playable(rate, bits, channels)) return 32;
  if (!StartService()) return 2;
  std::lock_guard<std::mutex> lock(deviceMutex);
  CloseLocked();
  return PlayerError(OpenDevice(player, rate, bits, channels));
}

bool Write(int slot, const uint8_t* data, size_t length) {
  std::lock_guard<std::mutex> lock(deviceMutex);
  if (!player || slot < 1 || slot > 4 || slots[slot].queued || length > 0xFFFFFFFFu) return false;
  WAVEHDR& header = slots[slot].header;
  header = WAVEHDR{};
  header.lpData = reinterpret_cast<LPSTR>(const_cast<uint8_t*>(data));
  header.dwBufferLength = static_cast<DWORD>(length);
  header.dwUser = static_cast<DWORD_PTR>(slot);
  if (waveOutPrepareHeader(player, &header, sizeof header) != MMSYSERR_NOERROR) return false;
  if (waveOutWrite(player, &header, sizeof header) != MMSYSERR_NOERROR) {
    waveOutUnprepareHeader(player, &header, sizeof header);
    return false;
  }
  slots[slot].queued = true;
  return true;
}

void Reset() {
  std::lock_guard<std::mutex> lock(deviceMutex);
  ResetLocked();
}

void Close() {
  std::lock_guard<std::mutex> lock(deviceMutex);
  CloseLocked();
}

// ---- The tone -----------------------------------------------------------------

void PutLittle(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void LoopStop() {
  PlaySoundW(nullptr, nullptr, 0);
  loopImage.clear();
}

// The samples become a wave image of 8-bit mono sound, played looping until
// stopped; the image lives until then.
void LoopStart(const uint8_t* samples, size_t length, int rate) {
  LoopStop();
  uint8_t header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                        16, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 8, 0,
                        'd', 'a', 't', 'a', 0, 0, 0, 0};
  PutLittle(header + 4, static_cast<uint32_t>(length + 36), 4);
  PutLittle(header + 24, static_cast<uint32_t>(rate), 4);
  PutLittle(header + 28, static_cast<uint32_t>(rate), 4);
  PutLittle(header + 40, static_cast<uint32_t>(length), 4);
  loopImage.assign(header, header + sizeof header);
  loopImage.insert(loopImage.end(), samples, samples + length);
  PlaySoundW(reinterpret_cast<LPCWSTR>(loopImage.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_LOOP | SND_NODEFAULT);
}

// ---- An engine's speech ---------------------------------------------------------

void StreamCloseLocked() {
  if (!stream) return;
  waveOutReset(stream);
  CollectAfterReset(StreamPending);
  // Whatever the driver kept is dropped with the device.
  waveOutClose(stream);
  stream = nullptr;
  streamBuffers.clear();
}

void StreamWrite(const int16_t* samples, size_t count, int rate) {
  if (count == 0 || !Playable(rate, 16, 1) || !StartService()) return;
  std::lock_guard<std::mutex> lock(deviceMutex);
  if (stream && rate != streamRate) StreamCloseLocked();
  if (!stream) {
    if (OpenDevice(stream, rate, 16, 1) != MMSYSERR_NOERROR) return;
    streamRate = rate;
  }
  StreamBuffer& buffer = streamBuffers.emplace_back();
  buffer.samples.assign(samples, samples + count);
  buffer.header.lpData = reinterpret_cast<LPSTR>(buffer.samples.data());
  buffer.header.dwBufferLength = static_cast<DWORD>(count * sizeof(int16_t));
  if (waveOutPrepareHeader(stream, &buffer.header, sizeof buffer.header) != MMSYSERR_NOERROR) {
    streamBuffers.pop_back();
    return;
  }
  if (waveOutWrite(stream, &buffer.header, sizeof buffer.header) != MMSYSERR_NOERROR) {
    waveOutUnprepareHeader(stream, &buffer.header, sizeof buffer.header);
    streamBuffers.pop_back();
  }
}

bool StreamBusy() {
  std::lock_guard<std::mutex> lock(deviceMutex);
  Collect();
  return !streamBuffers.empty();
}

void StreamStop() {
  std::lock_guard<std::mutex> lock(deviceMutex);
  StreamCloseLocked();
}

}  // namespace

const AudioDevice systemAudio = {
  .name = "waveout",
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
