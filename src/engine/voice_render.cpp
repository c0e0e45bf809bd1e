// The voice frame: one sample of one voice, from its control update to the cross-fade.
#include "engine/voice_render.h"
#include "engine/dsp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include <immintrin.h>

#include "engine/drum_lanes.h"
#include "engine/drum_voice.h"
#include "engine/engine_machine.h"
#include "engine/engine_rift.h"
#include "engine/engine_state.h"
#include "engine/engine_swarm.h"
#include "engine/engine_voice.h"
#include "engine/lfo_wave.h"
#include "engine/oscillator.h"
#include "engine/oscillators_analog.h"
#include "engine/oscillators_fm.h"
#include "engine/oscillators_organ.h"
#include "engine/oscillators_tine.h"
#include "engine/oscillators_wavetable.h"
#include "engine/sampler.h"
#include "engine/voice_filter.h"
#include "engine/voice_params.h"
#include "engine/voices.h"
#include "model/names.h"

namespace kelvo {

namespace {

constexpr float kDenormal = 1e-20f;
constexpr float kShortestSeconds = 1e-4f;  // envelope times below this count as instant
// Registry ids of the Pad rows a Pad's Macros can move at its set-up.
constexpr std::uint16_t kPadPitchId = 300;  // pad_pitch
constexpr std::uint16_t kPadDecayId = 301;  // pad_decay

// |x| < bound (a finite bound above 0), by the bits: the magnitudes' bits order as the magnitudes
// do, a NaN's above them all (one compare of integers, where the float one took the mask too).
[[gnu::always_inline]] inline bool below(float x, float bound) {
    return (std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) < std::bit_cast<std::uint32_t>(bound);
}

// |x| below kDenormal is 0.
float flush(float x) { return below(x, kDenormal) ? 0.0f : x; }

// A time in seconds fit for a division: NaN takes the fallback, anything below 0.1 ms is 0.1 ms.
float seconds(float x, float fallback) {
    if (!std::isfinite(x)) x = fallback;
    if (!std::isfinite(x)) return kShortestSeconds;
    return std::max(x, kShortestSeconds);
}

// A per-sample decay factor kept below 1 so that nothing grows or rings forever.
float boundFactor(float f) {
    if (!(f >= 0)) return 0;
    return std::min(f, 0.99999994f);
}

using dsp::finiteOr;

double secondsSinceStart(const EngineState& s, const Voice& v) {
    return double(s.transport.frames - std::min(v.startFrame, s.transport.frames)) / s.rate;
}

FollowedFrame followedOf(const Voice& v) {
    return {.frequency = v.frequency,
            .active = v.active,
            .keyHeld = v.keyHeld,
            .released = v.released,
            .oneShotReleased = v.oneShotReleased};
}

// Whether following the parent as `f` shows it copies its Locks into the member.
bool locksArrive(const Voice& v, const Voice& p, const FollowedFrame& f) {
    return f.active && p.serial == v.parentSerial && p.lockSerial != v.lockSerial;
}

// What the parent's frames move, as the member sees them this frame: its pitch, its key and its
// release (a retaken key takes the member out of its release unless it was stolen).
[[gnu::always_inline]] inline void followTrace(EngineState& s, Voice& v, const FollowedFrame& f) {
    v.frequency = f.frequency;
    v.keyHeld = f.keyHeld;
    if (f.released && !v.released) {
        voiceRelease(s, v);
    } else if (!f.released && v.released && !v.stolen) {
        v.released = false;
        v.transient = -std::max(std::fabs(v.transient), 1e-6f);
        v.timbreStage = EnvStage::DECAY;
        v.filterStage = EnvStage::DECAY;
    }
    v.oneShotReleased = f.oneShotReleased;
}

// The unison member follows its parent, or releases when the parent is gone. `f` holds what the
// parent's frames move, as the member sees them this frame; the rest is read from the parent.
void follow(EngineState& s, Voice& v, const Voice& p, const FollowedFrame& f) {
    if (!f.active || p.serial != v.parentSerial) {
        if (!v.released) voiceRelease(s, v);
        return;
    }
    if (p.lockSerial != v.lockSerial) {
        v.lockSerial = p.lockSerial;
        v.lockMask = p.lockMask;
        v.lockValues = p.lockValues;
        v.macroLockMask = p.macroLockMask;
        v.macroLockValues = p.macroLockValues;
        v.noteLocks = p.noteLocks;
    }
    v.targetFrequency = p.targetFrequency;
    v.glideSamples = 0;
    v.pitch = p.pitch;
    v.endTime = p.endTime;
    v.targetVelocity = p.targetVelocity;
    v.fastStopped = p.fastStopped;
    if (p.stolen) v.stolen = true;
    followTrace(s, v, f);
}

// A member's following over a run. The parent's serial, Locks and the values follow() copies from
// the parent itself hold over a run, and the member's frames leave its copies as they are, so once
// a frame has copied them the later frames take only what the trace moves. A frame that brings
// Locks ends the run before it follows.
// Nor does a frame whose trace shows the bits the last following took, to a member its own frames
// did not release since, follow at all: that following left the member where it stands (no frame
// of it glides, which alone would move its frequency). A frame's release due sets `released`, or
// `oneShotReleased` for a SAMPLER ONE-SHOT.
// A following that found the parent gone only released the member: once released, the frames
// after move nothing again, whatever bits they show (the parent's serial holds over the run), as
// do those after a frame of a parent that ended, which show its bits again.
struct RunFollower {
    const Voice& p;
    bool same;         // the parent is still the voice the member follows
    bool locks;        // the parent's Locks differ from the member's: they arrive where it sounds
    bool copied = false;  // once set, the parent is the one followed
    // `took` where no following copied nor found the parent ended: no frame's bits (its marks
    // are bytes of 0 or 1).
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);
    std::uint64_t took = kNone;  // the trace's bits the last following that copied (or released) took
    bool released = false, oneShotReleased = false;  // the member's marks that following left
    bool gone = false;  // a following found the parent gone: any bits hold while `released` does

    RunFollower(const Voice& parent, const Voice& v)
        : p(parent), same(parent.serial == v.parentSerial), locks(parent.lockSerial != v.lockSerial) {}

    static std::uint64_t bitsOf(const FollowedFrame& f) {
        std::uint64_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    }

    // True when the frame's following would move nothing. `OneShots`: the run's Track may be a
    // SAMPLER ONE-SHOT one. One test for the frames that move nothing: bits that match took's are
    // an active frame's after a following that copied, with the same parent.
    template <bool OneShots>
    [[gnu::always_inline]] bool holds(const Voice& v, const FollowedFrame& f) const {
        return (bitsOf(f) == took || gone) && v.released == released &&
               (!OneShots || v.oneShotReleased == oneShotReleased);
    }

