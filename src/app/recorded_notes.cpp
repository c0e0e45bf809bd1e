/*
 * Takes recorded notes from the engine's queue, holds them while the user drags, then places them
 * in the song as one edit. Notes pass from the poll into a deque, and from there through the note
 * take, which says where each one landed. The take keeps its state from one drain to the next,
 * until it is forgotten.
 */
#include "app/recorded_notes.h"

#include "edit/editor.h"
#include "edit/take.h"
#include "model/arena.h"

namespace kelvo::app {

struct NoteTake::Held {
    record::Take take;
};

NoteTake::NoteTake() : held_(std::make_unique<Held>()) {}
// Defined here because the unique_ptr can delete Held only where the type is complete.
NoteTake::~NoteTake() = default;

TakePlacement NoteTake::place(Project& project, const RecordedNote& note) {
    const record::Placement placed = record::note(project, held_->take, note, edit::capacity(project, note.track));
    return {placed.pattern, placed.step, placed.created};
}

void NoteTake::forget() {
    held_->take = record::Take{};
    // -1 marks a slot as having no Pattern.
    for (record::Growing& g : held_->take.grow) g.pattern = -1;
}

bool NoteTake::on() const { return held_->take.on; }

void RecordedIntake::forget() {
    deferred_.clear();
    take_.forget();
}

void RecordedIntake::drain(ControllerState& state, const Poll& poll, double now, bool reduceMotion) {
    if (!poll) return;
    // The queue is emptied even during a drag, so notes do not pile up on the engine's side.
    for (RecordedNote note; poll(note);) deferred_.push_back(note);
    // Never into the middle of the user's drag: the notes wait for its end, in the order played.
    if (state.gesture) return;
    bool placed = false, refused = false, inOpenPattern = false;
    const int openPattern = state.openPattern();
    while (!deferred_.empty()) {
        const RecordedNote note = deferred_.front();
        deferred_.pop_front();
        if (note.track >= kMaxTracks) continue;
        // The edit opens at the first note with a valid track, so a burst without one leaves no
        // undo step.
        if (!placed) state.beginEdit();
        placed = true;
        const TakePlacement where = take_.place(state.project, note);
        if (where.pattern < 0) {
            refused = true;
            continue;
        }
        if (where.created && note.track == state.track) {
            const int clip = clipAt(state.project, note.track, note.step);
            if (clip >= 0) state.openClip = {note.track, state.project.clips[std::size_t(clip)].start};
        }
        if (!reduceMotion) {
            RecordedNote fresh = note;
            // The highlight needs the step where the take put the note, not the step it was
            // recorded at.
            fresh.step = std::uint32_t(where.step);
            state.freshNotes.push_back({fresh, now, where.pattern});
        }
        if (note.track == state.track && where.pattern == openPattern) inOpenPattern = true;
    }
    if (placed) {
        // The roll is fitted while the edit is still open, before the change is announced.
        if (inOpenPattern && fitInsertedNotes) fitInsertedNotes();
        state.changed();
        state.endEdit();
    }
    if (refused && rollHint) rollHint("Note capacity reached · record on another track", 1);
}

}  // namespace kelvo::app
