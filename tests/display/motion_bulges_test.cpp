// The plain families' oil scene: travel times, bulges scheduled to arrive with their notes,
// Chance, chords, the stopped transport, live notes, the tank and the beat-locked crank.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/display_fixtures.h"
#include "display/motion/bulge_motion.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace motion_bulges_test {

// Checks how long a bulge needs to reach the tank, then plays a song frame by frame to see bulges
// made, moved and removed. Scene keeps a transport position in Steps, and frame() advances it,
// copies it into the telemetry and calls updateBulges. A note's bulge must start its travel time
// ahead, so that it arrives as the note plays. The tests tell bulges apart by kind: 0 is a free
// slot, 1 is scheduled, 2 is on its way after a stop, 3 is a splash and 5 is a live note.
TEST(BulgeTravel, TimeFromThePipeToTheTank) {
    struct Case {
        const char* what;
        int bands, band;
        float m4, longness, seconds;
    } cases[] = {
        {"one band, short note", 1, 0, 0, 0, (145.8f + 19.566372f + 36) / 650 + 0.3f},
        {"a broken macro rises the full way", 1, 0, std::numeric_limits<float>::quiet_NaN(), 0,
         (145.8f + 19.566372f + 36) / 650 + 0.3f},
        {"macro 1 shortens the rise", 1, 0, 1, 0, (122.8f + 19.566372f + 36) / 650 + 0.3f},
        {"a long note flows slowly", 1, 0, 0, 0.5f, (145.8f + 19.566372f + 36 - 6) / 170},
        {"the outer of seven bands", 7, 0, 0, 0, (145.8f + 19.566372f + 200 - 24 + 49.699112f) / 650 + 0.3f},
        {"the centre of seven", 7, 3, 0, 0, (145.8f + 19.566372f + 36) / 650 + 0.3f},
        {"a band past the last is the last", 3, 9, 0, 0, (145.8f + 19.566372f + 100 - 24 + 49.699112f) / 650 + 0.3f},
    };
    for (const Case& c : cases) EXPECT_NEAR(travelTime(c.bands, c.band, c.m4, c.longness), c.seconds, 1e-4f) << c.what;
    // The first case as a plain number: 201.366 / 650 is 0.3098, plus 0.3.
    EXPECT_NEAR(travelTime(1, 0, 0, 0), 0.6098f, 1e-4f);
}

// Track 1 of a new song playing at 120 BPM: 0.125 s a Step, a 16-Step loop.
struct Scene {
    std::unique_ptr<Project> project = test::newSong();
    std::unique_ptr<Telemetry> tm = std::make_unique<Telemetry>();
    std::unique_ptr<VisualMotion> v = std::make_unique<VisualMotion>();
    State state;
    double at = 0;  // transport, Steps
    Scene() {
        project->bpm = 120;
        // Even swing and no humanize put the note of Step 8 at position 8 exactly, which the key
        // and arrival checks rely on.
        project->swing = 0.5f;
        project->humanize = 0;
        Track& t = project->tracks[1];
        t.engine = 0;
        t.polyphony = 8;
        t.voiceMode = 0;
        t.attack = 0.005f;
        t.release = 0.1f;
        state.project = project.get();
        state.telemetry = tm.get();
        state.track = 1;
        tm->loopBegin = 0;
        tm->loopEnd = 16;
        play(true);
    }
    Track& track() { return project->tracks[1]; }
    void play(bool on) {
        tm->playing = on;
        place();
    }
    // Splits the position into loop Step and phase: 17.25 becomes Step 1 and phase 0.25.
    void place() {
        tm->transportStep = at;
        tm->step = static_cast<int>(std::floor(at)) % 16;
        tm->stepPhase = at - std::floor(at);
    }
    // One frame at 60 a second moves the transport by about 0.133 Steps, using the 0.125 s Step of
    // 120 BPM whatever the project says. The telemetry must be placed before updateBulges reads
    // it. A stopped transport keeps its position while the bulges still age.
    void frame(bool noteStart = false, float pitch = 60, float velocity = 0.8f) {
        const float dt = 1.0f / 60;
        if (tm->playing) at += dt / 0.125;
        place();
        updateBulges(*v, state, *tm, track(), tm->envelopeStages[1] != 0, noteStart, dt, pitch, velocity);
    }
    int live(std::uint8_t kind) const {
        int n = 0;
        for (const VisualMotion::Bulge& b : v->bulges) n += b.kind == kind;
        return n;
    }
    // The 16 is the number of bulge slots and has to match the size of the array.
    int busy() const { return 16 - live(0); }
};

TEST(Bulges, AComingNoteIsScheduledToArriveAsItPlays) {
    Scene s;
    test::putNote(*s.project, 1, 8, 60, 100, 24);  // 1 s ahead, short
    const float travel = travelTime(1, 0, 0, 0);
    int made = -1;
    for (int i = 0; i < 80 && made < 0; ++i) {
        s.frame();
        if (s.live(1) == 1) made = i;
    }
    ASSERT_GE(made, 0);
    const VisualMotion::Bulge* b = nullptr;
    for (const VisualMotion::Bulge& x : s.v->bulges)
        if (x.kind == 1) b = &x;
    ASSERT_NE(b, nullptr);
    EXPECT_LE(b->travel, travel);
    // The note is 1 s away and the travel 0.6098 s, so the bulge is due 0.39 s in. The next frame
    // falls at 0.4 s, leaving a travel of about 0.6 s.
    EXPECT_GT(b->travel, travel - 1.0f / 60 - 1e-4f) << "made in the first frame it could be";
    EXPECT_NEAR(b->key, 8, 1e-9);
    // Copied now, because the slot is freed on arrival.
    const float arrives = b->travel;
    int frames = 0;
    while (s.v->pops == 0 && frames < 120) s.frame(), ++frames;
    EXPECT_EQ(s.v->pops, 1);
    EXPECT_NEAR(frames / 60.0f, arrives, 1.5f / 60) << "it pops when its note plays";
    EXPECT_GT(s.v->tankFlash, 0);
    EXPECT_EQ(s.busy(), 0) << "a short note is gone on arrival";
    // These frames end about 1.5 s in. The loop's next pass would not schedule the note before
    // about 2.4 s, so a bulge here would be a repeat.
    for (int i = 0; i < 30; ++i) s.frame();
    EXPECT_EQ(s.busy(), 0) << "and not scheduled again";
}

