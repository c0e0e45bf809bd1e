// The face's rows in step with the Project: which Track rows show, the open row's look, titles
// written only on change, the bus and Move titles and icons, and when the column asks for
// another layout.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>

#include "app/move_slots.h"
#include "app/surface_refresh.h"
#include "model/sendfx_names.h"
#include "sound/new_song.h"
#include "support/control_log.h"

namespace kelvo::app {
namespace surface_refresh_test {

// Remembers what was last written and counts title and icon writes. The getters return the stored
// text, so code that compares before writing sees its own earlier output. Titles start empty,
// which makes the first refresh a first fill.
struct SurfaceControl : test::ControlLog {
    std::string shownTitle, icon, label, shownTip;
    bool on = true;
    int titleWrites = 0, iconWrites = 0;
    void setTitle(const std::string& t) override {
        shownTitle = t;
        // Counts a write even when the text is the same, since a needless write is what the count
        // is there to reveal.
        ++titleWrites;
    }
    std::string title() const override { return shownTitle; }
    void setIconName(const std::string& k) override {
        icon = k;
        ++iconWrites;
    }
    std::string iconName() const override { return icon; }
    void setAccessibleLabel(const std::string& l) override { label = l; }
    void setEnabled(bool e) override { on = e; }
    void setTip(const std::string& t) override { shownTip = t; }
};

// Tracks, buses and Moves share one row index: Tracks start at 0, the others at kFirstBusRow and
// kFirstMoveRow. rowShown gives back the recorded state, so a test can set visibility by hand
// before a refresh.
struct SurfaceRowsRecord : SurfaceRows {
    std::array<bool, kRowCount> shown{}, selected{}, marked{};
    void setRowShown(int row, bool on) override { shown[std::size_t(row)] = on; }
    bool rowShown(int row) const override { return shown[std::size_t(row)]; }
    void setRowLook(int row, bool s, bool m) override {
        selected[std::size_t(row)] = s;
        marked[std::size_t(row)] = m;
    }
};

struct SurfaceRig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    // Owns the controls that the registry points to. A std::map does not move its elements when
    // others are added, so the addresses taken in add stay valid.
    std::map<int, SurfaceControl> made;
    ControlRegistry controls;
    SurfaceRowsRecord rows;
    SurfaceRig() {
        state->resetSelection();
        makeProject(state->project);
        // Tags are the base plus the index: 200 to 215 for Tracks, 216 to 218 for buses with the
        // Master last, 2800 to 2811 for Move slots. 913 is the Chord button.
        for (int i = 0; i < 16; ++i) add(200 + i);
        for (int b = 0; b < 3; ++b) add(216 + b);
        for (int s = 0; s < 12; ++s) add(2800 + s);
        add(913);
    }
    void add(int tag) { controls[tag] = &made[tag]; }
    // The result tells whether the column needs another layout.
    bool refresh() { return refreshSurface(*state, nullptr, controls, rows); }
    Project& song() { return state->project; }
};

}  // namespace surface_refresh_test

using namespace surface_refresh_test;

TEST(SurfaceRefresh, TrackRowsFollowTheTrackCount) {
    SurfaceRig rig;
    // The count is held to 1 through 16: a Project with no Tracks still shows one row, and 40
    // shows 16.
    for (const auto& [count, visible] : {std::pair{0, 1}, {3, 3}, {16, 16}, {40, 16}}) {
        rig.song().trackCount = std::uint8_t(count);
        rig.refresh();
        for (int i = 0; i < 16; ++i) EXPECT_EQ(rig.rows.shown[std::size_t(i)], i < visible) << count << " row " << i;
    }
}

TEST(SurfaceRefresh, TheOpenRowsLook) {
    SurfaceRig rig;
    rig.song().trackCount = 4;
    rig.state->track = 1;
    // One bit for each Track, lowest first: 0b1011 is Tracks 0, 1 and 3. Track 1 is the open one,
    // so 0 and 3 are left to be marked.
    rig.state->trackSelection = 0b1011;
    rig.refresh();
    EXPECT_TRUE(rig.rows.selected[1]);
    EXPECT_FALSE(rig.rows.marked[1]) << "the open Track is selected, not marked";
    EXPECT_TRUE(rig.rows.marked[0] && rig.rows.marked[3]);
    EXPECT_FALSE(rig.rows.marked[2]);

    // With a bus open no Track row is selected or marked, whatever the selection.
    rig.state->bus = 0;
    rig.refresh();
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(rig.rows.selected[std::size_t(i)] || rig.rows.marked[std::size_t(i)]);
    // Bus 0 takes the selected look in place of the Track, although state->track is still 1.
    EXPECT_TRUE(rig.rows.selected[kFirstBusRow]);

    // The Master is not selected while one of its Moves is open; the Move's row is.
    rig.state->bus = 2;
    rig.state->move = 3;
    rig.refresh();
    EXPECT_FALSE(rig.rows.selected[kFirstBusRow + 2]);
    EXPECT_TRUE(rig.rows.selected[kFirstMoveRow + 3]);
}

