// The posting side of the Engine: argument checks, a full ring, Project, audition and sample slots.
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/engine_state.h"
#include "engine_harness.h"
#include "model/targets.h"

namespace kelvo {
namespace engine_commands_test {

using test::latest;
using test::Renderer;

// Takes a command straight off the ring in place of a render, so a test can read the arguments as
// posted, after the checks and clamping. Nothing is applied to the Engine.
Command popCommand(Engine& engine) {
    Command c;
    // 255 is none of the types the callers compare with, so a Command that pop leaves unfilled
    // fails their check instead of being read uninitialized.
    c.type = 255;
    engine.state().commands.pop(c);
    return c;
}

// A stop must work even when its command finds no room. The post then leaves flag bits outside the
// ring, and the next render acts on them and clears them, so the transport ends parked at Step 0
// while the loss stays counted.
TEST(EngineCommands, FullRingDropsAndCountsAndADroppedStopStillStops) {
    auto engine = std::make_unique<Engine>(48000);
    Renderer render(*engine);
    engine->setPlaying(true);
    // A Step lasts 6000 frames here, so 18000 frames fill Steps 0 to 2 and the one extra frame is
    // the first of Step 3.
    render.frames(6000 * 3 + 1);
    const Telemetry playing = latest(*engine);
    ASSERT_TRUE(playing.playing);
    ASSERT_EQ(playing.step, 3);

    // No render runs during this loop, so nothing leaves the ring and the 256 posts fill it
    // exactly.
    for (int i = 0; i < 256; ++i) engine->setMetronome(i % 2 == 0);
    EXPECT_EQ(engine->state().commands.size(), 256u);
    engine->stopPlayback();  // the 257th
    EXPECT_EQ(engine->state().droppedCommands.load(), 1u);
    EXPECT_EQ(engine->state().flags.load(), kFlagAllNotesOff | kFlagStop);
    // The ring holds nothing but metronome commands, so only the flags can stop the transport in
    // this render.
    render.drain();
    const Telemetry t = latest(*engine);
    EXPECT_FALSE(t.playing);
    EXPECT_TRUE(t.parked);
    EXPECT_EQ(t.step, 0);
    EXPECT_EQ(t.droppedCommands, 1u);
    EXPECT_EQ(engine->state().flags.load(), 0);
}

// What a lost command leaves behind depends on the harm its loss could do. A lost note off could
// leave a note hanging, so it asks for all notes off; a lost pause or stop asks for the stop as
// well; a lost note on, metronome or loop change sets no flag and is merely counted.
TEST(EngineCommands, RingFullRulesSetTheFlagsEachOperationGives) {
    struct Case {
        const char* name;
        void (*post)(Engine&);
        // The whole flag word expected after the drop. It is compared for equality, so a bit too
        // many fails as well as a missing one.
        std::int32_t flags;
    };
    const Case cases[] = {
        {"play", [](Engine& e) { e.setPlaying(true); }, kFlagAllNotesOff},
        {"pause", [](Engine& e) { e.setPlaying(false); }, kFlagAllNotesOff | kFlagStop},
        {"stop", [](Engine& e) { e.stopPlayback(); }, kFlagAllNotesOff | kFlagStop},
        {"note off", [](Engine& e) { e.noteOff(2, 60); }, kFlagAllNotesOff},
        {"note on of velocity 0", [](Engine& e) { e.noteOn(2, 60, 0); }, kFlagAllNotesOff},
        {"note on", [](Engine& e) { e.noteOn(2, 60, 90); }, 0},
        {"metronome", [](Engine& e) { e.setMetronome(true); }, 0},
        {"loop",
         [](Engine& e) {
             e.setLoop({true, 0, 16});
         },
         0},
    };
    for (const Case& c : cases) {
        // A new Engine for each case starts with no flags and no drops, so both readings belong to
        // the one post under test.
        auto engine = std::make_unique<Engine>(48000);
        for (int i = 0; i < 256; ++i) engine->setTick(true);
        c.post(*engine);
        EXPECT_EQ(engine->state().droppedCommands.load(), 1u) << c.name;
        EXPECT_EQ(engine->state().flags.load(), c.flags) << c.name;
    }
    auto engine = std::make_unique<Engine>(48000);
    for (int i = 0; i < 256; ++i) engine->setTick(true);
    // These two report the drop to their caller as well as counting it. The touch arguments are
    // valid, so false can only mean the full ring.
    EXPECT_FALSE(engine->setTouch(0, 5, 0.5f, true));
    EXPECT_FALSE(engine->setAutomationPlayback(false));
    EXPECT_EQ(engine->state().droppedCommands.load(), 2u);
}

// A ring of 256 holds 256: of 300 posts between two renders 256 are applied and the 44 that found
// the ring full are counted and never applied later.
TEST(EngineCommands, ThreeHundredPostsBetweenRendersApply256AndCountTheRest) {
    auto engine = std::make_unique<Engine>(48000);
    Renderer render(*engine);
    EngineState& s = engine->state();
    // 255 times false, then true as the 256th, then 44 more false make the 300. If even one of the
    // dropped posts were applied, tick would end up false.
    for (int i = 0; i < 255; ++i) engine->setTick(false);
    engine->setTick(true);
    for (int i = 0; i < 44; ++i) engine->setTick(false);
    EXPECT_EQ(s.droppedCommands.load(), 44u);
    render.drain();
    EXPECT_EQ(s.commands.size(), 0u);
    EXPECT_TRUE(s.transport.tick) << "the last accepted command wins; dropped ones never arrive";
    EXPECT_EQ(latest(*engine).droppedCommands, 44u);
    // A second render would bring in any post that had been held back for later.
    render.drain();
    EXPECT_TRUE(s.transport.tick);
}

// Velocity, loop bounds, start position and count-in length are clamped into range, while a bad
// track, pitch, sample slot or paused position posts nothing.
TEST(EngineCommands, NoteArgumentsAreCheckedAndClamped) {
    auto engine = std::make_unique<Engine>(48000);
    // Velocity 0 turns into a note off: type 8 instead of 7, with the track in a and the pitch in
    // b.
    engine->noteOn(3, 64, 0);
    Command c = popCommand(*engine);
    EXPECT_EQ(c.type, 8);
    EXPECT_EQ(c.a, 3);
    EXPECT_EQ(c.b, 64);
    engine->noteOn(3, 64, 300);
    c = popCommand(*engine);
    EXPECT_EQ(c.type, 7);
    EXPECT_EQ(c.c, 127);
    // Every command posted so far has been popped, so the size of 0 checked below proves that none
    // of these eight calls reached the ring.
    engine->noteOn(16, 60, 100);
    engine->noteOn(0, 128, 100);
    engine->noteOn(-1, 60, 100);
    engine->noteOff(0, -1);
    engine->retireSample(17);
    engine->restorePausedTransport(std::numeric_limits<double>::quiet_NaN());
    engine->restorePausedTransport(-1);
    // One past the last accepted position. playFrom clamps such a value to 1048575, but restoring
    // a paused transport refuses it.
    engine->restorePausedTransport(1048576);
    EXPECT_EQ(engine->state().commands.size(), 0u);

    // A loop end may be 1048576, one more than the highest start position, because both bounds are
    // clamped separately: -5 becomes 0 and 2000000 becomes 1048576.
    engine->setLoop({true, -5, 2000000});
    c = popCommand(*engine);
    EXPECT_EQ(c.type, 13);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.c, 1048576);
    engine->playFrom(5000000);
    EXPECT_EQ(popCommand(*engine).a, 1048575);
    engine->countIn(99, false);
    c = popCommand(*engine);
    EXPECT_EQ(c.a, 64);
    EXPECT_EQ(c.b, 1) << "silent = not click";
}

// Owners 0 to 15 are tracks and 16 to 18 are the other accepted owners; 19 and -1 are refused. The
// two groups accept different targets: 100 fits owner 17, while 63 and 162 are refused for owner
// 16.
TEST(EngineCommands, TouchArgumentChecks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int owner, target;
        float value;
        bool posted;
    };
    // A track's value must lie in 0 to 1, which rules out NaN; -0.0f passes because it compares
    // equal to 0. For owners 16 to 18 the value is not checked at posting, so 7, -3 and NaN still
    // go through.
    const Case cases[] = {
        {0, 5, 0.5f, true},     {15, 45, 1.0f, true}, {0, 0, -0.0f, true},   {2, 176, 0, true},
        {2, 191, 1, true},      {0, 5, 1.5f, false},  {0, 5, nan, false},    {0, 5, -0.1f, false},
        {0, 50, 0.5f, false},   {0, 46, 0.5f, false}, {0, 192, 0.5f, false}, {17, 100, 7.0f, true},
        {18, 64, -3.0f, true},  {16, 161, nan, true}, {16, 63, 0.5f, false}, {16, 162, 0.5f, false},
        {19, 100, 0.5f, false}, {-1, 5, 0.5f, false},
    };
    for (const Case& c : cases) {
        auto engine = std::make_unique<Engine>(48000);
        EXPECT_EQ(engine->setTouch(c.owner, c.target, c.value, true), c.posted)
            << c.owner << " " << c.target << " " << c.value;
        // The return value and the ring must agree: a refused touch leaves no command behind.
        EXPECT_EQ(engine->state().commands.size(), c.posted ? 1u : 0u);
    }
}

