// The terminal's keyboard. A terminal sends a character key as its UTF-8
// bytes, Ctrl with a letter as a control byte, Alt as an ESC before the key,
// and the other keys as escape sequences: CSI and SS3 forms with an optional
// modifier parameter (xterm), CSI 27;mod;code~ (xterm's modifyOtherKeys), and
// CSI code u with press, repeat and release events (the kitty keyboard
// protocol, which reports every key, so Braille chords work). Each becomes the
// messages a Windows keyboard sends for the key; where the terminal reports no
// release, the key is pressed and released at once.
#include "platform/terminal_keys.h"

#include <algorithm>

namespace korale {

namespace {

constexpr int VKEY_CLEAR = 12;
constexpr int VKEY_PAUSE = 19;
constexpr int VKEY_CAPITAL = 20;
constexpr int VKEY_SNAPSHOT = 44;
constexpr int VKEY_LWIN = 91;
constexpr int VKEY_APPS = 93;
constexpr int VKEY_NUMPAD0 = 96;
constexpr int VKEY_MULTIPLY = 106;
constexpr int VKEY_ADD = 107;
constexpr int VKEY_SEPARATOR = 108;
constexpr int VKEY_SUBTRACT = 109;
constexpr int VKEY_DECIMAL = 110;
constexpr int VKEY_DIVIDE = 111;
constexpr int VKEY_NUMLOCK = 144;
constexpr int VKEY_SCROLL = 145;

// Longest escape sequence kept while waiting for its end; past it, the bytes
// are garbage and are dropped.
constexpr size_t kLongestSequence = 64;

enum class KeyEvent { Tap, Press, Repeat, Release };

struct Modifiers {
  bool shift = false, ctrl = false, alt = false, caps = false;
};

// xterm and kitty give the modifiers as 1 + a set of bits.
Modifiers DecodeModifiers(long value) {
  Modifiers m;
  if (value < 1) return m;
  long bits = value - 1;
  m.shift = bits & 1;
  m.alt = bits & 2;
  m.ctrl = bits & 4;
  m.caps = bits & 64;
  return m;
}

// Keys written as CSI [1;mod] letter or SS3 letter.
struct LetterKey {
  char final;
  int vk;
};
constexpr LetterKey kLetterKeys[] = {
  {'A', VKEY_UP},    {'B', VKEY_DOWN}, {'C', VKEY_RIGHT},  {'D', VKEY_LEFT},      {'H', VKEY_HOME},
  {'F', VKEY_END},   {'E', VKEY_CLEAR}, {'P', VKEY_F1},    {'Q', VKEY_F1 + 1},    {'R', VKEY_F1 + 2},
  {'S', VKEY_F1 + 3},
};

// Keys written as CSI number [;mod] ~.
struct NumberKey {
  int number;
  int vk;
};
constexpr NumberKey kNumberKeys[] = {
  {1, VKEY_HOME},       {2, VKEY_INSERT},     {3, VKEY_DELETE},     {4, VKEY_END},
  {5, VKEY_PRIOR},      {6, VKEY_NEXT},       {7, VKEY_HOME},       {8, VKEY_END},
  {11, VKEY_F1},        {12, VKEY_F1 + 1},    {13, VKEY_F1 + 2},    {14, VKEY_F1 + 3},
  {15, VKEY_F1 + 4},    {17, VKEY_F1 + 5},    {18, VKEY_F1 + 6},    {19, VKEY_F1 + 7},
  {20, VKEY_F1 + 8},    {21, VKEY_F10},       {23, VKEY_F11},       {24, VKEY_F12},
  {29, VKEY_APPS},      {57427, VKEY_CLEAR},
};

// The kitty protocol's codes for keys that type no character of their own;
// ch is the character a key types when the terminal sends no text, or -1.
struct KittyKey {
  long code;
  int vk;
  int ch;
};
constexpr KittyKey kKittyKeys[] = {
  {57358, VKEY_CAPITAL, -1},  {57359, VKEY_SCROLL, -1},    {57360, VKEY_NUMLOCK, -1},
  {57361, VKEY_SNAPSHOT, -1}, {57362, VKEY_PAUSE, -1},     {57363, VKEY_APPS, -1},
  {57399, VKEY_NUMPAD0, '0'}, {57400, VKEY_NUMPAD0 + 1, '1'}, {57401, VKEY_NUMPAD0 + 2, '2'},
  {57402, VKEY_NUMPAD0 + 3, '3'}, {57403, VKEY_NUMPAD0 + 4, '4'}, {57404, VKEY_NUMPAD0 + 5, '5'},
  {57405, VKEY_NUMPAD0 + 6, '6'}, {57406, VKEY_NUMPAD0 + 7, '7'}, {57407, VKEY_NUMPAD0 + 8, '8'},
  {57408, VKEY_NUMPAD0 + 9, '9'}, {57409, VKEY_DECIMAL, '.'}, {57410, VKEY_DIVIDE, '/'},
  {57411, VKEY_MULTIPLY, '*'}, {57412, VKEY_SUBTRACT, '-'}, {57413, VKEY_ADD, '+'},
  {57414, VKEY_RETURN, 13},   {57415, 0, '='},           {57416, VKEY_SEPARATOR, ','},
  {57417, VKEY_LEFT, -1},     {57418, VKEY_RIGHT, -1},     {57419, VKEY_UP, -1},
  {57420, VKEY_DOWN, -1},     {57421, VKEY_PRIOR, -1},     {57422, VKEY_NEXT, -1},
  {57423, VKEY_HOME, -1},     {57424, VKEY_END, -1},       {57425, VKEY_INSERT, -1},
  {57426, VKEY_DELETE, -1},   {57427, VKEY_CLEAR, -1},
  {57441, VKEY_SHIFT, -1},    {57442, VKEY_CONTROL, -1},   {57443, VKEY_MENU, -1},
  {57444, VKEY_LWIN, -1},     {57447, VKEY_SHIFT, -1},     {57448, VKEY_CONTROL, -1},
  {57449, VKEY_MENU, -1},     {57450, VKEY_LWIN + 1, -1},
};

// Keypad keys in SS3 form (the keypad's application mode).
struct KeypadKey {
  char final;
  int vk;
  int ch;
};
constexpr KeypadKey kKeypadKeys[] = {
  {'M', VKEY_RETURN, 13},     {'j', VKEY_MULTIPLY, '*'},  {'k', VKEY_ADD, '+'},
  {'l', VKEY_SEPARATOR, ','}, {'m', VKEY_SUBTRACT, '-'},  {'n', VKEY_DECIMAL, '.'},
  {'o', VKEY_DIVIDE, '/'},    {'X', 0, '='},
};

void Post(std::vector<Message>& out, MessageKind kind, int code, const Modifiers& m) {
  out.push_back(Message{kind, code, m.shift, m.ctrl, m.alt});
}

// The messages of one key. Alt without Ctrl types no character: Windows sends
// those keys as system keys. Alt+F4 asks the window to close.
void EmitKey(std::vector<Message>& out, int vk, int ch, const Modifiers& m, KeyEvent event) {
  if (event != KeyEvent::Release) {
    Post(out, MessageKind::KeyDown, vk, m);
    if (ch >= 0 && !(m.alt && !m.ctrl)) Post(out, MessageKind::Char, ch, m);
    if (vk == VKEY_F1 + 3 && m.alt && !m.ctrl && event != KeyEvent::Repeat) {
      out.push_back(Message{MessageKind::Close});
    }
  }
  if (event == KeyEvent::Tap || event == KeyEvent::Release) Post(out, MessageKind::KeyUp, vk, m);
}

int Cp1252Of(char32_t c) {
  int b = UnicodeToCp1252(c);
  return b < 0 ? '?' : b;
}

int VirtualKeyOfCode(char32_t key) {
  if (key >= 'a' && key <= 'z') return static_cast<int>(key) - 32;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == ' ') return static_cast<int>(key);
  switch (key) {
    case 13: return VKEY_RETURN;
    case 9: return VKEY_TAB;
    case 27: return VKEY_ESCAPE;
    case 8:
    case 127: return VKEY_BACK;
    default: return 0;
  }
}

// The character a key types with Ctrl held: the control code of a letter and
// of [ \ ], and the keys that keep their own (Enter, Backspace, Tab...).
int CtrlCharacter(char32_t key) {
  if (key >= 'a' && key <= 'z') return static_cast<int>(key - 'a' + 1);
  if (key >= 'A' && key <= 'Z') return static_cast<int>(key - 'A' + 1);
  switch (key) {
    case '[': return 27;
    case '\\': return 28;
    case ']': return 29;
    case 8:
    case 127: return 8;
    case 9:
    case 13:
    case 27:
    case 32: return static_cast<int>(key);
    default: return -1;
  }
}

char32_t WithCase(char32_t c, bool upper) {
  if (!upper) return c;
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  return c;
}

bool PrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// A key given by its Unicode code (kitty, modifyOtherKeys): the unshifted key,
// the shifted one when reported, and the text it types when reported.
void EmitCodePoint(std::vector<Message>& out, long key, long shifted, const std::vector<long>& text,
                   const Modifiers& m, KeyEvent event) {
  for (const KittyKey& k : kKittyKeys) {
    if (k.code != key) continue;
    int vk = k.vk;
    if (vk == VKEY_PAUSE && m.ctrl) vk = VKEY_CANCEL;  // Ctrl+Break
    int ch = k.ch;
    if (!text.empty() && text[0] > 0) ch = Cp1252Of(static_cast<char32_t>(text[0]));
    EmitKey(out, vk, m.ctrl && ch != 13 ? -1 : ch, m, event);
    return;
  }
  if (key < 0 || key > 0x10FFFF || PrivateUse(static_cast<char32_t>(key))) return;
  char32_t code = static_cast<char32_t>(key);
  int vk = VirtualKeyOfCode(code);
  int ch = -1;
  if (!text.empty() && text[0] > 0) {
    ch = Cp1252Of(static_cast<char32_t>(text[0]));
  } else if (m.ctrl) {
    // Ctrl with Alt is AltGr on Windows: a character only when the terminal says it typed one.
    if (!m.alt) ch = CtrlCharacter(code);
  } else if (code == 8 || code == 127) {
    ch = 8;
  } else if (code == 9 || code == 13 || code == 27 || code >= 32) {
    char32_t c = m.shift && shifted > 0 ? static_cast<char32_t>(shifted) : WithCase(code, m.shift != m.caps);
    ch = Cp1252Of(c);
  }
  EmitKey(out, vk, ch, m, event);
  if (event != KeyEvent::Release && !(m.alt && !m.ctrl)) {
    for (size_t i = 1; i < text.size(); ++i) {
      if (text[i] > 0) Post(out, MessageKind::Char, Cp1252Of(static_cast<char32_t>(text[i])), m);
    }
  }
}

// A control byte from the keyboard, alone or after ESC (Alt).
void EmitControl(const TerminalKeyReader& reader, uint8_t b, Modifiers m, std::vector<Message>& out) {
  if (b == reader.backspace) {
    EmitKey(out, VKEY_BACK, 8, m, KeyEvent::Tap);
  } else if (b == 8) {
    m.ctrl = true;  // Backspace sends DEL here, so ^H is Ctrl+Backspace
    EmitKey(out, VKEY_BACK, 8, m, KeyEvent::Tap);
  } else if (b == 127) {
    EmitKey(out, VKEY_DELETE, -1, m, KeyEvent::Tap);
  } else if (b == 13) {
    EmitKey(out, VKEY_RETURN, 13, m, KeyEvent::Tap);
  } else if (b == 9) {
    EmitKey(out, VKEY_TAB, 9, m, KeyEvent::Tap);
  } else if (b == 27) {
    EmitKey(out, VKEY_ESCAPE, 27, m, KeyEvent::Tap);
  } else if (b == 0) {
    m.ctrl = true;
    EmitKey(out, VKEY_SPACE, m.alt ? -1 : 32, m, KeyEvent::Tap);
  } else if (b <= 26) {
    m.ctrl = true;
    EmitKey(out, 'A' + b - 1, m.alt ? -1 : b, m, KeyEvent::Tap);
  } else {
    m.ctrl = true;
    EmitKey(out, 0, m.alt ? -1 : b, m, KeyEvent::Tap);
  }
}

// One character key: a control byte, or a character in UTF-8 (a byte that is
// not valid UTF-8 counts as Latin-1). 0 when the character is cut short.
size_t ParseCharacter(const TerminalKeyReader& reader, std::string_view s, Modifiers m,
                      std::vector<Message>& out) {
  uint8_t b = static_cast<uint8_t>(s[0]);
  if (b < 0x20 || b == 0x7F) {
    EmitControl(reader, b, m, out);
    return 1;
  }
  char32_t c = b;
  size_t length = 1;
  size_t expected = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
  if (expected > 1) {
    if (s.size() < expected) {
      bool could_continue = true;
      for (size_t i = 1; i < s.size(); ++i) could_continue &= (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80;
      if (could_continue) return 0;
    } else {
      char32_t decoded = b & (expected == 2 ? 0x1F : expected == 3 ? 0x0F : 0x07);
      bool valid = true;
      for (size_t i = 1; i < expected; ++i) {
        uint8_t k = static_cast<uint8_t>(s[i]);
        valid &= (k & 0xC0) == 0x80;
        decoded = (decoded << 6) | (k & 0x3F);
      }
      if (valid) {
        c = decoded;
        length = expected;
      }
    }
  }
  if (c >= 'A' && c <= 'Z') m.shift = true;
  EmitKey(out, VirtualKeyOfCode(c), Cp1252Of(c), m, KeyEvent::Tap);
  return length;
}

// Numbers of a CSI parameter text: fields split by ';', sub-fields by ':';
// an empty one is -1.
std::vector<std::vector<long>> SplitParameters(std::string_view text) {
  std::vector<std::vector<long>> fields(1, std::vector<long>(1, -1));
  for (char c : text) {
    if (c == ';') {
      fields.emplace_back(1, -1);
    } else if (c == ':') {
      fields.back().push_back(-1);
    } else if (c >= '0' && c <= '9') {
      long& v = fields.back().back();
      if (v < 0) v = 0;
      if (v < 100000000) v = v * 10 + (c - '0');
    }
  }
  return fields;
}

KeyEvent EventOf(const TerminalKeyReader& reader, long value) {
  switch (value) {
    case 1: return KeyEvent::Press;
    case 2: return KeyEvent::Repeat;
    case 3: return KeyEvent::Release;
    default: return reader.release_reports ? KeyEvent::Press : KeyEvent::Tap;
  }
}

bool EmitDescribed(const TerminalKeyReader& reader, std::string_view sequence, std::vector<Message>& out) {
  for (const TerminalKeyString& key : reader.described) {
    if (key.sequence != sequence) continue;
    Modifiers m;
    m.shift = key.shift;
    m.ctrl = key.ctrl;
    m.alt = key.alt;
    EmitKey(out, key.vk, -1, m, KeyEvent::Tap);
    return true;
  }
  return false;
}

void DecodeCsi(TerminalKeyReader& reader, std::string_view params, char final, std::vector<Message>& out) {
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') {
    // Answers of the terminal. CSI ? flags u: the kitty keyboard flags in force.
    if (params[0] == '?' && final == 'u') {
      long flags = SplitParameters(params.substr(1))[0][0];
      reader.release_reports = flags > 0 && (flags & 2) != 0;
    }
    return;
  }
  std::vector<std::vector<long>> fields = SplitParameters(params);
  auto field = [&](size_t i, size_t j) -> long {
    return i < fields.size() && j < fields[i].size() ? fields[i][j] : -1;
  };
  Modifiers m = DecodeModifiers(field(1, 0));
  KeyEvent event = EventOf(reader, field(1, 1));
  switch (final) {
    case 'u': {
      std::vector<long> text = fields.size() > 2 ? fields[2] : std::vector<long>();
      EmitCodePoint(out, field(0, 0), field(0, 1), text, m, event);
      return;
    }
    case '~':
    case '^':
    case '@': {
      long number = field(0, 0);
      if (number == 27 && final == '~') {
        // xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~
        EmitCodePoint(out, field(2, 0), -1, {}, m, KeyEvent::Tap);
        return;
      }
      if (final != '~') {  // rxvt: ^ is Ctrl, @ is Ctrl+Shift
        m.ctrl = true;
        m.shift = final == '@';
      }
      for (const NumberKey& key : kNumberKeys) {
        if (key.number == number) EmitKey(out, key.vk, -1, m, event);
      }
      return;
    }
    case 'I':
    case 'O':
      if (params.empty()) {
        out.push_back(Message{final == 'I' ? MessageKind::FocusGained : MessageKind::FocusLost});
      }
      return;
    case 'Z':
      m.shift = true;
      EmitKey(out, VKEY_TAB, 9, m, event);
      return;
    case 'a':
    case 'b':
    case 'c':
    case 'd': {  // rxvt: Shift with an arrow
      constexpr int arrows[] = {VKEY_UP, VKEY_DOWN, VKEY_RIGHT, VKEY_LEFT};
      m.shift = true;
      EmitKey(out, arrows[final - 'a'], -1, m, KeyEvent::Tap);
      return;
    }
    default:
      for (const LetterKey& key : kLetterKeys) {
        if (key.final == final && key.vk != VKEY_CLEAR) EmitKey(out, key.vk, -1, m, event);
      }
  }
}

size_t ParseCsi(TerminalKeyReader& reader, std::string_view s, std::vector<Message>& out) {
  size_t i = 2;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
  size_t params_end = i;
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
  if (i >= s.size()) return s.size() > kLongestSequence ? s.size() : 0;
  char final = s[i];
  if (final < 0x40 || final > 0x7E) {
    // Not a sequence after all: Alt with '['.
    Modifiers alt;
    alt.alt = true;
    return 1 + ParseCharacter(reader, s.substr(1, 1), alt, out);
  }
  if (final == '[' && i == 2) {
    // The Linux console's F1 to F5: ESC [ [ A to E.
    if (s.size() < 4) return 0;
    if (s[3] >= 'A' && s[3] <= 'E') EmitKey(out, VKEY_F1 + (s[3] - 'A'), -1, {}, KeyEvent::Tap);
    return 4;
  }
  if (EmitDescribed(reader, s.substr(0, i + 1), out)) return i + 1;
  if (params_end == i) DecodeCsi(reader, s.substr(2, params_end - 2), final, out);
  return i + 1;
}

size_t ParseSs3(TerminalKeyReader& reader, std::string_view s, std::vector<Message>& out) {
  size_t i = 2;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
  if (i >= s.size()) return s.size() > kLongestSequence ? s.size() : 0;
  char final = s[i];
  if (EmitDescribed(reader, s.substr(0, i + 1), out)) return i + 1;
  std::vector<std::vector<long>> fields = SplitParameters(s.substr(2, i - 2));
  Modifiers m = DecodeModifiers(fields.back()[0]);
  for (const LetterKey& key : kLetterKeys) {
    if (key.final == final) {
      if (key.vk != VKEY_CLEAR) EmitKey(out, key.vk, -1, m, KeyEvent::Tap);
      return i + 1;
    }
  }
  for (const KeypadKey& key : kKeypadKeys) {
    if (key.final == final) {
      EmitKey(out, key.vk, key.ch, m, KeyEvent::Tap);
      return i + 1;
    }
  }
  if (final >= 'p' && final <= 'y') {
    EmitKey(out, VKEY_NUMPAD0 + (final - 'p'), '0' + (final - 'p'), m, KeyEvent::Tap);
    return i + 1;
  }
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl with an arrow
    constexpr int arrows[] = {VKEY_UP, VKEY_DOWN, VKEY_RIGHT, VKEY_LEFT};
    m.ctrl = true;
    EmitKey(out, arrows[final - 'a'], -1, m, KeyEvent::Tap);
    return i + 1;
  }
  if (i == 2) {
    // Not a sequence: Alt+Shift+O, then the byte after it on its own.
    Modifiers alt;
    alt.alt = true;
    return 1 + ParseCharacter(reader, s.substr(1, 1), alt, out);
  }
  return i + 1;
}

