// SPDX-License-Identifier: GPL-3.0-or-later
// The key queue. Character messages queue their character; key-down messages
// queue 0 and an extended code for function, cursor and editing keys, and the
// Alt codes for letters and digits held with Ctrl and Alt. In Braille mode the
// keys F D S J K L and the space bar are the dots of a chord, typed when all are
// released. A full queue drops the key.
#include "console/key_queue.h"

#include <cstring>

#include "console/console.h"
#include "console/speech.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "platform/view.h"
#include "platform/virtual_keys.h"

namespace korale {

namespace {

// Bytes wait here in arrival order; keyCount is how many are held, and ConsoleGetKey takes byte 0
// and shifts the rest down.
uint8_t keyQueue[KeyQueueSize];
int keyCount = 0;
// While true, Ctrl+Break ends the program with exit code 255.
bool breakHandling = true;

// 0 is off, 1 types each chord as its table character, 2 does the same but applies the capital and
// number signs.
int brailleMode = 0;
// chord collects every dot pressed since the last typed cell, keysDown only the dots still held;
// the cell is typed when keysDown returns to 0.
int chord = 0;
int keysDown = 0;
bool capital = false, capitalWord = false, numberMode = false;

void (*playTone)(int) = nullptr;
void (*stopTone)() = nullptr;

// ApplySignRules answers this for a sign that only changes state, and KeyUpHandler then queues
// nothing.
constexpr uint8_t kNoCharacter = 254;
constexpr uint8_t kCapitalSign = '{';
constexpr uint8_t kNumberSign = '#';

// Characters of the 64 Braille cells, indexed by the dot bits 1 to 32.
constexpr unsigned char kBrailleTable[64] = {
  ' ', 'a', ',', 'b', '\'', 'k', ';', 'l', '^', 'c', 'i', 'f', 0xED, 'm', 's', 'p',
  '~', 'e', ':', 'h', '*', 'o', '!', 'r', 0xAC, 'd', 'j', 'g', 0xE3, 'n', 't', 'q',
  0xFD, 0xE2, '?', 0xEA, '-', 'u', '"', 'v', '{', 0xEE, 0xF5, 0xE0, 0xF3, 'x', 0xE8, 0xE7,
  '$', 0xFB, 0xFF, 0xFC, '}', 'z', '=', 0xE1, '_', 0xF4, 'w', 0xEF, '#', 'y', 0xFA, 0xE9,
};

// The key's code is queued after 0; with_ctrl replaces it when Ctrl is held.
struct ExtendedKey {
  int vk;
  uint8_t code;
  uint8_t with_ctrl;
};

constexpr ExtendedKey kExtendedKeys[] = {
  {VKEY_F1, 59, 94},      {VKEY_F1 + 1, 60, 95},  {VKEY_F1 + 2, 61, 96},  {VKEY_F1 + 3, 62, 97},
  {VKEY_F1 + 4, 63, 98},  {VKEY_F1 + 5, 64, 99},  {VKEY_F1 + 6, 65, 100}, {VKEY_F1 + 7, 66, 101},
  {VKEY_F1 + 8, 67, 102}, {VKEY_F10, 68, 103},    {VKEY_F11, 69, 104},    {VKEY_F12, 70, 105},
  {VKEY_INSERT, 82, 255}, {VKEY_DELETE, 83, 83},  {VKEY_HOME, 71, 119},   {VKEY_END, 79, 117},
  {VKEY_PRIOR, 73, 132},  {VKEY_NEXT, 81, 118},   {VKEY_UP, 72, 113},     {VKEY_DOWN, 80, 114},
  {VKEY_LEFT, 75, 115},   {VKEY_RIGHT, 77, 116},
};

// PC keyboard scan codes of the letters A to Z, queued after 0 for Ctrl+Alt.
constexpr uint8_t kAltLetters[26] = {
  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
  49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

// Dot bits 1 to 32 for the six letter keys and 64 for the space bar; any other key answers 0,
// which is no dot.
int ChordBit(int vk) {
  switch (vk) {
    case 'F': return 1;
    case 'D': return 2;
    case 'S': return 4;
    case 'J': return 8;
    case 'K': return 16;
    case 'L': return 32;
    case VKEY_SPACE: return 64;
    default: return 0;
  }
}

bool IsLetterKey(int vk) { return vk >= 'A' && vk <= 'Z'; }

// Nothing is checked here: each caller makes sure of the room first.
void Queue(uint8_t byte) { keyQueue[keyCount++] = byte; }

void ClearSigns() { capital = capitalWord = numberMode = false; }

// In number mode a to i become 1 to 9, j becomes 0 and the apostrophe a full stop; '~' leaves
// number mode and is still typed. One capital sign raises the next letter; a second one in a row
// raises every letter until the signs are cleared.
uint8_t ApplySignRules(uint8_t c) {
  if (numberMode) {
    if (c == '\'') c = '.';
    else if (c >= 'a' && c <= 'i') c = static_cast<uint8_t>('1' + (c - 'a'));
    else if (c == 'j') c = '0';
    else if (c == '~') numberMode = false;
  }
  // Digits are converted before this, so they are never raised.
  if ((capital || capitalWord) && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
  if (c == kNumberSign) {
    numberMode = true;
    return kNoCharacter;
  }
  if (c == kCapitalSign) {
    if (capital) capitalWord = true;
    capital = true;
    return kNoCharacter;
  }
  // Any typed character ends a single capital; capitalWord stays until ClearSigns.
  capital = false;
  return c;
}

void Sound(int frequency) {
  ConsoleTone(frequency);
  ConsoleDelay(200);
  ConsoleToneStop();
}

}  // namespace

// Processing the messages first lets waiting keyboard messages reach the handlers before the count
// is read.
bool ConsoleKeyReady() {
  ConsoleEnsureWindow();
  ConsolePumpAll();
  return keyCount > 0;
}

uint8_t ConsoleGetKey() {
  if (!ConsoleKeyReady()) {
    SetKeyWait(true);
    ConsoleShowCaret(true);
    do {
      WaitQueueMessage();
    } while (!ConsoleKeyReady());
    ConsoleShowCaret(false);
    SetKeyWait(false);
  }
  uint8_t byte = keyQueue[0];
  std::memmove(keyQueue, keyQueue + 1, static_cast<size_t>(--keyCount));
  // The user's screen reader speaks on while a key is awaited: the key the
  // user presses silences it, as a waiting key silences the built-in voice.
  if (SpeechSaysRecordingsAsText()) StopSpeech();
  return byte;
}

// Backspace removes the last kept byte; only bytes from 32 up are kept, and only while fewer than
// size - 2 are held, so size 10 keeps at most 8.
std::string ConsoleReadLine(int size) {
  std::string line;
  for (;;) {
    uint8_t b = ConsoleGetKey();
    if (b == 13) break;
    if (b == 8) {
      if (!line.empty()) {
        line.pop_back();
        ConsoleWriteChar(8);
      }
    } else if (b >= 32 && static_cast<int>(line.size()) < size - 2) {
      line += static_cast<char>(b);
      ConsoleWriteChar(b);
    }
  }
  line += "\r\n";
  ConsoleWrite("\r\n");
  return line;
}

void KeyCharHandler(const Message& m) {
  int c = m.code & 0xFF;
  // In Braille mode letters and the space come from chords in KeyUpHandler, so their character
  // messages are dropped here.
  if (brailleMode != 0 && (c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return;
  if (keyCount >= KeyQueueSize) return;
  // Ctrl+Backspace queues 127 and Ctrl+Enter queues 10.
  if (c == 8) Queue(m.ctrl ? 127 : 8);
  else if (c == 13) Queue(m.ctrl ? 10 : 13);
  else Queue(static_cast<uint8_t>(c));
}

void KeyDownHandler(const Message& m) {
  int vk = m.code;
  if (breakHandling && vk == VKEY_CANCEL) {
    ConsoleShowCaret(false);
    ProgramExit(255);
  }
  // Ctrl+Alt+F12 turns Braille off; Ctrl+Alt+F11 steps to the next mode, and SetBrailleMode wraps
  // 3 back to 1.
  if (m.alt) {
    if (m.ctrl && vk == VKEY_F12) { SetBrailleMode(0); return; }
    if (m.ctrl && vk == VKEY_F11) { SetBrailleMode(brailleMode + 1); return; }
    // A letter queues its scan code after 0, a digit a code from the 120s (1 gives 121); both
    // bytes must fit or the key is dropped.
    if ((vk >= '0' && vk <= '9') || IsLetterKey(vk)) {
      if (keyCount <= KeyQueueSize - 2) {
        Queue(0);
        if (IsLetterKey(vk)) Queue(kAltLetters[vk - 'A']);
        else Queue(static_cast<uint8_t>(vk == '0' ? 129 : 120 + (vk - '0')));
      }
      return;
    }
  }
  // Without Ctrl, a dot key in Braille mode only joins the chord and queues nothing yet.
  if (!m.ctrl && brailleMode != 0 && ChordBit(vk) != 0) {
    chord |= ChordBit(vk);
    keysDown |= ChordBit(vk);
    return;
  }
  // An extended key needs room for two bytes.
  if (keyCount > KeyQueueSize - 2) return;
  for (const ExtendedKey& key : kExtendedKeys) {
    if (key.vk != vk) continue;
    Queue(0);
    // Ctrl wins over Shift; Shift+Insert queues 254. Keys absent from the table queue nothing.
    if (m.ctrl) Queue(key.with_ctrl);
    else if (vk == VKEY_INSERT && m.shift) Queue(254);
    else Queue(key.code);
    return;
  }
}

// Answers true when the release belonged to a chord handled here, false to hand it on; a release
// with Ctrl or of a key that is neither a letter nor the space bar clears the signs.
bool KeyUpHandler(const Message& m) {
  if (brailleMode == 0) return false;
  int vk = m.code;
  if (m.ctrl || !(vk == VKEY_SPACE || IsLetterKey(vk))) {
    ClearSigns();
    return false;
  }
  keysDown &= ~ChordBit(vk);
  if (keysDown != 0) return true;
  uint8_t c;
  // Space alone types a space; space with dots types the cell's character cut to its low five
  // bits, so dot 1 gives 'a' & 31 = 1, and the signs are cleared.
  if (chord >= 64) {
    ClearSigns();
    c = chord == 64 ? ' ' : static_cast<uint8_t>(kBrailleTable[chord & 63] & 31);
  } else {
    c = kBrailleTable[chord];
    if (brailleMode == 2) c = ApplySignRules(c);
  }
  // The cell needs one free byte or it is dropped.
  if (c != kNoCharacter && keyCount <= KeyQueueSize - 1) Queue(c);
  chord = 0;
  return true;
}

// Switching off sounds 100 Hz only when Braille was on; switching on sounds 800 Hz, then 1600 Hz
// for mode 1 or 400 Hz for mode 2.
void SetBrailleMode(int mode) {
  if (mode > 2) mode = 1;
  if (mode == 0) {
    chord = keysDown = 0;
    ClearSigns();
    if (brailleMode != 0) Sound(100);
  } else {
    Sound(800);
    Sound(mode == 1 ? 1600 : 400);
  }
  brailleMode = mode;
}

int BrailleMode() { return brailleMode; }

// A new tone first stops the one playing; with no hooks set nothing sounds, though the tone is
// still traced.
void ConsoleTone(int frequency) {
  ConsoleToneStop();
  Trace("tone", std::to_string(frequency));
  if (playTone) playTone(frequency);
}

void ConsoleToneStop() {
  if (stopTone) stopTone();
}

void SetToneHooks(void (*play)(int), void (*stop)()) {
  playTone = play;
  stopTone = stop;
}

void SetBreakHandling(bool on) { breakHandling = on; }

int KeyQueueCount() { return keyCount; }

void DrainKeyQueue() { keyCount = 0; }

}  // namespace korale
