// ANALOG: two coupled oscillators with a sine-to-square shape morph, DUAL or hard SYNC.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/oscillator.h"
#include "model/project.h"

namespace kelvo {

// What a run whose velocity holds does to each frame after the oscillator, done to the frames made
// ahead: where Q < 1, Q x mid + weight x (the sine at A's phase) and side x Q; then both x gain.
struct AnalogFinish {
    std::uint32_t on = 0;  // 1: the frames made ahead are finished; 0: the rest is not read
    float Q = 0, weight = 0, gain = 0;
};

struct AnalogSettings {
    AnalogMode mode = AnalogMode::DUAL;
    float levelB = 1;   // oscBLevel
    float shapeB = -1;  // oscBShape; negative follows 1 - E1
    // The frames made ahead also keep the sine at A's phase, which the velocity brightness blends in.
    bool firstSines = false;
    AnalogFinish finish{};
    PitchSteps pitch{};  // where the caller hands it over
};

// The shape morph at phase a with increment d: sine (c = 0), triangle, saw, square (c = 1).
float analogShape(const float* sine, float a, float d, float c);

// SYNC's slave ratio 1..8, held so that ratio x P stays at most 0.4.
float analogSyncRatio(float increment, float e2, float velocityBrightness);

// Phases 0 and 1 are oscillators A and B. Render thread only.
float renderAnalog(const AnalogSettings& settings, const OscillatorInput& in, const float* sine, float* phases,
                   float& side);

// What DUAL's frame makes from its inputs alone (the increment, E1..E4, B's level and shape), kept
// while they hold to the bit. A NaN increment: none made yet.
struct AnalogState {
    // Made afresh it holds no frames and no values made; what it holds besides the inputs and the
    // counts is not read before it is written, so a voice start sets no more. The counts are read
    // for inputs that match the fresh ones to the bit, a NaN increment among them, and `from` for
    // inputs that do not.
    AnalogState()
        : engine{},
          increment(std::numeric_limits<float>::quiet_NaN()),
          levelB(0),
          shapeB(0),
          finish{},
          inRuns(false),
          next(kAhead),
          heldFor(0),
          from(kAhead),
          stretchNext(0),
          stretchEnd(0),
          stretchWait(0),
          stretchBackoff(0) {}

