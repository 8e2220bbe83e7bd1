// SPDX-License-Identifier: GPL-3.0-or-later
// The edges of a command-line tool: its arguments and its output in UTF-8 on
// every system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korale {

// The program's arguments after its name, in UTF-8 whatever the system's
// own code page (Windows hands main() its ANSI code page).
std::vector<std::string> ToolArguments(int argc, char** argv);

// From here to the end of the program, UTF-8 written to standard output and
// error reaches a console as the characters it encodes; pipes and files keep
// getting the bytes unchanged. A Windows console shows narrow text in its own
// code page (850 in Brazil), which would garble every accent.
void ShowUtf8InConsole();

// How much of `bytes` ends on a whole UTF-8 sequence: text written in pieces
// is shown piece by piece without cutting a character in two.
size_t WholeUtf8Prefix(std::string_view bytes);

}  // namespace korale
