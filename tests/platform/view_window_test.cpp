// SPDX-License-Identifier: GPL-3.0-or-later
// The window view on a private X server (Xvfb): the probe program draws known
// text in known colours; screenshots taken with ImageMagick's import are read
// cell by cell, keys and the mouse come from xdotool, and the probe's log
// tells what the console got. Cells are 10 by 20 pixels (LARGURALETRA,
// ALTURALETRA), so cell (column, row) starts at (10 column, 20 row).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "screenshot.h"
#include "test_support.h"
#include "view_test_helpers.h"

extern char** environ;

namespace {

using view_testing::Capture;
using view_testing::HasInOrder;
using view_testing::ReadLines;
using view_testing::WaitFor;

constexpr int kCellWidth = 10, kCellHeight = 20;

using testing_support::Rgb;

const Rgb kPalette[16] = {
  {0, 0, 0},       {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
  {255, 0, 0},     {142, 0, 142},   {68, 34, 34},    {192, 192, 192},
  {128, 128, 128}, {128, 128, 255}, {128, 255, 128}, {128, 255, 255},
  {255, 128, 128}, {255, 128, 255}, {255, 255, 0},   {255, 255, 255},
};

// A screenshot of the window, whose cells are kCellWidth by kCellHeight.
struct Image : testing_support::Screenshot {
  // The colour in the middle of a cell's background (left of any glyph).
  Rgb Cell(int column, int row) const { return At(column * kCellWidth + 1, row * kCellHeight + 1); }
  bool CellHas(int column, int row, const Rgb& colour) const {
    for (int y = row * kCellHeight; y < (row + 1) * kCellHeight; ++y) {
      for (int x = column * kCellWidth; x < (column + 1) * kCellWidth; ++x) {
        if (At(x, y) == colour) return true;
      }
    }
    return false;
  }
};

Image ParsePpm(const std::string& data) { return Image{testing_support::ParsePpm(data)}; }

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int fd_to_3 = -1) {
  // The given variables come first: a program sees the first of a name, and
  // the in-process console tests leave their own KORALE_VIEW behind.
  std::vector<std::string> environment(env);
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (fd_to_3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd_to_3, 3);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

class WindowViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testing_support::MissingTool(kTools).empty()) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    // Xvfb picks a free display and writes its number to descriptor 3. It
    // keeps its keymap when the last client leaves (-noreset).
    xvfb_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, {},
                  fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    FreeConsoleSwitchingKeys();
  }

  // The server switches consoles on Ctrl+Alt+F1 to F12 and no window sees
  // those presses. The tests keep the standard keyboard map, whose F keys
  // have a Ctrl+Alt level that uses up both modifiers, and take away only the
  // switching, as a desktop that leaves the keys to its windows does.
  static void FreeConsoleSwitchingKeys() {
    std::string keymap = Capture({"xkbcomp", display_, "-"});
    static const std::regex kSwitch(R"(SwitchScreen\([^)]*\))");
    view_testing::TempDir dir;
    std::ofstream(dir.path + "/keymap.xkb") << std::regex_replace(keymap, kSwitch, "NoAction()");
    Capture({"xkbcomp", dir.path + "/keymap.xkb", display_});
    keymap = Capture({"xkbcomp", display_, "-"});
    std::smatch f11;
    static const std::regex kF11(R"(key <FK11> \{[^}]*\})");
    if (std::regex_search(keymap, f11, kF11)) f11Keymap_ = f11.str();
  }

  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  void SetUp() override {
    REQUIRE_TOOLS(kTools);
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    setenv("DISPLAY", display_.c_str(), 1);
    log_ = dir_.path + "/log";
    trace_ = dir_.path + "/trace";
    mkdir((dir_.path + "/korale").c_str(), 0700);
  }

  void TearDown() override {
    if (probe_ > 0) {
      kill(probe_, SIGKILL);
      waitpid(probe_, nullptr, 0);
    }
  }

  // Starts the probe with these lines added to the [VIDEO] settings.
  void StartProbe(const std::string& video = "", const std::string& more = "") {
    std::ofstream(dir_.path + "/korale/KORALE.INI")
        << "[VIDEO]\r\nFONTE=DejaVu Sans Mono\r\nLARGURALETRA=10\r\nALTURALETRA=20\r\n" << video << more;
    probe_ = Spawn({view_testing::ProbePath(), log_},
                   {"XDG_CONFIG_HOME=" + dir_.path, "KORALE_VIEW=window", "KORALE_AUDIO=null", "KORALE_TRACE=" + trace_});
    ASSERT_GT(probe_, 0);
    ASSERT_TRUE(WaitFor([&] { return HasInOrder(ReadLines(log_), {"view window"}); }))
        << "the window did not open: " << testing::PrintToString(ReadLines(log_));
    ASSERT_TRUE(WaitFor([&] {
      std::string ids = Capture({"xdotool", "search", "--name", "Sonda de teclas"});
      window_ = ids.substr(0, ids.find('\n'));
      return !window_.empty();
    }));
    Capture({"xdotool", "windowfocus", "--sync", window_});
  }

  Image Shot() { return ParsePpm(Capture({"import", "-window", window_, "-depth", "8", "ppm:-"})); }

  // A screenshot once `ready` holds for it (drawing reaches the server a little later).
  Image ShotWhen(const std::function<bool(const Image&)>& ready) {
    Image image;
    EXPECT_TRUE(WaitFor([&] {
      image = Shot();
      return image.width > 0 && ready(image);
    }));
    return image;
  }

  // Sends a key (xdotool's name), then "~" once it has arrived; the log lines
  // the key produced.
  std::vector<std::string> LinesOfKey(const std::string& key) {
    std::ofstream(log_, std::ios::trunc).close();
    Capture({"xdotool", "key", key});
    EXPECT_TRUE(WaitFor([&] { return !ReadLines(log_).empty(); })) << key;
    Capture({"xdotool", "key", "asciitilde"});
    EXPECT_TRUE(WaitFor([&] { return HasInOrder(ReadLines(log_), {"key 126"}); })) << key;
    std::vector<std::string> lines = ReadLines(log_);
    lines.erase(std::find(lines.begin(), lines.end(), "key 126"), lines.end());
    return lines;
  }

  static inline const std::vector<std::string> kTools = {"Xvfb", "xdotool", "import", "xkbcomp"};
  static pid_t xvfb_;
  static std::string display_;
  static std::string f11Keymap_;  // how the keyboard map describes F11, once set
  view_testing::TempDir dir_;
  std::string log_, trace_, window_;
  pid_t probe_ = -1;
};

