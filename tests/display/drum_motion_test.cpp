// Drum pad motion: hits, ageing, rings and peaks of the eight Pads, the shown Pad's springs and
// its Locked pitch and decay.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "engine/telemetry.h"
#include "model/project.h"

namespace kelvo::display {
namespace drum_motion_test {

// Feeds the display's drum motion by hand and reads the result. A test writes a Pad's state into
// the Telemetry with hit(), runs updateDrums with a chosen time step, then looks at drums(). Each
// Rig has its own Display, so ages, rings and peaks build up over the steps of one test but never
// carry into another.
struct DrumRig {
    std::unique_ptr<Project> project = test::newSong();
    std::unique_ptr<Telemetry> telemetry = std::make_unique<Telemetry>();
    std::unique_ptr<Display> display = std::make_unique<Display>();
    State state;
    DrumRig() {
        state.project = project.get();
        state.telemetry = telemetry.get();
        state.track = 0;  // the new song's Drums track
    }
    const DrumMotion& drums() const { return display->motion().drums; }
    // Overwrites all five values of the Pad, so unchanged ones must be passed again. Nothing
    // reaches the motion until the next updateDrums, and voice 0 means that no voice is sounding.
    void hit(int pad, std::uint32_t voice, float seconds, float velocity, float envelope, float peak) {
        telemetry->drumVoices[0][pad] = voice;
        telemetry->drumSeconds[0][pad] = seconds;
        telemetry->drumVelocities[0][pad] = velocity;
        telemetry->drumEnvelopes[0][pad] = envelope;
        telemetry->drumPeaks[0][pad] = peak;
    }
};

TEST(DrumPadMotion, APadWhoseVoiceEndedAgesByItselfUpToExactlyNine) {
    DrumRig rig;
    rig.hit(2, 5, 0.5f, 0.8f, 0.6f, 0.4f);
    rig.display->updateDrums(rig.state, 0.016f);
    EXPECT_FLOAT_EQ(rig.drums().age[2], 0.5f);
    // With the voice gone the Telemetry has no time to offer, so the motion must keep its own last
    // age and add the step: 0.5 + 0.1 = 0.6.
    rig.hit(2, 0, 0, 0, 0, 0);
    rig.display->updateDrums(rig.state, 0.1f);
    EXPECT_NEAR(rig.drums().age[2], 0.6f, 1e-5f);
    EXPECT_EQ(rig.drums().voice[2], 0u);
    // Twenty seconds of steps run far past the limit; the exact comparison below needs the age to
    // be clamped to 9, not stopped somewhere near it.
    for (int i = 0; i < 200; ++i) rig.display->updateDrums(rig.state, 0.1f);
    EXPECT_EQ(rig.drums().age[2], 9.0f);
    // Pads never hit stay at their idle age.
    EXPECT_EQ(rig.drums().age[0], 9.0f);
}

TEST(DrumPadMotion, TheSameVoiceStruckAgainRefreshesVelocityAndRing) {
    DrumRig rig;
    rig.hit(1, 7, 0.3f, 0.5f, 0.4f, 0.2f);
    rig.display->updateDrums(rig.state, 0.016f);
    EXPECT_FLOAT_EQ(rig.drums().velocity[1], 0.5f);
    EXPECT_FLOAT_EQ(rig.drums().ring[1], 0.4f);

    // Age running forward with the same voice is no new hit: the velocity stays.
    rig.hit(1, 7, 0.32f, 0.9f, 0.4f, 0.2f);
    // The time went from 0.3 to 0.32, so this is the same hit still sounding and the new velocity
    // of 0.9 is ignored.
    rig.display->updateDrums(rig.state, 0.016f);
    EXPECT_FLOAT_EQ(rig.drums().velocity[1], 0.5f);

    // Age running backwards is.
    rig.hit(1, 7, 0.01f, 0.9f, 0.8f, 0.2f);
    // The voice is still 7 but the time fell from 0.32 to 0.01, and that drop is the only sign of
    // a new hit.
    rig.display->updateDrums(rig.state, 0.016f);
    EXPECT_FLOAT_EQ(rig.drums().velocity[1], 0.9f);
    EXPECT_FLOAT_EQ(rig.drums().ring[1], 0.8f);
    EXPECT_FLOAT_EQ(rig.drums().age[1], 0.01f);
}

TEST(DrumPadMotion, WithoutTimeThePeakOnlyRisesAndTheRingStays) {
    DrumRig rig;
    rig.hit(3, 4, 0.1f, 1, 0.8f, 0.5f);
    rig.display->updateDrums(rig.state, 0.016f);
    ASSERT_FLOAT_EQ(rig.drums().ring[3], 0.8f);
    ASSERT_FLOAT_EQ(rig.drums().peak[3], 0.5f);

    rig.hit(3, 4, 0.2f, 1, 0.2f, 0.3f);
    // A step of zero leaves nothing to smooth over, so the ring ignores its lower target. The peak
    // takes the larger of old and new, which is why 0.3 changes nothing and 0.7 below does.
    rig.display->updateDrums(rig.state, 0);
    EXPECT_FLOAT_EQ(rig.drums().ring[3], 0.8f);
    EXPECT_FLOAT_EQ(rig.drums().peak[3], 0.5f);

    rig.hit(3, 4, 0.2f, 1, 0.2f, 0.7f);
    rig.display->updateDrums(rig.state, 0);
    EXPECT_FLOAT_EQ(rig.drums().peak[3], 0.7f);
}

// The ring and the peak fall by exponential smoothing: the same after 0.3 s at any frame rate.
TEST(DrumPadMotion, RingAndPeakFallAlikeAtThirtySixtyAndOneHundredTwentyHertz) {
    float ring[3], peak[3];
    const int rates[3] = {30, 60, 120};
    for (int r = 0; r < 3; ++r) {
        DrumRig rig;
        rig.hit(0, 9, 0.01f, 1, 1, 1);
        // The hit sets ring and peak to 1 at once, even without time, so all three rates start
        // their fall from the same point.
        rig.display->updateDrums(rig.state, 0);
        // The time moves forward for the same voice, so this is no new hit, only targets of 0 to
        // fall toward.
        rig.hit(0, 9, 0.02f, 1, 0, 0);
        // Gives 9, 18 and 36 frames, each adding up to 0.3 s. A fall by a fixed share per frame
        // would drop further at the higher rates.
        const int frames = rates[r] * 3 / 10;
        for (int i = 0; i < frames; ++i) rig.display->updateDrums(rig.state, 1.0f / static_cast<float>(rates[r]));
        ring[r] = rig.drums().ring[0];
        peak[r] = rig.drums().peak[0];
    }
    // The peak's time constant is 0.16 s, so exp(-1.875), about 0.153, is left.
    EXPECT_NEAR(peak[0], std::exp(-0.3f / 0.16f), 1e-3f);
    for (int r = 1; r < 3; ++r) {
        EXPECT_NEAR(ring[r], ring[0], 1e-4f);
        EXPECT_NEAR(peak[r], peak[0], 1e-4f);
    }
}

TEST(DrumPadMotion, BrokenTelemetryNeverLeavesANumberThatIsNot) {
    DrumRig rig;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int p = 0; p < 8; ++p) rig.hit(p, 3 + p, p % 2 ? nan : -inf, nan, p % 2 ? inf : nan, nan);
    // The steps run on one Display because smoothing carries its last value forward: a NaN let in
    // by one step would still be there after the next.
    for (float dt : {0.0f, 0.016f, 0.1f}) rig.display->updateDrums(rig.state, dt);
    for (int p = 0; p < 8; ++p) {
        EXPECT_TRUE(std::isfinite(rig.drums().age[p]));
        EXPECT_GE(rig.drums().age[p], 0.0f);
        EXPECT_LE(rig.drums().age[p], 9.0f);
        EXPECT_TRUE(std::isfinite(rig.drums().ring[p]));
        EXPECT_TRUE(std::isfinite(rig.drums().peak[p]));
        EXPECT_TRUE(std::isfinite(rig.drums().velocity[p]));
    }
    for (const Spring& s : rig.display->motion().visual.macros) EXPECT_TRUE(std::isfinite(s.value));
}

TEST(DrumPadMotion, TheFirstDrumStepSetsThePadSpringsOnTheirTargets) {
    DrumRig rig;
    rig.project->tracks[0].drumPitch[4] = 7;
    rig.project->tracks[0].drumDecay[4] = 0.3f;
    rig.project->tracks[0].drumTone[4] = 0.9f;
    rig.project->tracks[0].drumLevel[4] = 0.6f;
    rig.state.pad = 4;
    // The first drum step has no earlier Pad to move from, so the springs are put straight on the
    // targets with no velocity instead of sweeping in from unrelated values.
    rig.display->updateDrums(rig.state, 0.016f);
    const VisualMotion& v = rig.display->motion().visual;
    EXPECT_EQ(v.kind, 254);
    const float targets[4] = {7, 0.3f, 0.9f, 0.6f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v.macros[k].value, targets[k]);
        EXPECT_EQ(v.macros[k].velocity, 0.0f);
    }
    // Later steps spring toward a new target instead of jumping.
    rig.project->tracks[0].drumTone[4] = 0.1f;
    rig.display->updateDrums(rig.state, 0.016f);
    // After one 16 ms step the tone must lie strictly between the old 0.9 and the new 0.1, so it
    // has moved but has not arrived.
    EXPECT_LT(v.macros[2].value, 0.9f);
    EXPECT_GT(v.macros[2].value, 0.1f);
}

