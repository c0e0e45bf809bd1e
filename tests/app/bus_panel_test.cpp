// The open bus's band, the send-effect and Move-kind menus and their changes: a Lane the bus has
// wins over its Pins, a change is one undo step and a choice that changes nothing is none.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/bus_panel.h"
#include "app/move_slots.h"
#include "app/surface_refresh.h"
#include "edit/workspace.h"
#include "model/registry.h"
#include "model/targets.h"
#include "sound/new_song.h"
#include "sound/pins.h"
#include "sound/sendfx.h"

namespace kelvo::app {
namespace bus_panel_test {

struct BusRig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    BusRig() {
        state->resetSelection();
        makeProject(state->project);
    }
    Project& song() { return state->project; }
};

// The targets bus `bus` holds through its pinned parameters, in Pin order.
std::vector<int> pinnedTargets(const Project& song, int bus) {
    std::vector<int> targets;
    for (const std::string& key : pins::busKeys(song, bus))
        if (const int t = automation::busTarget(song, bus, param::find(key.c_str())); t >= 0) targets.push_back(t);
    return targets;
}

}  // namespace bus_panel_test

using namespace bus_panel_test;

TEST(BusPanel, TheBandOfAnOpenBusPrefersItsLanesThenItsPins) {
    BusRig rig;
    for (int bus = 0; bus < 3; ++bus) {
        const std::vector<int> pinned = pinnedTargets(rig.song(), bus);
        ASSERT_GE(pinned.size(), 2u) << bus;
        // No Lanes: the first pinned parameter the bus holds, whatever was shown before.
        EXPECT_EQ(busLaneTarget(rig.song(), bus, pinned[1]), pinned[0]) << bus;
        EXPECT_EQ(busLaneTarget(rig.song(), bus, -1), pinned[0]) << bus;
        // A Lane on the bus's row: shown instead, and a shown target with a Lane stays.
        int index = -1;
        ASSERT_TRUE(workspace::claimLane(rig.song(), kFirstBusRow + bus, pinned[1], index).ok) << bus;
        EXPECT_EQ(busLaneTarget(rig.song(), bus, pinned[0]), pinned[1]) << bus;
        ASSERT_TRUE(workspace::claimLane(rig.song(), kFirstBusRow + bus, pinned[0], index).ok) << bus;
        EXPECT_EQ(busLaneTarget(rig.song(), bus, pinned[1]), pinned[1]) << bus;
        EXPECT_EQ(busLaneTarget(rig.song(), bus, pinned[0]), pinned[0]) << bus;
    }
}

TEST(BusPanel, TheSendMenuChecksTheBusTypeAndItsPreset) {
    BusRig rig;
    ASSERT_TRUE(sendfx::load(rig.song(), 0, FxType::PLATE, 1));
    const SendEffectMenu menu = sendEffectMenu(rig.song(), 0);
    ASSERT_EQ(menu.types.size(), 6u);
    EXPECT_EQ(menu.types[3].title, "Plate");
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(menu.types[std::size_t(t)].checked, t == 3) << t;
    }
    // Loaded and untouched: no "As you left it" item before the presets.
    const std::vector<BusMenuItem>& plate = menu.types[3].items;
    ASSERT_EQ(int(plate.size()), sendfx::presetCount(FxType::PLATE));
    for (std::size_t p = 0; p < plate.size(); ++p) {
        EXPECT_EQ(plate[p].checked, p == 1) << p;
        EXPECT_EQ(plate[p].tag, kSendPresetTagFirst + 32 * 3 + int(p));
        EXPECT_FALSE(plate[p].tip.empty()) << "the preset's description";
    }
    EXPECT_EQ(menu.off.tag, kSendOffTag);
    EXPECT_FALSE(menu.off.checked);
    EXPECT_TRUE(sendEffectMenu(rig.song(), 2).types.empty()) << "the Master has no send effect";
}

TEST(BusPanel, EachEffectChangeIsOneUndoStepAndARepeatNone) {
    BusRig rig;
    ControllerState& s = *rig.state;
    struct Case {
        int type, preset;
        bool changed, typeChanged;
        const char* hint;
    };
    const FxType start = sendfx::typeOf(rig.song(), 1);
    ASSERT_NE(start, FxType::CHORUS);
    const Case cases[] = {
        {5, 0, true, true, "Pins back to the CHORUS's"},
        {5, 0, false, false, ""},  // loaded already
        {5, 1, true, false, ""},   // another preset of the same type: no hint
        {6, 0, true, true, "Pins back to the OFF's"},
        {6, 0, false, false, ""},
    };
    for (const Case& c : cases) {
        const std::size_t undos = s.undoStack.size();
        const BusChange change = loadBusPreset(s, 1, c.type, c.preset);
        EXPECT_EQ(change.changed, c.changed) << c.type << "/" << c.preset;
        EXPECT_EQ(change.typeChanged, c.typeChanged) << c.type << "/" << c.preset;
        EXPECT_EQ(change.hint, c.hint);
        EXPECT_EQ(s.undoStack.size(), undos + (c.changed ? 1 : 0));
        EXPECT_FALSE(s.gesture);
    }
    EXPECT_EQ(sendfx::typeOf(rig.song(), 1), FxType::OFF);
    EXPECT_FALSE(loadBusPreset(s, 2, 0, 0).changed) << "only the two sends take effects";
    EXPECT_FALSE(setBusType(s, 0, 7).changed);
}

TEST(BusPanel, TheMoveKindMenuIsEmptyForAnUnusedSlot) {
    BusRig rig;
    EXPECT_TRUE(moveKindMenu(rig.song(), 0).empty());
    EXPECT_TRUE(moveKindMenu(rig.song(), 12).empty());
}

}  // namespace kelvo::app
