// The ANALOG family ratings of typical sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "display/motion/sound_values.h"
#include "display/motion/sweep.h"

namespace kelvo::display::visuals::line {
namespace sound_values_family_test {

// The constructor fills w through familyWeights. The array holds no defined values before that, so
// the function must write all ten entries, also those of families that do not fit.
struct Weights {
    float w[10];
    Weights(const Track& t, float p = -1, float d = -1, float l = 0) { familyWeights(t, w, p, d, l); }
};

// The filter envelope is cleared so its default cannot feed a family; each test then adds just the
// traits it wants to rate.
Track plainTrack() {
    Track t;
    t.filterEnv = 0;
    return t;
}

TEST(FamilyWeights, ASoundThatFitsNothingIsPlain) {
    const Weights r(plainTrack());
    EXPECT_EQ(r.w[0], 1);
    for (int i = 1; i < 10; ++i) EXPECT_EQ(r.w[i], 0) << i;
    // 255 lies outside 0..9 and stands for no current family, so the choice rests on the weights
    // alone.
    EXPECT_EQ(chooseFamily(plainTrack(), 255u, -1, -1, 0), 0);
}

TEST(FamilyWeights, InstantAttackIsAPluckOnlyForALowVoice) {
    Track t = plainTrack();
    t.voiceMode = 0;
    t.polyphony = 8;
    t.attack = 0.002f;
    t.decay = 0.3f;
    t.sustain = 0;
    t.subLevel = t.click = 0;
    t.pitchEnvAmount = 0;
    t.transpose = 0;
    t.monoBelow = 0;
    const Weights clicky(t);
    // Families 6 and 7 take their share first; the one family that fits the attack gets what they
    // leave.
    const float rest = 1 - clicky.w[7] - clicky.w[6];
    EXPECT_EQ(clicky.w[1], 0);
    EXPECT_EQ(clicky.w[4], 0);
    EXPECT_NEAR(clicky.w[5], rest, 1e-6f);
    EXPECT_EQ(chooseFamily(t, 255u, -1, -1, 0), 5);
    // Going from 0.002 to 0.005 moves the whole remainder from family 5 to family 1.
    t.attack = 0.005f;
    const Weights pluck(t);
    EXPECT_NEAR(pluck.w[1], 1 - pluck.w[7] - pluck.w[6], 1e-6f);
    EXPECT_EQ(pluck.w[5], 0);
    EXPECT_EQ(chooseFamily(t, 255u, -1, -1, 0), 1);
    EXPECT_EQ(chooseFamily(t, 5, -1, -1, 0), 1);  // the old family no longer fits
}

TEST(FamilyWeights, AStrongSweepLeavesNothingForTheLaterFamilies) {
    Track t = plainTrack();
    t.attack = 0.005f;
    t.decay = 0.5f;
    t.sustain = 0.8f;
    t.pitchEnvAmount = 24;
    t.pitchEnvTime = 0.5f;
    const float strength = sweep(t).strength;
    // The checks below hold only at full strength, where family 6 takes everything family 7 leaves
    // and the remainder is 0.
    ASSERT_EQ(strength, 1);
    const Weights r(t);
    EXPECT_NEAR(r.w[6], 1 - r.w[7], 1e-6f);
    for (int i : {1, 2, 3, 4, 5, 8, 9}) EXPECT_NEAR(r.w[i], 0, 1e-6f) << i;
    // Family 0 gets what the largest other weight leaves, and here only 6 and 7 can be that.
    EXPECT_NEAR(r.w[0], 1 - std::max(r.w[6], r.w[7]), 1e-6f);
}

TEST(FamilyWeights, BassSlowAttackAndBrokenValues) {
    Track bass = plainTrack();
    bass.voiceMode = 1;
    bass.transpose = -12;
    bass.cutoff = 800;
    EXPECT_GT(bassScore(bass, 40), 0.99f);
    EXPECT_GT(Weights(bass, 40).w[4], 0.5f);
    Track pad = plainTrack();
    pad.attack = 0.5f;
    pad.sustain = 0.8f;
    const Weights slow(pad);
    EXPECT_GT(slow.w[2], 0.9f);
    EXPECT_EQ(slow.w[1], 0);
    Track broken;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    broken.attack = broken.decay = broken.sustain = broken.cutoff = broken.transpose = nan;
    // NaN arrives both in the track and in the three arguments, and the weights must still be
    // ordinary numbers in 0..1.
    const Weights b(broken, nan, nan, nan);
    for (float v : b.w) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
    }
}

}  // namespace sound_values_family_test
}  // namespace kelvo::display::visuals::line