    std::array<float, 4> engine;
    float increment;
    float levelB, shapeB;
    AnalogFinish finish;  // the finish of the frames made ahead
    // Made from them, A's then B's: the morph's pair of waves (0 sine and triangle, 1 triangle
    // and saw, 2 saw and square), the blend between them, the pull toward the sine, and whether a
    // finite wave other than 0 stands as it is (no pull and off the sine's pair).
    float incrementB;
    float detune, reachB;  // 1 + 0.012 x E3 and 0.5 + 2.5 x E2, of which B's increment is made
    std::array<std::int32_t, 2> pair;
    std::array<float, 2> blend, pull;
    std::array<bool, 2> keeps;
    bool withB, wide, ahead;   // B sounds, the width, A further on
    float spread, spreadAhead;  // j x 0.42 and (1 - j) x 0.32
    // Both on the triangle and saw, each keeping its wave: a frame not made ahead has the two
    // morph side by side in lanes (A, B, A, B) with these increments and blends.
    bool lanes;
    alignas(16) std::array<float, 4> increments, blends;
    // A keeping its wave, B silent or keeping its own, no A further on: the frames are made ahead,
    // each wave four frames to the lanes, and handed out one a call while the inputs hold and the
    // phases are the ones each was made at. From the second frame the inputs held, the first
    // kFirstAhead made since they moved end the arrays, and each time all made were handed out
    // twice as many are made, up to kAhead.
    static constexpr std::int32_t kAhead = 256, kFirstAhead = 16;
    static_assert(kFirstAhead % 8 == 0 && kAhead % kFirstAhead == 0);  // whole groups of eight lanes
    bool inRuns;
    // The next frame made ahead to hand out; kAhead: none. A whole register's width, so that the
    // hand-out's index needs no widening.
    std::int64_t next;
    std::int32_t heldFor;  // frames the inputs held for, not made ahead
    bool sinesMade;        // the frames made ahead have their A sines: set as they are made
    // The first of the frames made last; kAhead: none since the increment moved, kMoved: none since
    // E1..E4, B's level or shape moved.
    std::int32_t from;
    static constexpr std::int32_t kMoved = kAhead + 1;
    float firstMid, firstSide;  // the first frame made last, unfinished: the frame that made them
    alignas(16) std::array<float, kAhead> mids, sides, sines;
    alignas(16) std::array<std::array<float, 2>, kAhead + 1> at;  // A's and B's phases at each frame, then after the last
    // A stretch: frames made ahead whose increment moves, each a step of the pitch's smoothing
    // (AnalogSettings::pitch) on from the frame before. Frame 0 made them; frame j (1 up to
    // stretchEnd, which is 0 where none stands) is handed out where the kept increment is frame
    // j - 1's, the input's is its own and the phases are the ones it was made at. A keep of E1..E4,
    // B's level or shape drops them.
    static constexpr std::int32_t kStretch = 16;  // two groups of eight lanes
    std::int32_t stretchNext, stretchEnd;
    // A stretch that hands out none says the frequency moves another way too (a member following a
    // gliding parent): the next is made only after `stretchWait` frames that could have made one,
    // each miss in a row waiting twice as long as the last (`stretchBackoff`), up to 63.
    std::int32_t stretchWait, stretchBackoff;
    alignas(16) std::array<float, kStretch> stretchIncrements, stretchIncrementsB, stretchMids, stretchSides;
    alignas(16) std::array<std::array<float, 2>, kStretch + 1> stretchAt;  // before each frame, then after the last
};
static_assert(std::is_trivially_copyable_v<AnalogState>);  // voices are copied bytewise for unison

// The bits of E1..E4, B's level and shape against the kept ones: 0 where they hold.
[[gnu::always_inline]] inline std::uint64_t analogRestMoved(const AnalogState& st, const AnalogSettings& settings,
                                                            const OscillatorInput& in) {
    std::uint64_t now[3], kept[3];
    std::memcpy(now, in.engine.data(), 16);
    std::memcpy(kept, st.engine.data(), 16);
    std::memcpy(&now[2], &settings.levelB, 8);
    std::memcpy(&kept[2], &st.levelB, 8);
    static_assert(offsetof(AnalogSettings, shapeB) == offsetof(AnalogSettings, levelB) + 4);
    static_assert(offsetof(AnalogState, shapeB) == offsetof(AnalogState, levelB) + 4);
    return (now[0] ^ kept[0]) | (now[1] ^ kept[1]) | (now[2] ^ kept[2]);
}

// The inputs' bits against the kept ones, with no test for a NaN increment.
[[gnu::always_inline]] inline bool analogHeld(const AnalogState& st, const AnalogSettings& settings,
                                              const OscillatorInput& in) {
    return (analogRestMoved(st, settings, in) |
            (std::bit_cast<std::uint32_t>(in.increment) ^ std::bit_cast<std::uint32_t>(st.increment))) == 0;
}

// The frames made ahead stand for these DUAL settings and inputs: analogHeld, and made with the
// settings' finish. Frames made with another finish are dropped, so that the frames after, which
// the caller may tell are held, find none to take.
[[gnu::always_inline]] inline bool analogMadeFor(AnalogState& st, const AnalogSettings& settings,
                                                 const OscillatorInput& in) {
    if (settings.mode != AnalogMode::DUAL || !analogHeld(st, settings, in)) return false;
    std::uint64_t now[2], kept[2];
    static_assert(sizeof(AnalogFinish) == 16);  // no padding: its bits are its fields'
    std::memcpy(now, &settings.finish, 16);
    std::memcpy(kept, &st.finish, 16);
    if (((now[0] ^ kept[0]) | (now[1] ^ kept[1])) == 0) return true;
    st.next = AnalogState::kAhead;
    return false;
}

// renderAnalog with the values its inputs make kept in `state`, for every frame but one made ahead
// and taken at the phases it was made at. The frames are made ahead eight lanes wide where the
// processor has wideAnalogLanes(); the form with `wide` (which needs them) chooses, with the same bits.
float renderAnalogUnmade(AnalogState& state, const AnalogSettings& settings, const OscillatorInput& in,
                         const float* sine, float* phases, float& side);
float renderAnalogUnmade(AnalogState& state, const AnalogSettings& settings, const OscillatorInput& in,
                         const float* sine, float* phases, float& side, bool wide);
bool wideAnalogLanes();
// renderAnalogUnmade for a frame whose settings and inputs are the bits of the state's last frame.
float renderAnalogHeld(AnalogState& state, const AnalogSettings& settings, const OscillatorInput& in,
                       const float* sine, float* phases, float& side);

// The next frame made ahead into `mid`, `side` and the phases, where the inputs and the phases are
// the ones it was made for; false (nothing written) for renderAnalogUnmade to make the frame.
// `held`: the settings and inputs are the bits of the state's last frame, which every DUAL frame
// keeps, so they need no test; a frame of another mode leaves no frames made ahead. Nor does a
// frame not of the batch (made or handed out), so the one left to hand out after the last frame
// was made for the phases that frame left: only the count is tested.
[[gnu::always_inline]] inline bool takeAnalogAhead(AnalogState& state, const AnalogSettings& settings,
                                                   const OscillatorInput& in, float* phases, float& side, float& mid,
                                                   bool held = false) {
    const auto k = std::uint64_t(state.next);
    if (k >= std::uint64_t(AnalogState::kAhead)) return false;
    const float* const at = state.at[k].data();
    if (!held) {
        if (!analogMadeFor(state, settings, in)) return false;
        std::uint64_t now, then;
        std::memcpy(&now, phases, 8);
        std::memcpy(&then, at, 8);
        if (now != then) return false;
    }
    std::memcpy(phases, at + 2, 8);
    side = state.sides[k];
    state.next = std::int64_t(k + 1);
    mid = state.mids[k];
    return true;
}

// The stretch's next frame into `mid`, `side` and the phases, with keepIncrement's stores for its
// increment; false (nothing written) where it does not stand for this DUAL frame. A kept increment
// that is frame j - 1's says that the state keeps what frame 0 kept: the pulls and the waves kept
// are what any increment in 0..0.08 makes of E1..E4, B's level and shape, where they are the
// kept ones (a keep of others drops the stretch).
[[gnu::always_inline]] inline bool takeAnalogStretch(AnalogState& st, const AnalogSettings& settings,
                                                     const OscillatorInput& in, float* phases, float& side,
                                                     float& mid) {
    const auto j = std::size_t(std::uint32_t(st.stretchNext));
    if (std::int64_t(j) >= std::int64_t(st.stretchEnd)) return false;
    if (settings.mode != AnalogMode::DUAL || analogRestMoved(st, settings, in) != 0) return false;
    const float P = in.increment;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    if (bits(P) != bits(st.stretchIncrements[j]) || bits(st.increment) != bits(st.stretchIncrements[j - 1]))
        return false;
    std::uint64_t now, then;
    std::memcpy(&now, phases, 8);
    std::memcpy(&then, st.stretchAt[j].data(), 8);
    if (now != then) return false;
    const float dB = st.stretchIncrementsB[j];
    st.increment = P;
    st.incrementB = dB;
    st.next = AnalogState::kAhead;
    st.heldFor = 0;
    st.from = AnalogState::kAhead;
    st.increments = {P, dB, P, dB};
    std::memcpy(phases, st.stretchAt[j + 1].data(), 8);
    side = st.stretchSides[j];
    st.stretchNext = std::int32_t(j + 1);
    mid = st.stretchMids[j];
    return true;
}

// renderAnalog with the values its inputs make kept in `state`: the same samples. Taking a frame
// made ahead is a few loads and compares, in line so that the caller keeps its registers across
// it. Frames are made ahead only for a finite increment, so the inputs' test needs no NaN test.
inline float renderAnalog(AnalogState& state, const AnalogSettings& settings, const OscillatorInput& in,
                          const float* sine, float* phases, float& side) {
    float mid;
    if (takeAnalogAhead(state, settings, in, phases, side, mid)) return mid;
    // The frame made out of line writes a local, so that the caller's side stays in a register.
    float made;
    mid = renderAnalogUnmade(state, settings, in, sine, phases, made);
    side = made;
    return mid;
}

// renderAnalog that also hands out, for a frame made ahead with its sines, osc::sineOfPhase at A's
// phase before the frame: `sineMade` set there, else nothing written for the caller to make it.
// A frame made ahead for settings with a finish comes finished: `whole` set, and no sine.
// `held`: the state's last frame was a frame of these settings and inputs, to the bit.
[[gnu::always_inline]] inline float renderAnalog(AnalogState& state, const AnalogSettings& settings,
                                                 const OscillatorInput& in, const float* sine, float* phases,
                                                 float& side, float& firstSine, bool& sineMade, bool& whole,
                                                 bool held) {
    float mid;
    if (takeAnalogAhead(state, settings, in, phases, side, mid, held)) {
        // The frames stand for these settings, their finish among them.
        if (settings.finish.on != 0) {
            whole = true;
        } else if (state.sinesMade) {
            firstSine = state.sines[std::size_t(state.next - 1)];
            sineMade = true;
        }
        return mid;
    }
    // A frame of a stretch comes where the increment moved, in line too.
    if (!held && takeAnalogStretch(state, settings, in, phases, side, mid)) return mid;
    // The frame made out of line writes a local, so that the caller's side stays in a register.
    float made;
    mid = held ? renderAnalogHeld(state, settings, in, sine, phases, made)
               : renderAnalogUnmade(state, settings, in, sine, phases, made);
    side = made;
    return mid;
}

}  // namespace kelvo
