// The macro commands: one shared driver that edits a copy, validates, reports and writes.
#include "cli/project/macro_commands.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cli/core/arg_parser.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/project_writes.h"
#include "cli/core/run_state.h"
#include "cli/core/shared_routines.h"
#include "cli/project/macro_listing.h"
#include "cli/project/project_warnings.h"
#include "files/spec_error.h"
#include "model/names.h"
#include "model/shown_input.h"
#include "model/validate.h"
#include "sound/macros.h"

namespace kelvo::cli {

namespace {

// Lists Macros and edits those of one track. Each editing command hands a lambda to editMacros,
// which loads the project, applies the lambda to a copy, validates it, reports the differences and
// writes unless it is a dry run. The lambdas find their Macro with findMacro and their parameter
// with macroTarget, and refuse by throwing, so nothing is written after a refusal. trackOf does
// not check its index: callers pass one from trackArgument or from a loop below kMaxTracks.
const Track& trackOf(const Project& project, int track) { return project.tracks[std::size_t(track)]; }

// Gives the messages filled in by the macros functions one shared error code.
Failure macroRefusal(const std::string& message) { return Failure("invalid_macro", message, "", kExitInvalid); }

}  // namespace

// Throws when the name is not found, so callers can index the track's macros with the result
// without testing it.
int findMacro(const Project& project, int track, const std::string& name) {
    const Track& sound = trackOf(project, track);
    const int index = macros::find(sound, name);
    if (index >= 0) return index;
    std::vector<std::string> names;
    // Also bounded by kMaxMacros, so a larger stored count cannot lead past the table.
    for (int m = 0; m < int(sound.macroCount) && m < kMaxMacros; ++m) names.push_back(macros::name(sound, m));
    std::string hint = didYouMean(name, std::span<const std::string>(names));
    if (hint.empty()) hint = "tarvel macro list FILE --track " + std::to_string(track) + " lists them";
    throw Failure("unknown_macro", nameText(sound.name) + " has no Macro " + shownInput(name), hint, kExitInvalid);
}

// The exact key wins; only then is it tried with "insert_" in front, so "drive" can stand for
// insert_drive as long as no parameter is called plain drive. A known parameter is returned even
// if this track's Macros cannot target it.
const param::Info& macroTarget(const Project& project, int track, const std::string& key) {
    if (const param::Info* row = param::find(key.c_str())) return *row;
    if (const param::Info* row = param::find(("insert_" + key).c_str())) return *row;
    const Track& sound = trackOf(project, track);
    std::vector<std::string> keys;
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        // Suggestions are limited to what a Macro can target on this track's kind and engine.
        if (macros::targetable(row, TrackKind(sound.kind), SynthKind(sound.engine))) keys.emplace_back(row.key);
    }
    std::string hint = didYouMean(key, std::span<const std::string>(keys));
    if (hint.empty()) hint = "tarvel params lists them";
    throw Failure("unknown_parameter", "Unknown parameter " + shownInput(key), hint, kExitInvalid);
}

// Reads a plain number in the target's unit, or a factor marked by a leading times sign or x.
// Factors are stored as powers of two: x4 gives log2(4) = 2 and x0.5 gives -1, while a plain 2
// stays 2.
float parseMacroAmount(const param::Info& row, const std::string& text, const std::string& what) {
    std::string rest = text;
    bool times = false;
    // The times sign is two bytes in UTF-8, so two are removed here and only one for the letter x.
    if (rest.rfind("\xC3\x97", 0) == 0) {
        rest.erase(0, 2);
        times = true;
    } else if (!rest.empty() && (rest[0] == 'x' || rest[0] == 'X')) {
        rest.erase(0, 1);
        times = true;
    }
    const std::string unit = macros::unitName(row);
    double number = 0;
    if (!readWholeNumber(rest, number) || !std::isfinite(number))
        throw usageError(what + " is a number in the target's unit (" + unit + "), got " + rest, "");
    if (!times) return float(number);
    // A factor must be above zero, as the logarithm of zero or less is no finite number. Writing
    // !(number > 0) states that as the one condition to pass.
    if (unit != "\xC3\x97" || !(number > 0)) throw usageError(what + ": \xC3\x97N is for times", "");
    return float(std::log2(number));
}

