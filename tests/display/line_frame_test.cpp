// The SOUND line frame gathered from fixture Projects, Telemetry and motion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "display/pictures/line_visuals.h"
#include "engine/telemetry.h"

namespace kelvo::display::visuals::line {
namespace line_frame_test {

// Gathers LineFrames with frame() from small States and compares them with defaults, range ends
// and mapped notes. A State refers to its Project, Telemetry, motion and override Track by
// pointer, so these must outlive the call, and a change to one shows in the next frame() without
// setting the State again. An override Track takes the place of the Project's own. The trace,
// marks and pinball fields of the result point into Telemetry and motion instead of holding
// copies.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(LineFrame, BareStateGivesDefaultsAndTheDefaultTrack) {
    State s;
    const LineFrame f = frame(s);
    const LineFrame d;
    EXPECT_EQ(f.macros[0], 0.5f);
    EXPECT_EQ(f.cutoff, 3000);
    EXPECT_EQ(f.attack, 0.005f);
    EXPECT_EQ(f.visibility, 0);
    EXPECT_EQ(f.energy, 0);
    EXPECT_EQ(f.trace, nullptr);
    EXPECT_EQ(f.pinball, nullptr);
    EXPECT_EQ(f.track, 0u);
    EXPECT_EQ(f.noteAge, d.noteAge);
    EXPECT_EQ(f.voicePitch, -1);
    EXPECT_EQ(f.puffAge[0], 9);
    EXPECT_EQ(f.end, d.end);
    EXPECT_EQ(f.mouths[0].presence, 1);
    EXPECT_EQ(f.families[0], 1);
    EXPECT_EQ(f.sizeA, 0);
}

// Scene 13 turns engine 0 into picture kind 6 with scene index 1, while scene 18 leaves the choice
// to the engine: kind 3, scene index 0.
TEST(LineFrame, SceneShowsAnotherKindWithTheHarmonicSeries) {
    Track t;
    t.engine = 0;
    t.scene = 13;
    State s;
    s.overrideTrack = &t;
    EXPECT_EQ(pictureKind(t), 6);
    const LineFrame f = frame(s);
    EXPECT_EQ(f.scene, 1);
    EXPECT_EQ(f.oscB, 0.5f);
    EXPECT_EQ(f.bars[0], 0);
    EXPECT_EQ(f.bars[1], 1);
    // Bar 1 is the full level and bar 3 falls with the tilt: a tilt of 1 would give 0.5.
    EXPECT_NEAR(f.bars[3], std::pow(2.0f, -f.tilt), 1e-6f);
    EXPECT_NEAR(f.tilt, harmonicTilt(2), 1e-6f);
    t.scene = 17;
    EXPECT_EQ(pictureKind(t), 0);
    t.scene = 18;
    t.engine = 3;
    EXPECT_EQ(pictureKind(t), 3);
    EXPECT_EQ(frame(s).scene, 0);
}

TEST(LineFrame, DelayOfBusOne) {
    auto p = test::newSong();
    State s;
    s.project = p.get();
    s.track = 1;
    p->bpm = 120;
    p->sends[0].type = 2;
    p->sends[0].delay.feedback = 0.7f;
    // With type 2 the bus reports no feedback although 0.7 is set; type 0 lets the same setting
    // through.
    EXPECT_EQ(frame(s).delayFeedback, 0);
    p->sends[0].type = 0;
    EXPECT_NEAR(frame(s).delayFeedback, 0.7f, 1e-6f);
    p->sends[0].delay.sync = 9;  // one cycle per Step
    // At 120 BPM a beat lasts 0.5 s and a Step is a quarter of it: 0.125 s. With sync 0 the free
    // time applies instead, limited from 9 to 4 s.
    EXPECT_NEAR(frame(s).delayTime, 0.125f, 1e-6f);
    p->sends[0].delay.sync = 0;
    p->sends[0].delay.time = 9;
    EXPECT_NEAR(frame(s).delayTime, 4, 1e-5f);
}

// Pan 1 plus two LFOs at full depth could reach 3 if simply added. The four positions lie a
// quarter cycle apart, so both extremes of a sine are met, and the swing must stay at 1 though the
// two depths sum to 2.
TEST(LineFrame, PanWithAFullLfoStaysInRange) {
    auto tm = std::make_unique<Telemetry>();
    Track t;
    t.pan = 1;
    t.lfoTarget = 3;
    t.lfoDepth = 1;
    t.lfo2Target = 3;
    t.lfo2Depth = 1;
    State s;
    s.overrideTrack = &t;
    s.telemetry = tm.get();
    tm->envelopeStages[0] = 3;
    for (double pos : {0.0, 0.25, 0.5, 0.75}) {
        tm->lfoPositions[0][0] = pos;
        tm->lfoPositions[0][1] = pos;
        const LineFrame f = frame(s);
        EXPECT_GE(f.pan, -1);
        EXPECT_LE(f.pan, 1);
        EXPECT_EQ(f.panSwing, 1);
        EXPECT_EQ(f.panSwingGate, 1);
    }
}

// A leftover envelope of 0.8 must not light the picture when the peak is only 0.0001. The trace
// pointer is still handed on in silence.
TEST(LineFrame, SilentWithoutMotionIsDark) {
    auto p = test::newSong();
    auto tm = std::make_unique<Telemetry>();
    tm->envelopes[1] = 0.8f;
    tm->peaks[1] = 0.0001f;
    State s;
    s.project = p.get();
    s.telemetry = tm.get();
    s.track = 1;
    const LineFrame f = frame(s);
    EXPECT_EQ(f.visibility, 0);
    EXPECT_EQ(f.energy, 0);
    EXPECT_EQ(f.envelope, 0);
    EXPECT_EQ(f.sizeA, 0);
    EXPECT_EQ(f.sizeB, 0);
    EXPECT_EQ(f.trace, tm->trackTraces[1].data());
}

// A finite value goes to the nearer end of its range (hammer 1e30 to 12, visibility 5 to 1), while
// NaN and infinity go to the low end (vowelMod -1, pitch 0).
TEST(LineFrame, LiveMotionValuesAreClampedIntoTheirRanges) {
    auto p = test::newSong();
    auto m = std::make_unique<MotionSnapshot>();
    State s;
    s.project = p.get();
    s.track = 1;
    const int kind = pictureKind(p->tracks[1]);
    m->visual.kind = static_cast<std::uint8_t>(kind);
    m->visual.vowelMod.value = kNaN;
    m->visual.fed = std::numeric_limits<float>::infinity();
    m->visual.end = kNaN;
    m->visual.hammer.value = 1e30f;
    for (Spring& f : m->visual.families) f.value = kNaN;
    // A crossed range: lo is cut from 200 to 11, then hi is raised from 3 to 11 so that it does
    // not lie below lo.
    m->visual.heads[0].lo = 200;
    m->visual.heads[0].hi = 3;
    m->visual.mouths[1].place.value = kNaN;
    m->pitch = kNaN;
    m->visibility = 5;
    s.motion = m.get();
    const LineFrame f = frame(s);
    EXPECT_EQ(f.vowelMod, -1);
    EXPECT_EQ(f.hammer, 12);
    EXPECT_EQ(f.families[3], 0);
    EXPECT_EQ(f.heads[0].lo, 11);
    EXPECT_EQ(f.heads[0].hi, 11);
    EXPECT_EQ(f.mouths[1].place, 12);
    EXPECT_EQ(f.visibility, 1);
    EXPECT_EQ(f.pitch, 0);
    EXPECT_NEAR(f.sizeA, 0.2475f, 1e-6f);
    EXPECT_EQ(f.pinball, &m->visual.pin);
    Track rift = p->tracks[1];
    rift.engine = 8;
    rift.scene = 0;
    // The snapshot's kind is changed along with the override's engine, so both name kind 8 when
    // its own fields, fed, end and marks, are checked.
    m->visual.kind = 8;
    s.overrideTrack = &rift;
    const LineFrame r = frame(s);
    EXPECT_EQ(r.fed, -10000000);  // not finite: the low end
    EXPECT_EQ(r.end, -10000000);
    EXPECT_EQ(r.marks, m->visual.marks.data());
}

// The same two notes land in different blocks depending on the engine: waveNotes for 4, notes and
// heads for 0, bells for 2 and the mouths for 6. The State points at t, so changing its engine is
// enough before the next frame().
TEST(LineFrame, TelemetryNotesReachTheKindBlocks) {
    auto p = test::newSong();
    auto tm = std::make_unique<Telemetry>();
    Track t = p->tracks[1];
    t.engine = 4;
    t.scene = 0;
    t.transpose = 0;
    State s;
    s.project = p.get();
    s.telemetry = tm.get();
    s.track = 1;
    s.overrideTrack = &t;
    tm->envelopeStages[1] = 2;
    tm->envelopes[1] = 0.6f;
    tm->voicePitches[1] = 64;
    tm->voiceSeconds[1] = 0.2f;
    tm->voiceVelocities[1] = 0.5f;
    tm->noteCount[1] = 2;
    tm->notePitches[1][0] = 64;
    tm->notePitches[1][1] = 67;
    tm->noteLevels[1][0] = tm->noteLevels[1][1] = 0.5f;
    tm->noteSeconds[1][0] = tm->noteSeconds[1][1] = 0.2f;
    LineFrame f = frame(s);
    EXPECT_EQ(f.waveNoteCount, 2);
    EXPECT_EQ(f.waveNotes[1].pitch, 67);
    EXPECT_EQ(f.envelopeStage, 2);
    EXPECT_NEAR(f.noteAge, 0.2f, 1e-6f);
    EXPECT_EQ(f.voicePitch, 64);
    t.engine = 0;
    f = frame(s);
    EXPECT_EQ(f.noteCount, 2);
    EXPECT_EQ(f.notes[1].pitch, 67);
    EXPECT_EQ(f.heads[0].on, 1);  // 64 and 67 form a chord; 64 is the shown class
    EXPECT_GT(f.rangeHigh, f.rangeLow);
    t.engine = 2;
    f = frame(s);
    EXPECT_GE(f.bellCount, 1);
    EXPECT_GT(f.bells[0].size, 0);
    t.engine = 6;
    t.polyphony = 1;
    // Index 4 is 64 mod 12, the pitch class of the sounding voice.
    tm->pitchEnergies[1][4] = 0.9f;
    f = frame(s);
    EXPECT_EQ(f.mono, 1);
    EXPECT_GT(f.mouths[0].jaw, 0);
}

}  // namespace line_frame_test
}  // namespace kelvo::display::visuals::line
