// Chord input: the triad on a key's degree of the open Key, written at the cursor in step entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/chord_input.h"
#include "field_fixture.h"
#include "model/names.h"

namespace kelvo::app {
namespace chord_input_test {

// Host stub for the chord input. stepEntry() answers from `entry`, so one test can move between
// writing and playing, and the two overrides only count their calls. `chords` is built from `key`,
// so `key` has to stay declared first.
struct ChordFixture : field_fixture::FieldFixture {
    KeyMenu key{*state};
    ChordInput chords{fields, key};
    bool entry = false;
    int fits = 0, follows = 0;
    bool stepEntry() const override { return entry; }
    void followOff() override { ++follows; }
    void fitInsertedNotes(int) override { ++fits; }
    std::vector<int> pitchesOn(int step) const {
        std::vector<int> out;
        // A velocity of 0 marks an empty slot. Sorting frees the comparison from the order in
        // which the slots were filled.
        for (const Note& n : stepAt(state->project, state->track, pattern(), step).notes)
            if (n.velocity) out.push_back(n.pitch);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(ChordInput, TriadsOnTheDegreesOfTheKey) {
    ChordFixture f;
    f.state->project.keyRoot = 1;  // Off
    EXPECT_EQ(f.chords.configuredChord(64), (std::array<int, 3>{64, 68, 71})) << "E4 major with the Key off";
    f.state->project.keyRoot = 2;   // C
    f.state->project.keyScale = 0;  // major
    EXPECT_EQ(f.chords.configuredChord(62), (std::array<int, 3>{62, 65, 69})) << "D4 F4 A4 in C major";
    // 61 is no degree of C major, so the chord falls back to root, +4 and +7: 61, 65, 68. Inside
    // the Key the third follows the scale, as in 62, 65, 69.
    EXPECT_EQ(f.chords.configuredChord(61), (std::array<int, 3>{61, 65, 68})) << "C#4 is outside: its major triad";
}

TEST(ChordInput, StepEntryWritesTheChordAndMovesTheCursorOn) {
    ChordFixture f;
    f.state->project.keyRoot = 2;
    f.state->project.keyScale = 0;
    f.chords.chordPanel = true;
    f.entry = true;
    f.state->editor.state.cursor = 2;
    EXPECT_TRUE(f.chords.chordKey(62));
    EXPECT_EQ(f.pitchesOn(2), (std::vector<int>{62, 65, 69}));
    EXPECT_EQ(f.state->editor.state.cursor, 3) << "0.75 Step rounds up to one Step";
    EXPECT_EQ(f.writeMoves, 1);
    EXPECT_EQ(f.fits, 1);
    // The three notes of a chord share one undo step.
    EXPECT_EQ(f.state->undoStack.size(), 1u);

    f.state->editor.state.cursor = 15;
    EXPECT_TRUE(f.chords.chordKey(60));
    EXPECT_EQ(f.pitchesOn(15), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(f.state->editor.state.cursor, 15) << "the last Step keeps the cursor";

    f.entry = false;
    EXPECT_TRUE(f.chords.chordKey(62)) << "played, not written";
    // Still the two written chords: the one just played left no undo step.
    EXPECT_EQ(f.state->undoStack.size(), 2u);
    // 125 is an F, whose triad 125, 129, 132 runs past 127. The whole key is refused, not just the
    // notes that do not fit.
    EXPECT_FALSE(f.chords.chordKey(125)) << "a chord above 127 drops the key";
}

TEST(ChordInput, SelectedChordsOnSeveralStepsAreReplaced) {
    ChordFixture f;
    f.state->project.keyRoot = 1;
    f.put(0, 0, 40);
    f.put(4, 0, 41);
    EXPECT_TRUE(f.chords.insertConfiguredChord(60));
    // The comparison covers the whole Step, so a note left over from before would fail it.
    EXPECT_EQ(f.pitchesOn(0), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(f.pitchesOn(4), (std::vector<int>{60, 64, 67}));
}

TEST(ChordInput, VoicingNotesAndDrums) {
    ChordFixture f;
    Track& t = f.state->project.tracks[f.state->track];
    const std::string name = nameText(t.name);
    t.voiceMode = 0;
    // Two voices are one short of a triad, which brings up the note; at three voices the text is
    // empty.
    t.polyphony = 2;
    EXPECT_EQ(f.chords.chordVoiceNote(),
              "POLY 2: " + name + " plays 2 of the chord's 3 notes · raise POLYPHONY to hear it whole");
    t.polyphony = 3;
    EXPECT_EQ(f.chords.chordVoiceNote(), "");
    t.voiceMode = 2;
    EXPECT_EQ(f.chords.chordVoiceNote(),
              "MONO: " + name + " plays one voice of each chord · VOICE MODE Poly plays it whole");

    f.use(field_fixture::kDrumTrack);
    // With the panel open, the refusals below can only come from the kind of Track.
    f.chords.chordPanel = true;
    EXPECT_FALSE(f.chords.chordInput());
    EXPECT_FALSE(f.chords.chordKey(60));
    EXPECT_FALSE(f.chords.insertConfiguredChord(60));
    EXPECT_EQ(f.lastHint(), "Drums play single hits · choose a melodic track for chords");
}

}  // namespace chord_input_test
}  // namespace kelvo::app
