// The Drums picture's frame: Pad values from the Track, hits from the motion or the Telemetry,
// audibility, the shown Step's Locks and the springs' smoothed values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "display/pictures/drums_picture.h"
#include "engine/telemetry.h"

namespace kelvo::display::visuals::line {
namespace drum_frame_test {

// The tests below expect NaN to land on a fixed value for each field, and that value is not the
// same everywhere.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(DrumFrameBuild, WithoutProjectTheDefaultPadsShowIdleAndAudible) {
    State s;
    s.pad = 9;
    const DrumFrame f = drumFrame(s);
    // Pad 9 is out of range and is pulled back to the last index, 7.
    EXPECT_EQ(f.shownPad, 7);
    EXPECT_EQ(f.trace, nullptr);
    const Track& t = defaultTrack();
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(f.pads[p].model, t.drumModel[p]);
        EXPECT_EQ(f.pads[p].active, t.drumLevel[p] > 0);
        // An age of 9 stands for a Pad with no recent hit.
        EXPECT_EQ(f.pads[p].age, 9.0f);
        EXPECT_EQ(f.pads[p].ring, 0.0f);
        EXPECT_EQ(f.pads[p].drive, 0.0f);
    }
}

TEST(DrumFrameBuild, TrackValuesAreClampedAndModelsAboveTwelveReadAsNoise) {
    Track t;
    t.drumModel[0] = 200;
    t.drumPitch[1] = kNan;
    t.drumPitch[2] = 99;
    t.drumDecay[3] = kNan;
    t.drumTone[4] = -3;
    t.drumLevel[5] = 0;
    t.drumLevel[6] = kNan;
    State s;
    s.overrideTrack = &t;
    const DrumFrame f = drumFrame(s);
    EXPECT_EQ(f.pads[0].model, 12);
    // A NaN pitch lands on the bottom of the range, -24, not on the neutral 0.
    EXPECT_EQ(f.pads[1].pitch, -24.0f);
    EXPECT_EQ(f.pads[2].pitch, 24.0f);
    EXPECT_EQ(f.pads[3].decay, 0.0f);
    EXPECT_EQ(f.pads[4].tone, 0.0f);
    EXPECT_FALSE(f.pads[5].active);
    // A NaN level counts as silent, just like 0 on Pad 5, while the untouched Pad 7 stays active.
    EXPECT_FALSE(f.pads[6].active);
    EXPECT_TRUE(f.pads[7].active);
}

// Owns the Project and Telemetry that State points to, so a Rig has to outlive the frames built
// from it. The motion starts out null, which makes drumFrame read the Telemetry until a test
// attaches one. All Pad levels on track 0 are set to 0.8, so a Pad reads as inactive only when a
// test causes it.
struct Rig {
    std::unique_ptr<Project> project = test::newSong();
    std::unique_ptr<Telemetry> telemetry = std::make_unique<Telemetry>();
    std::unique_ptr<MotionSnapshot> motion;
    State state;
    Rig() {
        state.project = project.get();
        state.telemetry = telemetry.get();
        for (float& l : project->tracks[0].drumLevel) l = 0.8f;
    }
};

TEST(DrumFrameBuild, TelemetryHitsCountOnlyForASoundingPadAndPeaksReadOnThirtySixDecibels) {
    Rig rig;
    Telemetry& tm = *rig.telemetry;
    tm.drumVoices[0][0] = 3;
    tm.drumSeconds[0][0] = 0.25f;
    tm.drumVelocities[0][0] = 0.7f;
    tm.drumEnvelopes[0][0] = 0.5f;
    tm.drumPeaks[0][0] = 1.0f;
    tm.drumVoices[0][1] = 4;
    tm.drumSeconds[0][1] = kNan;
    // The meter reads 1 + dB / 36, so -18 dB is half way and the -40 dB used further down falls
    // below the floor and gives 0.
    tm.drumPeaks[0][1] = std::pow(10.0f, -18.0f / 20);
    tm.drumSeconds[0][2] = 0.1f;  // no voice, no envelope: not a hit
    tm.drumPeaks[0][2] = 1;
    tm.drumEnvelopes[0][3] = 0.2f;  // an envelope alone counts
    tm.drumPeaks[0][3] = std::pow(10.0f, -40.0f / 20);
    const DrumFrame f = drumFrame(rig.state);
    EXPECT_FLOAT_EQ(f.pads[0].age, 0.25f);
    EXPECT_FLOAT_EQ(f.pads[0].velocity, 0.7f);
    EXPECT_FLOAT_EQ(f.pads[0].ring, 0.5f);
    EXPECT_FLOAT_EQ(f.pads[0].peak, 1.0f);
    // A voice with a NaN time shows as idle, yet its peak is still metered on the next line.
    EXPECT_EQ(f.pads[1].age, 9.0f);
    EXPECT_NEAR(f.pads[1].peak, 0.5f, 1e-5f);
    EXPECT_EQ(f.pads[2].age, 9.0f);
    EXPECT_EQ(f.pads[2].peak, 0.0f);
    EXPECT_FLOAT_EQ(f.pads[3].ring, 0.2f);
    EXPECT_EQ(f.pads[3].peak, 0.0f);
    // The frame borrows the Telemetry's trace instead of copying it, so the Telemetry must live as
    // long as the frame.
    EXPECT_EQ(f.trace, tm.trackTraces[0].data());
}

