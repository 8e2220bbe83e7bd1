// SPDX-License-Identifier: GPL-3.0-or-later
// The list browser: a long list in a window area without a box, the current
// line spoken, lines marked by the user, browsing ended by any key the caller
// wants to act on. One list at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace korale {

// The most lines a list holds; lines added beyond it are left out.
constexpr int ListLimit = 60000;

// Starts an empty list for the area (1-based, inclusive).
void ListCreate(int left, int top, int right, int bottom);
// Appends an unmarked line; false when the list is full.
bool ListAdd(std::string_view text);
// Browses from line `start` (1-based). On return `line` is the current line
// (0 before the first, count + 1 after the last), `key` the character of the
// key that ended browsing (0 for an extended key) and `extended_key` its code
// (0 for a plain key). True when `line` is a line of the list. `announce`
// says whether the first drawing speaks the current line.
bool ListRun(int start, int& line, uint8_t& key, uint8_t& extended_key, bool announce);
// Called with the line (1-based) each time that line is spoken, for a caller
// that remembers what the user has heard. Set after ListCreate; ListFree
// removes it.
void ListOnSpoken(std::function<void(int line)> hook);
// Blanks the area and puts the cursor at its top left cell.
void ListClear();
// Discards the lines.
void ListFree();

}  // namespace korale
