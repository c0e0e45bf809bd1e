// The keyboard beside the roll on screen: keys drawn lit while they sound, presses played.
#include "ui/piano_view.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <vector>

#include "sound/new_song.h"
#include "ui_fixture.h"

namespace piano_view_test {

using namespace kelvo;
using kelvo::uitest::uiMouse;

// Stands in for the app behind the keyboard. It keeps the pitches switched on, in order, and
// counts releases, while a switch-off through audition leaves no trace. Every mode query answers
// no and a chord is the pressed pitch alone, so one press should add exactly one entry to down.
struct Host : app::KeyboardHost {
    std::vector<int> down;
    int releases = 0;
    void audition(int pitch, bool on) override {
        if (on) down.push_back(pitch);
    }
    void releaseAuditionPitch(int, int) override { ++releases; }
    // No modes: the keys only sound.
    bool stepEntry() const override { return false; }
    bool chordInput() const override { return false; }
    bool writeChord() const override { return false; }
    int stepTarget() const override { return -1; }
    bool chordKey(int) override { return true; }
    std::vector<int> configuredChord(int pitch) override { return {pitch}; }
    void followOff() override {}
    void setInputPitch(int, bool) override {}
    void toggleStepPitch(int) override {}
    void holdAuditionPitch(int, int) override {}
    void finishInput() override {}
    bool pitchLit(int) const override { return false; }
    void redraw() override {}
};

// The view is built on state and host, so it is declared last: members are destroyed in reverse
// order and the view goes first. Track 1 is a pitched track; track 0 holds the drums.
struct Shown {
    Shown() {
        uitest::uiApp();
        state->resetSelection();
        makeProject(state->project);
        state->track = 1;
        view = std::make_unique<ui::PianoView>(*state, host);
        view->resize(600, 64);
        view->show();
    }
    std::unique_ptr<app::ControllerState> state = std::make_unique<app::ControllerState>();
    Host host;
    std::unique_ptr<ui::PianoView> view;
};

TEST(PianoView, APressPlaysTheKeyUnderThePointerAndLightsIt) {
    Shown s;
    // Key indexes count from the lowest key shown: index 0 is C3, which sounds as pitch 48, and
    // index 1 the black key above it, 49.
    const QPointF c3 = s.view->qaKeyPoint(0);
    EXPECT_EQ(s.view->qaLabel(0), "C3");
    EXPECT_EQ(s.view->qaKeys(0), "A");
    const QImage before = s.view->grab().toImage();
    uiMouse(s.view.get(), QEvent::MouseButtonPress, c3);
    ASSERT_EQ(s.host.down, std::vector<int>{48});
    EXPECT_TRUE(s.view->qaHeld(0));
    const QImage lit = s.view->grab().toImage();
    const QPoint spot(int(s.view->qaKeyRect(0).x() + 7), int(s.view->qaKeyRect(0).bottom() - 8));  // beside the texts
    EXPECT_NE(before.pixelColor(spot), lit.pixelColor(spot)) << "a sounding key is lit";
    uiMouse(s.view.get(), QEvent::MouseButtonRelease, c3);
    EXPECT_FALSE(s.view->noteHeld());
    EXPECT_EQ(s.host.releases, 1);

    uiMouse(s.view.get(), QEvent::MouseButtonPress, s.view->qaKeyPoint(1));
    EXPECT_EQ(s.host.down.back(), 49) << "the black key lies on top";
    uiMouse(s.view.get(), QEvent::MouseButtonRelease, s.view->qaKeyPoint(1));
}

TEST(PianoView, DrumsDrawEightPadsAndARefreshRedrawsOnlyOnChange) {
    Shown s;
    // The first grab paints the keys, so the checks below start from a drawn keyboard with nothing
    // pending.
    s.view->grab();
    EXPECT_FALSE(s.view->keyboard().needsRedraw());
    s.view->refreshKeys();
    EXPECT_FALSE(s.view->keyboard().needsRedraw());
    s.state->track = 0;  // Drums
    // No refresh ran after the track change, so needsRedraw must compare the last drawing with the
    // current state.
    EXPECT_TRUE(s.view->keyboard().needsRedraw());
    const int paints = s.view->paints();
    s.view->grab();
    EXPECT_GT(s.view->paints(), paints);
    EXPECT_EQ(s.view->qaKeys(7), "G P");
    // Pads have indexes 0 to 7, so index 8 has no area.
    EXPECT_EQ(s.view->qaKeyRect(8).width(), 0);
    uiMouse(s.view.get(), QEvent::MouseButtonPress, s.view->qaKeyPoint(3));
    EXPECT_EQ(s.host.down.back(), 3) << "a Pad plays its index";
    uiMouse(s.view.get(), QEvent::MouseButtonRelease, s.view->qaKeyPoint(3));
}

}  // namespace piano_view_test