// One key at the start of s; 0 when its bytes are not all there yet.
size_t ParseKey(TerminalKeyReader& reader, std::string_view s, std::vector<Message>& out) {
  if (s[0] != 0x1B) return ParseCharacter(reader, s, {}, out);
  if (s.size() == 1) return 0;
  if (s[1] == '[') return ParseCsi(reader, s, out);
  if (s[1] == 'O') return ParseSs3(reader, s, out);
  if (s[1] == 0x1B) {
    // ESC ESC: the Escape key twice, or Escape before a sequence.
    EmitKey(out, VKEY_ESCAPE, 27, {}, KeyEvent::Tap);
    return 1;
  }
  Modifiers alt;
  alt.alt = true;
  size_t used = ParseCharacter(reader, s.substr(1), alt, out);
  return used == 0 ? 0 : used + 1;
}

}  // namespace

void ReadTerminalKeys(TerminalKeyReader& reader, std::string_view bytes, std::vector<Message>& out) {
  reader.pending.append(bytes);
  size_t at = 0;
  while (at < reader.pending.size()) {
    size_t used = ParseKey(reader, std::string_view(reader.pending).substr(at), out);
    if (used == 0) break;
    at += used;
  }
  reader.pending.erase(0, at);
}

void FlushTerminalKeys(TerminalKeyReader& reader, std::vector<Message>& out) {
  while (!reader.pending.empty()) {
    std::string_view s = reader.pending;
    size_t used = ParseKey(reader, s, out);
    if (used == 0) {
      if (s[0] == 0x1B && s.size() == 1) {
        EmitKey(out, VKEY_ESCAPE, 27, {}, KeyEvent::Tap);
        used = 1;
      } else if (s[0] == 0x1B && s.size() == 2) {
        Modifiers alt;
        alt.alt = true;
        used = 1 + ParseCharacter(reader, s.substr(1), alt, out);
      }
      if (used == 0 || used > s.size()) used = s.size();
    }
    reader.pending.erase(0, used);
  }
}

}  // namespace korale
