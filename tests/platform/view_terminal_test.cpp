// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal view in a real terminal: the probe program runs in a private
// tmux server; keys go in with send-keys and come out of the probe's log as
// the messages and key queue bytes the console got; the pane shows what the
// user sees.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "test_support.h"
#include "view_test_helpers.h"

namespace {

using view_testing::Capture;
using view_testing::HasInOrder;
using view_testing::ReadLines;
using view_testing::WaitFor;

// What a cell of `tmux capture-pane -e` looks like: tmux writes only the
// attributes that change, so the style of a cell is what the sequences
// before it left.
struct Style {
  bool bold = false;
  int text = 39, back = 49;  // SGR colour codes
  bool operator==(const Style& o) const { return bold == o.bold && text == o.text && back == o.back; }
};

std::ostream& operator<<(std::ostream& out, const Style& s) {
  return out << (s.bold ? "bold " : "") << s.text << " on " << s.back;
}

// The style of a cell (0-based row and column of UTF-8 characters).
Style StyleAt(const std::string& capture, int row, int column) {
  Style style;
  int r = 0, c = 0;
  for (size_t i = 0; i < capture.size(); ++i) {
    if (capture[i] == '\033' && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t end = capture.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
      if (end == std::string::npos) break;
      if (capture[end] == 'm') {
        std::vector<int> params;
        std::istringstream in(capture.substr(i + 2, end - i - 2));
        for (std::string p; std::getline(in, p, ';');) params.push_back(p.empty() ? 0 : std::stoi(p));
        if (params.empty()) params.push_back(0);
        for (size_t k = 0; k < params.size(); ++k) {
          int p = params[k];
          if (p == 0) style = Style();
          else if (p == 1) style.bold = true;
          else if (p == 22) style.bold = false;
          else if ((p >= 30 && p <= 39) || (p >= 90 && p <= 97)) style.text = p;
          else if ((p >= 40 && p <= 49) || (p >= 100 && p <= 107)) style.back = p;
          if ((p == 38 || p == 48) && k + 1 < params.size()) k += params[k + 1] == 5 ? 2 : 4;
        }
      }
      i = end;
      continue;
    }
    if (capture[i] == '\n') {
      ++r;
      c = 0;
      continue;
    }
    if ((static_cast<unsigned char>(capture[i]) & 0xC0) == 0x80) continue;
    if (r == row && c == column) return style;
    ++c;
  }
  ADD_FAILURE() << "no cell at row " << row << ", column " << column;
  return {};
}

class TerminalViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("tmux");
    log_ = dir_.path + "/log";
    mkdir((dir_.path + "/config").c_str(), 0700);
    std::ofstream(dir_.path + "/tmux.conf") << "set -g extended-keys on\n"
                                               "set -g focus-events on\n"
                                               "set -g set-clipboard on\n"
                                               "set -g default-terminal tmux-256color\n";
  }

  void TearDown() override {
    if (!socket_.empty()) Capture({"tmux", "-S", socket_, "kill-server"});
  }

  // Starts the probe in an 80x25 pane, with the colour depth the terminal
  // claims and, when given, another terminal type.
  void StartProbe(const std::string& colorterm = "", const std::string& term = "") {
    // A server of its own each time: one just killed may still hold its socket.
    socket_ = dir_.path + "/tmux" + std::to_string(++servers_);
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY " + (term.empty() ? "" : "TERM=" + term + " ") +
                          "COLORTERM=" + colorterm +
                          " XDG_CONFIG_HOME=" + dir_.path + "/config KORALE_VIEW=terminal KORALE_AUDIO=null " +
                          view_testing::ProbePath() + " " + log_ + "; sleep 600";
    int status;
    Capture({"tmux", "-S", socket_, "-f", dir_.path + "/tmux.conf", "new-session", "-d", "-x", "80", "-y", "25",
             command},
            &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(WaitFor([&] { return !Find("ready ").empty(); })) << "the probe did not start";
    pid_ = std::stoi(Find("ready ").substr(6));
    ASSERT_GT(pid_, 0);
  }

  std::string Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return Capture(args);
  }

  std::string Find(const std::string& prefix) {
    for (const std::string& line : ReadLines(log_)) {
      if (line.rfind(prefix, 0) == 0) return line;
    }
    return {};
  }

  // Sends one key, then "~" as a marker once the key has arrived (ESC and "~"
  // in one burst would be Alt+~), and returns the log lines the key produced.
  std::vector<std::string> LinesOfKey(const std::string& key) {
    std::ofstream(log_, std::ios::trunc).close();
    Tmux({"send-keys", key});
    EXPECT_TRUE(WaitFor([&] { return !ReadLines(log_).empty(); })) << key;
    Tmux({"send-keys", "~"});
    EXPECT_TRUE(WaitFor([&] { return !Find("key 126").empty(); })) << key;
    std::vector<std::string> lines = ReadLines(log_);
    auto marker = std::find(lines.begin(), lines.end(), "char 126");
    if (marker != lines.begin() && marker != lines.end()) --marker;  // its key down
    return std::vector<std::string>(lines.begin(), marker);
  }

  std::vector<std::string> Pane() {
    std::vector<std::string> rows;
    std::istringstream in(Tmux({"capture-pane", "-p"}));
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
  }

  std::string Format(const std::string& format) {
    std::string value = Tmux({"display-message", "-p", format});
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  view_testing::TempDir dir_;
  std::string socket_, log_;
  int pid_ = 0;
  int servers_ = 0;
};

