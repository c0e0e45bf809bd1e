// The knob that has the keys, the screen's inks on the parameter list's rows, and the SAMPLER
// recorder's THRESHOLD knob on a sound without Pins, in the launched app offscreen on the null
// audio device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/controller_params.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/controller_strip.h"
#include "app/kelvo_controller.h"
#include "app/panel_pins.h"
#include "app/shortcuts.h"
#include "app_window.h"
#include "engine/engine.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/registry.h"
#include "platform/audio_device.h"
#include "sound/paramlist.h"
#include "sound/pictures.h"
#include "sound/pins.h"
#include "ui/knob.h"
#include "ui/pin_control.h"
#include "ui/sound_panel_views.h"

namespace kelvo::app {
namespace knob_focus_window_test {

struct FocusRig : app_window::AppWindow {
    FocusRig() : AppWindow("tarvel-knob-focus-") { launch(1400, 900, Keys::active); }
    KelvoController::PanelLink& panel() { return app->soundPanel(); }
    ui::SoundPanelViews& views() { return *dynamic_cast<ui::SoundPanelViews*>(panel().views()); }
    Track& track() { return state().project.tracks[std::size_t(state().track)]; }
    int code(int knob) { return app->bridge().parameterCode(knob); }
    ui::Knob* knob(int k) { return dynamic_cast<ui::Knob*>(app->knobs()[std::size_t(k)].data()); }
    // The shown sound's Pins: the first `count` parameters that show as plain knobs.
    void pinPlainKnobs(int count) {
        std::vector<std::string> keys;
        for (const paramlist::Row& row : paramlist::rows(state().project, state().track))
            if (!row.key.empty() && pins::valid(track(), row.key) &&
                std::find(keys.begin(), keys.end(), row.key) == keys.end() &&
                pinOptions(state(), PinSlot{row.code, row.key, ""}).empty())
                keys.push_back(row.key);
        ASSERT_GE(int(keys.size()), count);
        pins::setKeys(track(), pins::Keys(keys.begin(), keys.begin() + count));
        app->refresh();
        ASSERT_EQ(panel().pinCount(), count);
    }
};

void knobMouse(QWidget* w, QEvent::Type type) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void doubleClick(QWidget* w) {
    knobMouse(w, QEvent::MouseButtonPress);
    knobMouse(w, QEvent::MouseButtonRelease);
    knobMouse(w, QEvent::MouseButtonDblClick);
    knobMouse(w, QEvent::MouseButtonRelease);
}

}  // namespace knob_focus_window_test

using namespace knob_focus_window_test;

TEST(KnobFocusWindow, AFocusedKnobGivesItsCodeOnlyWhileItIsTheCurrentKnob) {
    FocusRig rig;
    ASSERT_TRUE(rig.app);
    Track& t = rig.track();
    t.kind = 0;
    setSynthKind(t, SynthKind::ANALOG);
    rig.pinPlainKnobs(6);
    QWidget* pin = rig.views().pinKnob(4);
    ASSERT_TRUE(pin && pin->isVisible());
    const int pinCode = rig.code(kPinKnobFirst);
    ASSERT_GE(pinCode, 0);
    ASSERT_NE(rig.code(1), pinCode);

    // A Pin knob past the top four, current and with the keys.
    rig.app->knobTouched(kPinKnobFirst);
    pin->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), pin);
    EXPECT_EQ(rig.app->currentKnobCode(), pinCode);
    EXPECT_EQ(rig.app->focusedKnobCode(), pinCode);

    // A top knob takes the keys while the Pin stays current: it shows nothing until touched.
    QWidget* top = rig.app->knobs()[1];
    top->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), top);
    EXPECT_EQ(rig.app->focusedKnobCode(), -1);
    rig.app->knobTouched(1);
    EXPECT_EQ(rig.app->focusedKnobCode(), rig.code(1));

    // While a Draft mode opens, none.
    rig.state().modeOpening = true;
    EXPECT_EQ(rig.app->focusedKnobCode(), -1);
    rig.state().modeOpening = false;
    EXPECT_EQ(rig.app->focusedKnobCode(), rig.code(1));

    // The keys in a window the main one does not own: none.
    QWidget other;
    other.resize(100, 100);
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_EQ(rig.app->focusedKnobCode(), -1);
    QApplication::setActiveWindow(rig.app->window());
    top->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(rig.app->focusedKnobCode(), rig.code(1));

    // The velocity band chosen in the strip leaves no knob current: none.
    rig.app->roll().underRoll().chooseLane(0, 0);
    ASSERT_EQ(rig.app->currentKnobCode(), -1);
    EXPECT_EQ(rig.app->focusedKnobCode(), -1);
}

