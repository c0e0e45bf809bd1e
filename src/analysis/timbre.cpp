// Spectral shape, cepstrum, chroma, harmonic content, key and roughness of one recording.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/measure.h"
#include "analysis/vector_lanes.h"

namespace kelvo::analysis {
namespace {

using Pair = double __attribute__((vector_size(16)));

constexpr double kBinHz = 48000.0 / kFftSize;
constexpr int kLongSize = 8192;
constexpr double kLongBinHz = 48000.0 / kLongSize;

constexpr std::array<double, 12> kMajorProfile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                  2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMinorProfile = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                  2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
constexpr std::array<const char*, 12> kNoteNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Offset of a peak from its bin, by a parabola through the log powers.
double parabolicOffset(const std::vector<double>& p, int k) {
    const double a = std::log(p[static_cast<std::size_t>(k) - 1] + 1e-30);
    const double b = std::log(p[static_cast<std::size_t>(k)] + 1e-30);
    const double c = std::log(p[static_cast<std::size_t>(k) + 1] + 1e-30);
    const double d = a - 2.0 * b + c;
    return d < 0 ? 0.5 * (a - c) / d : 0.0;
}

bool localPeak(const std::vector<double>& p, int k) {
    const double v = p[static_cast<std::size_t>(k)];
    for (int d : {-2, -1, 1, 2})
        if (v < p[static_cast<std::size_t>(k + d)]) return false;
    return true;
}

struct Peak {
    double hz;
    double power;
};

// out[i] = sqrt(in[i]) for i < count.
void rootsNarrow(const float* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = std::sqrt(static_cast<double>(in[i]));
}

#if defined(__x86_64__)
[[gnu::target("avx512f")]] void rootsWide(const float* in, double* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = std::sqrt(static_cast<double>(in[i]));
}
#endif

void rootsOf(const float* in, double* out, std::size_t count) {
#if defined(__x86_64__)
    if (vectorLanes() >= 8) return rootsWide(in, out, count);
#endif
    rootsNarrow(in, out, count);
}

// Bins from .. to - 1 added to the sums of all bins and of the upper ones (lanes 0 and 1), in
// ascending order, and to powerSum when `Power`. Not inlined: inside frameShape GCC keeps the
// sums in memory, a store and a load on every bin's chain of additions.
template <bool Power>
[[gnu::noinline]] void addUpperBins(const float* frame, const double* root, std::size_t from, std::size_t to,
                                    Pair& sums, Pair& weightedSums, double& powerSum) {
    Pair s = sums, w = weightedSums;
    double p = powerSum;
    for (std::size_t k = from; k < to; ++k) {
        const double a = root[k], weighted = static_cast<double>(k) * kBinHz * a;
        s += Pair{a, a};
        w += Pair{weighted, weighted};
        if constexpr (Power) p += frame[k];
    }
    sums = s, weightedSums = w, powerSum = p;
}

}  // namespace

void melLevels(const PowerFrame& frame, std::array<double, kMelBands>& energies, std::array<float, kMelBands>& db) {
    const std::vector<MelFilter>& bank = melFilterBank();
    for (int b = 0; b < kMelBands; ++b) {
        energies[static_cast<std::size_t>(b)] = melEnergy(bank[static_cast<std::size_t>(b)], frame);
        db[static_cast<std::size_t>(b)] = static_cast<float>(dB(energies[static_cast<std::size_t>(b)]));
    }
}

FrameShape frameShape(const PowerFrame& frame, double energy, const std::array<double, kMelBands>& energies,
                      std::size_t f) {
    static const std::array<std::array<double, kMelBands>, 13> dct = [] {
        std::array<std::array<double, kMelBands>, 13> table{};
        for (int c = 0; c < 13; ++c)
            for (int b = 0; b < kMelBands; ++b)
                table[static_cast<std::size_t>(c)][static_cast<std::size_t>(b)] =
                    std::cos(std::numbers::pi * c * (b + 0.5) / kMelBands);
        return table;
    }();

    FrameShape shape;
    shape.frame = f;
    // The magnitudes first, in a loop of their own that vectorises; the spread reads them again.
    std::array<double, kBins> root;
    rootsOf(frame.data() + 1, root.data() + 1, kBins - 1);
    // Each sum adds its bins in ascending order. From bin 11 the sums of the upper bins run beside
    // those of all bins, a lane each, and the loops have no test per bin.
    double magnitudes = 0, weighted = 0, powerSum = 0;
    for (std::size_t k = 1; k < 11; ++k) {
        const double a = root[k], hz = static_cast<double>(k) * kBinHz;
        magnitudes += a;
        weighted += hz * a;
        powerSum += frame[k];
    }
    Pair sums = {magnitudes, 0.0}, weightedSums = {weighted, 0.0};  // all bins, the upper ones
    addUpperBins<true>(frame.data(), root.data(), 11, 683, sums, weightedSums, powerSum);
    addUpperBins<false>(frame.data(), root.data(), 683, kBins, sums, weightedSums, powerSum);
    magnitudes = sums[0], weighted = weightedSums[0];
    const double upperMagnitudes = sums[1], upperWeighted = weightedSums[1];
    double logSum = 0;
    // The logarithm of products of four: a quarter of the logarithms. A product that leaves the
    // normal range (absurd levels) takes its four logarithms one by one.
    for (int k = 1; k <= 682; k += 4) {
        const int end = std::min(k + 4, 683);
        double product = 1;
        for (int j = k; j < end; ++j) product *= frame[static_cast<std::size_t>(j)] + 1e-20;
        if (std::isnormal(product)) {
            logSum += std::log(product);
        } else {
            for (int j = k; j < end; ++j) logSum += std::log(frame[static_cast<std::size_t>(j)] + 1e-20);
        }
    }
    const double centroid = magnitudes > 0 ? weighted / magnitudes : 0.0;
    shape.centroid = centroid;
    shape.upperCentroid = upperMagnitudes > 0 ? upperWeighted / upperMagnitudes : 0.0;
    shape.flatness = std::exp(logSum / 682.0) / (powerSum / 682.0 + 1e-20);

    double spread = 0;
    double running = 0;
    bool rolled = false;
    for (int k = 1; k < kBins; ++k) {
        const double power = frame[static_cast<std::size_t>(k)];
        const double hz = k * kBinHz;
        spread += (hz - centroid) * (hz - centroid) * root[static_cast<std::size_t>(k)];
        running += power;
        if (!rolled && running >= 0.85 * energy) {
            shape.rolloff = hz;
            rolled = true;
        }
    }
    shape.spread = magnitudes > 0 ? std::sqrt(spread / magnitudes) : 0.0;

    // Each band's logarithm once, not once per coefficient.
    std::array<double, kMelBands> logs;
    for (std::size_t b = 0; b < logs.size(); ++b) logs[b] = std::log(energies[b] + 1e-12);
    for (int c = 0; c < 13; ++c) {
        double sum = 0;
        for (int b = 0; b < kMelBands; ++b)
            sum += dct[static_cast<std::size_t>(c)][static_cast<std::size_t>(b)] * logs[static_cast<std::size_t>(b)];
        shape.cepstrum[static_cast<std::size_t>(c)] = sum;
    }
    return shape;
}

void measureFrames(const Measure& m, Features& out) {
    out.frameCentroidHz.assign(m.frames, 0.0f);
    out.frameUpperCentroidHz.assign(m.frames, 0.0f);
    std::vector<double> centroids, rolloffs, flatness, spreads;
    std::array<double, 13> cepstrum{};
    std::size_t activeFrames = 0;
    for (const FrameShape& shape : m.shapes) {
        if (!m.active[shape.frame]) continue;
        centroids.push_back(shape.centroid);
        out.frameCentroidHz[shape.frame] = static_cast<float>(shape.centroid);
        out.frameUpperCentroidHz[shape.frame] = static_cast<float>(shape.upperCentroid);
        flatness.push_back(shape.flatness);
        spreads.push_back(shape.spread);
        rolloffs.push_back(shape.rolloff);
        for (std::size_t c = 0; c < 13; ++c) cepstrum[c] += shape.cepstrum[c];
        ++activeFrames;
    }

    out.centroidHz = medianOf(centroids);
    out.centroidIqrHz = {percentileOf(centroids, 0.25), percentileOf(centroids, 0.75)};
    out.rolloffHz = medianOf(rolloffs);
    out.flatness = medianOf(flatness);
    out.spreadHz = medianOf(spreads);
    if (activeFrames > 0)
        for (int c = 0; c < 13; ++c)
            out.mfcc[static_cast<std::size_t>(c)] =
                cepstrum[static_cast<std::size_t>(c)] / static_cast<double>(activeFrames);
}

void longWindow(const float* samples, std::size_t n, std::ptrdiff_t start, std::size_t g, bool harmonics,
                LongScratch& scratch, std::vector<double>& power, std::array<float, 12>& chroma,
                std::vector<LongWindow>& windows) {
    static const std::vector<double> window = [] {
        std::vector<double> w(kLongSize);
        for (int i = 0; i < kLongSize; ++i)
            w[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kLongSize);
        return w;
    }();
    power.resize(kLongSize / 2 + 1);
    windowInto(samples, n, start, window.data(), kLongSize, scratch.windowed.data());
    scratch.fft.forward(scratch.windowed.data(), scratch.re.data(), scratch.im.data());
    binPowers(scratch.re.data(), scratch.im.data(), 1.0, power.data(), power.size());
    // The largest power in four running maxima: the loop above vectorises without it, and the
    // maximum is the same in any order (a NaN never wins; no power is -0).
    double maxima[4] = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 4 <= power.size(); i += 4)
        for (std::size_t j = 0; j < 4; ++j) maxima[j] = std::max(maxima[j], power[i + j]);
    for (; i < power.size(); ++i) maxima[0] = std::max(maxima[0], power[i]);
    const double pMax = std::max(std::max(maxima[0], maxima[1]), std::max(maxima[2], maxima[3]));

