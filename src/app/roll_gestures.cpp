/*
 * Turns presses, drags and releases on the piano roll into note edits, selections and Clip
 * changes. A press tests what lies under the point in a fixed order and stores the outcome in
 * gestureKind, where 0 means no gesture is running. Drag and release branch on that number. Note
 * and Clip-edge drags put the press snapshot back before each event and apply the whole distance
 * anew, so a refused edit can be dropped without trace. beginEdit at the press is paired with
 * endEdit at the release, or with cancelEdit when the gesture is cancelled.
 */
#include "app/roll_gestures.h"

#include <algorithm>
#include <cmath>

#include "edit/board.h"
#include "edit/board_edges.h"
#include "edit/board_lengths.h"
#include "edit/workspace.h"
#include "model/arena.h"

namespace kelvo::app {

// The snapshot Project is allocated once and overwritten by assignment. Until the first snapshot()
// it is a default Project, so restore() must not run before one.
RollGestures::RollGestures(RollOwner& owner) : RollGeometry(owner), before(std::make_unique<Project>()) {}

// Copies the song and the editor's state together, because selection and focus refer to notes by
// Step and slot and must match the song they are restored with.
void RollGestures::snapshot() {
    *before = state().project;
    stateBefore = state().editor.state;
}

// Leaves the snapshot intact, so it can run on every drag event and again after a refused edit. It
// marks a submit as pending, since the song may just have changed back.
void RollGestures::restore() {
    state().project = *before;
    state().editor.state = stateBefore;
    state().pendingSubmit = true;
}

// The editor edits the open Pattern of the selected Track.
void RollGestures::syncEditor() {
    ControllerState& s = state();
    const int pattern = s.openPattern();
    if (pattern < 0) return;
    edit::State& es = s.editor.state;
    // Sanitizing only when the Track or Pattern differs leaves the selection alone on repeated
    // presses in the same Pattern.
    if (es.track != s.track || es.pattern != pattern) {
        es.track = s.track;
        es.pattern = pattern;
        s.editor.sanitize(s.project);
    }
}

// Gives the roll Step of the grabbed line: 1 is the Clip's start, 2 its end, anything else the
// Pattern's end. press() subtracts its x from the pointer's, so the line does not jump to the
// pointer.
int RollGestures::grabbedStep(int part) const {
    const auto [first, end] = state().clipSpan();
    return part == 1 ? first : part == 2 ? end : state().patternSteps();
}

bool RollGestures::addNoteAt(int step, int pitch) {
    ControllerState& s = state();
    syncEditor();
    const int pitches[1] = {pitch};
    const edit::Result r =
        s.editor.insert(s.project, step, pitches, 1, s.velocity, owner_.services().newNoteLength(), false);
    // The result is reported even when refused. An insert that succeeds but changes nothing still
    // counts as not added.
    owner_.services().editResult(r);
    if (!(r.ok && r.changed)) return false;
    owner_.services().auditionTouched(-1);
    return true;
}

void RollGestures::press(const RollPointer& e) {
    ControllerState& s = state();
    NoteEditing& ed = editing();
    NoteServices& services = owner_.services();
    owner_.leaveModeForGrid();
    ed.followPlayback = false;
    owner_.leaveStep();
    // Read before the cursor is removed, because release() puts the cursor back after a plain
    // click on the ruler only if it was there.
    cursorWasPlaced = ed.cursorPlaced;
    owner_.removeCursor();
    ed.cursorPlaced = false;

    // The hit tests below read the layout fields and the collected rectangles, so both passes must
    // run before them.
    geometry();
    collectHits();
    if (!e.command) {
        if (const int marker = takeMarkerAt(e.at); marker >= 0) {
            // Kind 11 drags the START bracket and 12 the END bracket. No snapshot or edit is
            // opened, since the owner moves the bracket itself. Holding Ctrl skips the brackets,
            // so that a note can be added beneath one.
            gestureKind = 11 + marker;
            origin = current = e.at;
            markerGrab = e.at.x - stepX(marker == 0 ? takeStart : takeEnd);
            return;
        }
    }
    syncEditor();
    origin = current = e.at;
    moved = false;
    validDrag = true;
    copyDrag = e.option;
    const Point p = e.at;

    if (const int part = clipPartAt(p); part != 0) {
        // A double-click stretches the Clip by its start or end edge. The loop line, part 3, has
        // no such action and begins an ordinary drag.
        if (e.clicks >= 2 && part != 3) {
            owner_.boardExtend(s.openClip, part == 2);
            services.refresh();
            return;
        }
        snapshot();
        loopOpenBefore = s.openClip;
        selectionBefore = s.boardSelection;
        // The edge drag changes the Clip that the layout is computed from. Pointer positions are
        // therefore converted with the scale and scroll of the press, or the line would run away
        // from the pointer.
        frozenStart = startF, frozenView = viewF, frozenCell = cellWidth;
        loopGrab = p.x - stepX(grabbedStep(part));
        snapHeld = -1;
        edgeRefusal = nullptr;
        gestureKind = part == 1 ? 14 : part == 2 ? 15 : 13;
        s.beginEdit();
        services.refresh();
        return;
    }

    if (stripGestures && stripShown() && p.y >= stripTop() && stripGestures->pressStrip(e)) return;
    // A bus row has no notes to edit, so only a double-click on the ruler does anything here.
    if (s.bus >= 0) {
        if (e.clicks >= 2 && p.y < top && p.x > left) owner_.placePlayhead(rollStepAt(p));
        return;
    }
    if (p.x < left) return;
    downStep = stepAt(p);
    downPass = passAt(p);
    downPitch = pitchAt(p);
    int target = -1;
    bool handle = false;
    if (p.y < noteBottom) {
        // The handle is tried before the note body, so it wins where the two overlap. A hit on a
        // repeat also replaces downPass with the pass of the rectangle hit.
        target = hitHandle(p);
        handle = target >= 0;
        if (target < 0) target = hitNote(p);
        if (target >= 0) downPass = hitPass;
    } else if (stripShown() && p.y >= stripTop()) {
        target = hitVelocity(p);
    }
    if (e.clicks >= 2 && p.y < top) {
        owner_.placePlayhead(rollStepAt(p));
        return;
    }
    if (e.clicks >= 2 && target >= 0 && p.y < noteBottom && !e.command) {
        // The Song step is the roll's origin plus the note's Step plus whole passes: with origin
        // 32, Step 5, the second pass (hitPass 1) and 16 Steps, playback starts at 53.
        owner_.playFromStep(s.rollOrigin() + target / kSlotsPerStep + hitPass * s.patternSteps());
        return;
    }
    if (p.y < top) {
        ed.pastePreview = s.editor.clipboard.valid;
        if (e.shift) {
            // The range end is exclusive, hence the + 1. Taking the minimum and maximum lets the
            // range grow to either side of the current Step.
            s.editor.selectRange(s.project, std::min(downStep, s.step), std::max(downStep, s.step) + 1);
        } else {
            s.editor.state.range = false;
            gestureKind = 4;
        }
        services.refresh();
        return;
    }
    if (chordShown() && p.y >= noteBottom && p.y < chordBottom()) {
        // Searched from the last chip to the first, so the later one wins where chips overlap. A
        // press between chips still ends here and starts no marquee.
        for (int i = int(chordHits.size()) - 1; i >= 0; --i) {
            if (!chordHits[i].rect.contains(p)) continue;
            ed.pastePreview = s.editor.clipboard.valid;
            s.editor.selectChord(s.project, chordHits[i].step, e.shift);
            services.refresh();
            services.auditionTouched(-1);
            break;
        }
        return;
    }
    if (target >= 0) {
        // A note id is Step × 8 + slot, so id 43 is slot 3 of Step 5.
        downStep = target / kSlotsPerStep;
        downSlot = target % kSlotsPerStep;
        downPitch = kelvo::stepAt(s.project, s.track, s.openPattern(), downStep).notes[downSlot].pitch;
        ed.pastePreview = false;
        heardShift = 0;
        if (e.shift) {
            s.editor.selectNote(s.project, downStep, downSlot, true);
            services.refresh();
            if (p.y < noteBottom) services.auditionTouched(target);
            return;
        }
        const int focus = s.editor.state.focus;
        // Pressing a note that is already selected keeps the whole selection, so the group can be
        // dragged. If the focus is on another note, the pressed note is selected alone.
        if (!(selectedNote(target) && (focus < 0 || focus == target)))
            s.editor.selectNote(s.project, downStep, downSlot, false);
        if (p.y < noteBottom) services.auditionTouched(target);
        snapshot();
        // A press in the strip drags velocity (5). The handle, or the last 7 points of a sized
        // note, drags the length (2), and the rest of the note moves it (1).
        if (p.y >= stripTop()) gestureKind = 5;
        else if (handle || (sized(downSlot) && std::fabs(hitRect.right() - p.x) < 7)) gestureKind = 2;
        else gestureKind = 1;
        dragMessage = nullptr;
        s.beginEdit();
        services.refresh();
        return;
    }
    if (p.y >= top && p.y < noteBottom) {
        if (e.command || e.clicks >= 2) {
            // The edit opens before the insert, so adding the note and drawing out its length form
            // one edit. Only a Ctrl press outside drums goes on to the length drag; otherwise the
            // edit closes at once.
            s.beginEdit();
            const bool added = addNoteAt(downStep, downPitch);
            if (!(e.command && added) || drums()) {
                s.endEdit();
                return;
            }
            // Taken after the insert, so the restore on each drag event keeps the new note and
            // undoes only its length.
            snapshot();
            downSlot = -1;
            // The slot is found through the selection, which relies on the insert leaving the new
            // note selected.
            for (int slot = 0; slot < kSlotsPerStep && downSlot < 0; ++slot)
                if (selectedNote(downStep * kSlotsPerStep + slot)) downSlot = slot;
            if (downSlot < 0) {
                s.endEdit();
                return;
            }
            gestureKind = 8;
            dragMessage = nullptr;
            return;
        }
        // A marquee changes only the selection, so the editor state is enough and no edit is
        // opened. It is saved before clearing, so that holding Shift during the drag can add to
        // the old selection.
        stateBefore = s.editor.state;
        gestureKind = 3;
        if (!e.shift) s.editor.clearSelection();
        services.refresh();
    }
}

// Replaces the folded rows with 17 consecutive semitones, so that vertical distance equals pitch
// distance, and keeps the grabbed note where it was on screen. With top 28, rows of 20 and pitch
// 60 centred at 128, the top row becomes 65 and the offset -10, which centres 60 at 128 again. The
// clamp to 16..127 keeps all 17 pitches within 0..127.
void RollGestures::unfoldForMove() {
    const Rect grabbed = hitRect;
    rowHeight = (noteBottom - top) / 17;
    const double centre = grabbed.midY();
    const int q = std::clamp(downPitch + int((centre - top) / rowHeight), 16, 127);
    rowCount = 17;
    for (int i = 0; i < 17; ++i) rows[i] = q - i;
    pitchOffset = centre - (top + rowHeight * (q - downPitch + 0.5));
}

// Sounds a note only when the pitch shift changes, so sideways movement stays silent. Among the
// focused notes on the new Step it picks the one whose pitch before the shift is nearest the
// grabbed pitch: dragging 64 of a 60/64 chord up by 2 sounds 66. If none is found it passes -1.
void RollGestures::auditionMove(int shift, int steps) {
    if (shift == heardShift) return;
    heardShift = shift;
    ControllerState& s = state();
    const int step = downStep + steps;
    int best = -1, bestDistance = 0;
    if (step >= 0 && step < kMaxPatternLength) {
        const Step notes = kelvo::stepAt(s.project, s.track, s.openPattern(), step);
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            const int id = step * kSlotsPerStep + slot;
            if (!focusedNote(id) || notes.notes[slot].velocity == 0) continue;
            const int distance = std::abs(notes.notes[slot].pitch - shift - downPitch);
            if (best < 0 || distance < bestDistance) best = id, bestDistance = distance;
        }
    }
    owner_.services().auditionTouched(best);
}

