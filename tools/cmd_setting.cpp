// SPDX-License-Identifier: GPL-3.0-or-later
// parlume-tool setting: a value of KORALE.INI as the program reads it.
#include <cstdio>

#include "console/settings.h"
#include "platform/paths.h"
#include "platform/text_conversion.h"
#include "tools/commands.h"

int CommandSetting(const Arguments& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "uso: parlume-tool setting SEÇÃO CHAVE\n");
    return 2;
  }
  korale::RecordStartDirectory();
  std::string value = korale::ReadSetting(korale::Utf8ToCp1252(args[0]), korale::Utf8ToCp1252(args[1]));
  std::printf("%s\n", korale::Cp1252ToUtf8(value).c_str());
  return 0;
}
