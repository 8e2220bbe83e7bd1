// SPDX-License-Identifier: GPL-3.0-or-later
// The speech service: every word the program says goes through it. Text is
// read piece by piece: zeros and numbers by the number reader's recorded
// words, long numbers and signs by character sounds, runs of letters and
// blanks by the built-in synthesizer, punctuation named and followed by its
// pause; or, when the settings start an external engine, the whole text is
// handed to it and spoken in the background. The user's own screen reader is
// such an engine, and takes recorded words as their text and the cursor's
// line for a braille display. Recorded words and messages, character sounds,
// the click, the beep and touch tones are played through the wave player. A
// key waiting in the key queue stops everything at once and stays queued.
// Each request is also written to the trace as what the user hears. A text's
// pieces are worked out first and then played, so tools can show what will be
// heard; two settings shape them: the news reading (the press's notations
// rewritten into words first) and punctuation heard as its pauses alone.
//
// The console and the voices lean on each other: speaking needs the number
// reader and the synthesizer of voice/, and the voices play what they make
// through the wave player here, since both are halves of one speech path.
#include "console/speech.h"

#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/settings.h"
#include "console/wave_player.h"
#include "platform/message_queue.h"
#include "platform/paths.h"
#include "platform/files.h"
#include "platform/text_conversion.h"
#include "platform/trace.h"
#include "platform/audio.h"
#include "voice/news_reading.h"
#include "voice/number_reader.h"
#include "voice/speech_engines.h"
#include "voice/synthesizer.h"

