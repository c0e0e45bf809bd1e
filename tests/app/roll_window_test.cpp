// The piano roll in the launched app, offscreen on the null audio device: an example's Clip shown
// in the roll (grabbed into the test output), a Ctrl-draw that Ctrl+Z takes back as one step, a
// note dragged, Tab through the notes, a step held with a second pressed, the View width button, the loop field
// and the keyboard beside the roll sounding its keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/controller_roll.h"
#include "app/instrument_layout.h"
#include "app/kelvo_controller.h"
#include "app_window.h"
#include "model/arena.h"
#include "support/unique_folder.h"
#include "support/window_events.h"
#include "ui/piano_view.h"
#include "ui/roll_view.h"
#include "ui/widget_kit.h"

namespace kelvo::app {
namespace roll_window_test {

using test::grabFolder;
using test::typeKey;

// The launched window with shortcuts for the tests below. The window is launched with active keys
// because many tests type into the roll or check the focus widget, and one round of events runs
// before the test body begins. Each test asserts app before it uses the rig.
struct RollRig : app_window::AppWindow {
    RollRig() : AppWindow("tarvel-roll-") {
        launch(1400, 900, Keys::active);
        QCoreApplication::processEvents();
    }
    // The cast gives null when the view is absent or of another class, so callers assert the
    // pointer first.
    ui::PianoRoll* roll() { return dynamic_cast<ui::PianoRoll*>(app->roll().rollView()); }
    ui::PianoView* keys() { return dynamic_cast<ui::PianoView*>(app->roll().pianoView()); }
    // Opens a Track through its button, as a click does.
    void openTrack(int track) {
        // The tag is the Track's index plus 200, so openTrack(1) sends 201.
        app->action(200 + track);
        QCoreApplication::processEvents();
    }
    // Puts a note in through the editor, with no pointer or layout involved. Lengths count 256 to
    // a Step, so the default 192 covers three quarters of one. A failed ASSERT here only leaves
    // this helper; the calling test runs on.
    void addNote(int step, int pitch, int length = 192) {
        ControllerState& s = state();
        const int pitches[1] = {pitch};
        const edit::Result r = s.editor.insert(s.project, step, pitches, 1, 100, length, false);
        // The message may be null, so it is replaced by an empty text before it is streamed.
        ASSERT_TRUE(r.ok && r.changed) << (r.message ? r.message : "");
        // A test that presses Tab afterwards relies on starting with nothing selected.
        s.editor.clearSelection();
        app->refresh();
    }
    // A slot with velocity 0 is empty, so only slots above 0 count as notes.
    int noteCount() {
        int count = 0;
        for (const Step& step : state().openSteps())
            for (const Note& n : step.notes) count += n.velocity > 0;
        return count;
    }
    // Returns a copy, so a value read before an edit does not follow the edit.
    Note noteAt(int step, int slot) { return state().openSteps()[std::size_t(step)].notes[slot]; }
};

// Qt reports the buttons still down after the event, so a release carries none while a press or a
// move carries the left one. The event is sent directly, so the widget has handled it by the time
// this returns.
void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, mods);
    QApplication::sendEvent(w, &e);
}

void press(QWidget* w, QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    mouse(w, QEvent::MouseButtonPress, at, mods);
}
void move(QWidget* w, QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    mouse(w, QEvent::MouseMove, at, mods);
}
void release(QWidget* w, QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    mouse(w, QEvent::MouseButtonRelease, at, mods);
}

// A trackpad's scroll in points, in the given phase.
void scroll(QWidget* w, QPointF at, QPoint pixels, Qt::ScrollPhase phase) {
    // The angle delta is filled in as twice the pixel delta, so a scroll of -30 points arrives
    // with an angle of -60.
    QWheelEvent e(at, w->mapToGlobal(at), pixels, pixels * 2, Qt::NoButton, Qt::NoModifier, phase, false);
    QApplication::sendEvent(w, &e);
}

// Sends only one half of a keystroke, which lets a test hold one key while it presses another.
void key(QWidget* w, int code, Qt::KeyboardModifiers mods, const QString& text, bool down) {
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, code, mods, text);
    QApplication::sendEvent(w, &e);
}

}  // namespace roll_window_test

