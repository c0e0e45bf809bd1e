// The SAMPLER's waveform view: the box outline, knob marks, loop shading, fade, the band
// rasteriser and the playheads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/core/canvas.h"
#include "display/core/rounded_rect.h"
#include "display/drum_ink_grid.h"
#include "display/pictures/sample_view.h"
#include "engine/telemetry.h"

namespace kelvo::display::visuals::line {
namespace sample_view_test {

using test::DrumInkGrid;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The state holds plain pointers to this object's own track and view, so a Rig must stay where it
// was built: a moved one would still point at the old track. Status 2 draws the waveform, 1 the
// loading box and 3 the missing sample.
struct Rig {
    std::unique_ptr<DrumInkGrid> grid = std::make_unique<DrumInkGrid>();
    std::unique_ptr<SampleView> view = std::make_unique<SampleView>();
    std::unique_ptr<Telemetry> telemetry = std::make_unique<Telemetry>();
    Track track;
    Canvas canvas;
    State state;
    LineFrame frame;
    Rig(float start, float loop, float fade, float end, std::uint8_t status = 2) {
        test::attach(canvas, *grid);
        view->status = status;
        view->frames = 48000;
        track.engine = 10;
        state.overrideTrack = &track;
        state.sampleView = view.get();
        frame.macros = {start, loop, fade, end};
    }
    void draw() { drawSample(canvas, state, frame); }
    // Maps a place along the sample, 0 to 1, to the page: 0 is x 12, 0.5 is 240 and 1 is 468.
    float x(float p) const { return 12 + 456 * p; }
};

TEST(RoundedRect, TheSampleBoxStartsRightOfTheTopLeftCornerAndGoesClockwise) {
    float p[2 * kRoundedRectPoints];
    // Seven points for each of the four corners. Point i lies at p[2 * i] and p[2 * i + 1], so
    // points 6 and 7 are the two ends of the right side, and point 27 closes the top left corner.
    ASSERT_EQ(roundedRect(p, 12.5f, 48, 467.5f, 184, 5), 28);
    EXPECT_FLOAT_EQ(p[0], 462.5f);
    EXPECT_FLOAT_EQ(p[1], 48);
    EXPECT_NEAR(p[2 * 6], 467.5f, 1e-4f);  // end of the first corner
    EXPECT_NEAR(p[2 * 6 + 1], 53, 1e-4f);
    EXPECT_NEAR(p[2 * 7], 467.5f, 1e-4f);  // start of the bottom-right corner
    EXPECT_NEAR(p[2 * 7 + 1], 179, 1e-4f);
    EXPECT_NEAR(p[2 * 27], 17.5f, 1e-4f);
    EXPECT_NEAR(p[2 * 27 + 1], 48, 1e-4f);
}

TEST(RoundedRect, TheRadiusStaysWithinHalfTheSidesAndNeverGoesNegative) {
    float p[2 * kRoundedRectPoints];
    roundedRect(p, 0, 0, 100, 10, 9);
    EXPECT_NEAR(p[2 * 6 + 1], 5, 1e-4f);  // radius 5: the corner ends half way down
    // A negative radius counts as 0. The point count stays the same, with all seven points of a
    // corner falling on the corner itself.
    roundedRect(p, 0, 0, 100, 40, -2);
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 1; i < 7; ++i) {
            EXPECT_EQ(p[2 * (7 * corner + i)], p[2 * 7 * corner]);
            EXPECT_EQ(p[2 * (7 * corner + i) + 1], p[2 * 7 * corner + 1]);
        }
    EXPECT_EQ(p[0], 100);
    EXPECT_EQ(p[1], 0);
}

TEST(SampleView, ReversePlaybackTurnsTheTabsAndPutsTheFadeBeforeTheEnd) {
    // START lies right of END, so playback runs leftwards: the start mark is at x 376.8 and the
    // end mark at 103.2.
    Rig rig(0.8f, 0, 0.5f, 0.2f);
    rig.draw();
    const float xs = rig.x(0.8f), xe = rig.x(0.2f);
    // Start tab (ink 1) points left, the end tab (ink 4) right.
    EXPECT_GT(rig.grid->most(1, static_cast<int>(xs) - 8, 43, static_cast<int>(xs) - 1, 45), 0.9f);
    EXPECT_EQ(rig.grid->most(1, static_cast<int>(xs) + 2, 43, static_cast<int>(xs) + 9, 45), 0.0f);
    EXPECT_GT(rig.grid->most(4, static_cast<int>(xe) + 1, 43, static_cast<int>(xe) + 8, 45), 0.9f);
    EXPECT_EQ(rig.grid->most(4, static_cast<int>(xe) - 9, 43, static_cast<int>(xe) - 2, 45), 0.0f);
    // The fade runs over END + FADE x span / 2 back to END, the way playback approaches it.
    const float xf = rig.x(0.2f + 0.5f * 0.5f * 0.6f);
    const auto wedge = rig.grid->bounds(3, 0.05f);
    EXPECT_NEAR(wedge[0], xe, 2);
    EXPECT_NEAR(wedge[2], xf, 2);
}

TEST(SampleView, WithoutALoopThereIsNoLoopMarkOrShading) {
    Rig rig(0.1f, 0, 0, 0.9f);
    rig.draw();
    EXPECT_EQ(rig.grid->most(2), 0.0f);
    // Looks above the centre line at y 116, which shares ink 0 with the shading.
    EXPECT_EQ(rig.grid->most(0, 60, 60, 200, 100), 0.0f);
}

TEST(SampleView, LoopModeDrawsTheLoopSolidAndShadesAtFullStrength) {
    for (int mode = 0; mode < 2; ++mode) {
        Rig rig(0, 0.5f, 0, 1);
        rig.track.sampleMode = static_cast<std::uint8_t>(mode);
        rig.draw();
        const int xl = static_cast<int>(rig.x(0.5f));
        // A 1.5 wide line on a whole column covers it by three quarters.
        EXPECT_NEAR(rig.grid->most(2, xl - 1, 60, xl + 2, 170), 0.75f * (mode ? 1.0f : 0.5f), 0.02f) << mode;
        int gaps = 0;
        // Counts the rows where the line is missing. A dashed line leaves more than 20 of the 130
        // rows empty and a solid one doesn't.
        for (int y = 50; y < 180; ++y) gaps += rig.grid->most(2, xl - 1, y, xl + 2, y + 1) < 0.05f;
        EXPECT_EQ(gaps > 20, mode == 0) << mode;
        // Shading between the start and the loop point, away from the band and the centre line.
        EXPECT_NEAR(rig.grid->at(0, 100, 70), mode ? 1.0f : 0.45f, 0.02f) << mode;
        EXPECT_EQ(rig.grid->at(0, 300, 70), 0.0f) << mode;
    }
}

TEST(SampleView, InLoopModeTheFadeNeverReachesPastTheLoopPoint) {
    for (int mode = 0; mode < 2; ++mode) {
        Rig rig(0, 0.2f, 1, 1);
        rig.track.sampleMode = static_cast<std::uint8_t>(mode);
        rig.draw();
        // FADE 1 over the whole sample asks for a length of 0.5, so the wedge starts at x 240. In
        // loop mode the length is held to 0.2, the stretch between start and loop point, and the
        // wedge starts at 0.8, x 376.8.
        const float expected = mode ? rig.x(0.8f) : rig.x(0.5f);
        const auto wedge = rig.grid->bounds(3, 0.05f);
        EXPECT_NEAR(wedge[0], expected, 2) << mode;
    }
}

TEST(SampleView, AMissingSampleIsHatchedInsideTheBoxWithADimRedOutline) {
    Rig rig(0, 0, 0, 1, 3);
    rig.draw();
    EXPECT_GT(rig.grid->count(8, 13, 50, 467, 182), 1000);
    // The two side checks prove that the hatching is cut at the box, since slanted lines would
    // otherwise run past it.
    EXPECT_EQ(rig.grid->most(8, 0, 0, 11, 240), 0.0f);
    EXPECT_EQ(rig.grid->most(8, 469, 0, 480, 240), 0.0f);
    EXPECT_NEAR(rig.grid->most(8, 200, 47, 280, 49), 0.7f * 0.5f, 0.02f);  // half of each row it straddles
    EXPECT_EQ(rig.grid->at(0, 240, 116), 0.0f);
    // The hatching's column clip is given back.
    EXPECT_EQ(rig.grid->clipX0, 0);
    EXPECT_EQ(rig.grid->clipX1, 480);
}

TEST(SampleView, ALoadingSampleShowsADashedBoxAndCentreLine) {
    Rig rig(0, 0, 0, 1, 1);
    rig.draw();
    int lit = 0, dark = 0;
    // Sorts the 440 columns of the centre line into lit and dark; both limits must hold, so
    // neither a solid nor a missing line passes.
    for (int x = 20; x < 460; ++x) (rig.grid->at(0, x, 116) > 0.1f ? lit : dark)++;
    EXPECT_GT(lit, 80);
    EXPECT_GT(dark, 120);
    // A line one unit wide centred on y 116 covers half of rows 115 and 116, so strength 0.8 shows
    // as 0.4.
    EXPECT_NEAR(rig.grid->most(0, 20, 115, 460, 117), 0.8f * 0.5f, 0.02f);
}

TEST(SampleView, TheBandIsDimOutsideThePlayedRegionAndPlainInsideIt) {
    Rig rig(0.25f, 0, 0, 0.75f);
    for (int i = 0; i < kSampleViewColumns; ++i) {
        rig.view->high[i] = 100;
        rig.view->low[i] = -100;
    }
    rig.draw();
    // The played region runs from x 126 to 354. Inside it the band uses ink 6, outside it ink 0,
    // and the checks stay two columns clear of both borders.
    const int xs = static_cast<int>(rig.x(0.25f)), xe = static_cast<int>(rig.x(0.75f));
    EXPECT_GT(rig.grid->at(6, 240, 90), 0.9f);
    EXPECT_EQ(rig.grid->at(6, 60, 90), 0.0f);
    EXPECT_GT(rig.grid->at(0, 60, 90), 0.9f);
    EXPECT_GT(rig.grid->at(0, 420, 90), 0.9f);
    EXPECT_EQ(rig.grid->most(6, 13, 60, xs - 2, 110), 0.0f);
    EXPECT_EQ(rig.grid->most(6, xe + 2, 60, 467, 110), 0.0f);
    // Full band height: 100/127 of 63 units about the centre at 116.
    const auto b = rig.grid->bounds(6, 0.5f);
    // 63 x 100 / 127 is 49.6, so the band reaches from about y 66.4 to 165.6.
    EXPECT_NEAR(b[1], 116 - 63 * 100 / 127.0f, 1.5f);
    EXPECT_NEAR(b[3], 116 + 63 * 100 / 127.0f, 1.5f);
}

TEST(SampleView, PlayheadsDrawOnlyForValuesAlongTheSample) {
    Rig rig(0, 0, 0, 1);
    rig.state.telemetry = rig.telemetry.get();
    rig.telemetry->envelopeStages[0] = 1;
    // Of the four values just the first lies within 0 to 1. It is exactly 0, the very start, which
    // must still draw, while 1.2, NaN and -0.1 must be dropped and not clamped to an edge.
    rig.telemetry->samplePlayheads[0] = {0, 1.2f, kNan, -0.1f};
    rig.draw();
    const auto b = rig.grid->bounds(5, 0.5f);
    EXPECT_NEAR(b[0], 10, 1.5f);
    EXPECT_NEAR(b[2], 14, 1.5f);
    // Not while the sound is silent.
    Rig quiet(0, 0, 0, 1);
    quiet.state.telemetry = quiet.telemetry.get();
    quiet.telemetry->samplePlayheads[0] = {0.5f, 0, 0, 0};
    quiet.draw();
    EXPECT_EQ(quiet.grid->most(5), 0.0f);
}

TEST(WaveBand, OneColumnSpansTheWholeWidth) {
    auto grid = std::make_unique<DrumInkGrid>();
    Canvas canvas;
    test::attach(canvas, *grid);
    const std::int8_t low[1] = {-127}, high[1] = {127};
    // The band goes from x 100 to 200, centred on y 120 with half height 50; full-scale values of
    // 127 reach exactly 70 and 170.
    drawWaveBand(canvas, low, high, 1, 6, 100, 200, 120, 50);
    const auto b = grid->bounds(6, 0.99f);
    EXPECT_EQ(b[0], 100);
    EXPECT_EQ(b[2], 200);
    EXPECT_EQ(b[1], 70);
    EXPECT_EQ(b[3], 170);
}

TEST(WaveBand, SilenceDrawsAHairlineAndASpikeWidensToItsNeighbours) {
    auto grid = std::make_unique<DrumInkGrid>();
    Canvas canvas;
    test::attach(canvas, *grid);
    std::int8_t low[100] = {}, high[100] = {};
    // 100 columns over 100 units put column 50 at x 150. The spike must also fill 149 and 151, so
    // that a single loud column stays joined to the silence beside it.
    high[50] = 127;
    drawWaveBand(canvas, low, high, 100, 6, 100, 200, 120, 50);
    // One pixel of coverage along the centre of the silent columns.
    float column = 0;
    for (int y = 100; y < 140; ++y) column += grid->at(6, 120, y);
    EXPECT_NEAR(column, 1.0f, 0.01f);
    for (int x : {149, 150, 151}) EXPECT_GT(grid->at(6, x, 80), 0.99f) << x;
    EXPECT_EQ(grid->at(6, 147, 80), 0.0f);
    EXPECT_EQ(grid->at(6, 153, 80), 0.0f);
}

TEST(WaveBand, ScaledCanvasesDrawInDevicePixelsAndBrokenInputDrawsNothing) {
    auto grid = std::make_unique<DrumInkGrid>();
    Canvas canvas;
    test::attach(canvas, *grid, 2);
    canvas.offsetX = 10;
    const std::int8_t low[2] = {-127, -127}, high[2] = {127, 127};
    drawWaveBand(canvas, low, high, 2, 6, 10, 100, 60, 20);
    const auto b = grid->bounds(6, 0.99f);
    // The scale applies first and the offset is added in device pixels: 10 x 2 + 10 = 30 and 100 x
    // 2 + 10 = 210. Vertically, 60 - 20 and 60 + 20 double to 80 and 160.
    EXPECT_EQ(b[0], 30);
    EXPECT_EQ(b[2], 210);
    EXPECT_EQ(b[1], 80);
    EXPECT_EQ(b[3], 160);
    auto empty = std::make_unique<DrumInkGrid>();
    test::attach(canvas, *empty);
    // One broken argument at a time: no data, no columns, edges swapped, a NaN edge and an absurd
    // height. Each must be refused before the first span.
    drawWaveBand(canvas, nullptr, high, 2, 6, 10, 100, 60, 20);
    drawWaveBand(canvas, low, high, 0, 6, 10, 100, 60, 20);
    drawWaveBand(canvas, low, high, 2, 6, 100, 10, 60, 20);
    drawWaveBand(canvas, low, high, 2, 6, kNan, 100, 60, 20);
    drawWaveBand(canvas, low, high, 2, 6, 10, 100, 60, 1e9f);
    EXPECT_EQ(empty->spans, 0);
}

TEST(SampleView, HostileValuesStayInsideTheTarget) {
    const float values[] = {kNan, std::numeric_limits<float>::infinity(), -1e30f, 1e30f};
    for (float v : values) {
        for (std::uint8_t status : {0, 1, 2, 3, 200}) {
            Rig rig(v, v, v, v, status);
            // -128 has no positive counterpart in 8 bits and goes slightly past full scale,
            // 128/127, so it tests the band's limits.
            rig.view->low.fill(-128);
            rig.view->high.fill(-128);
            rig.state.telemetry = rig.telemetry.get();
            rig.telemetry->envelopeStages[0] = 1;
            rig.telemetry->samplePlayheads[0] = {v, v, v, v};
            rig.draw();
            // At this scale the box spans -264 to 1104 on a target 480 wide, so the second drawing
            // has to be clipped on both sides.
            rig.canvas.scale = 3;
            rig.canvas.offsetX = -300;
            rig.draw();
            EXPECT_EQ(rig.grid->clipX0, 0);
            EXPECT_EQ(rig.grid->clipX1, 480);
        }
    }
}

}  // namespace sample_view_test
}  // namespace kelvo::display::visuals::line
