// Moving and copying Clips: the destination test, previews, pushing, clearing and Pattern copies.
#include "edit/board_move.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "edit/board.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/canonical.h"
#include "model/sound_rules.h"

namespace kelvo::board {

namespace {

// The insert bit plays no part in this test: mode 4 is still a move, mode 5 a copy.
bool moving(std::uint32_t mode) { return (mode & (kDropCopy | kDropLinked)) == 0; }

// Where each selected key's Track would land; the first failing key's text, or null.
const char* destinationRefusal(const Project& project, const workspace::Selection& selection, int trackOffset) {
    for (const workspace::ClipKey& key : selection.clips) {
        // The sum is taken in 64 bits so that even an extreme trackOffset is compared as it is
        // instead of wrapping back into range.
        std::int64_t destination = static_cast<std::int64_t>(key.track) + trackOffset;
        // This test has to come first: it keeps the narrowing to int below exact and keeps
        // drumsTrack from being asked about a Track outside the active ones.
        if (destination < 0 || destination >= activeTrackCount(project)) return "No track there";
        bool fromDrums = drumsTrack(project, key.track);
        if (fromDrums != drumsTrack(project, static_cast<int>(destination)))
            return fromDrums ? "Drums clips go on a Drums track" : "Melodic clips go on a melodic track";
    }
    return nullptr;
}

// Returns copies, so the caller can change them and can go on using them after the Clip arena has
// shifted. A key that names no Clip is skipped, which means the list can be shorter than the
// Selection.
std::vector<Clip> selectedClips(const Project& project, const workspace::Selection& selection) {
    std::vector<Clip> clips;
    for (const workspace::ClipKey& key : selection.clips) {
        int i = workspace::clipIndex(project, key);
        if (i >= 0) clips.push_back(project.clips[i]);
    }
    return clips;
}

// Preview offsets far beyond the song are bounded so that no sum can overflow.
std::int64_t bounded(std::int64_t stepOffset) {
    constexpr std::int64_t kFar = 4 * static_cast<std::int64_t>(kSongEnd);
    return std::clamp(stepOffset, -kFar, kFar);
}

// The Pattern offset for what remains of a Clip after its first `steps` Steps are cut off, so that
// it goes on at the same Step of the Pattern. With a Pattern of 16 Steps and offset 4, cutting 20
// Steps gives (20 + 4) % 16 = 8.
std::uint16_t offsetAfter(const Project& project, const Clip& c, std::int64_t steps) {
    // At least 1, because a length of 0 would make the modulo below divide by zero.
    std::int64_t length = std::max<std::int64_t>(patternLength(project, c.track, c.pattern), 1);
    return static_cast<std::uint16_t>((steps + c.offset) % length);
}

}  // namespace

const char* moveRefusal(const Project& project, const workspace::Selection& selection, int trackOffset) {
    return destinationRefusal(project, selection, trackOffset);
}

// Does not test the destination: the Track is narrowed to 8 bits as it comes, so insertStep and
// pushed call destinationRefusal before they get here.
std::vector<Clip> landed(const Project& project, const workspace::Selection& selection, int trackOffset,
                         std::int64_t stepOffset) {
    std::vector<Clip> out = selectedClips(project, selection);
    for (Clip& c : out) {
        c.track = static_cast<std::uint8_t>(c.track + trackOffset);
        // Each Clip is clamped on its own, so a drop reaching past the song's start closes up:
        // starts 4 and 12 moved by -8 land at 0 and 4. Lengths stay as they are, so an end can
        // still lie beyond the song.
        std::int64_t start =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(c.start) + bounded(stepOffset), 0, kSongEnd);
        c.start = static_cast<std::uint32_t>(start);
    }
    return out;
}

