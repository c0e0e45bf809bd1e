// FM: a carrier phase-modulated by one modulator with feedback.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include <emmintrin.h>

#include "engine/dsp.h"
#include "engine/oscillator.h"

namespace kelvo {

// The modulator and carrier run at twice the rate; a 25-tap lowpass brings the carrier back.
inline constexpr int kFmOversampling = 2;
inline constexpr int kFmTaps = 28;  // 25 taps and three zeros, so the filter reads whole groups of four
inline constexpr int kFmDelay = 6;  // frames the filtered carrier is late by (tap 12 of the 2x stream)

// Kaiser-windowed sinc (beta 6) at 20.2 kHz for the 96 kHz stream: 25 taps, oldest first after
// three zeros, unity at DC; 0.4 dB down at 15 kHz, 19 dB at 24 kHz and 69 dB or more from 28 kHz,
// so nothing that would fold back below 20 kHz gets through.
inline constexpr std::array<float, kFmTaps> kFmOldestFirst = {
    0.0f,
    0.0f,
    0.0f,
    -4.94402239e-05f,
    0.00121812876f,
    0.00176107344f,
    -0.00368787578f,
    -0.00913257976f,
    0.00308311832f,
    0.0255673162f,
    0.0119859774f,
    -0.049168527f,
    -0.0650141307f,
    0.0710156605f,
    0.302451797f,
    0.419938963f,
    0.302451797f,
    0.0710156605f,
    -0.0650141307f,
    -0.049168527f,
    0.0119859774f,
    0.0255673162f,
    0.00308311832f,
    -0.00913257976f,
    -0.00368787578f,
    0.00176107344f,
    0.00121812876f,
    -4.94402239e-05f,
};

inline constexpr int kFmLine = 256;  // the carrier's line: kFmTaps - 2 kept and room for 115 frames

struct FmState;
// A frame not handed out from those made ahead.
using FmUnmade = float (*)(FmState&, const OscillatorInput&, const float*, float*, float&);

struct FmState {
    // Made for the inputs madeFor holds from the start, so a frame tells held inputs by their bits
    // alone, NaN or not.
    FmState();

