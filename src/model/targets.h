// Automation targets: the numbers, names, registry rows, labels and resting values of every
// automatable value, and which bus holds which parameter.
#pragma once

#include <cstdint>
#include <string>

#include "model/project.h"
#include "model/registry.h"

namespace kelvo::automation {

// Target numbers: 0..45 a Track's own values (11 the pitch bend, without a registry row),
// 64..78 the master bus, 79..120 send bus I (79 FX_CHAIN), 121..161 send bus II, 176..191 a
// Track's Macros 1..16. The master performance Lanes number their twelve effects 0..11.
inline constexpr int kTrackTargetCount = 46;
inline constexpr int kPitchTarget = 11;
inline constexpr int kFirstMasterTarget = 64;
inline constexpr int kLastMasterTarget = 78;
inline constexpr int kFxChainTarget = 79;
inline constexpr int kFirstSendITarget = 80;    // FX1_RETURN
inline constexpr int kFirstSendIITarget = 121;  // FX2_RETURN
inline constexpr int kLastBusTarget = 161;
inline constexpr int kSendTargetCount = 41;  // per send bus
inline constexpr int kFirstMacroTarget = 176;
inline constexpr int kLastMacroTarget = 191;
inline constexpr int kPerformanceEffectCount = 12;

// A Track's own targets 0..45 by name; a Lock stores the number + 1.
enum class TrackTarget : std::uint8_t {
    ENGINE1 = 0,
    ENGINE2,
    ENGINE3,
    ENGINE4,
    CUTOFF,
    RESONANCE,
    LEVEL,
    PAN,
    SEND_1,
    SEND_2,
    FILTER_ENV,
    PITCH,
    DRIVE,
    MOD_MIX,
    LFO_DEPTH,
    LFO2_DEPTH,
    HIGHPASS,
    DECAY,
    WIDTH,
    GLIDE,
    LFO_RATE,
    LFO2_RATE,
    MOD_RATE,
    MOD_DEPTH,
    MOD_FEEDBACK,
    PITCH_ENV,
    PITCH_ENV_TIME,
    ATTACK,
    RELEASE,
    LOWPASS,
    NOISE_MIX,
    CRUSH_BITS,
    CRUSH_RATE,
    EQ_LOW,
    EQ_MID,
    EQ_MID_FREQ,
    EQ_HIGH,
    MOD_TONE,
    TRIM,
    MONO_BELOW,
    DUCK_AMOUNT,
    DUCK_RELEASE,
    ROOM_SIZE,
    ROOM_DECAY,
    ROOM_DAMP,
    ROOM_MIX,
};
static_assert(int(TrackTarget::ROOM_MIX) + 1 == kTrackTargetCount);
static_assert(int(TrackTarget::PITCH) == kPitchTarget);

inline constexpr int targetNumber(TrackTarget t) { return int(t); }

// Every query is safe from any thread, the engine's render thread included: the table behind
// them is built once on first use and never changes.

// Registry row behind a target; null for 11 and numbers outside 0..45 and 64..161.
const param::Info* targetInfo(int target);
// Static upper-case name (0..45, 64..161, 176..191); null otherwise.
const char* targetName(int target);
// A Macro target of a Track that has that Macro gives the Macro's own name; otherwise the
// static name, empty when there is none.
std::string targetName(const Project& project, int track, int target);
// Static name of performance effect 0..11; null otherwise.
const char* performanceEffectName(int effect);

std::string targetLabel(const Project& project, int track, int target);
std::string busLabel(const param::Info& row);

// Track target 0..45 whose row this is; -1 for none or null.
int targetOf(const param::Info* row);
// Whether bus 0 (send I), 1 (send II) or 2 (master) holds the parameter now; a send bus holds
// only the parameters of the effect it runs.
bool busHolds(const Project& project, int bus, const param::Info& row);
// Target 64..161 of a parameter the bus holds; -1 otherwise.
int busTarget(const Project& project, int bus, const param::Info* row);
std::string busName(const Project& project, int bus);

// Resting value of Engine control 0..3 (0..1); 0 for other controls.
float baseline(const Track& track, int control);
// Resting value 0..1 of a target no Lane drives.
float targetBaseline(const Project& project, int track, int target);
// Resting value of a master performance Lane.
float masterBaseline(int effect);

}  // namespace kelvo::automation
