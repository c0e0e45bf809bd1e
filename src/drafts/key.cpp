// Key, groove and Role guesses from the notes a Scope's Timeline plays.
#include "drafts/key.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "model/arena.h"

namespace kelvo::compose {
namespace {

// The share of total note weight that guessKey takes off a scale's score. It settles near-ties
// between scales that fit the same notes: a tune using the pentatonic notes alone fits the fuller
// scale equally well, and the 0.015 on MINOR_PENTATONIC then lets MINOR win on the same root.
// Scales not listed pay nothing.
float scalePenalty(Scale s) {
    switch (s) {
        case Scale::DORIAN: return 0.012f;
        case Scale::MINOR_PENTATONIC: return 0.015f;
        case Scale::PHRYGIAN: return 0.03f;
        case Scale::LYDIAN: return 0.03f;
        case Scale::MIXOLYDIAN: return 0.012f;
        case Scale::LOCRIAN: return 0.07f;
        case Scale::HARMONIC_MINOR: return 0.03f;
        case Scale::MELODIC_MINOR: return 0.04f;
        case Scale::MAJOR_PENTATONIC: return 0.02f;
        default: return 0;
    }
}

// One template entry of the groove guess: kick and snare already doubled.
struct Profile {
    // The hat keeps single weight, so kick and snare count twice as much in the comparison.
    float kick = 0, snare = 0, hat = 0;
};

// A cell of groove 0 for row r and step c, with 255 read as 1.0.
float straight(int r, int c) { return float(grooveRow(0, r, c)) / 255.0f; }

// Gives the expected kick, snare and hat strength of groove g at step k, 0 to 15. guessGroove
// doubles its own kick and snare counts when it compares, so values here must be doubled as well;
// an undoubled entry would skew that groove's similarity.
Profile templateAt(int g, int k) {
    const bool even = k % 2 == 0;
    const int s4 = k % 4;
    switch (Groove(g)) {
        case Groove::FOUR_ON_THE_FLOOR:
            return {.kick = s4 == 0   ? 1.96f
                            : k == 14 ? 0.12f
                                      : 0.02f,
                    .snare = (k == 4 || k == 12) ? 1.84f : 0.04f,
                    .hat = s4 == 2 ? 0.3f
                           : even  ? 0.18f
                                   : 0.62f};
        case Groove::HALF_TIME:
            // Even steps read groove 0 at half speed: step 8 takes its kick from step 4. The
            // std::max floors keep a kick expected at steps 6 and 10 even where groove 0 has none,
            // so step 10 gives at least 2 * 0.45 = 0.9. Step 8 carries the main snare, and other
            // snares shrink to 35 percent.
            if (even)
                return {.kick = 2 * std::max(straight(kRowKick, k / 2), k == 10  ? 0.45f
                                                                        : k == 6 ? 0.2f
                                                                                 : 0.0f),
                        .snare = k == 8 ? 2 * 0.97f : 2 * 0.35f * straight(kRowSnare, k / 2),
                        .hat = std::max(straight(kRowHatA, k / 2), 0.62f)};
            return {.kick = k == 11 ? 0.4f : 0.06f, .snare = 0.08f, .hat = 0.12f};
        case Groove::DOUBLE_TIME:
            return {.kick = k == 0               ? 1.94f
                            : k == 10            ? 1.7f
                            : (k == 6 || k == 7) ? 0.36f
                            : k == 2             ? 0.2f
                                                 : 0.04f,
                    .snare = (k == 4 || k == 12)                        ? 1.94f
                             : (k == 7 || k == 9 || k == 14 || k == 15) ? 0.44f
                                                                        : 0.06f,
                    .hat = even ? 0.82f : 0.28f};
        case Groove::BROKEN:
            return {.kick = k == 0    ? 1.92f
                            : k == 7  ? 0.56f
                            : k == 10 ? 1.2f
                            : k == 11 ? 0.6f
                            : k == 3  ? 0.4f
                                      : 0.04f,
                    .snare = (k == 4 || k == 12) ? 1.9f
                             : k == 9            ? 0.3f
                             : k == 15           ? 0.44f
                                                 : 0.04f,
                    .hat = s4 == 2 ? 0.86f
                           : even  ? 0.12f
                                   : 0.36f};
        case Groove::TRAP:
            return {.kick = k == 0                ? 1.92f
                            : k == 3              ? 0.72f
                            : (k == 6 || k == 11) ? 0.6f
                            : k == 10             ? 1.12f
                            : k == 14             ? 0.4f
                                                  : 0.04f,
                    .snare = k == 8    ? 1.94f
                             : k == 15 ? 0.24f
                                       : 0.04f,
                    .hat = even ? 0.92f : 0.52f};
        default: {
            // Grooves without a case of their own come straight from their table rows. The two hat
            // rows merge into the stronger one, because Profile holds a single hat.
            const float h1 = float(grooveRow(g, kRowHatA, k)) / 255.0f, h2 = float(grooveRow(g, kRowHatB, k)) / 255.0f;
            return {.kick = 2 * float(grooveRow(g, kRowKick, k)) / 255.0f,
                    .snare = 2 * float(grooveRow(g, kRowSnare, k)) / 255.0f,
                    .hat = std::max(h1, h2)};
        }
    }
}

}  // namespace

// Builds a weighted histogram of the twelve pitch classes, scores each permitted root and scale
// pair against it and keeps the best. Hints narrow the candidates, and they also change what
// confidence means: with both given it measures fit, otherwise the lead over the second best
// candidate.
KeyGuess guessKey(const Project& p, Timeline& t, std::uint16_t mask, int rootHint, Scale scaleHint) {
    std::array<float, 12> hist{}, bass{};
    float total = 0;
    for (int track = 0; track < kMaxTracks; ++track) {
        if (!(mask >> track & 1) || isDrums(p.tracks[std::size_t(track)])) continue;
        for (int j = 0; j < t.length; ++j) {
            const Step& step = timelineStep(p, t, track, j);
            for (const Note& n : step.notes) {
                if (n.velocity == 0) continue;
                // Notes on each fourth step and notes below pitch 52 count for more, as do loud
                // and long ones. Velocity 127 and length 256 at pitch 60 off the beat weigh 1.4 *
                // 1.3 = 1.82; at pitch 40 on the beat, 1.82 * 1.35 * 1.4 = 3.44. The length term
                // stops growing at 8, so one long drone can't swamp the rest.
                const float b = j % 4 == 0 ? 1.35f : 1.0f;
                const float l = n.pitch < 52 ? 1.4f : 1.0f;
                const float w =
                    b * (float(n.velocity) / 127.0f + 0.4f) * (std::min(float(n.length) / 256.0f, 8.0f) + 0.3f) * l;
                hist[std::size_t(n.pitch % 12)] += w;
                total += w;
                // Same bound as the low-note weight above; this second histogram lets the score
                // favour a root heard in the bass.
                if (n.pitch <= 51) bass[std::size_t(n.pitch % 12)] += w;
            }
        }
    }
    // Without a sounding pitched note there is nothing to score, and the confidence formulas below
    // divide by total. The hints come back as given, with root 0 and MINOR filling in for free
    // ones.
    if (total == 0)
        return {.root = std::max(rootHint, 0),
                .scale = scaleHint == Scale::AUTO ? Scale::MINOR : scaleHint,
                .confidence = 0};
    const float lowest = std::numeric_limits<float>::lowest();
    float best = lowest, runner = lowest;
    KeyGuess answer{.root = std::max(rootHint, 0), .scale = scaleHint == Scale::AUTO ? Scale::MINOR : scaleHint};
    for (int root = 0; root < 12; ++root) {
        if (rootHint >= 0 && root != rootHint) continue;
        // Starts at 1 because AUTO is a request to guess and not a candidate.
        for (int sc = 1; sc < kScaleCount; ++sc) {
            if (scaleHint != Scale::AUTO && Scale(sc) != scaleHint) continue;
            const int m = scaleMask(root, Scale(sc));
            float score = 0;
            // A note outside the scale costs 1.8 times what one inside earns, so weight 10 inside
            // and 2 outside gives 10 - 3.6 = 6.4.
            for (int k = 0; k < 12; ++k) score += ((m >> k & 1) ? 1.0f : -1.8f) * hist[std::size_t(k)];
            // Relative keys share all their notes and would tie on the sum above. Weight on the
            // root, on the root in the bass and on the fifth tells them apart.
            score += 0.16f * hist[std::size_t(root)] + 0.18f * bass[std::size_t(root)] +
                     0.04f * hist[std::size_t((root + 7) % 12)] - scalePenalty(Scale(sc)) * total;
            // Strictly greater, so on a tie the earlier root and scale stay. The tied score then
            // becomes the runner-up, which makes the lead, and with it the confidence, 0.
            if (score > best) {
                // The old best has to move down before it is overwritten, or the lead would be
                // measured against the wrong score.
                runner = best;
                best = score;
                answer.root = root;
                answer.scale = Scale(sc);
            } else if (score > runner) {
                runner = score;
            }
        }
    }
    // Both hints leave one candidate, so confidence is the share of weight inside that scale: 9 of
    // 12 gives 0.75.
    if (rootHint >= 0 && scaleHint != Scale::AUTO) {
        const int m = scaleMask(rootHint, scaleHint);
        float in = 0;
        for (int k = 0; k < 12; ++k)
            if (m >> k & 1) in += hist[std::size_t(k)];
        answer.confidence = in / total;
    } else {
        // With a single candidate there is no runner-up to be ahead of.
        const float ahead = runner == lowest ? 0 : best - runner;
        // A lead of 35 percent of the total weight counts as full certainty, and totals under 12
        // scale the result down so that a few notes can't look certain. A total of 6 with a lead
        // of 1.05 gives 0.5 * 0.5 = 0.25.
        answer.confidence = std::clamp(ahead / (0.35f * total), 0.0f, 1.0f) * std::min(total / 12.0f, 1.0f);
    }
    return answer;
}

// Reads the key from the Project's settings where they fix one and guesses from the notes
// otherwise. A keyRoot of 1 means off, 2 to 13 a set root, and other values a guess. The track,
// pattern and origin matter just for the guess.
ProjectKey projectKey(const Project& p, int track, int pattern, int origin) {
    ProjectKey key;
    if (p.keyRoot == 1) {
        key.off = true;
        return key;
    }
    if (p.keyRoot >= 2 && p.keyRoot <= 13) {
        key.root = p.keyRoot - 2;
        // keyScale is stored one below the Scale number, so keyRoot 9 with keyScale 1 gives root 7
        // and scale 2. Values of 10 and up end at MAJOR_PENTATONIC.
        key.scale = p.keyScale >= 10 ? std::uint8_t(Scale::MAJOR_PENTATONIC) : std::uint8_t(p.keyScale + 1);
        return key;
    }
    // Set before the Timeline is built, so a failed build still reports a guess, with the default
    // root 0 and scale 2.
    key.guessed = true;
    Scope scope;
    scope.kind = 3;
    scope.track = track;
    scope.pattern = pattern;
    scope.origin = origin;
    scope.trackMask = activeMask(p);
    auto t = std::make_unique<Timeline>();
    if (!buildTimeline(p, scope, *t)) return key;
    const KeyGuess g = guessKey(p, *t, activeMask(p), -1, Scale::AUTO);
    key.root = g.root;
    key.scale = std::uint8_t(g.scale);
    return key;
}

// Folds the drum hits of the active tracks into one 16-step profile and returns the groove whose
// template has the highest cosine similarity to it. Cosine ignores overall size, so playing the
// same bar twice gives the same answer.
std::uint8_t guessGroove(const Project& p, Timeline& t, float tempo, bool& drums) {
    drums = false;
    std::array<float, 16> kick{}, snare{}, hat{};
    const int n = activeTrackCount(p);
    for (int track = 0; track < n; ++track) {
        const Track& tr = p.tracks[std::size_t(track)];
        if (!isDrums(tr)) continue;
        for (int j = 0; j < t.length; ++j) {
            const Step& step = timelineStep(p, t, track, j);
            const auto k = std::size_t(j % 16);
            for (int slot = 0; slot < kSlotsPerStep; ++slot) {
                const Note& note = step.notes[std::size_t(slot)];
                if (note.velocity == 0) continue;
                // Set for each sounding slot, even one whose model feeds none of the three rows
                // below.
                drums = true;
                const int model = tr.drumModel[std::size_t(slot)];
                if (model == kModelKick) kick[k] += 1;
                else if (model == kModelSnare || model == kModelClap) snare[k] += note.velocity <= 60 ? 0.3f : 1.0f;
                else if (model == kModelClosedHat || model == kModelOpenHat) hat[k] += 1;
            }
        }
    }
    // The 0 here is also a valid groove index; callers need drums to tell the two apart.
    if (!drums) return 0;
    float profileSquared = 0;
    // The factor 4 is the square of the doubling applied to kick and snare in the dot product
    // below; the two must change together.
    for (std::size_t k = 0; k < 16; ++k)
        profileSquared += 4 * kick[k] * kick[k] + 4 * snare[k] * snare[k] + hat[k] * hat[k];
    int best = 0;
    float bestSimilarity = std::numeric_limits<float>::lowest();
    for (int g = 0; g < kGrooveCount; ++g) {
        float dot = 0, squared = 0;
        for (int k = 0; k < 16; ++k) {
            const Profile e = templateAt(g, k);
            const auto i = std::size_t(k);
            dot += 2 * kick[i] * e.kick + 2 * snare[i] * e.snare + hat[i] * e.hat;
            squared += e.kick * e.kick + e.snare * e.snare + e.hat * e.hat;
        }
        // A zero vector would divide by zero. If no hit belonged to a kick, snare or hat model,
        // each groove gets 0 here and the first one without a tempo deduction wins.
        float similarity = (profileSquared == 0 || squared == 0) ? 0 : dot / std::sqrt(profileSquared * squared);
        // Slow tempos speak against these two grooves without ruling them out. At 140, a
        // DOUBLE_TIME match of 0.90 drops to 0.82 and loses to another groove at 0.85, while TRAP
        // is untouched.
        if (Groove(g) == Groove::DOUBLE_TIME && tempo < 150) similarity -= 0.08f;
        if (Groove(g) == Groove::TRAP && tempo < 120) similarity -= 0.06f;
        if (similarity > bestSimilarity) {
            bestSimilarity = similarity;
            best = g;
        }
    }
    return std::uint8_t(best);
}

// Measures a track's pitch range and density, then picks its Role from the notes, or from its
// place among the tracks when it has none. The three outputs are written on each path, including
// for drum tracks.
Role guessRole(const Project& p, Timeline& t, int track, std::uint8_t& lowest, std::uint8_t& highest,
               std::uint8_t& density) {
    int low = 127, high = 0, active = 0, notes = 0;
    double pitchSum = 0, lengthSum = 0, chordSum = 0;
    for (int j = 0; j < t.length; ++j) {
        const Step& step = timelineStep(p, t, track, j);
        int sounding = 0;
        for (const Note& n : step.notes) {
            if (n.velocity == 0) continue;
            ++sounding;
            low = std::min<int>(low, n.pitch);
            high = std::max<int>(high, n.pitch);
            pitchSum += n.pitch;
            lengthSum += n.length;
            ++notes;
        }
        if (sounding > 0) {
            ++active;
            chordSum += sounding;
        }
    }
    // Active steps per 16: 12 active in 64 gives 3. One active step in 64 would round down to 0,
    // so it is raised to 1, leaving 0 to mean silence.
    density = std::uint8_t(active > 0 ? std::min(std::max(1, active * 16 / std::max(t.length, 1)), 255) : 0);
    // Replaces the starting values 127 and 0, which would otherwise come out as an inverted range.
    if (notes == 0) low = high = 0;
    lowest = std::uint8_t(low);
    highest = std::uint8_t(high);
    const Track& own = p.tracks[std::size_t(track)];
    if (isDrums(own)) return Role::DRUMS;
    if (notes > 0) {
        const double meanPitch = pitchSum / notes, meanChord = chordSum / active,
                     meanLength = lengthSum / notes / 256.0;
        // The order of these tests matters. Low single notes are taken first, so low chords still
        // reach the chord test; three-note chords of mean length 8 give PAD, of length 2 CHORDS. A
        // low track averaging 1.6 notes per step passes both and ends as BASS on the last line.
        if (meanPitch < 50 && meanChord < 1.5) return Role::BASS;
        if (meanChord >= 1.8) return meanLength >= 6 ? Role::PAD : Role::CHORDS;
        if (meanPitch >= 55 && density > 6) return Role::ARP;
        return meanPitch < 52 ? Role::BASS : Role::LEAD;
    }
    // For a silent track: the first mono track that isn't drums is taken as the bass, whether or
    // not it has notes. If there is none, b stays -1 and matches no track.
    int b = -1;
    for (int i = 0; i < kMaxTracks && b < 0; ++i)
        if (!isDrums(p.tracks[std::size_t(i)]) && isMono(p.tracks[std::size_t(i)])) b = i;
    if (track == b) return Role::BASS;
    // Counts the melodic tracks before this one, bass left out, so neighbours get different roles.
    // With drums, a mono track and two poly tracks, the last two become CHORDS and LEAD.
    int n = 0;
    for (int i = 0; i < track; ++i)
        if (i != b && !isDrums(p.tracks[std::size_t(i)])) ++n;
    constexpr Role kCycle[] = {Role::CHORDS, Role::LEAD, Role::PAD, Role::ARP, Role::CHORDS, Role::LEAD};
    const Role r = kCycle[n % 6];
    // A mono track can't sound a chord, so it gets a melodic role instead.
    if ((r == Role::CHORDS || r == Role::PAD) && isMono(own)) return Role::LEAD;
    return r;
}

// Builds one Timeline for the Scope and runs each guess over it. If the build fails, the default
// Analysis comes back, with confidence 0.
Analysis analyze(const Project& p, const Scope& scope, int rootHint, Scale scaleHint) {
    Analysis a;
    auto t = std::make_unique<Timeline>();
    if (!buildTimeline(p, scope, *t)) return a;
    const std::uint16_t mask = activeMask(p);
    const KeyGuess key = guessKey(p, *t, mask, rootHint, scaleHint);
    a.root = key.root;
    a.scale = std::int32_t(key.scale);
    a.confidence = key.confidence;
    a.length = t->length;
    a.groove = guessGroove(p, *t, p.bpm, a.drums);
    // Covers all track slots, not just active ones, so silent tracks get their fallback role too.
    for (int track = 0; track < kMaxTracks; ++track) {
        const auto i = std::size_t(track);
        a.roles[i] = guessRole(p, *t, track, a.lowest[i], a.highest[i], a.density[i]);
    }
    auto form = std::make_unique<FormPlan>();
    // The harmony plan takes both this form and the guessed key, so it has to come last; its
    // chordSteps is the one value kept.
    planForm(*form, t->length, 0);
    auto harmony = std::make_unique<HarmonyPlan>();
    planHarmony(*harmony, p, *t, key, mask, 1, 0, *form, 0);
    a.chordSteps = harmony->chordSteps;
    return a;
}

}  // namespace kelvo::compose
