// The colour maths of the light appearance, as numbers: the palettes' reference grays, lifted
// surfaces, accents at a bounded contrast against the paper, and the screen remaps.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/look.h"

namespace kelvo {
namespace look_test {

using look::Rgb;

// Positions in look::Palettes; the gap at 2 is the palette named "studio".
constexpr int kLifted = 0, kPaper = 1, kCream = 3;

double lookContrastOnPaper(int palette, const Rgb& c) {
    // Luminance is weighed from linear light, so each channel is linearised first.
    const double y = look::luminance({look::linear(c.r), look::linear(c.g), look::linear(c.b)});
    // The usual contrast ratio with 0.05 added to both sides. The paper is on top because it is
    // the lighter of the two here, so darker colours give larger results.
    return (look::linear(look::Palettes[palette].paper) + 0.05) / (y + 0.05);
}

double lookDarkContrast(int palette, double r, double g, double b) {
    const double y = look::luminance({look::linear(r), look::linear(g), look::linear(b)});
    // Contrast against black, whose luminance is 0, raised to the palette's power. This is the
    // value that accentRgb limits and then reproduces on the paper.
    return std::pow((y + 0.05) / 0.05, look::Palettes[palette].power);
}

TEST(Look, PaletteIsPickedByItsExactName) {
    EXPECT_EQ(look::paletteNamed(nullptr), kLifted);
    EXPECT_EQ(look::paletteNamed(""), kLifted);
    // Matching is case sensitive: "Cream" is unknown and falls back to palette 0, just as null
    // does.
    EXPECT_EQ(look::paletteNamed("Cream"), kLifted);
    EXPECT_EQ(look::paletteNamed("velvet"), kLifted);
    EXPECT_EQ(look::paletteNamed("paper"), kPaper);
    EXPECT_EQ(look::paletteNamed("studio"), 2);
    EXPECT_EQ(look::paletteNamed("cream"), kCream);
}

TEST(Look, ContrastMirrorMatchesTheReferenceGrays) {
    struct Case {
        int palette;
        double white;
        Rgb want;
    };
    const Case cases[] = {
        {kPaper, 0.91, {0.0859, 0.0859, 0.0859}},
        {kPaper, 1.0, {0, 0, 0}},
        {kLifted, 0.57, {0.3477, 0.3477, 0.3477}},
        {kCream, 0.0, {0.955, 0.9358, 0.8984}},
        // White 0 is the paper itself.
        {kLifted, 0.0, {0.91, 0.91, 0.91}},
    };
    for (const Case& c : cases) {
        const Rgb got = look::contrastMirror(c.palette, c.white);
        // The expected values have four decimals, so the tolerance is half a unit of the last one.
        EXPECT_NEAR(got.r, c.want.r, 5e-5) << c.palette << " " << c.white;
        EXPECT_NEAR(got.g, c.want.g, 5e-5) << c.palette << " " << c.white;
        EXPECT_NEAR(got.b, c.want.b, 5e-5) << c.palette << " " << c.white;
    }
}

TEST(Look, LiftedSurfacesRiseToWhiteAndFallBackToThePaper) {
    // The lift rises to pure white at 0.28 and is gone again at 0.5, both ends resting on the
    // paper's 0.91.
    EXPECT_NEAR(look::surfaceColour(kLifted, 0.28).r, 1.0, 1e-12);
    EXPECT_NEAR(look::surfaceColour(kLifted, 0.5).r, 0.91, 1e-12);
    EXPECT_NEAR(look::surfaceColour(kLifted, 0.0).r, 0.91, 1e-12);
    // Halfway between the knots 0.1 (0.4) and 0.12 (0.52).
    EXPECT_NEAR(look::surfaceColour(kLifted, 0.11).g, 0.91 + 0.09 * 0.46, 1e-12);
    // Past 0.5 the lift no longer applies and the level is mirrored like any other gray.
    const Rgb above = look::surfaceColour(kLifted, 0.6);
    EXPECT_DOUBLE_EQ(above.r, look::contrastMirror(kLifted, 0.6).r);
    // The other palettes mirror every level.
    EXPECT_DOUBLE_EQ(look::surfaceColour(kPaper, 0.28).r, look::contrastMirror(kPaper, 0.28).r);
}

TEST(Look, AccentsLandBetweenContrastThreeAndFourAndAHalf) {
    struct Case {
        double r, g, b;
        double want;  // the contrast against the paper
    };
    for (int palette = 0; palette < 4; ++palette) {
        const Case cases[] = {
            {1.0, 0.6, 0.2, 4.5},     // bright orange: above 4.5 in the dark
            {1.0, 0.27, 0.23, 4.5},   // record red
            {0.28, 0.12, 0.12, 3.0},  // dark maroon: below 3 in the dark
        };
        for (const Case& c : cases) {
            const double dark = lookDarkContrast(palette, c.r, c.g, c.b);
            // Confirms that the sample lies beyond the limit it is meant to hit; a colour already
            // inside the band would test nothing.
            ASSERT_TRUE(c.want == 4.5 ? dark > 4.5 : dark < 3) << dark;
            const Rgb light = look::accentRgb(palette, c.r, c.g, c.b);
            const double contrast = lookContrastOnPaper(palette, light);
            // The limit may be overshot by up to 0.01 but not undershot, so the lower bound is
            // checked far more tightly.
            EXPECT_GE(contrast, c.want - 1e-9) << palette;
            EXPECT_NEAR(contrast, c.want, 0.01) << palette;
        }
    }
    // Within the band the dark contrast is kept.
    const double dark = lookDarkContrast(kPaper, 0.35, 0.35, 0.6);
    // The two assertions keep this sample strictly inside the band, where the limits have no
    // effect.
    ASSERT_GT(dark, 3);
    ASSERT_LT(dark, 4.5);
    EXPECT_NEAR(lookContrastOnPaper(kPaper, look::accentRgb(kPaper, 0.35, 0.35, 0.6)), dark, 0.01);
}

TEST(Look, AccentsKeepTheirHue) {
    const Rgb dark = look::toOklab(1.0, 0.6, 0.2);
    // Oklab values travel in an Rgb: r holds lightness, g holds a and b holds b. Hue is therefore
    // atan2(b, g), and the last check compares lightness through r.
    const Rgb lab = look::toOklab(look::accentRgb(kLifted, 1.0, 0.6, 0.2).r, look::accentRgb(kLifted, 1.0, 0.6, 0.2).g,
                                  look::accentRgb(kLifted, 1.0, 0.6, 0.2).b);
    EXPECT_NEAR(std::atan2(lab.b, lab.g), std::atan2(dark.b, dark.g), 0.05);
    EXPECT_LT(lab.r, dark.r);
}

TEST(Look, OklabRoundTripsInGamutColours) {
    for (const Rgb c : {Rgb{0.2, 0.5, 0.8}, Rgb{1, 1, 1}, Rgb{0, 0, 0}, Rgb{0.9, 0.1, 0.3}}) {
        const Rgb lab = look::toOklab(c.r, c.g, c.b);
        const Rgb back = look::fromOklab(lab.r, lab.g, lab.b);
        EXPECT_NEAR(back.r, c.r, 1e-4);
        EXPECT_NEAR(back.g, c.g, 1e-4);
        EXPECT_NEAR(back.b, c.b, 1e-4);
    }
    EXPECT_NEAR(look::toOklab(1, 1, 1).r, 1.0, 1e-4);
}

TEST(Look, OutOfGamutOklabKeepsLightnessAndLosesChromaInTenPercentSteps) {
    // Strong chroma at this lightness has no sRGB equivalent, so fromOklab has to pull it in.
    const double l = 0.7, a = 0.35, b = 0.0;
    const Rgb got = look::fromOklab(l, a, b);
    const Rgb lab = look::toOklab(got.r, got.g, got.b);
    EXPECT_NEAR(lab.r, l, 0.01);
    const double ratio = std::hypot(lab.g, lab.b) / a;
    ASSERT_LT(ratio, 1);
    // Each reduction multiplies the chroma by 0.9, so the logarithms recover how many were made:
    // three would leave a ratio of 0.729 and give 3. The ratio must be below 1 for this to be
    // positive.
    const double steps = std::log(ratio) / std::log(0.9);
    // A result close to a whole number shows that the chroma was cut in whole steps and not by
    // some other factor.
    EXPECT_NEAR(steps, std::round(steps), 0.15) << steps;
    EXPECT_GE(std::round(steps), 1);
}

TEST(Look, MirroredGraysInvertTheirLuminanceBetweenBlackAndThePaper) {
    const Rgb black = look::mirroredRgb(kLifted, 0, 0, 0);
    // Black turns into the paper and white into black, so the lightest output is the paper rather
    // than full white.
    EXPECT_NEAR(black.r, 0.91, 1e-9);
    const Rgb white = look::mirroredRgb(kLifted, 1, 1, 1);
    EXPECT_NEAR(white.r, 0, 1e-9);
    const Rgb cream = look::mirroredRgb(kCream, 0, 0, 0);
    EXPECT_NEAR(cream.g, 0.9358, 5e-5);
    EXPECT_NEAR(cream.b, 0.8984, 5e-5);
    // A saturated colour keeps its hue.
    const Rgb blue = look::mirroredRgb(kLifted, 0.31, 0.72, 0.85);
    EXPECT_GT(blue.b, blue.r);
}

TEST(Look, CacheKeysClampAndShareEntries) {
    EXPECT_EQ(look::grayKey(1.2, 0.5), look::grayKey(1.0, 0.5));
    EXPECT_NE(look::grayKey(0.91, 1), look::grayKey(0.91, 0.5));
    // Levels are stored in 4000 steps. That fits in 12 bits, which hold up to 4095, so two levels
    // share one key without overlapping.
    EXPECT_EQ(look::grayKey(1, 1), (4000u << 12) | 4000u);
    EXPECT_EQ(look::levelKey(-3), 0u);
    // A step is 0.00025, so 0.000125 is exactly half of one and becomes 1.
    EXPECT_EQ(look::levelKey(0.000125), 1u);  // half a step rounds away from zero
}

TEST(Look, LightWashShowsTheMirroredGrayOverThePaper) {
    for (double s : {0.05, 0.2, 0.6}) {
        const double alpha = look::lightWashAlpha(kLifted, s);
        // The wash is black laid over the paper, so what remains visible is the paper's share, 1 -
        // alpha.
        const double shown = 0.91 * (1 - alpha);
        EXPECT_NEAR(shown, look::contrastMirror(kLifted, s, false).r, 1e-9) << s;
    }
}

TEST(Look, PageMapRunsFromBlackToThePaper) {
    const auto map = look::buildPageMap(kCream);
    // Three tables of 256 bytes in a row: red from 0, green from 256 and blue from 512.
    ASSERT_EQ(map.size(), 768u);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[255], std::lround(255 * 0.955));
    EXPECT_EQ(map[256 + 255], std::lround(255 * 0.9358));
    EXPECT_EQ(map[512 + 255], std::lround(255 * 0.8984));
    // Within the red table a brighter input never gives a darker output, so gradients do not
    // reverse.
    for (int i = 1; i < 256; ++i) EXPECT_GE(map[i], map[i - 1]);
}

TEST(Look, ScreenMapHoldsTheMirroredCube) {
    const auto map = look::buildScreenMap(kLifted);
    // 64 × 64 × 64 colours with three bytes each.
    ASSERT_EQ(map.size(), 786432u);
    // The channels are interleaved and blue varies fastest: (10, 40, 60) starts at ((10 × 64 + 40)
    // × 64 + 60) × 3 = 130740, with its blue byte two further on.
    const auto at = [&](int i, int j, int k) { return &map[((i * 64 + j) * 64 + k) * 3]; };
    EXPECT_EQ(at(0, 0, 0)[0], std::lround(255 * 0.91));
    EXPECT_EQ(at(63, 63, 63)[1], 0);
    // Divided by 63, not 64, so that the last grid position is exactly 1.
    const Rgb c = look::mirroredRgb(kLifted, 10 / 63.0, 40 / 63.0, 60 / 63.0);
    EXPECT_EQ(at(10, 40, 60)[2], std::lround(255 * c.b));
}

TEST(Look, BiquadGainIsTheSectionsMagnitude) {
    // Default coefficients pass the signal unchanged, which is 0 dB.
    EXPECT_NEAR(biquadGainDb({}, 1000, 48000), 0, 1e-12);
    EXPECT_NEAR(biquadGainDb({2, 0, 0, 0, 0}, 1000, 48000), 20 * std::log10(2.0), 1e-12);
    // A one-pole-style average (b0 = b1 = 0.5) is silent at Nyquist and whole at DC.
    EXPECT_NEAR(biquadGainDb({0.5, 0.5, 0, 0, 0}, 1e-6, 48000), 0, 1e-6);
    // Just below the Nyquist frequency of 24000, where the gain is about -84 dB; at the frequency
    // itself it would be the logarithm of zero.
    EXPECT_LT(biquadGainDb({0.5, 0.5, 0, 0, 0}, 23999, 48000), -60);
}

}  // namespace look_test
}  // namespace kelvo
