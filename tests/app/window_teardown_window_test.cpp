// The window's teardown in the launched app, offscreen on the null audio device: a text field
// that still holds the keys commits its typed value when the app quits, before the final save,
// and sends nothing into a controller already going when the window goes without a quit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "app/controller_sound_panel.h"
#include "app/panel_pins.h"
#include "app/kelvo_controller.h"
#include "app_window.h"
#include "draft_window.h"
#include "files/project_file.h"
#include "model/defaults.h"
#include "model/registry.h"
#include "sound/paramlist.h"
#include "sound/pins.h"
#include "support/window_events.h"
#include "ui/controls.h"

namespace kelvo::app {
namespace window_teardown_window_test {

// The current Track's parameters that a Pin shows as a plain knob.
std::vector<std::string> plainKnobKeys(app_window::AppWindow& rig) {
    ControllerState& s = rig.state();
    const Track& t = s.project.tracks[std::size_t(s.track)];
    std::vector<std::string> keys;
    for (const paramlist::Row& row : paramlist::rows(s.project, s.track))
        if (row.code >= 1000 && pins::valid(t, row.key) && std::find(keys.begin(), keys.end(), row.key) == keys.end() &&
            pinOptions(s, PinSlot{row.code, row.key, ""}).empty())
            keys.push_back(row.key);
    return keys;
}

struct TeardownRig : app_window::AppWindow {
    TeardownRig() : AppWindow("tarvel-window-teardown-") {
        launch(1400, 900, Keys::active);
        if (app) app->window()->show();
        QCoreApplication::processEvents();
    }
    Track& track() { return state().project.tracks[std::size_t(state().track)]; }
    std::vector<std::string> plainPinKeys() { return plainKnobKeys(*this); }
    void pin(std::vector<std::string> keys, int count) {
        keys.resize(std::size_t(std::min<int>(count, int(keys.size()))));
        pins::setKeys(track(), pins::Keys(keys.begin(), keys.end()));
    }
};

}  // namespace window_teardown_window_test

using namespace window_teardown_window_test;

// A Pin's value field holds the keys with a value typed in; the sound's Pins change just before
// the window goes, so a layout then would make new fields on a controller already letting go.
struct TypedPin {
    std::vector<std::string> keys;
    int pin = -1;
    float before = 0;
    QLineEdit* field = nullptr;
};

static TypedPin typeIntoAPin(TeardownRig& rig) {
    TypedPin typed;
    Track& t = rig.track();
    t.kind = 0;
    setSynthKind(t, SynthKind::ANALOG);
    t.presetName = {};
    typed.keys = rig.plainPinKeys();
    EXPECT_GE(typed.keys.size(), 8u);
    if (typed.keys.size() < 8u) return typed;
    rig.pin(typed.keys, 6);
    rig.app->refresh();
    rig.app->layout();
    QCoreApplication::processEvents();
    // The sixth Pin, a plain knob at the bottom of its INIT range: a typed 1 moves it.
    typed.pin = 5;
    const param::Info* info = param::find(typed.keys[5].c_str());
    EXPECT_TRUE(info && info->get && info->set);
    if (!info || !info->get) return typed;
    typed.before = info->get(rig.state().project, rig.state().track, 0);
    EXPECT_FLOAT_EQ(typed.before, info->min);
    EXPECT_GE(typed.pin, 0);
    if (typed.pin < 0) return typed;
    typed.field = qobject_cast<QLineEdit*>(rig.widget(800 + pinKnobIndex(typed.pin)));
    EXPECT_TRUE(typed.field);
    if (!typed.field) return typed;
    typed.field->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(typed.field->hasFocus());
    typed.field->selectAll();
    test::typeKey(typed.field, Qt::Key_1, Qt::NoModifier, "1");
    EXPECT_EQ(typed.field->text(), "1");
    rig.pin(typed.keys, 8);
    return typed;
}

static float pinValue(const Project& project, int track, const TypedPin& typed) {
    const param::Info* info = param::find(typed.keys[std::size_t(typed.pin)].c_str());
    return info->get(project, track, 0);
}

TEST(WindowTeardownWindow, TheQuitCommitsAFocusedFieldsTypedValueBeforeItsFinalSave) {
    auto rig = std::make_unique<TeardownRig>();
    ASSERT_TRUE(rig->app);
    const TypedPin typed = typeIntoAPin(*rig);
    ASSERT_TRUE(typed.field && typed.field->hasFocus());
    EXPECT_FLOAT_EQ(pinValue(rig->state().project, rig->state().track, typed), typed.before);
    ASSERT_TRUE(rig->app->shouldTerminate());
    EXPECT_FALSE(typed.field->hasFocus());
    const float committed = pinValue(rig->state().project, rig->state().track, typed);
    EXPECT_NE(committed, typed.before);
    std::string error;
    const std::unique_ptr<Project> saved = loadProject(rig->state().recoveryPath, error);
    ASSERT_TRUE(saved) << error;
    EXPECT_FLOAT_EQ(pinValue(*saved, rig->state().track, typed), committed);
    // The window goes with nothing left to send.
    rig.reset();
}

TEST(WindowTeardownWindow, AWindowGoingWithoutAQuitDropsAFocusedFieldsTypedValue) {
    auto rig = std::make_unique<TeardownRig>();
    ASSERT_TRUE(rig->app);
    const TypedPin typed = typeIntoAPin(*rig);
    ASSERT_TRUE(typed.field && typed.field->hasFocus());
    // No quit: the controller and its window go as they stand (the sanitizers catch a layout
    // that reaches the half-gone controller).
    rig->app.reset();
    rig.reset();
}

TEST(WindowTeardownWindow, AWindowGoingWithoutAQuitDropsADraftKnobFieldsTypedValue) {
    auto rig = std::make_unique<app_window::DraftWindow>("tarvel-window-teardown-draft-");
    ASSERT_TRUE(rig->app);
    rig->app->window()->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig->openMelodicClip());
    rig->openIdea();
    ASSERT_TRUE(rig->session().active());
    rig->app->drafts().startTyping(0);
    QCoreApplication::processEvents();
    auto* field = qobject_cast<QLineEdit*>(rig->widget(3300));
    ASSERT_TRUE(field);
    field->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    field->selectAll();
    test::typeKey(field, Qt::Key_4, Qt::NoModifier, "4");
    // The sound's Pins change just before the window goes.
    std::vector<std::string> keys = plainKnobKeys(*rig);
    keys.resize(std::min<std::size_t>(keys.size(), 8));
    pins::setKeys(rig->state().project.tracks[std::size_t(rig->state().track)], pins::Keys(keys.begin(), keys.end()));
    rig->app.reset();
    rig.reset();
}

}  // namespace kelvo::app
