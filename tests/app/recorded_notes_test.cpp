// Recorded-note intake: a burst is one undo step, notes wait out the user's drag in the order
// played, refused notes give one hint, and placed notes are highlighted unless motion is reduced.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/recorded_notes.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace recorded_notes_test {

// Drives a RecordedIntake against a real ControllerState, with a deque in place of the engine's
// queue. play() only appends to that deque; drain() then hands the intake a callback that pops one
// note per call, oldest first, and returns false once the deque is empty. Hints and fits come back
// through callbacks that capture this, so the fixture must stay where it was built.
struct IntakeFixture {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    RecordedIntake intake;
    std::deque<RecordedNote> engine;
    std::vector<std::string> hints;
    int fits = 0;
    IntakeFixture() {
        state->resetSelection();
        makeProject(state->project);
        // Kind and text share one string, so a single comparison covers both, as in "1 Note
        // capacity reached…".
        intake.rollHint = [this](const std::string& text, int kind) {
            hints.push_back(std::to_string(kind) + " " + text);
        };
        intake.fitInsertedNotes = [this] { ++fits; };
    }
    void play(int track, std::uint32_t step, int pitch) {
        RecordedNote n;
        n.track = std::uint8_t(track);
        n.step = step;
        n.note.pitch = std::uint8_t(pitch);
        n.note.velocity = 100;
        n.note.length = 256;
        engine.push_back(n);
    }
    void drain(bool reduceMotion = false) {
        intake.drain(
            *state,
            [this](RecordedNote& out) {
                if (engine.empty()) return false;
                out = engine.front();
                engine.pop_front();
                return true;
            },
            5.0, reduceMotion);
    }
};

TEST(RecordedIntake, ATwentyNoteTakeIsOneUndoStep) {
    IntakeFixture f;
    const auto before = std::make_unique<Project>(f.state->project);
    // Steps 0 to 19 hold one note each, and the pitches run 60 to 71 and begin again at 60 on step
    // 12, so no step fills up.
    for (int i = 0; i < 20; ++i) f.play(1, std::uint32_t(i), 60 + i % 12);
    f.drain();
    EXPECT_EQ(f.state->undoStack.size(), 1u);
    EXPECT_EQ(f.state->freshNotes.size(), 20u);
    EXPECT_TRUE(f.state->dirty);
    EXPECT_FALSE(f.state->gesture);
    EXPECT_NE(std::memcmp(before.get(), &f.state->project, sizeof(Project)), 0);
    f.state->projectUndo(false);
    // The comparison spans the whole struct, so Undo has to bring back every field, not just the
    // notes.
    EXPECT_EQ(std::memcmp(before.get(), &f.state->project, sizeof(Project)), 0) << "one Undo takes the whole take";
}

TEST(RecordedIntake, NotesWaitForTheDragAndKeepTheirOrder) {
    IntakeFixture f;
    f.state->beginEdit();
    f.play(2, 3, 60);
    // The second note lies on an earlier step than the first, so sorting by step would swap
    // pitches 60 and 62 below.
    f.play(2, 1, 62);
    f.drain();
    EXPECT_EQ(f.intake.waiting(), 2u);
    EXPECT_TRUE(f.state->freshNotes.empty());
    f.state->endEdit();
    f.drain();
    EXPECT_EQ(f.intake.waiting(), 0u);
    ASSERT_EQ(f.state->freshNotes.size(), 2u);
    EXPECT_EQ(f.state->freshNotes[0].note.note.pitch, 60);
    EXPECT_EQ(f.state->freshNotes[1].note.note.pitch, 62);
    // The drag changed nothing and leaves no step of its own; the one counted here belongs to the
    // two notes.
    EXPECT_EQ(f.state->undoStack.size(), 1u);
}

TEST(RecordedIntake, ReducedMotionHighlightsNothingAndForeignTracksAreDropped) {
    IntakeFixture f;
    f.play(16, 0, 60);
    f.drain();
    EXPECT_TRUE(f.state->undoStack.empty()) << "nothing placed, no undo step";
    f.play(2, 0, 60);
    f.drain(true);
    EXPECT_EQ(f.state->undoStack.size(), 1u);
    EXPECT_TRUE(f.state->freshNotes.empty());
}

TEST(RecordedIntake, AFullStepDropsTheRestWithOneHint) {
    IntakeFixture f;
    // Twelve different pitches on one step of one track: the step's capacity runs out, not a pitch
    // already taken.
    for (int i = 0; i < 12; ++i) f.play(1, 0, 40 + i);
    f.drain();
    EXPECT_EQ(f.hints, std::vector<std::string>{"1 Note capacity reached · record on another track"});
    // Fewer than 12 rather than an exact number, so the test does not depend on how many notes a
    // step holds.
    EXPECT_LT(f.state->freshNotes.size(), 12u);
    EXPECT_EQ(f.state->undoStack.size(), 1u);
}

TEST(RecordedIntake, WithoutAnEngineNothingHappens) {
    IntakeFixture f;
    // An empty source: drain has to return without calling it.
    f.intake.drain(*f.state, {}, 1.0, false);
    EXPECT_TRUE(f.state->undoStack.empty());
}

}  // namespace recorded_notes_test
}  // namespace kelvo::app
