// Placement of the page pictures on the grey Surface, the record strip and the FX mini graphs.
#include "display/pages/page_insets.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "display/core/canvas.h"
#include "display/core/ink.h"
#include "display/core/surface.h"
#include "display/motion/motion.h"
#include "display/pages/page_drawer.h"
#include "display/pages/page_visuals.h"
#include "display/pictures/line_visuals.h"
#include "display/pictures/sample_view.h"
#include "engine/telemetry.h"
#include "model/arena.h"

namespace kelvo::display {
namespace {

// Maps a linear level to 0..1 over rangeDb decibels below full scale. The floor keeps log10 away
// from zero and should match the range: 0.00025118864 is -72 dB. With a range of 72, a level of
// 0.1 is -20 dB and gives 52 / 72, about 0.72.
float dbScale(float v, float rangeDb, float floor) {
    const float c = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
    return std::clamp((20.0f * std::log10(std::max(c, floor)) + rangeDb) / rangeDb, 0.0f, 1.0f);
}

float db72(float v) { return dbScale(v, 72, 0.00025118864f); }

enum class Picture { Drums, Engine, Sampler };

// Draws the picture, then its output scope from the same frame data. The scope goes into the
// picture area normally, or into a band along the bottom edge when drawSoundInset has zoomed the
// Surface.
void drawPicture(Surface& s, const State& state, Picture picture, int kind) {
    SavedClip saved(s);
    bool zoomed = false;
    if (s.scaled) {
        // plainTransform leaves scale equal to lineWidth and both offsets at 0, so a difference in
        // one of them means that a zoom is active.
        zoomed = s.scale != s.lineWidth || s.offsetX != 0 || s.offsetY != 0;
        s.clip(12, 38, 456, 153);
    } else {
        clipInside(s, 12, 38, 456, 153);
    }
    // Both frames live outside the inner block because the scope below reads them again after the
    // picture's canvas is gone.
    visuals::line::DrumFrame drums;
    visuals::line::LineFrame line;
    {
        GrayTarget target;
        Canvas canvas;
        surfaceCanvas(s, target, canvas);
        if (picture == Picture::Drums) {
            drums = visuals::line::drumFrame(state);
            visuals::line::drawPads(canvas, drums);
        } else {
            line = visuals::line::frame(state);
            if (picture == Picture::Engine) visuals::line::drawEngine(canvas, line, kind);
            else if (state.recordView && state.recordView->active)
                visuals::line::drawRecording(canvas, state, *state.recordView);
            else visuals::line::drawSample(canvas, state, line);
        }
    }
    // The scope must not be enlarged with the picture, so the plain transform is put in place for
    // it and the zoom is restored afterwards. The clip needs no copy here, since SavedClip
    // restores it on return. This branch also draws a scope for the sampler, which the unzoomed
    // path below skips.
    if (zoomed) {
        const bool scaled = s.scaled;
        const float scale = s.scale, ox = s.offsetX, oy = s.offsetY;
        const int b0 = s.boundsX0, b1 = s.boundsY0, b2 = s.boundsX1, b3 = s.boundsY1;
        plainTransform(s);
        s.clip(0, 206, 480, 34);
        GrayTarget target;
        Canvas canvas;
        // surfaceCanvas copies scale and offsets, so the picture's canvas could not be reused
        // after the transform changed.
        surfaceCanvas(s, target, canvas);
        if (picture == Picture::Drums) visuals::line::drawDrumScope(canvas, drums, 8, 472, 222, 43.7f, 13.8f);
        else visuals::line::drawScope(canvas, line, 8, 472, 222, 43.7f, 13.8f);
        s.scaled = scaled;
        s.scale = scale;
        s.offsetX = ox;
        s.offsetY = oy;
        s.boundsX0 = b0, s.boundsY0 = b1, s.boundsX1 = b2, s.boundsY1 = b3;
        return;
    }
    if (picture == Picture::Sampler) return;
    s.fitText(typeface::small, 44, 172, "OUT", 6, 1000);
    GrayTarget target;
    Canvas canvas;
    surfaceCanvas(s, target, canvas);
    if (picture == Picture::Drums) visuals::line::drawDrumScope(canvas, drums, 76, 431, 180, 38, 8);
    else visuals::line::drawScope(canvas, line, 76, 431, 176, 38, 12);
}

// Both infinities and NaN give lo; positive infinity is not treated as a large value.
float boundedOr(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; }

}  // namespace

// Saves just the clip rectangle, not the transform or the bounds. It holds a reference, so the
// Surface must outlive it.
SavedClip::SavedClip(Surface& s) : surface(s), x0(s.clipX0), y0(s.clipY0), x1(s.clipX1), y1(s.clipY1) {}

SavedClip::~SavedClip() {
    surface.clipX0 = x0;
    surface.clipY0 = y0;
    surface.clipX1 = x1;
    surface.clipY1 = y1;
}

// Intersects the box with the clip already set, so nested drawing can narrow the area but not
// widen it. Unscaled, the box is already in pixels and is stored directly.
void clipInside(Surface& s, int x, int y, int w, int h) {
    const int x0 = s.clipX0, y0 = s.clipY0, x1 = s.clipX1, y1 = s.clipY1;
    if (s.scaled) {
        s.clip(x, y, w, h);
    } else {
        s.clipX0 = x;
        s.clipY0 = y;
        s.clipX1 = x + w;
        s.clipY1 = y + h;
    }
    s.clipX0 = std::max(s.clipX0, x0);
    s.clipY0 = std::max(s.clipY0, y0);
    // The right edge is held at or beyond the left one, so boxes that don't overlap give an empty
    // clip, not an inverted one: an old range of 0..100 and a new one of 200..656 become 200..200.
    s.clipX1 = std::max(s.clipX0, std::min(s.clipX1, x1));
    s.clipY1 = std::max(s.clipY0, std::min(s.clipY1, y1));
}

// Sets the transform in which one layout unit covers lineWidth pixels from the top left corner,
// with bounds over the whole Surface. The clip is left alone, so callers set it themselves
// afterwards.
void plainTransform(Surface& s) {
    const float L = s.lineWidth;
    s.scaled = L != 1;
    s.scale = L;
    s.offsetX = 0;
    s.offsetY = 0;
    s.boundsX0 = 0;
    s.boundsY0 = 0;
    s.boundsX1 = s.width;
    s.boundsY1 = s.height;
}

// Binds the canvas to the target and resets its drawing state, dropping segments counted so far.
// The canvas keeps a pointer to target, so target must outlive its use. Scale and offsets are
// copies: call this again after changing the Surface's transform.
void surfaceCanvas(Surface& s, GrayTarget& target, Canvas& canvas) {
    target = GrayTarget(s);
    canvas.target = &target;
    canvas.halfWidth = 0.5f;
    canvas.thinAlpha = 1;
    canvas.opacity = 1;
    canvas.count = 0;
    if (!s.scaled) {
        canvas.scale = 1;
        canvas.offsetX = 0;
        canvas.offsetY = 0;
        canvas.widthScale = 1;
        return;
    }
    canvas.scale = s.scale > 0 ? s.scale : 1.0f;
    canvas.offsetX = std::isfinite(s.offsetX) ? s.offsetX : 0.0f;
    canvas.offsetY = std::isfinite(s.offsetY) ? s.offsetY : 0.0f;
    // Widths follow lineWidth rather than the zoomed scale, so a picture enlarged by
    // drawSoundInset does not get thicker strokes from its zoom.
    canvas.widthScale = s.lineWidth > 0 ? s.lineWidth : canvas.scale;
}

// Adds the depths of the LFOs whose target is 3 and eases the sum from 0 to 1 between 0.02 and
// 0.12. A total of 0.07 is halfway and gives 0.5. Negative and non-finite depths count as 0.
float lfoTargetWeight(const Track& t) {
    float a = 0;
    auto depth = [](float d) { return std::isfinite(d) && d > 0 ? std::min(d, 1.0f) : 0.0f; };
    if (t.lfoTarget == 3) a += depth(t.lfoDepth);
    if (t.lfo2Target == 3) a += depth(t.lfo2Depth);
    const float x = std::clamp((std::min(a, 1.0f) - 0.02f) / 0.1f, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

namespace visuals {

// Gives the area a picture occupies in layout units, which drawSoundInset enlarges to fill the
// screen. Some boxes depend on the Track or on motion, so the zoom follows the picture as it
// changes.
Box contentBox(const State& state, int kind) {
    if (shownIsDrums(state)) return {12, 36, 456, 134};
    const Track& t = shownTrack(state);
    switch (kind) {
        case 0: {
            static constexpr Box families[10] = {{17, 45, 441, 110},       {44, 38, 422, 128}, {17, 45, 441, 110},
                                                 {17, 45, 441, 110},       {20, 40, 444, 127}, {18, 32, 444, 136},
                                                 {0, 38, 338.50504f, 142}, {34, 36, 410, 130}, {14, 34, 400, 134},
                                                 {12, 38, 453, 152}};
            static_assert(std::size(families) == 10, "one box per ANALOG family");
            float weights[10] = {};
            // With motion for this kind the animated family weights blend the boxes, so the zoom
            // glides between families. Otherwise the family chosen from the Track and its notes
            // gets the whole weight.
            if (state.motion && state.motion->visual.kind == 0) {
                for (int i = 0; i < 10; ++i) weights[i] = boundedOr(state.motion->visual.families[i].value, 0, 1);
            } else {
                // -1 stands for no usable notes. Otherwise this is the mean pitch of the Track's
                // notes with non-zero velocity, shifted by the transpose and held to 0..127.
                float mean = -1;
                if (state.project) {
                    const Project& p = *state.project;
                    const int ti = clampTrack(state.track);
                    double sum = 0;
                    int n = 0;
                    for (int i = 0; i < p.noteCount && i < kMaxNotes; ++i) {
                        const PatternNote& pn = p.notes[i];
                        if (pn.track != ti || pn.note.velocity == 0) continue;
                        sum += pn.note.pitch;
                        ++n;
                    }
                    if (n > 0) {
                        const float transpose = boundedOr(t.transpose, -48, 48);
                        mean = std::clamp(static_cast<float>(sum / n) + transpose, 0.0f, 127.0f);
                    }
                }
                const visuals::line::Density d = visuals::line::trackDensity(state);
                weights[std::clamp(visuals::line::chooseFamily(t, 255u, mean, d.density, d.meanLength), 0, 9)] = 1;
            }
            const float r = visuals::line::sweep(t).arc;
            // The left edge of family 6 moves with the sweep, from about 26.7 to 97.5; its 0 in
            // the table is never used when blending.
            const float sweepX = std::isfinite(r) && r >= 0 ? 26.747482f + 70.74748f * std::min(r, 1.0f) : 26.747482f;
            float sum = 0;
            Box box;
            for (int i = 0; i < 10; ++i) {
                Box f = families[i];
                if (i == 6) f.x = sweepX;
                sum += weights[i];
                box.x += f.x * weights[i];
                box.y += f.y * weights[i];
                box.width += f.width * weights[i];
                box.height += f.height * weights[i];
            }
            // Dividing by the sum makes this a true average even while the weights don't add up to
            // 1: families 0 and 1 at 0.25 each give x = 30.5 and width = 431.5. With nearly no
            // weight the division would be meaningless, so the first family's box is used.
            if (sum < 0.01f) return families[0];
            return {box.x / sum, box.y / sum, box.width / sum, box.height / sum};
        }
        case 1: {
            const float w = lfoTargetWeight(t);
            // The box widens around x = 240: w = 0 gives 186..294 and w = 1 gives 68..412, so the
            // picture stays centred while it grows.
            if (w > 0) return {186 - 118 * w, 40, 108 + 236 * w, 124 + 12 * w};
            return {186, 40, 108, 124};
        }
        case 2: {
            static const Project empty{};
            const Project& p = state.project ? *state.project : empty;
            const visuals::line::BellSet set = visuals::line::bellSet(p, clampTrack(state.track), t);
            // The animated box counts only while its signature matches the current bells; after a
            // change it would still describe the old set, so the box is computed directly. Width
            // and height are at least 1, because the caller divides by them.
            if (state.motion && state.motion->visual.kind == 2 &&
                state.motion->visual.bellSet == visuals::line::bellSignature(set)) {
                const auto& b = state.motion->visual.bellBox;
                return {boundedOr(b[0].value, -480, 960), boundedOr(b[1].value, -240, 480),
                        boundedOr(b[2].value, 1, 960), boundedOr(b[3].value, 1, 480)};
            }
            const visuals::line::BellBox b = visuals::line::bellBox(set);
            return {b.left, b.top, b.width, b.height};
        }
        case 3: return {55, 40, 404, 126};
        case 4: return {22, 45, 437, 118};
        case 5: return {16, 38, 448, 128};
        case 6: return {12, 36, 456, 140};
        case 7: return {56, 34, 392, 128};
        case 8: return {14, 36, 458, 134};
        case 9: return {102, 44, 276, 116};
        default: return {12, 38, 456, 152};
    }
}

}  // namespace visuals

// Without text, the picture's content box is scaled evenly to fit the area from 4,4 to 476,202 and
// centred there. With text, the Surface's transform is used as it is.
void drawSoundInset(Surface& s, const State& state) {
    const Track& t = shownTrack(state);
    const int kind = pictureKind(t);
    const float L = s.lineWidth;
    if (state.noText) {
        const visuals::Box b = visuals::contentBox(state, kind);
        const float bw = std::isfinite(b.width) ? std::max(b.width, 1.0f) : 1.0f;
        const float bh = std::isfinite(b.height) ? std::max(b.height, 1.0f) : 1.0f;
        const float bx = std::isfinite(b.x) ? b.x : 0.0f;
        const float by = std::isfinite(b.y) ? b.y : 0.0f;
        // The tighter direction sets the zoom so that nothing is cut. For a box of 55, 40, 404,
        // 126 the ratios are 1.168 and 1.571, so 1.168 is used: the picture spans x 4..476 and is
        // centred vertically from about 29.4 to 176.6.
        const float z = std::min(472 / bw, 198 / bh);
        // Bounds and clip are in device pixels, so layout units are multiplied by the line width,
        // rounded and kept on the Surface.
        auto px = [&](float v, int limit) { return std::clamp(static_cast<int>(std::lround(v * L)), 0, limit); };
        s.boundsX0 = px(4, s.width);
        s.boundsX1 = px(476, s.width);
        s.boundsY0 = px(4, s.height);
        s.boundsY1 = px(202, s.height);
        s.clipX0 = s.boundsX0, s.clipY0 = s.boundsY0, s.clipX1 = s.boundsX1, s.clipY1 = s.boundsY1;
        s.scaled = true;
        s.scale = L * z;
        s.offsetX = L * ((472 - bw * z) / 2 + 4 - bx * z);
        s.offsetY = L * ((198 - bh * z) / 2 + 4 - by * z);
    }
    // Drums are tested first because their picture does not depend on kind. Kinds above 10 draw
    // nothing.
    if (shownIsDrums(state)) drawPicture(s, state, Picture::Drums, kind);
    else if (kind <= 9) drawPicture(s, state, Picture::Engine, kind);
    else if (kind == 10) drawPicture(s, state, Picture::Sampler, kind);
    // The zoom must not leak into later drawing. The plain transform and a full-screen clip are
    // set here, not the values the caller had before.
    if (state.noText) {
        plainTransform(s);
        s.clip(0, 0, 480, 240);
    }
}

void drawRecordStrip(Surface& s, const State& state) {
    if (!state.recordView) return;
    SavedClip saved(s);
    s.clip(0, 196, 480, 44);
    GrayTarget target;
    Canvas canvas;
    surfaceCanvas(s, target, canvas);
    const float ws = canvas.widthScale;
    float half = 6.5f * ws, alpha = 1;
    // A dot thinner than one pixel keeps a half width of 0.5 and fades instead: a scaled half
    // width of 0.325 is drawn at 0.5 with alpha 0.65.
    if (half < 0.5f) {
        alpha = 2 * half;
        half = 0.5f;
    }
    canvas.halfWidth = half;
    canvas.thinAlpha = 1;
    // Start and end coincide, so the stroke width alone forms the dot.
    canvas.segment(24, 216, 24, 216, 1, 1);
    canvas.flush(8, alpha);
    const RecordView& r = *state.recordView;
    canvas.text(typeface::small, r.recording || r.armed ? "STOP" : "REC", 6, 0, 37, 212, 0.7f);
    for (int side = 0; side < 2; ++side) {
        // d mirrors one arrow shape for both sides: the left one runs from 190 to its tip at 170,
        // the right one from 290 to its tip at 310.
        const float d = side == 0 ? -1.0f : 1.0f;
        const float x = side == 0 ? 180.0f : 300.0f;
        const float shaft[4] = {x - 10 * d, 216, x + 10 * d, 216};
        const float head[6] = {x + 4 * d, 211, x + 10 * d, 216, x + 4 * d, 221};
        canvas.stroke(shaft, 2, 6, false, 1.5f, 0.85f, 0, 0, 0);
        canvas.stroke(head, 3, 6, false, 1.5f, 0.85f, 0, 0, 0);
    }
    canvas.text(typeface::value, "CLEAR", 6, 2, 467, 208, 0.8f);
}

void drawPageInset(Surface& s, const State& state) {
    SavedClip saved(s);
    const float x = state.noText ? 0.0f : 12.0f, y = state.noText ? 0.0f : 38.0f;
    const float w = state.noText ? 480.0f : 456.0f, h = state.noText ? 240.0f : 153.0f;
    clipInside(s, static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
    GrayTarget target;
    Canvas canvas;
    surfaceCanvas(s, target, canvas);
    switch (state.page) {
        case kPageEnv: visuals::drawEnvelope(canvas, state, x, y, w, h); break;
        case kPageFilter: visuals::drawFilter(canvas, state, x, y, w, h); break;
        case kPageLfo: visuals::drawLfo(canvas, state, x, y, w, h); break;
        case kPageMix: visuals::drawMix(canvas, state, x, y, w, h); break;
        // Other pages, such as SOUND and FX, draw nothing here.
        default: break;
    }
}

namespace {

// The FX mini graphs with text (in the picture box) and without (the whole screen).
struct FxLayout {
    // Left, top, width and height; drawFxGraphs adds the pairs to get the far edges.
    int clip[4];
    int baseX, baseY, baseW;
    int tickX0, tickTop, spacing;
    int tapW, heightScale, lastTapX, tapY;
    int revX, revTop, revH, revStep;
    float revScale;
    int meterY, meterPitch, meterCell;
    int satLeft, satTop, satHalf, satCx, satCy, satAxisX, satAxisY;
};

// Several values depend on each other and must move together, here and in kFxFull: tapY is baseY +
// 1, satCx and satCy are satLeft and satTop plus satHalf, and the axis ends lie 4 short of the
// square's far edges (379 + 72 - 4 = 447). The initializers must keep the order of the fields.
constexpr FxLayout kFxText{.clip = {12, 38, 456, 153},
                           .baseX = 34,
                           .baseY = 115,
                           .baseW = 206,
                           .tickX0 = 34,
                           .tickTop = 112,
                           .spacing = 48,
                           .tapW = 5,
                           .heightScale = 44,
                           .lastTapX = 237,
                           .tapY = 116,
                           .revX = 265,
                           .revTop = 72,
                           .revH = 5,
                           .revStep = 12,
                           .revScale = 1.0f,
                           .meterY = 183,
                           .meterPitch = 6,
                           .meterCell = 3,
                           .satLeft = 379,
                           .satTop = 80,
                           .satHalf = 36,
                           .satCx = 415,
                           .satCy = 116,
                           .satAxisX = 447,
                           .satAxisY = 148};
constexpr FxLayout kFxFull{.clip = {0, 0, 480, 240},
                           .baseX = 8,
                           .baseY = 111,
                           .baseW = 208,
                           .tickX0 = 8,
                           .tickTop = 108,
                           .spacing = 52,
                           .tapW = 7,
                           .heightScale = 100,
                           .lastTapX = 213,
                           .tapY = 112,
                           .revX = 232,
                           .revTop = 14,
                           .revH = 12,
                           .revStep = 24,
                           .revScale = 1.25f,
                           .meterY = 226,
                           .meterPitch = 8,
                           .meterCell = 4,
                           .satLeft = 332,
                           .satTop = 42,
                           .satHalf = 70,
                           .satCx = 402,
                           .satCy = 112,
                           .satAxisX = 468,
                           .satAxisY = 178};

// Expects v in 0..1 and rounds to whole cells: 0.5 lights 6 of 12, while 0.04 gives 0.48 and
// lights none.
void meter(Surface& s, const FxLayout& l, int x, float v) {
    const long lit = std::lround(12 * v);
    for (int j = 0; j < 12; ++j)
        s.fill(static_cast<float>(x + j * l.meterPitch), static_cast<float>(l.meterY), static_cast<float>(l.meterCell),
               static_cast<float>(l.meterCell), j < lit ? 12 : 3);
}

}  // namespace

// Draws the delay taps, the reverb tail and the saturation curve, each with a level meter.
// Settings come from the Project, levels from motion if there is any, else from telemetry. It
// replaces the clip and ends with one over the whole Surface, so a caller that needs its own clip
// must save it.
void drawFxGraphs(Surface& s, const State& state) {
    const FxLayout& l = state.noText ? kFxFull : kFxText;
    if (s.scaled) s.clip(l.clip[0], l.clip[1], l.clip[2], l.clip[3]);
    else {
        s.clipX0 = l.clip[0], s.clipY0 = l.clip[1];
        s.clipX1 = std::min(l.clip[0] + l.clip[2], s.width), s.clipY1 = std::min(l.clip[1] + l.clip[3], s.height);
    }
    // Values for a State without a Project. The length equals the formula below at a decay of 0.55
    // (25 + 47 * 0.55), and the negative saturation counts as 0.
    float time = 0.5f, feedback = 0.32f, length = 50.85f, saturation = -1;
    if (const Project* p = state.project) {
        const SendEffect& delay = p->sends[delaySend(*p)];
        const SendEffect& reverb = p->sends[reverbSend(*p)];
        time = std::isfinite(delay.delay.time) ? std::clamp(delay.delay.time, 0.0625f, 2.0f) : 0.0625f;
        feedback = std::isfinite(delay.delay.feedback) ? std::clamp(delay.delay.feedback, 0.0f, 0.95f) : 0.0f;
        const float decay = reverb.hall.decay;
        length = 25 + 47 * (std::isfinite(decay) && decay >= 0 ? std::min(decay, 1.0f) : 0.0f);
        saturation = p->saturation;
    }
    static const Telemetry empty{};
    const Telemetry& tm = state.telemetry ? *state.telemetry : empty;
    const MotionSnapshot* m = state.motion;
    const float d = db72(m ? m->delayPeak : tm.delayPeak);
    const float e = db72(m ? m->reverbPeak : tm.reverbPeak);
    const float masterPeak = m ? m->masterPeak : tm.masterPeak;
    auto F = [](double v) { return static_cast<float>(v); };

    s.fill(F(l.baseX), F(l.baseY), F(l.baseW), 2, 4);
    for (int i = 0; i < 5; ++i) s.fill(F(l.tickX0 + i * l.spacing), F(l.tickTop), 2, 8, 6);
    float gain = 1;
    // One bar per echo, spaced by the delay time and shrinking by the feedback. In the text layout
    // a time of 0.5 and a feedback of 0.32 put taps at x = 34, 58, 82 with heights 44, 37, 31. The
    // loop ends past the right edge, below -72 dB or after 32 taps; a feedback of 0 leaves one
    // tap.
    for (int k = 0; k < 32; ++k, gain *= feedback) {
        const int x = static_cast<int>(l.tickX0 + k * time * l.spacing);
        if (x > l.lastTapX || gain < 0.00025118864f) break;
        const int h = static_cast<int>(l.heightScale * db72(gain));
        // Bars stop 3 short of tapY to leave a gap at the base line, with at least 2 pixels left
        // to see. A height of 44 gives a bar of 41.
        const int barH = h <= 5 ? 2 : std::max(h, 5) - 3;
        const int barLevel = static_cast<int>(8 * d) + 4;
        const int capLevel = static_cast<int>(4 * d) + 8;
        // Even taps grow upwards and odd ones downwards. The bright cap lies on the outer end of
        // the bar in both cases.
        if (k % 2 == 0) {
            s.fill(F(x), F(l.tapY - h), F(l.tapW), F(barH), barLevel);
            s.fill(F(x), F(l.tapY - h), F(l.tapW), 2, capLevel);
        } else {
            s.fill(F(x), F(l.tapY + 3), F(l.tapW), F(barH), barLevel);
            s.fill(F(x), F(l.tapY - 2 + h), F(l.tapW), 2, capLevel);
        }
    }
    const float len0 = l.revScale * length;
    for (int i = 0; i < 8; ++i) {
        const int row = l.revTop + i * l.revStep;
        // Each row loses 5.5% of the first row's length, so the eighth keeps 61.5%: 72 becomes 44.
        const int barLength = static_cast<int>(len0 * (1 - 0.055f * i));
        // The first row shows the present level and the rows below read the history in order, so a
        // peak travels down the tail. Without motion there is no history and all rows show the
        // present level.
        const float a = i == 0 || !m ? e : db72(m->reverbHistory[i - 1]);
        s.fill(F(l.revX), F(row), F(barLength), F(l.revH), 3);
        s.fill(F(l.revX), F(row), F(std::lround(a * barLength)), F(l.revH), 12);
        s.fill(F(l.revX + barLength - 2), F(row), 2, F(l.revH), 6);
    }
    meter(s, l, l.tickX0, d);
    meter(s, l, l.revX, e);

    const int side = 2 * l.satHalf;
    s.fill(F(l.satLeft), F(l.satTop), F(side), F(side), 2);
    const float B = static_cast<float>(l.satHalf - 4);
    const float u = std::isfinite(masterPeak) ? std::clamp(masterPeak, 0.0f, 1.0f) : 0.0f;
    // The band reaches B * u above and below the centre, marking the range of output the current
    // master peak covers.
    s.fill(F(l.satLeft), F(static_cast<int>(l.satCy - B * u)), F(side), F(static_cast<int>(2 * B * u)), 4);
    s.line(F(l.satLeft + 4), F(l.satCy), F(l.satAxisX), F(l.satCy), 6);
    s.line(F(l.satCx), F(l.satTop + 4), F(l.satCx), F(l.satAxisY), 6);
    // Saturation 0..1 gives a drive of 1..3. It never reaches 0, which keeps the division by
    // tanh(G) below valid.
    const float G = 1 + 2 * (std::isfinite(saturation) && saturation >= 0 ? std::min(saturation, 1.0f) : 0.0f);
    auto point = [&](int i, float& x, float& y) {
        const float L = i / 40.0f - 1;
        x = l.satCx + B * L;
        // Dividing by tanh(G) pins the curve's ends to the corners for each drive, so just the
        // bend changes: halfway to the right it reaches 0.61 at G = 1 and 0.91 at G = 3. Screen y
        // grows downwards, hence the minus.
        y = l.satCy - B * std::tanh(G * L) / std::tanh(G);
    };
    for (int i = 0; i < 80; ++i) {
        float x0, y0, x1, y1;
        point(i, x0, y0);
        point(i + 1, x1, y1);
        // Segments whose end lies within the peak band are brighter, showing the part of the curve
        // in use.
        const int level = std::fabs(y1 - l.satCy) <= B * u ? 15 : 10;
        s.line(x0, y0, x1, y1, level);
        s.line(x0, y0 + 1, x1, y1 + 1, level);
    }
    // This meter spans 48 dB, not 72, with the floor at -48 dB to match; a peak of 0 lights no
    // cell.
    meter(s, l, l.satLeft, dbScale(u, 48, 0.003981f));
    s.clipX0 = 0, s.clipY0 = 0, s.clipX1 = s.width, s.clipY1 = s.height;
}

}  // namespace kelvo::display
