// SPDX-License-Identifier: GPL-3.0-or-later
// The window view: the console grid in a window of its own, drawn with SDL2
// and SDL2_ttf in the font that fontconfig finds for the user's settings.
// Cells are drawn into a picture of the whole grid in memory; a write draws
// only its changed span and sends only that rectangle to the screen, a clear
// or a scroll the whole picture, or, with slow scrolling, moves its pixels up
// one row. Drawing is all in software, so a window without a graphics card
// behind it is as quick. Cells are `char_width` by `char_height` pixels, from
// the settings or from the size of the desktop; glyphs are stretched across
// the cell width as a Windows font of that width would be. The caret is a bar
// two pixels high on the baseline of the cursor cell; holding the right
// button shows a still picture of the window magnified around the mouse.
//
// Keyboard events become the messages a Windows keyboard sends: key down and
// key up with the real modifier state (so Braille chords and Ctrl+Alt+F11
// work), and a character message when the key types one. Shift, Ctrl and Alt
// are the modifier keys held down, followed key by key: a keyboard map that
// marks modifiers as used up by a key (the F keys' Ctrl+Alt level, which
// stands for console switching) must not take them from the key.
#include "platform/loaded_library.h"
#include "platform/message_queue.h"
#include "platform/view.h"
#include "platform/text_conversion.h"
#include "platform/virtual_keys.h"
#include "platform/view_support.h"
#include "platform/window_keys.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace korale {

