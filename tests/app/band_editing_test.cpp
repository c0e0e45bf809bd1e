/*
 * Sends pointer gestures and keys through the roll to its bands, then reads back the project's
 * Lane points and Locks, the undo stack and the hints. A test that writes notes, points or Locks
 * directly has to call geometry() before it presses, since hits are tested against the last
 * layout. Lane times count sixteenths of a Step from the start of the Lane, so a Step on screen is
 * turned into a time by adding the roll's origin and multiplying by 16. A gesture that changes
 * something is one undo step, and a refused one leaves none.
 */
#include "app/band_editing.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/key_positions.h"
#include "support/band_rig.h"

namespace band_editing_test {

using namespace kelvo;
using kelvo::bandtest::BandRig;

// Targets, used together with Lane kind 2 to name a band.
constexpr int kCutoff = 4, kLevel = 6, kPan = 7;

// Compares every byte, so a change anywhere in the project shows, not just in the Lane or note at
// hand.
bool sameProject(const Project& a, const Project& b) { return std::memcmp(&a, &b, sizeof(Project)) == 0; }

// A chosen CUTOFF band (it takes points and Locks) on the melodic track.
struct Cutoff : BandRig {
    // Room for two bands: velocity, once notes exist, and CUTOFF.
    Cutoff() : BandRig(700) {
        // The strip's height and the chosen band are set first, because geometry() lays the bands
        // out from them.
        strip().stripSet = 300;
        choose(2, kCutoff);
        roll.geometry();
    }
    // Looked up on each call, since the band's index can move when notes bring in the velocity
    // band.
    int b() { return visible(2, kCutoff); }
    app::Point click(double step, double value) { return at(b(), step, value); }
    app::RollKey key(int code, bool shift = false, bool command = false) {
        app::RollKey k;
        k.code = code, k.shift = shift, k.command = command;
        return k;
    }
};

// Points.

TEST(BandPoints, AClickAddsOnePointAsOneUndoStepAndARepeatClickIsRefused) {
    Cutoff t;
    const std::size_t undo = t.state().undoStack.size();
    const app::Point p = t.click(4, 0.25);
    // A path with a single point is a click: press and release in the same place.
    t.gesture({p});
    std::vector<LanePoint> points = t.points(kCutoff);
    ASSERT_EQ(points.size(), 1u);
    // With the origin at 0, Step 4 is time 64. Values are stored in 16 bits, so 0.25 is about
    // 16384 of 65535; the tolerance below leaves room for the click's pixel position.
    EXPECT_EQ(points[0].time, std::uint32_t((4 + t.state().rollOrigin()) * 16));
    EXPECT_NEAR(points[0].value / 65535.0, 0.25, 0.01);
    EXPECT_EQ(t.state().undoStack.size(), undo + 1);
    EXPECT_EQ(t.band.pointPick, std::vector<int>{0});
    EXPECT_EQ(t.band.justAdded, 0);
    EXPECT_FALSE(t.state().gesture) << "the edit is closed";

    // Again at the same time (a press a little off the handle, on empty space, snapping there).
    t.band.clearPicked();
    const app::Point q = t.click(4.2, 0.8);
    t.gesture({q});
    EXPECT_EQ(t.points(kCutoff).size(), 2u) << "two points on one time make a jump";
    t.band.clearPicked();
    // 4.1 snaps back to Step 4 as well, and 0.55 lies well away from the handles at 0.25 and 0.8.
    // A third point would be on the same time, so it is refused.
    t.gesture({t.click(4.1, 0.55)});
    EXPECT_EQ(t.points(kCutoff).size(), 2u);
    ASSERT_FALSE(t.owner.hints.empty());
    EXPECT_EQ(t.owner.hints.back().text, "Two points are on this time already");
    // Kind 1 goes with a refusal; a finished action such as removing a Lock hints with kind 2.
    EXPECT_EQ(t.owner.hints.back().kind, 1);
    EXPECT_EQ(t.state().undoStack.size(), undo + 2) << "a refusal leaves no undo step";

    t.state().projectUndo(false);
    t.state().projectUndo(false);
    EXPECT_TRUE(t.points(kCutoff).empty()) << "one undo a click: the first takes the Lane too";
}

TEST(BandPoints, ShiftClickOnEmptySpaceAddsNothingAndDoubleClickDeletesAPoint) {
    Cutoff t;
    const app::Point p = t.click(6, 0.5);
    // The flags after the position are Alt, Ctrl and Shift, followed by the click count.
    t.roll.press(t.pointer(p, false, false, true));
    t.roll.release(t.pointer(p, false, false, true));
    EXPECT_TRUE(t.points(kCutoff).empty());

    t.point(kCutoff, std::uint32_t((6 + t.state().rollOrigin()) * 16), 0.5f);
    // Clears the mark that a click leaves on the point it has just added. With the mark set, the
    // double click would count as the rest of that click and keep the point, as the next test
    // shows.
    t.band.justAdded = -1;
    t.roll.geometry();
    t.roll.press(t.pointer(p, false, false, false, 2));
    t.roll.release(t.pointer(p));
    EXPECT_TRUE(t.points(kCutoff).empty());
}

TEST(BandPoints, DoubleClickOnEmptySpaceKeepsThePointItsFirstClickAdded) {
    Cutoff t;
    const app::Point p = t.click(6, 0.5);
    t.roll.press(t.pointer(p));
    t.roll.release(t.pointer(p));
    ASSERT_EQ(t.points(kCutoff).size(), 1u);
    // The second press now lands on the point that the first one added. justAdded tells it apart
    // from an older point, so it isn't deleted.
    t.roll.press(t.pointer(p, false, false, false, 2));
    t.roll.release(t.pointer(p));
    EXPECT_EQ(t.points(kCutoff).size(), 1u);
}

TEST(BandPoints, DeleteRemovesARestPairTogether) {
    Cutoff t;
    const std::uint32_t base = std::uint32_t(t.state().rollOrigin() * 16);
    t.point(kCutoff, base + 16 * 2, 0.3f);
    t.point(kCutoff, base + 16 * 8, 0.7f);
    const std::vector<int> first{0};
    // A rest gives point 0 a partner on the same time, which makes three points out of two.
    ASSERT_TRUE(workspace::setRest(t.project(), 1, kCutoff, first, true).changed);
    ASSERT_EQ(t.points(kCutoff).size(), 3u);
    t.roll.geometry();
    // Just one point of the pair is picked, yet the delete has to take both. A partner left behind
    // would be a stray point at Step 2.
    t.band.pickPoints(t.strip().bands[t.b()], {0});
    const std::size_t undo = t.state().undoStack.size();
    EXPECT_TRUE(t.band.pointKey(t.key(app::kKeyDelete)));
    const std::vector<LanePoint> left = t.points(kCutoff);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].time, base + 16 * 8);
    EXPECT_TRUE(t.band.pointPick.empty());
    EXPECT_EQ(t.state().undoStack.size(), undo + 1);
}

