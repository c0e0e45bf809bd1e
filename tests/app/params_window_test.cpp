// The parameter list in the launched app, offscreen on the null audio device: "/" opens it over the
// sound column with PINNED, CHANGED · FILTER, MACROS and "+ Macro"; a search without an exact match
// shows the closest dozen; only rows in view and six either side have live views, drawn from one
// pool that typing never rebuilds; the arrows step the highlighted parameter by 0.01 and 0.002
// with Shift, one undo step each; a pin toggle keeps its row where it was on screen; Escape,
// opening a bus and the focus leaving close it; holding C and turning cutoff maps one target as
// one undo step. Grabs of the list in dark and light.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/controller_params.h"
#include "app/controller_roll.h"
#include "app/kelvo_controller.h"
#include "app_window.h"
#include "model/defaults.h"
#include "model/registry.h"
#include "sound/knobs.h"
#include "sound/macros.h"
#include "sound/pins.h"
#include "support/window_events.h"
#include "ui/parameter_list_views.h"
#include "ui/parameter_row.h"
#include "ui/theme.h"

namespace kelvo::app {
namespace params_window_test {

using test::grabFolder;
using test::typeKey;

struct ParamsRig : app_window::AppWindow {
    ParamsRig() : AppWindow("tarvel-params-") { launch(1400, 900, Keys::active); }
    KelvoController::ParamsLink& params() { return app->params(); }
    ParameterList& list() { return *params().list(); }
    ui::ParamListViews& views() { return *dynamic_cast<ui::ParamListViews*>(params().views()); }
    Track& track() { return state().project.tracks[std::size_t(state().track)]; }
    QLineEdit* search() { return qobject_cast<QLineEdit*>(widget(2742)); }
    // A melodic ANALOG Track playing its INIT sound with two Pins and its cutoff moved off it.
    void changedAnalogTrack() {
        Track& t = track();
        t.kind = 0;
        setSynthKind(t, SynthKind::ANALOG);
        t.presetName = {};
        pins::setKeys(t, {"resonance", "drive"});
        t.cutoff *= 0.5f;
        app->refresh();
    }
    // A key as X11 delivers it, with its scan code, to the focused view through the window's chain.
    static int scanCode(int k) {
        switch (k) {
            case Qt::Key_Up: return 103 + 8;
            case Qt::Key_Down: return 108 + 8;
            case Qt::Key_Left: return 105 + 8;
            case Qt::Key_Right: return 106 + 8;
            case Qt::Key_Return: return 28 + 8;
            case Qt::Key_Escape: return 1 + 8;
            case Qt::Key_Slash: return 53 + 8;
            case Qt::Key_F: return 33 + 8;
            case Qt::Key_C: return 46 + 8;
            default: return 0;
        }
    }
    void send(QEvent::Type type, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : app->window();
        QKeyEvent event(type, k, mods, quint32(scanCode(k)), 0, 0, text);
        QApplication::sendEvent(to, &event);
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        send(QEvent::KeyPress, k, mods, text);
        send(QEvent::KeyRelease, k, mods, text);
    }
    void type(const std::string& text) {
        for (char ch : text) typeKey(QApplication::focusWidget(), 0, Qt::NoModifier, QString(QChar(ch)));
    }
    void focusRoll() {
        QWidget* roll = app->roll().rollView();
        ASSERT_TRUE(roll);
        roll->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), roll);
    }
    std::vector<std::string> heads() {
        std::vector<std::string> out;
        for (const ListRow& r : list().rows)
            if (r.kind == kHeaderRow) out.push_back(r.title);
        return out;
    }
    int shownRowViews() {
        int n = 0;
        for (int s = 0; s < views().poolSize(); ++s) n += views().rowView(s)->isVisible() ? 1 : 0;
        return n;
    }
    int rowOf(const std::string& key, bool pinned) {
        for (int r = 0; r < int(list().rows.size()); ++r) {
            const ListRow& row = list().rows[std::size_t(r)];
            if (row.kind == kParameterRow && row.key == key && row.pinnedRow == pinned) return r;
        }
        return -1;
    }
};

void saveGrab(QWidget* w, const char* name) {
    const QImage picture = w->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    const std::string file = (grabFolder() / name).string();
    EXPECT_TRUE(picture.save(QString::fromStdString(file)));
    std::printf("list grab: %s\n", file.c_str());
}

}  // namespace params_window_test

using namespace params_window_test;

