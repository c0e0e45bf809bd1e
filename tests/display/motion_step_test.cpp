// The per-frame motion step follows the Telemetry, resets on changes and is the same at any frame rate.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "display/pages/page_drawer.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace motion_step_test {

using test::newSong;

// Drives a Display through updateMotion with hand-written Telemetry and a hand-set clock, then
// reads the resulting MotionSnapshot. The Rig owns the project, telemetry and display, while its
// State holds raw pointers to the first two, so the Rig must outlive every step. A test writes the
// telemetry entries of the shown track first and then calls step, because the values are read
// during that call. Motion depends on the difference between successive clocks, which makes the
// sequence of steps part of each test. The cases cover resets, the envelope dot, fading,
// histories, equal results at different frame rates and broken input.
struct Rig {
    std::unique_ptr<Project> project = newSong();
    std::unique_ptr<Telemetry> telemetry = std::make_unique<Telemetry>();
    std::unique_ptr<Display> display = std::make_unique<Display>();
    State state;
    Rig() {
        Track& t = project->tracks[1];
        // These envelope times feed the expected dot positions below, so changing one here means
        // changing the geometry constants too.
        t.attack = 0.005f;
        t.decay = 0.3f;
        t.sustain = 0.55f;
        t.release = 0.18f;
        t.level = 0.7f;
        t.mute = false;
        state.project = project.get();
        state.telemetry = telemetry.get();
        state.track = 1;
    }
    // The returned reference points into the display, so a later step changes what it shows; copy
    // the snapshot to keep an earlier state.
    const MotionSnapshot& step(double clock) {
        state.clock = clock;
        display->updateMotion(state);
        return display->motion();
    }
    // The tests use stage 0 for idle, 3 for sustain and 4 for release. The default voice number
    // stays the same, so repeated calls continue one note.
    void sounding(int stage, float level, std::uint32_t voice = 7) {
        telemetry->envelopeStages[1] = static_cast<std::uint8_t>(stage);
        telemetry->envelopes[1] = level;
        telemetry->envelopeVoices[1] = voice;
    }
};

// Geometry of the ENV strip for attack 0.005, decay 0.3, release 0.18.
constexpr float kTotal = 0.005f + 1.5f + 0.18f;
// The decay counts as 1.5, five times its 0.3 s, giving a total of 1.685. The attack then ends at
// (24 + 0.80) / 426, about 0.058.
const float kAttackEnd = (24 + 270 * 0.005f / kTotal) / 426;
// The decay part is (24 + 240.4) / 426, about 0.621, so it ends near 0.679.
const float kDecayEnd = kAttackEnd + (24 + 270 * 1.5f / kTotal) / 426;
// The sustain part has a fixed width that does not depend on the times and ends near 0.876. The
// rest, (24 + 28.8) / 426 or about 0.124, is left for the release and brings the strip to 1.
const float kSustainEnd = kDecayEnd + 0.1971831f;

TEST(MotionStep, FirstStepOfANewDisplayResets) {
    Rig r;
    r.sounding(3, 0.55f);
    const MotionSnapshot& m = r.step(5);
    // Exact equality shows that a reset takes the telemetry level at once instead of easing up to
    // it.
    EXPECT_EQ(m.envelopeLevel, 0.55f);
    EXPECT_EQ(m.visibility, 1);
    // A sustained note rests in the middle of the sustain part, near 0.777.
    EXPECT_NEAR(m.envelopeX, (kDecayEnd + kSustainEnd) / 2, 1e-6f);
    EXPECT_EQ(m.send.slot, -1);
    EXPECT_EQ(m.visual.kind, pictureKind(r.project->tracks[1]));
}

TEST(MotionStep, SameClockMovesNothing) {
    Rig r;
    r.sounding(3, 0.55f);
    r.step(1);
    r.step(1.05);
    // This has to be a copy: a reference would follow the next step and the comparisons would hold
    // trivially.
    const MotionSnapshot before = r.display->motion();
    // The inputs change while the clock stands still, so any hidden progress would show up as a
    // difference.
    r.telemetry->envelopes[1] = 0.1f;
    r.telemetry->peaks[1] = 1;
    const MotionSnapshot& after = r.step(1.05);
    EXPECT_EQ(after.envelopeLevel, before.envelopeLevel);
    EXPECT_EQ(after.energy, before.energy);
    EXPECT_EQ(after.trailCount, before.trailCount);
    EXPECT_EQ(after.reverbHistoryClock, before.reverbHistoryClock);
}