TEST(BandPoints, KeysNudgeThePickAndLeaveOtherKeysAlone) {
    Cutoff t;
    const std::uint32_t base = std::uint32_t(t.state().rollOrigin() * 16);
    t.point(kCutoff, base + 16 * 4, 0.5f);
    t.roll.geometry();
    // False hands the key back to the caller, so with nothing picked the arrows keep their other
    // uses.
    EXPECT_FALSE(t.band.pointKey(t.key(app::kKeyRight))) << "nothing picked";
    t.band.pickPoints(t.strip().bands[t.b()], {0});
    EXPECT_FALSE(t.band.pointKey(t.key(app::kKeyRight, false, true))) << "Ctrl held";
    EXPECT_TRUE(t.band.pointKey(t.key(app::kKeyRight)));
    // One press moves the pick by a whole Step, which is 16 units of Lane time.
    EXPECT_EQ(t.points(kCutoff)[0].time, base + 16 * 5);
    // With Shift an arrow changes the value by 0.1, without it by 0.01: from 0.5 to 0.6, then back
    // down to 0.59.
    EXPECT_TRUE(t.band.pointKey(t.key(app::kKeyUp, true)));
    EXPECT_NEAR(t.points(kCutoff)[0].value / 65535.0, 0.6, 0.002);
    EXPECT_TRUE(t.band.pointKey(t.key(app::kKeyDown)));
    EXPECT_NEAR(t.points(kCutoff)[0].value / 65535.0, 0.59, 0.002);
    EXPECT_FALSE(t.band.pointKey(t.key(app::kKeyA)));
    EXPECT_TRUE(t.band.pointKey(t.key(app::kKeyEscape)));
    EXPECT_FALSE(t.band.hasPicked());
}

