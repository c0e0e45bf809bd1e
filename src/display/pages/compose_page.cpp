// The COMPOSE page: the scope's frames, their morph, note activity and the orbit drawing.
#include "display/pages/compose_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/core/display.h"
#include "display/core/fnv.h"
#include "display/core/surface.h"
#include "display/pages/page_header.h"
#include "display/pages/page_insets.h"
#include "engine/telemetry.h"
#include "model/arena.h"

namespace kelvo::display {
namespace composer {
namespace {

// Shows the composer's scope as note blocks standing on a tilted ellipse and morphs the ring when
// its content changes. Display::updateComposer hashes the scope; on a new hash it freezes the look
// on screen into composerFrom_, fills composerTo_ through buildFrame and restarts the progress.
// drawComposePage pairs the notes of both frames by index in lerpNote and adds the playhead and
// the glow of sounding notes. Drawing leaves the frames alone, so updateComposer has to run before
// it. Hash, frame and playhead share the scope functions and so agree on pattern and length.
constexpr float kCos = 0.98877f;
// Cosine and sine of a 0.15 radian tilt; their squares sum to 1, so change both together or the
// ellipse is stretched.
constexpr float kSin = 0.14944f;
constexpr double kPi = 3.14159265358979323846;

bool isDrums(const Project& p, int track) {
    return track >= 0 && track < 16 && p.tracks[track].kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
}

struct Ellipse {
    float cy;
    float ry;
    // u counts turns: 0 is the top of the ring and growing values run clockwise, as y points down.
    // With cy 143 and ry 35, u = 0.25 gives about (372.5, 123.0), the raised right end. Values
    // past 1 go round again, so a note may cross the end of the cycle.
    void point(double u, float& x, float& y) const {
        const double a = 2 * kPi * u - kPi / 2;
        const float c = static_cast<float>(std::cos(a));
        const float s = static_cast<float>(std::sin(a));
        x = 240 + kCos * 134 * c + kSin * ry * s;
        y = cy - kSin * 134 * c + kCos * ry * s;
    }
};

float bpmOf(const Project* p) {
    if (!p || !std::isfinite(p->bpm)) return 120;
    return std::clamp(p->bpm, 30.0f, 300.0f);
}

struct Gathered {
    std::uint8_t pitch;
    std::uint16_t length;
    std::uint8_t velocity;
    std::uint8_t track;
    std::uint8_t slot;
};

}  // namespace

int scopeTrack(const ComposeSnapshot& c) { return clampTrack(c.track); }

std::uint16_t scopeMask(const ComposeSnapshot& c) {
    return c.trackMask ? c.trackMask : static_cast<std::uint16_t>(1u << scopeTrack(c));
}

int scopePattern(const Project* p, const ComposeSnapshot& c) {
    if (!p) return -1;
    const int track = scopeTrack(c);
    if (c.pattern >= 0 && patternIndex(*p, track, c.pattern) >= 0) return c.pattern;
    return firstPattern(*p, track);
}

int scopeLength(const Project* p, const ComposeSnapshot& c) {
    const int pattern = scopePattern(p, c);
    if (pattern < 0) return 16;
    const int length = patternLength(*p, scopeTrack(c), pattern);
    if (length == 0) return 16;
    return std::clamp(length, 1, 1024);
}

// The own track is read straight from the scope Pattern, whatever the song plays; other tracks are
// read at songStep + step through the Clip lying there. With songStep 32, step 5 of another track
// is song step 37. No Clip or a negative song step gives an empty Step.
Step scopeStep(const Project& p, const ComposeSnapshot& c, int track, int step) {
    if (track == scopeTrack(c)) {
        const int pattern = scopePattern(&p, c);
        return pattern >= 0 ? stepAt(p, track, pattern, step) : Step{};
    }
    const std::int64_t d = static_cast<std::int64_t>(c.songStep) + step;
    if (d < 0) return Step{};
    const int clip = clipAt(p, track, d);
    if (clip < 0) return Step{};
    return stepAt(p, track, p.clips[clip].pattern, clipPhase(p, clip, d));
}

// Continues the caller's hash with the note values buildFrame would keep, clamped the same way, so
// an edit the clamps hide does not start a morph. Empty slots are hashed as a false flag, which
// keeps a note's slot part of the key. Track numbers are left out here; updateComposer adds the
// mask.
void scopeHash(std::uint64_t& hash, const Project* p, const ComposeSnapshot& c) {
    Fnv f{hash};
    f.byte(p ? 1 : 0);
    const int length = scopeLength(p, c);
    f.i32(length);
    if (p) {
        const std::uint16_t mask = scopeMask(c);
        for (int t = 0; t < 16; ++t) {
            if (!(mask & (1u << t))) continue;
            for (int i = 0; i < length; ++i) {
                const Step step = scopeStep(*p, c, t, i);
                for (const Note& n : step.notes) {
                    f.flag(n.velocity != 0);
                    if (n.velocity == 0) continue;
                    f.u32(std::min<std::uint32_t>(n.pitch, 127));
                    f.u32(std::min<std::uint32_t>(n.velocity, 127));
                    f.u32(std::max<std::uint32_t>(n.length, 1));
                }
            }
        }
    }
    hash = f.h;
}

namespace {

void markPitches(bool* used, const Project* p, const ComposeSnapshot& c) {
    if (!p) return;
    const int length = scopeLength(p, c);
    const std::uint16_t mask = scopeMask(c);
    for (int t = 0; t < 16; ++t) {
        if (!(mask & (1u << t)) || isDrums(*p, t)) continue;
        for (int i = 0; i < length; ++i) {
            const Step step = scopeStep(*p, c, t, i);
            for (const Note& n : step.notes)
                if (n.velocity != 0) used[std::min<int>(n.pitch, 127)] = true;
        }
    }
}

}  // namespace

// Heights follow the rank of a pitch among the used ones, not its semitones. Pitches 60, 64 and 67
// get 10, 19 and 28 pixels, and the unused 62 lies halfway at 14.5. The reference's pitches are
// marked too, so ghost and notes share one scale. With nothing used, the pitches spread evenly
// over 10..58.
void scopeHeights(OrbitFrame& frame, const Project* p, const ComposeSnapshot& c) {
    bool used[128] = {};
    if (p) {
        markPitches(used, p, c);
        markPitches(used, c.reference, c);
    }
    int u[128];
    int j = 0;
    for (int k = 0; k < 128; ++k)
        if (used[k]) u[j++] = k;
    if (j == 0) {
        frame.low = frame.high = -1;
        for (int k = 0; k < 128; ++k) frame.heights[k] = 10.0f + 48.0f * k / 127.0f;
        return;
    }
    frame.low = u[0];
    frame.high = u[j - 1];
    // At most 9 pixels a rank; from seven used pitches on, the step shrinks so that the highest
    // still ends at 58.
    const float s = std::min(48.0f / static_cast<float>(std::max(j - 1, 1)), 9.0f);
    int w = 0;
    for (int k = 0; k < 128; ++k) {
        float r;
        if (k < frame.low) {
            r = static_cast<float>(k - frame.low) / 12.0f;
        } else if (k >= frame.high) {
            r = static_cast<float>(j - 1) + static_cast<float>(k - frame.high) / 12.0f;
        } else {
            while (w + 1 < j && u[w + 1] <= k) ++w;
            r = static_cast<float>(w) + static_cast<float>(k - u[w]) / static_cast<float>(u[w + 1] - u[w]);
        }
        frame.heights[k] = std::clamp(10.0f + s * r, 10.0f, 58.0f);
    }
}

void buildFrame(OrbitFrame& frame, const Project* p, const ComposeSnapshot& c) {
    frame.count = 0;
    frame.steps = 16;
    frame.low = frame.high = -1;
    if (!p) {
        scopeHeights(frame, nullptr, c);
        return;
    }
    const int steps = scopeLength(p, c);
    frame.steps = steps;
    scopeHeights(frame, p, c);
    const std::uint16_t mask = scopeMask(c);
    // 16 tracks with 8 slots each give at most 128 notes a step, so k cannot run past the array.
    Gathered notes[128];
    for (int i = 0; i < steps; ++i) {
        int k = 0;
        for (int t = 0; t < 16; ++t) {
            if (!(mask & (1u << t))) continue;
            const Step step = scopeStep(*p, c, t, i);
            for (int slot = 0; slot < 8; ++slot) {
                const Note& n = step.notes[slot];
                if (n.velocity == 0) continue;
                notes[k++] = {static_cast<std::uint8_t>(std::min<int>(n.pitch, 127)),
                              static_cast<std::uint16_t>(std::max<int>(n.length, 1)),
                              static_cast<std::uint8_t>(std::min<int>(n.velocity, 127)), static_cast<std::uint8_t>(t),
                              static_cast<std::uint8_t>(slot)};
            }
        }
        std::sort(notes, notes + k, [](const Gathered& a, const Gathered& b) {
            if (a.pitch != b.pitch) return a.pitch < b.pitch;
            if (a.track != b.track) return a.track < b.track;
            return a.slot < b.slot;
        });
        const int keep = std::min(k, 8);
        // Stops before a chord that would not fit, so no step is cut in the middle; the steps
        // after it are left out too.
        if (frame.count + keep > kOrbitNotes) break;
        for (int m = 0; m < keep; ++m) {
            // Thins a crowded step to eight while keeping its lowest and highest note: with k = 12
            // the picks are 0, 1, 3, 4, 6, 7, 9 and 11.
            const Gathered& g = notes[k <= 8 ? m : m * (k - 1) / 7];
            OrbitNote& o = frame.notes[frame.count++];
            o.onset = static_cast<std::uint16_t>(static_cast<std::int64_t>(i) * 65536 / steps);
            // Note lengths are in 1/256 step: 256 in a 16 step scope gives 4095, one sixteenth of
            // the ring. The clamp keeps tiny notes at 1 and holds notes longer than the scope to
            // one turn.
            const std::int64_t span =
                static_cast<std::int64_t>(g.length) * 65535 / (static_cast<std::int64_t>(steps) * 256);
            o.span = static_cast<std::uint16_t>(std::clamp<std::int64_t>(span, 1, 65535));
            o.pitch = static_cast<std::uint16_t>(g.pitch * 256);
            o.level = g.velocity;
            o.track = g.track;
        }
    }
}

// Pairs notes by index alone. One that exists in a single frame keeps its place while its level
// moves from or to 0, so it fades in or out on the spot. From t = 1 the target note is returned
// unblended, or an empty one past its count.
OrbitNote lerpNote(const OrbitFrame& from, const OrbitFrame& to, int i, float t) {
    if (t >= 1) return i < to.count ? to.notes[i] : OrbitNote{};
    const OrbitNote a = i < from.count ? from.notes[i] : to.notes[i];
    const OrbitNote b = i < to.count ? to.notes[i] : a;
    // Onsets take the short way round the ring: from 60000 to 2000 the difference -58000 becomes
    // 7536, and the modulo below brings sums past 65535 or below 0 back into range.
    int d = static_cast<int>(b.onset) - static_cast<int>(a.onset);
    if (d > 32768) d -= 65536;
    if (d < -32768) d += 65536;
    OrbitNote o;
    const long onset = std::lround(a.onset + t * static_cast<float>(d));
    o.onset = static_cast<std::uint16_t>(((onset % 65536) + 65536) % 65536);
    o.span = static_cast<std::uint16_t>(std::lround(a.span + t * (static_cast<float>(b.span) - a.span)));
    o.pitch = static_cast<std::uint16_t>(std::lround(a.pitch + t * (static_cast<float>(b.pitch) - a.pitch)));
    const float la = i < from.count ? a.level : 0.0f;
    const float lb = i < to.count ? b.level : 0.0f;
    o.level = static_cast<std::uint8_t>(std::lround(la + t * (lb - la)));
    o.track = t < 0.5f ? a.track : b.track;
    return o;
}

std::uint32_t audibleScopeTracks(const State& state) {
    if (!state.project || !state.compose) return 0;
    const Project& p = *state.project;
    if (!(std::isfinite(p.master) && p.master > 0)) return 0;
    // Solo is looked up over the whole Project, so a soloed track outside the scope silences the
    // scope too.
    bool anySolo = false;
    for (const Track& t : p.tracks) anySolo = anySolo || t.solo;
    const std::uint16_t mask = scopeMask(*state.compose);
    std::uint32_t bits = 0;
    for (int n = 0; n < 16; ++n) {
        if (!(mask & (1u << n))) continue;
        const Track& t = p.tracks[n];
        if (t.mute || !(std::isfinite(t.level) && t.level > 0)) continue;
        if (anySolo && !t.solo) continue;
        if (isDrums(p, n)) {
            bool any = false;
            for (float level : t.drumLevel) any = any || level > 0;
            if (!any) continue;
        }
        bits |= 1u << n;
    }
    return bits;
}

// Needs a Clip on the own track under the song position that plays the scope Pattern. While
// playing, the playhead is also hidden during the count-in or when no scope track is audible; when
// paused it stays. Step 4 at phase 0.5 of 16 steps gives 4.5 / 16 = 0.28125.
float scopePlayhead(const State& state) {
    if (!state.compose || !state.project || !state.telemetry) return -1;
    const Telemetry& tm = *state.telemetry;
    const Project& p = *state.project;
    const ComposeSnapshot& c = *state.compose;
    if (tm.playing) {
        if (audibleScopeTracks(state) == 0 || tm.countIn > 0) return -1;
    } else if (!tm.paused) {
        return -1;
    }
    const int pattern = scopePattern(&p, c);
    if (pattern < 0 || tm.step < 0 || !std::isfinite(tm.stepPhase)) return -1;
    const int track = scopeTrack(c);
    const int clip = clipAt(p, track, tm.step);
    if (clip < 0 || p.clips[clip].pattern != pattern) return -1;
    const int length = scopeLength(&p, c);
    const int phase = clipPhase(p, clip, tm.step);
    if (phase >= length) return -1;
    const double fraction = std::floor(std::clamp(tm.stepPhase, 0.0, 1.0) * 64) / 64;
    return static_cast<float>((phase + fraction) / length);
}

float noteActivity(const State& state, const OrbitNote& note, bool* held) {
    if (held) *held = false;
    const float playhead = scopePlayhead(state);
    // scopePlayhead has checked compose and project, so a playhead of 0 or more lets the code
    // below dereference both.
    if (!state.telemetry || !state.telemetry->playing || playhead < 0) return 0;
    const Project& p = *state.project;
    const int track = note.track < 16 ? note.track : 15;
    if (!(audibleScopeTracks(state) & (1u << track))) return 0;
    if (isDrums(p, track) && !(p.tracks[track].drumLevel[std::min(note.pitch / 256, 7)] > 0)) return 0;
    const double S = scopeLength(&p, *state.compose);
    const double P = S * playhead;
    const double N = S * note.onset / 65536.0;
    const double ts = state.telemetry->transportStep;
    const double T = std::isfinite(ts) && ts >= P ? ts : P;
    // Silences a note ahead of the playhead that no earlier pass has reached. With S = 16, P = 2
    // and N = 12, the wrap below would make it 6 steps old; it counts once T is 12 or more.
    if (T + 0.00001 < N) return 0;
    double d = P - N;
    // A playhead a hair before the onset is rounding and counts as the start; further behind, the
    // note began in the previous pass.
    if (d < -0.001) d += S;
    else d = std::max(d, 0.0);
    const double D = S * note.span / 65535.0;
    const double b = bpmOf(&p);
    // 15 / b is a sixteenth note in seconds: 0.125 at 120 BPM. Very short notes are held for at
    // least 0.035 seconds, so their attack can rise.
    const double l = std::max(D * 15 / b, 0.035);
    const double t = d * 15 / b;
    const double t1 = std::min(l, t);
    // Release times attack times decay. Attack and decay stop at t1 when the note ends, then the
    // release fades what is left. A 0.5 second note is at about 0.41 after 0.25 seconds and about
    // 0.10 at 0.64.
    const double level =
        std::exp(-std::max(t - l, 0.0) / 0.14) * (1 - std::exp(-t1 / 0.012)) * (0.78 * std::exp(-t1 / 0.18) + 0.22);
    if (held) *held = d < D;
    return level < 0.002 ? 0.0f : static_cast<float>(level);
}

void scopeLabel(const ComposeSnapshot& c, char* text, int size) {
    const std::uint16_t mask = scopeMask(c);
    if (c.trackMask == 15) {
        std::snprintf(text, size, "ALL");
        return;
    }
    int tracks = 0;
    for (int n = 0; n < 16; ++n) tracks += (mask >> n) & 1;
    if (tracks == 1) {
        for (int n = 0; n < 16; ++n)
            if (mask & (1u << n)) std::snprintf(text, size, "%02d", n + 1);
        return;
    }
    // All 16 numbers joined take 38 characters, so the list fits. Tracks 1 to 6 are still spelled
    // out with 11; tracks 1 to 7 would need 13 and read 7 TRACKS.
    char list[64] = {};
    int used = 0;
    for (int n = 0; n < 16; ++n) {
        if (!(mask & (1u << n))) continue;
        used += std::snprintf(list + used, sizeof list - used, used ? "+%d" : "%d", n + 1);
    }
    if (used >= 12) std::snprintf(text, size, "%d TRACKS", tracks);
    else std::snprintf(text, size, "%s", list);
}

namespace {

float heightAt(const OrbitFrame& f, float p) {
    int i = static_cast<int>(std::floor(p));
    float frac = p - static_cast<float>(i);
    i = std::clamp(i, 0, 127);
    frac = std::clamp(frac, 0.0f, 1.0f);
    const int j = std::min(i + 1, 127);
    return f.heights[i] + (f.heights[j] - f.heights[i]) * frac;
}

// Stands a note on the ring as a band between its base arc and the same arc raised by lift.
// Pitched notes blend the height maps of both frames by e; drum notes keep 10 pixels. A sounding
// note rises: at m = 10 and g = 1 the lift is 13.65.
void drawOrbitNote(Surface& s, const State& state, const OrbitNote& note, bool ghost, const OrbitFrame& from,
                   const OrbitFrame& to, const Ellipse& el, float e) {
    if (note.level == 0) return;
    const float f = std::min(note.span / 65535.0f, 0.985f);
    // At most 15 pieces, as ox and oy hold 16 points and poly takes exactly 64 floats for both
    // edges.
    const int n = std::clamp(static_cast<int>(std::ceil(48 * f)), 2, 15);
    float m;
    if (state.project && isDrums(*state.project, note.track)) {
        m = 10;
    } else {
        const float p = note.pitch / 256.0f;
        const float hf = heightAt(from, p);
        const float ht = heightAt(to, p);
        m = std::max(hf + (ht - hf) * e, 10.0f);
    }
    const float g = ghost ? 0.0f : noteActivity(state, note);
    const float lift = m + (0.065f * m + 3) * g;
    float ox[16], oy[16];
    for (int i = 0; i <= n; ++i) el.point(note.onset / 65536.0 + static_cast<double>(f) * i / n, ox[i], oy[i]);
    if (ghost) {
        for (int i = 0; i < n; ++i) s.line(ox[i], oy[i] - lift, ox[i + 1], oy[i + 1] - lift, 3);
        s.line(ox[0], oy[0] - lift, ox[0], oy[0], 3);
        s.line(ox[n], oy[n] - lift, ox[n], oy[n], 3);
        return;
    }
    float poly[64];
    int k = 0;
    for (int i = 0; i <= n; ++i) {
        poly[k++] = ox[i];
        poly[k++] = oy[i] - lift;
    }
    for (int i = n; i >= 0; --i) {
        poly[k++] = ox[i];
        poly[k++] = oy[i];
    }
    const float w = (0.045f * m + 7.5f) * note.level / 127.0f;
    // Velocity sets the resting grey and activity pulls it to 14, reached from g = 0.8. At m = 10
    // and velocity 127 it rests at 8.
    const int L = std::clamp(static_cast<int>(std::lround(w + std::clamp(1.25f * g, 0.0f, 1.0f) * (14 - w))), 1, 14);
    s.fillPolygon(poly, 2 * (n + 1), L);
    for (int i = 0; i < n; ++i) {
        s.line(ox[i], oy[i] - lift + 1, ox[i + 1], oy[i + 1] - lift + 1, 2);
        s.line(ox[i], oy[i] - lift, ox[i + 1], oy[i + 1] - lift, std::min(L, 13) + 1);
    }
}

}  // namespace

// Black keys are centred on the borders between white ones, skipping the third border, which has
// none. Dots mark the pitch classes of scale; the root gets a larger dot with a ring, provided its
// own bit is set. A width of 84 gives k = 12, black keys of 7 and radii 2, 4 and 5.
void drawKeyboard(Surface& s, int x, int y, int width, int height, int root, std::uint16_t scale, bool notAuto) {
    const int k = width / 7;
    s.fill(static_cast<float>(x), static_cast<float>(y), static_cast<float>(7 * k), static_cast<float>(height),
           notAuto ? 11 : 9);
    for (int i = 1; i <= 6; ++i)
        s.fill(static_cast<float>(x + i * k), static_cast<float>(y), 1, static_cast<float>(height), 2);
    const int b = std::max(static_cast<int>(std::floor(0.6 * k)), 3);
    const int blackHeight = 3 * height / 5;
    static constexpr int blackAt[5] = {1, 2, 4, 5, 6};
    for (int at : blackAt)
        s.fill(static_cast<float>(x - b / 2 + at * k), static_cast<float>(y), static_cast<float>(b),
               static_cast<float>(blackHeight), 1);
    const int r1 = width < 70 ? 1 : k / 5;
    const int r2 = width < 63 ? 2 : width / 21;
    const int r3 = width / 21 < 3 ? 3 : width / 21 + 1;
    static constexpr int whiteClass[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int blackClass[5] = {1, 3, 6, 8, 10};
    auto dot = [&](int cx, int cy, int pc, int level) {
        if (!(scale & (1u << pc))) return;
        if (pc == root) {
            s.circle(cx, cy, r2, level, true);
            s.circle(cx, cy, r3, level, false);
        } else {
            s.circle(cx, cy, r1, level, true);
        }
    };
    for (int i = 0; i < 7; ++i) dot(x + i * k + width / 14, y + height - std::max(width / 14, 4), whiteClass[i], 0);
    for (int i = 0; i < 5; ++i) dot(x + blackAt[i] * k, y + 3 * height / 5 - std::max(b / 2, 3), blackClass[i], 14);
    const int frame = notAuto ? 14 : 6;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    s.fill(fx, fy, static_cast<float>(7 * k), 1, frame);
    s.fill(fx, fy + height - 1, static_cast<float>(7 * k), 1, frame);
    s.fill(fx, fy, 1, static_cast<float>(height), frame);
    s.fill(fx + 7 * k - 1, fy, 1, static_cast<float>(height), frame);
}

void drawComposePage(Surface& s, const State& state, const OrbitFrame& from, const OrbitFrame& to, float progress) {
    const ComposeSnapshot& c = *state.compose;
    char label[32];
    scopeLabel(c, label, sizeof label);
    const SavedClip saved(s);
    const float L = s.lineWidth;
    if (state.noText) {
        s.boundsX0 = 0;
        s.boundsY0 = 0;
        s.boundsX1 = std::clamp(static_cast<int>(std::lround(480 * L)), 0, s.width);
        s.boundsY1 = std::clamp(static_cast<int>(std::lround(240 * L)), 0, s.height);
        s.clipX0 = s.boundsX0;
        s.clipY0 = s.boundsY0;
        s.clipX1 = s.boundsX1;
        s.clipY1 = s.boundsY1;
        s.scaled = true;
        // At L = 1 this keeps x = 240 in place and maps the rows 30..232 to 0..240; a larger L
        // scales all of it alike.
        s.scale = 1.1881188f * L;
        s.offsetX = -45.148514f * L;
        s.offsetY = -35.643566f * L;
    } else {
        const char* right = c.changed ? "CHANGED" : "ORIGINAL";
        drawHeader(s, label, "COMPOSE", nullptr, right, c.markOn || c.changed ? 15 : 7);
        const int w = textWidth(typeface::header, right);
        s.line(static_cast<float>(456 - w), 12, static_cast<float>(470 - w), 12, c.markOn ? 14 : 3);
        if (c.markOn) s.fill(static_cast<float>(466 - w), 6, 2, 12, 14);
        clipInside(s, 12, 38, 456, (state.pictureOnly ? 237 : 195) - 38 + 1);
    }
    const Ellipse el{state.pictureOnly ? 162.0f : 143.0f, state.pictureOnly ? 43.0f : 35.0f};
    for (int i = 0; i < 96; ++i) {
        float x0, y0, x1, y1;
        el.point(i / 96.0, x0, y0);
        el.point((i + 1) / 96.0, x1, y1);
        s.line(x0, y0, x1, y1, 3);
    }
    // Ease-out: half the progress already gives e = 0.875. updateComposer uses the same curve, so
    // that a morph cut short goes on from the look on screen.
    const float e = 1 - std::pow(1 - std::clamp(progress, 0.0f, 1.0f), 3.0f);
    if (c.reference && !c.markOn) {
        OrbitFrame ghost;
        buildFrame(ghost, c.reference, c);
        for (int i = ghost.count - 1; i >= 0; --i) drawOrbitNote(s, state, ghost.notes[i], true, from, to, el, e);
    }
    const int n = e >= 1 ? to.count : std::max(from.count, to.count);
    // Pass 0 draws the notes whose middle lies on the upper, far half and pass 1 the near ones, so
    // near bands cover far ones.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = n - 1; i >= 0; --i) {
            const OrbitNote note = lerpNote(from, to, i, e);
            if (note.level == 0) continue;
            float x, y;
            el.point(note.onset / 65536.0 + note.span / (2.0 * 65535), x, y);
            if ((y < el.cy) == (pass == 0)) drawOrbitNote(s, state, note, false, from, to, el, e);
        }
    }
    for (int j = 0; j < to.steps; ++j) {
        float x, y;
        el.point(static_cast<double>(j) / to.steps, x, y);
        const int cx = static_cast<int>(std::lround(x)), cy = static_cast<int>(std::lround(y));
        if (j % 16 == 0) s.circle(cx, cy, 2, 7, true);
        else if (j % 4 == 0) s.circle(cx, cy, 1, 4, true);
        else s.circle(cx, cy, 1, 2, true);
    }
    const float playhead = scopePlayhead(state);
    if (playhead >= 0) {
        float x, y;
        el.point(playhead, x, y);
        s.circle(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), 3, 15, true);
    }
    if (state.noText) plainTransform(s);
    s.clipX0 = saved.x0;
    s.clipY0 = saved.y0;
    s.clipX1 = saved.x1;
    s.clipY1 = saved.y1;
    if (c.key >= 0 && c.scale != 0) {
        const int root = std::min(c.key, 11);
        if (state.noText) drawKeyboard(s, 10, 10, 84, 30, root, c.scale, !c.autoKey);
        else drawKeyboard(s, 384, 42, 84, 26, root, c.scale, !c.autoKey);
    }
}

