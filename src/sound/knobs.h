// Knob codes: the one number by which the sound panel, Pins, the parameter list and the screen's
// knob pages name a parameter of the selected Track, Pad or bus, and what turning one does.
//
// Codes: 0..3 the Pad knobs, 11..19, 40..43, 60..63 and 70..77 the panel codes of Track fields,
// 80..95 the Track's Macros 1..16, 1000 + id a registry parameter, -1 an empty knob. Rows (Lane
// owners): 0..15 a Track, 16 send bus I, 17 send bus II, 18 the master.
#pragma once

#include <cstdint>
#include <utility>

#include "edit/result.h"
#include "model/project.h"
#include "model/registry.h"

namespace kelvo::knobs {

inline constexpr int kEmpty = -1;
inline constexpr int kFirstMacroCode = 80;
inline constexpr int kLastMacroCode = 95;
inline constexpr int kFirstRegistryCode = 1000;
inline constexpr int kLastRegistryCode = 1000 + 65535;

constexpr bool isMacroCode(int code) { return code >= kFirstMacroCode && code <= kLastMacroCode; }
constexpr bool isRegistryCode(int code) { return code >= kFirstRegistryCode && code <= kLastRegistryCode; }
// The knob code of a registry row.
inline int codeOf(const param::Info& row) { return kFirstRegistryCode + row.id; }

// The row of a registry code; null for every other code, panel codes included.
const param::Info* registryInfo(int code);
// The row behind any code: a registry code's row or a panel code's key; null for Macro codes,
// unassigned codes and ids without a row.
const param::Info* infoOf(int code);

// The knob's value in the parameter's own units (a Macro's as its knob position 0..1). The
// track is clamped to 0..15 and the Pad to 0..7.
float trackValue(const Project& project, int track, int pad, int code);
// Writes a turn; a value that is not finite changes nothing. Registry codes clamp to the row's
// range, panel codes store the value as given (voice mode rounds to 0..3).
void setTrackValue(Project& project, int track, int pad, int code, float value);

// The automation target the knob drives on a row, -1 when none.
int target(const Project& project, int code, int row);
// (flag, target): the flag is always 0; a negative target is a knob without Lane.
std::pair<int, int> lane(const Project& project, int code, int row);
// Index within its group of the Lane that holds the target, -1 when none or target < 0.
int automationLane(const Project& project, int row, int target);
edit::Result clearAutomation(Project& project, int row, int target);

// A knob value as a Lane value 0..1 and back; non-finite values count as 0.
float toLane(int target, float value);
float fromLane(int target, float laneValue);

// One recorded knob move as a Lane segment from Song time `from` to `to` (Steps).
edit::Result record(Project& project, int row, int target, double from, double to, float fromValue, float toValue);

// A snapshot of the transport, taken once per tick.
struct Transport {
    bool playing = false;  // plays the Song and no count-in runs
    double step = 0;       // play position in Song Steps
    double begin = 0;      // Song Step where the playing loop begins
};

// Knob recording passes as the transport plays. The caller owns it; main thread only.
struct Recorder {
    bool on_ = false;   // a recording pass runs
    Transport last_{};  // the previous tick's snapshot

    // The loop wrapped or playback (re)started at the loop's beginning.
    static bool cycleStart(const Transport& previous, const Transport& now);
    // Once per tick: 0 nothing, 1 a pass started, 2 the pass ended, 3 a new cycle (end and begin).
    int advance(bool armed, bool held, const Transport& now);
};

// Brightness 0.509..1 of a pulsing record button at a play position in Steps.
float pulse(double position);

}  // namespace kelvo::knobs
