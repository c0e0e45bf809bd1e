// The ANALOG families' shared motion: the lead pitch they follow and the rocket's run.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/core/display.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace motion_analog_test {

// Drives a Display's motion step with hand-written telemetry, without an engine or a project, and
// checks the lead pitch and the rocket record. A test calls step(0) first, so that the motion has
// seen silence, then sets a voice with voice() and advances the clock with step(). A new voice id
// counts as a note start, while a changed pitch under the same id is a slide. The Track is lent to
// the state by pointer, so edits to it take effect at the next step.
struct Rig {
    std::unique_ptr<Telemetry> telemetry = std::make_unique<Telemetry>();
    std::unique_ptr<Display> display = std::make_unique<Display>();
    Track track;
    State state;
    double clock = 1;
    Rig() {
        track.engine = 0;
        state.overrideTrack = &track;
        state.telemetry = telemetry.get();
        state.track = 1;
    }
    // Returns a reference into the Display, not a copy: a result kept by a test shows the values
    // of later steps too.
    const VisualMotion& step(double dt = 1.0 / 60) {
        clock += dt;
        state.clock = clock;
        display->updateMotion(state);
        return display->motion().visual;
    }
    // Stage 0 means the voice is over, 2 that it sounds and 4 that it is released. An hz of 0
    // means no frequency is known. The pitch must not be negative, as its remainder by 12 is an
    // index: 62 marks pitch class 2.
    void voice(std::uint32_t id, int pitch, int stage = 2, float hz = 0) {
        telemetry->envelopeStages[1] = static_cast<std::uint8_t>(stage);
        telemetry->envelopeVoices[1] = id;
        telemetry->voicePitches[1] = pitch;
        telemetry->voiceFrequencies[1] = hz;
        telemetry->envelopes[1] = 0.7f;
        telemetry->voiceVelocities[1] = 0.8f;
        for (auto& e : telemetry->pitchEnergies[1]) e = 0;
        telemetry->pitchEnergies[1][pitch % 12] = 0.9f;
    }
};

TEST(AnalogLead, ANoteStartJumpsToTheSoundingPitch) {
    struct Case {
        const char* what;
        int pitch;
        float hz, transpose, lead;
    } cases[] = {
        {"the voice's frequency", 60, 440, 0, 69},
        {"its pitch without a frequency", 62, 0, 0, 62},
        {"a broken frequency", 62, std::numeric_limits<float>::quiet_NaN(), 0, 62},
        {"plus the transpose", 60, 0, 12, 72},
        {"held to 127", 120, 0, 48, 127},
        {"held to 0", 10, 0, -48, 0},
    };
    // A usable frequency beats the pitch, so 440 Hz gives 69 although the pitch says 60. Transpose
    // is added before the limits: 120 + 48 = 168 is held to 127, and 10 - 48 = -38 to 0.
    for (const Case& c : cases) {
        Rig r;
        r.track.transpose = c.transpose;
        r.step(0);
        r.step();
        r.voice(1, c.pitch, 2, c.hz);
        const VisualMotion& v = r.step();
        EXPECT_NEAR(v.softLead.pitch.value, c.lead, 1e-3f) << c.what;
        EXPECT_EQ(v.softLead.pitch.velocity, 0) << c.what << ": no glide into a new note";
    }
}

TEST(AnalogLead, ALegatoSlideGlidesWithinTheVoice) {
    Rig r;
    r.step(0);
    r.voice(1, 60);
    r.step();
    EXPECT_NEAR(r.display->motion().visual.softLead.pitch.value, 60, 1e-4f);
    r.voice(1, 67);  // same voice: no note start
    float after = 0;
    for (int i = 0; i < 6; ++i) after = r.step().softLead.pitch.value;
    EXPECT_GT(after, 61) << "0.1 s in it is on its way";
    // The upper bound lets the glide overshoot by no more than half a semitone.
    EXPECT_LT(after, 67.5f);
    for (int i = 0; i < 30; ++i) after = r.step().softLead.pitch.value;
    EXPECT_NEAR(after, 67, 0.2f) << "and there within half a second";
}

TEST(AnalogLead, ReleaseFollowsAndSilenceHoldsThePlace) {
    Rig r;
    r.step(0);
    r.voice(1, 60);
    r.step();
    r.voice(1, 64, 4);  // released but still sounding
    for (int i = 0; i < 40; ++i) r.step();
    EXPECT_NEAR(r.display->motion().visual.softLead.pitch.value, 64, 0.2f);
    r.voice(1, 40, 0);  // the voice is over: its pitch no longer leads
    // One second is ample for a glide to leave 64, as the slide test shows, so staying there means
    // pitch 40 was ignored.
    for (int i = 0; i < 60; ++i) r.step();
    EXPECT_NEAR(r.display->motion().visual.softLead.pitch.value, 64, 0.3f);
}

TEST(AnalogScenes, TheRocketFliesOnWhileItsFamilyFadesOut) {
    Rig r;
    r.track.scene = 5;  // ROCKET
    r.step(0);
    r.voice(1, 72);
    for (int i = 0; i < 30; ++i) r.step();
    const VisualMotion& v = r.display->motion().visual;
    // Scene and family numbers differ: scene 5 belongs to family 6, and scene 2 below to family 1.
    ASSERT_EQ(v.familyOn, 6);
    EXPECT_GT(v.rocket.y, 0) << "on its way";
    r.track.scene = 2;  // PILE DRIVER takes over
    r.step();
    EXPECT_EQ(v.familyOn, 1);
    EXPECT_GT(v.families[6].value, 0);
    EXPECT_GT(v.rocket.y, 0) << "still flying while it fades";
    // The limit of 1200 frames, 20 s, turns a fade that never ends into a failure instead of a
    // hang.
    int frames = 0;
    while (v.families[6].value > 0 && frames < 1200) r.step(), ++frames;
    EXPECT_LT(frames, 1200) << "the fade ends";
    // The record is read one step after the fade reaches 0, leaving the motion a frame to clear
    // it.
    r.step();
    EXPECT_EQ(v.rocket.y, 0) << "then the record is back to its defaults";
    EXPECT_EQ(v.rocket.mode, 0);
}

}  // namespace motion_analog_test
}  // namespace kelvo::display
