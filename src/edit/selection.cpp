// The arranger's selection of Clips and the song spans it draws from.
#include "edit/selection.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "model/arena.h"

namespace kelvo::workspace {
namespace {

// Arena index of the Clip the key names, -1 for none.
int namedClip(const Project& project, const ClipKey& key, int tracks) {
    if (key.track < 0 || key.track >= tracks) return -1;
    int i = clipAt(project, key.track, key.start);
    // The start is compared as well, so a key pointing into the middle of a Clip names nothing.
    return i >= 0 && project.clips[i].start == key.start ? i : -1;
}

}  // namespace

bool Selection::contains(const ClipKey& key) const { return std::find(clips.begin(), clips.end(), key) != clips.end(); }

void Selection::select(const Project& project, const ClipKey& key, bool add) {
    // Returning before the list is touched means a key that names nothing leaves the selection
    // alone, even when add is false.
    if (namedClip(project, key, kMaxTracks) < 0) return;
    if (!add) {
        clips.assign(1, key);
        return;
    }
    auto it = std::find(clips.begin(), clips.end(), key);
    if (it != clips.end()) clips.erase(it);
    else clips.push_back(key);
    // push_back puts the key at the end; sanitize restores key order and drops keys gone stale
    // since the last edit.
    sanitize(project);
}

// Builds a fresh list and swaps it in. Duplicates are looked up among the keys already kept, so
// the first occurrence survives, and sorting comes last.
void Selection::sanitize(const Project& project) {
    int tracks = activeTrackCount(project);
    std::vector<ClipKey> kept;
    kept.reserve(clips.size());
    for (const ClipKey& key : clips) {
        if (namedClip(project, key, tracks) < 0) continue;
        if (std::find(kept.begin(), kept.end(), key) != kept.end()) continue;
        kept.push_back(key);
    }
    std::sort(kept.begin(), kept.end());
    clips.swap(kept);
}

bool Selection::span(const Project& project, std::uint32_t& from, std::uint32_t& to) const {
    bool any = false;
    // Zero is not a usable starting minimum, so any decides whether a Clip sets the bounds or
    // widens them. Clips at 16..32 and 64..96 give 16 and 96, gap included. The outputs are
    // written once, after the loop.
    std::uint32_t lo = 0, hi = 0;
    for (const ClipKey& key : clips) {
        int i = namedClip(project, key, kMaxTracks);
        if (i < 0) continue;
        const Clip& c = project.clips[i];
        std::uint32_t end = c.start + c.length;
        lo = any ? std::min(lo, c.start) : c.start;
        hi = any ? std::max(hi, end) : end;
        any = true;
    }
    if (any) {
        from = lo;
        to = hi;
    }
    return any;
}

std::optional<LoopRange> resolveLoop(const Project& project, bool enabled) {
    if (!enabled) return std::nullopt;
    // An empty or reversed loop range counts as not set and falls through to the Markers.
    if (project.loopFrom < project.loopTo) return LoopRange{project.loopFrom, project.loopTo};
    if (project.markerCount == 0) return std::nullopt;
    std::int64_t begin = 0, end = 0;
    sectionAt(project, 0, begin, end);
    return LoopRange{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end)};
}

int totalSteps(const Project& project) {
    std::uint32_t end = songEnd(project);
    // The upper bound keeps the conversion to int from turning negative.
    return static_cast<int>(std::clamp<std::uint32_t>(end, 16, INT_MAX));
}

int spans(const Project& project, int track, int pattern, Span* out, int max) {
    if (track < 0 || track >= kMaxTracks || !out) return 0;
    int length = patternLength(project, track, pattern);
    Range r = patternNotes(project, track, pattern);
    if (r.first >= r.second || max < 1) return 0;
    int n = 0;
    for (int i = r.first; i < r.second && n < max; ++i) {
        const PatternNote& pn = project.notes[i];
        // Stopping at the first note beyond the length, rather than skipping it, relies on the
        // notes being stored in Step order.
        if (pn.step >= length) break;
        // A note on step 4 with nudge 64 and length 128 spans 4.5 to 5.0. A length of 0 still gets
        // 1/256 Step, so its span is not empty.
        float start = pn.step + pn.note.nudge / 128.0f;
        out[n++] = Span{.start = start,
                        .end = start + std::max<int>(pn.note.length, 1) / 256.0f,
                        .pitch = pn.note.pitch,
                        .velocity = pn.note.velocity};
    }
    return n;
}

}  // namespace kelvo::workspace