TEST(ParamsWindow, SlashOpensTheListWithPinnedChangedMacrosAndTheAddRowOverTheSoundColumn) {
    ParamsRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.params().views());
    rig.changedAnalogTrack();
    QWidget* overlay = rig.views().overlay();
    EXPECT_FALSE(overlay->isVisible());
    rig.focusRoll();
    rig.key(Qt::Key_Slash, Qt::NoModifier, "/");
    ASSERT_TRUE(rig.list().open);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), rig.search());
    const std::vector<std::string> heads = rig.heads();
    ASSERT_GE(heads.size(), 4u);
    EXPECT_EQ(heads[0], "PINNED");
    EXPECT_EQ(heads[1], "CHANGED \u00b7 FILTER");
    EXPECT_EQ(heads[2], "MACROS");
    bool addRow = false;
    for (const ListRow& r : rig.list().rows) addRow = addRow || (r.kind == kAddMacroRow && r.title == "+ Macro");
    EXPECT_TRUE(addRow);
    // It opens upward from 6 points above the search field and never covers the screen.
    const layout::Rect& column = rig.app->frames().soundPanel;
    const QRect field = rig.search()->geometry();
    EXPECT_EQ(overlay->geometry().bottom() + 1, field.top() - 6);
    EXPECT_EQ(overlay->geometry().left(), int(column.x));
    EXPECT_EQ(overlay->geometry().width(), int(column.width));
    const layout::Rect screen = layout::screenInPanel(column);
    EXPECT_GE(overlay->geometry().top(), int(screen.y + screen.height) - 1);
    // The first row is highlighted and the screen's knob follows it.
    EXPECT_EQ(rig.list().cursor, 1);
    EXPECT_EQ(rig.app->currentKnobCode(), rig.list().rows[1].code);

    saveGrab(rig.app->window(), "params_list_window_dark.png");
    ui::setLightAppearance(true);
    rig.app->refresh();
    saveGrab(overlay, "params_list_light.png");
    ui::setLightAppearance(false);
    rig.app->refresh();
    saveGrab(overlay, "params_list_dark.png");

    // Escape in the search field closes it and gives the keys to the roll.
    rig.key(Qt::Key_Escape);
    EXPECT_FALSE(rig.list().open);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(rig.search()->text().isEmpty());
}

TEST(ParamsWindow, CtrlFOpensItAndOpeningABusOrMovingTheFocusAwayClosesIt) {
    ParamsRig rig;
    ASSERT_TRUE(rig.app);
    rig.focusRoll();
    rig.key(Qt::Key_F, Qt::ControlModifier, "\x06");
    ASSERT_TRUE(rig.list().open);
    rig.app->openBus(0);
    EXPECT_FALSE(rig.list().open);
    EXPECT_FALSE(rig.views().overlay()->isVisible());

    rig.app->rowPress(0, 1, false);
    rig.search()->setFocus();
    rig.spin([&] { return rig.list().open; }, 2);
    ASSERT_TRUE(rig.list().open);
    // The focus watch: a view outside the field and the list closes it, once, afterwards.
    rig.app->controlWidget(710)->setFocus();
    EXPECT_TRUE(rig.list().open);
    EXPECT_TRUE(rig.spin([&] { return !rig.list().open; }, 2));
}

TEST(ParamsWindow, ASearchWithoutAnExactMatchShowsTheClosestDozenAndTypingKeepsThePool) {
    ParamsRig rig;
    ASSERT_TRUE(rig.app);
    rig.changedAnalogTrack();
    rig.search()->setFocus();
    rig.spin([&] { return rig.list().open; }, 2);
    ASSERT_TRUE(rig.list().open);
    // Only the rows in view and six either side have live views.
    const auto [first, end] = rig.list().rowsInView();
    EXPECT_EQ(rig.shownRowViews(), end - first);
    EXPECT_LT(rig.views().poolSize(), int(rig.list().knobRows.size()));
    const int pool = rig.views().poolSize();
    const int builds = rig.list().builds;
    const QList<ui::ParamRow*> views = rig.views().document()->findChildren<ui::ParamRow*>();

    rig.type("cut");
    EXPECT_EQ(rig.list().builds, builds + 3);
    EXPECT_EQ(rig.views().document()->findChildren<ui::ParamRow*>(), views);
    EXPECT_LE(rig.views().poolSize(), pool);
    // CUT after cut rebuilds nothing.
    rig.search()->setText("CUT");
    EXPECT_EQ(rig.list().builds, builds + 3);

    rig.search()->clear();
    rig.type("resonanse");
    ASSERT_FALSE(rig.list().rows.empty());
    EXPECT_EQ(rig.list().rows[0].title, "NOTHING EXACT \u00b7 CLOSEST");
    EXPECT_LE(int(rig.list().rows.size()) - 1, kListResults);
    EXPECT_EQ(rig.views().document()->findChildren<ui::ParamRow*>().size(), views.size());
}

