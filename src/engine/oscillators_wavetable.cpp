// WAVETABLE oscillator.
#include "engine/oscillators_wavetable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "engine/dsp.h"
#include "engine/oscillator_lanes.h"
#include "engine/target_region.h"
#include "engine/wide_sine.h"

namespace kelvo {

namespace {

constexpr int kTables = 4, kFrames = 4, kLevels = 6, kLength = 257;

constexpr int kFrameStride = kLevels * kLength, kTableStride = kFrames * kFrameStride;

// Where the cycle of a table, position and level starts in the bank.
constexpr std::int32_t cycleAt(int table, int frame, int level) {
    return ((table * kFrames + frame) * kLevels + level) * kLength;
}

// An index 0..3 with its fraction from a value 0..1 spread over four entries.
void spread(float value, int& i, float& f) {
    const float x = 3.0f * std::clamp(value, 0.0f, 1.0f);
    i = std::min(int(x), 2);  // x is 0..3 (or NaN), where the truncation is the floor
    f = x - float(i);
}

// The plan of a frame's inputs.
[[gnu::always_inline]] inline WavetablePlan planOf(const OscillatorInput& in) {
    const float P = in.increment;
    const float e3 = in.engine[2], e4 = in.engine[3];
    const float ratio = 1.0f + 3.0f * e4 * e4;
    WavetablePlan plan;
    plan.incrementM = std::min(P * ratio, 0.45f);
    plan.warp = 0.14f * e3 * in.brightness;
    // The warp widens the spectrum, so it pushes toward the smoother levels too.
    // Low notes all take the first level: the log of the 1 below them is 0, with no call to make.
    const float levels = std::max(P * (2.0f * float(M_PI) * plan.warp * ratio + 1.0f) * 160.0f, 1.0f);
    const float levelValue = std::clamp(levels == 1.0f ? 0.0f : std::log2(levels), 0.0f, 5.0f);
    const int level = std::min(int(levelValue), 5);
    plan.levelBlend = levelValue - float(level);
    int table = 0, frame = 0;
    spread(in.engine[0], table, plan.tableBlend);
    spread(in.engine[1], frame, plan.frameBlend);
    plan.at = cycleAt(table, frame, level);
    plan.nextAt = cycleAt(table, frame, std::min(level + 1, 5));
    return plan;
}

// The frame read with its plan.
[[gnu::always_inline]] inline float frameOf(const WavetablePlan& plan, const OscillatorInput& in, const float* sine,
                                            const float* bank, float* phases, float& side) {
    const float P = in.increment;
    float u = phases[0] + plan.warp * osc::sineOfPhase(sine, phases[1]);
    u = osc::wrap(u);
    if (u >= 1.0f) u = 0;
    // Each band-limited cycle read at u (0..1) with linear interpolation; the guard sample closes it.
    const float x = u * 256.0f;
    const int i = std::min(int(x), 255);
    const float f = x - float(i);
    const float tf = plan.tableBlend, ff = plan.frameBlend, lf = plan.levelBlend;
    // The four cycles of a level in lanes: the position's and the next position's of the table,
    // then of the next table; each lane a cycle's read, so the same bits.
    auto atLevel = [&](const float* first) {
        using TwoFloats = float __attribute__((vector_size(8)));
        constexpr std::int32_t kAt[4] = {0, kFrameStride, kTableStride, kTableStride + kFrameStride};
        TwoFloats pair[4];
        for (int k = 0; k < 4; ++k) std::memcpy(&pair[k], first + kAt[k] + i, sizeof(TwoFloats));
        const dsp::Four low = __builtin_shufflevector(pair[0], pair[1], 0, 1, 2, 3);
        const dsp::Four high = __builtin_shufflevector(pair[2], pair[3], 0, 1, 2, 3);
        const dsp::Four from = __builtin_shufflevector(low, high, 0, 2, 4, 6);
        const dsp::Four to = __builtin_shufflevector(low, high, 1, 3, 5, 7);
        const dsp::Four cycles = from + f * (to - from);
        // Each table's position blend in lanes 0 and 1, then the table blend.
        const dsp::Four at = __builtin_shufflevector(cycles, cycles, 0, 2, 0, 2);
        const dsp::Four next = __builtin_shufflevector(cycles, cycles, 1, 3, 1, 3);
        const dsp::Four tables = at + ff * (next - at);
        return tables[0] + tf * (tables[1] - tables[0]);
    };
    const float a = atLevel(bank + plan.at);
    const float m = lf > 0 ? a + lf * (atLevel(bank + plan.nextAt) - a) : a;
    side = 0;
    phases[0] = osc::advance(phases[0], P);
    phases[1] = osc::advance(phases[1], plan.incrementM);
    return m;
}

// The inputs' bits against the kept ones, xored: 0 where all held.
[[gnu::always_inline]] inline std::uint64_t inputsMoved(const WavetableState& st, const OscillatorInput& in) {
    static_assert(offsetof(OscillatorInput, increment) == 16 && offsetof(OscillatorInput, brightness) == 20);
    static_assert(offsetof(WavetableState, increment) == 16 && offsetof(WavetableState, brightness) == 20);
    // Word by word: read as arrays, GCC takes the words through the stack.
    const auto word = [](const void* p, int k) {
        std::uint64_t w;
        std::memcpy(&w, static_cast<const char*>(p) + 8 * k, sizeof w);
        return w;
    };
    return ((word(&in, 0) ^ word(&st, 0)) | (word(&in, 1) ^ word(&st, 1)) | (word(&in, 2) ^ word(&st, 2)));
}

// The inputs' bits against the kept ones.
[[gnu::always_inline]] inline bool keptFor(const WavetableState& st, const OscillatorInput& in) {
    return inputsMoved(st, in) == 0;
}

// The phases at each of kAhead frames from the phases now, then after the last, stepped as frameOf
// steps them.
[[gnu::always_inline]] inline void stepAhead(WavetableState& st, const OscillatorInput& in, const float* phases) {
    using dsp::Four;
    constexpr int n = WavetableState::kAhead;
    Four phase = {phases[0], phases[1], 0, 0};
    const Four inc = {in.increment, st.plan.incrementM, 0, 0};
    // Phases and increments within 0..1 step below 2, and wrap to 0..1 again: advance4's test of
    // 2 never passes.
    const dsp::FourInts within = (phase >= 0.0f) & (phase < 1.0f) & (inc >= 0.0f) & (inc < 1.0f);
    if (_mm_movemask_ps(__m128(within)) == 0xf) {
        for (int k = 0; k < n; ++k) {
            std::memcpy(st.at[std::size_t(k)].data(), &phase, 2 * sizeof(float));
            phase += inc;
            phase = dsp::select4(phase >= 1.0f, phase - 1.0f, phase);
        }
    } else {
        for (int k = 0; k < n; ++k) {
            std::memcpy(st.at[std::size_t(k)].data(), &phase, 2 * sizeof(float));
            phase = osc::advance4(phase, inc);
        }
    }
    std::memcpy(st.at[n].data(), &phase, 2 * sizeof(float));
}

// kAhead frames from the phases now, for the kept plan: the phases stepped as frameOf steps them,
// then each group of four frames a lane each, every lane taking frameOf's steps in its order.
[[gnu::always_inline]] inline void aheadFrames(WavetableState& st, const OscillatorInput& in, const float* sine,
                                               const float* bank, const float* phases) {
    using dsp::Four;
    using dsp::FourInts;
    constexpr int n = WavetableState::kAhead;
    const WavetablePlan plan = st.plan;
    stepAhead(st, in, phases);
    const float tf = plan.tableBlend, ff = plan.frameBlend, lf = plan.levelBlend, warp = plan.warp;
    const bool blend = lf > 0;
    for (int g = 0; g < n; g += 4) {
        const Four first = dsp::load4(st.at[std::size_t(g)].data()),
                   second = dsp::load4(st.at[std::size_t(g + 2)].data());
        const Four p0 = __builtin_shufflevector(first, second, 0, 2, 4, 6);
        const Four p1 = __builtin_shufflevector(first, second, 1, 3, 5, 7);
        Four u = osc::wrap4(p0 + warp * osc::sineOfPhase4(sine, p1));
        u = dsp::select4(u >= 1.0f, Four{}, u);
        const Four x = u * 256.0f;
        FourInts i = __builtin_convertvector(x, FourInts);
        i = i > 255 ? FourInts{} + 255 : i;
        const Four f = x - __builtin_convertvector(i, Four);
        // Each frame's four cycles of a level, a lane each: a cycle's lanes as frameOf's cycle lane.
        auto atLevel = [&](const float* level) {
            using TwoFloats = float __attribute__((vector_size(8)));
            constexpr std::int32_t kAt[4] = {0, kFrameStride, kTableStride, kTableStride + kFrameStride};
            const float* row[4] = {level + i[0], level + i[1], level + i[2], level + i[3]};
            Four cycles[4];
            for (int c = 0; c < 4; ++c) {
                TwoFloats pair[4];
                for (int l = 0; l < 4; ++l) std::memcpy(&pair[l], row[l] + kAt[c], sizeof(TwoFloats));
                const Four low = __builtin_shufflevector(pair[0], pair[1], 0, 1, 2, 3);
                const Four high = __builtin_shufflevector(pair[2], pair[3], 0, 1, 2, 3);
                const Four from = __builtin_shufflevector(low, high, 0, 2, 4, 6);
                const Four to = __builtin_shufflevector(low, high, 1, 3, 5, 7);
                cycles[c] = from + f * (to - from);
            }
            const Four table0 = cycles[0] + ff * (cycles[1] - cycles[0]);
            const Four table1 = cycles[2] + ff * (cycles[3] - cycles[2]);
            return table0 + tf * (table1 - table0);
        };
        const Four a = atLevel(bank + plan.at);
        const Four m = blend ? a + lf * (atLevel(bank + plan.nextAt) - a) : a;
        dsp::store4(st.mids.data() + g, m);
    }
}

// The frame made ahead k, stepping the phases on to the next one's.
[[gnu::always_inline]] inline float handOut(WavetableState& st, std::size_t k, float* phases, float& side) {
    st.next = std::int32_t(k + 1);
    std::memcpy(phases, st.at[k + 1].data(), 2 * sizeof(float));
    side = 0;
    return st.mids[k];
}

[[gnu::noinline]] void makeAheadPlain(WavetableState& st, const OscillatorInput& in, const float* sine,
                                      const float* bank, const float* phases) {
    aheadFrames(st, in, sine, bank, phases);
}

TARVEL_TARGET_BEGIN("avx2")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

using dsp::wide::Eight;
using dsp::wide::EightInts;
using dsp::wide::select8;

// The two halves of eight lanes as four, and four and four as eight.
[[gnu::always_inline]] inline dsp::Four lowOf(Eight x) { return dsp::Four(_mm256_castps256_ps128(__m256(x))); }
[[gnu::always_inline]] inline dsp::Four highOf(Eight x) { return dsp::Four(_mm256_extractf128_ps(__m256(x), 1)); }
[[gnu::always_inline]] inline Eight joined(dsp::Four low, dsp::Four high) {
    return Eight(_mm256_insertf128_ps(_mm256_castps128_ps256(__m128(low)), __m128(high), 1));
}

[[gnu::always_inline]] inline bool allOf(EightInts mask) { return _mm256_movemask_ps(__m256(mask)) == 0xff; }

// The whole number wrap4 and sineOfPhase4 take off a phase within -1..2, eight lanes at once.
[[gnu::always_inline]] inline Eight wrappedWithin(Eight phase) {
    const Eight one = Eight{} + 1.0f;
    const Eight whole = (Eight)(((EightInts)one & (phase >= 1.0f)) | ((EightInts)-one & (phase < 0.0f)));
    return (Eight)((EightInts)(phase - whole) & 0x7fffffff);
}

// osc::wrap4 over eight lanes: its steps within -1..2, else each half as wrap4 takes it.
[[gnu::always_inline]] inline Eight wrap8(Eight phase) {
    if (allOf((phase >= -1.0f) & (phase < 2.0f))) [[likely]]
        return wrappedWithin(phase);
    return joined(osc::wrap4(lowOf(phase)), osc::wrap4(highOf(phase)));
}

// Each lane's two neighbours at its index, sorted into the lower (a) and the upper (b) ones, as
// lookup4 reads them: lanes 0..3 from the low half's reads, 4..7 from the high half's.
[[gnu::always_inline]] inline void pairsOf(const float* const (&row)[8], std::int32_t offset, Eight& a, Eight& b) {
    using TwoFloats = float __attribute__((vector_size(8)));
    TwoFloats pair[8];
    for (int l = 0; l < 8; ++l) std::memcpy(&pair[l], row[l] + offset, sizeof(TwoFloats));
    const Eight low = joined(__builtin_shufflevector(pair[0], pair[1], 0, 1, 2, 3),
                             __builtin_shufflevector(pair[4], pair[5], 0, 1, 2, 3));
    const Eight high = joined(__builtin_shufflevector(pair[2], pair[3], 0, 1, 2, 3),
                              __builtin_shufflevector(pair[6], pair[7], 0, 1, 2, 3));
    a = Eight(_mm256_shuffle_ps(__m256(low), __m256(high), 0x88));
    b = Eight(_mm256_shuffle_ps(__m256(low), __m256(high), 0xdd));
}

// osc::sineOfPhase4 over eight lanes: its steps within -1..2, else each half as it takes them.
[[gnu::always_inline]] inline Eight sineOfPhase8(const float* sine, Eight phase) {
    if (!allOf((phase >= -1.0f) & (phase < 2.0f))) [[unlikely]]
        return joined(osc::sineOfPhase4(sine, lowOf(phase)), osc::sineOfPhase4(sine, highOf(phase)));
    const Eight x = wrappedWithin(phase) * 2048.0f;
    const EightInts i = __builtin_convertvector(x, EightInts) & 2047;
    const Eight f = x - __builtin_convertvector(i, Eight);
    const float* row[8];
    for (int l = 0; l < 8; ++l) row[l] = sine + std::uint32_t(i[l]);
    Eight a, b;
    pairsOf(row, 0, a, b);
    return a + f * (b - a);
}

// aheadFrames with eight frames to the lanes: the same steps lane by lane, so the same bits. The
// lanes hold the frames of a group in the order 0, 1, 4, 5 | 2, 3, 6, 7 (the phases' pairs
// parted in each half), put back in order as they are stored.
void aheadFramesWide(WavetableState& st, const OscillatorInput& in, const float* sine, const float* bank,
                     const float* phases) {
    constexpr int n = WavetableState::kAhead;
    static_assert(n % 8 == 0);
    stepAhead(st, in, phases);
    const WavetablePlan plan = st.plan;
    const float tf = plan.tableBlend, ff = plan.frameBlend, lf = plan.levelBlend, warp = plan.warp;
    const bool blend = lf > 0;
    for (int g = 0; g < n; g += 8) {
        Eight first, second;
        std::memcpy(&first, st.at[std::size_t(g)].data(), sizeof first);
        std::memcpy(&second, st.at[std::size_t(g + 4)].data(), sizeof second);
        const Eight p0 = Eight(_mm256_shuffle_ps(__m256(first), __m256(second), 0x88));
        const Eight p1 = Eight(_mm256_shuffle_ps(__m256(first), __m256(second), 0xdd));
        Eight u = wrap8(p0 + warp * sineOfPhase8(sine, p1));
        u = select8(u >= 1.0f, Eight{}, u);
        const Eight x = u * 256.0f;
        EightInts i = __builtin_convertvector(x, EightInts);
        i = i > 255 ? EightInts{} + 255 : i;
        const Eight f = x - __builtin_convertvector(i, Eight);
        auto atLevel = [&](const float* level) {
            constexpr std::int32_t kAt[4] = {0, kFrameStride, kTableStride, kTableStride + kFrameStride};
            const float* row[8];
            for (int l = 0; l < 8; ++l) row[l] = level + i[l];
            Eight cycles[4];
            for (int c = 0; c < 4; ++c) {
                Eight from, to;
                pairsOf(row, kAt[c], from, to);
                cycles[c] = from + f * (to - from);
            }
            const Eight table0 = cycles[0] + ff * (cycles[1] - cycles[0]);
            const Eight table1 = cycles[2] + ff * (cycles[3] - cycles[2]);
            return table0 + tf * (table1 - table0);
        };
        const Eight a = atLevel(bank + plan.at);
        const Eight m = blend ? a + lf * (atLevel(bank + plan.nextAt) - a) : a;
        const __m256 ordered = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(__m256(m)), 0xd8));
        _mm256_storeu_ps(st.mids.data() + g, ordered);
    }
}