pid_t WindowViewTest::xvfb_ = -1;
std::string WindowViewTest::display_;
std::string WindowViewTest::f11Keymap_;

bool CaretShown(const Image& image);

TEST_F(WindowViewTest, CellsShowThePaletteColoursAndTheCaretSitsOnTheBaseline) {
  StartProbe();
  // Row 2: four cells on each background colour code; row 3: "MM" in each text colour.
  Image image = ShotWhen([](const Image& i) { return i.Cell(4 * 15 + 1, 1) == kPalette[15]; });
  EXPECT_EQ(image.width, 80 * kCellWidth);
  EXPECT_EQ(image.height, 25 * kCellHeight);
  for (int code = 0; code < 16; ++code) {
    EXPECT_EQ(image.Cell(4 * code + 1, 1), kPalette[code]) << "background " << code;
    EXPECT_EQ(image.Cell(4 * code + 3, 2), kPalette[0]) << "background behind text " << code;
    if (code > 0) {
      EXPECT_TRUE(image.CellHas(4 * code, 2, kPalette[code])) << "text " << code;
    }
  }
  EXPECT_TRUE(image.CellHas(0, 0, kPalette[15]));  // "S" of row 1, white on black
  EXPECT_FALSE(image.CellHas(20, 10, kPalette[15]));
  // The caret at column 10, row 5, on the baseline: low in the cell.
  EXPECT_TRUE(CaretShown(image));
}

// The caret: a white bar two pixels high in the lower half of cell (9, 4).
bool CaretShown(const Image& image) {
  std::vector<int> bar;
  for (int y = 4 * kCellHeight; y < 5 * kCellHeight; ++y) {
    if (image.At(9 * kCellWidth + 5, y) == kPalette[15]) bar.push_back(y - 4 * kCellHeight);
  }
  return bar.size() == 2 && bar[1] == bar[0] + 1 && bar[0] >= kCellHeight / 2;
}

bool NothingInCaretCell(const Image& image) { return !image.CellHas(9, 4, kPalette[15]); }

