/*
 * Checks when the piano roll renders its content again and when it only moves, dims or hides the
 * playhead. Each test shows a roll over a test owner, lets pending events run, then compares
 * render counts and playhead queries around a change to the owner's state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "edit/workspace.h"
#include "model/arena.h"
#include "support/roll_owner.h"
#include "ui/roll_view.h"
#include "ui_fixture.h"

namespace roll_redraw_view_test {

using namespace kelvo;
using kelvo::rolltest::TestRollOwner;

struct AppFirst {
    AppFirst() { uitest::uiApp(); }
};

struct Shown : AppFirst {
    Shown() : roll(owner) {
        roll.resize(900, 480);
        roll.show();
        settle();
    }
    void settle() {
        // Handling one event can post another, such as a paint after a show, so several passes run
        // before a render count is read.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // Declared before the roll, so it exists when the roll's constructor takes it and is destroyed
    // after it.
    TestRollOwner owner;
    ui::PianoRoll roll;
};

TEST(RollRedrawView, UnchangedRefreshRendersNothing) {
    Shown t;
    const int renders = t.roll.qaRenders();
    EXPECT_GE(renders, 1);
    for (int i = 0; i < 3; ++i) t.roll.refreshContent();
    t.settle();
    EXPECT_EQ(t.roll.qaRenders(), renders);

    t.owner.addNote(2, 60);
    t.roll.refreshContent();
    t.settle();
    // Exactly one more: the unchanged refreshes above added none, and this refresh may not render
    // twice.
    EXPECT_EQ(t.roll.qaRenders(), renders + 1);
    EXPECT_GE(t.roll.qaHitNote(t.roll.qaNoteCenter(2, 0)), 0) << "the hit records follow the picture";
}

TEST(RollRedrawView, PlayheadMovesWithoutRenderingAndDimsWhenParked) {
    Shown t;
    app::ControllerState& s = t.owner.state();
    s.telemetry.paused = true;
    t.owner.parked = 2;
    const QRectF first = t.roll.qaPlayheadLine();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(t.roll.qaPlayheadDim()) << "parked with step entry off";
    t.settle();
    const int renders = t.roll.qaRenders();
    t.owner.parked = 5;
    t.roll.updatePlayhead();
    t.settle();
    EXPECT_EQ(t.roll.qaRenders(), renders) << "moving the playhead renders nothing";
    EXPECT_GT(t.roll.qaPlayheadLine().x(), first.x());
    t.owner.entry = true;
    EXPECT_FALSE(t.roll.qaPlayheadDim());

    s.telemetry.paused = false;
    s.telemetry.playing = true;
    s.telemetry.countSteps = 4;
    EXPECT_TRUE(t.roll.qaPlayheadLine().isEmpty()) << "hidden during a count-in";
}

}  // namespace roll_redraw_view_test
