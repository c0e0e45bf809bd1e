// The sound panel's Pins: the grid they lay out in, pinning as one undo step with the 33rd
// refused, and the master EQ graph's drags bending the unpinned neighbours in one step.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/panel_pins.h"
#include "model/registry.h"
#include "sound/knobs.h"
#include "sound/new_song.h"
#include "sound/paramlist.h"
#include "sound/pins.h"

namespace kelvo::app {
namespace panel_pins_test {

// Joins text, target and kind into one string, so a single comparison checks what was said, where
// and how. The EQ has no key and is logged as "@eq".
struct PinsFakeHost : PinsHost {
    std::vector<std::string> hints;
    bool open = false;
    void pinHint(const std::string& text, const std::string& key, int kind) override {
        hints.push_back(text + " @" + key + " " + std::to_string(kind));
    }
    void eqHint(const std::string& text, int kind) override { hints.push_back(text + " @eq " + std::to_string(kind)); }
    bool listOpen() override { return open; }
    void cancelRollGesture() override {}
};

struct PinsRig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    PinsFakeHost host;
    // Carries what eqBegin notes at the press over to the eqDrag calls that follow, so both must
    // get the same object.
    EqDrag drag;
    PinsRig() {
        state->resetSelection();
        makeProject(state->project);
    }
    // Bus 2 is the Master. All bands start at 0, which lets the tests read a band's value as the
    // amount it was moved, and the given keys replace the Pins that were there.
    void onMaster(const pins::Keys& keys) {
        state->bus = 2;
        state->project.eq.fill(0);
        pins::setBusKeys(state->project, 2, keys);
    }
    // Every parameter key of the Track's rows that it may pin, in list order.
    std::vector<std::string> pinnable() const {
        std::vector<std::string> keys;
        const Track& track = state->project.tracks[std::size_t(state->track)];
        // Rows without a key cannot be pinned, and a key may turn up in more than one row, so only
        // its first appearance is kept.
        for (const paramlist::Row& row : paramlist::rows(state->project, state->track))
            if (!row.key.empty() && pins::valid(track, row.key) &&
                std::find(keys.begin(), keys.end(), row.key) == keys.end())
                keys.push_back(row.key);
        return keys;
    }
};

// The expected share of a drag for a band d places away, as half a cosine wave: 1 at the dragged
// band and 0 at distance span. With a span of 4 the shares are 0.854, 0.5 and 0.146.
double bendShare(int d, int span) { return (std::cos(M_PI * d / span) + 1) / 2; }

}  // namespace panel_pins_test

using namespace panel_pins_test;

// Rows are the Pins divided by five, rounded up, and columns the Pins divided by the rows, rounded
// up. Seven Pins thus give 2 rows of 4, not 5 + 2, and eleven give 3 rows of 4. No Pins give 0
// rows but still 1 column.
TEST(PanelPins, TheGridSpreadsPinsEvenlyAtMostFiveARow) {
    struct Case {
        int pins;
        int rows, columns;
    };
    for (const Case& c : {Case{7, 2, 4}, Case{11, 3, 4}, Case{5, 1, 5}, Case{6, 2, 3}, Case{0, 0, 1}}) {
        const PinGrid grid = pinGrid(std::vector<bool>(std::size_t(c.pins), false), 400);
        EXPECT_EQ(grid.rows, c.rows) << c.pins;
        EXPECT_EQ(grid.columns, c.columns) << c.pins;
        EXPECT_EQ(grid.cells.size(), std::size_t(c.pins));
    }
    // The fifth Pin opens the second row, 6 points below the first, and the fourth ends exactly at
    // the column's right edge.
    const PinGrid seven = pinGrid(std::vector<bool>(7, false), 400);
    EXPECT_EQ(seven.cells[4].x, 0);
    EXPECT_EQ(seven.cells[4].y, seven.rowHeight + 6);
    EXPECT_EQ(seven.cells[3].x + seven.cells[3].width, 400);
    EXPECT_EQ(seven.knobHeight, 84);
    EXPECT_EQ(seven.rowHeight, 129);

    // In a narrow column the knobs shrink from 84 to 50 points, but the 45 points a row adds to
    // its knob stay the same: 129 and 95.
    const PinGrid narrow = pinGrid(std::vector<bool>(5, false), 200);
    EXPECT_EQ(narrow.knobHeight, 50);
    EXPECT_EQ(narrow.rowHeight, 95);

    // EQ band pins stand in the graph, not in the grid.
    const PinGrid master = pinGrid({true, false, false, true, false}, 400);
    // Three of the five Pins remain for the grid. The cells keep the Pins' indices, so a band Pin
    // still has a cell, with width 0, and cell 1 comes first in the row.
    EXPECT_EQ(master.rows, 1);
    EXPECT_EQ(master.columns, 3);
    EXPECT_EQ(master.cells[0].width, 0);
    EXPECT_EQ(master.cells[2].x, master.cells[1].width + 6);
}

