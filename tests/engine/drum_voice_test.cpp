// The drum voice: set-up numbers, envelopes, holds, bursts, ends, releases, the Pad path and PERC.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "engine/drum_voice.h"
#include "kinds_support.h"
#include "model/project.h"
#include "support/alloc_counter.h"

namespace kelvo {
namespace drum_voice_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The fields left alone keep their DrumFrame defaults. Velocity must be above zero or set-up
// starts no voice, and the fixed seed repeats the same noise on every run.
DrumFrame frameOf(DrumModel model, float decay = 0.5f) {
    DrumFrame f{};
    f.model = std::uint8_t(model);
    f.decay = decay;
    f.velocity = 1;
    f.seed = 42;
    return f;
}

// Renders until the drum voice stops; the sample count, or -1 when it still sounds after `limit`.
long samplesToEnd(DrumVoice& dv, long limit, float* peak = nullptr) {
    // A count above zero means a clean end. Both failures are negative, so callers need only
    // compare the result with 0: -1 for still sounding, -2 for a sample that is not finite or
    // exceeds 4 in size.
    for (long k = 0; k < limit; ++k) {
        const float x = renderDrum(dv);
        if (!std::isfinite(x) || std::fabs(x) > 4) {
            ADD_FAILURE() << "sample " << k << " is " << x;
            return -2;
        }
        // The peak is only ever raised, so the caller must start it at 0.
        if (peak) *peak = std::max(*peak, std::fabs(x));
        // The flag is read after the render, so the count includes the sample on which the voice
        // stopped. A voice that was already silent would give 1, which is why callers that care
        // check active first.
        if (!dv.active) return k + 1;
    }
    return -1;
}

// Five settings per model: everything at 0 with a very soft hit, everything at 1, everything at
// the middle, then two random ones, the first on note 127 and the second four octaves down.
TEST(DrumVoice, EveryModelSoundsStaysBoundedAndEnds) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int m = 0; m < kDrumModelCount; ++m) {
        for (int setting = 0; setting < 5; ++setting) {
            DrumFrame f = frameOf(DrumModel(m));
            // Only settings 3 and 4 draw from the generator. Its seed is fixed, so a failing model
            // and setting fail again with the same value, but adding models or draws shifts the
            // later ones.
            const float v = setting == 0 ? 0.0f : setting == 1 ? 1.0f : setting == 2 ? 0.5f : unit(random);
            f.tone = f.sweep = f.snap = f.drive = v;
            f.decay = setting == 1 ? 1.0f : v;
            f.drop = v;
            // Spreads 0..1 over -12..+12, so 0.5 gives no drift.
            f.tailDrift = 24 * v - 12;
            f.hold = 0.1f * v;
            f.sweepHold = 0.05f * v;
            f.velocity = setting == 0 ? 0.05f : 1.0f;
            f.note = setting == 3 ? 127.0f : -1.0f;
            f.pitch = setting == 4 ? -48.0f : 0.0f;
            DrumVoice dv;
            setUpDrum(dv, f);
            ASSERT_TRUE(dv.active) << "model " << m;
            float peak = 0;
            // A fresh voice gets up to 40 seconds, 1,920,000 samples at 48 kHz, to stop by itself
            // with no release or fade.
            const long end = samplesToEnd(dv, 48000L * 40, &peak);
            EXPECT_GT(end, 0) << "model " << m << " setting " << setting << " never ends";
            // The floor is low because setting 0 hits at velocity 0.05 with every amount at zero.
            EXPECT_GT(peak, 1e-4f) << "model " << m << " setting " << setting << " is silent";
        }
    }
}

