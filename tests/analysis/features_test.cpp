// Measuring synthetic signals with known answers: levels, loudness, bands, stereo, timbre, key,
// onsets, tempo, envelopes and motion.
#include "analysis/features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "analysis/measure.h"
#include "test_files.h"

namespace kelvo::analysis {
namespace features_test {

constexpr double kPi = std::numbers::pi;

Audio generate(double seconds, const std::function<double(double)>& signal) {
    Audio a;
    const auto n = static_cast<std::size_t>(seconds * 48000);
    a.left.resize(n);
    for (std::size_t i = 0; i < n; ++i) a.left[i] = static_cast<float>(signal(static_cast<double>(i) / 48000.0));
    a.right = a.left;
    return a;
}

Audio sine(double hz, double amplitude, double seconds) {
    return generate(seconds, [=](double t) { return amplitude * std::sin(2 * kPi * hz * t); });
}

// Uniform noise from a fixed seed, -1..1.
struct Noise {
    std::uint32_t state = 12345;
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

Features measure(const Audio& a, const Score& score = {}) { return analyze(a, 0, score); }

TEST(Analyze, RefusesAudioShorterThan43Ms) {
    Audio a;
    a.left.assign(2047, 0.1f);
    a.right = a.left;
    try {
        measure(a);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Audio shorter than 43 ms");
    }
    a.left.push_back(0.1f);
    a.right.push_back(0.1f);
    const Features f = measure(a);
    EXPECT_EQ(f.frameLevelDb.size(), 5u);
    EXPECT_EQ(f.lufs, -70.0);
    EXPECT_EQ(f.lraLu, 0.0);
}

TEST(Analyze, SilenceKeepsEveryFallback) {
    const Features f = measure(generate(1.0, [](double) { return 0.0; }));
    EXPECT_EQ(f.seconds, 1.0);
    EXPECT_EQ(f.peakDbfs, -200.0);
    EXPECT_EQ(f.rmsDbfs, -200.0);
    EXPECT_EQ(f.crestDb, 0.0);
    EXPECT_EQ(f.lufs, -70.0);
    EXPECT_EQ(f.monoLossDb, 0.0);
    EXPECT_EQ(f.correlation, 1.0);
    EXPECT_EQ(f.sideMidDb, 0.0);
    for (double b : f.bandsDb) EXPECT_EQ(b, -200.0);
    for (double b : f.thirdOctaveDb) EXPECT_EQ(b, -200.0);
    EXPECT_EQ(f.key, "C major");
    EXPECT_EQ(f.keyStrength, 0.0);
    EXPECT_EQ(f.centroidHz, 0.0);
    EXPECT_EQ(f.flatness, 0.0);
    for (double c : f.mfcc) EXPECT_EQ(c, 0.0);
    EXPECT_TRUE(f.onsetTimes.empty());
    EXPECT_EQ(f.tempoBpm, 0.0);
    EXPECT_EQ(f.onsetShareDb, -120.0);
    EXPECT_EQ(f.lateEnergyDb, -120.0);
    EXPECT_EQ(f.frameLevelDb.size(), 101u);
    for (float v : f.frameLevelDb) EXPECT_EQ(v, -200.0f);
    EXPECT_EQ(f.envelope.size(), 1000u);
}

TEST(Analyze, SineAtMinus20DbfsReadsItsLevelsAndLoudness) {
    const Features f = measure(sine(1000, 0.1, 10));
    EXPECT_NEAR(f.peakDbfs, -20.0, 0.01);
    EXPECT_NEAR(f.rmsDbfs, -23.01, 0.01);
    EXPECT_NEAR(f.crestDb, 3.01, 0.02);
    EXPECT_NEAR(f.lufs, -20.0, 0.1);  // BS.1770: a 1 kHz sine in both channels reads its dBFS peak level
    EXPECT_NEAR(f.lraLu, 0.0, 0.05);
    EXPECT_NEAR(f.correlation, 1.0, 1e-9);
    EXPECT_EQ(f.sideMidDb, -60.0);
    EXPECT_NEAR(f.monoLossDb, 0.0, 0.01);
    EXPECT_NEAR(f.bandsDb[3], 0.0, 0.01);  // "mid"
    EXPECT_LT(f.bandsDb[1], -40.0);
    EXPECT_NEAR(f.thirdOctaveDb[16], 0.0, 0.05);  // 1000 Hz
    EXPECT_NEAR(f.centroidHz, 1000.0, 20.0);
    EXPECT_NEAR(f.centroidIqrHz[0], 1000.0, 20.0);
    EXPECT_NEAR(f.centroidIqrHz[1], 1000.0, 20.0);
    EXPECT_NEAR(f.rolloffHz, 1000.0, 30.0);
    EXPECT_LT(f.flatness, 1e-3);
    EXPECT_LT(f.inharmonicity, 0.05);
    EXPECT_GT(f.harmonicToNoiseDb, 30.0);
    EXPECT_LT(f.roughness, 0.05);
    EXPECT_LT(f.centroidVariationOct, 0.01);
    EXPECT_LT(f.levelVariationDb, 0.1);
    EXPECT_GT(f.heldS, 9.0);
}

TEST(Analyze, OppositePolarityLeavesOnlySide) {
    Audio a = sine(1000, 0.1, 5);
    for (float& v : a.right) v = -v;
    const Features f = measure(a);
    EXPECT_NEAR(f.correlation, -1.0, 1e-9);
    for (double b : f.bandsDb) EXPECT_EQ(b, -200.0);
    EXPECT_GT(f.sideMidDb, 150.0);
    EXPECT_NEAR(f.lufs, -20.0, 0.1);
    EXPECT_NEAR(f.monoLossDb, -70.0 - f.lufs, 1e-9);
}

// ffmpeg's ebur128 filter is an independent BS.1770 meter.
TEST(Analyze, LoudnessAgreesWithFfmpegEbur128) {
    Noise noise;
    // Noise that steps between three levels, so the gates and the range matter.
    Audio a = generate(24, [&](double t) {
        const double gain = t < 8 ? 0.3 : t < 16 ? 0.03 : 0.1;
        return gain * noise.next();
    });
    for (std::size_t i = 0; i < a.right.size(); ++i)
        a.right[i] = static_cast<float>(0.5 * a.left[i] + 0.1 * noise.next());
    const Features f = measure(a);

    test::TempDir dir;
    std::vector<unsigned char> wav;
    test::WavBytes w;
    w.fmt(3, 2, 48000, 32);
    std::vector<unsigned char> data;
    for (std::size_t i = 0; i < a.left.size(); ++i)
        for (float v : {a.left[i], a.right[i]}) {
            unsigned char b[4];
            std::memcpy(b, &v, 4);
            data.insert(data.end(), b, b + 4);
        }
    w.chunk("data", data);
    const std::string path = dir.file("noise.wav");
    const std::string log = dir.file("ebur128.txt");
    test::writeBytes(path, w.bytes);
    ASSERT_EQ(
        test::runProgram(
            {"sh", "-c", "ffmpeg -nostdin -hide_banner -nostats -i \"$0\" -af ebur128 -f null - 2>\"$1\"", path, log}),
        0);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t summary = text.rfind("Summary:");
    ASSERT_NE(summary, std::string::npos) << text;
    // The number after a label such as "I:" in the summary.
    auto valueAfter = [&](const std::string& label) {
        const std::size_t at = text.find(label, summary);
        EXPECT_NE(at, std::string::npos) << label;
        return at == std::string::npos ? 0.0 : std::strtod(text.c_str() + at + label.size(), nullptr);
    };
    EXPECT_NEAR(f.lufs, valueAfter(" I:"), 0.15);
    EXPECT_NEAR(f.lraLu, valueAfter(" LRA:"), 0.5);
}

TEST(Loudness, BlocksAndGates) {
    const std::vector<double> second(48000, 0.1);
    EXPECT_EQ(blockPowers(second, second, 0.4).size(), 7u);  // ending at 0.4, 0.5, ... 1.0 s
    EXPECT_EQ(blockPowers(second, second, 3.0).size(), 0u);
    EXPECT_NEAR(blockPowers(second, second, 0.4)[0], 0.02, 1e-12);
    EXPECT_EQ(gatedLoudness({}), -70.0);
    EXPECT_EQ(gatedLoudness({0.0, 1e-9}), -70.0);  // below the absolute gate
    // One loud block and one 20 dB quieter: the quieter one falls under the relative gate.
    EXPECT_NEAR(gatedLoudness({1.0, 0.01}), -0.691, 1e-9);
    EXPECT_EQ(kWeighted({}).size(), 0u);
}

TEST(Analyze, OneKilohertzCentroidAndWhiteNoiseShape) {
    Noise noise;
    const Features n = measure(generate(3, [&](double) { return 0.3 * noise.next(); }));
    const Features t = measure(sine(1000, 0.3, 3));
    EXPECT_GT(n.flatness, 0.3);
    EXPECT_LT(t.flatness, 1e-3);
    EXPECT_LT(n.harmonicToNoiseDb, t.harmonicToNoiseDb - 10);
    EXPECT_NEAR(n.centroidHz, 12000.0, 1000.0);  // flat up to 24 kHz
    EXPECT_GT(n.spreadHz, 5000.0);
    EXPECT_LT(t.spreadHz, 500.0);
}

TEST(Analyze, AmplitudeModulationRaisesRoughness) {
    const Features steady = measure(sine(1000, 0.3, 3));
    const Features modulated = measure(generate(
        3, [](double t) { return 0.3 * (1 + 0.8 * std::sin(2 * kPi * 70 * t)) * std::sin(2 * kPi * 1000 * t); }));
    EXPECT_LT(steady.roughness, 0.05);
    EXPECT_GT(modulated.roughness, 0.2);
}

TEST(Analyze, ChromaAndKey) {
    const Features a = measure(sine(440, 0.3, 3));
    EXPECT_EQ(std::max_element(a.chroma.begin(), a.chroma.end()) - a.chroma.begin(), 9);
    for (std::size_t f = 10; f + 10 < a.frameChroma.size(); ++f) ASSERT_EQ(a.frameChroma[f][9], 1.0f) << f;

    const Features sharp = measure(sine(452.9, 0.3, 2));  // half a semitone above A rounds up
    EXPECT_EQ(std::max_element(sharp.chroma.begin(), sharp.chroma.end()) - sharp.chroma.begin(), 10);

    const double c4 = 261.6256, e4 = 329.6276, g4 = 391.9954;
    const Features triad = measure(generate(4, [&](double t) {
        return 0.2 * (std::sin(2 * kPi * c4 * t) + std::sin(2 * kPi * e4 * t) + std::sin(2 * kPi * g4 * t));
    }));
    EXPECT_EQ(triad.key, "C major");
    EXPECT_GT(triad.keyStrength, 0.5);
    double sum = 0;
    for (double c : triad.chroma) sum += c;
    EXPECT_NEAR(sum, 1.0, 1e-9);
    EXPECT_GT(triad.chroma[0] + triad.chroma[4] + triad.chroma[7], 0.9);

    const double a3 = 220.0, c4m = 261.6256, e4m = 329.6276;
    const Features minor = measure(generate(4, [&](double t) {
        return 0.2 * (std::sin(2 * kPi * a3 * t) + std::sin(2 * kPi * c4m * t) + std::sin(2 * kPi * e4m * t));
    }));
    EXPECT_EQ(minor.key, "A minor");
}

// A short decaying 2 kHz burst every `period` seconds from `first`.
Audio clicks(double seconds, double first, double period) {
    return generate(seconds, [=](double t) {
        if (t < first) return 0.0;
        const double since = std::fmod(t - first, period);
        return since < 0.02 ? 0.8 * std::exp(-since / 0.004) * std::sin(2 * kPi * 2000 * since) : 0.0;
    });
}

TEST(Analyze, ClickTrainOnsetsAndTempo) {
    const Features f = measure(clicks(8, 0.25, 0.5));
    ASSERT_EQ(f.onsetTimes.size(), 16u);
    for (std::size_t i = 0; i < f.onsetTimes.size(); ++i)
        EXPECT_NEAR(f.onsetTimes[i], 0.25 + 0.5 * static_cast<double>(i), 0.015) << i;
    EXPECT_NEAR(f.onsetsPerS, 2.0, 1e-9);
    EXPECT_NEAR(f.tempoBpm, 120.0, 1.0);
    EXPECT_GT(f.tempoConfidence, 0.3);
    EXPECT_LE(f.tempoConfidence, 1.0);
    for (double t : f.onsetTimes) EXPECT_NEAR(t * 100, std::round(t * 100), 1e-9);

    // Hits: a fast attack and a decay of a few ms to -20 dB.
    EXPECT_EQ(f.measuredHits, 16);
    EXPECT_GT(f.attackMs, 0.0);
    EXPECT_LT(f.attackMs, 10.0);
    EXPECT_GT(f.decayMs, 0.0);
    EXPECT_LT(f.decayMs, 40.0);

    // Detected onsets lie up to a frame before the click, so the share is read at the known times.
    Score score;
    for (int i = 0; i < 16; ++i) score.noteOns.push_back(0.25 + 0.5 * i);
    const Features known = measure(clicks(8, 0.25, 0.5), score);
    EXPECT_EQ(known.measuredHits, 16);
    EXPECT_GT(known.onsetShareDb, -1.0);  // nearly all energy in the first 10 ms
    EXPECT_LT(known.lateEnergyDb, -60.0);
}

TEST(Analyze, TwoHitsCloserThan30MsAreOneOnset) {
    auto hits = [](double gap) {
        return generate(1, [=](double t) {
            for (double start : {0.3, 0.3 + gap})
                if (t >= start && t < start + 0.005) return 0.8 * std::sin(2 * kPi * 3000 * (t - start));
            return 0.0;
        });
    };
    EXPECT_EQ(measure(hits(0.02)).onsetTimes.size(), 1u);
    EXPECT_EQ(measure(hits(0.05)).onsetTimes.size(), 2u);
}

// A 1 kHz tone with a linear attack that stops abruptly at its note-off.
Audio notes(const std::vector<std::pair<double, double>>& spans, double seconds, double attack = 0.005) {
    return generate(seconds, [&](double t) {
        for (auto [on, off] : spans)
            if (t >= on && t < off) return 0.3 * std::min((t - on) / attack, 1.0) * std::sin(2 * kPi * 1000 * t);
        return 0.0;
    });
}

TEST(Analyze, ScoreMovesEnvelopeMeasuresToItsTimes) {
    const std::vector<std::pair<double, double>> spans = {{0.5, 1.0}, {1.5, 2.0}, {2.5, 3.0}};
    Score score;
    for (auto [on, off] : spans) {
        score.noteOns.push_back(on);
        score.noteOffs.push_back(off);
    }
    score.noteOffs.insert(score.noteOffs.begin(), 0.01);  // 10 ms: too early, ignored
    const Features f = measure(notes(spans, 3.5), score);
    EXPECT_EQ(f.measuredHits, 3);
    // 10-90 % of a 5 ms ramp is 4 ms, widened by the 5 ms window of the envelope.
    EXPECT_GE(f.attackMs, 4.0);
    EXPECT_LE(f.attackMs, 9.0);
    const Features slow = measure(notes(spans, 3.5, 0.02), score);
    EXPECT_GE(slow.attackMs, 15.0);
    EXPECT_LE(slow.attackMs, 22.0);
    EXPECT_EQ(f.measuredTails, 3);
    EXPECT_GT(f.tail40Ms, 0.0);
    EXPECT_LT(f.tail40Ms, 20.0);
    EXPECT_LT(f.tail60Ms, 20.0);
    EXPECT_GE(f.tail60Ms, f.tail40Ms);
    // Held sound: 0.25 s after each onset to its note-off, about 0.25 s per note.
    EXPECT_NEAR(f.heldS, 0.75, 0.06);

    // Without note-offs nothing has a tail and the held frames run on.
    Score onsOnly;
    onsOnly.noteOns = score.noteOns;
    const Features g = measure(notes(spans, 3.5), onsOnly);
    EXPECT_EQ(g.measuredHits, 3);
    EXPECT_EQ(g.measuredTails, 0);

    // Score times that are not numbers are ignored rather than converted.
    Score odd;
    odd.noteOns = {std::nan(""), 0.5, 1e300};
    odd.noteOffs = {-std::numeric_limits<double>::infinity(), std::nan("")};
    const Features h = measure(notes(spans, 3.5), odd);
    EXPECT_EQ(h.measuredHits, 1);
}

TEST(Analyze, HitWithoutContrastIsNotMeasured) {
    // A tone that only rises by 3 dB at the "hit": the peak is under twice the floor.
    const Audio a = generate(2, [](double t) { return (t < 1.0 ? 0.2 : 0.28) * std::sin(2 * kPi * 1000 * t); });
    Score score;
    score.noteOns = {1.0};
    const Features f = measure(a, score);
    EXPECT_EQ(f.measuredHits, 0);
    EXPECT_EQ(f.attackMs, 0.0);
    EXPECT_EQ(f.measuredDecays, 0);
}

TEST(Analyze, DecayCutShortByTheNextNoteKeepsOnlyItsMinus20Db) {
    // Exponential decays reaching -20 dB after 300 ms and -40 dB after 600 ms; the next note comes
    // 500 ms after the first, so only the second note reaches -40 and -60 dB (at 900 ms).
    const double tau = 0.3 / std::log(10.0);
    const Audio a = generate(2.5, [&](double t) {
        const double on = t >= 1.0 ? 1.0 : 0.5;
        if (t < 0.5) return 0.0;
        return 0.5 * std::exp(-(t - on) / tau) * std::sin(2 * kPi * 800 * t);
    });
    Score score;
    score.noteOns = {0.5, 1.0};
    const Features f = measure(a, score);
    EXPECT_EQ(f.measuredHits, 2);
    EXPECT_NEAR(f.decayMs, 300, 15);
    EXPECT_EQ(f.measuredDecays, 1);
    EXPECT_NEAR(f.decay40Ms, 600, 20);
    EXPECT_NEAR(f.decay60Ms, 900, 25);
}

TEST(TrendResiduals, StraightLinesLeaveNothingAndShortStretchesCountNothing) {
    std::vector<double> c, l;
    double rc = 0, rl = 0;
    std::size_t count = 0;
    for (int i = 0; i < 20; ++i) {
        c.push_back(10 + 0.5 * i);
        l.push_back(i % 2 ? 1.0 : -1.0);
    }
    accumulateTrendResiduals(c, l, rc, rl, count);
    EXPECT_TRUE(c.empty());
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(count, 20u);
    EXPECT_NEAR(rc, 0.0, 1e-9);
    EXPECT_NEAR(rl, 20.0, 0.2);  // alternating +-1 around a nearly flat line
    EXPECT_LT(rl, 20.0);
    c.assign(9, 1.0);
    l.assign(9, 2.0);
    accumulateTrendResiduals(c, l, rc, rl, count);
    EXPECT_EQ(count, 20u);
    EXPECT_TRUE(c.empty());
}

}  // namespace features_test
}  // namespace kelvo::analysis
