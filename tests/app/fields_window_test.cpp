// The note and parameter fields in the launched app, offscreen: the Note panel in its row over two
// selected notes (a caption drag transposes them, dragging back leaves no undo step, grabbed into
// the test output), typed values with units, stepping blocked by an invalid draft, Tab between the
// cells, the Key and File menus and the Inspector's window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/chord_input.h"
#include "app/inspector.h"
#include "app/kelvo_controller.h"
#include "app/key_menu.h"
#include "app/note_cells.h"
#include "app/note_fields.h"
#include "app_window.h"
#include "model/arena.h"
#include "model/registry.h"
#include "sound/example_songs.h"
#include "sound/knobs.h"
#include "sound/pins.h"
#include "support/unique_folder.h"
#include "support/window_events.h"
#include "ui/controls.h"
#include "ui/draft_controls.h"
#include "ui/inspector_window.h"
#include "ui/widget_kit.h"

namespace kelvo::app {
namespace fields_window_test {

using test::grabFolder;
using test::typeKey;

// Launches the app at 1400 by 900 and gives the tests short ways to reach its state and cells. The
// launch can leave `app` null, so a test asserts `rig.app` before it calls a helper: `show` and
// `cell` use the pointer unchecked.
struct FieldsRig : app_window::AppWindow {
    FieldsRig() : AppWindow("tarvel-fields-") { launch(1400, 900, Keys::active); }
    // Runs before the base class is destroyed, so the app, if there is one, can still be asked for
    // its Inspector. Message boxes are top-level widgets of the whole process; one left open here
    // would turn up in a later test's search through `topLevelWidgets()`.
    ~FieldsRig() {
        if (QWidget* inspector = app ? app->inspectorView() : nullptr) inspector->hide();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w)) box->close();
    }
    void openMelodic() { openFirstMelodicLoop(); }
    // Stores a note and selects it.
    void put(int step, int pitch, int length = 192) {
        // The note goes straight into the project, past the controller's commands. Tests therefore
        // count undo steps after their calls to `put`, and call `show` before they look at the
        // window.
        ControllerState& s = state();
        Note n{};
        n.pitch = std::uint8_t(pitch);
        n.velocity = 100;
        n.length = std::uint16_t(length);
        // A failed ASSERT in a helper returns from the helper alone: the note is then neither
        // stored nor selected, and the test that called goes on with its failure recorded.
        ASSERT_TRUE(setNote(s.project, s.track, s.editor.state.pattern, step, 0, n));
        // The selection has one bit per note slot, and `put` uses slot 0 of the step, so the bit
        // is step * kSlotsPerStep. Bits add up: `put(0, 60)` and `put(4, 64)` leave both notes
        // selected.
        s.editor.state.selected.set(std::size_t(step * kSlotsPerStep));
        s.editor.state.focus = -1;
    }
    // Brings the window up to a state that was written directly: first the contents, then the
    // places, then the events these queued. Without it a cell could still show the old selection,
    // or not be placed yet.
    void show() {
        app->refresh();
        app->layout();
        QCoreApplication::processEvents();
    }
    // Searches the panel afresh at each call and returns null if there is no panel or no cell with
    // that tag. Hidden cells are found too, so a caller that needs one on screen also checks
    // `isVisible()`.
    ui::DraftScrub* cell(int tag) {
        QWidget* panel = app->notePanelView();
        if (!panel) return nullptr;
        for (ui::DraftScrub* c : panel->findChildren<ui::DraftScrub*>())
            if (c->tag() == tag) return c;
        return nullptr;
    }
    // Reads slot 0, the one `put` writes, on the open Track and pattern. It returns an int, so a
    // failed comparison prints a number and not the character that a `uint8_t` would give.
    int pitchAt(int step) {
        ControllerState& s = state();
        return stepAt(s.project, s.track, s.editor.state.pattern, step).notes[0].pitch;
    }
};

// Sends one mouse event at half the widget's height. `x` is in the widget's own coordinates and
// may lie outside it, as in a real drag that leaves the widget while the button is down. `held` is
// the set of buttons down after the event, so a release passes `Qt::NoButton`.
void mouse(QWidget* w, QEvent::Type type, double x, Qt::MouseButtons held) {
    const QPointF at(x, w->height() / 2.0);
    // A move is caused by no button, so Qt expects `NoButton` there and the pressed button in
    // `held` alone. The global position is worked out from the same point, so both coordinates
    // tell of the same travel.
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    // Delivered at once, not queued: when this returns the widget has handled the event, and a
    // test can check the result on its next line.
    QApplication::sendEvent(w, &e);
}

// Types the text key by key, as the keyboard would.
void typeText(QWidget* w, const QString& text) {
    // Qt's key codes for letters are those of the capitals, while the text keeps its case: "m" is
    // sent as key 0x4D with the text "m". Digits, space and the point have no case and pass
    // unchanged. Each key goes to `w`, even if the focus moves on the way.
    for (const QChar c : text) typeKey(w, c.toUpper().unicode(), Qt::NoModifier, QString(c));
}

