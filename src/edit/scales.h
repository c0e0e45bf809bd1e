// The twelve musical scales shared by the composer, the key analysis, chord entry and demo phrases.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::compose {

// Not the Project's keyScale numbering: keyScale counts from MAJOR, so it is Scale - 1.
enum class Scale : std::uint8_t {
    AUTO = 0,
    MAJOR,
    MINOR,
    DORIAN,
    MINOR_PENTATONIC,
    PHRYGIAN,
    LYDIAN,
    MIXOLYDIAN,
    LOCRIAN,
    HARMONIC_MINOR,
    MELODIC_MINOR,
    MAJOR_PENTATONIC
};
inline constexpr int kScaleCount = 12;

// "UNKNOWN" outside 0..11.
const char* scaleName(Scale scale);
// 5 for the two pentatonic scales, 7 otherwise.
int scaleSize(Scale scale);
// Semitones above the root; degrees wrap into higher (or, negative, lower) octaves.
int scaleInterval(Scale scale, int degree);
// The 12-bit set of pitch classes the scale covers on root (bit 0 = C).
int scaleMask(int root, Scale scale);
// The diatonic triad on pitch: the pitch, its third and its fifth.
std::array<int, 3> triadOn(int pitch, int root, Scale scale);

}  // namespace kelvo::compose
