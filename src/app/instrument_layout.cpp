/*
 * Turns the window size, measured captions and dragged gap sizes into frames for the header, rows,
 * effects, transport and panels. layoutInstrument settles the column width, then the header from
 * left to right, then the rows and the panels that hang below them. GapSizing is shared: layout
 * writes its limits and fitting height, while GapDrags reads those and writes the wanted sizes, so
 * a layout has to run before a drag can be judged. A wanted size of 0 means automatic. The last
 * two functions turn sizes into text and back.
 */
#include "app/instrument_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace kelvo::app::layout {

double automaticColumnWidth(double width, double height) {
    // Height and width each propose a value and the smaller wins, between 320 and 400. A 1440 by
    // 900 window gives min(380, 400) = 380.
    return std::round(std::min(std::max(2 * (height - 710), 320.0), std::min(std::max(0.29 * width, 320.0), 400.0)));
}

double GapSizing::columnWidth(double automatic, double window) {
    // Refreshed even for an automatic column, because the drag cursor reads it.
    columnLimit = std::clamp(window - 628, 300.0, 600.0);
    if (columnSet <= 0) return automatic;
    // The wanted width itself is left alone, so one cut short by a narrow window returns when the
    // window grows.
    return std::round(columnSet < 300 ? 300 : std::min(columnSet, columnLimit));
}

double GapSizing::rowsHeight(double fit, double content, double pitch) {
    rowsFit = fit;
    // The least height: four rows without the gap after the last, or less when the content or the
    // fit is smaller.
    rowsLimit = std::min({4 * pitch - 4, content, fit});
    // A wanted height that reaches the fit follows the fit.
    if (rowsSet <= 0 || rowsSet >= fit) return fit;
    return std::round(std::max(rowsSet, rowsLimit));
}

double rowsViewHeight(double content, double pitch, double top, double height) {
    // Keeps 480 points for the panels under the rows, besides the 20-point gap and 24-point
    // margin, but does not shrink below four rows. With height 900, top 100, content 600 and pitch
    // 40 the room is 276, above the 156 of four rows, so 276 is returned.
    return std::round(std::max(std::min(4 * pitch - 4, content), std::min(height - 24 - 20 - 480 - top, content)));
}

// Returns true when the header has moved enough to need a new layout. Full screen or an empty list
// keeps the last place.
bool HeaderPlace::measure(const std::vector<Rect>& buttons) {
    if (fullScreen) return false;
    double right = 0, sum = 0;
    int count = 0;
    for (const Rect& b : buttons) {
        right = std::max(right, std::max(b.right(), 0.0));
        sum += b.midY();
        ++count;
    }
    if (count == 0) return false;
    // The average middle goes to the nearest half point: 20.3 becomes 20.5.
    const double newCentre = std::clamp(std::round(2 * sum / count) / 2, 16.0, 40.0);
    const double newStart = std::round(right + 14);
    // Both values must stay within their tolerance to be ignored; a shift in either one updates
    // both.
    if (std::abs(newCentre - centre) <= 0.25 && std::abs(newStart - start) <= 0.5) return false;
    centre = newCentre;
    start = newStart;
    return true;
}

std::vector<int> effectOrder(const std::array<bool, kMoveSlots>& slotInUse) {
    // Entries 0 and 1 lead, Moves in use follow as 3 plus their slot, and entry 2 closes the list.
    // Slot 1 alone gives 0, 1, 4, 2.
    std::vector<int> order{0, 1};
    for (int s = 0; s < kMoveSlots; ++s)
        if (slotInUse[s]) order.push_back(3 + s);
    order.push_back(2);
    return order;
}

