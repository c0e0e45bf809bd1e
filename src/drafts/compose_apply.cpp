// Laying a written line into the destination as CHANGE decides, tidying lengths, and storing.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "drafts/compose_lines.h"
#include "model/arena.h"

namespace kelvo::compose {
namespace {

// Sorts the pads into layers that change together: kick, snare with clap, hats with cymbal, and
// the rest. The result indexes kTierThresholds.
int tierOf(int model) {
    switch (model) {
        case kModelKick: return 0;
        case kModelSnare:
        case kModelClap: return 1;
        case kModelClosedHat:
        case kModelOpenHat:
        case kModelCymbal: return 2;
        default: return 3;
    }
}
// The base amount each layer needs before it is replaced, in tierOf's order. Hats go first at
// 0.12, then the rest at 0.30, the kick at 0.5 and the snare and clap last at 0.66.
constexpr float kTierThresholds[4] = {0.5f, 0.66f, 0.12f, 0.30f};

// The base amount a melodic section needs before it is replaced. The tests run from the most
// willing to the least, so a section that is both a phrase end and prime counts as a phrase end,
// and a plain section of part 0 holds out longest.
float sectionThreshold(const FormPlan::Section& s) {
    if (s.phraseEnd) return 0;
    if (s.prime) return 0.22f;
    if (s.part != 0) return 0.42f;
    return 0.62f;
}

bool holdsNote(const Step& s) {
    return std::any_of(s.notes.begin(), s.notes.end(), [](const Note& n) { return n.velocity > 0; });
}

void applyDrums(LineContext& x) {
    Timeline& t = *x.timeline;
    const FormPlan& form = *x.form;
    const Track& kit = x.own();
    for (int p = t.first; p <= t.last; ++p) {
        const int s = form.sectionOf(p);
        const FormPlan::Section& sec = form.sections[std::size_t(s)];
        const int sectionEnd = std::min((s + 1) * form.sectionSteps, t.length);
        Step& step = timelineStep(*x.destination, t, x.track, p);
        const Step& generated = x.generated[std::size_t(p)];
        // The tail of a phrase-end section is a fill and is handled apart from the layers. In a
        // section covering positions 0 to 15 it is 8 to 15 at a density above 0.35, otherwise 12
        // to 15.
        if (sec.phraseEnd && p >= sectionEnd - (x.density > 0.35f ? 8 : 4)) {
            // The draw depends on the section but not on the position, so the fill comes in whole
            // or not at all. It replaces the full Step, across all layers, from a small amount on:
            // 0.065 at a draw of 0.5.
            const float u = draw(mix(x.seed, salt(93), std::uint32_t(s), 0));
            if (x.amount > 0.12f * u + 0.005f) step = generated;
            continue;
        }
        for (int tier = 0; tier < 4; ++tier) {
            // One draw per layer and section, so a layer is not mixed from old and new hits within
            // a section.
            const float u = draw(mix(x.seed, salt(92), std::uint32_t(tier), std::uint32_t(s)));
            // At a draw of 0.5 the hats need an amount above 0.12 + 0.08 + 0.005 = 0.205, or 0.105
            // in a phrase-end section.
            if (!(x.amount > kTierThresholds[tier] + 0.16f * u - (sec.phraseEnd ? 0.1f : 0) + 0.005f)) continue;
            for (int pad = 0; pad < kPadCount; ++pad)
                if (tierOf(kit.drumModel[std::size_t(pad)]) == tier)
                    step.notes[std::size_t(pad)] = generated.notes[std::size_t(pad)];
        }
    }
}

void applyMelodic(LineContext& x) {
    Timeline& t = *x.timeline;
    const FormPlan& form = *x.form;
    Project& d = *x.destination;
    for (int s = 0; s < form.count; ++s) {
        const float u = draw(mix(x.seed, salt(91), std::uint32_t(x.track), std::uint32_t(s)));
        if (x.amount <= 0.24f * u + sectionThreshold(form.sections[std::size_t(s)]) + 0.005f) continue;
        // Sections are counted from the start of the Timeline, so the Scope may cut into the first
        // and last one it touches.
        const int begin = std::max(s * form.sectionSteps, t.first);
        const int end = std::min((s + 1) * form.sectionSteps - 1, t.last);
        if (begin > end) continue;
        for (int p = begin; p <= end; ++p) timelineStep(d, t, x.track, p) = x.generated[std::size_t(p)];
        // Notes before the replaced stretch may still ring into it. The walk goes back up to 64
        // positions, but not past the start of the Scope, and cuts them at the seam. Lengths are
        // in 256ths of a position: two positions before it, a length of 1024 becomes 512.
        for (int q = begin - 1, walked = 0; q >= t.first && walked < 64; --q, ++walked) {
            const int distance = (begin - q) * 256;
            for (Note& n : timelineStep(d, t, x.track, q).notes)
                if (n.velocity > 0 && int(n.length) > distance) n.length = std::uint16_t(std::min(distance, 65535));
        }
    }
}

// Shortens each Note against the ones after it, never lengthening.
void tidyLengths(LineContext& x) {
    Timeline& t = *x.timeline;
    Project& d = *x.destination;
    const bool legato = x.own().voiceMode == 2;
    // The Pattern copies never grow while they are read here, so the Steps stay where they are.
    std::vector<Step*> steps(std::size_t(t.length));
    for (int p = 0; p < t.length; ++p) steps[std::size_t(p)] = &timelineStep(d, t, x.track, p);
    for (int p = t.first; p <= t.last; ++p) {
        for (Note& n : steps[std::size_t(p)]->notes) {
            if (n.velocity == 0) continue;
            int limit = 1 << 30;
            // The search wraps round the Timeline and includes the full lap, where a Note meets
            // itself. A lone Note on 16 positions is thus limited to 4096.
            for (int ahead = 1; ahead <= t.length && limit == 1 << 30; ++ahead) {
                for (const Note& m : steps[std::size_t((p + ahead) % t.length)]->notes) {
                    if (m.velocity == 0) continue;
                    // With one voice any later Note ends this one. In legato mode a Note of
                    // another pitch gets 8 units of overlap: with the next start two positions on,
                    // the limit is 520 instead of 512.
                    if (x.voices == 1) {
                        limit = ahead * 256 + ((legato && m.pitch != n.pitch) ? 8 : 0);
                        break;
                    }
                    // With several voices Notes may overlap freely, and only a repeat of the same
                    // pitch sets a limit.
                    if (m.pitch == n.pitch) {
                        limit = ahead * 256;
                        break;
                    }
                }
            }
            // If the Timeline goes on after the Scope, nothing may ring beyond the Scope's last
            // position; a Note on that position gets at most 256.
            if (t.last < t.length - 1) limit = std::min(limit, (t.last - p + 1) * 256);
            n.length = std::uint16_t(std::max(std::min<int>(n.length, limit), 1));
        }
    }
}

// Changes only the Notes picked in the Scope, each on its own draw. The written line serves as a
// source of pitches and velocities here and is not copied in.
void applyChosen(LineContext& x, const Scope& scope) {
    Timeline& t = *x.timeline;
    Project& d = *x.destination;
    const int length = t.length;
    const bool drums = isDrums(x.own());
    const int scaleBits = scaleMask(x.key.root, x.key.scale);
    const auto& chosen = scope.notes[std::size_t(x.track)];
    auto wrap = [length](int q) { return ((q % length) + length) % length; };
    for (int p = 0; p < length; ++p) {
        const int pattern = t.patternMap[std::size_t(x.track)][std::size_t(p)];
        if (pattern < 0) continue;
        const int stepOf = t.stepMap[std::size_t(x.track)][std::size_t(p)];
        for (int k = 0; k < kSlotsPerStep; ++k) {
            // The picks are kept by Pattern step and slot, not by Timeline position, so a Pattern
            // that plays twice matches them at both places.
            if (stepOf < 0 || stepOf >= kMaxPatternLength || !(chosen[std::size_t(stepOf)] >> k & 1)) continue;
            Note old = timelineStep(d, t, x.track, p).notes[std::size_t(k)];
            if (old.velocity == 0) continue;
            const std::uint32_t kp = std::uint32_t(8 * p + k);
            const float u = draw(mix(x.seed, salt(96), std::uint32_t(x.track), kp));
            // The amount sets the share of picked Notes that change: at 0.5 those with a draw
            // below about 0.54, from just above 0.91 all of them.
            if (!(x.amount > 0.9f * u + 0.01f)) continue;
            Note changed = old;
            if (drums) {
                int with = -1;
                // Looks for a written hit on the same pad here, then one position later, then one
                // earlier, without wrapping. The velocity goes halfway to it: 100 against 60 gives
                // 80. With no hit near, the Note fades instead, 100 to 85 at an amount of 0.5.
                for (int q : {p, p + 1, p - 1}) {
                    if (q < 0 || q >= length) continue;
                    const Note& g = x.generated[std::size_t(q)].notes[std::size_t(k)];
                    if (g.velocity > 0) {
                        with = g.velocity;
                        break;
                    }
                }
                changed.velocity = std::uint8_t(with >= 0 ? (old.velocity + with) / 2
                                                          : std::max(int(old.velocity) - int(30 * x.amount), 20));
            } else {
                int pc = -1;
                // Takes the pitch class of the closest written Note, later before earlier at equal
                // distance, wrapping round the Timeline.
                for (int q : {p, p + 1, p - 1, p + 2, p - 2}) {
                    for (const Note& g : x.generated[std::size_t(wrap(q))].notes)
                        if (g.velocity > 0) {
                            pc = pitchClass(g.pitch);
                            break;
                        }
                    if (pc >= 0) break;
                }
                int pitch = old.pitch;
                if (pc >= 0) {
                    if (pitchClass(old.pitch) != pc) {
                        // Moves to the nearest pitch of that class, so the Note stays in its own
                        // register. From 60 to class 7 the choices are 67 and 55, and 55 is
                        // nearer; at six semitones either way the lower wins.
                        int up = old.pitch + 1;
                        while (pitchClass(up) != pc) ++up;
                        int down = old.pitch - 1;
                        while (pitchClass(down) != pc) --down;
                        pitch = (up - old.pitch < old.pitch - down) ? up : down;
                    }
                } else {
                    // With no written Note near, the pitch drifts about two semitones, up or down
                    // by one hash bit, to a scale tone within four of the old pitch. From 60 in C
                    // major, an aim of 62 gives 62; an aim of 58 ties 57 with 59 and keeps 57.
                    const int aim =
                        old.pitch + ((mix(x.seed, salt(97), std::uint32_t(p), std::uint32_t(k)) & 1) ? 2 : -2);
                    int best = old.pitch, distance = 1 << 30;
                    for (int y = old.pitch - 4; y <= old.pitch + 4; ++y)
                        if ((scaleBits >> pitchClass(y) & 1) && std::abs(y - aim) < distance) {
                            distance = std::abs(y - aim);
                            best = y;
                        }
                    pitch = best;
                }
                const float u2 = draw(mix(x.seed, salt(98), std::uint32_t(p), std::uint32_t(k)));
                changed.velocity =
                    std::uint8_t(std::clamp(int(old.velocity) + int(x.amount * ((u2 - 0.5f) * 24)), 20, 127));
                changed.pitch = std::uint8_t(std::clamp(pitch, 0, 127));
                // If another slot of this Step already has the new pitch, the picked Note is left
                // wholly as it was, so no pitch doubles.
                const Step& here = timelineStep(d, t, x.track, p);
                bool taken = false;
                for (int o = 0; o < kSlotsPerStep; ++o)
                    if (o != k && here.notes[std::size_t(o)].velocity > 0 &&
                        here.notes[std::size_t(o)].pitch == changed.pitch)
                        taken = true;
                if (taken) continue;
            }
            // FEEL moves a changed Note one position, within its own Pattern.
            if (x.feel != 0 &&
                std::abs(x.feel) * x.amount > draw(mix(x.seed, salt(99), std::uint32_t(p), std::uint32_t(k)))) {
                const int to = x.feel > 0 ? p + 1 : p - 1;
                // The move needs an empty Step in the same Pattern, and a later move may not land
                // on a Pattern step divisible by 4. If any test fails, the changed Note is stored
                // in place.
                if (to >= 0 && to < length && t.patternMap[std::size_t(x.track)][std::size_t(to)] == pattern &&
                    !holdsNote(timelineStep(d, t, x.track, to)) &&
                    !(x.feel > 0 && t.stepMap[std::size_t(x.track)][std::size_t(to)] % 4 == 0)) {
                    Step& target = timelineStep(d, t, x.track, to);
                    // A drum Note keeps its slot, because the slot is the pad. A melodic Note can
                    // take slot 0, since the target Step was just found empty.
                    target.notes[std::size_t(drums ? k : 0)] = changed;
                    timelineStep(d, t, x.track, p).notes[std::size_t(k)] = Note{};
                    continue;
                }
            }
            timelineStep(d, t, x.track, p).notes[std::size_t(k)] = changed;
        }
    }
}

}  // namespace

// Returns false and leaves the Step alone when the Note does not fit. Velocity is raised to at
// least 1, since 0 marks an empty slot. With one voice only slot 0 is looked at; with more, a
// pitch already present is refused as well as one over the voice limit.
bool placeNote(Step& step, Note note, int voices) {
    note.pitch = std::uint8_t(std::min<int>(note.pitch, 127));
    note.velocity = std::uint8_t(std::clamp<int>(note.velocity, 1, 127));
    if (note.length < 1) note.length = 1;
    if (voices <= 1) {
        if (step.notes[0].velocity != 0) return false;
        step.notes[0] = note;
        return true;
    }
    int used = 0;
    for (const Note& n : step.notes) {
        if (n.velocity == 0) continue;
        ++used;
        if (n.pitch == note.pitch) return false;
    }
    if (used >= voices) return false;
    for (Note& n : step.notes)
        if (n.velocity == 0) {
            n = note;
            return true;
        }
    return false;
}

// The pad number is both slot and pitch, so a Step holds one hit per pad and the first one placed
// wins. Values beyond their range are clamped, not refused.
bool placeHit(Step& step, int pad, int velocity, int length, int nudge, int flags) {
    if (pad < 0 || pad >= kPadCount) return false;
    Note& slot = step.notes[std::size_t(pad)];
    if (slot.velocity != 0) return false;
    slot = Note{};
    slot.pitch = std::uint8_t(pad);
    slot.velocity = std::uint8_t(std::clamp(velocity, 1, 127));
    slot.length = std::uint16_t(std::max(length, 1));
    slot.nudge = std::int8_t(std::clamp(nudge, -64, 63));
    slot.flags = std::uint8_t(flags);
    return true;
}

// Sums up what the other active Tracks play, read from the Timeline so that lines already written
// in this run count. The marks in at are per position; bassHigh, chordLow, chordHigh and leadLow
// span the whole Timeline.
void buildOthers(const Project& d, Timeline& t, int track, const std::array<std::uint8_t, kMaxTracks>& roles,
                 Others& o) {
    o = Others{};
    const int length = t.length;
    o.at.assign(std::size_t(length), Others::At{});
    for (int other = 0; other < activeTrackCount(d); ++other) {
        if (other == track) continue;
        const Track& tr = d.tracks[std::size_t(other)];
        const Role role = Role(roles[std::size_t(other)]);
        for (int p = 0; p < length; ++p) {
            const Step& step = timelineStep(d, t, other, p);
            Others::At& at = o.at[std::size_t(p)];
            for (int k = 0; k < kSlotsPerStep; ++k) {
                const Note& n = step.notes[std::size_t(k)];
                if (n.velocity == 0) continue;
                if (isDrums(tr)) {
                    const int model = tr.drumModel[std::size_t(k)];
                    if (model == kModelKick) at.kick = true;
                    // A snare or clap marks the backbeat only above velocity 64, so quiet ones do
                    // not push bass or chords aside. A kick counts at any velocity.
                    if ((model == kModelSnare || model == kModelClap) && n.velocity > 64) at.backbeat = true;
                    at.hits = std::uint8_t(std::min(at.hits + 1, 255));
                    continue;
                }
                at.notes = std::uint8_t(std::min(at.notes + 1, 255));
                if (role == Role::BASS) {
                    at.bass = true;
                    o.bassHigh = std::max<int>(o.bassHigh, n.pitch);
                }
                if (role == Role::CHORDS || role == Role::PAD) {
                    o.chordHigh = std::max<int>(o.chordHigh, n.pitch);
                    o.chordLow = std::min<int>(o.chordLow, n.pitch);
                }
                if (role == Role::LEAD) o.leadLow = std::min<int>(o.leadLow, n.pitch);
                // A started position counts in full: a length of 300 sounds on 2 positions. The
                // marks wrap past the end but cover each position at most once per Note, and
                // pitches beyond the array's size are dropped.
                const int span = std::max((int(n.length) + 255) / 256, 1);
                for (int q = 0; q < span && q < length; ++q) {
                    Others::At& s = o.at[std::size_t((p + q) % length)];
                    if (s.soundingCount < s.sounding.size()) s.sounding[s.soundingCount++] = n.pitch;
                }
            }
        }
    }
}

// Picked Notes (kind 0) and drum lines keep the lengths they have; only a melodic line laid in by
// section goes through tidyLengths.
void applyLine(LineContext& x, const Scope& scope) {
    if (scope.kind == 0) {
        applyChosen(x, scope);
        return;
    }
    if (isDrums(x.own())) {
        applyDrums(x);
        return;
    }
    applyMelodic(x);
    tidyLengths(x);
}

bool commitTimeline(Project& d, Timeline& t) {
    bool ok = true;
    // Skips copies that belong to another Project. After a failed Pattern the loop goes on, so the
    // rest are still stored and the caller learns of it only from the result.
    for (const Timeline::Entry& e : t.cache) {
        if (e.project != &d) continue;
        if (!setSteps(d, e.track, e.pattern, e.steps.data(), int(e.steps.size()))) ok = false;
    }
    return ok;
}

}  // namespace kelvo::compose
