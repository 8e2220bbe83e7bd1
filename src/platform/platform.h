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
#include <utility>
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
  VKEY_CANCEL = 3, VKEY_BACK = 8, VKEY_TAB = 9, VKEY_RETURN = 13, VKEY_SHIFT = 16,
  VKEY_CONTROL = 17, VKEY_MENU = 18, VKEY_ESCAPE = 27, VKEY_SPACE = 32, VKEY_PRIOR = 33,
  VKEY_NEXT = 34, VKEY_END = 35, VKEY_HOME = 36, VKEY_LEFT = 37, VKEY_UP = 38,
  VKEY_RIGHT = 39, VKEY_DOWN = 40, VKEY_INSERT = 45, VKEY_DELETE = 46,
  VKEY_F1 = 112, VKEY_F10 = 121, VKEY_F11 = 122, VKEY_F12 = 123,
};

// Thread-safe: the audio thread posts WaveDone through it.
void PostQueueMessage(const Message& message);
// Takes the oldest queued message; false when none is queued.
bool PeekQueueMessage(Message& message);
// Blocks until a message is queued (view input arrives as messages).
void WaitQueueMessage();
// Blocks until a message is queued or the deadline passes.
void WaitQueueMessageUntil(std::chrono::steady_clock::time_point deadline);
// Sleeps, letting the view go on turning input into queued messages.
void SleepMilliseconds(int milliseconds);
// Diagnostics and view tests see each message as the console takes it.
void SetMessageObserver(void (*observer)(const Message& message));
// A descriptor that becomes readable whenever a message is posted, so a wait
// on another descriptor (a socket) can end at once for a key; drain it before
// looking at the queue.
int MessageWakeDescriptor();
void DrainMessageWake();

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

// ---- Text files ------------------------------------------------------------------
// Index, changes file and KORALE.INI may come from a Linux editor in UTF-8, or
// in the program's Windows-1252: a UTF-8 byte-order mark is dropped, and valid
// UTF-8 that is not plain ASCII is taken as UTF-8.

enum class TextEncoding { Cp1252, Utf8 };

struct DecodedText {
  std::string text;  // Windows-1252
  TextEncoding encoding = TextEncoding::Cp1252;
  bool byte_order_mark = false;
};
DecodedText DecodeText(std::string_view bytes);
// The encoding a file's bytes are in, and whether they open with a UTF-8 mark.
TextEncoding DetectEncoding(std::string_view bytes, bool* byte_order_mark = nullptr);
// Windows-1252 text in the given encoding.
std::string EncodeText(std::string_view cp1252, TextEncoding encoding);

// Tells a file that is not there from one that is there but cannot be read.
enum class FileState { Read, Missing, Unreadable };
FileState ReadFileBytes(const std::string& path, std::string& bytes);

// ---- Settings files (Windows profile rules) ----------------------------------
// Section and key names compare without regard to case; blanks around names and
// values are not part of them; the first match wins. A missing file reads as
// empty. Writes keep the order of the file and replace it atomically.

// One line of a settings file, classified once.
struct ProfileLine {
  std::string bytes;  // as the file holds it, without its line end
  std::string text;   // the same in Windows-1252
  bool changed = false;
  enum Kind { Other, Section, Entry } kind = Other;
  std::string name;    // section or key name, trimmed
  std::string folded;  // the name as names compare
  std::string value;   // entry value, trimmed
};

// A settings file held in memory: read once, changed, written once.
struct ProfileDocument {
  FileState state = FileState::Missing;
  std::vector<ProfileLine> lines;
  std::string eol = "\n";
  TextEncoding encoding = TextEncoding::Cp1252;
  bool byte_order_mark = false;
  bool changed = false;  // since it was read
};

ProfileDocument ProfileLoad(const std::string& path);
// False, with the file untouched, when the document was not read whole, the
// file is read-only for this user, or the write failed; true without writing
// when nothing changed. Unchanged lines are
// written back byte for byte; changed ones in the encoding the file was read in.
bool ProfileSave(const std::string& path, const ProfileDocument& document);
// Whether the file could give the name back as written: no line end, no "]"
// in a section, no "=" in a key nor "[" at its start, not empty.
bool ProfileSectionStorable(std::string_view section);
bool ProfileKeyStorable(std::string_view key);
std::optional<std::string> ProfileGet(const ProfileDocument& document, std::string_view section,
                                      std::string_view key);
// The entries of a section in file order, each name once.
std::vector<std::pair<std::string, std::string>> ProfileEntries(const ProfileDocument& document,
                                                                std::string_view section);
std::vector<std::string> ProfileSectionNames(const ProfileDocument& document);
// The changes in memory; false when a name or value is not storable.
bool ProfileSet(ProfileDocument& document, std::string_view section, std::string_view key,
                std::string_view value);
void ProfileDelete(ProfileDocument& document, std::string_view section, std::string_view key);
bool ProfileAddSectionTo(ProfileDocument& document, std::string_view section);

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
// Creates a file that must not exist yet, whole or not at all.
bool CreateFileWhole(const std::string& path, std::string_view contents);
std::optional<std::string> ReadWholeFile(const std::string& path);

// ---- Text ----------------------------------------------------------------------

