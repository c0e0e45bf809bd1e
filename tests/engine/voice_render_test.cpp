// The voice frame: envelope timing, cutoff bounds, key tracking, LFOs, pan, bounds and allocation.
#include "engine/voices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp.h"
#include "model/registry.h"
#include "model/validate.h"
#include "support/alloc_counter.h"
#include "voice_fixture.h"

namespace kelvo {
namespace voice_render_test {

using test::noteOf;

// The tests share one order: values set on `song` go in through submit(), and later changes are
// written through track(), which addresses the Project being played. A Track value must stand
// before key() when the voice takes it at its start, as it does the click.
struct VoiceRenderTest : test::VoiceFixture {};

TEST_F(VoiceRenderTest, AttackOfTenMillisecondsReachesOneAfter480Samples) {
    song->tracks[0].attack = 0.01f;
    submit();
    Voice& v = key(0, 60);
    float peakTransient = 0;
    // An attack of 0.01 s at 48000 Hz is 480 samples, so this loop stops one frame short, at the
    // last point where the level must still be below 1.
    for (int i = 0; i < 479; ++i) {
        frame(v);
        // The peak is collected on the way because the transient is already negative one frame
        // after the loop, when the decay has begun.
        peakTransient = std::max(peakTransient, v.transient);
    }
    EXPECT_LT(v.level, 1.0f);
    EXPECT_GT(peakTransient, 0.99f) << "the transient peaks with min(attack, 0.03 s)";
    frame(v);
    // The comparison is exact: the level has to land on 1 itself, not on a sum of 480 small steps
    // that comes close to it.
    EXPECT_EQ(v.level, 1.0f);
    EXPECT_LT(v.transient, 0.0f) << "the decay phase began";

    // A slow attack: the transient peaks after 0.03 s while the level still rises.
    track(0).attack = 1.0f;
    // newest() picks the highest serial, so this is the second note's voice even if the first one
    // is still active.
    Voice& slow = key(0, 62);
    // The peak is due at frame 0.03 * 48000 = 1440. After 1438 frames it must not be reached yet;
    // the two frames below complete the count, when a level rising over one second stands at 1440
    // / 48000 = 0.03.
    for (int i = 0; i < 1438; ++i) frame(slow);
    EXPECT_LT(slow.transient, 0.9999f);
    frame(slow);
    frame(slow);
    EXPECT_FLOAT_EQ(slow.transient, 0.9999f);
    EXPECT_NEAR(slow.level, 1440.0f / 48000.0f, 1e-4);
}

TEST_F(VoiceRenderTest, ReleaseOfOneSecondFallsBySevenNepersPerSecondAndEnds) {
    song->tracks[0].release = 1.0f;
    song->tracks[0].attack = 0.001f;
    // With full sustain and an attack of 48 samples the level is at rest before the key lifts, so
    // the fall measured afterwards is the release alone.
    song->tracks[0].sustain = 1.0f;
    submit();
    Voice& v = key(0, 60);
    for (int i = 0; i < 2000; ++i) frame(v);
    keyUp(s(), 0, 60);
    const float start = v.level;
    for (int i = 0; i < 48000; ++i) frame(v);
    // The release multiplies the level by exp(-7 / (48000 * release)) at each sample, which makes
    // exp(-7), about 0.0009, after one second.
    EXPECT_NEAR(std::log(v.level / start), -7.0, 0.01);
    int more = 0;
    // The limit on `more` turns a voice that never ends into a failed expectation instead of a
    // test that hangs.
    while (v.active && more < 48000) {
        frame(v);
        ++more;
    }
    EXPECT_FALSE(v.active) << "the voice ends below 1e-5";
    // The frames left follow from the same slope. From a start of 1, log(1e-5 / exp(-7)) is about
    // -4.51; divided by -7 that is 0.645 s, or roughly 30946 frames.
    EXPECT_NEAR(more, std::log(1e-5 / (start * std::exp(-7.0))) / -7.0 * 48000, 50);
}

// Times and the cutoff the Track changes while a voice sounds reach it at its next control update
// (at most 16 samples on), however long it held the old ones.
TEST_F(VoiceRenderTest, MovedTimesAndCutoffReachASoundingVoiceAtItsNextControlUpdate) {
    Track& t = song->tracks[0];
    t.decay = 0.5f;
    t.release = 1.0f;
    t.filterAdsr = 1;
    t.filterDecay = 0.3f;
    t.filterRelease = 0.25f;
    t.cutoff = 1000;
    submit();
    Voice& v = key(0, 60);
    // 640 frames are 40 control periods of 16, long enough for the voice to have worked with the
    // old times before they change.
    for (int i = 0; i < 640; ++i) frame(v);
    track(0).decay = 0.05f;
    track(0).release = 0.2f;
    track(0).filterDecay = 0.9f;
    track(0).filterRelease = 2.0f;
    track(0).cutoff = 6000;
    // Sixteen frames hold one control update wherever the voice's count stands, so the new factors
    // are due by the end of this loop and not necessarily sooner.
    for (int i = 0; i < 16; ++i) frame(v);
    // Each stage has its own number of nepers over its time: 1 for the decay, 3 for the transient
    // and the filter decay, 5 for the filter release and 7 for the release. Mixing up two factors
    // therefore fails here.
    EXPECT_FLOAT_EQ(v.decayFactor, float(std::exp(-1.0 / (48000.0 * 0.05))));
    EXPECT_FLOAT_EQ(v.transientFactor, float(std::exp(-3.0 / (48000.0 * 0.05))));
    EXPECT_FLOAT_EQ(v.releaseFactor, float(std::exp(-7.0 / (48000.0 * 0.2))));
    EXPECT_FLOAT_EQ(v.filterDecayFactor, float(std::exp(-3.0 / (48000.0 * 0.9))));
    EXPECT_FLOAT_EQ(v.filterReleaseFactor, float(std::exp(-5.0 / (48000.0 * 2.0))));
    // The cutoff glides toward its new aim; each update designs the filter for where it stands.
    float last = v.cutoff;
    for (int update = 0; update < 4; ++update) {
        for (int i = 0; i < 16; ++i) frame(v);
        EXPECT_GT(v.cutoff, last);
        last = v.cutoff;
        // The bounds are the design's own, 10 Hz and 0.45 of the rate (21600 Hz). The expected
        // coefficient comes from the cutoff as it stands now, so one left over from the update
        // before would not match.
        const float g = float(std::tan(M_PI * std::clamp(v.cutoff, 10.0f, 21600.0f) / 48000.0));
        EXPECT_FLOAT_EQ(v.filterA1, 1.0f / (g * (g + v.filterK) + 1.0f)) << update;
    }
}

// The values go straight onto the playing Track after submit(), so they test what the voice code
// itself does with them.
TEST_F(VoiceRenderTest, ZeroAndNegativeTimesNeitherDivideByZeroNorRingForever) {
    submit();
    struct Case {
        float attack, decay, release, timbre, pitchEnvTime;
    };
    // Zero would divide by zero in a factor such as exp(-1 / (rate * time)), a negative time would
    // make that factor exceed 1 and grow, and a NaN would spread through whatever is computed from
    // it.
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {-1, -1, -1, -1, -1},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
         std::numeric_limits<float>::quiet_NaN(), 0, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Case& c : cases) {
        Track& t = track(0);
        t.attack = c.attack;
        t.decay = c.decay;
        t.release = c.release;
        t.timbreAttack = t.timbreDecay = t.timbreRelease = c.timbre;
        t.pitchEnvAmount = 12;
        t.pitchEnvTime = c.pitchEnvTime;
        t.filterAdsr = 1;
        // The filter envelope borrows the decay column, so its three times go through the same
        // zero, negative and NaN rows.
        t.filterAttack = t.filterDecay = t.filterRelease = c.decay;
        render.drain();  // the per-call timbre factors
        Voice& v = key(0, 60);
        for (int i = 0; i < 200; ++i) {
            const float out = frame(v);
            ASSERT_TRUE(std::isfinite(out)) << "attack " << c.attack;
            // The envelopes are checked besides the output, since a bad one could stay hidden
            // while it has little weight in the sound.
            ASSERT_TRUE(std::isfinite(v.level) && std::isfinite(v.timbreEnv) && std::isfinite(v.filterEnv));
        }
        keyUp(s(), 0, 60);
        int frames = 0;
        // Without the frame limit a release factor of 1 or more would keep this loop running
        // forever.
        while (v.active && frames < 48000) {
            frame(v);
            ++frames;
        }
        EXPECT_FALSE(v.active) << "a zero or negative release still ends the voice";
    }
}

TEST_F(VoiceRenderTest, TheClickSoundsAtTheStartAndFadesIn2point5Milliseconds) {
    song->tracks[0].click = 1;
    song->tracks[0].attack = 1;  // the tone itself is still near silent
    submit();
    Voice& v = key(0, 60);
    // This is read before any frame is rendered: the key itself sets the click's level.
    EXPECT_FLOAT_EQ(v.clickLevel, 1.0f);
    float early = 0;
    // 48 frames are one millisecond. An attack of one second has raised the tone to only about
    // 0.001 by then, so a peak above 0.05 must come from the click.
    for (int i = 0; i < 48; ++i) early = std::max(early, std::fabs(frame(v)));
    // A time constant of 2.5 ms is 120 samples, so 48 frames leave exp(-0.4), about 0.67.
    EXPECT_NEAR(v.clickLevel, std::exp(-48.0 / 120.0), 1e-4);
    EXPECT_GT(early, 0.05f) << "the click is heard before the slow attack";
    for (int i = 0; i < 2000; ++i) frame(v);
    EXPECT_LT(v.clickLevel, 1e-4f);

    // The click is taken from the Track when a key goes down, so the change shows in the next
    // note's voice.
    track(0).click = 0;
    EXPECT_EQ(key(0, 62).clickLevel, 0.0f);
}

TEST_F(VoiceRenderTest, CutoffIsHeldBetween20HzAnd042OfTheRate) {
    // With the filter envelope's amount at zero the lane's value decides where the cutoff goes,
    // and the limits can be read directly.
    song->tracks[0].filterEnv = 0;
    submit();
    Voice& v = key(0, 60);
    // A lane's value, with its target marked as the modulation stage marks a lane's.
    s().playback[0].playbackMask |= std::uint64_t(1) << 4;
    s().playback[0].automation[4] = 30000;
    // The cutoff glides, so it gets 200 control updates to settle. The check inside the loop also
    // rules out passing the limit on the way; 0.42 * 48000 is 20160.
    for (int i = 0; i < 16 * 200; ++i) {
        frame(v);
        ASSERT_LE(v.cutoff, 20160.0f);
    }
    EXPECT_NEAR(v.cutoff, 20160.0f, 0.5f);
    s().playback[0].automation[4] = 5;
    for (int i = 0; i < 16 * 200; ++i) {
        frame(v);
        // The small margin allows for float rounding as the glide closes in on 20 Hz.
        ASSERT_GE(v.cutoff, 20.0f - 1e-3f);
    }
    EXPECT_NEAR(v.cutoff, 20.0f, 0.01f);
}

// A voice's filter tangent is tan(pi f / rate) of its cutoff to the bit, made or taken from the
// state's memo: three voices of one Track keyed 96 frames apart walk the same cutoffs under the
// filter envelope, over a memo whose slots first hold other cutoffs with a wrong tangent.
TEST_F(VoiceRenderTest, CutoffTangentsMadeOrRememberedAreTheCutoffsTangents) {
    song->tracks[0].filterEnv = 0.9f;
    song->tracks[0].cutoff = 400;
    song->tracks[0].release = 1.0f;
    submit();
    // Each slot is filled with a cutoff of its own and a tangent of 7, so a lookup that trusted a
    // slot without comparing its cutoff would bring out that 7.
    for (std::size_t k = 0; k < s().cutoffTangents.size(); ++k)
        s().cutoffTangents[k] = {.cutoff = std::bit_cast<std::uint32_t>(10.0f + float(k) / 8.0f), .tangent = 7.0f};
    std::vector<Voice*> voices;
    int updates = 0;
    for (int i = 0; i < 3000; ++i) {
        // The voices start at frames 0, 96 and 192 on pitches 48, 55 and 62. Since 96 is six
        // control periods, their updates fall on the same frames.
        if (i % 96 == 0 && voices.size() < 3) voices.push_back(&key(0, 48 + 7 * int(voices.size())));
        for (Voice* v : voices) {
            const float before = v->factorsFor.cutoff;
            // renderVoice is called directly because frame() would move the clock on after each
            // voice, and all the voices here have to share one frame.
            float mid = 0, side = 0;
            renderVoice(s(), *v, mid, side);
            ASSERT_TRUE(v->active);
            const float f = v->factorsFor.cutoff;
            updates += std::bit_cast<std::uint32_t>(f) != std::bit_cast<std::uint32_t>(before) ? 1 : 0;
            // The tangent is computed in double and narrowed once at the end; any other order of
            // rounding could differ in the last bit, which the comparison would catch.
            const float made = float(std::tan(M_PI * double(f) / s().rate));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(v->factorsFor.tangent), std::bit_cast<std::uint32_t>(made))
                << "frame " << i << " cutoff " << f;
        }
        ++s().transport.frames;
    }
    // The three voices render 3000, 2904 and 2808 frames, about 544 updates in all, so 300 asks
    // for a change at more than half of them.
    EXPECT_GT(updates, 300) << "the cutoffs moved at most updates";
}

