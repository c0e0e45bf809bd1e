// The send buses: resolving their values, the type switch with its fades, sleep, ducking and returns.
#include "engine/send_buses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/engine_state.h"
#include "engine/line_runs.h"
#include "engine/playback_modulation.h"
#include "engine/playback_values.h"
#include "engine/target_region.h"
#include "model/sendfx_names.h"
#include "model/targets.h"

namespace kelvo {

namespace {

constexpr int kFxChainTarget = automation::kFxChainTarget;
// Each bus's values follow its return.
constexpr int kReturnTarget[kSendBuses] = {automation::kFirstSendITarget, automation::kFirstSendIITarget};
// Offsets from the return target of each type's first value.
constexpr int kDelayValues = 1, kTapeValues = 8, kHallValues = 14, kPlateValues = 21, kShimmerValues = 29,
              kChorusValues = 36;

constexpr float kSilence = 1e-7f;
constexpr std::uint32_t kRefreshInterval = 32;

// std::max(level, the decayed peak flushed) for a level of at least 0 (or NaN): where the decay
// flushes to 0 the larger is the level. The flush's test goes beside the maximum, not ahead of
// it, which takes a step off the peak's recursion.
float decayedPeak(float peak, float level) {
    const float decayed = peak * 0.9995f;
    return decayed < 1e-20f ? level : std::max(level, decayed);
}

// std::max(std::fabs(a), std::fabs(b)) lane by lane: maxps hands back its second operand unless
// the first compares greater, as std::max(a, b) hands back a unless a < b.
dsp::Four maxOfMagnitudes(dsp::Four a, dsp::Four b) {
    const dsp::FourInts magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    return _mm_max_ps(dsp::Four((dsp::FourInts)b & magnitude), dsp::Four((dsp::FourInts)a & magnitude));
}

std::int32_t storedType(const SendEffect& fx) { return std::min<std::int32_t>(fx.type, kBusOff); }

// Resolves the values of one type, in their target order.
template <std::size_t N>
void resolveAll(const BusPlayback& p, int first, float* const (&fields)[N]) {
    for (std::size_t k = 0; k < N; ++k) *fields[k] = busValue(p, first + int(k), *fields[k]);
}

// What a type's functions see of the bus they run.
struct BusContext {
    EngineState& s;
    SendBus& bus;
    const SendEffect& fx;
    const BusPlayback& p;
    int base;  // the bus's return target
};

// One frame of a core: the input pair (with its peak x) in, the output pair out, before the return.
struct BusFrame {
    BusContext& c;
    float inLeft, inRight, x;
    float& outLeft;
    float& outRight;
    float scale;  // the type's output scale
};

void scale(BusFrame& f) {
    f.outLeft *= f.scale;
    f.outRight *= f.scale;
}

void deriveDelay(BusContext& c) {
    DelayValues v = c.fx.delay;
    float* const fields[] = {&v.time, &v.feedback, &v.pingPong, &v.lowCut, &v.highCut, &v.wow, &v.duck};
    resolveAll(c.p, c.base + kDelayValues, fields);
    c.bus.delay->setValues(v, c.s.project().bpm);
}

void deriveTape(BusContext& c) {
    TapeValues v = c.fx.tape;
    float* const fields[] = {&v.rate, &v.intensity, &v.tone, &v.wow, &v.age, &v.spring};
    resolveAll(c.p, c.base + kTapeValues, fields);
    c.bus.tape->setValues(v, c.s.project().bpm);
}

void deriveHall(BusContext& c) {
    HallValues v = c.fx.hall;  // size has no target
    float* const fields[] = {&v.decay, &v.predelay, &v.damping, &v.mod, &v.width, &v.lowCut, &v.highCut};
    resolveAll(c.p, c.base + kHallValues, fields);
    c.bus.hall->setValues(v);
}

void derivePlate(BusContext& c) {
    PlateValues v = c.fx.plate;
    float* const fields[] = {&v.decay, &v.predelay, &v.diffusion, &v.damping, &v.mod, &v.width, &v.lowCut, &v.gate};
    resolveAll(c.p, c.base + kPlateValues, fields);
    c.bus.plate->setValues(v);
}

void deriveShimmer(BusContext& c) {
    ShimmerValues v = c.fx.shimmer;
    float* const fields[] = {&v.decay, &v.shimmer, &v.bloom, &v.tone, &v.mod, &v.lowCut, &v.freeze};
    resolveAll(c.p, c.base + kShimmerValues, fields);
    c.bus.shimmer->setValues(v);
}

void deriveChorus(BusContext& c) {
    ChorusValues v = c.fx.chorus;
    float* const fields[] = {&v.rate, &v.depth, &v.width, &v.tone, &v.lowCut};
    resolveAll(c.p, c.base + kChorusValues, fields);
    SendBus& bus = c.bus;
    dsp::ModFx& m = bus.chorus;
    m.type = ChorusMode(v.mode) == ChorusMode::ENSEMBLE ? std::uint8_t(dsp::ModFxType::ENSEMBLE)
                                                        : std::uint8_t(dsp::ModFxType::CHORUS);
    m.rate = v.rate;
    m.depth = v.depth;
    m.width = v.width;
    m.tone = v.tone;
    m.feedback = 0;
    m.mix = 1;
    m.stages = 12;
    if (v.lowCut != bus.chorusLowCut) {
        bus.chorusLowCut = v.lowCut;
        const float fs = float(c.s.rate);
        const float hz = dsp::bounded(v.lowCut, 10.0f, 0.45f * fs);  // NaN reads as 10 Hz
        for (dsp::Svf& f : bus.chorusHighPass) f.design(hz, fs, 1.706f);
    }
}

void delayFrame(BusFrame& f) {
    SendBus& bus = f.c.bus;
    const SendBusState& st = f.c.s.buses;
    if (f.c.s.referencePaths) bus.delay->frameReference(f.inLeft, f.inRight, f.outLeft, f.outRight);
    else bus.delay->frame(f.inLeft, f.inRight, f.outLeft, f.outRight);
    scale(f);
    const float duck = busValue(f.c.p, f.c.base + kDelayValues + 6, f.c.fx.delay.duck);
    if (duck > 0) {
        const float c = f.x > bus.duckLevel ? st.duckRise : st.duckFall;
        bus.duckLevel = dsp::flush(bus.duckLevel + c * (f.x - bus.duckLevel));
        // The envelope sits at 0 or past its top most of the time: the same power, the same gain.
        const float power = -18.0f * std::min(duck, 1.0f) * std::min(20.0f * bus.duckLevel, 1.0f) / 20.0f;
        if (!(power == bus.duckPower)) {
            bus.duckPower = power;
            bus.duckGain = std::pow(10.0f, power);
        }
        f.outLeft *= bus.duckGain;
        f.outRight *= bus.duckGain;
    } else {
        bus.duckLevel = 0;
    }
}

void tapeFrame(BusFrame& f) {
    f.c.bus.tape->frame(f.inLeft, f.inRight, f.outLeft, f.outRight);
    scale(f);
}

void hallFrame(BusFrame& f) {
    if (f.c.s.referencePaths) f.c.bus.hall->frameReference(f.inLeft, f.inRight, f.outLeft, f.outRight);
    else f.c.bus.hall->frame(f.inLeft, f.inRight, f.outLeft, f.outRight);
    scale(f);
}

void plateFrame(BusFrame& f) {
    f.c.bus.plate->frame(f.inLeft, f.inRight, f.outLeft, f.outRight);
    scale(f);
}

void shimmerFrame(BusFrame& f) {
    f.c.bus.shimmer->frame(f.inLeft, f.inRight, f.outLeft, f.outRight);
    scale(f);
}

// The chorus runs at the mix's own level: no output scale.
void chorusFrame(BusFrame& f) {
    SendBus& bus = f.c.bus;
    f.outLeft = f.inLeft;
    f.outRight = f.inRight;
    if (bus.chorusLowCut > 20.5f) {
        f.outLeft = bus.chorusHighPass[0].highPass(f.outLeft);
        f.outRight = bus.chorusHighPass[1].highPass(f.outRight);
    }
    dsp::modFxFrame(bus.chorus, f.outLeft, f.outRight);
}

void clearDelay(SendBus& bus) { bus.delay->clear(); }
void clearTape(SendBus& bus) { bus.tape->clear(); }
void clearHall(SendBus& bus) { bus.hall->clear(); }
void clearPlate(SendBus& bus) { bus.plate->clear(); }
void clearShimmer(SendBus& bus) { bus.shimmer->clear(); }
void clearChorus(SendBus& bus) { dsp::modFxClear(bus.chorus); }

void snapDelay(SendBus& bus) { bus.delay->requestSnap(); }
void snapTape(SendBus& bus) { bus.tape->requestSnap(); }
void snapHall(SendBus& bus) { bus.hall->requestSnap(); }
void snapPlate(SendBus& bus) { bus.plate->requestSnap(); }
void snapShimmer(SendBus& bus) { bus.shimmer->requestSnap(); }
void snapChorus(SendBus& bus) { bus.chorus.wake = true; }

// One send-effect type: how its values reach the core, its frame, how it starts empty (a type
// change) and how it wakes from sleep. OFF has none of them and plays silence.
struct BusRow {
    FxType type;
    void (*derive)(BusContext&);
    void (*frame)(BusFrame&);
    void (*clear)(SendBus&);
    void (*snap)(SendBus&);
    float outputScale;
    double sleepSeconds;  // silence before the bus sleeps (the echoes need their tails)
};

constexpr BusRow kBusRows[] = {
    {FxType::DELAY, deriveDelay, delayFrame, clearDelay, snapDelay, 0.6f, 4.2},
    {FxType::TAPE_ECHO, deriveTape, tapeFrame, clearTape, snapTape, 0.41f, 4.2},
    {FxType::HALL, deriveHall, hallFrame, clearHall, snapHall, 0.55f, 1.0},
    {FxType::PLATE, derivePlate, plateFrame, clearPlate, snapPlate, 0.5f, 1.0},
    {FxType::SHIMMER, deriveShimmer, shimmerFrame, clearShimmer, snapShimmer, 0.71f, 1.0},
    {FxType::CHORUS, deriveChorus, chorusFrame, clearChorus, snapChorus, 1.0f, 0.1},
    {FxType::OFF, nullptr, nullptr, nullptr, nullptr, 0.0f, 1.0},
};

constexpr bool oneRowPerType() {
    if (std::size(kBusRows) != std::size_t(kBusOff) + 1) return false;
    for (int t = 0; t <= kBusOff; ++t)
        if (kBusRows[t].type != FxType(t)) return false;
    return true;
}
static_assert(oneRowPerType(), "one row per send-effect type, in FxType order");
static_assert(kBusOff == std::int32_t(FxType::OFF));

// The row of a bus type 0..kBusOff; anything else (the -1 before the first frame) reads as OFF.
const BusRow& busRow(std::int32_t type) { return kBusRows[type >= 0 && type <= kBusOff ? type : kBusOff]; }

// A fresh view of the bus's storage from its start: every core's lines begin there.
dsp::FloatArena fromStart(const SendBus& bus) { return bus.arena.arena(); }

}  // namespace

void constructSendBuses(SendBusState& st, double rate) {
    const float fs = dsp::coreRate(rate);
    st.fadeStep = 1.0f / (0.02f * fs);
    st.duckRise = dsp::onePole(0.005f, fs);
    st.duckFall = dsp::onePole(0.2f, fs);
    for (std::int32_t type = 0; type <= kBusOff; ++type)
        st.sleepLimit[type] = std::int32_t(busRow(type).sleepSeconds * fs);
    st.frameInCall = 0;

    dsp::FloatArena chorusCount;
    dsp::ModFx sizing;
    dsp::modFxPrepare(sizing, rate, &chorusCount);
    const std::size_t needed = std::max(
        {HallCore::floatsNeeded(rate), DelayCore::floatsNeeded(rate, DelayCore::kSendMaxTime), chorusCount.used,
         TapeEchoCore::floatsNeeded(rate), PlateCore::floatsNeeded(rate), ShimmerCore::floatsNeeded(rate)});
    for (SendBus& bus : st.buses) {
        bus.currentType = -1;
        bus.fadeGain = 1;
        bus.silentFrames = 0;
        bus.sleeping = false;
        bus.inputPeak = bus.outputPeak = bus.duckLevel = bus.chorusLowCut = 0;
        for (dsp::Svf& f : bus.chorusHighPass) f = dsp::Svf{};
        // The arena comes zeroed and every core writes only zeros into it while it is built, so
        // it stays all silent: the cores that can take their lines as cleared do.
        bus.arena.allocate(needed);
        dsp::FloatArena a = fromStart(bus);
        bus.hall.emplace(rate, a, true);
        a = fromStart(bus);
        bus.delay.emplace(rate, DelayCore::kSendMaxTime, a, true);
        a = fromStart(bus);
        dsp::modFxPrepare(bus.chorus, rate, &a);
        a = fromStart(bus);
        bus.tape.emplace(rate, a);
        a = fromStart(bus);
        bus.plate.emplace(rate, a);
        a = fromStart(bus);
        bus.shimmer.emplace(rate, a);
    }
}

std::uint64_t sendBusMemoryBytes(const SendBusState& st) {
    std::uint64_t floats = 0;
    for (const SendBus& bus : st.buses) floats += bus.arena.count();
    return floats * sizeof(float);
}

void deriveSendParams(EngineState& s, int b) {
    const SendEffect& fx = s.project().sends[b];
    BusContext c{.s = s, .bus = s.buses.buses[b], .fx = fx, .p = s.busPlayback, .base = kReturnTarget[b]};
    const BusRow& row = busRow(storedType(fx));
    if (row.derive != nullptr) row.derive(c);
}

void prepareSendBuses(EngineState& s) {
    s.buses.frameInCall = 0;
    for (int b = 0; b < kSendBuses; ++b) deriveSendParams(s, b);
}

void renderSendBus(EngineState& s, int b, float inLeft, float inRight, float& outLeft, float& outRight) {
    SendBusState& st = s.buses;
    SendBus& bus = st.buses[b];
    const SendEffect& fx = s.project().sends[b];
    const BusPlayback& p = s.busPlayback;

    // 1. Input peak.
    outLeft = outRight = 0;
    inLeft = dsp::sample(inLeft);
    inRight = dsp::sample(inRight);
    const float x = std::max(std::fabs(inLeft), std::fabs(inRight));
    bus.inputPeak = decayedPeak(bus.inputPeak, x);

    // 2-3. Type switch: the old type fades out over 20 ms, the new one starts empty and fades in.
    const std::int32_t wanted = storedType(fx);
    if (bus.currentType == -1) {
        bus.currentType = wanted;
        bus.fadeGain = 1;
    } else if (wanted != bus.currentType) {
        bus.fadeGain -= st.fadeStep;
        if (bus.fadeGain <= 0) {
            bus.fadeGain = 0;
            bus.currentType = wanted;
            if (const BusRow& row = busRow(wanted); row.clear != nullptr) row.clear(bus);
            for (dsp::Svf& f : bus.chorusHighPass) f.reset();
            bus.duckLevel = 0;
        }
    } else if (bus.fadeGain < 1) {
        bus.fadeGain = std::min(bus.fadeGain + st.fadeStep, 1.0f);
    }
    const bool changePending = wanted != bus.currentType;

    // 4. Sleep.
    if (bus.sleeping) {
        if (x < kSilence && !changePending) {
            bus.outputPeak = decayedPeak(bus.outputPeak, 0);
            s.meters.sendPeaks[b] = bus.outputPeak;
            s.meters.sendInputs[b] = bus.inputPeak;
            return;
        }
        bus.sleeping = false;
        bus.silentFrames = 0;
        if (const BusRow& row = busRow(bus.currentType); row.snap != nullptr) row.snap(bus);
    }

    // 5. The playing core.
    if (const BusRow& row = busRow(bus.currentType); row.frame != nullptr) {
        BusContext c{.s = s, .bus = bus, .fx = fx, .p = p, .base = kReturnTarget[b]};
        BusFrame f{.c = c,
                   .inLeft = inLeft,
                   .inRight = inRight,
                   .x = x,
                   .outLeft = outLeft,
                   .outRight = outRight,
                   .scale = row.outputScale};
        row.frame(f);
    }

    // 6. Sleep detection, only while the transport stands.
    if (x < kSilence && !s.transport.playing && !changePending && bus.fadeGain >= 1 &&
        std::max(std::fabs(outLeft), std::fabs(outRight)) < kSilence) {
        if (++bus.silentFrames >= st.sleepLimit[wanted]) bus.sleeping = true;
    } else {
        bus.silentFrames = 0;
    }

    // 7. Return.
    const float ret = busValue(p, kReturnTarget[b], fx.ret) * bus.fadeGain;
    outLeft *= ret;
    outRight *= ret;

    // 8. Output peak.
    bus.outputPeak = decayedPeak(bus.outputPeak, std::max(std::fabs(outLeft), std::fabs(outRight)));
    s.meters.sendPeaks[b] = bus.outputPeak;
    s.meters.sendInputs[b] = bus.inputPeak;
}

void sendBusesFrame(EngineState& s, float& left, float& right) {
    SendBusState& st = s.buses;
    if (st.frameInCall != 0 && st.frameInCall % kRefreshInterval == 0) {
        for (int b = 0; b < kSendBuses; ++b) deriveSendParams(s, b);
    }
    ++st.frameInCall;

    const FrameSums& sums = s.sums;
    float iLeft = 0, iRight = 0;
    renderSendBus(s, 0, sums.sendILeft, sums.sendIRight, iLeft, iRight);
    float iiInLeft = sums.sendIILeft, iiInRight = sums.sendIIRight;
    const float chain = busValue(s.busPlayback, kFxChainTarget, s.project().fxChain);
    if (chain > 0) {
        iiInLeft += chain * iLeft;
        iiInRight += chain * iRight;
    }
    float iiLeft = 0, iiRight = 0;
    renderSendBus(s, 1, iiInLeft, iiInRight, iiLeft, iiRight);
    left += iLeft + iiLeft;
    right += iRight + iiRight;
}

// The DELAY's DUCK of a bus.
constexpr int duckTarget(int b) { return kReturnTarget[b] + kDelayValues + 6; }

SendFrameValues sendFrameValues(const EngineState& s) {
    const Project& p = s.project();
    const BusPlayback& bus = s.busPlayback;
    SendFrameValues v;
    for (int b = 0; b < kSendBuses; ++b) {
        v.ret[b] = busValue(bus, kReturnTarget[b], p.sends[b].ret);
        v.duck[b] = busValue(bus, duckTarget(b), p.sends[b].delay.duck);
    }
    v.chain = busValue(bus, kFxChainTarget, p.fxChain);
    return v;
}

bool sendFrameReads(int target) {
    for (int b = 0; b < kSendBuses; ++b)
        if (target == kReturnTarget[b] || target == duckTarget(b)) return true;
    return target == kFxChainTarget;
}

void seeBusFrame(EngineState& s, int k) {
    RunScratch& run = s.run;
    s.transport.frames = run.frames[k];
    s.transport.stepPhase = run.stepPhase[k];
    const auto& values = run.values[k];
    for (int j = run.firstValue[kMaxTracks]; j < run.firstValue[kMaxTracks + 1]; ++j) *run.value[j] = values[j];
}

namespace {

using dsp::wide::Eight;
using dsp::wide::EightInts;
TARVEL_TARGET_BEGIN("avx2")

// maxOfMagnitudes over eight lanes.
inline Eight maxOfMagnitudes8(Eight a, Eight b) {
    const EightInts magnitude = EightInts{} + 0x7fffffff;
    return Eight(_mm256_max_ps(__m256(Eight((EightInts)b & magnitude)), __m256(Eight((EightInts)a & magnitude))));
}

// settledBusRun's inputs eight frames at a time, where the processor has the wider registers:
// each lane the four-frame loop's steps. Returns the frame where it stopped.
int busInputsWide(const float* inLeft, const float* inRight, float* l, float* r, float* x, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const Eight left = linerun::sample8(linerun::load8(inLeft + k));
        const Eight right = linerun::sample8(linerun::load8(inRight + k));
        linerun::store8(l + k, left);
        linerun::store8(r + k, right);
        linerun::store8(x + k, maxOfMagnitudes8(left, right));
    }
    return k;
}

// settledBusRun's outputs of a held return (`ret`, the fade in it) eight frames at a time, as
// busInputsWide; returns the frame where it stopped.
int busOutputsWide(float* outLeft, float* outRight, const float* x, float outputScale, float ret,
                   std::int32_t* silent, float* level, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const Eight oL = linerun::load8(outLeft + k) * outputScale, oR = linerun::load8(outRight + k) * outputScale;
        const EightInts quiet = (linerun::load8(x + k) < kSilence) & (maxOfMagnitudes8(oL, oR) < kSilence);
        std::memcpy(silent + k, &quiet, sizeof quiet);
        const Eight left = oL * ret, right = oR * ret;
        linerun::store8(level + k, maxOfMagnitudes8(left, right));
        linerun::store8(outLeft + k, left);
        linerun::store8(outRight + k, right);
    }
    return k;
}

