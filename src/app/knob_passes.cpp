/*
 * Turns each tick's telemetry into recording passes and note takes. tickKnobs hands the transport
 * to the recorder and starts, ends or renews a pass by its answer; tickNoteTake begins, grows and
 * ends the take of played notes. A pass keeps a snapshot from its start, lets edits gather on the
 * undo stack, and at its end puts that one snapshot in their place. Takes that end while a gesture
 * is open wait in deferred_ until it closes.
 */
#include "app/knob_passes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvo::app {

namespace {

template <typename T, std::size_t N>
bool sameRun(const std::array<T, N>& a, const std::array<T, N>& b, std::size_t count) {
    // Compares raw bytes, so T has to be plain data. The cap at N keeps an oversized count from
    // reading past the arrays.
    return std::memcmp(a.data(), b.data(), std::min(count, N) * sizeof(T)) == 0;
}

bool notesDiffer(const Project& a, const Project& b) {
    // The counts are compared first and || stops at a difference, so by the time sameRun runs a's
    // count holds for b too.
    return a.noteCount != b.noteCount || a.clipCount != b.clipCount || !sameRun(a.notes, b.notes, a.noteCount) ||
           !sameRun(a.clips, b.clips, a.clipCount);
}

bool lanesDiffer(const Project& a, const Project& b) {
    return a.pointCount != b.pointCount || !sameRun(a.lanes, b.lanes, a.lanes.size()) ||
           !sameRun(a.lanePoints, b.lanePoints, a.pointCount);
}

}  // namespace

const char* passMessage(const Project& before, const Project& after) {
    // Without a note or Clip difference the text names knob moves, whatever else changed;
    // finishKnobPass asks only when the projects differ.
    if (!notesDiffer(before, after)) return "Recorded the knob moves";
    return lanesDiffer(before, after) ? "Recorded the notes and knob moves" : "Recorded the notes";
}

KnobPasses::KnobPasses(ControllerState& state, AutomationTouches& touches, PassHost& host)
    : state_(state), touches_(touches), host_(host) {}

KnobPasses::~KnobPasses() = default;

bool KnobPasses::recordsPasses() const { return state_.liveInput && !state_.modeActive && !state_.modeOpening; }

void KnobPasses::setRecordNotes(bool notes, bool knobs) {
    // One kind must stay on: a request to turn both off changes nothing.
    if (!notes && !knobs) return;
    state_.recordNotes = notes;
    state_.recordKnobs = knobs;
    host_.setRecording(state_.liveInput && notes);
    host_.refresh();
    host_.recordHint(notes && knobs ? "● records notes and knob moves"
                     : notes        ? "● records notes only"
                                    : "● records knob moves only",
                     0);
}

std::vector<RecordMenuItem> KnobPasses::recordMenu() const {
    const bool notes = state_.recordNotes, knobs = state_.recordKnobs;
    // The last checked item cannot be unchecked.
    return {{"Record notes", 0, notes, !(notes && !knobs)}, {"Record knobs", 1, knobs, !(knobs && !notes)}};
}

void KnobPasses::recordMenuChose(int tag) {
    if (tag == 0) setRecordNotes(!state_.recordNotes, state_.recordKnobs);
    else if (tag == 1) setRecordNotes(state_.recordNotes, !state_.recordKnobs);
}

knobs::Transport KnobPasses::knobTransportNow() const {
    const Telemetry& t = state_.telemetry;
    // The count-in is reported as not playing, so nothing is recorded before it ends. Step 12 at
    // phase 0.5 becomes 12.5.
    return {.playing = t.playing && t.countIn <= 0, .step = t.step + t.stepPhase, .begin = double(t.loopBegin)};
}

void KnobPasses::tickKnobs() {
    const knobs::Transport now = knobTransportNow();
    // Needs the transport of the previous tick to see a cycle start, which is why knobTransport_
    // is overwritten only further down.
    if (knobTransport_.playing && knobs::Recorder::cycleStart(knobTransport_, now)) touches_.releaseLatched();
    const int r = recorder_.advance(recordsPasses(), state_.gesture, now);
    state_.knobRecorderOn = recorder_.on_;
    knobTransport_ = now;
    // 3 closes the pass and opens the next at once, with the note take running on; 2 closes
    // everything.
    if (r == 3) {
        finishKnobPass();
        startKnobPass();
    } else if (r == 2) {
        // Touch and take finish before the pass, so that what they write still falls inside its
        // undo step.
        if (state_.touchActive) touches_.finishTouch();
        finishNoteTake();
        finishKnobPass();
    }
    if (recorder_.on_ && !state_.passActive) startKnobPass();
}

