// The window's events, audio and instrument face as the launched app answers them, offscreen on
// the null audio device: the speaker's failed and muted looks, a rate change put off while the
// microphone is open, a drag taken back when the window loses the keys or the machine sleeps, the
// STAMP button, the header at the margin, and the sound browser kept beside its button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <string>

#include "app/board_geometry.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/kelvo_controller.h"
#include "app_window.h"
#include "draft_window.h"
#include "audio/microphone_recorder.h"
#include "edit/board.h"
#include "edit/workspace.h"
#include "model/defaults.h"
#include "platform/audio_device.h"
#include "support/window_events.h"
#include "ui/board_view.h"
#include "ui/icon_button.h"
#include "ui/overlay.h"
#include "ui/roll_view.h"
#include "ui/sound_panel_views.h"

namespace kelvo::app {
namespace instrument_wiring_window_test {

// Launches a whole app window of 1400 by 900 for one test. A constructor cannot hold a gtest
// ASSERT, so a test checks rig.app before it uses anything else. Tests that type keys or lose the
// activation ask for Keys::active in place of the default.
struct WiringRig : app_window::AppWindow {
    explicit WiringRig(Keys keys = Keys::shown) : AppWindow("tarvel-wiring-") { launch(1400, 900, keys); }
    // The cast gives null both when the widget is absent and when it is of another type, so
    // callers assert the result before use.
    ui::IconButton* speaker() { return dynamic_cast<ui::IconButton*>(widget(2714)); }
    KelvoController::PanelLink& panel() { return app->soundPanel(); }
    // Null when the panel's views are not the ui::SoundPanelViews kind; the caller checks for that
    // before reading the geometry.
    ui::OverlayPanel* overlay() {
        auto* views = dynamic_cast<ui::SoundPanelViews*>(panel().views());
        return views ? views->overlay() : nullptr;
    }
};

// Sends one left-button event straight to the widget, so its effects are in place when this
// returns. Qt's buttons() describes the state after the event, hence a release reports nothing
// held while a press or a move still reports the left button.
void mouse(QWidget* w, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The window tells the controller it lost the keys, as it does when another window takes them.
void loseKeys(QWidget* window) {
    // The active window is cleared before the event goes out, so a handler that asks whether its
    // window is active gets the new answer. The last call drains whatever the handler queued.
    QApplication::setActiveWindow(nullptr);
    QEvent change(QEvent::ActivationChange);
    QApplication::sendEvent(window, &change);
    QCoreApplication::processEvents();
}

// The null device back as every other test expects it.
struct NullDeviceReset {
    // Done in a destructor so that it also runs when a failed ASSERT returns from the test early.
    ~NullDeviceReset() { platform::setNullDevice({}); }
};

}  // namespace instrument_wiring_window_test

using namespace instrument_wiring_window_test;

TEST(InstrumentWiringWindow, TheSpeakerShowsAFailedStartAndTheMuteInItsIconAndLook) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    ui::IconButton* speaker = rig.speaker();
    ASSERT_TRUE(speaker);
    EXPECT_EQ(speaker->iconKey(), "sound");
    EXPECT_FALSE(speaker->failed());
    EXPECT_FALSE(speaker->lit());

    // Muting and failing share the icon and the lit state, so failed() is what tells the two looks
    // apart here.
    rig.app->toggleOutput();
    EXPECT_TRUE(rig.app->masterMuted());
    EXPECT_EQ(speaker->iconKey(), "mute");
    EXPECT_TRUE(speaker->lit());
    EXPECT_FALSE(speaker->failed()) << "muted is not failed";
    rig.app->toggleOutput();
    EXPECT_EQ(speaker->iconKey(), "sound");

    // A song the host refuses: the start fails with the host's reason.
    const std::uint8_t tracks = rig.state().project.trackCount;
    // The count is changed behind the editor's back just for the restart, and put back straight
    // after it. Left at 99, it would make the later click's restart be refused as well.
    rig.state().project.trackCount = 99;
    rig.app->restartAudio(true);
    rig.state().project.trackCount = tracks;
    ASSERT_FALSE(rig.app->audioError().empty());
    EXPECT_TRUE(speaker->failed());
    EXPECT_TRUE(speaker->lit());
    EXPECT_EQ(speaker->iconKey(), "mute");
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the tip free.
    EXPECT_EQ(speaker->tip().rfind("Speaker\nAudio is off: Invalid project", 0), 0u) << speaker->tip();

