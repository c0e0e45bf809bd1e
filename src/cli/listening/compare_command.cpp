// The compare command: a render or project measured against a reference, whole and per stem.
#include "cli/listening/compare_command.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "analysis/png.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/shared_routines.h"
#include "cli/listening/audio_length.h"
#include "cli/listening/listening_options.h"
#include "cli/listening/listening_sources.h"
#include "cli/project/sample_commands.h"
#include "model/arena.h"

namespace kelvo::cli {

namespace fs = std::filesystem;

namespace {

// Measures a render or a project against a reference recording, first whole and then stem by stem.
// compareAudio reads the reference and the options, renders the project or reads the audio file,
// and runs the whole comparison. The offset found there is handed to each stem as a fixed one, so
// the whole comparison has to come first. RenderPlan carries the project, span and pass count from
// the whole render to the track renders of the stems, which lets them cover the same stretch of
// time. The tail length below is the same for both kinds of render.
constexpr double kTailSeconds = 2;

// What the renders of one command share.
struct RenderPlan {
    const Project* project = nullptr;  // null for an audio render
    SongSpan span;
    int passes = 1;
};

const json::Json& member(const json::Json& object, const char* key) {
    // Static because the function returns a reference: a missing key must still refer to something
    // that outlives the call.
    static const json::Json none;
    const json::Json* found = object.find(key);
    return found ? *found : none;
}

json::Json stemResult(const std::string& name, const json::Json& comparison) {
    json::Json stem = json::Json::object();
    stem.set("name", name);
    stem.set("scores", member(comparison, "scores"));
    json::Json issues = json::Json::array();
    const json::Json& all = member(comparison, "top_issues");
    // Keeps the first three issues in the order the comparison lists them.
    for (std::size_t i = 0; i < all.items.size() && i < 3; ++i) issues.append(all.items[i]);
    stem.set("top_issues", std::move(issues));
    json::Json differences = json::Json::object();
    const json::Json& whole = member(comparison, "differences");
    // A key the comparison lacks is still set, with the empty value from `member`, so each stem
    // has the same four keys.
    for (const char* key : {"bands_db", "loudness_lu", "onset_f1", "attack_ms"})
        differences.set(key, member(whole, key));
    stem.set("differences", std::move(differences));
    return stem;
}

std::vector<std::string> stemPieces(const std::string& spec) {
    // "bass=stems/bass.wav=1" gives the name "bass", the reference "stems/bass.wav" and the render
    // "1". The first piece may not be empty because it names the stem in the result.
    std::vector<std::string> pieces = splitList(spec, '=');
    if (pieces.size() != 3 || pieces[0].empty())
        throw usageError("--stem is NAME=REF=RENDER, got " + spec,
                         "e.g. --stem bass=stems/bass.wav=1 (track 1 of the project)");
    return pieces;
}

json::Json compareStem(const Args& args, const std::string& spec, const RenderPlan& plan, const std::string& tempDir,
                       const analysis::CompareOptions& stemOptions) {
    const std::vector<std::string> pieces = stemPieces(spec);
    std::vector<analysis::Audio> audios;
    std::vector<int> tracks;
    // The render side may mix files and tracks: "1+2+fx.wav" reads fx.wav and collects tracks 1
    // and 2 for one shared render.
    for (const std::string& item : splitList(pieces[2], '+')) {
        std::error_code ec;
        // A file wins over a track: when a file called "1" exists in the working folder, "1" means
        // that file. The error code overload keeps a failed lookup from throwing here.
        if (fs::exists(fs::symlink_status(item, ec))) {
            audios.push_back(readAudioWithin(item, "compare"));
        } else if (!plan.project) {
            throw usageError("Track numbers or names in --stem need a project to render; " + item + " is not a file",
                             "");
        } else {
            tracks.push_back(trackArgument(*plan.project, item));
        }
    }
    // Uses the span and passes of the whole render, so the offset measured on the whole mix also
    // fits these tracks.
    if (!tracks.empty())
        audios.push_back(renderToTempWav(*plan.project, tracks, plan.span, tempDir, openLibrary(args), plan.passes, -1,
                                         kTailSeconds));
    const analysis::Audio reference = readAudioWithin(pieces[1], "compare");
    const analysis::Audio mix = analysis::mixed(audios);
    return stemResult(pieces[0], runComparison(reference, mix, stemOptions).json);
}

}  // namespace

int renderPasses(double referenceSeconds, double spanSeconds) {
    // The 0.02 forgives a reference slightly longer than a whole number of passes: 32.2 s over a
    // 16 s span is 2.01, less 0.02 is 1.99, so 2 passes and not 3. The floor of 0.1 s keeps an
    // empty span from dividing by zero.
    const double passes = std::ceil(referenceSeconds / std::max(spanSeconds, 0.1) - 0.02);
    // The renders clamp to 1..64; clamping here keeps a huge ratio away from the integer conversion.
    return int(std::clamp(passes, 1.0, 64.0));
}

analysis::Comparison runComparison(const analysis::Audio& reference, const analysis::Audio& render,
                                   const analysis::CompareOptions& options) {
    try {
        return analysis::compare(reference, render, options);
    } catch (const Failure&) {
        throw;
    } catch (const analysis::WriteFailure& error) {
        // Handled ahead of the general case below, so a picture that cannot be written is not
        // reported as bad audio.
        throw fileError("write_failed", error.what(), "");
    } catch (const std::runtime_error& error) {
        throw Failure("invalid_audio", error.what(), "", kExitInvalid);
    }
}

json::Json compareAudio(const Args& args) {
    const analysis::Audio reference = readAudioWithin(args.positionals.at(0), "compare");

    analysis::CompareOptions options;
    options.bpm = numberOption(args, "bpm", 0, 0, 400);
    options.detail = args.flags.contains("detail");
    if (auto png = args.options.find("png"); png != args.options.end()) {
        requireOutputPath(png->second);
        options.png = png->second;
    }
    options.perBar = args.flags.contains("per-bar");
    // The default of -1 lies outside the accepted 0 to 3600 and so marks a downbeat that was not
    // given.
    options.downbeat = numberOption(args, "downbeat", -1, 0, 3600);
    // Giving the option at all turns the automatic alignment off, even with the value 0.
    if (args.options.contains("offset")) {
        options.offset = numberOption(args, "offset", 0, -60, 60);
        options.automatic = false;
    }

    // A misspelt --stem is refused before the render and the whole comparison it would follow.
    const auto stems = args.lists.find("stem");
    if (stems != args.lists.end())
        for (const std::string& spec : stems->second) stemPieces(spec);

    TempDir temp = makeTempDir();
    const std::string& render = args.positionals.at(1);
    // Declared out here because `plan` only borrows the project, and the stem renders at the end
    // still use it.
    std::unique_ptr<Project> project;
    RenderPlan plan;
    analysis::Audio rendered;
    if (isProjectSource(render)) {
        project = loadInput(render);
        // From here on the tempo is the project's unless --bpm was given; the stems receive the
        // same value.
        if (options.bpm <= 0) options.bpm = project->bpm;
        plan.project = project.get();
        plan.span = songSpan(args, *project);
        const std::int32_t steps =
            plan.span.to > plan.span.from ? plan.span.to - plan.span.from : std::int32_t(songEnd(*project));
        // Four Steps to a beat: at 120 BPM a Step lasts 60 / 480 = 0.125 s, so 128 Steps last 16
        // s, and a 60 s reference needs 4 passes. Without a tempo the span counts as 0 s, which
        // renderPasses raises to 0.1 s.
        const double stepSeconds = project->bpm > 0 ? 60.0 / (project->bpm * 4) : 0;
        const double referenceSeconds = double(reference.left.size()) / 48000.0;
        plan.passes = renderPasses(referenceSeconds, steps * stepSeconds);
        rendered =
            renderToTempWav(*project, {}, plan.span, temp.path(), openLibrary(args), plan.passes, -1, kTailSeconds);
    } else {
        if (hasSpanOption(args.options)) throw usageError("--range and --section are for projects", "");
        rendered = readAudioWithin(render, "compare");
    }

    const analysis::Comparison whole = runComparison(reference, rendered, options);
    json::Json result = whole.json;

    if (stems != args.lists.end() && !stems->second.empty()) {
        // Starts from fresh options, so --detail, --png and --per-bar apply to the whole
        // comparison only and no stem writes over its picture.
        analysis::CompareOptions stemOptions;
        const json::Json& alignment = member(whole.json, "alignment");
        const json::Json& offset = member(alignment, "offset_s");
        // Without a numeric offset in the whole result, the stems are compared at 0.
        stemOptions.offset = offset.isNumber() ? offset.number : 0;
        stemOptions.automatic = false;
        stemOptions.bpm = options.bpm;
        stemOptions.downbeat = options.downbeat;
        json::Json array = json::Json::array();
        for (const std::string& spec : stems->second)
            array.append(compareStem(args, spec, plan, temp.path(), stemOptions));
        result.set("stems", std::move(array));
    }
    return result;
}

json::Json runCompare(const Args& args) { return compareAudio(args); }

}  // namespace kelvo::cli
