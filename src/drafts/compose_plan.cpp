// Planning an idea: sections of the form, chords per beat, the seed's picks, and moving into a key.
#include "drafts/compose_plan.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "model/arena.h"

namespace kelvo::compose {
namespace {

// Parts of the four forms, section by section: A 0, B 1; the flag marks a variation.
struct FormEntry {
    int part;
    bool prime;
};
// Rows are indexed by form, columns by section number modulo 4, so a longer plan repeats its row.
constexpr FormEntry kForms[kFormCount][4] = {
    {{0, false}, {0, true}, {0, false}, {1, false}},
    {{0, false}, {1, false}, {0, false}, {1, true}},
    {{0, false}, {0, false}, {0, false}, {0, true}},
    {{0, false}, {0, true}, {1, false}, {0, true}},
};

// Entries are scale degrees counted from zero, one per chord slot: {0, 4, 5, 3} is I V vi IV in a
// major key. planHarmony folds them by the scale's size, so shorter scales can use the same rows.
constexpr int kMajorProgressions[8][4] = {{0, 4, 5, 3}, {0, 5, 3, 4}, {5, 3, 0, 4}, {0, 3, 5, 4},
                                          {0, 2, 3, 4}, {0, 3, 0, 4}, {1, 4, 0, 5}, {0, 4, 5, 2}};
constexpr int kMinorProgressions[8][4] = {{0, 5, 2, 6}, {0, 3, 6, 2}, {0, 5, 6, 0}, {0, 4, 5, 3},
                                          {0, 6, 5, 6}, {0, 3, 4, 0}, {0, 6, 5, 4}, {0, 3, 0, 6}};
constexpr int kModalProgressions[4][4] = {{0, 3, 0, 3}, {0, 6, 0, 6}, {0, 6, 3, 0}, {0, 1, 0, 6}};

// Scales not named here, MIXOLYDIAN among them, draw from the minor list when no modal row is
// chosen.
bool majorScale(Scale s) { return s == Scale::MAJOR || s == Scale::LYDIAN || s == Scale::MAJOR_PENTATONIC; }

// The ninth's pitch class above the key root for degree d.
int ninthOf(int root, Scale scale, int d) {
    return pitchClass(root + scaleInterval(scale, d + (scaleSize(scale) == 7 ? 8 : 5)));
}

// Both masks hold one bit per pitch class, with C at bit 0. For degree 0 of C major, tones has
// bits 0, 4 and 7, which is 145; colour adds the seventh and ninth, bits 11 and 2. colour
// therefore contains every bit of tones.
HarmonyPlan::Chord chordOf(int root, Scale scale, int d) {
    const auto t = chordTones(root, scale, d);
    HarmonyPlan::Chord c;
    c.degree = d;
    c.root = pitchClass(t[0]);
    c.tones = (1u << pitchClass(t[0])) | (1u << pitchClass(t[1])) | (1u << pitchClass(t[2]));
    c.colour = c.tones | (1u << pitchClass(t[3])) | (1u << ninthOf(root, scale, d));
    return c;
}

}  // namespace

// Positions past the end belong to the last section. The two max calls keep a plan with zero steps
// or zero sections from dividing by zero or giving clamp a reversed range.
int FormPlan::sectionOf(int position) const {
    const int s = position / std::max(sectionSteps, 1);
    return std::clamp(s, 0, std::max(count - 1, 0));
}

const HarmonyPlan::Chord& HarmonyPlan::at(int position) const {
    // Chords are stored per beat of four Steps, so positions 4 to 7 share chords[1]. Positions
    // beyond the plan read its last beat.
    return chords[std::size_t(std::clamp(position / 4, 0, std::max(count - 1, 0)))];
}

void planForm(FormPlan& plan, int length, int form) {
    plan = FormPlan{};
    form = std::clamp(form, 0, kFormCount - 1);
    plan.form = form;
    // From 32 Steps on, a section is one bar of 16. Shorter material is split in two, rounded up,
    // with at least four Steps each: length 12 gives two sections of 6, while length 3 gives a
    // single one.
    plan.sectionSteps = length >= 32 ? 16 : std::max((length + 1) / 2, 4);
    // Rounding up gives a partial last section its own entry, so 40 Steps make three sections, the
    // last one 8 Steps long.
    plan.count = std::clamp((length + plan.sectionSteps - 1) / plan.sectionSteps, 1, 256);
    auto& s = plan.sections;
    if (plan.count == 1) {
        s[0] = {.part = 0, .prime = false, .phraseEnd = true, .last = true};
        return;
    }
    // Two sections are too few to show a form, so the pick is ignored and the second repeats the
    // first as a variation.
    if (plan.count == 2) {
        s[0] = {.part = 0, .prime = false, .phraseEnd = false, .last = false};
        s[1] = {.part = 0, .prime = true, .phraseEnd = true, .last = true};
        return;
    }
    for (int i = 0; i < plan.count; ++i) {
        const FormEntry e = kForms[form][i % 4];
        auto& sec = s[std::size_t(i)];
        sec.part = e.part;
        sec.prime = e.prime;
        const bool last = i == plan.count - 1;
        sec.last = last;
        if (plan.count <= 7) {
            sec.phraseEnd = i == 3 || last;
        } else {
            // In plans of eight or more sections, a B in the second half of each group of eight
            // becomes part 2. With the first form, section 3 is part 1 and section 7 is part 2.
            // planHarmony gives every nonzero part the same progression, so the chords do not
            // change with it.
            if (sec.part == 1 && i % 8 >= 4) sec.part = 2;
            sec.phraseEnd = i % 4 == 3 || last;
        }
    }
}

// Gives root, third, fifth and seventh as pitches that can exceed an octave, so callers reduce
// them with pitchClass. Seven-note scales stack every second degree. Other scales have no such
// regular thirds, so the nearest fitting scale notes are searched for by semitone distance.
std::array<int, 4> chordTones(int root, Scale scale, int d) {
    if (scaleSize(scale) == 7)
        return {root + scaleInterval(scale, d), root + scaleInterval(scale, d + 2), root + scaleInterval(scale, d + 4),
                root + scaleInterval(scale, d + 6)};
    const int mask = scaleMask(pitchClass(root), scale);
    const int r = root + scaleInterval(scale, d);
    auto in = [mask](int p) { return (mask >> pitchClass(p) & 1) != 0; };
    int third = r + 2;
    // The smallest match wins, and a whole tone remains if none fits. In C MAJOR_PENTATONIC,
    // degree 1 is D: F and F sharp are absent, so G serves as the third.
    for (int x : {r + 3, r + 4, r + 5})
        if (in(x)) {
            third = x;
            break;
        }
    const int fifth = in(r + 7) ? r + 7 : in(r + 8) ? r + 8 : r + 6;
    const int seventh = in(r + 10) ? r + 10 : in(r + 11) ? r + 11 : r + 12;
    return {r, third, fifth, seventh};
}

// Chords come from one of two routes. If masked melodic Tracks sound on any beat, each beat gets
// the best-fitting degree and the gaps are filled from neighbours. Otherwise the seed picks
// progressions, laid out by the form's parts. The form must therefore be planned first, for the
// same length.
void planHarmony(HarmonyPlan& plan, const Project& p, Timeline& t, const KeyGuess& key, std::uint16_t mask,
                 std::uint32_t seed, int formPick, const FormPlan& form, float density) {
    plan = HarmonyPlan{};
    const int length = t.length;
    plan.count = std::clamp((length + 3) / 4, 0, 256);
    plan.chordSteps = 16;
    const Scale scale = key.scale;
    const int size = scaleSize(scale);
    // In these kinds a Note near the end may ring on into the beginning, so the look-back below
    // continues from the end.
    const bool wraps = t.kind == 0 || t.kind == 1;
    bool anyHeard = false;
    for (int k = 0; k < plan.count; ++k) {
        std::array<float, 12> weight{};
        float sum = 0;
        int lowestPitch = 128;
        for (int track = 0; track < kMaxTracks; ++track) {
            if (!(mask >> track & 1) || isDrums(p.tracks[std::size_t(track)])) continue;
            // Looks back from the beat for Notes still sounding, up to 63 Steps. A Step is 256
            // length units and the test is strict: a Note of length 1024 at Step 0 is heard up to
            // Step 3 but no longer on the beat at Step 4.
            for (int l = 0; l < 64 && l < length; ++l) {
                int pos = 4 * k - l;
                if (pos < 0) {
                    if (!wraps) continue;
                    pos += length;
                }
                if (pos >= length) continue;
                const Step& step = timelineStep(p, t, track, pos);
                for (const Note& n : step.notes) {
                    if (n.velocity == 0 || !(int(n.length) > 256 * l)) continue;
                    // Loud and low Notes count more: full velocity gives 1.5, and 3.75 below pitch
                    // 52, so the bass has a strong say in the chord.
                    const float w = (float(n.velocity) / 127.0f + 0.5f) * (n.pitch < 52 ? 2.5f : 1.0f);
                    weight[std::size_t(n.pitch % 12)] += w;
                    sum += w;
                    lowestPitch = std::min<int>(lowestPitch, n.pitch);
                }
            }
        }
        // A beat with nothing sounding keeps its default chord with heard unset, which the filling
        // below relies on.
        if (!(sum > 0)) continue;
        int bestDegree = 0;
        float best = 0;
        for (int d = 0; d < size; ++d) {
            const auto tones = chordTones(key.root, scale, d);
            const auto w = [&](int i) { return weight[std::size_t(pitchClass(tones[std::size_t(i)]))]; };
            // The root counts slightly more than third and fifth, the seventh much less. The bonus
            // for a root in the lowest voice helps to separate chords that share most of their
            // tones.
            float score = 1.2f * w(0) + w(1) + w(2) + 0.3f * w(3);
            if (pitchClass(tones[0]) == pitchClass(lowestPitch)) score += 0.15f * sum;
            // Degree 0 sets the starting point, and the strict comparison leaves a tie with the
            // lower degree.
            if (d == 0 || score > best) {
                best = score;
                bestDegree = d;
            }
        }
        plan.chords[std::size_t(k)] = chordOf(key.root, scale, bestDegree);
        plan.chords[std::size_t(k)].heard = true;
        anyHeard = true;
    }
    if (anyHeard) {
        plan.heard = true;
        int firstHeard = 0;
        while (!plan.chords[std::size_t(firstHeard)].heard) ++firstHeard;
        // Silent beats at the start have no predecessor, so they take the first heard chord. Later
        // gaps copy the beat before them, which must run forward so that a long gap is filled link
        // by link. The copies carry the heard flag too.
        for (int k = 0; k < firstHeard; ++k) plan.chords[std::size_t(k)] = plan.chords[std::size_t(firstHeard)];
        for (int k = firstHeard + 1; k < plan.count; ++k)
            if (!plan.chords[std::size_t(k)].heard) plan.chords[std::size_t(k)] = plan.chords[std::size_t(k - 1)];
        int changes = 0;
        for (int k = 1; k < plan.count; ++k)
            if (plan.chords[std::size_t(k)].degree != plan.chords[std::size_t(k - 1)].degree) ++changes;
        // Estimates the typical chord duration, rounded down to whole beats: 64 Steps with 3
        // changes give 21, then 20. Without a change, one chord spans the entire length.
        if (changes == 0 || plan.count <= 1) plan.chordSteps = length;
        else plan.chordSteps = std::clamp(length / changes, 4, 32) / 4 * 4;
        return;
    }
    // Long and sparse ideas change chords every two bars; short ones, or dense ones of at least 32
    // Steps, every half bar; the rest every bar.
    if (length > 63 && density < -0.55f) plan.chordSteps = 32;
    else if (length < 17 || (length > 31 && density > 0.55f)) plan.chordSteps = 8;
    else plan.chordSteps = 16;
    // The lowest bit decides whether a modal scale uses the modal rows, and the bits above it pick
    // the row, so one choice does not dictate the other.
    const std::uint32_t h = mix(seed, salt(405), std::uint32_t(formPick), 0);
    const int* a;
    const int* b;
    if ((scale == Scale::DORIAN || scale == Scale::PHRYGIAN || scale == Scale::MIXOLYDIAN) && (h & 1)) {
        a = kModalProgressions[(h >> 1) % 4];
        b = kModalProgressions[((h >> 1) + 1) % 4];
    } else {
        const auto& list = majorScale(scale) ? kMajorProgressions : kMinorProgressions;
        a = list[(h >> 1) % 8];
        // B's row lies three places after A's, modulo 8, so the two parts cannot get the same row.
        b = list[((h >> 1) + 3) % 8];
    }
    for (int k = 0; k < plan.count; ++k) {
        const int s = form.sectionOf(4 * k);
        const int* prog = form.sections[std::size_t(s)].part != 0 ? b : a;
        // The slot counts from the start of the whole idea and does not restart with a section.
        // With 16 Steps per chord, position 80 is in slot 1.
        const int slot = (4 * k / std::max(plan.chordSteps, 1)) % 4;
        // Folds degrees that a shorter scale lacks: in a five-note scale, 6 becomes 1 and 5
        // becomes the root.
        int degree = prog[slot] % size;
        // In the last section of a seven-note scale outside the major group, a closing degree 6
        // becomes the fifth, which leads back to the start. The first minor row then ends on 4.
        if (form.sections[std::size_t(s)].last && degree == 6 && slot == 3 && size == 7 && !majorScale(scale))
            degree = 4;
        plan.chords[std::size_t(k)] = chordOf(key.root, scale, degree);
    }
}

// Cuts idea into 48 cells: three blocks for the form, four groups in each for the groove, four
// places in each for the variant. Idea 0.5 is cell 24, in block 1 with c = 7 and q = 0, before the
// seed rotates the three picks.
IdeaChoices ideaChoices(std::uint32_t seed, float idea) {
    // NaN must be replaced before the conversion to int, which is undefined for it.
    const float x = std::clamp(std::isnan(idea) ? 0.0f : idea, 0.0f, 1.0f) * 48.0f;
    // Idea 1.0 gives exactly 48, one past the last cell.
    const int n = std::min(int(x), 47);
    const int block = n / 16;
    // Odd blocks run backwards so that neighbouring ideas stay close: cells 15 and 16 both have c
    // = 15 and differ in the form alone. q folds the same way within c.
    const int c = block % 2 == 0 ? n % 16 : 15 - n % 16;
    const std::uint32_t h = mix(seed, salt(78), 0, 0);
    const int q = (c / 4) % 2 == 0 ? c % 4 : 3 - c % 4;
    // The seed adds an offset modulo 4 from separate bits to each pick. This rotates the choices
    // without losing any of the four.
    return {.grooveCandidate = int((std::uint32_t(c / 4) + h) % 4),
            .sub = int((std::uint32_t(q) + (h >> 3)) % 4),
            .formPick = int((std::uint32_t(block) + (h >> 6)) % 4)};
}

std::array<int, 4> grooveCandidates(int g, bool guessed, float tempo, float swing) {
    using enum Groove;
    auto i = [](Groove x) { return int(x); };
    std::array<int, 4> c;
    if (tempo >= 155) c = {i(DOUBLE_TIME), i(HALF_TIME), i(BROKEN), i(TRAP)};
    else if (tempo >= 136) c = {i(TRAP), i(STRAIGHT), i(BROKEN), i(FOUR_ON_THE_FLOOR)};
    else if (tempo >= 118) c = {i(FOUR_ON_THE_FLOOR), i(BROKEN), i(FUNK), i(STRAIGHT)};
    else if (tempo >= 98) c = {i(STRAIGHT), i(FUNK), i(LATIN), i(BOOM_BAP)};
    else c = {i(BOOM_BAP), swing > 0.56f ? i(SHUFFLE) : i(FUNK), i(HALF_TIME), i(LATIN)};
    // Clear swing below this tempo puts SHUFFLE into the last place. It must precede the
    // reordering below, which may shift or drop that entry.
    if (tempo < 136 && swing > 0.58f) c[3] = i(SHUFFLE);
    if (guessed && c[0] != g) {
        // Moves the guessed groove to the front and keeps the others in order. With {STRAIGHT,
        // FUNK, LATIN, BOOM_BAP}, a guess of LATIN gives {LATIN, STRAIGHT, FUNK, BOOM_BAP}; a
        // guess not in the list pushes the last entry out.
        const int at = (c[1] == g) ? 1 : (c[2] == g) ? 2 : 3;
        for (int k = at; k > 0; --k) c[std::size_t(k)] = c[std::size_t(k - 1)];
        c[0] = g;
    }
    return c;
}

std::uint16_t drumTrackMask(const Project& p) {
    unsigned mask = 0;
    // Bits are set for active Tracks alone, so a Drums Track beyond the active count is absent
    // from the mask.
    for (int t = 0; t < activeTrackCount(p); ++t)
        if (isDrums(p.tracks[std::size_t(t)])) mask |= 1u << t;
    return std::uint16_t(mask);
}

// Moves Notes between t.first and t.last on the masked melodic Tracks from one key to the other.
// Scale notes keep their degree, other notes keep their distance from the root. The Project is
// const here: changes go into the Steps that timelineStep hands out.
void intoKey(const Project& d, Timeline& t, const SmartOptions& o, std::uint16_t mask, const KeyGuess& from,
             const KeyGuess& to) {
    int shift = pitchClass(to.root - from.root);
    // Takes the shorter way round: from C to G is 7 semitones up, so the shift becomes -5. A
    // tritone stays at +6.
    if (shift > 6) shift -= 12;
    const int oldMask = scaleMask(from.root, from.scale);
    const int oldSize = scaleSize(from.scale), newSize = scaleSize(to.scale);
    // A Step that plays at several positions (a looping Clip) is moved once.
    std::set<std::pair<int, int>> moved;
    for (int track = 0; track < kMaxTracks; ++track) {
        if (!(mask >> track & 1) || isDrums(d.tracks[std::size_t(track)])) continue;
        for (int pos = t.first; pos <= t.last; ++pos) {
            const int pattern = t.patternMap[std::size_t(track)][std::size_t(pos)];
            if (pattern < 0) continue;
            const int stepOf = t.stepMap[std::size_t(track)][std::size_t(pos)];
            // The set is keyed by Track, pattern and Step. A second visit would shift the already
            // moved Notes again.
            if (!moved.insert({track * 65536 + pattern, stepOf}).second) continue;
            Step& step = timelineStep(d, t, track, pos);
            for (int k = 0; k < kSlotsPerStep; ++k) {
                Note& n = step.notes[std::size_t(k)];
                if (n.velocity == 0) continue;
                // With scope kind 0, each Step has a bit mask of chosen slots, and a Note whose
                // bit k is clear stays as it is.
                if (o.scope.kind == 0 &&
                    !(o.scope.notes[std::size_t(track)][std::size_t(std::clamp(stepOf, 0, kMaxPatternLength - 1))] >>
                          k &
                      1))
                    continue;
                // This plain shift is the final result for a Note outside the old scale; the block
                // below replaces it for scale notes.
                int pitch = n.pitch + shift;
                if (oldMask >> pitchClass(n.pitch) & 1) {
                    int degree = 0;
                    for (int x = 0; x < oldSize; ++x)
                        if (pitchClass(from.root + scaleInterval(from.scale, x)) == pitchClass(n.pitch)) degree = x;
                    // Scales of different size have no matching degrees, so the position is
                    // stretched: degree 4 of 7 becomes 4 * 5 / 7, about 2.9, and so degree 3 of 5.
                    if (oldSize != newSize) degree = roundAway(double(degree) * newSize / oldSize);
                    const int target = pitchClass(to.root + scaleInterval(to.scale, degree));
                    const int centre = n.pitch + shift;
                    int bestDistance = 99;
                    // Looks for the target pitch class nearest to the shifted pitch. From C major
                    // to A minor, E at 64 is degree 2 and shifts to 61, and the nearest C is 60.
                    // At equal distance the lower pitch wins, as it is met first.
                    for (int x = centre - 6; x <= centre + 6; ++x)
                        if (pitchClass(x) == target && std::abs(x - centre) < bestDistance) {
                            bestDistance = std::abs(x - centre);
                            pitch = x;
                        }
                }
                // A Note that would leave the range 0..127 keeps its old pitch instead of being
                // clamped or dropped.
                if (pitch < 0 || pitch > 127) continue;
                bool taken = false;
                for (int other = 0; other < kSlotsPerStep; ++other)
                    if (other != k && step.notes[std::size_t(other)].velocity > 0 &&
                        step.notes[std::size_t(other)].pitch == pitch)
                        taken = true;
                // If another Note in the Step already has the new pitch, this one stays where it
                // was, so the move creates no doubled pitch.
                if (!taken) n.pitch = std::uint8_t(pitch);
            }
        }
    }
}

}  // namespace kelvo::compose
