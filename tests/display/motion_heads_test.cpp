// Note heads of the ANALOG pluck family and the chord's compact voicing.
#include <gtest/gtest.h>

#include <memory>

#include "display/motion/note_heads.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace motion_heads_test {

// Track 1 with a chord in its telemetry. The VisualMotion lives on between steps, which is how
// heads are followed from frame to frame.
struct Chord {
    std::unique_ptr<Telemetry> tm = std::make_unique<Telemetry>();
    VisualMotion v;
    Track track;
    // Notes struck together `age` seconds ago.
    void sound(std::initializer_list<int> pitches, float age) {
        // Starting the count at zero replaces the chord before it. The list must fit the
        // telemetry's note slots.
        tm->noteCount[1] = 0;
        for (int p : pitches) {
            const int i = tm->noteCount[1]++;
            tm->notePitches[1][i] = static_cast<std::uint8_t>(p);
            tm->noteSeconds[1][i] = age;
            tm->noteLevels[1][i] = 0.6f;
            tm->noteVelocities[1][i] = 0.7f;
            tm->noteReleasing[1][i] = 0;
        }
    }
    // Runs one frame and returns a mask with a bit for each pitch class struck in it.
    std::uint16_t step(float dt = 1.0f / 60) { return updateHeads(v, *tm, 1, track, true, false, dt); }
};

TEST(NoteHeads, ChordTonesGetHeadsAndHeldChordsRest) {
    Chord c;
    // The hammer already shows pitch class 0, so the 60 gets no head and sets no bit. 64 % 12 and
    // 67 % 12 give bits 4 and 7.
    c.v.hammerPc = 0;
    c.sound({60, 64, 67}, 0.01f);
    const std::uint16_t first = c.step();
    EXPECT_EQ(first, (1u << 4) | (1u << 7));
    EXPECT_TRUE(c.v.heads[0].shown && c.v.heads[0].on);
    EXPECT_TRUE(c.v.heads[1].shown && c.v.heads[1].on);
    EXPECT_FALSE(c.v.heads[2].shown);
    // Which head takes which tone is left open; only the sum of the two classes, 4 + 7, is
    // checked.
    EXPECT_EQ(c.v.heads[0].lo + c.v.heads[1].lo, 11);
    // The ages grew from 0.01 to 0.03, so this is the same chord held on. Below, an age that falls
    // back to 0.005 counts as a new strike.
    c.sound({60, 64, 67}, 0.03f);
    EXPECT_EQ(c.step(), 0);
    EXPECT_TRUE(c.v.heads[0].on);
    c.sound({60, 64, 67}, 0.005f);  // struck again
    EXPECT_EQ(c.step(), (1u << 4) | (1u << 7));
}

TEST(NoteHeads, MovingChordSlidesTheSameHeads) {
    Chord c;
    c.v.hammerPc = 0;
    c.sound({60, 64, 67}, 0.01f);
    c.step();
    // Either head may hold the 4, so the test finds out which before the chord moves.
    const int h4 = c.v.heads[0].lo == 4 ? 0 : 1;
    for (int i = 0; i < 10; ++i) c.step();
    // At 0.3 s old these are no fresh strikes, so each head slides to the near tone, 4 to 5 and 7
    // to 8, and no third head appears.
    c.sound({60, 65, 68}, 0.3f);
    c.step();
    EXPECT_EQ(c.v.heads[h4].lo, 5);
    EXPECT_EQ(c.v.heads[1 - h4].lo, 8);
    EXPECT_FALSE(c.v.heads[2].shown);
}

TEST(NoteHeads, ReleasedHeadsLiftAndFade) {
    Chord c;
    c.v.hammerPc = 0;
    c.sound({60, 64}, 0.01f);
    c.step();
    ASSERT_TRUE(c.v.heads[0].shown);
    c.tm->noteCount[1] = 0;
    // Two seconds without notes, enough for the fade to end and the head to be given up.
    for (int i = 0; i < 120; ++i) c.step();
    EXPECT_FALSE(c.v.heads[0].shown);
    EXPECT_EQ(c.v.headScale.value, 1);
}

TEST(NoteHeads, NeighbouringHeadsShrink) {
    Chord c;
    c.v.hammerPc = 0;
    c.v.headScale = Spring{1, 0};
    c.sound({60, 64, 65}, 0.01f);
    c.step();
    // Classes 4 and 5 lie one semitone apart, which calls for a scale of 20/36, about 0.556. It is
    // reached within a single frame, so neighbours do not overlap while a spring settles.
    EXPECT_NEAR(c.v.headScale.value, 20.0f / 36, 1e-5f);
}

TEST(ChordPitches, CompactVoicingAroundTheVoice) {
    auto tm = std::make_unique<Telemetry>();
    float out[4];
    // 0x91 is bits 0, 4 and 7, the same chord as ceg below; without a voice nothing is written.
    EXPECT_EQ(chordPitches(*tm, 1, 0x91, out, 0), 0);  // no voice
    tm->envelopeStages[1] = 3;
    tm->voicePitches[1] = 67;
    // With the frequency at zero the voice's pitch comes from voicePitches. Around 67 the three
    // classes become 60, 64 and 67.
    tm->voiceFrequencies[1] = 0;
    const std::uint16_t ceg = (1u << 0) | (1u << 4) | (1u << 7);
    ASSERT_EQ(chordPitches(*tm, 1, ceg, out, 0), 3);
    EXPECT_EQ(out[0], 60);
    EXPECT_EQ(out[1], 64);
    EXPECT_EQ(out[2], 67);
    // All twelve classes are asked for, but out has room for four. The outer two lie 11 semitones
    // apart, so the voicing stays within an octave.
    ASSERT_EQ(chordPitches(*tm, 1, 0x0FFF, out, 0), 4);
    EXPECT_EQ(out[3] - out[0], 11);
}

}  // namespace motion_heads_test
}  // namespace kelvo::display