// Set-up has to replace or limit these values itself: one NaN reaching a filter or envelope state
// would stay there for the rest of the hit, and a NaN envelope never compares as below the end
// level.
TEST(DrumVoice, BadValuesNeitherPoisonTheOutputNorKeepItRinging) {
    for (int m = 0; m < kDrumModelCount; ++m) {
        DrumFrame f = frameOf(DrumModel(m));
        f.decay = kNaN;
        f.tone = kNaN;
        f.sweep = std::numeric_limits<float>::infinity();
        f.snap = -5;
        f.drive = kNaN;
        f.pitch = kNaN;
        f.hold = kNaN;
        f.dropTime = kNaN;
        f.tailTime = kNaN;
        f.rate = kNaN;
        DrumVoice dv;
        setUpDrum(dv, f);
        // A rate that is not a number falls back to 48000.
        EXPECT_EQ(dv.rate, 48000.0f);
        EXPECT_GT(samplesToEnd(dv, 48000L * 20), 0) << "model " << m;
    }
    DrumFrame high = frameOf(DrumModel::KICK);
    high.model = 200;  // beyond the table reads as NOISE
    DrumVoice dv;
    setUpDrum(dv, high);
    EXPECT_EQ(dv.model, std::uint8_t(DrumModel::NOISE));
}

TEST(DrumVoice, ZeroVelocityIsNoHit) {
    DrumFrame f = frameOf(DrumModel::SNARE);
    f.velocity = 0;
    DrumVoice dv;
    setUpDrum(dv, f);
    EXPECT_FALSE(dv.active);
    // Rendering a voice that never started is allowed and gives exactly zero.
    EXPECT_EQ(renderDrum(dv), 0.0f);
}

TEST(DrumVoice, AKickOnANoteTakesThatNotesFrequency) {
    DrumFrame f = frameOf(DrumModel::KICK);
    f.note = 30;
    DrumVoice dv;
    setUpDrum(dv, f);
    // 440 * 2^((30 - 69) / 12) = 46.249 Hz.
    EXPECT_NEAR(dv.baseHz, 46.249f, 0.01f);
    for (int k = 0; k < 24000; ++k) renderDrum(dv);
    EXPECT_NEAR(dv.lastHz, 46.249f, 0.05f);  // pitch envelope and blip gone after half a second

    DrumVoice plain;
    // With no note given the kick sits on 50 Hz and pitch moves it in semitones: +12 doubles it to
    // 100, -48 is four octaves down, 50 / 16 = 3.125 Hz.
    setUpDrum(plain, frameOf(DrumModel::KICK));
    EXPECT_FLOAT_EQ(plain.baseHz, 50);
    DrumFrame up = frameOf(DrumModel::KICK);
    up.pitch = 12;
    setUpDrum(plain, up);
    EXPECT_FLOAT_EQ(plain.baseHz, 100);
    up.pitch = -48;
    setUpDrum(plain, up);
    EXPECT_FLOAT_EQ(plain.baseHz, 50.0f / 16);
}

TEST(DrumVoice, KickDecayRunsFromAShortToALongTail) {
    struct Case {
        float decay;
        float seconds;
    };
    // The two ends of the decay range: 0 lasts 0.08 s and 1 lasts 4 s, both measured to -60 dB.
    for (const Case c : {Case{0, 0.08f}, Case{1, 4.0f}}) {
        DrumVoice dv;
        setUpDrum(dv, frameOf(DrumModel::KICK, c.decay));
        // -60 dB after the decay time.
        // (a per-sample factor this close to 1 holds about 0.1 % in single precision)
        EXPECT_NEAR(std::log(dv.envFactor[0]) * 48000 * c.seconds, std::log(0.001f), 0.01f) << c.decay;
        // 3840 samples for the short tail and 192000 for the long one. Multiplying by envFactor
        // that many times takes amp from 1 to 0.001, and the tolerance of 2 % leaves room for
        // rounding that builds up over the long run.
        const long n = long(c.seconds * 48000);
        for (long k = 0; k < n; ++k) renderDrum(dv);
        EXPECT_NEAR(dv.env[0], 0.001f, 2e-5f) << c.decay;
    }
}

