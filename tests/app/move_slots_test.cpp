// The Moves of the EFFECTS column: twelve kinds at most, each once, every change one undo step and
// a refusal none.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/instrument_layout.h"
#include "app/move_slots.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace move_slots_test {

// Adds, removes and changes Moves on a new Song and checks three things after each step: which
// kind every slot holds, how deep the undo stack is, and what the host was told. The fake host
// writes its calls down as strings in order, so a test can compare the whole sequence; rollHint
// keeps only its kind. Slots and kinds both run from 0 to 11, and moveTarget gives a slot's kind,
// or -1 when it holds none.
struct FakeHost : MoveHost {
    std::vector<std::string> calls;
    void hint(const std::string& text, int tag, int kind) override {
        calls.push_back("hint " + text + " @" + std::to_string(tag) + " " + std::to_string(kind));
    }
    void rollHint(const std::string&, int kind) override { calls.push_back("rollHint " + std::to_string(kind)); }
    void beep() override { calls.push_back("beep"); }
    void openMove(int slot) override { calls.push_back("open " + std::to_string(slot)); }
};

struct Rig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    FakeHost host;
    Rig() {
        state->resetSelection();
        makeProject(state->project);
    }
    Project& song() { return state->project; }
};

// One point on the slot's Lane, outside any transaction.
bool pointOn(Project& song, int slot) {
    // The call writes the new point's index here; starting from -1 lets the return line tell that
    // it was really set. The slot has to hold a Move already, since its kind is passed as the
    // target.
    int index = -1;
    return workspace::addPoint(song, -1, moveTarget(song, slot), 16, index, 0.5f).ok && index >= 0;
}

TEST(MoveSlots, ANewSongHasNoMoves) {
    Rig rig;
    EXPECT_EQ(movesInUse(rig.song()), 0);
    // The loop runs one past both ends, so slots -1 and 12 have to answer -1 as well.
    for (int s = -1; s <= 12; ++s) EXPECT_EQ(moveTarget(rig.song(), s), -1) << s;
}

TEST(MoveSlots, AddingTakesTheSmallestFreeKindAndOpensIt) {
    Rig rig;
    EXPECT_EQ(addMove(*rig.state, rig.host), 0);
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"open 0", "rollHint 0"}));
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    const int second = addMove(*rig.state, rig.host);
    const int third = addMove(*rig.state, rig.host);
    EXPECT_EQ(moveTarget(rig.song(), second), 1);
    EXPECT_EQ(moveTarget(rig.song(), third), 2);
    // Kinds 0 and 2 held: the next takes kind 1.
    ASSERT_TRUE(removeMove(*rig.state, second));
    const int again = addMove(*rig.state, rig.host);
    ASSERT_GE(again, 0);
    EXPECT_EQ(moveTarget(rig.song(), again), 1);
    // The last argument names a slot to leave out of the search. Kind 1 is held only by this slot,
    // so it counts as free here, while -1 leaves no slot out and finds it.
    EXPECT_FALSE(moveKindUsed(rig.song(), 1, again));
    EXPECT_TRUE(moveKindUsed(rig.song(), 1, -1));
}

TEST(MoveSlots, AThirteenthMoveIsRefusedWithoutAnUndoStep) {
    Rig rig;
    for (int i = 0; i < 12; ++i) ASSERT_GE(addMove(*rig.state, rig.host), 0) << i;
    EXPECT_EQ(movesInUse(rig.song()), 12);
    const auto inUse = moveSlotsInUse(rig.song());
    // Twelve Moves and three further entries make 15.
    EXPECT_EQ(layout::effectOrder(inUse).size(), 15u);
    const std::size_t steps = rig.state->undoStack.size();
    const bool dirty = rig.state->dirty;
    rig.host.calls.clear();
    EXPECT_EQ(addMove(*rig.state, rig.host), -1);
    EXPECT_EQ(rig.host.calls,
              (std::vector<std::string>{"hint All twelve Moves are in the Song · remove one to add another @2815 1",
                                        "beep"}));
    EXPECT_EQ(rig.state->undoStack.size(), steps);
    EXPECT_EQ(rig.state->dirty, dirty);
    EXPECT_FALSE(rig.state->gesture);
}

TEST(MoveSlots, RemovingIsOneUndoStepAndUndoBringsItBack) {
    Rig rig;
    const int slot = addMove(*rig.state, rig.host);
    ASSERT_TRUE(pointOn(rig.song(), slot));
    const std::size_t steps = rig.state->undoStack.size();
    EXPECT_TRUE(removeMove(*rig.state, slot));
    EXPECT_EQ(moveTarget(rig.song(), slot), -1);
    EXPECT_EQ(rig.state->undoStack.size(), steps + 1);
    // The slot is empty by now and 12 is past the last one; both refusals leave the undo depth
    // alone.
    EXPECT_FALSE(removeMove(*rig.state, slot));
    EXPECT_FALSE(removeMove(*rig.state, 12));
    EXPECT_EQ(rig.state->undoStack.size(), steps + 1);
    rig.state->projectUndo(false);
    EXPECT_EQ(moveTarget(rig.song(), slot), 0);
    // The slot's Lane sits at kPerformanceLaneFirst plus the slot number; its point has to return
    // along with the kind.
    EXPECT_EQ(rig.song().lanes[kPerformanceLaneFirst + slot].count, 1);
}

TEST(MoveSlots, ChangingTheKindKeepsThePointsAndNeverDoublesAKind) {
    Rig rig;
    const int a = addMove(*rig.state, rig.host);  // kind 0
    const int b = addMove(*rig.state, rig.host);  // kind 1
    ASSERT_TRUE(pointOn(rig.song(), a));
    // Counted after the two adds, so only the kind changes below can move it.
    const std::size_t steps = rig.state->undoStack.size();
    EXPECT_FALSE(setMoveKind(*rig.state, a, 1)) << "held by the other slot";
    EXPECT_FALSE(setMoveKind(*rig.state, a, 0)) << "its own kind already";
    // Kinds end at 11, so 12 is the first one out of range.
    EXPECT_FALSE(setMoveKind(*rig.state, a, 12));
    EXPECT_FALSE(setMoveKind(*rig.state, 7, 5)) << "an unused slot";
    EXPECT_EQ(rig.state->undoStack.size(), steps);
    EXPECT_TRUE(setMoveKind(*rig.state, a, 9));
    EXPECT_EQ(moveTarget(rig.song(), a), 9);
    EXPECT_EQ(moveTarget(rig.song(), b), 1);
    EXPECT_EQ(rig.song().lanes[kPerformanceLaneFirst + a].count, 1);
    EXPECT_EQ(rig.state->undoStack.size(), steps + 1);
}

}  // namespace move_slots_test
}  // namespace kelvo::app
