// FFT, short-time power spectrum, mel filter bank and the third-octave table.
#include "analysis/spectral.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/vector_lanes.h"

namespace kelvo::analysis {

// Turns audio samples into power spectra and weighs their bins into mel bands. For each frame,
// stft has the samples windowed, transformed and squared, with silence wherever the frame reaches
// past the audio. The window and the mel bank are built once on first use and then shared
// read-only, while the working buffers belong to the caller or the call. Bin frequencies assume 48
// kHz input throughout.
const std::vector<double> ThirdOctaves = {
    25,  31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,  315,   400,   500,   630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000,
};

// The divisor is kFftSize rather than one less, so the window is periodic: it starts at 0, peaks
// at 1 in the middle and does not repeat the zero at its end.
const std::vector<double>& hannWindow() {
    static const std::vector<double> window = [] {
        std::vector<double> w(kFftSize);
        for (int k = 0; k < kFftSize; ++k)
            w[static_cast<std::size_t>(k)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / kFftSize);
        return w;
    }();
    return window;
}

namespace {

// The element-wise loops of a frame, written once and built for the base instruction set and for
// AVX-512 (eight doubles a vector). No loop adds across elements, so every width gives the same bits.
[[gnu::always_inline]] inline void windowedBody(const float* in, const double* window, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<double>(in[i]) * window[i];
}

// re^2 + im^2 times `scale`, infinite where either part is; both tests on every bin rather than
// the first deciding, so the loop has no branch.
template <class T>
[[gnu::always_inline]] inline void powersBody(const double* re, const double* im, double scale, T* out,
                                              std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        // Infinity beside NaN would sum to NaN; this flag makes the result infinite instead. NaN
        // beside a finite part stays NaN.
        const bool infinite = (std::fabs(re[k]) == INFINITY) | (std::fabs(im[k]) == INFINITY);
        // Scaling happens in double, before the value is narrowed to T.
        const auto p = static_cast<T>((re[k] * re[k] + im[k] * im[k]) * scale);
        out[k] = infinite ? T(INFINITY) : p;
    }
}

void windowedNarrow(const float* in, const double* window, double* out, std::size_t count) {
    windowedBody(in, window, out, count);
}
template <class T>
void powersNarrow(const double* re, const double* im, double scale, T* out, std::size_t count) {
    powersBody(re, im, scale, out, count);
}

#if defined(__x86_64__)
// The inlined body is compiled for this function's instruction set. It may run only behind the
// vectorLanes() test, as a processor without AVX-512 cannot execute it.
[[gnu::target("avx512f")]] void windowedWide(const float* in, const double* window, double* out, std::size_t count) {
    windowedBody(in, window, out, count);
}
template <class T>
[[gnu::target("avx512f")]] void powersWide(const double* re, const double* im, double scale, T* out,
                                           std::size_t count) {
    powersBody(re, im, scale, out, count);
}
#endif

}  // namespace

template <class T>
void binPowers(const double* re, const double* im, double scale, T* out, std::size_t count) {
#if defined(__x86_64__)
    if (vectorLanes() >= 8) return powersWide(re, im, scale, out, count);
#endif
    powersNarrow(re, im, scale, out, count);
}
// The template body lives in this file, so other files can link only against the types
// instantiated here.
template void binPowers<float>(const double*, const double*, double, float*, std::size_t);
template void binPowers<double>(const double*, const double*, double, double*, std::size_t);

void windowInto(const float* samples, std::size_t n, std::ptrdiff_t start, const double* window, std::size_t size,
                double* out) {
    // The part inside the audio without a test per sample, so it vectorises; outside, the same
    // product with silence.
    const auto length = static_cast<std::ptrdiff_t>(n), count = static_cast<std::ptrdiff_t>(size);
    // For 10 samples and a window of 8, start = -3 gives from = 3 and to = 8, and start = 6 gives
    // 0 and 4. A frame wholly outside gets from == to.
    const std::ptrdiff_t from = std::clamp<std::ptrdiff_t>(-start, 0, count);
    const std::ptrdiff_t to = std::clamp<std::ptrdiff_t>(length - start, from, count);
    for (std::ptrdiff_t i = 0; i < from; ++i) out[i] = 0.0 * window[i];
    // Skipped for a frame without audio, so no pointer outside the samples is formed, nor one from
    // an empty buffer.
    if (to > from) {
        const float* in = samples + (start + from);
        const auto inside = static_cast<std::size_t>(to - from);
#if defined(__x86_64__)
        if (vectorLanes() >= 8) windowedWide(in, window + from, out + from, inside);
        else windowedNarrow(in, window + from, out + from, inside);
#else
        windowedNarrow(in, window + from, out + from, inside);
#endif
    }
    for (std::ptrdiff_t i = to; i < count; ++i) out[i] = 0.0 * window[i];
}