// The tick redraws the top knobs while the transport holds its place and the Pins with them
// while it plays: a value moved without a refresh still reaches its knob on the next tick.
TEST(KnobFocusWindow, TheTickRedrawsTheTopKnobsWhileStoppedAndThePinsWhilePlaying) {
    FocusRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.spin([&] { return dynamic_cast<Engine*>(rig.app->audio().engine()) != nullptr; }, 20));
    Track& t = rig.track();
    t.kind = 0;
    setSynthKind(t, SynthKind::ANALOG);
    rig.pinPlainKnobs(6);
    auto* pin = dynamic_cast<ui::Knob*>(rig.views().pinKnob(4));
    ui::Knob* top = rig.knob(0);
    ASSERT_TRUE(pin && top);
    // The value behind Pin `index`, moved to the other end of its range.
    auto nudge = [&](int index) {
        const param::Info* row = param::find(pins::keys(rig.track())[std::size_t(index)].c_str());
        ASSERT_TRUE(row && row->get && row->set);
        Project& p = rig.state().project;
        const int track = rig.state().track;
        row->set(p, track, 0, row->get(p, track, 0) >= row->max ? row->min : row->max);
    };
    double now = KelvoController::uptime();
    ASSERT_TRUE(rig.spin(
        [&] {
            rig.app->tickAt(now += 1.0 / 30);
            return rig.state().telemetry.paused && !rig.state().telemetry.playing;
        },
        10))
        << "the stopped transport holds its place";

    const QString topBefore = top->reading();
    nudge(0);
    rig.app->tickAt(now += 1.0 / 30);
    EXPECT_NE(top->reading(), topBefore) << "a top knob follows its value while stopped";

    auto* engine = dynamic_cast<Engine*>(rig.app->audio().engine());
    ASSERT_TRUE(engine);
    rig.state().playing = true;
    engine->setPlaying(true);
    ASSERT_TRUE(rig.spin(
        [&] {
            rig.app->tickAt(now += 1.0 / 30);
            return rig.state().telemetry.playing;
        },
        10));
    const QString pinBefore = pin->reading();
    const QString topPlaying = top->reading();
    nudge(4);
    nudge(0);
    rig.app->tickAt(now += 1.0 / 30);
    EXPECT_NE(pin->reading(), pinBefore) << "a Pin follows its value while playing";
    EXPECT_NE(top->reading(), topPlaying);
    rig.state().playing = false;
    engine->setPlaying(false);
}

TEST(KnobFocusWindow, TheOpenListsRowsTakeTheScreensInksWhenTheyChange) {
    FocusRig rig;
    ASSERT_TRUE(rig.app);
    rig.openFirstMelodicLoop();
    rig.app->params().openList();
    ASSERT_TRUE(rig.spin([&] { return rig.app->params().open(); }, 2));
    QCoreApplication::processEvents();
    ListViews* views = rig.app->params().views();
    ASSERT_TRUE(views);
    const Project& p = rig.state().project;
    const int track = rig.state().track;
    // A row in view whose parameter its own picture draws.
    int slot = -1, ink = 0;
    const int rows = std::min(int(views->model().knobRows.size()), views->poolSize());
    for (int s = 0; s < rows && slot < 0; ++s) {
        QWidget* row = views->rowView(s);
        const int code = rig.code(kListKnobFirst + s);
        if (!row || !row->isVisible() || code < 0) continue;
        const paramlist::Picture picture = paramlist::picture(p, track, code);
        if (!paramlist::parameterPicture(picture)) continue;
        if (const int k = paramlist::pictureInk(p, track, picture, code); k >= 1) {
            slot = s;
            ink = k;
        }
    }
    ASSERT_GE(slot, 0) << "no row in view draws its own parameter";
    auto* row = dynamic_cast<ui::Knob*>(views->rowView(slot));
    ASSERT_TRUE(row);
    const int code = rig.code(kListKnobFirst + slot);

    // In mono ink the picture lends no inks; in colour its row takes the picture's.
    rig.app->setScreenInk(1);
    rig.app->touchScreen(code);
    rig.app->pictures().focusUntil = 1e12;  // the touch holds however slow the run
    rig.app->presentScreen(true);
    EXPECT_EQ(row->ink(), 0);
    rig.app->setScreenInk(0);
    EXPECT_EQ(rig.app->screenHover().inked.page, paramlist::picture(p, track, code).page);
    EXPECT_EQ(row->ink(), ink);
    rig.app->setScreenInk(1);
    EXPECT_EQ(row->ink(), 0) << "and lets it go again";
}