TEST(PanelPins, KnobIndicesMapBothWays) {
    for (int pin = 0; pin < kMaxPins; ++pin) EXPECT_EQ(pinOfKnob(pinKnobIndex(pin)), pin);
    // Pin 4 at 2472 puts Pin 0 at 2468, so 32 Pins end at 2499 and 2500 is the first index beyond
    // them.
    EXPECT_EQ(pinKnobIndex(4), 2472);
    EXPECT_EQ(pinOfKnob(4), -1);
    EXPECT_EQ(pinOfKnob(2500), -1);
    // The bands count from 0 to 9. A key that looks like a band but names none gives -1, just like
    // any other parameter.
    EXPECT_EQ(eqBandOfKey("master_eq_1k"), 5);
    EXPECT_EQ(eqBandOfKey("master_eq_16k"), 9);
    EXPECT_EQ(eqBandOfKey("master_eq_3k"), -1);
    EXPECT_EQ(eqBandOfKey("cutoff"), -1);
}

TEST(PanelPins, PinningIsOneUndoStepAndTheThirtyThirdIsRefused) {
    PinsRig rig;
    const std::vector<std::string> keys = rig.pinnable();
    ASSERT_GT(keys.size(), std::size_t(kMaxPins));
    Track& track = rig.state->project.tracks[std::size_t(rig.state->track)];
    // Fills 31 places directly, without an undo step, so the next Pin takes the last free place
    // and the one after it must be refused.
    pins::setKeys(track, pins::Keys(keys.begin(), keys.begin() + kMaxPins - 1));
    const std::string last = keys[kMaxPins - 1], extra = keys[kMaxPins];

    EXPECT_TRUE(setPinned(*rig.state, rig.host, last, true));
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    EXPECT_EQ(rig.host.hints.back(), "Pinned for this sound \u00b7 Save keeps it in the Preset @" + last + " 0");
    EXPECT_EQ(resolvePins(*rig.state).size(), std::size_t(kMaxPins));

    // The refusal shows as a hint of kind 1 and leaves both the undo stack and the Track's Pins
    // alone.
    EXPECT_FALSE(setPinned(*rig.state, rig.host, extra, true));
    EXPECT_EQ(rig.host.hints.back(), "At most 32 Pins per sound @" + extra + " 1");
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    EXPECT_FALSE(pins::pinned(track, extra));

    // Unpinning still succeeds here; it just says nothing, since a hint about it is given only
    // while the list is open.
    EXPECT_TRUE(setPinned(*rig.state, rig.host, last, false));
    EXPECT_EQ(rig.host.hints.size(), 2u);  // no hint while the list is closed
    rig.host.open = true;
    EXPECT_TRUE(setPinned(*rig.state, rig.host, keys[0], false));
    EXPECT_EQ(rig.host.hints.back(), "Unpinned @" + keys[0] + " 0");
}

TEST(PanelPins, SlotsCarryTheRowCodeAndCaptionAndMovesAreSteps) {
    PinsRig rig;
    const std::vector<std::string> keys = rig.pinnable();
    Track& track = rig.state->project.tracks[std::size_t(rig.state->track)];
    // Pinned against the list's order on purpose: the slots must follow the order of the Pins.
    pins::setKeys(track, {keys[2], keys[0]});
    const std::vector<PinSlot> slots = resolvePins(*rig.state);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].key, keys[2]);
    EXPECT_FALSE(slots[0].label.empty());
    EXPECT_GE(slots[0].code, 0);

    EXPECT_TRUE(movePin(*rig.state, 0, 1));
    EXPECT_EQ(pins::keys(track), (pins::Keys{keys[0], keys[2]}));
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    // Moving a Pin onto itself returns false and must not leave an empty undo step.
    EXPECT_FALSE(movePin(*rig.state, 0, 0));
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    // The Track keeps its two keys, but with move at 0 they no longer resolve to slots.
    rig.state->move = 0;
    EXPECT_TRUE(resolvePins(*rig.state).empty());
}

