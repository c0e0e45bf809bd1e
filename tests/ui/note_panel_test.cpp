// The Note panel's views over a real song: drawn cells and toggles, a drag, keys, typing and a
// toggle press reaching the notes, and a grab of the panel in both appearances.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <memory>
#include <string>

#include "app/controller_state.h"
#include "app/note_cells.h"
#include "app/note_fields.h"
#include "model/arena.h"
#include "sound/new_song.h"
#include "support/plain_field_host.h"
#include "ui/note_panel.h"
#include "ui_fixture.h"
#include "widget_fixture.h"

namespace kelvo {
namespace note_panel_test {

// A new song with Track 1 (melodic) open and two notes selected.
struct Rig : test::PlainFieldHost {
    // Members are built in this order and destroyed in reverse: the fields refer to the state, the
    // cells to the fields, and the window with its child panel goes before all three.
    std::unique_ptr<app::ControllerState> state = std::make_unique<app::ControllerState>();
    app::NoteFields fields{*state, *this};
    app::NoteCells cells{fields};
    uitest::ShownWindow window;
    ui::NotePanel* panel = nullptr;

    Rig() {
        state->resetSelection();
        makeProject(state->project);
        state->track = 1;
        state->openClip = {1, 0};
        state->editor.state.track = 1;
        // openPattern() is read once track and openClip are set; put() and at() then use the
        // stored pattern, so this has to come before the first put().
        state->editor.state.pattern = state->openPattern();
        state->editor.clearSelection();
        put(0, 60);
        put(4, 64);
        window.resize(1000, 60);
        panel = new ui::NotePanel(cells, &window);
        panel->layoutIn(QRect(0, 10, 1000, 40));
        panel->show();
        uitest::ShownWindow::settle();
    }
    // Writes the note into slot 0 of the step and adds it to the selection. The pattern must be
    // set already; a refused write shows up as a failed expectation here.
    void put(int step, int pitch) {
        Note n{};
        n.pitch = std::uint8_t(pitch);
        n.velocity = 100;
        n.length = 192;
        EXPECT_TRUE(setNote(state->project, 1, state->editor.state.pattern, step, 0, n));
        // Selection bits count slots, not steps: step 4 is bit 4 * kSlotsPerStep, the same index
        // that focus takes in the tests below.
        state->editor.state.selected.set(std::size_t(step * kSlotsPerStep));
    }
    // Reads the project afresh and returns a copy, so it has to be called again after an edit.
    Note at(int step) const { return stepAt(state->project, 1, state->editor.state.pattern, step).notes[0]; }
    // Only an edit that both succeeded and altered something marks the state as changed.
    void editResult(const edit::Result& r) override {
        if (r.ok && r.changed) state->changed();
    }
    // sendEvent delivers before it returns, so the result can be checked on the next line and the
    // event can live on the stack. No release is sent.
    void key(QWidget* to, int code, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, code, mods, text);
        QApplication::sendEvent(to, &press);
    }
};

TEST(NotePanel, CellsAndTogglesArePlacedByTheLayout) {
    uitest::uiApp();
    Rig rig;
    for (int tag : app::kNoteCells) {
        ui::DraftScrub* cell = rig.panel->cell(tag);
        // ASSERT, not EXPECT: a missing cell must end the test before the pointer is used.
        ASSERT_NE(cell, nullptr) << tag;
        EXPECT_TRUE(cell->isVisible()) << tag;
        EXPECT_EQ(cell->height(), 27);
    }
    EXPECT_EQ(rig.panel->cell(919)->geometry(), QRect(0, 7, 120, 27));
    EXPECT_EQ(rig.panel->cell(2720)->x(), 498);
    // This toggle ends at 872 + 40 = 912 and the next starts at 916, which leaves a gap of 4.
    EXPECT_EQ(rig.panel->toggle(2730)->geometry(), QRect(872, 7, 40, 27));
    EXPECT_EQ(rig.panel->toggle(2731)->geometry(), QRect(916, 7, 36, 27));
    EXPECT_EQ(rig.panel->cell(714)->accessibilityLabel(), "TRANSP");
    // Transposition is relative, so notes at 60 and 64 still read 0 before any drag.
    EXPECT_EQ(rig.panel->cell(714)->accessibilityValue(), "0");
    EXPECT_TRUE(ui::tipText(rig.panel->cell(712)).startsWith("VEL\n1 to 127"));

    const ui::ScrubBar start = rig.panel->owner().scrubBar(919);
    EXPECT_TRUE(start.visible);
    EXPECT_FALSE(start.mark) << "two notes: a span";
    // Focusing one of the two selected notes narrows the bar to that note. Step 4 is drawn at 4 /
    // 15, since steps count from 0 and step 15 would land at 1.
    rig.state->editor.state.focus = 4 * kSlotsPerStep;
    const ui::ScrubBar one = rig.panel->owner().scrubBar(919);
    EXPECT_TRUE(one.mark);
    EXPECT_DOUBLE_EQ(one.a, 4 / 15.0) << "a mark at the note's Step, not a span from the start";
    EXPECT_DOUBLE_EQ(one.b, 4 / 15.0);
    rig.state->editor.state.focus = -1;

    rig.state->editor.clearSelection();
    // Laid out again so that the panel takes in the emptied selection before visibility is read.
    rig.panel->layoutIn(QRect(0, 10, 1000, 40));
    EXPECT_FALSE(rig.panel->cell(2720)->isVisible()) << "no Feel cells without notes";
    EXPECT_FALSE(rig.panel->toggle(2731)->isVisible());
    EXPECT_TRUE(ui::tipText(rig.panel->cell(712)).startsWith("VEL\nValues for the next Note you draw or enter."));
}

TEST(NotePanel, DraggingThePitchCellTransposesAndIsOneUndoStep) {
    uitest::uiApp();
    Rig rig;
    ui::DraftScrub* pitch = rig.panel->cell(714);
    uitest::uiMouse(pitch, QEvent::MouseButtonPress, {20, 10});
    // Six pixels make one semitone: 20 to 26 gives +1, and 20 to 32 gives +2, counted from the
    // press.
    uitest::uiMouse(pitch, QEvent::MouseMove, {26, 10});
    EXPECT_EQ(pitch->accessibilityValue(), "+1");
    uitest::uiMouse(pitch, QEvent::MouseMove, {32, 10});
    EXPECT_EQ(pitch->accessibilityValue(), "+2");
    uitest::uiMouse(pitch, QEvent::MouseButtonRelease, {32, 10});
    EXPECT_EQ(rig.at(0).pitch, 62);
    EXPECT_EQ(rig.at(4).pitch, 66);
    // Two moves over two notes leave a single undo entry, and the release also closes the gesture.
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    EXPECT_FALSE(rig.state->gesture);
}

TEST(NotePanel, KeysStepWalkAndType) {
    uitest::uiApp();
    Rig rig;
    ui::DraftScrub* vel = rig.panel->cell(712);
    // Shift makes the step ten: 100 becomes 110.
    rig.key(vel, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(rig.at(0).velocity, 110);
    EXPECT_EQ(vel->accessibilityValue(), "110");

    // QApplication::focusWidget() reports a widget only while its window is active, so the window
    // is activated before the Tab check.
    rig.window.activateWindow();
    ui::DraftScrub* ratchet = rig.panel->cell(2722);
    ratchet->setFocus();
    rig.key(ratchet, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rig.panel->cell(919)) << "Tab from RATCHET goes to START";

    ui::DraftScrub* length = rig.panel->cell(713);
    rig.key(length, Qt::Key_Return);
    ui::InstrumentField* field = rig.panel->typingField();
    // noteTyping holds the tag of the cell being typed into, and 0 when no typing is open.
    EXPECT_EQ(rig.cells.noteTyping, 713);
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->overScrub());
    EXPECT_GT(field->x(), length->x()) << "over the cell, right of its caption";
    // Lengths are stored in 256ths of the typed unit: 0.5 becomes 128 on both notes, replacing
    // 192.
    field->setText("0.5");
    rig.key(field, Qt::Key_Return);
    EXPECT_EQ(rig.at(0).length, 128);
    EXPECT_EQ(rig.at(4).length, 128);
    EXPECT_EQ(rig.cells.noteTyping, 0);
    EXPECT_FALSE(field->isVisible());

    // With no focus the first call sets both notes to 8; with slot 0 focused the second changes
    // that note alone to 4. In sixteenths these are 50 % and 25 %, the ends of the placeholder's
    // range.
    rig.fields.setFeel(1, 8, false);
    rig.state->editor.state.focus = 0;
    rig.fields.setFeel(1, 4, false);
    rig.state->editor.state.focus = -1;
    rig.key(rig.panel->cell(2721), Qt::Key_Return);
    EXPECT_EQ(field->QLineEdit::text(), "") << "mixed values: nothing to edit, the range as placeholder";
    EXPECT_EQ(field->placeholderText(), "25\u201350 %");
    EXPECT_EQ(field->accessibleName(), "Chance of the selected notes");
    rig.key(field, Qt::Key_Escape);

    // The character travels in the event's text, which the key code alone would leave empty. Only
    // the last character is compared, so earlier content of the field doesn't matter.
    rig.key(rig.panel->cell(2721), Qt::Key_5, Qt::NoModifier, "5");
    EXPECT_EQ(rig.cells.noteTyping, 2721) << "a digit starts typing";
    EXPECT_EQ(field->QLineEdit::text().right(1), "5");
    rig.key(field, Qt::Key_Escape);
    EXPECT_EQ(rig.cells.noteTyping, 0);
}

TEST(NotePanel, TogglePressSetsSlideOnEveryNote) {
    uitest::uiApp();
    Rig rig;
    ui::NoteToggle* slide = rig.panel->toggle(2730);
    slide->click();
    EXPECT_TRUE(slide->lit());
    EXPECT_EQ(edit::Editor::feel(rig.at(0), edit::Editor::Feel::Slide), 1);
    EXPECT_EQ(edit::Editor::feel(rig.at(4), edit::Editor::Feel::Slide), 1);
    slide->click();
    EXPECT_FALSE(slide->lit());
}

TEST(NotePanel, GrabInBothAppearances) {
    uitest::uiApp();
    Rig rig;
    rig.fields.setFeel(1, 8, false);
    rig.panel->toggle(2730)->click();
    rig.panel->refreshPanel();
    uitest::ShownWindow::settle();
    QImage images[2];
    // The bool doubles as the index: false is 0 for dark, true is 1 for light.
    for (const bool light : {false, true}) {
        images[light] = uitest::grabIn(light, *rig.panel);
        const std::string file =
            (uitest::uiGrabFolder() / (light ? "note_panel_light.png" : "note_panel_dark.png")).string();
        EXPECT_TRUE(images[light].save(QString::fromStdString(file))) << file;
    }
    EXPECT_NE(images[0], images[1]);
    // Cells draw over the row: the middle of the VEL cell differs from the gap after it.
    const QImage& dark = images[0];
    // The VEL cell spans 372 to 492 and the next cell starts at 498, so x 432 is its middle and
    // 494 lies in the gap. Both samples share one height, near the cell's top.
    EXPECT_NE(dark.pixelColor(372 + 60, 7 + 3), dark.pixelColor(494, 7 + 3));
}

}  // namespace note_panel_test
}  // namespace kelvo
