// SPDX-License-Identifier: GPL-3.0-or-later
// The speech libraries in this process: libespeak-ng, and the desktop's speech
// service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korale {

// libespeak-ng in this process, shared by every caller: calls from different
// threads take turns. Samples are 16-bit mono at EspeakSampleRate().

struct EspeakVoice {
  std::string name = "pt-br";  // an espeak-ng voice, "+variant" allowed
  int words_per_minute = 175;
  int pitch = 50;              // 0..100
  int word_gap_ms = 0;         // added between words
};

// Opens espeak-ng's data once; false when it cannot be opened.
bool EspeakStart();
int EspeakSampleRate();
// Whether the voice can be selected (an MBROLA voice needs MBROLA installed).
bool EspeakVoiceAvailable(const std::string& name);
// Synthesizes UTF-8 text, or espeak-ng phoneme mnemonics when `phonemes`,
// handing the samples to `sink` as they are made; the sink answers false to
// stop. False when espeak-ng or the voice cannot be used.
bool EspeakSynthesize(const EspeakVoice& voice, std::string_view utf8, bool phonemes,
                      bool (*sink)(const int16_t* samples, size_t count, void* context),
                      void* context);

// The desktop's speech service: speech-dispatcher on Linux, a SAPI 5 voice on
// Windows (Portuguese when `language` asks for it and one is installed). Open
// answers false when the service is absent, or does not answer within about a
// second (a few where it loads an engine). Rate and pitch are -100..100. No
// call waits on the service without a bound: a call or a message's begin not
// answered within about a second (or two), or a stretch of a message not said
// within its expected length and a margin, ends the connection, and Speaking
// answers false from then on.
bool SpeechServiceOpen(int voice_type, int rate, int pitch, const std::string& language);
bool SpeechServiceSay(const std::string& utf8);
bool SpeechServiceSpeaking();
// The service was there but stopped answering (at the connection, during a
// message or when closing), as opposed to absent.
bool SpeechServiceFailed();
// What the service was given and had not said when it failed (UTF-8), once.
std::string SpeechServiceUnspoken();
void SpeechServiceStop();
void SpeechServiceClose();

}  // namespace korale
