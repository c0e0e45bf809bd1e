// Hint bubbles without Qt: their sizes, where they go around an anchor and the deadline that
// fades them, with the time given by the test.
#include <gtest/gtest.h>

#include "app/hint_logic.h"

namespace kelvo::app::shell {
namespace hint_logic_test {

const Rect kBounds{8, 8, 784, 584};  // an 800 × 600 holder inset by 8

TEST(HintPlacement, SizeAndUndoButtonByKind) {
    EXPECT_EQ(hintWantedSize(100, 2), (Size{164, 22}));
    EXPECT_EQ(hintUndoRect(2, {164, 22}), (Rect{117, 3, 44, 16}));
    EXPECT_EQ(hintWantedSize(100, 1), (Size{126, 22}));
    EXPECT_EQ(hintWantedSize(99.2, 0), (Size{116, 22}));  // the text's width rounds up
    EXPECT_TRUE(hintUndoRect(0, {116, 22}).empty());
    EXPECT_TRUE(hintUndoRect(1, {126, 22}).empty());
    EXPECT_EQ(hintTextX(1), 18);
    EXPECT_EQ(hintTextX(2), 8);
}

TEST(HintPlacement, TimesByKind) {
    EXPECT_EQ(hintTime(0), 2.5);
    EXPECT_EQ(hintTime(1), 4);
    EXPECT_EQ(hintTime(2), 6);
}

TEST(HintPlacement, BesideGoesBelowThenAboveAndInsideTheOtherWay) {
    const Rect anchor{300, 200, 40, 20};
    const Rect below = placeHint({100, 22}, anchor, false, kBounds, kBounds);
    EXPECT_EQ(below, (Rect{270, 226, 100, 22}));
    const Rect above = placeHint({100, 22}, anchor, true, kBounds, kBounds);
    EXPECT_EQ(above, (Rect{270, 172, 100, 22}));
    // No room below near the bottom edge: above instead.
    const Rect low{300, 570, 40, 20};
    EXPECT_EQ(placeHint({100, 22}, low, false, kBounds, kBounds).y, 570 - 6 - 22);
}

TEST(HintPlacement, CentredPositionIsClampedIntoTheRegion) {
    const Rect nearLeft{10, 300, 20, 20};
    EXPECT_EQ(placeHint({200, 22}, nearLeft, false, kBounds, kBounds).x, 8);
    const Rect nearRight{780, 300, 10, 20};
    EXPECT_EQ(placeHint({200, 22}, nearRight, false, kBounds, kBounds).right(), 792);
}

TEST(HintPlacement, InsideTheRollThePointAtItsTopMiddleGetsTheBubbleJustBelow) {
    // The roll fills the holder's lower half; its visible part is the first region.
    const Rect roll{0, 300, 800, 300};
    const Rect first = hintFirstRegion(true, roll, nullptr, kBounds);
    EXPECT_EQ(first, (Rect{8, 304, 784, 288}));
    const Rect topMiddle{400, 300, 0, 0};
    const Rect placed = placeHint({120, 22}, topMiddle, true, first, kBounds);
    EXPECT_EQ(placed, (Rect{340, 306, 120, 22}));
}

TEST(HintPlacement, FirstRegionFallsBackToTheBounds) {
    EXPECT_EQ(hintFirstRegion(false, {0, 0, 50, 50}, nullptr, kBounds), kBounds);
    // A sliver of the anchor is empty once inset.
    EXPECT_EQ(hintFirstRegion(true, {100, 100, 6, 6}, nullptr, kBounds), kBounds);
    const Rect area{0, 0, 100, 100};
    EXPECT_EQ(hintFirstRegion(true, {50, 50, 200, 200}, &area, kBounds), (Rect{54, 54, 42, 42}));
}

TEST(HintPlacement, NothingFitsEndsBelowClampedInsideTheBounds) {
    const Rect bounds{8, 8, 184, 34};  // a 200 × 50 holder
    const Rect anchor{20, 10, 160, 30};
    const Rect placed = placeHint({150, 22}, anchor, false, bounds, bounds);
    EXPECT_EQ(placed, (Rect{25, 20, 150, 22}));
}

TEST(HintPlacement, WiderThanTheHolderIsCutToIt) {
    const Rect bounds{8, 8, 284, 184};
    const Rect placed = placeHint({500, 22}, {100, 20, 20, 20}, false, bounds, bounds);
    EXPECT_EQ(placed.width, 284);
    EXPECT_EQ(placed.x, 8);
}

TEST(HintTiming, HoverHoldsTheBubbleAndLeavingGivesItOneAndAHalfSeconds) {
    HintDeadline deadline;
    deadline.arm(10, hintTime(0));
    EXPECT_FALSE(deadline.due(12.4));
    EXPECT_TRUE(deadline.due(12.5));
    deadline.hover(11, true);
    EXPECT_FALSE(deadline.due(100));
    // Re-arming while hovered leaves it without a deadline.
    deadline.arm(20, 6);
    EXPECT_FALSE(deadline.armed());
    deadline.hover(30, false);
    EXPECT_FALSE(deadline.due(31.4));
    EXPECT_TRUE(deadline.due(31.5));
}

TEST(ShellGeometry, FlipIsItsOwnInverseAndRoundsOutward) {
    const Rect r{10, 20, 30, 40};
    EXPECT_EQ(flipped(r, 600), (Rect{10, 540, 30, 40}));
    EXPECT_EQ(flipped(flipped(r, 600), 600), r);
    EXPECT_EQ((Rect{1.5, 2.2, 3, 3}).roundedOut(), (Rect{1, 2, 4, 4}));
    EXPECT_FALSE((Rect{0, 0, 10, 10}).intersects(Rect{5, 5, 0, 0}));
    EXPECT_EQ(clampInto(-5, 10, 0, 100), 0);
    EXPECT_EQ(clampInto(95, 10, 0, 100), 90);
    EXPECT_EQ(clampInto(5, 200, 0, 100), 0);
}

}  // namespace hint_logic_test
}  // namespace kelvo::app::shell
