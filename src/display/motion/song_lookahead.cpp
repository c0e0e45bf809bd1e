// The song look-ahead shared by the motions that prepare for coming notes.
#include "display/motion/song_lookahead.h"

#include "engine/sequencer.h"

#include <algorithm>
#include <cmath>

#include "engine/telemetry.h"
#include "model/arena.h"

namespace kelvo::display {

// Turns playback state into timing that motions can look ahead with. timingContext builds a
// TimingContext around the LoopSpan from loopSpan, and secondsUntil walks it piece by piece,
// asking loopStep which Song step each piece falls on. The remaining functions look up or place
// notes from the Project or Step they are given. Nothing is kept between calls, and loopSpan holds
// end above begin, which the wrap arithmetic relies on.
LoopSpan loopSpan(const Telemetry& tm) {
    LoopSpan l;
    l.start = std::max(tm.step, 0);
    l.begin = std::max(tm.loopBegin, 0);
    l.end = std::max(tm.loopEnd, l.begin + 1);
    return l;
}

TimingContext timingContext(const Project* project, const Telemetry& tm) {
    TimingContext c;
    c.loop = loopSpan(tm);
    const double phase = tm.stepPhase;
    c.phase = std::isfinite(phase) ? static_cast<float>(std::clamp(phase, 0.0, 1.0)) : 0.0f;
    // The 64-bit product cannot overflow on a huge loop. A 16-step loop gives 33, so secondsUntil
    // walks at most 68 pieces.
    c.cap = static_cast<std::int32_t>(
        std::min<std::int64_t>(2 * (static_cast<std::int64_t>(c.loop.end) - c.loop.begin) + 1, 2049));
    float bpm = project && std::isfinite(project->bpm) ? project->bpm : 120.0f;
    bpm = std::min(bpm, 400.0f);
    // At 120 bpm a Step lasts 15 / 120 = 0.125 s. Anything below 20, zero and negative included,
    // is held at 0.75 s.
    c.secondsPerStep = bpm < 20 ? 0.75f : 15 / bpm;
    c.swing = project && std::isfinite(project->swing) ? std::clamp(project->swing, 0.0f, 1.0f) : 0.5f;
    return c;
}

// Both binary searches need the notes sorted by track. A track without notes yields two equal
// indices.
std::pair<int, int> trackNoteRange(const Project& project, int track) {
    const int n = std::clamp<int>(project.noteCount, 0, kMaxNotes);
    const PatternNote* begin = project.notes.data();
    const PatternNote* first =
        std::lower_bound(begin, begin + n, track, [](const PatternNote& a, int t) { return a.track < t; });
    const PatternNote* last =
        std::upper_bound(first, begin + n, track, [](int t, const PatternNote& a) { return t < a.track; });
    return {static_cast<int>(first - begin), static_cast<int>(last - begin)};
}

int loopStep(const LoopSpan& loop, long k) {
    if (k < 1) return loop.start;
    const long span = std::max<long>(static_cast<long>(loop.end) - loop.begin, 1);
    if (loop.start < loop.end) {
        const long s = loop.start + k;
        if (s < loop.end) return static_cast<int>(s);
        // With begin 4, end 8 and start 6, k = 1 gives 7, k = 2 wraps to 4 and k = 5 gives 7.
        return static_cast<int>(loop.begin + (s - loop.end) % span);
    }
    return static_cast<int>(loop.begin + (k - 1) % span);
}

Step songStepAt(const Project& project, int track, int songStep) {
    const int clip = clipAt(project, track, songStep);
    if (clip < 0) return Step{};
    const Clip& c = project.clips[clip];
    return stepAt(project, track, c.pattern, clipPhase(project, clip, songStep));
}

float secondsUntil(const TimingContext& ctx, double x) {
    double a = ctx.phase;
    // The negated test also returns 0 for a NaN x.
    if (!(a < x - 1e-9)) return 0;
    double total = 0;
    const int pieces = 2 * ctx.cap + 2;
    for (int i = 0; i < pieces; ++i) {
        const double whole = std::floor(a);
        const double to = std::min(whole + 1, x);
        const int song = whole <= 0 ? ctx.loop.start : loopStep(ctx.loop, static_cast<long>(whole));
        // The even and odd weights sum to 2, so swing moves time within a pair of Steps. At swing
        // 0.6 and 0.125 s per Step, half an even Step plus a whole odd one takes 0.075 + 0.1 =
        // 0.175 s.
        const double w = song % 2 == 0 ? 2.0 * ctx.swing : 2.0 * (1.0 - ctx.swing);
        total += (to - a) * ctx.secondsPerStep * w;
        a = to;
        if (std::fabs(to - x) <= 1e-9) break;
    }
    return static_cast<float>(total);
}

int monoSlot(const Step& step) {
    int lowest = -1;
    for (int j = 0; j < kSlotsPerStep; ++j) {
        const Note& n = step.notes[j];
        // The strict comparison keeps the earlier slot when two notes share a pitch.
        if (n.velocity != 0 && (lowest < 0 || n.pitch < step.notes[lowest].pitch)) lowest = j;
    }
    return lowest;
}

double noteOffset(int track, int slot, std::uint32_t count, const Note& note, float humanize) {
    double offset = note.nudge / 128.0;
    // For a positive humanize the draw only delays the note, by at most 0.06 Step at humanize 1.
    if (humanize > 0) offset += humanize * 0.06 * static_cast<double>(humanizeDraw(track, slot, count) & 255u) / 255;
    return offset;
}

}  // namespace kelvo::display
