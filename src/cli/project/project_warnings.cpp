// Project warnings: the editor's issues and shared choke groups outside the hats.
#include "cli/project/project_warnings.h"

#include <cstring>
#include <string>

#include "edit/validation_report.h"
#include "model/names.h"

namespace kelvo::cli {

namespace {

// Collects doubts about a project as sentences in one JSON array, without changing the project.
// The workspace issues come first as a single entry, followed by the Pad pairs on Drums tracks
// that share a choke group.
bool hatOrCymbal(const char* name) {
    return std::strcmp(name, "CLOSED HAT") == 0 || std::strcmp(name, "OPEN HAT") == 0 ||
           std::strcmp(name, "CYMBAL") == 0;
}

}  // namespace

json::Json projectWarnings(const Project& project) {
    json::Json warnings = json::Json::array();
    char first[256] = {};
    const int issues = workspace::buildIssues(project, first, sizeof first);
    if (issues >= 1) {
        std::string text = first;
        // Only the first issue is quoted: three issues give its text plus " (+2 more)".
        if (issues >= 2) text += " (+" + std::to_string(issues - 1) + " more)";
        warnings.append(json::Json(text));
    }
    for (int t = 0; t < activeTrackCount(project); ++t) {
        const Track& track = project.tracks[std::size_t(t)];
        if (track.kind != std::uint8_t(TrackKind::DRUMS)) continue;
        for (int i = 0; i < kPadCount - 1; ++i) {
            // Starting at i + 1 reports each pair once; three Pads in one group still give three
            // warnings.
            for (int j = i + 1; j < kPadCount; ++j) {
                const int choke = track.drumChoke[std::size_t(i)];
                // Group 0 means no choking, so two Pads at 0 are not a pair.
                if (choke == 0 || choke != track.drumChoke[std::size_t(j)]) continue;
                const char* a = padName(track, i);
                const char* b = padName(track, j);
                // Both Pads must be hats or cymbals to be excused; a closed hat choking a kick is
                // still reported.
                if (hatOrCymbal(a) && hatOrCymbal(b)) continue;
                warnings.append(json::Json(nameText(track.name) + ": Pads " + std::to_string(i) + " (" + a + ") and " +
                                           std::to_string(j) + " (" + b + ") share choke group " +
                                           std::to_string(choke) +
                                           " and cut each other off; set pad_choke to NONE unless that is intended"));
            }
        }
    }
    return warnings;
}

}  // namespace kelvo::cli