namespace {

// The functions of the three libraries the view draws with. SDL_BlitSurface
// and SDL_BlitScaled are names the header gives UpperBlit and UpperBlitScaled.
#define SDL_VIDEO_FUNCTIONS(X)                                                                  \
  X(SDL_, ConvertSurfaceFormat) X(SDL_, CreateRGBSurfaceWithFormat) X(SDL_, CreateWindow)       \
  X(SDL_, DestroyWindow) X(SDL_, FillRect) X(SDL_, FreeSurface) X(SDL_, GetClipboardText)       \
  X(SDL_, GetCurrentVideoDriver) X(SDL_, GetDisplayBounds) X(SDL_, GetDisplayUsableBounds)      \
  X(SDL_, GetKeyboardState) X(SDL_, GetWindowBordersSize) X(SDL_, GetWindowDisplayIndex)        \
  X(SDL_, GetWindowPosition) X(SDL_, GetWindowSize) X(SDL_, GetWindowSurface)                   \
  X(SDL_, HasClipboardText) X(SDL_, InitSubSystem) X(SDL_, IntersectRect) X(SDL_, LockSurface)  \
  X(SDL_, MapRGB) X(SDL_, MaximizeWindow) X(SDL_, PollEvent) X(SDL_, PushEvent)                 \
  X(SDL_, QuitSubSystem) X(SDL_, RaiseWindow) X(SDL_, RegisterEvents) X(SDL_, SetClipboardText) \
  X(SDL_, SetSurfaceBlendMode) X(SDL_, SetSurfaceColorMod) X(SDL_, SetWindowMaximumSize)        \
  X(SDL_, SetWindowMinimumSize) X(SDL_, SetWindowTitle) X(SDL_, ShowWindow)                     \
  X(SDL_, SoftStretchLinear) X(SDL_, StartTextInput) X(SDL_, UnlockSurface)                     \
  X(SDL_, UpdateWindowSurface) X(SDL_, UpdateWindowSurfaceRects) X(SDL_, UpperBlit)             \
  X(SDL_, UpperBlitScaled) X(SDL_, WaitEvent) X(SDL_, WaitEventTimeout) X(SDL_, free)

struct SdlVideo {
  static constexpr const char* soname = "libSDL2-2.0.so.0";
  KORALE_LIBRARY_FUNCTIONS(SDL_VIDEO_FUNCTIONS)
};

#define TTF_FUNCTIONS(X)                                                             \
  X(TTF_, CloseFont) X(TTF_, FontAscent) X(TTF_, FontHeight) X(TTF_, GlyphMetrics32) \
  X(TTF_, Init) X(TTF_, OpenFontIndex) X(TTF_, Quit) X(TTF_, RenderGlyph32_Blended)  \
  X(TTF_, SetFontSize) X(TTF_, SetFontStyle) X(TTF_, WasInit)

struct Ttf {
  static constexpr const char* soname = "libSDL2_ttf-2.0.so.0";
  KORALE_LIBRARY_FUNCTIONS(TTF_FUNCTIONS)
};

#define FONTCONFIG_FUNCTIONS(X)                                                                  \
  X(Fc, ConfigSubstitute) X(Fc, DefaultSubstitute) X(Fc, FontMatch) X(Fc, Init)                  \
  X(Fc, PatternAddBool) X(Fc, PatternAddInteger) X(Fc, PatternAddString) X(Fc, PatternCreate)    \
  X(Fc, PatternDestroy) X(Fc, PatternGetInteger) X(Fc, PatternGetString) X(Fc, StrCmpIgnoreCase) \
  X(Fc, WeightFromOpenType)

struct Fontconfig {
  static constexpr const char* soname = "libfontconfig.so.1";
  KORALE_LIBRARY_FUNCTIONS(FONTCONFIG_FUNCTIONS)
};

// Set by the first open; nothing else runs before an open has succeeded.
const SdlVideo* sdl = nullptr;
const Ttf* ttf = nullptr;
const Fontconfig* fc = nullptr;

// What the handles free with: the library's own functions exist only once it is loaded.
void DestroyWindow(SDL_Window* w) { sdl->DestroyWindow(w); }
void CloseFont(TTF_Font* f) { ttf->CloseFont(f); }
void FreeSurface(SDL_Surface* s) { sdl->FreeSurface(s); }

// SDL handles are freed once, by their owner, in the order the owners go.
template <typename T, void (*Destroy)(T*)>
class Handle {
 public:
  Handle() = default;
  explicit Handle(T* p) : p_(p) {}
  Handle(Handle&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset(T* p = nullptr) {
    if (p_) Destroy(p_);
    p_ = p;
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

using Window = Handle<SDL_Window, DestroyWindow>;
using Font = Handle<TTF_Font, CloseFont>;
using Surface = Handle<SDL_Surface, FreeSurface>;


// SDL keys that are not letters or digits, with their Windows virtual keys.
struct NamedKey {
  SDL_Keycode key;
  int vk;
};
constexpr NamedKey kNamedKeys[] = {
  {SDLK_RETURN, VKEY_RETURN},   {SDLK_KP_ENTER, VKEY_RETURN}, {SDLK_ESCAPE, VKEY_ESCAPE},
  {SDLK_BACKSPACE, VKEY_BACK},  {SDLK_TAB, VKEY_TAB},         {SDLK_SPACE, VKEY_SPACE},
  {SDLK_F1, VKEY_F1},           {SDLK_F2, VKEY_F1 + 1},       {SDLK_F3, VKEY_F1 + 2},
  {SDLK_F4, VKEY_F1 + 3},       {SDLK_F5, VKEY_F1 + 4},       {SDLK_F6, VKEY_F1 + 5},
  {SDLK_F7, VKEY_F1 + 6},       {SDLK_F8, VKEY_F1 + 7},       {SDLK_F9, VKEY_F1 + 8},
  {SDLK_F10, VKEY_F10},         {SDLK_F11, VKEY_F11},         {SDLK_F12, VKEY_F12},
  {SDLK_INSERT, VKEY_INSERT},   {SDLK_DELETE, VKEY_DELETE},   {SDLK_HOME, VKEY_HOME},
  {SDLK_END, VKEY_END},         {SDLK_PAGEUP, VKEY_PRIOR},    {SDLK_PAGEDOWN, VKEY_NEXT},
  {SDLK_UP, VKEY_UP},           {SDLK_DOWN, VKEY_DOWN},       {SDLK_LEFT, VKEY_LEFT},
  {SDLK_RIGHT, VKEY_RIGHT},     {SDLK_LSHIFT, VKEY_SHIFT},    {SDLK_RSHIFT, VKEY_SHIFT},
  {SDLK_LCTRL, VKEY_CONTROL},   {SDLK_RCTRL, VKEY_CONTROL},   {SDLK_LALT, VKEY_MENU},
  {SDLK_RALT, VKEY_MENU},       {SDLK_MODE, VKEY_MENU},       {SDLK_PAUSE, VKEY_PAUSE},
  {SDLK_CAPSLOCK, VKEY_CAPITAL}, {SDLK_NUMLOCKCLEAR, VKEY_NUMLOCK}, {SDLK_SCROLLLOCK, VKEY_SCROLL},
  {SDLK_PRINTSCREEN, VKEY_SNAPSHOT}, {SDLK_APPLICATION, VKEY_APPS}, {SDLK_LGUI, VKEY_LWIN},
  {SDLK_RGUI, VKEY_LWIN + 1},   {SDLK_KP_DIVIDE, 111},      {SDLK_KP_MULTIPLY, 106},
  {SDLK_KP_MINUS, 109},       {SDLK_KP_PLUS, 107},
};

// Keypad keys: a digit with Num Lock on, an editing key with it off.
struct KeypadKey {
  SDL_Keycode key;
  int digit_vk;
  int editing_vk;
};
constexpr KeypadKey kKeypadKeys[] = {
  {SDLK_KP_0, VKEY_NUMPAD0, VKEY_INSERT},    {SDLK_KP_1, VKEY_NUMPAD0 + 1, VKEY_END},
  {SDLK_KP_2, VKEY_NUMPAD0 + 2, VKEY_DOWN},  {SDLK_KP_3, VKEY_NUMPAD0 + 3, VKEY_NEXT},
  {SDLK_KP_4, VKEY_NUMPAD0 + 4, VKEY_LEFT},  {SDLK_KP_5, VKEY_NUMPAD0 + 5, 12},
  {SDLK_KP_6, VKEY_NUMPAD0 + 6, VKEY_RIGHT}, {SDLK_KP_7, VKEY_NUMPAD0 + 7, VKEY_HOME},
  {SDLK_KP_8, VKEY_NUMPAD0 + 8, VKEY_UP},    {SDLK_KP_9, VKEY_NUMPAD0 + 9, VKEY_PRIOR},
  {SDLK_KP_PERIOD, VKEY_DECIMAL, VKEY_DELETE},
};

using Modifiers = KeyModifiers;

const ScreenModel* screen = nullptr;
ViewSettings settings;
Window window;
Surface grid;      // the picture of the grid, without the caret
Surface snapshot;  // what the magnifier enlarges
Surface glyphs[256];
bool glyphMade[256];
std::vector<SDL_Rect> changed;  // on the window, not yet on the screen
bool wholeChanged = false;
SDL_Rect caretRect{};
bool caretDrawn = false;
Font font;
int cellWidth = 8, cellHeight = 16, ascent = 12, fontAdvance = 8;
int gridWidth = 640, gridHeight = 400;
bool caretVisible = false;
bool focused = true;
bool magnifying = false;
int mouseX = 0, mouseY = 0;
bool closePosted = false;
Modifiers lastKeyModifiers;
ShownGrid shown;
std::atomic<bool> sdlReady{false};
std::atomic<bool> wakePending{false};
Uint32 wakeEvent = 0;

void Post(MessageKind kind, int code, const Modifiers& m) {
  PostQueueMessage(Message{kind, code, m.shift, m.ctrl, m.alt});
}

void PostClose() {
  if (closePosted) return;
  closePosted = true;
  PostQueueMessage(Message{MessageKind::Close});
}

// ---- The font -----------------------------------------------------------------

struct FontFile {
  std::string path;
  int index = 0;
  bool embolden = false;  // the file is lighter than the weight asked for
};

// The font fontconfig matches for a family and weight; with `exact`, only a
// font of that very family counts (fontconfig always answers with something).
std::optional<FontFile> MatchFont(const std::string& family, int weight, bool exact) {
  int wanted = weight > 0 ? fc->WeightFromOpenType(weight) : FC_WEIGHT_REGULAR;
  FcPattern* pattern = fc->PatternCreate();
  fc->PatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  fc->PatternAddInteger(pattern, FC_WEIGHT, wanted);
  fc->PatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  fc->PatternAddBool(pattern, FC_SCALABLE, FcTrue);
  fc->ConfigSubstitute(nullptr, pattern, FcMatchPattern);
  fc->DefaultSubstitute(pattern);
  FcResult result;
  FcPattern* found = fc->FontMatch(nullptr, pattern, &result);
  fc->PatternDestroy(pattern);
  if (!found) return std::nullopt;
  bool family_found = !exact;
  FcChar8* name = nullptr;
  for (int i = 0; exact && fc->PatternGetString(found, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (fc->StrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) family_found = true;
  }
  FcChar8* file = nullptr;
  std::optional<FontFile> font_file;
  if (family_found && fc->PatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
    FontFile f;
    f.path = reinterpret_cast<const char*>(file);
    fc->PatternGetInteger(found, FC_INDEX, 0, &f.index);
    int found_weight = FC_WEIGHT_REGULAR;
    fc->PatternGetInteger(found, FC_WEIGHT, 0, &found_weight);
    f.embolden = wanted >= FC_WEIGHT_DEMIBOLD && found_weight < FC_WEIGHT_DEMIBOLD;
    font_file = f;
  }
  fc->PatternDestroy(found);
  return font_file;
}

// The largest size whose line height fits the cell height.
Font OpenFontForHeight(const FontFile& file, int height) {
  Font opened(ttf->OpenFontIndex(file.path.c_str(), height, file.index));
  if (!opened) return opened;
  int low = 1, high = height * 2, best = 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    if (ttf->SetFontSize(opened.get(), middle) == 0 && ttf->FontHeight(opened.get()) <= height) {
      best = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  ttf->SetFontSize(opened.get(), best);
  if (file.embolden) ttf->SetFontStyle(opened.get(), TTF_STYLE_BOLD);
  return opened;
}

// The face the user named, else the desktop's monospaced font, else DejaVu Sans Mono.
bool LoadFont(const ViewSettings& s) {
  if (!fc->Init()) return false;
  std::vector<FontFile> candidates;
  if (!s.font_face.empty()) {
    if (auto f = MatchFont(s.font_face, s.weight, true)) candidates.push_back(*f);
  }
  for (const char* family : {"monospace", "DejaVu Sans Mono"}) {
    if (auto f = MatchFont(family, s.weight, false)) candidates.push_back(*f);
  }
  for (const FontFile& candidate : candidates) {
    font = OpenFontForHeight(candidate, cellHeight);
    if (font) break;
  }
  if (!font) return false;
  ascent = ttf->FontAscent(font.get());
  int minx, maxx, miny, maxy, advance = 0;
  ttf->GlyphMetrics32(font.get(), 'M', &minx, &maxx, &miny, &maxy, &advance);
  fontAdvance = advance > 0 ? advance : cellWidth;
  return true;
}

// ---- Drawing ------------------------------------------------------------------

// The glyph of a byte, white on transparent, already as wide as a cell.
SDL_Surface* Glyph(uint8_t byte) {
  if (glyphMade[byte]) return glyphs[byte].get();
  glyphMade[byte] = true;
  char32_t c = CellCharacter(byte);
  if (c == 0) return nullptr;
  Surface rendered(ttf->RenderGlyph32_Blended(font.get(), c, SDL_Color{255, 255, 255, 255}));
  if (!rendered) return nullptr;
  Surface glyph(sdl->ConvertSurfaceFormat(rendered.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!glyph) return nullptr;
  int width = std::max(1, static_cast<int>(std::lrint(glyph.get()->w * double(cellWidth) / fontAdvance)));
  if (width != glyph.get()->w) {
    Surface stretched(sdl->CreateRGBSurfaceWithFormat(0, width, glyph.get()->h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (stretched && sdl->SoftStretchLinear(glyph.get(), nullptr, stretched.get(), nullptr) == 0) {
      glyph = std::move(stretched);
    }
  }
  sdl->SetSurfaceBlendMode(glyph.get(), SDL_BLENDMODE_BLEND);
  glyphs[byte] = std::move(glyph);
  return glyphs[byte].get();
}

Uint32 MapColour(const SDL_Surface* surface, const PaletteColour& c) {
  return sdl->MapRGB(surface->format, c.red, c.green, c.blue);
}

void DrawCell(int row, int column) {
  uint8_t attr = screen->attrs[row][column];
  uint8_t byte = screen->chars[row][column];
  PaletteColour text = CellColour(*screen, attr & 15);
  SDL_Rect cell{column * cellWidth, row * cellHeight, cellWidth, cellHeight};
  sdl->FillRect(grid.get(), &cell, MapColour(grid.get(), CellColour(*screen, attr >> 4)));
  if (SDL_Surface* glyph = Glyph(byte)) {
    sdl->SetSurfaceColorMod(glyph, text.red, text.green, text.blue);
    SDL_Rect to = cell;
    sdl->UpperBlit(glyph, nullptr, grid.get(), &to);
  }
  shown.Note(row, column, byte, attr);
}

// Copies part of the grid picture to the window, to be shown at the next Show.
void Expose(const SDL_Rect& rect) {
  SDL_Surface* target = sdl->GetWindowSurface(window.get());
  if (!target) return;
  SDL_Rect from = rect, to = rect;
  sdl->UpperBlit(grid.get(), &from, target, &to);
  changed.push_back(rect);
}

void ExposeAll() {
  SDL_Surface* target = sdl->GetWindowSurface(window.get());
  if (!target) return;
  if (target->w > gridWidth || target->h > gridHeight) sdl->FillRect(target, nullptr, sdl->MapRGB(target->format, 0, 0, 0));
  caretDrawn = false;
  Expose(SDL_Rect{0, 0, gridWidth, gridHeight});
  wholeChanged = true;
}

SDL_Rect CaretRect() {
  return SDL_Rect{screen->cursor_column * cellWidth, screen->cursor_row * cellHeight + ascent, cellWidth, 2};
}

// Puts the caret on the window in the text colour of its cell.
void DrawCaret(SDL_Surface* target) {
  int column = std::min(screen->cursor_column, ScreenModel::columns - 1);
  uint8_t attr = screen->attrs[screen->cursor_row][column];
  SDL_Rect caret = CaretRect();
  sdl->FillRect(target, &caret, MapColour(target, CellColour(*screen, attr & 15)));
}

// Brings the window up to date: the caret where it belongs, then only the
// changed rectangles go to the screen. While magnifying, the still picture
// enlarged around the mouse.
void Show() {
  SDL_Surface* target = sdl->GetWindowSurface(window.get());
  if (!target) return;
  if (magnifying) {
    PixelRect part = MagnifiedPart(mouseX, mouseY, gridWidth, gridHeight, settings.magnifier);
    SDL_Rect from{part.left, part.top, part.width, part.height};
    SDL_Rect to{0, 0, gridWidth, gridHeight};
    sdl->UpperBlitScaled(snapshot.get(), &from, target, &to);
    sdl->UpdateWindowSurface(window.get());
    changed.clear();
    wholeChanged = false;
    return;
  }
  if (caretDrawn) Expose(caretRect);
  caretDrawn = false;
  if (caretVisible) {
    DrawCaret(target);
    caretRect = CaretRect();
    caretDrawn = true;
    changed.push_back(caretRect);
  }
  if (wholeChanged) {
    sdl->UpdateWindowSurface(window.get());
  } else if (!changed.empty()) {
    // Rectangles off the window would make the update fail.
    std::vector<SDL_Rect> inside;
    SDL_Rect bounds{0, 0, target->w, target->h};
    for (const SDL_Rect& r : changed) {
      SDL_Rect clipped;
      if (sdl->IntersectRect(&r, &bounds, &clipped)) inside.push_back(clipped);
    }
    if (!inside.empty()) sdl->UpdateWindowSurfaceRects(window.get(), inside.data(), static_cast<int>(inside.size()));
  }
  changed.clear();
  wholeChanged = false;
}

void DrawSpan(int row, int first, int last) {
  if (!window) return;
  last = std::min(last, ScreenModel::columns);
  if (first >= last) return;
  for (int column = first; column < last; ++column) DrawCell(row, column);
  Expose(SDL_Rect{first * cellWidth, row * cellHeight, (last - first) * cellWidth, cellHeight});
}

// Slow scrolling moves pixels only for the active window whose bottom edge
// stands more than 32 pixels above the bottom of the screen.
bool SlowScrollApplies() {
  if (!settings.slow_scroll || !focused) return false;
  int x, y, w, h, top = 0, left = 0, bottom = 0, right = 0;
  sdl->GetWindowPosition(window.get(), &x, &y);
  sdl->GetWindowSize(window.get(), &w, &h);
  sdl->GetWindowBordersSize(window.get(), &top, &left, &bottom, &right);
  SDL_Rect display;
  if (sdl->GetDisplayBounds(std::max(0, sdl->GetWindowDisplayIndex(window.get())), &display) != 0) return false;
  return y + h + bottom < display.y + display.h - 32;
}

// A clear or a scroll. The whole grid is drawn again, skipping only cells
// whose picture would not change; with slow scrolling its pixels move up a
// row instead and only the new bottom row is drawn.
void DrawAll() {
  if (!window) return;
  if (SlowScrollApplies() && shown.ScrolledOneRow(*screen) && sdl->LockSurface(grid.get()) == 0) {
    auto* pixels = static_cast<uint8_t*>(grid.get()->pixels);
    size_t row_bytes = static_cast<size_t>(grid.get()->pitch) * cellHeight;
    std::memmove(pixels, pixels + row_bytes, row_bytes * (ScreenModel::rows - 1));
    sdl->UnlockSurface(grid.get());
    shown.MoveUpOneRow();
    for (int column = 0; column < ScreenModel::columns; ++column) DrawCell(ScreenModel::rows - 1, column);
    ExposeAll();
    return;
  }
  int top = ScreenModel::rows, bottom = -1, left = ScreenModel::columns, right = -1;
  for (int row = 0; row < ScreenModel::rows; ++row) {
    for (int column = 0; column < ScreenModel::columns; ++column) {
      if (shown.Shows(*screen, row, column)) continue;
      DrawCell(row, column);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
      left = std::min(left, column);
      right = std::max(right, column);
    }
  }
  shown.valid = true;
  if (bottom >= 0) {
    Expose(SDL_Rect{left * cellWidth, top * cellHeight, (right - left + 1) * cellWidth, (bottom - top + 1) * cellHeight});
  }
}

void PlaceCursor(bool caret_visible) {
  if (!window) return;
  caretVisible = caret_visible;
  Show();
}

// ---- Magnifier ------------------------------------------------------------------

// The still picture: the window as it is when the button goes down.
void StartMagnifier(int x, int y) {
  sdl->UpperBlit(grid.get(), nullptr, snapshot.get(), nullptr);
  if (caretVisible) DrawCaret(snapshot.get());
  magnifying = true;
  mouseX = x;
  mouseY = y;
  Show();
}

void StopMagnifier() {
  magnifying = false;
  ExposeAll();
  Show();
}

// ---- Keyboard -------------------------------------------------------------------

// The modifier keys held down, as their own presses and releases left them.
// SDL's keyboard state runs ahead of the events still to be read, so it only
// fills this in when the window gains the keyboard.
constexpr SDL_Scancode kModifierKeys[] = {
  SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL,
  SDL_SCANCODE_LALT,   SDL_SCANCODE_RALT,   SDL_SCANCODE_MODE,
};
bool modifierHeld[SDL_NUM_SCANCODES];

void ReadHeldModifiers() {
  const Uint8* state = sdl->GetKeyboardState(nullptr);
  for (SDL_Scancode code : kModifierKeys) modifierHeld[code] = state && state[code];
}

void ForgetHeldModifiers() {
  for (SDL_Scancode code : kModifierKeys) modifierHeld[code] = false;
}

// A modifier counts when its key is held, or when SDL says so (a key held
// down before the window had the keyboard). AltGr reaches Windows programs
// as Ctrl+Alt.
Modifiers ModifiersOf(const SDL_KeyboardEvent& event) {
  SDL_Scancode code = event.keysym.scancode;
  if (std::find(std::begin(kModifierKeys), std::end(kModifierKeys), code) != std::end(kModifierKeys)) {
    modifierHeld[code] = event.type == SDL_KEYDOWN;
  }
  auto held = [](SDL_Scancode a, SDL_Scancode b) { return modifierHeld[a] || modifierHeld[b]; };
  Uint16 mod = event.keysym.mod;
  Modifiers m;
  m.shift = held(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT) || (mod & KMOD_SHIFT);
  m.ctrl = held(SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL) || (mod & KMOD_CTRL);
  m.alt = held(SDL_SCANCODE_LALT, SDL_SCANCODE_RALT) || (mod & KMOD_ALT);
  if (modifierHeld[SDL_SCANCODE_MODE] || (mod & KMOD_MODE)) m.ctrl = m.alt = true;
  return m;
}

int VirtualKeyOf(const SDL_Keysym& keysym) {
  SDL_Keycode key = keysym.sym;
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  for (const NamedKey& named : kNamedKeys) {
    if (named.key == key) return named.vk;
  }
  for (const KeypadKey& pad : kKeypadKeys) {
    if (pad.key == key) return (keysym.mod & KMOD_NUM) ? pad.digit_vk : pad.editing_vk;
  }
  // Layouts without Latin letters: the letter printed on a US keyboard.
  SDL_Scancode code = keysym.scancode;
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z && (key < 32 || key > 126)) {
    return 'A' + (code - SDL_SCANCODE_A);
  }
  return 0;
}

// Characters SDL does not send as text: Enter, Backspace, Tab, Esc, and with
// Ctrl the control codes of letters and of [ \ ].
int CharacterOfKey(int vk, SDL_Keycode key, const Modifiers& m) {
  if (m.alt) return -1;
  switch (vk) {
    case VKEY_RETURN: return 13;
    case VKEY_BACK: return 8;
    case VKEY_TAB: return 9;
    case VKEY_ESCAPE: return 27;
    default: break;
  }
  if (!m.ctrl) return -1;
  if (vk >= 'A' && vk <= 'Z') return vk - 'A' + 1;
  switch (key) {
    case SDLK_SPACE: return 32;
    case SDLK_LEFTBRACKET: return 27;
    case SDLK_BACKSLASH: return 28;
    case SDLK_RIGHTBRACKET: return 29;
    default: return -1;
  }
}

void KeyEvent(const SDL_KeyboardEvent& event) {
  Modifiers m = ModifiersOf(event);
  int vk = VirtualKeyOf(event.keysym);
  if (vk == VKEY_PAUSE && m.ctrl) vk = VKEY_CANCEL;  // Ctrl+Break
  if (event.type == SDL_KEYUP) {
    Post(MessageKind::KeyUp, vk, m);
    return;
  }
  lastKeyModifiers = m;
  Post(MessageKind::KeyDown, vk, m);
  int ch = CharacterOfKey(vk, event.keysym.sym, m);
  if (ch >= 0) Post(MessageKind::Char, ch, m);
  if (vk == VKEY_F1 + 3 && m.alt && !m.ctrl) PostClose();
}

// Typed text. Alt without Ctrl types nothing (Windows sends those as system
// keys) and Ctrl alone types only the control codes made above.
void TextEvent(const char* utf8) {
  const Modifiers& m = lastKeyModifiers;
  if (m.alt != m.ctrl) return;
  std::string cp1252 = Utf8ToCp1252(utf8);
  for (unsigned char c : cp1252) {
    if (c >= 32) Post(MessageKind::Char, c, m);
  }
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: PostClose(); break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: PostClose(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          focused = true;
          ReadHeldModifiers();
          PostQueueMessage(Message{MessageKind::FocusGained});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          focused = false;
          ForgetHeldModifiers();
          PostQueueMessage(Message{MessageKind::FocusLost});
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          // A new size gives the window a new surface: everything again.
          ExposeAll();
          Show();
          break;
        default: break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: KeyEvent(event.key); break;
    case SDL_TEXTINPUT: TextEvent(event.text.text); break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_RIGHT && !magnifying) StartMagnifier(event.button.x, event.button.y);
      break;
    case SDL_MOUSEMOTION:
      if (magnifying) {
        mouseX = event.motion.x;
        mouseY = event.motion.y;
        Show();
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_RIGHT && magnifying) StopMagnifier();
      break;
    default:
      if (event.type == wakeEvent) wakePending = false;
  }
}

void WaitInput(int timeout_ms) {
  if (!window) return;
  if (wholeChanged || !changed.empty()) Show();
  SDL_Event event;
  int got = timeout_ms < 0 ? sdl->WaitEvent(&event) : sdl->WaitEventTimeout(&event, timeout_ms);
  if (!got) return;
  HandleEvent(event);
  while (sdl->PollEvent(&event)) HandleEvent(event);
}

void Wake() {
  if (!sdlReady || wakePending.exchange(true)) return;
  SDL_Event event{};
  event.type = wakeEvent;
  if (sdl->PushEvent(&event) <= 0) wakePending = false;
}

// ---- Opening and closing --------------------------------------------------------

// The grid's picture in the window's own pixel format, so showing it is a copy.
bool MakePictures() {
  SDL_Surface* target = sdl->GetWindowSurface(window.get());
  if (!target) return false;
  Uint32 format = target->format->format;
  grid = Surface(sdl->CreateRGBSurfaceWithFormat(0, gridWidth, gridHeight, 32, format));
  snapshot = Surface(sdl->CreateRGBSurfaceWithFormat(0, gridWidth, gridHeight, 32, format));
  if (!grid || !snapshot) return false;
  sdl->SetSurfaceBlendMode(grid.get(), SDL_BLENDMODE_NONE);
  sdl->SetSurfaceBlendMode(snapshot.get(), SDL_BLENDMODE_NONE);
  return true;
}

void FreeAll() {
  sdlReady = false;
  for (int b = 0; b < 256; ++b) {
    glyphs[b].reset();
    glyphMade[b] = false;
  }
  grid.reset();
  snapshot.reset();
  window.reset();
  changed.clear();
  shown.valid = false;
  font.reset();
}

bool Open(const ScreenModel& model, const ViewSettings& view_settings) {
  if (window) return true;
  // Once all three are loaded they stay, as a waking thread may read them.
  if (!sdl || !ttf || !fc) {
    sdl = LoadFunctions<SdlVideo>();
    ttf = LoadFunctions<Ttf>();
    fc = LoadFunctions<Fontconfig>();
    if (!sdl || !ttf || !fc) return false;
  }
  if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // Without a display SDL falls back to drivers that show nothing; the user
  // would face a window no one can see or type into.
  const char* driver = sdl->GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (!asked || !*asked) && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    sdl->QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  if (!ttf->WasInit() && ttf->Init() != 0) {
    sdl->QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  screen = &model;
  settings = view_settings;
  if (settings.magnifier < 1) settings.magnifier = 1;
  SDL_Rect usable{0, 0, 1024, 734};
  if (sdl->GetDisplayUsableBounds(0, &usable) != 0) sdl->GetDisplayBounds(0, &usable);
  CellSize cell = WindowCellSize(settings, usable.w, usable.h);
  cellWidth = cell.width;
  cellHeight = cell.height;
  gridWidth = ScreenModel::columns * cellWidth;
  gridHeight = ScreenModel::rows * cellHeight;
  if (!LoadFont(settings)) {
    FreeAll();
    ttf->Quit();
    sdl->QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  int width = std::min(gridWidth, usable.w), height = std::min(gridHeight, usable.h);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | (settings.maximised ? SDL_WINDOW_MAXIMIZED : 0);
  window = Window(sdl->CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags));
  if (!window || !MakePictures()) {
    FreeAll();
    ttf->Quit();
    sdl->QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  sdl->SetWindowMinimumSize(window.get(), 16 * cellWidth, 4 * cellHeight);
  sdl->SetWindowMaximumSize(window.get(), width, height);
  wakeEvent = sdl->RegisterEvents(1);
  closePosted = false;
  magnifying = false;
  focused = true;
  sdl->StartTextInput();
  sdl->ShowWindow(window.get());
  if (settings.maximised) sdl->MaximizeWindow(window.get());
  sdl->RaiseWindow(window.get());
  DrawAll();
  sdlReady = true;
  return true;
}

void Close() {
  if (!window) return;
  FreeAll();
  ttf->Quit();
  sdl->QuitSubSystem(SDL_INIT_VIDEO);
}

bool CopyText(const std::string& cp1252) {
  return window && sdl->SetClipboardText(Cp1252ToUtf8(cp1252).c_str()) == 0;
}

std::optional<std::string> PasteText() {
  if (!window) return std::nullopt;
  if (!sdl->HasClipboardText()) return std::string();
  char* text = sdl->GetClipboardText();
  if (!text) return std::nullopt;
  std::string cp1252 = Utf8ToCp1252(text);
  sdl->free(text);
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
    if (window) sdl->SetWindowTitle(window.get(), utf8.c_str());
  },
  .wait_input = WaitInput,
  .wake = Wake,
  .copy_text = CopyText,
  .paste_text = PasteText,
  // A text program never shares the window: nothing to hand over.
  .suspend = [] {},
  .resume = [] {},
};

KeyModifiers WindowKeyModifiers(const SDL_KeyboardEvent& event) { return ModifiersOf(event); }

bool DesktopAtHand() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

}  // namespace korale