// The ladder's and the SVF's coefficients are their designs from the voice's tangent and the
// resonance to the bit at every frame, whether an update made them or kept the last update's: the
// cutoff rests and moves while the resonance holds, moves, clamps and comes back.
TEST_F(VoiceRenderTest, FilterCoefficientsKeptOrMadeAreTheDesignsOfTheTangentAndResonance) {
    song->tracks[0].filterEnv = 0;
    song->tracks[0].release = 1.0f;
    song->tracks[0].cutoff = 800;
    song->tracks[0].resonance = 0.3f;
    submit();
    Voice& v = key(0, 60);
    struct Phase {
        float cutoff, resonance;
        int frames;
    };
    // Each row changes one thing at a time where it can: the resonance at a resting cutoff, then
    // the cutoff at a held resonance. The step from 1.5 to 1.0 changes the Track but not the
    // clamped value, so the coefficients must stay as they were.
    const Phase phases[] = {{800, 0.3f, 4000}, {800, 0.8f, 800},  {3000, 0.8f, 2000}, {3000, 1.5f, 400},
                            {3000, 1.0f, 400}, {3000, 0.0f, 400}, {500, 0.0f, 2000},  {500, 0.25f, 400}};
    // Bits are compared because == takes 0 and -0 for equal.
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    int held = 0, moved = 0;
    for (const Phase& p : phases) {
        track(0).cutoff = p.cutoff;
        track(0).resonance = p.resonance;
        const float r = std::clamp(p.resonance, 0.0f, 1.0f);
        for (int i = 0; i < p.frames; ++i) {
            const float before = v.factorsFor.tangent;
            frame(v);
            ASSERT_TRUE(v.active);
            const float g = v.factorsFor.tangent;
            // The control count stands at 15 after a frame that ran an update. The tangent's bits
            // then tell whether that update found the cutoff at rest or moving.
            if (v.controlCount == 15) (bits(g) == bits(before) ? held : moved) += 1;  // an update ran
            // For a resonance of 0.3, K is 1.26, the ladder's output factor 0.35 * K + 1 is 1.441
            // and the SVF's damping is 1.412. The grouping of the products matters: g * (g * a1)
            // and (g * g) * a1 may round differently.
            const float G = g / (1.0f + g), G4 = G * G * G * G, K = 4.2f * r, h = 1.0f - G;
            const float fk = 2.0f - 1.96f * r, a1 = 1.0f / (g * (g + fk) + 1.0f);
            const float want[] = {G, G4, K, 1.0f / (K * G4 + 1.0f), G * G * G * h, G * G * h, G * h, h,
                                  0.35f * K + 1.0f, fk, a1, g * a1, g * (g * a1)};
            const float got[] = {v.ladderG,    v.ladderG4,   v.ladderK,    v.ladderNorm, v.ladderW[0],
                                 v.ladderW[1], v.ladderW[2], v.ladderW[3], v.ladderOut,  v.filterK,
                                 v.filterA1,   v.filterA2,   v.filterA3};
            for (std::size_t k = 0; k < std::size(want); ++k)
                ASSERT_EQ(bits(got[k]), bits(want[k])) << "coefficient " << k << " at cutoff " << p.cutoff
                                                       << ", resonance " << p.resonance << ", frame " << i;
        }
    }
    // The phases add up to 10400 frames, or 650 updates. Both counts need a floor, or one of the
    // two paths could go untested without notice.
    EXPECT_GT(held, 300) << "updates at a resting cutoff";
    EXPECT_GT(moved, 40) << "updates of a gliding cutoff";
}

