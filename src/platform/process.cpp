// SPDX-License-Identifier: GPL-3.0-or-later
// Program exit and the trace. Exit procedures run last registered first, once,
// whichever way the program ends; the trace records what the user heard, one
// event a line, for tests and for developers listening without speakers.
#include "platform/text_conversion.h"
#include "platform/trace.h"
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace korale {

namespace {

std::vector<void (*)()>& ExitProcedures() {
  static std::vector<void (*)()> procedures;
  return procedures;
}

FILE* traceFile = nullptr;
bool traceInMemory = false;
std::vector<std::string> traceLines;
std::mutex traceMutex;
void (*exitHook)(int) = nullptr;

}  // namespace

void AtProgramExit(void (*procedure)()) { ExitProcedures().push_back(procedure); }

void SetProgramExitHook(void (*hook)(int code)) { exitHook = hook; }

void ProgramExit(int code) {
  if (exitHook) exitHook(code);
  static bool exiting = false;
  if (!exiting) {
    exiting = true;
    auto& procedures = ExitProcedures();
    while (!procedures.empty()) {
      void (*procedure)() = procedures.back();
      procedures.pop_back();
      procedure();
    }
  }
  if (traceFile) std::fflush(traceFile);
  std::fflush(stdout);
  std::_Exit(code);
}

void TraceOpen() {
  const char* path = std::getenv("KORALE_TRACE");
  if (!path || !*path || traceFile) return;
  traceFile = std::fopen(path, "w");
}

bool TraceEnabled() { return traceFile != nullptr || traceInMemory; }

void TraceToMemory(bool on) {
  std::lock_guard<std::mutex> lock(traceMutex);
  traceInMemory = on;
  traceLines.clear();
}

std::vector<std::string> TakeTrace() {
  std::lock_guard<std::mutex> lock(traceMutex);
  return std::exchange(traceLines, {});
}

void Trace(std::string_view event, std::string_view cp1252_text) {
  if (!TraceEnabled()) return;
  std::lock_guard<std::mutex> lock(traceMutex);
  std::string line(event);
  if (!cp1252_text.empty()) {
    line += ' ';
    // One event a line: line breaks inside a text are shown as blanks.
    std::string text = Cp1252ToUtf8(cp1252_text);
    for (char& c : text) if (c == '\n' || c == '\r') c = ' ';
    line += text;
  }
  if (traceInMemory) traceLines.push_back(line);
  if (!traceFile) return;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), traceFile);
  std::fflush(traceFile);
}

}  // namespace korale
