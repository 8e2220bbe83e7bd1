// SPDX-License-Identifier: GPL-3.0-or-later
// The window view on Windows: the console grid in a window of class
// "KrWinCrt", drawn with GDI. Cells are drawn into a picture of the whole grid
// in memory (a span of one row at a time, runs of one attribute in one text
// call, every character placed on its own cell); painting copies the picture
// to the window, or, while the right button is held, stretches a still copy
// of it around the mouse. The cell is the measured size of the font the
// settings ask for, and the Windows-1252 grid reaches GDI as UTF-16.
//
// The caret is the system caret, so magnifiers and screen readers follow it.
// Keyboard messages become the queue's key messages with the modifier state
// of the moment (GetKeyState); the console decides which are system keys, and
// the window also hands those to the default handling (Alt+F4, Alt+Space).
// A wait blocks on the window's messages and on the message wake together.
#include "platform/message_queue.h"
#include "platform/text_conversion.h"
#include "platform/view.h"
#include "platform/view_support.h"
#include "platform/win32/wake_event.h"
#include "platform/win32/windows_text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace korale {

namespace {

constexpr wchar_t kClassName[] = L"KrWinCrt";

// A bitmap selected into a memory drawing context; freed once, by its owner.
class Picture {
 public:
  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() { Free(); }

