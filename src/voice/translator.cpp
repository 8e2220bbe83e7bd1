// SPDX-License-Identifier: GPL-3.0-or-later
// The text-to-phoneme translator: the first stage of the built-in synthesizer.
// A phrase is normalised into plain letters, blanks and the five accent marks
// (written after their vowel), cut into words, each word looked up in the
// exception table, given its stress by a right-to-left state machine and then
// translated unit by unit by context rules read from a file. The rules are
// filed by the first character of their centre, so only those that can match
// at a position are tried. The notation of the units is the rules file's own;
// this module only joins them: "[" units separated by "/" "]" for each word.
#include "voice/translator.h"

#include "platform/files.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace korale {

namespace {

constexpr size_t kLeftRoom = 5;
constexpr size_t kCentreRoom = 5;
constexpr size_t kRightRoom = 5;
constexpr size_t kOutputRoom = 11;
constexpr size_t kMaxExceptions = 15000;
constexpr size_t kWordRoom = 255;
constexpr int kFirstListCode = 32;
constexpr int kLastListCode = 95;
constexpr char kControlMarker = 1;

struct Rule {
  std::string left, centre, right, output;
};

// One list for each first character of a centre, codes 32 to 95.
std::array<std::vector<Rule>, kLastListCode - kFirstListCode + 1> rule_lists;
std::vector<std::pair<std::string, std::string>> exceptions;

// ---- Character classes --------------------------------------------------------

bool IsVowel(char c) {
  switch (c) {
    case 'A': case 'E': case 'I': case 'O': case 'U':
    case 'a': case 'e': case 'i': case 'o': case 'u':
      return true;
    default:
      return false;
  }
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsConsonant(char c) { return IsLetter(c) && !IsVowel(c); }
bool IsMark(char c) { return c == '\'' || c == '`' || c == '^' || c == '~' || c == '"'; }
bool IsWordCharacter(char c) { return IsLetter(c) || IsMark(c); }

bool IsSeparator(char c) {
  switch (c) {
    case ' ': case '!': case ',': case '.': case ':': case ';': case '?':
      return true;
    default:
      return false;
  }
}

char LowerAZ(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAZ(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ---- Normalisation --------------------------------------------------------------

// Bytes 128 to 165 stand where the DOS code page has them, bytes from 192 on
// where Windows-1252 has them; an accented vowel becomes the vowel and its mark.
struct Transliteration {
  std::initializer_list<int> bytes;
  const char* entry;
};

const Transliteration kTransliterations[] = {
  {{128, 135, 199, 231}, "ss"},
  {{129, 154}, "u\""},
  {{130, 144, 201, 233}, "e'"},
  {{131, 194, 226}, "a^"},
  {{132, 142, 195, 196, 227, 228}, "a~"},
  {{133, 192, 224}, "a`"},
  {{134, 143, 160, 193, 225}, "a'"},
  {{136, 202, 234}, "e^"},
  {{137, 203, 235}, "e\""},
  {{138, 200, 232}, "e`"},
  {{139, 207, 239}, "i\""},
  {{140, 206, 238}, "i^"},
  {{141, 204, 236}, "i`"},
  {{145, 198, 230}, "ae"},
  {{146}, "-"},
  {{147, 212, 244}, "o^"},
  {{148, 153, 213, 245}, "o~"},
  {{149, 210, 214, 242, 246}, "o`"},
  {{150, 219, 251}, "u^"},
  {{151, 217, 249}, "u`"},
  {{152}, "y-"},
  {{161, 205, 237}, "i'"},
  {{162, 211, 243}, "o'"},
  {{163, 218, 250}, "u'"},
  {{164, 165, 209, 241}, "nh"},
  {{167}, "\xA7"},
  {{168, 191}, "?"},
  {{171}, "\xAA"},
  {{173}, "!"},
  {{174, 175}, "\""},
  {{187}, "\xBA"},
  {{197, 229}, "a"},
  {{215, 247}, "x"},
  {{216, 248}, "0"},
  {{220, 252}, "u"},
};

// Text arrives in Windows-1252, where the codes from 128 to 191 are signs, not
// the DOS letters the table above has there: without this table a curly quote
// would read as an accented vowel and ™ as õ. Every printable code gets
// its Windows-1252 meaning, checked before the table above. A sign that is
// best named passes through as itself: a character of its own, read by its
// recorded character sound ("adaga", "mais ou menos", "ao quadrado"). Words
// are written as the normalised text holds them, the mark after its vowel.
const Transliteration kWindowsMeanings[] = {
  {{128}, " euros "},
  {{130, 145, 146, 180}, "'"},                // quotes and the acute alone read as an apostrophe
  {{132, 147, 148, 139, 155, 171, 187}, "\""},
  {{133}, "..."},
  {{131}, "f"},
  {{137}, " por mil "},
  {{138, 154}, "ch"},                         // Š: the sound of ch
  {{140, 156}, "oe"},
  {{142, 158}, "j"},                          // Ž: the sound of j
  {{149, 160}, " "},
  {{150, 151}, "-"},
  {{153, 174}, " marca registrada "},
  {{159, 255}, "i"},
  {{161}, "!"},
  {{162}, " centavos "},
  {{163}, " libras "},
  {{165}, " ienes "},
  {{167}, " para'grafo "},
  {{170}, "a"},                               // 2ª after a number is read by speech output
  {{173}, ""},                                // the soft hyphen only shows where a line may break
  {{176}, " graus "},
  {{186}, "o"},
  {{191}, "?"},
  {{208, 240}, "d"},
  {{216, 248}, "o"},
  {{221, 253}, "i'"},
  {{222, 254}, "t"},
  {{223}, "ss"},
  {{134, 135, 136, 152, 164, 166, 168, 169, 172, 175, 177, 178, 179, 181, 182, 183, 184, 185, 188, 189, 190, 215,
    247}, nullptr},
};

// The bytes of kWindowsMeanings without a word: each stands for itself.
bool NamedByItsSound(unsigned char byte) {
  for (const Transliteration& t : kWindowsMeanings) {
    if (!t.entry && std::find(t.bytes.begin(), t.bytes.end(), byte) != t.bytes.end()) return true;
  }
  return false;
}

const char* TransliterationOf(unsigned char byte) {
  for (const Transliteration& t : kWindowsMeanings) {
    if (t.entry && std::find(t.bytes.begin(), t.bytes.end(), byte) != t.bytes.end()) return t.entry;
  }
  for (const Transliteration& t : kTransliterations) {
    if (std::find(t.bytes.begin(), t.bytes.end(), byte) != t.bytes.end()) return t.entry;
  }
  return nullptr;
}

std::string Normalise(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char before = i > 0 ? text[i - 1] : '\0';
    char after = i + 1 < text.size() ? text[i + 1] : '\0';
    bool letter_beside = IsLetter(before) || IsLetter(after);
    unsigned char byte = static_cast<unsigned char>(c);
    if ((c == 'W' || c == 'w') && letter_beside) {
      out += 'u';
    } else if ((c == 'Y' || c == 'y') && letter_beside) {
      out += 'i';
    } else if (c == '\'' && (before == 'D' || before == 'd')) {
      // d'água reads as one word.
    } else if (byte < 32) {
      out += ' ';
      out += kControlMarker;
      out += ' ';
    } else if (byte < 128) {
      out += c;
    } else if (byte == 186 && (before == 'n' || before == 'N') &&
               !IsLetter(i > 1 ? text[i - 2] : '\0') && !IsLetter(after)) {
      out.pop_back();
      out += "nu'mero";
    } else if (NamedByItsSound(byte)) {
      out += ' ';
      out += c;
      out += ' ';
    } else if (const char* entry = TransliterationOf(byte)) {
      out += entry;
    } else {
      out += ' ';
      out += kControlMarker;
      out += ' ';
    }
  }
  return out;
}

// ---- Words, exceptions and stress ----------------------------------------------

struct Word {
  std::string text;
  int vowels = 0;
  bool explicit_stress = false;
};

// The next word from `pos`, which moves past it; false when only blanks remain.
bool NextWord(const std::string& text, size_t& pos, Word& word) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size()) return false;
  word = Word{};
  if (!IsLetter(LowerAZ(text[pos]))) {
    word.text = text.substr(pos++, 1);
    return true;
  }
  // A longer run goes on as the next word rather than overflow the buffer.
  while (pos < text.size() && IsWordCharacter(text[pos]) && word.text.size() < kWordRoom) {
    char c = LowerAZ(text[pos++]);
    if (IsVowel(c)) ++word.vowels;
    if (IsMark(c) && c != '"' && !word.text.empty()) word.explicit_stress = true;
    word.text += c;
  }
  return true;
}

const std::string* FindException(const std::string& word) {
  auto it = std::lower_bound(exceptions.begin(), exceptions.end(), word,
                             [](const auto& pair, const std::string& key) { return pair.first < key; });
  if (it != exceptions.end() && it->first == word) return &it->second;
  return nullptr;
}

// A plural or a verb ending in -m finds the entry of its stem: the final "s"
// and "m" letters are set aside one at a time and put back after the result.
std::string ApplyExceptions(const std::string& word) {
  std::string stem = word;
  std::string set_aside;
  for (;;) {
    if (const std::string* replacement = FindException(stem)) {
      stem = *replacement;
      break;
    }
    if (stem.empty() || (stem.back() != 's' && stem.back() != 'm')) break;
    set_aside.insert(set_aside.begin(), stem.back());
    stem.pop_back();
  }
  std::string result = stem + set_aside;
  if (result.size() > kWordRoom) result.resize(kWordRoom);
  return result;
}

bool IsOneOf(char c, const char* set) {
  for (; *set; ++set) {
    if (c == *set) return true;
  }
  return false;
}

// Character at a 0-based index, or '\0' outside the word.
char At(const std::string& w, long i) {
  return (i >= 0 && i < static_cast<long>(w.size())) ? w[static_cast<size_t>(i)] : '\0';
}

void Mark(std::string& w, long i) {
  if (i >= 0 && i < static_cast<long>(w.size())) w[static_cast<size_t>(i)] = UpperAZ(w[static_cast<size_t>(i)]);
}

// Marks the stressed vowel by a scan from the end of the word. States: 0 at
// the end; 1 after l, n, r, x or z (stress the last vowel); 2 after a final
// m; 4 after a final s; 3 after a final i or u (stressed itself unless it ends
// a diphthong); 5 after a final a, e or o (stress the vowel before); 8 an i or
// u before that (stressed unless it ends a diphthong).
void PlaceStress(std::string& w) {
  int state = 0;
  for (long i = static_cast<long>(w.size()) - 1; i >= 0; --i) {
    char c = w[static_cast<size_t>(i)];
    bool after_gu_qu = c == 'u' && IsOneOf(At(w, i - 1), "gq");
    switch (state) {
      case 0:
        if (IsOneOf(c, "aeo")) state = 5;
        else if (IsOneOf(c, "iu")) state = 3;
        else if (IsOneOf(c, "lnrxz")) state = 1;
        else if (c == 'm') state = 2;
        else if (c == 's') state = 4;
        break;
      case 1:
        if (IsVowel(c)) return Mark(w, i);
        break;
      case 2:
        if (IsOneOf(c, "ae")) state = 5;
        else if (IsOneOf(c, "iu")) state = 3;
        else if (c == 'o') return Mark(w, i);
        break;
      case 3:
        // "qui" and "gui" are no diphthongs: the i after the u is stressed.
        if (IsConsonant(c) || after_gu_qu) return Mark(w, i + 1);
        return Mark(w, i);
      case 4:
        if (IsOneOf(c, "aeo")) state = 5;
        else if (IsOneOf(c, "iu")) state = 3;
        break;
      case 5:
        if (IsOneOf(c, "aeo")) return Mark(w, i);
        // The u of "que" and "gue" is silent: no vowel to stress (ataque).
        if (IsOneOf(c, "iu") && !(after_gu_qu && IsOneOf(At(w, i + 1), "ei"))) state = 8;
        break;
      case 8: {
        if (IsConsonant(c) || after_gu_qu) return Mark(w, i + 1);
        // A vowel before the i or u: they part when a closing consonant
        // follows in the same syllable (ra-i-nha, con-tri-bu-in-te).
        char two = At(w, i + 2);
        char three = At(w, i + 3);
        bool closed = IsOneOf(two, "lmnrz") &&
                      ((two == 'n' && three == 'h') || (two == 'r' && three == 'r') ||
                       (IsConsonant(three) && three != 'h'));
        return Mark(w, closed ? i + 1 : i);
      }
    }
  }
}

bool HasStress(const std::string& w) {
  return std::any_of(w.begin(), w.end(), [](char c) { return IsVowel(c) && c == UpperAZ(c); });
}

// The stress Portuguese gives a word whose spelling shows none, for the words
// the scan above leaves unmarked (uma, isso, ilha: an i or u that begins the
// word and ends its scan). The syllable nuclei are the runs of vowels, the u
// of gue, gui, que and qui left out. Words ending in r, l, z, x, i, u, im, um,
// or those with s, are stressed on the last nucleus, all others on the one
// before. Inside a nucleus a, e or o carries the stress, else its first vowel.
void PlaceDefaultStress(std::string& w) {
  std::vector<std::pair<long, long>> nuclei;  // first and last index
  for (long i = 0; i < static_cast<long>(w.size()); ++i) {
    char c = w[static_cast<size_t>(i)];
    bool silent_u = c == 'u' && IsOneOf(At(w, i - 1), "gq") && IsOneOf(At(w, i + 1), "ei");
    if (!IsVowel(c) || silent_u) continue;
    if (!nuclei.empty() && nuclei.back().second == i - 1) nuclei.back().second = i;
    else nuclei.emplace_back(i, i);
  }
  if (nuclei.size() < 2) return;
  std::string end = w;
  if (!end.empty() && end.back() == 's') end.pop_back();
  bool last = !end.empty() && (IsOneOf(end.back(), "rlzxiu") ||
                               (end.size() >= 2 && end.back() == 'm' && IsOneOf(end[end.size() - 2], "iu")) ||
                               (end.size() >= 2 && end.back() == 'n' && IsOneOf(end[end.size() - 2], "iu")));
  auto [first, final] = nuclei[last ? nuclei.size() - 1 : nuclei.size() - 2];
  for (long i = first; i <= final; ++i) {
    if (IsOneOf(w[static_cast<size_t>(i)], "aeo")) return Mark(w, i);
  }
  Mark(w, first);
}

// ---- Rule matching ---------------------------------------------------------------

// The word's positions are 1-based as the rules see them: 0 is the start
// boundary and size + 1 the end boundary.
struct Matcher {
  const std::string& w;
  long size() const { return static_cast<long>(w.size()); }
  char Upper(long p) const { return UpperAZ(w[static_cast<size_t>(p - 1)]); }
  bool Inside(long p) const { return p >= 1 && p <= size(); }
  bool VowelOrMark(long p) const { return Inside(p) && (IsVowel(w[p - 1]) || IsMark(w[p - 1])); }

