// The sequencer: Notes of each Song step, Chance, humanize, Accent, nudge and ratchets, pending notes,
// the metronome and the Audition player.
#include "engine/sequencer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine_state.h"
#include "engine/playback_modulation.h"
#include "engine/track_strip.h"

namespace kelvo {

namespace {

// Times here are counted in steps, and this slack lets a note whose time differs from the song
// position only by rounding count as due now instead of waiting for a later check.
constexpr double kDueSlack = 1e-9;
constexpr double kGateSlack = 1e-10;

bool isMelodic(const Track& track) { return track.kind == std::uint8_t(TrackKind::MELODIC); }

bool isOneShotSampler(const Track& track) {
    return isMelodic(track) && synthKindOf(track) == SynthKind::SAMPLER && sampleModeOf(track) == SampleMode::ONE_SHOT;
}

// Takes the first free entry, so the table is in no time order and readers must scan all of it.
// count has to move together with inUse, because the readers below return early when it is zero.
void enqueue(EngineState& s, int track, const Note& note, double time) {
    for (PendingNotes::Entry& e : s.pending.entries) {
        if (e.inUse) continue;
        e.time = time;
        e.note = note;
        e.track = std::uint8_t(track);
        e.inUse = 1;
        ++s.pending.count;
        return;
    }
    // A full table loses the hit, as a busy hardware sequencer would.
}

// Rounds halves away from zero.
int roundAway(double x) { return int(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

// Releases POLY voices whose gate has run out by the current position; pad voices and held keys
// are left alone. A one-shot sampler voice is only marked, not released here.
void endPolyGates(EngineState& s) {
    const double now = songPosition(s.transport);
    for (Voice& v : s.voices) {
        if (!v.active || v.released || v.padVoice || v.keyHeld) continue;
        const Track& track = s.project().tracks[std::clamp(v.track, 0, kMaxTracks - 1)];
        if (!isMelodic(track) || voiceModeOf(track) != VoiceMode::POLY || v.endTime > now + kGateSlack) continue;
        if (isOneShotSampler(track)) v.oneShotReleased = true;
        else voiceRelease(s, v);
    }
}

// Keeps a POLY LEGATO track within its polyphony by releasing its oldest voices the step does not replay.
void enforcePolyphony(EngineState& s, int track, const std::array<Note, kSlotsPerStep>& slots) {
    // A voice with a parent is not counted, so a note that sounds through several linked voices
    // uses up one place of the polyphony.
    auto sounding = [&](const Voice& v) {
        return v.active && !v.released && v.parent < 0 && !v.padVoice && v.track == track;
    };
    auto stepHasPitch = [&](int pitch) {
        for (const Note& n : slots)
            if (n.velocity > 0 && n.pitch == pitch) return true;
        return false;
    };
    int total = 0;
    for (const Voice& v : s.voices)
        if (sounding(v)) ++total;
    // Adds the voices this step will newly need: a pitch already sounding or already seen in an
    // earlier slot costs nothing. With 60, 64 and 67 sounding and a step of 64, 71, 71 and 72, the
    // total goes from 3 to 5.
    for (int m = 0; m < kSlotsPerStep; ++m) {
        const Note& n = slots[m];
        if (n.velocity == 0) continue;
        bool played = false, repeated = false;
        for (const Voice& v : s.voices) played = played || (sounding(v) && v.pitch == n.pitch);
        for (int k = 0; k < m; ++k) repeated = repeated || (slots[k].velocity > 0 && slots[k].pitch == n.pitch);
        if (!played && !repeated) ++total;
    }
    const int polyphony = std::max<int>(s.project().tracks[track].polyphony, 1);
    while (total > polyphony) {
        Voice* oldest = nullptr;
        for (Voice& v : s.voices)
            if (sounding(v) && !v.keyHeld && !stepHasPitch(v.pitch) && (!oldest || v.serial < oldest->serial))
                oldest = &v;
        // Held keys and pitches the step replays are never picked, so the total can stay above the
        // polyphony when nothing else is left to release.
        if (!oldest) break;
        voiceRelease(s, *oldest);
        --total;
    }
}

}  // namespace

// Mixes the bits without any state: the same input gives the same output, and since each operation
// can be undone, different inputs never meet in one result.
std::uint32_t lowbias32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// The upper four flag bits hold the chance in sixteenths, with 0 meaning the note always plays. A
// chance of 4 passes when the low hash bits are 12 to 15, so 4 times in 16. The outcome depends
// only on track, slot, count and pitch, so it repeats for the same step count.
bool chancePlays(int track, int slot, std::uint32_t count, const Note& note) {
    const int chance = (note.flags >> 4) & 15;
    if (chance == 0) return true;
    const std::uint32_t h =
        lowbias32((17u * std::uint32_t(track) + std::uint32_t(slot)) * 7919u + 131u * count + note.pitch);
    return int(h & 15) >= 16 - chance;
}

// Uses other multipliers than chancePlays, so the humanize amount does not simply follow the
// chance result. The caller takes separate bytes of it for velocity and delay.
std::uint32_t humanizeDraw(int track, int slot, std::uint32_t count) {
    return lowbias32((std::uint32_t(slot) + 31u * std::uint32_t(track)) * 104729u + 977u * count);
}

// Returns an index into the project's whole clip list, or -1 with patternStep at 0 when no clip
// covers the step. The search needs each track's clips to lie together, sorted by start.
int clipPlaying(const EngineState& s, int track, std::int64_t songStep, std::int64_t& patternStep) {
    patternStep = 0;
    if (songStep < 0 || track < 0 || track >= kMaxTracks) return -1;
    const Project& p = s.project();
    const SongIndex& index = s.song();
    const auto* first = p.clips.data() + index.clipStart[track];
    const auto* last = p.clips.data() + index.clipStart[track + 1];
    const auto* after = std::upper_bound(first, last, songStep,
                                         [](std::int64_t at, const Clip& c) { return at < std::int64_t(c.start); });
    if (after == first) return -1;
    const Clip& clip = *(after - 1);
    if (songStep >= std::int64_t(clip.start) + clip.length) return -1;
    const int clipIndex = int(after - 1 - p.clips.data());
    // A pattern length of 0 is raised to 1, since the remainder below would otherwise divide by
    // zero.
    const std::int64_t length = std::max<std::int64_t>(p.patterns[index.clipPattern[clipIndex]].length, 1);
    // For a clip starting at 16 with offset 4 and a pattern of 8 steps, song step 21 gives 9 % 8 =
    // 1. A negative sum keeps its sign in C++, so -3 becomes 5 after the correction below.
    patternStep = (songStep + clip.offset - std::int64_t(clip.start)) % length;
    if (patternStep < 0) patternStep += length;
    return clipIndex;
}

// Relies on each pattern's notes being sorted by step. On false, slots keeps whatever it held
// before, so callers must not read it then.
bool notesAtStep(const EngineState& s, int track, std::int64_t songStep, std::array<Note, kSlotsPerStep>& slots) {
    std::int64_t patternStep = 0;
    const int clipIndex = clipPlaying(s, track, songStep, patternStep);
    if (clipIndex < 0) return false;
    const Project& p = s.project();
    const SongIndex& index = s.song();
    const int pattern = index.clipPattern[clipIndex];

    const auto* notesBegin = p.notes.data() + index.patternFirst[pattern];
    const auto* notesEnd = p.notes.data() + index.patternEnd[pattern];
    const auto* at = std::lower_bound(notesBegin, notesEnd, patternStep, [](const PatternNote& n, std::int64_t step) {
        return std::int64_t(n.step) < step;
    });
    if (at == notesEnd || std::int64_t(at->step) != patternStep) return false;
    slots.fill(Note{});
    // If two notes name the same slot, the later one wins; a slot number beyond the array is
    // skipped rather than written out of range.
    for (; at != notesEnd && std::int64_t(at->step) == patternStep; ++at)
        if (at->slot < kSlotsPerStep) slots[at->slot] = at->note;
    return true;
}

// In a mono mode only the lowest pitch of a step passes, and the lower slot wins a tie: with 60,
// 48, 48 in slots 0 to 2, only slot 1 plays. The caller must already know that slot m holds a
// note.
bool monoPasses(const Project& p, int track, const std::array<Note, kSlotsPerStep>& slots, int m) {
    const Track& t = p.tracks[track];
    if (!isMelodic(t) || !isMonoMode(voiceModeOf(t))) return true;
    for (int k = 0; k < kSlotsPerStep; ++k) {
        if (k == m || slots[k].velocity == 0) continue;
        if (slots[k].pitch < slots[m].pitch || (slots[k].pitch == slots[m].pitch && k < m)) return false;
    }
    return true;
}

void playNow(EngineState& s, int track, const Note& note, double time) {
    const Project& p = s.project();
    if (track < 0 || track >= activeTrackCount(p)) return;
    playNote(s, track, note, false, time);
    const bool drums = p.tracks[track].kind == std::uint8_t(TrackKind::DRUMS);
    for (int u = 0; u < kMaxTracks; ++u) {
        const Track& other = p.tracks[u];
        if (!(other.duckAmount > 0)) continue;
        // Each track's duck codes start at 9 * track, which stands for any note on it; the
        // following ones stand for single drum pads. A hit on pad 3 of track 2 matches 18 and 22.
        if (other.duckSource == 9 * track ||
            (drums && note.pitch < kPadCount && other.duckSource == 9 * track + note.pitch + 1))
            triggerDuck(s, u);
    }
}

// Works on its own copy of the note, so humanize, Accent and ratchet changes never reach the
// project.
void scheduleNote(EngineState& s, int track, int slot, Note note, double time) {
    const Project& p = s.project();
    const auto count32 = std::uint32_t(s.transport.stepCount);
    if (!chancePlays(track, slot, count32, note)) return;
    double offset = note.nudge / 128.0;
    const double humanize = p.humanize;
    if (humanize > 0) {
        const std::uint32_t k = humanizeDraw(track, slot, count32);
        // At full humanize the byte spreads the velocity from -7 to +7. The lower clamp is 1
        // because velocity 0 marks an empty slot.
        const int shift = roundAway(humanize * 14.0 * (double((k >> 8) & 255) / 255.0 - 0.5));
        note.velocity = std::uint8_t(std::clamp(int(note.velocity) + shift, 1, 127));
        // Humanize only delays, by at most 0.06 of a step, so it never pulls a note ahead of its
        // nudged time.
        offset += humanize * 0.06 * double(k & 255) / 255.0;
    }
    // Capping at 107 before adding 20 keeps the accent within 127: 100 becomes 120, and 120
    // becomes 127.
    if (note.flags & 2) note.velocity = std::uint8_t(std::min<int>(note.velocity, 107) + 20);
    const double at = time + offset;
    const double now = songPosition(s.transport);
    const int hits = ((note.flags >> 2) & 3) + 1;
    if (hits >= 2) {
        // Lengths are in 1/256 of a step. Each hit sounds for 70% of its share so that repeats
        // stay apart: three hits give int(85 * 0.7) = 59, unless the note is shorter, with 8 as
        // the floor.
        note.length = std::uint16_t(std::max(std::min(int(double(256 / hits) * 0.7), int(note.length)), 8));
        for (int k = 0; k < hits; ++k) {
            const double hitAt = at + double(k) / hits;
            if (k == 0 && offset <= 0 && now + kDueSlack >= hitAt) playNow(s, track, note, hitAt);
            else enqueue(s, track, note, hitAt);
        }
        return;
    }
    // A note that plays at once is never stamped earlier than the start of the current step, even
    // when its nudge puts it before that.
    if (now + kDueSlack >= at) playNow(s, track, note, std::max(at, double(s.transport.stepCount)));
    else enqueue(s, track, note, at);
}

// Notes found due in the same pass start in table order, not time order, but each is played with
// its own scheduled time rather than the current position.
void fireDueNotes(EngineState& s) {
    const double now = songPosition(s.transport);
    for (PendingNotes::Entry& e : s.pending.entries) {
        if (!e.inUse || e.time > now + kDueSlack) continue;
        e.inUse = 0;
        --s.pending.count;
        playNow(s, e.track, e.note, e.time);
    }
}

// Uses the same test and slack as fireDueNotes, so the answer matches what that function would
// find due at this position; the two must change together.
bool notesDueBy(const EngineState& s, double position) {
    if (s.pending.count <= 0) return false;
    for (const PendingNotes::Entry& e : s.pending.entries)
        if (e.inUse && !(e.time > position + kDueSlack)) return true;
    return false;
}

// Returns end when nothing is pending. The slack is again the one fireDueNotes uses, so both agree
// on when a note is due.
std::uint32_t firstNoteDue(const EngineState& s, const double* position, std::uint32_t end) {
    if (s.pending.count <= 0) return end;
    EarliestTime times;
    for (const PendingNotes::Entry& e : s.pending.entries)
        if (e.inUse) times.see(e.time);
    return times.firstReaching(position, end, kDueSlack);
}

void playStep(EngineState& s, bool firstOfRun) {
    evaluateModulationAtStep(s);
    endPolyGates(s);
    bool tookMarker = false;
    const std::int32_t next = nextStep(s, tookMarker);
    const Project& p = s.project();
    const Transport& t = s.transport;
    const double now = double(t.stepCount);
    std::array<Note, kSlotsPerStep> slots;
    for (int track = 0; track < activeTrackCount(p); ++track) {
        if (notesAtStep(s, track, t.step, slots)) {
            const Track& tr = p.tracks[track];
            if (isMelodic(tr) && voiceModeOf(tr) == VoiceMode::POLY_LEGATO) {
                // Glides are assigned before enforcePolyphony releases voices, while those voices
                // are still sounding.
                if (tr.glideSeconds > 0) assignPolyGlides(s, track, slots);
                enforcePolyphony(s, track, slots);
            }
            for (int m = 0; m < kSlotsPerStep; ++m) {
                Note note = slots[m];
                // A note nudged early was already queued during the previous step, so playing it
                // here would sound it twice. The first step of a run had no step before it, so
                // there the note plays on the beat with its nudge set to 0.
                if (note.velocity == 0 || (note.nudge < 0 && !firstOfRun)) continue;
                if (!monoPasses(p, track, slots, m)) continue;
                if (note.nudge < 0) note.nudge = 0;
                // Shortcut for plain notes: any flag bit, a late nudge or humanize needs the work
                // in scheduleNote.
                if (note.nudge == 0 && note.flags == 0 && !(p.humanize > 0)) playNow(s, track, note, now);
                else scheduleNote(s, track, m, note, now);
            }
        }
        // Looks one step ahead for early notes, which must be queued before their step begins. A
        // nudge of -32 puts the note at now + 1 - 0.25, inside the current step. Its chance and
        // humanize draws therefore use the current step count.
        if (next >= 0 && notesAtStep(s, track, next, slots)) {
            for (int m = 0; m < kSlotsPerStep; ++m)
                if (slots[m].velocity > 0 && slots[m].nudge < 0 && monoPasses(p, track, slots, m))
                    scheduleNote(s, track, m, slots[m], now + 1.0);
        }
    }
    if (t.metronome && t.step % 4 == 0) startClick(s, t.step % 16 == 0);
}

void monoGateEnds(EngineState& s) { endMonoGates(s); }

void auditionFrame(EngineState& s) {
    Transport& t = s.transport;
    if (!t.auditionRunning) return;
    const double old = t.auditionClock;
    t.auditionClock += 1.0;
    // Turns frames into steps of a quarter beat: at 120 bpm and 48000 frames a second, 6000 frames
    // make one step.
    const double elapsed = old * double(s.project().bpm) / (s.rate * 15.0);
    // Skips the scan of the notes until the earliest start or end found by the last one is
    // reached.
    if (elapsed < t.auditionNextEvent) return;
    double next = std::numeric_limits<double>::infinity();
    bool allDone = true;
    for (int i = 0; i < t.audition.count; ++i) {
        const EngineAuditionNote& n = t.audition.notes[i];
        const double end = n.step + std::max<int>(n.length, 1) / 256.0;
        if (t.auditionState[i] == AuditionNoteState::SOUNDING) {
            if (elapsed >= end) {
                keyUp(s, t.auditionTrack, n.pitch);
                t.auditionState[i] = AuditionNoteState::DONE;
            } else {
                next = std::min(next, end);
            }
        } else if (t.auditionState[i] == AuditionNoteState::WAITING) {
            // A note started here is not ended in the same pass, even if its end has also gone by;
            // its end goes into next, so keyUp comes on a later frame.
            if (elapsed >= n.step) {
                keyDown(s, t.auditionTrack, n.pitch, std::max<int>(n.velocity, 1));
                ++t.auditionStarted;
                t.auditionState[i] = AuditionNoteState::SOUNDING;
                next = std::min(next, end);
            } else {
                next = std::min(next, double(n.step));
            }
        }
        // Playback stops only once every note has been ended, so no audition key is left down; an
        // empty list counts as done.
        allDone = allDone && t.auditionState[i] == AuditionNoteState::DONE;
    }
    t.auditionNextEvent = next;
    if (allDone) t.auditionRunning = false;
}

}  // namespace kelvo
