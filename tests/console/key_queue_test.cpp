/*
 * Tests for the console key queue that post synthetic keyboard messages with PostQueueMessage and
 * read back the bytes the queue produces through Queued, which calls ConsoleGetKey for as long as
 * ConsoleKeyReady reports a key. Every test runs on a ConsoleTest whose SetUp ensures a window and
 * discards leftover keys, so each case starts from an empty queue, and whose TearDown puts braille
 * mode back to 0 so a mode set in one test cannot change the next. The cases cover the byte codes
 * of single keys (an extended key arrives as 0 followed by its code), the queue's capacity,
 * braille chords in modes 1 and 2, mode switching with its tones, line reading, and Ctrl+Break
 * ending the program with 255.
 */
#include "console/key_queue.h"

#include "console/console.h"
#include "test_support.h"

namespace {

using namespace korale;
using testing_support::ConsoleTest;

// The fields are initialized in the order shift, ctrl, alt, so Mods{false, true} is Ctrl alone and
// Mods{false, true, true} is Ctrl+Alt.
struct Mods {
  bool shift = false, ctrl = false, alt = false;
};

// What a Windows keyboard sends for one key: down, the character, up.
void Press(int vk, int ch = -1, Mods m = {}) {
  PostQueueMessage(Message{MessageKind::KeyDown, vk, m.shift, m.ctrl, m.alt});
  // A negative ch posts no Char message, as for function and cursor keys that make no character; a
  // key press then yields only KeyDown and KeyUp.
  if (ch >= 0) PostQueueMessage(Message{MessageKind::Char, ch, m.shift, m.ctrl, m.alt});
  PostQueueMessage(Message{MessageKind::KeyUp, vk, m.shift, m.ctrl, m.alt});
}

// Down and Up post single messages with no character and no modifiers, which lets a test hold
// several keys at once, as braille chords need.
void Down(int vk) { PostQueueMessage(Message{MessageKind::KeyDown, vk}); }
void Up(int vk) { PostQueueMessage(Message{MessageKind::KeyUp, vk}); }

// Along with reading the result, Queued is also called just to throw away whatever a step left in
// the queue.
std::vector<int> Queued() {
  std::vector<int> bytes;
  while (ConsoleKeyReady()) bytes.push_back(ConsoleGetKey());
  return bytes;
}

class KeyQueueTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    ConsoleEnsureWindow();
    // Draining here keeps keys left in the queue by earlier tests out of this test's expectations.
    Queued();
  }
  void TearDown() override {
    // Braille mode is global state, so it is reset even for tests that never set it.
    SetBrailleMode(0);
    ConsoleTest::TearDown();
  }
};