using namespace roll_window_test;

TEST(RollWindow, OpeningATrackOfAnExampleShowsItsPatternsNotesAndIsGrabbed) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.app->loadExample(0);
    QCoreApplication::processEvents();
    ui::PianoRoll* roll = rig.roll();
    ASSERT_TRUE(roll);
    ui::PianoView* keys = rig.keys();
    ASSERT_TRUE(keys);
    // The roll and the keyboard under it fill the layout's roll frame.
    const layout::Rect frame = rig.app->frames().roll;
    EXPECT_TRUE(roll->isVisible());
    EXPECT_TRUE(keys->isVisible());
    // Layout frames are fractional while widget geometry is whole pixels, so the frame is rounded
    // before the comparison.
    EXPECT_EQ(roll->x(), int(std::lround(frame.x)));
    EXPECT_EQ(roll->y(), int(std::lround(frame.y)));
    EXPECT_EQ(keys->height(), 64);
    // QRect::bottom() is the last row inside the rectangle, y + height - 1, so one more is the
    // first row below the roll.
    EXPECT_EQ(keys->y(), roll->geometry().bottom() + 1);

    // The first Track with notes: opening it shows them where the roll hits them.
    int shownTrack = -1;
    // Stops at the first Track that has notes and leaves it open. If none has any, shownTrack
    // stays -1 and the assertion after the loop ends the test.
    for (int t = 0; t < rig.state().project.trackCount && shownTrack < 0; ++t) {
        rig.openTrack(t);
        if (rig.noteCount() > 0) shownTrack = t;
    }
    ASSERT_GE(shownTrack, 0);
    EXPECT_EQ(rig.state().editor.state.track, shownTrack);
    EXPECT_EQ(rig.state().editor.state.pattern, rig.state().openPattern());
    const std::vector<Step> steps = rig.state().openSteps();
    int id = -1;
    // A note's id is its Step times kSlotsPerStep plus its slot. The roll's hit test, its hoverId
    // and the editor's selection bits use the same numbering.
    for (int i = 0; i < int(steps.size()) * kSlotsPerStep && id < 0; ++i)
        if (steps[std::size_t(i / kSlotsPerStep)].notes[i % kSlotsPerStep].velocity > 0) id = i;
    ASSERT_GE(id, 0);
    const QPointF center = roll->qaNoteCenter(id / kSlotsPerStep, id % kSlotsPerStep);
    // The center must lie inside the widget first, since a hit outside it would say nothing about
    // what the user sees.
    EXPECT_TRUE(roll->rect().contains(center.toPoint())) << center.x() << "," << center.y();
    EXPECT_EQ(roll->qaHitNote(center), id);

    // repaint() paints before it returns, unlike update(), so the render count can be read on the
    // next line.
    roll->repaint();
    EXPECT_GE(roll->qaRenders(), 1);
    const QImage picture = rig.app->window()->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const std::string file = (grabFolder() / "window_roll_example.png").string();
    EXPECT_TRUE(picture.save(QString::fromStdString(file))) << file;
    std::printf("window grab: %s\n", file.c_str());
}

TEST(RollWindow, AnUnchangedRefreshRendersNothing) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    rig.addNote(2, 60);
    ui::PianoRoll* roll = rig.roll();
    ASSERT_TRUE(roll);
    // Painted once before counting, so that the render owed to the new note is already in the
    // baseline.
    roll->repaint();
    const int renders = roll->qaRenders();
    rig.app->refresh();
    QCoreApplication::processEvents();
    // Even a forced paint must reuse the finished picture: a paint and a render are counted apart,
    // and only the render is counted here.
    roll->repaint();
    EXPECT_EQ(roll->qaRenders(), renders);
    // A new note changes the picture.
    rig.addNote(6, 64);
    roll->repaint();
    EXPECT_EQ(roll->qaRenders(), renders + 1);
}

