// SPDX-License-Identifier: GPL-3.0-or-later
// The one conversion between the program's Windows-1252 text and Unicode, used
// at the edges (views, clipboard, files in UTF-8, tool output).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korale {

std::string Cp1252ToUtf8(std::string_view text);
// Characters that Windows-1252 lacks become `missing`.
std::string Utf8ToCp1252(std::string_view text, char missing = '?');
// The Unicode code point of a Windows-1252 byte; 0 for the five undefined codes.
char32_t Cp1252ToUnicode(uint8_t byte);
// The Windows-1252 byte of a code point, or -1.
int UnicodeToCp1252(char32_t code_point);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t code_point);
// Capitals as the profile functions compare names: a-z and the accented
// letters 224..254 but 247.
std::string FoldCase(std::string_view text);
// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view bytes);

}  // namespace korale
