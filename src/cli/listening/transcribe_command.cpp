// The transcribe command: up to four bars of a recording as Notes of one Track, in a spec fragment.
#include "cli/listening/transcribe_command.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "analysis/features.h"
#include "analysis/grid.h"
#include "analysis/midi.h"
#include "analysis/pitch_track.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/json_output.h"
#include "cli/core/shared_routines.h"
#include "cli/listening/listening_options.h"
#include "cli/listening/outside_tools.h"
#include "cli/listening/project_grid.h"
#include "cli/project/export_build.h"
#include "cli/project/sample_commands.h"
#include "files/spec_build.h"
#include "files/spec_error.h"

namespace kelvo::cli {

namespace fs = std::filesystem;

namespace {

constexpr double kBasicPitchTimeout = 3600;
constexpr const char* kNext =
    "Merge the Pattern into your project's spec (its track and id as you need, a Clip where it plays), build "
    "with --dry-run, then compare against the input";

// The Pad numbers that drum hits are written to; these defaults hold when --pads is not given.
struct Pads {
    int kick = 0;
    int snare = 1;
    int hat = 2;
};

Pads padsOption(const Args& args) {
    Pads pads;
    const auto found = args.options.find("pads");
    if (found == args.options.end()) return pads;
    // All three numbers must be there: "3,4" converts only two and is refused.
    if (std::sscanf(found->second.c_str(), "%d,%d,%d", &pads.kick, &pads.snare, &pads.hat) != 3)
        throw usageError("--pads is K,S,H, e.g. 0,1,2", "");
    return pads;
}

// The MIDI file Basic Pitch writes for the input into `folder`.
std::string basicPitchMidi(const std::string& input, const std::string& folder) {
    const std::string program = toolsFolder("basic-pitch");
    if (program.empty())
        throw Failure("tool_missing", "Basic Pitch is not installed",
                      installHint("basic-pitch", "about 300 MB") + " Without it, transcribe single lines with --mono.",
                      kExitFile);
    // The tool runs inside a temporary folder of its own, so a relative input would not be found
    // there.
    const std::string absolute = fs::absolute(input).string();
    const ToolRun run = runTool({program, folder, absolute}, kBasicPitchTimeout);
    // Basic Pitch names its file after the input: song.wav becomes song_basic_pitch.mid in the
    // folder.
    const std::string midi = (fs::path(folder) / (fs::path(input).stem().string() + "_basic_pitch.mid")).string();
    std::error_code ec;
    // An exit status of 0 is not enough; the MIDI file has to be there as well, since the caller
    // reads it next.
    if (run.status != 0 || !fs::is_regular_file(midi, ec))
        throw Failure("transcription_failed", "Basic Pitch failed: " + outputTail(run.output),
                      "Run it yourself: basic-pitch OUTDIR " + absolute + ", then --midi OUTDIR/" + stemOf(input) +
                          "_basic_pitch.mid",
                      kExitInternal);
    return midi;
}

// The analysis refuses audio it cannot measure with a runtime error.
analysis::Features measured(const analysis::Audio& audio, double tempoHint) {
    try {
        return analysis::analyze(audio, tempoHint, analysis::Score{});
    } catch (const Failure&) {
        // A Failure already carries its own code and hint, so it goes on unchanged instead of
        // being wrapped as invalid_audio.
        throw;
    } catch (const std::runtime_error& error) {
        throw Failure("invalid_audio", error.what(), "", kExitInvalid);
    }
}

// Reads the file and places its notes on the Steps of the grid, for --midi and --poly alike. A
// runtime error from either step becomes invalid_midi.
std::vector<analysis::StepNote> midiNotes(const std::string& file, const analysis::Grid& grid, int from, int bars) {
    try {
        return analysis::quantize(analysis::readMidi(file), grid, from, bars);
    } catch (const Failure&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw Failure("invalid_midi", error.what(), "", kExitInvalid);
    }
}

}  // namespace

// Builds the smallest spec that plays the notes: the tempo, one Track, one Pattern with id 0 and
// one Clip at the start. transcribe builds a project from it for the preview and can write it to a
// file.
json::Json transcriptionSpec(int track, bool drums, double bpm, int bars,
                             const std::vector<analysis::StepNote>& notes) {
    json::Json spec = json::Json::object();
    json::Json project = json::Json::object();
    project.set("bpm", bpm);
    spec.set("project", std::move(project));

    json::Json trackObject = json::Json::object();
    trackObject.set("index", track);
    if (drums) trackObject.set("kind", "DRUMS");
    json::Json tracks = json::Json::array();
    tracks.append(std::move(trackObject));
    spec.set("tracks", std::move(tracks));

    json::Json noteArray = json::Json::array();
    for (const analysis::StepNote& note : notes) {
        json::Json n = json::Json::object();
        n.set("step", note.step);
        // The pitch field of a note holds a Pad number for drums, so only the key changes.
        n.set(drums ? "pad" : "pitch", note.pitch);
        // Velocity 100 and length 192 are left out, which relies on the spec builder filling in
        // the same numbers.
        if (note.velocity != 100) n.set("velocity", note.velocity);
        if (note.length != 192) n.set("length", note.length);
        noteArray.append(std::move(n));
    }
    json::Json pattern = json::Json::object();
    pattern.set("track", track);
    pattern.set("id", 0);
    // 16 Steps to a bar, so the largest request of 4 bars gives 64.
    pattern.set("length", 16 * bars);
    pattern.set("notes", std::move(noteArray));
    json::Json patterns = json::Json::array();
    patterns.append(std::move(pattern));
    spec.set("patterns", std::move(patterns));

    json::Json clip = json::Json::object();
    clip.set("track", track);
    clip.set("at", 0);
    // Refers to the id of the Pattern above; the two have to stay equal.
    clip.set("pattern", 0);
    json::Json clips = json::Json::array();
    clips.append(std::move(clip));
    spec.set("clips", std::move(clips));
    return spec;
}

// Fits a beat grid to the recording, gets notes for the chosen bars in one of four ways, and turns
// them into a spec. All four ways give the same kind of note list, so the code after the branches
// does not depend on the mode except for drums.
json::Json transcribe(const Args& args) {
    const bool drums = args.flags.contains("drums");
    const bool mono = args.flags.contains("mono");
    const bool poly = args.flags.contains("poly");
    const bool midi = args.options.contains("midi");
    const int modes = int(drums) + int(mono) + int(poly);
    // --midi allows none of the three flags, and without it exactly one is needed. --drums with
    // --mono counts 2 and --midi with --mono counts 1 instead of 0, so both are refused, as is
    // giving nothing.
    if (modes != (midi ? 0 : 1)) throw usageError("Choose one of --drums, --mono, --poly or --midi FILE", "");

    // The default 0 lies outside 30 to 300, so it cannot be confused with a tempo the user gave.
    const double tempoHint = numberOption(args, "bpm", 0, 30, 300);
    const std::string& input = args.positionals.at(0);
    const analysis::Audio audio = readAudioFile(input);
    const analysis::Features features = measured(audio, tempoHint);
    // Comes before the notes, because each mode places them by this grid, and its tempo goes into
    // the spec.
    const analysis::Grid grid = fitBeatGrid(features, args, tempoHint);

    const int from = int(intOption(args, "from", 1, 1, 10000));
    const int bars = int(intOption(args, "bars", 1, 1, 4));
    // The default depends on the mode: Track 0 for drums, Track 1 for the others.
    const int track = int(intOption(args, "track", drums ? 0 : 1, 0, 15));

    std::vector<analysis::StepNote> notes;
    if (drums) {
        const Pads pads = padsOption(args);
        notes = analysis::drumHits(analysis::drumActivations(features, grid), from, bars, pads.kick, pads.snare,
                                   pads.hat, 0.35);
    } else if (mono) {
        const double fmin = numberOption(args, "fmin", 30, 20, 2000);
        const double fmax = numberOption(args, "fmax", 1000, 40, 4000);
        notes = analysis::monoNotes(analysis::trackPitch(audio, fmin, fmax), features, grid, from, bars);
    } else {
        // Must live until midiNotes has read the file, since Basic Pitch writes its MIDI into this
        // folder; that is why the reading happens inside this block.
        TempDir temp = makeTempDir();
        // Past the mode check and the two branches above, not poly means that --midi was given, so
        // at() finds it.
        const std::string file = poly ? basicPitchMidi(input, temp.path()) : args.options.at("midi");
        notes = midiNotes(file, grid, from, bars);
    }

    const json::Json spec = transcriptionSpec(track, drums, grid.bpm, bars, notes);
    json::Json result = json::Json::object();
    result.set("grid", analysis::gridJson(grid));
    result.set("notes", notes.size());

    std::unique_ptr<Project> project;
    try {
        // Building the project checks the spec before anything is written to disk, and gives the
        // preview something to read.
        project = spec::build(spec);
    } catch (const spec::Error& error) {
        throw Failure(error.code, error.what(), error.hint, kExitInvalid);
    }
    // Shows Pattern 0, the only one the spec holds, in the text form of the project grid.
    result.set("preview", patternRows(*project, track, 0));
    // The spec stays in use after this, since --out writes the same object to a file.
    result.set("spec", spec);
    result.set("next", kNext);

    if (const auto out = args.options.find("out"); out != args.options.end()) {
        if (!args.flags.contains("force")) refuseOverwrite(out->second, false);
        // Checked with --force too, which only lifts the refusal to overwrite.
        requireRegularOutput(out->second);
        std::string text;
        writePrettyJson(text, spec, 0);
        writeTextFile(out->second, text);
        result.set("wrote", out->second);
    }
    return result;
}

// The command's entry point; transcribe does all the work and can be called directly with the same
// arguments.
json::Json runTranscribe(const Args& args) { return transcribe(args); }

}  // namespace kelvo::cli
