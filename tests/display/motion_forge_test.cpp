// The MACHINE forge: strike strength, glide screech, grinder engagement and spark bursts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/motion/forge_motion.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace motion_forge_test {

// One sounding voice on track 1. With transpose and fine at zero and both the voice and the
// smoothed pitch at 60, the hammer has no distance to travel until a test moves something.
struct Forge {
    std::unique_ptr<Telemetry> tm = std::make_unique<Telemetry>();
    std::unique_ptr<MotionSnapshot> m = std::make_unique<MotionSnapshot>();
    Track track;
    Forge() {
        track.transpose = 0;
        track.fine = 0;
        tm->envelopeStages[1] = 3;
        tm->voicePitches[1] = 60;
        m->visibility = 1;
        m->envelopeLevel = 1;
        m->pitch = 60;
    }
    // Input for one frame with the voice sounding. It carries pointers into this fixture, so later
    // edits to track or tm are seen by the next update; start marks a new strike at the given
    // velocity.
    ForgeInput in(float dt, bool start = false, float velocity = 0.9f) {
        return ForgeInput{&track, tm.get(), 1, dt, true, start, velocity};
    }
    VisualMotion& v() { return m->visual; }
};

TEST(Forge, AttackSoftensTheStrike) {
    Forge f;
    f.track.attack = 0.2f;
    restartForge(f.v(), *f.m, f.in(0));
    EXPECT_EQ(f.v().hammer.value, 60);
    updateForge(f.v(), *f.m, f.in(1.0f / 60, true));
    // The attack of 0.2 takes 0.16/0.3 off the strike: 0.9 x 0.4667 is 0.42. At 0.01 the velocity
    // passes through unchanged.
    EXPECT_NEAR(f.v().forge.blowVelocity, 0.9f * (1 - 0.16f / 0.3f), 1e-5f);
    EXPECT_EQ(f.v().forge.blows, 1);
    f.track.attack = 0.01f;
    updateForge(f.v(), *f.m, f.in(1.0f / 60, true));
    EXPECT_EQ(f.v().forge.blowVelocity, 0.9f);
}

TEST(Forge, FastGlidesScreechAndSlowOnesDoNot) {
    Forge f;
    restartForge(f.v(), *f.m, f.in(0));
    // Six semitones within one frame of 1/60 s is a rate of 360 a second.
    f.tm->voicePitches[1] = 66;
    updateForge(f.v(), *f.m, f.in(1.0f / 60));
    EXPECT_GT(f.v().forge.screech, 0.3f);
    Forge slow;
    restartForge(slow.v(), *slow.m, slow.in(0));
    for (int i = 1; i <= 60; ++i) {
        // One semitone spread over 60 frames. voicePitches stays at 60 and the glide is carried by
        // the frequency alone, in equal temperament with 440 Hz at pitch 69, so the screech must
        // stay at exactly zero.
        slow.tm->voiceFrequencies[1] = 440 * std::exp2((60 + i / 60.0f - 69) / 12);
        updateForge(slow.v(), *slow.m, slow.in(1.0f / 60));
    }
    EXPECT_EQ(slow.v().forge.screech, 0);
}

TEST(Forge, GrinderNeedsScrapeAndWritesAtMostFourBursts) {
    Forge f;
    // A scrape of 0.02 is too little to engage the grinder: half a second passes without grinding
    // or a burst.
    f.v().macros[1].value = 0.02f;
    restartForge(f.v(), *f.m, f.in(0));
    for (int i = 0; i < 30; ++i) updateForge(f.v(), *f.m, f.in(1.0f / 60));
    EXPECT_EQ(f.v().forge.grind, 0);
    EXPECT_EQ(f.v().forge.burstNext, 0);
    f.v().macros[1].value = 1;
    // The press is a spring, so it needs these frames to come down before the burst count is
    // taken.
    for (int i = 0; i < 30; ++i) updateForge(f.v(), *f.m, f.in(1.0f / 60));
    EXPECT_GT(f.v().forge.press.value, 0.5f);
    EXPECT_GT(f.v().forge.grind, 0);
    const int before = f.v().forge.seed;
    updateForge(f.v(), *f.m, f.in(0.1f));  // rate 27 a second: two or three bursts
    // The seed moves on by one per burst and wraps at 256; adding 256 keeps the difference
    // positive. From 254 to 1 gives (1 - 254 + 256) % 256 = 3.
    const int written = (f.v().forge.seed - before + 256) % 256;
    EXPECT_GE(written, 1);
    EXPECT_LE(written, 4);
    // Burst slots not in use are checked too, so the age has to stay within 0 to 9 for all of
    // them.
    for (float age : f.v().forge.burstAge) {
        EXPECT_GE(age, 0);
        EXPECT_LE(age, 9);
    }
}

TEST(Forge, RestartWithoutAVoiceRestsOnTheSmoothedPitch) {
    Forge f;
    // Stage 0 means no voice, so the 60 left in voicePitches is ignored and the hammer rests on
    // the smoothed 50 plus the transpose of 5. The semis of -1 and the blow age of 9 are the
    // values at rest.
    f.tm->envelopeStages[1] = 0;
    f.track.transpose = 5;
    f.m->pitch = 50;
    restartForge(f.v(), *f.m, ForgeInput{&f.track, f.tm.get(), 1, 0, false, false, 0});
    EXPECT_EQ(f.v().hammer.value, 55);
    EXPECT_EQ(f.v().forge.semis, -1);
    EXPECT_EQ(f.v().forge.blow, 9);
}

}  // namespace motion_forge_test
}  // namespace kelvo::display
