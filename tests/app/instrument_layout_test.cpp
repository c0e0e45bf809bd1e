// The instrument window's geometry: the column width, the header row, the EFFECTS column, the
// transport row, and the gap drags run against the real layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/instrument_layout.h"

namespace kelvo::app::layout {
namespace instrument_layout_test {

InstrumentInput window(double w, double h) {
    InstrumentInput in;
    in.width = w;
    in.height = h;
    in.bpmCaption = {19.2, 11.4};
    in.swingCaption = {32.5, 11.4};
    in.activeTracks = 4;
    in.trackFaderX = 150;
    in.trackFaderRight = 250;
    return in;
}

// Lays the window out again on every call, as the controller's `layout` would.
class LaidOutWindow : public GapHost {
public:
    LaidOutWindow(double w, double h) : in(window(w, h)) { layout(); }
    GapRects gapRects() override { return {frames.columnGap, frames.rowsGap, stripGap}; }
    Rect rowsViewport() override { return frames.rowsViewport; }
    double stripHeight() override { return sizing.stripSet > 0 ? std::min(sizing.stripSet, most) : 64; }
    double stripMost() override { return most; }
    void layout() override {
        frames = layoutInstrument(in, sizing);
        stripGap = {frames.roll.x, frames.roll.bottom() - stripHeight() - 20, frames.roll.width, 20};
        ++layouts;
    }
    void saveGaps() override { saved.push_back(sizing.columnSet); }
    void placeWindowButtons() override { ++measures; }
    void showCursor(GapCursor c) override { cursors.push_back(c); }
    void arrowCursor() override { ++arrows; }