// The window's libraries are opened with the window. Without one of them the
// console goes on in the next view (the headless one here: its output is no
// terminal), as it does when the window cannot open.
TEST_F(WindowViewTest, AWindowLibraryThatCannotBeUsedLeavesTheConsoleOnAnotherView) {
  std::ofstream(dir_.path + "/korale/KORALE.INI") << "[VIDEO]\r\nFONTE=DejaVu Sans Mono\r\n";
  std::string libraries = dir_.path + "/lib";
  for (const char* soname : {"libSDL2-2.0.so.0", "libSDL2_ttf-2.0.so.0", "libfontconfig.so.1"}) {
    for (bool loads : {false, true}) {
      SCOPED_TRACE(std::string(soname) + (loads ? " without its functions" : " that cannot be opened"));
      std::filesystem::remove_all(libraries);
      testing_support::PlaceUnusableLibrary(libraries, soname, loads);
      std::ofstream(log_, std::ios::trunc).close();
      probe_ = Spawn({view_testing::ProbePath(), log_},
                     {"LD_LIBRARY_PATH=" + libraries, "XDG_CONFIG_HOME=" + dir_.path, "KORALE_VIEW=window",
                      "KORALE_AUDIO=null"});
      ASSERT_GT(probe_, 0);
      EXPECT_TRUE(WaitFor([&] { return HasInOrder(ReadLines(log_), {"view headless"}); }))
          << testing::PrintToString(ReadLines(log_));
      kill(probe_, SIGKILL);
      waitpid(probe_, nullptr, 0);
      probe_ = -1;
    }
  }
}

TEST_F(WindowViewTest, FocusLostHidesTheCaretAndFocusBringsItBack) {
  REQUIRE_TOOLS("xwininfo");
  StartProbe();
  ShotWhen(CaretShown);
  std::string root = Capture({"xwininfo", "-root"});
  size_t id = root.find("Window id: ");
  ASSERT_NE(id, std::string::npos);
  root = root.substr(id + 11, root.find(' ', id + 11) - id - 11);
  Capture({"xdotool", "windowfocus", root});
  ASSERT_TRUE(WaitFor([&] { return HasInOrder(ReadLines(log_), {"focus out"}); }));
  ShotWhen(NothingInCaretCell);
  Capture({"xdotool", "windowfocus", "--sync", window_});
  ASSERT_TRUE(WaitFor([&] { return HasInOrder(ReadLines(log_), {"focus out", "focus in"}); }));
  ShotWhen(CaretShown);
}

TEST_F(WindowViewTest, ColourTableDrawsCodeZeroWhiteAndCodeOneYellow) {
  StartProbe("TABCORES=15,14\r\n");
  Image image = ShotWhen([](const Image& i) { return i.Cell(4 * 15 + 1, 1) == kPalette[15]; });
  EXPECT_EQ(image.Cell(1, 1), kPalette[15]);
  EXPECT_EQ(image.Cell(4 + 1, 1), kPalette[14]);
  EXPECT_EQ(image.Cell(8 + 1, 1), kPalette[2]);
  EXPECT_EQ(image.Cell(20, 10), kPalette[15]);  // the background of the whole window is code 0
}

TEST_F(WindowViewTest, RightButtonMagnifiesAStillPictureAroundTheMouse) {
  StartProbe("AMPLIF=2\r\n");
  // The red cells (background code 4) are columns 16 to 19 of row 2: x 160..199, y 20..39.
  Image normal = ShotWhen([](const Image& i) { return i.Cell(17, 1) == kPalette[4]; });
  EXPECT_FALSE(normal.At(330, 50) == kPalette[4]);
  Capture({"xdotool", "mousemove", "--window", window_, "0", "0", "mousedown", "3"});
  // Twice as large around the top left corner: x 320..399, y 40..79.
  Image magnified = ShotWhen([](const Image& i) { return i.At(330, 50) == kPalette[4]; });
  EXPECT_EQ(magnified.At(395, 75), kPalette[4]);
  EXPECT_EQ(magnified.At(315, 50), kPalette[3]);
  // Moving the mouse to the far corner shows the bottom right quarter.
  Capture({"xdotool", "mousemove", "--window", window_, "799", "499"});
  ShotWhen([](const Image& i) { return i.At(330, 50) == kPalette[0]; });
  Capture({"xdotool", "mouseup", "3"});
  ShotWhen([](const Image& i) { return !(i.At(330, 50) == kPalette[4]) && i.At(170, 30) == kPalette[4]; });
}

