// Scale tables and the pure functions over them.
#include "edit/scales.h"

#include <iterator>

namespace kelvo::compose {
namespace {

// size says how many intervals count. The pentatonic rows leave their last two entries at zero, so
// loops must stop at size.
struct ScaleRow {
    const char* name;
    int size;
    int intervals[7];
};

// Indexed by the numeric value of Scale, so rows must stay in the enum's order. The assertion
// below checks the number of rows, not their order.
constexpr ScaleRow kScales[] = {
    {.name = "AUTO", .size = 7, .intervals = {0, 2, 3, 5, 7, 8, 10}},
    {.name = "MAJOR", .size = 7, .intervals = {0, 2, 4, 5, 7, 9, 11}},
    {.name = "MINOR", .size = 7, .intervals = {0, 2, 3, 5, 7, 8, 10}},
    {.name = "DORIAN", .size = 7, .intervals = {0, 2, 3, 5, 7, 9, 10}},
    {.name = "MINOR PENTATONIC", .size = 5, .intervals = {0, 3, 5, 7, 10}},
    {.name = "PHRYGIAN", .size = 7, .intervals = {0, 1, 3, 5, 7, 8, 10}},
    {.name = "LYDIAN", .size = 7, .intervals = {0, 2, 4, 6, 7, 9, 11}},
    {.name = "MIXOLYDIAN", .size = 7, .intervals = {0, 2, 4, 5, 7, 9, 10}},
    {.name = "LOCRIAN", .size = 7, .intervals = {0, 1, 3, 5, 6, 8, 10}},
    {.name = "HARMONIC MINOR", .size = 7, .intervals = {0, 2, 3, 5, 7, 8, 11}},
    {.name = "MELODIC MINOR", .size = 7, .intervals = {0, 2, 3, 5, 7, 9, 11}},
    {.name = "MAJOR PENTATONIC", .size = 5, .intervals = {0, 2, 4, 7, 9}},
};
static_assert(std::size(kScales) == kScaleCount);

// Values outside the table use the AUTO row.
const ScaleRow& row(Scale scale) {
    auto i = static_cast<int>(scale);
    return kScales[i < kScaleCount ? i : 0];
}

// Rounds toward negative infinity where C++ division truncates: -1 over 7 gives -1, not 0.
int floorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// The second modulo brings negative pitches into 0..11: -3 gives 9.
int pitchClass(int p) { return ((p % 12) + 12) % 12; }

}  // namespace

const char* scaleName(Scale scale) {
    auto i = static_cast<int>(scale);
    return i < kScaleCount ? kScales[i].name : "UNKNOWN";
}

// An unknown scale gives 7, which matches the AUTO row that row() falls back to.
int scaleSize(Scale scale) { return scale == Scale::MINOR_PENTATONIC || scale == Scale::MAJOR_PENTATONIC ? 5 : 7; }

int scaleInterval(Scale scale, int degree) {
    const int n = scaleSize(scale);
    const int octave = floorDiv(degree, n);
    // In MAJOR, degree 9 is octave 1, index 2, so 12 + 4 = 16. Degree -1 is octave -1, index 6, so
    // -12 + 11 = -1.
    return octave * 12 + row(scale).intervals[degree - octave * n];
}

// MAJOR on root 0 sets bits 0, 2, 4, 5, 7, 9 and 11, which is 0xAB5.
int scaleMask(int root, Scale scale) {
    int mask = 0;
    for (int d = 0; d < scaleSize(scale); ++d) mask |= 1 << pitchClass(root + row(scale).intervals[d]);
    return mask;
}

// A negative root means no key, and a pitch outside the scale has no degree; both get a plain
// major triad.
std::array<int, 3> triadOn(int pitch, int root, Scale scale) {
    const std::array<int, 3> major{pitch, pitch + 4, pitch + 7};
    if (root < 0) return major;
    // Stacking thirds by skipping every other degree needs seven degrees, so the pentatonics
    // borrow MAJOR or MINOR.
    Scale seven = scale;
    if (scale == Scale::MAJOR_PENTATONIC) seven = Scale::MAJOR;
    else if (scale == Scale::AUTO || scale == Scale::MINOR_PENTATONIC || static_cast<int>(scale) >= kScaleCount)
        seven = Scale::MINOR;
    const int* iv = kScales[static_cast<int>(seven)].intervals;
    const int pc = pitchClass(pitch);
    for (int i = 0; i < 7; ++i) {
        if (pitchClass(root + iv[i]) != pc) continue;
        // Degrees past the seventh wrap up an octave. For pitch 62 in MAJOR on root 0, i is 1 and
        // the intervals 2, 5 and 9 give 62, 65, 69.
        auto at = [iv](int d) { return d >= 7 ? iv[d - 7] + 12 : iv[d]; };
        return {pitch, pitch + at(i + 2) - iv[i], pitch + at(i + 4) - iv[i]};
    }
    return major;
}

}  // namespace kelvo::compose
