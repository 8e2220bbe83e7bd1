// The platform layer: everything the talking console sees of the operating
// system. A message queue stands for the Windows one, a view shows the console
// grid and turns the keyboard into messages, and small services give paths,
// settings files, text conversion, the clipboard, the trace and process exit.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korale {

// ---- Messages --------------------------------------------------------------

enum class MessageKind {
  Char,         // code: the character (Windows-1252)
  KeyDown,      // code: Windows virtual-key code
  KeyUp,        // code: Windows virtual-key code
  FocusGained,
  FocusLost,
  WaveDone,     // code: the audio slot whose buffer finished
  Wake,         // posted to end a wait early; does nothing itself
  Close,        // the close button, Alt+F4, or the end of a key script
  Quit,
};

struct Message {
  MessageKind kind = MessageKind::Wake;
  int code = 0;
  // Modifier state at the moment of the key, as GetKeyState would answer.
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Windows virtual-key codes that the keyboard handlers name.
enum VirtualKey : int {
  VK_CANCEL = 3, VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16,
  VK_CONTROL = 17, VK_MENU = 18, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33,
  VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38,
  VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46,
  VK_F1 = 112, VK_F10 = 121, VK_F11 = 122, VK_F12 = 123,
};

// Thread-safe: the audio thread posts WaveDone through it.
void PostMessage(const Message& message);
// Takes the oldest queued message; false when none is queued.
bool PeekMessage(Message& message);
// Blocks until a message is queued (view input arrives as messages).
void WaitMessage();
// Blocks until a message is queued or the deadline passes.
void WaitMessageUntil(std::chrono::steady_clock::time_point deadline);
// Sleeps, letting the view go on turning input into queued messages.
void SleepMilliseconds(int milliseconds);
// Diagnostics and view tests see each message as the console takes it.
void SetMessageObserver(void (*observer)(const Message& message));

// ---- The view --------------------------------------------------------------

// The grid a view shows: owned by the console, read by the view.
struct ScreenModel {
  static constexpr int columns = 80;
  static constexpr int rows = 25;
  uint8_t chars[rows][columns];
  uint8_t attrs[rows][columns];
  uint8_t colour_table[16];
  int cursor_column = 0;  // 0-based; may be 80 until the next character wraps
  int cursor_row = 0;
};

struct ViewSettings {
  std::string font_face;       // FONTE
  int char_width = 0;          // LARGURALETRA, 0 computed
  int char_height = 0;         // ALTURALETRA, 0 computed
  int weight = 0;              // PESOLETRA, 0 the default weight
  bool maximised = false;      // CANTOTELA
  bool slow_scroll = false;    // LENTO
  int magnifier = 2;           // AMPLIF
};

// One backend, chosen at start. Every entry is set; designated initialisers in
// each view_*.cpp fill the table.
struct View {
  const char* name;
  bool (*open)(const ScreenModel& screen, const ViewSettings& settings);
  void (*close)();
  // Cells [first, last) of a row changed.
  void (*draw_span)(int row, int first, int last);
  // The whole grid changed (clear, scroll).
  void (*draw_all)();
  // Cursor moved, or the caret is shown or hidden.
  void (*place_cursor)(bool caret_visible);
  void (*set_title)(const std::string& utf8_title);
  // Blocks until input was turned into messages, a message was posted, or the
  // timeout (milliseconds, -1 none) passed.
  void (*wait_input)(int timeout_ms);
  // Interrupts wait_input from any thread.
  void (*wake)();
  bool (*copy_text)(const std::string& cp1252);
  std::optional<std::string> (*paste_text)();
  // Hands the terminal to a program run in the foreground, and takes it back.
  void (*suspend)();
  void (*resume)();
};

extern const View headlessView;
extern const View terminalView;
extern const View windowView;

// The view chosen at start: KORALE_VIEW, else the setting VIDEO/INTERFACE
// ("TERMINAL" or "JANELA"), else the terminal when standard input is one,
// else the window when a display is available.
const View& ChooseView(const std::string& interface_setting);
const View& CurrentView();
void SetCurrentView(const View& view);

// True while the program waits for a key (the headless view delivers the next
// scripted key only then).
void SetKeyWait(bool waiting);
bool KeyWaitActive();

// ---- Paths -------------------------------------------------------------------

// ${XDG_CONFIG_HOME:-$HOME/.config}/korale, where KORALE.INI and the index live.
std::string UserDirectory();
// $KORALE_ROOT, else ../share/korale beside the executable.
std::string KoraleRoot();
// The current directory when the program started, without a trailing "/".
const std::string& StartDirectory();
void RecordStartDirectory();
std::string TemporaryDirectory();
bool FileExists(const std::string& path);

// ---- Settings files (Windows profile rules) ----------------------------------
// Section and key names compare without regard to case; blanks around names and
// values are not part of them; the first match wins. A missing file reads as
// empty. Writes keep the order of the file and replace it atomically.

std::optional<std::string> ProfileRead(const std::string& path, std::string_view section,
                                       std::string_view key);
std::vector<std::string> ProfileKeys(const std::string& path, std::string_view section);
std::vector<std::string> ProfileSections(const std::string& path);
bool ProfileWrite(const std::string& path, std::string_view section, std::string_view key,
                  std::string_view value);
bool ProfileDeleteKey(const std::string& path, std::string_view section, std::string_view key);
bool ProfileAddSection(const std::string& path, std::string_view section);
// Replaces a file's contents through a temporary file in the same directory.
bool WriteFileAtomically(const std::string& path, std::string_view contents);
std::optional<std::string> ReadWholeFile(const std::string& path);

// ---- Text ----------------------------------------------------------------------

std::string Cp1252ToUtf8(std::string_view text);
// Characters that Windows-1252 lacks become `missing`.
std::string Utf8ToCp1252(std::string_view text, char missing = '?');
// The Unicode code point of a Windows-1252 byte; 0 for the five undefined codes.
char32_t Cp1252ToUnicode(uint8_t byte);
// The Windows-1252 byte of a code point, or -1.
int UnicodeToCp1252(char32_t code_point);
// Capitals as the profile functions compare names: a-z and the accented
// letters 224..254 but 247.
std::string FoldCase(std::string_view text);

// ---- Trace -----------------------------------------------------------------------
// KORALE_TRACE=FILE: one event a line, in UTF-8, in the order heard.

void TraceOpen();
bool TraceEnabled();
void Trace(std::string_view event, std::string_view cp1252_text = {});

// Tests keep the trace in memory instead of a file.
void TraceToMemory(bool on);
std::vector<std::string> TakeTrace();

// ---- Process -----------------------------------------------------------------------

// Procedures run at program exit, last registered first.
void AtProgramExit(void (*procedure)());
[[noreturn]] void ProgramExit(int code);
// Tests that run the console in their own process end a run by throwing from
// this hook (it must not return); the exit procedures do not run then.
void SetProgramExitHook(void (*hook)(int code));

// ---- The headless view, for tests in the same process ------------------------------

// Replaces the pending scripted keys (the key script syntax of KORALE_KEYS).
void HeadlessSetScript(std::string_view utf8_script);
bool HeadlessScriptDone();
// The 25 rows of the grid in UTF-8, trailing blanks removed.
std::vector<std::string> HeadlessScreenRows();

}  // namespace korale
