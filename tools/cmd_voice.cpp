// SPDX-License-Identifier: GPL-3.0-or-later
// parlume-tool commands of the voice subsystem: the words a text is heard as,
// and what speech output plays for a text, written to a WAV file through the
// capture device.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/settings.h"
#include "console/speech.h"
#include "platform/paths.h"
#include "platform/files.h"
#include "platform/text_conversion.h"
#include "platform/speech_libraries.h"
#include "tools/commands.h"
#include "voice/number_reader.h"
#include "voice/translator.h"

namespace {

// An empty sound still makes a valid file.
void WriteEmptyWave(const std::string& path) {
  static const unsigned char kHeader[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                            16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0,
                                            2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(kHeader, 1, sizeof kHeader, out);
    std::fclose(out);
  }
}

// What `say` needs of the installation, checked before speech starts: speech
// start would otherwise show its error on a console nobody sees and end the
// tool as if all went well. Empty when everything is there.
std::string MissingInstallationData() {
  std::string difones = korale::ReadUserSetting("TRADUTOR", "DIRDIFONES", "");
  if (difones.empty()) difones = korale::KoraleRoot() + "/som/difones";
  if (korale::LoadTranslatorFiles(difones) != 0) {
    return "não foi possível ler regras.rgr e portug.exc em " + korale::Cp1252ToUtf8(difones);
  }
  std::string letters = korale::ReadUserSetting("TRADUTOR", "DIRLETRAS", korale::KoraleRoot() + "/som/letras/");
  if (!korale::FileExists(letters + (letters.empty() || letters.back() == '/' ? "" : "/") + "_48.wav")) {
    return "nenhum som de caractere em " + korale::Cp1252ToUtf8(letters) + " (as vozes foram geradas?)";
  }
  if (!korale::EspeakVoiceAvailable("pt-br")) return "a voz pt-br do espeak-ng não pode ser aberta";
  return "";
}

// The texts of the recorded words and character sounds, by sound name, from
// the voice pack's tables beside the letters (Windows-1252). The mark of the
// capitals' higher voice is no word.
std::map<std::string, std::string> SoundNames() {
  std::map<std::string, std::string> names;
  std::string letters = korale::ReadUserSetting("TRADUTOR", "DIRLETRAS", korale::KoraleRoot() + "/som/letras/");
  if (!letters.empty() && letters.back() != '/') letters += '/';
  for (const std::string& dir : {korale::KoraleRoot() + "/som/letras/", letters}) {
    for (const char* table : {"caracteres.txt", "palavras.txt"}) {
      std::optional<std::string> file = korale::ReadWholeFile(dir + table);
      if (!file) continue;
      std::istringstream lines(*file);
      std::string line;
      while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        std::string text = korale::Utf8ToCp1252(line.substr(tab + 1));
        if (!text.empty() && text[0] == '^') text.erase(0, 1);
        names[line.substr(0, tab)] = text;
      }
    }
  }
  return names;
}

std::string NameOf(const std::map<std::string, std::string>& names, const std::string& sound,
                   const std::string& otherwise) {
  auto found = names.find(sound);
  return found == names.end() ? otherwise : found->second;
}

}  // namespace

int CommandWords(const Arguments& args) {
  if (args.empty()) {
    std::fprintf(stderr, "uso: parlume-tool words TEXTO\n");
    return 2;
  }
  std::string text;
  for (const std::string& arg : args) {
    if (!text.empty()) text += ' ';
    // As the feed readers write what Windows-1252 lacks.
    text += korale::Utf8ToCp1252(arg, '\xBF');
  }
  korale::ReadSpeechSettings(0);
  std::map<std::string, std::string> names = SoundNames();
  std::string heard;
  auto hear = [&](const std::string& words) {
    for (char c : words) {
      bool blank = c == ' ' || c == '\t';
      if (blank && (heard.empty() || heard.back() == ' ')) continue;
      heard += blank ? ' ' : c;
    }
    if (!heard.empty() && heard.back() != ' ') heard += ' ';
  };
  using Kind = korale::SpeechPiece::Kind;
  for (const korale::SpeechPiece& piece : korale::SpeechPieces(text)) {
    switch (piece.kind) {
      case Kind::Number: {
        std::istringstream words(piece.text);
        for (std::string word; words >> word;) hear(NameOf(names, korale::WordSoundName(word, false), word));
        break;
      }
      case Kind::Phrase: hear(piece.text); break;
      case Kind::Recorded: hear(NameOf(names, piece.text, piece.text.substr(1))); break;
      case Kind::Character:
        hear(NameOf(names, "_" + std::to_string(piece.value), std::string(1, static_cast<char>(piece.value))));
        break;
      case Kind::Pause: case Kind::Click: break;
    }
  }
  if (!heard.empty()) heard.pop_back();
  std::printf("%s\n", korale::Cp1252ToUtf8(heard).c_str());
  return 0;
}

int CommandSay(const Arguments& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "uso: parlume-tool say TEXTO SAÍDA.wav\n");
    return 2;
  }
  const std::string& out = args[1];
  std::remove(out.c_str());
  SetVariable("KORALE_AUDIO", "capture:" + out);
  SetVariable("KORALE_VIEW", "headless");
  if (std::string missing = MissingInstallationData(); !missing.empty()) {
    std::fprintf(stderr, "parlume-tool: %s\n", missing.c_str());
    return 1;
  }
  korale::ConsoleInitialize();
  korale::StartSpeech(0, korale::KoraleRoot() + "/som/parlume");
  korale::Speak(korale::Utf8ToCp1252(args[0]));
  korale::EndSpeech();
  if (!korale::FileExists(out)) WriteEmptyWave(out);
  if (!korale::FileExists(out)) {
    std::fprintf(stderr, "parlume-tool: não foi possível gravar %s\n", out.c_str());
    return 1;
  }
  return 0;
}
