// The LFO page's picture: the wave's points, the cycles shown, the rate bar, the emblem and the marker.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "display/page_picture_fixtures.h"
#include "display/pictures/lfo_picture.h"
#include "engine/lfo_wave.h"
#include "engine/telemetry.h"

namespace kelvo::display::visuals {
namespace lfo_picture_test {

using test::canvasOver;
using test::InkRecorder;

constexpr Box kWhole{0, 0, 480, 240};
constexpr float kM = 121, kA = 73, kK = 206;

Track lfoTrack(float rate, float depth, int shape, int target = 0) {
    Track t;
    t.lfoRate = rate;
    t.lfoDepth = depth;
    t.lfoShape = static_cast<std::uint8_t>(shape);
    t.lfoTarget = static_cast<std::uint8_t>(target);
    return t;
}

TEST(LfoPicture, WavePointsPerShape) {
    float p[2 * 384];
    // Square over two cycles: the start, two points at 0.5, 1 and 1.5, and the end.
    EXPECT_EQ(lfoWavePoints(4, 1, p, 384, 0, 2, 0, 100, 50, 10), 8);
    EXPECT_FLOAT_EQ(p[2], p[4]);  // a vertical edge at x 25
    EXPECT_NE(p[3], p[5]);
    EXPECT_NEAR(p[14], 100, 1e-3);
    // Triangle over one cycle: the start, the top at 0.5, the end.
    EXPECT_EQ(lfoWavePoints(1, 1, p, 384, 0, 1, 0, 100, 50, 10), 3);
    // Saws and steps break only at whole cycles.
    EXPECT_EQ(lfoWavePoints(2, 1, p, 384, 0, 2, 0, 100, 50, 10), 4);
    EXPECT_EQ(lfoWavePoints(5, 1, p, 384, 0.25, 3, 0, 100, 50, 10), 8);
    // Sine: 24 segments a cycle, at least 24; smooth random 16 a cycle.
    EXPECT_EQ(lfoWavePoints(0, 1, p, 384, 0, 0.5, 0, 100, 50, 10), 25);
    EXPECT_EQ(lfoWavePoints(0, 1, p, 384, 0, 4, 0, 100, 50, 10), 97);
    EXPECT_EQ(lfoWavePoints(6, 1, p, 384, 0, 4, 0, 100, 50, 10), 65);
    EXPECT_EQ(lfoWavePoints(0, 1, p, 64, 0, 16, 0, 100, 50, 10), 64);  // never past the capacity
    // The random steps are the engine's own.
    const std::uint32_t seed = 0x1234 + 2;
    const int n = lfoWavePoints(5, seed, p, 384, 0, 3, 0, 300, 50, 10);
    for (int i = 0; i < n; ++i) {
        const double phase = p[2 * i] / 100.0;
        if (std::fabs(phase - std::round(phase)) < 1e-3) continue;  // edges
        EXPECT_NEAR(p[2 * i + 1], 50 - 10 * lfoWave(5, seed, phase), 1e-3) << i;
    }
}

// The rate bar's right end for a rate, from the dot drawn in knob 0's ink on the knob row.
float barEnd(const Track& t, const Project* project = nullptr) {
    State s;
    s.overrideTrack = &t;
    s.project = project;
    InkRecorder r;
    auto c = canvasOver(r);
    drawLfo(*c, s, kWhole);
    float end = -1;
    for (int x = 50; x < 400; ++x)
        if (r.at(1, x + 0.5f, kK - 2.5f) > 0.5f) end = x + 0.5f;  // the tick reaches 3 above the row
    return end;
}

TEST(LfoPicture, CyclesShownFollowTheRate) {
    EXPECT_NEAR(barEnd(lfoTrack(1, 0.5f, 0)), 44 + 352 / 2.2f, 1);
    EXPECT_NEAR(barEnd(lfoTrack(100, 0.5f, 0)), 44 + 352 / 16.0f, 1);
    EXPECT_NEAR(barEnd(lfoTrack(0.01f, 0.5f, 0)), 396, 1);
    EXPECT_NEAR(barEnd(lfoTrack(NAN, 0.5f, 0)), 396, 1);
    // Synced to one cycle a Step at 120 BPM: 8 Hz.
    auto p = test::newSong();
    p->bpm = 120;
    Track t = lfoTrack(1, 0.5f, 0);
    t.lfoSync = 9;
    EXPECT_NEAR(barEnd(t, p.get()), 44 + 352 / (2.2f * std::pow(8.0f, 0.6f)), 1);
}

TEST(LfoPicture, DepthGuidesAndTheFaintFullWave) {
    State s;
    Track t = lfoTrack(1, 0.5f, 0);
    s.overrideTrack = &t;
    {
        InkRecorder r;
        auto c = canvasOver(r);
        drawLfo(*c, s, kWhole);
        EXPECT_NEAR(r.at(2, 44, kM - 0.5f * kA), 1, 0.01f);
        EXPECT_NEAR(r.at(2, 44, kM + 0.5f * kA), 1, 0.01f);
        // The sine from phase 0 peaks a quarter cycle in.
        EXPECT_GT(r.near(3, 44 + 352 / 2.2f / 4, kM - 0.5f * kA, 1), 0.9f);
        EXPECT_EQ(r.count(5), 0);
    }
    t.lfoDepth = 0;
    {
        InkRecorder r;
        auto c = canvasOver(r);
        drawLfo(*c, s, kWhole);
        EXPECT_NEAR(r.at(2, 44, kM), 1, 0.01f);  // both guides on the centre line
        const float peak = r.near(3, 44 + 352 / 2.2f / 4, kM - kA, 1.5f);
        EXPECT_GT(peak, 0.2f);
        EXPECT_LT(peak, 0.4f);  // dashed and faint, at full amplitude
    }
}

TEST(LfoPicture, TargetEmblemsAndShapeIcons) {
    for (int target : {0, 1, 3, 7, 8, 200}) {
        Track t = lfoTrack(1, 0.5f, 2, target);
        State s;
        s.overrideTrack = &t;
        InkRecorder r;
        auto c = canvasOver(r);
        drawLfo(*c, s, kWhole);
        EXPECT_GT(r.near(4, 432 + 15, kM, 1), 0.25f) << target;  // the ring
        EXPECT_GT(r.count(4, 0.5f, 420, 105, 445, 137), 10) << target;
        // ENGINE 4: four dots below the dial, from 427.5 to 436.5; RESONANCE (and above) none.
        if (target == 7) {
            EXPECT_NEAR(r.at(4, 427.5f, kM + 8), 1, 0.02f);
            EXPECT_NEAR(r.at(4, 436.5f, kM + 8), 1, 0.02f);
        }
        if (target == 200) {
            EXPECT_LT(r.at(4, 427.5f, kM + 8), 0.5f);
        }
        // Saw down selected: its icon and frame in knob 2's ink.
        const float left = 44 + 8 + 26 * 2;
        EXPECT_GT(r.near(3, left + 9, 10, 1), 0.45f);
        EXPECT_EQ(r.count(3, 0.02f, 44 + 8 - 2, 0, 44 + 8 + 20, 36), 0);
        EXPECT_GT(r.count(0, 0.5f, 44 + 8, 13, 44 + 8 + 19, 27), 5);
    }
}

TEST(LfoPicture, TheMarkerRidesTheRunningPhaseWhileAudible) {
    auto p = test::newSong();
    auto tel = std::make_unique<Telemetry>();
    auto m = std::make_unique<MotionSnapshot>();
    m->visibility = 1;
    m->energy = 1;
    p->tracks[1].lfoRate = 1;
    p->tracks[1].lfoDepth = 1;
    p->tracks[1].lfoShape = 1;
    p->tracks[1].lfoPhase = 0.25f;
    State s;
    s.project = p.get();
    s.track = 1;
    s.telemetry = tel.get();
    s.motion = m.get();
    tel->lfoPositions[1][0] = 7.75;
    tel->playing = true;
    tel->envelopeStages[1] = 2;
    ASSERT_TRUE(soundAudible(s));
    InkRecorder r;
    auto c = canvasOver(r);
    drawLfo(*c, s, kWhole);
    // Start S = floor(7.5) + 0.25 = 7.25: the marker half a cycle in.
    const float x = 44 + 352 / 2.2f * 0.5f;
    const float y = kM - kA * lfoWave(1, 0x1234 + 1, 7.75);
    EXPECT_NEAR(r.at(5, x, y), 1, 0.01f);
    EXPECT_NEAR(r.at(5, 448 - 33, y), 1, 0.01f);
    p->tracks[1].mute = true;
    InkRecorder quiet;
    auto c2 = canvasOver(quiet);
    drawLfo(*c2, s, kWhole);
    EXPECT_EQ(quiet.count(5), 0);
}

TEST(LfoPicture, LfoTwoTakesItsOwnSeedAndPhase) {
    auto p = test::newSong();
    auto tel = std::make_unique<Telemetry>();
    p->tracks[1].lfoShape = 5;
    p->tracks[1].lfoDepth = 1;
    State s;
    s.project = p.get();
    s.track = 1;
    s.telemetry = tel.get();
    auto draw = [&](int variant) {
        s.variant = variant;
        auto r = std::make_unique<InkRecorder>();
        auto c = canvasOver(*r);
        drawLfo(*c, s, kWhole);
        return r;
    };
    const auto one = draw(0), two = draw(1);
    // The first step of sample-and-hold: its level comes from the seed.
    const float x = 50;
    const float y1 = kM - kA * lfoWave(5, 0x1234 + 1, 0.02), y2 = kM - kA * lfoWave(5, 0x5678 + 1, 0.02);
    EXPECT_GT(one->near(3, x, y1, 0.6f), 0.9f);
    EXPECT_GT(two->near(3, x, y2, 0.6f), 0.9f);
}

TEST(LfoPicture, OutsideValuesStayInsideThePicture) {
    Track t = lfoTrack(INFINITY, NAN, 99, 255);
    t.lfoPhase = NAN;
    auto tel = std::make_unique<Telemetry>();
    tel->lfoPositions[0][0] = NAN;
    tel->lfoPositions[0][1] = 1e300;
    auto m = std::make_unique<MotionSnapshot>();
    m->visibility = 1;
    State s;
    s.overrideTrack = &t;
    s.telemetry = tel.get();
    s.motion = m.get();
    for (int variant : {0, 1}) {
        s.variant = variant;
        InkRecorder r;
        auto c = canvasOver(r);
        drawLfo(*c, s, kWhole);
        drawLfo(*c, s, Box{INFINITY, 0, 1, 1});
        EXPECT_GT(r.count(0), 0);
    }
}

}  // namespace lfo_picture_test
}  // namespace kelvo::display::visuals
