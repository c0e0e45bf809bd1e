// The master stage: chain order, the performance effects, clicks, automated EQ, sleep and no allocation.
#include "engine/master_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/playback_modulation.h"
#include "engine/transport.h"
#include "engine_harness.h"
#include "support/alloc_counter.h"

namespace kelvo {
namespace master_stage_test {

// Pushes samples through the master stage one frame at a time and compares what comes out with
// references built from the same effect classes or from closed formulas. The fixture tests share a
// bench that owns an Engine and works directly on its EngineState: parameters are written into
// that state, prepare() takes them over for the call, and frame() then runs the stage and moves
// the Song position on. Single effects are also tested alone, without an Engine. A few tests use
// the real Engine calls and renderer instead, to cover clicks, allocation and memory size. NaN
// stands for an effect or touch that is off.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kRate = 48000;
constexpr int kLookAheadDelay = 71;  // floor(1.5 ms × 48 kHz) - 1

// The phase is computed in double from the frame index rather than accumulated, so a long run of
// 60000 frames does not drift and any frame can be asked for again with the same result.
float sine(int i, double hz, float amplitude) { return amplitude * float(std::sin(2 * M_PI * hz * i / kRate)); }

// Runs the master stage on its own: the frame loop's other stages are left out, the dry pair is set
// by the test and the Song position moves as if the transport played straight 16ths at 120 BPM.
struct MasterBench {
    // With saturation and compression at 0 and master at 0.8, the chain's level factor is 0.8 ×
    // 1.25 = 1. Tests can therefore compare the output with the input directly. The drain has to
    // come first, because prepare() and the frames work with the values it leaves in the state.
    MasterBench() {
        test::Renderer(*engine).drain();  // the per-call values (tick decay, step lengths)
        Project& p = project();
        p.saturation = 0;
        p.compAmount = 0;
        p.master = 0.8f;
        s.master.level = p.master;  // skip the level's glide
        prepare();
    }

    Project& project() { return s.projects[s.activeSlot]; }
    void prepare() { prepareMasterStage(s); }
    // Returns a reference, so a test switches an effect by assigning to it: a number turns it on
    // and NaN turns it off. The change counts from the next frame.
    float& performance(PerformanceEffect e) { return s.busPlayback.performance[int(e)]; }
    // Gives a performance effect a playing Lane and its lane map entry (the playback modulation is
    // left out: the value is set directly).
    void addLane(PerformanceEffect e) {
        // The two numberings differ by one: the effect with index 3 uses lane
        // kPerformanceLaneFirst + 3 and map entry 3, but its target is 4. Call prepare() after
        // this, as the callers here do.
        AutomationLane& lane = project().lanes[kPerformanceLaneFirst + int(e)];
        lane.enabled = true;
        lane.target = std::uint8_t(int(e) + 1);
        lane.count = 1;
        s.modulation.performanceLane[int(e)] = std::int8_t(int(e));
    }

    // Clearing the sums first means that nothing but the given dry pair enters the stage. What the
    // stage adds to the sums stays readable until the next call.
    std::pair<float, float> frame(float left, float right) {
        s.sums = FrameSums{};
        s.sums.dryLeft = left;
        s.sums.dryRight = right;
        float outLeft = 0, outRight = 0;
        masterStageFrame(s, outLeft, outRight);
        Transport& t = s.transport;
        // At 120 BPM there are 8 sixteenths a second, so one Step is 48000 / 8 = 6000 frames. The
        // position moves after the stage has run, so the first frame is processed at position 0.
        t.stepPhase += 1.0 / 6000.0;
        if (t.stepPhase >= 1.0) {
            // Subtracting 1 instead of setting 0 carries the rounding remainder into the next
            // Step, so the position does not drift from the frame count.
            t.stepPhase -= 1.0;
            ++t.stepCount;
        }
        return {outLeft, outRight};
    }

