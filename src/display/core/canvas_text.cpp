// Canvas text: the screen faces drawn as coverage spans at any canvas scale.
#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"

namespace kelvo::display {

namespace {

constexpr int kWidestGlyph = 192;  // pixels; wider bitmaps are skipped (never in our faces)

// What choose settles on: the face that supplies the bitmaps, its family index 0..3, and whether
// that face is the 2x one, whose advances come from the 1x face.
struct Choice {
    const Face* face;
    int family;
    bool doubled;
};

constexpr int kFamilyCount = 4;

// Family of a face: 0 small, 1 header, 2 value, 3 large, -1 none of ours.
int familyOf(const Face& face) {
    // Compared by address, so a copy of a screen face counts as none of ours.
    const Face* ones[kFamilyCount] = {&typeface::small, &typeface::header, &typeface::value, &typeface::large};
    const Face* twos[kFamilyCount] = {&typeface2x::small, &typeface2x::header, &typeface2x::value, &typeface2x::large};
    for (int f = 0; f < kFamilyCount; ++f)
        if (&face == ones[f] || &face == twos[f]) return f;
    return -1;
}

// Indexes without a check, so the family must be 0..3. choose guarantees that through best / 2,
// whereas familyOf can return -1.
const Face& oneX(int family) {
    const Face* ones[kFamilyCount] = {&typeface::small, &typeface::header, &typeface::value, &typeface::large};
    return *ones[family];
}

Choice choose(const Face& face, float scale) {
    // Each family sits as a 1x, 2x pair: i / 2 is the family and the low bit of i tells 2x.
    const Face* order[8] = {&typeface::small, &typeface2x::small, &typeface::header, &typeface2x::header,
                            &typeface::value, &typeface2x::value, &typeface::large,  &typeface2x::large};
    const int wanted = familyOf(face);
    const float s = scale * static_cast<float>(face.size);
    int best = 0;
    float bestCost = 0.0f;
    for (int i = 0; i < 8; ++i) {
        // A face of size 10 at scale 1.5 wants 15 px: its own family at 16 px costs 1, another
        // family at 15 px costs 0.75 and wins. For a foreign face wanted is -1, so every candidate
        // pays the 0.75 and size alone decides.
        const float cost = std::fabs(static_cast<float>(order[i]->size) - s) + (i / 2 == wanted ? 0.0f : 0.75f);
        // The strict comparison keeps the earlier face on a tie. With a NaN scale no later cost
        // compares lower, so entry 0 stays.
        if (i == 0 || cost < bestCost) {
            best = i;
            bestCost = cost;
        }
    }
    return Choice{order[best], best / 2, (best & 1) != 0};
}

// The string's advance in quarter pixels of the chosen face (doubled for a 2x face).
long long quarters(const Choice& choice, const char* string) {
    const Face& advances = oneX(choice.family);
    long long sum = 0;
    // The cast keeps bytes above 127 from turning negative where char is signed.
    for (const char* p = string; *p != '\0'; ++p) sum += advanceOf(advances, static_cast<unsigned char>(*p));
    return choice.doubled ? 2 * sum : sum;
}

}  // namespace

const Face& canvasFace(const Face& face, float scale, bool& doubled) {
    const Choice c = choose(face, scale);
    doubled = c.doubled;
    return *c.face;
}

float Canvas::textWidth(const Face& face, const char* string) const {
    if (string == nullptr || *string == '\0') return 0.0f;
    const Choice c = choose(face, scale);
    // Dividing by 4 turns quarters into pixels, dividing by scale turns pixels into picture units:
    // 200 quarters at scale 2 are 50 px, or 25 units. A zero scale gives infinity or NaN, which
    // becomes width 0.
    const float w = static_cast<float>(quarters(c, string)) / 4.0f / scale;
    return std::isfinite(w) ? w : 0.0f;
}

void Canvas::text(const Face& face, const char* string, std::uint8_t ink, int align, float x, float y, float alpha) {
    // Written as a negated test so that a NaN alpha is rejected too.
    if (string == nullptr || *string == '\0' || !(alpha > 0.002f) || target == nullptr) return;
    const Choice c = choose(face, scale);
    // Alignment shifts x while it is still in picture units, the unit textWidth returns. textWidth
    // picks its face from the same arguments, so the shift matches what is drawn.
    if (align == 1) x -= textWidth(face, string) / 2.0f;
    else if (align != 0) x -= textWidth(face, string);
    const double X = static_cast<double>(x) * scale + offsetX, Y = static_cast<double>(y) * scale + offsetY;
    // The bound also keeps the rounded positions below well within int.
    if (!std::isfinite(X) || !std::isfinite(Y) || std::fabs(X) > 1000000.0 || std::fabs(Y) > 1000000.0) return;
    const int cx0 = std::max(target->clipX0, 0), cx1 = std::min(target->clipX1, target->width);
    const int cy0 = std::max(target->clipY0, 0), cy1 = std::min(target->clipY1, target->height);
    if (cx1 <= cx0 || cy1 <= cy0) return;
    const float strength = alpha < 1.0f ? alpha : 1.0f;
    const Face& advances = oneX(c.family);
    // The baseline row, rounded once so the whole string shares it. Y 10.4 with a 16 px face gives
    // 26, and a glyph whose top is 12 starts at row 14.
    const int rowBase = static_cast<int>(std::lround(Y)) + c.face->size;
    // Holds one clipped glyph row; the width test below keeps to - from within it.
    std::uint16_t row[kWidestGlyph];
    // Kept exact and rounded afresh for each glyph, so errors don't add up: from X 0, advances of
    // 25 quarters put pens at columns 0, 6 and 13.
    long long pen = 0;  // quarter pixels
    for (const char* p = string; *p != '\0'; ++p) {
        const auto ch = static_cast<unsigned char>(*p);
        const Glyph& g = c.face->glyphs[glyphIndex(ch)];
        const long long step = advanceOf(advances, ch) * (c.doubled ? 2LL : 1LL);
        const double penX = X + static_cast<double>(pen) / 4.0;
        // Moved on before the skips below, so a glyph that isn't drawn still takes its space.
        pen += step;
        if (g.width == 0 || g.width > kWidestGlyph || penX > 2000000.0) continue;
        const long long left = std::lround(penX) + g.xOffset;
        const long long from = std::max<long long>(left, cx0), to = std::min<long long>(left + g.width, cx1);
        if (to <= from) continue;
        for (int j = 0; j < g.height; ++j) {
            const int ty = rowBase - g.top + j;
            if (ty < cy0 || ty >= cy1) continue;
            bool any = false;
            for (long long tx = from; tx < to; ++tx) {
                // Pixels are packed two to a byte, high half first, with no padding between rows:
                // n = 5 is the low half of byte 2. Measured from left, not from, so clipping
                // doesn't shift the bitmap.
                const std::uint32_t n = g.offset + static_cast<std::uint32_t>(j * g.width + (tx - left));
                const int v = (c.face->coverage[n >> 1] >> ((n & 1) ? 0 : 4)) & 15;
                // Stretches 0..15 to 0..4095, exactly 273 per level.
                row[tx - from] = static_cast<std::uint16_t>(v * 4095 / 15);
                any = any || v != 0;
            }
            if (any) target->span(ty, static_cast<int>(from), static_cast<int>(to), row, ink, strength);
        }
    }
}

}  // namespace kelvo::display
