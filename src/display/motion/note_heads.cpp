// The note heads of the pluck family: matching chord groups to heads, strikes, fades and size.
#include "display/motion/note_heads.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "display/motion/pitch_bands.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace {

using visuals::line::NoteGroups;

// Keeps up to four chord heads in step with the groups sounding now, so that a head glides or
// drops instead of jumping when the chord changes. When the set of groups is unchanged,
// updateHeads only refreshes the heads. Otherwise it aligns old and new positions in pitch order,
// hands heads and hammer over to each other, and places what is left. Springs, fades and the
// common head size are then stepped from the result. All state is kept in VisualMotion between
// frames, while chordPitches works from the telemetry alone.
constexpr int kMainEntry = -2;  // the main note in the matching lists
// Both markers are negative, so a test for id >= 0 finds real heads only.
constexpr int kNone = -1;

// The id is a head index in the old list and a group index in the new one, or kMainEntry in
// either.
struct Entry {
    float position = 0;
    int id = kNone;
};

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

float centre(const NoteGroups& g, int k) { return (g.lo[k] + g.hi[k]) * 0.5f; }

// Saves where the head was as the start of the drop, then puts its springs at rest on the group
// with lift 0. Every pitch class of the group is added to the mask: lo 4 and hi 5 set bits 4 and
// 5.
void strike(VisualMotion::Head& h, const NoteGroups& g, int k, std::uint16_t& mask) {
    h.dropFrom = h.lift.value;
    h.dropX = h.x.value;
    h.lift = Spring{0, 0};
    h.x = Spring{centre(g, k), 0};
    for (int c = g.lo[k]; c <= g.hi[k] && c < 12; ++c) mask = static_cast<std::uint16_t>(mask | (1u << c));
}

// A group taken by head h (step shared by matched and newly placed groups).
void takeGroup(VisualMotion::Head& h, const NoteGroups& g, int k, bool fresh, std::uint16_t& mask) {
    h.lo = g.lo[k];
    h.hi = g.hi[k];
    h.held = g.held[k] != 0;
    h.on = true;
    h.gone = 0;
    // A group clearly younger than its head means the note was played again: head age 0.5 and
    // group age 0.01 strike, while equal ages do not. This must be read before the next line
    // lowers the head's age.
    if (g.age[k] + 0.02f < h.age || (g.age[k] < 0.05f && fresh)) strike(h, g, k, mask);
    h.age = std::min(h.age, g.age[k]);
    h.velocity = g.level[k];
}

// Least-cost order-keeping alignment of old to new entries; match[j] is the id of the old entry
// new entry j took, or kNone.
void align(const Entry* old, int nOld, const Entry* neu, int nNew, int* match) {
    // Five entries a side, the main note and four heads or groups, plus the empty row and column.
    float cost[6][6];
    std::uint8_t from[6][6];  // 0 above, 1 left, 2 diagonal
    cost[0][0] = 0;
    from[0][0] = 0;
    // Each cell holds the cheapest way to pair the first i old entries with the first j new ones.
    // Leaving an entry unpaired costs 100 and pairing costs the distance, so entries less than 200
    // apart are better paired than both dropped. With old 4 and 7 and new 5, pairing 4 costs 1 +
    // 100 and pairing 7 costs 2 + 100, so 4 wins.
    for (int i = 0; i <= nOld; ++i) {
        for (int j = 0; j <= nNew; ++j) {
            if (i == 0 && j == 0) continue;
            float best = 0;
            std::uint8_t how = 0;
            bool set = false;
            if (i > 0) {
                best = cost[i - 1][j] + 100;
                how = 0;
                set = true;
            }
            if (j > 0 && (!set || cost[i][j - 1] + 100 < best)) {
                best = cost[i][j - 1] + 100;
                how = 1;
                set = true;
            }
            if (i > 0 && j > 0) {
                const float d = cost[i - 1][j - 1] + std::fabs(old[i - 1].position - neu[j - 1].position);
                if (d < best) {
                    best = d;
                    how = 2;
                }
            }
            cost[i][j] = best;
            from[i][j] = how;
        }
    }
    for (int j = 0; j < nNew; ++j) match[j] = kNone;
    int i = nOld, j = nNew;
    // Walks back from the full problem. Row 0 only holds "left" and column 0 only "above", so
    // neither index drops below zero.
    while (i > 0 || j > 0) {
        const std::uint8_t how = from[i][j];
        if (how == 2) {
            match[j - 1] = old[i - 1].id;
            --i;
            --j;
        } else if (how == 1) {
            --j;
        } else {
            --i;
        }
    }
}

