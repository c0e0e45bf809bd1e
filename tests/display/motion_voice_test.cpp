// The VOICE mouths: pitch classes claiming mouths, mono glides, breath and waves held short of
// the neighbours, bend quiver, and the restart that places every mouth at the centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "display/core/display.h"
#include "display/motion/voice_motion.h"
#include "display/pictures/film_strip.h"
#include "display/pictures/mouth_shape.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace motion_voice_test {

// Exercises the VOICE mouths mostly by calling updateMouths directly on a bare MotionSnapshot,
// without a Display. The Voice helper plays the part of the engine: sing writes a note and its
// sounding pitch classes into the telemetry, and frame advances the mouths and then the voice
// time. State carries over between frames, so each test starts with a frame marked as a note start
// and builds on it. The last test goes through a real Display to check the restart state that the
// helper otherwise sets by hand.
struct Voice {
    std::unique_ptr<Telemetry> tm = std::make_unique<Telemetry>();
    std::unique_ptr<MotionSnapshot> m = std::make_unique<MotionSnapshot>();
    Track track;
    float e[4] = {0.6f, 0.3f, 0.2f, 0.5f};
    // Breath goes into the first macro spring only; the knob array keeps its own first value of
    // 0.6.
    explicit Voice(bool poly, float breath = 0.6f) {
        track.engine = 6;
        track.polyphony = poly ? 4 : 1;
        track.voiceMode = 0;
        // updateMouths expects a restarted state: mouth 0 present and every mouth resting at 240.
        // No Display runs here to provide it, so it is set by hand.
        v().mouths[0].presence = Spring{1, 0};
        for (auto& mo : v().mouths) mo.place = Spring{240, 0};
        v().macros[0].value = breath;
    }
    VisualMotion& v() { return m->visual; }
    void sing(std::uint32_t voice, int pitch, std::initializer_list<int> classes, int stage = 3) {
        tm->envelopeStages[1] = static_cast<std::uint8_t>(stage);
        tm->envelopeVoices[1] = voice;
        tm->voicePitches[1] = pitch;
        tm->voiceVelocities[1] = 0.9f;
        tm->voiceSeconds[1] = 0;
        // Clearing the energies makes each call replace the chord instead of adding to it.
        for (float& x : tm->pitchEnergies[1]) x = 0;
        for (int c : classes) tm->pitchEnergies[1][c] = 0.8f;
    }
    void frame(float dt, bool start = false, bool glide = false, bool audible = true) {
        // updateMouths can write into these values when the voice modulates them, so each frame
        // passes a fresh copy and the knobs stay as set.
        float values[4] = {e[0], e[1], e[2], e[3]};
        updateMouths(v(), VoiceInput{&track, tm.get(), 1, dt, audible, start, glide}, values);
        // The time advances after the update, so the first frame of a note sees a voice time of 0.
        tm->voiceSeconds[1] += dt;
    }
    int sounding() const {
        int n = 0;
        for (const auto& mo : m->visual.mouths) n += mo.sounding;
        return n;
    }
};

TEST(VoiceMouths, MonoShowsOneMouthAndAGlideRestartsItsAge) {
    Voice s(false);
    s.sing(1, 60, {0});
    s.frame(1.0f / 60, true);
    for (int i = 0; i < 30; ++i) s.frame(1.0f / 60);
    const auto& mouths = s.v().mouths;
    EXPECT_TRUE(mouths[0].sounding);
    EXPECT_EQ(mouths[0].pc, 0);
    EXPECT_EQ(mouths[0].pitch, 60);
    EXPECT_GT(mouths[0].jaw.value, 0.5f);
    for (int k = 1; k < 5; ++k) EXPECT_FALSE(mouths[k].sounding) << k;
    // The start frame leaves the age at 0 and the 30 frames after it add half a second.
    EXPECT_NEAR(mouths[0].age, 30.0f / 60, 1e-4f);

    s.sing(1, 62, {2});  // same voice, new pitch
    s.frame(1.0f / 60, false, true);
    EXPECT_EQ(mouths[0].pitch, 62);
    EXPECT_EQ(mouths[0].pc, 2);
    EXPECT_EQ(mouths[0].age, 0);
    // A glide enters at 0.7 of the note's velocity, here 0.63, so it opens more gently than a new
    // attack.
    EXPECT_NEAR(mouths[0].velocity, 0.7f * 0.9f, 1e-6f);
    // In mono the glide stays in mouth 0; no second mouth may fade in for the new pitch.
    for (int k = 1; k < 5; ++k) EXPECT_EQ(mouths[k].presence.value, 0) << k;
}

