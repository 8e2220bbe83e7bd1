// Large blocks are mapped apart, on huge-page boundaries, and ask for huge
// pages: a feed's parts fill them at once, and a page fault for every 4 KiB
// costs far more than the filling, above all in virtual machines.
#include "feeds/text_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace parlume {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t HugePagesFor(size_t size) { return (size + kHugePage - 1) & ~(kHugePage - 1); }

}  // namespace

void* AllocateLarge(size_t size) {
  if (size < kHugePage) return ::operator new(size);
  size_t length = HugePagesFor(size);
  // Mapped with a huge page to spare, then trimmed to start on a boundary.
  void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  uintptr_t at = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t start = (at + kHugePage - 1) & ~(kHugePage - 1);
  if (start > at) munmap(mapped, start - at);
  if (at + kHugePage > start) munmap(reinterpret_cast<void*>(start + length), at + kHugePage - start);
  // Only advice: where it is refused, the memory works the same.
  madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

// Unmapped at once: a view into a freed block then faults where it is read.
void FreeLarge(void* memory, size_t size) {
  if (!memory) return;
  if (size < kHugePage) {
    ::operator delete(memory);
    return;
  }
  munmap(memory, HugePagesFor(size));
}

TextBlock::TextBlock(TextBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

TextBlock& TextBlock::operator=(TextBlock&& other) noexcept {
  // What this held goes with `other`.
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  return *this;
}

TextBlock::~TextBlock() { FreeLarge(data_, size_); }

}  // namespace parlume
