// The listen command: the whole listening battery on a reference, written into one folder with
// its notes (listen.md).
#pragma once

#include <string>

#include "analysis/audio.h"
#include "cli/command.h"
#include "files/json.h"

namespace kelvo::cli {

// The handler of `listen`.
json::Json runListen(const Args& args);

// Runs the battery on `audio` (read from `inputPath`, as typed) into `folder`, created with its
// parents: analysis.json, chords.json, the spectrograms, the stems (when `separate`), stems.json
// and listen.md. Fills `result` with {dir, files, grid, bars, key, stems, stems_note} and hands
// the text of listen.md back in `listenText`. `args` gives --downbeat; `tempo` is 0 for automatic.
void writeListenFolder(json::Json& result, const analysis::Audio& audio, const std::string& inputPath,
                       const std::string& folder, const Args& args, bool separate, std::string& listenText,
                       double tempo);

// The text value of the object's first member named `name`; "" when missing or not a text.
std::string stringMember(const json::Json& object, const std::string& name);

}  // namespace kelvo::cli
