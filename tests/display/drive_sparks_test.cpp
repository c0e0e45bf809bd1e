// The drive family's sparks: which sources throw them, where they start and how they rise, the
// start age, the shared pool, and the ANALOG frame that hands them their events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "display/core/display.h"
#include "display/motion/drive_sparks.h"
#include "display/pictures/drive_picture.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace drive_sparks_test {

using Particle = VisualMotion::Particle;

// A motion record with the drive family in view and oscillator B off.
std::unique_ptr<VisualMotion> drive(float shape, float detune = 0) {
    auto v = std::make_unique<VisualMotion>();
    // The family's weight gates emission: at 0 or NaN no spark is thrown, whatever the shape.
    v->families[8].value = 1;
    v->macros[0].value = shape;
    v->macros[2].value = detune;
    v->oscB.value = 0;
    return v;
}

int sparks(const VisualMotion& v) {
    int n = 0;
    // Only the kind is looked at, not age or life, so the count is right only if a spark that dies
    // also gives up kind 13.
    for (const Particle& p : v.particles) n += p.kind == 13;
    return n;
}

TEST(DriveSparks, OneSparkPerAudiblePartial) {
    struct Case {
        const char* what;
        float shape, detune, oscB;
        int count;
    } cases[] = {
        {"a sine: the fundamental", 0, 0, 0, 1},
        {"a saw: harmonics 1 to 6", 2.0f / 3, 0, 0, 6},
        {"a square: harmonics 1, 3, 5", 1, 0, 0, 3},
        {"the detune voice", 0, 0.15f, 0, 2},
        {"oscillator B", 0, 0, 1, 2},
    };
    for (const Case& c : cases) {
        auto v = drive(c.shape, c.detune);
        v->oscB.value = c.oscB;
        // After the record come the event and the frame time; the fourth argument is the start
        // age, the sixth the lead's pitch and the seventh the attack.
        updateParticles(*v, true, 1.0f / 60, 0, 1, 52, 0);
        EXPECT_EQ(sparks(*v), c.count) << c.what;
        // emitted is a running total that does not drop when sparks die, while sparks() counts
        // those now in the pool. On a fresh record the two agree.
        EXPECT_EQ(v->emitted, static_cast<std::uint32_t>(c.count)) << c.what;
    }
}

TEST(DriveSparks, HeightFollowsThePartialsPitch) {
    struct Case {
        float lead, y;
    } cases[] = {{40, 38}, {80, 96}, {94.2f, 118}, {120, 118}, {std::numeric_limits<float>::quiet_NaN(), 38}};
    // Higher leads start lower on the canvas, and from 94.2 up the start stays at y 118, as the
    // lead of 120 shows. A NaN lead falls back to y 38, the same as pitch 40.
    for (const Case& c : cases) {
        auto v = drive(0);
        updateParticles(*v, true, 1.0f / 60, 0, 1, c.lead, 0);
        ASSERT_EQ(sparks(*v), 1);
        EXPECT_NEAR(v->particles[0].y, c.y, 0.05f) << c.lead;
        EXPECT_NEAR(v->particles[0].x, visuals::line::kDriveTubeX[1], 1) << "rises from the fundamental's tube";
    }
}

TEST(DriveSparks, SoftAttacksRiseSlowerAndDimmer) {
    // The ratios are checked to 1e-5, so both fresh records must give their first spark the same
    // variation. Any scatter therefore has to follow from the record's own state, not from a
    // source shared between records.
    auto hard = drive(0), soft = drive(0);
    updateParticles(*hard, true, 1.0f / 60, 0, 1, 52, 0);
    updateParticles(*soft, true, 1.0f / 60, 0, 1, 52, 1);
    EXPECT_NEAR(soft->particles[0].vy / hard->particles[0].vy, 0.65f, 1e-5f);
    EXPECT_NEAR(soft->particles[0].strength / hard->particles[0].strength, 0.7f, 1e-5f);
    EXPECT_LT(hard->particles[0].vy, -90 * 0.99f) << "upward";
}

TEST(DriveSparks, StartAgeIsCappedAndSparksDieAtTheirLife) {
    auto v = drive(0);
    updateParticles(*v, true, 1.0f / 60, 0.3f, 1, 52, 0);
    // The 0.3 s passed in is cut to 0.05 s, so a late event still shows nearly the whole rise.
    EXPECT_FLOAT_EQ(v->particles[0].age, 0.05f);
    const float life = v->particles[0].life;
    EXPECT_GE(life, 0.75f);
    EXPECT_LE(life, 0.9f);
    v->families[8].value = 0;  // the family faded out: sparks still age and die
    // Sixty steps make one second, longer than the longest life of 0.9 s. The event stays true
    // throughout, so the unchanged total below shows that the family's weight alone stops new
    // sparks.
    for (int i = 0; i < 60 && sparks(*v) > 0; ++i) updateParticles(*v, true, 1.0f / 60, 0, 1, 52, 0);
    EXPECT_EQ(sparks(*v), 0);
    EXPECT_EQ(v->emitted, 1u) << "no new sparks without the family";
}

