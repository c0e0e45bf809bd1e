// The composer's course: reading the Scope, the key, the seed's picks, the plans, the Roles, and
// each Role's line written and applied in turn.
#include "drafts/compose.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "drafts/compose_lines.h"
#include "drafts/compose_plan.h"
#include "drafts/key.h"
#include "model/arena.h"

namespace kelvo::compose {
namespace {

// Sets how many Notes one Step may hold for this line; the writers hand it to placeNote, and
// writeChords falls back to a single line when it is below 2. A CHORDS or PAD Track with polyphony
// 8 gets 4, while BASS, LEAD and ARP get 1 even on a polyphonic Track.
int voicesOf(const Track& t, Role role) {
    if (isDrums(t)) return 8;
    if (isMono(t) || role == Role::BASS || role == Role::LEAD || role == Role::ARP) return 1;
    return std::clamp<int>(t.polyphony, 1, 4);
}

// The groove of a Scope whose Drums are written against melodic Tracks outside it.
int grooveFromMelodic(const Project& d, Timeline& t, std::uint16_t tracks, std::array<int, 4> candidates, int pick,
                      float tempo) {
    // Counts the positions where a melodic Track outside the Scope starts a Note, and how many of
    // those are odd. Two Tracks that start together count twice.
    int busy = 0, offbeat = 0;
    for (int track = 0; track < activeTrackCount(d); ++track) {
        if ((tracks >> track & 1) || isDrums(d.tracks[std::size_t(track)])) continue;
        for (int p = 0; p < t.length; ++p) {
            const Step& s = timelineStep(d, t, track, p);
            if (std::none_of(s.notes.begin(), s.notes.end(), [](const Note& n) { return n.velocity > 0; })) continue;
            ++busy;
            offbeat += p % 2;
        }
    }
    // Fewer than four starts say too little about the groove, so the candidates keep their order.
    if (busy < 4) return candidates[std::size_t(pick)];
    // The test asks whether more than a quarter of the starts are odd: 12 starts with 4 odd ones
    // pass (12 < 16), with 3 they do not (12 < 12). The tempo then picks between the two grooves
    // of that side.
    const int g = busy < 4 * offbeat ? int(tempo >= 112 ? Groove::BROKEN : Groove::FUNK)
                                     : int(tempo >= 118 && tempo < 136 ? Groove::FOUR_ON_THE_FLOOR : Groove::STRAIGHT);
    // Moves g to the front and shifts the ones before it down: {a, b, c, d} with g = c becomes {c,
    // a, b, d}. A g that is not in the list takes at = 3, so the last candidate drops out. The
    // pick is applied afterwards, which leaves the other picks with real alternatives.
    if (candidates[0] != g) {
        const int at = candidates[1] == g ? 1 : candidates[2] == g ? 2 : 3;
        for (int k = at; k > 0; --k) candidates[std::size_t(k)] = candidates[std::size_t(k - 1)];
        candidates[0] = g;
    }
    return candidates[std::size_t(pick)];
}

// Compares the stored records byte by byte after their count, so the same Notes stored in another
// order count as different.
bool sameNotes(const Project& a, const Project& b, int track, int pattern) {
    const Range ra = patternNotes(a, track, pattern), rb = patternNotes(b, track, pattern);
    if (ra.second - ra.first != rb.second - rb.first) return false;
    return std::memcmp(&a.notes[std::size_t(ra.first)], &b.notes[std::size_t(rb.first)],
                       std::size_t(ra.second - ra.first) * sizeof(PatternNote)) == 0;
}

}  // namespace

SmartResult make(const Project& source, Project& destination, const SmartOptions& o) {
    SmartResult r;
    if (const char* refusal = refuseOptions(source, destination, o)) {
        r.valid = false;
        r.error = refusal;
        return r;
    }
    auto timeline = std::make_unique<Timeline>();
    Timeline& t = *timeline;
    if (!buildTimeline(source, o.scope, t)) {
        r.valid = false;
        r.error = "Invalid scope pattern or range";
        return r;
    }
    const int n = activeTrackCount(source);
    const std::uint16_t tracks = timelineTracks(n, o.scope, t);
    if (tracks == 0) {
        r.valid = false;
        r.error = "Select one or more tracks or notes";
        return r;
    }
    // The copy waits until the options, the Timeline and the Track mask have all passed, which is
    // what leaves the destination untouched on those refusals. From here on everything reads and
    // writes d.
    destination = source;
    Project& d = destination;
    const std::uint16_t active = activeMask(source);

    // The first reading ignores the requested root and scale, the second takes them in. Both are
    // needed because a transposition has to know the key it leaves as well as the one it enters.
    const KeyGuess detected = guessKey(d, t, active, -1, Scale::AUTO);
    KeyGuess key = guessKey(d, t, active, o.root, Scale(o.scale));
    if (o.transpose && o.root >= 0) {
        // With transpose and a root given, the options win over the guess and the confidence is
        // full; an open scale (0) keeps the detected one. intoKey runs only if root or scale
        // really differ, and before the groove, harmony and Roles are read.
        key = {.root = o.root, .scale = o.scale == 0 ? detected.scale : Scale(o.scale), .confidence = 1.0f};
        if (key.root != detected.root || key.scale != detected.scale) intoKey(d, t, o, tracks, detected, key);
    }

    const IdeaChoices choices = ideaChoices(o.seed, o.idea);
    bool drumsHeard = false;
    const int heardGroove = guessGroove(d, t, d.bpm, drumsHeard);
    const std::array<int, 4> candidates = grooveCandidates(heardGroove, drumsHeard, d.bpm, d.swing);
    const bool drumsInScope = (tracks & drumTrackMask(d)) != 0;
    // Heard Drums inside the Scope may be rewritten, so the pick chooses among the candidates.
    // Heard Drums outside it stay, and the new lines must fit their groove. With no Drums heard,
    // the first candidate serves melodic Scopes, and Drums about to be written take their cue from
    // the melodic Tracks.
    int groove;
    if (drumsHeard && drumsInScope) groove = candidates[std::size_t(choices.grooveCandidate)];
    else if (drumsHeard) groove = heardGroove;
    else if (!drumsInScope) groove = candidates[0];
    else groove = grooveFromMelodic(d, t, tracks, candidates, choices.grooveCandidate, d.bpm);

    auto form = std::make_unique<FormPlan>();
    planForm(*form, t.length, choices.formPick);
    auto harmony = std::make_unique<HarmonyPlan>();
    planHarmony(*harmony, d, t, key, active, o.seed, choices.formPick, *form, o.complexity);

    // Roles are settled for Tracks outside the Scope too, because buildOthers looks up the Role of
    // each other Track. A given Role counts only if it is 1 to 5 and the Track is not Drums;
    // otherwise it is guessed.
    for (int track = 0; track < kMaxTracks; ++track) {
        const auto i = std::size_t(track);
        const std::uint8_t given = o.roles[i];
        if (given >= 1 && given <= 5 && !isDrums(d.tracks[i])) {
            r.roles[i] = given;
        } else {
            std::uint8_t low, high, density;
            r.roles[i] = std::uint8_t(guessRole(d, t, track, low, high, density));
        }
    }
    const bool shortForm = t.length <= 31 && form->count <= 2;
    std::snprintf(r.idea.data(), r.idea.size(), "%s \xC2\xB7 %s", grooveName(groove),
                  shortForm ? "A A'" : formName(choices.formPick));
    r.root = key.root;
    r.scale = std::uint8_t(key.scale);
    r.confidence = key.confidence;
    r.length = t.length;
    r.trackMask = tracks;
    r.groove = std::uint8_t(groove);

    // An amount of 0 skips the writing but still reaches commitTimeline, so a transposition alone
    // is stored.
    if (o.amount > 0) {
        // The order matters: each line goes into the Timeline before the next is written, and
        // buildOthers reads it from there. The bass can follow new kicks, and chords can leave the
        // root to a new bass.
        constexpr Role kPasses[] = {Role::DRUMS, Role::BASS, Role::PAD, Role::CHORDS, Role::ARP, Role::LEAD};
        auto x = std::make_unique<LineContext>();
        for (Role pass : kPasses) {
            for (int track = 0; track < kMaxTracks; ++track) {
                if (!(tracks >> track & 1) || Role(r.roles[std::size_t(track)]) != pass) continue;
                LineContext& c = *x;
                c.destination = &d;
                c.timeline = &t;
                c.key = key;
                c.harmony = harmony.get();
                c.form = form.get();
                c.seed = o.seed;
                c.track = track;
                c.role = pass;
                c.feel = o.groove;
                c.density = o.complexity;
                c.amount = o.amount;
                c.groove = groove;
                // A snapshot of the Track before its new line is laid in. With no Notes, sourceLow
                // stays 127 and sourceHigh 0, an inverted range, so the writers check sourceCount
                // before using either.
                c.source.assign(std::size_t(t.length), Step{});
                c.sourceCount = 0;
                c.sourceLow = 127;
                c.sourceHigh = 0;
                long long sum = 0;
                for (int p = 0; p < t.length; ++p) {
                    c.source[std::size_t(p)] = timelineStep(d, t, track, p);
                    for (const Note& note : c.source[std::size_t(p)].notes) {
                        if (note.velocity == 0) continue;
                        ++c.sourceCount;
                        c.sourceLow = std::min<int>(c.sourceLow, note.pitch);
                        c.sourceHigh = std::max<int>(c.sourceHigh, note.pitch);
                        sum += note.pitch;
                    }
                }
                c.sourceMean = c.sourceCount > 0 ? int(sum / c.sourceCount) : 0;
                buildOthers(d, t, track, r.roles, c.others);
                const Track& own = d.tracks[std::size_t(track)];
                c.voices = voicesOf(own, pass);
                // Track and Role both enter the hash, so two Tracks with the same Role do not
                // share their draws.
                c.trackHash = mix(o.seed, (13u * std::uint32_t(track) + std::uint32_t(pass) + 1u) * G, 0, 0);
                if (isDrums(own)) {
                    c.shape = choices.grooveCandidate;
                    c.sub = choices.sub;
                } else {
                    // The idea runs through 48 cells, folded back and forth so that neighbouring
                    // ideas differ by at most one step in shape or sub, not both. An idea of 0.5
                    // gives ni 24, ci 15 - 8 = 7, row 1 and q 0. The min keeps an idea of 1.0 in
                    // the last cell, and v shifts the start per Track.
                    const float xi = std::clamp(o.idea, 0.0f, 1.0f) * 48.0f;
                    const int ni = std::min(int(xi), 47);
                    const int ci = (ni / 16) % 2 == 0 ? ni % 16 : 15 - ni % 16;
                    const std::uint32_t v = mix(o.seed, salt(78) ^ (std::uint32_t(track + 1) * 0x51edu), 0, 0);
                    const int q = (ci / 4) % 2 == 0 ? ci % 4 : 3 - ci % 4;
                    c.shape = int((std::uint32_t(ci / 4) + v) % 4);
                    c.sub = int((std::uint32_t(q) + (v >> 3)) % 4);
                }
                c.generated.assign(std::size_t(t.length), Step{});
                switch (pass) {
                    case Role::DRUMS: writeDrums(c); break;
                    case Role::BASS: writeBass(c); break;
                    case Role::PAD:
                    case Role::CHORDS: writeChords(c); break;
                    case Role::ARP: writeLine(c, true); break;
                    default: writeLine(c, false); break;
                }
                applyLine(c, o.scope);
            }
        }
    }

    // Until now the new Notes live only in the Timeline's Pattern copies. A failure here can leave
    // some Patterns stored and others not.
    if (!commitTimeline(d, t)) {
        r.valid = false;
        r.error = "Project full";
        return r;
    }
    for (int track = 0; track < kMaxTracks; ++track) {
        if (!(tracks >> track & 1)) continue;
        // Events are counted from the stored Notes by position, so a Pattern that plays twice in
        // the range counts twice.
        for (int p = t.first; p <= t.last; ++p) {
            const int pattern = t.patternMap[std::size_t(track)][std::size_t(p)];
            if (pattern < 0) continue;
            const Step s = stepAt(d, track, pattern, t.stepMap[std::size_t(track)][std::size_t(p)]);
            for (const Note& note : s.notes) r.events += note.velocity > 0;
        }
        for (const Timeline::Entry& e : t.cache)
            if (e.track == track && !sameNotes(source, d, track, e.pattern)) r.changed = true;
    }
    return r;
}

}  // namespace kelvo::compose
