// Sampler playback: the SAMPLER engine's read head over a Sample in the engine's sample slots.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "engine/oscillator.h"
#include "model/project.h"

namespace kelvo {

struct SampleSlot;

// The voice frame passes: OscillatorInput (E1 START, E2 LOOP, E3 FADE, E4 END, the voice's
// frequency in Hz and the rate), the engine's sample slots (EngineState::samples) and the playing
// Track's sampleHash, sampleMode, sampleRoot, sampleTune, sampleSpeed and sampleLofi.
// After every call the frame copies `slot` into Voice::sampleSlot (a slot a voice plays from is
// never retired) and ends the voice once `finished` is set; the Telemetry reads `playhead`.
// A ONE-SHOT voice ignores note-offs and Note ends (the voice layer's rule, not this kernel's).
struct SamplerInput {
    const SampleSlot* slots = nullptr;  // kSampleSlots entries
    const std::array<std::uint8_t, 32>* hash = nullptr;
    SampleMode mode = SampleMode::ONE_SHOT;
    std::uint8_t root = 60;  // MIDI note the Sample sounds at
    float tune = 0;          // cents
    float speed = 1;         // playing-time factor 0.25..4, pitch kept
    float lofi = 0;          // 0..1
};

struct SamplerState {
    std::int32_t slot = -1;  // slot played from, -1 until looked up or when none
    bool lookedUp = false;
    bool finished = false;
    bool stretch = false;  // the time stretch runs (once set, for the rest of the voice)
    double position = 0;   // frames travelled from the region's start along the play direction
    float playhead = 0;    // 0..1 of the Sample
    float held = 0;        // lo-fi sample
    std::int32_t lofiCount = 0;
    std::array<double, 2> head{};  // the stretch's read heads, positions like `position`
    std::int32_t activeHead = 0;
    std::int32_t grainCount = 0;
};
static_assert(std::is_trivially_copyable_v<SamplerState>);  // voices are copied bytewise for unison

void resetSampler(SamplerState& st);
// Render thread only; never allocates. Returns the sample (no side signal: side = 0); 0 once
// finished.
float renderSampler(SamplerState& st, const OscillatorInput& in, const SamplerInput& sampler, float& side);

// The 4-point Hermite read at frame position p of n frames (indexes clamped to 0..n - 1).
float hermiteRead(const float* data, std::uint32_t n, double p);

}  // namespace kelvo
