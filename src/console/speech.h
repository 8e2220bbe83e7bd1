// SPDX-License-Identifier: GPL-3.0-or-later
// The speech service: every word the program says goes through it. Text is
// read aloud, recorded words and messages are played, characters are named,
// and everything stops at once when a key waits in the key queue.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korale {

// Reads the speech settings and starts the engines; ends the program when the
// built-in synthesizer cannot start.
void StartSpeech(int speed, const std::string& sound_directory);
void EndSpeech();

// Reads the settings of the speed row (below 1: TRADUTOR/VELOCIDADE) that
// shape what is heard: the pauses, the playback modes, the news reading and
// punctuation as pauses. StartSpeech begins with it; tools call it alone.
void ReadSpeechSettings(int speed);

// One step of reading a text aloud. Speak plays them in order; tools show
// them as what will be heard.
struct SpeechPiece {
  enum class Kind { Number, Recorded, Character, Phrase, Pause, Click };
  Kind kind;
  std::string text;  // Number: the number reader's words; Recorded: a sound's name; Phrase: the phrase
  int value = 0;     // Character: its code; Pause: milliseconds
};
// The steps of a text (Windows-1252) with the settings read last.
std::vector<SpeechPiece> SpeechPieces(std::string_view text);

void Speak(std::string_view text);
void WriteAndSpeak(std::string_view text);
void WriteLineAndSpeak(std::string_view text);

bool SpeechBusy();
void WaitPendingSpeech();
void StopSpeech();

bool RecordedSoundExists(std::string_view name);
void PlayRecordedSound(std::string_view name);
void PlayCharacterSound(int code);
void SpellText(std::string_view text);
void PlayClick();
void PlayBeep();
void PlayTouchTones(std::string_view text);
void SpeechPause(int milliseconds);

std::string UpperCaseLatin1(std::string_view text);
std::string FoldToPlainCapitals(std::string_view text);

// The state other modules read: the speed row, the directories, the editor's
// echo switch.
int SpeechSpeed();
// An external engine reads text instead of the built-in synthesizer.
bool SpeechEngineActive();
// The user's screen reader speaks: recorded words and messages are said as
// their text.
bool SpeechSaysRecordingsAsText();
const std::string& SoundDirectory();
const std::string& LettersDirectory();
extern bool echoTypedCharacters;

}  // namespace korale