namespace korale {

bool echoTypedCharacters = true;

namespace {

constexpr int kEngineTypeDefault = 4;
constexpr int kMbrolaEngine = 3;
constexpr size_t kLongestPhrase = 999;

int speechSpeed = 3;
std::string soundDirectory;
std::string lettersDirectory;
bool engineActive = false;
int engineType = kEngineTypeDefault;
bool utterancePending = true;
bool stopRequested = false;
int periodPause = 250;
int commaPause = 150;
int colonPause = 200;
// The news reading and punctuation heard as pauses alone: off unless the
// settings ask, so the literal reading stays what users know.
bool newsReading = false;
bool punctuationAsPauses = false;

uint8_t clickImage[WaveHeaderSize + 256];
uint8_t beepImage[WaveHeaderSize + 512];
uint8_t toneImage[11071];

void WaitWhileBusy() {
  while (SpeechBusy()) WaitQueueMessageUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
}

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

std::string RecordedSoundPath(std::string_view name) {
  std::string file(name);
  file += ".wav";
  return (!name.empty() && name[0] == '_' ? lettersDirectory : soundDirectory) + file;
}

// Not empty and not beginning with "N" or "n".
bool SettingOn(const std::string& value) { return !value.empty() && value[0] != 'N' && value[0] != 'n'; }

std::string PerSpeed(const char* key) { return ReadSetting("SINTETIZADOR", key + std::to_string(speechSpeed)); }

int PerSpeedNumber(const char* key, int fallback) { return SettingNumber(PerSpeed(key), fallback); }

// The click: 64 random samples from 128 to 187, then silence. The beep: a
// falling and rising pattern of 8 samples, the last sample silent.
void BuildSignalSounds() {
  MakeWaveHeader(clickImage, 256, 11025, 1, 8);
  std::minstd_rand random(20240301);
  for (int i = 0; i < 256; ++i) {
    clickImage[WaveHeaderSize + i] = i < 64 ? static_cast<uint8_t>(128 + random() % 60) : 128;
  }
  static constexpr uint8_t kBeepPattern[8] = {128, 112, 96, 80, 64, 80, 96, 112};
  MakeWaveHeader(beepImage, 512, 11025, 1, 8);
  for (int i = 0; i < 512; ++i) beepImage[WaveHeaderSize + i] = kBeepPattern[i % 8];
  beepImage[WaveHeaderSize + 511] = 128;
}

// The console's tone: a square wave of about one second between 96 and 160,
// looped until stopped.
void PlayTone(int frequency) {
  if (frequency <= 0) return;
  int p = 11025 / frequency;
  int position = 44;
  for (int k = 0; position <= 11025 - p; ++k) {
    std::fill_n(toneImage + position, p / 2 + 1, 96);
    std::fill_n(toneImage + position + p / 2, p - p / 2 + 1, 160);
    position = 44 + static_cast<int>((static_cast<long long>(k) * 11025) / frequency);
  }
  toneImage[position - 1] = 128;
  uint32_t length = static_cast<uint32_t>(position - 44);
  MakeWaveHeader(toneImage, length, 11025, 1, 8);
  CurrentAudio().loop_start(toneImage + WaveHeaderSize, length, 11025);
}

void StopTone() { CurrentAudio().loop_stop(); }

// Loading the service: the signal sounds are made once and the console's tone
// is given its sound.
[[maybe_unused]] const bool loaded = [] {
  BuildSignalSounds();
  SetToneHooks(PlayTone, StopTone);
  return true;
}();

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128; }
bool IsPhraseCharacter(unsigned char c) { return IsLetter(c) || c == ' '; }

std::string synthDatabase;  // DIFONES of the speed row, for the start error
void FailToStart(int code, const std::string& database);

// A run of letters and blanks goes to the synthesizer in parts of at most 999
// characters, cut at a blank where one is found, so a long run is read whole.
void SayPhrase(std::string_view phrase) {
  // The voice opens in the background; its failure is known only here.
  if (int code = SynthesizerReady(); code != 0) FailToStart(code, synthDatabase);
  while (!phrase.empty() && !stopRequested) {
    size_t length = phrase.size();
    if (length > kLongestPhrase) {
      size_t blank = phrase.rfind(' ', kLongestPhrase - 1);
      length = blank == std::string_view::npos || blank == 0 ? kLongestPhrase : blank + 1;
    }
    PlayPhrase(phrase.substr(0, length));
    phrase.remove_prefix(length);
  }
}

constexpr unsigned char kMasculineOrdinal = 186;  // º
constexpr unsigned char kFeminineOrdinal = 170;   // ª

// "1º", "2ª" and the Portuguese "1.º" make a number an ordinal: the length of
// the sign after the `n` digits of `text`, 0 when there is none.
size_t OrdinalSignLength(const std::string& text, size_t n) {
  auto ordinal = [&](size_t at) {
    if (at >= text.size()) return false;
    unsigned char c = text[at];
    return c == kMasculineOrdinal || c == kFeminineOrdinal;
  };
  if (ordinal(n)) return 1;
  if (n < text.size() && text[n] == '.' && ordinal(n + 1)) return 2;
  return 0;
}

bool IsWww(std::string_view piece) {
  while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
  return UpperCaseLatin1(piece) == "WWW";
}

using Kind = SpeechPiece::Kind;

void Add(std::vector<SpeechPiece>& pieces, Kind kind, std::string text, int value = 0) {
  pieces.push_back(SpeechPiece{kind, std::move(text), value});
}

// The punctuation at the front of `text`: named, then its pause. With
// punctuation as pauses, a sign that pauses is not named; one that does not
// ("3.5", "a,b", an address) still is, or it would vanish.
void AddPunctuation(std::vector<SpeechPiece>& pieces, std::string_view text) {
  char c = text[0];
  bool blank_follows = text.size() > 1 && text[1] == ' ';
  int pause = 0;
  switch (c) {
    case '(': case ')': case ':': case ';': pause = colonPause; break;
    case ',': case '-': if (blank_follows) pause = commaPause; break;
    case '.': if (blank_follows) pause = periodPause; break;
  }
  bool paused = c == '(' || c == ')' || c == ':' || c == ';' || blank_follows;
  if (!(punctuationAsPauses && paused)) Add(pieces, Kind::Character, "", static_cast<unsigned char>(c));
  if (pause > 0) Add(pieces, Kind::Pause, "", pause);
}

// A pause after punctuation is also played as silence while it lasts, so a
// captured recording holds it as the listener hears it; the wait itself is
// still the pause a key shortens. The playback modes would shorten the
// silence: they are off for it, as for the click.
void PlayPause(int milliseconds) {
  if (milliseconds < 1 || ConsoleKeyReady()) return;
  std::vector<uint8_t> image(WaveHeaderSize + static_cast<size_t>(milliseconds) * 11025 / 1000, 128);
  MakeWaveHeader(image.data(), static_cast<uint32_t>(image.size() - WaveHeaderSize), 11025, 1, 8);
  bool fast = fastPlayback, dropping = dropPeriods;
  fastPlayback = dropPeriods = false;
  WaitWhileBusy();
  PlayWaveImage(image.data(), image.size());
  SpeechPause(milliseconds);
  WaitWhileBusy();
  fastPlayback = fast;
  dropPeriods = dropping;
}

void PlayPieces(const std::vector<SpeechPiece>& pieces) {
  for (const SpeechPiece& piece : pieces) {
    if (stopRequested) return;
    if (ConsoleKeyReady()) {
      StopSpeech();
      return;
    }
    switch (piece.kind) {
      case Kind::Number: SayWords(piece.text, false); break;
      case Kind::Recorded: PlayRecordedSound(piece.text); break;
      case Kind::Character: WaitWhileBusy(); PlayCharacterSound(piece.value); break;
      case Kind::Phrase: SayPhrase(piece.text); break;
      case Kind::Pause: PlayPause(piece.value); break;
      case Kind::Click: PlayClick(); break;
    }
  }
}

void AddSpelled(std::vector<SpeechPiece>& pieces, std::string_view text) {
  for (unsigned char c : text) Add(pieces, Kind::Character, "", c);
}

}  // namespace

