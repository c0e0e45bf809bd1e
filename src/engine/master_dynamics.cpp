// The master's saturation, compressor and DC blocker.
#include "engine/master_dynamics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include <immintrin.h>

#include "engine/dsp.h"
#include "engine/line_runs.h"
#include "engine/target_region.h"

namespace kelvo {
namespace {

// The shared saturation curve, without the softClip limit: the callers bound its input to ±4.5.
float curve(float y) { return dsp::saturationCurve(y); }

// The drive of an amount, and the curve at it.
struct Drive {
    float g = 1, root = 1;
    bool on = false;

    explicit Drive(float amount) {
        const float s = 0.6f * dsp::bounded(amount, 0.0f, 1.0f);
        on = s > 0.0f;
        if (!on) return;
        g = 24.0f * s * s + 1.0f;
        root = std::sqrt(g);
    }
    float operator()(float x) const {
        const float y = g * x;
        // Asymmetric: the negative half is driven softer and lifted, which adds even harmonics.
        const float shaped = y >= 0.0f ? curve(std::min(y, 4.5f)) : 1.1f * curve(std::clamp(0.8f * y, -4.5f, 4.5f));
        return shaped / root * 1.1f;
    }
};

}  // namespace

float saturate(float x, float amount) {
    const Drive drive(amount);
    return drive.on ? drive(x) : x;
}

namespace {

// The saturation's lanes from frame k on, four at a time, then the rest one by one: each lane
// takes both halves' operations in Drive's order and keeps the one its sign picks (NaN the
// negative half, as there).
[[gnu::always_inline]] inline void saturateFours(float* x, int k, int n, const Drive& drive) {
    using dsp::Four;
    const auto curve4 = [](Four y) __attribute__((always_inline)) { return dsp::saturationCurve(y); };
    const Four g = Four{} + drive.g, root = Four{} + drive.root, top = Four{} + 4.5f, bottom = Four{} - 4.5f;
    for (; k + 4 <= n; k += 4) {
        const Four y = g * dsp::load4(x + k);
        const Four up = dsp::select4(top < y, top, y);  // std::min(y, 4.5f)
        const Four v = 0.8f * y;
        const Four down = dsp::select4(v < bottom, bottom, dsp::select4(top < v, top, v));  // std::clamp
        const Four shaped = dsp::select4(y >= 0.0f, curve4(up), 1.1f * curve4(down));
        dsp::store4(x + k, shaped / root * 1.1f);
    }
    for (; k < n; ++k) x[k] = drive(x[k]);
}

TARVEL_TARGET_BEGIN("avx2")

// curve over eight lanes.
[[gnu::always_inline]] inline dsp::wide::Eight curve8(dsp::wide::Eight y) {
    const dsp::wide::Eight y2 = y * y;
    return y * (y2 + 27.0f) / (9.0f * y2 + 27.0f);
}

// The lanes eight at a time first, in the three-operand encoding (no fused multiply-adds: the
// target adds none): each lane with the four-lane operations, so the same bits.
void saturateEncoded(float* x, int n, const Drive& drive) {
    using dsp::wide::Eight;
    using dsp::wide::select8;
    const Eight g = Eight{} + drive.g, root = Eight{} + drive.root, top = Eight{} + 4.5f, bottom = Eight{} - 4.5f;
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const Eight y = g * linerun::load8(x + k);
        const Eight up = select8(top < y, top, y);
        const Eight v = 0.8f * y;
        const Eight down = select8(v < bottom, bottom, select8(top < v, top, v));
        const Eight shaped = select8(y >= 0.0f, curve8(up), 1.1f * curve8(down));
        linerun::store8(x + k, shaped / root * 1.1f);
    }
    saturateFours(x, k, n, drive);
}

TARVEL_TARGET_END

}  // namespace

void saturateRun(float* x, int n, float amount) { saturateRun(x, n, amount, dsp::kAvx2); }

void saturateRun(float* x, int n, float amount, bool encoded) {
    const Drive drive(amount);
    if (!drive.on) return;
    if (encoded) saturateEncoded(x, n, drive);
    else saturateFours(x, 0, n, drive);
}