TEST_F(KeyQueueTest, KeyBytes) {
  const Mods none, shift{true}, ctrl{false, true}, ctrl_alt{false, true, true}, alt{false, false, true};
  struct Case {
    const char* name;
    int vk, ch;
    Mods mods;
    std::vector<int> bytes;
  };
  // An extended key expects two bytes, 0 and a code; for example F1 gives {0, 59}, and VKEY_F1 + 4
  // with Shift gives {0, 63}, the same as that key without Shift. A character key gives its single
  // byte, and an empty list means the press queued nothing.
  const Case cases[] = {
    {"F1", VKEY_F1, -1, none, {0, 59}},
    {"Ctrl+F1", VKEY_F1, -1, ctrl, {0, 94}},
    {"Shift+F5 as F5", VKEY_F1 + 4, -1, shift, {0, 63}},
    {"F12", VKEY_F12, -1, none, {0, 70}},
    {"Ctrl+F12", VKEY_F12, -1, ctrl, {0, 105}},
    {"Insert", VKEY_INSERT, -1, none, {0, 82}},
    {"Shift+Insert", VKEY_INSERT, -1, shift, {0, 254}},
    {"Ctrl+Insert", VKEY_INSERT, -1, ctrl, {0, 255}},
    {"Ctrl+Delete", VKEY_DELETE, -1, ctrl, {0, 83}},
    {"Home", VKEY_HOME, -1, none, {0, 71}},
    {"Ctrl+End", VKEY_END, -1, ctrl, {0, 117}},
    {"Ctrl+PgUp", VKEY_PRIOR, -1, ctrl, {0, 132}},
    {"Ctrl+PgDn", VKEY_NEXT, -1, ctrl, {0, 118}},
    {"Up", VKEY_UP, -1, none, {0, 72}},
    {"Ctrl+Left", VKEY_LEFT, -1, ctrl, {0, 115}},
    {"Shift+Right", VKEY_RIGHT, -1, shift, {0, 77}},
    {"Alt+Right reaches the handler", VKEY_RIGHT, -1, alt, {0, 77}},
    {"Enter", VKEY_RETURN, 13, none, {13}},
    {"Ctrl+Enter", VKEY_RETURN, 13, ctrl, {10}},
    {"Backspace", VKEY_BACK, 8, none, {8}},
    {"Ctrl+Backspace", VKEY_BACK, 8, ctrl, {127}},
    {"Escape", VKEY_ESCAPE, 27, none, {27}},
    {"letter", 'A', 'a', none, {'a'}},
    {"Latin-1 character", 0, 0xE3, none, {0xE3}},
    {"Alt+F queues nothing", 'F', -1, alt, {}},
    {"Ctrl+Alt+F", 'F', -1, ctrl_alt, {0, 33}},
    {"Ctrl+Alt+Z", 'Z', -1, ctrl_alt, {0, 44}},
    {"Ctrl+Alt+1", '1', -1, ctrl_alt, {0, 121}},
    {"Ctrl+Alt+0", '0', -1, ctrl_alt, {0, 129}},
    {"F10 is a system key", VKEY_F10, -1, none, {}},
    {"Ctrl+F10", VKEY_F10, -1, ctrl, {0, 103}},
  };
  // The queue is drained straight after each press, so one case's bytes can never be counted under
  // the next case.
  for (const Case& c : cases) {
    Press(c.vk, c.ch, c.mods);
    EXPECT_EQ(Queued(), c.bytes) << c.name;
  }
}

TEST_F(KeyQueueTest, FullQueueDropsKeys) {
  // Sixty-five characters are posted, one more than the expected capacity of 64; ConsoleKeyReady
  // is called before KeyQueueCount so the count is taken after the messages are processed.
  for (int i = 0; i < 65; ++i) PostQueueMessage(Message{MessageKind::Char, 'a' + i % 26});
  ConsoleKeyReady();
  EXPECT_EQ(KeyQueueCount(), 64) << "the 65th character is lost";
  Queued();
  // Sixty-three characters leave one free place; F1 needs two, so it is dropped whole and the
  // count stays 63 instead of 64 with half a key.
  for (int i = 0; i < 63; ++i) PostQueueMessage(Message{MessageKind::Char, 'x'});
  Press(VKEY_F1);
  ConsoleKeyReady();
  EXPECT_EQ(KeyQueueCount(), 63) << "an extended key needs two free places";
}

TEST_F(KeyQueueTest, BrailleChordsInMode1) {
  // In mode 1, keys held together form one chord, and the character comes out once every key of
  // the chord is up: F with D gives 'b'.
  SetBrailleMode(1);
  EXPECT_EQ(BrailleMode(), 1);
  Down('F'); Down('D'); Up('F'); Up('D');
  EXPECT_EQ(Queued(), std::vector<int>{'b'});
  Down('F'); Down(VKEY_SPACE); Up(VKEY_SPACE); Up('F');
  EXPECT_EQ(Queued(), std::vector<int>{1});
  Down(VKEY_SPACE); Up(VKEY_SPACE);
  EXPECT_EQ(Queued(), std::vector<int>{' '});
  // A letter that is no chord key types the empty chord: a blank.
  Press('Q', 'q');
  EXPECT_EQ(Queued(), std::vector<int>{' '});
  // Space with m gives Enter.
  Down('F'); Down('S'); Down('J'); Down(VKEY_SPACE); Up('F'); Up('S'); Up('J'); Up(VKEY_SPACE);
  EXPECT_EQ(Queued(), std::vector<int>{13});
}

