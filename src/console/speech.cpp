// The speech service, first form: every request is recorded in the trace as
// what the user would hear, recorded sounds are looked up in their directories,
// and the case functions are complete. The sound service replaces the playing.
#include "console/speech.h"

#include "console/console.h"
#include "console/key_queue.h"
#include "console/settings.h"
#include "platform/platform.h"

namespace korale {

bool echoTypedCharacters = true;

namespace {

int speechSpeed = 3;
std::string soundDirectory;
std::string lettersDirectory;

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

std::string RecordedSoundPath(std::string_view name) {
  std::string file(name);
  file += ".wav";
  return (!name.empty() && name[0] == '_' ? lettersDirectory : soundDirectory) + file;
}

}  // namespace

void StartSpeech(int speed, const std::string& sound_directory) {
  if (speed < 1) speed = SettingNumber(ReadSetting("TRADUTOR", "VELOCIDADE"), 0);
  if (speed < 1 || speed > 5) speed = 3;
  speechSpeed = speed;
  soundDirectory = WithSlash(sound_directory);
  lettersDirectory = WithSlash(ReadUserSetting("TRADUTOR", "DIRLETRAS", KoraleRoot() + "/som/letras/"));
}

void EndSpeech() {
  while (SpeechBusy()) WaitMessage();
  StopSpeech();
}

void Speak(std::string_view text) { Trace("say", text); }

void WriteAndSpeak(std::string_view text) {
  Write(text);
  Speak(text);
}

void WriteLineAndSpeak(std::string_view text) {
  WriteAndSpeak(text);
  WriteLine();
}

bool SpeechBusy() {
  if (ConsoleKeyReady()) {
    StopSpeech();
    return false;
  }
  return false;
}

void WaitPendingSpeech() {}

void StopSpeech() { PostMessage(Message{MessageKind::Wake}); }

bool RecordedSoundExists(std::string_view name) { return FileExists(RecordedSoundPath(name)); }

void PlayRecordedSound(std::string_view name) {
  WaitPendingSpeech();
  if (RecordedSoundExists(name)) Trace("play", name);
}

void PlayCharacterSound(int code) {
  WaitPendingSpeech();
  Trace("char", std::to_string(code & 0xFF));
}

void SpellText(std::string_view text) {
  for (unsigned char c : text) {
    if (ConsoleKeyReady()) return;
    PlayCharacterSound(c);
  }
}

void PlayClick() {
  WaitPendingSpeech();
  Trace("click");
}

void PlayBeep() {
  WaitPendingSpeech();
  while (ConsoleKeyReady()) ConsoleGetKey();
  Trace("beep");
}

void PlayTouchTones(std::string_view text) {
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == '#' || c == '*') Trace("play", std::string("dtmf_") + (c == '*' ? 'X' : c));
  }
}

void SpeechPause(int milliseconds) {
  for (int step = milliseconds / 50; step > 0; --step) {
    if (ConsoleKeyReady()) return;
    ConsoleDelay(50);
  }
}

std::string UpperCaseLatin1(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    unsigned char c = ch;
    if ((c >= 'a' && c <= 'z') || c >= 224) ch = static_cast<char>(c - 32);
  }
  return out;
}

std::string FoldToPlainCapitals(std::string_view text) {
  // Codes 128..255: DOS code page 437 letters (128..165) and Windows-1252
  // letters (192..255) folded to plain capitals; 254 marks codes not folded.
  static const unsigned char kFold[128] = {
    'C', 'U', 'E', 'A', 'A', 'A', 'A', 'C', 'E', 'E', 'E', 'I', 'I', 'I', 'A', 'A',  // 128
    'E', 254, 254, 'O', 'O', 'O', 'U', 'U', 'Y', 'O', 'U', 254, 254, 254, 254, 254,  // 144
    'A', 'I', 'O', 'U', 'N', 'N', 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,  // 160
    254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,  // 176
    'A', 'A', 'A', 'A', 'A', 'A', 145, 'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',  // 192
    254, 'N', 'O', 'O', 'O', 'O', 'O', 'X', 254, 'U', 'U', 'U', 'U', 'Y', 254, 254,  // 208
    'A', 'A', 'A', 'A', 'A', 'A', 145, 'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',  // 224
    254, 'N', 'O', 'O', 'O', 'O', 'O', 'X', 254, 'U', 'U', 'U', 'U', 'Y', 254, 254,  // 240
  };
  std::string out(text);
  for (char& ch : out) {
    unsigned char c = ch;
    if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
    else if (c >= 128) ch = static_cast<char>(kFold[c - 128]);
  }
  return out;
}

int SpeechSpeed() { return speechSpeed; }
const std::string& SoundDirectory() { return soundDirectory; }
const std::string& LettersDirectory() { return lettersDirectory; }

}  // namespace korale
