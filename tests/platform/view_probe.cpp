// SPDX-License-Identifier: GPL-3.0-or-later
// A small console program for the view tests: it shows known text in known
// colours, puts the cursor at column 10, row 5, and writes to the log file
// given as its argument every message the console takes and every key it
// reads, until the window is closed or Ctrl+Q is read. A few keys act:
// "c" copies a text, "v" pastes and logs the text, "l" writes 30 lines, "s"
// runs a shell in the foreground that reads one line into the log, "e" edits a
// field and logs its text and the key that ended it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/keyboard.h"
#include "platform/message_queue.h"
#include "platform/view.h"
#include "platform/text_conversion.h"
#include "platform/shell.h"

extern char** environ;

namespace {

FILE* logFile = nullptr;
std::string logPath;

void Log(const std::string& line) {
  std::fprintf(logFile, "%s\n", line.c_str());
  std::fflush(logFile);
}

void LogMessage(const korale::Message& m) {
  using korale::MessageKind;
  std::string line;
  switch (m.kind) {
    case MessageKind::KeyDown: line = "down " + std::to_string(m.code); break;
    case MessageKind::KeyUp: line = "up " + std::to_string(m.code); break;
    case MessageKind::Char: line = "char " + std::to_string(m.code); break;
    case MessageKind::FocusGained: Log("focus in"); return;
    case MessageKind::FocusLost: Log("focus out"); return;
    case MessageKind::Close: Log("close"); return;
    default: return;
  }
  if (m.shift || m.ctrl || m.alt) line += ' ';
  if (m.shift) line += 'S';
  if (m.ctrl) line += 'C';
  if (m.alt) line += 'A';
  Log(line);
}

// Row 1: accented text; row 2: four blank cells on each background colour
// code 0 to 15; row 3: "MM" in each text colour code on black; row 4: bytes
// that must never reach a terminal as control codes; row 6: a menu's
// highlight, yellow on magenta.
void DrawSample() {
  korale::ConsoleWrite("Sonda: a\xE7\xE3o \x80 ok");
  korale::ConsoleGoTo(1, 2);
  for (int code = 0; code < 16; ++code) {
    korale::ConsoleBackColor(code);
    korale::ConsoleWrite("    ");
  }
  korale::ConsoleGoTo(1, 3);
  korale::ConsoleBackColor(0);
  for (int code = 0; code < 16; ++code) {
    korale::ConsoleTextColor(code);
    korale::ConsoleWrite("MM  ");
  }
  korale::ConsoleTextColor(15);
  korale::ConsoleGoTo(1, 4);
  korale::ConsoleWrite("x\x81y\x7Fz\xADw\x1B[31m");
  korale::ConsoleGoTo(1, 6);
  korale::ConsoleTextColor(14);
  korale::ConsoleBackColor(5);
  korale::ConsoleWrite("Destaque");
  korale::ConsoleTextColor(15);
  korale::ConsoleBackColor(0);
  korale::ConsoleGoTo(10, 5);
}

// A program that owns the terminal while it runs, as a text browser would.
void RunInForeground() {
  std::string script = "read line; echo \"child $line\" >> '" + logPath + "'";
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  korale::CurrentView().suspend();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
    int status;
    waitpid(pid, &status, 0);
  }
  korale::CurrentView().resume();
  Log("resumed");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  logPath = argv[1];
  logFile = std::fopen(argv[1], "a");
  if (!logFile) return 2;
  korale::ConsoleInitialize();
  korale::SetMessageObserver(LogMessage);
  korale::ConsoleClear();
  korale::ConsoleSetTitle("Sonda de teclas");
  DrawSample();
  Log("view " + std::string(korale::CurrentView().name));
  Log("ready " + std::to_string(getpid()));
  for (;;) {
    uint8_t b = korale::ConsoleGetKey();
    if (b == 0) {
      Log("key 0 " + std::to_string(korale::ConsoleGetKey()));
      continue;
    }
    Log("key " + std::to_string(b));
    if (b == 17) korale::ConsoleClose();
    if (b == 'c') korale::ConsoleCopy("C\xF3pia \x80 1");
    if (b == 'v') {
      std::optional<std::string> text = korale::ConsolePaste(256);
      Log("paste " + korale::Cp1252ToUtf8(text.value_or("(nothing)")));
    }
    if (b == 's') RunInForeground();
    if (b == 'e') {
      Log("editing");
      std::string text;
      int ending = korale::EditField(text, 1, 10, 40, 40, true);
      Log("field " + text + " " + std::to_string(ending));
    }
    if (b == 'l') {
      for (int i = 1; i <= 30; ++i) korale::WriteLine("linha " + std::to_string(i));
      korale::ConsoleGoTo(10, 5);
    }
  }
}
