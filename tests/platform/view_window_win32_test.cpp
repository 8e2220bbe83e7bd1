// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows window view under Wine on a private X server (set up by
// scripts/wine-desktop.sh): the console runs in this process on the window
// view; keys come from xdotool and screenshots from ImageMagick's import, Unix
// programs that Wine starts like any other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/key_queue.h"
#include "console/keyboard.h"
#include "platform/message_queue.h"
#include "platform/trace.h"
#include "platform/view.h"
#include "platform/win32/windows_text.h"
#include "screenshot.h"
#include "test_support.h"

namespace {

using korale::Message;
using korale::MessageKind;

std::vector<Message> seen;
POINT caretAtKey{-1, -1};  // where the caret stood when a key was taken
void Observe(const Message& m) {
  seen.push_back(m);
  if (m.kind == MessageKind::KeyDown && !GetCaretPos(&caretAtKey)) caretAtKey = POINT{-1, -1};
}

bool Seen(MessageKind kind, int code, bool shift, bool ctrl, bool alt) {
  for (const Message& m : seen) {
    if (m.kind == kind && m.code == code && m.shift == shift && m.ctrl == ctrl && m.alt == alt) return true;
  }
  return false;
}

// Runs a command line of Unix programs through /bin/sh in `dir` (a Unix
// path). Wine starts a Unix program without keeping track of it, so the
// command leaves its exit code in a file, which `wait` polls for; true when
// it ended with 0.
bool RunUnix(const std::string& dir, const std::string& command, bool wait = true) {
  static int runs = 0;
  std::string done = dir + "/done-" + std::to_string(++runs);
  std::wstring line = L"/bin/sh -c \"cd " + korale::WidePath(dir) + L" && " + korale::WidePath(command) +
                      L"; echo $? > " + korale::WidePath(done) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!wait) return true;
  for (int i = 0; i < 600; ++i) {
    std::string code = testing_support::ReadText("Z:" + done);
    if (!code.empty() && code.back() == '\n') return code == "0\n";
    Sleep(50);
  }
  return false;
}

using testing_support::Rgb;
using Image = testing_support::Screenshot;

Image ReadPpm(const std::string& path) { return testing_support::ParsePpm(testing_support::ReadText(path)); }

struct Point {
  int x, y;
};

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kYellow{255, 255, 0}, kRed{255, 0, 0};

