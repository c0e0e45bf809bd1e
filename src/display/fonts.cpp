// The screen faces' descriptors and text measuring; the glyph tables live in fonts_*.cpp.
#include "display/fonts.h"

namespace kelvo::display {

namespace typeface {
const Glyph smallGlyphs[kGlyphCount] = {}, headerGlyphs[kGlyphCount] = {}, valueGlyphs[kGlyphCount] = {},
            largeGlyphs[kGlyphCount] = {};
const std::uint8_t smallCoverage[1] = {}, headerCoverage[1] = {}, valueCoverage[1] = {}, largeCoverage[1] = {};
const Face header{headerGlyphs, headerCoverage, 10, 15, 5};
const Face small{smallGlyphs, smallCoverage, 8, 12, 4};
const Face value{valueGlyphs, valueCoverage, 16, 23, 7};
const Face large{largeGlyphs, largeCoverage, 26, 37, 11};
}  // namespace typeface

namespace typeface2x {
const Glyph smallGlyphs[kGlyphCount] = {}, headerGlyphs[kGlyphCount] = {}, valueGlyphs[kGlyphCount] = {},
            largeGlyphs[kGlyphCount] = {};
const std::uint8_t smallCoverage[1] = {}, headerCoverage[1] = {}, valueCoverage[1] = {}, largeCoverage[1] = {};
// These are not exact doubles of the small set: 15 becomes 29 and 5 becomes 9. Read the metrics
// from the 2x face instead of multiplying.
const Face header{headerGlyphs, headerCoverage, 20, 29, 9};
const Face small{smallGlyphs, smallCoverage, 16, 23, 7};
const Face value{valueGlyphs, valueCoverage, 32, 45, 14};
const Face large{largeGlyphs, largeCoverage, 52, 73, 22};
}  // namespace typeface2x

// Adds the advances in quarter units and rounds once at the end, so rounding errors do not build
// up per letter. A sum of 10 quarters gives 3, 9 gives 2, and empty text gives 0.
int textWidth(const Face& face, std::string_view text) {
  int quarters = 0;
  // Where char is signed, a byte of 0x80 or more would be negative without the cast.
  for (char c : text) quarters += advanceOf(face, static_cast<unsigned char>(c));
  return (quarters + 2) / 4;
}

// Matches by address, not by contents: a copied Face or one that is already 2x gives null, so
// callers have to handle null.
const Face* face2x(const Face& face) {
  if (&face == &typeface::small) return &typeface2x::small;
  if (&face == &typeface::header) return &typeface2x::header;
  if (&face == &typeface::value) return &typeface2x::value;
  if (&face == &typeface::large) return &typeface2x::large;
  return nullptr;
}

}  // namespace kelvo::display
