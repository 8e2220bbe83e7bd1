// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/keyboard.h"

#include <algorithm>
#include <chrono>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "console/console.h"
#include "console/speech.h"
#include "widget_helpers.h"

namespace {

using namespace korale;
using widget_testing::Background;
using widget_testing::CountOf;
using widget_testing::InOrder;

// Each helper here wraps the widget under test in a scripted Run, so a test gives only the
// starting state and the key script.
class KeyboardTest : public widget_testing::WidgetTest {
 protected:
  // code stays -1 if EditField never assigns it; text holds the field as EditField left it.
  struct Edited {
    std::string text;
    int code = -1;
  };

  // Edits `initial` at column 1 of row 2, with the clipboard holding `clip`.
  Edited Edit(const std::string& initial, int max_length, const std::string& keys, bool edit_commands = true,
              const std::string& clip = "", int width = 40) {
    Edited result;
    // EditField edits result.text in place, so the text starts as the initial value and ends as
    // the edited one.
    result.text = initial;
    Run(keys, [&] {
      ConsoleEnsureWindow();
      // The clipboard is written only for a non-empty clip, so a case without a clip leaves it as
      // it was.
      if (!clip.empty()) ConsoleCopy(clip);
      // The field starts at column 1 of row 2 and is at most max_length characters long; width is
      // how many columns it shows, and edit_commands switches the deletion and paste keys on or
      // off.
      result.code = EditField(result.text, 1, 2, max_length, width, edit_commands);
    });
    return result;
  }

#ifndef _WIN32
  // A program that writes each of its arguments on a line of `out`, written
  // under a temporary name first so the test never reads half of it.
  std::string RecordingProgram(const std::string& path, const std::string& out) {
    // The script writes to out.part and then renames it with mv, so WaitForLines finds either no
    // file or a finished one.
    WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + ".part'\nmv '" + out +
                        ".part' '" + out + "'\n", false);
    // Mode 0755 makes the script executable, so the code under test can start it as a program.
    chmod(path.c_str(), 0755);
    return path;
  }

