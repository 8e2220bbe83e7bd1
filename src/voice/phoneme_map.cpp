// SPDX-License-Identifier: GPL-3.0-or-later
// Maps the translator's units onto espeak-ng's phoneme mnemonics. Our units
// are phonemes written in lower case (the translator upper-cases a unit's
// first vowel to mark stress), so this module keeps two tables: one unit to
// one mnemonic, and the few pairs that espeak-ng writes as one sound (the
// nasal diphthongs). The rules that made the units cannot see the stress;
// this module can, so the variants that depend on it are chosen here (a, e
// and o after the stressed vowel), with those that depend on the neighbours
// (the tap r in a cluster, before a consonant, at the end; the glides).
#include "voice/phoneme_map.h"

#include <algorithm>

namespace korale {

namespace {

enum class Kind { vowel, glide, consonant };

struct UnitSound {
  const char* unit;
  const char* espeak;
  const char* stressed;  // the mnemonic when the unit carries the stress
  Kind kind;
};

// clang-format off
const UnitSound kUnits[] = {
  // unit   espeak   stressed  kind
  {"a",    "a",     "a",      Kind::vowel},
  {"ah",   "&",     "&~",     Kind::vowel},      // reduced a; stressed only before m n nh
  {"an",   "&~",    "&~",     Kind::vowel},      // nasal a
  {"e",    "e",     "e",      Kind::vowel},      // closed e
  {"eh",   "E",     "E",      Kind::vowel},      // open e
  {"en",   "eI",    "eI",     Kind::vowel},      // nasal e (always before a nasal coda)
  {"i",    "i",     "i",      Kind::vowel},
  {"ih",   "y",     "i",      Kind::vowel},      // lax i of unstressed word ends
  {"in",   "i",     "i",      Kind::vowel},      // nasal i (before a nasal coda)
  {"o",    "o",     "o",      Kind::vowel},      // closed o
  {"oh",   "O",     "O",      Kind::vowel},      // open o
  {"on",   "o",     "o",      Kind::vowel},      // nasal o (before a nasal coda)
  {"u",    "u",     "u",      Kind::vowel},
  {"uh",   "U",     "u",      Kind::vowel},      // lax u of unstressed word ends
  {"un",   "u~",    "u~",     Kind::vowel},      // nasal u
  {"ij",   "I",     "i",      Kind::glide},      // i glide; stressed, a full i
  {"uw",   "U",     "u",      Kind::glide},      // u glide and l closing a syllable
  {"N",    "N",     "N",      Kind::consonant},  // nasal closing a syllable
  {"p",    "p",     "p",      Kind::consonant},
  {"b",    "b",     "b",      Kind::consonant},
  {"t",    "t",     "t",      Kind::consonant},
  {"d",    "d",     "d",      Kind::consonant},
  {"k",    "k",     "k",      Kind::consonant},
  {"g",    "g",     "g",      Kind::consonant},
  {"f",    "f",     "f",      Kind::consonant},
  {"v",    "v",     "v",      Kind::consonant},
  {"s",    "s",     "s",      Kind::consonant},
  {"z",    "z",     "z",      Kind::consonant},
  {"sh",   "S",     "S",      Kind::consonant},
  {"zh",   "Z",     "Z",      Kind::consonant},
  {"tsh",  "tS",    "tS",     Kind::consonant},
  {"dzh",  "dZ",    "dZ",     Kind::consonant},
  {"m",    "m",     "m",      Kind::consonant},
  {"n",    "n",     "n",      Kind::consonant},
  {"nh",   "n^",    "n^",     Kind::consonant},
  {"l",    "l",     "l",      Kind::consonant},
  {"lh",   "lj",    "lj",     Kind::consonant},
  {"r",    "*",     "*",      Kind::consonant},  // tap
  {"rr",   "x",     "x",      Kind::consonant},  // strong r
};

// Two units that espeak-ng writes as one sound.
struct PairSound {
  const char* first;
  const char* second;
  const char* espeak;
};

const PairSound kPairs[] = {
  {"an", "uw", "&U~"},  // mão, falam
  {"an", "ij", "&~y"},  // mãe, pães
  {"on", "ij", "o~j"},  // põe
};
// clang-format on

const UnitSound* FindUnit(const std::string& key) {
  for (const UnitSound& u : kUnits) {
    if (key == u.unit) return &u;
  }
  return nullptr;
}

bool IsUpperVowel(char c) { return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U'; }

struct Unit {
  std::string key;  // the unit with its vowels in lower case
  bool stressed = false;
  const UnitSound* sound = nullptr;
};

Unit ReadUnit(const std::string& text) {
  Unit u;
  u.key = text;
  for (char& c : u.key) {
    if (IsUpperVowel(c)) {
      u.stressed = true;
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  u.sound = FindUnit(u.key);
  return u;
}

bool IsKind(const Unit* u, Kind kind) { return u && u->sound && u->sound->kind == kind; }
bool IsKey(const Unit* u, const char* key) { return u && u->key == key; }

bool IsFinalReduced(const std::vector<Unit>& units, size_t i) {
  const std::string& k = units[i].key;
  if (k != "ah" && k != "ih" && k != "uh") return false;
  return i + 1 == units.size() || (i + 2 == units.size() && units[i + 1].key == "s");
}

// The mnemonic of unit i in its place among its neighbours; `stress` is the
// index of the first stressed unit (units.size() when none).
std::string VariantOf(const std::vector<Unit>& units, size_t i, size_t stress) {
  const Unit& u = units[i];
  const Unit* before = i > 0 ? &units[i - 1] : nullptr;
  const Unit* after = i + 1 < units.size() ? &units[i + 1] : nullptr;
  const std::string& k = u.key;
  if (u.stressed) return u.sound->stressed;
  if (k == "r") {
    if (IsKind(before, Kind::consonant)) return "R";
    if (!after) return "r";
    if (IsKind(after, Kind::consonant)) return "*@-";
    return "*";
  }
  if (k == "lh" && !before) return "l^";
  // A stressed glide is read as a full vowel.
  bool after_vowel = IsKind(before, Kind::vowel) || (before && before->stressed);
  if (k == "uw" && (!after_vowel || IsKey(before, "o") || IsKey(before, "u"))) return "w";
  if (k == "ij" && !after_vowel) return "j";
  // An l closing the syllable stays an l after an open o (sol, volta).
  if (k == "uw" && IsKey(before, "oh")) return "l";
  // An i before an unstressed word end glides into it (glória, sério).
  if (k == "i" && after && IsFinalReduced(units, i + 1)) return "j";
  // After the stressed vowel an open a is reduced (xícara, anômala), and e
  // and o are closed (cócega, carnívoro).
  if (i > stress) {
    if (k == "a") return "&";
    if (k == "eh") return "e";
    if (k == "oh") return "o";
  }
  return u.sound->espeak;
}

void AppendPhonemes(PhonemeWord& word, const std::string& text) {
  if (word.empty() || word.back().character_sound) word.push_back(PhonemePiece{false, ""});
  word.back().text += text;
}

// Maps one word's units; a character sound splits the word's phoneme runs.
void MapRun(const std::vector<Unit>& units, PhonemeWord& word) {
  size_t stress = units.size();
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i].stressed) {
      stress = i;
      break;
    }
  }
  for (size_t i = 0; i < units.size(); ++i) {
    const Unit& u = units[i];
    if (u.stressed) AppendPhonemes(word, "'");
    const Unit* next = i + 1 < units.size() ? &units[i + 1] : nullptr;
    auto pair = std::find_if(std::begin(kPairs), std::end(kPairs), [&](const PairSound& p) {
      return next && u.key == p.first && next->key == p.second;
    });
    if (pair != std::end(kPairs)) {
      AppendPhonemes(word, pair->espeak);
      ++i;
    } else {
      // An unknown unit goes through as it is: espeak-ng reads what it knows.
      AppendPhonemes(word, u.sound ? VariantOf(units, i, stress) : u.key);
    }
  }
}

PhonemeWord MapWord(const std::vector<std::string>& texts) {
  PhonemeWord word;
  std::vector<Unit> run;
  for (const std::string& text : texts) {
    if (text.empty() || text == " ") continue;
    if (text[0] == '_') {
      MapRun(run, word);
      run.clear();
      word.push_back(PhonemePiece{true, text.substr(1)});
    } else {
      run.push_back(ReadUnit(text));
    }
  }
  MapRun(run, word);
  return word;
}

}  // namespace

std::vector<PhonemeWord> MapPhonemes(std::string_view phonetic) {
  std::vector<PhonemeWord> words;
  size_t i = phonetic.find('[');
  while (i != std::string_view::npos) {
    std::vector<std::string> texts;
    ++i;
    for (;;) {
      size_t start = i;
      // The character after "_" belongs to the unit even when it is "/" or "]".
      if (i < phonetic.size() && phonetic[i] == '_') i = std::min(i + 2, phonetic.size());
      while (i < phonetic.size() && phonetic[i] != '/' && phonetic[i] != ']') ++i;
      texts.emplace_back(phonetic.substr(start, i - start));
      if (i >= phonetic.size() || phonetic[i] == ']') break;
      ++i;
    }
    words.push_back(MapWord(texts));
    i = phonetic.find('[', i);
  }
  return words;
}

std::string PhonemeLine(const std::vector<PhonemeWord>& words) {
  std::string line;
  for (const PhonemeWord& word : words) {
    if (!line.empty()) line += ' ';
    for (const PhonemePiece& piece : word) {
      line += piece.character_sound ? "_" + piece.text : "[[" + piece.text + "]]";
    }
  }
  return line;
}

}  // namespace korale
