// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for NVDA's controller client, built as a DLL for the tests: each
// call is appended as one line of UTF-8 to the file named by NVDA_STANDIN_LOG
// ("running", "speak TEXT", "cancel", "braille TEXT"). NVDA counts as not
// running when NVDA_STANDIN_ASLEEP is set. Built with WRONG_EXPORTS, it
// exports its functions under other names, as a foreign DLL would.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void Record(const char* what, const wchar_t* text = nullptr) {
  wchar_t path[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"NVDA_STANDIN_LOG", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  std::string line = what;
  if (text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    line += ' ' + utf8;
  }
  line += '\n';
  if (FILE* log = _wfopen(path, L"ab")) {
    std::fwrite(line.data(), 1, line.size(), log);
    std::fclose(log);
  }
}

}  // namespace

#ifdef WRONG_EXPORTS
#define EXPORTED(name) extern "C" __declspec(dllexport) unsigned long __stdcall other_##name
#else
#define EXPORTED(name) extern "C" __declspec(dllexport) unsigned long __stdcall nvdaController_##name
#endif

EXPORTED(testIfRunning)() {
  Record("running");
  // What the client answers when no NVDA listens: the RPC server is unavailable.
  return GetEnvironmentVariableW(L"NVDA_STANDIN_ASLEEP", nullptr, 0) > 0 ? 1722 : 0;
}

EXPORTED(speakText)(const wchar_t* text) {
  Record("speak", text);
  return 0;
}

EXPORTED(cancelSpeech)() {
  Record("cancel");
  return 0;
}

EXPORTED(brailleMessage)(const wchar_t* message) {
  Record("braille", message);
  return 0;
}
