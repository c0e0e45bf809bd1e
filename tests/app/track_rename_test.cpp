// Renaming a Track in place: the field over the track button, and the typed name applied as one
// undo step, a refused or unchanged one leaving none.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/track_rename.h"
#include "model/names.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace track_rename_test {

// Hints and beeps go into one list, so a test can check their order as well as their text. A hint
// on track 1 of kind 1 is kept as "A track needs a name @1 1".
struct FakeHost : RenameHost {
    std::vector<std::string> calls;
    void trackHint(const std::string& text, int track, int kind) override {
        calls.push_back(text + " @" + std::to_string(track) + " " + std::to_string(kind));
    }
    void beep() override { calls.push_back("beep"); }
};

struct RenameRig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    FakeHost host;
    RenameRig() {
        state->resetSelection();
        makeProject(state->project);
    }
    std::string name(int track) const { return nameText(state->project.tracks[track].name); }
};

}  // namespace track_rename_test

using namespace track_rename_test;

TEST(TrackRename, AnEmptiedNameIsRefusedAndLeavesNoUndoStep) {
    RenameRig rig;
    const std::string before = rig.name(1);
    ASSERT_FALSE(before.empty());
    EXPECT_FALSE(applyTrackRename(*rig.state, rig.host, 1, ""));
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"A track needs a name @1 1", "beep"}));
    EXPECT_EQ(rig.name(1), before);
    EXPECT_TRUE(rig.state->undoStack.empty());
    EXPECT_FALSE(rig.state->dirty);
    // A refusal must not leave a transaction open, or the next edit would join it and push no
    // snapshot of its own.
    EXPECT_FALSE(rig.state->gesture);
}

TEST(TrackRename, ANewNameIsOneUndoStepAndTheSameNameNone) {
    RenameRig rig;
    const std::string before = rig.name(0);
    // The unchanged name is accepted, not refused: the call returns true, yet no snapshot stays
    // behind.
    EXPECT_TRUE(applyTrackRename(*rig.state, rig.host, 0, before));
    EXPECT_TRUE(rig.state->undoStack.empty());
    EXPECT_TRUE(applyTrackRename(*rig.state, rig.host, 0, "KICKS"));
    EXPECT_EQ(rig.name(0), "KICKS");
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    EXPECT_TRUE(rig.host.calls.empty());
    rig.state->projectUndo(false);
    EXPECT_EQ(rig.name(0), before);
}

TEST(TrackRename, AnInactiveTrackIsRefused) {
    RenameRig rig;
    // Row 15 lies past the new song's active tracks and -1 before the first, so both ends of the
    // range are tried.
    EXPECT_FALSE(applyTrackRename(*rig.state, rig.host, 15, "LATE"));
    EXPECT_FALSE(applyTrackRename(*rig.state, rig.host, -1, "LATE"));
    EXPECT_EQ(rig.host.calls.front(), "No such track @15 1");
    EXPECT_TRUE(rig.state->undoStack.empty());
}

TEST(TrackRename, FieldSitsOnTheTitleAndKeepsItsLeastSize) {
    // A 32-high button: icon area round(19.2) + 16 = 35.
    EXPECT_EQ(trackIconArea(32), 35);
    // A low button is held at 32, as round(12) + 16 gives only 28; a high one stops at 42, where
    // 36 + 16 would give 52.
    EXPECT_EQ(trackIconArea(20), 32);
    EXPECT_EQ(trackIconArea(60), 42);
    EXPECT_EQ(trackButtonWidth(32, 50), 95);
    RenameFieldPlace f = trackRenameField({2, 1, 200, 32}, 220, 34, 9);
    EXPECT_EQ(f.frame, (shell::Rect{31, 3, 181, 28}));
    EXPECT_EQ(f.baseline, 1 + 8.5 + 9 - 3);
    // A very narrow, low row: still 90 × 18.
    f = trackRenameField({2, 1, 40, 14}, 50, 16, 9);
    // The frame is centred on the button's height, so the least height of 18 on a 14-high button
    // at y 1 starts at 1 + (14 - 18) / 2 = -1, above the button.
    EXPECT_EQ(f.frame.width, 90);
    EXPECT_EQ(f.frame.height, 18);
    EXPECT_EQ(f.frame.y, -1);
}

}  // namespace kelvo::app
