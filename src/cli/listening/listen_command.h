// The listen command: the whole listening battery on a reference, written into one folder with
// its notes (listen.md).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "analysis/audio.h"
#include "analysis/grid.h"
#include "cli/core/command.h"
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

// One bar of the fitted grid as the notes' bars table shows it.
struct ListenBar {
    double start = 0;     // s
    double level = 0;     // dB, rounded to 0.1
    double low = 0;       // dB below 250 Hz, rounded to 0.1
    double mid = 0;       // dB 250 Hz to 4 kHz, rounded to 0.1
    double high = 0;      // dB above 4 kHz, rounded to 0.1
    double centroid = 0;  // Hz, median of the frames that have one; 0 when none
    int onsets = 0;
};

// What listen.md is made from.
struct ListenNotes {
    std::string inputPath;  // as typed
    analysis::Grid grid;
    std::string key;
    double keyStrength = 0;
    std::vector<ListenBar> bars;
    json::Json chords;                  // the chords result, with its "rows"
    json::Json mixSteps;                // stepGridJson of the mix
    json::Json stems;                   // the kept stems
    std::string stemsNote;              // empty when there is none
    std::vector<std::string> pictures;  // file names, in drawing order
    std::string folder;
};

// The text of listen.md, without the line break the file writer adds.
std::string listenNotesText(const ListenNotes& notes);

// The jumps of a bar against the one before: "low +6 dB, brighter"; empty when nothing moved.
std::string barChangeText(const ListenBar& current, const ListenBar& previous);

// Where a stem plays, from its 10 ms frame levels and its length: whole seconds within 15 dB of
// the loudest second; less than half a second of it counts as the whole stem.
std::pair<double, double> playingStretch(const std::vector<float>& frameLevelDb, double lengthSeconds);

// The text value of the object's first member named `name`; "" when missing or not a text.
std::string stringMember(const json::Json& object, const std::string& name);

}  // namespace kelvo::cli
