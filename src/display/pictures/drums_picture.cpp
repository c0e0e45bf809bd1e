// The Drums SOUND picture: the frame read from the State, the Pads' layout, rings, flashes and meters.
#include "display/pictures/drums_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/motion/motion.h"
#include "display/pages/page_drawer.h"
#include "display/pictures/drum_painters.h"
#include "display/pictures/line_visuals.h"
#include "engine/telemetry.h"

namespace kelvo::display::visuals::line {
namespace {

// Builds one frame of drum data from the State and paints it as a row of eight Pads. drumFrame
// starts from the shown track's settings, adds live hit data from the motion snapshot or else the
// telemetry, then lets Locks and macro values replace settings of the shown Pad. drawPads turns
// that frame into centres and sizes and runs rings, drum model, flash and meter for each Pad. The
// frame borrows its trace pointer from the telemetry, so it must be drawn while that telemetry is
// still alive.
constexpr float kPi = 3.14159265358979f;
constexpr float kBaseline = 146;
constexpr int kPitchTarget = 12;  // Lock target bytes: the automation target number plus one
constexpr int kDecayTarget = 18;

// Local units, indexed by model. drawPads sums twice these values over the eight Pads, so a wider
// entry can shrink the whole row: eight Pads of 17 total 272, which lowers the scale from 1.2 to
// about 1.19.
constexpr float kHalfWidths[kDrumModels] = {29, 21, 13, 21, 21, 17, 21, 12, 11, 29, 11, 16, 17};

// Where a model's hit rings sit above its foot, and how wide they start.
struct RingPlace {
    // Local units, multiplied by the Pad's size before use. y grows downward, so a negative dy
    // lifts the centre above the baseline.
    float dy, dx, radius;
};
constexpr RingPlace kRingPlaces[kDrumModels] = {
    {.dy = -29, .dx = 0, .radius = 31.5f}, {.dy = -42, .dx = 0, .radius = 24.5f}, {.dy = -40, .dx = 2, .radius = 15.5f},
    {.dy = -74, .dx = 0, .radius = 25.5f}, {.dy = -74, .dx = 0, .radius = 25.5f}, {.dy = -37, .dx = 0, .radius = 20.5f},
    {.dy = -37, .dx = 0, .radius = 24.5f}, {.dy = -40, .dx = 0, .radius = 15.5f}, {.dy = -41, .dx = 0, .radius = 14.5f},
    {.dy = -96, .dx = 0, .radius = 33.5f}, {.dy = -44, .dx = 0, .radius = 14.5f}, {.dy = -38, .dx = 0, .radius = 19.5f},
    {.dy = -28, .dx = 0, .radius = 21.5f},
};
static_assert(sizeof(kHalfWidths) / sizeof(kHalfWidths[0]) == kDrumModels);
static_assert(sizeof(kRingPlaces) / sizeof(kRingPlaces[0]) == kDrumModels);

// Keeps table lookups in range whatever the caller passes: model 20 reads entry 12.
int modelIndex(int model) { return std::clamp(model, 0, kDrumModels - 1); }

// Built once on first use, so drumFrame can bind a reference when the State has no telemetry. The
// pointer itself still decides whether live values are read.
const Telemetry& defaultTelemetry() {
    static const Telemetry empty{};
    return empty;
}

// Without a project the track counts as audible. Mute wins over solo, and one soloed track
// silences those that are not soloed. A NaN level fails the last comparison and counts as silent.
bool trackAudible(const State& state, const Track& track) {
    if (!state.project) return true;
    if (track.mute) return false;
    bool anySolo = false;
    for (const Track& t : state.project->tracks) anySolo = anySolo || t.solo;
    if (anySolo && !track.solo) return false;
    const float level = std::min(track.level, 1.0f);
    return level > 0;
}

// The shown Pad's Locked pitch and decay, when the screen shows the Step's values.
void applyLocks(const State& state, DrumFrame::Pad& pad, int p) {
    // Slot p of the step's notes carries the Locks for Pad p. Values scale from 0..65535, so 65535
    // gives pitch +24, 0 gives -24, and 32768 lands almost exactly on 0.
    if (!state.project || !state.lockMode) return;
    const Step step = shownStep(state);
    bool pitchDone = false, decayDone = false;
    for (const Lock& lock : step.notes[p].locks) {
        // A zero target ends the list; entries after it are not looked at.
        if (lock.target == 0) break;
        const float v = lock.value / 65535.0f;
        // The first Lock for a target wins, and the done flags make later duplicates harmless.
        if (lock.target == kPitchTarget && !pitchDone) {
            pad.pitch = std::clamp(v * 48 - 24, -24.0f, 24.0f);
            pitchDone = true;
        } else if (lock.target == kDecayTarget && !decayDone) {
            pad.decay = std::min(v, 1.0f);
            decayDone = true;
        }
    }
}

// An open arc about (cx, cy) from angle a0 to a1, with the pictures' arc resolution.
void strokeArc(Canvas& canvas, float cx, float cy, float r, float a0, float a1, std::uint8_t ink, float width,
               float strength) {
    // Roughly one piece per three scaled units of arc length: radius 31.5 over 0.84 rad at scale 1
    // gives 8.8, hence 10 pieces.
    const float L = std::fabs(r * (a1 - a0)) * canvas.scale / 3;
    int pieces = 192;
    // The finite and upper-bound tests come before the cast, because converting a NaN or huge
    // float to int is undefined. Such arcs keep 192 pieces, whose 193 points exactly fill the
    // buffer.
    if (std::isfinite(L) && L < 190) pieces = L < 2 ? 4 : static_cast<int>(L) + 2;
    float p[2 * 193];
    for (int i = 0; i <= pieces; ++i) {
        const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(pieces);
        p[2 * i] = cx + r * std::cos(a);
        p[2 * i + 1] = cy + r * std::sin(a);
    }
    canvas.stroke(p, pieces + 1, ink, false, width, strength, 0, 0, 0);
}

// The shown Pad gets its own ink for the parameter parts and steady strength. The others keep the
// default inks and are dimmer, so a hit shows in their glow.
DrumStyle padStyle(const DrumFrame::Pad& pad, bool shown) {
    DrumStyle s;
    if (shown) {
        s.inks = {6, 1, 2, 3, 4, 6};
        s.alpha = s.glow = pad.active ? 1.0f : 0.45f;
        s.selected = true;
        return s;
    }
    s.alpha = 0.5f;
    // Glow starts at 0.76 on a hit and is about 0.38 after 0.3 s. The drumFade factor brings the
    // extra part to zero by 1.2 s, so the switch to the constant 0.16 does not jump.
    s.glow = pad.age < 1.2f ? 0.16f + 0.6f * std::exp(-pad.age / 0.3f) * drumFade(pad.age) : 0.16f;
    if (!pad.active) {
        s.alpha = 0.225f;
        s.glow *= 0.45f;
    }
    return s;
}

}  // namespace

float drumHalfWidth(int model) { return kHalfWidths[modelIndex(model)]; }

float drumMeterLevel(float v) {
    // Written as a negated test so that NaN also reads 0, and so that log10 is not given zero. An
    // input of 0.5 is about -6 dB and reads 0.83.
    if (!(v > 0.0001f)) return 0;
    return clamp01(20 * std::log10(std::min(v, 1.0f)) / 36 + 1);
}

// Halfway through the fade, at 1.025 s, this gives 0.5. A NaN age fails the comparison and gives
// 0.
float drumFade(float age) { return age < 1.2f ? 1 - smoothstep01((age - 0.85f) / 0.35f) : 0.0f; }

DrumFrame drumFrame(const State& state) {
    DrumFrame f;
    f.shownPad = clampPad(state.pad);
    const Track& track = shownTrack(state);
    const bool audible = trackAudible(state, track);
    const int t = clampTrack(state.track);
    const MotionSnapshot* m = state.motion;
    const Telemetry* tp = state.telemetry;
    const Telemetry& tm = tp ? *tp : defaultTelemetry();
    for (int p = 0; p < 8; ++p) {
        DrumFrame::Pad& pad = f.pads[p];
        // Models above 12 become 12 here, which keeps the frame's model a valid table index.
        pad.model = std::min<std::uint8_t>(track.drumModel[p], 12);
        pad.pitch = clampOr(track.drumPitch[p], -24, 24, -24);
        pad.decay = clamp01(track.drumDecay[p]);
        pad.tone = clamp01(track.drumTone[p]);
        pad.level = clamp01(track.drumLevel[p]);
        pad.active = pad.level > 0 && audible;
        // The motion snapshot takes precedence over telemetry. With neither, the Pad keeps its
        // defaults: age 9 and no velocity, ring or peak.
        if (m) {
            const DrumMotion& d = m->drums;
            pad.age = clampOr(d.age[p], 0, 9, 0);
            pad.velocity = clamp01(d.velocity[p]);
            pad.ring = clamp01(d.ring[p]);
            pad.peak = drumMeterLevel(d.peak[p]);
        } else if (tp && (tm.drumVoices[t][p] != 0 || tm.drumEnvelopes[t][p] > 0)) {
            pad.age = clampOr(tm.drumSeconds[t][p], 0, 9, 9);
            pad.velocity = clamp01(tm.drumVelocities[t][p]);
            pad.ring = clamp01(tm.drumEnvelopes[t][p]);
            pad.peak = drumMeterLevel(tm.drumPeaks[t][p]);
        }
        // Runs after the live values are read, so a muted or zero-level Pad shows no ring, flash
        // or peak even if its voice is still reported.
        if (!pad.active) {
            pad.age = 9;
            pad.velocity = pad.ring = pad.peak = 0;
        }
    }
    DrumFrame::Pad& shown = f.pads[f.shownPad];
    applyLocks(state, shown, f.shownPad);
    // These macro values replace both the track's settings and the Locks applied just above, so
    // the order of the two steps matters.
    if (m && m->visual.kind == 254) {
        shown.pitch = clampOr(m->visual.macros[0].value, -24, 24, -24);
        shown.decay = clamp01(m->visual.macros[1].value);
        shown.tone = clamp01(m->visual.macros[2].value);
        shown.level = clamp01(m->visual.macros[3].value);
    }
    // Borrowed, not copied. It stays null without telemetry.
    if (tp) f.trace = tm.trackTraces[t].data();
    return f;
}

void drawHitRings(Canvas& canvas, const DrumFrame::Pad& pad, const DrumStyle& style, float x, float y, float size) {
    const RingPlace& place = kRingPlaces[modelIndex(pad.model)];
    const float cx = x + size * place.dx, cy = y + size * place.dy;
    // Longer decay means more rings: 0 gives one, 0.5 gives two, 1 gives three.
    const int rings = static_cast<int>(std::round(2 * clamp01(pad.decay))) + 1;
    const float a = pad.active ? std::pow(clamp01(pad.ring), 0.75f) : 0.0f;
    // The shown Pad keeps faint rings at rest, at strengths 0.32, 0.256 and 0.192 from the inside
    // out.
    const float hold = style.selected ? 0.32f : 0.0f;
    const float age = clampOr(pad.age, 0, 9, 9);
    // Reaches about 2.5 of 4 units after 0.16 s and is within 0.003 of 4 at 1.2 s, so the fixed
    // value takes over unseen.
    const float spread = age < 1.2f ? 4 * (1 - std::exp(-age / 0.16f)) : 4.0f;
    for (int n = 0; n < rings; ++n) {
        const float fn = static_cast<float>(n);
        // Each further ring starts 25 ms later and takes 30 ms to appear, so ring 2 is full at 80
        // ms.
        const float t = clamp01((age - 0.025f * fn) / 0.03f);
        const float o = a * (1 - 0.22f * fn) * smoothstep01(t);
        const float v = std::max(o, (1 - 0.2f * fn) * hold);
        if (v < 0.02f) continue;
        // Only the hit's own strength pushes a ring outward; one that is visible through hold
        // alone stays at its resting radius.
        const float r = size * (place.radius + 3.6f * fn + std::min(3 * o, 1.0f) * spread);
        const float phi = 0.42f + 0.05f * fn;
        strokeArc(canvas, cx, cy, r, -phi, phi, style.inks[2], 1.25f, std::min(v, 1.0f));
        strokeArc(canvas, cx, cy, r, kPi - phi, kPi + phi, style.inks[2], 1.25f, std::min(v, 1.0f));
    }
}

void drawPadMeter(Canvas& canvas, const DrumFrame::Pad& pad, const DrumStyle& style, float x) {
    const float level = clamp01(pad.level);
    const float peak = pad.active ? clamp01(pad.peak) : 0.0f;
    for (int i = 0; i < 5; ++i) {
        // Tick 0 is the lowest, at y 165.8, and tick 4 the highest, at 153.
        const float y = 153 + static_cast<float>(4 - i) * 3.2f;
        const float tick[4] = {x - 4.5f, y, x + 4.5f, y};
        canvas.stroke(tick, 2, 0, false, 1.5f, 1, 0, 0, 0);
        // Each tick covers a fifth of the range: level 0.5 gives 2.5, so two ticks are full, the
        // third half and the rest dark. The peak is split the same way and drawn over it.
        const float l = clamp01(5 * level - static_cast<float>(i));
        if (l > 0) canvas.stroke(tick, 2, style.inks[4], false, 1.5f, l * (style.selected ? 0.55f : 0.22f), 0, 0, 0);
        const float q = clamp01(5 * peak - static_cast<float>(i));
        if (q > 0.02f) canvas.stroke(tick, 2, style.selected ? 4 : 6, false, 1.5f, std::min(q, 1.0f), 0, 0, 0);
    }
}

void drawPads(Canvas& canvas, const DrumFrame& frame) {
    float total = 0;
    for (const DrumFrame::Pad& pad : frame.pads) total += 2 * drumHalfWidth(pad.model);
    const float k = std::min(323.2f / std::max(total, 1.0f), 1.2f);
    // The row spans 404 units, from 36 to 440. Since the drums take at most 323.2 of it, the seven
    // gaps are at least about 11.5 wide.
    const float gap = (404 - total * k) / 7;
    float centres[8];
    for (int i = 0; i < 8; ++i) {
        const float w = drumHalfWidth(frame.pads[i].model);
        centres[i] = i == 0 ? 36 + w * k : centres[i - 1] + drumHalfWidth(frame.pads[i - 1].model) * k + gap + w * k;
    }
    const float base[4] = {24, kBaseline, 452, kBaseline};
    canvas.stroke(base, 2, 0, false, 1, 1, 0, 0, 0);

    const int shown = clampPad(frame.shownPad);
    const auto draw = [&](int i) {
        const DrumFrame::Pad& pad = frame.pads[i];
        const bool selected = i == shown;
        const DrumStyle style = padStyle(pad, selected);
        const float pitch = pad.pitch;
        // Lower pitch draws a bigger drum: -24 scales by 1.23 and +24 by 0.81. The fallback is the
        // -24 size. Pitch plays no part in the layout, so the centres stay put while it changes.
        const float size =
            std::isfinite(pitch) && pitch >= -24 ? k * std::exp2(-std::min(pitch, 24.0f) / 80) : k * 1.2311444f;
        const float x = centres[i];
        drawHitRings(canvas, pad, style, x, kBaseline, size);
        drawDrumModel(canvas, pad, style, x, kBaseline, size);
        const float age = clampOr(pad.age, 0, 9, 9);
        if (pad.active && age < 1.2f) {
            // At full velocity this drops below 0.01 after about 0.55 s, well before the 1.2 s
            // limit.
            const float f = std::exp(-age / 0.12f) * clamp01(pad.velocity);
            if (f >= 0.01f) {
                const float w = drumHalfWidth(pad.model) * size;
                const float flash[4] = {x - w, kBaseline, x + w, kBaseline};
                canvas.stroke(flash, 2, 5, false, 1.5f, std::min(f, 1.0f), 0, 0, 0);
            }
        }
        drawPadMeter(canvas, pad, style, x);
    };
    // The shown Pad goes last so that its strokes land over its neighbours where they overlap.
    for (int i = 0; i < 8; ++i)
        if (i != shown) draw(i);
    draw(shown);
}

void drawDrumScope(Canvas& canvas, const DrumFrame& frame, float left, float right, float baseline, float gain,
                   float limit) {
    // The scope needs just the trace, so the rest of the line frame stays at its defaults.
    LineFrame line;
    line.trace = frame.trace;
    drawScope(canvas, line, left, right, baseline, gain, limit);
}

}  // namespace kelvo::display::visuals::line