  std::vector<std::string> WaitForLines(const std::string& path) {
    // The file is polled every 10 ms for at most 1000 tries, about ten seconds, and then read
    // whether or not it appeared.
    for (int i = 0; i < 1000 && access(path.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return testing_support::ReadLines(path);
  }
#endif
};

TEST_F(KeyboardTest, EditingKeys) {
  struct Case {
    const char* name;
    std::string initial;
    int max_length;
    std::string keys;
    std::string text;
    // The expected sounds are checked with InOrder, so other sounds may come between them.
    std::vector<std::string> heard;  // in this order
    bool edit_commands = true;
  };
  // For example, with "abc" and a maximum length of 3, HOME and then x inserts at position 1 and
  // pushes 'c' out, giving "xab". Ctrl+Y followed by zz and then Ctrl+U brings back "abc", the
  // text the edit began with.
  const Case cases[] = {
    {"Enter at once answers the text without its padding", "abc", 10, "<ENTER>", "abc", {}},
    {"a character as the first key replaces the proposed value", "abc", 10, "x<ENTER>", "x",
     {"click", "click", "char 120"}},
    {"a moving first key keeps the value", "abc", 10, "<RIGHT><ENTER>", "abc", {"char 97"}},
    {"typing inserts and pushes the last character out", "abc", 3, "<HOME>x<ENTER>", "xab", {"char 120"}},
    {"typing past the maximum length beeps", "abc", 3, "<END>x<ENTER>", "abc", {"beep"}},
    {"backspace deletes left of the cursor", "abc", 10, "<END><BS><ENTER>", "ab", {"play _DEL", "char 99"}},
    {"backspace at position 1 beeps", "abc", 10, "<BS><ENTER>", "abc", {"beep"}},
    {"delete takes the character under the cursor", "abcdef", 10, "<RIGHT><DELETE><ENTER>", "acdef",
     {"play _DEL", "char 98"}},
    {"left at position 1 beeps", "abc", 10, "<LEFT><ENTER>", "abc", {"beep"}},
    {"right past the end beeps", "ab", 2, "<END><RIGHT><ENTER>", "ab", {"beep"}},
    {"Ctrl+D blanks to the end", "abcdef", 10, "<RIGHT><RIGHT><C-D><ENTER>", "ab", {"play _APFCPO"}},
    {"Ctrl+S deletes left of the cursor", "abcdef", 10, "<RIGHT><RIGHT><C-S>x<ENTER>", "xcdef", {"play _APICPO"}},
    {"Ctrl+Y blanks the field", "abc", 10, "<C-Y><ENTER>", "", {"play _CPOAPA"}},
    {"Ctrl+U brings back the starting text", "abc", 10, "<C-Y>zz<C-U><ENTER>", "abc", {"beep", "beep", "beep"}},
    {"Ctrl+Backspace deletes the word before the cursor", "abc def", 10, "<END><C-BS><ENTER>", "abc",
     {"click", "beep", "click", "play _DEL", "char 100"}},
    {"Shift+Delete deletes the selection", "abcdef", 10, "<S-RIGHT><S-RIGHT><S-DELETE><ENTER>", "cdef",
     {"char 97", "char 98", "play _DEL", "char 97", "char 98"}},
    {"Ctrl+\\ dials the field", "1*2#", 10, "<C-\\><ENTER>", "1*2#",
     {"play dtmf_1", "play dtmf_X", "play dtmf_2", "play dtmf_#"}},
    {"Ctrl+K says the cursor position", "abc", 10, "<END><C-K><ENTER>", "abc", {"say 4"}},
    {"Ctrl+F1 reads the whole field", "ab cd", 10, "<C-F1><ENTER>", "ab cd", {"say ab cd"}},
    {"without editing commands the text stays", "abc", 10, "x<C-Y><C-D><C-S><DELETE><END><BS><ENTER>", "abc",
     {"click", "click"}, false},
  };
  // Every script ends with ENTER, so each case must end with code 13; a case that answers -1 never
  // left EditField.
  for (const Case& c : cases) {
    Edited edited = Edit(c.initial, c.max_length, c.keys, c.edit_commands);
    EXPECT_EQ(edited.text, c.text) << c.name;
    EXPECT_EQ(edited.code, 13) << c.name;
    EXPECT_TRUE(InOrder(Sounds(), c.heard)) << c.name;
    // With editing commands off, the check goes beyond the text: none of the deletion sounds may
    // play at all.
    if (!c.edit_commands) {
      for (const char* word : {"play _DEL", "play _CPOAPA", "play _APFCPO", "play _APICPO"})
        EXPECT_EQ(CountOf(Sounds(), word), 0) << c.name << ": " << word;
    }
  }
}

TEST_F(KeyboardTest, KeysThatEndEditingAnswerTheirCode) {
  // A plain key answers its character code and an extended key answers its code alone, such as 72
  // for UP or 60 for F2. Ctrl+Alt+1 does not end editing, so ENTER follows it and the answer is
  // 13.
  const struct { const char* keys; int code; } cases[] = {
    {"<ESC>", 27}, {"<TAB>", 9}, {"<C-ENTER>", 10}, {"<UP>", 72}, {"<DOWN>", 80}, {"<PGDN>", 81},
    {"<F2>", 60}, {"<F9>", 67}, {"<C-F9>", 102}, {"<C-A-1><ENTER>", 13}, {"<C-A-X>", 45},
  };
  for (const auto& c : cases) EXPECT_EQ(Edit("abc", 10, c.keys).code, c.code) << c.keys;
}

TEST_F(KeyboardTest, WordMovesClickOrBeep) {
  // In "abc def", Ctrl+Right clicks and lands on column 5. A second Ctrl+Right beeps, yet Ctrl+K
  // then says 8, one past the seven characters. In "12ab 34", the step from digits to letters
  // counts as a word start, so the cursor lands on column 3.
  const struct { const char* text; const char* keys; std::vector<std::string> heard; } cases[] = {
    {"abc def", "<C-RIGHT><C-K><C-RIGHT><C-K><ENTER>", {"click", "say 5", "beep", "say 8"}},
    {"abc def", "<END><C-LEFT><C-K><C-LEFT><C-K><C-LEFT><C-K><ENTER>",
     {"click", "say 5", "click", "say 1", "beep", "say 1"}},
    {"12ab 34", "<C-RIGHT><C-K><ENTER>", {"click", "say 3"}},
  };
  for (const auto& c : cases) {
    Edit(c.text, 10, c.keys);
    EXPECT_EQ(Sounds(), c.heard) << c.text << " " << c.keys;
  }
}

TEST_F(KeyboardTest, F1ReadsWordByWord) {
  // F1 skips the leading blanks and says one word per press, then beeps when no word is left. "
  // 123 abc" has nine characters, so Ctrl+K says 10, just past "abc".
  Edit("  123 abc", 12, "<F1><F1><F1><C-K><ENTER>");
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"say 123", "say abc", "beep", "say 10"}));
  // An all-capital word like "CPF" is spelled out as characters, and the '.' after "ai" is read as
  // the single character 46.
  Edit("CPF", 10, "<F1><ENTER>");
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"char 67", "char 80", "char 70"}));
  Edit("-5 ai.", 10, "<F1><F1><F1><ENTER>");
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"say -5", "say ai", "char 46"}));
}

