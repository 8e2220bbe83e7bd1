// Keyboard and line input. GetKey and FlushKeys sit on the key queue; the line
// editor holds one field of text padded with blanks to its maximum length, draws
// the visible part on one row and talks all the time: it names characters as
// the cursor passes them, reads words and the whole field, announces deletions
// with recorded words, copies, pastes, dials touch tones and opens the word
// under the cursor. Positions in the field are 1-based; the cursor may stand
// one past the last character.
#include "console/keyboard.h"

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/screen_review.h"
#include "console/settings.h"
#include "console/speech.h"
#include "platform/platform.h"
#include "voice/number_reader.h"

namespace korale {

namespace {

constexpr int kLongestField = 2048;
constexpr size_t kLongestWord = 255;

void WaitWhileSpeechBusy() {
  while (SpeechBusy()) WaitQueueMessage();
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128; }

unsigned char Upper(unsigned char c) { return static_cast<unsigned char>(UpperCaseLatin1(std::string(1, static_cast<char>(c)))[0]); }

// Words made of these consonants alone are spelled (CPF, RJ), others are read.
bool ConsonantsOnly(std::string_view word) {
  static constexpr std::string_view kConsonants = "BCDFGHJKLMNPQRSTVXZ";
  for (unsigned char c : word)
    if (kConsonants.find(static_cast<char>(Upper(c))) == std::string_view::npos) return false;
  return true;
}

std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Characters that surround addresses and file names in running text.
bool IsWordWrapper(unsigned char c) {
  static constexpr std::string_view kWrappers = "(*-.<=>[_{\"";
  return kWrappers.find(static_cast<char>(c)) != std::string_view::npos;
}

// After a word also the closing brackets and punctuation of the sentence it
// stands in: "(veja www.x.org)," opens www.x.org. A closing bracket that one
// inside the word opened stays: www.x.org/f(1).
bool EndsWithStrayCharacter(std::string_view word) {
  unsigned char last = word.back();
  if (IsWordWrapper(last) || last == ',' || last == ';') return true;
  static constexpr std::string_view kClosing = ")]}", kOpening = "([{";
  size_t kind = kClosing.find(static_cast<char>(last));
  if (kind == std::string_view::npos) return false;
  return std::count(word.begin(), word.end(), kOpening[kind]) < std::count(word.begin(), word.end(), kClosing[kind]);
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// One call of the line editor.
struct Editor {
  std::string text;  // exactly `max` characters while editing
  int column, row, max, width;
  bool edit;
  int cursor = 1;
  int first = 1;
  int anchor = 0, selection_end = 0;
  bool first_key = true;
  std::string starting;

  unsigned char At(int position) const { return static_cast<unsigned char>(text[position - 1]); }

  // An empty selection counts as none, so a second Shift+Delete deletes again.
  bool HasSelection() const { return anchor != 0 && selection_end != 0 && anchor != selection_end; }
  int SelectionStart() const { return std::min(anchor, selection_end); }
  int SelectionEnd() const { return std::max(anchor, selection_end); }
  void ClearSelection() { anchor = selection_end = 0; }

  int EndOfText() const {
    int position = max;
    while (position >= 1 && At(position) == ' ') --position;
    return position + 1;
  }

  void Draw() {
    if (cursor < first) first = cursor;
    if (cursor - first > width) first = cursor - width;
    ConsoleGoTo(column, row);
    const uint8_t saved = CurrentAttribute;
    int from = first, to = std::min(first + width, max + 1);  // [from, to)
    auto write = [&](int a, int b, bool selected) {
      if (a >= b) return;
      CurrentAttribute = saved;
      if (selected) ConsoleBackColor(8);
      ConsoleWrite(std::string_view(text).substr(a - 1, b - a));
    };
    if (HasSelection()) {
      int s = std::clamp(SelectionStart(), from, to), e = std::clamp(SelectionEnd(), from, to);
      write(from, s, false);
      write(s, e, true);
      write(e, to, false);
    } else {
      write(from, to, false);
    }
    CurrentAttribute = saved;
    if (width < ScreenColumns) ConsoleClearToLineEnd();
  }

  void PlaceCursor() { ConsoleGoTo(column + cursor - first, row); }

  void Blank() { text.assign(static_cast<size_t>(max), ' '); }

  bool NonBlankFromCursor() const {
    for (int p = cursor; p <= max; ++p)
      if (At(p) != ' ') return true;
    return false;
  }

  // Typing over a proposed value replaces it; moving and editing keep it.
  void FirstKeyRule(unsigned char key) {
    if (!first_key || !NonBlankFromCursor()) return;
    PlayClick();
    PlayClick();
    if (key >= 32 && edit) Blank();
  }

  void Type(unsigned char c) {
    if (!edit) return;
    if (cursor > max) {
      PlayBeep();
      return;
    }
    text.insert(static_cast<size_t>(cursor - 1), 1, static_cast<char>(c));
    text.pop_back();
    ConsoleWriteChar(c);
    if (echoTypedCharacters) PlayCharacterSound(c);
    ++cursor;
  }

  void DeleteUnderCursor(bool say_delete) {
    if (!edit) return;
    if (cursor > max) {
      if (say_delete) PlayRecordedSound("_DEL");
      return;
    }
    unsigned char removed = At(cursor);
    text.erase(static_cast<size_t>(cursor - 1), 1);
    text += ' ';
    Draw();
    if (say_delete) PlayRecordedSound("_DEL");
    PlayCharacterSound(removed);
  }

  // Ctrl+Left, on the text with " @" in front as a stop: index j of that
  // text is field position j - 1.
  void PreviousWord() {
    std::string t = " @" + text;
    auto at = [&](int j) { return static_cast<unsigned char>(t[static_cast<size_t>(j)]); };
    int j = cursor;  // one step left of the cursor's index cursor + 1
    while (j > 1 && at(j) == ' ') --j;
    if (IsDigit(at(j))) {
      while (j > 0 && IsDigit(at(j))) --j;
    } else {
      --j;
      while (j > 0 && IsLetter(at(j))) --j;
    }
    int position = j;  // the position right of where the moving stopped
    if (position < 1) {
      cursor = 1;
      PlayBeep();
    } else {
      cursor = position;
      PlayClick();
    }
  }

  // Ctrl+Right, on the text with " @" appended as a stop.
  void NextWord() {
    std::string t = text + " @";
    auto at = [&](int j) { return static_cast<unsigned char>(t[static_cast<size_t>(j)]); };
    int j = cursor - 1;
    if (at(j) != ' ') {
      bool digit = IsDigit(at(j));
      ++j;
      if (digit) {
        while (IsDigit(at(j))) ++j;
      } else {
        while (IsLetter(at(j))) ++j;
      }
    }
    while (at(j) == ' ') ++j;
    if (j >= max) {
      cursor = EndOfText();
      PlayBeep();
    } else {
      cursor = j + 1;
      PlayClick();
    }
  }

  // F1: numbers are said as numbers, words of consonants only are spelled.
  void ReadNextWord() {
    int p = cursor;
    while (p <= max && At(p) == ' ') ++p;
    if (p > max) {
      PlayBeep();
      return;
    }
    int start = p;
    unsigned char c = Upper(At(p));
    if (IsDigit(c) || c == '-') {
      ++p;
      while (p <= max && IsDigit(At(p))) ++p;
      Speak(std::string_view(text).substr(start - 1, p - start));
    } else if ((c >= 'A' && c <= 'Z') || c >= 128) {
      while (p <= max && IsLetter(At(p))) ++p;
      std::string_view word = std::string_view(text).substr(start - 1, p - start);
      if (ConsonantsOnly(word)) SpellText(word);
      else Speak(word);
    } else {
      ++p;
      SpellText(std::string_view(text).substr(start - 1, 1));
    }
    cursor = p;
  }

  // F12: a blank under the cursor belongs to the word on its left.
  std::string WordAtCursor() const {
    int s = cursor, e = cursor;  // [s, e)
    while (s > 1 && At(s - 1) != ' ') --s;
    while (e <= max && At(e) != ' ') ++e;
    std::string word = text.substr(static_cast<size_t>(s - 1), static_cast<size_t>(e - s));
    while (!word.empty() && IsWordWrapper(static_cast<unsigned char>(word.front()))) word.erase(0, 1);
    while (!word.empty() && EndsWithStrayCharacter(word)) word.pop_back();
    return word;
  }

  void DeleteWordBefore() {
    if (cursor > 1 && At(cursor - 1) != ' ') PreviousWord();
    int a = cursor;
    NextWord();
    int b = cursor;
    PreviousWord();
    for (int i = 0; i < b - a; ++i) DeleteUnderCursor(i == 0);
  }

  void Copy() {
    if (HasSelection()) {
      ConsoleCopy(std::string_view(text).substr(SelectionStart() - 1, SelectionEnd() - SelectionStart()));
    } else {
      ConsoleCopy(WithoutTrailingBlanks(text) + "\r\n");
    }
  }

  void Paste() {
    if (!edit) return;
    std::optional<std::string> clip = ConsolePaste(static_cast<size_t>(max) + 1);
    if (!clip) return;
    std::string pasted = clip->substr(0, clip->find_first_of("\r\n"));
    if (pasted.empty()) return;
    if (first_key) {
      PlayClick();
      PlayClick();
      Blank();
    }
    int from = cursor, to = cursor;
    if (HasSelection()) {
      from = SelectionStart();
      to = SelectionEnd();
      cursor = from;
    }
    std::string joined = text.substr(0, static_cast<size_t>(from - 1)) + pasted + text.substr(static_cast<size_t>(to - 1));
    joined.resize(static_cast<size_t>(max), ' ');
    text = joined;
    anchor = cursor;
    selection_end = cursor + static_cast<int>(pasted.size());
  }

  void ChangeSpeed() {
    PlayRecordedSound("_VELOC");
    uint8_t key;
    do {
      key = ConsoleGetKey();
      StopSpeech();
      PlayCharacterSound(key);
    } while (ConsoleKeyReady());
    if (key == 27 || key == 13) return;
    std::string directory = SoundDirectory();
    EndSpeech();
    StartSpeech(key - '0', directory);
  }

  // Answers the ending code, or -1 to go on editing.
  int Extended(uint8_t code, bool shift) {
    if (!shift && code != 254 && code != 255) ClearSelection();
    if (shift && anchor == 0) anchor = cursor;
    int ending = -1;
    switch (code) {
      case 59: ReadNextWord(); break;
      case 62:
        echoTypedCharacters = !echoTypedCharacters;
        PlayRecordedSound(echoTypedCharacters ? "_FALACI" : "_FALDLG");
        break;
      case 66: SayCurrentTime(); break;
      case 70: {
        std::string word = WordAtCursor();
        if (word.empty()) PlayBeep();
        else OpenWord(word);
        break;
      }
      case 71: cursor = 1; break;
      case 75:
        if (cursor == 1) {
          PlayBeep();
        } else {
          --cursor;
          PlayCharacterSound(At(cursor));
        }
        break;
      case 77:
        if (cursor > max) {
          PlayBeep();
        } else {
          unsigned char c = At(cursor);
          bool latin = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
          if (latin && ConsoleKeyHeld(VKEY_MENU)) PlayRecordedSound("_FON" + std::to_string(c));
          else PlayCharacterSound(c);
          ++cursor;
        }
        break;
      case 79: cursor = EndOfText(); break;
      case 83:
        if (HasSelection()) {
          int start = SelectionStart(), count = SelectionEnd() - start;
          cursor = start;
          PlayRecordedSound("_DEL");
          for (int i = 0; i < count; ++i) DeleteUnderCursor(false);
          anchor = selection_end = start;
        } else {
          DeleteUnderCursor(true);
        }
        break;
      case 94: Speak(WithoutTrailingBlanks(text)); break;
      case 97: ChangeSpeed(); break;
      case 101: SayCurrentDate(); break;
      case 102:
        if (ConsoleKeyHeld(VKEY_MENU)) ScreenReview();
        else ending = code;
        break;
      case 115: PreviousWord(); break;
      case 116: NextWord(); break;
      case 254: Paste(); break;
      case 255: Copy(); break;
      default:
        if (code < 120 || code > 129) ending = code;
    }
    if (shift) selection_end = cursor;
    return ending;
  }

  int Ordinary(uint8_t key) {
    if (key != 3 && key != 22 && key != 222 && key != 223) ClearSelection();
    switch (key) {
      case 3: Copy(); break;
      case 4:
        if (edit) {
          for (int p = cursor; p <= max; ++p) text[static_cast<size_t>(p - 1)] = ' ';
          PlayRecordedSound("_APFCPO");
        }
        break;
      case 8:
        if (cursor == 1) {
          PlayBeep();
        } else {
          --cursor;
          DeleteUnderCursor(true);
        }
        break;
      case 9: case 10: case 13: case 27: return key;
      case 11: Speak(std::to_string(cursor)); break;
      case 19:
        if (edit) {
          text = text.substr(static_cast<size_t>(cursor - 1));
          text.resize(static_cast<size_t>(max), ' ');
          cursor = 1;
          PlayRecordedSound("_APICPO");
        }
        break;
      case 21:
        if (edit) {
          text = starting;
          cursor = 1;
          PlayBeep();
          PlayBeep();
          PlayBeep();
        }
        break;
      case 22: Paste(); break;
      case 25:
        if (edit) {
          Blank();
          PlayRecordedSound("_CPOAPA");
          cursor = 1;
        }
        break;
      case 28: PlayTouchTones(text); break;
      case 127: DeleteWordBefore(); break;
      case 222:
        WaitWhileSpeechBusy();
        Speak(WithoutTrailingBlanks(text));
        break;
      case 223: break;
      default:
        FirstKeyRule(key);
        if (key >= 32) Type(key);
    }
    return -1;
  }

  int Run() {
    for (;;) {
      Draw();
      PlaceCursor();
      uint8_t byte = ConsoleGetKey();
      StopSpeech();
      bool shift = ConsoleKeyHeld(VKEY_SHIFT);
      int ending;
      if (byte == 0) {
        uint8_t code = ConsoleGetKey();
        // AltGr on Q, W and E: the character it makes follows the code.
        if (code == 16 || code == 17 || code == 18) ending = Ordinary(ConsoleGetKey());
        else ending = Extended(code, shift);
      } else {
        ending = Ordinary(byte);
      }
      first_key = false;
      if (ending >= 0) return ending;
    }
  }
};

}  // namespace

KeyPress GetKey() {
  for (;;) {
    WaitWhileSpeechBusy();
    KeyPress key;
    key.character = ConsoleGetKey();
    if (key.character == 0) {
      key.extended = ConsoleGetKey();
      if (key.extended == 16 || key.extended == 17 || key.extended == 18) key.character = ConsoleGetKey();
    }
    if (key.character == 0 && key.extended == 66) {
      SayCurrentTime();
      continue;
    }
    if (key.character >= 32 && key.character != 222 && key.character != 223) {
      PlayCharacterSound(key.character);
      Write(std::string(1, static_cast<char>(key.character)));
    }
    return key;
  }
}

void FlushKeys() {
  while (ConsoleKeyReady()) ConsoleGetKey();
}

int EditField(std::string& text, int column, int row, int max_length, int visible_width, bool edit_commands) {
  Editor editor;
  editor.max = std::clamp(max_length, 0, kLongestField);
  editor.width = std::clamp(visible_width, 0, editor.max);
  // On the last row the cursor must never pass the window's last column.
  if (row == ScreenRows && column + editor.width > ScreenColumns && editor.width > 0) --editor.width;
  editor.column = column;
  editor.row = row;
  editor.edit = edit_commands;
  editor.text = text.substr(0, static_cast<size_t>(editor.max));
  editor.text.resize(static_cast<size_t>(editor.max), ' ');
  editor.starting = editor.text;

  int ending = editor.Run();

  ConsoleGoTo(column, row);
  ConsoleWrite(std::string_view(editor.text).substr(0, static_cast<size_t>(editor.width)));
  ConsoleGoTo(column, row);
  text = WithoutTrailingBlanks(editor.text);
  return ending;
}

std::string ReadLine() {
  std::string text;
  int column = ConsoleColumn(), row = ConsoleRow();
  int ending = EditField(text, column, row, 255, ScreenColumns - 1 - column, true);
  if (ending == 27) {
    ConsoleGoTo(column, row);
    ConsoleWrite(std::string(text.size(), ' '));
    ConsoleGoTo(column, row);
    text.clear();
  }
  WriteLine();
  return text;
}

void OpenWord(std::string_view given) {
  std::string word(given.substr(0, kLongestWord));
  if (word.empty()) return;
  std::vector<std::string> argv;
  std::string document;  // opened by the desktop when no program is set
  if (StartsWith(word, "http://") || StartsWith(word, "https://") || StartsWith(word, "www.")) {
    argv = SplitProgramText(ReadSetting("KORALE", "PROG.HTM"));
    // The desktop's handler needs the scheme that a browser would assume.
    document = StartsWith(word, "www.") ? "http://" + word : word;
  } else {
    size_t dot = word.find('.');
    std::string extension = UpperCaseLatin1(dot == std::string::npos ? word.substr(0, 3) : word.substr(dot + 1, 3));
    if (extension == "EXE" || extension == "COM") {
      // The word is the program, relative to the current directory unless absolute.
      argv = {word[0] == '/' ? word : "./" + word};
    } else {
      argv = SplitProgramText(ReadSetting("KORALE", "PROG." + extension));
      document = word;
    }
  }
  if (!argv.empty() && !document.empty()) argv.push_back(word);
  WaitWhileSpeechBusy();
  // A program or document that cannot be opened says nothing.
  if (argv.empty()) OpenWithDesktop(document);
  else StartDetached(argv);
  WaitWhileSpeechBusy();
}

}  // namespace korale
