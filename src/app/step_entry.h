// Step keys, step entry at the write cursor and the parked playhead: holding a Step as the target
// of played notes, writing held pitches at the cursor, and keeping the cursor and the paused
// playhead together. Plain C++ over the controller's state; main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/controller_state.h"
#include "app/keyboard_notes.h"
#include "app/note_editing.h"

namespace kelvo::app {

// Controller fields of step entry beside NoteEditing (stepTarget, heldStepCode, cursorPlaced,
// inputChord) and ControllerState (heldStep, parkSeen).
struct StepEntryState {
    bool stepHoldLatch = false;    // the held Step stays the target when released
    bool stepHoldChanged = false;  // the held Step's notes changed during this hold
    bool caretHintShown = false;
    int cursorSeen = 0;  // the cursor when cursor and playhead were last brought together
    bool writeMoved = false;
};

// What step entry asks of the rest of the app.
class StepEntryHooks {
public:
    virtual ~StepEntryHooks() = default;
    virtual void closeSession() = 0;  // a Draft session still opening ends
    // SELECT, RANGE or WRITE mode is on, and WRITE alone.
    virtual bool editorMode() = 0;
    virtual bool writeMode() = 0;
    virtual void action(int tag) = 0;
    virtual void cancelRollGesture() = 0;
    virtual void setRecording(bool on) = 0;
    virtual void fitInsertedNotes(int step) = 0;
    virtual void redrawRoll() = 0;
    virtual void caretHint(const std::string& text) = 0;
    virtual void rollHint(const std::string& text, int kind) = 0;
    // The arranger's paste caret follows a placed playhead when it has a Track.
    virtual void pasteAt(int songStep) = 0;
    // The (track, pitch) of each held computer note key in key-code order, and whether a held key
    // sounds the pitch on the selected Track (its chord voices included).
    virtual std::vector<std::pair<int, int>> heldNoteKeys() = 0;
    virtual bool heldKeyPlays(int pitch) = 0;
    // The engine: absent, the parked position shows in the telemetry copy alone.
    virtual bool hasEngine() = 0;
    virtual bool submitProject() = 0;
    virtual void restorePausedTransport(int songStep) = 0;
};

inline constexpr int kLastSongStep = 1048575;

class StepEntry {
public:
    StepEntry(ControllerState& state, NoteEditing& editing, NoteServices& services, StepEntryState& entry,
              StepEntryHooks& hooks)
        : state_(state), editing_(editing), services_(services), entry_(entry), hooks_(hooks) {}

    // Step keys.
    void beginStep(int step, bool latch);
    void endStep();
    void leaveStep();
    void latchStepForControl();
    void stepLatchedHint();
    void toggleStepPitch(int pitch);
    bool stepShortcut(const KeyEvent& event, bool down);
    bool pitchLit(int pitch);

    // The write cursor.
    void placeCursor(int step);
    void removeCursor();
    void stepCursor(int direction);
    bool stepEntry();
    void finishInput();
    void takeWriteStep();

    // The parked playhead.
    void parkAtCursor();
    void parkSong(int songStep);
    void parkRollStep(int rollStep);
    int parkedRollStep();
    void playheadParked();
    bool selecting() const;

    // Run by the editor sync: trackChanged when another Track or Pattern opened.
    void keepValid(bool trackChanged);

    // The Step of the page for a Shift-number key code, -1 for other keys.
    static int stepKeyIndex(std::uint16_t code);

private:
    int patternLength();
    int entryNoteLength() const;
    std::vector<Step> patternSteps();
    void report(const edit::Result& result);

    ControllerState& state_;
    NoteEditing& editing_;
    NoteServices& services_;
    StepEntryState& entry_;
    StepEntryHooks& hooks_;
};

}  // namespace kelvo::app