    // A click on the failed speaker starts audio again rather than muting.
    rig.app->toggleOutput();
    EXPECT_TRUE(rig.app->audioError().empty());
    // Still unmuted, which shows that the same toggle took the restart path because an error was
    // set.
    EXPECT_FALSE(rig.app->masterMuted());
    EXPECT_FALSE(speaker->failed());
    EXPECT_EQ(speaker->iconKey(), "sound");
}

TEST(InstrumentWiringWindow, ARateChangeWaitsWhileTheSamplersMicrophoneIsOpen) {
    // Declared before the rig, so it is destroyed after it: the app is gone by the time the device
    // settings are reset.
    NullDeviceReset reset;
    platform::setNullDevice({});
    WiringRig rig(app_window::AppWindow::Keys::active);
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.app->audio().hasOutput());
    ControllerState& s = rig.state();
    Track& t = s.project.tracks[std::size_t(s.track)];
    // Makes the open track a sampler with no sample, the state in which the V key below starts a
    // recording.
    t.kind = 0;
    setSynthKind(t, SynthKind::SAMPLER);
    clearSample(t);
    rig.app->refresh();
    rig.app->window()->setFocus();
    // Takes the focus from whichever widget has it, so that no text field claims the V as typing.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    test::typeKey(rig.app->window(), Qt::Key_V, Qt::NoModifier, "v");
    // Recording is not up the moment the key returns, so the rig spins until it is, with a limit,
    // and prints the app's hint if it never starts.
    ASSERT_TRUE(rig.spin([&] { return rig.panel().recording(); }, 5)) << rig.app->hintText();
    ASSERT_TRUE(rig.panel().input().open());

    // The device's rate moves under the open microphone.
    platform::NullDeviceSettings moved;
    moved.rate = 44100;
    platform::setNullDevice(moved);
    // Confirms that the app's audio sees the new rate. The value 1 stands as long as the change is
    // pending and goes to 0 after the restart below.
    ASSERT_EQ(rig.app->audio().deviceChange(), 1);
    // tickAt takes the time as an argument, so the test steps the clock itself instead of waiting.
    // The same variable is carried on below, which keeps the time moving forward.
    double now = KelvoController::uptime() + 10;
    rig.app->tickAt(now);
    EXPECT_EQ(rig.app->audio().deviceChange(), 1) << "no restart while the take is open";
    EXPECT_TRUE(rig.panel().recording());

    // Escape closes the input but does not restart the output; that is left to the tick that
    // follows.
    test::typeKey(rig.app->window(), Qt::Key_Escape, Qt::NoModifier);
    ASSERT_FALSE(rig.panel().input().open());
    rig.app->tickAt(now += 2);
    EXPECT_EQ(rig.app->audio().deviceChange(), 0) << "the next check after the take restarts";
    EXPECT_TRUE(rig.app->audio().hasOutput());
}