void RollGestures::applyDrag(const RollPointer& e) {
    ControllerState& s = state();
    NoteServices& services = owner_.services();
    const double dx = e.at.x - origin.x;
    switch (gestureKind) {
        case 8: {
            restore();
            // The length runs from the note's own start in the pressed pass to the pointer, not
            // from the press point. A Step is 256 units, and without Shift it snaps to quarter
            // Steps: 1.3 Steps gives 320, with Shift 333.
            const double w = (e.at.x - stepX(downStep + downPass * s.patternSteps())) / cellWidth;
            const double raw = e.shift ? std::round(w * 256) : std::round(w * 4) * 64;
            const int length = int(std::clamp(raw, e.shift ? 1.0 : 64.0, 65535.0));
            const edit::Result r = s.editor.setLength(s.project, length);
            if (r.ok) {
                services.editResult(r);
            } else {
                restore();
                services.refresh();
            }
            validDrag = r.ok;
            return;
        }
        case 4: {
            editing().pastePreview = false;
            // Bound to the pass of the press, so dragging into a neighbouring repeat does not wrap
            // the range round to other Steps.
            const int step = stepAtPass(e.at, downPass);
            s.editor.selectRange(s.project, std::min(step, downStep), std::max(step, downStep) + 1);
            services.refresh();
            return;
        }
        case 3: {
            // Starting again from the selection at the press lets notes drop out when the marquee
            // shrinks.
            s.editor.state = stateBefore;
            if (!e.shift) s.editor.clearSelection();
            const int step = stepAtPass(e.at, downPass);
            const int pitch = pitchAt(e.at);
            s.editor.marquee(s.project, std::min(step, downStep), std::max(step, downStep) + 1,
                             std::min(pitch, downPitch), std::max(pitch, downPitch), true);
            services.refresh();
            return;
        }
        case 1:
        case 2:
        case 5: {
            // The edits below take the total distance from the press, so the song must first
            // return to the snapshot or each event would add to the last.
            restore();
            edit::Result r;
            if (gestureKind == 2) {
                // With cells 40 points wide, a drag of 24 points is 0.6 Step, which gives 128
                // units on the quarter grid or 154 with Shift.
                const double delta = e.shift ? std::round(dx / cellWidth * 256) : std::round(dx / cellWidth * 4) * 64;
                r = s.editor.resize(s.project, int(delta), false);
            } else if (gestureKind == 1) {
                const int steps = int(std::round(dx / cellWidth));
                // y grows downwards, so origin minus pointer makes an upward drag raise the pitch.
                const int shift = int(std::round((origin.y - e.at.y) / rowHeight));
                r = s.editor.move(s.project, steps, shift, copyDrag, edit::Collision::Swap);
                if (r.ok) auditionMove(shift, steps);
            } else {
                // std::round rounds half away from zero.
                r = s.editor.velocity(s.project, int(std::round((origin.y - e.at.y) * 3)), false);
            }
            validDrag = r.ok;
            dragMessage = r.ok ? nullptr : r.message;
            if (r.ok) {
                services.editResult(r);
            } else {
                // A refused edit shows the notes as they were at the press. release() reads
                // validDrag and dragMessage from the last event only, so dragging back to an
                // allowed place clears the refusal.
                restore();
                services.refresh();
            }
            return;
        }
        default: return;
    }
}

