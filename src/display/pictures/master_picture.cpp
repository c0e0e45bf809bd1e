// The master chain picture.
#include "display/pictures/master_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/core/canvas.h"
#include "display/pages/page_toolkit.h"

namespace kelvo::display::visuals {
namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
// Registry ids of the fifteen values, in value order.
constexpr std::uint16_t kIds[kMasterValues] = {3, 28, 29, 31, 30, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55};

float usable(float v) { return std::isfinite(v) ? v : 0.0f; }

struct Look {
    std::uint8_t ink = 6;
    float alpha = 0.3f;  // F x C
    bool focused = false;
};

// Takes the index of a value, not its mark. A mark of 0..3 says which pin holds the value, and
// anything higher means unpinned: ink 6 at 0.3. Mark 2 with bit 2 of the mask set gives ink 3 at
// full alpha, or 0.35 while another pin has the focus.
Look lookOf(const MasterFrame& f, int j) {
    Look l;
    const std::uint8_t a = f.marks[j];
    const bool anyFocus = f.focus <= 3;
    const float F = !anyFocus || (a <= 3 && a == f.focus) ? 1.0f : 0.35f;
    float C = 0.3f;
    if (a <= 3) {
        // The shift is only valid because a is at most 3 here; shifting by the unpinned mark 255
        // would be undefined.
        const bool coloured = f.colourMask >> a & 1;
        l.ink = coloured ? static_cast<std::uint8_t>(a + 1) : 6;
        C = coloured ? 1.0f : 0.55f;
        l.focused = anyFocus && a == f.focus;
    }
    l.alpha = F * C;
    return l;
}

struct Sizes {
    float b, e0, M, Q;
};

// These sizes are shared by the painters so that their parts meet: b is the lens's half width, e0
// the ceiling's distance from the middle line, M the strands' gain and Q their narrowing.
Sizes sizesOf(const MasterFrame& f) {
    const float a = f.values[1] >= 0 ? std::min(f.values[1], 1.0f) : 0.0f;  // NaN fails the test
    const float squeeze = clampOr(f.squeeze, 0, 1, 0);
    Sizes s;
    s.b = 10 * squeeze + 3 + 26 * a;
    // At 0.5 the formula gives 70 * 0.5 - 12 = 23, the same as the fixed branch, so nothing jumps.
    // Since e0 is at least 23, the bounds 2 - e0 and e0 - 2 in drawMasterStrands stay in order.
    s.e0 = f.values[4] >= 0.5f ? 70 * std::min(f.values[4], 1.0f) - 12 : 23.0f;
    s.M = f.values[0] >= 0 ? 0.55f + 0.75f * std::min(f.values[0], 1.0f) : 0.55f;
    // The root makes the narrowing act early: a value of 0.25 already brings Q down to 0.55, and 1
    // leaves 0.1.
    s.Q = f.values[1] >= 0 ? 1 - 0.9f * std::sqrt(std::min(f.values[1], 1.0f)) : 1.0f;
    return s;
}

float peakOf(const MasterFrame& f) { return clampOr(f.peak, 0, 4, 0); }
float squeezeOf(const MasterFrame& f) { return clampOr(f.squeeze, 0, 1, 0); }
// The phase modulo 5 turns keeps the sines accurate over long runs and leaves every band's
// phase (1 + 0.4 i turns per turn) where it was.
float phaseOf(const MasterFrame& f) {
    const float p = usable(f.phase);
    // The result is never negative: 12 becomes 2 and -1 becomes 4. The saturation wave makes 3
    // turns per turn, so it fits the wrap too. A new rate must also come to whole turns over 5, or
    // its wave would jump here.
    return p - 5 * std::floor(p / 5);
}

}  // namespace

// Gives each value the place of its pin, 0 to 3, or 255 if it has none. Without a project or own
// pins the defaults of MasterFrame apply.
std::array<std::uint8_t, kMasterValues> masterMarks(const Project* project) {
    const MasterFrame defaults;
    if (!project || project->busPins[2].ownPins == 0) return defaults.marks;
    std::array<std::uint8_t, kMasterValues> marks;
    marks.fill(255);
    const Project::BusPins& row = project->busPins[2];
    const int n = std::min<int>(row.pinCount, kMaxPins);
    std::uint8_t next = 0;
    // Only a pin that matches a still unmarked value uses up a mark. Pins 29, 3, 29, 46 give marks
    // 0, 1 and 2 to values 2, 0 and 5; the repeated 29 is skipped.
    for (int i = 0; i < n && next < 4; ++i)
        for (int j = 0; j < kMasterValues; ++j)
            if (row.pins[i] == kIds[j] && marks[j] == 255) {
                marks[j] = next++;
                break;
            }
    return marks;
}

