// SPDX-License-Identifier: GPL-3.0-or-later
// The external engines. The desktop's speech service (speech-dispatcher on
// Linux, a SAPI 5 voice on Windows) speaks for the types 5 and 54. The other
// types are libespeak-ng voices read on a worker thread of their own, whose
// samples stream to the audio device beside the wave player: its own Brazilian
// voice for most types, and for type 3 the MBROLA voice named by
// DEVORIZO/MBROLA_DB, which cannot start where MBROLA is not installed. The
// user's screen reader speaks through its controller (NVDA's), which cannot
// tell when it has finished: it never counts as speaking, so nothing waits
// for it, and every stop cancels it.
#include "voice/speech_engines.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/settings.h"
#include "platform/message_queue.h"
#include "platform/profile.h"
#include "platform/text_conversion.h"
#include "platform/audio.h"
#include "platform/speech_libraries.h"

namespace korale {

namespace {

enum class Kind { None, Espeak, Service, ScreenReader };

Kind kind = Kind::None;

// espeak-ng voice variants for the voice numbers 1, 2, ...; 0 is the plain voice.
constexpr const char* kVariants[] = {"", "m1", "f1", "m2", "f2", "m3", "f3", "m4", "f4", "m5", "f5"};

// The espeak-ng worker: texts wait in order; a stop moves the generation on,
// which ends the text being made and drops the waiting ones.
struct Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::pair<std::string, unsigned>> texts;
  unsigned generation = 0;
  bool making = false;
  bool quitting = false;
  std::thread thread;
  EspeakVoice voice;
  int rate = 0;
};

Worker worker;

struct Making {
  unsigned generation;
};

bool Stream(const int16_t* samples, size_t count, void* context) {
  unsigned generation = static_cast<Making*>(context)->generation;
  {
    std::lock_guard<std::mutex> lock(worker.mutex);
    if (generation != worker.generation) return false;
  }
  CurrentAudio().stream_write(samples, count, worker.rate);
  return true;
}

void WorkerLoop() {
  std::unique_lock<std::mutex> lock(worker.mutex);
  while (true) {
    worker.wake.wait(lock, [] { return worker.quitting || !worker.texts.empty(); });
    if (worker.texts.empty()) break;
    auto [text, generation] = std::move(worker.texts.front());
    worker.texts.pop_front();
    worker.making = true;
    lock.unlock();
    Making making{generation};
    EspeakSynthesize(worker.voice, text, false, Stream, &making);
    lock.lock();
    worker.making = false;
    PostQueueMessage(Message{MessageKind::Wake});
  }
}

// SAPI rates run from -10 to 10, three times slower to three times faster;
// SAPI 4 (type 4) also takes words per minute above 10.
int WordsPerMinute(int type, int rate) {
  double wpm = type == 4 && rate > 10 ? rate : 175.0 * std::pow(3.0, rate / 10.0);
  return std::clamp(static_cast<int>(std::lround(wpm)), 80, 450);
}

bool StartEspeak(const std::string& name, int type, int rate, int pitch) {
  worker.voice.name = name;
  worker.voice.words_per_minute = WordsPerMinute(type, rate);
  worker.voice.pitch = std::clamp(50 + 5 * pitch, 0, 100);
  if (!EspeakVoiceAvailable(name)) return false;
  worker.rate = EspeakSampleRate();
  worker.quitting = false;
  worker.thread = std::thread(WorkerLoop);
  return true;
}

}  // namespace

bool StartEngine(int type, int voice, int rate, int pitch) {
  if (kind != Kind::None) FinishEngine();
  if (type == 5 || type == 54) {
    if (!SpeechServiceOpen(voice, rate * 10, pitch * 10, "pt-BR")) return false;
    kind = Kind::Service;
    return true;
  }
  std::string name;
  if (type == 3) {
    std::string database = ReadSetting("DEVORIZO", "MBROLA_DB");
    name = "mb-" + (database.empty() ? std::string("br1") : database);
  } else {
    name = "pt-br";
    if (voice > 0 && voice < static_cast<int>(std::size(kVariants))) name += std::string("+") + kVariants[voice];
  }
  if (!StartEspeak(name, type, rate, pitch)) return false;
  kind = Kind::Espeak;
  return true;
}

ScreenReaderState StartScreenReaderEngine(int voice, int rate, int pitch) {
  if (kind != Kind::None) FinishEngine();
  ScreenReaderState state = ScreenReaderOpen();
  if (state == ScreenReaderState::SpeechService && StartEngine(5, voice, rate, pitch)) return ScreenReaderState::Ready;
  if (state == ScreenReaderState::Ready) kind = Kind::ScreenReader;
  return state;
}

void EngineSpeak(std::string_view text) {
  std::string utf8 = Cp1252ToUtf8(text);
  if (kind == Kind::ScreenReader) {
    ScreenReaderSpeak(utf8);
  } else if (kind == Kind::Service) {
    SpeechServiceSay(utf8);
  } else if (kind == Kind::Espeak) {
    std::lock_guard<std::mutex> lock(worker.mutex);
    worker.texts.emplace_back(std::move(utf8), worker.generation);
    worker.wake.notify_one();
  }
}

void EngineBraille(std::string_view line) {
  if (kind == Kind::ScreenReader) ScreenReaderBraille(Cp1252ToUtf8(line));
}

bool EngineIsScreenReader() { return kind == Kind::ScreenReader; }

bool EngineSpeaking() {
  if (kind == Kind::Service) return SpeechServiceSpeaking();
  if (kind != Kind::Espeak) return false;
  {
    std::lock_guard<std::mutex> lock(worker.mutex);
    if (worker.making || !worker.texts.empty()) return true;
  }
  return CurrentAudio().stream_busy();
}

void EngineStop() {
  if (kind == Kind::ScreenReader) {
    ScreenReaderCancel();
  } else if (kind == Kind::Service) {
    SpeechServiceStop();
  } else if (kind == Kind::Espeak) {
    {
      std::lock_guard<std::mutex> lock(worker.mutex);
      ++worker.generation;
      worker.texts.clear();
    }
    CurrentAudio().stream_stop();
  }
}

std::string EngineUnspoken() { return Utf8ToCp1252(SpeechServiceUnspoken()); }

bool EngineFailed() { return (kind == Kind::Service || kind == Kind::None) && SpeechServiceFailed(); }

void FinishEngine() {
  while (EngineSpeaking()) {
    WaitQueueMessageUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    ConsolePumpAll();
  }
  if (kind == Kind::Service) {
    SpeechServiceClose();
  } else if (kind == Kind::Espeak) {
    {
      std::lock_guard<std::mutex> lock(worker.mutex);
      worker.quitting = true;
      worker.wake.notify_one();
    }
    worker.thread.join();
  }
  kind = Kind::None;
}

}  // namespace korale
