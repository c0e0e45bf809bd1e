/*
 * Light colours are derived here from dark ones through an entry of Palettes. Grays go through
 * mirrorLevel, which carries a level's contrast on black over to the paper, while saturated
 * colours are reworked in Oklab so they keep their hue. mirroredRgb blends the two ways by how
 * colourful the input is, and the map builders tabulate such results as bytes. The palette index
 * is used unchecked, so it must come from paletteNamed() or palette(), or otherwise lie inside
 * Palettes. The two cached maps belong to the process's palette and are filled on first request.
 */
#include "ui/look.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>

namespace kelvo::look {

namespace {

// Dark level against the share of the way from paper to white. The first column must rise
// strictly, because surfaceColour divides by the gap between neighbours.
constexpr double kKnots[12][2] = {{0, 0},      {0.04, 0.12}, {0.065, 0.2}, {0.08, 0.28}, {0.1, 0.4},   {0.12, 0.52},
                                  {0.16, 0.7}, {0.19, 0.83}, {0.22, 0.9},  {0.28, 1.0},  {0.35, 0.55}, {0.5, 0}};

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

Rgb tintedGray(const Palette& p, double v) {
    const double v2 = v * v;
    return {v * (1 - v2 + v2 * p.tint[0]), v * (1 - v2 + v2 * p.tint[1]), v * (1 - v2 + v2 * p.tint[2])};
}

double mirrorLevel(const Palette& p, double white) {
    const double c = clamp01(white);
    const double contrast = (linear(c) + 0.05) / 0.05;
    const double y = clamp01((linear(p.paper) + 0.05) / std::pow(contrast, p.power) - 0.05);
    return encoded(y);
}

// The result is linear light, not yet encoded, and may lie outside 0 to 1. The cubes undo the cube
// roots of toOklab.
Rgb linearFromOklab(double l, double a, double b) {
    const double l_ = l + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = l - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = l - 0.0894841775 * a - 1.2914855480 * b;
    const double L = l_ * l_ * l_, M = m_ * m_ * m_, S = s_ * s_ * s_;
    return {4.0767416621 * L - 3.3077115913 * M + 0.2309699292 * S,
            -1.2684380046 * L + 2.6097574011 * M - 0.3413193965 * S,
            -0.0041960863 * L - 0.7034186147 * M + 1.7076147010 * S};
}

// The small slack keeps rounding in the matrices from costing a colour on the gamut's edge its
// chroma; fromOklab clamps what is left over.
bool inGamut(const Rgb& c) {
    const auto ok = [](double x) { return x >= -0.0001 && x <= 1.0001; };
    return ok(c.r) && ok(c.g) && ok(c.b);
}

double roundByte(double x) { return std::round(255 * clamp01(x)); }

}  // namespace

int paletteNamed(const char* name) {
    if (!name) return 0;
    for (int i = 0; i < int(Palettes.size()); ++i)
        if (std::strcmp(name, Palettes[i].name) == 0) return i;
    return 0;
}

int palette() {
    // The environment is read once, so changing the variable later has no effect. An unset
    // variable arrives as null and picks index 0.
    static const int chosen = paletteNamed(std::getenv("KELVO_LIGHT_PALETTE"));
    return chosen;
}

double linear(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

double encoded(double y) { return y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1 / 2.4) - 0.055; }

double luminance(const Rgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

Rgb contrastMirror(int palette, double white, bool tinted) {
    const Palette& p = Palettes[palette];
    const double v = mirrorLevel(p, white);
    return tinted ? tintedGray(p, v) : Rgb{v, v, v};
}

Rgb surfaceColour(int palette, double white) {
    const Palette& p = Palettes[palette];
    if (white > 0.5 || !p.lifted) return contrastMirror(palette, white);
    const double x = std::max(white, 0.0);
    // Finds the segment ending at the first knot not below x. For 0.09 that is 0.08 to 0.1, so t
    // is 0.5, y is 0.34, and a paper of 0.91 gives 0.91 + 0.09 * 0.34, about 0.941.
    int i = 11;
    for (int k = 1; k < 12; ++k)
        if (x <= kKnots[k][0]) {
            i = k;
            break;
        }
    const double t = clamp01((x - kKnots[i - 1][0]) / (kKnots[i][0] - kKnots[i - 1][0]));
    const double y = kKnots[i - 1][1] + (kKnots[i][1] - kKnots[i - 1][1]) * t;
    const double v = p.paper + (1 - p.paper) * y;
    return {v, v, v};
}

// Takes encoded sRGB. The returned Rgb is only a carrier: r holds the lightness, g and b the two
// colour axes.
Rgb toOklab(double r, double g, double b) {
    const double R = linear(r), G = linear(g), B = linear(b);
    const double l = std::cbrt(0.4122214708 * R + 0.5363325363 * G + 0.0514459929 * B);
    const double m = std::cbrt(0.2119034982 * R + 0.6806995451 * G + 0.1073969566 * B);
    const double s = std::cbrt(0.0883024619 * R + 0.2817188376 * G + 0.6299787005 * B);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Rgb fromOklab(double l, double a, double b) {
    Rgb c = linearFromOklab(l, a, b);
    bool fits = false;
    // Scaling both axes alike keeps hue and lightness while the chroma drops by a tenth per failed
    // test. After 24 failures about 8% of it is left, and the final clamp settles the rest, as for
    // a lightness that no chroma can make fit.
    for (int test = 0; test < 24 && !fits; ++test) {
        fits = inGamut(c);
        if (!fits) {
            a *= 0.9;
            b *= 0.9;
            c = linearFromOklab(l, a, b);
        }
    }
    return {encoded(clamp01(c.r)), encoded(clamp01(c.g)), encoded(clamp01(c.b))};
}

Rgb accentRgb(int palette, double r, double g, double b) {
    const Palette& p = Palettes[palette];
    const double y = luminance({linear(r), linear(g), linear(b)});
    const double contrast = std::pow((y + 0.05) / 0.05, p.power);
    // The contrast is held between 3 and 4.5, so bright accents don't turn nearly black and dim
    // ones stay readable. On "lifted" this puts the target luminance between about 0.14 and 0.24.
    const double target = (linear(p.paper) + 0.05) / std::clamp(contrast, 3.0, 4.5) - 0.05;
    const Rgb lab = toOklab(r, g, b);
    double lo = 0, hi = 1;
    // Bisects the lightness, taking luminance to rise with it. Each colour is measured after
    // fromOklab has reduced its chroma, so the search sees what will be shown. Returning lo keeps
    // to the side not found brighter than the target.
    for (int step = 0; step < 30; ++step) {
        const double m = (lo + hi) / 2;
        const Rgb c = fromOklab(m, lab.g, lab.b);
        if (luminance({linear(c.r), linear(c.g), linear(c.b)}) > target) hi = m;
        else lo = m;
    }
    return fromOklab(lo, lab.g, lab.b);
}

Rgb mirroredRgb(int palette, double r, double g, double b) {
    const Palette& p = Palettes[palette];
    const Rgb paper = tintedGray(p, p.paper);
    // u is the gray as luminous as the input, and 1 - u turns it over. In channel, v = 1 lands
    // exactly on the paper's level and v = 0 falls to or below zero, which is clamped to black.
    const double u = encoded(clamp01(luminance({linear(r), linear(g), linear(b)})));
    const double v = linear(1 - u);
    const auto channel = [v](double pc) {
        const double k = (linear(pc) + 0.05) / 1.05;
        return encoded(clamp01(k * v - (1 - k) * 0.05));
    };
    Rgb out{channel(paper.r), channel(paper.g), channel(paper.b)};
    const Rgb lab = toOklab(r, g, b);
    // Fades the coloured version in smoothly: chroma up to 0.04 stays gray, 0.06 gives an even mix
    // and 0.08 or more is fully coloured. Without the ramp, near-grays would jump between the two
    // results.
    double s = clamp01((std::hypot(lab.g, lab.b) - 0.04) / 0.04);
    s = s * s * (3 - 2 * s);
    if (s > 0) {
        const double lp = toOklab(paper.r, paper.g, paper.b).r;
        // The lightness starts at the paper's and sinks as the dark colour gets lighter, by less
        // than 0.3 in total. A dark lightness of 0.35 lowers it by about 0.19.
        const double l = lp - 0.3 * (1 - std::exp(-lab.r / 0.35));
        const Rgb c = fromOklab(l, 1.2 * lab.g, 1.2 * lab.b);
        out = {out.r + s * (c.r - out.r), out.g + s * (c.g - out.g), out.b + s * (c.b - out.b)};
    }
    return out;
}

double lightWashAlpha(int palette, double strength) {
    const Palette& p = Palettes[palette];
    // Black at alpha a over the paper leaves paper * (1 - a); this solves for the a that reaches
    // the mirrored level. A strength of 0 gives 0.
    return clamp01(1 - mirrorLevel(p, strength) / p.paper);
}

std::uint32_t levelKey(double value) { return std::uint32_t(std::lround(clamp01(value) * 4000)); }

// Levels end at 4000, below 4096, so the alpha can't spill into the white's bits. White 0.5 with
// alpha 1 gives 2000 << 12 | 4000 = 8196000.
std::uint32_t grayKey(double white, double alpha) { return levelKey(white) << 12 | levelKey(alpha); }

std::vector<std::uint8_t> buildPageMap(int palette) {
    const Palette& p = Palettes[palette];
    const Rgb paper = tintedGray(p, p.paper);
    std::vector<std::uint8_t> map(768);
    const double channels[3] = {paper.r, paper.g, paper.b};
    for (int c = 0; c < 3; ++c) {
        // The same scaling as in mirroredRgb but without turning levels over: 255 becomes the
        // paper's channel and 0 stays black.
        const double k = (linear(channels[c]) + 0.05) / 1.05;
        for (int i = 0; i < 256; ++i)
            map[c * 256 + i] =
                std::uint8_t(std::lround(255 * encoded(clamp01(k * linear(i / 255.0) - (1 - k) * 0.05))));
    }
    return map;
}

std::vector<std::uint8_t> buildScreenMap(int palette) {
    // Blue varies fastest, so a triple starts at (i * 4096 + j * 64 + k) * 3. Dividing the indices
    // by 63 makes the last level exactly 1.
    std::vector<std::uint8_t> map(64 * 64 * 64 * 3);
    std::size_t at = 0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j)
            for (int k = 0; k < 64; ++k) {
                const Rgb c = mirroredRgb(palette, i / 63.0, j / 63.0, k / 63.0);
                map[at++] = std::uint8_t(roundByte(c.r));
                map[at++] = std::uint8_t(roundByte(c.g));
                map[at++] = std::uint8_t(roundByte(c.b));
            }
    return map;
}

const std::vector<std::uint8_t>& pageMap() {
    static const std::vector<std::uint8_t> map = buildPageMap(palette());
    return map;
}

const std::vector<std::uint8_t>& screenMap() {
    static const std::vector<std::uint8_t> map = buildScreenMap(palette());
    return map;
}

}  // namespace kelvo::look

namespace kelvo {

double biquadGainDb(const Biquad& s, double frequency, double sampleRate) {
    // Evaluates the transfer function on the unit circle, where z1 is a delay of one sample. The
    // leading denominator coefficient is taken as 1, so coefficients must be normalised by it; a
    // default Biquad gives 0 dB.
    const double w = 2 * M_PI * frequency / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h = (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    return 20 * std::log10(std::abs(h));
}

}  // namespace kelvo
