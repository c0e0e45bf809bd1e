/*
 * Measures a stereo signal in two independent ways. For loudness, each channel is filtered and
 * squared, the squares are summed over overlapping blocks, and two gated passes average the block
 * powers. For peak, each channel is interpolated at four phases per sample and the largest
 * magnitude is kept. Filter state starts at zero in every call, so results never depend on an
 * earlier measurement.
 */
#include "support/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace kelvo::test {

namespace {

struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    double run(double x) {
        const double y = b0 * x + z1;
        // z1 takes the old z2, so it must be updated before z2 is overwritten.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two K-weighting stages at 48 kHz: the head's high shelf, then the RLB highpass.
std::vector<double> weightedSquares(const std::vector<float>& x) {
    Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585};
    Biquad highpass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
    std::vector<double> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double y = highpass.run(shelf.run(x[i]));
        out[i] = y * y;
    }
    return out;
}

// The floor keeps log10 finite: zero power reads about -300.7, far below the absolute gate.
double blockLoudness(double power) { return -0.691 + 10 * std::log10(std::max(power, 1e-30)); }

}  // namespace

double integratedLufs(const std::vector<float>& left, const std::vector<float>& right) {
    const std::vector<double> l = weightedSquares(left), r = weightedSquares(right);
    const std::size_t frames = std::min(l.size(), r.size());
    constexpr std::size_t block = 19200, hop = 4800;  // 400 ms, 75 % overlap
    std::vector<double> powers;
    // Only whole blocks count: 24000 frames give blocks at 0 and 4800, and fewer than 19200 give
    // none, which reads as kSilentLufs.
    for (std::size_t at = 0; at + block <= frames; at += hop) {
        double sum = 0;
        for (std::size_t i = at; i < at + block; ++i) sum += l[i] + r[i];
        powers.push_back(sum / double(block));
    }
    // Averages powers, not decibels. -1 marks "no block passed", which no real mean can equal
    // because squares are not negative.
    auto gatedMean = [&](double gate) {
        double sum = 0;
        int count = 0;
        for (double p : powers)
            if (blockLoudness(p) > gate) {
                sum += p;
                ++count;
            }
        return count == 0 ? -1.0 : sum / count;
    };
    const double absolute = gatedMean(kSilentLufs);
    if (absolute < 0) return kSilentLufs;
    // The second gate follows the first result: a first mean of -20 LUFS sets it at -30.
    const double relative = gatedMean(blockLoudness(absolute) - 10);
    return relative < 0 ? kSilentLufs : blockLoudness(relative);
}

double truePeakDb(const std::vector<float>& left, const std::vector<float>& right) {
    // A 48-tap windowed-sinc interpolator: 12 input samples per phase, Hann window.
    constexpr int kPhases = 4, kTaps = 12;
    double taps[kPhases][kTaps];
    for (int p = 0; p < kPhases; ++p)
        for (int k = 0; k < kTaps; ++k) {
            // Distance from the tap to the output point, in input samples. At phase 0 it is a
            // whole number, so only k = 5 (t = 0) has real weight and the sample itself comes
            // through.
            const double t = double(k - kTaps / 2 + 1) - double(p) / kPhases;
            const double sinc = t == 0 ? 1 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * t / (kTaps / 2));
            taps[p][k] = sinc * w;
        }
    double peak = 0;
    for (const std::vector<float>* channel : {&left, &right}) {
        const std::vector<float>& x = *channel;
        const std::ptrdiff_t n = std::ptrdiff_t(x.size());
        for (std::ptrdiff_t i = 0; i < n; ++i)
            for (int p = 0; p < kPhases; ++p) {
                double y = 0;
                for (int k = 0; k < kTaps; ++k) {
                    const std::ptrdiff_t j = i + k - kTaps / 2 + 1;
                    // Samples beyond either end count as zero.
                    if (j >= 0 && j < n) y += taps[p][k] * x[std::size_t(j)];
                }
                peak = std::max(peak, std::fabs(y));
            }
    }
    return peak > 0 ? 20 * std::log10(peak) : -200;
}

}  // namespace kelvo::test
