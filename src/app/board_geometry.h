// The Song board's coordinates and hit tests, free of Qt: points per Step (zoom, fit and scroll),
// where Track rows, bus rows and Clips lie, and what lies under a point. Board coordinates put
// the content's top left at (0, 0); the view's 8-point side margins and 4-point top margin lie at
// negative x and y.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/hint_geometry.h"
#include "edit/board_move.h"
#include "edit/board_time.h"
#include "edit/selection.h"
#include "engine/telemetry.h"
#include "model/project.h"

namespace kelvo::app {

struct ControllerState;

// The controller's arranger fields the board reads and writes; it holds no song state itself.
struct ArrangeFields {
    double boardScroll = 0;    // points, the board's horizontal scroll
    double boardZoom = 0;      // points per Step; 0 or less: no zoom chosen
    bool boardFit = false;     // the Song is fitted to the view
    double rowScroll = 0;      // points, the vertical scroll shared with the track column
    double rowsContent = 0;    // points, height of the track column's rows
    shell::Rect rowsViewport;  // the track column's visible rows
    board::TimeRange timeSelection;
    int pasteTrack = -1;  // the Track of the paste caret, -1 for none
    std::uint32_t pasteAt = 0;
    int markerPick = -1, markerHeld = -1;

    // A new or opened Song starts unscrolled, unzoomed and without a paste caret.
    void songReplaced();
};

// A bus or Move row of the track column, as the board lines its own row up with it.
struct EffectRowView {
    shell::Rect frame;  // in the track column's rows, before their scroll
    bool hidden = false;
};

// Parts of a Clip under a point.
inline constexpr int kPartBody = 0, kPartLeft = 1, kPartRight = 2, kPartGrip = 3;

// Gesture kinds the previews and the readout look at.
inline constexpr int kDragNone = 0, kDragMove = 2, kDragTrimLeft = 3, kDragTrimRight = 4, kDragGrip = 5,
                     kDragMarquee = 9, kDragTime = 13;

// The running gesture as its previews read it. `base` is set from the press to the release.
struct BoardGesture {
    int drag = kDragNone;
    const Project* base = nullptr;  // the Project as the drag began; owned by the gesture
    workspace::Selection baseSel;
    bool option = false, shift = false;  // modifiers held now
    double ghostDX = 0, ghostDY = 0;     // points the pointer moved
    int ghostDTrack = 0;
    std::int64_t dropStep = 0;
    std::vector<board::Cut> cuts;
    std::vector<board::Shift> push;
    bool refused = false;
    std::string refusal;
    workspace::ClipKey edgeKey{-1, 0}, downKey{-1, 0};
    board::TimeRange baseTime;
    bool sectionDrag = false;
    std::uint32_t dropEdge = 0;
    shell::Point downPoint, lastPoint;
};

// The pointer over the board, as the hover handlers leave it.
struct BoardHover {
    bool hovering = false;
    workspace::ClipKey key{-1, 0};
    int part = 0;
};

// What the last drawing drew: the hit tests, the hints and the probes read it.
struct BoardDrawn {
    shell::Rect selection;                             // union of the selected Clips' bodies
    std::vector<std::pair<int, shell::Rect>> markers;  // (Marker index, flag) in drawing order
    std::vector<shell::Rect> outlines;
    shell::Rect ghost;
    double landing = -1;
    int cuts = 0, pushed = 0, edge = 0;
    bool refused = false, grip = false;
    std::string readout;
    std::vector<workspace::ClipKey> lit, repeats;
    double trimGhost = 0;
    int pending = -1;
    double timeGhost = -1;
    shell::Rect pill;

    void clear();
};

class BoardGeometry {
public:
    BoardGeometry(ControllerState& state, ArrangeFields& fields, bool& followPlayback)
        : state_(state), fields_(fields), follow_(followPlayback) {}

    ControllerState& state() const { return state_; }
    ArrangeFields& fields() const { return fields_; }
    bool& follow() const { return follow_; }
    const Project& project() const;

    // The board's size and the rows the controller's layout gives it.
    double width = 0, height = 0;
    double rowTop = 43, rowHeight = 40, rowGap = 4, headerHeight = 43;
    std::vector<EffectRowView> busRows, moveRows;
    BoardHover hover;
    BoardGesture gesture;
    BoardDrawn drawn;

    shell::Rect bounds() const { return {-8, -4, width, height}; }
    shell::Rect content() const;

    // Recomputes the step width and the content width and clamps the scroll.
    void geometry();
    double stepWidth();
    double stepWidthNow() const { return stepWidth_; }
    double contentWidth() const { return contentWidth_; }
    std::uint32_t gridUnit();
    double xForStep(double step) const { return step * stepWidth_ - fields_.boardScroll; }
    double stepForX(double x) const { return (x + fields_.boardScroll) / stepWidth_; }

    // Zoom and scroll; each answers whether the board must redraw.
    void zoomBy(double factor, double x);
    bool followPlayhead();
    bool revealFrom(double a, double b);
    void fitSong();

    double rowY(int track) const;
    shell::Rect rowsRect() const;
    int activeTracks() const;
    int trackAt(double y) const;
    int nearestTrack(double y) const;
    // Rows 0..2 the send buses and master, 3..14 the Move slots; empty when not shown.
    shell::Rect busRow(int row) const;
    int effectAt(shell::Point p) const;

    shell::Rect clipRect(const Clip& clip) const;
    static shell::Rect bodyRect(const shell::Rect& clip);
    double handleStep(const Clip& clip) const;
    bool loopInside(const Clip& clip) const;
    double edgeGrab(const Clip& clip) const;
    shell::Rect loopZone(const Clip& clip) const;
    int partAt(shell::Point p, const Clip& clip) const;
    // Index of the Clip in the clip arena, or -1; part receives the part hit.
    int clipAt(shell::Point p, int track, int& part) const;

    shell::Rect stripRect() const;
    shell::Rect rulerRect() const;
    shell::Rect fitRect() const;
    int markerAt(shell::Point p) const;
    bool onMarkerLine(shell::Point p, int marker) const;
    std::uint32_t gridStepAt(double x);
    bool inTime(double step) const;

private:
    ControllerState& state_;
    ArrangeFields& fields_;
    bool& follow_;
    double stepWidth_ = 12;
    double contentWidth_ = 0;
};

// The playhead's fractional Song step, -1 when the transport neither plays nor is paused.
double playheadStep(const Telemetry& telemetry);

// The loop the board shades: on or off, and its range ({0, 0} when on without one).
struct BoardLoop {
    bool enabled = false;
    std::uint32_t begin = 0, end = 0;
};
BoardLoop boardLoop(const Project& project, bool loopOn);

// A Marker's name as text; "?" when it is not valid UTF-8.
std::string markerName(const Project& project, int marker);

}  // namespace kelvo::app
