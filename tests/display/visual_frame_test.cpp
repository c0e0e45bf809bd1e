// The visual motion frame: restarts on a change of kind, note events and the ring, reach and
// drawbars of a foreign scene, the rotor's spin-down, and the same motion at any frame rate.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "display/motion/sound_values.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace visual_frame_test {

// Drives Display::updateMotion with a hand-set clock and telemetry, and checks the motion record
// it leaves behind. A test changes the track or the voice, calls step with a later clock, and
// reads the result. The first step, like a change of picture kind, restarts the record on its
// targets, so motion can be seen only from the second step on. The state points into the project
// and telemetry that the rig owns, so changes to them take effect at the next step.
struct Rig {
    std::unique_ptr<Project> project = test::newSong();
    std::unique_ptr<Telemetry> telemetry = std::make_unique<Telemetry>();
    std::unique_ptr<Display> display = std::make_unique<Display>();
    State state;
    explicit Rig(int engine = 1) {
        Track& t = project->tracks[1];
        t.engine = static_cast<std::uint8_t>(engine);
        t.scene = 0;
        t.level = 0.7f;
        t.release = 0.2f;
        t.engineParams = {0.2f, 0.4f, 0.6f, 0.8f};
        state.project = project.get();
        state.telemetry = telemetry.get();
        state.track = 1;
    }
    Track& track() { return project->tracks[1]; }
    // Returns a reference to the live record, not a copy. A value needed after the next step has
    // to be copied out first.
    const VisualMotion& step(double clock) {
        state.clock = clock;
        display->updateMotion(state);
        return display->motion().visual;
    }
    // A voice sounding pitch `pitch` with its pitch class lit.
    void voice(std::uint32_t id, int pitch, float velocity = 0.8f) {
        Telemetry& tm = *telemetry;
        tm.envelopeStages[1] = 3;
        tm.envelopes[1] = 0.7f;
        tm.envelopeVoices[1] = id;
        tm.voicePitches[1] = pitch;
        tm.voiceVelocities[1] = velocity;
        tm.peaks[1] = 0.4f;
        tm.pitchEnergies[1] = {};
        // 60 and 72 both light class 0, and 74 lights class 2. The pitch must not be negative,
        // because the remainder would then index outside the array.
        tm.pitchEnergies[1][pitch % 12] = 1;
    }
    // The voice's id, pitch and velocity stay as they were; only stage, peak and pitch energies
    // drop to zero.
    void silence() {
        telemetry->envelopeStages[1] = 0;
        telemetry->peaks[1] = 0;
        telemetry->pitchEnergies[1] = {};
    }
};

TEST(VisualFrame, TheFirstFrameRestartsWithEverySpringOnItsTarget) {
    Rig r;
    r.voice(3, 60);
    const VisualMotion& v = r.step(1);
    EXPECT_EQ(v.kind, 1);
    for (int i = 0; i < 4; ++i) {
        // Compared exactly, since a restart copies the target into the spring instead of moving
        // towards it.
        EXPECT_EQ(v.macros[i].value, r.track().engineParams[i]);
        EXPECT_EQ(v.macros[i].velocity, 0);
    }
    EXPECT_EQ(v.carrier, 0);
    // 9 is the age of a change that has not happened.
    EXPECT_EQ(v.change, 9);
    EXPECT_EQ(v.pitch, 60);
    EXPECT_EQ(v.voice, 3u);
    EXPECT_EQ(v.lift.value, 0);
    // The next frame moves the phases but not the springs at rest.
    const VisualMotion& w = r.step(1 + 1 / 60.0);
    EXPECT_GT(w.carrier, 0);
    EXPECT_EQ(w.macros[1].value, 0.4f);
}