    // The frame's following where holds() is false.
    [[gnu::always_inline]] void take(EngineState& s, Voice& v, const FollowedFrame& f) {
        const std::uint64_t now = bitsOf(f);
        if (!copied || !f.active) {
            follow(s, v, p, f);
            copied = f.active && same;
        } else {
            followTrace(s, v, f);
        }
        // A following that copied nothing released the member, which it leaves released.
        took = copied || !f.active ? now : kNone;
        gone = !same;
        released = v.released;
        oneShotReleased = v.oneShotReleased;
    }
};
static_assert(sizeof(FollowedFrame) == 8, "a trace frame compares as its bytes: no padding");

const Voice& parentOf(const EngineState& s, const Voice& v) { return s.voices[std::clamp(v.parent, 0, kVoiceCount - 1)]; }

struct LfoResult {
    double phase = 0;
    float value = 0;
};

// The phase and value of LFO `which` (0 or 1) for the voice.
[[gnu::always_inline]] inline LfoResult lfoInLine(const EngineState& s, const Voice& v, const Track& t, int which) {
    const int sync = which == 0 ? t.lfoSync : t.lfo2Sync;
    const bool retrigger = (which == 0 ? t.lfoRetrigger : t.lfo2Retrigger) != 0;
    const float rate = which == 0 ? t.lfoRate : t.lfo2Rate;
    const float phaseKnob = which == 0 ? t.lfoPhase : t.lfo2Phase;
    const int shape = which == 0 ? t.lfoShape : t.lfo2Shape;
    const std::uint32_t seed = std::uint32_t(v.track) + (which == 0 ? 0x1234u : 0x5678u);
    const double bpm = s.project().bpm;
    // The time since the start only where the LFO restarts with the note.
    const double clock = double(s.transport.frames) / s.rate;
    double cycles;
    if (sync != 0) {
        double steps;
        if (retrigger) steps = secondsSinceStart(s, v) * bpm / 15.0;
        else steps = s.transport.playing ? songPosition(s.transport) : clock * bpm / 15.0;
        cycles = double(syncCyclesPerStep(sync)) * steps;
    } else {
        cycles = double(rate) * (retrigger ? secondsSinceStart(s, v) : clock);
    }
    const double offset = s.lfoOffset[v.track][which] - (retrigger ? v.lfoStart[which] : 0.0);
    LfoResult r;
    r.phase = cycles + offset + double(phaseKnob);
    if (shape == int(LfoShape::SINE) && sync == 0 && !retrigger && phaseKnob == 0 && offset == 0) {
        // The free sine keeps its phase exact over long runs.
        const double x = double(s.transport.frames) * double(rate) / s.rate;
        r.value = sineAsFloat(2.0 * M_PI * (x - std::floor(x)));
    } else {
        r.value = lfoWave(shape, seed, r.phase);
    }
    return r;
}

// A call for the update that keeps records: in line, once the compiler took it so, lfoOf left
// that update and cost it more than the call.
[[gnu::noinline]] LfoResult lfo(const EngineState& s, const Voice& v, const Track& t, int which) {
    return lfoInLine(s, v, t, which);
}

struct LfoSums {
    float cutoffOctaves = 0, semitones = 0, gain = 1, pan = 0, resonance = 0;
    std::array<float, 4> engine{};
};

[[gnu::always_inline]] inline void applyLfoInLine(LfoSums& sums, LfoTarget target, float depth, float w) {
    const float x = depth * w;
    switch (target) {
        case LfoTarget::CUTOFF: sums.cutoffOctaves += 2.0f * x; break;
        case LfoTarget::PITCH: sums.semitones += 12.0f * depth * x; break;
        case LfoTarget::AMP: sums.gain *= 1.0f - depth * (0.5f * w + 0.5f); break;
        case LfoTarget::PAN: sums.pan += x; break;
        case LfoTarget::ENGINE1:
        case LfoTarget::ENGINE2:
        case LfoTarget::ENGINE3:
        case LfoTarget::ENGINE4: sums.engine[int(target) - int(LfoTarget::ENGINE1)] += 0.5f * x; break;
        case LfoTarget::RESONANCE: sums.resonance += 0.5f * x; break;
        default: break;
    }
}

void applyLfo(LfoSums& sums, LfoTarget target, float depth, float w) { applyLfoInLine(sums, target, depth, w); }

// applyLfo in line in the update of a voice that keeps no records; a call from the one that
// does, whose other paths took more instructions with it in line.
template <bool Keeps>
[[gnu::always_inline]] inline void applyLfoOf(LfoSums& sums, LfoTarget target, float depth, float w) {
    if constexpr (Keeps) applyLfo(sums, target, depth, w);
    else applyLfoInLine(sums, target, depth, w);
}

using ControlMade = VoiceCore::ControlMade;

using dsp::sameBits;

// The LFO `which` as the update makes it: taken from `peer`'s update at this frame when the voice
// would make it from the same inputs (the frame, the track, the start and the offset at the start),
// else made; kept in `mine` either way (`Keeps`: the voice keeps records for its members).
template <bool Keeps>
LfoResult lfoOf(const EngineState& s, const Voice& v, const Track& t, int which, const ControlMade* peer,
                const Voice* peerVoice, ControlMade& mine) {
    if constexpr (!Keeps) return lfo(s, v, t, which);
    LfoResult r;
    if (peer != nullptr && peer->lfoRan[which] != 0 && sameBits(v.lfoStart[which], peerVoice->lfoStart[which])) {
        r.phase = peer->lfoPhase[which];
        r.value = peer->lfoValue[which];
    } else {
        r = lfo(s, v, t, which);
    }
    mine.lfoRan[which] = 1;
    mine.lfoPhase[which] = r.phase;
    mine.lfoValue[which] = r.value;
    return r;
}

// lfoOf where the update runs it: in line in the update of a voice that keeps no records, as
// applyLfoOf is.
template <bool Keeps>
[[gnu::always_inline]] inline LfoResult lfoAt(const EngineState& s, const Voice& v, const Track& t, int which,
                                              const ControlMade* peer, const Voice* peerVoice, ControlMade& mine) {
    if constexpr (Keeps) return lfoOf<Keeps>(s, v, t, which, peer, peerVoice, mine);
    else return lfoInLine(s, v, t, which);
}

// The Track values a control update reads, in the order its record keeps them (params).
enum UpdateParam {
    kDecayParam,
    kReleaseParam,
    kAttackParam,
    kNoiseMixParam,
    kCutoffParam,
    kLfoDepthParam,
    kLfo2DepthParam,
    kFilterEnvParam,
    kResonanceParam,
    kPitchParam,
    kUpdateParams
};
constexpr std::array<int, kUpdateParams> kUpdateTargets = {
    voiceTarget::kDecay,    voiceTarget::kRelease,   voiceTarget::kAttack,    voiceTarget::kNoiseMix,
    voiceTarget::kCutoff,   voiceTarget::kLfoDepth,  voiceTarget::kLfo2Depth, voiceTarget::kFilterEnv,
    voiceTarget::kResonance, voiceTarget::kPitch};
static_assert(kUpdateParams == std::tuple_size_v<decltype(ControlMade::params)>, "the record holds each");
static_assert(std::ranges::all_of(kUpdateTargets, [](int target) { return target >= 0 && target < kVoiceTrackTargets; }),
              "each a voice target, within the Note's Locks");
constexpr std::uint64_t kUpdateTargetBits = [] {
    std::uint64_t bits = 0;
    for (const int target : kUpdateTargets) bits |= std::uint64_t(1) << target;
    return bits;
}();

// The place in the record of each target the update reads, by target.
constexpr std::array<std::uint8_t, 64> kUpdateParamOf = [] {
    std::array<std::uint8_t, 64> of{};
    for (int i = 0; i < kUpdateParams; ++i) of[std::size_t(kUpdateTargets[std::size_t(i)])] = std::uint8_t(i);
    return of;
}();

// The targets of the update the voice reads through its own Locks: with a Macro Lock, all of them.
std::uint64_t lockedReads(const Voice& v) {
    return v.macroLockMask != 0 ? kUpdateTargetBits : v.lockMask & kUpdateTargetBits;
}

// The Track values the update reads. A voice and a peer read the same value of a target that
// neither reads through its own Locks (`own`: those either does; none where they hold the same
// Locks): the track's alone, so those it takes from `from`, the peer's update at this frame, where
// that is set. paramFor reads nothing the update writes, so all are read first, in one pass.
using UpdateValues = std::array<float, kUpdateParams>;
[[gnu::always_inline]] inline UpdateValues readParams(const EngineState& s, const Voice& v, const Track& t,
                                                      const UpdateValues* from, std::uint64_t own) {
    if (from != nullptr && own == 0) return *from;
    const TrackPlayback& pb = s.playback[v.track];
    const std::uint64_t macros = pb.macroMask;
    const std::uint64_t taken = from != nullptr ? kUpdateTargetBits & ~own : 0;
    const std::uint64_t locked = lockedReads(v);
    const std::array<float, kUpdateParams> bases = {t.decay,     t.release,  t.attack,    t.noiseMix,  t.cutoff,
                                                    t.lfoDepth,  t.lfo2Depth, t.filterEnv, t.resonance, 0.0f};
    // A target without a lane, a touch, a track-wide Lock or a Macro holds NaN in each of its
    // sources (trackPlaybackValue reads the masks the same way): unlockedParamFor gives its base.
    const std::uint64_t held = (macros | pb.playbackMask | pb.lockMask) & kUpdateTargetBits;
    if ((taken | locked | held) == 0) return bases;
    UpdateValues values;
    if ((taken | locked) == 0) {
#pragma GCC unroll 10
        for (int i = 0; i < kUpdateParams; ++i) {
            const int target = kUpdateTargets[std::size_t(i)];
            const float base = bases[std::size_t(i)];
            values[std::size_t(i)] = ((held >> target) & 1) != 0 ? unlockedParamFor(pb, macros, target, base) : base;
        }
        return values;
    }
    // A Note's Lock that stands as its value needs no call: paramFor's first answer, in line.
    const bool plainLocks = v.macroLockMask == 0;
    const auto lockedValue = [&](int target, float base) {
        return plainLocks && noteLockStands(pb, v, target) ? v.lockValues[std::size_t(target)] : paramFor(s, v, target, base);
    };
    // A voice with Locks that takes nothing from a peer (a lead, a voice of its own).
    if (taken == 0) {
#pragma GCC unroll 10
        for (int i = 0; i < kUpdateParams; ++i) {
            const int target = kUpdateTargets[std::size_t(i)];
            const float base = bases[std::size_t(i)];
            if (((locked >> target) & 1) != 0) values[std::size_t(i)] = lockedValue(target, base);
            else if (((held >> target) & 1) == 0) values[std::size_t(i)] = base;
            else values[std::size_t(i)] = unlockedParamFor(pb, macros, target, base);
        }
        return values;
    }
    // A copy of the peer's, then only the targets either reads through its own Locks, one set bit
    // at a time: mostly few.
    values = *from;
    for (std::uint64_t left = kUpdateTargetBits & ~taken; left != 0; left &= left - 1) {
        const int target = std::countr_zero(left);
        const std::size_t i = kUpdateParamOf[std::size_t(target)];
        if (((locked >> target) & 1) != 0) values[i] = lockedValue(target, bases[i]);
        else if (((held >> target) & 1) == 0) values[i] = bases[i];
        else values[i] = unlockedParamFor(pb, macros, target, bases[i]);
    }
    return values;
}

bool lockFree(const Voice& v) { return v.lockMask == 0 && v.macroLockMask == 0; }

// Whether the voice reads the Track values as `peer` does: neither carries a Lock, or the voice is
// a member and the peer its parent or its sibling, holding the same Locks (a member copies them
// whole from its parent when the parent's serial moves, and copies no more once the parent has gone).
bool sameLocks(const Voice& v, const Voice& peer) {
    if (lockFree(v) && lockFree(peer)) return true;
    const bool family = peer.serial == v.parentSerial || (peer.parent >= 0 && peer.parentSerial == v.parentSerial);
    return v.parent >= 0 && family && peer.lockSerial == v.lockSerial;
}

// The voice whose updates a voice that follows no parent (it has none, or its parent's slot plays
// another note) takes where it reads the same, or null: an earlier one in the pool, whose update at a frame the render makes before this one's.
// Once a member's parent has gone, its first sibling: the siblings are copies still, release
// together and update at the same frames. Else the first voice of the Track that started at the
// same frame (a chord's notes, whose LFOs are one). No voice joins either after its start, so
// the first found stays the first while it sounds.
const Voice* leadOf(EngineState& s, Voice& v) {
    const std::ptrdiff_t self = &v - s.voices.data();
    if (self < 0 || self >= kVoiceCount) return nullptr;
    const auto mate = [&](const Voice& o) { return o.active && o.track == v.track && o.startFrame == v.startFrame; };
    if (v.lead < 0 || (v.lead != self && !mate(s.voices[std::size_t(v.lead)]))) {
        int first = -1, sibling = -1;
        for (int i = 0; i < self && sibling < 0; ++i) {
            const Voice& o = s.voices[std::size_t(i)];
            if (!mate(o)) continue;
            if (first < 0) first = i;
            if (v.parent >= 0 && o.parent >= 0 && o.parentSerial == v.parentSerial) sibling = i;
        }
        v.lead = sibling >= 0 ? sibling : first >= 0 ? first : int(self);
    }
    return v.lead == self ? nullptr : &s.voices[std::size_t(v.lead)];
}

// leadOf where the lead it found stands (the voice itself, or a mate still), in line: nearly
// every update finds it so, and the call cost those more than the tests.
[[gnu::always_inline]] inline const Voice* standingLead(EngineState& s, Voice& v) {
    const std::ptrdiff_t self = &v - s.voices.data();
    if (self >= 0 && self < kVoiceCount && v.lead >= 0) {
        if (v.lead == self) return nullptr;
        const Voice& o = s.voices[std::size_t(v.lead)];
        if (o.active && o.track == v.track && o.startFrame == v.startFrame) return &o;
    }
    return leadOf(s, v);
}

using ControlRead = ControlMade::Read;
static_assert(sizeof(ControlRead) == 8 * sizeof(float), "a Read compares as its bytes: no padding");

// What a control update reads of the voice's own state, as bits to compare; what the Track leaves
// unread is 0 (the velocity without VELOCITY BRIGHTNESS, the frequency without KEY TRACK).
ControlRead controlRead(const Voice& v, const Track& t) {
    return {.velocity = t.velocityBrightness > 0 ? v.velocity : 0.0f,
            .frequency = t.keyTrack > 0 ? v.frequency : 0.0f,
            .env = t.filterAdsr ? v.filterEnv : std::fabs(v.transient),
            .cutoff = v.cutoff,
            .pitchEnvAmount = v.pitchEnvAmount,
            .pitchEnvTime = v.pitchEnvAmount != 0 ? v.pitchEnvTime : 0.0f,
            .fading = v.stolen || v.fastStopped ? 1u : 0u,
            .kept = 1};
}

using Left = ControlMade::Left;

// A run of the voice's fields that Left holds in the same order and layout: where it starts in
// each, and its bytes.
struct LeftRun {
    std::size_t voice, left, bytes;
};
static_assert(std::is_standard_layout_v<VoiceCore> && std::is_standard_layout_v<Left>, "runs found by offsetof");
// The attack and the decays, the timbre's factors, the LFO sums, the engine offsets, the filter's
// design, and the filter envelope's factors with the factors' memos.
constexpr std::array<LeftRun, 6> kLeftRuns = {{
    {offsetof(VoiceCore, attackSeconds), offsetof(Left, attackSeconds), 5 * sizeof(float)},
    {offsetof(VoiceCore, timbreDecayFactor), offsetof(Left, timbreDecayFactor), 2 * sizeof(float)},
    {offsetof(VoiceCore, lfoCutoffOctaves), offsetof(Left, lfoCutoffOctaves), 4 * sizeof(float)},
    {offsetof(VoiceCore, modOffsets), offsetof(Left, modOffsets), sizeof(Left::modOffsets)},
    {offsetof(VoiceCore, cutoff), offsetof(Left, cutoff), 14 * sizeof(float)},
    {offsetof(VoiceCore, filterDecayFactor), offsetof(Left, filterDecayFactor), 2 * sizeof(float) + sizeof(Left::factorsFor)},
}};
// A field lies within its run, as far from the run's start in the voice as in Left.
constexpr bool inRun(int run, std::size_t voiceAt, std::size_t leftAt) {
    const LeftRun& r = kLeftRuns[std::size_t(run)];
    return voiceAt >= r.voice && voiceAt - r.voice == leftAt - r.left && voiceAt - r.voice < r.bytes;
}
static_assert(inRun(0, offsetof(VoiceCore, attackStep), offsetof(Left, attackStep)) &&
              inRun(0, offsetof(VoiceCore, decayFactor), offsetof(Left, decayFactor)) &&
              inRun(0, offsetof(VoiceCore, releaseFactor), offsetof(Left, releaseFactor)) &&
              inRun(0, offsetof(VoiceCore, transientFactor), offsetof(Left, transientFactor)) &&
              inRun(1, offsetof(VoiceCore, timbreReleaseFactor), offsetof(Left, timbreReleaseFactor)) &&
              inRun(2, offsetof(VoiceCore, lfoResonance), offsetof(Left, lfoResonance)) &&
              inRun(2, offsetof(VoiceCore, lfoGain), offsetof(Left, lfoGain)) &&
              inRun(2, offsetof(VoiceCore, lfoPan), offsetof(Left, lfoPan)) &&
              sizeof(VoiceCore::modOffsets) == sizeof(Left::modOffsets) &&
              inRun(4, offsetof(VoiceCore, filterK), offsetof(Left, filterK)) &&
              inRun(4, offsetof(VoiceCore, filterA1), offsetof(Left, filterA1)) &&
              inRun(4, offsetof(VoiceCore, filterA2), offsetof(Left, filterA2)) &&
              inRun(4, offsetof(VoiceCore, filterA3), offsetof(Left, filterA3)) &&
              inRun(4, offsetof(VoiceCore, ladderG), offsetof(Left, ladderG)) &&
              inRun(4, offsetof(VoiceCore, ladderG4), offsetof(Left, ladderG4)) &&
              inRun(4, offsetof(VoiceCore, ladderK), offsetof(Left, ladderK)) &&
              inRun(4, offsetof(VoiceCore, ladderNorm), offsetof(Left, ladderNorm)) &&
              inRun(4, offsetof(VoiceCore, ladderW), offsetof(Left, ladderW)) &&
              sizeof(VoiceCore::ladderW) == sizeof(Left::ladderW) &&
              inRun(4, offsetof(VoiceCore, ladderOut) + sizeof(float) - 1, offsetof(Left, ladderOut) + sizeof(float) - 1) &&
              inRun(5, offsetof(VoiceCore, filterReleaseFactor), offsetof(Left, filterReleaseFactor)) &&
              inRun(5, offsetof(VoiceCore, factorsFor), offsetof(Left, factorsFor)),
              "the voice lays out each run as Left does");
// The runs, NOISE MIX and the pitch factor's target are all of Left.
static_assert(5 + 2 + 4 + 4 + 14 + 2 + sizeof(Left::factorsFor) / sizeof(float) + 2 == sizeof(Left) / sizeof(float));

void keepLeft(const Voice& v, Left& l) {
    const auto* from = reinterpret_cast<const unsigned char*>(static_cast<const VoiceCore*>(&v));
    auto* to = reinterpret_cast<unsigned char*>(&l);
#pragma GCC unroll 6
    for (const LeftRun& r : kLeftRuns) std::memcpy(to + r.left, from + r.voice, r.bytes);
    l.noiseMix = v.noiseMix;
    l.pitchFactorTarget = v.pitchFactorTarget;
}

// The voice as the peer's update left it over `kRuns` of its record, and the LFOs the peer's
// update ran, in the voice and in its own record.
template <const auto& kRuns>
[[gnu::always_inline]] inline void takeLeftRuns(Voice& v, const ControlMade& from, ControlMade& mine) {
    const auto* left = reinterpret_cast<const unsigned char*>(&from.left);
    auto* to = reinterpret_cast<unsigned char*>(static_cast<VoiceCore*>(&v));
#pragma GCC unroll 6
    for (const LeftRun& r : kRuns) std::memcpy(to + r.voice, left + r.left, r.bytes);
    v.noiseMix = from.left.noiseMix;
    v.pitchFactorTarget = from.left.pitchFactorTarget;
    for (int which = 0; which < 2; ++which) {
        if (from.lfoRan[which] == 0) continue;
        v.lfoPhases[which] = from.lfoPhase[which];
        mine.lfoRan[which] = 1;
        mine.lfoPhase[which] = from.lfoPhase[which];
        mine.lfoValue[which] = from.lfoValue[which];
    }
}

// An update taken whole from the peer's at the same frame: the voice as its own update would
// leave it, and its record as that update would write it (`keeps`: with what it read and left).
// The factors' memos come with the factors, so each memo still names the input its factor was
// made from.
[[gnu::always_inline]] inline void takeUpdate(Voice& v, const ControlMade& from, ControlMade& mine, bool keeps) {
    takeLeftRuns<kLeftRuns>(v, from, mine);
    // The octaves, the cutoff, their factors and the Track values, in one block.
    constexpr std::size_t kFirst = offsetof(ControlMade, octaves), kEnd = offsetof(ControlMade, read);
    static_assert(offsetof(ControlMade, octaveFactor) > kFirst && offsetof(ControlMade, cutoff) > kFirst &&
                  offsetof(ControlMade, tangent) > kFirst && offsetof(ControlMade, params) > kFirst &&
                  offsetof(ControlMade, params) + sizeof(ControlMade::params) == kEnd &&
                  kEnd - kFirst == 14 * sizeof(float), "nothing else lies between");
    std::memcpy(reinterpret_cast<unsigned char*>(&mine) + kFirst, reinterpret_cast<const unsigned char*>(&from) + kFirst,
                kEnd - kFirst);
    if (keeps) {
        mine.read = from.read;
        mine.left = from.left;
    } else {
        mine.read.kept = 0;
    }
}

// tan(pi f / rate) as the state's memo holds it for the cutoff's bits, else made and kept.
float cutoffTangent(EngineState& s, float f) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    CutoffTangent& memo = s.cutoffTangents[(bits ^ (bits >> 11) ^ (bits >> 21)) % s.cutoffTangents.size()];
    if (memo.cutoff != bits) {
        memo.cutoff = bits;
        memo.tangent = tangentAsFloat(M_PI * f / s.rate);
    }
    return memo.tangent;
}

// The ladder's and the SVF's coefficients from the tangent `g` and their feedback amounts.
void filterDesigns(Voice& v, float g, float ladderK, float filterK) {
    v.ladderG = g / (1.0f + g);
    v.ladderG4 = v.ladderG * v.ladderG * v.ladderG * v.ladderG;
    v.ladderK = ladderK;
    v.ladderNorm = 1.0f / (v.ladderK * v.ladderG4 + 1.0f);
    const float G = v.ladderG, h = 1.0f - G;
    v.ladderW[0] = G * G * G * h;
    v.ladderW[1] = G * G * h;
    v.ladderW[2] = G * h;
    v.ladderW[3] = h;
    v.ladderOut = 0.35f * v.ladderK + 1.0f;
    v.filterK = filterK;
    v.filterA1 = 1.0f / (g * (g + v.filterK) + 1.0f);
    v.filterA2 = g * v.filterA1;
    v.filterA3 = g * v.filterA2;
}

// The targets that feed the cutoff's chain alone (cutoffFactors, cutoffDesigns): a peer that reads
// others of them leaves all but that chain as the voice's own update would.
constexpr std::uint64_t kCutoffChainBits = std::uint64_t(1) << voiceTarget::kCutoff |
                                           std::uint64_t(1) << voiceTarget::kFilterEnv |
                                           std::uint64_t(1) << voiceTarget::kResonance;

// Whether the Track values `p` the voice read are the peer's `from` off the cutoff's chain: the
// targets neither reads through its own Locks (`own`) are alike by their making.
bool sameOffChain(const UpdateValues& p, const UpdateValues& from, std::uint64_t own) {
    for (std::uint64_t left = own & ~kCutoffChainBits; left != 0; left &= left - 1) {
        const std::size_t i = kUpdateParamOf[std::size_t(std::countr_zero(left))];
        if (!sameBits(p[i], from[i])) return false;
    }
    return true;
}

// The cutoff's chain of an update, in two parts: the cutoff's Track value with the velocity's and
// the key's factors (cutoffFactors), then with the octaves from the LFOs' cutoff octaves and the
// envelope, smoothed, its tangent and the filter's designs (cutoffDesigns). It reads of the voice
// only the velocity, the frequency, the envelope and the cutoff, and the memos of its own factors.
[[gnu::always_inline]] inline float cutoffFactors(Voice& v, const Track& t, const UpdateValues& p) {
    float cutoff = finiteOr(p[kCutoffParam], t.cutoff);
    VoiceCore::FactorInputs& made = v.factorsFor;
    if (t.velocityBrightness > 0) {
        if (!(osc::same(v.velocity, made.brightVelocity) && osc::same(t.velocityBrightness, made.brightAmount))) {
            made.brightVelocity = v.velocity;
            made.brightAmount = t.velocityBrightness;
            made.brightFactor = std::exp2(4.0f * t.velocityBrightness * (v.velocity - 1.0f));
        }
        cutoff *= made.brightFactor;
    }
    if (t.keyTrack > 0 && v.frequency > 0) {
        if (!(osc::same(v.frequency, made.keyFrequency) && osc::same(t.keyTrack, made.keyAmount))) {
            made.keyFrequency = v.frequency;
            made.keyAmount = t.keyTrack;
            made.keyFactor = std::pow(v.frequency / 261.63f, t.keyTrack);
        }
        cutoff *= made.keyFactor;
    }
    return cutoff;
}

