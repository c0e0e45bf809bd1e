// The sequencer: the Notes of each Song step, scheduled notes, the metronome and the Audition player.
#pragma once

#include <array>
#include <cstdint>

#include "model/project.h"

namespace kelvo {

struct EngineState;

// Notes waiting for their time (nudged, humanized, ratcheted or chance-drawn). Taken first-free.
struct PendingNotes {
    static constexpr int kCapacity = 256;
    struct Entry {
        double time = 0;  // Song position in Steps
        Note note{};
        std::uint8_t track = 0;
        std::uint8_t inUse = 0;
    };
    std::array<Entry, kCapacity> entries{};
    std::int32_t count = 0;
};

// The published integer hash (lowbias32) that Chance and humanize draw from.
std::uint32_t lowbias32(std::uint32_t x);

// Whether a Note with a Chance sounds at the transport's step count `count`. The screen's
// look-ahead asks the same question, so it shows exactly the notes the sequencer will play.
bool chancePlays(int track, int slot, std::uint32_t count, const Note& note);
// The humanize draw of a Track's slot at step count `count`: its low byte moves the time, the
// next byte the velocity.
std::uint32_t humanizeDraw(int track, int slot, std::uint32_t count);

// Index of the Clip of `track` that plays Song step `songStep`, -1 for none; `patternStep` gets
// the Pattern step it plays there.
int clipPlaying(const EngineState& s, int track, std::int64_t songStep, std::int64_t& patternStep);

// Fills the eight slots of `track` at Song step `songStep`; false when no Note is stored there.
bool notesAtStep(const EngineState& s, int track, std::int64_t songStep, std::array<Note, kSlotsPerStep>& slots);

// Whether the mono filter lets slot m through (only the lowest Note on RETRIGGER and LEGATO tracks).
bool monoPasses(const Project& p, int track, const std::array<Note, kSlotsPerStep>& slots, int m);

// Render thread only; never blocks or allocates.
void playStep(EngineState& s, bool firstOfRun);
void scheduleNote(EngineState& s, int track, int slot, Note note, double time);
void fireDueNotes(EngineState& s);
// Whether fireDueNotes would play a waiting note once the Song reaches `position`.
bool notesDueBy(const EngineState& s, double position);
// The first k of 1 .. end - 1 with notesDueBy(s, position[k]), the positions rising; end for none.
// The waiting notes are looked at once, not once a position.
std::uint32_t firstNoteDue(const EngineState& s, const double* position, std::uint32_t end);
void playNow(EngineState& s, int track, const Note& note, double time);
void monoGateEnds(EngineState& s);
void auditionFrame(EngineState& s);

}  // namespace kelvo
