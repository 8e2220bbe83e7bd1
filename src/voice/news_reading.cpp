// SPDX-License-Identifier: GPL-3.0-or-later
// The news reading. The literal reading of speech output was made for a
// console: it spells long numbers, names every "." and "," inside a number and
// reads "-" before a digit as "menos". News text writes numbers the Brazilian
// way ("." between thousands, "," before decimals), money, times and dates in
// the press's notation, and abbreviations. This module rewrites those
// notations into words in one left-to-right pass over the text, so speech
// output then reads plain words; anything it does not recognise is copied
// unchanged and read literally. Abbreviations, units and currencies come from
// a data table, not from code.
#include "voice/news_reading.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/text_conversion.h"

namespace korale {

namespace {

// One row of the table: the written form and its words, singular and plural
// (an abbreviation has one form).
struct Entry {
  std::string written;
  std::string singular;
  std::string plural;
};

std::vector<Entry> abbreviations;
std::vector<Entry> units;
std::vector<Entry> currencies;

constexpr char kMissing = '\xBF';  // what the feed readers put for characters Windows-1252 lacks

constexpr const char* kUnits[20] = {"", "um", "dois", "tr\xEAs", "quatro", "cinco", "seis", "sete", "oito", "nove",
                                    "dez", "onze", "doze", "treze", "quatorze", "quinze", "dezesseis",
                                    "dezessete", "dezoito", "dezenove"};
constexpr const char* kTens[10] = {"", "", "vinte", "trinta", "quarenta", "cinquenta",
                                   "sessenta", "setenta", "oitenta", "noventa"};
constexpr const char* kHundreds[10] = {"", "cento", "duzentos", "trezentos", "quatrocentos", "quinhentos",
                                       "seiscentos", "setecentos", "oitocentos", "novecentos"};
// Thousands, millions, billions, trillions.
constexpr const char* kScaleSingular[5] = {"", "mil", "milh\xE3o", "bilh\xE3o", "trilh\xE3o"};
constexpr const char* kScalePlural[5] = {"", "mil", "milh\xF5" "es", "bilh\xF5" "es", "trilh\xF5" "es"};
constexpr const char* kMonths[12] = {"janeiro", "fevereiro", "mar\xE7o", "abril", "maio", "junho", "julho",
                                     "agosto", "setembro", "outubro", "novembro", "dezembro"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char ch) {
  unsigned char c = ch;
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 192 && c != 215 && c != 247);
}
bool IsWordCharacter(char c) { return IsDigit(c) || IsLetter(c); }

bool WordAt(std::string_view t, size_t i) { return i < t.size() && IsWordCharacter(t[i]); }
bool DigitAt(std::string_view t, size_t i) { return i < t.size() && IsDigit(t[i]); }

std::string GroupWords(int n) {
  if (n == 100) return "cem";
  std::string words;
  if (n >= 100) {
    words = kHundreds[n / 100];
    n %= 100;
    if (n == 0) return words;
    words += " e ";
  }
  if (n < 20) return words + kUnits[n];
  words += kTens[n / 10];
  if (n % 10 != 0) words += std::string(" e ") + kUnits[n % 10];
  return words;
}

// The number's digits from `at`: how many, and their value.
size_t DigitRun(std::string_view t, size_t at) {
  size_t n = 0;
  while (DigitAt(t, at + n)) ++n;
  return n;
}

uint64_t Value(std::string_view digits) {
  uint64_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<uint64_t>(c - '0');
  return v;
}

// A number as written in the news: "2.000", "1.234,56", "3,5", "1234567".
struct Number {
  size_t length = 0;  // bytes of the text it takes
  uint64_t whole = 0;
  std::string decimals;
};

constexpr size_t kLongestNumber = 15;

bool OrdinalSignAt(std::string_view t, size_t at) {
  auto sign = [&](size_t k) { return k < t.size() && (t[k] == '\xBA' || t[k] == '\xAA'); };
  return sign(at) || (at < t.size() && t[at] == '.' && sign(at + 1));
}

// Empty when the digits at `at` are not a number to rewrite: a leading zero
// ("007" is read digit by digit), an ordinal ("1º", read by speech output), or
// more digits than trillions.
std::optional<Number> ParseNumber(std::string_view t, size_t at) {
  size_t run = DigitRun(t, at);
  if (run == 0) return std::nullopt;
  std::string whole(t.substr(at, run));
  size_t end = at + run;
  // Groups of thousands: "." and exactly three digits, one after another.
  if (run <= 3 && t[at] != '0') {
    std::string grouped = whole;
    size_t k = end;
    while (k < t.size() && t[k] == '.' && DigitRun(t, k + 1) == 3) {
      grouped += t.substr(k + 1, 3);
      k += 4;
    }
    // "192.168.0.1" is no number with thousands: its parts are read one by one.
    bool more = k + 1 < t.size() && t[k] == '.' && IsDigit(t[k + 1]);
    if (k != end && !more) {
      whole = grouped;
      end = k;
    }
  }
  Number number;
  bool in_list = at >= 2 && t[at - 1] == ',' && IsDigit(t[at - 2]);
  if (!in_list && end + 1 < t.size() && t[end] == ',' && IsDigit(t[end + 1])) {
    size_t decimals = DigitRun(t, end + 1);
    size_t after = end + 1 + decimals;
    // "1,2,3" is a list, not a decimal.
    bool list = after + 1 < t.size() && (t[after] == ',' || t[after] == '.') && IsDigit(t[after + 1]);
    if (!list) {
      number.decimals = std::string(t.substr(end + 1, decimals));
      end = after;
    }
  }
  if (whole.size() > kLongestNumber || number.decimals.size() > kLongestNumber) return std::nullopt;
  if (whole.size() > 1 && whole[0] == '0') return std::nullopt;
  if (OrdinalSignAt(t, end)) return std::nullopt;
  number.whole = Value(whole);
  number.length = end - at;
  return number;
}

std::string DecimalWords(const std::string& digits) {
  std::string words;
  size_t zeros = 0;
  while (zeros < digits.size() && digits[zeros] == '0') {
    if (!words.empty()) words += ' ';
    words += "zero";
    ++zeros;
  }
  if (zeros < digits.size()) {
    if (!words.empty()) words += ' ';
    words += SpokenNumber(Value(digits.substr(zeros)));
  }
  return words;
}

std::string NumberText(const Number& n) {
  std::string words = SpokenNumber(n.whole);
  if (!n.decimals.empty()) words += " v\xEDrgula " + DecimalWords(n.decimals);
  return words;
}

// "um" and "dois" said of a feminine noun: "uma hora", "vinte e duas horas".
std::string Feminine(std::string words) {
  auto ends_with = [&](const std::string& w) {
    return words.size() >= w.size() && words.compare(words.size() - w.size(), w.size(), w) == 0 &&
           (words.size() == w.size() || words[words.size() - w.size() - 1] == ' ');
  };
  if (ends_with("um")) words += 'a';
  else if (ends_with("dois")) words.replace(words.size() - 4, 4, "duas");
  return words;
}

// The longest entry written at `at`, standing as a word of its own.
const Entry* EntryAt(const std::vector<Entry>& table, std::string_view t, size_t at) {
  for (const Entry& e : table) {
    if (t.compare(at, e.written.size(), e.written) != 0) continue;
    size_t end = at + e.written.size();
    if (IsWordCharacter(e.written.back()) && WordAt(t, end)) continue;
    return &e;
  }
  return nullptr;
}

// A scale word after an amount: "US$ 3 bilhões".
size_t ScaleWordAt(std::string_view t, size_t at, std::string& scale) {
  if (at >= t.size() || t[at] != ' ') return 0;
  for (int s = 1; s < 5; ++s) {
    for (const char* word : {kScaleSingular[s], kScalePlural[s]}) {
      std::string_view w(word);
      if (t.compare(at + 1, w.size(), w) == 0 && !WordAt(t, at + 1 + w.size())) {
        scale = word;
        return 1 + w.size();
      }
    }
  }
  return 0;
}

struct Rewrite {
  size_t length = 0;
  std::string words;
};

// "10/12/2026": dez de dezembro de dois mil e vinte e seis.
std::optional<Rewrite> DateAt(std::string_view t, size_t at) {
  size_t d = DigitRun(t, at);
  if (d < 1 || d > 2 || at + d >= t.size() || t[at + d] != '/') return std::nullopt;
  size_t m_at = at + d + 1;
  size_t m = DigitRun(t, m_at);
  if (m < 1 || m > 2 || m_at + m >= t.size() || t[m_at + m] != '/') return std::nullopt;
  size_t y_at = m_at + m + 1;
  if (DigitRun(t, y_at) != 4 || (y_at + 4 < t.size() && t[y_at + 4] == '/')) return std::nullopt;
  uint64_t day = Value(t.substr(at, d)), month = Value(t.substr(m_at, m)), year = Value(t.substr(y_at, 4));
  if (day < 1 || day > 31 || month < 1 || month > 12) return std::nullopt;
  std::string words = day == 1 ? "primeiro" : SpokenNumber(day);
  words += std::string(" de ") + kMonths[month - 1] + " de " + SpokenNumber(year);
  return Rewrite{y_at + 4 - at, words};
}

// "15h30" quinze e trinta, "15h" quinze horas, "1h" uma hora.
std::optional<Rewrite> TimeAt(std::string_view t, size_t at) {
  size_t h = DigitRun(t, at);
  if (h < 1 || h > 2 || at + h >= t.size() || t[at + h] != 'h') return std::nullopt;
  size_t end = at + h + 1;
  uint64_t hours = Value(t.substr(at, h));
  size_t m = DigitRun(t, end);
  uint64_t minutes = 0;
  if (m == 2) {
    minutes = Value(t.substr(end, 2));
    end += 2;
    if (t.compare(end, 3, "min") == 0) end += 3;
  } else if (m != 0) {
    return std::nullopt;
  }
  if (hours > 24 || minutes > 59 || WordAt(t, end)) return std::nullopt;
  std::string words = Feminine(SpokenNumber(hours));
  if (minutes != 0) words += " e " + SpokenNumber(minutes);
  else words += hours < 2 ? " hora" : " horas";
  return Rewrite{end - at, words};
}

// "R$ 1.234,56", "US$ 3 bilhões", "€ 5".
std::optional<Rewrite> MoneyAt(std::string_view t, size_t at) {
  if (at > 0 && IsWordCharacter(t[at - 1])) return std::nullopt;
  const Entry* currency = EntryAt(currencies, t, at);
  if (!currency) return std::nullopt;
  size_t k = at + currency->written.size();
  if (k < t.size() && t[k] == ' ') ++k;
  std::optional<Number> amount = ParseNumber(t, k);
  if (!amount) return std::nullopt;
  k += amount->length;
  std::string scale;
  if (size_t taken = ScaleWordAt(t, k, scale)) {
    std::string words = NumberText(*amount) + " " + scale + (scale == "mil" ? " " : " de ") + currency->plural;
    return Rewrite{k + taken - at, words};
  }
  if (!amount->decimals.empty() && amount->decimals.size() != 2) {
    return Rewrite{k - at, NumberText(*amount) + " " + currency->plural};
  }
  uint64_t whole = amount->whole;
  uint64_t cents = amount->decimals.empty() ? 0 : Value(amount->decimals);
  std::string words;
  if (whole > 0 || cents == 0) {
    // "um milhão de reais", as with any noun after a round million.
    bool round_million = whole >= 1000000 && whole % 1000000 == 0;
    words = SpokenNumber(whole) + (round_million ? " de " : " ") + (whole == 1 ? currency->singular : currency->plural);
  }
  if (cents > 0) {
    if (!words.empty()) words += " e ";
    words += SpokenNumber(cents) + (cents == 1 ? " centavo" : " centavos");
  }
  return Rewrite{k - at, words};
}

// A number, with what follows it: "%" or a unit of the table.
Rewrite NumberWithUnit(std::string_view t, size_t at, const Number& n) {
  size_t k = at + n.length;
  std::string words = NumberText(n);
  if (k < t.size() && t[k] == '%') return Rewrite{k + 1 - at, words + " por cento"};
  size_t unit_at = k < t.size() && t[k] == ' ' ? k + 1 : k;
  if (const Entry* unit = EntryAt(units, t, unit_at)) {
    bool one = n.whole == 1 && n.decimals.empty();
    return Rewrite{unit_at + unit->written.size() - at, words + " " + (one ? unit->singular : unit->plural)};
  }
  return Rewrite{n.length, words};
}

// Words stand apart from letters and digits around them, so "G20" is read
// "G vinte" and not as one word.
void Emit(std::string& out, const std::string& words, std::string_view t, size_t next) {
  if (!out.empty() && IsWordCharacter(out.back())) out += ' ';
  out += words;
  if (WordAt(t, next)) out += ' ';
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (true) {
    size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
    while (at < line.size() && line[at] == '\t') ++at;
  }
  return fields;
}

}  // namespace

