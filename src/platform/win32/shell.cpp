// SPDX-License-Identifier: GPL-3.0-or-later
// Starting other programs on Windows. A program gets one command line, which
// its start-up code splits into arguments: the line is built by the rules it
// splits by (WindowsCommandLine), so a word or an address handed over is
// always exactly one argument, whatever quotes or blanks it holds. Nothing
// goes through cmd.exe. Web pages and documents open through the shell's
// registered handlers (ShellExecuteW).
#include "platform/shell.h"

#include "platform/text_conversion.h"
#include "platform/trace.h"
#include "platform/view.h"
#include "platform/win32/windows_text.h"

#include <shellapi.h>

namespace korale {

namespace {

std::string TraceText(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& arg : argv) {
    if (!text.empty()) text += ' ';
    text += arg;
  }
  return text;
}

// The handles of a started process, closed once.
struct Process {
  PROCESS_INFORMATION info{};
  Process() = default;
  ~Process() {
    if (info.hThread) CloseHandle(info.hThread);
    if (info.hProcess) CloseHandle(info.hProcess);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
};

// Starts argv[0], found as Windows finds a program named on a command line
// (the PATH among the places). The arguments go from Windows-1252 to UTF-16.
bool Start(const std::vector<std::string>& argv, const std::string& directory, DWORD flags, bool wait) {
  if (argv.empty() || argv[0].empty()) return false;
  // A NUL would cut the line short: the program would get other arguments.
  for (const std::string& arg : argv) {
    if (arg.find('\0') != std::string::npos) return false;
  }
  std::string line = WindowsCommandLine(argv);
  if (line.empty()) return false;
  std::wstring command = WidePath(Cp1252ToUtf8(line));
  std::wstring folder = WidePath(Cp1252ToUtf8(directory));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  Process process;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags | CREATE_UNICODE_ENVIRONMENT, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process.info)) {
    return false;
  }
  Trace("run", TraceText(argv));
  if (wait) WaitForSingleObject(process.info.hProcess, INFINITE);
  return true;
}

// The shell puts an address into its handler's command line, quotes and all
// ("...exe" -url "%1"): what a URL may not hold raw is percent-encoded, so
// nothing from a feed can end the quoted address and add arguments. Web
// addresses mean the same either way; the text is UTF-8, as addresses encode it.
std::string ForShellHandler(const std::string& address) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : address) {
    if (c <= ' ' || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
        c == '{' || c == '|' || c == '}') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool ShellOpen(const std::string& utf8) {
  std::wstring target = WidePath(utf8);
  HINSTANCE result = ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace

// Its own process group and no console: Ctrl+C in the console's window does
// not reach it, and it does not write over the console.
bool StartDetached(const std::vector<std::string>& argv, const std::string& directory) {
  return Start(argv, directory, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, false);
}

bool StartInTerminal(const std::vector<std::string>& argv, const std::string& directory) {
  return Start(argv, directory, CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP, false);
}

bool RunInForeground(const std::vector<std::string>& argv, const std::string& directory) {
  CurrentView().suspend();
  bool started = Start(argv, directory, 0, true);
  CurrentView().resume();
  return started;
}

bool OpenWithDesktop(const std::string& document) {
  if (document.empty() || document[0] == '-' || document.find('\0') != std::string::npos) return false;
  if (!ShellOpen(Cp1252ToUtf8(document))) return false;
  Trace("run", "open " + document);
  return true;
}

bool OpenWebAddress(const std::string& address) {
  if (!IsWebAddress(address)) return false;
  std::string encoded = ForShellHandler(Cp1252ToUtf8(address));
  if (!ShellOpen(encoded)) return false;
  Trace("run", "open " + encoded);
  return true;
}

std::string DefaultTextBrowser() { return ""; }

}  // namespace korale
