// Duplicating and merging Clips.
#include "edit/board_repeat.h"

#include <algorithm>
#include <memory>

#include "edit/board.h"
#include "edit/board_move.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/canonical.h"

namespace kelvo::board {

namespace {

constexpr std::int64_t kBar = 16;

// The first Clip of the selected Clip's Track that the Clip, moved by offset, would overlap.
const Clip* overlapAfter(const Project& project, const Clip& c, std::int64_t offset) {
    std::int64_t from = static_cast<std::int64_t>(c.start) + offset;
    std::int64_t to = from + c.length;
    Range run = trackClips(project, c.track);
    for (int i = run.first; i < run.second; ++i) {
        const Clip& other = project.clips[i];
        // Ends are exclusive, so a Clip that merely touches the moved one does not count as in the
        // way.
        if (other.start < to && clipEnd(other) > from) return &other;
    }
    return nullptr;
}

}  // namespace

// Tries the selection's own span first and falls back to bar multiples. The selected Clips count
// as obstacles too, because duplicating leaves them in place.
std::int64_t repeatStep(const Project& project, const workspace::Selection& selection) {
    std::vector<Clip> clips;
    for (const workspace::ClipKey& key : selection.clips) {
        int i = workspace::clipIndex(project, key);
        if (i >= 0) clips.push_back(project.clips[i]);
    }
    if (clips.empty()) return -1;
    std::int64_t first = INT64_MAX;
    std::int64_t last = 0;
    for (const Clip& c : clips) {
        first = std::min<std::int64_t>(first, c.start);
        last = std::max(last, clipEnd(c));
    }
    std::int64_t span = last - first;
    // The span is the smallest offset tried, so if it runs past the song's end, no later one can
    // fit either.
    if (last + span > kSongEnd) return -1;
    bool overlaps = std::any_of(clips.begin(), clips.end(),
                                [&](const Clip& c) { return overlapAfter(project, c, span) != nullptr; });
    if (!overlaps) return span;
    // The next multiple of 16 strictly above the span: both 16 and 20 give 32. Whole bars keep
    // each copy at the same place within its bar.
    std::int64_t offset = span / kBar * kBar + kBar;
    for (;;) {
        if (last + offset > kSongEnd) return -1;
        bool moved = false;
        for (const Clip& c : clips) {
            const Clip* x = overlapAfter(project, c, offset);
            if (!x) continue;
            // The smallest offset that takes this Clip past the one in its way, rounded up to a
            // bar below: 40 becomes 48.
            std::int64_t need = clipEnd(*x) - c.start;
            std::int64_t bar = (need + kBar - 1) / kBar * kBar;
            // The offset grows by at least a bar each round, so the loop ends either with a fit or
            // at the song's end. After each change all the Clips are tested again from the first.
            offset = std::max(offset + kBar, bar);
            moved = true;
            break;
        }
        if (!moved) return offset;
    }
}

edit::Result repeat(Project& project, workspace::Selection& selection) {
    selection.sanitize(project);
    if (selection.clips.empty()) return edit::Result::refused("Select clips to duplicate");
    std::int64_t step = repeatStep(project, selection);
    if (step < 0) return edit::Result::refused("No room: the song ends there");
    // A plain copy would overwrite what it lands on, but repeatStep has already chosen an offset
    // where no Clip is in the way.
    return move(project, selection, 0, step, kDropCopy);
}

std::map<int, std::vector<int>> clipsByTrack(const Project& project, const std::vector<workspace::ClipKey>& keys) {
    std::map<int, std::vector<int>> groups;
    for (const workspace::ClipKey& key : keys) {
        int i = workspace::clipIndex(project, key);
        if (i < 0) continue;
        std::vector<int>& list = groups[project.clips[i].track];
        // A repeated key must not add its Clip twice, as mergeRefusal would then take one Clip for
        // two.
        if (std::find(list.begin(), list.end(), i) == list.end()) list.push_back(i);
    }
    for (auto& [track, list] : groups) std::sort(list.begin(), list.end());
    return groups;
}

const char* mergeRefusal(const Project& project, const workspace::Selection& selection) {
    constexpr const char* kTwo = "Select two or more clips of one track";
    auto groups = clipsByTrack(project, selection.clips);
    bool any = false;
    for (const auto& [track, list] : groups) {
        if (list.size() < 2) continue;
        any = true;
        // Clips of a Track lie side by side in the arena, so neighbours have consecutive indexes:
        // 4, 5 and 6 pass, 4 and 6 do not. Empty time between the Clips is allowed.
        if (list.back() - list.front() != static_cast<int>(list.size()) - 1) return "Another clip lies between them";
        const Clip& first = project.clips[list.front()];
        const Clip& last = project.clips[list.back()];
        // Measured from the first start to the last end, so gaps count towards the length.
        if (clipEnd(last) - first.start > kMaxPatternLength)
            return "Too long to merge: a pattern is 1024 steps at most";
    }
    return any ? nullptr : kTwo;
}

// Reads from project and writes to copy, which keeps the indexes from clipsByTrack valid while the
// copy's arena is rearranged Track by Track. The selection is sanitized even when the merge is
// refused.
edit::Result merge(Project& project, workspace::Selection& selection) {
    selection.sanitize(project);
    if (const char* why = mergeRefusal(project, selection)) return edit::Result::refused(why);
    auto copy = std::make_unique<Project>(project);
    std::vector<workspace::ClipKey> result;
    for (const auto& [track, list] : clipsByTrack(project, selection.clips)) {
        // A Track with a single selected Clip has nothing to join; its Clip just stays selected.
        if (list.size() == 1) {
            result.push_back({track, project.clips[list.front()].start});
            continue;
        }
        const std::uint32_t f = project.clips[list.front()].start;
        const auto length = static_cast<std::uint32_t>(clipEnd(project.clips[list.back()]) - f);
        std::vector<PatternNote> notes;
        for (int i : list) {
            const Clip& c = project.clips[i];
            int p = std::max<int>(patternLength(project, track, c.pattern), 1);
            for (std::uint32_t k = 0; k < c.length; ++k) {
                // The Pattern Step heard k Steps into the Clip. With offset 12 and a 16 Step
                // Pattern, k = 6 plays Step 2, so loops are written out as separate notes.
                int played = static_cast<int>((c.offset + k) % static_cast<std::uint32_t>(p));
                Range r = stepNotes(project, track, c.pattern, played);
                for (int n = r.first; n < r.second; ++n) {
                    PatternNote note = project.notes[n];
                    // Counted from the start of the merged Clip, so a gap between two Clips
                    // remains as Steps without notes.
                    note.step = static_cast<std::uint16_t>(c.start - f + k);
                    notes.push_back(note);
                }
            }
        }
        int id = addPatternWithNotes(*copy, track, static_cast<int>(length), notes);
        if (id < 0) return edit::Result::refused("Project full");
        std::vector<int> gone;
        // Looked up again in the copy, where merging an earlier Track may have moved the indexes.
        for (int i : list) gone.push_back(workspace::clipIndex(*copy, {track, project.clips[i].start}));
        dropClips(*copy, gone);
        // The new Pattern is exactly as long as the Clip, so it plays through once from its start
        // without looping.
        Clip merged{.track = static_cast<std::uint8_t>(track),
                    .repeats = 0,
                    .pattern = static_cast<std::uint16_t>(id),
                    .start = f,
                    .length = length,
                    .offset = 0,
                    .reserved2 = 0};
        if (!addClip(*copy, merged)) return edit::Result::refused("Project full");
        result.push_back({track, f});
    }
    canonical(*copy);
    project = *copy;
    selection.clips = result;
    selection.sanitize(project);
    return edit::Result::applied("Merged");
}

}  // namespace kelvo::board
