// The master stage: NOISE, the send buses and their returns, clicks, the performance effects and
// the master chain (EQ, saturation, compressor, level, DC blocker, limiter), then sleep.
#include "engine/master_stage.h"
#include "engine/dsp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "engine/engine_state.h"
#include "engine/line_runs.h"
#include "engine/playback_modulation.h"
#include "engine/send_buses.h"
#include "engine/target_region.h"
#include "engine/track_strip_stages.h"

namespace kelvo {
namespace {

using dsp::kNaN;

// Master targets; the bus values are indexed by target - 64.
constexpr int kMasterLevel = 64;
constexpr int kCompAmount = 65;
constexpr int kCompRelease = 66;
constexpr int kSaturation = 67;
constexpr int kLimiterCeiling = 68;
constexpr int kFirstEqBand = 69;  // EQ_31 .. EQ_16K = 69..78

constexpr int effect(PerformanceEffect e) { return static_cast<int>(e); }

// The performance effect has a playing Lane.
bool hasLane(const EngineState& s, PerformanceEffect e) { return s.modulation.performanceLane[effect(e)] >= 0; }

// The metronome's and the count-in's click: a decaying beep, or with the tick a noise tick.
void clickFrame(EngineState& s, float& left, float& right) {
    Transport& t = s.transport;
    if (!(t.clickLevel > 0.00001f)) return;
    float c;
    if (t.tick) {
        auto x = static_cast<std::uint32_t>(t.tickSeed);
        x = x * 1664525u + 1013904223u;
        t.tickSeed = static_cast<std::int32_t>(x);
        const float n = static_cast<float>(static_cast<std::int32_t>(x)) / 2147483648.0f;
        c = t.clickLevel * (n - t.tickLast);
        t.tickLast = n;
        t.clickLevel *= s.call.tickDecay;
    } else {
        c = t.clickLevel * std::sin(t.clickPhase);
        t.clickPhase += t.clickFrequency * dsp::kTwoPi / static_cast<float>(s.rate);
        if (t.clickPhase >= dsp::kTwoPi) t.clickPhase -= dsp::kTwoPi;  // keeps the phase precise
        t.clickLevel *= 0.995f;
    }
    left += c;
    right += c;
}

bool silent(float left, float right) { return std::fabs(left) < 1e-7f && std::fabs(right) < 1e-7f; }

// std::clamp(v, -bound, bound) lane by lane.
dsp::Four clampTo(dsp::Four v, dsp::Four bound) {
    return dsp::select4(v < -bound, -bound, dsp::select4(bound < v, bound, v));
}
// std::max(std::fabs(a), std::fabs(b)) lane by lane: std::max(x, y) is y where x < y, as maxps(y, x) is.
dsp::Four largerMagnitude(dsp::Four a, dsp::Four b) {
    const auto magnitude = [](dsp::Four v) { return (dsp::Four)((dsp::FourInts)v & 0x7fffffff); };
    return dsp::Four(_mm_max_ps(__m128(magnitude(b)), __m128(magnitude(a))));
}

}  // namespace

void constructMaster(MasterState& m, double rate) {
    m.rate = static_cast<float>(rate);
    m.noise.prepare(m.rate);
    m.washout.prepare(m.rate);
    m.crush.prepare(m.rate);
    m.lowpass.prepare(m.rate, false);
    m.highpass.prepare(m.rate, true);
    m.time.prepare(rate);
    m.gate = Gate{};
    m.compressor.prepare(rate);
    m.limiter.prepare(rate);
    m.dcBlocker = DcBlocker{};
    m.level = 1;
    m.outputPeak = 0;
    m.lowestCompGain = 1;
    m.lowestLimitGain = 1;
    m.silentFrames = 0;
    m.sleeping = false;
    m.frameInCall = 0;
}

std::size_t masterHeapBytes(const MasterState& m) { return m.time.heapBytes(); }

void refreshMaster(EngineState& s, std::uint32_t frameInCall) {
    MasterState& m = s.master;
    const Project& p = s.project();
    m.compressor.refresh(s.rate, busValue(s, kCompRelease, p.compRelease));
    BusPlayback& bus = s.busPlayback;
    if (frameInCall % 512 != 0 || !bus.eqAutomated) return;
    std::array<float, dsp::kMasterEqBands> gains{};
    bool moved = false;
    for (int band = 0; band < dsp::kMasterEqBands; ++band) {
        gains[band] = busValue(s, kFirstEqBand + band, p.eq[band]);
        moved = moved || !(std::fabs(gains[band] - bus.lastEqGains[band]) <= 0.05f);
    }
    if (!moved) return;
    bus.lastEqGains = gains;
    dsp::loadMasterEq(s.masterEq, dsp::designMasterEq(gains.data(), s.rate), false);
}

void prepareMasterStage(EngineState& s) {
    MasterState& m = s.master;
    m.frameInCall = 0;
    prepareSendBuses(s);
    refreshMaster(s, 0);
}

namespace {

constexpr int kValuesHold = kPerformanceEffects;

// What one master frame reads of the bus playback and the transport. No initialisers: a run
// keeps one per frame, and masterValues sets every field.
struct MasterValues {
    std::array<float, kPerformanceEffects> perf;
    float level;  // MASTER, bounded
    float saturation;
    float compAmount;
    float ceiling;  // bounded
    double position;
};

// Each performance effect's values over a run: frame k's `step` bytes after frame k - 1's. A
// moving effect's are read where the run keeps them, not copied into every frame's values first.
struct PerfColumns {
    std::array<const std::byte*, kPerformanceEffects> at;
    std::array<std::ptrdiff_t, kPerformanceEffects> step;