    std::array<double, 12> q{};
    // The peaks' offsets as the chroma finds them: the harmonic measures below read most of the
    // same peaks again, and each offset costs three logarithms.
    std::array<double, 856> offsets;
    if (pMax > 0) {
        for (int k = 6; k <= 853; ++k) {
            if (power[static_cast<std::size_t>(k)] < 1e-5 * pMax || !localPeak(power, k)) continue;
            const double offset = parabolicOffset(power, k);
            offsets[static_cast<std::size_t>(k)] = offset;
            const double hz = (k + offset) * kLongBinHz;
            if (!std::isfinite(hz) || hz <= 0) continue;  // an infinite bin has no usable pitch
            const long semis = std::lround(12.0 * std::log2(hz / 440.0)) + 69;
            const auto pc = static_cast<std::size_t>(((semis % 12) + 12) % 12);
            q[pc] += std::sqrt(power[static_cast<std::size_t>(k)]);
        }
    }
    const double qMax = *std::max_element(q.begin(), q.end());
    for (std::size_t c = 0; c < 12; ++c) chroma[c] = qMax > 0 ? static_cast<float>(q[c] / qMax) : 0.0f;

    if (!(pMax > 0) || !harmonics) return;
    LongWindow w;
    w.group = g;
    double total = 0;
    for (int k = 5; k <= 853; ++k) total += power[static_cast<std::size_t>(k)];
    thread_local std::vector<Peak> peaks;
    peaks.clear();
    double peakEnergy = 0;
    for (int k = 5; k <= 853; ++k) {
        const double p = power[static_cast<std::size_t>(k)];
        if (p < 1e-4 * pMax || !localPeak(power, k)) continue;
        // From bin 6 a peak above 1e-4 of the largest passed the chroma's 1e-5 too.
        const double offset = k >= 6 ? offsets[static_cast<std::size_t>(k)] : parabolicOffset(power, k);
        peaks.push_back({(k + offset) * kLongBinHz, p});
        for (int d = -2; d <= 2; ++d) peakEnergy += power[static_cast<std::size_t>(k + d)];
    }
    w.harmonic = std::min(peakEnergy, total);
    w.noise = std::max(total - peakEnergy, 0.0);