TARVEL_TARGET_END

// One bus over a run whose every frame is plain: its type settled and faded in, awake, and
// unable to fall asleep (a playing transport, or too few silent frames to reach the limit). Each
// frame is renderSendBus's with the steps it skips left out: the inputs first, the core over all
// frames, then the returns, the silent count and both peaks.
template <class CoreRun>
void settledBusRun(EngineState& s, int b, const float* inLeft, const float* inRight, const SendFrameValues* values,
                   bool held, float* outLeft, float* outRight, int n, float outputScale, CoreRun&& coreRun) {
    SendBus& bus = s.buses.buses[b];
    // The frames past the run cleared one by one: a run mostly has none, where clearing all three
    // arrays at once took string stores that are slow to start.
    alignas(16) float l[kRunFrames], r[kRunFrames], x[kRunFrames];
    for (int k = n; k < kRunFrames; ++k) l[k] = r[k] = x[k] = 0;
    float inputPeak = bus.inputPeak, outputPeak = bus.outputPeak;
    // The inputs eight or four frames at a time; only the peaks go frame by frame.
    int whole = dsp::kAvx2 ? busInputsWide(inLeft, inRight, l, r, x, n) : 0;
    for (; whole + 4 <= n; whole += 4) {
        const dsp::Four left = linerun::sample4(dsp::load4(inLeft + whole));
        const dsp::Four right = linerun::sample4(dsp::load4(inRight + whole));
        dsp::store4(l + whole, left);
        dsp::store4(r + whole, right);
        dsp::store4(x + whole, maxOfMagnitudes(left, right));
    }
    for (int k = whole; k < n; ++k) {
        l[k] = dsp::sample(inLeft[k]);
        r[k] = dsp::sample(inRight[k]);
        x[k] = std::max(std::fabs(l[k]), std::fabs(r[k]));
    }
    for (int k = 0; k < n; ++k) outLeft[k] = outRight[k] = 0;
    coreRun(l, r, x, outLeft, outRight);
    const float fade = bus.fadeGain;
    const bool counting = !s.transport.playing;
    std::int32_t silentFrames = counting ? bus.silentFrames : 0;
    alignas(16) float level[kRunFrames];
    alignas(16) std::int32_t silent[kRunFrames];
    const int wide = dsp::kAvx2 && held
                         ? busOutputsWide(outLeft, outRight, x, outputScale, values[0].ret[b] * fade, silent, level, n)
                         : 0;
    for (int k = wide; k + 4 <= n; k += 4) {
        const dsp::Four scale = {outputScale, outputScale, outputScale, outputScale};
        const dsp::Four oL = dsp::load4(outLeft + k) * scale, oR = dsp::load4(outRight + k) * scale;
        const dsp::FourInts quiet = (dsp::load4(x + k) < kSilence) & (maxOfMagnitudes(oL, oR) < kSilence);
        std::memcpy(silent + k, &quiet, sizeof quiet);
        const dsp::Four ret = (held ? dsp::Four{} + values[0].ret[b]
                                    : dsp::Four{values[k].ret[b], values[k + 1].ret[b], values[k + 2].ret[b],
                                                values[k + 3].ret[b]}) *
                              fade;
        const dsp::Four left = oL * ret, right = oR * ret;
        dsp::store4(level + k, maxOfMagnitudes(left, right));
        dsp::store4(outLeft + k, left);
        dsp::store4(outRight + k, right);
    }
    for (int k = n / 4 * 4; k < n; ++k) {
        float oL = outLeft[k] * outputScale, oR = outRight[k] * outputScale;
        silent[k] = x[k] < kSilence && std::max(std::fabs(oL), std::fabs(oR)) < kSilence ? -1 : 0;
        const float ret = values[held ? 0 : k].ret[b] * fade;
        oL *= ret;
        oR *= ret;
        level[k] = std::max(std::fabs(oL), std::fabs(oR));
        outLeft[k] = oL;
        outRight[k] = oR;
    }
    // The two peaks' recursions side by side, so their latencies overlap, four frames a step. Four
    // levels (none NaN) at or below a peak's fourth decay, that decay at or above the threshold
    // (so are the three before it), leave each frame's peak its decay: the frames only chain
    // the products. Otherwise the four go frame by frame.
    const auto fourPeaks = [](float& peak, const float* levels) {
        const float c1 = peak * 0.9995f, c2 = c1 * 0.9995f, c3 = c2 * 0.9995f, c4 = c3 * 0.9995f;
        if (c4 >= 1e-20f && _mm_movemask_ps(__m128(dsp::load4(levels) <= c4)) == 15) {
            peak = c4;
            return;
        }
        for (int j = 0; j < 4; ++j) peak = decayedPeak(peak, levels[j]);
    };
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        fourPeaks(inputPeak, x + k);
        fourPeaks(outputPeak, level + k);
    }
    for (; k < n; ++k) {
        inputPeak = decayedPeak(inputPeak, x[k]);
        outputPeak = decayedPeak(outputPeak, level[k]);
    }
    if (counting)
        for (k = 0; k < n; ++k) silentFrames = silent[k] != 0 ? silentFrames + 1 : 0;
    bus.silentFrames = silentFrames;
    bus.inputPeak = inputPeak;
    bus.outputPeak = outputPeak;
    s.meters.sendPeaks[b] = outputPeak;
    s.meters.sendInputs[b] = inputPeak;
}

