// SPDX-License-Identifier: GPL-3.0-or-later
// The spoken keyboard: one key with its echo, throwing away keys typed ahead,
// the talking line editor with its plain line input, and opening a word as an
// address, a program or a document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korale {

// A key as GetKey answers it: an extended key has character 0 and its code in
// `extended`; an ordinary key has its character and `extended` 32.
struct KeyPress {
  uint8_t character = 0;
  uint8_t extended = 32;
};

// Waits for speech to end, reads one key, says and writes a printable one.
// F8 says the time and is never answered.
KeyPress GetKey();
// Takes every waiting key out of the queue.
void FlushKeys();

// Edits `text` on one row, starting at `column`, `row` (1-based), with at most
// `max_length` characters (2048 at most) of which `visible_width` are shown.
// Without `edit_commands` the text can be read and copied but not changed.
// Answers the key that ended editing: 9, 10, 13 or 27, or an extended code.
// The text comes back without trailing blanks.
int EditField(std::string& text, int column, int row, int max_length, int visible_width,
              bool edit_commands);

// Reads one line at the cursor (at most 255 characters) and ends the line.
// Esc blanks what was typed and answers the empty text.
std::string ReadLine();

// Opens a word as an address (the PROG.HTM setting), a program (".exe",
// ".com") or a document (the PROG. setting of its extension), falling back on
// the desktop's handler when that setting is empty.
void OpenWord(std::string_view word);


}  // namespace korale
