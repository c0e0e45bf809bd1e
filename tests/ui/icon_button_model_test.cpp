// The icon button's placement, looks, count-in cue redraws and tip labels.
#include <gtest/gtest.h>

#include "ui/icon_button_model.h"

namespace icon_button_model_test {

using kelvo::ui::IconButtonState;
using kelvo::ui::IconInk;

// An inset of 0 stands for a margin of 5 on the shorter side, and any other inset shown is taken
// as given: 28 - 2 * 5 = 18, but 28 - 2 * 3 = 22. The square is then centred, so 40x24 gives side
// 24 - 10 = 14 and x = (40 - 14) / 2 = 13.
TEST(IconButtonModel, IconPlaceTable) {
    struct Case {
        double w, h, inset, x, y, side;
    } cases[] = {{28, 28, 0, 5, 5, 18}, {28, 28, 3, 3, 3, 22}, {40, 24, 0, 13, 5, 14}};
    for (const Case& c : cases) {
        const auto place = kelvo::ui::iconPlace(c.w, c.h, c.inset);
        EXPECT_DOUBLE_EQ(place.x, c.x) << c.w << "x" << c.h << " inset " << c.inset;
        EXPECT_DOUBLE_EQ(place.y, c.y);
        EXPECT_DOUBLE_EQ(place.side, c.side);
    }
}

// The levels add up from a base: pressed 0.19 or lit 0.28, plus 0.07 in an overlay and 0.16 on a
// selected row. Lit and pressed is 0.28 + 0.07, not the sum of both bases.
TEST(IconButtonModel, LooksTable) {
    struct Case {
        const char* name;
        // Designated initialisers must follow the order in which the fields are declared, so a new
        // row has to keep that order.
        IconButtonState state;
        bool hasLevel;
        double level;
        IconInk ink;
    } cases[] = {
        {"idle", {}, false, 0, IconInk::DimInk},
        {"pressed", {.pressed = true}, true, 0.19, IconInk::Ink},
        {"pressed in overlay", {.pressed = true, .insideOverlay = true}, true, 0.26, IconInk::Ink},
        {"pressed on selected", {.onSelected = true, .pressed = true}, true, 0.35, IconInk::Ink},
        {"lit", {.lit = true}, true, 0.28, IconInk::Ink},
        {"lit pressed", {.lit = true, .pressed = true}, true, 0.35, IconInk::Ink},
        {"lit in overlay", {.lit = true, .insideOverlay = true}, true, 0.35, IconInk::Ink},
        {"lit on selected", {.lit = true, .onSelected = true}, true, 0.44, IconInk::Ink},
        {"lit with active ink", {.lit = true, .hasActiveInk = true}, true, 0.28, IconInk::Active},
        {"disabled", {.enabled = false}, false, 0, IconInk::Gray},
    };
    for (const Case& c : cases) {
        const auto look = kelvo::ui::iconButtonLook(c.state);
        EXPECT_EQ(look.level.has_value(), c.hasLevel) << c.name;
        // Idle and disabled have no fill, and reading an empty optional would be undefined.
        if (c.hasLevel) {
            EXPECT_NEAR(*look.level, c.level, 1e-12) << c.name;
        }
        EXPECT_EQ(look.ink, c.ink) << c.name;
        EXPECT_TRUE(look.showsCue) << c.name;
        EXPECT_FALSE(look.inverted) << c.name;
    }
    // The gray level is checked apart from the table because it matters only with the Gray ink; a
    // selected row needs the stronger one.
    EXPECT_DOUBLE_EQ(kelvo::ui::iconButtonLook({.onSelected = true, .enabled = false}).grayLevel, 0.42);
    EXPECT_DOUBLE_EQ(kelvo::ui::iconButtonLook({.enabled = false}).grayLevel, 0.25);
}

TEST(IconButtonModel, StrongFailedIsHatchedInPanelInkWithoutCue) {
    const auto look = kelvo::ui::iconButtonLook({.lit = true, .strong = true, .failed = true});
    EXPECT_TRUE(look.inverted);
    EXPECT_TRUE(look.hatched);
    EXPECT_EQ(look.ink, IconInk::Panel);
    EXPECT_FALSE(look.showsCue);
    EXPECT_FALSE(kelvo::ui::iconButtonLook({.strong = true, .failed = true}).inverted);  // strong only when lit
}

TEST(IconButtonModel, CueRedrawsWhileItPopsIn) {
    // One record is carried through all the calls, so each result depends on the ones before it.
    kelvo::ui::RecordCue shown;
    EXPECT_TRUE(kelvo::ui::setCue(shown, 3, 10.0));
    EXPECT_TRUE(kelvo::ui::setCue(shown, 3, 10.1));
    EXPECT_FALSE(kelvo::ui::setCue(shown, 3, 10.2));
    // Setting the same number again keeps its start time. If it restarted, a caller repeating the
    // cue every frame would never see it come to rest.
    EXPECT_EQ(shown.since, 10.0);
    EXPECT_TRUE(kelvo::ui::setCue(shown, 0, 10.3));
    EXPECT_FALSE(kelvo::ui::setCue(shown, 0, 10.31));
    EXPECT_TRUE(kelvo::ui::setCue(shown, -1, 11));
    EXPECT_FALSE(kelvo::ui::setCue(shown, -1, 11.01));  // the wait icon does not animate
}

// The label is the first line without its bracketed key marks and the spaces they leave. Empty or
// overlong brackets count as plain text, and a tip with nothing left gives no label at all, not an
// empty one.
TEST(IconButtonModel, TipLabelTable) {
    struct Case {
        const char* tip;
        std::optional<std::string> label;
    } cases[] = {
        {"Play [Space]\nPlays from the Playhead.", "Play"},
        {"Loop [Ctrl+L]", "Loop"},
        {"[Z]", std::nullopt},
        {"Oct \xE2\x88\x92 [Z]\nMoves the keyboard an octave down.", "Oct \xE2\x88\x92"},
        {"", std::nullopt},
        {"A [this mark is too long] b", "A [this mark is too long] b"},
        {"[] x", "[] x"},
        {"Step [1] [2] keys", "Step keys"},
    };
    for (const Case& c : cases) EXPECT_EQ(kelvo::ui::tipLabel(c.tip), c.label) << c.tip;
}

}  // namespace icon_button_model_test
