// SPDX-License-Identifier: GPL-3.0-or-later
// Large memory on Windows: VirtualAlloc places blocks on 64 KiB boundaries
// only, so a block is placed on a large-page boundary found inside a larger
// reservation given back first (another thread may take the place meanwhile:
// then it is tried again). Large pages need a privilege users lack, so none are
// asked for, and the advice calls do nothing.
#include "platform/memory.h"

#include "platform/win32/windows_text.h"

#include <cstdint>

namespace korale {

void* MapLargeBlock(size_t length) {
  for (int tries = 0; tries < 8; ++tries) {
    void* reserved = VirtualAlloc(nullptr, length + kLargePage, MEM_RESERVE, PAGE_NOACCESS);
    if (!reserved) return nullptr;
    uintptr_t at = (reinterpret_cast<uintptr_t>(reserved) + kLargePage - 1) & ~(kLargePage - 1);
    VirtualFree(reserved, 0, MEM_RELEASE);
    if (void* block = VirtualAlloc(reinterpret_cast<void*>(at), length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)) {
      return block;
    }
  }
  return nullptr;
}

void UnmapLargeBlock(void* block, size_t) { VirtualFree(block, 0, MEM_RELEASE); }
void AdviseHugePages(void*, size_t) {}
void PrefaultPages(void*, size_t) {}

}  // namespace korale
