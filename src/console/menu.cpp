// SPDX-License-Identifier: GPL-3.0-or-later
// The selection menu. Creating it fits the box on the window and saves every
// cell under it, so closing puts the screen back exactly; running it draws the
// entries in colour 15 on the menu's background, the current one in colour 14,
// and speaks each entry as it becomes current. Entries keep the number they
// were added with, so sorting never changes what a choice answers.
#include "console/menu.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/speech.h"

namespace korale {

std::string lastMenuChoice;
uint8_t lastMenuKey = 0;

namespace {

struct TOpcoes {
  int32_t Position;
  std::string SoundKey;
  std::string Text;
};

struct Menu {
  int left = 1, top = 1, right = 0, bottom = 0, width = 0;
  int first_visible = 1;
  std::vector<uint8_t> saved_chars, saved_attrs;  // row by row, left to right
  int saved_column = 1, saved_row = 1;
  uint8_t saved_attribute = 0x07;
  std::vector<TOpcoes> entries;
};

Menu menu;

int Count() { return static_cast<int>(menu.entries.size()); }

const TOpcoes& Entry(int number) { return menu.entries[static_cast<size_t>(number - 1)]; }

int RowOf(int number) { return menu.top + number - menu.first_visible; }

std::string Fitted(const std::string& text, bool padded) {
  std::string fitted = text.substr(0, static_cast<size_t>(menu.width));
  if (padded) fitted.resize(static_cast<size_t>(menu.width), ' ');
  return fitted;
}

void WriteEntry(int number, int colour, bool padded) {
  int row = RowOf(number);
  if (row < menu.top || row > ScreenRows) return;
  ConsoleGoTo(menu.left, row);
  ConsoleTextColor(colour);
  ConsoleWrite(Fitted(Entry(number).Text, padded));
}

// Entries below the window's last row wait for scrolling.
void DrawEntries() {
  for (int number = 1; number <= Count(); ++number) {
    int row = RowOf(number);
    if (row < menu.top) continue;
    if (row > ScreenRows) break;
    WriteEntry(number, 15, true);
  }
}

void ScrollTo(int current) {
  int first = menu.first_visible;
  if (current >= 1 && current < first) first = current;
  else first = std::max(first, menu.top + current - ScreenRows);
  if (first != menu.first_visible) {
    menu.first_visible = first;
    DrawEntries();
  }
}

void Announce(const TOpcoes& entry, bool spell) {
  if (spell) SpellText(entry.Text);
  else if (!entry.SoundKey.empty() && RecordedSoundExists(entry.SoundKey)) PlayRecordedSound(entry.SoundKey);
  else Speak(entry.Text);
}

uint8_t UpperAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

bool IsSearchKey(uint8_t key) {
  uint8_t k = UpperAscii(key);
  return (k >= 1 && k <= 26 && k != 13) || k == '*' || k == '+' || k == '-' || k == '/' ||
         (k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z');
}

// First-letter search: from the entry after the current one to the last,
// then from the first entry round to the current one. 0 when no entry
// matches, so a letter without a match never leaves the user outside the list.
int SearchFrom(int current, uint8_t key) {
  if (current > Count()) current = 0;
  for (int step = 1; step <= Count(); ++step) {
    int number = (current + step - 1) % Count() + 1;
    const std::string& text = Entry(number).Text;
    size_t start = text.find_first_not_of(' ');
    if (start != std::string::npos && UpperAscii(static_cast<uint8_t>(text[start])) == UpperAscii(key)) return number;
  }
  return 0;
}

void RestoreScreen() {
  size_t cell = 0;
  for (int row = menu.top; row <= menu.bottom; ++row) {
    ConsoleGoTo(menu.left, row);
    int column = menu.left;
    while (column <= menu.right) {
      // Cells of one attribute are written together.
      size_t run_start = cell;
      uint8_t attribute = menu.saved_attrs[cell];
      while (column <= menu.right && menu.saved_attrs[cell] == attribute) {
        ++cell;
        ++column;
      }
      CurrentAttribute = attribute;
      ConsoleWrite(std::string_view(reinterpret_cast<const char*>(menu.saved_chars.data()) + run_start, cell - run_start));
    }
  }
  CurrentAttribute = menu.saved_attribute;
  ConsoleGoTo(menu.saved_column, menu.saved_row);
}

bool CompareKeys(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

void MenuReserveLines(int n) {
  int column = ConsoleColumn();
  for (int i = 0; i < n; ++i) Write("\r\n");
  ConsoleGoTo(column, ConsoleRow() - n);
}

void MenuCreate(int column, int row, int width, int height, int background) {
  menu.saved_column = ConsoleColumn();
  menu.saved_row = ConsoleRow();
  // A box wider than the window would wrap its rows: it takes the window's width.
  width = std::clamp(width, 0, ScreenColumns);
  height = std::max(height, 0);
  if (column + width - 1 > ScreenColumns) column = ScreenColumns + 1 - width;
  column = std::max(column, 1);
  if (row + height - 1 > ScreenRows) row = ScreenRows - height + 1;
  row = std::max(row, 1);
  menu.saved_attribute = CurrentAttribute;
  ConsoleBackColor(background);
  menu.entries.clear();
  menu.first_visible = 1;
  menu.left = column;
  menu.top = row;
  menu.width = width;
  menu.right = column + width - 1;
  menu.bottom = std::min(row + height - 1, ScreenRows);
  menu.saved_chars.clear();
  menu.saved_attrs.clear();
  for (int r = menu.top; r <= menu.bottom; ++r) {
    for (int c = menu.left; c <= menu.right; ++c) {
      menu.saved_chars.push_back(ConsoleCharAt(c, r));
      menu.saved_attrs.push_back(ConsoleAttrAt(c, r));
    }
  }
}

void MenuAdd(std::string_view sound_key, std::string_view text) {
  menu.entries.push_back(TOpcoes{Count() + 1, std::string(sound_key), std::string(text)});
}

// An exchange sort, as the menus have always been sorted: entries with equal
// keys are never exchanged with each other.
void MenuSort() {
  std::vector<std::string> keys;
  for (const TOpcoes& entry : menu.entries) keys.push_back(UpperCaseLatin1(FoldToPlainCapitals(entry.Text)));
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    for (size_t j = i + 1; j < keys.size(); ++j) {
      if (CompareKeys(keys[j], keys[i])) {
        std::swap(keys[i], keys[j]);
        std::swap(menu.entries[i], menu.entries[j]);
      }
    }
  }
}

int MenuRun(int start, std::initializer_list<uint8_t> ending_keys) {
  lastMenuChoice.clear();
  lastMenuKey = 0;
  const int count = Count();
  int current = 1;
  for (int number = 1; number <= count; ++number) {
    if (Entry(number).Position == start) current = number;
  }
  DrawEntries();
  ScrollTo(current);
  bool have_key = false, finishing = false;
  uint8_t key = 0, extended = 0;
  int found = -1;  // the entry a letter search found; 0 when none, -1 when no search
  for (;;) {
    if (current >= 1 && current <= count) WriteEntry(current, 15, false);
    bool enter_or_esc = have_key && (key == 13 || key == 27);
    const int before = current;
    bool stepped = false;  // an arrow or a page key
    if (have_key) {
      if (key == 0) {
        switch (extended) {
          case 80: current += 1; stepped = true; break;
          case 72: current -= 1; stepped = true; break;
          case 81: current += 10; stepped = true; break;
          case 73: current -= 10; stepped = true; break;
          case 71: case 132: current = 1; break;
          case 79: case 118: current = count; break;
          default: break;
        }
      } else if (enter_or_esc) {
        finishing = true;
      } else if (IsSearchKey(key)) {
        found = SearchFrom(current, key);
        if (found != 0) current = found;
      }
    }
    // A move past either end stops on the end entry, so one key too many and
    // then ENTER still choose it; already there, the beep says so.
    current = std::clamp(current, std::min(1, count), count);
    if (count == 0 || (stepped && current == before)) {
      if (count > 0) WriteEntry(current, 14, false);
      PlayBeep();
    } else if (found == 0) {
      // Nothing begins with that letter: the beep says so, the entry stays.
      WriteEntry(current, 14, false);
      PlayBeep();
    } else if (!enter_or_esc) {
      ScrollTo(current);
      WriteEntry(current, 14, false);
      Announce(Entry(current), have_key && key == 0 && extended == 77);
    }
    if (finishing) break;
    found = -1;
    key = ConsoleGetKey();
    StopSpeech();
    extended = key == 0 ? ConsoleGetKey() : 0;
    have_key = true;
    if (key == 0 && std::find(ending_keys.begin(), ending_keys.end(), extended) != ending_keys.end()) {
      lastMenuKey = extended;
      break;
    }
  }
  int result = 0;
  if (current >= 1 && current <= count && lastMenuKey != 0) {
    result = Entry(current).Position;
  } else if (current >= 1 && current <= count && key != 27) {
    result = Entry(current).Position;
    lastMenuChoice = Entry(current).Text;
  }
  menu.entries.clear();
  RestoreScreen();
  return result;
}

}  // namespace korale
