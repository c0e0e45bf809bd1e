// The RIFT engine: torn noise and tone, decimated, with shards replayed from a short recording.
#include "engine/engine_rift.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/dsp.h"
#include "engine/kind_input.h"
#include "engine/oscillator_lanes.h"

namespace kelvo {
namespace {

// The engine values bounded as the kernel reads them, written as one and read as one.
dsp::Four riftEngine(const OscillatorInput& raw) { return osc::unitBounded4(dsp::load4(raw.engine.data())); }

// A new event: a tear target, the time to the next event and a fresh shard cut from the ring.
// Kept out of line: it is rare, and the kernel holds nothing across it but the rate.
[[gnu::noinline]] void event(RiftState& st, const OscillatorInput& raw, float rate, std::uint32_t& noise) {
    const dsp::Four e = riftEngine(raw);
    const float e2 = e[1], e3 = e[2], e4 = e[3];
    const float x = osc::white(noise);
    const float ax = std::fabs(x);
    st.tearTarget = e2 * e2 * x;
    st.countdown = std::max(int(std::floor(((1 - e2) * 0.23f + 0.024f) * rate * (0.65f * ax + 0.65f))), 16);
    const int n =
        std::clamp(int(std::floor(((1 - e3) * 0.061f + 0.009f) * rate * (0.35f * ax + 0.65f))), 32, kRiftShard);
    // Oldest first: sample i of the shard was written n - i writes ago, so the shard is the ring's
    // last n samples in order, in at most two stretches of the ring.
    const std::size_t start = (st.written - std::uint64_t(n)) & std::uint64_t(kRiftRing - 1);
    const std::size_t first = std::min(std::size_t(n), std::size_t(kRiftRing) - start);
    std::copy_n(st.ring.begin() + std::ptrdiff_t(start), first, st.shard.begin());
    std::copy_n(st.ring.begin(), std::size_t(n) - first, st.shard.begin() + std::ptrdiff_t(first));
    st.shardLength = n;
    st.shardWhole = st.written >= std::uint64_t(n);  // n is below the ring's size
    st.shardPosition = 0;
    st.shardRate = std::exp2(2.3f * e4 * x);
    const float u = 0.5f * (osc::white(noise) + 1);
    if (u < std::min(e4, 0.5f)) st.shardRate = -st.shardRate;
    ++st.events;
}

// A raw rate not seen last sample: its bound, and the smoothing steps where the bound moved. The
// raw engine values' bits are cleared (made unlike the ones read now), so the first sample checks
// the bounded values.
void newRate(RiftState& st, const OscillatorInput& raw) {
    st.rawRate = raw.rate;
    dsp::store4(st.knobsRaw.data(), dsp::Four(~(dsp::FourInts)dsp::load4(raw.engine.data())));
    st.rate = dsp::coreRate(raw.rate);
    st.incFactor = std::numeric_limits<float>::quiet_NaN();  // the increment is made again at it
    if (st.rate != st.stepsFor) {
        st.stepsFor = st.rate;
        st.tearStep = std::min(90 / st.rate, 1.0f);
        st.mixStep = std::min(500 / st.rate, 1.0f);
    }
}

// The factors that move only with a knob, for the bounded engine values e: made again only where
// their bits moved.
void knobFactors(RiftState& st, dsp::Four e) {
    if (_mm_movemask_ps(__m128((dsp::FourInts)e == (dsp::FourInts)dsp::load4(st.knobsFor.data()))) == 0xf) return;
    dsp::store4(st.knobsFor.data(), e);
    const float e1 = e[0], e2 = e[1], e3 = e[2];
    st.noiseScale = 16 * e1 + 2;
    st.modScale = 5.73f * e2 + 1.4142f;
    st.indexScale = 0.36f * e1 + 0.05f;
    st.bandGain = e1 + 1.6f;
    st.bandLevel = 1.1f * e1 + 0.12f;
    st.toneLevel = 0.78f - 0.61f * e1;
    st.clockStep = 1 - 0.965f * e3;
    st.crushMix = 0.8f * e3;
    st.crushLevels = 496 * (1 - e3) * (1 - e3) + 16;
    st.mixFull = 0.92f * e3;
    st.sideBand = 0.16f * e2;
}

float shardRead(const RiftState& st) {
    const double pos = st.shardPosition;
    // pos is within 0..2048: the 32-bit conversions take the same whole part as a size_t's.
    const int whole = int(pos);
    const auto i = std::size_t(whole);
    const float t = float(pos - double(whole));
    const std::size_t j = i + 1 < std::size_t(st.shardLength) ? i + 1 : 0;
    return st.shard[i] + t * (st.shard[j] - st.shard[i]);
}

// The tear one smoothing step on from `tear`: this sample's from the last one's, or the next's.
float steppedTear(const RiftState& st, float tear) { return tear + (st.tearTarget - tear) * st.tearStep; }

// Whether the tear factor was made for this tear, by its bits: the tear is never NaN (a bounded
// E2 and white noise make its target), so the NaN a state starts with never matches.
bool factorMadeFor(const RiftState& st, float tear) { return dsp::sameBits(tear, st.factorTear); }

// The factor for the next sample's tear, made after this sample's output and so off its way from
// the tear to the output; reached by a jump, so the usual sample calls nothing and saves no
// registers, and the next one finds its factor made.
[[gnu::noinline]] float madeAhead(RiftState& st, float nextTear, float m) {
    st.factorTear = nextTear;
    st.tearFactor = std::exp2(1.7f * nextTear);
    return m;
}

// The rest of a sample, its tear smoothed and its factor made.
[[gnu::always_inline]] inline float riftRest(RiftState& st, const OscillatorInput& raw, const float* sineTable,
                                             std::uint32_t& noise, float& side, float tear) {
    // The increment follows the tear only through its factor: a factor whose bits held, with the
    // raw frequency's bits held (so its bound too) and the rate held, makes the same increment (a
    // factor is never NaN: the NaN a state starts with, or a new rate sets, never matches).
    const float tearFactor = st.tearFactor;
    const float rawHz = readAlone(raw.frequency);
    if (!(dsp::sameBits(tearFactor, st.incFactor) && dsp::sameBits(rawHz, st.incRawHz))) {
        st.incFactor = tearFactor;
        st.incRawHz = rawHz;
        // boundedInput's bound for the frequency.
        const float f = dsp::bounded(rawHz, 0, 1e6f);
        st.inc = std::clamp(f * tearFactor / st.rate, 1e-6f, 0.31f);
        st.indexBand = riftIndexBand(st.inc);
    }
    const float inc = st.inc;
    // The factors that move only with a knob are made again only when a bounded engine value's bits
    // move; raw values whose bits held are not bounded again.
    const dsp::FourInts rawBits = (dsp::FourInts)dsp::load4(raw.engine.data());
    if (_mm_movemask_ps(__m128(rawBits == (dsp::FourInts)dsp::load4(st.knobsRaw.data()))) != 0xf) {
        dsp::store4(st.knobsRaw.data(), dsp::Four(rawBits));
        knobFactors(st, riftEngine(raw));
    }
    const float e2 = st.knobsFor[1];  // the bounded E2, as the factors were made for it
    const float modInc = std::min(st.modScale * inc, 0.43f);

    const float a = std::clamp(st.noiseScale * inc, 0.003f, 0.65f);
    st.noiseFast = riftFlushRare(st.noiseFast + (osc::white(noise) - st.noiseFast) * a);
    st.noiseSlow = riftFlushRare(st.noiseSlow + 0.18f * a * (st.noiseFast - st.noiseSlow));
    const float band = (st.noiseFast - st.noiseSlow) * st.bandGain;

    const float index = st.indexBand * st.indexScale * e2;
    const float carrier =
        osc::sineOfPhase(sineTable, st.carrierPhase + index * riftSineWithin(sineTable, st.modulatorPhase));
    float y = st.bandLevel * band + st.toneLevel * carrier;

    st.clock += st.clockStep;
    if (st.clock >= 1) {
        const float levels = st.crushLevels;
        st.held = std::round(y * levels) / levels;
        st.clock -= 1;
    }
    y += st.crushMix * (st.held - y);

    st.ring[st.written & std::uint64_t(kRiftRing - 1)] = dsp::flush(y);
    ++st.written;

    float shard = 0, window = 1;
    if (st.shardLength > 0) {
        const double length = st.shardLength;
        // A position inside the shard wraps to itself (+ 0 turning a -0 into +0) and stays inside;
        // only one outside is wrapped and checked again.
        const double position = st.shardPosition + double(st.shardRate);
        if (position >= 0 && position < length) {
            st.shardPosition = position + 0.0;
        } else {
            st.shardPosition = riftShardWrap(position, length);
            if (!(st.shardPosition >= 0 && st.shardPosition < length)) st.shardPosition = 0;
        }
        shard = shardRead(st);
        window = riftWindow(sineTable, st.shardPosition, length);
    }
    const float mixTarget = st.shardWhole ? st.mixFull : 0.0f;
    st.mix += (mixTarget - st.mix) * st.mixStep;

    side = st.sideBand * band + 0.34f * st.mix * (shard - y);
    float m = y * (1 - st.mix) + st.mix * shard * window;
    m = m / (1 + 0.5f * std::fabs(m));

    // Both phases start at 0 and their increments are within 1e-6..0.43, so they stay within 0..1.
    st.carrierPhase = riftAdvance(st.carrierPhase, inc);
    st.modulatorPhase = riftAdvance(st.modulatorPhase, modInc);
    // Most samples move the tear; none is made ahead of an event, which sets a new target.
    const float nextTear = steppedTear(st, tear);
    if (st.countdown > 0 && !factorMadeFor(st, nextTear)) return madeAhead(st, nextTear, m);
    return m;
}

// A sample whose rate moved, which starts with an event or whose tear's factor was not made
// ahead: the calls it needs, then the rest.
[[gnu::noinline]] float riftCalling(RiftState& st, const OscillatorInput& raw, const float* sineTable,
                                    std::uint32_t& noise, float& side) {
    if (!(raw.rate == st.rawRate)) newRate(st, raw);
    if (st.countdown <= 0) event(st, raw, st.rate, noise);
    --st.countdown;
    const float tear = steppedTear(st, st.tear);
    st.tear = tear;
    if (!factorMadeFor(st, tear)) {
        st.factorTear = tear;
        st.tearFactor = std::exp2(1.7f * tear);
    }
    return riftRest(st, raw, sineTable, noise, side, tear);
}

// One sample of the kernel; made in both encodings below. Nothing is written before the checks,
// so a sample that needs a call starts again in riftCalling.
[[gnu::always_inline]] inline float riftSample(RiftState& st, const OscillatorInput& raw, const float* sineTable,
                                               std::uint32_t& noise, float& side) {
    const float tear = steppedTear(st, st.tear);
    if (!(raw.rate == st.rawRate) || st.countdown <= 0 || !factorMadeFor(st, tear)) [[unlikely]]
        return riftCalling(st, raw, sineTable, noise, side);
    --st.countdown;
    st.tear = tear;
    return riftRest(st, raw, sineTable, noise, side, tear);
}

// The frames made ahead and not handed out taken back: the state as they found it, moved on by
// the frames handed out, each taken again as it was made (from the inputs they were made for and
// the noise state before the first; the voice's own is left where it is). The ring's slots past
// the last frame handed out keep samples of the frames taken back, which no shard reaches: a
// shard is cut from the last kRiftShard samples at most, the ring holds twice as many.
[[gnu::noinline]] void riftTakeBack(RiftState& st, const float* sineTable) {
    const RiftState::Moved& from = st.aheadFrom;
    st.written = from.written;
    st.shardPosition = from.shardPosition;
    st.countdown = from.countdown;
    st.tear = from.tear;
    st.factorTear = from.factorTear;
    st.tearFactor = from.tearFactor;
    st.incFactor = from.incFactor;
    st.incRawHz = from.incRawHz;
    st.inc = from.inc;
    st.indexBand = from.indexBand;
    st.noiseFast = from.noiseFast;
    st.noiseSlow = from.noiseSlow;
    st.held = from.held;
    st.clock = from.clock;
    st.carrierPhase = from.carrierPhase;
    st.modulatorPhase = from.modulatorPhase;
    st.mix = from.mix;
    OscillatorInput made;
    made.engine = st.knobsRaw;
    made.frequency = st.aheadHz;
    made.rate = st.rawRate;
    std::uint32_t noise = st.aheadNoise[0];
    for (std::int32_t k = 0; k < st.aheadNext; ++k) {
        float side = 0;
        riftSample(st, made, sineTable, noise, side);
    }
    st.aheadNext = RiftState::kAhead;
    st.heldFor = 0;
}

float riftPlain(RiftState& st, const OscillatorInput& raw, const float* sineTable, std::uint32_t& noise, float& side) {
    if (st.aheadNext < RiftState::kAhead) riftTakeBack(st, sineTable);
    return riftSample(st, raw, sineTable, noise, side);
}

// The same operations in the three-operand encoding (no fused multiply-adds: the target adds
// none), so the same bits with fewer register copies, and round and floor in one step each. Its
// vectors stay 128 bits wide: the knob factors' stores in 256 bits would have every sample align
// the stack for them.
[[gnu::target("avx2,prefer-vector-width=128")]] float riftEncoded(RiftState& st, const OscillatorInput& raw,
                                                                  const float* sineTable, std::uint32_t& noise,
                                                                  float& side) {
    return riftSample(st, raw, sineTable, noise, side);
}

// Whether the inputs a frame reads are the bits they were: the engine values (as the knob factors
// were read from them), the raw frequency (as the increment was made at it) and the rate.
bool riftInputsHeld(const RiftState& st, const OscillatorInput& raw, float rawHz) {
    const dsp::FourInts rawBits = (dsp::FourInts)dsp::load4(raw.engine.data());
    return _mm_movemask_ps(__m128(rawBits == (dsp::FourInts)dsp::load4(st.knobsRaw.data()))) == 0xf &&
           dsp::sameBits(rawHz, st.aheadHz) && raw.rate == st.rawRate;
}

// round() lane by lane: the truncation, a step away from 0 where the part cut off is a half or
// more (that difference is exact); a truncation to -0 that takes no step stays -0.
[[gnu::target("avx2")]] inline dsp::Four riftRound4(dsp::Four x) {
    const dsp::Four whole = dsp::Four(_mm_round_ps(__m128(x), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    const dsp::Four part = (dsp::Four)((dsp::FourInts)(x - whole) & 0x7fffffff);
    const dsp::Four one = (dsp::Four)(((dsp::FourInts)x & std::int32_t(0x80000000u)) | 0x3f800000);
    return dsp::select4(part >= 0.5f, whole + one, whole);
}

// The factors of the tears made ahead, four to the lanes: a factor is a function of its tear's
// bits, so one made again for a tear that held is the one it had.
[[gnu::target("avx2")]] inline void riftAheadFactors(RiftState& st, float* factor) {
    for (std::size_t j = 0; j < std::size_t(RiftState::kAhead); j += 4)
        _mm_store_ps(factor + j, riftExp2x4(_mm_mul_ps(_mm_set1_ps(1.7f), _mm_loadu_ps(st.aheadTear.data() + j))));
    st.factorTear = st.aheadTear[RiftState::kAhead - 1];
    st.tearFactor = factor[RiftState::kAhead - 1];
}

// Eight frames to the lanes, each lane the scalar steps to the bit (a unity build's other files
// have their own eight-lane forms).
namespace riftlanes {
using namespace osc::eight;

[[gnu::target("avx2")]] inline Eight select8(EightInts mask, Eight a, Eight b) {
    return (Eight)(((EightInts)a & mask) | ((EightInts)b & ~mask));
}
[[gnu::target("avx2")]] inline Eight splat8(float x) { return Eight{x, x, x, x, x, x, x, x}; }
// std::clamp, as dsp::clamp4 takes it.
[[gnu::target("avx2")]] inline Eight clamp8(Eight v, float lo, float hi) {
    return select8(v < lo, splat8(lo), select8(hi < v, splat8(hi), v));
}
// riftRound4 in eight lanes.
[[gnu::target("avx2")]] inline Eight round8(Eight x) {
    const Eight whole = Eight(_mm256_round_ps(__m256(x), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    const Eight one = (Eight)(((EightInts)x & std::int32_t(0x80000000u)) | 0x3f800000);
    return select8(abs8(x - whole) >= 0.5f, whole + one, whole);
}
// osc::lookup4's table read in eight lanes, the two neighbours of each lane gathered.
[[gnu::target("avx2")]] inline Eight lookup8(const float* table, Eight wrapped) {
    const Eight x = wrapped * 2048.0f;
    // x is in 0..2048 or NaN; the scalar's conversion and this 32-bit one then agree on the low
    // eleven bits (NaN gives 0 in both).
    const EightInts i = __builtin_convertvector(x, EightInts) & 2047;
    const Eight f = x - __builtin_convertvector(i, Eight);
    const Eight a = Eight(_mm256_i32gather_ps(table, __m256i(i), 4));
    const Eight b = Eight(_mm256_i32gather_ps(table + 1, __m256i(i), 4));
    return a + f * (b - a);
}
// osc::floor4 in eight lanes.
[[gnu::target("avx2")]] inline Eight floor8(Eight x) {
    const Eight truncated = __builtin_convertvector(__builtin_convertvector(x, EightInts), Eight);
    const Eight stepped = truncated - (Eight)((EightInts)splat8(1.0f) & (truncated > x));
    return select8(abs8(x) < 8388608.0f, stepped, x);
}
// Two registers of four doubles rounded to eight floats, the first four lanes from `low`.
[[gnu::target("avx2")]] inline Eight floats8(__m256d low, __m256d high) {
    return Eight(_mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low)));
}
// osc::sineOfPhase4 in eight lanes, with lookup8's read.
[[gnu::target("avx2")]] inline Eight sineOfPhase8(const float* table, Eight phase) {
    const EightInts inside = (phase >= -1.0f) & (phase < 2.0f);
    if (__builtin_expect(_mm256_movemask_ps(__m256(inside)) == 0xff, 1)) {
        const Eight one = splat8(1.0f);
        const Eight whole = (Eight)(((EightInts)one & (phase >= 1.0f)) | ((EightInts)-one & (phase < 0.0f)));
        return lookup8(table, abs8(phase - whole));
    }
    return lookup8(table, (phase - floor8(phase)) + 0.0f);
}
}  // namespace riftlanes

// kAhead frames made at once, riftRest's steps for each in its order: the recursions (the tear
// and its factors, the noise band, the phases, the crush's clock, the shard's position and the
// mix) frame after frame, unrolled eight at a time so the loops' counting stays off their chains,
// the rest four or eight frames to the lanes. No event falls among them, the knob factors and the
// rate are made, and the first frame is handed out.
[[gnu::target("avx2"), gnu::noinline]] float riftMakeAhead(RiftState& st, const OscillatorInput& raw,
                                                          const float* sineTable, std::uint32_t& noise, float& side) {
    using dsp::Four;
    using dsp::FourInts;
    constexpr int kAhead = RiftState::kAhead;
    static_assert(kAhead % 4 == 0);
    st.aheadFrom = {st.written,   st.shardPosition, st.countdown, st.tear,          st.factorTear,
                    st.tearFactor, st.incFactor,    st.incRawHz,  st.inc,           st.indexBand,
                    st.noiseFast,  st.noiseSlow,    st.held,      st.clock,         st.carrierPhase,
                    st.modulatorPhase, st.mix};
    const float rawHz = readAlone(raw.frequency);
    st.aheadHz = rawHz;

    // The tears, then their factors. A tear that one step leaves as it was, by its bits, has
    // settled: each step after gives it again, so every frame takes it and the one factor for it.
    alignas(32) float factor[kAhead];
    float tear = st.tear;
    const float tearTarget = st.tearTarget, tearStep = st.tearStep;
    if (dsp::sameBits(steppedTear(st, tear), tear)) {
        st.aheadTear.fill(tear);
        if (!factorMadeFor(st, tear)) {
            st.factorTear = tear;
            st.tearFactor = std::exp2(1.7f * tear);
        }
        std::fill_n(factor, kAhead, st.tearFactor);
    } else {
#pragma GCC unroll 8
        for (int j = 0; j < kAhead; ++j) {
            tear = tear + (tearTarget - tear) * tearStep;
            st.aheadTear[std::size_t(j)] = tear;
        }
        riftAheadFactors(st, factor);
    }

    // The increments and what follows them, eight frames to the lanes.
    using namespace riftlanes;
    const float f = dsp::bounded(rawHz, 0, 1e6f);
    const float rate = st.rate;
    alignas(32) float inc[kAhead], modInc[kAhead], a[kAhead], a18[kAhead], indexBand[kAhead];
    static_assert(kAhead % 8 == 0);
    for (int g = 0; g < kAhead; g += 8) {
        const Eight i8 = clamp8(f * load8(factor + g) / rate, 1e-6f, 0.31f);
        store8(inc + g, i8);
        const Eight over = 0.42f - i8, under = 8 * i8 + 0.06f;
        store8(indexBand + g, select8(over >= under, splat8(1.0f), clamp8(over / under, 0.0f, 1.0f)));
        const Eight m8 = st.modScale * i8;
        store8(modInc + g, select8(m8 > 0.43f, splat8(0.43f), m8));
        const Eight a8 = clamp8(st.noiseScale * i8, 0.003f, 0.65f);
        store8(a + g, a8);
        store8(a18 + g, 0.18f * a8);
    }

    // The draws, sixteen at once from the top down (1 x a sample is the sample), put in order.
    static_assert(kAhead % 16 == 0);
    alignas(32) float whites[kAhead];
    st.aheadNoise[0] = noise;
    for (int h = 0; h < kAhead; h += 16) {
        alignas(32) std::uint32_t drawnStates[16];
        alignas(32) float drawn[16];
        osc::whiteAheadEncoded(st.aheadNoise[std::size_t(h)], 1.0f, drawnStates, drawn);
        for (int j = 0; j < 16; ++j) {
            st.aheadNoise[std::size_t(h + j + 1)] = drawnStates[15 - j];
            whites[h + j] = drawn[15 - j];
        }
    }

    // The noise band, the phases, the crush's clock and the mix, frame after frame.
    alignas(32) float fast[kAhead], slow[kAhead], carrierAt[kAhead], modulatorAt[kAhead], mix[kAhead];
    // Where frame j's held sample comes from: 0 for the one held before the batch, 1 + k for frame k's.
    alignas(32) std::int32_t heldFrom[kAhead];
    std::int32_t from = 0;
    float noiseFast = st.noiseFast, noiseSlow = st.noiseSlow, carrierPhase = st.carrierPhase,
          modulatorPhase = st.modulatorPhase, clock = st.clock, mixNow = st.mix;
    const float clockStep = st.clockStep, mixTarget = st.shardWhole ? st.mixFull : 0.0f, mixStep = st.mixStep;
    // The band's recursions unflushed: where no value of them is below the flush's bound (a zero
    // among them), the flushes took nothing away and these are their values; else again with them.
    {
        float q1 = noiseFast, q2 = noiseSlow;
#pragma GCC unroll 8
        for (int j = 0; j < kAhead; ++j) {
            q1 = q1 + (whites[j] - q1) * a[j];
            q2 = q2 + a18[j] * (q1 - q2);
            fast[j] = q1;
            slow[j] = q2;
        }
        FourInts small = {};
        for (int g = 0; g < kAhead; g += 4)
            small |= ((Four)((FourInts)dsp::load4(fast + g) & 0x7fffffff) < 1e-20f) |
                     ((Four)((FourInts)dsp::load4(slow + g) & 0x7fffffff) < 1e-20f);
        if (_mm_movemask_ps(__m128(small)) != 0) [[unlikely]] {
            for (int j = 0; j < kAhead; ++j) {
                noiseFast = riftFlushRare(noiseFast + (whites[j] - noiseFast) * a[j]);
                noiseSlow = riftFlushRare(noiseSlow + a18[j] * (noiseFast - noiseSlow));
                fast[j] = noiseFast;
                slow[j] = noiseSlow;
            }
        }
        noiseFast = fast[kAhead - 1];
        noiseSlow = slow[kAhead - 1];
    }
    // Each phase four frames at a time: its increments are above 0, so it never falls, and where
    // it did not reach 1 after the fourth, none of the sums before did and each is riftAdvance's
    // step; else the four are stepped again with its wraps.
    const auto fourSteps = [](float phase, const float* step, float* at) {
        float p = phase;
        for (int q = 0; q < 4; ++q) {
            at[q] = p;
            p += step[q];
        }
        if (p >= 1.0f) [[unlikely]] {
            p = phase;
            for (int q = 0; q < 4; ++q) {
                at[q] = p;
                p = riftAdvance(p, step[q]);
            }
        }
        return p;
    };
    static_assert(kAhead % 4 == 0);
#pragma GCC unroll 2
    for (int g = 0; g < kAhead; g += 4) {
        carrierPhase = fourSteps(carrierPhase, inc + g, carrierAt + g);
        modulatorPhase = fourSteps(modulatorPhase, modInc + g, modulatorAt + g);
    }
#pragma GCC unroll 8
    for (int j = 0; j < kAhead; ++j) {
        clock += clockStep;
        if (clock >= 1) {
            from = j + 1;
            clock -= 1;
        }
        heldFrom[j] = from;
    }
    // The mix, settled as the tear may be.
    if (dsp::sameBits(mixNow + (mixTarget - mixNow) * mixStep, mixNow)) {
        std::fill_n(mix, kAhead, mixNow);
    } else {
#pragma GCC unroll 8
        for (int j = 0; j < kAhead; ++j) {
            mixNow += (mixTarget - mixNow) * mixStep;
            mix[j] = mixNow;
        }
    }

    // The shard's positions frame after frame, then its reads and windows eight frames to the lanes.
    alignas(32) float shard[kAhead], window[kAhead];
    if (st.shardLength > 0) {
        alignas(32) double at[kAhead];
        const double length = st.shardLength, step = double(st.shardRate);
        // Unwrapped first: where every position stays inside the shard, none was wrapped; else
        // again with the wraps. The + 0 that turns a -0 into +0, as the wrap's does, is taken once
        // before the sums: a sum is -0 only where both its terms are, so from a first position
        // that is no -0 none of them is, and (-0 + step) + 0 is (+0) + step.
        double position = st.shardPosition + 0.0;
#pragma GCC unroll 8
        for (int j = 0; j < kAhead; ++j) {
            position += step;
            at[j] = position;
        }
        __m256d outside = _mm256_setzero_pd();
        for (int g = 0; g < kAhead; g += 4) {
            const __m256d p = _mm256_load_pd(at + g);
            outside = _mm256_or_pd(outside, _mm256_or_pd(_mm256_cmp_pd(p, _mm256_setzero_pd(), _CMP_NGE_UQ),
                                                         _mm256_cmp_pd(p, _mm256_set1_pd(length), _CMP_NLT_UQ)));
        }
        if (_mm256_movemask_pd(outside) != 0) {
            position = st.shardPosition;
            for (int j = 0; j < kAhead; ++j) {
                position += step;
                if (position >= 0 && position < length) {
                    position += 0.0;
                } else {
                    position = riftShardWrap(position, length);
                    if (!(position >= 0 && position < length)) position = 0;
                }
                at[j] = position;
            }
        }
        st.shardPosition = position;
        const __m256d lengths = _mm256_set1_pd(length);
        const __m256i last = _mm256_set1_epi32(st.shardLength);
        // Eight frames to the lanes, their positions four to a register of doubles.
        static_assert(kAhead % 8 == 0);
        for (int g = 0; g < kAhead; g += 8) {
            const __m256d p0 = _mm256_load_pd(at + g), p1 = _mm256_load_pd(at + g + 4);
            // shardRead: the whole part (within 0..2048), the fraction, the next sample or the first.
            const __m128i whole0 = _mm256_cvttpd_epi32(p0), whole1 = _mm256_cvttpd_epi32(p1);
            const __m256i whole = _mm256_set_m128i(whole1, whole0);
            const Eight t = floats8(_mm256_sub_pd(p0, _mm256_cvtepi32_pd(whole0)), _mm256_sub_pd(p1, _mm256_cvtepi32_pd(whole1)));
            const __m256i next = _mm256_add_epi32(whole, _mm256_set1_epi32(1));
            const __m256i j = _mm256_and_si256(next, _mm256_cmpgt_epi32(last, next));
            const Eight low = Eight(_mm256_i32gather_ps(st.shard.data(), whole, 4));
            const Eight high = Eight(_mm256_i32gather_ps(st.shard.data(), j, 4));
            store8(shard + g, low + t * (high - low));
            // riftWindow: the table's phase position / length / 2.
            const __m256d half = _mm256_set1_pd(0.5);
            const Eight phase = floats8(_mm256_mul_pd(_mm256_div_pd(p0, lengths), half), _mm256_mul_pd(_mm256_div_pd(p1, lengths), half));
            store8(window + g, abs8(lookup8(sineTable, phase)) * 0.72f + 0.28f);
        }
    } else {
        for (int j = 0; j < kAhead; ++j) {
            shard[j] = 0;
            window[j] = 1;
        }
    }

    // The band, the tone, the crush and the outputs, eight frames to the lanes; the crush's held
    // sample taken frame after frame between.
    const float bandGain = st.bandGain, indexScale = st.indexScale, e2 = st.knobsFor[1];
    const float bandLevel = st.bandLevel, toneLevel = st.toneLevel, levels = st.crushLevels, crushMix = st.crushMix;
    const float sideBand = st.sideBand;
    // The held samples the frames take: the one before the batch, then each frame's crushed one.
    alignas(32) float heldOf[kAhead + 8];
    heldOf[0] = st.held;
    const std::uint64_t mask = kRiftRing - 1;
    for (int g = 0; g < kAhead; g += 8) {
        const Eight band = (load8(fast + g) - load8(slow + g)) * bandGain;
        const Eight index = load8(indexBand + g) * indexScale * e2;
        const Eight modulator = lookup8(sineTable, load8(modulatorAt + g));
        const Eight carrier = sineOfPhase8(sineTable, load8(carrierAt + g) + index * modulator);
        Eight y = bandLevel * band + toneLevel * carrier;
        store8(heldOf + 1 + g, round8(y * levels) / levels);
        const __m256i picked = _mm256_load_si256(reinterpret_cast<const __m256i*>(heldFrom + g));
        const Eight heldNow = Eight(_mm256_i32gather_ps(heldOf, picked, 4));
        y += crushMix * (heldNow - y);
        const Eight flushed = flush8(y);
        const std::uint64_t at = st.written + std::uint64_t(g);
        if ((at & mask) + 8 <= std::uint64_t(kRiftRing)) {
            store8(st.ring.data() + (at & mask), flushed);
        } else {
            for (int q = 0; q < 8; ++q) st.ring[(at + std::uint64_t(q)) & mask] = flushed[q];
        }
        const Eight m8 = load8(mix + g), s8 = load8(shard + g);
        store8(st.aheadSide.data() + g, sideBand * band + 0.34f * m8 * (s8 - y));
        Eight m = y * (1 - m8) + m8 * s8 * load8(window + g);
        m = m / (1 + 0.5f * abs8(m));
        store8(st.aheadMid.data() + g, m);
    }

    st.written += kAhead;
    st.countdown -= kAhead;
    st.incFactor = factor[kAhead - 1];
    st.incRawHz = rawHz;
    st.inc = inc[kAhead - 1];
    st.indexBand = indexBand[kAhead - 1];
    st.noiseFast = noiseFast;
    st.noiseSlow = noiseSlow;
    st.held = heldOf[heldFrom[kAhead - 1]];
    st.clock = clock;
    st.carrierPhase = carrierPhase;
    st.modulatorPhase = modulatorPhase;
    st.mix = mixNow;
    st.tear = st.aheadTear[kAhead - 1];
    st.noiseAfter = st.aheadNoise[kAhead];
    st.aheadNext = 1;
    noise = st.aheadNoise[1];
    side = st.aheadSide[0];
    return st.aheadMid[0];
}

// A frame not handed out from the frames made ahead: those left are taken back, and the next
// ones made ahead where they may be. Out of line, so a frame handed out saves no registers.
[[gnu::noinline]] float riftUnmade(RiftState& st, const OscillatorInput& raw, const float* sineTable,
                                   std::uint32_t& noise, float& side) {
    if (st.aheadNext < RiftState::kAhead) riftTakeBack(st, sineTable);
    const float rawHz = readAlone(raw.frequency);
    if (!(noise == st.noiseAfter && riftInputsHeld(st, raw, rawHz))) {
        st.heldFor = 0;
        st.aheadHz = rawHz;
    } else if (st.heldFor < RiftState::kHeldBefore) {
        ++st.heldFor;
    } else if (st.countdown >= RiftState::kAhead) {
        return riftMakeAhead(st, raw, sineTable, noise, side);
    }
    const float m = riftEncoded(st, raw, sineTable, noise, side);
    st.noiseAfter = noise;
    return m;
}

}  // namespace

void resetRift(RiftState& st) { st = RiftState{}; }

float renderRiftUnmade(RiftState& st, const OscillatorInput& raw, const float* sineTable, std::uint32_t& noise,
                       float& side, bool encoded) {
    if (!encoded) return riftPlain(st, raw, sineTable, noise, side);
    return riftUnmade(st, raw, sineTable, noise, side);
}

}  // namespace kelvo
