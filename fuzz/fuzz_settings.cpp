// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: any bytes as the user's KORALE.INI (in a private directory).
// Every value of the file is read as the settings lookup reads it, with "@"
// expanded, as a number and as a program text; then a new console window reads
// its own settings from it (but Braille mode's). Beside not crashing: values keep to their rooms.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/settings.h"
#include "fuzz_console.h"
#include "platform/profile.h"
#include "platform/text_conversion.h"
#include "platform/shell.h"

namespace {

void ReadValue(std::string_view section, std::string_view key) {
  std::string value = korale::ReadSetting(section, key);
  korale::SettingNumber(value, -1);
  korale::SplitProgramText(value);
  if (korale::ReadUserSetting(section, key, "", 9).size() > 8) __builtin_trap();
  if (korale::ReadUserSetting(section, key, "", 255).size() > 254) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::StartFuzzConsole("");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz_support::UserDir() + "/KORALE.INI";
  fuzz_support::WriteBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  int reads = 0;
  for (const std::string& section : korale::ProfileSections(path)) {
    for (const std::string& key : korale::ProfileKeys(path, section)) {
      // Enough to reach every kind of line without a run that takes minutes.
      if (++reads > 64) break;
      ReadValue(section, key);
    }
  }
  ReadValue("", "PGMKORALE");
  ReadValue("SINTETIZADOR", "CORTAFALA3");
  // Braille mode sounds two tones of 200 ms as the window opens: a file that
  // may set it is read above but opens no window, or the runs would crawl.
  if (korale::FoldCase(std::string_view(reinterpret_cast<const char*>(data), size)).find("BRAILLE") != std::string::npos)
    return 0;
  fuzz_support::ReopenConsole();
  try {
    korale::ConsoleClear();
  } catch (const fuzz_support::ProgramEnded&) {
  }
  return 0;
}
