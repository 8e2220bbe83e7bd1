// SPDX-License-Identifier: GPL-3.0-or-later
// The console's key queue: keyboard messages become bytes as on a PC text
// terminal (a character, or 0 and an extended code), with a six-key Braille
// entry mode, and the line input behind the standard input.
#pragma once

#include <cstdint>
#include <string>

#include "platform/message_queue.h"

namespace korale {

constexpr int KeyQueueSize = 64;

bool ConsoleKeyReady();
uint8_t ConsoleGetKey();
// Reads a line with echo; the result ends with carriage return and line feed
// and holds at most size - 2 typed characters.
std::string ConsoleReadLine(int size);

void SetBrailleMode(int mode);
int BrailleMode();

void ConsoleTone(int frequency);
void ConsoleToneStop();

// The window-side handlers, called while the console processes its messages.
void KeyCharHandler(const Message& message);
void KeyDownHandler(const Message& message);
bool KeyUpHandler(const Message& message);

// Ctrl+Break ends the program until the exit procedure switches it off.
void SetBreakHandling(bool on);

// The queued bytes, for tests and for emptying the queue.
int KeyQueueCount();
void DrainKeyQueue();

// The sound of a tone: a square wave image, set by the sound service.
void SetToneHooks(void (*play)(int frequency), void (*stop)());

}  // namespace korale