TEST_F(KeyboardTest, CopyTakesTheSelectionOrTheWholeField) {
  // A selection is copied as it stands; with no selection, the whole field is copied with "\r\n"
  // appended, as the last two cases expect.
  const struct { const char* text; int max_length; const char* keys; const char* clip; } cases[] = {
    {"abcdef", 10, "<S-RIGHT><S-RIGHT><S-RIGHT><C-C><ENTER>", "abc"},
    {"abcdef", 10, "<END><S-LEFT><S-LEFT><C-INSERT><ENTER>", "ef"},
    {"ab", 10, "<C-INSERT><ENTER>", "ab\r\n"},
    {"abc", 3, "<C-C><ENTER>", "abc\r\n"},
  };
  for (const auto& c : cases) {
    Edit(c.text, c.max_length, c.keys);
    // value_or("?") makes an empty paste show as "?" in the failure message instead of matching.
    EXPECT_EQ(ConsolePaste(100).value_or("?"), c.clip) << c.keys;
  }
}

TEST_F(KeyboardTest, PasteInsertsOrReplacesTheSelection) {
  // A paste inserts at the cursor or replaces the selection. As the first key it replaces the
  // whole value, like a typed first character. Only the text before "\r\n" is inserted, and the
  // field's limit of 10 cuts "abcdefgh" plus "xyz" to "abcdefghxy".
  const struct { const char* text; const char* keys; const char* clip; const char* result; } cases[] = {
    {"ab", "<RIGHT><C-V><ENTER>", "xyz", "axyzb"},
    {"ab", "<RIGHT><S-INSERT><ENTER>", "xyz", "axyzb"},
    {"ab", "<C-V><ENTER>", "xyz", "xyz"},
    {"abcdef", "<RIGHT><RIGHT><RIGHT><S-LEFT><S-LEFT><C-V><ENTER>", "X", "aXdef"},
    {"abcdef", "<S-RIGHT><S-RIGHT><C-V><ENTER>", "X", "Xcdef"},
    {"ab", "<RIGHT><C-V><ENTER>", "line\r\nnext", "alineb"},
    {"abcdefgh", "<END><C-V><ENTER>", "xyz", "abcdefghxy"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Edit(c.text, 10, c.keys, true, c.clip).text, c.result) << c.keys << " with " << c.clip;
  // With editing commands off, Ctrl+V leaves the text untouched.
  EXPECT_EQ(Edit("ab", 10, "<RIGHT><C-V><ENTER>", false, "xyz").text, "ab");
}

TEST_F(KeyboardTest, SelectionIsShownOnBackground8) {
  // No ENTER ends the script, so the field is still on screen when the checks run; the selection
  // covers columns 2 and 3.
  Edit("abcdef", 10, "<RIGHT><S-RIGHT><S-RIGHT>");
  EXPECT_EQ(Row(2), "abcdef");
  EXPECT_NE(Background(1, 2), 8);
  EXPECT_EQ(Background(2, 2), 8);
  EXPECT_EQ(Background(3, 2), 8);
  EXPECT_NE(Background(4, 2), 8);
}

TEST_F(KeyboardTest, VisiblePartFollowsTheCursor) {
  // With a visible width of 5, END scrolls the view so the last five characters show.
  Edit("abcdefghij", 10, "<END>", true, "", 5);
  EXPECT_EQ(Row(2), "fghij");
  // On the last row the field stops short of the last column.
  Run("<ENTER>", [] {
    ConsoleClear();
    std::string text = "abcdefgh";
    // Starting at column 76 of row 25, the field shows only "abcd", columns 76 to 79, because the
    // last column of the last row stays unused.
    EditField(text, 76, 25, 8, 5, true);
  });
  EXPECT_EQ(Row(25), std::string(75, ' ') + "abcd");
}

TEST_F(KeyboardTest, AltRightSaysThePhoneticName) {
  // For the letters, Alt+Right plays a recording named _FON followed by the character's code (65
  // for 'A', 98 for 'b'); the digit is said as the plain character 49.
  Edit("Ab1", 10, "<A-RIGHT><A-RIGHT><A-RIGHT><ENTER>");
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"play _FON65", "play _FON98", "char 49"}));
}

