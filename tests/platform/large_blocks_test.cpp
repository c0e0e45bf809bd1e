// Large blocks: aligned to a huge page, usable to their last byte, freed by free(); a size that
// cannot be padded gets no block.
#include "platform/large_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kelvo::platform {
namespace large_blocks_test {

TEST(LargeBlocks, AlignedWritableAndFreedByFree) {
    for (const std::size_t bytes : {kLargeBlockBytes, std::size_t{1143888}, kHugePageBytes, 3 * kHugePageBytes + 1}) {
        auto* block = static_cast<unsigned char*>(allocateLarge(bytes));
        ASSERT_NE(block, nullptr) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePageBytes, 0u) << bytes;
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(block[0], 0xA5);
        EXPECT_EQ(block[bytes - 1], 0xA5);
        std::free(block);
    }
}

TEST(LargeBlocks, SizeThatCannotBePaddedGetsNone) {
    EXPECT_EQ(allocateLarge(std::numeric_limits<std::size_t>::max()), nullptr);
    EXPECT_EQ(allocateLarge(std::numeric_limits<std::size_t>::max() - kHugePageBytes + 2), nullptr);
}

}  // namespace large_blocks_test
}  // namespace kelvo::platform
