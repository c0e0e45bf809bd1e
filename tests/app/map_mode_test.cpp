// Map mode: holding C maps the touched Macro, each turned knob becomes a target tuned to play the
// turned value at +100 %, and the whole session is one undo step; a mapped Macro rendered offline
// moves its target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quiet_hosts.h"
#include "app/macro_values.h"
#include "app/map_mode.h"
#include "files/offline_render.h"
#include "model/arena.h"
#include "model/perceptual.h"
#include "model/registry.h"
#include "model/validate.h"
#include "sound/knobs.h"
#include "sound/macros.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace map_mode_test {

// Map mode also hands this index to the host as the row of a touch, which the first test checks.
constexpr int kMelodic = 1;

int code(const char* key) { return knobs::codeOf(*param::find(key)); }

// Answers with the value really stored in the project, because map mode measures each turned knob
// from there.
struct Values : quiet::QuietMacroHost {
    ControllerState* state = nullptr;
    float ownValue(int c) const override { return knobs::trackValue(state->project, state->track, state->pad, c); }
};

// Records hints and the touches that start and end with a mapping session. recording and current
// are inputs: a test sets them to choose what map mode finds.
struct Host : MapHost {
    std::vector<std::pair<std::string, int>> hints;
    std::vector<std::pair<int, int>> touches, releases;
    int current = -1;
    bool recording = false;
    void mapHint(const std::string& text, int, int kind) override { hints.push_back({text, kind}); }
    void panelHint(const std::string& text, int kind) override { hints.push_back({text, kind}); }
    // The held position is not kept, only which Track and which target were touched.
    void setTouch(int row, int target, float) override { touches.push_back({row, target}); }
    void releaseTouch(int row, int target) override { releases.push_back({row, target}); }
    bool knobsRecording() const override { return recording; }
    int currentKnob() const override { return current; }
    void setCurrentKnob(int c) override { current = c; }
    void cancelRollGesture() override {}
    void refresh() override {}
};

// Map mode with real Macro values, without the parameter list; open stands in for the list's set
// of open tables. Map takes references to state, host, macros and open, so it must stay declared
// after them.
struct Rig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    Values values;
    MacroValues macros{*state, values};
    Host host;
    MacroOpen open;
    MapMode map{*state, host, macros, open};
    Rig() {
        state->resetSelection();
        makeProject(state->project);
        state->track = kMelodic;
        values.state = state.get();
    }
    Track& track() { return state->project.tracks[kMelodic]; }
    int add(const char* name, bool bipolar = false) {
        std::string why;
        const int m = macros::add(state->project, kMelodic, name, bipolar, 0, why);
        EXPECT_GE(m, 0) << why;
        return m;
    }
    // One knob turn as the parameter bridge makes it while mapping: one edit around the value.
    void turn(const char* key, float value) {
        // mapCode runs inside an edit that is already open. Each turn brings its own pair, so it
        // is up to map mode to fold many of them into one undo step.
        state->beginEdit();
        map.mapCode(code(key), value);
        state->endEdit();
    }
    // typing and modifiers keep their defaults; a test that needs them sets them on the returned
    // key.
    MapKey c(bool down, bool repeat = false) {
        MapKey k;
        k.key = MapKey::C;
        k.down = down;
        k.repeat = repeat;
        return k;
    }
};

