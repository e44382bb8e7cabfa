// Large blocks: aligned to 2 MiB whatever their size, and usable over their
// whole length, the part advised for huge pages included.
#include "platform/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

TEST(LargeBlock, IsAlignedAndHoldsWhatIsWrittenOverItsWholeLength) {
  for (const size_t bytes : {size_t{64}, kHugePage, 3 * kHugePage + 4096, 8 * kHugePage}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<uint8_t*>(lx::platform::AllocateLargeBlock(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHugePage, 0u);
    for (size_t i = 0; i < bytes; i += 4096) block[i] = static_cast<uint8_t>(i / 4096 + 1);
    block[bytes - 1] = 0xA5;
    for (size_t i = 0; i + 1 < bytes; i += 4096) ASSERT_EQ(block[i], static_cast<uint8_t>(i / 4096 + 1));
    EXPECT_EQ(block[bytes - 1], 0xA5);
    lx::platform::FreeLargeBlock(block);
  }
}

}  // namespace