class WindowViewWin32Test : public testing_support::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    if (korale::Environment(L"DISPLAY").empty()) GTEST_SKIP() << "no display (scripts/wine-desktop.sh)";
    unix_dir_ = "/tmp/korale-win32-view-" + std::to_string(GetCurrentProcessId());
    std::filesystem::create_directories("Z:" + unix_dir_);
    testing_support::SetVariable("KORALE_VIEW", "window");
    seen.clear();
    korale::SetMessageObserver(Observe);
    OpenWindow("");
  }

  // A new window with these lines added to the [VIDEO] settings: the greeting
  // in yellow, four red cells below it, the cursor at column 1, row 5; the
  // X server gives it the keyboard.
  void OpenWindow(const std::string& video) {
    if (korale::ConsoleWindowExists()) {
      try {
        korale::ConsoleClose();
      } catch (const testing_support::ProgramExited&) {
      }
    }
    WriteSettings("[VIDEO]\r\nFONTE=DejaVu Sans Mono\r\nLARGURALETRA=10\r\nALTURALETRA=20\r\n" + video);
    korale::ConsoleEnsureWindow();
    ASSERT_STREQ(korale::CurrentView().name, "window");
    korale::ConsoleSetTitle(title_);
    korale::ConsoleTextColor(14);
    korale::ConsoleWrite("Bem-vindo ao Parlume");
    korale::ConsoleGoTo(1, 3);
    korale::ConsoleBackColor(4);
    korale::ConsoleWrite("    ");
    korale::ConsoleBackColor(0);
    korale::ConsoleTextColor(15);
    korale::ConsoleGoTo(1, 5);
    window_ = FindWindowW(L"KrWinCrt", nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(RunUnix(unix_dir_, "xdotool search --sync --name '" + title_ + "' windowfocus --sync"));
    Pump(300);
  }

  void TearDown() override {
    korale::SetMessageObserver(nullptr);
    if (korale::ConsoleWindowExists()) {
      try {
        korale::ConsoleClose();
      } catch (const testing_support::ProgramExited&) {
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all("Z:" + unix_dir_, ignored);
    ConsoleTest::TearDown();
  }

  // Lets the window handle its messages for a while.
  static void Pump(int milliseconds) { korale::ConsoleDelay(static_cast<uint16_t>(milliseconds)); }

  // Keys as xdotool names them, typed into the focused window one by one.
  void Keys(const std::string& keys) { ASSERT_TRUE(RunUnix(unix_dir_, "xdotool key --delay 80 " + keys, false)); }
  // Presses and releases as xdotool's own commands give them.
  void KeyEvents(const std::string& events) { ASSERT_TRUE(RunUnix(unix_dir_, "xdotool " + events, false)); }

  // Pumps until the trace holds `wanted`, or 10 s pass; the trace so far.
  std::vector<std::string> HeardUntil(const std::string& wanted) {
    for (int i = 0; i < 200; ++i) {
      for (std::string& line : korale::TakeTrace()) heard_.push_back(line);
      if (std::find(heard_.begin(), heard_.end(), wanted) != heard_.end()) break;
      Pump(50);
    }
    return heard_;
  }

  // The screen, once the window's client area has been drawn: on a busy
  // machine Wine may show it only after a while, so the shot is taken again
  // until something other than black is in the client area (at most 5 s).
  Image Shot(const std::string& name) {
    int left, top, cell_width, cell_height;
    Geometry(left, top, cell_width, cell_height);
    Image image;
    for (int attempt = 0; attempt < 25; ++attempt) {
      Pump(200);
      EXPECT_TRUE(RunUnix(unix_dir_, "import -window root -depth 8 ppm:" + name + ".ppm"));
      image = ReadPpm("Z:" + unix_dir_ + "/" + name + ".ppm");
      for (int y = top; y < top + 25 * cell_height; y += 2) {
        for (int x = left; x < left + 80 * cell_width; x += 2) {
          if (!(image.At(x, y) == kBlack)) return image;
        }
      }
    }
    return image;
  }

  // The top left of the client area on the screen, and the cell's size.
  void Geometry(int& left, int& top, int& cell_width, int& cell_height) {
    RECT client;
    GetClientRect(window_, &client);
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    left = origin.x;
    top = origin.y;
    cell_width = client.right / 80;
    cell_height = client.bottom / 25;
  }

  std::string title_ = "Parlume janela " + std::to_string(GetCurrentProcessId());
  std::string unix_dir_;
  HWND window_ = nullptr;
  std::vector<std::string> heard_;
};

TEST_F(WindowViewWin32Test, TheGridIsDrawnInItsCellsAndColours) {
  int left, top, cw, ch;
  Geometry(left, top, cw, ch);
  ASSERT_GE(cw, 8);
  ASSERT_GE(ch, 16);
  Image image = Shot("grid");
  ASSERT_GT(image.width, 0);
  // Kept for a person to look at.
  RunUnix(unix_dir_, std::string("convert grid.ppm ") + TESTS_DIR + "/window-view-win32.png");
  auto cell_has = [&](int column, int row, const Rgb& colour) {
    for (int y = top + row * ch; y < top + (row + 1) * ch; ++y) {
      for (int x = left + column * cw; x < left + (column + 1) * cw; ++x) {
        if (image.At(x, y) == colour) return true;
      }
    }
    return false;
  };
  // "Bem-vindo ao Parlume": yellow in every cell with a letter, none in the blank.
  for (int column : {0, 1, 2, 4, 5, 10, 11, 13, 19}) EXPECT_TRUE(cell_has(column, 0, kYellow)) << "column " << column;
  EXPECT_FALSE(cell_has(9, 0, kYellow));
  EXPECT_FALSE(cell_has(30, 0, kYellow));
  EXPECT_TRUE(image.At(left + cw / 2, top + ch + ch / 2) == kBlack);
  // The red cells fill exactly columns 1 to 4 of row 3.
  EXPECT_TRUE(image.At(left + 1, top + 2 * ch + 1) == kRed);
  EXPECT_TRUE(image.At(left + 4 * cw - 1, top + 3 * ch - 1) == kRed);
  EXPECT_TRUE(image.At(left + 4 * cw + 1, top + 2 * ch + 1) == kBlack);
}

TEST_F(WindowViewWin32Test, LettersArriveAsTheirKeysAndAltLettersAsSystemKeys) {
  Keys("a");
  EXPECT_EQ(korale::ConsoleGetKey(), 'a');
  EXPECT_TRUE(Seen(MessageKind::KeyDown, 'A', false, false, false));
  EXPECT_TRUE(Seen(MessageKind::Char, 'a', false, false, false));
  // The key wait showed the caret on the baseline of the cursor cell (column 1, row 5).
  int left, top, cw, ch;
  Geometry(left, top, cw, ch);
  EXPECT_EQ(caretAtKey.x, 0);
  EXPECT_GT(caretAtKey.y, 4 * ch + ch / 2);
  EXPECT_LT(caretAtKey.y, 5 * ch);
  // Alt with a letter reaches the console with Alt held and queues nothing.
  Keys("alt+x b");
  EXPECT_EQ(korale::ConsoleGetKey(), 'b');
  EXPECT_TRUE(Seen(MessageKind::KeyDown, 'X', false, false, true));
  // Shift and Ctrl: a capital, and Ctrl+Enter's line feed.
  Keys("shift+c ctrl+Return");
  EXPECT_EQ(korale::ConsoleGetKey(), 'C');
  EXPECT_EQ(korale::ConsoleGetKey(), 10);
}

TEST_F(WindowViewWin32Test, CtrlAltF11StepsBrailleModeWithTonesAndF12EndsIt) {
  Keys("ctrl+alt+F11");
  std::vector<std::string> heard = HeardUntil("tone 1600");
  EXPECT_TRUE(Seen(MessageKind::KeyDown, 122, false, true, true));
  EXPECT_NE(std::find(heard.begin(), heard.end(), "tone 800"), heard.end()) << testing::PrintToString(heard);
  EXPECT_NE(std::find(heard.begin(), heard.end(), "tone 1600"), heard.end()) << testing::PrintToString(heard);
  // F and D pressed together and released: dots 1 and 2, "b".
  KeyEvents("keydown f keydown d keyup f keyup d");
  EXPECT_EQ(korale::ConsoleGetKey(), 'b');
  Keys("ctrl+alt+F12");
  heard = HeardUntil("tone 100");
  EXPECT_NE(std::find(heard.begin(), heard.end(), "tone 100"), heard.end()) << testing::PrintToString(heard);
}

// Screen review is entered from the line editor and leaves its text as it was.
TEST_F(WindowViewWin32Test, CtrlAltF9InTheLineEditorStartsScreenReviewAndEscapeEndsIt) {
  Keys("a b c ctrl+alt+F9 Escape Return");
  std::string text;
  EXPECT_EQ(korale::EditField(text, 1, 10, 40, 40, true), 13);
  EXPECT_EQ(text, "abc");
  EXPECT_TRUE(Seen(MessageKind::KeyDown, 120, false, true, true));
  for (std::string& line : korale::TakeTrace()) heard_.push_back(line);
  // Review starts and ends with a beep.
  EXPECT_GE(std::count(heard_.begin(), heard_.end(), "beep"), 2) << testing::PrintToString(heard_);
}

TEST_F(WindowViewWin32Test, RightButtonMagnifiesAStillPictureAroundTheMouse) {
  int left, top, cw, ch;
  Geometry(left, top, cw, ch);
  // The red cells, columns 1 to 4 of row 3, twice as large around the top left corner.
  Point magnified{left + 2 * 4 * cw - 3, top + 2 * 3 * ch - 3};
  ASSERT_TRUE(Shot("before").At(magnified.x, magnified.y) == kBlack);
  RunUnix(unix_dir_, "xdotool mousemove " + std::to_string(left) + " " + std::to_string(top) + " mousedown 3");
  EXPECT_TRUE(Shot("magnified").At(magnified.x, magnified.y) == kRed);
  RunUnix(unix_dir_, "xdotool mouseup 3");
  Image after = Shot("after");
  EXPECT_TRUE(after.At(magnified.x, magnified.y) == kBlack);
  EXPECT_TRUE(after.At(left + 1, top + 2 * ch + 1) == kRed);
}

// Alt+F4 is the platform's: it closes the window, which ends the program.
TEST_F(WindowViewWin32Test, AltF4ClosesTheWindowAndEndsTheProgram) {
  Keys("alt+F4");
  int code = -1;
  try {
    korale::ConsoleGetKey();
  } catch (const testing_support::ProgramExited& exited) {
    code = exited.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Seen(MessageKind::KeyDown, 115, false, false, true));
  EXPECT_TRUE(Seen(MessageKind::Close, 0, false, false, false));
}

// With LENTO the window's pixels move up a row at each scroll; what it shows
// must be what repainting the whole grid shows.
TEST_F(WindowViewWin32Test, SlowScrollingShowsWhatRepaintingShows) {
  std::string pictures[2];
  for (int slow = 0; slow < 2; ++slow) {
    if (slow) OpenWindow("LENTO=S\r\n");
    for (int i = 1; i <= 30; ++i) korale::WriteLine("linha " + std::to_string(i));
    int left, top, cw, ch;
    Geometry(left, top, cw, ch);
    Image image = Shot("scroll" + std::to_string(slow));
    for (int y = top; y < top + 25 * ch; ++y) {
      for (int x = left; x < left + 80 * cw; ++x) {
        Rgb c = image.At(x, y);
        pictures[slow] += {static_cast<char>(c.red), static_cast<char>(c.green), static_cast<char>(c.blue)};
      }
    }
  }
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  EXPECT_TRUE(pictures[0] == pictures[1]);
  EXPECT_NE(pictures[0].find(std::string{'\xFF', '\xFF', '\xFF'}), std::string::npos) << "nothing drawn";
}

TEST_F(WindowViewWin32Test, TheClipboardHoldsUnicodeText) {
  korale::ConsoleCopy("C\xF3pia \x80 1");
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  std::wstring text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : L"";
  if (data) GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(text, L"C\u00F3pia \u20AC 1");
  EXPECT_EQ(korale::ConsolePaste(256).value_or("(nothing)"), "C\xF3pia \x80 1");
}

}  // namespace
