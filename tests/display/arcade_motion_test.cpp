// The arcade family's scene: coming notes from the Song, enemies fired on so that their bolts
// strike on the note, drones, zaps, beams, debris, the ship, and clocks that run for days.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "display/motion/arcade_motion.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace arcade_motion_test {

using visuals::line::ArcadeInput;
using Arcade = VisualMotion::Arcade;

constexpr float kCentre = 60;

// Filled cells of sprite i.
int cells(int i) {
    // Sprites are numbered 2 * kind + frame: 1 is the second frame of kind 0, and 5 that of kind
    // 2. Nine characters are read from each row, so no row may be shorter.
    int n = 0;
    for (const char* row : visuals::line::kArcadeSprites[i])
        for (int j = 0; j < 9; ++j) n += row[j] != '.';
    return n;
}

ArcadeInput playing(float dt = 1.0f / 60) {
    ArcadeInput in;
    in.dt = dt;
    in.playing = true;
    return in;
}

// Appends without a bounds check, so the caller keeps to the size of the ahead array.
void coming(ArcadeInput& in, float hitIn, double key, int pitch, float velocity = 0.8f) {
    in.ahead[in.aheadCount++] = {hitIn, key, pitch, velocity};
}

// Frames of a scene in which notes come at fixed times: `at` is the scene's own clock.
struct Shooter {
    std::unique_ptr<Arcade> a = std::make_unique<Arcade>();
    double at = 0;
    struct Due {
        double time;
        int pitch;
    };
    std::vector<Due> notes;
    void frame(float dt = 1.0f / 60, bool play = true) {
        at += dt;
        ArcadeInput in = playing(dt);
        in.playing = play;
        // A note is listed from 1.1 s before its time to 1 ms after, which keeps it in the frame
        // that lands on it when the summed clock has run slightly over. The key is the time in
        // Steps of 0.125 s: 0.5 gives 4 in each frame, so the note can be matched to the enemy it
        // already has.
        for (const Due& d : notes)
            if (d.time - at > -0.001 && d.time - at <= 1.1 && play)
                coming(in, static_cast<float>(d.time - at), d.time * 8, d.pitch);
        playArcade(*a, kCentre, in);
    }
    // Gives the first used slot with this pitch, or null. It points into the scene's own array, so
    // look it up again after each frame().
    const Arcade::Enemy* enemy(int pitch) const {
        for (const Arcade::Enemy& e : a->enemies)
            if (e.state != 0 && e.pitch == pitch) return &e;
        return nullptr;
    }
};

// One semitone is one row, counted from row 15: 65 gives 10 and 72 gives 3. By that rule 48 would
// be row 27; the expected 26 shows a lower limit.
TEST(ArcadeScene, TheShipIsPlacedOnTheCentresRow) {
    auto a = std::make_unique<Arcade>();
    playArcade(*a, kCentre, ArcadeInput{});
    EXPECT_EQ(a->y, 15);
    EXPECT_EQ(a->row, 15);
    EXPECT_EQ(arcadeRow(kCentre, 72), 3) << "high pitches on the top rows";
    EXPECT_EQ(arcadeRow(kCentre, 48), 26);
    EXPECT_EQ(arcadeRow(kCentre, 65), 10);
}

// The bolt covers 58 - 12 = 46 columns at 230 a second, which takes 0.2 s, so it leaves at 0.3 s.
// Forty frames of 0.0125 s end at 0.5 s, the note's own time, so a burst that comes a frame late
// fails.
TEST(ArcadeScene, ABoltLeavesTheShipInTimeToStrikeOnTheNote) {
    Shooter s;
    s.notes = {{0.5, 60}};
    float firedAt = -1, boltAtHit = -1, boltFrom = -1;
    bool burst = false;
    for (int i = 0; i < 40 && !burst; ++i) {
        s.frame(0.0125f);
        const Arcade::Enemy* e = s.enemy(60);
        ASSERT_NE(e, nullptr);
        if (e->fired && firedAt < 0) {
            firedAt = static_cast<float>(0.5 - s.at);
            EXPECT_EQ(s.a->muzzle, 0);
            EXPECT_LT(s.a->recoilV, 0) << "the ship kicks back";
        }
        // Overwritten in each frame while a bolt with a target is on, so the loop ends with the
        // last place it was seen. A frame moves it 230 * 0.0125 = 2.9 columns, so that place may
        // lie a little short of 58.
        for (const Arcade::Bolt& b : s.a->bolts)
            if (b.on && b.enemy >= 0) boltAtHit = b.x, boltFrom = b.x0;
        burst = e->state == 2;
    }
    EXPECT_TRUE(burst);
    EXPECT_NEAR(firedAt, (58 - 12) / 230.0f, 0.0125f + 1e-4f) << "fired from x 12 0.2 s before the note";
    EXPECT_EQ(boltFrom, 12);
    EXPECT_GT(boltAtHit, 54) << "the bolt is at the enemy's column as the note starts";
    int debris = 0, sparks = 0;
    for (const Arcade::Bit& b : s.a->bits) debris += b.ink == 2 && b.age < b.life, sparks += b.ink == 5;
    EXPECT_EQ(debris, cells(1)) << "the cells of the second frame of kind 0";
    EXPECT_EQ(sparks, 10);
    EXPECT_EQ(s.a->landings[0].pitch, 60);
}

