// Macro values and targets: what the Macros are worth now, which knobs they move and what those
// knobs play, how a Macro knob reads and takes a typed percentage, and how targets are named.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/macro_values.h"
#include "model/names.h"
#include "model/perceptual.h"
#include "model/registry.h"
#include "model/sound_rules.h"
#include "sound/knobs.h"
#include "sound/macros.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace macro_values_test {

// Track indices. The drum Track is the one whose knobs also depend on the current pad.
constexpr int kDrums = 0, kMelodic = 1;

// MacroValues takes knob codes in most calls, while a MacroTarget holds a parameter id; this turns
// a registry key into the code.
int code(const char* key) { return knobs::codeOf(*param::find(key)); }

// Plays the part of the running program: it can report one Macro as live, reads stored values from
// the project, and records what is set without writing it back.
struct Host : MacroHost {
    ControllerState* state = nullptr;
    // Macro m is live target 176 + m. With −1 the only match would be 175, just below the Macros,
    // so no Macro is live until a test chooses one.
    int liveMacro = -1;
    float livePosition = 0;
    std::vector<double> set;
    std::vector<std::string> hints;
    int beeps = 0, refreshes = 0;
    // Writes value only when it returns true; on false the caller has to fall back to the stored
    // value.
    bool liveValue(int target, float& value) const override {
        if (target != 176 + liveMacro) return false;
        value = livePosition;
        return true;
    }
    float ownValue(int c) const override { return knobs::trackValue(state->project, state->track, state->pad, c); }
    int parameterCode(int slot) const override { return knobs::kFirstMacroCode + slot; }
    // The position is recorded but never reaches the project. The caller must have begun an edit
    // first, which the gesture check enforces.
    void setParameter(int, double position) override {
        EXPECT_TRUE(state->gesture) << "inside one edit";
        set.push_back(position);
    }
    // The kind is put in front of the text, so "1Enter…" below means a hint of kind 1.
    void fieldHint(const std::string& text, int, int kind) override { hints.push_back(std::to_string(kind) + text); }
    void beep() override { ++beeps; }
    void refresh() override { ++refreshes; }
};

struct Rig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    Host host;
    MacroValues values{*state, host};
    Rig() {
        state->resetSelection();
        makeProject(state->project);
        state->track = kMelodic;
        // The host needs this pointer before it can answer ownValue or accept setParameter, so it
        // is set before any test body runs.
        host.state = state.get();
    }
    // Adds to the Track selected at that moment, so a test for drums must switch Track before
    // calling it. The value is stored as given, from −1 to 1 for a bipolar Macro and 0 to 1
    // otherwise.
    int add(const char* name, bool bipolar, float value) {
        std::string why;
        const int m = macros::add(state->project, state->track, name, bipolar, value, why);
        EXPECT_GE(m, 0) << why;
        return m;
    }
    void target(int macro, const char* key, int pad, float amount, float down) {
        std::string why;
        EXPECT_TRUE(macros::map(state->project, state->track, macro, *param::find(key), pad, amount, down, 0, 1, why))
            << why;
    }
};

TEST(MacroValues, ValuesNowComeFromTheLiveAnswerOrTheStoredValue) {
    Rig r;
    // With no Macros the result still has an entry for each slot, all zero.
    for (float v : r.values.macroValuesNow()) EXPECT_EQ(v, 0);
    r.add("ONE", false, 0.25f);
    r.add("TWO", true, -0.5f);
    r.add("THREE", false, 0.75f);
    // Only the second Macro is live, at the top of its travel, so its stored −0.5 is overridden
    // while ONE and THREE keep their stored values.
    r.host.liveMacro = 1;
    r.host.livePosition = 1.0f;
    const auto now = r.values.macroValuesNow();
    EXPECT_FLOAT_EQ(now[0], 0.25f);
    EXPECT_FLOAT_EQ(now[1], 1.0f) << "the live knob of a bipolar Macro at its top";
    EXPECT_FLOAT_EQ(now[2], 0.75f);
    for (int i = 3; i < kMaxMacros; ++i) EXPECT_EQ(now[std::size_t(i)], 0);
    // The host still reports the live knob, but it no longer counts once a bus is on screen.
    r.state->bus = 0;
    EXPECT_FLOAT_EQ(r.values.macroValuesNow()[1], -0.5f) << "a bus on screen: stored values";
}

