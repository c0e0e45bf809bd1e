// The piano roll's pointer gestures without Qt: what a press decides from what lies under it,
// how a drag changes the song through the note editor (every event starts again from the press
// snapshot, never adding up small changes), how a release finishes and Escape cancels it, and
// the hover feedback.
#pragma once

#include <memory>

#include "app/roll_geometry.h"

namespace kelvo::app {

// One pointer event in view coordinates; command is Ctrl, option Alt.
struct RollPointer {
    Point at;
    bool shift = false, command = false, option = false;
    int clicks = 1;  // 2 for a double-click
};

// The pointer's shape over the roll.
enum class RollCursor { Arrow, ResizeLeftRight, Crosshair };

// The band strip's own gestures (kinds 6 a stroke, 9 a Lock drag, 17 a point drag, 18 a press on
// empty band space); the roll offers them every press in the strip first.
class StripGestures {
public:
    virtual ~StripGestures() = default;
    // True when the strip took the press (a gesture may or may not have started).
    virtual bool pressStrip(const RollPointer& e) = 0;
    virtual void dragStrip(const RollPointer& e) = 0;
    virtual void releaseStrip(const RollPointer& e) = 0;
    // The keys for the picked band points; true when consumed.
    virtual bool pointKey(const RollKey& key) = 0;
    static bool owns(int kind) { return kind == 6 || kind == 9 || kind == 17 || kind == 18; }
};

class RollGestures : public RollGeometry {
public:
    explicit RollGestures(RollOwner& owner);

    void press(const RollPointer& e);
    void drag(const RollPointer& e);
    void release(const RollPointer& e);
    // Escape.
    void cancel();
    // Hover: sets hoverId and hoverPart; true when either changed.
    bool hover(Point at);
    void exited();
    RollCursor cursorAt(Point at, bool command);

    // Adds a note with the entry velocity and the new-note length; true when it was added.
    bool addNoteAt(int step, int pitch);
    // One step of a clip-edge drag (kinds 13 loop line, 14 start edge, 15 end edge).
    void dragEdgeTo(Point at, bool shift);

    Point origin, current;
    bool moved = false, copyDrag = false, validDrag = true;
    const char* dragMessage = nullptr;
    int downStep = 0, downSlot = 0, downPitch = 0, downPass = 0;
    int heardShift = 0;
    std::unique_ptr<Project> before;  // whole-Project snapshot of the press
    edit::State stateBefore;
    bool cursorWasPlaced = false;
    double loopGrab = 0;
    double markerGrab = 0;
    double snapHeld = -1;
    const char* edgeRefusal = nullptr;
    workspace::ClipKey loopOpenBefore{-1, 0};
    workspace::Selection selectionBefore;
    StripGestures* stripGestures = nullptr;

private:
    void snapshot();
    void restore();
    void syncEditor();
    void applyDrag(const RollPointer& e);
    void unfoldForMove();
    void auditionMove(int shift, int steps);
    int grabbedStep(int part) const;
};

}  // namespace kelvo::app