void Compressor::prepare(double rate) {
    envelope = 0;
    makeupFor = -1;
    attack = static_cast<float>(std::exp(-1.0 / (0.01 * rate)));
    release = static_cast<float>(std::exp(-1.0 / (0.2 * rate)));
    releaseSeconds = -1;
}

void Compressor::refresh(double rate, float releaseTime) {
    attack = static_cast<float>(std::exp(-1.0 / (rate * 0.012)));
    const float seconds = dsp::bounded(releaseTime, 0.02f, 1.5f);
    if (seconds == releaseSeconds) return;
    releaseSeconds = seconds;
    release = static_cast<float>(std::exp(-1.0 / (static_cast<double>(seconds) * rate)));
}

namespace {

// The gain for a level `over` dB above the threshold through the 6 dB knee at slope m. 10^-0 is
// 1: below the knee the gain needs no power.
float kneeGain(float over, float m) {
    float reduction = 0;
    if (over > 3.0f) reduction = m * over;
    else if (over > -3.0f) reduction = m * (over + 3.0f) * (over + 3.0f) / 12.0f;
    return reduction == 0 ? 1.0f : std::pow(10.0f, -reduction / 20.0f);
}

}  // namespace

// The makeup needs a new power only per amount.
void Compressor::madeUpFor(float c, float m, float threshold) {
    if (c == makeupFor) return;
    makeupFor = c;
    makeup = std::pow(10.0f, -0.45f * m * threshold / 20.0f);
}

// kneeGain is 1 for every `over` of -3 or less. An envelope e under this bound, 0.9 of the
// envelope 3 dB under the knee's foot, has 20 log10(e) below threshold - 3 - 0.9 (20 log10 0.9 is
// -0.915), and the float log10, the products and the difference each err by far less than the
// 0.9 dB left: its level - threshold is under -3 and its gain 1 whatever the log says. NaN
// compares false and takes the log.
float Compressor::quietBelow(float c, float threshold) {
    if (c == quietFor) return quiet;
    quietFor = c;
    quiet = static_cast<float>(0.9 * std::pow(10.0, (static_cast<double>(threshold) - 3.0) / 20.0));
    return quiet;
}

float Compressor::frame(float& left, float& right, float amount) {
    if (!(amount > 0.0f)) return 1.0f;
    const float c = std::min(amount, 1.0f);
    const float peak = std::max(std::fabs(left), std::fabs(right));
    const float f = peak > envelope ? attack : release;
    envelope = dsp::flush(envelope * f + peak * (1.0f - f));
    const float level = 20.0f * std::log10(std::max(envelope, 0.000001f));
    const float threshold = compressorThreshold(c);
    const float m = compressorSlope(c);
    const float g = kneeGain(level - threshold, m);
    madeUpFor(c, m, threshold);
    left *= g * makeup;
    right *= g * makeup;
    return g;
}

template <class Then>
void Compressor::runThen(float* left, float* right, const float* amounts, float* gains, int n, Then&& then) {
    float env = envelope;
    float c = -1, threshold = 0, m = 0;
    for (int k = 0; k < n; ++k) {
        if (!(amounts[k] > 0.0f)) {
            gains[k] = 1.0f;
            then(k);
            continue;
        }
        if (!(std::min(amounts[k], 1.0f) == c)) {
            c = std::min(amounts[k], 1.0f);
            threshold = compressorThreshold(c);
            m = compressorSlope(c);
        }
        const float peak = std::max(std::fabs(left[k]), std::fabs(right[k]));
        const float f = peak > env ? attack : release;
        env = dsp::flush(env * f + peak * (1.0f - f));
        const float level = 20.0f * std::log10(std::max(env, 0.000001f));
        const float g = kneeGain(level - threshold, m);
        madeUpFor(c, m, threshold);
        left[k] *= g * makeup;
        right[k] *= g * makeup;
        gains[k] = g;
        then(k);
    }
    envelope = env;
}

void Compressor::run(float* left, float* right, const float* amounts, float* gains, int n) {
    runThen(left, right, amounts, gains, n, [](int) {});
}

