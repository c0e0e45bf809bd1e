// Note heads that drop onto the string with chord tones, rest while held, lift and fade.
#include "display/note_heads.h"

#include <algorithm>
#include <cmath>

#include "display/motion_core.h"
#include "display/pitch_bands.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace {

using Head = VisualMotion::Head;
// Never a real head index or id, so it marks an unmatched entry or an unfilled slot.
constexpr int kNone = -1;
// Head indices and group numbers run 0..3, so 100 cannot collide with either.
constexpr int kMain = 100;  // id of the main note in the matching lists

struct Entry {
    float position;
    int id;
};

// A group spanning pitch classes 4 and 5 centres at 4.5, so positions in the matching lists can
// fall between whole classes.
float centreOf(const visuals::line::NoteGroups& g, int i) { return (g.lo[i] + g.hi[i]) / 2.0f; }

// Stable, so an entry added first stays first among equal positions. The caller adds the main note
// before heads or groups, which makes ties resolve the same way each frame.
void sortEntries(Entry* e, int n) {
    std::stable_sort(e, e + n, [](const Entry& a, const Entry& b) { return a.position < b.position; });
}

// Least-cost alignment of two sorted lists: matched[j] = id of the old entry new entry j keeps.
void align(const Entry* old, int n, const Entry* fresh, int m, int* matched) {
    // One row and one column more than the five entries a list can hold: the main note plus four
    // heads or groups.
    float cost[6][6];
    std::uint8_t from[6][6] = {};  // 0 above, 1 left, 2 diagonal
    cost[0][0] = 0;
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= m; ++j) {
            if (i == 0 && j == 0) continue;
            float c = 1e30f;
            // Leaving an entry unpaired costs 100 on either side, so a pair is cheaper than
            // dropping one and adding another while the two lie less than 200 apart. Old {0, 4}
            // against fresh {5} costs 105 when 0 is kept and 101 when 4 is kept, so the head at 4
            // moves.
            if (i > 0) c = cost[i - 1][j] + 100, from[i][j] = 0;
            if (j > 0 && cost[i][j - 1] + 100 < c) c = cost[i][j - 1] + 100, from[i][j] = 1;
            if (i > 0 && j > 0) {
                const float d = cost[i - 1][j - 1] + std::fabs(old[i - 1].position - fresh[j - 1].position);
                if (d < c) c = d, from[i][j] = 2;
            }
            cost[i][j] = c;
        }
    }
    for (int j = 0; j < m; ++j) matched[j] = kNone;
    int i = n, j = m;
    // Walks back from the full lists to the empty ones. Row 0 holds only left steps and column 0
    // only up steps, so neither index drops below zero.
    while (i > 0 || j > 0) {
        const std::uint8_t step = from[i][j];
        if (step == 2) {
            matched[j - 1] = old[i - 1].id;
            --i;
            --j;
        } else if (step == 1) {
            --j;
        } else {
            --i;
        }
    }
}

// Starts a drop: dropFrom and dropX must take the current lift and x before both springs are
// replaced. The hoist is left alone and catches up later through its own spring. A group spanning
// 4..5 sets mask bits 4 and 5.
void strike(Head& h, const visuals::line::NoteGroups& g, int k, std::uint16_t& mask) {
    h.dropFrom = h.lift.value;
    h.dropX = h.x.value;
    h.lift = Spring{};
    h.x = Spring{centreOf(g, k), 0};
    for (int c = g.lo[k]; c <= g.hi[k] && c < 12; ++c) mask = static_cast<std::uint16_t>(mask | (1u << c));
}

void takeGroup(Head& h, const visuals::line::NoteGroups& g, int k, bool fresh, std::uint16_t& mask) {
    h.lo = g.lo[k];
    h.hi = g.hi[k];
    h.held = g.held[k] != 0;
    h.on = true;
    h.gone = 0;
    // Head ages advance with the frame time, so a group clearly younger than its head has been
    // played again. With head age 0.50, a group age of 0.01 strikes and 0.49 does not. A fresh
    // head also strikes below 0.05, where the age gap alone could be too small to tell. The test
    // must come before h.age is lowered.
    if (g.age[k] + 0.02f < h.age || (g.age[k] < 0.05f && fresh)) strike(h, g, k, mask);
    h.age = std::min(h.age, g.age[k]);
    h.velocity = g.level[k];
}

}  // namespace