bool LoadReadingTable(const std::string& path) {
  abbreviations.clear();
  units.clear();
  currencies.clear();
  std::optional<std::string> file = ReadWholeFile(path);
  if (!file) return false;
  size_t at = 0;
  while (at < file->size()) {
    size_t end = file->find('\n', at);
    if (end == std::string::npos) end = file->size();
    std::string line = file->substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(Utf8ToCp1252(line));
    if (f.size() < 3 || f[1].empty()) continue;
    Entry e{f[1], f[2], f.size() > 3 ? f[3] : f[2]};
    if (f[0] == "abrev") abbreviations.push_back(e);
    else if (f[0] == "unidade") units.push_back(e);
    else if (f[0] == "moeda") currencies.push_back(e);
  }
  // The longest written form is tried first: "Dra." before "Dr.", "km/h" before "km".
  for (auto* table : {&abbreviations, &units, &currencies}) {
    std::stable_sort(table->begin(), table->end(),
                     [](const Entry& a, const Entry& b) { return a.written.size() > b.written.size(); });
  }
  return true;
}

std::string SpokenNumber(uint64_t n) {
  if (n == 0) return "zero";
  int groups[5] = {};
  for (int g = 0; g < 5; ++g) {
    groups[g] = static_cast<int>(n % 1000);
    n /= 1000;
  }
  int lowest = 0;
  while (groups[lowest] == 0) ++lowest;
  std::string words;
  for (int g = 4; g >= 0; --g) {
    int v = groups[g];
    if (v == 0) continue;
    if (!words.empty()) {
      // "e" comes before the last group only when it is below a hundred or a
      // round hundred: "mil e quinhentos", "mil duzentos e trinta e quatro".
      words += g == lowest && (v < 100 || v % 100 == 0) ? " e " : " ";
    }
    if (!(g == 1 && v == 1)) words += GroupWords(v);  // "mil", not "um mil"
    if (g > 0) {
      if (!(g == 1 && v == 1)) words += ' ';
      words += v == 1 ? kScaleSingular[g] : kScalePlural[g];
    }
  }
  return words;
}