// A run the cores take whole: longer ones would go frame by frame.
static_assert(kRunFrames <= HallCore::kMaxRun && kRunFrames <= DelayCore::kMaxRun);

// A stopped transport counts the bus's silent frames; a run still goes whole when none of its
// frames can reach the sleep limit (a song's tail, mostly).
bool settled(const EngineState& s, int b, int n) {
    const SendBus& bus = s.buses.buses[b];
    return bus.currentType != -1 && bus.currentType == storedType(s.project().sends[b]) && bus.fadeGain >= 1 &&
           !bus.sleeping && (s.transport.playing || bus.silentFrames + n < s.buses.sleepLimit[bus.currentType]);
}

void busRun(EngineState& s, int b, const float* inLeft, const float* inRight, const SendFrameValues* values,
            bool held, bool moving, float* outLeft, float* outRight, int n) {
    SendBus& bus = s.buses.buses[b];
    if (!settled(s, b, n)) {
        for (int k = 0; k < n; ++k) {
            if (moving) seeBusFrame(s, k);
            renderSendBus(s, b, inLeft[k], inRight[k], outLeft[k], outRight[k]);
        }
        return;
    }
    const SendBusState& st = s.buses;
    const float scale = busRow(bus.currentType).outputScale;
    const auto framed = [n](auto& core) {
        return [&core, n](const float* l, const float* r, const float*, float* oL, float* oR) {
            for (int k = 0; k < n; ++k) core.frame(l[k], r[k], oL[k], oR[k]);
        };
    };
    switch (FxType(bus.currentType)) {
        case FxType::DELAY: {
            DelayCore& core = *bus.delay;
            settledBusRun(s, b, inLeft, inRight, values, held, outLeft, outRight, n, 1.0f,
                          [&](const float* l, const float* r, const float* x, float* oL, float* oR) {
                              core.run(l, r, oL, oR, n);
                              // A held duck of none (nearly always) leaves only the scale, four
                              // frames a step, and the duck's level at 0.
                              if (held && !(values[0].duck[b] > 0)) {
                                  dsp::scalePair(oL, oR, scale, n);
                                  if (n > 0) bus.duckLevel = 0;
                                  return;
                              }
                              for (int k = 0; k < n; ++k) {
                                  oL[k] *= scale;
                                  oR[k] *= scale;
                                  const float duck = values[held ? 0 : k].duck[b];
                                  if (duck > 0) {
                                      const float c = x[k] > bus.duckLevel ? st.duckRise : st.duckFall;
                                      bus.duckLevel = dsp::flush(bus.duckLevel + c * (x[k] - bus.duckLevel));
                                      const float power = -18.0f * std::min(duck, 1.0f) *
                                                          std::min(20.0f * bus.duckLevel, 1.0f) / 20.0f;
                                      if (!(power == bus.duckPower)) {
                                          bus.duckPower = power;
                                          bus.duckGain = std::pow(10.0f, power);
                                      }
                                      oL[k] *= bus.duckGain;
                                      oR[k] *= bus.duckGain;
                                  } else {
                                      bus.duckLevel = 0;
                                  }
                              }
                          });
            break;
        }
        case FxType::TAPE_ECHO:
            settledBusRun(s, b, inLeft, inRight, values, held, outLeft, outRight, n, scale, framed(*bus.tape));
            break;
        case FxType::HALL:
            settledBusRun(s, b, inLeft, inRight, values, held, outLeft, outRight, n, scale,
                          [&](const float* l, const float* r, const float*, float* oL, float* oR) {
                              bus.hall->run(l, r, oL, oR, n);
                          });
            break;
        case FxType::PLATE:
            settledBusRun(s, b, inLeft, inRight, values, held, outLeft, outRight, n, scale, framed(*bus.plate));
            break;
        case FxType::SHIMMER:
            settledBusRun(s, b, inLeft, inRight, values, held, outLeft, outRight, n, scale, framed(*bus.shimmer));
            break;
        case FxType::CHORUS:
            settledBusRun(s, b, inLeft, inRight, values, held, outLeft, outRight, n, 1.0f,
                          [&](const float* l, const float* r, const float*, float* oL, float* oR) {
                              for (int k = 0; k < n; ++k) {
                                  oL[k] = l[k];
                                  oR[k] = r[k];
                                  if (bus.chorusLowCut > 20.5f) {
                                      oL[k] = bus.chorusHighPass[0].highPass(oL[k]);
                                      oR[k] = bus.chorusHighPass[1].highPass(oR[k]);
                                  }
                                  dsp::modFxFrame(bus.chorus, oL[k], oR[k]);
                              }
                          });
            break;
        default:
            settledBusRun(s, b, inLeft, inRight, values, held, outLeft, outRight, n, 1.0f,
                          [](const float*, const float*, const float*, float*, float*) {});
            break;
    }
}

}  // namespace

