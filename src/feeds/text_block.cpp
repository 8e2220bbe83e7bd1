// SPDX-License-Identifier: GPL-3.0-or-later
// Large blocks are mapped apart, on huge-page boundaries, and ask for huge
// pages: a feed's parts fill them at once, and a page fault for every 4 KiB
// costs far more than the filling, above all in virtual machines.
#include "feeds/text_block.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#include "platform/memory.h"

namespace parlume {

namespace {

using korale::kLargePage;

size_t HugePagesFor(size_t size) { return (size + kLargePage - 1) & ~(kLargePage - 1); }

// The last large block given back, kept for the next of its length: a feed
// loaded again (or one of about the same size) then finds its pages mapped
// and cleared already, where a fresh mapping has the kernel clear each one.
std::mutex keptLock;
void* keptBlock = nullptr;
size_t keptLength = 0;

}  // namespace

void* AllocateLarge(size_t size) {
  if (size < kLargePage) return ::operator new(size);
  size_t length = HugePagesFor(size);
  {
    std::lock_guard<std::mutex> lock(keptLock);
    if (keptBlock && keptLength == length) return std::exchange(keptBlock, nullptr);
  }
  void* block = korale::MapLargeBlock(length);
  if (!block) throw std::bad_alloc();
  return block;
}

void FreeLarge(void* memory, size_t size) {
  if (!memory) return;
  if (size < kLargePage) {
    ::operator delete(memory);
    return;
  }
  std::lock_guard<std::mutex> lock(keptLock);
  if (keptBlock) korale::UnmapLargeBlock(keptBlock, keptLength);
  keptBlock = memory;
  keptLength = HugePagesFor(size);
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
