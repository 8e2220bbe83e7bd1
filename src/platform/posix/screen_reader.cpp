// SPDX-License-Identifier: GPL-3.0-or-later
// The screen reader on Linux: Orca speaks through speech-dispatcher, which the
// speech engines reach themselves; there is no controller to load.
#include "platform/screen_reader.h"

namespace korale {

ScreenReaderState ScreenReaderOpen() { return ScreenReaderState::SpeechService; }
void ScreenReaderSpeak(std::string_view) {}
void ScreenReaderCancel() {}
void ScreenReaderBraille(std::string_view) {}

}  // namespace korale