    // The modulator's last four outputs at the twice rate: their sum spans the two frames the
    // feedback averages over at the plain rate. The newest lies apart from the older three, so the
    // frame stores it alone: packed with them, the next frame's sum of the three would wait for it.
    // While frames made ahead are handed out, theirs stay in aheadMods: fmSettle (or fmOutputs)
    // takes them from there once a frame made needs them.
    float y1 = 0;
    // The twice-rate carrier, written on from `end`: the filter reads the kFmTaps before it as one
    // unbroken run. Where it is full, the last kFmTaps - 2 go back to the start, a move every
    // (kFmLine - kFmTaps + 2) / 2 frames in place of a second write of each sample.
    std::array<float, kFmLine> carrier{};
    // One past the newest carrier sample; while frames made ahead are handed out, as they were
    // made, and 2 x `next` on (fmSettle moves it on).
    std::int64_t end = kFmTaps - 2;
    float y2 = 0, y3 = 0, y4 = 0;
    // The increment the index limit was made for: a held one costs no divisions. NaN: none made
    // yet, or the ratio moved.
    float limitP = std::numeric_limits<float>::quiet_NaN();
    float limit = 0;
    // The largest increment whose limit was found above the index: the limit falls as P rises (for
    // a ratio above 0 and finite), so any P within 0..belowP keeps the index as it is and needs no
    // limit made. 0: none found for the knobs, b and Q as they stand.
    float belowP = 0;
    float depthIndex = 0;  // 0.24 x the index, the depth wherever the limit stands above it
    float depth2048 = 0;   // 2048 x that, for the reads in table units
    // The inputs the values below were made for, as OscillatorInput lays them out: E1..E4, then
    // P (the held P where frames are made ahead, else unread), b, Q and the frequency (unread).
    // Compared by their bits: the values are made from those alone, so the same bits, NaN among
    // them, make the same values again. NaN at the start, with the values made for it.
    alignas(16) std::array<float, 8> madeFor = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    // The ratio, feedback and index: they follow the knobs, Q and b alone.
    float ratio = std::numeric_limits<float>::quiet_NaN(), feedback = 0, index = 0;
    float feedback1024 = 0;  // 1024 x the feedback, for the steps in table units
    float sawLevel = 0;      // 0.22 E3
    // The feedback within 2^-20..2^20, where the fed-back steps go in table units.
    bool fedInUnits = false;
    // The call for a frame not handed out, chosen with fedInUnits (and by dsp::kAvx2): fed back in
    // table units or not, in the three-operand encoding or not. Called straight from renderFm,
    // it takes no test of either on the way.
    FmUnmade unmade = nullptr;
    bool unfed = true;  // the feedback 0, of either sign
    bool limitFalls = false;  // the ratio above 0 and finite, so the limit falls as P rises
    // Once P has held for kHeldBefore frames below the limit with no feedback, kAhead frames are
    // made ahead (the modulator's and the carrier's twice-rate steps four to the lanes, or eight
    // in the wide registers, the carrier's written on along the line) and handed out one a call
    // while P and the phases are the bits they were made for (a move of the knobs, b or Q drops
    // them). Sixteen at a time: a held P most often holds for many more.
    static constexpr std::int32_t kAhead = 16, kHeldBefore = 4;
    static_assert(kAhead % 4 == 0);
    // `next` where none are made ahead, and the modulator's outputs are y1..y4 themselves.
    static constexpr std::int32_t kNone = kAhead + 1;
    // P as of the last frame; a move clears the two counts after it, stored as one.
    float heldP = std::numeric_limits<float>::quiet_NaN();
    // The next frame made ahead to hand out, 1..kAhead (kAhead: all handed out), the modulator's
    // outputs as of the frames handed out still in aheadMods; kNone: none made.
    std::int32_t next = kNone;
    std::int32_t heldFor = 0;  // frames P held for, not made ahead
    alignas(16) std::array<float, 2 * (kAhead + 1)> aheadPhases{};  // carrier, modulator at each frame, then after
    // y2 and y1 as the frames were made, then the modulator's two steps of each frame: so the last
    // four outputs after any frame handed out lie side by side.
    alignas(16) std::array<float, 2 * (kAhead + 1)> aheadMods{};
    std::array<float, kAhead> aheadOut{};  // each frame's output; its carrier is on the line
    // The sine table last found to be the engine's, whose steps a frame fed back in table units
    // reads made, and the one last found not to be: each compared with the engine's only when met.
    const float* steppedFor = nullptr;
    const float* unsteppedFor = nullptr;
    // The limit found at boxP and boxRatio: it falls as the ratio rises too, so any P within
    // 0..boxP and ratio within 0..boxRatio has a limit no lower. Moved knobs whose ratio lies
    // within and whose index lies below it keep belowP at boxP, with no limit made.
    float boxP = 0, boxRatio = 0, boxLimit = 0;
};

// The filter's run of kFmTaps carrier samples, oldest first, as of the last frame.
inline const float* fmRun(const FmState& state) {
    const std::int32_t handedOut = state.next > FmState::kAhead ? 0 : kFmOversampling * state.next;
    return state.carrier.data() + state.end + handedOut - kFmTaps;
}

// The modulator's last four outputs, y1 to y4, with those of frames made ahead and handed out.
inline std::array<float, 4> fmOutputs(const FmState& state) {
    if (state.next > FmState::kAhead) return {state.y1, state.y2, state.y3, state.y4};
    const float* const last = state.aheadMods.data() + 2 * state.next;
    return {last[1], last[0], last[-1], last[-2]};
}

// The modulation index before the band limit: b (1.7 E1 + 0.08) (0.65 E3 + 0.35), x Q below 1.
float fmIndex(const OscillatorInput& in);

// renderFm for a frame not handed out from those made ahead (which may make the next ones
// ahead), not in the three-operand encoding; in it, wherever dsp::kAvx2 says the processor has
// it, the frame goes to the state's `unmade`.
float renderFmUnmadePlain(FmState& state, const OscillatorInput& in, const float* sine, float* phases, float& side);

// The next frame made ahead into `m` and the phases (its modulator's outputs and the line's end
// stay as they were made, `next` says how far on), where E1..E4, P, b, Q and the phases are the bits it was
// made for; false (nothing written) for the frame to be made. The frames were made for held
// knobs, b and Q with no feedback: a move of any of them drops them (`next` goes to kNone once
// the outputs are settled), so while one is left they hold.
[[gnu::always_inline]] inline bool takeFmAhead(FmState& state, const OscillatorInput& in, float* phases, float& m) {
    static_assert(offsetof(OscillatorInput, increment) == 16 && offsetof(OscillatorInput, brightness) == 20 &&
                  offsetof(OscillatorInput, velocityBrightness) == 24);
    const auto k = std::uint32_t(state.next);
    if (k >= std::uint32_t(FmState::kAhead)) return false;
    const auto word = [](const void* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    const auto half = [](const void* p) {
        std::uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    // E1..E4 arrive as one store and are read as one; P and b as one word, Q (stored alone) alone.
    const __m128i engine = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in.engine.data())),
                                           *reinterpret_cast<const __m128i*>(state.madeFor.data()));
    const float* const at = state.aheadPhases.data() + 2 * k;
    if (_mm_movemask_epi8(engine) != 0xffff ||
        ((word(&in.increment) ^ word(&state.madeFor[4])) | (word(phases) ^ word(at)) |
         (half(&in.velocityBrightness) ^ half(&state.madeFor[6]))) != 0)
        return false;
    std::memcpy(phases, at + 2, 2 * sizeof(float));
    state.next = std::int32_t(k + 1);
    m = state.aheadOut[k];
    return true;
}

// Phase 0 is the carrier, phase 1 the modulator. The output is late by kFmDelay frames (SHAPE's
// saw follows the carrier). Render thread only. Taking a frame made ahead is a few loads and
// compares, in line so that the caller keeps its registers across it.
inline float renderFm(FmState& state, const OscillatorInput& in, const float* sine, float* phases, float& side) {
    float m;
    if (takeFmAhead(state, in, phases, m))
        return side = 0, m;
    // The call chosen with the knobs (and by dsp::kAvx2), reached with no call between.
    return state.unmade(state, in, sine, phases, side);
}
// The same samples, taken in the three-operand encoding or not: `encoded` only where dsp::kAvx2
// says the processor has it.
inline float renderFm(FmState& state, const OscillatorInput& in, const float* sine, float* phases, float& side,
                      bool encoded) {
    float m;
    if (takeFmAhead(state, in, phases, m))
        return side = 0, m;
    return encoded ? state.unmade(state, in, sine, phases, side)
                   : renderFmUnmadePlain(state, in, sine, phases, side);
}

}  // namespace kelvo