TEST(DrumVoice, HoldsAreLimited) {
    DrumFrame f = frameOf(DrumModel::TOM);
    // Both holds are asked for beyond their limits: 0.2 s is cut to 0.1 s (4800 samples) and 0.08
    // s to 0.05 s (2400 samples).
    f.hold = 0.2f;
    f.sweepHold = 0.08f;
    DrumVoice dv;
    setUpDrum(dv, f);
    EXPECT_FLOAT_EQ(dv.holdSamples, 0.1f * 48000);
    EXPECT_FLOAT_EQ(dv.sweepHoldSamples, 0.05f * 48000);
    // One sample short of the 4800 held ones, so amp must still be exactly 1. The ten samples
    // after it cross the end of the hold with some margin.
    for (int k = 0; k < 4799; ++k) renderDrum(dv);
    EXPECT_EQ(dv.env[0], 1.0f);  // amp has not moved during the hold
    for (int k = 0; k < 10; ++k) renderDrum(dv);
    EXPECT_LT(dv.env[0], 1.0f);

    DrumFrame sweep = frameOf(DrumModel::KICK);
    // 0.01 s is 480 samples and within the limit. After 479 the pitch envelope is untouched, and
    // two more samples take it past the hold.
    sweep.sweepHold = 0.01f;
    setUpDrum(dv, sweep);
    for (int k = 0; k < 479; ++k) renderDrum(dv);
    EXPECT_EQ(dv.pitchEnv, 1.0f);
    renderDrum(dv);
    renderDrum(dv);
    EXPECT_LT(dv.pitchEnv, 1.0f);
}

TEST(DrumVoice, ClapFiresFourBurstsWithSnapAboveTheLineElseThree) {
    struct Case {
        float snap;
        int bursts;
    };
    // The line lies above 0.39 and no higher than 0.5. Nothing between the two is pinned here.
    for (const Case c : {Case{0.5f, 4}, Case{0.39f, 3}, Case{0, 3}, Case{1, 4}}) {
        DrumFrame f = frameOf(DrumModel::CLAP);
        f.snap = c.snap;
        DrumVoice dv;
        setUpDrum(dv, f);
        EXPECT_EQ(dv.burstCount, c.bursts) << c.snap;
        EXPECT_EQ(dv.burstTime[0], 0.0f);
        for (int i = 1; i < dv.burstCount; ++i) {
            const float gap = dv.burstTime[std::size_t(i)] - dv.burstTime[std::size_t(i - 1)];
            // 48000 * 0.0105 = 504 samples. Each gap may stray 20 % either way, about 403 to 605,
            // with one sample of slack for rounding.
            const float spacing = 48000 * (0.009f * 0.5f + 0.006f);  // Z = 0.5 at full velocity
            EXPECT_GE(gap, 0.8f * spacing - 1);
            EXPECT_LE(gap, 1.2f * spacing + 1);
        }
        // The last burst restarts amp.
        const auto last = long(std::ceil(dv.burstTime[std::size_t(dv.burstCount - 1)]));
        for (long k = 0; k < last; ++k) renderDrum(dv);
        EXPECT_LT(dv.env[0], 1.0f);
        renderDrum(dv);
        // nextBurst has reached the count, so no burst is left to fire.
        EXPECT_EQ(dv.nextBurst, dv.burstCount);
        EXPECT_GT(dv.env[0], 0.999f);
    }
}

