// A send bus's values at the playhead, the per-type picture shapes, and the send picture's motion.
#include <algorithm>
#include <cmath>

#include "display/core/display.h"
#include "display/motion/motion.h"
#include "display/pages/page_drawer.h"
#include "engine/telemetry.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/targets.h"

namespace kelvo::display {
namespace {

// Works out what a send bus sounds like right now and animates the picture from it. sendValues
// copies the stored effect and lays automation over it, sendShape reduces the result to ten
// numbers for a given effect type, and updateSend moves springs toward those numbers, samples the
// input levels and advances the looping phases. The order inside updateSend matters, because the
// phase speeds read the springs and levels updated just before. The slot numbers written by
// sendShape are read again by index in updateSend, so the two must change together.
constexpr int kBusValues = 41;
// The three target constants form one run: 79 for the chain, 80 to 120 for the first bus and 121
// to 161 for the second.
constexpr int kFxChainTarget = 79;
constexpr int kBusITargetFirst = 80;
constexpr int kBusIITargetFirst = 121;
constexpr std::uint8_t kShimmer = 4;

// The bus's automatable values in target order.
std::array<float*, kBusValues> busFields(SendEffect& e) {
    // The position in this list is the target number minus the bus's first target, so reordering
    // would send automation to the wrong value. The pointers lead into the effect passed in and
    // are valid only as long as it is. Choices such as sync, heads and mode are absent and keep
    // their stored setting.
    return {&e.ret,           &e.delay.time,     &e.delay.feedback,  &e.delay.pingPong,
            &e.delay.lowCut,  &e.delay.highCut,  &e.delay.wow,       &e.delay.duck,
            &e.tape.rate,     &e.tape.intensity, &e.tape.tone,       &e.tape.wow,
            &e.tape.age,      &e.tape.spring,    &e.hall.decay,      &e.hall.predelay,
            &e.hall.damping,  &e.hall.mod,       &e.hall.width,      &e.hall.lowCut,
            &e.hall.highCut,  &e.plate.decay,    &e.plate.predelay,  &e.plate.diffusion,
            &e.plate.damping, &e.plate.mod,      &e.plate.width,     &e.plate.lowCut,
            &e.plate.gate,    &e.shimmer.decay,  &e.shimmer.shimmer, &e.shimmer.bloom,
            &e.shimmer.tone,  &e.shimmer.mod,    &e.shimmer.lowCut,  &e.shimmer.freeze,
            &e.chorus.rate,   &e.chorus.depth,   &e.chorus.width,    &e.chorus.tone,
            &e.chorus.lowCut};
}

// Clamped to lo..hi; non-finite or below lo gives the fallback.
float clampFb(float v, float lo, float hi, float fallback) {
    // Too low or non-finite gives the fallback, while too high gives the upper limit.
    if (!std::isfinite(v) || v < lo) return fallback;
    return v > hi ? hi : v;
}
float clampZero(float v, float lo, float hi) { return clampFb(v, lo, hi, lo); }

// A logarithmic frequency position: 0 below `low`, then clamped to 0..1.
float logPosition(float f, float low, float high, float lnRatio) {
    if (!std::isfinite(f) || f < low) return 0;
    // lnRatio must be the natural log of high / low. With 20 to 2000, a frequency of 200 lands at
    // 0.5.
    return clamp01(std::log(std::min(f, high) / low) / lnRatio);
}

// A missing or tiny length counts as 0.6 beats (0.6 s at 60 BPM, 0.3 s at 120).
float beatsToSeconds(float beats, float bpm) {
    if (!std::isfinite(beats) || beats < 0.01f) return 0.6f * 60 / bpm;
    return std::min(beats, 64.0f) * 60 / bpm;
}

// A step is a quarter of a beat, so 0.25 cycles per step make one beat. The floor prevents a
// division by zero.
float syncedBeats(int sync) { return 0.25f / std::max(syncCyclesPerStep(sync), 0.001f); }

// highest is the number of the furthest head switched on, counted from 1; it divides the base time
// in sendShape.
struct TapeHeads {
    bool on[3];
    int highest;
};
constexpr TapeHeads kTapeHeads[7] = {
    {{true, false, false}, 1}, {{false, true, false}, 2}, {{false, false, true}, 3}, {{true, true, false}, 2},
    {{true, false, true}, 3},  {{false, true, true}, 3},  {{true, true, true}, 3},
};

std::uint8_t storedType(const Project& project, int bus) {
    const std::uint8_t type = project.sends[bus & 1].type;
    // Types above 5 collapse to 6, for which sendShape leaves all ten numbers at 0.
    return type <= 5 ? type : 6;
}

bool frozenShimmer(const Project& project, int bus, const Telemetry* telemetry) {
    // Freeze is read with automation applied, so a lane can freeze the bus too. The type test
    // comes first and spares other effects the lane lookup.
    return storedType(project, bus) == kShimmer && sendValues(project, bus, telemetry).effect.shimmer.freeze > 0.5f;
}

float wrap01(float v) { return v - std::floor(v); }

}  // namespace

SendValues sendValues(const Project& project, int bus, const Telemetry* telemetry) {
    bus &= 1;
    SendValues s;
    s.effect = project.sends[bus];
    s.chain = clampLo(project.fxChain, 0, 1);
    // Automation counts only while playing; otherwise the stored settings are the answer.
    if (!telemetry || !telemetry->playing) return s;
    const double position = playheadSteps(*telemetry);
    // Must follow the copy into s.effect: writing through these pointers is what changes the
    // result.
    std::array<float*, kBusValues> fields = busFields(s.effect);
    std::array<bool, kBusValues> set{};
    bool chainSet = false;
    // Each bus has eight lanes of its own, 128 to 135 and 136 to 143.
    const int firstLane = bus == 0 ? 128 : 136;
    for (int lane = firstLane; lane < firstLane + 8; ++lane) {
        const AutomationLane& l = project.lanes[lane];
        // Lanes store the target plus one, so a stored 0 becomes -1 and is rejected below.
        const int target = static_cast<int>(l.target) - 1;
        if (!l.enabled || target < 64 || target > 161) continue;
        if (target == kFxChainTarget) {
            // Only the first bus's lanes may move the chain, and the first usable one wins. For
            // the second bus the chain keeps its stored value.
            if (bus != 0 || chainSet) continue;
            const float v = laneValueAt(project, lane, position);
            const param::Info* info = automation::targetInfo(target);
            if (!std::isfinite(v) || !info) continue;
            s.chain = clamp01(param::fromNormalized(*info, v));
            chainSet = true;
            continue;
        }
        const int k = target - (bus == 0 ? kBusITargetFirst : kBusIITargetFirst);
        // Skips targets outside this bus and values an earlier lane has already set. Target 121 on
        // the second bus gives k = 0, the return level.
        if (k < 0 || k >= kBusValues || set[k]) continue;
        const float v = laneValueAt(project, lane, position);
        if (!std::isfinite(v)) continue;
        const param::Info* info = automation::targetInfo(target);
        if (!info) continue;
        *fields[k] = param::fromNormalized(*info, v);
        // Marked only after the value and its info proved usable, so a failed lane leaves the
        // target open for a later one.
        set[k] = true;
    }
    return s;
}

void sendShape(const SendValues& values, std::uint8_t type, float shape[10], float bpm) {
    // Clearing first means slots that a type does not use read as 0.
    for (int i = 0; i < 10; ++i) shape[i] = 0;
    bpm = clampOr(bpm, 20, 400, 20);
    const SendEffect& e = values.effect;
    switch (type) {
        case 0: {
            const DelayValues& d = e.delay;
            // A sync setting other than 0 replaces the free time.
            shape[0] = beatsToSeconds(d.sync != 0 ? syncedBeats(d.sync) : d.time, bpm);
            shape[1] = clampZero(d.feedback, 0, 0.95f);
            shape[2] = clampZero(d.pingPong, 0, 1);
            shape[3] = logPosition(d.lowCut, 20, 2000, 4.6051702f);
            shape[4] = logPosition(d.highCut, 500, 20000, 3.6888795f);
            shape[5] = clampZero(d.wow, 0, 1);
            shape[6] = clampZero(d.duck, 0, 1);
            break;
        }
        case 1: {
            const TapeValues& t = e.tape;
            const TapeHeads& heads = kTapeHeads[std::min<int>(t.heads, 6)];
            const float base = t.sync != 0 ? beatsToSeconds(syncedBeats(t.sync), bpm) : 0.5f;
            // The time is shared out by the furthest active head and shortened by a faster rate:
            // 0.5 s with head 2 and rate 1 gives 0.25 s.
            shape[0] = base / static_cast<float>(heads.highest) / clampFb(t.rate, 0.5f, 2, 0.5f);
            shape[1] = clampZero(t.intensity, 0, 1.1f);
            for (int h = 0; h < 3; ++h) shape[2 + h] = heads.on[h] ? 1.0f : 0.0f;
            shape[5] = std::isfinite(t.tone) && t.tone >= -1 ? (std::min(t.tone, 1.0f) + 1) / 2 : 0.0f;
            shape[6] = clampZero(t.wow, 0, 1);
            shape[7] = clampZero(t.age, 0, 1);
            shape[8] = clampZero(t.spring, 0, 1);
            // Rate on a logarithmic scale from 0.5 to 2, so the normal rate of 1 sits at 0.5.
            shape[9] = std::isfinite(t.rate) && t.rate >= 0.5f
                           ? clamp01(std::log(std::min(t.rate, 2.0f) * 2) / 1.3862944f)
                           : 0.0f;
            break;
        }
        case 2: {
            const HallValues& h = e.hall;
            // An exponential curve from 0.25 at decay 0 to 18 at decay 1; halfway gives about 2.1.
            shape[0] =
                std::isfinite(h.decay) && h.decay >= 0 ? 0.25f * std::pow(72.0f, std::min(h.decay, 1.0f)) : 0.25f;
            shape[1] = clampZero(h.size, 0, 1);
            shape[2] = clampZero(h.predelay, 0, 0.25f);
            shape[3] = clampZero(h.damping, 0, 1);
            shape[4] = clampZero(h.mod, 0, 1);
            shape[5] = clampZero(h.width, 0, 1);
            shape[6] = logPosition(h.lowCut, 20, 2000, 4.6051702f);
            shape[7] = logPosition(h.highCut, 1000, 20000, 2.9957323f);
            break;
        }
        case 3: {
            const PlateValues& p = e.plate;
            shape[0] = clampFb(p.decay, 0.3f, 10, 0.3f);
            shape[1] = clampZero(p.predelay, 0, 0.25f);
            // Stretches the range 0.3 to 0.8 over 0 to 1.
            shape[2] =
                std::isfinite(p.diffusion) && p.diffusion >= 0.3f ? (std::min(p.diffusion, 0.8f) - 0.3f) * 2 : 0.0f;
            shape[3] = clampZero(p.damping, 0, 1);
            shape[4] = clampZero(p.mod, 0, 1);
            shape[5] = clampZero(p.width, 0, 1);
            shape[6] = logPosition(p.lowCut, 20, 2000, 4.6051702f);
            shape[7] = clampZero(p.gate, 0, 0.6f);
            break;
        }
        case 4: {
            const ShimmerValues& s = e.shimmer;
            static constexpr float kShift[5] = {12, 7, 19, 24, -12};
            shape[0] = clampFb(s.decay, 1, 30, 1);
            shape[1] = clampZero(s.shimmer, 0, 1);
            shape[2] = clampZero(s.bloom, 0, 1);
            shape[3] = clampZero(s.tone, 0, 1);
            shape[4] = clampZero(s.mod, 0, 1);
            shape[5] = logPosition(s.lowCut, 20, 2000, 4.6051702f);
            shape[6] = clampZero(s.freeze, 0, 1);
            // A pitch index above 4 uses the last entry.
            shape[7] = kShift[std::min<int>(s.pitch, 4)];
            break;
        }
        case 5: {
            const ChorusValues& c = e.chorus;
            shape[0] = logPosition(c.rate, 0.02f, 10, 6.214608f);
            shape[1] = clampZero(c.depth, 0, 1);
            shape[2] = clampZero(c.width, 0, 1);
            shape[3] = clampZero(c.tone, 0, 1);
            shape[4] = logPosition(c.lowCut, 20, 1000, 3.912023f);
            shape[5] = c.mode == 1 ? 3.0f : 2.0f;
            break;
        }
        default: break;
    }
}

float sendLevel(float x) {
    const float v = clampOr(x, 0, 4, 0);
    // A decibel scale where -48 dB is 0 and -12 dB is 1, so -24 dB gives 0.67. The floor keeps the
    // logarithm finite for silence.
    return clamp01((20 * std::log10(std::max(v, 0.003981f)) + 48) / 36);
}

void Display::updateSend(const State& state, float dt) {
    SendMotion& sm = motion_.send;
    const int bus = state.fx && state.fx->send > 0 ? 1 : 0;
    std::uint8_t type = 6;
    // The type comes from the shown effects state, not from sendValues; without that state it
    // stays 6.
    if (state.fx) type = std::min<std::uint8_t>(bus == 0 ? state.fx->typeI : state.fx->typeII, 6);
    SendValues values;
    if (state.project) {
        values = sendValues(*state.project, bus, state.telemetry);
    } else {
        values.effect.type = type;
        values.chain = 0;
    }
    // When the other bus comes into view the springs jump to its values; moving there gradually
    // would show a change that never happened.
    const bool same = sm.slot == bus;
    sm.slot = bus;
    const float bpm = state.project ? state.project->bpm : 120.0f;
    const SpringCoefficients weightStep = springCoefficients(dt, 0.45f, 1);
    const SpringCoefficients valueStep = springCoefficients(dt, 0.32f, 0.86f);
    // All seven types are followed, not just the selected one, so both pictures are ready while
    // their weights cross over.
    for (int i = 0; i <= 6; ++i) {
        float shape[10];
        sendShape(values, static_cast<std::uint8_t>(i), shape, bpm);
        const float weight = i == type ? 1.0f : 0.0f;
        if (same) {
            springStep(sm.weight[i], weight, weightStep);
            for (int j = 0; j < 10; ++j) springStep(sm.values[i][j], shape[j], valueStep);
        } else {
            sm.weight[i] = Spring{weight, 0};
            // A jump writes the value directly, so non-finite numbers are replaced here before
            // they reach the spring.
            for (int j = 0; j < 10; ++j) sm.values[i][j] = Spring{std::isfinite(shape[j]) ? shape[j] : 0.0f, 0};
        }
    }
    if (same) {
        springStep(sm.ret, values.effect.ret, valueStep);
        springStep(sm.chain, values.chain, valueStep);
    } else {
        sm.ret = Spring{std::isfinite(values.effect.ret) ? values.effect.ret : 0.0f, 0};
        sm.chain = Spring{std::isfinite(values.chain) ? values.chain : 0.0f, 0};
    }

    static const Telemetry empty{};
    const Telemetry& tm = state.telemetry ? *state.telemetry : empty;
    if (dt > 0) {
        constexpr float kSample = 1.0f / 30;
        // A microsecond of slack so that float sums of frame times still give 30 a second.
        constexpr float kDue = kSample - 0.000001f;
        // Looked up once per frame, since the answer holds for all samples taken below.
        const bool frozen[2] = {state.project && frozenShimmer(*state.project, 0, state.telemetry),
                                state.project && frozenShimmer(*state.project, 1, state.telemetry)};
        sm.clock += dt;
        int samples = 0;
        while (sm.clock >= kDue && samples < 30) {
            // A sample can be due slightly early because of the slack, so the clock is kept from
            // going below 0.
            sm.clock = std::max(sm.clock - kSample, 0.0f);
            ++samples;
            // Both buses are recorded whichever is shown, so the history is there after a switch.
            // A frozen bus keeps its history still.
            for (int n = 0; n < 2; ++n) {
                if (frozen[n]) continue;
                // The cast to eight bits wraps the index from 255 back to 0.
                sm.head[n] = static_cast<std::uint8_t>(sm.head[n] + 1);
                sm.input[n][sm.head[n]] = sendLevel(tm.sendInputs[n]);
            }
        }
        // After 30 samples in one frame the remaining backlog is dropped rather than carried over.
        if (sm.clock >= kDue) sm.clock = 0;
    }
    sm.wet = sendLevel(bus == 0 ? motion_.delayPeak : motion_.reverbPeak);
    // Either the effect's output or the newest input sample keeps the picture moving, so a tail
    // still counts after the input stops.
    sm.live = std::max(sm.wet, sm.input[bus][sm.head[bus]]);
    float advance = 0;
    // A silent or frozen bus leaves the advance at 0, and all phases below stand still.
    if (sm.live > 0.01f && !(state.project && frozenShimmer(*state.project, bus, state.telemetry))) advance = dt;

    float wobble = 0;
    // For types 0 to 4, the slot where sendShape puts wow or mod. Weighting by type lets the
    // wobble blend while the picture changes.
    static constexpr int kWobbleSlot[5] = {5, 6, 4, 4, 4};
    for (int i = 0; i < 5; ++i) wobble += sm.weight[i].value * sm.values[i][kWobbleSlot[i]].value;
    // The springs can overshoot, so the value is limited again before it becomes a speed.
    const float waverRate = std::isfinite(wobble) && wobble >= 0 ? 0.12f + 0.5f * std::min(wobble, 1.0f) : 0.12f;
    const float rate = sm.values[1][9].value;
    const float tapeRate = std::isfinite(rate) && rate >= 0 ? 0.6f + 1.4f * std::min(rate, 1.0f) : 0.6f;
    const float chorus = sm.values[5][0].value;
    const float braidRate = std::isfinite(chorus) && chorus >= 0 ? 0.04f + 0.5f * clamp01(chorus) : 0.04f;
    const float spring = sm.values[1][8].value;
    // Without spring the coil does not turn at all, unlike the other phases, which keep a minimum
    // speed.
    const float coilRate = std::isfinite(spring) && spring >= 0 ? 2.5f * clamp01(spring) : 0.0f;
    // Phases stay in 0 to 1 and keep their fraction on wrapping, so loops run on without a jump.
    // The factor is cycles per second.
    sm.flow = wrap01(sm.flow + 1.4f * advance);
    sm.waver = wrap01(sm.waver + waverRate * advance);
    sm.tape = wrap01(sm.tape + tapeRate * advance);
    sm.braid = wrap01(sm.braid + braidRate * advance);
    sm.sparkle = wrap01(sm.sparkle + 0.55f * advance);
    sm.coil = wrap01(sm.coil + coilRate * advance);
}

}  // namespace kelvo::display