    std::unique_ptr<Engine> engine = std::make_unique<Engine>(kRate);
    // Must stay declared after engine: members are initialised in declaration order, and this
    // reference is bound through the engine pointer.
    EngineState& s = engine->state();
};

// GoogleTest builds a new fixture object for each test, so each starts from its own new Engine and
// no state leaks from one test to another.
class MasterStageTest : public ::testing::Test, public MasterBench {};

TEST_F(MasterStageTest, PlainChainIsDryTimesMasterThroughLimiterAndDcBlocker) {
    ASSERT_FALSE(s.masterEq.active) << "the new song's EQ is flat";
    DcBlocker reference;
    std::vector<float> in(6000);
    for (int i = 0; i < 6000; ++i) in[i] = sine(i, 1000, 0.3f);
    for (int i = 0; i < 6000; ++i) {
        const auto [l, r] = frame(in[i], -in[i]);
        // The limiter delays by its look-ahead, so frame 71 is expected to carry input 0 and the
        // frames before it silence. The reference blocker runs on the delayed signal, although the
        // stage blocks DC before the limiter. While the limiter does not reduce, both orders agree
        // up to rounding, because a linear filter starting from zero commutes with a delay.
        float el = i >= kLookAheadDelay ? in[i - kLookAheadDelay] * 0.8f * 1.25f : 0.0f, er = -el;
        reference.frame(el, er);
        ASSERT_NEAR(l, el, 1e-6f) << i;
        ASSERT_NEAR(r, er, 1e-6f) << i;
    }
}

// Every stage is nonlinear or stateful, so only the order EQ, saturation, compressor, level, DC
// blocker, limiter (after CRUSH, LOWPASS, HIGHPASS, GATE and GAIN) reproduces the stage's output.
TEST_F(MasterStageTest, ChainRunsInItsOrder) {
    Project& p = project();
    p.saturation = 0.5f;
    p.compAmount = 0.7f;
    p.compRelease = 0.3f;
    p.master = 0.9f;
    p.limiterCeiling = 0.8f;
    // Set equal to p.master so that no level glide runs; the reference below multiplies by a
    // constant 0.9.
    s.master.level = 0.9f;
    p.eq[5] = 6;
    p.eq[1] = -4;
    s.eqDesigns[s.activeSlot] = dsp::designMasterEq(p.eq.data(), kRate);
    // The stage's EQ and the reference EQ are loaded from the same design with the same flag, so
    // both start with the same coefficients and ramp state.
    dsp::loadMasterEq(s.masterEq, s.eqDesigns[s.activeSlot], true);
    performance(PerformanceEffect::CRUSH) = 0.3f;
    performance(PerformanceEffect::LOWPASS) = 0.6f;
    performance(PerformanceEffect::HIGHPASS) = 0.2f;
    performance(PerformanceEffect::GATE) = 0.5f;
    performance(PerformanceEffect::GAIN) = 0.7f;
    prepare();

    MasterCrush crush;
    crush.prepare(kRate);
    SweepFilter lowpass, highpass;
    lowpass.prepare(kRate, false);
    highpass.prepare(kRate, true);
    Gate gate;
    dsp::RunningMasterEq eq;
    dsp::loadMasterEq(eq, s.eqDesigns[s.activeSlot], true);
    Compressor comp;
    comp.prepare(kRate);
    comp.refresh(kRate, 0.3f);
    dsp::Limiter limiter;
    limiter.prepare(kRate);
    DcBlocker dc;

    double maxDifference = 0;
    for (int i = 0; i < 12000; ++i) {
        // Read before frame(), which advances the transport. Read afterwards, it would put the
        // reference gate one frame ahead of the stage's gate.
        const double position = double(s.transport.stepCount) + s.transport.stepPhase;
        const float x = sine(i, 220, 0.6f) + sine(i, 3100, 0.2f);
        const auto [l, r] = frame(x, 0.5f * x);
        float el = x, er = 0.5f * x;
        // The sweep filters and CRUSH take new designs on 16-frame boundaries. The reference has
        // to use the same frames as the stage, or the coefficients would differ between them.
        const bool redesign = i % 16 == 0;
        crush.frame(0.3f, redesign, el, er);
        lowpass.frame(0.6f, redesign, el, er);
        highpass.frame(0.2f, redesign, el, er);
        gate.frame(0.5f, position, s.call.evenStepFrames, float(kRate), el, er);
        gainEffect(0.7f, el, er);
        dsp::masterEqFrame(eq, el, er);
        el = saturate(el, 0.5f);
        er = saturate(er, 0.5f);
        comp.frame(el, er, 0.7f);
        el *= 0.9f * 1.25f;
        er *= 0.9f * 1.25f;
        dc.frame(el, er);
        dsp::limiterFrame(limiter, el, er, 0.8f);
        // The limiter is followed by a hard clamp at the ceiling, so the reference needs it as
        // well to match.
        el = std::clamp(el, -0.8f, 0.8f);
        er = std::clamp(er, -0.8f, 0.8f);
        maxDifference = std::max({maxDifference, double(std::fabs(l - el)), double(std::fabs(r - er))});
    }
    EXPECT_LT(maxDifference, 1e-6);
    // Shows that the compressor and limiter really reduced the gain. Had either stayed at 1,
    // moving it within the chain could go unnoticed by the comparison above.
    EXPECT_LT(s.master.lowestCompGain, 1.0f);
    EXPECT_LT(s.master.lowestLimitGain, 1.0f);
}

// LOWPASS and HIGHPASS against their filters designed afresh on every redesign frame: a value
// held over many redesigns, one moving at each, switching off to fade out and back on.
TEST(MasterSweepFilter, HeldValuesKeepTheDesignOfAFreshOne) {
    struct Case {
        const char* name;
        float (*valueAt)(int frame);
    };
    // The last case goes through 1500-frame segments: 0.25, off, 0.25, 0.75, off, 0.75. It so
    // covers a return to the old value and to the same value after a fade. In "holdsThenMoves" the
    // value passes 0.995 near frame 5950, where the lowpass starts to fade out, and then drops to
    // 0.3. The period of 997 is no multiple of 16, so each sawtooth meets the redesign frames at
    // other places.
    const Case cases[] = {
        {"held", [](int) { return 0.4f; }},
        {"moving", [](int i) { return 0.1f + 0.8f * float(i % 997) / 997.0f; }},
        {"holdsThenMoves", [](int i) { return i < 3000 ? 0.7f : (i < 6000 ? 0.7f + 0.0001f * float(i - 3000) : 0.3f); }},
        {"offAndBack", [](int i) { return (i / 1500) % 3 == 1 ? kNaN : 0.25f + 0.5f * float((i / 1500) % 2); }},
    };
    for (const bool high : {false, true}) {
        for (const Case& c : cases) {
            SweepFilter sweep;
            sweep.prepare(float(kRate), high);
            // One filter for each channel, since a filter carries the state of its own signal.
            dsp::Svf reference[2];
            float mix = 0;
            // The mix moves by 1/480 a frame, so a full fade between dry and filtered takes 10 ms.
            const float rampStep = 1.0f / (0.01f * float(kRate));
            for (int i = 0; i < 9000; ++i) {
                const float value = c.valueAt(i), x = sine(i, 330, 0.6f) + sine(i, 5200, 0.3f);
                // Not const: the reference may force a design further down, after the filter under
                // test has received the plain 16-frame cadence.
                bool redesign = i % 16 == 0;
                float left = x, right = -0.5f * x;
                sweep.frame(value, redesign, left, right);
                // The reference: designed at every redesign frame, its state cleared as the mix starts.
                const bool off = value != value;
                float el = x, er = -0.5f * x;
                if (!(off && mix == 0.0f)) {
                    // Starting from a mix of 0 forces a design even between the 16-frame
                    // boundaries. Otherwise the filter would run on coefficients left from before
                    // it went off.
                    if (mix == 0.0f) {
                        for (dsp::Svf& f : reference) f.reset();
                        redesign = true;
                    }
                    const float v = off ? 0.0f : dsp::bounded(value, 0.0f, 1.0f);
                    // At the open end of its range a filter has next to nothing to remove, so it
                    // fades out as if off: the lowpass from 0.995 upwards, the highpass from 0.005
                    // downwards.
                    const bool engaged = !off && (high ? v > 0.005f : v < 0.995f);
                    mix = dsp::bounded(mix + (engaged ? rampStep : -rampStep), 0.0f, 1.0f);
                    // The frequency is 20 × 1000^v: a value of 0.4 gives about 317 Hz and 1 gives
                    // 20 kHz, still under the cap of 0.45 × 48000 = 21600. While the effect is off
                    // nothing is designed, so the fade out goes on with the last coefficients.
                    if (redesign && !off)
                        for (dsp::Svf& f : reference)
                            f.design(std::min(20.0f * std::pow(1000.0f, v), 0.45f * float(kRate)), float(kRate), 1.51f);
                    const float l = high ? reference[0].highPass(el) : reference[0].lowPass(el);
                    const float r = high ? reference[1].highPass(er) : reference[1].lowPass(er);
                    el += mix * (l - el);
                    er += mix * (r - er);
                }
                // Compares bits, not floats: == would let -0 pass for 0, and would fail two equal
                // NaNs.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(left), std::bit_cast<std::uint32_t>(el))
                    << c.name << (high ? " high" : " low") << " frame " << i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(right), std::bit_cast<std::uint32_t>(er))
                    << c.name << (high ? " high" : " low") << " frame " << i;
            }
        }
    }
}

TEST_F(MasterStageTest, CompressorReductionAndMakeup) {
    struct Case {
        float amount, amplitude;
    };
    // The cases cover the three parts of the curve. At amount 1 the threshold is -26 dB, so 0.5
    // lies about 20 dB above it, 0.0501187 exactly on it in mid-knee, and 0.01 about 14 dB below,
    // where nothing is reduced. At amount 0.5 the threshold is -15 dB, with 0.5 above the knee and
    // 0.15 inside it.
    for (const Case c : {Case{1, 0.5f}, Case{1, 0.0501187f}, Case{1, 0.01f}, Case{0.5f, 0.5f}, Case{0.5f, 0.15f}}) {
        Compressor comp;
        comp.prepare(kRate);
        comp.refresh(kRate, 0.2f);
        float g = 1, l = 0, r = 0;
        // A second of constant level lets attack and release settle, so the last gain can be held
        // against the static curve. The inputs are set again in each pass because frame()
        // overwrites them.
        for (int i = 0; i < 48000; ++i) {
            l = c.amplitude;
            r = -c.amplitude;
            g = comp.frame(l, r, c.amount);
        }
        const float threshold = -22 * c.amount - 4, slope = 1 - 1 / (3 * c.amount + 1.5f);
        const float over = 20 * std::log10(c.amplitude) - threshold;
        // The knee is 6 dB wide and meets the straight part at over = 3, where slope × 36 / 12
        // equals slope × 3. At amount 1 the slope is about 0.778, so a level on the threshold is
        // reduced by 0.778 × 9 / 12 ≈ 0.58 dB.
        const float reduction = over > 3 ? slope * over : (over > -3 ? slope * (over + 3) * (over + 3) / 12 : 0);
        EXPECT_NEAR(20 * std::log10(g), -reduction, 0.01f) << c.amount << " " << c.amplitude;
        // Makeup gives back 45 % of slope × threshold: at amount 1 that is 0.45 × 0.778 × 26 ≈ 9.1
        // dB, a factor of about 2.85. It depends on the amount alone and not on the signal.
        const float makeup = std::pow(10.0f, -0.45f * slope * threshold / 20);
        EXPECT_NEAR(l, c.amplitude * g * makeup, 1e-5f);
        EXPECT_NEAR(r, -c.amplitude * g * makeup, 1e-5f);
    }
    EXPECT_FLOAT_EQ(compressorThreshold(1), -26.0f);
    EXPECT_FLOAT_EQ(compressorSlope(1), 1.0f - 1.0f / 4.5f);
    Compressor off;
    off.prepare(kRate);
    float l = 0.7f, r = 0.1f;
    // Exact equality is meant: at amount 0 the samples must come back unchanged, with neither gain
    // nor makeup applied.
    EXPECT_EQ(off.frame(l, r, 0), 1.0f);
    EXPECT_EQ(l, 0.7f);
}

TEST_F(MasterStageTest, CompressorReleaseFollowsCompRelease) {
    project().compRelease = 1.0f;
    prepare();
    // A time of t seconds becomes the one-pole coefficient exp(-1 / (t × rate)). Release follows
    // the Project's value of 1 s, while attack is expected at 12 ms.
    EXPECT_FLOAT_EQ(s.master.compressor.release, float(std::exp(-1.0 / kRate)));
    EXPECT_FLOAT_EQ(s.master.compressor.attack, float(std::exp(-1.0 / (0.012 * kRate))));
    // A touch on COMP_RELEASE takes over at the next 32-frame refresh.
    s.busPlayback.touch[66 - 64] = 0.1f;
    // 33 frames are sure to contain a refresh, wherever the 32-frame counter stood at the start.
    for (int i = 0; i < 33; ++i) frame(0, 0);
    EXPECT_FLOAT_EQ(s.master.compressor.release, float(std::exp(-1.0 / (0.1 * kRate))));
}

TEST(MasterSaturation, BoundedAndOffAtZero) {
    for (float amount = 0.05f; amount <= 1.0f; amount += 0.05f) {
        // At amount 1, s is 0.6 and g is 24 × 0.36 + 1 = 9.64, so the bound is about 1.23 / 3.105
        // ≈ 0.396. The check for more than half the bound keeps a curve that outputs almost
        // nothing from passing.
        const float s = 0.6f * amount, g = 24 * s * s + 1;
        const float bound = 1.1f * 1.1f * 1.0165f / std::sqrt(g);
        float highest = 0;
        for (float x = -50; x <= 50; x += 0.01f) {
            const float y = saturate(x, amount);
            ASSERT_TRUE(std::isfinite(y));
            highest = std::max(highest, std::fabs(y));
        }
        EXPECT_LE(highest, bound) << amount;
        EXPECT_GT(highest, 0.5f * bound) << amount;
        // Small signals pass with the curve's slope: 1.1 sqrt(G) up, 0.968 sqrt(G) down.
        EXPECT_NEAR(saturate(1e-4f, amount) / 1e-4f, 1.1f * std::sqrt(g), 1e-3f);
        // Dividing by the negative input gives a positive slope. It is 0.88 of the upward one, so
        // the curve is asymmetric even for tiny signals.
        EXPECT_NEAR(saturate(-1e-4f, amount) / -1e-4f, 0.968f * std::sqrt(g), 1e-3f);
    }
    EXPECT_EQ(saturate(0.37f, 0), 0.37f);
    // A NaN amount counts as off and returns the sample as it came, instead of spreading into the
    // output.
    EXPECT_EQ(saturate(-3.0f, kNaN), -3.0f);
}

TEST_F(MasterStageTest, LimiterCeilingHoldsWhateverTheInput) {
    s.busPlayback.touch[68 - 64] = 0.6f;  // LIMITER_CEILING touched to 0.6
    float highest = 0;
    for (int i = 0; i < 24000; ++i) {
        // Different frequencies make the channels peak at different times. Both peaks, 2 and 3
        // after the unity level factor, lie far above the ceiling.
        const auto [l, r] = frame(sine(i, 200, 2.0f), sine(i, 330, 3.0f));
        highest = std::max({highest, std::fabs(l), std::fabs(r)});
    }
    EXPECT_LE(highest, 0.6f);
    // The output must also come close to the ceiling, so a limiter that turns down much too far
    // fails here.
    EXPECT_GT(highest, 0.55f);
    // The left peak alone needs a gain of 0.6 / 2 = 0.3 and the right one needs 0.2, so the lowest
    // gain has to fall below 0.3.
    EXPECT_LT(s.master.lowestLimitGain, 0.6f / (2.0f * 0.8f * 1.25f));
}

TEST(MasterDcBlocker, StepDecaysAndTinyStatesFlush) {
    DcBlocker dc;
    for (int n = 0; n < 2000; ++n) {
        float l = 1, r = -0.5f;
        dc.frame(l, r);
        // A constant input must die away by the pole 0.9987: from 1 at frame 0 to about 0.074 at
        // frame 1999.
        ASSERT_NEAR(l, std::pow(0.9987, n), 1e-4) << n;
        ASSERT_NEAR(r, -0.5 * std::pow(0.9987, n), 1e-4) << n;
    }
    DcBlocker tiny;
    // Only the feedback state is flushed to 0, so the tail ends long before it reaches subnormal
    // floats, which begin below about 1.2e-38.
    float l = 1e-21f, r = 0;
    tiny.frame(l, r);
    EXPECT_EQ(l, 1e-21f) << "the output itself is y";
    EXPECT_EQ(tiny.previousOut[0], 0.0f) << "the stored y is flushed";
}

TEST_F(MasterStageTest, AutomatedEqRedesignsOnlyForMovesAbove005Db) {
    // The touch goes into s.touches and reaches busPlayback through evaluateModulation(), which
    // also marks the EQ as automated. Further down the test writes busPlayback.touch itself, to
    // change only the value. Index 69 + 5 - 64 = 10 is the parameter's place counted from 64.
    s.touches.bus[69 + 5 - 64] = 6;  // EQ_1K touched to +6 dB
    evaluateModulation(s);           // the touch makes the EQ automated
    prepare();
    EXPECT_TRUE(s.busPlayback.eqAutomated);
    EXPECT_EQ(s.masterEq.rampCount, 1024) << "designed at frame 0 and ramping";
    EXPECT_NEAR(s.masterEq.target.gains[5], 8.8, 0.15);
    for (int i = 0; i < 600; ++i) frame(0.1f, 0.1f);
    EXPECT_EQ(s.masterEq.rampCount, 1024 - 600);

    s.busPlayback.touch[69 + 5 - 64] = 6.04f;  // below the 0.05 dB threshold: no design at frame 1024
    // The ramp ends within these frames, and the check at frame 1024 compares 6.04 with the
    // designed 6, a move of just 0.04. A new design would have left rampCount above 0.
    for (int i = 600; i < 1100; ++i) frame(0.1f, 0.1f);
    EXPECT_EQ(s.masterEq.rampCount, 0);
    s.busPlayback.touch[69 + 5 - 64] = 6.06f;  // above: the next 512th frame (1536) designs and ramps
    int restartedAt = -1;
    for (int i = 1100; i < 1600; ++i) {
        frame(0.1f, 0.1f);
        // Looks for 1023 and not 1024, because the frame that starts the ramp also takes its first
        // step before the test can read the count.
        if (restartedAt < 0 && s.masterEq.rampCount == 1023) restartedAt = i;
    }
    EXPECT_EQ(restartedAt, 1536);
    EXPECT_FLOAT_EQ(s.busPlayback.lastEqGains[5], 6.06f);

    // The touch released: the Project's own (flat) design comes back through the ramp.
    s.touches.bus[69 + 5 - 64] = kNaN;
    evaluateModulation(s);  // hands the Project's design back
    prepare();
    EXPECT_FALSE(s.busPlayback.eqAutomated);
    EXPECT_TRUE(s.masterEq.target.flat);
    EXPECT_EQ(s.masterEq.rampCount, 1024);
    for (int i = 0; i < 1024; ++i) frame(0.1f, 0.1f);
    // Once the ramp has arrived at a flat design the EQ switches itself off. It must stay active
    // until then, or the remaining gain would vanish in one jump.
    EXPECT_FALSE(s.masterEq.active);
}

TEST_F(MasterStageTest, EqRampHasNoJumps) {
    float gains[10] = {};
    gains[3] = 9;
    gains[8] = -9;
    s.eqDesigns[s.activeSlot] = dsp::designMasterEq(gains, kRate);
    dsp::loadMasterEq(s.masterEq, s.eqDesigns[s.activeSlot], false);
    double biggest = 0;
    // A copy, not a reference, so that the coefficients before and after a frame can be compared.
    auto previous = s.masterEq.current;
    // The second design starts its 1024-frame ramp after frame 400, so it ends near frame 1424 and
    // 1500 frames cover all of it.
    for (int i = 0; i < 1500; ++i) {
        frame(sine(i, 300, 0.3f), 0);
        for (std::size_t k = 0; k < previous.size(); ++k)
            biggest = std::max(biggest, std::fabs(s.masterEq.current[k] - previous[k]));
        previous = s.masterEq.current;
        if (i == 400) {
            // A new design in mid-ramp starts a new ramp from where the coefficients are.
            gains[3] = -9;
            dsp::loadMasterEq(s.masterEq, dsp::designMasterEq(gains, kRate), false);
        }
    }
    EXPECT_LT(biggest, 0.01);
    EXPECT_EQ(s.masterEq.rampCount, 0);
}

// Switching each performance effect on and off over a quiet 100 Hz tone gives no step bigger than a
// few times the tone's own largest step.
TEST_F(MasterStageTest, PerformanceEffectsSwitchWithoutClicks) {
    struct Case {
        PerformanceEffect effect;
        float value;
        bool lane;
    };
    const Case cases[] = {
        {PerformanceEffect::LOWPASS, 0.3f, false},  {PerformanceEffect::HIGHPASS, 0.7f, false},
        {PerformanceEffect::CRUSH, 0.3f, false},    {PerformanceEffect::GATE, 0.5f, false},
        {PerformanceEffect::GATE, 1.0f, false},     {PerformanceEffect::GAIN, 0.5f, false},
        {PerformanceEffect::WASHOUT, 1.0f, true},   {PerformanceEffect::REPEAT, 0.5f, true},
        {PerformanceEffect::REPEAT, 1.0f, true},    {PerformanceEffect::TAPE_STOP, 0.5f, true},
        {PerformanceEffect::TAPE_STOP, 1.0f, true}, {PerformanceEffect::SPIN_BACK, 0.5f, true},
    };
    // The steepest step of a sine is amplitude × 2π × f / rate, here 0.4 × 0.01309 ≈ 0.0052 a
    // frame. The limit of 3.5 times this allows about 0.018, much less than a hard switch near the
    // tone's peak would give.
    const float toneStep = 0.4f * 0.8f * 1.25f * float(2 * M_PI * 100 / kRate);
    const auto tone = [](int i) { return sine(i, 100, 0.4f); };
    std::vector<float> dry;
    {
        // A bench of its own provides the untouched signal, delayed and filtered like the effect's
        // output, so the two can be compared at the end.
        MasterBench plain;
        for (int i = 0; i < 60000; ++i) dry.push_back(plain.frame(tone(i), 0).first);
    }
    for (const Case& c : cases) {
        MasterBench b;
        // The Lane has to be there before prepare() runs, so that the stage knows of it from the
        // first frame.
        if (c.lane) b.addLane(c.effect);
        b.prepare();
        float previous = 0, biggest = 0;
        int biggestAt = -1;
        for (int i = 0; i < 60000; ++i) {
            // The effect starts exactly on a Step, 30000 / 6000 = 5, and ends at frame 46234, well
            // inside one. Both the aligned and the unaligned switch are so covered.
            if (i == 30000) b.performance(c.effect) = c.value;
            if (i == 45000 + 1234) b.performance(c.effect) = kNaN;
            const float l = b.frame(tone(i), 0).first;
            // The first 200 frames are skipped because the tone only emerges after the look-ahead
            // delay.
            if (i > 200 && std::fabs(l - previous) > biggest) {
                biggest = std::fabs(l - previous);
                biggestAt = i;
            }
            previous = l;
        }
        EXPECT_LT(biggest, 3.5f * toneStep) << int(c.effect) << " at " << c.value << ", frame " << biggestAt;
        // About 13800 frames are left after switching off. By then the effects that shift time
        // must also be back in phase with the dry signal, not just at its level.
        EXPECT_NEAR(previous, dry.back(), 1e-4f) << int(c.effect) << ": back to the dry signal";
    }
}

TEST_F(MasterStageTest, GateOpensForTheFirstHalfOfEachDivision) {
    performance(PerformanceEffect::GATE) = 0.5f;  // one Step
    std::vector<float> gain;
    for (int i = 0; i < 24000; ++i) {
        frame(0.1f, 0.1f);
        gain.push_back(s.master.gate.gain);
    }
    // Each Step is 6000 frames, open for the first 3000. The samples at 1500 and 4500 lie in the
    // middle of the halves; the one at 3095 checks that the edge is nearly over after 2 ms, or 96
    // frames.
    for (int step = 1; step < 4; ++step) {
        EXPECT_NEAR(gain[step * 6000 + 1500], 1.0f, 1e-4f) << step;
        EXPECT_NEAR(gain[step * 6000 + 4500], 0.0f, 1e-4f) << step;
        EXPECT_NEAR(gain[step * 6000 + 2999 + 96], 0.0f, 0.05f) << "a 2 ms edge";
    }
    EXPECT_EQ(s.master.gate.gain < 1.0f, true);
}

TEST_F(MasterStageTest, GainHalfLeavesTheLevelAndOneDoublesIt) {
    // At these three points the factor is twice the value, so 0.5 is neutral, 1 adds 6 dB and 0 is
    // silent.
    for (const auto& [value, factor] : {std::pair{0.5f, 1.0f}, std::pair{1.0f, 2.0f}, std::pair{0.0f, 0.0f}}) {
        MasterBench b;
        b.performance(PerformanceEffect::GAIN) = value;
        float last = 0;
        for (int i = 0; i < 200; ++i) last = b.frame(0.2f, 0.2f).first;
        // A constant through the DC blocker: 200 - 71 frames of decay.
        EXPECT_NEAR(last, 0.2f * factor * 0.8f * 1.25f * std::pow(0.9987f, 200 - 1 - kLookAheadDelay), 1e-4f) << value;
    }
}

TEST(MasterWashout, SilencesTheDryMixAndThinsTheReturns) {
    Washout w;
    w.prepare(float(kRate));
    float low = 0, high = 0;
    for (int i = 0; i < 48000; ++i) {
        float dl = 0.5f, dr = 0.5f;
        // The channels carry different tones, so a single run measures the highpass below and
        // above its 300 Hz corner.
        float wl = sine(i, 60, 1), wr = sine(i, 3000, 1);
        w.frame(true, 1.0f, i % 16 == 0, dl, dr, wl, wr);
        // The first half second is left out, so the fade in and the filter's settling do not count
        // towards the peaks.
        if (i > 24000) {
            low = std::max(low, std::fabs(wl));
            high = std::max(high, std::fabs(wr));
        }
        if (i == 47999) {
            EXPECT_LT(std::fabs(dl), 1e-6f);
        }
    }
    // 60 Hz is a fifth of the corner: a second-order slope leaves about 0.04 of it, while a
    // first-order one would leave about 0.2 and fail.
    EXPECT_LT(low, 0.1f) << "60 Hz below the 300 Hz highpass";
    EXPECT_GT(high, 0.9f);
    // No Lane and the dry gain back at 1: both pairs pass untouched.
    Washout idle;
    idle.prepare(float(kRate));
    float dl = 0.3f, dr = 0.2f, wl = 0.1f, wr = -0.1f;
    // Passes redesign as true on purpose: an idle effect must leave the samples exactly as they
    // are even on a redesign frame.
    idle.frame(false, kNaN, true, dl, dr, wl, wr);
    EXPECT_EQ(dl, 0.3f);
    EXPECT_EQ(wl, 0.1f);
}

// The performance filters keep a design while their value stands. Against the same effect made to
// design at every redesign frame (its kept value forgotten before each frame), bit for bit: off,
// held, idle at the end where the effect fades out (a design asked for every frame, and -0 beside
// 0), gliding, and stepping between the redesign frames.
enum class Kept { LOWPASS, HIGHPASS, CRUSH, WASHOUT };

struct KeptCase {
    const char* name;
    Kept kind;
    float idle, otherIdle;  // where the effect rests with its Lane playing
};

// Runs through the states in turn: off up to 500, held at 0.3, alternating idle values, a glide
// between 0.05 and 0.95, steps of 0.1 and off again from 5000.
float keptValue(int i, const KeptCase& c) {
    if (i < 500 || i >= 5000) return kNaN;
    if (i < 1500) return 0.3f;
    // Changes once for each 16-frame block, so every redesign frame in this stretch sees the other
    // idle value.
    if (i < 2500) return (i / 16) % 2 == 0 ? c.idle : c.otherIdle;
    if (i < 4000) return 0.5f + 0.45f * std::sin(0.004f * float(i));
    // A new value every 7 frames falls mostly between the redesign frames, so the effects must
    // keep their old design until the next one is due.
    return 0.1f * float((i / 7) % 9);
}

// Unlike ==, this tells 0 from -0 and accepts a NaN as equal to the same NaN. Both matter here,
// since NaN marks a design that has not been made.
bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

class KeptDesigns : public testing::TestWithParam<KeptCase> {};

TEST_P(KeptDesigns, MatchADesignAtEveryRedesign) {
    const KeptCase& c = GetParam();
    SweepFilter sweep, sweepReference;
    MasterCrush crush, crushReference;
    Washout washout, washoutReference;
    for (SweepFilter* f : {&sweep, &sweepReference}) f->prepare(float(kRate), c.kind == Kept::HIGHPASS);
    for (MasterCrush* f : {&crush, &crushReference}) f->prepare(float(kRate));
    for (Washout* f : {&washout, &washoutReference}) f->prepare(float(kRate));
    // Reads the kept key of the effect under test. A change in this key is how the loop below
    // counts designs.
    const auto designedFor = [&] {
        return c.kind == Kept::CRUSH     ? crush.designedFor
               : c.kind == Kept::WASHOUT ? washout.designedFor
                                         : sweep.designedFor;
    };
    int designs = 0;
    for (int i = 0; i < 6000; ++i) {
        const float value = keptValue(i, c), x = sine(i, 3000, 0.8f) + sine(i, 70, 0.5f);
        const bool redesign = i % 16 == 0;
        float l = x, r = -0.5f * x, refL = l, refR = r;
        float dl = 0.5f * x, dr = 0.25f * x, refDl = dl, refDr = dr;
        // NaN compares unequal to every number, itself included, so the references never find
        // their design current and make it again at each redesign frame.
        sweepReference.designedFor = crushReference.designedFor = washoutReference.designedFor = kNaN;
        // CRUSH keeps a second derived value under its own key. Without forgetting that one too,
        // its reference would still reuse old work.
        crushReference.stepsFor = kNaN;
        const float before = designedFor();
        switch (c.kind) {
            case Kept::LOWPASS:
            case Kept::HIGHPASS:
                sweep.frame(value, redesign, l, r);
                sweepReference.frame(value, redesign, refL, refR);
                break;
            case Kept::CRUSH:
                crush.frame(value, redesign, l, r);
                crushReference.frame(value, redesign, refL, refR);
                break;
            case Kept::WASHOUT:
                washout.frame(i >= 500 && i < 5000, value, redesign, dl, dr, l, r);
                washoutReference.frame(i >= 500 && i < 5000, value, redesign, refDl, refDr, refL, refR);
                break;
        }
        ASSERT_TRUE(sameBits(l, refL) && sameBits(r, refR)) << "frame " << i;
        // The dry pair is touched only by WASHOUT; for the other kinds both sides still hold the
        // same input.
        ASSERT_TRUE(sameBits(dl, refDl) && sameBits(dr, refDr)) << "frame " << i;
        designs += !sameBits(before, designedFor());
    }
    // From frame 2500 to 4999 the value moves across about 156 redesign frames, well above 20. The
    // upper limit, 6000 / 16 = 375, is what designing at each of them would give.
    EXPECT_GT(designs, 20) << "the moving values should design again";
    EXPECT_LT(designs, 6000 / 16) << "the held values should keep their design";
}

INSTANTIATE_TEST_SUITE_P(Effects, KeptDesigns,
                         testing::Values(KeptCase{"lowpass", Kept::LOWPASS, 0.0f, -0.0f},
                                         KeptCase{"highpass", Kept::HIGHPASS, 1.0f, 0.999f},
                                         KeptCase{"crush", Kept::CRUSH, 0.0f, -0.0f},
                                         KeptCase{"washout", Kept::WASHOUT, 0.0f, -0.0f}),
                         [](const testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

TEST_F(MasterStageTest, NoiseRisesSmoothlyAndFeedsTheSends) {
    addLane(PerformanceEffect::NOISE);
    prepare();
    performance(PerformanceEffect::NOISE) = 1.0f;
    float previousLevel = 0;
    float biggestStep = 0;
    for (int i = 0; i < 4800; ++i) {
        frame(0, 0);
        biggestStep = std::max(biggestStep, s.master.noise.level - previousLevel);
        previousLevel = s.master.noise.level;
    }
    EXPECT_NEAR(s.master.noise.level, 0.65f, 1e-3f);
    // A one-pole with a time constant of 5 ms, or 240 frames, moves by about 1/240 ≈ 0.00417 of
    // the distance in its first and largest step. The distance here is 0.65.
    EXPECT_LT(biggestStep, 0.65f * 0.0042f) << "5 ms smoothing";
    // 0.3 of the noise goes to both sends: the stage adds it to the frame's send sums.
    s.sums = FrameSums{};
    float l = 0, r = 0;
    masterStageFrame(s, l, r);
    EXPECT_NE(s.sums.sendILeft, 0.0f);
    EXPECT_EQ(s.sums.sendILeft, s.sums.sendIILeft);
    EXPECT_EQ(s.sums.sendIRight, s.sums.sendIIRight);
    EXPECT_NE(s.sums.sendILeft, s.sums.sendIRight) << "two generators";
    // Off: the level falls away and the noise stops costing anything.
    performance(PerformanceEffect::NOISE) = kNaN;
    project().lanes[kPerformanceLaneFirst + int(PerformanceEffect::NOISE)] = AutomationLane{};
    prepare();
    // 9600 frames are 40 time constants, enough for the level to fall to practically nothing.
    for (int i = 0; i < 9600; ++i) frame(0, 0);
    EXPECT_FALSE(s.master.noise.running(false));
}

TEST_F(MasterStageTest, CountInClickAt1800HzLastsUntilItsLevelFades) {
    startClick(s, true);
    EXPECT_FLOAT_EQ(s.transport.clickFrequency, 1800.0f);
    // 0.13 × 0.995^n falls below 0.00001 after 1890 frames.
    const int frames = int(std::ceil(std::log(0.00001 / 0.13) / std::log(0.995)));
    std::vector<float> out;
    for (int i = 0; i < frames + 200; ++i) out.push_back(frame(0, 0).first);
    EXPECT_LE(s.transport.clickLevel, 0.00001f);
    // The run goes on for 200 frames after the fade, which would bring a level still decaying down
    // to about 0.37 of the limit. Staying above 0.99 of it shows that the decay stopped at the
    // first value below.
    EXPECT_GT(s.transport.clickLevel, 0.00001f * 0.99f) << "it stops decaying once silent";
    int crossings = 0;
    for (int i = kLookAheadDelay + 1; i < kLookAheadDelay + 480; ++i)
        crossings += (out[i - 1] < 0) != (out[i] < 0) ? 1 : 0;
    EXPECT_NEAR(crossings, 2 * 1800 / 100, 2) << "1800 Hz over 10 ms";
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.1f);
}

TEST_F(MasterStageTest, TickIsDecayingNoise) {
    s.transport.tick = true;
    startClick(s, false);
    EXPECT_FLOAT_EQ(s.transport.clickLevel, 0.06f);
    frame(0, 0);
    // The tick decays with a time constant of 1.5 ms, or 72 frames. From 0.06 it falls below
    // 0.00001 after about 630 frames, well within the 2000 that follow.
    EXPECT_FLOAT_EQ(s.transport.clickLevel, 0.06f * float(std::exp(-1.0 / (kRate * 0.0015))));
    float highest = 0;
    for (int i = 0; i < 2000; ++i) highest = std::max(highest, std::fabs(frame(0, 0).first));
    EXPECT_GT(highest, 0.01f);
    EXPECT_LE(s.transport.clickLevel, 0.00001f);
}

TEST(MasterClicks, CountInClicksReachTheOutput) {
    auto engine = std::make_unique<Engine>(kRate);
    test::Renderer render(*engine, 6000);
    engine->submitProject(*test::songOf(64));
    engine->countIn(16, true);
    engine->playFrom(0);
    render.frames(6000);
    const auto& out = render.left();
    // The click is loud only at its start and has faded after some 1900 frames, so the two windows
    // hold the attack and the silence behind it.
    const float early = *std::max_element(out.begin(), out.begin() + 1500);
    const float late = *std::max_element(out.begin() + 4000, out.end());
    EXPECT_GT(early, 0.05f) << "the accented click at the count-in's start";
    EXPECT_LT(late, 0.001f);
}

TEST_F(MasterStageTest, SleepsAfterASecondOfSilenceAndWakesAtOnce) {
    // Sound comes first, so the stage has to let its filter and limiter tails run out before its
    // silence can count.
    for (int i = 0; i < 2000; ++i) frame(sine(i, 440, 0.5f), 0);
    int zeroFrom = -1;
    for (int i = 0; i < 3 * 48000; ++i) {
        const auto [l, r] = frame(0, 0);
        if (zeroFrom < 0 && s.master.sleeping) zeroFrom = i;
        if (s.master.sleeping) {
            // Exact zeros are required: asleep, the stage must not let the rest of a tail through.
            ASSERT_TRUE(l == 0.0f && r == 0.0f) << i;
        }
    }
    ASSERT_GT(zeroFrom, 48000) << "a second of silence at the least";
    EXPECT_LT(s.master.outputPeak, 1e-6f);
    // Sound returns: awake on its first frame, heard after the limiter's look-ahead.
    frame(0.5f, 0.5f);
    EXPECT_FALSE(s.master.sleeping);
    float heard = 0;
    // The waking frame's input appears 71 frames later, so 72 more frames are enough to hear it.
    // At unity level 0.5 should pass the 0.4 asked for below.
    for (int i = 0; i < kLookAheadDelay + 1; ++i) heard = std::max(heard, std::fabs(frame(0.5f, 0.5f).first));
    EXPECT_GT(heard, 0.4f);
}

TEST_F(MasterStageTest, NeverSleepsWhilePlaying) {
    s.transport.playing = true;
    for (int i = 0; i < 2 * 48000; ++i) frame(0, 0);
    EXPECT_FALSE(s.master.sleeping);
    // Playing holds the silence counter at 0 and does not merely ignore it, so the silence heard
    // while playing does not shorten the wait for sleep.
    EXPECT_EQ(s.master.silentFrames, 0);
}

TEST_F(MasterStageTest, OneNonFiniteSampleDoesNotSilenceTheMaster) {
    // Compressor, saturation and EQ are all switched on because a NaN caught in a recursive state
    // would feed itself for good. One bad frame has to be gone from the next output onwards.
    project().compAmount = 0.5f;
    project().saturation = 0.3f;
    project().eq[4] = 3;
    s.eqDesigns[s.activeSlot] = dsp::designMasterEq(project().eq.data(), kRate);
    dsp::loadMasterEq(s.masterEq, s.eqDesigns[s.activeSlot], true);
    prepare();
    frame(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    float highest = 0;
    for (int i = 0; i < 4800; ++i) {
        const auto [l, r] = frame(sine(i, 440, 0.3f), sine(i, 440, 0.3f));
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << i;
        highest = std::max(highest, std::fabs(l));
    }
    EXPECT_GT(highest, 0.1f);
}

// Every master effect at work, the send buses and all, through the real frame loop.
TEST(MasterStageRender, EveryEffectActiveAllocatesNothing) {
    auto engine = std::make_unique<Engine>(kRate);
    auto song = test::songOf(64);
    song->saturation = 0.7f;
    song->compAmount = 0.9f;
    song->fxChain = 0.5f;
    song->eq[2] = 5;
    // Each effect's Lane holds its value; TAPE_STOP and SPIN_BACK start later (the Song runs at
    // 120 BPM, so 6000 frames a Step and 16 point times a Step).
    const float values[kPerformanceEffectTotal] = {0.4f, 0.3f, 0.6f, 0.0f, 0.0f, 0.7f,
                                                   0.6f, 0.5f, 0.5f, 0.4f, 0.8f, 0.5f};
    struct Point {
        std::uint32_t time;
        float value;
    };
    // Counts through the Project's single array of points: each Lane claims a run of it by its
    // first index and count, so the runs must not overlap.
    int points = 0;
    for (int e = 0; e < kPerformanceEffectTotal; ++e) {
        std::vector<Point> lanePoints = {{0, values[e]}};
        // Time 32 is 2 Steps, or frame 12000, and time 48 is 3 Steps, or frame 18000. Each rise
        // falls in its own 6000-frame render further down.
        if (e == int(PerformanceEffect::TAPE_STOP)) lanePoints = {{0, 0}, {32, 0}, {33, 0.5f}};
        if (e == int(PerformanceEffect::SPIN_BACK)) lanePoints = {{0, 0}, {48, 0}, {49, 0.8f}};
        AutomationLane& lane = song->lanes[kPerformanceLaneFirst + e];
        lane.enabled = true;
        lane.target = std::uint8_t(e + 1);
        lane.first = std::uint16_t(points);
        lane.count = std::uint16_t(lanePoints.size());
        for (const Point& point : lanePoints) {
            song->lanePoints[points].time = point.time;
            // A point's value is stored in 16 bits over 0..1, so 0.5 becomes 32768 after rounding.
            // The input must stay within 0..1 to fit.
            song->lanePoints[points].value = std::uint16_t(std::lround(point.value * 65535));
            ++points;
        }
    }
    song->pointCount = std::uint16_t(points);
    ASSERT_EQ(song->bpm, 120);
    ASSERT_TRUE(engine->submitProject(*song));
    // 333 does not divide 6000, so Steps begin in the middle of render calls and not only at their
    // start.
    test::Renderer render(*engine, 333);
    // One frame before counting begins lets the engine take over the submitted Project, so the
    // setup stays out of the allocation count.
    render.frames(1);
    EngineState& s = engine->state();
    test::AllocationScope scope;
    engine->setMetronome(true);
    engine->setPlaying(true);
    engine->setTouch(18, 74, 0.8f, true);  // an EQ band: the automated redesign runs too
    engine->setTouch(18, 66, 0.3f, true);
    render.frames(12000);
    // An exact 1 is expected, since the mix ramp is clamped at its end and 12000 frames are far
    // more than it needs.
    EXPECT_EQ(s.master.crush.mix, 1.0f);
    EXPECT_EQ(s.master.lowpass.mix, 1.0f);
    EXPECT_EQ(s.master.highpass.mix, 1.0f);
    EXPECT_GT(s.master.noise.level, 0.3f);
    EXPECT_LT(s.master.washout.dryGain, 0.9f);
    EXPECT_TRUE(s.master.time.busy());
    EXPECT_TRUE(s.busPlayback.eqAutomated);
    render.frames(6000);  // TAPE_STOP's Lane rises
    EXPECT_GT(s.busPlayback.performance[int(PerformanceEffect::TAPE_STOP)], 0.4f);
    render.frames(6000);  // SPIN_BACK's Lane rises
    EXPECT_GT(s.busPlayback.performance[int(PerformanceEffect::SPIN_BACK)], 0.7f);
    engine->setAutomationPlayback(false);  // every performance effect off
    engine->setPlaying(false);
    // Three more seconds bring the fade outs, the tails and the way to sleep under the allocation
    // count too.
    render.frames(3 * 48000);
    EXPECT_EQ(scope.count(), 0u);
    for (float x : render.left()) ASSERT_TRUE(std::isfinite(x));
}

TEST(EngineMemory, CountsTheMastersHistoryAndTheSampleBuffers) {
    auto at48 = std::make_unique<Engine>(48000);
    auto at96 = std::make_unique<Engine>(96000);
    // Comes to 384000 floats, or 1536000 bytes, at 48 kHz. At 96 kHz it is twice that, so the two
    // engines must differ by at least this amount.
    const std::uint64_t history48 = 2ull * 4 * 48000 * sizeof(float);
    EXPECT_GE(at48->memoryBytes(), sizeof(EngineState) + history48);
    EXPECT_GE(at96->memoryBytes() - at48->memoryBytes(), history48) << "the history doubles with the rate";
    EXPECT_LT(at48->memoryBytes(), 64ull << 20) << "a plausible size";
    const std::uint64_t before = at48->memoryBytes();
    ASSERT_NE(at48->sampleData(2, 48000), nullptr);
    // The sample buffer must be counted to the byte: 48000 floats add 192000 bytes and nothing
    // else.
    EXPECT_EQ(at48->memoryBytes(), before + 48000 * sizeof(float));
}

}  // namespace master_stage_test
}  // namespace kelvo
