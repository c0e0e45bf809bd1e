// The Inspector's window over a real song: a slider drag is one undo step, a rejected change
// leaves none and is reported.
#include "ui/inspector_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/registry.h"
#include "sound/new_song.h"
#include "ui_fixture.h"

namespace inspector_window_test {

using namespace kelvo;
using namespace kelvo::app::inspector_tag;

// Keeps the error titles and track kinds for the tests to look at. The window is linked in only
// after it has been built, so refresh has to cope with a null pointer until then.
struct Host : app::InspectorHost {
    std::vector<std::string> errors;
    std::vector<int> kinds;
    ui::InspectorWindow* window = nullptr;
    void setSelectedTrackKind(int kind) override { kinds.push_back(kind); }
    void showError(const std::string& title, const std::string&) override { errors.push_back(title); }
    void refresh() override {
        if (window) window->refreshInspector();
    }
};

// Member order matters: the inspector is built on the state and the host, so both come before it,
// and the window comes last so that it is destroyed first.
struct Shown {
    Shown() {
        // The application object has to exist before any widget, which is why the window is
        // created in this body and not in its member initialiser.
        uitest::uiApp();
        state->resetSelection();
        makeProject(state->project);
        state->track = 1;
        state->openClip = {1, 0};
        window = std::make_unique<ui::InspectorWindow>(inspector);
        host.window = window.get();
        window->show();
        window->refreshInspector();
    }
    // Turns a parameter key into its place in the registry, which is also its row offset from
    // kFirstRow. An unknown key gives row 0.
    static int rowOf(const char* key) {
        for (int i = 0; i < param::count(); ++i)
            if (std::strcmp(param::info(i).key, key) == 0) return i;
        return 0;
    }
    std::unique_ptr<app::ControllerState> state = std::make_unique<app::ControllerState>();
    Host host;
    app::Inspector inspector{*state, host};
    std::unique_ptr<ui::InspectorWindow> window;
};

TEST(InspectorWindow, DraggingASliderIsOneUndoStep) {
    Shown s;
    const int tag = kFirstRow + Shown::rowOf("engine1");
    auto* slider = qobject_cast<QSlider*>(s.window->control(tag));
    ASSERT_NE(slider, nullptr);
    // Pressing the slider opens the gesture and releasing it closes it. The three values between
    // them share one undo entry, where separate changes would each leave their own.
    slider->setSliderDown(true);
    slider->setValue(200);
    slider->setValue(500);
    slider->setValue(700);
    EXPECT_TRUE(s.state->gesture);
    slider->setSliderDown(false);
    EXPECT_FALSE(s.state->gesture);
    EXPECT_EQ(s.state->undoStack.size(), 1u);
    // The rows are filled again from the song, so 700 must have been stored there and not just
    // shown by the slider.
    s.window->refreshInspector();
    EXPECT_EQ(slider->value(), 700);
    // A row's value label is found at a fixed offset from the tag of its slider.
    auto* value = qobject_cast<QLabel*>(s.window->control(tag + ui::kInspectorValueLabel));
    ASSERT_NE(value, nullptr);
    EXPECT_FALSE(value->text().isEmpty());
}

TEST(InspectorWindow, ScopesRebuildTheRowsAndARejectedChangeLeavesNoStep) {
    Shown s;
    s.window->scopeButton(4)->click();
    auto* lane = qobject_cast<QCheckBox*>(s.window->control(kFirstLane));
    auto* target = qobject_cast<QComboBox*>(s.window->control(kFirstTarget));
    ASSERT_NE(lane, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->itemText(0), "NONE");
    lane->click();
    EXPECT_TRUE(s.state->project.lanes[laneIndex(1, 0)].enabled);
    EXPECT_EQ(s.state->undoStack.size(), 1u);

    s.inspector.change(kFirstTarget, 100);  // no Track target has that number
    EXPECT_EQ(s.host.errors, std::vector<std::string>{"Change rejected"});
    // The one step is still the lane click from before; the refused change added nothing and the
    // target kept its 0.
    EXPECT_EQ(s.state->undoStack.size(), 1u);
    EXPECT_EQ(s.state->project.lanes[laneIndex(1, 0)].target, 0);

    s.window->scopeButton(3)->click();
    // Switching the scope replaces the rows, so the lane and target pointers fetched earlier must
    // not be used past this point.
    EXPECT_EQ(s.window->control(kFirstLane), nullptr);
    ASSERT_NE(s.window->control(kNudge), nullptr);
    EXPECT_FALSE(s.window->control(kNudge)->isEnabled()) << "no Note at the Step";
}

}  // namespace inspector_window_test