TEST(PanelPins, DraggingBandFiveBendsItsNeighboursInOneStep) {
    PinsRig rig;
    rig.onMaster({});
    ASSERT_TRUE(eqBegin(*rig.state, rig.host, rig.drag, 5));
    // The last argument is the distance from the press, not from the previous call: 3 and then 6
    // leave the band at 6, not 9.
    eqDrag(*rig.state, rig.drag, 5, 3);
    eqDrag(*rig.state, rig.drag, 5, 6);
    eqEnd(*rig.state);
    const auto& eq = rig.state->project.eq;
    EXPECT_FLOAT_EQ(eq[5], 6);
    // The bend reaches three bands to each side. Bands 1 and 9, at distance 4, get a share of 0
    // and stay put, as checked below.
    for (int d = 1; d <= 3; ++d) {
        EXPECT_NEAR(eq[5 - d], 6 * bendShare(d, 4), 1e-4) << d;
        EXPECT_NEAR(eq[5 + d], 6 * bendShare(d, 4), 1e-4) << d;
    }
    EXPECT_NEAR(eq[4] / 6, 0.854, 1e-3);
    EXPECT_EQ(eq[0], 0);
    EXPECT_EQ(eq[1], 0);
    EXPECT_EQ(eq[9], 0);
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    // The press pinned the band inside the same edit, so one undo takes back the curve and the Pin
    // together.
    EXPECT_TRUE(pins::pinnedBus(rig.state->project, 2, "master_eq_1k"));
    rig.state->projectUndo(false);
    EXPECT_EQ(rig.state->project.eq[5], 0);
    EXPECT_FALSE(pins::pinnedBus(rig.state->project, 2, "master_eq_1k"));
}

TEST(PanelPins, APinnedBandStopsTheBendAndStaysPut) {
    PinsRig rig;
    // The pinned band is number 7, two places from the dragged one, and shortens the span on its
    // side from 4 to 2.
    rig.onMaster({"master_eq_4k"});
    ASSERT_TRUE(eqBegin(*rig.state, rig.host, rig.drag, 5));
    // 40 is far beyond the range and is held at 12, and the neighbours bend by their share of 12,
    // not of 40.
    eqDrag(*rig.state, rig.drag, 5, 40);
    eqEnd(*rig.state);
    const auto& eq = rig.state->project.eq;
    EXPECT_FLOAT_EQ(eq[5], 12);
    // Half of 12, as the share at distance 1 of 2 is 0.5. To the left no Pin is in the way, so
    // band 4 keeps the span of 4 and gets about 10.2.
    EXPECT_NEAR(eq[6], 12 * bendShare(1, 2), 1e-4);
    EXPECT_EQ(eq[7], 0);
    EXPECT_EQ(eq[8], 0);
    EXPECT_NEAR(eq[4], 12 * bendShare(1, 4), 1e-4);
}

TEST(PanelPins, AnUnchangedDragKeepsOnlyThePinItMade) {
    PinsRig rig;
    rig.onMaster({"master_eq_1k"});
    ASSERT_TRUE(eqBegin(*rig.state, rig.host, rig.drag, 5));
    // Band 5 is pinned already, so once the drag is back at 0 the project equals its start and the
    // edit leaves no undo step.
    eqDrag(*rig.state, rig.drag, 5, 4);
    eqDrag(*rig.state, rig.drag, 5, 0);
    eqEnd(*rig.state);
    EXPECT_TRUE(rig.state->undoStack.empty());

    // Band 2 has no Pin yet. The press alone adds one, and that is a change worth a step even
    // without a drag.
    ASSERT_TRUE(eqBegin(*rig.state, rig.host, rig.drag, 2));
    eqEnd(*rig.state);
    EXPECT_EQ(rig.state->undoStack.size(), 1u);

    // All bands are at 0, so there is nothing to flatten and no step is made. After band 3 is
    // raised by hand, the same call makes one.
    eqFlat(*rig.state, rig.host);
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    rig.state->project.eq[3] = 2;
    eqFlat(*rig.state, rig.host);
    EXPECT_EQ(rig.state->undoStack.size(), 2u);
    EXPECT_EQ(rig.state->project.eq[3], 0);
}