std::vector<SpeechPiece> SpeechPieces(std::string_view input) {
  std::string text = newsReading ? NewsText(input) : std::string(input);
  text += ' ';
  std::vector<SpeechPiece> pieces;
  char last = ' ';
  int repeats = 0;
  while (!text.empty()) {
    while (!text.empty() && text[0] == '0') {
      Add(pieces, Kind::Recorded, "_zero");
      text.erase(0, 1);
    }
    if (text.empty()) break;
    unsigned char first = text[0];
    if (first >= '1' && first <= '9') {
      size_t n = 0;
      while (n < text.size() && (IsDigit(text[n]) || text[n] == '-')) ++n;
      std::string number = text.substr(0, n);
      size_t sign = OrdinalSignLength(text, n);
      if (number.find('-') != std::string::npos || n >= 7) {
        AddSpelled(pieces, number);
      } else if (sign > 0) {
        bool feminine = static_cast<unsigned char>(text[n + sign - 1]) == kFeminineOrdinal;
        Add(pieces, Kind::Phrase, OrdinalWords(static_cast<uint32_t>(std::stoul(number)), feminine) + " ");
        n += sign;
      } else {
        Add(pieces, Kind::Number, NumberWords(static_cast<uint32_t>(std::stoul(number))));
      }
      text.erase(0, n);
    } else if (IsPhraseCharacter(first)) {
      size_t n = 0;
      while (n < text.size() && IsPhraseCharacter(text[n])) ++n;
      std::string_view piece(text.data(), n);
      if (IsWww(piece)) AddSpelled(pieces, piece.substr(0, 3));
      else Add(pieces, Kind::Phrase, std::string(piece));
      text.erase(0, n);
      if (text.size() >= 2 && text[0] == '-' && IsLetter(text[1])) text.erase(0, 1);
    } else {
      char c = text[0];
      bool clicked = false;
      if (c == last) {
        if (++repeats > 3) {
          Add(pieces, Kind::Click, "");
          clicked = true;
        }
      } else {
        last = c;
        repeats = 0;
      }
      if (c == '-') {
        char next = text.size() < 3 ? ' ' : text[1];
        if (next == ' ' || next == '-') AddPunctuation(pieces, text);
        else if (IsDigit(next)) Add(pieces, Kind::Recorded, "_MENOS");
        else Add(pieces, Kind::Character, "", '-');
      } else if (text.compare(0, 3, "://") == 0) {
        Add(pieces, Kind::Character, "", ':');
      } else if (!clicked) {
        switch (c) {
          case '(': case ')': case ',': case '.': case ':': case ';': AddPunctuation(pieces, text); break;
          case ' ': case '\t': break;
          default: Add(pieces, Kind::Character, "", static_cast<unsigned char>(c));
        }
      }
      text.erase(0, 1);
    }
  }
  return pieces;
}

