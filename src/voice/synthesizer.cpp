// The built-in synthesizer. A phrase is read by libespeak-ng with its
// Brazilian Portuguese voice, in-process, and its samples go to the wave
// player while they are being made: the first few milliseconds are queued at
// once, so the user hears the phrase begin without waiting for its end, and
// later pieces grow so that the four slots hold plenty of sound. A key waiting
// in the key queue stops the making and the sound together.
#include "voice/synthesizer.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "console/key_queue.h"
#include "console/speech.h"
#include "console/wave_player.h"
#include "platform/platform.h"

namespace korale {

namespace {

// Words per minute for the speeds 1 to 5.
constexpr int kWordsPerMinute[5] = {130, 155, 175, 210, 260};

constexpr size_t kFirstPiece = 441;     // 20 ms at 22050 per second
constexpr size_t kLargestPiece = 16384;

bool started = false;
EspeakVoice voice;
void (*phraseHook)(std::string_view) = nullptr;

struct Stream {
  std::vector<int16_t> pending;
  size_t piece = kFirstPiece;
  int rate = 0;
  bool stopped = false;
};

void Flush(Stream& stream) {
  if (stream.pending.empty()) return;
  PlayWaveSamples(reinterpret_cast<const uint8_t*>(stream.pending.data()), stream.pending.size() * 2,
                  static_cast<uint32_t>(stream.rate), 1, 16);
  stream.pending.clear();
  stream.piece = std::min(stream.piece * 2, kLargestPiece);
}

bool TakeSamples(const int16_t* samples, size_t count, void* context) {
  auto& stream = *static_cast<Stream*>(context);
  if (ConsoleKeyReady()) {
    StopSpeech();
    stream.stopped = true;
    return false;
  }
  stream.pending.insert(stream.pending.end(), samples, samples + count);
  if (stream.pending.size() >= stream.piece) Flush(stream);
  return true;
}

bool Blank(std::string_view phrase) {
  return std::all_of(phrase.begin(), phrase.end(), [](char c) { return c == ' '; });
}

}  // namespace

int StartSynthesizer(const SynthesizerSettings& settings) {
  voice.name = settings.database.empty() ? "pt-br" : settings.database;
  voice.words_per_minute = kWordsPerMinute[std::clamp(settings.speed, 1, 5) - 1];
  voice.pitch = 50;
  voice.word_gap_ms = std::max(settings.word_pause, 0);
  if (!EspeakStart() || !EspeakVoiceAvailable(voice.name)) return 1;
  started = true;
  return 0;
}

void CloseSynthesizer() { started = false; }

void PlayPhrase(std::string_view phrase) {
  if (phraseHook) phraseHook(phrase);
  if (!started || Blank(phrase)) return;
  WaitPendingSpeech();
  Stream stream;
  stream.rate = EspeakSampleRate();
  EspeakSynthesize(voice, Cp1252ToUtf8(phrase), false, TakeSamples, &stream);
  if (!stream.stopped) Flush(stream);
  while (SpeechBusy()) WaitMessageUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
}

void SetPhraseHook(void (*hook)(std::string_view)) { phraseHook = hook; }

}  // namespace korale
