// What the audio engine publishes about its state for the rest of the program to read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvo {

namespace telemetry_detail {
template <typename T, std::size_t N>
constexpr std::array<T, N> filled(T value) {
    std::array<T, N> a{};
    for (T& x : a) x = value;
    return a;
}
}  // namespace telemetry_detail

struct Telemetry {
    static constexpr int kTracks = 16;
    static constexpr int kTraceLength = 120;  // track trace points, oldest first
    static constexpr int kListedNotes = 6;    // sounding notes listed per track
    static constexpr int kPads = 8;
    static constexpr int kPlayheads = 4;  // sampler playheads per track
    static constexpr int kHeldNotes = 16;

    // The newest RIFT voice's tape cut.
    struct RiftCut {
        std::uint32_t count = 0;
        float speed = 1;
        float tear = 0;  // the voice's tear value × 1.7
    };
    // An open recorded note (a key still held while recording).
    struct HeldNote {
        std::uint8_t track = 0;
        std::uint8_t pitch = 0;
        std::uint32_t step = 0;  // Song step it started on
        float length = 0;        // Steps so far
    };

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
    float sampleRate = 48000;  // the engine's rate; 48000 until the first publication
    float compGain = 1;        // lowest compressor gain since the previous record
    float limitGain = 1;       // lowest limiter gain since the previous record

    // Song bounds and Markers.
    std::int32_t songSteps = 16;  // max(songEnd, 16)
    std::int32_t loopBegin = 0;   // the play span, end exclusive
    std::int32_t loopEnd = 16;
    std::int32_t pendingMarker = -1;
    std::int32_t heldMarker = -1;
    std::uint32_t songEnds = 0;

    // The running Audition.
    std::int32_t auditionTrack = -1;  // -1 when none runs
    std::int32_t auditionStarted = 0;

    // Levels and meters.
    std::array<float, kTracks> peaks{};  // track peaks; 0 beyond the active track count
    float masterPeak = 0;                // output peak after the DC blocker
    float envelope = 0;                  // largest envelope level of the active tracks' voices
    float lfoPhase = 0;                  // lfoPhases[2]
    float delayPeak = 0;                 // send bus I output peak
    float reverbPeak = 0;                // send bus II output peak
    std::array<float, 2> sendInputs{};   // input levels of send bus I and II
    std::array<float, kTracks> toneFrequencies{};  // Hz of a sine with the track's slope ratio, 0 when silent
    std::array<float, kTracks> duckLevels{};       // duck envelope of each strip

    // The newest note voice of each track (0 without one).
    std::array<float, kTracks> envelopes{};                     // amplitude envelope level
    std::array<float, kTracks> lfoPhases{};                     // fractional part of frames × lfoRate / rate
    std::array<std::array<double, 2>, kTracks> lfoPositions{};  // LFO 1 and 2 phases, cycles
    std::array<float, kTracks> filterCutoffs{};                 // Hz
    std::array<float, kTracks> voiceSeconds{};                  // since it started
    std::array<float, kTracks> voiceVelocities{};               // 0..1
    std::array<float, kTracks> releaseSeconds{};                // since its release, 0 while held
    std::array<float, kTracks> releaseLevels{};                 // level when the release began
    std::array<std::int32_t, kTracks> voicePitches{};
    std::array<std::uint8_t, kTracks> envelopeStages{};   // 1 rising, 2 decaying (or a Pad), 3 sustaining, 4 releasing
    std::array<std::uint32_t, kTracks> envelopeVoices{};  // start serial, low 32 bits
    std::array<float, kTracks> voiceFrequencies{};        // Hz
    std::array<float, kTracks> timbreEnvelopes{};
    std::array<float, kTracks> voiceBends{};           // semitones of the smoothed pitch factor
    std::array<std::uint8_t, kTracks> timbreStages{};  // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
    std::array<RiftCut, kTracks> riftCuts{};
    std::array<std::array<float, 4>, kTracks> effectiveEngineParams{};  // working ENGINE 1..4

    // Sounding notes per track, newest first.
    std::array<std::array<float, 12>, kTracks> pitchEnergies{};  // per pitch class, at most 1
    std::array<std::uint8_t, kTracks> noteCount{};               // 0..6
    std::array<std::array<std::uint8_t, kListedNotes>, kTracks> notePitches{};
    std::array<std::array<std::uint8_t, kListedNotes>, kTracks> noteReleasing{};
    std::array<std::array<float, kListedNotes>, kTracks> noteLevels{};  // level × velocity
    std::array<std::array<float, kListedNotes>, kTracks> noteVelocities{};
    std::array<std::array<float, kListedNotes>, kTracks> noteSeconds{};

    // Drum Pads: the newest voice of each Pad (the Pad peaks stand last).
    std::array<std::array<float, kPads>, kTracks> drumEnvelopes{};
    std::array<std::array<float, kPads>, kTracks> drumSeconds{};
    std::array<std::array<float, kPads>, kTracks> drumVelocities{};
    std::array<std::array<std::uint32_t, kPads>, kTracks> drumVoices{};  // start serial, low 32 bits

    // Sampler playheads 0..1 of up to four of the newest SAMPLER voices, -1 without one.
    std::array<std::array<float, kPlayheads>, kTracks> samplePlayheads =
        telemetry_detail::filled<std::array<float, kPlayheads>, kTracks>(
            telemetry_detail::filled<float, kPlayheads>(-1.0f));

    // Open recorded notes.
    std::array<HeldNote, kHeldNotes> held{};
    std::int32_t heldCount = 0;

    // Every record writes these whole; they stand last, so a record starts afresh only up to them.
    std::array<std::int32_t, 16> clipStart{};    // start of the Clip playing `step`, -1 for none
    std::array<std::int32_t, 16> patternStep{};  // the Pattern step it plays there, 0 for none
    std::array<std::array<float, kTraceLength>, kTracks> trackTraces{};  // every 8th frame, oldest first
    std::array<std::array<float, kPads>, kTracks> drumPeaks{};           // the Pad peaks
    // Engine controls and Macros as the track plays them.
    std::array<std::array<float, 4>, kTracks> engineValues{};  // effective ENGINE1..4, 0..1
    std::array<std::array<float, 16>, kTracks> macroValues{};  // current Macro values; 0 past the Macro count
};

struct Project;

// Fractional Song Step of the playhead; -1 when stopped or during the count-in.
double playheadStep(const Project& project, const Telemetry& telemetry);

}  // namespace kelvo