// The alignment never crosses pairs, so both lists must ascend. The stable sort keeps the main
// note ahead of a head at the same position, because it is added first.
void sortEntries(Entry* e, int n) {
    std::stable_sort(e, e + n, [](const Entry& a, const Entry& b) { return a.position < b.position; });
}

}  // namespace

std::uint16_t updateHeads(VisualMotion& v, const Telemetry& tm, int track, const Track& shown, bool audible,
                          bool noteStart, float dt) {
    const float a = dt > 0 ? dt : 0.0f;  // also sends NaN to 0
    NoteGroups groups;
    if (audible) groups = visuals::line::soundingNotes(tm, track, v.hammerPc);
    const int n = std::clamp<int>(groups.count, 0, 4);
    std::uint16_t mask = 0;

    // Ages advance before they are compared with the group ages; otherwise a continuing note would
    // look younger than its head and strike again.
    for (VisualMotion::Head& h : v.heads) h.age = std::min(clampOr(h.age, 0, 9, 0) + a, 9.0f);

    // Same set: the groups sounding are exactly the heads that are on.
    int onCount = 0;
    for (const VisualMotion::Head& h : v.heads) onCount += h.on ? 1 : 0;
    std::array<int, 4> headOf{kNone, kNone, kNone, kNone};  // head of each group
    // A new main note forces the full matching even if the groups are unchanged, since it may
    // trade places with a head.
    bool same = !noteStart && n == onCount;
    for (int k = 0; same && k < n; ++k) {
        for (int h = 0; h < 4 && headOf[k] == kNone; ++h)
            if (v.heads[h].on && v.heads[h].lo == groups.lo[k] && v.heads[h].hi == groups.hi[k]) headOf[k] = h;
        same = headOf[k] != kNone;
    }

    if (same) {
        for (int k = 0; k < n; ++k) {
            VisualMotion::Head& h = v.heads[headOf[k]];
            h.held = groups.held[k] != 0;
            h.on = true;
            h.gone = 0;
            if (h.age > groups.age[k] + 0.02f) strike(h, groups, k, mask);
            h.age = std::min(h.age, groups.age[k]);
            h.velocity = groups.level[k];
        }
    } else {
        Entry old[5], neu[5];
        int nOld = 0, nNew = 0;
        // The trolley still stands at the previous main note, so it gives the old position while
        // hammerPc gives the new one. Fading heads are listed too and can be taken up again.
        if (noteStart) old[nOld++] = {finiteOr(v.trolley.value, 0), kMainEntry};
        for (int h = 0; h < 4; ++h)
            if (v.heads[h].shown) old[nOld++] = {finiteOr(v.heads[h].hoist.value, 0), h};
        if (noteStart) neu[nNew++] = {static_cast<float>(v.hammerPc), kMainEntry};
        for (int k = 0; k < n; ++k) neu[nNew++] = {centre(groups, k), k};
        sortEntries(old, nOld);
        sortEntries(neu, nNew);
        int match[5];
        align(old, nOld, neu, nNew, match);

        std::array<int, 4> matched{kNone, kNone, kNone, kNone};  // old id matched by group k
        int mainTook = kNone;                                    // what the new main matched
        bool mainMatched = false;
        for (int j = 0; j < nNew; ++j) {
            if (neu[j].id == kMainEntry) {
                mainTook = match[j];
                mainMatched = match[j] != kNone;
            } else {
                matched[neu[j].id] = match[j];
            }
        }

        int ghost = kNone;
        // The new main note did not continue the old one. If it matched a head, the trolley takes
        // over that head's motion; if it matched nothing, the trolley starts at the new pitch. The
        // old values are copied first because both branches overwrite them.
        if (noteStart && !(mainMatched && mainTook == kMainEntry)) {
            const Spring oldTrolley = v.trolley;
            const float oldDropX = v.dropX, oldDropFrom = v.dropFrom;
            if (mainMatched) {
                VisualMotion::Head& h = v.heads[mainTook];
                v.trolley = h.hoist;
                v.dropX = h.x.value;
                v.dropFrom = h.lift.value;
                ghost = mainTook;
            } else {
                v.trolley = Spring{static_cast<float>(v.hammerPc), 0};
                v.dropX = v.hammerPc;
                v.dropFrom = 1;
                for (int h = 0; h < 4 && ghost == kNone; ++h)
                    if (!v.heads[h].shown) ghost = h;
            }
            // The ghost is a head that carries on from where the hammer was. Without a free slot
            // there is none, and the old main note leaves no head behind.
            if (ghost != kNone) {
                VisualMotion::Head& g = v.heads[ghost];
                g = VisualMotion::Head{};
                g.hoist = oldTrolley;
                g.x = Spring{finiteOr(oldDropX, 0), 0};
                g.lift = Spring{finiteOr(oldDropFrom, 0), 0};
                g.shown = true;
            }
        }
        // A group that matched the old main note continues as the ghost. Example: the main note
        // goes from 0 to 7 while a group now sounds at 0; the group takes the head left at 0 and
        // the trolley moves to 7.
        for (int k = 0; k < n; ++k)
            if (matched[k] == kMainEntry) matched[k] = ghost;

        std::array<bool, 4> taken{};
        for (int k = 0; k < n; ++k)
            if (matched[k] >= 0) taken[matched[k]] = true;
        // Unclaimed heads go off before any placing, because the search below only picks heads
        // that are off.
        for (int h = 0; h < 4; ++h)
            if (!taken[h]) v.heads[h].on = false;

        for (int k = 0; k < n; ++k) {
            if (matched[k] < 0) continue;
            VisualMotion::Head& h = v.heads[matched[k]];
            // Compared before takeGroup overwrites lo and hi. A head that changes group or comes
            // back on counts as fresh, so a group younger than 0.05 s strikes it.
            const bool changed = h.lo != groups.lo[k] || h.hi != groups.hi[k];
            takeGroup(h, groups, k, changed || !h.on, mask);
        }
        for (int k = 0; k < n; ++k) {
            if (matched[k] >= 0) continue;
            const float c = centre(groups, k);
            int pick = kNone;
            for (int h = 0; h < 4 && pick == kNone; ++h) {
                const VisualMotion::Head& head = v.heads[h];
                // A fading head close to the group is reused where it stands, so its motion
                // continues.
                if (head.shown && !head.on && std::fabs(head.hoist.value - c) <= 0.9166667f) pick = h;
            }
            if (pick != kNone) {
                VisualMotion::Head& h = v.heads[pick];
                h.dropFrom = h.lift.value;
                h.dropX = h.x.value;
            } else {
                // A hidden slot is preferred; only then is a fading head given up.
                for (int h = 0; h < 4 && pick == kNone; ++h)
                    if (!v.heads[h].shown) pick = h;
                for (int h = 0; h < 4 && pick == kNone; ++h)
                    if (!v.heads[h].on) pick = h;
                if (pick == kNone) continue;
                VisualMotion::Head& h = v.heads[pick];
                h.x = h.hoist = Spring{c, 0};
                // With age 9 set below, takeGroup strikes for any group age under 8.98, and strike
                // copies this lift into dropFrom. A group 0.01 s old therefore drops from 1, and
                // one sounding for 2 s from 0.
                h.lift = Spring{groups.age[k] < 0.05f ? 1.0f : 0.0f, 0};
                h.age = 9;
                h.velocity = 0;
                h.dropFrom = 1;
                h.gone = 0;
                h.shown = true;
            }
            takeGroup(v.heads[pick], groups, k, true, mask);
        }
    }

    // Springs, fades and the size of the heads.
    const float liftPeriod = clampOr(shown.release * 1.2f + 0.15f, 0.15f, 1.2f, 0.15f);
    const SpringCoefficients xSpring = springCoefficients(a, 0.07f, 0.9f);
    // The period follows the track's release: 0.5 s gives 0.5 * 1.2 + 0.15 = 0.75 s.
    const SpringCoefficients liftSpring = springCoefficients(a, liftPeriod, 1);
    const SpringCoefficients hoistSpring = springCoefficients(a, 0.13f, 0.6f);
    int sounding[4];
    int soundingCount = 0;
    for (int i = 0; i < 4; ++i) {
        VisualMotion::Head& h = v.heads[i];
        if (!h.shown) continue;
        if (h.on) {
            springStep(h.x, (h.lo + h.hi) * 0.5f, xSpring);
            springStep(h.lift, h.held ? 0.0f : 1.0f, liftSpring);
            sounding[soundingCount++] = i;
        } else {
            springStep(h.lift, 1, liftSpring);
            // The fade waits until the head has nearly risen, then runs for 0.3 s. Testing gone as
            // well keeps it going once begun.
            if (h.lift.value > 0.85f || h.gone > 0) h.gone = std::min(h.gone + a / 0.3f, 1.0f);
            if (h.gone >= 1) {
                // Resetting the head frees its slot for a later group.
                h = VisualMotion::Head{};
                continue;
            }
        }
        // Stepped after x, so the hoist trails the head's current position and can overshoot it.
        springStep(h.hoist, h.x.value, hoistSpring);
    }

    float target = 1;
    if (soundingCount > 0) {
        // The smallest distance from a sounding head to the main note or to the next head above
        // it, at most 12.
        int gap = 12;
        const int main = v.hammerPc;
        for (int s = 0; s < soundingCount; ++s) {
            const VisualMotion::Head& h = v.heads[sounding[s]];
            gap = std::min({gap, std::abs(h.lo - main), std::abs(h.hi - main)});
            for (int r = 0; r < soundingCount; ++r) {
                const VisualMotion::Head& j = v.heads[sounding[r]];
                if (h.hi < j.lo) gap = std::min(gap, j.lo - h.hi);
            }
        }
        // Gap 1 gives (24 - 4) / 36 = 0.56, gap 0 is held at 0.5, and from gap 2 up the heads keep
        // full size.
        target = std::clamp((24.0f * gap - 4) / 36, 0.5f, 1.0f);
    }
    // A strike that needs smaller heads shrinks them at once, so they do not overlap while easing;
    // every other change is eased.
    if (mask != 0 && target < v.headScale.value) v.headScale = Spring{target, 0};
    else springStep(v.headScale, target, a, 0.25f, 1);
    return mask;
}

