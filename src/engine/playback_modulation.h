// Playback modulation as the frame loop and the sequencer call it: automation, touches, Locks, Macros.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/playback_values.h"
#include "engine/track_params.h"
#include "model/project.h"
#include "model/registry.h"
#include "model/targets.h"

namespace kelvo {

struct EngineState;

inline constexpr int kLanesPerOwner = 8;
inline constexpr int kFirstBusLane = 128;          // 8 per bus: send I, send II, master
inline constexpr int kFirstPerformanceLane = 152;  // 12 master performance lanes
inline constexpr int kBusOwnerBase = 16;           // owners 16 send I, 17 send II, 18 master

// A Lane's value 0..1 into its target's units, the row's curve found once: the same arithmetic
// as param::fromNormalized (PITCH: +-24 semitones), so the same value; NaN stays NaN.
struct UnitsConversion {
    enum class Form : std::uint8_t { NONE, PITCH, ROW, LINEAR, WHOLE, POWER };
    Form form = Form::NONE;            // NONE: no row, every value NaN; ROW: through the row itself
    float min = 0, span = 0, max = 0;  // the row's bounds, and max - min
    float ratio = 0;                   // POWER: max / min
    const param::Info* row = nullptr;
};
UnitsConversion unitsConversion(const param::Info* row, bool pitch);
inline float convertUnits(const UnitsConversion& c, float n) {
    using Form = UnitsConversion::Form;
    if (std::isnan(n) || c.form == Form::NONE) return std::numeric_limits<float>::quiet_NaN();
    switch (c.form) {
        case Form::PITCH: return (n - 0.5f) * 48.0f;
        case Form::ROW: return param::fromNormalized(*c.row, n);
        default: break;
    }
    float t = n;
    if (!std::isfinite(t) || t < 0) t = 0;
    if (t > 1) t = 1;
    float v;
    if (c.form == Form::POWER) {
        v = c.min * std::pow(c.ratio, t);
    } else {
        v = c.min + t * c.span;
        if (c.form == Form::WHOLE) v = std::round(v);
    }
    return std::clamp(v, c.min, c.max);
}

// One lane of a track that plays a target 4..45, with the cache that spares the conversion to
// units while the Lane holds still.
// The stretch a Lane's cursor stands on, between two points (or before the first, after the
// last), kept so that a frame inside it costs only the interpolation, the same arithmetic as the
// full reading, or nothing where the value holds.
struct LaneSegment {
    static constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min();
    std::int32_t point = kNone;  // the cursor it was made for
    bool holds = false;          // the value holds over the stretch (NaN in a gap)
    double from = 0, to = 0;     // the stretch's bounds (1/16 Step), the end excluded
    float value = 0, rise = 0;   // the point's value, and the next one's less it
};

struct TrackLaneEntry {
    std::int8_t target = 0;
    std::int8_t slot = 0;
    float lastNormalized = 0;          // NaN before the first evaluation
    float lastValue = 0;               // in the target's units
    UnitsConversion units{};
};

struct BusLaneEntry {
    std::uint8_t index = 0;  // bus target - 64
    std::uint8_t lane = 0;   // owner x 8 + slot
    float lastNormalized = 0;
    float lastValue = 0;
    UnitsConversion units{};
};

// Which lane plays a bus target: owner 16..18 and slot, -1 for none.
struct BusLaneRef {
    std::int8_t owner = -1;
    std::int8_t slot = -1;
};

// A Lane as a run's later frames take it, all frames at once: what it moves and where each
// frame's value goes among the run's moving values.
struct RunLane {
    enum class Kind : std::uint8_t { ENGINE, TRACK, PERFORMANCE, BUS };
    Kind kind = Kind::TRACK;
    std::uint8_t track = 0;
    std::uint8_t index = 0;   // ENGINE: the control; TRACK, BUS: the list entry; PERFORMANCE: the effect
    bool touched = false;     // TRACK: the touch stands over the Lane's value
    bool normalized = false;  // TRACK: the run keeps the Lane's 0..1 values, the voices convert them
    std::int16_t lane = -1;   // -1: an ENGINE control with automation off reads no Lane
    std::int16_t value = 0;   // the value's index among the run's moving values
    std::int16_t engine = 0;  // ENGINE: the effective value's index
};

// What the lane maps, lists and summaries were last made from: an evaluation that finds these
// and the touches as it left them makes them the same again, so it keeps them.
struct ModulationInputs {
    const Project* project = nullptr;  // null: none made since the Project was taken
    bool automation = false;
    float bpm = 0;
    std::array<std::uint8_t, 2> sendType{};
    std::array<AutomationLane, kLaneCount> lanes{};
    std::array<std::array<std::uint8_t, 2>, kMaxTracks> lfoSync{};
    std::array<std::array<float, 2>, kMaxTracks> lfoRate{};
    std::array<std::int32_t, kMaxTracks> macroCount{};
};

// The maps, lists and flags the evaluation rebuilds; the values themselves live in
// EngineState::playback and busPlayback. Render thread only.
struct ModulationState {
    std::array<std::array<std::int8_t, kTrackTargets>, kMaxTracks> trackLane{};  // slot per target, -1
    std::array<std::array<std::int8_t, kMaxMacros>, kMaxTracks> macroLane{};     // slot per Macro, -1
    std::array<BusLaneRef, kBusTargets> busLane{};
    std::array<std::int8_t, kPerformanceEffects> performanceLane{};  // slot 0..11, -1
    std::array<std::uint8_t, kPerformanceEffects> performanceList{};  // the effects with a lane, in order
    std::int32_t performanceListCount = 0;

