// Pitch detection: the root note and tune of a mono Sample (YIN with an FFT correlation and a vote).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvo::sample {

struct Pitch {
    bool found = false;
    std::int32_t root = 60;  // MIDI note 0..127 nearest to the fundamental
    float tune = 0;          // cents -50..50 that bring the Sample onto root; negative when sharp
    float confidence = 0;    // 0..1
    float hz = 0;            // detected fundamental
};

// Pure; never throws for bad input (returns the default record).
Pitch detectPitch(const float* samples, std::size_t count, double rate);

}  // namespace kelvo::sample
