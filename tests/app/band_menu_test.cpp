/*
 * Builds a small project in a rig, asks for the menu at a place in the band strip, checks which
 * items it has and which are enabled, then chooses a command and reads the result back from the
 * project, the undo stack or the hints. The later tests do the same for the menu that adds Lanes,
 * whose items carry integer tags instead of commands, and for the button that opens the add row. A
 * menu is a value built from the state at that moment, so a test asks again after changing the
 * project.
 */
#include "app/band_menu.h"

#include <gtest/gtest.h>

#include <set>

#include "model/targets.h"
#include "sound/paramlist.h"
#include "support/band_rig.h"

namespace band_menu_test {

using namespace kelvo;
using kelvo::bandtest::BandRig;

constexpr int kCutoff = 4, kResonance = 5, kLevel = 6, kLfoRate = 20;

std::vector<std::string> titles(const app::BandMenu& m) {
    std::vector<std::string> out;
    for (const app::BandMenuItem& i : m.items) out.push_back(i.command == app::BandCommand::Separator ? "-" : i.title);
    return out;
}

// The result refers into m, so m must outlive it. A missing title records a failure and yields a
// disabled static item, which lets the calling test run on instead of reading a dangling
// reference.
const app::BandMenuItem& item(const app::BandMenu& m, const std::string& title) {
    for (const app::BandMenuItem& i : m.items)
        if (i.title == title) return i;
    static const app::BandMenuItem none{"?", app::BandCommand::Separator, false};
    ADD_FAILURE() << "no item " << title;
    return none;
}

struct Rig : BandRig {
    // Lane time of the first Step in the roll. A Step is 16 time units, so base() + 32 lies on
    // Step 2.
    std::uint32_t base() { return std::uint32_t(state().rollOrigin() * 16); }
    app::Point onBand(int kind, int target, double step, double value) {
        const int b = visible(kind, target);
        EXPECT_GE(b, 0);
        // EXPECT_GE does not stop the test, so the index is raised to 0 to keep a missing band's
        // negative result from being used as an index.
        return at(std::max(b, 0), step, value);
    }
    app::Point onChip(int kind, int target) {
        const int b = visible(kind, target);
        EXPECT_GE(b, 0);
        return {10, strip().bands[std::max(b, 0)].y0 + 10};
    }
};

TEST(BandMenu, VelocityBandAndEmptyBandSpaceHaveNoMenu) {
    Rig t;
    t.owner.addNote(0, 60);
    t.roll.geometry();
    EXPECT_FALSE(app::bandMenuAt(t.band, t.onBand(0, 0, 3, 0.5)).has_value());
    t.choose(2, kCutoff);
    t.point(kCutoff, t.base() + 32, 0.5f);
    // The band's one point is at Step 2 and value 0.5, so Step 9 at 0.2 is bare band space.
    EXPECT_FALSE(app::bandMenuAt(t.band, t.onBand(2, kCutoff, 9, 0.2)).has_value());
    EXPECT_FALSE(app::bandMenuAt(t.band, {300, t.roll.stripTop() - 10}).has_value());
}

TEST(BandMenu, ChipItemsFollowTheBand) {
    Rig t;
    t.owner.addNote(0, 60);
    t.choose(2, kCutoff);
    std::optional<app::BandMenu> m = app::bandMenuAt(t.band, t.onChip(2, kCutoff));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->title, "Lane");
    EXPECT_EQ(titles(*m), (std::vector<std::string>{"Simplify", "Clear lane", "Clear locks"}));
    // With neither points nor Locks there is nothing to thin or clear, but the items stay in the
    // menu, disabled.
    EXPECT_FALSE(item(*m, "Simplify").enabled);
    EXPECT_FALSE(item(*m, "Clear locks").enabled);
    t.point(kCutoff, t.base() + 32, 0.5f);
    t.lock(0, 0, kCutoff, 0.5f);
    // The flags in the old menu date from before the point and the Lock, so the menu has to be
    // fetched again.
    m = app::bandMenuAt(t.band, t.onChip(2, kCutoff));
    EXPECT_TRUE(item(*m, "Clear lane").enabled);
    EXPECT_TRUE(item(*m, "Clear locks").enabled);
    app::chooseBandItem(t.band, *m, app::BandCommand::ClearLocks);
    // A negative value from lockAt means the Note holds no Lock for that target.
    EXPECT_LT(t.lockAt(0, 0, kCutoff), 0);
    EXPECT_EQ(t.owner.hints.back().text, "Locks cleared");
    app::chooseBandItem(t.band, *m, app::BandCommand::ClearLane);
    EXPECT_LT(workspace::laneFor(t.project(), 1, kCutoff), 0) << "the Lane goes with its slot";

