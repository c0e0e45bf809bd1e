// The spec builder's lanes, bus names, targets and Lock values in units.
#include "files/spec_build_lanes.h"

#include <cmath>
#include <limits>

#include "edit/lane_points.h"
#include "files/spec_build_patterns.h"
#include "files/spec_build_tracks.h"
#include "files/spec_error.h"
#include "files/spec_read.h"
#include "files/spec_write.h"
#include "model/arena.h"
#include "model/shown_input.h"
#include "model/targets.h"
#include "sound/macros.h"

namespace kelvo::spec {

namespace {

// Turns the lane entries of a spec into stored lanes: each entry comes down to a slot number, a
// target code and a list of breakpoints, which readLane writes into the Project. readLanes and
// readMasterLanes work out the slot, and readLane handles the rest for track, bus and master lanes
// alike, with resolveTarget choosing the code. Locks go through resolveTarget too, so a change to
// its codes reaches Notes as well. Macro names are looked up on the Project's own Track, so the
// tracks must be filled in before a lane or Lock can name a Macro. The first problem throws, and
// what was written before it stays in the Project.
constexpr const char* kTrackLaneKeys[] = {"track", "lane", "target", "enabled", "points"};
constexpr const char* kBusLaneKeys[] = {"bus", "lane", "target", "enabled", "points"};
constexpr const char* kMasterLaneKeys[] = {"lane", "target", "enabled", "points"};
// These counts must equal the lengths of the key lists above. readLane hands them to checkKeys
// separately, so adding a key means raising its count too.
constexpr int kLaneKeyCount = 5;
constexpr int kMasterKeyCount = 4;
constexpr int kBusOwnerFirst = kBusLaneOwnerI;

std::string suggestionOr(const std::string& text, const std::vector<std::string>& candidates) {
    std::string hint = didYouMean(text, candidates);
    return hint.empty() ? "List them with: tarvel targets" : hint;
}

int busTargetCode(const std::string& text, int busIndex) {
    const std::string name = upperAscii(text);
    const std::string prefixed = busIndex < 2 ? "FX" + std::to_string(busIndex + 1) + "_" + name : name;
    std::vector<std::string> names;
    for (int t = automation::kFirstMasterTarget; t <= automation::kLastBusTarget; ++t) {
        const char* n = automation::targetName(t);
        if (n == nullptr) continue;
        if (name == n || prefixed == n) return t + 1;
        names.emplace_back(n);
    }
    throw Error("unknown_target", "Unknown bus lane target " + shownInput(text), suggestionOr(text, names));
}

}  // namespace

int readBus(const json::Json& value) {
    if (value.isString()) {
        const std::string name = upperAscii(value.text);
        for (int i = 0; i < 3; ++i)
            if (name == busKey(i)) return i;
    }
    throw Error("invalid_spec", "\"bus\" is I, II or MASTER", "");
}

std::vector<std::string> targetNames(bool master) {
    std::vector<std::string> names;
    if (master) {
        for (int e = 0; e < automation::kPerformanceEffectCount; ++e)
            names.emplace_back(automation::performanceEffectName(e));
    } else {
        for (int t = 0; t < automation::kTrackTargetCount; ++t) names.emplace_back(automation::targetName(t));
    }
    return names;
}

// Code 0 is kept for "no target", which is why target numbers are stored one higher: track target
// 11 becomes code 12, and a null target becomes 0.
int resolveTarget(const json::Json& value, bool master, bool bus, const Track* track, int busIndex) {
    if (value.isNull()) return 0;
    if (!value.isString()) {
        // A number is held to the range of its lane kind. Bus lanes count from kFirstMasterTarget,
        // not from 0, because they share one numbering with the track targets.
        const int last = bus      ? automation::kLastBusTarget
                         : master ? automation::kPerformanceEffectCount - 1
                                  : automation::kTrackTargetCount - 1;
        return readInt(value, "target", bus ? automation::kFirstMasterTarget : 0, last) + 1;
    }
    const std::string name = upperAscii(value.text);
    if (!master && !bus && track != nullptr) {
        // Macros are tried before the built-in names, so a Macro that has the name of a track
        // target wins. Both Macro returns are already stored codes and take no + 1.
        const int macro = macros::find(*track, value.text);
        if (macro >= 0) return macros::kFirstMacroLockByte + macro;
        for (int m = 0; m < kMaxMacros; ++m)
            if (name == "MACRO_" + std::to_string(m + 1)) return macros::kFirstMacroLockByte + m;
    }
    if (bus) return busTargetCode(value.text, busIndex);
    std::vector<std::string> names = targetNames(master);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i) + 1;
    // Macro names join the list only after the search above, since there an index doubles as a
    // target number. Here they serve the hint alone.
    if (track != nullptr)
        for (int m = 0; m < track->macroCount && m < kMaxMacros; ++m) names.push_back(macros::name(*track, m));
    throw Error("unknown_target",
                std::string("Unknown ") + (master ? "master lane" : "lane/lock") + " target " + shownInput(value.text),
                suggestionOr(value.text, names));
}