template <bool Keeps>
[[gnu::always_inline]] inline void cutoffDesigns(EngineState& s, Voice& v, const Track& t, const UpdateValues& p,
                                                 double rate, float cutoff, float lfoOctaves, float lfoResonance,
                                                 const Voice* peer, const ControlMade& last, ControlMade& mine) {
    const float envAmount = finiteOr(p[kFilterEnvParam], 0);
    const float env = t.filterAdsr ? v.filterEnv : std::fabs(v.transient);
    const float octaves = std::clamp(lfoOctaves + 4.0f * envAmount * env, -40.0f, 40.0f);
    float octaveFactor;
    if (osc::same(octaves, last.octaves)) {
        octaveFactor = last.octaveFactor;
    } else {
        const ControlMade* made = nullptr;
        if (peer != nullptr)
            for (const ControlMade& m : peer->controlMade)
                if (osc::same(octaves, m.octaves)) made = &m;
        octaveFactor = made != nullptr ? made->octaveFactor : std::exp2(octaves);
    }
    mine.octaves = octaves;
    mine.octaveFactor = octaveFactor;
    cutoff *= octaveFactor;
    const float top = float(0.42 * rate);
    const float aim = std::isfinite(cutoff) ? std::clamp(cutoff, 20.0f, top) : (cutoff > 0 ? top : 20.0f);
    v.cutoff += 0.22f * (aim - v.cutoff);

    const float resonance = std::clamp(finiteOr(p[kResonanceParam], 0) + lfoResonance, 0.0f, 1.0f);
    const float f = std::clamp(v.cutoff, 10.0f, float(0.45 * rate));
    const bool tangentMoves = f != v.factorsFor.cutoff;
    if (tangentMoves) {
        const ControlMade* made = nullptr;
        if (peer != nullptr)
            for (const ControlMade& m : peer->controlMade)
                if (osc::same(f, m.cutoff)) made = &m;
        v.factorsFor.cutoff = f;
        v.factorsFor.tangent = made != nullptr ? made->tangent : cutoffTangent(s, f);
    }
    const float g = v.factorsFor.tangent;
    if constexpr (Keeps) {
        mine.cutoff = f;
        mine.tangent = g;
    }
    // Both designs, so a filter type changed between two updates runs with valid coefficients.
    // They follow from the tangent and the two feedback amounts alone, which the voice keeps: a
    // held tangent and the same bits as the last update's leave what it made (and its divisions).
    const float ladderK = 4.2f * resonance;
    const float filterK = 2.0f - 1.96f * resonance;
    if (tangentMoves || !(sameBits(ladderK, v.ladderK) && sameBits(filterK, v.filterK)))
        filterDesigns(v, g, ladderK, filterK);
}

// The memos of the cutoff's chain within FactorInputs, from its cutoff to its key factor: the rest
// of Left lies in the runs of kLeftRuns but the cutoff's, and in the two pieces of the last run
// either side of these.
using FactorInputs = VoiceCore::FactorInputs;
constexpr std::size_t kChainMemos = offsetof(FactorInputs, cutoff), kChainMemosEnd = offsetof(FactorInputs, semitones);
static_assert(offsetof(FactorInputs, tangent) > kChainMemos && offsetof(FactorInputs, brightVelocity) > kChainMemos &&
                  offsetof(FactorInputs, brightFactor) > kChainMemos &&
                  offsetof(FactorInputs, keyFrequency) > kChainMemos &&
                  offsetof(FactorInputs, keyFactor) < kChainMemosEnd && offsetof(FactorInputs, decay) < kChainMemos &&
                  offsetof(FactorInputs, filterRelease) < kChainMemos &&
                  offsetof(FactorInputs, pitchFactor) > kChainMemosEnd &&
                  kChainMemosEnd - kChainMemos == 8 * sizeof(float),
              "the chain's memos lie together");
static_assert(kLeftRuns[5].voice + kLeftRuns[5].bytes == offsetof(VoiceCore, factorsFor) + sizeof(FactorInputs),
              "the last run ends with the memos");
constexpr std::array<LeftRun, 6> kAsideRuns = {{
    kLeftRuns[0],
    kLeftRuns[1],
    kLeftRuns[2],
    kLeftRuns[3],
    {kLeftRuns[5].voice, kLeftRuns[5].left, offsetof(VoiceCore, factorsFor) + kChainMemos - kLeftRuns[5].voice},
    {offsetof(VoiceCore, factorsFor) + kChainMemosEnd, offsetof(Left, factorsFor) + kChainMemosEnd,
     sizeof(FactorInputs) - kChainMemosEnd},
}};

// An update that reads what the peer's at the same frame read but for the inputs of the cutoff's
// chain: the voice as the peer's update left it but for that chain, which it makes itself, and its
// record as its own update would write it.
[[gnu::always_inline]] inline void takeAsideCutoff(EngineState& s, Voice& v, const Track& t, const UpdateValues& p,
                                                   const Voice& peer, const ControlMade& from, const ControlMade& last,
                                                   ControlMade& mine, const ControlRead& read, bool keeps) {
    takeLeftRuns<kAsideRuns>(v, from, mine);
    mine.params = p;
    cutoffDesigns<true>(s, v, t, p, s.rate, cutoffFactors(v, t, p), from.left.lfoCutoffOctaves,
                        from.left.lfoResonance, &peer, last, mine);
    if (keeps) {
        mine.read = read;
        keepLeft(v, mine.left);
    } else {
        mine.read.kept = 0;
    }
}

// `peer`: the voice's parent when it is a unison member (else null). A member is its parent's copy
// and updates at its frames, so what the parent made at this frame from the same inputs it takes;
// a voice that follows no parent takes from its lead (leadOf) in the same way.
// `Keeps`: the Track plays unison, so the voice keeps its records for the voices that take from
// it; a voice of another Track keeps only its own factor memo and takes nothing.
template <bool Keeps>
void controlUpdateOf(EngineState& s, Voice& v, const Track& t, const Voice* peer) {
    const double rate = s.rate;
    const bool follows = peer != nullptr && peer != &v && peer->serial == v.parentSerial;
    if constexpr (!Keeps) peer = nullptr;
    else if (!follows) peer = standingLead(s, v);
    // A member that takes from its parent or its sibling keeps nothing: no voice takes from it.
    // Nor does a chord's note that takes from its lead on a Track without unison, until it leads.
    const bool keeps = Keeps && !follows &&
                       !(peer != nullptr && ((v.parent >= 0 && peer->parent >= 0 && peer->parentSerial == v.parentSerial) ||
                                             t.unison <= 1));
    const ControlMade& last = v.controlMade[v.controlSlot];
    if constexpr (Keeps) v.controlSlot ^= 1;
    ControlMade& mine = v.controlMade[v.controlSlot];  // without Keeps, `last` itself
    if constexpr (Keeps) {
        mine.frame = s.transport.frames;
        mine.lfoRan = {0, 0};
    }
    const ControlMade* peerNow = nullptr;  // the peer's update at this frame, when its LFOs are the voice's
    if (peer != nullptr && peer->track == v.track && peer->startFrame == v.startFrame) {
        for (const ControlMade& m : peer->controlMade)
            if (m.frame == s.transport.frames) peerNow = &m;
    }
    const bool shared = peerNow != nullptr && sameLocks(v, *peer);
    ControlRead read{};
    if constexpr (Keeps) {
        // A voice that reads what its peer read at this frame leaves what the peer left.
        read = controlRead(v, t);
        if (shared && sameBits(v.lfoStart[0], peer->lfoStart[0]) && sameBits(v.lfoStart[1], peer->lfoStart[1]) &&
            std::memcmp(&read, &peerNow->read, sizeof read) == 0) {
            takeUpdate(v, *peerNow, mine, keeps);
            return;
        }
    }
    const UpdateValues* from = peerNow != nullptr ? &peerNow->params : nullptr;
    const std::uint64_t own = from == nullptr || shared ? 0 : lockedReads(v) | lockedReads(*peer);
    const UpdateValues p = readParams(s, v, t, from, own);
    if constexpr (Keeps) {
        // A peer's update that kept what it left and read the same but for the cutoff's chain (a
        // chord's other note: its key, its cutoff, a Lock of its CUTOFF) leaves the rest as the
        // voice's own would. Its LFOs are the voice's where their starts are.
        if (peerNow != nullptr && peerNow->read.kept != 0 && read.fading == peerNow->read.fading &&
            sameBits(read.pitchEnvAmount, peerNow->read.pitchEnvAmount) &&
            sameBits(read.pitchEnvTime, peerNow->read.pitchEnvTime) && sameBits(v.lfoStart[0], peer->lfoStart[0]) &&
            sameBits(v.lfoStart[1], peer->lfoStart[1]) && sameOffChain(p, peerNow->params, own)) {
            takeAsideCutoff(s, v, t, p, *peer, *peerNow, last, mine, read, keeps);
            return;
        }
    }
    if constexpr (Keeps) mine.params = p;
    const float decay = seconds(p[kDecayParam], t.decay);
    if (decay != v.factorsFor.decay) {
        v.factorsFor.decay = decay;
        v.decayFactor = boundFactor(float(std::exp(-1.0 / (rate * decay))));
        v.transientFactor = boundFactor(float(std::exp(-3.0 / (rate * decay))));
    }
    const float release = seconds(p[kReleaseParam], t.release);
    if (release != v.factorsFor.release) {
        v.factorsFor.release = release;
        v.factorsFor.releaseFactor = boundFactor(float(std::exp(-7.0 / (rate * release))));
    }
    v.releaseFactor = v.factorsFor.releaseFactor;
    if (v.stolen || v.fastStopped) v.releaseFactor = std::min(v.releaseFactor, s.stealFade);
    v.timbreDecayFactor = boundFactor(s.call.timbreDecayFactor[v.track]);
    v.timbreReleaseFactor = boundFactor(s.call.timbreReleaseFactor[v.track]);

    const float attack = finiteOr(p[kAttackParam], t.attack);
    if (attack != v.attackSeconds) {
        v.attackSeconds = attack;
        // A zero attack is an instant one.
        v.attackStep = attack > kShortestSeconds ? float(1.0 / (rate * attack)) : 1.0f;
    }
    v.noiseMix = finiteOr(p[kNoiseMixParam], 0);

    const float cutoff = cutoffFactors(v, t, p);
    LfoSums sums;
    const float depth1 = finiteOr(p[kLfoDepthParam], 0);
    if (depth1 > 0) {
        const LfoResult r = lfoAt<Keeps>(s, v, t, 0, peerNow, peer, mine);
        v.lfoPhases[0] = r.phase;
        applyLfoOf<Keeps>(sums, LfoTarget(t.lfoTarget), depth1, r.value);
    }
    float depth2 = finiteOr(p[kLfo2DepthParam], 0);
    if (depth2 > 0) {
        if (t.lfo2Fade > 0) depth2 *= float(std::min(secondsSinceStart(s, v) / double(t.lfo2Fade), 1.0));
        const LfoResult r = lfoAt<Keeps>(s, v, t, 1, peerNow, peer, mine);
        v.lfoPhases[1] = r.phase;
        applyLfoOf<Keeps>(sums, LfoTarget(t.lfo2Target), depth2, r.value);
    }
    v.lfoCutoffOctaves = sums.cutoffOctaves;
    v.lfoResonance = sums.resonance;
    v.lfoGain = sums.gain;
    v.lfoPan = sums.pan;
    v.modOffsets = sums.engine;

    cutoffDesigns<Keeps>(s, v, t, p, rate, cutoff, sums.cutoffOctaves, sums.resonance, peer, last, mine);
    if (t.filterAdsr) {
        if (t.filterDecay != v.factorsFor.filterDecay) {
            v.factorsFor.filterDecay = t.filterDecay;
            v.filterDecayFactor = boundFactor(float(std::exp(-3.0 / (rate * seconds(t.filterDecay, 0.3f)))));
        }
        if (t.filterRelease != v.factorsFor.filterRelease) {
            v.factorsFor.filterRelease = t.filterRelease;
            v.filterReleaseFactor = boundFactor(float(std::exp(-5.0 / (rate * seconds(t.filterRelease, 0.25f)))));
        }
    }

    float semitones =
        finiteOr(p[kPitchParam], 0) + sums.semitones + t.transpose + t.fine / 100.0f;
    if (v.pitchEnvAmount != 0) {
        const double time = seconds(v.pitchEnvTime, 0.04f);
        semitones += v.pitchEnvAmount * float(std::exp(-secondsSinceStart(s, v) / time));
    }
    semitones = std::clamp(finiteOr(semitones, 0), -96.0f, 96.0f);
    VoiceCore::FactorInputs& made = v.factorsFor;
    if (!osc::same(semitones, made.semitones)) {
        made.semitones = semitones;
        made.pitchFactor = semitones == 0 ? 1.0f : std::exp2(semitones / 12.0f);
    }
    v.pitchFactorTarget = made.pitchFactor;
    if constexpr (Keeps) {
        if (keeps) {
            mine.read = read;
            keepLeft(v, mine.left);
        } else {
            mine.read.kept = 0;
        }
    }
}

// Whether the voice is a chord's note (Voice::chord), looked up at its first update: all the
// notes of a chord have started by then, and none joins after.
bool chordNote(const EngineState& s, Voice& v) {
    if (v.chord < 0) {
        v.chord = 0;
        for (const Voice& o : s.voices)
            if (&o != &v && o.active && o.track == v.track && o.startFrame == v.startFrame) v.chord = 1;
    }
    return v.chord != 0;
}

// controlUpdateOf<true>'s first way out for a member that follows its parent: the parent's update
// at this frame taken whole, where the member reads what the parent read. False, with nothing
// written, where the member makes its own. Apart, so that the members that take (most of them)
// pay for none of the full update's frame.
bool takesParents(const EngineState& s, Voice& v, const Track& t, const Voice& parent) {
    if (&parent == &v || parent.serial != v.parentSerial) return false;
    if (parent.track != v.track || parent.startFrame != v.startFrame) return false;
    const ControlMade* now = nullptr;
    for (const ControlMade& m : parent.controlMade)
        if (m.frame == s.transport.frames) now = &m;
    if (now == nullptr || !sameLocks(v, parent) || !sameBits(v.lfoStart[0], parent.lfoStart[0]) ||
        !sameBits(v.lfoStart[1], parent.lfoStart[1]))
        return false;
    const ControlRead read = controlRead(v, t);
    if (std::memcmp(&read, &now->read, sizeof read) != 0) return false;
    v.controlSlot ^= 1;
    ControlMade& mine = v.controlMade[v.controlSlot];
    mine.frame = s.transport.frames;
    mine.lfoRan = {0, 0};
    // A member that takes from its parent keeps nothing: no voice takes from it.
    takeUpdate(v, *now, mine, false);
    return true;
}

// A voice with no unison member and no chord mate takes from no voice and none from it: it keeps
// no records.
void controlUpdate(EngineState& s, Voice& v, const Track& t, const Voice* peer) {
    if (t.unison > 1 || chordNote(s, v)) controlUpdateOf<true>(s, v, t, peer);
    else controlUpdateOf<false>(s, v, t, peer);
}

// controlUpdate in a unison member's run, which tries the parent's update first: the other
// voices' updates pay for none of that test.
void memberUpdate(EngineState& s, Voice& v, const Track& t, const Voice& parent) {
    if (!(t.unison > 1 && takesParents(s, v, t, parent))) controlUpdate(s, v, t, &parent);
}

// `sustain`: the Track's SUSTAIN made fit (FrameConsts holds it for the run). `step` is the
// transient's attack step made for the ATTACK whose bits `stepFor` holds (a NaN makes 1, as
// every NaN does): only a control update moves the ATTACK, so the frames between take it made.
[[gnu::always_inline]] inline void amplitudeAndTransient(EngineState& s, Voice& v, float sustain, float& stepFor,
                                                         float& step) {
    if (v.released) {
        v.level *= v.releaseFactor;
    } else if (v.transient < 0) {
        v.level = sustain + (v.level - sustain) * v.decayFactor;
    } else {
        v.level += v.attackStep;
        // Float steps of 1/n add up to a hair below 1 after n samples; n samples are the attack.
        if (v.level >= 0.99999f) {
            v.level = 1;
            v.transient = -1;
        }
    }
    v.level = flush(v.level);
    if (v.transient >= 0 && !v.released) {
        if (!sameBits(v.attackSeconds, stepFor)) {
            stepFor = v.attackSeconds;
            const float attack = std::min(v.attackSeconds, 0.03f);
            step = attack > kShortestSeconds ? float(1.0 / (s.rate * attack)) : 1.0f;
        }
        v.transient = std::min(v.transient + step, 0.9999f);
    } else if (v.transient < 0) {
        v.transient = std::min(v.transient * v.transientFactor, -1e-6f);
    }
}

// The envelopes' steps, on a Voice or on a run's copy of its envelope fields (SteadyEnvelopes).
template <typename V>
[[gnu::always_inline]] inline void filterEnvelope(const EngineState& s, V& v, const Track& t, float sustain) {
    if (!t.filterAdsr) return;
    if (v.filterStage == EnvStage::ATTACK) {
        const float attack = t.filterAttack;
        v.filterEnv += attack > kShortestSeconds ? float(1.0 / (s.rate * attack)) : 1.0f;
        if (v.filterEnv >= 1) {
            v.filterEnv = 1;
            v.filterStage = EnvStage::DECAY;
        }
    } else if (v.filterStage == EnvStage::DECAY) {
        v.filterEnv = sustain + (v.filterEnv - sustain) * v.filterDecayFactor;
    } else if (v.filterStage == EnvStage::RELEASE) {
        v.filterEnv = flush(v.filterEnv * v.filterReleaseFactor);
    }
}