TEST(MotionStep, SustainThenReleaseRunsTheDotToTheEnd) {
    Rig r;
    r.sounding(3, 0.55f);
    double t = 0;
    // One second of sustain lets the dot settle in the middle before the release begins.
    for (int i = 0; i < 60; ++i) r.step(t += 1.0 / 60);
    EXPECT_NEAR(r.display->motion().envelopeX, (kDecayEnd + kSustainEnd) / 2, 1e-6f);
    r.sounding(4, 0.4f);
    // The level at which the release began is reported separately from the current level of 0.4,
    // and it is the former that the snapshot must keep.
    r.telemetry->releaseLevels[1] = 0.55f;
    r.telemetry->releaseSeconds[1] = 0;
    r.step(t += 1.0 / 60);
    // After a sustain the release starts from the end of the sustain part, not from the middle
    // where the dot was resting.
    EXPECT_NEAR(r.display->motion().releaseStartX, kSustainEnd, 1e-6f);
    EXPECT_EQ(r.display->motion().releaseStartLevel, 0.55f);
    for (int i = 0; i < 30; ++i) {
        // The release time climbs to 0.5 s, well past the track's 0.18 s, so the dot must stop
        // exactly at the right end.
        r.telemetry->releaseSeconds[1] = static_cast<float>(i + 1) / 60;
        r.step(t += 1.0 / 60);
    }
    EXPECT_EQ(r.display->motion().envelopeX, 1.0f);
}

TEST(MotionStep, ReleaseFirstSeenStartsFromTheHeldTime) {
    Rig r;
    r.sounding(4, 0.2f, 42);
    // The note was held for 0.004 - 0.002 = 0.002 s, which is 40 percent of the 0.005 s attack.
    // The release therefore starts at 0.4 * 0.058, about 0.023, although no earlier stage was
    // seen.
    r.telemetry->voiceSeconds[1] = 0.004f;
    r.telemetry->releaseSeconds[1] = 0.002f;
    r.telemetry->releaseLevels[1] = 0.3f;
    const MotionSnapshot& m = r.step(2);
    EXPECT_NEAR(m.releaseStartX, kAttackEnd * 0.002f / 0.005f, 1e-6f);
    EXPECT_EQ(m.releaseStartLevel, 0.3f);
}

TEST(MotionStep, MutedTrackFadesAndTheDotRunsOut) {
    Rig r;
    r.sounding(3, 0.55f);
    r.telemetry->peaks[1] = 0.2f;
    double t = 0;
    for (int i = 0; i < 10; ++i) r.step(t += 1.0 / 60);
    // The telemetry still reports a sustained voice, so the fade that follows comes from the mute
    // alone.
    r.project->tracks[1].mute = true;
    EXPECT_FALSE(soundAudible(r.state));
    const float x0 = r.display->motion().envelopeX;
    r.step(t += 1.0 / 60);
    const MotionSnapshot& m = r.display->motion();
    EXPECT_LT(m.envelopeLevel, 0.55f);
    EXPECT_GT(m.envelopeLevel, 0);
    EXPECT_LT(m.visibility, 1);
    EXPECT_GT(m.envelopeX, x0);
    // Two more seconds are enough for the fades to reach exactly 0 and the dot exactly 1, not
    // merely values close to them.
    for (int i = 0; i < 120; ++i) r.step(t += 1.0 / 60);
    EXPECT_EQ(r.display->motion().visibility, 0);
    EXPECT_EQ(r.display->motion().envelopeLevel, 0);
    EXPECT_EQ(r.display->motion().envelopeX, 1);
}

