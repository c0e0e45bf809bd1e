// The command line's side of the sample Library and of rendered WAV files: audio-file input, the
// process-wide Library, and the length and levels of a written render.
#pragma once

#include <memory>
#include <string>

#include "analysis/audio.h"
#include "audio/library.h"
#include "cli/core/command.h"
#include "files/json.h"
#include "model/project.h"

namespace kelvo::cli {

// "not_found" (4) when nothing is at the path; "invalid_audio" (3) when the reader refuses it.
analysis::Audio readAudioFile(const std::string& path);
// The same file as a source read in pieces, with readAudioFile's failures for what the header shows.
std::unique_ptr<analysis::AudioSource> openAudioFile(const std::string& path);

// The command line's Library, opened on first use from --library or the default folder and kept
// for the life of the process. "read_failed" (4) when its index cannot be read.
Library& openLibrary(const Args& args);

struct WavMeasure {
    double seconds = 0;
    double peak = 0;  // linear, 1 for full scale
    double rms = 0;   // linear, over both channels
};

// A render as our writers write it: a 44-byte header, then 24-bit little-endian stereo at 48 kHz.
// The header is not parsed. Throws readTextFile's error when the file cannot be read.
WavMeasure measureWav(const std::string& path);
// The same of a file's bytes held in memory.
WavMeasure measureWavBytes(const std::string& bytes);

// {wav, seconds (3 decimals), peak_dbfs, rms_dbfs (0.1 dB, -200 for silence)}.
json::Json addWavSummary(const std::string& path, const WavMeasure& measure);

// The Sample object: hash, name, root ("-" unpitched), tune_cents, pitched, created, file.
json::Json librarySampleJson(const LibraryEntry& entry, const Library& library);

// One warning sentence per SAMPLER Track that plays notes (a Clip over a Pattern with notes, not
// muted or left out by a solo) but has no Sample, so it renders silence.
json::Json samplerWarnings(const Project& project);

json::Json runSampleImport(const Args& args);
json::Json runSampleList(const Args& args);

}  // namespace kelvo::cli
