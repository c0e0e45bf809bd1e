// Aliasing of held notes through the clean voice path: the power that is not at a harmonic of the
// note, against the power at its harmonics, from an FFT of the engine's output.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/engine.h"
#include "engine_harness.h"
#include "model/project.h"

namespace kelvo {
namespace oscillator_aliasing_test {

constexpr int kFft = 32768;
constexpr double kRate = 48000;

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / double(len);
        const std::complex<double> w(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

struct Aliasing {
    double inharmonicDb = 0;  // all power away from the harmonics, against the harmonics' power
    double belowDb = 0;       // the part of it below the fundamental
};

// Blackman-Harris window (sidelobes below -92 dB); each harmonic owns the bins within five of it.
Aliasing measure(const std::vector<float>& x, double f0) {
    std::vector<std::complex<double>> a(kFft);
    for (int i = 0; i < kFft; ++i) {
        const double t = 2 * std::numbers::pi * i / kFft;
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        a[std::size_t(i)] = w * x[std::size_t(i)];
    }
    fft(a);
    const double bin = kRate / kFft;
    double harmonic = 0, other = 0, below = 0;
    for (int k = int(std::ceil(20 / bin)); k < kFft / 2; ++k) {
        const double p = std::norm(a[std::size_t(k)]);
        const double f = k * bin;
        const double h = std::round(f / f0);
        if (h >= 1 && std::fabs(f - h * f0) <= 5 * bin) harmonic += p;
        else {
            other += p;
            if (f < f0) below += p;
        }
    }
    return {10 * std::log10(other / harmonic), 10 * std::log10(std::max(below, 1e-300) / harmonic)};
}

struct Case {
    const char* name;
    SynthKind engine;
    AnalogMode mode;
    std::array<float, 4> values;
};

// C6 held through an open filter, no effects, sends or master saturation, well below the limiter.
Aliasing heldNote(const Case& c, int pitch = 84) {
    auto engine = std::make_unique<Engine>(kRate);
    auto song = std::make_unique<Project>();
    song->trackCount = 1;
    song->compAmount = 0;
    song->saturation = 0;
    song->master = 0.5f;
    Track& t = song->tracks[0];
    t.engine = std::uint8_t(c.engine);
    t.analogMode = std::uint8_t(c.mode);
    t.engineParams = c.values;
    t.oscBLevel = 0;
    t.level = 0.5f;
    t.send1 = t.send2 = 0;
    t.cutoff = 20000;
    t.resonance = 0;
    t.filterEnv = 0;
    t.sustain = 1;
    t.attack = 0.001f;
    t.velocityBrightness = 0;
    engine->submitProject(*song);
    engine->noteOn(0, pitch, 100);
    test::Renderer r(*engine, 4096);
    r.frames(12000);  // the note settles
    std::vector<float> out;
    std::vector<float> left(4096), right(4096);
    while (out.size() < std::size_t(kFft)) {
        engine->render(left.data(), right.data(), 4096);
        out.insert(out.end(), left.begin(), left.end());
    }
    out.resize(kFft);
    return measure(out, 440.0 * std::pow(2.0, (pitch - 69) / 12.0));
}

const Case kCases[] = {
    {"ANALOG SAW", SynthKind::ANALOG, AnalogMode::DUAL, {2.0f / 3.0f, 0.5f, 0, 0}},
    {"SYNC sine, ratio 3.1", SynthKind::ANALOG, AnalogMode::SYNC, {0, 0.3f, 0, 0}},
    {"SYNC sine and saw, ratio 3.1", SynthKind::ANALOG, AnalogMode::SYNC, {0.4f, 0.3f, 0, 0}},
    {"SYNC saw, ratio 6.25", SynthKind::ANALOG, AnalogMode::SYNC, {1, 0.75f, 0, 0}},
    {"SYNC sine, ratio 8", SynthKind::ANALOG, AnalogMode::SYNC, {0, 1, 0, 0}},
    {"FM TONE 1 FEEDBACK 1", SynthKind::FM, AnalogMode::DUAL, {1, 0, 0.5f, 1}},
    {"FM TONE 0.5 RATIO 2 FEEDBACK 1", SynthKind::FM, AnalogMode::DUAL, {0.5f, 0.25f, 0, 1}},
};

TEST(OscillatorAliasing, HeldNotesAtC6StayFortyDecibelsBelowTheirHarmonics) {
    for (const Case& c : kCases) {
        const Aliasing a = heldNote(c);
        RecordProperty(c.name, std::to_string(a.inharmonicDb) + " dB, below f0 " + std::to_string(a.belowDb));
        EXPECT_LE(a.inharmonicDb, -40.0) << c.name;
        EXPECT_LE(a.belowDb, -50.0) << c.name;
    }
}

// From C#5 to C7 synced and fed-back notes alias no more than the plain saw at the same note.
class AliasingAtNote : public ::testing::TestWithParam<int> {};

TEST_P(AliasingAtNote, SyncAndFeedbackAliasNoMoreThanThePlainSaw) {
    const int note = GetParam();
    const double saw = heldNote(kCases[0], note).inharmonicDb;
    for (const Case& c : kCases) {
        const Aliasing a = heldNote(c, note);
        EXPECT_LE(a.inharmonicDb, saw + 0.5) << c.name << " at note " << note;
        EXPECT_LE(a.belowDb, -60.0) << c.name << " at note " << note;
    }
}

INSTANTIATE_TEST_SUITE_P(Notes, AliasingAtNote, ::testing::Values(73, 85, 96));

}  // namespace oscillator_aliasing_test
}  // namespace kelvo