std::vector<Cut> overwritten(const Project& project, const workspace::Selection& selection, int trackOffset,
                             std::int64_t stepOffset, std::uint32_t mode) {
    std::vector<Cut> cuts;
    // An inserting drop pushes instead of overwriting, and a refused drop changes nothing, so both
    // have no Cuts.
    if ((mode & kDropInsert) || destinationRefusal(project, selection, trackOffset)) return cuts;
    for (const Clip& c : selectedClips(project, selection)) {
        int track = c.track + trackOffset;
        // Unlike in landed, the start is not clamped and may be negative. The Cuts still fit in 32
        // bits because each is intersected with an existing Clip.
        std::int64_t from = static_cast<std::int64_t>(c.start) + bounded(stepOffset);
        std::int64_t to = from + c.length;
        Range run = trackClips(project, track);
        for (int i = run.first; i < run.second; ++i) {
            const Clip& other = project.clips[i];
            // Clips that move along leave their old place, so landing there overwrites nothing.
            // When copying, the originals stay and do count.
            if (moving(mode) && selection.contains(workspace::ClipKey{other.track, other.start})) continue;
            std::int64_t lo = std::max<std::int64_t>(from, other.start);
            std::int64_t hi = std::min<std::int64_t>(to, clipEnd(other));
            // Ranges exclude their end, so Clips that only touch give no Cut. A Clip landing on 8
            // to 24 over one at 0 to 16 gives the Cut 8 to 16.
            if (lo < hi) cuts.push_back(Cut{track, static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi)});
        }
    }
    return cuts;
}

// Only plans; the Project stays as it is. On each Track the landed Clips count as one block from
// their first start to their last end. Clips whose middle lies before the block's middle go left,
// each as far as needed; the others go right, all by one amount shared between the Tracks.
std::vector<Shift> pushPlan(const Project& project, const std::vector<Clip>& landedClips,
                            const workspace::Selection* leftOut, std::int64_t& correction) {
    correction = 0;
    struct Group {
        std::int64_t from = 0;
        std::int64_t to = 0;
    };
    std::map<int, Group> groups;
    for (const Clip& c : landedClips) {
        auto [it, fresh] = groups.try_emplace(c.track, Group{c.start, clipEnd(c)});
        if (!fresh) {
            it->second.from = std::min<std::int64_t>(it->second.from, c.start);
            it->second.to = std::max(it->second.to, clipEnd(c));
        }
    }
    auto considered = [&](const Clip& c) {
        return !leftOut || !leftOut->contains(workspace::ClipKey{c.track, c.start});
    };
    // Twice the middle, so that odd lengths need no fractions. A Clip at 3 with length 4 gives 10,
    // the same as a block from 0 to 10, and a tie goes to the right.
    auto middle2 = [](const Clip& c) { return 2 * static_cast<std::int64_t>(c.start) + c.length; };

    std::vector<Shift> left;
    std::int64_t push = 0;
    for (const auto& [track, g] : groups) {
        std::int64_t mid2 = g.from + g.to;
        Range run = trackClips(project, track);
        for (int i = run.first; i < run.second; ++i) {
            const Clip& c = project.clips[i];
            if (!considered(c) || middle2(c) < mid2) continue;
            // Only the first Clip on the right side matters, since the later ones on the Track
            // move by the same amount. A block ending at 32 with that Clip at 24 needs 8; a Clip
            // already clear of the block gives zero or less and leaves push alone.
            push = std::max(push, g.to - c.start);
            break;
        }
        // Walks left from the block, with edge as the limit the next Clip must end at. The walk
        // stops at the first Clip that already fits, because the ones before it are not touched.
        std::int64_t edge = g.from;
        for (int i = run.second - 1; i >= run.first; --i) {
            const Clip& c = project.clips[i];
            if (!considered(c) || middle2(c) >= mid2) continue;
            if (clipEnd(c) <= edge) break;
            std::int64_t by = edge - clipEnd(c);
            left.push_back(Shift{track, c.start, by});
            edge = c.start + by;
            // An edge below 0 is how far a Clip would stick out before the song. With a block at
            // 16 to 32, a Clip at 8 to 20 moves to 4 to 16 and one at 0 to 8 moves to -4, so
            // correction becomes 4.
            correction = std::max(correction, -edge);
        }
    }
    // A second pass is needed because the largest push is known only after every Track was seen.
    // Using it on all the landed Tracks keeps their later Clips aligned with each other.
    if (push > 0) {
        for (const auto& [track, g] : groups) {
            std::int64_t mid2 = g.from + g.to;
            Range run = trackClips(project, track);
            for (int i = run.first; i < run.second; ++i) {
                const Clip& c = project.clips[i];
                if (considered(c) && middle2(c) >= mid2) left.push_back(Shift{track, c.start, push});
            }
        }
    }
    return left;
}

