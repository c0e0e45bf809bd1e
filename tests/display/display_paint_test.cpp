// The colour entry points: which States paint, refusals, the fit into any buffer, the cleared bytes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/core/display.h"
#include "display/core/ink.h"
#include "display/display_fixtures.h"
#include "display/pages/compose_page.h"
#include "display/pages/page_drawer.h"

namespace kelvo::display {
namespace display_paint_test {

// Asks Display::paints which States have a colour picture, then has paint write such pictures into
// buffers of several sizes. The first test changes one shared State step by step, so an answer
// rests on all the fields set before it. Buffers start as 0xAB where untouched bytes must be told
// from written ones. paintedColumns reduces a picture to the columns holding colour, which lets
// margins and scale be checked without exact pixels.
TEST(DisplayPaints, WhichStatesCanBePainted) {
    auto p = test::newSong();
    auto fx = std::make_unique<FxSnapshot>();
    auto c = std::make_unique<ComposeSnapshot>();
    State s;
    s.project = p.get();
    s.track = 1;
    EXPECT_TRUE(Display::paints(s));
    s.page = kPageFx;
    EXPECT_FALSE(Display::paints(s));
    s.fx = fx.get();
    EXPECT_TRUE(Display::paints(s));
    s.page = 6;
    EXPECT_FALSE(Display::paints(s));
    for (int page : {1, 2, 3, 5}) {
        s.page = static_cast<std::uint8_t>(page);
        EXPECT_TRUE(Display::paints(s)) << page;
    }
    s.page = kPageSound;
    p->tracks[1].engine = 10;
    EXPECT_TRUE(Display::paints(s));
    p->tracks[1].engine = 11;
    p->tracks[1].scene = 0;
    EXPECT_FALSE(Display::paints(s));
    p->tracks[1].scene = 5;
    EXPECT_TRUE(Display::paints(s));
    s.compose = c.get();
    EXPECT_FALSE(Display::paints(s));
}

TEST(DisplayPaint, RefusedArgumentsLeaveTheBufferAlone) {
    auto d = std::make_unique<Display>();
    auto c = std::make_unique<ComposeSnapshot>();
    State s;
    std::vector<std::uint8_t> rgba(4 * 64 * 64, 0xAB);
    EXPECT_FALSE(d->paint(s, rgba.data(), 7, 64, 4 * 64, ScreenInk::COLOUR));
    EXPECT_FALSE(d->paint(s, rgba.data(), 64, 3, 4 * 64, ScreenInk::COLOUR));
    // A row of 64 pixels needs 256 bytes, so a stride of 255 is one byte short. The lines above
    // try a width of 7 and a height of 3.
    EXPECT_FALSE(d->paint(s, rgba.data(), 64, 64, 4 * 64 - 1, ScreenInk::COLOUR));
    EXPECT_FALSE(d->paint(s, nullptr, 64, 64, 4 * 64, ScreenInk::COLOUR));
    s.compose = c.get();
    EXPECT_FALSE(d->paint(s, rgba.data(), 64, 64, 4 * 64, ScreenInk::COLOUR));
    // The fill value would show a partial write or an early clear, so a refusal has to come before
    // the first byte is touched.
    for (auto b : rgba) ASSERT_EQ(b, 0xAB);
}

// Columns of a painted buffer holding anything other than black.
std::vector<bool> paintedColumns(const std::vector<std::uint8_t>& rgba, int width, int height) {
    std::vector<bool> used(width, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are taken as tightly packed, width * 4 bytes each, so this suits buffers
            // painted with exactly that stride.
            const std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            // The fourth byte is left out: it carries no colour, and counting it would mix this
            // check with the one on cleared bytes.
            if (px[0] || px[1] || px[2]) used[x] = true;
        }
    return used;
}

TEST(DisplayPaint, AWideBufferKeepsBlankMarginsAndTheFourthByteIsCleared) {
    auto p = test::newSong();
    auto d = std::make_unique<Display>();
    State s;
    s.project = p.get();
    s.track = 1;
    s.page = kPageEnv;
    std::vector<std::uint8_t> rgba(4 * 1000 * 240, 0xAB);
    ASSERT_TRUE(d->paint(s, rgba.data(), 1000, 240, 4000, ScreenInk::MONO));
    const auto used = paintedColumns(rgba, 1000, 240);
    // The 480-wide page fits at scale 1 because the height is 240, which leaves (1000 - 480) / 2 =
    // 260 columns on each side. As the buffer began as 0xAB, a margin that was skipped instead of
    // blackened would count as painted.
    for (int x = 0; x < 260; ++x) {
        EXPECT_FALSE(used[x]) << x;
        EXPECT_FALSE(used[999 - x]) << 999 - x;
    }
    bool inside = false;
    for (int x = 260; x < 740; ++x) inside = inside || used[x];
    EXPECT_TRUE(inside);
    for (std::size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 0);
}

TEST(DisplayPaint, ADoubleBufferPaintsAtTwiceTheScale) {
    auto p = test::newSong();
    auto d = std::make_unique<Display>();
    State s;
    s.project = p.get();
    s.track = 1;
    s.page = kPageMix;
    std::vector<std::uint8_t> one(4 * 480 * 240), two(4 * 960 * 480);
    ASSERT_TRUE(d->paint(s, one.data(), 480, 240, 1920, ScreenInk::COLOUR));
    ASSERT_TRUE(d->paint(s, two.data(), 960, 480, 3840, ScreenInk::COLOUR));
    const auto a = paintedColumns(one, 480, 240);
    const auto b = paintedColumns(two, 960, 480);
    int first = -1, second = -1;
    for (int x = 0; x < 480 && first < 0; ++x)
        if (a[x]) first = x;
    for (int x = 0; x < 960 && second < 0; ++x)
        if (b[x]) second = x;
    // Needed before the comparison: two blank pictures would leave both at -1, and -1 against -2
    // lies within the tolerance of 1.
    ASSERT_GE(first, 0);
    // Column x of the small picture covers columns 2x and 2x + 1 of the large one, so the first
    // lit column may be either.
    EXPECT_NEAR(second, 2 * first, 1);
}

TEST(DisplayPaint, PaintingDoesNotStepTheAnimation) {
    auto p = test::newSong();
    auto d = std::make_unique<Display>();
    State s;
    s.project = p.get();
    s.track = 1;
    ASSERT_TRUE(d->advance(s));
    std::vector<std::uint8_t> rgba(4 * 480 * 240);
    d->paint(s, rgba.data(), 480, 240, 1920, ScreenInk::COLOUR);
    // The State has not changed since the first advance, so false is the answer expected if paint
    // left the animation as it was. A true here would mean that painting had disturbed what
    // advance goes by.
    EXPECT_FALSE(d->advance(s));
}

}  // namespace display_paint_test
}  // namespace kelvo::display
