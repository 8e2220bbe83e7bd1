// SPDX-License-Identifier: GPL-3.0-or-later
// The field form: a column of labelled values, one per row, walked with the
// arrow keys and edited in place with the line editor. One form at a time:
// clear, add fields, run (which ends it and stores every value back).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korale {

// One field. The target is the caller's variable, which must live until
// FormRun has returned.
struct TCampo {
  std::string SoundKey;  // a recorded sound that announces the field, or empty
  std::string Label;
  std::string Value;  // the working copy
  int32_t MaxLength = 255;
  uint8_t Kind = 0;  // 0 text, 1 whole number
  std::string* TextTarget = nullptr;
  int32_t* NumberTarget = nullptr;
};

// Width of the label area in columns; callers change it around their forms.
extern int formLabelWidth;

// Empties the form; the cursor's row becomes the row of the first field.
void FormClear();
// A text field starting with `buffer` (at most 255 characters), which receives
// the edited value when the form ends.
void FormAddText(std::string_view sound_key, std::string_view label, std::string& buffer, int max_length);
// A whole-number field of at most 10 characters.
void FormAddNumber(std::string_view sound_key, std::string_view label, int32_t& number);
// A key that ends the line editor (an extended code such as 60, F2) is handed
// to `action`; the form then goes on at the same field. FormClear forgets it.
void FormOnKey(int code, std::function<void()> action);
// Runs the form: answers 27 (Esc), 73 (PgUp) or 81 (PgDn), the key that ended it.
uint8_t FormRun(bool edit_commands);

}  // namespace korale