EffectsFrames layoutEffects(const EffectsInput& in) {
    const double x = in.left, w = in.width, h = in.rowHeight;
    double y = in.top;
    EffectsFrames out;
    out.label = {x + 4, y - 27, w - 38, 18};
    out.addMove = {x + w - 30, std::round(y - 33), 30, 30};
    out.addMoveEnabled = in.movesInUse < kMoveSlots;
    out.addMoveTip = out.addMoveEnabled ? kAddMoveTip : kAddMoveFullTip;
    // Lines up with the track faders unless the widest title needs more room.
    const double faderLeft = std::max(in.trackFaderX, std::ceil(std::max(in.titleWidth, 0.0)) + 4);
    const double faderWidth = std::max(in.trackFaderRight - faderLeft, 40.0);
    for (int entry : in.order) {
        EffectRow row;
        row.entry = entry;
        row.row = {x, y, w, h};
        // Moves have no fader, so the button takes the row. Button and fader frames count from the
        // row's corner, unlike the row's own frame.
        if (entry >= 3) {
            row.button = {2, 1, w - 4, h - 2};
        } else {
            row.button = {2, 1, faderLeft - 4, h - 2};
            row.fader = Rect{faderLeft, 0, faderWidth, h};
        }
        out.rows.push_back(row);
        y += h + 4;
    }
    // Takes back the gap added after the last row.
    out.bottom = y - 4;
    return out;
}

TransportFrames layoutTransport(double swingRight, double speakerLeft, double centre) {
    const double left = swingRight + 12, right = speakerLeft - 12;
    // The buttons span 352 points, up to the metronome's end at 318 + 34. They are centred in the
    // room between, or start at its left when it is too small.
    const double x0 = left + std::max((right - left - 352) / 2, 0.0);
    const double y = centre - 15;
    auto at = [&](double dx, double width) { return Rect{x0 + dx, y, width, 30}; };
    TransportFrames t;
    t.rewind = at(0, 34);
    t.forward = at(38, 34);
    t.stop = at(76, 34);
    t.play = at(114, 34);
    t.record = at(152, 34);
    t.loop = at(190, 34);
    t.follow = at(228, 34);
    t.countIn = at(274, 40);
    t.metronome = at(318, 34);
    return t;
}

WorkspaceFrames layoutTrackColumn(double window, double top, double left, double listWidth, double rowHeight,
                                  double rowsHeight, int activeTracks) {
    // A count of 0 still lays out one row; layoutInstrument clamps the same way, so its heights
    // agree with these rows.
    const int n = std::clamp(activeTracks, 1, 16);
    WorkspaceFrames out;
    out.tracksLabel = {left + 4, top + 16, listWidth - 38, 18};
    for (int i = 0; i < n; ++i) out.trackRows.push_back({left, top + 43 + i * (rowHeight + 4), listWidth, rowHeight});
    out.addTrack = {left + listWidth - 30, std::round(top + 10), 30, 30};
    out.addTrackEnabled = n < 16;
    // Ends 16 points before the window's right edge and 8 below the rows.
    out.board = {left + listWidth + 12, top - 4, window - left - listWidth - 28, rowsHeight + 55};
    return out;
}

TrackRowContents layoutTrackRow(double rowHeight, double listWidth, double widestContent) {
    const double r = rowHeight, L = listWidth;
    // A row 36 high and 320 wide gets inset 4 and side 28, so solo starts at 288 and mute at 256.
    // Content 90.2 wide puts the fader at 95 with 153 points, 8 short of mute.
    const double inset = std::max(std::round(r * 0.12), 3.0);
    const double side = r - 2 * inset;
    TrackRowContents c;
    c.solo = {L - inset - side, inset, side, side};
    c.mute = {L - 2 * inset - 2 * side, inset, side, side};
    const double v = std::ceil(std::max(widestContent, 0.0)) + 4;
    c.button = {2, 1, v - 4, r - 2};
    c.fader = {v, 0, std::max(c.mute.x - 8 - v, 40.0), r};
    return c;
}

Rect screenInPanel(const Rect& soundPanel) {
    const double x = soundPanel.x, w = soundPanel.width;
    const double from = soundPanel.y + 62, to = soundPanel.bottom() - 34;
    // A row of four Pins, as the Pins grid would make it at this width.
    const double cell = (w - 18) / 4;
    const double knob = std::max(std::floor(std::min(cell - 18, 74.0) + 10), 50.0);
    const double row = knob + 45;
    const double room = to - from - 4;
    // Tries to leave two rows of Pins and their 6-point gap, within 0.3 to 0.5 of the width. A 320
    // by 480 panel has row 112 and room 380, so 380 - 230 = 150 stays under the cap of 160.
    const double afterPins = std::max(std::floor(0.3 * w), std::min(std::floor(0.5 * w), room - (2 * row + 6)));
    // One row of Pins is kept free until the floor of 48 wins.
    const double height = std::floor(std::max(std::min(room - row, afterPins), 48.0));
    return {x, std::round(from), w, height};
}

