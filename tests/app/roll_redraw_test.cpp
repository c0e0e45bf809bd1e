/*
 * Checks what decides whether the piano roll is drawn again: the content and render keys, the busy
 * flag and where the playhead stands. Each test builds its own Rig, changes the owner's state or
 * the roll directly, and asks the app functions again. Nothing is painted here; the tests compare
 * only returned numbers and flags.
 */
#include "app/roll_redraw.h"

#include <gtest/gtest.h>

#include <functional>

#include "edit/workspace.h"
#include "model/arena.h"
#include "support/roll_owner.h"

namespace roll_redraw_test {

using namespace kelvo;
using namespace kelvo::rolltest;

// Track 1 on a 16-Step Pattern looping over a 32-Step Clip, 800 × 400 points.
struct Rig {
    Rig() : roll(owner) {
        app::ControllerState& s = owner.state();
        EXPECT_TRUE(workspace::setPatternLength(s.project, s.track, s.openPattern(), 16, true).ok);
        Clip& clip = s.project.clips[s.openClipIndex()];
        // The Clip's fields are written after the Pattern length, so these values stand whatever
        // the length change did to the Clip. With 16 Steps in a Clip of 32, the Pattern plays
        // twice.
        clip.repeats = 1, clip.offset = 0, clip.length = 32;
        roll.setBounds(800, 400);
    }
    app::ControllerState& s() { return owner.state(); }
    std::uint64_t key() { return app::rollContentKey(roll, false); }
    // Declared before roll, which is constructed from it: members are initialised in this order
    // and destroyed in reverse, so the owner outlives the roll.
    TestRollOwner owner;
    app::RollGestures roll;
};

TEST(RollRedraw, ContentKeyChangesOnlyWithWhatIsShown) {
    Rig rig;
    const std::uint64_t first = rig.key();
    EXPECT_EQ(rig.key(), first) << "an unchanged roll keeps its key";
    rig.s().telemetry.step = 9;  // the playhead moves on its own layer
    EXPECT_EQ(rig.key(), first);
    rig.owner.services().setViewport(16);
    // Taken after the viewport changes, so that the view start is the only difference between this
    // key and the next one.
    const std::uint64_t narrow = rig.key();
    rig.s().viewStart = 16;
    EXPECT_NE(rig.key(), narrow) << "the view start";

    struct Change {
        const char* what;
        std::function<void(Rig&)> apply;
    };
    const Change changes[] = {
        {"a note", [](Rig& r) { r.owner.addNote(3, 60); }},
        {"the pitch window", [](Rig& r) { r.owner.editing().pitchLow = 40; }},
        {"the selection",
         [](Rig& r) {
             r.owner.addNote(3, 60);
             r.s().editor.selectAll(r.s().project);
         }},
        {"the cursor", [](Rig& r) { r.s().editor.state.cursor = 5; }},
        {"the view size", [](Rig& r) { r.roll.setBounds(900, 400); }},
        {"step entry", [](Rig& r) { r.owner.entry = true; }},
        {"the lane", [](Rig& r) { r.owner.editing().laneKind = 1; }},
    };
    for (const Change& c : changes) {
        // A fresh Rig for each row keeps the changes from adding up, so a failure belongs to the
        // change it names.
        Rig fresh;
        const std::uint64_t before = fresh.key();
        c.apply(fresh);
        EXPECT_NE(fresh.key(), before) << c.what;
    }
}

TEST(RollRedraw, RenderKeyIgnoresScrollingButNotTheLook) {
    Rig rig;
    const std::uint64_t key = app::rollRenderKey(rig.roll, false, 1, true);
    // The same change alters the content key in the test above, yet must leave this one alone.
    rig.owner.editing().pitchLow = 30;
    EXPECT_EQ(app::rollRenderKey(rig.roll, false, 1, true), key);
    EXPECT_NE(app::rollRenderKey(rig.roll, false, 2, true), key);
    EXPECT_NE(app::rollRenderKey(rig.roll, false, 1, false), key);
}

TEST(RollRedraw, BusyWhileAnythingMoves) {
    Rig rig;
    EXPECT_FALSE(app::rollBusy(rig.roll, false));
    EXPECT_TRUE(app::rollBusy(rig.roll, true));
    // The second argument is false again below, so the gesture alone has to make the roll busy.
    rig.roll.gestureKind = 1;
    EXPECT_TRUE(app::rollBusy(rig.roll, false));
    EXPECT_FALSE(app::rollScrollsRows(rig.roll)) << "rows stay put under a note drag";
    // The gesture is cleared first, which leaves playing and recording as the reason to be busy.
    rig.roll.gestureKind = 0;
    rig.s().telemetry.recording = rig.s().telemetry.playing = true;
    EXPECT_TRUE(app::rollBusy(rig.roll, false));
}

TEST(RollRedraw, PlayheadHidesInCountInAndDimsWhenParked) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> setup;
        // A step of -1 means that there is no playhead to show.
        double step;
        bool dim;
    };
    const Case cases[] = {
        {"stopped", [](Rig&) {}, -1, false},
        {"playing the open Clip",
         [](Rig& r) {
             r.s().telemetry.playing = true;
             // The result is counted from the roll's origin: origin + 5 with a phase of 0.5 gives
             // 5.5.
             r.s().telemetry.step = r.s().rollOrigin() + 5;
             r.s().telemetry.stepPhase = 0.5;
             // Index 1 is the Rig's Track. Its start equals the open Clip's, which marks that Clip
             // as the one playing.
             r.s().telemetry.clipStart[1] = int(r.s().project.clips[r.s().openClipIndex()].start);
         },
         5.5, false},
        {"counting in",
         [](Rig& r) {
             r.s().telemetry.playing = true;
             // The Clip matches as in the case above, so only the count-in can hide the playhead.
             r.s().telemetry.countSteps = 4;
             r.s().telemetry.clipStart[1] = int(r.s().project.clips[r.s().openClipIndex()].start);
         },
         -1, false},
        {"parked without step entry",
         [](Rig& r) {
             r.s().telemetry.paused = true;
             r.owner.parked = 7;
         },
         7, true},
        {"parked with step entry",
         [](Rig& r) {
             r.s().telemetry.paused = true;
             r.owner.parked = 7;
             r.owner.entry = true;
         },
         7, false},
        {"no Clip playing",
         [](Rig& r) {
             r.s().telemetry.playing = true;
             r.s().telemetry.clipStart[1] = -1;
         },
         -1, false},
        {"a bus row shows Song time",
         [](Rig& r) {
             r.s().bus = 0;
             r.s().telemetry.playing = true;
             // Step 40 lies past the Clip's 32 Steps and comes back unchanged, so a bus row
             // neither subtracts an origin nor wraps at the Clip's end.
             r.s().telemetry.step = 40;
         },
         40, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        c.setup(rig);
        const app::PlayheadStep p = app::playheadStep(rig.roll);
        EXPECT_DOUBLE_EQ(p.step, c.step) << c.what;
        EXPECT_EQ(p.dim, c.dim) << c.what;
    }
}

TEST(RollRedraw, PlayheadLineHidesOutsideTheView) {
    Rig rig;
    rig.s().telemetry.paused = true;
    rig.owner.parked = 3;
    rig.roll.geometry();
    const app::Rect line = app::playheadLine(rig.roll);
    EXPECT_DOUBLE_EQ(line.x, rig.roll.stepX(3));
    EXPECT_DOUBLE_EQ(line.width, 1.5);
    EXPECT_DOUBLE_EQ(line.y, 2);
    EXPECT_DOUBLE_EQ(line.bottom(), rig.roll.chordBottom());
    rig.owner.services().setViewport(16);
    rig.s().viewStart = 16;
    // A hidden line is reported as a rectangle of width 0, not by a separate flag.
    EXPECT_EQ(app::playheadLine(rig.roll).width, 0) << "Step 3 is outside Steps 16..31";
}

}  // namespace roll_redraw_test
