// The screen's bitmap fonts: four faces of 95 glyphs (characters 32..126) at 1x and at 2x.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvo::display {

inline constexpr int kGlyphCount = 95;  // character codes 32 .. 126

// One character's bitmap: width x height coverage nibbles, row by row, from `offset` in the
// face's coverage data (nibble i in byte i / 2, even i in the high nibble; v means v / 15).
struct Glyph {
    std::uint32_t offset;  // first nibble
    std::uint8_t width;    // columns
    std::uint8_t height;   // rows; 0 draws nothing (the space)
    std::int8_t xOffset;   // columns from the pen to the glyph's left column
    std::int8_t top;       // rows from the glyph's top row up to the baseline
    std::uint8_t advance;  // pen advance in quarter pixels; 0 in the 2x faces
    std::uint8_t pad[3];
};
static_assert(sizeof(Glyph) == 12);

struct Face {
    const Glyph* glyphs;  // kGlyphCount records in code order
    const std::uint8_t* coverage;
    std::uint8_t size;        // pixels from a text's top to its baseline
    std::uint8_t lineHeight;  // pixels
    std::uint8_t third;       // descent below the baseline, pixels; nothing here reads it
};

namespace typeface {
extern const Glyph smallGlyphs[kGlyphCount], headerGlyphs[kGlyphCount], valueGlyphs[kGlyphCount],
    largeGlyphs[kGlyphCount];
extern const std::uint8_t smallCoverage[], headerCoverage[], valueCoverage[], largeCoverage[];
extern const std::uint32_t smallNibbles, headerNibbles, valueNibbles, largeNibbles;  // sizes of the coverage data
extern const Face header, small, value, large;
}  // namespace typeface

namespace typeface2x {
extern const Glyph smallGlyphs[kGlyphCount], headerGlyphs[kGlyphCount], valueGlyphs[kGlyphCount],
    largeGlyphs[kGlyphCount];
extern const std::uint8_t smallCoverage[], headerCoverage[], valueCoverage[], largeCoverage[];
extern const std::uint32_t smallNibbles, headerNibbles, valueNibbles, largeNibbles;  // sizes of the coverage data
extern const Face header, small, value, large;
}  // namespace typeface2x

// The glyph a byte draws with: codes 32..126 their own, every other byte the glyph of "?".
inline int glyphIndex(unsigned char c) { return (c >= 32 && c <= 126) ? c - 32 : '?' - 32; }

// Pen advance of one byte in quarter pixels (the face's own table; 0 in a 2x face).
inline int advanceOf(const Face& face, unsigned char c) { return face.glyphs[glyphIndex(c)].advance; }

// Width in whole pixels of a text laid out in a 1x face: (sum of advances + 2) / 4.
int textWidth(const Face& face, std::string_view text);

// The 2x face paired with a 1x face, or null for anything else.
const Face* face2x(const Face& face);

}  // namespace kelvo::display
