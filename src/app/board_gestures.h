// The Song board's mouse gestures without Qt: a press decides the kind, a drag of 3 points starts
// it, every drag event runs one step for its kind, the release finishes it and Escape takes it
// back. Clip and time moves are previews from the Project as the drag began, applied once on
// release; trims, loop changes, Clips made by dragging and Marker moves rebuild the Project from
// that copy on every event inside one open transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/board_commands.h"
#include "app/board_geometry.h"
#include "model/project.h"

namespace kelvo::app {

// Cursors the board asks for.
inline constexpr int kCursorArrow = 0, kCursorResize = 1, kCursorPointing = 2, kCursorClosedHand = 3;

// The gesture kinds beside those the previews name in board_geometry.h.
inline constexpr int kDragPress = 1, kDragCreatePress = 6, kDragCreate = 7, kDragEmptyPress = 8, kDragMarkerPress = 10,
                     kDragMarker = 11, kDragTimePress = 12, kDragRangePress = 14, kDragRange = 15, kDragSections = 16;

// A mouse event in board coordinates. Command is the platform's command modifier (Ctrl here).
struct BoardMouse {
    shell::Point point;
    bool shift = false, option = false, command = false;
    int clicks = 1;
};

// What the gestures ask of the view and the controller; the view answers its own part (the
// cursor, the redraws and the focus) and hands every call on to the controller's answer.
class GestureHost {
public:
    virtual ~GestureHost() = default;
    virtual void boardHint(const std::string&, int /*kind*/) = 0;
    virtual void refresh() = 0;
    virtual void redraw() = 0;
    virtual void leaveMode() = 0;
    // The board becomes the window's first responder.
    virtual void takeFocus() = 0;
    virtual void action(int /*tag*/) = 0;
    virtual void focusTrackList() = 0;
    virtual void fitSong() = 0;
    virtual void placePlayheadAtSong(int) = 0;
    virtual void beginRenameMarker(int) = 0;
    virtual void setCursor(int) = 0;
    virtual void scrollRowsBy(double) = 0;
    // The board scrolled sideways (a bus row open in the roll follows it).
    virtual void boardScrolled() = 0;
    // The engine reports playing.
    virtual bool enginePlaying() = 0;
};

class BoardGestures {
public:
    BoardGestures(BoardGeometry& geometry, BoardCommands& commands, bool& followPlayback, GestureHost& host)
        : geo_(geometry), commands_(commands), follow_(followPlayback), host_(host) {}

    void mouseDown(const BoardMouse& event);
    void mouseDragged(const BoardMouse& event);
    void mouseUp(const BoardMouse& event);
    void flagsChanged(bool shift, bool option, bool command);
    // Escape during a gesture.
    void cancelOperation();

    bool dragging() const { return geo_.gesture.drag != kDragNone; }
    int kind() const { return geo_.gesture.drag; }
    bool trimming() const;
    const Project* base() const { return base_.get(); }
    int nearestTrackFor(int track) const;
    shell::Rect marqueeRect() const;
    // Drop modes of moves: 4 make room, 1 copy, 3 copy linked.
    std::uint32_t dropMode() const;
    double snapHeld() const { return snapHeld_; }
    const std::string& edgeRefusal() const { return edgeRefusal_; }
    int downTrack() const { return downTrack_; }
    double downStep() const { return downStep_; }

    void dragScroll(shell::Point point);
    void scrollSections(double distance);
    void updateDrag();
    void updateMove();
    void updateEdge();
    void updateCreate();
    void updateMarquee();
    void updateMarker();
    void updateTime();
    void updateRange();
    void updateSections();

    void createAt(int track, double step);

private:
    ControllerState& state() { return geo_.state(); }
    ArrangeFields& fields() { return geo_.fields(); }
    BoardGesture& g() { return geo_.gesture; }
    void takeBase();
    void dropBase();
    void pressOnTrack(const BoardMouse& event, int track, bool doubleClick, bool atPlayhead);
    void pressInHeader(const BoardMouse& event, bool doubleClick, bool atPlayhead);
    double pointerStep() const;
    double tolerance() const { return 10 / geo_.stepWidthNow(); }

    BoardGeometry& geo_;
    BoardCommands& commands_;
    bool& follow_;
    GestureHost& host_;

    bool command_ = false;
    int downTrack_ = -1;
    double downStep_ = 0;
    bool toggleOnUp_ = false, aloneOnUp_ = false, marqueeAdd_ = false;
    std::unique_ptr<Project> base_;
    std::unique_ptr<Project> scratch_;  // a Marker move tries itself here first
    double snapHeld_ = -1;
    std::string edgeRefusal_;
    int downMarker_ = -1;
    bool markerJump_ = false, rulerPress_ = false, downOnLine_ = false, markerOnUp_ = false;
};

}  // namespace kelvo::app
