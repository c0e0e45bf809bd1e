// The count-in cue's pop-in, the record control's states, segments and the sound button's layout.
#include <gtest/gtest.h>

#include "ui/record_buttons_model.h"

namespace record_buttons_model_test {

// The pop eases out from scale 1.6 and alpha 0.25 to 1 and 1. Halfway in time the scale is already
// 1.6 - 0.525 = 1.075, so most of the change falls in the first half.
TEST(RecordButtonModel, CuePopsInOverFifteenHundredths) {
    const auto start = kelvo::ui::cuePop(0, false);
    EXPECT_DOUBLE_EQ(start.alpha, 0.25);
    EXPECT_DOUBLE_EQ(start.scale, 1.6);
    const auto done = kelvo::ui::cuePop(0.15, false);
    EXPECT_DOUBLE_EQ(done.alpha, 1);
    EXPECT_DOUBLE_EQ(done.scale, 1);
    const auto half = kelvo::ui::cuePop(0.075, false);  // e = 1 - 0.5³
    EXPECT_DOUBLE_EQ(half.scale, 1.6 - 0.6 * 0.875);
    const auto reduced = kelvo::ui::cuePop(0, true);  // at once, full size and colour
    EXPECT_DOUBLE_EQ(reduced.alpha, 1);
    EXPECT_DOUBLE_EQ(reduced.scale, 1);
}

TEST(RecordButtonModel, MarkFillAndAccessibility) {
    using kelvo::ui::RecordMark;
    // The arguments are recording, armed and the cue. The cue shows only while armed and not
    // recording, and only when it isn't 0; -1 is the wait without a number.
    EXPECT_EQ(kelvo::ui::recordMark(false, true, -1), RecordMark::Cue);
    EXPECT_EQ(kelvo::ui::recordMark(false, true, 3), RecordMark::Cue);
    EXPECT_EQ(kelvo::ui::recordMark(false, true, 0), RecordMark::Dot);
    EXPECT_EQ(kelvo::ui::recordMark(true, true, 2), RecordMark::Dot);
    EXPECT_EQ(kelvo::ui::recordMark(false, false, 2), RecordMark::Dot);
    // The second flag adds 0.07 whether or not the control is recording: 0.28 to 0.35 and 0.12 to
    // 0.19.
    EXPECT_DOUBLE_EQ(kelvo::ui::recordFillLevel(true, true), 0.35);
    EXPECT_DOUBLE_EQ(kelvo::ui::recordFillLevel(true, false), 0.28);
    EXPECT_DOUBLE_EQ(kelvo::ui::recordFillLevel(false, true), 0.19);
    EXPECT_DOUBLE_EQ(kelvo::ui::recordFillLevel(false, false), 0.12);
    EXPECT_EQ(kelvo::ui::recordAccessibilityValue(true, true, 2), "recording");
    EXPECT_EQ(kelvo::ui::recordAccessibilityValue(false, false, 0), "off");
    EXPECT_EQ(kelvo::ui::recordAccessibilityValue(false, true, -1), "armed");
    EXPECT_EQ(kelvo::ui::recordAccessibilityValue(false, true, 3), "armed, starts in 3");
}

TEST(SegmentButtonModel, FillsAndSeparators) {
    // The first flag lifts the base from 0.12 to 0.28, and each of the other two adds 0.07, so all
    // three give 0.28 + 0.14 = 0.42. A tolerance is used because such a sum can miss the literal
    // by a rounding step.
    EXPECT_NEAR(kelvo::ui::segmentFillLevel(true, true, true), 0.42, 1e-12);
    EXPECT_DOUBLE_EQ(kelvo::ui::segmentFillLevel(true, false, false), 0.28);
    EXPECT_DOUBLE_EQ(kelvo::ui::segmentFillLevel(false, true, true), 0.26);
    EXPECT_DOUBLE_EQ(kelvo::ui::segmentFillLevel(false, true, false), 0.19);
    EXPECT_DOUBLE_EQ(kelvo::ui::segmentFillLevel(false, false, true), 0.19);
    EXPECT_DOUBLE_EQ(kelvo::ui::segmentFillLevel(false, false, false), 0.12);
    // Three joined segments, the middle one lit: no separator on either side of it.
    EXPECT_FALSE(kelvo::ui::segmentSeparator(false, true, true));  // left segment, towards the middle
    EXPECT_FALSE(kelvo::ui::segmentSeparator(true, true, false));  // the middle itself
    // The arguments are this segment lit, a neighbour there, and that neighbour lit. A line needs
    // a neighbour and both sides unlit.
    EXPECT_TRUE(kelvo::ui::segmentSeparator(false, true, false));
    EXPECT_FALSE(kelvo::ui::segmentSeparator(false, false, false));
}

TEST(SoundButtonModel, LayoutAndLabel) {
    const auto wide = kelvo::ui::soundButtonLayout(200, false, true, 150, true, 40);
    // Worked from the right: the chevron is at 200 - 13, the dot at 200 - 25 - 6 = 169, and the
    // detail ends 10 before the dot, at 159. The detail asks for 150 but gets 0.45 * 200 = 90, so
    // it starts at 69. The title is left with 42, enough for its own 40.
    EXPECT_EQ(wide.chevronX, 187);
    EXPECT_EQ(wide.suggestDotX, 169);
    EXPECT_DOUBLE_EQ(wide.detailWidth, 90);  // at most 0.45 of the width
    EXPECT_DOUBLE_EQ(wide.detailX, 159 - 90);
    EXPECT_DOUBLE_EQ(wide.titleWidth, 159 - 100 - 8 - 9);
    EXPECT_EQ(wide.modifiedDotX, 52);
    const auto plain = kelvo::ui::soundButtonLayout(120, true, false, 0, false, 30);
    EXPECT_FALSE(plain.chevronX);
    EXPECT_FALSE(plain.modifiedDotX);
    // The 25 points at the right stay reserved even though a plain button has no chevron.
    EXPECT_DOUBLE_EQ(plain.titleWidth, 120 - 25 - 8);
    // The parts keep a fixed order, and an empty detail adds no trailing comma.
    EXPECT_EQ(kelvo::ui::soundAccessibilityLabel("Bass", true, true, "FM"),
              "Bass, modified, sounds suggested for the take, FM");
    EXPECT_EQ(kelvo::ui::soundAccessibilityLabel("Bass", false, false, ""), "Bass");
}

}  // namespace record_buttons_model_test
