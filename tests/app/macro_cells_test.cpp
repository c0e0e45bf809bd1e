// The Macros on the pin cells: which cells get a map glyph and a link mark, how captions make room
// beside them, the "+ Macro" button's state, the lit Macro and the screen picture of a Macro knob.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quiet_hosts.h"
#include "app/macro_cells.h"
#include "app/macro_values.h"
#include "display/core/display.h"
#include "model/registry.h"
#include "sound/knobs.h"
#include "sound/macros.h"
#include "sound/new_song.h"
#include "sound/paramlist.h"
#include "sound/pins.h"

namespace kelvo::app {
namespace macro_cells_test {

constexpr int kMelodic = 1;

// Holds a fresh project and the latest pins and grid. Members are built in the order they are
// declared, so state and host must stay above values, which is made from both.
struct CellsRig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    quiet::QuietMacroHost host;
    MacroValues values{*state, host};
    // The Track is chosen last, so neither call before it can change the choice.
    CellsRig() {
        state->resetSelection();
        makeProject(state->project);
        state->track = kMelodic;
    }
    Track& track() { return state->project.tracks[std::size_t(state->track)]; }
    // Returns the new Macro's index, which the tests use as its number. A function that returns a
    // value cannot use ASSERT, so a failed add is reported and the test goes on with a negative
    // index.
    int add(const std::string& name) {
        std::string why;
        const int m = macros::add(state->project, state->track, name, false, 0, why);
        EXPECT_GE(m, 0) << why;
        return m;
    }
    // Works only for codes with a registry entry. The ASSERT leaves this helper alone, not the
    // calling test, which runs on without the target.
    void target(int macro, int code) {
        std::string why;
        const param::Info* info = knobs::registryInfo(code);
        ASSERT_TRUE(info);
        EXPECT_TRUE(macros::map(state->project, state->track, macro, *info, 0, 0.3f, NAN, 0, 1, why)) << why;
    }
    // Resolves the pins and lays out the grid anew on each call, so a look taken after a change
    // shows that change. The input holds pointers to the slots and grid members, and tests read
    // those members afterwards: they always belong to the last look. The pins come first because
    // the grid needs one flag per pin.
    MacroCellsLook look(int glyphsMade = 0, int renaming = -1, bool threshold = false) {
        slots = resolvePins(*state);
        std::vector<bool> eq(slots.size(), false);
        grid = pinGrid(eq, 300);
        MacroCellsInput in;
        in.pins = &slots;
        in.grid = &grid;
        in.panelPins = int(slots.size());
        in.threshold = threshold;
        in.glyphsMade = glyphsMade;
        in.renaming = renaming;
        return macroCells(*state, values, in);
    }
    // Pinnable registry keys of the Track that no Macro names.
    std::vector<std::string> plainKeys() {
        // Keys keep the order of the parameter rows, and a key met twice is kept once, so tests
        // can take keys[0], keys[1] and so on as different pins.
        std::vector<std::string> keys;
        for (const paramlist::Row& row : paramlist::rows(state->project, state->track))
            if (row.code >= 1000 && pins::valid(track(), row.key) &&
                std::find(keys.begin(), keys.end(), row.key) == keys.end())
                keys.push_back(row.key);
        return keys;
    }
    std::vector<PinSlot> slots;
    PinGrid grid;
};

}  // namespace macro_cells_test

using namespace macro_cells_test;