void sendBusesRun(EngineState& s, const float* iLeft, const float* iRight, float* iiLeft, float* iiRight,
                  const SendFrameValues* values, bool held, bool moving, float* wetLeft, float* wetRight, int n) {
    float outILeft[kRunFrames], outIRight[kRunFrames], outIILeft[kRunFrames], outIIRight[kRunFrames];
    busRun(s, 0, iLeft, iRight, values, held, moving, outILeft, outIRight, n);
    if (held) {
        if (const float chain = values[0].chain; chain > 0)
            for (int k = 0; k < n; ++k) {
                iiLeft[k] += chain * outILeft[k];
                iiRight[k] += chain * outIRight[k];
            }
    } else {
        for (int k = 0; k < n; ++k) {
            const float chain = values[k].chain;
            if (chain > 0) {
                iiLeft[k] += chain * outILeft[k];
                iiRight[k] += chain * outIRight[k];
            }
        }
    }
    busRun(s, 1, iiLeft, iiRight, values, held, moving, outIILeft, outIIRight, n);
    for (int k = 0; k < n; ++k) {
        float left = 0, right = 0;
        left += outILeft[k] + outIILeft[k];
        right += outIRight[k] + outIIRight[k];
        wetLeft[k] = left;
        wetRight[k] = right;
    }
}

}  // namespace kelvo
