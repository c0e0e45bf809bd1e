// The WAVETABLE prism picture: ruler beams, needle, prism face, lens, notes and rays, checked by ink.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/core/canvas.h"
#include "display/pictures/line_visuals.h"
#include "display/pictures/wavetable_picture.h"
#include "ink_grid.h"

namespace kelvo::display::visuals::line {
namespace wave_picture_test {

using test::InkGrid;

// The common start for these tests: it has no notes, so the picture shows its resting beam at
// pitch 60 until addNote is called. Each test then changes only the fields it is about.
LineFrame waveFrame() {
    LineFrame f;
    f.macros = {0.4f, 0.5f, 0.3f, 0.5f};
    f.visibility = 1;
    f.energy = 0.8f;
    f.attack = 0.002f;
    f.pitch = 60;
    f.cutoff = 20000;
    return f;
}

// Appends at waveNoteCount and raises it. The array's length isn't checked, so a test must not add
// more notes than it holds.
void addNote(LineFrame& f, float pitch, float level, float age = 1, float velocity = 0.8f) {
    f.waveNotes[f.waveNoteCount++] = {pitch, level, age, velocity};
}

// Every call draws on a fresh grid, so two results can be compared without ink left from an
// earlier frame.
std::unique_ptr<InkGrid> drawn(const LineFrame& f) {
    auto g = std::make_unique<InkGrid>();
    Canvas c = test::canvasOn(*g);
    drawWavetable(c, f);
    return g;
}

TEST(WavePicture, RestingBeamIsFaintAndHasNoSourceMarks) {
    const auto g = drawn(waveFrame());
    // Pitch 60 sits at y 98.4.
    EXPECT_NEAR(g->peak(6, 50, 97, 80, 99), 0.35f, 0.05f);
    // This box covers the place where a played note puts its source tick and onset ring.
    EXPECT_EQ(g->lit(5, 20, 90, 45, 106, 0.001f), 0);
    EXPECT_GT(g->peak(0, 26, 131, 40, 132), 0.5f);  // the ruler
    EXPECT_GT(g->lit(6, 280, 60, 365, 140), 0);     // the resting rays still reach the eye
}

// Pitch 48 sits at 132 - 12 x 1.4 = 115.2, inside the rows 114 to 116 looked at here.
TEST(WavePicture, NotesWithoutLightAreSkipped) {
    for (float visibility : {0.0f, 1.0f}) {
        LineFrame f = waveFrame();
        f.visibility = visibility;
        addNote(f, 48, 0.8f);
        const auto g = drawn(f);
        const bool beam = g->peak(6, 50, 114, 90, 116) > 0.3f;
        EXPECT_EQ(beam, visibility > 0);
        EXPECT_EQ(g->peak(5, 27, 114, 39, 116) > 0.3f, visibility > 0);  // the source tick
        // The resting beam would be at 98.4. It stays away even at visibility 0, because the frame
        // has a note, though an unseen one.
        EXPECT_EQ(g->lit(6, 50, 96, 90, 100, 0.01f), 0);                 // no resting beam
    }
}

// The quietest note is added first, so keeping the first three instead of the loudest three would
// show pitch 40 and lose pitch 70.
TEST(WavePicture, OnlyTheThreeLoudestNotesAreDrawn) {
    LineFrame f = waveFrame();
    addNote(f, 40, 0.2f);
    addNote(f, 50, 0.9f);
    addNote(f, 60, 0.6f);
    addNote(f, 70, 0.8f);
    const auto g = drawn(f);
    EXPECT_EQ(g->lit(6, 50, 125, 90, 127, 0.05f), 0);  // pitch 40 at y 126.4
    EXPECT_GT(g->peak(6, 50, 111, 90, 113), 0.5f);     // 50 at 112.4
    EXPECT_GT(g->peak(6, 50, 97, 90, 99), 0.5f);       // 60 at 98.4
    EXPECT_GT(g->peak(6, 50, 83, 90, 85), 0.5f);       // 70 at 84.4
}

// The ruler climbs 1.4 per semitone from 132 at pitch 36. Pitch 20 would reach 154.4 and is held
// at 137; pitch 100 would reach 42.4 and is held at 63. NaN goes to the low end.
TEST(WavePicture, BeamHeightsClampToTheRuler) {
    EXPECT_FLOAT_EQ(rulerY(36), 132);
    EXPECT_FLOAT_EQ(rulerY(20), 137);
    EXPECT_FLOAT_EQ(rulerY(100), 63);
    EXPECT_FLOAT_EQ(rulerY(NAN), 137);
    EXPECT_FLOAT_EQ(rulerY(-1), 137);
    EXPECT_FLOAT_EQ(rulerY(1e30f), 63);
}

TEST(WavePicture, PositionTiltsNeedleToTheOuterTicks) {
    for (float position : {0.0f, 1.0f}) {
        LineFrame f = waveFrame();
        f.macros[1] = position;
        const auto g = drawn(f);
        // The angle swings 0.35 to either side of straight down, as y grows downwards. Position 0
        // gives 1.22, so the tip is near (167, 153) and its mirror near (128, 153); position 1
        // swaps the two.
        const float a = 1.5707963f + 0.7f * (position - 0.5f);
        const float mirror = 3.1415927f - a;
        const int x = static_cast<int>(148 + 57 * std::cos(a)), y = static_cast<int>(100 + 57 * std::sin(a));
        const int mx = static_cast<int>(148 + 57 * std::cos(mirror));
        // One pixel of slack on each side absorbs the cut to whole numbers.
        EXPECT_GT(g->peak(2, x - 1, y - 1, x + 1, y + 1), 0.5f) << position;
        EXPECT_EQ(g->peak(2, mx - 1, y - 1, mx + 1, y + 1), 0.0f) << position;
    }
}

// Largest distance of a right-face point from the straight face.
float faceBulge(float table) {
    LineFrame f = waveFrame();
    f.macros[0] = table;
    f.macros[1] = 0.5f;
    float p[40];
    EXPECT_EQ(prismOutline(p, f, PrismLayout{}, 1), 20);
    // The outline holds 20 points as x, y pairs. The right face runs from point 2, at p[4], to
    // point 19, at p[38].
    const float ax = p[4], ay = p[5], bx = p[38], by = p[39];
    const float len = std::hypot(bx - ax, by - ay);
    float most = 0;
    // The cross product over the face's length is the distance from the straight line. Its
    // absolute value counts dents and bulges alike, and the two end points give 0.
    for (int i = 2; i < 20; ++i)
        most = std::max(most, std::fabs((bx - ax) * (ay - p[2 * i + 1]) - (ax - p[2 * i]) * (by - ay)) / len);
    return most;
}

// TABLE is tried in steps of a third, and each step has its own face: straight, teeth, one bulge,
// three bumps.
TEST(WavePicture, TableShapesThePrismFace) {
    EXPECT_NEAR(faceBulge(0), 0, 1e-3);
    EXPECT_NEAR(faceBulge(2.0f / 3), 6.47f, 0.05f);  // one bulge
    EXPECT_NEAR(faceBulge(1), 3.4f, 0.1f);           // three bumps
    EXPECT_GT(faceBulge(1.0f / 3), 0.8f);            // teeth
    EXPECT_LT(faceBulge(1.0f / 3), 1.9f);
    float p[40];
    LineFrame f = waveFrame();
    f.macros = {0, 0.5f, 0, 0};
    prismOutline(p, f, PrismLayout{}, 1.5f);
    EXPECT_FLOAT_EQ(p[0], 148 - 20);
    EXPECT_FLOAT_EQ(p[1], 100 + 63);
}

TEST(WavePicture, WarpRipplesTheLens) {
    const auto asymmetry = [](float warp) {
        LineFrame f = waveFrame();
        f.macros[2] = warp;
        const auto g = drawn(f);
        float most = 0;
        // Column x is compared with 523 - x, so the mirror axis is at 261.5: 245 pairs with 278,
        // and 261 with 262. A lens without ripples matches its mirror image almost exactly.
        for (int y = 50; y < 150; ++y)
            for (int x = 245; x < 262; ++x) most = std::max(most, std::fabs(g->at(3, x, y) - g->at(3, 523 - x, y)));
        return most;
    };
    EXPECT_LT(asymmetry(0), 0.02f);
    EXPECT_GT(asymmetry(1), 0.3f);
}

// The ring's top is at 98.4 - 7 = 91.4, within rows 90 to 92, so the beam can't be mistaken for
// it. The two attacks lie on either side of the 0.1 used in the check.
TEST(WavePicture, SlowAttackRemovesTheOnsetRing) {
    for (float attack : {0.002f, 0.2f}) {
        LineFrame f = waveFrame();
        f.attack = attack;
        addNote(f, 60, 1, 0.1f, 1);
        const auto g = drawn(f);
        // Ring of radius 7 about (40, 98.4): its top sits off the beam.
        EXPECT_EQ(g->peak(5, 38, 90, 42, 92) > 0.1f, attack < 0.1f) << attack;
    }
}

// The cutoff stays at 20000 for both types. Harmonic 16 of note 48 is only near 2.1 kHz, so the
// low-pass lets the partials through and the high-pass stops them.
TEST(WavePicture, FilterPassesOrStopsTheRays) {
    LineFrame f = waveFrame();
    addNote(f, 48, 1);
    f.filterType = 1;
    const auto open = drawn(f);
    EXPECT_GT(open->lit(6, 290, 60, 360, 140), 20);
    EXPECT_GT(open->lit(5, 420, 68, 446, 132), 0);  // spots on the retina
    f.filterType = 2;                               // high-pass above every partial
    const auto shut = drawn(f);
    EXPECT_EQ(shut->lit(6, 290, 60, 360, 140, 0.01f), 0);
    EXPECT_EQ(shut->lit(5, 290, 60, 446, 140, 0.01f), 0);
    EXPECT_GT(shut->lit(6, 190, 60, 240, 140), 0);  // the rays still run to the marker
}

// Kind 4 must give the same ink as a direct drawWavetable call, which also needs one frame to draw
// the same way twice. Kind 3 is judged only by the ink in the rotor's area.
TEST(WavePicture, DispatchDrawsTheWavetableAndOrganKinds) {
    LineFrame f = waveFrame();
    addNote(f, 55, 0.9f);
    auto a = std::make_unique<InkGrid>(), b = std::make_unique<InkGrid>();
    Canvas ca = test::canvasOn(*a), cb = test::canvasOn(*b);
    drawWavetable(ca, f);
    drawEngine(cb, f, 4);
    EXPECT_EQ(a->inks, b->inks);
    auto o = std::make_unique<InkGrid>();
    Canvas co = test::canvasOn(*o);
    drawEngine(co, f, 3);
    EXPECT_GT(o->lit(3, 370, 75, 440, 150), 100);  // the rotor, not the stand-in box
}

}  // namespace wave_picture_test
}  // namespace kelvo::display::visuals::line
