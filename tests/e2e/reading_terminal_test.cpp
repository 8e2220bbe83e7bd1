// SPDX-License-Identifier: GPL-3.0-or-later
// The reading journey in a real terminal: the program on the terminal view in
// a tmux pane of 80 by 25, driven by tmux's keys, the pane and the terminal's
// cursor read back at each screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "server_helpers.h"
#include "test_support.h"

namespace {

using testing_support::ReadLines;
using testing_support::ReadText;
using testing_support::WriteFileTo;

// Runs the program on its terminal view inside a tmux server on a private socket, in a detached 80
// by 25 pane, and checks each screen by reading the pane, the terminal cursor, a trace file and an
// exit-status file. SetUp builds a temporary directory holding config that points two channels at
// a local test server, a browser script and an xdg-open stub. Start launches the program in the
// pane, Keys types through tmux, and the WaitFor helpers poll every 50 ms up to 20 seconds.
// Requests for /lento.xml are held in the server, counted in waiting_ until release_ is set, so a
// test can type while a feed loads. Quote wraps text in single quotes and writes each embedded
// quote as '\''.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Reads a file from FIXTURES_DIR/reading; the server sends it as the body of its answers.
std::string Fixture(const std::string& name) { return ReadText(std::string(FIXTURES_DIR) + "/reading/" + name); }

class ReadingTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOLS("tmux");
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
    // literal.
    char pattern[] = "/tmp/parlume-tmux-XXXXXX";
    dir_ = mkdtemp(pattern);
    // Naming the socket after the process id gives each test process its own tmux server, and
    // every Tmux call reaches it through -L.
    socket_ = "parlume-reading-" + std::to_string(getpid());
    std::filesystem::create_directories(dir_ + "/config/korale");
    // Two channels under Serra: Noticias is answered at once, and Lento is held by Routes until
    // release_ is set.
    WriteFileTo(dir_ + "/config/korale/parlume.ini", "[Serra]\nNoticias=" + server_.Address("/noticias.xml") +
                                                         "\nLento=" + server_.Address("/lento.xml") + "\n");
    // The stand-in browser shows its arguments and keeps the terminal until ENTER.
    std::string nav = dir_ + "/nav";
    // Prints NAVEGADOR: and then each argument in angle brackets, then blocks on read, so the
    // screen stays until the test sends Enter.
    WriteFileTo(nav, "#!/bin/sh\nprintf 'NAVEGADOR:'; for a in \"$@\"; do printf ' <%s>' \"$a\"; done; echo\nread x\n");
    std::filesystem::permissions(nav, std::filesystem::perms::owner_all);
    WriteFileTo(dir_ + "/config/korale/KORALE.INI", "[PARLUME]\nNAVEGADOR=" + nav + "\n");
    // The desktop's handler, as Ctrl+ENTER starts it: it only leaves a mark.
    std::filesystem::create_directories(dir_ + "/bin");
    // Because Start puts dir_/bin first on PATH, this empty script runs in place of any real
    // handler.
    WriteFileTo(dir_ + "/bin/xdg-open", "#!/bin/sh\n");
    std::filesystem::permissions(dir_ + "/bin/xdg-open", std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    // Set first, so a handler still holding /lento.xml stops waiting and the server can finish.
    release_ = true;
    if (!socket_.empty()) Tmux("kill-server");
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string Tmux(const std::string& arguments) {
    // -f /dev/null keeps the user's tmux config out; stderr is dropped, so a failing command
    // yields empty output.
    std::string command = "tmux -f /dev/null -L " + socket_ + " " + arguments + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
      pclose(pipe);
    }
    return output;
  }

