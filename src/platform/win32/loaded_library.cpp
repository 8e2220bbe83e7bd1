// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the libraries of loaded_library.h on Windows: a DLL by its name.
#include "platform/loaded_library.h"

#include "platform/win32/windows_text.h"

namespace korale {

void* OpenLibrary(const char* soname) {
  return reinterpret_cast<void*>(LoadLibraryW(WidePath(soname).c_str()));
}

void* FindSymbol(void* library, const char* name) {
  return library ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
}

}  // namespace korale
