// Step keys: the Step each key edits, its label, shown-key redraws, looks and accessibility; the
// roll button's icon and title placement.
#include <gtest/gtest.h>

#include "ui/step_key_model.h"

namespace step_key_model_test {

using kelvo::ui::StepKeyShown;

TEST(StepKeyModel, KeyOfBarOneShowsSeventeenAndEditsStepSixteen) {
    // Key numbers start at 1100 and a bar holds 16 Steps: (1100 - 1100) + 1 * 16 = 16. The label
    // counts from one, hence "17".
    const int step = kelvo::ui::stepKeyStep(1100, 1);
    EXPECT_EQ(step, 16);
    EXPECT_EQ(kelvo::ui::stepKeyLabel(step), "17");
    EXPECT_EQ(kelvo::ui::stepKeyLabel(kelvo::ui::stepKeyStep(1115, 1)), "32");
    // Labels are padded to two digits but never cut, so Step 0 reads "01" and Step 1023 keeps all
    // four digits.
    EXPECT_EQ(kelvo::ui::stepKeyLabel(kelvo::ui::stepKeyStep(1100, 0)), "01");
    EXPECT_EQ(kelvo::ui::stepKeyLabel(1023), "1024");
}

TEST(StepKeyModel, NotesCountSlotsWithVelocity) {
    kelvo::Step step;
    EXPECT_EQ(kelvo::ui::soundingNotes(step), 0);
    // Any velocity above zero makes a slot count, even 1, and the filled slots need not be next to
    // each other.
    step.notes[0].velocity = 100;
    step.notes[7].velocity = 1;
    EXPECT_EQ(kelvo::ui::soundingNotes(step), 2);
}

TEST(StepKeyModel, RedrawsOnlyWhenWhatItShowsChanges) {
    const StepKeyShown base{.step = 16, .notes = 2};
    kelvo::ui::StepKeyRedraw redraw;
    const auto key = kelvo::ui::shownKey(base);
    EXPECT_NE(key, 0);
    // Even the all-default state must not map to key 0.
    EXPECT_NE(kelvo::ui::shownKey(StepKeyShown{}), 0);
    ASSERT_TRUE(redraw.refresh(key));
    // refresh only answers whether a redraw is needed. drawn records what is now on screen, and
    // without it the next refresh could not answer false.
    redraw.drawn(key);
    EXPECT_FALSE(redraw.refresh(key));  // twice without a change draws once
    // Each copy differs from base in a single field, so a field missing from shownKey fails on its
    // own instead of hiding behind another.
    StepKeyShown changes[] = {base, base, base, base, base, base};
    changes[0].playingHere = true;
    changes[1].lit = true;
    changes[2].focused = true;
    changes[3].notes = 3;
    changes[4].heldOrTarget = true;
    changes[5].step = 17;
    for (const StepKeyShown& changed : changes) EXPECT_TRUE(redraw.refresh(kelvo::ui::shownKey(changed)));
    // key is the one last reported as drawn and was refused above, so it is the invalidate that
    // makes it due again.
    redraw.invalidate();
    EXPECT_TRUE(redraw.refresh(key));
}

TEST(StepKeyModel, LooksTable) {
    const auto empty = kelvo::ui::stepKeyLook({.notes = 0});
    EXPECT_DOUBLE_EQ(empty.background, 0.115);
    EXPECT_FALSE(empty.dotInk);
    EXPECT_EQ(empty.frameWidth, 0);
    const auto notes = kelvo::ui::stepKeyLook({.notes = 2, .playingHere = true});
    EXPECT_DOUBLE_EQ(notes.background, 0.16);
    EXPECT_TRUE(notes.dotInk);
    EXPECT_TRUE(notes.playhead);
    // A held key gets the brightest background and the widest frame even with no notes set. The
    // focus ring appears only on a key without a frame, so focused held and focused lit keys both
    // go without it.
    const auto held = kelvo::ui::stepKeyLook({.heldOrTarget = true, .focused = true});
    EXPECT_DOUBLE_EQ(held.background, 0.22);
    EXPECT_EQ(held.frameWidth, 1.5);
    EXPECT_FALSE(held.focusRing);
    EXPECT_EQ(kelvo::ui::stepKeyLook({.lit = true, .focused = true}).frameWidth, 1.0);
    EXPECT_FALSE(kelvo::ui::stepKeyLook({.lit = true, .focused = true}).focusRing);
    EXPECT_TRUE(kelvo::ui::stepKeyLook({.focused = true}).focusRing);
}

TEST(StepKeyModel, AccessibilityValues) {
    EXPECT_EQ(kelvo::ui::stepKeyAccessibilityValue({.notes = 1}), "1 note");
    EXPECT_EQ(kelvo::ui::stepKeyAccessibilityValue({.notes = 0}), "0 notes");
    EXPECT_EQ(kelvo::ui::stepKeyAccessibilityValue({.notes = 2, .lit = true}), "2 notes, selected");
    // Held and lit both read as "selected", which is said once and before "playing". Designated
    // initialisers must follow the struct's declaration order, so heldOrTarget stands before notes
    // here.
    EXPECT_EQ(kelvo::ui::stepKeyAccessibilityValue({.heldOrTarget = true, .notes = 2, .playingHere = true}),
              "2 notes, selected, playing");
}

TEST(RollButtonModel, IconAndTitleCentredTogether) {
    // The icon, a gap of 6 and the title are centred as one block: 14 + 6 + 30 = 50, which leaves
    // 15 on each side of 80, and the title starts at 15 + 14 + 6 = 35.
    const auto titled = kelvo::ui::rollButtonLayout(80, 28, 30, 14, true);
    EXPECT_EQ(titled.iconSide, 14);
    EXPECT_EQ(titled.iconX, 15);  // round((80 - 14 - 6 - 30) / 2)
    EXPECT_EQ(titled.iconY, 7);
    EXPECT_EQ(titled.titleX, 35);
    EXPECT_EQ(titled.titleY, 7);
    // Without a title the gap is dropped too. In a height of 20 the icon shrinks to 10 and is
    // centred alone: (28 - 10) / 2 = 9 and (20 - 10) / 2 = 5.
    const auto alone = kelvo::ui::rollButtonLayout(28, 20, 0, 0, false);
    EXPECT_EQ(alone.iconSide, 10);
    EXPECT_EQ(alone.iconX, 9);
    EXPECT_EQ(alone.iconY, 5);
}

}  // namespace step_key_model_test
