// SPDX-License-Identifier: GPL-3.0-or-later
// The number reader and the spoken clock: numbers, the time and the date are
// said by joining recorded Portuguese words from the letters directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korale {

// The Portuguese words of a number, separated by blanks.
std::string NumberWords(uint32_t n);
// Joins the recordings of the words into one sound and plays it; feminine
// says "uma" and "duas" for a last "um" or "dois".
void SayWords(std::string_view words, bool feminine);
// The name of a word's recording: "_dezeset" for "dezessete", "_quatroc"
// for "quatrocentos"; with `feminine_last`, "_uma" and "_duas".
std::string WordSoundName(std::string word, bool feminine_last);
// The ordinal of a number in Portuguese words (Windows-1252), separated by
// blanks: "vigésimo primeiro", or "vigésima primeira" when feminine. No
// recordings exist for them: the built-in synthesizer reads them.
std::string OrdinalWords(uint32_t n, bool feminine);
void SayTime(int hours, int minutes);
void SayDate(int day, int month, int year);
void SayCurrentTime();
void SayCurrentDate();

}  // namespace korale