TEST(VoiceMouths, ChordTonesClaimFreeMouthsInTheirOrderAndASixthIsNotShown) {
    Voice s(true);
    s.sing(1, 60, {0});
    s.frame(1.0f / 60, true);
    ASSERT_EQ(s.v().mouths[0].pc, 0);
    // The root already holds mouth 0, so the added classes take free mouths in ascending order: 4
    // gets mouth 2 and 7 gets mouth 1.
    s.sing(1, 60, {0, 4, 7});
    s.frame(1.0f / 60);
    EXPECT_EQ(s.v().mouths[0].pc, 0);
    EXPECT_EQ(s.v().mouths[2].pc, 4);
    EXPECT_EQ(s.v().mouths[1].pc, 7);
    // A chord tone's pitch is counted up from the voice's pitch: 60 + 4 = 64 and 60 + 7 = 67.
    EXPECT_EQ(s.v().mouths[2].pitch, 64);
    EXPECT_EQ(s.v().mouths[1].pitch, 67);
    EXPECT_EQ(s.v().mouths[2].age, 0);
    EXPECT_EQ(s.v().mouths[2].velocity, 0.9f);

    // The classes already shown keep their mouths. Of the new ones, 2 takes mouth 4 and 9 takes
    // mouth 3, which leaves none for 11.
    s.sing(1, 60, {0, 2, 4, 7, 9, 11});
    s.frame(1.0f / 60);
    EXPECT_EQ(s.sounding(), 5);
    int shown[12] = {};
    for (const auto& mo : s.v().mouths)
        if (mo.sounding) ++shown[mo.pc];
    EXPECT_EQ(shown[11], 0) << "the sixth class finds no mouth";
    for (int c : {0, 2, 4, 7, 9}) EXPECT_EQ(shown[c], 1) << c;
    EXPECT_EQ(s.v().mouths[4].pc, 2);
    EXPECT_EQ(s.v().mouths[3].pc, 9);

    // Silence: the extra mouths fade out and are freed; mouth 0 stays.
    s.tm->envelopeStages[1] = 0;
    // Four silent seconds let the presence springs run down; a mouth gives up its class, shown by
    // -1, once it has faded.
    for (int i = 0; i < 240; ++i) s.frame(1.0f / 60, false, false, false);
    EXPECT_EQ(s.sounding(), 0);
    EXPECT_EQ(s.v().mouths[0].presence.value, 1);
    for (int k = 1; k < 5; ++k) {
        EXPECT_LE(s.v().mouths[k].presence.value, 0) << k;
        EXPECT_EQ(s.v().mouths[k].pc, -1) << k;
    }
}

TEST(VoiceMouths, BreathZeroEmitsNothingAndBreathPuffsAndWaves) {
    for (float breath : {0.0f, 1.0f}) {
        Voice s(false, breath);
        s.sing(1, 60, {0});
        s.frame(1.0f / 60, true);
        int puffs = 0, waves = 0;
        for (int i = 0; i < 40; ++i) {
            s.frame(1.0f / 60);
            for (const auto& p : s.v().particles) {
                // Kind 4 is a puff and kind 1 a wave; an age of 0 marks a particle sent this
                // frame, so each is counted once.
                puffs += p.kind == 4 && p.age == 0;
                waves += p.kind == 1 && p.age == 0;
            }
        }
        // A new note this frame sends its waves.
        s.sing(2, 64, {4});
        s.tm->voiceSeconds[1] = 0;
        // The voice number changes and the frame is marked as a start, which is what sends the
        // waves.
        s.frame(1.0f / 60, true);
        for (const auto& p : s.v().particles) waves += p.kind == 1 && p.age == 0;
        if (breath == 0) {
            EXPECT_EQ(puffs, 0);
            EXPECT_EQ(waves, 0);
        } else {
            EXPECT_GT(puffs, 10);
            EXPECT_EQ(waves, 4) << "two waves to each side";
        }
        // The frames number 1 + 40 + 1 = 42, with two draws allowed in each, and the two note
        // starts add four waves apiece, which makes the 8.
        EXPECT_LE(s.v().emitted, 8u + 2 * 42) << "at most two breath draws a frame";
    }
}

