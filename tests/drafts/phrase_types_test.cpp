// The phrase records' starting values and the Timing names.
#include <gtest/gtest.h>

#include "drafts/phrase.h"

namespace kelvo::phrase {
namespace phrase_types_test {

TEST(PhraseTypes, TimingNames) {
    EXPECT_STREQ(timingName(Timing::SIXTEENTH), "1/16");
    EXPECT_STREQ(timingName(Timing::EIGHTH), "1/8");
    EXPECT_STREQ(timingName(Timing::EXPRESSIVE), "EXPRESSIVE");
    // A number without a name of its own falls back to the sixteenth, so the caller gets printable
    // text.
    EXPECT_STREQ(timingName(static_cast<Timing>(7)), "1/16");
}

// Levels start at -120 dB, the value loudnessDb also gives for silence, so a record that was never
// filled reads as silent.
TEST(PhraseTypes, FreshRecords) {
    const Placement placement;
    EXPECT_EQ(placement.length, 16);
    EXPECT_EQ(placement.oldLength, 16);
    // A sixteenth at 120 BPM: 60 / 120 / 4 = 0.125 s.
    EXPECT_DOUBLE_EQ(placement.stepSeconds, 0.125);
    EXPECT_TRUE(placement.message.empty());
    const PitchFrame frame;
    EXPECT_FLOAT_EQ(frame.db, -120);
    EXPECT_FALSE(frame.voiced);
    const PhraseNote note;
    EXPECT_EQ(note.pitch, 60);
    EXPECT_EQ(note.velocity, 100);
    EXPECT_FLOAT_EQ(note.peakDb, -120);
    const Analysis analysis;
    EXPECT_FLOAT_EQ(analysis.floorDb, -120);
    const Progress progress;
    EXPECT_EQ(progress.stage.load(), 0);
    EXPECT_FALSE(progress.cancel.load());
}

}  // namespace phrase_types_test
}  // namespace kelvo::phrase