std::string Cp1252ToUtf8(std::string_view text);
// Characters that Windows-1252 lacks become `missing`.
std::string Utf8ToCp1252(std::string_view text, char missing = '?');
// The Unicode code point of a Windows-1252 byte; 0 for the five undefined codes.
char32_t Cp1252ToUnicode(uint8_t byte);
// The Windows-1252 byte of a code point, or -1.
int UnicodeToCp1252(char32_t code_point);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t code_point);
// Capitals as the profile functions compare names: a-z and the accented
// letters 224..254 but 247.
std::string FoldCase(std::string_view text);
// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view bytes);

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

// ---- Shell -------------------------------------------------------------------------
// Programs are started without a shell: each argument reaches the program as it
// is. Arguments are Windows-1252 here and reach the program in UTF-8. Each start
// writes the trace line `run PROGRAM ARGUMENTS`.

// Splits a program text from the settings into arguments: blanks and tabs
// separate them; a double-quoted run is part of one argument, blanks included,
// without its quotes; a quote that is never closed is kept with the rest of
// the text as it stands. Blanks and control characters around the text go.
std::vector<std::string> SplitProgramText(std::string_view text);

// Starts argv[0] (looked up in PATH when it holds no "/") with the arguments,
// in the current directory, detached: it neither reads the console's input nor
// writes over it, and the program does not wait for it. False when it could not
// be started.
bool StartDetached(const std::vector<std::string>& argv, const std::string& directory = "");

// Runs a text program in the console's own terminal: the view hands the
// terminal over, the program runs in the foreground, and its end means the
// user is back. False when it could not be started.
bool RunInForeground(const std::vector<std::string>& argv, const std::string& directory = "");

// The desktop's handler for web pages, or empty when the desktop has none.
std::string DesktopWebHandler();

// Opens a document or an address with the desktop's handler (xdg-open). A
// document beginning with "-" is refused: it would be read as an option.
bool OpenWithDesktop(const std::string& document);
// ---- Audio device -------------------------------------------------------------------
// Stands for the wave output device. KORALE_AUDIO chooses the backend once:
// "null" completes every buffer at once, "capture:PATH" does the same and
// appends everything played to a WAV file (16-bit mono, 22050 per second),
// anything else is SDL2's default output. A machine without a device answers
// every open with an error, so sound is skipped and the program goes on.

struct AudioDevice {
  const char* name;
  // Opens the player's device for PCM samples; 0 when open, else an error
  // number (4: in use by another program, 2: no device, 32: unplayable format).
  int (*open)(int rate, int bits, int channels);
  // Queues the buffer of slot 1..4. When it has been played a WaveDone message
  // with the slot is posted; the memory stays untouched until then.
  bool (*write)(int slot, const uint8_t* data, size_t length);
  // Ends every queued buffer at once; each is posted as done.
  void (*reset)();
  void (*close)();
  // Beside the player, as the system's own sound calls are on Windows: a
  // looping 8-bit mono image (the console's tone) ...
  void (*loop_start)(const uint8_t* samples, size_t length, int rate);
  void (*loop_stop)();
  // ... and the speech of an external engine, 16-bit mono samples at `rate`,
  // written from any thread.
  void (*stream_write)(const int16_t* samples, size_t count, int rate);
  bool (*stream_busy)();
  void (*stream_stop)();
};

extern const AudioDevice nullAudio;
extern const AudioDevice captureAudio;
extern const AudioDevice sdlAudio;

// The backend KORALE_AUDIO names, chosen at the first call.
const AudioDevice& CurrentAudio();
// Tests and benchmarks put their own device in place.
void SetAudioDevice(const AudioDevice& device);
// The file of capture:PATH; empty for other backends.
const std::string& AudioCapturePath();

// ---- Speech libraries ------------------------------------------------------------------
// libespeak-ng in this process, shared by every caller: calls from different
// threads take turns. Samples are 16-bit mono at EspeakSampleRate().

struct EspeakVoice {
  std::string name = "pt-br";  // an espeak-ng voice, "+variant" allowed
  int words_per_minute = 175;
  int pitch = 50;              // 0..100
  int word_gap_ms = 0;         // added between words
};

// Opens espeak-ng's data once; false when it cannot be opened.
bool EspeakStart();
int EspeakSampleRate();
// Whether the voice can be selected (an MBROLA voice needs MBROLA installed).
bool EspeakVoiceAvailable(const std::string& name);
// Synthesizes UTF-8 text, or espeak-ng phoneme mnemonics when `phonemes`,
// handing the samples to `sink` as they are made; the sink answers false to
// stop. False when espeak-ng or the voice cannot be used.
bool EspeakSynthesize(const EspeakVoice& voice, std::string_view utf8, bool phonemes,
                      bool (*sink)(const int16_t* samples, size_t count, void* context),
                      void* context);

// The desktop's speech service (speech-dispatcher). Open answers false when the
// service cannot be reached or does not answer within about a second. Rate
// and pitch are -100..100. No call waits on the service without a bound: a
// message that does not end within its expected length and a margin ends the
// connection, and Speaking answers false from then on.
bool SpeechServiceOpen(int voice_type, int rate, int pitch, const std::string& language);
bool SpeechServiceSay(const std::string& utf8);
bool SpeechServiceSpeaking();
// The service was there but stopped answering (at the connection, during a
// message or when closing), as opposed to absent.
bool SpeechServiceFailed();
void SpeechServiceStop();
void SpeechServiceClose();

}  // namespace korale