TEST(BandPoints, DraggingAPointWithARestPartnerMovesBothAsOneStep) {
    Cutoff t;
    const std::uint32_t base = std::uint32_t(t.state().rollOrigin() * 16);
    t.point(kCutoff, base + 16 * 2, 0.3f);
    const std::vector<int> first{0};
    ASSERT_TRUE(workspace::setRest(t.project(), 1, kCutoff, first, true).changed);
    t.roll.geometry();
    const std::size_t undo = t.state().undoStack.size();
    const app::Point from = t.click(2, 0.3);
    const app::Point to = t.click(5, 0.3);
    // The drag passes through Step 3 on its way, and the moves still have to end up in a single
    // undo step. Both points of the pair land on Step 5, since their shared time is what makes the
    // rest.
    t.gesture({from, t.click(3, 0.3), to});
    const std::vector<LanePoint> points = t.points(kCutoff);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].time, base + 16 * 5);
    EXPECT_EQ(points[1].time, base + 16 * 5);
    EXPECT_EQ(t.state().undoStack.size(), undo + 1);
}

TEST(BandPoints, SnapFollowsTheStepWidthAndShiftFreesADraggedTime) {
    Cutoff t;
    struct Case {
        double cellWidth;
        int unit;
    };
    // The unit is in whole Steps and grows as they are drawn narrower: at a width of 3 every Step
    // takes a point, at 2 every fourth, at 0.5 every sixteenth.
    for (const Case c : {Case{3, 1}, Case{2, 4}, Case{0.75, 4}, Case{0.5, 16}}) {
        t.roll.cellWidth = c.cellWidth;
        EXPECT_EQ(t.band.snapUnit(), c.unit) << c.cellWidth;
    }
    t.roll.geometry();
    const std::uint32_t base = std::uint32_t(t.state().rollOrigin() * 16);
    t.point(kCutoff, base + 16 * 2, 0.5f);
    t.roll.geometry();
    const app::Point from = t.click(2, 0.5);
    // One and a quarter Steps are 20 units of Lane time. Snapping to whole Steps could not give
    // that, so the result shows that Shift turned it off.
    const app::Point to{from.x + t.roll.cellWidth * 1.25, from.y};
    t.gesture({from, to}, false, false, true);
    EXPECT_EQ(t.points(kCutoff)[0].time, base + 16 * 2 + 20) << "a Shift-drag moves in 1/16 Steps";
}

TEST(BandPoints, ShiftPressOnAPickedPointUnpicksItAndAPlainPressDragsTheWholePick) {
    Cutoff t;
    const std::uint32_t base = std::uint32_t(t.state().rollOrigin() * 16);
    t.point(kCutoff, base + 16 * 2, 0.3f);
    t.point(kCutoff, base + 16 * 6, 0.6f);
    t.roll.geometry();
    // Both points are picked, so the Shift press on the second has to take just that one out and
    // leave index 0.
    t.band.pickPoints(t.strip().bands[t.b()], {0, 1});
    const app::Point p = t.click(6, 0.6);
    t.roll.press(t.pointer(p, false, false, true));
    t.roll.release(t.pointer(p, false, false, true));
    EXPECT_EQ(t.band.pointPick, std::vector<int>{0});
    t.roll.press(t.pointer(p, false, false, true));
    t.roll.release(t.pointer(p, false, false, true));
    EXPECT_EQ(t.band.pointPick, (std::vector<int>{0, 1})) << "a Shift press adds an unpicked point";
    // The press lands on a point that is already picked, so it keeps the pick and moves all of it:
    // by two Steps, from 2 and 6 to 4 and 8.
    t.gesture({p, t.click(7, 0.6), t.click(8, 0.6)});
    const std::vector<LanePoint> points = t.points(kCutoff);
    EXPECT_EQ(points[0].time, base + 16 * 4);
    EXPECT_EQ(points[1].time, base + 16 * 8);
}