// The shared path of every Macro edit. The edit may throw at any point: it works on a copy, and
// writing comes last.
json::Json editMacros(const Args& args, const std::string& label, const MacroEdit& edit) {
    const std::string& input = args.positionals.at(0);
    if (isSpecSource(input))
        throw usageError(
            "tarvel macro edits .tarvel files or @app; put \"macros\" on the spec's track and run project build", "");
    // Taken before the project is loaded and held until the function returns, so reading, editing
    // and writing in place happen under one lock. Without --in-place it is given an empty path.
    const ProjectLock lock(hasFlag(args, "in-place") ? input : "");
    const std::unique_ptr<Project> loaded = loadInput(input);
    // loaded stays as it was read, because the change summary needs the state before the edit.
    auto working = std::make_unique<Project>(*loaded);
    const int track = trackArgument(*working, optionValue(args, "track", ""));
    appEditLabel = "MACRO " + label + " ON " + nameText(trackOf(*working, track).name);
    edit(*working, track);
    std::string message;
    // Validates the project as a whole, since an edit that was accepted on its own could still
    // break a rule elsewhere.
    if (!validateProject(*working, message))
        throw Failure("invalid_project", "The change makes the project invalid: " + message, "", kExitInvalid);
    json::Json result = changeSummary(*loaded, *working);
    result.set("warnings", projectWarnings(*working));
    if (hasFlag(args, "dry-run")) {
        result.set("dry_run", true);
    } else {
        // Chosen only when writing, so a dry run needs no destination.
        const std::string destination = chosenDestination(args, input);
        const std::string snapshot = writeProject(*working, destination);
        result = addWriteResult(std::move(result), destination, snapshot);
    }
    // Read from the edited copy, so a dry run shows the Macros as they would become.
    result.set("macros", macrosJson(*working, track));
    return result;
}

json::Json runMacroList(const Args& args) {
    const std::unique_ptr<Project> project = loadInput(args.positionals.at(0));
    const bool one = args.options.count("track") != 0;
    const int chosen = one ? trackArgument(*project, optionValue(args, "track", "")) : -1;
    const int active = activeTrackCount(*project);
    json::Json tracks = json::Json::array();
    for (int t = 0; t < kMaxTracks; ++t) {
        // With --track that track is listed even when it has no Macros; without it, only active
        // tracks that have at least one.
        const bool listed = one ? t == chosen : (t < active && trackOf(*project, t).macroCount != 0);
        if (!listed) continue;
        json::Json row = json::Json::object();
        row.set("index", t);
        row.set("name", nameText(trackOf(*project, t).name));
        row.set("macros", macrosJson(*project, t));
        tracks.append(std::move(row));
    }
    json::Json result = json::Json::object();
    result.set("tracks", std::move(tracks));
    return result;
}

// A bipolar Macro starts anywhere in -1..1, others in 0..1. The value is read inside the edit, so
// one out of range stops the command before anything is written.
json::Json runMacroAdd(const Args& args) {
    const std::string name = args.positionals.at(1);
    const bool bipolar = hasFlag(args, "bipolar");
    return editMacros(args, "ADD " + name, [&](Project& project, int track) {
        const double value = numberOption(args, "value", 0.0, bipolar ? -1.0 : 0.0, 1.0);
        std::string message;
        if (macros::add(project, track, name, bipolar, float(value), message) < 0) throw macroRefusal(message);
    });
}

json::Json runMacroRename(const Args& args) {
    const std::string name = args.positionals.at(1);
    const std::string renamed = args.positionals.at(2);
    return editMacros(args, "RENAME " + name, [&](Project& project, int track) {
        // The old name is looked up first, so a misspelt one is reported with its hint before the
        // new name is judged.
        const int index = findMacro(project, track, name);
        std::string message;
        if (!macros::rename(project, track, index, renamed, message)) throw macroRefusal(message);
    });
}

