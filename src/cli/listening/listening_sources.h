// What turns a project into sound for the listening commands: project or audio input, the Song span
// of --range or --section, and the private offline renders at 48 kHz.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analysis/audio.h"
#include "audio/library.h"
#include "cli/core/command.h"
#include "model/project.h"

namespace kelvo::cli {

// Song steps [from, to); {0, 0} is the whole Song.
struct SongSpan {
    std::int32_t from = 0;
    std::int32_t to = 0;
};

// "@app", a ".tarvel" or ".json" name, or a file that begins with the project signature.
bool isProjectSource(const std::string& input);

// Whether "range" or "section" was given, whatever its value.
bool hasSpanOption(const std::map<std::string, std::string>& options);

// Resolves --range FROM:TO or --section NAME against the Song; {0, 0} when neither is given.
SongSpan songSpan(const Args& args, const Project& project);

// The Song's end step; "empty_song" (3) for a Song without Clips.
std::int32_t requireSong(const Project& project);

// Longest offline render kept in memory: the analysis input's limit of 60 minutes.
inline constexpr std::uint64_t kMaxOfflineFrames = analysis::kMaxAudioFrames;

// Plays the span `loops` times (clamped to 1..64) by a private engine, pauses two frames before
// the played length and renders `tailSeconds` more; faded over the last 960 frames, not clamped.
// "render_failed" (1) when the engine refuses the Project or the render would exceed 60 minutes.
analysis::Audio renderOffline(const Project& project, SongSpan span, int loops, const Library& library,
                              double tailSeconds);

// The span render's closing fade: frame k of the last min(total, 960) is scaled by
// (total - 1 - k) / 959, so the last frame is silent and a render of 960 frames or more starts
// its fade at full level.
void fadeOutEnd(analysis::Audio& audio);

// Only the listed Tracks sound (muted or not before; solo cleared on all 16); with exactly one
// Track and `pad` 0..7, only that Pad of it. An empty list changes nothing.
void selectTracks(Project& project, const std::vector<int>& tracks, int pad);

// The render every listening command uses: `tracks` (empty for all) sound and the others are muted;
// with one Track and `pad` 0..7 only that Pad of it. A span renders offline, the whole Song goes
// through the WAV export into tempDir ("render-N.wav") and is read back.
analysis::Audio renderToTempWav(const Project& project, const std::vector<int>& tracks, SongSpan span,
                                const std::string& tempDir, const Library& library, int loops, int pad,
                                double tailSeconds);

}  // namespace kelvo::cli