TEST(MotionStep, IdlePeakDecidesAudibility) {
    Rig r;
    r.sounding(0, 0);
    // The two peaks, 0.0004 and 0.0006, bracket the audibility threshold for an idle envelope; a
    // NaN peak counts as silent.
    r.telemetry->peaks[1] = 0.0004f;
    EXPECT_FALSE(soundAudible(r.state));
    r.telemetry->peaks[1] = 0.0006f;
    EXPECT_TRUE(soundAudible(r.state));
    r.telemetry->peaks[1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(soundAudible(r.state));
    // A solo on another track silences this one, even with a peak far above the threshold.
    r.project->tracks[2].solo = true;
    r.telemetry->peaks[1] = 0.5f;
    EXPECT_FALSE(soundAudible(r.state));
    // A State with neither project nor telemetry set must be answered with false.
    State none;
    EXPECT_FALSE(soundAudible(none));
}

TEST(MotionStep, TrailKeepsTwelvePointsOfAtMostFourTenths) {
    Rig r;
    r.sounding(3, 0.55f);
    double t = 0;
    // At 120 steps a second 0.4 s spans 48 frames, so the limit of twelve points applies here; in
    // the ten-step-a-second run below, age is the limit.
    for (int i = 0; i < 200; ++i) {
        const MotionSnapshot& m = r.step(t += 1.0 / 120);
        ASSERT_LE(m.trailCount, 12);
        for (int k = 0; k < m.trailCount; ++k) ASSERT_LT(m.trail[k].age, 0.4f);
    }
    EXPECT_EQ(r.display->motion().trailCount, 12);
    double slow = 0;
    Rig s;
    s.sounding(3, 0.55f);
    for (int i = 0; i < 20; ++i) s.step(slow += 0.1);
    EXPECT_EQ(s.display->motion().trailCount, 4);  // ages 0, 0.1, 0.2, 0.3
}

TEST(MotionStep, PhaseGrowsWithoutWrapping) {
    Rig r;
    r.sounding(3, 1);
    r.telemetry->peaks[1] = 1;
    r.telemetry->voicePitches[1] = 72;
    double t = 0;
    // Fifteen seconds of loud input must carry the phase past 10, which a phase wrapped to one
    // turn could not reach.
    for (int i = 0; i < 300; ++i) r.step(t += 0.05);
    EXPECT_GT(r.display->motion().phase, 10);
}

TEST(MotionStep, PadChangeKeepsHitsButTrackChangeClearsThem) {
    Rig r;
    r.state.track = 0;  // the new song's Drums track
    ASSERT_TRUE(shownIsDrums(r.state));
    // Drum telemetry is indexed by track and then pad, so this hit belongs to pad 2 of track 0.
    r.telemetry->drumVoices[0][2] = 5;
    r.telemetry->drumSeconds[0][2] = 0.01f;
    r.telemetry->drumVelocities[0][2] = 0.8f;
    r.telemetry->drumEnvelopes[0][2] = 0.9f;
    r.step(1);
    EXPECT_EQ(r.display->motion().drums.velocity[2], 0.8f);
    // Selecting another pad only changes what is shown; the hit on pad 2 must survive it.
    r.state.pad = 3;
    r.step(1.02);
    EXPECT_EQ(r.display->motion().drums.velocity[2], 0.8f);
    EXPECT_EQ(r.display->motion().visual.kind, 254);
    r.state.track = 1;
    r.step(1.04);
    EXPECT_EQ(r.display->motion().drums.velocity[2], 0);
    // An age of 9 marks a pad with no recent hit, so a cleared pad does not look freshly struck,
    // as an age of 0 would.
    EXPECT_EQ(r.display->motion().drums.age[2], 9);
}

TEST(MotionStep, ReverbHistorySurvivesATrackChangeButNotAClockJump) {
    Rig r;
    r.telemetry->reverbPeak = 0.5f;
    double t = 0;
    for (int i = 0; i < 30; ++i) r.step(t += 1.0 / 60);
    const float newest = r.display->motion().reverbHistory[0];
    EXPECT_GT(newest, 0);
    // The reverb is shared by the tracks, so its history must not restart with the shown one.
    r.state.track = 2;
    r.step(t += 1.0 / 60);
    EXPECT_EQ(r.display->motion().reverbHistory[0], newest);
    // The 1.5 s gap empties the history although the reverb peak is still 0.5, since nothing is
    // known about the time between.
    r.step(t += 1.5);
    for (float v : r.display->motion().reverbHistory) EXPECT_EQ(v, 0);
}

TEST(MotionStep, ClockJumpGivesTheSendBusOneSecond) {
    Rig r;
    FxSnapshot fx;
    fx.send = 0;
    r.state.page = kPageFx;
    r.state.fx = &fx;
    r.telemetry->sendInputs[0] = 0.5f;
    r.telemetry->sendInputs[1] = 0.25f;
    r.step(0.5);
    EXPECT_EQ(r.display->motion().send.head[0], 0);
    // The clock jumps by 1.5 s, but the heads advance 30 slots, one second's worth, and not the 45
    // of the full gap.
    r.step(2.0);
    const SendMotion& sm = r.display->motion().send;
    EXPECT_EQ(sm.head[0], 30);
    EXPECT_EQ(sm.head[1], 30);
    // The newest slot holds the current input passed through sendLevel, so the catch-up ends on
    // live data.
    EXPECT_NEAR(sm.input[0][30], sendLevel(0.5f), 1e-6f);
}

TEST(MotionStep, AnalogFamiliesCrossFadeOnSprings) {
    Rig r;
    Track& t = r.project->tracks[1];
    t.engine = 0;
    t.scene = 0;
    t.filterEnv = 0;
    t.attack = 0.005f;
    t.sustain = 0.55f;
    r.step(1);
    // This reference stays bound to the display, so the checks after each later step read fresh
    // values.
    const VisualMotion& v = r.display->motion().visual;
    ASSERT_EQ(v.kind, 0);
    const int first = v.familyOn;
    // The first frame places the active family at 1 without a fade; only later changes move on
    // springs.
    EXPECT_EQ(v.families[first].value, 1);
    EXPECT_EQ(v.families[first].velocity, 0);
    t.scene = 2;  // fixes the pluck family
    r.step(1.1);
    EXPECT_EQ(v.familyOn, 1);
    EXPECT_GT(v.families[1].value, 0);
    EXPECT_LT(v.families[1].value, 1);
    double clock = 1.1;
    // Two seconds of frames let the springs settle, which is why exact 1 and 0 can be expected.
    for (int i = 0; i < 60; ++i) r.step(clock += 1.0 / 30);
    EXPECT_EQ(v.families[1].value, 1);
    if (first != 1) {
        EXPECT_EQ(v.families[first].value, 0);
    }
}

// The step at frame time t uses the Telemetry of the interval that ends at t.
void runScenario(Rig& r, int rate) {
    // The loop includes the last frame, so each rate ends at exactly t = 1; the step at t = 0 is
    // the reset.
    for (int i = 0; i <= rate; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The comparison includes 0.5, which frames 15, 30 and 60 hit exactly. With a strict
        // comparison that step would apply the new input to the interval before the switch, and
        // that interval is longer at 30 Hz than at 120.
        const bool early = t <= 0.5;
        r.sounding(early ? 3 : 4, early ? 0.55f : 0.2f);
        // The release time stays at 0.1 s instead of counting up, so the input is the same at
        // every rate.
        r.telemetry->releaseSeconds[1] = early ? 0 : 0.1f;
        r.telemetry->releaseLevels[1] = 0.55f;
        r.telemetry->peaks[1] = early ? 0.3f : 0.05f;
        r.telemetry->filterCutoffs[1] = early ? 1200 : 500;
        r.telemetry->masterPeak = early ? 1 : 0.2f;
        r.telemetry->reverbPeak = early ? 0.6f : 0.1f;
        r.telemetry->pitchEnergies[1][4] = early ? 0.8f : 0.1f;
        r.step(t);
    }
}

TEST(MotionStep, ThirtySixtyAndOneTwentyHertzReachTheSameState) {
    Rig a, b, c;
    runScenario(a, 30);
    runScenario(b, 60);
    runScenario(c, 120);
    const MotionSnapshot* m[3] = {&a.display->motion(), &b.display->motion(), &c.display->motion()};
    for (int k = 1; k < 3; ++k) {
        EXPECT_NEAR(m[k]->envelopeLevel, m[0]->envelopeLevel, 1e-3f);
        EXPECT_NEAR(m[k]->energy, m[0]->energy, 1e-3f);
        EXPECT_NEAR(m[k]->visibility, m[0]->visibility, 1e-3f);
        EXPECT_NEAR(m[k]->envelopeX, m[0]->envelopeX, 1e-3f);
        EXPECT_NEAR(m[k]->releaseStartX, m[0]->releaseStartX, 1e-6f);
        // The cutoff is in the hundreds, so its tolerance is wider than that of the values between
        // 0 and 1.
        EXPECT_NEAR(m[k]->cutoff, m[0]->cutoff, 0.5f);
        EXPECT_NEAR(m[k]->masterPeak, m[0]->masterPeak, 1e-3f);
        EXPECT_NEAR(m[k]->pitchLevels[4], m[0]->pitchLevels[4], 1e-3f);
        for (int h = 0; h < 8; ++h) EXPECT_NEAR(m[k]->reverbHistory[h], m[0]->reverbHistory[h], 2e-3f) << h;
        for (int s = 0; s < 4; ++s) EXPECT_NEAR(m[k]->visual.macros[s].value, m[0]->visual.macros[s].value, 1e-4f);
    }
    // Had the glide finished, every rate would agree simply by resting on the target.
    EXPECT_GT(m[0]->cutoff, 500);  // still gliding down
}

void poison(Telemetry& tm, float bad) {
    for (int t = 0; t < 16; ++t) {
        tm.envelopes[t] = bad;
        tm.peaks[t] = bad;
        tm.filterCutoffs[t] = bad;
        tm.lfoPhases[t] = bad;
        tm.voiceSeconds[t] = bad;
        tm.releaseSeconds[t] = bad;
        tm.releaseLevels[t] = bad;
        // Integer fields cannot hold a NaN, so they get extreme numbers instead: the largest pitch
        // and a stage of 200.
        tm.voicePitches[t] = std::numeric_limits<std::int32_t>::max();
        tm.envelopeStages[t] = 200;
        tm.envelopeVoices[t] = 3;
        for (int k = 0; k < 12; ++k) tm.pitchEnergies[t][k] = bad;
        for (int p = 0; p < 8; ++p) {
            tm.drumEnvelopes[t][p] = bad;
            tm.drumPeaks[t][p] = bad;
            tm.drumSeconds[t][p] = bad;
            tm.drumVelocities[t][p] = bad;
            tm.drumVoices[t][p] = 9;
        }
    }
    tm.masterPeak = tm.delayPeak = tm.reverbPeak = bad;
    tm.compGain = tm.limitGain = bad;
    tm.sendInputs[0] = tm.sendInputs[1] = bad;
}

void expectFinite(const MotionSnapshot& m) {
    for (float v : {m.envelopeX, m.envelopeLevel, m.cutoff, m.lfoPhase, m.visibility, m.energy, m.phase,
                    m.releaseStartX, m.releaseStartLevel, m.pitch, m.masterPeak, m.delayPeak, m.reverbPeak})
        EXPECT_TRUE(std::isfinite(v));
    for (float v : m.peaks) EXPECT_TRUE(std::isfinite(v));
    for (float v : m.pitchLevels) EXPECT_TRUE(std::isfinite(v));
    for (float v : m.reverbHistory) EXPECT_TRUE(std::isfinite(v));
    for (int p = 0; p < 8; ++p) {
        EXPECT_TRUE(std::isfinite(m.drums.ring[p]));
        EXPECT_TRUE(std::isfinite(m.drums.peak[p]));
        EXPECT_TRUE(std::isfinite(m.drums.age[p]));
    }
    for (const Spring& s : m.master.values) EXPECT_TRUE(std::isfinite(s.value));
    for (float v : {m.master.peak, m.master.squeeze, m.master.limit, m.master.phase, m.send.wet, m.send.live,
                    m.send.flow, m.send.waver})
        EXPECT_TRUE(std::isfinite(v));
    for (const Spring& s : m.visual.macros) EXPECT_TRUE(std::isfinite(s.value));
    // Being finite is not enough for these: the cutoff must stay within 20 to 20000, and the pitch
    // at or below 127 even though the telemetry reports the largest integer.
    EXPECT_GE(m.cutoff, 20);
    EXPECT_LE(m.cutoff, 20000);
    EXPECT_LE(m.pitch, 127);
}

TEST(MotionStep, BrokenTelemetryNeverReachesTheSnapshot) {
    // The two values of magnitude 3e38 are finite, so a plain finiteness test lets them through,
    // yet doubling one already overflows a float.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3e38f, -3e38f};
    for (float v : bad) {
        // Track 0 is the drum track and track 1 a pitched one, so both kinds of motion meet the
        // bad values.
        for (int track : {0, 1}) {
            Rig r;
            FxSnapshot fx;
            r.state.track = track;
            r.state.page = kPageFx;
            r.state.fx = &fx;
            poison(*r.telemetry, v);
            double t = 0;
            for (int i = 0; i < 20; ++i) {
                // Switching the master flag every frame exercises the changes between the two FX
                // views as well as each view.
                fx.master = static_cast<std::uint8_t>(i % 2);
                r.step(t += 1.0 / 60);
            }
            expectFinite(r.display->motion());
        }
    }
    Rig r;
    // The telemetry is intact here; only the clock is broken, and on the very first update.
    r.state.clock = std::numeric_limits<double>::quiet_NaN();
    r.display->updateMotion(r.state);
    expectFinite(r.display->motion());
}

}  // namespace motion_step_test
}  // namespace kelvo::display
