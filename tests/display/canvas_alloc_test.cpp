// The drawing core allocates nothing: every primitive writes straight into the caller's buffer.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/core/surface.h"
#include "support/alloc_counter.h"

namespace kelvo::display {
namespace canvas_alloc_test {

// Draws text, lines, dashes and filled shapes through a grey Surface and through one Canvas on two
// ink targets, then expects the allocation count to be zero.
TEST(CanvasAllocation, DrawingAllocatesNothing) {
    std::vector<std::uint8_t> grey(480 * 480, 0);  // 960 x 480 at two pixels a byte
    std::vector<std::uint8_t> rgba(960 * 480 * 4, 0);
    auto canvas = std::make_unique<Canvas>();
    const float wave[8] = {10, 40, 60, 20, 110, 60, 160, 40};
    const float box[8] = {200, 70, 240, 70, 240, 100, 200, 100};

    // The buffers and the Canvas come from the heap, so they are created before counting starts.
    // Moving one of them below this line would make the test fail without any drawing call
    // allocating.
    kelvo::test::AllocationScope scope;
    Surface s = screenSurface(grey.data(), 2);
    s.fill(0, 0, 480, 240, 2);
    s.line(0, 0, 479, 239, 15);
    s.circle(100, 100, 20, 12, false);
    s.fillPolygon(box, 4, 9);
    s.fitText(typeface::header, 10, 10, "HELLO WORLD", 15, 60);
    s.valueText(10, 40, "250 MS", 105, 15, 15.0f);
    s.sizedText(10, 80, "OFF", 105, 15, 26.0f);
    GrayTarget gray(s);
    RgbTarget colour(rgba.data(), 960, 480, 960 * 4, ScreenInk::MONO);
    // One Canvas serves both targets in turn. Each pass sets target, scale and widthScale again,
    // then runs solid, dashed, filled and text drawing.
    for (InkTarget* target : {static_cast<InkTarget*>(&gray), static_cast<InkTarget*>(&colour)}) {
        canvas->target = target;
        canvas->scale = 2.0f;
        canvas->widthScale = 2.0f;
        canvas->stroke(wave, 4, 1, false, 1.5f, 1.0f, 0, 0, 0);
        canvas->stroke(wave, 4, 2, true, 1.0f, 0.7f, 4, 3, 1);
        canvas->fill(box, 4, 3, 0.5f);
        canvas->text(typeface::value, "VALUE 12", 5, 1, 240, 120, 1.0f);
    }
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace canvas_alloc_test
}  // namespace kelvo::display