template <typename V>
[[gnu::always_inline]] inline void timbreEnvelope(const EngineState& s, V& v, float sustain) {
    switch (v.timbreStage) {
        case EnvStage::ATTACK: {
            const float step = s.call.timbreAttackStep[v.track];
            v.timbreEnv += std::isfinite(step) && step > 0 ? step : 1.0f;
            if (v.timbreEnv >= 1) {
                v.timbreEnv = 1;
                v.timbreStage = EnvStage::DECAY;
            }
            break;
        }
        case EnvStage::DECAY:
            v.timbreEnv = sustain + (v.timbreEnv - sustain) * v.timbreDecayFactor;
            if (below(v.timbreEnv - sustain, 1e-5f)) v.timbreStage = EnvStage::SUSTAIN;
            break;
        case EnvStage::SUSTAIN: v.timbreEnv = sustain; break;
        case EnvStage::RELEASE:
            v.timbreEnv *= v.timbreReleaseFactor;
            if (below(v.timbreEnv, 1e-6f)) {
                v.timbreEnv = 0;
                v.timbreStage = EnvStage::IDLE;
            }
            break;
        case EnvStage::IDLE: break;
    }
}

// The requests of the note paths (a choke's or an audition stop's fade, a PERC release) reach the
// drum voice at its next sample, once it has been set up.
void applyDrumRequests(Voice& v, DrumVoice& dv) {
    if (v.drumReleaseSeconds > 0) {
        releaseDrum(dv, v.drumReleaseSeconds);
        v.drumReleaseSeconds = 0;
    }
    if (v.drumFadeSeconds > 0) {
        fadeDrum(dv, v.drumFadeSeconds);
        v.drumFadeSeconds = 0;
    }
}

// The tuning a PERC drum voice was set up at, kept in the engine scratch (PERC has no other
// engine state): a glide or a legato pitch change moves the drum by the ratio to it.
struct PercTuning {
    std::int32_t pitch = 60;
    float transpose = 0;
};

// Step 15: the engine kind's oscillator. Each kind keeps its state in the voice's engine scratch,
// started at its first sample (`fresh`: after a voice start or a kind change).
struct KindFrame {
    EngineState& s;
    Voice& v;
    const Track& t;
    const AnalogSettings& analog;  // ANALOG's, made from the Track
    const OscillatorInput& in;
    const float* sine;
    bool fresh;
    float& side;
    bool& finished;     // ends the voice here (a SAMPLER whose Sample ended, a PERC drum voice that stopped)
    float& firstPhase;  // the first oscillator's phase one sample back, for the velocity-brightness blend
};

template <typename State>
State& kindState(KindFrame& f) {
    return f.fresh ? startScratch<State>(f.v.engine) : scratchOf<State>(f.v.engine);
}

[[gnu::always_inline]] inline float analogKind(KindFrame& f) {
    return renderAnalog(kindState<AnalogState>(f), f.analog, f.in, f.sine, f.v.phases.data(), f.side);
}

[[gnu::always_inline]] inline float fmKind(KindFrame& f) { return renderFm(kindState<FmState>(f), f.in, f.sine, f.v.phases.data(), f.side); }

[[gnu::always_inline]] inline float tineKind(KindFrame& f) { return renderTine(kindState<TineState>(f), f.in, f.sine, f.v.phases.data(), f.side); }

[[gnu::always_inline]] inline float organKind(KindFrame& f) {
    OrganState& state = kindState<OrganState>(f);
    // A frame made ahead takes the Track's drawbars where they are: the settings are made only
    // for a frame to be made.
    float mid;
    if (takeOrganAhead(state, f.t.drawbarCustom != 0, f.t.drawbars, f.in, f.v.phases.data(), f.side, mid)) return mid;
    const OrganSettings settings{
        .custom = f.t.drawbarCustom != 0, .drawbars = f.t.drawbars, .frames = f.s.transport.frames};
    return renderOrganUnmade(state, settings, f.in, f.sine, f.v.phases.data(), f.v.noise, f.side);
}

// organKind for a frame whose inputs (Q among them) and Track are the bits of the run's frame
// before: the state tells whether that frame was one made ahead.
[[gnu::always_inline]] inline float organHeldKind(KindFrame& f) {
    OrganState& state = scratchOf<OrganState>(f.v.engine);
    float mid;
    if (takeOrganHeld(state, f.v.phases.data(), f.side, mid)) return mid;
    const OrganSettings settings{
        .custom = f.t.drawbarCustom != 0, .drawbars = f.t.drawbars, .frames = f.s.transport.frames};
    return renderOrganUnmade(state, settings, f.in, f.sine, f.v.phases.data(), f.v.noise, f.side);
}

[[gnu::always_inline]] inline float wavetableKind(KindFrame& f) {
    return renderWavetable(kindState<WavetableState>(f), f.in, f.sine, f.s.wavetables.data(), f.v.phases.data(), f.side);
}

[[gnu::always_inline]] inline float swarmKind(KindFrame& f) {
    SwarmState& state = kindState<SwarmState>(f);
    const float m = renderSwarm(state, f.in, f.sine, f.v.noise, f.side);
    f.firstPhase = state.previousPhase;
    return m;
}

[[gnu::always_inline]] inline float voiceKind(KindFrame& f) {
    return renderVoiceEngine(kindState<VoiceEngineState>(f), f.in, f.sine, f.v.noise, f.side);
}

[[gnu::always_inline]] inline float machineKind(KindFrame& f) { return renderMachine(kindState<MachineState>(f), f.in, f.sine, f.v.noise, f.side); }

[[gnu::always_inline]] inline float riftKind(KindFrame& f) { return renderRift(kindState<RiftState>(f), f.in, f.sine, f.v.noise, f.side); }

[[gnu::always_inline]] inline float percKind(KindFrame& f) {
    EngineState& s = f.s;
    Voice& v = f.v;
    if (f.fresh || !v.drumSetUp) {
        PercTuning& tuning = startScratch<PercTuning>(v.engine);
        tuning.pitch = v.pitch;
        tuning.transpose = f.t.transpose;
        const float decay = paramFor(s, v, voiceTarget::kDecay, f.t.decay);
        DrumVoice& dv = startScratch<DrumVoice>(v.drum);
        setUpDrum(
            dv, percDrumFrame(f.in.engine, f.t.percModel, decay, v.pitch, f.t.transpose, v.velocity, v.noise, s.rate));
        v.usesDrumVoice = true;
        v.drumSetUp = true;
    }
    const PercTuning& tuning = scratchOf<PercTuning>(v.engine);
    DrumVoice& dv = scratchOf<DrumVoice>(v.drum);
    applyDrumRequests(v, dv);
    const float m = renderPerc(dv, f.in, tuning.pitch, tuning.transpose);
    f.finished = !dv.active;
    return m;
}

[[gnu::always_inline]] inline float samplerKind(KindFrame& f) {
    SamplerState& state = kindState<SamplerState>(f);
    const SamplerInput sampler{.slots = f.s.samples.data(),
                               .hash = &f.t.sampleHash,
                               .mode = sampleModeOf(f.t),
                               .root = f.t.sampleRoot,
                               .tune = f.t.sampleTune,
                               .speed = f.t.sampleSpeed,
                               .lofi = f.t.sampleLofi};
    const float m = renderSampler(state, f.in, sampler, f.side);
    // The sample host retires no slot a voice still reads.
    f.v.sampleSlot = state.finished ? -1 : state.slot;
    f.finished = state.finished;
    return m;
}

struct KindRow {
    SynthKind kind;
    float (*render)(KindFrame&);
    bool brightnessBlend;  // velocity brightness blends the first oscillator's sine into the output
};

constexpr KindRow kKinds[] = {
    {SynthKind::ANALOG, analogKind, true},       {SynthKind::FM, fmKind, false},
    {SynthKind::TINE, tineKind, false},          {SynthKind::ORGAN, organKind, false},
    {SynthKind::WAVETABLE, wavetableKind, true}, {SynthKind::SWARM, swarmKind, true},
    {SynthKind::VOICE, voiceKind, false},        {SynthKind::MACHINE, machineKind, false},
    {SynthKind::RIFT, riftKind, false},          {SynthKind::PERC, percKind, false},
    {SynthKind::SAMPLER, samplerKind, false},
};

constexpr bool oneRowPerKind() {
    if (std::size(kKinds) != std::size_t(kSynthKindCount)) return false;
    for (int k = 0; k < kSynthKindCount; ++k)
        if (kKinds[k].kind != SynthKind(k)) return false;
    return true;
}
static_assert(oneRowPerKind(), "one row per engine kind, in SynthKind order");

// The voice's kind row; null for a stored kind above SAMPLER, which is silent.
const KindRow* kindRow(std::uint8_t kind) { return kind < kSynthKindCount ? &kKinds[kind] : nullptr; }

// The row's render of kind `Kind`, called where the run's frame is made: a constant, so the
// call is direct and the render inlined, and the frame's KindFrame stays in registers.
template <int Kind>
[[gnu::always_inline]] inline float kindRender(KindFrame& f) {
    constexpr auto render = kKinds[Kind].render;
    return render(f);
}

// The kind's oscillator for the frame. `Kind` names the kind when the caller knows it (a run of
// one kind calls its oscillator directly); -1 looks it up from the voice.
template <int Kind>
[[gnu::always_inline]] inline float oscillate(EngineState& s, Voice& v, const Track& t, const AnalogSettings& analog,
                                              const OscillatorInput& in, float& side, bool& finished,
                                              float& firstPhase, float& firstSine, bool& sineMade, bool& whole,
                                              bool held = false) {
    KindFrame f{.s = s,
                .v = v,
                .t = t,
                .analog = analog,
                .in = in,
                .sine = s.sine.data(),
                .fresh = !v.scratchReady,
                .side = side,
                .finished = finished,
                .firstPhase = firstPhase};
    if (f.fresh) v.scratchReady = true;  // stored where it moves: a run's frames find it set
    side = 0;
    firstPhase = v.phases[0];
    if constexpr (Kind == 0) {
        // A run of ANALOG takes the sine its frames made ahead hand out, and the hint.
        return renderAnalog(kindState<AnalogState>(f), analog, in, f.sine, v.phases.data(), side, firstSine, sineMade,
                            whole, held && !f.fresh);
    } else if constexpr (Kind == int(SynthKind::ORGAN)) {
        // Inputs held from a frame of the run: a frame made ahead left takes no test of them.
        if (held && !f.fresh) return organHeldKind(f);
        return kindRender<Kind>(f);
    } else if constexpr (Kind >= 0) {
        return kindRender<Kind>(f);
    } else {
        const KindRow* row = kindRow(v.engineKind);
        return row != nullptr ? row->render(f) : 0.0f;
    }
}

// Ends the voice: it sounds nothing from here.
void endVoice(Voice& v) {
    v.active = false;
    v.mid = v.side = 0;
}

void endVoice(Voice& v, float& mid, float& side) {
    endVoice(v);
    mid = side = 0;
}

// The summed Macro offsets of the track's plan entries that move this Pad's pitch or decay.
PadMacroOffsets padMacroOffsets(const EngineState& s, int track, int pad) {
    PadMacroOffsets o;
    if (!s.hasEffectiveTrack[track]) return o;  // no Macro moves anything on this track now
    const macros::Plan& plan = s.plans[s.activeSlot][track];
    const TrackPlayback& pb = s.playback[track];
    const int count = std::clamp(plan.entryCount, 0, macros::kPlanCapacity);
    for (int j = 0; j < count; ++j) {
        const macros::Plan::Entry& e = plan.entries[j];
        if (e.info == nullptr || e.pad != pad) continue;
        if (e.info->id == kPadPitchId) {
            o.pitch += pb.entryOffset[j];
            o.pitchRow = e.info;
        } else if (e.info->id == kPadDecayId) {
            o.decay += pb.entryOffset[j];
            o.decayRow = e.info;
        }
    }
    return o;
}

// Sets the Pad's drum voice up at the voice's first sample. Every Pad value comes from the
// Macro-moved copy, except pitch and decay: the copy holds them moved from the stored values, but
// a Note's Lock replaces the stored value before the Macros move it, so they are made again from
// the Project's Track (or the Lock) and moved once.
DrumVoice& setUpPadVoice(EngineState& s, Voice& v, const Track& t, int track, int pad) {
    DrumFrame frame = padDrumFrame(t, pad, v.noteLocks, v.velocity, v.noise, s.rate);
    if (s.hasEffectiveTrack[track]) {
        const DrumFrame stored = padDrumFrame(s.project().tracks[track], pad, v.noteLocks, v.velocity, v.noise, s.rate,
                                              padMacroOffsets(s, track, pad));
        frame.pitch = stored.pitch;
        frame.decay = stored.decay;
    }
    DrumVoice& dv = startScratch<DrumVoice>(v.drum);
    setUpDrum(dv, frame);
    v.drumSetUp = true;
    return dv;
}

// A sounding Pad frame's cross-fade from the voice it took, and silence for a blown frame.
[[gnu::always_inline]] inline void padFade(Voice& v, float& m, float& sd) {
    if (v.crossFade > 0) {
        const float c = float(v.crossFade) / 64.0f;
        m = (1.0f - c) * m + c * v.midResidual;
        sd = (1.0f - c) * sd + c * v.sideResidual;
        --v.crossFade;
    }
    if (!std::isfinite(m) || !std::isfinite(sd)) m = sd = 0;
}

// A Pad's frame out of its drum voice: its level, its end, the cross-fade from the voice it took.
void padFrameOut(Voice& v, const PadOutput& out, float& mid, float& side) {
    v.level = out.level;
    if (out.ended) {
        endVoice(v, mid, side);
        return;
    }
    float m = out.mid, sd = out.side;
    padFade(v, m, sd);
    v.mid = mid = m;
    v.side = side = sd;
}

// A Pad voice's frame, in place of the melodic steps from the control update to the output stage.
void renderPadVoice(EngineState& s, Voice& v, float& mid, float& side) {
    const int track = v.track & (kMaxTracks - 1);
    const int pad = std::clamp(v.pad, 0, kPadCount - 1);
    const Track& t = s.playingTrack(track);
    const bool playing = s.transport.playing;
    const double now = songPosition(s.transport);
    if (!v.keyHeld && !v.released && playing && now >= v.endTime) voiceRelease(s, v);

    DrumVoice& dv = v.drumSetUp ? scratchOf<DrumVoice>(v.drum) : setUpPadVoice(s, v, t, track, pad);
    applyDrumRequests(v, dv);
    v.padPan = t.drumPan[pad];
    const PadInput in{.level = t.drumLevel[pad],
                      .pan = v.padPan,
                      .gate = t.drumGate[pad],
                      .velocity = v.velocity,
                      .playing = playing,
                      .keyHeld = v.keyHeld,
                      .released = v.released,
                      .cut = v.cut,
                      .fastStopped = v.fastStopped,
                      .now = now,
                      .endTime = v.endTime};
    const PadOutput out = renderPad(dv, in);
    if (out.gateReleased) voiceRelease(s, v);
    padFrameOut(v, out, mid, side);
}

// How plain a run of one kind is (plainRun): its frames skip the tests of what it tells.
constexpr int kHeld = 1, kBare = 2;

// What a melodic voice's frames read that holds over a run: nothing the frames do moves it, and a
// run starts after every command and control frame that could.
struct FrameConsts {
    const Track& t;
    const TrackPlayback& pb;
    const Voice* parent;  // a unison member's, whose control updates it may take from; else null
    bool oneShot;        // a SAMPLER ONE-SHOT Track: a Note's end only marks the voice
    bool followsTarget;  // the velocity follows targetVelocity (mono modes, unison members)
    bool engineLocked;   // some engine value comes from a Lock, not the playback value
    bool levelled, sub, scaled;  // OSC LEVEL is not 1, SUB LEVEL above 0, VELOCITY AMP not 1
    bool shaped;                 // levelled or sub: one test for the frames that take neither
    // No TIMBRE TARGET lane, or TIMBRE AMOUNT +0: the lift is +0 while the timbre envelope is finite
    // and not negative (+0 times such a value is +0).
    bool zeroLift;
    FilterType filter;
    float drive;
    float sustain, filterSustain, timbreSustain;  // the envelopes' sustains, made fit
    AnalogSettings analog;
    // The timbre target's engine-value lane set in timbreLane; timbreRest is -0 in the others.
    dsp::FourInts timbreLane, timbreRest;
};

// Whether some engine value of the voice comes from a Lock: its own or through a Macro's target.
bool engineLockedOf(const EngineState& s, const Voice& v) {
    const macros::Plan& plan = s.plans[s.activeSlot][v.track];
    return (v.lockMask & 15) != 0 ||
           ((plan.targetMacros[0] | plan.targetMacros[1] | plan.targetMacros[2] | plan.targetMacros[3]) &
            v.macroLockMask) != 0;
}

// A voice's Locks with the Macros that reach some engine value (`targets`, its track's plan's).
bool lockedBy(const Voice& v, std::uint16_t targets) {
    return (v.lockMask & 15) != 0 || (targets & v.macroLockMask) != 0;
}