// The five notes share one key, so their marks are spread by nine columns, the width of a sprite:
// 58, 67, 76, 85. The shift ends at three steps, and the fifth note shares 85.
TEST(ArcadeScene, ChordNotesStandSideBySide) {
    auto a = std::make_unique<Arcade>();
    ArcadeInput in = playing();
    for (int p : {60, 64, 67, 71, 74}) coming(in, 0.8f, 16, p);
    playArcade(*a, kCentre, in);
    float marks[5] = {};
    int n = 0;
    for (const Arcade::Enemy& e : a->enemies)
        if (e.state == 1) marks[n++] = e.mark;
    ASSERT_EQ(n, 5);
    EXPECT_EQ(marks[0], 58);
    EXPECT_EQ(marks[1], 67);
    EXPECT_EQ(marks[2], 76);
    EXPECT_EQ(marks[3], 85);
    EXPECT_EQ(marks[4], 85) << "at most three columns on";
    playArcade(*a, kCentre, in);
    n = 0;
    for (const Arcade::Enemy& e : a->enemies) n += e.state == 1;
    EXPECT_EQ(n, 5) << "the same notes find their enemies again";
}

// Half a millisecond apart on rows 15 and 9, the notes can't both be served by the ship. The flags
// collect over all frames, since a hold runs down and a bolt goes off again.
TEST(ArcadeScene, ANoteOnAnotherRowAtTheSameTimeIsShotByADrone) {
    Shooter s;
    s.notes = {{0.5, 60}, {0.5005, 66}};
    bool drone = false, farBolt = false;
    for (int i = 0; i < 40; ++i) {
        s.frame(0.0125f);
        for (const Arcade::Drone& d : s.a->drones) drone = drone || d.hold > 0;
        for (const Arcade::Bolt& b : s.a->bolts) farBolt = farBolt || (b.on && b.x0 == 18);
    }
    EXPECT_TRUE(drone);
    EXPECT_TRUE(farBolt) << "the drone fires from x 18";
}

// After one frame the note is still 0.88 s away, more than the 0.2 s a bolt needs, so its enemy
// has not been fired at. A lost enemy keeps its slot and pitch while it glides, so the lookup
// right after the stop still finds it.
TEST(ArcadeScene, StoppingLosesTheEnemiesNotYetFired) {
    Shooter s;
    s.notes = {{0.9, 62}};
    s.frame();
    ASSERT_NE(s.enemy(62), nullptr);
    s.frame(1.0f / 60, false);
    EXPECT_TRUE(s.enemy(62)->lost);
    for (int i = 0; i < 200; ++i) s.frame(1.0f / 60, false);
    EXPECT_EQ(s.enemy(62), nullptr) << "glided off the left edge and freed";
    for (const Arcade::Bolt& b : s.a->bolts) EXPECT_FALSE(b.on);
}

TEST(ArcadeScene, ANoteWithoutAnEnemyIsZapped) {
    auto a = std::make_unique<Arcade>();
    ArcadeInput in = playing();
    in.landPitch[0] = 67;
    in.landVelocity[0] = 1;
    in.landCount = 1;
    playArcade(*a, kCentre, in);
    EXPECT_LT(a->zaps[0].age, 0.02f) << "new this frame";
    EXPECT_EQ(a->zaps[0].from, 12);
    EXPECT_EQ(a->zaps[0].x1, 58);
    EXPECT_EQ(a->row, arcadeRow(kCentre, 67)) << "the ship goes to the row";
    EXPECT_EQ(a->rings[0].size, 8);
    in.landCount = 1;
    // The same landing is reported again; nextZap still at 1 shows that no second slot was taken.
    playArcade(*a, kCentre, in);
    EXPECT_EQ(a->nextZap, 1) << "a landing younger than 0.15 s is not zapped again";
}