// All keys go down first and then come up in the same order, so the queue sees them as one chord.
void Chord(std::initializer_list<int> keys) {
  for (int k : keys) Down(k);
  for (int k : keys) Up(k);
}

TEST_F(KeyQueueTest, BrailleSignsInMode2) {
  SetBrailleMode(2);
  // After the number sign, letter chords give digits: F alone gives '1' and F with D gives '2'.
  Chord({'S', 'J', 'K', 'L'});  // number sign
  Chord({'F'});
  Chord({'F', 'D'});
  EXPECT_EQ(Queued(), (std::vector<int>{'1', '2'}));
  // The space chord ends the digits, and the blank it types is discarded so the next expectation
  // starts empty.
  Chord({VKEY_SPACE});
  Queued();
  Chord({'J', 'L'});  // capital sign
  Chord({'F'});
  Chord({'F', 'D'});
  EXPECT_EQ(Queued(), (std::vector<int>{'A', 'b'}));
  // Two capital signs make the whole word upper case (C, A, S), while the single sign above makes
  // only the next letter a capital.
  Chord({'J', 'L'});
  Chord({'J', 'L'});
  Chord({'F', 'J'});
  Chord({'F'});
  Chord({'D', 'S', 'J'});
  EXPECT_EQ(Queued(), (std::vector<int>{'C', 'A', 'S'}));
  Chord({VKEY_SPACE});
  Chord({'F'});
  EXPECT_EQ(Queued(), (std::vector<int>{' ', 'a'})) << "a space chord ends the capital word";
}

TEST_F(KeyQueueTest, BrailleModeStepsAndTones) {
  // Each Ctrl+Alt+F11 steps the mode 0 to 1 to 2 and then back to 1, and Ctrl+Alt+F12 returns to
  // 0; Queued after each press discards any bytes the press left.
  int code = Run("", [] {
    Press(VKEY_F11, -1, Mods{false, true, true});
    Queued();
    EXPECT_EQ(BrailleMode(), 1);
    Press(VKEY_F11, -1, Mods{false, true, true});
    Queued();
    EXPECT_EQ(BrailleMode(), 2);
    Press(VKEY_F11, -1, Mods{false, true, true});
    Queued();
    EXPECT_EQ(BrailleMode(), 1);
    Press(VKEY_F12, -1, Mods{false, true, true});
    Queued();
    EXPECT_EQ(BrailleMode(), 0);
  });
  EXPECT_EQ(code, -1);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"tone 800", "tone 1600", "tone 800", "tone 400", "tone 800",
                                               "tone 1600", "tone 100"}));
}

TEST_F(KeyQueueTest, ReadLineKeepsSizeMinusTwoCharacters) {
  std::string line;
  // With size 128, only 126 of the 130 x's are kept; the backspace removes one, leaving 125; UP's
  // leading 0 is dropped and its code 72 is stored as 'H'; and Enter appends CR LF.
  Run(std::string(130, 'x') + "<BS><UP><ENTER>", [&] { line = ConsoleReadLine(128); });
  EXPECT_EQ(line, std::string(125, 'x') + "H\r\n") << "the 0 of an arrow key is ignored, its code stored";
  EXPECT_EQ(ConsoleRow(), 3);
  EXPECT_EQ(ConsoleColumn(), 1);
}

}  // namespace

namespace {

class BreakTest : public testing_support::ConsoleTest {};

TEST_F(BreakTest, CtrlBreakEndsTheProgramWith255) {
  // Ctrl+Break arrives while ConsoleGetKey is waiting, and Run answers the program's exit code,
  // 255.
  int code = Run("<C-BREAK>", [] { korale::ConsoleGetKey(); });
  EXPECT_EQ(code, 255);
}

}  // namespace