TEST(DrumVoice, ReleaseAndFadeEndTheVoiceAndTheFasterWins) {
    DrumVoice dv;
    // At full decay this hat rings for seconds, so an end within the bounds below can only come
    // from the fade or release.
    setUpDrum(dv, frameOf(DrumModel::OPEN_HAT, 1));
    for (int k = 0; k < 100; ++k) renderDrum(dv);
    fadeDrum(dv, 0.006f);
    fadeDrum(dv, 0.03f);  // a slower fade does not slow the choke
    const long end = samplesToEnd(dv, 48000);
    EXPECT_GT(end, 0);
    // 0.006 s is 288 samples, and two more are allowed for the end to be noticed. Had the 0.03 s
    // fade taken over, the voice would have run for about 1440.
    EXPECT_LE(end, long(0.006f * 48000) + 2);

    setUpDrum(dv, frameOf(DrumModel::OPEN_HAT, 1));
    releaseDrum(dv, 0.05f);
    releaseDrum(dv, 2.0f);
    // The factor still belongs to the 0.05 s release: 2400 multiplications reach 0.001. The later
    // 2 s request must not replace it.
    EXPECT_NEAR(std::log(dv.releaseFactor) * 48000 * 0.05f, std::log(0.001f), 1e-3f);
    const long released = samplesToEnd(dv, 48000);
    EXPECT_GT(released, 0);
    // At -60 dB per 0.05 s, -90 dB comes after 0.075 s, about 3600 samples, well below the 9600
    // allowed.
    EXPECT_LT(released, 48000 / 5);  // -90 dB well within 0.2 s

    setUpDrum(dv, frameOf(DrumModel::KICK));
    // A release time of zero would leave no samples to spread the fall over. At 0.5 ms the factor
    // reaches 0.001 in 24 samples.
    releaseDrum(dv, 0);  // taken as 0.5 ms
    EXPECT_NEAR(std::log(dv.releaseFactor) * 48000 * 0.0005f, std::log(0.001f), 1e-3f);
}

TEST(DrumVoice, DriveStaysNormalisedAndTheKickHasNoDc) {
    DrumFrame f = frameOf(DrumModel::KICK, 0.3f);
    f.drive = 1;
    DrumVoice dv;
    setUpDrum(dv, f);
    // Full drive gives the kick its highest gain together with a bias, and a biased curve is
    // lopsided. The mean of the whole hit, taken over at most two seconds, shows whether an offset
    // is left in the output.
    EXPECT_FLOAT_EQ(dv.driveGain, 15);
    EXPECT_FLOAT_EQ(dv.bias, 0.18f);
    double sum = 0;
    long n = 0;
    while (dv.active && n < 96000) {
        sum += renderDrum(dv);
        ++n;
    }
    EXPECT_LT(std::fabs(sum / double(n)), 0.01);

    DrumVoice rim;
    setUpDrum(rim, frameOf(DrumModel::RIM));
    EXPECT_FLOAT_EQ(rim.driveGain, 2);
    EXPECT_FLOAT_EQ(rim.driveNormaliser, 1.016129f);
}

TEST(DrumVoice, SameSeedSameHitOtherSeedOtherNoise) {
    DrumVoice a, b, c;
    DrumFrame f = frameOf(DrumModel::CLOSED_HAT);
    setUpDrum(a, f);
    setUpDrum(b, f);
    f.seed = 43;
    setUpDrum(c, f);
    bool differs = false;
    for (int k = 0; k < 2000; ++k) {
        const float x = renderDrum(a);
        // Exact equality is meant: equal frames must give the same bits, not merely close values.
        ASSERT_EQ(x, renderDrum(b));
        // Once a difference is found the short circuit stops rendering the third voice. That is
        // enough, as one differing sample settles the question.
        differs = differs || x != renderDrum(c);
    }
    EXPECT_TRUE(differs);
}

