/*
 * Turns step keys, played pitches and cursor moves into note edits on the open Pattern, and keeps
 * the write cursor and a paused playhead on the same Step. A step press opens an edit that stays
 * open until the release, so notes and lengths entered meanwhile fall into it. Cursor and playhead
 * are tied by cursorSeen, the place where they last met, and writeMoved, which says the cursor has
 * gone ahead. parkAtCursor brings the playhead to the cursor, takeWriteStep lets whichever moved
 * lead, and keepValid settles the two again when the editor syncs.
 */
#include "app/step_entry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/arena.h"

namespace kelvo::app {

// At least 1, since callers divide by it and clamp to length - 1.
int StepEntry::patternLength() { return std::max(state_.patternSteps(), 1); }

// Lengths count 256ths of a Step: an entryLength of 0.5 gives 128. The lower bound keeps a tiny
// entry length from making a note of length 0.
int StepEntry::entryNoteLength() const { return int(std::clamp(std::round(state_.entryLength * 256.0), 1.0, 65535.0)); }

std::vector<Step> StepEntry::patternSteps() { return state_.openSteps(); }

void StepEntry::report(const edit::Result& result) { services_.editResult(result); }

bool StepEntry::selecting() const { return state_.editor.state.selected.any() || state_.editor.state.range; }

// Step keys

void StepEntry::beginStep(int step, bool latch) {
    if (state_.modeOpening) hooks_.closeSession();
    const int length = patternLength();
    if (step < 0 || step >= length) return;
    editing_.followPlayback = false;
    const int held = state_.heldStep;
    if (held < 0) {
        // In an editor mode the key takes no hold and becomes an action by its place among 16
        // Steps: Step 18 sends 1102.
        if (hooks_.editorMode()) {
            hooks_.action(1100 + step % 16);
            return;
        }
        hooks_.cancelRollGesture();
        editing_.stepTarget = state_.heldStep = step;
        entry_.stepHoldLatch = latch;
        entry_.stepHoldChanged = false;
        state_.editor.selectChord(state_.project, step, false);
        state_.liveInput = false;
        removeCursor();
        hooks_.setRecording(false);
        // Stays open past the return; endStep or leaveStep closes it.
        state_.beginEdit();
        std::vector<int> pitches;
        for (const auto& [track, pitch] : hooks_.heldNoteKeys()) {
            // Keys held for another Track are passed over, and at most 16 pitches are taken.
            if (track != state_.track || pitches.size() >= 16) continue;
            pitches.push_back(pitch);
        }
        if (!pitches.empty()) {
            const edit::Result r = state_.editor.insert(state_.project, step, pitches.data(), int(pitches.size()),
                                                        state_.velocity, entryNoteLength(), true);
            if (r.ok && r.changed) hooks_.fitInsertedNotes(step);
            report(r);
            // Set even if the insert changed nothing: a latched press made with note keys down
            // does not leave the Step as target after the release.
            entry_.stepHoldChanged = true;
        }
        services_.refresh();
        return;
    }
    if (step == held) return;
    // setLength is given no Step and works on the selection, so the held chord is selected first.
    state_.editor.selectChord(state_.project, held, false);
    // A second key before the held one wraps round the Pattern's end.
    const int reach = ((step + length - held) % length) * 256 + 256;
    // In 16 Steps with 14 held, key 1 lies (1 + 16 - 14) % 16 = 3 Steps on: 3 * 256 + 256 = 1024,
    // four Steps, the second key's own included. A span of 256 Steps would be 65536, one more than
    // the cap.
    report(state_.editor.setLength(state_.project, std::min(reach, 65535)));
    entry_.stepHoldChanged = true;
}

void StepEntry::endStep() {
    if (state_.heldStep < 0) return;
    // Cleared before the hint below, which stays silent while a Step is held.
    state_.heldStep = -1;
    editing_.heldStepCode = -1;
    state_.endEdit();
    // The target outlives the release only after a latched press during which nothing was entered.
    if (!entry_.stepHoldLatch || entry_.stepHoldChanged) editing_.stepTarget = -1;
    services_.refresh();
    stepLatchedHint();
}

void StepEntry::leaveStep() {
    // The edit is ended only while a gesture is still open, so one already closed is not ended
    // again.
    if (state_.heldStep >= 0 && state_.gesture) state_.endEdit();
    editing_.heldStepCode = editing_.stepTarget = state_.heldStep = -1;
    entry_.stepHoldChanged = false;
}

void StepEntry::latchStepForControl() {
    const int held = state_.heldStep;
    if (held < 0) return;
    endStep();
    // endStep may have dropped the target, so it is set again, and the refresh and hint are
    // repeated for it.
    editing_.stepTarget = held;
    services_.refresh();
    stepLatchedHint();
}

void StepEntry::stepLatchedHint() {
    const int s = editing_.stepTarget;
    if (s < 0 || state_.heldStep >= 0) return;
    char position[48];
    // Bar, beat and Step count from 1, with 16 Steps to a bar and 4 to a beat: Step 22 reads
    // 2.2.3.
    std::snprintf(position, sizeof position, "%d.%d.%d", s / 16 + 1, (s / 4) % 4 + 1, s % 4 + 1);
    hooks_.rollHint(std::string("Step ") + position + " · play notes to add or remove them · Esc ends it", 0);
}

void StepEntry::toggleStepPitch(int pitch) {
    const int target = editing_.stepTarget;
    // The Pattern may have become shorter than the target; the hold is then dropped and nothing is
    // written.
    if (target < 0 || target >= patternLength()) {
        leaveStep();
        return;
    }
    // During a hold the change joins the edit beginStep opened; otherwise this toggle opens and
    // closes one of its own.
    const bool own = !(state_.heldStep >= 0 && state_.gesture);
    if (own) state_.beginEdit();
    const Step s = stepAt(state_.project, state_.track, state_.openPattern(), target);
    int slot = -1;
    for (int i = 0; i < kSlotsPerStep; ++i) {
        // Velocity 0 marks an empty slot, so a pitch left in it does not count.
        if (s.notes[i].velocity > 0 && s.notes[i].pitch == pitch) {
            slot = i;
            break;
        }
    }
    edit::Result r;
    if (slot >= 0) {
        state_.editor.selectNote(state_.project, target, slot, false);
        r = state_.editor.erase(state_.project);
    } else {
        const int pitches[1] = {pitch};
        r = state_.editor.insert(state_.project, target, pitches, 1, state_.velocity, entryNoteLength(), false);
    }
    // Erasing needed one note selected alone; afterwards the Step's whole chord is the selection
    // again.
    state_.editor.selectChord(state_.project, target, false);
    if (slot < 0 && r.ok && r.changed) hooks_.fitInsertedNotes(target);
    report(r);
    if (r.changed) entry_.stepHoldChanged = true;
    if (own) state_.endEdit();
}

int StepEntry::stepKeyIndex(std::uint16_t code) {
    static constexpr std::uint16_t codes[16] = {18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24, 33, 30, 42, 50};
    for (int i = 0; i < 16; ++i) {
        // The place in the table is the answer, so its order matters: code 22 gives 5.
        if (codes[i] == code) return i;
    }
    return -1;
}

bool StepEntry::stepShortcut(const KeyEvent& event, bool down) {
    if (!down) {
        // Only the key that began the hold ends it; releasing a second key, which set a length, is
        // not handled here.
        if (editing_.heldStepCode < 0 || event.code != editing_.heldStepCode) return false;
        endStep();
        return true;
    }
    if (!event.shift || event.control || event.option || event.command) return false;
    const int index = stepKeyIndex(event.code);
    if (index < 0) return false;
    // Auto-repeat is reported as handled but must not reach beginStep again.
    if (event.repeat) return true;
    const bool wasHeld = state_.heldStep >= 0;
    beginStep(16 * state_.bar + index, false);
    // The code is kept only if this press took the hold. beginStep takes none in an editor mode or
    // past the Pattern's end.
    if (!wasHeld && state_.heldStep >= 0) editing_.heldStepCode = event.code;
    return true;
}

bool StepEntry::pitchLit(int pitch) {
    // bitset::test throws outside its 128 bits, so the range is checked first.
    if (pitch < 0 || pitch > 127) return false;
    if (editing_.inputChord.test(pitch)) return true;
    if (hooks_.heldKeyPlays(pitch)) return true;
    const int target = editing_.stepTarget;
    if (target < 0) return false;
    const Step s = stepAt(state_.project, state_.track, state_.openPattern(), target);
    return std::any_of(std::begin(s.notes), std::end(s.notes),
                       [pitch](const Note& n) { return n.velocity > 0 && n.pitch == pitch; });
}

// The write cursor

void StepEntry::placeCursor(int step) {
    state_.editor.state.cursor = std::clamp(step, 0, patternLength() - 1);
    editing_.cursorPlaced = true;
    editing_.inputChord.reset();
    parkAtCursor();
    if (!entry_.caretHintShown) {
        hooks_.caretHint("The keys enter notes at the playhead · Esc lets them only play");
        entry_.caretHintShown = true;
    }
}

void StepEntry::removeCursor() {
    if (!editing_.cursorPlaced) return;
    // Only the mark goes; the cursor's position stays and is still used for parking.
    editing_.cursorPlaced = false;
    editing_.inputChord.reset();
    hooks_.redrawRoll();
}

void StepEntry::stepCursor(int direction) {
    hooks_.cancelRollGesture();
    const std::vector<Step> steps = patternSteps();
    const edit::State& es = state_.editor.state;
    const int limit = std::min<int>(int(steps.size()), kMaxPatternLength);
    int longest = 0;
    for (int id = 0; id < limit * kSlotsPerStep; ++id) {
        const Note& n = steps[id / kSlotsPerStep].notes[id % kSlotsPerStep];
        // Selection ids count slots through the Steps: id = step * kSlotsPerStep + slot.
        if (es.selected.test(id) && n.velocity > 0) longest = std::max(longest, int(n.length));
    }
    const double span = longest > 0 ? longest / 256.0 : state_.entryLength;
    // A span of 1.5 moves 2 Steps. The small subtraction keeps a rounding error just above 2.0
    // from making it 3.
    const int size = std::max(1, int(std::ceil(span - 1e-9)));
    state_.editor.clearSelection();
    editing_.followPlayback = false;
    editing_.pastePreview = state_.editor.clipboard.valid;
    takeWriteStep();
    // The playhead stays behind for now; the flag makes the next keepValid or takeWriteStep park
    // it at the new cursor.
    entry_.writeMoved = true;
    int& cursor = state_.editor.state.cursor;
    cursor = std::clamp(cursor + size * direction, 0, patternLength() - 1);
    if (cursor < state_.viewStart || cursor >= state_.viewStart + services_.viewCount())
        state_.viewStart = services_.viewStartFor(cursor);
    services_.refresh();
}

bool StepEntry::stepEntry() {
    if (!editing_.cursorPlaced || state_.playing || state_.telemetry.playing) return false;
    if (editing_.stepTarget >= 0 || hooks_.writeMode()) return false;
    // While paused, entry needs the playhead inside the open clip; when stopped, the placed cursor
    // is enough.
    return !state_.telemetry.paused || parkedRollStep() >= 0;
}

void StepEntry::finishInput() {
    if (editing_.inputChord.none()) return;
    const std::bitset<128> chord = editing_.inputChord;
    hooks_.cancelRollGesture();
    std::vector<int> pitches;
    for (int p = 0; p < 128; ++p) {
        if (chord.test(p)) pitches.push_back(p);
    }
    editing_.inputChord.reset();
    edit::Result r;
    // With two or more target Steps the chord replaces their notes; otherwise it is written at the
    // cursor, which then moves on.
    if (state_.editor.targetSteps(state_.project) < 2) {
        takeWriteStep();
        const int c = state_.editor.state.cursor;
        state_.beginEdit();
        r = state_.editor.insert(state_.project, c, pitches.data(), int(pitches.size()), state_.velocity,
                                 entryNoteLength(), true);
        if (r.ok && r.changed) {
            // An entry length of 0.5 advances 1 Step and 1.5 advances 2. The cursor stops at the
            // last Step and does not wrap, and a failed insert leaves it in place.
            const int advance = std::max(1, int(std::ceil(state_.entryLength)));
            state_.editor.state.cursor = std::min(c + advance, patternLength() - 1);
            entry_.writeMoved = true;
            state_.viewStart = services_.viewStartFor(state_.editor.state.cursor);
            hooks_.fitInsertedNotes(c);
        }
    } else {
        state_.beginEdit();
        r = state_.editor.replaceSelected(state_.project, pitches.data(), int(pitches.size()));
    }
    report(r);
    state_.endEdit();
}

void StepEntry::takeWriteStep() {
    const int cursor = state_.editor.state.cursor;
    // The playhead leads if the cursor is still where they last met, or if a selection is what
    // moved it.
    if (!entry_.writeMoved && (cursor == entry_.cursorSeen || selecting())) {
        const int parked = parkedRollStep();
        // A clip can repeat its Pattern: roll Step 35 over 16 Steps puts the cursor on 3.
        if (parked >= 0) state_.editor.state.cursor = entry_.cursorSeen = parked % patternLength();
        return;
    }
    parkAtCursor();
}

// The parked playhead

void StepEntry::parkAtCursor() {
    // Noted before the early returns, so the cursor's move counts as taken up even when no
    // playhead is parked.
    entry_.writeMoved = false;
    entry_.cursorSeen = state_.editor.state.cursor;
    if (!state_.telemetry.paused || state_.telemetry.playing || state_.playing) return;
    if (state_.bus >= 0 || state_.openClipIndex() < 0) return;
    const int length = patternLength();
    const auto [from, end] = state_.clipSpan();
    const int parked = parkedRollStep();
    // Stays in the repeat the playhead stands in: parked at 35 with 16 Steps the base is 32, and
    // cursor 5 gives 37.
    const int base = parked < 0 ? 0 : parked / length * length;
    int t = base + std::clamp(state_.editor.state.cursor, 0, length - 1);
    // Goes up by whole Patterns to reach the clip's start: with from 20 and t 5, (15 + 15) / 16 *
    // 16 adds 16 and gives 21.
    if (t < from) t += (from - t + length - 1) / length * length;
    // The end is exclusive. Beyond it the repeat before is taken, but nothing earlier than the
    // clip's start.
    if (t >= end) t = std::max(t - length, from);
    parkSong(state_.rollOrigin() + t);
}

void StepEntry::parkSong(int songStep) {
    const int s = std::clamp(songStep, 0, kLastSongStep);
    if (hooks_.hasEngine()) {
        // A waiting edit goes to the engine before the transport is placed; if that fails,
        // pendingSubmit stays set.
        if (state_.pendingSubmit && hooks_.submitProject()) state_.pendingSubmit = false;
        hooks_.restorePausedTransport(s);
    }
    // The copy is written at once, so parkedRollStep answers with the new place without waiting
    // for the engine.
    Telemetry& t = state_.telemetry;
    t.playing = false;
    t.paused = true;
    t.parked = true;
    t.step = t.startStep = s;
    t.stepPhase = 0;
    state_.parkSeen = s;
}

void StepEntry::parkRollStep(int rollStep) {
    if (state_.playing || state_.telemetry.playing || state_.bus >= 0) return;
    const int r = std::clamp(rollStep, 0, std::max(state_.rollSteps() - 1, 0));
    parkSong(state_.rollOrigin() + r);
    const auto [from, end] = state_.clipSpan();
    // Outside the open clip the playhead parks alone and the cursor keeps its Step.
    if (state_.openClipIndex() >= 0 && r >= from && r < end)
        state_.editor.state.cursor = entry_.cursorSeen = r % patternLength();
}

// Gives a roll Step, not yet reduced to the Pattern, or -1 unless a paused playhead stands in the
// open clip with no bus open.
int StepEntry::parkedRollStep() {
    const Telemetry& t = state_.telemetry;
    if (!t.paused || t.playing || state_.playing || state_.bus >= 0 || state_.openClipIndex() < 0) return -1;
    const int r = t.step - state_.rollOrigin();
    const auto [from, end] = state_.clipSpan();
    return r >= from && r < end ? r : -1;
}

void StepEntry::playheadParked() {
    state_.parkSeen = state_.telemetry.step;
    hooks_.pasteAt(std::max(state_.telemetry.step, 0));
    const int parked = parkedRollStep();
    // Cursor and cursorSeen change together, or the next sync would take this for a move of the
    // cursor and park again.
    if (parked >= 0) state_.editor.state.cursor = entry_.cursorSeen = parked % patternLength();
}

void StepEntry::keepValid(bool trackChanged) {
    int& cursor = state_.editor.state.cursor;
    if (!trackChanged) {
        // A cursor moved on its own takes the playhead along, one moved by a selection is only
        // noted, and otherwise the playhead leads.
        if (entry_.writeMoved || (cursor != entry_.cursorSeen && !selecting())) parkAtCursor();
        else if (selecting()) entry_.cursorSeen = cursor;
        else takeWriteStep();
    } else {
        state_.editor.state.track = state_.track;
        state_.editor.state.pattern = state_.openPattern();
        state_.editor.clearSelection();
        state_.editor.state.range = false;
        // A newly opened Pattern starts from the last synced Step, cut to its length; a playhead
        // parked in its clip overrides that below.
        cursor = std::clamp(state_.step, 0, patternLength() - 1);
        editing_.pastePreview = false;
        editing_.inputChord.reset();
        const int parked = parkedRollStep();
        if (parked >= 0) cursor = parked % patternLength();
        entry_.cursorSeen = cursor;
    }
    if (editing_.stepTarget >= patternLength()) leaveStep();
    else if (editing_.stepTarget >= 0 && state_.heldStep < 0) editing_.stepTarget = cursor;
    // Remembered for the next Track or Pattern change, which starts from it.
    state_.step = cursor;
}

}  // namespace kelvo::app
