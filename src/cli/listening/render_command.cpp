// The render command: the mix, the missing Samples and the stems of a project or spec.
#include "cli/listening/render_command.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/output_folder.h"
#include "cli/core/shared_routines.h"
#include "cli/project/sample_commands.h"
#include "files/audio_sink.h"
#include "files/offline_render.h"
#include "model/defaults.h"
#include "model/names.h"
#include "platform/atomic_file.h"

namespace kelvo::cli {

namespace {

// Least significant byte first, as WAV requires: 48000 is 0xBB80 and becomes 80 BB 00 00. It
// overwrites bytes in place, so out must already reach to at + 4.
void putU32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = char(std::uint8_t(v >> (8 * i)));
}

void putU16(std::string& out, std::size_t at, std::uint32_t v) {
    out[at] = char(std::uint8_t(v));
    out[at + 1] = char(std::uint8_t(v >> 8));
}

// "5-lead-line.wav" for Track 5 named LEAD LINE.
std::string stemFileName(int track, const std::string& name) {
    // The Track number in front keeps the files of two Tracks with the same name apart.
    std::string word = name;
    // std::tolower is undefined for negative values, which a plain char can hold, hence the
    // unsigned cast.
    for (char& c : word) c = c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    return std::to_string(track) + "-" + word + ".wav";
}

// Lists Samples that the library does not hold. runRender adds the list to its result after the
// mix is written, so a missing Sample is reported and does not stop the command here.
json::Json missingSamples(const Project& project, const Library& library) {
    json::Json missing = json::Json::array();
    for (int t = 0; t < activeTrackCount(project); ++t) {
        const Track& track = project.tracks[std::size_t(t)];
        if (track.kind == std::uint8_t(TrackKind::DRUMS) || track.engine != std::uint8_t(SynthKind::SAMPLER)) continue;
        // A zero hash is skipped before the lookup, so what remains is a Track that names a Sample
        // the library lacks.
        if (sample::isZero(track.sampleHash) || library.find(track.sampleHash) != nullptr) continue;
        json::Json entry = json::Json::object();
        entry.set("track", t);
        entry.set("hash", sample::hex(track.sampleHash));
        entry.set("name", nameText(track.sampleName));
        missing.append(std::move(entry));
    }
    return missing;
}

}  // namespace

