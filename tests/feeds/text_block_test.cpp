// SPDX-License-Identifier: GPL-3.0-or-later
#include "feeds/text_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using parlume::TextBlock;

// Large blocks are kept for reuse once given back: a block taken again must
// be whole, and blocks alive together must never share memory.
TEST(TextBlockTest, LargeBlocksTakenAgainAreWholeAndNeverShared) {
  for (size_t size : {size_t{100}, size_t{3} << 20, (size_t{4} << 20) + 1}) {
    SCOPED_TRACE(size);
    char* given_back;
    {
      TextBlock first(size);
      std::memset(first.data(), 'a', size);
      given_back = first.data();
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
      EXPECT_EQ(again.data(), given_back);  // the pages kept, not mapped anew
    }
    // Moved, the block goes with its new owner only.
    TextBlock moved = std::move(again);
    EXPECT_EQ(again.data(), nullptr);
    EXPECT_EQ(moved.data()[0], 'b');
  }
}

}  // namespace
