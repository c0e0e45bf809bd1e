// Track parameters as a track plays them: the Macro refresh, track-wide Locks and the track EQ design.
#pragma once

#include <array>
#include <cstdint>

#include "model/project.h"
#include "model/targets.h"

namespace kelvo {

struct EngineState;

// The bit mask of a set of Track targets (bit n for target n).
template <typename... Targets>
constexpr std::uint64_t targetMask(Targets... targets) {
    return ((std::uint64_t(1) << automation::targetNumber(targets)) | ... | 0);
}

// Track targets whose Locks act on the whole track (the strip's values): LEVEL, PAN, the Sends,
// DRIVE, MOD_MIX, HIGHPASS, WIDTH, the MOD FX values, LOWPASS and CRUSH_BITS .. ROOM_MIX.
inline constexpr std::uint64_t kTrackLevelTargets = [] {
    using T = automation::TrackTarget;
    std::uint64_t mask = targetMask(T::LEVEL, T::PAN, T::SEND_1, T::SEND_2, T::DRIVE, T::MOD_MIX, T::HIGHPASS, T::WIDTH,
                                    T::MOD_RATE, T::MOD_DEPTH, T::MOD_FEEDBACK, T::LOWPASS);
    for (int t = automation::targetNumber(T::CRUSH_BITS); t <= automation::targetNumber(T::ROOM_MIX); ++t)
        mask |= std::uint64_t(1) << t;
    return mask;
}();
static_assert(kTrackLevelTargets == 0x3FFFA1C533C0ull);
// Voice-level targets a voice resolves for itself: every other Track target but LFO_RATE and
// LFO2_RATE, which the playback modulation resolves per track.
inline constexpr std::uint64_t kVoiceLevelTargets =
    ((std::uint64_t(1) << automation::kTrackTargetCount) - 1) & ~kTrackLevelTargets &
    ~targetMask(automation::TrackTarget::LFO_RATE, automation::TrackTarget::LFO2_RATE);
static_assert(kVoiceLevelTargets == 0x5E0ACC3Full);
inline constexpr int kLfoRateTarget = automation::targetNumber(automation::TrackTarget::LFO_RATE);
inline constexpr int kLfo2RateTarget = automation::targetNumber(automation::TrackTarget::LFO2_RATE);
inline constexpr int kEqLowTarget = automation::targetNumber(automation::TrackTarget::EQ_LOW);
inline constexpr int kEqMidTarget = automation::targetNumber(automation::TrackTarget::EQ_MID);
inline constexpr int kEqMidFreqTarget = automation::targetNumber(automation::TrackTarget::EQ_MID_FREQ);
inline constexpr int kEqHighTarget = automation::targetNumber(automation::TrackTarget::EQ_HIGH);

// One biquad normalised to a0 = 1, with the two states of its transposed direct form II.
struct TrackEqBiquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float s1 = 0, s2 = 0;
};

// One channel of a track's three-band EQ: low shelf, peak, high shelf in series. Starts as the
// identity filter. The strip runs the biquads while `active` is set.
struct TrackEqSection {
    std::array<TrackEqBiquad, 3> bands{};  // low shelf, peak, high shelf
    float lastLowDb = 0;                   // gains and frequency the bands were designed for
    float lastMidDb = 0;
    float lastMidHz = 0;
    float lastHighDb = 0;
    bool active = false;  // some gain is not 0 dB
    // Bit b: band b was designed to the identity (see identityBand), so the strip need only look
    // at its states to know it passes.
    unsigned identities = 7;
};

inline constexpr float kTrackEqLowHz = 110;
inline constexpr float kTrackEqHighHz = 6000;

// Render thread only; never blocks or allocates.

// Re-applies the track's Macros through its plan: the Macro values, the Macro-offset values and
// the effective Track.
void applyMacros(EngineState& s, int track);
// Ends the track's Macro effect: readers go back to the Project's Track.
void clearMacros(EngineState& s, int track);
// Gathers the track-wide Lock values from the newest locking voice of every track.
void collectTrackLocks(EngineState& s);
// Designs both channels' EQ of a track from the effective values of its EQ targets, falling
// back to `track`'s fields (the effective Track, else the Project's).
void refreshTrackEq(EngineState& s, int trackIndex, const Track& track);
// Designs one channel's three sections; a band is recomputed only when its own values changed.
void designTrackEq(TrackEqSection& section, float lowDb, float midDb, float midHz, float highDb, double rate,
                   float lowHz = kTrackEqLowHz, float highHz = kTrackEqHighHz);
// The band's coefficients are the identity's as the strip runs it: b0 is 1, b1 is a1 and b2 is
// a2, with b1 and b2 within 4 (so its products stay finite; see eqRun).
bool identityBand(const TrackEqBiquad& b);

}  // namespace kelvo
