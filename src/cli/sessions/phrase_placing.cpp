// The phrase command's last stage: the Notes placed into a Pattern of a working copy of the
// project, reported, and written to a file or into the application.
#include <algorithm>
#include <memory>

#include "analysis/audio.h"
#include "cli/core/arg_parser.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/project_writes.h"
#include "cli/core/run_state.h"
#include "cli/core/shared_routines.h"
#include "cli/listening/project_grid.h"
#include "cli/project/preset_commands.h"
#include "cli/sessions/phrase_command.h"
#include "files/spec_build_tracks.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/validate.h"

namespace kelvo::cli {

namespace {

// Puts the analysed Notes into a project without touching the original until the end. placePhrase
// loads the project, copies it, and lets small helpers turn the options into a target, a timing
// and a sound before the placer changes the copy. The changed copy is validated, compared with the
// untouched one for the report, and optionally rendered as a preview. A dry run stops there;
// otherwise the copy is written to the chosen destination. A refusal along the way throws, which
// leaves the project unwritten.
constexpr double kPatternTailSeconds = 1.5;

// The index is clamped into the track array, so a number outside it yields the name of the first
// or last slot instead of reading past the end.
std::string trackName(const Project& project, int track) {
    return nameText(project.tracks[std::size_t(std::clamp(track, 0, kMaxTracks - 1))].name);
}

// Compares the text exactly, unlike --track and --sound, whose keywords may be in any case.
phrase::Timing timingOption(const Args& args) {
    const std::string text = optionValue(args, "timing", "1/16");
    if (text == "1/16") return phrase::Timing::SIXTEENTH;
    if (text == "1/8") return phrase::Timing::EIGHTH;
    if (text == "expressive") return phrase::Timing::EXPRESSIVE;
    throw usageError("--timing is 1/16, 1/8 or expressive", "");
}

// The Track and Pattern the Notes go to, checked before anything is placed.
void chooseTarget(const Args& args, const Project& project, phrase::PlaceOptions& options) {
    const std::string track = optionValue(args, "track", "new");
    // -1 stands for a new track from here on; the word "new" is recognised before the text is
    // looked up as an existing track.
    options.track = spec::upperAscii(track) == "NEW" ? -1 : trackArgument(project, track);
    if (args.options.count("pattern")) {
        if (options.track < 0)
            throw usageError("--pattern needs --track with an existing track: a new track has one Pattern", "");
        options.pattern = int(intOption(args, "pattern", -1, 0, 65535));
        // Called for its check alone, so a wrong Pattern number is refused before the copy is
        // changed.
        trackPattern(project, options.track, options.pattern);
        return;
    }
    // A new track has no Clips to check yet, and an index beyond the active tracks is left to the
    // placer.
    if (options.track < 0 || options.track >= activeTrackCount(project)) return;
    // A Drums Track passes here: the placer refuses it with its own words.
    if (project.tracks[std::size_t(options.track)].kind == std::uint8_t(TrackKind::DRUMS)) return;
    // Without --pattern, options.pattern stays negative and the track's first Pattern is the one
    // reported later, so there has to be one.
    if (firstPattern(project, options.track) < 0)
        throw Failure("cannot_place",
                      trackName(project, options.track) + " has no Clip, so no Pattern to receive the Notes",
                      "Place a Clip on it first, or use --track new", kExitInvalid);
}

// The Preset put on the Track, or null to keep its sound.
const preset::Preset* chooseSound(const PhraseRun& run, const std::vector<phrase::Candidate>& initSounds) {
    // Tries the words "keep" and "best" first, then the names of initSounds, and last the Preset
    // lookup. The result points into run.suggestions, into initSounds or at what findPreset refers
    // to, so the caller must keep those alive while using it.
    const std::string typed = optionValue(run.args, "sound", "keep");
    const std::string word = spec::upperAscii(typed);
    if (word == "KEEP") return nullptr;
    if (word == "BEST") {
        // Guards front(), which is undefined on an empty list.
        if (run.suggestions.empty())
            throw Failure("no_candidates", "No Preset could be compared with this phrase", "", kExitInvalid);
        return &run.suggestions.front().preset;
    }
    for (const phrase::Candidate& candidate : initSounds)
        if (candidate.preset.name == word) return &candidate.preset;
    return &findPreset(typed);
}

json::Json indexArray(const std::vector<std::int32_t>& indexes) {
    json::Json out = json::Json::array();
    for (const std::int32_t index : indexes) out.append(index);
    return out;
}

// Expects the project after placing, since a new track and its name exist only there.
// `options.track` tells what was asked for (-1 for new), `applied.track` where the Notes ended up.
// A null `sound` is reported as "kept".
json::Json placementJson(const Project& project, const phrase::ApplyResult& applied,
                         const phrase::PlaceOptions& options, int patternId, const preset::Preset* sound) {
    const phrase::Placement& placed = applied.placement;
    json::Json out = json::Json::object();
    out.set("track", applied.track);
    out.set("track_name", trackName(project, applied.track));
    out.set("new_track", options.track < 0);
    out.set("pattern", patternId);
    out.set("timing", phrase::timingName(phrase::Timing(options.timing)));
    out.set("sung_bpm", phraseRounded(placed.tempo, 1));
    out.set("transpose", options.transpose);
    out.set("sound", sound ? sound->name : std::string("kept"));
    json::Json length = json::Json::object();
    length.set("before", placed.oldLength);
    length.set("after", placed.length);
    out.set("pattern_length", std::move(length));
    out.set("steps_needed", placed.reach);
    out.set("placed", json::Json(placed.placed.size()));
    out.set("dropped", indexArray(placed.dropped));
    out.set("skipped_uncertain", indexArray(placed.skipped));
    out.set("merged", placed.merged);
    out.set("no_free_slot", placed.noSlot);
    out.set("replaced", placed.replaced);
    out.set("kept", placed.kept);
    json::Json notes = json::Json::array();
    for (const phrase::PlacedNote& note : placed.placed) {
        json::Json item = json::Json::object();
        item.set("source", note.source);
        item.set("step", note.step);
        item.set("pitch", int(note.note.pitch));
        item.set("note", pitchName(note.note.pitch));
        item.set("nudge", int(note.note.nudge));
        item.set("length", int(note.note.length));
        item.set("velocity", int(note.note.velocity));
        notes.append(std::move(item));
    }
    out.set("notes", std::move(notes));
    return out;
}

// Uses the changed project's tempo, the one the Step count belongs to. With 3 Notes dropped, 80
// Steps needed and a Pattern of 64, it begins "3 Notes do not fit (80 Steps needed, the Pattern
// holds 64".
std::string droppedNote(const Project& project, const phrase::Placement& placed) {
    return std::to_string(placed.dropped.size()) + " Notes do not fit (" + std::to_string(placed.reach) +
           " Steps needed, the Pattern holds " + std::to_string(placed.length) +
           "; a phrase grows it to at most 64, at " + json::numberText(true, project.bpm) +
           " BPM): use --start, a faster tempo, or place the rest in another Pattern (--pattern)";
}

// Where the working copy goes: the project itself with --in-place, else --out behind the guard.
std::string destination(const Args& args, const std::string& project) {
    // The overwrite guard is for --out alone, because replacing the input is what --in-place asks
    // for. Giving both is refused rather than letting one win silently.
    if (hasFlag(args, "in-place")) {
        if (args.options.count("out")) throw usageError("--in-place or --out, not both", "");
        return project;
    }
    if (args.options.count("out") == 0)
        throw usageError(
            "Choose where to write: --out FILE, or --in-place to change the project (in @app: one Undo step)",
            "--dry-run shows the change without writing");
    const std::string out = optionValue(args, "out", "");
    refuseOverwrite(out, hasFlag(args, "force"));
    return out;
}

}  // namespace

void placePhrase(const PhraseRun& run, json::Json& result) {
    const Args& args = run.args;
    const std::string& input = args.positionals.at(1);
    if (isSpecSource(input))
        throw usageError("phrase writes .tarvel files or @app; for a spec, use the Notes listed here", "");
    // Taken before loading and held until the function returns, so reading, changing and writing
    // back happen under one lock. Without --in-place the input is only read, and the lock gets an
    // empty path.
    const ProjectLock lock(hasFlag(args, "in-place") ? input : "");
    const std::unique_ptr<Project> before = loadInput(input);
    // All changes go to the copy; `before` has to stay as loaded, because the change summary
    // compares the two.
    auto after = std::make_unique<Project>(*before);

    phrase::PlaceOptions options;
    chooseTarget(args, *after, options);
    options.start = int(intOption(args, "start", 0, 0, 1023));
    options.transpose = run.transpose;
    options.timing = std::uint8_t(timingOption(args));
    // The switches on the command line are negative, the options positive: fitting the tempo and
    // growing the Pattern are on unless --keep-tempo or --no-extend is given.
    options.fitTempo = !hasFlag(args, "keep-tempo");
    options.clear = hasFlag(args, "replace");
    options.grow = !hasFlag(args, "no-extend");
    options.skipUncertain = hasFlag(args, "skip-uncertain");

    // Kept in a local of this function because `sound` may point into it, and that pointer is
    // still used for the placement report.
    const std::vector<phrase::Candidate> initSounds = phrase::candidates({}, {});
    const preset::Preset* sound = chooseSound(run, initSounds);

    const phrase::ApplyResult applied = phrase::apply(*after, run.analysis, options, sound);
    if (!applied.ok)
        throw Failure("cannot_place", applied.message,
                      "--track names a melodic track; --start and --no-extend decide what fits", kExitInvalid);
    std::string reason;
    // Checked before anything is reported, rendered or written. It ends with kExitInternal, where
    // the refusals above use kExitInvalid.
    if (!validateProject(*after, reason))
        throw Failure("invalid_project", "Placing the phrase makes the project invalid: " + reason, "", kExitInternal);

    // Looked up in the changed copy with the track the placer returned, as a new track's Pattern
    // does not exist in `before`.
    const int patternId = options.pattern >= 0 ? options.pattern : firstPattern(*after, applied.track);
    result.set("placement", placementJson(*after, applied, options, patternId, sound));
    if (!applied.placement.dropped.empty()) result.set("dropped_note", droppedNote(*after, applied.placement));
    result.set("preview", patternRows(*after, applied.track, patternId));
    // The count and the cut mark come along, so a list cut short never passes for the whole.
    json::Json summary = changeSummary(*before, *after);
    for (const char* key : {"count", "truncated", "changes"})
        if (json::Json* value = summary.find(key)) result.set(key, std::move(*value));

    // Stands before the dry-run exit, so a dry run still leaves pattern.wav to listen to.
    // writePreviews has already tried to create the folder. With nothing placed there is nothing
    // to render.
    if (!run.previews.empty() && !applied.placement.placed.empty()) {
        const analysis::Audio audio =
            phrase::renderPattern(*after, applied.track, patternId, true, kPatternTailSeconds);
        result.set("pattern_preview", writePhraseWav(run.previews, "pattern.wav", analysis::monoMix(audio)));
    }

    // Returns before the destination is worked out, so a dry run needs neither --out nor
    // --in-place.
    if (hasFlag(args, "dry-run")) {
        result.set("dry_run", true);
        return;
    }
    const std::string target = destination(args, input);
    // Shared state outside this function, so it has to be set before the write it labels, for
    // example "PHRASE ON LEAD".
    appEditLabel = "PHRASE ON " + trackName(*after, applied.track);
    const std::string snapshot = writeProject(*after, target);
    // The report collected so far is moved in and the extended one assigned back, so the caller's
    // `result` keeps the earlier entries.
    result = addWriteResult(std::move(result), target, snapshot);
}

}  // namespace kelvo::cli