TEST_F(WindowViewTest, SlowScrollingShowsWhatRepaintingShows) {
  std::string pictures[2];
  for (int slow = 0; slow < 2; ++slow) {
    StartProbe(slow ? "LENTO=S\r\n" : "");
    LinesOfKey("l");  // 30 lines: the grid scrolls 9 times
    Image image = ShotWhen([](const Image& i) { return i.CellHas(0, 23, kPalette[15]) && i.CellHas(7, 23, kPalette[15]); });
    pictures[slow] = image.pixels;
    kill(probe_, SIGKILL);
    waitpid(probe_, nullptr, 0);
    probe_ = -1;
  }
  EXPECT_FALSE(pictures[0].empty());
  EXPECT_TRUE(pictures[0] == pictures[1]);
}

TEST_F(WindowViewTest, KeysArriveWithTheirModifiersAsTheirQueueBytes) {
  StartProbe();
  struct KeyCase {
    const char* key;
    std::vector<std::string> lines;
  } const cases[] = {
    {"F1", {"down 112", "key 0 59"}},
    {"ctrl+F1", {"down 17 C", "down 112 C", "key 0 94"}},
    {"shift+Right", {"down 16 S", "down 39 S", "key 0 77"}},
    {"shift+Insert", {"down 45 S", "key 0 254"}},
    {"ctrl+Insert", {"key 0 255"}},
    {"ctrl+Home", {"key 0 119"}},
    {"ctrl+Prior", {"key 0 132"}},
    {"ctrl+Return", {"down 13 C", "char 13 C", "key 10"}},
    {"ctrl+BackSpace", {"char 8 C", "key 127"}},
    {"Escape", {"char 27", "key 27"}},
    {"ctrl+a", {"down 65 C", "char 1 C", "key 1"}},
    {"shift+a", {"down 65 S", "char 65 S", "key 65"}},
    {"ctrl+alt+f", {"down 70 CA", "key 0 33"}},
    {"ctrl+alt+1", {"key 0 121"}},
    {"alt+f", {"down 70 A"}},
    {"F10", {"down 121", "up 121"}},
    {"ctrl+F10", {"key 0 103"}},
    {"KP_Enter", {"char 13", "key 13"}},
  };
  for (const KeyCase& c : cases) {
    std::vector<std::string> lines = LinesOfKey(c.key);
    EXPECT_TRUE(HasInOrder(lines, c.lines)) << c.key << " gave: " << testing::PrintToString(lines);
  }
  // Alt with a letter and F10 alone are system keys: nothing is queued.
  for (const char* key : {"alt+f", "F10"}) {
    for (const std::string& line : LinesOfKey(key)) EXPECT_NE(line.rfind("key ", 0), 0u) << key;
  }
}

// The F keys keep the keyboard map's Ctrl+Alt level: Ctrl and Alt are still
// those of the keys held down.
TEST_F(WindowViewTest, CtrlAltFunctionKeysKeepBothModifiers) {
  StartProbe();
  EXPECT_NE(f11Keymap_.find("CTRL+ALT"), std::string::npos) << f11Keymap_;
  for (int n = 1; n <= 12; ++n) {
    std::string key = "ctrl+alt+F" + std::to_string(n);
    std::string down = "down " + std::to_string(111 + n) + " CA";
    EXPECT_TRUE(HasInOrder(LinesOfKey(key), {down})) << key;
  }
}

TEST_F(WindowViewTest, ScreenReviewFromTheLineEditorKeepsTheText) {
  StartProbe();
  Capture({"xdotool", "key", "e"});
  ASSERT_TRUE(WaitFor([&] { return HasInOrder(ReadLines(log_), {"editing"}); }));
  Capture({"xdotool", "type", "abc"});
  ASSERT_TRUE(WaitFor([&] { return HasInOrder(ReadLines(log_), {"char 99"}); }));
  // Screen review starts and ends with a beep, and ends twice.
  Capture({"xdotool", "key", "ctrl+alt+F9"});
  EXPECT_TRUE(WaitFor([&] { return HasInOrder(ReadLines(trace_), {"beep"}); }))
      << testing::PrintToString(ReadLines(log_));
  Capture({"xdotool", "key", "Escape"});
  EXPECT_TRUE(WaitFor([&] { return HasInOrder(ReadLines(trace_), {"beep", "beep", "beep"}); }));
  Capture({"xdotool", "key", "Return"});
  ASSERT_TRUE(WaitFor([&] { return HasInOrder(ReadLines(log_), {"editing", "field abc 13"}); }))
      << testing::PrintToString(ReadLines(log_));
}

