// The master's look-ahead true-peak limiter.
#include "engine/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include <immintrin.h>

#include "engine/dsp.h"
#include "engine/line_runs.h"
#include "engine/target_region.h"

namespace kelvo::dsp {
namespace {

// Kaiser-windowed sinc (beta 7) at a quarter, a half and three quarters of the way from frame
// t - 16 to t - 15, over frames t - 31 .. t: within 0.01 dB of the ideal 4x reading up to 20 kHz.
constexpr float kInterpolator[3][Limiter::kTaps] = {
    {
        -0.000302244119f, 0.000746501214f, -0.00150648363f, 0.00270127054f,   -0.00446690545f,  0.00695539833f,
        -0.010337126f,    0.0148112243f,   -0.0206327107f,  0.0281748862f,    -0.0380721015f,   0.0515709379f,
        -0.071531327f,    0.106088084f,    -0.189851938f,   0.913683017f,     0.283626849f,     -0.109398807f,
        0.0604467543f,    -0.0370386181f,  0.0234295629f,   -0.0147972109f,   0.00912845752f,   -0.00539419141f,
        0.00298261651f,   -0.00148750895f, 0.000619420881f, -0.000165225994f, -3.20688884e-05f, 8.49981323e-05f,
        -6.99700409e-05f, 3.44590464e-05f,
    },
    {
        -0.000130649557f, 0.000376894984f,  -0.000848592253f, 0.00166496261f, -0.0029792361f, 0.004982877f,
        -0.00791272709f,  0.0120658134f,    -0.0178315212f,   0.0257621265f,  -0.0367319207f, 0.0523224333f,
        -0.0758828064f,   0.116147919f,     -0.20533338f,     0.634327806f,   0.634327806f,   -0.20533338f,
        0.116147919f,     -0.0758828064f,   0.0523224333f,    -0.0367319207f, 0.0257621265f,  -0.0178315212f,
        0.0120658134f,    -0.00791272709f,  0.004982877f,     -0.0029792361f, 0.00166496261f, -0.000848592253f,
        0.000376894984f,  -0.000130649557f,
    },
    {
        3.44590464e-05f, -6.99700409e-05f, 8.49981323e-05f, -3.20688884e-05f, -0.000165225994f, 0.000619420881f,
        -0.00148750895f, 0.00298261651f,   -0.00539419141f, 0.00912845752f,   -0.0147972109f,   0.0234295629f,
        -0.0370386181f,  0.0604467543f,    -0.109398807f,   0.283626849f,     0.913683017f,     -0.189851938f,
        0.106088084f,    -0.071531327f,    0.0515709379f,   -0.0380721015f,   0.0281748862f,    -0.0206327107f,
        0.0148112243f,   -0.010337126f,    0.00695539833f,  -0.00446690545f,  0.00270127054f,   -0.00150648363f,
        0.000746501214f, -0.000302244119f,
    },
};

constexpr float kHeadroom = 1.00115f;

// The largest magnitude on the stretch between the middle two of the 32 newest samples.
float stretchPeak(const float* run) {
    constexpr int mid = Limiter::kTaps / 2 - 1;
    float p = std::max(std::fabs(run[mid]), std::fabs(run[mid + 1]));
    for (const auto& taps : kInterpolator) {
        float sum = 0;
        for (int j = 0; j < Limiter::kTaps; ++j) sum += taps[j] * run[j];
        p = std::max(p, std::fabs(sum));
    }
    return p;
}

// The three phases' taps side by side, one vector per tap (the fourth lane is unused).
struct TapColumns {
    Four tap[Limiter::kTaps];
};

constexpr TapColumns tapColumns() {
    TapColumns c{};
    for (int j = 0; j < Limiter::kTaps; ++j)
        c.tap[j] = Four{kInterpolator[0][j], kInterpolator[1][j], kInterpolator[2][j], 0};
    return c;
}

constexpr TapColumns kColumns = tapColumns();

}  // namespace

float stereoStretchPeakReference(const float* left, const float* right) {
    return std::max(stretchPeak(left), stretchPeak(right));
}

// Each lane adds its products in the order stretchPeak does, so every sum has the same bits; the
// two channels' three phases run as two independent chains instead of six serial ones.
float stereoStretchPeak(const float* left, const float* right) {
    Four sumLeft{}, sumRight{};
    for (int j = 0; j < Limiter::kTaps; ++j) {
        sumLeft += kColumns.tap[j] * left[j];
        sumRight += kColumns.tap[j] * right[j];
    }
    constexpr int mid = Limiter::kTaps / 2 - 1;
    float l = std::max(std::fabs(left[mid]), std::fabs(left[mid + 1]));
    float r = std::max(std::fabs(right[mid]), std::fabs(right[mid + 1]));
    for (int k = 0; k < 3; ++k) {
        l = std::max(l, std::fabs(sumLeft[k]));
        r = std::max(r, std::fabs(sumRight[k]));
    }
    return std::max(l, r);
}

namespace {

// Each phase's taps, each spread over four lanes.
struct TapRows {
    Four tap[3][Limiter::kTaps];
};

constexpr TapRows tapRows() {
    TapRows r{};
    for (int phase = 0; phase < 3; ++phase)
        for (int j = 0; j < Limiter::kTaps; ++j) {
            const float c = kInterpolator[phase][j];
            r.tap[phase][j] = Four{c, c, c, c};
        }
    return r;
}

constexpr TapRows kRows = tapRows();

// The true peaks of frames k .. k + 3 of both channels, each `window` its 31 older samples then
// the run's: each lane is one frame, adding its products in stretchPeak's order. The channels'
// six sums run side by side, where one channel's three would each wait for the last add. Each
// lane's maximum starts from 0, as stretchPeak's magnitudes are.
inline void fourStereoStretchPeaks(const float* left, const float* right, float* peaks) {
    Four sumLeft[3] = {}, sumRight[3] = {};
#pragma GCC unroll 32
    for (int j = 0; j < Limiter::kTaps; ++j) {
        Four l, r;
        std::memcpy(&l, left + j, sizeof l);
        std::memcpy(&r, right + j, sizeof r);
        for (int phase = 0; phase < 3; ++phase) {
            sumLeft[phase] += kRows.tap[phase][j] * l;
            sumRight[phase] += kRows.tap[phase][j] * r;
        }
    }
    // The maxima as stretchPeak takes them, each lane one frame's: std::max(a, b) is b where
    // a < b, else a, as maxps(b, a) is, NaN included.
    const auto magnitude = [](Four v) { return (Four)((FourInts)v & 0x7fffffff); };
    const auto larger = [](Four a, Four b) { return Four(_mm_max_ps(__m128(b), __m128(a))); };
    constexpr int mid = Limiter::kTaps / 2 - 1;
    const auto channel = [&](const float* x, const Four* sums) {
        Four a, b;
        std::memcpy(&a, x + mid, sizeof a);
        std::memcpy(&b, x + mid + 1, sizeof b);
        Four p = larger(magnitude(a), magnitude(b));
        for (int phase = 0; phase < 3; ++phase) p = larger(p, magnitude(sums[phase]));
        return p;
    };
    Four p = larger(Four{}, channel(left, sumLeft));
    p = larger(p, channel(right, sumRight));
    std::memcpy(peaks, &p, sizeof p);
}

// Each phase's taps, each spread over eight lanes, once for each channel. Made at start-up, not
// as a constant: from the values the compiler would broadcast each tap into a register before
// its products, where from memory, a copy to each channel's product, every product takes its tap
// as its operand and only the samples need loads.
struct WideTapRows {
    alignas(32) float tap[2][3][Limiter::kTaps][8];
};

WideTapRows wideTapRows() {
    WideTapRows r{};
    for (auto& channel : r.tap)
        for (int phase = 0; phase < 3; ++phase)
            for (int j = 0; j < Limiter::kTaps; ++j)
                for (float& lane : channel[phase][j]) lane = kInterpolator[phase][j];
    return r;
}

const WideTapRows kWideRows = wideTapRows();

// fourStereoStretchPeaks eight frames at a time, where the processor has the wider registers:
// each lane still adds its products in stretchPeak's order (no fused multiply-adds), so the
// peaks are the same.
TARVEL_TARGET_BEGIN("avx2")

using Eight = float __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Eight wideMagnitude(Eight v) { return (Eight)((EightInts)v & 0x7fffffff); }
// std::max(a, b) as maxps(b, a) has it, NaN included.
[[gnu::always_inline]] inline Eight wideLarger(Eight a, Eight b) { return Eight(_mm256_max_ps(__m256(b), __m256(a))); }

// The larger of each lane's two middle samples and three phase sums.
[[gnu::always_inline]] inline Eight wideChannelPeak(const float* x, const Eight* sums) {
    constexpr int mid = Limiter::kTaps / 2 - 1;
    Eight a, b;
    std::memcpy(&a, x + mid, sizeof a);
    std::memcpy(&b, x + mid + 1, sizeof b);
    Eight p = wideLarger(wideMagnitude(a), wideMagnitude(b));
    for (int phase = 0; phase < 3; ++phase) p = wideLarger(p, wideMagnitude(sums[phase]));
    return p;
}

[[gnu::always_inline]] inline void eightStereoStretchPeaks(const float* left, const float* right, float* peaks) {
    // Each sum starts from its first product, not from 0 plus it: the two differ only in the sign
    // of a zero sum, which the magnitude drops.
    Eight sumLeft[3], sumRight[3];
    const auto products = [&](int j, auto add) {
        Eight l, r;
        std::memcpy(&l, left + j, sizeof l);
        std::memcpy(&r, right + j, sizeof r);
        for (int phase = 0; phase < 3; ++phase) {
            Eight tapLeft, tapRight;
            std::memcpy(&tapLeft, kWideRows.tap[0][phase][j], sizeof tapLeft);
            std::memcpy(&tapRight, kWideRows.tap[1][phase][j], sizeof tapRight);
            if constexpr (decltype(add)::value) {
                sumLeft[phase] += tapLeft * l;
                sumRight[phase] += tapRight * r;
            } else {
                sumLeft[phase] = tapLeft * l;
                sumRight[phase] = tapRight * r;
            }
        }
    };
    products(0, std::false_type{});
    // Sixteen taps a pass: unrolled over all 32 the compiler loads the taps instead and reads
    // each sample again for every phase.
#pragma GCC unroll 16
    for (int j = 1; j < Limiter::kTaps; ++j) products(j, std::true_type{});
    Eight p = wideLarger(Eight{}, wideChannelPeak(left, sumLeft));
    p = wideLarger(p, wideChannelPeak(right, sumRight));
    std::memcpy(peaks, &p, sizeof p);
}

// The true peaks of frames 0 .. n - 1, eight at a time (the lanes past n are dropped).
void widePeaks(const float* left, const float* right, float* peaks, int n) {
    for (int k = 0; k < n; k += 8) eightStereoStretchPeaks(left + k, right + k, peaks + k);
}

// The run's eight frames from `left` and `right` through dsp::sample, back in place and into the
// lines; the mask of those loud enough to end the quiet count. Not always_inline: inlined only
// once the run's body is in code built for the wide registers too.
inline int sampledEight(float* left, float* right, float* lineLeft, float* lineRight) {
    const Eight l = linerun::sample8(linerun::load8(left)), r = linerun::sample8(linerun::load8(right));
    linerun::store8(left, l);
    linerun::store8(right, r);
    linerun::store8(lineLeft, l);
    linerun::store8(lineRight, r);
    // Finite: the larger magnitude is at the bound exactly when either is.
    const EightInts loud = (wideMagnitude(l) >= 1e-7f) | (wideMagnitude(r) >= 1e-7f);
    return _mm256_movemask_ps(__m256(Eight(loud)));
}

// Eight frames of the output: the inputs into the ring, the delayed samples times the gains,
// each clamped to its bound as std::clamp has it.
inline void limitedEight(float* ringLeft, float* ringRight, const float* delayedLeft, const float* delayedRight,
                         float* left, float* right, const float* bound, const float* gains) {
    linerun::store8(ringLeft, linerun::load8(left));
    linerun::store8(ringRight, linerun::load8(right));
    const Eight c = linerun::load8(bound), g = linerun::load8(gains);
    const auto clampTo = [&c](Eight v) { return dsp::wide::select8(v < -c, -c, dsp::wide::select8(c < v, c, v)); };
    linerun::store8(left, clampTo(linerun::load8(delayedLeft) * g));
    linerun::store8(right, clampTo(linerun::load8(delayedRight) * g));
}

TARVEL_TARGET_END

// Whether the `window` gains before ring slot `at` all equal `value`: the stretch up to the
// ring's end, then the rest from its start, each four at a time with the lanes' answers gathered
// and asked once.
bool windowHolds(const std::array<float, Limiter::kRing>& gains, int at, int window, float value) {
    constexpr int kMask = Limiter::kRing - 1;
    const Four v = Four{} + value;
    const auto all = [&](const float* p, int count) {
        FourInts same = FourInts{} - 1;
        int j = 0;
        for (; j + 4 <= count; j += 4) same &= load4(p + j) == v;
        bool holds = _mm_movemask_ps(__m128(same)) == 0xf;
        for (; j < count; ++j) holds = holds && p[j] == value;
        return holds;
    };
    const int first = (at - window) & kMask;
    const int before = std::min(window, Limiter::kRing - first);
    return all(gains.data() + first, before) && all(gains.data(), window - before);
}

}  // namespace

bool wideLimiterPeaks() {
    return dsp::kAvx2;
}

void Limiter::prepare(double rate) {
    const float r = coreRate(rate);
    lookAhead = std::clamp(static_cast<std::int32_t>(std::floor(0.0015 * r)), 8, kRing - 1);
    // The stretch ending at frame k is known kDetectDelay frames on; the frame leaves
    // lookAhead - 1 frames after it came, so the average may take the rest.
    window = std::max(lookAhead - kDetectDelay, 1);
    release = std::exp(-1.0f / (0.08f * r));
    left.fill(0);
    right.fill(0);
    peak.fill(0);
    gains.fill(1);
    historyLeft.fill(0);
    historyRight.fill(0);
    historyAt = 0;
    writeIndex = 0;
    gain = 1;
    released = 1;
    gainSum = window;
    heldMax = 0;
    heldAge = 0;
    quietFrames = kDetectDelay + 1;
    heldHead = heldTail = 0;
    runClock = 0;
    heldQueued = false;
}

void limiterFrame(Limiter& lim, float& left, float& right, float ceiling) {
    lim.heldQueued = false;
    // A non-finite sample would stick in the held maximum for the whole window.
    left = sample(left);
    right = sample(right);
    ceiling = bounded(ceiling, 1e-6f, 1000.0f);
    const int i = lim.writeIndex;
    lim.left[i] = left;
    lim.right[i] = right;
    if (std::max(std::fabs(left), std::fabs(right)) >= 1e-7f) lim.quietFrames = 0;
    else if (lim.quietFrames <= Limiter::kDetectDelay) ++lim.quietFrames;

    constexpr int n = Limiter::kTaps;
    lim.historyAt = lim.historyAt + 1 == n ? 0 : lim.historyAt + 1;
    lim.historyLeft[lim.historyAt] = lim.historyLeft[lim.historyAt + n] = left;
    lim.historyRight[lim.historyAt] = lim.historyRight[lim.historyAt + n] = right;
    const float p =
        stereoStretchPeak(lim.historyLeft.data() + lim.historyAt + 1, lim.historyRight.data() + lim.historyAt + 1);
    lim.peak[i] = p;

    // Held over window + 1 stretches: both stretches that touch a frame set its gain.
    const int hold = lim.window + 1;
    if (p >= lim.heldMax) {
        lim.heldMax = p;
        lim.heldAge = 0;
    } else if (++lim.heldAge >= hold) {
        lim.heldMax = -1;
        for (int age = 0; age < hold; ++age) {
            const float v = lim.peak[(i - age + Limiter::kRing) % Limiter::kRing];
            if (v > lim.heldMax) {
                lim.heldMax = v;
                lim.heldAge = age;
            }
        }
    }

    // 0.01 dB of headroom: while the gain moves, the peaks between the output's samples are not
    // quite the gain times the input's.
    const float needed = lim.heldMax * kHeadroom;
    const float target = needed > ceiling ? ceiling / needed : 1.0f;
    if (target < lim.released) lim.released = target;
    else lim.released = lim.released * lim.release + target * (1.0f - lim.release);

    // The moving average of the held gain ramps down over the window and reaches the held value
    // as the peak leaves: no step, so no new peaks between the samples.
    const int leaving = (i - lim.window + Limiter::kRing) % Limiter::kRing;
    lim.gainSum += double(lim.released) - double(lim.gains[leaving]);
    lim.gains[i] = lim.released;
    if (i == Limiter::kRing - 1) {
        // Start the running sum afresh now and then, so rounding never builds up.
        double sum = 0;
        for (int age = 0; age < lim.window; ++age) sum += lim.gains[(i - age + Limiter::kRing) % Limiter::kRing];
        lim.gainSum = sum;
    }
    lim.gain = std::min(static_cast<float>(lim.gainSum / lim.window), 1.0f);

    const int out = (i - lim.lookAhead + 1 + Limiter::kRing) % Limiter::kRing;
    left = std::clamp(lim.left[out] * lim.gain, -ceiling, ceiling);
    right = std::clamp(lim.right[out] * lim.gain, -ceiling, ceiling);
    lim.writeIndex = (i + 1) % Limiter::kRing;
}

void limiterRun(Limiter& lim, float* left, float* right, const float* ceilings, float* gains, bool* holds, int n) {
    limiterRun(lim, left, right, ceilings, gains, holds, n, wideLimiterPeaks());
}

namespace {

// limiterRun's body, with the true peaks eight frames at a time or four.
template <bool Wide>
[[gnu::always_inline]] inline void limiterBody(Limiter& lim, float* left, float* right, const float* ceilings,
                                               float* gains, bool* holds, int n) {
    constexpr int kTaps = Limiter::kTaps;
    constexpr int kRing = Limiter::kRing;
    // Each channel's 31 older samples, then the run's: frame k's 32 newest start at k; past them
    // room for the lanes beyond the run.
    constexpr int kLine = kTaps - 1 + Limiter::kMaxRun + 7;
    float lineLeft[kLine], lineRight[kLine];
    std::memcpy(lineLeft, lim.historyLeft.data() + lim.historyAt + 2, (kTaps - 1) * sizeof(float));
    std::memcpy(lineRight, lim.historyRight.data() + lim.historyAt + 2, (kTaps - 1) * sizeof(float));
    std::int32_t quiet[Limiter::kMaxRun];
    int i = lim.writeIndex;
    // The samples eight (where the registers are) or four frames at a time, the quiet count frame
    // by frame from which of them are loud.
    std::int32_t quietFrames = lim.quietFrames;
    const auto count = [&quietFrames](bool loud) {
        if (loud) quietFrames = 0;
        else if (quietFrames <= Limiter::kDetectDelay) ++quietFrames;
        return quietFrames;
    };
    const auto magnitude = [](Four v) { return (Four)((FourInts)v & 0x7fffffff); };
    int k = 0;
    // The counts of a group of `lanes` frames from k on, from the mask of its loud ones.
    const auto tally = [&](int loud, int lanes) {
        if (holds) {
            for (int j = 0; j < lanes; ++j) quiet[k + j] = count(((loud >> j) & 1) != 0);
        } else if (loud != 0) {
            // No frame's count is asked: the group's last loud frame starts it afresh, and it never
            // passes kDetectDelay + 1 on the group's other frames.
            quietFrames = lanes - 1 - (31 - __builtin_clz(unsigned(loud)));
        } else if (quietFrames <= Limiter::kDetectDelay) {
            quietFrames = std::min(quietFrames + lanes, Limiter::kDetectDelay + 1);
        }
    };
    if constexpr (Wide)
        for (; k + 8 <= n; k += 8)
            tally(sampledEight(left + k, right + k, lineLeft + kTaps - 1 + k, lineRight + kTaps - 1 + k), 8);
    for (; k + 4 <= n; k += 4) {
        const Four l = clamp4(finiteOr4(load4(left + k), 0.0f), -1000.0f, 1000.0f);
        const Four r = clamp4(finiteOr4(load4(right + k), 0.0f), -1000.0f, 1000.0f);
        store4(left + k, l);
        store4(right + k, r);
        store4(lineLeft + kTaps - 1 + k, l);
        store4(lineRight + kTaps - 1 + k, r);
        // Finite: the larger magnitude is at the bound exactly when either is.
        tally(_mm_movemask_ps(__m128((magnitude(l) >= 1e-7f) | (magnitude(r) >= 1e-7f))), 4);
    }
    for (; k < n; ++k) {
        const float l = sample(left[k]), r = sample(right[k]);
        left[k] = l;
        right[k] = r;
        quiet[k] = count(std::max(std::fabs(l), std::fabs(r)) >= 1e-7f);
        lineLeft[kTaps - 1 + k] = l;
        lineRight[kTaps - 1 + k] = r;
    }
    lim.quietFrames = quietFrames;
    // The history as the frames leave it, at once: slot p holds the sample (at - p) mod 32 frames
    // old, twice over, so the 32 newest (oldest first, from line index n - 1) go in two pieces.
    const int at = (lim.historyAt + n) % kTaps;
    lim.historyAt = at;
    for (auto [line, history] : {std::pair{lineLeft, lim.historyLeft.data()}, std::pair{lineRight, lim.historyRight.data()}}) {
        const float* newest = line + n - 1;
        std::memcpy(history, newest + (kTaps - 1 - at), std::size_t(at + 1) * sizeof(float));
        std::memcpy(history + at + 1, newest, std::size_t(kTaps - 1 - at) * sizeof(float));
        std::memcpy(history + kTaps, history, kTaps * sizeof(float));
    }
    // The lanes past the run read these and are dropped.
    for (int k = n; k < n + 7; ++k) lineLeft[kTaps - 1 + k] = lineRight[kTaps - 1 + k] = 0;
    float peaks[Limiter::kMaxRun + 7];
    if constexpr (Wide) widePeaks(lineLeft, lineRight, peaks, n);
    else
        for (int k = 0; k < n; k += 4) fourStereoStretchPeaks(lineLeft + k, lineRight + k, peaks + k);

    const int hold = lim.window + 1;
    const int window = lim.window;
    const float release = lim.release;
    float heldMax = lim.heldMax, released = lim.released;
    std::int32_t heldAge = lim.heldAge;
    double gainSum = lim.gainSum;
    float gain = lim.gain;
    // A decaying peak leaves the hold every frame, and each time frame by frame rescans it. From
    // the first rescan on, the held window's descending maxima stand in a queue instead, kept
    // from run to run; an equal newer peak drops the older one, so the front is the largest and
    // its newest copy, what the rescan finds. Each frame's push drops the one entry that can have
    // left the hold with it, so the queue never holds more than the hold.
    constexpr std::uint32_t kMask = kRing - 1;
    Limiter::Held* const queue = lim.held.data();
    std::uint32_t head = lim.heldHead, tail = lim.heldTail;
    bool queued = lim.heldQueued;
    const std::uint32_t first = lim.runClock;
    const auto push = [&](float peak, std::uint32_t frame, std::uint32_t now) {
        while (tail != head && queue[(tail - 1) & kMask].peak <= peak) --tail;
        queue[tail++ & kMask] = Limiter::Held{peak, frame};
        if (now - queue[head & kMask].frame >= std::uint32_t(hold)) ++head;
    };
    // The gains frame by frame: the held maximum, the released gain and its moving average are
    // all the loop carries. The ring's samples and the output go after, over the whole run.
    float bound[Limiter::kMaxRun], held[Limiter::kMaxRun];
    const int start = i;
    // At rest: the release's step from the released gain toward 1 lands on it again (the gain
    // rests at 1 or, once it has fallen, just under it, where the rounding stops it), and every
    // gain in the window equals it. While no frame needs less than 1, each frame's target is 1,
    // the released gain holds and the sum gains one gain and loses an equal one, so the average
    // holds too: the frames take the gain of the frame before until one needs it to fall, or
    // the ring's last slot starts the sum afresh.
    bool resting = released * release + 1.0f * (1.0f - release) == released &&
                   windowHolds(lim.gains, start, window, released);
    int rested = 0;
    if (resting && queued && !holds) {
        // The frames before the ring's last slot, all at rest where no peak that can be held over
        // them needs the gain to fall: the held maximum is the largest peak of the hold, never
        // above the larger of the one held now and the stretch's own, and x × kHeadroom rises
        // with x. Then only the hold's queue and its front move, and the queue as the frames'
        // pushes leave it is the hold's peaks above every later one: the old entries above the
        // stretch's largest, then the stretch's own peaks above all later ones in it, less those
        // the hold has left.
        const int stretch = std::min(n, kRing - 1 - start);
        // Four frames at a time: bounded lane by lane (NaN fails the first test, as there). No
        // bound is a NaN or a zero, nor any peak a NaN, so the order of the minima and maxima
        // cannot show.
        Four lowest4 = Four{} + 1000.0f, top4 = Four{} + heldMax;
        int f = 0;
        for (; f + 4 <= stretch; f += 4) {
            const Four c = load4(ceilings + f);
            const Four b = select4(c >= 1e-6f, select4(c > 1000.0f, Four{} + 1000.0f, c), Four{} + 1e-6f);
            store4(bound + f, b);
            lowest4 = Four(_mm_min_ps(__m128(lowest4), __m128(b)));
            top4 = Four(_mm_max_ps(__m128(top4), __m128(load4(peaks + f))));
        }
        float lowest = std::min(std::min(lowest4[0], lowest4[1]), std::min(lowest4[2], lowest4[3]));
        float top = std::max(std::max(top4[0], top4[1]), std::max(top4[2], top4[3]));
        for (; f < stretch; ++f) {
            bound[f] = bounded(ceilings[f], 1e-6f, 1000.0f);
            lowest = std::min(lowest, bound[f]);
            top = std::max(top, peaks[f]);
        }
        if (stretch > 0 && !(top * kHeadroom > lowest)) {
            std::memcpy(lim.peak.data() + start, peaks, std::size_t(stretch) * sizeof(float));
            std::fill(lim.gains.data() + start, lim.gains.data() + start + stretch, released);
            std::fill(gains, gains + stretch, gain);
            const std::uint32_t last = first + std::uint32_t(stretch) - 1;
            int newest[Limiter::kMaxRun];
            int count = 0;
            float later = -1.0f;  // the peaks are at or above +0
            for (int j = stretch - 1; j >= 0; --j)
                if (peaks[j] > later) {
                    later = peaks[j];
                    newest[count++] = j;
                }
            while (tail != head && queue[(tail - 1) & kMask].peak <= later) --tail;
            while (tail != head && last - queue[head & kMask].frame >= std::uint32_t(hold)) ++head;
            for (int c = count - 1; c >= 0; --c)
                queue[tail++ & kMask] = Limiter::Held{peaks[newest[c]], first + std::uint32_t(newest[c])};
            while (last - queue[head & kMask].frame >= std::uint32_t(hold)) ++head;
            heldMax = queue[head & kMask].peak;
            heldAge = std::int32_t(last - queue[head & kMask].frame);
            rested = stretch;
            i = start + stretch;
        }
    }
    for (int k = rested; k < n; ++k, i = (i + 1) & int(kMask)) {
        const std::uint32_t now = first + std::uint32_t(k);
        const float ceiling = bounded(ceilings[k], 1e-6f, 1000.0f);
        bound[k] = ceiling;
        const float p = peaks[k];
        lim.peak[i] = p;
        if (queued) push(p, now, now);
        if (p >= heldMax) {
            heldMax = p;
            heldAge = 0;
        } else if (++heldAge >= hold) {
            if (!queued) {
                queued = true;
                head = tail = 0;
                for (int age = hold - 1; age >= 0; --age)
                    push(lim.peak[(i - age + kRing) & int(kMask)], now - std::uint32_t(age), now);
            }
            while (now - queue[head & kMask].frame >= std::uint32_t(hold)) ++head;
            heldMax = queue[head & kMask].peak;
            heldAge = std::int32_t(now - queue[head & kMask].frame);
        }
        held[k] = heldMax;
        const float needed = heldMax * kHeadroom;
        if (resting) {
            if (!(needed > ceiling) && i != kRing - 1) {
                lim.gains[i] = released;
                gains[k] = gain;
                continue;
            }
            resting = false;
        }
        const float target = needed > ceiling ? ceiling / needed : 1.0f;
        if (target < released) released = target;
        else released = released * release + target * (1.0f - release);
        const int leaving = (i - window + kRing) & int(kMask);
        gainSum += double(released) - double(lim.gains[leaving]);
        lim.gains[i] = released;
        if (i == kRing - 1) {
            double sum = 0;
            for (int age = 0; age < window; ++age) sum += lim.gains[(i - age + kRing) & int(kMask)];
            gainSum = sum;
        }
        gain = std::min(static_cast<float>(gainSum / window), 1.0f);
        gains[k] = gain;
    }
    // Frame k writes ring slot start + k and reads the slot lookAhead - 1 behind it. A later frame
    // of the run writes a slot an earlier one reads only when lookAhead + n > kRing + 1, and an
    // earlier frame's write lands before a later frame's read either way: short of that, the run's
    // writes may go eight or four at a time ahead of its reads, where neither wraps round the ring.
    const int from = (start - lim.lookAhead + 1 + kRing) & int(kMask);
    int f = 0;
    if (lim.lookAhead + n <= kRing + 1 && start + n <= kRing && from + n <= kRing) {
        if constexpr (Wide)
            for (; f + 8 <= n; f += 8)
                limitedEight(lim.left.data() + start + f, lim.right.data() + start + f, lim.left.data() + from + f,
                             lim.right.data() + from + f, left + f, right + f, bound + f, gains + f);
        for (; f + 4 <= n; f += 4) {
            store4(lim.left.data() + start + f, load4(left + f));
            store4(lim.right.data() + start + f, load4(right + f));
            const Four c = load4(bound + f), g = load4(gains + f);
            const auto clampTo = [&c](Four v) { return select4(v < -c, -c, select4(c < v, c, v)); };
            store4(left + f, clampTo(load4(lim.left.data() + from + f) * g));
            store4(right + f, clampTo(load4(lim.right.data() + from + f) * g));
        }
    }
    for (; f < n; ++f) {
        const int slot = (start + f) & int(kMask), out = (from + f) & int(kMask);
        lim.left[slot] = left[f];
        lim.right[slot] = right[f];
        left[f] = std::clamp(lim.left[out] * gains[f], -bound[f], bound[f]);
        right[f] = std::clamp(lim.right[out] * gains[f], -bound[f], bound[f]);
    }
    if (holds) {
        // Four frames a step: each lane's answer, 1 or 0, narrowed to a byte.
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            FourInts counts;
            std::memcpy(&counts, quiet + k, sizeof counts);
            const FourInts one = -((load4(held + k) < 1e-7f) & (counts > Limiter::kDetectDelay));
            const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(__m128i(one), __m128i(one)), __m128i(one));
            const std::int32_t four = _mm_cvtsi128_si32(bytes);
            std::memcpy(holds + k, &four, sizeof four);
        }
        for (; k < n; ++k) holds[k] = held[k] < 1e-7f && quiet[k] > Limiter::kDetectDelay;
    }
    lim.heldHead = head;
    lim.heldTail = tail;
    lim.heldQueued = queued;
    lim.runClock = first + std::uint32_t(n);
    lim.writeIndex = i;
    lim.heldMax = heldMax;
    lim.heldAge = heldAge;
    lim.released = released;
    lim.gainSum = gainSum;
    lim.gain = gain;
}

// The wide body in the three-operand encoding (no fused multiply-adds: the target adds none), so
// the same bits with fewer register copies.
[[gnu::target("avx2"), gnu::flatten]] void limiterEncoded(Limiter& lim, float* left, float* right,
                                                         const float* ceilings, float* gains, bool* holds, int n) {
    limiterBody<true>(lim, left, right, ceilings, gains, holds, n);
}

}  // namespace

void limiterRun(Limiter& lim, float* left, float* right, const float* ceilings, float* gains, bool* holds, int n,
                bool wide) {
    if (wide) limiterEncoded(lim, left, right, ceilings, gains, holds, n);
    else limiterBody<false>(lim, left, right, ceilings, gains, holds, n);
}

}  // namespace kelvo::dsp
