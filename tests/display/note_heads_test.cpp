// Note heads: matching chord groups to heads, strikes, slides, hand-over of the main note, sizing;
// and the compact voicing of the sounding chord.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>

#include "display/motion/note_heads.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace note_heads_test {

constexpr int kT = 2;

struct Sounding {
    int pitch;
    float seconds;
    bool releasing = false;
};

// Notes sounding together on track kT, each with its age.
void setNotes(Telemetry& tm, std::initializer_list<Sounding> notes) {
    int i = 0;
    for (const Sounding& n : notes) {
        tm.notePitches[kT][i] = static_cast<std::uint8_t>(n.pitch);
        tm.noteSeconds[kT][i] = n.seconds;
        tm.noteLevels[kT][i] = 0.8f;
        tm.noteVelocities[kT][i] = 0.9f;
        tm.noteReleasing[kT][i] = n.releasing ? 1 : 0;
        ++i;
    }
    tm.noteCount[kT] = static_cast<std::uint8_t>(i);
}

int shownCount(const VisualMotion& v) {
    int n = 0;
    for (const auto& h : v.heads) n += h.shown ? 1 : 0;
    return n;
}

struct HeadsFixture : ::testing::Test {
    std::unique_ptr<Telemetry> tm = std::make_unique<Telemetry>();
    std::unique_ptr<VisualMotion> v = std::make_unique<VisualMotion>();
    Track track{};
    void SetUp() override {
        v->hammerPc = 0;  // the main note is a C
        v->headScale = Spring{1, 0};
    }
    std::uint16_t frame(float dt, bool noteStart = false) {
        return updateHeads(*v, *tm, kT, track, true, noteStart, dt);
    }
};

TEST_F(HeadsFixture, ANewChordMakesStruckHeadsAndAHeldChordTakesTheSameSetPath) {
    setNotes(*tm, {{48, 0.0f}, {52, 0.0f}, {55, 0.0f}});  // C E G: C is the main note
    const std::uint16_t first = frame(1 / 60.0f);
    EXPECT_EQ(first, (1u << 4) | (1u << 7));
    EXPECT_EQ(shownCount(*v), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(v->heads[i].on);
        EXPECT_TRUE(v->heads[i].held);
    }
    const float x0 = v->heads[0].x.value, x1 = v->heads[1].x.value;
    EXPECT_TRUE((x0 == 4 && x1 == 7) || (x0 == 7 && x1 == 4));

    // Held: ages grow with the Telemetry's, nothing is struck again.
    for (int f = 1; f <= 30; ++f) {
        setNotes(*tm, {{48, f / 60.0f}, {52, f / 60.0f}, {55, f / 60.0f}});
        EXPECT_EQ(frame(1 / 60.0f), 0) << f;
    }
    EXPECT_NEAR(v->heads[0].age, 0.5f, 1e-4f);
    EXPECT_EQ(shownCount(*v), 2);
    EXPECT_NEAR(v->heads[0].lift.value, 0, 1e-3f);

    // E and G struck again: their ages drop, their heads are struck and their classes returned.
    setNotes(*tm, {{48, 0.52f}, {52, 0.0f}, {55, 0.0f}});
    EXPECT_EQ(frame(1 / 60.0f), (1u << 4) | (1u << 7));
}

TEST_F(HeadsFixture, AChordMovedByASemitoneSlidesTheHeads) {
    setNotes(*tm, {{60, 0.2f}, {64, 0.2f}, {67, 0.2f}});  // E and G groups beside main C
    frame(1 / 60.0f);
    ASSERT_EQ(shownCount(*v), 2);
    const int eHead = v->heads[0].lo == 4 ? 0 : 1;
    for (int f = 0; f < 20; ++f) frame(1 / 60.0f);
    setNotes(*tm, {{60, 0.0f}, {65, 0.0f}, {68, 0.0f}});  // F and G#: each a semitone up
    frame(1 / 60.0f);
    EXPECT_EQ(shownCount(*v), 2) << "slid, not replaced";
    EXPECT_EQ(v->heads[eHead].lo, 5);
    EXPECT_TRUE(v->heads[eHead].on);
}

