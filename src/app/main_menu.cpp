// SPDX-License-Identifier: GPL-3.0-or-later
// The main option loop. One key chooses an operation; F1 lists the options
// aloud; F9 or an arrow opens them as a spoken menu; ESC ends the program.
// Four operations work on a category, which is chosen before they start.
#include "app/main_menu.h"

#include <string>

#include "catalogue/messages.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/menu.h"
#include "console/speech.h"
#include "index/category_editing.h"
#include "index/changes_import.h"
#include "index/channel_index.h"
#include "reading/item_browser.h"

namespace parlume {

namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kF1 = 59, kUp = 72, kDown = 80, kF9 = 67;

// The options in menu and help order, with the letter each stands for.
struct Option {
  const char* key;
  uint8_t letter;
};
constexpr Option kOptions[] = {
  {"PLAJCN01", 'N'}, {"PLAJCN02", 'E'}, {"PLAJCN03", 'I'}, {"PLAJCN04", 'R'},
  {"PLAJCN05", 'C'}, {"PLAJCN06", 'A'}, {"PLAJCN99", kEscape},
};

uint8_t UpperAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

}  // namespace

void ShowHelp() {
  korale::WriteLine();
  SpeakMessage("PLOPCAO", 1);
  for (const Option& option : kOptions) SpeakMessage(option.key, 1);
  korale::FlushKeys();
  korale::PlayBeep();
}

uint8_t OptionsMenu() {
  korale::MenuReserveLines(7);
  korale::MenuCreate(korale::ConsoleColumn(), korale::ConsoleRow(), 50, 7, 5);
  for (const Option& option : kOptions) korale::MenuAdd(option.key, MessageText(option.key));
  int position = korale::MenuRun();
  if (position < 1 || position > 7) return kEscape;
  uint8_t letter = kOptions[position - 1].letter;
  korale::ConsoleWriteChar(letter);
  korale::WriteLine();
  return letter;
}

void MainMenu() {
  for (;;) {
    korale::WriteLine();
    korale::ConsoleBackColor(4);
    SpeakMessage("PLOQUE", 0);
    korale::ConsoleBackColor(0);
    korale::KeyPress key = korale::GetKey();
    uint8_t c = key.character;
    std::string title_suffix;
    if (c == 0 && (key.extended == kUp || key.extended == kDown || key.extended == kF9)) {
      c = OptionsMenu();
      if (c != kEscape) {
        const std::string& entry = korale::lastMenuChoice;
        size_t dash = entry.find('-');
        if (dash != std::string::npos) title_suffix = entry.substr(dash > 0 ? dash - 1 : 0);
      }
    }
    if (c == kEscape) {
      // Two line ends: the closing words stand apart from the last prompt.
      korale::WriteLine();
      korale::WriteLine();
      return;
    }
    if (c == 0 && key.extended == kF1) {
      ShowHelp();
      continue;
    }
    korale::ConsoleClear();
    korale::ConsoleBackColor(1);
    korale::WriteLine("Parlume" + title_suffix);
    korale::ConsoleBackColor(0);
    korale::WriteLine();
    uint8_t option = UpperAscii(c);
    std::string category;
    if (option == 'E' || option == 'I' || option == 'N' || option == 'R') {
      category = ChooseCategory(option != 'N');
      if (category.empty()) continue;
    }
    switch (option) {
      case 'A': ImportChanges(); break;
      case 'C': CreateCategory(); break;
      case 'E': EditCategory(category); break;
      case 'I': IncludeChannels(category); break;
      case 'N': BrowseCategory(category); break;
      case 'R': RemoveChannels(category); break;
      default: SpeakMessage("PLOPINV", 1);
    }
  }
}

}  // namespace parlume
