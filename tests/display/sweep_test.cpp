// The sweep analysis of a Track's sound and the pitch range of its notes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/display_fixtures.h"
#include "display/motion/sweep.h"
#include "model/arena.h"

namespace kelvo::display::visuals::line {
namespace sweep_test {

// Checks how a sound's envelopes and LFOs become one Sweep, and how that Sweep and the track's
// notes become a pitch range. The base sound built here has its modulation depths at zero, so a
// test turns on just the part it is about and can blame the result on it.
Track plain() {
    Track t;
    t.attack = 0.005f;
    t.decay = 0.5f;
    t.sustain = 0.8f;
    t.filterEnv = 0;
    t.pitchEnvAmount = 0;
    t.lfoDepth = t.lfo2Depth = 0;
    return t;
}

TEST(Sweep, PlainSoundDoesNotSweep) {
    const Sweep s = sweep(plain());
    EXPECT_EQ(s.strength, 0);
    EXPECT_NEAR(s.length, 7.96f, 1e-4f);
}

TEST(Sweep, FallingPitchEnvelopeLeadsOnPitch) {
    Track t = plain();
    t.pitchEnvAmount = 24;
    t.pitchEnvTime = 0.5f;
    const Sweep s = sweep(t);
    EXPECT_FALSE(s.onCutoff);
    EXPECT_GT(s.strength, 0.5f);
    // The sweep starts 0.16 s into the decay, not at the full 24 semitones: 24 * exp(-0.32) is
    // about 17.43.
    EXPECT_NEAR(s.start, 24 * std::exp(-0.16f / 0.5f), 1e-3f);
    EXPECT_LT(s.end, 0.01f);
    EXPECT_GT(sweepFall(s), 0.99f);
}

TEST(Sweep, ShortNotesScoreNothing) {
    Track t = plain();
    // The pitch envelope is as deep as in the falling test; only the note, silent soon after its
    // 0.1 s decay, differs.
    t.sustain = 0;
    t.decay = 0.1f;
    t.pitchEnvAmount = 24;
    t.pitchEnvTime = 0.5f;
    EXPECT_EQ(sweep(t).strength, 0);
}

TEST(Sweep, FastLfosDoNotMoveTheCutoff) {
    Track t = plain();
    t.lfoRetrigger = 1;
    t.lfoTarget = 0;
    t.lfoDepth = 1;
    t.lfoRate = 4;
    const Sweep fast = sweep(t);
    EXPECT_EQ(fast.strength, 0);
    t.lfoRate = 0.5f;
    t.lfoShape = 0;
    const Sweep slow = sweep(t);
    EXPECT_TRUE(slow.onCutoff || slow.strength == 0);
    EXPECT_EQ(slow.strength, 0);  // many turns
    t.lfoSync = 9;                // one cycle per Step counts as 8 Hz
    EXPECT_EQ(sweep(t).strength, 0);
}

TEST(PitchRange, NotesOnOnePitchWidenToAnOctave) {
    auto p = test::newSong();
    const int id = firstPattern(*p, 1);
    // Emptying the steps first leaves the note put below as the pattern's single pitch.
    for (int step = 0; step < 16; ++step) setStep(*p, 1, id, step, Step{});
    test::putNote(*p, 1, 0, 60);
    Track t = plain();
    t.transpose = 0;
    float low = 0, high = 0;
    pitchRange(p.get(), 1, t, sweep(t), low, high);
    // One pitch has no width of its own, so the range becomes 12.72 semitones centred on it: 60 -
    // 6.36 and 60 + 6.36.
    EXPECT_NEAR(low, 53.64f, 1e-4f);
    EXPECT_NEAR(high, 66.36f, 1e-4f);
    pitchRange(nullptr, 1, t, sweep(t), low, high);
    EXPECT_NEAR(low, 53.64f, 1e-4f);
}

}  // namespace sweep_test
}  // namespace kelvo::display::visuals::line
