// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal view. Like tmux's tty layer, it draws the grid with its own
// escape sequences and reads the terminal description (terminfo, through
// ncursesw) only for what differs between terminals: the alternate screen,
// colours, margins and key strings. Cells go out in UTF-8 in the palette's
// colours (true colour where the terminal says it has it, otherwise the
// nearest of its own; with only eight, the bright eight are their base colour
// in bold, as the Linux console shows them); no control byte from the grid ever reaches the
// terminal. The terminal's real cursor stands on the console cursor after
// every change, for braille displays and screen readers that follow it.
//
// A reader thread reads the keyboard as soon as bytes arrive and posts the
// key messages, so keys typed while the program is busy still reach the key
// queue, and a lone ESC is told from the start of a sequence by time. The
// terminal is asked for its extended keyboard reporting (the kitty protocol
// with key releases, xterm's modifyOtherKeys) and for focus reports; every
// mode set is undone on each way out: close, suspension for a program run in
// the foreground, job control, termination and crash signals.
#include "platform/clipboard.h"
#include "platform/message_queue.h"
#include "platform/view.h"
#include "platform/text_conversion.h"
#include "platform/virtual_keys.h"
#include "platform/terminal_keys.h"
#include "platform/view_support.h"
#include "platform/message_wake.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <term.h>
// terminfo names every capability as a macro; these two collide with ours.
#undef columns
#undef lines

