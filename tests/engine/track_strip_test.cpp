// The track strip: gain and pan law, filters, drive, crush, EQ, width, duck, sends, sleep, no allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/dsp.h"
#include "engine/playback_modulation.h"
#include "engine/track_strip.h"
#include "engine_harness.h"
#include "model/targets.h"
#include "strip_rig.h"
#include "support/alloc_counter.h"

namespace kelvo::test {
namespace track_strip_test {

// Drives track strips frame by frame and compares the dry pair, the send sums and the strip's own
// state with values worked out by hand. Many tests set Track fields on a StripRig, call prepare,
// feed mid and side samples and read the result once the gains have settled. Playback values are
// planted directly in the state, with their mask bit set beside them. Other tests call the drive,
// crush, EQ and ROOM functions alone, and broader ones run all strips and both send buses together
// to check that the output is finite and bounded, that runs repeat, or that nothing allocates.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Each frame leaves 0.996 of the distance to the target, so about 4e-11 of it remains after 6000.
constexpr int kSettle = 6000;  // frames for the 0.004 gain smoothing to settle far below 1e-6

struct Peaks {
    float left = 0, right = 0;
};

// Peaks of the dry pair over `frames` frames after settling, with a sine (or DC at 0 Hz) on track 0.
Peaks sinePeaks(StripRig& rig, double hz, float midAmp, float sideAmp, int frames = 4800, int settle = kSettle) {
    // The rig keeps its state between calls, so a second call settles from the level that the
    // first one left. The sine starts again at frame 0 but runs unbroken from settling into
    // measuring.
    Peaks p;
    for (int i = 0; i < settle + frames; ++i) {
        // At 0 Hz the input is a constant 1, so the peak is the strip's gain itself.
        const float x = hz == 0 ? 1.0f : sineAt(hz, i);
        rig.stripFrame(0, midAmp * x, sideAmp * x);
        if (i >= settle) {
            p.left = std::max(p.left, std::fabs(rig.dryLeft()));
            p.right = std::max(p.right, std::fabs(rig.dryRight()));
        }
    }
    return p;
}

TEST(TrackStrip, GainAndEqualPowerPanLaw) {
    struct Case {
        float level, pan;
    };
    for (const Case c : {Case{0.5f, 0}, Case{0.5f, -1}, Case{0.5f, 1}, Case{1, 0.5f}, Case{0.8f, -0.3f}}) {
        StripRig rig;
        rig.track(0).level = c.level;
        rig.track(0).pan = c.pan;
        rig.prepare();
        const Peaks p = sinePeaks(rig, 0, 1, 0, 10);
        // Pan -1, 0 and 1 map to the angles 0, 45 and 90 degrees. Left takes the cosine and right
        // the sine, so their squares add up to 1; at centre a level of 0.5 gives 0.354 on both
        // sides.
        const double angle = (c.pan + 1.0) * M_PI / 4.0;
        // The float smoothers settle within a few ulps of their targets / 0.004.
        EXPECT_NEAR(p.left, c.level * std::cos(angle), 4e-5) << c.level << " " << c.pan;
        EXPECT_NEAR(p.right, c.level * std::sin(angle), 4e-5) << c.level << " " << c.pan;
    }
}

TEST(TrackStrip, LevelTrimAndPanFollowTheirPlaybackValues) {
    StripRig rig;
    rig.track(0).level = 0.5f;
    rig.prepare();
    EngineState& s = rig.state();
    // The centre pan factor, about 0.7071, which each expectation below shares until PAN itself is
    // moved.
    const float centre = float(std::cos(M_PI / 4));
    // The planted value replaces the Track's 0.5 rather than scaling it. The values planted
    // further down add to this one, since nothing is cleared between the steps.
    s.playback[0].automation[6] = 0.25f;                  // LEVEL
    s.playback[0].playbackMask |= std::uint64_t(1) << 6;  // as the modulation marks it
    EXPECT_NEAR(sinePeaks(rig, 0, 1, 0, 10).left, 0.25f * centre, 1e-5);
    s.playback[0].touch[38] = 6;                           // TRIM, the Track's trim being 0
    s.playback[0].playbackMask |= std::uint64_t(1) << 38;  // as the modulation marks it
    // 6 dB is a factor of about 1.995, so the expected output is 0.25 x 1.995 x 0.7071, about
    // 0.353.
    EXPECT_NEAR(sinePeaks(rig, 0, 1, 0, 10).left, 0.25f * std::pow(10.0f, 6.0f / 20.0f) * centre, 1e-4);
    s.playback[0].touch[7] = -1;                          // PAN full left
    s.playback[0].playbackMask |= std::uint64_t(1) << 7;  // as the modulation marks it
    const Peaks p = sinePeaks(rig, 0, 1, 0, 10);
    EXPECT_LT(p.right, 1e-5f);
    // Full left removes the centre factor: 0.25 x 1.995 is about 0.499.
    EXPECT_GT(p.left, 0.45f);
}

// The ROOM inputs take each target's played value where a Macro, a Lane, a touch or a Lock holds
// it, and the Track's own where none does (NaN from a source too), as trackValue reads them.
TEST(TrackStrip, RoomInputsReadWhatThePlaybackValuesHold) {
    using automation::TrackTarget;
    const int targets[] = {int(TrackTarget::ROOM_SIZE), int(TrackTarget::ROOM_DECAY), int(TrackTarget::ROOM_DAMP),
                           int(TrackTarget::ROOM_MIX)};
    enum class Source { NONE, MACRO, LANE, TOUCH, LOCK, NAN_LANE };
    for (const Source source : {Source::NONE, Source::MACRO, Source::LANE, Source::TOUCH, Source::LOCK, Source::NAN_LANE}) {
        // Each round holds just one of the four inputs, so a mix-up between them shows as a wrong
        // value in one that is not held.
        for (int held = 0; held < 4; ++held) {
            StripRig rig;
            Track& tr = rig.track(2);
            tr.roomSize = 0.3f, tr.roomDecay = 1.2f, tr.roomDamp = 0.6f, tr.roomMix = 0.25f;
            rig.prepare();
            EngineState& s = rig.state();
            TrackPlayback& pb = s.playback[2];
            const int t = targets[held];
            const std::uint64_t b = std::uint64_t(1) << t;
            // Each source has its own array, and the mask differs too: Macros and Locks have one
            // each, while Lanes and touches share playbackMask.
            switch (source) {
                case Source::NONE: break;
                case Source::MACRO: pb.macroValue[std::size_t(t)] = 0.81f, pb.macroMask |= b; break;
                case Source::LANE: pb.automation[std::size_t(t)] = 0.42f, pb.playbackMask |= b; break;
                case Source::TOUCH: pb.touch[std::size_t(t)] = 0.17f, pb.playbackMask |= b; break;
                case Source::LOCK: pb.lock[std::size_t(t)] = 0.93f, pb.lockMask |= b; break;
                case Source::NAN_LANE: pb.automation[std::size_t(t)] = kNaN, pb.playbackMask |= b; break;
            }
            const RoomInputs in = roomParams(s, 2, tr);
            const float got[] = {in.size, in.decay, in.damping, in.mix};
            const float fields[] = {tr.roomSize, tr.roomDecay, tr.roomDamp, tr.roomMix};
            for (int i = 0; i < 4; ++i) {
                // Compared as bits, since a float comparison would fail on two equal NaNs and
                // would let 0 pass for -0.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]),
                          std::bit_cast<std::uint32_t>(trackValue(s, 2, targets[i], fields[i])))
                    << "source " << int(source) << ", held " << held << ", input " << i;
            }
            // Agreeing with trackValue is not enough if both return the Track's own value, so a
            // real source must also change the held input. A NaN Lane is left out because it falls
            // back to the Track.
            if (source != Source::NONE && source != Source::NAN_LANE) {
                EXPECT_NE(got[held], fields[held]);
            }
        }
    }
}

TEST(TrackStrip, MutedTrackStaysSilentWhateverLevelAutomationSays) {
    StripRig rig;
    rig.track(0).mute = true;
    rig.prepare();
    // Level 1 would be clearly heard at centre pan if the automation could lift the mute.
    rig.state().playback[0].automation[6] = 1;
    rig.state().playback[0].playbackMask |= std::uint64_t(1) << 6;  // as the modulation marks it
    const Peaks p = sinePeaks(rig, 0, 1, 0, 100);
    // Exactly 0, with no tolerance: not even a small remainder of the gain may be left.
    EXPECT_EQ(p.left, 0.0f);
    EXPECT_EQ(p.right, 0.0f);
}

TEST(TrackStrip, FiltersAtTheirEndsAreUntouchedAndCutWhereSet) {
    struct Case {
        float highpass, lowpass, probeHz, lo, hi;  // expected output / unfiltered output
    };
    // The ends 20 and 20000 Hz mean off. At 12 dB per octave, a decade beyond the cutoff is about
    // 40 dB down, a factor of 0.01, which lies well under the limit of 0.03.
    const Case cases[] = {
        {20, 20000, 1000, 0.9999f, 1.0001f},                                // both off
        {20, 20000, 30, 0.9999f, 1.0001f},   {1000, 20000, 100, 0, 0.03f},  // a decade below a 12 dB/oct high-pass
        {1000, 20000, 10000, 0.9f, 1.1f},    {20, 1000, 10000, 0, 0.03f},  {20, 1000, 100, 0.95f, 1.05f},
    };
    // 0.7071 x 0.7 x the sine's amplitude of 0.5 gives about 0.2475; dividing by it leaves the
    // filter's own gain.
    const float unfiltered = float(std::cos(M_PI / 4)) * 0.7f * 0.5f;  // default level 0.7, centre pan
    for (const Case& c : cases) {
        StripRig rig;
        rig.track(0).highpass = c.highpass;
        rig.track(0).lowpass = c.lowpass;
        rig.prepare();
        const float ratio = sinePeaks(rig, c.probeHz, 0.5f, 0).left / unfiltered;
        EXPECT_GE(ratio, c.lo) << c.highpass << " " << c.lowpass << " at " << c.probeHz;
        EXPECT_LE(ratio, c.hi) << c.highpass << " " << c.lowpass << " at " << c.probeHz;
    }
}

TEST(TrackStrip, HighpassPlaybackValueOverridesTheTrack) {
    StripRig rig;
    rig.prepare();
    // The Track's own high-pass stays at its default, so the cut at 100 Hz can only come from this
    // value.
    rig.state().playback[0].automation[16] = 1000;                   // HIGHPASS
    rig.state().playback[0].playbackMask |= std::uint64_t(1) << 16;  // as the modulation marks it
    const float unfiltered = float(std::cos(M_PI / 4)) * 0.7f * 0.5f;
    EXPECT_LT(sinePeaks(rig, 100, 0.5f, 0).left / unfiltered, 0.03f);
}

TEST(TrackStrip, DriveCurvesStayBoundedForAnyInput) {
    // Reaches far beyond normal levels on both sides and includes 0 and a tiny value.
    const float inputs[] = {-1000, -4.5f, -3, -1, -0.25f, 0, 1e-30f, 0.25f, 1, 3, 4.5f, 1000};
    for (int type = 0; type < 4; ++type)
        for (float d : {0.001f, 0.1f, 0.3f, 0.7f, 1.0f})
            for (float x : inputs) {
                const float y = driveSample(x, d, DriveType(type));
                ASSERT_TRUE(std::isfinite(y)) << type << " " << d << " " << x;
                // The limit leaves just enough room for HARD, which clips to 1 and then divides by
                // 0.7, giving 1.43.
                EXPECT_LE(std::fabs(y), 1.45f) << type << " " << d << " " << x;
            }
}

TEST(TrackStrip, DriveCurvesKnownValues) {
    // FOLD at drive 1 multiplies the phase by 7 before the sine.
    EXPECT_NEAR(driveSample(0.1f, 1, DriveType::FOLD), 0.8f * std::sin(7 * 0.1f * M_PI / 2), 1e-6);
    // HARD at the smallest gain clips to 1 and divides by 0.7.
    EXPECT_NEAR(driveSample(2, 0, DriveType::HARD), 1 / 0.7f, 1e-6);
    // Below the clipping point only the division is left: 0.35 / 0.7 = 0.5.
    EXPECT_NEAR(driveSample(0.35f, 0, DriveType::HARD), 0.5f, 1e-6);
    // SOFT passes small signals with unity slope at the smallest gain, scaled by the normalisation.
    EXPECT_NEAR(driveSample(0.01f, 0, DriveType::SOFT), 0.01f / (28.0f / 36.0f), 1e-4);
    // TUBE is asymmetric: the negative half is driven harder.
    EXPECT_GT(std::fabs(driveSample(-0.5f, 0.5f, DriveType::TUBE)),
              std::fabs(driveSample(0.5f, 0.5f, DriveType::TUBE)));
}

TEST(TrackStrip, CrushBitsQuantiseToTheirSteps) {
    struct Case {
        float x, bits, expected;
    };
    // At 1 the step is 0.25: 0.3 is 1.2 steps and becomes 0.25, while 0.375 is exactly 1.5 steps
    // and rounds away from zero to 0.5, on the negative side too. At 0.5 the step is 1/512, so 0.3
    // becomes 154/512.
    const Case cases[] = {{0.3f, 1, 0.25f},
                          {0.375f, 1, 0.5f},
                          {-0.375f, 1, -0.5f},
                          {0.1f, 1, 0},
                          {0.3f, 0.5f, std::round(0.3f * 512) / 512}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(crushBitsSample(c.x, c.bits), c.expected) << c.x << " " << c.bits;
}

TEST(TrackStrip, CrushRateOneHoldsEachSampleFor120Frames) {
    StripRig rig;
    rig.track(0).crushRate = 1;
    rig.prepare();
    std::vector<float> out;
    for (int i = 0; i < kSettle + 12000; ++i) {
        // A slow ramp gives each frame a new input value, so equal neighbours in the output can
        // only come from the hold.
        rig.stripFrame(0, 1e-5f * float(i));
        // Kept only after settling, because a gain still moving would change the output within a
        // hold and break up the runs.
        if (i >= kSettle) out.push_back(rig.dryLeft());
    }
    std::vector<int> runs;
    int run = 1;
    // Counts lengths of equal neighbours. A run is stored only when the next value differs, so the
    // unfinished last one is never added.
    for (std::size_t i = 1; i < out.size(); ++i) {
        if (out[i] == out[i - 1]) {
            ++run;
        } else {
            runs.push_back(run);
            run = 1;
        }
    }
    // 12000 frames hold about 100 runs of 120; the check makes sure that the loop below has
    // something to test.
    ASSERT_GT(runs.size(), 50u);
    for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_NEAR(runs[i], 120, 1) << i;  // the first run is cut
}

// The response of one EQ channel at hz, in dB.
double eqResponseDb(const TrackEqSection& eq, double hz, double rate = 48000) {
    // A delay of one sample at the probed frequency; its square is the delay of two.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / rate);
    std::complex<double> h = 1;
    for (const TrackEqBiquad& b : eq.bands)
        h *= (double(b.b0) + double(b.b1) * z1 + double(b.b2) * z1 * z1) /
             (1.0 + double(b.a1) * z1 + double(b.a2) * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

TEST(TrackStrip, EqDesignShelvesAndPeak) {
    struct Case {
        float low, mid, midHz, high;
        double probeHz, expectedDb, tolerance;
    };
    // Each shelf is probed near its full gain, at half gain at its own frequency and far outside
    // it; the peak at its centre, and once at a distance.
    const Case cases[] = {
        {12, 0, 1000, 0, 15, 12, 0.6},    {12, 0, 1000, 0, 110, 6, 0.3},      {12, 0, 1000, 0, 5000, 0, 0.2},
        {0, 6, 1000, 0, 1000, 6, 0.01},   {0, -12, 2500, 0, 2500, -12, 0.01}, {0, 6, 1000, 0, 100, 0, 0.5},
        {0, 0, 1000, 12, 20000, 12, 0.8}, {0, 0, 1000, 12, 6000, 6, 0.3},     {0, 0, 1000, 12, 200, 0, 0.1},
        {0, 6, 30000, 0, 21600, 6, 0.01},  // the peak stops at 0.45 of the rate
    };
    for (const Case& c : cases) {
        TrackEqSection eq;
        designTrackEq(eq, c.low, c.mid, c.midHz, c.high, 48000);
        EXPECT_TRUE(eq.active);
        EXPECT_NEAR(eqResponseDb(eq, c.probeHz), c.expectedDb, c.tolerance)
            << c.low << " " << c.mid << "@" << c.midHz << " " << c.high << " at " << c.probeHz;
    }
    TrackEqSection flat;
    designTrackEq(flat, 0, 0, 1000, 0, 48000);
    EXPECT_FALSE(flat.active);
}

TEST(TrackStrip, EqRunsInTheStripAndFollowsItsPlaybackValues) {
    StripRig rig;
    rig.track(0).eqMid = 6;
    rig.prepare();
    const float unfiltered = float(std::cos(M_PI / 4)) * 0.7f * 0.5f;
    // 6 dB is a factor of about 1.995 at the peak's centre.
    EXPECT_NEAR(sinePeaks(rig, 1000, 0.5f, 0).left / unfiltered, std::pow(10.0f, 6.0f / 20.0f), 0.01);
    rig.state().playback[0].automation[34] = -6;  // EQ_MID, redesigned on the next control frame
    rig.state().playback[0].playbackMask |= std::uint64_t(1) << 34;
    // The planted -6 takes the place of the Track's 6. Were the two added, the ratio would be 1
    // instead of about 0.501.
    EXPECT_NEAR(sinePeaks(rig, 1000, 0.5f, 0).left / unfiltered, std::pow(10.0f, -6.0f / 20.0f), 0.01);
}

TEST(TrackStrip, WidthScalesTheSideAndZeroMakesMono) {
    for (float width : {0.0f, 0.5f, 1.0f, 2.0f}) {
        StripRig rig;
        rig.track(0).width = width;
        rig.prepare();
        for (int i = 0; i < kSettle; ++i) rig.stripFrame(0, 0.5f, 0.2f);
        const float l = rig.dryLeft(), r = rig.dryRight();
        // Left is mid plus side and right is mid minus side, so the quotient is side over mid and
        // the common gain cancels. 0.2 / 0.5 = 0.4 is then scaled by the width: 0.8 at width 2 and
        // 0 at width 0.
        EXPECT_NEAR((l - r) / (l + r), width * 0.4f, 1e-4) << width;
    }
}

TEST(TrackStrip, MonoBelowKeepsOnlyTheHigherSide) {
    struct Case {
        double hz;
        float lo, hi;  // side out / side in
    };
    // 40 Hz lies well under the 150 Hz corner and must lose most of its side; 3000 Hz lies far
    // above it and must keep nearly all.
    for (const Case c : {Case{40, 0, 0.3f}, Case{3000, 0.95f, 1.01f}}) {
        StripRig rig;
        rig.track(0).monoBelow = 150;
        rig.prepare();
        const Peaks p = sinePeaks(rig, c.hz, 0, 0.5f);  // side only: left and right are opposite
        // The side peak without the filter, about 0.2475, with the default level of 0.7 and centre
        // pan.
        const float sideIn = 0.5f * 0.7f * float(std::cos(M_PI / 4));
        EXPECT_GE(p.left / sideIn, c.lo) << c.hz;
        EXPECT_LE(p.left / sideIn, c.hi) << c.hz;
    }
    StripRig rig;
    rig.track(0).monoBelow = 150;
    rig.prepare();
    EXPECT_NEAR(sinePeaks(rig, 40, 0.5f, 0).left, 0.5f * 0.7f * float(std::cos(M_PI / 4)), 1e-3);  // mid untouched
}

TEST(TrackStrip, DuckEnvelopeRisesAndRecoversWithItsRelease) {
    StripRig rig;
    rig.track(0).duckAmount = 1;
    rig.track(0).duckRelease = 0.1f;
    rig.prepare();
    // The gains must settle before the steady level is taken, or their own movement would be read
    // as ducking.
    for (int i = 0; i < kSettle; ++i) rig.stripFrame(0, 1);
    const float steady = rig.dryLeft();
    triggerDuck(rig.state(), 0);
    const TrackStrip& strip = rig.state().strips.strips[0];
    std::vector<float> ratio;
    for (int i = 0; i < 10000; ++i) {
        // With a constant input, the output over the steady level is the duck gain alone.
        rig.stripFrame(0, 1);
        ratio.push_back(rig.dryLeft() / steady);
    }
    EXPECT_NEAR(ratio[0], 0.98f, 1e-4);  // 0.02 of the way to 1 in the first frame
    std::size_t deepest = 0;
    for (std::size_t i = 0; i < ratio.size(); ++i)
        if (ratio[i] < ratio[deepest]) deepest = i;
    // After n frames the envelope is 1 - 0.98^n. It first passes 0.98 at n = 194, which is index
    // 193.
    EXPECT_NEAR(double(deepest), 193, 2);  // the attack ends once the envelope passes 0.98
    // At the turn about 0.98^194 = 0.0199 of the level remains.
    EXPECT_LT(ratio[deepest], 0.021f);
    const double peak = 1.0 - ratio[deepest];
    // 4800 frames are the release of 0.1 s, in which the envelope falls to 1/e, about 0.368, of
    // its peak.
    EXPECT_NEAR(1.0 - ratio[deepest + 4800], peak * std::exp(-1.0), 2e-3);  // one release time later
    // The flag must have dropped when the attack ended; otherwise the envelope would not have
    // recovered.
    EXPECT_FALSE(strip.duckAttack);
}

TEST(TrackStrip, SleepingMutedTrackStillMovesItsDuckEnvelope) {
    StripRig rig;
    rig.track(1).mute = true;
    rig.track(1).duckAmount = 0.5f;
    rig.prepare();
    // Half a second of silence, enough to put the stopped track to sleep.
    for (int i = 0; i < 24000; ++i) rig.stripFrame(0, 0);
    const TrackStrip& strip = rig.state().strips.strips[1];
    ASSERT_TRUE(strip.sleeping);
    triggerDuck(rig.state(), 1);
    // The attack lasts about 194 frames, so 300 cover it completely.
    for (int i = 0; i < 300; ++i) rig.stripFrame(0, 0);
    // The envelope has to follow the trigger while the rest of the strip rests, and the trigger
    // must not wake the track.
    EXPECT_GT(strip.duck, 0.9f);
    EXPECT_TRUE(strip.sleeping);
}

TEST(TrackStrip, SendsTakeThePannedOutputTimesTheirAmounts) {
    StripRig rig;
    Track& tr = rig.track(0);
    tr.level = 1;
    tr.send1 = 0.5f;
    tr.send2 = 0.25f;
    tr.pan = -1;
    rig.prepare();
    EngineState& s = rig.state();
    for (int i = 0; i < kSettle; ++i) rig.stripFrame(0, 1);
    // Level 1 panned fully left gives 1 on that side, so each send reads as its plain amount.
    EXPECT_NEAR(s.sums.sendILeft, 0.5f, 1e-5);
    EXPECT_NEAR(s.sums.sendIILeft, 0.25f, 1e-5);
    EXPECT_NEAR(s.sums.sendIRight, 0, 1e-5);              // sends come after the pan
    s.playback[0].automation[8] = 1;                      // SEND_1
    s.playback[0].playbackMask |= std::uint64_t(1) << 8;  // as the modulation marks it
    s.busPlayback.performance[7] = 0.5f;                  // BOOST_I
    s.busPlayback.performance[9] = 2;                     // WASHOUT, used up to 1
    rig.stripFrame(0, 1);
    // The Lane's 1 replaces the stored 0.5, BOOST_I adds 0.5 and WASHOUT, held at 1, adds 1: 2.5
    // in all. A single frame is enough, so these amounts take effect without the slow gain
    // smoothing.
    EXPECT_NEAR(s.sums.sendILeft, 1 + 0.5f + 1, 1e-4);
    // BOOST_I belongs to the first send only, while WASHOUT adds to both: 0.25 + 1 = 1.25.
    EXPECT_NEAR(s.sums.sendIILeft, 0.25f + 1, 1e-4);
    s.busPlayback.performance[9] = kNaN;
    rig.stripFrame(0, 1);
    // A NaN WASHOUT counts as none, which leaves the stored 0.25.
    EXPECT_NEAR(s.sums.sendIILeft, 0.25f, 1e-4);
}

TEST(TrackStrip, SilentTrackSleepsAfterHalfASecondWhileStoppedAndWakesAtOnce) {
    StripRig rig;
    rig.prepare();
    const TrackStrip& strip = rig.state().strips.strips[0];
    // One frame short of half a second at 48000, so the next frame is exactly the one that puts
    // the strip to sleep.
    for (int i = 0; i < 23999; ++i) rig.stripFrame(0, 0);
    EXPECT_FALSE(strip.sleeping);
    rig.stripFrame(0, 0);
    EXPECT_TRUE(strip.sleeping);
    rig.stripFrame(0, 0.5f);
    EXPECT_FALSE(strip.sleeping);
    // The waking sample itself must be heard, about 0.2475 here, rather than being lost to the
    // frame that wakes the strip.
    EXPECT_GT(std::fabs(rig.dryLeft()), 0.1f);

    rig.state().transport.playing = true;
    // Longer than the 24000 frames that were enough before, yet a strip must stay awake while the
    // transport plays.
    for (int i = 0; i < 30000; ++i) rig.stripFrame(0, 0);
    EXPECT_FALSE(strip.sleeping);
}

TEST(TrackStrip, NonFiniteVoiceSumsAreSilencedBeforeTheFilters) {
    StripRig rig;
    rig.track(0).highpass = 200;
    rig.prepare();
    // The filters feed their own output back, so a single NaN or infinity let into them would stay
    // in their state and spoil each later sample.
    rig.stripFrame(0, std::numeric_limits<float>::quiet_NaN());
    rig.stripFrame(0, std::numeric_limits<float>::infinity());
    for (int i = 0; i < 100; ++i) rig.stripFrame(0, 0.5f);
    EXPECT_TRUE(std::isfinite(rig.dryLeft()));
}

// Every insert on, values swept at random per track: outputs finite and bounded, no allocation.
TEST(TrackStrip, EveryInsertAndBothBusesRenderWithoutAllocating) {
    StripRig rig;
    // A fixed seed gives the same settings and noise on each run.
    dsp::Xorshift random{0x5eed};
    for (int t = 0; t < kMaxTracks; ++t) {
        Track& tr = rig.track(t);
        tr.level = 0.8f;
        tr.pan = random.bipolar();
        tr.highpass = 20 + 400 * random.uniform();
        tr.lowpass = 2000 + 18000 * random.uniform();
        tr.drive = random.uniform();
        // The kinds are dealt out by track number, so several drive and MOD FX types run side by
        // side.
        tr.driveType = std::uint8_t(t % 4);
        tr.crushBits = 0.5f * random.uniform();
        tr.crushRate = 0.5f * random.uniform();
        tr.eqLow = 12 * random.bipolar();
        tr.eqMid = 12 * random.bipolar();
        tr.eqHigh = 12 * random.bipolar();
        tr.modType = std::uint8_t(1 + t % 5);
        tr.modMix = 0.5f + 0.5f * random.uniform();
        tr.modFeedback = 0.9f * random.bipolar();
        tr.modSide = std::uint8_t(t % 3 == 0);
        tr.roomMix = random.uniform();
        tr.roomSize = random.uniform();
        tr.width = 2 * random.uniform();
        tr.monoBelow = 20 + 300 * random.uniform();
        tr.duckAmount = random.uniform();
        tr.send1 = random.uniform();
        tr.send2 = random.uniform();
    }
    rig.project().sends[0].type = 0;  // DELAY
    rig.project().sends[1].type = 4;  // SHIMMER
    rig.project().fxChain = 0.5f;
    rig.prepare();
    EngineState& s = rig.state();
    // Opened after prepare, so that building the rig is not counted but everything from here on
    // is.
    AllocationScope scope;
    float maxOut = 0;
    for (int i = 0; i < 6000; ++i) {
        // Strips add to the shared sums, so these must start from zero in each frame or the output
        // would pile up.
        s.sums = FrameSums{};
        for (int t = 0; t < kMaxTracks; ++t) {
            s.sums.mid[t] = 0.5f * random.bipolar();
            s.sums.side[t] = 0.2f * random.bipolar();
        }
        if (i % 700 == 0) triggerDuck(s, i % kMaxTracks);
        // The strips have to run before the buses, which take their input from the send sums that
        // the strips have just filled.
        for (int t = 0; t < kMaxTracks; ++t) trackStripFrame(s, t);
        float left = s.sums.dryLeft, right = s.sums.dryRight;
        sendBusesFrame(s, left, right);
        ASSERT_TRUE(std::isfinite(left) && std::isfinite(right)) << i;
        maxOut = std::max({maxOut, std::fabs(left), std::fabs(right)});
        if (i == 3000) {                      // a type change on both buses halfway
            rig.project().sends[0].type = 5;  // CHORUS
            rig.project().sends[1].type = 1;  // TAPE ECHO
            // This prepare lies inside the counted span, so changing a bus type must not allocate
            // either.
            rig.prepare();
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    // Silence would also be finite and bounded, so some output is required.
    EXPECT_GT(maxOut, 0.01f);
    // A loose ceiling that ordinary levels stay under; it catches feedback that keeps growing.
    EXPECT_LT(maxOut, 200.0f);
}

// Every strip value at its minimum, maximum, default and seeded random points, with every MOD FX
// kind and both buses: output finite, bounded and the same on every run.
std::vector<float> sweepRun(int setting, std::uint8_t busI, std::uint8_t busII) {
    StripRig rig;
    // The setting goes into the seed, so each random setting draws its own values and still
    // repeats.
    dsp::Xorshift random{0xc0ffeeu + std::uint32_t(setting)};
    for (int t = 0; t < kMaxTracks; ++t) {
        Track& tr = rig.track(t);
        if (setting == 2) continue;  // defaults
        const auto v = [&](float lo, float hi) {
            // Setting 0 gives the low end, 1 the high end and anything above 2 a random point; 2
            // was skipped above and keeps the defaults.
            const float u = setting == 0 ? 0.0f : setting == 1 ? 1.0f : random.uniform();
            return lo + (hi - lo) * u;
        };
        tr.level = v(0, 1);
        tr.pan = v(-1, 1);
        tr.trim = v(-24, 24);
        tr.highpass = v(20, 4000);
        tr.lowpass = v(200, 20000);
        tr.drive = v(0, 1);
        tr.driveType = std::uint8_t(t % 4);
        tr.crushBits = v(0, 1);
        tr.crushRate = v(0, 1);
        tr.eqLow = v(-18, 18);
        tr.eqMid = v(-18, 18);
        tr.eqMidFreq = v(100, 8000);
        tr.eqHigh = v(-18, 18);
        tr.modType = std::uint8_t(t % 6);
        tr.modRate = v(0.02f, 10);
        tr.modDepth = v(0, 1);
        tr.modFeedback = v(-0.95f, 0.95f);
        tr.modMix = v(0, 1);
        tr.modTone = v(0, 1);
        tr.modSide = std::uint8_t(t % 2);
        tr.modSync = std::uint8_t(t % 3 == 0 ? 5 : 0);
        tr.width = v(0, 2);
        tr.monoBelow = v(20, 1000);
        tr.roomSize = v(0, 1);
        tr.roomDecay = v(0.1f, 2);
        tr.roomDamp = v(0, 1);
        tr.roomMix = v(0, 1);
        tr.duckAmount = v(0, 1);
        tr.duckRelease = v(0.02f, 1.5f);
        tr.send1 = v(0, 1);
        tr.send2 = v(0, 1);
    }
    rig.project().sends[0].type = busI;
    rig.project().sends[1].type = busII;
    rig.project().sends[0].ret = 2;
    rig.project().sends[1].ret = 2;
    rig.project().fxChain = 1;
    rig.prepare();
    EngineState& s = rig.state();
    // Kept apart from the generator of the settings, so that the input noise is the same in every
    // setting, however many values were drawn.
    dsp::Xorshift noise{0x51u};
    std::vector<float> out;
    for (int i = 0; i < 3000; ++i) {
        s.sums = FrameSums{};
        for (int t = 0; t < kMaxTracks; ++t) {
            // Noise for the first half and silence for the second, so that feedback and decaying
            // tails are checked without input as well.
            s.sums.mid[t] = i < 1500 ? 0.5f * noise.bipolar() : 0.0f;
            s.sums.side[t] = i < 1500 ? 0.2f * noise.bipolar() : 0.0f;
        }
        if (i % 500 == 0) triggerDuck(s, i % kMaxTracks);
        for (int t = 0; t < kMaxTracks; ++t) trackStripFrame(s, t);
        float left = s.sums.dryLeft, right = s.sums.dryRight;
        sendBusesFrame(s, left, right);
        // Left and right alternate, so an index reported by a failure is twice the frame number,
        // plus 1 for the right side.
        out.push_back(left);
        out.push_back(right);
    }
    return out;
}

// One test per setting of the sweep, so that none is long.
class TrackStripSweep : public ::testing::TestWithParam<int> {};

TEST_P(TrackStripSweep, SweepAtMinimumMaximumDefaultAndRandomValues) {
    // The pairs cover types 0 to 6, each at least once, with type 0 tried on both buses.
    const std::uint8_t busTypes[][2] = {{0, 2}, {1, 3}, {4, 5}, {6, 0}};
    {
        const int setting = GetParam();
        for (const auto& types : busTypes) {
            const std::vector<float> a = sweepRun(setting, types[0], types[1]);
            // The second run starts from a new rig, so state left unset would show up as a
            // difference.
            const std::vector<float> b = sweepRun(setting, types[0], types[1]);
            for (std::size_t i = 0; i < a.size(); ++i) {
                ASSERT_TRUE(std::isfinite(a[i])) << setting << " " << i;
                ASSERT_LT(std::fabs(a[i]), 1000.0f) << setting << " " << i;
                // Exact equality is wanted: the same input and settings must give the same
                // samples, not just close ones.
                ASSERT_EQ(a[i], b[i]) << setting << " " << i;
            }
        }
    }
}

// Range leaves out its end, so settings 0 to 5 run: minimum, maximum, defaults and three random
// draws.
INSTANTIATE_TEST_SUITE_P(Settings, TrackStripSweep, ::testing::Range(0, 6));

// The strips' MOD FX and ROOM lines share one block: each line lies inside it, zeroed, and apart
// from every other line, at each rate.
TEST(TrackStrip, StripLinesLieApartInTheirBlock) {
    for (double rate : {8000.0, 44100.0, 48000.0, 96000.0}) {
        auto st = std::make_unique<StripState>();
        constructStrips(*st, rate);
        const float* base = st->lines.arena().base;
        const std::size_t count = st->lines.count();
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        for (const TrackStrip& strip : st->strips) {
            std::vector<const dsp::DelayLine*> lines;
            for (const dsp::DelayLine& l : strip.mod.lines) lines.push_back(&l);
            for (const dsp::DelayLine& l : strip.room.lines) lines.push_back(&l);
            for (const dsp::DelayLine& l : strip.room.reflections) lines.push_back(&l);
            for (const dsp::DelayLine* l : lines) {
                // Checked first, since the offset below is only meaningful for a pointer at or
                // after the base.
                ASSERT_GE(l->data, base) << rate;
                const auto from = std::size_t(l->data - base);
                ASSERT_LE(from + l->size, count) << rate;
                // Compared as bits, so that -0 would not pass for a cleared sample.
                for (std::uint32_t i = 0; i < l->size; ++i) ASSERT_EQ(std::bit_cast<std::uint32_t>(l->data[i]), 0u);
                spans.emplace_back(from, from + l->size);
            }
        }
        std::sort(spans.begin(), spans.end());
        // Once the spans are sorted by start, comparing neighbours is enough to show that no two
        // overlap. Spans that merely touch are allowed.
        for (std::size_t i = 1; i < spans.size(); ++i) ASSERT_LE(spans[i - 1].second, spans[i].first) << rate;
        // Twelve lines per strip over MOD FX and ROOM; a line dropped from or added to a group
        // would change the count.
        EXPECT_EQ(spans.size(), std::size_t(kMaxTracks) * 12u);
    }
}

TEST(TrackStrip, EngineHoldsTheStripAndBusLinesAndRendersThemWithoutAllocating) {
    {
        // The rig lives only in this block, so its memory is released before the Engine is built.
        StripRig rig;
        // Two 524,288-float bus arenas (the DELAY's 4 s) and sixteen strips' lines.
        EXPECT_EQ(sendBusMemoryBytes(rig.state().buses), 2u * 524288u * 4u);
        // A lower bound of 16 x 4580 floats x 4 bytes = 293,120 bytes, so the lines may take more
        // but not less.
        EXPECT_GE(stripMemoryBytes(rig.state().strips), 16u * (2u * 2048u + 484u) * 4u);
    }
    auto engine = std::make_unique<Engine>(48000);

    auto p = songOf(64);
    for (int t = 0; t < kMaxTracks; ++t) {
        Track& tr = p->tracks[t];
        tr.drive = 0.5f;
        tr.crushBits = 0.2f;
        tr.eqLow = 6;
        tr.modType = std::uint8_t(1 + t % 5);
        tr.modMix = 0.5f;
        tr.roomMix = 0.3f;
        tr.width = 0.5f;
        tr.monoBelow = 100;
        tr.duckAmount = 0.5f;
    }
    p->sends[0].type = 1;
    p->sends[1].type = 3;
    ASSERT_TRUE(engine->submitProject(*p));
    Renderer renderer(*engine, 256);
    engine->setPlaying(true);
    // Lets the Engine take up the Project and start playing before the allocations are counted.
    renderer.frames(512);
    AllocationScope scope;
    renderer.frames(4096);
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace track_strip_test
}  // namespace kelvo::test