TEST_F(HeadsFixture, ANewMainNoteOnAHeadTakesItsPlaceAndLeavesAFadingGhost) {
    setNotes(*tm, {{60, 0.1f}, {64, 0.1f}, {67, 0.1f}});
    for (int f = 0; f < 30; ++f) frame(1 / 60.0f);
    v->trolley = Spring{0, 0};
    const int eHead = v->heads[0].lo == 4 ? 0 : 1;
    const float eHoist = v->heads[eHead].hoist.value;
    // The new main note is the E; C and G now sound beside it.
    v->hammerPc = 4;
    setNotes(*tm, {{64, 0.0f}, {60, 0.0f}, {67, 0.0f}});
    frame(1 / 60.0f, true);
    EXPECT_NEAR(v->trolley.value, eHoist, 0.05f) << "the trolley takes the E head's spring";
    int cHeads = 0;
    for (const auto& h : v->heads) cHeads += h.on && h.lo == 0;
    EXPECT_EQ(cHeads, 1) << "the old main's C is sounding again as a head";
    // Release everything: every head lifts, fades over 0.3 s and goes.
    tm->noteCount[kT] = 0;
    for (int f = 0; f < 200; ++f) updateHeads(*v, *tm, kT, track, false, false, 1 / 60.0f);
    EXPECT_EQ(shownCount(*v), 0);
}

TEST_F(HeadsFixture, NeighbouringClassesShrinkTheHeads) {
    struct Case {
        int a, b;
        float target;
    } cases[] = {{61, 66, (24.0f - 4) / 36}, {62, 66, 1.0f}, {64, 65, (24.0f - 4) / 36}};
    for (const Case& c : cases) {
        *v = VisualMotion{};
        v->hammerPc = 0;
        v->headScale = Spring{1, 0};
        setNotes(*tm, {{60, 0.0f}, {c.a, 0.0f}, {c.b, 0.0f}});
        frame(1 / 60.0f);
        // The first frame strikes, so a smaller size applies at once.
        EXPECT_NEAR(v->headScale.value, c.target, 1e-4f) << c.a << " " << c.b;
    }
}

TEST_F(HeadsFixture, FourSoundingHeadsLeaveNoRoomAndBrokenInputsStayFinite) {
    setNotes(*tm, {{60, 0.0f}, {62, 0.0f}, {65, 0.0f}, {67, 0.0f}, {70, 0.0f}});
    frame(1 / 60.0f);
    EXPECT_EQ(shownCount(*v), 4);
    tm->noteSeconds[kT][1] = NAN;
    v->heads[2].hoist.value = NAN;
    v->heads[3].age = INFINITY;
    for (int f = 0; f < 10; ++f) frame(NAN);
    for (const auto& h : v->heads) {
        EXPECT_TRUE(std::isfinite(h.x.value));
        EXPECT_TRUE(std::isfinite(h.hoist.value));
        EXPECT_TRUE(std::isfinite(h.age));
        EXPECT_LE(h.age, 9);
    }
    EXPECT_TRUE(std::isfinite(v->headScale.value));
}

TEST(ChordPitches, CompactVoicingAroundTheVoice) {
    auto tm = std::make_unique<Telemetry>();
    float out[4];
    EXPECT_EQ(chordPitches(*tm, kT, 0x91, out, 0), 0) << "no voice";
    tm->envelopeStages[kT] = 2;
    tm->voicePitches[kT] = 67;
    // C E G around G4, measured voice a little sharp.
    tm->voiceFrequencies[kT] = 440 * std::exp2((67.25f - 69) / 12);
    ASSERT_EQ(chordPitches(*tm, kT, (1 << 0) | (1 << 4) | (1 << 7), out, 0), 3);
    EXPECT_NEAR(out[0], 60.25f, 1e-3f);
    EXPECT_NEAR(out[1], 64.25f, 1e-3f);
    EXPECT_NEAR(out[2], 67.25f, 1e-3f);
    // Unmeasured voice: the transposition gives the offset.
    tm->voiceFrequencies[kT] = 0;
    ASSERT_EQ(chordPitches(*tm, kT, 1 << 0, out, 12), 2);
    // C and G around G4: G to C above (a fourth) is tighter than C to G (a fifth).
    EXPECT_FLOAT_EQ(out[0], 79);
    EXPECT_FLOAT_EQ(out[1], 84);
    // Six classes: four picked across the voicing.
    const int n = chordPitches(*tm, kT, 0b000010110101, out, 0);  // C D E F G A? + G voice
    EXPECT_EQ(n, 4);
    for (int k = 0; k + 1 < n; ++k) EXPECT_LT(out[k], out[k + 1]);
    // Broken Telemetry stays finite.
    tm->voicePitches[kT] = 100000;
    tm->voiceFrequencies[kT] = INFINITY;
    tm->voiceBends[kT] = NAN;
    EXPECT_EQ(chordPitches(*tm, kT, 0, out, NAN), 1);
    EXPECT_TRUE(std::isfinite(out[0]));
}

}  // namespace note_heads_test
}  // namespace kelvo::display