TEST(PadPath, AGateReleasesAfterTheNoteWhilePlayingAndWithoutOneThePadRingsOn) {
    auto track = std::make_unique<Track>();
    track->drumModel[0] = std::uint8_t(DrumModel::OPEN_HAT);
    track->drumDecay[0] = 1;
    Note note{};
    note.pitch = 0;
    note.velocity = 100;

    // The gate is in seconds, and 0 means that the Pad has no gate.
    for (const float gate : {0.1f, 0.0f}) {
        DrumVoice dv;
        setUpDrum(dv, padDrumFrame(*track, 0, note.locks, 1, 9, 48000));
        PadInput in{};
        in.gate = gate;
        in.playing = true;
        in.endTime = 1;  // the Note ends at Step 1
        long releasedAt = -1, endedAt = -1;
        // Runs for four seconds at most and leaves on the first end. With no gate it must use them
        // all, leaving both marks at -1.
        for (long k = 0; k < 48000L * 4 && endedAt < 0; ++k) {
            in.now = double(k) / 6000;  // a Step is 6000 frames
            const PadOutput out = renderPad(dv, in);
            if (out.gateReleased) {
                EXPECT_LT(releasedAt, 0) << "the gate released twice";
                releasedAt = k;
                // The caller keeps the released state and has to hand it back on the next sample;
                // renderPad reports the gate's release once and relies on this flag afterwards.
                in.released = true;
            }
            if (out.ended) endedAt = k;
        }
        if (gate > 0) {
            // Time is counted in Steps, so now reaches endTime 1 at exactly sample 6000.
            EXPECT_EQ(releasedAt, 6000);
            ASSERT_GT(endedAt, 6000);
            // -90 dB takes 1.5 times the gate, 7200 samples; the bound allows 1.6 times, 7680.
            EXPECT_LT(endedAt, 6000 + long(0.1f * 48000 * 1.6f));  // -60 dB in 0.1 s, the end below -90 dB
        } else {
            EXPECT_EQ(releasedAt, -1);
            EXPECT_EQ(endedAt, -1);  // an OPEN HAT at full decay rings for seconds
        }
    }
}

TEST(PadPath, LevelPanFiltersAndTheEndBelowTheFloorOnceReleased) {
    auto track = std::make_unique<Track>();
    Note note{};
    DrumVoice a, b;
    setUpDrum(a, padDrumFrame(*track, 1, note.locks, 1, 9, 48000));
    // The same Pad and seed twice: one voice goes through renderPad, the other is rendered raw to
    // predict each sample of the first.
    setUpDrum(b, padDrumFrame(*track, 1, note.locks, 1, 9, 48000));
    EXPECT_FALSE(a.pad.highpass || a.pad.lowpass);  // 20 Hz and 20 kHz: no filters
    PadInput in{};
    in.level = 0.5f;
    in.velocity = 0.8f;
    in.pan = 1;
    double low = 0, high = 0;
    for (int k = 0; k < 4800; ++k) {
        // Level, velocity and the Pad path's own factor of 0.66 are plain multiplications when no
        // filter is on.
        const float raw = renderDrum(b) * 0.5f * 0.8f * 0.66f;
        const PadOutput out = renderPad(a, in);
        ASSERT_FLOAT_EQ(out.mid, raw);
        ASSERT_FLOAT_EQ(out.side, -0.85f * out.mid);
        ASSERT_GE(out.level, 0.0f);
        ASSERT_LE(out.level, 1.0f);
        low += std::fabs(out.mid);
    }
    track->drumHighpass[1] = 2000;
    DrumVoice c;
    // The filter setting is read from the Track when the frame is built, so a new frame and set-up
    // are needed for it to take effect. Seed and input stay as before, which makes the two sums
    // comparable.
    setUpDrum(c, padDrumFrame(*track, 1, note.locks, 1, 9, 48000));
    EXPECT_TRUE(c.pad.highpass);
    EXPECT_FALSE(c.pad.lowpass);
    for (int k = 0; k < 4800; ++k) high += std::fabs(renderPad(c, in).mid);
    EXPECT_LT(high, 0.8 * low);  // a 2 kHz high-pass takes the snare's body away

    // A released (or cut) Pad ends once its level is below 2e-5, before the drum voice's own end.
    DrumVoice d;
    setUpDrum(d, padDrumFrame(*track, 0, note.locks, 1, 9, 48000));
    in.cut = true;
    fadeDrum(d, 0.006f);
    long k = 0;
    while (!renderPad(d, in).ended && k < 48000) ++k;
    // The fade lasts 288 samples, so the end has to come by index 290. A Pad that never ended
    // would leave k at 48000 and fail here.
    EXPECT_LE(k, 290);
}

