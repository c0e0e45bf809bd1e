// The composer's one-voice lines: a LEAD built from three motifs over the form, or an ARP.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "drafts/compose_lines.h"

namespace kelvo::compose {
namespace {

// Onset weights out of 255 for each step of a LEAD motif.
constexpr std::uint8_t kLeadWeights[16] = {150, 18, 96, 40, 104, 19, 102, 39, 116, 15, 78, 30, 100, 20, 105, 44};
constexpr int kArpShapes[4][8] = {
    {0, 2, 4, 7, 0, 2, 4, 7}, {7, 4, 2, 0, 7, 4, 2, 0}, {0, 2, 4, 7, 4, 2, 0, 2}, {0, 4, 2, 7, 0, 4, 2, 7}};

// Up to 16 steps of rhythm and melody. A degree counts only where onset is set, and is in scale
// steps: from the centre pitch for a LEAD, from the chord root for an ARP.
struct Motif {
    std::array<int, 16> degree{};
    std::array<bool, 16> onset{};
    int onsets() const { return int(std::count(onset.begin(), onset.end(), true)); }
};

// Melodic curve in scale steps for t from 0 to 1: an arch up to 4, a fall from 4 to -1, a climb
// from -1 to 4, or a wave within 2 either way.
float contour(int shape, float t) {
    constexpr float pi = std::numbers::pi_v<float>;
    switch (shape % 4) {
        case 0: return 4 * std::sin(pi * t);
        case 1: return 4 - 5 * t;
        case 2: return 5 * t - 1;
        default: return 2 * std::sin(3 * pi * t);
    }
}

// Rounds down where C++ division rounds towards zero: -1 / 12 gives -1 here. This keeps the
// remainder in scaleSteps within 0 to 11 for pitches below the root.
int floorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Scale steps above the key root: a pitch between Scale tones counts as the tone below.
int scaleSteps(int x, int root, Scale scale) {
    // In a major scale, pitch 59 over root 60 has o = -1 and rest 11, so k = 6 and the result is
    // -7 + 6 = -1, one step below the root.
    const int size = scaleSize(scale);
    const int o = floorDiv(x - root, 12);
    const int rest = x - root - 12 * o;
    int k = 0;
    for (int d = 0; d < size; ++d)
        if (scaleInterval(scale, d) <= rest) k = d;
    return o * size + k;
}

}  // namespace

// Works in four stages that feed each other: choose a pitch range, build three motifs, turn each
// onset into the cheapest pitch against chord and other tracks, then set the lengths. Lengths come
// last because each depends on where the next note starts.
void writeLine(LineContext& x, bool arp) {
    const int length = x.length();
    const FormPlan& form = *x.form;
    const Scale scale = x.key.scale;
    const int root = x.key.root;
    const int scaleBits = scaleMask(root, scale);
    // A single source note is too little for a motif, so the line is then invented like any other.
    const bool sourced = !arp && x.sourceCount >= 2;

    int low, high;
    // A LEAD sits above the chords and an ARP overlaps their top. With chordHigh 67 the LEAD gets
    // 69 to 86 and the ARP 63 to 82.
    if (x.others.chordHigh < 0) low = arp ? 57 : 62;
    else low = arp ? std::clamp(x.others.chordHigh - 4, 55, 70) : std::clamp(x.others.chordHigh + 2, 60, 74);
    if (sourced) {
        // Stays around the existing notes but leaves at least 14 semitones: a source from 60 to 72
        // gives 57 to 76. The limit of 100 on low keeps high above it.
        low = std::clamp(x.sourceLow - 3, 12, 100);
        high = std::min(std::max(low + 14, x.sourceHigh + 4), 115);
    } else {
        high = low + (arp ? 19 : 17);
    }
    const int aim = sourced ? x.sourceMean : low + 5;
    int centre = -1, centreDistance = 1 << 30;
    // Looks for the key root nearest the aim, leaving 5 semitones of room on top; a tie goes to
    // the lower pitch. A narrow sourced range may contain no root, hence the fallback.
    for (int y = low; y <= high - 5; ++y)
        if (pitchClass(y) == pitchClass(root) && std::abs(y - aim) < centreDistance) {
            centreDistance = std::abs(y - aim);
            centre = y;
        }
    if (centre < 0) centre = std::clamp(aim, low, std::max(low, high - 5));

    const int n = std::min(form.sectionSteps, 16);
    const int most = arp ? 16 : 7;
    std::array<Motif, 3> motifs;
    for (int w = 0; w < 3; ++w) {
        Motif& m = motifs[std::size_t(w)];
        const std::uint32_t state =
            mix(x.trackHash, std::uint32_t(w + 61) * G, std::uint32_t(x.track), std::uint32_t(x.sub));
        // The three motifs start from different curves, and the state hash above gives each its
        // own rhythm.
        const int shape = (x.shape + (w == 1 ? 2 : w == 2 ? 1 : 0)) % 4;
        for (int l = 0; l < n; ++l) {
            float a;
            if (arp) {
                a = 0.9f;
                if (l % 2 == 1 && !(x.density > 0.15f)) a = 0;
                if (l % 4 == 3 && x.density < -0.4f) a = 0;
            } else {
                // Step 0 at density 0 scores 150 / 255 * 1.1 + 0.1, about 0.75. Feel scales only
                // the odd steps, and at -1 it silences them.
                a = float(kLeadWeights[l]) / 255.0f * (0.7f * x.density + 1.1f);
                if (l % 2 == 1) {
                    if (x.feel > 0) a *= 0.8f * x.feel + 1;
                    else if (x.feel < 0) a *= x.feel + 1;
                }
                if (l % 4 == 0) a += 0.1f;
            }
            // Steps are tried in order, so once the limit is reached it is the later ones that
            // lose out.
            if (a > 0.95f * draw(mix(state, std::uint32_t(l + 1) * G, 0, 0)) && m.onsets() < most)
                m.onset[std::size_t(l)] = true;
        }
        // Set after the limit, so a LEAD motif can hold 8 onsets. The next line makes sure a motif
        // does not rest on step 0 alone.
        if (!arp) m.onset[0] = true;
        if (m.onsets() <= 1) m.onset[std::size_t(n / 2)] = true;
        for (int l = 0; l < 16; ++l) {
            if (arp) {
                // With sub 2 or more the second half sits 7 degrees higher, an octave in a
                // seven-note scale.
                m.degree[std::size_t(l)] = kArpShapes[shape][l % 8] + ((l >= 8 && x.sub >= 2) ? 7 : 0);
            } else {
                const float t = float(l) / float(std::max(n, 2) - 1);
                const int d = roundAway(contour(shape, t));
                // Motif 1 mirrors its curve around degree 1: 4 becomes -2.
                m.degree[std::size_t(l)] = w == 1 ? 2 - d : d;
            }
        }
        if (!sourced) continue;

        // A LEAD with notes of its own takes its motif from them.
        int from = 0;
        // The first section of part w supplies the source; if the form has none, section 0 does.
        for (int s = 0; s < form.count; ++s)
            if (form.sections[std::size_t(s)].part == w) {
                from = s;
                break;
            }
        std::vector<int> sourceOnsets, sourceDegrees;
        for (int l = 0; l < n; ++l) {
            const int p = from * form.sectionSteps + l;
            if (p >= length) break;
            // Only the highest note of a step counts, which reduces chords to one voice.
            int top = -1;
            for (const Note& note : x.source[std::size_t(p)].notes)
                if (note.velocity > 0) top = std::max<int>(top, note.pitch);
            if (top < 0) continue;
            sourceOnsets.push_back(l);
            sourceDegrees.push_back(
                std::clamp(scaleSteps(top, root, scale) - scaleSteps(centre, root, scale), -14, 14));
        }
        const int g = int(sourceDegrees.size());
        if (g <= 1) continue;
        // Mode 0 keeps the source melody, 1 turns it upside down around its first degree, 2
        // spreads it over the invented rhythm, 3 plays it backwards. With shape 0 the motifs use
        // modes 0, 2 and 3.
        const int mode = (x.shape + (w == 1 ? 2 : w == 2 ? 3 : 0)) % 4;
        if (mode != 2) {
            m.onset.fill(false);
            for (int l : sourceOnsets) m.onset[std::size_t(l)] = true;
        }
        const int count = m.onsets();
        for (int l = 0, j = 0; l < 16; ++l) {
            if (!m.onset[std::size_t(l)]) continue;
            // Mode 2 with 4 source notes and 6 onsets picks 0, 0, 1, 2, 2, 3. Modes 0 and 1 start
            // again from the first note when they run out.
            int index = mode == 3 ? g - 1 - j % g : mode == 2 ? g * j / std::max(count, 1) : j % g;
            index = std::clamp(index, 0, g - 1);
            int degree = sourceDegrees[std::size_t(index)];
            if (mode == 1) degree = 2 * sourceDegrees[0] - degree;
            m.degree[std::size_t(l)] = degree;
            ++j;
        }
        if (x.density > 0.3f) {
            // An onset followed by three empty steps may gain a passing note two steps on, halfway
            // to the next degree: between 0 and 4 it is 2 or 3. The bound of 11 keeps the
            // lookahead inside the motif. An added onset is tested in its turn, so long gaps can
            // go on filling.
            for (int l = 0; l <= 11; ++l) {
                if (!m.onset[std::size_t(l)] || m.onset[std::size_t(l + 1)] || m.onset[std::size_t(l + 2)] ||
                    m.onset[std::size_t(l + 3)])
                    continue;
                if (!(draw(mix(state, std::uint32_t(l + 1) * G, 7, 0)) < x.density)) continue;
                int next = m.degree[std::size_t(l)];
                for (int k = l + 4; k < 16; ++k)
                    if (m.onset[std::size_t(k)]) {
                        next = m.degree[std::size_t(k)];
                        break;
                    }
                m.onset[std::size_t(l + 2)] = true;
                m.degree[std::size_t(l + 2)] =
                    (m.degree[std::size_t(l)] + next) / 2 + int(mix(state, std::uint32_t(l + 1) * G, 8, 0) % 2);
            }
        }
        // Thinning removes odd steps only; even ones stay.
        if (x.density < -0.3f)
            for (int s = 1; s < 16; s += 2)
                if (draw(mix(state, std::uint32_t(s + 1) * G, 9, 0)) < -x.density) m.onset[std::size_t(s)] = false;
    }

    const int size = scaleSize(scale);
    const int repeatCost = arp ? 6 : 2, offCost = arp ? 12 : 1, onCost = arp ? 20 : 6, clashWeight = arp ? 2 : 3;
    int previous = -1;
    for (int p = 0; p < length; ++p) {
        const int s = form.sectionOf(p);
        const FormPlan::Section& sec = form.sections[std::size_t(s)];
        const int pos = p - s * form.sectionSteps;
        const bool late = sec.prime && pos >= form.sectionSteps / 2;
        const int motifIndex = late ? 2 : std::clamp(sec.part, 0, 2);
        const Motif& motif = motifs[std::size_t(motifIndex)];
        const int m = pos % 16;
        const bool beat = p % 4 == 0;
        const Others::At& other = x.others.at[std::size_t(p)];
        if (!motif.onset[std::size_t(m)]) continue;
        if (!arp && late && !beat && other.notes >= 2) continue;
        if (!arp && !beat && other.notes > 0 && draw(mix(x.trackHash, salt(62), std::uint32_t(p), 0)) < 0.18f) continue;

        const HarmonyPlan::Chord& chord = x.harmony->at(p);
        // Scale degree of the chord root, or 0 when that root lies outside the scale.
        int k = 0;
        for (int dg = 0; dg < size; ++dg)
            if (pitchClass(root + scaleInterval(scale, dg)) == chord.root) {
                k = dg;
                break;
            }
        const int md = motif.degree[std::size_t(m)];
        int target;
        if (arp) {
            // Counts up from the lowest chord root in range. For a G chord in C major with low 57,
            // r is 67 and k is 4; degree 2 adds 11 - 7 semitones and gives 71. The search ends
            // only if chord.root is a pitch class from 0 to 11.
            int r = low;
            while (pitchClass(r) != chord.root) ++r;
            target = r + (scaleInterval(scale, k + md) - scaleInterval(scale, k));
            while (target > high) target -= 12;
        } else {
            // Part 2 plays its motif one scale step higher.
            const int a = centre + scaleInterval(scale, md + (sec.part == 2 ? 1 : 0));
            target = -1;
            int distance = 1 << 30;
            for (int y = low; y <= high; ++y)
                if ((scaleBits >> pitchClass(y) & 1) && std::abs(y - a) < distance) {
                    distance = std::abs(y - a);
                    target = y;
                }
            if (target < 0) target = std::clamp(a, low, high);
        }

        int pitch = target;
        if (high >= low) {
            int bestCost = 1 << 30;
            const int sectionEnd = std::min((s + 1) * form.sectionSteps, length);
            const bool cadence = beat && sec.last && p >= sectionEnd - 4;
            for (int i = low; i <= high; ++i) {
                const int pc = pitchClass(i);
                const bool inScale = (scaleBits >> pc & 1) != 0;
                if (!inScale && !(arp && (chord.colour >> pc & 1))) continue;
                // The lowest cost wins. A LEAD candidate on a beat, 2 semitones off target, 4 from
                // the previous note and outside the chord costs 6 + 2 + 6 = 14 before clashes. If
                // no pitch is allowed, the target itself stands.
                int cost = 3 * std::abs(i - target);
                if (previous >= 0) {
                    const int step = std::abs(i - previous);
                    cost += step == 0 ? repeatCost : step <= 2 ? 0 : step <= 5 ? 2 : step <= 7 ? 5 : 9;
                }
                if (!(chord.tones >> pc & 1)) {
                    // Above density 0.3 the chord's colour tones are as free as its chord tones.
                    if (!(x.density > 0.3f && (chord.colour >> pc & 1))) cost += beat ? onCost : offCost;
                }
                // Rates friction with notes sounding in other tracks, worst for the same pitch and
                // for a semitone. One semitone clash costs a LEAD 3 * 5 = 15, as much as lying 5
                // semitones off target.
                int f = 0;
                for (int q = 0; q < other.soundingCount; ++q) {
                    const int dist = std::abs(i - int(other.sounding[std::size_t(q)]));
                    if (dist == 0) f += 7;
                    else if (dist == 1) f += 5;
                    else if (dist == 12 || (dist % 12 == 1 || dist % 12 == 11)) f += 2;
                    else if (i > 60 && dist == 2) f += 1;
                }
                cost += clashWeight * f;
                if (cadence && pc != pitchClass(root)) cost += 4;
                // Adds 0 to 2 so that near ties do not always fall to the lower pitch, which the
                // strict comparison below would favour.
                cost += int(mix(x.trackHash, salt(63), std::uint32_t(p), std::uint32_t(i)) % 3);
                if (cost < bestCost) {
                    bestCost = cost;
                    pitch = i;
                }
            }
        }

        int velocity;
        if (arp) {
            velocity = beat ? 84 : p % 2 == 0 ? 70 : 60;
        } else {
            const float t = float(pos) / float(std::max(form.sectionSteps - 1, 1));
            velocity = int(3 * contour(x.shape, t)) + (beat ? 16 : 0) + 76;
            if (pos == 0) velocity += 4;
        }
        velocity += int(mix(x.trackHash, salt(64), std::uint32_t(p), 0) % 7);
        placeNote(x.generated[std::size_t(p)],
                  Note{.pitch = std::uint8_t(std::clamp(pitch, 0, 127)),
                       .velocity = std::uint8_t(std::clamp(velocity, 1, 127)),
                       .length = 1},
                  1);
        previous = pitch;
    }

    const int longest = arp ? 2 : 6;
    const float f = (arp || x.sub % 2 == 1) ? 0.5f : 0.88f;
    for (int p = 0; p < length; ++p) {
        Note& note = x.generated[std::size_t(p)].notes[0];
        if (note.velocity == 0) continue;
        int d = length;
        // Looks for the next onset past the end and round to the start, as the pattern loops. A
        // lone note finds itself again at k = length.
        for (int k = 1; k <= length; ++k)
            if (x.generated[std::size_t((p + k) % length)].notes[0].velocity > 0) {
                d = k;
                break;
            }
        // A step of gap counts 256 units. A LEAD with a gap of 4 and f 0.88 gets 901; an ARP with
        // a gap of 2 gets 256.
        note.length = std::uint16_t(std::max(int(f * float(std::min(d, longest)) * 256.0f), 40));
    }
}

}  // namespace kelvo::compose
