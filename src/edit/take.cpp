// Note takes: placing recorded notes and growing the Clips a take creates.
#include "edit/take.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "edit/board.h"
#include "model/arena.h"
#include "model/canonical.h"

namespace kelvo::record {
namespace {

constexpr std::uint32_t kBlock = 16;  // a growing Clip grows and is trimmed in whole bars

// 1 and 16 both give 16, and 17 gives 32. Zero and negative input give 0, so the callers add their
// own minimum.
std::uint32_t roundUpToBlock(std::int64_t steps) {
    if (steps <= 0) return 0;
    return static_cast<std::uint32_t>((steps + kBlock - 1) / kBlock * kBlock);
}

// The Clip an entry is growing, or -1 when another edit moved, replaced or removed it.
int growingClip(const Project& p, int track, const Growing& g) {
    if (!g.active) return -1;
    int c = clipAt(p, track, g.start);
    if (c < 0 || p.clips[c].start != g.start || p.clips[c].pattern != g.pattern) return -1;
    return c;
}

// Forgets a stale entry, so later notes cannot grow a Clip the take no longer owns.
void recheck(const Project& p, int track, Growing& g) {
    if (growingClip(p, track, g) < 0) g = Growing{};
}

// The limit for growth on this track. It reads the following array entry, so it relies on a
// track's Clips lying next to each other in start order.
std::uint32_t nextClipStart(const Project& p, int track, int clip) {
    Range run = trackClips(p, track);
    return clip + 1 < run.second ? p.clips[clip + 1].start : kSongEnd;
}

// Kept apart because a Clip may grow longer than kMaxPatternLength while its Pattern may not.
struct Lengths {
    std::uint32_t clip;
    std::uint16_t pattern;
};

// The growth rule: one block beyond what was reached while growing, the reached blocks (at
// least one) when the take ends; never into the next Clip.
Lengths growthLengths(const Project& p, int track, int clip, std::uint32_t reached, bool final) {
    const Clip& c = p.clips[clip];
    // For a Clip at 0 with reached 17, rounded is 32: the Clip is 48 long while growing and 32
    // once final. A next Clip at 40 would cut the growing length to 40.
    std::uint32_t rounded = roundUpToBlock(static_cast<std::int64_t>(reached) - c.start);
    std::int64_t length = final ? std::max<std::uint32_t>(rounded, kBlock) : rounded + kBlock;
    length = std::min<std::int64_t>(length, static_cast<std::int64_t>(nextClipStart(p, track, clip)) - c.start);
    length = std::max<std::int64_t>(length, 1);
    return {static_cast<std::uint32_t>(length),
            static_cast<std::uint16_t>(std::clamp<std::int64_t>(length, 1, kMaxPatternLength))};
}

// Shared by applyLengths and growthDue, so the prediction and the actual write agree on what
// counts as a change.
bool wouldChange(const Project& p, int track, int clip, const Lengths& to) {
    return p.clips[clip].length != to.clip || patternLength(p, track, p.clips[clip].pattern) != to.pattern;
}

// Writes the lengths; true when either changed. The caller runs canonical afterwards.
bool applyLengths(Project& p, int track, int clip, const Lengths& to) {
    if (!wouldChange(p, track, clip, to)) return false;
    p.clips[clip].length = to.clip;
    p.patterns[patternIndex(p, track, p.clips[clip].pattern)].length = to.pattern;
    return true;
}

// Places a note into a Clip that covers the step, first growing it when it is the take's Clip.
// A dropped note takes the growth back, so the Project is left as it was.
Placement placeInClip(Project& p, Growing& g, int track, int clip, std::uint32_t step, const Note& note, int slots,
                      bool grow) {
    // These values are captured before growth so a dropped note can restore them. Growth changes
    // just the two lengths and the entry, so no copy of the Project is needed here.
    const Growing saved = g;
    const std::uint32_t oldClipLength = p.clips[clip].length;
    const int pattern = p.clips[clip].pattern;
    const std::uint16_t oldPatternLength = patternLength(p, track, pattern);
    bool changed = false;
    if (grow) {
        // reached is exclusive, one past the last step, hence the + 1.
        g.reached = std::max(g.reached, step + 1);
        changed = applyLengths(p, track, clip, growthLengths(p, track, clip, g.reached, false));
    }
    // Taken after the growth, so the phase is worked out with the lengths the note will be stored
    // under.
    int phase = clipPhase(p, clip, step);
    if (putNote(p, track, pattern, phase, note, slots) < 0) {
        if (changed) {
            p.clips[clip].length = oldClipLength;
            p.patterns[patternIndex(p, track, pattern)].length = oldPatternLength;
        }
        g = saved;
        return {};
    }
    // Runs after the note is stored, because until then the clip index is still needed for the
    // rollback.
    if (changed) canonical(p);
    return {.pattern = pattern, .step = phase, .created = false};
}

}  // namespace

// Clears the entries of all tracks, so nothing carries over from an earlier take. The start time
// is kept because note may open a new Clip there instead of at the first note.
void begin(Take& take, std::uint32_t at) {
    take.on = true;
    take.begin = at;
    take.grow.fill(Growing{});
}

// Returns the slot used, or -1 with nothing stored. On Drums the pitch is the slot, so a repeated
// hit replaces the earlier one; on other tracks the first slots entries are shared between
// pitches.
int putNote(Project& p, int track, int patternId, int step, const Note& note, int slots) {
    if (track < 0 || track >= kMaxTracks || patternIndex(p, track, patternId) < 0) return -1;
    if (step < 0 || step >= kMaxPatternLength) return -1;
    // A note without velocity would be stored as an empty slot: nothing would be placed.
    if (note.velocity == 0) return -1;
    Step s = stepAt(p, track, patternId, step);
    int slot = -1;
    if (p.tracks[track].kind == static_cast<std::uint8_t>(TrackKind::DRUMS)) {
        if (note.pitch >= kSlotsPerStep) return -1;
        slot = note.pitch;
    } else {
        if (slots <= 0) return -1;
        int usable = std::min(slots, kSlotsPerStep);
        // The same pitch is sought across all usable slots before an empty one is taken, so
        // repeating a note replaces it instead of doubling it. With two slots holding 60 and 64,
        // another 60 overwrites its slot and a 67 is dropped.
        for (int i = 0; i < usable && slot < 0; ++i)
            if (s.notes[i].velocity != 0 && s.notes[i].pitch == note.pitch) slot = i;
        for (int i = 0; i < usable && slot < 0; ++i)
            if (s.notes[i].velocity == 0) slot = i;
        if (slot < 0) return -1;
    }
    s.notes[slot] = note;
    return setStep(p, track, patternId, step, s) ? slot : -1;
}

// Tries three places in turn: the Clip covering the step, the take's growing Clip when the step
// lies in the gap after it, and otherwise a new Clip. A result with created set tells the caller
// that a Clip and a Pattern were added.
Placement note(Project& p, Take& take, const RecordedNote& recorded, int slots) {
    const int t = recorded.track;
    const std::uint32_t step = recorded.step;
    if (t >= kMaxTracks || step >= kSongEnd) return {};
    Growing& g = take.grow[t];
    recheck(p, t, g);

    int covering = clipAt(p, t, step);
    int growing = growingClip(p, t, g);
    // An existing Clip takes the note at its present length; growth is allowed only if it is the
    // one this take is growing.
    if (covering >= 0) return placeInClip(p, g, t, covering, step, recorded.note, slots, covering == growing);

    bool endGrowth = false;
    if (growing >= 0) {
        // A note before the growing Clip, or past the start of the next one, cannot be reached by
        // growing. That Clip is then finished and a new one begun.
        if (step < g.start) {
            endGrowth = true;
        } else if (step < nextClipStart(p, t, growing)) {
            return placeInClip(p, g, t, growing, step, recorded.note, slots, true);
        } else {
            endGrowth = true;
        }
    }

    // A new Clip. The copy is taken before the growing Clip is trimmed, so a dropped note
    // leaves the Project and the take's entry exactly as they were.
    auto rollback = std::make_unique<Project>(p);
    const Growing savedEntry = g;
    auto fail = [&]() -> Placement {
        p = *rollback;
        g = savedEntry;
        return {};
    };
    if (endGrowth) {
        // Trimming comes before gapAt so the spare block given back counts as free space.
        // canonical may move Clips, and growing is not used after this point.
        if (applyLengths(p, t, growing, growthLengths(p, t, growing, g.reached, true))) canonical(p);
        g = Growing{};
    }
    auto [gapStart, gapEnd] = board::gapAt(p, t, step);
    // Starts at the take's beginning if that is earlier, rounded down to a bar but not before the
    // gap. With a take begun at 3, a note at 37 and a gap from 16, s is 16.
    std::uint32_t s = (take.on && take.begin < step) ? take.begin : step;
    s = std::max(s / kBlock * kBlock, gapStart);
    if (s > step || gapEnd <= s) return fail();
    // Covers the bars up to the note plus one spare, in line with the growth rule. With s at 16
    // and the note at 37 this is 16 + 32 = 48.
    int patternLen = std::clamp<int>(static_cast<int>((step - s) / kBlock * kBlock) + 32, 1, kMaxPatternLength);
    int id = addPattern(p, t, patternLen);
    if (id < 0) return fail();
    // The end of the gap shortens the Clip but not its Pattern.
    std::uint32_t clipLen = std::max<std::uint32_t>(std::min<std::uint32_t>(gapEnd - s, patternLen), 1);
    Clip clip{.track = static_cast<std::uint8_t>(t),
              .repeats = 0,
              .pattern = static_cast<std::uint16_t>(id),
              .start = s,
              .length = clipLen,
              .offset = 0,
              .reserved2 = 0};
    if (!addClip(p, clip)) return fail();
    // The modulo matters when the Pattern length was capped and the note lies beyond its first
    // pass; without it the step could fall outside the Pattern.
    int phase = static_cast<int>((step - s) % static_cast<std::uint32_t>(patternLen));
    if (putNote(p, t, id, phase, recorded.note, slots) < 0) return fail();
    canonical(p);
    // Set last, once the Clip and the note are both in place, so a failure above leaves no entry
    // for a Clip that was rolled back.
    g = Growing{.active = true, .start = s, .pattern = id, .reached = step + 1};
    return {.pattern = id, .step = phase, .created = true};
}

// Grows the take's Clips as the playhead advances, even when no notes arrive. It never creates a
// Clip, and it returns whether the Project changed.
bool reach(Project& p, Take& take, double songPos) {
    if (!std::isfinite(songPos) || songPos < 0) return false;
    // Limited to the last Step before the cast, since a larger double might not fit the integer.
    auto position = static_cast<std::uint32_t>(std::floor(std::min(songPos, static_cast<double>(kSongEnd - 1))));
    bool changed = false;
    for (int t = 0; t < kMaxTracks; ++t) {
        Growing& g = take.grow[t];
        recheck(p, t, g);
        int c = growingClip(p, t, g);
        // A playhead before the Clip or already in the next one says nothing about this Clip's
        // growth, so the track is skipped.
        if (c < 0 || position < g.start || position >= nextClipStart(p, t, c)) continue;
        g.reached = std::max(g.reached, position + 1);
        changed |= applyLengths(p, t, c, growthLengths(p, t, c, g.reached, false));
    }
    // Run once after the loop, so it cannot reorder Clips while tracks are still being visited.
    if (changed) canonical(p);
    return changed;
}

// Answers whether reach would change the Project, without writing to it or to the take. Both apply
// the same skip test and growth rule, so a change to one must be made in the other.
bool growthDue(const Project& p, const Take& take, double songPos) {
    if (!std::isfinite(songPos) || songPos < 0) return false;
    auto position = static_cast<std::uint32_t>(std::floor(std::min(songPos, static_cast<double>(kSongEnd - 1))));
    for (int t = 0; t < kMaxTracks; ++t) {
        const Growing& g = take.grow[t];
        int c = growingClip(p, t, g);
        if (c < 0 || position < g.start || position >= nextClipStart(p, t, c)) continue;
        // Held in a local: asking must not advance the take's own reached.
        std::uint32_t reached = std::max(g.reached, position + 1);
        if (wouldChange(p, t, c, growthLengths(p, t, c, reached, false))) return true;
    }
    return false;
}

// Trims each growing Clip to the bars it reached and clears the entries, including those whose
// Clip is gone. A Clip at 0 with reached 17 shrinks from 48 to 32.
bool finish(Project& p, Take& take) {
    bool changed = false;
    for (int t = 0; t < kMaxTracks; ++t) {
        Growing& g = take.grow[t];
        int c = growingClip(p, t, g);
        if (c >= 0) changed |= applyLengths(p, t, c, growthLengths(p, t, c, g.reached, true));
        g = Growing{};
    }
    take.on = false;
    if (changed) canonical(p);
    return changed;
}

}  // namespace kelvo::record
