// Pitch bands of stored notes, chord groups from the Telemetry, and figure spreading.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/display_fixtures.h"
#include "display/motion/pitch_bands.h"
#include "engine/telemetry.h"
#include "model/arena.h"

namespace kelvo::display::visuals::line {
namespace pitch_bands_test {

// Writes a default Step into steps 0 to 15 first, so whatever the new song holds there cannot add
// pitches, then puts one note per step in list order. An empty list therefore leaves a cleared
// pattern.
std::unique_ptr<Project> withPitches(std::initializer_list<int> pitches) {
    auto p = test::newSong();
    const int id = firstPattern(*p, 1);
    for (int step = 0; step < 16; ++step) setStep(*p, 1, id, step, Step{});
    int step = 0;
    for (int pitch : pitches) test::putNote(*p, 1, step++, pitch);
    return p;
}

TEST(PitchBands, GroupsWithinThreeSemitonesOfTheLow) {
    auto p = withPitches({60, 61, 62, 63});
    const PitchBands b = pitchBands(*p, 1);
    // The distance is measured from the band's low note, not from the note before: 61 and 62 lie 1
    // and 2 above 60 and join it, while 63 lies 3 above and opens a new band although it is one
    // semitone from 62.
    ASSERT_EQ(b.count, 2);
    EXPECT_EQ(b.low[0], 60);
    EXPECT_EQ(b.high[0], 62);
    EXPECT_EQ(b.low[1], 63);
    EXPECT_EQ(b.high[1], 63);
}

TEST(PitchBands, EmptyTrackGivesFourFixedBands) {
    auto p = withPitches({});
    // A cleared track, a null project and track index 16 must all end in the same fallback. Its
    // top band reaches to 127, the highest MIDI pitch.
    for (const PitchBands& b : {pitchBands(*p, 1), pitchBands(nullptr, 1), pitchBands(*p, 16)}) {
        ASSERT_EQ(b.count, 4);
        EXPECT_EQ(b.low[3], 60);
        EXPECT_EQ(b.high[3], 127);
    }
}

TEST(PitchBands, EightBandsMergeTheNarrowestPair) {
    auto p = withPitches({10, 20, 30, 40, 50, 60, 70, 80});
    const PitchBands b = pitchBands(*p, 1);
    // Eight bands are one too many. The gaps are all 10, so this also fixes the tie: the lowest
    // pair merges into 10 to 20, and 80 moves from index 7 to 6.
    ASSERT_EQ(b.count, 7);
    EXPECT_EQ(b.low[0], 10);
    EXPECT_EQ(b.high[0], 20);
    EXPECT_EQ(b.low[6], 80);
}

struct Notes {
    std::unique_ptr<Telemetry> tm = std::make_unique<Telemetry>();
    // Appends one note to track 1. The old count is the slot for the five arrays, so the values of
    // one note stay at the same index.
    void add(int pitch, float seconds, float level = 0.5f, bool releasing = false, float velocity = 0.7f) {
        const int i = tm->noteCount[1]++;
        tm->notePitches[1][i] = static_cast<std::uint8_t>(pitch);
        tm->noteSeconds[1][i] = seconds;
        tm->noteLevels[1][i] = level;
        tm->noteReleasing[1][i] = releasing ? 1 : 0;
        tm->noteVelocities[1][i] = velocity;
    }
};

TEST(SoundingNotes, OnlyChordTonesOutsideTheShownClassCount) {
    Notes n;
    n.add(64, 0.3f);
    EXPECT_EQ(soundingNotes(*n.tm, 1, 0).count, 0);  // alone
    n.add(67, 0.33f);
    const NoteGroups g = soundingNotes(*n.tm, 1, 0);
    ASSERT_EQ(g.count, 2);
    // Groups hold pitch classes, not pitches: 64 % 12 is 4 and 67 % 12 is 7.
    EXPECT_EQ(g.lo[0], 4);
    EXPECT_EQ(g.lo[1], 7);
    // The level follows the note's velocity, which add() defaults to 0.7, and not the 0.5 it
    // stores in noteLevels.
    EXPECT_NEAR(g.level[0], 0.7f, 1e-6f);
    EXPECT_EQ(g.held[0], 1);
    const NoteGroups shown = soundingNotes(*n.tm, 1, 4);  // 64 is the shown class but still a partner
    ASSERT_EQ(shown.count, 1);
    EXPECT_EQ(shown.lo[0], 7);
}

TEST(SoundingNotes, FadedReleasesAreIgnoredAlsoAsPartners) {
    Notes n;
    n.add(64, 0.3f);
    // If the faded 67 still counted as a partner, 64 would be reported and the count would be 1.
    n.add(67, 0.31f, 0.001f, true);
    EXPECT_EQ(soundingNotes(*n.tm, 1, 0).count, 0);
}

TEST(SoundingNotes, FiveClassesMergeDownToFour) {
    Notes n;
    for (int pitch : {61, 62, 65, 69, 71}) n.add(pitch, 0.2f);
    const NoteGroups g = soundingNotes(*n.tm, 1, 0);
    // The classes are 1, 2, 5, 9 and 11 with gaps of 1, 3, 4 and 2, so 1 and 2 become one group
    // and 11 ends up at index 3.
    ASSERT_EQ(g.count, 4);
    EXPECT_EQ(g.lo[0], 1);
    EXPECT_EQ(g.hi[0], 2);  // the narrowest gap
    EXPECT_EQ(g.lo[3], 11);
}

TEST(SpreadFigures, SingleAndPairs) {
    float pitches[5] = {100, 60, 60, 60, 60};
    float levels[5] = {1, 0, 0, 0, 0};
    float x[5];
    spreadFigures(pitches, levels, x);
    // At full level the figure is held 1.1 x 58 = 63.8 inside x 468, which gives 404.2.
    EXPECT_NEAR(x[0], 468 - 1.1f * 58, 1e-4f);
    EXPECT_EQ(x[1], 240);
    float pair[5] = {60, 60, 30, 60, 60};
    float both[5] = {1, 1, 0, 0, 0};
    spreadFigures(pair, both, x);
    const float u = 58 / 1.24f;
    // Two loud figures on the same pitch are pushed apart evenly: u is about 46.8, so they stand
    // about 95.9 apart around 240.
    EXPECT_NEAR(x[1] - x[0], 2.05f * u, 1e-3f);
    EXPECT_NEAR((x[0] + x[1]) / 2, 240, 1e-3f);
    EXPECT_EQ(x[2], 24);
    float broken[5] = {std::nanf(""), 60, 60, 60, 60};
    float loud[5] = {std::nanf(""), 0, 0, 0, 0};
    spreadFigures(broken, loud, x);
    EXPECT_EQ(x[0], 240);
}

}  // namespace pitch_bands_test
}  // namespace kelvo::display::visuals::line
