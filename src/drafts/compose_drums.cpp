// The composer's drum writer: a beat in the chosen groove with ghosts, swing, fills and crashes.
#include <algorithm>
#include <cmath>

#include "drafts/compose_lines.h"

namespace kelvo::compose {
namespace {

using Row16 = std::array<std::uint8_t, 16>;
// One velocity per voice for each of the 16 steps of a bar. The clap has no row and reads the
// snare's.
struct VelocityRows {
    Row16 kick, snare, closedHat, openHat;
};
// The first index is the groove, so only grooves 0 to 4 may look in here; writeDrums guards this
// with its rows flag and uses fixed velocities for the others.
constexpr std::array<VelocityRows, 5> kVelocity = {{
    {.kick = {81, 40, 72, 59, 77, 48, 65, 57, 81, 53, 69, 65, 78, 59, 65, 56},
     .snare = {53, 43, 67, 54, 107, 53, 75, 52, 78, 57, 73, 66, 107, 66, 80, 59},
     .closedHat = {82, 47, 74, 70, 83, 59, 76, 67, 78, 60, 77, 65, 84, 56, 72, 64},
     .openHat = {69, 42, 72, 56, 91, 40, 58, 67, 82, 61, 70, 77, 79, 67, 84, 68}},
    {.kick = {70, 29, 63, 48, 59, 60, 48, 49, 60, 45, 64, 46, 64, 49, 49, 32},
     .snare = {65, 42, 65, 78, 102, 54, 79, 54, 63, 61, 69, 69, 107, 64, 88, 53},
     .closedHat = {72, 38, 62, 40, 87, 39, 62, 48, 68, 42, 65, 40, 76, 42, 65, 46},
     .openHat = {105, 64, 100, 60, 97, 70, 95, 66, 92, 70, 109, 53, 105, 75, 112, 68}},
    {.kick = {81, 44, 73, 53, 61, 50, 60, 42, 79, 44, 70, 58, 69, 58, 64, 39},
     .snare = {66, 47, 72, 41, 121, 54, 51, 50, 82, 50, 81, 51, 118, 66, 100, 57},
     .closedHat = {90, 42, 57, 43, 99, 48, 61, 43, 86, 50, 65, 45, 97, 50, 68, 61},
     .openHat = {121, 50, 118, 52, 123, 46, 122, 49, 112, 55, 123, 55, 122, 62, 122, 56}},
    {.kick = {74, 55, 79, 57, 67, 52, 60, 58, 72, 53, 67, 55, 66, 43, 53, 66},
     .snare = {72, 43, 46, 54, 84, 44, 58, 54, 65, 48, 60, 58, 86, 50, 60, 59},
     .closedHat = {55, 52, 78, 61, 74, 48, 82, 47, 56, 57, 76, 60, 75, 61, 82, 46},
     .openHat = {75, 76, 119, 73, 100, 95, 104, 64, 70, 56, 118, 78, 93, 80, 106, 66}},
    {.kick = {65, 20, 66, 46, 51, 31, 45, 40, 54, 40, 76, 43, 59, 53, 45, 28},
     .snare = {63, 50, 63, 70, 70, 50, 77, 66, 64, 69, 61, 70, 80, 60, 80, 67},
     .closedHat = {68, 44, 69, 68, 67, 51, 67, 64, 65, 63, 69, 66, 70, 62, 67, 55},
     .openHat = {108, 56, 105, 117, 95, 61, 77, 81, 98, 61, 84, 67, 111, 59, 104, 69}},
}};

using Timing16 = std::array<std::int8_t, 16>;
constexpr std::array<Timing16, 5> kTiming = {{
    {-4, 9, -4, -3, -7, 6, 0, -4, -6, 10, -4, 1, -7, 5, -1, -5},
    {-9, -2, -9, -2, -8, 2, -7, 1, -9, -2, -10, -2, -10, -1, -8, -3},
    {-10, -8, -10, -7, -7, -5, -7, -7, -8, -6, -9, -10, -11, -4, -9, -7},
    {-13, 9, -10, 3, -14, 15, 2, -12, -13, 14, -7, 1, -16, 11, 0, -9},
    {-9, 4, -10, -13, -10, 2, -10, -10, -10, 6, -13, -10, -11, 1, -12, -11},
}};

constexpr Row16 kFill1 = {97, 73, 99, 73, 111, 79, 95, 84, 119, 82, 96, 71, 97, 64, 52, 18};
constexpr Row16 kFill2 = {51, 32, 53, 33, 66, 38, 57, 39, 72, 49, 72, 62, 100, 67, 73, 32};

// Maps a raw velocity to 24..127. The two branches meet without a jump, since 29 - 5 is also 24,
// and 132 or more ends at 127. Callers can therefore add their jitter first without checking for
// overflow.
int velocityRule(int v) { return v < 29 ? 24 : std::min(v, 132) - 5; }
// Closes about a third of the gap to 127: 107 becomes 107 + 20 * 86 / 256 = 113.
int raise(int v) { return v + (127 - v) * 86 / 256; }

constexpr int kPitchLockTarget = 11;

}  // namespace

// Goes through the steps once, layering kick, snare, clap, hats, rim and perc, then lets a fill
// overwrite what it needs and adds the crash. The order matters: the fill clears hats that must
// already be placed. Chance comes from hashes of the track hash and not from a running generator,
// so equal input gives an equal beat and a new draw in one voice does not shift the others.
void writeDrums(LineContext& x) {
    const Track& kit = x.own();
    const int groove = x.groove;
    const bool rows = groove <= 4;
    const FormPlan& form = *x.form;
    const int length = x.length();
    int pads[kDrumVoiceCount];
    // A negative pad means the kit lacks that voice. Otherwise the number is also the slot in
    // Step::notes, which the kick push, the hat clearing and the fill rely on when they index
    // notes directly.
    for (int v = 0; v < kDrumVoiceCount; ++v) pads[v] = padForVoice(kit, v);

    float hatSum = 0;
    for (int c = 0; c < 16; ++c) hatSum += voiceWeight(groove, kClosedHat, c);
    // Hat level, 0 to 3, sets the hat pattern in the switch further down. A sum of 6 gives 2, a
    // density of 0.5 lifts it to 3, and a feel of -0.6 brings it back to 2. Feel is applied last
    // and only trades 2 against 3.
    int level = hatSum >= 11 ? 3 : hatSum >= 5.5f ? 2 : hatSum >= 3 ? 1 : 0;
    if (Groove(groove) == Groove::FOUR_ON_THE_FLOOR || Groove(groove) == Groove::BROKEN) level = 2 + x.sub % 2;
    if (x.density > 0.4f) level = std::min(level + 1, 3);
    if (x.density < -0.4f) level = std::max(level - 1, 0);
    if (level == 3 && x.feel < -0.5f) level = 2;
    else if (level == 2 && x.feel > 0.5f) level = 3;
    const bool openHats = Groove(groove) == Groove::FOUR_ON_THE_FLOOR || x.sub == 2 || x.sub == 3;
    // Grooves without a row of their own borrow the timing of groove 0.
    const Timing16& timing = kTiming[std::size_t(rows ? groove : 0)];
    float mean = 0;
    // Averages the eight even steps, the reference that swing is measured from. For row 0 they add
    // up to -33, so the mean is -4.125.
    for (int c = 0; c < 16; c += 2) mean += timing[std::size_t(c)];
    mean /= 8;

    auto hit = [&](int p, int voice, int velocity, int len = 96, int nudge = 0, int flags = 0) {
        if (pads[voice] < 0) return false;
        return placeHit(x.generated[std::size_t(p)], pads[voice], velocity, len, nudge, flags);
    };

    for (int p = 0; p < length; ++p) {
        const int c = p % 16;
        const int s = form.sectionOf(p);
        const FormPlan::Section& sec = form.sections[std::size_t(s)];
        const int pos = p - s * form.sectionSteps;
        // The second half of a prime section is varied: it takes its draws from vh below.
        const bool late = sec.prime && pos >= form.sectionSteps / 2;
        const bool beat = p % 4 == 0;
        // Part 1 must sound different from the rest, so its hats go one level up, or down to 2
        // when they are already at 3.
        const int sectionLevel = sec.part == 1 ? (level == 3 ? 2 : level + 1) : level;
        // Built from the position in the bar and not from p, so each bar draws the same values and
        // the beat repeats. The hash below adds the part and the late half, which lets those
        // sections depart from it.
        const std::uint32_t gh = mix(x.trackHash, salt(12), std::uint32_t(7 * groove + x.sub), std::uint32_t(c));
        const std::uint32_t vh =
            mix(x.trackHash, salt(13), std::uint32_t(4 * sec.part + (late ? 20 : 0)), std::uint32_t(c));
        const std::uint32_t h = (late || sec.part == 2) ? vh : gh;
        Step& step = x.generated[std::size_t(p)];

        // Kick, and its push off the beat.
        const float kickWeight = voiceWeight(groove, kKick, c);
        const float bonus = (x.others.at[std::size_t(p)].bass && p % 2 == 0) ? 0.38f : 0;
        // The first step of a bar lowers the threshold by 0.5, so at density 0 it is 0 instead of
        // 0.5. Bass on an even step adds 0.38: a weight of 0.2 then counts as 0.58 before the
        // jitter.
        if (kickWeight + bonus + (draw(h) - 0.5f) * 0.24f > 0.5f - 0.18f * x.density - (c == 0 ? 0.5f : 0)) {
            int v = rows ? kVelocity[std::size_t(groove)].kick[std::size_t(c)] : (beat ? 112 : 96);
            if (v == 0) v = 100;
            // The lift uses the velocity before jitter. Groove 0 on step 0 gives 81 + 15 + (0 to
            // 10), that is 96 to 106, and velocityRule makes it 91 to 101.
            v = v + int(h % 11) + (127 - v) * 86 / 256;
            hit(p, kKick, velocityRule(v));
            if (!beat && x.feel > 0 && pads[kKick] >= 0 && draw(mix(h, salt(4), 0, 0)) < 0.55f * x.feel) {
                // Moves the kick one step later or earlier, but never onto a beat, outside the
                // pattern or over another kick. From step 6 it can go to 7 or 5; from step 7 only
                // to 6, as 8 is a beat. The whole Note moves, so the old slot has to be cleared
                // after the copy.
                const int to = (h >> 9 & 1) ? p + 1 : p - 1;
                const auto k = std::size_t(pads[kKick]);
                if (to >= 0 && to < length && to % 4 != 0 && x.generated[std::size_t(to)].notes[k].velocity == 0 &&
                    step.notes[k].velocity > 0) {
                    x.generated[std::size_t(to)].notes[k] = step.notes[k];
                    step.notes[k] = Note{};
                }
            }
        }

        // Snare: the backbeat, or a ghost.
        const float snareWeight = voiceWeight(groove, kSnare, c);
        if (snareWeight > 0.8f) {
            if (snareWeight + (draw(gh) - 0.5f) * 0.24f > 0.3f) {
                int v;
                if (rows) {
                    v = kVelocity[std::size_t(groove)].snare[std::size_t(c)];
                    if (v == 0) v = 96;
                    if (v > 80) v = raise(v);
                } else if (Groove(groove) == Groove::HALF_TIME || Groove(groove) == Groove::TRAP) {
                    // Without a velocity row the accent falls on step 8 of the bar for these two
                    // grooves, and on steps 4 and 12 for the others.
                    v = c == 8 ? 114 : 44;
                } else {
                    v = p % 8 == 4 ? 114 : 44;
                }
                hit(p, kSnare, velocityRule(v + int(gh % 11)));
            }
        } else if (x.density > -0.4f) {
            // Ghost notes skip velocityRule and are capped at 52 to stay under the backbeat. A
            // weight of 0.5 gives 20 + 28 + (0 to 9), so 48 to 52 after the clamp.
            if ((x.density + 1) * snareWeight * 0.75f + (draw(mix(gh, salt(6), 0, 0)) - 0.5f) * 0.24f > 0.5f)
                hit(p, kSnare, std::clamp(int(40 * snareWeight) + int(mix(gh, salt(7), 0, 0) % 10) + 28, 1, 52));
        }

        // Clap.
        if (voiceWeight(groove, kClap, c) + (draw(mix(gh, salt(8), 0, 0)) - 0.5f) * 0.24f > 0.35f) {
            int v;
            if (rows) {
                v = kVelocity[std::size_t(groove)].snare[std::size_t(c)];
                if (v == 0) v = 70;
                if (v > 80) v = raise(v);
            } else if (Groove(groove) == Groove::TRAP) {
                v = c == 8 ? 114 : 44;
            } else if (Groove(groove) == Groove::FOUR_ON_THE_FLOOR) {
                v = p % 8 == 4 ? 114 : 44;
            } else {
                v = 44;
            }
            hit(p, kClap, velocityRule(v + int(gh % 11)));
        }

        // Swing of the hats, in 1/128 Step.
        int nudge = 0;
        {
            float factor = 0;
            int most = 0;
            // The finest level delays the odd steps, the coarser ones the step halfway between two
            // beats, since odd steps carry no closed hats there. Other steps keep a nudge of 0.
            if (sectionLevel == 3 && p % 2 == 1) {
                factor = 1;
                most = 40;
            } else if (sectionLevel <= 2 && p % 4 == 2) {
                factor = 1.5f;
                most = 56;
            }
            if (factor > 0) {
                // Coarser levels read the timing of the odd step just before. The index cannot go
                // below 0, because c is at least 2 in that case.
                const int i = sectionLevel == 3 ? c : c - 1;
                // Row 0 at c = 1 with feel 0: (9 + 4.125) / 100 * 128 rounds to 17. Level 3 uses
                // 17 as it is; a lower level at c = 2 gets 17 * 1.5 = 25. A feel of -1 makes the
                // product 0.
                int base = roundAway((x.feel + 1) * (float(timing[std::size_t(i)]) - mean) / 100.0f * 128.0f);
                if (Groove(groove) == Groove::BOOM_BAP || Groove(groove) == Groove::SHUFFLE ||
                    Groove(groove) == Groove::BROKEN)
                    base = std::max(base, int((x.feel + 1) * 10));
                // The lower bound of 0 means hats are only ever delayed, never early.
                nudge = std::clamp(int(factor * float(base + (x.feel > 0 ? int(12 * x.feel) : 0))), 0, most);
            }
        }

        int rollFlags = 0;
        // Only the last step of a beat qualifies, and only the closed hat receives the flags. The
        // odds grow with density, from 0.35 at density 0.
        if (p % 4 == 3 && Groove(groove) == Groove::TRAP && x.density > -0.2f &&
            draw(mix(gh, salt(9), 0, 0)) < 0.5f * x.density + 0.35f)
            rollFlags = (mix(gh, salt(10), 0, 0) & 1) ? 8 : 4;

        // Hats.
        const std::uint32_t hh = h;
        bool open = false;
        if (openHats && pads[kOpenHat] >= 0 &&
            voiceWeight(groove, kOpenHat, c) + (draw(mix(hh, salt(11), 0, 0)) - 0.5f) * 0.12f > 0.62f) {
            int v = rows ? kVelocity[std::size_t(groove)].openHat[std::size_t(c)] : 84;
            if (v == 0) v = 70;
            hit(p, kOpenHat, velocityRule(v + int(hh % 11)), 200, nudge);
            open = true;
        }
        // An open hat takes the place of the closed one on its step, so the two never start
        // together here.
        if (!open && pads[kClosedHat] >= 0) {
            bool wanted = false;
            // Level 0 plays on the beats, 1 halfway between them, 2 on both, and 3 wherever the
            // groove gives the closed hat enough weight.
            switch (sectionLevel) {
                case 0: wanted = p % 4 == 0; break;
                case 1: wanted = p % 4 == 2; break;
                case 2: wanted = p % 2 == 0; break;
                default: wanted = voiceWeight(groove, kClosedHat, c) > 0.12f; break;
            }
            if (wanted) {
                int v = rows ? kVelocity[std::size_t(groove)].closedHat[std::size_t(c)]
                             : (beat         ? 82
                                : p % 4 == 2 ? 70
                                             : 52);
                if (v == 0) v = 70;
                v = velocityRule(v + int(hh % 11));
                if (!beat) v -= 6;
                hit(p, kClosedHat, v, 80, nudge, rollFlags);
            }
        }

        // Rim and perc.
        if ((draw(mix(hh, salt(12), 0, 0)) - 0.5f) * 0.24f +
                (x.density + 1) * (1 - snareWeight) * voiceWeight(groove, kRim, c) * 0.7f >
            0.45f)
            hit(p, kRim, int(mix(hh, salt(13), 0, 0) % 20) + 60, 96, nudge);
        if ((draw(mix(hh, salt(14), 0, 0)) - 0.5f) * 0.24f + (x.density + 1) * voiceWeight(groove, kPerc, c) * 0.6f >
            0.45f)
            hit(p, kPerc, int(mix(hh, salt(15), 0, 0) % 24) + 58, 96, nudge);

        // A fill closes a phrase.
        const int sectionStart = s * form.sectionSteps;
        const int sectionEnd = std::min(sectionStart + form.sectionSteps, length);
        // Sections under 8 steps get no fill, since the long one needs 8. With sections of 16
        // steps, the one from 16 to 31 starts its fill at 24 when long and at 28 when short.
        if (sec.phraseEnd && x.density > -0.6f && form.sectionSteps > 7) {
            const bool longFill = x.shape % 2 == 1 || x.density > 0.35f;
            const int fillFrom = sectionEnd - (longFill ? 8 : 4);
            if (p >= fillFrom) {
                // Hats are cleared over the whole window, even on steps where no fill hit follows.
                // Kick, clap and percussion stay.
                for (int voice : {kClosedHat, kOpenHat})
                    if (pads[voice] >= 0) step.notes[std::size_t(pads[voice])] = Note{};
                // The strongest step of the window becomes the unit, so a fill's weights reach 1
                // whatever the tables hold. The floor of 0.05 below keeps the division away from
                // zero.
                float best = 0;
                for (int b = longFill ? 8 : 12; b < 16; ++b)
                    best = std::max(best, float(std::max(kFill1[std::size_t(b)], kFill2[std::size_t(b)])) / 255.0f);
                const float weight =
                    float(std::max(kFill1[std::size_t(c)], kFill2[std::size_t(c)])) / 255.0f / std::max(best, 0.05f);
                const std::uint32_t fh = mix(x.trackHash, salt(16), std::uint32_t(s % 8), std::uint32_t(c));
                // The last step always asks for a hit, so a fill cannot fade out before the
                // section ends. The section number is in the hash, which makes fills differ from
                // one section to the next.
                if (p == sectionEnd - 1 || (0.3f * x.density + 0.85f) * weight + (draw(fh) - 0.5f) * 0.5f > 0.4f) {
                    const int k = p - fillFrom;
                    int voice = kSnare;
                    if (pads[kTom] >= 0 && k >= (longFill ? 4 : 2) && (fh >> 12) % 3 != 0) voice = kTom;
                    if (pads[voice] >= 0) {
                        const auto slot = std::size_t(pads[voice]);
                        // Emptied first so that the fill hit replaces the beat's note in this
                        // slot.
                        step.notes[slot] = Note{};
                        // Rises over the window: a long fill starts at 62 to 69 and ends, at k =
                        // 7, at 108 to 115. A short one covers the same climb in four steps.
                        const int v = std::clamp(k * 46 / (longFill ? 7 : 3) + int(fh % 8) + 62, 1, 127);
                        placeHit(step, pads[voice], v);
                        if (voice == kTom) {
                            // The tom falls in pitch as the fill goes on, from 20/48 at k = 4 to
                            // 14/48 at k = 7, stored as a share of 65535.
                            const double fraction = (k <= 8 ? 28.0 - 2 * k : 12.0) / 48.0;
                            step.notes[slot].locks[0] = Lock{.target = kPitchLockTarget + 1,
                                                             .reserved = 0,
                                                             .value = std::uint16_t(std::lround(fraction * 65535))};
                        }
                    }
                }
            }
        }

        // A crash after a phrase.
        if (p == sectionStart && s > 0 && form.sections[std::size_t(s - 1)].phraseEnd && x.density > -0.3f)
            hit(p, kCymbal, 104, 384);
    }
}

}  // namespace kelvo::compose
