// The pictures' placement: content boxes, the LFO weight, the FX mini graphs and the record strip.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "display/core/display.h"
#include "display/core/surface.h"
#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "display/pages/page_insets.h"
#include "display/pictures/sample_view.h"

namespace kelvo::display {
namespace page_insets_test {

using test::levelAt;
using test::litIn;

// Places pictures on the 480 by 240 screen and looks at the pixels that result. The box tests read
// rectangles straight from contentBox, with a State that points at a local Track and, for the
// weights, a MotionSnapshot. The drawing tests paint into a fresh Grey and then count lit pixels
// or read single levels in chosen rectangles. State holds plain pointers, so the song, track or
// recording has to outlive the draw, and edits made through the owner show up in the next draw.
TEST(ContentBox, EachKindHasItsBoxAndDrumsAlwaysTheirs) {
    Track t;
    State s;
    s.overrideTrack = &t;
    const visuals::Box organ = visuals::contentBox(s, 3);
    EXPECT_FLOAT_EQ(organ.x, 55);
    EXPECT_FLOAT_EQ(organ.width, 404);
    const visuals::Box sampler = visuals::contentBox(s, 10);
    EXPECT_FLOAT_EQ(sampler.y, 38);
    EXPECT_FLOAT_EQ(sampler.height, 152);
    // The same second argument, 3, gave x 55 above; once the track's kind is DRUMS it no longer
    // decides the box.
    t.kind = static_cast<std::uint8_t>(TrackKind::DRUMS);
    const visuals::Box drums = visuals::contentBox(s, 3);
    EXPECT_FLOAT_EQ(drums.x, 12);
    EXPECT_FLOAT_EQ(drums.height, 134);
}

TEST(ContentBox, AnalogWeightsMixTheFamilyBoxes) {
    Track t;
    auto m = std::make_unique<MotionSnapshot>();
    m->visual.kind = 0;
    m->visual.families[0].value = 1;
    m->visual.families[1].value = 1;
    State s;
    s.overrideTrack = &t;
    s.motion = m.get();
    // Weights are relative, not fractions: 1 and 1 sum to 2, so each family counts half, giving x
    // (17 + 44) / 2 = 30.5 and height (110 + 128) / 2 = 119.
    const visuals::Box b = visuals::contentBox(s, 0);
    EXPECT_FLOAT_EQ(b.x, (17 + 44) / 2.0f);
    EXPECT_FLOAT_EQ(b.height, (110 + 128) / 2.0f);
    m->visual.families.fill(Spring{});
    // A NaN weight must not spread into the box. With the other weights reset there is nothing
    // usable to mix, and the result is the plain box at x 17.
    m->visual.families[2].value = std::nanf("");
    const visuals::Box plain = visuals::contentBox(s, 0);
    EXPECT_FLOAT_EQ(plain.x, 17);
    EXPECT_FLOAT_EQ(plain.width, 441);
}

TEST(ContentBox, FmWidensWithTheLfoAimedAtTargetThree) {
    Track t;
    State s;
    s.overrideTrack = &t;
    EXPECT_FLOAT_EQ(visuals::contentBox(s, 1).x, 186);
    t.lfoTarget = 3;
    t.lfoDepth = 1;
    EXPECT_FLOAT_EQ(lfoTargetWeight(t), 1.0f);
    const visuals::Box wide = visuals::contentBox(s, 1);
    // The width grows by twice what x loses, so the box stays centred on 240: 186 + 108 / 2 = 240
    // when narrow and 68 + 344 / 2 = 240 when wide.
    EXPECT_FLOAT_EQ(wide.x, 186 - 118);
    EXPECT_FLOAT_EQ(wide.width, 108 + 236);
    t.lfoDepth = 0.07f;  // t = 0.5: smoothstep 0.5
    EXPECT_NEAR(lfoTargetWeight(t), 0.5f, 1e-5);
    // An unusable depth counts as no modulation, so the weight is exactly 0 and not NaN.
    t.lfoDepth = std::nanf("");
    EXPECT_EQ(lfoTargetWeight(t), 0.0f);
}

// A blank screen buffer with its Surface, two pixels to a byte, hence the row stride of 240 for
// 480 columns. The order of the members matters: surface takes pixels.data() while it is
// initialised, so pixels must be built first. A copy would have a surface that still draws into
// the source's buffer.
struct Grey {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenBytes, 0);
    Surface surface = screenSurface(pixels.data(), 1);
    int at(int x, int y) const { return levelAt(pixels.data(), 240, x, y); }
};

TEST(FxGraphs, TapsOfATwoBeatDelayStopAtTheLastTapColumn) {
    auto p = test::newSong();
    p->sends[0].type = 0;
    // Two beats put the taps 96 columns apart: the rectangles below start at 34, 130 and 226.
    p->sends[0].delay.time = 2;
    p->sends[0].delay.feedback = 0.5f;
    State s;
    s.project = p.get();
    s.page = kPageFx;
    Grey g;
    drawFxGraphs(g.surface, s);
    // Even taps rise above the baseline (row 116), odd ones hang below it.
    EXPECT_GT(litIn(g.pixels.data(), 240, 34, 70, 39, 112), 0);
    EXPECT_GT(litIn(g.pixels.data(), 240, 130, 121, 135, 160), 0);
    EXPECT_GT(litIn(g.pixels.data(), 240, 226, 70, 231, 112), 0);
    // The columns just right of the third tap stay dark. Ending at row 112 keeps the baseline at
    // row 116 out of the count.
    EXPECT_EQ(litIn(g.pixels.data(), 240, 240, 60, 260, 112), 0);
    // The clip returns to the whole surface.
    EXPECT_EQ(g.surface.clipX0, 0);
    EXPECT_EQ(g.surface.clipX1, 480);
    // Without feedback the first tap is the only one left. It needs a new Grey, because the
    // earlier taps are still lit in g.
    p->sends[0].delay.feedback = 0;
    Grey one;
    drawFxGraphs(one.surface, s);
    EXPECT_GT(litIn(one.pixels.data(), 240, 34, 70, 39, 112), 0);
    EXPECT_EQ(litIn(one.pixels.data(), 240, 130, 121, 135, 160), 0);
}

TEST(FxGraphs, TheSaturatorCurveSteepensWithSaturation) {
    auto p = test::newSong();
    State s;
    s.project = p.get();
    // Changes the song in place, which the draw sees through s.project, and returns the topmost
    // row of column 424 with a level of 10 or more. Rows count downwards, so a smaller result
    // means a higher curve; 240 means that no row qualified.
    auto at = [&](float saturation) {
        p->saturation = saturation;
        Grey g;
        drawFxGraphs(g.surface, s);
        // Rows lit in the curve's column a quarter of the way from the centre.
        int top = 240;
        for (int y = 80; y < 152; ++y)
            if (g.at(424, y) >= 10) top = std::min(top, y);
        return top;
    };
    EXPECT_LT(at(1), at(0));
}

TEST(RecordStrip, ShowsStopWhileArmedAndNothingWithoutARecording) {
    Track t;
    t.engine = static_cast<std::uint8_t>(SynthKind::SAMPLER);
    auto r = std::make_unique<RecordView>();
    r->active = true;
    r->armed = true;
    State s;
    s.overrideTrack = &t;
    Grey none;
    // The recording exists and is active, but s.recordView is not set yet, so the strip must leave
    // the whole screen dark.
    drawRecordStrip(none.surface, s);
    EXPECT_EQ(litIn(none.pixels.data(), 240, 0, 0, 480, 240), 0);
    s.recordView = r.get();
    Grey armed;
    drawRecordStrip(armed.surface, s);
    EXPECT_GE(armed.at(24, 216), 14);  // the red dot at full coverage
    EXPECT_GT(litIn(armed.pixels.data(), 240, 37, 210, 70, 222), 5);
    // Rows above 196 stay untouched, so the strip keeps to the bottom of the screen.
    EXPECT_EQ(litIn(armed.pixels.data(), 240, 0, 0, 480, 196), 0);
    r->armed = false;
    Grey idle;
    drawRecordStrip(idle.surface, s);
    // The label is told apart by its number of lit pixels, not by reading it: another word in the
    // same rectangle lights another count.
    EXPECT_NE(litIn(idle.pixels.data(), 240, 37, 210, 70, 222), litIn(armed.pixels.data(), 240, 37, 210, 70, 222));
}

TEST(SoundInset, WithTextThePictureStaysInsideItsBox) {
    auto p = test::newSong();
    for (int track : {0, 1}) {
        State s;
        s.project = p.get();
        s.track = track;
        Grey g;
        drawSoundInset(g.surface, s);
        const int inside = litIn(g.pixels.data(), 240, 12, 38, 468, 191);
        EXPECT_GT(inside, 0) << track;
        // Equal counts for the box and the whole screen mean that no pixel outside columns 12 to
        // 467 and rows 38 to 190 is lit.
        EXPECT_EQ(litIn(g.pixels.data(), 240, 0, 0, 480, 240), inside) << track;
    }
}

}  // namespace page_insets_test
}  // namespace kelvo::display