TEST(EngineCommands, TouchesReachTheirOwnersAndReleaseToNaN) {
    auto engine = std::make_unique<Engine>(48000);
    Renderer render(*engine);
    // Touches are posted as normalized values from 0 to 1. The render converts them to the
    // target's own unit where it has one before storing them.
    engine->setTouch(3, 7, 0.25f, true);
    engine->setTouch(3, 11, 0.75f, true);
    engine->setTouch(3, 2, 0.75f, true);
    engine->setTouch(17, 100, 0.75f, true);
    render.drain();
    const Touches& touches = engine->state().touches;
    // Both pointers are dereferenced below, so a missing target has to end the test here.
    ASSERT_NE(automation::targetInfo(7), nullptr);
    ASSERT_NE(automation::targetInfo(100), nullptr);
    EXPECT_FLOAT_EQ(touches.track[3][7], param::fromNormalized(*automation::targetInfo(7), 0.25f))
        << "in the target's unit";
    // Worked out, -24 + 0.75 * 48 = 12.
    EXPECT_FLOAT_EQ(touches.track[3][11], 12.0f) << "PITCH: +-24 semitones";
    EXPECT_FLOAT_EQ(touches.track[3][2], 0.75f) << "engine controls stay normalized";
    // The mask has one bit per target, here bit 7 for target 7.
    EXPECT_TRUE(touches.trackMask[3] & (1ull << 7));
    // Bus touches are stored from target 64 upwards, so target 100 sits at index 36.
    EXPECT_FLOAT_EQ(touches.bus[100 - 64], param::fromNormalized(*automation::targetInfo(100), 0.75f));
    // The value passed with a release is not stored. NaN marks an untouched target, which keeps 0
    // usable as a real touch value.
    engine->setTouch(3, 7, 0, false);
    engine->setTouch(17, 100, 0, false);
    engine->setTouch(3, 176, 0.5f, true);  // Macro 0 of a track without Macros
    render.drain();
    EXPECT_TRUE(std::isnan(touches.track[3][7]));
    EXPECT_TRUE(std::isnan(touches.bus[100 - 64]));
    EXPECT_TRUE(std::isnan(touches.macro[3][0]));
}

