// SPDX-License-Identifier: GPL-3.0-or-later
// Merging a text file of changes into the channel index.
#pragma once

#include <string>
#include <string_view>

namespace parlume {

// One line of a changes file, classified by its first character and first "=".
struct ChangeLine {
  enum Kind { Ignored, Category, Entry, Invalid } kind = Ignored;
  std::string name;     // the category, or the channel name
  std::string address;  // the entry's address
};
ChangeLine ClassifyChangeLine(std::string_view line);

// Asks for the file and whether existing channels may change, then merges it:
// the index is read once, every entry applied in memory, and the file written
// once at the end.
void ImportChanges();

// How often a soft tick tells that a long import is still running (tests
// shorten it).
extern int importTickMilliseconds;

}  // namespace parlume
