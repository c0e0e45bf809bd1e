// Master and send values at the playhead, their picture shapes and their motion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "display/pages/page_drawer.h"
#include "engine/telemetry.h"
#include "model/arena.h"
#include "model/registry.h"
#include "model/targets.h"

namespace kelvo::display {
namespace motion_master_send_test {

using test::newSong;

// A one-point Lane holding the normalised value everywhere.
void lane(Project& p, int index, int target, float normalised) {
    p.lanes[index].enabled = true;
    // The target is stored one higher than its number, as in a Lock.
    p.lanes[index].target = static_cast<std::uint8_t>(target + 1);
    LanePoint point;
    point.time = 0;
    point.value = static_cast<std::uint16_t>(std::lround(normalised * 65535));
    // The Project takes the point during the call, and a failure here ends the helper but not the
    // test that called it.
    ASSERT_TRUE(setLanePoints(p, index, &point, 1));
}

// Telemetry of a running transport. Lanes are applied only in this state.
std::unique_ptr<Telemetry> playing() {
    auto t = std::make_unique<Telemetry>();
    t->playing = true;
    t->step = 4;
    return t;
}

// The value a Lane point stores for a normalised value (16-bit).
float valueOf(int target, float normalised) {
    // Repeats the rounding a stored point goes through: 0.25 becomes 16384/65535, about 0.250004,
    // and comparing with the unrounded value could miss by that much.
    const float stored = static_cast<float>(std::lround(normalised * 65535)) / 65535;
    return param::fromNormalized(*automation::targetInfo(target), stored);
}

TEST(MasterValues, FirstEnabledLaneOnATargetWins) {
    auto p = newSong();
    // Two Lanes share target 65, and the one with the lower index decides. values[0] has no Lane
    // and keeps the Project's master.
    lane(*p, 144, 65, 0.25f);
    lane(*p, 145, 65, 0.75f);
    lane(*p, 146, 100, 0.5f);  // a send target among the master Lanes
    auto tm = playing();
    const MasterValues v = masterValues(*p, tm.get());
    EXPECT_FLOAT_EQ(v.values[1], valueOf(65, 0.25f));
    EXPECT_EQ(v.values[0], p->master);
    // No telemetry and a stopped transport give the same result: the stored values, with the Lanes
    // left out.
    const MasterValues stopped = masterValues(*p, nullptr);
    EXPECT_EQ(stopped.values[1], p->compAmount);
    tm->playing = false;
    EXPECT_EQ(masterValues(*p, tm.get()).values[1], p->compAmount);
}

TEST(MasterShape, ReleaseIsALogPositionAndEveryValueIsBounded) {
    MasterValues v;
    // The release range runs from 0.02 to 1.5 s; times outside it are held at 0 and 1.
    const float releases[][2] = {{0.01f, 0}, {0.02f, 0}, {1.5f, 1}, {9, 1}};
    for (const auto& r : releases) {
        v.values[2] = r[0];
        EXPECT_NEAR(masterShape(v).values[2], r[1], 1e-5f) << r[0];
    }
    // Comparisons with NaN are false, so a simple clamp could let it through to the picture. Each
    // shape value has its own fallback instead, such as 0.5 or -12.
    v.values.fill(std::numeric_limits<float>::quiet_NaN());
    const MasterValues s = masterShape(v);
    EXPECT_EQ(s.values[0], 0);
    EXPECT_EQ(s.values[2], 0);
    EXPECT_EQ(s.values[4], 0.5f);
    EXPECT_EQ(s.values[9], -12);
}

TEST(MasterMotion, MetersFromTheTelemetry) {
    auto p = newSong();
    auto tm = std::make_unique<Telemetry>();
    auto d = std::make_unique<Display>();
    FxSnapshot fx;
    fx.master = 1;
    State s;
    s.project = p.get();
    s.telemetry = tm.get();
    s.page = kPageFx;
    s.fx = &fx;
    tm->masterPeak = 1;
    tm->compGain = 0.5f;
    tm->limitGain = 0.5f;
    s.clock = 0.5;
    d->updateMotion(s);
    const MasterMotion& m = d->motion().master;
    EXPECT_TRUE(m.primed);
    EXPECT_NEAR(m.peak, 1, 1e-5f);
    // A gain of 0.5 is 6.02 dB of reduction; over a scale of 8 dB and under the root that is about
    // 0.87. The limiter reads full at the same reduction.
    EXPECT_NEAR(m.squeeze, std::sqrt(6.0206f / 8), 1e-3f);
    EXPECT_EQ(m.limit, 1);
    const MasterValues shape = masterShape(masterValues(*p, tm.get()));
    // The first frame takes over the shapes exactly, without easing, which is why these are
    // compared for equality.
    for (int k = 0; k < 15; ++k) EXPECT_EQ(m.values[k].value, shape.values[k]);
    EXPECT_EQ(m.phase, 0);
    s.clock = 0.6;
    d->updateMotion(s);
    // At full level the phase gains half a unit a second, so 0.1 s adds 0.05.
    EXPECT_NEAR(d->motion().master.phase, 0.05f, 1e-5f);
    // About -36 dB, at the bottom of the meter. Once the peak is down there the phase has to stand
    // still, so it is copied before the next frame changes it.
    tm->masterPeak = 0.0158f;
    s.clock = 0.7;
    d->updateMotion(s);
    EXPECT_LE(d->motion().master.peak, 0.01f);
    const float still = d->motion().master.phase;
    s.clock = 0.8;
    d->updateMotion(s);
    EXPECT_EQ(d->motion().master.phase, still);
}

TEST(SendValues, LanesReplaceValuesAndOnlyBusOneTakesTheChain) {
    auto p = newSong();
    // Lanes 128 to 130 serve the first bus, 136 and 137 the second. Of the two on target 81 the
    // lower index wins again.
    lane(*p, 128, 81, 0.1f);  // fx1 delay time
    lane(*p, 129, 81, 0.9f);
    lane(*p, 130, 79, 0.6f);   // fx_chain
    lane(*p, 136, 79, 0.6f);   // fx_chain on bus II is ignored
    lane(*p, 137, 121, 0.4f);  // fx2 return
    p->fxChain = 0.2f;
    auto tm = playing();
    const SendValues one = sendValues(*p, 0, tm.get());
    EXPECT_FLOAT_EQ(one.effect.delay.time, valueOf(81, 0.1f));
    EXPECT_NEAR(one.chain, std::clamp(valueOf(79, 0.6f), 0.0f, 1.0f), 1e-6f);
    const SendValues two = sendValues(*p, 1, tm.get());
    // The second bus keeps the stored chain value although Lane 136 aims at it.
    EXPECT_EQ(two.chain, 0.2f);
    EXPECT_FLOAT_EQ(two.effect.ret, valueOf(121, 0.4f));
    // Bus 3 has its lowest bit set, so it reads as bus 1 and no index goes out of range.
    EXPECT_EQ(sendValues(*p, 3, tm.get()).effect.ret, two.effect.ret);  // only the lowest bit
}

TEST(SendShape, TableOfTypes) {
    SendValues v;
    // Ten outputs whose meaning depends on the type given. The array is used again by every call,
    // so each must write all the slots it answers for.
    float s[10];
    v.effect.delay.sync = 5;  // a quarter cycle per Step: one beat
    sendShape(v, 0, s, 120);
    EXPECT_NEAR(s[0], 0.5f, 1e-6f);
    v.effect.delay.sync = 0;
    // With sync off the shortest time still follows the tempo: 0.6 s at 60 BPM and 0.3 s at 120. A
    // time of 100 is held at 32.
    v.effect.delay.time = 0;
    sendShape(v, 0, s, 60);
    EXPECT_NEAR(s[0], 0.6f, 1e-6f);
    sendShape(v, 0, s, 120);
    EXPECT_NEAR(s[0], 0.3f, 1e-6f);
    v.effect.delay.time = 100;
    sendShape(v, 0, s, 120);
    EXPECT_NEAR(s[0], 32, 1e-4f);
    v.effect.tape.sync = 0;
    // All three heads play at this setting, so the three flags add up to 3 and the beat of 0.5 s
    // is split by 3.
    v.effect.tape.heads = 6;
    v.effect.tape.rate = 1;
    sendShape(v, 1, s, 120);
    EXPECT_NEAR(s[0], 0.5f / 3, 1e-6f);
    EXPECT_EQ(s[2] + s[3] + s[4], 3);
    // A rate of 4 is held at 2, so the interval is only halved and s[9] reaches its top of 1.
    v.effect.tape.rate = 4;
    sendShape(v, 1, s, 120);
    EXPECT_NEAR(s[0], 0.5f / 3 / 2, 1e-6f);
    EXPECT_NEAR(s[9], 1, 1e-6f);
    v.effect.hall.decay = 0;
    sendShape(v, 2, s, 120);
    EXPECT_NEAR(s[0], 0.25f, 1e-6f);
    v.effect.hall.decay = 1;
    sendShape(v, 2, s, 120);
    EXPECT_NEAR(s[0], 18, 1e-4f);
    // A pitch choice outside the table falls back to -12.
    v.effect.shimmer.pitch = 9;
    sendShape(v, 4, s, 120);
    EXPECT_EQ(s[7], -12);
    v.effect.chorus.mode = 1;
    sendShape(v, 5, s, 120);
    EXPECT_EQ(s[5], 3);
    // An unknown type clears all ten outputs, including what the chorus call left in them.
    sendShape(v, 9, s, 120);
    for (float x : s) EXPECT_EQ(x, 0);
    // Neither the NaN decay nor the endless tempo may reach the result; the plate falls back to
    // 0.3.
    v.effect.plate.decay = std::numeric_limits<float>::quiet_NaN();
    sendShape(v, 3, s, std::numeric_limits<float>::infinity());
    EXPECT_EQ(s[0], 0.3f);
}

// Owns both buses' sources, with type 0 on the first and type 2 on the second. The State points
// into the rig, fx included, so tests can edit fx between frames.
struct SendRig {
    std::unique_ptr<Project> project = newSong();
    std::unique_ptr<Telemetry> telemetry = std::make_unique<Telemetry>();
    std::unique_ptr<Display> display = std::make_unique<Display>();
    FxSnapshot fx;
    State state;
    SendRig() {
        state.project = project.get();
        state.telemetry = telemetry.get();
        state.page = kPageFx;
        state.fx = &fx;
        fx.typeI = 0;
        fx.typeII = 2;
    }
    const SendMotion& step(double clock) {
        state.clock = clock;
        display->updateMotion(state);
        return display->motion().send;
    }
};

TEST(SendMotion, BusSwitchSnapsAndTypeChangeCrossFades) {
    SendRig r;
    r.step(0.2);
    EXPECT_EQ(r.display->motion().send.weight[0].value, 1);
    // A change of bus shows a different effect, so the weights jump: type 2 is full and type 0
    // gone in the same frame. A new type on the same bus fades over instead.
    r.fx.send = 1;
    const SendMotion& two = r.step(0.25);
    EXPECT_EQ(two.slot, 1);
    EXPECT_EQ(two.weight[2].value, 1);
    EXPECT_EQ(two.weight[0].value, 0);
    r.fx.typeII = 3;
    r.step(0.3);
    // Copied as a number, since the motion it comes from changes with every step.
    const float mid = r.display->motion().send.weight[3].value;
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 1);
    double t = 0.3;
    for (int i = 0; i < 60; ++i) r.step(t += 1.0 / 60);
    EXPECT_NEAR(r.display->motion().send.weight[3].value, 1, 1e-3f);
}

TEST(SendMotion, HistoryTakesOneSampleAThirtiethAndQuietBusesStandStill) {
    SendRig r;
    r.telemetry->sendInputs[0] = 0.5f;
    r.step(0.2);
    const SendMotion& sm = r.step(0.25);
    EXPECT_EQ(sm.head[0], 1);
    // Of the 0.05 s passed, one sample takes 1/30 s and the remaining 0.0167 s is kept for the
    // next frame, so the history runs at an even rate whatever the frame rate.
    EXPECT_NEAR(sm.clock, 0.05f - 1.0f / 30, 1e-5f);
    EXPECT_GT(sm.flow, 0);
    SendRig quiet;
    quiet.step(0.2);
    const SendMotion& q = quiet.step(0.25);
    EXPECT_EQ(q.flow, 0);
    EXPECT_EQ(q.waver, 0);
}

TEST(SendMotion, FrozenShimmerHoldsItsOwnHistoryOnly) {
    SendRig r;
    r.project->sends[0].type = 4;
    // Freezing applies to the first bus alone. Its history and flow stop while the second bus
    // keeps writing.
    r.project->sends[0].shimmer.freeze = 1;
    r.telemetry->sendInputs[0] = 0.5f;
    r.telemetry->sendInputs[1] = 0.5f;
    r.step(0.2);
    // 0.09 s holds 2.7 thirtieths, so two samples are due, well clear of the edge where rounding
    // could make it three.
    const SendMotion& sm = r.step(0.29);
    EXPECT_EQ(sm.head[0], 0);
    EXPECT_EQ(sm.head[1], 2);
    EXPECT_EQ(sm.flow, 0);
}

TEST(SendMotion, LevelScale) {
    EXPECT_EQ(sendLevel(0), 0);
    // -12 dB is a peak of about 0.251 and already fills the scale; louder input stays at 1, and
    // NaN counts as silence.
    EXPECT_NEAR(sendLevel(std::pow(10.0f, -12.0f / 20)), 1, 1e-4f);
    EXPECT_EQ(sendLevel(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(sendLevel(100), 1);
}

}  // namespace motion_master_send_test
}  // namespace kelvo::display