TEST(Bulges, StoppingTheTransportArrivesWithoutAPop) {
    Scene s;
    test::putNote(*s.project, 1, 6, 60, 100, 24);
    for (int i = 0; i < 20 && s.live(1) == 0; ++i) s.frame();
    ASSERT_EQ(s.live(1), 1);
    s.play(false);
    s.frame();
    EXPECT_EQ(s.live(2), 1);
    // One second outlasts the travel of about 0.61 s, so the bulge has had time to arrive.
    for (int i = 0; i < 60; ++i) s.frame();
    EXPECT_EQ(s.v->pops, 0);
    EXPECT_EQ(s.busy(), 0);
}

TEST(Bulges, AChordOnOnePositionIsOneBulge) {
    Scene s;
    test::putNote(*s.project, 1, 6, 60, 100, 24, 0);
    test::putNote(*s.project, 1, 6, 64, 100, 24, 1);
    // After 0.5 s the bulge is under way, scheduled from about 0.14 s and due at 0.75 s.
    for (int i = 0; i < 30; ++i) s.frame();
    EXPECT_EQ(s.live(1), 1);
}

TEST(Bulges, ChanceEightPlaysAboutHalfTheNotes) {
    Scene s;
    for (int step = 0; step < 16; ++step) {
        test::putNote(*s.project, 1, step, 60, 100, 24);
        const int id = firstPattern(*s.project, 1);
        Step st = stepAt(*s.project, 1, id, step);
        // Chance sits in the upper four bits of the flags. The Step is a copy, so it takes effect
        // only through setStep.
        st.notes[0].flags = 8 << 4;
        setStep(*s.project, 1, id, step, st);
    }
    for (int i = 0; i < 60 * 16; ++i) s.frame();  // 128 notes pass
    EXPECT_GT(s.v->pops, 128 * 3 / 10);
    EXPECT_LT(s.v->pops, 128 * 7 / 10);
}

TEST(Bulges, ALiveNoteSplashesAndHoldsUntilReleased) {
    Scene s;
    s.play(false);
    s.tm->envelopeStages[1] = 2;
    s.tm->envelopes[1] = 0.8f;
    s.tm->voiceVelocities[1] = 0.9f;
    s.frame(true, 60, 0.9f);
    EXPECT_EQ(s.live(3), 1);
    EXPECT_EQ(s.live(5), 1);
    EXPECT_EQ(s.v->gurgles, 1);
    for (int i = 0; i < 30; ++i) s.frame();
    EXPECT_EQ(s.live(3), 0) << "the splash lives 0.4 s";
    EXPECT_EQ(s.live(5), 1);
    const VisualMotion::Bulge* held = nullptr;
    for (const VisualMotion::Bulge& b : s.v->bulges)
        if (b.kind == 5) held = &b;
    ASSERT_NE(held, nullptr);
    // A held note has no known end, so its gate is a huge number until the release sets it just
    // past the current age.
    EXPECT_GE(held->gate, 1000000);
    s.tm->envelopeStages[1] = 4;  // released
    s.frame();
    EXPECT_NEAR(held->gate, held->age + 0.05f, 1e-5f);
}

TEST(Bulges, TheCrankLocksToTheBeat) {
    Scene s;
    s.project->bpm = 100;
    s.tm->envelopeStages[1] = 2;  // audible
    for (int i = 0; i < 600; ++i) {
        const float dt = 1.0f / 60;
        // frame() assumes 120 BPM, so this loop advances by itself, with 15 / 100 = 0.15 s a Step.
        s.at += dt / (15.0f / 100);
        s.place();
        updateBulges(*s.v, s.state, *s.tm, s.track(), true, false, dt, 60, 0.8f);
    }
    EXPECT_NEAR(s.v->crankSpeed, 100.0f / 60 / 2, 0.01f);
    // One turn takes two beats of four Steps, with a half-turn offset.
    const double turns = s.at * 0.25 / 2 + 0.5;
    float e = static_cast<float>(turns - std::floor(turns)) - s.v->crank;
    // Wraps the difference to within half a turn, so that 0.99 against 0.01 counts as 0.02 apart
    // and not 0.98.
    e -= std::round(e);
    EXPECT_NEAR(e, 0, 0.02f) << "in phase with the beat";
    s.play(false);
    // Called directly because frame() would still report the voice as audible, its stage being 2.
    for (int i = 0; i < 600; ++i) updateBulges(*s.v, s.state, *s.tm, s.track(), false, false, 1.0f / 60, 60, 0);
    EXPECT_EQ(s.v->crankSpeed, 0) << "spun down";
}

}  // namespace motion_bulges_test
}  // namespace kelvo::display
