// The track strips' VINYL: a wow-and-flutter delay with a tone band, crackle, pops and hiss.
#pragma once

#include <cstdint>

#include "engine/dsp.h"

namespace kelvo::dsp {

struct Vinyl {
    // Inputs, filled by the caller.
    float rate = 0.5f;   // wow Hz, used 0.02..10 (flutter runs 11 times faster)
    float depth = 0.5f;  // 0..1
    float crackle = 0;   // 0..1
    float tone = 0;      // 0..1: the band narrows from 20 Hz..18 kHz
    float mix = 0.5f;    // 0..1

    OwnedStorage storage;
    float* buffer[2] = {nullptr, nullptr};
    std::int32_t length = 0;  // floor(0.01 R) + 4
    std::int32_t writeIndex = 0;
    float R = 48000;
    float wowPhase = 0, flutterPhase = 0;
    float lowA[2] = {0, 0}, lowB[2] = {0, 0};
    float c1 = 0, c2 = 0, toneDesigned = -1;
    float hiss[2] = {0, 0};
    float c3 = 0;
    float envelope[2] = {0, 0};
    float pop[2] = {0, 0};
    float smoothedCrackle[2] = {0, 0};
    Xorshift random{0x9e3779b9u};
};

// Construction time: allocates the two buffers for the rate, clears, seeds and sets the tone.
void vinylPrepare(Vinyl& vinyl, double rate);
// Render thread only: one frame in place; gain is the strip's gain, which the noises follow.
void vinylFrame(Vinyl& vinyl, float& left, float& right, float gain);
// n frames in place with the inputs held and frame k's gain gain[k], the same samples as n calls
// of vinylFrame.
void vinylRun(Vinyl& vinyl, float* left, float* right, const float* gain, int n);
// The same samples, its blocks taken in the three-operand encoding or not: `encoded` only where
// kAvx2 says the processor has it.
void vinylRun(Vinyl& vinyl, float* left, float* right, const float* gain, int n, bool encoded);

}  // namespace kelvo::dsp
