// The SOUND page's pictures in their smallest form: a plain frame, the output trace, neutral analyses.
#include "display/line_visuals.h"

#include <algorithm>
#include <cmath>

#include "display/canvas.h"
#include "display/sample_view.h"
#include "engine/telemetry.h"

namespace kelvo::display::visuals::line {
namespace {

// Passes the corners in order round the box, starting at (x, y); the stroke's closing flag joins
// the last one to the first.
void frameBox(Canvas& c, float x, float y, float w, float h, std::uint8_t ink, float alpha) {
    const float points[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
    c.stroke(points, 4, ink, true, 1, alpha, 0, 0, 0);
}

void trace(Canvas& c, const std::array<float, kTraceLength>& samples, float fromX, float toX, float y,
           float amplitude, float limit) {
    const float base[4] = {fromX, y, toX, y};
    c.stroke(base, 2, 0, false, 1, 1, 0, 0, 0);
    float points[2 * kTraceLength];
    for (int i = 0; i < kTraceLength; ++i) {
        // A non-finite sample is drawn on the baseline, so one bad value cannot spoil the path.
        const float v = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
        // Dividing by the length minus 1 puts the first point on fromX and the last exactly on
        // toX.
        points[2 * i] = fromX + (toX - fromX) * i / (kTraceLength - 1);
        // Subtracting makes positive samples rise, as y grows downwards. The limit applies after
        // scaling: sample 0.5 with amplitude 40 and limit 15 moves 15, not 20. The limit must not
        // be negative, since std::clamp needs ordered bounds.
        points[2 * i + 1] = y - std::clamp(v * amplitude, -limit, limit);
    }
    c.stroke(points, kTraceLength, 6, false, 1.25f, 1, 0, 0, 0);
}

const Telemetry* telemetryOf(const State& s) { return s.telemetry; }

}  // namespace

// Without telemetry the trace and level keep their defaults, and only the picture kind is filled
// in.
LineFrame frame(const State& state) {
    LineFrame f;
    f.kind = pictureKind(shownTrack(state));
    if (const Telemetry* t = telemetryOf(state)) {
        const int ti = clampTrack(state.track);
        f.trace = t->trackTraces[ti];
        f.level = std::isfinite(t->envelopes[ti]) ? std::clamp(t->envelopes[ti], 0.0f, 1.0f) : 0.0f;
    }
    return f;
}

// Collects the levels of the eight pads of one track, not just the shown pad, because drawPads
// draws them side by side.
DrumFrame drumFrame(const State& state) {
    DrumFrame f;
    f.pad = clampPad(state.pad);
    if (const Telemetry* t = telemetryOf(state)) {
        const int ti = clampTrack(state.track);
        f.trace = t->trackTraces[ti];
        for (int i = 0; i < 8; ++i)
            f.levels[i] = std::isfinite(t->drumEnvelopes[ti][i]) ? std::clamp(t->drumEnvelopes[ti][i], 0.0f, 1.0f) : 0.0f;
    }
    return f;
}

void drawPads(Canvas& canvas, const DrumFrame& f) {
    // Boxes are 48 wide and 56 apart, so the last one spans 412 to 460. The level lifts the
    // opacity from 0.6 to 1, which keeps silent pads visible.
    for (int i = 0; i < 8; ++i) frameBox(canvas, 20.0f + i * 56, 60, 48, 80, i == f.pad ? 5 : 6, 0.6f + 0.4f * f.levels[i]);
}

void drawEngine(Canvas& canvas, const LineFrame& f, int) { frameBox(canvas, 20, 45, 440, 110, 6, 0.6f + 0.4f * f.level); }

void drawSampler(Canvas& canvas, const State& state, const LineFrame& f) { drawSample(canvas, state, f); }

void drawRecording(Canvas& canvas, const State&, const RecordView& view) {
    frameBox(canvas, 12, 38, 456, 152, view.recording ? 8 : 6, 1);
}

void drawSample(Canvas& canvas, const State&, const LineFrame&) { frameBox(canvas, 12, 38, 456, 152, 6, 0.6f); }

void drawScope(Canvas& canvas, const LineFrame& f, float fromX, float toX, float y, float amplitude, float limit) {
    trace(canvas, f.trace, fromX, toX, y, amplitude, limit);
}

void drawDrumScope(Canvas& canvas, const DrumFrame& f, float fromX, float toX, float y, float amplitude, float limit) {
    trace(canvas, f.trace, fromX, toX, y, amplitude, limit);
}

// Reduces a track's notes to one band from its lowest to its highest pitch: notes 60, 64 and 67
// give 60..67. It scans the whole list, so the notes need no particular order, and velocity 0
// counts as no note.
PitchBands pitchBands(const Project& project, int track) {
    PitchBands bands;
    // Both start outside the pitch range, so the first note replaces both. A high still at -1
    // afterwards means no note was found, and the default bands are returned.
    int low = 128, high = -1;
    for (int i = 0; i < project.noteCount && i < kMaxNotes; ++i) {
        const PatternNote& n = project.notes[i];
        if (n.track != track || n.note.velocity == 0) continue;
        low = std::min<int>(low, n.note.pitch);
        high = std::max<int>(high, n.note.pitch);
    }
    if (high >= 0) {
        bands.count = 1;
        bands.low[0] = static_cast<std::uint8_t>(low);
        bands.high[0] = static_cast<std::uint8_t>(high);
    }
    return bands;
}

Sweep sweep(const Track&) { return {}; }
// Keeps a family number that is within 0 to 9 and falls back to 0 for others; the remaining
// arguments have no influence.
int chooseFamily(const Track&, int current, float, float, float) { return current >= 0 && current <= 9 ? current : 0; }
Density trackDensity(const State&) { return {}; }
BellSet bellSet(const Project&, int, const Track&) { return {}; }
BellBox bellBox(const BellSet&) { return {40, 40, 400, 120}; }

}  // namespace kelvo::display::visuals::line