// The size is known in advance, so the image is allocated once and filled in: 100 frames give 44 +
// 600 = 644 bytes.
std::string spanWavBytes(const analysis::Audio& audio) {
    const std::size_t frames = audio.left.size();
    std::string out(44 + frames * 6, '\0');
    out.replace(0, 4, "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 644 bytes in all gives 636 here.
    putU32(out, 4, std::uint32_t(36 + frames * 6));
    out.replace(8, 8, "WAVEfmt ");
    // A 16-byte format chunk: format 1 (integer PCM), 2 channels, 48000 frames a second, 48000 * 6
    // = 288000 bytes a second, 6 bytes a frame, 24 bits a sample. The values are fixed, so the
    // audio must already be at 48 kHz.
    putU32(out, 16, 16);
    putU16(out, 20, 1);
    putU16(out, 22, 2);
    putU32(out, 24, 48000);
    putU32(out, 28, 288000);
    putU16(out, 32, 6);
    putU16(out, 34, 24);
    out.replace(36, 4, "data");
    putU32(out, 40, std::uint32_t(frames * 6));
    std::size_t at = 44;
    for (std::size_t i = 0; i < frames; ++i) {
        // The left channel sets the number of frames; a shorter right channel is filled up with
        // silence.
        const float right = i < audio.right.size() ? audio.right[i] : 0.0f;
        for (const float sample : {audio.left[i], right}) {
            // The unsigned cast keeps the two's complement bits for the shifts below, so a value
            // of -1 is stored as FF FF FF.
            const auto value = std::uint32_t(std::isfinite(sample) ? pcm24(sample) : 0);
            out[at++] = char(std::uint8_t(value));
            out[at++] = char(std::uint8_t(value >> 8));
            out[at++] = char(std::uint8_t(value >> 16));
        }
    }
    return out;
}

// A span is rendered into memory and written in one go; the whole Song is streamed through a sink.
// The mix and each stem come through here, so both follow the same rules.
void writeRenderWav(json::Json& result, const RenderSettings& settings, const Project& project,
                    const std::string& path) {
    // Both path checks come before the rendering, so a refused path costs no render time.
    refuseOverwrite(path, settings.args.flags.count("force") > 0);
    requireOutputPath(path);
    Library& library = openLibrary(settings.args);
    if (settings.span.from < settings.span.to) {
        const analysis::Audio audio = renderOffline(project, settings.span, settings.passes, library, settings.tail);
        // The same bytes are written and then measured, so the summary describes the file after
        // its conversion to 24 bits.
        const std::string bytes = spanWavBytes(audio);
        // Through a temporary beside it, as the whole Song: a kill or a full disk keeps the old file.
        const AtomicWrite written = writeAtomically(path, bytes.data(), bytes.size());
        if (written.failed != AtomicWrite::Step::Done) {
            refuseIfTaken(path);
            throw fileError("write_failed", "Cannot write " + path + ": " + systemError(written.error), "");
        }
        result = addWavSummary(path, measureWavBytes(bytes));
    } else {
        // Measured by the sink as it writes: reading a long render back would hold it whole.
        WavSink sink(path);
        std::string error;
        if (!renderSong(project, settings.passes, sink, error, settings.tail, &library)) {
            // A write error in the sink tells a disk problem from a failure of the rendering
            // itself, which is reported as an internal error.
            if (sink.writeError() != 0) {
                refuseIfTaken(path);
                throw fileError("write_failed", "Cannot write " + path + ": " + systemError(sink.writeError()), "");
            }
            throw Failure("render_failed", "Render failed: " + error, "", kExitInternal);
        }
        WavMeasure measure;
        const std::uint64_t frames = sink.framesWritten();
        // Without frames the measure keeps its initial values, which avoids dividing by zero.
        if (frames > 0) {
            measure.seconds = double(frames) / 48000.0;
            measure.peak = sink.peak();
            // Each frame holds two samples, hence the doubling: a sum of squares of 24000 over
            // 48000 frames gives sqrt(24000 / 96000) = 0.5.
            measure.rms = std::sqrt(sink.sumOfSquares() / double(frames * 2));
        }
        result = addWavSummary(path, measure);
    }
}

// Writes the mix first, then adds the range, the missing Samples and the warnings to its summary,
// and at the end renders the stems from copies of the project.
json::Json runRender(const Args& args) {
    const std::string input = args.positionals.size() > 0 ? args.positionals[0] : "";
    const std::string out = args.positionals.size() > 1 ? args.positionals[1] : "";
    const std::unique_ptr<Project> project = loadInput(input);
    const int passes = int(intOption(args, "loops", 1, 1, kMaxExportLoops));
    const double tail = numberOption(args, "tail", kMaxTailSeconds, 0, kMaxTailSeconds);
    requireSong(*project);
    // Shared by the mix and the stems, so all of them have the same span, passes and tail. It
    // holds args by reference, which must outlive it.
    const RenderSettings settings{.args = args, .span = songSpan(args, *project), .passes = passes, .tail = tail};
    // The stems folder is made before the mix is written, so a path that cannot be one refuses the
    // whole command; a failure later takes the folder back.
    const auto stems = args.options.find("stems");
    std::optional<OutputFolder> stemsFolder;
    if (stems != args.options.end()) {
        // writeRenderWav makes the same two checks, but only after the folder would exist; here a
        // refused mix path stops the command before that.
        refuseOverwrite(out, args.flags.count("force") > 0);
        requireOutputPath(out);
        stemsFolder.emplace(stems->second);
    }

    json::Json result;
    writeRenderWav(result, settings, *project, out);
    if (settings.span.from < settings.span.to) {
        json::Json range = json::Json::object();
        range.set("from", settings.span.from);
        range.set("to", settings.span.to);
        result.set("range", std::move(range));
    }
    json::Json missing = missingSamples(*project, openLibrary(args));
    if (!missing.items.empty()) result.set("missing_samples", std::move(missing));
    json::Json warnings = samplerWarnings(*project);
    if (!warnings.items.empty()) result.set("warnings", std::move(warnings));

    if (!stemsFolder) return result;
    const std::string folder = stems->second;
    json::Json list = json::Json::array();
    for (int i = 0; i < activeTrackCount(*project); ++i) {
        // Tracks without content get no file, so the track numbers in the list can have gaps.
        if (!trackHasContent(*project, i)) continue;
        // A fresh copy for each stem keeps the mute changes out of the project that the next stem
        // starts from.
        auto copy = std::make_unique<Project>(*project);
        // Goes over all track slots and clears each solo, so only Track i sounds. It is unmuted as
        // well, so a Track that is muted in the project still gets an audible stem.
        for (int t = 0; t < kMaxTracks; ++t) {
            copy->tracks[std::size_t(t)].mute = t != i;
            copy->tracks[std::size_t(t)].solo = false;
        }
        const std::string name = nameText(project->tracks[std::size_t(i)].name);
        const std::string path = stemsFolder->entry(stemFileName(i, name));
        json::Json stem;
        // Replaces the whole object with the file's summary, so track and name have to be set
        // after it.
        writeRenderWav(stem, settings, *copy, path);
        stem.set("track", i);
        stem.set("name", name);
        list.append(std::move(stem));
    }
    result.set("stems", std::move(list));
    // Reached only once all stems are written; an exception on the way skips it, and the folder is
    // not kept.
    stemsFolder->keep();
    return result;
}

}  // namespace kelvo::cli
