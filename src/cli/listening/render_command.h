// The render command: a project or spec to a 48 kHz 24-bit WAV, with optional stems.
#pragma once

#include <string>

#include "cli/core/command.h"
#include "cli/listening/listening_sources.h"
#include "files/json.h"
#include "model/project.h"

namespace kelvo::cli {

// What every file of one render command is rendered with.
struct RenderSettings {
    const Args& args;  // --force and --library
    SongSpan span;     // from < to: that span looped; otherwise the whole Song
    int passes = 1;    // 1..64
    double tail = 12;  // seconds, 0..12
};

// The handler of `render`.
json::Json runRender(const Args& args);

// Renders `project` into the WAV file at `path` (refused when it exists unless --force) and sets
// `result` to {wav, seconds, peak_dbfs, rms_dbfs} of the written file.
void writeRenderWav(json::Json& result, const RenderSettings& settings, const Project& project,
                    const std::string& path);

// A span render as a whole WAV file image: 44-byte header, then 24-bit stereo; non-finite samples
// are written as 0 and the rest clamped to -1..1.
std::string spanWavBytes(const analysis::Audio& audio);

}  // namespace kelvo::cli