std::string NewsText(std::string_view t) {
  std::string out;
  out.reserve(t.size() + t.size() / 2);
  size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    bool word_before = i > 0 && IsWordCharacter(t[i - 1]);
    if (c == kMissing) {
      ++i;
      continue;
    }
    if (!word_before) {
      if (std::optional<Rewrite> money = MoneyAt(t, i)) {
        Emit(out, money->words, t, i + money->length);
        i += money->length;
        continue;
      }
      const Entry* abbreviation = EntryAt(abbreviations, t, i);
      if (abbreviation && !WordAt(t, i + abbreviation->written.size())) {
        Emit(out, abbreviation->singular, t, i + abbreviation->written.size());
        i += abbreviation->written.size();
        continue;
      }
    }
    if (IsDigit(c)) {
      std::optional<Rewrite> r = DateAt(t, i);
      if (!r) r = TimeAt(t, i);
      if (!r) {
        if (std::optional<Number> n = ParseNumber(t, i)) r = NumberWithUnit(t, i, *n);
      }
      if (r) {
        Emit(out, r->words, t, i + r->length);
        i += r->length;
      } else {
        // Read literally, the whole run at once: "007" stays "007".
        size_t run = DigitRun(t, i);
        out.append(t.substr(i, run));
        i += run;
      }
      continue;
    }
    if (c == '-' && DigitAt(t, i + 1)) {
      // "COVID-19": a hyphen between a word and a number joins them; before a
      // lone number it is a minus sign.
      if (word_before) out += ' ';
      else Emit(out, "menos", t, i + 1);
      ++i;
      continue;
    }
    if (c == '-' && i > 0 && IsDigit(t[i - 1]) && WordAt(t, i + 1)) {
      out += ' ';
      ++i;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace korale
