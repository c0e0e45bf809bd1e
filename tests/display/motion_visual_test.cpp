// The SOUND pictures' shared motion: restart on a kind change, note events, phases, rotor.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "display/motion/sound_values.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace motion_visual_test {

// Checks the motion shared by the SOUND pictures by stepping a Display whose track comes from
// overrideTrack, with no project involved. Each step advances the clock before updating, and the
// returned VisualMotion reference follows later steps. A step of 0 at the start of a test gives
// the restart frame; the frames after it show note events, springs and phases moving on from
// there.
struct Rig {
    std::unique_ptr<Telemetry> telemetry = std::make_unique<Telemetry>();
    std::unique_ptr<Display> display = std::make_unique<Display>();
    Track track;
    State state;
    double clock = 1;
    Rig() {
        state.overrideTrack = &track;
        state.telemetry = telemetry.get();
        state.track = 1;
    }
    const VisualMotion& step(double dt = 1.0 / 60) {
        clock += dt;
        state.clock = clock;
        display->updateMotion(state);
        return display->motion().visual;
    }
    void voice(std::uint32_t id, int pitch, int stage = 3) {
        telemetry->envelopeStages[1] = static_cast<std::uint8_t>(stage);
        telemetry->envelopeVoices[1] = id;
        telemetry->voicePitches[1] = pitch;
        telemetry->envelopes[1] = 0.7f;
        telemetry->voiceVelocities[1] = 0.8f;
        // The old classes are cleared first, so exactly one stays lit: pitch 74 lights class 74 %
        // 12 = 2.
        for (auto& e : telemetry->pitchEnergies[1]) e = 0;
        telemetry->pitchEnergies[1][pitch % 12] = 0.9f;
    }
};

TEST(VisualFrame, FirstFrameSitsOnItsTargets) {
    Rig r;
    r.track.engine = 3;  // ORGAN
    r.track.engineParams = {0.4f, 0.6f, 0.5f, 0.2f};
    const VisualMotion& v = r.step(0);
    EXPECT_EQ(v.kind, 3);
    // The expected bars come from the same drawbar function with the raw knobs, so the test checks
    // the placement and not the formula.
    const auto bars = visuals::line::organDrawbars(r.track, r.track.engineParams.data());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(v.bars[i].value, bars[i]);
        EXPECT_EQ(v.bars[i].velocity, 0);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.macros[i].value, r.track.engineParams[i]);
    // The resting values: 9 stands for no recent change, and -1 for no pitch.
    EXPECT_EQ(v.change, 9);
    EXPECT_EQ(v.pitch, -1);
    EXPECT_EQ(v.rotorA, 0);
}

TEST(VisualFrame, RepeatedClassIsAnEventButNotAChange) {
    Rig r;
    r.voice(1, 60);
    r.step(0);
    // The first note after a restart is not a change either, so the change age still reads 9 half
    // a second later.
    r.step(0.5);
    const VisualMotion& v = r.display->motion().visual;
    EXPECT_EQ(v.change, 9);
    const int slot = v.puffNext;
    r.voice(2, 72);  // same class, new voice
    r.step();
    EXPECT_EQ(v.change, 9);
    // Puffs fill a ring of four slots, with puffNext naming the next one to write; the new event
    // therefore sits in the old slot.
    EXPECT_EQ(v.puffNext, (slot + 1) % 4);
    EXPECT_EQ(v.puffAge[slot], 0);
    EXPECT_EQ(v.puffPitch[slot], 0);
    EXPECT_EQ(v.hammerPc, 0);
    r.voice(2, 74);  // slide within the voice to D
    r.step();
    EXPECT_EQ(v.change, 0);
    EXPECT_EQ(v.changeVelocity, 0.8f);
    EXPECT_EQ(v.puffPitch[(slot + 1) % 4], 2);
    // The arc keeps the full pitch 74, while the puff keeps only its class, 2.
    EXPECT_EQ(v.arcLand[(slot + 1) % 4], 74);
}

TEST(VisualFrame, SceneShowsTheHarmonicSeriesOfTheReach) {
    Rig r;
    r.track.engine = 0;
    r.track.scene = 11;
    const VisualMotion& v = r.step(0);
    EXPECT_EQ(v.kind, 4);
    EXPECT_EQ(v.reach.value, 2);
    const float p = visuals::line::harmonicTilt(2);
    EXPECT_EQ(v.bars[1].value, 1);
    // Bar 1 is the fundamental at full height and bar 3 the second harmonic, which falls to 2 to
    // the power of -p.
    EXPECT_NEAR(v.bars[3].value, std::pow(2.0f, -p), 1e-6f);
    EXPECT_EQ(v.oscB.value, 0.5f);
    EXPECT_EQ(v.mode.value, 0);
}

TEST(VisualFrame, RotorSpinsDownAfterTheSoundStops) {
    Rig r;
    r.track.engine = 3;
    r.track.engineParams[2] = 1;
    r.voice(1, 60);
    r.step(0);
    // Three seconds bring the rotor close to its full speed before the sound is cut.
    for (int i = 0; i < 180; ++i) r.step();
    const VisualMotion& v = r.display->motion().visual;
    EXPECT_NEAR(v.rotor.value, 6.85f, 0.05f);
    EXPECT_GT(v.horn, 0);
    r.voice(1, 60, 0);
    // Stage 0 alone would not silence the track, because an idle envelope with a high enough peak
    // is still audible.
    r.telemetry->peaks[1] = 0;
    for (int i = 0; i < 42; ++i) r.step();  // 0.7 s
    EXPECT_GT(v.rotor.value, 6);
    EXPECT_NEAR(v.quiet, 0.7f, 1e-3f);
    for (int i = 0; i < 240; ++i) r.step();
    EXPECT_LT(v.rotor.value, 0.01f);
    EXPECT_GE(v.rotor.value, 0);
}

TEST(VisualFrame, PhasesWrapAndStayFinite) {
    Rig r;
    r.track.engine = 1;
    r.voice(1, 60);
    r.telemetry->peaks[1] = 0.5f;
    r.step(0);
    // One minute of motion in coarse steps gives the phases time to wrap; each must stay at or
    // above 0 and below 1, while air may grow up to 990.
    for (int i = 0; i < 600; ++i) r.step(0.1);
    const VisualMotion& v = r.display->motion().visual;
    for (float x : {v.rotorA, v.rotorB, v.master, v.beat, v.carrier, v.horn}) {
        EXPECT_GE(x, 0);
        EXPECT_LT(x, 1);
    }
    EXPECT_GT(v.air, 0);
    EXPECT_LE(v.air, 990);
}

}  // namespace motion_visual_test
}  // namespace kelvo::display
