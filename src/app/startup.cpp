// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown. The order is fixed: the title before any text, the
// greeting and version before the network check, the index path last. A first
// start outside any set-up script finds no index: the starter index of the
// installation is copied then, and the user hears so once. The news memory is
// closed however the program ends (ESC, the window closed, the end of a key
// script): its log folded back, only its database file stays.
#include "app/startup.h"

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/settings.h"
#include "console/speech.h"
#include "index/channel_index.h"
#include "net/sockets.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "state/news_state.h"

namespace parlume {

namespace {

constexpr const char* kVersion = PARLUME_VERSION;

std::string SettingOr(const char* key, const std::string& fallback) {
  std::string value = korale::ReadSetting("PARLUME", key);
  return value.empty() ? fallback : value;
}

}  // namespace

void StartUp() {
  korale::ConsoleClear();
  korale::ConsoleSetTitle("Parlume");
  // Before speech starts: the starter settings choose how it reads.
  korale::PrepareUserSettings();
  std::string sound_directory = SettingOr("DIRPARLUME", korale::KoraleRoot() + "/som/parlume");
  korale::StartSpeech(0, sound_directory);
  korale::ConsoleBackColor(1);
  SpeakMessage("PLINIC", 0);
  korale::WriteLineAndSpeak(kVersion);
  korale::ConsoleBackColor(0);
  korale::WriteLine();
  if (!StartNetwork()) {
    SpeakMessage("PLNAOCON", 1);
    SpeakMessage("PLPROCAN", 1);
    korale::EndSpeech();
    korale::ProgramExit(0);
  }
  SetIndexFilePath(ConfiguredIndexFilePath());
  if (PrepareIndexFile()) SpeakMessage("PLINDNOV", 1);
  korale::AtProgramExit([] { CloseNewsState(); });
}

void ShutDown() {
  StopNetwork();
  // The last try of what could not be written; the user hears if it failed.
  if (CloseNewsState() == NewsStateProblem::NotSaved) SpeakMessage("PLMEMGRV", 1);
  SpeakMessage("PLFIM", 1);
  korale::EndSpeech();
}

}  // namespace parlume
