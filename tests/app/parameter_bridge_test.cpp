// The parameter bridge: the threshold knob, readings by code, which knobs may turn, where a turn
// goes, and resets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/parameter_bridge.h"
#include "model/arena.h"
#include "model/names.h"
#include "model/registry.h"
#include "sound/knob_locks.h"
#include "sound/knobs.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace parameter_bridge_test {

// Checks a ParameterBridge against a scripted host. BridgeFixture joins a fresh ControllerState,
// holding a new project with track 1 selected, to a recorder whose plain fields answer the
// bridge's questions. A test sets those fields, then turns, resets or reads a knob by number or by
// code. Results are read back from the project, from the bridge itself or from the lists in which
// the recorder keeps the calls it received. LockedNotes extends the fixture with two selected
// notes, so that a knob can stand for a range of values, and the last test compares both
// directions of the value curves with formulas of its own.
struct BridgeRecorder : BridgeHost {
    bool threshold = false, locks = false, draftMode = false;
    int panel = -1;
    bool map = false, recording = false;
    std::set<int> canMap;
    std::vector<std::pair<int, float>> mapped;
    // Claims knob 0 and no other, so a test can switch the threshold on and still see knob 2
    // behave as an ordinary knob.
    bool thresholdKnob(int knob) const override { return threshold && knob == 0; }
    // Ignores the knob number: whichever panel knob a test turns, it carries the code last stored
    // in `panel`. The tests use knob 2300 for this.
    int panelCode(int) const override { return panel; }
    bool mapping() const override { return map; }
    bool mappable(int code) const override { return canMap.count(code) != 0; }
    void mapCode(int code, float value) override { mapped.emplace_back(code, value); }
    bool knobsRecording() const override { return recording; }
    bool lockMode() const override { return locks; }
    bool modeActive() const override { return draftMode; }
    // What an idle controller answers: no caption of its own, no Draft knobs, no Map preview, no
    // Lock view, no held automation.
    std::string panelCaption(int) const override { return {}; }
    bool modeOpening() const override { return false; }
    bool phraseBusy() const override { return false; }
    int modeKnobCount() const override { return 0; }
    DraftKnob modeKnob(int) const override { return {}; }
    float modeKnobRaw(int) const override { return 0; }
    std::string modeReading(int, float) const override { return {}; }
    void setModeParameter(int index, double position) override { draftTurns.emplace_back(index, position); }
    // Goes through setModeParameter, so a reset is recorded in draftTurns as a turn to 0.5.
    void resetModeKnob(int index) override { setModeParameter(index, 0.5); }
    bool mapShows(int, float&) const override { return false; }
    bool lockView(int, float&) const override { return false; }
    void writeKnobLocks(int code, float value) override { lockWrites.emplace_back(code, value); }
    bool liveValue(int, float&) const override { return false; }
    bool liveKnob(int, float) override { return false; }
    void touchScreen(int code) override { touched.push_back(code); }
    std::string macroReading(int, float) const override { return {}; }
    std::vector<std::pair<int, double>> draftTurns;
    std::vector<std::pair<int, float>> lockWrites;
    std::vector<int> touched;
};

struct BridgeFixture {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    BridgeRecorder host;
    // Members are initialized in declaration order and this one dereferences `state`, so `state`
    // and `host` must stay declared above it.
    ParameterBridge bridge{*state, host};
    BridgeFixture() {
        state->resetSelection();
        makeProject(state->project);
        state->track = 1;  // a melodic track; track 0 is the Drums
    }
};

TEST(ParameterBridge, ThresholdKnob) {
    BridgeFixture f;
    f.host.threshold = true;
    f.bridge.setParameter(0, 0);
    // Position 0 is a special case: it jumps to -90, which reads as OFF, while the rest of the
    // travel runs from -60 to 0 dB.
    EXPECT_EQ(f.bridge.recordThreshold, -90);
    EXPECT_EQ(f.bridge.parameterReading(0), "OFF");
    EXPECT_EQ(f.bridge.parameter(0), 0);
    // Just above the off position the line starts: -60 + 0.001 × 60 = -59.94, inside the 0.1
    // tolerance around -60.
    f.bridge.setParameter(0, 0.001);
    EXPECT_NEAR(f.bridge.recordThreshold, -60, 0.1);
    // A position beyond 1 stops at the top of the range, 0 dB.
    f.bridge.setParameter(0, 1.5);
    EXPECT_EQ(f.bridge.recordThreshold, 0);
    f.bridge.resetParameter(0);
    EXPECT_EQ(f.bridge.recordThreshold, -40);
    EXPECT_EQ(f.bridge.parameterReading(0), "-40 dB");
    // The default's place on the line: (-40 + 60) / 60 = 1/3.
    EXPECT_NEAR(f.bridge.parameter(0), 1.0 / 3, 1e-6);
    EXPECT_EQ(f.bridge.parameterName(0), "THRESHOLD");
    EXPECT_TRUE(f.bridge.parameterEnabled(0));
    EXPECT_EQ(f.state->editRevision, 1u) << "the threshold is not the song";
}

