// Track parameters: Macro offsets into the effective Track, track-wide Locks, LFO phase drift and
// the track EQ design.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "edit/lane_points.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/playback_modulation.h"
#include "engine/track_params.h"
#include "engine_harness.h"
#include "model/perceptual.h"
#include "model/registry.h"
#include "model/targets.h"
#include "sound/macros.h"
#include "support/alloc_counter.h"

namespace kelvo {
namespace track_params_test {

using test::Renderer;

// Checks how stored Track values, Macros, Lanes, touches and Locks combine into what a track
// plays. Many tests build a Project, hand it to an Engine through Rig and read the outcome
// straight from EngineState: the effective Track, the per-track playback values and masks, and the
// modulation flags. A change made through the Engine needs a drain or rendered frames before the
// state shows it, while planted voices are picked up by collectTrackLocks or by rendering. The EQ
// tests design sections directly and measure them by evaluating their transfer function.
constexpr int kCutoff = 4, kLevel = 6, kSend1 = 8, kDrive = 12, kLfoRate = 20;

const param::Info& row(const char* key) {
    const param::Info* r = param::find(key);
    EXPECT_NE(r, nullptr) << key;
    return *r;
}

// Adds Macro `name` at `value` to track 0 and aims it at each (key, amount).
int macroOf(Project& p, const char* name, float value, std::vector<std::pair<const char*, float>> targets,
            bool bipolar = false) {
    std::string message;
    const int m = macros::add(p, 0, name, bipolar, value, message);
    // EXPECT rather than ASSERT, because a gtest ASSERT can only stand in a function that returns
    // void. A negative index means that the Macro was not added, and the message tells why.
    EXPECT_GE(m, 0) << message;
    for (const auto& [key, amount] : targets)
        EXPECT_TRUE(macros::map(p, 0, m, row(key), 0, amount, NAN, 0, 1, message)) << message;
    return m;
}

struct Rig {
    // Must stay declared before renderer, whose initialiser dereferences it: members are built in
    // declaration order and destroyed in reverse.
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(48000);
    Renderer renderer{*engine, 256};