TEST(PadPath, LocksAndMacroOffsetsMoveThePadsPitchAndDecay) {
    auto track = std::make_unique<Track>();
    track->drumPitch[2] = 5;
    track->drumDecay[2] = 0.3f;
    // A note with a fraction is rounded to a whole one, 40.4 to 40.
    track->drumNote[2] = 40.4f;
    Note note{};
    DrumFrame plain = padDrumFrame(*track, 2, note.locks, 0.7f, 1, 48000);
    EXPECT_EQ(plain.model, track->drumModel[2]);
    EXPECT_FLOAT_EQ(plain.pitch, 5);
    EXPECT_FLOAT_EQ(plain.decay, 0.3f);
    EXPECT_FLOAT_EQ(plain.note, 40);
    EXPECT_FLOAT_EQ(plain.velocity, 0.7f);

    // A Lock's value spans the whole range of its parameter: 65535 is the top and 0 the bottom.
    // Locks replace the Track's own 5 semitones and 0.3 decay instead of adding to them.
    note.locks[0] = Lock{12, 0, 65535};  // PITCH: +24 semitones
    note.locks[1] = Lock{18, 0, 0};      // DECAY: 0
    // locks[2] stays empty and ends the list. If this one were read, its 0 would pull the pitch to
    // -24.
    note.locks[3] = Lock{12, 0, 0};      // after the empty Lock: not read
    const DrumFrame locked = padDrumFrame(*track, 2, note.locks, 1, 1, 48000);
    EXPECT_FLOAT_EQ(locked.pitch, 24);
    EXPECT_FLOAT_EQ(locked.decay, 0);
    // 32775 / 65535 * 48 - 24 = 0.0055, which rounds up to 0.01.
    note.locks[0] = Lock{12, 0, 32775};                                              // +0.0055 semitones
    EXPECT_FLOAT_EQ(padDrumFrame(*track, 2, note.locks, 1, 1, 48000).pitch, 0.01f);  // rounded to 0.01

    PadMacroOffsets macros;
    // The offsets need the parameter rows they act on, looked up by name. A missing row is caught
    // here by the null checks before it is used.
    macros.pitchRow = param::find("pad_pitch");
    macros.decayRow = param::find("pad_decay");
    ASSERT_NE(macros.pitchRow, nullptr);
    ASSERT_NE(macros.decayRow, nullptr);
    macros.pitch = 0;
    macros.decay = 0;
    Note none{};
    // With rows present but offsets of zero, the Track's 5 semitones must come through unchanged.
    EXPECT_FLOAT_EQ(padDrumFrame(*track, 2, none.locks, 1, 1, 48000, macros).pitch, 5);
    macros.pitch = 3;
    // Only the direction is pinned, not how far an offset of 3 moves the pitch.
    EXPECT_GT(padDrumFrame(*track, 2, none.locks, 1, 1, 48000, macros).pitch, 5.0f);
}