TEST(ParameterBridge, ReadingsByCode) {
    struct Case {
        int code;
        double value;
        const char* text;
    };
    // The values are in the parameter's own unit, not knob positions: 0.25 on code 13 is a quarter
    // of a second and reads in milliseconds. Code 74 picks a name from a list, and 9, which lies
    // past its end, reads as the last name.
    const Case cases[] = {{0, 7, "+7 st"},         {11, 440, "440 Hz"},    {13, 0.25, "250 ms"}, {18, 1.5, "1.50 Hz"},
                          {30, 0.25, "0.25 beat"}, {41, -0.5, "-50"},      {74, 0, "Poly"},      {74, 2, "Legato"},
                          {74, 3, "Poly legato"},  {74, 9, "Poly legato"}, {75, 1.5, "1.5 s"},   {77, 0.25, "+25 %"},
                          {12, 0.5, "50 %"},       {61, 0.3, "30 %"}};
    BridgeFixture f;
    for (const Case& c : cases) EXPECT_EQ(f.bridge.rawReading(c.code, c.value), c.text) << c.code;
    EXPECT_EQ(f.bridge.reading(74, 3), "Poly legato");
}

TEST(ParameterBridge, ASendWhoseEffectIsOffCannotTurn) {
    BridgeFixture f;
    f.host.panel = 42;
    EXPECT_TRUE(f.bridge.parameterEnabled(2300));
    // Code 42 is the knob of send 0. The same knob was enabled one line earlier, so the send's
    // type alone makes the difference.
    f.state->project.sends[0].type = 6;
    EXPECT_FALSE(f.bridge.parameterEnabled(2300));
    // Taken after the direct write to the send, so the comparison below covers just the refused
    // turn.
    const int before = int(f.state->editRevision);
    f.bridge.setParameter(2300, 0.9);
    EXPECT_EQ(int(f.state->editRevision), before) << "a disabled knob ignores the turn";
}

TEST(ParameterBridge, ATurnWritesTheTrackAndResetGoesBackToTheDefault) {
    BridgeFixture f;
    const param::Info* row = param::find("cutoff");
    ASSERT_NE(row, nullptr);
    // The code is looked up from the registry row, so the test keeps working if the numbering of
    // codes changes.
    f.host.panel = knobs::codeOf(*row);
    const float before = knobs::trackValue(f.state->project, 1, 0, f.host.panel);
    f.bridge.setParameter(2300, 0.1);
    // The position comes back from the value stored on the track, through the curve and its
    // inverse, hence a tolerance instead of equality.
    EXPECT_NEAR(f.bridge.parameter(2300), 0.1, 1e-3);
    EXPECT_NE(knobs::trackValue(f.state->project, 1, 0, f.host.panel), before);
    EXPECT_TRUE(f.state->dirty);
    f.bridge.resetParameter(2300);
    // The allowance grows with the value because the cutoff may be large: for a value of 1000 it
    // is 1000 × 0.001 + 0.0001 = 1.0001.
    EXPECT_NEAR(knobs::trackValue(f.state->project, 1, 0, f.host.panel), before, std::abs(before) * 1e-3 + 1e-4);
}

