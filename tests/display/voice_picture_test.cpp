// The VOICE picture: the mouth shape from the vowel table and the envelope, the sheet's profile
// and line heights, and the picture's lips, hum, teeth, pitch dots and trace; written as a PNG.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/engine_ink_grid.h"
#include "display/pictures/line_visuals.h"
#include "display/pictures/voice_picture.h"
#include "page_png.h"
#include "support/alloc_counter.h"

namespace kelvo::display::visuals::line {
namespace voice_picture_test {

using test::EngineInkGrid;

// Follows the VOICE picture through its three stages. mouthShape and mouthShapes turn knobs, note
// and vowel shift into sizes in pixels, voiceProfile spreads those mouths over the columns of a
// line sheet, and voiceRowY reads the height of a line from it. drawVoice is then checked by
// looking for inks at the places these numbers predict. The frames hold bare pointers to trace and
// particles, so the tests keep those buffers alive until the drawing is done.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::array<float, 4> knobs(float breath, float vowel, float bite, float body) { return {breath, vowel, bite, body}; }

// The jaw, the lips and the sounding flag keep their defaults. Presence 1 makes the mouth count as
// shown, and age 9 is long past the opening at a note's start.
LineFrame::Mouth closedMouth(float place = 240) {
    LineFrame::Mouth m;
    m.presence = 1;
    m.place = place;
    m.age = 9;
    return m;
}

// Mouth 0 is the one mouth set up, and mono is on. Tests with several mouths have to clear mono
// and fill the others themselves.
LineFrame voiceFrame(float breath, float vowel, float bite, float body) {
    LineFrame f;
    f.macros = {breath, vowel, bite, body};
    f.visibility = 1;
    f.mouths[0] = closedMouth();
    f.mono = 1;
    return f;
}

TEST(MouthShapeValues, VowelSweepsTheTableRows) {
    struct Case {
        // Width and spread are in units of the scale, 58 below: a width of 0.40 is a half width of
        // 23.2 px. The pinch has no unit and is 0.95 less 0.4 times the table's value.
        float vowel, shift, width, pinch, spread;
    } cases[] = {
        {0, 0, 0.40f, 0.95f - 0.4f * 1.00f, -0.04f},  // the u end
        {1, 0, 1.00f, 0.95f - 0.4f * 0.10f, 0.28f},   // the i end
        {0.5f, 0, 0.80f, 0.95f - 0.4f * 0.50f, 0.02f},
        {0.625f, 0, 0.88f, 0.95f - 0.4f * 0.36f, 0.12f},   // halfway between rows 2 and 3
        {0.3f, 0.2f, 0.80f, 0.95f - 0.4f * 0.50f, 0.02f},  // the shift adds to the knob
        {0.2f, -0.7f, 0.40f, 0.95f - 0.4f * 1.00f, -0.04f},
        {kNaN, 0, 0.40f, 0.95f - 0.4f * 1.00f, -0.04f},
    };
    for (const Case& c : cases) {
        // Knob and shift are added and held to 0..1, then spread over five table rows. 0.625 * 4 =
        // 2.5 lands halfway between rows 2 and 3, and 0.2 - 0.7 ends at row 0. A NaN knob counts
        // as 0.
        const MouthShape s = mouthShape(knobs(0, c.vowel, 0, 0), closedMouth(), c.shift, 0, 0, 58);
        EXPECT_NEAR(s.halfWidth, 58 * c.width, 1e-4f) << c.vowel << " " << c.shift;
        EXPECT_NEAR(s.pinch, c.pinch, 1e-5f) << c.vowel;
        EXPECT_NEAR(s.smile, 58 * c.spread, 1e-4f) << c.vowel;
        EXPECT_EQ(s.opening, 0);
    }
}

TEST(MouthShapeValues, TheNoteEnvelopeOpensTheMouth) {
    struct Case {
        float age;
        bool sounding;
        // The opening comes from the note's age alone, as the jaw is left at its default. It peaks
        // near 0.22 shortly after the start; a silent mouth and a negative, late or NaN age give
        // 0.
        float opening;
    } cases[] = {{0, true, 0}, {0.053f, true, 0.22f}, {3, true, 0}, {-1, true, 0}, {0.053f, false, 0}, {kNaN, true, 0}};
    for (const Case& c : cases) {
        LineFrame::Mouth m = closedMouth();
        m.age = c.age;
        m.velocity = 1;
        m.sounding = c.sounding;
        EXPECT_NEAR(mouthShape(knobs(0, 0.5f, 0, 0), m, 0, 0, 0, 58).opening, c.opening, 2e-3f) << c.age;
    }
    LineFrame::Mouth wide = closedMouth();
    // Age 9 adds nothing to the opening, so the jaw alone runs into the cap of 1.15.
    wide.jaw = 1.8f;
    wide.sounding = 1;
    EXPECT_EQ(mouthShape(knobs(0, 0.5f, 0, 0), wide, 0, 0, 0, 58).opening, 1.15f) << "capped";
}

TEST(MouthShapeValues, BreathOpensASlitInAClosedMouthAndRippleNeedsSound) {
    for (float B : {0.0f, 0.4f, 1.0f})
        for (float D : {0.0f, 1.0f}) {
            const MouthShape s = mouthShape(knobs(B, 0.3f, 0, D), closedMouth(), 0, 1, 5, 58);
            // The slit is there although the opening is 0, so the lips do not fall onto one line.
            // BREATH 0.4 gives 58 * 0.028 = 1.62 px above, and with BODY 1 below it 1.15 * 58 *
            // 0.036 = 2.40 px.
            EXPECT_NEAR(s.upper, 58 * (0.012f + 0.04f * B), 1e-4f);
            EXPECT_NEAR(s.lower, (0.85f + 0.3f * D) * 58 * (0.016f + 0.05f * B), 1e-4f);
            EXPECT_EQ(s.ripple, 0) << "a silent mouth does not quiver";
        }
    LineFrame::Mouth singing = closedMouth();
    singing.sounding = 1;
    // The same quiver of 1 that did nothing to a silent mouth gives 0.035 * 58 = 2.03 px once it
    // sounds.
    EXPECT_NEAR(mouthShape(knobs(0, 0, 0, 0), singing, 0, 1, 0, 58).ripple, 0.035f * 58, 1e-5f);
    // NaN in the shift and in the phase input must still give a finite phase, here -695.
    EXPECT_NEAR(mouthShape(knobs(0, 0, 0, 0), singing, kNaN, 0, kNaN, 58).ripplePhase, -23 - 7 * 96, 1e-3f);
    LineFrame::Mouth lost = closedMouth(kNaN);
    // A mouth with a NaN place goes to x 12, the first column of the sheet.
    EXPECT_EQ(mouthShape(knobs(0, 0, 0, 0), lost, 0, 0, 0, 58).x, 12);
}

TEST(MouthShapeValues, MonoShapesOneMouthAndPolyShrinksThemAll) {
    LineFrame f = voiceFrame(0.5f, 0.5f, 0, 0);
    // Places mouths 1 to 4 at x 160, 220, 280 and 340. They are present from the start, so mono is
    // what hides them in the first count.
    for (int k = 1; k < 5; ++k) f.mouths[k] = closedMouth(100.0f + 60 * k);
    MouthShape out[5];
    EXPECT_EQ(mouthShapes(f, out), 1);
    EXPECT_EQ(out[0].scale, 58);
    f.mono = 0;
    EXPECT_EQ(mouthShapes(f, out), 5);
    // Five mouths share the sheet at 58 / 1.96 = 29.6 instead of 58, and mouth 0 shrinks along
    // with the others.
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(out[k].scale, 58 / 1.96f, 1e-4f);
    // A presence this small counts as absent. The output has no gap for it: mouth 4 moves up into
    // slot 3.
    f.mouths[3].presence = 0.001f;
    EXPECT_EQ(mouthShapes(f, out), 4);
    EXPECT_EQ(out[3].x, f.mouths[4].place) << "mouth 0 first, then the accepted mouths in order";
}

TEST(VoiceField, AFlatSheetWithoutMouths) {
    VoiceProfile p;
    // With a count of 0 the pointer may be null.
    voiceProfile(p, nullptr, 0);
    for (float x : {-50.0f, 12.0f, 131.0f, 240.0f, 468.0f, 900.0f}) {
        EXPECT_NEAR(voiceRowY(p, 0, x), 43.3f, 1e-4f) << x;
        EXPECT_NEAR(voiceRowY(p, 21, x), 156.7f, 1e-4f) << x;
        EXPECT_NEAR(voiceRowY(p, 10, x), 97.3f, 1e-4f) << x;
        EXPECT_NEAR(voiceRowY(p, 11, x), 102.7f, 1e-4f) << x;
    }
}

TEST(VoiceField, AMouthOpensItsCentreBulgesItsSidesAndLeavesTheRestFlat) {
    LineFrame::Mouth m = closedMouth();
    m.jaw = m.lips = 0.8f;
    m.sounding = 1;
    const MouthShape s = mouthShape(knobs(0.5f, 0.5f, 0, 1), m, 0, 0, 0, 58);
    VoiceProfile p;
    voiceProfile(p, &s, 1);
    // Columns are 2 px apart and start at x 12: (240 - 12) / 2 = 114.
    const int centre = 114;  // x 240
    EXPECT_FLOAT_EQ(p.weight[centre], 1);
    // The middle of a mouth is not drawn sideways, so the pull is zero there while the weight is
    // full.
    EXPECT_FLOAT_EQ(p.pull[centre], 0);
    EXPECT_FLOAT_EQ(p.upperOpen[centre], s.upper);
    EXPECT_FLOAT_EQ(p.lowerOpen[centre], s.lower);
    EXPECT_GT(p.chinLift[centre], 0);
    // Between one and 1.25 half widths: bulge and chin, no opening, no ripple.
    const int side = centre + static_cast<int>(std::ceil(1.1f * s.halfWidth / 2));
    EXPECT_EQ(p.upperOpen[side], 0);
    EXPECT_EQ(p.rippleOffset[side], 0);
    EXPECT_GT(p.upperBulge[side], 0);
    EXPECT_GT(p.chinLift[side], 0);
    // Beyond 1.25 half widths the sheet is flat.
    const int far = centre + static_cast<int>(std::ceil(1.26f * s.halfWidth / 2));
    EXPECT_EQ(p.upperBulge[far], 0);
    EXPECT_EQ(p.weight[far], 0);
    EXPECT_NEAR(voiceRowY(p, 3, 12 + 2.0f * far), 100 + (3 - 10.5f) * 5.4f, 1e-4f);
    EXPECT_LT(voiceRowY(p, 10, 240), 97.3f - 0.9f * s.upper);
    EXPECT_GT(voiceRowY(p, 11, 240), 102.7f + 0.9f * s.lower);
    // Outside the columns the first and last column are read.
    EXPECT_EQ(voiceRowY(p, 10, -20), voiceRowY(p, 10, 12));
    EXPECT_EQ(voiceRowY(p, 10, 700), voiceRowY(p, 10, 468));
}

struct Drawn {
    std::unique_ptr<EngineInkGrid> grid = std::make_unique<EngineInkGrid>();
    // The canvas lives only during this constructor, and the grid keeps the result. Changing the
    // frame or its buffers afterwards does not alter what was drawn.
    explicit Drawn(const LineFrame& f) {
        auto c = test::canvasFor(*grid);
        drawVoice(*c, f);
    }
    float at(int ink, float x, float y, int r = 1) const { return grid->near(ink, x, y, r); }
};

TEST(VoicePicture, AClosedSilentMouthIsAFlatSheetWithLipsAtTheMouth) {
    const Drawn d(voiceFrame(0, 0, 0, 0));
    const EngineInkGrid& g = *d.grid;
    EXPECT_GT(d.at(6, 240, 43.3f), 0.05f) << "top line";
    EXPECT_GT(d.at(6, 240, 156.7f), 0.02f) << "bottom line";
    // The top line lies at 43.3 and the bottom one at 156.7, so these two bands must stay empty
    // while the sheet is flat.
    EXPECT_EQ(g.peak(6, 0, 0, 479, 38), 0);
    EXPECT_EQ(g.peak(6, 0, 162, 479, 168), 0);
    EXPECT_GT(d.at(2, 240, 96.4f), 0.5f) << "the upper lip";
    EXPECT_GT(d.at(2, 240, 103.6f), 0.5f) << "the lower lip";
    EXPECT_EQ(g.peak(2, 0, 0, 200, 239), 0) << "no lips away from the mouth";
    EXPECT_EQ(g.covered(1), 0) << "no hum without breath";
    EXPECT_EQ(g.covered(4), 0) << "no chin without body";
    EXPECT_EQ(g.covered(3), 0) << "no teeth without bite";
    // A silent mouth keeps a dim pitch dot on the ruler. The band above it must be free of ink 5,
    // which also draws the voice line.
    EXPECT_NEAR(d.at(5, 240, 172), 0.3f, 0.02f) << "one pitch dot";
    EXPECT_EQ(g.peak(5, 0, 0, 479, 165), 0) << "no voice line without an opening";
    EXPECT_GT(d.at(0, 48, 172), 0.4f);
    EXPECT_GT(d.at(0, 432, 170), 0.4f);
    EXPECT_GT(d.at(0, 300, 172), 0.4f);
}

TEST(VoicePicture, BreathHumsBesideAClosedMouthAndFadesAway) {
    const Drawn d(voiceFrame(1, 0, 0, 0));
    // The two windows mirror each other around x 240. VOWEL 0 makes a half width of 23.2 px, so
    // both lie outside the lips, where the hum should be strongest.
    const float nearLeft = d.grid->peak(1, 188, 94, 196, 104), nearRight = d.grid->peak(1, 284, 94, 292, 104);
    const float far = d.grid->peak(1, 80, 94, 90, 104);
    EXPECT_GT(nearLeft, 0.3f);
    EXPECT_GT(nearRight, 0.3f);
    // The hum fades with distance, so the far window must fall clearly below the near one rather
    // than just differ from it.
    EXPECT_LT(far, 0.6f * nearLeft);
    EXPECT_EQ(d.grid->peak(1, 0, 0, 479, 85), 0) << "only the middle pair hums";
}

TEST(VoicePicture, BiteSetsTheTeeth) {
    for (float bite : {0.0f, 0.005f, 0.3f, 1.0f}) {
        LineFrame f = voiceFrame(0.5f, 1, bite, 0);
        // The mouth has to be open and sounding, so that the gap between the lips leaves room for
        // the teeth.
        f.mouths[0].jaw = f.mouths[0].lips = 0.8f;
        f.mouths[0].sounding = 1;
        const Drawn d(f);
        int teeth = 0;
        bool inTooth = false;
        for (int x = 150; x < 330; ++x) {
            const bool lit = d.grid->peak(3, x, 80, x, 120) > 0.15f;
            // Counts the step from dark to lit, so a tooth several columns wide counts once.
            teeth += lit && !inTooth;
            inTooth = lit;
        }
        // From the first visible bite on there are nine teeth plus up to six more: 0.3 gives
        // round(1.8) + 9 = 11, and 1 gives 15. At 0.005 the bite is still too small to show any.
        const int expected = bite <= 0.005f ? 0 : static_cast<int>(std::round(6 * bite)) + 9;
        EXPECT_EQ(teeth, expected) << bite;
    }
}

TEST(VoicePicture, PitchDotsFollowThePitchAndMonoShowsOnlyMouthZero) {
    LineFrame f = voiceFrame(0, 0, 0, 0);
    // The ruler puts pitch 60 at x 240 and moves 8 px per semitone, so 72 lands at 336. Pitches
    // under 33 are held at 33, which is 240 - 27 * 8 = 24.
    f.mouths[0].pitch = 30;
    f.mouths[2] = closedMouth(330);
    f.mouths[2].pitch = 72;
    // Mouth 2 is sounding and open, so mono is the only thing that can hide it in the first
    // drawing.
    f.mouths[2].sounding = 1;
    f.mouths[2].jaw = 1;
    {
        const Drawn d(f);
        EXPECT_GT(d.at(5, 24, 172), 0.25f) << "below 33 the dot sits left of the ruler";
        EXPECT_EQ(d.at(5, 336, 172, 3), 0) << "mono: mouth 2 is not shown";
    }
    f.mono = 0;
    const Drawn d(f);
    EXPECT_GT(d.at(5, 336, 172), 0.9f) << "a sounding, open mouth's dot is bright";
    EXPECT_GT(d.grid->peak(2, 290, 80, 370, 120), 0.3f) << "and its lips are drawn";
}

TEST(VoicePicture, ANaNTraceSampleSitsOnTheCentre) {
    std::vector<float> trace(kTraceLength), broken(kTraceLength);
    for (int i = 0; i < kTraceLength; ++i) trace[i] = broken[i] = 0.6f * std::sin(i * 0.4f);
    // The two traces differ in sample 60 alone. A zero there lies on the centre, which is where a
    // NaN has to end up.
    trace[60] = 0;
    broken[60] = kNaN;
    LineFrame f = voiceFrame(0.6f, 0.5f, 0, 0.3f);
    f.mouths[0].jaw = f.mouths[0].lips = 1.2f;
    f.mouths[0].sounding = 1;
    f.trace = trace.data();
    const Drawn zero(f);
    f.trace = broken.data();
    const Drawn nan(f);
    EXPECT_GT(zero.grid->covered(5, 0.1f), 30) << "the trace fills the open mouth";
    // Compares complete ink planes, so a NaN that touched any pixel of any ink would show up.
    for (int i = 0; i < kInkCount; ++i) EXPECT_EQ(zero.grid->inks[i], nan.grid->inks[i]) << "ink " << i;
    // A full negative swing would have drawn differently.
    trace[60] = -1;
    // Proves that sample 60 takes part in the picture. If it were not drawn, the equality above
    // would hold for any value.
    f.trace = trace.data();
    const Drawn swing(f);
    EXPECT_NE(swing.grid->inks[5], zero.grid->inks[5]);
}

TEST(VoicePicture, StreaksRunAlongTheirLineAndStopBeforeTheNextMouth) {
    LineFrame f = voiceFrame(0, 0.5f, 0, 0);  // no hum: all ink 1 is the streak
    f.mono = 0;
    f.mouths[0].place = 200;
    f.mouths[1] = closedMouth(320);
    std::array<VisualMotion::Particle, 48> particles{};
    VisualMotion::Particle& p = particles[0];
    p.x = 230;
    p.y = 10;
    p.vx = 400;  // would run far past the next mouth
    p.age = 0.3f;
    p.life = 0.4f;
    p.size = 200;
    p.strength = 1;
    // Kind 1 makes the particle a streak along its line.
    p.kind = 1;
    f.particles = particles.data();
    const Drawn d(f);
    MouthShape shapes[5];
    // Fatal on purpose, because shapes[1] is read next and is filled only if both mouths were
    // accepted.
    ASSERT_EQ(mouthShapes(f, shapes), 2);
    // The streak has to end 1.15 half widths before the next mouth's middle. The checks below stay
    // 2 to 3 px away from that edge on either side, which leaves room for soft ends.
    const float stop = shapes[1].x - 1.15f * shapes[1].halfWidth;
    EXPECT_GT(d.grid->peak(1, 240, 85, static_cast<int>(stop) - 2, 99), 0.2f);
    EXPECT_EQ(d.grid->peak(1, static_cast<int>(stop) + 3, 0, 479, 239), 0);
    // Rows from 101 down lie below the centre at y 100, so nothing may reach the lower half.
    EXPECT_EQ(d.grid->peak(1, 0, 101, 479, 239), 0) << "it runs along row 10, above the centre";
}

TEST(VoicePicture, TheSoundDispatchDrawsItForItsKind) {
    const LineFrame f = voiceFrame(0.6f, 0.4f, 0.5f, 0.5f);
    const Drawn direct(f);
    auto dispatched = std::make_unique<EngineInkGrid>();
    auto c = test::canvasFor(*dispatched);
    drawEngine(*c, f, 6);
    // Two empty grids would be equal as well, so the direct drawing must first show that it has
    // content.
    EXPECT_GT(direct.grid->covered(6), 100);
    for (int i = 0; i < kInkCount; ++i) EXPECT_EQ(direct.grid->inks[i], dispatched->inks[i]) << "ink " << i;
}

TEST(VoicePicture, DrawingAllocatesNothing) {
    LineFrame f = voiceFrame(1, 0.7f, 1, 1);
    // Five mouths, a full trace and 48 particles of two kinds put the heavier paths of the drawing
    // under the count.
    f.mono = 0;
    for (int k = 1; k < 5; ++k) {
        f.mouths[k] = closedMouth(60.0f + 90 * k);
        f.mouths[k].jaw = 0.7f;
        f.mouths[k].sounding = 1;
    }
    std::vector<float> trace(kTraceLength, 0.4f);
    f.trace = trace.data();
    std::array<VisualMotion::Particle, 48> particles{};
    for (int i = 0; i < 48; ++i)
        particles[i] = {40.0f + 9 * i,
                        static_cast<float>(i % 22),
                        60,
                        0,
                        0.1f,
                        0.3f,
                        20,
                        1,
                        static_cast<std::uint8_t>(i % 2 ? 1 : 4)};
    f.particles = particles.data();
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    // The first draw may set things up once; the scope opened after it counts the repeat alone.
    drawVoice(*canvas, f);
    kelvo::test::AllocationScope scope;
    drawVoice(*canvas, f);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(VoicePicture, BrokenValuesNeverReachTheCanvas) {
    for (float v : {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.0f, 0.5f}) {
        LineFrame f;
        f.macros = {v, v, v, v};
        f.visibility = f.vowelMod = f.quiver = f.bendSemis = v;
        f.mono = 0;
        // The numeric fields take the broken value in turn, while the ninth field is held at 1.
        for (auto& m : f.mouths) m = {v, v, v, v, v, v, v, v, 1};
        std::vector<float> trace(kTraceLength, v);
        f.trace = trace.data();
        std::array<VisualMotion::Particle, 48> particles{};
        // The kind is a small integer that cannot hold NaN or infinity. It stays at 1, so the
        // broken positions and speeds go through the streak code.
        for (auto& p : particles) p = {v, v, v, v, v, v, v, v, 1};
        f.particles = particles.data();
        auto g = std::make_unique<EngineInkGrid>();  // asserts every span's strength is finite and in 0..1
        auto canvas = test::canvasFor(*g);
        drawVoice(*canvas, f);
        // The ruler does not depend on the mouths, and it must show even when the visibility
        // itself is 0 or NaN.
        EXPECT_GT(g->covered(0), 100) << v << ": the ruler still stands";
        if (HasFatalFailure()) return;
    }
}

TEST(VoicePicture, WrittenAsAPng) {
    test::ColourPage page;
    Canvas* c = &page.canvas;
    LineFrame f = voiceFrame(0.7f, 0.55f, 0.6f, 0.7f);
    f.mono = 0;
    f.quiver = 0.4f;
    f.bendSemis = 0.3f;
    const float places[3] = {170, 260, 340};
    const float jaws[3] = {0.9f, 0.5f, 0.05f};
    // The mouths are filled out of order: slot 1 stands at x 340 and slot 2 at 260. The picture
    // therefore also covers slots that do not run from left to right.
    const int order[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        LineFrame::Mouth& m = f.mouths[order[i]];
        m = closedMouth(places[i]);
        m.jaw = m.lips = m.corner = jaws[i];
        // The third mouth is silent and almost closed, which sets it beside two singing ones.
        m.sounding = i < 2;
        m.age = 0.04f + 0.2f * i;
        m.velocity = 0.9f;
        m.pitch = 52.0f + 7 * i;
    }
    std::vector<float> trace(kTraceLength);
    for (int i = 0; i < kTraceLength; ++i) trace[i] = 0.7f * std::sin(i * 0.5f) * std::sin(i * 0.05f);
    f.trace = trace.data();
    std::array<VisualMotion::Particle, 48> particles{};
    // Only eight of the 48 particles are set, and the rest stay zero. They leave the mouth at x
    // 170 on both sides, odd ones to the right and even ones to the left.
    for (int i = 0; i < 8; ++i)
        particles[i] = {i % 2 ? 205.0f : 135.0f,
                        9.0f + i % 3,
                        i % 2 ? 30.0f : -90.0f,
                        0,
                        0.08f + 0.03f * i,
                        0.3f,
                        20,
                        0.9f,
                        static_cast<std::uint8_t>(i < 2 ? 1 : 4)};
    f.particles = particles.data();
    drawVoice(*c, f);
    EXPECT_GT(page.write("sound_voice.png"), page.kPixels / 50);
}

}  // namespace voice_picture_test
}  // namespace kelvo::display::visuals::line
