// The nine screen inks and the ink targets that blend anti-aliased spans into pixel buffers.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::display {

struct Surface;

inline constexpr int kInkCount = 9;
inline constexpr int kFullCoverage = 4096;  // a span coverage value of a pixel wholly inside the shape

struct InkColour {
    std::uint8_t r, g, b;
};

// Grey level (0..15) of each ink on the 16-level screen.
inline constexpr std::array<std::uint8_t, kInkCount> inkLevels{3, 12, 9, 6, 15, 15, 10, 0, 15};

// Colour of each ink: 0 dim, 1..4 the knob colours, 5 highlight, 6 plain line, 7 black, 8 warning red.
inline constexpr std::array<InkColour, kInkCount> inkColours{{
    {58, 63, 70},
    {79, 184, 216},
    {124, 195, 106},
    {217, 194, 74},
    {224, 108, 154},
    {244, 240, 230},
    {216, 212, 200},
    {0, 0, 0},
    {255, 69, 59},
}};

// How an RgbTarget paints: 0 colour, 1 mono (every ink as the grey of its level). Any other
// value paints in colour.
enum class ScreenInk : std::uint8_t { COLOUR = 0, MONO = 1 };

// Receives the Canvas's output one row span at a time. Spans stay inside the clip rectangle:
// the writer (the Canvas) keeps them there.
struct InkTarget {
    std::int32_t width = 0;                                       // pixels
    std::int32_t height = 0;                                      // pixels
    std::int32_t clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // x1, y1 exclusive

    // Blends pixels x0 .. x1 - 1 of row y; coverage[i] (0..4096) belongs to pixel x0 + i and
    // strength (0..1) scales the whole span.
    virtual void span(int y, int x0, int x1, const std::uint16_t* coverage, std::uint8_t ink, float strength) = 0;

protected:
    InkTarget() = default;
    InkTarget(const InkTarget&) = default;
    InkTarget& operator=(const InkTarget&) = default;
    ~InkTarget() = default;  // targets live on the stack and are never deleted through the base
};

// Colour or mono into a caller's buffer of 4 bytes per pixel (R, G, B, the fourth never written).
// Trusts the writer to keep spans within the clip.
struct RgbTarget final : InkTarget {
    std::uint8_t* pixels = nullptr;
    std::int32_t stride = 0;  // bytes per row
    ScreenInk screenInk = ScreenInk::COLOUR;
    std::uint8_t highlightMask = 0;  // bit k set: knob ink k + 1 paints as the highlight ink 5

    RgbTarget() = default;
    // Clip = the whole buffer.
    RgbTarget(std::uint8_t* rgba, int widthPixels, int heightPixels, int strideBytes, ScreenInk ink,
              std::uint8_t highlight = 0);

    void span(int y, int x0, int x1, const std::uint16_t* coverage, std::uint8_t ink, float strength) override;
};

// Into the 4-bit grey Surface; clips to the Surface's clip rectangle itself.
struct GrayTarget final : InkTarget {
    Surface* surface = nullptr;

    GrayTarget() = default;
    // Copies the Surface's size and clip.
    explicit GrayTarget(Surface& s);

    void span(int y, int x0, int x1, const std::uint16_t* coverage, std::uint8_t ink, float strength) override;
};

// Ink number as drawn: above 8 counts as 8.
constexpr std::uint8_t drawnInk(std::uint8_t ink) { return ink > 8 ? 8 : ink; }

}  // namespace kelvo::display
