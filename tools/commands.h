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

// Sets an environment variable for the rest of the run: how a command puts the
// console on the headless view or captures its sound.
void SetVariable(const std::string& name, const std::string& value);

// Tells that a command arrives with a later part of the program.
int NotBuiltYet(const char* name);
