// The SWARM motion frame: restart at rest, lobes from the chord, strikes and their power, the
// fixed bird step at any frame time, and the resting flock that costs nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/core/canvas.h"
#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "display/motion/swarm_motion_frame.h"
#include "display/pictures/fm_picture.h"
#include "display/pictures/line_visuals.h"
#include "display/pictures/swarm_picture.h"
#include "engine/telemetry.h"
#include "support/alloc_counter.h"

namespace kelvo::display {
namespace swarm_frame_test {

// Steps a Display through chosen times and telemetry and checks the swarm motion it reports. The
// rig owns the project, telemetry and display, while its State holds plain pointers to the first
// two. Writing a chord only changes telemetry; the motion reacts at the next step, which moves the
// clock and runs the update. The last test also builds and draws both pictures from that motion
// and counts heap allocations.
struct Rig {
    std::unique_ptr<Project> project = test::newSong();
    std::unique_ptr<Telemetry> telemetry = std::make_unique<Telemetry>();
    std::unique_ptr<Display> display = std::make_unique<Display>();
    State state;
    double clock = 1;
    Rig() {
        Track& t = project->tracks[1];
        t.engine = 5;
        t.scene = 0;
        t.level = 0.7f;
        t.attack = 0.001f;
        t.engineParams = {0.5f, 0.3f, 0.4f, 0.2f};
        state.project = project.get();
        state.telemetry = telemetry.get();
        state.track = 1;
    }
    Track& track() { return project->tracks[1]; }
    // The result refers to the Display's own motion, not to a copy, so a test that compares before
    // and after must copy the numbers out first. A dt of 0 still runs an update.
    const VisualMotion& step(double dt) {
        clock += dt;
        state.clock = clock;
        display->updateMotion(state);
        return display->motion().visual;
    }
    // Bit c of classes turns on pitch class c: (1 << 0) | (1 << 4) | (1 << 7) sets 0, 4 and 7. Old
    // energies are cleared first, so a chord replaces the last one. Tests pass a new id, such as 6
    // after 5, to stand for a new note.
    void chord(std::uint32_t id, int pitch, std::uint16_t classes, float peak = 0.5f, float velocity = 0.9f) {
        Telemetry& tm = *telemetry;
        tm.envelopeStages[1] = 1;
        tm.envelopes[1] = 0.8f;
        tm.envelopeVoices[1] = id;
        tm.voicePitches[1] = pitch;
        tm.voiceVelocities[1] = velocity;
        tm.peaks[1] = peak;
        tm.pitchEnergies[1] = {};
        for (int c = 0; c < 12; ++c)
            if (classes & (1u << c)) tm.pitchEnergies[1][c] = 1;
    }
    void silence() {
        telemetry->envelopeStages[1] = 0;
        telemetry->peaks[1] = 0;
        telemetry->pitchEnergies[1] = {};
    }
};

TEST(SwarmFrame, ASilentRestartPlacesTheFlockAtRestAndItStaysThere) {
    Rig r;
    const VisualMotion& v = r.step(0);
    EXPECT_EQ(v.kind, 5);
    EXPECT_TRUE(v.swarmResting);
    EXPECT_EQ(v.swarmCount, 1);
    EXPECT_EQ(v.swarmStir.value, 0);
    const visuals::line::SwarmShape shape = swarmFrameShape(v);
    float x, y, z, phi;
    visuals::line::birdPosition(shape, visuals::line::birdTraits(17, shape.macros[0]), x, y, z, phi);
    // Exact equality is intended: a restart must put the bird on the very place computed from the
    // frame's own shape, with no easing towards it.
    EXPECT_EQ(v.swarmBirds[17].x, x);
    EXPECT_EQ(v.swarmBirds[17].y, y);
    // Read after the restart, so that any steps taken there do not count against the half second
    // of silence below.
    const std::uint32_t steps = v.swarmSteps;
    for (int i = 0; i < 30; ++i) r.step(1 / 60.0);
    EXPECT_EQ(r.display->motion().visual.swarmSteps, steps) << "a settled, silent flock is not simulated";
}

TEST(SwarmFrame, ChordTonesBecomeLobesAndANoteStrikes) {
    Rig r;
    r.step(0);
    r.chord(5, 64, (1 << 0) | (1 << 4) | (1 << 7));
    const VisualMotion& v = r.step(1 / 60.0);
    EXPECT_EQ(v.swarmCount, 3);
    EXPECT_FLOAT_EQ(v.swarmTarget[0], 60);
    EXPECT_FLOAT_EQ(v.swarmTarget[2], 67);
    // Three classes leave the fourth slot without a tone of its own, and it repeats the last
    // target, 67.
    EXPECT_FLOAT_EQ(v.swarmTarget[3], 67);
    EXPECT_EQ(v.swarmStrikes, 1);
    EXPECT_EQ(v.swarmSinceStrike, 0);
    // puffNext is the slot after the one just written. Adding 3 modulo 4 steps back by one without
    // going negative: 1 gives 0, and 0 gives 3.
    const int slot = (v.puffNext + 3) % 4;
    EXPECT_GT(v.swarmPower[slot], 0.5f);
    EXPECT_FALSE(v.swarmResting);
    EXPECT_LT(v.swarmY[0].velocity, 0) << "the attractor is kicked upward";
    // The count is 3 at once, but the lobe value is eased, so it gets one second to come within
    // 0.05.
    for (int i = 0; i < 60; ++i) r.step(1 / 60.0);
    EXPECT_NEAR(r.display->motion().visual.swarmLobes.value, 3, 0.05f);
}

TEST(SwarmFrame, ANoteTooSoonAfterTheLastGetsNoPower) {
    Rig r;
    r.step(0);
    r.chord(5, 60, 1 << 0);
    r.step(1 / 60.0);
    const std::uint16_t strikes = r.display->motion().visual.swarmStrikes;
    r.chord(6, 62, 1 << 2);
    // Only 0.03 s after the first note, the second gets no power and adds no strike, yet the time
    // since the last note still returns to 0.
    const VisualMotion& v = r.step(0.03);
    const int slot = (v.puffNext + 3) % 4;
    EXPECT_EQ(v.swarmPower[slot], 0);
    EXPECT_EQ(v.swarmStrikes, strikes);
    EXPECT_EQ(v.swarmSinceNote, 0);
}

TEST(SwarmFrame, AQuietFollowUpIsASoftNudge) {
    Rig r;
    r.step(0);
    r.chord(5, 60, 1 << 0, 0.5f, 0.5f);
    r.step(1 / 60.0);
    // Half a second of waiting keeps the second note clear of the too-soon case, so its low
    // velocity and unchanged pitch are what is tested.
    for (int i = 0; i < 30; ++i) r.step(1 / 60.0);
    const std::uint16_t strikes = r.display->motion().visual.swarmStrikes;
    r.chord(6, 60, 1 << 0, 0.5f, 0.5f);
    const VisualMotion& v = r.step(1 / 60.0);
    const int slot = (v.puffNext + 3) % 4;
    EXPECT_EQ(v.swarmStrikes, strikes);
    EXPECT_GT(v.swarmPower[slot], 0);
    EXPECT_LT(v.swarmPower[slot], 0.31f);
}

TEST(SwarmFrame, BirdsStepAtAFixedRateWhateverTheFrameTime) {
    Rig r;
    r.step(0);
    r.chord(5, 60, 1 << 0);
    r.step(1 / 60.0);
    const std::uint32_t before = r.display->motion().visual.swarmSteps;
    const float clockBefore = r.display->motion().visual.swarmClock;
    const VisualMotion& v = r.step(0.1);
    // Time left over from earlier frames counts too. With 0.004 s left, 0.104 s holds 12 whole
    // steps of 1/120 s, and about 0.004 s remains for the next frame.
    EXPECT_EQ(v.swarmSteps - before, static_cast<std::uint32_t>((clockBefore + 0.1f) / (1 / 120.0f)));
    EXPECT_LT(v.swarmClock, 1 / 120.0f);
    EXPECT_GE(v.swarmClock, 0);
}

TEST(SwarmFrame, TheBeatPhaseFollowsDetuneAndTheVoice) {
    Rig r;
    r.track().engineParams = {0.5f, 0.3f, 0.4f, 0};
    r.telemetry->voiceFrequencies[1] = 440;
    r.chord(5, 69, 1 << 9);
    r.step(0);
    // Two seconds of steps let the stir settle before the phase is measured over a single frame.
    for (int i = 0; i < 120; ++i) r.step(1 / 60.0);
    const VisualMotion& v = r.display->motion().visual;
    const float before = v.swarmBeat, stir = v.swarmStir.value;
    r.step(1 / 60.0);
    // Uses the stir as it stands after the measured step. At a stir of 1 the rate is about 0.0094
    // a second, so one frame adds about 0.00016, well above the tolerance of 0.00001.
    const float rate = 0.045f * r.display->motion().visual.swarmStir.value * 0.132f / 0.632f;
    EXPECT_NEAR(r.display->motion().visual.swarmBeat - before, rate / 60, 1e-5f);
    (void)stir;
}

}  // namespace swarm_frame_test
}  // namespace kelvo::display

