// The voice pool as the transport and the sequencer see it, and the key and note entry points.
#pragma once

#include <array>
#include <cstdint>

#include "model/project.h"

namespace kelvo {

struct EngineState;

inline constexpr int kVoiceCount = 64;

// The fields of a voice that note allocation, release and the transport read and write.
struct Voice {
    bool active = false;           // sounding
    bool keyHeld = false;          // a live key holds it; no end time applies
    bool released = false;
    bool padVoice = false;         // plays a Pad of a Drums track
    bool oneShotReleased = false;  // a SAMPLER ONE-SHOT voice that plays on to its Sample's end
    bool cut = false;              // its note was ended by a choke, an audition stop or a stop of all sound
    std::int32_t track = 0;
    std::int32_t pitch = 60;
    std::int32_t pad = 0;
    std::int32_t parent = -1;      // unison member: the voice it follows
    std::int32_t sampleSlot = -1;  // sample slot it plays from, -1 for none
    std::uint64_t serial = 0;
    std::uint64_t startFrame = 0;
    std::uint64_t releaseFrame = 0;
    double endTime = 0;            // Song position (Steps) at which a sequenced note releases
    float level = 0;               // amplitude envelope 0..1
    float releaseLevel = 0;
    // The Note's Locks as the note paths load them; the track-wide Lock collection reads them.
    std::uint64_t lockMask = 0;                       // bit t: a Lock on track target t (0..45)
    std::int32_t lockSerial = 0;                      // counts changes of the Locks
    std::array<float, 46> lockValues{};               // by track target, in the target's units
    std::uint16_t macroLockMask = 0;                  // bit m: a Lock on Macro m
    std::array<float, kMaxMacros> macroLockValues{};  // Macro units (-1..1 bipolar, else 0..1)
};

// A key's recording in progress (one per track and pitch).
struct RecordSlot {
    bool open = false;
    std::int32_t step = 0;        // Song step the note starts on
    std::int32_t longest = 16;    // longest allowed length in Steps
    std::int32_t velocity = 0;
    double start = 0;             // Song position at the press
};

// Render thread only; never blocks or allocates.
void keyDown(EngineState& s, int track, int pitch, int velocity);
void keyUp(EngineState& s, int track, int pitch);
void playNote(EngineState& s, int track, const Note& note, bool live, double time);
void voiceRelease(EngineState& s, Voice& v);
void releaseAudition(EngineState& s);
void resetKeyStack(EngineState& s, int track);
void resetMonoTrack(EngineState& s, int track);
void closeRecordSlot(EngineState& s, int track, int pitch);
// POLY LEGATO glides toward the step's new pitches.
void assignPolyGlides(EngineState& s, int track, const std::array<Note, kSlotsPerStep>& slots);
// RETRIGGER and LEGATO tracks: ends the pending sequenced note when its time has come.
void endMonoGates(EngineState& s);
// One frame of one voice: adds its mid and side output; silent until the voice engines land.
void renderVoice(EngineState& s, Voice& v, float& mid, float& side);

}  // namespace kelvo