  bool Centre(const std::string& centre, long p) const {
    for (char r : centre) {
      if (!Inside(p) || Upper(p) != r) return false;
      ++p;
    }
    return true;
  }

  bool Right(const std::string& context, long p) const {
    for (char r : context) {
      switch (r) {
        case '#':
          if (!VowelOrMark(p)) return false;
          while (VowelOrMark(p)) ++p;
          break;
        case '%':
          if (p != size() + 1) return false;
          break;
        case '&':
          if (!Inside(p) || !IsOneOf(Upper(p), "LMNRZ")) return false;
          ++p;
          break;
        case '*':
          if (!Inside(p) || !IsConsonant(Upper(p)) || IsOneOf(Upper(p), "RL")) return false;
          break;
        case '+':
          if (!Inside(p) || !IsOneOf(Upper(p), "EI")) return false;
          ++p;
          if (Inside(p) && IsMark(Upper(p))) ++p;
          break;
        case '[':
          if (p != size() + 1 && (!Inside(p) || !IsConsonant(Upper(p)) || Upper(p) == 'H')) return false;
          break;
        case '\\':
          if (Inside(p) && Upper(p) == 'S') ++p;
          break;
        default:
          if (!Inside(p) || Upper(p) != r) return false;
          ++p;
      }
    }
    return true;
  }

