// Time plans: the plan shapes, and Lanes rebuilt by them with the values at every seam kept.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "edit/lane_points.h"
#include "edit/time_plan.h"
#include "lane_fixtures.h"
#include "model/arena.h"

namespace kelvo {
namespace time_plan_test {

using namespace board;
using test::P;
using test::setLane;
using test::shape;

// The lanes below carry CUTOFF on tracks, the first target of each bus, LOWPASS on the master row.
void fill(Project& p, int lane, const std::vector<P>& points) {
    // A lane stores its parameter's number plus one, so 5 means parameter 4 and 0 can stand for no
    // target. Lanes lie in groups of eight: 16 tracks fill 0 to 127, three buses start at 128, 136
    // and 144, and the master row starts at 152.
    int target = lane < 128 ? 5 : lane < 136 ? 80 : lane < 144 ? 122 : lane < 152 ? 65 : 1;
    setLane(p, lane, points, target);
}

// Validity is checked after a success; a failure goes back to the caller as it is. The two tests
// that expect a failure call remapLanes directly.
bool remap(Project& work, const Project& old, std::span<const TimePiece> plan, bool& full) {
    bool ok = remapLanes(work, old, plan, full);
    if (ok) {
        EXPECT_TRUE(test::valid(work));
    }
    return ok;
}

TEST(TimePlans, Shapes) {
    EXPECT_EQ(wholeTime.size(), 1u);
    EXPECT_EQ(wholeTime[0].from, kOpenStart);
    EXPECT_EQ(wholeTime[0].to, kOpenEnd);

    // The open ends are markers, not times, so the move must leave them alone and change the shift
    // by itself.
    TimePiece open = moved(wholeTime[0], 32);
    EXPECT_EQ(open.from, kOpenStart);
    EXPECT_EQ(open.to, kOpenEnd);
    EXPECT_EQ(open.shift, 32);

    TimePlan cut = cutPlan(256, 512);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_TRUE(cut[1].rest);
    EXPECT_EQ(cut[1].from, 256);
    EXPECT_EQ(cut[2].from, 512);
    EXPECT_EQ(cut[2].to, kOpenEnd);

    // The window 300 to 600 is cut out first and then moved by -100. The piece before 256 falls
    // outside it, the rest 256..512 becomes 300..512 and lands on 200..412, and the open piece
    // becomes 512..600 and lands on 412..500.
    TimePlan part = restrictPlan(cut, 300, 600, -100);
    ASSERT_EQ(part.size(), 2u);
    EXPECT_EQ(part[0].from, 200);
    EXPECT_EQ(part[0].to, 412);
    EXPECT_TRUE(part[0].rest);
    EXPECT_EQ(part[1].from, 412);
    EXPECT_EQ(part[1].to, 500);
    EXPECT_EQ(part[1].shift, -100);
    EXPECT_TRUE(restrictPlan(cut, 1000, 1000, 0).empty());
}

TEST(TimePlans, WholeTimeRebuildsEveryLaneUnchanged) {
    auto old = test::newProject();
    // Two points on time 16 make a jump, and the third field marks a rest that lasts until the
    // point at 64. A rebuild must keep both, in this order.
    fill(*old, 3, {{0, 0}, {16, 100}, {16, 9000}, {40, 0, true}, {64, 65535}});
    fill(*old, 130, {{5, 500}});
    fill(*old, 160, {{0, 0, true}, {32, 40000}});
    auto work = std::make_unique<Project>(*old);
    test::Snapshot before(*old);
    // Starts as true so that the check below proves the call clears it.
    bool full = true;
    ASSERT_TRUE(remap(*work, *old, wholeTime, full));
    EXPECT_FALSE(full);
    EXPECT_TRUE(before.same(*work));
}

TEST(TimePlans, CutRestsTheRangeAndKeepsTheEdges) {
    auto old = test::newProject();
    fill(*old, 0, {{0, 0}, {512, 65535}});
    fill(*old, 1, {{0, 1000}, {128, 20000}});
    auto work = std::make_unique<Project>(*old);
    bool full = false;
    ASSERT_TRUE(remap(*work, *old, cutPlan(256, 512), full));
    // The ramp is halfway at 256: 65535 * 256 / 512 = 32767.5, stored as 32768. The rest starts on
    // the same time, behind that value, so the ramp keeps its slope right up to the cut.
    EXPECT_EQ(shape(*work, 0), (std::vector<P>{{0, 0}, {256, 32768}, {256, 0, true}, {512, 65535}}));
    // The held value into the rest needs no point of its own; the lane resumes its level at 32.
    auto s = shape(*work, 1);
    EXPECT_EQ(s.front(), (P{0, 1000}));
    EXPECT_EQ(s.back(), (P{512, 20000}));
    // Sixteen lane units make one Step, so the cut 256..512 is Steps 16 to 32: 15.9 is still
    // before it and 32.0 is already past it.
    for (double step : {0.0, 4.0, 8.0, 12.0, 15.9, 32.0, 40.0})
        EXPECT_FLOAT_EQ(laneValueAt(*work, 1, step), laneValueAt(*old, 1, step)) << step;
    for (double step : {16.0, 20.0, 31.9}) EXPECT_TRUE(std::isnan(laneValueAt(*work, 1, step))) << step;
}

TEST(TimePlans, ASeamOnAStraightLineLeavesNoPoint) {
    auto old = test::newProject();
    fill(*old, 8, {{0, 0}, {512, 65535}});
    fill(*old, 150, {{0, 0}, {100, 30000}, {100, 100}, {300, 0, true}, {400, 7}});
    // Both pieces have shift 0 and meet at 256, so the plan changes no time at all, and points set
    // at the seam have to be taken out again.
    const TimePlan split{TimePiece{kOpenStart, 256, 0, false}, TimePiece{256, kOpenEnd, 0, false}};
    auto work = std::make_unique<Project>(*old);
    test::Snapshot before(*old);
    bool full = false;
    ASSERT_TRUE(remap(*work, *old, split, full));
    EXPECT_TRUE(before.same(*work));
    for (std::int64_t seam : {100, 300, 400}) {  // at a jump, a rest and a last point
        const TimePlan at{TimePiece{kOpenStart, seam, 0, false}, TimePiece{seam, kOpenEnd, 0, false}};
        ASSERT_TRUE(remap(*work, *old, at, full));
        EXPECT_TRUE(before.same(*work)) << seam;
    }
}

TEST(TimePlans, MovedStretchesTravelWithTheirPoints) {
    auto old = test::newProject();
    fill(*old, 0, {{0, 1000}, {160, 2000}, {320, 3000}});
    // Insert 64 sixteenths of rest at 80: the old time from 80 on moves later.
    const TimePlan insert{TimePiece{kOpenStart, 80, 0, false}, TimePiece{80, 144, 0, true},
                          TimePiece{144, kOpenEnd, 64, false}};
    auto work = std::make_unique<Project>(*old);
    bool full = false;
    ASSERT_TRUE(remap(*work, *old, insert, full));
    for (double step : {0.0, 3.0, 4.9}) EXPECT_FLOAT_EQ(laneValueAt(*work, 0, step), laneValueAt(*old, 0, step));
    // 64 sixteenths are four Steps, so new Step 9 reads old Step 5. The tolerance is one stored
    // unit, because a value computed at the seam is rounded to 16 bits.
    for (double step : {9.0, 10.0, 15.0, 24.0, 40.0})
        EXPECT_NEAR(laneValueAt(*work, 0, step), laneValueAt(*old, 0, step - 4), 1.0 / 65535) << step;
    EXPECT_TRUE(std::isnan(laneValueAt(*work, 0, 6)));
}

TEST(TimePlans, PointsPastTheSongsEndFailAndLeaveTheLanes) {
    auto old = test::newProject();
    fill(*old, 0, {{0, 1000}, {automation::kMaxLaneTime - 16, 2000}});
    auto work = std::make_unique<Project>(*old);
    // Gives work a lane that old lacks, so a failed call that had copied old over it would show
    // up.
    fill(*work, 5, {{7, 7}});
    test::Snapshot before(*work);
    const TimePlan late{TimePiece{kOpenStart, kOpenEnd, 32, false}};
    bool full = true;
    EXPECT_FALSE(remapLanes(*work, *old, late, full));
    EXPECT_FALSE(full);
    EXPECT_TRUE(before.same(*work));
}

TEST(TimePlans, MoreThanTheArenaHoldsFails) {
    auto old = test::newProject();
    // Ramps cut into many short stretches: every seam adds points the cleanup cannot take away.
    for (int l = 0; l < 128; ++l) fill(*old, l, {{0, 0}, {2000, 65535}});
    TimePlan plan;
    // 240 pieces of 4 sixteenths, one starting every 8, alternate between rest and ramp. On a
    // slope the seam values differ, so they cannot be merged, and 128 lanes multiply them.
    for (std::int64_t t = 0; t < 240 * 8; t += 8) plan.push_back(TimePiece{t, t + 4, 0, (t / 8) % 2 == 0});
    auto work = std::make_unique<Project>(*old);
    test::Snapshot before(*work);
    bool full = false;
    EXPECT_FALSE(remapLanes(*work, *old, plan, full));
    EXPECT_TRUE(full);
    EXPECT_TRUE(before.same(*work));
}

TEST(TimePlans, InactiveTracksKeepTheirPoints) {
    auto old = test::newProject();
    old->trackCount = 2;
    fill(*old, 3, {{0, 0}, {512, 65535}});    // track 0: active
    fill(*old, 40, {{0, 0}, {512, 65535}});   // track 5: inactive
    fill(*old, 140, {{0, 0}, {512, 65535}});  // send bus II
    auto work = std::make_unique<Project>(*old);
    bool full = false;
    ASSERT_TRUE(remap(*work, *old, cutPlan(256, 384), full));
    EXPECT_EQ(shape(*work, 40), shape(*old, 40));
    EXPECT_NE(shape(*work, 3), shape(*old, 3));
    // Lane 140 belongs to a bus and is rebuilt whatever trackCount says. It began with the points
    // of lane 3, so the same cut must give the same shape.
    EXPECT_EQ(shape(*work, 140), shape(*work, 3));
}

}  // namespace time_plan_test
}  // namespace kelvo
