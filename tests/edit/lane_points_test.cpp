// Lane point primitives: breakpoints, insertion, shifts, moves, deletion, thinning, simplification
// and segments, with refusals that leave the Project's bytes as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "edit/lane_points.h"
#include "lane_fixtures.h"

namespace kelvo {
namespace lane_points_test {

using namespace automation;
using test::P;
using test::setLane;
using test::shape;
using test::toUnits;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(LanePoints, BreakpointsCollapseRunsAndWriteRests) {
    auto p = test::newProject();
    const double times[] = {0, 1, 1, 1, 2};
    const double values[] = {0.2, 0.4, 0.5, 0.9, 1};
    // Times come in Steps and are stored as sixteenths of a Step. Of the three points at Step 1
    // the first and last stay, as the arriving and leaving values of a jump; the 0.5 between them
    // is dropped.
    ASSERT_TRUE(setBreakpoints(*p, 3, times, values, 5));
    EXPECT_EQ(shape(*p, 3), (std::vector<P>{{0, 13107}, {16, 26214}, {16, 58982}, {32, 65535}}));
    EXPECT_TRUE(p->lanes[3].enabled);
    // setBreakpoints turns the lane on but leaves the target to the caller, which is why one is
    // set below before the Project is validated.
    EXPECT_EQ(p->lanes[3].target, 0);  // untouched

    const double t2[] = {0, 2.5, 2e6};
    const double v2[] = {kNaN, -3, 7};
    // A NaN value becomes a rest, finite values are clamped to 0..1, and Step 2e6 is cut to
    // kMaxLaneTime. Step 2.5 becomes time 40.
    ASSERT_TRUE(setBreakpoints(*p, 3, t2, v2, 3));
    EXPECT_EQ(shape(*p, 3), (std::vector<P>{{0, 0, true}, {40, 0}, {kMaxLaneTime, 65535}}));
    p->lanes[3].target = 6;
    EXPECT_TRUE(test::valid(*p));
}

TEST(LanePoints, BreakpointRefusalsWriteNothing) {
    auto p = test::newProject();
    // The lane starts with points of its own, so a refusal that had already cleared or partly
    // overwritten them would show in the snapshot.
    setLane(*p, 7, {{0, 100}, {16, 200}});
    test::Snapshot before(*p);
    const double ok[] = {0, 1};
    const double vals[] = {0.5, 0.5};
    struct Case {
        int lane;
        std::vector<double> times, values;
    };
    // The rows cover lane indexes out of range, descending times, times that are negative, not
    // finite or far too large, and infinite values. Unlike NaN, an infinite value is not taken as
    // a rest, and 2e12 is refused where 2e6 was clamped.
    const Case cases[] = {
        {164, {0, 1}, {0.5, 0.5}}, {-1, {0, 1}, {0.5, 0.5}}, {7, {0, 2, 1}, {0.1, 0.2, 0.3}},
        {7, {-1}, {0.5}},          {7, {kNaN}, {0.5}},       {7, {kInf}, {0.5}},
        {7, {2e12}, {0.5}},        {7, {0, 1}, {0.5, kInf}}, {7, {0, 1}, {-kInf, 0.5}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(setBreakpoints(*p, c.lane, c.times.data(), c.values.data(), static_cast<int>(c.times.size())));
        EXPECT_TRUE(before.same(*p));
    }
    // An empty list is refused as well; it is not a way to clear a lane.
    EXPECT_FALSE(setBreakpoints(*p, 7, ok, vals, 0));
    EXPECT_FALSE(setBreakpoints(*p, 7, nullptr, vals, 2));
    EXPECT_TRUE(before.same(*p));
}

TEST(LanePoints, InsertMakesJumpsButNeverThreePointsAtOneTime) {
    auto p = test::newProject();
    setLane(*p, 0, {{0, 0}, {32, 65535}});
    // The result is the index of the new point within its lane, or -1 on refusal.
    EXPECT_EQ(insertPoint(*p, 0, 16, 0.5f), 1);
    // A second point at a taken time goes after the existing one, so the order of the two calls
    // decides which value arrives and which leaves.
    EXPECT_EQ(insertPoint(*p, 0, 16, 0.25f), 2);  // the leaving value of a jump
    EXPECT_EQ(shape(*p, 0), (std::vector<P>{{0, 0}, {16, 32768}, {16, 16384}, {32, 65535}}));
    test::Snapshot before(*p);
    // Time 16 already holds its two points, and a third would have no meaning between the arriving
    // and the leaving value.
    EXPECT_EQ(insertPoint(*p, 0, 16, 0.7f), -1);
    EXPECT_EQ(insertPoint(*p, 0, kMaxLaneTime + 1, 0.7f), -1);
    // Values outside 0..1 are refused here, whereas setBreakpoints clamps them.
    EXPECT_EQ(insertPoint(*p, 0, 8, -0.1f), -1);
    EXPECT_EQ(insertPoint(*p, 0, 8, 1.1f), -1);
    EXPECT_EQ(insertPoint(*p, 0, 8, std::numeric_limits<float>::quiet_NaN()), -1);
    EXPECT_EQ(insertPoint(*p, 164, 8, 0.5f), -1);
    EXPECT_TRUE(before.same(*p));
    // The upper time limit is inclusive: kMaxLaneTime itself is accepted, one more was refused
    // above.
    EXPECT_EQ(insertPoint(*p, 0, kMaxLaneTime, 1.0f), 4);
    EXPECT_TRUE(test::valid(*p));
}

TEST(LanePoints, ClampShiftKeepsOrderAndJumps) {
    auto p = test::newProject();
    setLane(*p, 0, {{0, 0}, {16, 1}, {32, 2}});
    int middle[] = {1};
    // clampShift returns the part of the wanted shift that the selected points can make without
    // passing a neighbour, leaving the time range or putting three points at one time.
    EXPECT_EQ(clampShift(*p, 0, middle, 1, -40), -16);  // may land on the first point's time
    EXPECT_EQ(clampShift(*p, 0, middle, 1, 40), 16);
    EXPECT_EQ(clampShift(*p, 0, middle, 1, 5), 5);

    setLane(*p, 0, {{0, 0}, {0, 1}, {16, 2}, {32, 3}});
    int third[] = {2};
    // Landing on 0 would make three points there, so the point stops at time 1: 16 - 15.
    EXPECT_EQ(clampShift(*p, 0, third, 1, -40), -15);  // a jump at 0 already holds two points

    setLane(*p, 0, {{10, 0}, {20, 1}, {20, 2}, {40, 3}, {50, 4}});
    int first[] = {0};
    // With no point before it, the first point is held by time 0 alone.
    EXPECT_EQ(clampShift(*p, 0, first, 1, -100), -10);
    EXPECT_EQ(clampShift(*p, 0, first, 1, 100), 9);  // the next time holds a jump
    int jump[] = {1, 2};
    // The pair at 20 moves as one. It cannot join the single point at 10 or the one at 40, since
    // either would make three, so it stops at 11 or 39.
    EXPECT_EQ(clampShift(*p, 0, jump, 2, -100), -9);
    EXPECT_EQ(clampShift(*p, 0, jump, 2, 100), 19);
    int two[] = {0, 4};  // two runs: the tightest limit wins
    // To the left both runs allow 10: the first point reaches time 0 and the last joins the point
    // at 40. To the right the first point's limit of 9 holds back the last one too.
    EXPECT_EQ(clampShift(*p, 0, two, 2, -100), -10);
    EXPECT_EQ(clampShift(*p, 0, two, 2, 100), 9);
    int last[] = {4};
    // The wanted shift does not fit in 32 bits, so it has to be limited in 64-bit arithmetic
    // before it is applied to a 32-bit time.
    EXPECT_EQ(clampShift(*p, 0, last, 1, 1LL << 40), static_cast<std::int64_t>(kMaxLaneTime) - 50);

    int unsorted[] = {2, 1};
    int outside[] = {5};
    // Selections must be ascending, inside the lane and not empty; otherwise the shift is 0.
    EXPECT_EQ(clampShift(*p, 0, unsorted, 2, 5), 0);
    EXPECT_EQ(clampShift(*p, 0, outside, 1, 5), 0);
    EXPECT_EQ(clampShift(*p, 0, first, 0, 5), 0);
    EXPECT_EQ(clampShift(*p, 200, first, 1, 5), 0);
}

TEST(LanePoints, MovePointsClampsTimesAndValues) {
    auto p = test::newProject();
    setLane(*p, 0, {{0, 0}, {16, toUnits(0.8)}, {32, 0, true}, {48, 100}});
    int sel[] = {1, 2};
    // The value change is clamped per point, 0.8 + 0.5 to full scale, while a rest moves in time
    // only and keeps its value of 0.
    ASSERT_TRUE(movePoints(*p, 0, sel, 2, 4, 0.5f));
    EXPECT_EQ(shape(*p, 0), (std::vector<P>{{0, 0}, {20, 65535}, {36, 0, true}, {48, 100}}));
    // The time shift is limited once for the whole selection. The point at 20 can go back by 20,
    // so the rest follows from 36 to 16 and their spacing of 16 is kept.
    ASSERT_TRUE(movePoints(*p, 0, sel, 2, -1000, -2.0f));
    EXPECT_EQ(shape(*p, 0), (std::vector<P>{{0, 0}, {0, 0}, {16, 0, true}, {48, 100}}));
    EXPECT_TRUE(test::valid(*p));
    test::Snapshot before(*p);
    // An infinite value change is refused, although a large finite one such as -2 is merely
    // clamped.
    EXPECT_FALSE(movePoints(*p, 0, sel, 2, 4, std::numeric_limits<float>::infinity()));
    // Index 3 is valid but 4 is past the end of this four-point lane; one bad index refuses the
    // whole move.
    int bad[] = {3, 4};
    EXPECT_FALSE(movePoints(*p, 0, bad, 2, 4, 0));
    EXPECT_FALSE(movePoints(*p, -1, sel, 2, 4, 0));
    EXPECT_TRUE(before.same(*p));
}

TEST(LanePoints, DeletePoints) {
    auto p = test::newProject();
    setLane(*p, 2, {{0, 1}, {16, 2}, {32, 3}});
    // A second lane shares the point array, so the test can check that closing the gap in lane 2
    // leaves lane 9 its own point.
    setLane(*p, 9, {{4, 9}});
    test::Snapshot before(*p);
    // A repeated index is refused rather than counted once.
    int dup[] = {1, 1};
    EXPECT_FALSE(deletePoints(*p, 2, dup, 2));
    EXPECT_FALSE(deletePoints(*p, 2, nullptr, 1));
    EXPECT_TRUE(before.same(*p));
    int sel[] = {0, 2};
    ASSERT_TRUE(deletePoints(*p, 2, sel, 2));
    EXPECT_EQ(shape(*p, 2), (std::vector<P>{{16, 2}}));
    EXPECT_EQ(shape(*p, 9), (std::vector<P>{{4, 9}}));
    EXPECT_TRUE(test::valid(*p));
}

TEST(LanePoints, ThinRemovesPointsOnTheLine) {
    auto p = test::newProject();
    setLane(*p, 0, {{0, 0}, {16, toUnits(0.5)}, {32, 65535}});
    // The midpoint rounds to 32768 while the line passes through 32767.5, so even a point on the
    // line needs a little tolerance.
    thin(*p, 0, 0, 2, 0.001f);  // the threshold is 1.5, the neighbours lie two Steps apart
    EXPECT_EQ(shape(*p, 0), (std::vector<P>{{0, 0}, {32, 65535}}));

    setLane(*p, 0, {{0, 0}, {16, toUnits(0.51)}, {32, 65535}});
    // A value of 0.51 is about 655 units off the line, ten times what 0.001 of full scale would
    // be, and stays.
    thin(*p, 0, 0, 2, 0.001f);
    EXPECT_EQ(shape(*p, 0).size(), 3u);

    // Within one Step the tolerance applies as given; outside from..to nothing goes.
    setLane(*p, 0, {{0, 0}, {8, 40000}, {16, 65535}});
    // The middle point lies at Step 0.5, before a window from 1 to 2 but inside one from 0 to 1.
    // It is 7232 units off the line, about 0.11 of full scale, so 0.2 lets it go.
    thin(*p, 0, 1, 2, 0.2f);
    EXPECT_EQ(shape(*p, 0).size(), 3u);
    thin(*p, 0, 0, 1, 0.2f);
    EXPECT_EQ(shape(*p, 0), (std::vector<P>{{0, 0}, {16, 65535}}));

    // Runs of collinear points go one after another, each tested against the same left neighbour.
    setLane(*p, 0, {{0, 0}, {16, 16384}, {32, 32768}, {48, 49151}, {64, 65535}});
    thin(*p, 0, 0, 4, 0.001f);
    EXPECT_EQ(shape(*p, 0), (std::vector<P>{{0, 0}, {64, 65535}}));

    // Jumps and rests are never thinned.
    setLane(*p, 0, {{0, 0}, {16, 100}, {16, 32768}, {32, 65535}, {48, 0, true}});
    test::Snapshot before(*p);
    // A tolerance of the full range would accept any value, so what survives is held by its kind
    // or place: the jump pair, the rest, and the point at 32 just before the rest.
    thin(*p, 0, 0, 4, 1.0f);
    EXPECT_TRUE(before.same(*p));
}

TEST(LanePoints, SimplifyWithinToleranceKeepsTheCurve) {
    // A wiggly curve: after simplification every removed point lies within the tolerance of the
    // polyline of the kept points, measured in the same scaled plane.
    std::mt19937 rng(7);
    // Steps of at least 1 keep the times distinct, so the curve holds no jumps that simplify would
    // have to keep. The standard does not fix what these distributions yield from a seed, hence
    // the test checks a property and not a list of points.
    std::uniform_int_distribution<int> step(1, 40);
    std::uniform_real_distribution<double> wiggle(-0.05, 0.05);
    auto p = test::newProject();
    std::vector<P> pts;
    std::uint32_t t = 0;
    for (int i = 0; i < 200; ++i) {
        t += step(rng);
        // The value stays within 0.05 to 0.95, so toUnits cannot wrap around.
        double v = 0.5 + 0.4 * std::sin(i * 0.07) + wiggle(rng);
        pts.push_back(P{t, toUnits(v)});
    }
    setLane(*p, 4, pts);
    const double xScale = 0.5, yScale = 100, tolerance = 2;
    int removed = simplify(*p, 4, 0, t, xScale, yScale, tolerance);
    auto kept = shape(*p, 4);
    EXPECT_GT(removed, 0);
    // The returned count must match the points that are really gone.
    EXPECT_EQ(kept.size() + removed, pts.size());
    EXPECT_EQ(kept.front(), pts.front());
    EXPECT_EQ(kept.back(), pts.back());
    for (const P& q : pts) {
        std::size_t k = 0;
        while (k + 1 < kept.size() && kept[k + 1].time < q.time) ++k;
        // The search stops at the kept pair around the time of q, so a and b are the ends of the
        // line that replaced it.
        const P& a = kept[k];
        const P& b = kept[std::min(k + 1, kept.size() - 1)];
        double ax = xScale * a.time / 16, ay = yScale * a.value / 65535;
        double bx = xScale * b.time / 16, by = yScale * b.value / 65535;
        double qx = xScale * q.time / 16, qy = yScale * q.value / 65535;
        double len = std::hypot(bx - ax, by - ay);
        // The cross product divided by the length is the distance from the line through a and b;
        // with both ends equal it falls back to the distance from a. The limit below adds 1e-9 for
        // rounding.
        double d =
            len == 0 ? std::hypot(qx - ax, qy - ay) : std::fabs((by - ay) * (qx - ax) - (bx - ax) * (qy - ay)) / len;
        EXPECT_LE(d, tolerance + 1e-9) << q.time;
    }
    EXPECT_TRUE(test::valid(*p));
}

TEST(LanePoints, SimplifyKeepsJumpsRestsAndTheWindowEdges) {
    auto p = test::newProject();
    // Tolerance 0 keeps every point that is off the line between its span's ends.
    // (y scaled to whole units so "exactly on the line" is exact arithmetic)
    setLane(*p, 0, {{0, 0}, {16, 1000}, {32, 2000}, {48, 3000}, {64, 0}});
    // The window is given in lane times, while x is scaled per Step. The points at 16 and 32 lie
    // exactly on the line from 0 to the peak at 48, so those two go.
    EXPECT_EQ(simplify(*p, 0, 0, 64, 1, 65535, 0), 2);
    EXPECT_EQ(shape(*p, 0), (std::vector<P>{{0, 0}, {48, 3000}, {64, 0}}));
    // One unit off is enough at tolerance 0. The point at 16 stays, and then 32 stays too, because
    // the line from 16 to 48 passes through 2000.5 and not 2000.
    setLane(*p, 0, {{0, 0}, {16, 1001}, {32, 2000}, {48, 3000}, {64, 0}});
    EXPECT_EQ(simplify(*p, 0, 0, 64, 1, 65535, 0), 0);

    setLane(*p, 0, {{0, 0}, {16, 10}, {32, 20}, {32, 30000}, {48, 40}, {64, 0, true}, {80, 5}, {96, 6}, {112, 7}});
    test::Snapshot before(*p);
    // The tolerance exceeds every distance here, so the points that stay do so by rule: the jump
    // and the rest divide the window into spans, and only points inside a span can go.
    EXPECT_EQ(simplify(*p, 0, 0, 112, 1, 1, 1e9), 2);  // 16 and 96 go; jump, rest and its neighbours stay
    EXPECT_EQ(shape(*p, 0),
              (std::vector<P>{{0, 0}, {32, 20}, {32, 30000}, {48, 40}, {64, 0, true}, {80, 5}, {112, 7}}));

    setLane(*p, 0, {{0, 0}, {16, 10}, {32, 20}, {48, 30}, {64, 40}});
    // The window edges are the first and last points found inside it, not the given times.
    EXPECT_EQ(simplify(*p, 0, 20, 64, 1, 1, 1e9), 1);  // window 32..64: only 48 is inner
    EXPECT_EQ(shape(*p, 0), (std::vector<P>{{0, 0}, {16, 10}, {32, 20}, {64, 40}}));

    test::Snapshot now(*p);
    // A reversed window, a scale that is zero or negative, a negative or NaN tolerance and a bad
    // lane all return 0, the same as finding nothing to remove. The snapshot is what proves that
    // nothing was written.
    EXPECT_EQ(simplify(*p, 0, 64, 0, 1, 1, 1), 0);
    EXPECT_EQ(simplify(*p, 0, 0, 64, 0, 1, 1), 0);
    EXPECT_EQ(simplify(*p, 0, 0, 64, 1, -1, 1), 0);
    EXPECT_EQ(simplify(*p, 0, 0, 64, 1, 1, -1), 0);
    EXPECT_EQ(simplify(*p, 0, 0, 64, 1, 1, kNaN), 0);
    EXPECT_EQ(simplify(*p, 164, 0, 64, 1, 1, 1), 0);
    EXPECT_EQ(simplify(*p, 0, 40, 50, 1, 1, 1), 0);  // fewer than three points in the window
    EXPECT_TRUE(now.same(*p));
}

TEST(LanePoints, SegmentOnAnEmptyLaneRestsAtBothEnds) {
    auto p = test::newProject();
    // Positions are in Steps, so 4 to 8 covers times 64 to 128. With no old curve to return to, a
    // rest shares each end's time and the lane stays at rest outside the segment.
    ASSERT_TRUE(writeSegment(*p, 5, 4, 8, 0.25f, 0.75f));
    EXPECT_EQ(shape(*p, 5), (std::vector<P>{{64, 0, true}, {64, 16384}, {128, 49151}, {128, 0, true}}));
    p->lanes[5].enabled = true;
    p->lanes[5].target = 5;
    EXPECT_TRUE(test::valid(*p));

    auto q = test::newProject();
    // A segment of no length is widened by one time unit, a sixteenth of a Step, so its start and
    // end values do not share one time.
    ASSERT_TRUE(writeSegment(*q, 5, 3, 3, 0.5f, 0.5f));  // still one sixteenth long
    auto s = shape(*q, 5);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[1].time, 48u);
    EXPECT_EQ(s[2].time, 49u);
}

TEST(LanePoints, SegmentJoinsTheOldCurve) {
    auto p = test::newProject();
    setLane(*p, 0, {{0, 0}, {256, 65535}});
    // Over the middle of a ramp: jumps in and out at the old curve's values.
    ASSERT_TRUE(writeSegment(*p, 0, 4, 8, 1.0f, 1.0f));
    // The old ramp is sampled at both ends, 65535 * 64 / 256 = 16384 and 65535 * 128 / 256 = 32768
    // after rounding, so the curve outside the segment keeps its form.
    EXPECT_EQ(shape(*p, 0),
              (std::vector<P>{{0, 0}, {64, 16384}, {64, 65535}, {128, 65535}, {128, 32768}, {256, 65535}}));

    // A segment continuing the old line loses its joining point.
    setLane(*p, 0, {{0, 0}, {128, 32768}});
    // The segment starts at the old last point's time with its exact value of 32768. That point
    // then lies on the line from 0 to 256 and is dropped. At 256 the lane jumps back to the value
    // the old curve held after its end.
    ASSERT_TRUE(writeSegment(*p, 0, 8, 16, toUnits(0.5) / 65535.0f, 1.0f));
    EXPECT_EQ(shape(*p, 0), (std::vector<P>{{0, 0}, {256, 65535}, {256, 32768}}));

    // Replacing everything under it.
    setLane(*p, 0, {{0, 100}, {70, 200}, {90, 300}, {200, 400}});
    ASSERT_TRUE(writeSegment(*p, 0, 4, 8, 0, 0));
    auto s = shape(*p, 0);
    // The old points at 70 and 90 must be gone. The ends are left out of the check because jumps
    // may stand at 64 and 128.
    for (const P& q : s) EXPECT_FALSE(q.time > 64 && q.time < 128) << q;
    EXPECT_TRUE(test::valid(*p));
}

TEST(LanePoints, SegmentAtTheSongsEndStaysInRange) {
    auto p = test::newProject();
    // The minimum length must not push the end of a segment placed here past kMaxLaneTime.
    ASSERT_TRUE(writeSegment(*p, 1, kSongEnd, kSongEnd, 0.5f, 0.5f));
    for (const P& q : shape(*p, 1)) EXPECT_LE(q.time, kMaxLaneTime);
    p->lanes[1].enabled = true;
    p->lanes[1].target = 2;
    EXPECT_TRUE(test::valid(*p));
}

TEST(LanePoints, SegmentRefusals) {
    auto p = test::newProject();
    setLane(*p, 0, {{0, 0}, {256, 65535}});
    test::Snapshot before(*p);
    EXPECT_FALSE(writeSegment(*p, 164, 0, 1, 0, 1));
    EXPECT_FALSE(writeSegment(*p, 0, -1, 1, 0, 1));
    // An end before the start is refused, while equal positions were accepted and widened above.
    EXPECT_FALSE(writeSegment(*p, 0, 2, 1, 0, 1));
    EXPECT_FALSE(writeSegment(*p, 0, 0, kInf, 0, 1));
    EXPECT_FALSE(writeSegment(*p, 0, kNaN, 1, 0, 1));
    EXPECT_FALSE(writeSegment(*p, 0, 0, 2e12, 0, 1));
    // Values outside 0..1 are refused, not clamped, as with insertPoint.
    EXPECT_FALSE(writeSegment(*p, 0, 0, 1, -0.1f, 1));
    EXPECT_FALSE(writeSegment(*p, 0, 0, 1, 0, 1.5f));
    EXPECT_FALSE(writeSegment(*p, 0, 0, 1, 0, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(before.same(*p));
}

TEST(LanePoints, AFullPointArenaRefusesEveryWrite) {
    auto p = test::newProject();
    // Lane 0 and lane 1 leave one point of the arena free.
    std::vector<LanePoint> many(kMaxLanePoints - 2);
    // Rising times keep the filler lane in order with no two points at one time.
    for (std::size_t i = 0; i < many.size(); ++i) many[i].time = static_cast<std::uint32_t>(i);
    ASSERT_TRUE(setLanePoints(*p, 0, many.data(), static_cast<int>(many.size())));
    p->lanes[0].enabled = true;
    p->lanes[0].target = 5;
    setLane(*p, 1, {{0, 10}});
    test::Snapshot before(*p);
    const double times[] = {0, 1, 2};
    const double values[] = {0, 1, 0};
    // Replacing one point with three needs two more places, and only one is free. The size has to
    // be checked before the old point is given up, or the snapshot would differ.
    EXPECT_FALSE(setBreakpoints(*p, 1, times, values, 3));
    EXPECT_FALSE(writeSegment(*p, 1, 4, 8, 0, 1));
    EXPECT_TRUE(before.same(*p));
    EXPECT_EQ(insertPoint(*p, 1, 16, 0.5f), 1);  // the last free point
    // Lane 1 holds only two points by now, so it is the arena shared by the lanes that is full,
    // not a limit of this lane.
    EXPECT_EQ(insertPoint(*p, 1, 32, 0.5f), -1);
    EXPECT_TRUE(test::valid(*p));
}

}  // namespace lane_points_test
}  // namespace kelvo
