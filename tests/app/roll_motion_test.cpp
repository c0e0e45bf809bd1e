/*
 * Feeds wheel, trackpad and pinch input to the roll's view motion and moves its clock by hand.
 * ScrollGesture turns an event into Steps and rows and holds a trackpad touch to one axis;
 * RollMotion applies the result to a fractional view and brings it to whole units over the
 * following frames. A test therefore sends input first, then runs frames with rising times until
 * the motion stops, and only then expects whole values in the view. The fractional view is also
 * what the roll's geometry draws from while it moves.
 */
#include "app/roll_motion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/roll_geometry.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "support/roll_owner.h"

namespace roll_motion_test {

using namespace kelvo;
using namespace kelvo::rolltest;

// Precise input is measured in points, so the cell size turns it into Steps or rows.
app::ScrollInput trackpad(double dx, double dy, bool began = false, bool ended = false) {
    app::ScrollInput in;
    in.dx = dx, in.dy = dy, in.precise = true, in.began = began, in.ended = ended;
    return in;
}

// Left imprecise: the amounts are notches, which count as lines whatever the cell size. The
// columns flag turns vertical movement into Steps.
app::ScrollInput wheel(double dx, double dy, bool columns = false) {
    app::ScrollInput in;
    in.dx = dx, in.dy = dy, in.columns = columns;
    return in;
}

TEST(ScrollGesture, DiagonalMovementLocksTheFirstAxisToGatherSixPoints) {
    app::ScrollGesture g;
    // The cell is 10 points wide and 20 high. The first event gathers only 4 and 3 points, so
    // nothing moves; the second makes 7 across, and the gathered distance is paid out whole as -7
    // / 10.
    app::ScrollStep s = g.step(trackpad(4, 3, true), 10, 20);
    EXPECT_EQ(s.columns, 0);
    EXPECT_EQ(s.rows, 0);
    s = g.step(trackpad(3, 1), 10, 20);  // 7 points across
    EXPECT_EQ(g.axis(), 2);
    EXPECT_DOUBLE_EQ(s.columns, -0.7);
    s = g.step(trackpad(2, 40), 10, 20);
    EXPECT_DOUBLE_EQ(s.columns, -0.2);
    EXPECT_EQ(s.rows, 0) << "the other axis stays still";
    // 400 / 10 would be 40 Steps; the limit makes it 8.
    s = g.step(trackpad(400, 0, false, true), 10, 20);
    EXPECT_EQ(s.columns, -8) << "at most 8 per event";
    EXPECT_TRUE(s.touchEnded);
}

TEST(ScrollGesture, ReversalBeforeTheLockStartsAgain) {
    app::ScrollGesture g;
    g.step(trackpad(0, 5, true), 10, 20);
    // The reversal throws away the 5 points gathered before it. Counting then starts at -4, and
    // the next -3 makes -7, enough to lock; a plain sum would stand at -2.
    app::ScrollStep s = g.step(trackpad(0, -4), 10, 20);
    EXPECT_EQ(g.axis(), 0);
    s = g.step(trackpad(0, -3), 10, 20);
    EXPECT_EQ(g.axis(), 1);
    EXPECT_DOUBLE_EQ(s.rows, -7.0 / 20);

    app::ScrollGesture alt;
    app::ScrollInput in = trackpad(0, 10, true);
    in.columns = true;
    s = alt.step(in, 10, 20);
    EXPECT_EQ(alt.axis(), 2) << "Alt turns a vertical movement into Steps";
    EXPECT_DOUBLE_EQ(s.columns, -1);
}

TEST(ScrollGesture, WheelNotchesScrollOneToFourLines) {
    struct Case {
        app::ScrollInput in;
        double rows, columns;
    };
    // The cases cover the limit of four lines (7 gives 4), the least of one (-0.2 gives -1), the
    // larger axis winning (-3 against 1), and a NaN, which moves nothing but still counts as a
    // wheel event.
    for (const Case& c :
         {Case{wheel(0, 1), 1, 0}, Case{wheel(0, 7), 4, 0}, Case{wheel(0, -0.2), -1, 0}, Case{wheel(2, 0), 0, -2},
          Case{wheel(-3, 1), 0, 3}, Case{wheel(0, 1, true), 0, -1}, Case{wheel(0, NAN), 0, 0}}) {
        app::ScrollGesture g;
        const app::ScrollStep s = g.step(c.in, 10, 20);
        EXPECT_TRUE(s.wheel);
        EXPECT_EQ(s.rows, c.rows) << c.in.dx << " " << c.in.dy;
        EXPECT_EQ(s.columns, c.columns) << c.in.dx << " " << c.in.dy;
    }
}

TEST(ScrollGesture, MomentumFollowsTheLockedAxisUntilItEnds) {
    app::ScrollGesture g;
    g.step(trackpad(0, 12, true), 10, 20);
    // The end of the touch keeps the axis, because the momentum events that follow need it: 10 /
    // 20 is half a row.
    g.step(trackpad(0, 0, false, true), 10, 20);
    app::ScrollInput m = trackpad(0, 10);
    m.momentum = true;
    app::ScrollStep s = g.step(m, 10, 20);
    EXPECT_DOUBLE_EQ(s.rows, 0.5);
    m.ended = true;
    s = g.step(m, 10, 20);
    EXPECT_TRUE(s.momentumEnded);
    m.ended = false;
    s = g.step(m, 10, 20);
    EXPECT_EQ(s.rows, 0) << "nothing after the momentum ended";
}

// Track 1 open on a 64-Step Pattern shown 16 Steps wide, with its frames driven by hand.
struct Rig {
    // EXPECT and not ASSERT, since a fatal assertion returns from its function and can't be used
    // in a constructor.
    Rig() : roll(owner), motion(roll) {
        app::ControllerState& s = owner.state();
        EXPECT_TRUE(workspace::setPatternLength(s.project, s.track, s.openPattern(), 64, true).ok);
        Clip& clip = s.project.clips[s.openClipIndex()];
        clip.repeats = 1, clip.offset = 0, clip.length = 64;
        owner.services().setViewport(16);
        // 55 points lie left of the grid; the other 320 over 16 Steps give 20 points a Step, the
        // figure behind the trackpad numbers below.
        roll.setBounds(55 + 320, 400);
        // Lets the roll's geometry read the moving view in place of the published one.
        roll.motion = &motion.motion;
        // These callbacks capture this, so a Rig must stay where it was built and not be copied or
        // moved.
        motion.uptime = [this] { return now; };
        motion.drive = [this](bool on) { drives.push_back(on); };
        motion.refreshSoon = [this] { ++soon; };
    }
    // Frames of 1/60 s until the motion stops (or a second has passed).
    void runOut() {
        // The limit of 60 frames keeps a motion that never settles from hanging the test;
        // running() then stays true for the caller to notice.
        for (int i = 0; i < 60 && motion.running(); ++i) {
            now += 1.0 / 60;
            motion.frame(now);
        }
    }
    app::ControllerState& s() { return owner.state(); }
    app::NoteEditing& e() { return owner.editing(); }
    TestRollOwner owner;
    app::RollGeometry roll;
    app::RollMotion motion;
    double now = 100;
    std::vector<bool> drives;
    int soon = 0;
};

TEST(RollMotion, LineWheelGlidesToAWholeStepAndStopsItsTimer) {
    Rig rig;
    rig.e().followPlayback = true;
    rig.motion.scrollInput(wheel(-3, 0));
    EXPECT_TRUE(rig.motion.running());
    EXPECT_EQ(rig.drives, std::vector<bool>{true});
    EXPECT_FALSE(rig.e().followPlayback);
    rig.now += 0.05;
    rig.motion.frame(rig.now);
    EXPECT_GT(rig.motion.motion.x.offset, 0);
    EXPECT_LT(rig.motion.motion.x.offset, 3);
    rig.motion.scrollInput(wheel(-1, 0));  // retargets from the glide's target
    // 3 + 1 = 4, counted from the first glide's target. Counting from the present offset,
    // somewhere between 0 and 3, would lose part of the first scroll.
    EXPECT_EQ(rig.motion.motion.to_x.offset, 4);
    rig.runOut();
    EXPECT_FALSE(rig.motion.running());
    EXPECT_EQ(rig.motion.motion.x.offset, 4);
    EXPECT_EQ(rig.s().viewStart, 4);
    // The second notch came while the timer ran, so it must not start it again: one start, one
    // stop.
    EXPECT_EQ(rig.drives, (std::vector<bool>{true, false})) << "the timer stops when idle";
    EXPECT_GT(rig.soon, 0);

    rig.motion.scrollInput(wheel(40, 0));  // back past the start: held at 0
    rig.runOut();
    EXPECT_EQ(rig.s().viewStart, 0);
}

TEST(RollMotion, TrackpadScrollSettlesOnWholeUnits) {
    Rig rig;
    rig.motion.scrollInput(trackpad(-30, 0, true));  // 1.5 Steps at 20 points a Step
    EXPECT_TRUE(rig.motion.motion.active);
    EXPECT_DOUBLE_EQ(rig.motion.motion.x.offset, 1.5);
    rig.roll.geometry();
    EXPECT_DOUBLE_EQ(rig.roll.startF, 1.5) << "the roll draws the moving view";
    // Lifting the fingers doesn't snap the view at once. It starts a wait of 0.08 s, after which
    // 1.5 settles on 2.
    rig.motion.scrollInput(trackpad(0, 0, false, true));
    EXPECT_FALSE(rig.motion.motion.active);
    EXPECT_DOUBLE_EQ(rig.motion.motion.pending, 0.08);
    rig.runOut();
    EXPECT_FALSE(rig.motion.running());
    EXPECT_EQ(rig.motion.motion.x.offset, 2);
    EXPECT_EQ(rig.s().viewStart, 2);
    EXPECT_EQ(rig.drives.back(), false);
}

TEST(RollMotion, DeviceWithoutPhasesSettlesShortlyAfter) {
    Rig rig;
    // Neither began nor ended is set, so no event tells when the movement is over; armSettle
    // starts the wait instead. The view stands at 50 / 20 = 2.5 Steps.
    rig.motion.scrollInput(trackpad(-50, 0));
    rig.motion.armSettle();
    EXPECT_DOUBLE_EQ(rig.motion.motion.pending, 0.08);
    rig.now += 0.05;
    rig.motion.frame(rig.now);
    // Only 0.05 of the 0.08 s has passed, so the settling must still be waiting.
    EXPECT_GE(rig.motion.motion.pending, 0);
    rig.runOut();
    EXPECT_EQ(rig.motion.motion.x.offset, std::round(rig.motion.motion.x.offset));
}

TEST(RollMotion, PinchEndsOnAWidthThatIsAMultipleOfFour) {
    for (const double g : {0.3, -0.2, 0.05, -0.45}) {
        Rig rig;
        // The last two arguments are rows and ended. The point lies 100 points into the grid, five
        // Steps from its left edge.
        rig.motion.pinchBy(g, {55 + 100, 100}, false, false);
        rig.motion.pinchBy(g, {55 + 100, 100}, false, true);
        rig.runOut();
        const double width = rig.motion.motion.x.size;
        EXPECT_EQ(std::fmod(width, 4), 0) << g << " " << width;
        EXPECT_GE(width, 4);
        EXPECT_EQ(rig.motion.motion.x.offset, std::round(rig.motion.motion.x.offset));
        EXPECT_EQ(rig.owner.services().viewCount(), int(width)) << g;
        EXPECT_FALSE(rig.s().rollFollowsLoop);
    }
    Rig wide;  // spreading out to the whole roll publishes the whole roll
    for (int i = 0; i < 4; ++i) wide.motion.pinchBy(-0.7, {200, 100}, false, false);
    // An amount of 0 changes no width; the call only carries the end. viewSteps 0 below stands for
    // the whole roll.
    wide.motion.pinchBy(0, {200, 100}, false, true);
    wide.runOut();
    EXPECT_EQ(wide.e().viewSteps, 0);
    EXPECT_EQ(wide.s().viewStart, 0);
}

TEST(RollMotion, RowPinchAndScrollKeepThePitchWindowWhole) {
    Rig rig;
    rig.e().pitchLow = 50, rig.e().pitchCount = 17;
    rig.motion.pinchBy(0.5, {200, 150}, true, true);
    rig.runOut();
    // 17 / 1.5 = 11.33, so 11 rows remain; the wheel further down may move this window but not
    // resize it.
    EXPECT_EQ(rig.e().pitchCount, int(std::round(17 / 1.5)));
    EXPECT_GE(rig.e().pitchLow, 50);
    rig.motion.scrollInput(wheel(0, 2));
    rig.runOut();
    EXPECT_EQ(rig.e().pitchCount, int(std::round(17 / 1.5)));
}

TEST(RollMotion, NoRowsOnDrumsOrFoldedAndNothingDuringAGesture) {
    Rig folded;
    folded.e().folded = true;
    const int low = folded.e().pitchLow;
    folded.motion.scrollInput(wheel(0, 3));
    folded.motion.pinchBy(0.5, {200, 150}, true, true);
    folded.runOut();
    EXPECT_EQ(folded.e().pitchLow, low);
    EXPECT_FALSE(folded.motion.motion.zoomedY);

    Rig dragging;
    // Any kind but 0 is a gesture in progress. Scroll and pinch are dropped then, so the grid
    // doesn't move under the pointer.
    dragging.roll.gestureKind = 3;
    dragging.motion.scrollInput(wheel(-2, 0));
    dragging.motion.pinchBy(0.5, {200, 150}, false, false);
    EXPECT_FALSE(dragging.motion.running());
    EXPECT_EQ(dragging.s().viewStart, 0);
}

TEST(RollMotion, ResetStopsEverythingWhereItIs) {
    Rig rig;
    // The touch has begun but not ended, so the reset has to stop a motion that is still active.
    rig.motion.scrollInput(trackpad(-30, 0, true));
    ASSERT_TRUE(rig.motion.running());
    rig.motion.resetScroll();
    EXPECT_FALSE(rig.motion.running());
    EXPECT_EQ(rig.drives, (std::vector<bool>{true, false}));
    // With the axis cleared, the next touch must gather its six points anew.
    EXPECT_EQ(rig.motion.gesture.axis(), 0);
}

}  // namespace roll_motion_test
