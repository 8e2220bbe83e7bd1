// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the libraries of loaded_library.h.
#include "platform/loaded_library.h"

#include <dlfcn.h>

namespace korale {

void* OpenLibrary(const char* soname) {
  // Local: the library's names must not stand in for another's.
  return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

}  // namespace korale