// A submission claims a free slot and posts a command; the render switches to it and frees the
// slot it leaves. READY covers both the playing slot and those waiting, so only activeSlot tells
// which one plays.
TEST(EngineProjects, SubmissionsTakeSlotsInOrderAndTheNewestPlays) {
    auto engine = std::make_unique<Engine>(48000);
    Renderer render(*engine);
    EngineState& s = engine->state();
    ASSERT_EQ(s.activeSlot, 0);
    ASSERT_EQ(s.slotState[0].load(), ProjectSlotState::READY);

    // Tempo and length differ in all three Projects, so the checks after the render show which one
    // was taken.
    auto a = test::songOf(32);
    a->bpm = 100;
    auto b = test::songOf(48);
    b->bpm = 110;
    auto c = test::songOf(64);
    c->bpm = 130;
    ASSERT_TRUE(engine->submitProject(*a));
    ASSERT_TRUE(engine->submitProject(*b));
    ASSERT_TRUE(engine->submitProject(*c));
    EXPECT_EQ(s.slotState[1].load(), ProjectSlotState::READY);
    EXPECT_EQ(s.slotState[2].load(), ProjectSlotState::READY);
    EXPECT_EQ(s.slotState[3].load(), ProjectSlotState::READY);
    EXPECT_FALSE(engine->submitProject(*a)) << "no free slot while three wait behind the active one";
    EXPECT_EQ(s.activeSlot, 0) << "nothing changes before a render";

    // One render works through all three submissions. Slots 1 and 2 are passed over and freed
    // along with slot 0, and slot 3 stays active.
    render.drain();
    EXPECT_EQ(s.activeSlot, 3);
    EXPECT_FLOAT_EQ(s.project().bpm, 130);
    EXPECT_EQ(s.song().songEnd, 64);
    EXPECT_EQ(latest(*engine).songSteps, 64);
    EXPECT_EQ(s.slotState[0].load(), ProjectSlotState::FREE);
    EXPECT_EQ(s.slotState[1].load(), ProjectSlotState::FREE);
    EXPECT_EQ(s.slotState[2].load(), ProjectSlotState::FREE);
    EXPECT_EQ(s.slotState[3].load(), ProjectSlotState::READY);

    ASSERT_TRUE(engine->submitProject(*a)) << "freed slots take submissions again";
    EXPECT_EQ(s.slotState[0].load(), ProjectSlotState::READY);
    render.drain();
    EXPECT_EQ(s.activeSlot, 0);
    EXPECT_EQ(s.slotState[3].load(), ProjectSlotState::FREE);
}

