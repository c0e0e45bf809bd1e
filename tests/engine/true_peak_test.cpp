// The master limiter holds the true peak (4x oversampled) at its ceiling without flat tops: the
// limiter on its own with hard cases, and hot mixes through the whole engine.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/limiter.h"
#include "engine_harness.h"
#include "model/project.h"

namespace kelvo {
namespace true_peak_test {

constexpr double kRate = 48000;

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// A meter of its own, longer than the limiter's detector: 4x by a Kaiser-windowed sinc of 64
// samples (beta 8), the highest magnitude of the samples and the three points between each pair.
double truePeak(const std::vector<float>& x) {
    constexpr int kHalf = 32;
    double taps[3][2 * kHalf];
    for (int q = 1; q <= 3; ++q) {
        for (int i = -kHalf + 1; i <= kHalf; ++i) {
            const double t = q / 4.0 - i;
            const double s = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            const double r = t / kHalf;
            taps[q - 1][i + kHalf - 1] = s * besselI0(8 * std::sqrt(std::max(0.0, 1 - r * r))) / besselI0(8);
        }
    }
    double peak = 0;
    const int n = int(x.size());
    for (int k = 0; k < n; ++k) {
        peak = std::max(peak, double(std::fabs(x[std::size_t(k)])));
        if (k < kHalf || k + kHalf >= n) continue;
        for (const auto& phase : taps) {
            double sum = 0;
            for (int i = -kHalf + 1; i <= kHalf; ++i) sum += phase[i + kHalf - 1] * x[std::size_t(k + i)];
            peak = std::max(peak, std::fabs(sum));
        }
    }
    return peak;
}

// Runs of three or more samples in a row at the ceiling (within a millionth), the mark of a clip.
int flatTops(const std::vector<float>& x, float ceiling) {
    int runs = 0, length = 0;
    for (float v : x) {
        length = std::fabs(v) >= ceiling * (1 - 1e-6f) ? length + 1 : 0;
        if (length == 3) ++runs;
    }
    return runs;
}

float sine(int i, double hz, double phase = 0) {
    return float(std::sin(2 * std::numbers::pi * hz * i / kRate + phase));
}

struct Signal {
    const char* name;
    float (*at)(int i);
};

// Each is far over any ceiling, with its peaks between the samples or in many places at once;
// the bursts start within a sample.
const Signal kSignals[] = {
    {"a quarter-rate sine at 45 degrees (samples at 0.71 of its peak)",
     [](int i) { return 3.0f * sine(i, kRate / 4, std::numbers::pi / 4); }},
    {"17 kHz sine", [](int i) { return 2.5f * sine(i, 17000, 0.3); }},
    {"60 Hz under 11.9 kHz", [](int i) { return 2.0f * sine(i, 60) + 1.0f * sine(i, 11900, 1); }},
    {"a band-limited saw chord",
     [](int i) {
         float sum = 0;
         for (double f0 : {110.0, 138.6, 164.8})
             for (int h = 1; h * f0 < 20000; ++h) sum += 0.9f * sine(i, h * f0, h) / float(h);
         return sum;
     }},
    {"bursts of 200 Hz every 0.1 s",
     [](int i) { return (i / 2400) % 2 ? 4.0f * sine(i, 200) + 0.5f * sine(i, 9000) : 0.05f * sine(i, 440); }},
};

TEST(TruePeakLimiter, HardSignalsLeaveAtTheCeilingWithoutFlatTops) {
    for (float ceiling : {0.95f, 0.9f, 0.5f}) {
        for (const Signal& signal : kSignals) {
            dsp::Limiter limiter;
            limiter.prepare(kRate);
            std::vector<float> left, right;
            for (int i = 0; i < 24000; ++i) {
                // A 2 ms fade-in: a sine that starts at full level at once is not band-limited,
                // and meters of different lengths disagree on its first peak.
                float l = signal.at(i) * std::min(float(i) / 96.0f, 1.0f), r = -0.7f * l;
                dsp::limiterFrame(limiter, l, r, ceiling);
                left.push_back(l);
                right.push_back(r);
            }
            EXPECT_LE(truePeak(left), ceiling) << signal.name << " at " << ceiling;

            EXPECT_LE(truePeak(right), ceiling) << signal.name << " at " << ceiling;
            EXPECT_GT(truePeak(left), 0.97 * ceiling) << signal.name << ": the limiter takes no more than it must";
            EXPECT_EQ(flatTops(left, ceiling), 0) << signal.name << " at " << ceiling;
        }
    }
}

TEST(TruePeakLimiter, TheGainRampsDownAheadOfAPeakInsteadOfStepping) {
    dsp::Limiter limiter;
    limiter.prepare(kRate);
    std::vector<float> out;
    for (int i = 0; i < 4800; ++i) {
        float l = i >= 2000 && i < 2400 ? 2.0f * sine(i, 1000) : 0.5f * sine(i, 1000), r = l;
        dsp::limiterFrame(limiter, l, r, 0.9f);
        out.push_back(limiter.gain);
    }
    // From 1 to 0.45 over the look-ahead less the detector's 8 frames, by equal steps.
    float largest = 0;
    for (std::size_t i = 1; i < out.size(); ++i) largest = std::max(largest, out[i - 1] - out[i]);
    EXPECT_NEAR(out.front(), 1.0f, 1e-6f);
    EXPECT_NEAR(*std::min_element(out.begin(), out.end()), 0.45f, 0.01f);
    EXPECT_LT(largest, 0.56f / float(limiter.window) * 1.05f);
}

// Five Tracks of loud saw chords (one synced) and a sine bass through the engine's whole master chain, the
// saturation and the compressor at their defaults.
std::vector<float> hotMix(float ceiling, float& lowestGain) {
    auto engine = std::make_unique<Engine>(kRate);
    auto song = std::make_unique<Project>();
    song->trackCount = 6;
    song->master = 1;
    song->limiterCeiling = ceiling;
    for (int t = 0; t < 6; ++t) {
        Track& track = song->tracks[std::size_t(t)];
        track.engine = std::uint8_t(SynthKind::ANALOG);
        track.engineParams = {t == 5 ? 0.0f : 2.0f / 3.0f, 0.5f, 0.4f, 0.3f};
        track.analogMode = std::uint8_t(t == 4 ? AnalogMode::SYNC : AnalogMode::DUAL);
        track.level = 1;
        track.cutoff = 12000;
        track.sustain = 1;
        track.polyphony = 4;
    }
    engine->submitProject(*song);
    for (int t = 0; t < 5; ++t)
        for (int pitch : {57, 60, 64, 67}) engine->noteOn(t, pitch + 12 * (t % 3 - 1), 127);
    engine->noteOn(5, 33, 127);
    std::vector<float> out, left(512), right(512);
    lowestGain = 1;
    for (int call = 0; call < 150; ++call) {
        engine->render(left.data(), right.data(), 512);
        out.insert(out.end(), left.begin(), left.end());
        lowestGain = std::min(lowestGain, engine->state().master.limiter.gain);
    }
    return out;
}

TEST(TruePeakLimiter, AHotMixThroughTheEngineStaysAtTheCeiling) {
    for (float ceiling : {0.95f, 0.9f}) {
        float lowestGain = 1;
        const std::vector<float> out = hotMix(ceiling, lowestGain);
        EXPECT_LT(lowestGain, 0.7f) << "the mix is hot enough to be limited";
        EXPECT_LE(truePeak(out), ceiling) << ceiling;
        EXPECT_EQ(flatTops(out, ceiling), 0) << ceiling;
    }
}

}  // namespace true_peak_test
}  // namespace kelvo
