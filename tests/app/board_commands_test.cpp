// The arranger's Clip, time and Marker commands over the controller's state, without a window.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/board_commands.h"
#include "app/controller_state.h"
#include "edit/board.h"
#include "edit/markers.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/names.h"

namespace kelvo::app {
namespace board_commands_test {

// Runs BoardCommands against a host that only records, so the effect of a command can be read
// without a window. A test builds Clips and Markers in a Project, runs a command or feeds a key,
// then reads the controller state, the arrange fields and what the host was told. Arranger owns
// these parts and the commands work on them by reference, so a test may change them between two
// calls. Clips and Markers placed through board:: add no undo step; the undo counts therefore hold
// just the steps of the commands under test.
struct Host : BoardHost {
    void refreshBoardContent() override {}
    void leaveMode() override {}
    void cancelRollGesture() override {}
    void focusRoll() override {}
    void placePlayheadAtSong(int) override {}
    void forgetRowInView() override {}
    void submitWaitingProject() override {}
    void holdMarker(int, bool) override {}
    // selectedTrack starts at -1 because 0 is a real track; -1 means the host was not asked yet.
    int beeps = 0, refreshes = 0, loops = 0, cancels = 0, fits = 0, trackListFocus = 0, selectedTrack = -1;
    // The int is the kind of hint: in these tests 0 comes with a copy, 1 with a refusal and 2 with
    // a deletion.
    std::vector<std::pair<std::string, int>> hints;
    std::vector<int> jumps;
    std::vector<std::pair<double, double>> reveals;
    int renamed = -1;
    // now() returns this field, so a test decides how long a press lasts by writing it between
    // press and release.
    double clock = 100;
    void beep() override { ++beeps; }
    void boardHint(const std::string& text, int kind) override { hints.push_back({text, kind}); }
    void refresh() override { ++refreshes; }
    void syncLoop() override { ++loops; }
    void revealFrom(double a, double b) override { reveals.push_back({a, b}); }
    void jumpTo(int marker) override { jumps.push_back(marker); }
    void beginRenameMarker(int marker) override { renamed = marker; }
    double now() override { return clock; }
    void cancelGesture() override { ++cancels; }
    void fitSong() override { ++fits; }
    void focusTrackList() override { ++trackListFocus; }
    void selectTrack(int track) override { selectedTrack = track; }
};

// Sets the code and the two modifiers; the rest of the KeyEvent keeps its defaults.
KeyEvent key(std::uint16_t code, bool command = false, bool shift = false) {
    KeyEvent k;
    k.code = code;
    k.command = command;
    k.shift = shift;
    return k;
}

struct Arranger {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    ArrangeFields fields;
    bool follow = true;
    Host host;
    // Has to stay the last member: it is constructed from state, fields, follow and host, and
    // members are built in the order of their declaration.
    BoardCommands commands{*state, fields, follow, host};