TEST(ParameterBridge, MapModeTakesOnlyMappableKnobsAndLeavesTheTrack) {
    BridgeFixture f;
    const param::Info* row = param::find("cutoff");
    ASSERT_NE(row, nullptr);
    const int cutoff = knobs::codeOf(*row);
    f.host.panel = cutoff;
    f.host.map = true;
    f.state->mapMacro = 2;
    // Nothing is in canMap yet, so Map mode refuses a knob that could be turned outside it.
    EXPECT_FALSE(f.bridge.parameterEnabled(2300));
    f.host.canMap.insert(cutoff);
    EXPECT_TRUE(f.bridge.parameterEnabled(2300));
    const float before = knobs::trackValue(f.state->project, 1, 0, cutoff);
    // In Map mode the turn goes to the host's mapCode in place of the track, so the track's value
    // must be exactly what it was.
    f.bridge.setParameter(2300, 0.2);
    ASSERT_EQ(f.host.mapped.size(), 1u);
    EXPECT_EQ(f.host.mapped[0].first, cutoff);
    EXPECT_EQ(knobs::trackValue(f.state->project, 1, 0, cutoff), before);
    // 82 was not added to canMap. The knob is enabled because mapMacro is 2 and 82 is that Macro's
    // own code, an exception to the rule tested above.
    f.host.panel = 82;
    EXPECT_TRUE(f.bridge.parameterEnabled(2300)) << "the mapped Macro's own knob";
}

TEST(ParameterBridge, RecordingKnobsWithoutALaneCannotTurn) {
    BridgeFixture f;
    f.host.panel = 12345;  // no automation target
    f.host.recording = true;
    EXPECT_FALSE(f.bridge.parameterEnabled(2300));
    f.host.recording = false;
    // The code is the same as before; with recording off, the missing automation target no longer
    // blocks the knob.
    EXPECT_TRUE(f.bridge.parameterEnabled(2300));
}

TEST(ParameterBridge, MacrosElevenToFourteenReadTheirOwnValue) {
    // Codes 90..93 are also what the Draft knobs map to; a Macro there must not read as a Draft knob.
    BridgeFixture f;
    f.host.panel = 91;
    knobs::setTrackValue(f.state->project, 1, 0, 91, 0.7f);
    // The recorder answers 0 for the raw value of a Draft knob, so a read sent that way would miss
    // the 0.7 stored on the track.
    EXPECT_NEAR(f.bridge.rawValue(91), knobs::trackValue(f.state->project, 1, 0, 91), 1e-6);
}

TEST(ParameterBridge, CaptionsByCode) {
    BridgeFixture f;
    const param::Info* row = param::find("cutoff");
    ASSERT_NE(row, nullptr);
    f.host.panel = knobs::codeOf(*row);
    EXPECT_EQ(f.bridge.parameterName(2300), row->label);
    f.host.panel = -1;
    EXPECT_EQ(f.bridge.parameterName(2300), "");
    f.host.panel = 42;
    // A send knob takes its caption from the state's name for that send, not from a fixed label.
    EXPECT_EQ(f.bridge.parameterName(2300), f.state->sendName(0));
    f.host.panel = 60;
    // Code 60 is engine parameter 0, so its caption depends on the synth kind of the selected
    // track.
    EXPECT_EQ(f.bridge.parameterName(2300), engineParamName(synthKindOf(f.state->project.tracks[1]), 0));
}

TEST(ParameterBridge, DraftKnobsFollowTheirSession) {
    EXPECT_NEAR(draftPosition({"A", 0, 10, false}, 2.5f), 0.25, 1e-9);
    // With the last field true the position is logarithmic: log(4) / log(16) = 0.5, where a
    // straight line would give 3 / 15 = 0.2.
    EXPECT_NEAR(draftPosition({"B", 1, 16, true}, 4), 0.5, 1e-9);
    // Equal ends leave no span to divide by, and the position is 0.
    EXPECT_EQ(draftPosition({"C", 1, 1, false}, 1), 0);
    BridgeFixture f;
    EXPECT_FALSE(f.bridge.parameterEnabled(2500)) << "no Draft mode";
    EXPECT_EQ(f.bridge.parameterCode(2501), 91);
}

