// The phrase command's steps in order, and the report of what the reader found in the take.
#include "cli/sessions/phrase_command.h"

#include "analysis/audio.h"
#include "analysis/number_text.h"
#include "cli/core/arg_parser.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/project/preset_commands.h"
#include "cli/project/sample_commands.h"
#include "files/spec_build_tracks.h"

namespace kelvo::cli {

namespace {

// The reader's settings, the same as the application's Voice mode.
constexpr phrase::AnalyzeOptions kReaderSettings{.minHz = 55, .maxHz = 2400, .minSeconds = 0.05, .joinBelow = 0.07};

// Lists what the reader noticed about one Note, in a fixed order. Two words differ from their
// fields: `reattack` is written as "repeated" and `glide` as "scoop". A plain Note gives an empty
// array, so the key is there either way.
json::Json noteFlags(const phrase::PhraseNote& note) {
    json::Json flags = json::Json::array();
    if (note.uncertain) flags.append("uncertain");
    if (note.vibrato) flags.append("vibrato");
    if (note.reattack) flags.append("repeated");
    if (note.glide) flags.append("scoop");
    if (note.joined != 0) flags.append("joined");
    return flags;
}

// `index` is the Note's position in analysis.notes, counted from 0. Times keep milliseconds, while
// cents are rounded to whole numbers.
json::Json noteJson(const phrase::PhraseNote& note, std::size_t index) {
    json::Json out = json::Json::object();
    out.set("index", json::Json(index));
    out.set("start_s", phraseRounded(note.start, 3));
    out.set("end_s", phraseRounded(note.end, 3));
    out.set("pitch", note.pitch);
    out.set("note", pitchName(note.pitch));
    out.set("cents", phraseRounded(note.cents, 0));
    out.set("confidence", phraseRounded(note.confidence, 2));
    out.set("velocity", note.velocity);
    out.set("flags", noteFlags(note));
    // Rate and depth are written only for a Note flagged with vibrato; for the others the key is
    // absent rather than zero.
    if (note.vibrato) {
        json::Json vibrato = json::Json::object();
        vibrato.set("hz", phraseRounded(note.vibratoRate, 1));
        vibrato.set("cents", phraseRounded(note.vibratoDepth, 0));
        out.set("vibrato", std::move(vibrato));
    }
    return out;
}

}  // namespace

// Adding 0.0 turns -0 into 0: a tuning of -0.2 cents reads 0.
double phraseRounded(double value, int decimals) { return analysis::roundedTo(value, decimals) + 0.0; }

json::Json analysisJson(const phrase::Analysis& analysis) {
    json::Json out = json::Json::object();
    out.set("seconds", phraseRounded(analysis.seconds, 3));
    out.set("notes_found", json::Json(analysis.notes.size()));
    out.set("uncertain", analysis.uncertain);
    out.set("transitions_joined", analysis.joined);
    out.set("tuning_cents", phraseRounded(analysis.tuningCents, 0));
    out.set("peak_dbfs", phraseRounded(analysis.peakDb, 0));
    out.set("unclear_s", phraseRounded(analysis.unclearSeconds, 3));
    json::Json notes = json::Json::array();
    for (std::size_t i = 0; i < analysis.notes.size(); ++i) notes.append(noteJson(analysis.notes[i], i));
    out.set("notes", std::move(notes));
    out.set("warnings", stringArray(analysis.warnings));
    return out;
}

// Fills one PhraseRun stage by stage: read and analyse, rank, preview, place. Each stage reads
// what an earlier one left in `run`, so their order matters.
json::Json phrase(const Args& args) {
    usePresetFolder(args);
    const std::string& input = args.positionals.at(0);
    PhraseRun run{.args = args, .take = analysis::monoMix(readAudioFile(input))};
    run.analysis = phrase::analyze(run.take, kReaderSettings, nullptr);

    json::Json result = json::Json::object();
    result.set("analysis", analysisJson(run.analysis));
    // A reader that failed and a reader that found nothing end the same way. The reader's own
    // error text wins; the general words stand in when it is empty.
    if (!run.analysis.ok || run.analysis.notes.empty()) {
        const std::string reason = run.analysis.error.empty() ? std::string("No Notes found") : run.analysis.error;
        throw Failure("no_notes", reason, "Record one note at a time, close to the microphone, without music behind it",
                      kExitInvalid);
    }

    run.top = int(intOption(args, "top", 8, 0, 200));
    // Whole octaves become semitones: --octave -1 gives -12, and the range is -36 to 36. Ranking,
    // previews and placing all use this value.
    run.transpose = 12 * int(intOption(args, "octave", 0, -3, 3));
    const bool best = spec::upperAscii(optionValue(args, "sound", "keep")) == "BEST";
    // --sound best takes the first suggestion, so it needs the ranking even with --top 0; without
    // it chooseSound would find an empty list and refuse.
    if (run.top >= 1 || best) rankSounds(run, result);

    // Comes after the ranking, whose suggestions are what gets rendered, and before placing, which
    // adds pattern.wav to the same folder.
    run.previews = optionValue(args, "previews", "");
    if (!run.previews.empty()) writePreviews(run, result);

    if (args.positionals.size() > 1) {
        placePhrase(run, result);
    } else {
        result.set("next", "Listen to the previews (--previews DIR), then place the Notes: tarvel phrase " + input +
                               " song.tarvel --track NAME --sound NAME --dry-run");
    }
    return result;
}

json::Json runPhrase(const Args& args) { return phrase(args); }

}  // namespace kelvo::cli