// In the three-operand encoding, eight frames to the lanes.
[[gnu::noinline]] void makeAheadEncoded(WavetableState& st, const OscillatorInput& in, const float* sine,
                                        const float* bank, const float* phases) {
    aheadFramesWide(st, in, sine, bank, phases);
}

#pragma GCC diagnostic pop
TARVEL_TARGET_END

// A frame whose inputs moved, out of line: its plan is made again and kept, in the plain encoding.
[[gnu::noinline]] float keepFrame(WavetableState& st, const OscillatorInput& in, const float* sine, const float* bank,
                                  float* phases, float& side) {
    st.engine = in.engine;
    st.increment = in.increment;
    st.brightness = in.brightness;
    st.plan = planOf(in);
    st.next = WavetableState::kAhead;
    return frameOf(st.plan, in, sine, bank, phases, side);
}

// A frame not made ahead, out of line (the frame handed out then keeps no registers): the plan
// made again where the inputs moved, else frames made ahead from it.
template <bool Encoded>
[[gnu::noinline]] float notAhead(WavetableState& st, const OscillatorInput& in, const float* sine, const float* bank,
                                 float* phases, float& side) {
    if (!keptFor(st, in)) return keepFrame(st, in, sine, bank, phases, side);
    if constexpr (Encoded) makeAheadEncoded(st, in, sine, bank, phases);
    else makeAheadPlain(st, in, sine, bank, phases);
    return handOut(st, 0, phases, side);
}

}  // namespace

float renderWavetable(const OscillatorInput& in, const float* sine, const float* bank, float* phases, float& side) {
    return frameOf(planOf(in), in, sine, bank, phases, side);
}

float renderWavetableUnmade(WavetableState& st, const OscillatorInput& in, const float* sine, const float* bank,
                            float* phases, float& side, bool encoded) {
    return encoded ? notAhead<true>(st, in, sine, bank, phases, side)
                   : notAhead<false>(st, in, sine, bank, phases, side);
}

// In the encoding dsp::kAvx2 picks: the frame handed out then reads no flag.
float renderWavetableUnmade(WavetableState& st, const OscillatorInput& in, const float* sine, const float* bank,
                            float* phases, float& side) {
    return dsp::kAvx2 ? notAhead<true>(st, in, sine, bank, phases, side)
                      : notAhead<false>(st, in, sine, bank, phases, side);
}

}  // namespace kelvo