TEST(MacroCells, GlyphsStandOnMacroPinsOnlyLitWhileTheirMacroMaps) {
    CellsRig r;
    const int a = r.add("AIR"), b = r.add("BODY");
    std::vector<std::string> keys = r.plainKeys();
    ASSERT_GE(keys.size(), 5u);
    // The Macros in cells 2 and 5.
    pins::Keys pinned{keys[0], keys[1], "AIR", keys[2], keys[3], "BODY"};
    pins::setKeys(r.track(), pinned);
    // Six pins but eight glyphs made: entries 6 and 7 have no pin and must come back hidden.
    MacroCellsLook look = r.look(8);
    ASSERT_EQ(look.glyphs.size(), 8u) << "one per glyph made, past the pins too";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(look.glyphs[std::size_t(i)].shown, i == 2 || i == 5) << i;
    EXPECT_EQ(look.glyphs[2].macro, a);
    EXPECT_EQ(look.glyphs[5].macro, b);
    const PinGrid::Cell& cell = r.grid.cells[5];
    // The glyph is 14 wide and starts 17 before the cell's right edge, which leaves a gap of 3
    // there, the same as at the top.
    EXPECT_EQ(look.glyphs[5].frame.x, cell.x + cell.width - 17);
    EXPECT_EQ(look.glyphs[5].frame.y, cell.y + 3);
    EXPECT_EQ(look.glyphs[5].frame.width, 14);
    EXPECT_EQ(look.glyphs[5].label, "Map BODY");
    EXPECT_EQ(look.glyphs[2].tip,
              "Map AIR\nClick, then turn knobs to make them its targets.\nOr hold [C] instead.\nClick again or [Esc] "
              "finishes.");
    EXPECT_FALSE(look.glyphs[2].lit);

    // While AIR maps its glyph is lit with the mapping text; BODY's keeps the other.
    r.state->mapMacro = a;
    // The Macro being mapped goes with a Track, so both fields are set for the Track on screen.
    r.state->mapTrack = r.state->track;
    // No glyphs are counted as made here, yet entries 2 and 5 are read: the look has to cover
    // every pin even then.
    look = r.look();
    EXPECT_TRUE(look.glyphs[2].lit);
    EXPECT_EQ(look.glyphs[2].tip, "Map AIR\nMapping: knobs turned now become its targets.\nClick or [Esc] finishes.");
    EXPECT_FALSE(look.glyphs[5].lit);
    // A search with rfind from position 0 can match only at the start, so this checks how the text
    // begins.
    EXPECT_EQ(look.glyphs[5].tip.rfind("Map BODY\nClick, then", 0), 0u);
    r.state->mapMacro = -1;

    // The name being edited in its cell hides that glyph alone; the threshold knob shows none.
    look = r.look(0, b);
    // The look is given the Macro's index, not its cell: b stands in cell 5.
    EXPECT_TRUE(look.glyphs[2].shown);
    EXPECT_FALSE(look.glyphs[5].shown);
    // AIR now stands in cell 0. The same pins are looked at with and without the threshold knob,
    // so only that flag can explain the difference.
    pins::setKeys(r.track(), pins::Keys{"AIR", keys[0]});
    EXPECT_FALSE(r.look(0, -1, true).glyphs[0].shown);
    EXPECT_TRUE(r.look().glyphs[0].shown);

    // After the pins change, stale glyphs hide; a bus on screen shows none.
    look = r.look(6);
    // Two pins remain: cell 1 holds a plain parameter, and entries 2 to 5 lie past the pins.
    for (int i = 1; i < 6; ++i) EXPECT_FALSE(look.glyphs[std::size_t(i)].shown) << i;
    r.state->bus = 0;
    look = r.look(6);
    for (const MapGlyphLook& g : look.glyphs) EXPECT_FALSE(g.shown);
    EXPECT_FALSE(showsAddMacro(*r.state));
}