// Depth first: a submenu is searched before the item that opens it. Null means that no enabled
// item carries the tag, so an item that is there but greyed out counts as not found.
QAction* findAction(QMenu* menu, int tag) {
    for (QAction* a : menu->actions()) {
        if (a->menu())
            if (QAction* inner = findAction(a->menu(), tag)) return inner;
        // An action without data reads as 0 here, so a search for tag 0 would stop at the first
        // such item.
        if (!a->isSeparator() && a->data().toInt() == tag && a->isEnabled()) return a;
    }
    return nullptr;
}

}  // namespace fields_window_test

using namespace fields_window_test;

// With two notes selected the cell 714 shows a change and not a pitch: it starts at 0, and the
// notes move by the same interval. The first drag goes out and back under one press; the second
// ends two semitones up.
TEST(FieldsWindow, TwoSelectedNotesTransposeInThePanelAndDraggingBackLeavesNoUndoStep) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    rig.put(0, 60);
    rig.put(4, 64);
    rig.show();
    QWidget* panel = rig.app->notePanelView();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    const layout::Rect row = rig.app->frames().panelRow;
    // The frame is in fractional points and a widget's geometry in whole ones, so the expected
    // rectangle is cut to int in the same way for each side.
    EXPECT_EQ(panel->geometry(), QRect(int(row.x), int(row.y), int(row.width), int(row.height)));
    ui::DraftScrub* pitch = rig.cell(714);
    ASSERT_TRUE(pitch);
    ASSERT_TRUE(pitch->isVisible());
    EXPECT_EQ(pitch->accessibilityLabel(), "TRANSP");
    EXPECT_EQ(pitch->accessibilityValue(), "0");
    for (int tag : {2720, 2721, 2722}) EXPECT_TRUE(rig.cell(tag)->isVisible()) << "Feel cells with notes: " << tag;

    // Counted once the notes are in place, so the comparisons below see just what the drags add.
    const std::size_t undo = rig.state().undoStack.size();
    const double x0 = pitch->width() / 2.0;
    mouse(pitch, QEvent::MouseButtonPress, x0, Qt::LeftButton);
    // Six points of travel make one semitone: 6 gives +1, 12 gives +2, and 0 is the place of the
    // press. The moves share one press, so each offset counts from there and not from the move
    // before.
    const std::pair<double, const char*> drags[] = {{6, "+1"}, {12, "+2"}, {0, "0"}};
    for (const auto& [offset, shown] : drags) {
        // The extra half point puts the pointer past the mark, 6.5 and not 6, so the result does
        // not hang on how an exact boundary is rounded. The way back needs none: it returns to the
        // very point of the press.
        mouse(pitch, QEvent::MouseMove, x0 + offset + (offset > 0 ? 0.5 : 0), Qt::LeftButton);
        EXPECT_EQ(pitch->accessibilityValue(), shown) << offset;
    }
    mouse(pitch, QEvent::MouseButtonRelease, x0, Qt::NoButton);
    EXPECT_EQ(rig.pitchAt(0), 60);
    EXPECT_EQ(rig.pitchAt(4), 64);
    EXPECT_EQ(rig.state().undoStack.size(), undo) << "no net change, no undo step";

    // A drag that ends away from its start is one undo step.
    mouse(pitch, QEvent::MouseButtonPress, x0, Qt::LeftButton);
    mouse(pitch, QEvent::MouseMove, x0 + 12.5, Qt::LeftButton);
    EXPECT_EQ(pitch->accessibilityValue(), "+2");
    // Taken while the button is still down, so the picture shows the cell at +2 in the middle of
    // the drag. It is checked and saved after the release, so a failed save cannot leave the drag
    // open.
    const QImage picture = rig.app->window()->grab().toImage();
    mouse(pitch, QEvent::MouseButtonRelease, x0 + 12.5, Qt::NoButton);
    // Both notes go up by the two semitones shown, 60 to 62 and 64 to 66, and keep their distance
    // of four.
    EXPECT_EQ(rig.pitchAt(0), 62);
    EXPECT_EQ(rig.pitchAt(4), 66);
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1);

    ASSERT_FALSE(picture.isNull());
    const std::string file = (grabFolder() / "note_panel_two_notes.png").string();
    EXPECT_TRUE(picture.save(QString::fromStdString(file))) << file;
    std::printf("window grab: %s\n", file.c_str());
}

