// The sequencer: Notes at a Song step, the mono filter, Chance, humanize, Accent, nudge, ratchets and
// the pending-note table.
#include "engine/sequencer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine_harness.h"

namespace kelvo {
namespace sequencer_test {

using test::noteOf;
using test::Renderer;

// At the fixture's 48000 Hz this is 0.125 s a step, or 60 / 120 / 4, so the frame counts below
// hold only for a Song at 120 bpm.
constexpr int kStepFrames = 6000;

struct SequencerTest : ::testing::Test {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(48000);
    // Bound to *engine, so it must stay declared after it: members are initialised in declaration
    // order.
    Renderer render{*engine, 100};
    EngineState& s() { return engine->state(); }
    PendingNotes& pending() { return engine->state().pending; }
    // A failed ASSERT returns from this helper alone; the calling test runs on with the Project it
    // had before.
    void submit(const Project& p) {
        ASSERT_TRUE(engine->submitProject(p));
        render.drain();
    }
    // A 64-step Song whose track 0 plays one 16-step Pattern with `note` at Pattern step `step`.
    void songWith(const Note& note, int step, float humanize = 0) {
        auto song = test::songOf(64);
        // The numbers are track, Pattern, step and Note slot, in that order.
        ASSERT_TRUE(setNote(*song, 0, 0, step, 0, note));
        song->humanize = humanize;
        submit(*song);
    }
};

// Pins exact outputs, so a changed shift or multiplier shows here. 0 maps to 0 because xor-shifts
// and multiplications cannot leave it.
TEST(Lowbias32, KnownValues) {
    EXPECT_EQ(lowbias32(0), 0u);
    EXPECT_EQ(lowbias32(1), 1753845952u);
    EXPECT_EQ(lowbias32(12345), 2435775735u);
}

// The run's search for the first frame a waiting note falls due by agrees with asking frame by
// frame: free entries are passed over, a NaN time is due at once, times at the slack's edge.
TEST_F(SequencerTest, FirstNoteDueIsTheFirstFrameNotesDueByHolds) {
    std::array<double, 32> position{};
    // Frames stand 1/48 step apart, far wider than the slack of about 1e-9 under test. Index 0 is
    // never asked about, as both searches start at frame 1.
    for (int k = 1; k < 32; ++k) position[std::size_t(k)] = 3.0 + k / 48.0;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Entry {
        int slot;
        double time;
        bool inUse;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::uint32_t end;
    };
    // Time 3 + 10.5/48 lies between frames 10 and 11, so the answer is 11. Past 3 + 20/48, 0.5e-9
    // is still due on frame 20 while 2e-9 waits for 21. An answer equal to `end` means that
    // nothing falls due: the short run ends at 4, before its note at frame 6.
    const std::vector<Case> cases = {
        {"none", {}, 32},
        {"a free entry only", {{0, 2.0, false}}, 32},
        {"due before the run", {{3, 2.5, true}}, 32},
        {"inside", {{7, 3.0 + 10.5 / 48, true}}, 32},
        {"on a frame", {{1, 3.0 + 4.0 / 48, true}}, 32},
        {"just inside the slack", {{0, 3.0 + 20.0 / 48 + 0.5e-9, true}}, 32},
        {"just past the slack", {{0, 3.0 + 20.0 / 48 + 2e-9, true}}, 32},
        {"after the run", {{200, 5.0, true}}, 32},
        {"the earliest of three", {{4, 3.0 + 30.0 / 48, true}, {9, 3.0 + 8.0 / 48, true}, {255, 4.0, true}}, 32},
        {"a free entry earlier than a waiting one", {{2, 1.0, false}, {5, 3.0 + 14.0 / 48, true}}, 32},
        {"a NaN time", {{6, 4.5, true}, {8, nan, true}}, 32},
        {"an endless time", {{0, kInf, true}}, 32},
        {"a time long past", {{0, -kInf, true}}, 32},
        {"a short run", {{0, 3.0 + 6.0 / 48, true}}, 4},
        {"a run of one frame", {{0, 1.0, true}}, 1},
    };
    for (const Case& c : cases) {
        pending() = PendingNotes{};
        for (const Entry& e : c.entries) {
            pending().entries[std::size_t(e.slot)].time = e.time;
            pending().entries[std::size_t(e.slot)].inUse = e.inUse ? 1 : 0;
            // Writing entries by hand bypasses the scheduler, so count has to be kept equal to the
            // number of entries in use. A free entry keeps its time but is not counted.
            pending().count += e.inUse ? 1 : 0;
        }
        std::uint32_t expected = c.end;
        for (std::uint32_t k = 1; k < c.end; ++k) {
            if (notesDueBy(s(), position[k])) {
                expected = k;
                break;
            }
        }
        EXPECT_EQ(firstNoteDue(s(), position.data(), c.end), expected) << c.name;
    }
    pending() = PendingNotes{};
}

TEST_F(SequencerTest, NotesAtStepFollowClipsOffsetsAndPatternWrap) {
    auto song = std::make_unique<Project>();
    const int id = addPattern(*song, 0, 4);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(setNote(*song, 0, id, 2, 3, noteOf(67, 90)));
    ASSERT_TRUE(setNote(*song, 0, id, 2, 1, noteOf(62, 80)));
    Clip first{};
    first.track = 0;
    first.repeats = 1;
    first.pattern = std::uint16_t(id);
    first.start = 8;
    first.length = 16;
    first.offset = 1;
    ASSERT_TRUE(addClip(*song, first));
    Clip second = first;
    second.start = 30;
    second.length = 4;
    second.offset = 0;
    ASSERT_TRUE(addClip(*song, second));
    submit(*song);

    struct Case {
        std::int64_t step;
        bool any;
    };
    // The first Clip covers steps 8 to 23 and plays Pattern step (step - 8 + 1) % 4, so 9 and 13
    // both reach step 2, where the Notes are. Step 29 would reach it too, (29 - 8 + 1) % 4 = 2,
    // but lies in the gap between the Clips. In the second Clip, 32 - 30 = 2; 34 is just past its
    // end.
    for (const Case c : {Case{-1, false}, Case{7, false}, Case{9, true}, Case{13, true}, Case{10, false},
                         Case{23, false}, Case{24, false}, Case{29, false}, Case{32, true}, Case{34, false}}) {
        std::array<Note, kSlotsPerStep> slots;
        // Filled with a stale Note first, so a slot that the call fails to overwrite shows up in
        // the checks of slot 0.
        slots.fill(noteOf(1, 1));
        EXPECT_EQ(notesAtStep(s(), 0, c.step, slots), c.any) << c.step;
        if (!c.any) continue;
        EXPECT_EQ(slots[3].pitch, 67);
        EXPECT_EQ(slots[1].pitch, 62);
        EXPECT_EQ(slots[0].velocity, 0) << "the other slots are empty";
        EXPECT_EQ(slots[0].pitch, 60);
        EXPECT_EQ(slots[0].length, 192);
    }
    std::array<Note, kSlotsPerStep> slots;
    EXPECT_FALSE(notesAtStep(s(), 1, 9, slots)) << "another track's Clips";
}

TEST_F(SequencerTest, MonoTracksLetOnlyTheLowestNoteThrough) {
    auto song = std::make_unique<Project>();
    std::array<Note, kSlotsPerStep> slots{};
    slots[0] = noteOf(64, 100);
    slots[2] = noteOf(60, 100);
    slots[5] = noteOf(60, 100);
    slots[6] = noteOf(67, 100);
    for (int mode : {1, 2}) {
        song->tracks[0].voiceMode = std::uint8_t(mode);
        // Slots 2 and 5 tie on the lowest pitch, 60, and the lower slot wins, so exactly one Note
        // passes.
        for (int m : {0, 2, 5, 6}) EXPECT_EQ(monoPasses(*song, 0, slots, m), m == 2) << mode << " " << m;
    }
    for (int mode : {0, 3}) {
        song->tracks[0].voiceMode = std::uint8_t(mode);
        for (int m : {0, 2, 5, 6}) EXPECT_TRUE(monoPasses(*song, 0, slots, m));
    }
    song->tracks[0].voiceMode = 1;
    song->tracks[0].kind = std::uint8_t(TrackKind::DRUMS);
    // voiceMode is still 1 and slot 6 holds the highest pitch, so only the track's kind lets it
    // through.
    EXPECT_TRUE(monoPasses(*song, 0, slots, 6)) << "Drums tracks have no mono filter";
}

// Nudge counts in 1/128 step: -64 moves the Note from step 4 to 3.5. It must therefore be
// scheduled during step 3.
TEST_F(SequencerTest, NegativeNudgePlaysEarlyFromTheLookAheadButOnTimeOnAFirstStep) {
    songWith(noteOf(60, 100, -64), 4);
    engine->playFrom(0);
    render.frames(kStepFrames * 3);
    EXPECT_EQ(pending().count, 0);
    render.frames(1);  // step 3 looks ahead to step 4
    ASSERT_EQ(pending().count, 1);
    EXPECT_DOUBLE_EQ(pending().entries[0].time, 3.5);
    // Stops 9 frames short of the half step, then the next 20 frames cross it.
    render.frames(kStepFrames / 2 - 10);
    EXPECT_EQ(pending().count, 1);
    render.frames(20);
    EXPECT_EQ(pending().count, 0) << "fired half a step before step 4";
    render.frames(kStepFrames);
    EXPECT_EQ(s().transport.step, 4);
    EXPECT_EQ(pending().count, 0) << "step 4 itself does not play it again";

    engine->playFrom(4);
    render.frames(1);
    // No earlier step of this run could look ahead to the Note, so it skips the table.
    EXPECT_EQ(pending().count, 0) << "on the first step of a run it plays on time";
}

TEST_F(SequencerTest, RatchetOfThreeHits) {
    // The ratchet field starts at bit 2 and holds the hits less one, so 2 means three hits. Each
    // lasts 59, a little under an even third of 192, which is 64.
    songWith(noteOf(60, 100, 0, 2 << 2, 192), 0);
    engine->playFrom(0);
    render.frames(1);
    ASSERT_EQ(pending().count, 2) << "the first hit plays at once";
    EXPECT_NEAR(pending().entries[0].time, 1.0 / 3, 1e-12);
    EXPECT_NEAR(pending().entries[1].time, 2.0 / 3, 1e-12);
    EXPECT_EQ(pending().entries[0].note.length, 59);
    EXPECT_EQ(pending().entries[1].note.length, 59);
    render.frames(kStepFrames / 3 + 1);
    EXPECT_EQ(pending().count, 1);
    render.frames(kStepFrames / 3 + 1);
    EXPECT_EQ(pending().count, 0);
}

TEST_F(SequencerTest, AccentAddsTwentyUpTo127) {
    for (const auto& [velocity, accented] : {std::pair{120, 127}, std::pair{100, 120}, std::pair{1, 21}}) {
        // A small nudge sends the Note through the pending table, where its velocity shows.
        auto song = test::songOf(64);
        // 120 + 20 would be 140 and is held at 127. The nudge of 16 gives the time 16 / 128 =
        // 0.125.
        ASSERT_TRUE(setNote(*song, 0, 0, 0, 0, noteOf(60, velocity, 16, 2)));
        submit(*song);
        engine->playFrom(0);
        render.frames(1);
        ASSERT_EQ(pending().count, 1);
        EXPECT_EQ(pending().entries[0].note.velocity, accented) << velocity;
        EXPECT_EQ(pending().entries[0].note.flags, 2) << "flags go on with the Note";
        EXPECT_DOUBLE_EQ(pending().entries[0].time, 16 / 128.0);
        engine->stopPlayback();
        render.drain();
        EXPECT_EQ(pending().count, 0) << "a stop empties the table";
    }
}

TEST_F(SequencerTest, ChanceIsDrawnFromTheStepCountAndRepeatsOnReplay) {
    songWith(noteOf(60, 100), 0);
    // The late nudge puts each Note that passes its Chance into the table, so a rise in count
    // tells that it played.
    const Note note = noteOf(60, 100, 64, 8 << 4);  // Chance 8/16, nudged half a step
    auto draw = [&] {
        std::string played;
        for (std::uint64_t k = 0; k < 32; ++k) {
            s().transport.stepCount = k;
            s().transport.stepPhase = 0;
            const int before = pending().count;
            scheduleNote(s(), 0, 0, note, double(k));
            played += pending().count > before ? '1' : '0';
        }
        // Frees the table between draws, so that the second starts from the same state as the
        // first.
        for (auto& e : pending().entries) e.inUse = 0;
        pending().count = 0;
        return played;
    };
    const std::string first = draw();
    // 13 of the 32 steps play. The exact pattern is pinned, so a change to the draw or to what
    // feeds it fails here even if the odds stay the same.
    EXPECT_EQ(first, "01010000010110011000011011001010");
    EXPECT_EQ(draw(), first);
}

TEST_F(SequencerTest, HumanizeOnlyDelaysAndKeepsVelocityInRange) {
    songWith(noteOf(60, 100), 0, 1.0f);
    // 8 slots by 20 steps make at most 160 entries, which the table can hold, so none is lost.
    for (int slot = 0; slot < 8; ++slot) {
        for (std::uint64_t k = 0; k < 20; ++k) {
            s().transport.stepCount = k;
            s().transport.stepPhase = 0;
            scheduleNote(s(), 3, slot, noteOf(60, 127), double(k));
        }
    }
    int delayed = 0;
    for (const auto& e : pending().entries) {
        if (!e.inUse) continue;
        // Each base time is a whole step, so the fraction is the delay. A Note moved early would
        // show a fraction near 1 and fail the upper bound.
        const double offset = e.time - std::floor(e.time);
        EXPECT_GE(offset, 0.0);
        EXPECT_LE(offset, 0.06 + 1e-12);
        EXPECT_GE(e.note.velocity, 120);
        EXPECT_LE(e.note.velocity, 127);
        delayed += offset > 0;
    }
    EXPECT_GT(delayed, 0);
}

TEST_F(SequencerTest, AFullTableLosesTheHitSilently) {
    songWith(noteOf(60, 100), 0);
    s().transport.stepCount = 0;
    // Nudge 32 sets each hit at 0.25, so they all wait; the last five find no free entry and are
    // dropped.
    for (int i = 0; i < PendingNotes::kCapacity + 5; ++i) scheduleNote(s(), 0, 0, noteOf(60, 100, 32), 0);
    EXPECT_EQ(pending().count, PendingNotes::kCapacity);
    s().transport.stepCount = 1;
    // With the step count at 1 every entry is past its time, and a single call must empty the
    // whole table.
    fireDueNotes(s());
    EXPECT_EQ(pending().count, 0);
}

}  // namespace sequencer_test
}  // namespace kelvo