// Overwrites the scratch buffers on every call, so threads running at once each need their own. A
// frame passed in again keeps its storage.
void powerFrame(const float* samples, std::size_t n, std::ptrdiff_t start, FrameScratch& scratch, PowerFrame& frame) {
    windowInto(samples, n, start, hannWindow().data(), kFftSize, scratch.windowed.data());
    scratch.fft.forward(scratch.windowed.data(), scratch.re.data(), scratch.im.data());
    constexpr double kScale = 1.0 / (1024.0 * 1024.0);
    frame.resize(kBins);
    binPowers(scratch.re.data(), scratch.im.data(), kScale, frame.data(), kBins);
}

Spectrogram stft(const std::vector<float>& samples) {
    const std::size_t n = samples.size();
    const std::size_t frames = n / kHop + 1;
    Spectrogram out(frames);
    FrameScratch scratch;
    for (std::size_t i = 0; i < frames; ++i)
        powerFrame(samples.data(), n, static_cast<std::ptrdiff_t>(i * kHop) - kFftSize / 2, scratch, out[i]);
    return out;
}

namespace {

// 700 Hz maps to 2595 * log10(2), about 781; melToHz is the exact inverse.
double mel(double f) { return 2595.0 * std::log10(1.0 + f / 700.0); }
double melToHz(double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); }

std::vector<MelFilter> buildMelBank() {
    const double low = mel(30.0);
    const double span = mel(16000.0) - low;
    std::array<double, kMelBands + 2> edges{};
    // Steps are equal in mel and so widen in Hz, from 30 Hz at p = 0 towards 16 kHz at p = 65.
    for (int p = 0; p < kMelBands + 2; ++p) edges[static_cast<std::size_t>(p)] = melToHz(low + p * span / 65.0);
    std::vector<MelFilter> bank(kMelBands);
    for (int b = 0; b < kMelBands; ++b) {
        // Neighbours overlap: the peak g of one band is the lower edge e of the next.
        const double e = edges[static_cast<std::size_t>(b)];
        const double g = edges[static_cast<std::size_t>(b) + 1];
        const double u = edges[static_cast<std::size_t>(b) + 2];
        for (int j = 1; j < kBins; ++j) {
            const double f = j * 48000.0 / kFftSize;
            double w = 0.0;
            // With edges 100, 150 and 210 Hz, both 125 and 180 Hz weigh 0.5. A bin exactly on g
            // takes this branch and weighs 1.
            if (e < f && f <= g) w = (f - e) / (g - e);
            else if (g < f && f < u) w = (u - f) / (u - g);
            // Only positive weights are stored, so a band too narrow to contain a bin stays empty.
            if (w > 0.0) bank[static_cast<std::size_t>(b)].push_back({j, static_cast<float>(w)});
        }
    }
    return bank;
}

}  // namespace

const std::vector<MelFilter>& melFilterBank() {
    static const std::vector<MelFilter> bank = buildMelBank();  // thread-safe first build
    return bank;
}

// The frame must reach the highest bin stored in the filter. An empty filter gives 0.
double melEnergy(const MelFilter& filter, const PowerFrame& frame) {
    double sum = 0.0;
    for (const MelPair& p : filter) sum += static_cast<double>(p.weight) * frame[static_cast<std::size_t>(p.bin)];
    return sum;
}

// Both ends are inclusive and round down: limits at 3.7 and 9.2 bin widths give {3, 9}. Bin 0 is
// left out, so a high limit below one bin width gives {1, 0}, a range with nothing in it.
std::pair<int, int> binRange(double lowHz, double highHz) {
    const int first = std::max(1, static_cast<int>(lowHz * kFftSize / 48000.0));
    const int last = std::min(kBins - 1, static_cast<int>(highHz * kFftSize / 48000.0));
    return {first, last};
}

}  // namespace kelvo::analysis
