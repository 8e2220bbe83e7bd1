// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in synthesizer's first stage: Portuguese text (Windows-1252) to a
// phonetic string, by a rules file, a file of exception words and a stress rule.
#pragma once

#include <string>
#include <string_view>

namespace korale {

// Reads "regras.rgr": one rule a line, `left(centre)right=output|`. Replaces
// the rules held before. False when the file cannot be read.
bool LoadRules(const std::string& path);

// Reads "portug.exc": one `word=replacement` a line, at most 15000 pairs.
// Replaces the table held before. False when the file cannot be read.
bool LoadExceptions(const std::string& path);

// Loads "regras.rgr" and "portug.exc" from a directory (with or without the
// final "/"): 0 when both were read, 2 when either could not be.
int LoadTranslatorFiles(const std::string& directory);

void FreeRules();

// The phonetic string of a text: for each word "[" units joined by "/" "]".
// A unit's upper-case vowel marks the stressed vowel; a unit beginning with
// "_" names a recorded character sound.
std::string TranslateText(std::string_view text);

}  // namespace korale
