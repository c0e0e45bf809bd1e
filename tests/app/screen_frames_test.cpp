// The screen's buffers without a view: the pool of six spares, the pending frame, the view's
// size in device pixels, pointer positions and the light appearance's remaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/screen_frames.h"

namespace kelvo::app {
namespace screen_frames_test {

// Works on plain memory with no window: a ScreenBufferPool finds spare buffers by their exact byte
// size, and a PendingFrame bound to a pool swaps buffers with it when the frame size changes. The
// geometry functions turn view points into device pixels, and the remaps rewrite pixel bytes in
// place through lookup tables. The sizes 100 to 106 all differ here, so taking a size tells which
// buffer was kept.
TEST(ScreenBufferPool, KeepsSixSparesAndFreesTheSeventh) {
    ScreenBufferPool pool;
    for (int i = 0; i < 7; ++i) pool.give(std::make_unique<ScreenBuffer>(100 + i));
    EXPECT_EQ(pool.spares(), ScreenBufferPool::kSpares);
    EXPECT_EQ(pool.take(106), nullptr) << "the seventh was freed, not pooled";
    auto third = pool.take(102);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->size(), 102u);
    EXPECT_EQ(pool.spares(), 5u);
    EXPECT_EQ(pool.take(102), nullptr) << "taken out of the pool";
}

TEST(PendingFrame, SameSizeReusesTheBufferAndAnotherSizeReturnsItToThePool) {
    ScreenBufferPool pool;
    PendingFrame pending(pool);
    std::uint8_t* first = pending.bytes(480 * 240, 480, 240);
    // A marker byte: finding 7 again after the trip through the pool shows that a reused buffer is
    // not cleared.
    first[0] = 7;
    EXPECT_EQ(pending.bytes(480 * 240, 480, 240), first) << "a frame not shown is overwritten by the next";
    EXPECT_EQ(pool.spares(), 0u);
    std::uint8_t* other = pending.bytes(960 * 480, 960, 480);
    EXPECT_NE(other, first);
    EXPECT_EQ(pending.width(), 960);
    EXPECT_EQ(pool.spares(), 1u) << "the old size went to the pool";
    // Back at the first size: the pooled buffer comes back, its bytes as they were.
    std::uint8_t* again = pending.bytes(480 * 240, 480, 240);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again[0], 7);
    // Still one spare: the 480 × 240 buffer left the pool as the 960 × 480 one went in.
    EXPECT_EQ(pool.spares(), 1u);
    std::unique_ptr<ScreenBuffer> shown = pending.take();
    EXPECT_FALSE(pending.pending());
    pool.give(std::move(shown));
    EXPECT_EQ(pool.spares(), 2u);
}

TEST(PendingFrame, ANewBufferIsZeroed) {
    ScreenBufferPool pool;
    PendingFrame pending(pool);
    const std::uint8_t* bytes = pending.bytes(64, 8, 8);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], 0);
}

TEST(ScreenGeometry, BackingPixelsAreInsetRoundedAndClamped) {
    struct Case {
        double w, h, scale;
        int pw, ph;
    };
    // Each side loses 2 points before scaling: 484 − 4 = 480. The clamp comes after, so 4996
    // becomes 4096, and 46.25 × 2 = 92.5 rounds up to 93.
    const Case cases[] = {
        {484, 244, 1, 480, 240},     {484, 244, 2, 960, 480},     {10, 6, 1, 8, 4},  // at least 8 × 4
        {5000, 9000, 1, 4096, 4096}, {100.25, 50.25, 2, 193, 93},                    // 96.25 × 2 = 192.5 rounds up
    };
    for (const Case& c : cases) {
        const auto [w, h] = backingPixels(c.w, c.h, c.scale);
        EXPECT_EQ(w, c.pw) << c.w;
        EXPECT_EQ(h, c.ph) << c.h;
    }
}

TEST(ScreenGeometry, DevicePointIsInFramePixelsFromTheInnerCorner) {
    const auto [x, y] = devicePoint(2, 2, 484, 244, 960, 480);
    EXPECT_DOUBLE_EQ(x, 0);
    EXPECT_DOUBLE_EQ(y, 0);
    // The inset comes off first: (242 − 2) / 480 × 960 = 480.
    const auto [x2, y2] = devicePoint(242, 122, 484, 244, 960, 480);
    EXPECT_DOUBLE_EQ(x2, 480);
    EXPECT_DOUBLE_EQ(y2, 240);
    // A view with no inner size divides by 1, never by 0.
    const auto [x3, y3] = devicePoint(3, 3, 2, 2, 8, 4);
    EXPECT_DOUBLE_EQ(x3, 8);
    EXPECT_DOUBLE_EQ(y3, 4);
}

TEST(ScreenLightRemap, GrayUsesTheGreenTableBackwards) {
    std::vector<std::uint8_t> page(768);
    for (int i = 0; i < 256; ++i) {
        page[std::size_t(i)] = 1;
        // Only the middle 256 bytes vary; a read from the wrong table would give 1 or 3. Byte 100
        // reads entry 255 − 100 = 155, which holds 77.
        page[256 + std::size_t(i)] = std::uint8_t(i / 2);
        page[512 + std::size_t(i)] = 3;
    }
    std::uint8_t bytes[] = {0, 255, 100};
    remapLightGray(bytes, 3, page);
    EXPECT_EQ(bytes[0], 127) << "black becomes the paper's green level (the table's top)";
    EXPECT_EQ(bytes[1], 0) << "white becomes black";
    EXPECT_EQ(bytes[2], 77);
}

TEST(ScreenLightRemap, ExactGrayPixelsUseTheTablesOthersTheCube) {
    std::vector<std::uint8_t> page(768);
    for (int i = 0; i < 768; ++i) page[std::size_t(i)] = std::uint8_t(i % 256);
    std::vector<std::uint8_t> cube(64 * 64 * 64 * 3, 9);
    // The cube has 64 levels per channel, three bytes per entry, and the pixel's first byte has
    // the widest stride. Bytes 200, 10, 30 give levels 50, 2, 7.
    const std::size_t at = ((std::size_t(200 / 4) * 64 + std::size_t(10 / 4)) * 64 + std::size_t(30 / 4)) * 3;
    cube[at] = 11;
    cube[at + 1] = 22;
    cube[at + 2] = 33;
    std::uint8_t pixels[] = {40, 40, 40, 5, 200, 10, 30, 6};
    remapLightColour(pixels, 2, page, cube);
    // Equal first three bytes make an exact gray, so each goes through its own table backwards:
    // 255 − 40 = 215.
    EXPECT_EQ(pixels[0], 215);
    EXPECT_EQ(pixels[1], 215);
    EXPECT_EQ(pixels[2], 215);
    EXPECT_EQ(pixels[3], 5) << "the fourth byte is left alone";
    EXPECT_EQ(pixels[4], 11);
    EXPECT_EQ(pixels[5], 22);
    EXPECT_EQ(pixels[6], 33);
    EXPECT_EQ(pixels[7], 6);
}

}  // namespace screen_frames_test
}  // namespace kelvo::app