TEST(BandPoints, MarqueePicksThePointsInsideAndPickingClearsTheNoteSelection) {
    Cutoff t;
    t.owner.addNote(0, 60);
    const std::uint32_t base = std::uint32_t(t.state().rollOrigin() * 16);
    for (int step : {2, 4, 8}) t.point(kCutoff, base + 16 * step, 0.5f);
    // Picked points and selected notes exclude each other, so that a key such as Delete has one
    // clear object. The notes are selected here to see the marquee drop them.
    t.state().editor.selectAll(t.project());
    t.roll.geometry();
    // The drag starts on empty space and spans Steps 1 to 5 and values 0.9 to 0.1, so it holds the
    // points at 2 and 4 and leaves out the one at 8.
    t.gesture({t.click(1, 0.9), t.click(5, 0.1)});
    EXPECT_EQ(t.band.pointPick, (std::vector<int>{0, 1}));
    EXPECT_FALSE(t.state().editor.state.selected.any());
    EXPECT_EQ(t.points(kCutoff).size(), 3u) << "a marquee adds nothing";
}

TEST(BandPoints, CrowdedPointsShowHandlesOnlyWhereThereIsRoomOrWhenPicked) {
    Cutoff t;
    t.state().viewStart = 0;
    t.roll.geometry();
    const std::uint32_t base = std::uint32_t(t.state().rollOrigin() * 16);
    // One point every 1/16 Step: far less than 8 points apart.
    for (int i = 0; i < 4; ++i) t.point(kCutoff, base + 32 + i, 0.5f);
    t.roll.geometry();
    const app::StripBand band = t.strip().bands[t.b()];
    EXPECT_EQ(t.band.handlesOf(band), (std::vector<bool>{false, false, false, false}));
    t.band.pickPoints(band, {1});
    // A picked point shows its handle however crowded it is, while its neighbours stay hidden. The
    // band is fetched again here instead of reusing the earlier copy.
    EXPECT_EQ(t.band.handlesOf(t.strip().bands[t.b()]), (std::vector<bool>{false, true, false, false}));
    // Spread out, each has room.
    BandRig spread;
    spread.choose(2, kCutoff);
    // The points are 64 units apart, which is four Steps.
    for (int i = 0; i < 3; ++i) spread.point(kCutoff, base + 16 * 4 * std::uint32_t(i), 0.5f);
    spread.roll.geometry();
    EXPECT_EQ(spread.band.handlesOf(spread.strip().bands[spread.visible(2, kCutoff)]),
              (std::vector<bool>{true, true, true}));
}

// Locks and strokes.

TEST(BandLocks, AnAltDragFromStep3To7WritesInterpolatedLocks) {
    Cutoff t;
    for (int step = 0; step < 10; ++step) t.owner.addNote(step, 60);
    t.roll.geometry();
    const std::size_t undo = t.state().undoStack.size();
    // The line rises by 0.4 over four Steps, so each note gets 0.1 more than the one before: Step
    // 3 takes 0.2, Step 5 takes 0.4 and Step 7 takes 0.6.
    const app::Point from = t.click(3.5, 0.2), to = t.click(7.5, 0.6);
    t.gesture({from, to}, true);
    // lockAt() is negative where the note has no Lock, so the notes just outside the stroke are
    // untouched.
    EXPECT_LT(t.lockAt(2, 0, kCutoff), 0);
    EXPECT_LT(t.lockAt(8, 0, kCutoff), 0);
    for (int step = 3; step <= 7; ++step) EXPECT_NEAR(t.lockAt(step, 0, kCutoff), 0.2 + 0.1 * (step - 3), 0.01) << step;
    EXPECT_EQ(t.state().undoStack.size(), undo + 1);
    EXPECT_TRUE(t.points(kCutoff).empty()) << "a Lock stroke writes no Lane";
}