TEST(VisualFrame, NoteEventsFillTheRingAndNewHarmonyResetsTheChange) {
    Rig r;
    r.voice(3, 60);
    r.step(1);
    r.step(1.1);
    EXPECT_EQ(r.display->motion().visual.change, 9) << "no change since the restart";
    // Copied before the next step, which advances puffNext in the same record.
    const std::uint8_t slot = r.display->motion().visual.puffNext;
    // The same pitch class in a new voice: an event, but no new class.
    r.voice(4, 72, 0.5f);
    const VisualMotion& v = r.step(1.2);
    EXPECT_EQ(v.change, 9) << "the same class is no change";
    // The ring has four slots, so the index wraps: an event in slot 3 makes 0 the next one.
    EXPECT_EQ(v.puffNext, (slot + 1) % 4);
    EXPECT_EQ(v.puffAge[slot], 0);
    EXPECT_EQ(v.puffVelocity[slot], 0.5f);
    EXPECT_EQ(v.puffPitch[slot], 0);
    // The landing pitch includes the track's transpose, while puffPitch above holds just the
    // class, 72 % 12 = 0.
    EXPECT_EQ(v.arcLand[slot], 72 + r.track().transpose);
    // A slide to D within the voice resets the change and fills the next slot.
    r.voice(4, 74, 0.5f);
    // The voice id is still 4, so this event comes from the pitch alone. 74 % 12 = 2 is a new
    // class, which sets the change back to 0.
    const VisualMotion& g = r.step(1.3);
    EXPECT_EQ(g.change, 0);
    EXPECT_EQ(g.puffNext, (slot + 2) % 4);
    EXPECT_EQ(g.hammerPc, 2);
}

TEST(VisualFrame, AForeignSceneTakesItsDrawbarsFromTheReach) {
    Rig r(0);
    r.track().scene = 11;  // the WAVETABLE prism on an ANALOG track
    r.voice(3, 57);
    r.telemetry->voiceFrequencies[1] = 220;
    r.telemetry->toneFrequencies[1] = 660;
    const VisualMotion& v = r.step(1);
    EXPECT_EQ(v.kind, 4);
    // The reach is the tone's frequency over the voice's: 660 / 220 = 3.
    EXPECT_FLOAT_EQ(v.reach.value, 3);
    EXPECT_EQ(v.oscB.value, 0.5f);
    EXPECT_EQ(v.mode.value, 0);
    const float tilt = visuals::line::harmonicTilt(3);
    EXPECT_EQ(v.bars[0].value, 0);
    EXPECT_EQ(v.bars[1].value, 1);
    // The bar falls as 2 to the power of minus the tilt: a tilt of 1 would give 0.5. The cap at 1
    // matters if the tilt is negative.
    EXPECT_NEAR(v.bars[3].value, std::min(std::pow(2.0f, -tilt), 1.0f), 1e-5f);
}

TEST(VisualFrame, TheRotorSpinsDownAfterTheSoundStops) {
    Rig r(3);  // ORGAN, ROTOR 0.6
    r.voice(3, 60);
    double clock = 1;
    // 120 frames at 60 Hz give the rotor two seconds to get up to speed.
    for (int i = 0; i < 120; ++i) r.step(clock += 1 / 60.0);
    const float spinning = r.display->motion().visual.rotor.value;
    EXPECT_GT(spinning, 1);
    r.silence();
    // 40 frames are 0.67 s of silence, still inside the 0.8 s during which the rotor holds its
    // speed. The 300 frames further down add 5 s, enough for it to stop.
    for (int i = 0; i < 40; ++i) r.step(clock += 1 / 60.0);
    EXPECT_GT(r.display->motion().visual.quiet, 0.6f);
    EXPECT_GT(r.display->motion().visual.rotor.value, spinning * 0.9f) << "still spinning before 0.8 s";
    for (int i = 0; i < 300; ++i) r.step(clock += 1 / 60.0);
    EXPECT_LT(r.display->motion().visual.rotor.value, 0.01f);
    EXPECT_GE(r.display->motion().visual.rotor.value, 0);
}

