// The phrase reader's pitch detector, the take's rate conversion and the shared transform.
#include "drafts/phrase.h"

#include <algorithm>
#include <cmath>

#include "analysis/spectral.h"
#include "audio/sample.h"

namespace kelvo::phrase {

// The detector relies on the inverse being divided by n: its correlation is subtracted from plain
// sums of squares.
void fft(std::vector<std::complex<double>>& data, bool inverse) { analysis::fft(data, inverse); }

std::vector<float> toRate(const float* samples, std::size_t count, double rate) {
    if (samples == nullptr || count == 0) return {};
    // A rate within half a hertz of 48 kHz counts as equal and the samples are copied unchanged.
    if (std::abs(rate - kRate) <= 0.5) return std::vector<float>(samples, samples + count);
    return sample::resample(samples, count, rate, kRate);
}

namespace {

constexpr int kTransform = 2 * kWindow;  // zero-padded so the circular correlation is linear
// Shorter than the 1024-sample window, so that some overlap remains at the longest lag.
constexpr int kLongestLag = 896;
constexpr double kThreshold = 0.15;

int lagFor(double hz) { return static_cast<int>(kPitchRate / hz); }

}  // namespace

// Turns the pitch range into lags, highest pitch to shortest lag: 55..2400 Hz gives lags 10 to
// 436. Limits that are not finite fall back to 30 and 6000 Hz. A top of 0 or less makes lagMin
// exceed lagMax, and `detect` then finds no pitch.
PitchDetector::PitchDetector(double minHz, double maxHz) {
    const double top = std::isfinite(maxHz) ? std::min(maxHz, 6000.0) : 6000.0;
    const double bottom = std::isfinite(minHz) ? std::max(minHz, 30.0) : 30.0;
    lagMin_ = top > 0 ? std::max(2, lagFor(top)) : kLongestLag;
    lagMax_ = std::min(kLongestLag, lagFor(bottom));
    transform_.assign(kTransform, {});
    energy_.assign(kWindow + 1, 0.0);
    // Leaves room for index lagMax + 1.
    difference_.assign(static_cast<std::size_t>(lagMax_) + 2, 0.0);
    window_.assign(kWindow, 0.0);
}

// Gets the difference function from an autocorrelation computed by transform, normalises it, picks
// a dip and refines it between samples. Overwrites the member buffers on each call. When no pitch
// is found, hz and clarity stay 0 but db is set.
PitchFrame PitchDetector::detect(const float* samples, std::size_t end, std::int64_t position) {
    PitchFrame frame;
    double sum = 0;
    for (int i = 0; i < kWindow; ++i) {
        const std::int64_t at = position + i;
        const double x = (samples != nullptr && at >= 0 && static_cast<std::uint64_t>(at) < end)
                             ? static_cast<double>(samples[at])
                             : 0.0;
        window_[static_cast<std::size_t>(i)] = x;
        sum += x * x;
    }
    const double meanSquare = sum / kWindow;
    frame.db = static_cast<float>(10.0 * std::log10(meanSquare + 1e-20));
    // Below -90 dB the frame counts as silent and the transforms are skipped.
    if (meanSquare < 1e-9) return frame;

    for (int i = 0; i < kTransform; ++i)
        transform_[static_cast<std::size_t>(i)] = i < kWindow ? window_[static_cast<std::size_t>(i)] : 0.0;
    fft(transform_, false);
    // The inverse transform of the power spectrum is the autocorrelation, so after the next line
    // transform_[t] holds the correlation at lag t.
    for (auto& bin : transform_) bin = std::norm(bin);
    fft(transform_, true);

    // Running sums of squares, so that the energy of any part of the window is one subtraction.
    energy_[0] = 0;
    for (int i = 0; i < kWindow; ++i)
        energy_[static_cast<std::size_t>(i) + 1] =
            energy_[static_cast<std::size_t>(i)] +
            window_[static_cast<std::size_t>(i)] * window_[static_cast<std::size_t>(i)];

    std::vector<double>& d = difference_;
    d[0] = 1;
    double running = 0;
    for (int tau = 1; tau <= lagMax_; ++tau) {
        const auto t = static_cast<std::size_t>(tau);
        // Equals the sum of (x[i] - x[i + t])² over the 1024 - t pairs inside the window: the
        // energy of both parts minus twice their correlation.
        const double raw = energy_[kWindow - t] + (energy_[kWindow] - energy_[t]) - 2.0 * transform_[t].real();
        running += raw;
        // Dividing by the mean of the differences so far keeps very short lags, where any signal
        // resembles itself, from looking like a period.
        d[t] = running > 0 ? raw * tau / running : 1.0;
    }

    // Takes the first dip below the threshold and walks to its bottom. Multiples of the period dip
    // about as deep, so choosing the deepest could report a pitch an octave too low.
    int tau = -1;
    for (int k = lagMin_; k < lagMax_; ++k) {
        if (d[static_cast<std::size_t>(k)] < kThreshold) {
            tau = k;
            while (tau + 1 < lagMax_ && d[static_cast<std::size_t>(tau) + 1] < d[static_cast<std::size_t>(tau)]) ++tau;
            break;
        }
    }
    // No clear dip: the lowest value is used, and its clarity shows how weak it is.
    if (tau < 0) {
        for (int k = lagMin_; k < lagMax_; ++k)
            if (tau < 0 || d[static_cast<std::size_t>(k)] < d[static_cast<std::size_t>(tau)]) tau = k;
    }
    // A lag at either end of the range is where the minimum was cut off, not found.
    if (!(tau > lagMin_ && tau < lagMax_)) return frame;

    const double a = d[static_cast<std::size_t>(tau) - 1], b = d[static_cast<std::size_t>(tau)],
                 c = d[static_cast<std::size_t>(tau) + 1];
    // A parabola through the three points places the minimum between lags. With 0.2, 0.1 and 0.3
    // around lag 100 the shift is -0.167, giving 240.4 Hz instead of 240.
    const double k = c + a - 2 * b;
    const double shift = k == 0 ? 0.0 : (a - c) * 0.5 / k;
    frame.hz = static_cast<float>(kPitchRate / (tau + shift));
    frame.clarity = static_cast<float>(std::clamp(1.0 - b, 0.0, 1.0));
    return frame;
}

PitchFrame pitchAt(const float* samples, std::size_t count, double rate, double time, const AnalyzeOptions& options) {
    if (samples == nullptr || count == 0 || !(rate > 0) || !std::isfinite(rate) || !std::isfinite(time)) return {};
    // The slice reaches 992 samples to each side while the window needs 512, which keeps the edges
    // of the resampled slice away from the window.
    const double half = 992.0 / kPitchRate;
    const double loAt = std::floor(rate * (time - half));
    const double hiAt = std::floor(rate * (time + half)) + 1;
    const auto lo = static_cast<std::size_t>(std::clamp(loAt, 0.0, static_cast<double>(count)));
    const auto hi = static_cast<std::size_t>(std::clamp(hiAt, 0.0, static_cast<double>(count)));
    // Less than 20 ms of audio is not analysed.
    if (hi <= lo || static_cast<double>(hi - lo) < std::floor(rate * 0.02)) return {};
    const std::vector<float> slice = sample::resample(samples + lo, hi - lo, rate, kPitchRate);
    PitchDetector detector(options.minHz, options.maxHz);
    // Where the centred window begins in the slice; near the start of the take it is negative, as
    // at 10 ms, where 240 - 512 gives -272, and `detect` reads zeros there.
    const auto start =
        static_cast<std::int64_t>(std::llround((time - static_cast<double>(lo) / rate) * kPitchRate)) - kWindow / 2;
    PitchFrame frame = detector.detect(slice.data(), slice.size(), start);
    // A clarity of 0.65 also admits dips found by the fallback search, up to a normalised
    // difference of 0.35.
    frame.voiced = frame.hz >= options.minHz && frame.hz <= options.maxHz && frame.clarity >= 0.65f && frame.db >= -55;
    if (frame.voiced) frame.midi = static_cast<float>(12.0 * std::log2(frame.hz / 440.0) + 69.0);
    return frame;
}

}  // namespace kelvo::phrase
