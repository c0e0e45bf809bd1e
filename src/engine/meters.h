// Telemetry publication and the meters it reports.
#pragma once

#include <array>
#include <cstdint>

#include "model/project.h"

namespace kelvo {

struct EngineState;
struct Voice;

inline constexpr int kTraceLength = 120;

// What each track strip leaves for the meters; the strip writes it every frame it runs.
struct StripMeters {
    float peak = 0;          // track peak: max(peak × 0.9995, |gain × mid input|)
    float gain = 0;          // the strip's smoothed gain
    float duck = 0;          // the strip's duck envelope
    double toneSquares = 0;  // sum of mono², since the last record
    double toneDiffs = 0;    // sum of (mono - previous mono)², since the last record
};

// The meters kept in the engine state between records.
struct MeterState {
    std::array<StripMeters, kMaxTracks> strips{};
    std::array<std::array<float, kPadCount>, kMaxTracks> padPeaks{};  // per Pad of a Drums track
    std::uint32_t padPeaksLive = 0;  // bit t: some Pad peak of track t is above 0 (the others are 0)
    std::array<std::array<float, kTraceLength>, kMaxTracks> traces{};  // rings sharing one write index
    std::int32_t traceIndex = 0;
    std::array<float, 2> sendPeaks{};   // output peak of send bus I and II (the buses write them)
    std::array<float, 2> sendInputs{};  // input level of send bus I and II (the buses write them)
};

// What Telemetry reports of one voice beyond the pool's own fields.
struct VoiceReport {
    float velocity = 0;           // 0..1
    float frequency = 0;          // Hz, now
    float pitchFactor = 1;        // smoothed
    float cutoff = 0;             // Hz
    std::array<double, 2> lfo{};  // phases of LFO 1 and 2, cycles
    float timbreLevel = 0;
    std::uint8_t timbreStage = 0;         // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
    bool rising = false;                  // the transient envelope still rises
    std::array<float, 4> engineParams{};  // working ENGINE 1..4
    float samplePlayhead = -1;            // 0..1 while a SAMPLER voice plays its Sample, else -1
    bool rift = false;                    // a RIFT voice, with its tape cut:
    std::uint32_t riftCount = 0;
    float riftSpeed = 1;
    float riftTear = 0;  // the voice's tear value
};

// Construction time only.
void constructMeters(MeterState& m);

// What the track strips and the send buses leave for the meters; the meters read them only here.
StripMeters& stripMeters(EngineState& s, int track);
float& busOutputPeak(EngineState& s, int bus);  // send bus I (0) or II (1)
float& busInputLevel(EngineState& s, int bus);

// Render thread only; never allocates.
VoiceReport voiceReport(const EngineState& s, const Voice& v);
// After the strips: the Drum Pad peaks and, every 8th frame, the track traces.
void meterFrame(EngineState& s);
// meterFrame over the n frames of a run, from the run's sums and strip gains.
void meterRun(EngineState& s, int n);
// Fills the writer's Telemetry slot from the state and publishes it.
void publishTelemetry(EngineState& s);

}  // namespace kelvo