// The FrameConsts that are its Track's alone, as a voice of `track` that follows no parent and
// has no Lock takes them: frameConsts and sharedFrameConsts make the voice's from these.
FrameConsts trackConsts(const EngineState& s, int track, const Track& t) {
    const dsp::FourInts lanes = {0, 1, 2, 3};
    return {.t = t,
            .pb = s.playback[track],
            .parent = nullptr,
            .oneShot = synthKindOf(t) == SynthKind::SAMPLER && sampleModeOf(t) == SampleMode::ONE_SHOT,
            .followsTarget = voiceModeOf(t) != VoiceMode::POLY,
            .engineLocked = false,
            .levelled = t.oscLevel != 1,
            .sub = t.subLevel > 0,
            .scaled = t.velocityAmp != 1,
            .shaped = t.oscLevel != 1 || t.subLevel > 0,
            .zeroLift = t.timbreTarget >= 4 || std::bit_cast<std::uint32_t>(t.timbreAmount) == 0,
            .filter = filterTypeOf(t),
            .drive = std::max(finiteOr(t.filterDrive, 0), 0.0f),
            .sustain = std::clamp(finiteOr(t.sustain, 0), 0.0f, 1.0f),
            .filterSustain = finiteOr(t.filterSustain, 0),
            .timbreSustain = finiteOr(t.timbreSustain, 0),
            .analog = {.mode = analogModeOf(t),
                       .levelB = t.oscBLevel,
                       .shapeB = t.oscBShape,
                       .firstSines = t.velocityBrightness > 0},
            .timbreLane = lanes == std::int32_t(t.timbreTarget),
            .timbreRest = (lanes != std::int32_t(t.timbreTarget)) & std::bit_cast<std::int32_t>(-0.0f)};
}

FrameConsts frameConsts(const EngineState& s, const Voice& v, const Track& t, const Voice* parent) {
    FrameConsts c = trackConsts(s, v.track, t);
    c.parent = parent;
    c.followsTarget = c.followsTarget || v.parent >= 0;
    c.engineLocked = engineLockedOf(s, v);
    return c;
}

// Values a run's frames make from inputs that mostly hold from frame to frame: a frame whose
// input equals the last one's takes the value made for it (a NaN input never does).
struct FrameCache {
    float f = dsp::kNaN;  // the oscillator frequency P and b were made from
    float P = 0;
    float velocity = dsp::kNaN;  // the velocity the VELOCITY AMP scale was made from
    float scale = 1;
    float brightVelocity = dsp::kNaN;  // the velocity the VELOCITY BRIGHTNESS blend was made from
    float Q = 1, blend = 0;            // the oscillator's weight and the first sine's, (1 - Q) 0.55
    float stepFor = dsp::kNaN, transientStep = 1;  // the transient's attack step and its ATTACK
    // A run's cache (`run`) skips the smoothings that rest at their aims: the gain and pan's and the
    // pitch factor's aims move only at a control update, the target velocity not within a run.
    bool run = false, smoothingRests = false, pitchRests = false, velocityRests = false;
    // The velocity holds over the run (it follows no target, or rests at it): the run made its
    // weights and scale before its first frame. `velocitySmooths`: it follows a target it does not
    // rest at, set for each frame or run.
    bool velocityHolds = false, velocitySmooths = false;
    // No glide and no pitch smoothing, nor a parent's pitch to follow: the oscillator frequency
    // holds, and the frequency's inputs stand as made. `steadyPitch`: the run has no glide nor
    // parent, so the frequency holds wherever the pitch factor rests.
    bool steadyPitch = false, frequencyHolds = false;
    // The engine values' smoothing at its fixed point for the played values `played` (bits) and
    // the timbre lane's `lift`: a frame reading the same bits makes what the frame before made, and
    // the input and the voice hold it. No Lock's value, which engineValueFor makes each frame.
    bool engineRests = false;
    // No moving value of the run is an engine value: the played values hold, so a rest found in
    // the run was found for the bits the frame reads, and only the lift can end it (`liftOnly`).
    bool playedHolds = false, liftOnly = false;
    // liftOnly for a lift of +0 where the lift stays +0 (zeroLift): a frame whose envelope keeps
    // it +0 keeps, and need not make the lift to tell.
    bool zeroKeeps = false;
    dsp::Four played{};
    float lift = 0;
    bool noise = false;  // NOISE MIX above 0, which only a control update moves (made with the rests)
    // An ANALOG run's noise, drawn ahead for its frames up to the next control update (which may
    // move NOISE MIX), each at the controlCount it reads after its own update or step (15 .. 0,
    // falling): `noiseAhead[c]` what that frame adds, `noiseStates[c]` the state after its draw.
    // While `noiseReady`, the voice's state stands after the last one made.
    bool noiseReady = false;
    std::array<float, 16> noiseAhead;
    std::array<std::uint32_t, 17> noiseStates;  // [16]: unused, a frame's end may read [count + 1]
    OscillatorInput in;  // made once: each frame writes what moved
};

// The noise of an ANALOG run's frames from this one (at controlCount `count`) to the next control
// update, in the frames' order and by a frame's steps: nothing else of those frames draws from the
// voice's noise but a click, which takes its frame's draw alone. Outside a run, the frame's alone
// (its cache holds none ahead).
[[gnu::noinline]] void drawNoiseAhead(Voice& v, FrameCache& cache, std::int32_t count) {
    std::uint32_t state = v.noise;
    const auto step = [&](int c) {
        state = osc::noiseStep(state);
        cache.noiseStates[std::size_t(c)] = state;
    };
    const float mix = 0.5f * v.noiseMix;
    cache.noiseReady = cache.run && !(v.clickLevel > 1e-4f);
    if (!cache.noiseReady) {
        step(count);
        cache.noiseAhead[std::size_t(count)] = mix * osc::whiteOf(state);
        v.noise = state;
        return;
    }
    // All sixteen in lanes: from a control update on, each frame's; from later in the update's
    // frames (a run's first draw may start below 15), the ones read moved down to their frames.
    if (dsp::kAvx2) {
        v.noise = count == 15
                      ? osc::whiteAheadEncoded(state, mix, cache.noiseStates.data(), cache.noiseAhead.data())
                      : osc::whiteAheadEncodedFrom(count, state, mix, cache.noiseStates.data(), cache.noiseAhead.data());
        return;
    }
    // Straight from the frame's count down, one draw after another (a loop's steps cost
    // about a third more).
    switch (count) {
        case 15: step(15); [[fallthrough]];
        case 14: step(14); [[fallthrough]];
        case 13: step(13); [[fallthrough]];
        case 12: step(12); [[fallthrough]];
        case 11: step(11); [[fallthrough]];
        case 10: step(10); [[fallthrough]];
        case 9: step(9); [[fallthrough]];
        case 8: step(8); [[fallthrough]];
        case 7: step(7); [[fallthrough]];
        case 6: step(6); [[fallthrough]];
        case 5: step(5); [[fallthrough]];
        case 4: step(4); [[fallthrough]];
        case 3: step(3); [[fallthrough]];
        case 2: step(2); [[fallthrough]];
        case 1: step(1); [[fallthrough]];
        default: step(0);
    }
    // All sixteen made, as four lanes at a time: those the frames do not read are never added
    // (a run's first draw may start below 15, and leave the ones above it unset).
    // (`count` is 0 at least: the bound lets the clearing go in line, not through a memset call.)
    for (int c = std::max(count, 0) + 1; c < 16; ++c) cache.noiseStates[std::size_t(c)] = 0;
    for (std::size_t c = 0; c < 16; ++c) cache.noiseAhead[c] = mix * osc::whiteOf(cache.noiseStates[c]);
    v.noise = state;
}

// The voice's noise state as the run's frames so far left it, the last at controlCount `count`:
// before a click's draw and at the run's end. A frame that ended the voice drew none: the frame
// before it (at `count` + 1) drew last.
[[gnu::always_inline]] inline void settleNoise(Voice& v, FrameCache& cache, std::int32_t count) {
    if (cache.noiseReady) {
        v.noise = cache.noiseStates[std::size_t(count + (v.active ? 0 : 1))];
        cache.noiseReady = false;
    }
}

// A one-pole at its aim stays there to the bit: x + (aim - x) a is x again for a finite a, unless
// x is -0 (-0 + +0 is +0) or not finite.
// By the bits: the same bits as the aim, the exponent's not all ones, not -0.
[[gnu::always_inline]] inline bool restsAt(float x, float aim) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    return bits == std::bit_cast<std::uint32_t>(aim) && (bits & 0x7f800000u) != 0x7f800000u && bits != 0x80000000u;
}

bool sameBits4(dsp::Four a, dsp::Four b) {
    return _mm_movemask_ps((dsp::Four)((dsp::FourInts)a == (dsp::FourInts)b)) == 15;
}

// restsAt for the gain and pan smoothings' four values at once: one test of four lanes, where
// the four tests one after another took a branch each.
bool smoothingRests(const EngineState& s, const Voice& v) {
    if (!std::isfinite(s.fastSmoothing)) return false;
    const auto bits = [](float x) { return std::bit_cast<std::int32_t>(x); };
    const dsp::FourInts x = {bits(v.gainSmooth[0]), bits(v.gainSmooth[1]), bits(v.panSmooth[0]), bits(v.panSmooth[1])};
    const dsp::FourInts aim = {bits(v.lfoGain), bits(v.lfoGain), bits(v.lfoPan), bits(v.lfoPan)};
    constexpr std::int32_t exponent = 0x7f800000, negativeZero = std::bit_cast<std::int32_t>(-0.0f);
    const dsp::FourInts rests = (x == aim) & ((x & exponent) != exponent) & (x != negativeZero);
    return _mm_movemask_ps((dsp::Four)rests) == 15;
}

template <int Kind>
void frequencyInputs(FrameCache& cache, float f, double rate);

// The rests a control update can end. A frequency that holds from here has its inputs made
// now, as the frame would make them: no frame before may have, unless one made them for the
// same bits (a NaN makes them again).
template <int Kind>
[[gnu::always_inline]] inline void updateRestsInLine(const EngineState& s, const Voice& v, FrameCache& cache) {
    cache.engineRests = cache.liftOnly = cache.zeroKeeps = false;  // the update may move the engine values' offsets
    cache.smoothingRests = smoothingRests(s, v);
    cache.pitchRests = restsAt(v.pitchFactor, v.pitchFactorTarget);
    cache.frequencyHolds = cache.steadyPitch && cache.pitchRests;
    cache.noise = v.noiseMix > 0;
    if (cache.frequencyHolds) {
        const float f = v.unisonRatio * v.frequency * v.pitchFactor;
        if (!osc::same(f, cache.f)) frequencyInputs<Kind>(cache, f, s.rate);
    }
}

// As the compiler takes it: in line or called.
template <int Kind>
void updateRests(const EngineState& s, const Voice& v, FrameCache& cache) {
    updateRestsInLine<Kind>(s, v, cache);
}

// What the oscillator frequency `f` makes: the input keeps it until it moves; the rate holds for
// the cache. FM reads neither the frequency nor the rate, so a run of FM leaves them unwritten.
template <int Kind>
void frequencyInputs(FrameCache& cache, float f, double rate) {
    cache.f = f;
    const float P = std::isfinite(f) && f > 0 ? std::min(float(f / rate), 0.45f) : 0.0f;
    cache.P = P;
    cache.in.brightness = osc::brightnessLimit(P);
    cache.in.increment = P;
    if constexpr (Kind != int(SynthKind::FM)) {
        cache.in.frequency = std::isfinite(f) ? f : 0.0f;
        cache.in.rate = rate;
    }
}

// The VELOCITY BRIGHTNESS weights and the VELOCITY AMP scale for `velocity`.
void brightnessWeights(FrameCache& cache, const Track& t, float velocity) {
    cache.brightVelocity = velocity;
    cache.Q = t.velocityBrightness > 0 ? 1.0f - t.velocityBrightness * (1.0f - velocity) : 1.0f;
    cache.blend = (1.0f - cache.Q) * 0.55f;
}

void ampScale(FrameCache& cache, const Track& t, float velocity) {
    const float va = t.velocityAmp;
    cache.velocity = velocity;
    cache.scale = (1.0f - va * (1.0f - velocity)) / std::max(velocity, 1e-4f);
}

// A run's cache at its first frame. A member's following copies its parent's target velocity,
// which holds over the run: the velocity rests when it rests at both. In line in every run (the
// compiler left ANALOG's a call); ANALOG's takes its rests in line too, where the other kinds'
// runs took more instructions with them so.
template <int Kind>
[[gnu::always_inline]] inline void startRests(const EngineState& s, const Voice& v, const Voice* parent,
                                              FrameCache& cache) {
    cache.run = true;
    cache.steadyPitch = parent == nullptr && v.glideSamples <= 0;
    if constexpr (Kind == 0) updateRestsInLine<Kind>(s, v, cache);
    else updateRests<Kind>(s, v, cache);
    cache.velocityRests = std::isfinite(s.paramSmoothing) && restsAt(v.velocity, v.targetVelocity) &&
                          (parent == nullptr || osc::same(v.targetVelocity, parent->targetVelocity));
}

// Only the velocity's smoothing moves it within a frame: with none, a run's frames all read the
// one the run starts with.
void startVelocity(const FrameConsts& c, const Voice& v, FrameCache& cache) {
    cache.velocityHolds = !c.followsTarget || cache.velocityRests;
    cache.velocitySmooths = !cache.velocityHolds;
    if (!cache.velocityHolds) return;
    brightnessWeights(cache, c.t, v.velocity);
    ampScale(cache, c.t, v.velocity);
    // Held for the run: a steady frame leaves them as they stand.
    cache.in.velocityBrightness = cache.Q;
    cache.in.velocity = v.velocity;
}

// The Note's end is due at this frame: the frame releases the voice.
[[gnu::always_inline]] inline bool releaseDue(const EngineState& s, const Voice& v) {
    return !v.keyHeld && !v.released && s.transport.playing && songPosition(s.transport) >= v.endTime;
}

// What no frame of a run between control updates moves, once it holds: the amplitude past its
// attack, no glide, no cross-fade nor click, the velocity held and the gain and pan at rest. A
// frame from such a state that brings no control update and no release (`steady`) takes none of
// the steps those would. `Clean`: a run that starts with neither cross-fade nor click has none.
template <bool Clean = false>
bool quietFrames(const Voice& v, const FrameCache& cache) {
    return cache.velocityHolds && cache.smoothingRests && v.transient < 0 && v.glideSamples == 0 &&
           (Clean || (!(v.crossFade > 0) && !(v.clickLevel > 1e-4f)));
}

// The kind's oscillator at a melodic frame, with the blend, the gain, OSC LEVEL, SUB and the noise
// after it, into out.mid and out.side: false where the kind ends the voice. `Q` is the frame's
// velocity weight; `hint`: the input holds the bits of the run's frame before, where the kind
// takes the hint (ANALOG and ORGAN: a run's frames are all of its kind and Track; ORGAN's Q too).
template <int Kind, bool Steady, int Plain>
[[gnu::always_inline]] inline bool oscillatorFrame(EngineState& s, Voice& v, const FrameConsts& c, FrameCache& cache,
                                                   FrameFeed& out, std::int32_t count, float Q, bool hint) {
    const Track& t = c.t;
    OscillatorInput& in = cache.in;
    // A run plainer than that holds its velocity and weights: the input holds them as its set-up made them.
    if (!Steady && Plain < kHeld) {
        in.velocityBrightness = Q;
        in.velocity = v.velocity;
    }

    float phaseBefore = 0, sineBefore = 0;
    float sideOut = 0;
    bool finished = false, sineMade = false, whole = false;
    float m = oscillate<Kind>(s, v, t, c.analog, in, sideOut, finished, phaseBefore, sineBefore, sineMade, whole, hint);
    float sd = sideOut;

    const KindRow* row = Kind >= 0 ? &kKinds[Kind] : kindRow(v.engineKind);
    if (Q < 1 && !whole && row != nullptr && row->brightnessBlend) {
        if (!sineMade) sineBefore = osc::sineOfPhase(s.sine.data(), phaseBefore);
        m = Q * m + cache.blend * sineBefore;
        sd *= Q;
    }
    // A run of one kind plays it at every frame.
    const float gain =
        Kind >= 0 ? kEngineGain[std::size_t(std::max(Kind, 0))] : (row != nullptr ? kEngineGain[v.engineKind] : 0.0f);
    if (!whole) {
        m *= gain;
        sd *= gain;
    }
    if (finished) {
        endVoice(v);
        return false;
    }
    if (Plain < kBare && c.shaped) {
        if (c.levelled) {
            m *= t.oscLevel;
            sd *= t.oscLevel;
        }
        if (c.sub) {
            m += 0.6f * t.subLevel * osc::sineOfPhase(s.sine.data(), v.subPhase);
            v.subPhase = osc::advance(v.subPhase, 0.5f * cache.P);
        }
    }
    // A run (of one kind) holds whether the noise sounds from one control update to the next.
    if constexpr (Kind == 0) {
        if (cache.noise) {
            if (!cache.noiseReady) drawNoiseAhead(v, cache, count);
            m += cache.noiseAhead[std::size_t(count)];
        }
    } else if (Kind >= 0 ? cache.noise : v.noiseMix > 0) {
        m += 0.5f * v.noiseMix * osc::white(v.noise);
    }

    out.mid = m;
    out.side = sd;
    return true;
}