InstrumentFrames layoutInstrument(const InstrumentInput& in, GapSizing& sizing) {
    const double W = in.width, H = in.height, c = in.header.centre, S = in.header.headerStart();
    InstrumentFrames f;
    f.columnWidth = sizing.columnWidth(automaticColumnWidth(W, H), W);
    const double L = f.columnWidth;

    // Header row, left to right; the captions are sized to fit, rounded up.
    const double bw = std::ceil(in.bpmCaption.width), bh = std::ceil(in.bpmCaption.height);
    const double sw = std::ceil(in.swingCaption.width), sh = std::ceil(in.swingCaption.height);
    // The name field absorbs what the rest of the header leaves, between 90 and 180.
    double n = W - 572 - S - (bw + sw + 245);
    n = n < 90 ? 90 : std::floor(std::min(n, 180.0));
    f.name = {S, c - 14.5, n, 29};
    const double x1 = S + n + 8;
    f.file = {x1, c - 14.5, 65, 29};
    f.bpmCaption = {x1 + 85, std::round(c - bh / 2), bw, bh};
    const double x2 = x1 + 85 + bw + 6;
    f.bpm = {x2, c - 12.5, 61, 25};
    f.swingCaption = {x2 + 81, std::round(c - sh / 2), sw, sh};
    f.swing = {x2 + 81 + sw + 6, c - 12.5, 59, 25};

    // The right end: the volume slider gives up the room that is missing, down to 56.
    const double room = W - 259 - (f.swing.right() + 12);
    // The 352 is the transport's width. Room 300 gives 300 - 209 = 91, which leaves the transport
    // exactly 352; below room 265 the slider stops at 56 and the transport gets less.
    const double e = room >= 352 ? 143 : std::max(room - 209, 56.0);
    f.volume = {W - 68 - e, c - 11.5, e + 44, 23};
    f.speaker = {W - 104 - e, c - 15, 30, 30};
    f.topBar = {0, 0, W, 2 * c};

    // Rows: the Track rows, the EFFECTS header, three bus rows and the Moves in use.
    const int tracks = std::clamp(in.activeTracks, 1, 16);
    const int moves = int(std::count(in.moveSlots.begin(), in.moveSlots.end(), true));
    f.workspaceTop = std::round(c + 31);
    f.rowsTop = f.workspaceTop + 43;
    f.effectsTop = f.rowsTop + kRowPitch * tracks + 43;
    // The 39 is the 43-point EFFECTS header less the gap after the last row. kRowPitch must equal
    // kRowHeight plus 4, the step the row loops use.
    f.content = kRowPitch * (tracks + moves + 3) + 39;
    const double fit = rowsViewHeight(f.content, kRowPitch, f.rowsTop, H);
    // The fit comes first, since it is both the default and the upper end for a dragged height.
    const double rows = sizing.rowsHeight(fit, f.content, kRowPitch);
    f.rowsViewport = {kLeftMargin, f.rowsTop, L, rows};

    f.transport = layoutTransport(f.swing.right(), f.speaker.x, c);
    f.workspace = layoutTrackColumn(W, f.workspaceTop, kLeftMargin, L, kRowHeight, rows, tracks);
    EffectsInput effects;
    effects.top = f.effectsTop;
    effects.left = kLeftMargin;
    effects.width = L;
    effects.rowHeight = kRowHeight;
    effects.order = effectOrder(in.moveSlots);
    effects.movesInUse = moves;
    effects.titleWidth = in.busTitleWidth;
    effects.trackFaderX = in.trackFaderX;
    effects.trackFaderRight = in.trackFaderRight;
    f.effects = layoutEffects(effects);

    // Gaps and panels.
    f.columnGap = {L + 24, f.workspaceTop, 20, H - 24 - f.workspaceTop};
    const double panelTop = f.rowsTop + rows + 20;
    f.rowsGap = {24, f.rowsTop + rows, W - 48, 20};
    f.soundPanel = {24, panelTop, L, H - 24 - panelTop};

    // The right side: an open bus takes the Draft panel's two rows for the roll.
    const double x0 = L + 44, wr = W - L - 68;
    f.modeRow = {x0, panelTop, wr, 27};
    if (!in.busOpen) f.modeRowEnd = layoutModeRowEnd(x0, panelTop, wr);
    f.panelRow = {x0, panelTop + 31, wr, 39};
    // Without an open bus, the mode row and panel row take the 79 points above the roll.
    const double rollTop = in.busOpen ? panelTop : panelTop + 79;
    f.roll = {x0, rollTop, wr, H - 24 - rollTop};
    return f;
}

