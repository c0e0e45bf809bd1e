// The first listening commands: measure, grid, picture and describe an audio file or a rendered project.
#include "cli/listening/listening_commands.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>

#include "analysis/character.h"
#include "analysis/chords.h"
#include "analysis/compare.h"
#include "analysis/features_json.h"
#include "analysis/hits.h"
#include "analysis/number_text.h"
#include "analysis/partials.h"
#include "analysis/pitch_contour.h"
#include "analysis/png.h"
#include "analysis/spectrogram.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/shared_routines.h"
#include "cli/listening/listening_options.h"
#include "cli/listening/listening_sources.h"
#include "cli/project/sample_commands.h"
#include "model/arena.h"

namespace kelvo::cli {

namespace {

// Sent back as `read` in every spectrogram answer, so the text has to stay true to what the
// picture draws and to the option names it mentions.
const char* const kSpectrogramRead =
    "Open the PNG with your image reader. Rows are pitch (C lines labelled), columns time (bar numbers on top, "
    "thick bar lines, thinner beats, faint Steps when wide enough); brighter is louder. Look for: held notes and "
    "their voice leading (horizontal lines), glides (slanted lines), harmonics stacked above a note (same shape, "
    "fainter), noise (vertical smear), and what enters or leaves at each bar. Zoom with --from/--bars and "
    "--fmin/--fmax.";

// Sent back as `next` in every partials answer.
const char* const kPartialsNext =
    "Read the same span of your Track (tarvel partials remake.tarvel --track T --time ...) and match the series: "
    "organ_drawbars for ORGAN, otherwise shape, filter and Engine parameters (tarvel guide techniques).";

// The first positional as typed, or an empty text when the command was given none; the callers
// pass it on without a test of their own.
std::string inputOf(const Args& args) { return args.positionals.empty() ? "" : args.positionals[0]; }

// A measurement's refusal as the listening commands report it.
double seconds(const analysis::Audio& audio) { return double(audio.left.size()) / analysis::kAnalysisRate; }

// Passes of a project's whole Song that cover `covered` seconds; 1..64.
int passesToCover(const Project& project, double covered) {
    // The song's end counts Steps, four to a beat: 64 Steps at 120 bpm are 64 x 60 / 480 = 8 s.
    const double songSeconds = double(songEnd(project)) * 60.0 / (double(project.bpm) * 4.0);
    // The 0.02 forgives a sliver: 16.1 s over an 8 s song is 2.0125 passes, which becomes 2 and
    // not 3. The floor of 0.1 s keeps an empty song from dividing by zero.
    const double passes = std::ceil(covered / std::max(songSeconds, 0.1) - 0.02);
    // Clamped while still a double, since converting an out-of-range or non-finite double to int
    // is undefined. A pass count that is not finite falls back to one pass.
    return std::isfinite(passes) ? int(std::clamp(passes, 1.0, 64.0)) : 1;
}

}  // namespace

// A project is rendered into `audio`, while a file is only opened as `source` and read during the
// analysis. Exactly one of the two is filled, and the call to analyze picks its overload by
// whether `source` is set.
json::Json runAnalyze(const Args& args) {
    const std::string input = inputOf(args);
    // 0 stands for no --bpm. A project then lends its own tempo further down; for a file the 0 is
    // handed on to the analysis.
    double bpm = numberOption(args, "bpm", 0, 0, 400);
    const analysis::Score score{.noteOns = secondsListOption(args, "note-on"),
                                .noteOffs = secondsListOption(args, "note-off")};
    analysis::Audio audio;
    std::unique_ptr<analysis::AudioSource> source;
    // Kept apart from the number itself: `wetShare` starts at 0, which would pass the `<= 0` test
    // below even when no dry render was made.
    bool measuredWet = false;
    double wetShare = 0;
    if (isProjectSource(input)) {
        const std::unique_ptr<Project> project = loadInput(input);
        const TempDir folder = makeTempDir();
        const TrackChoice choice = trackChoice(args, *project);
        const SongSpan span = songSpan(args, *project);
        Library& library = openLibrary(args);
        audio = renderToTempWav(*project, choice.tracks, span, folder.path(), library, 1, choice.pad, 0);
        if (bpm <= 0) bpm = project->bpm;
        if (hasFlag(args, "wet")) {
            // The dry render differs from the first one in a single respect, every send's `ret` at
            // 0. Tracks, span and pad must stay the same in both calls, or the wet share would
            // also measure that difference. The copy leaves the loaded project as it was.
            auto dry = std::make_unique<Project>(*project);
            for (SendEffect& send : dry->sends) send.ret = 0;
            const analysis::Audio dryAudio =
                renderToTempWav(*dry, choice.tracks, span, folder.path(), library, 1, choice.pad, 0);
            wetShare = analysis::wetShareDb(audio, dryAudio);
            measuredWet = true;
        }
    } else {
        // These options need a project to act on, so with a file they are refused before it is
        // opened, not silently ignored.
        if (hasSpanOption(args.options) || hasOption(args, "track") || hasOption(args, "pad") || hasFlag(args, "wet"))
            throw usageError("--range, --section, --track, --pad and --wet are for projects", "");
        // A file is measured as it is read, so its length costs no memory.
        source = openAudioFile(input);
    }
    // Only the analysis is inside the try: failures of loading, rendering or opening above already
    // leave in their own terms.
    try {
        const analysis::Features features =
            source ? analysis::analyze(*source, bpm, score) : analysis::analyze(audio, bpm, score);
        json::Json result = analysis::featuresJson(features, bpm, hasFlag(args, "detail"));
        // Only a share of 0 dB or less is reported. A positive one, or one that is not a number,
        // leaves the field out, as does a result without a `space` member.
        if (measuredWet && wetShare <= 0) {
            json::Json* space = result.find("space");
            if (space != nullptr) space->set("wet_share_db", analysis::roundedTo(wetShare, 1));
        }
        return result;
    } catch (const Failure&) {
        // Handlers are tried in order, so this one stands ahead of the general one to let a
        // Failure leave with its own code and text.
        throw;
    } catch (const std::runtime_error& error) {
        throw invalidAudio(error);
    }
}

// Measures the sound, fits one beat grid to it, then sorts the hits onto that grid's steps. The
// answer holds the whole grid but only the bars asked for, by default bars 1 to 4.
json::Json runGrid(const Args& args) {
    const std::string input = inputOf(args);
    double bpm = numberOption(args, "bpm", 0, 30, 300);
    const TempDir folder = makeTempDir();
    analysis::Audio audio;
    if (isProjectSource(input)) {
        const std::unique_ptr<Project> project = loadInput(input);
        // A tempo typed on the command line wins over the project's own.
        if (bpm <= 0) bpm = project->bpm;
        const TrackChoice choice = trackChoice(args, *project);
        const SongSpan span = songSpan(args, *project);
        audio = renderToTempWav(*project, choice.tracks, span, folder.path(), openLibrary(args), 1, -1, 0);
    } else {
        if (hasSpanOption(args.options) || hasOption(args, "track"))
            throw usageError("--range, --section and --track are for projects", "");
        audio = readAudioFile(input);
    }
    const analysis::Features features = measuredFeatures(audio, bpm);
    const analysis::Grid grid = fitBeatGrid(features, args, bpm);
    const analysis::StepHits hits = analysis::stepHits(features, grid);
    const int from = int(intOption(args, "from", 1, 1, 10000));
    const int bars = int(intOption(args, "bars", 4, 1, 64));
    json::Json result = json::Json::object();
    result.set("grid", analysis::gridJson(grid));
    result.set("steps", analysis::stepGridJson(hits, from, bars));
    return result;
}

namespace {

// A source whose read failure is the input's fault, as readAudioFile reports it.
class InputSource final : public analysis::AudioSource {
public:
    explicit InputSource(std::unique_ptr<analysis::AudioSource> source) : source_(std::move(source)) {}
    std::size_t read(float* left, float* right, std::size_t most) override {
        // Turning the error into a Failure here, at the read, keeps its meaning further up:
        // drawPicture passes a Failure on untouched but would report a bare runtime_error as a bad
        // option. That is why the streamed pictures wrap their files in this class.
        try {
            return source_->read(left, right, most);
        } catch (const std::runtime_error& error) {
            throw Failure("invalid_audio", error.what(), "WAV works everywhere; MP3, AAC, AIFF and FLAC here",
                          kExitInvalid);
        }
    }
    std::size_t frameHint() const override { return source_->frameHint(); }

private:
    // Owned here, unlike MixRecorder's source, which is only borrowed.
    std::unique_ptr<analysis::AudioSource> source_;
};

// Passes a source through and keeps its mono mix in a file, so the picture's pass reads that
// instead of decoding (and resampling) the file a second time.
class MixRecorder final : public analysis::AudioSource {
public:
    // Holds a reference to `source`, which must outlive the recorder. An existing file at `path`
    // is emptied.
    MixRecorder(analysis::AudioSource& source, const std::string& path)
        : source_(source), out_(path, std::ios::binary | std::ios::trunc) {}
    std::size_t read(float* left, float* right, std::size_t most) override {
        const std::size_t got = source_.read(left, right, most);
        // The buffer is fitted to what was really read, so a short last block writes no stale
        // samples. At the end of the source `got` is 0 and nothing is written.
        mix_.resize(got);
        // Half the sum of both channels: 0.4 left and 0.2 right are kept as 0.3.
        for (std::size_t i = 0; i < got; ++i) mix_[i] = (left[i] + right[i]) * 0.5f;
        out_.write(reinterpret_cast<const char*>(mix_.data()), std::streamsize(got * sizeof(float)));
        // Counts what the source gave, whether or not the write worked; a failed write shows in
        // the stream's state, which kept() tests.
        frames_ += got;
        return got;
    }
    std::size_t frameHint() const override { return source_.frameHint(); }
    // Every frame the source gave is in the file.
    bool kept(std::size_t frames) {
        // Flushed first, because a full disk may show only when buffered data goes out. The count
        // catches the other case, an analysis that stopped before the end; either way the caller
        // reads the audio file again.
        out_.flush();
        return out_.good() && frames_ == frames;
    }

private:
    analysis::AudioSource& source_;
    std::ofstream out_;
    std::vector<float> mix_;
    std::size_t frames_ = 0;
};

// The kept mix as both channels: the picture's mix of the two, (m + m) x 0.5, is m again.
class KeptMix final : public analysis::AudioSource {
public:
    explicit KeptMix(const std::string& path) : in_(path, std::ios::binary) {}
    std::size_t read(float* left, float* right, std::size_t most) override {
        // The mix is raw floats without a header, read back by the same process that wrote it, so
        // byte order and float size agree.
        in_.read(reinterpret_cast<char*>(left), std::streamsize(most * sizeof(float)));
        // The last block comes up short: with 1000 frames left, 4000 bytes arrive and 1000 is
        // returned. The stream is then at its end, so the next call gets 0 bytes and returns 0.
        const auto got = static_cast<std::size_t>(in_.gcount()) / sizeof(float);
        std::copy_n(left, got, right);
        return got;
    }

private:
    std::ifstream in_;
};

// The picture's path from --out, refused when taken (without --force) or not writable.
std::string pictureOut(const Args& args) {
    const auto outOption = args.options.find("out");
    // There is no default path. This test, like the two below it, runs before any drawing, so a
    // refused path costs no finished picture.
    if (outOption == args.options.end()) throw usageError("--out is required: the picture's path", "");
    const std::string out = outOption->second;
    refuseOverwrite(out, hasFlag(args, "force"));
    requireOutputPath(out);
    return out;
}

// The options every picture takes from the command line, with the span's seconds.
analysis::SpectrogramOptions pictureOptions(const Args& args, const AnalysisSpan& span) {
    // Tempo and downbeat are left at their defaults. Callers fill them in once a grid is known,
    // and some of them later read `bpm > 0` as the sign that bar lines were asked for.
    analysis::SpectrogramOptions options;
    options.from = span.start;
    options.to = span.end;
    options.fmin = frequencyOption(args, "fmin", 30);
    options.fmax = frequencyOption(args, "fmax", 8000);
    // The default 0 lies outside the accepted 100 to 4000 and so marks a width that was not given.
    options.width = std::int32_t(intOption(args, "width", 0, 100, 4000));
    options.rowsPerSemitone = 0;
    options.dbRange = numberOption(args, "db-range", 80, 20, 140);
    return options;
}

// The picture's own failures in the command line's terms: a write that failed, or options the
// picture cannot take.
template <typename Draw>
void drawPicture(Draw draw) {
    // The order of the handlers matters: C++ takes the first that fits, so the two specific types
    // come before runtime_error. Otherwise one derived from it would be reported as an invalid
    // option.
    try {
        draw();
    } catch (const analysis::WriteFailure& error) {
        throw fileError("write_failed", error.what(), "");
    } catch (const Failure&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw Failure("invalid_option", error.what(), "", kExitInvalid);
    }
}

// What a spectrogram command answers; `vsOffset` only for a picture with a second panel.
json::Json spectrogramResult(const std::string& out, const AnalysisSpan& span, bool drewGrid, int panels = 1,
                             const double* vsOffset = nullptr) {
    json::Json result = json::Json::object();
    result.set("png", out);
    json::Json spanSeconds = json::Json::array();
    spanSeconds.append(analysis::roundedTo(span.start, 2));
    spanSeconds.append(analysis::roundedTo(span.end, 2));
    result.set("span_s", std::move(spanSeconds));
    result.set("panels", panels);
    // The span can carry a grid that was not drawn, so the caller's flag decides and not
    // `span.hasGrid`.
    if (drewGrid) result.set("grid", analysis::gridJson(span.grid));
    // A pointer, so that an offset of exactly 0 is still reported while a single-panel picture
    // leaves the field out.
    if (vsOffset) result.set("vs_offset_s", analysis::roundedTo(*vsOffset, 3));
    result.set("read", kSpectrogramRead);
    return result;
}

// Bars on a picture whose span does not hang on them (no --from or --bars): the grid is fitted
// from `first` on a thread of its own while the picture's pass reads the file again, and the
// bar lines join the picture once both are done.
json::Json sideBySideSpectrogram(const Args& args, double bpm, InputSource& first) {
    const std::string input = inputOf(args);
    // Asked for before the second thread starts, since from then on `first` belongs to that
    // thread.
    const std::size_t frames = first.frameHint();
    const double length = double(frames) / analysis::kAnalysisRate;
    // The seconds alone, with their refusals, before anything is read.
    const AnalysisSpan seconds = analysisSpan(args, length, false, bpm, {});
    // Checked before either pass begins, so a path that is taken ends the command at once.
    const std::string out = pictureOut(args);
    const analysis::SpectrogramOptions options = pictureOptions(args, seconds);
    // A source has one reading position, so the two passes running at the same time each need
    // their own.
    InputSource second(openAudioFile(input));

    // The task borrows `args`, `length`, `bpm` and `first`. A future from std::async waits for its
    // task when destroyed, and this one is declared after `length`, so the borrowed values outlive
    // the thread even when the drawing throws. Without launch::async the work could be put off
    // until get().
    std::future<AnalysisSpan> fitted = std::async(std::launch::async, [&] {
        return analysisSpan(args, length, true, bpm,
                            [&] { return measuredFeatures(first, bpm, analysis::AnalysisScope::grid); });
    });
    // Stands in until the fitted span arrives from the callback below.
    AnalysisSpan span = seconds;
    bool drewGrid = false;
    drawPicture([&] {
        analysis::spectrogramImage(out, second, frames, std::filesystem::path(input).filename().string(), options,
                                   [&](analysis::SpectrogramOptions& settled) {
                                       // Waits for the grid. An error from the other thread is
                                       // thrown again here, inside drawPicture, and is translated
                                       // there. A future gives its value only once, so this
                                       // callback may run only once.
                                       span = fitted.get();
                                       // Without a grid the picture keeps its options as they are,
                                       // and the answer leaves `grid` out.
                                       if (!span.hasGrid) return;
                                       settled.bpm = span.grid.bpm;
                                       settled.downbeat = span.grid.downbeat;
                                       drewGrid = true;
                                   });
    });
    return spectrogramResult(out, span, drewGrid);
}

// Up to this many frames (87 s) a file is held whole and read once; a longer one is read twice
// (the grid, then the picture), a block at a time.
constexpr std::size_t kHeldSpectrogramFrames = std::size_t{1} << 22;

// The picture of a long audio file alone, read as it is drawn (and before that once for the
// grid): memory stays flat in the recording's length. `first` is the file opened; its length is
// the one its WAV header or its decoding gives, exact to the frame.
json::Json streamedSpectrogram(const Args& args, double bpm, InputSource& first) {
    const std::string input = inputOf(args);
    const std::size_t frames = first.frameHint();
    const bool noGrid = hasFlag(args, "no-grid");
    // With --from or --bars the span may depend on the grid, so the picture cannot start before
    // the fit is done; those cases, and --no-grid, take the sequential way below.
    if (!noGrid && !hasOption(args, "from") && !hasOption(args, "bars")) return sideBySideSpectrogram(args, bpm, first);
    const TempDir folder = makeTempDir();
    const std::string mixPath = folder.path() + "/mix.f32";
    // Turns true only if the grid's pass below runs and its whole mix reached the file.
    bool mixKept = false;
    const AnalysisSpan span =
        analysisSpan(args, double(frames) / analysis::kAnalysisRate, !noGrid, bpm, [&] {
            // Lives only inside this lambda, so its file is closed before KeptMix opens it. The
            // folder is declared outside because the file must last until the picture is drawn.
            MixRecorder recorder(first, mixPath);
            analysis::Features features = measuredFeatures(recorder, bpm, analysis::AnalysisScope::grid);
            // Asked after the analysis has read the source, when the frame count is final.
            mixKept = recorder.kept(frames);
            return features;
        });
    const std::string out = pictureOut(args);

    analysis::SpectrogramOptions options = pictureOptions(args, span);
    // --no-grid wins even when the span carries a grid: the tempo stays unset, and the answer then
    // omits the grid too.
    if (span.hasGrid && !noGrid) {
        options.bpm = span.grid.bpm;
        options.downbeat = span.grid.downbeat;
    }
    drawPicture([&] {
        const std::string name = std::filesystem::path(input).filename().string();
        if (mixKept) {
            KeptMix kept(mixPath);
            analysis::spectrogramImage(out, kept, frames, name, options);
        } else {
            // No grid was fitted (or its pass could not keep the mix): the file is read for the picture.
            InputSource second(openAudioFile(input));
            analysis::spectrogramImage(out, second, frames, name, options);
        }
    });

    return spectrogramResult(out, span, options.bpm > 0);
}

}  // namespace

json::Json runSpectrogram(const Args& args) {
    double bpm = numberOption(args, "bpm", 0, 0, 400);
    // Only a lone audio file can be streamed. Projects and comparisons with --vs go on to the part
    // below, which holds the audio in memory.
    if (!isProjectSource(inputOf(args)) && args.options.find("vs") == args.options.end()) {
        if (hasSpanOption(args.options) || hasOption(args, "track") || hasOption(args, "pad"))
            throw usageError("--range, --section, --track and --pad are for projects", "");
        InputSource first(openAudioFile(inputOf(args)));
        // A file of exactly the limit is still held; it is then read anew by listeningInput, as
        // `first` has only been opened for its length.
        if (first.frameHint() > kHeldSpectrogramFrames) return streamedSpectrogram(args, bpm, first);
    }
    const TempDir folder = makeTempDir();
    // Moved into the first panel below, not copied: a long recording is held once.
    analysis::Audio audio = listeningInput(args, bpm, folder.path());
    const bool noGrid = hasFlag(args, "no-grid");
    const AnalysisSpan span = analysisSpan(args, audio, !noGrid, bpm);
    const std::string out = pictureOut(args);

    analysis::SpectrogramOptions options = pictureOptions(args, span);
    if (span.hasGrid && !noGrid) {
        options.bpm = span.grid.bpm;
        options.downbeat = span.grid.downbeat;
    }

    // Taken before the move below, which leaves `audio` without its samples; the number later
    // decides how often a --vs project is repeated.
    const double audioSeconds = seconds(audio);
    std::vector<analysis::Audio> panels;
    panels.reserve(2);  // `first` stays valid when the second panel joins
    panels.push_back(std::move(audio));
    const analysis::Audio& first = panels[0];
    const auto vs = args.options.find("vs");
    std::vector<std::string> names{vs != args.options.end() ? std::string("REFERENCE")
                                                            : std::filesystem::path(inputOf(args)).filename().string()};
    double offset = 0;
    if (vs != args.options.end()) {
        analysis::Audio second;
        if (isProjectSource(vs->second)) {
            const std::unique_ptr<Project> project = loadInput(vs->second);
            // The render has to last as long as the reference: 20 s against an 8 s song is 2.5
            // passes, so three are rendered.
            const int loops = passesToCover(*project, audioSeconds);
            second = renderToTempWav(*project, {}, SongSpan{}, folder.path(), openLibrary(args), loops, -1, 2);
        } else {
            second = readAudioFile(vs->second);
        }
        try {
            // The comparison is run for its alignment alone; the rest of its result is dropped.
            const analysis::CompareOptions compareOptions{
                .offset = 0, .automatic = true, .bpm = 0, .detail = false, .png = "", .perBar = false, .downbeat = -1};
            const analysis::Comparison comparison = analysis::compare(first, second, compareOptions);
            const json::Json* alignment = comparison.json.find("alignment");
            const json::Json* found = alignment != nullptr ? alignment->find("offset_s") : nullptr;
            // When no usable offset is found it stays 0, and the panels are drawn as they start.
            if (found != nullptr && found->isNumber() && std::isfinite(found->number)) offset = found->number;
        } catch (const Failure&) {
            throw;
        } catch (const std::runtime_error& error) {
            throw invalidAudio(error);
        }
        // The second recording is moved onto the reference's timeline and given the reference's
        // frame count. Span and bar lines were worked out on the reference, so this is what makes
        // them fit both panels.
        analysis::Audio shiftedSecond = analysis::shifted(second, offset, first.left.size());
        panels.push_back(std::move(shiftedSecond));
        names.emplace_back("RENDER");
    }
    drawPicture([&] {
        analysis::spectrogramImage(out, panels, names, options);
    });

    return spectrogramResult(out, span, options.bpm > 0, int(panels.size()),
                             vs != args.options.end() ? &offset : nullptr);
}

// Measures the harmonic series over the chosen span, then adds a list of the strongest peaks if
// --peaks asks for one. The list comes from a separate measurement, so it has its own error
// handling.
json::Json runPartials(const Args& args) {
    double bpm = numberOption(args, "bpm", 0, 0, 400);
    const TempDir folder = makeTempDir();
    const analysis::Audio audio = listeningInput(args, bpm, folder.path(), "partials");
    const AnalysisSpan span = analysisSpan(args, audio, false, bpm);
    // 0 stands for no --f0 given.
    const double f0 = frequencyOption(args, "f0", 0);
    json::Json result;
    try {
        result = analysis::partialsJson(analysis::partials(audio, span.start, span.end, f0));
    } catch (const std::runtime_error& error) {
        throw invalidAudio(error);
    }
    result.set("span", analysis::fixedText(span.start, 2) + "-" + analysis::fixedText(span.end, 2) + " s");
    const int count = int(intOption(args, "peaks", 0, 0, 64));
    // Without --peaks the count is 0, the second measurement is skipped and the answer has no
    // `peaks` member.
    if (count > 0) {
        json::Json peaks = json::Json::array();
        std::vector<std::pair<double, double>> found;
        try {
            found = analysis::spectrumPeaks(audio, span.start, span.end, count, 25, 16000);
        } catch (const std::runtime_error& error) {
            throw invalidAudio(error);
        }
        for (const auto& [hz, db] : found) {
            // The pitch as a fractional MIDI number, 12 to the octave with 440 Hz at 69. 450 Hz
            // gives about 69.39.
            const double m = 12.0 * std::log2(hz / 440.0) + 69.0;
            json::Json peak = json::Json::object();
            peak.set("hz", analysis::roundedTo(hz, 1));
            // Cents are counted from the nearest semitone and so stay within 50 either way: 450 Hz
            // is 39 above 69, while 455 Hz, at 69.58, is 42 below 70.
            peak.set("note", analysis::noteName(m, false) + " " +
                                 analysis::fixedText((m - std::round(m)) * 100, 0, true) + "c");
            peak.set("db", analysis::roundedTo(db, 1));
            peaks.append(std::move(peak));
        }
        result.set("peaks", std::move(peaks));
    }
    result.set("next", kPartialsNext);
    return result;
}

// The span is worked out outside the try, so only errors of the measurement itself are reported as
// invalid audio.
json::Json runCharacter(const Args& args) {
    double bpm = numberOption(args, "bpm", 0, 0, 400);
    const TempDir folder = makeTempDir();
    const analysis::Audio audio = listeningInput(args, bpm, folder.path(), "character");
    const AnalysisSpan span = analysisSpan(args, audio, false, bpm);
    try {
        return analysis::character(audio, span.start, span.end);
    } catch (const std::runtime_error& error) {
        throw invalidAudio(error);
    }
}

json::Json runPitch(const Args& args) {
    double bpm = numberOption(args, "bpm", 0, 0, 400);
    const TempDir folder = makeTempDir();
    const analysis::Audio audio = listeningInput(args, bpm, folder.path(), "pitch");
    const AnalysisSpan span = analysisSpan(args, audio, false, bpm);
    try {
        const double fmin = frequencyOption(args, "fmin", 30);
        const double fmax = frequencyOption(args, "fmax", 2000);
        // Handed to the contour as its limit, 160 unless --max says otherwise.
        const int most = int(intOption(args, "max", 160, 10, 2000));
        json::Json result = analysis::pitchContour(audio, span.start, span.end, fmin, fmax, most);
        // No grid is asked for here, but the span may still bring one; it is then reported along
        // with the contour.
        if (span.hasGrid) result.set("grid", analysis::gridJson(span.grid));
        return result;
    } catch (const std::runtime_error& error) {
        throw invalidAudio(error);
    }
}

// Fits a grid to the whole input first, then reads chords bar by bar along it. Without --bars the
// reading runs from bar --from to the end of the audio.
json::Json runChords(const Args& args) {
    double bpm = numberOption(args, "bpm", 0, 0, 400);
    const TempDir folder = makeTempDir();
    const analysis::Audio audio = listeningInput(args, bpm, folder.path());
    const int per = int(intOption(args, "per", 1, 1, 4));
    // The option's range of 1 to 4 lets 3 through, so it is refused here, which leaves 1, 2 and 4.
    if (per == 3) throw usageError("--per is 1, 2 or 4", "");
    const analysis::Features features = measuredFeatures(audio, bpm);
    const analysis::Grid grid = fitBeatGrid(features, args, bpm);
    const int from = int(intOption(args, "from", 1, 1, 10000));
    int bars = 1;
    if (hasOption(args, "bars")) {
        bars = int(intOption(args, "bars", 4, 1, 256));
    } else {
        // A bar is four beats of 60 / bpm seconds: 2 s at 120 bpm.
        const double bar = 240.0 / grid.bpm;
        // The bars from the downbeat to the end, a started one counted whole, less those before
        // `from`. With 61 s of audio, a downbeat at 0.5 s and 2 s bars that is 31 bars; from bar 5
        // on, 27 remain. A `from` past the end gives 0 or less, which the clamp raises to one bar.
        const double count = std::ceil((features.seconds - grid.downbeat) / bar) - from + 1;
        // Clamped before the conversion: a grid without a tempo gives no finite count.
        bars = std::isfinite(count) ? int(std::clamp(count, 1.0, 100000.0)) : 1;
    }
    json::Json result = analysis::chords(audio, features, grid, from, std::max(bars, 1), per);
    result.set("grid", analysis::gridJson(grid));
    return result;
}

}  // namespace kelvo::cli