namespace {

// The DC blocker's frame with both channels side by side (lane 0 left, lane 1 right), so their
// feedback chains overlap; dsp::flush lane by lane.
inline void dcLanes(dsp::Four& in, dsp::Four& out, float& left, float& right) {
    const dsp::Four x = {left, right, 0, 0};
    const dsp::Four y = x - in + 0.9987f * out;
    in = x;
    out = (dsp::Four)((dsp::FourInts)y & ~((dsp::Four)((dsp::FourInts)y & 0x7fffffff) < 1e-20f));
    left = y[0];
    right = y[1];
}

// dcLanes over a piece: four frames at a time, their pairs and the differences x - previous x
// taken at once, then only the recursion frame by frame, each lane with dcLanes' operations (the
// lanes past the pair carry what they may and are never read), and the four outputs gathered back
// into the channels.
[[gnu::always_inline]] inline void dcPiece(dsp::Four& in, dsp::Four& out, float* l, float* r, int count) {
    using dsp::Four;
    using dsp::FourInts;
    const auto flushed = [](Four y) __attribute__((always_inline)) {
        return (Four)((FourInts)y & ~((Four)((FourInts)y & 0x7fffffff) < 1e-20f));
    };
    const auto pairs = [](Four a, Four b) __attribute__((always_inline)) {  // a's upper pair, then b's lower
        return Four(_mm_shuffle_ps(__m128(a), __m128(b), _MM_SHUFFLE(1, 0, 3, 2)));
    };
    const auto upper = [](Four a) __attribute__((always_inline)) { return Four(_mm_movehl_ps(__m128(a), __m128(a))); };
    const auto lowers = [](Four a, Four b) __attribute__((always_inline)) {
        return Four(_mm_movelh_ps(__m128(a), __m128(b)));
    };
    Four previous = lowers(in, in);  // the last frame's pair in the upper lanes
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const Four a = dsp::load4(l + k), b = dsp::load4(r + k);
        const Four p0 = Four(_mm_unpacklo_ps(__m128(a), __m128(b))), p1 = Four(_mm_unpackhi_ps(__m128(a), __m128(b)));
        const Four d0 = p0 - pairs(previous, p0), d1 = p1 - pairs(p0, p1);
        previous = p1;
        const Four y0 = d0 + 0.9987f * out;
        out = flushed(y0);
        const Four y1 = upper(d0) + 0.9987f * out;
        out = flushed(y1);
        const Four y2 = d1 + 0.9987f * out;
        out = flushed(y2);
        const Four y3 = upper(d1) + 0.9987f * out;
        out = flushed(y3);
        const Four y01 = lowers(y0, y1), y23 = lowers(y2, y3);
        dsp::store4(l + k, Four(_mm_shuffle_ps(__m128(y01), __m128(y23), _MM_SHUFFLE(2, 0, 2, 0))));
        dsp::store4(r + k, Four(_mm_shuffle_ps(__m128(y01), __m128(y23), _MM_SHUFFLE(3, 1, 3, 1))));
    }
    if (k > 0) in = Four(_mm_movehl_ps(__m128(Four{}), __m128(previous)));
    for (; k < count; ++k) dcLanes(in, out, l[k], r[k]);
}

}  // namespace

