// The RIFT film path: its built shape, the point query on and beyond the path, and the one shared copy.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "display/motion/rift_path.h"

namespace kelvo::display::visuals::line {
namespace rift_path_test {

TEST(RiftPathBuild, HasItsFixedShape) {
    const RiftPath p = buildRiftPath();
    ASSERT_EQ(p.count, 120);
    EXPECT_FLOAT_EQ(p.points[0][0], 66);
    EXPECT_FLOAT_EQ(p.points[0][1], 71);
    EXPECT_NEAR(p.points[119][0], 469, 1e-4);
    EXPECT_NEAR(p.points[119][1], 112, 1e-4);
    EXPECT_EQ(p.lengths[0], 0);
    for (int k = 1; k < p.count; ++k) EXPECT_GT(p.lengths[k], p.lengths[k - 1]) << k;
    for (int k = 0; k < p.count; ++k) EXPECT_NEAR(std::hypot(p.normals[k][0], p.normals[k][1]), 1, 1e-4) << k;
    EXPECT_NEAR(p.gateArc, 124, 1e-4);
    EXPECT_NEAR(p.bladeArc, 367.393, 2e-3);
    EXPECT_NEAR(p.lengths[119], 460.393, 2e-3);
    // On the upper run the normal points down the screen.
    EXPECT_NEAR(p.normals[5][0], 0, 1e-6);
    EXPECT_NEAR(p.normals[5][1], 1, 1e-6);
}

TEST(RiftPathPoint, OnAndBeyondThePath) {
    const RiftPath& p = riftPath();
    const float total = p.lengths[p.count - 1];
    struct Case {
        float s, offset, x, y;
    };
    const Case cases[] = {
        {-10, 0, 56, 71},           // extends straight to the left of the first point
        {total + 20, 0, 489, 112},  // on along the lower run
        {124, -14, 190, 57},        // the gate, above the film
        {124, 14, 190, 85},         // the gate, below
        {0, 0, 66, 71},
        {p.bladeArc, 0, 376, 112},
    };
    for (const Case& c : cases) {
        const PathPoint q = pathPoint(p, c.s, c.offset);
        EXPECT_NEAR(q.x, c.x, 2e-3) << c.s << " " << c.offset;
        EXPECT_NEAR(q.y, c.y, 2e-3) << c.s << " " << c.offset;
    }
}

TEST(RiftPathPoint, FilmEdgesFollowTheLoopWithoutKinks) {
    const RiftPath& p = riftPath();
    for (float offset : {-14.0f, 14.0f}) {
        PathPoint last = pathPoint(p, 200, offset);
        for (float s = 200.5f; s < 340; s += 0.5f) {
            const PathPoint q = pathPoint(p, s, offset);
            const float step = std::hypot(q.x - last.x, q.y - last.y);
            // An edge point moves about as far as the centre line, never in a jump.
            EXPECT_LT(step, 0.5f * 2.2f) << s << " " << offset;
            last = q;
        }
    }
    for (float s = 130; s < 360; s += 7) {
        const PathPoint a = pathPoint(p, s, -14), b = pathPoint(p, s, 14);
        EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 28, 0.05f) << s;
    }
}

TEST(RiftPathPoint, BrokenPositionsStayFinite) {
    const RiftPath& p = riftPath();
    for (float s : {NAN, INFINITY, -INFINITY, 1e30f, -1e30f}) {
        const PathPoint q = pathPoint(p, s, 3);
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y)) << s;
    }
    // Not a number counts as the start of the film.
    const PathPoint q = pathPoint(p, NAN, 0);
    EXPECT_FLOAT_EQ(q.x, 66);
    EXPECT_FLOAT_EQ(q.y, 71);
}

TEST(RiftPathShared, ConcurrentFirstCallsShareOneBuiltPath) {
    std::vector<const RiftPath*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([&seen, i] { seen[i] = &riftPath(); });
    for (auto& t : threads) t.join();
    for (const RiftPath* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(seen[0]->count, 120);
    initRiftPath();
    EXPECT_EQ(&riftPath(), seen[0]);
}

}  // namespace rift_path_test
}  // namespace kelvo::display::visuals::line
