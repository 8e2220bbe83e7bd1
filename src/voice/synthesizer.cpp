// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in synthesizer, both stages together. At start it loads the
// translator's rules and exceptions from the diphone directory; the espeak-ng
// voice that stands for the diphone database opens later on a worker thread,
// once speech output first has a recording playing (the greeting), and the
// first phrase waits for it. A phrase is turned
// into the translator's phonetic string, its units are mapped onto espeak-ng's
// phoneme mnemonics, and the words between two character sounds go to
// libespeak-ng together, as one phrase of phoneme input with each word's
// stress written out: espeak-ng then shapes them as the phrase they are
// (rhythm, intonation, no sentence ending after every word), and puts the
// INTERPAL pause between them as its word gap. Units that name recorded
// character sounds are played from the letters directory in their place.
// Samples go to the wave player while they are being made: the first few
// milliseconds are queued at once, so the user hears the phrase begin
// without waiting for its end, and later pieces grow so that the four slots
// hold plenty of sound. A key waiting in the key queue stops the making and
// the sound together.
//
// The voices lean on console/ as it leans on them: they play through its wave
// player and stop on its key queue, because a voice that could not be cut
// short by a key would hold the user's only way out.
#include "voice/synthesizer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

#include "console/key_queue.h"
#include "console/settings.h"
#include "console/speech.h"
#include "console/wave_player.h"
#include "platform/message_queue.h"
#include "platform/paths.h"
#include "platform/text_conversion.h"
#include "platform/speech_libraries.h"
#include "voice/phoneme_map.h"
#include "voice/translator.h"

namespace korale {

namespace {

// Words per minute for the speeds 1 to 5.
constexpr int kWordsPerMinute[5] = {130, 155, 175, 210, 260};

constexpr size_t kFirstPiece = 441;     // 20 ms at 22050 per second
constexpr size_t kLargestPiece = 16384;

bool started = false;
bool openingBegun = false;
std::future<bool> opening;  // the voice being opened on a worker thread
bool voiceOpen = false;
EspeakVoice voice;
int wordPause = 0;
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

void Append(Stream& stream, const int16_t* samples, size_t count) {
  stream.pending.insert(stream.pending.end(), samples, samples + count);
  if (stream.pending.size() >= stream.piece) Flush(stream);
}

bool TakeSamples(const int16_t* samples, size_t count, void* context) {
  auto& stream = *static_cast<Stream*>(context);
  if (ConsoleKeyReady()) {
    stream.stopped = true;
    return false;
  }
  Append(stream, samples, count);
  return true;
}

// Silence in pieces, so a long pause costs no memory and a key ends it.
void AddPause(Stream& stream, int milliseconds) {
  static const int16_t kSilence[kLargestPiece] = {};
  uint64_t left = static_cast<uint64_t>(milliseconds) * static_cast<uint64_t>(stream.rate) / 1000;
  while (left > 0 && !stream.stopped) {
    if (ConsoleKeyReady()) {
      stream.stopped = true;
      return;
    }
    size_t count = static_cast<size_t>(std::min<uint64_t>(left, kLargestPiece));
    Append(stream, kSilence, count);
    left -= count;
  }
}

// A recorded character sound inside a phrase: one byte names the sound of its
// character code, a longer text a word of the letters directory. It follows
// the speech queued before it and plays to its end. It is heard, but the trace
// already holds the whole phrase as the `say` line of the text it came from.
void PlayUnitSound(Stream& stream, const std::string& name) {
  Flush(stream);
  stream.piece = kFirstPiece;
  if (name.empty() || name.find('/') != std::string::npos) return;
  std::string file = name.size() == 1 ? std::to_string(static_cast<unsigned char>(name[0])) : name;
  PlayWaveFile(LettersDirectory() + "_" + file + ".wav");
}

bool Blank(std::string_view phrase) {
  return std::all_of(phrase.begin(), phrase.end(), [](char c) { return c == ' '; });
}

// What one phrase is made of, in order: phoneme input for espeak-ng (whole
// words, separated by blanks) and the character sounds between them.
struct Segment {
  bool character_sound = false;
  std::string text;
  bool after_word_break = false;  // a word ended just before it
};

std::vector<Segment> Segments(const std::vector<PhonemeWord>& words) {
  std::vector<Segment> segments;
  bool word_break = false;
  for (const PhonemeWord& word : words) {
    if (word.empty()) continue;
    for (const PhonemePiece& piece : word) {
      if (piece.character_sound) {
        segments.push_back(Segment{true, piece.text, word_break});
      } else if (segments.empty() || segments.back().character_sound) {
        segments.push_back(Segment{false, piece.text, word_break});
      } else {
        Segment& run = segments.back();
        if (word_break) run.text += ' ';
        run.text += piece.text;
      }
      word_break = false;
    }
    word_break = true;
  }
  return segments;
}

}  // namespace

std::string DiphoneDirectory() {
  std::string directory = ReadUserSetting("TRADUTOR", "DIRDIFONES", "");
  if (directory.empty()) directory = KoraleRoot() + "/som/difones";
  if (directory.back() != '/') directory += '/';
  return directory;
}

int StartSynthesizer(const SynthesizerSettings& settings) {
  CloseSynthesizer();
  voice.name = settings.database.empty() ? "pt-br" : settings.database;
  voice.words_per_minute = kWordsPerMinute[std::clamp(settings.speed, 1, 5) - 1];
  voice.pitch = 50;
  wordPause = std::max(settings.word_pause, 0);
  voice.word_gap_ms = wordPause;
  if (int code = LoadTranslatorFiles(DiphoneDirectory()); code != 0) {
    FreeRules();
    return code;
  }
  started = true;
  return 0;
}

void OpenVoiceInBackground() {
  if (!started || openingBegun) return;
  openingBegun = true;
  opening = std::async(std::launch::async, [name = voice.name] {
    return EspeakStart() && EspeakVoiceAvailable(name);
  });
}

int SynthesizerReady() {
  if (!started) return 0;
  OpenVoiceInBackground();
  if (opening.valid()) voiceOpen = opening.get();
  return voiceOpen ? 0 : 1;
}

void CloseSynthesizer() {
  // A start still running finishes first: the library is not for two at once.
  if (opening.valid()) opening.wait();
  opening = {};
  openingBegun = false;
  voiceOpen = false;
  FreeRules();
  started = false;
}

void PlayPhrase(std::string_view phrase) {
  if (phraseHook) phraseHook(phrase);
  if (!started || SynthesizerReady() != 0 || Blank(phrase)) return;
  WaitPendingSpeech();
  Stream stream;
  stream.rate = EspeakSampleRate();
  auto stopped = [&] { return stream.stopped || ConsoleKeyReady(); };
  bool first = true;
  for (const Segment& segment : Segments(MapPhonemes(TranslateText(phrase)))) {
    if (stopped()) break;
    // Inside a run espeak-ng makes the gap; beside a character sound we do.
    if (!first && segment.after_word_break) AddPause(stream, wordPause);
    first = false;
    if (segment.character_sound) PlayUnitSound(stream, segment.text);
    else EspeakSynthesize(voice, Cp1252ToUtf8(segment.text), true, TakeSamples, &stream);
  }
  if (stopped()) {
    StopSpeech();
    return;
  }
  Flush(stream);
  while (SpeechBusy()) WaitQueueMessageUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
}

void SetPhraseHook(void (*hook)(std::string_view)) { phraseHook = hook; }

}  // namespace korale