// Two selected notes of the open Pattern with their own Locks on knob `knob`'s code.
struct LockedNotes : BridgeFixture {
    int knob = -1, code = -1, pattern = -1;
    // Leaves the fixture with an open Pattern on the selected track, the knob that carries the
    // code of `key`, and notes at steps 0 and 4, both selected and still without Locks. `key` must
    // exist in the registry, since the lookup is dereferenced directly.
    explicit LockedNotes(const char* key) {
        pattern = state->openPattern();
        if (pattern < 0) {
            pattern = addPattern(state->project, state->track, 16);
            Clip clip;
            clip.track = static_cast<std::uint8_t>(state->track);
            clip.pattern = static_cast<std::uint16_t>(pattern);
            clip.length = 16;
            // The checks here are EXPECT because GoogleTest's ASSERT macros return from the
            // function and cannot be used in a constructor.
            EXPECT_TRUE(addClip(state->project, clip));
            // The Clip places the new Pattern on the track, and asking again confirms that the
            // state now finds it open.
            pattern = state->openPattern();
        }
        EXPECT_GE(pattern, 0);
        code = knobs::codeOf(*param::find(key));
        for (int k = 0; k < 64 && knob < 0; ++k)
            if (bridge.parameterCode(k) == code) knob = k;
        EXPECT_GE(knob, 0) << key;
        Note n;
        n.pitch = 60;
        n.velocity = 100;
        for (int step : {0, 4}) {
            EXPECT_TRUE(setNote(state->project, state->track, pattern, step, 0, n));
            // The selection has one bit per slot, with kSlotsPerStep bits to a step, so this marks
            // slot 0 of the step, the slot the note was written to.
            state->editor.state.selected.set(std::size_t(step * kSlotsPerStep));
        }
    }
    void lock(int step, float value) {
        EXPECT_TRUE(knobs::setNoteLock(state->project, state->track, pattern, step, 0, code,
                                       knobs::lockKind(state->project, code, state->track), value)
                        .ok);
    }
};

TEST(ParameterBridge, LockRangeShowsOnlyWhileLocksDifferAndKnobsWriteLocks) {
    LockedNotes f("cutoff");
    double low = -1, high = -1;
    f.host.locks = true;
    EXPECT_FALSE(f.bridge.parameterRange(f.knob, low, high)) << "both notes at the Track's value";
    // The higher value goes on the earlier note, so low and high must come from comparing values
    // and not from the order of the notes.
    f.lock(0, 2000);
    f.lock(4, 500);
    ASSERT_TRUE(f.bridge.parameterRange(f.knob, low, high));
    EXPECT_NEAR(low, f.bridge.normalize(f.code, 500), 1e-4);
    EXPECT_NEAR(high, f.bridge.normalize(f.code, 2000), 1e-4);
    EXPECT_LT(low, high);
    EXPECT_EQ(f.bridge.parameterReading(f.knob), f.bridge.lockRangeReading(f.knob));

    // The Locks stay on the notes; turning lock mode off is enough to hide the range and empty its
    // reading.
    f.host.locks = false;
    EXPECT_FALSE(f.bridge.parameterRange(f.knob, low, high));
    EXPECT_EQ(f.bridge.lockRangeReading(f.knob), "");
    f.host.locks = true;
    // Bit 0 is slot 0 of step 0, so the note at step 4 remains the whole selection.
    f.state->editor.state.selected.reset(0);
    EXPECT_FALSE(f.bridge.parameterRange(f.knob, low, high)) << "one selected note has no range";
}

TEST(ParameterBridge, LockRangeReadingShowsASharedUnitOnce) {
    LockedNotes f("cutoff");
    f.host.locks = true;
    f.lock(0, 800);
    f.lock(4, 300);
    EXPECT_EQ(f.bridge.lockRangeReading(f.knob), "300–800 Hz");
    // Replaces the 800 at step 0. The ends now read in Hz and kHz, so each must carry its own
    // unit.
    f.lock(0, 8000);
    EXPECT_EQ(f.bridge.lockRangeReading(f.knob), "300 Hz–8.00 kHz");
}

TEST(ParameterBridge, TopKnobsShowNoLockRangeInADraftModeOrAsTheThreshold) {
    LockedNotes f("cutoff");
    ASSERT_EQ(f.knob, 2) << "the cutoff is a top knob";
    f.host.locks = true;
    f.lock(0, 2000);
    f.lock(4, 500);
    double low, high;
    ASSERT_TRUE(f.bridge.parameterRange(f.knob, low, high));
    f.host.draftMode = true;
    EXPECT_FALSE(f.bridge.parameterRange(f.knob, low, high));
    f.host.draftMode = false;
    f.host.threshold = true;  // the recorder's threshold knob is knob 0
    EXPECT_TRUE(f.bridge.parameterRange(f.knob, low, high));
}

