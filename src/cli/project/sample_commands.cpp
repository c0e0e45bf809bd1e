// Audio-file input, the command line's Library and the measure of a written render.
#include "cli/project/sample_commands.h"

#include <sys/stat.h>

#include <cmath>
#include <memory>

#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/listening/audio_length.h"
#include "model/names.h"
#include "model/project.h"
#include "model/registry.h"

namespace kelvo::cli {

namespace {

// Kept until the process ends; the MCP server's later commands reuse it as it is.
std::unique_ptr<Library>& cliLibrary() {
    // Starts out null and is returned by reference, so openLibrary can fill it on first use.
    static std::unique_ptr<Library> library;
    return library;
}

// scale is the inverse of the step: 1.2346 with scale 1000 becomes 1235 / 1000 = 1.235.
double roundedTo(double value, double scale) { return std::round(value * scale) / scale; }

// Zero has no logarithm, so silence is reported as -200. A linear 0.5 gives -6.02, rounded to
// -6.0.
double dbfs(double linear) { return linear > 0 ? roundedTo(20 * std::log10(linear), 10) : -200; }

// Notes count only if a clip on the track uses their pattern, so a pattern that was written but
// never placed does not make the track sound. Both loops stop at the array capacity as well as at
// the stored count, which keeps a wrong count from indexing past the end.
bool playsNotes(const Project& project, int track) {
    for (int c = 0; c < project.clipCount && c < kMaxClips; ++c) {
        const Clip& clip = project.clips[std::size_t(c)];
        if (clip.track != track) continue;
        for (int n = 0; n < project.noteCount && n < kMaxNotes; ++n) {
            const PatternNote& note = project.notes[std::size_t(n)];
            if (note.track == track && note.pattern == clip.pattern && note.note.velocity > 0) return true;
        }
    }
    return false;
}

}  // namespace

analysis::Audio readAudioFile(const std::string& path) {
    struct stat status;
    // Checked before decoding so that a missing file gives not_found rather than invalid_audio.
    if (::stat(path.c_str(), &status) != 0) throw fileError("not_found", "No such file: " + path, "");
    try {
        return analysis::readAudio(path);
    } catch (const std::runtime_error& e) {
        throw Failure("invalid_audio", e.what(), "WAV works everywhere; MP3, AAC, AIFF and FLAC here", kExitInvalid);
    }
}

// Gives the same two errors as readAudioFile, but hands the caller ownership of an open source.
// Only failures while opening are translated here; what is thrown by later reads reaches the
// caller as it is.
std::unique_ptr<analysis::AudioSource> openAudioFile(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) throw fileError("not_found", "No such file: " + path, "");
    try {
        return analysis::openAudio(path);
    } catch (const std::runtime_error& e) {
        throw Failure("invalid_audio", e.what(), "WAV works everywhere; MP3, AAC, AIFF and FLAC here", kExitInvalid);
    }
}

Library& openLibrary(const Args& args) {
    std::unique_ptr<Library>& library = cliLibrary();
    // Once a Library is open, --library is no longer looked at: the first command in the process
    // settles the folder.
    if (library) return *library;
    const auto given = args.options.find("library");
    library = std::make_unique<Library>(given != args.options.end() ? given->second : Library::defaultDirectory());
    std::string message;
    if (!library->reload(message)) throw fileError("read_failed", "Cannot read the Library: " + message, "");
    return *library;
}

WavMeasure measureWav(const std::string& path) { return measureWavBytes(readTextFile(path)); }

// Assumes a 44-byte header followed by stereo 24-bit frames at 48000 Hz, and does not check the
// header. Give it only bytes with that layout, or the figures will be meaningless.
WavMeasure measureWavBytes(const std::string& bytes) {
    WavMeasure measure;
    // Less than one whole frame returns the default measure, which also keeps the RMS division
    // below from dividing by zero.
    if (bytes.size() < 44 + 6) return measure;
    // A frame is two channels of three bytes; an incomplete frame at the end is dropped by the
    // integer division.
    const std::size_t frames = (bytes.size() - 44) / 6;
    double peak = 0, sum = 0;
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data()) + 44;
    for (std::size_t i = 0; i < frames * 2; ++i, at += 3) {
        const auto raw = std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16);
        // Shifting left by 8 puts the 24-bit sign into bit 31, and shifting back extends it. Bytes
        // FF FF FF become -1, and 00 00 80 becomes -8388608, which scales to -1.0.
        const double value = double(std::int32_t(raw << 8) >> 8) / 8388608.0;
        peak = std::max(peak, std::fabs(value));
        sum += value * value;
    }
    measure.seconds = double(frames) / 48000.0;
    measure.peak = peak;
    // Both channels are pooled into one mean, hence frames * 2.
    measure.rms = std::sqrt(sum / double(frames * 2));
    return measure;
}