// PITCH is automation target 11 and DECAY 17; a Lock stores the target plus one.
void lockPad(Project& p, int pad, int slot, std::uint8_t target, std::uint16_t value) {
    // Reads the Step, changes one Lock slot and writes it back, so repeated calls add Locks to the
    // same Pad. The target is given as stored, already one higher: 12 for PITCH and 18 for DECAY.
    const int id = firstPattern(p, 0);
    Step s = stepAt(p, 0, id, 0);
    s.notes[pad].velocity = 100;
    s.notes[pad].locks[slot].target = target;
    s.notes[pad].locks[slot].value = value;
    setStep(p, 0, id, 0, s);
}

TEST(DrumPadMotion, APitchLockSpansMinusToPlusTwentyFourInHundredths) {
    const struct {
        std::uint16_t value;
        float pitch;
    } cases[] = {{65535, 24.0f}, {0, -24.0f}, {32768, 0.0f}, {49151, 12.0f}};
    for (const auto& c : cases) {
        DrumRig rig;
        rig.state.pad = 2;
        rig.state.lockMode = true;
        lockPad(*rig.project, 2, 0, 12, c.value);
        // The pitch is -24 + 48 x value / 65535, rounded to hundredths. 32768 gives 0.0004 and
        // 49151 gives 11.9998 before rounding, which is why exactly 0 and 12 are expected.
        EXPECT_FLOAT_EQ(padPitch(rig.state), c.pitch) << c.value;
        rig.state.lockMode = false;
        EXPECT_FLOAT_EQ(padPitch(rig.state), rig.project->tracks[0].drumPitch[2]);
    }
}

