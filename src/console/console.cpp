// SPDX-License-Identifier: GPL-3.0-or-later
// The console window model. Writing changes the grid and asks the view to draw
// the changed span of one row; clearing and scrolling redraw the whole grid.
// Speech and screen review read the same grid back. Window messages are handled
// here, as the window procedure does, but only inside the console's waits.
#include "console/console.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "console/key_queue.h"
#include "console/settings.h"
#include "platform/clock.h"
#include "platform/message_queue.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/text_conversion.h"
#include "platform/trace.h"
#include "platform/view.h"
#include "platform/virtual_keys.h"

namespace korale {

// The whole grid, with inclusive zero-based bounds. The character and attribute readers add left
// and top to their one-based arguments. After a row is filled, the cursor column may stand one
// past right.
const Area OutputArea = {0, 0, ScreenColumns - 1, ScreenRows - 1};
// High four bits are the background, low four the text. ReadWindowSettings always replaces this
// start value. FillRow uses it too, so cleared space takes the current colours.
uint8_t CurrentAttribute = 0x07;
// Maps a colour code to an index of kPalette. TABCORES can store any byte here, and ColourOf draws
// an index above 15 as black.
uint8_t ColourTable[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

namespace {

constexpr Rgb kPalette[16] = {
  {0, 0, 0},       {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
  {255, 0, 0},     {142, 0, 142},   {68, 34, 34},    {192, 192, 192},
  {128, 128, 128}, {128, 128, 255}, {128, 255, 128}, {128, 255, 255},
  {255, 128, 128}, {255, 128, 255}, {255, 255, 0},   {255, 255, 255},
};

ScreenModel screen;
bool created = false;
bool viewOpen = false;
bool coloursChangeable = true;
bool focused = true;
bool caretShown = false;
// ConsoleKeyHeld answers from the modifiers of the last key or character message dispatched, not
// from the live keyboard.
Message lastKeyMessage;
// Kept in Windows-1252 and converted to UTF-8 each time it is handed to the view.
std::string title;
void (*waveDoneHandler)(int) = nullptr;

// The settings of the window are read directly from the user directory's
// KORALE.INI, into 80-character buffers: missing gives the default, present
// but empty leaves the initial value.
std::optional<std::string> VideoSetting(std::string_view section, std::string_view key) {
  // 79 bytes plus the terminating zero fill the 80-byte buffer.
  std::optional<std::string> value = ProfileRead(UserDirectory() + "/KORALE.INI", section, key);
  if (value && value->size() > 79) value->resize(79);
  return value;
}

// Missing: the default; present but empty: nullopt, so the initial value stays.
std::optional<std::string> VideoValue(std::string_view section, std::string_view key,
                                      std::string_view default_value) {
  std::optional<std::string> value = VideoSetting(section, key);
  if (!value) return std::string(default_value);
  if (value->empty()) return std::nullopt;
  return value;
}

// Only the first letter counts: "SIM" and "s" are yes, while "NAO" and an empty text are no.
bool FirstLetterYes(const std::string& text) { return !text.empty() && (text[0] == 'S' || text[0] == 's'); }

// Up to 16 whole numbers separated by commas; reading stops at the first entry
// that is not a whole number, after taking its leading digits.
void ParseColourTable(const std::string& text) {
  // With "4, 6,x,9" code 0 gets 4 and code 1 gets 6, since leading blanks are allowed. Code 2 gets
  // what SettingNumber makes of "x", and reading stops, so codes 3 to 15 keep the identity values
  // set before. A trailing blank, an empty entry or a trailing comma also stops reading after that
  // entry is stored. The cast keeps the low eight bits, so 300 is stored as 44.
  size_t start = 0;
  for (int code = 0; code < 16 && start <= text.size(); ++code) {
    size_t comma = text.find(',', start);
    std::string entry = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    ColourTable[code] = static_cast<uint8_t>(SettingNumber(entry, 0));
    size_t i = 0;
    while (i < entry.size() && entry[i] == ' ') ++i;
    bool whole = i < entry.size();
    for (; i < entry.size(); ++i) whole = whole && entry[i] >= '0' && entry[i] <= '9';
    if (!whole || comma == std::string::npos) break;
    start = comma + 1;
  }
}

// What the window needs beyond the grid: the view's own settings, the interface name handed to
// ChooseView, and the Braille mode applied once the view is open.
struct WindowSetup {
  ViewSettings view;
  std::string interface;
  int braille_mode = 0;
};

WindowSetup ReadWindowSettings() {
  WindowSetup setup;
  // Both are reset before reading, so a window created again keeps nothing from a setting since
  // removed or emptied.
  for (int code = 0; code < 16; ++code) ColourTable[code] = static_cast<uint8_t>(code);
  coloursChangeable = true;
  if (auto v = VideoValue("VIDEO", "TABCORES", "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15")) ParseColourTable(*v);
  if (auto v = VideoValue("VIDEO", "CORESFIXAS", "N")) coloursChangeable = !FirstLetterYes(*v);
  if (auto v = VideoValue("VIDEO", "LENTO", "N")) setup.view.slow_scroll = FirstLetterYes(*v);
  int background = 0, text = 7;
  if (auto v = VideoValue("VIDEO", "CORFUNDO", "0")) background = SettingNumber(*v, 0);
  if (auto v = VideoValue("VIDEO", "CORLETRA", "15")) text = SettingNumber(*v, 0);
  // Missing keys give 0 and 15, so 0x0F; empty keys keep 0 and 7, so 0x07. Neither number is
  // limited to 0..15 before packing, and only the low eight bits of the result are kept.
  CurrentAttribute = static_cast<uint8_t>((background << 4) | text);
  if (auto v = VideoValue("BRAILLE", "MODO", "0")) {
    // VideoValue never gives an empty text here, so the first byte exists. Its low two bits are
    // the mode: '0' gives 0, '1' gives 1, '2' gives 2, and '3' is read as 1.
    int mode = static_cast<unsigned char>((*v)[0]) & 3;
    setup.braille_mode = mode == 3 ? 1 : mode;
  }
  if (auto v = VideoValue("VIDEO", "AMPLIF", "2")) {
    // The low three bits of the first byte: '2' gives 2, '5' gives 5, '9' gives 1.
    int factor = static_cast<unsigned char>((*v)[0]) & 7;
    // The digits 0 and 8 give no factor; keep the usual one.
    setup.view.magnifier = factor == 0 ? 2 : factor;
  }
  if (auto v = VideoValue("VIDEO", "FONTE", "Lucida Console")) setup.view.font_face = *v;
  // There is no default: a missing or empty value leaves the view's own width. The height on the
  // next line works the same way.
  if (auto v = VideoSetting("VIDEO", "LARGURALETRA"); v && !v->empty()) setup.view.char_width = SettingNumber(*v, 0);
  if (auto v = VideoSetting("VIDEO", "ALTURALETRA"); v && !v->empty()) setup.view.char_height = SettingNumber(*v, 0);
  if (auto v = VideoValue("VIDEO", "PESOLETRA", "700")) setup.view.weight = SettingNumber(*v, 0);
  // The yes answer, which is the default, keeps the window unmaximised; any other first letter
  // maximises it.
  if (auto v = VideoValue("VIDEO", "CANTOTELA", "SIM")) setup.view.maximised = !FirstLetterYes(*v);
  setup.interface = VideoSetting("VIDEO", "INTERFACE").value_or("");
  return setup;
}

// The span is half-open, covering columns first up to last minus one. An empty span or a closed
// view draws nothing.
void DrawSpan(int row, int first, int last) {
  if (viewOpen && last > first) CurrentView().draw_span(row, first, last);
}

void DrawAll() {
  if (viewOpen) CurrentView().draw_all();
}

void PlaceCursor() {
  if (viewOpen) CurrentView().place_cursor(caretShown);
}

void FillRow(int row, int from) {
  for (int c = from; c <= OutputArea.right; ++c) {
    screen.chars[row][c] = ' ';
    screen.attrs[row][c] = CurrentAttribute;
  }
}

// Draws the pending span, moves down a row, and scrolls on the last one.
void NewLine(int& first, int& last) {
  // first and last are the pending span of the current row; they are drawn before the row changes
  // and reset for the new row. On scrolling, every row moves up one, the bottom row is blanked in
  // the current colours, and the whole grid is redrawn.
  DrawSpan(screen.cursor_row, first, last);
  first = last = 0;
  if (++screen.cursor_row > OutputArea.bottom) {
    screen.cursor_row = OutputArea.bottom;
    std::memmove(&screen.chars[0][0], &screen.chars[1][0], sizeof screen.chars[0] * (ScreenRows - 1));
    std::memmove(&screen.attrs[0][0], &screen.attrs[1][0], sizeof screen.attrs[0] * (ScreenRows - 1));
    FillRow(OutputArea.bottom, 0);
    DrawAll();
  }
}

void DispatchMessage(const Message& m) {
  switch (m.kind) {
    case MessageKind::Char:
      lastKeyMessage = m;
      KeyCharHandler(m);
      break;
    case MessageKind::KeyDown:
    case MessageKind::KeyUp: {
      lastKeyMessage = m;
      // Alt without Ctrl, and F10, are system keys: only the left and right
      // arrows reach the keyboard handlers; the rest is the platform's.
      bool system = (m.alt && !m.ctrl) || (m.code == VKEY_F10 && !m.ctrl);
      // For example, Alt+X and F10 presses are dropped, while Alt+Left reaches KeyDownHandler.
      // Ctrl+Alt+X is not a system key. No system key's release is handled, arrows included.
      if (m.kind == MessageKind::KeyDown) {
        if (!system || m.code == VKEY_LEFT || m.code == VKEY_RIGHT) KeyDownHandler(m);
      } else if (!system) {
        KeyUpHandler(m);
      }
      break;
    }
    case MessageKind::FocusGained:
      // focused is set before the caret is asked for, since ConsoleShowCaret shows it only while
      // focused is true. On loss the caret is hidden first.
      focused = true;
      if (KeyWaitActive()) ConsoleShowCaret(true);
      break;
    case MessageKind::FocusLost:
      if (KeyWaitActive()) ConsoleShowCaret(false);
      focused = false;
      break;
    case MessageKind::WaveDone:
      if (waveDoneHandler) waveDoneHandler(m.code);
      break;
    case MessageKind::Wake: break;
    // A Close message closes the view through ConsoleClose. The Quit steps hide the caret and exit
    // with code 255.
    case MessageKind::Close: ConsoleClose();
    case MessageKind::Quit:
      ConsoleShowCaret(false);
      ProgramExit(255);
  }
}

void CloseView() {
  // Closing twice is harmless. The flag drops first, so no draw reaches a view that has started
  // closing.
  if (!viewOpen) return;
  viewOpen = false;
  CurrentView().close();
}

// At exit a window still open says the program has ended.
void ExitProcedure() {
  if (created) {
    ConsoleSetTitle("Programa terminado");
    SetBreakHandling(false);
  }
}

}  // namespace

// Only the low four bits of the code are used, so 0x1F reads table entry 15.
Rgb ColourOf(int colour_code) {
  uint8_t index = ColourTable[colour_code & 15];
  return index > 15 ? Rgb{0, 0, 0} : kPalette[index];
}

void ConsoleInitialize() {
  RecordStartDirectory();
  TraceOpen();
  // The executable path, cut to 79 bytes, is the title a window shows until ConsoleSetTitle is
  // called.
  title = ExecutablePath().substr(0, 79);
  AtProgramExit(CloseView);
  AtProgramExit(ExitProcedure);
}

void ConsoleEnsureWindow() {
  // Every output call comes here, so the window appears at the first output, and its settings are
  // read anew at each creation.
  if (created) return;
  WindowSetup setup = ReadWindowSettings();
  std::memset(screen.chars, ' ', sizeof screen.chars);
  std::memset(screen.attrs, CurrentAttribute, sizeof screen.attrs);
  screen.cursor_column = screen.cursor_row = 0;
  std::memcpy(screen.colour_table, ColourTable, sizeof ColourTable);
  // Set before any view opens, so a console call made while opening returns at once instead of
  // reading settings again.
  created = true;
  // A view that cannot open gives way to the terminal, then to a window (a
  // start from the desktop's menu has no terminal), then to no screen at all
  // (which always opens); the program goes on either way.
  for (const View* view : {&ChooseView(setup.interface), &terminalView, &windowView, &headlessView}) {
    if (view->open(screen, setup.view)) {
      SetCurrentView(*view);
      break;
    }
  }
  viewOpen = true;
  CurrentView().set_title(Cp1252ToUtf8(title));
  DrawAll();
  PlaceCursor();
  SetBrailleMode(setup.braille_mode);
}

bool ConsoleWindowExists() { return created; }

void ConsoleWrite(std::string_view bytes) {
  ConsoleEnsureWindow();
  // Wrapping is deferred: after the last column the cursor stands one past it, and the row changes
  // only when another printable byte arrives. A full row followed by "\r\n" therefore gives no
  // blank row. The bell is only traced, and other bytes below 32 are dropped.
  int first = screen.cursor_column, last = screen.cursor_column;
  for (unsigned char b : bytes) {
    switch (b) {
      case 7: Trace("beep"); break;
      case 8:
        if (screen.cursor_column > 0) {
          --screen.cursor_column;
          screen.chars[screen.cursor_row][screen.cursor_column] = ' ';
          screen.attrs[screen.cursor_row][screen.cursor_column] = CurrentAttribute;
          // Erasing widens the span leftwards. From column 5, one backspace gives first 4 and last
          // 5, so column 4 is redrawn.
          if (screen.cursor_column < first) first = screen.cursor_column;
        }
        break;
      case 10:
        NewLine(first, last);
        screen.cursor_column = 0;
        break;
      case 13: screen.cursor_column = 0; break;
      default:
        if (b < 32) break;
        if (screen.cursor_column > OutputArea.right) {
          screen.cursor_column = 0;
          NewLine(first, last);
        }
        screen.chars[screen.cursor_row][screen.cursor_column] = b;
        screen.attrs[screen.cursor_row][screen.cursor_column] = CurrentAttribute;
        ++screen.cursor_column;
        if (screen.cursor_column > last) last = screen.cursor_column;
    }
  }
  DrawSpan(screen.cursor_row, first, last);
  PlaceCursor();
}

void ConsoleWriteChar(uint8_t byte) {
  char c = static_cast<char>(byte);
  ConsoleWrite(std::string_view(&c, 1));
}

void ConsoleGoTo(int column, int row) {
  // A cursor placed before the first output must survive the window's creation.
  ConsoleEnsureWindow();
  // Arguments are one-based and clamped: ConsoleGoTo(0, 99) puts the cursor at the first column of
  // the bottom row.
  screen.cursor_column = std::clamp(column - 1, 0, OutputArea.right - OutputArea.left);
  screen.cursor_row = std::clamp(row - 1, 0, OutputArea.bottom - OutputArea.top);
  PlaceCursor();
}

int ConsoleColumn() { return screen.cursor_column + 1; }
int ConsoleRow() { return screen.cursor_row + 1; }

void ConsoleClear() {
  ConsoleEnsureWindow();
  for (int row = OutputArea.top; row <= OutputArea.bottom; ++row) FillRow(row, OutputArea.left);
  screen.cursor_column = screen.cursor_row = 0;
  DrawAll();
  PlaceCursor();
}

void ConsoleClearToLineEnd() {
  ConsoleEnsureWindow();
  // After a full row the column is past the grid. from is then ScreenColumns, nothing is filled,
  // and the empty span draws nothing.
  int from = std::min(screen.cursor_column, ScreenColumns);
  FillRow(screen.cursor_row, from);
  DrawSpan(screen.cursor_row, from, ScreenColumns);
  PlaceCursor();
}

void ConsoleTextColor(int colour) {
  ConsoleEnsureWindow();
  // Only the text bits change. With CORESFIXAS answered yes, the call still creates the window but
  // keeps the colours.
  if (coloursChangeable) CurrentAttribute = static_cast<uint8_t>((CurrentAttribute & 0xF0) | (colour & 0x0F));
}

void ConsoleBackColor(int colour) {
  ConsoleEnsureWindow();
  // Bits beyond the four of a colour are dropped, so 17 sets background 1.
  if (coloursChangeable) CurrentAttribute = static_cast<uint8_t>((CurrentAttribute & 0x0F) | ((colour << 4) & 0xF0));
}

// Positions outside the grid read as a blank on the current colours.
uint8_t ConsoleCharAt(int column, int row) {
  int c = OutputArea.left + column - 1, r = OutputArea.top + row - 1;
  if (c < 0 || c >= ScreenColumns || r < 0 || r >= ScreenRows) return ' ';
  return screen.chars[r][c];
}

uint8_t ConsoleAttrAt(int column, int row) {
  int c = OutputArea.left + column - 1, r = OutputArea.top + row - 1;
  if (c < 0 || c >= ScreenColumns || r < 0 || r >= ScreenRows) return CurrentAttribute;
  return screen.attrs[r][c];
}

void ConsoleDelay(int milliseconds) {
  // Messages that arrive during the sleep wait until it ends. ConsolePumpWindow then repeats the
  // same pumping.
  SleepMilliseconds(milliseconds);
  ConsolePumpAll();
  ConsolePumpWindow();
}

// Runs until the queue is empty, so messages a handler posts during this loop are handled in the
// same call.
void ConsolePumpAll() {
  Message m;
  while (PeekQueueMessage(m)) DispatchMessage(m);
}

void ConsolePumpWindow() { ConsolePumpAll(); }

void ConsoleSetTitle(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  title = std::string(text.substr(b, e - b));
  // Bytes up to 32 are first trimmed from both ends. A 150-byte title then becomes its first 140
  // bytes plus "...", 143 in all.
  if (title.size() > 140) title = title.substr(0, 140) + "...";
  if (viewOpen) CurrentView().set_title(Cp1252ToUtf8(title));
  Trace("title", title);
}

const std::string& ConsoleTitle() { return title; }

void ConsoleCopy(std::string_view text) {
  std::string copy(text);
  // The clipboard holds a zero-terminated text.
  copy.resize(std::strlen(copy.c_str()));
  // Traced only when the view accepted the text.
  if (viewOpen && CurrentView().copy_text(copy)) Trace("clip", copy);
}

// size counts a terminating zero, so at most size - 1 bytes come back: size 4 and "abcdef" give
// "abc". With no view or size 0 the result is nullopt. A view with nothing to paste gives an empty
// string. The text is also cut at its first zero byte.
std::optional<std::string> ConsolePaste(size_t size) {
  if (size == 0 || !viewOpen) return std::nullopt;
  std::optional<std::string> text = CurrentView().paste_text();
  if (!text) return std::string();
  text->resize(std::strlen(text->c_str()));
  if (text->size() > size - 1) text->resize(size - 1);
  return text;
}

ConsoleDateValue ConsoleDate() {
  LocalTime now = CurrentLocalTime();
  return {now.year, now.month, now.day, now.weekday};
}

ConsoleTimeValue ConsoleTime() {
  LocalTime now = CurrentLocalTime();
  return {now.hour, now.minute, now.second, now.hundredths};
}

bool ConsoleHasFocus() { return focused; }

// Only Shift, Control and Alt are known; any other key reads as not held.
bool ConsoleKeyHeld(int virtual_key) {
  switch (virtual_key) {
    case VKEY_SHIFT: return lastKeyMessage.shift;
    case VKEY_CONTROL: return lastKeyMessage.ctrl;
    case VKEY_MENU: return lastKeyMessage.alt;
    default: return false;
  }
}

void ConsoleShowCaret(bool visible) {
  // Without focus the caret stays hidden even when asked to show.
  caretShown = visible && focused;
  PlaceCursor();
}

void ConsoleClose() {
  if (created) {
    // Queued keys are discarded before the view closes. The program ends with code 0 whether or
    // not a window existed.
    DrainKeyQueue();
    CloseView();
    created = false;
  }
  ProgramExit(0);
}

void SetWaveDoneHandler(void (*handler)(int slot)) { waveDoneHandler = handler; }

void Write(std::string_view text) {
  ConsoleWrite(text);
  ConsoleKeyReady();
}

void WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Write(line);
}

// Any mix of trailing CR and LF is removed, so "abc\r\n" gives "abc".
std::string ReadStandardLine() {
  std::string line = ConsoleReadLine(128);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace korale
