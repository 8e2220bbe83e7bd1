// SPDX-License-Identifier: GPL-3.0-or-later
// The news reading: numbers, money, times, dates, abbreviations and units
// written as the press writes them are turned into the words a Brazilian says
// for them, before speech output reads the text piece by piece.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korale {

// Reads the table of abbreviations, units and currencies ("abreviaturas.txt",
// UTF-8, one entry a line: kind, written form, words). Replaces the table held
// before; false when the file cannot be read (the table is then empty).
bool LoadReadingTable(const std::string& path);

// The words of a whole number below 10^15 as they are said: "mil duzentos e
// trinta e quatro", "dois milhões e quinhentos mil" (Windows-1252).
std::string SpokenNumber(uint64_t n);

// The text (Windows-1252) with the press's notations replaced by words.
// Characters that Windows-1252 lacks (which arrive as "¿") are dropped.
std::string NewsText(std::string_view text);

}  // namespace korale