// The level nears 1 while the note is held, even with a holdLevel of 0.5. One frame of 0.01 s
// gives 1 - e^(-0.01 / 0.05) = 0.18 going up and leaves e^(-0.01 / 0.04) = 0.78 going down.
TEST(ArcadeScene, AHeldNoteBeamsAndFades) {
    auto a = std::make_unique<Arcade>();
    ArcadeInput in = playing(0.01f);
    in.holdPitch[0] = 60;
    in.holdLevel[0] = 0.5f;
    in.holdCount = 1;
    playArcade(*a, kCentre, in);
    EXPECT_NEAR(a->beams[0].level, 1 - std::exp(-0.2f), 1e-5f) << "rises over 0.05 s";
    EXPECT_EQ(a->beams[0].from, 12);
    for (int i = 0; i < 30; ++i) playArcade(*a, kCentre, in);
    EXPECT_NEAR(a->beams[0].level, 1, 0.01f);
    in.holdCount = 0;
    playArcade(*a, kCentre, in);
    EXPECT_NEAR(a->beams[0].level, std::exp(-0.25f), 0.01f) << "falls over 0.04 s";
    // Decay alone would leave about 0.00004 after these frames; the exact 0 requires that a faint
    // level is cut off.
    for (int i = 0; i < 40; ++i) playArcade(*a, kCentre, in);
    EXPECT_EQ(a->beams[0].level, 0);
}

TEST(ArcadeScene, DebrisWrapsRoundTheRing) {
    auto a = std::make_unique<Arcade>();
    for (int i = 0; i < 5; ++i) burstEnemy(*a, 2, 7u * static_cast<unsigned>(i), 60, 15, 1);
    // Each burst: the cells of kind 2's second frame and ten sparks; five of them wrap the 192.
    const int bits = 5 * (cells(5) + 10);
    // With 28 cells or fewer in the sprite the five bursts would fit into 192 and nothing would
    // wrap, so the checks below would prove little.
    ASSERT_GT(bits, 192);
    EXPECT_EQ(a->nextBit, bits % 192);
    EXPECT_EQ(a->nextRing, 5);
    for (const Arcade::Bit& b : a->bits) EXPECT_EQ(b.age, 0);
}

// A row that has a drone keeps it, and the longer hold wins: 0.1 after 0.2 leaves 0.2. A frame of
// 0.06 s moves `out` by 0.5.
TEST(ArcadeScene, DronesFlyOutHoldAndComeBack) {
    auto a = std::make_unique<Arcade>();
    a->y = 15;
    const int d = dispatchDrone(*a, 9, 0.2f);
    ASSERT_EQ(d, 0);
    EXPECT_EQ(dispatchDrone(*a, 9, 0.1f), 0) << "the drone on that row keeps it";
    EXPECT_EQ(a->drones[0].hold, 0.2f);
    EXPECT_EQ(dispatchDrone(*a, 20, 0.1f), 1);
    ArcadeInput in = playing(0.06f);
    playArcade(*a, kCentre, in);
    EXPECT_NEAR(a->drones[0].out, 0.5f, 1e-5f);
    for (int i = 0; i < 10; ++i) playArcade(*a, kCentre, in);
    EXPECT_EQ(a->drones[0].out, 0);
    EXPECT_EQ(a->drones[0].row, 0) << "cleared once home";
    // Both drones are home by now, so rows 2 to 5, 25 and 26 take all six. No frame is played in
    // between, so none can return before row 27 asks.
    for (int i = 2; i < 6; ++i) dispatchDrone(*a, static_cast<float>(i), 1);
    EXPECT_GE(dispatchDrone(*a, 25, 1), 0);
    EXPECT_GE(dispatchDrone(*a, 26, 1), 0);
    EXPECT_EQ(dispatchDrone(*a, 27, 1), -1) << "all six out";
}

// The first call places the ship on row 15, so the move has a known start. The checks are exact: a
// damped motion nears its goal without reaching it, so the ship has to be snapped to the row and
// its speed cleared within 2 s.
TEST(ArcadeScene, TheShipSettlesOnItsRowAtAnyFrameRate) {
    for (float dt : {1.0f / 30, 1.0f / 60, 1.0f / 144}) {
        auto a = std::make_unique<Arcade>();
        playArcade(*a, kCentre, ArcadeInput{});
        a->row = 5;
        ArcadeInput in;
        in.dt = dt;
        for (float t = 0; t < 2; t += dt) playArcade(*a, kCentre, in);
        EXPECT_EQ(a->y, 5) << dt;
        EXPECT_EQ(a->vy, 0) << dt;
    }
}

