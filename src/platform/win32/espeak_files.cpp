// SPDX-License-Identifier: GPL-3.0-or-later
// libespeak-ng as the program ships it on Windows: the DLL beside the program,
// the voice data in the KORALE root's espeak-ng-data. The library opens its
// data with the ANSI file calls, so a folder whose name the ANSI code page
// cannot hold is given by its short (8.3) name.
#include "platform/espeak_files.h"

#include "platform/paths.h"
#include "platform/win32/windows_text.h"

namespace korale {

const char* EspeakLibraryName() { return "libespeak-ng.dll"; }

std::string EspeakDataFolder() {
  std::wstring wide = WidePath(KoraleRoot());
  wchar_t short_name[32768];
  DWORD n = GetShortPathNameW(wide.c_str(), short_name, 32768);
  if (n > 0 && n < 32768) wide.assign(short_name, n);
  BOOL lossy = FALSE;
  int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
  if (size <= 0 || lossy) return "";
  std::string ansi(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(), size, nullptr, nullptr);
  return ansi;
}

// MBROLA is not shipped for Windows.
bool MbrolaInstalled(const std::string&) { return false; }

}  // namespace korale
