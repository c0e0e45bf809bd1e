// The keyboard's Note | Chord pair and the Key popup in the launched app, offscreen: the two are
// joined segments with Chord's chevron choosing the Key, Note lit while chord input is off; the
// popup and Chord's detail read grey while the Key is guessed; Alt+Tab and Ctrl+E give the keys
// to the Note panel's cells.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include <string>

#include "app/chord_input.h"
#include "app/controller_roll.h"
#include "app/kelvo_controller.h"
#include "app/key_menu.h"
#include "app_window.h"
#include "model/arena.h"
#include "support/window_events.h"
#include "ui/controls.h"
#include "ui/draft_controls.h"
#include "ui/record_buttons.h"

namespace kelvo::app {
namespace note_controls_window_test {

using test::typeKey;

struct NoteControlsRig : app_window::AppWindow {
    NoteControlsRig() : AppWindow("tarvel-notecontrols-") { launch(1400, 900, Keys::active); }
    ~NoteControlsRig() { closeMenu(); }
    // The first melodic Track's loop, nothing selected.
    void openMelodic() {
        openFirstMelodicLoop();
        show();
    }
    void show() {
        app->refresh();
        app->layout();
        QCoreApplication::processEvents();
    }
    ui::SegmentButton* segment(int tag) { return dynamic_cast<ui::SegmentButton*>(widget(tag)); }
    // A click whose release falls `fromRight` points left of the control's right edge.
    void clickAt(QWidget* w, double fromRight) {
        const QPointF at(w->width() - fromRight, w->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
        QCoreApplication::processEvents();
    }
    QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    void closeMenu() {
        while (QMenu* menu = openMenu()) {
            menu->close();
            QCoreApplication::processEvents();
        }
    }
    bool chordOn() { return app->chords().chordPanel; }
};

}  // namespace note_controls_window_test

using namespace note_controls_window_test;

TEST(NoteControlsWindow, NoteAndChordAreJoinedSegmentsAndChordsChevronChoosesTheKey) {
    NoteControlsRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    ui::SegmentButton* note = rig.segment(2140);
    ui::SegmentButton* chord = rig.segment(913);
    ASSERT_TRUE(note && chord) << "Note and Chord are segment buttons";
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(chord->isVisible());
    EXPECT_TRUE(note->first());
    EXPECT_FALSE(note->last());
    EXPECT_TRUE(chord->last());
    EXPECT_TRUE(chord->chevron());
    EXPECT_EQ(note->width(), 52);
    EXPECT_EQ(note->geometry().right() + 1, chord->x()) << "the pair is joined";
    EXPECT_EQ(note->neighbor(1), chord);
    EXPECT_EQ(note->title(), "Note");
    EXPECT_EQ(note->tip(), "Note\nEach key plays a single note.");
    EXPECT_TRUE(note->lit()) << "Note is lit while chord input is off";
    EXPECT_FALSE(chord->lit());

    // A click on Chord's title turns chord input on; Note goes dark.
    rig.clickAt(chord, chord->width() / 2.0);
    EXPECT_TRUE(rig.chordOn());
    EXPECT_TRUE(chord->lit());
    EXPECT_FALSE(note->lit());
    EXPECT_EQ(rig.openMenu(), nullptr) << "no Key menu from the title";

    // With chord input on, Chord chooses the Key; it stays on.
    rig.clickAt(chord, chord->width() / 2.0);
    QMenu* menu = rig.openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "Key");
    EXPECT_TRUE(rig.chordOn());
    rig.closeMenu();

    // Note turns it off.
    rig.clickAt(note, note->width() / 2.0);
    EXPECT_FALSE(rig.chordOn());
    EXPECT_TRUE(note->lit());