    std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.power > b.power; });
    if (peaks.size() > 24) peaks.resize(24);
    double f0 = 0;
    for (const Peak& p : peaks)
        if (p.power >= 0.01 * pMax && (f0 == 0 || p.hz < f0)) f0 = p.hz;
    if (f0 > 0 && peaks.size() >= 2) {
        double distance = 0, weight = 0;
        for (const Peak& p : peaks) {
            if (p.hz < 0.9 * f0) continue;
            const double r = p.hz / f0;
            const double s = std::sqrt(p.power);
            distance += std::fabs(r - std::round(r)) * s;
            weight += s;
        }
        if (weight > 0) {
            w.pitched = true;
            w.inharmonic = 2.0 * std::sqrt(pMax) * distance / weight;
            w.inharmonicWeight = std::sqrt(pMax);
        }
    }
    w.chroma = q;
    windows.push_back(w);
}

void measureLongWindows(const Measure& m, Features& out) {
    std::array<double, 12> chromaSums{};
    double harmonic = 0, noise = 0, inharmonic = 0, inharmonicWeight = 0;
    for (const LongWindow& w : m.longWindows) {
        if (!m.active[4 * w.group]) continue;
        harmonic += w.harmonic;
        noise += w.noise;
        if (w.pitched) {
            inharmonic += w.inharmonic;
            inharmonicWeight += w.inharmonicWeight;
        }
        for (std::size_t c = 0; c < 12; ++c) chromaSums[c] += w.chroma[c];
    }

    out.inharmonicity = inharmonicWeight > 0 ? inharmonic / inharmonicWeight : 0.0;
    out.harmonicToNoiseDb = harmonic > 0 ? dB(harmonic) - dB(std::max(noise, 1e-6 * harmonic)) : 0.0;
    double chromaTotal = 0;
    for (double c : chromaSums) chromaTotal += c;
    if (chromaTotal > 0)
        for (std::size_t c = 0; c < 12; ++c) out.chroma[c] = chromaSums[c] / chromaTotal;
}

