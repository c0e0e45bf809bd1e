// The screen faces' descriptors and text measuring; the glyph tables live in fonts_*.cpp.
#include "display/core/fonts.h"

#include <algorithm>
#include <limits>

namespace kelvo::display {

namespace typeface {
// Describes the eight screen faces, measures text in 1x faces and pairs each 1x face with its 2x
// one. Layout is meant for the 1x faces: the 2x ones have zero advances, so textWidth gives 0 for
// them.
const Face header{.glyphs = headerGlyphs, .coverage = headerCoverage, .size = 10, .lineHeight = 15, .third = 5};
const Face small{.glyphs = smallGlyphs, .coverage = smallCoverage, .size = 8, .lineHeight = 12, .third = 4};
const Face value{.glyphs = valueGlyphs, .coverage = valueCoverage, .size = 16, .lineHeight = 23, .third = 7};
const Face large{.glyphs = largeGlyphs, .coverage = largeCoverage, .size = 26, .lineHeight = 37, .third = 11};
}  // namespace typeface

namespace typeface2x {
const Face header{.glyphs = headerGlyphs, .coverage = headerCoverage, .size = 20, .lineHeight = 29, .third = 9};
const Face small{.glyphs = smallGlyphs, .coverage = smallCoverage, .size = 16, .lineHeight = 23, .third = 7};
const Face value{.glyphs = valueGlyphs, .coverage = valueCoverage, .size = 32, .lineHeight = 45, .third = 14};
const Face large{.glyphs = largeGlyphs, .coverage = largeCoverage, .size = 52, .lineHeight = 73, .third = 22};
}  // namespace typeface2x

int textWidth(const Face& face, std::string_view text) {
    // Quarter pixels are summed first and rounded once, half up, so no error builds up per
    // character: advances of 21, 21 and 21 make 63, and (63 + 2) / 4 is 16. The 64-bit sum is
    // capped before it is narrowed to int.
    long long quarters = 0;
    for (char c : text) quarters += advanceOf(face, static_cast<unsigned char>(c));
    return static_cast<int>(std::min<long long>((quarters + 2) / 4, std::numeric_limits<int>::max()));
}

// Matches by address, not by content, so a copy of a 1x face gets null.
const Face* face2x(const Face& face) {
    if (&face == &typeface::small) return &typeface2x::small;
    if (&face == &typeface::header) return &typeface2x::header;
    if (&face == &typeface::value) return &typeface2x::value;
    if (&face == &typeface::large) return &typeface2x::large;
    return nullptr;
}

}  // namespace kelvo::display
