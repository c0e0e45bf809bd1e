// Broken Telemetry and motion never reach a line frame as non-finite values or bad counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "display/display_fixtures.h"
#include "display/motion/motion.h"
#include "display/pictures/line_visuals.h"
#include "engine/telemetry.h"

namespace kelvo::display::visuals::line {
namespace line_frame_bounds_test {

// Feeds frame() with NaN, infinity and a huge negative number and checks that the LineFrame it
// returns holds finite floats and bounded counts. poison() spoils slot 1 of a Telemetry, which has
// to match the State's track of 1, while the test puts the same value into an override Track and
// the motion snapshot. Picture kinds 0 to 10 are gathered twice for each bad value, first from
// Telemetry and Track alone, then with a snapshot of the same kind.
void poison(Telemetry& tm, float bad) {
    const int t = 1;
    tm.envelopes[t] = tm.peaks[t] = tm.filterCutoffs[t] = bad;
    tm.voiceSeconds[t] = tm.voiceVelocities[t] = tm.voiceFrequencies[t] = tm.voiceBends[t] = bad;
    tm.toneFrequencies[t] = tm.sampleRate = bad;
    tm.lfoPositions[t][0] = tm.lfoPositions[t][1] = bad;
    tm.voicePitches[t] = std::numeric_limits<std::int32_t>::min();
    tm.envelopeStages[t] = 2;
    tm.envelopeVoices[t] = 5;
    // Far more notes than the six slots filled below, so the frame has to cap the count; the check
    // accepts at most 6.
    tm.noteCount[t] = 250;
    for (int i = 0; i < 6; ++i) {
        tm.notePitches[t][i] = 255;
        tm.noteLevels[t][i] = tm.noteSeconds[t][i] = tm.noteVelocities[t][i] = bad;
    }
    for (float& e : tm.pitchEnergies[t]) e = bad;
    for (float& s : tm.trackTraces[t]) s = bad;
}

// Every float of the record (pointers aside) is finite.
void expectFiniteFloats(const LineFrame& f) {
    EXPECT_TRUE(std::isfinite(f.energy) && std::isfinite(f.envelope) && std::isfinite(f.visibility));
    for (float v : {f.pitch, f.cutoff,     f.liveCutoff,  f.note,         f.bend,      f.voicePitch, f.pan,
                    f.tilt,  f.sizeA,      f.sizeB,       f.toneCount,    f.rangeLow,  f.rangeHigh,  f.rangePitch,
                    f.wave,  f.sampleRate, f.forgeHammer, f.blowVelocity, f.delayTime, f.headScale})
        EXPECT_TRUE(std::isfinite(v));
    // The note, bell, mouth and head arrays are walked to their full length, not to their counts,
    // so unused slots must be finite as well.
    for (const auto& n : f.notes) EXPECT_TRUE(std::isfinite(n.pitch) && std::isfinite(n.level) && std::isfinite(n.age));
    for (const auto& n : f.waveNotes) EXPECT_TRUE(std::isfinite(n.pitch) && std::isfinite(n.level));
    for (const auto& b : f.bells) EXPECT_TRUE(std::isfinite(b.ring) && std::isfinite(b.age) && std::isfinite(b.x));
    for (const auto& m : f.mouths) EXPECT_TRUE(std::isfinite(m.jaw) && std::isfinite(m.place));
    for (const auto& h : f.heads) EXPECT_TRUE(std::isfinite(h.x) && std::isfinite(h.velocity));
    for (float v : f.pitchLevels) EXPECT_TRUE(std::isfinite(v));
    for (float v : f.families) EXPECT_TRUE(std::isfinite(v));
    for (float v : f.swarm.pitch) EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(f.noteCount, 6);
    EXPECT_LE(f.waveNoteCount, 6);
    EXPECT_LE(f.bellCount, 5);
    EXPECT_LE(f.bandCount, 7);
    EXPECT_LE(f.markCount, 40);
    // A NaN pitch fails both comparisons, so these two lines check finiteness along with the
    // range.
    EXPECT_GE(f.pitch, 0);
    EXPECT_LE(f.pitch, 127);
    EXPECT_GE(f.mouths[0].presence, 1);
}

TEST(LineFrameBounds, EveryKindSurvivesBrokenInput) {
    auto p = test::newSong();
    auto tm = std::make_unique<Telemetry>();
    auto m = std::make_unique<MotionSnapshot>();
    // The last value is finite but close to the lowest float: it passes isfinite(), yet doubling
    // it overflows to minus infinity, so only a range limit holds it back.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -3e38f};
    for (float value : bad) {
        poison(*tm, value);
        for (int kind = 0; kind <= 10; ++kind) {
            Track t = p->tracks[1];
            t.engine = static_cast<std::uint8_t>(kind);
            t.scene = 0;
            t.transpose = value;
            t.pan = value;
            t.cutoff = value;
            // Target 3 at full depth sends the spoiled LFO positions into the pan.
            t.lfoTarget = 3;
            t.lfoDepth = 1;
            State s;
            s.project = p.get();
            s.telemetry = tm.get();
            s.track = 1;
            s.overrideTrack = &t;
            expectFiniteFloats(frame(s));  // no motion
            m->visual.kind = static_cast<std::uint8_t>(kind);
            m->pitch = value;
            m->visibility = value;
            m->energy = value;
            for (Spring& sp : m->visual.macros) sp.value = value;
            for (auto& b : m->visual.bells) b.size.value = value;
            // Well above the limit of 40 that the check sets for markCount.
            m->visual.markCount = 200;
            s.motion = m.get();
            expectFiniteFloats(frame(s));  // live motion
        }
    }
}

}  // namespace line_frame_bounds_test
}  // namespace kelvo::display::visuals::line
