// SPDX-License-Identifier: GPL-3.0-or-later
// Screen review mode. It reads only the console grid: a review position (row
// 1..25, column 1..81, 81 meaning after the end of the row) moves over it and
// the console cursor follows, so the caret shows where reading stands. Rows are
// read word by word, so a key press stops reading between two words and is
// taken as the next command. Nothing here changes the grid.
#include "console/screen_review.h"

#include <string_view>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/keyboard.h"
#include "console/speech.h"

namespace korale {

// Screen review moves a review position over the console grid and reads rows, words, fields and
// stretches aloud, searches for text and copies the screen. ScreenReview owns the key loop: each
// pass puts the console cursor on the review position, reads one key, hands a plain key to
// PlainKey and an extended code to ExtendedKey, then KeepInsideGrid pulls a row or column that
// went outside back in. The row, column and searchText are shared by every command, and searchText
// keeps its value between runs so a search can be repeated later. ReadStretch moves the position
// row by row while reading and then either restores it or leaves it after what was read.
std::string searchText;

namespace {

// The column just past the last cell: word and sign runs stop there, and the review column may
// stand on it.
constexpr int kPastRow = ScreenColumns + 1;

// The review position, 1-based; it may fall outside the grid only between a command and
// KeepInsideGrid.
int row = 1;
int column = 1;

bool EngineActive() { return SpeechEngineActive(); }

// Cells outside the grid read as blanks, so scans may step one past either edge without their own
// check.
uint8_t Cell(int c, int r) {
  if (c < 1 || c > ScreenColumns || r < 1 || r > ScreenRows) return ' ';
  return ConsoleCharAt(c, r);
}

// Outside the grid the attribute is 0.
uint8_t CellAttribute(int c, int r) {
  if (c < 1 || c > ScreenColumns || r < 1 || r > ScreenRows) return 0;
  return ConsoleAttrAt(c, r);
}

bool IsWordCharacter(uint8_t c) {
  static constexpr std::string_view kAccented = "\xE0\xE1\xE2\xE3\xE7\xE9\xEA\xED\xF1\xF3\xF4\xF5\xFA";
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // Codes 192 to 223 are shifted up by 32 before the lookup in kAccented, so both cases of a
  // listed character count as word characters.
  uint8_t lower = c >= 192 && c <= 223 ? static_cast<uint8_t>(c + 32) : c;
  return kAccented.find(static_cast<char>(lower)) != std::string_view::npos;
}

// Only ASCII letters are upper-cased; a digit or any other character makes the answer false, and
// empty text answers true.
bool ConsonantsOnly(std::string_view text) {
  static constexpr std::string_view kConsonants = "BCDFGHJKLMNPQRSTVWXYZ";
  for (unsigned char c : text) {
    unsigned char upper = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
    if (kConsonants.find(static_cast<char>(upper)) == std::string_view::npos) return false;
  }
  return true;
}

bool IsFieldBoundary(uint8_t c) { return c == '!' || c == ':' || c == '?' || c == '|' || (c >= 176 && c <= 223); }

bool IsPlainLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void Nonsense() {
  PlayBeep();
  PlayClick();
  PlayBeep();
}

// The column after the last non-blank cell: a row holding "abc" answers 4, a blank row answers 1.
int EndOfRow(int r) {
  int c = ScreenColumns;
  while (c >= 1 && Cell(c, r) == ' ') --c;
  return c + 1;
}

struct Field {
  int start, end;
};

// The run of cells around the review column with its attribute and no
// boundary character; empty (start after end) on a boundary character.
Field FieldAround() {
  // For example, a boundary character at column 10 answers {11, 9}, so reading it beeps and Tab
  // lands on column 11.
  if (IsFieldBoundary(Cell(column, row))) return {column + 1, column - 1};
  uint8_t attribute = CellAttribute(column, row);
  auto inside = [&](int c) { return CellAttribute(c, row) == attribute && !IsFieldBoundary(Cell(c, row)); };
  Field field{column, column};
  while (field.start > 1 && inside(field.start - 1)) --field.start;
  while (field.end < ScreenColumns && inside(field.end + 1)) ++field.end;
  return field;
}

// Reads the word at the review column and leaves the column just after it. A
// run of one sign is said at most three times; consonants alone are spelled.
void ReadNextWord() {
  while (column <= ScreenColumns && Cell(column, row) == ' ') ++column;
  if (column > ScreenColumns) return;
  std::string word;
  // The first cell is always taken, even when it is not a word character, so a sign becomes a
  // one-character word; the cursor follows each cell read.
  do {
    word += static_cast<char>(Cell(column, row));
    ConsoleGoTo(column, row);
    ++column;
  } while (column < kPastRow && IsWordCharacter(Cell(column, row)));
  // For example, "-----" gives the word "-", the loop adds two more and skips the rest, so "---"
  // is spoken and the column ends after the whole run.
  if (word.size() == 1) {
    char sign = word[0];
    while (column < kPastRow && Cell(column, row) == static_cast<uint8_t>(sign)) {
      if (word.size() < 3) word += sign;
      ++column;
    }
    Speak(word);
  } else if (ConsonantsOnly(word)) {
    SpellText(word);
  } else {
    Speak(word);
  }
}

void PassBlanks() {
  while (column < kPastRow && Cell(column, row) == ' ') ++column;
}

// Reads from (first_row, first_column) to (last_row, last_column); with
// `restore` the review position comes back to where it was.
void ReadStretch(int first_row, int first_column, int last_row, int last_column, bool restore) {
  if (first_row == last_row && last_column < first_column) {
    PlayBeep();
    return;
  }
  const int saved_row = row, saved_column = column;
  bool interrupted = false;
  for (int r = first_row; r <= last_row && !interrupted; ++r) {
    int from = r == first_row ? first_column : 1;
    int to = r == last_row ? last_column : ScreenColumns;
    row = r;
    column = from;
    // With an engine active the whole row part goes out in one call; otherwise it is read word by
    // word, so a waiting key stops reading between two words.
    if (EngineActive()) {
      std::string text;
      for (int c = from; c <= to; ++c) text += static_cast<char>(Cell(c, r));
      Speak(text);
    } else {
      while (column <= to && !ConsoleKeyReady()) {
        ReadNextWord();
        PassBlanks();
      }
    }
    // A click marks each row read to its end; a waiting key stops the rows that follow and,
    // without restore, leaves the position where reading stopped.
    if (ConsoleKeyReady()) interrupted = true;
    else PlayClick();
  }
  SpeechBusy();
  if (restore) {
    row = saved_row;
    column = saved_column;
  } else if (!interrupted) {
    // After a complete read without restore, the column goes to the end of the last row read when
    // the stretch ran to the last column, else to column 1 of that row.
    column = last_column >= ScreenColumns ? EndOfRow(row) : 1;
  }
}

void ReadRow() { ReadStretch(row, 1, row, ScreenColumns, true); }

void PreviousWord() {
  // For example, standing on column 9 of "ab  cdef", the scan steps back to column 8 and then to
  // column 5, the start of "cdef".
  int c = column - 1;
  while (c >= 1 && Cell(c, row) == ' ') --c;
  if (c < 1) {
    PlayBeep();
    column = 1;
    return;
  }
  while (c > 1 && Cell(c - 1, row) != ' ') --c;
  // A word starting at column 1 is the first of the row: the beep says so.
  if (c == 1) PlayBeep();
  else PlayClick();
  column = c;
}

void NextWord() {
  int c = column;
  while (c < kPastRow && Cell(c, row) != ' ') ++c;
  while (c < kPastRow && Cell(c, row) == ' ') ++c;
  if (c >= kPastRow) {
    PlayBeep();
    column = EndOfRow(row);
  } else {
    PlayClick();
    column = c;
  }
}

// The first (or, scanning backwards, the last) cell holding a letter A to Z.
void GoToLetter(bool last) {
  for (int i = 0; i < ScreenRows * ScreenColumns; ++i) {
    int cell = last ? ScreenRows * ScreenColumns - 1 - i : i;
    // Cells are numbered from 0 row by row: with 80 columns, cell 85 is row 2, column 6.
    int r = cell / ScreenColumns + 1, c = cell % ScreenColumns + 1;
    if (IsPlainLetter(Cell(c, r))) {
      row = r;
      column = c;
      ReadRow();
      return;
    }
  }
  PlayBeep();
}

void SearchAgain() {
  if (!searchText.empty()) {
    // The search runs from the review row downwards only, with no wrap to the top.
    for (int r = row; r <= ScreenRows; ++r) {
      std::string line;
      for (int c = 1; c <= ScreenColumns; ++c) line += static_cast<char>(Cell(c, r));
      // In the review row, what stands up to the review column cannot match.
      size_t from = r == row ? static_cast<size_t>(std::min(column, ScreenColumns)) : 0;
      size_t found = line.find(searchText, from);
      if (found != std::string::npos) {
        row = r;
        column = static_cast<int>(found) + 1;
        PlayClick();
        return;
      }
    }
  }
  // Two beeps answer both an empty search text and no match below.
  PlayBeep();
  PlayBeep();
}

void Search() {
  Speak("Qual texto");
  // Esc leaves the text empty, after which SearchAgain only beeps.
  searchText.clear();
  for (;;) {
    uint8_t key = ConsoleGetKey();
    if (key == 27) return;
    if (key == 13) break;
    if (key == 0) {
      ConsoleGetKey();  // extended keys have no place in a search text
    } else if (key == 8) {
      if (!searchText.empty()) {
        // Backspace sounds the character it removes.
        PlayRecordedSound("_DEL");
        PlayCharacterSound(static_cast<uint8_t>(searchText.back()));
        searchText.pop_back();
      }
    } else {
      searchText += static_cast<char>(key);
      PlayCharacterSound(key);
    }
  }
  SearchAgain();
}

void GoToRowAndColumn() {
  Speak("Entre linha e coluna");
  // Four digits: two for the row, two for the column, so 0512 goes to row 5, column 12; 00 or 99
  // are pulled back by KeepInsideGrid.
  int digits[4];
  for (int& digit : digits) {
    uint8_t key = ConsoleGetKey();
    if (key == 0) ConsoleGetKey();
    // Any other key abandons the entry with two beeps and the position unchanged.
    if (key < '0' || key > '9') {
      PlayBeep();
      PlayBeep();
      return;
    }
    PlayCharacterSound(key);
    digit = key - '0';
  }
  row = digits[0] * 10 + digits[1];
  column = digits[2] * 10 + digits[3];
}

void CopyScreen() {
  std::string screen;
  // Room for each row plus its CR LF.
  screen.reserve(static_cast<size_t>(ScreenRows) * (ScreenColumns + 2));
  for (int r = 1; r <= ScreenRows; ++r) {
    for (int c = 1; c <= ScreenColumns; ++c) screen += static_cast<char>(Cell(c, r));
    screen += "\r\n";
  }
  ConsoleCopy(screen);
}

// I (from the start), T (all) or F (to the end) of the screen (T), the row (L)
// or the field (C).
void TwoLetterCommand(uint8_t first) {
  // Clearing bit 0x20 upper-cases an ASCII letter; L is taken as T, so L followed by L reads the
  // whole row.
  char where = static_cast<char>(first & ~0x20);
  if (where == 'L') where = 'T';
  if (where != 'I' && where != 'T' && where != 'F') {
    Nonsense();
    return;
  }
  uint8_t second = ConsoleGetKey();
  if (second == 0) ConsoleGetKey();
  // A second key that is not a letter becomes 0 and answers nonsense.
  char what = IsPlainLetter(second) ? static_cast<char>(second & ~0x20) : 0;
  if (what != 'C' && what != 'L' && what != 'T') {
    Nonsense();
    return;
  }
  if (what == 'T') {
    // The screen stretches do not restore the position, so it ends after what was read.
    if (where == 'I') ReadStretch(1, 1, row, column - 1, false);
    else if (where == 'T') ReadStretch(1, 1, ScreenRows, ScreenColumns, false);
    else ReadStretch(row, column, ScreenRows, ScreenColumns, false);
  } else if (what == 'L') {
    if (where == 'I') ReadStretch(row, 1, row, column - 1, true);
    else if (where == 'T') ReadRow();
    else ReadStretch(row, column, row, ScreenColumns, true);
  } else {
    Field field = FieldAround();
    // The field read from its start includes the review column itself.
    if (where == 'I') ReadStretch(row, field.start, row, column, true);
    else if (where == 'T') ReadStretch(row, field.start, row, field.end, true);
    else ReadStretch(row, column, row, field.end, true);
  }
}

void Left() {
  if (column < 2) PlayBeep();
  else PlayCharacterSound(Cell(column - 1, row));
  // At column 1 the column becomes 0, and KeepInsideGrid puts it back with a second beep.
  --column;
}

// Answers false on Esc.
bool PlainKey(uint8_t key) {
  switch (key) {
    case 27: return false;
    case 13:
      // Enter moves to the next row's start without reading it; past the last row KeepInsideGrid
      // brings it back.
      ++row;
      column = 1;
      PlayClick();
      break;
    case 32: ReadRow(); break;
    case 8: Left(); break;
    case 9:
      // End + 2 steps over the boundary cell after the field: a field on 3..10 sends the column to
      // 12; beyond the grid it goes to the row's end.
      column = FieldAround().end + 2;
      if (column <= ScreenColumns) PlayClick();
      else column = EndOfRow(row);
      break;
    case 3: CopyScreen(); break;
    // Ctrl+K or Ctrl+L speak the row, then the column.
    case 11: case 12: Speak(std::to_string(row) + " " + std::to_string(column)); break;
    default:
      if (IsPlainLetter(key)) TwoLetterCommand(key);
      else Nonsense();
  }
  return true;
}

void ExtendedKey(uint8_t code) {
  switch (code) {
    case 75: Left(); break;
    case 77:
      // The cell under the column is sounded before moving right; past the grid it reads as a
      // blank.
      if (column > kPastRow) PlayBeep();
      else PlayCharacterSound(Cell(column, row));
      ++column;
      break;
    case 72:
      --row;
      column = 1;
      if (row < 1) {
        PlayBeep();
        row = 1;
      } else {
        ReadRow();
      }
      break;
    case 80:
      ++row;
      column = 1;
      PlayClick();
      if (row > ScreenRows) {
        PlayBeep();
        row = ScreenRows;
      } else {
        ReadRow();
      }
      break;
    case 71: column = 1; break;
    case 79: column = EndOfRow(row); break;
    case 73:
      row = 1;
      column = 1;
      ReadRow();
      break;
    case 81:
      row = ScreenRows;
      column = 1;
      ReadRow();
      break;
    case 132: GoToLetter(false); break;
    case 118: GoToLetter(true); break;
    case 115: PreviousWord(); break;
    case 116: NextWord(); break;
    case 15:
      // Start - 2 lands before the boundary cell preceding the field: a field on 12..20 sends the
      // column to 10.
      column = FieldAround().start - 2;
      PlayClick();
      break;
    case 59:
      // A waiting key with an engine active skips the word; near the row's end the column goes to
      // the end of the row.
      if (!(ConsoleKeyReady() && EngineActive())) ReadNextWord();
      if (column > ScreenColumns - 1) {
        PlayClick();
        column = EndOfRow(row);
      }
      break;
    case 94: {
      Field field = FieldAround();
      ReadStretch(row, field.start, row, field.end, true);
      break;
    }
    case 63: Search(); break;
    case 98: SearchAgain(); break;
    case 64: GoToRowAndColumn(); break;
    default: Nonsense();
  }
}

// Each correction beeps and discards keys typed ahead; the column may rest on kPastRow, and only
// beyond it is pulled back to the last column.
void KeepInsideGrid() {
  auto clamp = [](int& value, bool outside, int inside) {
    if (!outside) return;
    PlayBeep();
    FlushKeys();
    value = inside;
  };
  clamp(column, column < 1, 1);
  clamp(column, column > kPastRow, ScreenColumns);
  clamp(row, row < 1, 1);
  clamp(row, row > ScreenRows, ScreenRows);
}

}  // namespace

void ScreenReview() {
  PlayBeep();
  // Review starts at the console cursor, which is put back there when Esc ends the mode.
  const int saved_column = ConsoleColumn(), saved_row = ConsoleRow();
  column = saved_column;
  row = saved_row;
  for (;;) {
    ConsoleGoTo(column, row);
    uint8_t key = ConsoleGetKey();
    if (key == 0) {
      ExtendedKey(ConsoleGetKey());
    } else if (!PlainKey(key)) {
      break;
    }
    KeepInsideGrid();
  }
  PlayBeep();
  PlayBeep();
  ConsoleGoTo(saved_column, saved_row);
}


}  // namespace korale
