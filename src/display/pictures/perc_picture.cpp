// The PERC SOUND picture.
#include "display/pictures/perc_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/pictures/drum_painters.h"

namespace kelvo::display::visuals::line {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kBaseline = 156;
constexpr float kCentre = 240;

// Extents that fit each model into the picture, in local units.
struct Extent {
    float height, halfWidth;
};
// Indexed by model. drawPerc takes the smaller of 90 / height and 60 / halfWidth as its scale, so
// for the first entry 90 / 57 = 1.58 wins over 60 / 29 = 2.07.
constexpr Extent kExtents[kDrumModels] = {
    {.height = 57, .halfWidth = 29}, {.height = 75, .halfWidth = 28}, {.height = 61, .halfWidth = 25},
    {.height = 63, .halfWidth = 31}, {.height = 63, .halfWidth = 31}, {.height = 79, .halfWidth = 26},
    {.height = 58, .halfWidth = 26}, {.height = 67, .halfWidth = 30}, {.height = 61, .halfWidth = 21},
    {.height = 68, .halfWidth = 40}, {.height = 72, .halfWidth = 15}, {.height = 89, .halfWidth = 26},
    {.height = 57, .halfWidth = 18},
};
static_assert(sizeof(kExtents) / sizeof(kExtents[0]) == kDrumModels);

// The Drums picture's ring places; the stands of the hats and the cymbal are shorter here.
struct RingPlace {
    float dy, dx, radius;
};
// Indexed by model, in local units from the middle of the baseline, with negative dy upwards. The
// 0.45 in three of the entries is the standScale that drawPerc sets; change them together or the
// rings leave their drums.
constexpr RingPlace kRingPlaces[kDrumModels] = {
    {.dy = -29, .dx = 0, .radius = 31.5f},         {.dy = -42, .dx = 0, .radius = 24.5f},
    {.dy = -40, .dx = 2, .radius = 15.5f},         {.dy = -74 * 0.45f, .dx = 0, .radius = 25.5f},
    {.dy = -74 * 0.45f, .dx = 0, .radius = 25.5f}, {.dy = -37, .dx = 0, .radius = 20.5f},
    {.dy = -37, .dx = 0, .radius = 24.5f},         {.dy = -40, .dx = 0, .radius = 15.5f},
    {.dy = -41, .dx = 0, .radius = 14.5f},         {.dy = -96 * 0.45f, .dx = 0, .radius = 33.5f},
    {.dy = -44, .dx = 0, .radius = 14.5f},         {.dy = -38, .dx = 0, .radius = 19.5f},
    {.dy = -28, .dx = 0, .radius = 21.5f},
};
static_assert(sizeof(kRingPlaces) / sizeof(kRingPlaces[0]) == kDrumModels);

// Here a0 and a1 are both end angles, and span is the arc's length, used only to choose the point
// count. That is about one piece per 3 scaled units: a span of 90 at scale 1 gives 32. Long or
// non-finite spans use 192 pieces, which with the closing point fill the buffer.
void strokeArc(Canvas& canvas, float cx, float cy, float r, float a0, float a1, std::uint8_t ink, float strength,
               float span) {
    const float L = std::fabs(span) * canvas.scale / 3;
    int pieces = 192;
    if (std::isfinite(L) && L < 190) pieces = L < 2 ? 4 : static_cast<int>(L) + 2;
    float p[2 * 193];
    for (int i = 0; i <= pieces; ++i) {
        const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(pieces);
        p[2 * i] = cx + r * std::cos(a);
        p[2 * i + 1] = cy + r * std::sin(a);
    }
    canvas.stroke(p, pieces + 1, ink, false, 1.25f, strength, 0, 0, 0);
}

}  // namespace

DrumFrame::Pad percPad(const LineFrame& frame) {
    DrumFrame::Pad pad;
    // Held to the last model, since drawPerc indexes its extents with this value directly.
    pad.model = std::min<std::uint8_t>(frame.percModel, 12);
    pad.pitch = 0;
    pad.decay = 0.5f;
    pad.tone = clamp01(frame.macros[2]);
    pad.level = 1;
    // A note younger than 9 s is the hit; otherwise the youngest puff with a velocity takes over.
    // With neither, age and velocity keep the Pad's defaults.
    if (frame.noteAge < 9) {
        pad.age = clampOr(frame.noteAge, 0, 9, 9);
        pad.velocity = clamp01(frame.noteVelocity);
    } else {
        int best = -1;
        for (int i = 0; i < 4; ++i) {
            if (!(frame.puffVelocity[i] > 0)) continue;
            const float age = clampOr(frame.puffAge[i], 0, 9, 9);
            // The strict comparison lets the lower slot win when two puffs have the same age.
            if (best < 0 || age < clampOr(frame.puffAge[best], 0, 9, 9)) best = i;
        }
        if (best >= 0) {
            pad.age = clampOr(frame.puffAge[best], 0, 9, 9);
            pad.velocity = clamp01(frame.puffVelocity[best]);
        }
    }
    pad.ring = pad.peak = drumMeterLevel(frame.peak);
    pad.active = true;
    pad.drive = clamp01(frame.macros[3]);
    return pad;
}