// A melodic voice's frame after the unison member's following, up to its filter: false when the
// voice ends at this frame. `Kind` >= 0: the voice plays that kind and its Track asks for no other.
// `updated` tells that the control update ran and moved the filter's coefficients. `Steady`: the
// caller found quietFrames, a count of at least 1 and no release due. `count` is the voice's
// controlCount, which a run holds in a local and stores at its end (nothing else reads it).
// `Member`: a unison member's run, which starts with no glide; `traceHeld`: its following at this
// frame moved nothing; `after`: it follows its parent as it stands after the parent's own frame.
// That frame released the parent (or marked a ONE-SHOT's end) where the Note's end came due, by the
// key, the release and the end time that the member's following leaves the same in the member: the
// following has released it there, and its own test finds no release due. `due`, where 0 or 1:
// releaseDue as the caller found it. `Plain`: a frame of a run plainRun found so plain, which
// tests none of what that tells. `Clean`: a frame of a run that started with neither cross-fade
// nor click (cleanRun), which tests neither.
template <int Kind, bool Steady = false, bool Member = false, int Plain = 0, bool Clean = false>
[[gnu::always_inline]] inline bool feedFrame(EngineState& s, Voice& v, const FrameConsts& c, FrameCache& cache,
                                             FrameFeed& out, bool& updated, std::int32_t& count, bool traceHeld = false,
                                             bool after = false, int due = -1) {
    const Track& t = c.t;

    if (!Steady && !(Member && after) && (due < 0 ? releaseDue(s, v) : due != 0)) {
        if (c.oneShot) v.oneShotReleased = true;
        else voiceRelease(s, v);
    }

    updated = !Steady && count < 1;
    if (updated) {
        if constexpr (Member) memberUpdate(s, v, t, *c.parent);
        else controlUpdate(s, v, t, c.parent);
        count = 15;
        if (cache.run) updateRests<Kind>(s, v, cache);
        // The frames drawn ahead were the last update's: this frame draws what it reads now.
        if constexpr (Kind == 0) cache.noiseReady = false;
    } else {
        --count;
    }

    if constexpr (Steady) {
        // amplitudeAndTransient's steps for a voice past its attack.
        if (v.released) v.level *= v.releaseFactor;
        else v.level = c.sustain + (v.level - c.sustain) * v.decayFactor;
        v.level = flush(v.level);
        v.transient = std::min(v.transient * v.transientFactor, -1e-6f);
    } else {
        amplitudeAndTransient(s, v, c.sustain, cache.stepFor, cache.transientStep);
    }
    // Nothing else of the frame moves the level: ANALOG's and ORGAN's frames hold it for their
    // amplitude (the other kinds' took more instructions so, their oscillators wanting the register).
    constexpr bool kHoldsLevel = Kind == 0 || Kind == int(SynthKind::ORGAN);
    const float level = v.level;
    filterEnvelope(s, v, t, c.filterSustain);
    if (v.released && level < 1e-5f) {
        endVoice(v);
        return false;
    }
    if (v.released && v.timbreStage != EnvStage::IDLE) v.timbreStage = EnvStage::RELEASE;
    timbreEnvelope(s, v, c.timbreSustain);

    if (!Steady && Plain < kHeld && cache.velocitySmooths)
        v.velocity += (v.targetVelocity - v.velocity) * s.paramSmoothing;

    // A member's run starts with no glide, and its following leaves none.
    if (!Steady && !Member && v.glideSamples > 0) {
        v.glideFrequency *= v.glideRatio;
        --v.glideSamples;
        v.frequency = v.glideSamples == 0 ? v.targetFrequency : float(v.glideFrequency);
    }
    if (!cache.pitchRests) v.pitchFactor += (v.pitchFactorTarget - v.pitchFactor) / 16.0f;

    if constexpr (Kind < 0) {
        if (t.engine != v.engineKind) {
            v.engineKind = t.engine;
            v.scratchReady = false;
            v.usesDrumVoice = t.engine == std::uint8_t(SynthKind::PERC);
            v.drumSetUp = false;
            v.sampleSlot = -1;
            v.midResidual = v.mid;
            v.sideResidual = v.side;
            v.crossFade = 64;
        }
    }

    // Q holds where no weights are made again.
    bool qHeld = true;
    if (!Steady && Plain < kHeld && !cache.velocityHolds && !osc::same(v.velocity, cache.brightVelocity)) {
        brightnessWeights(cache, t, v.velocity);
        qHeld = false;
    }
    const float Q = cache.Q;

    OscillatorInput& in = cache.in;
    // The input holds the bits of the run's frame before: the engine values were kept (which a
    // frame of this run before must have made) and the frequency's inputs were not made again.
    bool held;
    {
        // The four engine values side by side, each lane taking the steps one value would.
        // Built whole, not lane by lane: a vector read of four lanes just stored one by one
        // waits for the stores to drain.
        // Read where a rest that only the lift can end does not hold: it reads no played value.
        const auto playedNow = [&c] {
            dsp::Four played;
            std::memcpy(&played, c.pb.engine.data(), sizeof played);
            return played;
        };
        float lift = 0;
        bool kept = true;
        if (!(cache.zeroKeeps && std::bit_cast<std::uint32_t>(v.timbreEnv) < 0x7f800000u)) {
            lift = t.timbreTarget < 4 ? t.timbreAmount * v.timbreEnv : 0.0f;
            kept = (cache.liftOnly || (cache.engineRests && sameBits4(playedNow(), cache.played))) &&
                   sameBits(lift, cache.lift);
        }
        held = kept;
        if (!kept) {
            const dsp::Four played = playedNow();
            dsp::Four aim = dsp::finiteOr4(played, 0.5f);
            if (Plain < kHeld && c.engineLocked) {
                const macros::Plan& plan = s.plans[s.activeSlot][v.track];
                float lanes[4];
                std::memcpy(lanes, &aim, sizeof lanes);
                for (int k = 0; k < 4; ++k) {
                    const bool locked = ((v.lockMask >> k) & 1) || (plan.targetMacros[k] & v.macroLockMask) != 0;
                    if (locked) lanes[k] = engineValueFor(s, v, k);
                }
                std::memcpy(&aim, lanes, sizeof aim);
            }
            dsp::Four smoothed, offsets;
            std::memcpy(&smoothed, v.engineValues.data(), sizeof smoothed);
            std::memcpy(&offsets, v.modOffsets.data(), sizeof offsets);
            const dsp::Four before = smoothed;
            smoothed += (aim - smoothed) * s.paramSmoothing;
            std::memcpy(v.engineValues.data(), &smoothed, sizeof smoothed);
            if (cache.run && (Plain >= kHeld || !c.engineLocked)) {
                cache.engineRests = sameBits4(smoothed, before);
                cache.liftOnly = cache.engineRests && (Plain == kBare || cache.playedHolds);
                cache.played = played;
                cache.lift = lift;
                cache.zeroKeeps = cache.liftOnly && c.zeroLift && sameBits(lift, 0.0f);
            }
            dsp::Four w = smoothed + offsets;
            if (t.timbreTarget < 4) {
                // The timbre lane alone takes the sum; the others add -0, which keeps their bits (a
                // -0 stays -0; a NaN is made 0.5 below whatever its bits).
                const dsp::Four lifts = {lift, lift, lift, lift};
                w += (dsp::Four)(((dsp::FourInts)lifts & c.timbreLane) | c.timbreRest);
            }
            const dsp::Four e = drum::clampLanes4(dsp::finiteOr4(w, 0.5f), 0.0f, 1.0f);
            std::memcpy(in.engine.data(), &e, sizeof e);
            std::memcpy(v.workingValues.data(), &e, sizeof e);
        }
    }
    // A member's following that moved nothing left its frequency, and a pitch factor at rest
    // leaves the frame's f the bits of the last frame's, whose inputs that frame made or found
    // made (a NaN f makes the same inputs again: they hold the bits the frame before held). A
    // member's frequency never holds for the run: it follows its parent's.
    if ((Member || !cache.frequencyHolds) && !(traceHeld && cache.pitchRests)) {
        const float f = v.unisonRatio * v.frequency * v.pitchFactor;
        if (!osc::same(f, cache.f)) {
            frequencyInputs<Kind>(cache, f, s.rate);
            held = false;
        }
    }
    if (!oscillatorFrame<Kind, Steady, Plain>(s, v, c, cache, out, count, Q,
                                              held && (Kind == 0 || (qHeld && Kind == int(SynthKind::ORGAN)))))
        return false;
    out.amp = (kHoldsLevel ? level : v.level) * v.velocity * 0.43f;
    out.scale = 1;
    if (Plain < kHeld && c.scaled) {
        if (!Steady && !cache.velocityHolds && !osc::same(v.velocity, cache.velocity)) ampScale(cache, t, v.velocity);
        out.scale = cache.scale;
    }
    out.clicks = !Clean && !Steady && v.clickLevel > 1e-4f;
    out.click = 0;
    if (out.clicks) {
        if constexpr (Kind == 0) settleNoise(v, cache, count);
        const float tone = 0.35f * osc::white(v.noise) + 0.65f * osc::sineOfPhase(s.sine.data(), v.clickPhase);
        out.click = v.clickLevel * t.click * tone * 0.5f * (0.6f * v.velocity + 0.4f);
        v.clickPhase = osc::advance(v.clickPhase, float(2600.0 / s.rate));
        v.clickLevel *= v.clickFactor;
    }

    if (!Steady && !cache.smoothingRests) {
        v.gainSmooth[0] += (v.lfoGain - v.gainSmooth[0]) * s.fastSmoothing;
        v.gainSmooth[1] += (v.gainSmooth[0] - v.gainSmooth[1]) * s.fastSmoothing;
        v.panSmooth[0] += (v.lfoPan - v.panSmooth[0]) * s.fastSmoothing;
        v.panSmooth[1] += (v.panSmooth[0] - v.panSmooth[1]) * s.fastSmoothing;
    }
    out.gain = v.gainSmooth[1];
    out.pan = v.panSmooth[1] + v.unisonPosition;

    out.fade = 0;
    if (!Clean && !Steady && v.crossFade > 0) {
        out.fade = float(v.crossFade) / 64.0f;
        --v.crossFade;
    }
    return true;
}

// A melodic voice's whole frame.
template <int Kind>
[[gnu::always_inline]] inline void melodicFrame(EngineState& s, Voice& v, const FrameConsts& c, FrameCache& cache,
                                                float& mid, float& side) {
    FrameFeed feed;
    bool updated = false;
    mid = side = 0;
    cache.velocitySmooths = c.followsTarget;
    if (!feedFrame<Kind>(s, v, c, cache, feed, updated, v.controlCount)) return;
    filterFrame(v, filterCoefsOf(v), c.filter, c.drive, c.scaled, feed, mid, side);
}

// Frame k of the run as a voice of `track` reads it: the render loop's view of one track's frame
// (the transport's counters, the track's moving values and LFO offsets), the buses left out.
struct RunFrameView {
    const RunScratch& run;
    int track;
    int first, last;  // the track's moving values
    bool drift;
    bool countersOnly;  // no moving value nor drifting LFO: the counters alone show a frame
    // Those of them that are the track's engine values.
    int engines = 0;
    std::array<int, 4> engine{};

    RunFrameView(const EngineState& s, int t)
        : run(s.run), track(t), first(run.firstValue[t]), last(run.firstValue[t + 1]), drift(run.lfoDrift),
          countersOnly(first == last && !drift) {
        const auto from = reinterpret_cast<std::uintptr_t>(s.playback[t].engine.data());
        const auto to = from + sizeof(s.playback[t].engine);
        for (int j = first; j < last && engines < 4; ++j) {
            const auto at = reinterpret_cast<std::uintptr_t>(run.value[j]);
            if (at >= from && at < to) engine[std::size_t(engines++)] = j;
        }
    }

    // The transport's counters alone, for a frame that reads none of the moving values.
    void seeCounters(EngineState& s, int k) const {
        s.transport.frames = run.frames[k];
        s.transport.stepPhase = run.stepPhase[k];
    }

    // The engine values alone: with the counters, all that an ANALOG frame without a control
    // update reads of them (no other moving value nor the LFO offsets).
    void seeEngineValues(int k) const {
        const auto& values = run.values[k];
        for (int i = 0; i < engines; ++i) *run.value[engine[std::size_t(i)]] = values[engine[std::size_t(i)]];
    }

    void see(EngineState& s, int k) const {
        s.transport.frames = run.frames[k];
        s.transport.stepPhase = run.stepPhase[k];
        if (countersOnly) return;
        const auto& values = run.values[k];
        for (int j = first; j < last; ++j) *run.value[j] = values[j];
        if (drift) s.lfoOffset[track] = run.lfoOffset[k][track];
    }
};

// FilterRun::put's stores of frame k that the run's filter reads. `Plain` (no VELOCITY AMP): its
// filter takes no scale. `Clean`: every frame's click and fade are 0, filled once (cleanFill).
template <int Plain, bool Clean>
[[gnu::always_inline]] inline void putFeed(FilterRun& run, int k, const FrameFeed& f) {
    run.feedMid[k] = f.mid;
    run.feedSide[k] = f.side;
    run.amp[k] = f.amp;
    if constexpr (Plain < kHeld) run.scale[k] = f.scale;
    if constexpr (!Clean) run.click[k] = f.click;
    run.gain[k] = f.gain;
    run.pan[k] = f.pan;
    if constexpr (!Clean) {
        run.fade[k] = f.fade;
        run.clicks[k] = f.clicks ? -1 : 0;
    }
}

// A run's copy of a voice's envelope fields, which filterEnvelope and timbreEnvelope step in registers.
struct SteadyEnvelopes {
    std::int32_t track;
    EnvStage filterStage, timbreStage;
    float filterEnv, filterDecayFactor, filterReleaseFactor;
    float timbreEnv, timbreDecayFactor, timbreReleaseFactor;
};

// What a unison member's frames handed out meet of its following (handedOutFrames): the trace it
// follows, held where each frame's bits are `took` (or any bits, where `any`).
struct HandOutFollow {
    const FollowedFrame* seen = nullptr;
    std::uint64_t took = 0;
    bool any = false;
};

