// Knob recording passes and note takes: with Live armed and the transport playing, played notes
// grow Patterns and knob turns write Lanes, and each loop restart closes everything recorded since
// the last one as one undo step. Driven by the tick; main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/automation_touches.h"
#include "app/controller_state.h"
#include "edit/take.h"
#include "sound/knobs.h"

namespace kelvo::app {

// The record control's tag.
inline constexpr int kRecordControl = 3;

class PassHost {
public:
    virtual ~PassHost() = default;
    // Whether played notes go into the song (the engine's recording switch).
    virtual void setRecording(bool) = 0;
    // A notice at the record control.
    virtual void recordHint(const std::string&, int kind) = 0;
    virtual void drainRecordedNotes() = 0;
    // The roll's strip shows the Lane of this target on the current row, and the knob of that
    // target becomes the current one.
    virtual void showRecordedLane(int target) = 0;
    virtual void refresh() = 0;
};

// One item of the record button's menu.
struct RecordMenuItem {
    std::string title;
    int tag = 0;
    bool checked = false, enabled = true;
};

// How the record button looks this tick.
struct RecordLook {
    bool inked = false;  // recordRed, when Live is armed
    float alpha = 1;     // pulses with the beat while playing
    int cue = 0;         // the count-in, 0..4
};

class KnobPasses {
public:
    KnobPasses(ControllerState& state, AutomationTouches& touches, PassHost& host);
    ~KnobPasses();

    bool recordsPasses() const;
    bool recordsKnobs() const { return recordsPasses() && state_.recordKnobs; }
    bool knobsRecording() const { return recorder_.on_ && state_.recordKnobs; }
    void setRecordNotes(bool notes, bool knobs);
    std::vector<RecordMenuItem> recordMenu() const;
    void recordMenuChose(int tag);

    knobs::Transport knobTransportNow() const;
    void tickKnobs();
    void startKnobPass();
    void finishKnobPass();
    void stopKnobRecording() { finishKnobPass(); }
    // Forgets the Recorder, the transport, the pass and the takes without writing (a new
    // project: nothing recorded belongs to it).
    void cancelKnobRecording();
    void followRecordedKnob(int target);

    void tickNoteTake();
    void finishNoteTake();
    record::Take& noteTake() { return noteTake_; }
    bool takeRunning() const { return noteTake_.on; }
    bool takeFinishDue() const { return !deferred_.empty(); }

    RecordLook recordLook(bool reducedMotion) const;

    int recordedTrack = -1, recordedTarget = -1;

private:
    bool notesRecorded() const;
    // A take finished while a gesture was open settles its Patterns and Clips here, once the
    // gesture has ended: inside the pass when one closes, else as its own edit.
    void settleDeferredTake();

    ControllerState& state_;
    AutomationTouches& touches_;
    PassHost& host_;
    knobs::Recorder recorder_;
    knobs::Transport knobTransport_;
    std::unique_ptr<HistoryEntry> passBefore_;  // over a megabyte: on the heap
    record::Take noteTake_;
    // Takes ended during a gesture, oldest first (the transport may stop twice in one drag).
    std::vector<record::Take> deferred_;
};

// The message of a closing pass, from what differs between its start and now.
const char* passMessage(const Project& before, const Project& after);

}  // namespace kelvo::app