// Finds the voicing in whole semitones around the voice's pitch, then shifts it by the voice's
// exact tuning. Nothing is written to out when the envelope stage is outside 1..4.
int chordPitches(const Telemetry& tm, int track, std::uint16_t chord, float* out, float transpose) {
    const int t = std::clamp(track, 0, 15);
    const int stage = tm.envelopeStages[t];
    if (stage < 1 || stage > 4) return 0;
    const int p = std::clamp<int>(tm.voicePitches[t], 0, 127);
    const float f = tm.voiceFrequencies[t];
    float exact;
    if (std::isfinite(f) && f > 1) exact = 69 + 12 * std::log2(f / 440) + clampOr(tm.voiceBends[t], -96, 96, -96);
    else exact = p + clampOr(transpose, -48, 48, -48);
    // The voice's own class is always included, so at least one pitch results.
    const unsigned classes = (chord & 0xfffu) | (1u << (p % 12));

    int bestStart = p - 11, bestSpan = 100;
    // Each start opens a window of twelve pitches that holds the voice and every class once. For
    // pitch 60 with classes 0, 4 and 7, start 49 gives 52, 55, 60 with span 8, and start 56 gives
    // 60, 64, 67 with span 7, which wins. On equal spans the lowest start stays.
    for (int s = p - 11; s <= p; ++s) {
        int lo = 1000, hi = -1000;
        for (int c = 0; c < 12; ++c) {
            if (!(classes & (1u << c))) continue;
            // The second modulo keeps the result in 0..11 when s is negative or above c.
            const int pitch = s + (((c - s) % 12) + 12) % 12;
            lo = std::min(lo, pitch);
            hi = std::max(hi, pitch);
        }
        if (hi - lo < bestSpan) {
            bestSpan = hi - lo;
            bestStart = s;
        }
    }
    int list[12];
    int count = 0;
    for (int pitch = bestStart; pitch <= bestStart + 11; ++pitch)
        if (classes & (1u << (((pitch % 12) + 12) % 12))) list[count++] = pitch;
    // One offset for all pitches keeps the intervals whole: a voice half a semitone sharp turns
    // 60, 64, 67 into 60.5, 64.5, 67.5.
    const float offset = clampOr(exact - p, -60, 60, 0);
    if (count <= 4) {
        for (int k = 0; k < count; ++k) out[k] = offset + list[k];
        return count;
    }
    // Keeps the lowest and highest pitch and two between them: five pitches give indexes 0, 1, 3,
    // 4.
    const int pick[4] = {0, count / 3, (2 * (count - 1) + 1) / 3, count - 1};
    for (int k = 0; k < 4; ++k) out[k] = offset + list[pick[k]];
    return 4;
}

}  // namespace kelvo::display
