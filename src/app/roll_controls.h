// The roll's viewport as the note editor's controls set it: the width following the loop, the
// Zoom ×2 cycle, page-wise following of the playhead, fitting the pitch window to the notes,
// the editor's statistics and the loop length field. Plain C++; main thread only.
#pragma once

#include <string>

#include "app/controller_state.h"
#include "app/note_editing.h"

namespace kelvo::app {

// What the viewport asks of the rest of the app.
class RollControlHooks {
public:
    virtual ~RollControlHooks() = default;
    virtual void leaveStep() = 0;
    virtual void resetScroll() = 0;  // the roll's scroll motion stops
    virtual void fieldHint(int tag, const std::string& text, int kind) = 0;
    virtual void beep() = 0;
    // Following the playhead: anything that holds the view still (a gesture's edit, a scrub, a
    // held key or step, typing, step entry, WRITE or RANGE mode), the board's own following, and
    // opening the Clip that plays on the selected Track.
    virtual bool followHeld() = 0;
    virtual void boardFollow() = 0;
    virtual void openPlayingClip() = 0;
};

struct EditorStats {
    int low = 0, high = 0, count = 0;
};

inline constexpr int kLoopField = 2130;

class RollControls {
public:
    RollControls(ControllerState& state, NoteEditing& editing, NoteServices& services, RollControlHooks& hooks)
        : state_(state), editing_(editing), services_(services), hooks_(hooks) {}

    int stepBar();
    void followLoop();
    // Zoom ×2: the whole roll, 16 Steps, 32 Steps, and the whole roll again.
    void zoomTwice();
    void followTransport();
    void fitNotes();
    void fitInsertedNotes(int step);
    // Kind 0 the Step, 1 pitch, 2 length (1/256 Step), 3 velocity of the selected real notes.
    EditorStats editorStats(int kind);
    std::string loopText();
    void setLoopLength(int n, bool relative);
    // The view's part of the editor sync: the width follows the loop, the start is clamped.
    void syncView(bool trackChanged);

private:
    void fitPitches(bool selectedOnly, int& firstStep);

    ControllerState& state_;
    NoteEditing& editing_;
    NoteServices& services_;
    RollControlHooks& hooks_;
};

}  // namespace kelvo::app