// The clocks run while a note holds; in floats they would stop moving after some days, and the
// orbit shots and stars with them.
TEST(ArcadeScene, TheClocksKeepTheirFractionAfterDays) {
    // At 345600 a float moves in steps of 1/32 s, so adding 1/60 would give 0.031; past 524288 s,
    // about six days, the sum would not change at all. A double resolves finer than the 1e-9 asked
    // for.
    auto a = std::make_unique<Arcade>();
    a->clock = a->orbit = 4 * 86400.0;
    ArcadeInput in;
    in.gate = true;
    in.dt = 1.0f / 60;
    playArcade(*a, kCentre, in);
    const double frame = 1.0f / 60;
    EXPECT_NEAR(a->clock - 4 * 86400.0, frame, 1e-9);
    EXPECT_NEAR(a->orbit - 4 * 86400.0, frame, 1e-9);
    in.gate = false;
    playArcade(*a, kCentre, in);
    EXPECT_NEAR(a->clock - 4 * 86400.0, frame, 1e-9) << "stands still without a note or play";
}

// Ten frames let a bad value return through the kept state, as a NaN in y would spread to each
// later sum. The counts are broken too: 9 landings with one pitch set, and -3 held notes.
TEST(ArcadeScene, BrokenInputsStayInRange) {
    auto a = std::make_unique<Arcade>();
    ArcadeInput in = playing(std::numeric_limits<float>::quiet_NaN());
    coming(in, std::numeric_limits<float>::quiet_NaN(), 1, 500, std::numeric_limits<float>::infinity());
    coming(in, 0.3f, 2, -20, -1);
    in.aheadCount = 2;
    in.landPitch[0] = 1000;
    in.landCount = 9;
    in.holdCount = -3;
    for (int i = 0; i < 10; ++i) playArcade(*a, kCentre, in);
    EXPECT_TRUE(std::isfinite(a->y));
    for (const Arcade::Enemy& e : a->enemies)
        if (e.state != 0) {
            EXPECT_LE(e.pitch, 127);
        }
}

// The Song side: which notes come, and when.
struct Song {
    // At 120 bpm a Step is 0.125 s. The transport stands half way through Step 0, so Step n starts
    // in (n - 0.5) * 0.125 s. `state` holds raw pointers to the Project and Telemetry owned here
    // and must not outlive them.
    std::unique_ptr<Project> project = test::newSong();
    std::unique_ptr<Telemetry> tm = std::make_unique<Telemetry>();
    State state;
    Song() {
        state.project = project.get();
        state.telemetry = tm.get();
        state.track = 1;
        project->bpm = 120;
        project->swing = 0.5f;
        tm->playing = true;
        tm->loopBegin = 0;
        tm->loopEnd = 16;
        tm->transportStep = 0.5;
        tm->stepPhase = 0.5;
    }
    int ahead(ArcadeInput::Ahead* out) { return arcadeAhead(state, 1.1f, out, 24); }
};

TEST(ArcadeAhead, NothingComesUnlessTheTrackPlaysForItself) {
    struct Case {
        const char* what;
        void (*change)(Song&);
    } cases[] = {
        {"stopped", [](Song& s) { s.tm->playing = false; }},
        {"paused", [](Song& s) { s.tm->paused = true; }},
        {"counting in", [](Song& s) { s.tm->countSteps = 4; }},
        {"muted", [](Song& s) { s.project->tracks[1].mute = true; }},
        {"another soloed", [](Song& s) { s.project->tracks[2].solo = true; }},
        {"no project", [](Song& s) { s.state.project = nullptr; }},
        {"a broken phase", [](Song& s) { s.tm->stepPhase = std::numeric_limits<double>::quiet_NaN(); }},
    };
    // Each case starts from a new Song in which one note does come, so the 0 afterwards is due to
    // the change alone.
    for (const Case& c : cases) {
        Song s;
        test::putNote(*s.project, 1, 2, 60);
        ArcadeInput::Ahead list[24];
        ASSERT_EQ(s.ahead(list), 1) << c.what;
        c.change(s);
        EXPECT_EQ(s.ahead(list), 0) << c.what;
    }
    Song solo;
    test::putNote(*solo.project, 1, 2, 60);
    solo.project->tracks[1].solo = true;
    ArcadeInput::Ahead list[24];
    EXPECT_EQ(solo.ahead(list), 1) << "its own solo";
}

