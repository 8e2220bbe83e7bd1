// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in synthesizer that reads text when no external engine is active:
// started with the voice database and the tuning values of the current speed,
// it translates each phrase that speech output hands it into phonemes and
// plays them through the wave player.
#pragma once

#include <string>
#include <string_view>

namespace korale {

struct SynthesizerSettings {
  std::string database;  // DIFONES: the voice; empty means the Brazilian one
  int cut = 0;           // CORTEFON
  int overlap = 0;       // SOBRAFON
  int word_pause = 0;    // INTERPAL, milliseconds between words
  int speed = 3;         // speechSpeed
};

// 0 when started; 2 when the rules or exceptions file of the diphone
// directory (TRADUTOR/DIRDIFONES of the user's KORALE.INI, by default
// "som/difones" of the KORALE root) cannot be read. The voice is not opened
// yet.
int StartSynthesizer(const SynthesizerSettings& settings);
// Begins opening the voice on a worker thread, once per start. Starting
// libespeak-ng and loading its voice take most of a start, so they wait until
// the first sound is on its way.
void OpenVoiceInBackground();
// Waits until the voice has opened (opening it first when nothing has yet):
// 0, or 1 when the voice or its data cannot be opened.
int SynthesizerReady();
// The diphone directory, ending in "/": the translator's rules and tables.
std::string DiphoneDirectory();
void CloseSynthesizer();

// Says a phrase (letters and blanks, Windows-1252); returns when it has been
// said or a waiting key stopped it (speech is then stopped, the key stays).
void PlayPhrase(std::string_view phrase);

// Tests see every phrase handed over.
void SetPhraseHook(void (*hook)(std::string_view phrase));

}  // namespace korale