namespace {

// Said when an engine asked for gives way to the built-in voice, once until
// an engine starts again: an engine that keeps failing at each speed change is
// not announced each time. They have no punctuation, which would be named.
constexpr const char* kServiceLostNotice = "O serviço de fala não responde e a voz interna assume";
constexpr const char* kScreenReaderNotRunning = "O NVDA não está aberto e a voz interna assume";
constexpr const char* kNoScreenReaderController = "Falta o controle do NVDA ao lado do programa e a voz interna assume";
constexpr const char* kForeignScreenReaderController =
    "O controle do NVDA ao lado do programa não serve e a voz interna assume";
bool engineNoticeGiven = false;

void SayEngineNotice(const char* utf8) {
  if (engineNoticeGiven) return;
  engineNoticeGiven = true;
  Speak(Utf8ToCp1252(utf8));
}

const char* ScreenReaderNotice(ScreenReaderState state) {
  switch (state) {
    case ScreenReaderState::NotRunning: return kScreenReaderNotRunning;
    case ScreenReaderState::NoController: return kNoScreenReaderController;
    case ScreenReaderState::ForeignController: return kForeignScreenReaderController;
    default: return nullptr;
  }
}

// Starts the engine the settings ask for: the user's screen reader
// (TRADUTOR/LEITOR) before the external engine of SERVFALA/TIPOSAPI.
bool StartAskedEngine(int type, int voice, int rate, int pitch) {
  if (!SettingOn(ReadSetting("TRADUTOR", "LEITOR"))) return StartEngine(type, voice, rate, pitch);
  ScreenReaderState state = StartScreenReaderEngine(voice, rate, pitch);
  if (const char* notice = ScreenReaderNotice(state)) SayEngineNotice(notice);
  return state == ScreenReaderState::Ready;
}

// The external engine stopped answering: the built-in voice reads from now
// on, beginning with what the engine left unsaid, so nothing is lost.
void FallBackToBuiltInVoice() {
  engineActive = false;
  utterancePending = false;
  std::string unsaid = EngineUnspoken();
  FinishEngine();
  SayEngineNotice(kServiceLostNotice);
  if (!unsaid.empty()) Speak(unsaid);
}

// The line the cursor is on, without its trailing blanks: what a braille
// display shows of the console.
std::string CursorLine() {
  std::string line;
  int row = ConsoleRow();
  for (int column = 1; column <= ScreenColumns; ++column) line += static_cast<char>(ConsoleCharAt(column, row));
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// Hands text to the external engine, and the line the user is on to a braille
// display (the text itself when the line is blank).
void EngineSay(std::string_view text) {
  EngineSpeak(text);
  std::string line = CursorLine();
  EngineBraille(line.empty() ? text : std::string_view(line));
  utterancePending = true;
}

// The texts of the recorded words and character sounds by their names, from
// the voice pack's tables beside them (Windows-1252), read once per letters
// directory. The mark of the capitals' higher voice is no word.
const std::map<std::string, std::string, std::less<>>& WordTexts() {
  static std::map<std::string, std::string, std::less<>> texts;
  static std::optional<std::string> read_from;
  if (read_from == lettersDirectory) return texts;
  read_from = lettersDirectory;
  texts.clear();
  for (const char* table : {"caracteres.txt", "palavras.txt"}) {
    std::optional<std::string> file = ReadWholeFile(lettersDirectory + table);
    if (!file) continue;
    std::istringstream lines(*file);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t tab = line.find('\t');
      if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
      std::string text = Utf8ToCp1252(line.substr(tab + 1));
      if (!text.empty() && text[0] == '^') text.erase(0, 1);
      texts[line.substr(0, tab)] = text;
    }
  }
  return texts;
}

// The text a recorded word is said as when the screen reader speaks; null
// for any other engine, and for sounds that are no words (effects).
const std::string* WordAsText(std::string_view name) {
  if (!SpeechSaysRecordingsAsText()) return nullptr;
  const auto& texts = WordTexts();
  auto found = texts.find(name);
  return found == texts.end() ? nullptr : &found->second;
}

void FailToStart(int code, const std::string& database) {
  // Found at the first phrase, the error may follow text already written.
  if (ConsoleColumn() != 1) WriteLine();
  Write(Utf8ToCp1252("Erro de inicialização: ") + std::to_string(code));
  WriteLine();
  Write("Banco de dados de voz: " + database);
  WriteLine();
  CloseSynthesizer();
  ReadStandardLine();
  ConsoleClose();
}

}  // namespace