void RollGestures::drag(const RollPointer& e) {
    if (gestureKind == 0) return;
    current = e.at;
    // Edges follow the pointer from the first event, without the 3-point dead zone that note drags
    // have.
    if (edgeGesture()) {
        moved = true;
        dragEdgeTo(e.at, e.shift);
        return;
    }
    if (stripGestures && StripGestures::owns(gestureKind)) {
        stripGestures->dragStrip(e);
        return;
    }
    if (gestureKind == 11 || gestureKind == 12) {
        if (const drafts::PhraseWave* wave = owner_.phraseWave())
            owner_.setPhraseMarker(gestureKind - 11, (e.at.x - markerGrab - left) / cellWidth + startF - wave->first);
        owner_.services().refresh();
        return;
    }
    if (!moved) {
        // Small jitter stays a click. Once past 3 points the gesture remains a drag, even if the
        // pointer returns to its origin.
        if (std::hypot(e.at.x - origin.x, e.at.y - origin.y) <= 3) return;
        moved = true;
        // Must run before applyDrag(), which divides by the new rowHeight. Drums stay folded.
        if (gestureKind == 1 && editing().folded && !drums()) unfoldForMove();
    }
    applyDrag(e);
}

void RollGestures::release(const RollPointer& e) {
    ControllerState& s = state();
    NoteServices& services = owner_.services();
    if (gestureKind == 0) return;
    if (edgeGesture()) {
        gestureKind = 0;
        snapHeld = -1;
        s.endEdit();
        if (edgeRefusal) {
            owner_.rollHint(edgeRefusal, 1);
            edgeRefusal = nullptr;
        }
        services.refresh();
        return;
    }
    if (stripGestures && StripGestures::owns(gestureKind)) {
        stripGestures->releaseStrip(e);
        return;
    }
    const int kind = gestureKind;
    if (kind == 11 || kind == 12) {
        gestureKind = 0;
        services.refresh();
        return;
    }
    // A plain click on empty grid places the cursor and parks the playhead in the pass clicked;
    // one on the ruler places the playhead.
    if (!moved && !e.shift && !e.command) {
        if (kind == 3) {
            owner_.placeCursor(downStep);
            owner_.parkRollStep(downStep + downPass * s.patternSteps());
        } else if (kind == 4) {
            owner_.placePlayhead(rollStepAt(origin));
            if (cursorWasPlaced) owner_.placeCursor(s.editor.state.cursor);
        }
    }
    if (kind == 3 && moved) services.auditionTouched(-1);
    // Gives 0 for a silent slot, which callers treat as nothing to remember.
    const auto grabbedLength = [&]() -> int {
        const Step notes = kelvo::stepAt(s.project, s.track, s.openPattern(), downStep);
        const Note& n = notes.notes[std::clamp(downSlot, 0, kSlotsPerStep - 1)];
        return n.velocity > 0 ? n.length : 0;
    };
    if (kind == 2 && moved && validDrag) {
        // The grabbed note may have moved off its Step through the drag's own resize; only its
        // own slot is read.
        if (const int length = grabbedLength(); length > 0) services.rememberDrawLength(length);
    }
    // A refused length needs no restore here, because applyDrag() has already gone back to the
    // note as inserted.
    if (kind == 8) {
        gestureKind = 0;
        if (moved) {
            if (const int length = grabbedLength(); length > 0) services.rememberDrawLength(length);
        }
        s.endEdit();
        return;
    }
    if (kind == 1 || kind == 2 || kind == 5) {
        if (!validDrag) {
            restore();
            if (dragMessage) owner_.rollHint(std::string(dragMessage) + " \xC2\xB7 nothing moved", 1);
        }
        // The press kept a group selection in case a drag followed. Without one, the click narrows
        // it to the pressed note.
        if (!moved) s.editor.selectNote(s.project, downStep, downSlot, false);
        s.endEdit();
    }
    gestureKind = 0;
    services.refresh();
}