TEST(DrumFrameBuild, TheMotionIsPreferredAndABrokenAgeReadsAsAFreshHit) {
    Rig rig;
    rig.motion = std::make_unique<MotionSnapshot>();
    rig.state.motion = rig.motion.get();
    rig.telemetry->drumVoices[0][0] = 3;
    rig.telemetry->drumSeconds[0][0] = 0.25f;
    rig.motion->drums.age[0] = 0.6f;
    rig.motion->drums.velocity[0] = 2;
    rig.motion->drums.age[1] = kNan;
    rig.motion->drums.peak[1] = 0.5f;
    const DrumFrame f = drumFrame(rig.state);
    // Both sources hold a hit on Pad 0, and the motion's 0.6 wins over the Telemetry's 0.25.
    EXPECT_FLOAT_EQ(f.pads[0].age, 0.6f);
    EXPECT_FLOAT_EQ(f.pads[0].velocity, 1.0f);
    // From the motion a NaN age becomes 0, a fresh hit, whereas a NaN time in the Telemetry
    // becomes the idle 9.
    EXPECT_EQ(f.pads[1].age, 0.0f);
    EXPECT_NEAR(f.pads[1].peak, drumMeterLevel(0.5f), 1e-6f);
    // Half amplitude is -6.02 dB, which reads as about 0.833 on the 36 dB scale.
    EXPECT_NEAR(drumMeterLevel(0.5f), 1 + 20 * std::log10(0.5f) / 36, 1e-6f);
}

TEST(DrumFrameBuild, MutedOrOutSoloedTracksShowEveryPadIdle) {
    for (int variant = 0; variant < 3; ++variant) {
        Rig rig;
        if (variant == 0) rig.project->tracks[0].mute = true;
        if (variant == 1) rig.project->tracks[2].solo = true;
        if (variant == 2) rig.project->tracks[0].level = kNan;
        // Every Pad gets a full hit, so the idle values expected below can come only from the
        // track being inaudible, here through mute, another track's solo or a NaN level.
        for (int p = 0; p < 8; ++p) {
            rig.telemetry->drumVoices[0][p] = 1 + p;
            rig.telemetry->drumSeconds[0][p] = 0.1f;
            rig.telemetry->drumVelocities[0][p] = 1;
            rig.telemetry->drumEnvelopes[0][p] = 1;
            rig.telemetry->drumPeaks[0][p] = 1;
        }
        const DrumFrame f = drumFrame(rig.state);
        for (const DrumFrame::Pad& pad : f.pads) {
            EXPECT_FALSE(pad.active) << variant;
            EXPECT_EQ(pad.age, 9.0f);
            EXPECT_EQ(pad.velocity, 0.0f);
            EXPECT_EQ(pad.ring, 0.0f);
            EXPECT_EQ(pad.peak, 0.0f);
        }
    }
    // A soloed track itself still sounds.
    Rig rig;
    rig.project->tracks[0].solo = true;
    EXPECT_TRUE(drumFrame(rig.state).pads[0].active);
}

TEST(DrumFrameBuild, StepLocksSetTheShownPadUnlessTheSpringsCarryIt) {
    Rig rig;
    rig.state.pad = 3;
    rig.state.lockMode = true;
    const int id = firstPattern(*rig.project, 0);
    Step step = stepAt(*rig.project, 0, id, 0);
    step.notes[3].velocity = 100;
    // A Lock's value runs over the whole 16 bits: 65535 is the top of PITCH, +24, and 32767 is
    // half of DECAY.
    step.notes[3].locks[0] = {.target = 12, .value = 65535};
    step.notes[3].locks[1] = {.target = 18, .value = 32767};
    setStep(*rig.project, 0, id, 0, step);
    DrumFrame f = drumFrame(rig.state);
    EXPECT_FLOAT_EQ(f.pads[3].pitch, 24.0f);
    EXPECT_NEAR(f.pads[3].decay, 0.5f, 1e-4f);
    EXPECT_EQ(f.pads[2].pitch, rig.project->tracks[0].drumPitch[2]);

    rig.motion = std::make_unique<MotionSnapshot>();
    rig.state.motion = rig.motion.get();
    // Kind 254 marks the springs as carrying the shown Pad. Their values then replace the Locks
    // and are still clamped: 7 becomes 1 and NaN becomes 0.
    rig.motion->visual.kind = 254;
    rig.motion->visual.macros[0].value = 3.5f;
    rig.motion->visual.macros[1].value = 0.2f;
    rig.motion->visual.macros[2].value = 7;
    rig.motion->visual.macros[3].value = kNan;
    f = drumFrame(rig.state);
    EXPECT_FLOAT_EQ(f.pads[3].pitch, 3.5f);
    EXPECT_FLOAT_EQ(f.pads[3].decay, 0.2f);
    EXPECT_FLOAT_EQ(f.pads[3].tone, 1.0f);
    EXPECT_EQ(f.pads[3].level, 0.0f);
    // The spring's level is 0 here, but the Pad stays active because that is decided by the
    // track's own level of 0.8.
    EXPECT_TRUE(f.pads[3].active);

    // Another mark means the springs follow a SOUND picture, not the Pad.
    rig.motion->visual.kind = 3;
    EXPECT_FLOAT_EQ(drumFrame(rig.state).pads[3].pitch, 24.0f);
}

}  // namespace drum_frame_test
}  // namespace kelvo::display::visuals::line
