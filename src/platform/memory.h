// SPDX-License-Identifier: GPL-3.0-or-later
// Large memory. A large feed fills megabytes at once, and a page fault for every
// small page costs far more than the filling, above all in virtual machines:
// where the system has huge pages, large blocks are mapped apart on their
// boundaries and ask for them. All of it is advice a system may decline; the
// memory works the same.
#pragma once

#include <cstddef>

namespace korale {

constexpr size_t kLargePage = size_t{2} << 20;

// A block of `length` bytes (a multiple of kLargePage) on a large-page boundary;
// nullptr when the system has none to give.
void* MapLargeBlock(size_t length);
void UnmapLargeBlock(void* block, size_t length);
// Asks for huge pages for the whole pages inside [data, data + length).
void AdviseHugePages(void* data, size_t length);
// Maps the pages of [data, data + length) at once, before they are written.
void PrefaultPages(void* data, size_t length);

}  // namespace korale
