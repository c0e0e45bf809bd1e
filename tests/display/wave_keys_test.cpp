// The wave keys, their look-up by TABLE and POSITION, and the partials a WAVETABLE note shows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display/pictures/wave_keys.h"

namespace kelvo::display::visuals::line {
namespace wave_keys_test {

LineFrame waveFrame(float table, float position, float warp, float drift) {
    LineFrame f;
    f.macros = {table, position, warp, drift};
    f.sampleRate = 48000;
    return f;
}

void expectKey(const WaveKey& got, const WaveKey& want) {
    for (int i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << i;
}

TEST(WaveKeys, KeysFollowTheirRowFormulas) {
    const WaveKeyTable& k = waveKeys();
    EXPECT_FLOAT_EQ(k[0][0], 0.48f);                                   // row 0 fundamental
    EXPECT_NEAR(k[0][1], 0.48f / std::pow(2.0f, 2.9f), 1e-7);          // row 0, position 0: steep roll-off
    EXPECT_NEAR(k[3][1], 0.48f / std::pow(2.0f, 1.1f), 1e-7);          // row 0, position 1: bright
    EXPECT_NEAR(k[8][0], 0.6f * 0.48f, 1e-7);                          // row 2 fundamental is fixed
    EXPECT_NEAR(k[7][32], 0.48f * std::sin(0.7f), 1e-6);               // row 1, position 1: fundamental phase
    EXPECT_NEAR(k[4][1], 0.48f * 0.08f / std::pow(2.0f, 1.1f), 1e-7);  // row 1: even harmonics faint at position 0
    // Row 0 is phase aligned: no sine parts.
    for (int n = 0; n < 32; ++n) EXPECT_EQ(k[1][32 + n], 0.0f);
    WaveKeyTable again;
    buildWaveKeys(again);
    for (int i = 0; i < 16; ++i) expectKey(again[i], k[i]);
}

TEST(WaveKeys, LookUpCornersAndBrokenValues) {
    const WaveKeyTable& k = waveKeys();
    expectKey(waveAt(1, 1), k[15]);
    expectKey(waveAt(5, 7), k[15]);
    const float broken[] = {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (float v : broken) expectKey(waveAt(v, v), k[0]);
    expectKey(waveAt(1, 0), k[12]);
    expectKey(waveAt(0, 1), k[3]);
    // Half way between rows 0 and 1 at position 0.
    const WaveKey mid = waveAt(1.0f / 6, 0);
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(mid[i], (k[0][i] + k[4][i]) / 2, 1e-6) << i;
}

TEST(WavePartials, WithoutWarpOnlyHarmonicsLoudestAtOne) {
    for (float table : {0.0f, 0.4f, 1.0f}) {
        WavePartial list[kWavePartialsMax];
        const int n = wavePartials(waveFrame(table, 0.5f, 0, 0.7f), list, 48);
        ASSERT_GT(n, 0);
        EXPECT_LE(n, 16);
        float top = 0;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(list[i].inharmonic, 0);
            EXPECT_EQ(list[i].ratio, std::round(list[i].ratio));
            EXPECT_GE(list[i].level, 0.03f);
            if (i > 0) {
                EXPECT_GT(list[i].ratio, list[i - 1].ratio);
            }
            top = std::max(top, list[i].level);
        }
        EXPECT_FLOAT_EQ(top, 1.0f);
    }
}

TEST(WavePartials, PitchLimitsAndTheBandLimit) {
    WavePartial a[kWavePartialsMax], b[kWavePartialsMax];
    LineFrame f = waveFrame(0.3f, 0.6f, 0.5f, 0.2f);
    int na = wavePartials(f, a, 127), nb = wavePartials(f, b, 140);
    ASSERT_EQ(na, nb);
    for (int i = 0; i < na; ++i) EXPECT_EQ(a[i].level, b[i].level);
    na = wavePartials(f, a, -3);
    nb = wavePartials(f, b, std::numeric_limits<float>::quiet_NaN());
    ASSERT_EQ(na, nb);
    for (int i = 0; i < na; ++i) EXPECT_EQ(a[i].ratio, b[i].ratio);
    // A fundamental at a fifth of the sample rate or more keeps only itself.
    f = waveFrame(0.0f, 1.0f, 0, 0);
    f.sampleRate = 8000;
    ASSERT_EQ(wavePartials(f, a, 127), 1);
    EXPECT_EQ(a[0].ratio, 1);
    EXPECT_EQ(a[0].level, 1);
    // Higher notes thin by octaves.
    f.sampleRate = 48000;
    EXPECT_LT(wavePartials(f, a, 100), wavePartials(f, b, 40));
}

TEST(WavePartials, DriftPlacesTheSidebands) {
    WavePartial list[kWavePartialsMax];
    // Drift 0: sidebands land on whole ratios and merge into the harmonic bins.
    int n = wavePartials(waveFrame(0.5f, 0.5f, 1, 0), list, 36);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(list[i].inharmonic, 0) << list[i].ratio;
    // Drift 1: spread 4, whole again; the low sidebands fall below 0.75 and vanish.
    n = wavePartials(waveFrame(0.5f, 0.5f, 1, 1), list, 36);
    for (int i = 0; i < n; ++i) EXPECT_GE(list[i].ratio, 0.75f);
    // Drift 0.5: spread 1.75, so sidebands fall between harmonics.
    n = wavePartials(waveFrame(0.5f, 0.5f, 1, 0.5f), list, 36);
    int off = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(list[i].ratio, 0.75f);
        EXPECT_LE(list[i].ratio, 16.4f);
        EXPECT_GE(list[i].level, 0.03f);
        EXPECT_LE(list[i].level, 1.0f);
        off += list[i].inharmonic;
    }
    EXPECT_GT(off, 0);
    EXPECT_LE(off, 24);
}

TEST(WavePartials, AtMostTwentyFourInharmonicEntries) {
    WavePartial list[kWavePartialsMax];
    for (float drift : {0.3f, 0.55f, 0.8f})
        for (float table : {0.0f, 0.5f, 1.0f}) {
            const int n = wavePartials(waveFrame(table, 0.2f, 1, drift), list, 24);
            int off = 0;
            for (int i = 0; i < n; ++i) off += list[i].inharmonic;
            EXPECT_LE(off, 24);
            EXPECT_LE(n, kWavePartialsMax);
        }
}

TEST(WavePartials, ScenePictureRollsOffByTilt) {
    WavePartial list[kWavePartialsMax];
    LineFrame f = waveFrame(0, 0, 1, 1);
    f.scene = 1;
    f.tilt = 0;
    ASSERT_EQ(wavePartials(f, list, 60), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(list[i].ratio, static_cast<float>(i + 1));
        EXPECT_EQ(list[i].level, 1.0f);
        EXPECT_EQ(list[i].inharmonic, 0);
    }
    f.tilt = 2;  // n^-2 >= 0.03 up to harmonic 5
    ASSERT_EQ(wavePartials(f, list, 60), 5);
    EXPECT_NEAR(list[4].level, 1.0f / 25, 1e-6);
}

}  // namespace wave_keys_test
}  // namespace kelvo::display::visuals::line
