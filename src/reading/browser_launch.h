// Handing an item's page to a browser, and its address or title to the clipboard.
#pragma once

#include <string>

namespace parlume {

// ENTER: the environment's talking browser (setting NAVEGADOR).
void OpenInSpeechBrowser(const std::string& address);
// Ctrl+ENTER: the desktop's browser for web pages.
void OpenInDefaultBrowser(const std::string& address);
// The desktop's handler for web pages, or empty when it has none.
std::string FindDefaultBrowser();
void CopyToClipboard(const std::string& text);

}  // namespace parlume
