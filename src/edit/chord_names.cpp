// The 24 chord shapes and the root search.
#include "edit/chord_names.h"

#include <cstdio>
#include <iterator>

namespace kelvo::workspace {
namespace {

// Folds the pitches into a 12-bit set of pitch classes, then compares that set, rotated so a
// candidate root sits at bit 0, with a table of shapes. Doublings and the order of the pitches
// make no difference; only the lowest pitch does, because it is tried first and is the one named
// after the slash.
constexpr const char* kSharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* kFlatNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

struct Shape {
    // A minor triad has intervals 0, 3 and 7, so its mask is 1 + 8 + 128 = 137.
    int mask;  // bit i: the interval of i semitones above the root
    const char* suffix;
};

// Seventh chords without their fifth and the bare fifth come last, with the full chords' suffixes.
constexpr Shape kShapes[] = {
    {145, ""},    {137, "m"},     {73, "dim"},      {273, "aug"},    {133, "sus2"},   {161, "sus4"},
    {1169, "7"},  {2193, "maj7"}, {1161, "m7"},     {1097, "m7b5"},  {585, "dim7"},   {657, "6"},
    {649, "m6"},  {149, "add9"},  {141, "m(add9)"}, {1157, "7sus2"}, {1185, "7sus4"}, {1173, "9"},
    {1165, "m9"}, {2197, "maj9"}, {1041, "7"},      {1033, "m7"},    {2065, "maj7"},  {129, "5"},
};
static_assert(std::size(kShapes) == 24);

// The second modulo keeps negative pitches in range: -1 gives 11.
int pitchClass(std::int32_t p) { return static_cast<int>(((p % 12) + 12) % 12); }

// Bits shifted out below the root re-enter at the top, as intervals counted from the octave
// beneath.
int rotateRight(int set, int by) { return ((set >> by) | (set << (12 - by))) & 0xFFF; }

const Shape* shapeOf(int mask) {
    for (const Shape& s : kShapes)
        if (s.mask == mask) return &s;
    return nullptr;
}

}  // namespace

bool chordName(const std::int32_t* pitches, int count, char* out, std::size_t size, bool flats) {
    if (count < 2 || pitches == nullptr || out == nullptr || size < 2) return false;
    std::int32_t bass = 128;
    int set = 0;
    for (int i = 0; i < count; ++i) {
        if (pitches[i] < bass) bass = pitches[i];
        set |= 1 << pitchClass(pitches[i]);
    }
    const char* const* names = flats ? kFlatNames : kSharpNames;
    const int bassClass = pitchClass(bass);
    // C, E, G, A is C6 over a bass of C but Am7 over A.
    if (const Shape* s = shapeOf(rotateRight(set, bassClass))) {
        std::snprintf(out, size, "%s%s", names[bassClass], s->suffix);
        return true;
    }
    // The first match from C upward wins: C, D, G over D gives Csus2/D, although G would fit as
    // sus4.
    for (int r = 0; r < 12; ++r) {
        if (r == bassClass) continue;
        if (const Shape* s = shapeOf(rotateRight(set, r))) {
            std::snprintf(out, size, "%s%s/%s", names[r], s->suffix, names[bassClass]);
            return true;
        }
    }
    return false;
}

}  // namespace kelvo::workspace