void drawMasterRelease(Canvas& c, const MasterFrame& f) {
    const Look look = lookOf(f, 2);
    const float r = clampOr(f.values[2], 0, 1, 0);
    const float width = look.focused ? 1.8f : 1.0f;
    for (int s = -1; s <= 1; s += 2) {
        float p[2 * 96];
        for (int i = 0; i < 96; ++i) {
            const float t = i / 95.0f;
            // E is 0 at both ends, so the spring starts and ends exactly at x 196 however strongly
            // it swings between.
            const float E = smoothstep(std::min(t / 0.08f, 1.0f)) * smoothstep((1 - t) / 0.08f);
            p[2 * i] = 196 + std::sin(kTwoPi * (7 * r + 3) * t) * (2.5f * r + 3) * E;
            // For s = -1 this runs from 33 up to 8 and for s = 1 from 207 down to 232, meeting the
            // end bars drawn below.
            p[2 * i + 1] = 120 + 87.0f * s + 25.0f * s * t;
        }
        c.stroke(p, 96, look.ink, false, width, look.alpha, 0, 0, 0);
        const float yEnd = s < 0 ? 8.0f : 232.0f;
        strokeLine(c, 187, yEnd, 205, yEnd, look.ink, width, look.alpha * (look.focused ? 1.0f : 0.55f));
    }
}

void drawMasterEq(Canvas& c, const MasterFrame& f) {
    const Sizes z = sizesOf(f);
    // Lx is the length of a wave that starts at 16 and stops 2 before the lens, so the waves
    // shorten as the lens widens.
    const float Lx = 196 - z.b - 2 - 16, peak = peakOf(f), phase = phaseOf(f);
    for (int i = 0; i < 10; ++i) {
        const Look look = lookOf(f, 5 + i);
        const float g = clampOr(f.values[5 + i], -12, 12, 0);
        // Band 0 lies lowest at 189.75 and band 9 highest at 50.25.
        const float yi = 120 + (4.5f - i) * 15.5f;
        // Band 9 has about 37.6 waves, which leaves little more than four of the 160 points for
        // each. A steeper growth would need more points.
        const float waves = 1.6f * std::pow(1.42f, static_cast<float>(i));
        const float phi = kTwoPi * (1 + 0.4f * i) * phase;
        // A gain of 12 swings by 5.8. Below about -3.1 the floor of 0.5 takes over; without it a
        // deep cut would flatten the wave and then turn it over.
        const float swing = std::max(0.35f * g + 1.6f, 0.5f);
        float p[2 * 160];
        for (int k = 0; k < 160; ++k) {
            const float t = k / 159.0f;
            p[2 * k] = 16 + t * Lx;
            p[2 * k + 1] = yi + std::sin(kTwoPi * waves * t - phi) * swing;
        }
        const float width = (g > 0 ? 0.8f + 0.08f * g : 0.8f) + (look.focused ? 0.8f : 0.0f);
        // Both branches meet at 1 for a gain of 0; a cut of -12 dims to 0.7. A boost goes up to
        // 1.72, which shows only on looks dimmed below full alpha because the next line caps it.
        const float B = g < 0 ? (g / 12 + 1) * 0.3f + 0.7f : 1 + 0.06f * g;
        const float alpha = std::min(B * look.alpha, 1.0f);
        if (g < -0.5f) c.stroke(p, 160, look.ink, false, width, alpha, 2, 3, 0);
        else c.stroke(p, 160, look.ink, false, width, alpha, 0, 0, 0);
        if (peak > 0) {
            // The band's gain shifts the peak on a scale of 36 dB. At peak 1 a gain of 0 gives
            // about 0.91, -12 about 0.58, and +12 is capped at 1.
            const float v =
                std::min(20 * std::log10(std::max(0.7f * std::pow(10.0f, g / 20), 0.0001f)) / 36 + peak, 1.0f);
            if (v > 0.01f && 0.45f * v > 0.002f) c.stroke(p, 160, 5, false, 1.4f, 0.45f * v, 0, 0, 0);
        }
    }
}

void drawMasterStrands(Canvas& c, const MasterFrame& f) {
    const Sizes z = sizesOf(f);
    const Look look = lookOf(f, 0), clip = lookOf(f, 4);
    const float peak = peakOf(f), squeeze = squeezeOf(f);
    const float x0 = 196 + z.b + 2;
    for (int i = 0; i < 10; ++i) {
        const float ti = (4.5f - i) * 15.5f;
        const float l = (0.25f * peak + 1) * z.M * (1 - 0.35f * squeeze) * ti * z.Q;
        // l is where the strand would run and o where the ceiling lets it. With values 0 and 1 at
        // zero, no peak and no squeeze, the outermost strand wants 69.75 * 0.55 = 38.4 but is held
        // at 21 when e0 is 23, and gets a dot where it is stopped.
        const float o = std::clamp(l, 2 - z.e0, z.e0 - 2);
        float p[2 * 62];
        const int n = bezier(c, p, 60, x0, 120 + ti, 266, 120 + ti * (0.8f * z.Q + 0.2f), 334, 120 + o, 404, 120 + o);
        // One more point carries the curve straight on to 474. The array holds 62 points, so a
        // finer curve needs a larger one.
        p[2 * n] = 474;
        p[2 * n + 1] = 120 + o;
        c.stroke(p, n + 1, look.ink, false, look.focused ? 1.6f : 0.8f, std::min(1.5f * look.alpha, 1.0f), 0, 0, 0);
        if (0.55f * peak > 0.01f) c.stroke(p, n + 1, 5, false, 1.3f, 0.55f * peak, 0, 0, 0);
        if (std::fabs(l - o) > 0.5f) dot(c, 404, 120 + o, 1.3f, clip.ink, 0.9f * clip.alpha);
    }
}