// Ages the heads, then either refreshes them in place or reassigns them by least movement, and
// finally steps the springs. The returned mask gathers bits from strike alone, so it is zero in a
// frame where no head drops.
std::uint16_t updateHeads(VisualMotion& v, const Telemetry& tm, int track, const Track& shown, bool audible,
                          bool noteStart, float dt) {
    visuals::line::NoteGroups g;
    if (audible) g = visuals::line::soundingNotes(tm, track, v.hammerPc);
    const int groups = std::min(g.count, 4);
    // A negative dt counts as zero for ages and fading, so neither runs backwards.
    const float a = std::max(dt, 0.0f);
    std::uint16_t mask = 0;
    for (Head& h : v.heads) h.age = std::min(clampOr(h.age, 0, 9, 0) + a, 9.0f);

    // The same set of groups as the heads that sound: only ages, levels and held flags move.
    int onCount = 0;
    for (const Head& h : v.heads) onCount += h.on ? 1 : 0;
    std::array<int, 4> owner{kNone, kNone, kNone, kNone};
    // A new main note always takes the matching path, because the main note may trade places with
    // a head.
    bool same = !noteStart && groups == onCount;
    for (int k = 0; k < groups && same; ++k) {
        for (int h = 0; h < 4 && owner[k] == kNone; ++h)
            if (v.heads[h].on && v.heads[h].lo == g.lo[k] && v.heads[h].hi == g.hi[k]) owner[k] = h;
        same = owner[k] != kNone;
    }
    if (same) {
        for (int k = 0; k < groups; ++k) {
            Head& h = v.heads[owner[k]];
            h.held = g.held[k] != 0;
            h.on = true;
            h.gone = 0;
            // A repeated tone keeps its head yet must drop again; the margin of 0.02 absorbs small
            // differences between the two clocks.
            if (h.age > g.age[k] + 0.02f) strike(h, g, k, mask);
            h.age = std::min(h.age, g.age[k]);
            h.velocity = g.level[k];
        }
    } else {
        Entry old[5], fresh[5];
        int n = 0, m = 0;
        if (noteStart) old[n++] = {v.trolley.value, kMain};
        // Heads that are still fading take part too, so a returning tone can reclaim one before it
        // disappears.
        for (int h = 0; h < 4; ++h)
            if (v.heads[h].shown) old[n++] = {v.heads[h].hoist.value, h};
        if (noteStart) fresh[m++] = {static_cast<float>(v.hammerPc), kMain};
        for (int k = 0; k < groups; ++k) fresh[m++] = {centreOf(g, k), k};
        sortEntries(old, n);
        sortEntries(fresh, m);
        int matched[5];
        align(old, n, fresh, m, matched);
        std::array<int, 4> groupHead{kNone, kNone, kNone, kNone};
        for (int j = 0; j < m; ++j)
            if (fresh[j].id != kMain && matched[j] != kNone && matched[j] != kMain) groupHead[fresh[j].id] = matched[j];

        // Lets the main note continue from whatever it was matched to. Say the main note goes from
        // 0 to 7 while a head rests at 7 and a group now sounds at 0: the trolley takes over that
        // head's motion, and the head restarts as a ghost at the old trolley, where the group
        // picks it up.
        if (noteStart) {
            int mainMatch = kNone;
            for (int j = 0; j < m; ++j)
                if (fresh[j].id == kMain) mainMatch = matched[j];
            // Saved first, since the branches below overwrite these values and the ghost needs the
            // old ones.
            const Spring oldTrolley = v.trolley;
            const float oldDropX = v.dropX, oldDropFrom = v.dropFrom;
            int ghost = kNone;
            if (mainMatch != kMain) {
                if (mainMatch != kNone) {
                    Head& h = v.heads[mainMatch];
                    v.trolley = h.hoist;
                    v.dropX = h.x.value;
                    v.dropFrom = h.lift.value;
                    ghost = mainMatch;
                    for (int& owned : groupHead)
                        if (owned == mainMatch) owned = kNone;
                } else {
                    // Nothing was matched to the new main note, so it appears directly at its
                    // place and the ghost uses the first hidden head, if there is one.
                    v.trolley = Spring{static_cast<float>(v.hammerPc), 0};
                    v.dropX = v.hammerPc;
                    v.dropFrom = 1;
                    for (int h = 0; h < 4 && ghost == kNone; ++h)
                        if (!v.heads[h].shown) ghost = h;
                }
                // Without a ghost the old main position is dropped, and groups matched to it are
                // given a head further down.
                if (ghost != kNone) {
                    Head& h = v.heads[ghost];
                    h = Head{};
                    h.hoist = oldTrolley;
                    h.x = Spring{std::isfinite(oldDropX) ? oldDropX : 0.0f, 0};
                    h.lift = Spring{std::isfinite(oldDropFrom) ? oldDropFrom : 0.0f, 0};
                    h.shown = true;
                }
                // Groups matched to the old main go to the ghost's head.
                for (int j = 0; j < m; ++j)
                    if (fresh[j].id != kMain && matched[j] == kMain) groupHead[fresh[j].id] = ghost;
            }
        }
        std::array<bool, 4> kept{};
        for (int k = 0; k < groups; ++k)
            if (groupHead[k] != kNone) kept[groupHead[k]] = true;
        // Released heads must be marked off before the search below, which reuses heads that are
        // shown but not on. A ghost no group claimed is released here as well.
        for (int h = 0; h < 4; ++h)
            if (!kept[h]) v.heads[h].on = false;

        for (int k = 0; k < groups; ++k) {
            const int hi = groupHead[k];
            if (hi == kNone) continue;
            Head& h = v.heads[hi];
            // Compared before takeGroup overwrites lo and hi.
            const bool changed = h.lo != g.lo[k] || h.hi != g.hi[k];
            takeGroup(h, g, k, changed || !h.on, mask);
        }
        for (int k = 0; k < groups; ++k) {
            if (groupHead[k] != kNone) continue;
            const float centre = centreOf(g, k);
            int pick = kNone;
            for (int h = 0; h < 4 && pick == kNone; ++h) {
                const Head& c = v.heads[h];
                // Prefers a fading head close by, so it turns back instead of a second one
                // appearing: for a centre of 4.5, a hoist at 4.0 qualifies and one at 3.0 does
                // not.
                if (c.shown && !c.on && std::fabs(c.hoist.value - centre) <= 0.9166667f) pick = h;
            }
            if (pick != kNone) {
                Head& h = v.heads[pick];
                h.dropFrom = h.lift.value;
                h.dropX = h.x.value;
            } else {
                // Otherwise takes a hidden head, and only then a fading one from further away,
                // which is restarted.
                for (int h = 0; h < 4 && pick == kNone; ++h)
                    if (!v.heads[h].shown) pick = h;
                for (int h = 0; h < 4 && pick == kNone; ++h)
                    if (!v.heads[h].on) pick = h;
                if (pick == kNone) continue;
                Head& h = v.heads[pick];
                // Setting x and hoist together makes the head appear in place instead of sliding
                // in.
                h.x = h.hoist = Spring{centre, 0};
                h.lift = Spring{g.age[k] < 0.05f ? 1.0f : 0.0f, 0};
                // At age 9 takeGroup strikes for nearly any group age. A group younger than 0.05
                // then falls from lift 1, while an older one is struck from lift 0 and so has no
                // height to fall.
                h.age = 9;
                h.velocity = 0;
                h.dropFrom = 1;
                h.gone = 0;
                h.shown = true;
            }
            groupHead[k] = pick;
            takeGroup(v.heads[pick], g, k, true, mask);
        }
    }

    // Springs.
    const float lift = std::clamp(clampLo(shown.release, 0, 10) * 1.2f + 0.15f, 0.15f, 1.2f);
    int closest = 12;
    bool anySounding = false;
    int sounding[4], count = 0;
    for (int i = 0; i < 4; ++i) {
        Head& h = v.heads[i];
        if (!h.shown) continue;
        if (h.on) {
            springStep(h.x, (h.lo + h.hi) / 2.0f, dt, 0.07f, 0.9f);
            springStep(h.lift, h.held ? 0.0f : 1.0f, dt, lift, 1);
            sounding[count++] = i;
        } else {
            springStep(h.lift, 1, dt, lift, 1);
            // Fading starts once the head is nearly up and then continues whatever the lift does,
            // taking 0.3 in units of dt. At 1 the head is reset, which frees its slot.
            if (h.lift.value > 0.85f || h.gone > 0) h.gone = std::min(h.gone + a / 0.3f, 1.0f);
            if (h.gone >= 1) {
                h = Head{};
                continue;
            }
        }
        // Follows the x value just stepped, so the hoist trails the head.
        springStep(h.hoist, h.x.value, dt, 0.13f, 0.6f);
    }
    for (int i = 0; i < count; ++i) {
        const Head& h = v.heads[sounding[i]];
        anySounding = true;
        closest = std::min({closest, std::abs(h.lo - v.hammerPc), std::abs(h.hi - v.hammerPc)});
        for (int j = 0; j < count; ++j) {
            const Head& o = v.heads[sounding[j]];
            if (h.hi < o.lo) closest = std::min(closest, o.lo - h.hi);
        }
    }
    // Heads shrink when pitch classes crowd: a closest gap of 1 gives 20/36, about 0.56, a gap of
    // 0 is held at 0.5, and 2 or more gives full size.
    const float target = anySounding ? std::clamp((24 * static_cast<float>(closest) - 4) / 36, 0.5f, 1.0f) : 1.0f;
    // A strike that needs smaller heads shrinks them at once, so they don't overlap while a spring
    // settles; other changes are eased.
    if (mask != 0 && target < v.headScale.value) v.headScale = Spring{target, 0};
    else springStep(v.headScale, target, dt, 0.25f, 1);
    return mask;
}