void measureKey(Features& out) {
    auto pearson = [](const std::array<double, 12>& a, const std::array<double, 12>& b) {
        double ma = 0, mb = 0;
        for (std::size_t i = 0; i < 12; ++i) {
            ma += a[i];
            mb += b[i];
        }
        ma /= 12;
        mb /= 12;
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i < 12; ++i) {
            ab += (a[i] - ma) * (b[i] - mb);
            aa += (a[i] - ma) * (a[i] - ma);
            bb += (b[i] - mb) * (b[i] - mb);
        }
        return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
    };
    double best = -2;
    for (std::size_t tonic = 0; tonic < 12; ++tonic) {
        for (int mode = 0; mode < 2; ++mode) {
            const auto& profile = mode == 0 ? kMajorProfile : kMinorProfile;
            std::array<double, 12> tmpl{};
            for (std::size_t j = 0; j < 12; ++j) tmpl[j] = profile[(j + 12 - tonic) % 12];
            const double r = pearson(tmpl, out.chroma);
            if (r > best) {
                best = r;
                out.key = std::string(kNoteNames[tonic]) + (mode == 0 ? " major" : " minor");
                out.keyStrength = r;
            }
        }
    }
}

RoughnessMeter::RoughnessMeter() {
    const std::array<double, 6> centres = {250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0};
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * centres[i] / 48000.0;
        bands_[i].alpha = std::sin(w) / 2.828;
        bands_[i].cosw = std::cos(w);
    }
}

