// The eight Pads' hit motion and the shown Pad's Locked pitch and decay.
#include <gtest/gtest.h>

#include <memory>

#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "engine/telemetry.h"
#include "model/arena.h"

namespace kelvo::display {
namespace motion_drums_test {

// A Note in slot `pad` of step 0 of the Drums track with the given Locks.
void lockPad(Project& p, int pad, std::initializer_list<Lock> locks) {
    // firstPattern yields the id that stepAt and setStep share, so the Step read here is the one
    // written back.
    const int id = firstPattern(p, 0);
    Step s = stepAt(p, 0, id, 0);
    // n refers into the local copy s, so nothing reaches the Project until setStep stores the
    // whole Step again.
    Note& n = s.notes[pad];
    n.pitch = static_cast<std::uint8_t>(pad);
    n.velocity = 100;
    // Locks fill the slots from 0 in list order, and slots past the list keep what the Step
    // already held. The list must not be longer than the Note's lock array, as nothing here checks
    // it.
    int i = 0;
    for (const Lock& l : locks) n.locks[i++] = l;
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(setStep(p, 0, id, 0, s));
}

// Builds a Lock on a target. The stored target is one higher than the number given, so target 11
// is stored as 12 and 0 stays free to mark an empty slot.
Lock lock(int target, int value) {
    Lock l;
    l.target = static_cast<std::uint8_t>(target + 1);
    l.value = static_cast<std::uint16_t>(value);
    return l;
}

TEST(PadLocks, PitchAndDecayFromTheShownStep) {
    auto p = test::newSong();
    State s;
    s.project = p.get();
    s.track = 0;
    s.pad = 2;
    s.step = 0;
    s.lockMode = true;
    // Stored values against cents; padPitch answers in hundreds of cents, so 2400 is expected as
    // 24. A plain 32768/65535 over the 48 wide range would give about 0.0004, outside the
    // tolerance, so the middle code has to land on zero.
    const int values[][2] = {{65535, 2400}, {0, -2400}, {32768, 0}};
    for (const auto& v : values) {
        lockPad(*p, 2, {lock(11, v[0])});
        EXPECT_NEAR(padPitch(s), v[1] / 100.0f, 1e-5f) << v[0];
    }
    // 13107/65535 is 0.2. This Lock overwrites slot 0, which held the pitch Lock, so padPitch
    // falls back to the track's own value.
    lockPad(*p, 2, {lock(17, 13107)});
    EXPECT_NEAR(padDecay(s), 0.2f, 1e-5f);
    EXPECT_EQ(padPitch(s), p->tracks[0].drumPitch[2]);
    // A default Lock is a free slot, and the search for a target ends there: the full pitch Lock
    // in slot 1 is not found.
    Lock empty;
    lockPad(*p, 2, {empty, lock(11, 65535)});
    EXPECT_EQ(padPitch(s), p->tracks[0].drumPitch[2]);  // behind a free slot
    // With lockMode off even a Lock in slot 0 is passed over and the track's pitch is shown.
    s.lockMode = false;
    lockPad(*p, 2, {lock(11, 65535)});
    EXPECT_EQ(padPitch(s), p->tracks[0].drumPitch[2]);
}

// Owns everything a drum frame reads. The State holds bare pointers into the rig, so it must not
// outlive it.
struct DrumRig {
    std::unique_ptr<Project> project = test::newSong();
    std::unique_ptr<Telemetry> telemetry = std::make_unique<Telemetry>();
    std::unique_ptr<Display> display = std::make_unique<Display>();
    State state;
    DrumRig() {
        state.project = project.get();
        state.telemetry = telemetry.get();
        state.track = 0;
    }
    // Runs one frame at an absolute clock in seconds. The result refers to the Display's live
    // motion, so the next call changes what it shows.
    const DrumMotion& step(double clock) {
        state.clock = clock;
        display->updateMotion(state);
        return display->motion().drums;
    }
};

TEST(DrumMotion, HitsAgeRingAndPeak) {
    DrumRig r;
    Telemetry& tm = *r.telemetry;
    tm.drumVoices[0][1] = 11;
    tm.drumSeconds[0][1] = 0.3f;
    tm.drumVelocities[0][1] = 0.5f;
    tm.drumEnvelopes[0][1] = 0.6f;
    tm.drumPeaks[0][1] = 0.4f;
    r.step(1);
    EXPECT_EQ(r.display->motion().drums.velocity[1], 0.5f);
    EXPECT_EQ(r.display->motion().drums.peak[1], 0.4f);
    // The voice number stays 11; the fall of its seconds from 0.3 to 0.01 is what tells a new hit,
    // which brings the new velocity and age.
    tm.drumSeconds[0][1] = 0.01f;  // the same voice struck again
    tm.drumVelocities[0][1] = 0.9f;
    r.step(1.02);
    EXPECT_EQ(r.display->motion().drums.velocity[1], 0.9f);
    EXPECT_EQ(r.display->motion().drums.age[1], 0.01f);
    tm.drumPeaks[0][1] = 0.1f;
    r.step(1.02);  // no time: the peak only rises
    EXPECT_EQ(r.display->motion().drums.peak[1], 0.4f);
    // Voice 0 means nothing sounds. The 200 frames of 0.05 s span 10 s, long enough for the age to
    // stop at its cap of 9 and the ring to die out fully.
    tm.drumVoices[0][1] = 0;
    double t = 1.02;
    for (int i = 0; i < 200; ++i) r.step(t += 0.05);
    EXPECT_EQ(r.display->motion().drums.age[1], 9);
    EXPECT_EQ(r.display->motion().drums.ring[1], 0);
}

TEST(DrumMotion, FirstDrumFramePrimesThePadSprings) {
    DrumRig r;
    r.state.pad = 4;
    r.project->tracks[0].drumTone[4] = 0.25f;
    r.step(1);
    const VisualMotion& v = r.display->motion().visual;
    EXPECT_EQ(v.kind, 254);
    EXPECT_EQ(v.macros[0].value, r.project->tracks[0].drumPitch[4]);
    EXPECT_EQ(v.macros[2].value, 0.25f);
    // The first frame sets the springs on their targets at rest, so opening the page shows no
    // sweep. Only the later change of tone, 0.05 s on, is caught halfway between 0.25 and 0.75.
    EXPECT_EQ(v.macros[2].velocity, 0);
    r.project->tracks[0].drumTone[4] = 0.75f;
    r.step(1.05);
    EXPECT_GT(v.macros[2].value, 0.25f);
    EXPECT_LT(v.macros[2].value, 0.75f);
}

}  // namespace motion_drums_test
}  // namespace kelvo::display
