// The tip layer's state machine with a fake panel and the time given by the test, and where the
// bubble goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tip_logic.h"

namespace kelvo::app::shell {
namespace tip_logic_test {

// Records what the machine asks of the panel; a faded panel stays up until `settle`.
class FakePanel : public TipPanel {
public:
    bool visible() const override { return up; }
    const std::string& text() const override { return shown; }
    void show(const std::string& text, TipTarget) override {
        shown = text;
        up = true;
        calls.push_back("show " + text);
    }
    void hide(bool atOnce) override {
        shown.clear();
        calls.push_back(atOnce ? "hide now" : "fade");
        if (atOnce) up = false;
    }
    void settle() {
        if (shown.empty()) up = false;
    }
    bool up = false;
    std::string shown;
    std::vector<std::string> calls;
};

int a = 0, b = 0;
TipSighting onA() { return {&a, "Play", false}; }
TipSighting onB() { return {&b, "Stop", false}; }
TipSighting nowhere() { return {}; }

TEST(TipMachine, FirstTipWaitsHalfASecondWithoutRestartingOnMoves) {
    FakePanel panel;
    TipMachine tips(panel);
    tips.tipAt(onA(), 10.0);
    tips.tipAt(onA(), 10.3);  // moving inside the view
    EXPECT_FALSE(panel.up);
    tips.tipAt(onA(), 10.49);
    EXPECT_FALSE(panel.up);
    tips.tipAt(onA(), 10.5);
    EXPECT_EQ(panel.shown, "Play");
    // Resting on it shows it once.
    tips.tipAt(onA(), 11);
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"show Play"}));
}

TEST(TipMachine, NeighbourReplacesAtOnceAndEmptySpaceFades) {
    FakePanel panel;
    TipMachine tips(panel);
    tips.tipAt(onA(), 0);
    tips.tipAt(onA(), 0.5);
    tips.tipAt(onB(), 0.6);
    EXPECT_EQ(panel.shown, "Stop");
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"show Play", "hide now", "show Stop"}));
    tips.tipAt(nowhere(), 0.7);
    EXPECT_EQ(panel.calls.back(), "fade");
    EXPECT_DOUBLE_EQ(tips.warmUntil(), 0.7 + kTipWarmSeconds);
}

TEST(TipMachine, StaysWarmForSixTenthsOfASecondAfterATipGoes) {
    for (const auto& [back, shownAtOnce] : std::vector<std::pair<double, bool>>{{1.25, true}, {1.35, false}}) {
        FakePanel panel;
        TipMachine tips(panel);
        tips.tipAt(onA(), 0);
        tips.tipAt(onA(), 0.5);
        tips.tipAt(nowhere(), 0.7);
        panel.settle();  // the fade has finished
        tips.tipAt(onB(), back);
        EXPECT_EQ(panel.shown == "Stop", shownAtOnce) << back;
        tips.tipAt(onB(), back + 0.5);
        EXPECT_EQ(panel.shown, "Stop") << back;
    }
}

TEST(TipMachine, AClickKeepsTheTipAwayUntilThePointerLeaves) {
    FakePanel panel;
    TipMachine tips(panel);
    tips.tipAt(onA(), 0);
    tips.tipAt(onA(), 0.5);
    tips.gesture(0.6);
    panel.settle();
    EXPECT_FALSE(panel.up);
    for (double t : {0.7, 1.5, 3.0}) tips.tipAt(onA(), t);
    EXPECT_FALSE(panel.up);
    EXPECT_EQ(tips.held(), &a);
    // One poll elsewhere, then back: the tip comes back (warm, at once).
    tips.tipAt(nowhere(), 3.1);
    EXPECT_EQ(tips.held(), nullptr);
    tips.tipAt(onA(), 3.2);
    tips.tipAt(onA(), 3.7);
    EXPECT_EQ(panel.shown, "Play");
}

TEST(TipMachine, AHintThatSaysItHoldsTheView) {
    FakePanel panel;
    TipMachine tips(panel);
    TipSighting said = onA();
    said.hintSays = true;
    tips.tipAt(said, 0);
    tips.tipAt(onA(), 1);  // the hint is gone, the pointer has not left
    EXPECT_FALSE(panel.up);
    EXPECT_EQ(tips.held(), &a);
}

TEST(TipMachine, ANewHintHidesTheTipAtOnceAndHoldsItsView) {
    FakePanel panel;
    TipMachine tips(panel);
    tips.tipAt(onA(), 0);
    tips.tipAt(onA(), 0.5);
    tips.hintShown(0.8);
    EXPECT_FALSE(panel.up);
    EXPECT_EQ(panel.calls.back(), "hide now");
    tips.tipAt(onA(), 2);
    EXPECT_FALSE(panel.up);
}

TEST(TipMachine, AChangedTextIsReplacedOnTheNextPoll) {
    FakePanel panel;
    TipMachine tips(panel);
    tips.tipAt(onA(), 0);
    tips.tipAt(onA(), 0.5);
    tips.tipAt({&a, "Play from the start", false}, 0.6);
    EXPECT_EQ(panel.shown, "Play from the start");
}

TEST(TipPlacement, AboveFirstThenBelowRightLeft) {
    const Rect screen{0, 0, 1000, 800};  // y up
    const Rect anchor{400, 400, 40, 20};
    EXPECT_EQ(placeTip({100, 30}, anchor, {}, screen, {}), (Rect{370, 426, 100, 30}));
    // Against the top of the screen: below.
    const Rect high{400, 770, 40, 20};
    EXPECT_EQ(placeTip({100, 30}, high, {}, screen, {}).y, 770 - 6 - 30);
    // A hint standing above the anchor pushes the tip below.
    const Rect hint{300, 420, 300, 40};
    EXPECT_EQ(placeTip({100, 30}, anchor, {}, screen, hint).y, 400 - 6 - 30);
}

TEST(TipPlacement, LargeAnchorsPutTheTipByThePointer) {
    const Rect screen{0, 0, 1920, 1200};
    const Rect roll{0, 0, 1200, 500};
    const Rect placed = placeTip({120, 30}, roll, {600, 300}, screen, {});
    // The 16 × 28 box around the pointer reaches 8 above it.
    EXPECT_EQ(placed, (Rect{540, 314, 120, 30}));
}

TEST(TipPlacement, NothingFitsGivesAboveClampedIntoTheScreen) {
    const Rect screen{0, 0, 200, 60};
    const Rect anchor{10, 10, 180, 40};
    const Rect placed = placeTip({150, 30}, anchor, {}, screen, {});
    EXPECT_EQ(placed, (Rect{25, 22, 150, 30}));
}

TEST(TipPlacement, WordsOverlapIgnoringCaseAndLineBreaks) {
    EXPECT_TRUE(wordsOverlap("Choose a melodic track for chords", "choose a MELODIC track"));
    EXPECT_TRUE(wordsOverlap("Loop", "Loop\nplays the bar again"));
    EXPECT_TRUE(wordsOverlap("loop plays the bar", "Loop\nplays the bar"));
    EXPECT_FALSE(wordsOverlap("Saved", "Play"));
    EXPECT_FALSE(wordsOverlap("", "Play"));
}

}  // namespace tip_logic_test
}  // namespace kelvo::app::shell
