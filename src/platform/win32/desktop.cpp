// SPDX-License-Identifier: GPL-3.0-or-later
// What the Linux desktop gives and Windows gets in later steps: the window view
// (GDI), sound (waveOut), the speech service and the clipboard. Until then each
// answers as absent does on Linux: a view that cannot open, a sound device that
// is not there, an engine that cannot start; the headless view and the null
// and capture sound work as everywhere.
#include "platform/audio.h"
#include "platform/clipboard.h"
#include "platform/speech_libraries.h"
#include "platform/view.h"
#include "platform/view_support.h"

namespace korale {

namespace {

const View kNoView = {
  .name = "none",
  .open = [](const ScreenModel&, const ViewSettings&) { return false; },
  .close = [] {},
  .draw_span = [](int, int, int) {},
  .draw_all = [] {},
  .place_cursor = [](bool) {},
  .set_title = [](const std::string&) {},
  .wait_input = [](int) {},
  .wake = [] {},
  .copy_text = [](const std::string&) { return false; },
  .paste_text = []() -> std::optional<std::string> { return std::nullopt; },
  .suspend = [] {},
  .resume = [] {},
};

}  // namespace

const View terminalView = kNoView;
const View windowView = kNoView;

bool TerminalAtHand() { return false; }

const AudioDevice sdlAudio = {
  .name = "sdl",
  .open = [](int, int, int) { return 2; },
  .write = [](int, const uint8_t*, size_t) { return false; },
  .reset = [] {},
  .close = [] {},
  .loop_start = [](const uint8_t*, size_t, int) {},
  .loop_stop = [] {},
  .stream_write = [](const int16_t*, size_t, int) {},
  .stream_busy = [] { return false; },
  .stream_stop = [] {},
};

bool SpeechServiceOpen(int, int, int, const std::string&) { return false; }
bool SpeechServiceSay(const std::string&) { return false; }
bool SpeechServiceSpeaking() { return false; }
bool SpeechServiceFailed() { return true; }
std::string SpeechServiceUnspoken() { return ""; }
void SpeechServiceStop() {}
void SpeechServiceClose() {}

bool DesktopClipboardCopy(const std::string&) { return false; }
std::optional<std::string> DesktopClipboardPaste() { return std::nullopt; }

}  // namespace korale