    // The chevron, the rightmost 22 points, turns chord input on and pops the Key menu at once.
    rig.clickAt(chord, 10);
    EXPECT_TRUE(rig.chordOn());
    ASSERT_TRUE(rig.openMenu());
    EXPECT_EQ(rig.openMenu()->title(), "Key");
}

TEST(NoteControlsWindow, AGuessedKeyReadsGreyOnThePopupAndInChordsDetail) {
    NoteControlsRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    ControllerState& s = rig.state();
    // An A minor line on Auto.
    s.project.keyRoot = 0;
    const int pitches[16] = {57, 60, 64, 69, 57, 60, 64, 67, 57, 62, 65, 69, 57, 60, 64, 59};
    for (int step = 0; step < 16; ++step) {
        Note n{};
        n.pitch = std::uint8_t(pitches[step]);
        n.velocity = 100;
        n.length = std::uint16_t(step % 4 == 0 ? 1024 : 256);
        ASSERT_TRUE(setNote(s.project, s.track, s.editor.state.pattern, step, 0, n));
    }
    rig.show();
    auto* popup = dynamic_cast<ui::InstrumentPopup*>(rig.widget(2010));
    ASSERT_TRUE(popup) << "the Key control is a popup";
    EXPECT_EQ(popup->title(), "Key A min");
    EXPECT_TRUE(popup->automatic()) << "guessed: drawn grey";
    ui::SegmentButton* chord = rig.segment(913);
    ASSERT_TRUE(chord);
    ASSERT_TRUE(chord->detail());
    EXPECT_EQ(chord->detail()->toStdString(), " \u00b7 A min");
    EXPECT_EQ(chord->fullTitle().toStdString(), "Chord \u00b7 A min");

    // A chosen root is the Key itself: no longer grey.
    rig.app->keyMenuChose(kFirstRootItem + 2);  // D
    rig.show();
    EXPECT_EQ(popup->title(), "Key D min");
    EXPECT_FALSE(popup->automatic());
    EXPECT_EQ(chord->detail()->toStdString(), " \u00b7 D min");

    // The popup stands in the Idea panel's row; a click on it pops the Key menu.
    test::click(rig.widget(2008));
    QCoreApplication::processEvents();
    ASSERT_TRUE(popup->isVisible());
    test::click(popup);
    QCoreApplication::processEvents();
    QMenu* menu = rig.openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title(), "Key");
}

TEST(NoteControlsWindow, AltTabFromTheRollAndCtrlEGiveTheKeysToTheNotePanel) {
    NoteControlsRig rig;
    ASSERT_TRUE(rig.app);
    rig.openMelodic();
    ControllerState& s = rig.state();
    Note n{};
    n.pitch = 60;
    n.velocity = 100;
    n.length = 192;
    ASSERT_TRUE(setNote(s.project, s.track, s.editor.state.pattern, 2, 0, n));
    s.editor.state.selected.set(2 * kSlotsPerStep);
    rig.show();
    QWidget* roll = rig.app->roll().rollView();
    ASSERT_TRUE(roll);
    auto focusedCell = [] {
        auto* cell = dynamic_cast<ui::DraftScrub*>(QApplication::focusWidget());
        return cell ? cell->tag() : 0;
    };

    roll->setFocus(Qt::OtherFocusReason);
    typeKey(roll, Qt::Key_Tab, Qt::AltModifier, "\t");
    QCoreApplication::processEvents();
    EXPECT_EQ(focusedCell(), 919) << "the first cell, START";

    roll->setFocus(Qt::OtherFocusReason);
    typeKey(roll, Qt::Key_Backtab, Qt::AltModifier | Qt::ShiftModifier, "\t");
    QCoreApplication::processEvents();
    EXPECT_EQ(focusedCell(), 2722) << "backwards: the last cell, RATCHET";

    roll->setFocus(Qt::OtherFocusReason);
    typeKey(roll, Qt::Key_E, Qt::ControlModifier, "e");
    QCoreApplication::processEvents();
    EXPECT_EQ(focusedCell(), 919) << "Ctrl+E: the first cell";
}

}  // namespace kelvo::app