TEST(RollWindow, ScrollingInsideTheRenderedWindowRendersNothingAndTheNotesStillHit) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    app::ActionSender lengths;
    // Tag 702 with item 2 chooses the 64-Step length, as the assertion below confirms. The roll
    // has to be longer than the 16-Step view or there would be nothing to scroll.
    lengths.tag = 702;
    lengths.item = 2;
    rig.app->action(lengths);
    ASSERT_EQ(rig.state().rollSteps(), 64);
    // One press of the View width button goes from the whole roll to 16 Steps.
    rig.app->action(910);
    ASSERT_EQ(rig.app->roll().editing().viewSteps, 16);
    ui::PianoRoll* roll = rig.roll();
    ASSERT_TRUE(roll);
    // A note in the middle of the pitch window.
    double rows = 0, lowest = 0;
    // Fills in the number of rows shown and the lowest pitch; the start of the view is the first
    // part of the returned pair. With 24 rows from pitch 40, the middle would be 52.
    roll->qaFrame(&rows, &lowest);
    const int pitch = int(lowest + rows / 2);
    // A length of 256 fills the whole Step, so a point at 8.5 falls in the middle of the note.
    rig.addNote(8, pitch, 256);
    roll->repaint();
    const int rest = roll->qaRenders();
    // At rest the window is the view itself.
    EXPECT_DOUBLE_EQ(roll->qaWindow().width(), 16);

    // The first move leaves that window: the sliding tiles render once more, with margins.
    const QPointF over(roll->qaStepX(4), (roll->qaNotesTop() + roll->qaStripTop()) / 2);
    // The gesture begins with no movement, and no end phase is sent later, so the rest of the test
    // runs inside one scroll.
    scroll(roll, over, {0, 0}, Qt::ScrollBegin);
    scroll(roll, over, {-30, 0}, Qt::ScrollUpdate);
    int toward = -1;  // the sign of a delta that moves the view on
    double start = roll->qaFrame().first;
    // A start still at 0 means the first scroll pushed against the left end. The other sign is
    // then tried, with 60 points, and remembered for the moves below.
    if (start <= 0) {
        toward = 1;
        scroll(roll, over, {60, 0}, Qt::ScrollUpdate);
        start = roll->qaFrame().first;
    }
    ASSERT_GT(start, 0);
    roll->repaint();
    // Two or three scroll events came before this paint, yet they cost a single render, because
    // rendering happens when the roll paints and not when it is scrolled.
    EXPECT_EQ(roll->qaRenders(), rest + 1);
    const QRectF window = roll->qaWindow();
    EXPECT_GT(window.width(), 16);
    const int moved = roll->qaRenders();

    // Further moves inside the window only slide the tiles.
    const double before = start;
    for (int i = 0; i < 3; ++i) {
        // Three moves of 6 points make 18 in all, kept small so that the view stays within the
        // margins.
        scroll(roll, over, {6 * toward, 0}, Qt::ScrollUpdate);
        roll->repaint();
    }
    const double now = roll->qaFrame().first;
    EXPECT_NE(now, before);
    // The condition for the count below: the view's right edge, its start plus 16 Steps, must
    // still lie in the rendered window, because leaving it would call for a new render. The 1e-6
    // absorbs rounding.
    ASSERT_LE(now + 16, window.x() + window.width() + 1e-6);
    EXPECT_EQ(roll->qaRenders(), moved);

    // The slid picture shows the note where the view now has it, and the pointer finds it there.
    const QPointF center(roll->qaStepX(8.5), roll->qaGridPoint(8, pitch).y());
    // grab() paints the widget into a pixmap, so the render count checked after it also covers
    // this paint.
    const QImage shown = roll->grab().toImage();
    const QColor note = shown.pixelColor(center.toPoint());
    // The same height at Step 12.5, where the test put no note, gives the bare row's color to
    // compare with.
    const QColor row = shown.pixelColor(QPointF(roll->qaStepX(12.5), center.y()).toPoint());
    EXPECT_NE(note, row);
    EXPECT_EQ(roll->qaRenders(), moved);
    // No button is held, so the roll takes this as hovering and not as a drag.
    QMouseEvent hover(QEvent::MouseMove, center, roll->mapToGlobal(center), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(roll, &hover);
    // The note is alone in its Step and so sits in slot 0, which makes its id just the Step times
    // kSlotsPerStep.
    EXPECT_EQ(roll->roll().hoverId, 8 * kSlotsPerStep);
}