// The steady frames of a bare, clean ANALOG run from frame k, whose frequency holds (as the caller
// found) and whose oscillator hands out finished frames made ahead: each takes feedFrame's steps
// for a steady frame, with what holds over them tested once (the engine values kept while the
// timbre envelope is finite and not negative, the noise drawn ahead), and the voice's moving
// values, the hand-out's place and the phases held in locals, stored after the last. A voice in
// its attack takes the attack's steps, with the step its ATTACK made (amplitudeAndTransient's,
// whose ATTACK only a control update moves); one released in its attack, whose transient stands,
// takes none of these frames. It stops
// before a frame that brings a control update or a release, that ends the voice, that finds no
// frame made ahead, or that would make its engine values: the caller makes those. Returns the
// frame it stopped before. `Member`: a unison member's run, whose frames follow its parent (as
// `follow` tells) and test no release (its following brings that); it stops before a frame
// whose following moves it.
template <bool Member = false>
[[gnu::always_inline]] inline int handedOutFrames(const EngineState& s, Voice& v, const FrameConsts& c,
                                                  const FrameCache& cache, FilterRun& run, FollowedFrame* trace, int k,
                                                  int n, std::int32_t& count, bool releasable, double stepCount,
                                                  const double* stepPhases, const HandOutFollow& follow = {}) {
    if (!(cache.zeroKeeps && v.scratchReady && (!cache.noise || cache.noiseReady) && c.analog.finish.on != 0)) return k;
    const bool released = v.released;
    if (!(v.transient < 0 || (v.transient >= 0 && !released && sameBits(v.attackSeconds, cache.stepFor)))) return k;
    AnalogState& st = scratchOf<AnalogState>(v.engine);
    const Track& t = c.t;
    const float sustain = c.sustain, releaseFactor = v.releaseFactor, decayFactor = v.decayFactor;
    const float transientFactor = v.transientFactor, attackStep = v.attackStep, step = cache.transientStep;
    const double endTime = v.endTime;
    const float velocity = v.velocity, gain = v.gainSmooth[1], pan = v.panSmooth[1] + v.unisonPosition;
    const bool noise = cache.noise;
    SteadyEnvelopes e{.track = v.track,
                      .filterStage = v.filterStage,
                      .timbreStage = v.timbreStage,
                      .filterEnv = v.filterEnv,
                      .filterDecayFactor = v.filterDecayFactor,
                      .filterReleaseFactor = v.filterReleaseFactor,
                      .timbreEnv = v.timbreEnv,
                      .timbreDecayFactor = v.timbreDecayFactor,
                      .timbreReleaseFactor = v.timbreReleaseFactor};
    float level = v.level, transient = v.transient;
    const std::int64_t next = st.next;
    const bool filterMoves = t.filterAdsr;
    // The frames' amps, from k on: the rest of their feed is put once the frames are found.
    std::array<float, kRunFrames> amps;
    int j = k;
    // Each frame takes one of the count and one frame made ahead: the frames those leave, found once.
    const auto stop = int(std::min({std::int64_t(n), std::int64_t(k) + count, k + AnalogState::kAhead - next}));
    for (; j < stop; ++j) {
        if constexpr (Member) {
            if (!follow.any && RunFollower::bitsOf(follow.seen[j]) != follow.took) break;
        } else if (releasable && stepCount + stepPhases[j] >= endTime) {
            break;
        }
        float now, moves = transient;
        if (released) {
            now = level * releaseFactor;
        } else if (moves < 0) {
            now = sustain + (level - sustain) * decayFactor;
        } else {
            // Float steps of 1/n add up to a hair below 1 after n samples; n samples are the attack.
            now = level + attackStep;
            if (now >= 0.99999f) {
                now = 1;
                moves = -1;
            }
        }
        now = flush(now);
        if (released && now < 1e-5f) break;
        SteadyEnvelopes moved = e;
        if (filterMoves) filterEnvelope(s, moved, t, c.filterSustain);
        if (released && moved.timbreStage != EnvStage::IDLE) moved.timbreStage = EnvStage::RELEASE;
        timbreEnvelope(s, moved, c.timbreSustain);
        if (!(std::bit_cast<std::uint32_t>(moved.timbreEnv) < 0x7f800000u)) break;
        e = moved;
        level = now;
        // A transient from 0 up is an attack's: the voice is not released.
        transient = moves >= 0 ? std::min(moves + step, 0.9999f) : std::min(moves * transientFactor, -1e-6f);
        const float amp = now * velocity * 0.43f;
        amps[std::size_t(j - k)] = amp;
    }
    const int m = j - k;
    if (m == 0) return k;
    // The frames' feed: the oscillator's frames and the noise (read from the count down), four
    // frames a step; a last four that would run past the frames found
    // overlaps the four before, putting the same values again.
    const float *const mids = &st.mids[std::size_t(next)], *const sides = &st.sides[std::size_t(next)];
    const float* const drawn = cache.noiseAhead.data() + count - 1;
    float *const feedMid = &run.feedMid[std::size_t(k)], *const feedSide = &run.feedSide[std::size_t(k)];
    float *const amp = &run.amp[std::size_t(k)], *const gains = &run.gain[std::size_t(k)];
    float* const pans = &run.pan[std::size_t(k)];
    const auto four = [&](int i) __attribute__((always_inline)) {
        dsp::Four x = dsp::load4(mids + i);
        if (noise) {
            const dsp::Four d = dsp::load4(drawn - i - 3);
            x += __builtin_shufflevector(d, d, 3, 2, 1, 0);
        }
        dsp::store4(feedMid + i, x);
        dsp::store4(feedSide + i, dsp::load4(sides + i));
        dsp::store4(amp + i, dsp::load4(&amps[std::size_t(i)]));
        dsp::store4(gains + i, dsp::Four{gain, gain, gain, gain});
        dsp::store4(pans + i, dsp::Four{pan, pan, pan, pan});
    };
    if (m >= 4) {
        for (int i = 0; i < m - 4; i += 4) four(i);
        four(m - 4);
    } else {
        for (int i = 0; i < m; ++i) {
            float x = mids[i];
            if (noise) x += drawn[-i];
            feedMid[i] = x;
            feedSide[i] = sides[i];
            amp[i] = amps[std::size_t(i)];
            gains[i] = gain;
            pans[i] = pan;
        }
    }
    // A steady frame moves nothing the trace holds.
    if (trace != nullptr)
        for (int i = k; i < j; ++i) trace[i + 1] = trace[k];
    v.level = level;
    v.transient = transient;
    v.filterStage = e.filterStage;
    v.timbreStage = e.timbreStage;
    v.filterEnv = e.filterEnv;
    v.timbreEnv = e.timbreEnv;
    st.next = next + m;
    std::memcpy(v.phases.data(), st.at[std::size_t(next + m)].data(), 8);
    count -= m;
    return j;
}

// A run's coefficient sets, frame k's the count of the updates in `changes` (bit k: frame k's
// update moved the set) at or before k: all 32, in two vectors, once the frames are put. The
// filters read no set outside the fed frames.
void fillSets(FilterRun& run, std::uint32_t changes) {
    using Bytes = std::int8_t __attribute__((vector_size(16)));
    static_assert(kFilterRunFrames == 32);
    const Bytes low = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const Bytes high = low + 16;
    Bytes a = {}, b = {};
    for (std::uint32_t m = changes; m != 0; m &= m - 1) {
        const Bytes before = Bytes{} + std::int8_t(std::countr_zero(m) - 1);
        // A true lane is -1.
        a -= (Bytes)(low > before);
        b -= (Bytes)(high > before);
    }
    std::memcpy(run.set.data(), &a, sizeof a);
    std::memcpy(run.set.data() + 16, &b, sizeof b);
}

// A clean run's clicks and fades, none, for its fed frames: whole lanes of four from the first's,
// as the filters read them (the frames outside the run's they never take).
void cleanFill(FilterRun& run) {
    for (int b = run.first & ~3; b < run.fed; b += 4) {
        std::memset(&run.fade[std::size_t(b)], 0, 4 * sizeof(float));
        std::memset(&run.clicks[std::size_t(b)], 0, 4 * sizeof(std::int32_t));
    }
}

// Whether a run of one kind starts with neither cross-fade nor click: then none of its frames has
// one, as only a kind change starts a cross-fade and only a note a click, and its frames only let
// them fall (the click's factor is below 1).
bool cleanRun(const Voice& v) { return !(v.crossFade > 0) && !(v.clickLevel > 1e-4f); }

// What the melodic runs of a track read alike in one pass (PassShares): the track's view of the
// frames, the Track's part of their FrameConsts, and the Macros of its plan that reach an engine
// value, which a voice's Locks meet.
struct TrackShare {
    RunFrameView view;
    FrameConsts consts;
    std::uint16_t targets;
};
static_assert(sizeof(TrackShare) <= PassShares::kBytes && alignof(TrackShare) <= 16);

// In line: each run's look-up costs it less so than a call.
[[gnu::always_inline]] inline const TrackShare& sharedOf(const EngineState& s, PassShares& pass, int track) {
    auto* const at = reinterpret_cast<TrackShare*>(pass.track[track]);
    const std::uint32_t bit = std::uint32_t(1) << track;
    if ((pass.made & bit) == 0) {
        const macros::Plan& plan = s.plans[s.activeSlot][track];
        // Made in place: construct_at would copy a made one in.
        const auto targets = std::uint16_t(plan.targetMacros[0] | plan.targetMacros[1] | plan.targetMacros[2] |
                                           plan.targetMacros[3]);
        ::new (static_cast<void*>(at)) TrackShare{
            .view = RunFrameView(s, track), .consts = trackConsts(s, track, s.playingTrack(track)), .targets = targets};
        pass.made |= bit;
    }
    return *std::launder(at);
}

// How a run's voice meets unison: `trace` (a followed voice) takes its state after each frame k
// at trace[k + 1]; `parent` (a member) is followed each frame k as `seen[k]` shows it: a member
// keeps no trace. A melodic run takes its FrameConsts from its track's `share`.
// `park`, when set, takes a run that ends the voice's frames for the filters of the whole pass.
// `after`: a member's seen[k] shows the parent after its frame k (renderMemberRun); set for a
// member alone, and read by a member's run alone.
struct RunFollow {
    FollowedFrame* trace = nullptr;
    const TrackShare* share = nullptr;
    const Voice* parent = nullptr;
    const FollowedFrame* seen = nullptr;
    ParkedFilters* park = nullptr;
    bool after;
};

// A run's FrameConsts from its track's, as frameConsts makes them: all but its parent, its Locks
// and whether a member's velocity follows its target are the Track's.
FrameConsts sharedFrameConsts(const Voice& v, const TrackShare& share, const Voice* parent) {
    FrameConsts c = share.consts;
    c.parent = parent;
    c.followsTarget = c.followsTarget || v.parent >= 0;
    c.engineLocked = lockedBy(v, share.targets);
    return c;
}

// A run's filter feed from frame k into mid and side, as the run's FrameConsts set its filter.
FilterRun& openFilterRun(FilterRun& run, Voice& v, const FrameConsts& c, float* mid, float* side, int k) {
    run.voice = &v;
    run.mid = mid;
    run.side = side;
    run.first = run.fed = k;
    run.ladder = c.filter == FilterType::LADDER;
    run.filter = std::uint8_t(c.filter);
    run.drive = c.drive;
    run.velocityAmp = c.scaled;
    return run;
}

// How plain a run of one kind is, as most are: `kHeld`, no VELOCITY AMP, the velocity held over the
// run (startVelocity), no engine value a Lock's, and a member following its parent after the
// parent's frame; `kBare`, that and no OSC LEVEL nor SUB and no moving engine value. Made from what
// the run's set-up makes those from.
template <bool Member>
int plainRun(const EngineState& s, const Voice& v, const RunFrameView& view, const RunFollow& with) {
    if (Member && !with.after) return 0;
    // The Track's part of the run's FrameConsts: VELOCITY AMP, OSC LEVEL and SUB, the voice mode.
    const FrameConsts& t = with.share->consts;
    if (t.scaled || lockedBy(v, with.share->targets)) return 0;
    const int plain = t.shaped || view.engines > 0 ? kHeld : kBare;
    // A member's velocity follows its target.
    if (!Member && !t.followsTarget && v.parent < 0) return plain;
    return std::isfinite(s.paramSmoothing) && restsAt(v.velocity, v.targetVelocity) &&
                   (!Member || osc::same(v.targetVelocity, with.parent->targetVelocity))
               ? plain
               : 0;
}

// Whether a run of the kind sees only what its frames' own steps read: its oscillator reads no
// moving value, nor the counters (ORGAN's, which reads them, sees them at every frame). PERC and
// SAMPLER read moving values where they set up, and see everything.
template <int Kind>
constexpr bool kSeesAlone = Kind >= 0 && Kind != int(SynthKind::PERC) && Kind != int(SynthKind::SAMPLER);

// Frames k .. n - 1 of one kind. A member stops before a frame that brings its parent's Locks:
// they change what FrameConsts hold, so that frame goes on its own. `Plain`: plainRun found the
// run so plain, and its frames test none of what that tells. `Clean`: cleanRun found it clean.
template <int Kind, bool Member, int Plain = 0, bool Clean = false>
int melodicRun(EngineState& s, Voice& v, const RunFrameView& view, int k, int n, float* mid, float* side,
               const RunFollow& with) {
    FrameConsts c = sharedFrameConsts(v, *with.share, Member ? with.parent : nullptr);
    FrameCache cache;
    startRests<Kind>(s, v, Member ? with.parent : nullptr, cache);
    startVelocity(c, v, cache);
    cache.playedHolds = view.engines == 0;
    // A velocity that holds where the blend's weight is 1 blends in no sine.
    if (cache.velocityHolds && !(cache.Q < 1)) c.analog.firstSines = false;
    // With the velocity held, ANALOG's frames made ahead take its row's blend and the gain themselves.
    if (Kind == 0 && cache.velocityHolds) c.analog.finish = {1, cache.Q, cache.blend, kEngineGain[0]};
    // And the increments of frames ahead from where the voice keeps its pitch's smoothing.
    if constexpr (Kind == 0) c.analog.pitch = {&v.pitchFactor, &v.pitchFactorTarget, &v.frequency, &v.unisonRatio, &v.glideSamples};
    FilterRun alone;
    FilterRun& run = openFilterRun(with.park != nullptr ? with.park->take() : alone, v, c, mid, side, k);
    run.coefs[0] = filterCoefsOf(v);
    int sets = 0;
    std::uint32_t changes = 0;
    // Held in locals: the frames' stores through float pointers would have them read again.
    // A member (`Member`: with.parent is set) follows its parent's trace; a followed voice keeps its own.
    const FollowedFrame* const seen = with.seen;
    FollowedFrame* const trace = Member ? nullptr : with.trace;
    RunFollower follower(Member ? *with.parent : v, v);
    const bool locksMayArrive = Member && follower.same && follower.locks;
    const bool after = Member && with.after;
    // quietFrames, made again after every frame that is not steady: a steady one keeps it. A
    // member takes no steady frames: most of its frames are released ones, and the second frame
    // body cost the member runs more time than the steps it saved them.
    bool quiet = !Member && quietFrames<Clean>(v, cache);
    // Only a frame that does not sound ends the voice: a member's loop takes no other test of it
    // (the other runs' loops took more instructions without it).
    const int first = run.first;
    std::int32_t count = v.controlCount;
    // A member's frames end before the first that brings Locks: found once before the frames,
    // not tested at each.
    int end = n;
    if constexpr (Member) {
        if (!v.active) end = k;
        else if (locksMayArrive)
            for (end = k; end < n && !seen[end].active;) ++end;
    }
    // The counters' rows and whether the frames see engine values, held in locals: the frames' stores
    // would have them read again through the view.
    const std::uint64_t* const frames = view.run.frames.data();
    const double* const stepPhases = view.run.stepPhase.data();
    const bool engineValues = view.engines > 0;
    // A steady frame's release test, its parts that hold over the run made once: no frame moves
    // the step count nor whether the transport plays, and only a frame that is not steady moves
    // the key or the release (`releasable` made again after it).
    const double stepCount = double(s.transport.stepCount);
    const bool playing = s.transport.playing;
    bool releasable = playing && !v.keyHeld && !v.released;
    constexpr bool kOneShots = Kind < 0 || Kind == int(SynthKind::SAMPLER);
    for (; Member ? k < end : k < n && v.active; ++k) {
        if constexpr (!Member) {
            // The steady frames from here, in a loop of their own: one that sounds leaves the voice
            // active and quiet, and keeps whether it is releasable.
            if constexpr (Kind == 0 && Plain == kBare && Clean) {
                // A voice quiet but for its attack hands out what its oscillator made ahead too.
                if (!quiet && cache.frequencyHolds && cache.velocityHolds && cache.smoothingRests &&
                    v.glideSamples == 0) {
                    k = handedOutFrames(s, v, c, cache, run, trace, k, n, count, releasable, stepCount, stepPhases);
                    if (k >= n) break;
                }
            }
            if (quiet) {
                bool sounds = true;
                // Tried once as the steady frames start: the frame before them (a control update's,
                // most often) left the engine values kept and the noise drawn where they rest, and a
                // frame that finds none made ahead comes once in many.
                if constexpr (Kind == 0 && Plain == kBare && Clean)
                    if (cache.frequencyHolds)
                        k = handedOutFrames(s, v, c, cache, run, trace, k, n, count, releasable, stepCount,
                                            stepPhases);
                for (; k < n && count >= 1 && !(releasable && stepCount + stepPhases[k] >= v.endTime); ++k) {
                    if constexpr (!kSeesAlone<Kind>) {
                        view.see(s, k);
                    } else if (Plain >= kHeld || !c.engineLocked) {
                        // releaseDue found none: only ORGAN's frames read the counters.
                        if constexpr (Kind == int(SynthKind::ORGAN)) {
                            s.transport.frames = frames[k];
                            s.transport.stepPhase = stepPhases[k];
                        }
                        if (Plain < kBare && engineValues) view.seeEngineValues(k);
                    } else {
                        view.see(s, k);
                    }
                    bool updated = false;
                    FrameFeed feed;
                    sounds = feedFrame<Kind, true, false, Plain, Clean>(s, v, c, cache, feed, updated, count);
                    if (!sounds) break;
                    putFeed<Plain, Clean>(run, k, feed);
                    // A steady frame that sounds moves nothing the trace holds.
                    if (trace != nullptr) trace[k + 1] = trace[k];
                }
                if (!sounds) {
                    mid[k] = side[k] = 0;  // the frame the voice ends at
                    if (trace != nullptr) trace[k + 1] = followedOf(v);
                    ++k;
                    break;
                }
                if (k >= n) break;
            }
        }
        // A member's frames whose following moves nothing, with its smoothings at rest, hand out what its oscillator made ahead: tried after each frame that is not
        // steady (the first takes its following afresh).
        if constexpr (Member && Kind == 0 && Plain == kBare && Clean) {
            if (k > first && cache.pitchRests && cache.smoothingRests && v.released == follower.released) {
                const HandOutFollow follows{.seen = seen, .took = follower.took, .any = follower.gone};
                k = handedOutFrames<true>(s, v, c, cache, run, nullptr, k, end, count, false, 0, nullptr, follows);
                if (k >= end) break;
            }
        }
        // A frame that is not steady.
        bool traceHeld = false;
        if constexpr (!kSeesAlone<Kind>) view.see(s, k);
        // A run whose following moves nothing takes its first frame as one that followed (which
        // would have moved nothing): that frame makes the frequency's inputs afresh, as any run's first does.
        if constexpr (Member) traceHeld = follower.holds<kOneShots>(v, seen[k]);
        // releaseDue, where the frame takes the song position from the run's rows.
        int due = -1;
        if constexpr (kSeesAlone<Kind>) {
            if (count >= 1 && (Plain >= kHeld || !c.engineLocked)) {
                if (!Member) due = releasable && stepCount + stepPhases[k] >= v.endTime;
                // Such a frame reads the counters only in a following that moves the member or in
                // a release it brings (ORGAN's at every frame): the others leave them to the run's end.
                if (Kind == int(SynthKind::ORGAN) ||
                    (Member ? !((Plain >= kHeld ? Member : after) && traceHeld) : due > 0)) {
                    s.transport.frames = frames[k];
                    s.transport.stepPhase = stepPhases[k];
                }
                // The row found from k afresh: else the loop keeps a pointer of its own that steps with k.
                if (Plain < kBare && engineValues) view.seeEngineValues(k);
            } else {
                view.see(s, k);
            }
        }
        if constexpr (Member)
            if (!traceHeld) follower.take(s, v, seen[k]);
        bool updated = false;
        FrameFeed feed;
        const bool sounds = feedFrame<Kind, false, Member, Plain, Clean>(
            s, v, c, cache, feed, updated, count, traceHeld, Plain >= kHeld ? Member : after, due);
        if constexpr (!Member) {
            quiet = quietFrames<Clean>(v, cache);
            releasable = playing && !v.keyHeld && !v.released;
        }
        if (sounds) {
            // A control update comes every 16 frames: a run holds at most two.
            // The set moves only at an update: the frames' sets are filled from those at the end.
            if (updated) {
                const int was = sets;
                sets = std::min(sets + 1, int(run.coefs.size()) - 1);
                run.coefs[std::size_t(sets)] = filterCoefsOf(v);
                changes |= std::uint32_t(sets != was) << k;
            }
            putFeed<Plain, Clean>(run, k, feed);
        } else {
            mid[k] = side[k] = 0;  // the frame the voice ends at; the filters fill the others
        }
        if (!Member && trace != nullptr) trace[k + 1] = followedOf(v);
        if (Member && !sounds) {
            ++k;
            break;
        }
    }
    // The counters stand as the run's last frame saw them.
    if (kSeesAlone<Kind> && k > first) {
        s.transport.frames = frames[k - 1];
        s.transport.stepPhase = stepPhases[k - 1];
    }
    v.controlCount = count;
    if constexpr (Kind == 0) settleNoise(v, cache, count);
    // Only a frame that does not sound ends the voice, and it is the run's last: the run fed all
    // the frames before it (made from k here, not held each frame: the loop had no register for it).
    run.fed = k > first && !v.active ? k - 1 : k;
    // The first frame takes its set whatever: the filters read its bit as set.
    run.setChanges = changes;
    fillSets(run, changes);
    if constexpr (Clean) cleanFill(run);
    // A run that more frames of the voice follow filters now: they start from its filter memory.
    if (&run == &alone || (k < n && v.active)) {
        FilterRun* one = &run;
        filterRuns(&one, 1);
        if (&run != &alone) with.park->count--;
    }
    return k;
}

