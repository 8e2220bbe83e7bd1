// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in synthesizer's second stage, its pure half: the translator's
// units mapped onto espeak-ng's phoneme mnemonics, word by word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korale {

// A run of espeak-ng phoneme mnemonics (to be spoken as "[[" text "]]"), or a
// recorded character sound: `text` is then the unit without its "_", one byte
// for a character (play it by its code) or the name of another recording.
struct PhonemePiece {
  bool character_sound = false;
  std::string text;
};

// The pieces of one bracketed word, in order. A word may hold no piece.
using PhonemeWord = std::vector<PhonemePiece>;

// Every bracketed word of a phonetic string, with the stressed vowel marked
// by "'" before it; the blank units of spelled words and unknown characters
// give nothing.
std::vector<PhonemeWord> MapPhonemes(std::string_view phonetic);

// The words as one line, separated by blanks: each phoneme run as "[[...]]",
// each character sound as "_" and its text.
std::string PhonemeLine(const std::vector<PhonemeWord>& words);

}  // namespace korale