// Moving the drop right also moves the block's middle, so other Clips may now go left and need a
// further correction. The plan is therefore worked out again, for at most 8 rounds, and only its
// correction is used.
std::int64_t insertStep(const Project& project, const workspace::Selection& selection, int trackOffset,
                        std::int64_t stepOffset, std::uint32_t mode) {
    if (!(mode & kDropInsert) || destinationRefusal(project, selection, trackOffset)) return stepOffset;
    // Clips that move are left out, since their old places will be empty; copied ones stay and
    // have to be pushed like any other.
    const workspace::Selection* leftOut = moving(mode) ? &selection : nullptr;
    for (int round = 0; round < 8; ++round) {
        std::int64_t correction = 0;
        pushPlan(project, landed(project, selection, trackOffset, stepOffset), leftOut, correction);
        if (correction < 1) break;
        stepOffset += correction;
    }
    return stepOffset;
}

std::vector<Shift> pushed(const Project& project, const workspace::Selection& selection, int trackOffset,
                          std::int64_t stepOffset, std::uint32_t mode) {
    if (!(mode & kDropInsert) || destinationRefusal(project, selection, trackOffset)) return {};
    std::int64_t correction = 0;
    // The correction is dropped here, so the Shifts are those for stepOffset exactly as given;
    // insertStep is what finds an offset that needs none.
    return pushPlan(project, landed(project, selection, trackOffset, stepOffset), moving(mode) ? &selection : nullptr,
                    correction);
}

void dropClips(Project& project, std::vector<int> indexes) {
    int count = std::min<int>(project.clipCount, kMaxClips);
    // Marking first and compacting afterwards lets the indexes come in any order, repeat, or be -1
    // from a failed clipIndex lookup.
    std::vector<bool> gone(static_cast<std::size_t>(count), false);
    for (int i : indexes)
        if (i >= 0 && i < count) gone[static_cast<std::size_t>(i)] = true;
    int kept = 0;
    // kept never runs ahead of i, so no Clip is overwritten before it has been read.
    for (int i = 0; i < count; ++i)
        if (!gone[static_cast<std::size_t>(i)]) project.clips[kept++] = project.clips[i];
    std::fill(project.clips.begin() + kept, project.clips.end(), Clip{});
    project.clipCount = static_cast<std::uint16_t>(kept);
}

// Builds the Track's new Clips in a list of their own and splices that over the old run only at
// the end. Clips of other Tracks keep their order.
bool clearSpan(Project& project, int track, std::uint32_t from, std::uint32_t to) {
    if (from >= to) return true;
    Range run = trackClips(project, track);
    std::vector<Clip> kept;
    bool split = false;
    for (int i = run.first; i < run.second; ++i) {
        Clip c = project.clips[i];
        std::int64_t end = clipEnd(c);
        if (end <= from || c.start >= to) {
            kept.push_back(c);
        } else if (c.start >= from && end <= to) {
            continue;
        } else if (c.start < from && end > to) {
            // The span lies strictly inside the Clip, the one case that needs an extra Clip.
            // Clearing 8 to 16 from a Clip at 0 to 32 with offset 0 on a 16 Step Pattern leaves 0
            // to 8 and 16 to 32, the tail with offset 16 % 16 = 0.
            split = true;
            Clip tail = c;
            tail.start = to;
            tail.length = static_cast<std::uint32_t>(end - to);
            tail.offset = offsetAfter(project, c, static_cast<std::int64_t>(to) - c.start);
            c.length = from - c.start;
            // Head before tail, so the run stays in start order.
            kept.push_back(c);
            kept.push_back(tail);
        } else if (c.start < from) {
            c.length = from - c.start;
            kept.push_back(c);
        } else {
            // The offset is worked out before start is changed, because it depends on the distance
            // from the old start.
            c.offset = offsetAfter(project, c, static_cast<std::int64_t>(to) - c.start);
            c.length = static_cast<std::uint32_t>(end - to);
            c.start = to;
            kept.push_back(c);
        }
    }
    int count = std::min<int>(project.clipCount, kMaxClips);
    // Nothing has been written up to here, which is how a refusal leaves the Project unchanged.
    if (split && count >= kMaxClips) return false;
    int runLength = run.second - run.first;
    int newCount = count - runLength + static_cast<int>(kept.size());
    // The Clips behind the run are saved first, because after a split the new run is one longer
    // and would overwrite the first of them.
    std::vector<Clip> after(project.clips.begin() + run.second, project.clips.begin() + count);
    std::copy(kept.begin(), kept.end(), project.clips.begin() + run.first);
    std::copy(after.begin(), after.end(), project.clips.begin() + run.first + static_cast<int>(kept.size()));
    std::fill(project.clips.begin() + newCount, project.clips.end(), Clip{});
    project.clipCount = static_cast<std::uint16_t>(newCount);
    return true;
}

