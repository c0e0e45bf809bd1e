// Empty played Patterns, crowded Steps, nudges out of range and Engine-control lanes on Drums.
#include "edit/validation_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "edit/editor.h"
#include "model/arena.h"

namespace kelvo::workspace {
namespace {

// Counts irregularities in a Project without changing it. buildIssues passes the Patterns of
// active tracks that are not front ones to checkPattern, then looks at the lanes of Drums tracks.
// Both feed one Report, which counts every finding but keeps only the first text, so the order of
// the checks decides which message is seen.
constexpr int kLanesPerTrack = 8;
constexpr int kEngineControlTargets = 4;  // targets 0..3 drive a melodic engine only

struct Report {
    char* buffer;
    std::size_t size;
    int count = 0;

    // The count rises even without a buffer. The format attribute says 2 and 3 because the hidden
    // this is argument 1.
    [[gnu::format(printf, 2, 3)]] void add(const char* format, ...) {
        if (count++ == 0 && buffer && size > 0) {
            va_list args;
            va_start(args, format);
            std::vsnprintf(buffer, size, format, args);
            va_end(args);
        }
    }
};

// Walks the notes in groups of equal step, which relies on the Pattern's notes being ordered by
// step. With five notes on step 0 and four allowed, the group adds one issue, not five. Steps and
// tracks are shown counting from 1, the Pattern id as stored.
void checkPattern(const Project& p, const Pattern& pattern, Report& report) {
    int track = pattern.track;
    Range notes = patternNotes(p, track, pattern.id);
    if (notes.first >= notes.second) {
        report.add("Track %d pattern %d is played but holds no notes", track + 1, static_cast<int>(pattern.id));
        return;
    }
    int allowed = edit::capacity(p, track);
    for (int first = notes.first; first < notes.second;) {
        int step = p.notes[first].step;
        int end = first;
        while (end < notes.second && p.notes[end].step == step) ++end;
        if (end - first > allowed)
            report.add("Track %d step %d: more notes start together than the editor allows", track + 1, step + 1);
        // Each note out of range counts as an issue of its own.
        for (int i = first; i < end; ++i) {
            int nudge = p.notes[i].note.nudge;
            if (nudge < -64 || nudge > 63) report.add("Track %d step %d: nudge outside -64..63", track + 1, step + 1);
        }
        first = end;
    }
}

}  // namespace

int buildIssues(const Project& project, char* buffer, std::size_t size) {
    Report report{buffer, size};
    int tracks = activeTrackCount(project);
    int patterns = std::min<int>(project.patternCount, kMaxPatterns);
    for (int i = 0; i < patterns; ++i) {
        const Pattern& pattern = project.patterns[i];
        if (pattern.track < tracks && pattern.isFront == 0) checkPattern(project, pattern, report);
    }
    for (int track = 0; track < tracks; ++track) {
        if (project.tracks[track].kind != static_cast<std::uint8_t>(TrackKind::DRUMS)) continue;
        for (int lane = 0; lane < kLanesPerTrack; ++lane) {
            const AutomationLane& l = project.lanes[track * kLanesPerTrack + lane];
            // Lanes store the target plus one, with 0 for none, so 1 to 4 here means targets 0 to
            // 3.
            if (l.enabled && l.target >= 1 && l.target <= kEngineControlTargets)
                report.add("Track %d lane %d: a macro lane on a Drums track", track + 1, lane + 1);
        }
    }
    return report.count;
}

}  // namespace kelvo::workspace
