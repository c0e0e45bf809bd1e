// Track parameters: the Macro refresh into the effective Track, track-wide Locks and the track EQ design.
#include "engine/track_params.h"
#include "engine/dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/engine_state.h"
#include "engine/playback_modulation.h"
#include "model/perceptual.h"
#include "model/targets.h"
#include "sound/macro_plan.h"
#include "sound/macros.h"

namespace kelvo {

namespace {

using dsp::kNaN;

using dsp::present;
// Works out what a track plays once Macros, touches, Locks and Lanes are combined, and designs its
// EQ from such values. collectTrackLocks gathers Locks from the voices and, where they changed,
// runs applyMacros, which sums the plan's offsets and writes the results into a copy of the
// Project's Track and into the track's playback state. clearMacros drops that copy again. The EQ
// functions redesign a band only when its values differ from the last ones. NaN stands for "no
// value" in the touch, Lock and Macro fields, and changes to these sources are reported through
// stripSourcesChanged so that a settled strip runs again.
std::uint64_t bit(int t) { return std::uint64_t(1) << t; }

// The value a Macro offset moves: for ENGINE controls their resting value, touch or Lane; for
// other track targets the touch, track-wide Lock or Lane; the stored value when none holds one.
float macroBase(EngineState& s, int k, int target, float stored) {
    const TrackPlayback& pb = s.playback[k];
    float base = stored;
    if (target >= 0 && target < 4) {
        // The baseline also serves as the fallback: a touch beats the Lane, and a Lane that yields
        // no value leaves the baseline in place.
        base = automation::baseline(s.project().tracks[k], target);
        const int slot = s.modulation.trackLane[k][target];
        if (pb.engineTouched[target]) {
            base = pb.touch[target];
        } else if (s.automationPlayback && slot >= 0) {
            const float lane = lanePlaybackValue(s, k * kLanesPerOwner + slot, base);
            if (present(lane)) base = lane;
        }
    } else if (target >= 4 && target < kTrackTargets) {
        if (present(pb.touch[target])) base = pb.touch[target];
        else if (present(pb.lock[target])) base = pb.lock[target];
        else base = automationValue(pb, target);
    }
    return present(base) ? base : stored;
}

// All coefficients are divided by a0, as the biquad takes a0 to be 1. a is the square root of the
// linear gain: 6 dB gives about 1.41, so about 2 at low frequencies. At 0 dB a is 1, which makes
// b0 1, b1 equal to a1 and b2 equal to a2, the pattern identityBand looks for.
void designLowShelf(TrackEqBiquad& q, float gainDb, float hz, float rate) {
    const float a = std::pow(10.0f, gainDb / 40.0f);
    const float w = 2.0f * float(M_PI) * hz / rate;
    const float c = std::cos(w), sn = std::sin(w);
    const float r = 2.0f * std::sqrt(a) * (sn / 2.0f * 1.4142135f);
    const float a0 = (a + 1) + (a - 1) * c + r;
    q.b0 = a * ((a + 1) - (a - 1) * c + r) / a0;
    q.b1 = 2 * a * ((a - 1) - (a + 1) * c) / a0;
    q.b2 = a * ((a + 1) - (a - 1) * c - r) / a0;
    q.a1 = -2 * ((a - 1) + (a + 1) * c) / a0;
    q.a2 = ((a + 1) + (a - 1) * c - r) / a0;
}

// The gain at hz is a squared, as alpha is multiplied by a in the numerator and divided by it in
// the denominator. b1 equals a1 at any gain.
void designPeak(TrackEqBiquad& q, float gainDb, float hz, float rate) {
    const float a = std::pow(10.0f, gainDb / 40.0f);
    const float w = 2.0f * float(M_PI) * hz / rate;
    const float alpha = std::sin(w) / 1.6f;  // Q 0.8
    const float a0 = 1 + alpha / a;
    q.b0 = (1 + alpha * a) / a0;
    q.b1 = -2 * std::cos(w) / a0;
    q.a1 = q.b1;
    q.b2 = (1 - alpha * a) / a0;
    q.a2 = (1 - alpha / a) / a0;
}

// Mirrors the low shelf: the cosine terms, b1 and a1 change sign, which moves the gain to the high
// end.
void designHighShelf(TrackEqBiquad& q, float gainDb, float hz, float rate) {
    const float a = std::pow(10.0f, gainDb / 40.0f);
    const float w = 2.0f * float(M_PI) * hz / rate;
    const float c = std::cos(w), sn = std::sin(w);
    const float r = 2.0f * std::sqrt(a) * (sn / 2.0f * 1.4142135f);
    const float a0 = (a + 1) - (a - 1) * c + r;
    q.b0 = a * ((a + 1) + (a - 1) * c + r) / a0;
    q.b1 = -2 * a * ((a - 1) + (a + 1) * c) / a0;
    q.b2 = a * ((a + 1) + (a - 1) * c - r) / a0;
    q.a1 = 2 * ((a - 1) - (a + 1) * c) / a0;
    q.a2 = ((a + 1) - (a - 1) * c - r) / a0;
}

// Band b's bit in `identities` follows each redesign of it; out of line, so the check for a
// redesign that the strip makes on every control frame stays small.
[[gnu::noinline]] void markIdentity(TrackEqSection& section, int b) {
    const unsigned bit = 1u << b;
    // Clears the band's bit and sets it again only for an identity. For b = 1 the bit is 2, so 7
    // becomes 5 once the peak has a gain.
    section.identities = (section.identities & ~bit) | (identityBand(section.bands[std::size_t(b)]) ? bit : 0);
}

// A gain that is not a number would poison the filter states for good: it counts as flat.
using dsp::finiteOr;

}  // namespace

// With copyMade dropped, the next applyMacros that moves something copies the Project's Track
// afresh. macroPlain and macroLocked stay as applyMacros left them.
void clearMacros(EngineState& s, int k) {
    stripSourcesChanged(s, k);
    TrackPlayback& pb = s.playback[k];
    s.hasEffectiveTrack[k] = false;
    s.modulation.copyMade[k] = false;
    pb.macroMask = 0;
    pb.macroOffset.fill(0);
    pb.macroValue.fill(kNaN);
    pb.entryOffset.fill(0);
    refreshEngineControls(s, k);
}

// Finds each Macro's value, sums the offsets per plan entry, then writes the planned fields. Two
// versions run side by side: plain leaves Macro Locks out, locked includes them. When nothing
// moves, a former effect is cleared so that readers do not keep old values.
void applyMacros(EngineState& s, int k) {
    stripSourcesChanged(s, k);
    if (k < 0 || k >= kMaxTracks) return;
    const macros::Plan& plan = s.plans[s.activeSlot][k];
    const Project& project = s.project();
    TrackPlayback& pb = s.playback[k];
    ModulationState& m = s.modulation;

    const int macroCount = std::clamp(plan.macroCount, 0, kMaxMacros);
    if (macroCount == 0) {
        pb.macroPlain.fill(kNaN);
        pb.macroLocked.fill(kNaN);
        if (s.hasEffectiveTrack[k]) clearMacros(s, k);
        return;
    }

    for (int i = 0; i < kMaxMacros; ++i) {
        if (i >= macroCount) {
            pb.macroPlain[i] = kNaN;
            pb.macroLocked[i] = kNaN;
            continue;
        }
        const bool bipolar = plan.bipolar[i] != 0;
        // Touch comes first, then the Lane, then the plan's value. macroLocked puts the Lock
        // between touch and Lane.
        float v = pb.macroTouch[i];
        if (!present(v) && s.automationPlayback && m.macroLane[k][i] >= 0) {
            const float n = lanePlaybackValue(s, k * kLanesPerOwner + m.macroLane[k][i], 0);
            if (present(n)) v = macros::fromNormalized(bipolar, n);
        }
        if (!present(v)) v = plan.value[i];
        pb.macroPlain[i] = v;
        pb.macroLocked[i] = present(pb.macroTouch[i])  ? pb.macroTouch[i]
                            : present(pb.macroLock[i]) ? pb.macroLock[i]
                                                       : v;
    }

    const int termCount = std::clamp(plan.termCount, 0, macros::kPlanCapacity);
    if (termCount == 0) {
        if (s.hasEffectiveTrack[k]) clearMacros(s, k);
        return;
    }

    const int entryCount = std::clamp(plan.entryCount, 0, macros::kPlanCapacity);
    std::array<float, macros::kPlanCapacity> plain{}, locked{};
    for (int j = 0; j < termCount; ++j) {
        const macros::Plan::Term& term = plan.terms[j];
        // Terms beyond the clamped counts are skipped to stay within the arrays. Several terms may
        // add to one entry.
        if (term.entry >= entryCount || term.macro >= macroCount) continue;
        plain[term.entry] +=
            macros::travel(term.amount, term.amountDown, term.from, term.to, pb.macroPlain[term.macro]);
        locked[term.entry] +=
            macros::travel(term.amount, term.amountDown, term.from, term.to, pb.macroLocked[term.macro]);
    }
    bool moved = false;
    for (int j = 0; j < entryCount; ++j) moved = moved || plain[j] != 0 || locked[j] != 0;
    if (!moved) {
        if (s.hasEffectiveTrack[k]) clearMacros(s, k);
        return;
    }

    // One copy per taken Project; later refreshes rewrite only the planned fields.
    if (!m.copyMade[k]) {
        s.effectiveTrack[k] = project.tracks[k];
        m.copyMade[k] = true;
    }
    Track& effective = s.effectiveTrack[k];
    pb.macroOffset.fill(0);
    pb.macroValue.fill(kNaN);
    std::uint64_t mask = 0;
    for (int j = 0; j < entryCount; ++j) {
        const macros::Plan::Entry& entry = plan.entries[j];
        pb.entryOffset[j] = locked[j];
        if (entry.info == nullptr) continue;
        const param::Info& row = *entry.info;
        // An entry whose target is no Track target gets -1: it can move its field in the copy but
        // sets no offset, value or mask bit by target.
        const int t = entry.target >= 0 && entry.target < kTrackTargets ? entry.target : -1;
        // A voice applies the Macro Locks of its own Note to its voice-level targets.
        const bool voiceLevel = t >= 0 && (kVoiceLevelTargets & bit(t)) != 0;
        const float offset = voiceLevel ? plain[j] : locked[j];
        const float stored = row.get != nullptr ? row.get(project, k, entry.pad) : 0.0f;
        float value = stored;
        if (t >= 0) pb.macroOffset[t] = plain[j];
        // The offset moves the value macroBase finds, not always the stored one. At offset 0 the
        // stored value is still written to the field below, undoing what an earlier refresh left
        // in the reused copy.
        if (offset != 0) {
            value = perceptual::offset(row, macroBase(s, k, t, stored), offset);
            if (t >= 0) {
                pb.macroValue[t] = value;
                mask |= bit(t);
            }
        }
        if (row.fieldPtr == nullptr) continue;
        float* field = row.fieldPtr(effective, entry.pad);
        if (field == nullptr) continue;
        // The LFOs run at the stored rate; the phase drift adds the moved rate's difference.
        const bool lfoRate = t == kLfoRateTarget || t == kLfo2RateTarget;
        *field = lfoRate || offset == 0 ? stored : value;
    }
    // Slots past the count may still hold offsets of a longer plan.
    for (int j = entryCount; j < macros::kPlanCapacity; ++j) pb.entryOffset[j] = 0;
    s.hasEffectiveTrack[k] = true;
    pb.macroMask = mask;
    refreshEngineControls(s, k);
}

// Rebuilds every candidate from the voices, then compares with the Locks in force. A Lock whose
// voice has ended is not found again, so it turns NaN and ends.
void collectTrackLocks(EngineState& s) {
    ModulationState& m = s.modulation;
    for (int k = 0; k < kMaxTracks; ++k) {
        m.lockCandidate[k].fill(kNaN);
        m.lockSerial[k].fill(0);
        m.macroLockCandidate[k].fill(kNaN);
        m.macroLockSerial[k].fill(0);
    }
    bool found = false;
    for (const Voice& v : s.voices) {
        if (!v.active || v.parent >= 0 || v.track < 0 || v.track >= kMaxTracks) continue;
        const int k = v.track;
        const std::uint64_t locks = v.lockMask & kTrackLevelTargets;
        const std::uint16_t macroLocks = v.macroLockMask;
        if (locks == 0 && macroLocks == 0) continue;
        found = true;
        for (int t = 0; t < kTrackTargets; ++t) {
            // The highest serial wins whatever the order of the voices: of 7 and 9, the value of 9
            // stays. On equal serials the later voice in the array wins.
            if ((locks & bit(t)) == 0 || v.serial < m.lockSerial[k][t]) continue;
            m.lockCandidate[k][t] = v.lockValues[t];
            m.lockSerial[k][t] = v.serial;
        }
        for (int i = 0; i < kMaxMacros; ++i) {
            if ((macroLocks & (1u << i)) == 0 || v.serial < m.macroLockSerial[k][i]) continue;
            m.macroLockCandidate[k][i] = v.macroLockValues[i];
            m.macroLockSerial[k][i] = v.serial;
        }
    }
    for (int k = 0; k < kMaxTracks; ++k) {
        TrackPlayback& pb = s.playback[k];
        bool changed = false;
        // Bytewise, so that unchanged Locks (NaN included) cost no refresh.
        if (std::memcmp(m.lockCandidate[k].data(), pb.lock.data(), sizeof(pb.lock)) != 0) {
            pb.lock = m.lockCandidate[k];
            pb.lockMask = 0;
            for (int t = 0; t < kTrackTargets; ++t)
                if (present(pb.lock[t])) pb.lockMask |= bit(t);
            changed = true;
        }
        if (std::memcmp(m.macroLockCandidate[k].data(), pb.macroLock.data(), sizeof(pb.macroLock)) != 0) {
            pb.macroLock = m.macroLockCandidate[k];
            changed = true;
        }
        if (changed) stripSourcesChanged(s, k);
        // Locks feed both macroBase and macroLocked, so the offsets have to be worked out again;
        // this follows the update of pb, which applyMacros reads.
        if (changed && s.plans[s.activeSlot][k].macroCount > 0) applyMacros(s, k);
    }
    m.lockCollection = found;
}

// Both channels get the same values but need a section each, as the filter states differ.
void refreshTrackEq(EngineState& s, int k, const Track& track) {
    if (k < 0 || k >= kMaxTracks) return;
    const float low = trackValue(s, k, kEqLowTarget, track.eqLow);
    const float mid = trackValue(s, k, kEqMidTarget, track.eqMid);
    const float midHz = trackValue(s, k, kEqMidFreqTarget, track.eqMidFreq);
    const float high = trackValue(s, k, kEqHighTarget, track.eqHigh);
    for (TrackEqSection& section : s.modulation.trackEq[k])
        designTrackEq(section, low, mid, midHz, high, s.rate, kTrackEqLowHz, kTrackEqHighHz);
}

// Only gains and the mid frequency are compared for a redesign, so a section has to stay with one
// rate and one pair of shelf frequencies.
void designTrackEq(TrackEqSection& section, float lowDb, float midDb, float midHz, float highDb, double rate,
                   float lowHz, float highHz) {
    lowDb = finiteOr(lowDb, 0);
    midDb = finiteOr(midDb, 0);
    highDb = finiteOr(highDb, 0);
    midHz = finiteOr(midHz, 1000);
    const float fs = float(rate);
    section.active = lowDb != 0 || midDb != 0 || highDb != 0;
    // Leaves bands and last values in step: a low gain going 3, 0, 3 dB with the others flat needs
    // no redesign. A flat band beside an active one is designed as an identity instead.
    if (!section.active) return;
    if (lowDb != section.lastLowDb) {
        designLowShelf(section.bands[0], lowDb, lowHz, fs);
        section.lastLowDb = lowDb;
        markIdentity(section, 0);
    }
    if (midDb != section.lastMidDb || midHz != section.lastMidHz) {
        // A frequency at or below 0 Hz would turn the bandwidth negative and the peak unstable.
        designPeak(section.bands[1], midDb, std::clamp(midHz, 10.0f, 0.45f * fs), fs);
        section.lastMidDb = midDb;
        // Stored as given, not as clamped: otherwise 5 Hz, designed as 10, would count as a change
        // on every call.
        section.lastMidHz = midHz;
        markIdentity(section, 1);
    }
    if (highDb != section.lastHighDb) {
        // The cap keeps the shelf below half the rate: at a rate of 8000, 6000 Hz becomes 3200.
        designHighShelf(section.bands[2], highDb, std::min(highHz, 0.4f * fs), fs);
        section.lastHighDb = highDb;
        markIdentity(section, 2);
    }
}

// With numerator equal to denominator and both states at 0, the output is the input and the states
// stay 0. The exact comparisons suit a 0 dB design, and a NaN coefficient fails them.
bool identityBand(const TrackEqBiquad& b) {
    return b.b0 == 1.0f && b.b1 == b.a1 && b.b2 == b.a2 && std::fabs(b.b1) <= 4.0f && std::fabs(b.b2) <= 4.0f;
}

}  // namespace kelvo
