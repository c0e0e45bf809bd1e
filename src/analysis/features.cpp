// analyze's order of work with the level, loudness, band and stereo measures.
#include "analysis/features.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "analysis/measure.h"
#include "analysis/vector_lanes.h"

namespace kelvo::analysis {

double dB(double x) { return x > 1e-20 ? 10.0 * std::log10(x) : -200.0; }

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

double pearson(const std::vector<double>& x, const std::vector<double>& y) {
    const LineFit line = fitLine(x, y);
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - line.meanX) * (y[i] - line.meanY);
        sxx += (x[i] - line.meanX) * (x[i] - line.meanX);
        syy += (y[i] - line.meanY) * (y[i] - line.meanY);
    }
    return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
}

LineFit fitLine(const std::vector<double>& x, const std::vector<double>& y) {
    LineFit line;
    if (x.empty()) return line;
    const auto n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        line.meanX += x[i];
        line.meanY += y[i];
    }
    line.meanX /= n;
    line.meanY /= n;
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - line.meanX) * (y[i] - line.meanY);
        sxx += (x[i] - line.meanX) * (x[i] - line.meanX);
    }
    line.slope = sxx != 0 ? sxy / sxx : 0;
    return line;
}

double percentileOf(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(values.size() - 1) * p);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

namespace {

// The BS.1770 pre-filter and high-pass at 48 kHz, one sample at a time.
// The two stages' coefficients at 48 kHz: the shelving pre-filter, then the high-pass.
constexpr double kPreX0 = 1.53512485958697, kPreX1 = -2.69169618940638, kPreX2 = 1.19839281085285;
constexpr double kPreP1 = 1.69065929318241, kPreP2 = -0.73248077421585;
constexpr double kHighY1 = 1.99004745483398, kHighY2 = -0.99007225036621;

struct KWeighting {
    double x1 = 0, x2 = 0, p1 = 0, p2 = 0;  // pre-filter input and output history
    double y1 = 0, y2 = 0;                  // high-pass output history
    double step(double x) {
        const double p = kPreX0 * x + kPreX1 * x1 + kPreX2 * x2 + kPreP1 * p1 + kPreP2 * p2;
        const double y = p - 2.0 * p1 + p2 + kHighY1 * y1 + kHighY2 * y2;
        x2 = x1;
        x1 = x;
        p2 = p1;
        p1 = p;
        y2 = y1;
        y1 = y;
        return y;
    }
};

}  // namespace

std::vector<double> kWeighted(const std::vector<float>& samples) {
    std::vector<double> out(samples.size());
    KWeighting filter;
    for (std::size_t i = 0; i < samples.size(); ++i) out[i] = filter.step(samples[i]);
    return out;
}

std::vector<double> blockPowers(const std::vector<double>& first, const std::vector<double>& second,
                                double blockSeconds) {
    std::vector<double> powers;
    const double samples = blockSeconds * 48000.0;
    if (!(samples >= 1.0)) return powers;  // also refuses NaN
    const std::size_t n = first.size();
    if (samples > static_cast<double>(n)) return powers;
    const auto a = static_cast<std::size_t>(samples);
    std::vector<double> sums(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double s = i < second.size() ? second[i] : 0.0;
        sums[i + 1] = sums[i] + first[i] * first[i] + s * s;
    }
    for (std::size_t e = a; e <= n; e += 4800) powers.push_back((sums[e] - sums[e - a]) / static_cast<double>(a));
    return powers;
}