// Room for the notes is tested before addPattern is called, so running out of notes does not leave
// an empty Pattern behind.
int addPatternWithNotes(Project& project, int track, int length, std::span<const PatternNote> notes) {
    if (track < 0 || track >= kMaxTracks) return -1;
    int count = std::min<int>(project.noteCount, kMaxNotes);
    if (static_cast<std::size_t>(count) + notes.size() > static_cast<std::size_t>(kMaxNotes)) return -1;
    int id = addPattern(project, track, length);
    if (id < 0) return -1;
    std::vector<PatternNote> moved(notes.begin(), notes.end());
    // Stable, so notes with the same Step and slot keep the order they were given in.
    std::stable_sort(moved.begin(), moved.end(), [](const PatternNote& a, const PatternNote& b) {
        return std::tie(a.step, a.slot) < std::tie(b.step, b.slot);
    });
    const Track& to = project.tracks[track];
    for (PatternNote& n : moved) {
        // Has to run before n.track is overwritten, as that still names the Track the Locks come
        // from. Notes from the same Track, or with a Track number out of range, keep their Locks
        // as they are.
        if (n.track < kMaxTracks && n.track != track) macros::followLocks(n.note, project.tracks[n.track], to);
        n.track = static_cast<std::uint8_t>(track);
        n.pattern = static_cast<std::uint16_t>(id);
    }
    auto key = [](const PatternNote& n) {
        return std::make_pair(static_cast<int>(n.track), static_cast<int>(n.pattern));
    };
    // The note arena is ordered by Track, then Pattern. The new notes go in as one block behind
    // the last note whose pair is not greater than (track, id).
    auto at = std::upper_bound(project.notes.begin(), project.notes.begin() + count, std::make_pair(track, id),
                               [&](const std::pair<int, int>& k, const PatternNote& n) { return k < key(n); });
    int index = static_cast<int>(at - project.notes.begin());
    // Copied from the back because source and target overlap: with 3 new notes each later note
    // moves 3 slots up.
    std::copy_backward(project.notes.begin() + index, project.notes.begin() + count,
                       project.notes.begin() + count + static_cast<int>(moved.size()));
    std::copy(moved.begin(), moved.end(), project.notes.begin() + index);
    project.noteCount = static_cast<std::uint16_t>(count + static_cast<int>(moved.size()));
    return id;
}

int copyPatternTo(Project& project, int fromTrack, int pattern, int toTrack) {
    int length = patternLength(project, fromTrack, pattern);
    // A length of 0 is taken to mean that there is no such Pattern to copy.
    if (length == 0) return -1;
    Range r = patternNotes(project, fromTrack, pattern);
    // The notes are copied out, because a span straight into project.notes would point into the
    // arena that addPatternWithNotes shifts.
    std::vector<PatternNote> notes(project.notes.begin() + r.first, project.notes.begin() + r.second);
    return addPatternWithNotes(project, toTrack, length, notes);
}

const char* place(Project& project, const std::vector<Clip>& landedClips, bool insert) {
    if (!insert) {
        for (const Clip& c : landedClips) {
            // Clearing stops at the song's end; a Clip reaching beyond it is refused further down.
            std::int64_t end = std::min<std::int64_t>(clipEnd(c), kSongEnd);
            if (!clearSpan(project, c.track, c.start, static_cast<std::uint32_t>(end))) return "Project full";
        }
    } else {
        std::int64_t correction = 0;
        std::vector<Shift> shifts = pushPlan(project, landedClips, nullptr, correction);
        // The drop is not moved right here. A caller that wants room made for it passes Clips
        // placed at the offset from insertStep.
        if (correction >= 1) return "No room: the song starts there";
        std::vector<int> indexes;
        // All indexes are looked up before any start changes. Keys go by Track and start, so once
        // a Clip at 16 has moved to 32, the key for 32 could find it instead of the Clip meant.
        for (const Shift& s : shifts) indexes.push_back(workspace::clipIndex(project, {s.track, s.start}));
        for (std::size_t k = 0; k < shifts.size(); ++k) {
            if (indexes[k] < 0) continue;
            Clip& c = project.clips[indexes[k]];
            std::int64_t start = static_cast<std::int64_t>(c.start) + shifts[k].by;
            if (start < 0) return "No room: the song starts there";
            if (start + c.length > kSongEnd) return "No room: the song ends there";
            c.start = static_cast<std::uint32_t>(start);
        }
    }
    for (const Clip& c : landedClips) {
        if (clipEnd(c) > kSongEnd) return "No room: the song ends there";
        if (!addClip(project, c)) return project.clipCount >= kMaxClips ? "Project full" : "No room there";
    }
    return nullptr;
}

