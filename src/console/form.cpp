// The field form. Field i stands on row top + i - 1 - scroll: the label
// right-aligned on background 4 in the label area, then the value on
// background 0, never reaching column 80. The current field's value is shown
// in colour 14 while the line editor edits it. The positions before the first
// and after the last field exist: there the form only beeps and waits for a
// key that leads back or ends it. Values go back to the callers' variables
// when the form ends.
#include "console/form.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/keyboard.h"
#include "console/speech.h"

namespace korale {

int formLabelWidth = 28;

namespace {

constexpr size_t kLongestText = 255;

std::vector<TCampo> fields;
int topRow = 1;
int scroll = 0;

int Count() { return static_cast<int>(fields.size()); }

int RowOf(int number) { return topRow + number - 1 - scroll; }

int ValueWidth(const TCampo& field) {
  int width = field.MaxLength;
  if (field.MaxLength + formLabelWidth > ScreenColumns - 1) width = ScreenColumns - 1 - formLabelWidth;
  return std::max(width, 0);
}

std::string Fitted(const std::string& value, int width) {
  std::string fitted = value.substr(0, static_cast<size_t>(width));
  fitted.resize(static_cast<size_t>(width), ' ');
  return fitted;
}

// The label and one blank, right-aligned; a longer label is written whole.
void WriteLabel(const TCampo& field) {
  std::string area = field.Label + " ";
  if (static_cast<int>(area.size()) < formLabelWidth) area.insert(0, static_cast<size_t>(formLabelWidth) - area.size(), ' ');
  ConsoleBackColor(4);
  ConsoleWrite(area);
}

void DrawFields() {
  for (int number = 1; number <= Count(); ++number) {
    int row = RowOf(number);
    if (row < topRow || row > ScreenRows) continue;
    const TCampo& field = fields[static_cast<size_t>(number - 1)];
    const uint8_t saved = CurrentAttribute;
    ConsoleGoTo(1, row);
    WriteLabel(field);
    ConsoleBackColor(0);
    ConsoleWrite(Fitted(field.Value, ValueWidth(field)));
    ConsoleClearToLineEnd();
    CurrentAttribute = saved;
  }
}

uint8_t ReadCode() {
  uint8_t c = ConsoleGetKey();
  return c == 0 ? ConsoleGetKey() : c;
}

int EditCurrent(TCampo& field, int row, bool edit_commands) {
  const int width = ValueWidth(field);
  const uint8_t saved = CurrentAttribute;
  ConsoleGoTo(1, row);
  WriteLabel(field);
  ConsoleBackColor(0);
  ConsoleTextColor(14);
  ConsoleWrite(Fitted(field.Value, width));
  if (!field.SoundKey.empty() && RecordedSoundExists(field.SoundKey)) PlayRecordedSound(field.SoundKey);
  else Speak(field.Label);
  while (SpeechBusy()) WaitQueueMessage();
  Speak(field.Value);
  int code = EditField(field.Value, formLabelWidth + 1, row, field.MaxLength, width, edit_commands);
  ConsoleTextColor(saved & 0x0F);
  ConsoleGoTo(formLabelWidth + 1, row);
  ConsoleWrite(Fitted(field.Value, width));
  CurrentAttribute = saved;
  return code;
}

std::string Trimmed(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

// A whole number with an optional sign; anything else (or a number out of
// range) is stored as 0.
int32_t WholeNumber(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT32_MAX) + 1) return 0;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return 0;
  return static_cast<int32_t>(value);
}

void StoreValues() {
  for (TCampo& field : fields) {
    std::string value = field.Kind != 0 ? Trimmed(field.Value) : field.Value;
    if (field.Kind == 0) {
      if (field.TextTarget) *field.TextTarget = value.substr(0, kLongestText);
    } else if (field.NumberTarget) {
      *field.NumberTarget = WholeNumber(value);
    }
  }
}

}  // namespace

void FormClear() {
  fields.clear();
  topRow = ConsoleRow();
}

void FormAddText(std::string_view sound_key, std::string_view label, std::string& buffer, int max_length) {
  TCampo field;
  field.SoundKey = sound_key;
  field.Label = label;
  field.Value = buffer.substr(0, kLongestText);
  field.MaxLength = max_length;
  field.Kind = 0;
  field.TextTarget = &buffer;
  fields.push_back(std::move(field));
}

void FormAddNumber(std::string_view sound_key, std::string_view label, int32_t& number) {
  TCampo field;
  field.SoundKey = sound_key;
  field.Label = label;
  field.Value = std::to_string(number);
  field.MaxLength = 10;
  field.Kind = 1;
  field.NumberTarget = &number;
  fields.push_back(std::move(field));
}

uint8_t FormRun(bool edit_commands) {
  const int count = Count();
  scroll = 0;
  // The last field can reach the window's last row but not go above it.
  const int largest_scroll = count + topRow - ScreenRows - 1;
  DrawFields();
  FlushKeys();
  int current = 1;
  int code;
  for (;;) {
    if (current == count + 1) {
      ConsoleGoTo(1, RowOf(count));
      PlayBeep();
      code = ReadCode();
    } else if (current == 0) {
      ConsoleGoTo(1, topRow);
      PlayBeep();
      code = ReadCode();
    } else {
      code = EditCurrent(fields[static_cast<size_t>(current - 1)], RowOf(current), edit_commands);
    }
    bool ends = false;
    switch (code) {
      case 9: case 13: case 80: current += 1; break;
      case 72: current -= 1; break;
      case 113: current = 1; break;
      case 114: current = count; break;
      case 27: case 73: case 81: ends = true; break;
      default: break;
    }
    if (ends) break;
    current = std::clamp(current, 0, count + 1);
    while (RowOf(current) > ScreenRows && scroll < largest_scroll) {
      ++scroll;
      DrawFields();
    }
    while (RowOf(current) < topRow && scroll > 0) {
      --scroll;
      DrawFields();
    }
  }
  StoreValues();
  ConsoleGoTo(1, topRow + count - scroll);
  fields.clear();
  return static_cast<uint8_t>(code);
}

}  // namespace korale
