// SPDX-License-Identifier: GPL-3.0-or-later
// The external speech engines that read text instead of the built-in
// synthesizer when the settings ask for one. They speak on their own, in the
// background; speech output polls them and stops them.
#pragma once

#include <string_view>

#include "platform/screen_reader.h"

namespace korale {

// Engine types of the setting SERVFALA/TIPOSAPI: 3 is the MBROLA voice, 5 and
// 54 the desktop's speech service, any other libespeak-ng read directly.
// Voice, rate and pitch are the settings' numbers. False when it cannot start.
bool StartEngine(int type, int voice, int rate, int pitch);
// The user's screen reader speaks instead: through its controller where it has
// one (NVDA on Windows), else through the desktop's speech service as type 5
// does. Ready when it speaks; otherwise why not (SpeechService: the service is
// absent, as for type 5).
ScreenReaderState StartScreenReaderEngine(int voice, int rate, int pitch);
// Hands the text (Windows-1252) over and returns at once.
void EngineSpeak(std::string_view text);
// The line the user is on, for a braille display (Windows-1252); only a screen
// reader's controller shows it.
void EngineBraille(std::string_view line);
// The engine is the user's screen reader through its controller. It speaks in
// the user's own voice, so recorded words go to it as their text; it cannot
// tell when it has finished, so every stop cancels it.
bool EngineIsScreenReader();
bool EngineSpeaking();
void EngineStop();
// Waits until the engine is quiet, then releases it.
void FinishEngine();
// The engine stopped answering (the speech service, at its connection or in a
// message); it has let go of it and speaks no more.
bool EngineFailed();
// What a failed engine had been given and not said (Windows-1252), once.
std::string EngineUnspoken();

}  // namespace korale