// A failed submission must leave no trace. If a claimed slot stayed taken after a full ring, a few
// failures would use up all the slots and block every later submission.
TEST(EngineProjects, InvalidProjectOrFullRingChangesNothing) {
    auto engine = std::make_unique<Engine>(48000);
    EngineState& s = engine->state();
    auto bad = std::make_unique<Project>();
    bad->bpm = 1000;
    EXPECT_FALSE(engine->submitProject(*bad));
    EXPECT_EQ(s.commands.size(), 0u);
    // The loop starts at 1 because slot 0 holds the Project the Engine starts with.
    for (int i = 1; i < kProjectSlots; ++i) EXPECT_EQ(s.slotState[i].load(), ProjectSlotState::FREE);

    for (int i = 0; i < 256; ++i) engine->setTick(true);
    auto good = test::songOf(16);
    EXPECT_FALSE(engine->submitProject(*good));
    EXPECT_EQ(s.droppedCommands.load(), 1u);
    for (int i = 1; i < kProjectSlots; ++i)
        EXPECT_EQ(s.slotState[i].load(), ProjectSlotState::FREE) << "the claimed slot is given back";
}

TEST(EngineAuditions, RefusalsSlotsAndTheHandOver) {
    auto engine = std::make_unique<Engine>(48000);
    Renderer render(*engine);
    EngineState& s = engine->state();
    Engine::Audition phrase{};
    phrase.track = 16;
    phrase.count = 1;
    EXPECT_FALSE(engine->audition(phrase)) << "track outside 0..15";
    phrase.track = 2;
    phrase.count = 0;
    EXPECT_FALSE(engine->audition(phrase)) << "empty";
    // Both limits are exceeded on purpose: the count of 100 is cut to 64, and the pitches 200 and
    // 130 become 127. Index 63 is the last note kept, so the clamping has to reach the end of the
    // phrase.
    phrase.count = 100;
    phrase.notes[0].pitch = 200;
    phrase.notes[63].pitch = 130;
    ASSERT_TRUE(engine->audition(phrase));
    EXPECT_EQ(s.auditions[0].state.load(), AuditionSlotState::POSTED);
    EXPECT_EQ(s.auditions[0].audition.count, 64);
    EXPECT_EQ(s.auditions[0].audition.notes[0].pitch, 127);
    EXPECT_EQ(s.auditions[0].audition.notes[63].pitch, 127);
    // A count of 2 tells these phrases from the first one, which was stored with 64 notes.
    phrase.count = 2;
    ASSERT_TRUE(engine->audition(phrase));
    ASSERT_TRUE(engine->audition(phrase));
    EXPECT_FALSE(engine->audition(phrase)) << "three busy slots";

    // The slots are free again although an Audition is running, because the transport holds the
    // phrase it plays. New phrases can therefore be posted while one sounds.
    render.drain();
    for (const AuditionSlot& slot : s.auditions) EXPECT_EQ(slot.state.load(), AuditionSlotState::FREE);
    EXPECT_TRUE(s.transport.auditionRunning);
    EXPECT_EQ(s.transport.audition.count, 2) << "the last posted Audition runs";
    EXPECT_EQ(latest(*engine).auditionTrack, 2);

    engine->stopAudition();
    render.drain();
    EXPECT_FALSE(s.transport.auditionRunning);
    EXPECT_EQ(latest(*engine).auditionTrack, -1);
}