  bool Make(int width, int height) {
    Free();
    HDC screen_dc = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen_dc);
    bitmap_ = CreateCompatibleBitmap(screen_dc, width, height);
    ReleaseDC(nullptr, screen_dc);
    if (!dc_ || !bitmap_) {
      Free();
      return false;
    }
    old_ = SelectObject(dc_, bitmap_);
    return true;
  }
  void Free() {
    if (dc_) {
      if (old_) SelectObject(dc_, old_);
      DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    old_ = nullptr;
  }
  HDC dc() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

const ScreenModel* screen = nullptr;
ViewSettings settings;
HWND window = nullptr;
HFONT font = nullptr;  // null: the system's fixed font
Picture grid;          // the picture of the grid, without the caret
Picture snapshot;      // what the magnifier enlarges
int cellWidth = 8, cellHeight = 16, ascent = 12, overhang = 0;
int gridWidth = 640, gridHeight = 400;
bool caretWanted = false;  // the console asks for the caret
bool caretShown = false;   // the system caret exists
bool focused = false;
bool magnifying = false;
int mouseX = 0, mouseY = 0;
bool closePosted = false;
ShownGrid shown;

bool Held(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

void PostKey(MessageKind kind, int code) {
  PostQueueMessage(Message{kind, code, Held(VK_SHIFT), Held(VK_CONTROL), Held(VK_MENU)});
}

void PostClose() {
  if (closePosted) return;
  closePosted = true;
  PostQueueMessage(Message{MessageKind::Close});
}

// A UTF-16 unit of a character message; a character beyond Windows-1252
// arrives as "?", as on the other views, and a surrogate pair as one.
void PostCharacter(wchar_t unit) {
  if (unit >= 0xDC00 && unit <= 0xDFFF) return;
  int byte = unit >= 0xD800 && unit <= 0xDBFF ? -1 : UnicodeToCp1252(unit);
  if (byte < 0) byte = '?';
  PostQueueMessage(Message{MessageKind::Char, byte, Held(VK_SHIFT), Held(VK_CONTROL), Held(VK_MENU)});
}

COLORREF Colour(int colour_code) {
  PaletteColour c = CellColour(*screen, colour_code);
  return RGB(c.red, c.green, c.blue);
}

// ---- Drawing ------------------------------------------------------------------

// One row's cells [first, last) into the grid picture, a text call per run
// of one attribute.
void DrawCells(int row, int first, int last) {
  HDC dc = grid.dc();
  wchar_t text[ScreenModel::columns];
  INT advances[ScreenModel::columns];
  for (int start = first; start < last;) {
    uint8_t attr = screen->attrs[row][start];
    int end = start;
    for (; end < last && screen->attrs[row][end] == attr; ++end) {
      char32_t c = CellCharacter(screen->chars[row][end]);
      text[end - start] = c ? static_cast<wchar_t>(c) : L' ';
      advances[end - start] = cellWidth;
      shown.Note(row, end, screen->chars[row][end], attr);
    }
    SetTextColor(dc, Colour(attr & 15));
    SetBkColor(dc, Colour(attr >> 4));
    RECT cells{start * cellWidth, row * cellHeight, end * cellWidth, (row + 1) * cellHeight};
    ExtTextOutW(dc, start * cellWidth + overhang, row * cellHeight, ETO_OPAQUE | ETO_CLIPPED, &cells, text,
                static_cast<UINT>(end - start), advances);
    start = end;
  }
}

// Paints part of the window now (the caret is hidden meanwhile by the paint).
void Present(const RECT& rect) {
  InvalidateRect(window, &rect, FALSE);
  UpdateWindow(window);
}

void PresentAll() {
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

void DrawSpan(int row, int first, int last) {
  if (!window) return;
  last = std::min(last, ScreenModel::columns);
  if (first >= last) return;
  DrawCells(row, first, last);
  Present(RECT{first * cellWidth, row * cellHeight, last * cellWidth, (row + 1) * cellHeight});
}

// Slow scrolling moves pixels only for the active window whose bottom edge
// stands more than 32 pixels above the bottom of the screen.
bool SlowScrollApplies() {
  RECT frame;
  return settings.slow_scroll && focused && GetWindowRect(window, &frame) &&
         frame.bottom < GetSystemMetrics(SM_CYSCREEN) - 32;
}

// A clear or a scroll. Only cells whose picture changes are drawn again; with
// slow scrolling the picture's pixels move up a row and only the new bottom
// row is drawn.
void DrawAll() {
  if (!window) return;
  if (SlowScrollApplies() && shown.ScrolledOneRow(*screen)) {
    BitBlt(grid.dc(), 0, 0, gridWidth, gridHeight - cellHeight, grid.dc(), 0, cellHeight, SRCCOPY);
    shown.MoveUpOneRow();
    DrawCells(ScreenModel::rows - 1, 0, ScreenModel::columns);
    PresentAll();
    return;
  }
  for (int row = 0; row < ScreenModel::rows; ++row) {
    for (int column = 0; column < ScreenModel::columns; ++column) {
      if (shown.Shows(*screen, row, column)) continue;
      int end = column + 1;
      while (end < ScreenModel::columns && !shown.Shows(*screen, row, end)) ++end;
      DrawCells(row, column, end);
      column = end - 1;
    }
  }
  shown.valid = true;
  PresentAll();
}

// The caret exists while the console asks for it and the window has the
// keyboard; the magnifier's still picture has its own.
void UpdateCaret() {
  bool wanted = window && caretWanted && focused && !magnifying;
  if (!wanted) {
    if (caretShown) DestroyCaret();
    caretShown = false;
    return;
  }
  if (!caretShown) {
    CreateCaret(window, nullptr, cellWidth, 2);
    caretShown = true;
    SetCaretPos(screen->cursor_column * cellWidth, screen->cursor_row * cellHeight + ascent);
    ShowCaret(window);
    return;
  }
  SetCaretPos(screen->cursor_column * cellWidth, screen->cursor_row * cellHeight + ascent);
}

void PlaceCursor(bool caret_visible) {
  caretWanted = caret_visible;
  UpdateCaret();
}

void Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  if (magnifying) {
    PixelRect part = MagnifiedPart(mouseX, mouseY, gridWidth, gridHeight, settings.magnifier);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, gridWidth, gridHeight, snapshot.dc(), part.left, part.top, part.width, part.height,
               SRCCOPY);
  } else {
    const RECT& r = paint.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, grid.dc(), r.left, r.top, SRCCOPY);
  }
  // Beyond the grid the window is black.
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  if (client.right > gridWidth) {
    RECT right{gridWidth, 0, client.right, client.bottom};
    FillRect(dc, &right, black);
  }
  if (client.bottom > gridHeight) {
    RECT below{0, gridHeight, std::min<LONG>(client.right, gridWidth), client.bottom};
    FillRect(dc, &below, black);
  }
  EndPaint(window, &paint);
}

// ---- Magnifier ------------------------------------------------------------------

// The still picture: the window as it is when the button goes down.
void StartMagnifier(int x, int y) {
  BitBlt(snapshot.dc(), 0, 0, gridWidth, gridHeight, grid.dc(), 0, 0, SRCCOPY);
  if (caretShown) {
    PatBlt(snapshot.dc(), screen->cursor_column * cellWidth, screen->cursor_row * cellHeight + ascent, cellWidth, 2,
           DSTINVERT);
  }
  magnifying = true;
  mouseX = x;
  mouseY = y;
  SetCapture(window);
  UpdateCaret();
  PresentAll();
}

void StopMagnifier() {
  if (!magnifying) return;
  magnifying = false;
  if (GetCapture() == window) ReleaseCapture();
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  UpdateCaret();
}

// ---- The window's messages --------------------------------------------------------

// The largest size shows the whole grid (or the screen); the smallest 16
// columns by 4 rows.
void SizeLimits(MINMAXINFO& limits) {
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  RECT largest{0, 0, std::min(gridWidth, GetSystemMetrics(SM_CXSCREEN)),
               std::min(gridHeight, GetSystemMetrics(SM_CYSCREEN))};
  RECT smallest{0, 0, 16 * cellWidth, 4 * cellHeight};
  AdjustWindowRectEx(&largest, style, FALSE, 0);
  AdjustWindowRectEx(&smallest, style, FALSE, 0);
  limits.ptMaxSize = limits.ptMaxTrackSize = POINT{largest.right - largest.left, largest.bottom - largest.top};
  limits.ptMinTrackSize = POINT{smallest.right - smallest.left, smallest.bottom - smallest.top};
}

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (hwnd != window) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;  // painting covers every pixel
    case WM_SETFOCUS:
      focused = true;
      UpdateCaret();
      PostQueueMessage(Message{MessageKind::FocusGained});
      return 0;
    case WM_KILLFOCUS:
      focused = false;
      StopMagnifier();
      UpdateCaret();
      PostQueueMessage(Message{MessageKind::FocusLost});
      return 0;
    case WM_CLOSE: PostClose(); return 0;
    case WM_GETMINMAXINFO: SizeLimits(*reinterpret_cast<MINMAXINFO*>(lparam)); return 0;
    case WM_KEYDOWN: PostKey(MessageKind::KeyDown, static_cast<int>(wparam)); return 0;
    case WM_KEYUP: PostKey(MessageKind::KeyUp, static_cast<int>(wparam)); return 0;
    // System keys are the console's too (it takes Alt with an arrow); the rest
    // is the platform's: Alt+F4 closes, Alt+Space opens the system menu.
    case WM_SYSKEYDOWN:
      PostKey(MessageKind::KeyDown, static_cast<int>(wparam));
      if (wparam == VK_LEFT || wparam == VK_RIGHT) return 0;
      break;
    case WM_SYSKEYUP: PostKey(MessageKind::KeyUp, static_cast<int>(wparam)); break;
    // Alt alone and F10 would put the window in menu mode, deaf to every key
    // until ESC, and an Alt letter with no menu to match would beep: only
    // Alt+Space, the system menu, is left to the platform.
    case WM_SYSCHAR:
      if (wparam == ' ') break;
      return 0;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == SC_KEYMENU && lparam != ' ') return 0;
      break;
    case WM_CHAR: PostCharacter(static_cast<wchar_t>(wparam)); return 0;
    case WM_RBUTTONDOWN:
      if (!magnifying) StartMagnifier(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
      return 0;
    case WM_MOUSEMOVE:
      if (magnifying) {
        mouseX = static_cast<short>(LOWORD(lparam));
        mouseY = static_cast<short>(HIWORD(lparam));
        PresentAll();
      }
      return 0;
    case WM_RBUTTONUP: StopMagnifier(); return 0;
    case WM_CAPTURECHANGED:
      if (magnifying && reinterpret_cast<HWND>(lparam) != window) StopMagnifier();
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQueueMessage(Message{MessageKind::Quit});
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Window messages and the message wake end the wait alike: a message posted
// from another thread sets the wake event.
void WaitInput(int timeout_ms) {
  HANDLE wake = MessageWakeEvent();
  MsgWaitForMultipleObjectsEx(1, &wake, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms), QS_ALLINPUT,
                              MWMO_INPUTAVAILABLE);
  PumpMessages();
}