    t.choose(2, kLfoRate);
    m = app::bandMenuAt(t.band, t.onChip(2, kLfoRate));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(titles(*m), (std::vector<std::string>{"Simplify", "Clear lane"})) << "LFO_RATE takes no Locks";
}

TEST(BandMenu, RestAndDriveAreOfferedByWhetherThePointRests) {
    Rig t;
    t.choose(2, kCutoff);
    t.point(kCutoff, t.base() + 16 * 2, 0.3f);
    t.point(kCutoff, t.base() + 16 * 8, 0.7f);
    std::optional<app::BandMenu> m = app::bandMenuAt(t.band, t.onBand(2, kCutoff, 2, 0.3));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(titles(*m), (std::vector<std::string>{"Rest from here", "Drive from here", "-", "Delete"}));
    EXPECT_TRUE(item(*m, "Rest from here").enabled);
    EXPECT_FALSE(item(*m, "Drive from here").enabled);
    EXPECT_EQ(t.band.pointPick, std::vector<int>{0}) << "the point became the pick";
    const std::size_t undo = t.state().undoStack.size();
    app::chooseBandItem(t.band, *m, app::BandCommand::Rest);
    ASSERT_EQ(t.points(kCutoff).size(), 3u);
    // Bit 0 of flags marks a rest point. Rest puts it right after the picked point, so the order
    // becomes Step 2, its rest point, Step 8.
    EXPECT_TRUE(t.points(kCutoff)[1].flags & 1);
    // The whole command is one undo step, although it changes the list of points.
    EXPECT_EQ(t.state().undoStack.size(), undo + 1);

    m = app::bandMenuAt(t.band, t.onBand(2, kCutoff, 2, 0.3));
    ASSERT_TRUE(m.has_value());
    EXPECT_FALSE(item(*m, "Rest from here").enabled);
    EXPECT_TRUE(item(*m, "Drive from here").enabled);
    app::chooseBandItem(t.band, *m, app::BandCommand::Drive);
    EXPECT_EQ(t.points(kCutoff).size(), 2u) << "the pair's rest point goes";

    // The place asked for below is on point 1, which is already in the pick. The pick therefore
    // stays {0, 1} instead of shrinking to that point, and with two points both Rest and Drive are
    // enabled.
    t.band.pickPoints(t.strip().bands[t.visible(2, kCutoff)], {0, 1});
    m = app::bandMenuAt(t.band, t.onBand(2, kCutoff, 8, 0.7));
    EXPECT_EQ(m->points, (std::vector<int>{0, 1}));
    EXPECT_TRUE(item(*m, "Rest from here").enabled);
    EXPECT_TRUE(item(*m, "Drive from here").enabled);
    app::chooseBandItem(t.band, *m, app::BandCommand::Delete);
    EXPECT_TRUE(t.points(kCutoff).empty());
}

TEST(BandMenu, ClearLaneOnAMoveBandKeepsItsSlot) {
    Rig t;
    t.state().move = 2;
    // The Lane of Move slot n sits at index 152 + n, and its target is stored one above the effect
    // number, so effect 6 is kept as 7.
    t.project().lanes[152 + 2].enabled = true;
    t.project().lanes[152 + 2].target = 6 + 1;  // GAIN
    int index = -1;
    ASSERT_TRUE(workspace::addPoint(t.project(), -1, 6, 32, index, 0.4f).changed);
    ASSERT_TRUE(workspace::addPoint(t.project(), -1, 6, 64, index, 0.6f).changed);
    std::optional<app::BandMenu> m = app::bandMenuAt(t.band, t.onChip(3, 6));
    ASSERT_TRUE(m.has_value());
    EXPECT_TRUE(item(*m, "Clear lane").enabled);
    app::chooseBandItem(t.band, *m, app::BandCommand::ClearLane);
    // Only the points go. On a Track band the same command removes the Lane itself, but here the
    // slot's target has to survive.
    EXPECT_EQ(t.project().lanes[152 + 2].count, 0);
    EXPECT_EQ(t.project().lanes[152 + 2].target, 7) << "the Move keeps its Lane";
}

