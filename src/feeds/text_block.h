// SPDX-License-Identifier: GPL-3.0-or-later
// Memory for a feed's large parts: the document read whole, the store of its
// items' texts, and the list of its items.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace parlume {

// Memory of `size` bytes; a large size is mapped apart, on huge-page
// boundaries, and asks for huge pages. Throws std::bad_alloc when refused.
void* AllocateLarge(size_t size);
// Gives back what AllocateLarge gave for the same size.
void FreeLarge(void* memory, size_t size);

// A block of memory of its own, from AllocateLarge. Moved, never copied.
class TextBlock {
 public:
  TextBlock() = default;
  explicit TextBlock(size_t size) : data_(static_cast<char*>(AllocateLarge(size))), size_(size) {}
  TextBlock(TextBlock&& other) noexcept;
  TextBlock& operator=(TextBlock&& other) noexcept;
  ~TextBlock();
  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

// The allocator of a list that a feed fills at once (its items), from
// AllocateLarge.
template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
  void deallocate(T* memory, size_t n) { FreeLarge(memory, n * sizeof(T)); }
  // Here, so that a type may let only its list move it (a feed's items).
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const LargeAllocator<U>&) const { return true; }
};

}  // namespace parlume
