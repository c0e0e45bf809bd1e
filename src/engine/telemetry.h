// What the audio engine publishes about its state for the rest of the program to read.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo {

struct Telemetry {
    // Transport.
    bool playing = false;         // the transport runs
    bool paused = false;          // the transport is paused
    std::int32_t step = 0;        // current Song Step of the transport
    double stepPhase = 0;         // how far the transport is into that Step, 0..1
    std::int32_t countSteps = 0;  // count-in length in Steps; the playhead stands before the Song meanwhile

    // Engine and transport beyond the playhead.
    std::uint64_t frames = 0;           // frames rendered since the Engine was made
    double seconds = 0;                 // frames / rate
    double transportStep = 0;           // stepCount + stepPhase
    std::uint32_t xruns = 0;            // the engine counts none
    std::uint32_t droppedCommands = 0;  // dropped commands + dropped recorded notes
    std::int32_t voices = 0;            // sounding voices of all 64
    std::int32_t countIn = 0;           // count-in beats left: (countSteps + 3) / 4
    std::int32_t startStep = 0;
    bool recording = false;
    bool parked = false;
    float sampleRate = 48000;           // the engine's rate; 48000 until the first publication
    float compGain = 1;                 // lowest compressor gain since the previous record
    float limitGain = 1;                // lowest limiter gain since the previous record

    // Song bounds and Markers.
    std::int32_t songSteps = 16;        // max(songEnd, 16)
    std::int32_t loopBegin = 0;         // the play span, end exclusive
    std::int32_t loopEnd = 16;
    std::int32_t pendingMarker = -1;
    std::int32_t heldMarker = -1;
    std::uint32_t songEnds = 0;
    std::array<std::int32_t, 16> clipStart{};    // start of the Clip playing `step`, -1 for none
    std::array<std::int32_t, 16> patternStep{};  // the Pattern step it plays there, 0 for none

    // The running Audition.
    std::int32_t auditionTrack = -1;    // -1 when none runs
    std::int32_t auditionStarted = 0;
};

}  // namespace kelvo