    Arranger() { state->resetSelection(); }
    Project& project() { return state->project; }
    // Places a Clip straight in the Project, without selecting or opening it. The key it returns,
    // track and start step, stays usable for lookups when the Clip's index changes. EXPECT is used
    // because a gtest ASSERT cannot stand in a function that returns a value.
    workspace::ClipKey clip(int track, std::uint32_t start, std::uint32_t length) {
        workspace::ClipKey key;
        EXPECT_TRUE(board::createClip(project(), track, start, length, &key).ok);
        return key;
    }
    // Writes the selection directly instead of through selectClip, so the open Clip stays what it
    // was.
    void select(std::vector<workspace::ClipKey> keys) {
        state->boardSelection.clips = std::move(keys);
        state->boardSelection.sanitize(project());
    }
    // Compares raw bytes of the whole Project, which is stricter than comparing Clips: a value
    // left behind in an unused slot counts as a difference too.
    bool sameBytes(const Project& other) { return std::memcmp(&project(), &other, sizeof(Project)) == 0; }
    std::unique_ptr<Project> snapshot() { return std::make_unique<Project>(project()); }
};

TEST(BoardCommands, CopySaysHowManyAndBeepsForNothing) {
    Arranger a;
    const auto k1 = a.clip(0, 0, 8), k2 = a.clip(0, 8, 8), k3 = a.clip(1, 0, 8);
    // Three Clips exist but none is selected, so the copy has nothing to take: one beep and no
    // hint.
    a.commands.command(kBoardCopy);
    EXPECT_EQ(a.host.beeps, 1);
    EXPECT_TRUE(a.host.hints.empty());
    a.select({k1});
    a.commands.command(kBoardCopy);
    a.select({k1, k2, k3});
    a.commands.command(kBoardCopy);
    ASSERT_EQ(a.host.hints.size(), 2u);
    EXPECT_EQ(a.host.hints[0], (std::pair<std::string, int>{"Copied the clip", 0}));
    EXPECT_EQ(a.host.hints[1], (std::pair<std::string, int>{"Copied the clips", 0}));
    EXPECT_TRUE(a.state->undoStack.empty());  // no transaction
}

TEST(BoardCommands, PasteLandsAtTheRightClickThenAfterWhatItPasted) {
    Arranger a;
    const auto k = a.clip(0, 0, 8);
    // The clipboard is still empty. Unlike a copy of nothing, this refusal explains itself with a
    // hint as well as the beep.
    a.commands.command(kBoardPaste);
    EXPECT_EQ(a.host.beeps, 1);
    EXPECT_EQ(a.host.hints.back(), (std::pair<std::string, int>{"Copy clips first", 1}));
    a.select({k});
    a.commands.command(kBoardCopy);
    // A right-click on track 3 at step 37 with grid 16 chose step 32.
    a.fields.pasteTrack = 3;
    a.fields.pasteAt = 32;
    // Asking for the target does not use it up: the paste on the next line still lands at track 3,
    // step 32.
    EXPECT_EQ(a.commands.pasteTarget(), (std::pair<int, std::uint32_t>{3, 32}));
    a.commands.command(kBoardPaste);
    EXPECT_GE(clipAt(a.project(), 3, 32), 0);
    // The paste consumes the right-click's place. If pasteTrack kept its 3, the next paste would
    // aim at step 32 again, on top of the Clip just made.
    EXPECT_EQ(a.fields.pasteTrack, -1);
    ASSERT_EQ(a.state->boardSelection.clips.size(), 1u);
    EXPECT_EQ(a.state->boardSelection.clips[0], (workspace::ClipKey{3, 32}));
    EXPECT_EQ(a.state->openClip, (workspace::ClipKey{3, 32}));
    // With no chosen place left, the paste goes behind the last one on the same track: 32 + 8 =
    // step 40.
    a.commands.command(kBoardPaste);
    EXPECT_GE(workspace::clipIndex(a.project(), {3, 40}), 0);
    // Two pastes make two steps; the refused paste and the copy add none.
    EXPECT_EQ(a.state->undoStack.size(), 2u);
}

TEST(BoardCommands, SelectAllTakesTheTrackThenTheSongOrAllTime) {
    Arranger a;
    a.clip(0, 0, 8);
    a.clip(0, 16, 8);
    a.clip(2, 4, 8);
    // The first call takes the two Clips of track 0 and leaves the one on track 2 alone.
    a.commands.selectAll();
    EXPECT_EQ(a.state->boardSelection.clips.size(), 2u);
    // The track's Clips are all selected by now, so the same command widens to the whole Song.
    a.commands.selectAll();
    EXPECT_EQ(a.state->boardSelection.clips.size(), 3u);
    EXPECT_FALSE(a.follow);
    // Time and Clips are not selected together: choosing a time empties the Clip selection, and
    // selectAll then works on time.
    a.commands.selectTime({4, 8});
    EXPECT_TRUE(a.state->boardSelection.clips.empty());
    a.commands.selectAll();
    EXPECT_EQ(a.fields.timeSelection.from, 0u);
    // The Song ends where its last Clip does, 16 + 8 = 24.
    EXPECT_EQ(a.fields.timeSelection.to, 24u);
    // The view is sent to the start of the Song, not to the span 0 to 24.
    EXPECT_EQ(a.host.reveals.back(), (std::pair<double, double>{0, 0}));
}

TEST(BoardCommands, TabWalksTheTracksClipsAndWraps) {
    Arranger a;
    a.clip(0, 0, 8);
    a.clip(0, 16, 8);
    a.clip(0, 32, 8);
    a.commands.tab(+1);  // the open Clip is repaired to the first
    // A key that matches no Clip stands for an open Clip that has gone. Walking back from it lands
    // on the track's last Clip, at step 32.
    a.state->openClip = {0, 999};
    ASSERT_LT(workspace::clipIndex(a.project(), a.state->openClip), 0);
    a.commands.tab(-1);
    EXPECT_EQ(a.state->openClip, (workspace::ClipKey{0, 32}));
    a.commands.tab(+1);
    EXPECT_EQ(a.state->openClip, (workspace::ClipKey{0, 0}));  // wrapped
    a.commands.tab(+1);
    EXPECT_EQ(a.state->openClip, (workspace::ClipKey{0, 16}));
    ASSERT_EQ(a.state->boardSelection.clips.size(), 1u);
    // neighbourClip counts from the open Clip at step 16 and returns an index, not a key.
    EXPECT_EQ(a.commands.neighbourClip(1), workspace::clipIndex(a.project(), {0, 32}));
    // Two further on there is no Clip, and unlike tab this lookup does not wrap: it answers -1.
    EXPECT_EQ(a.commands.neighbourClip(2), -1);
}

TEST(BoardCommands, ARefusedMergeLeavesTheProjectAndNoUndoStep) {
    Arranger a;
    const auto k1 = a.clip(0, 0, 8);
    a.clip(0, 8, 8);
    const auto k3 = a.clip(0, 16, 8);
    // The Clip at step 8 sits between these two and is left out of the selection, which is what
    // gets the merge refused.
    a.select({k1, k3});
    const auto before = a.snapshot();
    a.commands.command(kBoardMerge);
    // Equal bytes show that the refusal left no half-done change behind, such as a Clip already
    // lengthened.
    EXPECT_TRUE(a.sameBytes(*before));
    EXPECT_TRUE(a.state->undoStack.empty());
    EXPECT_EQ(a.host.beeps, 1);
    EXPECT_EQ(a.host.hints.back(), (std::pair<std::string, int>{"Another clip lies between them", 1}));
    EXPECT_FALSE(a.state->dirty);
}

TEST(BoardCommands, EachClipCommandIsOneUndoStep) {
    Arranger a;
    const auto k1 = a.clip(0, 0, 8);
    const auto k2 = a.clip(0, 8, 8);
    a.commands.command(kBoardDelete);  // nothing selected: a beep, no transaction
    EXPECT_EQ(a.host.beeps, 1);
    EXPECT_TRUE(a.state->undoStack.empty());
    a.select({k1, k2});
    // Taken after the refused delete and before the first real change, so it is the state that two
    // undos must reach.
    const auto before = a.snapshot();
    a.commands.command(kBoardDuplicate);
    EXPECT_EQ(a.state->undoStack.size(), 1u);
    EXPECT_EQ(a.project().clipCount, 4);
    ASSERT_FALSE(a.host.reveals.empty());  // the copies are revealed
    a.commands.command(kBoardDelete);
    EXPECT_EQ(a.state->undoStack.size(), 2u);
    EXPECT_EQ(a.host.hints.back(), (std::pair<std::string, int>{"Deleted", 2}));
    // The first undo takes back the delete and the second the duplicate, in reverse order of the
    // commands.
    a.state->projectUndo(false);
    a.state->projectUndo(false);
    EXPECT_TRUE(a.sameBytes(*before));
}

TEST(BoardCommands, CreatingAndStretchingSelectTheClip) {
    Arranger a;
    // A place left over from an earlier right-click. Creating a Clip must clear it, or a later
    // paste would still go to track 2.
    a.fields.pasteTrack = 2;
    // Step 37.5 is taken down to 32, the last multiple of 16 before it, and the Clip goes on track
    // 1, whatever pasteTrack says.
    a.commands.createAt(37.5, 1, 16);
    EXPECT_EQ(a.fields.pasteTrack, -1);
    ASSERT_EQ(a.state->boardSelection.clips.size(), 1u);
    const workspace::ClipKey made = a.state->boardSelection.clips[0];
    EXPECT_EQ(made.track, 1);
    EXPECT_EQ(made.start, 32u);
    // Gives the stretch something to reach: the new Clip grows until it touches this one at step
    // 64.
    a.clip(1, 64, 8);
    a.commands.extend(made, true);
    const int index = workspace::clipIndex(a.project(), made);
    ASSERT_GE(index, 0);
    EXPECT_EQ(board::clipEnd(a.project().clips[index]), 64);
    EXPECT_EQ(a.state->undoStack.size(), 2u);
    a.commands.extend(made, true);  // nothing left to reach: refused
    EXPECT_EQ(a.host.hints.back(), (std::pair<std::string, int>{"Nothing to extend to", 1}));
    // Creating and stretching made the two steps; the refused second stretch adds none.
    EXPECT_EQ(a.state->undoStack.size(), 2u);
}

TEST(BoardCommands, CutTimeLeavesNoTimeAndClearKeepsTheRangeAndLoop) {
    Arranger a;
    a.clip(0, 0, 32);
    // Selecting time also moves the loop, so the range 8 to 16 appears in the Project as well as
    // in the fields.
    a.commands.selectTime({8, 16});
    EXPECT_EQ(a.project().loopFrom, 8u);
    EXPECT_EQ(a.project().loopTo, 16u);
    EXPECT_TRUE(a.state->undoStack.empty());  // the loop range is no undo step
    // Clearing empties the range without moving what follows it, so the same steps still exist and
    // stay selected and looped.
    a.commands.timeCommand(kTimeClear);
    EXPECT_EQ(a.fields.timeSelection.from, 8u);
    EXPECT_EQ(a.fields.timeSelection.to, 16u);
    EXPECT_EQ(a.project().loopTo, 16u);
    EXPECT_EQ(a.state->undoStack.size(), 1u);
    a.commands.timeCommand(kTimeCut);
    // An empty range, with both ends equal, is how the fields say that no time is selected.
    EXPECT_EQ(a.fields.timeSelection.from, a.fields.timeSelection.to);
    EXPECT_EQ(a.state->undoStack.size(), 2u);
    // The cut takes 8 steps out of the Song: 32 - 8 = 24.
    EXPECT_EQ(songEnd(a.project()), 24u);
    a.commands.timeCommand(kTimeRepeat);  // no time: only a beep
    EXPECT_EQ(a.host.beeps, 1);
    EXPECT_EQ(a.state->undoStack.size(), 2u);
}

TEST(BoardCommands, LoopToSelectionTakesTheTimeOrTheClips) {
    Arranger a;
    const auto k1 = a.clip(0, 4, 8), k2 = a.clip(2, 20, 8);
    // Switched off first, so that finding it on later proves the command did it.
    a.state->loopOn = false;
    // Neither time nor Clips are selected, so there is no range to loop.
    a.commands.loopToSelection();
    EXPECT_EQ(a.host.beeps, 1);
    EXPECT_EQ(a.host.hints.back(), (std::pair<std::string, int>{"Select time or Clips to loop", 1}));
    a.select({k1, k2});
    a.commands.loopToSelection();
    EXPECT_TRUE(a.state->loopOn);
    // The loop spans from the earliest start to the latest end across both tracks, gap included: 4
    // to 20 + 8 = 28.
    EXPECT_EQ(a.project().loopFrom, 4u);
    EXPECT_EQ(a.project().loopTo, 28u);
    EXPECT_TRUE(a.state->dirty);
}

TEST(BoardCommands, AHeldMarkerInsideItsSectionWithdrawsTheJumpATapKeepsIt) {
    Arranger a;
    a.clip(0, 0, 64);
    ASSERT_TRUE(board::addMarkerAt(a.project(), 16, "A", nullptr).ok);
    ASSERT_TRUE(board::addMarkerAt(a.project(), 32, "B", nullptr).ok);
    a.state->telemetry.playing = true;
    a.state->telemetry.step = 20;  // inside Marker 0's Section
    struct Case {
        double held;
        bool withdrawn;
    };
    // A press this long or longer counts as a hold from somewhere above 0.2 and up to 0.35; the
    // cases sit on both sides of that limit.
    for (const Case c : {Case{0.5, true}, Case{0.35, true}, Case{0.2, false}}) {
        // Emptied for each case, so that back() below cannot read a jump left by the round before.
        a.host.jumps.clear();
        a.host.clock = 0;
        a.commands.markerPress(0, true);
        EXPECT_EQ(a.fields.markerHeld, 0);
        // The jump is asked for on the press, not on the release. Host only records jumpTo, so it
        // is the command itself that marks the Marker as pending.
        EXPECT_EQ(a.state->telemetry.pendingMarker, 0);
        a.host.clock = c.held;
        a.commands.markerPress(0, false);
        EXPECT_EQ(a.fields.markerHeld, -1);
        EXPECT_EQ(a.state->telemetry.pendingMarker, c.withdrawn ? -1 : 0) << c.held;
        // Withdrawing is told to the host as a jump to -1; after a tap the last jump stays the one
        // sent by the press.
        EXPECT_EQ(a.host.jumps.back(), c.withdrawn ? -1 : 0) << c.held;
    }
    // A hold outside the Section leaves the jump pending.
    a.state->telemetry.step = 40;
    a.commands.markerPress(0, true);
    // Longer than the cases that withdrew above, so only the playhead's place, in Marker 1's
    // Section, can keep the jump.
    a.host.clock += 1;
    a.commands.markerPress(0, false);
    EXPECT_EQ(a.state->telemetry.pendingMarker, 0);
}

TEST(BoardCommands, OnASongWithoutClipsTheLastMarkersHoldRunsToTheLoopEndOrOn) {
    // Without Clips the Song ends at 0: the last Marker's Section would be one Step long and a
    // hold inside what it plays could never take the jump back.
    struct Case {
        bool loopOn;
        std::uint32_t loopTo;
        int head;
        bool withdrawn;
    };
    // The Marker sits at 16. With the loop off its Section has no end, so heads 20 and 5000 both
    // count as inside. A loop end of 24 bounds it: 20 is inside, 28 is not. A loop end of 8 lies
    // before the Marker and cannot bound it, so 20 is inside again.
    for (const Case c : {Case{false, 0, 20, true}, Case{false, 0, 5000, true}, Case{true, 24, 20, true},
                         Case{true, 24, 28, false}, Case{true, 8, 20, true}}) {
        // Built anew for each case, so no pending jump or loop range carries over.
        Arranger a;
        ASSERT_TRUE(board::addMarkerAt(a.project(), 16, "A", nullptr).ok);
        a.state->loopOn = c.loopOn;
        a.project().loopFrom = 0;
        a.project().loopTo = c.loopTo;
        a.state->telemetry.playing = true;
        a.state->telemetry.step = c.head;
        a.host.clock = 0;
        a.commands.markerPress(0, true);
        a.host.clock = 0.5;
        a.commands.markerPress(0, false);
        EXPECT_EQ(a.state->telemetry.pendingMarker, c.withdrawn ? -1 : 0) << c.loopOn << " " << c.head;
    }
}

TEST(BoardCommands, AddingAndNamingAMarkerIsOneUndoStepRenamingAnother) {
    Arranger a;
    a.clip(0, 0, 64);
    a.commands.createMarkerAt(16);
    // Creating a Marker opens its name field at once and picks it, so the first name belongs to
    // the creation.
    EXPECT_EQ(a.host.renamed, 0);
    EXPECT_EQ(a.fields.markerPick, 0);
    // The final argument accepts the text. Naming the new Marker joins the step that added it, so
    // one undo removes both.
    a.commands.endRenameMarker(0, "VERSE", true);
    EXPECT_EQ(a.state->undoStack.size(), 1u);
    EXPECT_EQ(nameText(a.project().markers[0].name), "VERSE");
    // The Marker already has its name, so this is a change of its own and gets a second step.
    a.commands.endRenameMarker(0, "CHORUS", true);
    EXPECT_EQ(a.state->undoStack.size(), 2u);
    a.state->projectUndo(false);
    EXPECT_EQ(nameText(a.project().markers[0].name), "VERSE");
    // Escaping a new Marker's field keeps the Marker, unnamed.
    a.commands.createMarkerAt(32);
    // false throws the typed text away but does not take back the Marker.
    a.commands.endRenameMarker(1, "NOPE", false);
    EXPECT_EQ(a.project().markerCount, 2);
    EXPECT_EQ(nameText(a.project().markers[1].name), "");
    // Step 32 is already taken, so no second Marker is added there.
    a.commands.createMarkerAt(32);
    EXPECT_EQ(a.host.hints.back(), (std::pair<std::string, int>{"There is a marker here", 1}));
    a.commands.removeMarker(1);
    EXPECT_EQ(a.project().markerCount, 1);
    EXPECT_EQ(a.host.hints.back(), (std::pair<std::string, int>{"Deleted the marker", 2}));
    // Read beforehand because refusals earlier in this test may have beeped; only the difference
    // matters.
    const int beeps = a.host.beeps;
    // One Marker is left, so index 5 is out of range and is refused with a beep.
    a.commands.removeMarker(5);
    EXPECT_EQ(a.host.beeps, beeps + 1);
}

TEST(BoardCommands, SteppingSectionsStopsAtTheSongsEnds) {
    Arranger a;
    a.clip(0, 0, 64);
    ASSERT_TRUE(board::addMarkerAt(a.project(), 16, "A", nullptr).ok);
    ASSERT_TRUE(board::addMarkerAt(a.project(), 32, "B", nullptr).ok);
    // The two Markers divide the Song in three: 0 to 16 before the first Marker, 16 to 32, and 32
    // to the Song's end at 64.
    a.commands.selectMarkerSection(0);
    EXPECT_EQ(a.fields.timeSelection.from, 16u);
    EXPECT_EQ(a.fields.timeSelection.to, 32u);
    a.commands.stepSection(+1);
    EXPECT_EQ(a.fields.timeSelection.from, 32u);
    EXPECT_EQ(a.fields.timeSelection.to, 64u);
    // There is no Section after the last. The refused step keeps the selection, which is why two
    // steps back from here reach 0 to 16.
    a.commands.stepSection(+1);
    EXPECT_EQ(a.host.beeps, 1);
    a.commands.stepSection(-1);
    a.commands.stepSection(-1);
    EXPECT_EQ(a.fields.timeSelection.from, 0u);
    EXPECT_EQ(a.fields.timeSelection.to, 16u);
    a.commands.stepSection(-1);
    EXPECT_EQ(a.host.beeps, 2);
    // Picking a Marker drops the selected time, so keys that act on either have one target.
    a.commands.selectMarker(1);
    EXPECT_EQ(a.fields.markerPick, 1);
    EXPECT_EQ(a.fields.timeSelection.to, 0u);
}

TEST(BoardCommands, BoardKeysRunTheirCommands) {
    Arranger a;
    const auto k1 = a.clip(0, 0, 8);
    a.clip(0, 8, 8);
    a.clip(1, 0, 8);
    // The second argument says that a gesture is under way; Escape then goes to the gesture and
    // leaves the selection alone.
    EXPECT_TRUE(a.commands.boardKey(key(53), true));  // Escape cancels a gesture first
    EXPECT_EQ(a.host.cancels, 1);
    a.select({k1});
    a.state->openClipKey(k1);
    EXPECT_TRUE(a.commands.boardKey(key(7, true), false));  // Ctrl-X copies, then deletes
    // Three Clips less the one cut. Copying adds no undo step, so the whole cut counts as one.
    EXPECT_EQ(a.project().clipCount, 2);
    EXPECT_FALSE(a.commands.clipboard.pieces.empty());
    EXPECT_EQ(a.state->undoStack.size(), 1u);
    EXPECT_TRUE(a.commands.boardKey(key(9, true), false));  // Ctrl-V
    EXPECT_EQ(a.project().clipCount, 3);
    EXPECT_TRUE(a.commands.boardKey(key(29, true), false));
    EXPECT_EQ(a.host.fits, 1);
    EXPECT_FALSE(a.commands.boardKey(key(12, true), false));  // another Ctrl key is not the board's
    // Right walks to the next Clip, Down to the track below.
    a.state->openClipKey({0, 8});
    EXPECT_TRUE(a.commands.boardKey(key(124), false));
    EXPECT_EQ(a.state->openClip, (workspace::ClipKey{0, 16}));  // the pasted one
    // From track 0 the walk goes to track 1, which has a Clip to open.
    EXPECT_TRUE(a.commands.boardKey(key(125), false));
    EXPECT_EQ(a.state->openClip.track, 1);
    // Left without a Clip before goes to the track list.
    a.state->track = 0;
    // The Clip at step 0 was cut earlier, so the one at 8 is now the first on its track and Left
    // has nowhere to go.
    a.state->openClipKey({0, 8});
    EXPECT_TRUE(a.commands.boardKey(key(123), false));
    EXPECT_EQ(a.host.trackListFocus, 1);
    // Down onto a track without Clips selects it.
    a.state->track = 1;
    a.state->openClipKey({1, 0});
    // Track 2 has no Clip to open, so the host is asked to select the track itself and the Clip
    // selection is emptied.
    EXPECT_TRUE(a.commands.boardKey(key(125), false));
    EXPECT_EQ(a.host.selectedTrack, 2);
    EXPECT_TRUE(a.state->boardSelection.clips.empty());
    EXPECT_FALSE(a.commands.boardKey(key(45), false));  // a plain letter is not the board's
}

TEST(BoardCommands, TimeKeysActOnTheSelectedTimeOrThePickedMarker) {
    Arranger a;
    a.clip(0, 0, 64);
    ASSERT_TRUE(board::addMarkerAt(a.project(), 16, "A", nullptr).ok);
    // The only Marker's Section runs from 16 to the Song's end at 64, and this selection matches
    // it exactly.
    a.commands.selectTime({16, 64});
    EXPECT_TRUE(a.commands.timeKey(key(36)));  // exactly Marker 0's Section: rename it
    EXPECT_EQ(a.host.renamed, 0);
    a.commands.selectTime({32, 40});
    a.host.renamed = -1;
    // 32 to 40 lies inside the Section but is not the Section, so the key is not taken and stays
    // free for others.
    EXPECT_FALSE(a.commands.timeKey(key(36)));
    EXPECT_EQ(a.host.renamed, -1);
    EXPECT_TRUE(a.commands.timeKey(key(51, false, true)));  // Shift-Delete cuts
    // Cutting 32 to 40 shortens the Song by 8 steps, from 64 to 56. The Marker at 16 lies before
    // the cut and stays.
    EXPECT_EQ(songEnd(a.project()), 56u);
    EXPECT_FALSE(a.fields.timeSelection.from < a.fields.timeSelection.to);
    a.commands.selectMarker(0);
    // With no time selected the key acts on the picked Marker: it lets go of the pick and leaves
    // the Marker in place.
    EXPECT_TRUE(a.commands.timeKey(key(53)));
    EXPECT_EQ(a.fields.markerPick, -1);
    a.commands.selectMarker(0);
    EXPECT_TRUE(a.commands.timeKey(key(51)));
    EXPECT_EQ(a.project().markerCount, 0);
    // Neither a time nor a Marker is selected any more, so the same key is now refused.
    EXPECT_FALSE(a.commands.timeKey(key(51)));
}

TEST(BoardCommands, MarkerDigitsJumpOnlyWhilePlaying) {
    Arranger a;
    a.clip(0, 0, 64);
    ASSERT_TRUE(board::addMarkerAt(a.project(), 16, "A", nullptr).ok);
    ASSERT_TRUE(board::addMarkerAt(a.project(), 32, "B", nullptr).ok);
    EXPECT_FALSE(a.commands.markerDigit(key(20), true));  // stopped: not the board's
    a.state->telemetry.playing = true;
    EXPECT_TRUE(a.commands.markerDigit(key(20), true));  // key 3, two Markers
    // While playing, a digit without a Marker is still taken as handled; it beeps instead of
    // passing on.
    EXPECT_EQ(a.host.beeps, 1);
    EXPECT_EQ(a.host.hints.back().first, "No marker 3 · while playing 1–9 jump to the markers");
    // Digits count from 1 and Markers from 0, so digit 2 holds Marker 1.
    EXPECT_TRUE(a.commands.markerDigit(key(19), true));  // key 2 holds Marker 1
    EXPECT_EQ(a.fields.markerHeld, 1);
    // The code of the held digit is kept so that only its own release ends the hold.
    EXPECT_EQ(a.commands.markerKey, 19);
    EXPECT_FALSE(a.commands.markerDigit(key(18), false));  // another key's release
    EXPECT_TRUE(a.commands.markerDigit(key(19), false));
    EXPECT_EQ(a.fields.markerHeld, -1);
    // 0xFFFF stands for no held digit; 0 would not do, as it is a key code used just below.
    EXPECT_EQ(a.commands.markerKey, 0xFFFF);
    EXPECT_FALSE(a.commands.markerDigit(key(0), true));  // not a digit
}

TEST(BoardCommands, ShiftClickAddsTheClipsBetweenOnlyOnTheOpenClipsTrack) {
    Arranger a;
    const auto k1 = a.clip(0, 0, 4);
    a.clip(0, 4, 4);
    const auto k3 = a.clip(0, 8, 4);
    const auto other = a.clip(1, 0, 4);
    EXPECT_FALSE(a.commands.selectRangeTo(k3));  // no open Clip selected yet
    a.commands.selectClip(k1, false);
    // The open Clip is on track 0 and this one on track 1, so there is no run of Clips between
    // them to select.
    EXPECT_FALSE(a.commands.selectRangeTo(other));
    // The Clip at step 4 was not clicked but lies between 0 and 8, which makes three. The clicked
    // Clip becomes the open one.
    ASSERT_TRUE(a.commands.selectRangeTo(k3));
    EXPECT_EQ(a.state->boardSelection.clips.size(), 3u);
    EXPECT_EQ(a.state->openClip, k3);
    a.commands.selectClip(other, true);  // Ctrl-click adds
    EXPECT_EQ(a.state->boardSelection.clips.size(), 4u);
}

TEST(BoardCommands, DoubleClickLoopsTheClipAndParksThePlayheadAtItsStart) {
    struct Parking : Host {
        // Host ignores placePlayheadAtSong, so this one records the step; -1 means it was not
        // called.
        int parked = -1;
        void placePlayheadAtSong(int step) override { parked = step; }
    };
    // Arranger holds a plain Host by value, so the same parts are set up by hand here around the
    // Parking host.
    auto state = std::make_unique<ControllerState>();
    ArrangeFields fields;
    bool follow = true;
    Parking host;
    BoardCommands commands(*state, fields, follow, host);
    workspace::ClipKey key;
    ASSERT_TRUE(board::createClip(state->project, 0, 8, 12, &key).ok);
    state->loopOn = false;
    fields.timeSelection = {0, 4};
    commands.loopClip(key);
    EXPECT_TRUE(state->loopOn);
    EXPECT_EQ(state->project.loopFrom, 8u);
    // The loop covers the Clip exactly: 8 + 12 = 20.
    EXPECT_EQ(state->project.loopTo, 20u);
    EXPECT_EQ(host.parked, 8);
    // The time selected beforehand is cleared, since the Clip is now what is selected.
    EXPECT_EQ(fields.timeSelection.to, 0u);
    EXPECT_TRUE(state->boardSelection.contains(key));
    EXPECT_TRUE(state->undoStack.empty());
}

TEST(BoardCommands, OpenWhatPlaysFollowsTheClipUnderThePlayhead) {
    Arranger a;
    a.clip(2, 0, 16);
    a.state->telemetry.playing = true;
    a.state->telemetry.step = 4;
    // Switched off so that the command can be seen to turn it on again.
    a.follow = false;
    a.commands.openWhatPlays(2);
    EXPECT_EQ(a.state->openClip, (workspace::ClipKey{2, 0}));
    EXPECT_TRUE(a.follow);
    // The track's only Clip ends at step 16, so nothing lies under the playhead at 30.
    a.state->telemetry.step = 30;
    a.commands.openWhatPlays(2);
    EXPECT_EQ(a.host.beeps, 1);
    EXPECT_EQ(a.host.hints.back().first,
              "Nothing plays on " + utf8OrQuestion(a.project().tracks[2].name.data(), 16) + " here");
}

}  // namespace board_commands_test
}  // namespace kelvo::app
