// The note editor's hooks answered by the launched app, offscreen on the null audio device: the
// roll menu's "Reset locks", a picked band point moved by keys sent through the window's chain,
// the board's paste caret following a parked playhead, no audition while a phrase take counts
// in, the parameters' help lines in the knob tips, and a caption's click putting the keys in its
// field.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/band_editing.h"
#include "app/board_geometry.h"
#include "app/board_port.h"
#include "app/controller_drafts.h"
#include "app/controller_roll.h"
#include "app/kelvo_controller.h"
#include "app/note_fields.h"
#include "app/roll_menu.h"
#include "app_window.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/meanings.h"
#include "model/names.h"
#include "model/registry.h"
#include "platform/audio_device.h"
#include "sound/knobs.h"
#include "support/window_events.h"
#include "ui/roll_view.h"

namespace kelvo::app {
namespace editor_wiring_window_test {

constexpr int kCutoff = 4;  // the automation target of CUTOFF, a band that takes points and Locks

struct WiringRig : app_window::AppWindow {
    explicit WiringRig(Keys keys = Keys::active) : AppWindow("tarvel-wiring-") {
        launch(1400, 900, keys);
        QCoreApplication::processEvents();
    }
    ui::PianoRoll* roll() { return dynamic_cast<ui::PianoRoll*>(app->roll().rollView()); }
    // Track 2 (melodic in a new song) opened through its button, as a click does.
    void openMelodic() {
        app->action(201);
        QCoreApplication::processEvents();
    }
    QWidget* focusRoll() {
        QWidget* view = app->roll().rollView();
        view->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        return view;
    }
    // A pitch in the middle of the rows the roll shows.
    int shownPitch() {
        double rows = 0, lowest = 0;
        roll()->qaFrame(&rows, &lowest);
        return int(lowest + rows / 2);
    }
    void addNote(int step, int pitch) {
        ControllerState& s = state();
        const int pitches[1] = {pitch};
        const edit::Result r = s.editor.insert(s.project, step, pitches, 1, 100, 192, false);
        ASSERT_TRUE(r.ok && r.changed) << (r.message ? r.message : "");
        s.editor.clearSelection();
        app->refresh();
        QCoreApplication::processEvents();
    }
    std::vector<LanePoint> points(int target) {
        const Project& p = state().project;
        const int index = workspace::laneFor(p, state().track, target);
        if (index < 0) return {};
        const Range r = lanePoints(p, workspace::laneSlot(state().track, index));
        return {p.lanePoints.begin() + r.first, p.lanePoints.begin() + r.second};
    }
};

// A key pressed and let go at the widget: the window's event filter offers it to the chain.
void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &up);
}

const RollMenuItem* itemTitled(const RollMenu& menu, const std::string& title) {
    for (const RollMenuItem& item : menu.items)
        if (item.title == title) return &item;
    return nullptr;
}

// The null device's input gives silence: a phrase take can count in.
void silentInput() {
    platform::setNullDevice({.rate = 48000,
                             .inputChannels = 1,
                             .bufferFrames = 512,
                             .speed = 1,
                             .input = [](float* const* out, std::uint32_t count, std::uint32_t frames, std::uint64_t) {
                                 for (std::uint32_t c = 0; c < count; ++c) std::fill(out[c], out[c] + frames, 0.0f);
                             }});
}

}  // namespace editor_wiring_window_test

using namespace editor_wiring_window_test;

TEST(EditorWiringWindow, ResetLocksIsEnabledForALockedSelectionAndRemovesTheLocksAsOneStep) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    rig.addNote(2, rig.shownPitch());
    ui::PianoRoll* roll = rig.roll();
    ASSERT_TRUE(roll);
    ControllerState& s = rig.state();
    const QPointF at = roll->qaNoteCenter(2, 0);

    // An unlocked note: the item is there and disabled.
    RollMenu menu;
    delete roll->menuForPoint(at, &menu);
    const RollMenuItem* reset = itemTitled(menu, "Reset locks");
    ASSERT_TRUE(reset);
    EXPECT_FALSE(reset->enabled);

    ASSERT_TRUE(workspace::setLock(s.project, s.track, s.openPattern(), 2, 0, kCutoff, 0.8f).changed);
    rig.app->refresh();
    menu = {};
    delete roll->menuForPoint(at, &menu);
    reset = itemTitled(menu, "Reset locks");
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset->enabled) << "the selection carries a Lock";

    const std::size_t undo = s.undoStack.size();
    RollGestures* gestures = rig.app->roll().gestures();
    ASSERT_TRUE(gestures);
    chooseRollItem(*gestures, menu, *reset);
    EXPECT_EQ(stepAt(s.project, s.track, s.openPattern(), 2).notes[0].locks[0].target, 0) << "the Lock went";
    EXPECT_EQ(s.undoStack.size(), undo + 1);
    EXPECT_EQ(rig.app->hintText(), "Locks removed");
    EXPECT_FALSE(rig.app->roll().selectionLocked());
}

