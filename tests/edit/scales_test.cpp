// Music scales and chord names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "edit/chord_names.h"
#include "edit/scales.h"

namespace kelvo {
namespace scales_test {

using compose::Scale;

// Scale lookups and chord naming are checked against fixed tables of pitches and expected results.
// The scale tests call the compose functions directly, including with enum values outside the
// named scales and with negative degrees and roots. The chord tests go through nameOf, which turns
// a refusal into a visible string so that named and unnamed chords can share one table.
TEST(Scales, NamesSizesIntervals) {
    EXPECT_STREQ(compose::scaleName(static_cast<Scale>(12)), "UNKNOWN");
    EXPECT_STREQ(compose::scaleName(Scale::HARMONIC_MINOR), "HARMONIC MINOR");
    EXPECT_EQ(compose::scaleSize(static_cast<Scale>(12)), 7);
    EXPECT_EQ(compose::scaleSize(Scale::MAJOR_PENTATONIC), 5);
    struct Row {
        Scale scale;
        int degree, semitones;
    };
    // Degrees count from 0 and carry on through the octaves. MAJOR has seven notes, so degree 9 is
    // 12 + 4 = 16 and degree -8 is 11 - 24 = -13. AUTO and the unknown value 40 both give the
    // minor third, 3, for degree 2.
    const Row rows[] = {
        {Scale::MAJOR, 7, 12},
        {Scale::MAJOR, 9, 16},
        {Scale::MAJOR, -1, -1},
        {Scale::MINOR_PENTATONIC, 5, 12},
        {Scale::MINOR_PENTATONIC, -1, -2},
        {Scale::AUTO, 2, 3},
        {static_cast<Scale>(40), 2, 3},
        {Scale::MAJOR, -8, -13},
    };
    for (const Row& r : rows) EXPECT_EQ(compose::scaleInterval(r.scale, r.degree), r.semitones) << r.degree;
}

TEST(Scales, Masks) {
    // Bit n stands for pitch class n, with C as 0.
    EXPECT_EQ(compose::scaleMask(0, Scale::MAJOR),
              (1 << 0) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 7) | (1 << 9) | (1 << 11));
    EXPECT_EQ(compose::scaleMask(9, Scale::MINOR), compose::scaleMask(0, Scale::MAJOR));
    // A negative root wraps into the octave: -3 is the same pitch class as 9.
    EXPECT_EQ(compose::scaleMask(-3, Scale::MINOR), compose::scaleMask(9, Scale::MINOR));
}

TEST(Scales, Triads) {
    struct Row {
        int pitch, root;
        Scale scale;
        std::array<int, 3> want;
    };
    // Thirds are stacked within the scale, so 62 in C major gives 62, 65, 69. Pitch 61 lies
    // outside C major and gets a plain major triad. The pentatonic row still reaches 71, which is
    // not one of its five notes. Root -1 wraps to B, where 69 carries 69, 73, 76.
    const Row rows[] = {
        {62, 0, Scale::MAJOR, {62, 65, 69}},  {71, 0, Scale::MAJOR, {71, 74, 77}},
        {61, 0, Scale::MAJOR, {61, 65, 68}},  {64, 0, Scale::MAJOR_PENTATONIC, {64, 67, 71}},
        {69, -1, Scale::MINOR, {69, 73, 76}}, {69, 9, Scale::AUTO, {69, 72, 76}},
        {67, 0, Scale::MAJOR, {67, 71, 74}},
    };
    for (const Row& r : rows) EXPECT_EQ(compose::triadOn(r.pitch, r.root, r.scale), r.want) << r.pitch;
}

std::string nameOf(std::vector<std::int32_t> pitches, bool flats = false) {
    char out[24];
    // A refused chord must leave the buffer alone, so this text survives and marks the refusal.
    // The check below ties the return value to it.
    std::strcpy(out, "untouched");
    bool ok = workspace::chordName(pitches.data(), static_cast<int>(pitches.size()), out, sizeof out, flats);
    EXPECT_EQ(ok, std::string(out) != "untouched");
    return out;
}

TEST(ChordNames, Table) {
    struct Row {
        std::vector<std::int32_t> pitches;
        bool flats;
        const char* want;
    };
    // The lowest pitch can decide the name: 57, 60, 64, 67 and 60, 64, 67, 69 hold the same pitch
    // classes but read as Am7 and C6. A diminished seventh is named after its lowest note. Pitches
    // 60 and 72 are one pitch class, so they get no name.
    const Row rows[] = {
        {{60, 64, 67}, false, "C"},
        {{64, 67, 72}, false, "C/E"},
        {{55, 60, 64}, false, "C/G"},
        {{57, 60, 64, 67}, false, "Am7"},
        {{60, 64, 67, 69}, false, "C6"},
        {{64, 67, 69, 72}, false, "C6/E"},
        {{60, 63, 66, 69}, false, "Cdim7"},
        {{63, 66, 69, 72}, false, "D#dim7"},
        {{63, 66, 69, 72}, true, "Ebdim7"},
        {{60, 67}, false, "C5"},
        {{55, 60}, false, "C5/G"},
        {{60, 64}, false, "untouched"},
        {{60, 61, 62}, false, "untouched"},
        {{60, 62, 64, 65, 67, 69}, false, "untouched"},
        {{60}, false, "untouched"},
        {{60, 72}, false, "untouched"},
        {{-1, 3, 6}, false, "B"},
        {{60, 64, 70}, false, "C7"},
        {{57, 60, 64, 67, 71}, false, "Am9"},
    };
    for (const Row& r : rows) EXPECT_EQ(nameOf(r.pitches, r.flats), r.want);
}

TEST(ChordNames, CutsToTheBufferAndRefusesBadArguments) {
    const std::int32_t pitches[] = {61, 64, 68, 71};
    // Room for three characters and the terminator: C#m7 is cut to C#m and the call still
    // succeeds.
    char small[4];
    ASSERT_TRUE(workspace::chordName(pitches, 4, small, sizeof small, false));
    EXPECT_STREQ(small, "C#m");
    char out[8] = "same";
    EXPECT_FALSE(workspace::chordName(nullptr, 3, out, sizeof out, false));
    // A size of 1 could hold only the terminator, so it is refused with the buffer left as it was.
    EXPECT_FALSE(workspace::chordName(pitches, 4, out, 1, false));
    EXPECT_STREQ(out, "same");
}

}  // namespace scales_test
}  // namespace kelvo