TEST(VisualFrame, AKindChangeRestartsAndNothingAnimatesAcrossIt) {
    Rig r;
    r.voice(3, 60);
    r.step(1);
    r.track().engineParams = {1, 1, 1, 1};
    r.step(1.05);
    // After 0.05 s the spring is still on its way from 0.2 to 1. Without this check the exact 1
    // after the restart would prove nothing.
    EXPECT_NE(r.display->motion().visual.macros[0].value, 1);
    r.track().scene = 12;  // SWARM picture
    const VisualMotion& v = r.step(1.1);
    EXPECT_EQ(v.kind, 5);
    EXPECT_EQ(v.macros[0].value, 1);
    EXPECT_EQ(v.rotorA, 0);
}

TEST(VisualFrame, TheSameMotionAtThirtySixtyAndOneTwentyHertz) {
    float carrier[3], macro[3], hammer[3];
    const int rates[3] = {30, 60, 120};
    for (int k = 0; k < 3; ++k) {
        Rig r;
        r.voice(3, 60);
        r.step(1);
        // The targets change after the first step; set earlier, the restart would swallow the move
        // and there would be nothing to compare.
        r.track().engineParams = {0.9f, 0.1f, 0.5f, 0.5f};
        r.voice(4, 67);
        // The time is worked out from i rather than added up, so the three rates end at the same
        // clock of 2 without rounding drift.
        for (int i = 1; i <= rates[k]; ++i) r.step(1 + static_cast<double>(i) / rates[k]);
        const VisualMotion& v = r.display->motion().visual;
        carrier[k] = v.carrier;
        macro[k] = v.macros[0].value;
        hammer[k] = v.hammer.value;
    }
    for (int k = 1; k < 3; ++k) {
        // The 30 Hz run is the reference for the other two. The carrier is allowed the widest
        // difference.
        EXPECT_NEAR(macro[k], macro[0], 1e-4f);
        EXPECT_NEAR(hammer[k], hammer[0], 1e-3f);
        EXPECT_NEAR(carrier[k], carrier[0], 0.01f);
    }
}

TEST(VisualFrame, BrokenTelemetryKeepsTheRecordFinite) {
    Rig r(0);
    Telemetry& tm = *r.telemetry;
    // Sets up a sounding voice first; the lines below then overwrite its fields, so the broken
    // values are read as part of a live note.
    r.voice(3, 60);
    tm.voicePitches[1] = 1 << 30;
    tm.voiceFrequencies[1] = NAN;
    tm.toneFrequencies[1] = INFINITY;
    tm.voiceBends[1] = -INFINITY;
    tm.voiceVelocities[1] = NAN;
    tm.pitchEnergies[1].fill(NAN);
    tm.effectiveEngineParams[1].fill(NAN);
    r.track().engineParams = {NAN, INFINITY, -1, 2};
    r.track().release = NAN;
    r.track().transpose = 1 << 20;
    double clock = 1;
    for (int kind : {0, 4, 5, 1}) {
        // Scene 0 leaves the picture to the track's engine, here 0. Other scenes are the kind plus
        // 7, so kind 4 is scene 11 and kind 5 is scene 12.
        r.track().scene = static_cast<std::uint8_t>(kind == 0 ? 0 : kind + 7);
        for (int i = 0; i < 10; ++i) {
            // A changing voice id also sends the broken pitch and velocity through the note
            // events, not just through the springs.
            tm.envelopeVoices[1] = static_cast<std::uint32_t>(i);
            const VisualMotion& v = r.step(clock += 0.05);
            for (const Spring& s : v.macros) EXPECT_TRUE(std::isfinite(s.value));
            EXPECT_TRUE(std::isfinite(v.carrier));
            EXPECT_TRUE(std::isfinite(v.hammer.value));
            EXPECT_TRUE(std::isfinite(v.swarmFlow));
            for (float a : v.arcLand) EXPECT_TRUE(std::isfinite(a));
        }
    }
}

}  // namespace visual_frame_test
}  // namespace kelvo::display