  bool Left(const std::string& context, long p) const {
    for (auto it = context.rbegin(); it != context.rend(); ++it) {
      switch (char r = *it) {
        case '#':
          if (!VowelOrMark(p)) return false;
          while (VowelOrMark(p)) --p;
          break;
        case '%':
          if (p != 0) return false;
          break;
        case ']':
          if (!Inside(p) || !IsOneOf(Upper(p), "AO")) return false;
          --p;
          break;
        case '_':
          if (p == 0) break;
          if (Inside(p) && IsVowel(Upper(p))) {
            --p;
          } else if (Inside(p) && IsMark(Upper(p)) && Inside(p - 1) && IsVowel(Upper(p - 1))) {
            p -= 2;
          } else {
            return false;
          }
          break;
        case '|':
          if (!Inside(p) || !IsOneOf(Upper(p), "NRS")) return false;
          --p;
          break;
        default:
          if (!Inside(p) || Upper(p) != r) return false;
          --p;
      }
    }
    return true;
  }
};

void AppendRuleTranslation(const std::string& w, std::string& out) {
  Matcher m{w};
  out += '[';
  long p = 1;
  while (p <= m.size()) {
    char c = w[static_cast<size_t>(p - 1)];
    char upper = UpperAZ(c);
    std::string unit = std::string(" /_") + upper;
    long step = 1;
    int code = static_cast<unsigned char>(upper);
    if (code >= kFirstListCode && code <= kLastListCode) {
      for (const Rule& rule : rule_lists[code - kFirstListCode]) {
        if (m.Centre(rule.centre, p) && m.Right(rule.right, p + static_cast<long>(rule.centre.size())) &&
            m.Left(rule.left, p - 1)) {
          unit = rule.output;
          step = static_cast<long>(rule.centre.size());
          break;
        }
      }
    }
    if (c >= 'A' && c <= 'Z' && IsVowel(c)) {
      auto v = std::find_if(unit.begin(), unit.end(), IsVowel);
      if (v != unit.end()) *v = UpperAZ(*v);
    }
    out += unit;
    p += step;
    if (p <= m.size()) out += '/';
  }
  out += ']';
}

bool ShouldSpell(const std::string& w) {
  if (!w.empty() && w[0] == kControlMarker) return true;
  return std::all_of(w.begin(), w.end(), [](char c) { return IsConsonant(c) || IsSeparator(c); });
}

void AppendSpelled(const std::string& w, std::string& out) {
  for (char c : w) {
    out += "[ /_";
    out += c;
    out += ']';
  }
}

// The files are read before the greeting is heard: whole, in one read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::string bytes;
  if (ReadFileBytes(path, bytes) != FileState::Read) return false;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return true;
}

