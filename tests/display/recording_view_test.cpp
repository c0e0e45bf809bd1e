// The recording view: the time label, the pill and its light, the ruler, the take's waveform,
// the level meter and the microphone; and the canvas text it is labelled with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "display/core/canvas.h"
#include "display/core/fonts.h"
#include "display/drum_ink_grid.h"
#include "display/pictures/recording_view.h"

namespace kelvo::display::visuals::line {
namespace recording_view_test {

using test::DrumInkGrid;

// The text is copied into the returned string before the stack buffer goes away.
std::string label(float seconds) {
    char out[16];
    recordTimeLabel(seconds, out);
    return out;
}

// Seconds round to one decimal within the below-a-minute form, so 59.96 gives "60.0" and not
// "1:00". From a minute up the fraction is dropped, 75.4 giving "1:15". Values over five minutes
// are held there (400 gives "5:00"), and negative or non-finite input reads as zero.
TEST(RecordingLabel, SecondsBelowAMinuteAndMinutesAbove) {
    EXPECT_EQ(label(75.4f), "1:15");
    EXPECT_EQ(label(59.96f), "60.0");
    EXPECT_EQ(label(12.34f), "12.3");
    EXPECT_EQ(label(400), "5:00");
    EXPECT_EQ(label(60), "1:00");
    EXPECT_EQ(label(-2), "0.0");
    EXPECT_EQ(label(std::numeric_limits<float>::quiet_NaN()), "0.0");
    EXPECT_EQ(label(std::numeric_limits<float>::infinity()), "0.0");
}

// Holds a canvas wired to its own ink grid, plus an active view to draw. The sample belongs to the
// rig but stays out of the picture until a test points state.sampleView at it.
struct Rig {
    std::unique_ptr<DrumInkGrid> grid = std::make_unique<DrumInkGrid>();
    std::unique_ptr<RecordView> view = std::make_unique<RecordView>();
    std::unique_ptr<SampleView> sample = std::make_unique<SampleView>();
    Canvas canvas;
    State state;
    Rig() {
        test::attach(canvas, *grid);
        view->active = true;
    }
    void draw() { drawRecording(canvas, state, *view); }
    // Ink 0 down the ruler's lower tick rows at x.
    float tick(float x) const {
        // Flooring makes a tick centred on a half pixel, such as 118.5, get probed from column
        // 118.
        const int c = static_cast<int>(std::floor(x));
        return grid->most(0, c, 180, c + 2, 183);
    }
};

TEST(RecordingView, AThirtySecondTakeGetsASixtySecondRulerWithThreeTicks) {
    Rig rig;
    rig.view->frames = 30 * 48000;
    rig.draw();
    for (float x : {118.5f, 223.0f, 327.5f}) EXPECT_GT(rig.tick(x), 0.4f) << x;
    int ticks = 0;
    // Counts rising edges: a lit column whose left neighbour is not lit. A tick that covers two
    // columns therefore counts once.
    for (int x = 20; x < 428; ++x) ticks += rig.grid->at(0, x, 181) > 0.2f && !(rig.grid->at(0, x - 1, 181) > 0.2f);
    EXPECT_EQ(ticks, 3);
    // Half of the box holds the take; the rest is a dashed line.
    EXPECT_NEAR(rig.grid->bounds(6, 0.3f, 0, 60, 440, 190)[2], 14 + 0.9166667f * 228, 1.5f);
}

TEST(RecordingView, AGivenSpanChoosesItsOwnTickStep) {
    const struct {
        // The counts fit steps of 5 s for a span of 20, 15 s for 21 and 60, 30 s for 120, and 60 s
        // for 121 and 600. A tick that would fall on the end of the span is not counted: 20 / 5
        // gives three ticks, not four.
        std::uint32_t span;
        int ticks;
    } cases[] = {{20, 3}, {21, 1}, {60, 3}, {120, 3}, {121, 2}, {600, 9}};
    for (const auto& c : cases) {
        Rig rig;
        rig.view->span = c.span;
        rig.draw();
        int ticks = 0;
        // The scan goes to 430 because the second tick of the 121-second span lies at 14 + 418 *
        // 120 / 121, about 428.5.
        for (int x = 16; x < 430; ++x) ticks += rig.grid->at(0, x, 181) > 0.2f && !(rig.grid->at(0, x - 1, 181) > 0.2f);
        EXPECT_EQ(ticks, c.ticks) << c.span;
    }
}

TEST(RecordingView, ATakeThatFillsTheSpanStopsAtTheBoxEdge) {
    Rig rig;
    rig.view->frames = 200 * 48000;
    rig.view->span = 20;
    rig.view->recording = true;
    // Full-scale peaks in every column reach 54 units either side of the centre line at y 125,
    // which gives the 71 and 179 checked below.
    for (int i = 0; i < kOutlineColumns; ++i) rig.view->high[i] = 127, rig.view->low[i] = -127;
    rig.draw();
    const auto b = rig.grid->bounds(6, 0.5f, 0, 60, 440, 190);
    EXPECT_EQ(b[0], 14);
    EXPECT_NEAR(b[2], 432, 1);
    EXPECT_NEAR(b[1], 125 - 54, 1);
    EXPECT_NEAR(b[3], 125 + 54, 1);
    // The record head sits at the end.
    EXPECT_GT(rig.grid->most(5, 430, 70, 434, 180), 0.8f);
}

TEST(RecordingView, TheMeterShowsLevelThresholdAndClipping) {
    Rig rig;
    rig.view->level = -30;
    // A threshold of -90 lies below the meter's scale, so no mark is drawn for it. With clipping
    // off as well, ink 8 has to be absent from the whole meter.
    rig.view->threshold = -90;
    rig.draw();
    // Level -30 dB fills half of the meter (from y 182 up to 125).
    EXPECT_NEAR(rig.grid->at(6, 453, 150), 0.9f, 0.02f);
    EXPECT_EQ(rig.grid->at(6, 453, 110), 0.0f);
    EXPECT_EQ(rig.grid->most(8, 440, 60, 467, 190), 0.0f);

    Rig threshold;
    threshold.view->threshold = -30;
    threshold.draw();
    // The threshold mark for -30 sits at the same height, y 125, as the top of the fill for a
    // level of -30.
    EXPECT_GT(threshold.grid->most(8, 441, 124, 466, 127), 0.9f);
    EXPECT_EQ(threshold.grid->most(8, 441, 60, 466, 120), 0.0f);

    Rig clip;
    clip.view->clipping = true;
    clip.view->level = 0;
    clip.draw();
    // Clipping turns the fill itself to ink 8, where an ordinary level uses ink 6.
    EXPECT_GT(clip.grid->at(8, 453, 100), 0.9f);
    EXPECT_GT(clip.grid->most(8, 445, 183, 461, 185), 0.5f);  // the outline
}

TEST(RecordingView, TheLightIsARedDotWhileRecordingARedRingWhileArmedElseDim) {
    const float cx = 223 - 0.0f;  // the pill is centred on 223
    (void)cx;
    Rig recording;
    recording.view->recording = true;
    recording.view->secondsLeft = 42;
    recording.draw();
    Rig armed;
    armed.view->armed = true;
    armed.view->secondsLeft = 42;
    armed.draw();
    Rig idle;
    idle.view->secondsLeft = 42;
    idle.draw();
    // The pill is 34 wider than its label and the light sits 12 in from its left edge. The three
    // rigs share 42 seconds left, so one label width places the light for each of them.
    const float W = recording.canvas.textWidth(typeface::header, "42.0") + 34;
    const int lx = static_cast<int>(223 - W / 2 + 12);
    EXPECT_GT(recording.grid->at(8, lx, 49), 0.9f);
    // The ring's middle is weaker than its rim, which is probed 3 to 6 pixels to the right. That
    // difference separates the armed ring from the solid recording dot.
    EXPECT_NEAR(armed.grid->at(8, lx, 49), 0.6f, 0.05f);
    EXPECT_GT(armed.grid->most(8, lx + 3, 48, lx + 6, 51), 0.8f);
    EXPECT_EQ(idle.grid->most(8), 0.0f);
    EXPECT_NEAR(idle.grid->most(6, lx + 3, 48, lx + 6, 51), 0.5f, 0.05f);
    // The label in the highlight while recording.
    EXPECT_GT(recording.grid->most(5, lx + 10, 44, lx + 40, 56), 0.5f);
    EXPECT_EQ(idle.grid->most(5), 0.0f);
}

TEST(RecordingView, BeforeATakeTheReadySampleShowsAndTheCentreLineIsDashed) {
    Rig rig;
    rig.state.sampleView = rig.sample.get();
    // Status 2 is what makes the sample count as ready to show.
    rig.sample->status = 2;
    // Half-scale peaks reach about 27 units from the centre at 125, so row 110, 15 above it, lies
    // inside the waveform.
    for (int i = 0; i < kOutlineColumns; ++i) rig.sample->high[i] = 64, rig.sample->low[i] = -64;
    rig.draw();
    EXPECT_GT(rig.grid->at(6, 200, 110), 0.9f);

    Rig empty;
    empty.draw();
    int dark = 0;
    // Gaps between dashes leave dark columns on the centre row. While recording, the same 400
    // columns must be lit without a gap.
    for (int x = 20; x < 420; ++x) dark += empty.grid->at(0, x, 125) < 0.1f;
    EXPECT_GT(dark, 100);
    EXPECT_EQ(empty.grid->most(6, 14, 70, 432, 180), 0.0f);

    Rig live;
    live.view->recording = true;
    live.draw();
    int lit = 0;
    for (int x = 20; x < 420; ++x) lit += live.grid->at(0, x, 125) > 0.45f;
    EXPECT_EQ(lit, 400);
}

TEST(RecordingView, HostileRecordViewsStayInsideTheTarget) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float v : {nan, std::numeric_limits<float>::infinity(), -1e30f, 1e30f}) {
        Rig rig;
        rig.view->level = rig.view->threshold = rig.view->secondsLeft = v;
        rig.view->frames = 0xFFFFFFFFu;
        rig.view->span = 0xFFFFFFFFu;
        rig.view->recording = true;
        // With low and high both at -128 the outline has no height and lies at the extreme of its
        // range.
        rig.view->low.fill(-128);
        rig.view->high.fill(-128);
        rig.draw();
        // The bad level, threshold and outline stay set for this second draw, which adds a zero
        // span and a huge scale. No pixels are checked; both draws just have to return.
        rig.view->span = 0;
        rig.canvas.scale = 1e7f;
        rig.draw();
        SUCCEED();
    }
}

