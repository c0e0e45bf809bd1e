// Bending the master EQ bands around a dragged band.
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "edit/eq_bend.h"

namespace kelvo {
namespace eq_bend_test {

using workspace::bendEq;
using Gains = std::array<float, 10>;
using Locks = std::array<bool, 10>;

// The fill of -99 lies outside the gain range, so a test can tell bands that bendEq wrote from
// bands it left alone.
Gains bend(const Gains& start, const Locks& locked, int band, float gain) {
    Gains out;
    out.fill(-99);
    bendEq(out.data(), start.data(), locked.data(), band, gain);
    return out;
}

void expectGains(const Gains& got, const Gains& want) {
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(got[i], want[i], 0.01) << "band " << i;
}

TEST(EqBend, RaisedCosineWithoutLocks) {
    // At distance d the weight is (1 + cos(pi * d / 4)) / 2, so band 4 gets 6 * 0.853553 = 5.12
    // and a band four away gets 0.
    expectGains(bend({}, {}, 5, 6), {0, 0, 0.88f, 3, 5.12f, 6, 5.12f, 3, 0.88f, 0});
    Gains out = bend({}, {}, 5, 1);
    EXPECT_NEAR(out[4], 0.853553, 1e-5);
    EXPECT_NEAR(out[3], 0.5, 1e-5);
    EXPECT_NEAR(out[2], 0.146447, 1e-5);
}

TEST(EqBend, BendsFromTheStartValues) {
    Gains start = {1, 1, 1, 1, 1, 2, 1, 1, 1, 1};
    // Neighbours share the change, not the target: band 5 moves by 2, so band 4 ends at 1 + 2 *
    // 0.853553 = 2.71.
    expectGains(bend(start, {}, 5, 4), {1, 1, 1.29f, 2, 2.71f, 4, 2.71f, 2, 1.29f, 1});
}

TEST(EqBend, LocksStopTheBend) {
    Locks locked{};
    locked[3] = true;
    // Each side has its own reach. The lock two bands to the left halves band 4's share to 3 and
    // shields the bands beyond it.
    expectGains(bend({}, locked, 5, 6), {0, 0, 0, 0, 3, 6, 5.12f, 3, 0.88f, 0});

    locked = {};
    locked[6] = true;
    locked[5] = true;  // the dragged band moves even when locked
    expectGains(bend({}, locked, 5, 6), {0, 0, 0.88f, 3, 5.12f, 6, 0, 0, 0, 0});
}

TEST(EqBend, AFarLockWidensTheReach) {
    Locks locked{};
    locked[9] = true;
    // The lock lies six bands away, so the right side fades over six bands instead of four: band 4
    // gets 4 * 0.933 = 3.73.
    expectGains(bend({}, locked, 3, 4), {0.59f, 2, 3.41f, 4, 3.73f, 3, 2, 1, 0.27f, 0});
}

TEST(EqBend, EdgeBandsBendOneWay) {
    expectGains(bend({}, {}, 0, 4), {4, 3.41f, 2, 0.59f, 0, 0, 0, 0, 0, 0});
    expectGains(bend({}, {}, 9, -4), {0, 0, 0, 0, 0, 0, -0.59f, -2, -3.41f, -4});
}

TEST(EqBend, GainsStayWithinTwelveDecibels) {
    // The drag is clamped to 12 before the neighbours take their shares, hence 10.24 and not 12 in
    // band 4.
    expectGains(bend({}, {}, 5, 20), {0, 0, 1.76f, 6, 10.24f, 12, 10.24f, 6, 1.76f, 0});
    Gains start{};
    start[4] = -10;
    // Band 4 would reach -10 - 10.24 = -20.24, so each result needs its own clamp too.
    Gains out = bend(start, {}, 5, -12);
    EXPECT_FLOAT_EQ(out[5], -12);
    EXPECT_FLOAT_EQ(out[4], -12);
}

TEST(EqBend, BendsInPlace) {
    Gains gains{};
    Locks locked{};
    // Output and start are the same array here, so writing one band must not spoil a start value
    // that is still needed.
    bendEq(gains.data(), gains.data(), locked.data(), 5, 6);
    expectGains(gains, {0, 0, 0.88f, 3, 5.12f, 6, 5.12f, 3, 0.88f, 0});
}

TEST(EqBend, BadDragsWriteNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // An infinite gain is refused like NaN, not clamped to 12.
    for (auto [band, gain] : {std::pair{10, 3.0f}, std::pair{-1, 3.0f}, std::pair{5, nan}, std::pair{5, inf}}) {
        Gains out = bend({}, {}, band, gain);
        for (float g : out) EXPECT_EQ(g, -99);
    }
}

}  // namespace eq_bend_test
}  // namespace kelvo
