// The match command: options, the search, its report and the optional write of the best values.
#include "cli/listening/match_command.h"

#include <stdexcept>

#include "analysis/number_text.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/project_writes.h"
#include "cli/core/run_state.h"
#include "cli/listening/listening_options.h"
#include "cli/listening/listening_sources.h"
#include "cli/project/sample_commands.h"
#include "model/names.h"

namespace kelvo::cli {

// The rounding is for the report only. matchSound compares the unrounded losses when it decides
// whether the sound improved.
json::Json measuresJson(const match::Measures& m) {
    json::Json out = json::Json::object();
    out.set("loss", analysis::roundedTo(m.loss, 3));
    out.set("third_octave_rms_db", analysis::roundedTo(m.thirdOctaveRmsDb, 1));
    out.set("envelope_correlation", analysis::roundedTo(m.envelopeCorrelation, 2));
    out.set("attack_ms", analysis::roundedTo(m.attackMs, 1));
    out.set("centroid_pct", analysis::roundedTo(m.centroidPct, 1));
    return out;
}

// params, start and the candidate's values are parallel lists: index j means the same parameter in
// all three. "from" and "to" carry the plain numbers for programs, "shown" the same pair as
// readable text.
json::Json matchParamsJson(const match::Result& result, const Project& project, const match::Options& options,
                           const match::Candidate& candidate) {
    json::Json out = json::Json::array();
    for (std::size_t j = 0; j < result.params.size(); ++j) {
        const param::Info& row = *result.params[j].info;
        char from[64];
        char to[64];
        param::format(row, result.start[j], from, sizeof from, &project, options.track);
        param::format(row, candidate.values[j], to, sizeof to, &project, options.track);
        json::Json item = json::Json::object();
        item.set("key", row.key);
        item.set("from", result.start[j]);
        item.set("to", candidate.values[j]);
        item.set("shown", std::string(from) + " -> " + to);
        out.append(std::move(item));
    }
    return out;
}

json::Json matchSound(const Args& args) {
    // The target audio is the first positional and the project the second.
    const std::string& projectArg = args.positionals.at(1);
    // --apply writes the project back: nothing may change it between the read and that write.
    const ProjectLock lock(args.flags.contains("apply") ? projectArg : "");
    const auto project = loadInput(projectArg);
    const analysis::Audio target = readAudioFile(args.positionals.at(0));
    match::Options options;
    options.track = trackArgument(*project, args.options.at("track"));
    if (args.options.contains("pad")) {
        options.pad = int(intOption(args, "pad", -1, 0, 7));
        // The Track number is tested before it is used as an index; the array is read only for
        // 0..15.
        if (options.track > 15 || project->tracks[std::size_t(options.track)].kind != std::uint8_t(TrackKind::DRUMS))
            throw usageError("--pad needs a Drums track", "");
    }
    // Checked before the span is resolved, so a Song without Clips is reported as "empty_song" and
    // not as a range past its end.
    requireSong(*project);
    const SongSpan span = songSpan(args, *project);
    options.from = span.from;
    options.to = span.to;
    options.budget = int(intOption(args, "budget", 120, 20, 400));
    options.seconds = numberOption(args, "seconds", 8, 1, 30);
    // Giving --offset, even as 0, switches the search for the offset off, so the given value
    // stands.
    if (args.options.contains("offset")) {
        options.offset = numberOption(args, "offset", 0, -10, 10);
        options.findOffset = false;
    }
    // The seed is fixed, so repeating a command hands the search the same starting point.
    options.seed = 1;
    const std::vector<std::string> keys = args.options.contains("params")
                                              ? splitList(args.options.at("params"), ',')
                                              : match::defaultKeys(*project, options.track, options.pad);

    match::Result result;
    try {
        result = match::run(*project, target, keys, options);
    } catch (const Failure&) {
        // Kept apart from the general handler, which would replace the Failure's own code and hint
        // with "match_failed".
        throw;
    } catch (const std::exception& error) {
        throw Failure("match_failed", error.what(), "tarvel params lists the keys; --params chooses them", 3);
    }
    // The first candidate is taken as the best, so the list must not be empty and its order
    // matters. The loop below reports the others as alternatives.
    const match::Candidate& best = result.candidates.front();

    json::Json out = json::Json::object();
    out.set("params", matchParamsJson(result, *project, options, best));
    out.set("before", measuresJson(result.before));
    out.set("after", measuresJson(best.measures));
    out.set("offset_s", analysis::roundedTo(result.offset, 3));
    out.set("renders", result.renders);
    json::Json alternatives = json::Json::array();
    for (std::size_t i = 1; i < result.candidates.size(); ++i) {
        json::Json alternative = json::Json::object();
        alternative.set("measures", measuresJson(result.candidates[i].measures));
        alternative.set("params", matchParamsJson(result, *project, options, result.candidates[i]));
        alternatives.append(std::move(alternative));
    }
    out.set("alternatives", std::move(alternatives));
    out.set("skipped", stringArray(result.skipped));
    // Spells out the best values as a project set command, with --pad only when a Pad was chosen.
    // It uses the numbers and not the formatted text, and it is reported even when no candidate
    // improved the sound.
    std::string command = "tarvel project set " + projectArg + " --track " + std::to_string(options.track);
    if (options.pad >= 0) command += " --pad " + std::to_string(options.pad);
    for (std::size_t j = 0; j < result.params.size(); ++j)
        command += std::string(" ") + result.params[j].info->key + "=" + json::numberText(true, best.values[j]);
    command += " --in-place";
    out.set("command", command);
    // An equal loss does not count as better. The report may show "before" and "after" as equal
    // although this is true: 0.5004 and 0.5001 both round to 0.5.
    const bool better = best.measures.loss < result.before.loss;
    out.set("note", better
                        ? "Listen before keeping it: the measures improved, which is not the same as sounding right."
                        : "No candidate beat the current sound; the target may need another engine, notes or effects.");
    // --apply without an improvement writes nothing, and the reply then has no write result; the
    // note tells the user why.
    if (args.flags.contains("apply") && better) {
        // The label is set ahead of writeProject, so it is in place when the write happens.
        appEditLabel = "MATCH " + nameText(project->tracks[std::size_t(options.track)].name);
        // The values go into a separate Project, and that one is written. The loaded one stays
        // unchanged.
        const auto changed = match::withValues(*project, result.params, best.values);
        const std::string snapshot = writeProject(*changed, projectArg);
        out = addWriteResult(std::move(out), projectArg, snapshot);
    }
    return out;
}

json::Json runMatch(const Args& args) { return matchSound(args); }

}  // namespace kelvo::cli
