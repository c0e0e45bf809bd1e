// The handlers of the first listening commands: analyze, grid, spectrogram, partials, character,
// pitch and chords.
#pragma once

#include "cli/core/command.h"
#include "files/json.h"

namespace kelvo::cli {

json::Json runAnalyze(const Args& args);
json::Json runGrid(const Args& args);
json::Json runSpectrogram(const Args& args);
json::Json runPartials(const Args& args);
json::Json runCharacter(const Args& args);
json::Json runPitch(const Args& args);
json::Json runChords(const Args& args);

}  // namespace kelvo::cli
