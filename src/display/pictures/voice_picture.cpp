// The VOICE sheet: the profile of the mouths across the columns, the line heights, and the
// picture drawn over it (lines, lips, chin, hum, trace, teeth, breath streaks, pitch ruler).
#include "display/pictures/voice_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/pictures/picture_math.h"
#include "display/pictures/picture_pen.h"

namespace kelvo::display::visuals::line {
namespace {

// Bends a sheet of 22 lines around up to five mouths and draws what belongs to them. voiceProfile
// first gathers the mouths into values per column. rowAtColumn turns these into the height of a
// line, and voiceRowY blends two columns, so that trace, teeth and streaks follow the same bent
// lines. drawVoice builds the profile once per call and then paints from the sheet up to the
// ruler. Its curves go through segmentPass, which uses the canvas's one segment buffer.
constexpr float kLipBand = 16.2f;  // the lines within this of the centre follow the lips

// No line lies on the centre itself: rows 10 and 11 sit at -2.7 and 2.7 and form the two lips'
// edges.
float rowOffset(int r) { return (r - 10.5f) * 5.4f; }
float columnX(int i) { return 12 + 2.0f * i; }

float rowAtColumn(const VoiceProfile& p, int r, int i) {
    const float c = rowOffset(r);
    const float h = std::fabs(c);
    const bool upper = c < 0;
    const float s = upper ? -1.0f : 1.0f;
    const float d = upper ? p.upperOpen[i] : p.lowerOpen[i];
    const float q = upper ? p.upperBulge[i] : p.lowerBulge[i];
    const float e = upper ? p.upperLipScale[i] : p.lowerLipScale[i];
    // l is the shift at the band's outer edge, 85% of the way from the opening to the bulge. The
    // lower bound leaves the band at least 0.4 of its scaled width, so its lines cannot fold over
    // each other when the opening is much larger than the bulge.
    const float l = std::max(d + 0.85f * (q - d), d - 0.6f * kLipBand * e);
    float o;
    if (h < kLipBand) {
        const float g = h / kLipBand;
        // The shift blends from d at the centre to l at the band's edge, and the ripple fades to 0
        // there, so this branch meets the next one.
        o = h * e + d + g * (l - d) + s * (1 - g) * p.rippleOffset[i];
    } else {
        const float E = h - kLipBand;
        const float k = kLipBand * e + l - kLipBand;
        // k is the shift left over at the band's edge, so at E = 0 both branches give kLipBand * e
        // + l. The decay length of at least 1.6 |k| keeps the slope above 0.375, so outer lines
        // crowd together without crossing. k = 16 fades over 25.6, k = 5 over 18.
        o = h + k * std::exp(-E / std::max(1.6f * std::fabs(k), 18.0f));
        // The chin's bump is 0 at the band's edge, so it opens no step there, and it only moves
        // the lower half.
        if (!upper) o += std::exp(-E / 60) * (1 - std::exp(-E / 6)) * p.chinLift[i];
    }
    // s mirrors the opening about y 100, but pull has the same sign for both halves, so a smile
    // lifts upper and lower lines together.
    return 100 + s * o + std::exp(-h / 30) * p.pull[i];
}

// One polyline as segments carrying their end points' strengths, flushed at full strength.
void segmentPass(Canvas& c, const float* x, const float* y, const float* w, int n, std::uint8_t ink, float width) {
    // Segments still waiting in the canvas are dropped here, so a caller has to flush its own
    // before this pass.
    c.count = 0;
    pen::width(c, width);
    // The loop stops when the buffer is full, and the rest of the polyline is then not drawn.
    for (int i = 0; i + 1 < n && c.count < kCanvasSegments; ++i) {
        const float w0 = unit(w[i]), w1 = unit(w[i + 1]);
        if (!(w0 > 0.002f || w1 > 0.002f)) continue;
        c.segment(x[i], y[i], x[i + 1], y[i + 1], w0, w1);
    }
    if (c.count > 0) c.flush(ink, 1);
}

int nearestColumn(float x) { return static_cast<int>(std::lround(within((x - 12) / 2, 0, 228, 0))); }

}  // namespace

void voiceProfile(VoiceProfile& p, const MouthShape* shapes, int count) {
    // The reset matters because the loops below only add to these values or take a maximum. With
    // no mouths the zeros and the lip scales of 1 give the flat sheet.
    p = VoiceProfile{};
    for (int i = 0; i < kVoiceColumns; ++i) {
        const float x = columnX(i);
        for (int k = 0; k < count; ++k) {
            const MouthShape& S = shapes[k];
            // A mouth bends the sheet out to 1.25 half widths but opens only within 1. With a half
            // width of 20, a column 22 away has n = 0.88 and l = 1.1, so it bulges and stays shut.
            const float n = (x - S.x) / std::max(1.25f * S.halfWidth, 1.0f);
            if (!(std::fabs(n) < 1)) continue;
            const float l = (x - S.x) / std::max(S.halfWidth, 1.0f);
            const float m = std::min(S.presence, 1.3f);
            const float n2 = 1 - n * n;
            const float w = n2 * n2 * std::min(m, 1.0f);
            const float bulge = std::pow(n2, 1.5f) * m;
            const bool inside = std::fabs(l) < 1;
            // The test for inside keeps the base of the power positive. A larger pinch narrows the
            // opening towards the middle.
            const float v = inside ? std::pow(1 - l * l, S.pinch) : 0.0f;
            // Where mouths overlap the larger opening counts, so they do not add up to a wider
            // one. Ripple and pull do add up.
            p.upperOpen[i] = std::max(p.upperOpen[i], S.upper * v * m);
            p.lowerOpen[i] = std::max(p.lowerOpen[i], S.lower * v * m);
            p.upperBulge[i] = std::max(p.upperBulge[i], S.upper * bulge);
            p.lowerBulge[i] = std::max(p.lowerBulge[i], S.lower * bulge);
            p.chinLift[i] = std::max(p.chinLift[i], w * S.chin);
            if (inside)
                p.rippleOffset[i] +=
                    std::min(m, 1.0f) * (1 - l * l) * S.ripple * std::sin(2.5f * kPi * l + S.ripplePhase);
            // The corners and beyond are lifted, not the middle.
            p.pull[i] -= w * std::min(l * l, 1.0f) * S.smile;
            // Lip thickness comes from the mouth with the most weight in this column, the earlier
            // one on a tie. A lip of 1.5 at weight 0.5 gives a scale of 1.25.
            if (w > p.weight[i]) {
                p.weight[i] = w;
                p.upperLipScale[i] = 1 + (S.upperLip - 1) * w;
                p.lowerLipScale[i] = 1 + (S.lowerLip - 1) * w;
            }
        }
    }
}

float voiceRowY(const VoiceProfile& p, int row, float x) {
    const int r = std::clamp(row, 0, kVoiceRows - 1);
    const float u = within((x - 12) / 2, 0, 228, 0);
    // The cap leaves a right-hand neighbour to read. x = 468 gives u = 228, so i0 is 227, t is 1
    // and the result is the last column.
    const int i0 = std::min(static_cast<int>(std::floor(u)), kVoiceColumns - 2);
    const float t = u - i0;
    const float a = rowAtColumn(p, r, i0), b = rowAtColumn(p, r, i0 + 1);
    return a + (b - a) * t;
}

void drawVoice(Canvas& c, const LineFrame& f) {
    const float B = unit(f.macros[0]), T = unit(f.macros[2]), D = unit(f.macros[3]);
    const float visibility = unit(f.visibility);
    MouthShape shapes[5];
    const int n = mouthShapes(f, shapes);
    VoiceProfile profile;
    voiceProfile(profile, shapes, n);

    // Breath hum beside nearly closed mouths.
    float hum[kVoiceColumns] = {};
    const float breathing = smooth(B / 0.15f);
    for (int i = 0; i < kVoiceColumns; ++i) {
        const float x = columnX(i);
        for (int k = 0; k < n; ++k) {
            const MouthShape& S = shapes[k];
            const float o = std::fabs(x - S.x) - 1.02f * S.halfWidth;
            // The hum fades as the visible opening grows from 0.02 to 0.25, and beyond that it is
            // gone.
            const float closed = 1 - smooth((S.opening * visibility - 0.02f) / 0.23f);
            if (!(o > 0) || !(closed > 0.01f)) continue;
            const float v = std::min(S.presence, 1.0f) * breathing * closed *
                            std::exp(-o / std::max((0.9f * B + 0.3f) * S.scale, 1.0f));
            hum[i] = std::max(hum[i], v);
        }
    }

    // The sheet.
    float xs[kVoiceColumns], ys[kVoiceColumns];
    float line[kVoiceColumns], lip[kVoiceColumns], chin[kVoiceColumns], breath[kVoiceColumns];
    for (int i = 0; i < kVoiceColumns; ++i) xs[i] = columnX(i);
    for (int r = 0; r < kVoiceRows; ++r) {
        const float h = std::fabs(rowOffset(r));
        const bool lower = r >= 11;
        const float a = 0.08f + 0.13f * (1 - smooth((h - 18) / 40));
        bool anyLip = false, anyChin = false, anyBreath = false;
        for (int j = 0; j < kVoiceColumns; ++j) {
            const float x = xs[j];
            const float y = ys[j] = rowAtColumn(profile, r, j);
            const float edge = std::min(smooth((x - 12) / 44), smooth((468 - x) / 44));
            // The fade uses the line's bent height, so a line pushed above y 30 or below y 166
            // vanishes and does not run into the ruler at 172.
            const float v = smooth((y - 30) / 10) * edge * (1 - smooth((y - 154) / 12));
            const float weight = profile.weight[j];
            const float L = h < kLipBand ? ((1 - h / kLipBand) * 0.45f + 0.55f) * std::min(1.6f * weight, 1.0f) : 0.0f;
            const float C = lower && h > kLipBand && h < 2 * kLipBand
                                ? ((1 - (h - kLipBand) / kLipBand) * 0.65f + 0.35f) * D * weight
                                : 0.0f;
            // Only rows 10 and 11 lie this close to the centre, so the hum runs along the line
            // where the lips meet.
            const float H = h < 5.4f ? (0.5f + 0.5f * B) * hum[j] : 0.0f;
            lip[j] = v * L;
            chin[j] = v * C;
            breath[j] = v * H;
            // The plain line gives way to the strongest of the three overlays, which keeps the
            // inks from piling up on one stretch.
            line[j] = a * v * (1 - std::max({L, C, H}));
            anyLip |= lip[j] > 0.002f;
            anyChin |= chin[j] > 0.002f;
            anyBreath |= breath[j] > 0.002f;
        }
        segmentPass(c, xs, ys, line, kVoiceColumns, 6, 1);
        if (anyChin) segmentPass(c, xs, ys, chin, kVoiceColumns, 4, 1.1f);
        if (anyLip) segmentPass(c, xs, ys, lip, kVoiceColumns, 2, h < 5.4f ? 1.5f : 1.2f);
        if (anyBreath) segmentPass(c, xs, ys, breath, kVoiceColumns, 1, 1.3f);
    }

    // The output trace shimmers inside open mouths. A NaN sample sits on the centre, as on the
    // trace under the picture, rather than swinging fully negative.
    if (f.trace) {
        float t[kTraceLength], u[kTraceLength];
        for (int i = 0; i < kTraceLength; ++i)
            t[i] = std::isfinite(f.trace[i]) ? std::clamp(f.trace[i], -1.0f, 1.0f) : 0.0f;
        constexpr float kTaps[5] = {1, 2, 3, 2, 1};
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < kTraceLength; ++i) {
                float sum = 0, weight = 0;
                for (int k = -2; k <= 2; ++k) {
                    if (i + k < 0 || i + k >= kTraceLength) continue;
                    sum += kTaps[k + 2] * t[i + k];
                    // Dividing by the taps actually used keeps the ends from being pulled to 0.
                    // The first sample uses 3 + 2 + 1 = 6.
                    weight += kTaps[k + 2];
                }
                u[i] = sum / weight;
            }
            // The result is copied back only after the whole pass, so each sum reads values from
            // before it.
            std::copy(u, u + kTraceLength, t);
        }
        float P = 0;
        for (float v : t) P = std::max(P, std::fabs(v));
        for (int k = 0; k < n; ++k) {
            const MouthShape& S = shapes[k];
            const float Y = smooth((S.opening - 0.04f) / 0.26f) * 0.9f * std::min(S.presence, 1.0f);
            if (Y < 0.01f) continue;
            float px[96], py[96], pw[96];
            for (int i = 0; i < 96; ++i) {
                const float x = S.x - S.halfWidth + 2 * S.halfWidth * i / 95;
                const float yu = voiceRowY(profile, 10, x), yl = voiceRowY(profile, 11, x);
                const int ti = std::min(static_cast<int>(std::floor(119.0f * i / 95 + 0.5f)), kTraceLength - 1);
                // The trace is scaled to its own peak, but the floor of 0.08 keeps near silence
                // small: a peak of 0.04 fills half the swing.
                const float swing = std::clamp(t[ti] / std::max(P, 0.08f), -1.0f, 1.0f);
                px[i] = x;
                // The swing is limited by the gap between the lips less 1.5 on each side, so the
                // trace stays inside the mouth. It is 0 where the gap is too narrow.
                py[i] = (yu + yl) / 2 - 0.8f * swing * std::max((yl - yu) / 2 - 1.5f, 0.0f);
                const int col = nearestColumn(x);
                // The strength follows the smaller of the two openings, so the trace fades towards
                // the corners of the mouth.
                pw[i] = Y * smooth((std::min(profile.upperOpen[col], profile.lowerOpen[col]) - 0.6f) / 1.9f);
            }
            segmentPass(c, px, py, pw, 96, 5, 1.1f);
        }
    }

    // Teeth.
    if (T > 0.005f) {
        const int m = static_cast<int>(std::round(6 * T));
        const float base = (0.35f + 0.65f * T) * smooth((T - 0.005f) / 0.075f);
        for (int k = 0; k < n; ++k) {
            const MouthShape& S = shapes[k];
            const float p = base * std::min(S.presence, 1.0f);
            if (!(p > 0.002f)) continue;
            // The number of teeth grows from 9 to 15 in each row, since m runs from 0 to 6 and
            // both ends are drawn.
            for (int j = 0; j <= m + 8; ++j) {
                const float x = S.x + (1.56f * j / (m + 8) - 0.78f) * S.halfWidth;
                const float yu = voiceRowY(profile, 10, x), yl = voiceRowY(profile, 11, x);
                // The 0.42 limit keeps the rows apart in an open mouth. With a gap of 20 and T = 1
                // the upper teeth reach at most 9.4 and the lower ones 6.58.
                const float length = T * (1 + std::min(0.09f * S.scale, 0.42f * (yl - yu)));
                pen::line(c, x, yu, x, yu + length, 3, 0.9f, p);
                pen::line(c, x, yl, x, yl - 0.7f * length, 3, 0.9f, p);
            }
        }
    }

    // Breath streaks and sound waves along the lines, stopping short of the next mouth.
    if (f.particles) {
        for (int i = 0; i < 48; ++i) {
            const VisualMotion::Particle& q = f.particles[i];
            // Testing life first keeps the division by it below valid. The negated forms also skip
            // NaN values.
            if ((q.kind != 1 && q.kind != 4) || !(q.life > 0) || !(q.age < q.life)) continue;
            const float X0 = within(q.x, -100, 580, -100);
            const int row = static_cast<int>(std::lround(within(q.y, 0, 21, 0)));
            const float u = within(q.vx, -480, 480, 0);
            const float s = u < 0 ? -1.0f : 1.0f;
            const float size = within(q.size, 0, 200, 0);
            const float strength = unit(q.strength);
            const float o = unit(q.age / q.life);
            float stop = 1e9f;
            for (int k = 0; k < n; ++k) {
                const float ahead = s * (shapes[k].x - X0);
                // A mouth counts as ahead only if its centre is at least half its half width away,
                // so a streak is not stopped by the mouth it leaves. A centre 100 ahead with a
                // half width of 20 stops it at 77.
                if (ahead >= 0.5f * shapes[k].halfWidth) stop = std::min(stop, ahead - 1.15f * shapes[k].halfWidth);
            }
            const float reach = 1 - std::min(o / 0.75f, 1.0f);
            // The head slows down on its way: at o = 0.375 it has covered 75% of |u|, and at 0.75
            // all of it unless a mouth stops it sooner.
            const float A = std::min({(1 - reach * reach) * std::fabs(u), std::max(stop, 0.0f), std::fabs(u)});
            // The tail follows by size, which shrinks to 60% with age. When the head is stopped
            // the tail closes in on it.
            const float v = std::max(A - (1 - 0.4f * o) * size, 0.0f);
            if (!(A - v >= 0.5f)) continue;
            const float fade = 1 - smooth((o - 0.7f) / 0.3f);
            float px[12], py[12], pw[12];
            for (int k = 0; k < 12; ++k) {
                const float d = v + (A - v) * k / 11;
                px[k] = X0 + s * d;
                py[k] = voiceRowY(profile, row, px[k]);
                // Strength rises from 0 at the tail to full at the head, and falls again over the
                // last 40% of the path.
                pw[k] = fade * strength * (k / 11.0f) * (1 - smooth((d / std::max(std::fabs(u), 1.0f) - 0.6f) / 0.4f));
            }
            segmentPass(c, px, py, pw, 12, 1, q.kind == 1 ? 1.6f : 1.3f);
        }
    }

    // Pitch ruler: 8 units a semitone, pitch 60 at the centre, a tick every octave 36..84.
    pen::line(c, 48, 172, 432, 172, 0, 1, 1);
    for (float x : {48.0f, 144.0f, 240.0f, 336.0f, 432.0f}) pen::line(c, x, 169.5f, x, 174.5f, 0, 1, 1);
    for (int k = 0; k < 5; ++k) {
        const LineFrame::Mouth& mo = f.mouths[k];
        // The first mouth skips this test, so its mark can show in mono as well.
        if (k > 0 && (f.mono || !(mo.presence > 0.01f))) continue;
        const float lit = mo.sounding ? 0.45f + 0.55f * std::min(1.5f * within(mo.jaw, 0, 1.8f, 0), 1.0f) : 0.3f;
        const float strength = lit * std::min(within(mo.presence, 0, 1.3f, 0), 1.0f);
        if (!(strength > 0.002f)) continue;
        const float pitch = within(mo.pitch, 0, 127, 60);
        // Pitches below 33 share x 24, the same place the formula gives for 33, and those above 87
        // stay at 456.
        const float x = pitch < 33 ? 24 : 240 + 8 * (std::min(pitch, 87.0f) - 60);
        pen::dot(c, x, 172, 1.6f, 5, strength);
    }
}

}  // namespace kelvo::display::visuals::line