void RollGestures::cancel() {
    // Read before gestureKind is cleared, since edgeGesture() depends on it.
    const bool edge = edgeGesture();
    gestureKind = 0;
    snapHeld = -1;
    edgeRefusal = nullptr;
    owner_.services().cancelEdit();
    if (edge) {
        // dragEdgeTo() renames the open Clip and the board selection when the Clip's start moves,
        // so both return to their keys from the press.
        state().openClip = loopOpenBefore;
        state().boardSelection = selectionBefore;
        owner_.services().refresh();
    }
}

void RollGestures::dragEdgeTo(Point at, bool shift) {
    ControllerState& s = state();
    restore();
    s.openClip = loopOpenBefore;
    s.boardSelection = selectionBefore;
    const int index = workspace::clipIndex(s.project, loopOpenBefore);
    if (index < 0) return;
    const Clip clip = s.project.clips[index];
    // The Song step where the Pattern's Step 0 falls; it can be negative. A Clip at 32 with offset
    // 4 gives 28.
    const std::int64_t origin = std::int64_t(clip.start) - clip.offset;
    const int length = std::max<int>(patternLength(s.project, clip.track, clip.pattern), 1);
    const double t = frozenStart + double(origin) + (at.x - loopGrab - left) / frozenCell;
    workspace::Selection all;
    for (int i = 0; i < s.project.clipCount; ++i)
        all.clips.push_back({s.project.clips[i].track, s.project.clips[i].start});
    // Ten points are converted to Steps, so the distance is the same on screen at every zoom. The
    // target snapped to last time is handed back in through snapHeld.
    const board::Snap snap = board::magnet(s.project, all, t, 0, 1, 10 / frozenCell, snapHeld);
    snapHeld = snap.snapped ? snap.target : -1;
    const std::int64_t v = snap.step;
    workspace::ClipKey key = loopOpenBefore;
    edit::Result r;
    if (gestureKind == 14) {
        // The start stays within the Pattern's first pass and at least one Step before the Clip's
        // end. For a Clip at 32 with offset 4, length 16 and a 16-Step Pattern, the range is 28 to
        // 43.
        const std::int64_t low = std::max<std::int64_t>(origin, 0);
        const std::int64_t high =
            std::max<std::int64_t>(std::min<std::int64_t>(clip.start + clip.length, origin + length), 1) - 1;
        r = board::setStart(s.project, key, std::uint32_t(std::clamp(v, low, std::max(low, high))), false);
    } else if (gestureKind == 15) {
        // Keeps the Clip at least one Step long and its end no later than kSongEnd.
        const std::int64_t end = v > std::int64_t(clip.start) ? std::min<std::int64_t>(v, kSongEnd) : clip.start + 1;
        r = board::setEnd(s.project, key, std::uint32_t(end), shift, false);
    } else {
        const int loop = int(std::clamp<std::int64_t>(v - origin, 1, 1024));
        r = board::setPatternLength(s.project, clip.track, clip.pattern, loop, shift);
        if (r.ok) {
            // The operation may move the Clip's start: find it again by its Pattern near the old start.
            const int again = clipNear(s.project, clip.track, clip.start);
            if (again >= 0) key = {int(s.project.clips[again].track), s.project.clips[again].start};
        }
    }
    if (!r.ok) {
        restore();
        // The message is held until release(), so the hint appears once and only if the last
        // position was refused.
        edgeRefusal = r.message;
    } else {
        edgeRefusal = nullptr;
        // A Clip is identified by Track and start, so a moved start changes its key. The open Clip
        // and its entry in the board selection must take the new key to keep pointing at it.
        s.openClip = key;
        for (workspace::ClipKey& k : s.boardSelection.clips)
            if (k == loopOpenBefore) k = key;
    }
    s.pendingSubmit = true;
    s.changed();
}