namespace kelvo::display {
namespace swarm_frame_test {

// A target that takes spans and keeps nothing.
struct NullTarget final : InkTarget {
    // The right and bottom clip edges match the size, so the pictures have the full 480 by 240
    // area to draw into.
    NullTarget() {
        width = 480;
        height = 240;
        clipX1 = 480;
        clipY1 = 240;
    }
    void span(int, int, int, const std::uint16_t*, std::uint8_t, float) override {}
};

TEST(SwarmFrame, TheFlockAndBothPicturesAllocateNothing) {
    Rig r;
    r.step(0);
    r.chord(5, 64, (1 << 0) | (1 << 4) | (1 << 7));
    NullTarget target;
    auto canvas = std::make_unique<Canvas>();
    canvas->target = &target;
    State drawn = r.state;
    // The pointer follows the live motion, so the copy needs no refresh in the loop, although its
    // own clock keeps the value it had here.
    drawn.motion = &r.display->motion();
    // Counting starts after the rig, the canvas and the first update exist, so their allocations
    // are left out. The chord is still waiting in telemetry, so the note's arrival falls inside
    // the counted loop.
    const kelvo::test::AllocationScope scope;
    for (int i = 0; i < 10; ++i) {
        r.step(1 / 60.0);
        const visuals::line::LineFrame f = visuals::line::frame(drawn);
        visuals::line::drawSwarm(*canvas, f);
        visuals::line::drawFm(*canvas, f);
    }
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace swarm_frame_test
}  // namespace kelvo::display
