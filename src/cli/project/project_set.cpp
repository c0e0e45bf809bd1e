// project set: resolving each KEY=VALUE to a registry row or a Macro, then one validated write.
#include "cli/project/project_set.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/core/arg_parser.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/project_writes.h"
#include "cli/core/run_state.h"
#include "cli/core/shared_routines.h"
#include "cli/project/project_warnings.h"
#include "files/spec_build_tracks.h"
#include "files/spec_error.h"
#include "model/registry.h"
#include "model/shown_input.h"
#include "model/validate.h"
#include "sound/macros.h"

namespace kelvo::cli {

namespace {

// Turns KEY=VALUE arguments into edits on a copy of the project, and writes that copy only once
// the whole of it has passed validation. applyAssignments drives the run: it loads the input,
// copies it, calls apply for each assignment in the order given, validates, then reports or
// writes. apply resolves a key to a registry row or to a Macro of the chosen track and stores the
// value through the row's own setter or setMacro. Errors travel as exceptions, so one bad
// assignment abandons the whole set before the write.
const std::vector<std::string>& registryKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> all;
        for (int i = 0; i < param::count(); ++i) all.emplace_back(param::info(i).key);
        return all;
    }();
    return keys;
}

// Returns -1 when no slot holds a Drums track, so the result must be checked before it is used as
// an index.
int firstDrumsTrack(const Project& project) {
    for (int t = 0; t < kMaxTracks; ++t)
        if (project.tracks[std::size_t(t)].kind == std::uint8_t(TrackKind::DRUMS)) return t;
    return -1;
}

void setMacro(Project& project, int track, int macro, const std::string& key, const std::string& value) {
    const bool bipolar = project.tracks[std::size_t(track)].macros[std::size_t(macro)].bipolar != 0;
    double number = 0;
    // The range is tested only after the text has parsed, so unreadable text and a number outside
    // the range end in the same error. -0.5 passes for a bipolar Macro and fails for any other.
    const bool ok = readWholeNumber(value, number) && number >= (bipolar ? -1.0 : 0.0) && number <= 1.0;
    if (!ok)
        throw Failure("out_of_range",
                      "Macro " + shownInput(key) + " is " + (bipolar ? "-1..1" : "0..1") + ", got " + shownInput(value),
                      "", kExitInvalid);
    macros::setValue(project, track, macro, float(number));
}

