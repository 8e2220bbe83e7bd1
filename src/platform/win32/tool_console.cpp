// SPDX-License-Identifier: GPL-3.0-or-later
// A Windows tool's arguments come from the wide command line, and its UTF-8
// output reaches a console as wide text. The console's code page is left as
// the user has it: standard output or error that is a console becomes a pipe,
// and a thread of its own writes what comes through with WriteConsoleW. At
// the end of the program everything written is shown before it exits.
#include "platform/tool_console.h"

#include "platform/win32/windows_text.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace korale {

namespace {

struct ConsoleFeed {
  int fd = -1;
  FILE* stream = nullptr;
  std::thread shower;
};
ConsoleFeed feeds[2];

void Show(HANDLE console, int from) {
  std::string pending;
  char buffer[16 * 1024];
  int n;
  while ((n = _read(from, buffer, sizeof buffer)) > 0) {
    pending.append(buffer, static_cast<size_t>(n));
    size_t whole = WholeUtf8Prefix(pending);
    std::wstring wide = WidePath(pending.substr(0, whole));
    DWORD written = 0;
    if (!wide.empty()) WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    pending.erase(0, whole);
  }
  // Bytes that never became a whole character are shown as they are.
  DWORD written = 0;
  std::wstring rest = WidePath(pending);
  if (!rest.empty()) WriteConsoleW(console, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr);
  _close(from);
}

void Redirect(ConsoleFeed& feed, int fd, FILE* stream, DWORD which) {
  HANDLE console = GetStdHandle(which);
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return;
  int ends[2];
  if (_pipe(ends, 64 * 1024, _O_BINARY) != 0) return;
  fflush(stream);
  if (_dup2(ends[1], fd) != 0) {
    _close(ends[0]);
    _close(ends[1]);
    return;
  }
  _close(ends[1]);
  _setmode(fd, _O_BINARY);
  feed.fd = fd;
  feed.stream = stream;
  feed.shower = std::thread(Show, console, ends[0]);
}

// The writing end closes, so each thread reads to the end and stops.
void ShowTheRest() {
  for (ConsoleFeed& feed : feeds) {
    if (feed.fd < 0) continue;
    fflush(feed.stream);
    _close(feed.fd);
    feed.shower.join();
    feed.fd = -1;
  }
}

}  // namespace

std::vector<std::string> ToolArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(NarrowPath(wide[i]));
  LocalFree(wide);
  return arguments;
}

void ShowUtf8InConsole() {
  Redirect(feeds[0], 1, stdout, STD_OUTPUT_HANDLE);
  Redirect(feeds[1], 2, stderr, STD_ERROR_HANDLE);
  if (feeds[0].fd >= 0 || feeds[1].fd >= 0) std::atexit(ShowTheRest);
}

}  // namespace korale