TEST(InstrumentWiringWindow, LosingTheKeysOrSleepingTakesBackARollDrag) {
    enum class Ends { keysLost, sleep };
    // Both endings run the same drag, each in a fresh app, so nothing from the first pass can leak
    // into the second.
    for (const Ends ends : {Ends::keysLost, Ends::sleep}) {
        WiringRig rig(app_window::AppWindow::Keys::active);
        ASSERT_TRUE(rig.app);
        rig.openFirstMelodicLoop();
        ControllerState& s = rig.state();
        const int pitches[1] = {50};
        // Puts a single note at step 2, the one the mouse picks up below.
        ASSERT_TRUE(s.editor.insert(s.project, 2, pitches, 1, 100, 192, false).changed);
        s.editor.clearSelection();
        rig.app->refresh();
        QCoreApplication::processEvents();
        auto* roll = dynamic_cast<ui::PianoRoll*>(rig.app->roll().rollView());
        ASSERT_TRUE(roll);
        // The copy and the undo count are taken after the insert, so any later difference comes
        // from the drag alone.
        const auto before = std::make_unique<Project>(s.project);
        const std::size_t steps = s.undoStack.size();
        const QPointF from = roll->qaNoteCenter(2, 0);
        // Measures from step 2 to step 6, so the note moves four steps sideways and keeps its
        // pitch row.
        const QPointF to = from + QPointF(roll->qaStepX(6) - roll->qaStepX(2), 0);
        mouse(roll, QEvent::MouseButtonPress, from);
        mouse(roll, QEvent::MouseMove, from + QPointF(3, 0));
        mouse(roll, QEvent::MouseMove, to);
        // Without these two checks a drag that never started would pass the rest of the test,
        // since there would be nothing to take back.
        ASSERT_TRUE(s.gesture);
        ASSERT_FALSE(sameBytes(*before, s.project)) << "the note moves while dragged";

        if (ends == Ends::keysLost) {
            loseKeys(rig.app->window());
        } else {
            rig.app->willSleep();
        }
        EXPECT_FALSE(s.gesture) << int(ends);
        EXPECT_TRUE(sameBytes(*before, s.project)) << int(ends);
        // The same count means the cancelled drag left no undo step behind, not even one that
        // changes nothing.
        EXPECT_EQ(s.undoStack.size(), steps) << int(ends);
        // The user's finger is still on the button when the drag is cancelled, so its release
        // arrives afterwards and must find no gesture to commit.
        mouse(roll, QEvent::MouseButtonRelease, to);
        EXPECT_TRUE(sameBytes(*before, s.project)) << "the late release moves nothing";
        EXPECT_EQ(s.undoStack.size(), steps);
        if (ends == Ends::sleep) {
            // Sleep also closes the output, and the wake opens it again. Losing the keys is not
            // held to this.
            EXPECT_FALSE(rig.app->audio().hasOutput());
            rig.app->didWake();
            EXPECT_TRUE(rig.app->audio().hasOutput());
        }
    }
}

TEST(InstrumentWiringWindow, LosingTheKeysTakesBackABoardTrim) {
    WiringRig rig(app_window::AppWindow::Keys::active);
    ASSERT_TRUE(rig.app);
    auto* board = dynamic_cast<ui::ArrangeBoard*>(rig.app->boardView());
    ASSERT_TRUE(board);
    // A reference to the live project, so the checks below read what the board has just edited.
    Project& p = rig.state().project;
    p.clips.fill(Clip{});
    p.patterns.fill(Pattern{});
    p.notes.fill(PatternNote{});
    p.markers.fill(Marker{});
    // The counts are cleared together with the arrays, leaving an empty song in which the clip
    // made below is the only one.
    p.clipCount = p.patternCount = p.noteCount = p.markerCount = 0;
    rig.state().boardSelection.clips.clear();
    // Fixed zoom and scroll make the pixel arithmetic exact: at 10 a step, the 40 pixel move below
    // adds 4 steps to a 16 step clip, giving 20.
    board->model().fields().boardZoom = 10;
    board->model().fields().boardScroll = 0;
    workspace::ClipKey key;
    ASSERT_TRUE(board::createClip(p, 1, 0, 16, &key).ok);
    rig.app->layout();
    rig.app->refresh();
    board->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    // Rendering to a pixmap makes the offscreen board paint now, before its geometry is queried.
    board->grab();
    const auto before = std::make_unique<Project>(p);
    const std::size_t steps = rig.state().undoStack.size();

    // qaStep answers in window coordinates while mouse events need the board's own, hence the
    // mapping. Step 16 is where the clip ends, and one pixel back lands inside it, on the
    // right-hand trim edge.
    const QPoint edge = board->mapFrom(board->window(), board->qaStep(16, 1).toPoint()) - QPoint(1, 0);
    workspace::ClipKey under;
    // The hit test takes window coordinates, so the point is mapped back. It proves that the press
    // will grab the edge and not the body of the clip.
    ASSERT_EQ(board->qaPartUnder(board->mapTo(board->window(), QPointF(edge)), under), kPartRight);
    mouse(board, QEvent::MouseButtonPress, edge);
    mouse(board, QEvent::MouseMove, edge + QPoint(40, 0));
    // The clip is looked up by its key each time instead of by a remembered index.
    ASSERT_EQ(p.clips[workspace::clipIndex(p, key)].length, 20u) << "the trim is live";
    ASSERT_TRUE(rig.state().gesture);

    loseKeys(rig.app->window());
    EXPECT_FALSE(rig.state().gesture);
    EXPECT_FALSE(board->gestures()->dragging());
    EXPECT_TRUE(sameBytes(*before, p));
    EXPECT_EQ(rig.state().undoStack.size(), steps);
    mouse(board, QEvent::MouseButtonRelease, edge + QPoint(40, 0));
    EXPECT_TRUE(sameBytes(*before, p)) << "the late release trims nothing";
}