TEST(BandLocks, ALockStrokeWithinOneStepWritesThatStepOnly) {
    Cutoff t;
    for (int step = 0; step < 4; ++step) t.owner.addNote(step, 60);
    t.roll.geometry();
    // Far from the notes' own values, where their handles stand.
    ASSERT_LT(t.band.stripBase(2, 0), 0.6);
    // Both ends fall in Step 2. The later value replaces the earlier one, so the Lock ends at 0.8
    // and not at 0.95.
    t.gesture({t.click(2.2, 0.95), t.click(2.8, 0.8)}, true);
    EXPECT_NEAR(t.lockAt(2, 0, kCutoff), 0.8, 0.01);
    EXPECT_LT(t.lockAt(1, 0, kCutoff), 0);
    EXPECT_LT(t.lockAt(3, 0, kCutoff), 0);
}

TEST(BandLocks, ACtrlStrokeIsThinnedInsideTheSameUndoStep) {
    Cutoff t;
    t.roll.geometry();
    const std::size_t undo = t.state().undoStack.size();
    std::vector<app::Point> path;
    // A rising line that wobbles by less than a point: drawn, every bend is a point.
    for (int i = 0; i <= 20; ++i) path.push_back(t.click(1 + i * 0.5, 0.2 + 0.02 * i + (i % 2 ? 0.001 : -0.001)));
    // The stroke without the thinning, for comparison.
    Cutoff raw;
    raw.roll.press(raw.pointer(path.front(), false, true));
    // The stroke is never released here, and thinning happens at the release, so this rig keeps
    // every point that was drawn.
    for (std::size_t i = 1; i < path.size(); ++i) raw.roll.drag(raw.pointer(path[i], false, true));
    const std::size_t drawn = raw.points(kCutoff).size();

    t.gesture(path, false, true);
    const std::size_t thinned = t.points(kCutoff).size();
    EXPECT_GT(drawn, 3u);
    EXPECT_LT(thinned, drawn) << "a straight stroke keeps few points";
    // A line needs both of its ends, however much is thinned away between them.
    EXPECT_GE(thinned, 2u);
    EXPECT_EQ(t.state().undoStack.size(), undo + 1);
    // One undo takes back the drawing and the thinning together; no unthinned stroke is left in
    // between.
    t.state().projectUndo(false);
    EXPECT_TRUE(t.points(kCutoff).empty());
}

TEST(BandLocks, ALockDraggedBackOntoTheNotesValueDisappears) {
    Cutoff t;
    t.owner.addNote(2, 60);
    t.lock(2, 0, kCutoff, 0.8f);
    t.roll.geometry();
    // Fills velocityRects with the Lock handles, indexed by Step times kSlotsPerStep plus the
    // slot, so 2 * kSlotsPerStep is the first note of Step 2.
    t.band.collectLockHandles();
    const app::Rect handle = t.roll.velocityRects[2 * kSlotsPerStep];
    ASSERT_FALSE(handle.empty());
    const app::Point from{handle.midX(), handle.midY()};
    const float base = t.band.stripBase(2, 0);
    const app::StripBand band = t.strip().bands[t.b()];
    // The distance on screen from 0.8 to just above the note's own value. As a difference it also
    // holds when the press isn't exactly on the handle's middle.
    const double dy = t.strip().yIn(base + 0.002, band) - t.strip().yIn(0.8, band);
    const std::size_t undo = t.state().undoStack.size();
    t.gesture({from, {from.x, from.y + dy}});
    EXPECT_LT(t.lockAt(2, 0, kCutoff), 0) << "within 0.0025 of the unlocked value the Lock goes";
    EXPECT_EQ(t.state().undoStack.size(), undo + 1);

    // A note without a Lock gets one from its own value.
    t.roll.geometry();
    t.band.collectLockHandles();
    const app::Rect tick = t.roll.velocityRects[2 * kSlotsPerStep];
    const app::Point p{tick.midX(), tick.midY()};
    t.gesture({p, {p.x, p.y - 20}});
    // The band keeps 8 free at the bottom and 6 at the top, and the rest of its height spans 0 to
    // 1. In a band 114 high, 20 upwards would add 0.2.
    EXPECT_NEAR(t.lockAt(2, 0, kCutoff), base + 20 / (band.y1 - 8 - band.y0 - 6), 0.01);
}

// Eight Locks on other targets fill the second note: it refuses a ninth.
void fillLocks(BandRig& t, int step) {
    // Targets 5 to 12 are eight in number and leave out CUTOFF, so a CUTOFF Lock would be the
    // ninth.
    for (int target = 5; target < 13; ++target) t.lock(step, 0, target, 0.5f);
}