// Escape has to find the drag still open, so it is sent between the move and the release. The
// release that follows then belongs to a drag that has ended and must change nothing.
TEST(FieldsWindow, EscapeOnTheDraggedCellPutsTheNotesBackWithoutAnUndoStep) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    rig.put(0, 60);
    rig.put(4, 64);
    rig.show();
    ui::DraftScrub* pitch = rig.cell(714);
    ASSERT_TRUE(pitch);
    const std::size_t undo = rig.state().undoStack.size();
    const double x0 = pitch->width() / 2.0;
    mouse(pitch, QEvent::MouseButtonPress, x0, Qt::LeftButton);
    // 18.5 points at six a semitone are three semitones, so 60 becomes 63 while the button is
    // down: the notes themselves move during the drag, not at its end.
    mouse(pitch, QEvent::MouseMove, x0 + 18.5, Qt::LeftButton);
    ASSERT_EQ(rig.pitchAt(0), 63);
    // The press alone brought the focus here, as the test never set it. Escape is a key event, so
    // in real use it reaches the cell through this focus.
    ASSERT_EQ(QApplication::focusWidget(), pitch);
    typeKey(pitch, Qt::Key_Escape);
    EXPECT_EQ(rig.pitchAt(0), 60);
    EXPECT_EQ(rig.pitchAt(4), 64);
    EXPECT_FALSE(rig.state().gesture);
    EXPECT_NE(QApplication::focusWidget(), pitch) << "the keys go back";
    // The button comes up 18.5 points away from the press. Had Escape left the drag alive, this
    // would apply the three semitones again or add an undo step.
    mouse(pitch, QEvent::MouseButtonRelease, x0 + 18.5, Qt::NoButton);
    EXPECT_EQ(rig.pitchAt(0), 60);
    EXPECT_EQ(rig.state().undoStack.size(), undo);

    // The arrows step the focused cell: one semitone for both notes, one undo step.
    pitch->setFocus(Qt::OtherFocusReason);
    typeKey(pitch, Qt::Key_Up);
    EXPECT_EQ(rig.pitchAt(0), 61);
    EXPECT_EQ(rig.pitchAt(4), 65);
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1);
}

TEST(FieldsWindow, SpaceInAnEmptySearchFieldPlaysOnceAndTypesInAFilledOne) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    // A bare line edit made for this test; the property set next is what marks it as a search
    // field. The window's root is its parent, so it can take the focus in the active window.
    auto* search = new QLineEdit(rig.kit->root());
    search->setProperty("searchField", true);
    search->setGeometry(10, 10, 100, 20);
    search->show();
    search->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), search);
    // The tests look for a change from this value and not for true, so they hold whichever way
    // playback stood at the start.
    const bool playing = rig.state().playing;
    typeKey(search, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_NE(rig.state().playing, playing) << "Play pressed";
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), search) << "the field keeps the keys";
    // The last argument marks the event as an auto-repeat, as a held key sends it. A second toggle
    // would bring `playing` back to its first value, which is why the check after it is again for
    // "not equal".
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(search, &repeat);
    EXPECT_NE(rig.state().playing, playing) << "a held Space does not press again";
    search->setText("pad");
    // Read again here, because the Space above has already changed it. From now on the key must
    // leave playback alone and end up in the text.
    const bool now = rig.state().playing;
    typeKey(search, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_EQ(rig.state().playing, now);
    EXPECT_EQ(search->text(), "pad ");
    // Deleting a child takes it off its parent's list, so the root does not delete it a second
    // time. It also leaves the field of the app as the one to test below.
    delete search;

    // The parameter list's search field is one by its tag.
    auto* find = qobject_cast<QLineEdit*>(rig.app->controlWidget(2742));
    ASSERT_TRUE(find);
    find->clear();
    find->show();
    find->setFocus(Qt::OtherFocusReason);
    // Qt gives no focus to a widget whose parents are hidden, even after its own `show()`. In that
    // case there is nothing to type into, and the test is skipped and not failed.
    if (QApplication::focusWidget() != find) GTEST_SKIP() << "the field is not shown in this window";
    const bool before = rig.state().playing;
    typeKey(find, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_NE(rig.state().playing, before);
    EXPECT_TRUE(find->text().isEmpty());
}

TEST(FieldsWindow, TabWalksTheCellsAndDigitsTypeIntoThem) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    rig.put(0, 60);
    rig.put(4, 64);
    rig.show();
    ui::DraftScrub* ratchet = rig.cell(2722);
    ASSERT_TRUE(ratchet && ratchet->isVisible());
    ratchet->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), ratchet);
    typeKey(ratchet, Qt::Key_Tab, Qt::NoModifier, "\t");
    EXPECT_EQ(QApplication::focusWidget(), rig.cell(919)) << "Tab from RATCHET wraps to START";
    typeKey(rig.cell(919), Qt::Key_Backtab, Qt::ShiftModifier, "\t");
    EXPECT_EQ(QApplication::focusWidget(), ratchet) << "Shift-Tab from START goes back to RATCHET";

    // A digit on VEL opens its field with the digit typed; Return applies it to both notes.
    ui::DraftScrub* velocity = rig.cell(712);
    velocity->setFocus(Qt::OtherFocusReason);
    // Kept to show that the digit went to the cell: the open Track must be the same after the 7.
    const int track = rig.state().track;
    typeKey(velocity, Qt::Key_7, Qt::NoModifier, "7");
    EXPECT_EQ(rig.state().track, track) << "the digit is typed, not a Track key";
    // The cell opens a line edit and hands it the focus, so the field is found through the focus.
    // If the digit went elsewhere the cast gives null and the test stops here.
    auto* typing = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->text(), "7");
    typeKey(typing, Qt::Key_0, Qt::NoModifier, "0");
    typeKey(typing, Qt::Key_Return);
    // A reference into the live state, so the two checks read the notes as they are after Return.
    // The 7 that opened the field and the 0 typed next make 70 together.
    const ControllerState& s = rig.state();
    EXPECT_EQ(stepAt(s.project, s.track, s.editor.state.pattern, 0).notes[0].velocity, 70);
    EXPECT_EQ(stepAt(s.project, s.track, s.editor.state.pattern, 4).notes[0].velocity, 70);

    // With nothing selected the Feel cells are not placed: Shift-Tab from START reaches VEL.
    rig.state().editor.clearSelection();
    rig.show();
    EXPECT_FALSE(rig.cell(2722)->isVisible());
    rig.cell(919)->setFocus(Qt::OtherFocusReason);
    // The last step is run just when START accepts the focus without a selection; otherwise the
    // test ends here without a failure.
    if (QApplication::focusWidget() == rig.cell(919)) {
        typeKey(rig.cell(919), Qt::Key_Backtab, Qt::ShiftModifier, "\t");
        EXPECT_EQ(QApplication::focusWidget(), rig.cell(712));
    }
}

