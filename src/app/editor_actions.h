// The editor's buttons and the roll's keys without the window: what each control tag does, the
// SELECT, RANGE and WRITE modes of the step buttons, and the keys the roll hands over. Keys are
// read by physical position (RollKey codes), so a layout other than US moves none of them.
#pragma once

#include <string>

#include "app/chord_input.h"
#include "app/key_positions.h"
#include "app/note_editing.h"
#include "app/note_fields.h"
#include "app/roll_geometry.h"

namespace kelvo::app {

namespace editor_tag {
inline constexpr int kCopy = 13, kPaste = 14, kDelete = 15;
inline constexpr int kChordSelect = 901, kDuplicate = 902, kSelect = 903, kRange = 904, kWrite = 905;
inline constexpr int kFocusNext = 906, kAll = 907, kFold = 908, kFit = 909, kZoom = 910;
inline constexpr int kOctaveDown = 911, kOctaveUp = 912, kChord = 913;
inline constexpr int kSemitoneDown = 915, kSemitoneUp = 916, kVelocityDown = 917, kVelocityUp = 918;
inline constexpr int kPageBack = 920, kPageForward = 921, kFile = 923, kFollow = 924;
inline constexpr int kFirstStep = 1100, kLastStep = 1115;
}  // namespace editor_tag

// What the actions ask of the rest of the controller beyond the field host.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    virtual void resetScroll() = 0;
    virtual void rollCancel() = 0;  // the roll's own cancel (Escape)
    virtual void leaveStep() = 0;
    virtual void releaseKeys() = 0;
    virtual void controlHint(int tag, const std::string& text, int kind) = 0;
    virtual void hideHint() = 0;
    virtual void setRecording(bool) = 0;
    virtual void beginStep(int step, bool latch) = 0;
    virtual void endStep() = 0;
    virtual void removeCursor() = 0;
    virtual void fitView() = 0;     // the pitch rows follow the entry pitch
    virtual void fitToNotes() = 0;  // the view fits the Pattern's notes
    virtual void followTransport() = 0;
    virtual void openFileMenu() = 0;
    virtual void openKeyMenu() = 0;
    virtual void focusNotePanel(bool backwards) = 0;
    virtual void finishInput() = 0;
    virtual void stepCursor(int delta) = 0;
    virtual bool textEditing() const = 0;
    virtual bool boardFocused() const = 0;
    virtual bool rollFocused() const = 0;
};

class EditorActions {
public:
    EditorActions(NoteServices& services, NoteEditing& editing, NoteFields& fields, ChordInput& chords,
                  EditorHost& host)
        : services_(services), editing_(editing), fields_(fields), chords_(chords), host_(host) {}

    // A control's action by its tag; text is what a field holds. `segment`: the sender is a
    // segment button; `keyMenuSpot`: the mouse release on it fell on its rightmost 22 points.
    // False for a tag that is not the editor's.
    bool action(int tag, const std::string& text = {}, bool segment = false, bool keyMenuSpot = false);
    // A key down on the roll or the window; true when consumed.
    bool key(const RollKey& key);
    // One complete nudge: 0 time, 1 pitch (Pads on Drums), 2 length, 3 velocity.
    void nudge(int kind, int delta);

    // The step buttons' modes; at most one is on.
    bool selectLatch = false, rangeSelecting = false, writeChord = false;
    int rangeAnchor = -1;
    bool writeMoved = false;

private:
    ControllerState& state() { return fields_.state(); }
    FieldHost& fieldHost() { return fields_.host(); }
    bool targeted();
    void stepButton(int step);
    void chordControl(bool segment, bool keyMenuSpot);
    void loopField(const std::string& text);
    void duplicate();
    void tab(bool backwards);
    void moveCursor(int delta, bool takeStep);
    void refresh() { fieldHost().refresh(); }

    NoteServices& services_;
    NoteEditing& editing_;
    NoteFields& fields_;
    ChordInput& chords_;
    EditorHost& host_;
};

}  // namespace kelvo::app