TEST(InstrumentWiringWindow, TheWriteButtonReadsStampAndTheHeaderStartsAtTheMargin) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    const auto it = rig.app->controls().find(905);
    ASSERT_NE(it, rig.app->controls().end());
    EXPECT_EQ(it->second->title(), "STAMP");
    rig.app->refresh();
    EXPECT_EQ(it->second->title(), "STAMP") << "a refresh keeps the title";

    // The window manager draws the title-bar buttons: no room is kept for them.
    EXPECT_EQ(rig.app->header().headerStart(), 24);
    QWidget* name = rig.widget(715);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->geometry().x(), 24);
    EXPECT_EQ(rig.app->frames().name.x, 24);
    // A second size shows that the margin does not depend on the window's width.
    rig.app->window()->resize(1500, 950);
    QCoreApplication::processEvents();
    EXPECT_EQ(name->geometry().x(), 24);
}

TEST(InstrumentWiringWindow, TheOpenSoundBrowserStaysBesideItsButtonThroughAResizeAndAGapDrag) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    QWidget* button = rig.widget(2740);
    ASSERT_TRUE(button);
    test::click(button);
    ASSERT_EQ(rig.panel().browser().kind, 1);
    ui::OverlayPanel* overlay = rig.overlay();
    ASSERT_TRUE(overlay && overlay->isVisible());
    QWidget* root = overlay->parentWidget();
    ASSERT_TRUE(root);
    // Beside the button: 6 points to its right, at the height it opened at.
    auto at = [&] { return button->mapTo(root, QPoint(0, 0)); };
    // The height offset is measured once at opening and then held constant, so the test asks the
    // browser to follow the button without fixing a particular height.
    const int rise = at().y() - overlay->geometry().y();
    auto beside = [&] {
        return overlay->geometry().x() == at().x() + button->width() + 6 && at().y() - overlay->geometry().y() == rise;
    };
    ASSERT_TRUE(beside());

    const QPoint before = at();
    rig.app->window()->resize(1600, 1000);
    QCoreApplication::processEvents();
    // If the button had stayed put, the check for staying beside it would prove nothing.
    ASSERT_NE(at(), before) << "the resize moves the button";
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(beside()) << overlay->geometry().x() << "," << overlay->geometry().y();

    // The gap under the rows, dragged up, lifts the sound panel and its button.
    const shell::Rect gap = rig.app->frames().rowsGap;
    const QPoint beforeDrag = at();
    rig.app->gapBegin(int(layout::Gap::rows), gap.midX(), gap.midY(), 1);
    // The exact travel is not checked, only that the button moved. The comparison comes before
    // gapEnd, so the browser has to follow during the drag and not just once it is let go.
    rig.app->gapDragTo(gap.midX(), gap.midY() - 60);
    ASSERT_NE(at().y(), beforeDrag.y()) << "the gap moves the button";
    EXPECT_TRUE(beside()) << overlay->geometry().x() << "," << overlay->geometry().y();
    rig.app->gapEnd();
}

TEST(InstrumentWiringWindow, ASleptDraftSessionWaitsWhileTheUserTypesInAFieldOutsideThePanel) {
    app_window::DraftWindow rig("tarvel-wiring-draft-");
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    rig.openIdea();
    ControllerState& s = rig.state();
    ASSERT_TRUE(s.modeActive);
    QWidget* name = rig.widget(715);
    ASSERT_TRUE(name);
    // The name field must have the focus before the sleep, as the wait after the wake depends on
    // it.
    name->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), name);

    // Sleep parks the session; after the wake it waits for the typing to end.
    rig.app->willSleep();
    ASSERT_TRUE(s.modeSuspended);
    rig.app->didWake();
    double now = KelvoController::uptime() + 10;
    // Three ticks at a thirtieth of a second show that the session keeps waiting, not merely that
    // it skips the first tick.
    for (int i = 0; i < 3; ++i) rig.app->tickAt(now += 1.0 / 30);
    EXPECT_TRUE(s.modeSuspended) << "the name field still has the keys";

    // Moving the focus to the roll is the only thing that changes between the two runs of ticks.
    rig.app->roll().rollView()->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i) rig.app->tickAt(now += 1.0 / 30);
    EXPECT_FALSE(s.modeSuspended) << "the session comes back once the typing ends";
}

}  // namespace kelvo::app