TEST(DriveSparks, AFullPoolReusesTheFurthestThroughTheirLives) {
    auto v = drive(2.0f / 3);
    // Eight saw events of six sparks fill the 48 slots exactly. The oldest is then only 0.35 s
    // old, under the shortest life of 0.75 s, so none has died and freed a slot.
    for (int i = 0; i < 8; ++i) updateParticles(*v, true, 0.05f, 0, 1, 52, 0);
    EXPECT_EQ(sparks(*v), 48);
    EXPECT_EQ(v->emitted, 48u);
    float spent[48];
    // The next update ages the pool before it picks slots, so the coming 0.05 s is added here.
    // Lives differ, so the order goes by the share of life used, not by age.
    for (int i = 0; i < 48; ++i) spent[i] = (v->particles[i].age + 0.05f) / v->particles[i].life;
    updateParticles(*v, true, 0.05f, 0, 1, 52, 0);
    EXPECT_EQ(sparks(*v), 48);
    EXPECT_EQ(v->emitted, 54u);
    float leastTaken = 2, mostKept = 0;
    int taken = 0;
    for (int i = 0; i < 48; ++i) {
        // New sparks start at age 0 and older ones have aged by at least one step, so age 0 marks
        // exactly the slots that were refilled.
        if (v->particles[i].age == 0) ++taken, leastTaken = std::min(leastTaken, spent[i]);
        else mostKept = std::max(mostKept, spent[i]);
    }
    EXPECT_EQ(taken, 6);
    EXPECT_GE(leastTaken, mostKept);
}

TEST(DriveSparks, NoEventNoTimeOrABrokenFamilyEmitsNothing) {
    auto v = drive(0);
    // Three reasons to stay silent, tried in turn on one record: no event, no time passed, and a
    // family weight that is NaN.
    updateParticles(*v, false, 1.0f / 60, 0, 1, 52, 0);
    updateParticles(*v, true, 0, 0, 1, 52, 0);
    v->families[8].value = std::numeric_limits<float>::quiet_NaN();
    updateParticles(*v, true, 1.0f / 60, 0, 1, 52, 0);
    EXPECT_EQ(sparks(*v), 0);
}

// The ANALOG frame throws sparks on a note start and on a glide within the voice.
TEST(DriveSparks, TheFrameThrowsSparksOnNotesAndGlides) {
    auto tm = std::make_unique<Telemetry>();
    auto display = std::make_unique<Display>();
    Track track;
    track.engine = 0;
    track.scene = 7;  // LEAD ORGAN
    track.engineParams = {0, 0.3f, 0, 0.3f};
    State s;
    s.overrideTrack = &track;
    s.telemetry = tm.get();
    s.track = 1;
    double clock = 1;
    const auto frame = [&] {
        // The clock has to move on each call, since an update without elapsed time throws no
        // sparks and would hide the events tested here.
        clock += 1.0 / 60;
        s.clock = clock;
        display->updateMotion(s);
        return display->motion().visual.emitted;
    };
    // The first frame only settles the display; the total after the second is the baseline for the
    // note start.
    frame();
    const std::uint32_t silent = frame();
    tm->envelopeStages[1] = 2;
    tm->envelopeVoices[1] = 7;
    tm->voicePitches[1] = 60;
    tm->envelopes[1] = 0.8f;
    tm->voiceVelocities[1] = 0.9f;
    // The second index is the pitch class: 60 mod 12 = 0 here, and 67 mod 12 = 7 for the glide
    // below.
    tm->pitchEnergies[1][0] = 0.9f;
    const std::uint32_t struck = frame();
    EXPECT_GT(struck, silent) << "a note start";
    EXPECT_EQ(frame(), struck) << "a held note throws no more";
    tm->voicePitches[1] = 67;  // legato: same voice, new pitch
    tm->pitchEnergies[1][0] = 0;
    tm->pitchEnergies[1][7] = 0.9f;
    EXPECT_GT(frame(), struck) << "a glide";
}

}  // namespace drive_sparks_test
}  // namespace kelvo::display
