// SPDX-License-Identifier: GPL-3.0-or-later
// The selection menu: a short list of entries in a coloured box over the
// screen, spoken as the user moves onto them, chosen with Enter. One menu at a
// time: create, add, optionally sort, run (which closes it).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace korale {

// The text of the entry chosen by the last MenuRun; empty when it chose nothing.
extern std::string lastMenuChoice;
// The extended key code that ended the last MenuRun, when it was one of the
// keys its caller handles itself; 0 otherwise.
extern uint8_t lastMenuKey;

// Makes room for n lines below the cursor: the window scrolls when needed and
// the cursor comes back to the same column of the same text line.
void MenuReserveLines(int n);
// Fits the box on the screen and saves what is under it. Nothing is drawn yet.
void MenuCreate(int column, int row, int width, int height, int background);
// Appends an entry; a recorded sound `sound_key`, when it exists, announces it.
void MenuAdd(std::string_view sound_key, std::string_view text);
// Alphabetical order without regard to case and accents.
void MenuSort();
// Lets the user choose; answers the chosen entry's number in the order of
// adding, or 0. Restores the screen under the box and discards the entries.
// The run starts on the entry added as number `start`, when there is one,
// else on the first entry shown. An extended key among `ending_keys` ends
// the run at once and sets lastMenuKey; the answer is then the entry current
// at that moment (0 when none), for the caller to start the next run on it.
int MenuRun(int start = 0, std::initializer_list<uint8_t> ending_keys = {});

}  // namespace korale