    explicit Rig(const Project& p) {
        EXPECT_TRUE(engine->submitProject(p));
        // The tests read the state only after this drain, so each one starts with its Project
        // already taken up by the Engine.
        renderer.drain();
    }
    // Not const, since tests plant voices and reset offsets in the state as well as read it.
    EngineState& s() { return engine->state(); }
};

TEST(MacroRefresh, AnOctaveOnCutoffDoublesItInTheEffectiveTrack) {
    auto p = std::make_unique<Project>();
    p->tracks[0].cutoff = 1000;
    macroOf(*p, "OPEN", 1.0f, {{"cutoff", 1.0f}});
    Rig rig(*p);
    const EngineState& s = rig.s();
    ASSERT_TRUE(s.hasEffectiveTrack[0]);
    // Offsets on CUTOFF count in octaves: amount 1 at Macro value 1 gives 1000 x 2^1 = 2000.
    EXPECT_NEAR(s.effectiveTrack[0].cutoff, 2000, 0.01);
    EXPECT_NEAR(s.playback[0].macroValue[kCutoff], 2000, 0.01);
    EXPECT_FLOAT_EQ(s.playback[0].macroOffset[kCutoff], 1.0f);
    // One bit per moved target: only bit 4 is set, so no other target may count as moved.
    EXPECT_EQ(s.playback[0].macroMask, std::uint64_t(1) << kCutoff);
    EXPECT_FLOAT_EQ(s.playback[0].macroPlain[0], 1.0f);
    // Compared by address: what plays must be the effective copy itself, not merely a Track with
    // equal values.
    EXPECT_EQ(&s.playingTrack(0), &s.effectiveTrack[0]);
    EXPECT_EQ(s.project().tracks[0].cutoff, 1000) << "the Project keeps its value";
    // The effect is held per track, so a Macro on track 0 must not create a copy for track 1.
    EXPECT_FALSE(s.hasEffectiveTrack[1]);
}

TEST(MacroRefresh, OffsetsThatCancelOrAMacroAtRestLeaveNoEffectiveTrack) {
    auto p = std::make_unique<Project>();
    // One octave up and one octave down add to 0, which must count as no movement at all rather
    // than as a copy equal to the original.
    macroOf(*p, "UP", 1.0f, {{"cutoff", 1.0f}});
    macroOf(*p, "DOWN", 1.0f, {{"cutoff", -1.0f}});
    Rig cancel(*p);
    EXPECT_FALSE(cancel.s().hasEffectiveTrack[0]);
    EXPECT_EQ(cancel.s().playback[0].macroMask, 0u);

    auto q = std::make_unique<Project>();
    macroOf(*q, "GRIT", 1.0f, {{"insert_drive", 0.5f}, {"cutoff", 1.0f}});
    Rig rig(*q);
    EngineState& s = rig.s();
    // The stored value 1 moves the track first, so the touch below is what ends the effect.
    ASSERT_TRUE(s.hasEffectiveTrack[0]);
    // A touch that brings the Macro to 0: every travel is 0 and the effect ends.
    ASSERT_TRUE(rig.engine->setTouch(0, automation::kFirstMacroTarget, 0.0f, true));
    rig.renderer.drain();
    EXPECT_FALSE(s.hasEffectiveTrack[0]);
    EXPECT_FALSE(s.modulation.copyMade[0]);
    EXPECT_EQ(s.playback[0].macroMask, 0u);
    // NaN, not 0, marks a target that no Macro moves, because 0 can be a real value.
    EXPECT_TRUE(std::isnan(s.playback[0].macroValue[kCutoff]));
    EXPECT_FLOAT_EQ(s.playback[0].macroPlain[0], 0.0f);
    // The last argument false lets go of the touch; the 0 passed along with it must not stay in
    // force.
    ASSERT_TRUE(rig.engine->setTouch(0, automation::kFirstMacroTarget, 0.0f, false));
    rig.renderer.drain();
    EXPECT_TRUE(s.hasEffectiveTrack[0]) << "released, the stored value 1 plays again";
}

TEST(MacroRefresh, MovesTheEffectiveBaseAndEngineControls) {
    auto p = std::make_unique<Project>();
    p->tracks[0].engineParams[1] = 0.25f;
    macroOf(*p, "TIMBRE", 0.5f, {{"engine2", 0.5f}, {"send_1", 0.1f}});
    double times[] = {0};
    double values[] = {0.5};
    ASSERT_TRUE(automation::setBreakpoints(*p, 0, times, values, 1));
    // A Lane stores its target one above the index: SEND_1 is 8, so the Lane holds 9.
    p->lanes[0].target = kSend1 + 1;
    Rig rig(*p);
    const EngineState& s = rig.s();
    ASSERT_TRUE(s.hasEffectiveTrack[0]);
    // The expected travel comes from the same function that Macros use, so this test checks where
    // the offset lands and not the travel curve.
    const float travel = macros::travel(0.5f, 0.5f, 0, 1, 0.5f);
    EXPECT_NEAR(s.playback[0].engine[1], perceptual::offset(row("engine2"), 0.25f, travel), 1e-6);
    EXPECT_NEAR(s.effectiveTrack[0].engineParams[1], s.playback[0].engine[1], 1e-6);
    // SEND_1 is moved from the Lane's value, not the stored one.
    const float lane = param::fromNormalized(row("send_1"), float(std::lround(0.5 * 65535)) / 65535.0f);
    EXPECT_NEAR(s.playback[0].macroValue[kSend1],
                perceptual::offset(row("send_1"), lane, macros::travel(0.1f, 0.1f, 0, 1, 0.5f)), 1e-6);
    // Guards the check above: an offset from the stored send (0.05 is 0.1 x 0.5) would give
    // another number, so the two starting points can be told apart.
    EXPECT_NE(s.playback[0].macroValue[kSend1], perceptual::offset(row("send_1"), p->tracks[0].send1, 0.05f));
    // The fallback 0 passed here must be ignored, and so must the Lane's own value without the
    // offset.
    EXPECT_EQ(trackValue(s, 0, kSend1, 0), s.playback[0].macroValue[kSend1]) << "the Macro-offset value wins";
}

TEST(MacroRefresh, FollowsAMacroLaneOnControlFrames) {
    auto p = test::songOf(64);
    macroOf(*p, "SWEEP", 0.0f, {{"cutoff", 2.0f}});
    // The Lane takes the Macro from 0 to 1 over 16 Steps, and the Macro's amount of 2 octaves
    // follows it.
    double times[] = {0, 16};
    double values[] = {0, 1};
    ASSERT_TRUE(automation::setBreakpoints(*p, 1, times, values, 2));
    p->lanes[1].target = automation::kFirstMacroTarget + 1;
    const float stored = p->tracks[0].cutoff;
    Rig rig(*p);
    EngineState& s = rig.s();
    // Holds the slot of the Lane that drives the first Macro of track 0, here slot 1.
    EXPECT_EQ(s.modulation.macroLane[0][0], 1);
    // The refresh must be on even while nothing is moved yet; otherwise the Macro would stay at
    // the Lane's first value.
    EXPECT_TRUE(s.modulation.macroRefresh[0]);
    EXPECT_FALSE(s.hasEffectiveTrack[0]) << "the lane starts at 0";
    rig.engine->setPlaying(true);
    // Eight Steps of 6000 frames each reach the middle of the ramp, so the Macro reads about 0.5
    // and CUTOFF about one octave up.
    rig.renderer.frames(8 * 6000);
    ASSERT_TRUE(s.hasEffectiveTrack[0]);
    const float macro = s.playback[0].macroPlain[0];
    EXPECT_NEAR(macro, 0.5f, 0.01f);
    // Uses the Macro value read back instead of 0.5, so a small difference in position is not
    // magnified by the exponential.
    EXPECT_NEAR(s.effectiveTrack[0].cutoff, stored * std::exp2(2.0f * macro), 1.0f);

    // Off, the Macro's stored value plays.
    ASSERT_TRUE(rig.engine->setAutomationPlayback(false));
    rig.renderer.drain();
    EXPECT_FALSE(s.modulation.macroRefresh[0]);
    // The stored value is 0, so without the Lane there is nothing left to move.
    EXPECT_FALSE(s.hasEffectiveTrack[0]);
}

TEST(MacroRefresh, LfoRatesStayStoredAndDriftThePhase) {
    auto p = std::make_unique<Project>();
    p->tracks[0].lfoRate = 2;
    macroOf(*p, "WOBBLE", 1.0f, {{"lfo_rate", 1.0f}});
    Rig rig(*p);
    EngineState& s = rig.s();
    ASSERT_TRUE(s.hasEffectiveTrack[0]);
    // The copy keeps the stored rate, and the moved one is found only in macroValue. The
    // difference between the two is what drives the phase offset.
    EXPECT_FLOAT_EQ(s.effectiveTrack[0].lfoRate, 2.0f);
    const float moved = s.playback[0].macroValue[kLfoRate];
    EXPECT_NEAR(moved, 4.0f, 0.01f);
    // Cleared so that only the 4800 frames below count, whatever has drifted before.
    s.lfoOffset[0] = {0, 0};
    rig.renderer.frames(4800);
    // The offset is in cycles: (4 - 2) Hz over 0.1 s gives 0.2.
    EXPECT_NEAR(s.lfoOffset[0][0], (moved - 2.0) * 4800 / 48000, 1e-6);
    // Exactly 0: neither the second LFO nor another track may pick up drift from this Macro.
    EXPECT_EQ(s.lfoOffset[0][1], 0.0);
    EXPECT_EQ(s.lfoOffset[1][0], 0.0);
}

TEST(MacroRefresh, ASyncedLfoDriftsFromItsDivision) {
    auto p = std::make_unique<Project>();
    p->tracks[0].lfo2Sync = 9;  // one cycle per Step
    p->bpm = 120;               // 8 Steps a second
    Rig rig(*p);
    EngineState& s = rig.s();
    ASSERT_TRUE(rig.engine->setTouch(0, 21, param::toNormalized(row("lfo2_rate"), 10.0f), true));
    rig.renderer.frames(4800);
    // The synced rate is 8 Hz, so a touch at 10 Hz drifts by (10 - 8) x 0.1 = 0.2 cycles. The
    // touch is read back because its trip through the normalised value may not return exactly 10.
    EXPECT_NEAR(s.lfoOffset[0][1], (s.playback[0].touch[21] - 8.0) * 0.1, 1e-5);
}

TEST(MacroRefresh, ANewProjectCopiesItsOwnTrackOrEndsTheEffect) {
    auto p = std::make_unique<Project>();
    macroOf(*p, "OPEN", 1.0f, {{"cutoff", 1.0f}});
    Rig rig(*p);
    EngineState& s = rig.s();
    ASSERT_TRUE(s.hasEffectiveTrack[0]);
    // The Macro stays at 1 while another field changes. A copy kept from the earlier Project would
    // still hold the old level.
    p->tracks[0].level = 0.3f;
    ASSERT_TRUE(rig.engine->submitProject(*p));
    rig.renderer.drain();
    ASSERT_TRUE(s.hasEffectiveTrack[0]);
    EXPECT_FLOAT_EQ(s.effectiveTrack[0].level, 0.3f);

    auto plain = std::make_unique<Project>();
    ASSERT_TRUE(rig.engine->submitProject(*plain));
    rig.renderer.drain();
    // The new Project has no Macros, so the effect must end instead of playing on with the former
    // copy.
    EXPECT_FALSE(s.hasEffectiveTrack[0]);
    EXPECT_EQ(s.playback[0].macroMask, 0u);
}

// A sounding voice of track `track` with Locks on `targets`.
Voice& lockingVoice(EngineState& s, int index, int track, std::uint64_t serial,
                    std::vector<std::pair<int, float>> targets) {
    // Writes into the pool slot directly, without starting a note. The reference returned lets a
    // test go on to set a parent, Macro Locks or the end of the voice.
    Voice& v = s.voices[index];
    v.active = true;
    v.track = track;
    v.parent = -1;
    v.serial = serial;
    // Cleared first, so that bits from an earlier use of the slot don't count. Values under clear
    // bits are left as they were.
    v.lockMask = 0;
    for (const auto& [t, value] : targets) {
        v.lockMask |= std::uint64_t(1) << t;
        v.lockValues[t] = value;
    }
    return v;
}

TEST(TrackLocks, TheNewestLockingVoiceWinsUntilTheLastOneEnds) {
    auto p = test::songOf(64);
    Rig rig(*p);
    EngineState& s = rig.s();
    // The older voice sits in slot 3 and the newer one in slot 1, so taking the last voice in pool
    // order would give the wrong answer.
    Voice& older = lockingVoice(s, 3, 0, 10, {{kLevel, 0.2f}});
    collectTrackLocks(s);  // as a note start does
    EXPECT_FLOAT_EQ(s.playback[0].lock[kLevel], 0.2f);
    EXPECT_TRUE(s.modulation.lockCollection);

    Voice& newer = lockingVoice(s, 1, 0, 11, {{kLevel, 0.9f}, {kCutoff, 500}});
    collectTrackLocks(s);
    EXPECT_FLOAT_EQ(s.playback[0].lock[kLevel], 0.9f) << "pool order does not matter, the serial does";
    EXPECT_TRUE(std::isnan(s.playback[0].lock[kCutoff])) << "voice-level Locks stay in their voice";
    EXPECT_EQ(s.playback[0].lockMask, std::uint64_t(1) << kLevel);
    EXPECT_FLOAT_EQ(trackValue(s, 0, kLevel, 0.7f), 0.9f);

    // Serial 12 is the highest, so 0.5 would win if voices with a parent were counted.
    lockingVoice(s, 5, 0, 12, {{kLevel, 0.5f}}).parent = 1;  // a unison member is not asked
    newer.active = false;
    rig.renderer.frames(64);  // control frames collect while voices carry Locks
    // With the newer voice gone, the older one's Lock comes back. No explicit collection is made
    // here; rendering has to do it.
    EXPECT_FLOAT_EQ(s.playback[0].lock[kLevel], 0.2f);
    older.active = false;
    s.voices[5].active = false;
    rig.renderer.frames(64);
    EXPECT_TRUE(std::isnan(s.playback[0].lock[kLevel]));
    EXPECT_EQ(s.playback[0].lockMask, 0u);
    EXPECT_FALSE(s.modulation.lockCollection) << "the collections stop";
    // With no Lock held, trackValue returns the fallback that the caller passes in.
    EXPECT_FLOAT_EQ(trackValue(s, 0, kLevel, 0.7f), 0.7f);
}

TEST(TrackLocks, MacroLocksMoveTrackTargetsButLeaveVoiceLevelOnesToTheVoice) {
    auto p = test::songOf(64);
    p->tracks[0].cutoff = 1000;
    macroOf(*p, "BOTH", 0.0f, {{"cutoff", 1.0f}, {"insert_drive", 0.5f}});
    Rig rig(*p);
    EngineState& s = rig.s();
    EXPECT_FALSE(s.hasEffectiveTrack[0]);
    Voice& v = lockingVoice(s, 0, 0, 1, {});
    // Bit 0 stands for the track's first Macro, whose locked value goes in slot 0.
    v.macroLockMask = 1;
    v.macroLockValues[0] = 1.0f;
    collectTrackLocks(s);
    const TrackPlayback& pb = s.playback[0];
    EXPECT_FLOAT_EQ(pb.macroLock[0], 1.0f);
    EXPECT_FLOAT_EQ(pb.macroPlain[0], 0.0f);
    // The Lock does not overwrite the Macro's plain value, which stays 0; the locked reading 1 is
    // kept beside it.
    EXPECT_FLOAT_EQ(pb.macroLocked[0], 1.0f);
    ASSERT_TRUE(s.hasEffectiveTrack[0]);
    EXPECT_EQ(pb.macroMask, std::uint64_t(1) << kDrive) << "CUTOFF is the voice's to move";
    EXPECT_FLOAT_EQ(pb.macroOffset[kCutoff], 0.0f);
    EXPECT_FLOAT_EQ(s.effectiveTrack[0].cutoff, 1000);
    EXPECT_NEAR(s.effectiveTrack[0].drive, perceptual::offset(row("insert_drive"), 0, 0.5f), 1e-6);
    const macros::Plan& plan = s.plans[s.activeSlot][0];
    // Both mappings must show a non-zero offset here, CUTOFF included, although its track-level
    // offset above is 0.
    for (int j = 0; j < plan.entryCount; ++j)
        EXPECT_NE(pb.entryOffset[j], 0.0f) << "entry offsets carry the Macro Locks for the Pads";

    v.active = false;
    collectTrackLocks(s);
    EXPECT_FALSE(s.hasEffectiveTrack[0]);
}

// The magnitude of a section's cascade at `hz`.
double responseDb(const TrackEqSection& section, double hz, double rate) {
    // This is the delay of one sample at the probed frequency, so the b and a coefficients
    // multiply its powers 0, 1 and 2. The leading denominator term is taken as 1.
    const std::complex<double> z = std::polar(1.0, -2 * M_PI * hz / rate);
    // The bands run in series, so their responses multiply and their gains in dB add up.
    std::complex<double> h = 1;
    for (const TrackEqBiquad& q : section.bands)
        h *= (double(q.b0) + double(q.b1) * z + double(q.b2) * z * z) / (1.0 + double(q.a1) * z + double(q.a2) * z * z);
    return 20 * std::log10(std::abs(h));
}

TEST(TrackEq, DesignsShelvesAndAPeakWhereTheyBelong) {
    TrackEqSection flat;
    designTrackEq(flat, 0, 0, 1000, 0, 48000);
    EXPECT_FALSE(flat.active);
    // An inactive, freshly made section must also hold coefficients that pass the signal
    // unchanged.
    EXPECT_NEAR(responseDb(flat, 1000, 48000), 0, 1e-9);

    // The first four values go into the design; the last two are the probed frequency and the gain
    // expected there.
    struct Case {
        float low, mid, midHz, high;
        double hz, db;
    };
    // Shelves are probed at full gain, at half gain at their own frequency (3 of 6 dB at 110 Hz, 4
    // of 8 dB at 6000 Hz), and at the far end, where they must leave the signal alone.
    for (const Case c : {Case{6, 0, 1000, 0, 20, 6}, Case{6, 0, 1000, 0, 110, 3}, Case{0, -9, 1000, 0, 1000, -9},
                         Case{0, 5, 250, 0, 250, 5}, Case{0, 0, 1000, 8, 20000, 8}, Case{0, 0, 1000, 8, 6000, 4},
                         Case{-12, 0, 1000, 0, 20000, 0}, Case{0, 0, 1000, -12, 20, 0}}) {
        TrackEqSection section;
        designTrackEq(section, c.low, c.mid, c.midHz, c.high, 48000);
        EXPECT_TRUE(section.active);
        EXPECT_NEAR(responseDb(section, c.hz, 48000), c.db, 0.15)
            << c.low << " " << c.mid << "@" << c.midHz << " " << c.high << " at " << c.hz;
    }
}

TEST(TrackEq, LimitsThePeakAndShelfFrequenciesAndRedesignsOnlyWhatChanged) {
    TrackEqSection high, capped;
    designTrackEq(high, 0, 6, 30000, 0, 48000);
    // The peak is limited to 0.45 x 48000 = 21600 Hz, so a request for 30000 must give the same
    // coefficients exactly.
    designTrackEq(capped, 0, 6, 21600, 0, 48000);
    EXPECT_EQ(high.bands[1].b0, capped.bands[1].b0);
    EXPECT_EQ(high.bands[1].a2, capped.bands[1].a2);
    // The section remembers the frequency asked for, not the limited one.
    EXPECT_EQ(high.lastMidHz, 30000);

    TrackEqSection slow, slowAt;
    designTrackEq(slow, 0, 0, 1000, 6, 12000);
    // At a rate of 12000 the limit is 0.4 x 12000 = 4800, so naming that frequency must match the
    // default shelf.
    designTrackEq(slowAt, 0, 0, 1000, 6, 12000, kTrackEqLowHz, 4800);
    EXPECT_EQ(slow.bands[2].b0, slowAt.bands[2].b0) << "the high shelf moves to 0.4 x rate";

    TrackEqSection s;
    designTrackEq(s, 3, 3, 1000, 3, 48000);
    // A planted 7 serves as a marker: a band that is designed again loses it, and an untouched
    // band keeps it.
    s.bands[0].b0 = s.bands[1].b0 = s.bands[2].b0 = 7;
    designTrackEq(s, 3, 3, 1000, 3, 48000);
    EXPECT_EQ(s.bands[0].b0, 7);
    EXPECT_EQ(s.bands[1].b0, 7);
    EXPECT_EQ(s.bands[2].b0, 7);
    designTrackEq(s, 3, 3, 1200, 3, 48000);
    EXPECT_NE(s.bands[1].b0, 7) << "a new mid frequency redesigns the peak alone";
    EXPECT_EQ(s.bands[0].b0, 7);
    designTrackEq(s, 0, 0, 1200, 0, 48000);
    EXPECT_FALSE(s.active);
    EXPECT_EQ(s.bands[0].b0, 7) << "an inactive section keeps its coefficients";

    TrackEqSection bad;
    // Only the high gain is a usable number here; NaN and infinity in the others must not reach
    // the coefficients.
    designTrackEq(bad, NAN, INFINITY, NAN, 2, 48000);
    for (const TrackEqBiquad& q : bad.bands)
        EXPECT_TRUE(std::isfinite(q.b0) && std::isfinite(q.a1) && std::isfinite(q.a2));
}

TEST(TrackEq, RefreshTakesThePlaybackValuesOfItsTargets) {
    auto p = std::make_unique<Project>();
    p->tracks[0].eqMid = 4;
    p->tracks[0].eqMidFreq = 2000;
    Rig rig(*p);
    EngineState& s = rig.s();
    ASSERT_TRUE(rig.engine->setTouch(0, 33, param::toNormalized(row("eq_low"), -6.0f), true));
    rig.renderer.drain();
    refreshTrackEq(s, 0, s.playingTrack(0));
    // The track holds more than one section, and each must be designed from the same values.
    for (const TrackEqSection& section : s.modulation.trackEq[0]) {
        EXPECT_TRUE(section.active);
        // The touch went through its normalised form, hence the tolerance; the mid values come
        // unchanged from the Track and match exactly.
        EXPECT_NEAR(section.lastLowDb, -6, 1e-4);
        EXPECT_EQ(section.lastMidDb, 4);
        EXPECT_EQ(section.lastMidHz, 2000);
        // The low shelf still has a little effect at 2000 Hz and adds to the peak, so the
        // tolerance is wider than for a peak alone.
        EXPECT_NEAR(responseDb(section, 2000, 48000), 4, 0.3);
    }
    refreshTrackEq(s, 1, s.playingTrack(1));
    EXPECT_FALSE(s.modulation.trackEq[1][0].active);
}

// Random Lanes, touches and Macros on every track target: what the track plays stays within each
// parameter's range, the engine controls within 0..1, and the EQ finite.
TEST(TrackParams, PlaybackValuesStayInRangeUnderRandomModulation) {
    // A fixed seed makes a failure repeat with the same values.
    std::mt19937 random(11);
    const auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(random() % 10001) / 10000.0f; };
    auto p = test::songOf(64);
    std::string message;
    for (int m = 0; m < 4; ++m) {
        const int macro = macros::add(*p, 0, std::string("KNOB") + char('A' + m), m % 2 == 1, uniform(0, 1), message);
        ASSERT_GE(macro, 0) << message;
        // Draws can miss, because the target has no row, can't take a Macro or is refused by map.
        // The loop therefore stops at six mappings or when its tries run out.
        for (int t = 0, mapped = 0; t < kMaxTracks * 3 && mapped < 6; ++t) {
            const param::Info* r = automation::targetInfo(int(random() % 46));
            if (r == nullptr || !macros::targetable(*r, TrackKind::MELODIC, SynthKind(p->tracks[0].engine))) continue;
            if (macros::map(*p, 0, macro, *r, 0, uniform(-4, 4), uniform(-4, 4), 0, 1, message)) ++mapped;
        }
    }
    for (int slot = 0; slot < 8; ++slot) {
        std::vector<double> times, values;
        for (int i = 0; i < 12; ++i) {
            times.push_back(i * 1.5);
            values.push_back(random() % 9 == 0 ? NAN : uniform(0, 1));
        }
        ASSERT_TRUE(automation::setBreakpoints(*p, slot, times.data(), values.data(), int(times.size())));
        // Slots 0 to 3 take targets 0, 11, 22 and 33, and slots 4 to 7 the four Macros, each
        // stored one above its index.
        p->lanes[slot].target = std::uint8_t(slot < 4 ? slot * 11 + 1 : automation::kFirstMacroTarget + slot - 3);
    }
    Rig rig(*p);
    EngineState& s = rig.s();
    for (int i = 0; i < 12; ++i) {
        const int t = int(random() % 46);
        rig.engine->setTouch(0, t, uniform(0, 1), true);
    }
    rig.engine->setTouch(0, automation::kFirstMacroTarget + 1, 1.0f, true);
    rig.engine->setPlaying(true);
    int moved = 0;
    for (int call = 0; call < 60; ++call) {
        rig.renderer.frames(1024);
        moved += s.playback[0].macroMask != 0;
        for (int t = 0; t < kTrackTargets; ++t) {
            // NaN means that nothing holds the target at this moment, so there is no value to
            // check.
            const float v = trackPlaybackValue(s, 0, t);
            const param::Info* r = automation::targetInfo(t);
            if (std::isnan(v) || t == 11) continue;
            ASSERT_TRUE(std::isfinite(v)) << "target " << t;
            // The first four targets are the engine controls, checked against 0..1 without reading
            // their row.
            if (t < 4) ASSERT_TRUE(v >= 0 && v <= 1) << "ENGINE" << t + 1 << " " << v;
            else ASSERT_TRUE(r != nullptr && v >= r->min && v <= r->max) << r->key << " " << v;
        }
        for (const float e : s.playback[0].engine) ASSERT_TRUE(e >= 0 && e <= 1);
        refreshTrackEq(s, 0, s.playingTrack(0));
        for (const TrackEqSection& section : s.modulation.trackEq[0])
            for (const TrackEqBiquad& q : section.bands)
                ASSERT_TRUE(std::isfinite(q.b0) && std::isfinite(q.b1) && std::isfinite(q.b2) && std::isfinite(q.a1) &&
                            std::isfinite(q.a2));
    }
    // Without this the range checks could pass on a track that no Macro ever moved.
    EXPECT_GT(moved, 0) << "the Macros moved something";
}

TEST(TrackParams, RefreshesWithoutAllocating) {
    auto p = test::songOf(64);
    macroOf(*p, "OPEN", 0.0f, {{"cutoff", 1.0f}, {"insert_drive", 0.5f}, {"lfo_rate", 1.0f}, {"engine1", 0.3f}});
    double times[] = {0, 16};
    double values[] = {0, 1};
    ASSERT_TRUE(automation::setBreakpoints(*p, 0, times, values, 2));
    p->lanes[0].target = automation::kFirstMacroTarget + 1;
    Rig rig(*p);
    EngineState& s = rig.s();
    rig.engine->setPlaying(true);
    rig.renderer.frames(512);
    lockingVoice(s, 0, 0, 1, {{kLevel, 0.4f}}).macroLockMask = 1;
    // Counting starts after the setup and the first render, so only the refreshes and rendering
    // themselves are measured.
    test::AllocationScope scope;
    collectTrackLocks(s);
    rig.renderer.frames(4096);
    // Ending the voice inside the counted span covers the release of its Locks too.
    s.voices[0].active = false;
    rig.renderer.frames(4096);
    for (int k = 0; k < kMaxTracks; ++k) refreshTrackEq(s, k, s.playingTrack(k));
    EXPECT_EQ(scope.count(), 0u);
    // Shows that the Macro path was really running while allocations were counted.
    EXPECT_TRUE(s.hasEffectiveTrack[0]);
}

}  // namespace track_params_test
}  // namespace kelvo
