// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the translator and the speech service's reading of text. An
// input without a zero byte is Windows-1252 text (a feed title, say): it is
// translated with the program's own rules and exceptions, mapped to phonemes,
// and read by the speech service piece by piece (numbers, signs, phrases).
// An input with zero bytes is a rules file, an exceptions file and a text, in
// that order, separated by them: the files are loaded as the translator loads
// its own, then the text is translated with them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/speech.h"
#include "fuzz_console.h"
#include "voice/phoneme_map.h"
#include "voice/translator.h"

namespace {

void Translate(std::string_view text) {
  std::string phonetic = korale::TranslateText(text);
  korale::PhonemeLine(korale::MapPhonemes(phonetic));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::StartQuietSpeech();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t first = input.find('\0');
  if (first == std::string_view::npos) {
    Translate(input);
    korale::FoldToPlainCapitals(input);
    try {
      korale::Speak(input);
    } catch (const fuzz_support::ProgramEnded&) {
      fuzz_support::ReopenConsole();
    }
    return 0;
  }
  size_t second = input.find('\0', first + 1);
  std::string_view exceptions = input.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  std::string_view text = second == std::string_view::npos ? std::string_view("casa de pedra") : input.substr(second + 1);
  static const std::string rules_path = fuzz_support::FuzzRoot() + "/regras.rgr";
  static const std::string exceptions_path = fuzz_support::FuzzRoot() + "/portug.exc";
  fuzz_support::WriteBytes(rules_path, input.substr(0, first));
  fuzz_support::WriteBytes(exceptions_path, exceptions);
  if (!korale::LoadRules(rules_path) || !korale::LoadExceptions(exceptions_path)) __builtin_trap();
  Translate(text);
  korale::LoadTranslatorFiles(DATA_DIR);
  return 0;
}