// Tries handle, note and velocity stem in that order. The result lets the caller redraw only when
// the hovered note or Clip part changes.
bool RollGestures::hover(Point at) {
    geometry();
    int id = hitHandle(at);
    if (id < 0) id = hitNote(at);
    if (id < 0) id = hitVelocity(at);
    const int part = clipPartAt(at);
    const bool change = id != hoverId || part != hoverPart;
    hoverId = id;
    hoverPart = part;
    return change;
}

void RollGestures::exited() {
    hoverId = -1;
    hoverPart = 0;
}

RollCursor RollGestures::cursorAt(Point at, bool command) {
    if (!command && takeMarkerAt(at) >= 0) return RollCursor::ResizeLeftRight;
    if (clipPartAt(at) != 0 || hitHandle(at) >= 0) return RollCursor::ResizeLeftRight;
    const int id = hitNote(at);
    // Uses the same 7 points as press(), so the resize shape appears where a press would resize.
    // hitRect belongs to the hitNote() call just above.
    if (id >= 0 && sized(id % kSlotsPerStep) && std::fabs(hitRect.right() - at.x) < 7)
        return RollCursor::ResizeLeftRight;
    if (command && id < 0 && bus() < 0 && at.x >= left && at.y >= top && at.y < noteBottom)
        return RollCursor::Crosshair;
    return RollCursor::Arrow;
}

}  // namespace kelvo::app
