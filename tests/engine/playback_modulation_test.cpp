// Playback modulation: Lanes against the playhead, cursors, lane maps, touches, the switch and the
// order in which the sources win.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "edit/lane_points.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/playback_modulation.h"
#include "engine/track_params.h"
#include "engine_harness.h"
#include "model/names.h"
#include "model/registry.h"
#include "model/targets.h"
#include "support/alloc_counter.h"

namespace kelvo {
namespace playback_modulation_test {

using test::Renderer;

constexpr int kCutoff = 4, kLevel = 6, kPitch = 11, kDrive = 12, kEngine1 = 0;

// Lane `lane` plays `target` through points at `times` (Steps) with `values` (NaN: a gap point).
void laneOf(Project& p, int lane, int target, const std::vector<double>& times, const std::vector<double>& values) {
    ASSERT_TRUE(automation::setBreakpoints(p, lane, times.data(), values.data(), int(times.size())));
    p.lanes[lane].target = std::uint8_t(target + 1);
}

// An Engine playing `p`, its transport standing at `position` Steps.
struct Rig {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(48000);
    Renderer renderer{*engine, 256};

    explicit Rig(const Project& p) {
        EXPECT_TRUE(engine->submitProject(p));
        renderer.drain();
    }
    EngineState& s() { return engine->state(); }
    void place(double position) {
        s().transport.step = std::int32_t(std::floor(position));
        s().transport.stepPhase = position - std::floor(position);
        s().transport.ended = false;
    }
    // A new render call at the standing position: drain and full evaluation.
    void evaluateAt(double position) {
        place(position);
        renderer.drain();
    }
};

// A value as a Lane point stores it, in 1/65535.
float stored(double v) { return float(std::lround(v * 65535)) / 65535.0f; }
float unitsOf(int target, float n) { return param::fromNormalized(*automation::targetInfo(target), n); }
float laneUnits(int target, double v) { return unitsOf(target, stored(v)); }

TEST(LanePlayback, InterpolatesBetweenPointsAndHoldsOutside) {
    auto p = std::make_unique<Project>();
    laneOf(*p, 0, kCutoff, {0, 16}, {0, 1});  // times 0 and 256
    Rig rig(*p);
    struct Case {
        double position;
        float value;
    };
    for (const Case c :
         {Case{0, 0}, Case{4, 0.25f}, Case{8, 0.5f}, Case{15.9375, 0.99609375f}, Case{16, 1}, Case{20, 1}}) {
        rig.place(c.position);
        EXPECT_NEAR(lanePlaybackValue(rig.s(), 0, 0.3f), c.value, 1e-6) << "at " << c.position;
    }
}

TEST(LanePlayback, GapPointsHoldTheValueBeforeThemAndThenGiveNothing) {
    auto p = std::make_unique<Project>();
    // Time 64 at full value, a gap point at 128, a point again at 192.
    laneOf(*p, 0, kDrive, {4, 8, 12}, {1, NAN, 0.5});
    Rig rig(*p);
    ASSERT_EQ(p->lanePoints[p->lanes[0].first + 1].flags & 1, 1);
    for (const double at : {2.0, 4.0, 6.0, 7.99}) {
        rig.place(at);
        EXPECT_FLOAT_EQ(lanePlaybackValue(rig.s(), 0, 0), 1.0f) << "no slope into the gap point, at " << at;
    }
    for (const double at : {8.0, 10.0, 11.99}) {
        rig.place(at);
        EXPECT_TRUE(std::isnan(lanePlaybackValue(rig.s(), 0, 0))) << "inside the gap, at " << at;
    }
    rig.place(13);
    EXPECT_FLOAT_EQ(lanePlaybackValue(rig.s(), 0, 0), stored(0.5));

    // The target falls back to the Track's value inside the gap.
    rig.evaluateAt(9);
    EXPECT_TRUE(std::isnan(rig.s().playback[0].automation[kDrive]));
    EXPECT_FLOAT_EQ(trackValue(rig.s(), 0, kDrive, 0.125f), 0.125f);
    rig.evaluateAt(5);
    EXPECT_FLOAT_EQ(trackValue(rig.s(), 0, kDrive, 0.125f), unitsOf(kDrive, 1.0f));
}

TEST(LanePlayback, EmptyLanesGiveTheFallbackAndPointsAtOneTimeJump) {
    auto p = std::make_unique<Project>();
    laneOf(*p, 1, kCutoff, {0, 4, 4, 8}, {0, 0.2, 0.8, 1});
    Rig rig(*p);
    rig.place(4);
    EXPECT_NEAR(lanePlaybackValue(rig.s(), 1, 0), 0.8f, 1e-4) << "the later point holds at the jump";
    rig.place(3.999);
    EXPECT_NEAR(lanePlaybackValue(rig.s(), 1, 0), 0.2f * 3.999f / 4.0f, 1e-4);
    EXPECT_FLOAT_EQ(lanePlaybackValue(rig.s(), 2, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(lanePlaybackValue(rig.s(), 2, 7.0f), 1.0f) << "fallback clamped";
    EXPECT_FLOAT_EQ(lanePlaybackValue(rig.s(), 2, -3.0f), 0.0f);
    EXPECT_TRUE(std::isnan(lanePlaybackValue(rig.s(), 164, 0.5f)));
}

// The value by a plain scan of the points, to check the cursors against.
float referenceValue(const Project& p, int lane, double position) {
    const AutomationLane& l = p.lanes[lane];
    const double at = 16 * position;
    int c = l.first - 1;
    for (int i = l.first; i < l.first + l.count; ++i)
        if (at >= p.lanePoints[i].time) c = i;
    const auto v = [&](int i) { return float(p.lanePoints[i].value) / 65535.0f; };
    const auto gap = [&](int i) { return (p.lanePoints[i].flags & 1) != 0; };
    if (c < l.first) return gap(l.first) ? NAN : v(l.first);
    if (c == l.first + l.count - 1) return gap(c) ? NAN : v(c);
    if (gap(c)) return NAN;
    if (gap(c + 1)) return v(c);
    const double r = (at - p.lanePoints[c].time) / double(p.lanePoints[c + 1].time - p.lanePoints[c].time);
    return v(c) + (v(c + 1) - v(c)) * float(r);
}

TEST(LanePlayback, CursorsScanForwardAndSearchAfterJumps) {
    auto p = std::make_unique<Project>();
    std::mt19937 random(7);
    std::vector<double> times, values;
    double t = 0.5;
    for (int i = 0; i < 60; ++i) {
        t += (random() % 4) * 0.25;  // some points share a time
        times.push_back(t);
        values.push_back(random() % 7 == 0 ? NAN : (random() % 1000) / 999.0);
    }
    laneOf(*p, 3, kCutoff, times, values);
    Rig rig(*p);
    const Project& q = rig.s().project();
    const int first = q.lanes[3].first;

    // Playing forward the cursor moves point by point.
    int last = first - 1;
    for (double at = 0; at < t + 2; at += 0.0625) {
        rig.place(at);
        const float got = lanePlaybackValue(rig.s(), 3, 0);
        const float want = referenceValue(q, 3, at);
        ASSERT_TRUE(std::isnan(want) ? std::isnan(got) : std::fabs(got - want) < 1e-6) << "at " << at;
        const int cursor = rig.s().laneCursors[3];
        ASSERT_GE(cursor, last);
        ASSERT_TRUE(cursor == first - 1 || q.lanePoints[cursor].time <= 16 * at);
        last = cursor;
    }
    EXPECT_EQ(last, first + q.lanes[3].count - 1);

    // Jumps in any order, and cursors that point anywhere, find the same values.
    for (int i = 0; i < 400; ++i) {
        const double at = (random() % 4000) / 4000.0 * (t + 3) - 1;
        if (i % 5 == 0) rig.s().laneCursors[3] = std::int32_t(random() % 200) - 50;
        rig.place(std::max(at, 0.0));
        const float got = lanePlaybackValue(rig.s(), 3, 0);
        const float want = referenceValue(q, 3, std::max(at, 0.0));
        ASSERT_TRUE(std::isnan(want) ? std::isnan(got) : std::fabs(got - want) < 1e-6) << "jump to " << at;
    }
}

// The same float, bit for bit (every NaN alike).
bool sameValue(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The playhead as the engine reads it, in Steps.
double playheadOf(const EngineState& s) { return playheadPosition(s.transport); }

struct SegmentCase {
    const char* name;
    std::vector<double> positions;  // Steps, in the order played
};

class KeptSegments : public testing::TestWithParam<SegmentCase> {};

// Points with ramps, a hold into a gap point, a gap and points sharing a time; each value read
// where the cursor's kept segment may answer must be the one the plain scan gives, bit for bit.
TEST_P(KeptSegments, GiveTheScannedValues) {
    auto p = std::make_unique<Project>();
    laneOf(*p, 5, kCutoff, {1, 2.5, 3, 3, 4.25, 5, 6, 7.5}, {0.2, 0.9, 0.4, 0.1, NAN, 0.6, 0.3, 0.8});
    Rig rig(*p);
    const Project& q = rig.s().project();
    for (const double position : GetParam().positions) {
        rig.place(position);
        const float got = lanePlaybackValue(rig.s(), 5, 0);
        const float want = referenceValue(q, 5, playheadOf(rig.s()));
        ASSERT_TRUE(sameValue(got, want)) << "at " << position << ": " << got << " against " << want;
    }
}

std::vector<double> sweep(double from, double to, double by) {
    std::vector<double> out;
    for (double at = from; by > 0 ? at < to : at > to; at += by) out.push_back(at);
    return out;
}

std::vector<double> joined(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    LanePlayback, KeptSegments,
    testing::Values(SegmentCase{"forward_frame_steps", sweep(0, 9, 1.0 / 6000 * 37)},
                    SegmentCase{"forward_fine_steps_over_points", sweep(2.49, 3.01, 1.0 / 6000)},
                    SegmentCase{"before_the_first_and_after_the_last", joined(sweep(0, 1.2, 0.013), sweep(7.3, 9, 0.011))},
                    SegmentCase{"backward", sweep(8.7, 0, -0.0371)},
                    SegmentCase{"jumps_back_inside_a_segment", {1.7, 2.1, 1.2, 2.4, 1.0, 0.999, 1.5}},
                    SegmentCase{"loop_wrap", joined(joined(sweep(4.9, 6.2, 0.007), sweep(1.1, 1.4, 0.007)),
                                                    sweep(4.9, 6.2, 0.007))},
                    SegmentCase{"through_the_gap", sweep(3.9, 5.2, 0.003)}),
    [](const testing::TestParamInfo<SegmentCase>& info) { return std::string(info.param.name); });

// A Lane edited between calls reaches the engine as a new Project: no segment of the old points
// answers for the new ones.
TEST(LanePlayback, AnEditBetweenCallsIsReadAfresh) {
    auto p = std::make_unique<Project>();
    laneOf(*p, 0, kCutoff, {0, 8}, {0.1, 0.9});
    Rig rig(*p);
    rig.evaluateAt(3.3);
    EXPECT_TRUE(sameValue(lanePlaybackValue(rig.s(), 0, 0), referenceValue(rig.s().project(), 0, playheadOf(rig.s()))));
    laneOf(*p, 0, kCutoff, {0, 8}, {0.7, 0.2});
    ASSERT_TRUE(rig.engine->submitProject(*p));
    rig.evaluateAt(3.3);
    const float edited = lanePlaybackValue(rig.s(), 0, 0);
    EXPECT_TRUE(sameValue(edited, referenceValue(rig.s().project(), 0, playheadOf(rig.s()))));
    EXPECT_LT(edited, 0.5f);
    rig.place(3.4);
    EXPECT_TRUE(sameValue(lanePlaybackValue(rig.s(), 0, 0), referenceValue(rig.s().project(), 0, playheadOf(rig.s()))));
}

// Each row's conversion worked out once gives what the registry gives for every position.
TEST(PlaybackModulation, RowConversionsMatchTheRegistryBitForBit) {
    std::vector<float> positions = {0.0f, -0.0f, 1.0f, -0.25f, 1.5f, 1e-30f, 0.999999f, INFINITY, -INFINITY};
    for (int i = 0; i <= 65535; i += 7) positions.push_back(float(i) / 65535.0f);
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        const UnitsConversion c = unitsConversion(&row, false);
        for (const float n : positions)
            ASSERT_TRUE(sameValue(convertUnits(c, n), param::fromNormalized(row, n))) << row.key << " at " << n;
        EXPECT_TRUE(std::isnan(convertUnits(c, NAN))) << row.key;
    }
    const UnitsConversion pitch = unitsConversion(automation::targetInfo(kPitch), true);
    const UnitsConversion none = unitsConversion(nullptr, false);
    for (const float n : positions) {
        EXPECT_TRUE(sameValue(convertUnits(pitch, n), (n - 0.5f) * 48.0f)) << n;
        EXPECT_TRUE(std::isnan(convertUnits(none, n)));
    }
}

TEST(LanePlayback, FollowsTheEndedPositionAndTheStartAgain) {
    auto p = std::make_unique<Project>();
    laneOf(*p, 0, kCutoff, {0, 16}, {0, 1});
    Rig rig(*p);
    rig.place(12);
    EXPECT_FLOAT_EQ(lanePlaybackValue(rig.s(), 0, 0), 0.75f);
    rig.s().transport.ended = true;
    rig.s().transport.endedAt = 8 - 0.000001;
    EXPECT_NEAR(lanePlaybackValue(rig.s(), 0, 0), (8 - 0.000001) / 16, 1e-6);
    rig.place(0);
    EXPECT_FLOAT_EQ(lanePlaybackValue(rig.s(), 0, 0), 0.0f);
}

TEST(PlaybackModulation, ConvertsLaneValuesIntoUnits) {
    auto p = std::make_unique<Project>();
    laneOf(*p, 0, kPitch, {0, 8}, {0.75, 0});
    laneOf(*p, 1, kCutoff, {0}, {0.5});
    Rig rig(*p);
    const TrackPlayback& pb = rig.s().playback[0];
    EXPECT_NEAR(pb.automation[kPitch], 12.0f, 1e-3);
    EXPECT_FLOAT_EQ(pb.automation[kCutoff], laneUnits(kCutoff, 0.5));
    EXPECT_TRUE(std::isnan(pb.automation[kLevel]));
    EXPECT_EQ(pb.playbackMask, (std::uint64_t(1) << kPitch) | (std::uint64_t(1) << kCutoff));
    rig.evaluateAt(9);
    EXPECT_NEAR(rig.s().playback[0].automation[kPitch], -24.0f, 1e-4);
    EXPECT_TRUE(rig.s().modulation.trackLanes);
}

TEST(PlaybackModulation, TheLowerSlotWinsForOneTargetAndStrangersAreIgnored) {
    auto p = std::make_unique<Project>();
    laneOf(*p, 2, kCutoff, {0}, {0.2});
    laneOf(*p, 5, kCutoff, {0}, {0.8});
    laneOf(*p, 8 + 1, kLevel, {0}, {0.9});                   // track 1, slot 1
    laneOf(*p, 8 + 0, kLevel, {0}, {0.1});                   // slot 0 beats it
    laneOf(*p, 3, automation::kFirstMacroTarget, {0}, {1});  // no Macro on the track
    // Master bus: two lanes on the 1 kHz band.
    laneOf(*p, 144 + 6, 74, {0}, {0.25});
    laneOf(*p, 144 + 7, 74, {0}, {0.75});
    // Performance row: slots 3 and 1 both play effect 2; slot 1 wins.
    laneOf(*p, 152 + 3, 0, {0}, {0.9});
    p->lanes[152 + 3].target = 3;
    laneOf(*p, 152 + 1, 0, {0}, {0.4});
    p->lanes[152 + 1].target = 3;
    Rig rig(*p);
    const EngineState& s = rig.s();
    EXPECT_EQ(s.modulation.trackLane[0][kCutoff], 2);
    EXPECT_FLOAT_EQ(s.playback[0].automation[kCutoff], laneUnits(kCutoff, 0.2));
    EXPECT_FLOAT_EQ(s.playback[1].automation[kLevel], laneUnits(kLevel, 0.1));
    EXPECT_EQ(s.modulation.macroLane[0][0], -1);
    EXPECT_EQ(s.modulation.listCount[0], 1) << "one entry per target, none for strangers";
    EXPECT_FLOAT_EQ(s.busPlayback.automation[74 - 64], laneUnits(74, 0.25));
    EXPECT_EQ(s.modulation.busLane[74 - 64].owner, 18);
    EXPECT_EQ(s.modulation.busLane[74 - 64].slot, 6);
    EXPECT_FLOAT_EQ(s.busPlayback.performance[2], stored(0.4));
    EXPECT_TRUE(std::isnan(s.busPlayback.performance[0]));
    EXPECT_TRUE(s.busPlayback.eqAutomated);
}

TEST(PlaybackModulation, TouchesBeatLocksBeatAutomation) {
    auto p = std::make_unique<Project>();
    laneOf(*p, 0, kLevel, {0}, {0.25});
    Rig rig(*p);
    EngineState& s = rig.s();
    const float lane = laneUnits(kLevel, 0.25), lock = 0.5f, touch = unitsOf(kLevel, 0.75f), field = 0.7f;
    EXPECT_FLOAT_EQ(trackValue(s, 0, kLevel, field), lane);

    Voice& v = s.voices[0];
    v.active = true;
    v.track = 0;
    v.serial = 1;
    v.lockMask = std::uint64_t(1) << kLevel;
    v.lockValues[kLevel] = lock;
    collectTrackLocks(s);
    EXPECT_FLOAT_EQ(trackValue(s, 0, kLevel, field), lock);
    EXPECT_FLOAT_EQ(s.playback[0].automation[kLevel], lane) << "the Lane's value stays beneath";

    ASSERT_TRUE(rig.engine->setTouch(0, kLevel, 0.75f, true));
    rig.renderer.drain();
    EXPECT_FLOAT_EQ(trackValue(s, 0, kLevel, field), touch);
    EXPECT_FLOAT_EQ(s.playback[0].automation[kLevel], touch) << "touches show through the automation value";
    EXPECT_TRUE(s.modulation.touched);

    ASSERT_TRUE(rig.engine->setTouch(0, kLevel, 0.75f, false));
    rig.renderer.drain();
    EXPECT_FLOAT_EQ(trackValue(s, 0, kLevel, field), lock);
    v.active = false;
    collectTrackLocks(s);
    EXPECT_FLOAT_EQ(trackValue(s, 0, kLevel, field), lane);
    ASSERT_TRUE(rig.engine->setAutomationPlayback(false));
    rig.renderer.drain();
    EXPECT_FLOAT_EQ(trackValue(s, 0, kLevel, field), field);
}

TEST(PlaybackModulation, TheSwitchTurnsLanesOffButNotTouches) {
    auto p = std::make_unique<Project>();
    laneOf(*p, 0, kCutoff, {0}, {0.25});
    laneOf(*p, 1, kEngine1, {0}, {0.9});
    laneOf(*p, 144, 74, {0}, {0.25});
    laneOf(*p, 152, 0, {0}, {0.6});
    p->lanes[152].target = 1;
    Rig rig(*p);
    EngineState& s = rig.s();
    EXPECT_FLOAT_EQ(s.playback[0].engine[0], stored(0.9));
    EXPECT_FLOAT_EQ(s.busPlayback.performance[0], stored(0.6));
    ASSERT_TRUE(rig.engine->setTouch(0, kDrive, 0.5f, true));
    ASSERT_TRUE(rig.engine->setTouch(0, 1, 0.3f, true));  // ENGINE2
    ASSERT_TRUE(rig.engine->setTouch(18, 75, 0.5f, true));
    ASSERT_TRUE(rig.engine->setAutomationPlayback(false));
    rig.renderer.drain();

    const TrackPlayback& pb = s.playback[0];
    EXPECT_TRUE(std::isnan(pb.automation[kCutoff]));
    EXPECT_FLOAT_EQ(trackValue(s, 0, kCutoff, 3000), 3000);
    EXPECT_FLOAT_EQ(pb.engine[0], 0.5f) << "ENGINE1 back at its resting value";
    EXPECT_FLOAT_EQ(pb.engine[1], 0.3f) << "the ENGINE2 touch still holds";
    EXPECT_TRUE(pb.engineTouched[1]);
    EXPECT_FLOAT_EQ(trackPlaybackValue(s, 0, 1), 0.3f);
    EXPECT_TRUE(std::isnan(trackPlaybackValue(s, 0, 3))) << "nothing drives ENGINE4";
    EXPECT_FLOAT_EQ(trackValue(s, 0, kDrive, 0), unitsOf(kDrive, 0.5f));
    EXPECT_TRUE(std::isnan(s.busPlayback.performance[0])) << "performance effects off";
    EXPECT_TRUE(std::isnan(s.busPlayback.automation[74 - 64]));
    EXPECT_FLOAT_EQ(busValue(s, 75, 0), unitsOf(75, 0.5f)) << "bus touches still hold";
    EXPECT_FLOAT_EQ(busValue(s, 74, -2), -2);
    EXPECT_EQ(pb.playbackMask & (std::uint64_t(1) << kCutoff), std::uint64_t(1) << kCutoff)
        << "a lane sets its bit whether or not automation plays";

    ASSERT_TRUE(rig.engine->setAutomationPlayback(true));
    ASSERT_TRUE(rig.engine->setTouch(0, 1, 0.3f, false));
    rig.renderer.drain();
    EXPECT_FLOAT_EQ(pb.engine[0], stored(0.9));
    EXPECT_FLOAT_EQ(pb.engine[1], 0.5f);
    EXPECT_FLOAT_EQ(s.playback[0].automation[kCutoff], laneUnits(kCutoff, 0.25));
}

TEST(PlaybackModulation, AReleasedTouchFallsBackToTheLaneOrTheTrack) {
    auto p = std::make_unique<Project>();
    laneOf(*p, 0, kCutoff, {0}, {0.25});
    Rig rig(*p);
    EngineState& s = rig.s();
    for (const int target : {kCutoff, kDrive}) ASSERT_TRUE(rig.engine->setTouch(0, target, 1.0f, true));
    rig.renderer.drain();
    EXPECT_FLOAT_EQ(s.playback[0].automation[kDrive], unitsOf(kDrive, 1.0f));
    for (const int target : {kCutoff, kDrive}) ASSERT_TRUE(rig.engine->setTouch(0, target, 1.0f, false));
    rig.renderer.drain();
    EXPECT_FLOAT_EQ(trackValue(s, 0, kCutoff, 3000), laneUnits(kCutoff, 0.25));
    EXPECT_FLOAT_EQ(trackValue(s, 0, kDrive, 0.125f), 0.125f);
    EXPECT_EQ(s.playback[0].playbackMask, std::uint64_t(1) << kCutoff);
    EXPECT_FALSE(s.modulation.touched);
}

// A voice's control update reads each Track value as the track's playback gives it: a Lane's or a
// touch's, and the Track's own field where none of them holds the target, also once a touch lets go.
TEST(PlaybackModulation, AVoiceUpdateReadsTheTrackValuesAsThePlaybackGivesThem) {
    constexpr int kAttack = 27, kRelease = 28, kNoiseMix = 30;
    auto p = test::songOf(64);
    Track& t = p->tracks[0];
    t.attack = 0.02f;
    t.decay = 0.4f;
    t.release = 0.3f;
    t.noiseMix = 0.1f;
    laneOf(*p, 0, kAttack, {0}, {0.25});
    Rig rig(*p);
    EngineState& s = rig.s();
    ASSERT_TRUE(rig.engine->setTouch(0, kNoiseMix, 0.5f, true));
    ASSERT_TRUE(rig.engine->setTouch(0, kRelease, 0.5f, true));
    rig.evaluateAt(0);

    keyDown(s, 0, 60, 100);
    Voice* found = nullptr;
    for (Voice& v : s.voices)
        if (v.active) found = &v;
    ASSERT_NE(found, nullptr);
    Voice& v = *found;
    float mid = 0, side = 0;
    for (int i = 0; i < 17; ++i) renderVoice(s, v, mid, side);
    const Track& playing = s.playingTrack(0);
    EXPECT_TRUE(sameValue(v.attackSeconds, trackValue(s, 0, kAttack, playing.attack)));
    EXPECT_FALSE(sameValue(v.attackSeconds, playing.attack)) << "the Lane's value";
    EXPECT_TRUE(sameValue(v.noiseMix, trackValue(s, 0, kNoiseMix, playing.noiseMix)));
    EXPECT_FALSE(sameValue(v.noiseMix, playing.noiseMix)) << "the touch's value";
    EXPECT_TRUE(sameValue(v.factorsFor.release, trackValue(s, 0, kRelease, playing.release)));
    EXPECT_FALSE(sameValue(v.factorsFor.release, playing.release)) << "the touch's value";
    EXPECT_TRUE(sameValue(v.factorsFor.decay, playing.decay)) << "the Track's own";

    ASSERT_TRUE(rig.engine->setTouch(0, kNoiseMix, 0.5f, false));
    rig.renderer.drain();
    for (int i = 0; i < 16; ++i) renderVoice(s, v, mid, side);
    EXPECT_TRUE(sameValue(v.noiseMix, playing.noiseMix)) << "the touch let go";
    EXPECT_TRUE(sameValue(v.factorsFor.release, trackValue(s, 0, kRelease, playing.release)));
    EXPECT_TRUE(sameValue(v.attackSeconds, trackValue(s, 0, kAttack, playing.attack)));
}

TEST(PlaybackModulation, TheFramePassFollowsThePlayheadAndRestsWhileItStands) {
    auto p = test::songOf(64);
    laneOf(*p, 0, kCutoff, {0, 16}, {0, 1});
    laneOf(*p, 1, kEngine1, {0, 16}, {1, 0});
    Rig rig(*p);
    EngineState& s = rig.s();
    rig.engine->setPlaying(true);
    rig.renderer.frames(256);
    float previous = s.playback[0].automation[kCutoff];
    for (int call = 0; call < 40; ++call) {
        rig.renderer.frames(256);
        // The last frame pass saw the position of the call's last frame before its advance.
        const double seen = playheadPosition(s.transport) - 1.0 / 6000.0;
        const float now = s.playback[0].automation[kCutoff];
        EXPECT_GT(now, previous);
        EXPECT_NEAR(now, unitsOf(kCutoff, float(seen / 16)), 0.5f);
        EXPECT_NEAR(s.playback[0].engine[0], 1 - seen / 16, 1e-4);
        previous = now;
    }
    rig.engine->setPlaying(false);
    rig.renderer.frames(256);
    const double stood = s.modulation.lastEvaluation;
    const float held = s.playback[0].automation[kCutoff];
    rig.renderer.frames(256);
    EXPECT_EQ(s.modulation.lastEvaluation, stood);
    EXPECT_FLOAT_EQ(s.playback[0].automation[kCutoff], held);
}

// The frame pass over a ramp and then a hold: every value it leaves is the plain reading of the
// Lane through the registry, bit for bit, whether the conversion was made again or kept; the LFO
// rates moved by a Lane drift the phases by exactly the plain sums.
TEST(PlaybackModulation, TheFramePassGivesThePlainValuesOfMovingAndHeldLanes) {
    auto p = test::songOf(64);
    const int lfoRate = int(automation::TrackTarget::LFO_RATE), lfo2Rate = int(automation::TrackTarget::LFO2_RATE);
    laneOf(*p, 0, kCutoff, {0, 2, 6}, {0.1, 0.9, 0.9});
    laneOf(*p, 1, kDrive, {0, 3}, {0.6, 0.2});
    laneOf(*p, 2, kEngine1, {1, 5}, {0.3, 0.7});
    laneOf(*p, 3, lfoRate, {0, 4}, {0.2, 0.8});
    laneOf(*p, 4, lfo2Rate, {0, 4}, {0.9, 0.1});
    p->tracks[0].lfo2Sync = 3;
    Rig rig(*p);
    EngineState& s = rig.s();
    const Project& q = s.project();
    const double rate = s.rate;
    const auto base = [&](int lfo) {
        const Track& t = q.tracks[0];
        const double cycles = syncCyclesPerStep(lfo == 0 ? t.lfoSync : t.lfo2Sync);
        return cycles > 0 ? cycles * q.bpm / 15.0 : double(lfo == 0 ? t.lfoRate : t.lfo2Rate);
    };
    rig.evaluateAt(0.5);
    std::array<double, 2> drift = s.lfoOffset[0];
    for (double position = 0.5; position < 7.5; position += 1.0 / 6000 * 13) {
        rig.place(position);
        modulationFrame(s);
        lfoPhaseDrift(s);
        const double at = playheadOf(s);
        const TrackPlayback& pb = s.playback[0];
        for (const auto& [lane, target] : {std::pair{0, kCutoff}, std::pair{1, kDrive}}) {
            const float want = param::fromNormalized(*automation::targetInfo(target), referenceValue(q, lane, at));
            ASSERT_TRUE(sameValue(pb.automation[target], want)) << "target " << target << " at " << position;
        }
        ASSERT_TRUE(sameValue(pb.engine[0], referenceValue(q, 2, at))) << "at " << position;
        for (int lfo = 0; lfo < 2; ++lfo) {
            const int target = lfo == 0 ? lfoRate : lfo2Rate;
            const float r = param::fromNormalized(*automation::targetInfo(target), referenceValue(q, 3 + lfo, at));
            ASSERT_TRUE(sameValue(pb.automation[target], r));
            drift[lfo] += (double(r) - base(lfo)) / rate;
            ASSERT_EQ(s.lfoOffset[0][lfo], drift[lfo]) << "LFO " << lfo + 1 << " at " << position;
        }
    }
}

// Each frame drifts the phase by its own rate's plain step: a rate of 0 on a fresh engine's first
// frame too, and a held rate over the new base a new tempo brings.
struct DriftFrame {
    float rate;
    float bpm;  // the Project's tempo, a new one submitted before the frame
};

struct DriftCase {
    const char* name;
    std::vector<DriftFrame> frames;
};

class DriftSteps : public testing::TestWithParam<DriftCase> {};

TEST_P(DriftSteps, AreThePlainStepOfEachFramesRate) {
    const int lfoRate = int(automation::TrackTarget::LFO_RATE);
    auto p = test::songOf(64);
    p->tracks[0].lfoSync = 3;  // the base follows the tempo
    Rig rig(*p);
    EngineState& s = rig.s();
    float bpm = p->bpm;
    const std::vector<DriftFrame>& frames = GetParam().frames;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const DriftFrame& frame = frames[f];
        if (frame.bpm != bpm) {
            bpm = frame.bpm;
            p->bpm = bpm;
            ASSERT_TRUE(rig.engine->submitProject(*p));
            rig.evaluateAt(0.5);
        }
        const Track& t = s.project().tracks[0];
        const double base = syncCyclesPerStep(t.lfoSync) * s.project().bpm / 15.0;
        ASSERT_NE(base, 0.0);
        s.playback[0].automation[lfoRate] = frame.rate;
        const double want = s.lfoOffset[0][0] + (double(frame.rate) - base) / s.rate;
        lfoPhaseDrift(s, 1u);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(s.lfoOffset[0][0]), std::bit_cast<std::uint64_t>(want)) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, DriftSteps,
    testing::Values(DriftCase{"zero_then_held_over_a_new_tempo",
                              {{0.0f, 120}, {0.0f, 120}, {3.5f, 120}, {3.5f, 120}, {3.5f, 97}, {3.5f, 97}}},
                    DriftCase{"tempo_changes_under_held_and_moving_rates",
                              {{1.25f, 120}, {1.25f, 140}, {0.5f, 140}, {1.25f, 140}, {1.25f, 60}}}),
    [](const testing::TestParamInfo<DriftCase>& info) { return std::string(info.param.name); });

// Between full evaluations the frame pass moves only the ENGINE controls with a lane; each of the
// four must still read as a full reading of the track makes it, whatever drives the others: the
// switch as the evaluation saw it and as a command drained before a step's frame pass left it.
struct EngineDrive {
    const char* name;
    std::vector<int> lanes;    // the controls 0..3 with a lane, slots 0 on
    std::vector<int> touches;  // the controls touched
    bool onAtEvaluation = true, onAtFrames = true;
};

class EngineControlFrames : public testing::TestWithParam<EngineDrive> {};

TEST_P(EngineControlFrames, EveryControlReadsAsAFullReading) {
    const EngineDrive& c = GetParam();
    auto p = test::songOf(64);
    for (std::size_t i = 0; i < c.lanes.size(); ++i) laneOf(*p, int(i), c.lanes[i], {0, 3, 7}, {0.1, 0.9, 0.4});
    Rig rig(*p);
    EngineState& s = rig.s();
    for (const int control : c.touches) ASSERT_TRUE(rig.engine->setTouch(0, control, 0.35f, true));
    ASSERT_TRUE(rig.engine->setAutomationPlayback(c.onAtEvaluation));
    rig.evaluateAt(0.25);
    s.automationPlayback = c.onAtFrames;
    int moved = 0;
    float last = NAN;
    // From the next position on: at the evaluated one the frame pass has nothing to do.
    for (double position = 0.62; position < 8; position += 0.37) {
        rig.place(position);
        modulationFrame(s);
        const TrackPlayback& pb = s.playback[0];
        const std::array<float, 4> engine = pb.engine;
        const std::array<float, 4> automation = {pb.automation[0], pb.automation[1], pb.automation[2],
                                                 pb.automation[3]};
        refreshEngineControls(s, 0);
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(sameValue(engine[k], pb.engine[k])) << "ENGINE" << k + 1 << " at " << position;
            ASSERT_TRUE(sameValue(automation[k], pb.automation[k])) << "ENGINE" << k + 1 << " at " << position;
        }
        const float now = engine[c.lanes.empty() ? 0 : std::size_t(c.lanes[0])];
        moved += now != last;
        last = now;
    }
    if (!c.lanes.empty() && c.onAtFrames) {
        EXPECT_GT(moved, 10) << "the Lane should move its control";
    }
}

INSTANTIATE_TEST_SUITE_P(Drives, EngineControlFrames,
                         testing::Values(EngineDrive{"one_lane", {1}, {}},
                                         EngineDrive{"lanes_and_touches", {0, 3}, {1, 3}},
                                         EngineDrive{"touches_alone", {}, {0, 2}},
                                         // A drained switch turns the Lanes off before the next full evaluation.
                                         EngineDrive{"switched_off", {2}, {1}, true, false},
                                         // The touch drives the track while the switch is off; then it turns on.
                                         EngineDrive{"switched_on", {0, 2}, {3}, false, true}),
                         [](const testing::TestParamInfo<EngineDrive>& info) { return std::string(info.param.name); });

TEST(PlaybackModulation, AJumpBackFindsTheLaneAgain) {
    auto p = test::songOf(64);
    laneOf(*p, 0, kDrive, {0, 4, 8, 12, 16}, {0, 0.25, 0.5, 0.75, 1});
    Rig rig(*p);
    EngineState& s = rig.s();
    rig.engine->setPlaying(true);
    rig.renderer.frames(12 * 6000 + 100);
    EXPECT_EQ(s.laneCursors[0], p->lanes[0].first + 3);
    EXPECT_NEAR(s.playback[0].automation[kDrive], unitsOf(kDrive, 0.75f), 5e-3);
    rig.engine->playFrom(1);
    rig.renderer.frames(1);
    EXPECT_EQ(s.laneCursors[0], p->lanes[0].first);
    EXPECT_NEAR(s.playback[0].automation[kDrive], unitsOf(kDrive, 1 / 16.0f), 1e-3);
}

TEST(PlaybackModulation, AnAutomatedMasterEqAsksForARedesignAndHandsBackWithARamp) {
    auto p = std::make_unique<Project>();
    laneOf(*p, 144, 74, {0}, {0.75});
    Rig rig(*p);
    EngineState& s = rig.s();
    EXPECT_TRUE(s.busPlayback.eqAutomated);
    // The stale gains made the refresh at frame 0 of the same call design from the Lane's value.
    EXPECT_NEAR(s.busPlayback.lastEqGains[5], laneUnits(74, 0.75), 1e-4);
    EXPECT_EQ(s.busPlayback.lastEqGains[0], 0);
    EXPECT_NEAR(s.masterEq.target.gains[5], laneUnits(74, 0.75), 3) << "the design follows the Lane";
    // Still automated: no new request, so gains within 0.05 dB of the last design keep it.
    s.busPlayback.lastEqGains[5] += 0.04f;
    const auto kept = s.busPlayback.lastEqGains;
    s.masterEq.rampCount = 0;
    rig.renderer.drain();
    EXPECT_EQ(s.busPlayback.lastEqGains, kept) << "only the change into automation asks again";
    EXPECT_EQ(s.masterEq.rampCount, 0);

    auto plain = std::make_unique<Project>();
    plain->eq[5] = 4;
    ASSERT_TRUE(rig.engine->submitProject(*plain));
    rig.renderer.frames(1);
    s.masterEq.rampCount = 0;
    s.busPlayback.eqWasAutomated = true;
    evaluateModulation(s);
    EXPECT_FALSE(s.busPlayback.eqAutomated);
    EXPECT_FALSE(s.busPlayback.eqWasAutomated);
    EXPECT_EQ(s.masterEq.rampCount, dsp::RunningMasterEq::kRampFrames);
    EXPECT_EQ(s.masterEq.target.gains[5], s.eqDesigns[s.activeSlot].gains[5]);

    // A touch on a band counts as automation too.
    ASSERT_TRUE(rig.engine->setTouch(18, 70, 0.5f, true));
    rig.renderer.drain();
    EXPECT_TRUE(s.busPlayback.eqAutomated);
}

TEST(PlaybackModulation, BusLanesPlayOnlyWhatTheirBusHolds) {
    auto p = std::make_unique<Project>();
    p->sends[0].type = 2;  // HALL on send I
    int hallTarget = -1, delayTarget = -1;
    for (int t = automation::kFirstSendITarget + 1; t < automation::kFirstSendIITarget; ++t) {
        const char* key = automation::targetInfo(t)->key;
        if (hallTarget < 0 && std::strncmp(key, "fx1_hall_", 9) == 0) hallTarget = t;
        if (delayTarget < 0 && std::strncmp(key, "fx1_delay_", 10) == 0) delayTarget = t;
    }
    int delayTargetII = -1;
    for (int t = automation::kFirstSendIITarget + 1; t <= automation::kLastBusTarget && delayTargetII < 0; ++t)
        if (std::strncmp(automation::targetInfo(t)->key, "fx2_delay_", 10) == 0) delayTargetII = t;
    ASSERT_GE(hallTarget, 0);
    ASSERT_GE(delayTarget, 0);
    ASSERT_GE(delayTargetII, 0);
    laneOf(*p, 128, delayTarget, {0}, {0.5});
    laneOf(*p, 129, hallTarget, {0}, {0.5});
    laneOf(*p, 136, delayTargetII, {0}, {0.5});  // send II runs a HALL
    Rig rig(*p);
    const BusPlayback& bus = rig.s().busPlayback;
    EXPECT_TRUE(std::isnan(bus.automation[delayTarget - 64]));
    EXPECT_FLOAT_EQ(bus.automation[hallTarget - 64], laneUnits(hallTarget, 0.5));
    EXPECT_TRUE(std::isnan(bus.automation[delayTargetII - 64]));
    EXPECT_EQ(rig.s().modulation.busListCount, 1);
}

TEST(PlaybackModulation, RendersWithoutAllocatingWhileLanesAndTouchesPlay) {
    auto p = test::songOf(64);
    for (int k = 0; k < 4; ++k) {
        laneOf(*p, k * 8, kCutoff, {0, 4, 8, 12, 16}, {0, 1, NAN, 0.5, 1});
        laneOf(*p, k * 8 + 1, kEngine1, {0, 16}, {0, 1});
        laneOf(*p, k * 8 + 2, kLevel, {0, 16}, {0.2, 0.9});
        laneOf(*p, k * 8 + 3, 20, {0, 16}, {0.2, 0.9});  // LFO_RATE drifts the LFO
    }
    laneOf(*p, 144, 74, {0, 16}, {0, 1});
    laneOf(*p, 152, 0, {0, 16}, {0, 1});
    p->lanes[152].target = 6;
    Rig rig(*p);
    rig.engine->setTouch(1, kDrive, 0.4f, true);
    rig.engine->setTouch(2, 2, 0.4f, true);
    rig.engine->setTouch(18, 66, 0.4f, true);
    rig.engine->setPlaying(true);
    rig.renderer.frames(256);
    test::AllocationScope scope;
    rig.renderer.frames(4096);
    rig.engine->playFrom(2);
    rig.renderer.frames(4096);
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_NE(rig.s().lfoOffset[0][0], 0.0);
}

// A run's later frames taken at once: each frame's moving values, and the cursors, kept
// segments and conversions they leave, are those of the frame pass frame by frame. Points
// 1/16 Step apart end a segment inside most runs; rests and holds sit between the ramps.
struct RunPassCase {
    const char* name;
    void (*setUp)(Project&);
    std::vector<std::pair<int, float>> touches = {};  // track 0's targets
    bool automation = true;
    bool normalized = false;  // some Lane's run values stay 0..1 for the voices to convert
};

// A run's value j as its readers take it: a Lane's 0..1 value kept for the voices in its units.
float runValueRead(const EngineState& s, int j, float value) {
    for (const TrackPlayback& pb : s.playback) {
        const std::ptrdiff_t t = s.run.value[std::size_t(j)] - pb.automation.data();
        if (t >= 0 && t < kTrackTargets && ((pb.normalizedMask >> t) & 1) != 0) return trackLaneUnits(int(t), value);
    }
    return value;
}

// Lane `lane` on `target` with a point every 1/16 Step over Steps 0..4: ramps, rests, holds.
void denseLane(Project& p, int lane, int target, int seed) {
    std::vector<double> times, values;
    for (int i = 0; i <= 64; ++i) {
        times.push_back(i / 16.0);
        const int phase = (i + seed) % 9;
        values.push_back(phase == 4 ? NAN : phase >= 6 ? 0.5 : double((i * 37 + seed * 11) % 64) / 63.0);
    }
    laneOf(p, lane, target, times, values);
}

class RunPasses : public testing::TestWithParam<RunPassCase> {};

TEST_P(RunPasses, GiveEachFrameWhatItsOwnPassGives) {
    const RunPassCase& c = GetParam();
    auto p = test::songOf(64);
    c.setUp(*p);
    Rig runs(*p), frames(*p);
    for (Rig* rig : {&runs, &frames}) {
        for (const auto& [target, value] : c.touches) ASSERT_TRUE(rig->engine->setTouch(0, target, value, true));
        ASSERT_TRUE(rig->engine->setAutomationPlayback(c.automation));
        rig->evaluateAt(0.1);
    }
    EngineState& a = runs.s();
    EngineState& b = frames.s();
    ASSERT_TRUE(a.modulation.runPlanned);
    const int moving = a.run.firstValue[kMaxTracks + 1];
    ASSERT_GT(moving, 0);
    double position = 0.1;
    int checked = 0, normalized = 0;
    for (int run = 0; position < 4.5; ++run) {
        const int n = 2 + run % (kRunFrames - 1);
        const double step = (1 + run % 5) / 6000.0 * 3;
        std::array<double, kRunFrames> at{};
        for (int k = 0; k < n; ++k) {
            position += step;
            frames.place(position);
            at[std::size_t(k)] = playheadOf(b);
            modulationFrame(b);
            if (k == 0) {
                for (int j = 0; j < moving; ++j) b.run.values[0][std::size_t(j)] = *b.run.value[std::size_t(j)];
                runs.place(position);
                modulationFrame(a);
                continue;
            }
            std::array<float, kMovingValues>& want = b.run.values[std::size_t(k)];
            for (int j = 0; j < moving; ++j) want[std::size_t(j)] = *b.run.value[std::size_t(j)];
        }
        // Frame 0's values as the render loop takes them before the run (the frame pass's above).
        for (int j = 0; j < moving; ++j) a.run.values[0][std::size_t(j)] = *a.run.value[std::size_t(j)];
        ASSERT_TRUE(modulationRun(a, at.data(), n)) << "run " << run;
        if (a.modulation.normalizedTracks != 0) ++normalized;
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < moving; ++j) {
                const float got = runValueRead(a, j, a.run.values[std::size_t(k)][std::size_t(j)]);
                ASSERT_TRUE(sameValue(got, b.run.values[std::size_t(k)][std::size_t(j)]))
                    << "run " << run << ", frame " << k << ", value " << j << ": " << got << " against "
                    << b.run.values[std::size_t(k)][std::size_t(j)];
            }
        // The state the frame by frame pass leaves, the values as the render loop puts them back.
        for (int j = 0; j < moving; ++j) *a.run.value[std::size_t(j)] = a.run.values[std::size_t(n - 1)][std::size_t(j)];
        modulationRunEnd(a);
        for (int j = 0; j < moving; ++j)
            ASSERT_TRUE(sameValue(*a.run.value[std::size_t(j)], *b.run.value[std::size_t(j)])) << "run " << run << ", value " << j;
        ASSERT_EQ(a.playback[0].normalizedMask, 0u);
        ASSERT_EQ(a.laneCursors, b.laneCursors) << "run " << run;
        ASSERT_EQ(a.modulation.lastEvaluation, b.modulation.lastEvaluation);
        for (int lane = 0; lane < kLaneCount; ++lane) {
            const LaneSegment &x = a.laneSegments[std::size_t(lane)], &y = b.laneSegments[std::size_t(lane)];
            ASSERT_TRUE(x.point == y.point && x.holds == y.holds && x.from == y.from && x.to == y.to &&
                        sameValue(x.value, y.value) && sameValue(x.rise, y.rise))
                << "lane " << lane << ", run " << run;
        }
        for (int i = 0; i < a.modulation.listCount[0]; ++i) {
            const TrackLaneEntry &x = a.modulation.lists[0][std::size_t(i)], &y = b.modulation.lists[0][std::size_t(i)];
            ASSERT_TRUE(sameValue(x.lastNormalized, y.lastNormalized) && sameValue(x.lastValue, y.lastValue));
        }
        for (int i = 0; i < a.modulation.busListCount; ++i) {
            const BusLaneEntry &x = a.modulation.busList[std::size_t(i)], &y = b.modulation.busList[std::size_t(i)];
            ASSERT_TRUE(sameValue(x.lastNormalized, y.lastNormalized) && sameValue(x.lastValue, y.lastValue));
        }
        checked += n - 1;
    }
    EXPECT_GT(checked, 1000);
    if (c.normalized) EXPECT_GT(normalized, 10) << "the voices' power-curve Lane stays 0..1 over the runs";
    else EXPECT_EQ(normalized, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lanes, RunPasses,
    testing::Values(
        RunPassCase{"dense_points",
                    [](Project& p) {
                        denseLane(p, 0, kCutoff, 0);  // a power curve
                        denseLane(p, 1, int(automation::TrackTarget::PAN), 1);
                        denseLane(p, 2, kEngine1, 2);
                        denseLane(p, 3, kPitch, 3);
                        denseLane(p, 4, int(automation::TrackTarget::CRUSH_BITS), 4);  // whole numbers
                        denseLane(p, 144, automation::kFirstMasterTarget, 5);
                        denseLane(p, 152, 0, 6);
                        p.lanes[152].target = std::uint8_t(int(PerformanceEffect::LOWPASS) + 1);
                    },
                    {},
                    true,
                    true},
        RunPassCase{"touches_over_lanes",
                    [](Project& p) {
                        denseLane(p, 0, kCutoff, 1);
                        denseLane(p, 1, 1, 2);  // ENGINE2
                        laneOf(p, 2, kDrive, {0, 5}, {0.1, 0.9});
                    },
                    {{kCutoff, 0.3f}, {1, 0.6f}, {kLevel, 0.8f}}},
        RunPassCase{"long_holds",
                    [](Project& p) {
                        // Holds before the first point, between equal points, up to a gap point,
                        // over the gap and after the last point: whole runs inside one value, NaN
                        // among them.
                        laneOf(p, 0, kCutoff, {1, 2, 3, 3.5}, {0.3, 0.3, NAN, 0.6});  // a power curve
                        laneOf(p, 3, kPitch, {0.5, 2, 3}, {0.4, 0.4, 0.8});
                        laneOf(p, 1, int(automation::TrackTarget::CRUSH_BITS), {0.5, 2, 3}, {0.7, NAN, 0.2});
                        laneOf(p, 2, int(automation::TrackTarget::PAN), {1.5, 3.5, 4}, {0.25, NAN, 0});
                        laneOf(p, 144, automation::kFirstMasterTarget, {1, 3}, {0.4, NAN});
                    },
                    {},
                    true,
                    true},
        RunPassCase{"long_ramps",
                    [](Project& p) {
                        // Segments that outlast whole runs: every frame of most runs on one ramp,
                        // up and down, a power curve, a straight row and the engine's own.
                        laneOf(p, 0, kCutoff, {0, 4.5}, {0.05, 0.95});
                        laneOf(p, 1, int(automation::TrackTarget::PAN), {0.2, 2, 4.5}, {0.9, 0.1, 0.6});
                        laneOf(p, 2, kEngine1, {0, 3, 4.5}, {0.2, 1, 0});
                        laneOf(p, 144, automation::kFirstMasterTarget, {0, 4.5}, {0.7, 0.3});
                    },
                    {},
                    true,
                    true},
        RunPassCase{"voice_power_lanes",
                    [](Project& p) {
                        // DECAY, ATTACK and RELEASE, power curves only the voices read, beside
                        // the cutoff under a touch, which plays its units.
                        denseLane(p, 0, int(automation::TrackTarget::DECAY), 1);
                        laneOf(p, 1, int(automation::TrackTarget::ATTACK), {0, 2, 4.5}, {0.1, 0.8, 0.3});
                        laneOf(p, 2, int(automation::TrackTarget::RELEASE), {1, 1.5, 3, 4}, {0.6, NAN, 0.2, 0.2});
                        denseLane(p, 3, kCutoff, 2);
                    },
                    {{kCutoff, 0.7f}},
                    true,
                    true},
        RunPassCase{"automation_off",
                    [](Project& p) {
                        denseLane(p, 0, 2, 3);  // ENGINE3
                        denseLane(p, 1, kEngine1, 4);
                        denseLane(p, 2, kCutoff, 5);
                        denseLane(p, 152, 0, 6);
                        p.lanes[152].target = std::uint8_t(int(PerformanceEffect::LOWPASS) + 1);
                    },
                    {{kEngine1, 0.25f}},
                    false}),
    [](const testing::TestParamInfo<RunPassCase>& info) { return std::string(info.param.name); });

// A run whose last frame lands on, just before or just after the point that ends its first
// segment: the frames still inside the segment take it, and the frame on the point or past it
// reads the next one, with the cursor and kept segment the frame pass leaves.
struct SegmentEnd {
    const char* name;
    double last;  // the run's last position, Steps; the segment ends at 1
};

class SegmentEnds : public testing::TestWithParam<SegmentEnd> {};

TEST_P(SegmentEnds, HandTheLastFrameToTheNextSegment) {
    const double last = GetParam().last;
    auto p = test::songOf(64);
    laneOf(*p, 0, kCutoff, {0, 1, 2}, {0.1, 0.9, 0.3});
    laneOf(*p, 1, kEngine1, {0, 1, 3}, {0.7, 0.2, 0.2});
    Rig runs(*p), frames(*p);
    runs.evaluateAt(0.5);
    frames.evaluateAt(0.5);
    EngineState& a = runs.s();
    EngineState& b = frames.s();
    ASSERT_TRUE(a.modulation.runPlanned);
    const int moving = a.run.firstValue[kMaxTracks + 1];
    ASSERT_GT(moving, 0);
    constexpr int n = 9;
    std::array<double, kRunFrames> at{};
    at[0] = playheadOf(b);
    for (int k = 1; k < n; ++k) {
        const double position = k == n - 1 ? last : 0.5 + (last - 0.5) * k / (n - 1);
        frames.place(position);
        at[std::size_t(k)] = playheadOf(b);
        modulationFrame(b);
        for (int j = 0; j < moving; ++j) b.run.values[std::size_t(k)][std::size_t(j)] = *b.run.value[std::size_t(j)];
    }
    ASSERT_EQ(at[n - 1], last);
    ASSERT_TRUE(modulationRun(a, at.data(), n));
    for (int k = 1; k < n; ++k)
        for (int j = 0; j < moving; ++j)
            ASSERT_TRUE(sameValue(a.run.values[std::size_t(k)][std::size_t(j)], b.run.values[std::size_t(k)][std::size_t(j)]))
                << "frame " << k << ", value " << j;
    EXPECT_EQ(a.laneCursors, b.laneCursors);
    for (int lane = 0; lane < 2; ++lane) {
        const LaneSegment &x = a.laneSegments[std::size_t(lane)], &y = b.laneSegments[std::size_t(lane)];
        EXPECT_TRUE(x.point == y.point && x.holds == y.holds && x.from == y.from && x.to == y.to &&
                    sameValue(x.value, y.value) && sameValue(x.rise, y.rise))
            << "lane " << lane;
    }
}

INSTANTIATE_TEST_SUITE_P(Points, SegmentEnds,
                         testing::Values(SegmentEnd{"on_the_point", 1.0},
                                         SegmentEnd{"just_before", std::nextafter(1.0, 0.0)},
                                         SegmentEnd{"just_after", std::nextafter(1.0, 2.0)},
                                         SegmentEnd{"inside", 0.75}),
                         [](const testing::TestParamInfo<SegmentEnd>& info) { return std::string(info.param.name); });

// The guards of the run pass: a run whose playhead does not rise each frame, and a plan whose
// moving values stand in another order, leave the frames to the pass frame by frame.
TEST(RunPasses, TakeOnlyRisingRunsOfTheListedValues) {
    auto p = test::songOf(64);
    denseLane(*p, 0, kCutoff, 0);
    denseLane(*p, 1, kEngine1, 1);
    Rig rig(*p);
    EngineState& s = rig.s();
    rig.evaluateAt(0.5);
    ASSERT_TRUE(s.modulation.runPlanned);
    const auto cursors = s.laneCursors;
    const auto values = s.run.values;
    const double position = playheadOf(s);
    for (const std::array<double, 3>& at : {std::array<double, 3>{position, position + 1e-4, position + 1e-4},
                                            std::array<double, 3>{position, position, position + 1e-4},
                                            std::array<double, 3>{position, position - 1e-4, position},
                                            std::array<double, 3>{position, NAN, position + 1e-4}}) {
        EXPECT_FALSE(modulationRun(s, at.data(), 3));
        EXPECT_EQ(s.laneCursors, cursors);
        EXPECT_EQ(s.modulation.lastEvaluation, position);
        EXPECT_TRUE(std::memcmp(&s.run.values, &values, sizeof values) == 0);
    }
    const std::array<double, 3> rising = {position, position + 1e-4, position + 2e-4};
    EXPECT_TRUE(modulationRun(s, rising.data(), 3));

    RunScratch& run = s.run;
    ASSERT_EQ(run.firstValue[kMaxTracks + 1], 3);  // ENGINE1's two values, then CUTOFF's
    std::swap(run.value[0], run.value[2]);
    planModulationRuns(s);
    EXPECT_FALSE(s.modulation.runPlanned);
    EXPECT_FALSE(modulationRun(s, rising.data(), 3));
    std::swap(run.value[0], run.value[2]);
    planModulationRuns(s);
    EXPECT_TRUE(s.modulation.runPlanned);
    // A moving value no Lane of the plan moves.
    run.value[3] = &s.playback[1].automation[kCutoff];
    run.firstValue[kMaxTracks + 1] = 4;
    planModulationRuns(s);
    EXPECT_FALSE(s.modulation.runPlanned);
}

// The full evaluation's masks and cleared values over every target 4..45, the groups of four it
// reads and clears at once and the two after them: a touch shows in both masks, a Lane in the
// playback mask, and every value that neither writes is NaN, whatever it held before.
class TargetSummaries : public testing::TestWithParam<bool> {};

TEST_P(TargetSummaries, MarkEachTouchAndClearEachFreeValue) {
    const bool on = GetParam();
    const std::vector<int> touched = {4, 5, 7, 8, 11, 27, 43, 44, 45}, laned = {6, 9, 10, 42, 44, 45};
    auto p = test::songOf(64);
    for (std::size_t i = 0; i < laned.size(); ++i) laneOf(*p, int(i), laned[i], {0, 8}, {0.2, 0.7});
    Rig rig(*p);
    EngineState& s = rig.s();
    for (const int t : touched) ASSERT_TRUE(rig.engine->setTouch(0, t, 0.375f, true));
    ASSERT_TRUE(rig.engine->setAutomationPlayback(on));
    for (TrackPlayback& pb : s.playback) pb.automation.fill(0.5f);
    rig.evaluateAt(1.5);
    const TrackPlayback& pb = s.playback[0];
    for (int t = 4; t < kTrackTargets; ++t) {
        const bool touch = std::count(touched.begin(), touched.end(), t) > 0;
        const bool lane = std::count(laned.begin(), laned.end(), t) > 0;
        EXPECT_EQ((s.modulation.touchMask[0] >> t) & 1, std::uint64_t(touch)) << "target " << t;
        EXPECT_EQ((pb.playbackMask >> t) & 1, std::uint64_t(touch || lane)) << "target " << t;
        if (touch) EXPECT_TRUE(sameValue(pb.automation[t], pb.touch[t])) << "target " << t;
        else if (lane && on) EXPECT_FALSE(std::isnan(pb.automation[t])) << "target " << t;
        else EXPECT_TRUE(std::isnan(pb.automation[t])) << "target " << t;
    }
    for (int k = 1; k < kMaxTracks; ++k) {
        EXPECT_EQ(s.modulation.touchMask[k], 0u);
        for (int t = 4; t < kTrackTargets; ++t) EXPECT_TRUE(std::isnan(s.playback[k].automation[t])) << k << " " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Switch, TargetSummaries, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "on" : "off"; });

// --- Kept maps ----------------------------------------------------------------------------------

// Appends the bytes of `x` (trivially copyable, no padding read: arrays of one type each).
template <class T>
void bytesOf(std::vector<unsigned char>& out, const T& x) {
    const auto* p = reinterpret_cast<const unsigned char*>(&x);
    out.insert(out.end(), p, p + sizeof x);
}

// What an evaluation leaves of the maps, lists, summaries and playback values, byte for byte.
std::vector<unsigned char> evaluationOf(const EngineState& s) {
    const ModulationState& m = s.modulation;
    std::vector<unsigned char> out;
    bytesOf(out, m.trackLane);
    bytesOf(out, m.macroLane);
    for (const BusLaneRef& ref : m.busLane) bytesOf(out, std::array<std::int8_t, 2>{ref.owner, ref.slot});
    bytesOf(out, m.performanceLane);
    bytesOf(out, m.performanceList);
    bytesOf(out, std::array<std::int32_t, 2>{m.performanceListCount, m.busListCount});
    bytesOf(out, m.listCount);
    bytesOf(out, m.listedTracks);
    for (int k = 0; k < kMaxTracks; ++k)
        for (int i = 0; i < m.listCount[k]; ++i) {
            const TrackLaneEntry& e = m.lists[k][std::size_t(i)];
            bytesOf(out, std::array<std::int8_t, 3>{e.target, e.slot, std::int8_t(e.units.form)});
            bytesOf(out, std::array<float, 6>{e.lastNormalized, e.lastValue, e.units.min, e.units.span, e.units.max,
                                              e.units.ratio});
        }
    for (int i = 0; i < m.busListCount; ++i) {
        const BusLaneEntry& e = m.busList[std::size_t(i)];
        bytesOf(out, std::array<std::uint8_t, 3>{e.index, e.lane, std::uint8_t(e.units.form)});
        bytesOf(out, std::array<float, 6>{e.lastNormalized, e.lastValue, e.units.min, e.units.span, e.units.max,
                                          e.units.ratio});
    }
    bytesOf(out, m.touchMask);
    bytesOf(out, m.engineDriven);
    bytesOf(out, m.engineLaneMask);
    bytesOf(out, std::array<std::uint32_t, 3>{m.drivenTracks, m.engineLaneTracks, m.anyMacroRefresh ? 1u : 0u});
    bytesOf(out, m.engineBaseline);
    bytesOf(out, m.macroRefresh);
    bytesOf(out, m.lfoBase);
    bytesOf(out, std::array<bool, 4>{m.trackLanes, m.performanceLanes, m.touched, m.busDriven});
    for (const TrackPlayback& pb : s.playback) {
        bytesOf(out, pb.touch);
        bytesOf(out, pb.automation);
        bytesOf(out, pb.macroValue);
        bytesOf(out, pb.macroTouch);
        bytesOf(out, pb.engine);
        bytesOf(out, pb.engineTouched);
        bytesOf(out, std::array<std::uint64_t, 2>{pb.playbackMask, pb.macroMask});
    }
    const BusPlayback& bus = s.busPlayback;
    bytesOf(out, bus.automation);
    bytesOf(out, bus.touch);
    bytesOf(out, bus.performance);
    bytesOf(out, std::array<bool, 2>{bus.eqAutomated, bus.eqWasAutomated});
    bytesOf(out, bus.lastEqGains);
    return out;
}

// One change between two render calls, made on the state as a command or an edit in place would.
struct InputChange {
    const char* name;
    void (*change)(EngineState&);
};

Project& playing(EngineState& s) { return s.projects[s.activeSlot]; }

class KeptEvaluations : public testing::TestWithParam<InputChange> {};

// An evaluation that finds its inputs as it made the maps keeps them: it must leave what making
// them again leaves, whatever changed in between.
TEST_P(KeptEvaluations, LeaveWhatMakingTheMapsAgainLeaves) {
    auto p = test::songOf(64);
    laneOf(*p, 0, kCutoff, {0, 4}, {0.1, 0.9});
    laneOf(*p, 1, 1, {0, 3}, {0.2, 0.6});  // ENGINE2
    laneOf(*p, 2, kLfoRateTarget, {0, 4}, {0.3, 0.7});
    laneOf(*p, 8, kLevel, {0, 2}, {0.5, 0.8});
    laneOf(*p, 144, automation::kFirstMasterTarget, {0, 4}, {0.4, 0.9});
    laneOf(*p, 152, 0, {0, 4}, {0.2, 0.6});
    p->lanes[152].target = std::uint8_t(int(PerformanceEffect::LOWPASS) + 1);
    p->tracks[1].lfoSync = 3;
    Rig rig(*p);
    ASSERT_TRUE(rig.engine->setTouch(1, kDrive, 0.4f, true));
    rig.evaluateAt(1.0);
    EngineState& s = rig.s();
    GetParam().change(s);
    rig.place(1.25);
    evaluateModulation(s);
    const std::vector<unsigned char> kept = evaluationOf(s);
    s.modulation.inputs.project = nullptr;  // made again
    evaluateModulation(s);
    EXPECT_TRUE(kept == evaluationOf(s));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptEvaluations,
    testing::Values(InputChange{"nothing", [](EngineState&) {}},
                    InputChange{"lane_target", [](EngineState& s) { playing(s).lanes[0].target = kDrive + 1; }},
                    InputChange{"lane_off", [](EngineState& s) { playing(s).lanes[8].enabled = false; }},
                    InputChange{"lane_emptied", [](EngineState& s) { playing(s).lanes[144].count = 0; }},
                    InputChange{"new_lane",
                                [](EngineState& s) {
                                    playing(s).lanes[3] = playing(s).lanes[0];
                                    playing(s).lanes[3].target = std::uint8_t(int(automation::TrackTarget::DECAY) + 1);
                                }},
                    InputChange{"track_touch", [](EngineState& s) { s.touches.track[0][kLevel] = 0.3f; }},
                    InputChange{"touch_released", [](EngineState& s) { s.touches.track[1][kDrive] = NAN; }},
                    InputChange{"engine_touch", [](EngineState& s) { s.touches.track[0][1] = 0.8f; }},
                    InputChange{"macro_touch", [](EngineState& s) { s.touches.macro[0][0] = 0.5f; }},
                    InputChange{"bus_touch", [](EngineState& s) { s.touches.bus[74 - 64] = 3; }},
                    InputChange{"copied_touch_changed", [](EngineState& s) { s.playback[2].touch[kCutoff] = 900; }},
                    InputChange{"switch_off", [](EngineState& s) { s.automationPlayback = false; }},
                    InputChange{"lfo_rate", [](EngineState& s) { playing(s).tracks[0].lfoRate = 7; }},
                    InputChange{"lfo2_sync", [](EngineState& s) { playing(s).tracks[0].lfo2Sync = 2; }},
                    InputChange{"tempo", [](EngineState& s) { playing(s).bpm = 97; }},
                    InputChange{"send_type", [](EngineState& s) { playing(s).sends[0].type = 2; }},
                    InputChange{"eq_flag", [](EngineState& s) { s.busPlayback.eqWasAutomated = !s.busPlayback.eqAutomated; }}),
    [](const testing::TestParamInfo<InputChange>& info) { return std::string(info.param.name); });

// The resting engine values a full evaluation keeps follow the Track's engine values edited in
// place, each track's on its own: a control whose Lane gives nothing plays the new value, and an
// evaluation that finds the values as they were keeps what it made.
TEST(PlaybackModulation, RestingEngineValuesFollowAnEditInPlace) {
    auto p = test::songOf(64);
    laneOf(*p, 1, 1, {0, 4}, {NAN, 0.6});  // ENGINE2 of track 0: a gap up to Step 4
    Rig rig(*p);
    rig.evaluateAt(1.0);
    EngineState& s = rig.s();
    using Values = std::array<float, 4>;
    const std::vector<std::pair<Values, Values>> edits = {
        {{0.5f, 0.25f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0.5f, 0.75f, 0.1f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {{0.5f, 0.75f, 0.1f, 0.5f}, {0.2f, 0.5f, 0.5f, 0.5f}},
        {{0.5f, 0.75f, 0.1f, 0.5f}, {0.2f, 0.5f, 0.5f, 0.5f}},
        {{1.5f, -0.0f, 0.9f, 0.0f}, {0.2f, 0.5f, 0.5f, -2.0f}},
    };
    for (std::size_t i = 0; i < edits.size(); ++i) {
        playing(s).tracks[0].engineParams = edits[i].first;
        playing(s).tracks[3].engineParams = edits[i].second;
        evaluateModulation(s);
        for (int k = 0; k < kMaxTracks; ++k)
            for (int c = 0; c < 4; ++c)
                EXPECT_TRUE(sameValue(s.modulation.engineBaseline[std::size_t(k)][std::size_t(c)],
                                      automation::baseline(playing(s).tracks[std::size_t(k)], c)))
                    << "edit " << i << ", track " << k << ", control " << c;
        EXPECT_TRUE(sameValue(s.playback[0].engine[1], automation::baseline(playing(s).tracks[0], 1))) << "edit " << i;
    }
}

}  // namespace playback_modulation_test
}  // namespace kelvo
