// The project summary, and the new and inspect commands built on it.
#include "cli/project/new_and_inspect.h"

#include <cmath>
#include <memory>

#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/project_writes.h"
#include "cli/core/run_state.h"
#include "cli/core/shared_routines.h"
#include "cli/project/macro_listing.h"
#include "cli/project/project_warnings.h"
#include "files/spec_arrangement.h"
#include "files/spec_tracks.h"
#include "model/arena.h"
#include "model/names.h"
#include "sound/example_songs.h"
#include "sound/factory_presets.h"
#include "sound/new_song.h"
#include "sound/preset.h"

namespace kelvo::cli {

namespace {

constexpr int kExampleCount = 6;  // the built-in example songs
// Counted in bytes, so an accented UTF-8 letter uses up two or more. The usage error in
// runProjectNew spells the number out and has to change with it.
constexpr std::size_t kNameBytes = 63;
// laneSummary marks lanes from this index up as master, so the value depends on how the model
// numbers its lanes.
constexpr int kFirstMasterLane = 152;

// A Failure while opening or searching the library falls back to the factory Presets, so an
// unreadable Preset folder does not stop an inspect. The result can be null, and the caller tests
// for it.
const preset::Preset* presetNamed(const std::string& name) {
    try {
        return presetLibrary().resolve(name);
    } catch (const Failure&) {
        return preset::findFactory(name);
    }
}

bool anyByte(const std::array<std::uint8_t, 32>& bytes) {
    for (const std::uint8_t b : bytes)
        if (b != 0) return true;
    return false;
}

// Several members appear only when they have something to say: mute and solo when on, notes, clips
// and macros when there are some. A reader must take a missing key as false or zero.
json::Json trackJson(const Project& project, int i) {
    const Track& track = project.tracks[std::size_t(i)];
    const bool drums = track.kind == std::uint8_t(TrackKind::DRUMS);
    json::Json entry = json::Json::object();
    entry.set("index", i);
    entry.set("name", nameText(track.name));
    entry.set("kind", drums ? "DRUMS" : "MELODIC");
    if (!drums) {
        const SynthKind engine = SynthKind(track.engine);
        entry.set("engine", synthKindName(engine));
        // A SAMPLER track without a sample hash still gets the key, holding null, which sets it
        // apart from the other engines, where the key is missing.
        if (engine == SynthKind::SAMPLER)
            entry.set("sample", anyByte(track.sampleHash) ? spec::sampleJson(track) : json::Json());
    }
    const std::string presetName = nameText(track.presetName);
    if (!presetName.empty()) {
        entry.set("preset", presetName);
        // When no Preset of that name can be found there is nothing to compare with, so
        // preset_changed is left out rather than guessed.
        if (const preset::Preset* found = presetNamed(presetName))
            entry.set("preset_changed", !preset::matches(project, i, *found));
    }
    entry.set("active", i < activeTrackCount(project));
    if (track.mute) entry.set("mute", true);
    if (track.solo) entry.set("solo", true);
    entry.set("level", json::Json(track.level));
    int notes = 0;
    for (int n = 0; n < int(project.noteCount); ++n) {
        const PatternNote& note = project.notes[std::size_t(n)];
        // Entries with velocity 0 do not count as notes; patternJson skips them too, so both
        // totals follow one rule.
        if (note.track == i && note.note.velocity != 0) ++notes;
    }
    if (notes != 0) entry.set("notes", notes);
    const Range clips = trackClips(project, i);
    if (clips.second > clips.first) entry.set("clips", clips.second - clips.first);
    if (track.macroCount != 0) entry.set("macros", macrosJson(project, i));
    return entry;
}

json::Json patternJson(const Project& project, const Pattern& pattern) {
    int notes = 0;
    int locks = 0;
    // The range is half-open: first is included, second is not.
    const Range range = patternNotes(project, pattern.track, pattern.id);
    for (int n = range.first; n < range.second; ++n) {
        const Note& note = project.notes[std::size_t(n)].note;
        if (note.velocity == 0) continue;
        ++notes;
        for (const Lock& lock : note.locks) {
            // The first lock with target 0 ends the list. Targets 5, 9, 0, 7 count as two locks.
            if (lock.target == 0) break;
            ++locks;
        }
    }
    int clips = 0;
    // Clips are matched by pattern id within this track's range, so a clip on another track with
    // the same id is not counted.
    const Range trackRange = trackClips(project, pattern.track);
    for (int c = trackRange.first; c < trackRange.second; ++c)
        if (project.clips[std::size_t(c)].pattern == pattern.id) ++clips;
    json::Json entry = json::Json::object();
    entry.set("track", int(pattern.track));
    entry.set("id", int(pattern.id));
    entry.set("length", int(pattern.length));
    entry.set("notes", notes);
    entry.set("locks", locks);
    entry.set("clips", clips);
    return entry;
}

json::Json clipJson(const Clip& clip) {
    json::Json entry = json::Json::object();
    entry.set("track", int(clip.track));
    entry.set("pattern", int(clip.pattern));
    entry.set("start", json::Json(clip.start));
    entry.set("length", json::Json(clip.length));
    entry.set("offset", int(clip.offset));
    return entry;
}

json::Json laneSummary(const Project& project, int lane) {
    // Asks for the points as a count, which keeps the summary short.
    json::Json entry = spec::laneJson(project, lane, spec::PointsAs::Count);
    if (lane >= kFirstMasterLane) entry.set("master", true);
    return entry;
}

// Rounds half away from zero to three decimals.
double threeDecimals(double value) { return std::round(value * 1000) / 1000; }

}  // namespace

json::Json inspectSummary(const Project& project) {
    json::Json summary = json::Json::object();
    summary.set("name", projectNameText(project));
    summary.set("bpm", json::Json(project.bpm));
    summary.set("swing", json::Json(project.swing));
    summary.set("track_count", activeTrackCount(project));
    const std::uint32_t songSteps = songEnd(project);
    summary.set("song_steps", json::Json(songSteps));
    // Four steps make a beat: 64 steps at 120 bpm are 64 * 60 / 480 = 8 seconds.
    const double seconds = double(songSteps) * 60 / (double(project.bpm) * 4);
    // A bpm of 0 makes the division infinite or NaN; the summary then reports 0.0.
    summary.set("song_seconds", std::isfinite(seconds) ? threeDecimals(seconds) : 0.0);
    json::Json tracks = json::Json::array();
    // Inactive tracks are listed too, with active false, so a track's place in the array equals
    // its index.
    for (int i = 0; i < kMaxTracks; ++i) tracks.append(trackJson(project, i));
    summary.set("tracks", std::move(tracks));
    json::Json patterns = json::Json::array();
    for (int p = 0; p < int(project.patternCount); ++p) {
        const Pattern& pattern = project.patterns[std::size_t(p)];
        // Patterns flagged isFront stay out of the list, so it can hold fewer than patternCount
        // entries.
        if (pattern.isFront == 0) patterns.append(patternJson(project, pattern));
    }
    summary.set("patterns", std::move(patterns));
    json::Json clips = json::Json::array();
    for (int c = 0; c < int(project.clipCount); ++c) clips.append(clipJson(project.clips[std::size_t(c)]));
    summary.set("clips", std::move(clips));
    json::Json markers = json::Json::array();
    for (int m = 0; m < int(project.markerCount); ++m) {
        const Marker& marker = project.markers[std::size_t(m)];
        std::int64_t begin = 0;
        std::int64_t end = 0;
        // Fills both ends of the section that starts at the marker; only the end is reported, as
        // "to".
        sectionAt(project, marker.at, begin, end);
        json::Json entry = json::Json::object();
        entry.set("at", json::Json(marker.at));
        entry.set("name", nameText(marker.name));
        entry.set("to", json::Json(end));
        markers.append(std::move(entry));
    }
    summary.set("markers", std::move(markers));
    json::Json lanes = json::Json::array();
    for (int lane = 0; lane < kLaneCount; ++lane)
        if (spec::lanePresent(project, lane)) lanes.append(laneSummary(project, lane));
    summary.set("lanes", std::move(lanes));
    summary.set("warnings", projectWarnings(project));
    return summary;
}

// Overwriting is checked before anything is built, and the name is set before the write, so the
// file and the returned summary describe the same project.
json::Json runProjectNew(const Args& args) {
    const std::string& out = args.positionals.at(0);
    refuseOverwrite(out, args.flags.count("force") != 0);
    const bool example = args.options.count("example") != 0;
    appEditLabel = example ? "NEW FROM EXAMPLE" : "NEW PROJECT";
    std::unique_ptr<Project> project;
    project =
        example ? makeExample(static_cast<int>(intOption(args, "example", 0, 0, kExampleCount - 1))) : makeProject();
    if (const auto it = args.options.find("name"); it != args.options.end()) {
        // Checked on the raw option text before it is stored, so a long name is refused with an
        // error.
        if (it->second.size() > kNameBytes) throw usageError("--name is up to 63 bytes", "");
        setProjectName(*project, it->second);
    }
    const std::string snapshot = writeProject(*project, out);
    json::Json result = json::Json::object();
    result.set("project", inspectSummary(*project));
    return addWriteResult(std::move(result), out, snapshot);
}

// The loaded project is a temporary that lives until inspectSummary has returned.
json::Json runProjectInspect(const Args& args) { return inspectSummary(*loadInput(args.positionals.at(0))); }

}  // namespace kelvo::cli