TEST(EngineAuditions, ArrivingWhilePlayingOrBeyondTheTrackCountIsDroppedButFreesItsSlot) {
    auto engine = std::make_unique<Engine>(48000);
    Renderer render(*engine);
    EngineState& s = engine->state();
    auto song = test::songOf(16);
    song->trackCount = 4;
    ASSERT_TRUE(engine->submitProject(*song));
    Engine::Audition phrase{};
    // Track 5 passes the posting check of 0 to 15 but lies beyond this song's 4 tracks. That shows
    // only when the command arrives, after the Project submitted before it.
    phrase.track = 5;
    phrase.count = 1;
    ASSERT_TRUE(engine->audition(phrase));
    render.drain();
    EXPECT_FALSE(s.transport.auditionRunning);
    EXPECT_EQ(s.auditions[0].state.load(), AuditionSlotState::FREE);

    // Track 1 exists in the song, so the playing transport is the only reason left to drop the
    // phrase. setPlaying must be posted first, since commands apply in order.
    phrase.track = 1;
    engine->setPlaying(true);
    ASSERT_TRUE(engine->audition(phrase));
    render.drain();
    EXPECT_FALSE(s.transport.auditionRunning);
    EXPECT_EQ(s.auditions[0].state.load(), AuditionSlotState::FREE);
}

TEST(EngineAuditions, ThePlayerStartsAndEndsItsNotesOnTime) {
    auto engine = std::make_unique<Engine>(48000);
    Renderer render(*engine, 1);
    EngineState& s = engine->state();
    Engine::Audition phrase{};
    phrase.track = 0;
    phrase.count = 2;
    phrase.notes[0] = {.step = 0, .length = 128, .pitch = 60, .velocity = 100};
    // Velocity 0 does not make this a note off: it still counts as a started note below.
    phrase.notes[1] = {.step = 2, .length = 256, .pitch = 64, .velocity = 0};
    ASSERT_TRUE(engine->audition(phrase));
    render.frames(1);
    EXPECT_EQ(s.transport.auditionStarted, 1);
    // This brings the total to 12000 frames, all of Steps 0 and 1. The next single frame is the
    // first of Step 2 and starts the second note.
    render.frames(6000 * 2 - 1);
    EXPECT_EQ(s.transport.auditionStarted, 1) << "the second note starts two Steps in (6000 frames each at 120 BPM)";
    render.frames(1);
    EXPECT_EQ(s.transport.auditionStarted, 2);
    EXPECT_TRUE(s.transport.auditionRunning);
    render.frames(6000);
    EXPECT_FALSE(s.transport.auditionRunning) << "every note done after step 3";
}