void KnobPasses::startKnobPass() {
    state_.passActive = true;
    state_.passMark = state_.undoStack.size();
    // The buffer is reused between passes; it is gone only after a pass that changed something
    // handed it to the undo stack.
    if (!passBefore_) passBefore_ = std::make_unique<HistoryEntry>(0);
    passBefore_->project = state_.project;
    passBefore_->editor = state_.editor.state;
    passBefore_->serial = nextHistorySerial();
    recordedTrack = recordedTarget = -1;
    // With five entries and a gesture open, passMark is 4 rather than 5. The gesture's own entry
    // is then replaced at the close, leaving five entries, not six.
    if (state_.gesture && !state_.undoStack.empty()) {
        // The held gesture's snapshot becomes where the pass began.
        state_.passMark = state_.undoStack.size() - 1;
        passBefore_->project = state_.undoStack.back().project;
        passBefore_->editor = state_.undoStack.back().editor;
        passBefore_->serial = state_.undoStack.back().serial;
    }
}

void KnobPasses::finishKnobPass() {
    if (!state_.passActive) return;
    // The gesture ends first because settleDeferredTake does nothing while one is open. passActive
    // is still true there, so the settled takes join this pass instead of opening their own edit.
    if (state_.gesture) state_.endEdit();
    settleDeferredTake();
    state_.passActive = false;
    const Project& before = passBefore_->project;
    const bool changed = std::memcmp(&before, &state_.project, sizeof(Project)) != 0;
    auto& undo = state_.undoStack;
    // The stack may have become shorter than passMark, so the start of the range is capped. The
    // entries go even when nothing changed overall.
    undo.erase(undo.begin() + std::ptrdiff_t(std::min(state_.passMark, undo.size())), undo.end());
    if (changed) {
        undo.push_back(std::move(*passBefore_));
        passBefore_.reset();
        state_.redoStack.clear();
        state_.dirty = true;
        // Reads the snapshot from the stack, as passBefore_ was moved there and reset.
        host_.recordHint(passMessage(undo.back().project, state_.project), 2);
    }
    while (undo.size() > kUndoLimit) undo.pop_front();
    state_.historyFolded = false;
    state_.pendingSubmit = true;
    host_.refresh();
}

// The undo stack stays as it is. An old passBefore_ or passMark does no harm, since startKnobPass
// rewrites both.
void KnobPasses::cancelKnobRecording() {
    recorder_ = knobs::Recorder{};
    state_.knobRecorderOn = false;
    knobTransport_ = knobs::Transport{};
    state_.passActive = false;
    noteTake_ = record::Take{};
    deferred_.clear();
}

void KnobPasses::followRecordedKnob(int target) {
    // Shows a Lane once per change of knob; startKnobPass resets the pair to -1, so each pass
    // shows its first knob anew.
    if (recordedTrack == touches_.laneRow() && recordedTarget == target) return;
    recordedTrack = touches_.laneRow();
    recordedTarget = target;
    host_.showRecordedLane(target);
}

bool KnobPasses::notesRecorded() const {
    const Telemetry& t = state_.telemetry;
    return state_.liveInput && state_.recordNotes && t.playing && t.countIn <= 0 && !state_.modeOpening &&
           !state_.modeActive;
}

void KnobPasses::tickNoteTake() {
    if (!state_.gesture) settleDeferredTake();
    if (!notesRecorded()) {
        finishNoteTake();
        return;
    }
    if (!noteTake_.on) {
        // A negative step would wrap to a huge unsigned number, so it counts as 0.
        record::begin(noteTake_, std::uint32_t(std::max(0, state_.telemetry.step)));
        return;
    }
    if (state_.gesture) return;
    const double p = touches_.playPosition();
    // Asked before beginEdit, so ticks without growth open no edit.
    if (!record::growthDue(state_.project, noteTake_, p)) return;
    state_.beginEdit();
    if (record::reach(state_.project, noteTake_, p)) state_.changed();
    state_.endEdit();
}

void KnobPasses::finishNoteTake() {
    if (!noteTake_.on) return;
    // Notes still waiting are fetched while the take is on, before it is finished or deferred.
    host_.drainRecordedNotes();
    if (state_.gesture) {
        // Finishing now would write into the gesture's step; the take's growth is kept and
        // settled once the gesture ends.
        deferred_.push_back(noteTake_);
        noteTake_.on = false;
        return;
    }
    state_.beginEdit();
    if (record::finish(state_.project, noteTake_)) state_.changed();
    state_.endEdit();
}

void KnobPasses::settleDeferredTake() {
    if (deferred_.empty() || state_.gesture) return;
    // Inside a pass its closing step takes the settled Clips; outside, they are a step of their own.
    const bool own = !state_.passActive;
    if (own) state_.beginEdit();
    bool changed = false;
    for (record::Take& take : deferred_) {
        take.on = true;
        // |= runs finish for every take; a short-circuiting || would skip those after the first
        // change.
        changed |= record::finish(state_.project, take);
    }
    deferred_.clear();
    if (changed) state_.changed();
    if (own) state_.endEdit();
}

RecordLook KnobPasses::recordLook(bool reducedMotion) const {
    RecordLook look;
    const Telemetry& t = state_.telemetry;
    look.inked = state_.liveInput;
    if (look.inked && !reducedMotion && t.playing) look.alpha = knobs::pulse(t.step + t.stepPhase);
    // A count-in of 6 shows as 4.
    look.cue = state_.liveInput && t.playing ? std::clamp(t.countIn, 0, 4) : 0;
    return look;
}

}  // namespace kelvo::app
