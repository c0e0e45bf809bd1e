// The screen's pointer: grips drag by the pointer's movement (Shift a fifth as far) inside one
// undo step; hover lingers half a second; a touched knob holds its picture 1.5 s.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/screen_pointer.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace screen_pointer_test {

// Drives the grips, the hover and the choice of picture with no window. A press asks the host
// which grip lies under the pointer, a drag turns the change in the host's reading into a value
// handed back through applyCode, and the release closes the edit. Time is an argument of the hover
// and picture calls, so the tests set the clock themselves. ScreenPictures chooses the code to
// show, then reports fades and ink changes against what ScreenHover remembers of the last picture.
constexpr int kMelodic = 1;

// A handle strip: the grip under x < 100 is handle 2; the reading is x / 100.
struct Host : GripHost {
    ControllerState* state = nullptr;
    std::vector<float> applied, thresholds;
    std::vector<int> shown, touched;
    int presses = 0;
    int grip = 2;
    int gripAt(float x, float) const override { return x < 100 ? grip : 0; }
    // The threshold reads in dB, so x = 50 gives −40; a knob's reading runs from 0 to 1 over 100
    // pixels.
    float gripReading(int g, float x, float) const override { return g == kThresholdGrip ? x - 90 : x / 100; }
    void setRecordThreshold(float dB) override { thresholds.push_back(dB); }
    void takePress() override { ++presses; }
    void showGripCode(int code) override { shown.push_back(code); }
    void touchScreen(int code) override { touched.push_back(code); }
    void applyCode(int code, float value) override {
        applied.push_back(value);
        // Code 61 lands in engineParams[1], the parameter that Rig starts at 0.5.
        state->project.tracks[kMelodic].engineParams[std::size_t(code - 60)] = value;
        state->changed();
    }
};

struct Rig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    Host host;
    // Built from the state and the host, so it has to stay declared after both: members are
    // initialised in declaration order.
    ScreenGrips grips{*state, host};
    Rig() {
        state->resetSelection();
        makeProject(state->project);
        state->track = kMelodic;
        state->project.tracks[kMelodic].engineParams[1] = 0.5f;
        host.state = state.get();
    }
    // Puts the parameter back to 0.5 first, so that successive drags start alike, and returns the
    // net change.
    float drag(float from, float to, bool fine) {
        state->project.tracks[kMelodic].engineParams[1] = 0.5f;
        EXPECT_TRUE(grips.screenDown(from, 0));
        grips.screenDragged(to, 0, fine);
        grips.screenUp();
        return state->project.tracks[kMelodic].engineParams[1] - 0.5f;
    }
};

TEST(ScreenGrips, AShiftDragMovesAFifthAsFarAndTheWholeDragIsOneStep) {
    Rig r;
    const float plain = r.drag(20, 40, false);
    const float fine = r.drag(20, 40, true);
    // The reading goes from 0.2 to 0.4, a change of 0.2; a fifth of that is 0.04.
    EXPECT_NEAR(plain, 0.2f, 1e-6);
    EXPECT_NEAR(fine, 0.04f, 1e-6);
    EXPECT_EQ(r.state->undoStack.size(), 2u) << "one undo step per drag";
    EXPECT_FALSE(r.state->gesture);
    EXPECT_EQ(r.host.shown, (std::vector<int>{61, 61}));
    EXPECT_EQ(r.host.touched, (std::vector<int>{61, 61}));
}

TEST(ScreenGrips, TheAppliedValueIsClampedWhileTheDragKeepsItsRunPastTheEnd) {
    Rig r;
    ASSERT_TRUE(r.grips.screenDown(10, 0));
    r.grips.screenDragged(90, 0, false);  // 0.5 + 0.8
    // gripValue is the unclamped sum, and only the applied value stops at 1. Were the sum clamped
    // too, the way back to x = 70 would already apply 0.8; instead 0.8 comes at x = 40, from 0.5 +
    // 0.3.
    EXPECT_NEAR(r.grips.gripValue(), 1.3, 1e-6);
    EXPECT_EQ(r.host.applied.back(), 1.0f);
    r.grips.screenDragged(70, 0, false);  // back by 0.2: still past the end
    EXPECT_NEAR(r.grips.gripValue(), 1.1, 1e-6);
    EXPECT_EQ(r.host.applied.back(), 1.0f);
    r.grips.screenDragged(40, 0, false);
    EXPECT_NEAR(r.host.applied.back(), 0.8f, 1e-6);
    r.grips.screenUp();
}