std::string Cut(std::string text, size_t room) {
  if (text.size() > room) text.resize(room);
  return text;
}

}  // namespace

bool LoadRules(const std::string& path) {
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) return false;
  FreeRules();
  for (const std::string& line : lines) {
    size_t open = line.find('(');
    if (open == std::string::npos) continue;
    size_t close = line.find(')', open + 1);
    if (close == std::string::npos) continue;
    size_t equals = line.find('=', close + 1);
    if (equals == std::string::npos) continue;
    size_t bar = line.find('|', equals + 1);
    if (bar == std::string::npos) bar = line.size();
    Rule rule{Cut(line.substr(0, open), kLeftRoom), Cut(line.substr(open + 1, close - open - 1), kCentreRoom),
              Cut(line.substr(close + 1, equals - close - 1), kRightRoom),
              Cut(line.substr(equals + 1, bar - equals - 1), kOutputRoom)};
    if (rule.centre.empty()) continue;
    int code = static_cast<unsigned char>(rule.centre[0]);
    if (code < kFirstListCode || code > kLastListCode) continue;
    // Each rule goes to the end of its own list: the same order as filing it
    // after the rule read before, for a file that keeps each list in a block.
    rule_lists[code - kFirstListCode].push_back(std::move(rule));
  }
  return true;
}