TEST(SurfaceRefresh, TitlesAreWrittenOnlyWhenTheyChange) {
    SurfaceRig rig;
    rig.song().tracks[0].name = {'L', 'E', 'A', 'D'};
    rig.song().tracks[0].kind = std::uint8_t(TrackKind::MELODIC);
    rig.song().tracks[1].kind = std::uint8_t(TrackKind::DRUMS);
    rig.refresh();
    // Taken after the first fill, so the second refresh is measured against it.
    const int writes = rig.made[200].titleWrites;
    EXPECT_EQ(rig.made[200].shownTitle, "LEAD");
    // The label counts Tracks from one, the index from zero.
    EXPECT_EQ(rig.made[200].label, "Track 1, LEAD, melodic");
    EXPECT_NE(rig.made[201].label.find(", drums"), std::string::npos);
    rig.refresh();
    EXPECT_EQ(rig.made[200].titleWrites, writes) << "nothing new, nothing written";

    // A name that is not valid UTF-8 reads "?".
    rig.song().tracks[0].name = {char(0xC3), char(0x28)};
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the name
    // cannot be decoded. Title and label both fall back to "?".
    rig.refresh();
    EXPECT_EQ(rig.made[200].shownTitle, "?");
    EXPECT_EQ(rig.made[200].label, "Track 1, ?, melodic");
}

// Going from an empty title to "MASTER" reports no layout change, nor does a refresh with nothing
// new. Replacing a title that was already there does.
TEST(SurfaceRefresh, BusTitlesAskForALayoutOnlyWhenAFilledTitleChanges) {
    SurfaceRig rig;
    EXPECT_FALSE(rig.refresh()) << "the first fill of the empty titles";
    EXPECT_EQ(rig.made[218].shownTitle, "MASTER");
    EXPECT_EQ(rig.made[218].label, "MASTER");
    EXPECT_FALSE(rig.refresh());
    rig.song().sends[0].type = std::uint8_t(FxType::CHORUS);
    EXPECT_TRUE(rig.refresh()) << "another type is another title, another width";
    EXPECT_EQ(rig.made[216].shownTitle, "I · CHORUS");
}

TEST(SurfaceRefresh, MoveRowsTitlesAndIcons) {
    SurfaceRig rig;
    // addMove needs a host to talk to; these tests have no use for its hints, so the calls do
    // nothing.
    struct Host : MoveHost {
        void hint(const std::string&, int, int) override {}
        void rollHint(const std::string&, int) override {}
        void beep() override {}
        void openMove(int) override {}
    } host;
    // The return value is the slot taken, so the new Move appears on tag 2800 + 0.
    ASSERT_EQ(addMove(*rig.state, host), 0);
    // The rows still hide slot 0: its visibility no longer matches its use.
    EXPECT_TRUE(rig.refresh());
    EXPECT_EQ(rig.made[2800].shownTitle, "LOWPASS");
    EXPECT_EQ(rig.made[2800].icon, "filter");
    EXPECT_EQ(rig.made[2801].shownTitle, "") << "an unused slot";
    // Does the layout's part by showing the row. Use and visibility then agree, and the next
    // refresh asks for nothing.
    rig.rows.shown[kFirstMoveRow] = true;
    EXPECT_FALSE(rig.refresh()) << "settled";

    // -1 is no known kind and gets the same icon as 12, so an unexpected value still shows
    // something.
    for (const auto& [kind, icon] : std::map<int, std::string>{
             {2, "loop"}, {3, "tape-reel"}, {7, "tornado"}, {11, "magic-wand"}, {12, "lightning"}, {-1, "lightning"}})
        EXPECT_EQ(moveIcon(kind), icon) << kind;
    rig.song().sends[1].type = 9;  // any other value reads as OFF
    // Kind 7 takes its title from the first send and kind 8 from the second. An OFF send has no
    // effect name to show, so its numeral is used: "II +" beside "DELAY +".
    EXPECT_EQ(moveKindTitle(rig.song(), 8), "II +");
    rig.song().sends[0].type = std::uint8_t(FxType::DELAY);
    EXPECT_EQ(moveKindTitle(rig.song(), 7), "DELAY +");
}

TEST(SurfaceRefresh, TheChordButtonIsOffOnDrums) {
    SurfaceRig rig;
    rig.song().trackCount = 2;
    rig.song().tracks[0].kind = std::uint8_t(TrackKind::MELODIC);
    rig.song().tracks[1].kind = std::uint8_t(TrackKind::DRUMS);
    // The button follows the open Track's kind. It starts enabled in the record, so the first
    // refresh has to switch it off, and opening the melodic Track has to restore both the state
    // and the tip.
    rig.state->track = 1;
    rig.refresh();
    EXPECT_FALSE(rig.made[913].on);
    EXPECT_EQ(rig.made[913].shownTip, kChordDrumsTip);
    rig.state->track = 0;
    rig.refresh();
    EXPECT_TRUE(rig.made[913].on);
    EXPECT_EQ(rig.made[913].shownTip, kChordTip);
}

}  // namespace kelvo::app
