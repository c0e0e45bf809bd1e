// The arranger's Clip, time and Marker commands.
#include "app/board_commands.h"

#include <algorithm>
#include <string>

#include "app/controller_state.h"
#include "app/key_positions.h"
#include "edit/board.h"
#include "edit/board_edges.h"
#include "edit/board_lengths.h"
#include "edit/board_move.h"
#include "edit/board_repeat.h"
#include "edit/board_time.h"
#include "edit/markers.h"
#include "edit/workspace.h"
#include "model/arena.h"

namespace kelvo::app {

namespace {

// A hold of this long or longer is not a tap.
constexpr double kHoldSeconds = 0.35;

// The Section a held Marker keeps: up to the next Marker. The last one's runs to the Song's end,
// but a Song whose Clips end before it (or that has none) would give it a single Step, and a
// hold inside it could never take the jump back: it runs to the loop's end then, else on.
board::TimeRange heldSection(const Project& project, int marker, bool loopOn) {
    // The index is read unchecked, so callers pass it through validMarker first, as markerPress
    // does.
    const std::uint32_t at = project.markers[marker].at;
    board::TimeRange s = board::sectionRange(project, at);
    if (marker + 1 < std::min<int>(project.markerCount, kMaxMarkers) || songEnd(project) > at) return s;
    const BoardLoop loop = boardLoop(project, loopOn);
    // The loop's end only counts when it lies past the Marker. With the loop at 0 to 64 and the
    // last Marker at 128, 64 > 128 fails and the Section runs to kSongEnd.
    s.to = loop.enabled && loop.end > at ? loop.end : kSongEnd;
    return s;
}

// Caps the stored count at kMaxMarkers, so validMarker and the loops over Markers stay below that
// limit.
int markerCountOf(const Project& p) { return std::min<int>(p.markerCount, kMaxMarkers); }

bool noModifiers(const KeyEvent& k) { return !k.shift && !k.control && !k.option && !k.command; }
bool onlyCommand(const KeyEvent& k) { return k.command && !k.shift && !k.control && !k.option; }
bool onlyShift(const KeyEvent& k) { return k.shift && !k.control && !k.option && !k.command; }
bool plainOrShift(const KeyEvent& k) { return !k.control && !k.option && !k.command; }
bool isDelete(std::uint16_t code) { return code == kKeyDelete || code == kKeyForwardDelete; }
bool isReturn(std::uint16_t code) { return code == kKeyReturn || code == kKeyEnter; }

// The digits 1 to 9 of the main row stand for Markers 0 to 8.
int digitMarker(std::uint16_t code) {
    // The position in the table is the Marker index, so the order matters: the codes are not
    // ascending, and 23 at position 4 is the digit 5, before 22 for the digit 6.
    static constexpr std::uint16_t kDigits[] = {18, 19, 20, 21, 23, 22, 26, 28, 25};
    for (int i = 0; i < 9; ++i)
        if (kDigits[i] == code) return i;
    return -1;
}

}  // namespace

// Negative values fail too, so the -1 that markerPick and markerHeld use for "none" can be passed
// in directly.
bool BoardCommands::validMarker(int marker) const { return marker >= 0 && marker < markerCountOf(state_.project); }

// Runs before beginEdit in boardApply and timeApply, so an open mode or roll gesture is ended
// before the edit starts. A gesture with heldStep at 0 or above is left alone.
void BoardCommands::prepareEdit() {
    if (state_.modeActive || state_.modeOpening) host_.leaveMode();
    if (state_.gesture && state_.heldStep < 0) host_.cancelRollGesture();
}

// The common path for Clip edits. The callback gets the Project and the selection by reference and
// may rewrite both; everything after it depends on two separate flags, ok for whether the edit was
// accepted and changed for whether the Project differs.
edit::Result BoardCommands::boardApply(const BoardEdit& edit) {
    prepareEdit();
    state_.beginEdit();
    const edit::Result result = edit(state_.project, state_.boardSelection);
    if (result.ok) {
        // Selected Clips, a time range and a picked Marker exclude each other, so an edit that
        // leaves Clips selected drops the other two. One that leaves none, such as a delete, does
        // not touch them.
        if (!state_.boardSelection.clips.empty()) {
            fields_.timeSelection = {};
            fields_.markerPick = -1;
        }
        // Keys name a Clip by track and start, and the edit may have moved or removed Clips. The
        // selection is cleaned first, then tested for empty again before front() is read.
        state_.boardSelection.sanitize(state_.project);
        if (!state_.boardSelection.clips.empty()) state_.openClipKey(state_.boardSelection.clips.front());
    } else {
        host_.beep();
        state_.boardSelection.sanitize(state_.project);
    }
    state_.openClipIndex();
    // An accepted edit can still change nothing, and then changed() is not called. When it is, it
    // must come between beginEdit and endEdit.
    if (result.changed) state_.changed();
    boardResult(result);
    state_.endEdit();
    return result;
}

void BoardCommands::boardResult(const edit::Result& result) {
    // A null or empty message shows no hint. The level is 2 when the Project changed and 1 when it
    // did not.
    if (result.message && *result.message) host_.boardHint(result.message, result.changed ? 2 : 1);
}

void BoardCommands::selectClip(workspace::ClipKey key, bool command) {
    follow_ = false;
    fields_.timeSelection = {};
    fields_.markerPick = -1;
    state_.boardSelection.select(state_.project, key, command);
    // The Clip becomes the open one in either case, even when the command flag alters how select
    // treats the rest of the selection.
    state_.openClipKey(key);
    host_.refresh();
}

// Extends the selection from the open Clip to the clicked one. It returns false before touching
// any state when either Clip is gone, they are on different tracks, or the open one is not
// selected, so the caller can treat the click otherwise.
bool BoardCommands::selectRangeTo(workspace::ClipKey key) {
    const int open = workspace::clipIndex(state_.project, state_.openClip);
    const int clicked = workspace::clipIndex(state_.project, key);
    if (open < 0 || clicked < 0 || state_.openClip.track != key.track ||
        !state_.boardSelection.contains(state_.openClip))
        return false;
    follow_ = false;
    fields_.timeSelection = {};
    fields_.markerPick = -1;
    // A track's Clips sit next to each other in project.clips, so walking the indices between the
    // two stays on that track. Open 6 and clicked 3 gives 3 to 6, the same as the other way round.
    for (int i = std::min(open, clicked), last = std::max(open, clicked); i <= last; ++i) {
        const workspace::ClipKey k{state_.project.clips[i].track, state_.project.clips[i].start};
        // Clips already selected are skipped, so select with the command flag is only called for
        // ones that are missing.
        if (!state_.boardSelection.contains(k)) state_.boardSelection.select(state_.project, k, true);
    }
    state_.openClipKey(key);
    host_.refresh();
    return true;
}

// Works in stages. With a time range it takes the whole Song as time; otherwise it takes the
// current track's Clips, and when those are all selected already, the Clips of every active track.
void BoardCommands::selectAll() {
    follow_ = false;
    if (fields_.timeSelection.from < fields_.timeSelection.to) {
        selectTime({0, songEnd(state_.project)});
        host_.revealFrom(0, 0);
        return;
    }
    const Project& p = state_.project;
    const int track = std::clamp(state_.track, 0, kMaxTracks - 1);
    const Range own = trackClips(p, track);
    // An empty track counts as not fully selected, so the command does not widen to the other
    // tracks from there.
    bool allSelected = own.first < own.second;
    for (int i = own.first; i < own.second; ++i)
        allSelected = allSelected && state_.boardSelection.contains({p.clips[i].track, p.clips[i].start});
    workspace::Selection fresh;
    for (int t = 0, n = activeTrackCount(p); t < n; ++t) {
        if (!allSelected && t != track) continue;
        const Range r = trackClips(p, t);
        for (int i = r.first; i < r.second; ++i) fresh.clips.push_back({p.clips[i].track, p.clips[i].start});
    }
    fresh.sanitize(p);
    state_.boardSelection = fresh;
    // The time range needs no clearing here, because a non-empty one has returned above.
    fields_.markerPick = -1;
    fields_.pasteTrack = -1;
    host_.refresh();
}

void BoardCommands::step(workspace::ClipKey key, bool extend) {
    if (!extend) {
        selectClip(key, false);
        return;
    }
    follow_ = false;
    // Extending only adds. Walking back over selected Clips opens them in turn without passing
    // them to select again.
    if (!state_.boardSelection.contains(key)) state_.boardSelection.select(state_.project, key, true);
    state_.openClipKey(key);
    host_.refresh();
}

// Gives the index of the Clip beside the open one, or -1 when the open Clip is not on the current
// track or the step would leave it. With the track at indices 5 to 7 and 7 open, offset 1 gives 8
// and so -1; unlike tab, it does not wrap.
int BoardCommands::neighbourClip(int offset) {
    const int open = workspace::clipIndex(state_.project, state_.openClip);
    if (open < 0) return -1;
    const Range r = trackClips(state_.project, std::clamp(state_.track, 0, kMaxTracks - 1));
    const int target = open + offset;
    return target >= r.first && target < r.second && open >= r.first && open < r.second ? target : -1;
}

bool BoardCommands::tab(int direction) {
    follow_ = false;
    const Project& p = state_.project;
    const Range r = trackClips(p, std::clamp(state_.track, 0, kMaxTracks - 1));
    const int count = r.second - r.first;
    // An empty track still uses up the key, and keeps the modulo below from dividing by zero.
    if (count <= 0) return true;
    const int open = workspace::clipIndex(p, state_.openClip);
    // Without an open Clip on this track, forward starts at the first Clip and backward at the
    // last.
    int target = direction > 0 ? r.first : r.second - 1;
    // The remainder of a negative number is negative in C++, hence the added count. With 4 Clips
    // and the first one open, going back gives -1 % 4 = -1, then 3, the last Clip.
    if (open >= r.first && open < r.second) target = r.first + ((open - r.first + direction) % count + count) % count;
    selectClip({p.clips[target].track, p.clips[target].start}, false);
    return true;
}

void BoardCommands::openInRoll(workspace::ClipKey key) {
    if (workspace::clipIndex(state_.project, key) < 0) return;
    follow_ = false;
    // A Clip that is already selected keeps the whole selection around it.
    if (!state_.boardSelection.contains(key)) state_.boardSelection.select(state_.project, key, false);
    state_.openClipKey(key);
    host_.focusRoll();
    host_.refresh();
}

void BoardCommands::loopClip(workspace::ClipKey key) {
    const int index = workspace::clipIndex(state_.project, key);
    if (index < 0) return;
    // A copy, so the loop below uses the Clip's start and length as they were on entry.
    const Clip c = state_.project.clips[index];
    fields_.timeSelection = {};
    fields_.markerPick = -1;
    if (!state_.boardSelection.contains(key)) state_.boardSelection.select(state_.project, key, false);
    state_.openClipKey(key);
    state_.loopOn = true;
    setLoopRange({c.start, static_cast<std::uint32_t>(board::clipEnd(c))});
    host_.placePlayheadAtSong(static_cast<int>(c.start));
}

void BoardCommands::createAt(double at, int track, std::uint32_t grid) {
    follow_ = false;
    // pasteTarget prefers a remembered place over the selection, so leaving it set would send the
    // next paste there instead of after the new Clip.
    fields_.pasteTrack = -1;
    boardApply([&](Project& p, workspace::Selection& sel) {
        workspace::ClipKey key;
        const edit::Result r = board::createAt(p, track, at, grid, &key);
        if (r.ok) sel.clips = {key};
        return r;
    });
}

void BoardCommands::extend(workspace::ClipKey key, bool right) {
    follow_ = false;
    fields_.pasteTrack = -1;
    boardApply([&](Project& p, workspace::Selection& sel) {
        // A Clip's key holds its start, which extending to the left can move. The selection
        // therefore takes the key as the edit left it.
        workspace::ClipKey moved = key;
        const edit::Result r = board::extend(p, moved, right);
        if (r.ok) sel.clips = {moved};
        return r;
    });
}

// Returns track and step, trying in order: the remembered place, the end of the selection, the end
// of the open Clip, and the start of the current track.
std::pair<int, std::uint32_t> BoardCommands::pasteTarget() {
    const Project& p = state_.project;
    // The remembered track is checked again, since it may no longer be an active one.
    if (fields_.pasteTrack >= 0 && fields_.pasteTrack < activeTrackCount(p))
        return {fields_.pasteTrack, fields_.pasteAt};
    std::uint32_t from = 0, to = 0;
    if (state_.boardSelection.span(p, from, to)) {
        // The topmost track among selected Clips that still exist. Clips on tracks 2 and 5 with
        // the span ending at step 64 give track 2, step 64.
        int top = kMaxTracks;
        for (const workspace::ClipKey& key : state_.boardSelection.clips)
            if (workspace::clipIndex(p, key) >= 0) top = std::min(top, key.track);
        return {top, to};
    }
    const int open = workspace::clipIndex(p, state_.openClip);
    if (open >= 0) return {p.clips[open].track, static_cast<std::uint32_t>(board::clipEnd(p.clips[open]))};
    return {std::clamp(state_.track, 0, kMaxTracks - 1), 0};
}

void BoardCommands::revealSelection() {
    std::uint32_t from = 0, to = 0;
    if (state_.boardSelection.span(state_.project, from, to)) host_.revealFrom(from, to);
}

void BoardCommands::command(int number) {
    const bool selected = !state_.boardSelection.clips.empty();
    switch (number) {
        case kBoardCopy:
            if (!board::copy(state_.project, state_.boardSelection, clipboard)) {
                host_.beep();
                return;
            }
            host_.boardHint(state_.boardSelection.clips.size() >= 2 ? "Copied the clips" : "Copied the clip", 0);
            return;
        case kBoardPaste:
        case kBoardPasteLinked: {
            if (clipboard.pieces.empty()) {
                host_.beep();
                host_.boardHint("Copy clips first", 1);
                return;
            }
            const auto [track, at] = pasteTarget();
            const bool linked = number == kBoardPasteLinked;
            boardApply([&](Project& p, workspace::Selection& sel) {
                return board::paste(p, clipboard, track, at, linked, sel);
            });
            // The remembered place serves one paste, even a refused one; after that the place is
            // worked out from the selection again.
            fields_.pasteTrack = -1;
            return;
        }
        case kBoardDelete:
        case kBoardDuplicate:
        case kBoardMakeUnique:
        case kBoardMerge:
        case kBoardRepeats: break;
        // Unknown numbers stop here, before any edit begins.
        default: return;
    }
    if (!selected) {
        host_.beep();
        return;
    }
    if (number == kBoardRepeats) {
        // The command is a toggle for the whole selection. If two of three Clips repeat, all is
        // false and repeats go on for all three; if all three do, they go off. A key without a
        // Clip counts as not repeating.
        bool all = true;
        for (const workspace::ClipKey& key : state_.boardSelection.clips) {
            const int i = workspace::clipIndex(state_.project, key);
            all = all && i >= 0 && state_.project.clips[i].repeats != 0;
        }
        boardApply([&](Project& p, workspace::Selection& sel) { return board::setRepeats(p, sel, !all); });
        return;
    }
    boardApply([&](Project& p, workspace::Selection& sel) {
        switch (number) {
            case kBoardDelete: return board::erase(p, sel);
            case kBoardDuplicate: return board::repeat(p, sel);
            case kBoardMerge: return board::merge(p, sel);
            // Only kBoardMakeUnique can arrive here, as the first switch has dealt with or turned
            // away the other numbers.
            default: return board::makeUnique(p, sel);
        }
    });
    if (number == kBoardDuplicate || number == kBoardMerge) revealSelection();
}

void BoardCommands::selectTime(board::TimeRange range) {
    // An empty or reversed range becomes the empty one, which means no time is selected.
    if (!(range.from < range.to)) range = {};
    fields_.timeSelection = range;
    fields_.markerPick = -1;
    // A real range replaces the Clip selection and becomes the loop range, without switching the
    // loop on. Clearing the range leaves the Clips and the loop range as they are.
    if (range.from < range.to) {
        state_.boardSelection.clips.clear();
        fields_.pasteTrack = -1;
        setLoopRange(range);
    }
    host_.syncLoop();
    host_.refresh();
}

void BoardCommands::setLoopRange(board::TimeRange range) {
    if (!(range.from < range.to)) range = {};
    Project& p = state_.project;
    // Setting the same range again must not mark the Song as unsaved.
    if (p.loopFrom == range.from && p.loopTo == range.to) return;
    p.loopFrom = range.from;
    p.loopTo = range.to;
    // The loop range is saved with the song but is not an undo step.
    state_.dirty = true;
    host_.syncLoop();
    host_.refreshBoardContent();
}

void BoardCommands::loopToSelection() {
    // A time range wins; the span of the selected Clips is used only without one.
    board::TimeRange range = fields_.timeSelection;
    if (!(range.from < range.to)) {
        range = {};
        std::uint32_t from = 0, to = 0;
        if (state_.boardSelection.span(state_.project, from, to)) range = {from, to};
    }
    if (!(range.from < range.to)) {
        host_.beep();
        host_.boardHint("Select time or Clips to loop", 1);
        return;
    }
    state_.loopOn = true;
    setLoopRange(range);
    // setLoopRange returns early when the range is unchanged, yet loopOn may just have been
    // switched on, so the loop is synced here as well.
    host_.syncLoop();
    host_.refresh();
}

// The counterpart of boardApply for edits on a time range. The callback gets the range by
// reference and may move or empty it.
edit::Result BoardCommands::timeApply(const TimeEdit& edit) {
    prepareEdit();
    state_.beginEdit();
    const edit::Result result = edit(state_.project, fields_.timeSelection);
    if (!result.ok) host_.beep();
    state_.openClipIndex();
    if (result.changed) state_.changed();
    boardResult(result);
    state_.endEdit();
    // The loop follows the range as the edit left it. This comes after endEdit because the loop
    // range is not part of an undo step; an emptied range skips it.
    if (fields_.timeSelection.from < fields_.timeSelection.to) setLoopRange(fields_.timeSelection);
    host_.syncLoop();
    host_.refresh();
    return result;
}

void BoardCommands::timeCommand(int number) {
    if (!(fields_.timeSelection.from < fields_.timeSelection.to)) {
        host_.beep();
        return;
    }
    timeApply([number](Project& p, board::TimeRange& range) {
        if (number == kTimeRepeat) return board::repeatTime(p, range);
        if (number == kTimeClear) return board::clearTime(p, range);
        // Any number other than repeat and clear cuts. The time that was cut is gone, so the range
        // is dropped, but only if the cut changed something.
        const edit::Result r = board::cutTime(p, range);
        if (r.changed) range = {};
        return r;
    });
}

void BoardCommands::selectMarkerSection(int marker) {
    if (!validMarker(marker)) return;
    selectTime(board::sectionRange(state_.project, state_.project.markers[marker].at));
}

// A negative or invalid index clears the pick and the time range but keeps the selected Clips;
// only a valid Marker takes their place.
void BoardCommands::selectMarker(int marker) {
    if (marker < 0) {
        fields_.markerPick = -1;
    } else {
        fields_.markerPick = validMarker(marker) ? marker : -1;
    }
    fields_.timeSelection = {};
    if (validMarker(marker)) {
        state_.boardSelection.clips.clear();
        fields_.pasteTrack = -1;
    }
    host_.syncLoop();
    host_.refresh();
}

void BoardCommands::stepSection(int direction) {
    const board::TimeRange t = fields_.timeSelection;
    const std::uint32_t end = songEnd(state_.project);
    // At the Song's start or end there is no Section to go to. The test for 0 also keeps the step
    // below from becoming -1.
    if ((direction < 0 && t.from == 0) || (direction > 0 && t.to >= end)) {
        host_.beep();
        return;
    }
    // Any step inside the neighbouring Section finds it. From 64 to 128, going left looks up step
    // 63 and going right step 128, as a range does not include its end.
    const std::int64_t at = direction < 0 ? std::int64_t(t.from) - 1 : std::int64_t(t.to);
    const board::TimeRange section = board::sectionRange(state_.project, at);
    selectTime(section);
    host_.revealFrom(section.from, section.to);
}

void BoardCommands::createMarkerAt(std::uint32_t at) {
    if (state_.modeActive || state_.modeOpening) host_.leaveMode();
    state_.beginEdit();
    int index = -1;
    const edit::Result r = board::addMarkerAt(state_.project, at, "", &index);
    if (r.changed) state_.changed();
    state_.endEdit();
    if (!r.ok) {
        host_.beep();
        host_.boardHint(r.message, 1);
        return;
    }
    fields_.timeSelection = {};
    state_.boardSelection.clips.clear();
    fields_.markerPick = index;
    markerNaming = true;
    // Taken after endEdit, so the size includes the step that added the Marker. endRenameMarker
    // compares against it.
    namingUndo = state_.undoStack.size();
    host_.beginRenameMarker(index);
}

void BoardCommands::endRenameMarker(int marker, const std::string& text, bool keep) {
    // The flag is cleared even when the name is discarded, so a later rename cannot join an old
    // undo step. Discarding the name leaves the new Marker in the Song.
    const bool naming = markerNaming;
    markerNaming = false;
    if (!validMarker(marker) || !keep) return;
    // An unchanged size means no undo step was added since. If adding the Marker made the stack 6
    // deep, the name joins it at 6 but gets its own step at 7.
    if (naming && !state_.undoStack.empty() && state_.undoStack.size() == namingUndo) {
        // The name joins the undo step that made the Marker.
        if (board::renameMarker(state_.project, marker, text).changed) state_.changed();
        return;
    }
    state_.beginEdit();
    if (board::renameMarker(state_.project, marker, text).changed) state_.changed();
    state_.endEdit();
}

void BoardCommands::removeMarker(int marker) {
    if (!validMarker(marker)) {
        host_.beep();
        return;
    }
    state_.beginEdit();
    if (board::removeMarker(state_.project, marker).changed) state_.changed();
    state_.endEdit();
    // Marker indices and Section bounds may differ after the removal, so neither the pick nor the
    // time range is kept. The loop range stays.
    fields_.markerPick = -1;
    if (fields_.timeSelection.from < fields_.timeSelection.to) selectTime({});
    host_.boardHint("Deleted the marker", 2);
    host_.refresh();
}

// Pressing jumps to the Marker and holds it; releasing decides whether the jump stands. On release
// only the sign of marker matters: a negative one takes the jump back, otherwise the held Marker
// is used.
void BoardCommands::markerPress(int marker, bool down) {
    Telemetry& t = state_.telemetry;
    if (down) {
        if (!validMarker(marker)) return;
        // Only one Marker is held at a time, so the former is let go before the new one is jumped
        // to.
        if (fields_.markerHeld >= 0 && fields_.markerHeld != marker) releaseMarker();
        // A Marker added a moment ago must be in the engine's song before it is jumped to.
        host_.submitWaitingProject();
        host_.jumpTo(marker);
        host_.holdMarker(marker, true);
        fields_.markerHeld = marker;
        markerPressedAt = host_.now();
        t.pendingMarker = marker;
        host_.refreshBoardContent();
        return;
    }
    if (marker < 0) {
        host_.jumpTo(-1);
        if (fields_.markerHeld >= 0) t.pendingMarker = -1;
        releaseMarker();
        return;
    }
    if (fields_.markerHeld < 0) return;
    const double head = playheadStep(t);
    // A tap lets the jump stand. Held for 0.5 s with the playhead at 70 in a Section from 64 to
    // 128, it is taken back; after 0.2 s it is not. A negative head means there is no position to
    // compare.
    if (host_.now() - markerPressedAt >= kHoldSeconds && head >= 0 && validMarker(fields_.markerHeld)) {
        // A hold inside the Section it names: the Song plays on from where it is.
        const board::TimeRange s = heldSection(state_.project, fields_.markerHeld, state_.loopOn);
        if (s.from <= head && head < s.to) {
            host_.jumpTo(-1);
            t.pendingMarker = -1;
        }
    }
    releaseMarker();
}

void BoardCommands::releaseMarker() {
    if (fields_.markerHeld >= 0) {
        host_.holdMarker(fields_.markerHeld, false);
        fields_.markerHeld = -1;
        host_.refreshBoardContent();
    }
    // No digit in the table has this code, so the next press of the same digit counts as new.
    markerKey = 0xFFFF;
}

void BoardCommands::openWhatPlays(int track) {
    const double head = playheadStep(state_.telemetry);
    // Without a playhead position nothing can be playing, and the command does nothing.
    if (head < 0) return;
    const Project& p = state_.project;
    const auto playing = [&](int t) {
        return t >= 0 && t < activeTrackCount(p) ? kelvo::clipAt(p, t, static_cast<std::int64_t>(head)) : -1;
    };
    const int selected = std::clamp(state_.track, 0, kMaxTracks - 1);
    // The given track is tried first, then the selected one. playing() rejects tracks out of
    // range, so a negative track simply falls through to the second.
    int index = playing(track);
    if (index < 0) index = playing(selected);
    if (index < 0) {
        const int named = track >= 0 && track < activeTrackCount(p) ? track : selected;
        host_.beep();
        host_.boardHint(
            "Nothing plays on " + utf8OrQuestion(p.tracks[named].name.data(), p.tracks[named].name.size()) + " here",
            1);
        return;
    }
    fields_.timeSelection = {};
    fields_.markerPick = -1;
    openInRoll({p.clips[index].track, p.clips[index].start});
    // Must come after openInRoll, which clears follow_.
    follow_ = true;
}

bool BoardCommands::boardKey(const KeyEvent& k, bool dragging) {
    if (k.code == kKeyEscape && dragging) {
        host_.cancelGesture();
        return true;
    }
    // Goes before the Clip keys because a time range claims some of the same ones: Command-D,
    // Delete, Escape and the plain arrows.
    if (timeKey(k)) return true;
    if (k.code == kKeyV && k.command && k.shift && !k.control && !k.option) {
        command(kBoardPasteLinked);
        return true;
    }
    if (onlyCommand(k)) {
        switch (k.code) {
            case kKeyD: command(kBoardDuplicate); return true;
            case kKeyJ: command(kBoardMerge); return true;
            case kKeyC: command(kBoardCopy); return true;
            case kKeyV: command(kBoardPaste); return true;
            case kKeyX:
                // Copying must come first, since the delete removes the Clips it reads.
                command(kBoardCopy);
                command(kBoardDelete);
                return true;
            case kKey0: host_.fitSong(); return true;
            case kKeyA: selectAll(); return true;
            default: return false;
        }
    }
    const Project& p = state_.project;
    if (k.code == kKeyTab && plainOrShift(k)) return tab(k.shift ? -1 : 1);
    if ((k.code == kKeyLeft || k.code == kKeyRight) && plainOrShift(k)) {
        follow_ = false;
        host_.forgetRowInView();
        const int n = neighbourClip(k.code == kKeyLeft ? -1 : 1);
        if (n >= 0) {
            step({p.clips[n].track, p.clips[n].start}, k.shift);
        } else if (k.code == kKeyLeft && noModifiers(k)) {
            // Only a plain Left with no Clip before it leaves the board; with Shift the key is
            // used up and nothing moves.
            host_.focusTrackList();
        }
        return true;
    }
    if ((k.code == kKeyUp || k.code == kKeyDown) && plainOrShift(k)) {
        follow_ = false;
        host_.forgetRowInView();
        const int track = std::clamp(state_.track, 0, kMaxTracks - 1) + (k.code == kKeyUp ? -1 : 1);
        if (track < 0 || track >= activeTrackCount(p)) return true;
        // Going up or down looks for the Clip near the open one's start, so the position in time
        // is kept across tracks.
        const int near = clipNear(p, track, state_.openClip.start);
        if (near >= 0) {
            step({p.clips[near].track, p.clips[near].start}, k.shift);
        } else if (noModifiers(k)) {
            host_.selectTrack(track);
            // Only the track changes here. The start stays, so the next Up or Down still aims at
            // the same time.
            state_.openClip.track = track;
            state_.boardSelection.clips.clear();
        }
        return true;
    }
    if (!noModifiers(k)) return false;
    if (isReturn(k.code)) {
        if (workspace::clipIndex(p, state_.openClip) >= 0) openInRoll(state_.openClip);
        return true;
    }
    if (isDelete(k.code)) {
        command(kBoardDelete);
        return true;
    }
    // With no Clips selected, Escape is not used up and is left to the caller.
    if (k.code == kKeyEscape && !state_.boardSelection.clips.empty()) {
        state_.boardSelection.clips.clear();
        host_.refresh();
        return true;
    }
    return false;
}

bool BoardCommands::timeKey(const KeyEvent& k) {
    if (k.code == kKeyL && onlyCommand(k)) {
        loopToSelection();
        return true;
    }
    const board::TimeRange t = fields_.timeSelection;
    const bool time = t.from < t.to;
    if (time) {
        if (k.code == kKeyD && onlyCommand(k)) {
            timeCommand(kTimeRepeat);
            return true;
        }
        if (isDelete(k.code) && (noModifiers(k) || onlyShift(k))) {
            timeCommand(k.shift ? kTimeCut : kTimeClear);
            return true;
        }
        // Keys with modifiers go back to boardKey, as do plain ones that the time range has no use
        // for.
        if (!noModifiers(k)) return false;
        if (k.code == kKeyEscape) {
            selectTime({});
            return true;
        }
        if (k.code == kKeyLeft || k.code == kKeyRight) {
            stepSection(k.code == kKeyLeft ? -1 : 1);
            return true;
        }
        if (isReturn(k.code)) {
            // Only a range that is exactly one Marker's Section names it.
            const Project& p = state_.project;
            for (int i = 0, n = markerCountOf(p); i < n; ++i) {
                if (p.markers[i].at != t.from || board::sectionRange(p, p.markers[i].at).to != t.to) continue;
                host_.beginRenameMarker(i);
                return true;
            }
        }
        return false;
    }
    // From here no time is selected, so the plain keys act on the picked Marker, if there is one.
    if (fields_.markerPick < 0 || !noModifiers(k)) return false;
    if (isDelete(k.code)) {
        removePickedMarker();
        return true;
    }
    if (isReturn(k.code)) {
        host_.beginRenameMarker(fields_.markerPick);
        return true;
    }
    if (k.code == kKeyEscape) {
        selectMarker(-1);
        return true;
    }
    return false;
}

bool BoardCommands::markerDigit(const KeyEvent& k, bool down) {
    const int marker = digitMarker(k.code);
    if (marker < 0) return false;
    if (!down) {
        // Only the key that began the hold can end it; releasing another digit is ignored.
        if (k.code != markerKey) return false;
        markerPress(fields_.markerHeld, false);
        return true;
    }
    if (!noModifiers(k) || !state_.telemetry.playing || markerCountOf(state_.project) == 0) return false;
    // Key repeat is swallowed while held, as a new press would restart the hold time and jump
    // again.
    if (k.repeat || k.code == markerKey) return true;
    if (!validMarker(marker)) {
        host_.beep();
        host_.boardHint("No marker " + std::to_string(marker + 1) + " · while playing 1–9 jump to the markers", 1);
        return true;
    }
    markerPress(marker, true);
    // Set after markerPress, which may release a Marker held before and so reset markerKey.
    markerKey = k.code;
    return true;
}

}  // namespace kelvo::app
