// SPDX-License-Identifier: GPL-3.0-or-later
// parlume-tool phonemes: what the built-in synthesizer makes of a text. The
// first line is the translator's phonetic string, the second what the second
// stage hands to espeak-ng for it.
#include <cstdio>

#include "console/settings.h"
#include "platform/paths.h"
#include "platform/text_conversion.h"
#include "tools/commands.h"
#include "voice/phoneme_map.h"
#include "voice/translator.h"

namespace {

// The phonetic string holds the byte 1 for control characters: shown as ^A.
std::string Printable(const std::string& text) {
  std::string shown;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 32) {
      shown += '^';
      shown += static_cast<char>(c + 64);
    } else {
      shown += c;
    }
  }
  return korale::Cp1252ToUtf8(shown);
}

}  // namespace

int CommandPhonemes(const Arguments& args) {
  if (args.empty()) {
    std::fprintf(stderr, "uso: parlume-tool phonemes TEXTO\n");
    return 2;
  }
  std::string directory = korale::ReadUserSetting("TRADUTOR", "DIRDIFONES", "");
  if (directory.empty()) directory = korale::KoraleRoot() + "/som/difones/";
  if (korale::LoadTranslatorFiles(directory) != 0) {
    std::fprintf(stderr, "parlume-tool: não foi possível ler regras.rgr e portug.exc em %s\n",
                 korale::Cp1252ToUtf8(directory).c_str());
    return 1;
  }
  std::string text;
  for (const std::string& arg : args) {
    if (!text.empty()) text += ' ';
    text += korale::Utf8ToCp1252(arg);
  }
  std::string phonetic = korale::TranslateText(text);
  std::printf("%s\n%s\n", Printable(phonetic).c_str(),
              Printable(korale::PhonemeLine(korale::MapPhonemes(phonetic))).c_str());
  return 0;
}
