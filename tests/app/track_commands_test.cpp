// The track column's commands over the controller's state, without a window: the selection
// clicks, the one-undo-step frame of every Track command, the menu, the keys and the focus.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/track_commands.h"
#include "edit/board.h"
#include "model/defaults.h"
#include "model/names.h"
#include "sound/new_song.h"
#include "sound/track_ops.h"

namespace kelvo::app {
namespace track_commands_test {

// Runs the Track commands on a real ControllerState and project, with a Host that records calls in
// place of a window. A test builds a Column with a chosen number of Tracks, sets the selection and
// the open Track, calls a command through TrackCommands, then checks both the state and what the
// Host was asked to do. Many of the Host's calls only take notes, so where a command asks it to
// open or remove a row, the test updates the state by hand before going on.
struct Host : TrackHost {
    void refresh() override {}
    void endRename(bool) override {}
    void commitDraft() override {}
    void applyParkedDrafts() override {}
    void suspendSession() override {}
    void forgetAllDrafts() override {}
    void clearTouches() override {}
    void forgetRowInView() override {}
    bool boardShown() override { return true; }
    // The starting values are ones the commands are not expected to send, so a call can be told
    // from no call. The drop starts at 99 because -1 is itself the value that takes the drop mark
    // away.
    int beeps = 0, layouts = 0, busCloses = 0, renamed = -1, focused = -1, boardFocus = 0, drop = 99;
    std::vector<int> actions, buses, moves, removedMoves;
    std::vector<std::pair<std::string, int>> hints;  // (text, kind)
    std::vector<int> hintRows;
    std::vector<std::string> asked;
    bool answer = true, timed = false;
    std::vector<int> order{0, 1, 2};
    void beep() override { ++beeps; }
    // The text and kind go into one list and the row into another, at the same index. In these
    // tests kind 2 comes with a command that was carried out and kind 1 with a refusal.
    void trackHint(const std::string& text, int track, int kind) override {
        hints.push_back({text, kind});
        hintRows.push_back(track);
    }
    void layout() override { ++layouts; }
    void busClosed() override { ++busCloses; }
    void openBus(int bus) override { buses.push_back(bus); }
    void openMove(int move) override { moves.push_back(move); }
    void removeMove(int move) override { removedMoves.push_back(move); }
    std::vector<int> effectOrder() override { return order; }
    void action(int tag) override { actions.push_back(tag); }
    void showTrackDrop(int gap) override { drop = gap; }
    void beginRenameTrack(int track) override { renamed = track; }
    bool timedRun() override { return timed; }
    // Stores the question with both button labels in one string, so a test compares the whole
    // dialog at once. The informative text, the unnamed second argument, is not recorded.
    bool confirm(const std::string& message, const std::string&, const std::string& first,
                 const std::string& second) override {
        asked.push_back(message + " [" + first + "|" + second + "]");
        return answer;
    }
    void focusControl(int tag) override { focused = tag; }
    void focusBoardView() override { ++boardFocus; }
};

// The order of the members matters: tracks is built from *state and host, and members are
// initialised in the order they are declared, so it has to come last.
struct Column {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    Host host;
    TrackCommands tracks{*state, host};

