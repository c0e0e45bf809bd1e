// What the modulation stage leaves for each track, as the voices, strips and buses read it.
#pragma once

#include <array>
#include <cstdint>

#include "model/project.h"

namespace kelvo {

inline constexpr int kTrackTargets = 46;  // track automation targets 0..45

// One track's playback values for the current frame. NaN means the source holds no value.
struct TrackPlayback {
    std::array<float, kTrackTargets> touch{};        // touch of each target, in the target's units
    std::array<float, kTrackTargets> lock{};         // track-wide Lock value
    std::array<float, kTrackTargets> automation{};   // the Lane's value
    std::array<float, kTrackTargets> macroValue{};   // the Track value with the Macro offsets applied
    std::array<float, kTrackTargets> macroOffset{};  // summed Macro offset (0 when none)
    std::uint64_t macroMask = 0;                     // bit t: target t is moved by a Macro
    std::array<float, kMaxMacros> macroTouch{};      // touch of each Macro, in Macro units
    std::array<float, kMaxMacros> macroPlain{};      // each Macro's value without Locks
    std::array<float, 4> engine{};                   // effective engine-control values 0..1
    std::array<bool, 4> engineTouched{};
    // Bit t: target t has a lane (whether or not automation plays) or, for t = 4..45, a touch.
    std::uint64_t playbackMask = 0;
    std::uint64_t lockMask = 0;                   // bit t: `lock` holds a value for t
    // Bit t: over a run's frames `automation[t]` holds the Lane's value 0..1, which only the
    // voices read (at their control updates): they convert it where they read it.
    std::uint64_t normalizedMask = 0;
    std::array<float, kMaxMacros> macroLock{};    // track-wide Macro Lock values, Macro units
    std::array<float, kMaxMacros> macroLocked{};  // each Macro's value with the Macro Locks
    // Per Macro plan entry, the summed travel with the track-wide Macro Locks (perceptual units).
    std::array<float, kMaxMacros * kMaxMacroTargets> entryOffset{};
};

inline constexpr int kBusTargets = 98;          // bus and master targets 64..161, as index 0..97
inline constexpr int kPerformanceEffects = 12;  // the master performance row

// The buses' and master's playback values. NaN means the source holds no value.
struct BusPlayback {
    std::array<float, kBusTargets> automation{};           // the Lane's value, in the target's units
    std::array<float, kBusTargets> touch{};                // the touch, in the target's units
    std::array<float, kPerformanceEffects> performance{};  // the Lane's value 0..1 of each effect
    bool eqAutomated = false;                              // a master EQ band has a lane or a touch
    bool eqWasAutomated = false;                           // the same at the previous full evaluation
    // Band gains (dB) of the last automated master EQ design; 1e9 asks the next refresh to redesign.
    std::array<float, 10> lastEqGains{};
};

// Track target t's Lane value 0..1 in the target's units, as the modulation converts it.
float trackLaneUnits(int target, float normalized);
// The automation value of track target t in its units.
inline float automationValue(const TrackPlayback& pb, int t) {
    const float v = pb.automation[t];
    return ((pb.normalizedMask >> t) & 1) != 0 ? trackLaneUnits(t, v) : v;
}

// Every value absent, engine controls at 0: the state after construction and a new Project.
void clearPlayback(TrackPlayback& p);
void clearPlayback(BusPlayback& p);

}  // namespace kelvo