void ReadSpeechSettings(int speed) {
  if (speed < 1) speed = SettingNumber(ReadSetting("TRADUTOR", "VELOCIDADE"), 0);
  if (speed < 1 || speed > 5) speed = 3;
  speechSpeed = speed;

  periodPause = PerSpeedNumber("PAUSAPONTO", 250);
  commaPause = PerSpeedNumber("PAUSAVIRG", 150);
  colonPause = PerSpeedNumber("PAUSADOISPONTOS", 200);
  fastPlayback = SettingOn(PerSpeed("RAPIDINHO"));
  dropPeriods = SettingOn(PerSpeed("CORTAFALA"));
  punctuationAsPauses = SettingOn(ReadSetting("TRADUTOR", "PAUSAS"));
  newsReading = SettingOn(ReadSetting("TRADUTOR", "NOTICIAS"));
  // Without its table the news reading still reads numbers, money, times
  // and dates; only abbreviations and units are then read literally.
  if (newsReading) LoadReadingTable(DiphoneDirectory() + "abreviaturas.txt");
}

void StartSpeech(int speed, const std::string& sound_directory) {
  ReadSpeechSettings(speed);
  SynthesizerSettings synth;
  synth.database = PerSpeed("DIFONES").substr(0, 8);
  synth.cut = PerSpeedNumber("CORTEFON", 0);
  synth.overlap = PerSpeedNumber("SOBRAFON", 0);
  synth.word_pause = PerSpeedNumber("INTERPAL", 0);
  synth.speed = speechSpeed;
  synthDatabase = synth.database;
  if (int code = StartSynthesizer(synth); code != 0) FailToStart(code, synth.database);

  soundDirectory = WithSlash(sound_directory);
  lettersDirectory = WithSlash(ReadUserSetting("TRADUTOR", "DIRLETRAS", KoraleRoot() + "/som/letras/"));

  engineActive = false;
  if (SettingOn(ReadSetting("TRADUTOR", "SAPI")) || SettingOn(ReadSetting("TRADUTOR", "LEITOR"))) {
    int voice = SettingNumber(ReadSetting("SERVFALA", "VOZ"), 0);
    int rate = SettingNumber(ReadSetting("SERVFALA", "VELOCIDADE"), 0);
    int pitch = SettingNumber(ReadSetting("SERVFALA", "TOM"), 0);
    int type = SettingNumber(ReadSetting("SERVFALA", "TIPOSAPI"), 0);
    if (type != 4 && rate > 10) rate = 0;
    engineActive = StartAskedEngine(type, voice, rate, pitch);
    engineType = type;
    // The notice is owed again once an engine has answered.
    if (engineActive) engineNoticeGiven = false;
    while (engineActive && EngineSpeaking()) {
      WaitQueueMessageUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
      ConsolePumpAll();
    }
    if (EngineFailed()) FallBackToBuiltInVoice();
  }
}

