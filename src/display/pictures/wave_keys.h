// The WAVETABLE picture's spectrum model: sixteen harmonic wave keys and a note's drawn partials.
#pragma once

#include <array>
#include <cstdint>

#include "display/motion/line_frame.h"

namespace kelvo::display::visuals::line {

inline constexpr int kWaveHarmonics = 32;
inline constexpr int kWavePartialsMax = 40;  // 24 inharmonic plus 16 harmonic

// Cosine parts of harmonics 1..32 at 0..31, sine parts at 32..63.
using WaveKey = std::array<float, 2 * kWaveHarmonics>;
// Row (table) r, column (position) c at index r * 4 + c.
using WaveKeyTable = std::array<WaveKey, 16>;

struct WavePartial {
    float ratio = 1;              // frequency as a multiple of the fundamental
    float level = 0;              // 0..1 after normalisation
    std::uint8_t inharmonic = 0;  // 1 when off the harmonics
};

// The process-wide table, built on the first call; read-only afterwards.
const WaveKeyTable& waveKeys();
void initWaveKeys();
void buildWaveKeys(WaveKeyTable& table);

// The key at TABLE and POSITION (each 0..1), bilinear between rows and columns.
WaveKey waveAt(float table, float position);

// Writes the partials of a note at `pitch` (MIDI) into `partials` (room for 40); returns the count.
int wavePartials(const LineFrame& frame, WavePartial* partials, float pitch);

}  // namespace kelvo::display::visuals::line
