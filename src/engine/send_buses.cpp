// The send buses: resolving their values, the type switch with its fades, sleep, ducking and returns.
#include "engine/send_buses.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_state.h"
#include "engine/playback_modulation.h"
#include "engine/playback_values.h"

namespace kelvo {

namespace {

enum BusType : std::int32_t { kDelay = 0, kTape = 1, kHall = 2, kPlate = 3, kShimmer = 4, kChorus = 5 };

constexpr int kFxChainTarget = 79;
constexpr int kReturnTarget[kSendBuses] = {80, 121};  // each bus's values follow its return
// Offsets from the return target of each type's first value.
constexpr int kDelayValues = 1, kTapeValues = 8, kHallValues = 14, kPlateValues = 21, kShimmerValues = 29,
              kChorusValues = 36;

constexpr float kOutputScale[kBusOff + 1] = {0.6f, 0.41f, 0.55f, 0.5f, 0.71f, 1.0f, 0.0f};
constexpr float kSilence = 1e-7f;
constexpr std::uint32_t kRefreshInterval = 32;

float decayedPeak(float peak, float level) {
    const float decayed = peak * 0.9995f;
    return std::max(level, decayed < 1e-20f ? 0.0f : decayed);
}

std::int32_t storedType(const SendEffect& fx) { return std::min<std::int32_t>(fx.type, kBusOff); }

// Resolves the values of one type, in their target order.
template <std::size_t N>
void resolveAll(const BusPlayback& p, int first, float* const (&fields)[N]) {
    for (std::size_t k = 0; k < N; ++k) *fields[k] = busValue(p, first + int(k), *fields[k]);
}

void clearCore(SendBus& bus, std::int32_t type) {
    switch (type) {
        case kDelay: bus.delay->clear(); break;
        case kTape: bus.tape->clear(); break;
        case kHall: bus.hall->clear(); break;
        case kPlate: bus.plate->clear(); break;
        case kShimmer: bus.shimmer->clear(); break;
        case kChorus: dsp::modFxClear(bus.chorus); break;
        default: break;
    }
}

void snapCore(SendBus& bus, std::int32_t type) {
    switch (type) {
        case kDelay: bus.delay->requestSnap(); break;
        case kTape: bus.tape->requestSnap(); break;
        case kHall: bus.hall->requestSnap(); break;
        case kPlate: bus.plate->requestSnap(); break;
        case kShimmer: bus.shimmer->requestSnap(); break;
        case kChorus: bus.chorus.wake = true; break;
        default: break;
    }
}

// A fresh view of the bus's storage from its start: every core's lines begin there.
dsp::FloatArena fromStart(const SendBus& bus) { return bus.arena.arena(); }

}  // namespace

void constructSendBuses(SendBusState& st, double rate) {
    const float fs = dsp::coreRate(rate);
    st.fadeStep = 1.0f / (0.02f * fs);
    st.duckRise = dsp::onePole(0.005f, fs);
    st.duckFall = dsp::onePole(0.2f, fs);
    for (std::int32_t type = 0; type <= kBusOff; ++type) {
        const double seconds = type == kDelay || type == kTape ? 4.2 : type == kChorus ? 0.1 : 1.0;
        st.sleepLimit[type] = std::int32_t(seconds * fs);
    }
    st.frameInCall = 0;

    dsp::FloatArena chorusCount;
    dsp::ModFx sizing;
    dsp::modFxPrepare(sizing, rate, &chorusCount);
    const std::size_t needed = std::max({HallCore::floatsNeeded(rate), DelayCore::floatsNeeded(rate, DelayCore::kSendMaxTime),
                                         chorusCount.used, TapeEchoCore::floatsNeeded(rate),
                                         PlateCore::floatsNeeded(rate), ShimmerCore::floatsNeeded(rate)});
    for (SendBus& bus : st.buses) {
        bus.currentType = -1;
        bus.fadeGain = 1;
        bus.silentFrames = 0;
        bus.sleeping = false;
        bus.inputPeak = bus.outputPeak = bus.duckLevel = bus.chorusLowCut = 0;
        for (dsp::Svf& f : bus.chorusHighPass) f = dsp::Svf{};
        bus.arena.allocate(needed);
        dsp::FloatArena a = fromStart(bus);
        bus.hall.emplace(rate, a);
        a = fromStart(bus);
        bus.delay.emplace(rate, DelayCore::kSendMaxTime, a);
        a = fromStart(bus);
        dsp::modFxPrepare(bus.chorus, rate, &a);
        a = fromStart(bus);
        bus.tape.emplace(rate, a);
        a = fromStart(bus);
        bus.plate.emplace(rate, a);
        a = fromStart(bus);
        bus.shimmer.emplace(rate, a);
        // The cores cleared only their own lines; the arena starts all silent.
        dsp::FloatArena all = fromStart(bus);
        std::fill_n(all.take(needed), needed, 0.0f);
    }
}

std::uint64_t sendBusMemoryBytes(const SendBusState& st) {
    std::uint64_t floats = 0;
    for (const SendBus& bus : st.buses) floats += bus.arena.count();
    return floats * sizeof(float);
}

void deriveSendParams(EngineState& s, int b) {
    const Project& project = s.project();
    const SendEffect& fx = project.sends[b];
    const BusPlayback& p = s.busPlayback;
    SendBus& bus = s.buses.buses[b];
    const int base = kReturnTarget[b];
    switch (storedType(fx)) {
        case kDelay: {
            DelayValues v = fx.delay;
            float* const fields[] = {&v.time, &v.feedback, &v.pingPong, &v.lowCut, &v.highCut, &v.wow, &v.duck};
            resolveAll(p, base + kDelayValues, fields);
            bus.delay->setValues(v, project.bpm);
            break;
        }
        case kTape: {
            TapeValues v = fx.tape;
            float* const fields[] = {&v.rate, &v.intensity, &v.tone, &v.wow, &v.age, &v.spring};
            resolveAll(p, base + kTapeValues, fields);
            bus.tape->setValues(v, project.bpm);
            break;
        }
        case kHall: {
            HallValues v = fx.hall;  // size has no target
            float* const fields[] = {&v.decay, &v.predelay, &v.damping, &v.mod, &v.width, &v.lowCut, &v.highCut};
            resolveAll(p, base + kHallValues, fields);
            bus.hall->setValues(v);
            break;
        }
        case kPlate: {
            PlateValues v = fx.plate;
            float* const fields[] = {&v.decay, &v.predelay, &v.diffusion, &v.damping,
                                     &v.mod,   &v.width,    &v.lowCut,    &v.gate};
            resolveAll(p, base + kPlateValues, fields);
            bus.plate->setValues(v);
            break;
        }
        case kShimmer: {
            ShimmerValues v = fx.shimmer;
            float* const fields[] = {&v.decay, &v.shimmer, &v.bloom, &v.tone, &v.mod, &v.lowCut, &v.freeze};
            resolveAll(p, base + kShimmerValues, fields);
            bus.shimmer->setValues(v);
            break;
        }
        case kChorus: {
            ChorusValues v = fx.chorus;
            float* const fields[] = {&v.rate, &v.depth, &v.width, &v.tone, &v.lowCut};
            resolveAll(p, base + kChorusValues, fields);
            dsp::ModFx& m = bus.chorus;
            m.type = v.mode == 1 ? std::uint8_t(dsp::ModFxType::ENSEMBLE) : std::uint8_t(dsp::ModFxType::CHORUS);
            m.rate = v.rate;
            m.depth = v.depth;
            m.width = v.width;
            m.tone = v.tone;
            m.feedback = 0;
            m.mix = 1;
            m.stages = 12;
            if (v.lowCut != bus.chorusLowCut) {
                bus.chorusLowCut = v.lowCut;
                const float fs = float(s.rate);
                const float hz = dsp::bounded(v.lowCut, 10.0f, 0.45f * fs);  // NaN reads as 10 Hz
                for (dsp::Svf& f : bus.chorusHighPass) f.design(hz, fs, 1.706f);
            }
            break;
        }
        default: break;
    }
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
            clearCore(bus, wanted);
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
        snapCore(bus, bus.currentType);
    }