namespace {

double blockLoudness(double p) { return 10.0 * std::log10(p) - 0.691; }

double meanOf(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

double loudnessRange(const std::vector<double>& powers) {
    std::vector<double> levels;
    for (double p : powers) {
        if (!(p > 1e-20)) continue;
        const double l = blockLoudness(p);
        if (l > -70.0) levels.push_back(l);
    }
    if (levels.empty()) return 0.0;
    double mean = 0;
    for (double l : levels) mean += std::pow(10.0, (l + 0.691) / 10.0);
    mean /= static_cast<double>(levels.size());
    const double threshold = mean > 1e-20 ? 10.0 * std::log10(mean) - 0.691 - 20.0 : -220.691;
    std::vector<double> kept;
    for (double l : levels)
        if (l > threshold) kept.push_back(l);
    if (kept.empty()) return 0.0;
    std::sort(kept.begin(), kept.end());
    const double last = static_cast<double>(kept.size() - 1);
    return kept[static_cast<std::size_t>(last * 0.95)] - kept[static_cast<std::size_t>(last * 0.1)];
}

using BinRange = std::pair<int, int>;  // first and last bin, inclusive; empty when first > last

// One sum a frame asks for: `length` bins from `first` of frame `frame` (0 mid, 1 side), added
// in ascending order from 0, into slot `slot`.
struct BinSpan {
    std::size_t frame = 0;
    int first = 0, length = 0;
    std::size_t slot = 0;
};

// The sums of a frame's ranges, four side by side (each sum is a chain of dependent additions,
// and four chains overlap). The plan groups spans of like length, shortest first within a group,
// so each group runs in phases with no test per bin: all four, then the three longer, and so on.
std::vector<BinSpan> sumPlan(std::vector<BinSpan> spans, std::size_t padSlot) {
    std::stable_sort(spans.begin(), spans.end(),
                     [](const BinSpan& a, const BinSpan& b) { return a.length > b.length; });
    while (spans.size() % 4 != 0) spans.push_back({.frame = 0, .first = 0, .length = 0, .slot = padSlot});
    for (std::size_t g = 0; g < spans.size(); g += 4)
        std::reverse(spans.begin() + static_cast<std::ptrdiff_t>(g),
                     spans.begin() + static_cast<std::ptrdiff_t>(g + 4));
    return spans;
}

void binSums(const float* const* frames, const std::vector<BinSpan>& plan, double* sums) {
    for (std::size_t g = 0; g < plan.size(); g += 4) {
        const BinSpan* s = plan.data() + g;
        const float* q0 = frames[s[0].frame] + s[0].first;
        const float* q1 = frames[s[1].frame] + s[1].first;
        const float* q2 = frames[s[2].frame] + s[2].first;
        const float* q3 = frames[s[3].frame] + s[3].first;
        double t0 = 0, t1 = 0, t2 = 0, t3 = 0;
        int j = 0;
        for (; j < s[0].length; ++j) t0 += q0[j], t1 += q1[j], t2 += q2[j], t3 += q3[j];
        for (; j < s[1].length; ++j) t1 += q1[j], t2 += q2[j], t3 += q3[j];
        for (; j < s[2].length; ++j) t2 += q2[j], t3 += q3[j];
        for (; j < s[3].length; ++j) t3 += q3[j];
        sums[s[0].slot] = t0, sums[s[1].slot] = t1, sums[s[2].slot] = t2, sums[s[3].slot] = t3;
    }
}

// Low, mid and high bins of the stereo and per-frame band measures (edges shared).
constexpr int kLowFirst = 1, kLowLast = 10, kMidFirst = 10, kMidLast = 170, kHighFirst = 170, kHighLast = 853;

}  // namespace

double gatedLoudness(const std::vector<double>& powers) {
    std::vector<double> kept;
    for (double p : powers)
        if (p > 1e-20 && blockLoudness(p) > -70.0) kept.push_back(p);
    if (kept.empty()) return -70.0;
    const double mean = meanOf(kept);
    const double threshold = mean > 1e-20 ? blockLoudness(mean) - 10.0 : -210.691;
    std::vector<double> gated;
    for (double p : kept) {
        const double l = p > 1e-20 ? blockLoudness(p) : -200.691;
        if (l > threshold) gated.push_back(p);
    }
    if (gated.empty()) return -70.0;
    const double result = meanOf(gated);
    return result > 1e-20 ? blockLoudness(result) : -200.691;
}

namespace {

// Power summed over 4,800-sample steps, kept at every step boundary: the block powers of
// blockPowers without keeping the filtered signal. The caller adds to `sum` in blockPowers'
// order of additions (sum + first^2 + second^2), so the powers come out the same, and passes
// each step boundary on.
struct StepSums {
    std::vector<double> at{0.0};  // running sum at sample 4800 k
    double sum = 0;
    std::size_t untilStep = 4800;
    // `samples` more added, at most untilStep.
    void advance(std::size_t samples) {
        untilStep -= samples;
        if (untilStep == 0) {
            at.push_back(sum);
            untilStep = 4800;
        }
    }
    std::vector<double> blocks(std::size_t n, std::size_t a) const {
        std::vector<double> powers;
        if (a > n) return powers;
        for (std::size_t e = a; e <= n; e += 4800)
            powers.push_back((at[e / 4800] - at[(e - a) / 4800]) / static_cast<double>(a));
        return powers;
    }
};

// K-weights left, right and mid and adds their powers to the loudness (left and right) and mono
// (mid on both loudspeakers) sums. Between step boundaries the sums stay in registers.
void weighAndSumNarrow(const float* left, const float* right, const float* mid, std::size_t count,
                       std::array<KWeighting, 3>& filters, StepSums& loudness, StepSums& mono) {
    KWeighting kLeft = filters[0], kRight = filters[1], kMono = filters[2];
    for (std::size_t i = 0; i < count;) {
        const std::size_t run = std::min(count - i, loudness.untilStep);
        double both = loudness.sum, single = mono.sum;
        for (const std::size_t end = i + run; i < end; ++i) {
            const double kl = kLeft.step(left[i]), kr = kRight.step(right[i]);
            both = both + kl * kl + kr * kr;
            const double km = kMono.step(mid[i]);
            single = single + km * km + km * km;
        }
        loudness.sum = both, mono.sum = single;
        loudness.advance(run);
        mono.advance(run);
    }
    filters = {kLeft, kRight, kMono};
}

#if defined(__x86_64__)
using Quad = double __attribute__((vector_size(32)));

// The same with the three filters side by side in one vector (lanes left, right, mid, unused):
// each lane does KWeighting::step's operations, so the bits are the same.
[[gnu::target("avx2")]] void weighAndSumWide(const float* left, const float* right, const float* mid, std::size_t count,
                                             std::array<KWeighting, 3>& filters, StepSums& loudness, StepSums& mono) {
    Quad x1{}, x2{}, p1{}, p2{}, y1{}, y2{};
    for (std::size_t c = 0; c < 3; ++c) {
        const KWeighting& f = filters[c];
        x1[c] = f.x1, x2[c] = f.x2, p1[c] = f.p1, p2[c] = f.p2, y1[c] = f.y1, y2[c] = f.y2;
    }
    for (std::size_t i = 0; i < count;) {
        const std::size_t run = std::min(count - i, loudness.untilStep);
        double both = loudness.sum, single = mono.sum;
        for (const std::size_t end = i + run; i < end; ++i) {
            const Quad x = {left[i], right[i], mid[i], 0.0};
            const Quad p = kPreX0 * x + kPreX1 * x1 + kPreX2 * x2 + kPreP1 * p1 + kPreP2 * p2;
            const Quad y = p - 2.0 * p1 + p2 + kHighY1 * y1 + kHighY2 * y2;
            x2 = x1;
            x1 = x;
            p2 = p1;
            p1 = p;
            y2 = y1;
            y1 = y;
            both = both + y[0] * y[0] + y[1] * y[1];
            single = single + y[2] * y[2] + y[2] * y[2];
        }
        loudness.sum = both, mono.sum = single;
        loudness.advance(run);
        mono.advance(run);
    }
    for (std::size_t c = 0; c < 3; ++c) {
        KWeighting& f = filters[c];
        f.x1 = x1[c], f.x2 = x2[c], f.p1 = p1[c], f.p2 = p2[c], f.y1 = y1[c], f.y2 = y2[c];
    }
}
#endif

void weighAndSum(const float* left, const float* right, const float* mid, std::size_t count,
                 std::array<KWeighting, 3>& filters, StepSums& loudness, StepSums& mono) {
#if defined(__x86_64__)
    if (vectorLanes() >= 4) return weighAndSumWide(left, right, mid, count, filters, loudness, mono);
#endif
    weighAndSumNarrow(left, right, mid, count, filters, loudness, mono);
}

// Reserves room for `count` values and maps the whole pages inside it at once, where the
// system can (the pages would be written anyway as the values arrive).
template <class T>
void reserveMapped(std::vector<T>& values, std::size_t count) {
    values.reserve(count);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(values.data());
    const std::uintptr_t from = (begin + page - 1) / page * page;
    const std::uintptr_t to = (begin + values.capacity() * sizeof(T)) / page * page;
    // Only a hint: an older kernel refuses it and the pages fault in as before.
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

class MemorySource final : public AudioSource {
public:
    explicit MemorySource(const Audio& audio) : audio_(audio) {}
    std::size_t read(float* left, float* right, std::size_t most) override {
        const std::size_t count = std::min(most, audio_.left.size() - at_);
        for (std::size_t i = 0; i < count; ++i) {
            left[i] = audio_.left[at_ + i];
            // A buffer whose right channel is short reads silence there rather than past its end.
            right[i] = at_ + i < audio_.right.size() ? audio_.right[at_ + i] : 0.0f;
        }
        at_ += count;
        return count;
    }
    std::size_t frameHint() const override { return audio_.left.size(); }

private:
    const Audio& audio_;
    std::size_t at_ = 0;
};

constexpr std::size_t kReadFrames = 4096;
constexpr std::ptrdiff_t kLongHalf = 4096;  // half the 8192-point window
constexpr std::size_t kTrimStep = 1 << 16;  // history dropped in pieces at least this long

// Measures audio as it arrives: every 10 ms frame, 40 ms long window and 1 ms envelope value is
// computed once its samples are in, from a short history; the whole signal is never kept.
class Analyzer {
public:
    Analyzer(const Score& score, AnalysisScope scope, std::size_t hint, Features& out)
        : full_(scope == AnalysisScope::all), out_(out), score_(score) {
        out_.thirdOctaveDb.assign(ThirdOctaves.size(), -200.0);
        out_.bandsDb.fill(-200.0);
        prefix_.push_back(0.0);
        if (full_) {
            std::vector<long long> positions;
            auto addRef = [&](double t) {
                if (!std::isfinite(t)) return;
                const long long s = static_cast<long long>(std::clamp(t * 48000.0, 0.0, 1e15));
                for (long long d : {0LL, 480LL, 3840LL, 7200LL, 144000LL}) positions.push_back(s + d);
            };
            for (double t : score.noteOns) addRef(t);
            for (double t : score.noteOffs) {
                if (!std::isfinite(t)) continue;
                const long long s = static_cast<long long>(std::clamp(t * 48000.0, -1e15, 1e15));
                positions.push_back(std::max(s, 0LL));
                positions.push_back(std::max(s - 960, 0LL));
            }
            m_.running.want(std::move(positions));
            m_.running.take(0, prefix_.data(), 1);
        }
        for (std::size_t b = 0; b < Bands.size(); ++b) bandRanges_[b] = binRange(Bands[b].lowHz, Bands[b].highHz);
        for (std::size_t b = 0; b < ThirdOctaves.size(); ++b)
            thirdRanges_[b] = binRange(ThirdOctaves[b] / kThirdOctaveFactor, ThirdOctaves[b] * kThirdOctaveFactor);
        auto span = [](std::size_t frame, BinRange range, std::size_t slot) {
            return BinSpan{.frame = frame,
                           .first = range.first,
                           .length = std::max(range.second - range.first + 1, 0),
                           .slot = slot};
        };
        const BinRange whole[] = {
            {1, kBins - 1}, {kLowFirst, kLowLast}, {kMidFirst, kMidLast}, {kHighFirst, kHighLast}};
        std::vector<BinSpan> spans;
        for (std::size_t i = 0; i < 4; ++i) spans.push_back(span(0, whole[i], kWholeSlot + i));
        gridPlan_ = sumPlan(spans, padSlot_);
        for (std::size_t b = 0; b < Bands.size(); ++b) spans.push_back(span(0, bandRanges_[b], kBandSlot + b));
        for (std::size_t b = 0; b < ThirdOctaves.size(); ++b) spans.push_back(span(0, thirdRanges_[b], kThirdSlot + b));
        for (std::size_t i = 0; i < 3; ++i) spans.push_back(span(1, whole[i + 1], sideSlot_ + i));
        fullPlan_ = sumPlan(spans, padSlot_);
        const std::size_t frames = hint / kHop + 1;
        // Room for the per-frame results of the whole recording, its pages mapped in one call:
        // faulting them in one by one as they fill costs several percent of the run. Growing
        // would copy and fault anew.
        reserveMapped(out_.frameLevelDb, frames);
        reserveMapped(out_.frameBandsDb, frames);
        reserveMapped(out_.frameMelDb, frames);
        reserveMapped(out_.envelope, hint / 48);
        reserveMapped(m_.energy, frames);
        if (full_) {
            reserveMapped(out_.frameChroma, frames + 3);
            reserveMapped(m_.envelope20, hint / 48);
            reserveMapped(m_.shapes, frames);
            reserveMapped(m_.longWindows, frames / 4 + 1);
        }
    }

    void feed(const float* left, const float* right, std::size_t count) {
        // The running state in locals: written through `this`, every store to the history
        // vectors might alias it, and the loop would keep reloading it.
        const std::size_t kept = mid_.size();
        mid_.resize(kept + count);
        prefix_.resize(prefix_.size() + count);
        if (full_) side_.resize(kept + count);
        float* const mid = mid_.data() + kept;
        double* const prefix = prefix_.data() + (prefix_.size() - count);
        float* const side = full_ ? side_.data() + kept : nullptr;
        double peak = peak_, squares = squares_, sumLL = sumLL_, sumRR = sumRR_, sumLR = sumLR_, running = running_;
        for (std::size_t i = 0; i < count; ++i) {
            const double l = left[i], r = right[i];
            peak = std::max({peak, std::fabs(l), std::fabs(r)});
            squares += l * l + r * r;
            sumLL += l * l;
            sumRR += r * r;
            sumLR += l * r;
            const float m = (left[i] + right[i]) * 0.5f;
            mid[i] = m;
            running += static_cast<double>(m) * m;
            prefix[i] = running;
        }
        peak_ = peak, squares_ = squares, sumLL_ = sumLL, sumRR_ = sumRR, sumLR_ = sumLR, running_ = running;
        if (full_) {
            for (std::size_t i = 0; i < count; ++i) side[i] = (left[i] - right[i]) * 0.5f;
            weighAndSum(left, right, mid, count, kWeightings_, loudness_, mono_);
            roughness_.feed(mid, count);
            m_.running.take(received_ + 1, prefix, count);
        }
        received_ += count;
        measureReady(false);
    }

    void finish() {
        const std::size_t n = received_;
        if (n < 2048) throw std::runtime_error("Audio shorter than 43 ms");
        m_.n = n;
        measureReady(true);
        Features& out = out_;
        out.seconds = static_cast<double>(n) / 48000.0;
        out.peakDbfs = dB(peak_ * peak_);
        out.rmsDbfs = dB(squares_ / (2.0 * static_cast<double>(n)));
        out.crestDb = out.peakDbfs - out.rmsDbfs;
        if (sumLL_ > 0 && sumRR_ > 0) out.correlation = sumLR_ / std::sqrt(sumLL_ * sumRR_);

        m_.frames = m_.energy.size();
        m_.energyTotal = std::max(energyTotal_, 1e-30);
        m_.active.resize(m_.frames);
        for (std::size_t f = 0; f < m_.frames; ++f)
            m_.active[f] = m_.energy[f] > 1e-6 * m_.energyMax && m_.energy[f] > 1e-12;
        if (!full_) {
            measureOnsets(m_, out);
            return;
        }
        m_.running.finish(n, running_);
        out.lufs = gatedLoudness(loudness_.blocks(n, 19200));
        out.lraLu = loudnessRange(loudness_.blocks(n, 144000));

        for (std::size_t b = 0; b < Bands.size(); ++b)
            if (bandRanges_[b].first <= bandRanges_[b].second) out.bandsDb[b] = dB(bandSums_[b] / m_.energyTotal);
        for (std::size_t b = 0; b < ThirdOctaves.size(); ++b)
            if (thirdRanges_[b].first <= thirdRanges_[b].second)
                out.thirdOctaveDb[b] = dB(thirdSums_[b] / m_.energyTotal);
        out.sideMidDbByBand = {std::max(dB(sLow_) - dB(mLow_), -60.0), std::max(dB(sMid_) - dB(mMid_), -60.0),
                               std::max(dB(sHigh_) - dB(mHigh_), -60.0)};
        out.sideMidDb = std::max(dB(sLow_ + sMid_ + sHigh_) - dB(mLow_ + mMid_ + mHigh_), -60.0);

        out.frameChroma.resize(m_.frames);
        measureFrames(m_, out);
        measureLongWindows(m_, out);
        measureKey(out);
        measureRhythm(m_, score_, out);
        out.roughness = roughness_.value();

        // Mono fold-down: mid heard on both loudspeakers.
        const double monoLufs = gatedLoudness(mono_.blocks(n, 19200));
        out.monoLossDb = out.lufs <= -70.0 ? 0.0 : std::max(monoLufs - out.lufs, -60.0);
    }

private:
    // Measures every frame, long window and envelope value whose samples are all in; at the end
    // (`last`) the rest, with silence past the end.
    void measureReady(bool last) {
        const std::size_t n = received_;
        const std::size_t frames = n / kHop + 1;
        while (last ? nextFrame_ < frames : kHop * nextFrame_ + kFftSize / 2 <= n) measureFrame(nextFrame_++);
        if (full_)
            while (last ? 4 * nextGroup_ < frames : 1920 * nextGroup_ + kLongHalf <= n) measureLong(nextGroup_++);
        const std::size_t msCount = n / 48;
        while (last ? nextMs_ < msCount : 48 * nextMs_ + 24 + 480 <= n) measureEnvelope(nextMs_++);
        if (!last) trim();
    }

    std::ptrdiff_t relative(std::size_t absolute, std::ptrdiff_t offset) const {
        return static_cast<std::ptrdiff_t>(absolute) + offset - static_cast<std::ptrdiff_t>(base_);
    }

    void measureFrame(std::size_t f) {
        const std::ptrdiff_t start = relative(kHop * f, -kFftSize / 2);
        powerFrame(mid_.data(), mid_.size(), start, frameScratch_, midFrame_);
        const PowerFrame& mf = midFrame_;
        if (full_) powerFrame(side_.data(), side_.size(), start, frameScratch_, sideFrame_);
        const float* const frames[2] = {mf.data(), full_ ? sideFrame_.data() : mf.data()};
        binSums(frames, full_ ? fullPlan_ : gridPlan_, sums_.data());
        const double energy = sums_[kWholeSlot], low = sums_[kLowSlot], mid = sums_[kMidSlot], high = sums_[kHighSlot];
        m_.energy.push_back(energy);
        m_.energyMax = std::max(m_.energyMax, energy);
        energyTotal_ += energy;
        out_.frameLevelDb.push_back(static_cast<float>(dB(energy)));
        out_.frameBandsDb.push_back(
            {static_cast<float>(dB(low)), static_cast<float>(dB(mid)), static_cast<float>(dB(high))});
        out_.frameMelDb.emplace_back();
        melLevels(mf, melEnergies_, out_.frameMelDb.back());
        if (!full_) return;

        for (std::size_t b = 0; b < Bands.size(); ++b)
            if (bandRanges_[b].first <= bandRanges_[b].second) bandSums_[b] += sums_[kBandSlot + b];
        for (std::size_t b = 0; b < ThirdOctaves.size(); ++b)
            if (thirdRanges_[b].first <= thirdRanges_[b].second) thirdSums_[b] += sums_[kThirdSlot + b];
        mLow_ += low;
        sLow_ += sums_[sideSlot_];
        mMid_ += mid;
        sMid_ += sums_[sideSlot_ + 1];
        mHigh_ += high;
        sHigh_ += sums_[sideSlot_ + 2];
        // The loudest frame so far only grows, so a frame below its threshold now stays inactive.
        if (mayBeActive(energy)) m_.shapes.push_back(frameShape(mf, energy, melEnergies_, f));
    }

    bool mayBeActive(double energy) const { return energy > 1e-6 * m_.energyMax && energy > 1e-12; }

    void measureLong(std::size_t g) {
        const std::ptrdiff_t start = relative(1920 * g, -kLongHalf);
        std::array<float, 12> chroma{};
        longWindow(mid_.data(), mid_.size(), start, g, mayBeActive(m_.energy[4 * g]), longScratch_, longPower_, chroma,
                   m_.longWindows);
        for (int k = 0; k < 4; ++k) out_.frameChroma.push_back(chroma);
    }

    // RMS of mid over 5 ms and 20 ms around 1 ms step `ms`.
    void measureEnvelope(std::size_t ms) {
        const auto total = static_cast<long long>(received_);
        const long long c = 48 * static_cast<long long>(ms) + 24;
        auto rms = [&](long long halfWidth) {
            const long long a = std::max(c - halfWidth, 0LL);
            const long long b = std::min(c + halfWidth, total);
            if (b <= a) return 0.0;
            const double pa = prefix_[static_cast<std::size_t>(a) - base_],
                         pb = prefix_[static_cast<std::size_t>(b) - base_];
            return std::sqrt(std::max(pb - pa, 0.0) / static_cast<double>(b - a));
        };
        out_.envelope.push_back(rms(120));
        if (full_) m_.envelope20.push_back(rms(480));
    }

    // Drops the history no frame, window or envelope value still needs.
    void trim() {
        std::ptrdiff_t keep = static_cast<std::ptrdiff_t>(kHop * nextFrame_) - kFftSize / 2;
        if (full_) keep = std::min(keep, static_cast<std::ptrdiff_t>(1920 * nextGroup_) - kLongHalf);
        keep = std::min(keep, static_cast<std::ptrdiff_t>(48 * nextMs_) + 24 - 480);
        if (keep < static_cast<std::ptrdiff_t>(base_ + kTrimStep)) return;
        const std::size_t drop = static_cast<std::size_t>(keep) - base_;
        mid_.erase(mid_.begin(), mid_.begin() + static_cast<std::ptrdiff_t>(drop));
        if (full_) side_.erase(side_.begin(), side_.begin() + static_cast<std::ptrdiff_t>(drop));
        prefix_.erase(prefix_.begin(), prefix_.begin() + static_cast<std::ptrdiff_t>(drop));
        base_ += drop;
    }

    bool full_;
    Features& out_;
    Score score_;
    Measure m_;
    std::size_t received_ = 0, base_ = 0;  // samples fed; absolute index of the first one kept
    std::vector<float> mid_, side_;        // kept history from base_
    std::vector<double> prefix_;           // running energy of mid before base_ + k
    double running_ = 0;
    double peak_ = 0, squares_ = 0, sumLL_ = 0, sumRR_ = 0, sumLR_ = 0;
    std::array<KWeighting, 3> kWeightings_{};  // left, right, mid
    StepSums loudness_, mono_;
    RoughnessMeter roughness_;
    std::size_t nextFrame_ = 0, nextGroup_ = 0, nextMs_ = 0;
    FrameScratch frameScratch_;
    LongScratch longScratch_;
    std::vector<double> longPower_;
    PowerFrame midFrame_, sideFrame_;
    std::array<double, kMelBands> melEnergies_{};
    double energyTotal_ = 0;
    std::array<BinRange, Bands.size()> bandRanges_{};
    std::array<double, Bands.size()> bandSums_{};
    std::vector<BinRange> thirdRanges_ = std::vector<BinRange>(ThirdOctaves.size());
    std::vector<double> thirdSums_ = std::vector<double>(ThirdOctaves.size(), 0.0);
    // One frame's sums, by slot: mid's whole, low, mid and high bins, the bands, the third
    // octaves, side's low, mid and high bins, and a slot for the plans' padding.
    static constexpr std::size_t kWholeSlot = 0, kLowSlot = 1, kMidSlot = 2, kHighSlot = 3, kBandSlot = 4;
    static constexpr std::size_t kThirdSlot = kBandSlot + Bands.size();
    const std::size_t sideSlot_ = kThirdSlot + ThirdOctaves.size(), padSlot_ = sideSlot_ + 3;
    std::vector<double> sums_ = std::vector<double>(padSlot_ + 1);
    std::vector<BinSpan> gridPlan_, fullPlan_;  // the sums grid and full measures ask for
    double sLow_ = 0, mLow_ = 0, sMid_ = 0, mMid_ = 0, sHigh_ = 0, mHigh_ = 0;
};

}  // namespace

Features analyze(AudioSource& source, double /*tempo*/, const Score& score, AnalysisScope scope) {
    Features out;
    Analyzer analyzer(score, scope, source.frameHint(), out);
    std::vector<float> left(kReadFrames), right(kReadFrames);
    while (const std::size_t got = source.read(left.data(), right.data(), kReadFrames))
        analyzer.feed(left.data(), right.data(), got);
    analyzer.finish();
    return out;
}

Features analyze(const Audio& audio, double tempo, const Score& score, AnalysisScope scope) {
    MemorySource source(audio);
    return analyze(source, tempo, score, scope);
}
}  // namespace kelvo::analysis