// ---- Opening and closing --------------------------------------------------------

bool RegisterWindowClass() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSEXW kind{};
  kind.cbSize = sizeof kind;
  kind.style = CS_HREDRAW | CS_VREDRAW;
  kind.lpfnWndProc = WindowProcedure;
  kind.hInstance = GetModuleHandleW(nullptr);
  kind.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  kind.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  kind.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  kind.lpszClassName = kClassName;
  registered = RegisterClassExW(&kind) != 0;
  return registered;
}

// Sharp text at any display scale: the process draws in the screen's own
// pixels instead of being stretched, blurred, by Windows (a low-vision user
// often runs at 150%). Before the first window; Windows 10's call first, the
// older one where it is missing.
void DrawInScreenPixels() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  auto set_context = reinterpret_cast<SetContext>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  const HANDLE system_aware = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
  if (!set_context || !set_context(system_aware)) SetProcessDPIAware();
}

// The font of the settings, measured: the cell is its average character width
// by its height with the external leading. A cell that follows the work area
// grows with the display's scale by itself; one the settings fix in pixels
// is scaled the same way, so it looks as large as at 100%.
void MakeFont() {
  RECT work{0, 0, 1024, 734};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  HDC screen_dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen_dc, LOGPIXELSY);
  ReleaseDC(nullptr, screen_dc);
  ViewSettings scaled = settings;
  if (dpi > 96) {
    if (scaled.char_width > 0) scaled.char_width = MulDiv(scaled.char_width, dpi, 96);
    if (scaled.char_height > 0) scaled.char_height = MulDiv(scaled.char_height, dpi, 96);
  }
  CellSize asked = WindowCellSize(scaled, work.right - work.left, work.bottom - work.top);
  std::wstring face = WidePath(settings.font_face).substr(0, LF_FACESIZE - 1);
  // Without a face, the family asks for a monospaced one.
  font = CreateFontW(asked.height, asked.width, 0, 0, settings.weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_MODERN,
                     face.c_str());
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FIXED_FONT));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  cellWidth = std::max<int>(metrics.tmAveCharWidth, 1);
  cellHeight = std::max<int>(metrics.tmHeight + metrics.tmExternalLeading, 1);
  ascent = metrics.tmAscent;
  overhang = metrics.tmOverhang;
}

