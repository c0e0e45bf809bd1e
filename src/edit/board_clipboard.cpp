// Copy, paste, makeUnique and erase of Clips on the board.
#include "edit/board_clipboard.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "edit/board.h"
#include "edit/board_move.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/canonical.h"

namespace kelvo::board {

// Copies, pastes, unlinks and deletes the selected Clips. Copying builds a Clipboard that stands
// on its own: pieces placed relative to the topmost track and earliest start, and each Pattern
// they play stored once with its notes. Pasting checks every piece first, then picks or creates
// Patterns, clears the space and adds the Clips. The three edits work on a heap copy that replaces
// the Project only at the end, and they change the selection after that, so a refusal leaves both
// untouched.
bool copy(const Project& project, const workspace::Selection& selection, Clipboard& clipboard) {
    std::vector<Clip> clips;
    for (const workspace::ClipKey& key : selection.clips) {
        // A key whose Clip no longer exists is passed over.
        int i = workspace::clipIndex(project, key);
        if (i >= 0) clips.push_back(project.clips[i]);
    }
    // Returns before clipboard is assigned, so an empty selection keeps what was copied earlier.
    if (clips.empty()) return false;
    int lowest = kMaxTracks;
    std::int64_t first = INT64_MAX;
    std::int64_t last = 0;
    for (const Clip& c : clips) {
        lowest = std::min<int>(lowest, c.track);
        first = std::min<std::int64_t>(first, c.start);
        last = std::max(last, clipEnd(c));
    }
    Clipboard out;
    for (const Clip& c : clips) {
        // A Pattern id is matched together with its track. Linked Clips find the same Source,
        // which is what lets paste keep them linked.
        auto it = std::find_if(out.sources.begin(), out.sources.end(), [&](const Clipboard::Source& s) {
            return s.track == c.track && s.pattern == c.pattern;
        });
        if (it == out.sources.end()) {
            Clipboard::Source s;
            s.track = c.track;
            s.pattern = c.pattern;
            s.length = patternLength(project, c.track, c.pattern);
            s.kind = project.tracks[c.track].kind;
            Range r = patternNotes(project, c.track, c.pattern);
            // The notes are copied out, so later edits to the Project do not change the clipboard.
            s.notes.assign(project.notes.begin() + r.first, project.notes.begin() + r.second);
            out.sources.push_back(std::move(s));
            // push_back may move the vector's storage and leave the old iterator invalid.
            it = out.sources.end() - 1;
        }
        // Positions become relative: Clips on track 2 at 32 and track 4 at 40 are stored as track
        // 0 at 0 and track 2 at 8.
        out.pieces.push_back(Clipboard::Piece{
            .track = c.track - lowest,
            .start = static_cast<std::uint32_t>(c.start - first),
            .length = c.length,
            .offset = c.offset,
            .source = static_cast<std::int32_t>(it - out.sources.begin()),
            .repeats = c.repeats != 0,
        });
    }
    out.span = static_cast<std::uint32_t>(last - first);
    clipboard = std::move(out);
    return true;
}

// track and step say where the topmost track and the earliest start of the copied group go.
// Existing Clips in the way are cleared, not respected.
edit::Result paste(Project& project, const Clipboard& clipboard, int track, std::uint32_t step, bool linked,
                   workspace::Selection& selection) {
    if (clipboard.pieces.empty()) return edit::Result::refused("Copy clips first");
    for (const Clipboard::Piece& piece : clipboard.pieces) {
        // A hand-made clipboard may name a Source it does not hold.
        if (piece.source < 0 || static_cast<std::size_t>(piece.source) >= clipboard.sources.size())
            return edit::Result::refused("Copy clips first");
        // Added in 64 bits, so an extreme track number cannot overflow before the range test.
        std::int64_t destination = static_cast<std::int64_t>(track) + piece.track;
        if (destination < 0 || destination >= activeTrackCount(project)) return edit::Result::refused("No track there");
        bool fromDrums = clipboard.sources[piece.source].kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
        if (fromDrums != drumsTrack(project, static_cast<int>(destination)))
            return edit::Result::refused(fromDrums ? "Drums clips go on a Drums track"
                                                   : "Melodic clips go on a melodic track");
    }
    std::int64_t songEnd = kSongEnd;
    if (static_cast<std::int64_t>(step) + clipboard.span > songEnd)
        return edit::Result::refused("No room: the song ends there");
    // Tests each piece as well as the span, since the two need not agree in a clipboard that was
    // not made by copy.
    for (const Clipboard::Piece& piece : clipboard.pieces)
        if (static_cast<std::int64_t>(step) + piece.start + piece.length > songEnd || piece.length == 0)
            return edit::Result::refused("No room: the song ends there");

    auto work = std::make_unique<Project>(project);
    // Remembers the Pattern used for each Source and destination track. Pieces that shared a
    // Source get the same id, so they stay linked to one another even when the Pattern is new.
    std::map<std::pair<int, int>, int> chosen;
    std::vector<Clip> clips;
    for (const Clipboard::Piece& piece : clipboard.pieces) {
        const Clipboard::Source& source = clipboard.sources[piece.source];
        int destination = track + piece.track;
        auto key = std::make_pair(piece.source, destination);
        auto it = chosen.find(key);
        if (it == chosen.end()) {
            int id = -1;
            // Linking to the original is possible only on the Source's own track and while its
            // Pattern still exists; in every other case the stored notes go into a new Pattern.
            int existing = destination == source.track ? patternIndex(*work, destination, source.pattern) : -1;
            if (linked && existing >= 0 && !work->patterns[existing].isFront) {
                id = source.pattern;
            } else {
                id = addPatternWithNotes(*work, destination, std::clamp(source.length, 1, kMaxPatternLength),
                                         source.notes);
                if (id < 0) return edit::Result::refused("Project full");
            }
            it = chosen.emplace(key, id).first;
        }
        // Read from the Pattern actually used, as a linked one may have changed length since the
        // copy. An offset of 20 in a Pattern of 16 Steps becomes 4, and the minimum of 1 prevents
        // a division by zero.
        int length = std::max<int>(patternLength(*work, destination, it->second), 1);
        clips.push_back(Clip{.track = static_cast<std::uint8_t>(destination),
                             .repeats = static_cast<std::uint8_t>(piece.repeats ? 1 : 0),
                             .pattern = static_cast<std::uint16_t>(it->second),
                             .start = step + piece.start,
                             .length = piece.length,
                             .offset = static_cast<std::uint16_t>(piece.offset % length),
                             .reserved2 = 0});
    }
    // All spans are cleared before any Clip is added, so clearing can never touch a piece just
    // pasted.
    for (const Clip& c : clips)
        if (!clearSpan(*work, c.track, c.start, static_cast<std::uint32_t>(clipEnd(c))))
            return edit::Result::refused("Project full");
    for (const Clip& c : clips)
        if (!addClip(*work, c))
            return edit::Result::refused(work->clipCount >= kMaxClips ? "Project full" : "No room there");
    canonical(*work);
    project = *work;
    // The pasted Clips become the selection.
    selection.clips.clear();
    for (const Clip& c : clips) selection.clips.push_back({c.track, c.start});
    selection.sanitize(project);
    return edit::Result::applied();
}

// Gives selected linked Clips Patterns of their own. The work is done per group of Clips sharing a
// track and Pattern, because how many clones are needed depends on the whole group.
edit::Result makeUnique(Project& project, workspace::Selection& selection) {
    workspace::Selection chosen = selection;
    // Must come before the lookup below, which uses the index from clipIndex without testing it.
    chosen.sanitize(project);
    if (chosen.clips.empty()) return edit::Result::refused("Select linked clips");
    std::map<std::pair<int, int>, std::vector<workspace::ClipKey>> groups;
    for (const workspace::ClipKey& key : chosen.clips)
        groups[{key.track, project.clips[workspace::clipIndex(project, key)].pattern}].push_back(key);
    auto work = std::make_unique<Project>(project);
    bool any = false;
    for (const auto& [which, keys] : groups) {
        auto [track, pattern] = which;
        Range run = trackClips(project, track);
        std::size_t players = 0;
        for (int i = run.first; i < run.second; ++i)
            if (project.clips[i].pattern == pattern) ++players;
        // A Pattern with a single player is already unique; a selection made up only of such Clips
        // is refused at the end.
        if (players < 2) continue;
        any = true;
        // When every player is selected, the first keeps the original Pattern, which would
        // otherwise be left without a Clip. With three linked Clips, selecting all three makes two
        // clones; selecting two also makes two, and the unselected Clip keeps the original.
        std::size_t from = keys.size() == players ? 1 : 0;
        for (std::size_t k = from; k < keys.size(); ++k) {
            // One clone per Clip, so the selected Clips are separated from each other as well.
            int id = clonePattern(*work, track, pattern);
            if (id < 0) return edit::Result::refused("Project full");
            work->clips[workspace::clipIndex(*work, keys[k])].pattern = static_cast<std::uint16_t>(id);
        }
    }
    if (!any) return edit::Result::refused("These clips are not linked");
    canonical(*work);
    project = *work;
    selection = chosen;
    selection.sanitize(project);
    return edit::Result::applied();
}

// Deletes the selected Clips in one step and leaves the selection empty.
edit::Result erase(Project& project, workspace::Selection& selection) {
    workspace::Selection chosen = selection;
    chosen.sanitize(project);
    if (chosen.clips.empty()) return edit::Result::refused("Select clips to delete");
    auto work = std::make_unique<Project>(project);
    std::vector<int> indexes;
    // All indexes are collected before anything is removed, as removing a Clip can shift those
    // behind it.
    for (const workspace::ClipKey& key : chosen.clips) indexes.push_back(workspace::clipIndex(*work, key));
    removeClips(*work, indexes.data(), static_cast<int>(indexes.size()));
    project = *work;
    selection.clips.clear();
    return edit::Result::applied("Deleted");
}

}  // namespace kelvo::board