TEST(MapMode, HoldCTurnCutoffReleaseMakesOneTargetAndOneUndoStep) {
    Rig rig;
    const int m = rig.add("BRIGHT");
    // The current knob decides which Macro C maps.
    rig.host.current = knobs::kFirstMacroCode + m;
    const float before = rig.track().cutoff;
    // Copied after the Macro is added, so one undo is expected to lead back to a project with
    // BRIGHT in it and no targets.
    const auto original = std::make_unique<Project>(rig.state->project);

    EXPECT_TRUE(rig.map.macroKey(rig.c(true)));
    ASSERT_TRUE(rig.map.mapping());
    // The Macro is held as a touched target, 176 plus its index, for the length of the session.
    // The release on letting go must name the same pair, or the Macro would stay held.
    EXPECT_EQ(rig.host.touches.back(), std::make_pair(kMelodic, 176 + m));
    EXPECT_EQ(rig.host.hints.back().first,
              "Map BRIGHT · turn knobs to where they belong at 100 % · let go of C to finish");
    EXPECT_TRUE(rig.map.macroKey(rig.c(true, true)));  // repeats do nothing further

    rig.turn("cutoff", 6000);
    rig.turn("cutoff", 8000);  // re-tunes the same target
    EXPECT_EQ(rig.track().cutoff, before) << "the value itself is never written";
    EXPECT_EQ(rig.track().macros[std::size_t(m)].targetCount, 1);

    EXPECT_TRUE(rig.map.macroKey(rig.c(false)));
    EXPECT_FALSE(rig.map.mapping());
    EXPECT_EQ(rig.host.releases.back(), std::make_pair(kMelodic, 176 + m));
    ASSERT_EQ(rig.track().macros[std::size_t(m)].targetCount, 1);
    const MacroTarget& target = rig.track().macros[std::size_t(m)].targets[0];
    EXPECT_EQ(target.param, param::find("cutoff")->id);
    // The target stores an amount, not a value. Offsetting the untouched cutoff by it must land on
    // the last turn, 8000, to within 0.1 %, that is 8.
    EXPECT_NEAR(perceptual::offset(*param::find("cutoff"), before, target.amount), 8000, 8000 * 1e-3);
    // Two turns, each in its own edit, still leave one step.
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    EXPECT_TRUE(rig.state->redoStack.empty());
    EXPECT_EQ(rig.host.hints.back(), std::make_pair(std::string("BRIGHT moves 1 parameter (+1)"), 2));
    EXPECT_TRUE(rig.open.count({kMelodic, "BRIGHT"})) << "its table opens";

    rig.state->projectUndo(false);
    // Compared byte for byte, so a mapping session must not leave any change to the project
    // outside its undo step.
    EXPECT_EQ(std::memcmp(&rig.state->project, original.get(), sizeof(Project)), 0);
}

TEST(MapMode, NothingTurnedLeavesTheHistoryAsItWasAndSaysNothingMapped) {
    Rig rig;
    const int m = rig.add("BRIGHT");
    // Puts one ordinary step in the history first, so the test can show that an empty session
    // neither adds a step nor removes an older one.
    rig.state->beginEdit();
    rig.track().resonance = 0.4f;
    rig.state->changed();
    rig.state->endEdit();
    ASSERT_EQ(rig.state->undoStack.size(), 1u);
    // Toggling starts the session and the same call below ends it, without any key.
    rig.map.toggleMap(m);
    rig.turn("cutoff", rig.track().cutoff);  // where it already plays: nothing to map
    rig.map.toggleMap(m);
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    EXPECT_EQ(rig.host.hints.back(), std::make_pair(std::string("BRIGHT: nothing mapped"), 0));
}

TEST(MapMode, ManyTurnsWhileMappingKeepOneSnapshotNotOnePerTurn) {
    Rig rig;
    const int m = rig.add("BRIGHT");
    // Five separate steps; resonance ends at 0.1 × 5 = 0.5, the value that must survive the undo
    // at the end.
    for (int i = 0; i < 5; ++i) {
        rig.state->beginEdit();
        rig.track().resonance = 0.1f * float(i + 1);
        rig.state->changed();
        rig.state->endEdit();
    }
    const std::size_t mark = rig.state->undoStack.size();
    rig.map.toggleMap(m);
    for (int i = 0; i < 300; ++i) {
        rig.turn("cutoff", 1000.0f + float(i) * 20);
        // Checked after each of the 300 turns and not only at the end, so a history that grows
        // during the session and is trimmed afterwards would fail.
        EXPECT_LE(rig.state->undoStack.size(), mark + 1) << i;
    }
    rig.map.endMap();
    EXPECT_EQ(rig.state->undoStack.size(), mark + 1);
    // One undo takes back all 300 turns, from 1000 up to 6980, and stops at the state before the
    // mapping.
    rig.state->projectUndo(false);
    EXPECT_EQ(rig.track().macros[std::size_t(m)].targetCount, 0);
    EXPECT_FLOAT_EQ(rig.track().resonance, 0.5f) << "the steps before the mapping stay";
}