TEST(EngineSamples, BufferReuseAndReallocation) {
    auto engine = std::make_unique<Engine>(48000);
    // Sizes are checked against this base, so whatever else the Engine holds does not matter. Each
    // sample value takes 4 bytes.
    const std::uint64_t base = engine->memoryBytes();
    EXPECT_EQ(engine->sampleData(17, 100), nullptr);
    EXPECT_EQ(engine->sampleData(-1, 100), nullptr);
    EXPECT_EQ(engine->sampleData(0, 0), nullptr);
    EXPECT_EQ(engine->sampleData(0, 14'400'001), nullptr);
    float* first = engine->sampleData(0, 1000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(engine->memoryBytes(), base + 4000);
    // The capacity stays at 1000 after this reuse, which is why the next request for 100 is
    // measured against 1000 and not 600.
    EXPECT_EQ(engine->sampleData(0, 600), first) << "600 is at least half of 1000: reused";
    EXPECT_EQ(engine->memoryBytes(), base + 4000);
    // The old buffer is gone after this call, so the pointer in first must no longer be used.
    ASSERT_NE(engine->sampleData(0, 100), nullptr);
    EXPECT_EQ(engine->memoryBytes(), base + 400) << "100 is less than half of 1000: reallocated";
    ASSERT_NE(engine->sampleData(0, 1001), nullptr);
    EXPECT_EQ(engine->memoryBytes(), base + 4004) << "grown";
}

// The order for a slot is sampleData, fill the buffer, publishSample. From then on the slot is
// live and gives out no buffer until a retire has been applied by a render.
TEST(EngineSamples, PublishLookUpAndRetire) {
    auto engine = std::make_unique<Engine>(48000);
    Renderer render(*engine);
    sample::Hash hash{};
    hash[0] = 0xab;
    const sample::Hash zero{};
    float* data = engine->sampleData(4, 10);
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < 10; ++i) data[i] = float(i);
    EXPECT_FALSE(engine->publishSample(4, zero, 10)) << "all-zero hash";
    EXPECT_FALSE(engine->publishSample(4, hash, 11)) << "more than the capacity";
    EXPECT_FALSE(engine->publishSample(4, hash, 0));
    EXPECT_FALSE(engine->publishSample(17, hash, 10));
    // The refused calls above have not used up the slot.
    EXPECT_TRUE(engine->sampleSlotFree(4));
    ASSERT_TRUE(engine->publishSample(4, hash, 10));
    EXPECT_FALSE(engine->sampleSlotFree(4));
    EXPECT_FALSE(engine->sampleSlotFree(17));
    EXPECT_FALSE(engine->publishSample(4, hash, 10)) << "already live";
    EXPECT_EQ(engine->sampleData(4, 10), nullptr) << "a live slot gives no buffer";
    EXPECT_EQ(engine->sampleSlot(hash), 4);
    EXPECT_EQ(engine->sampleSlot(zero), -1);
    EXPECT_EQ(engine->sampleSlotHash(4), hash);
    // The addresses are compared, not the contents: an index out of range yields the very entry of
    // slot 16.
    EXPECT_EQ(&engine->sampleSlotHash(99), &engine->sampleSlotHash(16));

    // A track of the active Project naming the hash keeps the slot.
    auto song = test::songOf(16);
    song->tracks[1].sampleHash = hash;
    // The Project must be submitted before the retire, so that it is already active when the
    // render decides whether the slot is still in use.
    ASSERT_TRUE(engine->submitProject(*song));
    engine->retireSample(4);
    render.drain();
    EXPECT_FALSE(engine->sampleSlotFree(4));

    song->tracks[1].sampleHash = {};
    // The hash has to leave the active Project before the slot can go, so the changed song is
    // submitted ahead of the second retire.
    ASSERT_TRUE(engine->submitProject(*song));
    engine->retireSample(4);
    render.drain();
    EXPECT_TRUE(engine->sampleSlotFree(4));
    EXPECT_EQ(engine->sampleSlot(hash), -1);
}

}  // namespace engine_commands_test
}  // namespace kelvo
