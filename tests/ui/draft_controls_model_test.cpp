// The Draft tab button's placement and the scrub cell's texts, rectangles, bar, drag and signature.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/draft_controls_model.h"

namespace draft_controls_model_test {

using kelvo::ui::ScrubBar;
using kelvo::ui::ScrubEvent;

// Six points a character, counting UTF-8 characters.
double sixPerCharacter(const std::string& text) {
    double count = 0;
    // UTF-8 continuation bytes have 10 as their top bits and are skipped, so a three-byte ellipsis
    // counts once, as 6 points.
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return 6 * count;
}

kelvo::ui::ScrubLayout layout(double width, const std::string& caption, const std::string& value) {
    // Fixed measurers in place of real fonts make the expected widths plain arithmetic.
    return kelvo::ui::scrubLayout(width, 24, caption, value, sixPerCharacter, sixPerCharacter, {10, -3}, {8, -2});
}

TEST(DraftButtonModel, IconSizesAndCentring) {
    const auto idea = kelvo::ui::draftButtonLayout(80, 28, "sparkle", 24, 14);
    EXPECT_EQ(idea.iconSide, 15);
    // Text 24, icon 15 and gap 6 make 45, so the left edge is 17.5, rounded to 18, and the title
    // starts at 39. Without an icon the gap goes too: (80 - 24) / 2 = 28.
    EXPECT_EQ(idea.iconX, std::round((80 - (24 + 15 + 6)) / 2.0));
    EXPECT_EQ(idea.titleX, idea.iconX + 21);
    EXPECT_EQ(kelvo::ui::draftButtonLayout(80, 28, "microphone", 24, 14).iconSide, 13);
    const auto bare = kelvo::ui::draftButtonLayout(80, 28, "", 24, 14);
    EXPECT_EQ(bare.iconSide, 0);
    EXPECT_EQ(bare.titleX, 28);
}

TEST(ScrubModel, LongCaptionShortensToThreeLetters) {
    // Margins of 6 leave 68 points. Even with DEN the sum is 18 + 5 + 48 = 71, so the value keeps
    // its whole text but its rectangle gets the 45 points left.
    const auto cell = layout(80, "DENSE", "12345678");  // 48 + 30 + 5 > 68
    EXPECT_EQ(cell.shownCaption, "DEN");
    EXPECT_EQ(cell.shownValue, "12345678");
    EXPECT_EQ(cell.valueRect.width, 68 - 18 - 5);  // the rest is truncated by the drawing
    EXPECT_EQ(cell.valueRect.x, 80 - 6 - 45);
    EXPECT_EQ(cell.valueRect.y, 6);
    EXPECT_EQ(cell.captionRect.x, 6);
    EXPECT_EQ(cell.captionRect.width, 18);
    EXPECT_EQ(cell.barRect.y, 18);
    const auto roomy = layout(200, "DENSE", "12345678");
    EXPECT_EQ(roomy.shownCaption, "DENSE");
}

TEST(ScrubModel, ValueCutBeforeTheDashOrWholeWithoutOne) {
    // The literal is split because a hex escape takes in the hex digits that follow it, and the D
    // of Dorian is one. The cut falls at the dash, not where the room ends, so the result still
    // measures 48 against 45 points.
    const auto dashed = layout(80, "KEY",
                               "C minor\xE2\x80\x93"
                               "Dorian");
    EXPECT_EQ(dashed.shownValue, "C minor\xE2\x80\xA6");
    const auto whole = layout(80, "KEY", "abcdefghijklmn");
    EXPECT_EQ(whole.shownValue, "abcdefghijklmn");
    EXPECT_EQ(whole.valueRect.width, 68 - 18 - 5);  // truncated by the drawing
    const auto disabled = layout(80, "KEY", "");
    EXPECT_EQ(disabled.valueRect.width, 0);
    EXPECT_EQ(disabled.captionRect.width, 18);
}

TEST(ScrubModel, BarSpans) {
    const kelvo::ui::ControlRect bar{5, 18, 70, 2};
    // A mark is centred on its value: 5 + 0.5 * 70 = 40. A span takes its ends in either order, so
    // 0.6 and 0.2 start at 5 + 14 and run for 28.
    const auto mark = kelvo::ui::scrubBarSpan({true, true, 0.5, 0.5}, bar);
    ASSERT_TRUE(mark);
    EXPECT_DOUBLE_EQ(mark->width, 3);
    EXPECT_DOUBLE_EQ(mark->x + 1.5, 40);
    const auto span = kelvo::ui::scrubBarSpan({true, false, 0.6, 0.2}, bar);
    EXPECT_DOUBLE_EQ(span->x, 5 + 14);
    EXPECT_DOUBLE_EQ(span->width, 28);
    // Centred on 75 the mark would end at 76.5, so it is moved left to end at 75.
    EXPECT_DOUBLE_EQ(kelvo::ui::scrubBarSpan({true, true, 1, 1}, bar)->x, 72);  // kept inside
    EXPECT_DOUBLE_EQ(kelvo::ui::scrubBarSpan({true, false, 0.3, 0.3}, bar)->width, 1);
    EXPECT_FALSE(kelvo::ui::scrubBarSpan({}, bar));
}

TEST(ScrubModel, DragBeginsAtThreePointsAndDoubleClickResets) {
    kelvo::ui::ScrubGesture gesture;
    EXPECT_TRUE(gesture.press(10, 1).empty());
    EXPECT_TRUE(gesture.drag(12).empty());
    // The move that reaches the threshold gives both events, so its 3 points already count as a
    // drag.
    EXPECT_EQ(gesture.drag(13), (std::vector<ScrubEvent>{ScrubEvent::Begin, ScrubEvent::Drag}));
    EXPECT_EQ(gesture.offset(), 3);
    EXPECT_EQ(gesture.drag(11), (std::vector<ScrubEvent>{ScrubEvent::Drag}));
    EXPECT_EQ(gesture.offset(), 1);
    EXPECT_EQ(gesture.release(), (std::vector<ScrubEvent>{ScrubEvent::End}));
    EXPECT_TRUE(gesture.press(10, 1).empty());
    EXPECT_TRUE(gesture.release().empty());  // a plain click
    // The reset comes on the press and leaves no drag armed: moving 30 points away starts nothing,
    // and the release sends no End without a Begin.
    EXPECT_EQ(gesture.press(10, 2), (std::vector<ScrubEvent>{ScrubEvent::Reset}));
    EXPECT_TRUE(gesture.drag(40).empty());
    EXPECT_TRUE(gesture.release().empty());
}

TEST(ScrubModel, DraftKnobTravel) {
    // 150 points move the knob by 0.5, or by 0.075 when the last argument is true. Dragging by
    // -300 would take 0.1 below zero and is held at 0.
    EXPECT_DOUBLE_EQ(kelvo::ui::draftKnobPosition(0.5, 150, false), 1.0);
    EXPECT_DOUBLE_EQ(kelvo::ui::draftKnobPosition(0.5, 150, true), 0.575);
    EXPECT_DOUBLE_EQ(kelvo::ui::draftKnobPosition(0.1, -300, false), 0.0);
}

TEST(ScrubModel, SignatureChangesWithWhatIsDrawn) {
    const ScrubBar bar{true, false, 0.2, 0.6};
    const auto base = kelvo::ui::scrubSignature("12", "KEY", true, false, false, false, bar, 80, 24);
    EXPECT_EQ(base, kelvo::ui::scrubSignature("12", "KEY", true, false, false, false, bar, 80, 24));
    // Inputs change one at a time from here. A signature that left one out would read as unchanged
    // while the drawing differs.
    EXPECT_NE(base, kelvo::ui::scrubSignature("13", "KEY", true, false, false, false, bar, 80, 24));
    EXPECT_NE(base, kelvo::ui::scrubSignature("12", "KEY", true, false, true, false, bar, 80, 24));
    EXPECT_NE(base,
              kelvo::ui::scrubSignature("12", "KEY", true, false, false, false, {true, false, 0.2, 0.61}, 80, 24));
    EXPECT_NE(base, kelvo::ui::scrubSignature("12", "KEY", true, false, false, false, bar, 81, 24));
}

}  // namespace draft_controls_model_test