TEST(KnobFocusWindow, TheRecorderOnASoundWithoutPinsShowsOneThresholdKnob) {
    // The null input stays silent: the take stays armed.
    platform::setNullDevice(
        {.rate = 48000,
         .inputChannels = 1,
         .bufferFrames = 512,
         .speed = 1,
         .input = [](float* const* out, std::uint32_t count, std::uint32_t frames, std::uint64_t) {
             for (std::uint32_t c = 0; c < count; ++c) std::fill(out[c], out[c] + frames, 0.0f);
         }});
    {
        FocusRig rig;
        ASSERT_TRUE(rig.app);
        rig.openFirstMelodicLoop();
        ControllerState& s = rig.state();
        Track& t = rig.track();
        setSynthKind(t, SynthKind::SAMPLER);
        clearSample(t);
        pins::setKeys(t, {});
        rig.app->refresh();
        ASSERT_EQ(rig.panel().pinCount(), 0);
        EXPECT_EQ(rig.panel().panelPinCount(), 0);
        ui::Knob* knob = rig.knob(0);
        ASSERT_TRUE(knob);
        EXPECT_FALSE(knob->isVisible());

        rig.panel().toggleRecording();
        ASSERT_TRUE(rig.spin([&] { return rig.panel().recording(); }, 5)) << rig.app->hintText();
        ASSERT_TRUE(rig.panel().thresholdKnob());
        ASSERT_TRUE(rig.spin([&] { return rig.panel().placed().count == 1; }, 2));
        // One cell, knob 1 in it reading the threshold.
        EXPECT_EQ(rig.panel().panelPinCount(), 1);
        EXPECT_EQ(rig.panel().placed().count, 1);
        EXPECT_EQ(rig.panel().placed().grid.rows, 1);
        EXPECT_TRUE(rig.panel().placed().hint.empty());
        EXPECT_TRUE(knob->isVisible());
        EXPECT_EQ(knob->caption().toStdString(), "THRESHOLD");
        EXPECT_EQ(knob->reading().toStdString(), "-40 dB");
        QWidget* caption = rig.app->labels().at(800);
        EXPECT_TRUE(caption->isVisible());
        EXPECT_EQ(caption->property("captionText").toString().toStdString(), "THRESHOLD");
        EXPECT_TRUE(rig.app->controlWidget(800)->isVisible());
        auto* control = dynamic_cast<ui::PinControl*>(knob);
        ASSERT_TRUE(control);
        EXPECT_TRUE(control->options().isEmpty());

        // Turned fully down it reads OFF; a double-click resets it to -40 dB and changes no song.
        const std::size_t steps = s.undoStack.size();
        rig.app->bridge().setParameter(0, 0);
        rig.app->refreshKnobs();
        EXPECT_EQ(knob->reading().toStdString(), "OFF");
        doubleClick(knob);
        EXPECT_FLOAT_EQ(rig.app->bridge().recordThreshold, -40);
        rig.app->refreshKnobs();
        EXPECT_EQ(knob->reading().toStdString(), "-40 dB");
        EXPECT_EQ(s.undoStack.size(), steps);
        // No menu, no Pin drag, never the current knob.
        EXPECT_TRUE(rig.app->knobCommands().knobMenu(0).empty());
        EXPECT_FALSE(rig.panel().pinDragBegin(0));
        rig.app->knobTouched(0);
        EXPECT_EQ(rig.app->currentKnobCode(), -1);

        // In lock mode a turn moves the threshold and writes no Lock.
        const int pattern = s.openPattern();
        ASSERT_GE(pattern, 0);
        Note n;
        n.pitch = 60;
        n.velocity = 100;
        ASSERT_TRUE(setNote(s.project, s.track, pattern, 0, 0, n));
        s.editor.state.pattern = pattern;
        s.editor.state.focus = -1;
        s.editor.state.selected.reset();
        s.editor.state.selected.set(0);
        rig.app->locks().modifiersChanged(kOptionFlag);
        ASSERT_TRUE(rig.app->locks().lockMode());
        auto before = std::make_unique<Project>(s.project);
        rig.app->bridge().setParameter(0, 0.5);
        EXPECT_FLOAT_EQ(rig.app->bridge().recordThreshold, -30);
        EXPECT_EQ(std::memcmp(before.get(), &s.project, sizeof(Project)), 0) << "no Lock";
        rig.app->refreshKnobs();
        EXPECT_EQ(knob->ring(), 0);
        rig.app->locks().modifiersChanged(0);

        // Alt+Q gives it the keys.
        rig.panel().focusPin(0);
        EXPECT_TRUE(knob->hasFocus());

        // Cancelled, the sound is back to no Pins.
        rig.panel().cancelRecording();
        EXPECT_EQ(rig.panel().panelPinCount(), 0);
        ASSERT_TRUE(rig.spin([&] { return rig.panel().placed().count == 0; }, 2));
        EXPECT_FALSE(knob->isVisible());
        EXPECT_FALSE(rig.panel().placed().hint.empty());
    }
    platform::setNullDevice({});
}

}  // namespace kelvo::app