TEST(BandLocks, ALockDragRefusedPartWayWritesNoneOfItsNotes) {
    Cutoff t;
    t.owner.addNote(1, 60);
    t.owner.addNote(4, 62);
    fillLocks(t, 4);
    // With both notes selected, dragging the handle of one moves the Locks of both, and so reaches
    // the full note.
    t.state().editor.selectAll(t.project());
    t.roll.geometry();
    t.band.collectLockHandles();
    const app::Rect handle = t.roll.velocityRects[1 * kSlotsPerStep];
    const app::Point from{handle.midX(), handle.midY()};
    auto before = std::make_unique<Project>(t.project());
    t.gesture({from, {from.x, from.y - 25}});
    // The first note had room for its Lock. It is taken back because a drag applies to all of its
    // notes or to none.
    EXPECT_LT(t.lockAt(1, 0, kCutoff), 0) << "the first note's Lock is not kept alone";
    EXPECT_TRUE(sameProject(t.project(), *before));
    ASSERT_FALSE(t.owner.hints.empty());
    EXPECT_EQ(t.owner.hints.back().text, "This Note holds eight Locks: clear one first");
    EXPECT_EQ(t.owner.hints.back().kind, 1);
}

TEST(BandLocks, ALockStrokeRefusedPartWayKeepsTheMovesBeforeItWhole) {
    Cutoff t;
    for (int step = 0; step < 8; ++step) t.owner.addNote(step, 60);
    fillLocks(t, 6);
    t.roll.geometry();
    // The first move writes Steps 1 to 3; the second reaches the full note at Step 6.
    t.gesture({t.click(1.5, 0.3), t.click(3.5, 0.5), t.click(7.5, 0.9)}, true);
    for (int step = 1; step <= 3; ++step) EXPECT_GE(t.lockAt(step, 0, kCutoff), 0) << step;
    EXPECT_LT(t.lockAt(4, 0, kCutoff), 0) << "the refused move wrote nothing";
    EXPECT_LT(t.lockAt(5, 0, kCutoff), 0);
    EXPECT_LT(t.lockAt(7, 0, kCutoff), 0);
    ASSERT_FALSE(t.owner.hints.empty());
    EXPECT_EQ(t.owner.hints.back().text, "This Note holds eight Locks: clear one first");
}

TEST(BandLocks, DoubleClickOnAHandleRemovesTheLock) {
    Cutoff t;
    t.owner.addNote(2, 60);
    t.lock(2, 0, kCutoff, 0.8f);
    t.roll.geometry();
    t.band.collectLockHandles();
    const app::Rect handle = t.roll.velocityRects[2 * kSlotsPerStep];
    const app::Point p{handle.midX(), handle.midY()};
    // A click count of 2 on a handle removes the Lock, and the note goes back to its own value.
    t.roll.press(t.pointer(p, false, false, false, 2));
    t.roll.release(t.pointer(p));
    EXPECT_LT(t.lockAt(2, 0, kCutoff), 0);
    ASSERT_FALSE(t.owner.hints.empty());
    EXPECT_EQ(t.owner.hints.back().text, "Lock removed");
    EXPECT_EQ(t.owner.hints.back().kind, 2);
}

TEST(BandLocks, OnADrumsTrackAnAltDragInABandWithoutLocksWritesNone) {
    // The rig opens track 0, the Drums, where the LEVEL band takes no Locks; the Alt-drag then
    // leaves the note as it was.
    BandRig t(400, 0);
    t.choose(2, kLevel);
    t.owner.addNote(2, 0);
    t.roll.geometry();
    const int b = t.visible(2, kLevel);
    ASSERT_GE(b, 0);
    t.gesture({t.at(b, 1.5, 0.3), t.at(b, 3.5, 0.6)}, true);
    EXPECT_LT(t.lockAt(2, 0, kLevel), 0);
}