TEST(RollWindow, FoldFitAndTheLoopFieldStandAtTheModeRowsEndAndLeaveOnABusRow) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    const layout::ModeRowFrames& end = rig.app->frames().modeRowEnd;
    const auto at = [](const layout::Rect& r) {
        return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)),
                     int(std::lround(r.height)));
    };
    // Tags 908 and 909 are the fold and fit buttons, each paired with the frame the layout gives
    // it.
    for (const auto& [tag, frame] : {std::pair<int, layout::Rect>{908, end.fold}, {909, end.fit}}) {
        QWidget* button = rig.widget(tag);
        ASSERT_TRUE(button) << tag;
        EXPECT_TRUE(button->isVisible()) << tag;
        EXPECT_EQ(button->geometry(), at(frame)) << tag;
    }
    // The field and its caption depend on there being Patterns to loop, so the expectation is read
    // from the state and not fixed.
    const bool loop = !rig.state().loopPatterns().empty();
    QWidget* field = rig.widget(2130);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->isVisible(), loop);
    // The caption is looked up under the tag of the field it belongs to.
    QWidget* caption = rig.app->labels().at(2130);
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->isVisible(), loop);
    // Position and caption text are checked only while the field shows. The word is LENGTH when
    // there are Clips whose length it sets, otherwise LOOP.
    if (loop) {
        EXPECT_EQ(field->geometry(), at(end.loopField));
        EXPECT_EQ(caption->property("text").toString().toStdString(),
                  rig.state().lengthClips().empty() ? "LOOP" : "LENGTH");
    }
    // A bus row has no Notes to fold or fit.
    rig.app->action(216);
    QCoreApplication::processEvents();
    // A bus index of 0 or more means a bus row is open; without this the hidden controls below
    // would prove nothing.
    ASSERT_GE(rig.state().bus, 0);
    for (int tag : {908, 909, 2130}) EXPECT_FALSE(rig.widget(tag)->isVisible()) << tag;
}

TEST(RollWindow, ACtrlDrawAddsANoteAndCtrlZTakesItBackAsOneStep) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    ui::PianoRoll* roll = rig.roll();
    ASSERT_TRUE(roll);
    const std::size_t steps = rig.state().undoStack.size();
    const int before = rig.noteCount();
    // The roll opened on the rows round the entry pitch C3.
    const QPointF at = roll->qaGridPoint(3, 50);
    press(roll, at, Qt::ControlModifier);
    // One point of movement stays within Step 3, so the draw leaves a single note there.
    move(roll, at + QPointF(1, 0), Qt::ControlModifier);
    release(roll, at + QPointF(1, 0), Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.noteCount(), before + 1);
    EXPECT_EQ(rig.noteAt(3, 0).pitch, 50);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    // The release must close the gesture, or later edits would still count as part of it.
    EXPECT_FALSE(rig.state().gesture);

    // Ctrl+Z through the window's keys.
    ASSERT_EQ(QApplication::focusWidget(), roll);
    typeKey(roll, Qt::Key_Z, Qt::ControlModifier, "z");
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.noteCount(), before);
    EXPECT_EQ(rig.state().undoStack.size(), steps);
}

TEST(RollWindow, ADragMovesANoteInOneUndoStep) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    rig.addNote(2, 50);
    ui::PianoRoll* roll = rig.roll();
    ASSERT_TRUE(roll);
    const std::size_t steps = rig.state().undoStack.size();
    const QPointF from = roll->qaNoteCenter(2, 0);
    // The distance is that of four Steps, from 2 to 6, and the height is unchanged, so the pitch
    // must stay at 50.
    const QPointF to = from + QPointF(roll->qaStepX(6) - roll->qaStepX(2), 0);
    press(roll, from);
    // A short move comes before the long one, so the drag passes through two positions and still
    // has to end as one undo step.
    move(roll, from + QPointF(3, 0));
    move(roll, to);
    release(roll, to);
    QCoreApplication::processEvents();
    // Velocity 0 shows that the old slot was emptied and the note moved, not copied.
    EXPECT_EQ(rig.noteAt(2, 0).velocity, 0);
    EXPECT_EQ(rig.noteAt(6, 0).pitch, 50);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
}

