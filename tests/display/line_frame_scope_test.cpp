// The output trace under the SOUND pictures and the ANALOG family blending, checked by pixels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/pictures/line_visuals.h"
#include "display/pictures/sample_view.h"

namespace kelvo::display::visuals::line {
namespace line_frame_scope_test {

// Keeps, per ink, the strongest coverage x strength each pixel got.
struct InkGrid final : InkTarget {
    // One 480 x 240 grid for each ink 0 to 8, stored row by row: pixel (x, y) is at y * 480 + x.
    std::array<std::vector<float>, 9> grid;
    // The strength of each accepted span in drawing order, kept because the grids hold only the
    // product with coverage.
    std::vector<float> opacities;
    InkGrid() {
        width = 480;
        height = 240;
        clipX1 = 480;
        clipY1 = 240;
        for (auto& g : grid) g.assign(480 * 240, 0);
    }
    // Coverage is counted from x0, not from the row's start, and 4096 means full: 2048 at strength
    // 0.7 stores 0.35. A failed ASSERT returns from this call, so a bad ink or row is reported
    // before it can index the grids.
    void span(int y, int x0, int x1, const std::uint16_t* coverage, std::uint8_t ink, float strength) override {
        ASSERT_LT(ink, 9);
        ASSERT_GE(y, 0);
        ASSERT_LT(y, 240);
        opacities.push_back(strength);
        for (int x = x0; x < x1; ++x) {
            float& cell = grid[ink][static_cast<std::size_t>(y) * 480 + x];
            // Keeping the maximum means that overlapping strokes don't add up to more than the
            // strongest one.
            cell = std::max(cell, coverage[x - x0] / 4096.0f * strength);
        }
    }
    float at(int ink, int x, int y) const { return grid[ink][static_cast<std::size_t>(y) * 480 + x]; }
    int litRows(int ink, int x) const {
        int n = 0;
        for (int y = 0; y < 240; ++y) n += at(ink, x, y) > 0.05f;
        return n;
    }
};

// The canvas holds the address of this object's own target, so a Pen has to stay where it was
// built while it draws.
struct Pen {
    InkGrid target;
    Canvas canvas;
    Pen() { canvas.target = &target; }
};

// With samples of 1 the line stops at 222 - 13.8 = 208.2, which lights row 208. Row 215 must stay
// empty because the trace is a line and not a filled area, and row 200 because nothing passes the
// limit.
TEST(Scope, ConstantTraceIsLimitedAboveTheBaseline) {
    auto pen = std::make_unique<Pen>();
    std::array<float, kTraceLength> samples;
    samples.fill(1);
    LineFrame f;
    f.trace = samples.data();
    drawScope(pen->canvas, f, 8, 472, 222, 43.7f, 13.8f);
    for (int x : {20, 240, 460}) {
        EXPECT_GT(pen->target.at(0, x, 222), 0.4f) << x;          // baseline in the dim ink
        EXPECT_GT(pen->target.at(6, x, 208), 0.3f) << x;          // 222 - 13.8
        EXPECT_LE(pen->target.at(6, x, 208), 0.7f + 1e-5f) << x;  // strength 0.7
        EXPECT_EQ(pen->target.at(6, x, 215), 0) << x;
        EXPECT_EQ(pen->target.at(6, x, 200), 0) << x;
    }
    EXPECT_EQ(pen->target.at(0, 4, 222), 0);  // before the left end
}

TEST(Scope, BrokenSamplesSitOnTheBaselineAndNoTraceDrawsOnlyTheBaseline) {
    auto pen = std::make_unique<Pen>();
    std::array<float, kTraceLength> samples;
    samples.fill(std::numeric_limits<float>::quiet_NaN());
    samples[60] = std::numeric_limits<float>::infinity();
    LineFrame f;
    f.trace = samples.data();
    drawScope(pen->canvas, f, 8, 472, 222, 43.7f, 13.8f);
    EXPECT_GT(pen->target.at(6, 100, 222), 0.3f);
    // At most three lit rows in the column: the line lies flat, with no upright stroke from a
    // broken sample.
    EXPECT_LE(pen->target.litRows(6, 100), 3);
    auto bare = std::make_unique<Pen>();
    drawScope(bare->canvas, LineFrame{}, 76, 431, 176, 38, 12);
    EXPECT_GT(bare->target.at(0, 200, 176), 0.4f);
    for (const auto& v : bare->target.grid[6]) ASSERT_EQ(v, 0);
}

// A family's weight becomes the strength of its spans, so the test searches the recorded strengths
// for 0.6 and 0.4. The opacity must be 1 again afterwards, or whatever is drawn next would be
// dimmed by the last weight.
TEST(Dispatch, FamiliesAreBlendedByWeightAndOpacityIsRestored) {
    auto pen = std::make_unique<Pen>();
    LineFrame f;
    f.families = {0.6f, 0, 0.4f, 0, 0, 0, 0, 0.0005f, 0, 0};
    drawEngine(pen->canvas, f, 0);
    EXPECT_EQ(pen->canvas.opacity, 1);
    bool saw6 = false, saw4 = false;
    for (float s : pen->target.opacities) {
        // The prism body is stroked at full strength: its spans carry the family's weight.
        saw6 = saw6 || std::fabs(s - 0.6f) < 1e-4f;
        saw4 = saw4 || std::fabs(s - 0.4f) < 1e-4f;
    }
    EXPECT_TRUE(saw6);
    EXPECT_TRUE(saw4);
    auto heavy = std::make_unique<Pen>();
    // A weight above 1 must not push any span's strength past 1.
    f.families = {1.7f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    drawEngine(heavy->canvas, f, 0);
    for (float s : heavy->target.opacities) EXPECT_LE(s, 1 + 1e-5f);
}

// The State points at the view, so setting active between the two draws changes the second one
// without touching the State. The recording flag alone must leave ink 8 empty.
TEST(Dispatch, SamplerShowsTheRecordingOnlyWhileActive) {
    auto a = std::make_unique<Pen>();
    auto b = std::make_unique<Pen>();
    RecordView view;
    view.recording = true;
    State s;
    s.recordView = &view;
    drawSampler(a->canvas, s, LineFrame{});
    view.active = true;
    drawSampler(b->canvas, s, LineFrame{});
    float recordInk = 0;
    for (float v : b->target.grid[8]) recordInk = std::max(recordInk, v);
    float inactive = 0;
    for (float v : a->target.grid[8]) inactive = std::max(inactive, v);
    EXPECT_GT(recordInk, 0);
    EXPECT_EQ(inactive, 0);
}

}  // namespace line_frame_scope_test
}  // namespace kelvo::display::visuals::line
