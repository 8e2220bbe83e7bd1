// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands of parlume-tool. Each takes the arguments after its name
// and returns the exit code; output is UTF-8.
#pragma once

#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

int CommandSetting(const Arguments& args);
int CommandFeed(const Arguments& args);
int CommandHtml(const Arguments& args);
int CommandGet(const Arguments& args);
int CommandUrl(const Arguments& args);
int CommandDiscover(const Arguments& args);
int CommandOpml(const Arguments& args);
int CommandPhonemes(const Arguments& args);
int CommandWords(const Arguments& args);
int CommandSay(const Arguments& args);

// Tells that a command arrives with a later part of the program.
int NotBuiltYet(const char* name);