TEST(RollWindow, TabSelectsTheNextNoteAndShiftTabThePrevious) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    rig.addNote(1, 50);
    rig.addNote(5, 52);
    ui::PianoRoll* roll = rig.roll();
    ASSERT_TRUE(roll);
    roll->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    // A reference, so each check below reads the selection as the last key left it.
    const edit::State& es = rig.state().editor.state;
    typeKey(roll, Qt::Key_Tab);
    // Nothing was selected before, so the first Tab takes the earliest note. Its bit is that of
    // slot 0 in Step 1.
    EXPECT_TRUE(es.selected.test(1 * kSlotsPerStep));
    EXPECT_FALSE(es.selected.test(5 * kSlotsPerStep));
    typeKey(roll, Qt::Key_Tab);
    EXPECT_TRUE(es.selected.test(5 * kSlotsPerStep));
    EXPECT_FALSE(es.selected.test(1 * kSlotsPerStep));
    // The keys stayed with the roll, and the selection was heard.
    EXPECT_EQ(QApplication::focusWidget(), roll);
    EXPECT_GE(rig.app->roll().editing().touchedCount, 2);
    // Qt delivers Shift+Tab as its own key, Key_Backtab, and not as Key_Tab with a modifier.
    typeKey(roll, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(es.selected.test(1 * kSlotsPerStep));
}

TEST(RollWindow, AStepKeyHeldWithASecondPressedWritesTheLength) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    // The expected length below wraps at the Pattern's end, so it holds only for 16 Steps.
    ASSERT_EQ(rig.state().patternSteps(), 16);
    // Step indexes start at 0 while the keys count from 1, so index 4 is the Step that Shift+5
    // holds.
    rig.addNote(4, 60);
    ui::PianoRoll* roll = rig.roll();
    ASSERT_TRUE(roll);
    roll->setFocus(Qt::MouseFocusReason);
    const std::size_t steps = rig.state().undoStack.size();
    // Shift+5 holds Step 5, Shift+3 stretches its notes through Step 3 round the Pattern's end.
    key(roll, Qt::Key_Percent, Qt::ShiftModifier, "%", true);
    EXPECT_EQ(rig.state().heldStep, 4);
    key(roll, Qt::Key_NumberSign, Qt::ShiftModifier, "#", true);
    // The second key goes up first, so Step 5 is held for as long as the stretch lasts.
    key(roll, Qt::Key_NumberSign, Qt::ShiftModifier, "#", false);
    key(roll, Qt::Key_Percent, Qt::ShiftModifier, "%", false);
    QCoreApplication::processEvents();
    // Steps 5 to 16 are 12 and Steps 1 to 3 are 3 more; 15 Steps of 256 make 3840.
    EXPECT_EQ(rig.noteAt(4, 0).length, 3840);
    EXPECT_EQ(rig.state().heldStep, -1);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
}

TEST(RollWindow, ZoomTwiceFromTheWholeRollGives16Then32ThenWhole) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    // A 64-Step Pattern: its whole roll is wider than both zoomed widths.
    app::ActionSender lengths;
    lengths.tag = 702;
    lengths.item = 2;
    rig.app->action(lengths);
    ASSERT_EQ(rig.state().rollSteps(), 64);
    app::NoteEditing& e = rig.app->roll().editing();
    // A viewSteps of 0 stands for the whole roll, which is where the cycle starts and ends.
    ASSERT_EQ(e.viewSteps, 0);
    for (const int expected : {16, 32, 0}) {
        rig.app->action(910);
        EXPECT_EQ(e.viewSteps, expected);
    }
}

