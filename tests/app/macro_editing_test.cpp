// Managing Macros and their table: names of new Macros, renaming, polarity, removing, and the
// table's fields with their texts in the target's unit.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quiet_hosts.h"
#include "app/macro_editing.h"
#include "app/macro_values.h"
#include "app/map_mode.h"
#include "app/parameter_list_model.h"
#include "model/registry.h"
#include "sound/knobs.h"
#include "sound/macros.h"
#include "sound/new_song.h"
#include "sound/pins.h"

namespace kelvo::app {
namespace macro_editing_test {

// Index into project.tracks. The Rig selects this Track and adds its Macros to the same one, so
// track() and the calls on editing refer to one Track throughout.
constexpr int kMelodic = 1;

// The key must be in the registry, because the pointer from find is dereferenced directly.
const param::Info& row(const char* key) { return *param::find(key); }

struct Values : quiet::QuietMacroHost {};
struct Map : quiet::QuietMapHost {};
struct Pins : quiet::QuietPinsHost {};
struct List : quiet::QuietListHost {
    // No Track has a preset here, so the list is built without one.
    const preset::Preset* trackPreset(const Track&) override { return nullptr; }
};

// Stands in for the screen: it answers from plain fields that a test can set beforehand, and
// records what the editing code asked for. The overrides with empty bodies are requests that no
// test here looks at.
struct Host : MacroEditHost {
    std::vector<std::pair<std::string, int>> hints;
    int beeps = 0, current = -1;
    // −2 means startRename has not been called. It differs from −1, which this host uses for no
    // pin and no current knob.
    int renameRow = -2, renamePin = -2;
    int pin = -1;
    // All four kinds of hint land in one list, so hints.back() is the latest whichever way it
    // came. The place a hint was meant for is dropped, so these tests cannot tell a Macro hint
    // from a field hint. In the checks below kind 1 goes with refusals and kind 2 with results.
    void macroHint(const std::string& t, int, int kind) override { hints.push_back({t, kind}); }
    void panelHint(const std::string& t, int kind) override { hints.push_back({t, kind}); }
    void searchHint(const std::string& t, int kind) override { hints.push_back({t, kind}); }
    void fieldHint(const std::string& t, int, int kind) override { hints.push_back({t, kind}); }
    void beep() override { ++beeps; }
    int currentKnob() const override { return current; }
    void setCurrentKnob(int c) override { current = c; }
    void startRename(int, int r, int p, const std::string&) override {
        renameRow = r;
        renamePin = p;
    }
    int pinShowing(int) const override { return pin; }
    void cancelRollGesture() override {}
    void endRename() override {}
    void refresh() override {}
};

// Wires the real list, map mode and Macro values to quiet hosts around one ControllerState.
// Members are constructed in the order they are declared, and later ones take references to
// earlier ones, so state must stay first and editing last.
struct Rig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    Values values;
    MacroValues macros{*state, values};
    Map mapHost;
    Pins pins;
    List listHost;
    ParameterList list{*state, listHost, pins, &macros};
    // Map mode receives the list's own set of open tables, not a second one, so a table opened by
    // either shows up for both.
    MapMode map{*state, mapHost, macros, list.macroOpen};
    Host host;
    MacroEditing editing{*state, host, list, map, macros};
    Rig() {
        state->resetSelection();
        makeProject(state->project);
        // The Track is set after the two calls that reset the selection and fill the project, so
        // that this choice is the one that stands.
        state->track = kMelodic;
    }
    Track& track() { return state->project.tracks[kMelodic]; }
    // Goes straight to macros::add and past MacroEditing, so it leaves no undo step and no hint.
    // That is why the tests can count steps from an empty undoStack. Returns the Macro's index.
    int add(const char* name, bool bipolar = false) {
        std::string why;
        const int m = macros::add(state->project, kMelodic, name, bipolar, 0, why);
        EXPECT_GE(m, 0) << why;
        return m;
    }
    // The list open with Macro m's table showing; the row of its first target.
    int tableRow(int m) {
        // An open table is remembered by Track and name, not by index. Renaming a Macro therefore
        // has to move its entry too.
        list.macroOpen.insert({kMelodic, macros::name(track(), m)});
        list.open = true;
        // The rows are read straight after this call, so the list and the table must already be
        // marked open.
        list.refreshList();
        for (int r = 0; r < int(list.rows.size()); ++r)
            if (list.rows[std::size_t(r)].kind == kMacroTargetRow && list.rows[std::size_t(r)].macro == m) return r;
        // No target row was found, as with a Macro that moves nothing; the caller must check
        // before using the result as an index.
        return -1;
    }
};

// MACRO1 and MACRO3 are taken, so the gap at 2 is filled rather than counting on to 4.
TEST(MacroEditing, ANewMacroTakesTheFirstFreeNumber) {
    Rig rig;
    EXPECT_EQ(rig.editing.freeName(), "MACRO1");
    rig.add("MACRO1");
    rig.add("MACRO3");
    EXPECT_EQ(rig.editing.freeName(), "MACRO2");
    rig.editing.addMacro();
    ASSERT_EQ(rig.track().macroCount, 3);
    // The number in the name is not the index: the new Macro goes behind MACRO1 (0) and MACRO3 (1)
    // and gets index 2, which is also what its knob code is built from.
    EXPECT_EQ(macros::name(rig.track(), 2), "MACRO2");
    EXPECT_TRUE(pins::pinned(rig.track(), "MACRO2"));
    EXPECT_TRUE(rig.list.macroOpen.count({kMelodic, "MACRO2"}));
    EXPECT_EQ(rig.host.current, knobs::kFirstMacroCode + 2);
    // Adding, pinning and opening the table make a single step together; the two Macros added
    // through the Rig made none.
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    // The rename starts at once, over its row in the list it opened.
    EXPECT_TRUE(rig.list.open);
    EXPECT_GE(rig.host.renameRow, 0);
    // The row handed to startRename is an index into list.rows as they stand after the add, so the
    // list has to be refreshed before the rename starts.
    EXPECT_EQ(rig.list.rows[std::size_t(rig.host.renameRow)].code, knobs::kFirstMacroCode + 2);
}

TEST(MacroEditing, AFullSoundAndABusRefuseANewMacro) {
    Rig rig;
    // Fills every slot with distinct names, M0, M1 and so on, up to kMaxMacros.
    for (int i = 0; i < kMaxMacros; ++i) rig.add(std::string("M").append(std::to_string(i)).c_str());
    rig.editing.addMacro();
    EXPECT_EQ(rig.host.hints.back(), std::make_pair(std::string("A sound holds at most 16 Macros"), 1));
    EXPECT_TRUE(rig.state->undoStack.empty());
    // The Track behind the bus still holds its full set of Macros, yet the hint is now the one
    // about buses: that check has to come before the one for a full sound.
    rig.state->bus = 1;
    rig.editing.addMacro();
    EXPECT_EQ(rig.host.hints.back(), std::make_pair(std::string("Send effects and the Master have no Macros"), 1));
}

// A rename field needs something to sit on, either a row in the list or a pin. With neither in
// view the call must refuse aloud instead of opening a field nowhere.
TEST(MacroEditing, RenamingAMacroTheSearchHidesIsRefusedWithAHint) {
    Rig rig;
    const int m = rig.add("BRIGHT");
    // BRIGHT does not match this search, so the open list has no row for it.
    rig.list.setSearch("resonance");
    rig.list.open = true;
    rig.editing.renameMacro(m);
    EXPECT_EQ(rig.host.renameRow, -2) << "no field opens";
    ASSERT_FALSE(rig.host.hints.empty());
    EXPECT_EQ(rig.host.hints.back(),
              std::make_pair(std::string("The search hides BRIGHT · clear it to rename the Macro"), 1));
    EXPECT_EQ(rig.host.beeps, 1);
    // A pin that shows it takes the field instead.
    rig.host.pin = 3;
    // The search is still set, so the pin alone makes this rename possible.
    rig.editing.renameMacro(m);
    EXPECT_EQ(rig.host.renamePin, 3);
}

TEST(MacroEditing, RenamingCarriesAnOpenTableAndRefusesATakenName) {
    Rig rig;
    const int m = rig.add("BRIGHT");
    rig.add("DARK");
    rig.list.macroOpen.insert({kMelodic, "BRIGHT"});
    // Typed in lower case, it still collides with DARK, because names are put into capitals before
    // they are compared. A refusal must leave the name, the open table and the history as they
    // were.
    rig.editing.finishRename(m, "dark");
    EXPECT_EQ(rig.host.beeps, 1);
    EXPECT_EQ(rig.host.hints.back().second, 1);
    EXPECT_EQ(rig.host.hints.back().first, "The sound already has a Macro named DARK");
    EXPECT_TRUE(rig.list.macroOpen.count({kMelodic, "BRIGHT"}));
    EXPECT_TRUE(rig.state->undoStack.empty());
    // An accepted name takes the table's entry along: SHINE is in the set and BRIGHT is gone. Had
    // the old key stayed, the table would close on renaming, and a later Macro called BRIGHT would
    // start with its table open.
    rig.editing.finishRename(m, "shine");
    EXPECT_EQ(macros::name(rig.track(), m), "SHINE");
    EXPECT_TRUE(rig.list.macroOpen.count({kMelodic, "SHINE"}));
    EXPECT_FALSE(rig.list.macroOpen.count({kMelodic, "BRIGHT"}));
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
}

TEST(MacroEditing, PolarityAndRemovalAreOneStepEach) {
    Rig rig;
    rig.add("ONE");
    rig.add("TWO");
    rig.add("THREE");
    // Choosing the polarity a Macro already has still shows the hint but must not add an undo
    // step.
    rig.editing.setBipolar(0, false);
    EXPECT_EQ(rig.host.hints.back(), std::make_pair(std::string("ONE is unipolar: 0 … 100 %"), 2));
    EXPECT_TRUE(rig.state->undoStack.empty()) << "already unipolar: no step";
    rig.editing.setBipolar(0, true);
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    EXPECT_EQ(rig.host.hints.back().first, "ONE is bipolar: −100 … +100 %, each target its own way down");

    rig.host.current = knobs::kFirstMacroCode;  // Macro 1's knob stays current when a later one goes
    rig.editing.removeMacro(2);
    EXPECT_EQ(rig.host.current, knobs::kFirstMacroCode);
    // Knob codes follow the index. With ONE removed, TWO slides from index 1 to 0, so the code
    // held here would name a different Macro or none. The current knob is therefore cleared,
    // whereas removing THREE, behind the current knob, left it alone.
    rig.host.current = knobs::kFirstMacroCode + 1;
    rig.editing.removeMacro(0);
    EXPECT_EQ(rig.host.current, -1);
    EXPECT_EQ(rig.track().macroCount, 1);
    EXPECT_EQ(rig.host.hints.back(), std::make_pair(std::string("Removed ONE with its Lanes and Locks"), 2));
    // One step for the change to bipolar and one for each removal; the call that changed nothing
    // added none.
    EXPECT_EQ(rig.state->undoStack.size(), 3u);
}

// An amount is stored in the parameter's own perceptual unit and shown as text. For attack it is a
// power of two: 1 shows as ×2 and −1 as ÷2. For resonance it is a fraction: 0.25 shows as +25 %.
// Zero carries no sign, and negative amounts are shown with a true minus sign, not a hyphen.
TEST(MacroEditing, AmountsReadAndShowInTheTargetsUnit) {
    struct Case {
        const char* key;
        float amount;
        const char* text;
    };
    for (const Case& c :
         {Case{"lfo_depth", 3, "+3 dB"}, Case{"lfo_depth", 0, "0 dB"}, Case{"cutoff", -0.5f, "−0.5 oct"},
          Case{"attack", 1, "×2"}, Case{"attack", -1, "÷2"}, Case{"resonance", 0.25f, "+25 %"}})
        EXPECT_EQ(amountText(c.amount, row(c.key)), c.text) << c.key << " " << c.amount;

    struct Typed {
        const char* key;
        const char* text;
        bool reads;
        float amount;
    };
    // Units may be left out or written in any case, but a wrong unit is refused. For attack the
    // number is a factor, so "2" gives log2(2) = 1, while 0 and −2 have no logarithm and are
    // refused. A comma works as the decimal point: "25,5" gives 25.5 / 100 = 0.255.
    for (const Typed& t : {Typed{"lfo_depth", "3", true, 3},       Typed{"lfo_depth", "+3", true, 3},
                           Typed{"lfo_depth", "3 dB", true, 3},    Typed{"lfo_depth", "3 db", true, 3},
                           Typed{"lfo_depth", "−2", true, -2},     Typed{"lfo_depth", "3 %", false, 0},
                           Typed{"attack", "2", true, 1},          Typed{"attack", "×2", true, 1},
                           Typed{"attack", "x2", true, 1},         Typed{"attack", "*2", true, 1},
                           Typed{"attack", "÷2", true, -1},        Typed{"attack", "/2", true, -1},
                           Typed{"attack", "0", false, 0},         Typed{"attack", "-2", false, 0},
                           Typed{"attack", "2×", false, 0},        Typed{"resonance", "25", true, 0.25f},
                           Typed{"resonance", "25%", true, 0.25f}, Typed{"resonance", "25,5", true, 0.255f},
                           Typed{"resonance", "abc", false, 0},    Typed{"resonance", "inf", false, 0}}) {
        // 99 is none of the expected amounts, so finding it afterwards shows that a refused text
        // left the output alone.
        float amount = 99;
        EXPECT_EQ(parseAmount(t.text, row(t.key), amount), t.reads) << t.key << " " << t.text;
        if (t.reads) EXPECT_NEAR(amount, t.amount, 1e-5) << t.key << " " << t.text;
        else EXPECT_EQ(amount, 99) << "nothing written for " << t.text;
    }
}

TEST(MacroEditing, WindowsReadAsFromToInPercent) {
    // A default target covers the Macro's whole travel.
    MacroTarget whole;
    EXPECT_EQ(windowText(whole), "0–100 %");
    // En dash, hyphen, two dots, the word "to" and em dash all separate the two ends, with or
    // without percent signs and spaces.
    for (const char* text : {"50–100", "50-100", "50..100", "50 to 100", "50 % – 100 %", "50—100"}) {
        float from = 0, to = 0;
        EXPECT_TRUE(parseWindow(text, from, to)) << text;
        EXPECT_FLOAT_EQ(from, 0.5f) << text;
        EXPECT_FLOAT_EQ(to, 1.0f) << text;
    }
    // Refused in turn: reversed, zero width, starting below 0, a single number, empty text,
    // letters, and an end above 100.
    for (const char* text : {"100–50", "50–50", "-10–50", "50", "", "a-b", "0-101"}) {
        // 7 lies outside the 0 to 1 range of a window, so it cannot be mistaken for a parsed
        // value.
        float from = 7, to = 7;
        EXPECT_FALSE(parseWindow(text, from, to)) << text;
        EXPECT_EQ(from, 7) << text;
    }
}

TEST(MacroEditing, TheTableReadsTypedAmountsAndWindowsAsOneStepEach) {
    Rig rig;
    const int m = rig.add("WOBBLE");
    std::string why;
    // The arguments after the parameter are pad, amount, the amount on the way down, and the
    // window from 0 to 1.
    ASSERT_TRUE(macros::map(rig.state->project, kMelodic, m, row("lfo_depth"), 0, 1, 0, 0, 1, why)) << why;
    const int r = rig.tableRow(m);
    ASSERT_GE(r, 0);
    // A table sits below its Macro's knob row as one head row followed by the targets, so the
    // first target is two rows below the knob.
    EXPECT_EQ(rig.list.rows[std::size_t(r - 1)].kind, kMacroHeadRow);
    EXPECT_EQ(rig.list.rows[std::size_t(r - 2)].code, knobs::kFirstMacroCode + m) << "right after its Macro's row";
    // A reference into the project, so each check below sees what the latest commit or arrow step
    // wrote.
    const MacroTarget& target = rig.track().macros[std::size_t(m)].targets[0];

    // Field 0 is the amount and field 2 the window.
    EXPECT_TRUE(rig.editing.commitField(r, 0, "3 db"));
    EXPECT_FLOAT_EQ(target.amount, 3);
    EXPECT_EQ(rig.editing.fieldText(r, 0), "+3 dB");
    EXPECT_TRUE(rig.editing.commitField(r, 2, "50 to 100"));
    EXPECT_FLOAT_EQ(target.from, 0.5f);
    EXPECT_FLOAT_EQ(target.to, 1);
    EXPECT_EQ(rig.editing.fieldText(r, 2), "50–100 %");
    EXPECT_EQ(rig.state->undoStack.size(), 2u);

    // A refused text returns false, beeps and hints with an example in the target's unit. The
    // stored values and the history stay untouched.
    EXPECT_FALSE(rig.editing.commitField(r, 0, "3 %"));
    EXPECT_EQ(rig.host.hints.back(), std::make_pair(std::string("Enter an amount in dB · e.g. +3 dB"), 1));
    EXPECT_FALSE(rig.editing.commitField(r, 2, "100–50"));
    EXPECT_EQ(rig.host.hints.back(), std::make_pair(std::string("Enter the window as FROM–TO in %, e.g. 50–100"), 1));
    EXPECT_EQ(rig.host.beeps, 2);
    EXPECT_EQ(rig.state->undoStack.size(), 2u);
    EXPECT_FLOAT_EQ(target.from, 0.5f);

    // Up on +3 dB gives +3.5, Shift-up then +6.5, each its own step; arrows in the window do nothing.
    EXPECT_TRUE(rig.editing.stepField(r, 0, true, false));
    EXPECT_FLOAT_EQ(target.amount, 3.5f);
    EXPECT_TRUE(rig.editing.stepField(r, 0, true, true));
    EXPECT_FLOAT_EQ(target.amount, 6.5f);
    // Two typed commits and two arrow steps.
    EXPECT_EQ(rig.state->undoStack.size(), 4u);
    EXPECT_FALSE(rig.editing.stepField(r, 2, true, false));
    // A stale row does nothing.
    EXPECT_FALSE(rig.editing.commitField(9999, 0, "1"));
    EXPECT_FALSE(rig.editing.stepField(9999, 0, true, false));
}

TEST(MacroEditing, TheTableKeyFollowsOpenTablesPolarityAndTargets) {
    Rig rig;
    const int m = rig.add("BRIGHT", true);
    std::string why;
    ASSERT_TRUE(macros::map(rig.state->project, kMelodic, m, row("cutoff"), 0, 0.5f, std::nanf(""), 0, 1, why)) << why;
    MacroOpen open{{kMelodic, "BRIGHT"}};
    // The parameter's id is taken from the registry, so the expected text stays right if ids are
    // renumbered. The key has to change whenever the table would show other rows.
    EXPECT_EQ(macroTableKey(*rig.state, open), "MBRIGHT+1" + std::to_string(row("cutoff").id) + ".0,;");
    // The same project with no table open: the plus after the name becomes a minus.
    EXPECT_EQ(macroTableKey(*rig.state, {}).substr(0, 9), "MBRIGHT-1");
    // 0 is a real bus, so a test for "a bus is showing" must include it. The key is then empty
    // even though the set still names BRIGHT.
    rig.state->bus = 0;
    EXPECT_EQ(macroTableKey(*rig.state, open), "");
}

TEST(MacroEditing, RemovingATargetNamesItInTheHint) {
    Rig rig;
    const int m = rig.add("BRIGHT");
    std::string why;
    ASSERT_TRUE(macros::map(rig.state->project, kMelodic, m, row("cutoff"), 0, 1, 0, 0, 1, why)) << why;
    // The second argument is the index among the Macro's targets, not a row of the list.
    rig.editing.unmapTarget(m, 0);
    EXPECT_EQ(rig.track().macros[std::size_t(m)].targetCount, 0);
    EXPECT_EQ(rig.host.hints.back(), std::make_pair(std::string("BRIGHT no longer moves CUTOFF"), 2));
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    rig.editing.unmapTarget(m, 0);  // gone: nothing
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
}

}  // namespace macro_editing_test
}  // namespace kelvo::app
