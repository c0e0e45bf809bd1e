// The master chain's values at the playhead, their picture ranges, and the MASTER picture's motion.
#include <algorithm>
#include <cmath>

#include "display/core/display.h"
#include "display/motion/motion.h"
#include "engine/telemetry.h"
#include "model/arena.h"
#include "model/registry.h"
#include "model/targets.h"

namespace kelvo::display {
namespace {

// Builds fifteen master settings in a fixed slot order, starting from the stored project values
// and replacing them with automation while playing. masterShape then maps them to picture ranges,
// and updateMaster moves one spring per slot toward the result and turns telemetry into meter
// levels. Slots 0 to 4 hold level, compressor amount and release, saturation and ceiling, and 5 to
// 14 hold the EQ; the three steps share this order and must change together.
constexpr int kMasterLaneFirst = 144;  // the eight master Lanes
constexpr int kMasterTargetFirst = 64;
constexpr int kMasterSlots = 15;

// -20 log10(gain) in dB; a vanishing or broken gain counts as 80 dB.
float reductionDb(float gain) {
    // The finite test comes first because NaN fails every comparison. A gain of 0.5 gives about 6
    // dB, and gains above 1 give 0.
    if (!std::isfinite(gain) || gain < 0.0001f) return 80;
    return -20 * std::log10(std::min(gain, 1.0f));
}

}  // namespace

// A positive countSteps moves the position back, possibly below zero: step 3, phase 0.25 and 16
// countSteps give -12.75.
double playheadSteps(const Telemetry& tm) { return tm.stepPhase + tm.step - std::max(tm.countSteps, 0); }

MasterValues masterValues(const Project& project, const Telemetry* telemetry) {
    MasterValues m;
    m.values[0] = project.master;
    m.values[1] = project.compAmount;
    m.values[2] = project.compRelease;
    m.values[3] = project.saturation;
    m.values[4] = project.limiterCeiling;
    for (int i = 0; i < 10; ++i) m.values[5 + i] = project.eq[i];
    m.peak = telemetry ? telemetry->masterPeak : 0.0f;
    if (!telemetry || !telemetry->playing) return m;
    const double position = playheadSteps(*telemetry);
    std::array<bool, kMasterSlots> set{};
    for (int lane = kMasterLaneFirst; lane < kMasterLaneFirst + 8; ++lane) {
        const AutomationLane& l = project.lanes[lane];
        // Stored targets are one-based, so 0 becomes -1 and fails the range test below.
        const int target = static_cast<int>(l.target) - 1;
        if (!l.enabled || target < kMasterTargetFirst || target >= kMasterTargetFirst + kMasterSlots) continue;
        const int slot = target - kMasterTargetFirst;
        // The lowest lane with a usable value wins. A slot is marked only after its value is
        // written, so a lane that yields nothing leaves it open for a later one.
        if (set[slot]) continue;
        const float v = laneValueAt(project, lane, position);
        if (!std::isfinite(v)) continue;
        const param::Info* info = automation::targetInfo(target);
        if (!info) continue;
        m.values[slot] = param::fromNormalized(*info, v);
        set[slot] = true;
    }
    return m;
}

MasterValues masterShape(const MasterValues& v) {
    MasterValues m = v;
    m.values[0] = clampLo(v.values[0], 0, 1);
    m.values[1] = clampLo(v.values[1], 0, 1);
    const float r = v.values[2];
    // Logarithmic scale: 0.02 gives 0, 1.5 gives 1 because ln 75 is 4.317488, and 0.2 gives 0.533.
    m.values[2] =
        std::isfinite(r) && r >= 0.02f ? clampLo(std::log(std::min(r, 1.5f) / 0.02f) / 4.317488f, 0, 1) : 0.0f;
    m.values[3] = clampLo(v.values[3], 0, 1);
    m.values[4] = clampLo(v.values[4], 0.5f, 1);
    for (int i = 5; i < kMasterSlots; ++i) m.values[i] = clampLo(v.values[i], -12, 12);
    m.peak = clampLo(v.peak, 0, 1);
    return m;
}

void Display::updateMaster(const State& state, float dt) {
    static const Telemetry empty{};
    const Telemetry& tm = state.telemetry ? *state.telemetry : empty;
    // Already in picture ranges, for use without a project; the ten EQ slots start at 0.
    std::array<float, kMasterSlots> target{0.85f, 0.35f, 0.533f, 0.12f, 0.95f};
    if (state.project) target = masterShape(masterValues(*state.project, state.telemetry)).values;
    MasterMotion& mm = motion_.master;
    if (mm.primed) {
        const SpringCoefficients c = springCoefficients(dt, 0.32f, 0.86f);
        for (int k = 0; k < kMasterSlots; ++k) springStep(mm.values[k], target[k], c);
    } else {
        // The first call places the springs on their targets at rest, so the picture does not
        // sweep up from zero.
        for (int k = 0; k < kMasterSlots; ++k) mm.values[k] = Spring{std::isfinite(target[k]) ? target[k] : 0.0f, 0};
    }
    mm.primed = true;
    const float peak = clampOr(tm.masterPeak, 0, 4, 0);
    // The floor of 0.0158 is about -36 dB, the bottom of the meter. A peak of 0.5 gives about
    // 0.83.
    mm.peak = clamp01((20 * std::log10(std::max(peak, 0.0158f)) + 36) / 36);
    // Full scale is 8 dB, and the root lifts small reductions: 2 dB already shows as 0.5.
    mm.squeeze = std::sqrt(clamp01(reductionDb(tm.compGain) / 8));
    mm.limit = clamp01(reductionDb(tm.limitGain) / 6);
    if (dt > 0 && mm.peak > 0.01f) {
        const float next = mm.phase + 0.5f * dt;
        // Keeps only the fraction, so the phase wraps at 1 and takes two seconds per turn.
        mm.phase = clamp01(next - std::floor(next));
    }
}

}  // namespace kelvo::display
