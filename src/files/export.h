// Export of a Song to audio files: the format table, the temporary output and the AIFF, FLAC, MP3
// and AAC sinks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "files/audio_sink.h"

namespace kelvo {

class Library;
struct Project;

enum class AudioFormat : uint8_t { WAV = 0, AIFF = 1, FLAC = 2, MP3 = 3, AAC = 4 };

struct AudioFormatInfo {
    AudioFormat format;
    const char* name;
    const char* extension;  // without the dot
    const char* detail;
};

inline constexpr int kAudioFormatCount = 5;

const std::array<AudioFormatInfo, kAudioFormatCount>& audioFormats();
// The row of `format`; the WAV row when no row matches.
const AudioFormatInfo& audioFormatInfo(AudioFormat format);

// The sink that writes `format` to `path` (AIFF, FLAC, MP3 or AAC); null for WAV, whose writer is
// the render's own, and for unknown values.
std::unique_ptr<AudioSink> makeExportSink(const std::string& path, AudioFormat format);

// Renders the Song into `path` in `format`: WAV through the render's own WAV writer, the others
// through their sinks. Loops (1..64), tail (0..12 s) and Library go to the render unchanged. False
// with `message` set on failure ("Unknown format" for a value outside the table, touching nothing).
bool exportAudio(const Project& project, const std::string& path, AudioFormat format, int loops, std::string& message,
                 double tailSeconds, const Library* library);

// A temporary file beside the destination, written through the descriptor mkstemp gave (never
// reopened by its path) and put in place by commitTempOutput. Destroying an uncommitted one removes
// the file.
struct TempOutput {
    std::string destination;
    std::string temporary;  // empty once renamed into place
    int descriptor = -1;    // open until commitTempOutput

    TempOutput() = default;
    TempOutput(const TempOutput&) = delete;
    TempOutput& operator=(const TempOutput&) = delete;
    ~TempOutput();
};

// Throws "Invalid destination path" or "Cannot create temporary output: " + the system's text.
std::unique_ptr<TempOutput> openTempOutput(const std::string& destination);
// Syncs and closes the file, renames it over the destination and syncs the folder. Throws "Output
// flush failed", "Output close failed" or "Cannot replace destination: " + the system's text.
void commitTempOutput(TempOutput& output);

// Largest total frame count a 24-bit stereo AIFF can hold: its FORM and SSND chunk sizes are 32 bits.
inline constexpr uint64_t kAiffMaxFrames = (0xFFFFFFFFull - 54) / 6;
// Largest total for an MP3 at `sampleRate`: the LAME tag counts the stream's bytes in 32 bits.
uint64_t mp3MaxFrames(uint32_t sampleRate);

}  // namespace kelvo