void EndSpeech() {
  WaitWhileBusy();
  // The user's screen reader goes on after us: the last words it was given
  // (the farewell) are not cut.
  if (engineActive && EngineIsScreenReader()) {
    FinishEngine();
    engineActive = false;
  }
  StopSpeech();
  if (engineActive) {
    FinishEngine();
    engineActive = false;
  }
  CloseSynthesizer();
}

void Speak(std::string_view text) {
  if (ConsoleKeyReady()) {
    StopSpeech();
    return;
  }
  Trace("say", text);
  if (engineActive) {
    WaitWhileBusy();
    if (!ConsoleKeyReady()) EngineSay(text);
    return;
  }
  stopRequested = false;
  PlayPieces(SpeechPieces(text));
}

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
  bool wave = WaveBusy();
  if (engineActive && EngineSpeaking()) return true;
  if (engineActive && EngineFailed()) {
    FallBackToBuiltInVoice();
    return WaveBusy();
  }
  return wave;
}

void WaitPendingSpeech() {
  if (!utterancePending) return;
  WaitWhileBusy();
  utterancePending = false;
}

void StopSpeech() {
  StopWave();
  stopRequested = true;
  if (engineActive && (EngineSpeaking() || engineType == kMbrolaEngine || EngineIsScreenReader())) EngineStop();
  PostQueueMessage(Message{MessageKind::Wake});
}

bool RecordedSoundExists(std::string_view name) { return FileExists(RecordedSoundPath(name)); }

void PlayRecordedSound(std::string_view name) {
  WaitPendingSpeech();
  if (const std::string* text = WordAsText(name)) {
    if (ConsoleKeyReady()) return;
    Trace("play", name);
    EngineSay(*text);
    return;
  }
  std::string path = RecordedSoundPath(name);
  if (!FileExists(path) || ConsoleKeyReady()) return;
  Trace("play", name);
  // The built-in voice opens while the recording plays: opened before it, it
  // would hold back the greeting, the first thing the user hears.
  PlayWaveFile(path, OpenVoiceInBackground);
}

void PlayCharacterSound(int code) {
  WaitPendingSpeech();
  if (ConsoleKeyReady()) return;
  std::string number = std::to_string(code & 0xFF);
  Trace("char", number);
  if (SpeechSaysRecordingsAsText()) {
    const std::string* name = WordAsText("_" + number);
    EngineSay(name ? *name : std::string(1, static_cast<char>(code)));
    return;
  }
  PlayWaveFile(lettersDirectory + "_" + number + ".wav");
}

void SpellText(std::string_view text) {
  for (unsigned char c : text) {
    if (ConsoleKeyReady()) return;
    PlayCharacterSound(c);
  }
}

void PlayClick() {
  WaitPendingSpeech();
  bool dropping = dropPeriods;
  dropPeriods = false;
  if (!ConsoleKeyReady()) Trace("click");
  PlayWaveImage(clickImage, sizeof clickImage);
  WaitWhileBusy();
  dropPeriods = dropping;
}

void PlayBeep() {
  WaitPendingSpeech();
  while (ConsoleKeyReady()) ConsoleGetKey();
  Trace("beep");
  PlayWaveImage(beepImage, sizeof beepImage);
  WaitWhileBusy();
}

void PlayTouchTones(std::string_view text) {
  bool fast = fastPlayback;
  fastPlayback = false;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == '#' || c == '*') {
      std::string name = std::string("dtmf_") + (c == '*' ? 'X' : c);
      Trace("play", name);
      PlayWaveFile(lettersDirectory + name + ".wav");
      WaitWhileBusy();
      ConsoleDelay(100);
    } else if (c == ',') {
      ConsoleDelay(1000);
    }
  }
  fastPlayback = fast;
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

bool SpeechEngineActive() { return engineActive; }
bool SpeechSaysRecordingsAsText() { return engineActive && EngineIsScreenReader(); }

int SpeechSpeed() { return speechSpeed; }
const std::string& SoundDirectory() { return soundDirectory; }
const std::string& LettersDirectory() { return lettersDirectory; }

}  // namespace korale
