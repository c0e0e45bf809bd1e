// The transport record, the command drain that moves it, and the per-frame advance to the next Song step.
#pragma once

#include <array>
#include <cstdint>

#include "engine/hand_overs.h"

namespace kelvo {

struct EngineState;

// Where each note of the playing Audition is.
enum class AuditionNoteState : std::uint8_t { WAITING = 0, SOUNDING = 1, DONE = 2 };

// Where the Song plays, what loops and what clicks. Render thread only.
struct Transport {
    bool playing = false;
    bool paused = true;   // not playing and holding its place
    bool parked = true;   // stopped: the next play starts afresh
    bool placed = false;  // position set explicitly; the next fresh start keeps it
    bool recording = false;
    bool metronome = false;
    bool countInOn = false;       // a fresh start while recording counts in 16 Steps first
    std::int32_t countSteps = 0;  // count-in Steps still to go
    std::int32_t step = 0;        // current Song step
    std::int32_t startStep = 0;   // where the current run started; a stop returns here
    std::int32_t pendingMarker = -1;
    std::int32_t heldMarker = -1;
    bool ended = false;
    double endedAt = 0;               // last step + 1 - 0.000001 after the end
    std::int32_t resumeStep = 0;      // step played when the count-in ends
    std::int32_t countInRequest = 0;  // count-in Steps for the next playFrom, 0..64
    bool countInRequestSilent = false;
    bool countInSilent = false;
    std::int32_t stopAt = -1;      // playback stops before this step
    std::int32_t stopAtNext = -1;  // armed for the next playFrom
    std::int32_t songEnds = 0;
    bool loopOn = true;
    std::int32_t loopBegin = 0;
    std::int32_t loopEnd = 0;     // begin 0, end 0: an empty loop, which counts as none
    double stepPhase = 0;         // 0 up to 1
    std::uint64_t stepCount = 0;  // Song position = stepCount + stepPhase
    std::uint64_t frames = 0;     // frames rendered since the Engine was made
    float clickLevel = 0;
    float clickPhase = 0;         // radians
    float clickFrequency = 1300;  // Hz
    bool tick = false;            // clicks are noise ticks instead of beeps
    std::int32_t tickSeed = 7;
    float tickLast = 0;

    // The Audition player (the sequencer runs it).
    EngineAudition audition{};
    std::array<AuditionNoteState, EngineAudition::kMaxNotes> auditionState{};
    bool auditionRunning = false;
    std::int32_t auditionTrack = -1;
    std::int32_t auditionStarted = 0;
    double auditionClock = 0;      // frames since the Audition started
    double auditionNextEvent = 0;  // Steps
};

// The Song position (keeps counting through loops and jumps) and the playhead position (the place
// in the Song that automation follows). Inline: the voices, the control pass and the master stage
// read them at every frame.
// The song position at `stepPhase` of the transport's step.
inline double songPosition(const Transport& t, double stepPhase) { return double(t.stepCount) + stepPhase; }
inline double songPosition(const Transport& t) { return songPosition(t, t.stepPhase); }
inline double playheadPosition(const Transport& t) { return t.ended ? t.endedAt : t.step + t.stepPhase; }

// The span the transport plays; `end` exclusive.
struct PlaySpan {
    std::int32_t begin = 0;
    std::int32_t end = 16;
};
PlaySpan playSpan(const EngineState& s);
// The Section of Marker m: [begin, end), at least one step.
PlaySpan markerSection(const EngineState& s, int marker);

// The step after `step`, or -1 at the Song's end; `tookMarker` tells that the pending Marker was taken.
std::int32_t nextStep(const EngineState& s, bool& tookMarker);

// Render thread only; never blocks or allocates.
void drainCommands(EngineState& s);
void advanceTransport(EngineState& s);
void advanceStepPhase(EngineState& s);
void stopAllSound(EngineState& s);
void startClick(EngineState& s, bool accent);

}  // namespace kelvo
