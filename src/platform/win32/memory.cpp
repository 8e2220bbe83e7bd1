// SPDX-License-Identifier: GPL-3.0-or-later
// Large memory on Windows: large blocks come from VirtualAlloc, which places
// them on 64 KiB boundaries only; large pages need a privilege users lack, so
// none are asked for, and the advice calls do nothing.
#include "platform/memory.h"

#include "platform/win32/windows_text.h"

namespace korale {

void* MapLargeBlock(size_t length) { return VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }
void UnmapLargeBlock(void* block, size_t) { VirtualFree(block, 0, MEM_RELEASE); }
void AdviseHugePages(void*, size_t) {}
void PrefaultPages(void*, size_t) {}

}  // namespace korale
