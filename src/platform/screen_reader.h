// SPDX-License-Identifier: GPL-3.0-or-later
// The user's own screen reader, speaking and showing braille for the program
// through its controller: NVDA's controller client on Windows. On Linux the
// screen reader (Orca) speaks through the desktop's speech service, which the
// speech engines reach directly, so there is no controller.
#pragma once

#include <string_view>

namespace korale {

enum class ScreenReaderState {
  Ready,              // the controller is loaded and its screen reader runs
  NotRunning,         // the controller answers that its screen reader is not running
  NoController,       // no controller beside the program
  ForeignController,  // a file of that name that cannot be loaded or lacks its functions
  SpeechService,      // this system's screen reader listens to the speech service instead
};

// Opens the controller (once per process) and asks whether the screen reader runs.
ScreenReaderState ScreenReaderOpen();
// Text in UTF-8. The screen reader speaks it in the background: nothing here
// waits for it, and nothing can tell when it has finished.
void ScreenReaderSpeak(std::string_view utf8);
void ScreenReaderCancel();
// Shows the text on the user's braille display as a message.
void ScreenReaderBraille(std::string_view utf8);

}  // namespace korale
