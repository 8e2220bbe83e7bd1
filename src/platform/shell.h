// SPDX-License-Identifier: GPL-3.0-or-later
// Starting other programs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korale {

// Programs are started without a shell: each argument reaches the program as it
// is. Arguments are Windows-1252 here and reach the program in UTF-8. Each start
// writes the trace line `run PROGRAM ARGUMENTS`.

// Splits a program text from the settings into arguments: blanks and tabs
// separate them; a double-quoted run is part of one argument, blanks included,
// without its quotes; a quote that is never closed is kept with the rest of
// the text as it stands. Blanks and control characters around the text go.
std::vector<std::string> SplitProgramText(std::string_view text);

// Starts argv[0] (looked up in PATH when it holds no "/") with the arguments,
// in the current directory, detached: it neither reads the console's input nor
// writes over it, and the program does not wait for it. False when it could not
// be started.
bool StartDetached(const std::vector<std::string>& argv, const std::string& directory = "");

// Runs a text program in the console's own terminal: the view hands the
// terminal over, the program runs in the foreground, and its end means the
// user is back. False when it could not be started.
bool RunInForeground(const std::vector<std::string>& argv, const std::string& directory = "");

// The desktop's handler for web pages, or empty when the desktop has none.
std::string DesktopWebHandler();

// Opens a document or an address with the desktop's handler (xdg-open). A
// document beginning with "-" is refused: it would be read as an option.
bool OpenWithDesktop(const std::string& document);

}  // namespace korale