TEST(FieldsWindow, AnInvalidDraftBlocksSteppingAndAValidOneIsAppliedFirst) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    auto* bpm = qobject_cast<QLineEdit*>(rig.app->controlWidget(710));
    ASSERT_TRUE(bpm);
    const float before = rig.state().project.bpm;
    bpm->setFocus(Qt::OtherFocusReason);
    bpm->selectAll();
    bpm->insert("abc");
    // `insert()` puts the text in by call and not by keys, so the test itself sets the flag that
    // Qt keeps for a user's edits. `selectAll()` comes first so that the text replaces the old
    // tempo and does not land in the middle of it.
    bpm->setModified(true);
    // Up on the text "abc" must add nothing to this count: the refusal comes before an edit, with
    // the tempo as it was and a hint in its place.
    const std::size_t undo = rig.state().undoStack.size();
    typeKey(bpm, Qt::Key_Up);
    EXPECT_EQ(rig.app->hintText(), "Enter a valid value before adjusting");
    EXPECT_EQ(rig.app->hintKind(), 1);
    EXPECT_EQ(rig.state().project.bpm, before);
    EXPECT_EQ(rig.state().undoStack.size(), undo);

    bpm->selectAll();
    bpm->insert("130");
    bpm->setModified(true);
    typeKey(bpm, Qt::Key_Up);
    // Whole numbers of this size are exact in a float, so plain equality will do: 130 + 1 = 131,
    // and below 131 - 10 = 121.
    EXPECT_EQ(rig.state().project.bpm, 131.0f) << "the typed 130, then one step up";
    typeKey(bpm, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(rig.state().project.bpm, 121.0f) << "Shift steps by 10";
}

TEST(FieldsWindow, ADragOnTheSwingCaptionMovesItAndBackLeavesNoUndoStep) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    QWidget* caption = rig.app->labels().at(711);
    ASSERT_TRUE(caption && caption->isVisible());
    EXPECT_GT(caption->width(), 0);
    const float before = rig.state().project.swing;
    const std::size_t undo = rig.state().undoStack.size();
    // The press is at 2, and travel counts from there: 4 is 2 points away and 42 is 40. At four
    // points a unit the 40 give ten units, or 0.01 of swing.
    mouse(caption, QEvent::MouseButtonPress, 2, Qt::LeftButton);
    mouse(caption, QEvent::MouseMove, 4, Qt::LeftButton);
    EXPECT_FLOAT_EQ(rig.state().project.swing, before) << "2 points are not a drag yet";
    mouse(caption, QEvent::MouseMove, 42, Qt::LeftButton);
    EXPECT_NEAR(rig.state().project.swing, before + 0.01, 1e-6) << "40 points: ten units of 0.001";
    // Back on the point of the press, nearer than the distance that first started the drag. Once
    // started it goes on following the pointer, so the swing returns to its old value and does not
    // stay at the last one.
    mouse(caption, QEvent::MouseMove, 2, Qt::LeftButton);
    EXPECT_FLOAT_EQ(rig.state().project.swing, before);
    mouse(caption, QEvent::MouseButtonRelease, 2, Qt::NoButton);
    EXPECT_EQ(rig.state().undoStack.size(), undo);

    mouse(caption, QEvent::MouseButtonPress, 2, Qt::LeftButton);
    mouse(caption, QEvent::MouseMove, 42, Qt::LeftButton);
    mouse(caption, QEvent::MouseButtonRelease, 42, Qt::NoButton);
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1) << "the whole drag is one undo step";
}

