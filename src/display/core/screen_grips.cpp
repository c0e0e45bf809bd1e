// Hit tests and drag values of the SAMPLER's screen handles, in full-screen picture units.
#include <algorithm>
#include <cmath>

#include "display/core/display.h"
#include "display/pages/page_insets.h"
#include "display/pictures/sample_view.h"

namespace kelvo::display {
namespace {

// Finds the handle under a point and turns a drag position into that handle's value. gripAt and
// gripValue both check available, map the point with toPicture and read the shown track through
// regionOf, so they agree on coordinates. gripValue takes the grip as given and does not test the
// distance to it, so a drag can run past the handle.
struct Region {
    float S, L, F, E;
    bool loopMode;
    // The sign lets one formula, S + d * len * part, serve regions whose end lies left of their
    // start.
    float d() const { return E < S ? -1.0f : 1.0f; }
    float len() const { return std::fabs(E - S); }
    bool loopActive() const { return L > 0.0005f && loopMode; }
};

float unitValue(float v) { return std::isfinite(v) && v > 0 ? std::min(v, 1.0f) : 0.0f; }

Region regionOf(const Track& t) {
    return {unitValue(t.engineParams[0]), unitValue(t.engineParams[1]), unitValue(t.engineParams[2]),
            unitValue(t.engineParams[3]), t.sampleMode == 1};
}

// Maps 0..1 to columns 12..468, so 0.5 gives 240; gripValue inverts it with (px - 12) / 456.
float columnOf(float v) { return 12 + 456 * v; }

bool available(const State& s, int width, int height) {
    if (width < 8 || height < 4 || s.compose || s.arrange) return false;
    if (s.page > 5 || (s.page == kPageFx && !s.fx)) return false;
    if (shownIsDrums(s)) return false;
    const Track& t = shownTrack(s);
    if (t.scene >= 1 && t.scene <= 17) return false;
    return t.engine == static_cast<std::uint8_t>(SynthKind::SAMPLER);
}

// Undoes two nested fits: the 480 x 240 screen centred in the window, then the content box centred
// in a 472 x 198 area inset by 4. A 960 x 600 window gives sc = 2, ox = 0 and oy = 60.
bool toPicture(const State& s, int width, int height, float x, float y, float& px, float& py) {
    const float sc = std::min(width / 480.0f, height / 240.0f);
    const float ox = (width - 480 * sc) / 2, oy = (height - 240 * sc) / 2;
    const visuals::Box b = visuals::contentBox(s, pictureKind(shownTrack(s)));
    const float bw = std::isfinite(b.width) ? std::max(b.width, 1.0f) : 1.0f;
    const float bh = std::isfinite(b.height) ? std::max(b.height, 1.0f) : 1.0f;
    const float bx = std::isfinite(b.x) ? b.x : 0.0f, by = std::isfinite(b.y) ? b.y : 0.0f;
    const float z = std::min(198 / bh, 472 / bw);
    const float zx = (472 - bw * z) / 2 + 4 - bx * z;
    const float zy = (198 - bh * z) / 2 + 4 - by * z;
    px = (x - ox - sc * zx) / (z * sc);
    py = (y - oy - sc * zy) / (z * sc);
    return std::isfinite(px) && std::isfinite(py);
}

float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float l2 = dx * dx + dy * dy;
    float t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Clamped to at most 1, with a value that is not a number or below 0 taken as 0.
float fraction(float v) { return std::isfinite(v) && v > 0 ? std::min(v, 1.0f) : 0.0f; }

}  // namespace

ScreenGrip Display::gripAt(const State& s, int width, int height, float x, float y) const {
    if (!available(s, width, height)) return ScreenGrip::None;
    float px, py;
    if (!toPicture(s, width, height, x, y, px, py)) return ScreenGrip::None;
    // An active recording replaces the waveform handles: only the threshold strip can be hit.
    if (s.recordView && s.recordView->active)
        return px >= 439 && px <= 467 && py >= 59 && py <= 191 ? ScreenGrip::Threshold : ScreenGrip::None;
    if (!s.sampleView || s.sampleView->status != 2) return ScreenGrip::None;
    if (px < 5 || px > 475 || py < 33 || py > 199) return ScreenGrip::None;
    const Region r = regionOf(shownTrack(s));
    const float d = r.d(), len = r.len();
    const float xS = columnOf(r.S), xE = columnOf(r.E);
    const float dS = std::fabs(px - xS), dE = std::fabs(px - xE);
    float best = std::min({dE, dS, 7.0f});
    // Handles reach 7 units, and End wins a tie with Start.
    ScreenGrip grip = dE <= std::min(dS, 7.0f) ? ScreenGrip::End : (dS <= 7 ? ScreenGrip::Start : ScreenGrip::None);
    if (r.L > 0.0005f) {
        const float loopX = columnOf(std::clamp(r.S + d * len * r.L, 0.0f, 1.0f));
        const float dist = std::fabs(px - loopX);
        if (dist <= best) {
            grip = ScreenGrip::Loop;
            best = dist;
        }
    } else if (dS <= 7 && dS <= best && py > 116 && d * (px - xS) >= 0) {
        grip = ScreenGrip::Loop;
        best = dS;
    }
    const float Fh = r.F / 2;
    float fade;
    if (r.loopActive()) {
        // The fade takes at most half of the part outside the loop and is no longer than the loop.
        // With S = 0, E = 1, L = 0.5 and F = 1 it is 0.25, starting at column 354.
        const float rest = len * (1 - r.L);
        fade = std::min({Fh * rest, rest / 2, r.L * len});
    } else {
        fade = Fh * len;
    }
    const float e = r.E - d * fade;
    const float xF = std::isfinite(e) && e >= 0 ? columnOf(e) : 12.0f;
    if (py < 116) {
        // A visible fade is hit near its start column or its slanted line, if no other handle is
        // nearer. A fade of no length is hit just outside End instead.
        if (std::fabs(xE - xF) > 0.05f) {
            if (best >= std::min(std::fabs(px - xF), segmentDistance(px, py, xF, 49, xE, 183))) return ScreenGrip::Fade;
        } else if (dE <= 7 && dE <= best && d * (px - xE) <= 0) {
            return ScreenGrip::Fade;
        }
    }
    return grip;
}

float Display::gripValue(const State& s, ScreenGrip grip, int width, int height, float x, float y) const {
    if (!available(s, width, height)) return 0;
    float px, py;
    if (!toPicture(s, width, height, x, y, px, py)) return 0;
    const Region r = regionOf(shownTrack(s));
    const float a = fraction((px - 12) / 456);
    const float d = r.d(), len = r.len();
    switch (grip) {
        case ScreenGrip::Start:
        case ScreenGrip::End: return a;
        // Inverse of the loop column: S = 0.8, E = 0.2 and a = 0.5 give -0.3 * -1 / 0.6 = 0.5. The
        // length test avoids dividing by nearly zero.
        case ScreenGrip::Loop: return len > 0.0001f ? fraction((a - r.S) * d / len) : 0.0f;
        case ScreenGrip::Fade: {
            const float span = r.loopActive() ? len * (1 - r.L) : len;
            // Divided by half the span because a full fade covers only half of it.
            return span > 0.0001f ? fraction((r.E - a) * d / (span / 2)) : 0.0f;
        }
        case ScreenGrip::Threshold:
            if (py > 185) return -90;
            // Row 182 gives -60, row 125 gives -30 and row 68 gives 0; rows below 185 jump to -90.
            return std::clamp(((182 - py) / 114 - 1) * 60, -60.0f, 0.0f);
        default: return 0;
    }
}

}  // namespace kelvo::display