TEST(MapMode, TurningAKnobBackRemovesItsTarget) {
    Rig rig;
    const int m = rig.add("BRIGHT");
    const float own = rig.track().cutoff;
    rig.map.toggleMap(m);
    rig.turn("cutoff", 9000);
    rig.turn("resonance", 0.9f);
    EXPECT_EQ(rig.track().macros[std::size_t(m)].targetCount, 2);
    // Back at its own value the knob needs no offset, so its target is removed instead of being
    // kept with amount 0. Resonance keeps its own.
    rig.turn("cutoff", own);
    EXPECT_EQ(rig.track().macros[std::size_t(m)].targetCount, 1);
    rig.map.endMap();
    // The count in brackets is the net change over the session: two targets made and one removed
    // give +1.
    EXPECT_EQ(rig.host.hints.back(), std::make_pair(std::string("BRIGHT moves 1 parameter (+1)"), 2));
}

TEST(MapMode, ABipolarTargetMirrorsItsWayDownAndKeepsASetApartOne) {
    Rig rig;
    const int m = rig.add("SWEEP", true);
    rig.map.toggleMap(m);
    rig.turn("resonance", 0.8f);
    const MacroTarget& t = rig.track().macros[std::size_t(m)].targets[0];
    // A fresh bipolar target goes as far down as it goes up.
    EXPECT_FLOAT_EQ(t.amountDown, -t.amount);
    rig.map.endMap();
    std::string why;
    // Mapping a parameter that already is a target updates the entry in place. The way down is now
    // 0.05, no longer the mirror of the amount.
    ASSERT_TRUE(macros::map(rig.state->project, kMelodic, m, *param::find("resonance"), 0, t.amount, 0.05f, 0, 1, why));
    rig.map.toggleMap(m);
    // Tuning again changes only the way up; a way down that was set apart must not be overwritten
    // by the mirror.
    rig.turn("resonance", 0.9f);
    rig.map.endMap();
    EXPECT_FLOAT_EQ(rig.track().macros[std::size_t(m)].targets[0].amountDown, 0.05f);
}

TEST(MapMode, RefusalsExplainThemselves) {
    Rig rig;
    const int a = rig.add("ONE");
    rig.add("TWO");
    // C with a knob that is no Macro and two Macros asks to touch one first.
    rig.host.current = code("cutoff");
    // The key counts as handled although no mapping starts, so it does not go on to mean something
    // else.
    EXPECT_TRUE(rig.map.macroKey(rig.c(true)));
    EXPECT_FALSE(rig.map.mapping());
    EXPECT_EQ(rig.host.hints.back().first, "Touch a Macro, then hold C and turn the knobs it should move");
    // C while typing, or with a modifier, is left alone.
    MapKey typing = rig.c(true);
    typing.typing = true;
    EXPECT_FALSE(rig.map.macroKey(typing));
    MapKey command = rig.c(true);
    command.modifiers = true;
    EXPECT_FALSE(rig.map.macroKey(command));

    rig.map.toggleMap(a);
    // Polyphony moves in steps, so it is refused by name and the session goes on.
    rig.turn("polyphony", 6);
    EXPECT_EQ(rig.host.hints.back().first,
              "POLYPHONY cannot be a Macro target · a Macro moves the sound's continuous values and the Sends");
    rig.state->beginEdit();
    // The Macro being mapped and any other Macro get different hints, because the first is held at
    // full and the second can never be a target.
    rig.map.mapCode(knobs::kFirstMacroCode + a, 0.5f);
    rig.state->endEdit();
    EXPECT_EQ(rig.host.hints.back().first, "ONE plays at 100 % while it maps · turn the knobs it should move");
    rig.state->beginEdit();
    rig.map.mapCode(knobs::kFirstMacroCode + 1, 0.5f);
    rig.state->endEdit();
    EXPECT_EQ(rig.host.hints.back().first, "A Macro cannot move another Macro");
    MapKey escape;
    escape.key = MapKey::Escape;
    EXPECT_TRUE(rig.map.macroKey(escape));
    EXPECT_FALSE(rig.map.mapping());
    // The refused turns each opened and closed an edit, yet none of them left a step.
    EXPECT_TRUE(rig.state->undoStack.empty());

    // Knob recording and a Draft session make it wait, snapshotting nothing.
    rig.host.recording = true;
    rig.map.toggleMap(a);
    EXPECT_FALSE(rig.map.mapping());
    EXPECT_EQ(rig.host.hints.back().first, "Map waits while \u25cf records knobs");
    rig.host.recording = false;
    rig.state->modeActive = true;
    rig.map.toggleMap(a);
    EXPECT_FALSE(rig.map.mapping());
    EXPECT_EQ(rig.host.hints.back().first, "Map waits for the Draft panel: close it first (its Draft goes in)");
    rig.state->modeActive = false;
    // A bus on screen has no Macros; a change of Track ends a running map.
    rig.map.toggleMap(a);
    ASSERT_TRUE(rig.map.mapping());
    rig.state->track = 2;
    // Setting the Track tells map mode nothing by itself; the session ends when check next
    // compares the Track with the one it began on.
    rig.map.check();
    EXPECT_FALSE(rig.map.mapping());
    // Bus 0 is a bus like the others. C is still taken, and answered with a hint.
    rig.state->bus = 0;
    EXPECT_TRUE(rig.map.macroKey(rig.c(true)));
    EXPECT_EQ(rig.host.hints.back().first, "Send effects and the Master have no Macros");
}

