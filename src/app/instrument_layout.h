// Where every pane of the instrument window goes, computed from the root view's size without Qt:
// the header row, the track and EFFECTS column, the transport row, the panels and the piano roll,
// and the three gaps the user can drag. The root view is flipped (y grows downwards), in points.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/hint_geometry.h"

namespace kelvo::app::layout {

using shell::Point;
using shell::Rect;
using shell::Size;

// The left column's rows: 34 high at a pitch of 38, 24 from the window's left edge.
inline constexpr double kRowHeight = 34;
inline constexpr double kRowPitch = 38;
inline constexpr double kLeftMargin = 24;
inline constexpr int kMoveSlots = 12;

// The column's width before any drag: wider with a taller and wider window, 320..400.
double automaticColumnWidth(double width, double height);

// The sizes the user dragged (0: automatic) and the limits the last layout found.
struct GapSizing {
    double columnSet = 0, rowsSet = 0, stripSet = 0;
    double columnLimit = 0;  // the widest column at the current window width
    double rowsFit = 0;      // the rows' height with nothing dragged
    double rowsLimit = 0;    // the smallest rows' height allowed

    // The column's width from the automatic one; records columnLimit.
    double columnWidth(double automatic, double window);
    // The rows' height from the fitting one; records rowsFit and rowsLimit.
    double rowsHeight(double fit, double content, double pitch);
};

// All rows when they fit under the top, never less than four rows' worth (or the whole content).
double rowsViewHeight(double content, double pitch, double top, double height);

// The window's title-bar buttons as the header sees them: their centre line and where the header
// may begin right of them.
struct HeaderPlace {
    double centre = 26;
    double start = 92;
    bool fullScreen = false;
    // An ordinary decorated window: the window manager draws the title-bar buttons in its own
    // frame, so none lies in the window and the header starts at the margin, as in full screen.
    bool framedButtons = false;

