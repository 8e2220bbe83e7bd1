// SPDX-License-Identifier: GPL-3.0-or-later
// Starting another program for the user (a browser), and waiting until the
// user is back in the console.
#pragma once

#include <string>
#include <vector>

namespace parlume {

// A text program runs in the console's own terminal (or, from the window view,
// in a terminal window); a graphical one is started beside it.
enum class LaunchMode { Text, Graphical };

// Starts the program text (a program, perhaps quoted, perhaps followed by
// options that go in front of the arguments) with the arguments, each passed
// as one argument. Answers above 32 when it started, else an error code.
int RunProgram(const std::string& program, const std::string& directory,
               const std::vector<std::string>& arguments, LaunchMode mode);
int RunProgramNormal(const std::string& program, const std::string& directory,
                     const std::vector<std::string>& arguments, LaunchMode mode);
// Waits until the user has come back to the console, then the final pause.
void WaitProgramReturn();

}  // namespace parlume