TEST(BandMenu, SimplifyThinsAStraightLaneAndSaysSo) {
    Rig t;
    t.choose(2, kCutoff);
    // Nine points, one per Step, rise evenly by 0.05 from 0 to 0.4. They lie on a straight line,
    // so inner points can go without changing its shape.
    for (int i = 0; i <= 8; ++i) t.point(kCutoff, t.base() + 16 * i, 0.1f * float(i) / 2);
    std::optional<app::BandMenu> m = app::bandMenuAt(t.band, t.onChip(2, kCutoff));
    ASSERT_TRUE(m.has_value());
    app::chooseBandItem(t.band, *m, app::BandCommand::Simplify);
    EXPECT_LT(t.points(kCutoff).size(), 9u);
    EXPECT_EQ(t.owner.hints.back().text, "Simplified");
    EXPECT_EQ(t.owner.hints.back().kind, 2);
}

// The "+ Lane" menu.

std::vector<int> tags(const std::vector<app::LaneMenuItem>& items) {
    std::vector<int> out;
    for (const app::LaneMenuItem& i : items) {
        if (i.tag >= 0) out.push_back(i.tag);
        for (int t : tags(i.submenu)) out.push_back(t);
    }
    return out;
}

TEST(LaneAddMenu, TrackRowListsTheTargetsInUseThenOffersTheRestBySection) {
    Rig t;
    t.owner.addNote(0, 60);
    t.point(kLevel, 0, 0.5f);
    t.lock(0, 0, kResonance, 0.3f);
    t.choose(2, kCutoff);
    const app::LaneMenu m = app::laneAddMenu(t.state(), t.editing());
    ASSERT_GE(m.items.size(), 6u);
    EXPECT_EQ(m.title, "Lanes");
    EXPECT_EQ(m.items[0].title, "VELOCITY");
    EXPECT_EQ(m.items[0].tag, 0);
    EXPECT_FALSE(m.items[0].checked);
    // A tag is 512 plus the target for a band of kind 2. The targets in use run by number, 4, 5,
    // 6, whether a choice, a Lock or a Lane puts them there.
    EXPECT_EQ(m.items[1].tag, kCutoff + 512);
    EXPECT_TRUE(m.items[1].checked) << "the band shown now";
    EXPECT_EQ(m.items[2].tag, kResonance + 512);
    EXPECT_EQ(m.items[2].title, app::laneTitle(t.project(), 1, 2, kResonance) + "  locks");
    EXPECT_EQ(m.items[3].tag, kLevel + 512);
    EXPECT_EQ(m.items[3].title, app::laneTitle(t.project(), 1, 2, kLevel) + "  lane");
    EXPECT_TRUE(m.items[4].separator);
    EXPECT_EQ(m.items[5].title, "Add a Lane");
    EXPECT_FALSE(m.items[5].enabled);

    // Every offered target once, none already in use above, submenus titled by section in the
    // order of the parameter list.
    const std::vector<int> all = tags(m.items);
    // A set drops duplicates, so equal sizes prove that no tag occurs twice in the list and its
    // submenus together.
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size());
    ASSERT_GT(m.items.size(), 6u);
    std::vector<std::string> sections;
    for (const paramlist::Row& r : paramlist::rows(t.project(), 1)) {
        // Rows of one section are neighbours, so comparing with the last title is enough to list
        // each run once.
        if (sections.empty() || sections.back() != r.section) sections.push_back(r.section);
    }
    // Walks both lists forward only. Sections with nothing left to offer are skipped, while a
    // submenu out of order runs next off the end and fails.
    std::size_t next = 0;
    for (std::size_t i = 6; i < m.items.size(); ++i) {
        EXPECT_FALSE(m.items[i].submenu.empty()) << m.items[i].title;
        while (next < sections.size() && sections[next] != m.items[i].title) ++next;
        EXPECT_LT(next, sections.size()) << "submenu " << m.items[i].title << " out of the list's order";
        ++next;
        for (const app::LaneMenuItem& sub : m.items[i].submenu) {
            EXPECT_NE(sub.tag, kCutoff + 512);
            EXPECT_NE(sub.tag, kLevel + 512);
            EXPECT_NE(sub.tag, kResonance + 512);
        }
    }
}

