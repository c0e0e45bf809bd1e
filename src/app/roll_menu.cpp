/*
 * Builds the roll's context menu as a list of items and carries out the one chosen. Building may
 * first change the selection, and the edit, lock, width and row entries that follow depend on the
 * state it leaves. The pressed step and pitch travel in the menu, so a later choice acts on that
 * spot and not on the pointer's position then. Key presses pass through a fixed chain of handlers
 * that stops at the first taker.
 */
#include "app/roll_menu.h"

#include <algorithm>
#include <cstdio>

namespace kelvo::app {

namespace {

RollMenuItem item(std::string title, RollCommand command, int tag = 0, std::string key = {}) {
    RollMenuItem made;
    made.title = std::move(title);
    made.command = command;
    made.tag = tag;
    made.key = std::move(key);
    return made;
}

RollMenuItem separator() { return item({}, RollCommand::Separator); }

// The format must take exactly one int. Text beyond 47 characters is cut off, still terminated.
std::string counted(const char* format, int n) {
    char text[48];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

void addEditItems(RollGestures& roll, RollMenu& menu, Point at, bool onNote) {
    ControllerState& s = roll.state();
    // Outside the note area no edit items are added. menuStep and menuPitch then stay 0, and no
    // item that reads them is in the menu.
    if (s.bus >= 0 || at.x < roll.left || at.y < roll.top || at.y >= roll.noteBottom) return;
    menu.menuStep = roll.stepAt(at);
    menu.menuPitch = roll.pitchAt(at);
    if (onNote) {
        menu.items.push_back(item("Copy", RollCommand::Copy, 0, "Ctrl+C"));
        menu.items.push_back(item("Cut", RollCommand::Cut, 0, "Ctrl+X"));
    } else {
        menu.items.push_back(item("Add Note", RollCommand::AddNote));
    }
    RollMenuItem paste = item("Paste", RollCommand::Paste, 0, "Ctrl+V");
    // Paste stays visible but disabled when the clipboard is empty or holds the other kind of
    // track's notes.
    paste.enabled = s.editor.clipboard.valid && s.editor.clipboard.drums == roll.drums();
    menu.items.push_back(paste);
    if (onNote) menu.items.push_back(item("Delete", RollCommand::Delete, 0, "Backspace"));
    menu.items.push_back(separator());
}

}  // namespace

RollMenu rollMenuAt(RollGestures& roll, Point at) {
    ControllerState& s = roll.state();
    NoteEditing& e = roll.editing();
    RollMenu menu;
    roll.geometry();
    bool onNote = false;
    if (at.y < roll.noteBottom) {
        const int id = roll.hitNote(at);
        onNote = id >= 0;
        // Selecting here, before the items are built, lets targetCount and selectionLocked below
        // see the new selection. An already selected note keeps the whole selection, so Copy or
        // Delete can act on several notes.
        if (onNote && !roll.selectedNote(id) && !s.modeActive) {
            s.editor.selectNote(s.project, id / kSlotsPerStep, id % kSlotsPerStep, false);
            roll.owner().services().refresh();
        }
    }
    addEditItems(roll, menu, at, onNote);
    if (s.editor.targetCount(s.project) > 0) {
        RollMenuItem reset = item("Reset locks", RollCommand::ResetLocks);
        reset.enabled = roll.owner().selectionLocked() && !s.modeActive;
        menu.items.push_back(reset);
        menu.items.push_back(item("Deselect", RollCommand::Deselect));
        menu.items.push_back(separator());
    }
    const int steps = s.rollSteps();
    // A view width of 0, or one not shorter than the roll, counts as the whole pattern.
    const int width = e.viewSteps >= 1 && e.viewSteps < steps ? e.viewSteps : 0;
    std::vector<int> widths;
    if (steps > 16) widths.push_back(16);
    if (steps > 32) widths.push_back(32);
    // Adds the current width if it is not a preset. With 64 steps and a view of 24 the menu offers
    // 16, 24 and 32, with 24 checked.
    if (width > 0 && std::find(widths.begin(), widths.end(), width) == widths.end()) widths.push_back(width);
    std::sort(widths.begin(), widths.end());
    RollMenuItem whole = item("Show whole pattern", RollCommand::Width, 0);
    whole.checked = width == 0;
    menu.items.push_back(whole);
    for (const int w : widths) {
        RollMenuItem shown = item(counted("Show %d steps", w), RollCommand::Width, w);
        shown.checked = w == width;
        menu.items.push_back(shown);
    }
    // Folding and row counts are left out for drums.
    if (roll.drums()) return menu;
    menu.items.push_back(separator());
    RollMenuItem fold = item("Fold", RollCommand::Fold);
    fold.checked = e.folded;
    menu.items.push_back(fold);
    menu.items.push_back(item("Fit rows to notes", RollCommand::Rows, 0));
    for (const int n : {12, 17, 24, 36, 48}) {
        RollMenuItem rows = item(counted("%d rows", n), RollCommand::Rows, n);
        // While folded, no row count is checked, even if pitchCount still matches one.
        rows.checked = !e.folded && e.pitchCount == n;
        menu.items.push_back(rows);
    }
    return menu;
}

void chooseRollItem(RollGestures& roll, const RollMenu& menu, const RollMenuItem& chosen) {
    ControllerState& s = roll.state();
    NoteEditing& e = roll.editing();
    RollOwner& owner = roll.owner();
    switch (chosen.command) {
        case RollCommand::AddNote:
            // Modes, step editing and the cursor are left before beginEdit, so the edit bracket
            // holds just the geometry update and the added note.
            owner.leaveModeForGrid();
            owner.leaveStep();
            owner.removeCursor();
            e.cursorPlaced = false;
            s.beginEdit();
            roll.geometry();
            roll.addNoteAt(menu.menuStep, menu.menuPitch);
            s.endEdit();
            return;
        case RollCommand::Paste:
            owner.leaveModeForGrid();
            // Must be set before the paste action runs, so that the cursor is already on the
            // pressed step.
            s.editor.state.cursor = menu.menuStep;
            owner.action(14);
            return;
        case RollCommand::Copy: owner.action(13); return;
        case RollCommand::Cut:
            // Copied first, so a refused delete still leaves the notes on the clipboard.
            owner.action(13);
            owner.action(15);
            return;
        case RollCommand::Delete: owner.action(15); return;
        case RollCommand::ResetLocks: owner.resetSelectionLocks(); return;
        case RollCommand::Deselect:
            s.editor.clearSelection();
            owner.services().refresh();
            return;
        case RollCommand::Width: owner.services().setViewport(chosen.tag); return;
        case RollCommand::Fold: owner.action(908); return;
        case RollCommand::Rows:
            // Choosing any row entry unfolds the roll, including the fit to notes.
            e.folded = false;
            if (chosen.tag == 0) {
                owner.action(909);
                return;
            }
            // Keeps the middle row in place, then holds the range inside 0 to 127. From low 48
            // with 24 rows, choosing 12 gives 48 + 12 - 6 = 54. From low 100, choosing 48 gives
            // 88, which is clamped to 80.
            e.pitchLow = std::clamp(e.pitchLow + e.pitchCount / 2 - chosen.tag / 2, 0, 128 - chosen.tag);
            e.pitchCount = chosen.tag;
            owner.resetScroll();
            owner.services().refresh();
            return;
        case RollCommand::Separator: return;
    }
}

bool rollKeyDown(RollGestures& roll, const RollKey& key) {
    // The editor keys come first and may take Escape themselves. Otherwise Escape cancels and
    // counts as handled, so it does not reach the note keys.
    if (roll.owner().editorKey(key)) return true;
    if (key.code == kKeyEscape) {
        roll.cancel();
        return true;
    }
    return roll.owner().keyNote(key, true);
}

}  // namespace kelvo::app
