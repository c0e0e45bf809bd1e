// The FILTER page's picture: the response shapes, the axes' mapping, the marks and the icons.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "display/page_picture_fixtures.h"
#include "display/pictures/filter_picture.h"
#include "engine/telemetry.h"

namespace kelvo::display::visuals {
namespace filter_picture_test {

using test::canvasOver;
using test::InkRecorder;

constexpr Box kWhole{0, 0, 480, 240};

float freqX(float f, float fmax = 20000) { return 44 + 404 * std::log(std::min(f, fmax) / 20) / std::log(fmax / 20); }
float dbY(float g) { return 46 + (24 - std::min(g, 24.0f)) / 72 * 156; }

Track filterTrack(int type, float cutoff, float q, float env) {
    Track t;
    t.filterType = static_cast<std::uint8_t>(type);
    t.cutoff = cutoff;
    t.resonance = q;
    t.filterEnv = env;
    return t;
}

TEST(FilterPicture, ResponseShapes) {
    // Low pass without resonance: k = 2 gives half the level at the cutoff.
    EXPECT_NEAR(filterResponse(1, 1000, 1000, 0, 48000), -6.0206f, 0.01f);
    // Full resonance: +28 dB at the cutoff, clipped to +24.
    EXPECT_FLOAT_EQ(filterResponse(1, 1000, 1000, 1, 48000), 24);
    EXPECT_NEAR(filterResponse(1, 20, 1000, 0, 48000), 0, 0.05f);
    EXPECT_LT(filterResponse(2, 20, 1000, 0, 48000), -40);
    EXPECT_NEAR(filterResponse(3, 1000, 1000, 0.3f, 48000), 0, 0.01f);
    EXPECT_FLOAT_EQ(filterResponse(4, 1000, 1000, 0.3f, 48000), -48);
    // The ladder's gain compensation: 2.47 / (1 + 4.2) at DC.
    EXPECT_NEAR(filterResponse(0, 1, 1000, 1, 48000), 20 * std::log10(2.47f / 5.2f), 0.05f);
    EXPECT_NEAR(filterResponse(0, 20, 1000, 0, 48000), 0, 0.05f);
    EXPECT_GT(filterResponse(0, 1000, 1000, 1, 48000), 6);
    // Nothing undefined comes back from outside values.
    for (float bad : {NAN, INFINITY, -INFINITY, 0.0f, -5.0f, 1e30f}) {
        for (int type = 0; type < 5; ++type) {
            const float a = filterResponse(type, bad, 1000, 0.5f, 48000);
            const float b = filterResponse(type, 1000, bad, bad, bad);
            EXPECT_TRUE(a >= -48 && a <= 24) << type << " " << bad;
            EXPECT_TRUE(b >= -48 && b <= 24) << type << " " << bad;
        }
    }
}

TEST(FilterPicture, TheCutoffDotAndTheResonanceMark) {
    Track t = filterTrack(1, 1000, 0, 0);
    State s;
    s.overrideTrack = &t;
    {
        InkRecorder r;
        auto c = canvasOver(r);
        drawFilter(*c, s, kWhole);
        EXPECT_NEAR(r.at(1, freqX(1000), 213), 1, 0.01f);
        // Resonance 0: the highest point is the first one, so the mark sits on the cutoff point.
        EXPECT_NEAR(r.at(2, freqX(1000), dbY(-6.0206f)), 1, 0.01f);
        EXPECT_NEAR(r.at(2, 44, dbY(-6.0206f)), 1, 0.01f);
        EXPECT_GT(r.near(1, 100, dbY(0), 1), 0.8f);  // the curve's flat part at 0 dB
        EXPECT_EQ(r.count(3), 0);                    // env amount 0
    }
    {
        t.resonance = 1;
        InkRecorder r;
        auto c = canvasOver(r);
        drawFilter(*c, s, kWhole);
        // The peak is clipped at +24 dB: the mark sits on the first curve point that reaches it.
        float firstTop = -1;
        for (int i = 0; i <= 160; ++i) {
            const float f = 20 * std::pow(1000.0f, i / 160.0f);
            if (f >= 1000 && firstTop < 0) firstTop = 1000;  // the inserted cutoff point
            if (firstTop < 0 && filterResponse(1, f, 1000, 1, 48000) >= 24) firstTop = f;
        }
        EXPECT_NEAR(r.at(2, freqX(firstTop), dbY(24)), 1, 0.01f);
    }
}

TEST(FilterPicture, ACutoffAboveTheAxisSitsAtItsRightEnd) {
    Track t = filterTrack(1, 20160, 0.2f, 0);
    State s;
    s.overrideTrack = &t;
    InkRecorder r;
    auto c = canvasOver(r);
    drawFilter(*c, s, kWhole);
    EXPECT_NEAR(r.at(1, 448, 213), 1, 0.01f);
    t.cutoff = 1e9f;  // clamped to 0.42 x 48000
    InkRecorder r2;
    auto c2 = canvasOver(r2);
    drawFilter(*c2, s, kWhole);
    EXPECT_NEAR(r2.at(1, 448, 213), 1, 0.01f);
}

TEST(FilterPicture, TheSampleRateSetsTheAxisTop) {
    Track t = filterTrack(1, 5000, 0.2f, 0);
    auto tel = std::make_unique<Telemetry>();
    State s;
    s.overrideTrack = &t;
    s.telemetry = tel.get();
    for (float rate : {11025.0f, 0.0f, NAN}) {
        tel->sampleRate = rate;
        InkRecorder r;
        auto c = canvasOver(r);
        drawFilter(*c, s, kWhole);
        EXPECT_NEAR(r.at(1, freqX(5000, 10804.5f), 213), 1, 0.01f) << rate;
        EXPECT_GT(r.near(0, freqX(10000, 10804.5f), 204, 1), 0.5f);  // the 10 kHz tick is inside
    }
}

TEST(FilterPicture, TheEnvelopeAmountMark) {
    Track t = filterTrack(1, 1000, 0.2f, 0.004f);
    State s;
    s.overrideTrack = &t;
    {
        InkRecorder r;
        auto c = canvasOver(r);
        drawFilter(*c, s, kWhole);
        EXPECT_EQ(r.count(3), 0);
    }
    t.filterEnv = 0.5f;  // two octaves up
    {
        InkRecorder r;
        auto c = canvasOver(r);
        drawFilter(*c, s, kWhole);
        EXPECT_NEAR(r.at(3, freqX(4000), 213), 1, 0.01f);
        EXPECT_NEAR(r.near(3, (freqX(4000) + freqX(1000)) / 2, 213, 1), 0.6f, 0.05f);  // width 1.2
        EXPECT_GT(r.count(3, 0.5f, 0, 40, 480, 200), 20);                              // the dashed envelope curve
    }
    t.cutoff = 20;
    t.filterEnv = -1;  // 1.25 Hz raised to 20 Hz: a mark of zero length at the axis
    {
        InkRecorder r;
        auto c = canvasOver(r);
        drawFilter(*c, s, kWhole);
        EXPECT_NEAR(r.at(3, 44, 213), 1, 0.01f);
        EXPECT_EQ(r.at(3, 54, 213), 0);
    }
}

TEST(FilterPicture, BandMarksForBandPassAndNotch) {
    for (int type : {3, 4}) {
        Track t = filterTrack(type, 1000, 0, 0);
        State s;
        s.overrideTrack = &t;
        InkRecorder r;
        auto c = canvasOver(r);
        drawFilter(*c, s, kWhole);
        const float y3 = 46 + 27.0f / 72 * 156;
        // Both ends of the band on the -3 dB line, on either side of the cutoff.
        float lo = 1000, hi = 1000;
        for (int i = 0; i <= 160; ++i) {
            const float f = 20 * std::pow(1000.0f, i / 160.0f);
            const float g = filterResponse(type, f, 1000, 0, 48000);
            if (type == 3 ? g >= -3 : g <= -3) lo = std::min(lo, f), hi = std::max(hi, f);
        }
        EXPECT_LT(lo, 1000);
        EXPECT_GT(hi, 1000);
        EXPECT_NEAR(r.at(2, freqX(lo), y3), 1, 0.01f) << type;
        EXPECT_NEAR(r.at(2, freqX(hi), y3), 1, 0.01f) << type;
        if (type == 3) {
            EXPECT_NEAR(r.at(2, freqX(1000), dbY(0)), 1, 0.01f);
        }
    }
}

TEST(FilterPicture, TheSelectedTypeIconIsFramed) {
    for (int type = 0; type < 5; ++type) {
        Track t = filterTrack(type, 1000, 0.2f, 0);
        State s;
        s.overrideTrack = &t;
        InkRecorder r;
        auto c = canvasOver(r);
        drawFilter(*c, s, kWhole);
        const float left = 44 + 8 + 30 * type;
        // The frame's top edge and its icon in knob 3's ink, the other icons in ink 0.
        EXPECT_GT(r.near(4, left + 11, 10, 1), 0.45f) << type;
        EXPECT_GT(r.count(4, 0.5f, static_cast<int>(left), 14, static_cast<int>(left) + 23, 27), 10);
        const int other = (type + 1) % 5;
        const float otherLeft = 44 + 8 + 30 * other;
        EXPECT_EQ(r.count(4, 0.02f, static_cast<int>(otherLeft) - 2, 0, static_cast<int>(otherLeft) + 24, 34), 0);
        EXPECT_GT(r.count(0, 0.5f, static_cast<int>(otherLeft), 14, static_cast<int>(otherLeft) + 23, 27), 10);
    }
}

TEST(FilterPicture, TheMovingCutoffGlowsAndDimsTheMainCurve) {
    Track t = filterTrack(1, 1000, 0, 0);
    auto m = std::make_unique<MotionSnapshot>();
    m->visibility = 1;
    m->cutoff = 4000;
    State s;
    s.overrideTrack = &t;
    s.motion = m.get();
    InkRecorder r;
    auto c = canvasOver(r);
    drawFilter(*c, s, kWhole);
    EXPECT_NEAR(r.at(5, freqX(4000), dbY(-6.0206f)), 1, 0.01f);
    EXPECT_NEAR(r.near(5, freqX(4000), 190, 1), 0.3f, 0.1f);
    const float dimmed = r.near(1, 100, dbY(0), 1);
    EXPECT_GT(dimmed, 0.25f);
    EXPECT_LE(dimmed, 0.35f);
    m->cutoff = NAN;  // counts as 20 Hz
    InkRecorder r2;
    auto c2 = canvasOver(r2);
    drawFilter(*c2, s, kWhole);
    EXPECT_GT(r2.near(5, 44, dbY(-6.0206f), 1), 0.9f);
}

TEST(FilterPicture, ADrumsTrackShowsOnlyThePlaceholder) {
    auto p = test::newSong();
    State s;
    s.project = p.get();
    InkRecorder r;
    auto c = canvasOver(r);
    drawFilter(*c, s, kWhole);
    EXPECT_GT(r.near(0, 10, 120, 1), 0.45f);
    for (int ink = 1; ink < kInkCount; ++ink) EXPECT_EQ(r.count(ink, 0), 0);
    EXPECT_EQ(r.count(0, 0.02f, 0, 0, 480, 118), 0);
}

}  // namespace filter_picture_test
}  // namespace kelvo::display::visuals
