// Pitch detection: YIN's cumulative mean normalised difference on up to 32 loud frames, then a vote.
#include "audio/pitch.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "audio/fft.h"

namespace kelvo::sample {
namespace {

// Finds the pitch of a mono buffer by frame-wise autocorrelation and a vote among the frames. The
// input is cut into overlapping windows, the loud ones are kept, and each of those yields at most
// one period estimate from its normalised difference curve. The estimates then meet at their
// median: those close to it decide the frequency, the confidence and whether a pitch is reported.
// Times are counted in samples, so the lag range and window scale with the rate.
constexpr int kMostFrames = 32;
constexpr double kDipThreshold = 0.12;
constexpr double kInlierCents = 50;
constexpr double kMaxMeanDip = 0.2;

// Needs a non-empty vector. Takes a copy, so the caller's order survives the sort.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct Candidate {
    double hz;
    double depth;
};

}  // namespace

Pitch detectPitch(const float* x, std::size_t count, double rate) {
    Pitch none;
    // Rates beyond any audio would only overflow the lag arithmetic.
    if (x == nullptr || count == 0 || !(rate > 0) || !(rate <= 1e8)) return none;

    // At 48 kHz the lags run from 24 to 1200 and the window is 2048 samples, which covers about
    // 2000 Hz down to 40 Hz.
    const std::size_t shortest = std::max<std::size_t>(2, std::size_t(std::floor(rate / 2000)));
    std::size_t longest = std::size_t(std::ceil(rate / 40));
    std::size_t window = std::size_t(std::llround(rate * 2048 / 48000));
    // Short input shrinks the lag range first, then the window, until one frame fits: 2000 samples
    // at 48 kHz give longest 1000 and window 999, a frame of exactly 2000.
    if (count < longest + window + 1) {
        longest = std::min(count / 2, longest);
        if (longest + 1 >= count) return none;
        window = std::min(count - 1 - longest, window);
    }
    if (window < 256 || longest < shortest + 4 || window < longest / 2) return none;
    const std::size_t hop = window / 2;
    const std::size_t frameLength = longest + window + 1;
    // The transform has to hold window plus frame, or the circular correlation would wrap into the
    // lags read below; 5297 at 48 kHz becomes 8192.
    std::size_t size = 1;
    while (size < 2 * window + longest + 1) size <<= 1;
    const std::size_t frameCount = (count - frameLength) / hop + 1;

    // Running sums of squares turn each frame energy into one subtraction.
    std::vector<double> prefix(count + 1, 0.0);
    for (std::size_t i = 0; i < count; ++i) prefix[i + 1] = prefix[i] + double(x[i]) * double(x[i]);
    std::vector<double> energy(frameCount);
    std::size_t loudest = 0;
    for (std::size_t k = 0; k < frameCount; ++k) {
        energy[k] = prefix[k * hop + window] - prefix[k * hop];
        if (energy[k] > energy[loudest]) loudest = k;
    }
    const double top = energy[loudest];
    if (top / double(window) < 1e-10) return none;

    std::vector<std::size_t> qualifying;
    // The loudest frame passes its own test, so at least one frame is analysed.
    for (std::size_t k = 0; k < frameCount; ++k) {
        if (energy[k] >= 0.25 * top) qualifying.push_back(k);
    }
    std::vector<std::size_t> frames;
    if (qualifying.size() > kMostFrames) {
        // Spreads the picks evenly over the sound: 64 qualifying frames give numbers 0, 2, 4 and
        // so on.
        for (std::size_t i = 0; i < kMostFrames; ++i) frames.push_back(qualifying[qualifying.size() * i / kMostFrames]);
    } else {
        frames = qualifying;
    }

    std::vector<Complex> a(size), b(size);
    std::vector<double> q(frameLength + 1), d(longest + 1), dn(longest + 1);
    std::vector<Candidate> candidates;
    for (const std::size_t k : frames) {
        const float* y = x + k * hop;
        std::fill(a.begin(), a.end(), Complex());
        std::fill(b.begin(), b.end(), Complex());
        for (std::size_t j = 0; j < window; ++j) a[j] = double(y[j]);
        for (std::size_t j = 0; j < frameLength; ++j) b[j] = double(y[j]);
        fft(a, false);
        fft(b, false);
        // Conjugate times spectrum gives, at index tau, the sum of y[j] * y[j + tau] over the
        // window.
        for (std::size_t j = 0; j < size; ++j) a[j] = std::conj(a[j]) * b[j];
        fft(a, true);  // scaled by 1 / size

        q[0] = 0;
        for (std::size_t j = 0; j < frameLength; ++j) q[j + 1] = q[j] + double(y[j]) * double(y[j]);
        const double e0 = q[window];
        double running = 0;
        dn[0] = 1;
        for (std::size_t tau = 1; tau <= longest; ++tau) {
            const double r = a[tau].real();
            const double et = q[window + tau] - q[tau];
            // Both energies minus twice the correlation is the squared difference at this lag;
            // rounding can push it slightly below zero, hence the floor.
            d[tau] = std::max(0.0, e0 + et - 2 * r);
            running += d[tau];
            dn[tau] = running > 0 ? d[tau] * double(tau) / running : 1.0;
        }
        // Takes the first dip below the threshold, not the deepest, since multiples of the period
        // dip as well. The walk then descends to the bottom of that dip.
        std::size_t tau = shortest;
        while (tau < longest && !(dn[tau] < kDipThreshold)) ++tau;
        if (tau >= longest) continue;
        while (tau + 1 < longest && dn[tau + 1] < dn[tau]) ++tau;
        const double pa = dn[tau - 1], pb = dn[tau], pc = dn[tau + 1];
        const double curve = pa + pc - 2 * pb;
        // Parabola through three points: 0.10, 0.05, 0.06 give curve 0.06 and shift 0.33, towards
        // the lower neighbour.
        const double shift = curve <= 0 ? 0.0 : std::clamp((pa - pc) * 0.5 / curve, -1.0, 1.0);
        candidates.push_back({rate / (double(tau) + shift), pb});
    }

    const std::size_t analysed = frames.size();
    const std::size_t c = candidates.size();
    // Frames without a dip still count as analysed, so they vote against a pitch.
    if (c == 0 || 2 * c < analysed) return none;
    std::vector<double> hz;
    for (const Candidate& cand : candidates) hz.push_back(cand.hz);
    const double m = median(hz);
    std::vector<double> inliers;
    double depthSum = 0;
    for (const Candidate& cand : candidates) {
        if (std::fabs(1200 * std::log2(cand.hz / m)) < kInlierCents) {
            inliers.push_back(cand.hz);
            depthSum += cand.depth;
        }
    }
    const std::size_t count_i = inliers.size();
    // Two distant candidates can leave no inlier near their midpoint; the floor of 1 avoids
    // dividing by zero.
    const double meanDip = depthSum / double(std::max<std::size_t>(count_i, 1));
    Pitch out;
    out.confidence = float(std::clamp(double(count_i) / double(analysed) * (1 - meanDip), 0.0, 1.0));
    // When the vote fails, confidence is still returned while found stays false.
    if (2 * count_i >= analysed && meanDip <= kMaxMeanDip) {
        const double f = median(inliers);
        // 450 Hz gives 69.39, so root 69 and tune about -39 cents.
        const double exact = 69 + 12 * std::log2(f / 440);
        const double root = std::clamp(std::round(exact), 0.0, 127.0);
        out.found = true;
        out.hz = float(f);
        out.root = std::int32_t(root);
        out.tune = float(std::clamp(-100 * (exact - root), -50.0, 50.0));
    }
    return out;
}

}  // namespace kelvo::sample
