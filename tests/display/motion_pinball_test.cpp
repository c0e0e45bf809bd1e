// The pinball scene: balls dropped ahead of their notes strike on time and fly on to the next,
// far notes get a new ball, missed notes a placed one, stopping and relayouts clear the air, and
// the scene keeps its timing after days of play.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "display/motion/pinball_solvers.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace motion_pinball_test {

// Track 1 (ANALOG, pinball scene) of a new song at 120 BPM, played by a stand-in engine that
// sounds each stored note of the track while the transport is over it.
struct PinballScene {
    std::unique_ptr<Project> project = test::newSong();
    std::unique_ptr<Telemetry> tm = std::make_unique<Telemetry>();
    std::unique_ptr<Display> display = std::make_unique<Display>();
    State state;
    double at = 0;  // transport, Steps
    int placed = 0, met = 0;

    PinballScene() {
        project->bpm = 120;
        project->swing = 0.5f;
        project->humanize = 0;
        Track& t = project->tracks[1];
        t.engine = 0;
        t.scene = 4;
        t.voiceMode = 0;
        state.project = project.get();
        state.telemetry = tm.get();
        state.track = 1;
        tm->loopBegin = 0;
        tm->loopEnd = 16;
        tm->playing = true;
    }
    const Pinball& pin() const { return display->motion().visual.pin; }
    void note(int step, int pitch, int length = 48) { test::putNote(*project, 1, step, pitch, 100, length); }
    void sound() {
        tm->transportStep = at;
        tm->step = static_cast<int>(std::floor(at)) % 16;
        tm->stepPhase = at - std::floor(at);
        tm->noteCount[1] = 0;
        const double pos = std::fmod(at, 16.0);
        for (int i = 0; i < project->noteCount && tm->noteCount[1] < 6; ++i) {
            const PatternNote& n = project->notes[i];
            if (n.track != 1 || n.note.velocity == 0) continue;
            const double since = pos - n.step;
            if (!(since >= 0 && since < n.note.length / 256.0)) continue;
            const int k = tm->noteCount[1]++;
            tm->notePitches[1][k] = n.note.pitch;
            tm->noteLevels[1][k] = 0.8f;
            tm->noteVelocities[1][k] = n.note.velocity / 127.0f;
            tm->noteSeconds[1][k] = static_cast<float>(since * 0.125);
        }
    }
    void start() {
        sound();
        display->updatePinball(state, 0, true, true);
        countPlaced();
    }
    void countPlaced() {
        for (const PinballLeg& leg : pin().legs)
            if (leg.kind == 2 && leg.t0 == pin().clock) ++placed;
    }
    // One 60 Hz frame; counts strikes met by a flying ball and balls placed for missed notes.
    void frame(float dt = 1.0f / 60) {
        if (tm->playing) at += dt / 0.125;
        sound();
        std::array<std::uint8_t, 16> legs{};
        for (int i = 0; i < 16; ++i) legs[i] = pin().balls[i].leg;
        display->updatePinball(state, dt, true, false);
        for (int i = 0; i < 16; ++i) {
            const Pinball::Ball& b = pin().balls[i];
            if (b.leg >= 48 || b.leg == legs[i]) continue;
            if (b.squashAge == 0 && b.squashVelocity > 0) ++met;
        }
        countPlaced();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    int waiting() const {
        int n = 0;
        for (const Pinball::Spawn& s : pin().spawns) n += s.at >= 0;
        return n;
    }
    int flying() const {
        int n = 0;
        for (const Pinball::Ball& b : pin().balls) n += b.leg < 48;
        return n;
    }
};

TEST(PinballMotion, ABallDroppedAheadStrikesAsTheNoteSoundsAndFliesOn) {
    PinballScene s;
    s.note(8, 48);
    s.note(12, 72);  // 0.5 s later: within the lead, the ball flies on
    s.start();
    ASSERT_EQ(s.pin().count, 2);
    s.frames(2);
    ASSERT_EQ(s.waiting(), 1) << "a ball planned for the first note";
    const Pinball::Spawn* spawn = nullptr;
    for (const Pinball::Spawn& x : s.pin().spawns)
        if (x.at >= 0) spawn = &x;
    EXPECT_NEAR(spawn->hitAt, s.pin().clock + (8 - s.at) * 0.125 + 0.004, 1e-3);
    EXPECT_EQ(spawn->leg.to, 0);
    EXPECT_TRUE(spawn->cont) << "and its flight on to the second";
    EXPECT_EQ(spawn->contTo, 1);
    while (s.at < 8.2) s.frame();
    EXPECT_EQ(s.met, 1);
    EXPECT_EQ(s.placed, 0);
    int onward = -1;
    for (int i = 0; i < 16; ++i)
        if (s.pin().balls[i].leg < 48 && s.pin().balls[i].hitTo == 1) onward = i;
    ASSERT_GE(onward, 0) << "on its way to the second bumper";
    while (s.at < 12.2) s.frame();
    EXPECT_EQ(s.met, 2);
    EXPECT_EQ(s.placed, 0);
    EXPECT_LT(s.pin().bumpers[1].age, 0.2f);
}

TEST(PinballMotion, AFarNoteGetsItsOwnBall) {
    PinballScene s;
    s.note(4, 48);
    s.note(12, 72);  // 1 s apart: beyond the lead
    s.start();
    while (s.at < 4.3) s.frame();
    EXPECT_EQ(s.met, 1);
    for (const Pinball::Ball& b : s.pin().balls)
        if (b.leg < 48) {
            EXPECT_FALSE(b.cont);
            EXPECT_EQ(b.hitTo, 255) << "bouncing away";
        }
    while (s.at < 12.3) s.frame();
    EXPECT_EQ(s.met, 2) << "the second note met by a new ball from above";
    EXPECT_EQ(s.placed, 0);
}

TEST(PinballMotion, AChordStrikesTwoBumpersAtOnce) {
    PinballScene s;
    test::putNote(*s.project, 1, 6, 48, 100, 48, 0);
    test::putNote(*s.project, 1, 6, 72, 100, 48, 1);
    s.start();
    while (s.at < 6.3) s.frame();
    EXPECT_EQ(s.met, 2);
    EXPECT_EQ(s.placed, 0);
}

TEST(PinballMotion, AMissedNoteGetsABallOnItsBumper) {
    PinballScene s;
    s.note(0, 60);
    s.start();  // the note sounds as the transport starts: no time to drop a ball
    EXPECT_EQ(s.placed, 1);
    s.frame();
    EXPECT_EQ(s.flying(), 1);
    // Right after a relayout no ball is placed.
    s.note(8, 72);
    s.at = 8 - 1.0 / 7.5;
    s.frame();
    ASSERT_EQ(s.pin().count, 2);
    const int before = s.placed;
    s.frames(3);
    EXPECT_EQ(s.placed, before) << "during the morph";
}

TEST(PinballMotion, StoppingFreesTheSpawnsAndRestingBallsRollOff) {
    PinballScene s;
    s.note(8, 60);
    s.start();
    s.frames(3);
    ASSERT_GT(s.waiting(), 0);
    s.tm->playing = false;
    s.frame();
    EXPECT_EQ(s.waiting(), 0);
    s.frames(120);
    EXPECT_EQ(s.flying(), 0);
}

TEST(PinballMotion, ARelayoutMorphsAndTheBallsFadeAway) {
    PinballScene s;
    s.note(0, 60);
    s.start();
    s.frame();
    ASSERT_EQ(s.flying(), 1);
    s.note(4, 72);
    s.frame();
    EXPECT_EQ(s.pin().count, 2);
    EXPECT_NEAR(s.pin().morphAt, s.pin().clock, 1e-12);
    for (const Pinball::Ball& b : s.pin().balls) {
        if (b.leg < 48) {
            EXPECT_EQ(b.fadeAt, s.pin().clock);
        }
    }
    EXPECT_EQ(s.pin().goneCount, 0) << "the old bumper goes on as one of the new";
    EXPECT_GT(s.pin().fromR[0] + s.pin().fromR[1], 0);
    s.frames(14);  // 0.23 s
    int fading = 0;
    for (const Pinball::Ball& b : s.pin().balls) fading += b.leg < 48 && b.fadeAt >= 0;
    EXPECT_EQ(fading, 0);
}

// A song that loops for days never empties the scene, so its clock is never rebased: strikes
// must still be matched to their notes at 40 hours.
TEST(PinballMotion, StrikesStayOnTimeAfterDaysOfPlay) {
    PinballScene s;
    for (int step = 0; step < 16; step += 2) s.note(step, step % 4 == 0 ? 48 : 67);
    s.start();
    s.frames(120);
    s.frame(40 * 3600.0f);  // forty hours of play in one step
    s.at = std::fmod(s.at, 16.0);
    s.frames(120);
    const int metBefore = s.met, placedBefore = s.placed;
    s.frames(480);  // 8 s: 32 notes
    EXPECT_GT(s.pin().clock, 40 * 3600.0) << "the busy scene was never rebased";
    EXPECT_GE(s.met - metBefore, 30);
    EXPECT_LE(s.placed - placedBefore, 1);
}

TEST(PinballMotion, TheClockReturnsToZeroOnceTheSceneIsEmpty) {
    PinballScene s;
    s.note(2, 60);
    s.start();
    s.tm->playing = false;
    s.frame(700);
    s.frames(2);
    EXPECT_LT(s.pin().clock, 1);
}

// A drop that finds no path is remembered for its note and not searched again every frame.
TEST(PinballMotion, AFailedDropIsRememberedForItsNote) {
    PinballScene s;
    s.note(1, 60);
    s.at = 0.6;  // the note is 0.05 s away: too soon for any drop
    s.start();
    int misses = 0;
    for (const Pinball::Miss& m : s.pin().misses) misses += m.at >= 0;
    EXPECT_EQ(misses, 1);
    EXPECT_EQ(s.waiting(), 0);
    EXPECT_NEAR(s.pin().misses[0].at, 0.05 + 0.004, 1e-4);
    s.frame();
    misses = 0;
    for (const Pinball::Miss& m : s.pin().misses) misses += m.at >= 0;
    EXPECT_EQ(misses, 1) << "not searched again";
    s.frames(4);
    EXPECT_EQ(s.placed, 1) << "the placement covers the note";
}

}  // namespace motion_pinball_test
}  // namespace kelvo::display
