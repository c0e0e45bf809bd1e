// Song look-ahead: steps ahead through the loop, seconds with swing, the Step at a Song step.
#include <gtest/gtest.h>

#include <memory>

#include "display/display_fixtures.h"
#include "display/motion/song_lookahead.h"
#include "engine/telemetry.h"
#include "model/arena.h"

namespace kelvo::display {
namespace motion_lookahead_test {

TEST(LoopStep, WrapsInsideAndEntersFromPastTheLoop) {
    // The fields are start, begin and end, with end not part of the loop. From 30, two steps on is
    // 32, which wraps to 16; 18 steps on is a whole loop of 16 later and lands there again.
    const LoopSpan inside{30, 16, 32};
    EXPECT_EQ(loopStep(inside, 0), 30);
    EXPECT_EQ(loopStep(inside, 1), 31);
    EXPECT_EQ(loopStep(inside, 2), 16);
    EXPECT_EQ(loopStep(inside, 18), 16);
    // From past the loop the first step enters at 16, so 17 steps ahead is the entry plus one full
    // round.
    const LoopSpan past{40, 16, 32};
    EXPECT_EQ(loopStep(past, 1), 16);
    EXPECT_EQ(loopStep(past, 17), 16);
    EXPECT_EQ(loopStep(past, 2), 17);
}

TEST(LoopSpan, BuiltFromTheTelemetry) {
    auto tm = std::make_unique<Telemetry>();
    tm->step = -3;
    tm->loopBegin = 8;
    // An end before the begin is raised to begin + 1. The loop is then at least one step long,
    // which keeps its length from being zero when steps are wrapped.
    tm->loopEnd = 2;
    const LoopSpan l = loopSpan(*tm);
    EXPECT_EQ(l.start, 0);
    EXPECT_EQ(l.begin, 8);
    EXPECT_EQ(l.end, 9);
}

TEST(SecondsUntil, StraightAndSwung) {
    TimingContext c;
    c.phase = 0.5f;
    c.secondsPerStep = 0.125f;
    c.loop = {0, 0, 64};
    c.cap = 129;
    c.swing = 0.5f;
    // Half of the current step is gone: (2 - 0.5) x 0.125 = 0.1875 s. A target at the playhead
    // itself takes no time.
    EXPECT_NEAR(secondsUntil(c, 2), 0.1875f, 1e-6f);
    EXPECT_EQ(secondsUntil(c, 0.5), 0);
    c.swing = 0.66f;
    c.phase = 0;
    // Swing divides each pair of steps: the first lasts 0.165 s and the second 0.085 s, together
    // the same 0.25 s as straight ones.
    EXPECT_NEAR(secondsUntil(c, 1), 2 * 0.66f * 0.125f, 1e-6f);
    EXPECT_NEAR(secondsUntil(c, 2), 2 * 0.66f * 0.125f + 2 * 0.34f * 0.125f, 1e-6f);
    auto p = test::newSong();
    auto tm = std::make_unique<Telemetry>();
    p->bpm = 10;
    // At 10 BPM a step would last 1.5 s; 0.75 s is the step at 20 BPM, the slowest tempo used.
    // Without a Project the step is that of 120 BPM.
    EXPECT_EQ(timingContext(p.get(), *tm).secondsPerStep, 0.75f);
    EXPECT_EQ(timingContext(nullptr, *tm).secondsPerStep, 0.125f);
}

TEST(SongStep, GapsGiveTheEmptyStepAndRangesBoundTheTrack) {
    auto p = test::newSong();
    test::putNote(*p, 1, 2, 67);
    const Step at = songStepAt(*p, 1, 2);
    EXPECT_EQ(at.notes[0].pitch, 67);
    EXPECT_GT(at.notes[0].velocity, 0);
    const Step gap = songStepAt(*p, 1, 1 << 20);
    EXPECT_EQ(gap.notes[0].velocity, 0);
    EXPECT_EQ(gap.notes[0].pitch, 60);
    const auto range = trackNoteRange(*p, 1);
    // The range is half open and can only hold one track's notes if the Project keeps them in
    // track order. A track without notes gives equal ends.
    ASSERT_LT(range.first, range.second);
    for (int i = range.first; i < range.second; ++i) EXPECT_EQ(p->notes[i].track, 1);
    const auto none = trackNoteRange(*p, 15);
    EXPECT_EQ(none.first, none.second);
}

}  // namespace motion_lookahead_test
}  // namespace kelvo::display
