/*
 * Turns the note editor's buttons, fields and keys into edits of the open pattern, or into changes
 * of selection, cursor and view. action handles tags and key handles keystrokes; both lead to the
 * same helpers, such as nudge, duplicate and moveCursor. Note changes run between beginEdit and
 * endEdit, and their result goes to editResult before the edit closes. The Stamp, Range and Select
 * latches are shared state: action sets them, and stepButton reads them to decide what a step
 * press means. A false from action or key leaves the input to the caller.
 */
#include "app/editor_actions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kelvo::app {

using namespace editor_tag;

namespace {

// The cast matters because isspace is undefined for negative char values, which UTF-8 bytes can
// be. Text of nothing but spaces gives an empty string, since b stops at a.
std::string trimmedText(const std::string& s) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t a = 0, b = s.size();
    while (a < b && space(s[a])) ++a;
    while (b > a && space(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Relies on the four arrow codes forming one unbroken run from kKeyLeft to kKeyUp.
bool arrow(int code) { return code >= kKeyLeft && code <= kKeyUp; }

}  // namespace

// A range counts as a target even when it holds no notes, so arrow keys then go to nudge instead
// of moving the cursor.
bool EditorActions::targeted() {
    ControllerState& s = state();
    return s.editor.targetCount(s.project) > 0 || s.editor.state.range;
}

// kind 0 moves in time, 1 in pitch, 2 changes the length, and anything else the velocity. An
// unfinished gesture is cancelled first so that its edit does not mix with this one.
void EditorActions::nudge(int kind, int delta) {
    ControllerState& s = state();
    if (s.gesture) fieldHost().cancelRollGesture();
    // With nothing targeted on Drums, a pitch step picks another Pad. No song edit is opened, and
    // the choice stops at the first and last Pad.
    if (kind == 1 && services_.drums() && s.editor.targetCount(s.project) == 0 && !s.editor.state.range) {
        s.pad = std::clamp(s.pad + delta, 0, kPadCount - 1);
        refresh();
        return;
    }
    s.beginEdit();
    edit::Result result;
    switch (kind) {
        case 0: result = s.editor.move(s.project, delta, 0, false, edit::Collision::Refuse); break;
        case 1: result = s.editor.move(s.project, 0, delta, false, edit::Collision::Refuse); break;
        case 2: result = s.editor.resize(s.project, delta, false); break;
        default: result = s.editor.velocity(s.project, delta, false); break;
    }
    fieldHost().editResult(result);
    s.endEdit();
    // The notes are heard again after a pitch change that took effect; a refused or empty one
    // stays silent.
    if (kind == 1 && result.ok && result.changed) services_.auditionTouched(-1);
}

void EditorActions::duplicate() {
    ControllerState& s = state();
    s.beginEdit();
    const edit::Result result = s.editor.duplicate(s.project);
    // Read after the duplicate, so this is where the operation left the cursor. The view jumps if
    // that lies outside it: with 16 steps shown from 0, step 15 stays put and step 16 scrolls.
    const int cursor = s.editor.state.cursor;
    if (result.changed && (cursor < s.viewStart || cursor >= s.viewStart + services_.viewCount())) {
        fieldHost().followOff();
        s.viewStart = services_.viewStartFor(cursor);
        host_.resetScroll();
    }
    fieldHost().editResult(result);
    s.endEdit();
}

// The latches are tested in a fixed order: Stamp, then Range, then Select. With none on, the press
// is an ordinary step press.
void EditorActions::stepButton(int step) {
    ControllerState& s = state();
    edit::Editor& editor = s.editor;
    if (writeChord) {
        // With no pitches collected, the current pitch is stamped. It stays in inputChord, so
        // later presses stamp the same pitch even if currentPitch has moved.
        if (editing_.inputChord.none()) editing_.inputChord.set(std::size_t(std::clamp(s.currentPitch, 0, 127)));
        editor.state.cursor = step;
        writeMoved = true;
        fieldHost().setWriteMoved();
        std::vector<int> pitches;
        for (int p = 0; p < 128; ++p)
            if (editing_.inputChord.test(std::size_t(p))) pitches.push_back(p);
        // Lengths are stored in 1/256 units: 1 becomes 256 and 0.5 becomes 128. The clamp keeps at
        // least one unit and stays within 16 bits.
        const int length = int(std::clamp(std::round(s.entryLength * 256), 1.0, 65535.0));
        s.beginEdit();
        const edit::Result result =
            editor.insert(s.project, step, pitches.data(), int(pitches.size()), s.velocity, length, false);
        if (result.ok && result.changed) fieldHost().fitInsertedNotes(step);
        fieldHost().editResult(result);
        s.endEdit();
        return;
    }
    if (rangeSelecting) {
        // A negative anchor means the first step is still to be chosen. The hint points at the
        // button within the bar, so step 21 uses button 5.
        if (rangeAnchor < 0) {
            rangeAnchor = step;
            editor.state.cursor = step;
            host_.controlHint(kFirstStep + (step % 16), "Range · choose the last step", 0);
        } else {
            // The two steps may come in either order and the end is exclusive: anchor 7 and then
            // step 3 select from 3 up to, but not including, 8. The latch then switches itself
            // off.
            editor.selectRange(s.project, std::min(rangeAnchor, step), std::max(rangeAnchor, step) + 1);
            rangeAnchor = -1;
            rangeSelecting = false;
            host_.hideHint();
        }
        refresh();
        return;
    }
    if (selectLatch) {
        // The latch stays on, so further presses keep coming here until kSelect, Range or Stamp
        // turns it off.
        editor.selectChord(s.project, step, true);
        editing_.pastePreview = editor.clipboard.valid;
        refresh();
        return;
    }
    // A button press here has no hold, so the step is begun and ended at once.
    host_.beginStep(step, true);
    host_.endStep();
    refresh();
}

void EditorActions::chordControl(bool segment, bool keyMenuSpot) {
    if (services_.drums()) {
        host_.controlHint(kChord, "Choose a melodic track for chords", 1);
        return;
    }
    // The Chord segment's chevron, and the segment while chord input is on, choose the Key.
    if (segment && (chords_.chordPanel || keyMenuSpot)) {
        // Asking for the Key menu while chord input is off turns it on first. When it is already
        // on, it stays on and just the menu opens.
        if (!chords_.chordPanel) {
            host_.leaveStep();
            host_.releaseKeys();
            chords_.chordPanel = true;
            writeChord = false;
        }
        host_.openKeyMenu();
        refresh();
        return;
    }
    host_.leaveStep();
    host_.releaseKeys();
    chords_.chordPanel = !chords_.chordPanel;
    // Stamp goes off in both directions, because chord input and Stamp both give the played keys a
    // meaning of their own.
    writeChord = false;
    if (!chords_.chordPanel) {
        host_.hideHint();
    } else {
        // A note from the chord voice replaces the general hint; the step entry wording is used
        // when that note is empty.
        std::string note = chords_.chordVoiceNote();
        if (note.empty())
            note = fieldHost().stepEntry() ? "A key enters its triad in the Key at the Cursor"
                                           : "Each key plays its triad in the Key";
        host_.controlHint(kChord, note, 0);
    }
    refresh();
}

void EditorActions::loopField(const std::string& typed) {
    const std::string text = trimmedText(typed);
    // Empty text and this one placeholder count as no entry, so the field is redrawn without a
    // hint.
    if (text.empty() || text == "\xE2\x80\x94") {
        refresh();
        return;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number, so "16 steps" fails because parsing stops early. The digit
    // test rejects "+8", which strtol would accept. A number too large for long comes back as its
    // limit and fails the upper bound.
    if (end != text.c_str() + text.size() || !std::isdigit(static_cast<unsigned char>(text[0])) || value < 1 ||
        value > 1024) {
        const bool clips = !state().lengthClips().empty();
        fieldHost().fieldHint(field::kLoop, clips ? "Length must be 1–1024 steps" : "Loop must be 1–1024 steps", 1);
        fieldHost().beep();
        return;
    }
    fieldHost().setLoopLength(int(value), false);
}

// Cases that break reach the common refresh at the end. Cases that return true skip it, so a new
// one must break or see to its own redraw.
bool EditorActions::action(int tag, const std::string& text, bool segment, bool keyMenuSpot) {
    ControllerState& s = state();
    edit::Editor& editor = s.editor;
    // The range test depends on the order of the tag values: a tag placed between kFold and
    // kOctaveUp resets the scroll as well.
    if ((tag >= kFold && tag <= kOctaveUp) || tag == kPageBack || tag == kPageForward) host_.resetScroll();
    switch (tag) {
        case kCopy:
            fieldHost().editResult(editor.copy(s.project));
            editing_.pastePreview = editor.clipboard.valid;
            break;
        case kPaste:
            // Must come before the paste, which reads the cursor in the next edit.
            fieldHost().takeWriteStep();
            s.beginEdit();
            fieldHost().editResult(editor.paste(s.project, editor.state.cursor, false));
            s.endEdit();
            return true;
        case kDelete:
            s.beginEdit();
            fieldHost().editResult(editor.erase(s.project));
            s.endEdit();
            break;
        case kDuplicate: duplicate(); break;
        case field::kVelocity:
        case field::kLength:
        case field::kPitch:
        case field::kStart: fields_.commitNoteField(tag, text); return true;
        case kChordSelect: {
            int step = editor.state.cursor;
            if (editor.targetCount(s.project) > 0) {
                const std::vector<Step> steps = s.openSteps();
                // Note ids run step by step: with 8 slots per step, id 19 would be slot 3 of step
                // 2. The first live target in that order gives the step, and the cursor is the
                // fallback. A focused note outranks the selection, and a velocity of 0 marks an
                // empty slot.
                for (int id = 0; id < int(steps.size()) * kSlotsPerStep && id < edit::kNoteIds; ++id) {
                    const bool target =
                        editor.state.focus >= 0 ? id == editor.state.focus : editor.state.selected.test(id);
                    if (target && steps[id / kSlotsPerStep].notes[id % kSlotsPerStep].velocity > 0) {
                        step = id / kSlotsPerStep;
                        break;
                    }
                }
            }
            editor.selectChord(s.project, step, false);
            break;
        }
        case kSelect:
            chords_.chordPanel = false;
            host_.leaveStep();
            selectLatch = !selectLatch;
            // Select, Range and Stamp exclude one another, and each of them closes the chord
            // panel, so switching one on must clear the others.
            rangeSelecting = writeChord = false;
            break;
        case kRange:
            chords_.chordPanel = false;
            host_.leaveStep();
            rangeSelecting = !rangeSelecting;
            // A half-chosen range is forgotten on every toggle, so an old first step cannot pair
            // with a new last one.
            rangeAnchor = -1;
            writeChord = selectLatch = false;
            if (rangeSelecting) host_.controlHint(kRange, "Range · choose the first, then the last step", 0);
            else host_.hideHint();
            break;
        case kWrite:
            chords_.chordPanel = false;
            host_.leaveStep();
            writeChord = !writeChord;
            selectLatch = rangeSelecting = false;
            editing_.cursorPlaced = false;
            // Stamp starts without pitches left from an earlier use. Live input and recording are
            // then turned off, so the keys played for the stamp are not recorded too.
            editing_.inputChord.reset();
            if (writeChord) {
                s.liveInput = false;
                host_.setRecording(false);
                host_.controlHint(kWrite, "Stamp · play the pitches, then press Steps", 0);
            } else {
                host_.hideHint();
            }
            break;
        case kFocusNext: editor.focusNext(s.project); break;
        // Without a focused note, the commands fall back to the whole selection.
        case kAll: editor.state.focus = -1; break;
        case kFold: editing_.folded = !editing_.folded; break;
        case kFit:
            fieldHost().followOff();
            editing_.folded = false;
            host_.fitToNotes();
            break;
        case kZoom: {
            // Cycles 0, 16, 32 and back to 0; any other width also goes to 0.
            const int width = editing_.viewSteps == 0 ? 16 : editing_.viewSteps == 16 ? 32 : 0;
            services_.setViewport(width);
            return true;
        }
        case kOctaveDown:
        case kOctaveUp:
            editing_.folded = false;
            // Moves by an octave while the window stays within pitches 0 to 127: with 24 rows the
            // lowest can reach 104. The inner max keeps the clamp's bounds in order if more than
            // 128 rows are shown.
            editing_.pitchLow = std::clamp(editing_.pitchLow + (tag == kOctaveUp ? 12 : -12), 0,
                                           std::max(128 - editing_.pitchCount, 0));
            break;
        case kChord: chordControl(segment, keyMenuSpot); return true;
        case kSemitoneDown:
        case kSemitoneUp: nudge(1, tag == kSemitoneUp ? 1 : -1); return true;
        case kVelocityDown:
        case kVelocityUp: nudge(3, tag == kVelocityUp ? 5 : -5); return true;
        case kPageBack:
        case kPageForward: {
            fieldHost().followOff();
            const int width = services_.viewCount();
            s.viewStart = services_.clampViewStart(s.viewStart + (tag == kPageForward ? width : -width));
            break;
        }
        case kFile: host_.openFileMenu(); return true;
        case kFollow:
            editing_.followPlayback = !editing_.followPlayback;
            host_.followTransport();
            break;
        case field::kLoop: loopField(text); return true;
        default:
            if (tag >= kFirstStep && tag <= kLastStep) {
                // The buttons cover one bar, so button index 2 in bar 2 is step 34.
                stepButton(tag - kFirstStep + 16 * s.bar);
                return true;
            }
            return false;
    }
    refresh();
    return true;
}

void EditorActions::tab(bool backwards) {
    ControllerState& s = state();
    if (s.gesture) fieldHost().cancelRollGesture();
    fieldHost().followOff();
    editing_.pastePreview = false;
    host_.removeCursor();
    editing_.cursorPlaced = false;
    s.editor.selectNext(s.project, backwards ? -1 : 1);
    if (s.editor.targetCount(s.project) > 0) {
        int& cursor = s.editor.state.cursor;
        // The inner max keeps the upper bound at 0 for a pattern without steps.
        cursor = std::clamp(cursor, 0, std::max(s.patternSteps() - 1, 0));
        if (cursor < s.viewStart || cursor >= s.viewStart + services_.viewCount())
            s.viewStart = services_.viewStartFor(cursor);
    }
    refresh();
    services_.auditionTouched(-1);
}

// The cursor stops at either end of the pattern and does not wrap.
void EditorActions::moveCursor(int delta, bool takeStep) {
    ControllerState& s = state();
    if (takeStep) fieldHost().takeWriteStep();
    int& cursor = s.editor.state.cursor;
    cursor = std::clamp(cursor + delta, 0, std::max(s.patternSteps() - 1, 0));
    writeMoved = true;
    fieldHost().setWriteMoved();
    editing_.pastePreview = s.editor.clipboard.valid;
    refresh();
}

bool EditorActions::key(const RollKey& k) {
    if (host_.textEditing() || host_.boardFocused()) return false;
    ControllerState& s = state();
    const int code = k.code;
    const bool escape = code == kKeyEscape;
    const bool deleting = code == kKeyDelete || code == kKeyForwardDelete;
    const bool bracket = code == kKeyOpenBracket || code == kKeyCloseBracket;
    const bool horizontal = code == kKeyLeft || code == kKeyRight;
    // With a bus open there are no notes to edit, so the note keys are used up without effect and
    // other keys are passed on. Escape still goes through.
    if (s.bus >= 0 && !escape) {
        if (k.command)
            return code == kKeyC || code == kKeyV || code == kKeyD || code == kKeyA || (horizontal && !k.option);
        return deleting || code == kKeyTab || code == kKeyReturn || arrow(code) || bracket;
    }
    if (s.heldStep >= 0 && !escape) {
        // Undo does not latch the held step, because Dispatcher::action cancels that step itself
        // when undo arrives.
        const bool undo = k.command && code == 6;  // Z
        if ((k.command && !undo) || arrow(code) || deleting || code == kKeyReturn) fieldHost().latchStepForControl();
    }
    if (s.gesture && !escape) {
        const bool comma = code == 43, period = code == 47;
        if (k.command || arrow(code) || deleting || code == kKeyReturn || comma || period || bracket) {
            fieldHost().cancelRollGesture();
            // Undo during a gesture ends with the cancel, so the edit before it stays.
            if (k.command && code == 6) return true;
        }
    }
    if (k.command) {
        if (horizontal && !k.option && !k.shift) {
            fieldHost().followOff();
            if (targeted()) nudge(0, code == kKeyRight ? 1 : -1);
            else fieldHost().rollHint("Select notes to move them", 1);
            return true;
        }
        if (code == kKeyC) return action(kCopy);
        if (code == kKeyV) return action(kPaste);
        if (code == kKeyD) return action(kDuplicate);
        if (code == kKeyA) {
            host_.removeCursor();
            editing_.cursorPlaced = false;
            s.editor.selectAll(s.project);
            refresh();
            return true;
        }
        return false;
    }
    if (escape) {
        host_.rollCancel();
        host_.releaseKeys();
        return true;
    }
    if (code == kKeyTab && host_.rollFocused()) {
        if (k.option) host_.focusNotePanel(k.shift);
        else tab(k.shift);
        return true;
    }
    if (deleting) return action(kDelete);
    const int sign = code == kKeyRight || code == kKeyUp ? 1 : -1;
    // In step entry, Left and Right belong to the entry cursor even when notes are selected, which
    // is why this comes before the targeted test. Option skips it to reach the length change.
    if (horizontal && !k.option && fieldHost().stepEntry()) {
        host_.stepCursor(sign);
        return true;
    }
    if (arrow(code) && targeted()) {
        if (horizontal && k.option) {
            fields_.stepField(field::kLength, sign, k.shift);
        } else if (horizontal) {
            fieldHost().followOff();
            nudge(0, sign);
        } else {
            fieldHost().followOff();
            // On Drums a pitch step is one Pad; twelve Pads do not exist.
            nudge(1, sign * (k.shift && !services_.drums() ? 12 : 1));
        }
        return true;
    }
    if (horizontal) {
        fieldHost().followOff();
        moveCursor(sign, true);
        return true;
    }
    if (arrow(code)) {
        fieldHost().followOff();
        if (services_.drums()) {
            // Nothing is targeted here, so nudge takes its Pad branch and opens no edit.
            nudge(1, sign);
        } else {
            s.currentPitch = std::clamp(s.currentPitch + sign * (k.shift ? 12 : 1), 0, 127);
            host_.fitView();
        }
        editing_.pastePreview = s.editor.clipboard.valid;
        refresh();
        return true;
    }
    if (bracket) {
        if (k.option) {
            moveCursor(code == kKeyCloseBracket ? 1 : -1, true);
        } else {
            s.editor.focusNext(s.project);
            refresh();
        }
        return true;
    }
    if (code == kKeyReturn) {
        // Collected pitches come first: Return finishes that input. Otherwise it selects the chord
        // at the cursor, after takeWriteStep has had its chance to act on the cursor.
        if (editing_.inputChord.any()) {
            host_.finishInput();
        } else {
            host_.removeCursor();
            editing_.cursorPlaced = false;
            fieldHost().takeWriteStep();
            s.editor.selectChord(s.project, s.editor.state.cursor, false);
            services_.auditionTouched(-1);
        }
        refresh();
        return true;
    }
    return false;
}

}  // namespace kelvo::app