void selectClips(const Project& project, workspace::Selection& selection, const std::vector<Clip>& clips) {
    selection.clips.clear();
    for (const Clip& c : clips) selection.clips.push_back(workspace::ClipKey{c.track, c.start});
    selection.sanitize(project);
}

edit::Result move(Project& project, workspace::Selection& selection, int trackOffset, std::int64_t stepOffset,
                  std::uint32_t mode) {
    // Sanitizing a copy leaves the caller's Selection untouched when the move is refused.
    workspace::Selection chosen = selection;
    chosen.sanitize(project);
    if (chosen.clips.empty()) return edit::Result::refused("Select clips to move");
    if (const char* why = destinationRefusal(project, chosen, trackOffset)) return edit::Result::refused(why);
    // Only a move is pointless at offset zero; a copy onto its own place goes on.
    if (stepOffset == 0 && trackOffset == 0 && moving(mode)) return edit::Result::unchanged();

    std::vector<Clip> clips = selectedClips(project, chosen);
    std::int64_t first = INT64_MAX;
    std::int64_t last = 0;
    for (const Clip& c : clips) {
        first = std::min<std::int64_t>(first, c.start);
        last = std::max(last, clipEnd(c));
    }
    // Offsets beyond the song are refused before any sum could overflow.
    if (stepOffset < -kSong) return edit::Result::refused("Clips start at the song's start at the earliest");
    if (stepOffset > kSong) return edit::Result::refused("No room: the song ends there");
    // Testing the earliest start and the latest end covers all the Clips between them, so the
    // narrowing of each start further down cannot wrap.
    if (first + stepOffset < 0) return edit::Result::refused("Clips start at the song's start at the earliest");
    if (last + stepOffset > kSong) return edit::Result::refused("No room: the song ends there");

    // All changes go to this copy, and the Project is assigned only once everything has succeeded.
    // Any refusal from here on just discards the copy.
    auto copy = std::make_unique<Project>(project);
    if (moving(mode)) {
        std::vector<int> indexes;
        // Indexes are gathered for all keys before dropClips, which renumbers the arena.
        for (const workspace::ClipKey& key : chosen.clips) indexes.push_back(workspace::clipIndex(*copy, key));
        // The old places are freed before anything lands, so Clips can move onto ground they held
        // themselves. Their Patterns stay, and copyPatternTo may still read them below.
        dropClips(*copy, indexes);
    }
    bool keepsOwn = (mode & kDropLinked) || moving(mode);
    // One new Pattern for each source Track, Pattern and destination Track, so Clips that shared a
    // Pattern still share one after the drop.
    std::map<std::tuple<int, int, int>, int> copies;
    std::vector<Clip> out;
    for (Clip c : clips) {
        int source = c.track;
        int destination = source + trackOffset;
        // A Pattern belongs to its Track, so a Clip landing on another Track gets a copy even when
        // it is moved or linked.
        if (!(keepsOwn && destination == source)) {
            auto key = std::make_tuple(source, static_cast<int>(c.pattern), destination);
            auto it = copies.find(key);
            if (it == copies.end()) {
                int id = copyPatternTo(*copy, source, c.pattern, destination);
                if (id < 0) return edit::Result::refused("Project full");
                it = copies.emplace(key, id).first;
            }
            c.pattern = static_cast<std::uint16_t>(it->second);
        }
        c.track = static_cast<std::uint8_t>(destination);
        c.start = static_cast<std::uint32_t>(c.start + stepOffset);
        out.push_back(c);
    }
    if (const char* why = place(*copy, out, (mode & kDropInsert) != 0)) return edit::Result::refused(why);
    canonical(*copy);
    project = *copy;
    // The Clips are found again by Track and start, so it does not matter which arena slots they
    // ended up in.
    selectClips(project, selection, out);
    return edit::Result::applied();
}

}  // namespace kelvo::board