// The drag and the edit it holds open must end together. If a command closed the edit and left
// `fieldScrubbing` set, the next move would write to the swing outside an edit.
TEST(FieldsWindow, ACaptionDragEndsWithTheTouchThatHeldItsEdit) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    QWidget* caption = rig.app->labels().at(711);
    ASSERT_TRUE(caption);
    mouse(caption, QEvent::MouseButtonPress, 2, Qt::LeftButton);
    mouse(caption, QEvent::MouseMove, 42, Qt::LeftButton);
    ASSERT_TRUE(rig.app->noteFields().fieldScrubbing);
    // Taken before the command, which must keep what the drag has done so far. The move to 82 adds
    // another 40 points and would raise the swing by 0.01 more if the drag still ran.
    const float dragged = rig.state().project.swing;
    // A recording touch holds the open edit; the next command finishes it and the drag with it.
    rig.state().touchActive = true;
    rig.app->action(4);
    EXPECT_FALSE(rig.app->noteFields().fieldScrubbing);
    EXPECT_FALSE(rig.state().gesture);
    mouse(caption, QEvent::MouseMove, 82, Qt::LeftButton);
    EXPECT_EQ(rig.state().project.swing, dragged) << "the rest of the drag is ignored";
    // The button is still down when the command ends the drag, so a release comes late. It must
    // find nothing to finish and open no new edit.
    mouse(caption, QEvent::MouseButtonRelease, 82, Qt::NoButton);
    EXPECT_FALSE(rig.state().gesture);
}

TEST(FieldsWindow, ATimeTypedWithItsUnitIsReadInThatUnit) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    // A time in seconds pinned to the first top knob, on the open Track or else on a send bus.
    int knob = -1;
    // Points into the parameter registry and is set together with `knob`; a `knob` still at -1
    // means that no row fitted.
    const param::Info* row = nullptr;
    rig.openMelodic();
    Project& p = rig.state().project;
    for (int i = 0; i < param::count() && knob < 0; ++i) {
        const param::Info& r = param::info(i);
        // Passes over rows that are not in seconds or whose range leaves out 0.25, as the 250 ms
        // typed below must be a value the parameter can take without being limited.
        if (std::strcmp(r.unit, "s") != 0 || r.min > 0.25f || r.max < 0.25f) continue;
        if (pins::valid(p.tracks[std::size_t(rig.state().track)], r.key)) {
            pins::setKeys(p.tracks[std::size_t(rig.state().track)], {r.key});
        } else if (pins::validBus(p, 0, r.key)) {
            pins::setBusKeys(p, 0, {r.key});
            rig.app->action(216);
        } else {
            continue;
        }
        rig.show();
        // A valid pin is not enough: the first top knob must really show this row. The addresses
        // are compared, as both sides refer to the same registry entry. If it shows another one,
        // the loop goes on to the next row.
        if (knobs::registryInfo(rig.app->bridge().parameterCode(0)) == &r) {
            knob = 0;
            row = &r;
        }
    }
    if (knob < 0) GTEST_SKIP() << "no time in seconds can be pinned";
    auto* field = qobject_cast<QLineEdit*>(rig.app->controlWidget(800 + knob));
    ASSERT_TRUE(field);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    typeText(field, "250 ms");
    EXPECT_EQ(field->text(), "250 ms") << "letters are unit words, never turned into separators";
    typeKey(field, Qt::Key_Return);
    const ControllerState& s = rig.state();
    // The row is in seconds, so 250 ms must arrive as 0.25. Read without its unit the number would
    // be 250. The small tolerance leaves room for the rounding of the stored value.
    EXPECT_NEAR(row->get(s.project, s.track, 0), 0.25, 1e-4) << row->key;
    EXPECT_NE(QApplication::focusWidget(), field) << "Return gives the keys back";
}

TEST(FieldsWindow, TheKeyMenuShowsTheGuessAndAChoiceIsOneEdit) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    // Root 0 stands for the automatic key, as the checked "Auto" item below shows. The roots a
    // user can choose have other numbers.
    rig.state().project.keyRoot = 0;
    // The sixteen notes use the white keys alone, which C major and A minor share. What favours A
    // is the weight: steps 0, 4, 8 and 12 hold 57, an A, at a length of 1024, while the others
    // have 256.
    const int pitches[16] = {57, 60, 64, 69, 57, 60, 64, 67, 57, 62, 65, 69, 57, 60, 64, 59};
    for (int step = 0; step < 16; ++step) rig.put(step, pitches[step], step % 4 == 0 ? 1024 : 256);
    rig.state().editor.clearSelection();
    rig.show();
    EXPECT_EQ(rig.app->controls().at(2010)->title(), "Key A min");

    // `keyMenuFor()` hands the menu over to its caller, so the test owns it and its actions live
    // until the end of the test.
    std::unique_ptr<QMenu> menu(rig.app->keyMenuFor());
    QAction* autoItem = findAction(menu.get(), kKeyAuto);
    ASSERT_TRUE(autoItem);
    EXPECT_EQ(autoItem->text(), "Auto (A minor)");
    EXPECT_TRUE(autoItem->isChecked());
    const std::size_t undo = rig.state().undoStack.size();
    autoItem->trigger();
    EXPECT_EQ(rig.state().undoStack.size(), undo) << "the checked item again opens no edit";

    // The root items count semitones from C, so +2 is D. In the project C is 2, which makes D 4.
    // The choice names a root and no scale: the minor of the guess is stored with it, as
    // `keyScale` 1.
    findAction(menu.get(), kFirstRootItem + 2)->trigger();  // D
    EXPECT_EQ(rig.state().project.keyRoot, 4);
    EXPECT_EQ(rig.state().project.keyScale, 1);
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1);
    // No `show()` comes between the choice and this check: the menu item itself has to bring the
    // button's title up to date.
    EXPECT_EQ(rig.app->controls().at(2010)->title(), "Key D min");
}