TEST(BandHover, ChipHoverShowsTheLabelAndPointHoverTheReadOut) {
    Cutoff t;
    t.owner.addNote(0, 60);
    const std::uint32_t base = std::uint32_t(t.state().rollOrigin() * 16);
    t.point(kCutoff, base + 16 * 4, 0.5f);
    t.roll.geometry();
    const app::StripBand band = t.strip().bands[t.b()];
    // An x of 10 is over the band's chip at the left edge, not over its points.
    t.band.hoverStackAt({10, band.y0 + 10});
    ASSERT_TRUE(t.band.labelShown.has_value());
    EXPECT_EQ(*t.band.labelShown, t.strip().chipTitle(band));
    EXPECT_EQ(t.band.labelRect.y, band.y0 + 2);
    // The label and the read-out replace each other, so moving from the chip to a point has to
    // hide the label.
    EXPECT_TRUE(t.band.hoverStackAt(t.click(4, 0.5)));
    EXPECT_FALSE(t.band.labelShown.has_value());
    EXPECT_EQ(t.band.hoverPoint, 0);
    ASSERT_TRUE(t.band.valueShown.has_value());
    EXPECT_EQ(*t.band.valueShown, t.strip().valueText(0.5f, band));
    // Leaving the strip clears the read-out, or it would stay on screen with no pointer near it.
    t.band.exited();
    EXPECT_FALSE(t.band.valueShown.has_value());
}

TEST(BandPress, APressOnAnotherBandsTitleChoosesIt) {
    Cutoff t;
    t.owner.addNote(0, 60);
    // A point gives PAN a Lane, and with it a band in the strip, although CUTOFF is the chosen
    // one.
    t.point(kPan, 0, 0.5f);
    // Velocity, CUTOFF and PAN need more room than the fixture leaves, so the strip and the roll
    // are made taller before the layout.
    t.strip().stripSet = 400;
    t.roll.setBounds(800, 900);
    t.roll.geometry();
    const int pan = t.visible(2, kPan);
    ASSERT_GE(pan, 0);
    const app::StripBand b = t.strip().bands[pan];
    t.roll.press(t.pointer({10, b.y0 + 10}));
    t.roll.release(t.pointer({10, b.y0 + 10}));
    EXPECT_EQ(t.editing().laneKind, 2);
    EXPECT_EQ(t.editing().laneTarget, kPan);
    // A press on a title chooses the band and starts no drag.
    EXPECT_EQ(t.roll.gestureKind, 0);
}

}  // namespace band_editing_test

namespace band_editing_test {

TEST(BandStack, TheContentKeyFollowsWhatTheStripDraws) {
    Cutoff t;
    // The layout is brought up to date before each key, so two keys differ because of what the
    // test changed and not because of an old layout.
    const auto key = [&t] {
        t.roll.geometry();
        return app::addStack(t.band, 1);
    };
    const std::uint64_t first = key();
    // Equal keys for equal content are what lets the strip skip a redraw; a key that changed by
    // itself would redraw it all the time.
    EXPECT_EQ(key(), first) << "nothing changed, nothing redraws";
    t.point(kCutoff, std::uint32_t(t.state().rollOrigin() * 16) + 32, 0.5f);
    const std::uint64_t withPoint = key();
    EXPECT_NE(withPoint, first);
    // The points are the same as before. A pick, and the hover after it, change just the look, so
    // both have to be part of the key.
    t.band.pickPoints(t.strip().bands[t.b()], {0});
    const std::uint64_t picked = key();
    EXPECT_NE(picked, withPoint);
    t.band.hoverStackAt(t.click(2, 0.5));
    ASSERT_EQ(t.band.hoverPoint, 0);
    const std::uint64_t hovered = key();
    EXPECT_NE(hovered, picked);
    t.state().velocity = 42;
    const std::uint64_t velocity = key();
    EXPECT_NE(velocity, hovered);
    // The chips follow the playhead four times a Step.
    t.state().telemetry.playing = true;
    t.state().telemetry.step = 3;
    t.state().telemetry.stepPhase = 0.1;
    const std::uint64_t playing = key();
    // Phases 0.1 and 0.2 fall in the first quarter of the Step and share a key; 0.3 is in the
    // second quarter and gets a new one.
    t.state().telemetry.stepPhase = 0.2;
    EXPECT_EQ(key(), playing) << "within a quarter Step";
    t.state().telemetry.stepPhase = 0.3;
    EXPECT_NE(key(), playing);
}

}  // namespace band_editing_test