    InstrumentInput in;
    GapSizing sizing;
    InstrumentFrames frames;
    Rect stripGap;
    double most = 200;
    int layouts = 0, measures = 0, arrows = 0;
    std::vector<double> saved;
    std::vector<GapCursor> cursors;
};

Point inside(const Rect& r) { return {r.midX(), r.midY()}; }

TEST(InstrumentLayout, AutomaticColumnWidthFollowsTheWindow) {
    struct Case {
        double w, h, width;
    };
    for (const Case& c : {Case{1120, 860, 320}, Case{2000, 1300, 400}, Case{1300, 900, 377}, Case{2000, 860, 320},
                          Case{1120, 1300, 325}}) {
        EXPECT_EQ(automaticColumnWidth(c.w, c.h), c.width) << c.w << "x" << c.h;
        GapSizing sizing;
        EXPECT_EQ(layoutInstrument(window(c.w, c.h), sizing).columnWidth, c.width) << c.w << "x" << c.h;
    }
}

TEST(InstrumentLayout, DraggedColumnWidthKeepsToItsLimits) {
    struct Case {
        double set, window, width, limit;
    };
    for (const Case& c : {Case{0, 1120, 320, 492}, Case{0, 1500, 320, 600}, Case{0, 900, 320, 300},
                          Case{250, 1120, 300, 492}, Case{450.4, 1120, 450, 492}, Case{700, 1120, 492, 492},
                          Case{700, 1500, 600, 600}, Case{-5, 1120, 320, 492}}) {
        GapSizing sizing;
        sizing.columnSet = c.set;
        EXPECT_EQ(sizing.columnWidth(320, c.window), c.width) << c.set << " at " << c.window;
        EXPECT_EQ(sizing.columnLimit, c.limit) << c.window;
        // What is stored is only limited, never changed.
        EXPECT_EQ(sizing.columnSet, c.set);
    }
}

TEST(InstrumentLayout, RowsFitTheWindowButKeepFourRows) {
    // Content of 4 tracks and 3 buses: 38 × 7 + 39.
    const double content = 305;
    EXPECT_EQ(rowsViewHeight(content, 38, 131, 1300), 305);  // all of it fits
    EXPECT_EQ(rowsViewHeight(content, 38, 131, 860), 205);   // 860 − 524 − 131
    EXPECT_EQ(rowsViewHeight(content, 38, 131, 700), 148);   // four rows' worth at least
    EXPECT_EQ(rowsViewHeight(100, 38, 131, 700), 100);       // or the whole content

    GapSizing sizing;
    EXPECT_EQ(sizing.rowsHeight(225, content, 38), 225);
    EXPECT_EQ(sizing.rowsFit, 225);
    EXPECT_EQ(sizing.rowsLimit, 148);
    sizing.rowsSet = 100;
    EXPECT_EQ(sizing.rowsHeight(225, content, 38), 148);
    sizing.rowsSet = 180.6;
    EXPECT_EQ(sizing.rowsHeight(225, content, 38), 181);
    sizing.rowsSet = 400;  // at least the fit: the fit
    EXPECT_EQ(sizing.rowsHeight(225, content, 38), 225);
}

TEST(InstrumentLayout, HeaderRowAtTheSmallestAndALargeWindow) {
    GapSizing sizing;
    InstrumentFrames f = layoutInstrument(window(1120, 860), sizing);
    // Captions rounded up: 20 × 12 and 33 × 12; N = 1120 − 572 − 92 − 298 = 158.
    EXPECT_EQ(f.name, (Rect{92, 11.5, 158, 29}));
    EXPECT_EQ(f.file, (Rect{258, 11.5, 65, 29}));
    EXPECT_EQ(f.bpmCaption, (Rect{343, 20, 20, 12}));
    EXPECT_EQ(f.bpm, (Rect{369, 13.5, 61, 25}));
    EXPECT_EQ(f.swingCaption, (Rect{450, 20, 33, 12}));
    EXPECT_EQ(f.swing, (Rect{489, 13.5, 59, 25}));
    // Room 1120 − 259 − 560 = 301: the slider gives up 51 points.
    EXPECT_EQ(f.volume, (Rect{1120 - 68 - 92, 14.5, 136, 23}));
    EXPECT_EQ(f.volume.right(), 1120 - 24);
    EXPECT_EQ(f.speaker, (Rect{1120 - 104 - 92, 11, 30, 30}));
    EXPECT_EQ(f.topBar, (Rect{0, 0, 1120, 52}));

    f = layoutInstrument(window(2000, 1300), sizing);
    EXPECT_EQ(f.name.width, 180);
    EXPECT_EQ(f.volume, (Rect{2000 - 68 - 143, 14.5, 187, 23}));
    EXPECT_EQ(f.columnWidth, 400);
}

TEST(InstrumentLayout, NameFieldStaysBetween90And180) {
    GapSizing sizing;
    for (double w : {600.0, 900.0, 1030.0, 1120.0, 1200.0, 3000.0}) {
        const double n = layoutInstrument(window(w, 860), sizing).name.width;
        EXPECT_GE(n, 90) << w;
        EXPECT_LE(n, 180) << w;
        EXPECT_EQ(n, std::floor(n)) << w;
    }
    EXPECT_EQ(layoutInstrument(window(900, 860), sizing).name.width, 90);
}

TEST(InstrumentLayout, FullScreenStartsTheHeaderAt24) {
    InstrumentInput in = window(1120, 860);
    in.header.fullScreen = true;
    GapSizing sizing;
    EXPECT_EQ(layoutInstrument(in, sizing).name.x, 24);
}

TEST(InstrumentLayout, RowsPanelsAndRollAt1120By860) {
    GapSizing sizing;
    InstrumentInput in = window(1120, 860);
    in.moveSlots[3] = in.moveSlots[7] = true;
    const InstrumentFrames f = layoutInstrument(in, sizing);
    EXPECT_EQ(f.workspaceTop, 57);
    EXPECT_EQ(f.rowsTop, 100);
    EXPECT_EQ(f.effectsTop, 100 + 152 + 43);
    EXPECT_EQ(f.content, 38 * 9 + 39);
    // 860 − 524 − 100 = 236 of 381.
    EXPECT_EQ(f.rowsViewport, (Rect{24, 100, 320, 236}));
    EXPECT_EQ(f.columnGap, (Rect{344, 57, 20, 860 - 24 - 57}));
    EXPECT_EQ(f.rowsGap, (Rect{24, 336, 1072, 20}));
    EXPECT_EQ(f.soundPanel, (Rect{24, 356, 320, 480}));
    EXPECT_EQ(f.modeRow, (Rect{364, 356, 732, 27}));
    EXPECT_EQ(f.panelRow, (Rect{364, 387, 732, 39}));
    EXPECT_EQ(f.roll, (Rect{364, 435, 732, 860 - 24 - 435}));
    // The board beside the Track rows, as tall as the rows plus its header.
    EXPECT_EQ(f.workspace.board, (Rect{356, 53, 1120 - 24 - 320 - 28, 236 + 55}));
    ASSERT_EQ(f.workspace.trackRows.size(), 4u);
    EXPECT_EQ(f.workspace.trackRows[3], (Rect{24, 57 + 43 + 3 * 38, 320, 34}));
    EXPECT_EQ(f.workspace.addTrack, (Rect{314, 67, 30, 30}));
    EXPECT_TRUE(f.workspace.addTrackEnabled);
}

TEST(InstrumentLayout, OpenBusMovesTheRollUpBy79) {
    GapSizing sizing;
    InstrumentInput in = window(2000, 1300);
    const Rect closed = layoutInstrument(in, sizing).roll;
    in.busOpen = true;
    const Rect open = layoutInstrument(in, sizing).roll;
    EXPECT_EQ(closed.y - open.y, 79);
    EXPECT_EQ(open.bottom(), 1300 - 24);
}

TEST(InstrumentLayout, TheModeRowEndsWithFoldFitAndTheLoopFieldScaledInANarrowRow) {
    // A row of 732 from 364: the room after the Idea and Voice buttons is ample, scale 1.
    const ModeRowFrames wide = layoutModeRowEnd(364, 356, 732);
    EXPECT_EQ(wide.loopField, (Rect{1032, 356, 64, 27}));
    EXPECT_EQ(wide.loopCaption, (Rect{982, 364, 46, 12}));
    EXPECT_EQ(wide.fit, (Rect{936, 356, 38, 27}));
    EXPECT_EQ(wide.fold, (Rect{884, 356, 48, 27}));
    // 250 points leave 66 after the buttons and the gap: the scale stops at one half.
    const ModeRowFrames narrow = layoutModeRowEnd(0, 0, 250);
    EXPECT_EQ(narrow.loopField, (Rect{218, 0, 32, 27}));
    EXPECT_EQ(narrow.fit, (Rect{170, 0, 19, 27}));
    EXPECT_EQ(narrow.fold, (Rect{144, 0, 24, 27}));
    EXPECT_EQ(narrow.loopCaption.width, 23);
    // The window's layout gives a bus row none of them.
    GapSizing sizing;
    InstrumentInput in = window(1120, 860);
    EXPECT_EQ(layoutInstrument(in, sizing).modeRowEnd.fit, wide.fit);
    in.busOpen = true;
    EXPECT_TRUE(layoutInstrument(in, sizing).modeRowEnd.fit.empty());
}

TEST(InstrumentLayout, EffectsColumnShowsBusesFirstMovesInSlotOrderMasterLast) {
    std::array<bool, kMoveSlots> inUse{};
    EXPECT_EQ(effectOrder(inUse), (std::vector<int>{0, 1, 2}));
    inUse[11] = inUse[0] = inUse[5] = true;
    EXPECT_EQ(effectOrder(inUse), (std::vector<int>{0, 1, 3, 8, 14, 2}));

    EffectsInput in;
    in.top = 295;
    in.left = 24;
    in.width = 320;
    in.order = effectOrder(inUse);
    in.movesInUse = 3;
    in.titleWidth = 90.3;
    in.trackFaderX = 80;
    in.trackFaderRight = 250;
    const EffectsFrames f = layoutEffects(in);
    EXPECT_EQ(f.label, (Rect{28, 268, 282, 18}));
    EXPECT_EQ(f.addMove, (Rect{314, 262, 30, 30}));
    ASSERT_EQ(f.rows.size(), 6u);
    // Faders start right of the widest bus title when that is further right than Track 0's.
    EXPECT_EQ(f.rows[0].button, (Rect{2, 1, 91, 32}));
    EXPECT_EQ(f.rows[0].fader, (Rect{95, 0, 155, 34}));
    EXPECT_EQ(f.rows[2].entry, 3);
    EXPECT_EQ(f.rows[2].row, (Rect{24, 295 + 76, 320, 34}));
    EXPECT_EQ(f.rows[2].button, (Rect{2, 1, 316, 32}));
    EXPECT_FALSE(f.rows[2].fader);
    EXPECT_EQ(f.rows[5].entry, 2);
    EXPECT_EQ(f.bottom, 295 + 5 * 38 + 34);

    // A short fader is kept 40 wide.
    in.trackFaderRight = 100;
    EXPECT_EQ(layoutEffects(in).rows[1].fader, (Rect{95, 0, 40, 34}));
}

TEST(InstrumentLayout, AddMoveButtonAtElevenAndTwelveMoves) {
    EffectsInput in;
    in.width = 320;
    in.movesInUse = 11;
    EffectsFrames f = layoutEffects(in);
    EXPECT_TRUE(f.addMoveEnabled);
    EXPECT_STREQ(f.addMoveTip, kAddMoveTip);
    in.movesInUse = 12;
    f = layoutEffects(in);
    EXPECT_FALSE(f.addMoveEnabled);
    EXPECT_STREQ(f.addMoveTip, "Add a Move\nAll twelve Moves are in the Song.\nRemove one to add another.");
}

TEST(InstrumentLayout, TransportRowIsCentredAndNeverOverlapsTheSwingField) {
    TransportFrames t = layoutTransport(548, 1000, 26);
    // Bounds 560..988: 428 of room, 38 on each side.
    EXPECT_EQ(t.rewind, (Rect{598, 11, 34, 30}));
    EXPECT_EQ(t.play, (Rect{598 + 114, 11, 34, 30}));
    EXPECT_EQ(t.follow.x, 598 + 228);
    EXPECT_EQ(t.countIn, (Rect{598 + 274, 11, 40, 30}));
    EXPECT_EQ(t.metronome, (Rect{598 + 318, 11, 34, 30}));
    EXPECT_EQ(t.metronome.right() - t.rewind.x, 352);
    // Too narrow: from the left bound, running over to the right.
    t = layoutTransport(548, 700, 26);
    EXPECT_EQ(t.rewind.x, 560);
    EXPECT_GT(t.metronome.right(), 688);
}

TEST(InstrumentLayout, FullTrackColumnDisablesAddTrack) {
    const WorkspaceFrames w = layoutTrackColumn(1120, 57, 24, 320, 34, 236, 16);
    EXPECT_EQ(w.trackRows.size(), 16u);
    EXPECT_FALSE(w.addTrackEnabled);
    EXPECT_EQ(w.tracksLabel, (Rect{28, 73, 282, 18}));
}

TEST(InstrumentLayout, TitleBarMeasurementIgnoresSmallShifts) {
    HeaderPlace h;
    // Nothing visible: the defaults stay.
    EXPECT_FALSE(h.measure({}));
    EXPECT_EQ(h.centre, 26);
    EXPECT_EQ(h.start, 92);

    EXPECT_TRUE(h.measure({{8, 9, 20, 20}, {34, 9, 20, 20}, {60, 9.4, 20, 20}}));
    EXPECT_EQ(h.centre, 19);  // mean 19.13 to half points
    EXPECT_EQ(h.start, 94);
    // Shifts that round to the same half point and whole point: left alone.
    EXPECT_FALSE(h.measure({{8, 9.1, 20, 20}, {60.4, 9.1, 20, 20}}));
    EXPECT_EQ(h.centre, 19);
    EXPECT_EQ(h.start, 94);
    // Buttons off to the left count as an edge of 0; the centre is kept to 16..40.
    EXPECT_TRUE(h.measure({{-50, 70, 20, 20}}));
    EXPECT_EQ(h.centre, 40);
    EXPECT_EQ(h.start, 14);

    h.fullScreen = true;
    EXPECT_FALSE(h.measure({{8, 0, 20, 20}}));
    EXPECT_EQ(h.centre, 40);
    EXPECT_EQ(h.headerStart(), 24);
}

TEST(RowScroll, KeptInRangeAndTheRenamedRowStaysInView) {
    const Rect viewport{24, 100, 320, 236};
    const double content = 38 * 19 + 39;  // 16 Tracks, 3 buses
    EXPECT_EQ(clampRowScroll(-10, content, viewport, std::nullopt), 0);
    EXPECT_EQ(clampRowScroll(9999, content, viewport, std::nullopt), content - 236);
    EXPECT_EQ(clampRowScroll(50, content, viewport, std::nullopt), 50);
    // Content shorter than the viewport: no scrolling.
    EXPECT_EQ(clampRowScroll(50, 200, viewport, std::nullopt), 0);
    // Track 6 being renamed: the rows scroll only while it stays visible.
    const Rect renamed{24, 100 + 6 * 38, 320, 34};
    EXPECT_EQ(clampRowScroll(0, content, viewport, renamed), 26);      // its bottom at the viewport's
    EXPECT_EQ(clampRowScroll(9999, content, viewport, renamed), 228);  // its top at the viewport's
    EXPECT_EQ(clampRowScroll(100, content, viewport, renamed), 100);
    const Rect first{24, 100, 320, 34};
    EXPECT_EQ(clampRowScroll(100, content, viewport, first), 0);
}

TEST(RowScroll, RevealScrollsTheLeastThatShowsTheRowWithItsMargin) {
    const Rect viewport{24, 100, 320, 236};
    // In view with its 24-point margin: untouched.
    EXPECT_EQ(revealScroll(0, viewport, {24, 100 + 76, 320, 34}), 0);
    // Below: its bottom plus the margin meets the viewport's bottom.
    const Rect low{24, 100 + 10 * 38, 320, 34};
    EXPECT_EQ(revealScroll(0, viewport, low), 380 + 34 + 24 - 236);
    // Above: its top less the margin at the viewport's top.
    EXPECT_EQ(revealScroll(300, viewport, {24, 100 + 2 * 38, 320, 34}), 76 - 24);
    // A viewport barely taller than a row gives a smaller margin.
    EXPECT_EQ(revealScroll(0, {24, 100, 320, 44}, low), 380 + 34 + 5 - 44);
    EXPECT_EQ(revealScroll(7, {24, 100, 320, 0}, low), 7);
}

TEST(GapDrags, ColumnDragBelow300Stores300) {
    LaidOutWindow w(1120, 860);
    GapDrags drags(w.sizing, w);
    const Point start = inside(w.frames.columnGap);
    EXPECT_EQ(drags.gapAt(start), Gap::column);
    drags.begin(Gap::column, start, 1);
    drags.dragTo({start.x - 60, start.y});
    EXPECT_EQ(w.sizing.columnSet, 260);
    EXPECT_EQ(w.frames.columnWidth, 300);
    // During the drag the gap keeps the events wherever the pointer goes.
    EXPECT_EQ(drags.gapAt({900, 700}), Gap::column);
    drags.end({start.x - 60, start.y});
    EXPECT_EQ(w.sizing.columnSet, 300);
    EXPECT_EQ(w.saved, (std::vector<double>{300}));
    EXPECT_EQ(drags.dragging(), Gap::none);
    EXPECT_EQ(layout::sizeText(w.sizing.columnSet), "300");
}

TEST(GapDrags, ColumnDragIsLimitedByTheWindowAndDoubleClickReturnsToAutomatic) {
    LaidOutWindow w(1120, 860);
    GapDrags drags(w.sizing, w);
    const Point start = inside(w.frames.columnGap);
    drags.begin(Gap::column, start, 1);
    drags.dragTo({start.x + 400, start.y});
    EXPECT_EQ(w.frames.columnWidth, 492);
    drags.end({start.x + 400, start.y});
    EXPECT_EQ(w.sizing.columnSet, 492);
    // A wider window allows more without changing what is stored.
    w.in.width = 1500;
    w.layout();
    EXPECT_EQ(w.frames.columnWidth, 492);

    drags.begin(Gap::column, inside(w.frames.columnGap), 2);
    EXPECT_EQ(w.sizing.columnSet, 0);
    EXPECT_EQ(w.frames.columnWidth, 320);
    EXPECT_EQ(w.measures, 1);
    EXPECT_EQ(drags.dragging(), Gap::none);
    EXPECT_EQ(w.saved.back(), 0);
}

TEST(GapDrags, RowsDragBackToTheFitReturnsToAutomatic) {
    // Tall enough that every row fits.
    LaidOutWindow w(1120, 1300);
    GapDrags drags(w.sizing, w);
    const double fit = w.frames.rowsViewport.height;
    const Point start = inside(w.frames.rowsGap);
    EXPECT_EQ(drags.gapAt(start), Gap::rows);
    drags.begin(Gap::rows, start, 1);
    drags.dragTo({start.x, start.y - 50});
    EXPECT_EQ(w.frames.rowsViewport.height, fit - 50);
    drags.dragTo({start.x, start.y - 0.4});
    EXPECT_EQ(w.sizing.rowsSet, 0);
    drags.end({start.x, start.y});
    EXPECT_EQ(w.sizing.rowsSet, 0);
    // Automatic rows follow the content: more Tracks, taller rows.
    w.in.activeTracks = 8;
    w.layout();
    EXPECT_GT(w.frames.rowsViewport.height, fit);

    drags.begin(Gap::rows, inside(w.frames.rowsGap), 1);
    drags.dragTo({start.x, inside(w.frames.rowsGap).y - 1000});
    drags.end({0, 0});
    EXPECT_EQ(w.sizing.rowsSet, w.sizing.rowsLimit);
    EXPECT_EQ(w.frames.rowsViewport.height, 4 * 38 - 4);
}

TEST(GapDrags, StripDragStopsAtItsLargestAndBelowTheDefaultStoresNothing) {
    LaidOutWindow w(1120, 860);
    GapDrags drags(w.sizing, w);
    const Point start = inside(w.stripGap);
    EXPECT_EQ(drags.gapAt(start), Gap::strip);
    drags.begin(Gap::strip, start, 1);
    drags.dragTo({start.x, start.y - 500});
    EXPECT_EQ(w.sizing.stripSet, 200);
    drags.dragTo({start.x, start.y - 0.5});
    EXPECT_EQ(w.sizing.stripSet, 0);
    drags.dragTo({start.x, start.y - 30});
    EXPECT_EQ(w.sizing.stripSet, 94);
    drags.end(start);
    EXPECT_EQ(w.sizing.stripSet, 94);
}

TEST(GapDrags, CursorShowsOnlyTheWaysAGapCanMove) {
    LaidOutWindow w(1120, 860);
    GapDrags drags(w.sizing, w);
    // 320 wide of 300..492: both ways.
    EXPECT_EQ(drags.cursorFor(Gap::column), (GapCursor{true, true, true}));
    w.sizing.columnSet = 300;
    w.layout();
    EXPECT_EQ(drags.cursorFor(Gap::column), (GapCursor{true, false, true}));
    w.sizing.columnSet = 900;
    w.layout();
    EXPECT_EQ(drags.cursorFor(Gap::column), (GapCursor{true, true, false}));
    // Rows at their fit can only shrink; the strip at its default only grows (up).
    EXPECT_EQ(drags.cursorFor(Gap::rows), (GapCursor{false, true, false}));
    EXPECT_EQ(drags.cursorFor(Gap::strip), (GapCursor{false, true, false}));
    // Neither way possible shows both.
    w.most = 64;
    EXPECT_EQ(drags.cursorFor(Gap::strip), (GapCursor{false, true, true}));
}

TEST(GapDrags, HoverSetsAndClearsTheCursor) {
    LaidOutWindow w(1120, 860);
    GapDrags drags(w.sizing, w);
    drags.hoverAt({700, 500});
    EXPECT_TRUE(w.cursors.empty());
    EXPECT_EQ(w.arrows, 0);
    drags.hoverAt(inside(w.frames.columnGap));
    EXPECT_TRUE(drags.hovering());
    EXPECT_EQ(w.cursors.size(), 1u);
    drags.hoverAt({700, 500});
    EXPECT_FALSE(drags.hovering());
    EXPECT_EQ(w.arrows, 1);
    drags.exited();
    EXPECT_EQ(w.arrows, 1);
    // Leaving the window during a drag keeps the resize cursor.
    drags.hoverAt(inside(w.frames.rowsGap));
    drags.begin(Gap::rows, inside(w.frames.rowsGap), 1);
    drags.exited();
    EXPECT_EQ(w.arrows, 1);
    // Released away from any gap: back to the arrow.
    drags.end({700, 500});
    EXPECT_EQ(w.arrows, 2);
}

TEST(StoredSizes, ReadFromTheSettingsText) {
    struct Case {
        std::optional<std::string> text;
        double value;
    };
    for (const Case& c : {Case{std::nullopt, 0}, Case{"300", 300}, Case{" 412.5 ", 412.5}, Case{"-20", 0},
                          Case{"nan", 0}, Case{"NaN", 0}, Case{"inf", 0}, Case{"-inf", 0}, Case{"1e999", 0},
                          Case{"", 0}, Case{"wide", 0}, Case{"300px", 0}, Case{"0", 0}}) {
        EXPECT_EQ(storedSize(c.text), c.value) << c.text.value_or("(missing)");
    }
    for (double v : {0.0, 300.0, 412.25, 1.0 / 3}) EXPECT_EQ(storedSize(sizeText(v)), v);
}

TEST(TrackRowContents, MuteAndSoloAtTheRightAndTheFaderBetween) {
    // Row 34 high: inset 4, buttons 26 square.
    const TrackRowContents c = layoutTrackRow(34, 320, 97.2);
    EXPECT_EQ(c.solo.x, 320 - 4 - 26);
    EXPECT_EQ(c.mute.x, 320 - 8 - 52);
    EXPECT_EQ(c.mute.y, 4);
    EXPECT_EQ(c.mute.width, 26);
    EXPECT_EQ(c.button.x, 2);
    EXPECT_EQ(c.button.width, 98);  // the widest title rounded up, plus 4, less 4
    EXPECT_EQ(c.fader.x, 102);
    EXPECT_EQ(c.fader.width, c.mute.x - 8 - 102);
    // A narrow column still gives the fader 40 points; a small row keeps an inset of 3.
    EXPECT_EQ(layoutTrackRow(34, 200, 150).fader.width, 40);
    EXPECT_EQ(layoutTrackRow(20, 200, 50).solo.y, 3);
}

TEST(ScreenInPanel, TopOfThePinsBandWithinItsLimits) {
    // The 1120 × 860 window's panel: the room after two rows of Pins decides.
    const Rect screen = screenInPanel({24, 356, 320, 480});
    EXPECT_EQ(screen.x, 24);
    EXPECT_EQ(screen.y, 418);
    EXPECT_EQ(screen.width, 320);
    EXPECT_EQ(screen.height, 150);
    // A tall panel is held to half the width; a short one leaves a row of Pins, never under 48.
    EXPECT_EQ(screenInPanel({24, 0, 320, 2000}).height, 160);
    EXPECT_EQ(screenInPanel({24, 0, 320, 300}).height, 88);
    EXPECT_EQ(screenInPanel({24, 0, 100, 100}).height, 48);
}

}  // namespace instrument_layout_test
}  // namespace kelvo::app::layout