TEST(MacroCells, APinAMacroMovesGetsTheLinkMarkAndItsCaptionMakesRoom) {
    CellsRig r;
    // The middle Pin is a parameter a Macro may move.
    std::vector<std::string> keys = r.plainKeys();
    // Moves the first mappable parameter to index 1. The row at keys[0] is left out so that
    // erasing cannot shift it, and the old entry goes before the new one is inserted, so that the
    // key is not pinned twice.
    for (const paramlist::Row& row : paramlist::rows(r.state->project, r.state->track))
        if (row.code >= 1000 && r.values.mappable(row.code) && row.key != keys[0]) {
            keys.erase(std::remove(keys.begin(), keys.end(), row.key), keys.end());
            keys.insert(keys.begin() + 1, row.key);
            break;
        }
    ASSERT_GE(keys.size(), 3u);
    pins::setKeys(r.track(), pins::Keys{keys[0], keys[1], keys[2]});
    MacroCellsLook look = r.look();
    EXPECT_EQ(look.links, (std::vector<bool>{false, false, false}));
    const int m = r.add("PUSH");
    // The code comes from the slots the look above resolved, so a look has to be taken before a
    // pin's code can be read.
    r.target(m, r.slots[1].code);
    look = r.look();
    EXPECT_EQ(look.links, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(look.crowded, (std::vector<bool>{false, true, false}));
    // The same pin loses the mark once no Macro moves it.
    ASSERT_TRUE(macros::unmap(r.state->project, r.state->track, m, *knobs::registryInfo(r.slots[1].code), 0));
    EXPECT_EQ(r.look().links, (std::vector<bool>{false, false, false}));

    // A caption beside the mark narrows only when its text would reach it.
    const PinGrid::Cell cell{10, 100, 80, 120};
    struct Case {
        bool crowded;
        double text;
        double x, width;
    };
    for (const Case& c : {Case{false, 200, 10, 80}, Case{true, 45, 10, 80}, Case{true, 46.5, 12, 61},
                          Case{true, 200, 12, 61}})
        EXPECT_EQ(std::pair(captionFrame(cell, c.crowded, c.text).x, captionFrame(cell, c.crowded, c.text).width),
                  std::pair(c.x, c.width))
            << c.crowded << " " << c.text;
    EXPECT_EQ(captionFrame(cell, false, 0).y, 106);
    EXPECT_EQ(captionFrame(cell, false, 0).height, 13);
    // The same subtraction gives 12 - 19 = -7 here, so the width has to stop at 0.
    EXPECT_EQ(captionFrame({0, 0, 12, 95}, true, 50).width, 0) << "never below nothing";
}

TEST(MacroCells, TheAddButtonIsDisabledAtSixteenMacros) {
    CellsRig r;
    EXPECT_TRUE(showsAddMacro(*r.state));
    EXPECT_FALSE(r.look().addFull);
    EXPECT_EQ(r.look().addTip,
              "+ Macro\nA new Macro for this sound, pinned and named at once.\n\u26d3 on its cell maps knobs to it.");
    // Each Macro gets its own name, M1 and up. The button counts as full on reaching the limit,
    // before a further add is tried.
    for (int i = 0; i < kMaxMacros; ++i) r.add(std::string("M").append(std::to_string(i + 1)));
    EXPECT_TRUE(r.look().addFull);
    EXPECT_EQ(r.look().addTip, "+ Macro\nA sound holds at most 16 Macros.\nRemove one to add another.");
    // Whether the button is shown is a separate matter from whether it is full: an opening mode
    // hides it.
    r.state->modeOpening = true;
    EXPECT_FALSE(showsAddMacro(*r.state));
}

TEST(MacroCells, TheLitMacroIsTheShownMacroKnobsOfThisSound) {
    CellsRig r;
    r.add("ONE");
    r.add("TWO");
    struct Case {
        int code, bus;
        bool opening;
        int lit;
    };
    // Macro knobs have the codes from 80 on, so 81 is the Macro with index 1, and 82 lights
    // nothing because the sound has only two. A registry parameter (1000 + id), no knob at all, a
    // bus on screen or an opening mode each give -1.
    for (const Case& c : {Case{80, -1, false, 0}, Case{81, -1, false, 1}, Case{82, -1, false, -1},
                          Case{1000 + param::find("cutoff")->id, -1, false, -1}, Case{-1, -1, false, -1},
                          Case{81, 0, false, -1}, Case{81, -1, true, -1}}) {
        // The state is shared by all the cases, so both fields are set each time and none leaks
        // into the next case.
        r.state->bus = c.bus;
        r.state->modeOpening = c.opening;
        EXPECT_EQ(litMacro(*r.state, c.code), c.lit) << c.code << " bus " << c.bus << " opening " << c.opening;
    }
}

TEST(MacroCells, AMacroKnobShowsThePictureThatInksMostOfItsTargets) {
    CellsRig r;
    const Project& p = r.state->project;
    const int t = r.state->track;
    // The sound's parameters grouped by the parameter picture that draws them.
    std::map<int, std::vector<int>> drawn;
    std::map<int, paramlist::Picture> pictures;
    for (const paramlist::Row& row : paramlist::rows(p, t)) {
        if (row.code < 1000) continue;
        const paramlist::Picture a = paramlist::picture(p, t, row.code);
        // Ink 0 means the picture does not draw this parameter. Dropping those keeps the inks used
        // below at 1 or more, as the shift by ink - 1 needs.
        if (!paramlist::parameterPicture(a) || paramlist::pictureInk(p, t, a, row.code) == 0) continue;
        // Page and variant are packed into one key: page 2, variant 1 gives 9. Keys stay distinct
        // as long as variants are below 4.
        std::vector<int>& codes = drawn[4 * a.page + a.variant];
        // A code listed twice would make one parameter look like two, and a1 and a2 could then be
        // the same target.
        if (std::find(codes.begin(), codes.end(), row.code) == codes.end()) codes.push_back(row.code);
        pictures[4 * a.page + a.variant] = a;
    }
    // Two pictures: the first with two of the targets, the second with one drawn nowhere else.
    int two = -1, one = -1;
    for (const auto& [key, codes] : drawn)
        if (codes.size() >= 2 && two < 0) two = key;
    // The other picture is usable only if its first parameter has no ink in the first one;
    // otherwise that target would count for both.
    for (const auto& [key, codes] : drawn)
        if (key != two && paramlist::pictureInk(p, t, pictures[two], codes[0]) == 0) one = key;
    ASSERT_GE(two, 0);
    ASSERT_GE(one, 0);
    const int a1 = drawn[two][0], a2 = drawn[two][1], b1 = drawn[one][0];
    // Neither a1 nor a2 may appear in the second picture, so the count is a clear two targets
    // against one and no tie can decide the result.
    ASSERT_EQ(paramlist::pictureInk(p, t, pictures[one], a1) + paramlist::pictureInk(p, t, pictures[one], a2), 0);

    EXPECT_FALSE(macroPicture(p, t, 0).found) << "no such Macro";
    const int m = r.add("WIDE");
    EXPECT_FALSE(macroPicture(p, t, m).found) << "no targets";
    EXPECT_EQ(macroPicture(p, t, m).moved, 0);
    // The lone target first: the picture of two still wins.
    r.target(m, b1);
    r.target(m, a1);
    r.target(m, a2);
    const MacroPicture shown = macroPicture(p, t, m);
    ASSERT_TRUE(shown.found);
    EXPECT_EQ(shown.picture, pictures[two]);
    // Ink k sets bit k - 1: inks 1 and 3 would give 1 + 4 = 5. The lone target adds no bit, since
    // this picture does not draw it.
    const int k1 = paramlist::pictureInk(p, t, pictures[two], a1), k2 = paramlist::pictureInk(p, t, pictures[two], a2);
    EXPECT_EQ(shown.moved, std::uint8_t((1u << (k1 - 1)) | (1u << (k2 - 1))));

    // Targets no parameter picture draws: the SOUND page, with the engine inks they move.
    const int e = r.add("MOTOR");
    const param::Info* engine2 = param::find("engine2");
    ASSERT_TRUE(engine2);
    const int ink = display::Display::engineInk(p, t, engine2->id);
    // Also guards the shift below, which would be negative for ink 0.
    ASSERT_GT(ink, 0);
    r.target(e, 1000 + engine2->id);
    const MacroPicture sound = macroPicture(p, t, e);
    // Not found does not mean nothing to show: the picture is the default one, but the moved bits
    // are still filled in and must be used.
    EXPECT_FALSE(sound.found);
    EXPECT_EQ(sound.picture, paramlist::Picture{});
    EXPECT_EQ(sound.moved, std::uint8_t(1u << (ink - 1)));
}

TEST(MacroCells, APinShowsTheMacroOfItsRowCode) {
    CellsRig r;
    r.add("ONE");
    r.add("TWO");
    std::vector<std::string> keys = r.plainKeys();
    // The Macros are pinned in the reverse of their own order, so a mix-up of cell and Macro index
    // would show.
    pins::setKeys(r.track(), pins::Keys{keys[0], "TWO", "ONE"});
    const std::vector<PinSlot> slots = resolvePins(*r.state);
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(macroOfPin(slots, 0), -1);
    EXPECT_EQ(macroOfPin(slots, 1), 1);
    EXPECT_EQ(macroOfPin(slots, 2), 0);
    // Cells outside the pins, on either side, give -1 just like a pin without a Macro.
    EXPECT_EQ(macroOfPin(slots, 3), -1);
    EXPECT_EQ(macroOfPin(slots, -1), -1);
    // The reverse lookup: Macro 0 is found in cell 2, and a Macro that no pin shows gives -1.
    EXPECT_EQ(pinShowingMacro(slots, 0), 2);
    EXPECT_EQ(pinShowingMacro(slots, 5), -1);
}

}  // namespace kelvo::app
