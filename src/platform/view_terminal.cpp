// The terminal view: the grid drawn with ncursesw in the palette's colours,
// Windows-1252 turned into wide characters on the way out, and the terminal's
// keys turned into the messages a Windows keyboard sends. The terminal's own
// cursor always stands on the console cursor, for braille displays and screen
// readers that follow it.
#include "platform/platform.h"
#include "platform/view_support.h"

#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>

#define NCURSES_WIDECHAR 1
#include <ncurses.h>

namespace korale {

namespace {

const ScreenModel* screen = nullptr;
bool open = false;
bool dirty = false;
short pairs[256];  // colour pair of each attribute, 0 when not made yet
short nextPair = 1;

constexpr uint8_t kPalette[16][3] = {
  {0, 0, 0},       {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
  {255, 0, 0},     {142, 0, 142},   {68, 34, 34},    {192, 192, 192},
  {128, 128, 128}, {128, 128, 255}, {128, 255, 128}, {128, 255, 255},
  {255, 128, 128}, {255, 128, 255}, {255, 255, 0},   {255, 255, 255},
};

// The terminal colour nearest to a palette entry among the first `count`
// colours of the xterm palette.
short NearestColour(const uint8_t rgb[3], int count) {
  auto xterm = [](int i, int out[3]) {
    static const int base[16][3] = {
      {0, 0, 0}, {205, 0, 0}, {0, 205, 0}, {205, 205, 0}, {0, 0, 238}, {205, 0, 205},
      {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0}, {0, 255, 0},
      {255, 255, 0}, {92, 92, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    if (i < 16) { for (int k = 0; k < 3; ++k) out[k] = base[i][k]; return; }
    if (i < 232) {
      int v[3] = {(i - 16) / 36, ((i - 16) / 6) % 6, (i - 16) % 6};
      for (int k = 0; k < 3; ++k) out[k] = v[k] ? 55 + v[k] * 40 : 0;
      return;
    }
    for (int k = 0; k < 3; ++k) out[k] = 8 + (i - 232) * 10;
  };
  short best = 0;
  long best_distance = -1;
  for (int i = 0; i < count && i < 256; ++i) {
    int c[3];
    xterm(i, c);
    long d = 0;
    for (int k = 0; k < 3; ++k) d += static_cast<long>(c[k] - rgb[k]) * (c[k] - rgb[k]);
    if (best_distance < 0 || d < best_distance) { best = static_cast<short>(i); best_distance = d; }
  }
  return best;
}

short TerminalColour(int code) {
  uint8_t index = screen->colour_table[code & 15];
  static const uint8_t black[3] = {0, 0, 0};
  const uint8_t* rgb = index > 15 ? black : kPalette[index];
  return NearestColour(rgb, COLORS >= 256 ? 256 : (COLORS >= 16 ? 16 : 8));
}

short PairOf(uint8_t attr) {
  if (!has_colors()) return 0;
  if (pairs[attr] == 0 && nextPair < COLOR_PAIRS) {
    init_pair(nextPair, TerminalColour(attr & 15), TerminalColour(attr >> 4));
    pairs[attr] = nextPair++;
  }
  return pairs[attr];
}

void PutCell(int row, int column) {
  uint8_t b = screen->chars[row][column];
  char32_t c = Cp1252ToUnicode(b);
  // Never a control character from the grid: an undefined code shows a blank.
  wchar_t wc[2] = {static_cast<wchar_t>(c < 32 || c == 0x7F || c == 0 ? U' ' : c), 0};
  cchar_t cell;
  setcchar(&cell, wc, A_NORMAL, PairOf(screen->attrs[row][column]), nullptr);
  mvadd_wch(row, column, &cell);
}

void PlaceCursor(bool) {
  if (!open) return;
  int column = screen->cursor_column > 79 ? 79 : screen->cursor_column;
  move(screen->cursor_row, column);
  dirty = true;
}

void DrawSpan(int row, int first, int last) {
  if (!open) return;
  for (int column = first; column < last && column < ScreenModel::columns; ++column) PutCell(row, column);
  dirty = true;
}

void DrawAll() { DrawSpan(0, 0, 0); for (int r = 0; r < ScreenModel::rows; ++r) DrawSpan(r, 0, ScreenModel::columns); }

void Restore() {
  if (!open) return;
  open = false;
  endwin();
}

void CrashSignal(int signal) {
  Restore();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

bool Open(const ScreenModel& model, const ViewSettings&) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  std::setlocale(LC_ALL, "");
  setenv("ESCDELAY", "25", 0);
  if (!initscr()) return false;
  screen = &model;
  open = true;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  if (has_colors()) {
    start_color();
    use_default_colors();
  }
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGHUP}) std::signal(sig, CrashSignal);
  return true;
}

void Close() { Restore(); }

void Post(MessageKind kind, int code, bool shift = false, bool ctrl = false, bool alt = false) {
  PostMessage(Message{kind, code, shift, ctrl, alt});
}

// A key as a Windows keyboard sends it: key down, the character when it types
// one, key up.
void PostKey(int vk, int ch, bool shift = false, bool ctrl = false, bool alt = false) {
  Post(MessageKind::KeyDown, vk, shift, ctrl, alt);
  if (ch >= 0 && !alt) Post(MessageKind::Char, ch, shift, ctrl, alt);
  Post(MessageKind::KeyUp, vk, shift, ctrl, alt);
}

void PostFunctionKey(int key) {
  struct { int curses; int vk; bool shift; } const table[] = {
    {KEY_UP, VK_UP, false}, {KEY_DOWN, VK_DOWN, false}, {KEY_LEFT, VK_LEFT, false},
    {KEY_RIGHT, VK_RIGHT, false}, {KEY_HOME, VK_HOME, false}, {KEY_END, VK_END, false},
    {KEY_PPAGE, VK_PRIOR, false}, {KEY_NPAGE, VK_NEXT, false}, {KEY_IC, VK_INSERT, false},
    {KEY_DC, VK_DELETE, false}, {KEY_SLEFT, VK_LEFT, true}, {KEY_SRIGHT, VK_RIGHT, true},
    {KEY_SR, VK_UP, true}, {KEY_SF, VK_DOWN, true}, {KEY_SHOME, VK_HOME, true},
    {KEY_SEND, VK_END, true}, {KEY_SIC, VK_INSERT, true}, {KEY_SDC, VK_DELETE, true},
  };
  if (key == KEY_BACKSPACE) { PostKey(VK_BACK, 8); return; }
  if (key == KEY_ENTER) { PostKey(VK_RETURN, 13); return; }
  for (const auto& row : table) {
    if (row.curses == key) { PostKey(row.vk, -1, row.shift); return; }
  }
  // Function keys: F1-F12, then with Shift (F13-F24) and Ctrl (F25-F36).
  if (key >= KEY_F(1) && key <= KEY_F(36)) {
    int n = key - KEY_F(1);
    PostKey(VK_F1 + n % 12, -1, n / 12 == 1, n / 12 == 2);
  }
}

void PostCharacter(wint_t wc) {
  if (wc == 27) { PostKey(VK_ESCAPE, 27); return; }
  if (wc == 13 || wc == 10) { PostKey(VK_RETURN, 13); return; }
  if (wc == 127 || wc == 8) { PostKey(VK_BACK, 8); return; }
  if (wc == 9) { PostKey(VK_TAB, 9); return; }
  if (wc > 0 && wc < 27) { PostKey('A' + static_cast<int>(wc) - 1, static_cast<int>(wc), false, true); return; }
  int b = UnicodeToCp1252(static_cast<char32_t>(wc));
  if (b < 32) return;
  int vk = 0;
  if (b >= 'a' && b <= 'z') vk = b - 32;
  else if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == ' ') vk = b;
  PostKey(vk, b, b >= 'A' && b <= 'Z');
}

void ReadInput() {
  wint_t wc;
  int kind;
  while ((kind = get_wch(&wc)) != ERR) {
    if (kind == KEY_CODE_YES) PostFunctionKey(static_cast<int>(wc));
    else PostCharacter(wc);
  }
}

void WaitInput(int timeout_ms) {
  if (dirty && open) {
    refresh();
    dirty = false;
  }
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {MessageWakeDescriptor(), POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) > 0 && (fds[0].revents & POLLIN) && open) ReadInput();
}

void SetTitle(const std::string& utf8) {
  if (!open) return;
  // The title goes out as an escape sequence: control bytes are left out.
  std::string clean;
  for (unsigned char c : utf8) if (c >= 32 && c != 127) clean += static_cast<char>(c);
  std::string sequence = "\033]2;" + clean + "\007";
  ssize_t ignored = write(STDOUT_FILENO, sequence.data(), sequence.size());
  (void)ignored;
}

std::string lastCopied;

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
  .copy_text = [](const std::string& text) { lastCopied = text; return true; },
  .paste_text = []() -> std::optional<std::string> { return lastCopied; },
  .suspend = [] { if (open) def_prog_mode(), endwin(); },
  .resume = [] { if (open) reset_prog_mode(), refresh(); },
};

}  // namespace korale
