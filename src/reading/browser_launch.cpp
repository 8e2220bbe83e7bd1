// SPDX-License-Identifier: GPL-3.0-or-later
// Browser launch. An address from a feed is passed as one argument and never
// as an option: one that begins with "-" is refused, as a browser would read
// it as a switch.
#include "reading/browser_launch.h"

#include <vector>

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/settings.h"
#include "console/speech.h"
#include "reading/launcher.h"
#include "platform/message_queue.h"
#include "platform/shell.h"

namespace parlume {

namespace {

// A browser would read it as a switch, whatever the feed meant by it.
bool LooksLikeOption(std::string_view address) { return !address.empty() && address[0] == '-'; }

// The address as the browser's one argument; none when the item has no link,
// so the browser opens as it would on its own.
std::vector<std::string> AddressArgument(std::string_view address) {
  if (address.empty()) return {};
  return {std::string(address)};
}

void WaitWhileSpeaking() {
  while (korale::SpeechBusy()) korale::WaitQueueMessage();
}

}  // namespace

void OpenInSpeechBrowser(std::string_view address) {
  std::string browser = korale::ReadSetting("PARLUME", "NAVEGADOR");
  if (browser.empty()) browser = korale::DefaultTextBrowser();
  if (browser.empty()) {
    OpenInDefaultBrowser(address);
    return;
  }
  korale::WriteLine(address);
  korale::WriteLine();
  SpeakMessage("PLCHANAV", 1);
  if (LooksLikeOption(address)) {
    SpeakMessage("PLERRNAV", 1);
    return;
  }
  if (RunProgramNormal(browser, "", AddressArgument(address), LaunchMode::Text) < 32) {
    SpeakMessage("PLERRNAV", 1);
    return;
  }
  WaitProgramReturn();
  WaitWhileSpeaking();
}

void OpenInDefaultBrowser(std::string_view address) {
  if (LooksLikeOption(address)) {
    SpeakMessage("PLERRNAV", 1);
    return;
  }
  SpeakMessage("PLABNAV", 1);
  WaitWhileSpeaking();
  korale::ConsoleDelay(100);
  korale::OpenWebAddress(std::string(address));
  korale::ConsoleDelay(5000);
  while (!korale::ConsoleHasFocus()) korale::ConsoleDelay(500);
}

void CopyToClipboard(std::string_view text) { korale::ConsoleCopy(text); }

}  // namespace parlume
