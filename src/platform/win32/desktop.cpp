// SPDX-License-Identifier: GPL-3.0-or-later
// What the Linux desktop gives and Windows does not have yet: the terminal
// view and the desktop clipboard tools. Each answers as absent does on Linux:
// a terminal that is not at hand, a clipboard tool that is not there.
#include "platform/clipboard.h"
#include "platform/view.h"
#include "platform/view_support.h"

namespace korale {

// Windows has no terminal view: the console is a window.
const View terminalView = {
  .name = "terminal",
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

bool TerminalAtHand() { return false; }

bool DesktopClipboardCopy(const std::string&) { return false; }
std::optional<std::string> DesktopClipboardPaste() { return std::nullopt; }

}  // namespace korale
