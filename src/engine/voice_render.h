// The per-sample voice frame: envelopes, LFOs, glide, the engine kind's oscillator, the output stage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/engine_state.h"
#include "model/project.h"

namespace kelvo {

// Output gain of each engine kind after its oscillator.
inline constexpr std::array<float, kSynthKindCount> kEngineGain = {
    0.7f,    // ANALOG
    0.595f,  // FM
    0.42f,   // TINE
    0.91f,   // ORGAN
    0.7f,    // WAVETABLE
    0.945f,  // SWARM
    0.42f,   // VOICE
    1.4f,    // MACHINE
    1.12f,   // RIFT
    0.9f,    // PERC
    1.0f,    // SAMPLER
};
static_assert(kEngineGain.size() == std::size_t(SynthKind::SAMPLER) + 1, "one gain per engine kind");

// sat(x) = x (x^2 + 27) / (9 x^2 + 27), the voices' soft saturation.
inline float voiceSat(float x) { return x * (x * x + 27.0f) / (9.0f * x * x + 27.0f); }

// What a unison member reads of its parent that the parent's own frames can move. The rest it
// reads (serials, Locks, target pitch and velocity, end time, the stolen and fast-stop marks) only
// the note paths change, and none runs inside a run.
struct FollowedFrame {
    float frequency = 0;
    bool active = false, keyHeld = false, released = false, oneShotReleased = false;
};
// A followed voice over a run: as it was before the run's first frame, then after each frame.
using FollowTrace = std::array<FollowedFrame, kRunFrames + 1>;

// The voice as it stands, for every frame of its trace (a voice that does not sound this run).
void traceStanding(const Voice& v, FollowTrace& trace);
// Where kicksAhead left a Pad voice's run: its frames before `frame` taken, the last of them
// ending the voice when `ended`.
struct PadAhead {
    int frame = 0;
    bool ended = false;
};
// What the melodic runs of one pass read alike of each track: its view of the frames and what its
// Track holds, made at its first such run. Nothing in a pass moves either, so the other runs of
// the track take them as they stand. Held here as bytes (voice_render.cpp makes and reads them)
// and left unset until made; one PassShares serves one pass alone.
struct PassShares {
    static constexpr std::size_t kBytes = 224;
    PassShares() {}
    std::uint32_t made = 0;  // bit t: track t's made
    alignas(16) std::byte track[kMaxTracks][kBytes];
};
// renderVoiceRun of a voice that is not a unison member, keeping its trace when `trace` is set.
// With `park` set, the voice's filter may wait in it for park->filterAll(); with `ahead` set, the
// run goes on from where kicksAhead left it. It takes its track's shares from `shares`, else
// makes its own.
int renderVoiceRun(EngineState& s, Voice& v, int n, float* mid, float* side, FollowTrace* trace,
                   ParkedFilters* park, const PadAhead* ahead, PassShares& shares);
int renderVoiceRun(EngineState& s, Voice& v, int n, float* mid, float* side, FollowTrace* trace,
                   ParkedFilters* park = nullptr, const PadAhead* ahead = nullptr);
// A voice whose run kicksAhead may start: a set-up KICK Pad voice, not a member, whose Track has
// no moving value in the run.
bool joinsKicks(const EngineState& s, const Voice& v);
// Up to four such voices' runs started together, each from frame 0 into its mids[i] and sides[i],
// before any other voice's run; renderVoiceRun with ahead[i] then goes on with each, in pool order.
void kicksAhead(EngineState& s, Voice* const* voices, int count, int n, float* const* mids, float* const* sides,
                PadAhead* ahead);
// A unison member over the run: at frame k it follows its parent as `seen[k]` shows it (with the
// parent's own rendering before the member's at each frame, seen[k] is the parent after frame k;
// else after frame k - 1). Returns how many frames it rendered, as renderVoiceRun does. `after`:
// the caller vouches that seen[k] is the parent after its own frame k.
int renderMemberRun(EngineState& s, Voice& v, int n, const Voice& parent, const FollowedFrame* seen, float* mid,
                    float* side, ParkedFilters* park = nullptr, bool after = false);
// One member's renderMemberRun, its count going to `end`.
struct MemberRun {
    Voice* voice;
    const Voice* parent;
    const FollowedFrame* seen;
    float* mid;
    float* side;
    int* end;
    bool after = false;  // seen[k] is the parent after its own frame k
};
// renderMemberRun of each in turn, the same frames: the members of one track take what their runs
// read alike of it (the track's view of the frames, what its Track holds) made once for them all.
// With `shares` set, those of the pass's other runs.
void renderMemberRuns(EngineState& s, int n, MemberRun* runs, int count, ParkedFilters* park = nullptr,
                      PassShares* shares = nullptr);

}  // namespace kelvo
