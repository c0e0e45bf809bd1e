// Listening sources: project or audio, Song spans, and the offline renders of the listening commands.
#include "cli/listening/listening_sources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "engine/engine.h"
#include "files/offline_render.h"
#include "files/spec_error.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/shown_input.h"

namespace kelvo::cli {

namespace {

// Names of the whole-Song renders in a command's temporary folder; counts for the whole process.
int renderCounter = 0;

// Sixteen Song steps make a bar, in line with the four steps per beat that renderOffline counts.
const char* const kRangeExampleHint = "e.g. --range 0:64 loops the first four bars";

// strtol over [text, ...): true when it read something, storing where it stopped.
bool readLong(const char* text, long& value, const char*& end) {
    char* stop = nullptr;
    // A number too large for long comes back as the largest or smallest long, which the limits in
    // rangeSpan then refuse.
    value = std::strtol(text, &stop, 10);
    end = stop;
    return stop != text;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : ", ") + word;
    return out;
}

SongSpan rangeSpan(const std::string& text, const Project& project) {
    const std::size_t colon = text.find(':');
    const auto formatError = [&] {
        return usageError("--range is FROM:TO in Song steps, got " + text, kRangeExampleHint);
    };
    // Both sides of the colon need at least one character, so ":64" and "0:" stop here.
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) throw formatError();
    long from = 0, to = 0;
    const char* end = nullptr;
    // Each number must end exactly where its side ends: the first at the colon, the second at the
    // end of the text. "0x:8" and "0:8:16" are therefore format errors.
    if (!readLong(text.c_str(), from, end) || end != text.c_str() + colon) throw formatError();
    if (!readLong(text.c_str() + colon + 1, to, end) || end != text.c_str() + text.size()) throw formatError();
    if (from < 0 || to <= from) throw usageError("--range FROM:TO needs 0 <= FROM < TO, got " + shownInput(text), "");
    const std::uint32_t songSteps = songEnd(project);
    // Reached only with 0 <= FROM < TO. On a Song of length 0 any range ends here, because TO is
    // at least 1.
    if (to > long(songSteps))
        throw Failure(
            "out_of_range",
            "--range " + shownInput(text) + " ends past the Song, which ends at Step " + std::to_string(songSteps),
            "tarvel project inspect shows song_steps, the Clips and the Markers", kExitInvalid);
    // A checked range is never {0, 0}, so it cannot be mistaken for the whole Song, and both ends
    // lie within the Song.
    return SongSpan{std::int32_t(from), std::int32_t(to)};
}

SongSpan sectionSpan(const std::string& name, const Project& project) {
    const int marker = markerNamed(project, name);
    if (marker < 0) {
        std::vector<std::string> names;
        // The stored count is capped at the array's size, so a count that is too large cannot lead
        // the loop past the Markers.
        for (int i = 0; i < std::min<int>(project.markerCount, kMaxMarkers); ++i)
            names.push_back(nameText(project.markers[std::size_t(i)].name));
        std::string hint = didYouMean(name, names);
        if (hint.empty())
            hint = names.empty() ? "The project has no Markers: use --range FROM:TO" : "Markers: " + joined(names);
        throw Failure("unknown_section", "No Marker named " + shownInput(name), hint, kExitInvalid);
    }
    std::int64_t begin = 0, end = 0;
    sectionAt(project, project.markers[std::size_t(marker)].at, begin, end);
    // The section is made at least one Step long. An empty span would make renderToTempWav render
    // the whole Song instead.
    return SongSpan{std::int32_t(begin), std::int32_t(std::max(end, begin + 1))};
}

// Fills frames [from, to) in blocks of at most kRenderBlockFrames. The buffers must already hold
// `to` frames. The engine is not told the position, so successive calls have to continue where the
// last one ended.
void renderInto(Engine& engine, analysis::Audio& audio, std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t at = from; at < to;) {
        const auto n = std::uint32_t(std::min<std::uint64_t>(to - at, kRenderBlockFrames));
        engine.render(audio.left.data() + at, audio.right.data() + at, n);
        at += n;
    }
}

}  // namespace

bool isProjectSource(const std::string& input) {
    if (input == "@app") return true;
    const std::string extension = std::filesystem::path(input).extension().string();
    // The name alone is enough here, before the file is looked at; the comparison is
    // case-sensitive. Other names are judged by their first eight bytes, and a file shorter than
    // that is not a project.
    if (extension == ".tarvel" || extension == ".json") return true;
    if (!isRegularFile(input)) return false;
    std::ifstream in(input, std::ios::binary);
    char head[8];
    if (!in || !in.read(head, sizeof head)) return false;
    // The buffer has no closing zero, so the length is passed along.
    return std::string(head, 8) == "KELVOPRJ";
}

bool hasSpanOption(const std::map<std::string, std::string>& options) {
    return options.count("range") > 0 || options.count("section") > 0;
}

SongSpan songSpan(const Args& args, const Project& project) {
    const auto range = args.options.find("range");
    const auto section = args.options.find("section");
    if (range != args.options.end() && section != args.options.end())
        throw usageError("--range or --section, not both", "");
    if (range != args.options.end()) return rangeSpan(range->second, project);
    if (section != args.options.end()) return sectionSpan(section->second, project);
    return SongSpan{};
}