void apply(Project& project, const Args& args, const std::string& assignment) {
    const std::size_t equals = assignment.find('=');
    // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c". An empty key is
    // refused here; an empty value goes on to be judged by the target's own parser.
    if (equals == std::string::npos || equals == 0)
        throw usageError("Expected KEY=VALUE, got " + shownInput(assignment), "");
    const std::string key = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    const bool hasTrack = args.options.count("track") != 0;
    const param::Info* row = param::find(key.c_str());
    // Lookup order matters: the exact registry key, then the same key with "insert_" in front,
    // then a Macro of the track. A Macro that shares its name with a registry key is therefore not
    // reachable by that name. Without --track only the exact key is tried.
    if (row == nullptr && hasTrack) row = param::find(("insert_" + key).c_str());
    if (row == nullptr && hasTrack) {
        const int track = trackArgument(project, optionValue(args, "track", ""));
        const int macro = macros::find(project.tracks[std::size_t(track)], key);
        if (macro >= 0) {
            setMacro(project, track, macro, key, value);
            return;
        }
    }
    if (row == nullptr) {
        std::string hint = didYouMean(key, registryKeys());
        if (hint.empty()) hint = "List them with: tarvel params";
        throw Failure("unknown_parameter", "Unknown parameter " + shownInput(key), hint, kExitInvalid);
    }
    // Rows of a scope other than TRACK or PAD keep both indices at 0, even when --track or --pad
    // was given.
    int track = 0;
    int pad = 0;
    if (row->scope == param::Scope::TRACK) {
        if (!hasTrack)
            throw usageError(shownInput(key) + " is a track parameter; pass --track N",
                             "tarvel project inspect FILE lists the tracks");
        track = trackArgument(project, optionValue(args, "track", ""));
    } else if (row->scope == param::Scope::PAD) {
        if (hasTrack) {
            track = trackArgument(project, optionValue(args, "track", ""));
        } else {
            track = firstDrumsTrack(project);
            if (track < 0) throw usageError("No Drums track for pad parameter " + shownInput(key), "");
        }
        // The track of a pad parameter may be defaulted to the first Drums track, but the Pad must
        // be named.
        if (args.options.count("pad") == 0)
            throw usageError(shownInput(key) + " is a pad parameter; pass --pad 0..7", "");
        pad = int(intOption(args, "pad", 0, 0, kPadCount - 1));
    }
    double number = 0;
    // Text that reads as a number is passed on as a JSON number, anything else as a JSON string,
    // because readParameter takes a typed value.
    const json::Json given = readWholeNumber(value, number) ? json::Json(number) : json::Json(value);
    float read = 0;
    try {
        // Labels such as "+7" or "-12" read as numbers too: an options row tries its labels first.
        bool labelled = false;
        if (row->options != nullptr && given.isNumber()) {
            try {
                // A failed label attempt is swallowed on purpose: labelled stays false and the
                // numeric reading below decides, so the error the user sees comes from that second
                // attempt.
                read = spec::readParameter(*row, json::Json(value));
                labelled = true;
            } catch (const spec::Error&) {
            }
        }
        if (!labelled) read = spec::readParameter(*row, given);
    } catch (const spec::Error& e) {
        throw Failure(e.code, e.what(), e.hint, kExitInvalid);
    }
    row->set(project, track, pad, read);
}

}  // namespace

json::Json applyAssignments(const Args& args) {
    const std::string& input = args.positionals.at(0);
    if (isSpecSource(input))
        throw usageError("project set edits .tarvel files or @app; edit the spec and run project build", "");
    const std::vector<std::string> assignments(args.positionals.begin() + 1, args.positionals.end());
    // Assigned rather than appended, so nothing from an earlier command in the same process
    // remains. For --track 1 cutoff=900 it becomes "SET cutoff=900 ON 1".
    appEditLabel = "SET";
    for (const std::string& assignment : assignments) appEditLabel += " " + assignment;
    if (args.options.count("track")) appEditLabel += " ON " + optionValue(args, "track", "");
    // Held from the read to the write: parallel edits of one file queue instead of losing changes.
    const ProjectLock lock(args.flags.count("in-place") ? input : "");
    const std::unique_ptr<Project> loaded = loadInput(input);
    // The loaded project stays untouched as the "before" side of changeSummary.
    auto working = std::make_unique<Project>(*loaded);
    if (assignments.empty())
        throw usageError("Give at least one KEY=VALUE",
                         "e.g. tarvel project set song.tarvel --track 1 cutoff=900 --in-place");
    for (const std::string& assignment : assignments) apply(*working, args, assignment);
    std::string message;
    // Checked once after all assignments, so the project may be invalid between two of them as
    // long as the end result is valid.
    if (!validateProject(*working, message))
        throw Failure("invalid_project", "The change makes the project invalid: " + message, "", kExitInvalid);
    json::Json result = changeSummary(*loaded, *working);
    result.set("warnings", projectWarnings(*working));
    // Returns before a destination is chosen, so a dry run reports the changes and warnings
    // without touching any file.
    if (args.flags.count("dry-run")) {
        result.set("dry_run", true);
        return result;
    }
    const std::string destination = chosenDestination(args, input);
    const std::string snapshot = writeProject(*working, destination);
    return addWriteResult(std::move(result), destination, snapshot);
}

json::Json runProjectSet(const Args& args) { return applyAssignments(args); }

}  // namespace kelvo::cli