TEST_F(VoiceRenderTest, KeyTrackOneDoublesTheCutoffPerOctaveAboveMiddleC) {
    song->tracks[0].filterEnv = 0;
    song->tracks[0].keyTrack = 1;
    song->tracks[0].cutoff = 1000;
    submit();
    Voice& low = key(0, 60);
    Voice& high = key(0, 72);
    // Both voices get 200 control updates, so the glide toward each one's own cutoff is over
    // before they are compared.
    for (int i = 0; i < 16 * 200; ++i) {
        frame(low);
        frame(high);
    }
    // The tracking's reference is 261.63 Hz while note 60 sounds at 261.6256 Hz, so the expected
    // cutoff is a hair under 1000 Hz, about 999.98.
    EXPECT_NEAR(low.cutoff, 1000.0f * 261.6256f / 261.63f, 0.5f);
    EXPECT_NEAR(high.cutoff / low.cutoff, 2.0f, 1e-3f);
}

TEST_F(VoiceRenderTest, AnLfoOnPitchAtDepthHalfSwingsThreeSemitones) {
    song->tracks[0].lfoTarget = 1;
    song->tracks[0].lfoDepth = 0.5f;
    song->tracks[0].lfoShape = 4;  // square: the extremes at once
    song->tracks[0].lfoRate = 4;
    submit();
    Voice& v = key(0, 60);
    // Both start at the unmoved factor 1, so an LFO that swung only one way would leave the other
    // at 0 semitones and fail.
    float low = 1, high = 1;
    for (int i = 0; i < 48000; ++i) {
        frame(v);
        // The target is read because it holds the LFO's full swing at once: three semitones are a
        // factor of 2^(3/12), about 1.189 up and 0.841 down.
        low = std::min(low, v.pitchFactorTarget);
        high = std::max(high, v.pitchFactorTarget);
    }
    EXPECT_NEAR(12 * std::log2(high), 3.0, 1e-4);
    EXPECT_NEAR(12 * std::log2(low), -3.0, 1e-4);
}