TEST(ParamsWindow, TheArrowsStepTheHighlightedParameterOneUndoStepAPress) {
    ParamsRig rig;
    ASSERT_TRUE(rig.app);
    rig.changedAnalogTrack();
    rig.search()->setFocus();
    rig.spin([&] { return rig.list().open; }, 2);
    ASSERT_TRUE(rig.list().open);
    rig.type("cutoff");
    const int cursor = rig.list().cursor;
    ASSERT_GE(cursor, 0);
    const ListRow& row = rig.list().rows[std::size_t(cursor)];
    ASSERT_EQ(row.key, "cutoff");
    const int tag = row.knobCode;
    const double start = rig.app->bridge().parameter(tag);
    const std::size_t steps = rig.state().undoStack.size();
    rig.key(Qt::Key_Right);
    EXPECT_NEAR(rig.app->bridge().parameter(tag), start + 0.01, 1e-4);
    rig.key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_NEAR(rig.app->bridge().parameter(tag), start + 0.008, 1e-4);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 2);
    // The row's view shows the value the model holds.
    ui::ParamRow* view = dynamic_cast<ui::ParamRow*>(rig.views().rowView(tag - kListKnobFirst));
    ASSERT_TRUE(view);
    EXPECT_NEAR(view->normalized(), rig.app->bridge().parameter(tag), 1e-6);
    ASSERT_TRUE(view->valueText().has_value());
    EXPECT_EQ(view->valueText()->toStdString(), rig.app->bridge().parameterReading(tag));
    // Without the search, Down moves the highlight to the next parameter and Up back.
    rig.search()->clear();
    const int first = rig.list().cursor;
    rig.key(Qt::Key_Down);
    EXPECT_GT(rig.list().cursor, first);
    rig.key(Qt::Key_Up);
    EXPECT_EQ(rig.list().cursor, first);
    rig.key(Qt::Key_Up);
    EXPECT_EQ(rig.list().cursor, first) << "nothing selectable above the first row";
    EXPECT_TRUE(rig.list().open);
}

TEST(ParamsWindow, APinToggleKeepsItsRowAtTheSameScreenOffset) {
    ParamsRig rig;
    ASSERT_TRUE(rig.app);
    rig.changedAnalogTrack();
    rig.search()->setFocus();
    rig.spin([&] { return rig.list().open; }, 2);
    ASSERT_TRUE(rig.list().open);
    // Scroll down to a row well inside the sections.
    const int r = rig.rowOf("attack", false);
    ASSERT_GT(r, 0);
    rig.list().scrollTo(r);
    QScrollBar* bar = rig.views().scroll()->verticalScrollBar();
    const double offset = rig.list().top(r) - bar->value();
    const int slot = rig.list().rows[std::size_t(r)].knobCode - kListKnobFirst;
    rig.list().togglePin(slot);
    EXPECT_TRUE(rig.list().isPinned("attack"));
    const int moved = rig.rowOf("attack", false);
    ASSERT_GT(moved, r);  // the PINNED section grew above it
    EXPECT_NEAR(rig.list().top(moved) - bar->value(), offset, 1.0);
    EXPECT_EQ(rig.list().cursor, moved);
}