// A kind's run, plain or not. Not in line: the switch's cases are calls it jumps to.
template <int Kind, bool Member>
[[gnu::noinline]] int plainOrNot(EngineState& s, Voice& v, const RunFrameView& view, int k, int n, float* mid,
                                 float* side, const RunFollow& with) {
    const bool clean = cleanRun(v);
    switch (plainRun<Member>(s, v, view, with)) {
        case kBare:
            return clean ? melodicRun<Kind, Member, kBare, true>(s, v, view, k, n, mid, side, with)
                         : melodicRun<Kind, Member, kBare>(s, v, view, k, n, mid, side, with);
        case kHeld:
            return clean ? melodicRun<Kind, Member, kHeld, true>(s, v, view, k, n, mid, side, with)
                         : melodicRun<Kind, Member, kHeld>(s, v, view, k, n, mid, side, with);
        default: return melodicRun<Kind, Member>(s, v, view, k, n, mid, side, with);
    }
}

template <bool Member>
int kindRunOf(EngineState& s, Voice& v, const RunFrameView& view, int k, int n, float* mid, float* side,
              const RunFollow& with) {
    static_assert(kSynthKindCount == 11, "one case per engine kind");
    switch (v.engineKind) {
        case 0: return plainOrNot<0, Member>(s, v, view, k, n, mid, side, with);
        case 1: return plainOrNot<1, Member>(s, v, view, k, n, mid, side, with);
        case 2: return plainOrNot<2, Member>(s, v, view, k, n, mid, side, with);
        case 3: return plainOrNot<3, Member>(s, v, view, k, n, mid, side, with);
        case 4: return plainOrNot<4, Member>(s, v, view, k, n, mid, side, with);
        case 5: return plainOrNot<5, Member>(s, v, view, k, n, mid, side, with);
        case 6: return plainOrNot<6, Member>(s, v, view, k, n, mid, side, with);
        case 7: return plainOrNot<7, Member>(s, v, view, k, n, mid, side, with);
        case 8: return plainOrNot<8, Member>(s, v, view, k, n, mid, side, with);
        case 9: return plainOrNot<9, Member>(s, v, view, k, n, mid, side, with);
        case 10: return plainOrNot<10, Member>(s, v, view, k, n, mid, side, with);
        default: return melodicRun<-1, Member>(s, v, view, k, n, mid, side, with);
    }
}

int kindRun(EngineState& s, Voice& v, const RunFrameView& view, int k, int n, float* mid, float* side,
            const RunFollow& with) {
    return with.parent != nullptr ? kindRunOf<true>(s, v, view, k, n, mid, side, with)
                                  : kindRunOf<false>(s, v, view, k, n, mid, side, with);
}

// A set-up Pad's frames read the Track and its drum voice, no moving value or LFO offset; the
// note paths' requests come between runs, so they reach the drum voice at the run's first frame.
PadRun padRunSetUp(EngineState& s, Voice& v, const Track& t, int pad, DrumVoice& dv, const double* stepPhase) {
    v.padPan = t.drumPan[pad];
    applyDrumRequests(v, dv);
    return PadRun{.level = t.drumLevel[pad],
                  .pan = v.padPan,
                  .gate = t.drumGate[pad],
                  .velocity = v.velocity,
                  .playing = s.transport.playing,
                  .keyHeld = v.keyHeld,
                  .released = v.released,
                  .cut = v.cut,
                  .fastStopped = v.fastStopped,
                  .stepCount = double(s.transport.stepCount),
                  .endTime = v.endTime,
                  .stepPhase = stepPhase};
}

// padFade over a kernel's frames from..sounded: the cross-fade's frames one by one, then, past it,
// only the test for a blown frame, which a run of finite frames (nearly all) passes four at a time.
void padFades(Voice& v, float* mid, float* side, int from, int sounded) {
    int j = from;
    for (; j < sounded && v.crossFade > 0; ++j) padFade(v, mid[j], side[j]);
    if (dsp::finiteRun(mid + j, sounded - j) && dsp::finiteRun(side + j, sounded - j)) return;
    for (; j < sounded; ++j) padFade(v, mid[j], side[j]);
}

// A Pad voice over the run. Its Track, Pad values and drum voice hold over a run; the first frame
// of a voice not yet set up goes through renderVoice, which sets the drum voice up.
// `ahead`: frames 0 .. ahead->frame - 1 already taken by kickRunsTogether (kicksAhead).
int padRun(EngineState& s, Voice& v, const RunFrameView& view, int n, float* mid, float* side, FollowedFrame* trace,
           const PadAhead* ahead) {
    int k = 0;
    if (v.active && !v.drumSetUp) {
        view.see(s, k);
        renderVoice(s, v, mid[k], side[k]);
        if (trace != nullptr) trace[k + 1] = followedOf(v);
        ++k;
    }
    if (k >= n || !v.active) return k;
    const int pad = std::clamp(v.pad, 0, kPadCount - 1);
    const Track& t = s.playingTrack(view.track);
    DrumVoice& dv = scratchOf<DrumVoice>(v.drum);
    const PadRunKernel kernel = padRunKernelFor(dv);
    PadRun in = padRunSetUp(s, v, t, pad, dv, view.run.stepPhase.data());
    if (ahead != nullptr) k = ahead->frame;
    while (k < n || ahead != nullptr) {
        in.keyHeld = v.keyHeld;
        in.released = v.released;
        const int from = ahead != nullptr ? 0 : k;
        const PadRunEnd end = ahead != nullptr && ahead->ended ? PadRunEnd{.frame = k, .ended = true}
                                                               : kernel(dv, in, k, n, mid, side);
        ahead = nullptr;
        k = end.frame;
        const int sounded = end.ended ? k - 1 : k;
        padFades(v, mid, side, from, sounded);
        if (sounded > from) {
            v.mid = mid[sounded - 1];
            v.side = side[sounded - 1];
        }
        if (k > from) v.level = end.level;
        if (trace != nullptr)
            for (int j = from; j < sounded; ++j) trace[j + 1] = followedOf(v);
        if (end.ended) {
            endVoice(v, mid[k - 1], side[k - 1]);
            if (trace != nullptr) trace[k] = followedOf(v);
            break;
        }
        if (!end.releaseDue) break;
        view.seeCounters(s, k);
        voiceRelease(s, v);
    }
    view.seeCounters(s, k - 1);  // the counters as the run's last frame left them
    return k;
}

// One melodic frame as renderVoice takes it, the member following `f`.
void memberFrame(EngineState& s, Voice& v, const Voice& p, const FollowedFrame& f, float& mid, float& side) {
    mid = side = 0;
    if (!v.active) return;
    const Track& t = s.playingTrack(v.track & (kMaxTracks - 1));
    follow(s, v, p, f);
    const FrameConsts c = frameConsts(s, v, t, &p);
    FrameCache cache;
    melodicFrame<-1>(s, v, c, cache, mid, side);
}

}  // namespace

void renderVoice(EngineState& s, Voice& v, float& mid, float& side) {
    mid = side = 0;
    if (!v.active) return;
    if (v.padVoice) {
        renderPadVoice(s, v, mid, side);
        return;
    }
    if (v.parent >= 0) {
        const Voice& p = parentOf(s, v);
        memberFrame(s, v, p, followedOf(p), mid, side);
        return;
    }
    const Track& t = s.playingTrack(v.track & (kMaxTracks - 1));
    const FrameConsts c = frameConsts(s, v, t, nullptr);
    FrameCache cache;
    melodicFrame<-1>(s, v, c, cache, mid, side);
}

void traceStanding(const Voice& v, FollowTrace& trace) { trace.fill(followedOf(v)); }

// Nothing in the pass moves the Track; its frames move only playback values, which FrameConsts
// read through `pb`.
int renderVoiceRun(EngineState& s, Voice& v, int n, float* mid, float* side, FollowTrace* trace, ParkedFilters* park,
                   const PadAhead* ahead, PassShares& pass) {
    const int track = v.track & (kMaxTracks - 1);
    RunFollow with;
    with.park = park;
    if (trace != nullptr) {
        (*trace)[0] = followedOf(v);
        with.trace = trace->data();
    }
    int k = 0;
    // A Pad's run makes its own view: most passes hold one Pad voice of a track, and the share's
    // look-up cost those more than it saved the others.
    if (v.padVoice) {
        k = padRun(s, v, RunFrameView(s, track), n, mid, side, with.trace, ahead);
    } else if (v.parent >= 0) {
        const RunFrameView view(s, track);
        for (; k < n && v.active; ++k) {
            view.see(s, k);
            renderVoice(s, v, mid[k], side[k]);
            if (trace != nullptr) (*trace)[k + 1] = followedOf(v);
        }
    } else {
        with.share = &sharedOf(s, pass, track);
        const RunFrameView& view = with.share->view;
        // A kind change cross-fades from its first frame; the frames after it play the new kind.
        if (v.active && with.share->consts.t.engine != v.engineKind) {
            view.see(s, k);
            renderVoice(s, v, mid[k], side[k]);
            if (trace != nullptr) (*trace)[k + 1] = followedOf(v);
            ++k;
        }
        if (k < n && v.active) k = kindRun(s, v, view, k, n, mid, side, with);
    }
    // A voice that ended stands as it ended for the rest of the run.
    if (trace != nullptr)
        for (int j = k + 1; j <= n; ++j) (*trace)[j] = (*trace)[k];
    return k;
}

int renderVoiceRun(EngineState& s, Voice& v, int n, float* mid, float* side, FollowTrace* trace,
                   ParkedFilters* park, const PadAhead* ahead) {
    PassShares own;
    return renderVoiceRun(s, v, n, mid, side, trace, park, ahead, own);
}

bool joinsKicks(const EngineState& s, const Voice& v) {
    if (!v.active || !v.padVoice || !v.drumSetUp) return false;
    // Its Track's values read ahead of the voices before it in the pool: none of them may move.
    const int track = v.track & (kMaxTracks - 1);
    if (s.run.firstValue[track] != s.run.firstValue[track + 1]) return false;
    return scratchOf<DrumVoice>(v.drum).model == std::uint8_t(DrumModel::KICK);
}

void kicksAhead(EngineState& s, Voice* const* voices, int count, int n, float* const* mids, float* const* sides,
                PadAhead* ahead) {
    std::array<KickLane, kKickLanes> lanes;
    count = std::min(count, kKickLanes);
    for (int i = 0; i < count; ++i) {
        Voice& v = *voices[i];
        const int pad = std::clamp(v.pad, 0, kPadCount - 1);
        const Track& t = s.playingTrack(v.track & (kMaxTracks - 1));
        DrumVoice& dv = scratchOf<DrumVoice>(v.drum);
        // padRun's own set-up, which its run repeats to the same values.
        lanes[std::size_t(i)] = KickLane{
            .dv = &dv, .in = padRunSetUp(s, v, t, pad, dv, s.run.stepPhase.data()), .mid = mids[i], .side = sides[i]};
    }
    kickRunsTogether(lanes.data(), count, n);
    for (int i = 0; i < count; ++i)
        ahead[i] = PadAhead{.frame = lanes[std::size_t(i)].frame, .ended = lanes[std::size_t(i)].ended};
}

int renderVoiceRun(EngineState& s, Voice& v, int n, float* mid, float* side) {
    return renderVoiceRun(s, v, n, mid, side, nullptr);
}

namespace {

int memberRun(EngineState& s, Voice& v, int n, const Voice& parent, const FollowedFrame* seen, float* mid,
              float* side, ParkedFilters* park, PassShares& pass, bool after) {
    RunFollow with;
    with.share = &sharedOf(s, pass, v.track & (kMaxTracks - 1));
    const RunFrameView& view = with.share->view;
    with.parent = &parent;
    with.seen = seen;
    with.park = park;
    with.after = after;
    int k = 0;
    while (k < n && v.active) {
        // A kind change or the parent's Locks arriving changes what the run's frames hold; a
        // glide (a member whose parent is gone before its following ended the glide) goes on
        // frame by frame.
        if (with.share->consts.t.engine != v.engineKind || locksArrive(v, parent, seen[k]) ||
            v.glideSamples > 0) {
            view.see(s, k);
            memberFrame(s, v, parent, seen[k], mid[k], side[k]);
            ++k;
            continue;
        }
        k = kindRun(s, v, view, k, n, mid, side, with);
    }
    return k;
}

}  // namespace

int renderMemberRun(EngineState& s, Voice& v, int n, const Voice& parent, const FollowedFrame* seen, float* mid,
                    float* side, ParkedFilters* park, bool after) {
    PassShares own;
    return memberRun(s, v, n, parent, seen, mid, side, park, own, after);
}

void renderMemberRuns(EngineState& s, int n, MemberRun* runs, int count, ParkedFilters* park, PassShares* shares) {
    // A track's shares are made at its first run, the others' left unset: a pass holds runs of few tracks.
    PassShares own;
    PassShares& pass = shares != nullptr ? *shares : own;
    for (int i = 0; i < count; ++i) {
        const MemberRun& r = runs[i];
        Voice& v = *r.voice;
        *r.end = v.track < 0 || v.track >= kMaxTracks
                     ? renderMemberRun(s, v, n, *r.parent, r.seen, r.mid, r.side, park, r.after)
                     : memberRun(s, v, n, *r.parent, r.seen, r.mid, r.side, park, pass, r.after);
    }
}

}  // namespace kelvo