json::Json addWavSummary(const std::string& path, const WavMeasure& measure) {
    json::Json result = json::Json::object();
    result.set("wav", path);
    result.set("seconds", roundedTo(measure.seconds, 1000));
    result.set("peak_dbfs", dbfs(measure.peak));
    result.set("rms_dbfs", dbfs(measure.rms));
    return result;
}

json::Json librarySampleJson(const LibraryEntry& entry, const Library& library) {
    json::Json sample = json::Json::object();
    sample.set("hash", sample::hex(entry.hash));
    sample.set("name", entry.name);
    // Samples without a detected pitch show "-" instead of a root note, whatever entry.root holds.
    std::string root = "-";
    if (entry.pitched) {
        char buffer[8] = {};
        if (const param::Info* row = param::find("sample_root"))
            param::format(*row, float(entry.root), buffer, int(sizeof buffer), nullptr, -1);
        root = buffer;
    }
    sample.set("root", root);
    sample.set("tune_cents", roundedTo(double(entry.tune), 100));
    sample.set("pitched", entry.pitched);
    sample.set("created", entry.added);
    sample.set("file", library.path(entry.hash));
    return sample;
}

json::Json runSampleImport(const Args& args) {
    const std::string& file = args.positionals.at(0);
    const std::vector<float> mono = readMonoWithin(file, "sample import");
    sample::ProcessOptions options;
    // At 48000 Hz the margin of 0.01 s is 480 samples and the fade of 0.003 s is 144.
    // --keep-silence turns off only the trim; the other settings still apply.
    options.trim = args.flags.count("keep-silence") == 0;
    options.thresholdDb = -50;
    options.marginSeconds = 0.01f;
    options.fadeSeconds = 0.003f;
    options.normalizeDb = -1;
    options.detect = true;
    const sample::Processed processed = sample::process(mono.data(), mono.size(), 48000, options);
    // Stops before the Library is opened, so a silent recording adds nothing to it.
    if (processed.samples.empty())
        throw Failure("invalid_audio", "Nothing above -50 dBFS in " + file, "Record louder, or pass --keep-silence",
                      kExitInvalid);
    const auto given = args.options.find("name");
    Name16 field{};
    // The name goes through the fixed-size Name16 field and back, so the Library receives the name
    // as that field can hold it, not the raw option or file stem.
    setName(field, given != args.options.end() ? given->second : stemOf(file));
    const std::string name = nameText(field);
    Library& library = openLibrary(args);
    // Must be read before add, since afterwards the hash would be found in either case.
    const bool fresh = library.find(processed.hash) == nullptr;
    LibraryEntry entry;
    entry.root = 60;
    std::string message;
    if (!library.add(processed, name, entry, message))
        throw fileError("write_failed", "Cannot add to the Library: " + message, "");
    json::Json result = librarySampleJson(entry, library);
    // Counts the processed samples, so after a trim the length can be shorter than that of the
    // source file.
    const std::size_t frames = processed.samples.size();
    result.set("frames", frames);
    result.set("seconds", roundedTo(double(frames) / 48000.0, 1000));
    result.set("new", fresh);
    return result;
}

json::Json runSampleList(const Args& args) {
    Library& library = openLibrary(args);
    json::Json samples = json::Json::array();
    for (const LibraryEntry& entry : library.entries()) samples.append(librarySampleJson(entry, library));
    json::Json result = json::Json::object();
    result.set("directory", library.directory());
    result.set("samples", std::move(samples));
    return result;
}

json::Json samplerWarnings(const Project& project) {
    json::Json warnings = json::Json::array();
    const int count = activeTrackCount(project);
    bool anySolo = false;
    // Needs its own pass: a solo on a later track also silences the earlier ones.
    for (int t = 0; t < count; ++t) anySolo = anySolo || project.tracks[std::size_t(t)].solo;
    for (int t = 0; t < count; ++t) {
        const Track& track = project.tracks[std::size_t(t)];
        if (track.kind == std::uint8_t(TrackKind::DRUMS) || track.engine != std::uint8_t(SynthKind::SAMPLER)) continue;
        // Tracks that are muted, or left out by another track's solo, are silent by choice and get
        // no warning.
        if (!sample::isZero(track.sampleHash) || track.mute || (anySolo && !track.solo)) continue;
        if (!playsNotes(project, t)) continue;
        warnings.append("Track " + std::to_string(t) + " is a SAMPLER with no Sample and renders silence");
    }
    return warnings;
}

}  // namespace kelvo::cli
