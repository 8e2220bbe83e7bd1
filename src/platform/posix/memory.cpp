// SPDX-License-Identifier: GPL-3.0-or-later
// Large memory on Linux: anonymous mappings trimmed to huge-page boundaries,
// with madvise for transparent huge pages and for mapping ahead of the writes.
#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace korale {

namespace {

uintptr_t PageDown(uintptr_t address) {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return address & ~(page - 1);
}

}  // namespace

void* MapLargeBlock(size_t length) {
  // Mapped with a large page to spare, then trimmed to start on a boundary.
  void* mapped = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  uintptr_t at = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t start = (at + kLargePage - 1) & ~(kLargePage - 1);
  if (start > at) munmap(mapped, start - at);
  if (at + kLargePage > start) munmap(reinterpret_cast<void*>(start + length), at + kLargePage - start);
  madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void UnmapLargeBlock(void* block, size_t length) { munmap(block, length); }

void AdviseHugePages(void* data, size_t length) {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t base = reinterpret_cast<uintptr_t>(data);
  uintptr_t start = PageDown(base + page - 1);
  uintptr_t end = PageDown(base + length);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void PrefaultPages(void* data, size_t length) {
  uintptr_t base = reinterpret_cast<uintptr_t>(data);
  uintptr_t start = PageDown(base);
  uintptr_t end = PageDown(base + length);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

}  // namespace korale