TEST(PanelPins, PressesOffTheMasterOrOffTheBandsAreRefused) {
    PinsRig rig;
    rig.state->bus = 1;
    EXPECT_FALSE(eqBegin(*rig.state, rig.host, rig.drag, 5));
    // A refused press must not leave an edit open, because no eqEnd would follow to close it.
    EXPECT_FALSE(rig.state->gesture);
    rig.onMaster({});
    // The Master is shown now, so it is the band number that is refused: 10 is one past the last
    // band.
    EXPECT_FALSE(eqBegin(*rig.state, rig.host, rig.drag, 10));
    EXPECT_FALSE(rig.state->gesture);
    rig.state->modeOpening = true;
    EXPECT_FALSE(eqBegin(*rig.state, rig.host, rig.drag, 5));
    EXPECT_FALSE(rig.state->gesture);
    rig.state->modeOpening = false;
    eqDrag(*rig.state, rig.drag, 5, 6);  // no transaction: nothing moves
    EXPECT_EQ(rig.state->project.eq[5], 0);
    EXPECT_TRUE(rig.state->undoStack.empty());
}

}  // namespace kelvo::app

namespace kelvo::app {

TEST(PanelPins, ADraggedKnobDropsOnTheCellUnderItOrTheNearest) {
    // Seven Pins: 4 + 3 in a 400-point column; the last place of row two is empty.
    const PinGrid grid = pinGrid(std::vector<bool>(7, false), 400);
    const PinGrid::Cell& second = grid.cells[1];
    EXPECT_EQ(pinAt(grid, 7, second.x + 5, second.y + 5), 1);
    // Within 3 points outside a cell still counts as that cell.
    EXPECT_EQ(pinAt(grid, 7, grid.cells[0].x + grid.cells[0].width + 2, 10), 0);
    // Below the last Pin of row two, past the grid: the nearest centre.
    EXPECT_EQ(pinAt(grid, 7, 390, grid.rowHeight * 2 + 40), 6);
    EXPECT_EQ(pinAt(grid, 0, 10, 10), -1);
    // EQ band pins on the Master take no drop.
    const PinGrid master = pinGrid({true, false, false}, 400);
    // The point lies over the first Pin, but that one is a band with a cell of width 0, so the
    // drop goes to the first Pin standing in the grid.
    EXPECT_EQ(pinAt(master, 3, 1, 1), 1);

    // The line stands before the target moving up the order, after it moving down.
    const PinGrid::Cell before = pinDropLine(grid, 3, 1);
    EXPECT_DOUBLE_EQ(before.x, second.x - 4);
    EXPECT_DOUBLE_EQ(before.width, 2);
    EXPECT_DOUBLE_EQ(before.height, second.height);
    const PinGrid::Cell after = pinDropLine(grid, 0, 1);
    EXPECT_DOUBLE_EQ(after.x, second.x + second.width + 2);
}

TEST(PanelPins, NamedOptionsBecomeSegmentsWithTheCommonOnesFirst) {
    panel_pins_test::PinsRig rig;
    Track& t = rig.state->project.tracks[std::size_t(rig.state->track)];
    t.kind = 0;
    // Builds a slot from a parameter key. An unknown key fails the test but still yields a slot
    // with code -1, so the lambda does not dereference null.
    auto slot = [](const char* key) {
        const param::Info* row = param::find(key);
        EXPECT_TRUE(row) << key;
        return PinSlot{row ? knobs::codeOf(*row) : -1, key, ""};
    };
    // A sync division: sixteen options, shown first Free, 1/4 and 1/8.
    const PinSlot sync = slot("lfo_sync");
    const std::vector<std::string> titles = pinOptions(*rig.state, sync);
    ASSERT_EQ(titles.size(), 16u);
    EXPECT_EQ(titles[0], "Free");
    EXPECT_EQ(titles[1], "4 bars");
    // The result holds indices into titles, not the texts themselves.
    EXPECT_EQ(pinCommon(sync, titles), (std::vector<int>{0, 5, 7}));
    // Seven shapes without a sync key: the first three.
    const PinSlot shape = slot("lfo_shape");
    EXPECT_EQ(pinCommon(shape, pinOptions(*rig.state, shape)), (std::vector<int>{0, 1, 2}));
    // A switch reads Off and On, all fitting as segments.
    const PinSlot mute = slot("mute");
    EXPECT_EQ(pinOptions(*rig.state, mute), (std::vector<std::string>{"Off", "On"}));
    // An empty list means that no choice has to be made, because both options fit.
    EXPECT_TRUE(pinCommon(mute, {"Off", "On"}).empty());
    // A level is a plain knob; so is every Pin while a Draft mode opens.
    EXPECT_TRUE(pinOptions(*rig.state, slot("cutoff")).empty());
    EXPECT_TRUE(pinOptions(*rig.state, slot("polyphony")).empty());
    // The same slot gave sixteen titles above, so it is the opening mode alone that empties the
    // list.
    rig.state->modeOpening = true;
    EXPECT_TRUE(pinOptions(*rig.state, sync).empty());
}

}  // namespace kelvo::app
