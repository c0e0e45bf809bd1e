// TINE bells: grouping a track's pitches, placing them, and their motion.
#include <gtest/gtest.h>

#include <memory>

#include "display/core/display.h"
#include "display/display_fixtures.h"
#include "display/motion/tine_bells.h"
#include "engine/telemetry.h"
#include "model/arena.h"

namespace kelvo::display::visuals::line {
namespace tine_bells_test {

// Follows pitches from a pattern to the bells on screen: bellSet groups and places them, bellBox
// encloses the result, and Display::updateMotion animates it. This helper clears sixteen steps and
// then writes one pitch per step from step 0, so the groups come from the listed notes alone. The
// motion test needs a first update to settle the bells before a second one can strike them.
std::unique_ptr<Project> withPitches(std::initializer_list<int> pitches) {
    auto p = test::newSong();
    const int id = firstPattern(*p, 1);
    for (int step = 0; step < 16; ++step) setStep(*p, 1, id, step, Step{});
    int step = 0;
    for (int pitch : pitches) test::putNote(*p, 1, step++, pitch);
    return p;
}

TEST(BellSet, GroupsNeighbouringPitches) {
    Track t;
    t.transpose = 0;
    auto a = withPitches({60, 62, 64});
    // A group is limited by its distance from its lowest pitch, not by the gap to the previous
    // one. 62 joins 60, but 64 is 4 above 60 and starts a new group.
    const BellSet s = bellSet(*a, 1, t);
    ASSERT_EQ(s.count, 2);
    EXPECT_EQ(s.lo[0], 60);
    EXPECT_EQ(s.hi[0], 62);
    EXPECT_EQ(s.lo[1], 64);
    auto b = withPitches({60, 61, 63});
    const BellSet u = bellSet(*b, 1, t);
    ASSERT_EQ(u.count, 2);
    EXPECT_EQ(u.hi[0], 61);
    // 63 is just 2 above 61 but 3 above the group's lowest pitch 60, so it opens the second group.
    EXPECT_EQ(u.lo[1], 63);
}

TEST(BellSet, SevenGroupsMergeToFive) {
    Track t;
    t.transpose = 0;
    // The sums give 44 and 64, so neighbouring pitches are at least 4 apart and start as seven
    // separate groups.
    auto p = withPitches({30, 40, 41 + 3, 60, 61 + 3, 80, 100});
    const BellSet s = bellSet(*p, 1, t);
    EXPECT_EQ(s.count, 5);
    // Merging must keep the groups in rising order and without overlap.
    for (int i = 1; i < 5; ++i) EXPECT_GT(s.lo[i], s.hi[i - 1]);
}

TEST(BellSet, EmptyTrackHangsOneMiddleBell) {
    Track t;
    t.transpose = 0;
    const BellSet s = bellSet(nullptr, 1, t);
    ASSERT_EQ(s.count, 1);
    EXPECT_NEAR(s.size[0], 52, 1e-4f);
    EXPECT_NEAR(s.x[0], 231.42f, 1e-4f);
    EXPECT_NEAR(s.rail, 75.22f, 1e-4f);
    // A NaN transpose counts as none, which leaves the middle bell at pitch 60.
    t.transpose = std::nanf("");
    EXPECT_EQ(bellSet(nullptr, 1, t).pitch[0], 60);
}

TEST(BellSet, LowBellsShrinkToFit) {
    Track t;
    t.transpose = 0;
    auto p = withPitches({10, 14, 18, 22, 26});
    const BellSet s = bellSet(*p, 1, t);
    ASSERT_EQ(s.count, 5);
    // A bell of size 68 needs 1.71 * 68 + 14 = 130.28 px, but neighbours are 86.4 px apart. The
    // factor is about 0.663, so the sizes shrink to about 45.1.
    const float fit = 86.4f / (1.71f * 68 + 14);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(s.size[i], 68 * fit, 1e-3f);
    EXPECT_NEAR(s.x[1] - s.x[0], 86.4f, 1e-3f);
}

TEST(BellBox, HoldsEveryBell) {
    Track t;
    t.transpose = 0;
    auto p = withPitches({48, 60, 72});
    const BellSet s = bellSet(*p, 1, t);
    const BellBox b = bellBox(s);
    for (int i = 0; i < s.count; ++i) {
        EXPECT_LT(b.left, s.x[i] - 0.69f * s.size[i]);
        EXPECT_GT(b.left + b.width, s.x[i] + s.size[i]);
    }
    EXPECT_LT(b.top, s.rail);
    EXPECT_GT(b.height, 0);
}

TEST(BellMotion, FirstFrameIsExactThenNotesStrike) {
    auto p = withPitches({60, 64, 67});
    p->tracks[1].engine = 2;
    p->tracks[1].scene = 0;
    auto tm = std::make_unique<Telemetry>();
    auto d = std::make_unique<Display>();
    State s;
    s.project = p.get();
    s.telemetry = tm.get();
    s.track = 1;
    s.clock = 1;
    d->updateMotion(s);
    // This refers to the display's live record, so the checks after the second update read the new
    // values through it.
    const VisualMotion& v = d->motion().visual;
    const BellSet set = bellSet(*p, 1, p->tracks[1]);
    ASSERT_EQ(v.kind, 2);
    EXPECT_EQ(v.bellSet, bellSignature(set));
    for (int i = 0; i < set.count; ++i) {
        // Exact equality is meant: on the first frame the springs start on their targets instead
        // of travelling there.
        EXPECT_EQ(v.bells[i].x.value, set.x[i]);
        EXPECT_EQ(v.bells[i].size.value, set.size[i]);
        EXPECT_EQ(v.bells[i].age, 9);
    }
    EXPECT_EQ(v.bellRail.value, set.rail);
    tm->envelopeStages[1] = 1;
    tm->envelopeVoices[1] = 4;
    tm->noteCount[1] = 1;
    // 65 is 1 away from 64 and 2 away from 67, so bell 1 takes the strike.
    tm->notePitches[1][0] = 65;  // nearest the group at 64
    tm->noteSeconds[1][0] = 0.01f;
    tm->noteLevels[1][0] = 0.004f;  // quiet but young still strikes
    tm->noteVelocities[1][0] = 0.9f;
    s.clock = 1.02;
    d->updateMotion(s);
    // The age comes from the note's own seconds, not from the 0.02 s between the two frames.
    EXPECT_EQ(v.bells[1].age, 0.01f);
    EXPECT_EQ(v.bells[1].velocity, 0.9f);
    EXPECT_GT(v.bells[1].ring, 0);
    // Age 9 is the value of a bell that has not been struck, so the strike did not spill over to
    // its neighbour.
    EXPECT_EQ(v.bells[0].age, 9);
}

}  // namespace tine_bells_test
}  // namespace kelvo::display::visuals::line
