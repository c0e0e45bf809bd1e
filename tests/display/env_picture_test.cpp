// The ENV page's picture: stage widths, handles and their inks, the elapsed area and the marker.
#include <gtest/gtest.h>

#include <cmath>

#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "display/page_picture_fixtures.h"
#include "display/pictures/env_picture.h"
#include "model/registry.h"
#include "model/targets.h"

namespace kelvo::display::visuals {
namespace env_picture_test {

using test::canvasOver;
using test::InkRecorder;

// Checks the envelope picture in two steps: envelopeShape turns a State into stage boundaries and
// levels, and drawEnvelope paints them into a recorder that is read back by ink and position. The
// tests take the boundaries from envelopeShape and convert them with axisX and levelY, so the
// drawing must agree with the computed shape. Most states use an overriding track; the lock and
// Drums tests need a project. Live parts come from a motion snapshot and are painted in ink 5.
constexpr Box kWhole{0, 0, 480, 240};

// Maps a fraction of the time axis to the full-size picture: 0 is x 44 and 1 is x 452. levelY does
// the same for levels, with 0 at y 206 and 1 at y 30.
float axisX(float f) { return 44 + f * 408; }
float levelY(float v) { return 206 - v * 176; }

Track envTrack(float a, float d, float s, float r) {
    Track t;
    t.attack = a, t.decay = d, t.sustain = s, t.release = r;
    return t;
}

// The plateau always takes 84 of the 426 units. Each other stage gets 24, and the remaining 270
// are shared by time, with the decay weighted five times: times 5, 5 and 8 weigh 5, 25 and 8 out
// of 38. The floors share it as 1 : 50 : 10.
TEST(EnvPicture, StageWidthsShareTheAxis) {
    struct Case {
        float a, d, r;
        float units[4];  // of the 426: attack, decay, plateau, release
    };
    const Case cases[] = {
        {0, 0, 0, {28.426f, 245.311f, 84, 68.262f}},
        {5, 5, 8, {24 + 270 * 5 / 38.0f, 24 + 270 * 25 / 38.0f, 84, 24 + 270 * 8 / 38.0f}},
        {NAN, INFINITY, -1, {28.426f, 245.311f, 84, 68.262f}},  // not finite or too small: the floors
    };
    for (const Case& c : cases) {
        const Track t = envTrack(c.a, c.d, 0.5f, c.r);
        State s;
        s.overrideTrack = &t;
        const EnvelopeShape e = envelopeShape(s);
        EXPECT_NEAR(e.fA * 426, c.units[0], 0.01f);
        // The fields are running boundaries, not widths, so each stage is the difference between
        // neighbours and the release is what remains up to 1.
        EXPECT_NEAR((e.fD - e.fA) * 426, c.units[1], 0.01f);
        EXPECT_NEAR((e.fR - e.fD) * 426, c.units[2], 0.01f);
        EXPECT_NEAR((1 - e.fR) * 426, c.units[3], 0.01f);
    }
}

TEST(EnvPicture, LevelFollowsTheStages) {
    const Track t = envTrack(0.1f, 0.2f, 0.4f, 0.5f);
    State s;
    s.overrideTrack = &t;
    const EnvelopeShape e = envelopeShape(s);
    EXPECT_NEAR(e.level(e.fA / 2), 0.5f, 1e-4);
    EXPECT_NEAR(e.level(e.fA), 1, 1e-4);
    // Reads just before the boundary, so it is the decay curve itself that must have arrived at
    // the sustain level, without a jump onto the plateau.
    EXPECT_NEAR(e.level(e.fD - 1e-6f), 0.4f, 1e-3);
    EXPECT_NEAR(e.level((e.fD + e.fR) / 2), 0.4f, 1e-6);
    EXPECT_NEAR(e.level(0.99999f), 0, 1e-3);
    EXPECT_NEAR(e.level(e.fR), 0.4f, 1e-5);
}

TEST(EnvPicture, HandlesSitOnTheShapeInTheirKnobInks) {
    const Track t = envTrack(0.2f, 0.3f, 0.6f, 0.7f);
    State s;
    s.overrideTrack = &t;
    const EnvelopeShape e = envelopeShape(s);
    // The handles sit at the end of the attack, the end of the decay, the start of the release and
    // the end of the axis. The first is at full level, y 30, and the last at zero, y 206.
    const float hx[4] = {axisX(e.fA), axisX(e.fD), axisX(e.fR), 452};
    const float hy[4] = {30, levelY(0.6f), levelY(0.6f), 206};
    {
        InkRecorder r;
        auto c = canvasOver(r);
        drawEnvelope(*c, s, kWhole);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.at(k + 1, hx[k], hy[k]), 1, 0.01f) << k;
        EXPECT_NEAR(r.at(0, 44, 206), 1, 0.01f);  // the origin dot
        EXPECT_GT(r.near(0, 44, 30, 1), 0.45f);   // the level axis reaches the top
        EXPECT_EQ(r.count(5), 0);                 // nothing live without a snapshot
    }
    {
        // Knob 1 focused: its handle in full strength and larger, the others at 0.35.
        s.focusedKnob = 1;
        // Knob 3 has no bit in the colour mask, so it falls back to ink 6 at 0.55, dimmed again by
        // 0.35 because another knob has the focus. Knob 2 is highlighted and moves to ink 5, which
        // is why ink 3 must be absent.
        s.colourMask = 0b0111;
        s.highlightMask = 0b0100;
        InkRecorder r;
        auto c = canvasOver(r);
        drawEnvelope(*c, s, kWhole);
        EXPECT_NEAR(r.at(1, hx[0], hy[0]), 0.35f, 0.01f);
        EXPECT_NEAR(r.at(2, hx[1], hy[1]), 1, 0.01f);
        EXPECT_NEAR(r.at(2, hx[1] + 3.6f, hy[1]), 1, 0.1f);  // radius 4 when focused
        EXPECT_NEAR(r.at(5, hx[2], hy[2]), 0.35f, 0.01f);    // highlighted knob 2 draws in ink 5
        EXPECT_NEAR(r.at(6, hx[3], hy[3]), 0.55f * 0.35f, 0.01f);
        EXPECT_EQ(r.count(3), 0);
    }
}

TEST(EnvPicture, TheInsetMapsTheLayout) {
    const Track t = envTrack(0.2f, 0.3f, 0.6f, 0.7f);
    State s;
    s.overrideTrack = &t;
    InkRecorder r;
    auto c = canvasOver(r);
    drawEnvelope(*c, s, Box{12, 38, 456, 153});
    // The release handle at (452, 206) scales by 456/480 and 153/240 and then shifts by the box's
    // corner, landing near (441.4, 169.3).
    EXPECT_NEAR(r.at(4, 12 + 452 * 456 / 480.0f, 38 + 206 * 153 / 240.0f), 1, 0.01f);
    EXPECT_EQ(r.count(4, 0.02f, 0, 0, 480, 38), 0);
}

TEST(EnvPicture, ADecayLockWidensTheDecayStage) {
    auto p = test::newSong();
    p->tracks[1].decay = 0.05f;
    const param::Info* decay = automation::targetInfo(17);
    ASSERT_NE(decay, nullptr);
    Step step = stepAt(*p, 1, firstPattern(*p, 1), 0);
    step.notes[0].velocity = 100;
    step.notes[0].locks[0] = {18, 0, 60000};
    setStep(*p, 1, firstPattern(*p, 1), 0, step);
    State s;
    s.project = p.get();
    s.track = 1;
    const EnvelopeShape plain = envelopeShape(s);
    // The two shapes come from the same step and differ only in this flag, so the wider decay can
    // come from nothing but the lock.
    s.lockMode = true;
    const EnvelopeShape locked = envelopeShape(s);
    EXPECT_GT(locked.decay, plain.decay);
    EXPECT_GT(locked.fD - locked.fA, plain.fD - plain.fA);
    EXPECT_EQ(locked.attack, plain.attack);
    EXPECT_EQ(locked.release, plain.release);
}

// With sustain at 0 the decay and release handles both drop to y 206. The count over the rows
// above 200 shows that no part of the plateau's ink floats higher.
TEST(EnvPicture, SustainZeroLaysThePlateauOnTheAxis) {
    const Track t = envTrack(0.2f, 0.3f, 0, 0.7f);
    State s;
    s.overrideTrack = &t;
    const EnvelopeShape e = envelopeShape(s);
    InkRecorder r;
    auto c = canvasOver(r);
    drawEnvelope(*c, s, kWhole);
    EXPECT_NEAR(r.at(2, axisX(e.fD), 206), 1, 0.01f);
    EXPECT_NEAR(r.at(3, axisX(e.fR), 206), 1, 0.01f);
    EXPECT_EQ(r.count(3, 0.05f, 0, 0, 480, 200), 0);  // the plateau lies on the time axis
}

TEST(EnvPicture, TheLiveNoteFillsTheElapsedAreaAndGlows) {
    const Track t = envTrack(0.2f, 0.3f, 0.6f, 0.7f);
    auto m = std::make_unique<MotionSnapshot>();
    State s;
    s.overrideTrack = &t;
    s.motion = m.get();
    const EnvelopeShape e = envelopeShape(s);
    // The threshold itself still counts as hidden, so a snapshot being present is not enough to
    // draw live parts.
    m->visibility = 0.01f;  // not above 0.01: nothing live
    m->envelopeX = 0.5f;
    {
        InkRecorder r;
        auto c = canvasOver(r);
        drawEnvelope(*c, s, kWhole);
        EXPECT_EQ(r.count(5), 0);
    }
    m->visibility = 1;
    const float H = (e.fD + e.fR) / 2;  // on the plateau
    m->envelopeX = H;
    {
        InkRecorder r;
        auto c = canvasOver(r);
        drawEnvelope(*c, s, kWhole);
        EXPECT_NEAR(r.at(5, axisX(H), levelY(0.6f)), 1, 0.01f);  // the marker's dot
        EXPECT_NEAR(r.near(5, axisX(H), 150, 1), 0.45f, 0.06f);  // its drop line
        EXPECT_NEAR(r.at(5, axisX(H) - 20, 180), 0.07f, 0.01f);  // the elapsed area
        EXPECT_EQ(r.at(5, axisX(H) + 20, 180), 0);               // not beyond it
    }
}

TEST(EnvPicture, AReleasedNoteFallsFromItsOwnLevel) {
    const Track t = envTrack(0.2f, 0.3f, 0.9f, 0.7f);
    auto m = std::make_unique<MotionSnapshot>();
    State s;
    s.overrideTrack = &t;
    s.motion = m.get();
    const EnvelopeShape e = envelopeShape(s);
    m->visibility = 1;
    m->releaseStartLevel = 0.6f;
    m->releaseStartX = (e.fD + e.fR) / 2;  // released early on the plateau
    const float J = m->releaseStartX;
    // A tenth of the way from the release point to the end of the axis, which makes u = 0.1 in the
    // fall below.
    const float H = J + (1 - J) / 10;
    m->envelopeX = H;
    InkRecorder r;
    auto c = canvasOver(r);
    drawEnvelope(*c, s, kWhole);
    const float u = 0.1f;
    // The subtracted number is exp(-7) and the divisor is 1 minus it, so the fall starts at
    // exactly the release level and ends at 0. At u = 0.1 this gives about 0.298, or y 153.6. The
    // shape itself is still on its plateau there, at 0.9 and y 47.6, so the two are easy to tell
    // apart.
    const float L = 0.6f * (std::exp(-7 * u) - 0.000911882f) / 0.9990881f;
    EXPECT_NEAR(r.at(5, axisX(H), levelY(L)), 1, 0.01f);
    EXPECT_LT(r.near(5, axisX(H), levelY(e.level(H)), 0.5f), 0.9f);  // not the shape's own curve
}

TEST(EnvPicture, ADrumsTrackShowsOnlyThePlaceholder) {
    auto p = test::newSong();
    State s;
    s.project = p.get();
    s.track = 0;
    ASSERT_TRUE(shownIsDrums(s));
    InkRecorder r;
    auto c = canvasOver(r);
    drawEnvelope(*c, s, kWhole);
    EXPECT_GT(r.near(0, 10, 120, 1), 0.45f);  // the first dash
    EXPECT_EQ(r.near(0, 17.5f, 120, 1), 0);   // its gap
    EXPECT_EQ(r.count(0, 0.02f, 0, 0, 480, 118), 0);
    // A minimum of 0 makes this strict: even the faintest paint in a knob's ink or the live ink
    // would fail it.
    for (int ink = 1; ink < kInkCount; ++ink) EXPECT_EQ(r.count(ink, 0), 0);
}

// Runs the drawing with NaN and infinity in the stage times, the snapshot and the box. Reaching
// the end matters as much as the final count, which only asks that something was painted in ink 0.
TEST(EnvPicture, NonFiniteValuesStayInsideThePicture) {
    Track t = envTrack(NAN, INFINITY, NAN, -INFINITY);
    auto m = std::make_unique<MotionSnapshot>();
    m->visibility = NAN;
    m->envelopeX = INFINITY;
    m->releaseStartLevel = NAN;
    State s;
    s.overrideTrack = &t;
    s.motion = m.get();
    InkRecorder r;
    auto c = canvasOver(r);
    drawEnvelope(*c, s, kWhole);
    drawEnvelope(*c, s, Box{NAN, 1e30f, -5, INFINITY});
    // Makes the note visible while its position is still infinite and its release level NaN, so
    // the live drawing meets them too.
    m->visibility = 1;
    drawEnvelope(*c, s, kWhole);
    EXPECT_GT(r.count(0), 0);
}

}  // namespace env_picture_test
}  // namespace kelvo::display::visuals