TEST(Perc, NoteSixtyNineIsFourFortyAndTheGlideRatioIsBounded) {
    const DrumFrame f = percDrumFrame({0.5f, 0.5f, 0.5f, 0}, 0, 0.3f, 69, 0, 1, 7, 48000);
    EXPECT_FLOAT_EQ(f.note, 69);
    EXPECT_FLOAT_EQ(f.pitch, 0);
    EXPECT_FLOAT_EQ(f.tailTime, 0.4f);
    EXPECT_FLOAT_EQ(f.sweepTime, -1);
    // PERC takes its decay in seconds and maps it logarithmically from 0.01 s to 5 s onto 0..1:
    // 0.3 / 0.01 = 30 and 5 / 0.01 = 500, so 0.3 s becomes about 0.547.
    EXPECT_NEAR(f.decay, std::log(30.0f) / std::log(500.0f), 1e-6f);
    DrumVoice dv;
    setUpDrum(dv, f);
    EXPECT_FLOAT_EQ(dv.baseHz, 440);

    struct Case {
        float hz;
        float ratio;
    };
    // The ratio is the played frequency over the 440 Hz the voice was set up on, kept within 1/16
    // to 16. 440 * 64 would be 64 and is held at 16, 1 Hz is held at 1/16, and NaN counts as no
    // glide.
    for (const Case c : {Case{440, 1}, Case{880, 2}, Case{440 * 64, 16}, Case{1, 1.0f / 16}, Case{kNaN, 1}}) {
        OscillatorInput in = test::inputAt(c.hz, {0.5f, 0.5f, 0.5f, 0});
        in.frequency = c.hz;
        const float x = renderPerc(dv, in, 69, 0);
        EXPECT_TRUE(std::isfinite(x));
        // The voice is shared by all cases, so the ratio must follow each call at once, with
        // nothing carried over from the one before.
        EXPECT_FLOAT_EQ(dv.pitchRatio, c.ratio) << c.hz;
    }
    // Transpose shifts the tuning the ratio is measured from.
    const DrumFrame up = percDrumFrame({0.5f, 0.5f, 0.5f, 0}, 0, 0.3f, 60, 12.4f, 1, 7, 48000);
    // 60 + 12.4 = 72.4, rounded to note 72.
    EXPECT_FLOAT_EQ(up.note, 72);
    setUpDrum(dv, up);
    OscillatorInput in = test::inputAt(0, {});
    in.frequency = 440 * std::exp2(3.0f / 12);  // note 72
    // renderPerc must get the same note and transpose as the frame, and round them the same way.
    // Measured from 72.4 instead of 72, the ratio would be about 0.977.
    renderPerc(dv, in, 60, 12.4f);
    EXPECT_NEAR(dv.pitchRatio, 1, 1e-5f);
}

TEST(Perc, DecayAtOrBelowZeroIsTheShortestDecayAndTheVoiceEnds) {
    // 0.005 s is below the 0.01 s minimum, where the logarithm would go negative. Zero, negative,
    // NaN and infinite times must likewise land inside 0..1, and the hit must still end.
    for (const float decay : {0.0f, -1.0f, kNaN, 0.005f, std::numeric_limits<float>::infinity()}) {
        const DrumFrame f = percDrumFrame({0.5f, 0.5f, 0.5f, 0.5f}, 0, decay, 60, 0, 1, 7, 48000);
        ASSERT_TRUE(std::isfinite(f.decay)) << decay;
        EXPECT_GE(f.decay, 0.0f);
        EXPECT_LE(f.decay, 1.0f);
        DrumVoice dv;
        setUpDrum(dv, f);
        EXPECT_GT(samplesToEnd(dv, 48000L * 30), 0) << decay;
    }
    EXPECT_FLOAT_EQ(percDrumFrame({}, 0, 5, 60, 0, 1, 7, 48000).decay, 1);
    // A model number past the end is held at 12.
    EXPECT_FLOAT_EQ(percDrumFrame({}, 99, 5, 60, 0, 1, 7, 48000).model, 12);
}

// The voice keeps a kind's state in a 26 KB scratch and the drum voice in 2 KB of its own.
static_assert(sizeof(DrumVoice) <= 2 * 1024);

TEST(DrumVoice, RenderingAllocatesNothing) {
    auto track = std::make_unique<Track>();
    Note note{};
    std::array<DrumVoice, kDrumModelCount> voices{};
    for (int m = 0; m < kDrumModelCount; ++m) setUpDrum(voices[std::size_t(m)], frameOf(DrumModel(m)));
    // Both filters are switched on so that the Pad path runs them inside the counted stretch.
    track->drumHighpass[0] = 300;
    track->drumLowpass[0] = 8000;
    DrumVoice pad;
    setUpDrum(pad, padDrumFrame(*track, 0, note.locks, 1, 1, 48000));
    // Counting starts here, so the Track and all set-up must stay above this line; only rendering
    // may be measured.
    test::AllocationScope scope;
    float sum = 0;
    for (int k = 0; k < 4000; ++k) {
        for (DrumVoice& dv : voices) sum += renderDrum(dv);
        // A fresh default input each time, so the Pad is neither released nor cut by this loop.
        sum += renderPad(pad, PadInput{}).mid;
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace drum_voice_test
}  // namespace kelvo
