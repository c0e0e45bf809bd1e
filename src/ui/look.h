// The colour maths of the two appearances, free of Qt: every colour is given by its dark value
// and the light one is derived through a light palette, so ink keeps its contrast on the paper.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kelvo::look {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

struct Palette {
    const char* name;
    double paper;  // sRGB level of the light page, before tint
    double power;  // exponent applied to the dark contrast
    double tint[3];
    bool lifted;  // surfaces rise toward white instead of mirroring
};

inline constexpr std::array<Palette, 4> Palettes{{
    {"lifted", 0.91, 0.92, {1.0, 1.0, 1.0}, true},
    {"paper", 0.975, 1.0, {1.0, 1.0, 1.0}, false},
    {"studio", 0.86, 0.85, {1.0, 1.0, 1.0}, false},
    {"cream", 0.955, 0.95, {1.0, 0.978, 0.935}, false},
}};

// The palette a name picks: exact names only, anything else (or none) is "lifted".
int paletteNamed(const char* name);
// The process's palette, fixed from KELVO_LIGHT_PALETTE on first use.
int palette();

double linear(double x);
double encoded(double y);
double luminance(const Rgb& linearRgb);

// The light value of a dark ink gray; `tinted` false leaves the palette's tint out.
Rgb contrastMirror(int palette, double white, bool tinted = true);
Rgb surfaceColour(int palette, double white);
Rgb mirroredRgb(int palette, double r, double g, double b);
Rgb accentRgb(int palette, double r, double g, double b);
Rgb toOklab(double r, double g, double b);
Rgb fromOklab(double l, double a, double b);

// The black wash's alpha over the light paper that shows what a white wash of `strength` shows
// over black.
double lightWashAlpha(int palette, double strength);

// Cache keys of the colour functions: 4000 steps a value, the alpha in the low 12 bits.
std::uint32_t grayKey(double white, double alpha);
std::uint32_t levelKey(double value);

// Screen remaps for the light appearance: three 256-byte channel tables, and a 64-level cube of
// RGB triples indexed red, green, blue.
const std::vector<std::uint8_t>& pageMap();
const std::vector<std::uint8_t>& screenMap();
std::vector<std::uint8_t> buildPageMap(int palette);
std::vector<std::uint8_t> buildScreenMap(int palette);

}  // namespace kelvo::look

namespace kelvo {

struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// The section's gain in decibels at a frequency.
double biquadGainDb(const Biquad& section, double frequency, double sampleRate);

}  // namespace kelvo
