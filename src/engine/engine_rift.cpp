// The RIFT engine: torn noise and tone, decimated, with shards replayed from a short recording.
#include "engine/engine_rift.h"

#include <algorithm>
#include <bit>
#include <cmath>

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

float riftPlain(RiftState& st, const OscillatorInput& raw, const float* sineTable, std::uint32_t& noise, float& side) {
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

}  // namespace

void resetRift(RiftState& st) { st = RiftState{}; }

float renderRift(RiftState& st, const OscillatorInput& raw, const float* sineTable, std::uint32_t& noise, float& side,
                 bool encoded) {
    return encoded ? riftEncoded(st, raw, sineTable, noise, side) : riftPlain(st, raw, sineTable, noise, side);
}

float renderRift(RiftState& st, const OscillatorInput& raw, const float* sineTable, std::uint32_t& noise, float& side) {
    return renderRift(st, raw, sineTable, noise, side, dsp::kAvx2);
}

}  // namespace kelvo
