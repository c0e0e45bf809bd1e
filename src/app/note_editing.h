// The note editor's side of the controller that the piano roll leans on: the fields it reads
// beside the controller's state, how an edit's result is reported, Escape, auditions, the pitch
// text syntax and the remembered length of drawn notes. Plain C++; main thread only.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "app/controller_state.h"
#include "edit/result.h"
#include "engine/hand_overs.h"

namespace kelvo::app {

// Controller fields of note editing kept beside ControllerState.
struct NoteEditing {
    int drawLength = 0;          // last drawn note's length, 1/256 Step; 0 none yet; at most 65535
    bool pastePreview = false;   // the roll previews the clipboard at the write cursor
    bool followPlayback = true;  // the roll and the board follow the playhead; one flag for both
    bool folded = false;         // the roll shows only the pitches that hold notes
    int pitchLow = 52;           // lowest pitch row shown, 0..127
    int pitchCount = 17;         // rows shown, 1..128
    int viewSteps = 0;           // chosen view width in Steps; 0 the whole roll
    bool cursorPlaced = false;   // the write cursor is shown
    bool stripVisible = true;    // the band strip under the roll
    int laneKind = 0, laneTarget = 0;
    int stepTarget = -1, heldStepCode = -1;
    // A caption scrub of a note field and the entry values at its start.
    bool fieldScrubbing = false;
    int fieldStartPitch = 0, fieldStartVelocity = 0;
    double fieldStartLength = 0;
    std::bitset<128> inputChord;  // pitches held for writing
    EngineAudition touchedNotes;  // the last audition sent
    int touchedCount = 0;         // one more for every audition sent
};

// What the services ask of the rest of the app.
class NoteEditHooks {
public:
    virtual ~NoteEditHooks() = default;
    virtual void rollHint(const std::string&, int) = 0;
    virtual void beep() = 0;
    virtual void closeSession() = 0;  // a Draft session still opening ends
    virtual void clearTouches() = 0;  // knob automation touches end
    virtual void removeCursor() = 0;  // the write cursor goes
    virtual void cancelScrubLabels() = 0;
    // A phrase take counts in or records: nothing is auditioned then.
    virtual bool phraseRecording() = 0;
    // The Project due for the engine; true when the engine took it.
    virtual bool submitProject() = 0;
    virtual bool audition(const EngineAudition&) = 0;
};

class NoteServices {
public:
    NoteServices(ControllerState& state, NoteEditing& editing, NoteEditHooks& hooks)
        : state_(state), editing_(editing), hooks_(hooks) {}

    // One edit's answer: a hint of its message, a beep for a refusal, `changed` for a change.
    void editResult(const edit::Result& result);
    // Escape: an open gesture's transaction is undone; without one the selection and the write
    // cursor go, while the clipboard stays (copied notes must survive an Escape).
    void cancelEdit();
    // Plays the touched note, or the selection's chord when note is -1 or part of it.
    void auditionTouched(int note);
    // A pitch 0..127 from a name such as "C4", "F#3" or "bb3"; a Pad index on a Drums Track; -1.
    int parsePitch(const std::string& text) const;
    void rememberDrawLength(int length);
    int newNoteLength() const;

    // The roll's horizontal viewport.
    int viewCount();
    int clampViewStart(int start);
    int viewStartFor(int step);
    void setViewport(int width);

    bool drums() const;
    void refresh();

private:
    ControllerState& state_;
    NoteEditing& editing_;
    NoteEditHooks& hooks_;
};

}  // namespace kelvo::app
