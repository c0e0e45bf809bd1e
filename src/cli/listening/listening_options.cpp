// The listening commands' shared option readers: input, span, frequencies, seconds and the grid fit.
#include "cli/listening/listening_options.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/listening/audio_length.h"
#include "cli/listening/listening_sources.h"
#include "cli/project/sample_commands.h"
#include "files/json.h"
#include "model/shown_input.h"

namespace kelvo::cli {

namespace {

// Semitones above C of the note letters A..G.
int letterSemitones(char upper) {
    static const std::array<int, 7> table = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    // Anything outside A..G gives -1, which frequencyOption takes as "not a note name". The range
    // test also keeps the index inside the table, which starts at A and not at C.
    return upper >= 'A' && upper <= 'G' ? table[std::size_t(upper - 'A')] : -1;
}

}  // namespace

analysis::Features measuredFeatures(analysis::AudioSource& source, double bpm, analysis::AnalysisScope scope) {
    try {
        return analysis::analyze(source, bpm, analysis::Score{}, scope);
    } catch (const Failure&) {
        // A Failure already carries its own code and hint, so it goes on unchanged. Its handler
        // stands first so that the one for std::runtime_error cannot rewrap it, whatever Failure
        // derives from.
        throw;
    } catch (const std::runtime_error& error) {
        throw Failure("invalid_audio", error.what(), "", kExitInvalid);
    }
}

analysis::Features measuredFeatures(const analysis::Audio& audio, double bpm, analysis::AnalysisScope scope) {
    try {
        return analysis::analyze(audio, bpm, analysis::Score{}, scope);
    } catch (const Failure&) {
        throw;
    } catch (const std::runtime_error& error) {
        // Audio too short to measure is the user's input, not an internal fault.
        throw Failure("invalid_audio", error.what(), "", kExitInvalid);
    }
}

TrackChoice trackChoice(const Args& args, const Project& project) {
    TrackChoice choice;
    const auto track = args.options.find("track");
    // Without --track the list stays empty, which the renders take as "all Tracks".
    if (track != args.options.end()) choice.tracks.push_back(trackArgument(project, track->second));
    if (hasOption(args, "pad")) {
        choice.pad = int(intOption(args, "pad", 0, 0, 7));
        // The index is checked before the kind is read, so a number outside the Track array ends
        // in the usage error below. --pad without --track ends there too, because the list then
        // has no entry.
        const bool drums = choice.tracks.size() == 1 && choice.tracks[0] >= 0 && choice.tracks[0] < kMaxTracks &&
                           project.tracks[std::size_t(choice.tracks[0])].kind == std::uint8_t(TrackKind::DRUMS);
        if (!drums) throw usageError("--pad needs --track with a Drums track", "");
    }
    return choice;
}

analysis::Audio listeningInput(const Args& args, double& bpm, const std::string& tempDir,
                               const std::string& heldBy) {
    const std::string input = args.positionals.empty() ? "" : args.positionals[0];
    if (!isProjectSource(input)) {
        if (hasSpanOption(args.options) || hasOption(args, "track") || hasOption(args, "pad"))
            throw usageError("--range, --section, --track and --pad are for projects", "");
        return heldBy.empty() ? readAudioFile(input) : readAudioWithin(input, heldBy);
    }
    const std::unique_ptr<Project> project = loadInput(input);
    // A tempo given by the user wins over the project's. The choice goes back through the
    // reference for the later measures; the render below is not handed it.
    if (bpm <= 0) bpm = project->bpm;
    const TrackChoice choice = trackChoice(args, *project);
    const SongSpan span = songSpan(args, *project);
    return renderToTempWav(*project, choice.tracks, span, tempDir, openLibrary(args), 1, choice.pad, 0);
}

// Turns frames into seconds for the overload below and measures only if that one asks. The lambda
// holds references to the arguments, so it must not outlive this call.
AnalysisSpan analysisSpan(const Args& args, const analysis::Audio& audio, bool wantGrid, double bpm) {
    const double length = double(audio.left.size()) / analysis::kAnalysisRate;
    // The grid is fitted from the onsets alone; the rest of the measures would go unused.
    return analysisSpan(args, length, wantGrid, bpm,
                        [&] { return measuredFeatures(audio, bpm, analysis::AnalysisScope::grid); });
}

// Starts from the whole length, fits a grid if one is needed, narrows the span by --time or else
// by bars, and clamps last. When both kinds of option are given, --time sets the span.
AnalysisSpan analysisSpan(const Args& args, double length, bool wantGrid, double bpm,
                          const std::function<analysis::Features()>& measure) {
    AnalysisSpan span;
    span.end = length;
    const bool bars = hasOption(args, "from") || hasOption(args, "bars");
    if (bars || wantGrid) {
        const analysis::Features features = measure();
        try {
            span.grid = fitBeatGrid(features, args, bpm);
            span.hasGrid = span.grid.bpm > 0;
        } catch (const Failure&) {
            // A failed fit is fatal only when bars were asked for, since their times come from the
            // grid. With wantGrid alone the span is still usable, so the grid goes back to zeros
            // and hasGrid stays false.
            if (bars) throw;
            span.grid = analysis::Grid{};
        }
    }
    const auto time = args.options.find("time");
    if (time != args.options.end()) {
        const std::string& text = time->second;
        const auto format = [&] { return usageError("--time is A..B, got " + text, ""); };
        char* stop = nullptr;
        const double a = readDouble(text.c_str(), &stop);
        if (stop == text.c_str()) throw format();
        span.start = a;
        // The dots are searched from the start of the text and not from `stop`, because a number
        // reader may take the first dot as part of A: in "2..5" it could stop after "2.". Without
        // dots the end stays at the length, so --time 2 runs from 2 s to the end.
        const std::size_t dots = text.find("..");
        if (dots != std::string::npos) {
            const char* from = text.c_str() + dots + 2;
            const double b = readDouble(from, &stop);
            if (stop == from || stop != text.c_str() + text.size()) throw format();
            // Written as a negation so that a NaN on either side is refused as well.
            if (!(b > a)) throw usageError("--time: B must be greater than A", "");
            span.end = b;
        }
    } else if (bars) {
        if (!span.hasGrid)
            throw Failure("invalid_audio", "No beat grid found for --from/--bars",
                          "Use --time A..B in seconds, or fix the grid with --bpm and --downbeat", kExitInvalid);
        const long from = intOption(args, "from", 1, 1, 10000);
        const long count = intOption(args, "bars", 4, 1, 256);
        // A bar is four beats of 60 / bpm seconds. At 120 bpm it lasts 2 s, so with the downbeat
        // at 0.5 s, --from 3 --bars 4 gives 0.5 + 2 * 2 = 4.5 s to 12.5 s.
        const double bar = 240.0 / span.grid.bpm;
        span.start = span.grid.downbeat + bar * double(from - 1);
        span.end = span.start + bar * double(count);
    }
    // A NaN from the text reader ("nan..5") would pass every comparison below.
    if (!std::isfinite(span.start)) span.start = span.start > 0 ? length : 0;
    if (!std::isfinite(span.end)) span.end = length;
    span.start = std::clamp(span.start, 0.0, length);
    // The start must be clamped first: it is the lower bound here, so the end can never fall
    // before it.
    span.end = std::clamp(span.end, span.start, length);
    // Less than 20 ms counts as empty. Audio shorter than that is refused even when no span option
    // is given.
    if (span.end - span.start < 0.02)
        throw usageError(
            "The span is empty: it starts after the end of the audio (" + json::numberText(false, length) + " s)", "");
    return span;
}

double frequencyOption(const Args& args, const std::string& name, double fallback) {
    const auto it = args.options.find(name);
    if (it == args.options.end()) return fallback;
    const std::string& text = it->second;
    // The first character decides the form: a digit means Hz, anything else has to be a note name.
    if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
        char* stop = nullptr;
        const double f = readDouble(text.c_str(), &stop);
        // The whole text must be the number, so "440Hz" is refused. The negated range also refuses
        // NaN.
        if (stop != text.c_str() + text.size() || !(f >= 10 && f <= 20000))
            throw usageError("--" + name + " is Hz (10-20000) or a note like C#3, got " + shownInput(text), "");
        return f;
    }
    const char upper = text.empty() ? '\0' : char(std::toupper(static_cast<unsigned char>(text[0])));
    const int letter = letterSemitones(upper);
    if (letter < 0) throw usageError("--" + name + " is Hz or a note like C#3, got " + shownInput(text), "");
    int m = letter;
    std::size_t octaveAt = 1;
    // Only a small b is a flat, so "bb3" is B flat 3. The sum may leave 0..11, and the formula
    // below carries it into the next octave: Cb4 gives 48 - 1 - 57 = -10, the same as B3.
    if (text.size() > 1 && (text[1] == '#' || text[1] == 'b')) {
        m += text[1] == '#' ? 1 : -1;
        octaveAt = 2;
    }
    const char* digits = text.c_str() + octaveAt;
    char* stop = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
    // refuse a good octave.
    errno = 0;
    const long octave = std::strtol(digits, &stop, 10);
    // An octave beyond any note keeps the power finite and the conversion defined.
    if (stop == digits || stop != text.c_str() + text.size() || errno == ERANGE || octave < -100 || octave > 100)
        throw usageError("--" + name + " needs an octave, e.g. C#3, got " + shownInput(text), "");
    // Semitones are counted from A4, which is 12 * 4 + 9 = 57. A4 gives exactly 440 Hz; C#3 gives
    // 36 + 1 - 57 = -20, about 138.6 Hz.
    return 440.0 * std::pow(2.0, (12.0 * double(octave) + m - 57.0) / 12.0);
}