std::int32_t requireSong(const Project& project) {
    const std::uint32_t end = songEnd(project);
    if (end == 0)
        throw Failure("empty_song", "The Song has no Clips: nothing plays",
                      "Place a Pattern with a Clip (\"patterns\" and \"clips\" in the spec)", kExitInvalid);
    return std::int32_t(end);
}

analysis::Audio renderOffline(const Project& project, SongSpan span, int loops, const Library& library,
                              double tailSeconds) {
    const int passes = std::clamp(loops, 1, kMaxExportLoops);
    // A tail that is not a number of seconds within 0..12 would reach the integer conversion.
    const double tail = std::isfinite(tailSeconds) ? std::clamp(tailSeconds, 0.0, kMaxTailSeconds) : 0.0;
    // The ends are subtracted as doubles, which cannot overflow, and a reversed span counts as no
    // steps.
    const double steps = std::max(0.0, double(span.to) - double(span.from));
    // A Step is a quarter of a beat. 64 Steps at 120 bpm last 64 * 60 / 480 = 8 s, which is 384000
    // frames per pass at 48 kHz.
    const double playedExact = std::floor(passes * steps * 60.0 / (double(project.bpm) * 4.0) * kRenderRate);
    const double tailExact = std::trunc(tail * kRenderRate);
    // The limit is checked on the doubles, because converting a value too large for the integer
    // type is undefined. The negated form also refuses the infinity or NaN that a tempo of 0 would
    // give.
    if (!(playedExact + tailExact <= double(kMaxOfflineFrames)))
        throw Failure("render_failed", "The render would last longer than 60 minutes", "", kExitInternal);
    const auto played = std::uint64_t(playedExact);
    const std::uint64_t total = played + std::uint64_t(tailExact);

    auto engine = std::make_unique<Engine>(double(kRenderRate));
    library.loadInto(*engine, project, nullptr);
    if (!engine->submitProject(project))
        throw Failure("render_failed", "The engine rejected the project", "", kExitInternal);
    // The loop covers exactly the span, so playing on for `played` frames goes round it `passes`
    // times.
    engine->setLoop(Engine::Loop{.enabled = true, .begin = span.from, .end = span.to});
    engine->playFrom(span.from);

    analysis::Audio audio;
    audio.left.assign(total, 0.0f);
    audio.right.assign(total, 0.0f);
    // Playback stops before the last pass ends. Otherwise it would wrap to the span's start, and
    // the notes there would sound into the tail. With two frames or fewer the pause comes at once.
    const std::uint64_t beforePause = played > 2 ? played - 2 : 0;
    renderInto(*engine, audio, 0, beforePause);
    engine->setPlaying(false);
    renderInto(*engine, audio, beforePause, total);

    fadeOutEnd(audio);
    return audio;
}

void fadeOutEnd(analysis::Audio& audio) {
    const std::size_t total = std::min(audio.left.size(), audio.right.size());
    // 960 frames are 20 ms at 48 kHz. A shorter render fades over its whole length and starts
    // below full level: with 480 frames the first gain is 479 / 959, about 0.5.
    const std::size_t faded = std::min<std::size_t>(total, 960);
    for (std::size_t k = total - faded; k < total; ++k) {
        const auto gain = float(double(total - 1 - k) / 959.0);
        audio.left[k] *= gain;
        audio.right[k] *= gain;
    }
}

void selectTracks(Project& project, const std::vector<int>& tracks, int pad) {
    // A Pad is singled out by setting the level of the other Pads to 0; its own level stays as the
    // project has it. With several Tracks or a Pad out of range, no level changes.
    if (pad >= 0 && pad < kPadCount && tracks.size() == 1 && tracks[0] >= 0 && tracks[0] < kMaxTracks) {
        auto& levels = project.tracks[std::size_t(tracks[0])].drumLevel;
        for (int p = 0; p < kPadCount; ++p)
            if (p != pad) levels[std::size_t(p)] = 0;
    }
    if (tracks.empty()) return;
    for (int t = 0; t < kMaxTracks; ++t) {
        Track& track = project.tracks[std::size_t(t)];
        // Mute is written both ways, so a listed Track sounds even if the project had it muted.
        track.mute = std::find(tracks.begin(), tracks.end(), t) == tracks.end();
        track.solo = false;
    }
}

analysis::Audio renderToTempWav(const Project& project, const std::vector<int>& tracks, SongSpan span,
                                const std::string& tempDir, const Library& library, int loops, int pad,
                                double tailSeconds) {
    requireSong(project);
    // Mutes and levels are changed on a copy, so the caller's Project stays as it was loaded.
    // match and the other commands can go on using it after the render.
    auto copy = std::make_unique<Project>(project);
    selectTracks(*copy, tracks, pad);
    // Only a span with from < to takes this path; {0, 0} goes on to the export of the whole Song.
    if (span.from < span.to) return renderOffline(*copy, span, loops, library, tailSeconds);

    // The counter gives successive renders different names, so a later one does not overwrite an
    // earlier one in the same folder.
    const std::string path =
        (std::filesystem::path(tempDir) / ("render-" + std::to_string(renderCounter++) + ".wav")).string();
    std::string error;
    if (!exportWav(*copy, path, std::clamp(loops, 1, kMaxExportLoops), error, tailSeconds, &library))
        throw Failure("render_failed", "Render failed: " + error, "", kExitInternal);
    return analysis::readAudio(path);
}

}  // namespace kelvo::cli