// The outline the motion gives mouth k this frame.
visuals::line::MouthShape shapeOf(const Voice& s, int k, float scale) {
    const VisualMotion::Mouth& mo = s.m->visual.mouths[k];
    visuals::line::LineFrame::Mouth shown;
    shown.presence = mo.presence.value;
    // Springs can overshoot, so the openings are limited to the range 0 to 1.8 before the outline
    // is computed.
    shown.jaw = std::clamp(mo.jaw.value, 0.0f, 1.8f);
    shown.lips = std::clamp(mo.lips.value, 0.0f, 1.8f);
    shown.corner = std::clamp(mo.corner.value, 0.0f, 1.8f);
    shown.age = mo.age;
    shown.velocity = mo.velocity;
    shown.place = mo.place.value;
    shown.sounding = 1;
    // The knobs come from the helper's own array, the same values that frame passes in, so the
    // outline matches the motion.
    const std::array<float, 4> knobs = {s.e[0], s.e[1], s.e[2], s.e[3]};
    return visuals::line::mouthShape(knobs, shown, s.m->visual.vowelMod.value, 0, 0, scale);
}

TEST(VoiceMouths, PuffsStopShortOfTheNeighbouringMouth) {
    // Two mouths a semitone apart are pushed about two mouth sizes apart: narrow mouths leave a
    // little room between them, wide ones none.
    for (float vowel : {0.3f, 1.0f}) {
        Voice s(true, 1);
        s.e[1] = vowel;
        s.sing(1, 60, {0, 1});
        s.frame(1.0f / 60, true);
        // One second lets the mouths move apart and settle before their puffs are measured.
        for (int i = 0; i < 60; ++i) s.frame(1.0f / 60);
        const auto& mouths = s.v().mouths;
        ASSERT_TRUE(mouths[0].sounding);
        ASSERT_TRUE(mouths[2].sounding);
        int toward = 0, away = 0;
        const std::uint32_t drawn = s.v().emitted;
        for (int i = 0; i < 90; ++i) {
            s.frame(1.0f / 60);
            // The mouths shrink as the second one appears: at full presence the scale is 58 /
            // 1.24, about 46.8.
            const float scale = 58 / (1 + 0.24f * std::min(mouths[2].presence.value, 1.0f));
            const visuals::line::MouthShape shapes[2] = {shapeOf(s, 0, scale), shapeOf(s, 2, scale)};
            for (const auto& p : s.v().particles) {
                if (p.kind != 4 || p.age != 0) continue;
                // The source is found from geometry: a puff starts 1.05 half-widths from its
                // mouth's centre, on the side toward which it moves.
                int from = -1;
                for (int k = 0; k < 2; ++k)
                    for (float side : {-1.0f, 1.0f})
                        if (std::fabs(p.x - (shapes[k].x + 1.05f * side * shapes[k].halfWidth)) < 1e-3f &&
                            side * p.vx > 0)
                            from = k;
                ASSERT_GE(from, 0) << "a puff leaves a mouth's corner";
                const float there = shapes[1 - from].x;
                EXPECT_GE(std::fabs(p.vx), 0.25f * scale);
                // A product of zero or less means the puff moves away from the other mouth, so the
                // distance limit does not apply.
                if ((there - p.x) * p.vx <= 0) {
                    ++away;
                    continue;
                }
                ++toward;
                // With a scale of 46.8 and the other centre 80 away, the speed may be at most 80 -
                // 53.8 = 26.2. The minimum of 0.25 * scale is 11.7, so below a distance of about
                // 65.5 no speed fits and the puff has to be dropped.
                EXPECT_LE(std::fabs(p.vx), std::fabs(there - p.x) - 1.15f * scale + 0.01f) << vowel;
            }
        }
        // This keeps the zero count for wide mouths meaningful: breaths were drawn, and only the
        // puffs toward the neighbour were held back.
        EXPECT_GT(s.v().emitted, drawn + 20) << "the mouths keep drawing breaths";
        if (vowel < 0.5f) {
            EXPECT_GT(toward + away, 20);
        } else {
            EXPECT_EQ(toward, 0) << "no room: every puff toward the neighbour is dropped";
        }
    }
}