TEST(ScreenGrips, NoHandleLeavesThePressToTheScreenAndAClosedEditEndsTheGrab) {
    Rig r;
    EXPECT_FALSE(r.grips.screenDown(150, 0));
    EXPECT_EQ(r.host.presses, 0);
    EXPECT_FALSE(r.state->gesture);

    ASSERT_TRUE(r.grips.screenDown(10, 0));
    // The grips learn of this only at the next drag, which drops the grip and applies nothing.
    r.state->endEdit();  // closed elsewhere
    r.grips.screenDragged(60, 0, false);
    EXPECT_EQ(r.grips.grip(), 0);
    EXPECT_TRUE(r.host.applied.empty());
}

TEST(ScreenGrips, TheThresholdChangesAtOnceWithoutAnUndoStep) {
    Rig r;
    r.host.grip = kThresholdGrip;
    ASSERT_TRUE(r.grips.screenDown(50, 0));
    r.grips.screenDragged(60, 0, true);
    r.grips.screenUp();
    // The press itself already sets a value, 50 − 90 = −40. The drag then takes the pointer's own
    // reading, 60 − 90 = −30, although Shift is held: the fifth does not apply to the threshold.
    EXPECT_EQ(r.host.thresholds, (std::vector<float>{-40, -30}));
    EXPECT_FALSE(r.state->gesture);
    EXPECT_TRUE(r.state->undoStack.empty());
}

TEST(ScreenHover, ALeftParameterLingersHalfASecondAndAnotherSwitchesAtOnce) {
    ScreenHover h;
    // The result says whether the shown code changed, so repeating the same parameter gives false.
    EXPECT_TRUE(h.hoverParameter(1004, 10.0, true));
    EXPECT_EQ(h.shown, 1004);
    EXPECT_FALSE(h.hoverParameter(1004, 10.1, true));
    EXPECT_FALSE(h.hoverParameter(-1, 10.2, true)) << "lingers";
    // Off the parameter since the call at 10.2: 0.4 s have passed here, and 0.51 s at 10.71, when
    // it is let go.
    EXPECT_FALSE(h.hoverParameter(-1, 10.6, true));
    EXPECT_EQ(h.shown, 1004);
    EXPECT_TRUE(h.hoverParameter(-1, 10.71, true));
    EXPECT_EQ(h.shown, -1);
    EXPECT_TRUE(h.hoverParameter(1004, 11, true));
    EXPECT_FALSE(h.hoverParameter(-1, 11.1, true));
    EXPECT_TRUE(h.hoverParameter(1010, 11.2, true)) << "straight to another parameter";
    EXPECT_EQ(h.shown, 1010);
    EXPECT_TRUE(h.hoverParameter(1010, 11.3, false)) << "a Draft mode opening lets go";
    EXPECT_EQ(h.shown, -1);
    // Nothing is shown any more and none is accepted, so nothing changes.
    EXPECT_FALSE(h.hoverParameter(1010, 11.4, false));
}

TEST(ScreenPictures, ATouchedKnobHoldsThePicture1point5sOrForItsWholeDrag) {
    auto state = std::make_unique<ControllerState>();
    ScreenPictures p;
    p.touchScreen(1004, 100, false);
    // After the state and the time come the current knob's code, the hovered one and the focused
    // one, with −1 for none. The touch at 100 outranks the hover until 101.5.
    EXPECT_EQ(p.screenCode(*state, 101.4, -1, 1010, -1), 1004);
    EXPECT_EQ(p.screenCode(*state, 101.6, -1, 1010, -1), 1010) << "then the hovered parameter";
    EXPECT_EQ(p.screenCode(*state, 101.6, -1, -1, 1020), 1020) << "then the focused knob";
    state->gesture = true;
    EXPECT_EQ(p.screenCode(*state, 130, 1004, -1, -1), 1004) << "the current knob's drag holds it";
    state->gesture = false;
    state->modeOpening = true;
    // The refused touch must leave the earlier code and its time alone; otherwise the check at 101
    // would not still find 1004.
    p.touchScreen(1030, 200, true);
    EXPECT_EQ(p.focusCode, 1004) << "no new touch while a Draft mode opens";
    EXPECT_EQ(p.screenCode(*state, 101, -1, 1010, 1020), 1004) << "a touch made before still holds";
    // The touch has run out, and while the mode opens neither the hovered nor the focused code
    // takes its place.
    EXPECT_EQ(p.screenCode(*state, 102, -1, 1010, 1020), -1);
}

