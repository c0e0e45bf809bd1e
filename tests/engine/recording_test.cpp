// Recording of played keys into the recorded-note ring: nearest Step, length, limits, drops.
#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine_harness.h"

namespace kelvo {
namespace recording_test {

using test::latest;
using test::Renderer;

// Checks how keys played into a running engine come back as recorded notes. The tests queue
// commands (play, record, key down, key up), render frames so the engine acts on them, then empty
// the recorded-note ring and compare what was written. Rendered frames are the only clock, so the
// order of render and command calls decides which step a key falls on. At 48000 Hz a step is 6000
// frames, an eighth of a second, and note lengths count 256 to a step.
constexpr int kStepFrames = 6000;

// The engine must stay declared before render: members are built in declaration order, and render
// is built from *engine.
struct RecordingTest : ::testing::Test {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(48000);
    Renderer render{*engine, 100};
    // A failed ASSERT here leaves only this helper, not the test that called it.
    void start(std::unique_ptr<Project> song) {
        ASSERT_TRUE(engine->submitProject(*song));
        engine->setRecording(true);
        engine->setPlaying(true);
    }
    // Takes the notes out of the ring, so a second call returns only what was recorded since the
    // first.
    std::vector<RecordedNote> drainRecorded() {
        std::vector<RecordedNote> notes;
        RecordedNote r;
        while (engine->pollRecorded(r)) notes.push_back(r);
        return notes;
    }
};

TEST_F(RecordingTest, AKeyHeldThreePointTwoStepsRecords819) {
    start(test::songOf(64));
    render.frames(2 * kStepFrames + 100);
    engine->noteOn(0, 60, 100);
    // The key goes up at frame 31200. Its length runs from the start of step 2 (frame 12000), not
    // from the press at 12100: 19200 / 6000 = 3.2 steps, and 3.2 * 256 = 819.2 is cut to 819.
    render.frames(31200 - (2 * kStepFrames + 100));
    EXPECT_TRUE(drainRecorded().empty()) << "nothing until the key goes up";
    engine->noteOff(0, 60);
    render.drain();
    const auto notes = drainRecorded();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].track, 0);
    EXPECT_EQ(notes[0].step, 2u);
    EXPECT_EQ(notes[0].note.pitch, 60);
    EXPECT_EQ(notes[0].note.velocity, 100);
    EXPECT_EQ(notes[0].note.length, 819);
    EXPECT_EQ(notes[0].note.nudge, 0);
    EXPECT_EQ(notes[0].note.flags, 0);
}

TEST_F(RecordingTest, ALateKeyLandsOnTheNextStepAndTheLengthStopsAtThePatternEnd) {
    start(test::songOf(64));
    render.frames(13 * kStepFrames + kStepFrames * 3 / 4);  // three quarters into step 13
    engine->noteOn(0, 62, 90);
    // The key is held from step 13.75 to 19.75. From step 14 that would be 5.75 steps, or 1472,
    // but only two steps remain before step 16, hence 512.
    render.frames(6 * kStepFrames);
    engine->noteOff(0, 62);
    render.drain();
    const auto notes = drainRecorded();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].step, 14u) << "rounded up to the next step";
    EXPECT_EQ(notes[0].note.length, 2 * 256) << "at most to the end of the 16-Step Pattern pass";
}

TEST_F(RecordingTest, DrumHitsAreWrittenAtOnce) {
    auto song = test::songOf(64);
    song->tracks[1].kind = std::uint8_t(TrackKind::DRUMS);
    start(std::move(song));
    render.frames(5 * kStepFrames + 10);
    // No noteOff follows: a drum hit gets the fixed length 192, three quarters of a step, as soon
    // as it is pressed.
    engine->noteOn(1, 3, 127);
    render.drain();
    const auto notes = drainRecorded();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].track, 1);
    EXPECT_EQ(notes[0].step, 5u);
    EXPECT_EQ(notes[0].note.pitch, 3);
    EXPECT_EQ(notes[0].note.length, 192);
}

TEST_F(RecordingTest, SwitchingOffOrStoppingClosesOpenKeys) {
    start(test::songOf(64));
    render.frames(kStepFrames + 10);
    engine->noteOn(0, 60, 100);
    engine->noteOn(0, 64, 100);
    render.frames(kStepFrames);
    engine->setRecording(false);
    render.drain();
    EXPECT_EQ(drainRecorded().size(), 2u);
    // Both keys were already written when recording went off, so this late release must not write
    // pitch 60 again.
    engine->noteOff(0, 60);
    render.drain();
    EXPECT_TRUE(drainRecorded().empty()) << "closed once only";

    engine->setRecording(true);
    engine->noteOn(0, 67, 100);
    render.frames(kStepFrames);
    engine->stopPlayback();
    render.drain();
    EXPECT_EQ(drainRecorded().size(), 1u);
}

// The record lists the keys held while recording; switching recording off closes them, so the
// record, which then skips the slots, lists none either way.
TEST_F(RecordingTest, HeldKeysAreListedUntilRecordingStops) {
    start(test::songOf(64));
    render.frames(kStepFrames + 10);
    engine->noteOn(0, 60, 100);
    engine->noteOn(3, 64, 100);
    render.frames(kStepFrames);
    auto t = std::make_unique<Telemetry>();
    ASSERT_TRUE(engine->readTelemetry(*t));
    ASSERT_EQ(t->heldCount, 2);
    EXPECT_EQ(t->held[0].pitch, 60);
    EXPECT_EQ(t->held[1].track, 3);
    engine->setRecording(false);
    render.frames(kStepFrames);
    ASSERT_TRUE(engine->readTelemetry(*t));
    EXPECT_EQ(t->heldCount, 0);
    for (const auto& track : engine->state().recordSlots)
        for (const RecordSlot& slot : track) EXPECT_FALSE(slot.open) << "every slot closed";
}

TEST_F(RecordingTest, NothingIsRecordedWhileStoppedOrCountingIn) {
    ASSERT_TRUE(engine->submitProject(*test::songOf(64)));
    engine->setRecording(true);
    engine->noteOn(0, 60, 100);
    engine->noteOff(0, 60);
    render.frames(100);
    EXPECT_TRUE(drainRecorded().empty());
    engine->setCountIn(true);
    engine->setPlaying(true);
    render.frames(100);
    engine->noteOn(0, 60, 100);
    // The key goes down and up within about one step of the start, so the test relies on the
    // count-in lasting longer than that.
    render.frames(kStepFrames);
    engine->noteOff(0, 60);
    render.drain();
    EXPECT_TRUE(drainRecorded().empty());
}

TEST_F(RecordingTest, AFullRingCountsTheDroppedNote) {
    auto song = test::songOf(64);
    song->tracks[0].kind = std::uint8_t(TrackKind::DRUMS);
    start(std::move(song));
    render.frames(10);
    // Nothing polls the ring during the bursts, so 513 hits meet room for 512 and exactly one is
    // dropped. The drain after each burst has the engine take those commands before more are
    // queued.
    for (int burst : {256, 256, 1}) {
        for (int i = 0; i < burst; ++i) engine->noteOn(0, i % 8, 100);
        render.drain();
    }
    EXPECT_EQ(latest(*engine).droppedCommands, 1u);
    EXPECT_EQ(drainRecorded().size(), 512u);
}

}  // namespace recording_test
}  // namespace kelvo