TEST_F(KeyboardTest, F4SwitchesTheEchoOfTypedCharacters) {
  // The first F4 turns the echo off, so x is not heard; the second turns it back on, so y is heard
  // as char 121 and the global flag ends up true.
  Edit("", 10, "<F4>x<F4>y<ENTER>");
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"play _FALDLG", "play _FALACI", "char 121"}));
  EXPECT_TRUE(echoTypedCharacters);
}

TEST_F(KeyboardTest, CtrlF4ChangesTheSpeed) {
  // A digit typed after Ctrl+F4 sets the speed, and Esc leaves it as it was. After 9 the speed
  // reads 3.
  Edit("", 10, "<C-F4>2<ENTER>");
  EXPECT_TRUE(InOrder(Sounds(), {"play _VELOC", "char 50"}));
  EXPECT_EQ(SpeechSpeed(), 2);
  Edit("", 10, "<C-F4><ESC><ENTER>");
  EXPECT_EQ(SpeechSpeed(), 2);
  Edit("", 10, "<C-F4>9<ENTER>");
  EXPECT_EQ(SpeechSpeed(), 3);
}

TEST_F(KeyboardTest, ClockKeysSayTheTimeAndDate) {
  // AddRecording makes these words playable; the time is said with _hora or _horas, and the date
  // includes _de.
  for (const char* word : {"_hora", "_horas", "_de"}) AddRecording(word);
  auto said = [&](const std::string& word) {
    std::vector<std::string> sounds = Sounds();
    return std::find(sounds.begin(), sounds.end(), "play " + word) != sounds.end();
  };
  Edit("", 10, "<F8><ENTER>");
  EXPECT_TRUE(said("_hora") || said("_horas"));
  Edit("", 10, "<C-F8><ENTER>");
  EXPECT_TRUE(said("_de"));

  KeyPress key;
  // GetKey handles F8 itself, saying the time without answering it, then answers the 'a' that
  // follows, with extended 32, and echoes it on row 1.
  Run("<F8>a", [&] {
    ConsoleClear();
    key = GetKey();
  });
  EXPECT_EQ(key.character, 'a') << "F8 is said, never answered";
  EXPECT_EQ(key.extended, 32);
  EXPECT_TRUE(said("_hora") || said("_horas"));
  EXPECT_EQ(Sounds().back(), "char 97");
  EXPECT_EQ(Row(1), "a");
}

TEST_F(KeyboardTest, GetKeyAnswersExtendedAndAltGrKeys) {
  KeyPress key;
  // An extended key comes back as character 0 with its code, and GetKey says nothing for it.
  Run("<F1>", [&] { key = GetKey(); });
  EXPECT_EQ(key.character, 0);
  EXPECT_EQ(key.extended, 59);
  EXPECT_TRUE(Sounds().empty());
  // AltGr+Q: the code 16 is followed by the character it makes.
  Run("<C-A-Q>/", [&] { key = GetKey(); });
  EXPECT_EQ(key.character, '/');
  EXPECT_EQ(Row(1), "/");
}

TEST_F(KeyboardTest, ReadLineEndedByEscBlanksWhatWasTyped) {
  std::string line = "?";
  // Esc makes ReadLine answer an empty line and erase the typed text from the row, leaving
  // "Nome:"; the cursor still moves to the start of the next row.
  Run("hello<ESC>", [&] {
    Write("Nome: ");
    line = ReadLine();
  });
  EXPECT_EQ(line, "");
  EXPECT_EQ(Row(1), "Nome:");
  EXPECT_EQ(ConsoleRow(), 2);
  EXPECT_EQ(ConsoleColumn(), 1);

  // UP also ends ReadLine, but the typed text is kept.
  Run("hello<UP>", [&] {
    ConsoleClear();
    line = ReadLine();
  });
  EXPECT_EQ(line, "hello");
  EXPECT_EQ(Row(1), "hello");
  EXPECT_EQ(ConsoleRow(), 2);
}