namespace {

using Quad = double __attribute__((vector_size(32)));
using Oct = double __attribute__((vector_size(64)));

// sqrt(max(e, 0)) of every lane. The zero goes first, so a NaN stays NaN as std::max keeps it,
// and the roots take one instruction. Through references: no vector passes a call by value.
inline void rootOfPositive(Pair& a, const Pair& e) {
#if defined(__SSE2__)
    a = Pair(_mm_sqrt_pd(_mm_max_pd(_mm_setzero_pd(), __m128d(e))));
#else
    a = Pair{std::sqrt(std::max(e[0], 0.0)), std::sqrt(std::max(e[1], 0.0))};
#endif
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] inline void rootOfPositive(Quad& a, const Quad& e) {
    a = Quad(_mm256_sqrt_pd(_mm256_max_pd(_mm256_setzero_pd(), __m256d(e))));
}

// The masked forms with every lane set: the plain ones start from an undefined vector, which
// GCC 12 reports as uninitialised.
[[gnu::target("avx512f")]] inline void rootOfPositive(Oct& a, const Oct& e) {
    const __m512d zero = _mm512_setzero_pd();
    a = Oct(_mm512_mask_sqrt_pd(zero, 0xFF, _mm512_mask_max_pd(zero, 0xFF, zero, __m512d(e))));
}
#endif

// The six bands' filters, `V` holding as many bands side by side (six chains at once keep the
// arithmetic units busy; lanes past the sixth run on zeros and are dropped). Each lane does the
// scalar operations, so every width gives the same bits.
template <class V>
struct RoughnessLanes {
    static constexpr std::size_t kWidth = sizeof(V) / sizeof(double);
    static constexpr std::size_t kGroups = (6 + kWidth - 1) / kWidth;
    struct Group {
        V alpha, y1, y2, e1, e2, e3, e4, s1, s2, amplitudes, fluctuation, energy;
        V twoCos, oneLessAlpha;  // 2 cos w and 1 - alpha, as the filter's expression makes them
        V scale;                 // 1 / (1 + alpha): a product in the feedback path instead of a division
    };
    std::array<Group, kGroups> groups{};

    template <class Band>
    void load(const std::array<Band, 6>& bands) {
        for (std::size_t b = 0; b < bands.size(); ++b) {
            Group& g = groups[b / kWidth];
            const std::size_t i = b % kWidth;
            const Band& band = bands[b];
            g.alpha[i] = band.alpha, g.y1[i] = band.y1, g.y2[i] = band.y2;
            g.e1[i] = band.e1, g.e2[i] = band.e2, g.e3[i] = band.e3, g.e4[i] = band.e4;
            g.s1[i] = band.s1, g.s2[i] = band.s2, g.amplitudes[i] = band.amplitudes;
            g.fluctuation[i] = band.fluctuation, g.energy[i] = band.bandEnergy;
            g.twoCos[i] = 2.0 * band.cosw, g.oneLessAlpha[i] = 1.0 - band.alpha;
            g.scale[i] = 1.0 / (1.0 + band.alpha);
        }
    }

    template <class Band>
    void store(std::array<Band, 6>& bands) const {
        for (std::size_t b = 0; b < bands.size(); ++b) {
            const Group& g = groups[b / kWidth];
            const std::size_t i = b % kWidth;
            Band& band = bands[b];
            band.y1 = g.y1[i], band.y2 = g.y2[i], band.e1 = g.e1[i], band.e2 = g.e2[i], band.e3 = g.e3[i];
            band.e4 = g.e4[i], band.s1 = g.s1[i], band.s2 = g.s2[i], band.amplitudes = g.amplitudes[i];
            band.fluctuation = g.fluctuation[i], band.bandEnergy = g.energy[i];
        }
    }

