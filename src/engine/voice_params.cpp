// Resolving a track parameter for one voice, first source that applies wins.
#include "engine/voice_params.h"
#include "engine/dsp.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_state.h"
#include "model/perceptual.h"
#include "model/targets.h"
#include "sound/macros.h"

namespace kelvo {

namespace {

using dsp::present;

// Touch, track-wide Lock, automation: the first present; NaN when none.
float trackSources(const TrackPlayback& pb, int target) {
    if (present(pb.touch[target])) return pb.touch[target];
    if (present(pb.lock[target])) return pb.lock[target];
    return automationValue(pb, target);
}

bool macroLocked(const EngineState& s, const Voice& v, int target) {
    if (v.macroLockMask == 0) return false;
    const macros::Plan& plan = s.plans[s.activeSlot][v.track];
    return (plan.targetMacros[target] & v.macroLockMask) != 0;
}

bool noteLocks(const Voice& v, int target) {
    return ((v.lockMask >> target) & 1) != 0 && present(v.lockValues[target]);
}

// The Note's Lock moved by the track's summed Macro offset of the target.
float lockWithOffset(const EngineState& s, const Voice& v, int target) {
    const float value = v.lockValues[target];
    const float offset = s.playback[v.track].macroOffset[target];
    if (offset == 0 || !std::isfinite(offset)) return value;
    const param::Info* row = automation::targetInfo(target);
    return row != nullptr ? perceptual::offset(*row, value, offset) : value;
}

// The track's value without any Note: the Macro-offset value, else touch, track-wide Lock, automation.
float trackOnly(const EngineState& s, int track, int target) {
    const TrackPlayback& pb = s.playback[track];
    if (((pb.macroMask >> target) & 1) && present(pb.macroValue[target])) return pb.macroValue[target];
    return trackSources(pb, target);
}

}  // namespace

float addMacroTravel(const EngineState& s, const Voice& v, int target, float value) {
    const macros::Plan& plan = s.plans[s.activeSlot][v.track];
    const TrackPlayback& pb = s.playback[v.track];
    float sum = 0;
    const param::Info* row = nullptr;
    for (int i = 0; i < plan.termCount; ++i) {
        const macros::Plan::Term& term = plan.terms[i];
        const macros::Plan::Entry& entry = plan.entries[term.entry];
        if (entry.target != target) continue;
        row = entry.info;
        const int m = term.macro & (kMaxMacros - 1);
        float macro = pb.macroTouch[m];
        if (!present(macro) && ((v.macroLockMask >> m) & 1)) macro = v.macroLockValues[m];
        if (!present(macro)) macro = pb.macroPlain[m];
        if (!present(macro)) macro = plan.value[m];
        sum += macros::travel(term.amount, term.amountDown, term.from, term.to, macro);
    }
    if (sum == 0 || row == nullptr || !std::isfinite(sum)) return value;
    return perceptual::offset(*row, value, sum);
}

namespace {

// paramFor for a voice with some Lock on the target or some Macro Lock.
[[gnu::noinline]] float lockedParamFor(const EngineState& s, const Voice& v, int target, float base) {
    const TrackPlayback& pb = s.playback[v.track];
    const bool locked = noteLocks(v, target);
    const bool touched = present(pb.touch[target]);
    if (!macroLocked(s, v, target)) {
        if (locked && !touched) return lockWithOffset(s, v, target);
        const float value = trackOnly(s, v.track, target);
        return present(value) ? value : base;
    }
    float start = locked && !touched ? lockWithOffset(s, v, target) : trackSources(pb, target);
    if (!present(start)) {
        const param::Info* row = automation::targetInfo(target);
        start = row != nullptr && row->get != nullptr ? row->get(s.project(), v.track, 0) : base;
    }
    return addMacroTravel(s, v, target, start);
}

}  // namespace

float paramFor(const EngineState& s, const Voice& v, int target, float base) {
    if (target < 0 || target >= kVoiceTrackTargets) return base;
    // Most voices carry neither: the track's value alone, without a call that saves registers.
    if (v.macroLockMask == 0) {
        const TrackPlayback& pb = s.playback[v.track];
        if (((v.lockMask >> target) & 1) == 0) return unlockedParamFor(pb, pb.macroMask, target, base);
        // The Note's Lock with no touch over it and no Macro offset to move it: the Lock itself,
        // as lockedParamFor gives it.
        if (noteLockStands(pb, v, target)) return v.lockValues[target];
    }
    return lockedParamFor(s, v, target, base);
}

float engineValueFor(const EngineState& s, const Voice& v, int k) {
    k = std::clamp(k, 0, 3);
    const TrackPlayback& pb = s.playback[v.track];
    const bool locked = noteLocks(v, k);
    const bool touched = pb.engineTouched[k];
    float value;
    if (!macroLocked(s, v, k)) {
        value = locked && !touched ? lockWithOffset(s, v, k) : pb.engine[k];
    } else {
        float start;
        if (locked && !touched) start = lockWithOffset(s, v, k);
        else if (touched && present(pb.touch[k])) start = pb.touch[k];
        else if (s.automationPlayback && present(pb.automation[k])) start = pb.automation[k];
        else start = automation::baseline(s.project().tracks[v.track], k);
        value = addMacroTravel(s, v, k, start);
    }
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.5f;
}

}  // namespace kelvo