namespace {

// The body of both encodings; made in line in each. `madeUpFor(c, m, threshold)` is the
// compressor's own, handed in by its friend.

// A level whose kneeGain is 1 at every threshold (-26 dB or more).
constexpr float kQuietDecibels = -1000.0f;

// The frames compressBody takes a piece at a time.
constexpr int kPiece = 32;

// A held amount's follower over a piece: the frames' peaks four at a time first (std::max(a, b)
// is maxps(b, a), NaN included), then the chain with its two factors and their complements in
// locals, each as the frame takes them; each frame's envelope, at least 10^-6, into `floor`.
[[gnu::always_inline]] inline void heldLevels(const Compressor& compressor, const float* l, const float* r, int count,
                                              float& envelope, float* floor) {
    using dsp::Four;
    using dsp::FourInts;
    float peaks[kPiece];
    const auto magnitude = [](Four v) { return (Four)((FourInts)v & 0x7fffffff); };
    int k = 0;
    for (; k + 4 <= count; k += 4)
        dsp::store4(peaks + k,
                    Four(_mm_max_ps(__m128(magnitude(dsp::load4(r + k))), __m128(magnitude(dsp::load4(l + k))))));
    for (; k < count; ++k) peaks[k] = std::max(std::fabs(l[k]), std::fabs(r[k]));
    const float attack = compressor.attack, release = compressor.release;
    const float attackRest = 1.0f - attack, releaseRest = 1.0f - release;
    float env = envelope;
    for (k = 0; k < count; ++k) {
        const float peak = peaks[k];
        const bool rises = peak > env;
        env = dsp::flush(env * (rises ? attack : release) + peak * (rises ? attackRest : releaseRest));
        floor[k] = std::max(env, 0.000001f);
    }
    envelope = env;
}

// The logs and powers of a held amount's piece, each loop out of line: in line, the piece's other
// values would go out to memory and come back around every frame's call.
[[gnu::noinline]] void decibelsOf(float* x, int count) {
    for (int k = 0; k < count; ++k) x[k] = 20.0f * std::log10(x[k]);
}

[[gnu::noinline]] void quietDecibelsOf(float* x, int count, float quiet) {
    for (int k = 0; k < count; ++k) x[k] = x[k] < quiet ? kQuietDecibels : 20.0f * std::log10(x[k]);
}

// 10^exponent, or 1 where the reduction is 0.
[[gnu::noinline]] void powersOf(const float* reduction, const float* exponent, float* gains, int count) {
    for (int k = 0; k < count; ++k) gains[k] = reduction[k] == 0 ? 1.0f : std::pow(10.0f, exponent[k]);
}

// MASTER's smoothing stands over the piece: every level has the first's bits, and its step from
// `smoothed` lands on `smoothed` again, so each frame's step takes the same operands.
[[gnu::always_inline]] inline bool levelRests(const float* levels, int count, float smoothed) {
    const float next = smoothed + 0.003f * (levels[0] - smoothed);
    if (std::bit_cast<std::uint32_t>(next) != std::bit_cast<std::uint32_t>(smoothed)) return false;
    return dsp::heldRun(levels, count);
}

// Some value of the piece under `bound` (NaN is not), asked four at a time.
[[gnu::always_inline]] inline bool anyUnder(const float* x, int count, float bound) {
    dsp::FourInts under = {0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= count; k += 4) under |= dsp::load4(x + k) < bound;
    bool any = _mm_movemask_ps(__m128(under)) != 0;
    for (; k < count; ++k) any = any || x[k] < bound;
    return any;
}

// kneeGain over a held amount's piece, and each gain times the makeup: the reductions and the
// powers' exponents four lanes at a time, each lane taking kneeGain's operations (a NaN level
// fails both tests and reduces by 0), then only the powers frame by frame.
[[gnu::always_inline]] inline void heldGains(const float* decibels, float threshold, float m, float makeup, int count,
                                             float* gains, float* made) {
    using dsp::Four;
    float reduction[kPiece], exponent[kPiece];
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const Four over = dsp::load4(decibels + k) - threshold;
        const Four knee = m * (over + 3.0f) * (over + 3.0f) / 12.0f;
        const Four red = dsp::select4(over > 3.0f, m * over, dsp::select4(over > -3.0f, knee, Four{}));
        dsp::store4(reduction + k, red);
        dsp::store4(exponent + k, -red / 20.0f);
    }
    for (; k < count; ++k) {
        const float over = decibels[k] - threshold;
        float red = 0;
        if (over > 3.0f) red = m * over;
        else if (over > -3.0f) red = m * (over + 3.0f) * (over + 3.0f) / 12.0f;
        reduction[k] = red;
        exponent[k] = -red / 20.0f;
    }
    powersOf(reduction, exponent, gains, count);
    for (k = 0; k < count; ++k) made[k] = gains[k] * makeup;
}