TEST(VoiceMouths, FastBendsQuiverAndSilenceStillsThem) {
    Voice s(false);
    s.sing(1, 60, {0});
    s.frame(1.0f / 60, true);
    // A second frame with an unchanged bend gives the speed a starting point, so the quiver below
    // comes from the change alone.
    s.frame(1.0f / 60);
    EXPECT_EQ(s.v().quiver, 0);
    s.tm->voiceBends[1] = 1;  // a semitone in one frame: 60 a second
    s.frame(1.0f / 60);
    EXPECT_GT(s.v().quiver, 0.3f);
    EXPECT_EQ(s.v().bend, 1);
    // Two seconds of silence must bring the quiver to exactly 0, although the bend itself still
    // stands at 1.
    for (int i = 0; i < 120; ++i) s.frame(1.0f / 60, false, false, false);
    EXPECT_EQ(s.v().quiver, 0);
    s.tm->voiceBends[1] = std::nanf("");
    s.frame(1.0f / 60);
    // A NaN bend is stored as -96, a finite value that later frames can work with.
    EXPECT_EQ(s.v().bend, -96);
}

TEST(VoiceMouths, TheVoicesVowelModulationLowersVowel) {
    Voice s(false);
    s.sing(1, 60, {0});
    // The engine's working parameters equal the knobs here, which is the condition for taking the
    // voice's own value as modulation.
    s.tm->effectiveEngineParams[1] = {0.6f, 0.3f, 0.2f, 0.5f};
    s.tm->engineValues[1] = {0.6f, 0.1f, 0.2f, 0.5f};
    float values[4] = {0.6f, 0.3f, 0.2f, 0.5f};
    updateMouths(s.v(), VoiceInput{&s.track, s.tm.get(), 1, 1.0f / 60, true, true, false}, values);
    // The array passed in is also the result: vowel drops from 0.3 to the voice's 0.1, and
    // vowelMod takes a positive amount.
    EXPECT_NEAR(values[1], 0.1f, 1e-6f);
    EXPECT_GT(s.v().vowelMod.value, 0);
    // A knob away from the engine's working value is not modulated.
    s.tm->effectiveEngineParams[1][1] = 0.31f;
    float other[4] = {0.6f, 0.3f, 0.2f, 0.5f};
    updateMouths(s.v(), VoiceInput{&s.track, s.tm.get(), 1, 1.0f / 60, true, false, false}, other);
    EXPECT_EQ(other[1], 0.3f);
}

TEST(VoiceMouths, ParticleDrawsFollowTheCellHash) {
    // These pins tie each draw to its particle number and draw index, so the same inputs give the
    // same particles on each run.
    EXPECT_EQ(particleDraw(7, 1), visuals::line::cellHash(7, 0x9E3817F0u));
    EXPECT_EQ(particleDraw(7, 6), visuals::line::cellHash(7, 0x9E3B2F03u));
    for (std::uint32_t n = 0; n < 200; ++n) {
        // Draws lie in the half-open range from 0 up to but not including 1.
        EXPECT_GE(particleDraw(n, 3), 0);
        EXPECT_LT(particleDraw(n, 3), 1);
    }
}

TEST(VoiceMouths, TheRestartPlacesEveryMouthAtTheCentre) {
    auto tm = std::make_unique<Telemetry>();
    auto display = std::make_unique<Display>();
    Track track;
    track.engine = 6;
    State state;
    state.overrideTrack = &track;
    state.telemetry = tm.get();
    state.track = 1;
    state.clock = 1;
    // The first update of a new Display is a restart, so this one call must place all the mouths.
    display->updateMotion(state);
    const VisualMotion& v = display->motion().visual;
    ASSERT_EQ(v.kind, 6);
    for (const auto& mo : v.mouths) {
        EXPECT_EQ(mo.place.value, 240);
        EXPECT_EQ(mo.place.velocity, 0);
        EXPECT_EQ(mo.pc, -1);
    }
    EXPECT_EQ(v.mouths[0].presence.value, 1);
    // A lone mouth at pitch 60 stays there while nothing sounds.
    for (int i = 0; i < 30; ++i) {
        state.clock += 1.0 / 60;
        display->updateMotion(state);
    }
    EXPECT_NEAR(v.mouths[0].place.value, 240, 1e-3f);
}

}  // namespace motion_voice_test
}  // namespace kelvo::display
