// Shared spectral tools at 48 kHz: the FFT, 10 ms power frames, the mel bank and the band tables.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/fft_plan.h"
#include "audio/fft.h"

namespace kelvo::analysis {

using kelvo::Complex;
using kelvo::fft;

// Bin k of a 2048-point power frame lies at k x 23.4375 Hz; 1025 bins.
inline constexpr int kFftSize = 2048;
inline constexpr int kBins = kFftSize / 2 + 1;
inline constexpr int kHop = 480;  // 10 ms

using PowerFrame = std::vector<float>;
using Spectrogram = std::vector<PowerFrame>;

struct MelPair {
    std::int32_t bin;
    float weight;  // above 0
};
using MelFilter = std::vector<MelPair>;
inline constexpr int kMelBands = 64;

struct Band {
    std::string_view name;
    double lowHz;
    double highHz;
};

// The seven named analysis bands; their names are JSON keys.
inline constexpr std::array<Band, 7> Bands = {{
    {.name = "sub", .lowHz = 20, .highHz = 60},
    {.name = "bass", .lowHz = 60, .highHz = 250},
    {.name = "low_mid", .lowHz = 250, .highHz = 500},
    {.name = "mid", .lowHz = 500, .highHz = 2000},
    {.name = "high_mid", .lowHz = 2000, .highHz = 4000},
    {.name = "presence", .lowHz = 4000, .highHz = 8000},
    {.name = "air", .lowHz = 8000, .highHz = 20000},
}};

// The 30 nominal third-octave centres, 25 Hz .. 20 kHz.
extern const std::vector<double> ThirdOctaves;

// A third-octave band reaches from fc / 2^(1/6) to fc x 2^(1/6).
inline constexpr double kThirdOctaveFactor = 1.122462048309373;

// Power frames of a periodic-Hann 2048-point window every 480 samples, frame i centred on 480 i.
Spectrogram stft(const std::vector<float>& samples);

// What powerFrame reuses from one frame to the next.
struct FrameScratch {
    RealFft fft{kFftSize};
    std::vector<double> windowed = std::vector<double>(kFftSize);
    std::vector<double> re = std::vector<double>(kBins), im = std::vector<double>(kBins);
};

// One frame of stft: the 2048 samples from `start` (outside 0..n-1 silence), windowed, into
// `frame`; `scratch` is the caller's, reused between frames.
void powerFrame(const float* samples, std::size_t n, std::ptrdiff_t start, FrameScratch& scratch, PowerFrame& frame);
// out[k] = (re[k]^2 + im[k]^2) x scale for k < count, infinite where either part is infinite.
template <class T>
void binPowers(const double* re, const double* im, double scale, T* out, std::size_t count);
// out[i] = samples[start + i] x window[i] for i = 0..size-1, with silence outside 0..n-1.
void windowInto(const float* samples, std::size_t n, std::ptrdiff_t start, const double* window, std::size_t size,
                double* out);

// The 64 triangular mel filters from 30 Hz to 16 kHz, built once per process.
const std::vector<MelFilter>& melFilterBank();

// Energy of one filter in a power frame.
double melEnergy(const MelFilter& filter, const PowerFrame& frame);

// Inclusive bin range of [lowHz, highHz] on the 2048-point spectrum; empty when first > second.
std::pair<int, int> binRange(double lowHz, double highHz);

}  // namespace kelvo::analysis