    double headerStart() const { return fullScreen || framedButtons ? kLeftMargin : start; }
    // Takes the frames of the visible title-bar buttons; true when the window must be laid out
    // again. Small shifts, an empty list and full screen change nothing.
    bool measure(const std::vector<Rect>& buttons);
};

// The EFFECTS column's rows top to bottom: 0 send bus I, 1 send bus II, 3 + s the Move in slot s
// (for each slot in use, in slot order), 2 the Master.
std::vector<int> effectOrder(const std::array<bool, kMoveSlots>& slotInUse);

inline constexpr const char* kAddMoveTip =
    "Add a Move\nAn effect on the whole mix: a filter sweep, a tape stop, a gate…\nIts strength is drawn over "
    "the Song.\nUp to twelve, each of another kind.";
inline constexpr const char* kAddMoveFullTip =
    "Add a Move\nAll twelve Moves are in the Song.\nRemove one to add another.";

struct EffectsInput {
    double top = 0, left = 0, width = 0, rowHeight = kRowHeight;
    std::vector<int> order;
    int movesInUse = 0;
    double titleWidth = 0;  // the widest of the three bus buttons' content at rowHeight − 2
    // Track 0's level fader within its row: the bus faders line up with it.
    double trackFaderX = 0, trackFaderRight = 0;
};

// One row of the EFFECTS column; the button and the fader are inside the row. A Move has no fader.
struct EffectRow {
    int entry = 0;
    Rect row, button;
    std::optional<Rect> fader;
};

struct EffectsFrames {
    Rect label;
    Rect addMove;
    bool addMoveEnabled = true;
    const char* addMoveTip = kAddMoveTip;
    std::vector<EffectRow> rows;
    double bottom = 0;  // the last row's bottom edge
};

EffectsFrames layoutEffects(const EffectsInput& in);

// The transport row between the header's SWING field and the speaker button: 352 wide, centred,
// never left of the left bound.
struct TransportFrames {
    Rect rewind, forward, stop, play, record, loop, follow, countIn, metronome;
};
TransportFrames layoutTransport(double swingRight, double speakerLeft, double centre);

// The track column and the Song board beside it.
struct WorkspaceFrames {
    Rect tracksLabel;
    std::vector<Rect> trackRows;  // the active rows, top to bottom
    Rect addTrack;
    bool addTrackEnabled = true;
    Rect board;
};
WorkspaceFrames layoutTrackColumn(double window, double top, double left, double listWidth, double rowHeight,
                                  double rowsHeight, int activeTracks);

// A Track row's contents (in the row) at row height r and list width L: mute and solo at the
// right, the button as wide as the widest active Track's content, the fader between them.
struct TrackRowContents {
    Rect button, fader, mute, solo;
};
TrackRowContents layoutTrackRow(double rowHeight, double listWidth, double widestContent);

// The screen at the top of the sound panel's Pins band, between its sound buttons and its search
// field.
Rect screenInPanel(const Rect& soundPanel);

// The right end of the mode row (x, y, width): the loop field at the row's end with its caption
// left of it, Fit and Fold before them, scaled down together to half in a narrow row.
struct ModeRowFrames {
    Rect fold, fit, loopField, loopCaption;
};
ModeRowFrames layoutModeRowEnd(double x, double y, double width);

struct InstrumentInput {
    double width = 0, height = 0;
    HeaderPlace header;
    Size bpmCaption, swingCaption;  // the captions' fitting sizes
    int activeTracks = 1;           // 1..16
    std::array<bool, kMoveSlots> moveSlots{};
    bool busOpen = false;
    // What the views measure for the EFFECTS column (see EffectsInput).
    double busTitleWidth = 0;
    double trackFaderX = 0, trackFaderRight = 0;
};

struct InstrumentFrames {
    // Header row.
    Rect name, file, bpmCaption, bpm, swingCaption, swing, volume, speaker, topBar;
    // The column and its rows.
    double columnWidth = 0;
    double workspaceTop = 0, rowsTop = 0, effectsTop = 0, content = 0;
    Rect rowsViewport;
    Rect columnGap, rowsGap;
    Rect soundPanel;
    // The right side.
    Rect modeRow, panelRow, roll;
    // The mode row's right end, after the Idea and Voice buttons: Fold, Fit, the loop field and its
    // caption; all empty while a bus row is open.
    ModeRowFrames modeRowEnd;
    TransportFrames transport;
    WorkspaceFrames workspace;
    EffectsFrames effects;
};

// The whole window; the sizing's limits are updated on the way.
InstrumentFrames layoutInstrument(const InstrumentInput& in, GapSizing& sizing);

// The rows' scroll kept in its range, 0..content − viewport height; while a Track is renamed its
// row (in root coordinates) cannot be scrolled out of view.
double clampRowScroll(double scroll, double content, const Rect& viewport, const std::optional<Rect>& renamedRow);
// The least scroll that shows the row with a margin of up to 24 points; the scroll as it was when
// the row is in view already.
double revealScroll(double scroll, const Rect& viewport, const Rect& row);

// The three gaps the user can drag.
enum class Gap { none = 0, column = 1, rows = 2, strip = 3 };

struct GapRects {
    Rect column, rows, strip;
};

// Which ways a gap can still move; the cursor shows those (both when neither holds).
struct GapCursor {
    bool vertical = false;  // the column gap moves left and right, the others up and down
    bool lessward = true;   // left or up
    bool moreward = true;   // right or down
    bool operator==(const GapCursor&) const = default;
};

// What a gap drag asks of the window.
class GapHost {
public:
    virtual ~GapHost() = default;
    virtual GapRects gapRects() = 0;
    virtual Rect rowsViewport() = 0;
    virtual double stripHeight() = 0;
    virtual double stripMost() = 0;
    virtual void layout() = 0;
    virtual void saveGaps() = 0;
    virtual void placeWindowButtons() = 0;
    virtual void showCursor(GapCursor) = 0;
    virtual void arrowCursor() = 0;
};

// The drags of the three gaps, from mouse down to mouse up; a double click returns a gap to
// automatic. The sizes the drags store are in `sizing`.
class GapDrags {
public:
    GapDrags(GapSizing& sizing, GapHost& host) : sizing_(sizing), host_(host) {}

    // The dragged gap while a drag is on; else the gap under the point.
    Gap gapAt(Point p);
    GapCursor cursorFor(Gap g);
    void hoverAt(Point p);
    void exited();
    void begin(Gap g, Point p, int clicks);
    void dragTo(Point p);
    void end(Point pointer);

    Gap dragging() const { return drag_; }
    bool hovering() const { return hover_; }

private:
    GapSizing& sizing_;
    GapHost& host_;
    Gap drag_ = Gap::none;
    double size_ = 0, pointer_ = 0;
    bool hover_ = false;
};

// The settings keys of the dragged sizes.
inline constexpr const char* kColumnWidthKey = "ColumnWidth";
inline constexpr const char* kRowsHeightKey = "RowsHeight";
inline constexpr const char* kStripHeightKey = "StripHeight";

// A size as the settings file holds it: missing, unreadable, negative, "nan" or "inf" read as 0.
double storedSize(const std::optional<std::string>& text);
// The text written back; it reads back as the same value.
std::string sizeText(double size);

}  // namespace kelvo::app::layout