TEST_F(VoiceRenderTest, EachLfoTargetMovesItsValueAndLfoTwoFadesIn) {
    submit();
    struct Case {
        int target;
        // Each row gives what its target should become and the neutral value of all the others (a
        // gain of 1, else 0), so an LFO that leaks into a second target is caught too.
        float cutoffOctaves, gain, pan, resonance, engine2, semitones;
    };
    // A square LFO at depth 0.5 starts at +1: x = 0.5.
    const Case cases[] = {
        {0, 1.0f, 1, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 3.0f},  {2, 0, 0.5f, 0, 0, 0, 0},
        {3, 0, 1, 0.5f, 0, 0, 0}, {5, 0, 1, 0, 0, 0.25f, 0}, {8, 0, 1, 0, 0.25f, 0, 0},
    };
    for (const Case& c : cases) {
        Track& t = track(0);
        t.lfoShape = 4;
        t.lfoRate = 0.5f;
        t.lfoDepth = 0.5f;
        t.lfoTarget = std::uint8_t(c.target);
        // The clock goes back to zero before each key so that every case meets the square at its
        // start, at +1.
        s().transport.frames = 0;
        Voice& v = key(0, 60);
        frame(v);
        EXPECT_FLOAT_EQ(v.lfoCutoffOctaves, c.cutoffOctaves) << c.target;
        EXPECT_FLOAT_EQ(v.lfoGain, c.gain) << c.target;
        EXPECT_FLOAT_EQ(v.lfoPan, c.pan) << c.target;
        EXPECT_FLOAT_EQ(v.lfoResonance, c.resonance) << c.target;
        EXPECT_FLOAT_EQ(v.modOffsets[1], c.engine2) << c.target;
        EXPECT_NEAR(12 * std::log2(v.pitchFactorTarget), c.semitones, 1e-4) << c.target;
        // The voice is dropped at once so that the cases don't pile up sounding voices.
        v.active = false;
    }
    Track& t = track(0);
    // The first LFO is silenced so that only the second can move the pan. Its slow rate keeps the
    // square at +1 for the whole half second measured.
    t.lfoDepth = 0;
    t.lfo2Shape = 4;
    t.lfo2Rate = 0.1f;
    t.lfo2Depth = 1;
    t.lfo2Target = 3;
    t.lfo2Fade = 1;
    s().transport.frames = 0;
    Voice& v = key(0, 60);
    frame(v);
    EXPECT_FLOAT_EQ(v.lfoPan, 0.0f) << "LFO 2 fades in from nothing";
    // 24000 frames are half of the one-second fade, so a depth of 1 should have grown to about
    // 0.5.
    for (int i = 0; i < 24000; ++i) frame(v);
    EXPECT_NEAR(v.lfoPan, 0.5f, 0.001f) << "half way after half the fade";
}

