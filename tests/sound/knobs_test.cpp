// Knob codes: values and writes, targets, Lane mappings, recording into Lanes, passes and pulse.
#include "sound/knobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "edit/workspace.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/registry.h"
#include "sound/macros.h"

namespace kelvo {
namespace knobs_test {

// A missing key fails the test and yields -1 instead of dereferencing null, so the remaining
// checks still run.
int code(const char* key) {
    const param::Info* info = param::find(key);
    EXPECT_NE(info, nullptr) << key;
    return info != nullptr ? knobs::codeOf(*info) : -1;
}

std::unique_ptr<Project> project() {
    auto p = std::make_unique<Project>();
    for (auto& t : p->tracks) t = defaultTrack(TrackKind::MELODIC);
    p->tracks[1] = defaultTrack(TrackKind::DRUMS);
    return p;
}

// Only the second Macro is made bipolar (i == 1), which MacroKnobs relies on for code 81.
void addMacros(Project& p, int track, int n) {
    std::string message;
    for (int i = 0; i < n; ++i)
        ASSERT_GE(macros::add(p, track, std::string("M").append(std::to_string(i + 1)), i == 1, 0, message), 0) << message;
}

TEST(Knobs, RowsBehindCodes) {
    EXPECT_EQ(knobs::infoOf(11), param::find("cutoff"));
    EXPECT_EQ(knobs::infoOf(74), param::find("voice_mode"));
    EXPECT_EQ(knobs::infoOf(0), param::find("pad_pitch"));
    EXPECT_EQ(knobs::infoOf(code("drawbar_3")), param::find("drawbar_3"));
    EXPECT_EQ(knobs::registryInfo(11), nullptr) << "a panel code is no registry code";
    // Code 80 is a Macro knob, which has no registry row. 1000 + 65536 would turn into row 0 if
    // the index were cut to 16 bits.
    for (int none : {-1, 4, 20, 80, 95, 999, 1000 + 9999, 1000 + 65536})
        EXPECT_EQ(knobs::infoOf(none), nullptr) << none;
}

TEST(Knobs, WritesVoiceModeRoundedAndBounded) {
    auto p = project();
    struct Case {
        float value;
        int stored;
    } cases[] = {{2.6f, 3}, {-1, 0}, {7, 3}, {1.5f, 2}, {0.49f, 0}, {1e30f, 3}, {-1e30f, 0}};
    // Values round to the nearest whole mode and stay within 0..3: 2.6 gives 3, 0.49 gives 0. 1e30
    // does not fit an int, so it has to be bounded before the conversion, which C++ leaves
    // undefined for such input.
    for (const Case& c : cases) {
        knobs::setTrackValue(*p, 2, 0, 74, c.value);
        EXPECT_EQ(p->tracks[2].voiceMode, c.stored) << c.value;
        EXPECT_EQ(knobs::trackValue(*p, 2, 0, 74), static_cast<float>(c.stored));
    }
    knobs::setTrackValue(*p, 2, 0, 74, std::numeric_limits<float>::quiet_NaN());
    knobs::setTrackValue(*p, 2, 0, 11, std::numeric_limits<float>::infinity());
    EXPECT_EQ(p->tracks[2].voiceMode, 0);
    // Track{} stands for the untouched value, so this needs defaultTrack to leave a melodic
    // Track's cutoff at the plain one.
    EXPECT_EQ(p->tracks[2].cutoff, Track{}.cutoff) << "values that are not finite change nothing";
}

TEST(Knobs, PanelCodesStoreUnclampedRegistryCodesClamp) {
    auto p = project();
    // Two codes reach the same field under different rules: panel code 11 stores 50000 as given,
    // while the registry code stops at the row's max.
    knobs::setTrackValue(*p, 0, 0, 11, 50000);
    EXPECT_EQ(p->tracks[0].cutoff, 50000);
    knobs::setTrackValue(*p, 0, 0, code("cutoff"), 50000);
    EXPECT_EQ(p->tracks[0].cutoff, param::find("cutoff")->max);
    knobs::setTrackValue(*p, 1, 9, 0, 5);  // Pad clamped to 7
    EXPECT_EQ(p->tracks[1].drumPitch[7], 5);
    // Reads clamp the Pad as writes do: 99 becomes 7, where the 5 was just stored.
    EXPECT_EQ(knobs::trackValue(*p, 1, 99, 0), 5);
    knobs::setTrackValue(*p, 40, 0, 41, -0.5f);  // track clamped to 15
    EXPECT_EQ(p->tracks[15].pan, -0.5f);
    EXPECT_EQ(knobs::trackValue(*p, 3, 0, 500), 0) << "unassigned code";
}

TEST(Knobs, DrawbarAndFilterEnvelopeSwitches) {
    auto p = project();
    setSynthKind(p->tracks[0], SynthKind::ORGAN);
    p->tracks[0].drawbarCustom = 0;
    // Writing a single drawbar switches the Track to custom drawbars. Writing the engine's first
    // knob, through panel code 60 or through engine1, switches it back.
    knobs::setTrackValue(*p, 0, 0, code("drawbar_3"), 0.4f);
    EXPECT_EQ(p->tracks[0].drawbarCustom, 1);
    knobs::setTrackValue(*p, 0, 0, 60, 0.2f);
    EXPECT_EQ(p->tracks[0].drawbarCustom, 0);
    // Turns the custom drawbars on again, so the engine1 write has something to switch off.
    knobs::setTrackValue(*p, 0, 0, code("drawbar_8"), 0.4f);
    knobs::setTrackValue(*p, 0, 0, code("engine1"), 0.2f);
    EXPECT_EQ(p->tracks[0].drawbarCustom, 0);
    p->tracks[0].filterAdsr = 0;
    knobs::setTrackValue(*p, 0, 0, code("filter_decay"), 0.5f);
    EXPECT_EQ(p->tracks[0].filterAdsr, 1);
}

TEST(Knobs, MacroKnobs) {
    auto p = project();
    addMacros(*p, 0, 3);
    // Macro codes start at 80, so 81 is macros[1]. A bipolar Macro maps the knob's 0..1 to -1..1:
    // 0.25 * 2 - 1 = -0.5, and reading turns it back into 0.25.
    knobs::setTrackValue(*p, 0, 0, 81, 0.25f);  // Macro 2 is bipolar
    EXPECT_FLOAT_EQ(p->tracks[0].macros[1].value, -0.5f);
    EXPECT_FLOAT_EQ(knobs::trackValue(*p, 0, 0, 81), 0.25f);
    knobs::setTrackValue(*p, 0, 0, 80, 0.75f);
    EXPECT_FLOAT_EQ(p->tracks[0].macros[0].value, 0.75f);
    knobs::setTrackValue(*p, 0, 0, 83, 0.75f);  // no fourth Macro
    EXPECT_EQ(knobs::trackValue(*p, 0, 0, 83), 0);
    EXPECT_EQ(knobs::target(*p, 82, 0), 178);
    // Lowering the count is enough to retire the third Macro: code 82 loses its target though the
    // array itself is not touched.
    p->tracks[0].macroCount = 2;
    EXPECT_EQ(knobs::target(*p, 82, 0), -1);
}

TEST(Knobs, Targets) {
    auto p = project();
    // Rows 0 to 15 are Tracks, 16 and 17 the two sends and 18 the master; 19 and -1 are out of
    // range. The same knob can have a target on one row and -1 on another: fx1_return works on row
    // 16 but not on 17, cutoff on row 0 but not on the Drums row 1.
    struct Case {
        int code, row, want;
    } cases[] = {
        {15, 0, -1},
        {15, 1, -1},
        {60, 0, 0},
        {60, 1, -1},
        {42, 0, 8},
        {42, 1, 8},
        {11, 0, 4},
        {11, 1, -1},
        {75, 0, 19},
        {74, 0, -1},
        {0, 1, -1},
        {-1, 0, -1},
        {42, 19, -1},
        {42, -1, -1},
        {code("cutoff"), 0, 4},
        {code("cutoff"), 1, -1},
        {code("level"), 1, 6},
        {code("pad_level"), 1, -1},
        {code("bpm"), 0, -1},
        {code("comp_amount"), 18, 65},
        {code("cutoff"), 18, -1},
        {code("fx1_return"), 16, 80},
        {code("fx1_return"), 17, -1},
        {code("fx2_return"), 17, 121},
    };
    for (const Case& c : cases) EXPECT_EQ(knobs::target(*p, c.code, c.row), c.want) << c.code << " on " << c.row;
    EXPECT_EQ(knobs::lane(*p, 11, 0), (std::pair<int, int>{0, 4}));
}

TEST(Knobs, LaneValues) {
    // The first argument is a target, not a knob code: 11 is the Pad pitch here, whereas knob code
    // 11 is the cutoff. The range -24 to 24 gives (12 + 24) / 48 = 0.75.
    EXPECT_FLOAT_EQ(knobs::toLane(11, 12), 0.75f);
    EXPECT_FLOAT_EQ(knobs::fromLane(11, 0.75f), 12);
    EXPECT_FLOAT_EQ(knobs::toLane(11, 100), 1);
    EXPECT_FLOAT_EQ(knobs::toLane(0, 1.5f), 1);
    EXPECT_FLOAT_EQ(knobs::toLane(180, 0.3f), 0.3f);
    EXPECT_EQ(knobs::toLane(4, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(knobs::toLane(300, 1), 0) << "no row";
    const param::Info& cutoff = *param::find("cutoff");
    EXPECT_FLOAT_EQ(knobs::toLane(4, 1e9f), 1);
    EXPECT_NEAR(knobs::fromLane(4, knobs::toLane(4, 1000)), 1000, 0.5);
    EXPECT_FLOAT_EQ(knobs::fromLane(4, 2), cutoff.max);
    // Infinity does not count as a very large position: it gives the minimum, while the finite 2
    // is clamped to 1 and gives the maximum.
    EXPECT_FLOAT_EQ(knobs::fromLane(4, std::numeric_limits<float>::infinity()), cutoff.min);
    EXPECT_FLOAT_EQ(knobs::fromLane(0, -3), 0);
}

TEST(Knobs, RecordsSegmentsIntoLanes) {
    auto p = project();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A segment has to run forward from a step of at least 0, with finite steps and values. The
    // automationLane check after these calls shows that a refused segment creates no Lane.
    EXPECT_STREQ(knobs::record(*p, 0, 4, 8, 4, 0.1f, 0.9f).message, "Invalid recording segment");
    EXPECT_STREQ(knobs::record(*p, 0, 4, -1, 4, 0.1f, 0.9f).message, "Invalid recording segment");
    EXPECT_STREQ(knobs::record(*p, 0, 4, nan, 4, 0.1f, 0.9f).message, "Invalid recording segment");
    EXPECT_STREQ(knobs::record(*p, 0, 4, 0, 4, 0.1f, std::numeric_limits<float>::infinity()).message,
                 "Invalid recording segment");
    EXPECT_EQ(knobs::automationLane(*p, 0, 4), -1);

    const edit::Result r = knobs::record(*p, 0, 4, 4, 8, 0.25f, 0.75f);
    ASSERT_TRUE(r.ok && r.changed) << r.message;
    const int lane = knobs::automationLane(*p, 0, 4);
    ASSERT_GE(lane, 0);
    // The Lane stores its target one higher than the number passed in, 5 for target 4, so
    // comparing this field with a plain target number would be off by one.
    EXPECT_EQ(p->lanes[laneIndex(0, lane)].target, 5);
    // Step 6 is halfway between 4 and 8, so the value is 0.25 + 0.5 * (0.75 - 0.25) = 0.5. The end
    // value is read just before step 8, where the segment stops.
    EXPECT_NEAR(laneValueAt(*p, laneIndex(0, lane), 6), 0.5, 1e-3);
    EXPECT_NEAR(laneValueBefore(*p, laneIndex(0, lane), 8), 0.75, 1e-3);
    EXPECT_TRUE(knobs::record(*p, 0, 4, 10, 10, 0.5f, 0.5f).ok) << "a zero-length move goes to the Lane writer";
    EXPECT_EQ(knobs::automationLane(*p, 0, -1), -1);

    const edit::Result cleared = knobs::clearAutomation(*p, 0, 4);
    EXPECT_TRUE(cleared.ok && cleared.changed);
    EXPECT_EQ(knobs::automationLane(*p, 0, 4), -1);
    EXPECT_FALSE(knobs::record(*p, 1, 0, 0, 4, 0, 1).ok) << "other refusals of the Lane writer pass on";
}

TEST(Knobs, RecorderFollowsTheTransport) {
    // advance takes armed, held and the Transport. Its result reads as two bits: 1 starts a pass,
    // 2 ends one, 3 does both when the step jumps back, and 0 is no change. The Recorder remembers
    // the previous Transport, so the order of these calls matters.
    knobs::Recorder rec;
    const knobs::Transport stopped{.playing = false, .step = 0, .begin = 0};
    EXPECT_EQ(rec.advance(true, false, stopped), 0);
    EXPECT_EQ(rec.advance(true, false, {.playing = true, .step = 0.2, .begin = 0}), 1);
    EXPECT_EQ(rec.advance(true, false, {.playing = true, .step = 3, .begin = 0}), 0);
    EXPECT_EQ(rec.advance(true, true, {.playing = true, .step = 2.5, .begin = 0}), 0) << "held: no new cycle";
    EXPECT_EQ(rec.advance(true, false, {.playing = true, .step = 2.0, .begin = 0}), 3);
    EXPECT_EQ(rec.advance(true, false, {.playing = true, .step = 2.0, .begin = 0}), 0);
    EXPECT_EQ(rec.advance(true, false, stopped), 2);
    EXPECT_EQ(rec.advance(true, false, stopped), 0);
    EXPECT_FALSE(rec.on_);
    EXPECT_EQ(rec.advance(true, false, {.playing = true, .step = 4, .begin = 0}), 1);
    EXPECT_EQ(rec.advance(false, false, {.playing = true, .step = 5, .begin = 0}), 2) << "disarmed";
    // The Recorder keeps the latest Transport even on the call that ends the pass.
    EXPECT_EQ(rec.last_.step, 5);

    // From a stop, playback counts as a cycle start less than one step after begin: 16.5 - 16 =
    // 0.5 does, 17 - 16 = 1 does not. A step that falls back to 0 because playback stopped is no
    // cycle start either.
    EXPECT_TRUE(knobs::Recorder::cycleStart(stopped, {.playing = true, .step = 16.5, .begin = 16}));
    EXPECT_FALSE(knobs::Recorder::cycleStart(stopped, {.playing = true, .step = 17, .begin = 16}));
    EXPECT_FALSE(knobs::Recorder::cycleStart({.playing = true, .step = 3}, {.playing = false, .step = 0}));
}

TEST(Knobs, PulseOfTheRecordButton) {
    // A cycle lasts 4. The level peaks at 1 after 0.2, a twentieth of the cycle, then decays by
    // exp(-4x) while x runs from 0 to 1 over the rest. It ends near 0.509, which is also where the
    // next cycle begins, so the wrap makes no jump.
    const float low = static_cast<float>(0.5 + 0.5 * std::exp(-4.0));
    EXPECT_NEAR(knobs::pulse(0), low, 1e-6);
    EXPECT_NEAR(knobs::pulse(0.2), 1.0, 1e-6);
    EXPECT_NEAR(knobs::pulse(4), low, 1e-6);
    // Phase 2 / 4 = 0.5 lies (0.5 - 0.05) / 0.95, about 0.474, into the decay, which gives a level
    // of about 0.575.
    EXPECT_NEAR(knobs::pulse(2), 0.5 + 0.5 * std::exp(-4 * 0.45 / 0.95), 1e-6);
    EXPECT_NEAR(knobs::pulse(3.9999999), low, 1e-5) << "continuous where the phase wraps";
    // Negative times wrap into the cycle: -3.8 + 4 = 0.2, the peak.
    EXPECT_NEAR(knobs::pulse(-3.8), 1.0, 1e-5);
}

}  // namespace knobs_test
}  // namespace kelvo
