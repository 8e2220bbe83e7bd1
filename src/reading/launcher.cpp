// SPDX-License-Identifier: GPL-3.0-or-later
// The program launcher. Programs start without a shell, their arguments passed
// one by one. A text program run in the console's terminal has ended when it
// returns, so the user is back; for a program beside the console, the console's
// focus tells when the user has gone and come back.
#include "reading/launcher.h"

#include "console/console.h"
#include "console/key_queue.h"
#include "console/settings.h"
#include "console/speech.h"
#include "net/url.h"
#include "platform/message_queue.h"
#include "platform/view.h"
#include "platform/shell.h"

namespace parlume {

namespace {

constexpr int kStarted = 33;
constexpr int kNotFound = 2;

// The last start ran in the foreground and has ended.
bool lastRunEnded = false;

std::string TrimControls(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return text.substr(b, e - b);
}

}  // namespace

int RunProgram(const std::string& program, const std::string& directory,
               const std::vector<std::string>& arguments, LaunchMode mode) {
  // A quoted program keeps blanks in its path; words after it are options.
  std::vector<std::string> argv = korale::SplitProgramText(TrimControls(program));
  if (argv.empty()) return kNotFound;
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  while (korale::SpeechBusy()) korale::WaitQueueMessage();
  lastRunEnded = false;
  bool started;
  if (mode == LaunchMode::Graphical) {
    started = korale::StartDetached(argv, directory);
  } else if (std::string(korale::CurrentView().name) == "window") {
    started = korale::StartInTerminal(argv, directory);
  } else {
    started = korale::RunInForeground(argv, directory);
    lastRunEnded = started;
  }
  return started ? kStarted : kNotFound;
}

int RunProgramNormal(const std::string& program, const std::string& directory,
                     const std::vector<std::string>& arguments, LaunchMode mode) {
  return RunProgram(program, directory, arguments, mode);
}

void WaitProgramReturn() {
  std::string setting = TrimControls(korale::ReadSetting("KORALE", "TEMPOESPERAPROGVOLTAR"));
  std::optional<int> pause = ParseInteger(setting);
  // The console's delay counts 16-bit milliseconds.
  int final_pause = pause ? static_cast<uint16_t>(*pause) : 500;
  if (!lastRunEnded) {
    for (int i = 0; i < 50; ++i) {
      korale::ConsoleDelay(100);
      if (i < 49 && !korale::ConsoleHasFocus()) break;
    }
    do {
      korale::ConsoleDelay(100);
    } while (!korale::ConsoleHasFocus());
  }
  korale::ConsoleDelay(final_pause);
}

}  // namespace parlume