TEST(RollWindow, TheLoopFieldSetsThePatternLengthAndRefusesOutOfRange) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    const std::size_t steps = rig.state().undoStack.size();
    // Stands for the text field as the sender, with the typed text, so no widget has to be edited.
    app::ActionSender sender;
    sender.tag = 2130;
    sender.textField = true;
    sender.text = "32";
    rig.app->action(sender);
    EXPECT_EQ(rig.state().patternSteps(), 32);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    sender.text = "2000";
    // Read after the accepted entry, so the one extra beep belongs to the refused 2000. The length
    // stays at the 32 set before.
    const int beeps = rig.app->beeps();
    rig.app->action(sender);
    EXPECT_EQ(rig.state().patternSteps(), 32);
    EXPECT_EQ(rig.app->beeps(), beeps + 1);
    // The open Clip is what a length change applies to.
    EXPECT_EQ(rig.app->hintText(),
              rig.state().lengthClips().empty() ? "Loop must be 1–1024 steps" : "Length must be 1–1024 steps");
}

TEST(RollWindow, TheKeyboardBesideTheRollPlaysKeyZeroAtOctaveThreeAsPitch48) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    ui::PianoView* keys = rig.keys();
    ASSERT_TRUE(keys);
    // The octave fixes the pitches of the keys: in octave 3, key 0 is 48, and each key to the
    // right adds 1.
    ASSERT_EQ(rig.state().octave, 3);
    EXPECT_EQ(keys->qaLabel(0), "C3");
    const QPointF at = keys->qaKeyPoint(0);
    press(keys, at);
    EXPECT_EQ(rig.state().currentPitch, 48);
    // The app counts the holds of a pitch on a Track. One press gives exactly 1, and the release
    // must bring it back to 0 or the note would go on sounding.
    EXPECT_EQ(rig.app->keys().holds(1, 48), 1);
    EXPECT_TRUE(keys->qaHeld(0));
    release(keys, at);
    EXPECT_EQ(rig.app->keys().holds(1, 48), 0);
    EXPECT_FALSE(keys->noteHeld());
}

TEST(RollWindow, InStepEntryTheKeyboardWritesAtTheCursorAndItMovesOn) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    ui::PianoRoll* roll = rig.roll();
    ui::PianoView* keys = rig.keys();
    ASSERT_TRUE(roll && keys);
    // Placing the cursor is enough to turn step entry on, as the next assertion checks.
    rig.app->roll().entry().placeCursor(2);
    ASSERT_TRUE(rig.app->roll().stepEntry());
    const std::size_t steps = rig.state().undoStack.size();
    const QPointF at = keys->qaKeyPoint(4);  // E3
    press(keys, at);
    // The press gathers the pitch in the one input chord the computer keys share.
    EXPECT_TRUE(rig.app->keys().inputChord().test(52));
    release(keys, at);
    // After the release the pitch stands at Step 2, the cursor has moved to 3 and the chord is
    // empty, so the next key starts a new one. Key 4 in octave 3 is 48 + 4 = 52.
    EXPECT_EQ(rig.noteAt(2, 0).pitch, 52);
    EXPECT_EQ(rig.state().editor.state.cursor, 3);
    EXPECT_TRUE(rig.app->keys().inputChord().none());
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
}

TEST(RollWindow, TheKeysLeavingForAFieldTakeTheWriteCursorAway) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    ui::PianoRoll* roll = rig.roll();
    ASSERT_TRUE(roll);
    // The roll takes the focus before the cursor is placed, so that moving to the tempo field
    // below is a real loss of focus for the roll.
    roll->setFocus(Qt::MouseFocusReason);
    rig.app->roll().entry().placeCursor(1);
    EXPECT_TRUE(rig.app->roll().editing().cursorPlaced);
    QWidget* bpm = rig.app->controlWidget(710);
    ASSERT_TRUE(bpm);
    bpm->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.app->roll().editing().cursorPlaced);
}

