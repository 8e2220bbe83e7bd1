// SPDX-License-Identifier: GPL-3.0-or-later
// A Linux tool's arguments and terminal already speak UTF-8.
#include "platform/tool_console.h"

namespace korale {

std::vector<std::string> ToolArguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

void ShowUtf8InConsole() {}

}  // namespace korale