bool LoadExceptions(const std::string& path) {
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) return false;
  exceptions.clear();
  for (const std::string& line : lines) {
    if (exceptions.size() >= kMaxExceptions) break;
    if (line.empty()) continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    exceptions.emplace_back(line.substr(0, equals), Cut(line.substr(equals + 1), kWordRoom));
  }
  std::stable_sort(exceptions.begin(), exceptions.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return true;
}

int LoadTranslatorFiles(const std::string& directory) {
  std::string dir = directory;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  if (!LoadRules(dir + "regras.rgr")) return 2;
  if (!LoadExceptions(dir + "portug.exc")) return 2;
  return 0;
}

void FreeRules() {
  for (auto& list : rule_lists) list.clear();
}

std::string TranslateText(std::string_view text) {
  std::string normal = Normalise(text);
  std::string out;
  size_t pos = 0;
  Word word;
  while (NextWord(normal, pos, word)) {
    std::string w = ApplyExceptions(word.text);
    if (!word.explicit_stress && word.vowels > 0 && (word.vowels > 1 || (!w.empty() && w.back() == 'l'))) {
      PlaceStress(w);
      if (!HasStress(w)) PlaceDefaultStress(w);
    }
    if (ShouldSpell(w)) {
      AppendSpelled(w, out);
    } else {
      AppendRuleTranslation(w, out);
    }
  }
  return out;
}

}  // namespace korale
