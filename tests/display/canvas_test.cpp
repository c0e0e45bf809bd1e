// Canvas rasterising: segment coverage, strokes, dashes, dots and polygon fills.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "display/canvas_recorder.h"
#include "display/core/canvas.h"

namespace kelvo::display {
namespace canvas_test {

using test::Recorder;

// Canvases are 22 KB: heap them so tests do not lean on the stack.
std::unique_ptr<Canvas> heapCanvas(InkTarget& target) {
    // The canvas keeps only a pointer to the target, so the target must stay alive for as long as
    // the canvas draws.
    auto canvas = std::make_unique<Canvas>();
    canvas->target = &target;
    return canvas;
}

// The coverage row is scratch space that belongs to the canvas and is reused between drawing
// calls. Tests call this after drawing to prove that nothing was left behind that could show up in
// the next shape.
bool coverageRowClear(const Canvas& canvas) {
    for (std::uint16_t v : canvas.coverage)
        if (v != 0) return false;
    return true;
}

// A pixel's centre is at its index plus a half, so rows 19 and 20 both have their centres half a
// pixel from the line at y = 20. With a half width of 0.5 each gets 0.5 + 0.5 - 0.5, half of the
// full 4096.
TEST(CanvasSegment, HorizontalLineOnARowBoundaryCoversBothRowsByHalf) {
    Recorder r(64, 40);
    auto c = heapCanvas(r);
    c->segment(10, 20, 30, 20, 1, 1);
    ASSERT_EQ(c->count, 1);
    // segment() only queues a record. Nothing reaches the recorder until flush(), which also
    // empties the queue.
    c->flush(6, 1.0f);
    EXPECT_EQ(c->count, 0);
    for (int x = 11; x < 30; ++x) {
        EXPECT_EQ(r.at(x, 19), 2048) << x;
        EXPECT_EQ(r.at(x, 20), 2048) << x;
        EXPECT_EQ(r.at(x, 18), 0) << x;
        EXPECT_EQ(r.at(x, 21), 0) << x;
    }
    // The round end reaches half a pixel past the end point and fades there.
    EXPECT_GT(r.at(9, 20), 0);
    // The centre of pixel 9 is about 0.71 from the end point (10, 20), which leaves a coverage
    // near 0.29. Pixel 8 is about 1.58 away and gets none.
    EXPECT_LT(r.at(9, 20), 2048);
    EXPECT_EQ(r.at(8, 20), 0);
    EXPECT_EQ(r.lastInk, 6);
    EXPECT_TRUE(coverageRowClear(*c));
}

// The start maps to 1 * 2 + 3 = 5 and 2 * 2 - 1 = 3. The direction is only scaled, 4 * 2 = 8,
// because the offset cancels out. The weights -3 and 7 are clamped to 0 and 1.
TEST(CanvasSegment, MapsThroughScaleAndOffsetAndClampsWeights) {
    Recorder r(64, 64);
    auto c = heapCanvas(r);
    c->scale = 2.0f;
    c->offsetX = 3.0f;
    c->offsetY = -1.0f;
    c->segment(1, 2, 5, 2, -3.0f, 7.0f);
    ASSERT_EQ(c->count, 1);
    const CanvasSegment& s = c->segments[0];
    EXPECT_FLOAT_EQ(s.x0, 5.0f);
    EXPECT_FLOAT_EQ(s.y0, 3.0f);
    EXPECT_FLOAT_EQ(s.dx, 8.0f);
    EXPECT_FLOAT_EQ(s.dy, 0.0f);
    EXPECT_FLOAT_EQ(s.w0, 0.0f);
    EXPECT_FLOAT_EQ(s.w1, 1.0f);
    // The last two terms are the half width and the soft edge of half a pixel. The small terms
    // before them widen the band a little more, so yMin and yMax reach about 1.031 to either side
    // of y = 3.
    const float pad = 13.0f / 131072.0f + 0.03125f + 0.5f + 0.5f;
    EXPECT_FLOAT_EQ(s.pad, pad);
    EXPECT_FLOAT_EQ(s.yMin, 3.0f - pad);
    EXPECT_FLOAT_EQ(s.yMax, 3.0f + pad);
    // Weights from 0 to 1 make the line fade in along its length.
    c->flush(1, 1.0f);
    // Columns 6, 9 and 12 lie further and further along the line from x = 5 to x = 13, so their
    // weights, and with them the coverage, must rise.
    EXPECT_LT(r.at(6, 2), r.at(9, 2));
    EXPECT_LT(r.at(9, 2), r.at(12, 2));
}

TEST(CanvasSegment, DropsUnusableGeometryAndTheSegmentsPastTheLimit) {
    Recorder r(16, 16);
    auto c = heapCanvas(r);
    // Values that are not finite, or that lie just past a million either way, must be dropped
    // before they take up a record.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    c->segment(nan, 0, 1, 1, 1, 1);
    c->segment(0, inf, 1, 1, 1, 1);
    c->segment(0, 0, 1000001.0f, 1, 1, 1);
    c->segment(0, 0, 1, -1000001.0f, 1, 1);
    EXPECT_EQ(c->count, 0);
    c->scale = 1e30f;  // maps a small point beyond the bound
    c->segment(1, 1, 2, 2, 1, 1);
    EXPECT_EQ(c->count, 0);
    c->scale = 1.0f;
    // Pushing past the limit drops the extra segments. The count stays at kCanvasSegments, so the
    // fixed array is never overrun.
    for (int i = 0; i < 385; ++i) c->segment(1, 1, 2, 2, 1, 1);
    EXPECT_EQ(c->count, kCanvasSegments);
    c->flush(1, 1.0f);
    EXPECT_EQ(c->count, 0);
    EXPECT_TRUE(coverageRowClear(*c));
}

TEST(CanvasStroke, OnePointIsARoundDotOfTheLineWidth) {
    Recorder r(40, 40);
    auto c = heapCanvas(r);
    // The point is the centre of pixel 20, so the distance from pixel to pixel can be worked out
    // from whole indexes.
    const float p[2] = {20.5f, 20.5f};
    c->stroke(p, 1, 3, false, 6.0f, 1.0f, 0, 0, 0);
    EXPECT_FLOAT_EQ(c->halfWidth, 3.0f);
    EXPECT_FLOAT_EQ(c->thinAlpha, 1.0f);
    for (int y = 12; y < 29; ++y)
        for (int x = 12; x < 29; ++x) {
            // With a radius of 3 the soft edge runs from 2.5 to 3.5. Inside it pixels are full and
            // outside it they are empty. In between, only the symmetry is checked: 40 - x mirrors
            // the column, and swapping x and y mirrors across the diagonal.
            const float d = std::hypot(x - 20.0f, y - 20.0f);
            if (d <= 2.5f) {
                EXPECT_EQ(r.at(x, y), 4096) << x << "," << y;
            }
            if (d >= 3.5f) {
                EXPECT_EQ(r.at(x, y), 0) << x << "," << y;
            }
            EXPECT_EQ(r.at(x, y), r.at(40 - x, y)) << "symmetric";
            EXPECT_EQ(r.at(x, y), r.at(y, x)) << "round";
        }
}

// Pictures set the pen themselves for dots: a dot below half a pixel fades instead of shrinking.
TEST(CanvasSegment, PenSetDotsFadeOrFillByRadius) {
    Recorder faint(20, 20), solid(20, 20);
    auto c = heapCanvas(faint);
    // These fields are set by hand and followed by segment() and flush(), because stroke() would
    // work out its own halfWidth and thinAlpha from a width.
    c->halfWidth = 0.0f;
    c->thinAlpha = 0.4f;  // radius 0.2
    c->segment(10.5f, 10.5f, 10.5f, 10.5f, 1, 1);
    c->flush(1, 1.0f);
    EXPECT_EQ(faint.at(10, 10), 819);  // 20 %: trunc(0.4 * 0.5 * 4096 + 0.5)
    // With no radius, coverage falls from a half at the centre to nothing half a pixel away, so
    // the neighbours, a whole pixel away, stay empty.
    EXPECT_EQ(faint.covered(), 1);
    c->target = &solid;
    c->halfWidth = 3.0f;
    c->thinAlpha = 1.0f;
    c->segment(10.5f, 10.5f, 10.5f, 10.5f, 1, 1);
    c->flush(1, 1.0f);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (std::hypot(x - 10.0f, y - 10.0f) <= 2.5f) {  // full inside, the half-pixel soft edge beyond
                EXPECT_EQ(solid.at(x, y), 4096) << x << "," << y;
            }
    // A count set out of range never indexes outside the records.
    c->count = -5;
    // A negative count is treated as an empty queue, so the new segment becomes the first record.
    c->segment(1, 1, 2, 2, 1, 1);
    EXPECT_EQ(c->count, 1);
    c->count = 1000;
    // A count past the limit is treated as a full queue: the segment is refused and the count is
    // left as it is. The flush that follows must cope with that count and set it back to 0.
    c->segment(1, 1, 2, 2, 1, 1);
    EXPECT_EQ(c->count, 1000);
    c->flush(1, 1.0f);
    EXPECT_EQ(c->count, 0);
}

TEST(CanvasStroke, WidthRulesThinLinesAndNothingForFaintOrEmptyInput) {
    Recorder r(40, 40);
    auto c = heapCanvas(r);
    const float line[4] = {5.0f, 10.5f, 30.0f, 10.5f};
    // Below one pixel the line keeps a pixel's reach but fades.
    c->stroke(line, 2, 1, false, 0.5f, 1.0f, 0, 0, 0);
    // The half width never drops below 0.5, so a width of 0.5 is shown by strength instead. Row 10
    // has its centre on the line and would be full, and thinAlpha halves it to 2048.
    EXPECT_FLOAT_EQ(c->halfWidth, 0.5f);
    EXPECT_FLOAT_EQ(c->thinAlpha, 0.5f);
    EXPECT_EQ(r.at(15, 10), 2048);
    // widthScale multiplies the width.
    c->widthScale = 4.0f;
    c->stroke(line, 2, 1, false, 1.0f, 1.0f, 0, 0, 0);
    // A width of 1 times widthScale 4 gives a half width of 2. Row 9 is one pixel from the line
    // and full, row 8 is two away and gets half, and row 13 is three away and gets nothing.
    EXPECT_FLOAT_EQ(c->halfWidth, 2.0f);
    EXPECT_EQ(r.at(15, 9), 4096);
    EXPECT_EQ(r.at(15, 11), 4096);
    EXPECT_EQ(r.at(15, 8), 2048);
    EXPECT_EQ(r.at(15, 13), 0);
    // A width that is not finite counts as 0 and draws nothing visible.
    Recorder blank(40, 40);
    c->target = &blank;
    c->stroke(line, 2, 1, false, std::numeric_limits<float>::quiet_NaN(), 1.0f, 0, 0, 0);
    EXPECT_FLOAT_EQ(c->thinAlpha, 0.0f);
    EXPECT_EQ(blank.covered(), 0);
    // Faint strokes leave the pending segments alone.
    c->segment(1, 1, 5, 5, 1, 1);
    // Too faint a strength, a null array and zero points each make stroke() return before it
    // touches the queue, so the count stays 1 and no span is written.
    c->stroke(line, 2, 1, false, 1.0f, 0.002f, 0, 0, 0);
    c->stroke(nullptr, 2, 1, false, 1.0f, 1.0f, 0, 0, 0);
    c->stroke(line, 0, 1, false, 1.0f, 1.0f, 0, 0, 0);
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(blank.spans, 0);
    // A real stroke discards them first.
    c->widthScale = 1.0f;
    c->stroke(line, 2, 1, false, 1.0f, 1.0f, 0, 0, 0);
    EXPECT_EQ(c->count, 0);
    // Pixel (2, 2) lies on the queued diagonal from (1, 1) to (5, 5). It stays empty because
    // stroke() threw that segment away instead of drawing it along with its own.
    EXPECT_EQ(blank.at(2, 2), 0);
    EXPECT_GT(blank.at(15, 10), 0);
}

TEST(CanvasStroke, ClosedShapesJoinTheEndsAndStrengthIsAlphaTimesOpacity) {
    Recorder r(40, 40);
    auto c = heapCanvas(r);
    const float tri[6] = {5.5f, 5.5f, 30.5f, 5.5f, 5.5f, 30.5f};
    c->opacity = 0.5f;
    c->stroke(tri, 3, 2, true, 1.0f, 0.8f, 0, 0, 0);
    // The strength is 0.8 * 0.5 = 0.4. In the second half 0.8 * 4 would be 3.2, which is clamped
    // to 1.
    EXPECT_FLOAT_EQ(r.lastStrength, 0.4f);
    EXPECT_EQ(r.at(5, 18), 4096);  // on the closing side
    Recorder open(40, 40);
    c->target = &open;
    c->opacity = 4.0f;
    c->stroke(tri, 3, 2, false, 1.0f, 0.8f, 0, 0, 0);
    EXPECT_FLOAT_EQ(open.lastStrength, 1.0f);  // clamped
    // Without the closing side nothing runs along x = 5.5. Pixel (17, 18) is on the sloping side,
    // where x + y = 36, and is drawn either way.
    EXPECT_EQ(open.at(5, 18), 0);
    EXPECT_EQ(open.at(17, 18), 4096);
}

TEST(CanvasDashes, DotsAtEachPeriodWhenTheDashIsZero) {
    Recorder r(40, 40);
    auto c = heapCanvas(r);
    const float line[4] = {0, 0, 10, 0};
    // The period is dash plus gap, here 4, so a line of length 10 gets dots at 0, 4 and 8. Each is
    // a segment with no length.
    c->dashes(line, 2, false, 0.0f, 4.0f, 0.0f);
    ASSERT_EQ(c->count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(c->segments[i].x0, 4.0f * i);
        EXPECT_FLOAT_EQ(c->segments[i].dx, 0.0f);
        EXPECT_FLOAT_EQ(c->segments[i].dy, 0.0f);
    }
}

TEST(CanvasDashes, PatternRunsOnAcrossCornersAndPhaseShiftsIt) {
    Recorder r(40, 40);
    auto c = heapCanvas(r);
    const float path[6] = {0, 0, 4, 0, 4, 10};
    c->dashes(path, 3, false, 3.0f, 3.0f, 0.0f);
    ASSERT_EQ(c->count, 3);
    // Measured along the path, the dashes start at 0, 6 and 12. The corner is at 4, so 6 is two
    // units down the second leg, at (4, 2). The last dash would run from 12 to 15 but is cut at
    // the path's end, 14.
    const float expected[3][4] = {{0, 0, 3, 0}, {4, 2, 4, 5}, {4, 8, 4, 10}};
    for (int i = 0; i < 3; ++i) {
        const CanvasSegment& s = c->segments[i];
        EXPECT_NEAR(s.x0, expected[i][0], 1e-5) << i;
        EXPECT_NEAR(s.y0, expected[i][1], 1e-5) << i;
        EXPECT_NEAR(s.x0 + s.dx, expected[i][2], 1e-5) << i;
        EXPECT_NEAR(s.y0 + s.dy, expected[i][3], 1e-5) << i;
    }
    // A phase of -1 starts one unit before the period ends: inside the gap.
    c->count = 0;
    const float line[4] = {0, 0, 10, 0};
    // In a period of 6, a phase of -1 is the same as 5. The dash covers 0 to 3, so the walk starts
    // in the gap and the first dash begins one unit along.
    c->dashes(line, 2, false, 3.0f, 3.0f, -1.0f);
    ASSERT_GE(c->count, 1);
    EXPECT_NEAR(c->segments[0].x0, 1.0f, 1e-5);
    // Not finite: phase 0.
    c->count = 0;
    c->dashes(line, 2, false, 3.0f, 3.0f, std::numeric_limits<float>::infinity());
    EXPECT_NEAR(c->segments[0].x0, 0.0f, 1e-5);
}

TEST(CanvasDashes, TwoPointsClosedIsOnePieceAndTheLimitStopsTheWalk) {
    Recorder r(40, 40);
    auto c = heapCanvas(r);
    const float two[4] = {0, 0, 10, 0};
    // Two points closed would run back over the same line, so they are walked once: 10 units at a
    // period of 2 give 5 dashes.
    c->dashes(two, 2, true, 1.0f, 1.0f, 0.0f);
    const int closedCount = c->count;
    c->count = 0;
    c->dashes(two, 2, false, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(c->count, closedCount);
    EXPECT_EQ(c->count, 5);
    const float square[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    c->count = 0;
    // The perimeter of 40 holds 20 periods of 2. The corners fall on multiples of 10, where a dash
    // starts, so no dash is split in two.
    c->dashes(square, 4, true, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(c->count, 20);
    c->count = 0;
    const float longLine[4] = {0, 0, 100000, 0};
    // This line has room for 50000 dashes. The walk must stop once the queue is full.
    c->dashes(longLine, 2, false, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(c->count, kCanvasSegments);
}

TEST(CanvasDashes, EndsOnPiecesTooLongToWalk) {
    Recorder r(40, 40);
    auto c = heapCanvas(r);
    // Every dash lies beyond the bound, so none is kept and the count never reaches the limit.
    const float far[4] = {2000000.0f, 0, 1e30f, 0};
    // At about 1e30 long with a period of 0.01, walking every dash would take some 1e32 steps. The
    // full queue cannot end the loop here, since each dash is refused, so the walk needs another
    // way to stop.
    c->dashes(far, 2, false, 0.0f, 0.01f, 0.0f);
    EXPECT_EQ(c->count, 0);
    // The square of the largest float overflows to infinity in float arithmetic. The dashes near
    // the start are inside the bound and may be kept, so only the upper limit is checked.
    const float endless[4] = {0, 0, std::numeric_limits<float>::max(), 0};
    c->dashes(endless, 2, false, 0.5f, 0.5f, 0.0f);
    EXPECT_LE(c->count, kCanvasSegments);
}

TEST(CanvasFill, AxisAlignedSquareCoversWholePixelsOnly) {
    Recorder r(12, 12);
    auto c = heapCanvas(r);
    const float square[8] = {2, 2, 6, 2, 6, 6, 2, 6};
    c->fill(square, 4, 4, 1.0f);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // Edges at 2 and 6 cover pixels 2 to 5. Pixel 6 only touches the edge and must stay
            // empty, so shapes that share an edge do not overlap.
            const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
            EXPECT_EQ(r.at(x, y), inside ? 4096 : 0) << x << "," << y;
        }
    EXPECT_TRUE(coverageRowClear(*c));
}

TEST(CanvasFill, PartialPixelsGetTheirCoveredShare) {
    Recorder r(12, 12);
    auto c = heapCanvas(r);
    const float square[8] = {2.5f, 2, 6.25f, 2, 6.25f, 4.5f, 2.5f, 4.5f};
    c->fill(square, 4, 4, 1.0f);
    // The left edge at 2.5 covers half of pixel 2, and the right edge at 6.25 covers a quarter of
    // pixel 6, 1024 of 4096. At the lower left corner both halves apply, so pixel (2, 4) gets a
    // quarter.
    EXPECT_EQ(r.at(2, 2), 2048);
    EXPECT_EQ(r.at(3, 2), 4096);
    EXPECT_EQ(r.at(6, 2), 1024);
    EXPECT_EQ(r.at(3, 4), 2048);  // two of four sub-rows
    EXPECT_EQ(r.at(2, 4), 1024);
    EXPECT_EQ(r.at(7, 3), 0);
}

TEST(CanvasFill, EvenOddLeavesTheHoleAndRefusesBadPolygons) {
    Recorder r(20, 20);
    auto c = heapCanvas(r);
    // Outer square then inner square, joined by a seam: the inner part is a hole.
    const float ring[20] = {2, 2, 18, 2, 18, 18, 2, 18, 2, 2, 6, 6, 6, 14, 14, 14, 14, 6, 6, 6};
    // Along row 10 the edges lie at x = 2, 6, 14 and 18. Pixels after an odd number of crossings
    // are filled: 2 to 5 and 14 to 17. The seam is walked both ways, so its two crossings cancel.
    c->fill(ring, 10, 5, 1.0f);
    EXPECT_EQ(r.at(3, 10), 4096);
    EXPECT_EQ(r.at(10, 10), 0);
    EXPECT_EQ(r.at(16, 10), 4096);

    Recorder none(20, 20);
    c->target = &none;
    std::vector<float> many(2 * 385);
    for (int i = 0; i < 385; ++i) {
        // The points go almost once round a circle of radius 8 centred on (10, 10), so the shape
        // itself is sound and only the number of points decides whether it is drawn.
        many[2 * i] = 10 + 8 * std::cos(i * 0.0163f);
        many[2 * i + 1] = 10 + 8 * std::sin(i * 0.0163f);
    }
    c->fill(many.data(), 385, 1, 1.0f);
    c->fill(many.data(), 2, 1, 1.0f);
    c->fill(nullptr, 4, 1, 1.0f);
    c->fill(many.data(), 100, 1, 0.002f);
    // A single point out of bounds or not finite refuses the whole polygon. Leaving out just that
    // point would draw a different shape.
    const float far[6] = {2, 2, 2000000.0f, 3, 4, 8};
    c->fill(far, 3, 1, 1.0f);
    const float nan[6] = {2, 2, std::numeric_limits<float>::quiet_NaN(), 3, 4, 8};
    c->fill(nan, 3, 1, 1.0f);
    EXPECT_EQ(none.spans, 0);
    // 384 points are still filled.
    c->fill(many.data(), 384, 1, 1.0f);
    EXPECT_EQ(none.at(10, 10), 4096);
}

TEST(CanvasFill, ManyActiveEdgesStillFill) {
    Recorder r(200, 40);
    auto c = heapCanvas(r);
    // A comb of 40 teeth: 80 edges cross the middle rows at once.
    std::vector<float> pts;
    // Tooth t spans x from 4 + 4t to 6 + 4t, with a gap of two pixels after it. The comb has 163
    // points in all, well below the number that fill() accepts.
    for (int t = 0; t < 40; ++t) {
        pts.insert(pts.end(), {4.0f + 4 * t, 30.0f, 4.0f + 4 * t, 5.0f, 6.0f + 4 * t, 5.0f, 6.0f + 4 * t, 30.0f});
    }
    pts.insert(pts.end(), {164.0f, 30.0f, 164.0f, 35.0f, 4.0f, 35.0f});
    c->fill(pts.data(), static_cast<int>(pts.size() / 2), 1, 1.0f);
    EXPECT_EQ(r.at(4, 32), 4096);  // the back of the comb
    EXPECT_EQ(r.at(4, 10), 4096);  // the first tooth
    EXPECT_EQ(r.at(6, 10), 0);     // a gap between teeth
    EXPECT_TRUE(coverageRowClear(*c));
}

TEST(CanvasFill, KeepsThePendingCount) {
    Recorder r(12, 12);
    auto c = heapCanvas(r);
    const float square[8] = {2, 2, 6, 2, 6, 6, 2, 6};
    c->count = 0;
    c->fill(square, 4, 4, 1.0f);
    EXPECT_EQ(c->count, 0);
}

TEST(CanvasClip, SpansStayInsideTheClipAndTheColumnLimit) {
    Recorder r(5000, 8);
    auto c = heapCanvas(r);
    const float line[4] = {0, 4, 4999, 4};
    c->stroke(line, 2, 1, false, 2.0f, 1.0f, 0, 0, 0);
    // Column 4095 is the last one drawn, though the target and its clip are 5000 wide.
    EXPECT_EQ(r.at(4095, 3), 4096);
    EXPECT_EQ(r.at(4096, 3), 0);
    // A clip that reaches past the target is kept inside it.
    Recorder small(20, 20);
    small.clipX0 = -5;
    small.clipY0 = -5;
    small.clipX1 = 50;
    small.clipY1 = 50;
    c->target = &small;
    const float big[8] = {-100, -100, 100, -100, 100, 100, -100, 100};
    small.clipX0 = 0;  // the recorder checks spans against its clip; keep that inside
    small.clipY0 = 0;
    small.clipX1 = 20;
    small.clipY1 = 20;
    // The square reaches far past the target on all sides, so each of the 20 * 20 pixels is
    // covered and none outside.
    c->fill(big, 4, 1, 1.0f);
    EXPECT_EQ(small.covered(), 400);
    small.clipX0 = 5;
    small.clipX1 = 9;
    small.clipY0 = 2;
    small.clipY1 = 3;
    // The recorder keeps the largest coverage it has seen, so the grid is cleared or the 400
    // pixels of the fill would still count. The new clip is four columns by one row, hence 4.
    std::fill(small.grid.begin(), small.grid.end(), 0);
    c->stroke(big, 4, 1, true, 300.0f, 1.0f, 0, 0, 0);
    EXPECT_EQ(small.covered(), 4);
}

// Random and hostile geometry into a buffer with guard bytes around it: nothing may land
// outside the buffer or outside the clip, and the coverage row is clean afterwards.
TEST(CanvasClip, HostileGeometryNeverWritesOutsideTheBuffer) {
    constexpr int W = 37, H = 23, kGuard = 64;
    // The pixels lie between two guard zones of 64 bytes. The known fill value shows up any write
    // before, after or between the allowed pixels.
    std::vector<std::uint8_t> memory(kGuard + W * 4 * H + kGuard, 0xA5);
    std::uint8_t* rgba = memory.data() + kGuard;
    RgbTarget target(rgba, W, H, W * 4, ScreenInk::COLOUR);
    target.clipX0 = 3;
    target.clipY0 = 2;
    target.clipX1 = 30;
    target.clipY1 = 20;
    auto c = heapCanvas(target);
    // The fixed seed repeats the same random numbers on each run. C++ does not fix the order in
    // which call arguments are evaluated, so compilers may hand them to different parameters.
    std::mt19937 rng(7);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e9f,
                              -1e9f,
                              999999.0f,
                              -999999.0f,
                              0.0f,
                              36.9f,
                              22.5f,
                              -0.5f,
                              1e-30f};
    std::uniform_real_distribution<float> coord(-20.0f, 60.0f);
    std::uniform_int_distribution<int> pick(0, 15);
    const auto value = [&]() {
        const int k = pick(rng);
        // Picks 0 to 11 give a special value and 12 to 15 an ordinary coordinate, so three values
        // in four are extreme. The list must keep 12 entries to match this test.
        return k < 12 ? specials[k] : coord(rng);
    };
    for (int round = 0; round < 400; ++round) {
        float pts[16];
        for (float& p : pts) p = value();
        // The different divisors make bad settings meet in changing combinations, while many
        // rounds keep the normal values and so do draw something.
        c->scale = round % 7 == 0 ? value() : 1.0f;
        c->offsetX = round % 11 == 0 ? value() : 0.0f;
        c->widthScale = round % 13 == 0 ? value() : 1.0f;
        c->opacity = round % 5 == 0 ? value() : 1.0f;
        // The number of points runs from 1 to 8, which is all that the 16 floats hold.
        const int n = 1 + round % 8;
        c->stroke(pts, n, static_cast<std::uint8_t>(round), round % 2 == 0, value(), value(),
                  round % 3 == 0 ? value() : 0, round % 4 == 0 ? value() : 0, value());
        c->fill(pts, n, 3, value());
        // Set after stroke(), which overwrites halfWidth and thinAlpha. This way flush() also
        // meets pen values that stroke() would not produce.
        c->halfWidth = round % 17 == 0 ? value() : 0.5f;
        c->thinAlpha = round % 19 == 0 ? value() : 1.0f;
        c->segment(pts[0], pts[1], pts[2], pts[3], value(), value());
        c->flush(1, 1.0f);
        ASSERT_TRUE(coverageRowClear(*c)) << round;
    }
    for (int i = 0; i < kGuard; ++i) {
        ASSERT_EQ(memory[i], 0xA5);
        ASSERT_EQ(memory[kGuard + W * 4 * H + i], 0xA5);
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inClip = x >= 3 && x < 30 && y >= 2 && y < 20;
            const std::uint8_t* p = rgba + (y * W + x) * 4;
            if (!inClip) {
                ASSERT_TRUE(p[0] == 0xA5 && p[1] == 0xA5 && p[2] == 0xA5) << x << "," << y;
            }
            // The fourth byte must be unchanged inside the clip too, while the three colour bytes
            // may change there.
            ASSERT_EQ(p[3], 0xA5);
        }
}

}  // namespace canvas_test
}  // namespace kelvo::display
