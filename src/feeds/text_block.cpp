// SPDX-License-Identifier: GPL-3.0-or-later
// Large blocks are mapped apart, on huge-page boundaries, and ask for huge
// pages: a feed's parts fill them at once, and a page fault for every 4 KiB
// costs far more than the filling, above all in virtual machines.
#include "feeds/text_block.h"

#include <cstdint>
#include <new>
#include <utility>

#include "platform/memory.h"

namespace parlume {

namespace {

using korale::kLargePage;

size_t HugePagesFor(size_t size) { return (size + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

void* AllocateLarge(size_t size) {
  if (size < kLargePage) return ::operator new(size);
  size_t length = HugePagesFor(size);
  void* block = korale::MapLargeBlock(length);
  if (!block) throw std::bad_alloc();
  return block;
}

// Unmapped at once: a view into a freed block then faults where it is read.
void FreeLarge(void* memory, size_t size) {
  if (!memory) return;
  if (size < kLargePage) {
    ::operator delete(memory);
    return;
  }
  korale::UnmapLargeBlock(memory, HugePagesFor(size));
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
