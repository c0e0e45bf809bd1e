// The Draft panel's keys and the agents' view of a Draft in the launched app, offscreen: Esc
// closes the panel only once nothing else on the roll or the board takes it, Shift-R toggles the
// roll's write cursor (a hint on a bus row), and an agent reads and saves the song under the
// Draft, is told the app is busy while a Draft differs, and writes around a Draft that does not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstring>
#include <string>

#include "app/controller_drafts.h"
#include "app/controller_roll.h"
#include "app/board_port.h"
#include "app/note_fields.h"
#include "app/kelvo_controller.h"
#include "draft_window.h"
#include "files/spec_error.h"
#include "files/spec_write.h"
#include "model/arena.h"
#include "support/window_events.h"

namespace kelvo::app {
namespace draft_keys_window_test {

using test::click;
using test::typeKey;

struct KeysRig : app_window::DraftWindow {
    KeysRig() : DraftWindow("tarvel-draftkeys-") {}
    QWidget* roll() { return app->roll().rollView(); }
    QWidget* focusRoll() {
        roll()->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        return roll();
    }
    bool panelOpen() { return session().draftPanel() != drafts::kModeNone; }
    void escape(QWidget* target) {
        typeKey(target, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    void shiftR(QWidget* target) {
        typeKey(target, Qt::Key_R, Qt::ShiftModifier, "R");
        QCoreApplication::processEvents();
    }
};

// Selects the first note of the open Pattern.
void selectANote(ControllerState& s) {
    const std::vector<Step> steps = s.openSteps();
    for (int step = 0; step < int(steps.size()); ++step)
        for (int slot = 0; slot < kSlotsPerStep; ++slot)
            if (steps[std::size_t(step)].notes[std::size_t(slot)].velocity > 0) {
                s.editor.state.selected.set(std::size_t(step * kSlotsPerStep + slot));
                return;
            }
}

}  // namespace draft_keys_window_test

using namespace draft_keys_window_test;

TEST(DraftKeysWindow, EscOnTheRollClosesThePanelOnlyWithNothingSelectedPlacedOrHeld) {
    KeysRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    rig.openIdea();
    ASSERT_TRUE(rig.session().active());

    // Selected notes take Esc first: the selection goes, the panel stays.
    selectANote(rig.state());
    ASSERT_TRUE(rig.state().editor.state.selected.any());
    QWidget* roll = rig.focusRoll();
    rig.escape(roll);
    EXPECT_TRUE(rig.panelOpen()) << "Esc with notes selected closed the panel";
    EXPECT_FALSE(rig.state().editor.state.selected.any());

    // A placed write cursor too.
    rig.shiftR(roll);
    ASSERT_TRUE(rig.app->roll().editing().cursorPlaced);
    rig.escape(roll);
    EXPECT_TRUE(rig.panelOpen()) << "Esc with the write cursor placed closed the panel";
    EXPECT_FALSE(rig.app->roll().editing().cursorPlaced);

    // A time range picked on the board counts on the roll as well.
    ASSERT_TRUE(rig.app->board());
    rig.app->board()->model().fields().timeSelection = {0, 16};
    rig.escape(roll);
    EXPECT_TRUE(rig.panelOpen()) << "Esc with a time range closed the panel";
    rig.app->board()->model().fields().timeSelection = {};

    // Nothing left: Esc closes the panel and the Draft goes in.
    rig.escape(roll);
    EXPECT_FALSE(rig.panelOpen());
    EXPECT_FALSE(rig.session().active());
}

TEST(DraftKeysWindow, EscLeavesThePanelOpenWhileAMacroMapsOrACaptionScrubs) {
    KeysRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    rig.openIdea();
    ASSERT_TRUE(rig.session().active());
    rig.app->state().mapMacro = 0;
    EXPECT_FALSE(rig.app->drafts().escapeCloses()) << "a Macro being mapped takes Esc";
    rig.app->state().mapMacro = -1;
    rig.app->noteFields().fieldScrubbing = true;
    EXPECT_FALSE(rig.app->drafts().escapeCloses()) << "a caption scrub takes Esc";
    rig.app->noteFields().fieldScrubbing = false;
    rig.focusRoll();
    EXPECT_TRUE(rig.app->drafts().escapeCloses());
}

TEST(DraftKeysWindow, ShiftRTogglesTheWriteCursorAndNamesTheBusOnABusRow) {
    KeysRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    rig.state().editor.state.cursor = 3;
    QWidget* elsewhere = rig.app->window();
    elsewhere->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    const NoteEditing& editing = rig.app->roll().editing();
    ASSERT_FALSE(editing.cursorPlaced);

    rig.shiftR(QApplication::focusWidget() ? QApplication::focusWidget() : elsewhere);
    EXPECT_TRUE(editing.cursorPlaced);
    EXPECT_EQ(rig.state().editor.state.cursor, 3) << "at the editor's cursor Step";
    EXPECT_EQ(QApplication::focusWidget(), rig.roll()) << "the roll takes the keys";

    rig.shiftR(rig.roll());
    EXPECT_FALSE(editing.cursorPlaced) << "again, the cursor goes";

    rig.app->action(216);  // the first send bus
    QCoreApplication::processEvents();
    ASSERT_GE(rig.state().bus, 0);
    rig.shiftR(rig.focusRoll());
    EXPECT_FALSE(editing.cursorPlaced);
    const std::string hint = rig.app->hintText();
    EXPECT_NE(hint.find(" has no Notes \u00b7 open a Track (1\u20138)"), std::string::npos) << hint;
    EXPECT_GT(hint.find(" has no Notes"), 0u) << "the bus's title comes first: " << hint;
}

TEST(DraftKeysWindow, AnAgentSeesTheSongUnderTheDraftAndWritesAroundAnUnchangedOne) {
    KeysRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    const Project before = rig.state().project;
    rig.openIdea();
    ASSERT_TRUE(rig.session().active());
    click(rig.widget(2002));
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.session().draftDiffers());

