// Length limits of the whole-recording measurements.
#include "cli/listening/audio_length.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "cli/core/failure.h"
#include "cli/project/sample_commands.h"

namespace kelvo::cli {

namespace {

// Reads an audio file for measurements that hold it whole, refusing it when it exceeds a limit
// given in minutes. Both public readers take the same path: openWithin checks the frame count the
// source announces, then readBlocks pulls fixed-size blocks, counts what really arrives and passes
// each block to a callback that stores it as stereo or as mono. Either check ends in refuse, so a
// caller gets the same failure whichever one trips.
std::size_t limitFrames(int maxMinutes) { return std::size_t(maxMinutes) * 60 * analysis::kAnalysisRate; }

// The hint depends on the exact command text: "sample import" alone gets the advice about Samples,
// so renaming that command means changing the comparison here too.
[[noreturn]] void refuse(const std::string& path, std::size_t frames, const std::string& command, int maxMinutes) {
    throw Failure("invalid_audio",
                  tooLongMessage(path, double(frames) / analysis::kAnalysisRate, command, maxMinutes),
                  command == "sample import" ? "Cut the file to the part to keep; a Sample holds at most 300 s"
                                             : "Cut the file to the part to measure; tarvel analyze reads any length",
                  kExitInvalid);
}

std::unique_ptr<analysis::AudioSource> openWithin(const std::string& path, const std::string& command,
                                                  int maxMinutes) {
    std::unique_ptr<analysis::AudioSource> source = openAudioFile(path);
    // Strictly greater, so a file of exactly the limit is read. A source that announces too few
    // frames passes here and is caught by the count in readBlocks.
    if (source->frameHint() > limitFrames(maxMinutes)) refuse(path, source->frameHint(), command, maxMinutes);
    return source;
}

// Reads every block through `take`; refuses as soon as the file proves longer than its header said.
template <class Take>
void readBlocks(analysis::AudioSource& source, const std::string& path, const std::string& command, int maxMinutes,
                Take take) {
    constexpr std::size_t kBlock = 65536;
    std::vector<float> left(kBlock), right(kBlock);
    std::size_t total = 0;
    try {
        for (std::size_t got; (got = source.read(left.data(), right.data(), kBlock)) > 0;) {
            total += got;
            // Checked before `take`, so the block that crosses the limit is never stored. The
            // length reported is then what has been read so far, not the whole file's.
            if (total > limitFrames(maxMinutes)) refuse(path, total, command, maxMinutes);
            take(left.data(), right.data(), got);
        }
    } catch (const Failure&) {
        // Lets the length refusal out with its own hint instead of the format hint given below.
        throw;
    } catch (const std::runtime_error& e) {
        throw Failure("invalid_audio", e.what(), "WAV works everywhere; MP3, AAC, AIFF and FLAC here", kExitInvalid);
    }
}

}  // namespace

std::string tooLongMessage(const std::string& path, double seconds, const std::string& command, int maxMinutes) {
    // Rounded down, so a started second does not count: 754.9 s becomes 754 and prints as "12:34".
    const long whole = std::lround(std::floor(seconds));
    char length[32];
    std::snprintf(length, sizeof length, "%ld:%02ld", whole / 60, whole % 60);
    return path + ": " + length + " of audio; " + command + " reads at most " + std::to_string(maxMinutes) +
           (maxMinutes == 1 ? " minute" : " minutes");
}

analysis::Audio readAudioWithin(const std::string& path, const std::string& command, int maxMinutes) {
    std::unique_ptr<analysis::AudioSource> source = openWithin(path, command, maxMinutes);
    analysis::Audio audio;
    // A block to spare: the read that finds the end then needs no larger buffer.
    audio.left.reserve(source->frameHint() + 65536);
    audio.right.reserve(source->frameHint() + 65536);
    readBlocks(*source, path, command, maxMinutes, [&](const float* l, const float* r, std::size_t n) {
        audio.left.insert(audio.left.end(), l, l + n);
        audio.right.insert(audio.right.end(), r, r + n);
    });
    return audio;
}

std::vector<float> readMonoWithin(const std::string& path, const std::string& command, int maxMinutes) {
    std::unique_ptr<analysis::AudioSource> source = openWithin(path, command, maxMinutes);
    std::vector<float> mono;
    mono.reserve(source->frameHint() + 65536);
    readBlocks(*source, path, command, maxMinutes, [&](const float* l, const float* r, std::size_t n) {
        // Halving the sum keeps two full-scale channels within full scale: 1.0 and 1.0 give 1.0,
        // not 2.0.
        for (std::size_t i = 0; i < n; ++i) mono.push_back((l[i] + r[i]) * 0.5f);
    });
    return mono;
}

}  // namespace kelvo::cli
