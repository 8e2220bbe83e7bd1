// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's clipboard reached through its command-line tools (wl-copy and
// wl-paste on Wayland, xclip on X11), for views that have no clipboard of
// their own. Text crosses in UTF-8.
#pragma once

#include <optional>
#include <string>

namespace korale {

// False when there is no desktop or no tool for it, or the tool failed.
bool DesktopClipboardCopy(const std::string& utf8);
// Nothing when there is no desktop or no tool, or the clipboard holds no text.
std::optional<std::string> DesktopClipboardPaste();

}  // namespace korale