std::vector<double> secondsListOption(const Args& args, const std::string& name) {
    const auto it = args.options.find(name);
    if (it == args.options.end()) return {};
    std::vector<double> seconds;
    for (const std::string& piece : splitList(it->second, ',')) {
        char* stop = nullptr;
        const double value = piece.empty() ? 0 : readDouble(piece.c_str(), &stop);
        // An empty piece is refused, so "", "1,,2" and "1," all fail. That test comes first
        // because `stop` is still null for such a piece. Equal values are kept.
        if (piece.empty() || stop != piece.c_str() + piece.size() || !(value >= 0) || !std::isfinite(value))
            throw usageError("--" + name + " takes seconds separated by commas, e.g. 0,2.5", "");
        seconds.push_back(value);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds;
}

std::vector<std::string> splitList(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t at = text.find(separator, begin);
        if (at == std::string::npos) {
            // The rest after the last separator is a piece too: "a," gives "a" and "", and an
            // empty text gives one empty piece.
            pieces.push_back(text.substr(begin));
            return pieces;
        }
        pieces.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
}

analysis::Grid fitBeatGrid(const analysis::Features& features, const Args& args, double bpm) {
    try {
        // -1 stands for "no downbeat given"; it cannot collide with a user's value, which is at
        // least 0.
        const double downbeat = hasOption(args, "downbeat") ? numberOption(args, "downbeat", 0, 0, 3600) : -1;
        return analysis::fitGrid(features, bpm, downbeat);
    } catch (const std::runtime_error& error) {
        // analysisSpan falls back to no grid only on a Failure, so the fit's runtime_error has to
        // become one here.
        throw Failure("invalid_audio", error.what(), "", kExitInvalid);
    }
}

}  // namespace kelvo::cli
