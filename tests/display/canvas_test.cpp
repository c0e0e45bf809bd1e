// Canvas rasterising: segment coverage, strokes, dashes, dots and polygon fills.
#include <gtest/gtest.h>

#include "display/canvas.h"

namespace kelvo::display {
namespace {

TEST(Canvas, StartsEmpty) {
  Canvas canvas;
  EXPECT_EQ(canvas.count, 0);
  EXPECT_EQ(canvas.halfWidth, 0.5f);
}

}  // namespace
}  // namespace kelvo::display