// With a single Macro there is nothing to choose, so C maps it even when the current knob is
// something else, and makes it the current knob.
TEST(MapMode, WithOneMacroCMapsIt) {
    Rig rig;
    rig.add("ONLY");
    rig.host.current = code("cutoff");
    EXPECT_TRUE(rig.map.macroKey(rig.c(true)));
    EXPECT_TRUE(rig.map.mapping());
    EXPECT_EQ(rig.host.current, knobs::kFirstMacroCode);
}

// The left channel of a render.
struct Capture : AudioSink {
    std::vector<float> left;
    void open(std::uint32_t, std::uint64_t) override {}
    void write(const float* l, const float*, std::uint32_t frames) override { left.insert(left.end(), l, l + frames); }
    void finish() override {}
    // How much of the signal is in its fast changes: the first difference against the level.
    double brightness() const {
        double level = 0, change = 0;
        for (std::size_t i = 1; i < left.size(); ++i) {
            level += double(left[i]) * left[i];
            change += double(left[i] - left[i - 1]) * (left[i] - left[i - 1]);
        }
        return level > 0 ? std::sqrt(change / level) : 0;
    }
};

TEST(MapMode, AMappedMacroRenderedOfflineMovesItsTarget) {
    Rig rig;
    Project& p = rig.state->project;
    // Counts and contents are both cleared, so the song holds nothing but the clip built below.
    p.clipCount = 0;
    p.noteCount = 0;
    p.patternCount = 0;
    p.patterns.fill(Pattern{});
    p.clips.fill(Clip{});
    p.notes.fill(PatternNote{});
    const int pattern = addPattern(p, kMelodic, 16);
    ASSERT_GE(pattern, 0);
    Note n;
    n.pitch = 48;
    n.velocity = 110;
    n.length = 256;
    // Four notes, on steps 0, 4, 8 and 12 of the 16.
    for (int s = 0; s < 16; s += 4) ASSERT_TRUE(setNote(p, kMelodic, pattern, s, 0, n));
    Clip clip;
    clip.track = kMelodic;
    clip.pattern = std::uint16_t(pattern);
    clip.length = 16;
    ASSERT_TRUE(addClip(p, clip));
    // Starts wide open, so that closing the filter to 250 is a large and audible way down, about
    // log2(250 / 12000) = −5.6 octaves.
    rig.track().cutoff = 12000;
    const int m = rig.add("DARK");

    rig.map.toggleMap(m);
    // Only the target's amount comes from this turn. The stored cutoff stays at 12000, so the
    // first render below still plays open.
    rig.turn("cutoff", 250);
    rig.map.toggleMap(m);
    ASSERT_EQ(rig.track().macros[std::size_t(m)].targetCount, 1);
    std::string why;
    ASSERT_TRUE(validateProject(p, why)) << why;

    Capture rest, turned;
    ASSERT_TRUE(renderSong(p, 1, rest, why, 0)) << why;
    // The only change between the two renders, so a difference in sound must come from the Macro.
    ASSERT_TRUE(macros::setValue(p, kMelodic, m, 1.0f));
    ASSERT_TRUE(renderSong(p, 1, turned, why, 0)) << why;
    // Both renders must hold sound. A silent second one has brightness 0 and would pass the
    // comparison below without proving anything.
    ASSERT_GT(rest.brightness(), 0);
    ASSERT_GT(turned.brightness(), 0);
    EXPECT_LT(turned.brightness(), rest.brightness() * 0.5)
        << "at +100 % the Macro closes the filter: " << turned.brightness() << " against " << rest.brightness();
}

}  // namespace map_mode_test
}  // namespace kelvo::app
