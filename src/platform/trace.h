// SPDX-License-Identifier: GPL-3.0-or-later
// KORALE_TRACE=FILE: what the user hears, one event a line, in UTF-8, in the
// order heard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korale {

// KORALE_TRACE=FILE: one event a line, in UTF-8, in the order heard.

void TraceOpen();
bool TraceEnabled();
void Trace(std::string_view event, std::string_view cp1252_text = {});

// Tests keep the trace in memory instead of a file.
void TraceToMemory(bool on);
std::vector<std::string> TakeTrace();

}  // namespace korale