    // 5. The playing core.
    switch (bus.currentType) {
        case kDelay: {
            bus.delay->frame(inLeft, inRight, outLeft, outRight);
            outLeft *= kOutputScale[kDelay];
            outRight *= kOutputScale[kDelay];
            const float duck = busValue(p, kReturnTarget[b] + kDelayValues + 6, fx.delay.duck);
            if (duck > 0) {
                const float c = x > bus.duckLevel ? st.duckRise : st.duckFall;
                bus.duckLevel = dsp::flush(bus.duckLevel + c * (x - bus.duckLevel));
                const float gain = std::pow(10.0f, -18.0f * std::min(duck, 1.0f) * std::min(20.0f * bus.duckLevel, 1.0f) / 20.0f);
                outLeft *= gain;
                outRight *= gain;
            } else {
                bus.duckLevel = 0;
            }
            break;
        }
        case kTape:
            bus.tape->frame(inLeft, inRight, outLeft, outRight);
            break;
        case kHall:
            bus.hall->frame(inLeft, inRight, outLeft, outRight);
            break;
        case kPlate:
            bus.plate->frame(inLeft, inRight, outLeft, outRight);
            break;
        case kShimmer:
            bus.shimmer->frame(inLeft, inRight, outLeft, outRight);
            break;
        case kChorus:
            outLeft = inLeft;
            outRight = inRight;
            if (bus.chorusLowCut > 20.5f) {
                outLeft = bus.chorusHighPass[0].highPass(outLeft);
                outRight = bus.chorusHighPass[1].highPass(outRight);
            }
            dsp::modFxFrame(bus.chorus, outLeft, outRight);
            break;
        default: break;
    }
    if (bus.currentType >= kTape && bus.currentType <= kShimmer) {
        outLeft *= kOutputScale[bus.currentType];
        outRight *= kOutputScale[bus.currentType];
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

}  // namespace kelvo