json::Json runMacroRemove(const Args& args) {
    const std::string name = args.positionals.at(1);
    return editMacros(args, "REMOVE " + name, [&](Project& project, int track) {
        // findMacro throws on an unknown name, so remove is only reached with an index that
        // exists.
        macros::remove(project, track, findMacro(project, track, name));
    });
}

json::Json runMacroMap(const Args& args) {
    const std::string name = args.positionals.at(1);
    const std::string key = args.positionals.at(2);
    const std::string amountText = args.positionals.at(3);
    return editMacros(args, "MAP " + name + " " + key, [&](Project& project, int track) {
        const int index = findMacro(project, track, name);
        const param::Info& row = macroTarget(project, track, key);
        const float amount = parseMacroAmount(row, amountText, "amount");
        // NaN marks that no --down was given; zero could not, as it is an amount someone may ask
        // for.
        float down = std::numeric_limits<float>::quiet_NaN();
        if (args.options.count("down")) {
            down = parseMacroAmount(row, optionValue(args, "down", ""), "--down");
            if (trackOf(project, track).macros[std::size_t(index)].bipolar == 0)
                throw usageError("--down is for bipolar Macros", "");
        }
        // Without --window the mapping covers the full 0..1.
        float from = 0.0f;
        float to = 1.0f;
        if (args.options.count("window")) {
            const std::string window = optionValue(args, "window", "");
            const std::size_t dots = window.find("..");
            double a = 0;
            double b = 0;
            // Splits at the first "..", which a single decimal point does not match: in 0.5..1 it
            // is found at 3, leaving 0.5 and 1. The npos test must come first, since the substr
            // calls rely on a real position.
            if (dots == std::string::npos || !readWholeNumber(window.substr(0, dots), a) ||
                !readWholeNumber(window.substr(dots + 2), b))
                throw usageError("--window is A..B, e.g. 0.5..1", "");
            from = float(a);
            to = float(b);
        }
        // For a pad parameter, -1 lets map tell a missing --pad from pad 0; other parameters get
        // 0.
        int pad = row.scope == param::Scope::PAD ? -1 : 0;
        if (args.options.count("pad")) pad = int(intOption(args, "pad", 0, 0, 7));
        std::string message;
        if (!macros::map(project, track, index, row, pad, amount, down, from, to, message)) throw macroRefusal(message);
    });
}

json::Json runMacroUnmap(const Args& args) {
    const std::string name = args.positionals.at(1);
    const std::string key = args.positionals.at(2);
    return editMacros(args, "UNMAP " + name + " " + key, [&](Project& project, int track) {
        const int index = findMacro(project, track, name);
        const param::Info& row = macroTarget(project, track, key);
        // Unlike in runMacroMap, a missing --pad is passed as 0 for every parameter, pad ones
        // included.
        const int pad = args.options.count("pad") ? int(intOption(args, "pad", 0, 0, 7)) : 0;
        if (!macros::unmap(project, track, index, row, pad))
            throw macroRefusal(shownInput(name) + " does not move " + shownInput(key));
    });
}

json::Json runMacroSet(const Args& args) {
    const std::string name = args.positionals.at(1);
    const std::string text = args.positionals.at(2);
    return editMacros(args, "SET " + name, [&](Project& project, int track) {
        const int index = findMacro(project, track, name);
        const bool bipolar = trackOf(project, track).macros[std::size_t(index)].bipolar != 0;
        double value = 0;
        // The allowed range depends on the Macro, so it is tested after the lookup. NaN needs a
        // test of its own because both comparisons are false for it; an infinity already fails the
        // range.
        if (!readWholeNumber(text, value) || std::isnan(value) || value < (bipolar ? -1.0 : 0.0) || value > 1.0)
            throw usageError(shownInput(name) + " is " + (bipolar ? "-1..1" : "0..1") + ", got " + shownInput(text),
                             "");
        macros::setValue(project, track, index, float(value));
    });
}

}  // namespace kelvo::cli