TEST(FieldsWindow, TheFileButtonPopsUpTheFileMenuWithTheExamples) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    // The menu has to be open when this returns. An action that waited for the menu to close would
    // never let the test get to its items.
    rig.app->action(923);
    QCoreApplication::processEvents();
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    QStringList titles;
    for (QAction* a : popup->actions()) titles << a->text();
    EXPECT_TRUE(titles.contains("New project")) << titles.join(", ").toStdString();
    EXPECT_TRUE(titles.contains("Restart audio"));
    QMenu* examples = nullptr;
    for (QAction* a : popup->actions())
        if (a->menu() && a->text() == "Examples") examples = a->menu();
    ASSERT_TRUE(examples);
    const QList<QAction*> items = examples->actions();
    ASSERT_EQ(items.size(), exampleCount());
    // The menu's order is not that of the numbers: 1201 stands first, and 1200 comes last.
    EXPECT_EQ(items.front()->data().toInt(), 1201);
    EXPECT_EQ(items.back()->data().toInt(), 1200);
    // An open popup takes the mouse and the keys for the whole application, so it is closed before
    // the rig goes.
    popup->close();
}

TEST(FieldsWindow, TheInspectorOpensFromTheMenuADragIsOneStepAndARefusalLeavesNone) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    rig.show();
    QAction* item = nullptr;
    // The item is found by its text among the actions below the menu bar. It is used twice: the
    // first trigger opens the window and the one at the end hides it.
    for (QAction* a : rig.kit->window()->menuBar()->findChildren<QAction*>())
        if (a->text() == "Inspector") item = a;
    ASSERT_TRUE(item);
    item->trigger();
    QCoreApplication::processEvents();
    auto* window = dynamic_cast<ui::InspectorWindow*>(rig.app->inspectorView());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Inspector");

    // A registry row's slider: the whole drag is one undo step.
    QSlider* slider = nullptr;
    for (int i = 0; i < param::count() && !slider; ++i)
        if (std::strcmp(param::info(i).key, "engine1") == 0)
            slider = qobject_cast<QSlider*>(window->control(inspector_tag::kFirstRow + i));
    ASSERT_TRUE(slider);
    const std::size_t undo = rig.state().undoStack.size();
    // Stands for the mouse button on the slider: down starts the drag, and each `setValue` is a
    // move within it. Two values are set to show that several changes join into one step.
    slider->setSliderDown(true);
    slider->setValue(200);
    slider->setValue(400);
    EXPECT_TRUE(rig.state().gesture) << "the drag keeps its edit open";
    slider->setSliderDown(false);
    EXPECT_FALSE(rig.state().gesture);
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1);

    // A Lane target no Track has fails validation: taken back whole, no undo step, said so.
    window->scopeButton(4)->click();
    QCoreApplication::processEvents();
    auto* target = qobject_cast<QComboBox*>(window->control(inspector_tag::kFirstTarget + 1));
    ASSERT_TRUE(target);
    // A copy of the whole project, compared byte by byte below, so a refused change that left a
    // trace in some other field would show as well.
    auto before = std::make_unique<Project>(rig.state().project);
    // An entry the list does not offer by itself, so that the change gets past the popup and is
    // refused by the validation behind it. It is added last, which is why its index is `count() -
    // 1`.
    target->addItem("nothing", 100);
    Q_EMIT target->activated(target->count() - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(std::memcmp(before.get(), &rig.state().project, sizeof(Project)), 0);
    // Still the one step of the slider drag above; the refused change adds none.
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1);
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Change rejected");

    item->trigger();
    EXPECT_FALSE(window->isVisible()) << "the item again hides it";
}

TEST(FieldsWindow, ChordInputPlaysTheTriadOfTheOpenKey) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    rig.state().project.keyRoot = 2;   // C
    rig.state().project.keyScale = 0;  // major
    // Set directly, as the editor's own control would leave it. `chordInput()` must follow this
    // flag, both here and when the action below clears it.
    rig.app->chords().chordPanel = true;
    EXPECT_TRUE(rig.app->chords().chordInput());
    // The chord is built on the played note from every second note of the scale. In C major, D
    // takes F and A, three and then four semitones up: 62, 65, 69. The scale decides the
    // intervals, so this one is a minor triad.
    EXPECT_EQ(rig.app->chords().configuredChord(62), (std::array<int, 3>{62, 65, 69})) << "D4 F4 A4 in C major";
    // The Note control turns the editor's one chord flag off.
    rig.app->action(2140);
    EXPECT_FALSE(rig.app->chords().chordPanel);
    EXPECT_FALSE(rig.app->chords().chordInput());
}

