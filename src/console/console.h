// The console window: a grid of 80 columns and 25 rows of Windows-1252
// characters with colour attributes, written at a cursor like a text terminal,
// shown by the current view, and the services other modules reach through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace korale {

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

// The part of the grid that output and the cursor use, 0-based and inclusive.
struct Area {
  int left, top, right, bottom;
};
extern const Area OutputArea;

// Background colour code in bits 4 to 7, text colour code in bits 0 to 3.
extern uint8_t CurrentAttribute;
// Palette index for each colour code; an index above 15 is drawn black.
extern uint8_t ColourTable[16];

struct Rgb {
  uint8_t red, green, blue;
};
// The palette entry that a colour code is drawn with.
Rgb ColourOf(int colour_code);

// The library's initialisation, before the program's own start-up.
void ConsoleInitialize();
void ConsoleEnsureWindow();
bool ConsoleWindowExists();

void ConsoleWrite(std::string_view bytes);
void ConsoleWriteChar(uint8_t byte);
void ConsoleGoTo(int column, int row);
int ConsoleColumn();
int ConsoleRow();
void ConsoleClear();
void ConsoleClearToLineEnd();
void ConsoleTextColor(int colour);
void ConsoleBackColor(int colour);
uint8_t ConsoleCharAt(int column, int row);
uint8_t ConsoleAttrAt(int column, int row);

void ConsoleDelay(int milliseconds);
void ConsolePumpWindow();
void ConsolePumpAll();

void ConsoleSetTitle(std::string_view text);
const std::string& ConsoleTitle();
void ConsoleCopy(std::string_view text);
// The clipboard's text, at most size - 1 characters; nothing when size is 0 or
// the clipboard cannot be read (the caller's text stays as it was).
std::optional<std::string> ConsolePaste(size_t size);

struct ConsoleDateValue { int year, month, day, weekday; };
struct ConsoleTimeValue { int hour, minute, second, hundredths; };
ConsoleDateValue ConsoleDate();
ConsoleTimeValue ConsoleTime();

bool ConsoleHasFocus();
// Whether Shift (VKEY_SHIFT), Ctrl (VKEY_CONTROL) or Alt (VKEY_MENU) was held at the
// last keyboard message handled, as GetKeyState answers.
bool ConsoleKeyHeld(int virtual_key);
// Shows or hides the caret at the cursor (the key wait).
void ConsoleShowCaret(bool visible);

// Ends the program through the exit procedures, exit code 0.
[[noreturn]] void ConsoleClose();

// The wave player's handler for "buffer done" messages.
void SetWaveDoneHandler(void (*handler)(int slot));

// The program's standard text output bound to the console: each write hands
// the text to ConsoleWrite, then lets the console process its messages once.
void Write(std::string_view text);
void WriteLine(std::string_view text = {});
// The standard input: a line typed with ConsoleReadLine, without its line end.
std::string ReadStandardLine();

}  // namespace korale
