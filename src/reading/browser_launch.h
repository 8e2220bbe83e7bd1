// SPDX-License-Identifier: GPL-3.0-or-later
// Handing an item's page to a browser, and its address or title to the clipboard.
#pragma once

#include <string>
#include <string_view>

namespace parlume {

// ENTER: the environment's talking browser (setting NAVEGADOR); where the
// system has none and NAVEGADOR is empty, the desktop's browser, as Ctrl+ENTER.
void OpenInSpeechBrowser(std::string_view address);
// Ctrl+ENTER: the desktop's browser for web pages.
void OpenInDefaultBrowser(std::string_view address);
void CopyToClipboard(std::string_view text);

}  // namespace parlume
