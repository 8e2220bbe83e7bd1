// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in program for the Windows launch tests: it splits its command line
// as every Windows program's start-up code does and writes the arguments
// after the first, each in UTF-8 followed by a NUL, to the file the first
// names.
#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <string>

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args || count < 2) return 2;
  std::ofstream out(args[1], std::ios::binary);
  for (int i = 2; i < count; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, args[i], -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, args[i], -1, utf8.data(), n, nullptr, nullptr);
    out.write(utf8.data(), n);  // n counts the NUL
  }
  LocalFree(args);
  return out ? 0 : 1;
}