void drawPercRings(Canvas& canvas, const DrumFrame::Pad& pad, const DrumStyle& style, float sweep, float x, float y,
                   float size) {
    const RingPlace& place = kRingPlaces[std::min<int>(pad.model, kDrumModels - 1)];
    const float cx = x + size * place.dx, cy = y + size * place.dy;
    const float w = clamp01(sweep);  // a negative sweep would divide by a negative time
    const float age = clampOr(pad.age, 0, 9, 9);
    // These are the settled values. From 1.2 s on, both exponentials have all but died away, so
    // switching to them makes no visible jump.
    float gather = 1, spread = 4;
    if (age < 1.2f) {
        // With full sweep the rings start at 0.3 of their spacing and open with a time constant of
        // 0.18 s; with no sweep o is 1 and they do not gather at all.
        const float o = 1 - 0.7f * w;
        gather = o + (1 - o) * (1 - std::exp(-age / (0.15f * w + 0.03f)));
        spread = 4 * (1 - std::exp(-age / 0.16f));
    }
    const float ring = std::isfinite(pad.ring) ? std::min(pad.ring, 1.0f) : 0.0f;
    const float lit = ring > 0 ? std::pow(ring, 0.75f) : 0.0f;
    for (int i = 0; i < 4; ++i) {
        const float fi = static_cast<float>(i);
        // Each ring lights 25 ms after the one inside it, over 30 ms, so the fourth starts at 75
        // ms.
        const float d = age < 1.2f ? smoothstep01((age - 0.025f * fi) / 0.03f) : 1.0f;
        const float t = lit * (1 - 0.18f * fi) * d;
        // The floors are 0.6, 0.48, 0.36 and 0.24, so the set stays readable in silence; the level
        // only shows where it exceeds them.
        const float v = std::min(std::max(t, 0.6f * (1 - 0.2f * fi)), 1.0f);
        // Without sweep the rings sit 3.6 apart. Full sweep widens each gap in turn, giving
        // offsets of 0, 3.6, 12.96 and 28.08 before size and gather apply.
        const float r = size * (place.radius + spread * std::min(3 * t, 1.0f) +
                                gather * (3.6f * fi + 5.76f * w * fi * (fi - 1) / 2));
        const float phi = 0.42f - 0.02f * fi;
        float c = std::asin(std::clamp((y - 2 - cy) / std::max(r, 1.0f), -1.0f, 1.0f));
        if (!std::isfinite(c)) continue;
        c = std::min(c, phi);
        if (c <= -phi) continue;
        const float span = r * (phi + c);
        strokeArc(canvas, cx, cy, r, -phi, c, style.inks[2], v, span);
        // The mirror image of the right-hand arc, ending at the same height.
        strokeArc(canvas, cx, cy, r, kPi - c, kPi + phi, style.inks[2], v, span);
    }
}

void drawPerc(Canvas& canvas, const LineFrame& frame) {
    const DrumFrame::Pad pad = percPad(frame);
    DrumStyle style;
    style.inks = {6, 1, 2, 3, 4, 4};
    style.alpha = style.glow = 1;
    style.dotScale = 1.4f;
    style.standScale = 0.45f;
    style.selected = true;
    const Extent& e = kExtents[pad.model];
    const float tone = frame.macros[0];
    float size = std::min(90 / e.height, 60 / e.halfWidth);
    // The first macro shrinks the drum as it rises: 0.5 leaves the fitted size, 0 gives 1.19 times
    // and 1 gives 0.84 times. A value that is not finite is drawn like 0.
    size *= std::isfinite(tone) ? std::exp2((0.5f - std::min(tone, 1.0f)) * 0.5f) : 1.1892071f;

    const float base[4] = {102, kBaseline, 378, kBaseline};
    canvas.stroke(base, 2, 0, false, 1, 1, 0, 0, 0);
    // Rings go first so that the drum is painted over them.
    drawPercRings(canvas, pad, style, frame.macros[1], kCentre, kBaseline, size);
    drawDrumModel(canvas, pad, style, kCentre, kBaseline, size);
    if (pad.age < 1.2f) {
        // The hit lights the ground under the drum and falls to 37% after 0.12 s.
        const float f = std::exp(-pad.age / 0.12f) * pad.velocity;
        if (f > 0.01f) {
            const float w = size * drumHalfWidth(pad.model);
            const float flash[4] = {kCentre - w, kBaseline, kCentre + w, kBaseline};
            canvas.stroke(flash, 2, 5, false, 1.5f, std::min(f, 1.0f), 0, 0, 0);
        }
    }
}

}  // namespace kelvo::display::visuals::line
