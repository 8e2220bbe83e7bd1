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

// Starts a text program in a terminal window of its own beside the console's
// window (x-terminal-emulator; on Windows a new console), detached as above.
bool StartInTerminal(const std::vector<std::string>& argv, const std::string& directory = "");

// Opens a document or an address with the desktop's handler (xdg-open; the
// shell on Windows). A document beginning with "-" is refused: it would be
// read as an option.
bool OpenWithDesktop(const std::string& document);

// The talking browser that ENTER starts when NAVEGADOR is empty: lynx in a
// Linux terminal; none on Windows, which has no text browser of its own, so
// the page opens in the desktop's registered browser instead.
std::string DefaultTextBrowser();

// Whether the text is an http or https address (the scheme in any case).
bool IsWebAddress(std::string_view address);
// Opens an address from a feed with the desktop's browser. Only http and
// https addresses are opened: any other scheme or a file path from a feed
// could open or run a file of the user's.
bool OpenWebAddress(const std::string& address);

// The command line from which a Windows program takes back exactly these
// arguments by the rules of its start-up code (CommandLineToArgvW's): each
// argument with a blank, a tab, a quote or nothing in it is quoted, a quote
// inside escaped and the backslashes before a quote doubled. The program,
// argv[0], is read without escapes: it is quoted whole and may hold no quote
// (empty result then).
std::string WindowsCommandLine(const std::vector<std::string>& argv);

}  // namespace korale