int chordPitches(const Telemetry& tm, int track, std::uint16_t chord, float* out, float transpose) {
    const int t = std::clamp(track, 0, 15);
    const int stage = tm.envelopeStages[t];
    if (stage < 1 || stage > 4) return 0;
    const int P = std::clamp(tm.voicePitches[t], 0, 127);
    const float hz = tm.voiceFrequencies[t];
    float exact;
    if (std::isfinite(hz) && hz > 1) {
        const float bend = std::isfinite(tm.voiceBends[t]) ? std::clamp(tm.voiceBends[t], -96.0f, 96.0f) : -96.0f;
        exact = 69 + 12 * std::log2(hz / 440) + bend;
    } else {
        exact = static_cast<float>(P) + (std::isfinite(transpose) ? std::clamp(transpose, -48.0f, 48.0f) : -48.0f);
    }
    // The voice's own pitch class is always included, so the set is never empty and lo and hi
    // below always get real values.
    const unsigned classes = (chord & 0xFFFu) | (1u << (P % 12));
    int bestStart = P - 11, bestSpan = 1 << 30;
    // Tries the twelve octave windows that contain P and keeps the narrowest spread, the lowest
    // window on a tie. For P = 60 with classes 0, 4 and 7, the window from 49 gives 52, 55, 60
    // with span 8, and the one from 56 gives 60, 64, 67 with span 7, which wins.
    for (int s = P - 11; s <= P; ++s) {
        int lo = 1 << 30, hi = -(1 << 30);
        for (int c = 0; c < 12; ++c) {
            if (!(classes & (1u << c))) continue;
            // The window start can be negative for low P, so the remainder is brought back into
            // 0..11.
            const int pitch = s + ((c - s) % 12 + 12) % 12;
            lo = std::min(lo, pitch);
            hi = std::max(hi, pitch);
        }
        if (hi - lo < bestSpan) {
            bestSpan = hi - lo;
            bestStart = s;
        }
    }
    int list[12], n = 0;
    for (int p = bestStart; p < bestStart + 12; ++p)
        if (classes & (1u << (((p % 12) + 12) % 12))) list[n++] = p;
    // Shifts the whole chord by the voice's distance from its nominal pitch: P = 69 at 440 Hz with
    // a bend of 0.5 gives 0.5.
    const float offset = std::clamp(exact - static_cast<float>(P), -60.0f, 60.0f);
    if (n <= 4) {
        for (int k = 0; k < n; ++k) out[k] = offset + static_cast<float>(list[k]);
        return n;
    }
    // Keeps the lowest and highest pitch and two spread between them: seven pitches give indices
    // 0, 2, 4 and 6.
    const int picks[4] = {0, n / 3, (2 * (n - 1) + 1) / 3, n - 1};
    for (int k = 0; k < 4; ++k) out[k] = offset + static_cast<float>(list[picks[k]]);
    return 4;
}

}  // namespace kelvo::display