TEST(RollWindow, TheStepButtonModesExcludeEachOther) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    app::EditorActions& a = rig.app->roll().actions();
    struct Case {
        int tag;
        bool select, range, write;
    };
    // The order matters: each of the first four presses must turn on its own mode and turn off the
    // one before, and the repeated 903 must turn its mode off and leave none on.
    for (const Case& c : {Case{903, true, false, false}, Case{904, false, true, false}, Case{905, false, false, true},
                          Case{903, true, false, false}, Case{903, false, false, false}}) {
        rig.app->action(c.tag);
        EXPECT_EQ(a.selectLatch, c.select) << c.tag;
        EXPECT_EQ(a.rangeSelecting, c.range) << c.tag;
        EXPECT_EQ(a.writeChord, c.write) << c.tag;
        // The computer keys read the same WRITE mode.
        EXPECT_EQ(rig.app->keys().writeChord, c.write) << c.tag;
    }
    // The loop ended with no mode on, so a single press is enough to turn WRITE on.
    rig.app->action(905);
    EXPECT_EQ(rig.app->hintText(), "Stamp · play the pitches, then press Steps");
    // In WRITE mode a step button stamps the entry pitch at its Step.
    rig.app->action(1100 + 6);
    EXPECT_EQ(rig.noteAt(6, 0).pitch, 48);
}

TEST(RollWindow, CopyDeleteAndPasteThroughTheRollsKeys) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(1);
    rig.addNote(1, 50);
    ui::PianoRoll* roll = rig.roll();
    ASSERT_TRUE(roll);
    roll->setFocus(Qt::MouseFocusReason);
    // Selects the only note; copy and delete both act on the selection.
    typeKey(roll, Qt::Key_Tab);
    typeKey(roll, Qt::Key_C, Qt::ControlModifier, "c");
    EXPECT_TRUE(rig.state().editor.clipboard.valid);
    EXPECT_EQ(rig.app->hintText(), "Copied");
    // Counted after the copy, so the totals below cover the deletion and the paste, one undo step
    // each.
    const std::size_t steps = rig.state().undoStack.size();
    typeKey(roll, Qt::Key_Delete);
    EXPECT_EQ(rig.noteCount(), 0);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    typeKey(roll, Qt::Key_V, Qt::ControlModifier, "v");
    EXPECT_EQ(rig.noteCount(), 1);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 2);
}

TEST(RollWindow, UpWithShiftMovesOnePadOnDrums) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.openTrack(0);
    ASSERT_EQ(rig.state().project.tracks[0].kind, std::uint8_t(TrackKind::DRUMS));
    // The second 2 is the pitch, which on Drums names the Pad; one Pad up has to give 3.
    rig.addNote(2, 2, 256);
    ui::PianoRoll* roll = rig.roll();
    ASSERT_TRUE(roll);
    roll->setFocus(Qt::MouseFocusReason);
    typeKey(roll, Qt::Key_Tab);
    // A Drums note sits in its Pad's slot.
    int slot = -1;
    // The slot is searched for rather than taken as 0, because on Drums it depends on the Pad.
    for (int k = 0; k < kSlotsPerStep && slot < 0; ++k)
        if (rig.noteAt(2, k).velocity > 0) slot = k;
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(rig.state().editor.state.selected.test(std::size_t(2 * kSlotsPerStep + slot)));
    typeKey(roll, Qt::Key_Up, Qt::ShiftModifier);
    int pitch = -1;
    // All slots are read again, since a new Pad puts the note in a different slot than the one
    // found above.
    for (int k = 0; k < kSlotsPerStep; ++k)
        if (rig.noteAt(2, k).velocity > 0) pitch = rig.noteAt(2, k).pitch;
    EXPECT_EQ(pitch, 3);
}

TEST(RollWindow, ParkingPastTheLastSongStepParksAtIt) {
    RollRig rig;
    ASSERT_TRUE(rig.app);
    rig.app->roll().entry().parkSong(2000000);
    // Steps count from 0, so 1048575 is the last of 1048576, and the request for 2000000 is held
    // to it.
    EXPECT_EQ(rig.state().telemetry.step, 1048575);
    EXPECT_TRUE(rig.state().telemetry.parked);
    EXPECT_EQ(rig.state().parkSeen, 1048575);
}

}  // namespace kelvo::app