    // Samples from .. to - 1; `Counted` past the settling time. x1, x2: the shared input history.
    template <bool Counted>
    void run(const float* mid, std::size_t from, std::size_t to, double& x1, double& x2) {
        constexpr double k1 = 0.01944344385374308;   // 1 - exp(-2 pi 150 / 48000)
        constexpr double k2 = 0.002614569920637133;  // 1 - exp(-2 pi 20 / 48000)
        // alpha x of the last two inputs: the input two samples back meets the same product again.
        std::array<V, kGroups> ax1, ax2;
        for (std::size_t g = 0; g < kGroups; ++g) {
            V x1s, x2s;
            for (std::size_t i = 0; i < kWidth; ++i) x1s[i] = x1, x2s[i] = x2;
            ax1[g] = groups[g].alpha * x1s;
            ax2[g] = groups[g].alpha * x2s;
        }
        for (std::size_t j = from; j < to; ++j) {
            const double x = mid[j];
            V xs;
            for (std::size_t i = 0; i < kWidth; ++i) xs[i] = x;
            for (std::size_t g = 0; g < kGroups; ++g) {
                Group& l = groups[g];
                const V ax = l.alpha * xs;
                const V y = (ax - ax2[g] + l.twoCos * l.y1 - l.oneLessAlpha * l.y2) * l.scale;
                ax2[g] = ax1[g];
                ax1[g] = ax;
                l.y2 = l.y1;
                l.y1 = y;
                l.e1 += (y * y - l.e1) * k1;
                l.e2 += (l.e1 - l.e2) * k1;
                l.e3 += (l.e2 - l.e3) * k1;
                l.e4 += (l.e3 - l.e4) * k1;
                V a;
                rootOfPositive(a, l.e4);
                l.s1 += (a - l.s1) * k2;
                l.s2 += ((a - l.s1) - l.s2) * k2;
                const V mod = (a - l.s1) - l.s2;
                if constexpr (Counted) {
                    l.amplitudes += a;
                    l.fluctuation += mod * mod;
                    l.energy += y * y;
                }
            }
            x2 = x1;
            x1 = x;
        }
    }
};

template <class V, class Band>
[[gnu::always_inline]] inline void feedBands(std::array<Band, 6>& bands, const float* mid, std::size_t settling,
                                             std::size_t count, double& x1, double& x2) {
    RoughnessLanes<V> lanes;
    lanes.load(bands);
    lanes.template run<false>(mid, 0, settling, x1, x2);
    lanes.template run<true>(mid, settling, count, x1, x2);
    lanes.store(bands);
}

}  // namespace

void RoughnessMeter::feedNarrow(const float* mid, std::size_t settling, std::size_t count, double& x1, double& x2) {
    feedBands<Pair>(bands_, mid, settling, count, x1, x2);
}

#if defined(__x86_64__)
// Four bands to a vector: two vectors a sample instead of three.
[[gnu::target("avx2"), gnu::flatten]] void RoughnessMeter::feedWide(const float* mid, std::size_t settling,
                                                                    std::size_t count, double& x1, double& x2) {
    feedBands<Quad>(bands_, mid, settling, count, x1, x2);
}

// All six bands in one vector.
[[gnu::target("avx512f"), gnu::flatten]] void RoughnessMeter::feedWidest(const float* mid, std::size_t settling,
                                                                         std::size_t count, double& x1, double& x2) {
    feedBands<Oct>(bands_, mid, settling, count, x1, x2);
}
#else
void RoughnessMeter::feedWide(const float* mid, std::size_t settling, std::size_t count, double& x1, double& x2) {
    feedNarrow(mid, settling, count, x1, x2);
}
void RoughnessMeter::feedWidest(const float* mid, std::size_t settling, std::size_t count, double& x1, double& x2) {
    feedNarrow(mid, settling, count, x1, x2);
}
#endif

void RoughnessMeter::feed(const float* mid, std::size_t count) {
    double x1 = bands_[0].x1, x2 = bands_[0].x2;  // every band filters the same input
    // The first 100 ms settle the filters and are not counted.
    const std::size_t settling = fed_ < 4800 ? std::min(4800 - fed_, count) : 0;
    const std::size_t lanes = vectorLanes();
    if (lanes >= 8) feedWidest(mid, settling, count, x1, x2);
    else if (lanes >= 4) feedWide(mid, settling, count, x1, x2);
    else feedNarrow(mid, settling, count, x1, x2);
    for (Band& band : bands_) {
        band.x1 = x1, band.x2 = x2;
        band.count += count - settling;
    }
    fed_ += count;
}

double RoughnessMeter::value() const {
    double sum = 0, weight = 0;
    for (const Band& band : bands_) {
        if (band.count > 0 && band.amplitudes > 1e-12) {
            const double c = static_cast<double>(band.count);
            const double depth = std::sqrt(band.fluctuation / c) / (band.amplitudes / c);
            sum += band.bandEnergy * depth;
            weight += band.bandEnergy;
        }
    }
    return weight > 0 ? sum / weight : 0.0;
}

}  // namespace kelvo::analysis