TEST(MacroValues, ReadingsRoundHalvesAwayFromZeroAndSignOnlyBipolarValues) {
    Rig r;
    r.add("BI", true, 0);
    r.add("UNI", false, 0);
    struct Case {
        int macro;
        double position;
        const char* reading;
    };
    // A bipolar position p reads as 2p − 1: 0.75 gives +50 % and 0.25 gives −50 %, while the
    // middle reads 0 % with no sign. A unipolar 0.125 is 12.5 % and rounds to 13 %. Slot 5 holds
    // no Macro and reads as empty text.
    for (const Case& c : {Case{0, 0.5, "0 %"}, Case{0, 0.75, "+50 %"}, Case{0, 0.25, "−50 %"}, Case{0, 1.0, "+100 %"},
                          Case{1, 0.125, "13 %"}, Case{1, 0.0, "0 %"}, Case{1, 1.0, "100 %"}, Case{5, 0.5, ""}})
        EXPECT_EQ(r.values.macroReading(c.macro, c.position), c.reading) << c.macro << " at " << c.position;
}

TEST(MacroValues, TypedPercentagesSetTheKnobInOneEditOrRefuseWithTheRange) {
    Rig r;
    r.add("BI", true, 0);
    r.add("UNI", false, 0);
    // The true minus sign and the unit are both accepted. −0.3 on a bipolar Macro becomes the
    // position (−0.3 + 1) / 2 = 0.35. Field 800 belongs to BI and 801 to UNI.
    r.values.typeMacro(800, "−30 %");
    ASSERT_EQ(r.host.set.size(), 1u);
    EXPECT_NEAR(r.host.set[0], macros::toNormalized(true, -0.3f), 1e-6);
    r.values.typeMacro(801, " 30% ");
    EXPECT_NEAR(r.host.set.back(), 0.3, 1e-6);
    // A number out of range is clamped, not refused: 150 % becomes position 1.
    r.values.typeMacro(801, "150");
    EXPECT_NEAR(r.host.set.back(), 1.0, 1e-6) << "clamped to the Macro's range";
    const std::size_t made = r.host.set.size();
    // Empty text counts as leaving the field: it is redrawn, with no value set and no beep.
    r.values.typeMacro(801, "");
    EXPECT_EQ(r.host.set.size(), made);
    EXPECT_EQ(r.host.refreshes, 1);
    // The whole text must be a plain finite decimal, so trailing letters, hexadecimal, nan and an
    // overflowing exponent are each refused.
    for (const char* bad : {"abc", "12abc", "0x10", "nan", "1e999"}) r.values.typeMacro(800, bad);
    EXPECT_EQ(r.host.set.size(), made);
    // One beep for each of the five refused texts; neither the clamped number nor the empty text
    // added one.
    EXPECT_EQ(r.host.beeps, 5);
    EXPECT_EQ(r.host.hints.back(), "1Enter a percentage from −100 to +100");
    r.values.typeMacro(801, "x");
    EXPECT_EQ(r.host.hints.back(), "1Enter a percentage from 0 to 100");
    r.values.typeMacro(805, "10");
    EXPECT_EQ(r.host.set.size(), made) << "no Macro behind the field";
    EXPECT_TRUE(r.state->undoStack.empty()) << "the host wrote nothing, so no step stays";
}

TEST(MacroValues, OnlyContinuousSoundValuesOfATrackAreMappable) {
    Rig r;
    EXPECT_TRUE(r.values.mappable(code("cutoff")));
    // A Macro cannot be the target of a Macro. The two checks after it cover a code that is no
    // knob and a value that moves in steps.
    EXPECT_FALSE(r.values.mappable(knobs::kFirstMacroCode));
    EXPECT_FALSE(r.values.mappable(-1));
    EXPECT_FALSE(r.values.mappable(code("voice_mode")));
    r.state->bus = 1;
    EXPECT_FALSE(r.values.mappable(code("cutoff"))) << "a bus has no Macros";
}