TEST(CanvasText, FacesAreChosenByPixelSizeWithTiesToTheEarlierFace) {
    bool doubled = false;
    // Addresses are compared because the exact face matters, not one that looks alike. The flag
    // reports whether the choice came from the double-size set.
    EXPECT_EQ(&canvasFace(typeface::header, 1, doubled), &typeface::header);
    EXPECT_FALSE(doubled);
    EXPECT_EQ(&canvasFace(typeface::header, 2, doubled), &typeface2x::header);
    EXPECT_TRUE(doubled);
    EXPECT_EQ(&canvasFace(typeface::header, 1.6f, doubled), &typeface2x::small);
}

TEST(CanvasText, UnknownCharactersShowAsQuestionMarksAndRightAlignmentEndsAtX) {
    auto grid = std::make_unique<DrumInkGrid>();
    Canvas canvas;
    test::attach(canvas, *grid);
    EXPECT_EQ(canvas.textWidth(typeface::header, "a\tb"), canvas.textWidth(typeface::header, "a?b"));
    // 0xC3 opens a two-byte UTF-8 sequence; cut off by the end of the string, it still counts as
    // one question mark.
    EXPECT_EQ(canvas.textWidth(typeface::header, "a\xC3"), canvas.textWidth(typeface::header, "a?"));
    EXPECT_EQ(canvas.textWidth(typeface::header, ""), 0.0f);
    canvas.text(typeface::header, "REC", 5, 2, 300, 100, 1);
    const auto b = grid->bounds(5, 0.1f);
    EXPECT_LE(b[2], 301);
    EXPECT_GE(b[0], 300 - canvas.textWidth(typeface::header, "REC") - 1);
}

}  // namespace recording_view_test
}  // namespace kelvo::display::visuals::line
