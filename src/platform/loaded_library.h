// SPDX-License-Identifier: GPL-3.0-or-later
// Libraries that the console can do without, opened at their first use. The
// window view, the sound device and the speech engines bring in a desktop's
// worth of libraries (X11, Wayland, the sound server, glib, D-Bus); linking
// them would make every program load all of them at start, even one that only
// prints a line. A library that is missing, or lacks a function, counts as
// that part failing to start.
//
// A table of a library's functions is a struct whose members have the types of
// the library's own header:
//
//   #define SDL_AUDIO_FUNCTIONS(X) X(SDL_, InitSubSystem) X(SDL_, QuitSubSystem)
//   struct SdlAudio {
//     static constexpr const char* soname = "libSDL2-2.0.so.0";
//     KORALE_LIBRARY_FUNCTIONS(SDL_AUDIO_FUNCTIONS)
//   };
//   const SdlAudio* sdl = LoadFunctions<SdlAudio>();  // sdl->InitSubSystem(...)
//
// Each function is named once, by its prefix and the member's name.
#pragma once

namespace korale {

// The library's handle, or null when it cannot be opened. It stays open for
// the life of the process: its threads and callbacks may outlive any caller.
void* OpenLibrary(const char* soname);
// The address of `name` in `library`, or null.
void* FindSymbol(void* library, const char* name);

template <typename Function>
bool FindFunction(void* library, const char* name, Function*& slot) {
  slot = reinterpret_cast<Function*>(FindSymbol(library, name));
  return slot != nullptr;
}

#define KORALE_FUNCTION_MEMBER(prefix, name) decltype(&::prefix##name) name = nullptr;
#define KORALE_FUNCTION_FIND(prefix, name) found = FindFunction(library, #prefix #name, name) && found;
#define KORALE_LIBRARY_FUNCTIONS(LIST) \
  LIST(KORALE_FUNCTION_MEMBER)         \
  bool Find(void* library) {           \
    bool found = true;                 \
    LIST(KORALE_FUNCTION_FIND)         \
    return found;                      \
  }

// The table, filled by the first caller of any thread; null from then on when
// the library or one of its functions is missing.
template <typename Table>
const Table* LoadFunctions() {
  static const Table* const loaded = []() -> const Table* {
    static Table table;
    void* library = OpenLibrary(Table::soname);
    return library && table.Find(library) ? &table : nullptr;
  }();
  return loaded;
}

}  // namespace korale
