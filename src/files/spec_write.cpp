// The project spec writer's top level: the baseline, the `project`, `markers` and `buses` sections
// and the order of the document's keys.
#include "files/spec_write.h"

#include <cmath>
#include <memory>

#include "files/spec_arrangement.h"
#include "files/spec_tracks.h"
#include "model/arena.h"
#include "model/names.h"
#include "sound/new_song.h"

namespace kelvo::spec {

namespace {

// Assembles the spec document from a Project and the new song it is measured against. write()
// builds that baseline once and copies it into `work`, which writeTrack changes slot by slot while
// the untouched baseline serves the project section and the start of each Track. Each section is
// collected in its own object or array and added only when it holds something. The sequence of the
// set calls is the order in which the sections enter the document.
constexpr const char* kBusKeys[3] = {"I", "II", "MASTER"};

// The new song with all sixteen Tracks active and no arrangement: the Project an empty spec builds.
std::unique_ptr<Project> baseline() {
    std::unique_ptr<Project> b = makeProject();
    clearArrangement(*b);
    b->trackCount = kMaxTracks;
    return b;
}

json::Json projectSection(const Project& project, const Project& base, bool all) {
    json::Json section = json::Json::object();
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        if (row.scope != param::Scope::PROJECT) continue;
        // Both Projects are read through the same row, so a value is left out only when its bits
        // equal the new song's.
        const float v = row.get(project, 0, 0);
        if (all || !sameBits(v, row.get(base, 0, 0))) section.set(row.key, paramJson(row, v));
    }
    return section;
}

}  // namespace

const char* busKey(int bus) { return bus >= 0 && bus < 3 ? kBusKeys[bus] : ""; }

json::Json paramJson(const param::Info& row, float value) {
    // The finite, whole-number and range tests come before the cast, so the index stays inside
    // `options`. With four options, 2 gives the name at index 2, while 2.5 and 4 are written as
    // numbers.
    if (row.curve == param::Curve::OPTIONS && row.options != nullptr && std::isfinite(value) &&
        value == std::floor(value) && value >= 0 && value < row.optionCount) {
        return json::Json(row.options[static_cast<int>(value)]);
    }
    return json::Json(value);
}

json::Json markersJson(const Project& project) {
    json::Json list = json::Json::array();
    // Capped at the array size, so a count that is too large cannot lead the loop past the last
    // Marker.
    const int count = project.markerCount < kMaxMarkers ? project.markerCount : kMaxMarkers;
    for (int i = 0; i < count; ++i) {
        json::Json entry = json::Json::object();
        entry.set("at", project.markers[i].at);
        entry.set("name", nameText(project.markers[i].name));
        list.append(std::move(entry));
    }
    return list;
}

json::Json write(const Project& project, bool all) {
    const std::unique_ptr<Project> base = baseline();
    // Receives each track's chosen baseline; the reference for that track's keys and Pads.
    const std::unique_ptr<Project> work = std::make_unique<Project>(*base);

    json::Json doc = json::Json::object();
    doc.set("name", projectNameText(project));

    json::Json section = projectSection(project, *base, all);
    if (!section.members.empty()) doc.set("project", std::move(section));

    json::Json tracks = json::Json::array();
    json::Json pads = json::Json::array();
    // All slots are visited whatever the Project's own trackCount says. The Pad entries of all
    // Tracks share one array, grouped by Track because of this loop's order.
    for (int t = 0; t < kMaxTracks; ++t) writeTrack(project, *base, *work, t, all, tracks, pads);
    if (!tracks.items.empty()) doc.set("tracks", std::move(tracks));
    if (!pads.items.empty()) doc.set("pads", std::move(pads));

    json::Json patterns = json::Json::array();
    const int patternCount = project.patternCount < kMaxPatterns ? project.patternCount : kMaxPatterns;
    for (int i = 0; i < patternCount; ++i) {
        // A parked front gets no entry of its own in this list.
        if (project.patterns[i].isFront == 0) patterns.append(patternJson(project, project.patterns[i]));
    }
    json::Json clips = json::Json::array();
    const int clipCount = project.clipCount < kMaxClips ? project.clipCount : kMaxClips;
    for (int i = 0; i < clipCount; ++i) clips.append(clipJson(project.clips[i]));
    json::Json lanes = json::Json::array();
    json::Json master = json::Json::array();
    for (int lane = 0; lane < kLaneCount; ++lane) {
        // Lanes that are not present are skipped. The others are split by index: those below
        // kPerformanceLaneFirst go to `lanes`, the rest to `master`.
        if (!lanePresent(project, lane)) continue;
        (lane < kPerformanceLaneFirst ? lanes : master).append(laneJson(project, lane));
    }
    if (!patterns.items.empty()) doc.set("patterns", std::move(patterns));
    if (!clips.items.empty()) doc.set("clips", std::move(clips));
    if (!lanes.items.empty()) doc.set("lanes", std::move(lanes));
    if (!master.items.empty()) doc.set("master", std::move(master));

    if (project.markerCount > 0) doc.set("markers", markersJson(project));

    json::Json buses = json::Json::array();
    for (int bus = 0; bus < 3; ++bus) {
        // With `all`, a bus without own Pins is still listed and its `pins` is null; otherwise it
        // is skipped.
        if (!all && project.busPins[bus].ownPins == 0) continue;
        json::Json entry = json::Json::object();
        entry.set("bus", busKey(bus));
        entry.set("pins", busPinsJson(project, bus));
        buses.append(std::move(entry));
    }
    if (!buses.items.empty()) doc.set("buses", std::move(buses));
    return doc;
}

}  // namespace kelvo::spec
