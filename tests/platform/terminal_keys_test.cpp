/*
 * Tests that ReadTerminalKeys turns the bytes a terminal sends into Windows-style key messages:
 * key down, an optional char, and key up, with Shift, Ctrl and Alt flags. Each case feeds bytes to
 * a TerminalKeyReader and compares the messages, written out by Describe, to an expected text. The
 * reader keeps bytes it cannot yet decode in `pending` across calls, and FlushTerminalKeys empties
 * them as typed keys. Its settings (backspace byte, described sequences, release_reports) change
 * what the same bytes mean.
 */
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korale {
namespace {

// "down 39 S", "char 13 C", "up 39 S", "focus in", "close": one word list per message.
std::string Describe(const std::vector<Message>& messages) {
  std::string text;
  for (const Message& m : messages) {
    if (!text.empty()) text += ", ";
    // Key messages leave the switch with break so the modifier suffix is added; the other kinds
    // use continue, which moves the enclosing loop on to the next message and skips the suffix.
    switch (m.kind) {
      case MessageKind::KeyDown: text += "down " + std::to_string(m.code); break;
      case MessageKind::KeyUp: text += "up " + std::to_string(m.code); break;
      case MessageKind::Char: text += "char " + std::to_string(m.code); break;
      case MessageKind::FocusGained: text += "focus in"; continue;
      case MessageKind::FocusLost: text += "focus out"; continue;
      case MessageKind::Close: text += "close"; continue;
      default: text += "other"; continue;
    }
    // Modifier letters always come in S, C, A order after one space, so Shift+Ctrl gives "down 65
    // SC" and a key without modifiers gives just "down 65".
    if (m.shift || m.ctrl || m.alt) text += ' ';
    if (m.shift) text += 'S';
    if (m.ctrl) text += 'C';
    if (m.alt) text += 'A';
  }
  return text;
}

// A new vector on each call means the result shows only this call's messages, while the reader's
// state carries over to the next call.
std::string Read(TerminalKeyReader& reader, std::string_view bytes) {
  std::vector<Message> out;
  ReadTerminalKeys(reader, bytes, out);
  return Describe(out);
}

// `name` is used only to label failures; an empty `messages` means the bytes must give no message
// at all.
struct Case {
  const char* name;
  std::string bytes;
  const char* messages;
};

TEST(TerminalKeys, EachSequenceBecomesTheWindowsKeyMessages) {
  const Case cases[] = {
    {"plain letter", "a", "down 65, char 97, up 65"},
    {"capital letter holds Shift", "A", "down 65 S, char 65 S, up 65 S"},
    {"UTF-8 letter in Windows-1252", "\xC3\xA7", "down 0, char 231, up 0"},
    {"character outside Windows-1252", "\xE2\x82\xAC\xE2\x86\x92", "down 0, char 128, up 0, down 0, char 63, up 0"},
    {"stray byte is Latin-1", "\xE9x", "down 0, char 233, up 0, down 88, char 120, up 88"},
    {"Enter", "\r", "down 13, char 13, up 13"},
    {"Ctrl+J", "\n", "down 74 C, char 10 C, up 74 C"},
    {"Backspace sends DEL", "\x7F", "down 8, char 8, up 8"},
    {"Ctrl+Backspace sends ^H", "\x08", "down 8 C, char 8 C, up 8 C"},
    {"Ctrl+letter", "\x01", "down 65 C, char 1 C, up 65 C"},
    {"Tab", "\t", "down 9, char 9, up 9"},
    {"Alt+letter types nothing", "\x1bx", "down 88 A, up 88 A"},
    {"Ctrl+Alt+letter", "\x1b\x06", "down 70 CA, up 70 CA"},
    {"Escape before a sequence", "\x1b\x1b[A", "down 27, char 27, up 27, down 38, up 38"},
    {"F1", "\x1bOP", "down 112, up 112"},
    {"F1 in CSI form", "\x1b[11~", "down 112, up 112"},
    {"Ctrl+F1", "\x1b[1;5P", "down 112 C, up 112 C"},
    {"Shift+F5", "\x1b[15;2~", "down 116 S, up 116 S"},
    {"Ctrl+F12", "\x1b[24;5~", "down 123 C, up 123 C"},
    {"Ctrl+Alt+F11", "\x1b[23;7~", "down 122 CA, up 122 CA"},
    {"Linux console F3", "\x1b[[C", "down 114, up 114"},
    {"Shift+Right", "\x1b[1;2C", "down 39 S, up 39 S"},
    {"Ctrl+Home", "\x1b[1;5H", "down 36 C, up 36 C"},
    {"arrow in application mode", "\x1bOB", "down 40, up 40"},
    {"Ctrl+PgUp", "\x1b[5;5~", "down 33 C, up 33 C"},
    {"Shift+Insert", "\x1b[2;2~", "down 45 S, up 45 S"},
    {"Delete", "\x1b[3~", "down 46, up 46"},
    {"Shift+Tab", "\x1b[Z", "down 9 S, char 9 S, up 9 S"},
    {"Alt+F4 closes", "\x1b[1;3S", "down 115 A, close, up 115 A"},
    {"modifyOtherKeys Ctrl+Enter", "\x1b[27;5;13~", "down 13 C, char 13 C, up 13 C"},
    {"modifyOtherKeys Ctrl+Shift+A", "\x1b[27;6;65~", "down 65 SC, char 1 SC, up 65 SC"},
    {"CSI u Ctrl+Enter", "\x1b[13;5u", "down 13 C, char 13 C, up 13 C"},
    {"CSI u Ctrl+Backspace", "\x1b[127;5u", "down 8 C, char 8 C, up 8 C"},
    {"kitty Shift+a with shifted key", "\x1b[97:65;2u", "down 65 S, char 65 S, up 65 S"},
    {"kitty text field", "\x1b[113;1;64u", "down 81, char 64, up 81"},
    {"kitty keypad Enter", "\x1b[57414u", "down 13, char 13, up 13"},
    {"kitty Ctrl+Pause is Ctrl+Break", "\x1b[57362;5u", "down 3 C, up 3 C"},
    {"keypad digit", "\x1bOq", "down 97, char 49, up 97"},
    {"focus reports", "\x1b[I\x1b[O", "focus in, focus out"},
    {"terminal answers are not keys", "\x1b[?62;22c\x1b[?1u", ""},
    {"unknown sequence is not typed", "\x1b[99x", ""},
    {"rxvt Ctrl+F1", "\x1b[11^", "down 112 C, up 112 C"},
  };
  for (const Case& c : cases) {
    // A fresh reader per case keeps one case's pending bytes or settings from leaking into the
    // next.
    TerminalKeyReader reader;
    EXPECT_EQ(Read(reader, c.bytes), c.messages) << c.name;
    // Every listed sequence is complete, so nothing may be left waiting after it.
    EXPECT_TRUE(reader.pending.empty()) << c.name;
  }
}

TEST(TerminalKeys, SequenceSplitAcrossReadsWaitsForItsEnd) {
  TerminalKeyReader reader;
  // "\x1b[1;" could still grow into a longer sequence, so it stays pending and gives nothing until
  // "5P" completes Ctrl+F1.
  EXPECT_EQ(Read(reader, "\x1b[1;"), "");
  EXPECT_EQ(Read(reader, "5P"), "down 112 C, up 112 C");
  // A UTF-8 lead byte waits for its continuation byte: 0xC3 0xA3 is character 227.
  EXPECT_EQ(Read(reader, "\xC3"), "");
  EXPECT_EQ(Read(reader, "\xA3"), "down 0, char 227, up 0");
}

TEST(TerminalKeys, FlushTakesWhatIsPendingAsTypedKeys) {
  struct FlushCase {
    std::string bytes;
    const char* messages;
  } const cases[] = {
    {"\x1b", "down 27, char 27, up 27"},
    {"\x1bO", "down 79 SA, up 79 SA"},
    {"\x1b[", "down 0 A, up 0 A"},
    {"\x1b[12;", ""},
  };
  for (const FlushCase& c : cases) {
    TerminalKeyReader reader;
    // Each of these byte strings can begin a longer sequence, so reading alone gives nothing and
    // only the flush decides what they were.
    EXPECT_EQ(Read(reader, c.bytes), "") << c.messages;
    std::vector<Message> out;
    FlushTerminalKeys(reader, out);
    EXPECT_EQ(Describe(out), c.messages);
    EXPECT_TRUE(reader.pending.empty());
  }
}

TEST(TerminalKeys, ReleaseReportsKeepAKeyDownUntilItIsReleased) {
  TerminalKeyReader reader;
  // The terminal confirms report-all-keys with event types (flags 1+2+8+16).
  EXPECT_EQ(Read(reader, "\x1b[?27u"), "");
  // "\x1b[?27u" is the terminal's answer, not a key, but it turns on release_reports, after which
  // a key down has no automatic key up.
  ASSERT_TRUE(reader.release_reports);
  // A Braille chord: F and D pressed together, then released.
  EXPECT_EQ(Read(reader, "\x1b[102u\x1b[100u"), "down 70, char 102, down 68, char 100");
  // Event type 3 after the modifier field is a release, giving only the key ups.
  EXPECT_EQ(Read(reader, "\x1b[102;1:3u\x1b[100;1:3u"), "up 70, up 68");
  // Event type 2, a repeat, gives another down with its char but no up.
  EXPECT_EQ(Read(reader, "\x1b[102;1:2u"), "down 70, char 102");
  EXPECT_EQ(Read(reader, "\x1b[1;5:3P"), "up 112 C");
  // The release of 57441, read here as Shift (16), carries no modifier flag, so its up has no S.
  EXPECT_EQ(Read(reader, "\x1b[57441;2u\x1b[57441;1:3u"), "down 16 S, up 16");
}

TEST(TerminalKeys, BackspaceByteFollowsTheTerminal) {
  TerminalKeyReader reader;
  reader.backspace = 8;
  EXPECT_EQ(Read(reader, "\x08"), "down 8, char 8, up 8");
  // With Backspace set to send 0x08, the 0x7F byte is read as Delete (46) instead.
  EXPECT_EQ(Read(reader, "\x7F"), "down 46, up 46");
}

TEST(TerminalKeys, DescribedSequencesComeFirst) {
  TerminalKeyReader reader;
  // A described sequence is matched before the built-in ones, so "\x1b[25~" becomes Shift+F1 here.
  reader.described.push_back({"\x1b[25~", VKEY_F1, true, false, false});
  EXPECT_EQ(Read(reader, "\x1b[25~"), "down 112 S, up 112 S");
}

}  // namespace
}  // namespace korale