TEST(FieldsWindow, UpAndDownWhileTypingApplyTheDraftThenStepAndABadDraftBlocks) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    rig.put(0, 60);
    rig.put(4, 64);
    rig.show();
    ui::DraftScrub* velocity = rig.cell(712);
    ASSERT_TRUE(velocity && velocity->isVisible());
    velocity->setFocus(Qt::OtherFocusReason);
    typeKey(velocity, Qt::Key_7, Qt::NoModifier, "7");
    auto* typing = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(typing);
    typeKey(typing, Qt::Key_0, Qt::NoModifier, "0");
    const ControllerState& s = rig.state();
    // Reads the note afresh at each call through the reference `s`, and as an int so that a
    // failure prints a number.
    auto velocityAt = [&](int step) {
        return int(stepAt(s.project, s.track, s.editor.state.pattern, step).notes[0].velocity);
    };
    // Counted while the 70 is typed but not yet applied. Up then makes two steps, one for the
    // draft and one for 70 to 71, and Shift-Down to 61 makes the third.
    const std::size_t undo = s.undoStack.size();
    typeKey(typing, Qt::Key_Up);
    EXPECT_EQ(velocityAt(0), 71) << "the typed 70, then one step up";
    EXPECT_EQ(velocityAt(4), 71);
    EXPECT_EQ(typing->text(), "71") << "the field shows the stepped value";
    EXPECT_EQ(QApplication::focusWidget(), typing) << "typing goes on";
    typeKey(typing, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(velocityAt(0), 61) << "Shift steps by 10";
    EXPECT_EQ(s.undoStack.size(), undo + 3) << "the draft, then each step";

    typing->selectAll();
    typeKey(typing, Qt::Key_X, Qt::NoModifier, "x");
    ASSERT_EQ(typing->text(), "x");
    // The draft "x" cannot be read as a number, so there is nothing to step from: the velocity
    // stays at 61, with a hint and no undo step.
    typeKey(typing, Qt::Key_Up);
    EXPECT_EQ(rig.app->hintText(), "Enter a valid value before adjusting");
    EXPECT_EQ(velocityAt(0), 61);
    EXPECT_EQ(s.undoStack.size(), undo + 3);
    typeKey(typing, Qt::Key_Escape);
    EXPECT_EQ(velocityAt(0), 61) << "Escape leaves without applying";
}

TEST(FieldsWindow, TheInspectorsTrackKindGoesThroughTheTrackListsConfirmation) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    rig.put(0, 60);
    rig.show();
    rig.app->toggleInspector();
    QCoreApplication::processEvents();
    auto* window = dynamic_cast<ui::InspectorWindow*>(rig.app->inspectorView());
    ASSERT_TRUE(window && window->isVisible());
    QComboBox* kind = nullptr;
    // The control of a registry row has the tag `kFirstRow` plus the row's index, so the row is
    // looked up by its key and the test does not depend on the order of the registry.
    for (int i = 0; i < param::count() && !kind; ++i)
        if (std::strcmp(param::info(i).key, "track_kind") == 0)
            kind = qobject_cast<QComboBox*>(window->control(inspector_tag::kFirstRow + i));
    ASSERT_TRUE(kind) << "the TRACK scope lists the kind";
    const int drums = kind->findData(int(TrackKind::DRUMS));
    ASSERT_GE(drums, 0);
    const int track = rig.state().track;
    const std::size_t undo = rig.state().undoStack.size();
    // The Track has notes: the track list asks first; Cancel keeps everything.
    auto answer = [](const char* button) {
        // The click is queued before the question is asked. A zero timer fires in whichever event
        // loop runs next, so the answer comes even if the dialog waits in a loop of its own; a
        // click placed after `activated` could then never be reached.
        QTimer::singleShot(0, [button] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    for (QAbstractButton* b : box->buttons())
                        if (b->text() == button) b->click();
        });
    };
    answer("Cancel");
    // `activated` is the signal of a user's choice; setting the index by call would not send it.
    Q_EMIT kind->activated(drums);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.state().project.tracks[std::size_t(track)].kind, std::uint8_t(TrackKind::MELODIC));
    EXPECT_EQ(rig.state().undoStack.size(), undo);
    EXPECT_EQ(rig.pitchAt(0), 60);

    answer("Change");
    Q_EMIT kind->activated(drums);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.state().project.tracks[std::size_t(track)].kind, std::uint8_t(TrackKind::DRUMS));
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1) << "one undo step, the track list's";
    rig.app->action(10);
    EXPECT_EQ(rig.state().project.tracks[std::size_t(track)].kind, std::uint8_t(TrackKind::MELODIC));
    // The change to drums and back must not cost the Track its notes: one undo restores the kind
    // and the pitch 60 together.
    EXPECT_EQ(rig.pitchAt(0), 60) << "undo brings the notes back";
}