TEST(DrumPadMotion, LocksAfterAnEmptySlotAreNotSeen) {
    DrumRig rig;
    rig.state.pad = 5;
    rig.state.lockMode = true;
    rig.project->tracks[0].drumDecay[5] = 0.25f;
    // Slots 1 and 2 are filled while slot 0 stays empty. The search stops at the first empty slot,
    // so both calls below return the track's own values.
    lockPad(*rig.project, 5, 1, 12, 65535);
    lockPad(*rig.project, 5, 2, 18, 65535);
    EXPECT_FLOAT_EQ(padPitch(rig.state), rig.project->tracks[0].drumPitch[5]);
    EXPECT_FLOAT_EQ(padDecay(rig.state), 0.25f);
    lockPad(*rig.project, 5, 0, 18, 13107);
    // With slot 0 filled, the later slots can be reached too, and slot 2 holds a DECAY Lock at
    // full value. The result is still 13107 / 65535 = 0.2, so the first matching Lock wins.
    EXPECT_NEAR(padDecay(rig.state), 0.2f, 1e-6f);
    // A melodic track shows no Pad Locks.
    rig.state.track = 1;
    EXPECT_FLOAT_EQ(padDecay(rig.state), rig.project->tracks[1].drumDecay[5]);
}

}  // namespace drum_motion_test
}  // namespace kelvo::display