TEST_F(TerminalViewTest, KeysArriveAsTheirQueueBytes) {
  StartProbe();
  struct KeyCase {
    const char* key;
    std::vector<std::string> lines;
  } const cases[] = {
    {"F1", {"down 112", "up 112", "key 0 59"}},
    {"C-F1", {"down 112 C", "key 0 94"}},
    {"S-F5", {"down 116 S", "key 0 63"}},
    {"S-Right", {"down 39 S", "up 39 S", "key 0 77"}},
    {"C-Left", {"key 0 115"}},
    {"C-Home", {"key 0 119"}},
    {"C-End", {"key 0 117"}},
    {"C-PPage", {"key 0 132"}},
    {"C-NPage", {"key 0 118"}},
    {"IC", {"key 0 82"}},
    {"S-IC", {"down 45 S", "key 0 254"}},
    {"C-IC", {"key 0 255"}},
    {"DC", {"key 0 83"}},
    {"C-Enter", {"down 13 C", "char 13 C", "key 10"}},
    {"Enter", {"key 13"}},
    {"BSpace", {"key 8"}},
    {"C-BSpace", {"key 127"}},
    {"Escape", {"key 27"}},
    {"C-a", {"down 65 C", "char 1 C", "key 1"}},
    {"C-M-f", {"down 70 CA", "key 0 33"}},
    {"C-M-1", {"key 0 121"}},
    {"M-f", {"down 70 A", "up 70 A"}},
    {"F10", {"down 121"}},
    {"C-F10", {"key 0 103"}},
    {"C-M-F11", {"down 122 CA"}},
    {"C-M-F12", {"down 123 CA"}},
    {"\xC3\xA7", {"char 231", "key 231"}},
  };
  // The view's messages and the queue's keys each come in their order; a
  // key may be taken from the queue before the view posts its release.
  auto from_queue = [](const std::vector<std::string>& lines, bool queue) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
      if ((line.rfind("key ", 0) == 0) == queue) kept.push_back(line);
    }
    return kept;
  };
  for (const KeyCase& c : cases) {
    std::vector<std::string> lines = LinesOfKey(c.key);
    for (bool queue : {false, true}) {
      EXPECT_TRUE(HasInOrder(from_queue(lines, queue), from_queue(c.lines, queue)))
          << c.key << " gave: " << testing::PrintToString(lines);
    }
  }
  // Alt alone and F10 alone are system keys: nothing reaches the queue.
  for (const char* key : {"M-f", "F10"}) {
    for (const std::string& line : LinesOfKey(key)) EXPECT_NE(line.rfind("key ", 0), 0u) << key;
  }
}

TEST_F(TerminalViewTest, PaneShowsTheGridTheCursorAndTheTitle) {
  StartProbe();
  std::vector<std::string> rows = Pane();
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0], "Sonda: a\xC3\xA7\xC3\xA3o \xE2\x82\xAC ok");
  // Undefined codes and DEL show as blanks, the soft hyphen as a hyphen, ESC not at all.
  EXPECT_EQ(rows[3], "x y z-w[31m");
  EXPECT_EQ(Format("#{cursor_x},#{cursor_y}"), "9,4");
  EXPECT_EQ(Format("#{pane_title}"), "Sonda de teclas");
  EXPECT_EQ(Format("#{alternate_on}"), "1");
}

TEST_F(TerminalViewTest, ColoursAreThePalettesInTrueColourAndNearestOtherwise) {
  struct ColourCase {
    const char* colorterm;
    const char* term;
    std::vector<std::string> sequences;
  } const cases[] = {
    // Blue, brown and yellow backgrounds; yellow text.
    {"truecolor", "", {"48;2;0;0;255m", "48;2;68;34;34m", "48;2;255;255;0m", "38;2;255;255;0m"}},
    {"", "", {"48;5;21m", "48;5;236m", "48;5;226m", "38;5;226m"}},
    // The Linux console's eight colours (brown is nearest to black there).
    {"", "linux", {"[44m", "[40m", "[43m", "[33m"}},
  };
  for (const ColourCase& c : cases) {
    StartProbe(c.colorterm, c.term);
    std::string screen = Tmux({"capture-pane", "-e", "-p"});
    for (const std::string& sequence : c.sequences) {
      EXPECT_NE(screen.find(sequence), std::string::npos) << c.colorterm << ": " << sequence;
    }
    Tmux({"kill-server"});
    std::remove(log_.c_str());
  }
}

