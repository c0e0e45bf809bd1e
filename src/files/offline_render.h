// The offline render of a Song into any audio sink, and the 24-bit WAV sink with the WAV export.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "files/audio_sink.h"
#include "model/project.h"
#include "platform/atomic_file.h"

namespace kelvo {

class Library;

inline constexpr std::uint32_t kRenderRate = 48000;
inline constexpr std::uint32_t kRenderBlockFrames = 256;
inline constexpr double kMaxTailSeconds = 12;
inline constexpr int kMaxExportLoops = 64;
// The closing fade reaches 0 on the final frame, starting this many frames before it.
inline constexpr std::uint32_t kExportFadeFrames = 959;
// 36 + data size must fit the RIFF size field: at most 715,827,876 frames (about 4 h 8 min).
inline constexpr std::uint64_t kWavMaxDataBytes = 4294967259ull;

// The frame counts of a render, as renderSong computes them.
struct RenderLength {
    std::uint64_t songFrames = 0;  // every pass of the Song
    std::uint64_t passFrames = 0;  // one pass
    std::uint64_t tailFrames = 0;  // after the transport stops
    std::uint64_t total() const { return songFrames + tailFrames; }
};

// Song steps x loops and the tail in frames at 48 kHz; no checks of the inputs.
RenderLength renderLength(std::uint32_t songSteps, float bpm, int loops, double tailSeconds);

// One block of an export as it leaves the engine: the closing fade over the last 960 frames of
// the whole render (frame `position` of `total`), then clamped to -1..1. Throws "Non-finite audio
// during export" for an infinite or NaN product.
void finishExportBlock(float* left, float* right, std::uint32_t frames, std::uint64_t position, std::uint64_t total);

// Writes a 24-bit stereo RIFF/WAVE file with a 44-byte header, atomically: the destination is
// untouched until finish() succeeds, and destroying an unfinished sink removes the temporary file.
class WavSink final : public AudioSink {
public:
    explicit WavSink(std::string path) : path_(std::move(path)) {}

    // Checks the size, creates the temporary file and writes the header for `totalFrames`.
    void open(std::uint32_t sampleRate, std::uint64_t totalFrames) override;
    // Samples are expected within -1..1 (renderSong guarantees it; anything else is clamped).
    void write(const float* left, const float* right, std::uint32_t frames) override;
    // Flush, sync, close, rename over the destination, folder sync.
    void finish() override;

    // The written samples as a reader gets them back (24-bit, full scale 1), measured as they
    // were written, so no one reads a long file back for them.
    std::uint64_t framesWritten() const { return frames_; }
    double peak() const { return peak_; }
    double sumOfSquares() const { return squares_; }  // both channels
    // The errno of the failed file step (creating, writing or completing the file), else 0: a
    // full disk is a failed write, not a failed render.
    int writeError() const { return writeError_; }

private:
    // Records the errno of a file step that is failing; EIO when the step left none.
    void noteWriteError();

    std::string path_;
    int writeError_ = 0;
    std::uint64_t frames_ = 0;
    double peak_ = 0, squares_ = 0;
    std::unique_ptr<AtomicFile> out_;
    std::array<std::uint8_t, kRenderBlockFrames * 6> buffer_{};
};

// Renders the Song `loops` times (1..64) and then `tailSeconds` (0..12) of tail by an Engine of its
// own on the caller's thread, feeding `sink` in blocks of at most 256 frames. The Project's
// Samples come from `library` when one is given. True after the sink was opened, fed exactly the
// announced frames and finished; false with `error` set otherwise (the sink is not finished then).
bool renderSong(const Project& project, int loops, AudioSink& sink, std::string& error, double tailSeconds,
                const Library* library = nullptr);

// renderSong into a WavSink at `path`. A failed export leaves an earlier file at `path` as it was.
bool exportWav(const Project& project, const std::string& path, int loops, std::string& error, double tailSeconds,
               const Library* library = nullptr);

}  // namespace kelvo
