// Project grid: one pass of each Track's Pattern as text, Drums a row per Pad, melodic note names.
#include "cli/listening/project_grid.h"

#include <algorithm>
#include <memory>
#include <string>

#include "analysis/spectrogram.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "model/arena.h"
#include "model/names.h"

namespace kelvo::cli {

namespace {

// Goes out with each result, so it has to change together with the cell rules in drumRow and
// melodicRow.
const char* const kLegend =
    "one Pattern per Track, one pass of its loop: one cell per Step, a space between beats, | between bars; "
    "Drums: X velocity > 100, x softer; melodic: note names, + for chords, - while a Note holds";

// One character per Step with gaps at beats and bars, so 20 Steps can read "X... x... X... x... |
// X...". hit is only ever set to true, so the caller starts it at false for each Pad. The Pad
// number is the index into a Step's notes.
std::string drumRow(const std::vector<Step>& steps, int pad, bool& hit) {
    std::string row;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        // The bar test has to come first, since each multiple of 16 is also a multiple of 4.
        if (s > 0 && s % 16 == 0) row += " | ";
        else if (s > 0 && s % 4 == 0) row += ' ';
        const int velocity = steps[s].notes[std::size_t(pad)].velocity;
        hit = hit || velocity > 0;
        // Velocity 0 means no hit, 1 to 100 gives x, and 101 upwards gives X.
        row += velocity == 0 ? '.' : (velocity <= 100 ? 'x' : 'X');
    }
    return row;
}

// Note names differ in width, so a space follows each Step here, not just each beat as in drumRow.
std::string melodicRow(const std::vector<Step>& steps, bool& any) {
    std::string row;
    // The first Step that the latest Notes no longer cover. The -1 makes Steps before the first
    // Note print as dots.
    long hold = -1;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        if (s > 0) row += s % 16 == 0 ? " | " : " ";
        std::string cell;
        int longest = 0;
        for (const Note& note : steps[s].notes) {
            // A velocity of 0 marks a slot without a Note, whatever its pitch says.
            if (note.velocity == 0) continue;
            if (!cell.empty()) cell += '+';
            cell += analysis::noteName(note.pitch, false);
            // In a chord the longest Note decides how far the dashes run.
            longest = std::max<int>(longest, note.length);
        }
        if (!cell.empty()) {
            any = true;
            row += cell;
            // Length counts 256 to a Step, rounded to the nearest Step and at least one. 192 gives
            // 320 / 256 = 1, so no dash follows. 640 gives 768 / 256 = 3, so a Note on Step 4
            // holds up to 7 and puts dashes on 5 and 6.
            hold = long(s) + std::max(1, (longest + 128) / 256);
        } else {
            row += long(s) < hold ? "-" : ".";
        }
    }
    return row;
}

}  // namespace

int trackPattern(const Project& project, int track, int id) {
    const int index = patternIndex(project, track, id);
    if (index >= 0 && project.patterns[std::size_t(index)].isFront == 0) return index;
    std::string ids;
    // Runs only for the error text. The second bound keeps the index below kMaxPatterns whatever
    // patternCount says.
    for (int i = 0; i < project.patternCount && i < kMaxPatterns; ++i) {
        const Pattern& pattern = project.patterns[std::size_t(i)];
        if (pattern.track != track || pattern.isFront != 0) continue;
        ids += (ids.empty() ? "" : ", ") + std::to_string(pattern.id);
    }
    throw Failure("unknown_pattern", "Track " + std::to_string(track) + " has no Pattern " + std::to_string(id),
                  ids.empty() ? "It has no Patterns: it has no Clips"
                              : "Its Patterns: " + ids + " (tarvel project inspect lists them)",
                  kExitInvalid);
}

// Reads the Steps of one pass through stepAt and lets drumRow or melodicRow turn them into text.
// Nothing is thrown here for a Track without a Pattern, so a caller with an id from outside checks
// it with trackPattern first.
json::Json patternRows(const Project& project, int track, int id) {
    json::Json tracks = json::Json::array();
    const int count = activeTrackCount(project);
    // A given Track makes this run once, for that Track alone; -1 walks all active Tracks.
    for (int t = track >= 0 ? track : 0; t < (track >= 0 ? track + 1 : count); ++t) {
        // This is a Pattern id, not the arena index that trackPattern returns. Without an id, the
        // Track's first Pattern is taken.
        const int pattern = id >= 0 ? id : firstPattern(project, t);
        const int length = pattern >= 0 ? patternLength(project, t, pattern) : 0;
        // A Track without a Pattern has length 0 and is left out, even when it was asked for by
        // number.
        if (length < 1) continue;
        std::vector<Step> steps(static_cast<std::size_t>(length));
        for (int s = 0; s < length; ++s) steps[std::size_t(s)] = stepAt(project, t, pattern, s);
        const Track& sound = project.tracks[std::size_t(t)];
        json::Json rows = json::Json::object();
        if (sound.kind == std::uint8_t(TrackKind::DRUMS)) {
            for (int p = 0; p < kPadCount; ++p) {
                bool hit = false;
                std::string row = drumRow(steps, p, hit);
                // Pads without a hit get no row. The number in front keeps two Pads with the same
                // name from sharing a key.
                if (hit) rows.set(std::to_string(p) + " " + padName(sound, p), std::move(row));
            }
        } else {
            bool any = false;
            std::string row = melodicRow(steps, any);
            if (any) rows.set("notes", std::move(row));
        }
        // The full listing drops Tracks whose Pattern has no Notes; a Track asked for by number
        // stays, with empty rows.
        if (track < 0 && rows.members.empty()) continue;
        json::Json entry = json::Json::object();
        entry.set("track", t);
        entry.set("name", nameText(sound.name));
        entry.set("pattern", pattern);
        entry.set("length", length);
        entry.set("rows", std::move(rows));
        tracks.append(std::move(entry));
    }
    json::Json result = json::Json::object();
    result.set("legend", kLegend);
    result.set("tracks", std::move(tracks));
    return result;
}

json::Json runProjectGrid(const Args& args) {
    const std::unique_ptr<Project> project = loadInput(args.positionals.empty() ? "" : args.positionals[0]);
    const auto trackText = args.options.find("track");
    // Here -1 stands for all Tracks, and patternRows reads it the same way.
    const int track = trackText != args.options.end() ? trackArgument(*project, trackText->second) : -1;
    int id = -1;
    if (args.options.count("pattern") > 0) {
        if (track < 0) throw usageError("--pattern needs --track: Pattern ids belong to a Track", "");
        id = int(intOption(args, "pattern", 0, 0, 65535));
        // Called only for the exception it throws on an unknown id; the index is not needed, since
        // patternRows takes the id.
        trackPattern(*project, track, id);
    }
    return patternRows(*project, track, id);
}

}  // namespace kelvo::cli
