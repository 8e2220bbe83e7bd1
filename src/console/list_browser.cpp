// SPDX-License-Identifier: GPL-3.0-or-later
// The list browser. Lines are kept as display and spoken texts with a mark
// each; the current line is 0-based and may stand one before the first (-1) or
// one after the last (count), which is how moving past either end shows.
// Every drawing rewrites the visible rows: the current line in colour 14,
// marked lines in colour 2, the others in the colour the run started with.
#include "console/list_browser.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/speech.h"

namespace korale {

namespace {

struct List {
  int left = 1, top = 1, right = ScreenColumns, bottom = ScreenRows;
  std::vector<std::string> display, spoken;
  std::vector<bool> marks;
  int current = 0;
  int first_visible = 0;
};

List list;
std::function<void(int)> spokenHook;

int Count() { return static_cast<int>(list.display.size()); }
int VisibleLines() { return std::max(list.bottom - list.top + 1, 0); }
int Width() { return std::max(list.right - list.left + 1, 0); }
bool IsLine(int i) { return i >= 0 && i < Count(); }

void Draw(bool announce, int foreground) {
  const int visible = VisibleLines();
  for (int r = 0; r < visible; ++r) {
    int i = list.first_visible + r;
    std::string text = IsLine(i) ? list.display[static_cast<size_t>(i)].substr(0, static_cast<size_t>(Width())) : "";
    text.resize(static_cast<size_t>(Width()), ' ');
    int colour = i == list.current ? 14 : IsLine(i) && list.marks[static_cast<size_t>(i)] ? 2 : foreground;
    ConsoleGoTo(list.left, list.top + r);
    ConsoleTextColor(colour);
    ConsoleWrite(text);
  }
  if (announce && IsLine(list.current)) {
    if (list.marks[static_cast<size_t>(list.current)]) PlayBeep();
    Speak(list.spoken[static_cast<size_t>(list.current)]);
    if (spokenHook) spokenHook(list.current + 1);
  }
  int offset = list.current - list.first_visible;
  ConsoleGoTo(list.left, list.top + (offset >= 0 && offset < visible ? offset : 0));
}

void Scroll() {
  if (list.current < list.first_visible) list.first_visible = list.current;
  if (list.current >= list.first_visible + VisibleLines()) list.first_visible = list.current - VisibleLines() + 1;
  if (list.current < 0) list.current = -1;
  if (list.first_visible < 0) list.first_visible = 0;
}

void MarkAll(bool mark) { std::fill(list.marks.begin(), list.marks.end(), mark); }

// Answers true when the key ends browsing.
bool PlainKey(uint8_t key) {
  switch (key) {
    case ' ':
      if (IsLine(list.current)) list.marks[static_cast<size_t>(list.current)] = !list.marks[static_cast<size_t>(list.current)];
      return false;
    case '+':
      if (IsLine(list.current)) list.marks[static_cast<size_t>(list.current)] = true;
      return false;
    case '-':
      if (IsLine(list.current)) list.marks[static_cast<size_t>(list.current)] = false;
      return false;
    case '*': MarkAll(true); return false;
    case '/': MarkAll(false); return false;
    default: return true;
  }
}

bool ExtendedKey(uint8_t code) {
  bool ends = false;
  switch (code) {
    case 80: list.current += 1; break;
    case 72: list.current -= 1; break;
    case 81: list.current += 10; break;
    case 73: list.current -= 10; break;
    case 71: case 132:
      PlayBeep();
      list.current = 0;
      break;
    case 79: case 118:
      PlayBeep();
      list.current = Count() - 1;
      break;
    case 75: case 77: ends = true; break;
    default: ends = (code >= 59 && code <= 70) || (code >= 94 && code <= 105);
  }
  if (list.current < 0) {
    list.current = -1;
    PlayBeep();
  } else if (list.current >= Count()) {
    list.current = Count();
    PlayBeep();
  }
  return ends;
}

}  // namespace

void ListCreate(int left, int top, int right, int bottom) {
  // Rows wider than the window would wrap onto the next row.
  list.left = std::clamp(left, 1, ScreenColumns);
  list.top = std::clamp(top, 1, ScreenRows);
  list.right = std::min(right, ScreenColumns);
  list.bottom = std::min(bottom, ScreenRows);
  ListFree();
  list.current = 0;
  list.first_visible = 0;
}

bool ListAdd(std::string_view text) {
  if (Count() >= ListLimit) return false;
  list.display.emplace_back(text);
  list.spoken.emplace_back(text);
  list.marks.push_back(false);
  return true;
}

bool ListRun(int start, int& line, uint8_t& key, uint8_t& extended_key, bool announce) {
  const uint8_t saved = CurrentAttribute;
  // Far-off starts only draw blank rows; bounding them keeps the arithmetic safe.
  list.current = std::clamp(start, 0, ListLimit + 2) - 1;
  bool speak = announce;
  for (;;) {
    Scroll();
    Draw(speak, saved & 0x0F);
    speak = true;
    extended_key = 0;
    key = ConsoleGetKey();
    bool ends;
    if (key != 0) {
      ends = PlainKey(key);
    } else {
      extended_key = ConsoleGetKey();
      StopSpeech();
      ends = ExtendedKey(extended_key);
    }
    if (ends) break;
  }
  CurrentAttribute = saved;
  line = list.current + 1;
  return line >= 1 && line <= Count();
}

void ListClear() {
  std::string blanks(static_cast<size_t>(Width()), ' ');
  for (int row = list.top; row <= list.bottom; ++row) {
    ConsoleGoTo(list.left, row);
    ConsoleWrite(blanks);
  }
  ConsoleGoTo(list.left, list.top);
}

void ListOnSpoken(std::function<void(int line)> hook) { spokenHook = std::move(hook); }

void ListFree() {
  spokenHook = nullptr;
  list.display.clear();
  list.spoken.clear();
  list.marks.clear();
}

}  // namespace korale
