// The send effect pictures: DELAY and TAPE ECHO taps and marks, CHORUS voices, the reverb tails.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "display/page_picture_fixtures.h"
#include "display/pictures/chorus_picture.h"
#include "display/pictures/delay_picture.h"
#include "display/pictures/reverb_pictures.h"
#include "display/pictures/tape_picture.h"

namespace kelvo::display::visuals {
namespace fx_pictures_test {

using test::canvasOver;
using test::InkRecorder;

SendFrame frameOf(int type, std::initializer_list<float> row) {
    SendFrame f;
    f.type = static_cast<std::uint8_t>(type);
    f.weight[type] = 1;
    f.marks = sendPinMarks(nullptr, 0, type);
    int i = 0;
    for (float v : row) f.values[type][i++] = v;
    return f;
}

std::unique_ptr<InkRecorder> drawn(const SendFrame& f) {
    auto r = std::make_unique<InkRecorder>();
    auto c = canvasOver(*r);
    drawSendEffect(*c, f);
    return r;
}

TEST(FxDelay, TapsRepeatAndFade) {
    EchoTap taps[kMaxTaps];
    float row[10] = {0, 0.9f, 1, 0, 1};
    EXPECT_EQ(delayTaps(row, taps), kMaxTaps);  // 0.02 s repeats
    EXPECT_FLOAT_EQ(taps[1].time, 0.04f);
    EXPECT_EQ(taps[0].side, -1);  // the first echo above the axis
    EXPECT_EQ(taps[1].side, 1);
    row[0] = 0.3f;
    row[1] = 0;
    EXPECT_EQ(delayTaps(row, taps), 1);
    row[1] = 5;  // drawn as 0.98
    ASSERT_GE(delayTaps(row, taps), 2);
    EXPECT_FLOAT_EQ(taps[1].level, 0.98f);
    row[2] = 0;
    delayTaps(row, taps);
    EXPECT_EQ(taps[0].side, 0);
    row[0] = 30;  // the first repeat lies beyond the axis' end
    EXPECT_EQ(delayTaps(row, taps), 0);
    row[0] = NAN;
    row[1] = NAN;
    EXPECT_EQ(delayTaps(row, taps), 1);
}

TEST(FxDelay, DuckNotchesAndTheFirstRepeat) {
    SendFrame f = frameOf(0, {0.25f, 0.5f, 0.5f, 0.3f, 0.6f, 0, 0});
    const auto plain = drawn(f);
    EXPECT_EQ(plain->count(6, 0.01f, 112, 65, 123, 75), 0);
    // The first repeat along the lower rail in the sync knob's ink, ending at u(0.25).
    const float u = axisOf(0.25f);
    EXPECT_GT(plain->near(1, 92 + 368 * u / 2, 120 + 72 * (1 - u / 2), 1.5f), 0.3f);
    f.values[0][6] = 0.6f;
    const auto ducked = drawn(f);
    EXPECT_GT(ducked->count(6, 0.05f, 112, 60, 123, 75), 3);
    EXPECT_GT(ducked->count(6, 0.05f, 112, 165, 123, 180), 3);
}

TEST(FxTape, TheLoopOfThreeHeads) {
    EchoTap taps[kMaxTaps];
    float row[10] = {0.1f, 1, 0, 0, 0};
    EXPECT_EQ(tapeTaps(row, taps), 0);  // all heads off
    row[2] = 1;                         // head 1 alone at intensity 1: a steady train
    const int n = tapeTaps(row, taps);
    EXPECT_EQ(n, kMaxTaps);
    for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(taps[i].level, 1);
    row[0] = 0.5f;
    row[2] = 0, row[3] = 1;  // head 2 only: every second step plays
    const int m = tapeTaps(row, taps);
    ASSERT_GE(m, 2);
    EXPECT_FLOAT_EQ(taps[0].time, 1.0f);
    EXPECT_FLOAT_EQ(taps[1].time, 2.0f);
    row[0] = 40;
    EXPECT_EQ(tapeTaps(row, taps), 0);
}

TEST(FxTape, RunawayHeadsAndSpecks) {
    // Heads on places 28 (knob 0), intensity 31 (knob 1), rate 30 (knob 2).
    SendFrame f = frameOf(1, {0.15f, 1, 1, 0, 1, 0.4f, 0.3f, 0, 0.2f, 0.5f});
    const auto calm = drawn(f);
    EXPECT_EQ(calm->near(2, 460, 120, 1), 0);
    f.values[1][1] = 1.1f;
    const auto runaway = drawn(f);
    EXPECT_GT(runaway->near(2, 460, 120, 1), 0.3f);  // radius 6 at full strength
    EXPECT_GT(runaway->near(2, 454, 120, 0.6f), 0.9f);
    // A head that is off hangs as an empty outline in ink 0.
    const float u2 = axisOf(0.3f);
    EXPECT_GT(calm->near(0, 92 + 368 * u2, 120 + 72 * (1 - u2) + 3, 2), 0.3f);
    EXPECT_LT(calm->near(1, 92 + 368 * u2, 120 + 72 * (1 - u2) + 3, 1), 0.05f);
    const float u1 = axisOf(0.15f);
    EXPECT_GT(calm->near(1, 92 + 368 * u1, 120 + 72 * (1 - u1) + 3, 1), 0.3f);
}

TEST(FxChorus, VoicesAndTheirCrossings) {
    SendFrame two = frameOf(5, {0.5f, 0.5f, 0.5f, 0.5f, 0.3f, 2});
    SendFrame three = two;
    three.values[5][5] = 3;
    const auto a = drawn(two), b = drawn(three);
    const int dotsTwo = a->count(1, 0.3f), dotsThree = b->count(1, 0.3f);
    EXPECT_GT(dotsTwo, 10);
    EXPECT_GT(dotsThree, dotsTwo);
    EXPECT_GT(b->count(2, 0.3f), a->count(2, 0.3f));
    EXPECT_EQ(a->count(5), 0);  // no glow without a history
    // Depth 0 still swings the voices near the source.
    SendFrame flat = frameOf(5, {0.5f, 0, 0, 0.5f, 0.3f, 2});
    const auto c = drawn(flat);
    EXPECT_GT(c->count(2, 0.3f, 100, 100, 200, 114), 0);
}

TEST(FxReverb, TheTailEndsWhereTheDecaySays) {
    // HALL with its decay on knob 0: the tail's edges in ink 1.
    SendFrame shortHall = frameOf(2, {0.05f, 0.5f, 0, 0.5f, 0, 0.5f, 0, 1});
    const auto a = drawn(shortHall);
    const float end = 92 + 368 * axisOf(0.08f);
    EXPECT_GT(a->count(1, 0.3f, 0, 0, static_cast<int>(end) + 2, 240), 10);
    EXPECT_EQ(a->count(1, 0.05f, static_cast<int>(end) + 4, 0, 480, 240), 0);
    SendFrame longHall = frameOf(2, {60, 0.5f, 0, 0.5f, 0, 0.5f, 0, 1});
    EXPECT_GT(drawn(longHall)->near(1, 92 + 368 * axisOf(27.58f), 120, 2), 0.3f);
}

TEST(FxReverb, ThePlateGate) {
    // PLATE: decay on knob 0, damping on knob 1, gate on knob 2 (ink 3).
    SendFrame f = frameOf(3, {2, 0.02f, 0.5f, 0.4f, 0.3f, 0.8f, 0.2f, 0.005f});
    EXPECT_EQ(drawn(f)->count(3, 0.05f), 0);
    f.values[3][7] = 0.3f;
    const auto gated = drawn(f);
    const float x = 92 + 368 * axisOf(0.02f + 0.006f + 0.3f);
    EXPECT_GT(gated->near(3, x, 120, 1), 0.5f);
    EXPECT_GT(gated->count(0, 0.5f, static_cast<int>(x) + 10, 0, 480, 240), 20);  // the ghost, dashed
}

TEST(FxReverb, ShimmerSparklesAndChevrons) {
    // SHIMMER: amount on knob 0 (ink 1), decay knob 1, freeze knob 2; pitch unpinned (ink 6).
    SendFrame f = frameOf(4, {8, 0.5f, 0.2f, 0.5f, 0.3f, 0.2f, 0, 0});
    const auto r = drawn(f);
    EXPECT_GT(r->count(1, 0.3f, 0, 0, 480, 100), 10);    // sparkles rise above the tail
    EXPECT_GT(r->near(6, 124.6f, 85.9f - 2, 1), 0.05f);  // one chevron pointing up
    f.values[4][7] = -12;
    const auto falling = drawn(f);
    EXPECT_GT(falling->count(1, 0.3f, 0, 140, 480, 240), 10);
    f.values[4][1] = 0;  // no amount: no chevron, the sparkles stay (their place is pinned)
    EXPECT_EQ(drawn(f)->near(6, 124.6f, 85.9f - 2, 1), 0);
}

TEST(FxReverb, HallHighCutTicksShowOnlyBelowTheTop) {
    // The high cut (place 19) is unpinned: ticks in ink 6 on the source's right half.
    const float b = 0.5f * 3.14159265f / 12 - 3.14159265f / 2;
    const float tx = 92 + 17.6f * std::cos(b) - 0.5f, ty = 120 + 61 * std::sin(b);
    SendFrame open = frameOf(2, {2, 0.5f, 0.02f, 0.5f, 0, 0.5f, 0.2f, 0.97f});
    SendFrame cut = frameOf(2, {2, 0.5f, 0.02f, 0.5f, 0, 0.5f, 0.2f, 0.5f});
    auto r1 = std::make_unique<InkRecorder>(), r2 = std::make_unique<InkRecorder>();
    auto c1 = canvasOver(*r1), c2 = canvasOver(*r2);
    drawReverb(*c1, open, reverbLook(2, open.values[2].data()));
    drawReverb(*c2, cut, reverbLook(2, cut.values[2].data()));
    EXPECT_EQ(r1->near(6, tx, ty, 0.5f), 0);
    EXPECT_GT(r2->near(6, tx, ty, 1), 0.02f);
    EXPECT_EQ(r2->count(5), 0);  // no glow without a history
}

TEST(FxTape, AgeSpecksFollowTheirPlace) {
    SendFrame f = frameOf(1, {0.2f, 0.8f, 1, 1, 1, 0.5f, 0, 0, 0, 0.5f});
    f.marks.fill(-1);
    const auto none = drawn(f);
    EXPECT_EQ(none->count(1), 0);
    f.marks[34] = 0;  // age pinned on knob 0: two specks per tap at age 0
    const auto pinnedAge = drawn(f);
    EXPECT_GT(pinnedAge->count(1, 0.05f), 4);
    EXPECT_LT(pinnedAge->count(1, 0.05f), 5 * 2 * 30);
}

TEST(FxReverb, OutsideValuesStayInsideThePicture) {
    for (int type = 0; type <= 5; ++type) {
        SendFrame f = frameOf(type, {NAN, INFINITY, -INFINITY, NAN, 1e30f, -1e30f, NAN, INFINITY, NAN, NAN});
        f.ret = NAN, f.chain = INFINITY, f.wet = NAN, f.flow = NAN, f.waver = INFINITY, f.braid = NAN;
        f.sparkle = NAN, f.coil = INFINITY, f.tape = NAN;
        std::array<float, 256> h;
        h.fill(NAN);
        h[0] = INFINITY;
        f.history = h.data();
        drawn(f);
        f.weight[type] = INFINITY;
        drawn(f);
    }
}

}  // namespace fx_pictures_test
}  // namespace kelvo::display::visuals
