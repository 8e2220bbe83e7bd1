// SPDX-License-Identifier: GPL-3.0-or-later
// parlume-tool commands of the voice subsystem: the number reader's words, and
// what speech output plays for a text, written to a WAV file through the
// capture device.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int CommandWords(const Arguments& args) {
  if (args.size() != 1 || args[0].empty() || args[0].find_first_not_of("0123456789") != std::string::npos) {
    std::fprintf(stderr, "uso: parlume-tool words N   (N de 0 a 4294967295)\n");
    return 2;
  }
  errno = 0;
  unsigned long long n = std::strtoull(args[0].c_str(), nullptr, 10);
  if (errno != 0 || n > 4294967295ULL) {
    std::fprintf(stderr, "parlume-tool: %s é maior que 4294967295\n", args[0].c_str());
    return 2;
  }
  std::printf("%s\n", korale::Cp1252ToUtf8(korale::NumberWords(static_cast<uint32_t>(n))).c_str());
  return 0;
}

int CommandSay(const Arguments& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "uso: parlume-tool say TEXTO SAÍDA.wav\n");
    return 2;
  }
  const std::string& out = args[1];
  std::remove(out.c_str());
  setenv("KORALE_AUDIO", ("capture:" + out).c_str(), 1);
  setenv("KORALE_VIEW", "headless", 1);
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