ModeRowFrames layoutModeRowEnd(double x, double y, double width) {
    // The Idea and Voice buttons take 164 points from the row's start.
    const double after = x + 164, right = x + width;
    // Full size needs a width of 396, and half size is reached at 290. A width of 343 gives 0.75,
    // so the loop field is 48 wide.
    const double e = std::clamp((right - after - 20) / 212, 0.5, 1.0);
    const auto at = [y](double left, double w, double top, double height) {
        // Both edges are rounded and the width is their difference, which keeps the right end on
        // its own nearest point.
        return Rect{std::round(left), top, std::round(left + w) - std::round(left), height};
    };
    ModeRowFrames m;
    m.loopField = at(right - 64 * e, 64 * e, y, 27);
    m.loopCaption = {std::round(right - 64 * e - 50 * e), y + 8, std::round(46 * e), 12};
    m.fit = at(right - 160 * e, 38 * e, y, 27);
    m.fold = at(right - 212 * e, 48 * e, y, 27);
    return m;
}

double clampRowScroll(double scroll, double content, const Rect& viewport, const std::optional<Rect>& renamedRow) {
    double lower = 0, upper = std::max(content - viewport.height, 0.0);
    if (renamedRow) {
        // While a row is being renamed, the scroll is held where the row stays visible. With the
        // viewport at 100, 200 high, and a row from 340 to 376, that is 76 to 240, cut to the
        // content's range.
        const double low = renamedRow->bottom() - viewport.y - viewport.height;
        const double high = renamedRow->y - viewport.y;
        lower = low < 0 ? 0 : std::min(upper, low);
        upper = high < lower ? lower : std::min(upper, high);
    }
    return scroll < lower ? lower : std::min(upper, scroll);
}

double revealScroll(double scroll, const Rect& viewport, const Rect& row) {
    if (viewport.height <= 0) return scroll;
    // The margin shrinks when the viewport has little height to spare, and is 0 for a row taller
    // than it.
    const double margin = std::clamp((viewport.height - row.height) / 2, 0.0, 24.0);
    const double top = row.y - viewport.y - margin;
    // The result is not limited to the content: a row at the very top gives -24, which
    // clampRowScroll can bring back to 0.
    if (top < scroll) return top;
    const double bottom = row.bottom() - viewport.y + margin;
    return bottom > viewport.height + scroll ? bottom - viewport.height : scroll;
}

Gap GapDrags::gapAt(Point p) {
    // A drag keeps its gap wherever the pointer goes. Otherwise the column is asked first and wins
    // where it crosses the rows gap.
    if (drag_ != Gap::none) return drag_;
    const GapRects r = host_.gapRects();
    if (r.column.contains(p)) return Gap::column;
    if (r.rows.contains(p)) return Gap::rows;
    if (r.strip.contains(p)) return Gap::strip;
    return Gap::none;
}

GapCursor GapDrags::cursorFor(Gap g) {
    GapCursor c;
    const Rect viewport = host_.rowsViewport();
    switch (g) {
        case Gap::column: {
            const double width = host_.gapRects().column.x - viewport.x;
            c.vertical = true;
            c.lessward = width > 300.5;
            c.moreward = width < sizing_.columnLimit - 0.5;
            break;
        }
        case Gap::rows:
            c.lessward = viewport.height > sizing_.rowsLimit + 0.5;
            c.moreward = viewport.height < sizing_.rowsFit - 0.5;
            break;
        case Gap::strip: {
            // Up makes the strip taller.
            const double strip = host_.stripHeight();
            c.lessward = strip < host_.stripMost() - 0.5;
            c.moreward = strip > 64.5;
            break;
        }
        case Gap::none: break;
    }
    // With no way to move, the cursor shows both directions.
    if (!c.lessward && !c.moreward) c.lessward = c.moreward = true;
    return c;
}