// Needs POSIX: F12 starts shell scripts made executable by chmod (and xdg-open).
#ifndef _WIN32
TEST_F(KeyboardTest, F12OpensTheWordWithItsProgram) {
  // The program's path contains a space ("my bin"), which checks that it is quoted when started.
  // Ctrl+Right puts the cursor on "<notas.txt>.", and the brackets and the period must be stripped
  // before the name is passed after the -x from the settings.
  std::string out = Root() + "/args";
  std::string program = RecordingProgram(Root() + "/my bin/record", out);
  WriteSettings("[TRADUTOR]\nDIRLETRAS=" + Root() + "/letras\n[KORALE]\nPROG.TXT=\"" + program + "\" -x\n");
  // Heard records the command line as "run ...", and WaitForLines reads the arguments the script
  // actually received.
  Edit("ver <notas.txt>. agora", 30, "<C-RIGHT><F12><ENTER>");
  EXPECT_EQ(CountOf(Heard(), "run " + program + " -x notas.txt"), 1);
  EXPECT_EQ(WaitForLines(out), (std::vector<std::string>{"-x", "notas.txt"}));
}

TEST_F(KeyboardTest, F12OnAnAddressUsesTheDesktopWhenNoBrowserIsSet) {
  std::string out = Root() + "/args";
  RecordingProgram(Root() + "/bin/xdg-open", out);
  // Root()/bin goes at the front of PATH so the recording script is found as xdg-open; the old
  // PATH is restored at the end.
  std::string path = getenv("PATH");
  setenv("PATH", (Root() + "/bin:" + path).c_str(), 1);
  Edit("\"<https://a.b/c?d=1>\".", 30, "<F12><ENTER>");
  EXPECT_EQ(WaitForLines(out), (std::vector<std::string>{"https://a.b/c?d=1"}));
  EXPECT_EQ(CountOf(Heard(), "run xdg-open https://a.b/c?d=1"), 1);
  // The old record is removed so WaitForLines waits for the second run instead of reading the
  // first one's file.
  unlink(out.c_str());
  Edit("www.x.com", 30, "<F12><ENTER>");
  EXPECT_EQ(WaitForLines(out), (std::vector<std::string>{"http://www.x.com"}));
  setenv("PATH", path.c_str(), 1);
}

TEST_F(KeyboardTest, F12LeavesTheBracketsAndPunctuationAroundTheWord) {
  RecordingProgram(Root() + "/bin/xdg-open", Root() + "/args");
  std::string path = getenv("PATH");
  setenv("PATH", (Root() + "/bin:" + path).c_str(), 1);
  // The second case in each pair shows the closing bracket and the trailing punctuation being
  // stripped; the last two keep the brackets the address opened itself.
  struct Case {
    const char* text;
    const char* opened;
  } const cases[] = {
    {"(http://www.x.org)", "http://www.x.org"},
    {"http://www.x.org),", "http://www.x.org"},
    {"[www.x.org];", "http://www.x.org"},
    {"{https://x.org/a},", "https://x.org/a"},
    {"\"http://x.org\";", "http://x.org"},
    {"http://x.org/a,b", "http://x.org/a,b"},
    // Brackets the address itself opened stay.
    {"(www.x.org/f(1)).", "http://www.x.org/f(1)"},
    {"https://x.org/[a]", "https://x.org/[a]"},
  };
  // Each case must start xdg-open exactly once with the stripped address; the printed Heard list
  // shows what ran when it fails.
  for (const Case& c : cases) {
    Edit(c.text, 40, "<F12><ENTER>");
    EXPECT_EQ(CountOf(Heard(), std::string("run xdg-open ") + c.opened), 1)
        << c.text << " heard: " << testing::PrintToString(Heard());
  }
  setenv("PATH", path.c_str(), 1);
}
#endif

TEST_F(KeyboardTest, F12OnBlanksBeeps) {
  // A field of blanks has no word at the cursor, so F12 only beeps.
  Edit("  ", 10, "<F12><ENTER>");
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"beep"}));
  // Three RIGHTs put the cursor on the dashes of "--", and F12 beeps for a word made only of
  // punctuation.
  Edit("a -- b", 10, "<RIGHT><RIGHT><RIGHT><F12><ENTER>");
  EXPECT_EQ(CountOf(Sounds(), "beep"), 1);
}

}  // namespace
