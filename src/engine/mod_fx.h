// The modulation kernel of the track strips' MOD FX and the CHORUS send: chorus, ensemble,
// flanger and phaser.
#pragma once

#include <cstdint>

#include "engine/dsp.h"

namespace kelvo::dsp {

enum class ModFxType : std::uint8_t { OFF = 0, CHORUS = 1, ENSEMBLE = 2, FLANGER = 3, PHASER = 4 };

struct ModFx {
    static constexpr int kMaxStages = 24;

    // Inputs, filled by the caller before each frame.
    std::uint8_t type = 0;     // ModFxType; anything above 4 plays as OFF
    float rate = 0.5f;         // LFO Hz, used 0.02..10
    float depth = 0.5f;        // 0..1
    float feedback = 0;        // -0.95..0.95 (flanger and phaser)
    float mix = 0.5f;          // 0..1
    float width = 1;           // 0..1: stereo phase offset of the LFO, up to half a cycle
    float tone = 0.5f;         // 0..1
    std::int32_t stages = 12;  // phaser stages, even, 2..24
    bool wake = true;          // the next frame starts the smoothed values at their targets

    // Prepared state.
    OwnedStorage storage;
    float R = 48000;
    DelayLine lines[2]{};
    float smoothing = 0;  // per-frame factor of the 15 ms smoothing
    float depthNow = 0, mixNow = 0, feedbackNow = 0, toneNow = 0, halfWidthNow = 0;
    std::uint8_t runningType = 0;
    std::int32_t runningStages = 12;
    float fade = 0, fadeStep = 0;
    float phase = 0, phase2 = 0;
    std::int32_t countdown = 0;
    float wetState[2] = {0, 0};
    float wetCoef = 1;
    float longest = 0.005f;    // seconds, the flanger's longest delay
    float flangerSpan = 2.8f;  // ln(longest / shortest), so the sweep needs one exp a frame
    float allpassCoef[2] = {0, 0}, allpassStep[2] = {0, 0};
    float allpassState[2][kMaxStages] = {};
    float phaserLast[2] = {0, 0};
    bool coefficientsSet = false;
    float toneFor = -1;                        // toneNow the tone values above were made for
    float phaserToneFor = -1, phaserBase = 0;  // toneNow and 80 × 50^tone of the phaser sweep
    bool ready = false;
};

// Construction time: limits the rate, sizes and clears the lines (own storage, or carved from
// `arena` when given), sets the smoothing and the 8 ms fade step.
void modFxPrepare(ModFx& fx, double rate, FloatArena* arena = nullptr);
// Empties the lines and states and forgets the running mode, so the next frame starts afresh.
void modFxClear(ModFx& fx);
// Render thread only: one frame in place.
void modFxFrame(ModFx& fx, float& left, float& right);
// n frames in place with the inputs held, the same samples as n calls of modFxFrame.
void modFxRun(ModFx& fx, float* left, float* right, int n);

// flush leaves each of the first n values as it is: none lies below its threshold but +0. A
// recursion run without its flush is the flushed one when its states pass this.
bool flushLeaves(const float* values, int n);

}  // namespace kelvo::dsp
