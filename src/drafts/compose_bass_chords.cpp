// The composer's bass line on chord roots, and its chords and pads with smooth voice leading.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "drafts/compose_lines.h"

namespace kelvo::compose {
namespace {

constexpr std::uint16_t kChordMasks[4] = {0x4909, 0x2491, 0x44a1, 0x1249};
constexpr std::uint8_t kChordWeights[16] = {241, 45, 188, 62, 217, 55, 192, 62, 226, 48, 189, 66, 198, 61, 176, 57};

// Each row holds four different families, so the four shapes give four different rhythms under any
// groove. The index may exceed 3, as writeBass adds an offset per part, and wraps.
int bassFamily(int groove, int index) {
    static constexpr int kStraight[4] = {0, 2, 3, 1}, kFunk[4] = {3, 0, 2, 1}, kBoomBap[4] = {0, 4, 3, 1},
                         kFour[4] = {1, 2, 3, 0}, kHalf[4] = {4, 0, 3, 1};
    const int i = index % 4;
    switch (Groove(groove)) {
        case Groove::FUNK: return kFunk[i];
        case Groove::BOOM_BAP: return kBoomBap[i];
        case Groove::FOUR_ON_THE_FLOOR: return kFour[i];
        case Groove::HALF_TIME:
        case Groove::DOUBLE_TIME:
        case Groove::TRAP: return kHalf[i];
        default: return kStraight[i];
    }
}

// The pitch in lo..hi nearest target that passes the test, the lower on equal distance; -1 for none.
template <class Test>
int nearest(int lo, int hi, int target, Test test) {
    int best = -1, bestDistance = 1 << 30;
    for (int x = lo; x <= hi; ++x)
        if (test(x) && std::abs(x - target) < bestDistance) {
            bestDistance = std::abs(x - target);
            best = x;
        }
    return best;
}

// The clamped target is returned only when the class is missing from the range. The bass range
// spans twelve semitones, so there each class is found exactly once.
int nearestClass(int lo, int hi, int target, int pc) {
    const int found = nearest(lo, hi, target, [pc](int x) { return pitchClass(x) == pc; });
    return found >= 0 ? found : std::clamp(target, lo, hi);
}

bool sounds(const Step& s) {
    return std::any_of(s.notes.begin(), s.notes.end(), [](const Note& n) { return n.velocity > 0; });
}

// Distance to the next Step with a Note, wrapping round the Timeline.
int nextDistance(const std::vector<Step>& steps, int p) {
    const int n = int(steps.size());
    // The last step of the loop comes back to p itself, so a single Note gets the full length as
    // its distance, the same answer as for empty Steps.
    for (int d = 1; d <= n; ++d)
        if (sounds(steps[std::size_t((p + d) % n)])) return d;
    return n;
}

// False past the end, so callers may pass p + 1 and then read the harmony there. A chordSteps of 0
// is treated as 1 to keep the modulo valid.
bool chordStart(const LineContext& x, int q) { return q < x.length() && q % std::max(x.harmony->chordSteps, 1) == 0; }

}  // namespace

// A chord boundary counts as a change even when the degree stays the same. Position 0 returns
// first, which keeps p - 1 in range.
bool LineContext::chordChange(int p) const {
    if (p == 0 || p % std::max(harmony->chordSteps, 1) == 0) return true;
    return harmony->at(p).degree != harmony->at(p - 1).degree;
}

// Works in two passes: the first decides hit and pitch at each position, the second sets the
// lengths, which need the distance to the next Note and so the finished rhythm.
void writeBass(LineContext& x) {
    const Project& d = *x.destination;
    const int length = x.length();
    bool boom = false;
    for (int t = 0; t < activeTrackCount(d); ++t) {
        const Track& tr = d.tracks[std::size_t(t)];
        if (!isDrums(tr)) continue;
        const int pad = padForVoice(tr, kKick);
        if (pad >= 0) {
            const auto k = std::size_t(pad);
            // Only the first Drums Track is asked. If its kick meets any of these tests, the bass
            // takes a higher range and later gives up most hits that fall on a kick.
            boom = tr.drumDecay[k] > 0.78f || tr.drumNote[k] >= 0 || tr.drumGate[k] > 0.25f;
        }
        break;
    }
    // The range is always one octave, so each root has a single place in it. A source with more
    // than one Note sets it instead: a lowest Note of 40 gives 39 to 50.
    int low = boom ? 36 : 31, high = boom ? 47 : 42;
    if (x.sourceCount > 1) {
        low = std::clamp(x.sourceLow - 1, 24, 43);
        high = low + 11;
    }
    const bool keepRhythm = x.shape % 2 == 0 && x.sourceCount > 1;
    const Scale scale = x.key.scale;
    const int scaleBits = scaleMask(x.key.root, scale);
    int previous = -1;
    std::vector<int> family(std::size_t(length), 0);
    const auto& others = x.others.at;

    for (int p = 0; p < length; ++p) {
        const int c = p % 16;
        const int s = x.form->sectionOf(p);
        const FormPlan::Section& sec = x.form->sections[std::size_t(s)];
        // The hash takes the position within 16 and the section's part, not the absolute position.
        // The draws therefore repeat from bar to bar and in sections of the same part, which makes
        // the line a recurring figure.
        const std::uint32_t bh = mix(mix(x.trackHash, (31u * std::uint32_t(x.track) + 41u) * G,
                                         std::uint32_t(5 * sec.part + x.sub), std::uint32_t(x.groove)) ^
                                         (std::uint32_t(c + 1) * G),
                                     0, 0, 0);
        const float u = draw(bh);
        const bool kick = others[std::size_t(p)].kick;
        const bool backbeat = others[std::size_t(p)].backbeat;
        const int f = bassFamily(x.groove, x.shape + (sec.part == 1 ? 1 : sec.part == 2 ? 2 : 0));
        family[std::size_t(p)] = f;
        const bool change = x.chordChange(p);
        const bool beat = p % 4 == 0;
        bool hit = false;
        // Each family gives a first answer only. The tests below run in order and may overrule it,
        // and each other, so their sequence is part of the result.
        switch (f) {
            case 0: hit = c == 0 || kick || (c == 8 && p >= 8 && others[std::size_t(p - 8)].kick && u < 0.5f); break;
            case 1:
                if (Groove(x.groove) == Groove::FOUR_ON_THE_FLOOR) hit = p % 4 == 2;
                else hit = (p > 1 && others[std::size_t(p - 2)].kick && !kick) || c == 0;
                break;
            case 2: hit = p % 2 == 0 && (!backbeat || u >= 0.5f); break;
            case 3: hit = c == 0 || kick || ((p % 8 == 3 || p % 8 == 6) && u < 0.62f); break;
            default: hit = c == 0 || (kick && u < 0.85f) || (!kick && change); break;
        }
        // Keeping the source rhythm throws the family's answer away. Extra hits come only on kicks
        // at a density above 0.4; at 0.8 that is a chance of 40 percent.
        if (keepRhythm) {
            const bool sourced = sounds(x.source[std::size_t(p)]);
            hit = sourced || (kick && x.density > 0.4f && draw(mix(bh, salt(9), 0, 0)) < 0.5f * x.density);
        }
        if (change && beat) hit = true;
        // Low density thins the line by chance, -0.5 dropping half of the eligible hits, but
        // spares beats and chord changes so that the harmony stays audible.
        if (hit && x.density < -0.3f && !beat && !change && draw(mix(bh, salt(3), 0, 0)) < -x.density) hit = false;
        // High density adds a pickup on the odd position just before a chord starts; the pitch
        // rules further down turn it into an approach note.
        if (!hit && x.density > 0.3f && p % 2 == 1 && chordStart(x, p + 1) && draw(mix(bh, salt(4), 0, 0)) < x.density)
            hit = true;
        if (x.feel < -0.3f && p % 2 == 1) hit = false;
        // With a long kick, the bass keeps off it except at the start of the bar or in family 4.
        // Standing after the chord-change rule, this can also remove a hit on a new chord.
        if (hit && kick && boom && c != 0 && f != 4) hit = false;
        {
            // The last three positions of a prime section may gain a run, if the section has at
            // least 8. It comes last, so it can bring back hits the tests above removed.
            const int sectionEnd = std::min((s + 1) * x.form->sectionSteps, length);
            const int sectionLength = sectionEnd - s * x.form->sectionSteps;
            if (!hit && sec.prime && sectionLength > 7 && p >= sectionEnd - 3 && x.density > -0.2f &&
                draw(mix(bh, salt(5), 0, 0)) < 0.6f)
                hit = true;
        }
        if (!hit) continue;

        const HarmonyPlan::Chord& chord = x.harmony->at(p);
        // The root is sought near the previous pitch, so the line moves by small steps; the first
        // Note aims at the middle of the range.
        const int target = previous >= 0 ? previous : low + 6;
        const int root = nearestClass(low, high, target, chord.root);
        const int style = (x.sub + (sec.part != 0 ? 1 : 0)) % 4;
        auto styleOneTone = [&] {
            // Picks the chord tone nearest to seven semitones above the root. For a root of 36
            // that searches 36 to 44 around 43.
            return nearest(root, root + 8, root + 7, [&](int y) { return (chord.tones >> pitchClass(y) & 1) != 0; });
        };
        int pitch = root;
        bool offBeat = false;
        // Beats and chord changes carry the root, except that style 1 may take another chord tone
        // on every second beat when the chord holds.
        if (beat || change) {
            if (beat && !change && style == 1 && p % 8 == 4 && draw(mix(bh, salt(7), 0, 0)) < 0.5f) {
                const int tone = styleOneTone();
                if (tone >= 0) pitch = tone;
            }
        } else {
            offBeat = true;
            switch (style) {
                case 0:
                    if (p % 4 == 2 && x.density > 0.2f && draw(mix(bh, salt(6), 0, 0)) < 0.4f) pitch = root + 12;
                    break;
                case 1:
                    if (p & 4) {
                        const int tone = styleOneTone();
                        if (tone >= 0) pitch = tone;
                    }
                    break;
                case 2:
                    if (p % 4 == 2) pitch = root + 12;
                    break;
                default:
                    if (previous >= 0) {
                        // Style 3 walks: one hash bit aims two semitones above or below the
                        // previous pitch, and the nearest scale tone is taken, in a slightly wider
                        // range than the roots.
                        const int aim = (bh >> 7 & 1) ? previous + 2 : previous - 2;
                        const int tone = nearest(low - 2, high + 8, aim,
                                                 [&](int y) { return (scaleBits >> pitchClass(y) & 1) != 0; });
                        if (tone >= 0) pitch = tone;
                    }
                    break;
            }
            // The position before a new chord leads into its root and replaces the style's pitch.
            // With next at 40 and an upward aim, a density above 0.55 gives 42 outright; otherwise
            // the scale tone nearest 42 within 38 to 42 is used.
            if (chordStart(x, p + 1)) {
                const int next = nearestClass(low, high, pitch, x.harmony->at(p + 1).root);
                if (x.density > -0.5f) {
                    const bool all = x.density > 0.55f;
                    const int aim = (bh >> 11 & 1) ? next + 2 : next - 2;
                    const int tone = nearest(next - 2, next + 2, aim,
                                             [&](int y) { return all || (scaleBits >> pitchClass(y) & 1) != 0; });
                    if (tone >= 0) pitch = tone;
                }
                // A raised feel may play the coming root early instead of the approach note.
                if (x.feel > 0.3f && draw(mix(bh, salt(8), 0, 0)) < 0.3f * x.feel)
                    pitch = nearestClass(low, high, pitch, x.harmony->at(p + 1).root);
            }
        }
        int velocity = offBeat ? 78 + int(bh % 12) : (c == 0 ? 108 : 98);
        if (kick) velocity += 6;
        pitch = std::clamp(pitch, 24, 60);
        // The length of 1 is a placeholder that the second pass overwrites.
        placeNote(x.generated[std::size_t(p)],
                  Note{.pitch = std::uint8_t(pitch), .velocity = std::uint8_t(std::min(velocity, 127)), .length = 1},
                  1);
        previous = pitch;
    }

    for (int p = 0; p < length; ++p) {
        Step& step = x.generated[std::size_t(p)];
        if (!sounds(step)) continue;
        // The Note fills part of the gap to the next one, up to 4 positions, or 16 in family 4. In
        // family 0 with the next Note 2 away that is 0.78 * 2 * 256 = 399. The floor of 48 keeps
        // short ones audible.
        const int d = nextDistance(x.generated, p);
        float steps;
        switch (family[std::size_t(p)]) {
            case 0: steps = 0.78f * float(std::min(d, 4)); break;
            case 4: steps = 0.96f * float(std::min(d, 16)); break;
            case 3: steps = 0.62f * float(std::min(d, 4)); break;
            default: steps = 0.48f * float(std::min(d, 4)); break;
        }
        for (Note& n : step.notes)
            if (n.velocity > 0) n.length = std::uint16_t(std::max(int(steps * 256.0f), 48));
    }
}

void writeChords(LineContext& x) {
    // Fewer than two voices cannot form a chord, so the Track gets a lead line and its Role in the
    // context changes to match.
    if (x.voices < 2) {
        x.role = Role::LEAD;
        writeLine(x, false);
        return;
    }
    const bool pad = x.role == Role::PAD;
    const int length = x.length();
    const int voices = std::min((x.density <= 0.15f && !pad) ? 3 : 4, x.voices);
    // Chooses how chords are voiced: 1 drops an inner voice, 2 replaces the third and 3 pulls the
    // top Note upward. Pads use only 0 and 1.
    const int v = pad ? x.sub % 2 : x.sub;
    const bool keepRhythm = x.shape % 2 == 0 && x.sourceCount > 1;
    int low, mid, top;
    if (x.sourceCount <= 1) {
        low = pad ? 52 : 48;
        mid = pad ? 62 : 58;
        top = pad ? 79 : 74;
    } else {
        // A source from 50 to 70 gives low 48, mid 58 and top 73. Keeping top at or above mid
        // leaves the voicing search some room.
        low = std::clamp(x.sourceLow - 2, 36, 64);
        mid = low + 10;
        top = std::clamp(x.sourceHigh + 3, mid, 88);
    }
    // Chords stay two semitones below the lowest lead Note: a lead down to 70 lowers a top of 74
    // to 68. A very low lead cannot push the ceiling under mid.
    int ceiling = (x.others.leadLow < 128 && x.others.leadLow - 2 < top) ? x.others.leadLow - 2 : top;
    ceiling = std::max(ceiling, mid);
    // In dense four-voice chords the root is left out, but only when some bass Track plays Notes
    // to supply it.
    const bool rootless = voices == 4 && x.density > 0.45f && x.others.bassHigh >= 0;
    const Scale scale = x.key.scale;
    const bool seven = scaleSize(scale) == 7;
    std::vector<int> previous;

    for (int p = 0; p < length; ++p) {
        const int c = p % 16;
        const FormPlan::Section& sec = x.form->sections[std::size_t(x.form->sectionOf(p))];
        const std::uint32_t ch = mix(mix(x.trackHash, (31u * std::uint32_t(x.track) + 51u) * G,
                                         std::uint32_t(5 * sec.part + x.sub), std::uint32_t(x.groove)) ^
                                         (std::uint32_t(c + 1) * G),
                                     0, 0, 0);
        // Pads do not follow the shape: they hold long chords, and switch to short offbeat ones
        // only in sections of part 1.
        const int rhythm = ((pad ? 0 : x.shape) + (sec.part == 1 ? 1 : 0)) % 4;
        const bool change = x.chordChange(p);
        const bool beat = p % 4 == 0;
        bool hit = false;
        int steps = 2;
        switch (rhythm) {
            case 0:
                steps = 16;
                hit = change || (c == 8 && x.density > 0.2f && x.harmony->chordSteps > 15);
                break;
            case 1:
                steps = 1;
                hit = p % 4 == 2;
                break;
            case 2: hit = (kChordMasks[(x.sub / 2) * 2 + (ch >> 4 & 1)] >> c & 1) != 0; break;
            default:
                // The weight is scaled by density and must beat the threshold. A weight of 176 is
                // 0.69 and plays at density 0, but at -0.5 it shrinks to 0.48 and stays silent.
                hit = float(kChordWeights[c]) / 255.0f * (0.6f * x.density + 1) > (sec.part != 0 ? 0.67f : 0.62f);
                break;
        }
        if (keepRhythm) {
            int longest = 0;
            for (const Note& n : x.source[std::size_t(p)].notes)
                if (n.velocity > 0) longest = std::max<int>(longest, n.length);
            // The longest source Note sets the chord's length, rounded up to whole positions: 300
            // becomes 2.
            hit = longest > 0;
            steps = std::max((longest + 255) / 256, 1);
        }
        if (beat && change) hit = true;
        // Chords other than pads leave the backbeat to the Drums, unless the chord changes there.
        if (!change && !pad && x.others.at[std::size_t(p)].backbeat) hit = false;
        if (!hit) continue;

        const HarmonyPlan::Chord& chord = x.harmony->at(p);
        const int deg = chord.degree;
        const auto t = chordTones(x.key.root, scale, deg);
        std::vector<int> tones;
        int third = t[1];
        // Swaps the third for a neighbouring scale degree: deg + 1, or deg + 3 when deg is a
        // multiple of 3. Only seven-note scales have their degrees spaced for this.
        if (v == 2 && seven) third = x.key.root + scaleInterval(scale, deg % 3 != 0 ? deg + 1 : deg + 3);
        if (!rootless) tones.push_back(t[0]);
        tones.push_back(third);
        tones.push_back(t[2]);
        if (voices == 4 || rootless) tones.push_back(t[3]);
        if (rootless) tones.push_back(x.key.root + scaleInterval(scale, deg + (seven ? 8 : 5)));
        // With two voices only the first two tones are used, so the order in which they were
        // pushed decides what survives.
        const int n = std::min(voices, int(tones.size()));

        std::vector<int> best;
        float bestCost = 0;
        // Tries each tone as the lowest Note, stacks the others closely above it, and keeps the
        // voicing with the least total movement from the previous chord. On equal cost the first
        // one found stays.
        for (int i = 0; i < n; ++i) {
            for (int start = low; start <= low + 11; ++start) {
                if (pitchClass(start) != pitchClass(tones[std::size_t(i)])) continue;
                std::vector<int> voicing{start};
                for (int j = 1; j < n; ++j) {
                    const int pc = pitchClass(tones[std::size_t((i + j) % n)]);
                    int next = voicing.back() + 1;
                    while (pitchClass(next) != pc) ++next;
                    voicing.push_back(next);
                }
                // Moves the second Note from the top down an octave, if it stays at or above low.
                // With low at 48, 57 60 64 67 becomes 52 57 60 67, which is sorted again because
                // the moved Note goes to the front.
                if (v == 1 && n >= 3 && voicing[std::size_t(n - 2)] - 12 >= low) {
                    const int dropped = voicing[std::size_t(n - 2)] - 12;
                    voicing.erase(voicing.begin() + (n - 2));
                    voicing.insert(voicing.begin(), dropped);
                }
                for (int octave = 0; octave < 3; ++octave) {
                    std::vector<int> candidate = voicing;
                    for (int& y : candidate) y += 12 * octave;
                    // Higher octaves would only go further over the ceiling, so the search for
                    // this voicing ends.
                    if (candidate.back() > ceiling) break;
                    float cost = 0;
                    for (int k = 0; k < n; ++k) {
                        const int aim = previous.empty() ? low + 7 + 4 * k
                                                         : previous[std::size_t(std::min(k, int(previous.size()) - 1))];
                        cost += float(std::abs(candidate[std::size_t(k)] - aim));
                    }
                    // A spread beyond 14 semitones, or 19 with a dropped voice, costs as much as
                    // 20 semitones of movement, so it wins only when the alternatives are worse.
                    if (candidate.back() - candidate.front() > (v == 1 ? 19 : 14)) cost += 20;
                    if (v == 3) cost += 2.0f * float(std::abs(candidate.back() - (ceiling - 3)));
                    if (best.empty() || cost < bestCost) {
                        best = candidate;
                        bestCost = cost;
                    }
                }
            }
        }
        // When no voicing fits under the ceiling, a fixed stack from low is used. With fewer than
        // four voices placeNote refuses its upper Notes.
        if (best.empty()) best = {low, low + 4, low + 8, low + 12};
        Step& step = x.generated[std::size_t(p)];
        const int baseVelocity = pad ? 66 : (beat ? 86 : 76);
        for (int k = 0; k < int(best.size()); ++k) {
            // Each voice gets its own small velocity offset: -4 to 4 for the lowest, 0 to 8 for
            // those above, so the upper Notes tend to stand out.
            const int add = k == 0 ? int(mix(ch, G, 0, 0) % 9) - 4 : int(mix(ch, std::uint32_t(k + 1) * G, 0, 0) % 9);
            Note note{.pitch = std::uint8_t(std::clamp(best[std::size_t(k)], 0, 127)),
                      .velocity = std::uint8_t(std::clamp(baseVelocity + add, 1, 127)),
                      .length = std::uint16_t(std::min(steps * 256, 65535))};
            placeNote(step, note, voices);
        }
        previous = best;
    }

    for (int p = 0; p < length; ++p) {
        Step& step = x.generated[std::size_t(p)];
        if (!sounds(step)) continue;
        const int d = nextDistance(x.generated, p);
        for (Note& note : step.notes) {
            if (note.velocity == 0) continue;
            // The length set above acts as a class here and is then replaced. From 4096 on, chords
            // are sustained: with the next 16 away, 0.97 * 16 * 256 = 3973. Shorter ones reach at
            // most one position beyond their length: 512 with the next 4 away gives 0.7 * 3 * 256
            // = 537.
            const int l = note.length;
            int cap = l / 256 + 1;
            float f = l < 512 ? 0.55f : 0.7f;
            if (l >= 4096) {
                cap = 32;
                f = 0.97f;
            }
            note.length = std::uint16_t(std::clamp(int(f * float(std::min(d, cap)) * 256.0f), 64, 65535));
        }
    }
}

}  // namespace kelvo::compose