    float operator()(int k, int e) const {
        float v;
        std::memcpy(&v, at[std::size_t(e)] + k * step[std::size_t(e)], sizeof v);
        return v;
    }

    // Effect e's values of frames 0 .. n - 1 into `column`, four frames a pass from one address.
    void columnOf(int e, float* column, int n) const {
        const std::byte* p = at[std::size_t(e)];
        const std::ptrdiff_t s = step[std::size_t(e)];
        int k = 0;
        for (; k + 4 <= n; k += 4, p += 4 * s) {
            std::memcpy(column + k, p, sizeof(float));
            std::memcpy(column + k + 1, p + s, sizeof(float));
            std::memcpy(column + k + 2, p + 2 * s, sizeof(float));
            std::memcpy(column + k + 3, p + 3 * s, sizeof(float));
        }
        for (; k < n; ++k, p += s) std::memcpy(column + k, p, sizeof(float));
    }
};

MasterValues masterValues(const EngineState& s) {
    const Project& p = s.project();
    const BusPlayback& bus = s.busPlayback;
    MasterValues v;
    v.perf = bus.performance;
    v.level = dsp::bounded(busValue(bus, kMasterLevel, p.master), 0.0f, 1.0f);
    v.saturation = busValue(bus, kSaturation, p.saturation);
    v.compAmount = busValue(bus, kCompAmount, p.compAmount);
    v.ceiling = dsp::bounded(busValue(bus, kLimiterCeiling, p.limiterCeiling), 1e-6f, 1000.0f);
    v.position = songPosition(s.transport);
    return v;
}

// Bus target 64..161 is one masterValues reads.
bool masterReads(int target) {
    return target == kMasterLevel || target == kSaturation || target == kCompAmount || target == kLimiterCeiling;
}

// Some bus value that moves within the run is one the master's or the buses' frame values read.
bool frameValuesMove(const EngineState& s) {
    const RunScratch& run = s.run;
    if (run.performanceEnd >= run.firstValue[kMaxTracks + 1]) return false;
    // The moving bus values are those of the bus list.
    const ModulationState& m = s.modulation;
    for (int e = 0; e < m.busListCount; ++e) {
        const int target = automation::kFirstMasterTarget + m.busList[e].index;
        if (masterReads(target) || sendFrameReads(target)) return true;
    }
    return false;
}

// The master after NOISE and the send buses: WASHOUT, clicks, the performance effects, the fixed
// chain and sleep.
// `eqFrame` runs the master EQ on the pair.
// The chain up to MASTER's smoothing: WASHOUT, clicks and the performance effects.
inline __attribute__((always_inline)) void masterEffectsFrame(EngineState& s, const MasterValues& v, bool redesign,
                                                              float dryLeft, float dryRight, float noiseLeft,
                                                              float noiseRight, float wetLeft, float wetRight,
                                                              float& outLeft, float& outRight) {
    MasterState& m = s.master;
    const Project& p = s.project();
    const auto& perf = v.perf;
    // One non-finite sample must not poison the EQ and compressor states for good.
    dryLeft = dsp::sample(dryLeft);
    dryRight = dsp::sample(dryRight);
    wetLeft = dsp::sample(wetLeft);
    wetRight = dsp::sample(wetRight);
    m.washout.frame(hasLane(s, PerformanceEffect::WASHOUT), perf[effect(PerformanceEffect::WASHOUT)], redesign, dryLeft,
                    dryRight, wetLeft, wetRight);
    float left = dryLeft + noiseLeft + wetLeft;
    float right = dryRight + noiseRight + wetRight;

    clickFrame(s, left, right);

    m.crush.frame(perf[effect(PerformanceEffect::CRUSH)], redesign, left, right);
    m.lowpass.frame(perf[effect(PerformanceEffect::LOWPASS)], redesign, left, right);
    m.highpass.frame(perf[effect(PerformanceEffect::HIGHPASS)], redesign, left, right);

    const bool repeatLane = hasLane(s, PerformanceEffect::REPEAT);
    const bool tapeLane = hasLane(s, PerformanceEffect::TAPE_STOP);
    const bool spinLane = hasLane(s, PerformanceEffect::SPIN_BACK);
    if (repeatLane || tapeLane || spinLane || m.time.busy()) {
        m.time.frame(left, right, repeatLane ? perf[effect(PerformanceEffect::REPEAT)] : kNaN,
                     tapeLane ? perf[effect(PerformanceEffect::TAPE_STOP)] : kNaN,
                     spinLane ? perf[effect(PerformanceEffect::SPIN_BACK)] : kNaN, p.bpm);
    }

    m.gate.frame(perf[effect(PerformanceEffect::GATE)], v.position, s.call.evenStepFrames, m.rate, left, right);
    gainEffect(perf[effect(PerformanceEffect::GAIN)], left, right);
    outLeft = left;
    outRight = right;
}

// The chain from MASTER's smoothing on, for a frame whose effects have run: nothing here feeds
// the effects, so a run may take all its frames' effects first.
template <class EqFrame>
inline __attribute__((always_inline)) void masterChainTail(EngineState& s, const MasterValues& v, float left,
                                                           float right, float& outLeft, float& outRight,
                                                           EqFrame&& eqFrame) {
    MasterState& m = s.master;
    m.level += 0.003f * (v.level - m.level);

    const bool mixSilent = silent(left, right);
    if (m.sleeping && mixSilent && holdsNothing(m.limiter)) {
        outLeft = 0;
        outRight = 0;
        m.outputPeak = dsp::flush(m.outputPeak * 0.9995f);
        return;
    }
    m.sleeping = false;

    eqFrame(left, right);

    left = saturate(left, v.saturation);
    right = saturate(right, v.saturation);

    const float g = m.compressor.frame(left, right, v.compAmount);
    m.lowestCompGain = std::min(m.lowestCompGain, g);

    left *= m.level * 1.25f;
    right *= m.level * 1.25f;

    // The DC blocker runs ahead of the limiter: after it, its phase shift of the lows would lift
    // limited peaks over the ceiling, into the output clamp.
    m.dcBlocker.frame(left, right);

    const float ceiling = v.ceiling;
    dsp::limiterFrame(m.limiter, left, right, ceiling);
    m.lowestLimitGain = std::min(m.lowestLimitGain, m.limiter.gain);

    const float bound = std::min(ceiling, 1.0f);
    outLeft = std::clamp(left, -bound, bound);
    outRight = std::clamp(right, -bound, bound);
    m.outputPeak = dsp::flush(std::max({m.outputPeak * 0.9995f, std::fabs(left), std::fabs(right)}));

    if (s.transport.playing || !mixSilent) {
        m.silentFrames = 0;
    } else if (silent(left, right) && holdsNothing(m.limiter)) {
        if (++m.silentFrames >= static_cast<std::int32_t>(std::floor(s.rate))) m.sleeping = true;
    } else {
        m.silentFrames = 0;
    }
}

template <class EqFrame>
inline __attribute__((always_inline)) void masterChainFrame(EngineState& s, const MasterValues& v, bool redesign,
                                                            float dryLeft, float dryRight, float noiseLeft,
                                                            float noiseRight, float wetLeft, float wetRight,
                                                            float& outLeft, float& outRight, EqFrame&& eqFrame) {
    float left, right;
    masterEffectsFrame(s, v, redesign, dryLeft, dryRight, noiseLeft, noiseRight, wetLeft, wetRight, left, right);
    masterChainTail(s, v, left, right, outLeft, outRight, eqFrame);
}

// NOISE of one frame; adds its share to the four send inputs.
inline void noiseFrame(EngineState& s, float value, bool redesign, float& left, float& right, float& sendILeft,
                       float& sendIRight, float& sendIILeft, float& sendIIRight) {
    MasterState& m = s.master;
    left = right = 0;
    if (m.noise.running(hasLane(s, PerformanceEffect::NOISE))) {
        m.noise.frame(value, redesign, left, right);
        sendILeft += 0.3f * left;
        sendIRight += 0.3f * right;
        sendIILeft += 0.3f * left;
        sendIIRight += 0.3f * right;
    }
}

TARVEL_TARGET_BEGIN("avx2")

// The run's four inputs through dsp::sample, eight frames at a time, each lane with sample4's
// operations; returns the frames done. Only for code in the three-operand encoding.
inline int sampledEights(const float* dryLeft, const float* dryRight, const float* wetLeft, const float* wetRight,
                         float* dl, float* dr, float* wl, float* wr, int n) {
    int whole = 0;
    for (; whole + 8 <= n; whole += 8) {
        linerun::store8(dl + whole, linerun::sample8(linerun::load8(dryLeft + whole)));
        linerun::store8(dr + whole, linerun::sample8(linerun::load8(dryRight + whole)));
        linerun::store8(wl + whole, linerun::sample8(linerun::load8(wetLeft + whole)));
        linerun::store8(wr + whole, linerun::sample8(linerun::load8(wetRight + whole)));
    }
    return whole;
}

// The fixed chain's output clamps, the frames' magnitudes and the lowest gain eight frames at a
// time, each lane with the four-lane operations (the lowest gain's order cannot show, as there);
// returns the frames done. Only for code in the three-operand encoding.
inline int clampedEights(const float* left, const float* right, const float* ceilings, const float* gains,
                         float* outLeft, float* outRight, float* level, dsp::Four& lowest4, int n) {
    using dsp::wide::Eight;
    using dsp::wide::EightInts;
    using dsp::wide::select8;
    Eight lowest8 = linerun::splat8(lowest4[0]);
    int whole = 0;
    for (; whole + 8 <= n; whole += 8) {
        const Eight l = linerun::load8(left + whole), r = linerun::load8(right + whole);
        const Eight bound = Eight(_mm256_min_ps(_mm256_set1_ps(1.0f), __m256(linerun::load8(ceilings + whole))));
        linerun::store8(outLeft + whole, select8(l < -bound, -bound, select8(bound < l, bound, l)));
        linerun::store8(outRight + whole, select8(r < -bound, -bound, select8(bound < r, bound, r)));
        // std::max(|l|, |r|) as maxps(|r|, |l|) has it.
        const Eight ml = (Eight)((EightInts)l & 0x7fffffff), mr = (Eight)((EightInts)r & 0x7fffffff);
        linerun::store8(level + whole, linerun::flush8(Eight(_mm256_max_ps(__m256(mr), __m256(ml)))));
        lowest8 = Eight(_mm256_min_ps(__m256(linerun::load8(gains + whole)), __m256(lowest8)));
    }
    const __m128 halves = _mm_min_ps(_mm256_castps256_ps128(__m256(lowest8)), _mm256_extractf128_ps(__m256(lowest8), 1));
    lowest4 = dsp::Four(_mm_min_ps(halves, __m128(lowest4)));
    return whole;
}

TARVEL_TARGET_END

// masterEffectsFrame over a run, effect by effect: each keeps only its own state, so each takes
// the frames as frame by frame. An effect whose every frame would return at once (no value and
// faded out, or no Lane and idle) is passed over. `steady`: bit e, effect e's value is the same at
// every frame of the run, so its first frame tells for all; bit kValuesHold, so are the bus values
// the frames read.
template <bool Wide = false>
inline __attribute__((always_inline)) void masterEffectsRun(EngineState& s, const MasterValues* values,
                                                            const PerfColumns& perfs, std::uint32_t steady,
                                                            std::uint32_t first, const float* dryLeft,
                                                            const float* dryRight, const float* noiseLeft,
                                                            const float* noiseRight, const float* wetLeft,
                                                            const float* wetRight, float* left, float* right, int n) {
    MasterState& m = s.master;
    const Project& p = s.project();
    const auto redesign = [first](int k) { return (first + std::uint32_t(k)) % 16 == 0; };
    const auto perf = [&perfs](int k, PerformanceEffect e) { return perfs(k, effect(e)); };
    const auto holds = [steady](PerformanceEffect e) { return ((steady >> effect(e)) & 1) != 0; };
    // No frame of the run has a value for the effect.
    const auto unset = [&](PerformanceEffect e) {
        if (holds(e)) return perf(0, e) != perf(0, e);
        // A moving effect's Lane mostly holds a value from the first frame on.
        for (int k = 0; k < n; ++k)
            if (perf(k, e) == perf(k, e)) return false;
        return true;
    };
    float dl[kRunFrames], dr[kRunFrames], wl[kRunFrames], wr[kRunFrames];
    int whole = 0;
    if constexpr (Wide) whole = sampledEights(dryLeft, dryRight, wetLeft, wetRight, dl, dr, wl, wr, n);
    for (; whole + 4 <= n; whole += 4) {
        dsp::store4(dl + whole, linerun::sample4(dsp::load4(dryLeft + whole)));
        dsp::store4(dr + whole, linerun::sample4(dsp::load4(dryRight + whole)));
        dsp::store4(wl + whole, linerun::sample4(dsp::load4(wetLeft + whole)));
        dsp::store4(wr + whole, linerun::sample4(dsp::load4(wetRight + whole)));
    }
    for (int k = whole; k < n; ++k) {
        dl[k] = dsp::sample(dryLeft[k]);
        dr[k] = dsp::sample(dryRight[k]);
        wl[k] = dsp::sample(wetLeft[k]);
        wr[k] = dsp::sample(wetRight[k]);
    }
    // An effect's values over the run; a held one's the first frame's throughout.
    float column[kRunFrames]{};
    const auto valuesOf = [&](PerformanceEffect e) {
        if (perfs.step[std::size_t(effect(e))] == 0) {
            const float v = perf(0, e);
            for (int k = 0; k < n; ++k) column[k] = v;
        } else {
            perfs.columnOf(effect(e), column, n);
        }
        return column;
    };
    const bool washLane = hasLane(s, PerformanceEffect::WASHOUT);
    if (washLane || !(m.washout.dryGain >= 1.0f))
        m.washout.run(washLane, valuesOf(PerformanceEffect::WASHOUT), first, dl, dr, wl, wr, n);
    for (int k = 0; k < n; ++k) {
        left[k] = dl[k] + noiseLeft[k] + wl[k];
        right[k] = dr[k] + noiseRight[k] + wr[k];
    }
    if (s.transport.clickLevel > 0.00001f)
        for (int k = 0; k < n; ++k) clickFrame(s, left[k], right[k]);
    if (!(m.crush.mix == 0.0f) || !unset(PerformanceEffect::CRUSH))
        for (int k = 0; k < n; ++k) m.crush.frame(perf(k, PerformanceEffect::CRUSH), redesign(k), left[k], right[k]);
    if (!(m.lowpass.mix == 0.0f) || !unset(PerformanceEffect::LOWPASS))
        m.lowpass.run(valuesOf(PerformanceEffect::LOWPASS), first, left, right, n);
    if (!(m.highpass.mix == 0.0f) || !unset(PerformanceEffect::HIGHPASS))
        m.highpass.run(valuesOf(PerformanceEffect::HIGHPASS), first, left, right, n);

    const bool repeatLane = hasLane(s, PerformanceEffect::REPEAT);
    const bool tapeLane = hasLane(s, PerformanceEffect::TAPE_STOP);
    const bool spinLane = hasLane(s, PerformanceEffect::SPIN_BACK);
    // Idle without a Lane, the time effects stay idle: only their frames wake them.
    if (repeatLane || tapeLane || spinLane) {
        float repeat[kRunFrames], tape[kRunFrames], spin[kRunFrames];
        for (int k = 0; k < n; ++k) {
            repeat[k] = repeatLane ? perf(k, PerformanceEffect::REPEAT) : kNaN;
            tape[k] = tapeLane ? perf(k, PerformanceEffect::TAPE_STOP) : kNaN;
            spin[k] = spinLane ? perf(k, PerformanceEffect::SPIN_BACK) : kNaN;
        }
        m.time.run(left, right, repeat, tape, spin, p.bpm, n);
    } else if (m.time.busy()) {
        for (int k = 0; k < n; ++k) {
            if (!m.time.busy()) continue;
            m.time.frame(left[k], right[k], kNaN, kNaN, kNaN, p.bpm);
        }
    }
    // The gate returns at once while its value is under 0.05 (or none) and it stands open.
    bool gateOpen = m.gate.gain >= 1.0f;
    const int gateFrames = holds(PerformanceEffect::GATE) ? 1 : n;
    for (int k = 0; k < gateFrames && gateOpen; ++k) gateOpen = !(perf(k, PerformanceEffect::GATE) >= 0.05f);
    if (!gateOpen)
        for (int k = 0; k < n; ++k)
            m.gate.frame(perf(k, PerformanceEffect::GATE), values[k].position, s.call.evenStepFrames, m.rate, left[k],
                         right[k]);
    if (!holds(PerformanceEffect::GAIN) || !unset(PerformanceEffect::GAIN)) {
        // gainEffect's factors, 1 for a frame without a value: x × 1 is x, so the frames take
        // their factors without a branch. Each frame's straight from its register: four factors
        // read back at once from their four stores would wait for the stores to leave.
        for (int k = 0; k < n; ++k) {
            const float value = perf(k, PerformanceEffect::GAIN);
            const float gain = value != value ? 1.0f : 2.0f * dsp::bounded(value, 0.0f, 1.0f);
            left[k] *= gain;
            right[k] *= gain;
        }
    }
}

// The master chain over a run that cannot fall asleep: awake at its start, and either playing or
// too short to reach a second of silence, so no frame takes the sleeping branch. The effects go
// frame by frame, then each fixed stage over the whole run.
static_assert(kRunFrames <= dsp::Limiter::kMaxRun, "the limiter takes a whole run");

// With `Wide` (only in the three-operand encoding) the samples' checks and the output's clamps go
// eight frames at a time first, each lane with the four-lane operations.
template <bool Wide>
[[gnu::always_inline]] inline void fixedChainBody(EngineState& s, const MasterValues* values, const PerfColumns& perfs,
                                                  std::uint32_t steady, std::uint32_t first, const float* dryLeft,
                                                  const float* dryRight, const float* noiseLeft,
                                                  const float* noiseRight, const float* wetLeft, const float* wetRight,
                                                  dsp::MasterEqRunState& eq, float* outLeft, float* outRight, int n) {
    MasterState& m = s.master;
    float left[kRunFrames], right[kRunFrames];
    bool mixSilent[kRunFrames];
    masterEffectsRun<Wide>(s, values, perfs, steady, first, dryLeft, dryRight, noiseLeft, noiseRight, wetLeft, wetRight,
                           left, right, n);
    // Only a stopped transport asks which frames of the mix were silent; nothing on to the
    // limiter moves the transport.
    const bool playing = s.transport.playing;
    if (!playing)
        for (int k = 0; k < n; ++k) mixSilent[k] = silent(left[k], right[k]);
    m.sleeping = false;
    dsp::masterEqRun(s.masterEq, eq, left, right, n);

    float amounts[kRunFrames], ceilings[kRunFrames], gains[kRunFrames];  // each frame sets its own
    // Lanes that move other values leave SATURATION where it is.
    bool held = true;
    if (((steady >> kValuesHold) & 1) == 0)
        for (int k = 1; k < n; ++k)
            held = held && std::bit_cast<std::uint32_t>(values[k].saturation) ==
                               std::bit_cast<std::uint32_t>(values[0].saturation);
    if (!held) {
        for (int k = 0; k < n; ++k) {
            left[k] = saturate(left[k], values[k].saturation);
            right[k] = saturate(right[k], values[k].saturation);
        }
    } else {
        saturateRun(left, n, values[0].saturation);
        saturateRun(right, n, values[0].saturation);
    }
    float levels[kRunFrames];
    if (((steady >> kValuesHold) & 1) != 0) {
        // The bus values hold: every frame's are the first's.
        for (int k = 0; k < n; ++k) {
            amounts[k] = values[0].compAmount;
            ceilings[k] = values[0].ceiling;
            levels[k] = values[0].level;
        }
    } else {
        for (int k = 0; k < n; ++k) {
            amounts[k] = values[k].compAmount;
            ceilings[k] = values[k].ceiling;
            levels[k] = values[k].level;
        }
    }
    // MASTER's smoothing reads nothing of the chain: its recursion and the DC blocker's run beside
    // the compressor's. The DC blocker runs ahead of the limiter (see masterChainFrame).
    compressLevelAndBlock(m.compressor, m.dcBlocker, left, right, amounts, gains, levels, m.level, m.lowestCompGain, n);

    // Only a stopped transport asks whether the limiter holds anything after a frame.
    bool holds[kRunFrames];
    dsp::limiterRun(m.limiter, left, right, ceilings, gains, playing ? nullptr : holds, n);
    const auto second = static_cast<std::int32_t>(std::floor(s.rate));
    // The clamp, the frames' magnitudes and the lowest gain four frames at a time; only the peak's
    // decay goes frame by frame. Nothing here is NaN (the limiter takes finite samples), and no
    // gain or magnitude is a negative zero, so the order of the minima and maxima cannot show.
    alignas(16) float level[kRunFrames];
    dsp::Four lowest4 = {m.lowestLimitGain, m.lowestLimitGain, m.lowestLimitGain, m.lowestLimitGain};
    int whole = 0;
    if constexpr (Wide) whole = clampedEights(left, right, ceilings, gains, outLeft, outRight, level, lowest4, n);
    for (; whole + 4 <= n; whole += 4) {
        const dsp::Four l = dsp::load4(left + whole), r = dsp::load4(right + whole);
        // std::min(c, 1) is 1 where 1 < c, as minps(1, c) is.
        const dsp::Four bound = dsp::Four(_mm_min_ps(_mm_set1_ps(1.0f), __m128(dsp::load4(ceilings + whole))));
        dsp::store4(outLeft + whole, clampTo(l, bound));
        dsp::store4(outRight + whole, clampTo(r, bound));
        dsp::store4(level + whole, dsp::flush4(largerMagnitude(l, r)));
        lowest4 = dsp::Four(_mm_min_ps(__m128(dsp::load4(gains + whole)), __m128(lowest4)));
    }
    float lowestLimitGain = std::min(std::min(lowest4[0], lowest4[1]), std::min(lowest4[2], lowest4[3]));
    for (int k = whole; k < n; ++k) {
        lowestLimitGain = std::min(lowestLimitGain, gains[k]);
        const float bound = std::min(ceilings[k], 1.0f);
        outLeft[k] = std::clamp(left[k], -bound, bound);
        outRight[k] = std::clamp(right[k], -bound, bound);
        level[k] = dsp::flush(std::max(std::fabs(left[k]), std::fabs(right[k])));
    }
    // flush rises with its argument, so the flush of the larger is the larger of the flushes:
    // the frame's own part comes off the recursion, and the decay is the strips' peak's, four
    // frames at a time over levels at or above +0.
    static_assert(stripstage::kPeakDecay == 0.9995f, "the master's peak decays as a strip's");
    float peakBefore = 0;
    const float outputPeak = stripstage::peakRun(m.outputPeak, level, n, peakBefore);
    // In a local: the output's stores could alias the master's fields.
    std::int32_t silentFrames = m.silentFrames;
    bool sleeping = m.sleeping;
    if (playing) {
        if (n > 0) silentFrames = 0;
    } else {
        for (int k = 0; k < n; ++k) {
            if (!mixSilent[k]) {
                silentFrames = 0;
            } else if (silent(left[k], right[k]) && holds[k]) {
                if (++silentFrames >= second) sleeping = true;
            } else {
                silentFrames = 0;
            }
        }
    }
    m.lowestLimitGain = lowestLimitGain;
    m.outputPeak = outputPeak;
    m.silentFrames = silentFrames;
    m.sleeping = sleeping;
}

// The same chain in the three-operand encoding (no fused multiply-adds: the target adds none), so
// the same bits with fewer register copies.
[[gnu::target("avx2")]] void fixedChainEncoded(EngineState& s, const MasterValues* values, const PerfColumns& perfs,
                                               std::uint32_t steady, std::uint32_t first, const float* dryLeft,
                                               const float* dryRight, const float* noiseLeft, const float* noiseRight,
                                               const float* wetLeft, const float* wetRight, dsp::MasterEqRunState& eq,
                                               float* outLeft, float* outRight, int n) {
    fixedChainBody<true>(s, values, perfs, steady, first, dryLeft, dryRight, noiseLeft, noiseRight, wetLeft, wetRight,
                         eq, outLeft, outRight, n);
}

void fixedChainRun(EngineState& s, const MasterValues* values, const PerfColumns& perfs, std::uint32_t steady,
                   std::uint32_t first, const float* dryLeft, const float* dryRight, const float* noiseLeft,
                   const float* noiseRight, const float* wetLeft, const float* wetRight, dsp::MasterEqRunState& eq,
                   float* outLeft, float* outRight, int n) {
    if (dsp::kAvx2)
        fixedChainEncoded(s, values, perfs, steady, first, dryLeft, dryRight, noiseLeft, noiseRight, wetLeft, wetRight,
                          eq, outLeft, outRight, n);
    else
        fixedChainBody<false>(s, values, perfs, steady, first, dryLeft, dryRight, noiseLeft, noiseRight, wetLeft,
                              wetRight, eq, outLeft, outRight, n);
}

}  // namespace

void masterStageFrame(EngineState& s, float& outLeft, float& outRight) {
    MasterState& m = s.master;
    FrameSums& sums = s.sums;
    const std::uint32_t frame = m.frameInCall++;
    if (frame != 0 && frame % 32 == 0) refreshMaster(s, frame);
    const bool redesign = frame % 16 == 0;

    // NOISE rises in the dry mix and, softer, in both sends.
    float noiseLeft = 0, noiseRight = 0;
    noiseFrame(s, s.busPlayback.performance[effect(PerformanceEffect::NOISE)], redesign, noiseLeft, noiseRight,
               sums.sendILeft, sums.sendIRight, sums.sendIILeft, sums.sendIIRight);

    // The send buses (bus II takes FX_CHAIN × bus I inside) return the wet pair.
    float wetLeft = 0, wetRight = 0;
    sendBusesFrame(s, wetLeft, wetRight);
    masterChainFrame(s, masterValues(s), redesign, sums.dryLeft, sums.dryRight, noiseLeft, noiseRight, wetLeft,
                     wetRight, outLeft, outRight,
                     [&s](float& left, float& right) { dsp::masterEqFrame(s.masterEq, left, right); });
}

void masterStageRun(EngineState& s, float* outLeft, float* outRight, int n) {
    MasterState& m = s.master;
    SendBusState& st = s.buses;
    RunScratch& run = s.run;
    const std::uint32_t first = m.frameInCall;
    // The refreshes come on a run's first frame only: runs never cross a control frame.
    if (first % 32 + std::uint32_t(n) > 32 || st.frameInCall != first) {
        for (int k = 0; k < n; ++k) {
            seeBusFrame(s, k);
            FrameSums& sums = s.sums;
            run.busSumsTo(sums, k);
            masterStageFrame(s, outLeft[k], outRight[k]);
        }
        return;
    }
    seeBusFrame(s, 0);
    if (first != 0 && first % 32 == 0) {
        refreshMaster(s, first);
        for (int b = 0; b < kSendBuses; ++b) deriveSendParams(s, b);
    }
    m.frameInCall += std::uint32_t(n);
    st.frameInCall += std::uint32_t(n);

    // Each frame's values: the bus values stay put unless some bus Lane moves them, and Lanes
    // of the performance effects or of values the frames do not read move only the effects'.
    const bool moving = run.firstValue[kMaxTracks] < run.firstValue[kMaxTracks + 1];
    const bool framesMove = frameValuesMove(s);
    MasterValues values[kRunFrames];
    SendFrameValues sends[kRunFrames];
    values[0] = masterValues(s);
    sends[0] = sendFrameValues(s);
    // The moving performance values' effects, once for the run.
    const int firstMoving = run.firstValue[kMaxTracks], movingEffects = run.performanceEnd - firstMoving;
    std::size_t movingEffect[kPerformanceEffects];
    for (int e = 0; e < movingEffects; ++e)
        movingEffect[e] = std::size_t(run.value[std::size_t(firstMoving + e)] - s.busPlayback.performance.data());
    // The effects whose values hold over the run: all but the moving ones, unless the frames' values move.
    std::uint32_t steady = framesMove ? 0 : (std::uint32_t(2) << kValuesHold) - 1;
    for (int e = 0; e < movingEffects; ++e) steady &= ~(std::uint32_t(1) << movingEffect[e]);
    if (framesMove) {
        for (int k = 1; k < n; ++k) {
            seeBusFrame(s, k);
            values[k] = masterValues(s);
            sends[k] = sendFrameValues(s);
        }
    } else if (n > 1) {
        // Only the song position moves with the transport; the transport stands where the run's
        // last frame leaves it. The performance values are read through their columns (below).
        // Their other values are the first frame's, read there by the fixed chain's run and
        // spread below for the frames that go one by one.
        // The sends read sends[0] alone.
        for (int k = 1; k < n; ++k) values[k].position = songPosition(s.transport, run.stepPhase[k]);
        s.transport.frames = run.frames[n - 1];
        s.transport.stepPhase = run.stepPhase[n - 1];
    }
    // Each effect's values: the frames' own where they move, else the first frame's for all; a
    // moving performance effect's straight from the run.
    PerfColumns perfs;
    for (std::size_t e = 0; e < std::size_t(kPerformanceEffects); ++e) {
        perfs.at[e] = reinterpret_cast<const std::byte*>(&values[0].perf[e]);
        perfs.step[e] = framesMove ? std::ptrdiff_t(sizeof(MasterValues)) : 0;
    }
    if (!framesMove && moving)
        for (int e = 0; e < movingEffects; ++e) {
            perfs.at[movingEffect[e]] =
                reinterpret_cast<const std::byte*>(&run.values[0][std::size_t(firstMoving + e)]);
            perfs.step[movingEffect[e]] = std::ptrdiff_t(sizeof(run.values[0]));
        }
    // The bus values as the last frame's look left them.
    if (moving && !framesMove && n > 1) seeBusFrame(s, n - 1);

    float noiseLeft[kRunFrames], noiseRight[kRunFrames];
    float iLeft[kRunFrames], iRight[kRunFrames], iiLeft[kRunFrames], iiRight[kRunFrames];
    const float* sendILeft = run.sendILeft.data();
    const float* sendIRight = run.sendIRight.data();
    if (m.noise.running(hasLane(s, PerformanceEffect::NOISE))) {
        for (int k = 0; k < n; ++k) {
            iLeft[k] = run.sendILeft[k];
            iRight[k] = run.sendIRight[k];
            iiLeft[k] = run.sendIILeft[k];
            iiRight[k] = run.sendIIRight[k];
            noiseFrame(s, perfs(k, effect(PerformanceEffect::NOISE)), (first + std::uint32_t(k)) % 16 == 0,
                       noiseLeft[k], noiseRight[k], iLeft[k], iRight[k], iiLeft[k], iiRight[k]);
        }
        sendILeft = iLeft;
        sendIRight = iRight;
    } else {
        // Idle without a Lane, NOISE stays idle over the run: only its frames wake it. Send I's
        // inputs go in as the run holds them; bus II adds FX_CHAIN to its own.
        for (int k = 0; k < n; ++k) {
            noiseLeft[k] = noiseRight[k] = 0;
            iiLeft[k] = run.sendIILeft[k];
            iiRight[k] = run.sendIIRight[k];
        }
    }
    float wetLeft[kRunFrames], wetRight[kRunFrames];
    sendBusesRun(s, sendILeft, sendIRight, iiLeft, iiRight, sends, !framesMove, moving, wetLeft, wetRight, n);
    // Only the master EQ's frames touch its state: it stays in locals over the run.
    dsp::MasterEqRunState eq;
    dsp::takeEqState(s.masterEq, eq);
    if (!m.sleeping && (s.transport.playing || m.silentFrames + n < static_cast<std::int32_t>(std::floor(s.rate)))) {
        fixedChainRun(s, values, perfs, steady, first, run.dryLeft.data(), run.dryRight.data(), noiseLeft, noiseRight,
                      wetLeft, wetRight, eq, outLeft, outRight, n);
    } else {
        // The effects over the whole run, then the rest frame by frame, which may fall asleep.
        float left[kRunFrames], right[kRunFrames];
        masterEffectsRun(s, values, perfs, steady, first, run.dryLeft.data(), run.dryRight.data(), noiseLeft,
                         noiseRight, wetLeft, wetRight, left, right, n);
        // The rest reads the frames' own bus values.
        if (!framesMove)
            for (int k = 1; k < n; ++k) {
                values[k].level = values[0].level;
                values[k].saturation = values[0].saturation;
                values[k].compAmount = values[0].compAmount;
                values[k].ceiling = values[0].ceiling;
            }
        for (int k = 0; k < n; ++k)
            masterChainTail(s, values[k], left[k], right[k], outLeft[k], outRight[k],
                            [&s, &eq](float& l, float& r) { dsp::masterEqRunFrame(s.masterEq, eq, l, r); });
    }
    dsp::giveEqState(eq, s.masterEq);
}

}  // namespace kelvo