TEST(ScreenPictures, BusesShowTheirFxPageAndTheReturnToThePageFades) {
    auto state = std::make_unique<ControllerState>();
    makeProject(state->project);
    ScreenPictures p;
    state->bus = 2;
    // A selected bus wins over the parameter code: 1004 is passed, yet the bus number comes back
    // as the variant.
    const paramlist::Picture master = p.screenPicture(*state, 1004);
    EXPECT_EQ(master.page, 4);
    EXPECT_EQ(master.variant, 2);
    state->bus = -1;
    EXPECT_EQ(p.screenPicture(*state, -1), paramlist::Picture{});

    ScreenHover h;
    const paramlist::Picture env{1, 0}, page{};
    ASSERT_TRUE(paramlist::parameterPicture(env));
    // contentChanged answers true only where a fade is due, so a move to a parameter picture gives
    // false although the picture did change.
    EXPECT_FALSE(p.contentChanged(h, env, 0)) << "to a picture: immediate";
    EXPECT_TRUE(p.inksChanged(h, env, 0, kMelodic, false));
    EXPECT_FALSE(p.inksChanged(h, env, 0, kMelodic, false)) << "knobs recolour once per change";
    EXPECT_TRUE(p.contentChanged(h, page, 0)) << "back to the page: a fade";
    EXPECT_EQ(h.fades, 1);
    EXPECT_TRUE(p.inksChanged(h, page, 0, kMelodic, false));
    EXPECT_EQ(h.inks, -1);
    EXPECT_FALSE(p.contentChanged(h, env, 0));
    // Mono silences only the ink change; contentChanged keeps its own track of the picture, so the
    // next return still fades.
    EXPECT_FALSE(p.inksChanged(h, env, 0, kMelodic, true)) << "mono ink: no inks";
    EXPECT_TRUE(p.contentChanged(h, page, 0)) << "the fade still happens in mono";
}

TEST(ScreenPictures, AParametersPictureMarksItsElementAndTheInksOfTheKnobsInView) {
    auto state = std::make_unique<ControllerState>();
    makeProject(state->project);
    state->track = kMelodic;
    const paramlist::Picture env{1, 0};
    // The index into these four codes is both the knob number and its bit in the colour mask.
    const std::array<std::int32_t, 4> codes = paramlist::pictureCodes(state->project, kMelodic, env);
    ASSERT_GE(codes[1], 0);
    ASSERT_GE(codes[2], 0);
    struct Case {
        paramlist::Picture picture;
        int code;
        bool listOpen;
        std::vector<int> visible;
        int focused, mask;
    };
    for (const Case& c : {
             // The shown code's element; the knobs in view lend their inks, the others none.
             Case{env, codes[2], false, {codes[1], codes[2], -1}, 2, 0b0110},
             Case{env, codes[1], false, {}, 1, 0},
             // A code the picture does not draw marks no element.
             Case{env, -1, false, {codes[2]}, -1, 0b0100},
             // The open list shows every ink.
             Case{env, codes[2], true, {}, 2, 15},
             // The SOUND page is no parameter picture: nothing marked, every ink.
             Case{paramlist::Picture{}, codes[2], false, {codes[1]}, -1, 15},
         }) {
        const PictureMarks m = ScreenPictures::pictureMarks(*state, c.picture, c.code, c.listOpen, c.visible);
        EXPECT_EQ(m.focusedKnob, c.focused) << c.code << " list " << c.listOpen;
        EXPECT_EQ(m.colourMask, c.mask) << c.code << " list " << c.listOpen;
    }
}

}  // namespace screen_pointer_test
}  // namespace kelvo::app
