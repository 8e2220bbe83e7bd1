// SPDX-License-Identifier: GPL-3.0-or-later
// libespeak-ng in this process. The library keeps one synthesizer for the
// whole process, so every caller takes a lock for the length of one call; the
// samples come back through espeak-ng's callback, in short buffers, while the
// call runs, and are handed to the caller's sink at once so the first sound
// can start before the rest is made.
#include "platform/espeak_files.h"
#include "platform/loaded_library.h"
#include "platform/speech_libraries.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>

namespace korale {

namespace {

#define ESPEAK_FUNCTIONS(X)                                                   \
  X(espeak_, Initialize) X(espeak_, SetParameter) X(espeak_, SetSynthCallback) \
  X(espeak_, SetVoiceByName) X(espeak_, Synth)

struct Espeak {
  static inline const char* const soname = EspeakLibraryName();
  KORALE_LIBRARY_FUNCTIONS(ESPEAK_FUNCTIONS)
};

// Set by the first start; every other call comes after a start that succeeded.
const Espeak* espeak = nullptr;

// espeak-ng calls back after about this many milliseconds of sound.
constexpr int kCallbackMilliseconds = 20;

std::mutex espeakMutex;
bool started = false;
bool startFailed = false;
int sampleRate = 0;
std::string currentVoice;
int currentRate = -1;
int currentPitch = -1;
int currentGap = -1;

bool (*currentSink)(const int16_t*, size_t, void*) = nullptr;
void* currentContext = nullptr;

int SynthCallback(short* samples, int count, espeak_EVENT*) {
  if (!samples || count <= 0 || !currentSink) return 0;
  return currentSink(reinterpret_cast<const int16_t*>(samples), static_cast<size_t>(count), currentContext) ? 0 : 1;
}

bool StartLocked() {
  if (started) return true;
  if (startFailed) return false;
  espeak = LoadFunctions<Espeak>();
  if (!espeak) {
    startFailed = true;
    return false;
  }
  std::string data = EspeakDataFolder();
  sampleRate = espeak->Initialize(AUDIO_OUTPUT_SYNCHRONOUS, kCallbackMilliseconds,
                                  data.empty() ? nullptr : data.c_str(), espeakINITIALIZE_DONT_EXIT);
  if (sampleRate <= 0) {
    startFailed = true;
    return false;
  }
  espeak->SetSynthCallback(SynthCallback);
  started = true;
  return true;
}

bool SelectVoiceLocked(const std::string& name) {
  if (name == currentVoice) return true;
  if (name.rfind("mb-", 0) == 0 && !MbrolaInstalled(name.substr(3))) return false;
  if (espeak->SetVoiceByName(name.c_str()) != EE_OK) {
    currentVoice.clear();
    currentRate = currentPitch = currentGap = -1;
    return false;
  }
  currentVoice = name;
  currentRate = currentPitch = currentGap = -1;
  return true;
}

}  // namespace

bool EspeakStart() {
  std::lock_guard<std::mutex> lock(espeakMutex);
  return StartLocked();
}

int EspeakSampleRate() {
  std::lock_guard<std::mutex> lock(espeakMutex);
  return StartLocked() ? sampleRate : 0;
}

bool EspeakVoiceAvailable(const std::string& name) {
  std::lock_guard<std::mutex> lock(espeakMutex);
  return StartLocked() && SelectVoiceLocked(name);
}

bool EspeakSynthesize(const EspeakVoice& voice, std::string_view utf8, bool phonemes,
                      bool (*sink)(const int16_t*, size_t, void*), void* context) {
  std::lock_guard<std::mutex> lock(espeakMutex);
  if (!StartLocked() || !SelectVoiceLocked(voice.name)) return false;
  if (voice.words_per_minute != currentRate) {
    espeak->SetParameter(espeakRATE, voice.words_per_minute, 0);
    currentRate = voice.words_per_minute;
  }
  if (voice.pitch != currentPitch) {
    espeak->SetParameter(espeakPITCH, voice.pitch, 0);
    currentPitch = voice.pitch;
  }
  if (voice.word_gap_ms != currentGap) {
    // espeak-ng counts the gap in steps of 10 ms.
    espeak->SetParameter(espeakWORDGAP, voice.word_gap_ms / 10, 0);
    currentGap = voice.word_gap_ms;
  }
  std::string text = phonemes ? "[[" + std::string(utf8) + "]]" : std::string(utf8);
  currentSink = sink;
  currentContext = context;
  espeak_ERROR result = espeak->Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                      espeakCHARS_UTF8 | (phonemes ? espeakPHONEMES : 0), nullptr, nullptr);
  currentSink = nullptr;
  currentContext = nullptr;
  return result == EE_OK;
}

}  // namespace korale