    // A Draft playing: the app is busy, and what an agent reads is the song without it.
    EXPECT_TRUE(rig.app->agentMethod("hello", json::Json::object()).find("busy")->boolean);
    const json::Json got = rig.app->agentMethod("project.get", json::Json::object());
    EXPECT_EQ(*got.find("spec"), spec::write(before, false));
    EXPECT_FALSE(*got.find("spec") == spec::write(rig.state().project, false)) << "the Draft was read";
    json::Json spec = spec::write(before, false);
    spec.set("name", "Agent");
    json::Json params = json::Json::object();
    params.set("spec", spec);
    try {
        rig.app->agentMethod("project.apply", params);
        ADD_FAILURE() << "an apply over a differing Draft went through";
    } catch (const live::Error& e) {
        EXPECT_EQ(e.code, "busy");
    }

    // Walked back to the original the Draft no longer differs: the apply is the song's own step,
    // made with the session set aside and brought back after.
    QWidget* roll = rig.focusRoll();
    while (rig.session().historyAt() > 0) {
        typeKey(roll, Qt::Key_Z, Qt::ControlModifier, "z");
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(rig.session().draftDiffers());
    EXPECT_FALSE(rig.app->agentMethod("hello", json::Json::object()).find("busy")->boolean);
    const std::size_t undo = rig.state().undoStack.size();
    const json::Json applied = rig.app->agentMethod("project.apply", params);
    EXPECT_TRUE(applied.find("applied")->boolean);
    EXPECT_EQ(std::string(rig.state().project.name.data()), "Agent");
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1);
    EXPECT_TRUE(rig.session().active()) << "the session comes back on its Clip";
    EXPECT_TRUE(rig.panelOpen());
}

}  // namespace kelvo::app