TEST(ParamsWindow, HoldingCAndTurningCutoffMapsOneTargetAsOneUndoStep) {
    ParamsRig rig;
    ASSERT_TRUE(rig.app);
    rig.changedAnalogTrack();
    std::string error;
    ASSERT_EQ(macros::add(rig.state().project, rig.state().track, "MACRO1", false, 0, error), 0) << error;
    // The first top knob is cutoff.
    pins::setKeys(rig.track(), {"cutoff"});
    rig.app->refresh();
    rig.focusRoll();
    const std::size_t steps = rig.state().undoStack.size();

    // Nothing turned: the hint says so and the stack stays.
    rig.send(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    EXPECT_TRUE(rig.params().map()->mapping());
    rig.send(QEvent::KeyRelease, Qt::Key_C, Qt::NoModifier, "c");
    EXPECT_FALSE(rig.params().map()->mapping());
    EXPECT_EQ(rig.app->hintText(), "MACRO1: nothing mapped");
    EXPECT_EQ(rig.state().undoStack.size(), steps);

    // Hold C, turn cutoff, let go.
    rig.send(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    ASSERT_TRUE(rig.params().map()->mapping());
    for (double v : {0.4, 0.5, 0.6}) {
        rig.app->beginEdit();
        rig.app->bridge().setParameter(0, v);
        rig.app->endEdit();
    }
    rig.send(QEvent::KeyRelease, Qt::Key_C, Qt::NoModifier, "c");
    EXPECT_FALSE(rig.params().map()->mapping());
    EXPECT_EQ(int(rig.track().macros[0].targetCount), 1);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    rig.app->projectUndo(false);
    EXPECT_EQ(int(rig.track().macros[0].targetCount), 0);
}

TEST(ParamsWindow, TheMacroTableReadsTypedAmountsAndWindowsInItsFields) {
    ParamsRig rig;
    ASSERT_TRUE(rig.app);
    rig.changedAnalogTrack();
    rig.search()->setFocus();
    rig.spin([&] { return rig.list().open; }, 2);
    ASSERT_TRUE(rig.list().open);
    // "+ Macro" in the list makes MACRO1, its table open under its row.
    int add = -1;
    for (int r = 0; r < int(rig.list().rows.size()); ++r)
        if (rig.list().rows[std::size_t(r)].kind == kAddMacroRow) add = r;
    ASSERT_GE(add, 0);
    const std::size_t steps = rig.state().undoStack.size();
    rig.list().choose(add);
    ASSERT_EQ(int(rig.track().macroCount), 1);
    EXPECT_EQ(macros::name(rig.track(), 0), "MACRO1");
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    std::string why;
    ASSERT_TRUE(macros::map(rig.state().project, rig.state().track, 0, *param::find("lfo_depth"), 0, 1, 0, 0, 1, why))
        << why;
    rig.app->refresh();
    int targetRow = -1;
    for (int r = 0; r < int(rig.list().rows.size()); ++r)
        if (rig.list().rows[std::size_t(r)].kind == kMacroTargetRow) targetRow = r;
    ASSERT_GE(targetRow, 0);
    // The head row's buttons and the target's two fields (a unipolar Macro) stand on their rows.
    auto* amount = qobject_cast<QLineEdit*>(rig.params().tableView(kMacroFieldFirst + targetRow * 4 + 0));
    auto* window = qobject_cast<QLineEdit*>(rig.params().tableView(kMacroFieldFirst + targetRow * 4 + 2));
    ASSERT_TRUE(amount);
    ASSERT_TRUE(window);
    EXPECT_EQ(rig.params().tableView(kMacroFieldFirst + targetRow * 4 + 1), nullptr);
    EXPECT_TRUE(amount->isVisible());
    EXPECT_EQ(amount->geometry().top(), int(rig.list().top(targetRow) + 3));
    EXPECT_EQ(amount->text().toStdString(), "+1 dB");
    EXPECT_EQ(window->text().toStdString(), "0\u2013100 %");

    // "3 db" typed and Return: +3 dB, one undo step, the keys back in the search field.
    const std::size_t before = rig.state().undoStack.size();
    amount->setFocus();
    amount->selectAll();
    rig.type("3 db");
    rig.key(Qt::Key_Return);
    const MacroTarget& target = rig.track().macros[0].targets[0];
    EXPECT_FLOAT_EQ(target.amount, 3);
    EXPECT_EQ(amount->text().toStdString(), "+3 dB");
    EXPECT_EQ(rig.state().undoStack.size(), before + 1);
    EXPECT_EQ(QApplication::focusWidget(), rig.search());
    EXPECT_TRUE(rig.list().open);

    window->setFocus();
    window->selectAll();
    rig.type("50 to 100");
    rig.key(Qt::Key_Return);
    EXPECT_FLOAT_EQ(rig.track().macros[0].targets[0].from, 0.5f);
    EXPECT_FLOAT_EQ(rig.track().macros[0].targets[0].to, 1.0f);
    EXPECT_EQ(window->text().toStdString(), "50\u2013100 %");
    EXPECT_EQ(rig.state().undoStack.size(), before + 2);
    EXPECT_TRUE(rig.list().open);

    saveGrab(rig.views().overlay(), "params_macro_table_dark.png");
}

}  // namespace kelvo::app