  // `tmux_commands` follow the session's start, as the program starts.
  void Start(const std::string& tmux_commands = "") {
    // PATH falls back to /usr/bin:/bin when unset. After the program exits, the shell writes its
    // exit code to the status file that WaitForExit polls. The whole line is quoted again as a
    // single tmux argument.
    std::string program = "env PATH=" + Quote(dir_ + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")) +
                          " XDG_CONFIG_HOME=" + Quote(dir_ + "/config") +
                          " KORALE_VIEW=terminal KORALE_AUDIO=null KORALE_TRACE=" + Quote(dir_ + "/trace") + " " +
                          Quote(std::string(BIN_DIR) + "/parlume") + "; echo $? > " + Quote(dir_ + "/status");
    // tmux_commands is appended raw, so callers supply their own separator, such as " \; set -g
    // focus-events on".
    Tmux("new-session -d -x 80 -y 25 -s j " + Quote(program) + tmux_commands);
  }
  // Opens the first channel from the main menu.
  void OpenNoticias() {
    WaitFor(3, "Qual sua opção?");
    Keys("N");
    WaitFor(3, "Serra");
    Keys("Enter");
    WaitFor(2, "Escolha o canal desejado e aperte enter");
    Keys("Enter");
    WaitFor(5, "Feira de livros abre hoje");
  }
  // Keys are left unquoted, so "Down Enter" sends two tmux key names.
  void Keys(const std::string& keys) { Tmux("send-keys -t j " + keys); }

  std::vector<std::string> Pane() {
    std::vector<std::string> rows;
    std::string text = Tmux("capture-pane -p -t j");
    // With the text "a\nb\n", the loop yields "a" and "b" and then stops at start 4 == size, so a
    // trailing newline adds no extra row.
    for (size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string row = text.substr(start, end - start);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      rows.push_back(row);
    }
    // Padding to 25 empty rows keeps every index from 0 to 24 valid, even when the capture comes
    // back empty.
    rows.resize(25);
    return rows;
  }
  std::string Display(const std::string& format) {
    std::string text = Tmux("display -p -t j " + Quote(format));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  std::pair<int, int> Cursor() {
    int x = -1, y = -1;
    // If the output cannot be parsed, both stay -1, which never matches a real row.
    std::sscanf(Display("#{cursor_x} #{cursor_y}").c_str(), "%d %d", &x, &y);
    return {x, y};
  }

  // Waits until a row (0-based) shows the text; gives the pane.
  std::vector<std::string> WaitFor(int row, const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> pane;
    // On timeout the last pane is still compared, so the failure shows the row's real text and the
    // test goes on.
    while ((pane = Pane())[static_cast<size_t>(row)] != text && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(pane[static_cast<size_t>(row)], text) << "row " << row;
    return pane;
  }
  // Waits until the terminal's cursor stands on the cell (any column when x is -1).
  testing::AssertionResult CursorAt(int x, int y) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::pair<int, int> at;
    // With x below zero, only the row is compared.
    while (((at = Cursor()).second != y || (x >= 0 && at.first != x)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (at.second == y && (x < 0 || at.first == x)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "cursor at " << at.first << "," << at.second;
  }
  void WaitForTrace(const std::string& line) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      std::vector<std::string> trace = Trace();
      if (std::find(trace.begin(), trace.end(), line) != trace.end()) return;
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "not heard: " << line;
  }
  void WaitForExit() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The shell makes the file before it writes the code into it.
    while (ReadText(dir_ + "/status").empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(ReadText(dir_ + "/status"), "0\n") << "the program ends with exit code 0";
  }
  std::vector<std::string> Trace() { return ReadLines(dir_ + "/trace"); }

  net_testing::Handler Routes() {
    return [this](net_testing::Peer& peer) {
      // Matching is on the start of the request line; every other path gets noticias.xml.
      if (peer.request.find("GET /lento.xml ") == 0) {
        // Held until the test has typed ahead.
        ++waiting_;
        // Loops until release_ is set or Pause returns false, then answers with defeito.xml.
        while (!release_ && peer.Pause(10)) {}
        peer.Send("HTTP/1.0 200 OK\r\n\r\n" + Fixture("defeito.xml"));
        return;
      }
      peer.Send("HTTP/1.0 200 OK\r\n\r\n" + Fixture("noticias.xml"));
    };
  }

  // Both are read by the test body while the handler runs, so they are atomic.
  std::atomic<bool> release_{false};
  std::atomic<int> waiting_{0};
  // Members are built in declaration order, so release_ and waiting_ exist before the server can
  // call the handler that uses them.
  net_testing::TestServer server_{Routes()};
  std::string dir_;
  std::string socket_;
};

TEST_F(ReadingTerminal, JourneyShowsEachScreenWithTheCursorOnTheCurrentItem) {
  Start();
  WaitFor(3, "Qual sua opção?");
  Keys("N");
  WaitFor(3, "Serra");
  Keys("Enter");
  std::vector<std::string> pane = WaitFor(2, "Escolha o canal desejado e aperte enter");
  EXPECT_EQ(pane[0], "Parlume - Serra");
  // rfind at position 0 tests for a prefix, since the channel rows carry more text after the name.
  EXPECT_EQ(pane[3].rfind("Noticias", 0), 0u);
  EXPECT_EQ(pane[4].rfind("Lento", 0), 0u);
  EXPECT_TRUE(CursorAt(-1, 3)) << "on the first channel";

  Keys("Enter");
  pane = WaitFor(5, "Feira de livros abre hoje");
  EXPECT_EQ(pane[0], "Parlume - Serra - Noticias");
  EXPECT_EQ(pane[2], "Folheie os sites com as setas, F1 ajuda.");
  EXPECT_EQ(pane[3], "Chuva forte em Petrópolis");
  EXPECT_EQ(pane[4], "Vacinação começa segunda");
  EXPECT_TRUE(CursorAt(0, 3));
  Keys("Down");
  EXPECT_TRUE(CursorAt(0, 4));
  Keys("Down");
  EXPECT_TRUE(CursorAt(0, 5));
  Keys("Up");
  EXPECT_TRUE(CursorAt(0, 4));

  Keys("I");
  // Labels are right-aligned: "Título " starts after 21 spaces and is 7 characters, so its value
  // begins in column 21 + 7 = 28, where the cursor is expected.
  pane = WaitFor(13, std::string(22, ' ') + "Seção");
  EXPECT_EQ(pane[0], "Vacinação começa segunda");
  EXPECT_EQ(pane[2], "Postos abrem às oito.");
  EXPECT_EQ(pane[3], std::string(21, ' ') + "Título Vacinação começa segunda");
  EXPECT_EQ(pane[5], std::string(22, ' ') + "Autor");
  // At the start of the first field's value (the pane counts characters).
  EXPECT_TRUE(CursorAt(28, 3));
  Keys("Escape");
  WaitFor(4, "Vacinação começa segunda");
  EXPECT_TRUE(CursorAt(0, 4)) << "back on the same item";

  Keys("D");
  // The channel description screen also puts its first value in column 28, as the check on the
  // cursor below shows.
  pane = WaitFor(6, std::string(19, ' ') + "Validade 60");
  EXPECT_EQ(pane[0], "Notícias da Serra");
  EXPECT_EQ(pane[2], "O que acontece na serra.");
  EXPECT_EQ(pane[7], "");
  EXPECT_TRUE(CursorAt(28, 3));
  Keys("Escape");
  WaitFor(4, "Vacinação começa segunda");
  EXPECT_TRUE(CursorAt(0, 4));

  Keys("c");
  // c puts the item's link on the clipboard; only the trace shows it, and the cursor must stay on
  // the item.
  WaitForTrace("clip http://serra.example/vacina");
  EXPECT_TRUE(CursorAt(0, 4));

  // The talking browser gets the terminal, and the list comes back after it.
  Keys("Enter");
  WaitFor(0, "NAVEGADOR: <http://serra.example/vacina>");
  Keys("Enter");
  pane = WaitFor(4, "Vacinação começa segunda");
  EXPECT_EQ(pane[0], "Parlume - Serra - Noticias");
  EXPECT_EQ(pane[2], "Folheie os sites com as setas, F1 ajuda.");
  EXPECT_TRUE(CursorAt(0, 4));

  Keys("F9");
  pane = WaitFor(9, "ESC - terminar");
  EXPECT_EQ(pane[3], "ENTER - abre a página");
  EXPECT_TRUE(CursorAt(-1, 3)) << "on the first entry";
  Keys("Escape");
  WaitFor(2, "Escolha o canal desejado e aperte enter");
  Keys("Escape");
  pane = WaitFor(5, "Qual sua opção?");
  EXPECT_EQ(pane[3], "Categoria terminada");
  Keys("Escape");
  WaitForExit();
  std::vector<std::string> trace = Trace();
  // The trace holds the full path of the browser script, so the link reached the configured
  // program.
  EXPECT_NE(std::find(trace.begin(), trace.end(), "run " + dir_ + "/nav http://serra.example/vacina"), trace.end());
}

// A key typed while the feed loads sits in the terminal; it must not answer
// the question about the feed's faults.
TEST_F(ReadingTerminal, KeysTypedWhileLoadingDoNotAnswerTheQuestion) {
  Start();
  WaitFor(3, "Qual sua opção?");
  Keys("N");
  WaitFor(3, "Serra");
  Keys("Enter");
  WaitFor(2, "Escolha o canal desejado e aperte enter");
  // Down then Enter opens Lento, the second channel, whose request the server holds.
  Keys("Down Enter");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Once waiting_ reaches 1, the request is held, so the s that follows is typed while the feed
  // loads.
  while (waiting_ == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(waiting_, 1);
  Keys("s");
  // The release comes only after the s, so that key is already waiting in the terminal when the
  // question appears.
  release_ = true;
  std::vector<std::string> pane = WaitFor(4, "Este RSS não é totalmente compatível com este programa.  Aceito?");
  EXPECT_EQ(pane[2], "Tag inválida: mascote");
  Keys("n");
  WaitFor(2, "Escolha o canal desejado e aperte enter");
  Keys("Escape");
  WaitFor(5, "Qual sua opção?");
  Keys("Escape");
  WaitForExit();
  std::vector<std::string> trace = Trace();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "play PLFOLSIT"), 0);
}

// ESC while a channel that never answers loads: the request ends at once and
// the channel menu is back, long before the request's own limits.
TEST_F(ReadingTerminal, EscapeWhileLoadingBringsTheChannelMenuBack) {
  Start();
  WaitFor(3, "Qual sua opção?");
  Keys("N");
  WaitFor(3, "Serra");
  Keys("Enter");
  WaitFor(2, "Escolha o canal desejado e aperte enter");
  Keys("Down Enter");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polling every 5 ms keeps the measured time from ESC to the menu tight.
  while (waiting_ == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(waiting_, 1);
  auto pressed = std::chrono::steady_clock::now();
  Keys("Escape");
  for (;;) {
    std::vector<std::string> trace = Trace();
    // The second PLESCCAN in the trace marks the return; the deadline from the wait above is
    // reused.
    if (std::count(trace.begin(), trace.end(), "play PLESCCAN") >= 2 || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  auto back = std::chrono::steady_clock::now();
  std::vector<std::string> pane = WaitFor(2, "Escolha o canal desejado e aperte enter");
  EXPECT_EQ(pane[4].rfind("Lento", 0), 0u);
  // release_ is still false, so the menu came back while the server was still holding the request.
  EXPECT_FALSE(release_) << "the server still holds the request";
  std::vector<std::string> trace = Trace();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "play PLCARCAN"), 1);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "play PLNAOCRG"), 0);
  // The delay is written as a test property in gtest's XML report.
  RecordProperty("escape_to_menu_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(back - pressed).count()));
  Keys("Escape");
  WaitFor(5, "Qual sua opção?");
  Keys("Escape");
  WaitForExit();
}

// A tmux pane with no client attached reports itself out of focus and never
// in: after the desktop's browser opens, the list must still come back.
TEST_F(ReadingTerminal, AfterTheDesktopBrowserTheListSpeaksAgain) {
  // With focus events on, the detached pane reports focus-out and never focus-in, which is the
  // case under test.
  Start(" \\; set -g focus-events on");
  OpenNoticias();
  Keys("C-Enter");
  WaitForTrace("run xdg-open http://serra.example/chuva");
  WaitForTrace("play PLCNTFOL");
  std::vector<std::string> trace = Trace();
  auto launched = std::find(trace.begin(), trace.end(), "run xdg-open http://serra.example/chuva");
  // The search starts at the launch, so an earlier PLCNTFOL cannot match.
  auto back = std::find(launched, trace.end(), "play PLCNTFOL");
  ASSERT_NE(back, trace.end());
  // Guards back[1], the trace line read right after the return.
  ASSERT_NE(back + 1, trace.end());
  EXPECT_EQ(back[1], "say Chuva forte em Petrópolis");
  Keys("Escape");
  WaitFor(2, "Escolha o canal desejado e aperte enter");
  Keys("Escape");
  WaitFor(5, "Qual sua opção?");
  Keys("Escape");
  WaitForExit();
}

}  // namespace