TEST_F(WindowViewTest, BrailleModeStepsWithTonesAndChordsTypeOnRelease) {
  StartProbe();
  std::vector<std::string> lines = LinesOfKey("ctrl+alt+F11");
  ASSERT_TRUE(HasInOrder(lines, {"down 122 CA"})) << "Ctrl+Alt+F11 did not reach the window";
  EXPECT_TRUE(WaitFor([&] { return HasInOrder(ReadLines(trace_), {"tone 800", "tone 1600"}); }));
  std::ofstream(log_, std::ios::trunc).close();
  // F and D pressed together, then released: dots 1 and 2, "b". F with the space bar: 1.
  Capture({"xdotool", "keydown", "f", "keydown", "d", "keyup", "f", "keyup", "d"});
  Capture({"xdotool", "keydown", "f", "keydown", "space", "keyup", "space", "keyup", "f"});
  ASSERT_TRUE(WaitFor([&] { return HasInOrder(ReadLines(log_), {"key 98", "key 1"}); }))
      << testing::PrintToString(ReadLines(log_));
  EXPECT_TRUE(HasInOrder(LinesOfKey("ctrl+alt+F12"), {"down 123 CA"}));
  EXPECT_TRUE(WaitFor([&] { return HasInOrder(ReadLines(trace_), {"tone 800", "tone 1600", "tone 100"}); }))
      << testing::PrintToString(ReadLines(trace_));
  EXPECT_TRUE(HasInOrder(LinesOfKey("f"), {"key 102"}));
}

TEST_F(WindowViewTest, ClipboardIsTheDesktops) {
  REQUIRE_TOOLS("xclip");
  StartProbe();
  LinesOfKey("c");
  std::string copied;
  EXPECT_TRUE(WaitFor([&] {
    copied = Capture({"timeout", "5", "xclip", "-o", "-selection", "clipboard"});
    return !copied.empty();
  }));
  EXPECT_EQ(copied, "C\xC3\xB3pia \xE2\x82\xAC 1");
  std::string text = dir_.path + "/text";
  std::ofstream(text) << "colado \xC3\xA0 m\xC3\xA3o";
  // xclip stays behind to serve the text: wait for the first process only.
  pid_t xclip = Spawn({"xclip", "-i", "-selection", "clipboard", text}, {});
  ASSERT_GT(xclip, 0);
  waitpid(xclip, nullptr, 0);
  LinesOfKey("v");
  EXPECT_TRUE(HasInOrder(ReadLines(log_), {"paste colado \xC3\xA0 m\xC3\xA3o"})) << testing::PrintToString(ReadLines(log_));
}

// The terminal view reaches the same desktop clipboard through xclip.
TEST_F(WindowViewTest, DesktopClipboardToolsCopyAndPaste) {
  REQUIRE_TOOLS("xclip");
  unsetenv("WAYLAND_DISPLAY");
  ASSERT_TRUE(korale::DesktopClipboardCopy("a\xC3\xA7\xC3\xA3o \xE2\x82\xAC"));
  EXPECT_EQ(Capture({"timeout", "5", "xclip", "-o", "-selection", "clipboard"}), "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC");
  EXPECT_EQ(korale::DesktopClipboardPaste().value_or("(nothing)"), "a\xC3\xA7\xC3\xA3o \xE2\x82\xAC");
  unsetenv("DISPLAY");
  EXPECT_FALSE(korale::DesktopClipboardCopy("x"));
  EXPECT_FALSE(korale::DesktopClipboardPaste().has_value());
}

TEST_F(WindowViewTest, AltF4ClosesTheWindowAndEndsTheProgram) {
  StartProbe();
  Capture({"xdotool", "key", "alt+F4"});
  int status = -1;
  ASSERT_TRUE(WaitFor([&] { return waitpid(probe_, &status, WNOHANG) == probe_; }));
  probe_ = -1;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(HasInOrder(ReadLines(log_), {"down 115 A", "close"}));
}

}  // namespace