TEST(ArcadeAhead, ChordsRatchetsAndTheHorizon) {
    Song s;
    s.project->tracks[1].voiceMode = 0;  // poly: every note of a chord
    for (int slot = 0; slot < 3; ++slot) test::putNote(*s.project, 1, 1, 60 + 4 * slot, 100, 192, slot);
    ArcadeInput::Ahead list[24];
    int n = s.ahead(list);
    ASSERT_EQ(n, 3);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(list[i].key, list[0].key) << "one Step";
        EXPECT_EQ(list[i].hitIn, list[0].hitIn);
    }
    EXPECT_EQ(list[0].key, 1);
    EXPECT_NEAR(list[0].hitIn, 0.0625f, 1e-5f) << "half a Step of 0.125 s";

    Song r;
    test::putNote(*r.project, 1, 1, 60);
    const int id = firstPattern(*r.project, 1);
    // This is a copy, so the new flags need setStep to reach the Project. The four hits get keys
    // 1, 1.25, 1.5 and 1.75.
    Step step = stepAt(*r.project, 1, id, 1);
    step.notes[0].flags = 3 << 2;  // four hits
    setStep(*r.project, 1, id, 1, step);
    n = r.ahead(list);
    ASSERT_EQ(n, 4);
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(list[i].key - list[i - 1].key, 0.25, 1e-9);

    Song h;
    // 1.1 s is 8.8 Steps, which reaches from 0.5 to 9.3. Step 9 comes in 1.0625 s and is listed,
    // Step 10 in 1.1875 s is not, and Step 0 has already begun.
    for (int st = 0; st < 16; ++st) test::putNote(*h.project, 1, st, 60);
    n = h.ahead(list);
    EXPECT_EQ(n, 9) << "steps 1..9 start within 1.1 s at 0.125 s a Step";
    for (int i = 0; i < n; ++i) EXPECT_LE(list[i].hitIn, 1.1f);
}

// The row a sounding note is zapped on shows the centre the Track's notes give.
TEST(ArcadeAhead, ThePitchCentreOfTheTrack) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        int low, high;  // -1: no notes
        float transpose;
        float centre;
    } cases[] = {
        {"notes 40..80 up 12", 40, 80, 12, 72},
        {"notes 40..70 up 12", 40, 70, 12, 67},
        {"no notes", -1, -1, 12, 72},
        {"no notes, a broken transpose", -1, -1, nan, 12},
    };
    // The centre is midway between the lowest and highest note, plus the transpose: (40 + 70) / 2
    // + 12 = 67. Without notes the middle is 60, and a NaN transpose counts as -48, which gives
    // 12.
    for (const Case& c : cases) {
        Song s;
        if (c.low >= 0) {
            test::putNote(*s.project, 1, 0, c.low);
            test::putNote(*s.project, 1, 5, c.high);
        }
        Track& t = s.project->tracks[1];
        t.transpose = c.transpose;
        t.engine = 0;
        t.scene = 17;
        s.tm->playing = false;
        auto display = std::make_unique<Display>();
        // The first update shows a silent Track, so the note that is in the Telemetry one frame
        // later counts as new. Nothing plays, so no enemy has come for it and it is zapped.
        s.state.clock = 1;
        display->updateMotion(s.state);
        Telemetry& tm = *s.tm;
        tm.envelopeStages[1] = 2;
        tm.envelopeVoices[1] = 3;
        tm.envelopes[1] = 0.8f;
        tm.voicePitches[1] = 62;
        tm.voiceVelocities[1] = 0.9f;
        tm.noteCount[1] = 1;
        tm.notePitches[1][0] = 62;
        tm.noteLevels[1][0] = 0.8f;
        tm.noteVelocities[1][0] = 0.9f;
        tm.pitchEnergies[1][2] = 0.9f;
        s.state.clock = 1 + 1.0 / 60;
        display->updateMotion(s.state);
        const float shift = std::isfinite(c.transpose) ? c.transpose : -48;
        EXPECT_EQ(display->motion().visual.arcade.row, arcadeRow(c.centre, 62 + shift)) << c.what;
        EXPECT_LT(display->motion().visual.arcade.zaps[0].age, 0.02f) << c.what;
    }
}

}  // namespace arcade_motion_test
}  // namespace kelvo::display