    std::array<std::array<TrackLaneEntry, kLanesPerOwner>, kMaxTracks> lists{};
    std::array<std::uint8_t, kMaxTracks> listCount{};
    std::uint32_t listedTracks = 0;  // bit k: track k's list holds some lane
    std::array<BusLaneEntry, kBusTargets> busList{};
    std::int32_t busListCount = 0;

    std::array<std::uint64_t, kMaxTracks> touchMask{};  // bit t: a touch on target 4..45
    std::array<bool, kMaxTracks> engineDriven{};        // some ENGINE control has a touch or a playing lane
    std::uint32_t drivenTracks = 0;                     // bit k: engineDriven[k]
    // Bit c: ENGINE c+1 of the track has a lane in the maps, whatever the automation switch says;
    // bit k of the tracks: some bit of its mask. The frame pass moves only these controls.
    std::array<std::uint8_t, kMaxTracks> engineLaneMask{};
    std::uint32_t engineLaneTracks = 0;
    std::array<std::array<float, 4>, kMaxTracks> engineBaseline{};  // the Project's resting ENGINE1..4, 0..1
    // The Track's engine values a full evaluation last made track k's resting values from (bit k
    // of baselineTracks: made since the Project was taken).
    std::array<std::array<float, 4>, kMaxTracks> baselineParams{};
    std::uint32_t baselineTracks = 0;
    std::array<bool, kMaxTracks> macroRefresh{};        // the Macros follow time on control frames
    bool anyMacroRefresh = false;

    std::array<std::array<double, 2>, kMaxTracks> lfoBase{};  // LFO 1 and 2 rates of the Project, cycles/s
    ModulationInputs inputs{};

    // The call's Lanes for modulationRun, each moving value taken once; false: the runs go frame by frame.
    std::array<RunLane, kLaneCount> runLanes{};
    std::int32_t runLaneCount = 0;
    bool runPlanned = false;
    bool runAutomation = false;  // the automation switch the plan was made with
    std::uint32_t normalizedTracks = 0;  // bit k: the run left some normalizedMask bit on track k

    double lastEvaluation = 0;    // playhead position in Steps; NaN before the first evaluation
    double lastMacroRefresh = 0;  // playhead position in Steps; NaN before the first refresh