// The Linux console has eight colours and shows bold text in the bright
// eight: a menu's yellow highlight must not come out brown.
TEST_F(TerminalViewTest, EightColourTerminalDrawsTheBrightColoursInBold) {
  StartProbe("", "linux");
  std::string capture;
  ASSERT_TRUE(WaitFor([&] {
    capture = Tmux({"capture-pane", "-e", "-p"});
    return capture.find("Destaque") != std::string::npos;
  }));
  EXPECT_EQ(StyleAt(capture, 5, 0), (Style{true, 33, 45})) << "the highlight, yellow on magenta";
  struct ColourCase {
    int code;
    Style style;
  } const cases[] = {
    {1, {false, 34, 40}}, {4, {false, 31, 40}},  {5, {false, 35, 40}},  {7, {false, 37, 40}},
    {9, {true, 34, 40}},  {10, {true, 32, 40}},  {11, {true, 36, 40}},  {12, {true, 31, 40}},
    {13, {true, 35, 40}}, {14, {true, 33, 40}},  {15, {true, 37, 40}},
  };
  // Row 3 shows "MM" in text colour `code` at column 4 code.
  for (const ColourCase& c : cases) EXPECT_EQ(StyleAt(capture, 2, 4 * c.code), c.style) << "text colour " << c.code;
  // A background cannot be bright there: yellow is the base yellow.
  EXPECT_EQ(StyleAt(capture, 1, 4 * 14).back, 43);
}

TEST_F(TerminalViewTest, SmallTerminalIsToldInOneLineAndTheProgramGoesOn) {
  StartProbe();
  Tmux({"resize-window", "-x", "60", "-y", "20"});
  ASSERT_TRUE(WaitFor([&] { return Pane().size() == 20 && Pane()[19].find("80x25") != std::string::npos; }));
  EXPECT_EQ(Pane()[19], "Terminal pequeno: precisa de 80x25, tem 60x20");
  EXPECT_EQ(Pane()[0], "Sonda: a\xC3\xA7\xC3\xA3o \xE2\x82\xAC ok");
  EXPECT_TRUE(HasInOrder(LinesOfKey("F1"), {"key 0 59"}));
  Tmux({"resize-window", "-x", "80", "-y", "25"});
  ASSERT_TRUE(WaitFor([&] { return Pane().size() == 25; }));
  ASSERT_TRUE(WaitFor([&] { return Pane()[19].empty(); }));
  EXPECT_EQ(Format("#{cursor_x},#{cursor_y}"), "9,4");
}

TEST_F(TerminalViewTest, CopyReachesTheTerminalClipboardAndPasteGivesItBack) {
  StartProbe();
  LinesOfKey("c");
  ASSERT_TRUE(WaitFor([&] { return !Tmux({"show-buffer"}).empty(); }));
  EXPECT_EQ(Tmux({"show-buffer"}), "C\xC3\xB3pia \xE2\x82\xAC 1");
  LinesOfKey("v");
  EXPECT_EQ(Find("paste "), "paste C\xC3\xB3pia \xE2\x82\xAC 1");
}

TEST_F(TerminalViewTest, ProgramInTheForegroundHasTheTerminalUntilItEnds) {
  StartProbe();
  Tmux({"send-keys", "s"});
  ASSERT_TRUE(WaitFor([&] { return Format("#{alternate_on}") == "0"; }));
  Tmux({"send-keys", "linha digitada", "Enter"});
  ASSERT_TRUE(WaitFor([&] { return !Find("resumed").empty(); }));
  EXPECT_FALSE(Find("child linha digitada").empty());
  EXPECT_EQ(Format("#{alternate_on}"), "1");
  EXPECT_EQ(Pane()[0], "Sonda: a\xC3\xA7\xC3\xA3o \xE2\x82\xAC ok");
  EXPECT_TRUE(HasInOrder(LinesOfKey("F2"), {"key 0 60"}));
}

TEST_F(TerminalViewTest, TerminalIsRestoredOnEveryWayOut) {
  struct ExitCase {
    const char* name;
    int signal_number;  // 0: Ctrl+Q closes the window
  } const cases[] = {{"close", 0}, {"crash", SIGSEGV}, {"termination", SIGTERM}, {"hang-up", SIGHUP}};
  for (const ExitCase& c : cases) {
    StartProbe();
    // A failed start leaves no process of ours to signal: kill(0) would reach
    // the whole process group, the test runner included.
    if (HasFatalFailure() || pid_ <= 0) return;
    std::string tty = Format("#{pane_tty}");
    if (c.signal_number) kill(pid_, c.signal_number);
    else Tmux({"send-keys", "C-q"});
    EXPECT_TRUE(WaitFor([&] { return Format("#{alternate_on}") == "0"; })) << c.name;
    EXPECT_TRUE(WaitFor([&] { return kill(pid_, 0) != 0; })) << c.name;
    std::string modes = Capture({"stty", "-a", "-F", tty});
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << c.name;
    EXPECT_NE(modes.find(" echo "), std::string::npos) << c.name;
    EXPECT_EQ(Format("#{cursor_flag}"), "1") << c.name;
    Tmux({"kill-server"});
    std::remove(log_.c_str());
  }
}

}  // namespace
