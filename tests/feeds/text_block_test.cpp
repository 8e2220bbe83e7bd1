// SPDX-License-Identifier: GPL-3.0-or-later
#include "feeds/text_block.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using parlume::TextBlock;

// A block taken after one was given back must be whole, and blocks alive
// together must never share memory.
TEST(TextBlockTest, LargeBlocksTakenAgainAreWholeAndNeverShared) {
  for (size_t size : {size_t{100}, size_t{3} << 20, (size_t{4} << 20) + 1}) {
    SCOPED_TRACE(size);
    {
      TextBlock first(size);
      std::memset(first.data(), 'a', size);
    }
    TextBlock again(size);
    TextBlock other(size);
    EXPECT_NE(again.data(), other.data());
    std::memset(again.data(), 'b', size);
    std::memset(other.data(), 'c', size);
    EXPECT_EQ(again.data()[0], 'b');
    EXPECT_EQ(again.data()[size - 1], 'b');
    EXPECT_EQ(other.data()[size - 1], 'c');
    if (size >= (size_t{2} << 20)) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(again.data()) % (size_t{2} << 20), 0u);
    }
    // Moved, the block goes with its new owner only.
    TextBlock moved = std::move(again);
    EXPECT_EQ(again.data(), nullptr);
    EXPECT_EQ(moved.data()[0], 'b');
  }
}

// A large block given back leaves the process at once: a view still pointing
// into it faults where it is read (and AddressSanitizer names it), where a
// block kept for the next taker would hand the old texts on unseen.
TEST(TextBlockTest, ALargeBlockGivenBackIsUnmapped) {
  const size_t size = size_t{3} << 20;
  char* given_back;
  {
    TextBlock block(size);
    std::memset(block.data(), 'a', size);
    given_back = block.data();
  }
#ifdef _WIN32
  MEMORY_BASIC_INFORMATION region{};
  ASSERT_NE(VirtualQuery(given_back, &region, sizeof region), 0u);
  EXPECT_EQ(region.State, static_cast<DWORD>(MEM_FREE));
#else
  // msync answers ENOMEM for an address that nothing maps.
  EXPECT_NE(msync(given_back, 4096, MS_ASYNC), 0);
  EXPECT_EQ(errno, ENOMEM);
#endif
}

}  // namespace