void drawComposeKnobs(Surface& s, const ComposeSnapshot& c) {
    static constexpr const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    char text[kValueTextSize];
    percentText(c.change, text);
    drawKnobCell(s, 0, "CHANGE", text, false);
    bipolarPercentText(c.density, text);
    drawKnobCell(s, 1, "DENSITY", text, false);
    bipolarPercentText(c.feel, text);
    drawKnobCell(s, 2, "FEEL", text, false);
    if (c.key >= 0 && c.key <= 11) std::snprintf(text, sizeof text, "%s%s", names[c.key], c.autoKey ? " AUTO" : "");
    else std::snprintf(text, sizeof text, "OFF");
    drawKnobCell(s, 3, "KEY", text, false);
}

}  // namespace composer

// Moves the progress on first and compares hashes after, because an unchanged scope returns early
// and a running morph would otherwise stall. Losing the snapshot clears composerActive_, so the
// next one appears without a morph.
void Display::updateComposer(const State& state) {
    using namespace composer;
    if (!state.compose) {
        composerActive_ = false;
        return;
    }
    const ComposeSnapshot& c = *state.compose;
    const bool missing = !std::isfinite(state.clock);
    const double clock = missing ? 0.0 : std::clamp(state.clock, 0.0, 1e9);
    if (composerActive_ && composerProgress_ < 1) {
        // The morph lasts 0.23 on the clock. A missing or backward clock ends it at once instead
        // of leaving it stuck.
        composerProgress_ = missing || clock < composerStart_
                                ? 1.0f
                                : static_cast<float>(std::clamp((clock - composerStart_) / 0.23, 0.0, 1.0));
    }
    Fnv key;
    scopeHash(key.h, state.project, c);
    scopeHash(key.h, c.reference, c);
    key.i32(scopeMask(c));
    key.i32(scopeTrack(c));
    key.i32(scopePattern(state.project, c));
    key.i32(c.songStep);
    if (composerActive_ && key.h == composerGeometry_) return;
    // Freezes the half-way look into composerFrom_. This needs the old composerTo_, so it comes
    // before buildFrame, and the old count, so count is set after the loop; otherwise notes would
    // be taken as present in both frames and lose their fade.
    if (composerActive_) {
        const float e = 1 - std::pow(1 - composerProgress_, 3.0f);
        const int n = composerProgress_ >= 1 ? composerTo_.count : std::max(composerFrom_.count, composerTo_.count);
        for (int i = 0; i < n; ++i) composerFrom_.notes[i] = lerpNote(composerFrom_, composerTo_, i, e);
        for (int k = 0; k < 128; ++k)
            composerFrom_.heights[k] += (composerTo_.heights[k] - composerFrom_.heights[k]) * e;
        composerFrom_.count = n;
        composerFrom_.steps = composerTo_.steps;
    }
    buildFrame(composerTo_, state.project, c);
    // With no look to morph from, or no clock to time it, both frames are made equal and the
    // target shows at once.
    if (missing || !composerActive_) {
        composerFrom_ = composerTo_;
        composerProgress_ = 1;
    } else {
        composerProgress_ = 0;
    }
    composerStart_ = clock;
    composerGeometry_ = key.h;
    composerActive_ = true;
}

}  // namespace kelvo::display
