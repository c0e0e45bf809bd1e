// The options the listening commands share: the input (audio or a rendered project), the measured
// span, frequencies in Hz or note names, lists of seconds, and the beat grid fit.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "analysis/audio.h"
#include "analysis/features.h"
#include "analysis/grid.h"
#include "cli/core/command.h"
#include "cli/core/failure.h"
#include "model/project.h"

namespace kelvo::cli {

// The measured stretch of an Audio, with the grid fitted for it.
struct AnalysisSpan {
    double start = 0;  // s
    double end = 0;    // s
    bool hasGrid = false;
    analysis::Grid grid{};  // all zero when none was fitted
};

// The input audio: an audio file, or a project rendered into tempDir with --range, --section,
// --track, --pad and --library. `bpm` comes in as --bpm (0 when absent) and leaves as the tempo to
// use: a project's own when none was given. With `heldBy` (the command's name) a file is held only
// up to the length limit of audio_length.h.
analysis::Audio listeningInput(const Args& args, double& bpm, const std::string& tempDir,
                               const std::string& heldBy = "");

// --time A..B, or --from/--bars on the fitted grid; the grid is fitted for those or when wantGrid.
AnalysisSpan analysisSpan(const Args& args, const analysis::Audio& audio, bool wantGrid, double bpm);
// The same for audio known by its length, `measure` giving the grid's features only when a grid is
// fitted.
AnalysisSpan analysisSpan(const Args& args, double lengthSeconds, bool wantGrid, double bpm,
                          const std::function<analysis::Features()>& measure);

// A frequency option in Hz (10..20000) or as a note name like C#3; `fallback` when absent.
double frequencyOption(const Args& args, const std::string& name, double fallback);

// A comma-separated list of seconds (each at least 0), sorted; empty when absent.
std::vector<double> secondsListOption(const Args& args, const std::string& name);

// The pieces between separators, empty ones included.
std::vector<std::string> splitList(const std::string& text, char separator);

// analyze without a Score; its refusal becomes "invalid_audio" (3).
analysis::Features measuredFeatures(const analysis::Audio& audio, double bpm,
                                    analysis::AnalysisScope scope = analysis::AnalysisScope::all);
analysis::Features measuredFeatures(analysis::AudioSource& source, double bpm,
                                    analysis::AnalysisScope scope = analysis::AnalysisScope::all);

// fitGrid with --downbeat; every refusal becomes "invalid_audio" (3).
analysis::Grid fitBeatGrid(const analysis::Features& features, const Args& args, double bpm);

// The Track list of --track (empty without it) and the Pad of --pad (-1 without it), checked:
// a Pad needs one Drums Track.
struct TrackChoice {
    std::vector<int> tracks;
    int pad = -1;
};
TrackChoice trackChoice(const Args& args, const Project& project);

// An audio file that could not be read, as the command's failure.
inline Failure invalidAudio(const std::exception& error) {
    return Failure("invalid_audio", error.what(), "", kExitInvalid);
}

}  // namespace kelvo::cli
