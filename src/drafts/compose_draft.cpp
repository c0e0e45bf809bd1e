// Draft comparison note by note, the transplant of a Draft, the starting CHANGE and the next seed.
#include "drafts/compose_draft.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "model/arena.h"

namespace kelvo::compose {
namespace {

// Byte equality covers every field at once, locks and length included, so a note altered in any of
// them no longer counts as the same.
bool sameNote(const Note& a, const Note& b) { return std::memcmp(&a, &b, sizeof(Note)) == 0; }

}  // namespace

DraftDiff draftDiff(const Project& original, const Project& draft, int track, int pattern) {
    DraftDiff diff;
    if (track < 0 || track >= kMaxTracks) return diff;
    const int n = std::min(std::max(patternExtent(original, track, pattern), patternExtent(draft, track, pattern)),
                           kMaxPatternLength);
    for (int s = 0; s < n; ++s) {
        const Step o = stepAt(original, track, pattern, s);
        const Step d = stepAt(draft, track, pattern, s);
        // Notes are paired by content and not by slot, so one that only changed slot within its
        // Step is no difference. Each original note can be claimed once: two equal notes in the
        // draft against one in the original leave the second as added.
        bool matched[kSlotsPerStep] = {};
        for (int k = 0; k < kSlotsPerStep; ++k) {
            const Note& dn = d.notes[std::size_t(k)];
            if (dn.velocity == 0) continue;
            bool found = false;
            for (int m = 0; m < kSlotsPerStep && !found; ++m) {
                const Note& on = o.notes[std::size_t(m)];
                if (!matched[m] && on.velocity > 0 && sameNote(on, dn)) matched[m] = found = true;
            }
            // Step 3, slot 2 gives bit 3 * 8 + 2 = 26. The cap on n keeps the bit inside the
            // NoteSet.
            if (!found) diff.added.set(std::size_t(s * kSlotsPerStep + k));
        }
        for (int m = 0; m < kSlotsPerStep; ++m)
            if (o.notes[std::size_t(m)].velocity > 0 && !matched[m])
                diff.removed.set(std::size_t(s * kSlotsPerStep + m));
    }
    return diff;
}

bool transplant(const Project& draft, const Project& base, Project& result, const Scope& scope) {
    if (&result == &draft || &result == &base) return false;
    auto t = std::make_unique<Timeline>();
    if (!buildTimeline(base, scope, *t)) return false;
    const std::uint16_t tracks = timelineTracks(activeTrackCount(base), scope, *t);
    // Written only once the Scope has resolved, so the earlier returns leave result untouched.
    result = base;
    for (int track = 0; track < kMaxTracks; ++track) {
        if (!(tracks >> track & 1)) continue;
        for (int p = t->first; p <= t->last; ++p) {
            if (t->patternMap[std::size_t(track)][std::size_t(p)] < 0) continue;
            // Positions come from the base's Timeline, for the draft as well. The Step is taken by
            // value because the next call goes through the same Timeline.
            const Step from = timelineStep(draft, *t, track, p);
            timelineStep(result, *t, track, p) = from;
        }
    }
    bool ok = true;
    for (const Timeline::Entry& e : t->cache) {
        if (e.project != &result) continue;
        if (!setSteps(result, e.track, e.pattern, e.steps.data(), int(e.steps.size()))) ok = false;
    }
    // One refused pattern undoes them all: result ends as a plain copy of base, not as what it
    // held before the call.
    if (!ok) result = base;
    return ok;
}

float niceAmount(const Project& p, const Scope& scope) {
    auto t = std::make_unique<Timeline>();
    if (!buildTimeline(p, scope, *t)) return 1.0f;
    const std::uint16_t tracks = timelineTracks(activeTrackCount(p), scope, *t);
    int notes = 0;
    for (int track = 0; track < kMaxTracks; ++track) {
        if (!(tracks >> track & 1)) continue;
        for (int pos = t->first; pos <= t->last; ++pos)
            for (const Note& n : timelineStep(p, *t, track, pos).notes) notes += n.velocity > 0;
    }
    if (notes == 0) return 1.0f;
    return scope.kind == 0 ? 0.8f : 0.72f;
}

std::uint32_t nextSeed(std::uint32_t seed) {
    const std::uint32_t x = seed + 0x9E3779B9u;
    std::uint32_t h = x ^ (x >> 16);
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // Seed 0x61C88647 wraps x to 0, which the mixing would leave at 0.
    if (h == seed || x == 0) return seed + 1;
    return h;
}

}  // namespace kelvo::compose
