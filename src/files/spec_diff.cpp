// The project diff: two Projects compared in place, JSON built only for what differs.
#include "files/spec_diff.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "files/spec_arrangement.h"
#include "files/spec_tracks.h"
#include "files/spec_write.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/registry.h"
#include "sound/pins.h"

namespace kelvo::spec {

namespace {

// Compares two Projects area by area and appends one JSON record per difference to a shared array.
// diff drives the order; each compare function first tests the stored values and builds JSON only
// when they differ. Differences with a value on both sides become from/to records through
// addChange or compareRow, while Patterns, notes and lanes present on one side only become added
// or removed records here. Neither Project is modified.
void addRecord(json::Json& changes, std::string path, const char* key, json::Json value) {
    json::Json record = json::Json::object();
    record.set("path", std::move(path));
    record.set(key, std::move(value));
    changes.append(std::move(record));
}

// Default Pins follow the kind or effect type, whose own change is listed already; in the spec form
// both sides are then null, which is no change.
void addPinsChange(json::Json& changes, std::string path, json::Json from, json::Json to) {
    // For example, when a track changes kind, its default key list may change while both sides
    // still serialise to null; the caller sees a difference, and this test drops it.
    if (from == to) return;
    addChange(changes, std::move(path), std::move(from), std::move(to));
}

// A registry value in a change: an option's name, a whole number on integer and option rows,
// else the float's shortest text.
json::Json changeValue(const param::Info& row, float v) {
    json::Json j = paramJson(row, v);
    // The finiteness test comes first because floor of infinity equals infinity, which would
    // otherwise count as whole.
    const bool whole = std::isfinite(v) && v == std::floor(v);
    if (j.isNumber() && whole && (row.curve == param::Curve::INTEGER || row.curve == param::Curve::OPTIONS)) {
        // Clearing the flag marks the number as not coming from a float, but only when nothing is
        // lost: 3 on an integer row qualifies, while 2.5 on the same row keeps its float form.
        j.fromFloat = false;
    }
    return j;
}

std::string formatted(const param::Info& row, float v, const Project& project, int track) {
    char text[64];
    // Each side is formatted with its own Project and track, so text that depends on other
    // settings reflects the state that value was in.
    param::format(row, v, text, sizeof text, &project, track);
    return text;
}

void compareRow(json::Json& changes, const param::Info& row, const Project& before, const Project& after, int track,
                int pad, std::string path) {
    const float a = row.get(before, track, pad);
    const float b = row.get(after, track, pad);
    // Unchanged rows leave before any JSON or display text is built, which matters because this
    // runs for every row on every track and pad.
    if (sameBits(a, b)) return;
    json::Json record = json::Json::object();
    record.set("path", std::move(path));
    record.set("from", changeValue(row, a));
    record.set("to", changeValue(row, b));
    // "shown" puts the readable forms of both values beside the raw ones, joined by an arrow.
    record.set("shown", formatted(row, a, before, track) + " -> " + formatted(row, b, after, track));
    changes.append(std::move(record));
}

void compareParameters(json::Json& changes, const Project& before, const Project& after) {
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        switch (row.scope) {
            case param::Scope::PROJECT:
                compareRow(changes, row, before, after, 0, 0, std::string("project.") + row.key);
                break;
            case param::Scope::TRACK:
                // All kMaxTracks slots are compared, not just those below trackCount, so a
                // difference in an unused slot is listed too. Records follow registry order first,
                // then track, then pad.
                for (int t = 0; t < kMaxTracks; ++t) {
                    compareRow(changes, row, before, after, t, 0, "tracks[" + std::to_string(t) + "]." + row.key);
                }
                break;
            case param::Scope::PAD:
                for (int t = 0; t < kMaxTracks; ++t) {
                    for (int pad = 0; pad < kPadCount; ++pad) {
                        compareRow(changes, row, before, after, t, pad,
                                   "tracks[" + std::to_string(t) + "].pads[" + std::to_string(pad) + "]." + row.key);
                    }
                }
                break;
        }
    }
}

void compareTracks(json::Json& changes, const Project& before, const Project& after) {
    for (int t = 0; t < kMaxTracks; ++t) {
        const Track& a = before.tracks[t];
        const Track& b = after.tracks[t];
        const std::string prefix = "tracks[" + std::to_string(t) + "].";
        if (a.name != b.name) addChange(changes, prefix + "name", nameText(a.name), nameText(b.name));
        if (a.origin != b.origin)
            addChange(changes, prefix + "origin", static_cast<int>(a.origin), static_cast<int>(b.origin));
        if (a.presetName != b.presetName) {
            addChange(changes, prefix + "preset", nameText(a.presetName), nameText(b.presetName));
        }
        // The flag is compared as well as the keys: a track that pins exactly its default keys as
        // its own has the same list but a different state. Whether a record results is settled by
        // addPinsChange on the spec forms.
        if ((a.ownPins != 0) != (b.ownPins != 0) || pins::keys(a) != pins::keys(b)) {
            addPinsChange(changes, prefix + "pins", pinsJson(a), pinsJson(b));
        }
        if (a.sampleHash != b.sampleHash || a.sampleName != b.sampleName) {
            addChange(changes, prefix + "sample", sampleJson(a), sampleJson(b));
        }
        // Macros are compared as raw bytes, so a difference in any stored field counts without
        // naming the fields here. The record then carries both complete Macro lists.
        if (a.macroCount != b.macroCount || std::memcmp(a.macros.data(), b.macros.data(), sizeof a.macros) != 0) {
            addChange(changes, prefix + "macros", macrosJson(a), macrosJson(b));
        }
    }
}

// The Pattern (not a parked front copy) of that track and id; null when the Project has none.
const Pattern* livePattern(const Project& project, int track, int id) {
    const int i = patternIndex(project, track, id);
    if (i < 0 || project.patterns[i].isFront != 0) return nullptr;
    return &project.patterns[i];
}

void comparePatterns(json::Json& changes, const Project& before, const Project& after) {
    // Collects the (track, id) pairs found on either side, each once, so a Pattern that was added
    // or removed is visited as well as one that exists in both. Patterns are matched by this pair,
    // not by their place in the array, which may differ between the Projects.
    std::vector<std::pair<int, int>> keys;
    for (const Project* side : {&before, &after}) {
        // The stored count is capped at the array's capacity so that the loop cannot read past the
        // end.
        const int count = std::min<int>(side->patternCount, kMaxPatterns);
        for (int i = 0; i < count; ++i) {
            const Pattern& p = side->patterns[i];
            if (p.isFront != 0) continue;
            const std::pair<int, int> key{p.track, p.id};
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
    }
    // Sorting orders the records by track and then id, independent of where the Patterns are
    // stored.
    std::sort(keys.begin(), keys.end());

    for (const auto& [track, id] : keys) {
        const Pattern* a = livePattern(before, track, id);
        const Pattern* b = livePattern(after, track, id);
        // A Pattern live on one side only is reported whole, and the continue skips the note
        // comparison, which needs both.
        if (a == nullptr || b == nullptr) {
            if (a != nullptr) addRecord(changes, "patterns", "removed", patternJson(before, *a));
            if (b != nullptr) addRecord(changes, "patterns", "added", patternJson(after, *b));
            continue;
        }
        const std::string path = patternPath(track, id);
        if (a->length != b->length)
            addChange(changes, path + ".length", static_cast<int>(a->length), static_cast<int>(b->length));
        // The larger extent is used so that notes beyond the shorter side are still seen: with
        // extents 16 and 32, steps 0 to 31 are compared.
        const int steps = std::max(patternExtent(before, track, id), patternExtent(after, track, id));
        for (int step = 0; step < steps; ++step) {
            const Step sa = stepAt(before, track, id, step);
            const Step sb = stepAt(after, track, id, step);
            for (int slot = 0; slot < kSlotsPerStep; ++slot) {
                const Note& na = sa.notes[slot];
                const Note& nb = sb.notes[slot];
                // Velocity 0 marks an empty slot, so leftover bytes in two empty slots are no
                // change. Notes are paired by slot: one that moves from slot 0 to an empty slot 1
                // of the same step is listed as removed and then added.
                if (std::memcmp(&na, &nb, sizeof na) == 0 || (na.velocity == 0 && nb.velocity == 0)) continue;
                if (na.velocity == 0) {
                    addRecord(changes, path + ".notes", "added", noteJson(after, track, step, nb, -1));
                } else if (nb.velocity == 0) {
                    addRecord(changes, path + ".notes", "removed", noteJson(before, track, step, na, -1));
                } else {
                    addChange(changes, path + ".notes", noteJson(before, track, step, na, -1),
                              noteJson(after, track, step, nb, -1));
                }
            }
        }
    }
}

json::Json clipsJson(const Project& project) {
    json::Json list = json::Json::array();
    const int count = std::min<int>(project.clipCount, kMaxClips);
    for (int i = 0; i < count; ++i) list.append(clipJson(project.clips[i]));
    return list;
}

// Counts and the stored records below the counts; tails beyond the counts are not song content.
template <typename T, std::size_t N>
bool arenaDiffers(const std::array<T, N>& a, int countA, const std::array<T, N>& b, int countB) {
    // The bytes are compared only when the counts are equal, so one count serves for both sides,
    // and it is capped at N to stay inside the arrays. Counts of 3 and 4 differ at once, without a
    // look at the records.
    return countA != countB || std::memcmp(a.data(), b.data(), sizeof(T) * std::min<std::size_t>(countA, N)) != 0;
}

bool laneDiffers(const Project& before, const Project& after, int lane) {
    const AutomationLane& a = before.lanes[lane];
    const AutomationLane& b = after.lanes[lane];
    if (a.enabled != b.enabled || a.target != b.target) return true;
    // Each lane's points are a half-open range in an array shared by the lanes, and the same lane
    // may start elsewhere in the other Project. Ranges 10..14 and 25..29 both hold four points and
    // are equal if those points match, so position alone is no change.
    const Range ra = lanePoints(before, lane);
    const Range rb = lanePoints(after, lane);
    const int n = ra.second - ra.first;
    if (n != rb.second - rb.first) return true;
    // An empty lane has no point to index, so n is tested before the addresses are formed.
    return n > 0 && std::memcmp(&before.lanePoints[ra.first], &after.lanePoints[rb.first], sizeof(LanePoint) * n) != 0;
}

void compareLanes(json::Json& changes, const Project& before, const Project& after) {
    for (int lane = 0; lane < kLaneCount; ++lane) {
        if (!laneDiffers(before, after, lane)) continue;
        const char* path = lane < kPerformanceLaneFirst ? "lanes" : "master";
        const bool was = lanePresent(before, lane);
        const bool is = lanePresent(after, lane);
        // A lane that differs in its stored fields but is present on neither side falls through
        // all three branches and adds no record.
        if (was && is) {
            addChange(changes, path, laneJson(before, lane), laneJson(after, lane));
        } else if (was) {
            addRecord(changes, path, "removed", laneJson(before, lane));
        } else if (is) {
            addRecord(changes, path, "added", laneJson(after, lane));
        }
    }
}

}  // namespace

void addChange(json::Json& changes, std::string path, json::Json from, json::Json to) {
    json::Json record = json::Json::object();
    record.set("path", std::move(path));
    record.set("from", std::move(from));
    record.set("to", std::move(to));
    changes.append(std::move(record));
}

std::string patternPath(int track, int id) {
    return "patterns[track " + std::to_string(track) + ", id " + std::to_string(id) + "]";
}

// The result is an empty array when nothing differs. The sections run in a fixed order, so the
// same two Projects give the same list.
json::Json diff(const Project& before, const Project& after) {
    json::Json changes = json::Json::array();
    const std::string nameA = projectNameText(before);
    const std::string nameB = projectNameText(after);
    if (nameA != nameB) addChange(changes, "name", nameA, nameB);
    compareParameters(changes, before, after);
    compareTracks(changes, before, after);
    comparePatterns(changes, before, after);
    // Clips, like Markers below, are not matched one by one: any difference puts both complete
    // lists into a single record.
    if (arenaDiffers(before.clips, before.clipCount, after.clips, after.clipCount)) {
        addChange(changes, "clips", clipsJson(before), clipsJson(after));
    }
    compareLanes(changes, before, after);
    if (arenaDiffers(before.markers, before.markerCount, after.markers, after.markerCount)) {
        addChange(changes, "markers", markersJson(before), markersJson(after));
    }
    for (int bus = 0; bus < 3; ++bus) {
        const bool ownA = before.busPins[bus].ownPins != 0;
        const bool ownB = after.busPins[bus].ownPins != 0;
        // Same rule as for track Pins: a change of the own flag or of the keys gets this far, and
        // addPinsChange drops it if both sides have the same spec form.
        if (ownA != ownB || pins::busKeys(before, bus) != pins::busKeys(after, bus)) {
            addPinsChange(changes, std::string("buses.") + busKey(bus) + ".pins", busPinsJson(before, bus),
                          busPinsJson(after, bus));
        }
    }
    return changes;
}

}  // namespace kelvo::spec