// The least of a piece's gains, four at a time. A gain is a power of ten or 1, never NaN nor -0,
// so the least is one value whatever the order, and the frames' running minimum takes it where
// it is below the one before, as frame by frame.
[[gnu::always_inline]] inline float leastGain(const float* g, int count) {
    using dsp::Four;
    float least = g[0];
    int k = 0;
    if (count >= 4) {
        Four least4 = dsp::load4(g);
        for (k = 4; k + 4 <= count; k += 4) least4 = Four(_mm_min_ps(__m128(least4), __m128(dsp::load4(g + k))));
        least = std::min(std::min(least4[0], least4[1]), std::min(least4[2], least4[3]));
    }
    for (; k < count; ++k) least = std::min(least, g[k]);
    return least;
}

template <class MadeUp>
[[gnu::always_inline]] inline void compressBody(Compressor& compressor, DcBlocker& dc, float* left, float* right,
                                                const float* amounts, float* gains, const float* levels, float& level,
                                                float& lowestGain, int n, MadeUp&& madeUpFor) {
    // Each piece takes the follower frame by frame, then its levels' logs, then the gains' powers,
    // each in a loop of its own: no frame's log and power wait for the frame before, so the calls
    // overlap. Then the gains and the smoothing, then the DC blocker over the piece.
    dsp::Four in = {dc.previousIn[0], dc.previousIn[1], 0, 0}, out = {dc.previousOut[0], dc.previousOut[1], 0, 0};
    float smoothed = level, lowest = lowestGain;
    float env = compressor.envelope;
    for (int from = 0; from < n; from += kPiece) {
        const int count = std::min(kPiece, n - from);
        float* const l = left + from;
        float* const r = right + from;
        const float* const amount = amounts + from;
        float* const g = gains + from;
        // An amount held over the piece, and on: its terms made once, and no frame asks whether
        // the compressor is on or its amount moved.
        std::uint32_t moved = 0;
        for (int k = 1; k < count; ++k)
            moved |= std::bit_cast<std::uint32_t>(amount[k]) ^ std::bit_cast<std::uint32_t>(amount[0]);
        const auto piece = [&](auto heldTag) __attribute__((always_inline)) {
            constexpr bool held = decltype(heldTag)::value;
            float decibels[kPiece], made[kPiece];
            bool on[kPiece];
            float c = -1, threshold = 0, m = 0, quiet = 0;
            if constexpr (held) {
                c = std::min(amount[0], 1.0f);
                threshold = compressorThreshold(c);
                m = compressorSlope(c);
                madeUpFor(c, m, threshold);
                quiet = compressor.quietBelow(c, threshold);
                heldLevels(compressor, l, r, count, env, decibels);
            } else {
                for (int k = 0; k < count; ++k) {
                    on[k] = amount[k] > 0.0f;
                    if (!on[k]) continue;
                    const float peak = std::max(std::fabs(l[k]), std::fabs(r[k]));
                    const float f = peak > env ? compressor.attack : compressor.release;
                    env = dsp::flush(env * f + peak * (1.0f - f));
                    decibels[k] = std::max(env, 0.000001f);
                }
            }
            // A held amount's frames under its quiet level take no log: any level for them gains 1.
            if constexpr (held) {
                if (!anyUnder(decibels, count, quiet)) decibelsOf(decibels, count);
                else quietDecibelsOf(decibels, count, quiet);
            } else {
                for (int k = 0; k < count; ++k)
                    if (on[k]) decibels[k] = 20.0f * std::log10(decibels[k]);
            }
            if constexpr (held) {
                heldGains(decibels, threshold, m, compressor.makeup, count, g, made);
            } else {
                for (int k = 0; k < count; ++k) {
                    if (!on[k]) {
                        g[k] = 1.0f;
                        continue;
                    }
                    if (!(std::min(amount[k], 1.0f) == c)) {
                        c = std::min(amount[k], 1.0f);
                        threshold = compressorThreshold(c);
                        m = compressorSlope(c);
                    }
                    g[k] = kneeGain(decibels[k] - threshold, m);
                    madeUpFor(c, m, threshold);
                    made[k] = g[k] * compressor.makeup;
                }
            }
            if constexpr (held) {
                if (levelRests(levels + from, count, smoothed)) {
                    // MASTER's smoothing at rest over the piece: every frame's factor is the
                    // first's, so the products go four frames at a time, in the frames' order.
                    const float factor = smoothed * 1.25f;
                    int k = 0;
                    for (; k + 4 <= count; k += 4) {
                        const dsp::Four gain = dsp::load4(made + k);
                        dsp::store4(l + k, dsp::load4(l + k) * gain * factor);
                        dsp::store4(r + k, dsp::load4(r + k) * gain * factor);
                    }
                    for (; k < count; ++k) {
                        l[k] = l[k] * made[k] * factor;
                        r[k] = r[k] * made[k] * factor;
                    }
                    lowest = std::min(lowest, leastGain(g, count));
                    dcPiece(in, out, l, r, count);
                    return;
                }
            }
            for (int k = 0; k < count; ++k) {
                // The frame's pair in locals: the stores to the channels could alias the other lists.
                float a = l[k], b = r[k];
                if (held || on[k]) {
                    a *= made[k];
                    b *= made[k];
                }
                lowest = std::min(lowest, g[k]);
                smoothed += 0.003f * (levels[from + k] - smoothed);
                a *= smoothed * 1.25f;
                b *= smoothed * 1.25f;
                l[k] = a;
                r[k] = b;
            }
            dcPiece(in, out, l, r, count);
        };
        if (moved == 0 && amount[0] > 0.0f) piece(std::true_type{});
        else piece(std::false_type{});
    }
    compressor.envelope = env;
    dc.previousIn = {in[0], in[1]};
    dc.previousOut = {out[0], out[1]};
    level = smoothed;
    lowestGain = lowest;
}

