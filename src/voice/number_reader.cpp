// The number reader and the spoken clock. A number becomes Portuguese words by
// groups of three digits; the words' recordings (8-bit mono, 11025 per second,
// samples from byte 44) are joined into one sound of up to 30000 samples, so a
// number is heard without gaps, and played as a wave image. The clock says the
// hour and the date with the same words and a few of its own.
#include "voice/number_reader.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/speech.h"
#include "console/wave_player.h"
#include "platform/platform.h"

namespace korale {

namespace {

constexpr const char* kUnits[10] = {"", "um", "dois", "tres", "quatro", "cinco", "seis", "sete", "oito", "nove"};
constexpr const char* kTeens[10] = {"dez", "onze", "doze", "treze", "quatorze", "quinze",
                                    "dezesseis", "dezessete", "dezoito", "dezenove"};
constexpr const char* kTens[10] = {"", "", "vinte", "trinta", "quarenta", "cinquenta",
                                   "sessenta", "setenta", "oitenta", "noventa"};
constexpr const char* kHundreds[10] = {"", "cento", "duzentos", "trezentos", "quatrocentos", "quinhentos",
                                       "seiscentos", "setecentos", "oitocentos", "novecentos"};
// Names of the groups from the left: trillions, billions, millions, thousands.
constexpr const char* kGroupSingular[4] = {"trilh\xE3o ", "bilh\xE3o ", "milh\xE3o ", "mil "};
// Each name ends in a blank, so NumberWords can append "e " and the next group straight after it.
// The singular is chosen only when the group reads exactly "001".
constexpr const char* kGroupPlural[4] = {"trilh\xF5" "es ", "bilh\xF5" "es ", "milh\xF5" "es ", "mil "};
constexpr const char* kJoiner = " e ";

constexpr const char* kWeekdays[7] = {"Domingo", "Segunda", "Terca", "Quarta", "Quinta", "Sexta", "Sabado"};
constexpr const char* kMonths[12] = {"Janeiro", "Fevereiro", "Marco", "Abril", "Maio", "Junho", "Julho",
                                     "Agosto", "Setembro", "Outubro", "Novembro", "Dezembro"};

// Room for the joined samples, not counting the header: 30000 samples at 11025 per second is about
// 2.7 seconds.
constexpr size_t kSoundRoom = 30000;

// g points at three digit characters of the zero-padded number. "000" gives nothing, so an empty
// group drops out, and "100" alone is "cem" while "105" is "cento e cinco". Trace "234":
// "duzentos", " e ", "trinta", " e ", "quatro".
std::string GroupWords(const char* g) {
  if (g[0] == '0' && g[1] == '0' && g[2] == '0') return "";
  if (g[0] == '1' && g[1] == '0' && g[2] == '0') return "cem";
  int h = g[0] - '0', t = g[1] - '0', u = g[2] - '0';
  std::string words;
  if (h != 0) {
    words += kHundreds[h];
    if (t == 0 && u == 0) return words;
    words += kJoiner;
  }
  // A tens digit of 1 picks the teen by the units digit: "013" gives kTeens[3], "treze".
  if (t == 1) return words + kTeens[u];
  if (t != 0) {
    words += kTens[t];
    if (u == 0) return words;
    words += kJoiner;
  }
  if (u > 0) words += kUnits[u];
  return words;
}

// The joined sound: a wave header and the samples of the words so far.
struct Sound {
  // The image starts as a header-sized block that PlaySound fills in. Samples counts only the
  // bytes after it, one per sample at 8-bit mono.
  std::vector<uint8_t> image = std::vector<uint8_t>(WaveHeaderSize);
  std::vector<std::string> names;
  size_t Samples() const { return image.size() - WaveHeaderSize; }
};

// Writes the header for the current sample count and waits for queued speech. It traces the names
// only when no key is waiting, then plays the image. It polls every 50 ms until speech output is
// idle before cutting the image back to its header, so the same Sound can be filled again.
void PlaySound(Sound& sound) {
  MakeWaveHeader(sound.image.data(), static_cast<uint32_t>(sound.Samples()), 11025, 1, 8);
  WaitPendingSpeech();
  if (!ConsoleKeyReady()) {
    for (const std::string& name : sound.names) Trace("play", name);
  }
  sound.names.clear();
  PlayWaveImage(sound.image.data(), sound.image.size());
  while (SpeechBusy()) WaitQueueMessageUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
  sound.image.resize(WaveHeaderSize);
}

// A name is "_" plus the word, cut to 8 characters, with the Windows-1252 bytes for ã and õ made
// plain a and o.
std::string WordSoundName(std::string word, bool feminine_last) {
  for (char& c : word) {
    if (c == '\xE3') c = 'a';
    else if (c == '\xF5') c = 'o';
  }
  // Without this, "_dezesseis" and "_dezessete" would both cut to "_dezesse" and share one
  // recording.
  if (word == "dezessete") word = "dezeset";
  std::string name = ("_" + word).substr(0, 8);
  if (feminine_last && name == "_um") name = "_uma";
  if (feminine_last && name == "_dois") name = "_duas";
  return name;
}

// Empty when the file holds nothing past its header; nullopt when it cannot be read.
std::optional<std::string> ReadSamples(const std::string& name) {
  std::optional<std::string> file = ReadWholeFile(LettersDirectory() + name + ".wav");
  if (!file) return std::nullopt;
  return file->size() > WaveHeaderSize ? file->substr(WaveHeaderSize) : std::string();
}

// 0 for Sunday, for any day of the Gregorian calendar.
int Weekday(int day, int month, int year) {
  if (month < 3) {
    month += 12;
    --year;
  }
  int k = year % 100, j = year / 100;
  // January and February count as months 13 and 14 of the year before.
  int h = (day + 13 * (month + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;  // 0 is Saturday
  // Moves Saturday from 0 to 6 and Sunday to 0; the added 7 keeps a negative remainder in range.
  // Trace 1/1/2000: month 13 of 1999, h = 259 % 7 = 0, returns 6, "Sabado".
  return ((h + 6) % 7 + 7) % 7;
}

}  // namespace

std::string NumberWords(uint32_t n) {
  if (n == 0) return "zero";
  char digits[32];
  // Five groups of three digits. A uint32_t has at most 10 digits, so the first two groups are
  // always "000".
  std::snprintf(digits, sizeof digits, "%015u", n);
  std::string groups[5];
  int last = -1;
  for (int g = 0; g < 5; ++g) {
    const char* d = digits + 3 * g;
    groups[g] = GroupWords(d);
    bool zero = d[0] == '0' && d[1] == '0' && d[2] == '0';
    if (g < 4 && !zero) {
      groups[g] += ' ';
      groups[g] += d[0] == '0' && d[1] == '0' && d[2] == '1' ? kGroupSingular[g] : kGroupPlural[g];
    }
    if (!groups[g].empty()) last = g;
  }
  std::string result;
  for (int g = 0; g <= last; ++g) {
    // "e" goes only before the last non-empty group. Trace 1234: "um mil " then "e duzentos e
    // trinta e quatro".
    if (g == last && !result.empty()) result += "e ";
    result += groups[g];
  }
  // Drops the "um " of a lone thousand ("mil e duzentos..."), while "um milhão" keeps it.
  if (result.rfind("um mil", 0) == 0 && result.rfind("um milh", 0) != 0) result.erase(0, 3);
  return result;
}

void SayWords(std::string_view words, bool feminine) {
  std::string text(words);
  // The " *" sentinel ends the loop. A word is last when only "*" follows it, and only the last
  // word can take the feminine form. Empty words play nothing.
  text += " *";
  Sound sound;
  size_t at = 0;
  while (true) {
    while (at < text.size() && text[at] == ' ') ++at;
    size_t end = text.find(' ', at);
    std::string word = text.substr(at, end - at);
    if (word == "*" && end == std::string::npos) break;
    at = end;
    bool last = text.compare(text.find_first_not_of(' ', at), std::string::npos, "*") == 0;
    std::string name = WordSoundName(word, feminine && last);
    std::optional<std::string> samples = ReadSamples(name);
    if (!samples) continue;
    // The collected sound plays first, so the new word starts a fresh one and the room is never
    // exceeded.
    if (sound.Samples() + samples->size() > kSoundRoom) {
      if (sound.Samples() > 0) PlaySound(sound);
      // A single word longer than the room is cut to it.
      if (samples->size() > kSoundRoom) samples->resize(kSoundRoom);
    }
    sound.image.insert(sound.image.end(), samples->begin(), samples->end());
    sound.names.push_back(name);
  }
  if (sound.Samples() > 0) PlaySound(sound);
}

void SayTime(int hours, int minutes) {
  SayWords(NumberWords(static_cast<uint32_t>(hours)), true);
  // Hours are feminine ("uma hora", "duas horas"), and zero or one hour takes the singular. Zero
  // minutes are not said.
  PlayRecordedSound(hours < 2 ? "_hora" : "_horas");
  if (minutes != 0) {
    SayWords(NumberWords(static_cast<uint32_t>(minutes)), false);
    PlayRecordedSound(minutes < 2 ? "_minuto" : "_minutos");
  }
}

void SayDate(int day, int month, int year) {
  PlayRecordedSound(std::string("_") + kWeekdays[Weekday(day, month, year)]);
  // "_primeir" is "_primeiro" cut to the 8-character limit, as the month names are on the next
  // line.
  if (day == 1) PlayRecordedSound("_primeir");
  else SayWords(NumberWords(static_cast<uint32_t>(day)), false);
  PlayRecordedSound("_de");
  if (month >= 1 && month <= 12) PlayRecordedSound(("_" + std::string(kMonths[month - 1])).substr(0, 8));
  PlayRecordedSound("_de");
  // Years 2000 to 2099 are said as "dois mil", then "e" unless the year is 2000, then the last two
  // digits: 2026 gives "dois mil e vinte e seis". A negative year is left unsaid.
  if (year < 2000 || year > 2099) {
    // Other centuries are said in full.
    if (year >= 0) SayWords(NumberWords(static_cast<uint32_t>(year)), false);
    return;
  }
  SayWords(NumberWords(2000), false);
  if (year > 2000) PlayRecordedSound("_e");
  if (year % 100 != 0) SayWords(NumberWords(static_cast<uint32_t>(year % 100)), false);
}

void SayCurrentTime() {
  ConsoleTimeValue now = ConsoleTime();
  SayTime(now.hour, now.minute);
}

void SayCurrentDate() {
  ConsoleDateValue today = ConsoleDate();
  SayDate(today.day, today.month, today.year);
}

namespace {

// Ordinals by place: units, tens and hundreds, each from 1 to 9.
const char* const kOrdinalUnits[] = {"primeiro", "segundo", "terceiro", "quarto", "quinto",
                                     "sexto", "sétimo", "oitavo", "nono"};
const char* const kOrdinalTens[] = {"décimo", "vigésimo", "trigésimo", "quadragésimo", "quinquagésimo",
                                    "sexagésimo", "septuagésimo", "octogésimo", "nonagésimo"};
const char* const kOrdinalHundreds[] = {"centésimo", "ducentésimo", "trecentésimo", "quadringentésimo",
                                        "quingentésimo", "sexcentésimo", "septingentésimo", "octingentésimo",
                                        "noningentésimo"};

// Every word passed in ends in "o", so the feminine form replaces that byte: "vigésimo" becomes
// "vigésima".
void AppendOrdinal(std::string& out, const char* word, bool feminine) {
  if (!out.empty()) out += ' ';
  out += Utf8ToCp1252(word);
  if (feminine) out.back() = 'a';
}

}  // namespace

// Built place by place, and n = 0 gives an empty string. Trace 115: "centésimo décimo quinto".
std::string OrdinalWords(uint32_t n, bool feminine) {
  std::string out;
  if (n >= 1000) {
    // 2000º is "dois milésimo": the thousands counted, then the ordinal.
    uint32_t thousands = n / 1000;
    if (thousands > 1) out = NumberWords(thousands);
    AppendOrdinal(out, "milésimo", feminine);
    n %= 1000;
  }
  if (n >= 100) AppendOrdinal(out, kOrdinalHundreds[n / 100 - 1], feminine);
  if (n % 100 >= 10) AppendOrdinal(out, kOrdinalTens[n % 100 / 10 - 1], feminine);
  if (n % 10 > 0) AppendOrdinal(out, kOrdinalUnits[n % 10 - 1], feminine);
  return out;
}

}  // namespace korale