void GapDrags::hoverAt(Point p) {
    if (drag_ != Gap::none) return;
    const Gap g = gapAt(p);
    if (g != Gap::none) {
        host_.showCursor(cursorFor(g));
        // Remembers that a gap cursor is showing, so the arrow is restored once on leaving and not
        // on each move elsewhere.
        hover_ = true;
    } else if (hover_) {
        hover_ = false;
        host_.arrowCursor();
    }
}

void GapDrags::exited() {
    if (!hover_ || drag_ != Gap::none) return;
    hover_ = false;
    host_.arrowCursor();
}

void GapDrags::begin(Gap g, Point p, int clicks) {
    if (g == Gap::none) return;
    if (clicks == 2) {
        (g == Gap::column ? sizing_.columnSet : g == Gap::strip ? sizing_.stripSet : sizing_.rowsSet) = 0;
        // With no drag under way, the release that follows returns early from end and cannot store
        // a size over the 0.
        drag_ = Gap::none;
        host_.saveGaps();
        host_.layout();
        host_.placeWindowButtons();
        return;
    }
    drag_ = g;
    const Rect viewport = host_.rowsViewport();
    // The drag works from this size and the pointer's start, so rounding in layout does not add up
    // between moves.
    size_ = g == Gap::column  ? host_.gapRects().column.x - viewport.x
            : g == Gap::strip ? host_.stripHeight()
                              : viewport.height;
    pointer_ = g == Gap::column ? p.x : p.y;
    host_.showCursor(cursorFor(g));
}

void GapDrags::dragTo(Point p) {
    if (drag_ == Gap::none) return;
    if (drag_ == Gap::strip) {
        const double h = size_ - (p.y - pointer_);
        // Moving down shrinks the strip: from 100, 20 points down gives 80. At 64.5 or less it
        // turns automatic.
        sizing_.stripSet = h <= 64.5 ? 0 : std::min(host_.stripMost(), h);
    } else if (drag_ == Gap::column) {
        // The floor of 1 keeps a drag far to the left from reading as automatic; columnWidth
        // raises it to 300.
        sizing_.columnSet = std::max(p.x + size_ - pointer_, 1.0);
    } else {
        const double v = p.y + size_ - pointer_;
        // Dragged back to the fitting height, the rows follow the content again.
        sizing_.rowsSet = v >= sizing_.rowsFit - 0.5 ? 0 : std::max(v, 1.0);
    }
    // Has to run before the cursor is chosen, which reads the new rectangles and limits.
    host_.layout();
    host_.showCursor(cursorFor(drag_));
}

void GapDrags::end(Point pointer) {
    if (drag_ == Gap::none) return;
    // Keep the size the layout actually gave, not the one the pointer asked for.
    const Rect viewport = host_.rowsViewport();
    if (drag_ == Gap::strip) {
        if (sizing_.stripSet > 0) sizing_.stripSet = host_.stripHeight();
    } else if (drag_ == Gap::column) {
        sizing_.columnSet = host_.gapRects().column.x - viewport.x;
    } else if (sizing_.rowsSet > 0) {
        sizing_.rowsSet = viewport.height;
    }
    // Cleared before hoverAt, which does nothing during a drag.
    drag_ = Gap::none;
    host_.saveGaps();
    hoverAt(pointer);
}

double storedSize(const std::optional<std::string>& text) {
    if (!text) return 0;
    // Locale-free, so a desktop with a decimal comma reads the same file the same way.
    const std::size_t first = text->find_first_not_of(" \t");
    if (first == std::string::npos) return 0;
    const std::size_t last = text->find_last_not_of(" \t");
    const char* begin = text->data() + first;
    const char* end = text->data() + last + 1;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // The number must fill the trimmed text, so "12px" loads as 0, not 12.
    if (error != std::errc() || stop != end) return 0;
    // The file is editable text: "nan", "inf" and negative sizes mean nothing usable.
    if (!std::isfinite(value) || value < 0) return 0;
    return value;
}

std::string sizeText(double size) {
    char buffer[32];
    // Writes the shortest text that reads back as the same double, at most 24 characters, so the
    // buffer is large enough.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, size);
    return std::string(buffer, result.ptr);
}

}  // namespace kelvo::app::layout