TEST(MacroValues, APadKnobMatchesOnlyTargetsOfTheCurrentPad) {
    Rig r;
    // Must come before add and target, since both work on the selected Track.
    r.state->track = kDrums;
    const int m = r.add("KIT", false, 0.5f);
    r.target(m, "pad_decay", 2, 0.2f, NAN);
    r.state->pad = 2;
    // The result is a bit mask with bit m set for Macro m. The same knob on pad 3 gives 0, because
    // the target belongs to pad 2.
    EXPECT_EQ(r.values.macrosMoving(code("pad_decay")), 1u << m);
    r.state->pad = 3;
    EXPECT_EQ(r.values.macrosMoving(code("pad_decay")), 0u);
    // Starts at −1 so that the check below proves the call wrote it.
    int pad = -1;
    ASSERT_NE(r.values.macroTargetInfo(code("pad_decay"), &pad), nullptr);
    // This is the pad the knob stands for now, not the pad of an existing target: the Macro's
    // target is still on pad 2.
    EXPECT_EQ(pad, 3);
}

TEST(MacroValues, AMovedKnobPlaysItsOffsetAndMapModeShowsTheMappedMacroAtFull) {
    Rig r;
    const int m = r.add("SWEEP", true, -1.0f);
    // The ways up and down differ on purpose. At −100 % the offset is the down amount itself, −2,
    // and not the up amount with its sign turned.
    r.target(m, "cutoff", 0, 1.0f, -2.0f);
    const param::Info& cutoff = *param::find("cutoff");
    float own = 0, plays = 0;
    ASSERT_TRUE(r.values.macroLink(code("cutoff"), own, plays));
    EXPECT_FLOAT_EQ(own, knobs::trackValue(r.state->project, kMelodic, 0, code("cutoff")));
    EXPECT_FLOAT_EQ(plays, perceptual::offset(cutoff, own, -2.0f)) << "at −100 % the amountDown offset";
    // While mapping, the knob shows where the Macro's +100 % would put it. The stored Macro value
    // is still −1, so mapShows must ignore it.
    r.state->mapMacro = m;
    float shown = 0;
    ASSERT_TRUE(r.values.mapShows(code("cutoff"), shown));
    EXPECT_FLOAT_EQ(shown, perceptual::offset(cutoff, own, 1.0f));
    EXPECT_FALSE(r.values.macroLink(code("resonance"), own, plays)) << "no Macro moves it";
}

TEST(MacroValues, TargetsAreNamedByTheirEngineBusOrPad) {
    Rig r;
    MacroTarget t;
    // On a melodic Track the name depends on its synth engine; engine2 is index 1, counted from
    // zero.
    t.param = param::find("engine2")->id;
    EXPECT_EQ(r.values.macroTargetName(t), engineParamName(synthKindOf(r.state->project.tracks[kMelodic]), 1));
    t.param = param::find("send_2")->id;
    EXPECT_EQ(r.values.macroTargetName(t), r.state->sendName(1));
    t.param = param::find("pad_decay")->id;
    // Pads are stored from zero and shown from one, so pad 2 reads as P3.
    t.pad = 2;
    EXPECT_EQ(r.values.macroTargetName(t), "P3 DECAY");
    // t.pad is still 2 here, but cutoff is no pad value, so no pad appears in the name.
    t.param = param::find("cutoff")->id;
    EXPECT_EQ(r.values.macroTargetName(t), param::find("cutoff")->label);
    // An id the registry does not know gives a placeholder instead of a name.
    t.param = 9999;
    EXPECT_EQ(r.values.macroTargetName(t), "?");
    // Drums have no engine to ask for a name, so the same parameter falls back to its registry
    // label.
    r.state->track = kDrums;
    t.param = param::find("engine2")->id;
    EXPECT_EQ(r.values.macroTargetName(t), param::find("engine2")->label);
}

}  // namespace macro_values_test
}  // namespace kelvo::app