// Every own code below the registry's against its curve, written out from the table of curves:
// log curves, the whole semitones and voice modes, the bipolar and 0..5 lines, and plain 0..1.
TEST(ParameterBridge, OwnCodesFollowTheirCurves) {
    struct Curve {
        int code;
        enum { LINE, LOG, WHOLE } kind;
        double low, high;
        bool floored;  // raised to the bottom before the logarithm
    };
    const Curve curves[] = {
        {0, Curve::WHOLE, -24, 24, false}, {11, Curve::LOG, 20, 20000, false}, {13, Curve::LOG, 0.001, 5, false},
        {14, Curve::LOG, 0.01, 5, false},  {16, Curve::LOG, 0.01, 8, false},   {17, Curve::LINE, -1, 1, false},
        {18, Curve::LOG, 0.01, 30, false}, {41, Curve::LINE, -1, 1, false},    {70, Curve::LOG, 0.001, 5, true},
        {71, Curve::LOG, 0.01, 5, true},   {73, Curve::LOG, 0.01, 8, true},    {74, Curve::WHOLE, 0, 3, false},
        {75, Curve::LINE, 0, 5, false},    {77, Curve::LINE, -1, 1, false},
    };
    // A code without a row in the table falls back to the plain line from 0 to 1, so new codes
    // below the registry's are held to that unless they get a row.
    auto curveOf = [&](int code) {
        for (const Curve& c : curves)
            if (c.code == code) return c;
        return Curve{code, Curve::LINE, 0, 1, false};
    };
    BridgeFixture f;
    // 0.5 and 0.51 lie on either side of rounding decisions: on code 74, 0.5 × 3 = 1.5 rounds to
    // 2, and on code 0, -24 + 0.51 × 48 = 0.48 rounds to 0.
    const double positions[] = {0, 0.01, 0.25, 0.5, 0.51, 0.75, 1};
    for (int code = 0; code < knobs::kFirstRegistryCode; ++code) {
        const Curve c = curveOf(code);
        for (double n : positions) {
            double v = c.kind == Curve::LOG ? c.low * std::pow(c.high / c.low, n) : c.low + n * (c.high - c.low);
            if (c.kind == Curve::WHOLE) v = std::round(v);
            // The relative part allows for float precision at large values such as 20000; the
            // absolute part keeps the check usable where the value is 0.
            EXPECT_NEAR(f.bridge.denormalize(code, n), v, std::abs(v) * 1e-5 + 1e-6) << "code " << code << " at " << n;
            // Back to the position: whole values land on their own position.
            const double back =
                c.kind == Curve::LOG ? std::log(v / c.low) / std::log(c.high / c.low) : (v - c.low) / (c.high - c.low);
            // The way back starts from the rounded value, not from n: code 74 at 0.25 gives 0.75,
            // rounded to 1, whose position is 1/3.
            EXPECT_NEAR(f.bridge.normalize(code, float(v)), back, 1e-5) << "code " << code << " of " << v;
        }
        if (c.floored) {
            // The logarithm of 0 has no finite value, so these codes must lift it to the bottom of
            // the range first, which is position 0.
            EXPECT_EQ(f.bridge.normalize(code, 0), 0) << "code " << code << " reads 0 as its bottom";
        }
    }
    // The figures the curves are known by.
    EXPECT_FLOAT_EQ(f.bridge.denormalize(70, 1), 5);
    EXPECT_FLOAT_EQ(f.bridge.denormalize(73, 1), 8);
    EXPECT_FLOAT_EQ(f.bridge.denormalize(75, 1), 5);
    EXPECT_FLOAT_EQ(f.bridge.denormalize(77, 0), -1);
    EXPECT_FLOAT_EQ(f.bridge.denormalize(0, 0.51), 0);
    // The middle of a log curve is the geometric mean of its ends: 20 × √1000 = 632.46.
    EXPECT_NEAR(f.bridge.denormalize(11, 0.5), 632.46, 0.01);
    // 2.5 / 0.001 = 2500, and the divisor is the natural logarithm of 5 / 0.001 = 5000, so the
    // position is about 0.919.
    EXPECT_NEAR(f.bridge.normalize(70, 2.5f), std::log(2500.0) / 8.517193191416238, 1e-6)
        << "a time above 1 s keeps its place on the knob";
}

}  // namespace parameter_bridge_test
}  // namespace kelvo::app
