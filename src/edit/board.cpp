// The arranger's board: free gaps, links, snapping and the creation of Clips.
#include "edit/board.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "model/arena.h"
#include "model/canonical.h"

namespace kelvo::board {

namespace {

// Nearest integer, halves away from zero; non-finite drags land at 0 and huge ones are bounded
// so that the conversion stays defined.
std::int64_t nearestStep(double x) {
    if (!std::isfinite(x)) return 0;
    // Below the largest 64-bit integer, about 9.2e18, so the cast cannot overflow.
    constexpr double kBound = 4.0e18;
    return static_cast<std::int64_t>(std::round(std::clamp(x, -kBound, kBound)));
}

// The free gap [from, to) around step f, false when f lies inside a Clip or no room is left.
bool freeGap(const Project& project, int track, std::uint32_t f, std::uint32_t& from, std::uint32_t& to) {
    // Walks the track's Clips in order of start and relies on that order: the first Clip ending
    // after f either covers f or closes the gap around it. With Clips at 0..16 and 32..48, f = 20
    // gives the gap 16..32.
    Range run = trackClips(project, track);
    std::int64_t lastEnd = 0;
    for (int i = run.first; i < run.second; ++i) {
        const Clip& c = project.clips[i];
        if (clipEnd(c) > f) {
            // Ends are exclusive, so a Clip that ends exactly at f was already passed over and f
            // counts as free.
            if (c.start <= f) return false;
            from = static_cast<std::uint32_t>(std::min<std::int64_t>(lastEnd, kSongEnd));
            to = c.start;
            return true;
        }
        // The furthest end seen so far is where the gap begins.
        lastEnd = std::max(lastEnd, clipEnd(c));
    }
    // The last Clip reaches the Song's end, so nothing can be placed after it.
    if (lastEnd >= kSongEnd) return false;
    from = static_cast<std::uint32_t>(lastEnd);
    to = kSongEnd;
    return true;
}

}  // namespace

bool activeTrack(const Project& project, int track) { return track >= 0 && track < activeTrackCount(project); }

// The range test comes first because it guards the array access.
bool drumsTrack(const Project& project, int track) {
    return track >= 0 && track < kMaxTracks &&
           project.tracks[track].kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
}

// The same walk as freeGap, but it answers with a range instead of failing: an occupied Step gives
// an empty range at that Step, and a track filled to the Song's end gives {kSongEnd, kSongEnd}.
std::pair<std::uint32_t, std::uint32_t> gapAt(const Project& project, int track, std::uint32_t step) {
    if (static_cast<unsigned>(track) >= kMaxTracks) return {0, kSongEnd};
    Range run = trackClips(project, track);
    std::uint64_t lastEnd = 0;
    for (int i = run.first; i < run.second; ++i) {
        const Clip& c = project.clips[i];
        // Widened before adding, so that start plus length cannot wrap in 32 bits.
        std::uint64_t end = static_cast<std::uint64_t>(c.start) + c.length;
        if (end > step) {
            if (c.start <= step) return {step, step};
            return {static_cast<std::uint32_t>(std::min<std::uint64_t>(lastEnd, kSongEnd)), c.start};
        }
        lastEnd = std::max(lastEnd, end);
    }
    return {static_cast<std::uint32_t>(std::min<std::uint64_t>(lastEnd, kSongEnd)), kSongEnd};
}

// The count includes the Clip itself when it is on the board, so a link needs at least two.
bool linked(const Project& project, const Clip& clip) {
    Range run = trackClips(project, clip.track);
    int count = 0;
    for (int i = run.first; i < run.second; ++i)
        if (project.clips[i].pattern == clip.pattern) ++count;
    return count > 1;
}

// Offers each Clip edge and Marker to both ends of the dragged span and keeps the best score. Only
// when nothing is close enough does the grid decide.
Snap magnet(const Project& project, const workspace::Selection& selection, double start, double span, double grid,
            double tolerance, double held) {
    bool taken = false;
    double bestScore = 0;
    double bestShift = 0;
    double bestTarget = -1;
    auto consider = [&](double point) {
        // Exact comparison works because held is a target returned unchanged by the previous call.
        // The initial -1 equals no Clip edge, since those are never negative.
        bool isHeld = point == held;
        double threshold = isHeld ? 1.5 * tolerance : tolerance;
        double bonus = isHeld ? 0.5 * tolerance : 0;
        const double edges[2] = {start, start + span};
        for (double edge : edges) {
            double distance = std::fabs(point - edge);
            // Written as a negation so that a distance that is not a number is rejected too.
            if (!(distance <= threshold)) continue;
            // The lower score wins and the held point gets a head start. With tolerance 4, held 32
            // and start 37, the held point is 5 away, inside its limit of 6, and scores 3. An edge
            // at 39 is 2 away, scores 2 and takes over.
            double score = distance - bonus;
            if (!taken || score < bestScore) {
                taken = true;
                bestScore = score;
                // Stored as a shift of the whole span, so a catch at its end moves the start as
                // well. Start 10 with span 16 ends at 26; a point at 28 shifts it by 2 and the
                // start lands on 12.
                bestShift = point - edge;
                bestTarget = point;
            }
        }
    };
    int tracks = activeTrackCount(project);
    for (int i = 0; i < project.clipCount && i < kMaxClips; ++i) {
        const Clip& c = project.clips[i];
        if (c.track >= tracks || c.length == 0) continue;
        // The dragged Clips are still at their old places in the Project; without this test they
        // would catch themselves.
        if (selection.contains(workspace::ClipKey{c.track, c.start})) continue;
        consider(static_cast<double>(c.start));
        consider(static_cast<double>(clipEnd(c)));
    }
    for (int i = 0; i < project.markerCount && i < kMaxMarkers; ++i)
        consider(static_cast<double>(project.markers[i].at));

    Snap snap;
    if (taken) {
        // May be negative, when the span's end catches a point closer to 0 than the span is long.
        snap.step = nearestStep(start + bestShift);
        snap.snapped = true;
        snap.target = bestTarget;
        return snap;
    }
    // A grid below 1 or not finite becomes 1, which also rules out dividing by zero. With grid 8,
    // start 21 rounds to 24.
    double g = std::isfinite(grid) ? std::max(grid, 1.0) : 1.0;
    snap.step = nearestStep(g * static_cast<double>(nearestStep(start / g)));
    return snap;
}

edit::Result createAt(Project& project, int track, double at, std::uint32_t grid, workspace::ClipKey* out) {
    if (!activeTrack(project, track)) return edit::Result::refused("No such track");
    double floored = std::isfinite(at) ? std::floor(at) : 0.0;
    // Clamped as a double before the cast, because converting a negative or oversized value would
    // be undefined.
    auto f = static_cast<std::uint32_t>(std::clamp(floored, 0.0, static_cast<double>(kSongEnd - 1)));
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    if (!freeGap(project, track, f, from, to)) return edit::Result::refused("There is a clip here");
    std::uint32_t g = std::max<std::uint32_t>(grid, 1);
    // Rounds down to the grid but never before the gap: with f = 21, grid 16 and a gap from 18,
    // the Clip starts at 18. As start is at most f and f lies before to, the length below is at
    // least 1.
    std::uint32_t start = std::max(f / g * g, from);
    std::uint32_t length = std::min<std::uint32_t>(to - start, 16);
    return createClip(project, track, start, length, out);
}

edit::Result createSpan(Project& project, int track, std::uint32_t anchor, std::uint32_t other,
                        workspace::ClipKey* out) {
    if (!activeTrack(project, track)) return edit::Result::refused("No such track");
    std::uint32_t f = std::min<std::uint32_t>(anchor, kSongEnd - 1);
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    if (!freeGap(project, track, f, from, to)) return edit::Result::refused("There is a clip here");
    // The anchor picks the gap, and the other end is cut to it. In a gap of 16..32 with anchor 20,
    // dragging to 40 gives 20..32 and dragging to 4 gives 16..20.
    std::uint32_t low = std::max(from, std::min(other, f));
    std::uint32_t high = std::min(to, std::max(other, f));
    // A drag without width leaves low at the anchor, which lies inside the gap, so one Step always
    // fits.
    if (high <= low) high = low + 1;
    return createClip(project, track, low, high - low, out);
}

// createAt and createSpan both end here. out is written only on success, so a refused call leaves
// the caller's key as it was.
edit::Result createClip(Project& project, int track, std::uint32_t start, std::uint32_t length,
                        workspace::ClipKey* out) {
    if (!activeTrack(project, track)) return edit::Result::refused("No such track");
    if (length == 0) return edit::Result::refused("There is a clip here");
    if (static_cast<std::uint64_t>(start) + length > kSongEnd)
        return edit::Result::refused("No room: the song ends there");
    auto copy = std::make_unique<Project>(project);
    // The Pattern is added before the Clip because the Clip needs its id. If the Clip is then
    // refused, the new Pattern disappears with the copy.
    int id = addPattern(*copy, track, static_cast<int>(std::min<std::uint32_t>(length, kMaxPatternLength)));
    if (id < 0) return edit::Result::refused("Project full");
    Clip clip{.track = static_cast<std::uint8_t>(track),
              .repeats = 0,
              .pattern = static_cast<std::uint16_t>(id),
              .start = start,
              .length = length,
              .offset = 0,
              .reserved2 = 0};
    // A refusal is either a full Clip table or an overlap; the count tells which message fits.
    if (!addClip(*copy, clip))
        return edit::Result::refused(copy->clipCount >= kMaxClips ? "Project full" : "There is a clip here");
    canonical(*copy);
    project = *copy;
    if (out) *out = workspace::ClipKey{track, start};
    return edit::Result::applied();
}

}  // namespace kelvo::board
