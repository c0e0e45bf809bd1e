// Harmonic tilt, drawbars, note density and the ANALOG family choice.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/display_fixtures.h"
#include "display/motion/sound_values.h"
#include "model/arena.h"

namespace kelvo::display::visuals::line {
namespace sound_values_test {

// Root of the mean squared harmonic number, weighted by power, for 16 harmonics whose amplitude
// falls as n to the -p. At p = 0 it is sqrt(1496 / 16), about 9.67, and it sinks toward 1 as p
// grows. The test uses it to check harmonicTilt backwards.
double brightness(double p) {
    double num = 0, den = 0;
    for (int n = 1; n <= 16; ++n) {
        num += n * n * std::pow(n, -2 * p);
        den += std::pow(n, -2 * p);
    }
    return std::sqrt(num / den);
}

TEST(HarmonicTilt, EndsAndBisection) {
    // 16 is more than the 9.67 a flat spectrum reaches, so the tilt stops at its lower end 0; 1 is
    // only approached, so it stops at 12.
    EXPECT_EQ(harmonicTilt(16), 0);
    EXPECT_EQ(harmonicTilt(1), 12);
    EXPECT_EQ(harmonicTilt(std::numeric_limits<float>::quiet_NaN()), 12);
    const float p = harmonicTilt(5);
    EXPECT_NEAR(brightness(p), 5, 1e-3);
    EXPECT_GT(harmonicTilt(2), harmonicTilt(3));
}

TEST(OrganDrawbars, CustomAndDerived) {
    Track t;
    t.drawbarCustom = 1;
    t.drawbars = {1, 0, 0, 1, 0, 0, 0, 0};
    const float engine[4] = {0, 0, 0, 0};
    const auto custom = organDrawbars(t, engine);
    // The two bars set to 1 come out differently, so custom settings are weighted by position and
    // not simply copied.
    EXPECT_NEAR(custom[0], 0.8f / 0.9f, 1e-5f);
    EXPECT_NEAR(custom[3], 0.8f, 1e-6f);
    t.drawbarCustom = 0;
    const auto derived = organDrawbars(t, engine);
    const float want[8] = {0, 0.8f, 0.08f, 0.22f, 0.04f, 0.07f, 0.02f, 0.02f};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(derived[k], want[k], 1e-6f) << k;
    const float broken[4] = {std::numeric_limits<float>::quiet_NaN(), 9, 0, 0};
    for (float b : organDrawbars(t, broken)) {
        EXPECT_GE(b, 0);
        EXPECT_LE(b, 1);
    }
}

TEST(TrackDensity, CountsOnsetsPerStepOfBackPatterns) {
    auto p = test::newSong();
    State s;
    EXPECT_EQ(trackDensity(s).density, -1);
    s.project = p.get();
    s.track = 5;  // no Patterns
    EXPECT_EQ(trackDensity(s).density, -1);
    s.track = 1;
    const int id = firstPattern(*p, 1);
    // The song's own steps are emptied first, so only the notes placed below are counted.
    for (int step = 0; step < 16; ++step) setStep(*p, 1, id, step, Step{});
    test::putNote(*p, 1, 0, 60, 100, 256);
    test::putNote(*p, 1, 0, 64, 100, 256, 1);
    test::putNote(*p, 1, 4, 60, 100, 512);
    test::putNote(*p, 1, 8, 60, 100, 256);
    test::putNote(*p, 1, 12, 60, 0, 256);  // velocity 0 is empty
    const Density d = trackDensity(s);
    // Steps 0, 4 and 8 hold an onset; the two notes of step 0 count as one, giving 3 of 16.
    EXPECT_FLOAT_EQ(d.density, 3.0f / 16);
    // The length is averaged over notes, not steps: 256 is one step, so the four notes give (1 + 1
    // + 2 + 1) / 4.
    EXPECT_FLOAT_EQ(d.meanLength, 5.0f / 4);
}

TEST(ChooseFamily, ScenesFixTheFamily) {
    Track t;
    // Indexed by scene; -1 marks numbers the test skips.
    const int want[18] = {-1, 0, 1, 4, 5, 6, 7, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9};
    for (int scene = 1; scene <= 17; ++scene) {
        if (want[scene] < 0) continue;
        t.scene = static_cast<std::uint8_t>(scene);
        EXPECT_EQ(chooseFamily(t, 255u, 60, 0.25f, 1), want[scene]) << scene;
    }
    t.scene = 0;
    const int free = chooseFamily(t, 255u, 60, 0.25f, 1);
    EXPECT_GE(free, 0);
    EXPECT_LE(free, 9);
}

TEST(ChooseFamily, CurrentFamilyHoldsUntilItsRatingFallsBelowPointFour) {
    float w[10] = {0.05f, 0, 0, 0, 0.45f, 0.5f, 0, 0, 0, 0};
    EXPECT_EQ(pickFamily(0, 4, w), 4);
    w[4] = 0.39f;
    EXPECT_EQ(pickFamily(0, 4, w), 5);
    EXPECT_EQ(pickFamily(0, 255u, w), 5);
    EXPECT_EQ(pickFamily(0, 12, w), 5);  // outside 0..9: no current family
    // Equal ratings go to the lowest family number.
    const float tie[10] = {0.3f, 0, 0.3f, 0.3f, 0, 0, 0, 0, 0, 0.1f};
    EXPECT_EQ(pickFamily(1, 255u, tie), 0);
    EXPECT_EQ(pickFamily(0, 255u, tie), 0);
    const float deep[10] = {0.2f, 0, 0.3f, 0.35f, 0, 0, 0, 0, 0, 0};
    // Scene 1 still lets the weights decide, here 3 with 0.35, while scene 17 gives 9 although its
    // weight is 0.
    EXPECT_EQ(pickFamily(1, 255u, deep), 3);
    EXPECT_EQ(pickFamily(17, 255u, deep), 9);
}

}  // namespace sound_values_test
}  // namespace kelvo::display::visuals::line