TEST(EditorWiringWindow, KeysThroughTheWindowMoveAPickedBandPointBeforeTheEditorSeesThem) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    ControllerState& s = rig.state();
    const std::uint32_t base = std::uint32_t(s.rollOrigin() * 16);
    int index = -1;
    ASSERT_TRUE(workspace::addPoint(s.project, s.track, kCutoff, base + 16 * 4, index, 0.5f).changed);
    rig.app->action(2781);  // the Lanes tab shows the strip
    rig.app->roll().chooseLane(2, kCutoff);
    rig.app->refresh();
    QCoreApplication::processEvents();
    ui::PianoRoll* roll = rig.roll();
    ASSERT_TRUE(roll);
    QWidget* target = rig.focusRoll();
    ASSERT_EQ(QApplication::focusWidget(), target);

    // Nothing picked: Right is the editor's and moves the write cursor.
    const int cursor = s.editor.state.cursor;
    press(target, Qt::Key_Right);
    EXPECT_EQ(s.editor.state.cursor, cursor + 1);
    EXPECT_EQ(rig.points(kCutoff)[0].time, base + 16 * 4);

    StripBand band;
    band.kind = 2, band.target = kCutoff;
    roll->band().pickPoints(band, {0});
    ASSERT_TRUE(roll->band().hasPicked());
    const int cursorBefore = s.editor.state.cursor;
    const std::size_t undo = s.undoStack.size();
    press(target, Qt::Key_Right);
    ASSERT_EQ(rig.points(kCutoff).size(), 1u);
    EXPECT_EQ(rig.points(kCutoff)[0].time, base + 16 * 5) << "Right moves the point a Step";
    EXPECT_EQ(s.editor.state.cursor, cursorBefore) << "the editor never saw the key";
    press(target, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_NEAR(rig.points(kCutoff)[0].value / 65535.0, 0.6, 0.002) << "Shift-Up raises it a tenth";
    EXPECT_EQ(s.undoStack.size(), undo + 2) << "one undo step a key";
    // Ctrl held leaves the key to the others; Escape lets the pick go and the point stays.
    press(target, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(rig.points(kCutoff)[0].time, base + 16 * 5);
    press(target, Qt::Key_Escape);
    EXPECT_FALSE(roll->band().hasPicked());
    EXPECT_EQ(rig.points(kCutoff)[0].time, base + 16 * 5);
}

TEST(EditorWiringWindow, TheBoardsPasteCaretFollowsAParkedPlayhead) {
    WiringRig rig(app_window::AppWindow::Keys::left);
    ASSERT_TRUE(rig.app);
    BoardPort* board = rig.app->board();
    ASSERT_TRUE(board);
    ArrangeFields& fields = board->model().fields();
    fields.pasteTrack = 1;
    fields.pasteAt = 0;
    rig.app->placePlayheadAtSong(40);
    ASSERT_TRUE(rig.spin([&] { return rig.state().parkSeen == 40; }, 10)) << "the tick never saw the parked playhead";
    EXPECT_EQ(fields.pasteAt, 40u);

    // Without a paste Track the caret stays where it is.
    fields.pasteTrack = -1;
    fields.pasteAt = 8;
    rig.app->placePlayheadAtSong(24);
    ASSERT_TRUE(rig.spin([&] { return rig.state().parkSeen == 24; }, 10));
    EXPECT_EQ(fields.pasteAt, 8u);
}

TEST(EditorWiringWindow, NothingIsAuditionedWhileAPhraseTakeCountsIn) {
    silentInput();
    struct Restore {
        ~Restore() { platform::setNullDevice({}); }
    } restore;
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    ControllerState& s = rig.state();
    s.project.bpm = 60;  // a bar of four seconds to count in
    s.pendingSubmit = true;
    rig.addNote(3, rig.shownPitch());
    s.editor.selectAll(s.project);
    test::click(rig.widget(2009));  // the Voice panel
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.app->drafts().session().active());
    QWidget* target = rig.focusRoll();
    QKeyEvent sing(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    QApplication::sendEvent(target, &sing);
    ASSERT_TRUE(rig.spin([&] { return rig.app->drafts().session().phrase().takeState == drafts::kTakeCountIn; }, 15))
        << rig.app->hintText();
    EXPECT_TRUE(rig.app->roll().phraseRecording());

    // The transport is taken as stopped, so the take alone keeps the selection silent.
    KelvoController::RollLink& link = rig.app->roll();
    const int heard = link.editing().touchedCount;
    s.playing = false;
    s.telemetry.playing = false;
    link.services().auditionTouched(-1);
    EXPECT_EQ(link.editing().touchedCount, heard) << "a note sounded over the take";

    // Held past a click's length, then let go while the bar still counts in: the take ends.
    rig.spin([] { return false; }, 0.4);
    QKeyEvent letGo(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, "b");
    QApplication::sendEvent(target, &letGo);
    ASSERT_EQ(rig.app->drafts().session().phrase().takeState, drafts::kTakeIdle);
    EXPECT_FALSE(link.phraseRecording());
    s.editor.selectAll(s.project);
    s.playing = false;
    s.telemetry.playing = false;
    link.services().auditionTouched(-1);
    EXPECT_EQ(link.editing().touchedCount, heard + 1) << "without a take the selection sounds";
}

TEST(EditorWiringWindow, KnobTipsCarryTheParametersHelpAndAMacrosTargets) {
    WiringRig rig(app_window::AppWindow::Keys::left);
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    rig.app->refresh();
    ControllerState& s = rig.state();
    NoteFields& fields = rig.app->noteFields();

    // A registry parameter's knob: its one-line help stands between the name and the steps.
    int helped = 0;
    for (int knob = 0; knob < 4; ++knob) {
        const int code = rig.app->bridge().parameterCode(knob);
        const param::Info* row = code >= knobs::kFirstRegistryCode ? knobs::infoOf(code) : nullptr;
        const char* meaning = row ? param::meaning(*row) : nullptr;
        if (!meaning) continue;
        const std::string tip = fields.fieldHint(800 + knob);
        EXPECT_EQ(tip.rfind(rig.app->bridge().parameterName(knob) + "\n" + meaning + "\n", 0), 0u) << tip;
        ++helped;
    }
    EXPECT_GE(helped, 1) << "no top knob with a registry parameter";

    // The first knob showing a Macro: its tip counts the Macro's targets.
    Track& track = s.project.tracks[std::size_t(s.track)];
    track.macroCount = 1;
    setName(track.macros[0].name, "WIDE");
    track.pins[0] = 1000;
    track.pinCount = std::max<std::uint8_t>(track.pinCount, 1);
    track.ownPins = 1;
    ASSERT_EQ(rig.app->bridge().parameterCode(0), knobs::kFirstMacroCode) << "the first Pin is the Macro";
    struct Case {
        int targets;
        const char* line;
    };
    const Case cases[] = {
        {1, "A Macro: turns one parameter of this sound."},
        {2, "A Macro: turns 2 parameters of this sound at once."},
        {4, "A Macro: turns 4 parameters of this sound at once."},
        {5, "A Macro: turns several parameters of this sound at once."},
    };
    for (const Case& c : cases) {
        track.macros[0].targetCount = std::uint8_t(c.targets);
        const std::string tip = fields.fieldHint(800);
        EXPECT_NE(tip.find(std::string("\n") + c.line + "\n"), std::string::npos) << c.targets << ": " << tip;
    }
    track.macros[0].targetCount = 0;
    EXPECT_EQ(fields.fieldHint(800).find("A Macro"), std::string::npos) << "a Macro without targets says nothing";
}

TEST(EditorWiringWindow, AClickOnACaptionPutsTheKeysInItsField) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    rig.app->layout();
    rig.app->refresh();
    QCoreApplication::processEvents();
    for (const int tag : {710, 711}) {
        rig.focusRoll();
        const auto it = rig.app->labels().find(tag);
        ASSERT_NE(it, rig.app->labels().end()) << tag;
        test::click(it->second);
        QCoreApplication::processEvents();
        auto* field = qobject_cast<QLineEdit*>(rig.widget(tag));
        ASSERT_TRUE(field) << tag;
        EXPECT_EQ(QApplication::focusWidget(), field) << tag;
        EXPECT_EQ(field->selectedText(), field->text()) << tag << ": the whole text is selected";
    }
}

TEST(EditorWiringWindow, PressingAKnobWhileAStepKeyIsHeldLatchesTheStep) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    ControllerState& s = rig.state();
    KelvoController::RollLink& link = rig.app->roll();
    link.entry().beginStep(4, false);
    ASSERT_EQ(s.heldStep, 4);
    ASSERT_TRUE(s.gesture) << "the hold is one edit";
    ASSERT_FALSE(rig.app->knobs().empty());
    QWidget* knob = rig.app->knobs()[0];
    ASSERT_TRUE(knob);
    const QPointF at(knob->width() / 2.0, knob->height() / 2.0);
    QMouseEvent down(QEvent::MouseButtonPress, at, knob->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(knob, &down);
    // The hold's edit closed and the Step stays the target the knob's Locks go to.
    EXPECT_EQ(s.heldStep, -1);
    EXPECT_EQ(link.editing().stepTarget, 4);
    QMouseEvent up(QEvent::MouseButtonRelease, at, knob->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(knob, &up);
    EXPECT_FALSE(s.gesture) << "the knob's own edit closed with its release";
    EXPECT_EQ(link.editing().stepTarget, 4) << "still latched";
}

}  // namespace kelvo::app