TEST_F(VoiceRenderTest, AUnisonMemberAtPositionPlusOneHasSideMinus085TimesMid) {
    song->tracks[0].unison = 2;
    song->tracks[0].unisonSpread = 1;
    song->tracks[0].engineParams = {0.3f, 0.2f, 0.0f, 0.0f};  // no STEREO of its own
    submit();
    key(0, 60);
    Voice* right = nullptr;
    // The parent has a negative `parent`, so with a unison of 2 this finds the single added
    // member.
    for (Voice& v : s().voices)
        if (v.active && v.parent >= 0) right = &v;
    ASSERT_NE(right, nullptr);
    ASSERT_FLOAT_EQ(right->unisonPosition, 1.0f);
    int checked = 0;
    for (int i = 0; i < 2000; ++i) {
        float mid = 0, side = 0;
        // frame() returns the mid alone, so the voice is rendered directly here to get its side as
        // well.
        renderVoice(s(), *right, mid, side);
        ++s().transport.frames;
        // Near silence the absolute tolerance would accept almost any ratio, so those frames are
        // skipped, and `checked` makes sure that enough others were compared.
        if (std::fabs(mid) > 1e-4f) {
            ASSERT_NEAR(side, -0.85f * mid, 1e-6f);
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

// RMS of a held voice's mid output after its envelopes and cutoff have settled.
double settledRms(test::VoiceFixture& f, int filterType, float cutoff, int pitch) {
    // These are written to the playing Track before the key, so the new voice starts with them.
    // They stay set for the next call, which overwrites the same ones.
    Track& t = f.track(0);
    t.filterType = std::uint8_t(filterType);
    t.cutoff = cutoff;
    t.resonance = 0;
    t.filterEnv = 0;
    t.oscBLevel = 0;
    t.sustain = 1;
    // The engine values go to the playback state because submit() copied the Track's there once;
    // changing the Track's would not reach the voice in this test.
    f.s().playback[0].engine = {0, 0.2f, 0, 0};  // a plain sine
    Voice& v = f.key(0, pitch);
    for (int i = 0; i < 9600; ++i) f.frame(v);
    double energy = 0;
    // A tenth of a second holds about 209 periods of the 2093 Hz tone, so where in a period the
    // measurement starts hardly matters.
    for (int i = 0; i < 4800; ++i) {
        const double x = f.frame(v);
        energy += x * x;
    }
    keyUp(f.s(), 0, pitch);
    // The voice is switched off instead of being left to its release, so the next measurement
    // starts without it.
    v.active = false;
    return std::sqrt(energy / 4800);
}

TEST_F(VoiceRenderTest, EachFilterTypePassesAndStopsWhatItShould) {
    submit();
    const double open = settledRms(*this, 1, 20000, 96);  // LOWPASS wide open: the 2093 Hz sine itself
    // The results below are ratios to this level; if it were near zero they would mean nothing.
    ASSERT_GT(open, 0.05);
    struct Case {
        int type;
        float cutoff;
        double low, high;  // expected RMS relative to the open filter
        const char* what;
    };
    const Case cases[] = {
        {1, 200, 0.0, 0.03, "LOWPASS two octaves below stops the tone"},
        {0, 200, 0.0, 0.03, "LADDER two octaves below stops it harder still"},
        {2, 200, 0.9, 1.1, "HIGHPASS far below passes it"},
        {2, 18000, 0.0, 0.05, "HIGHPASS far above stops it"},
        {3, 2093, 0.5, 1.1, "BANDPASS on the tone passes it"},
        {3, 200, 0.0, 0.25, "BANDPASS far away stops it"},
        {4, 2093, 0.0, 0.15, "NOTCH on the tone stops it"},
        {4, 200, 0.9, 1.1, "NOTCH far away passes it"},
    };
    for (const Case& c : cases) {
        const double r = settledRms(*this, c.type, c.cutoff, 96) / open;
        EXPECT_GE(r, c.low) << c.what;
        EXPECT_LE(r, c.high) << c.what;
    }
}

TEST_F(VoiceRenderTest, AnEngineChangeWhileSoundingCrossFadesFromTheOldOutput) {
    submit();
    Voice& v = key(0, 60);
    for (int i = 0; i < 2000; ++i) frame(v);
    // This is the output the fade has to start from; a switch without a fade would show as a jump
    // away from it at the next frame.
    const float last = v.mid;
    track(0).engine = std::uint8_t(SynthKind::FM);
    const float next = frame(v);
    EXPECT_EQ(v.engineKind, std::uint8_t(SynthKind::FM));
    // The fade is 64 frames long and the change takes effect at the very next frame, which has
    // used up one of them.
    EXPECT_EQ(v.crossFade, 63);
    EXPECT_NEAR(next, last, 0.05f) << "the first sample still sounds mostly like the old one";
    for (int i = 0; i < 63; ++i) frame(v);
    EXPECT_EQ(v.crossFade, 0);
}

// Every sample of the first track's voices over `frames`, one frame per render call.
std::vector<float> trackSums(Engine& engine, int frames) {
    // The track sums are read after each call, so a call must render a single frame for every
    // sample to be seen.
    test::Renderer one(engine, 1);
    std::vector<float> out;
    out.reserve(std::size_t(frames));
    for (int i = 0; i < frames; ++i) {
        one.frames(1);
        // Adding mid and side gives one number per frame in which a NaN or an infinity in either
        // still shows.
        out.push_back(engine.state().sums.mid[0] + engine.state().sums.side[0]);
    }
    return out;
}

std::unique_ptr<Project> analogSong() {
    auto song = test::songOf(16);
    // Eight notes on the even steps climb from pitch 48 to 62; the extra note at step 4 makes a
    // chord there.
    for (int step = 0; step < 16; step += 2) setNote(*song, 0, 0, step, 0, noteOf(48 + step, 110, 0, 0, 300));
    setNote(*song, 0, 0, 4, 1, noteOf(67, 90));
    song->tracks[0].engine = std::uint8_t(SynthKind::ANALOG);
    song->tracks[0].unison = 2;
    song->tracks[0].lfoDepth = 0.3f;
    song->tracks[0].subLevel = 0.4f;
    song->tracks[0].click = 0.5f;
    return song;
}

TEST(VoiceRenderSong, AnAnalogTrackWithNotesIsAudibleBoundedAndDeterministic) {
    std::vector<float> runs[2];
    // Each run builds its own Engine and Project, so nothing left by the first can make the second
    // agree or differ.
    for (auto& run : runs) {
        auto engine = std::make_unique<Engine>(48000);
        auto song = analogSong();
        ASSERT_TRUE(engine->submitProject(*song));
        engine->setPlaying(true);
        run = trackSums(*engine, 48000);
    }
    double energy = 0;
    float peak = 0;
    // The finiteness check comes first: a NaN would slip past std::max and leave the peak looking
    // normal.
    for (float x : runs[0]) {
        ASSERT_TRUE(std::isfinite(x));
        energy += double(x) * x;
        peak = std::max(peak, std::fabs(x));
    }
    EXPECT_GT(std::sqrt(energy / runs[0].size()), 0.02) << "audible";
    EXPECT_LT(peak, 2.0f) << "bounded";
    EXPECT_EQ(runs[0], runs[1]) << "the same Project renders the same samples";
}

// The melodic engines, one test each so that no test is long.
const SynthKind kOscillatorKinds[] = {SynthKind::ANALOG, SynthKind::FM, SynthKind::TINE, SynthKind::ORGAN,
                                      SynthKind::WAVETABLE};

// The engine kind is the parameter, so a failure names the kind it happened on.
class VoiceRenderKind : public ::testing::TestWithParam<SynthKind> {};

TEST_P(VoiceRenderKind, EveryOscillatorAtExtremeEngineValuesStaysFiniteAndBounded) {
    const float values[] = {0.0f, 1.0f, 0.5f};
    {
        const SynthKind kind = GetParam();
        for (float value : values) {
            auto engine = std::make_unique<Engine>(48000);
            auto song = test::songOf(16);
            // The extremes meet at one step: pitches 24 and 120 at full velocity sound together,
            // and a note of velocity 1 follows at step 2.
            setNote(*song, 0, 0, 0, 0, noteOf(24, 127));
            setNote(*song, 0, 0, 0, 1, noteOf(120, 127));
            setNote(*song, 0, 0, 2, 0, noteOf(60, 1));
            Track& t = song->tracks[0];
            t.engine = std::uint8_t(kind);
            t.engineParams = {value, value, value, value};
            t.resonance = value;
            t.filterDrive = value;
            // The three values pick the filter types 0, 4 and 2 (LADDER, NOTCH and HIGHPASS), so
            // each runs at its own extreme of resonance and drive.
            t.filterType = std::uint8_t(int(value * 4));
            t.velocityBrightness = value;
            t.noiseMix = value;
            t.analogMode = value > 0.7f ? 1 : 0;
            ASSERT_TRUE(engine->submitProject(*song));
            // The voices read their engine values from the playback state, so the extremes are
            // written there too, as the fixture's submit() does.
            for (int k = 0; k < 4; ++k) engine->state().playback[0].engine[k] = value;
            engine->setPlaying(true);
            for (float x : trackSums(*engine, 12000)) {
                ASSERT_TRUE(std::isfinite(x)) << int(kind) << " at " << value;
                ASSERT_LT(std::fabs(x), 4.0f) << int(kind) << " at " << value;
            }
        }
    }
}

// Every track parameter of track 0 at a seeded random value in its range (whole on integer and
// option rows), the engine kind and melodic kind fixed.
void randomTrack(Project& p, std::uint32_t seed, SynthKind kind) {
    dsp::Xorshift random{seed};
    for (int i = 0; i < param::count(); ++i) {
        const param::Info& row = param::info(i);
        // Rows of other scopes, and rows without a setter, are passed over; the draw happens after
        // this test, so they use up no random number.
        if (row.scope != param::Scope::TRACK || row.set == nullptr) continue;
        float value = row.min + random.uniform() * (row.max - row.min);
        // A row from 0 to 8 with a draw of 0.4 gives 3.2, which becomes 3. Rounding stays inside
        // the range as long as its ends are whole.
        if (row.curve == param::Curve::INTEGER || row.curve == param::Curve::OPTIONS) value = std::round(value);
        row.set(p, 0, 0, value);
    }
    // These come after the loop because it may have set them at random; a muted track would make
    // the bounds pass on silence.
    p.tracks[0].engine = std::uint8_t(kind);
    p.tracks[0].kind = std::uint8_t(TrackKind::MELODIC);
    p.tracks[0].mute = false;
}

TEST_P(VoiceRenderKind, RandomTrackValuesStayFiniteBoundedAndDeterministic) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        {
            const SynthKind kind = GetParam();
            std::vector<float> runs[2];
            for (auto& run : runs) {
                auto engine = std::make_unique<Engine>(48000);
                auto song = analogSong();
                // The kinds are far fewer than 7919, so each pair of seed and kind gets its own
                // sequence. The sum is never 0, a state a xorshift generator cannot leave.
                randomTrack(*song, seed * 7919u + std::uint32_t(kind), kind);
                std::string message;
                // Validation shows that the random values form a Project the model accepts, so a
                // failure further down concerns values a user could reach.
                ASSERT_TRUE(validateProject(*song, message)) << message;
                ASSERT_TRUE(engine->submitProject(*song));
                engine->setPlaying(true);
                run = trackSums(*engine, 9000);
            }
            for (float x : runs[0]) {
                ASSERT_TRUE(std::isfinite(x)) << "seed " << seed << " kind " << int(kind);
                ASSERT_LT(std::fabs(x), 8.0f) << "seed " << seed << " kind " << int(kind);
            }
            EXPECT_EQ(runs[0], runs[1]) << "seed " << seed << " kind " << int(kind);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, VoiceRenderKind, ::testing::ValuesIn(kOscillatorKinds),
                         [](const ::testing::TestParamInfo<SynthKind>& info) {
                             // The kind's number serves as the name because GoogleTest allows only
                             // letters, digits and underscores there, and the names must differ.
                             return std::to_string(int(info.param));
                         });

TEST(VoiceRenderSong, RenderingVoicesAllocatesNothing) {
    auto engine = std::make_unique<Engine>(48000);
    auto song = analogSong();
    song->tracks[0].voiceMode = 2;
    song->tracks[0].glideSeconds = 0.05f;
    song->trackCount = 4;
    for (int t = 1; t < 4; ++t) {
        // The copy is made after the first track's own settings, so each track inherits the click,
        // the sub and the glide; its engine and voice mode are then replaced.
        song->tracks[t] = song->tracks[0];
        song->tracks[t].engine = std::uint8_t(t);
        song->tracks[t].voiceMode = 0;
        Clip clip{};
        clip.track = std::uint8_t(t);
        clip.repeats = 1;
        // The pattern has to exist before the notes are written, since setNote addresses it by the
        // index returned here.
        clip.pattern = std::uint16_t(addPattern(*song, t, 16));
        clip.length = 16;
        addClip(*song, clip);
        for (int step = 0; step < 16; ++step) setNote(*song, t, clip.pattern, step, 0, noteOf(40 + 3 * step, 100));
    }
    ASSERT_TRUE(engine->submitProject(*song));
    engine->setPlaying(true);
    test::Renderer render(*engine, 256);
    // The first frames run outside the counted scope, so whatever is set up once at the start of
    // playback is not held against the render.
    render.frames(512);
    test::AllocationScope scope;
    render.frames(8192);
    // Live notes arrive inside the scope too: starting a voice from the keyboard must not allocate
    // either.
    engine->noteOn(1, 70, 100);
    engine->noteOn(1, 72, 100);
    render.frames(4096);
    EXPECT_EQ(scope.count(), 0u);
    int sounding = 0;
    for (const Voice& v : engine->state().voices) sounding += v.active ? 1 : 0;
    // No allocations would prove little over silence, so several voices must still be sounding at
    // the end.
    EXPECT_GT(sounding, 2);
}

}  // namespace voice_render_test
}  // namespace kelvo