namespace korale {

namespace {

enum class ColourMode { None, Eight, Sixteen, Indexed256, Direct };

// How long the bytes after an ESC may take to count as one sequence.
constexpr int kEscapeDelayMs = 50;

// Colours of the 16 ANSI indexes as terminals usually show them.
constexpr PaletteColour kAnsiColours[16] = {
  {0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},   {0, 0, 238},   {205, 0, 205},
  {0, 205, 205},   {229, 229, 229}, {127, 127, 127}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
  {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// The PC console's sixteen, whose bright eight are the base eight in bold:
// what a terminal of eight colours that brightens bold text shows.
constexpr PaletteColour kConsoleColours[16] = {
  {0, 0, 0},      {170, 0, 0},    {0, 170, 0},    {170, 85, 0},    {0, 0, 170},    {170, 0, 170},
  {0, 170, 170},  {170, 170, 170}, {85, 85, 85},  {255, 85, 85},   {85, 255, 85},  {255, 255, 85},
  {85, 85, 255},  {255, 85, 255}, {85, 255, 255}, {255, 255, 255},
};

// Key strings of the terminal description and the keys they stand for.
struct DescribedKey {
  const char* capability;
  int vk;
  bool shift, ctrl, alt;
};
constexpr DescribedKey kDescribedKeys[] = {
  {"kcuu1", VKEY_UP, false, false, false},    {"kcud1", VKEY_DOWN, false, false, false},
  {"kcub1", VKEY_LEFT, false, false, false},  {"kcuf1", VKEY_RIGHT, false, false, false},
  {"khome", VKEY_HOME, false, false, false},  {"kend", VKEY_END, false, false, false},
  {"kpp", VKEY_PRIOR, false, false, false},   {"knp", VKEY_NEXT, false, false, false},
  {"kich1", VKEY_INSERT, false, false, false}, {"kdch1", VKEY_DELETE, false, false, false},
  {"kri", VKEY_UP, true, false, false},       {"kind", VKEY_DOWN, true, false, false},
  {"kLFT", VKEY_LEFT, true, false, false},    {"kRIT", VKEY_RIGHT, true, false, false},
  {"kHOM", VKEY_HOME, true, false, false},    {"kEND", VKEY_END, true, false, false},
  {"kPRV", VKEY_PRIOR, true, false, false},   {"kNXT", VKEY_NEXT, true, false, false},
  {"kIC", VKEY_INSERT, true, false, false},   {"kDC", VKEY_DELETE, true, false, false},
  {"kUP5", VKEY_UP, false, true, false},      {"kDN5", VKEY_DOWN, false, true, false},
  {"kLFT5", VKEY_LEFT, false, true, false},   {"kRIT5", VKEY_RIGHT, false, true, false},
  {"kHOM5", VKEY_HOME, false, true, false},   {"kEND5", VKEY_END, false, true, false},
  {"kPRV5", VKEY_PRIOR, false, true, false},  {"kNXT5", VKEY_NEXT, false, true, false},
  {"kIC5", VKEY_INSERT, false, true, false},  {"kDC5", VKEY_DELETE, false, true, false},
};

// Function key strings kf1 to kf60: F1 to F12, then with Shift, Ctrl,
// Ctrl+Shift and Alt.
struct FunctionKeyGroup {
  bool shift, ctrl, alt;
};
constexpr FunctionKeyGroup kFunctionKeyGroups[5] = {
  {false, false, false}, {true, false, false}, {false, true, false}, {true, true, false}, {false, false, true},
};

const ScreenModel* screen = nullptr;
bool open = false;
bool suspended = false;
bool xtermLike = true;  // understands xterm's private sequences (OSC, CSI >, CSI ?)
bool autoMargin = true, newlineGlitch = true;
ColourMode colourMode = ColourMode::Eight;
bool boldBrightens = true;  // an eight-colour terminal shows bold text in the bright colour
int termWidth = 80, termHeight = 25;
std::array<std::string, 256> glyphOf;
std::array<std::string, 256> sgrOf;
std::string out;  // bytes waiting to go to the terminal
int lastAttr = -1;
int atRow = -1, atColumn = -1;  // where the terminal's cursor is, -1 unknown
std::string lastCopied;

// What the signal handlers need, ready before any of them can run.
termios savedModes, rawModes;
char enterBytes[256];
size_t enterLength = 0;
char leaveBytes[256];
size_t leaveLength = 0;
volatile sig_atomic_t terminalActive = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t repaintNeeded = 0;
int signalPipe[2] = {-1, -1};

// The reader thread and its control pipe ('p' pause, 'r' resume, 'q' quit).
std::thread* reader = nullptr;
int controlPipe[2] = {-1, -1};
std::mutex readerMutex;
std::condition_variable readerChanged;
bool readerPaused = false;
TerminalKeyReader keyReader;

void WriteAll(const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void Flush() {
  if (open && !suspended && !out.empty()) WriteAll(out.data(), out.size());
  out.clear();
}

// ---- Leaving and entering the terminal's modes (signal-safe) ----------------

void LeaveTerminal() {
  if (!terminalActive) return;
  terminalActive = 0;
  ssize_t ignored = write(STDOUT_FILENO, leaveBytes, leaveLength);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
}

void EnterTerminal() {
  tcsetattr(STDIN_FILENO, TCSANOW, &rawModes);
  ssize_t ignored = write(STDOUT_FILENO, enterBytes, enterLength);
  (void)ignored;
  terminalActive = 1;
}

void WakeMainThread(char why) {
  ssize_t ignored = write(signalPipe[1], &why, 1);
  (void)ignored;
}

// Termination and crash signals: give the terminal back, then die of the signal.
void FatalSignal(int signal_number) {
  LeaveTerminal();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Job control stop: give the terminal back while stopped, take it again on
// continuing, and redraw what the shell may have overwritten.
void StopSignal(int) {
  int saved_errno = errno;
  bool active = terminalActive;
  LeaveTerminal();
  raise(SIGSTOP);
  if (active) {
    EnterTerminal();
    repaintNeeded = 1;
    WakeMainThread('c');
  }
  errno = saved_errno;
}

// Continued after a stop the program did not see coming: the shell may have
// reset the terminal's modes and drawn over the screen.
void ContinueSignal(int) {
  int saved_errno = errno;
  if (terminalActive) tcsetattr(STDIN_FILENO, TCSANOW, &rawModes);
  repaintNeeded = 1;
  WakeMainThread('c');
  errno = saved_errno;
}

void ResizeSignal(int) {
  int saved_errno = errno;
  resized = 1;
  WakeMainThread('w');
  errno = saved_errno;
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void InstallSignals(bool install) {
  auto set = [&](int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = install ? handler : SIG_DFL;
    sigemptyset(&action.sa_mask);
    action.sa_flags = signal_number == SIGWINCH || signal_number == SIGCONT ? SA_RESTART : 0;
    sigaction(signal_number, &action, nullptr);
  };
  for (int s : kFatalSignals) set(s, FatalSignal);
  set(SIGTSTP, StopSignal);
  set(SIGCONT, ContinueSignal);
  set(SIGWINCH, ResizeSignal);
}

void RestoreAtExit() { LeaveTerminal(); }

void Append(char* buffer, size_t& length, size_t capacity, const std::string& text) {
  size_t n = std::min(text.size(), capacity - length);
  std::memcpy(buffer + length, text.data(), n);
  length += n;
}

// ---- The terminal's description ---------------------------------------------

std::string Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

void ReadDescription(bool described) {
  const char* term = std::getenv("TERM");
  std::string name = term ? term : "";
  xtermLike = !(name.empty() || name.rfind("linux", 0) == 0 || name.rfind("vt", 0) == 0 ||
                name.rfind("dumb", 0) == 0 || name.rfind("cons", 0) == 0);
  const char* colorterm = std::getenv("COLORTERM");
  std::string truecolour = colorterm ? colorterm : "";
  int colours = described ? tigetnum("colors") : (name.find("256") != std::string::npos ? 256 : 8);
  if (truecolour == "truecolor" || truecolour == "24bit" || (described && tigetflag("RGB") > 0)) {
    colourMode = ColourMode::Direct;
  } else if (colours >= 256) {
    colourMode = ColourMode::Indexed256;
  } else if (colours >= 16) {
    colourMode = ColourMode::Sixteen;
  } else if (colours >= 8) {
    colourMode = ColourMode::Eight;
  } else {
    colourMode = ColourMode::None;
  }
  boldBrightens = !described || !Capability("bold").empty();
  autoMargin = !described || tigetflag("am") > 0;
  newlineGlitch = !described || tigetflag("xenl") > 0;

  keyReader = TerminalKeyReader();
  if (!described) return;
  std::string backspace = Capability("kbs");
  if (backspace.size() == 1) keyReader.backspace = static_cast<uint8_t>(backspace[0]);
  auto add = [](const std::string& sequence, int vk, bool shift, bool ctrl, bool alt) {
    if (sequence.size() > 2 && sequence[0] == '\033') keyReader.described.push_back({sequence, vk, shift, ctrl, alt});
  };
  for (int n = 1; n <= 60; ++n) {
    const FunctionKeyGroup& group = kFunctionKeyGroups[(n - 1) / 12];
    add(Capability(("kf" + std::to_string(n)).c_str()), VKEY_F1 + (n - 1) % 12, group.shift, group.ctrl, group.alt);
  }
  for (const DescribedKey& key : kDescribedKeys) add(Capability(key.capability), key.vk, key.shift, key.ctrl, key.alt);
}

void PrepareModeBytes(bool described) {
  std::string enter, leave;
  std::string alternate = described ? Capability("smcup") : "";
  std::string normal = described ? Capability("rmcup") : "";
  enter += alternate;
  if (xtermLike) {
    enter += "\033[22;0t";   // keep the terminal's own title
    enter += "\033[?1004h";  // focus in and out reports
    enter += "\033[>4;2m";   // xterm: modifiers reported with every key
    enter += "\033[>31u";    // kitty: every key as a sequence, with releases and text
    enter += "\033[?u";      // ... and tell us whether it did
  }
  enter += "\033[0m\033[?25h\033[H\033[2J";
  if (xtermLike) leave += "\033[<u\033[>4;0m\033[?1004l";
  leave += "\033[0m\033[?25h";
  leave += normal;
  if (normal.empty()) leave += "\033[" + std::to_string(termHeight) + ";1H\r\n";
  if (xtermLike) leave += "\033[23;0t";
  enterLength = leaveLength = 0;
  Append(enterBytes, enterLength, sizeof enterBytes, enter);
  Append(leaveBytes, leaveLength, sizeof leaveBytes, leave);

  rawModes = savedModes;
  rawModes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  rawModes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  rawModes.c_cflag |= CS8;
  rawModes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  rawModes.c_cc[VMIN] = 1;
  rawModes.c_cc[VTIME] = 0;
}

void Measure() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    termWidth = size.ws_col;
    termHeight = size.ws_row;
  }
}

// ---- Colours and characters ---------------------------------------------------

long Distance(const PaletteColour& a, const PaletteColour& b) {
  long dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
  return dr * dr + dg * dg + db * db;
}

PaletteColour IndexedColour(int index) {
  if (index < 16) return colourMode == ColourMode::Eight ? kConsoleColours[index] : kAnsiColours[index];
  if (index < 232) {
    int v[3] = {(index - 16) / 36, ((index - 16) / 6) % 6, (index - 16) % 6};
    auto level = [](int k) { return static_cast<uint8_t>(k ? 55 + k * 40 : 0); };
    return {level(v[0]), level(v[1]), level(v[2])};
  }
  uint8_t grey = static_cast<uint8_t>(8 + (index - 232) * 10);
  return {grey, grey, grey};
}

// The terminal's colour nearest to a palette colour, other than `excluded`
// (so text never vanishes into a background that only looks alike here),
// among its first `count` indexes (all it has when not given).
int NearestIndex(const PaletteColour& colour, int excluded, int count = 0) {
  int first = colourMode == ColourMode::Indexed256 ? 16 : 0;
  int last = count > 0 ? count : colourMode == ColourMode::Indexed256 ? 256 : 16;
  int best = first;
  long best_distance = -1;
  for (int i = first; i < last; ++i) {
    if (i == excluded) continue;
    long d = Distance(IndexedColour(i), colour);
    if (best_distance < 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

int Brightness(const PaletteColour& c) { return c.red * 3 + c.green * 6 + c.blue; }

std::string MakeSgr(uint8_t attr) {
  PaletteColour text = CellColour(*screen, attr & 15);
  PaletteColour back = CellColour(*screen, attr >> 4);
  auto rgb = [](const PaletteColour& c) {
    return std::to_string(c.red) + ";" + std::to_string(c.green) + ";" + std::to_string(c.blue);
  };
  if (colourMode == ColourMode::Direct) return "\033[0;38;2;" + rgb(text) + ";48;2;" + rgb(back) + "m";
  if (colourMode == ColourMode::None) return Brightness(back) > Brightness(text) ? "\033[0;7m" : "\033[0m";
  if (colourMode == ColourMode::Eight) {
    // Bold gives text the bright eight; a background has only the base eight.
    int b = NearestIndex(back, -1, 8);
    int t = NearestIndex(text, Distance(text, back) > 0 ? b : -1, boldBrightens ? 16 : 8);
    std::string bold = t >= 8 ? "1;" : "";
    return "\033[0;" + bold + std::to_string(30 + t % 8) + ";" + std::to_string(40 + b) + "m";
  }
  int b = NearestIndex(back, -1);
  int t = NearestIndex(text, Distance(text, back) > 0 ? b : -1);
  if (colourMode == ColourMode::Indexed256) {
    return "\033[0;38;5;" + std::to_string(t) + ";48;5;" + std::to_string(b) + "m";
  }
  auto code = [](int index, int base, int bright_base) {
    return std::to_string(index < 8 ? base + index : bright_base + index - 8);
  };
  return "\033[0;" + code(t, 30, 90) + ";" + code(b, 40, 100) + "m";
}

// Each Windows-1252 byte as the terminal shows it: control codes, DEL and the
// undefined codes as a blank, the soft hyphen (which some terminals draw with
// no width) as a hyphen.
void MakeGlyphs() {
  for (int b = 0; b < 256; ++b) {
    char32_t c = Cp1252ToUnicode(static_cast<uint8_t>(b));
    if (c < 32 || c == 127) glyphOf[b] = " ";
    else if (c == 0xAD) glyphOf[b] = "-";
    else glyphOf[b] = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
  }
}

// ---- Drawing --------------------------------------------------------------------

bool TooSmall() { return termWidth < ScreenModel::columns || termHeight < ScreenModel::rows; }

// Rows of the grid the terminal shows; a small terminal keeps a row for the notice.
int VisibleRows() {
  int rows = TooSmall() ? termHeight - 1 : termHeight;
  return std::max(0, std::min(ScreenModel::rows, rows));
}

int VisibleColumns() { return std::min(ScreenModel::columns, termWidth); }

void MoveTo(int row, int column) {
  if (row == atRow && column == atColumn) return;
  out += "\033[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
  atRow = row;
  atColumn = column;
}

void DrawCells(int row, int first, int last) {
  if (row >= VisibleRows()) return;
  last = std::min(last, VisibleColumns());
  // Writing the bottom right cell would scroll a terminal that wraps at once.
  if (autoMargin && !newlineGlitch && row == termHeight - 1 && last == termWidth) --last;
  if (first >= last) return;
  MoveTo(row, first);
  for (int column = first; column < last; ++column) {
    uint8_t attr = screen->attrs[row][column];
    if (attr != lastAttr) {
      if (sgrOf[attr].empty()) sgrOf[attr] = MakeSgr(attr);
      out += sgrOf[attr];
      lastAttr = attr;
    }
    out += glyphOf[screen->chars[row][column]];
  }
  atColumn = last;
  if (last >= termWidth) atRow = -1;  // the terminal may wrap here
}

void DrawNotice() {
  if (!TooSmall()) return;
  std::string notice = "Terminal pequeno: precisa de 80x25, tem " + std::to_string(termWidth) + "x" +
                       std::to_string(termHeight);
  if (static_cast<int>(notice.size()) > termWidth - 1) notice.resize(std::max(0, termWidth - 1));
  int row = std::min(termHeight - 1, ScreenModel::rows);
  out += "\033[" + std::to_string(row + 1) + ";1H\033[0;7m" + notice + "\033[0m\033[K";
  lastAttr = -1;
  atRow = -1;
}

void PlaceCursor(bool) {
  if (!open || suspended) return;
  int rows = VisibleRows(), columns = VisibleColumns();
  if (rows > 0 && columns > 0) {
    MoveTo(std::min(screen->cursor_row, rows - 1), std::min(screen->cursor_column, columns - 1));
  }
  Flush();
}

void Repaint() {
  out += "\033[0m\033[H\033[2J";
  lastAttr = -1;
  atRow = -1;
  for (int row = 0; row < ScreenModel::rows; ++row) DrawCells(row, 0, ScreenModel::columns);
  DrawNotice();
}

// Resizes and continuations noted by the signal handlers.
void CheckSignals() {
  if (!open || suspended) return;
  char drained[16];
  while (read(signalPipe[0], drained, sizeof drained) > 0) {}
  if (resized || repaintNeeded) {
    resized = 0;
    repaintNeeded = 0;
    Measure();
    Repaint();
    PlaceCursor(false);
  }
}

void DrawSpan(int row, int first, int last) {
  if (!open || suspended) return;
  if (resized || repaintNeeded) {
    CheckSignals();
    return;
  }
  DrawCells(row, first, last);
}

void DrawAll() {
  if (!open || suspended) return;
  Measure();
  Repaint();
}

// ---- The reader thread ----------------------------------------------------------

// A key typed in the terminal means the terminal is in front, whatever it
// reported before: a tmux pane with no client attached says it is out of
// focus once and never in, and the console would wait for it for ever.
bool reportedOut = false;

void PostAll(std::vector<Message>& messages) {
  for (const Message& m : messages) {
    if (m.kind == MessageKind::FocusLost || m.kind == MessageKind::FocusGained) {
      reportedOut = m.kind == MessageKind::FocusLost;
    } else if (reportedOut && (m.kind == MessageKind::KeyDown || m.kind == MessageKind::Char)) {
      reportedOut = false;
      PostQueueMessage(Message{MessageKind::FocusGained});
    }
    PostQueueMessage(m);
  }
  messages.clear();
}

void ReadKeyboard() {
  std::vector<Message> messages;
  bool paused = false, gone = false;
  for (;;) {
    bool reading = !paused && !gone;
    pollfd fds[2] = {{controlPipe[0], POLLIN, 0}, {reading ? STDIN_FILENO : -1, POLLIN, 0}};
    int timeout = reading && !keyReader.pending.empty() ? kEscapeDelayMs : -1;
    int n = poll(fds, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents & POLLIN) {
      char command = 0;
      if (read(controlPipe[0], &command, 1) != 1) continue;
      if (command == 'q') return;
      {
        std::lock_guard<std::mutex> lock(readerMutex);
        paused = readerPaused = command == 'p';
      }
      if (paused) keyReader.pending.clear();
      readerChanged.notify_all();
      continue;
    }
    if (n == 0) {
      FlushTerminalKeys(keyReader, messages);
      PostAll(messages);
      continue;
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[512];
      ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        // The terminal went away: the window is closed.
        gone = true;
        PostQueueMessage(Message{MessageKind::Close});
        continue;
      }
      ReadTerminalKeys(keyReader, std::string_view(buffer, static_cast<size_t>(got)), messages);
      PostAll(messages);
    }
  }
}

void TellReader(char command) {
  ssize_t ignored = write(controlPipe[1], &command, 1);
  (void)ignored;
}

// The reader stops touching the terminal before another program gets it.
void PauseReader(bool pause) {
  TellReader(pause ? 'p' : 'r');
  std::unique_lock<std::mutex> lock(readerMutex);
  readerChanged.wait_for(lock, std::chrono::seconds(1), [&] { return readerPaused == pause; });
}

// ---- The view's entries -------------------------------------------------------------

bool Open(const ScreenModel& model, const ViewSettings&) {
  if (open) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  if (tcgetattr(STDIN_FILENO, &savedModes) != 0) return false;
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  if (controlPipe[0] < 0 && pipe2(controlPipe, O_CLOEXEC) != 0) return false;
  int error = 0;
  bool described = setupterm(nullptr, STDOUT_FILENO, &error) == 0;
  screen = &model;
  ReadDescription(described);
  Measure();
  PrepareModeBytes(described);
  MakeGlyphs();
  for (std::string& sgr : sgrOf) sgr.clear();
  static bool atExitSet = false;
  if (!atExitSet) {
    atExitSet = true;
    std::atexit(RestoreAtExit);
  }
  InstallSignals(true);
  EnterTerminal();
  open = true;
  suspended = false;
  lastAttr = atRow = atColumn = -1;
  readerPaused = false;
  reader = new std::thread(ReadKeyboard);
  return true;
}

void Close() {
  if (!open) return;
  TellReader('q');
  reader->join();
  delete reader;
  reader = nullptr;
  Flush();
  LeaveTerminal();
  InstallSignals(false);
  open = false;
}

void WaitInput(int timeout_ms) {
  CheckSignals();
  Flush();
  pollfd fds[2] = {{MessageWakeDescriptor(), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) > 0 && (fds[1].revents & POLLIN)) CheckSignals();
}

void SetTitle(const std::string& utf8) {
  if (!open || !xtermLike) return;
  std::string clean;
  for (unsigned char c : utf8) {
    if (c >= 32 && c != 127) clean += static_cast<char>(c);
  }
  out += "\033]2;" + clean + "\007";
  Flush();
}

std::string Base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
    text += digits[(v >> 18) & 63];
    text += digits[(v >> 12) & 63];
    text += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? digits[v & 63] : '=';
  }
  return text;
}

// The desktop's clipboard when its tools are there, and the terminal's own
// (OSC 52), which reaches the user's machine even over ssh.
bool CopyText(const std::string& cp1252) {
  lastCopied = cp1252;
  std::string utf8 = Cp1252ToUtf8(cp1252);
  DesktopClipboardCopy(utf8);
  if (open && !suspended && xtermLike) {
    out += "\033]52;c;" + Base64(utf8) + "\007";
    Flush();
  }
  return true;
}

std::optional<std::string> PasteText() {
  if (std::optional<std::string> text = DesktopClipboardPaste()) return Utf8ToCp1252(*text);
  return lastCopied;
}

void Suspend() {
  if (!open || suspended) return;
  PauseReader(true);
  Flush();
  LeaveTerminal();
  suspended = true;
}

void Resume() {
  if (!open || !suspended) return;
  suspended = false;
  EnterTerminal();
  lastAttr = atRow = atColumn = -1;
  Measure();
  Repaint();
  PlaceCursor(false);
  PauseReader(false);
}

}  // namespace

const View terminalView = {
  .name = "terminal",
  .open = Open,
  .close = Close,
  .draw_span = DrawSpan,
  .draw_all = DrawAll,
  .place_cursor = PlaceCursor,
  .set_title = SetTitle,
  .wait_input = WaitInput,
  .wake = [] {},
  .copy_text = CopyText,
  .paste_text = PasteText,
  .suspend = Suspend,
  .resume = Resume,
};

bool TerminalAtHand() { return isatty(STDIN_FILENO); }

}  // namespace korale
