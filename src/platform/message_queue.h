// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's message queue, standing for the Windows one: the view, the
// audio device and other threads post messages; the program's one thread takes
// them inside its waits.
#pragma once

#include <chrono>

namespace korale {

enum class MessageKind {
  Char,         // code: the character (Windows-1252)
  KeyDown,      // code: Windows virtual-key code
  KeyUp,        // code: Windows virtual-key code
  FocusGained,
  FocusLost,
  WaveDone,     // code: the audio slot whose buffer finished
  Wake,         // posted to end a wait early; does nothing itself
  Close,        // the close button, Alt+F4, or the end of a key script
  Quit,
};

struct Message {
  MessageKind kind = MessageKind::Wake;
  int code = 0;
  // Modifier state at the moment of the key, as GetKeyState would answer.
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Thread-safe: the audio thread posts WaveDone through it.
void PostQueueMessage(const Message& message);
// Takes the oldest queued message; false when none is queued.
bool PeekQueueMessage(Message& message);
// Blocks until a message is queued (view input arrives as messages).
void WaitQueueMessage();
// Blocks until a message is queued or the deadline passes.
void WaitQueueMessageUntil(std::chrono::steady_clock::time_point deadline);
// Sleeps, letting the view go on turning input into queued messages.
void SleepMilliseconds(int milliseconds);
// Diagnostics and view tests see each message as the console takes it.
void SetMessageObserver(void (*observer)(const Message& message));

}  // namespace korale
