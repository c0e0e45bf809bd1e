// The list's scroll glide on a clock the test moves: eased out over 0.16 s, ending exactly at
// its target, replaced by a new start.
#include <gtest/gtest.h>

#include "app/scroll_glide.h"

namespace kelvo::app {

TEST(ScrollGlide, TheEaseOutCurveRunsFromZeroToOneAheadOfAnEvenPace) {
    EXPECT_DOUBLE_EQ(easeOut(-1), 0);
    EXPECT_DOUBLE_EQ(easeOut(0), 0);
    EXPECT_DOUBLE_EQ(easeOut(1), 1);
    EXPECT_DOUBLE_EQ(easeOut(2), easeOut(1));
    double last = 0;
    for (int i = 1; i <= 20; ++i) {
        const double t = i / 20.0, y = easeOut(t);
        EXPECT_GT(y, last) << t;
        if (i < 20) {
            EXPECT_GT(y, t) << t;
        }
        last = y;
    }
    // The curve's own point: at s = 1/2, x = 3·(1/8)·0.58 + 1/8 and y = 3/8 + 1/8.
    EXPECT_NEAR(easeOut(0.375 * 0.58 + 0.125), 0.5, 1e-6);
}

TEST(ScrollGlide, ItReachesItsTargetAfterSixteenHundredthsOfASecond) {
    ScrollGlide g;
    EXPECT_FALSE(g.running());
    g.start(100, 500, 10);
    EXPECT_TRUE(g.running());
    EXPECT_DOUBLE_EQ(g.at(10), 100);
    const double mid = g.at(10.08);
    EXPECT_GT(mid, 300);
    EXPECT_LT(mid, 500);
    EXPECT_TRUE(g.running());
    EXPECT_DOUBLE_EQ(g.at(10 + kGlideSeconds), 500);
    EXPECT_FALSE(g.running());
    EXPECT_DOUBLE_EQ(g.at(11), 500);
    // A new start replaces the glide; a stop leaves it where it aimed.
    g.start(500, 0, 20);
    EXPECT_DOUBLE_EQ(g.target(), 0);
    EXPECT_LT(g.at(20.1), 500);
    g.stop();
    EXPECT_FALSE(g.running());
}

}  // namespace kelvo::app
