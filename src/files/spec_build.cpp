// The spec builder's pipeline: the starting Project, the "v5" base, the top-level keys, clips,
// markers and buses, and the Preset resolver.
#include "files/spec_build.h"

#include <stdexcept>
#include <string>

#include "files/spec_build_lanes.h"
#include "files/spec_build_patterns.h"
#include "files/spec_build_tracks.h"
#include "files/spec_error.h"
#include "files/spec_read.h"
#include "files/spec_write.h"
#include "model/arena.h"
#include "model/canonical.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/shown_input.h"
#include "sound/factory_presets.h"
#include "sound/new_song.h"
#include "sound/pins.h"

namespace kelvo::spec {

namespace {

// Builds a Project from a JSON spec and throws Error for input it refuses. build starts from
// makeProject with an empty arrangement, may lay the v5 base over it, then reads the top-level
// keys in a fixed order, whatever their order in the spec, and ends with canonical. Later steps
// rely on earlier ones: clips look up Pattern lengths, and Pins are checked against the Project as
// set so far. build owns the Project until it returns, so an Error leaves nothing half-built with
// the caller.
constexpr const char* kTopKeys[] = {"name",  "project", "tracks",  "pads",  "patterns",    "clips",
                                    "lanes", "master",  "markers", "buses", "clip_offset", "base"};
constexpr const char* kClipKeys[] = {"track", "at", "length", "pattern", "offset", "repeats"};
constexpr const char* kMarkerKeys[] = {"at", "name"};
constexpr const char* kBusKeys[] = {"bus", "pins"};

std::string num(long long v) { return std::to_string(v); }

void setValue(Project& project, const char* key, int track, float value) {
    const param::Info* row = param::find(key);
    // The keys are literals in this file, so a missing row is a mistake in the program and not in
    // the spec; hence logic_error instead of Error.
    if (row == nullptr) throw std::logic_error(std::string("registry has no row ") + key);
    row->set(project, track, 0, value);
}

void readClips(Project& project, const json::Json& value) {
    if (!value.isArray()) throw Error("invalid_spec", "\"clips\" is an array", "");
    for (const json::Json& entry : value.items) {
        checkKeys(entry, kClipKeys, "a clip");
        const int track = readInt(member(entry, "track", "A clip"), "clip track", 0, 15);
        const int at = readInt(member(entry, "at", "A clip"), "clip at (Song step)", 0, kSongEnd - 1);
        const int pattern = readInt(member(entry, "pattern", "A clip"), "clip pattern (its id)", 0, 65535);
        // Length 0 stands for a Pattern the track does not have, so readPatterns must have run
        // before.
        const int patternSteps = patternLength(project, track, pattern);
        if (patternSteps == 0)
            throw Error("invalid_spec",
                        "Clip at " + num(at) + " on track " + num(track) + " names pattern " + num(pattern) +
                            ", which the track does not have",
                        "List the track's patterns in \"patterns\"");
        const json::Json* length = entry.find("length");
        // A clip without a length gets that of its Pattern. A given length is limited by the Song,
        // not by the Pattern, so it may be longer.
        const int steps = length ? readInt(*length, "clip length (steps)", 1, kSongEnd) : patternSteps;
        const json::Json* offset = entry.find("offset");
        // The offset stays below the Pattern's length: 0..15 for 16 Steps.
        const int from = offset ? readInt(*offset, "clip offset (a Step of its pattern)", 0, patternSteps - 1) : 0;
        bool repeats = false;
        if (const json::Json* r = entry.find("repeats")) {
            if (!r->isBool()) throw Error("invalid_spec", "A clip's \"repeats\" is true or false", "");
            repeats = r->boolean;
        }
        // A clip at the last Step, kSongEnd - 1, has room for length 1. The sum is made in long
        // long so that it cannot overflow, and the test also covers a length taken from the
        // Pattern.
        if (static_cast<long long>(at) + steps > kSongEnd)
            throw Error("out_of_range", "The Song ends by Step " + num(kSongEnd), "");
        // Tested before addClip, which reports failure just as false, so that a false below can be
        // reported as an overlap.
        if (project.clipCount >= kMaxClips)
            throw Error("invalid_spec", "Too many clips", "A Project holds " + num(kMaxClips));
        const Clip clip{.track = static_cast<std::uint8_t>(track),
                        .repeats = static_cast<std::uint8_t>(repeats ? 1 : 0),
                        .pattern = static_cast<std::uint16_t>(pattern),
                        .start = static_cast<std::uint32_t>(at),
                        .length = static_cast<std::uint32_t>(steps),
                        .offset = static_cast<std::uint16_t>(from),
                        .reserved2 = 0};
        if (!addClip(project, clip))
            throw Error("invalid_spec",
                        "Clip at " + num(at) + " on track " + num(track) + " overlaps another clip of the track",
                        "Clips of one track never overlap");
    }
}

// A Pattern no Clip plays would be dropped as unused; refusing it keeps what the spec said.
void checkEveryPatternHasClip(const Project& project) {
    for (int i = 0; i < project.patternCount; ++i) {
        const Pattern& pattern = project.patterns[i];
        bool played = false;
        // Track and id must both match, since the same id on another track is another Pattern.
        for (int c = 0; c < project.clipCount && !played; ++c)
            played = project.clips[c].track == pattern.track && project.clips[c].pattern == pattern.id;
        if (!played)
            throw Error("invalid_spec",
                        "Pattern " + num(pattern.id) + " of track " + num(pattern.track) + " has no clip",
                        "Every pattern needs a clip (a pattern no clip plays is gone)");
    }
}

void readMarkers(Project& project, const json::Json& value) {
    if (!value.isArray()) throw Error("invalid_spec", "\"markers\" is an array", "");
    for (const json::Json& entry : value.items) {
        checkKeys(entry, kMarkerKeys, "a marker");
        const int at = readInt(member(entry, "at", "A marker"), "marker at (Song step)", 0, kSongEnd - 1);
        std::string name;
        if (const json::Json* n = entry.find("name")) {
            if (!n->isString()) throw Error("invalid_spec", "A marker name is a string", "");
            name = n->text;
        }
        // Looking for a marker at the same Step first leaves a full list as the cause to report
        // when addMarker returns false.
        for (int i = 0; i < project.markerCount; ++i)
            if (project.markers[i].at == static_cast<std::uint32_t>(at))
                throw Error("invalid_spec", "Two markers at Step " + num(at), "");
        if (!addMarker(project, static_cast<std::uint32_t>(at), name))
            throw Error("invalid_spec", "Too many markers", "A Project holds " + num(kMaxMarkers));
    }
}

void readBuses(Project& project, const json::Json& value) {
    for (const json::Json& entry : value.items) {
        checkKeys(entry, kBusKeys, "a bus");
        const int bus = readBus(member(entry, "bus", "A bus"));
        const json::Json* pinList = entry.find("pins");
        // Three cases differ: no "pins" leaves the bus as it is, null goes to clearBus, and an
        // array, even an empty one, goes to setBusKeys.
        if (pinList == nullptr) continue;
        if (pinList->isNull()) {
            pins::clearBus(project, bus);
            continue;
        }
        if (!pinList->isArray())
            throw Error("invalid_spec", "\"pins\" is an array of parameter keys (null: the row's defaults)", "");
        pins::Keys keys;
        for (const json::Json& item : pinList->items) {
            if (!item.isString() || !pins::validBus(project, bus, item.text))
                throw Error("invalid_spec",
                            "Pin " + (item.isString() ? shownInput(item.text) : std::string("?")) +
                                " is not a value of bus " + busKey(bus),
                            "A Send effect pins its own effect's values and RETURN; the Master its LEVEL, COMP, "
                            "RELEASE, SATURATE, CEILING and EQ bands");
            keys.push_back(item.text);
        }
        // Counted after the loop, so an invalid key is reported before an excess, and a key listed
        // twice counts twice.
        if (keys.size() > static_cast<std::size_t>(kMaxPins))
            throw Error("invalid_spec", "At most " + num(kMaxPins) + " Pins", "");
        pins::setBusKeys(project, bus, keys);
    }
}

}  // namespace

PresetResolver& presetResolver() {
    // Built on first use and kept until exit; a function-local static is created once even
    // when two threads arrive together.
    static PresetResolver resolver = [](const std::string& name) { return preset::findFactory(name); };
    // A reference is returned, so a caller can assign another resolver, and later calls hand out
    // that one.
    return resolver;
}

void resetTrack(Project& project, int index) {
    // Saved first, because assigning a default Track overwrites the name with everything else.
    const Name16 name = project.tracks[index].name;
    project.tracks[index] = Track{};
    project.tracks[index].name = name;
}

// Must run before the spec's own keys are read, so that they can override these values. Order
// matters inside as well: Track 1 is reset, then takes the factory preset, then gets its own
// level, send_1, polyphony and trim, which a later reset would wipe out. Tracks 2 and 3 are not
// reset and keep what they had except for the values set here; from Track 4 on, just the name
// stays.
void applyV5Base(Project& project) {
    setValue(project, "master", 0, 0.72f);
    setValue(project, "comp_amount", 0, 0);
    setValue(project, "saturation", 0, 0);
    setValue(project, "fx1_return", 0, 1.0f);
    setValue(project, "fx2_return", 0, 1.0f);
    setValue(project, "fx2_hall_decay", 0, 0.55f);
    setValue(project, "fx2_hall_damping", 0, 0.45f);
    setValue(project, "fx2_hall_width", 0, 1.0f);
    setValue(project, "fx2_hall_low_cut", 0, 120);
    setValue(project, "fx1_delay_ping_pong", 0, 0);
    setValue(project, "fx1_delay_low_cut", 0, 120);
    setValue(project, "fx1_delay_wow", 0, 0);
    setValue(project, "fx1_delay_sync", 0, 0);
    setValue(project, "send_2", 0, 0.1f);
    resetTrack(project, 1);
    preset::applyFactory(project.tracks[1], "FOUNDATION");
    setValue(project, "level", 1, 0.64f);
    setValue(project, "send_1", 1, 0.03f);
    setValue(project, "polyphony", 1, 1);
    setValue(project, "send_2", 2, 0.16f);
    for (int t = 1; t <= 3; ++t) setValue(project, "trim", t, 0);
    setValue(project, "level", 2, 0.4f);
    setValue(project, "level", 3, 0.44f);
    for (int t = 4; t < kMaxTracks; ++t) resetTrack(project, t);
}

std::unique_ptr<Project> build(const json::Json& spec) {
    checkKeys(spec, kTopKeys, "the spec");
    std::unique_ptr<Project> project = makeProject();
    // Clears whatever arrangement the new Project has, so that Patterns and clips come from the
    // spec alone.
    clearArrangement(*project);
    project->trackCount = kMaxTracks;

    bool v5 = false;
    if (const json::Json* base = spec.find("base")) {
        if (!base->isString() || base->text != "v5") throw Error("invalid_spec", "Unknown base (only \"v5\")", "");
        applyV5Base(*project);
        v5 = true;
    }
    if (const json::Json* name = spec.find("name")) {
        // The limit counts bytes, not characters, and keeps one byte of the buffer free: a 63-byte
        // name passes and a 64-byte one is refused.
        if (!name->isString() || name->text.size() >= project->name.size())
            throw Error("invalid_spec", "\"name\" is a string of up to 63 bytes", "");
        setProjectName(*project, name->text);
    }
    if (const json::Json* v = spec.find("project")) readParams(*project, *v, param::Scope::PROJECT, 0, 0);
    if (const json::Json* v = spec.find("tracks"))
        for (const json::Json& entry : v->items) readTrack(*project, entry, v5);
    if (const json::Json* v = spec.find("pads"))
        for (const json::Json& entry : v->items) readPad(*project, entry);
    if (const json::Json* v = spec.find("patterns")) readPatterns(*project, *v);
    if (const json::Json* v = spec.find("clips")) readClips(*project, *v);
    // Runs even without a "clips" key, so a spec that gives Patterns and no clips is refused,
    // while one with neither passes this check.
    checkEveryPatternHasClip(*project);
    if (const json::Json* v = spec.find("lanes")) readLanes(*project, *v);
    if (const json::Json* v = spec.find("master")) readMasterLanes(*project, *v);
    if (const json::Json* v = spec.find("markers")) readMarkers(*project, *v);
    // Comes after the parameters, because which Pins a Send bus accepts depends on the effect it
    // has by then.
    if (const json::Json* v = spec.find("buses")) readBuses(*project, *v);
    canonical(*project);
    return project;
}

}  // namespace kelvo::spec