TEST(LaneAddMenu, DrumsNeverOffersTheEngineTargets) {
    Rig t;
    t.owner.open(0);
    ASSERT_TRUE(t.roll.drums());
    const app::LaneMenu m = app::laneAddMenu(t.state(), t.editing());
    for (int tag : tags(m.items)) {
        // Tag 0 is VELOCITY and has no 512 offset. For the rest the lowest tag allowed is 516,
        // target 4, which keeps out targets 0 to 3.
        if (tag == 0) continue;
        EXPECT_GE(tag - 512, 4) << tag;
    }
}

TEST(LaneAddMenu, BusRowHasNoVelocityAndAFlatAddPart) {
    Rig t;
    t.state().bus = 2;
    t.choose(0, 0);
    t.point(automation::kFirstMasterTarget, 0, 0.5f);
    const app::LaneMenu m = app::laneAddMenu(t.state(), t.editing());
    ASSERT_GE(m.items.size(), 3u);
    EXPECT_EQ(m.items[0].tag, automation::kFirstMasterTarget + 512);
    // The suffix is two spaces and "lane", six characters.
    EXPECT_EQ(m.items[0].title.substr(m.items[0].title.size() - 6), "  lane");
    for (const app::LaneMenuItem& i : m.items) {
        EXPECT_NE(i.tag, 0);
        EXPECT_TRUE(i.submenu.empty());
    }
    EXPECT_TRUE(m.items[1].separator);
    EXPECT_EQ(m.items[2].title, "Add a Lane");
    EXPECT_GT(m.items.size(), 3u);
}

TEST(LaneAddMenu, ChoosingShowsTheStripAndTheBand) {
    Rig t;
    t.editing().stripVisible = false;
    // Tag 516 splits into kind 2 and target 4. The strip was hidden before, so choosing must also
    // show it.
    app::chooseLaneItem(t.owner, kCutoff + 512);
    EXPECT_TRUE(t.editing().stripVisible);
    EXPECT_EQ(t.editing().laneKind, 2);
    EXPECT_EQ(t.editing().laneTarget, kCutoff);
    app::chooseLaneItem(t.owner, 0);
    EXPECT_EQ(t.editing().laneKind, 0);
}

TEST(LaneAddMenu, TheButtonStandsInTheAddRowAndStopsAtEightLanes) {
    Rig t;
    t.strip().stripSet = 150;
    t.roll.setBounds(800, 500);
    app::LaneAddButton b = app::laneAddButton(t.strip());
    ASSERT_TRUE(b.shown);
    EXPECT_TRUE(b.enabled);
    EXPECT_DOUBLE_EQ(b.frame.x, 3);
    // The add row is 24 high, so a margin of 3 above and below leaves 18 for the button.
    EXPECT_DOUBLE_EQ(b.frame.y, t.strip().addRow.y + 3);
    EXPECT_DOUBLE_EQ(b.frame.width, 64);
    EXPECT_DOUBLE_EQ(b.frame.height, 18);
    EXPECT_EQ(b.tip, "+ Lane\nAdds a Lane: choose its target, or touch a knob.");
    // Targets 4 to 11 each get a point and with it a Lane of their own, which makes exactly eight.
    for (int target = 4; target < 12; ++target) t.point(target, 0, 0.5f);
    EXPECT_EQ(app::lanesInUse(t.project(), 1), 8);
    b = app::laneAddButton(t.strip());
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(b.tip, "+ Lane\nAll eight Lanes of this Track are in use.\nClear one to add another.");
    t.editing().stripVisible = false;
    EXPECT_FALSE(app::laneAddButton(t.strip()).shown);
}

}  // namespace band_menu_test