void readLane(Project& project, int slot, const json::Json& entry, bool master, bool bus) {
    const char* what = master ? "a master lane" : "a lane";
    const char* What = master ? "A master lane" : "A lane";
    if (master) {
        checkKeys(entry, kMasterLaneKeys, kMasterKeyCount, what);
    } else {
        checkKeys(entry, bus ? kBusLaneKeys : kTrackLaneKeys, kLaneKeyCount, what);
    }
    // Slots run eight to an owner, tracks first and then buses, so slot 13 is lane 5 of track 1.
    // For a master lane the result is not used.
    const int owner = slot / 8;
    const bool trackLane = !master && !bus;
    const int code = resolveTarget(member(entry, "target", What), master, bus,
                                   trackLane ? &project.tracks[owner] : nullptr, bus ? owner - kBusOwnerFirst : -1);
    const json::Json* points = entry.find("points");
    if (points == nullptr || !points->isArray())
        throw Error("invalid_spec", std::string(What) + " needs \"points\": [[step, value01], ...] (Song steps)", "");
    if (points->items.empty()) {
        setLanePoints(project, slot, nullptr, 0);
    } else {
        std::vector<double> times;
        std::vector<double> values;
        for (const json::Json& point : points->items) {
            if (!point.isArray() || point.items.size() != 2)
                throw Error("invalid_spec", "A lane point is [step, value01]", "");
            const double time = point.items[0].asNumber();
            // NaN is the in-memory mark for a rest, so the range check below has to let it through
            // explicitly.
            const double value =
                point.items[1].isNull() ? std::numeric_limits<double>::quiet_NaN() : point.items[1].asNumber();
            if (!(time >= 0 && time < kSongEnd))
                throw Error("out_of_range",
                            "Lane points lie on the Song: 0.." + std::to_string(kSongEnd - 1) + " Steps", "");
            if (!std::isnan(value) && !(value >= 0 && value <= 1))
                throw Error("out_of_range", "Lane values are 0..1 (null: the lane rests)", "");
            // Equal times pass, so two points on one step can make a jump: [[4, 0.2], [4, 0.8]] is
            // accepted, while a step 3 after a step 4 is refused.
            if (!times.empty() && time < times.back())
                throw Error("invalid_spec", "Lane points go forward in steps", "");
            times.push_back(time);
            values.push_back(value);
        }
        // The limit is shared by all lanes of the Project, so a short lane can fail here when
        // earlier ones used up the room.
        if (!automation::setBreakpoints(project, slot, times.data(), values.data(), static_cast<int>(times.size())))
            throw Error("invalid_spec", "Too many lane points",
                        "The Project holds " + std::to_string(kMaxLanePoints) + " in all");
    }
    project.lanes[slot].target = static_cast<std::uint8_t>(code);
    const json::Json* enabled = entry.find("enabled");
    project.lanes[slot].enabled = enabled ? readBool(*enabled, "enabled") : true;
}

void readLanes(Project& project, const json::Json& value) {
    if (!value.isArray()) throw Error("invalid_spec", "\"lanes\" is an array", "");
    for (const json::Json& entry : value.items) {
        if (!entry.isObject()) throw Error("invalid_spec", "A lane is an object", "");
        int owner = 0;
        const json::Json* bus = entry.find("bus");
        if (bus != nullptr) {
            // Bus owners follow on from kBusOwnerFirst, so "II" gives kBusOwnerFirst + 1. The bus
            // key list has no "track", and the track list has no "bus".
            owner = kBusOwnerFirst + readBus(*bus);
        } else {
            owner = readInt(member(entry, "track", "A lane"), "lane track", 0, 15);
        }
        const int lane = readInt(member(entry, "lane", "A lane"), "lane index", 0, 7);
        readLane(project, laneIndex(owner, lane), entry, false, bus != nullptr);
    }
}

void readMasterLanes(Project& project, const json::Json& value) {
    if (!value.isArray()) throw Error("invalid_spec", "\"master\" is an array", "");
    for (const json::Json& entry : value.items) {
        if (!entry.isObject()) throw Error("invalid_spec", "A master lane is an object", "");
        const int lane = readInt(member(entry, "lane", "A master lane"), "master lane index", 0, 11);
        readLane(project, kPerformanceLaneFirst + lane, entry, true, false);
    }
}

}  // namespace kelvo::spec
