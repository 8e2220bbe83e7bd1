// SPDX-License-Identifier: GPL-3.0-or-later
// The views that show the console grid and turn the keyboard into messages:
// one backend chosen at start, and the headless view's hooks for tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <cstdint>

namespace korale {

// The grid a view shows: owned by the console, read by the view.
struct ScreenModel {
  static constexpr int columns = 80;
  static constexpr int rows = 25;
  uint8_t chars[rows][columns];
  uint8_t attrs[rows][columns];
  uint8_t colour_table[16];
  int cursor_column = 0;  // 0-based; may be 80 until the next character wraps
  int cursor_row = 0;
};

struct ViewSettings {
  std::string font_face;       // FONTE
  int char_width = 0;          // LARGURALETRA, 0 computed
  int char_height = 0;         // ALTURALETRA, 0 computed
  int weight = 0;              // PESOLETRA, 0 the default weight
  bool maximised = false;      // CANTOTELA
  bool slow_scroll = false;    // LENTO
  int magnifier = 2;           // AMPLIF
};

// One backend, chosen at start. Every entry is set; designated initialisers in
// each view_*.cpp fill the table.
struct View {
  const char* name;
  bool (*open)(const ScreenModel& screen, const ViewSettings& settings);
  void (*close)();
  // Cells [first, last) of a row changed.
  void (*draw_span)(int row, int first, int last);
  // The whole grid changed (clear, scroll).
  void (*draw_all)();
  // Cursor moved, or the caret is shown or hidden.
  void (*place_cursor)(bool caret_visible);
  void (*set_title)(const std::string& utf8_title);
  // Blocks until input was turned into messages, a message was posted, or the
  // timeout (milliseconds, -1 none) passed.
  void (*wait_input)(int timeout_ms);
  // Interrupts wait_input from any thread.
  void (*wake)();
  bool (*copy_text)(const std::string& cp1252);
  std::optional<std::string> (*paste_text)();
  // Hands the terminal to a program run in the foreground, and takes it back.
  void (*suspend)();
  void (*resume)();
};

extern const View headlessView;
extern const View terminalView;
extern const View windowView;

// The view chosen at start: KORALE_VIEW, else the setting VIDEO/INTERFACE
// ("TERMINAL" or "JANELA"), else the terminal when standard input is one,
// else the window when a display is available.
const View& ChooseView(const std::string& interface_setting);
const View& CurrentView();
void SetCurrentView(const View& view);

// True while the program waits for a key (the headless view delivers the next
// scripted key only then).
void SetKeyWait(bool waiting);
bool KeyWaitActive();

// ---- The headless view, for tests in the same process

// Replaces the pending scripted keys (the key script syntax of KORALE_KEYS).
void HeadlessSetScript(std::string_view utf8_script);
bool HeadlessScriptDone();
// The 25 rows of the grid in UTF-8, trailing blanks removed.
std::vector<std::string> HeadlessScreenRows();

}  // namespace korale
