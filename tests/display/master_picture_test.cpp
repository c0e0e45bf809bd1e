// The master chain picture: marks, lens, strands and their clipping, rails, saturation and EQ strings.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/display_fixtures.h"
#include "display/page_picture_fixtures.h"
#include "display/pictures/master_picture.h"

namespace kelvo::display::visuals {
namespace master_picture_test {

using test::canvasOver;
using test::InkRecorder;

std::unique_ptr<InkRecorder> drawn(const MasterFrame& f) {
    auto r = std::make_unique<InkRecorder>();
    auto c = canvasOver(*r);
    drawMaster(*c, f);
    return r;
}

TEST(MasterPicture, MarksFollowTheMasterRowsPins) {
    const auto defaults = masterMarks(nullptr);
    EXPECT_EQ(defaults[1], 0);
    EXPECT_EQ(defaults[2], 1);
    EXPECT_EQ(defaults[3], 2);
    EXPECT_EQ(defaults[4], 3);
    EXPECT_EQ(defaults[0], 255);
    auto p = test::newSong();
    EXPECT_EQ(masterMarks(p.get()), defaults);
    Project::BusPins& row = p->busPins[2];
    const std::uint16_t pins[] = {51, 400, 3, 51, 28, 29, 30, 31};
    for (std::size_t i = 0; i < std::size(pins); ++i) row.pins[i] = pins[i];
    row.pinCount = static_cast<std::uint8_t>(std::size(pins));
    row.ownPins = 1;
    const auto marks = masterMarks(p.get());
    EXPECT_EQ(marks[10], 0);  // master_eq_1k
    EXPECT_EQ(marks[0], 1);   // master
    EXPECT_EQ(marks[1], 2);
    EXPECT_EQ(marks[2], 3);
    EXPECT_EQ(marks[4], 255);  // after four, the rest get none
    EXPECT_EQ(marks[3], 255);
}

TEST(MasterPicture, TheDefaultsAtRest) {
    const MasterFrame f;
    const auto r = drawn(f);
    // Ceiling 0.95: the rails at 120 -+ 54.5 in knob 3's ink.
    EXPECT_GT(r->near(4, 440, 65.5f, 1), 0.9f);
    EXPECT_GT(r->near(4, 440, 174.5f, 1), 0.9f);
    // Amount 0.35: the lens 12.1 wide at the centre, in knob 0's ink.
    EXPECT_GT(r->near(1, 196 - 12.1f, 120, 1), 0.9f);
    EXPECT_GT(r->near(1, 196, 120, 0.5f), 0.1f);  // its faint fill
    // The release springs in knob 1's ink, their caps at y 8 and 232.
    EXPECT_GT(r->near(2, 190, 8, 1), 0.2f);  // alpha 0.55 unfocused
    EXPECT_GT(r->near(2, 190, 232, 1), 0.2f);
    EXPECT_EQ(r->count(5), 0);  // nothing moves
}

TEST(MasterPicture, ALowCeilingClipsTheOuterStrands) {
    MasterFrame f;
    f.values[4] = 0.5f;  // e0 = 23
    const auto r = drawn(f);
    EXPECT_GT(r->near(4, 440, 97, 1), 0.9f);
    EXPECT_GT(r->near(4, 404, 120 + 21, 0.6f), 0.5f);  // a clip dot on the outer strand
    EXPECT_GT(r->near(4, 404, 120 - 21, 0.6f), 0.5f);
    f.values[4] = 1;  // e0 = 58: nothing clipped
    const auto open = drawn(f);
    EXPECT_EQ(open->near(4, 404, 120 + 21, 0.6f), 0);
}

TEST(MasterPicture, FullCompressionSqueezesTheStrands) {
    MasterFrame f;
    f.values[1] = 1;
    f.values[3] = 0;
    f.marks[3] = 255;
    const auto r = drawn(f);
    EXPECT_GT(r->near(1, 196 - 29, 120, 1), 0.9f);  // b = 29
    // Q = 0.1: the outer strand ends 69.75 x 1.1875 x 0.1 off the centre.
    EXPECT_GT(r->near(6, 470, 120 + 69.75f * 1.1875f * 0.1f, 1), 0.2f);
    EXPECT_EQ(r->count(6, 0.01f, 420, 140, 480, 240), 0);
    // Saturation 0 on no knob: no saturation lines (they run 89 off the centre near the lens).
    EXPECT_EQ(r->count(6, 0.01f, 240, 20, 260, 40), 0);
    f.marks[3] = 2;
    EXPECT_GT(drawn(f)->count(3, 0.01f, 240, 20, 260, 40), 0);
}

TEST(MasterPicture, EqStringsSwingWithTheirGains) {
    MasterFrame f;
    f.values[5] = 12;
    const auto boosted = drawn(f);
    f.values[5] = -12;
    const auto cut = drawn(f);
    float up = 0, down = 0;
    for (int x = 20; x < 150; ++x)
        for (int y = 181; y < 199; ++y)
            up = std::max(up, boosted->at(6, x + 0.5f, y + 0.5f)),
            down = std::max(down, cut->at(6, x + 0.5f, y + 0.5f));
    EXPECT_NEAR(up, 0.3f * 1.72f, 0.03f);
    EXPECT_LT(down, 0.3f * 0.7f + 0.01f);
    EXPECT_GT(boosted->count(6, 0.1f, 20, 175, 150, 205), cut->count(6, 0.1f, 20, 175, 150, 205));
}

TEST(MasterPicture, MotionLightsTheChainAndOutsideValuesStayInside) {
    MasterFrame f;
    f.peak = 0.8f, f.squeeze = 0.6f, f.limit = 0.7f, f.phase = 123456.7f;
    const auto r = drawn(f);
    EXPECT_GT(r->near(5, 440, 65.5f, 1), 0.4f);           // the limiter glows
    EXPECT_GT(r->near(5, 196 - 18.1f, 120, 1.5f), 0.2f);  // the lens glows with the squeeze
    MasterFrame bad;
    for (float& v : bad.values) v = NAN;
    bad.peak = INFINITY, bad.squeeze = NAN, bad.limit = -INFINITY, bad.phase = NAN;
    bad.focus = 9;
    drawn(bad);
    for (float& v : bad.values) v = 1e30f;
    bad.peak = 1e30f, bad.phase = 1e30f;
    drawn(bad);
}

}  // namespace master_picture_test
}  // namespace kelvo::display::visuals