// The same operations in the three-operand encoding (no fused multiply-adds: the target adds
// none), so the same bits with fewer register copies.
template <class MadeUp>
[[gnu::target("avx2"), gnu::flatten]] void compressEncoded(Compressor& compressor, DcBlocker& dc, float* left,
                                                          float* right, const float* amounts, float* gains,
                                                          const float* levels, float& level, float& lowestGain,
                                                          int n, MadeUp&& madeUpFor) {
    compressBody(compressor, dc, left, right, amounts, gains, levels, level, lowestGain, n, madeUpFor);
}

}  // namespace

void compressLevelAndBlock(Compressor& compressor, DcBlocker& dc, float* left, float* right, const float* amounts,
                           float* gains, const float* levels, float& level, float& lowestGain, int n) {
    compressLevelAndBlock(compressor, dc, left, right, amounts, gains, levels, level, lowestGain, n, dsp::kAvx2);
}

void compressLevelAndBlock(Compressor& compressor, DcBlocker& dc, float* left, float* right, const float* amounts,
                           float* gains, const float* levels, float& level, float& lowestGain, int n, bool encoded) {
    const auto madeUpFor = [&compressor](float c, float m, float threshold) { compressor.madeUpFor(c, m, threshold); };
    if (encoded) compressEncoded(compressor, dc, left, right, amounts, gains, levels, level, lowestGain, n, madeUpFor);
    else compressBody(compressor, dc, left, right, amounts, gains, levels, level, lowestGain, n, madeUpFor);
}

void DcBlocker::frame(float& left, float& right) {
    float* channel[2] = {&left, &right};
    for (int ch = 0; ch < 2; ++ch) {
        const float x = *channel[ch];
        const float y = x - previousIn[ch] + 0.9987f * previousOut[ch];
        previousIn[ch] = x;
        previousOut[ch] = dsp::flush(y);
        *channel[ch] = y;
    }
}

void DcBlocker::run(float* left, float* right, int n) {
    dsp::Four in = {previousIn[0], previousIn[1], 0, 0}, out = {previousOut[0], previousOut[1], 0, 0};
    for (int k = 0; k < n; ++k) dcLanes(in, out, left[k], right[k]);
    previousIn = {in[0], in[1]};
    previousOut = {out[0], out[1]};
}

}  // namespace kelvo
