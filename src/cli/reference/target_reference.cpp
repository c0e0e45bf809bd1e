// The target list agents read before writing Locks and Lanes.
#include "cli/reference/target_reference.h"

#include <memory>

#include "model/registry.h"
#include "model/targets.h"
#include "sound/new_song.h"

namespace kelvo::cli {

namespace {

// Lists what automation can move as one JSON object with three groups: track targets, bus targets
// and master effect names. Each group comes from walking an index range in automation, and targets
// backed by a registry row take their unit and range from it. Bus targets also name the buses that
// can hold them, which is found by probing a scratch song rather than read from a table.
// runTargets returns this object, and targetsMarkdown reads the same keys to fill its tables.
constexpr const char* kBusNames[] = {"I", "II", "MASTER"};
// The probe tries types 0 to 5; a bus that could hold a row only under a type outside that range
// would not be listed.
constexpr int kSendEffectTypes = 6;  // DELAY .. CHORUS; OFF holds nothing

constexpr const char* kAbout =
    "Track targets are what Locks and track Lanes move; bus targets are what a bus row's Lanes move (\"bus\": I, "
    "II or MASTER; a Send effect's own values while it is that type); master targets are Performance effects for "
    "master Lanes. Lane points are value01 (0..1 through the parameter's curve); Locks also take \"value\" in the "
    "parameter's unit. Bus rows have no Locks. A track's Lanes and Locks also take its sound's Macros, by their "
    "names (tarvel macro list) or MACRO_1..MACRO_16 by their place; a Macro's value01 is its value (a bipolar "
    "Macro's 0.5 is 0).";

void addRow(json::Json& out, const param::Info& row) {
    out.set("param", row.key);
    out.set("unit", row.unit);
    out.set("min", row.min);
    out.set("max", row.max);
}

// Which buses can hold the row: a send bus under any of its effect types, each tried on a new song. One
// song serves every check (only the send's type changes, and it is put back): a song is a megabyte.
json::Json busesHolding(const param::Info& row, Project& song) {
    json::Json buses = json::Json::array();
    for (int bus = 0; bus < 2; ++bus) {
        const std::uint8_t kept = song.sends[bus].type;
        for (int type = 0; type < kSendEffectTypes; ++type) {
            song.sends[bus].type = static_cast<std::uint8_t>(type);
            if (automation::busHolds(song, bus, row)) {
                buses.append(kBusNames[bus]);
                // One fitting type is enough, and going on would append the bus name once per
                // fitting type. The break leaves only the inner loop, so the type is still
                // restored below.
                break;
            }
        }
        song.sends[bus].type = kept;
    }
    // The Master is index 2 and has no send type to vary, so a single check settles it.
    if (automation::busHolds(song, 2, row)) buses.append(kBusNames[2]);
    return buses;
}

}  // namespace

json::Json targetsJson() {
    json::Json track = json::Json::array();
    for (int t = 0; t < automation::kTrackTargetCount; ++t) {
        json::Json entry = json::Json::object();
        entry.set("name", automation::targetName(t));
        if (const param::Info* row = automation::targetInfo(t)) {
            addRow(entry, *row);
        } else {
            // A target without a registry row is pitch bend, so its range is written by hand: -24
            // to 24 semitones, with 0 at the midpoint. No "param" is set, which leaves that table
            // cell blank.
            entry.set("unit", "st");
            entry.set("min", -24);
            entry.set("max", 24);
            entry.set("note", "pitch bend; value01 0.5 is no bend");
        }
        track.append(std::move(entry));
    }
    json::Json master = json::Json::array();
    // These entries are plain strings, not objects like those in the other two groups.
    for (int e = 0; e < automation::kPerformanceEffectCount; ++e) master.append(automation::performanceEffectName(e));

    json::Json bus = json::Json::array();
    const std::unique_ptr<Project> song = makeProject();
    // Both ends are included, unlike the track loop, which stops before its count.
    for (int t = automation::kFirstMasterTarget; t <= automation::kLastBusTarget; ++t) {
        json::Json entry = json::Json::object();
        entry.set("name", automation::targetName(t));
        if (const param::Info* row = automation::targetInfo(t)) {
            addRow(entry, *row);
            entry.set("buses", busesHolding(*row, *song));
        }
        bus.append(std::move(entry));
    }

    json::Json out = json::Json::object();
    out.set("track_targets", std::move(track));
    out.set("bus_targets", std::move(bus));
    out.set("master_targets", std::move(master));
    out.set("about", kAbout);
    out.set("macro_targets", "a track's Macros by name, or MACRO_1 .. MACRO_16");
    return out;
}

json::Json runTargets(const Args&) { return targetsJson(); }

}  // namespace kelvo::cli
