// The send stage: time axis, delayed input, the OFF outline, RETURN arc and chain arrow.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "display/page_picture_fixtures.h"
#include "display/pictures/send_stage.h"

namespace kelvo::display::visuals {
namespace send_stage_test {

using test::canvasOver;
using test::InkRecorder;

SendFrame plainFrame(int type = 0) {
    SendFrame f;
    f.type = static_cast<std::uint8_t>(type);
    f.marks = sendPinMarks(nullptr, 0, type);  // RETURN on knob 3
    return f;
}

std::unique_ptr<InkRecorder> stage(const SendFrame& f, float off) {
    auto r = std::make_unique<InkRecorder>();
    auto c = canvasOver(*r);
    drawSendStage(*c, f, off);
    return r;
}

TEST(SendStage, TheTimeAxis) {
    EXPECT_FLOAT_EQ(axisOf(0.42f), 0.5f);
    EXPECT_EQ(axisOf(0), 0);
    EXPECT_EQ(axisOf(-3), 0);
    EXPECT_EQ(axisOf(NAN), 0);
    EXPECT_EQ(axisOf(INFINITY), 0);
    EXPECT_LT(axisOf(1e30f), 1.0001f);
    EXPECT_NEAR(secondsOf(0.5f), 0.42f, 1e-6);
    EXPECT_NEAR(secondsOf(2), 0.42f * 0.999f / 0.001f, 1e-2);
}

TEST(SendStage, DelayedInputReadsTheRingBackwards) {
    std::array<float, 256> h{};
    SendFrame f;
    EXPECT_EQ(delayedInput(f, 0), 0);
    h[10] = 0.8f, h[9] = 0.4f, h[0] = 0.2f, h[255] = 0.6f;
    f.history = h.data();
    f.head = 10;
    EXPECT_FLOAT_EQ(delayedInput(f, 0), 0.8f);
    EXPECT_NEAR(delayedInput(f, 0.5f / 30), 0.6f, 1e-5);
    f.head = 0;
    EXPECT_NEAR(delayedInput(f, 0.5f / 30), 0.4f, 1e-5);  // wraps to entry 255
    EXPECT_EQ(delayedInput(f, 255.0f / 30), 0);
    EXPECT_EQ(delayedInput(f, -1), 0);
    EXPECT_EQ(delayedInput(f, NAN), 0);
    h[0] = NAN;
    EXPECT_EQ(newestInput(f), 0);
}

TEST(SendStage, OffShowsOnlyTheInputAndADashedOutline) {
    const SendFrame f = plainFrame(6);
    const auto off = stage(f, 1);
    EXPECT_NEAR(off->near(6, 40, 120, 1), 0.125f, 0.02f);  // alpha 0.25 over two half-covered rows
    EXPECT_GT(off->near(0, 92 + 18.6f, 120, 1), 0.4f);     // the dashed source outline
    EXPECT_EQ(off->near(0, 276, 89, 2), 0);                // no rails
    for (int ink = 1; ink <= 5; ++ink) EXPECT_EQ(off->count(ink, 0), 0);
    const auto on = stage(plainFrame(0), 0);
    EXPECT_GT(on->near(0, 276, 89, 1.5f), 0.4f);    // the upper rail
    EXPECT_EQ(on->near(0, 92 + 18.6f, 120, 1), 0);  // no dashed outline
    EXPECT_NEAR(on->near(6, 40, 120, 1), 0.225f, 0.02f);
}

TEST(SendStage, TheReturnArc) {
    SendFrame f = plainFrame(0);
    f.ret = 0;
    const auto zero = stage(f, 0);
    EXPECT_GT(zero->near(4, 92, 54, 0.6f), 0.9f);  // the dot even at 0
    EXPECT_EQ(zero->near(4, 114.6f, 120, 1), 0);
    f.ret = 1;
    const auto half = stage(f, 0);
    EXPECT_GT(half->near(4, 114.6f, 120, 1), 0.4f);  // half a turn reaches the right side
    EXPECT_EQ(half->near(4, 69.4f, 120, 1), 0);
    f.ret = 7;
    const auto full = stage(f, 0);
    EXPECT_GT(full->near(4, 69.4f, 120, 1), 0.4f);  // drawn as 2: a closed ring
    EXPECT_EQ(full->count(5), 0);                   // no glow without a wet level
    f.wet = 1;
    EXPECT_GT(stage(f, 0)->near(5, 69.4f, 120, 1), 0.3f);
}

TEST(SendStage, TheChainArrowBelongsToSendOne) {
    SendFrame f = plainFrame(0);
    f.chain = 0.004f;
    EXPECT_EQ(stage(f, 0)->near(6, 466, 120, 1), 0);
    f.chain = 0.5f;
    const auto arrow = stage(f, 0);
    EXPECT_GT(arrow->near(6, 466, 120, 1), 0.1f);
    EXPECT_GT(arrow->near(6, 470, 118, 1), 0.05f);  // the head
    f.chain = 0.01f;
    EXPECT_EQ(stage(f, 0)->near(6, 470, 118, 0.5f), 0);
    f.chain = 0.5f;
    f.bus = 1;
    EXPECT_EQ(stage(f, 0)->near(6, 466, 120, 1), 0);
}

TEST(SendStage, InputPulsesNeedAHistory) {
    SendFrame f = plainFrame(0);
    EXPECT_EQ(stage(f, 0)->count(5), 0);
    std::array<float, 256> h{};
    h[3] = 1;
    f.history = h.data();
    f.head = 3;
    f.flow = 0.1f;
    const auto r = stage(f, 0);
    EXPECT_GT(r->near(5, 14 + 59.4f * 0.35f, 120, 1), 0.9f);  // a pulse at p = 0.35
    EXPECT_GT(r->near(5, 92 + 18.6f, 120, 1), 0.2f);          // the source glow
}

TEST(SendStage, SourceMarksAndThePredelayBand) {
    SendFrame f = plainFrame(0);
    auto r = std::make_unique<InkRecorder>();
    auto c = canvasOver(*r);
    drawSourceMarks(*c, f, 7, 8, true, true, 0.04f, NAN);  // below 0.05 and unpinned: no ellipse
    EXPECT_EQ(r->near(6, 92, 120 - 8.68f, 1), 0);
    EXPECT_GT(r->near(6, 92 + 17.6f * std::cos(-1.44f), 120 + 61 * std::sin(-1.44f), 1.5f), 0.05f);  // a tick
    f.marks[7] = 0;
    auto r2 = std::make_unique<InkRecorder>();
    auto c2 = canvasOver(*r2);
    drawSourceMarks(*c2, f, 7, -1, false, false, -1, 0);  // pinned: drawn at the smallest radius
    EXPECT_GT(r2->near(1, 92, 120 - 8.68f, 1), 0.2f);
    drawPredelay(*c2, 3, 0.42f, 1, 1, 1);
    EXPECT_GT(r2->near(3, 92 + 184, 120 + 36, 1), 0.4f);         // the rail line to u = 0.5
    EXPECT_GT(r2->near(3, 92 + 184, 120 + 87 * 0.5f, 1), 0.4f);  // the lowered one
    EXPECT_EQ(r2->near(3, 92 + 200, 120 + 36 - 8, 1), 0);
}

TEST(SendStage, ALongEchoTrainEndsItsPathButRingsEveryTap) {
    SendFrame f = plainFrame(0);
    EchoTap taps[kMaxTaps];
    for (int i = 0; i < kMaxTaps; ++i) taps[i] = {0.02f * (i + 1), 1, 0};
    EchoLook look;
    look.ringPlace = 5, look.pathPlace = 6, look.wowPlace = 9;
    auto r = std::make_unique<InkRecorder>();
    auto c = canvasOver(*r);
    drawEchoTrain(*c, f, taps, kMaxTaps, look);
    // The last tap's ring (place 5 on knob 1, ink 2).
    const float u = axisOf(0.8f);
    EXPECT_GT(r->near(2, 92 + 368 * u, 120 - 62 * (1 - u), 1.5f), 0.2f);
    EXPECT_EQ(r->count(5), 0);  // no glow without a history
    drawEchoTrain(*c, f, nullptr, 5, look);
    drawEchoTrain(*c, f, taps, 1000, look);
}

}  // namespace send_stage_test
}  // namespace kelvo::display::visuals