TEST(FieldsWindow, TheTopKnobsCaptionsNameTheirParametersDragFocusAndReset) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    rig.show();
    auto* caption = dynamic_cast<ui::ScrubLabel*>(rig.app->labels().at(800));
    ASSERT_TRUE(caption);
    ASSERT_TRUE(caption->isVisible()) << "placed over the first knob";
    EXPECT_EQ(caption->text().toStdString(), rig.app->bridge().parameterName(0));
    QWidget* knob = rig.app->knobs().at(0);
    ASSERT_TRUE(knob && knob->isVisible());
    EXPECT_EQ(caption->geometry().left(), knob->geometry().left()) << "the caption stands over its knob";
    EXPECT_LT(caption->geometry().bottom(), knob->geometry().top());

    const int code = rig.app->bridge().parameterCode(0);
    const float before = rig.app->bridge().rawValue(code);
    const std::size_t undo = rig.state().undoStack.size();
    mouse(caption, QEvent::MouseButtonPress, 30, Qt::LeftButton);
    // Goes left from a value above 0.5 and right from the others, so a knob that starts near one
    // end has room to move. The point 30 - 60 = -30 lies outside the caption, as in a real drag.
    mouse(caption, QEvent::MouseMove, 30 + (before > 0.5f ? -60 : 60), Qt::LeftButton);
    mouse(caption, QEvent::MouseButtonRelease, 30 + (before > 0.5f ? -60 : 60), Qt::NoButton);
    const float dragged = rig.app->bridge().rawValue(code);
    EXPECT_NE(dragged, before) << "a sideways drag moves the knob's parameter";
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1);

    // A click without a drag gives the knob the keys.
    mouse(caption, QEvent::MouseButtonPress, 30, Qt::LeftButton);
    mouse(caption, QEvent::MouseButtonRelease, 30, Qt::NoButton);
    EXPECT_TRUE(knob->hasFocus());
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1) << "a click changes nothing";

    // A double-click resets it in one step; again, at the default, no step.
    mouse(caption, QEvent::MouseButtonPress, 30, Qt::LeftButton);
    mouse(caption, QEvent::MouseButtonRelease, 30, Qt::NoButton);
    mouse(caption, QEvent::MouseButtonDblClick, 30, Qt::LeftButton);
    mouse(caption, QEvent::MouseButtonRelease, 30, Qt::NoButton);
    // The test knows no default by number. It keeps the value the first reset gives and asks that
    // a second one leave both the value and the undo count alone.
    const float reset = rig.app->bridge().rawValue(code);
    const std::size_t afterReset = rig.state().undoStack.size();
    mouse(caption, QEvent::MouseButtonPress, 30, Qt::LeftButton);
    mouse(caption, QEvent::MouseButtonRelease, 30, Qt::NoButton);
    mouse(caption, QEvent::MouseButtonDblClick, 30, Qt::LeftButton);
    mouse(caption, QEvent::MouseButtonRelease, 30, Qt::NoButton);
    EXPECT_EQ(rig.app->bridge().rawValue(code), reset);
    EXPECT_EQ(rig.state().undoStack.size(), afterReset) << "resetting a default again leaves no step";
    // One step for the drag and at most one for the reset. It is no equality, because a drag that
    // happened to end on the default would leave the reset nothing to do.
    EXPECT_LE(afterReset, undo + 2);
}

TEST(FieldsWindow, TypedPitchNamesChanceAndALengthStepInTheNotePanel) {
    FieldsRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    rig.put(0, 60);
    rig.show();
    // Return on a cell opens its field with the value selected; the typed text replaces it.
    auto typeInto = [&](int tag, const QString& text) -> QLineEdit* {
        // Null stands for a cell that is missing or hidden, or one that opened no field. Callers
        // use the result just to see that the typing took place.
        ui::DraftScrub* c = rig.cell(tag);
        if (!c || !c->isVisible()) return nullptr;
        c->setFocus(Qt::OtherFocusReason);
        typeKey(c, Qt::Key_Return);
        auto* typing = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!typing) return nullptr;
        typeText(typing, text);
        typeKey(typing, Qt::Key_Return);
        return typing;
    };
    // With c4 as 60, bb3 is two semitones lower, 58, and G9 is 60 + 5 * 12 + 7 = 127, the highest
    // MIDI note. The names are typed in turn into the same note, so each starts from the pitch the
    // one before left.
    const std::pair<const char*, int> pitches[] = {{"bb3", 58}, {"H3", 58}, {"G9", 127}, {"c4", 60}};
    for (const auto& [text, pitch] : pitches) {
        ASSERT_TRUE(typeInto(714, text)) << text;
        EXPECT_EQ(rig.pitchAt(0), pitch) << text;
    }
    // A sixteenth is 6.25 %, so 12.5 is exactly two of them and is shown as typed, with the unit
    // added.
    ASSERT_TRUE(typeInto(2721, "12.5"));
    EXPECT_EQ(rig.cell(2721)->accessibilityValue(), "12.5 %") << "CHANCE 2 sixteenths";

    // Nothing selected: LENGTH steps the next note's length, 0.75 up to 218/256.
    rig.state().editor.clearSelection();
    rig.show();
    ui::DraftScrub* length = rig.cell(713);
    ASSERT_TRUE(length && length->isVisible());
    EXPECT_EQ(length->accessibilityValue(), "0.75");
    length->setFocus(Qt::OtherFocusReason);
    typeKey(length, Qt::Key_Up);
    // Lengths are counted in 256ths: 0.75 is 192, and 218 is the nearest count to 0.85, as 0.85 *
    // 256 = 217.6. The quotient is exact in binary, so a strict comparison holds.
    EXPECT_DOUBLE_EQ(rig.state().entryLength, 218 / 256.0);
}

}  // namespace kelvo::app