    bool trackLanes = false;        // some track target 4..45 has a lane
    bool performanceLanes = false;  // some master performance lane plays
    bool touched = false;           // some touch on a track target 4..45
    bool busDriven = false;         // some bus lane or bus touch

    // Track parameters.
    std::array<bool, kMaxTracks> copyMade{};  // effective Track copied since the Project was taken
    bool lockCollection = false;              // some voice carried Locks at the last collection
    std::array<std::array<TrackEqSection, 2>, kMaxTracks> trackEq{};  // left, right

    // Scratch of the Lock collection, kept here rather than on the render thread's stack.
    std::array<std::array<float, kTrackTargets>, kMaxTracks> lockCandidate{};
    std::array<std::array<std::uint64_t, kTrackTargets>, kMaxTracks> lockSerial{};
    std::array<std::array<float, kMaxMacros>, kMaxTracks> macroLockCandidate{};
    std::array<std::array<std::uint64_t, kMaxMacros>, kMaxTracks> macroLockSerial{};
};

// Every map empty, every flag clear, the EQ sections the identity. State construction.
void constructModulation(ModulationState& m);

// Render thread only; never blocks or allocates. Until the playback values are evaluated the
// Project's own values play: these leave every override at NaN.
void evaluateModulation(EngineState& s);                  // in full, at the start of a render call
void evaluateModulationAtStep(EngineState& s);            // at each played step
void modulationFrame(EngineState& s);                     // the per-frame pass
void controlFrame(EngineState& s, unsigned frameInCall);  // Lock collection, Macro refresh
// The plan of modulationRun, from the run's moving values (by address) once they are listed.
void planModulationRuns(EngineState& s);
// The frame pass of a run's frames 1..n-1 at playhead positions position[1..n-1], frame 0's
// having run: each frame's moving values into the run's values, the Lanes' cursors and caches
// as the last frame leaves them. The values themselves are left to the caller. False, with
// nothing done, unless the plan holds and every frame moves the playhead on.
bool modulationRun(EngineState& s, const double* position, int n);
// After the run's stages have seen its last frame: the values the run kept 0..1 into their
// units, as the frame pass leaves them; the normalizedMask bits cleared.
void modulationRunEnd(EngineState& s);
void lfoPhaseDrift(EngineState& s);                       // keeps modulated LFO rates continuous
// Tracks (bit k) some of whose LFO rates move, by the Macros' and playback masks; the drift of
// just those, the masks unchanged since.
std::uint32_t lfoDriftTracks(const EngineState& s);
void lfoPhaseDrift(EngineState& s, std::uint32_t tracks);
// Makes the track's effective engine-control values again: the Macro-offset value, else the
// touch, else the Lane with automation on, else the Track's resting value.
void refreshEngineControls(EngineState& s, int track);
// The command drain took a new Project: cursors and caches restart, the Macros follow it.
void modulationProjectTaken(EngineState& s);

// The value 0..1 of lane 0..163 at the playhead, NaN inside a gap, `fallback` clamped to 0..1
// when the lane has no points. Moves the lane's cursor.
float lanePlaybackValue(EngineState& s, int lane, float fallback);

// The value track target t (0..45) plays with on the whole track, NaN when no playback source
// holds one: the Macro-offset value, else the touch, else the track-wide Lock, else the Lane.
// ENGINE1..4 give their effective engine-control value while something drives them.
float trackPlaybackValue(const EngineState& s, int track, int target);
// The same, falling back to `field` (the playing Track's own value).
float trackValue(const EngineState& s, int track, int target, float field);
// A bus target's value 64..161: the touch, else the Lane, else `field`.
float busValue(const EngineState& s, int target, float field);
// Inline: the master stage reads several each frame while a bus Lane moves.
inline float busValue(const BusPlayback& bus, int target, float field) {
    const int i = target - automation::kFirstMasterTarget;
    if (i < 0 || i >= kBusTargets) return field;
    if (!std::isnan(bus.touch[i])) return bus.touch[i];
    if (!std::isnan(bus.automation[i])) return bus.automation[i];
    return field;
}

}  // namespace kelvo
