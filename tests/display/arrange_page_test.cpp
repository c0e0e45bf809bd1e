// The SONG/ARR page: lanes, bars, repeat marks, playhead, header texts and knob texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/core/surface.h"
#include "display/display_fixtures.h"
#include "display/pages/arrange_page.h"

namespace kelvo::display {
namespace arrange_page_test {

using test::levelAt;

// `pixels` must stay declared before `surface`, which is built on its data. Rows are 240 bytes for
// 480 columns, two pixels to a byte, and levels run from 0 to 15.
struct Page {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenBytes, 0);
    Surface surface = screenSurface(pixels.data(), 1);
    int at(int x, int y) const { return levelAt(pixels.data(), 240, x, y); }
};

std::unique_ptr<ArrangeSnapshot> song(int lanes, std::uint32_t steps) {
    auto a = std::make_unique<ArrangeSnapshot>();
    a->trackCount = lanes;
    a->songSteps = steps;
    return a;
}

// The lane is not checked against trackCount, which lets a test add a Clip beyond the last lane.
void addClip(ArrangeSnapshot& a, int track, std::uint32_t start, std::uint32_t length, std::uint16_t loop = 16) {
    ArrangeClip& c = a.clips[a.clipCount++];
    c.track = static_cast<std::uint8_t>(track);
    c.start = start;
    c.length = length;
    c.loop = loop;
}

// Lane n starts at row 102 + 14 * n. Rows 115 and 126 lie just outside the ten rows of lane 1's
// bar and must stay dark.
TEST(ArrangePage, FourLanesWithTextAreFourteenRowsApartWithBarsOfTen) {
    auto a = song(4, 64);
    addClip(*a, 1, 0, 32);
    Page p;
    drawSongPage(p.surface, *a, false, false);
    // Lane 1 starts at row 102 + 14; its bar is 10 rows high from column 34.
    for (int y = 116; y < 126; ++y) EXPECT_EQ(p.at(40, y), 6) << y;
    EXPECT_EQ(p.at(40, 115), 0);
    EXPECT_EQ(p.at(40, 126), 0);
    EXPECT_EQ(p.at(40, 102), 0);  // lane 0 holds no Clip
}

TEST(ArrangePage, TheSelectedClipIsBrightAndRepeatMarksFollowItsPasses) {
    auto a = song(4, 64);
    addClip(*a, 0, 0, 64, 16);
    a->selected = 0;
    Page p;
    // The mark at step 16 falls on column 34 + 108.5, cut to 142. It is darker than the selected
    // bar, 8 against 14, so that it shows on it.
    drawSongPage(p.surface, *a, false, false);
    // E = 64 over 434 columns: a pass of 16 steps is 108 columns, marks at steps 16, 32, 48.
    const int x16 = static_cast<int>(34 + 434 * 16 / 64.0);
    EXPECT_EQ(p.at(x16, 105), 8);
    EXPECT_EQ(p.at(x16 + 3, 105), 14);
    auto narrow = song(4, 16 * 1024);
    // 1024 passes over 434 columns would put a mark on nearly every column and darken the whole
    // bar, so the marks are left out and the bar keeps its plain 6.
    addClip(*narrow, 0, 0, 16 * 1024, 16);  // a pass of 16 steps is under a column
    Page q;
    drawSongPage(q.surface, *narrow, false, false);
    for (int x = 40; x < 460; ++x) ASSERT_EQ(q.at(x, 105), 6) << x;
}

// Lane 11 starts at row 179 and fills rows 179 to 181. A twelfth would start at row 186, where the
// Clip on track 12 must leave nothing.
TEST(ArrangePage, TwelveLanesAreSevenRowsApartAndAClipBeyondTheLanesIsNotDrawn) {
    auto a = song(12, 64);
    addClip(*a, 11, 0, 64);
    addClip(*a, 12, 0, 64);
    Page p;
    drawSongPage(p.surface, *a, false, false);
    EXPECT_EQ(p.at(200, 102 + 11 * 7), 6);
    EXPECT_EQ(p.at(200, 102 + 11 * 7 + 3), 0);  // bars of 3 rows
    EXPECT_EQ(p.at(200, 102 + 12 * 7), 0);
}

TEST(ArrangePage, WithoutClipsTheLanesAreOutlined) {
    auto a = song(2, 0);
    Page p;
    drawSongPage(p.surface, *a, false, false);
    EXPECT_EQ(p.at(100, 102), 3);
    EXPECT_EQ(p.at(100, 112), 3);  // b = 14 and h = 10: lane 0 spans rows 102..112
    EXPECT_EQ(p.at(100, 116), 3);
    EXPECT_EQ(p.at(34, 105), 3);
    EXPECT_EQ(p.at(468, 105), 3);
    EXPECT_GT(test::litIn(p.pixels.data(), 240, 200, 62, 300, 75), 10);  // "NO CLIPS"
}

TEST(ArrangePage, ThePlayheadShowsOnlyForANumberNotBelowZero) {
    auto a = song(4, 64);
    addClip(*a, 0, 0, 64);
    a->playhead = 32;
    Page p;
    drawSongPage(p.surface, *a, false, false);
    const int x = static_cast<int>(34 + 434 * 32 / 64.0);
    EXPECT_EQ(p.at(x, 41), 15);  // the dot above the ruler
    EXPECT_EQ(p.at(x, 60), 15);
    // NaN stands for no playhead: it fails every ordered comparison, so a test for "not below
    // zero" hides it too.
    a->playhead = std::nan("");
    Page q;
    drawSongPage(q.surface, *a, false, false);
    EXPECT_EQ(q.at(x, 41), 0);
}

// The last argument turns the text off. Without the cap of 40 two lanes would be 69 rows apart;
// the gap of 8 leaves the bar rows 136 to 167.
TEST(ArrangePage, WithoutTextTheLanesAreTallerAndNothingIsWritten) {
    auto a = song(2, 64);
    addClip(*a, 1, 0, 64);
    Page p;
    drawSongPage(p.surface, *a, false, true);
    // b = min(138 / 2, 40) = 40, c = 8: lane 1 from row 136, 32 rows high.
    EXPECT_EQ(p.at(200, 136), 6);
    EXPECT_EQ(p.at(200, 167), 6);
    EXPECT_EQ(p.at(200, 168), 0);
    EXPECT_EQ(test::litIn(p.pixels.data(), 240, 0, 0, 480, 10), 0);  // no header
}

TEST(ArrangeTexts, HeaderCountsClipsAndBars) {
    char text[64];
    auto a = song(4, 16);
    addClip(*a, 0, 0, 16);
    arrangeSubtitle(*a, text, sizeof text);
    EXPECT_STREQ(text, "1 CLIP  1 BAR");
    auto b = song(4, 0);
    arrangeSubtitle(*b, text, sizeof text);
    EXPECT_STREQ(text, "0 CLIPS  0 BARS");
    // Bars come from songSteps and round up: 33 steps are two full bars and one step, so 3,
    // although the Clips end at 32. Just the count of one takes the singular.
    auto c = song(4, 33);
    addClip(*c, 0, 0, 16);
    addClip(*c, 0, 16, 16);
    arrangeSubtitle(*c, text, sizeof text);
    EXPECT_STREQ(text, "2 CLIPS  3 BARS");
}

// The playhead at 70 is past the section at 64, so DROP wins. Without a playhead the selected
// Clip's start decides, and a start exactly on a section's step belongs to that section. With no
// sections left, the text tells whether the loop is on.
TEST(ArrangeTexts, TheSectionFollowsThePlayheadElseTheSelectedClip) {
    char text[24];
    auto a = song(4, 128);
    addClip(*a, 0, 0, 16);
    addClip(*a, 0, 64, 16);
    a->sectionCount = 2;
    a->sections[0] = {0, {'I', 'N', 'T', 'R', 'O'}};
    a->sections[1] = {64, {'D', 'R', 'O', 'P'}};
    a->playhead = 70;
    arrangeSectionText(*a, text, sizeof text);
    EXPECT_STREQ(text, "DROP");
    a->playhead = std::nan("");
    a->selected = 0;
    arrangeSectionText(*a, text, sizeof text);
    EXPECT_STREQ(text, "INTRO");
    a->selected = 1;
    arrangeSectionText(*a, text, sizeof text);
    EXPECT_STREQ(text, "DROP");
    a->sectionCount = 0;
    arrangeSectionText(*a, text, sizeof text);
    EXPECT_STREQ(text, "ONCE");
    a->loopOn = true;
    arrangeSectionText(*a, text, sizeof text);
    EXPECT_STREQ(text, "LOOP");
}

// A bar is 16 steps, so 24 steps are 1.50. Unlike the header, this text keeps the plural for one
// bar.
TEST(ArrangeTexts, LengthsReadInBars) {
    char text[40];
    arrangeBarsText(24, false, text);
    EXPECT_STREQ(text, "1.50 BARS");
    arrangeBarsText(32, true, text);
    EXPECT_STREQ(text, "2 BARS");
    arrangeBarsText(16, true, text);
    EXPECT_STREQ(text, "1 BARS");
}

// Each block adds something that ends later than all before it: the song at 5, a Clip at 40, a
// section at 60, the loop at 100. The latest end is rounded up to a multiple of 16, so 40 becomes
// 48.
TEST(ArrangeExtent, CoversTheSongClipsMarkersAndLoopRoundedToBars) {
    auto a = song(4, 5);
    EXPECT_EQ(arrangeExtent(*a), 16u);
    addClip(*a, 0, 30, 10);
    EXPECT_EQ(arrangeExtent(*a), 48u);
    a->sectionCount = 1;
    a->sections[0].step = 60;
    EXPECT_EQ(arrangeExtent(*a), 64u);
    a->loopOn = true;
    a->loopFrom = 0;
    a->loopTo = 100;
    EXPECT_EQ(arrangeExtent(*a), 112u);
    // The largest 32-bit value plus 15 wraps round to 14, so rounding it up plainly would give 0.
    // The extent is held at 1048576 steps, which is 65536 bars.
    a->loopTo = 0xFFFFFFFFu;
    EXPECT_EQ(arrangeExtent(*a), 1048576u);
}

}  // namespace arrange_page_test
}  // namespace kelvo::display