void FreeAll() {
  if (caretShown) DestroyCaret();
  caretShown = false;
  if (window) DestroyWindow(window);
  window = nullptr;
  grid.Free();
  snapshot.Free();
  if (font) DeleteObject(font);
  font = nullptr;
  shown.valid = false;
  magnifying = false;
}

bool Open(const ScreenModel& model, const ViewSettings& view_settings) {
  if (window) return true;
  DrawInScreenPixels();
  if (!RegisterWindowClass()) return false;
  screen = &model;
  settings = view_settings;
  MakeFont();
  gridWidth = ScreenModel::columns * cellWidth;
  gridHeight = ScreenModel::rows * cellHeight;
  if (!grid.Make(gridWidth, gridHeight) || !snapshot.Make(gridWidth, gridHeight)) {
    FreeAll();
    return false;
  }
  SelectObject(grid.dc(), font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FIXED_FONT));
  RECT size{0, 0, std::min(gridWidth, GetSystemMetrics(SM_CXSCREEN)),
            std::min(gridHeight, GetSystemMetrics(SM_CYSCREEN))};
  AdjustWindowRectEx(&size, WS_OVERLAPPEDWINDOW, FALSE, 0);
  closePosted = false;
  focused = false;
  window = CreateWindowExW(0, kClassName, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           size.right - size.left, size.bottom - size.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  if (!window) {
    FreeAll();
    return false;
  }
  DrawAll();
  ShowWindow(window, settings.maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  UpdateWindow(window);
  SetForegroundWindow(window);
  return true;
}

void Close() {
  if (!window) return;
  FreeAll();
  // What the window left behind (its last paint and focus messages) goes too.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message != WM_QUIT) DispatchMessageW(&msg);
  }
}

// The clipboard holds Unicode text; other programs see the Windows-1252
// characters as they are.
bool CopyText(const std::string& cp1252) {
  if (!window || !OpenClipboard(window)) return false;
  std::wstring text = WidePath(Cp1252ToUtf8(cp1252));
  bool done = false;
  if (EmptyClipboard()) {
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (text.size() + 1) * sizeof(wchar_t))) {
      if (void* p = GlobalLock(block)) {
        std::memcpy(p, text.c_str(), text.size() * sizeof(wchar_t));
        GlobalUnlock(block);
        done = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
      }
      if (!done) GlobalFree(block);
    }
  }
  CloseClipboard();
  return done;
}

std::optional<std::string> PasteText() {
  if (!window || !OpenClipboard(window)) return std::nullopt;
  std::string cp1252;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      size_t limit = GlobalSize(data) / sizeof(wchar_t);
      cp1252 = Utf8ToCp1252(NarrowPath(std::wstring(text, wcsnlen(text, limit))));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return cp1252;
}

}  // namespace

const View windowView = {
  .name = "window",
  .open = Open,
  .close = Close,
  .draw_span = DrawSpan,
  .draw_all = DrawAll,
  .place_cursor = PlaceCursor,
  .set_title = [](const std::string& utf8) {
    if (window) SetWindowTextW(window, WidePath(utf8).c_str());
  },
  .wait_input = WaitInput,
  // A posted message sets the wake event, which every wait holds.
  .wake = [] {},
  .copy_text = CopyText,
  .paste_text = PasteText,
  // A text program never shares the window: nothing to hand over.
  .suspend = [] {},
  .resume = [] {},
};

bool DesktopAtHand() { return true; }

}  // namespace korale
