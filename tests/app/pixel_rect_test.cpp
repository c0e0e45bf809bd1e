// Layout rectangles in points as widget frames: every edge rounds on its own, so cells that meet
// in points meet in pixels, with no gap or overlap between them.
#include <gtest/gtest.h>

#include <QRect>

#include "app/pixel_rect.h"

namespace kelvo::app {

TEST(PixelRect, EachEdgeRoundsToTheNearestPointSoNeighboursMeet) {
    const struct {
        shell::Rect r;
        QRect want;
    } cases[] = {
        {{0, 0, 10, 20}, QRect(0, 0, 10, 20)},
        // 0.5 goes away from zero: a 4.4-wide cell at 0.5 spans 1..5.
        {{0.5, 1.5, 4.4, 2.4}, QRect(1, 2, 4, 2)},
        {{10.4, 0, 10.2, 1}, QRect(10, 0, 11, 1)},
        {{-2.5, -0.4, 2, 1}, QRect(-3, 0, 2, 1)},
    };
    for (const auto& c : cases) EXPECT_EQ(pixelRect(c.r), c.want) << c.r.x << "," << c.r.y;

    // Five cells and their 6-point gaps across 283 points: a cell with its gap ends in pixels
    // exactly where the next cell starts, whatever fractions the points carry.
    const double cell = (283 - 6 * 4) / 5.0;
    for (int i = 0; i + 1 < 5; ++i) {
        const QRect withGap = pixelRect((cell + 6) * i, 0, cell + 6, 10);
        const QRect next = pixelRect((cell + 6) * (i + 1), 0, cell, 10);
        EXPECT_EQ(withGap.x() + withGap.width(), next.x()) << i;
    }
}

}  // namespace kelvo::app
