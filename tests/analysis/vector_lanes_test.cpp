// The analysis's vector loops at every width the machine has (two, four and eight doubles) give
// the bits of the narrowest: the real transform and a whole measurement.
#include "analysis/vector_lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/features.h"
#include "analysis/fft_plan.h"

namespace kelvo::analysis {
namespace vector_lanes_test {

// The widths this machine runs, narrowest first.
std::vector<std::size_t> widths() {
    std::vector<std::size_t> out;
    for (const std::size_t lanes : {2, 4, 8}) {
        // The limit is a request and vectorLanes() tells what it led to. A width counts only when
        // the two agree, so one that the machine cannot run is left out instead of being tested
        // twice under another name.
        vectorLaneLimit() = lanes;
        if (vectorLanes() == lanes) out.push_back(lanes);
    }
    // The limit is shared by the whole process, so it goes back to 8 before other tests measure
    // anything.
    vectorLaneLimit() = 8;
    return out;
}

// Restores the widest lanes when a case ends, also when it fails half-way.
struct LaneLimit {
    // Must stay in scope for as long as the measured code runs, since the destructor puts the
    // limit back to 8.
    explicit LaneLimit(std::size_t lanes) { vectorLaneLimit() = lanes; }
    ~LaneLimit() { vectorLaneLimit() = 8; }
    LaneLimit(const LaneLimit&) = delete;
    LaneLimit& operator=(const LaneLimit&) = delete;
};

template <class T>
void append(std::string& bytes, const T& value) {
    // Raw bytes tell 0.0 from -0.0 and let equal NaNs match, which == would not. T must be plain
    // data held in the object itself; a vector passed here would add its pointers instead of its
    // values.
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
void appendAll(std::string& bytes, const std::vector<T>& values) {
    // The length goes first so that values cannot slip from one list to the next unnoticed: {1},
    // {2, 3} and {1, 2}, {3} would otherwise give the same bytes.
    append(bytes, values.size());
    for (const T& v : values) append(bytes, v);
}

// Every measured value as its bytes.
std::string bitsOf(const Features& f) {
    std::string b;
    // The fields are listed by hand, so a new measurement is compared only once it is added here
    // or below.
    const double values[] = {f.seconds,
                             f.lufs,
                             f.lraLu,
                             f.peakDbfs,
                             f.rmsDbfs,
                             f.crestDb,
                             f.centroidHz,
                             f.rolloffHz,
                             f.flatness,
                             f.sideMidDb,
                             f.correlation,
                             f.onsetsPerS,
                             f.tempoBpm,
                             f.tempoConfidence,
                             f.attackMs,
                             f.decayMs,
                             f.decay40Ms,
                             f.decay60Ms,
                             f.onsetShareDb,
                             f.tail40Ms,
                             f.tail60Ms,
                             f.centroidVariationOct,
                             f.levelVariationDb,
                             f.fluxDb,
                             f.heldS,
                             f.spreadHz,
                             f.roughness,
                             f.inharmonicity,
                             f.harmonicToNoiseDb,
                             f.monoLossDb,
                             f.lateEnergyDb,
                             f.keyStrength};
    for (double v : values) append(b, v);
    for (std::int32_t v : {f.measuredHits, f.measuredDecays, f.measuredTails}) append(b, v);
    // These go in as whole objects, while the lists of varying length further down need appendAll.
    append(b, f.bandsDb);
    append(b, f.centroidIqrHz);
    append(b, f.mfcc);
    append(b, f.sideMidDbByBand);
    append(b, f.chroma);
    b += f.key;
    appendAll(b, f.thirdOctaveDb);
    appendAll(b, f.onsetTimes);
    appendAll(b, f.frameLevelDb);
    appendAll(b, f.onsetCurve);
    appendAll(b, f.frameBandsDb);
    appendAll(b, f.frameChroma);
    appendAll(b, f.frameMelDb);
    appendAll(b, f.frameCentroidHz);
    appendAll(b, f.frameUpperCentroidHz);
    appendAll(b, f.envelope);
    return b;
}

// Four seconds of a chord under hits of noise, the channels apart, after a stretch of silence
// (frames and windows reaching past both ends, the roughness filters settling on nothing).
Audio music() {
    Audio a;
    // 192123 samples is an odd count, so no lane width divides it and the loops are left with a
    // remainder to handle.
    const std::size_t n = 4 * 48000 + 123;
    std::uint32_t seed = 99;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        // A fixed seed and unsigned wrap-around give the same noise on each run and machine.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits, 0 to 16777215, divided by 2^23 and lowered by 1 land in -1 up to just
        // under 1.
        const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        // A hit starts every 0.375 s and lasts 30 ms, by which time the decay is at exp(-2.4),
        // about 0.09 of its start.
        const double hit = std::fmod(t, 0.375) < 0.03 ? noise * std::exp(-std::fmod(t, 0.375) * 80.0) : 0.0;
        double chord = 0;
        for (double hz : {220.0, 277.18, 329.63, 1760.0}) chord += 0.1 * std::sin(2 * std::numbers::pi * hz * t);
        // The chord's level swings by 30 percent 35 times a second, which gives the roughness
        // measurement something to find.
        const double v = t < 0.2 ? 0.0 : chord * (1.0 + 0.3 * std::sin(2 * std::numbers::pi * 35 * t)) + 0.5 * hit;
        a.left.push_back(static_cast<float>(v));
        // The faint noise here also runs through the first 0.2 s, where the left channel is
        // exactly zero, so the right one is not just a scaled left.
        a.right.push_back(static_cast<float>(0.8 * v + 0.05 * noise));
    }
    return a;
}

TEST(VectorLanes, AnalyzeMeasuresTheSameBitsAtEveryWidth) {
    const std::vector<std::size_t> lanes = widths();
    // With a single width there is nothing to compare, and a pass would claim a check that did not
    // happen.
    if (lanes.size() < 2) GTEST_SKIP() << "no AVX2 here: only the narrowest loops run";
    const Audio audio = music();
    const Score score{.noteOns = {0.5, 1.25, 2.0, 3.1}, .noteOffs = {0.9, 1.7, 2.6, 3.9}};
    std::string narrowest;
    for (const std::size_t width : lanes) {
        const LaneLimit limit(width);
        // Measured once with the score's note times and once without, so that both ways of calling
        // the analysis are held to the same bits.
        const std::string bits = bitsOf(analyze(audio, 0, score)) + bitsOf(analyze(audio, 0, {}));
        // widths() lists the narrowest first, so the first pass sets the reference. The strings
        // are compared inside EXPECT_TRUE to keep their bytes out of the failure text.
        if (narrowest.empty()) narrowest = bits;
        else EXPECT_TRUE(bits == narrowest) << width << " lanes differ from " << lanes.front();
    }
}

TEST(VectorLanes, RealTransformGivesTheSameBitsAtEveryWidth) {
    const std::vector<std::size_t> lanes = widths();
    if (lanes.size() < 2) GTEST_SKIP() << "no AVX2 here: only the narrowest loops run";
    // The smallest sizes have fewer values than the widest lanes, so the loops must also cope with
    // less than one full vector. The large ones cover the long passes.
    for (const std::size_t n : {2, 4, 8, 16, 32, 64, 128, 2048, 8192}) {
        std::vector<double> in(n);
        std::uint32_t seed = 5;
        for (std::size_t i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // A spike of 1e12 at every seventh sample makes rounding visible: doubles of that size
            // are about 0.0001 apart, so adding the same values in another order would change the
            // last bits.
            in[i] = i % 7 == 3 ? 1e12 : static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        }
        std::vector<double> firstRe, firstIm;
        for (const std::size_t width : lanes) {
            const LaneLimit limit(width);
            // Built after the limit is set, so setup and transform both happen at the width under
            // test.
            RealFft fft(n);
            // A real input of n values has n / 2 + 1 distinct bins, from zero up to half the
            // sample rate.
            std::vector<double> re(n / 2 + 1), im(n / 2 + 1);
            fft.forward(in.data(), re.data(), im.data());
            if (firstRe.empty()) {
                firstRe = re, firstIm = im;
                continue;
            }
            for (std::size_t k = 0; k < re.size(); ++k) {
                // Compares bytes, not values, so a zero of the other sign counts as a difference.
                // A failed ASSERT leaves the test at once, and the limit is still restored on the
                // way out.
                ASSERT_EQ(std::memcmp(&re[k], &firstRe[k], sizeof(double)), 0) << n << " bin " << k << " " << width;
                ASSERT_EQ(std::memcmp(&im[k], &firstIm[k], sizeof(double)), 0) << n << " bin " << k << " " << width;
            }
        }
    }
}

}  // namespace vector_lanes_test
}  // namespace kelvo::analysis