void drawMasterSaturation(Canvas& c, const MasterFrame& f) {
    const float a = clampOr(f.values[3], 0, 1, 0);
    // An unpinned value near zero draws nothing, but a pinned one stays visible at 0.45 of its
    // look even at zero.
    if (a < 0.005f && f.marks[3] > 3) return;
    const Look look = lookOf(f, 3);
    const Sizes z = sizesOf(f);
    const float peak = peakOf(f), squeeze = squeezeOf(f), phase = phaseOf(f);
    // This repeats the strands' gain for an offset of 84, the lens's half height, so the lines
    // close in together with the strands.
    const float env = std::min(z.e0, (0.25f * peak + 1) * z.M * (1 - 0.35f * squeeze) * z.Q * 84);
    const float xs = 196 + z.b + 10;
    const float alpha = (0.55f * std::sqrt(a) + 0.45f) * look.alpha;
    if (!(alpha > 0.002f)) return;
    float upper[2 * 96], lower[2 * 96];
    for (int k = 0; k < 96; ++k) {
        const float u = k / 95.0f;
        const float x = xs + u * (398 - xs);
        // The distance from the middle goes from 89 + 6 * a beside the lens to env + 5 + 6 * a at
        // x 398. The last sine is 0 at both ends, so the ripple leaves them in place.
        const float d = 6 * a + smoothstep(u) * (env - 84) + 89 +
                        std::sin(kTwoPi * (10 * a + 5) * u + 3 * kTwoPi * phase) * (5 * a + 1.5f) *
                            std::sin(std::numbers::pi_v<float> * u);
        upper[2 * k] = lower[2 * k] = x;
        upper[2 * k + 1] = 120 - d;
        lower[2 * k + 1] = 120 + d;
    }
    const float width = look.focused ? 1.8f : 1.0f;
    c.stroke(upper, 96, look.ink, false, width, alpha, 0, 0, 0);
    c.stroke(lower, 96, look.ink, false, width, alpha, 0, 0, 0);
}

void drawMasterLens(Canvas& c, const MasterFrame& f) {
    const Look look = lookOf(f, 1);
    const Sizes z = sizesOf(f);
    float p[2 * 100];
    for (int k = 0; k < 50; ++k) {
        const float y = 36 + 168.0f * k / 49;
        // w is 1 at the middle and 0 at y 36 and 204, which gives the lens pointed tips. The right
        // side is written backwards from point 99 so that the outline closes without crossing.
        const float w = 1 - ((y - 120) / 84) * ((y - 120) / 84);
        p[2 * k] = 196 - z.b * w;
        p[2 * k + 1] = y;
        p[2 * (99 - k)] = 196 + z.b * w;
        p[2 * (99 - k) + 1] = y;
    }
    c.fill(p, 100, look.ink, 0.12f * look.alpha);
    c.stroke(p, 100, look.ink, true, look.focused ? 3.0f : 2.2f, look.alpha, 0, 0, 0);
    const float squeeze = squeezeOf(f);
    if (squeeze > 0.01f) {
        c.stroke(p, 100, 5, true, 3.5f, 0.45f * squeeze, 0, 0, 0);
        c.stroke(p, 100, 5, true, 7, 0.08f * squeeze, 0, 0, 0);
    }
}

void drawMasterCeiling(Canvas& c, const MasterFrame& f) {
    const Look look = lookOf(f, 4);
    const Sizes z = sizesOf(f);
    const float limit = clampOr(f.limit, 0, 1, 0);
    for (int s = -1; s <= 1; s += 2) {
        // The strands stop 2 short of this line, so they don't run into it. With e0 at 23 the two
        // lines lie at 97 and 143.
        const float y = 120 + s * z.e0;
        strokeLine(c, 404, y, 474, y, look.ink, look.focused ? 3.4f : 2.6f, look.alpha);
        strokeLine(c, 404, y, 404, y + 8.0f * s, look.ink, look.focused ? 2.2f : 1.4f, look.alpha);
        if (limit > 0.01f) {
            strokeLine(c, 404, y, 474, y, 5, 3.2f, 0.6f * limit);
            strokeLine(c, 404, y, 474, y, 5, 7, 0.1f * limit);
        }
    }
}

// Later painters cover earlier ones: the lens lies over the waves and strands, and the ceiling
// lies over the strands it holds back.
void drawMaster(Canvas& c, const MasterFrame& f) {
    drawMasterRelease(c, f);
    drawMasterEq(c, f);
    drawMasterStrands(c, f);
    drawMasterSaturation(c, f);
    drawMasterLens(c, f);
    drawMasterCeiling(c, f);
}

}  // namespace kelvo::display::visuals