    // A new song with `count` active Tracks.
    explicit Column(int count = 4) {
        state->resetSelection();
        makeProject(state->project);
        if (count < activeTrackCount(state->project)) {
            // Builds the mask of the Tracks from count up to the last active one. With 8 active
            // and a count of 4 it is 0xFF & ~0x0F = 0xF0, which is Tracks 4 to 7. The count must
            // be from 1 to 16: a failed EXPECT does not leave the loop below, so adds that are
            // refused would repeat without end.
            const auto extra =
                static_cast<std::uint16_t>(((1u << activeTrackCount(state->project)) - 1) & ~((1u << count) - 1));
            EXPECT_TRUE(workspace::removeTracks(state->project, extra, nullptr).ok);
        }
        while (activeTrackCount(state->project) < count)
            EXPECT_TRUE(workspace::addTrack(state->project, kMaxTracks, nullptr).ok);
    }
    Project& project() { return state->project; }
    std::string name(int track) { return nameText(project().tracks[track].name); }
    // Writes the state directly and not through a click, so trackAnchor keeps its old value. A
    // test that depends on the anchor has to set it or click.
    void select(std::uint16_t mask, int open) {
        state->trackSelection = mask;
        state->track = open;
    }
    // One enabled lane is enough for the Track to count as having content, which is what makes a
    // change of kind ask first.
    void giveContent(int track) { project().lanes[laneIndex(track, 0)].enabled = true; }
};

KeyEvent key(std::uint16_t code, bool shift = false, bool command = false) {
    KeyEvent k;
    k.code = code;
    k.shift = shift;
    k.command = command;
    return k;
}

// Runs each command on four Tracks and expects one undo step, a closed gesture, no beep and a hint
// of kind 2. Comparing the raw bytes of the whole Project also catches fields that no assertion
// names.
TEST(TrackCommands, EveryCommandIsOneUndoStepAndUndoRestoresTheBytes) {
    struct Case {
        const char* name;
        std::uint16_t selection;
        int open;
        std::function<void(TrackCommands&)> run;
    };
    const std::vector<Case> cases = {
        {"add", 1u << 1, 1, [](TrackCommands& t) { t.addTrack(); }},
        {"remove", 0b0110, 2, [](TrackCommands& t) { t.removeSelectedTracks(); }},
        {"remove one", 1, 0, [](TrackCommands& t) { t.removeTrack(3); }},
        {"duplicate", 0b0011, 1, [](TrackCommands& t) { t.duplicateSelectedTracks(); }},
        {"move to", 0b0001, 0, [](TrackCommands& t) { t.moveSelectedTracksTo(3); }},
        {"move down", 0b0010, 1, [](TrackCommands& t) { t.moveSelectedTracks(1); }},
        {"move up", 0b1000, 3, [](TrackCommands& t) { t.moveSelectedTracks(-1); }},
        {"drums", 0b0101, 0, [](TrackCommands& t) { t.setSelectedTrackKind(TrackKind::DRUMS); }},
        {"menu tag", 0b0001, 0, [](TrackCommands& t) { EXPECT_TRUE(t.trackCommand(kTrackDuplicate)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Column col;
        // Gives Track 2 something to lose, so undo has to bring back the content of a removed or
        // converted Track as well as the order. The Host's default answer is yes, so a question
        // does not stop the command.
        col.giveContent(2);
        col.select(c.selection, c.open);
        const auto before = std::make_unique<Project>(col.project());
        c.run(col.tracks);
        EXPECT_EQ(col.state->undoStack.size(), 1u);
        EXPECT_FALSE(col.state->gesture);
        EXPECT_NE(std::memcmp(&col.project(), before.get(), sizeof(Project)), 0);
        EXPECT_EQ(col.host.beeps, 0);
        ASSERT_FALSE(col.host.hints.empty());
        EXPECT_EQ(col.host.hints.back().second, 2);
        col.state->projectUndo(false);
        EXPECT_EQ(std::memcmp(&col.project(), before.get(), sizeof(Project)), 0);
    }
}

// A refused command must leave the project's bytes, the selection and the undo stack as they were.
// The duplicate case has 15 Tracks and 2 selected, which would make 17: one copy would still fit,
// but the command refuses as a whole and does not add a part.
TEST(TrackCommands, ARefusalBeepsHintsAtTheOpenRowAndLeavesNoStep) {
    struct Case {
        const char* name;
        int count;
        std::uint16_t selection;
        std::function<void(TrackCommands&)> run;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"add to sixteen", 16, 1, [](TrackCommands& t) { t.addTrack(); }, "All sixteen tracks are in use"},
        {"remove the last", 1, 1, [](TrackCommands& t) { t.removeSelectedTracks(); },
         "A project keeps at least one track"},
        {"duplicate past sixteen", 15, 0b0011, [](TrackCommands& t) { t.duplicateSelectedTracks(); },
         "Only sixteen tracks fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Column col(c.count);
        col.select(c.selection, 0);
        const auto before = std::make_unique<Project>(col.project());
        c.run(col.tracks);
        EXPECT_EQ(col.host.beeps, 1);
        EXPECT_TRUE(col.state->undoStack.empty());
        EXPECT_FALSE(col.state->gesture);
        EXPECT_EQ(std::memcmp(&col.project(), before.get(), sizeof(Project)), 0);
        ASSERT_EQ(col.host.hints.size(), 1u);
        EXPECT_EQ(col.host.hints[0], (std::pair<std::string, int>{c.message, 1}));
        EXPECT_EQ(col.host.hintRows[0], 0);
        EXPECT_EQ(col.state->trackSelection, c.selection);
    }
}

TEST(TrackCommands, CommandAndShiftClicksBuildTheSelection) {
    Column col(8);
    // Command-click on the only selected Track keeps it selected and open.
    col.select(1u << 3, 3);
    // Taking out the only selected Track would leave an empty selection, so the click keeps it.
    col.tracks.clickTrack(3, false, true);
    EXPECT_EQ(col.state->trackSelection, 1u << 3);
    EXPECT_EQ(col.state->track, 3);
    // Command-click on the open Track of 2, 5 and 7 takes it out and opens Track 2.
    col.select((1u << 2) | (1u << 5) | (1u << 7), 5);
    // Tracks 2 and 7 are equally far from 5, so this fixes how the tie is settled: the lower one
    // opens.
    col.tracks.clickTrack(5, false, true);
    EXPECT_EQ(col.state->trackSelection, (1u << 2) | (1u << 7));
    EXPECT_EQ(col.state->track, 2);
    // Command-click on another selected Track keeps the open one.
    col.tracks.clickTrack(7, false, true);
    EXPECT_EQ(col.state->trackSelection, 1u << 2);
    EXPECT_EQ(col.state->track, 2);
    // Command-click adds and anchors; Shift ranges from the anchor.
    col.tracks.clickTrack(4, false, true);
    EXPECT_EQ(col.state->trackSelection, (1u << 2) | (1u << 4));
    EXPECT_EQ(col.state->trackAnchor, 4);
    // The range runs from anchor 4 to 6, giving bits 4, 5 and 6, and replaces the selection, so
    // Track 2 drops out. The anchor stays at 4 so that a further Shift-click would range from the
    // same place.
    col.tracks.clickTrack(6, true, false);
    EXPECT_EQ(col.state->trackSelection, 0b1110000u);
    EXPECT_EQ(col.state->track, 6);
    EXPECT_EQ(col.state->trackAnchor, 4);
    // A plain click selects one Track.
    col.tracks.clickTrack(1, false, false);
    EXPECT_EQ(col.state->trackSelection, 1u << 1);
    EXPECT_EQ(col.state->trackAnchor, 1);
    // Clicks past the active Tracks do nothing.
    col.tracks.clickTrack(8, false, false);
    EXPECT_EQ(col.state->track, 1);
}

TEST(TrackCommands, AShiftClickWithAnAnchorBeyondTheTracksRangesFromTheLast) {
    Column col(4);
    // With four Tracks the last index is 3, so the anchor 9 is taken as 3 and a Shift-click on 1
    // selects Tracks 1 to 3, or 0b1110.
    col.state->trackAnchor = 9;  // left over from before Tracks were removed
    col.tracks.clickTrack(1, true, false);
    EXPECT_EQ(col.state->trackSelection, 0b1110u);
    EXPECT_EQ(col.state->track, 1);
}

TEST(TrackCommands, AClickClosesTheBusRowAndIgnoresItsModifiers) {
    Column col(4);
    col.state->bus = 1;
    col.select(0b0011, 0);
    // With the modifier in force, Command would add Track 2 to Tracks 0 and 1. Because a bus row
    // was open, the click selects Track 2 alone.
    col.tracks.clickTrack(2, false, true);
    EXPECT_EQ(col.state->bus, -1);
    EXPECT_GE(col.host.busCloses, 1);
    EXPECT_EQ(col.state->trackSelection, 1u << 2);
    // A Draft mode takes the press as a press of the Track's button.
    col.state->modeActive = true;
    col.tracks.clickTrack(3, false, false);
    // The tag is 200 plus the Track's index, so Track 3 gives 203. The click is passed on as an
    // action and the open Track stays at 2.
    EXPECT_EQ(col.host.actions, (std::vector<int>{203}));
    EXPECT_EQ(col.state->track, 2);
}

TEST(TrackCommands, OpeningADrumsTrackStartsFromThePad) {
    Column col(4);
    ASSERT_TRUE(workspace::setTrackKind(col.project(), 1u << 2, TrackKind::DRUMS).ok);
    // The pad and the octave lead to clearly different pitches, 5 and 60, so the test can tell
    // which one the newly opened Track took its pitch from.
    col.state->pad = 5;
    col.state->octave = 4;
    col.tracks.selectTrack(2);
    EXPECT_EQ(col.state->currentPitch, 5);
    col.tracks.selectTrack(1);
    EXPECT_EQ(col.state->currentPitch, 60);
}

TEST(TrackCommands, RemovingOpensTheNextSurvivorOrTheNearestBefore) {
    {
        Column col(5);
        // Names identify the Tracks here, because indices shift when others are removed. They have
        // to be read before the command: the old Track 3 is found at index 1 afterwards.
        const std::string third = col.name(3);
        col.select(0b0110, 2);
        const std::string removed = col.name(1) + ", " + col.name(2);
        col.tracks.removeSelectedTracks();
        EXPECT_EQ(activeTrackCount(col.project()), 3);
        EXPECT_EQ(col.state->track, 1);
        EXPECT_EQ(col.name(1), third);
        EXPECT_EQ(col.state->trackSelection, 1u << 1);
        EXPECT_EQ(col.host.hints.back(), (std::pair<std::string, int>{"Removed " + removed, 2}));
    }
    {
        Column col(5);
        const std::string second = col.name(2);
        // Tracks 3 and 4 are the last two, so no survivor follows the open one. Track 2, the
        // nearest before them, opens, and the anchor moves there too instead of pointing past the
        // end.
        col.select(0b11000, 4);
        col.tracks.removeSelectedTracks();
        EXPECT_EQ(col.state->track, 2);
        EXPECT_EQ(col.name(2), second);
        EXPECT_EQ(col.state->trackAnchor, 2);
    }
}

TEST(TrackCommands, DuplicatingOpensTheCopyOfTheOpenTrack) {
    Column col(4);
    col.select(0b0011, 1);
    const std::string second = col.name(1);
    col.tracks.duplicateSelectedTracks();
    EXPECT_EQ(activeTrackCount(col.project()), 6);
    // 0, copy of 0, 1, copy of 1: the copy of Track 1 is now 3.
    EXPECT_EQ(col.state->track, 3);
    // The selection moves from the originals to the copies, now at 1 and 3. The old Track 1 has
    // been pushed to index 2, which is why the engine of 3 is compared with that of 2.
    EXPECT_EQ(col.state->trackSelection, (1u << 1) | (1u << 3));
    EXPECT_EQ(col.project().tracks[3].engine, col.project().tracks[2].engine);
    EXPECT_NE(col.name(3), second);
}

TEST(TrackCommands, MovingKeepsTheSelectionOnTheMovedTracks) {
    Column col(5);
    const std::string a = col.name(1), b = col.name(2);
    col.select(0b0110, 2);
    // Moving Tracks 1 and 2 down by one puts them at 2 and 3, and the old Track 3 goes to 1. The
    // selection bits and the open index are shifted along, so they still mean the same Tracks.
    col.tracks.moveSelectedTracks(1);
    EXPECT_EQ(col.host.drop, -1);
    EXPECT_EQ(col.name(2), a);
    EXPECT_EQ(col.name(3), b);
    EXPECT_EQ(col.state->trackSelection, 0b1100u);
    EXPECT_EQ(col.state->track, 3);
    col.tracks.moveSelectedTracksTo(0);
    EXPECT_EQ(col.name(0), a);
    EXPECT_EQ(col.state->trackSelection, 0b0011u);
    EXPECT_EQ(col.state->track, 1);
    // Up from the top and down from the bottom beep and change nothing.
    col.tracks.moveSelectedTracks(-1);
    EXPECT_EQ(col.host.beeps, 1);
    col.select(1u << 4, 4);
    col.tracks.moveSelectedTracks(1);
    EXPECT_EQ(col.host.beeps, 2);
    // Two moves changed the order and two were refused at the ends. A refused move must not leave
    // an empty undo step.
    EXPECT_EQ(col.state->undoStack.size(), 2u);
}

TEST(TrackCommands, ChangingAKindAsksOnlyWhenContentIsLost) {
    {
        Column col(4);
        col.select(0b0011, 0);
        col.tracks.setSelectedTrackKind(TrackKind::DRUMS);
        EXPECT_TRUE(col.host.asked.empty());
        // Nothing was lost, so the hint has no text, but it is still sent with the kind of a
        // completed command.
        EXPECT_EQ(col.host.hints.back(), (std::pair<std::string, int>{"", 2}));
        EXPECT_EQ(col.project().tracks[1].kind, static_cast<std::uint8_t>(TrackKind::DRUMS));
        EXPECT_EQ(col.state->trackSelection, 0b0011u);
    }
    {
        Column col(4);
        col.giveContent(1);
        col.select(0b0011, 0);
        const std::string name = col.name(1);
        col.host.answer = false;
        col.tracks.setSelectedTrackKind(TrackKind::DRUMS);
        // One question covers the whole selection, although just one of the two Tracks has
        // content. After Cancel neither Track may change, and the gesture must not be left open.
        EXPECT_EQ(col.host.asked, (std::vector<std::string>{"Turn into a Drums track? [Change|Cancel]"}));
        EXPECT_TRUE(col.state->undoStack.empty());
        EXPECT_FALSE(col.state->gesture);
        EXPECT_TRUE(col.host.hints.empty());
        col.host.answer = true;
        col.tracks.setSelectedTrackKind(TrackKind::DRUMS);
        // The hint names the Track that lost its content and leaves out Track 0, which had none.
        EXPECT_EQ(col.host.hints.back(),
                  (std::pair<std::string, int>{name + " plays Drums · notes and lanes cleared", 2}));
        EXPECT_FALSE(trackHasContent(col.project(), 1));
        EXPECT_EQ(col.state->undoStack.size(), 1u);
    }
    {
        Column col(4);
        ASSERT_TRUE(workspace::setTrackKind(col.project(), 1u << 2, TrackKind::DRUMS).ok);
        col.giveContent(2);
        col.select(1u << 2, 2);
        // In a timed run the question is skipped and the change goes ahead as if confirmed, so the
        // content is still cleared and the hint still says so.
        col.host.timed = true;
        const std::string name = col.name(2);
        col.tracks.setSelectedTrackKind(TrackKind::MELODIC);
        EXPECT_TRUE(col.host.asked.empty());
        EXPECT_EQ(col.host.hints.back().first, name + " is melodic · notes and lanes cleared");
    }
}

TEST(TrackCommands, TheMenuSelectsItsRowAndEnablesByTheSelection) {
    Column col(4);
    ASSERT_TRUE(workspace::setTrackKind(col.project(), 0b0011, TrackKind::MELODIC).ok);
    col.select(0b0011, 0);
    // Looks an item up by its tag and passes over entries without a title, so a separator cannot
    // answer for a command.
    const auto enabled = [](const std::vector<TrackMenuItem>& menu, int tag) {
        for (const TrackMenuItem& item : menu)
            if (item.tag == tag && !item.title.empty()) return item.enabled;
        // The returned false would satisfy an EXPECT_FALSE by itself. The added failure makes a
        // missing item show up as an error and not as a disabled one.
        ADD_FAILURE() << "no item " << tag;
        return false;
    };
    std::vector<TrackMenuItem> menu = col.tracks.trackMenu(1);
    ASSERT_EQ(menu.size(), 11u);
    EXPECT_EQ(col.state->trackSelection, 0b0011u);  // already selected: kept
    EXPECT_EQ(menu[1].title, "Duplicate 2 tracks");
    EXPECT_EQ(menu[2].title, "Delete 2 tracks");
    EXPECT_TRUE(menu[3].title.empty());
    EXPECT_FALSE(enabled(menu, kTrackRename));
    EXPECT_FALSE(enabled(menu, kTrackUp));  // Track 0 is selected
    EXPECT_TRUE(enabled(menu, kTrackDown));
    EXPECT_FALSE(menu[7].checked);
    EXPECT_TRUE(menu[8].checked);  // no Drums Track selected

    // Track 3 is outside the selection, so opening its menu first selects and opens it alone.
    // Titles drop the number again, and moving down is disabled because it is the last of four.
    menu = col.tracks.trackMenu(3);
    EXPECT_EQ(col.state->trackSelection, 1u << 3);
    EXPECT_EQ(col.state->track, 3);
    EXPECT_EQ(menu[0].title, "Rename…");
    EXPECT_TRUE(menu[0].enabled);
    EXPECT_EQ(menu[1].title, "Duplicate");
    EXPECT_FALSE(enabled(menu, kTrackDown));
    ASSERT_TRUE(workspace::setTrackKind(col.project(), 1u << 3, TrackKind::DRUMS).ok);
    menu = col.tracks.trackMenu(3);
    EXPECT_TRUE(menu[7].checked);
    EXPECT_FALSE(menu[8].checked);
    EXPECT_TRUE(enabled(menu, kTrackUp));
    EXPECT_TRUE(col.tracks.trackMenu(4).empty());

    Column full(16);
    full.select(1, 0);
    menu = full.tracks.trackMenu(0);
    EXPECT_FALSE(enabled(menu, kTrackAdd));
    EXPECT_FALSE(enabled(menu, kTrackDuplicate));
    Column nearly(14);
    nearly.select(0b0011, 0);
    // Duplicating needs room for the whole selection: 14 + 2 = 16 just fits, while 14 + 3 = 17
    // does not, so the item is disabled before the command could refuse.
    EXPECT_TRUE(enabled(nearly.tracks.trackMenu(0), kTrackDuplicate));
    nearly.select(0b0111, 0);
    EXPECT_FALSE(enabled(nearly.tracks.trackMenu(0), kTrackDuplicate));
    EXPECT_FALSE(col.tracks.trackCommand(15));
}

TEST(TrackCommands, UpAndDownStepThroughTracksAndBusRows) {
    Column col(3);
    col.select(1, 0);
    // Up at the first Track is not "Move up": it stays handled and does nothing.
    EXPECT_TRUE(col.tracks.trackListKey(key(126)));
    EXPECT_EQ(col.state->track, 0);
    EXPECT_TRUE(col.tracks.trackListKey(key(125)));
    EXPECT_EQ(col.state->track, 1);
    // Shift extends the selection from Track 1 to Track 2, and the keyboard focus follows to tag
    // 202, which is 200 plus the index.
    EXPECT_TRUE(col.tracks.trackListKey(key(125, true)));
    EXPECT_EQ(col.state->trackSelection, 0b0110u);
    EXPECT_EQ(col.host.focused, 202);
    EXPECT_TRUE(col.tracks.trackListKey(key(125, true)));  // Shift past the last opens nothing
    EXPECT_TRUE(col.host.buses.empty());
    // Without Shift, Down from the last Track goes on to the first bus row. The Host only records
    // this, so the test sets the bus itself for the steps that follow.
    EXPECT_TRUE(col.tracks.trackListKey(key(125)));
    EXPECT_EQ(col.host.buses, (std::vector<int>{0}));
    // With a bus row open the keys walk the column's order of rows.
    col.state->bus = 0;
    col.host.order = {0, 3, 1, 2};
    // In the given order the row after bus 0 is entry 3, and that entry opens Move 0. The keys
    // follow the order on screen, not the number of the bus.
    EXPECT_TRUE(col.tracks.trackListKey(key(125)));
    EXPECT_EQ(col.host.moves, (std::vector<int>{0}));
    EXPECT_EQ(col.tracks.trackListFocusTag(), 216);
    EXPECT_TRUE(col.tracks.trackListKey(key(126)));  // up from the first bus row
    // Up from the first row of the order closes the bus and returns to the last Track, selecting
    // it alone.
    EXPECT_EQ(col.state->bus, -1);
    EXPECT_EQ(col.state->track, 2);
    EXPECT_EQ(col.state->trackSelection, 1u << 2);
    // A key with Command is reported as not handled, so the list leaves it to others.
    EXPECT_FALSE(col.tracks.trackListKey(key(126, false, true)));
}

TEST(TrackCommands, TheColumnKeysRenameRemoveAndCrossToTheBoard) {
    Column col(3);
    col.select(1u << 1, 1);
    EXPECT_TRUE(col.tracks.trackListKey(key(123)));
    EXPECT_TRUE(col.tracks.trackListKey(key(36)));
    EXPECT_EQ(col.host.renamed, 1);
    EXPECT_FALSE(col.tracks.trackListKey(key(36, true)));
    // Shift with this key is taken but does nothing, so the focus stays in the column. The same
    // key without Shift moves it to the board.
    EXPECT_TRUE(col.tracks.trackListKey(key(124, true)));
    EXPECT_EQ(col.host.boardFocus, 0);
    EXPECT_TRUE(col.tracks.trackListKey(key(124)));
    EXPECT_EQ(col.host.boardFocus, 1);
    EXPECT_FALSE(col.tracks.trackListKey(key(0)));
    EXPECT_TRUE(col.tracks.trackListKey(key(51)));
    EXPECT_EQ(activeTrackCount(col.project()), 2);
    // A Move row open: Delete removes it; the bus row swallows the editing keys.
    col.state->move = 4;
    EXPECT_EQ(col.tracks.trackListFocusTag(), 2804);
    EXPECT_TRUE(col.tracks.trackListKey(key(117)));
    EXPECT_EQ(col.host.removedMoves, (std::vector<int>{4}));
    // The Host's removeMove only takes a note, so the Move row is closed by hand before the bus
    // row is tried.
    col.state->move = -1;
    col.state->bus = 2;
    // These keys are reported as handled while a bus row is open but do nothing. Otherwise the two
    // removing keys among them would delete the selected Track behind the bus row, which the count
    // of 2 afterwards rules out.
    for (std::uint16_t code : {123, 124, 36, 76, 51, 117}) EXPECT_TRUE(col.tracks.trackListKey(key(code)));
    EXPECT_FALSE(col.tracks.trackListKey(key(0)));
    EXPECT_EQ(activeTrackCount(col.project()), 2);
}

TEST(TrackCommands, FocusOnTheBoardOpensTheClipAtThePlayhead) {
    Column col(3);
    workspace::ClipKey early, late;
    ASSERT_TRUE(board::createClip(col.project(), 1, 32, 16, &early).ok);
    ASSERT_TRUE(board::createClip(col.project(), 1, 96, 16, &late).ok);
    col.select(1u << 1, 1);
    // A selection left over on another Track shows that focusing the board replaces the old
    // selection and does not add to it.
    col.state->boardSelection.clips = {{2, 999}};
    col.state->telemetry.playing = true;
    // The clips cover steps 32 to 48 and 96 to 112, so step 100 lies in the later one. Opening the
    // Track's first clip by default would fail here.
    col.state->telemetry.step = 100;
    col.tracks.focusBoard();
    EXPECT_EQ(col.state->openClip, late);
    ASSERT_EQ(col.state->boardSelection.clips.size(), 1u);
    EXPECT_EQ(col.state->boardSelection.clips[0], late);
    EXPECT_EQ(col.host.boardFocus, 1);
}

TEST(TrackCommands, TheLevelIsClampedAndMarksTheSong) {
    Column col(2);
    // setTrackLevel works inside an edit that the caller opens and closes, so a drag with many
    // values becomes one undo step. The level 1.7 is held at 1.0, and index 5 lies past the two
    // active Tracks.
    col.state->beginEdit();
    col.tracks.setTrackLevel(1, 1.7);
    col.tracks.setTrackLevel(5, 0.2);
    col.state->endEdit();
    EXPECT_FLOAT_EQ(col.project().tracks[1].level, 1.0f);
    EXPECT_EQ(col.state->undoStack.size(), 1u);
}

}  // namespace track_commands_test
}  // namespace kelvo::app
