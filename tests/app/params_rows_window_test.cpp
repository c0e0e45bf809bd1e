// The parameter list's row views in the launched app, offscreen, with real events routed to the
// view under the point as the window would: a drag on a row's value line moves its parameter as
// one undo step; a press at x 21 of a pinned row takes its handle and at x 22 it does not; the
// inline value field reads a typed value through the field machinery, Escape and moving to
// another row drop the typing; chain and blocker marks explain themselves and show what they
// name; the caption and value tips come after half a second; the list glides to a row in 0.16 s
// on the window's clock. Grabs of the rows in dark and light.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <cstdio>
#include <string>

#include "app/controller_params.h"
#include "app/kelvo_controller.h"
#include "app/note_fields.h"
#include "app_window.h"
#include "model/defaults.h"
#include "model/registry.h"
#include "sound/knobs.h"
#include "sound/macros.h"
#include "sound/pins.h"
#include "support/window_events.h"
#include "ui/controls.h"
#include "ui/instrument_window.h"
#include "ui/parameter_list_views.h"
#include "ui/parameter_row.h"
#include "ui/theme.h"
#include "ui/tip_window.h"
#include "ui/window_shell.h"

namespace kelvo::app {
namespace params_rows_window_test {

struct FakeClock : shell::Clock {
    double t = 500;
    double now() const override { return t; }
};

struct RowsRig : app_window::AppWindow {
    FakeClock fake;
    RowsRig() : AppWindow("tarvel-rows-") {
        clock = &fake;
        launch(1400, 900, Keys::active);
    }
    KelvoController::ParamsLink& params() { return app->params(); }
    ParameterList& list() { return *params().list(); }
    ui::ParamListViews& views() { return *dynamic_cast<ui::ParamListViews*>(params().views()); }
    QWidget* doc() { return views().document(); }
    Track& track() { return state().project.tracks[std::size_t(state().track)]; }
    QLineEdit* search() { return qobject_cast<QLineEdit*>(widget(2742)); }
    // A melodic ANALOG Track on its INIT sound with its second oscillator off, three Pins and its
    // cutoff moved off the sound; the list open.
    bool openOnAnalog(std::vector<std::string> keys = {"resonance", "drive"}) {
        Track& t = track();
        t.kind = 0;
        setSynthKind(t, SynthKind::ANALOG);
        t.presetName = {};
        t.oscBLevel = 0;
        pins::setKeys(t, keys);
        t.cutoff *= 0.5f;
        app->refresh();
        search()->setFocus();
        return spin([&] { return list().open; }, 2);
    }
    int rowOf(const std::string& key, bool pinned = false) {
        for (int r = 0; r < int(list().rows.size()); ++r) {
            const ListRow& row = list().rows[std::size_t(r)];
            if (row.kind == kParameterRow && row.key == key && row.pinnedRow == pinned) return r;
        }
        return -1;
    }
    // The row view of a row, scrolled into view.
    ui::ParamRow* viewOf(int r) {
        if (r < 0) return nullptr;
        list().scrollTo(r);
        const int slot = list().rows[std::size_t(r)].knobCode - kListKnobFirst;
        auto* view = dynamic_cast<ui::ParamRow*>(views().rowView(slot));
        return view && view->isVisible() ? view : nullptr;
    }
    // A pointer event at a point of the document, given to the view under it there.
    void pointer(QEvent::Type type, QPointF at, Qt::MouseButtons held = Qt::LeftButton) {
        QWidget* to = doc()->childAt(at.toPoint());
        if (!to) to = doc();
        const QPointF local = to->mapFrom(doc(), at);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, to->mapTo(to->window(), local), to->mapToGlobal(local), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }
    void clickAt(QPointF at) {
        pointer(QEvent::MouseButtonPress, at);
        pointer(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    QPointF partAt(ui::ParamRow* view, int part) { return view->mapTo(doc(), view->partRect(part).center()); }
    void key(int k) { test::typeKey(QApplication::focusWidget(), k); }
    void type(const std::string& text) {
        for (char ch : text) test::typeKey(QApplication::focusWidget(), 0, Qt::NoModifier, QString(QChar(ch)));
    }
    std::string hint() { return dynamic_cast<ui::InstrumentWindow*>(app->window())->shell().shownHint(); }
};

void saveRowsGrab(QWidget* w, const char* name) {
    const QImage picture = w->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    const std::string file = (test::grabFolder() / name).string();
    EXPECT_TRUE(picture.save(QString::fromStdString(file)));
    std::printf("rows grab: %s\n", file.c_str());
}

}  // namespace params_rows_window_test

using params_rows_window_test::RowsRig;
using params_rows_window_test::saveRowsGrab;

TEST(ParamsRows, ADragOnARowsValueLineMovesItsParameterAsOneUndoStep) {
    RowsRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openOnAnalog());
    const int r = rig.rowOf("cutoff");
    ui::ParamRow* view = rig.viewOf(r);
    ASSERT_TRUE(view);
    const int tag = int(view->index());
    const double start = rig.app->bridge().parameter(tag);
    const std::size_t steps = rig.state().undoStack.size();
    const QRectF line = view->partRect(ui::ParamRow::Line);
    const QPointF from = view->mapTo(rig.doc(), QPointF(line.x() + 20, line.center().y()));
    const double travel = std::max(view->lineWidth() - 8, 20.0);
    rig.pointer(QEvent::MouseButtonPress, from);
    rig.pointer(QEvent::MouseMove, from + QPointF(travel / 4, 0));
    rig.pointer(QEvent::MouseMove, from + QPointF(travel / 5, 0));
    rig.pointer(QEvent::MouseButtonRelease, from + QPointF(travel / 5, 0), Qt::NoButton);
    // The handle follows the pointer one to one across the usable line.
    EXPECT_NEAR(rig.app->bridge().parameter(tag), std::min(start + 0.2, 1.0), 0.01);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    EXPECT_EQ(rig.app->currentKnobCode(), rig.list().rows[std::size_t(r)].code);
    EXPECT_NEAR(view->normalized(), rig.app->bridge().parameter(tag), 1e-6);
    // The row took the keys; the list stays open around it.
    EXPECT_EQ(QApplication::focusWidget(), view);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.list().open);
    rig.app->projectUndo(false);
    EXPECT_NEAR(rig.app->bridge().parameter(tag), start, 1e-6);
}

TEST(ParamsRows, APressAtX21OnAPinnedRowTakesItsHandleAndAt22ItDoesNot) {
    RowsRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openOnAnalog({"resonance", "cutoff", "attack"}));
    const int first = rig.rowOf("resonance", true), third = rig.rowOf("attack", true);
    ASSERT_GE(first, 0);
    ASSERT_GT(third, first);
    const double y = rig.list().top(first) + 12;
    // x 22 is the row view's caption: the knob becomes current, no drag starts.
    rig.clickAt(QPointF(22, y));
    EXPECT_EQ(rig.list().dragFrom, -1);
    EXPECT_EQ(rig.app->currentKnobCode(), rig.list().rows[std::size_t(first)].code);
    // x 21 is the handle: dragging it below the third Pin moves it there, one undo step.
    const std::size_t steps = rig.state().undoStack.size();
    rig.pointer(QEvent::MouseButtonPress, QPointF(21, y));
    EXPECT_EQ(rig.list().dragFrom, 0);
    rig.pointer(QEvent::MouseMove, QPointF(21, rig.list().top(third) + 20));
    EXPECT_EQ(rig.list().dragTo, 2);
    rig.pointer(QEvent::MouseButtonRelease, QPointF(21, rig.list().top(third) + 20), Qt::NoButton);
    EXPECT_EQ(rig.list().dragFrom, -1);
    EXPECT_EQ(pins::keys(rig.track()), (std::vector<std::string>{"cutoff", "attack", "resonance"}));
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    EXPECT_TRUE(rig.list().open);
}

TEST(ParamsRows, TheInlineFieldReadsATypedValueAndEscapeOrAnotherRowDropsTheTyping) {
    RowsRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openOnAnalog());
    ui::ParamRow* view = rig.viewOf(rig.rowOf("cutoff"));
    ASSERT_TRUE(view);
    const int field = int(view->fieldCode());
    rig.clickAt(rig.partAt(view, ui::ParamRow::ValueBox));
    ui::InstrumentField* editor = rig.views().link().editor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->tag(), field);
    EXPECT_EQ(QApplication::focusWidget(), editor);
    EXPECT_TRUE(view->editing());
    EXPECT_EQ(rig.app->controls().count(field), 1u) << "the field machinery finds it under its tag";
    EXPECT_EQ(editor->geometry(), view->partRect(ui::ParamRow::ValueBox).translated(view->pos()).toRect());

    // "2 kHz" and Return: the typed reader's value, one undo step, the keys back in the search.
    std::size_t steps = rig.state().undoStack.size();
    editor->selectAll();
    rig.type("2 kHz");
    rig.key(Qt::Key_Return);
    EXPECT_NEAR(rig.track().cutoff, 2000, 1);
    EXPECT_EQ(rig.state().undoStack.size(), steps + 1);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(view->editing());
    EXPECT_EQ(rig.app->controls().count(field), 0u);
    EXPECT_EQ(QApplication::focusWidget(), rig.search());
    EXPECT_TRUE(rig.list().open);
    EXPECT_EQ(view->valueText().value_or("").toStdString(), rig.app->bridge().parameterReading(int(view->index())));

    // Escape drops what was typed.
    steps = rig.state().undoStack.size();
    rig.clickAt(rig.partAt(view, ui::ParamRow::ValueBox));
    ASSERT_EQ(QApplication::focusWidget(), editor);
    editor->selectAll();
    rig.type("500");
    rig.key(Qt::Key_Escape);
    EXPECT_NEAR(rig.track().cutoff, 2000, 1);
    EXPECT_EQ(rig.state().undoStack.size(), steps);
    EXPECT_EQ(QApplication::focusWidget(), rig.search());
    EXPECT_TRUE(rig.list().open);

    // Opening another row's field while typing drops the typing too; the first row shows its value.
    rig.clickAt(rig.partAt(view, ui::ParamRow::ValueBox));
    editor->selectAll();
    rig.type("500");
    ui::ParamRow* other = rig.viewOf(rig.rowOf("resonance"));
    ASSERT_TRUE(other);
    rig.clickAt(rig.partAt(other, ui::ParamRow::ValueBox));
    EXPECT_EQ(editor->tag(), int(other->fieldCode()));
    EXPECT_NEAR(rig.track().cutoff, 2000, 1);
    EXPECT_EQ(rig.state().undoStack.size(), steps);
    EXPECT_FALSE(view->editing());
    EXPECT_TRUE(other->editing());
    // A value the reader refuses changes nothing and says why.
    editor->selectAll();
    rig.type("loud");
    rig.key(Qt::Key_Return);
    EXPECT_EQ(rig.state().undoStack.size(), steps);
    EXPECT_TRUE(rig.list().open);
}

TEST(ParamsRows, ChainAndBlockerMarksExplainThemselvesAndShowWhatTheyName) {
    RowsRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openOnAnalog());
    std::string error;
    ASSERT_EQ(macros::add(rig.state().project, rig.state().track, "WOBBLE", false, 0, error), 0) << error;
    ASSERT_TRUE(macros::map(rig.state().project, rig.state().track, 0, *param::find("cutoff"), 0, 1, 0, 0, 1, error))
        << error;
    rig.app->refresh();

    ui::ParamRow* cutoff = rig.viewOf(rig.rowOf("cutoff"));
    ASSERT_TRUE(cutoff);
    EXPECT_EQ(cutoff->macros(), 1u);
    EXPECT_FALSE(cutoff->blockText().has_value());
    EXPECT_FALSE(cutoff->partRect(ui::ParamRow::Chain).isEmpty());
    // Pointing at the chain explains it beside the mark; leaving takes the hint back.
    rig.pointer(QEvent::MouseMove, rig.partAt(cutoff, ui::ParamRow::Chain), Qt::NoButton);
    EXPECT_EQ(cutoff->hoverPart(), int(ui::ParamRow::Chain));
    EXPECT_EQ(rig.hint(), "Moved by WOBBLE \u00b7 click shows it");
    rig.pointer(QEvent::MouseMove, rig.partAt(cutoff, ui::ParamRow::Line), Qt::NoButton);
    EXPECT_EQ(cutoff->hoverPart(), 0);
    EXPECT_EQ(rig.hint(), "");
    // A click on it highlights the Macro's own row.
    rig.clickAt(rig.partAt(cutoff, ui::ParamRow::Chain));
    ASSERT_GE(rig.list().cursor, 0);
    EXPECT_EQ(rig.list().rows[std::size_t(rig.list().cursor)].code, 80);

    // The second oscillator is off: its shape is blocked by its level.
    ui::ParamRow* shape = rig.viewOf(rig.rowOf("osc_b_shape"));
    ASSERT_TRUE(shape);
    ASSERT_TRUE(shape->blockText().has_value());
    EXPECT_EQ(shape->because().toStdString(), "osc_b_level");
    const QString caption = shape->caption();
    EXPECT_EQ(shape->tipOf(ui::ParamRow::Caption).toStdString(),
              rig.app->params().inactiveTip(int(shape->index())));
    EXPECT_TRUE(shape->tipOf(ui::ParamRow::Blocker).startsWith(caption + "\n"));
    rig.pointer(QEvent::MouseMove, rig.partAt(shape, ui::ParamRow::Blocker), Qt::NoButton);
    EXPECT_EQ(shape->hoverPart(), int(ui::ParamRow::Blocker));
    const std::string why = rig.hint();
    EXPECT_EQ(why.rfind(caption.toStdString() + ": ", 0), 0u) << why;
    EXPECT_NE(why.find(" \u00b7 click shows "), std::string::npos) << why;
    rig.clickAt(rig.partAt(shape, ui::ParamRow::Blocker));
    ASSERT_GE(rig.list().cursor, 0);
    EXPECT_EQ(rig.list().rows[std::size_t(rig.list().cursor)].key, "osc_b_level");

    // The current row's caption takes the full ink, the rest the dim one.
    ui::ParamRow* level = rig.viewOf(rig.list().cursor);
    ASSERT_TRUE(level);
    ASSERT_TRUE(level->captionInk().has_value());
    EXPECT_EQ(*level->captionInk(), ui::inkColour().now());
    EXPECT_FALSE(shape->captionInk().has_value());
}

TEST(ParamsRows, CaptionAndValueTipsComeAfterHalfASecondOnTheWindowsClock) {
    RowsRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openOnAnalog());
    ui::ParamRow* view = rig.viewOf(rig.rowOf("cutoff"));
    ASSERT_TRUE(view);
    const ui::TipLayer& tips = dynamic_cast<ui::InstrumentWindow*>(rig.app->window())->shell().tips();
    const auto shown = [&] { return tips.window() && tips.window()->isVisible(); };
    // The window is larger than the offscreen screen: the row is moved onto it.
    const QPoint middle = QGuiApplication::primaryScreen()->geometry().center();
    QWidget* window = rig.app->window();
    window->move(window->pos() + middle - view->mapToGlobal(QPoint(0, 0)));
    QCoreApplication::processEvents();
    QCursor::setPos(view->mapToGlobal(view->partRect(ui::ParamRow::Caption).center().toPoint()));
    rig.app->screenFrame(1);
    EXPECT_EQ(tips.tipFor(), view);
    rig.fake.t += 0.45;
    rig.app->screenFrame(1.45);
    EXPECT_FALSE(shown());
    rig.fake.t += 0.06;
    rig.app->screenFrame(1.51);
    ASSERT_TRUE(shown());
    EXPECT_EQ(tips.window()->view()->text(), view->tipOf(ui::ParamRow::Caption));
    EXPECT_TRUE(view->tipOf(ui::ParamRow::Caption).contains("\nID: cutoff."));
    EXPECT_TRUE(view->tipOf(ui::ParamRow::Caption).endsWith("\nChanged from the Preset."));
    // On to the value box: its tip replaces the caption's on the next poll.
    QCursor::setPos(view->mapToGlobal(view->partRect(ui::ParamRow::ValueBox).center().toPoint()));
    rig.app->screenFrame(1.6);
    ASSERT_TRUE(shown());
    EXPECT_EQ(tips.window()->view()->text().toStdString(), rig.app->noteFields().fieldHint(int(view->fieldCode())));
    QCursor::setPos(QPoint(0, 0));
}

TEST(ParamsRows, TheListGlidesToARowInSixteenHundredthsOfASecond) {
    RowsRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openOnAnalog());
    QScrollBar* bar = rig.views().scroll()->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    const int far = rig.rowOf("cutoff") + 30;
    ASSERT_LT(far, int(rig.list().rows.size()));
    rig.list().highlight(far, true);
    const double target = rig.list().glideTo;
    ASSERT_GT(target, 100);
    EXPECT_EQ(bar->value(), 0) << "no jump";
    rig.fake.t += 0.08;
    rig.views().link().glideFrame();
    EXPECT_GT(bar->value(), target / 2);
    EXPECT_LT(bar->value(), target);
    rig.fake.t += 0.09;
    EXPECT_FALSE(rig.views().link().glideFrame());
    EXPECT_EQ(bar->value(), int(std::lround(target)));
    EXPECT_EQ(rig.list().glideTo, -1);
    // The highlighted row's view came into view with the rest.
    const int slot = rig.list().rows[std::size_t(far)].knobCode - kListKnobFirst;
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(rig.views().rowView(slot)->isVisible());
}

TEST(ParamsRows, GrabsOfTheRowsWithTheirMarksInDarkAndLight) {
    RowsRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openOnAnalog({"resonance", "osc_b_shape", "cutoff"}));
    std::string error;
    ASSERT_EQ(macros::add(rig.state().project, rig.state().track, "WOBBLE", false, 0, error), 0) << error;
    ASSERT_TRUE(
        macros::map(rig.state().project, rig.state().track, 0, *param::find("resonance"), 0, 1, 0, 0, 1, error))
        << error;
    rig.app->refresh();
    ui::ParamRow* chained = rig.viewOf(rig.rowOf("resonance", true));
    ui::ParamRow* blocked = rig.viewOf(rig.rowOf("osc_b_shape", true));
    ASSERT_TRUE(chained && blocked);
    EXPECT_EQ(chained->macros(), 1u);
    EXPECT_TRUE(blocked->blockText().has_value());
    rig.list().scrollTo(0);
    ui::setLightAppearance(true);
    rig.app->refresh();
    saveRowsGrab(rig.views().overlay(), "params_rows_light.png");
    ui::setLightAppearance(false);
    rig.app->refresh();
    saveRowsGrab(rig.views().overlay(), "params_rows_dark.png");
    // The highlighted row is the current knob: its caption takes the ink of the appearance shown.
    EXPECT_EQ(rig.list().cursor, rig.rowOf("resonance", true));
    ASSERT_TRUE(chained->captionInk().has_value());
    EXPECT_EQ(chained->captionInk()->name().toStdString(), ui::inkColour().now().name().toStdString());
    EXPECT_TRUE(chained->enabled());
    EXPECT_FALSE(chained->inactive());
}

// The Macro the screen lights warms its targets' captions in the open list, and lets go of them
// when another knob takes the screen.
TEST(ParamsRows, TheLitMacrosTargetsTakeTheWarmInkAndLoseItWhenTheScreenMovesOn) {
    RowsRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openOnAnalog());
    std::string error;
    ASSERT_EQ(macros::add(rig.state().project, rig.state().track, "WOBBLE", false, 0, error), 0) << error;
    const param::Info* cutoff = param::find("cutoff");
    ASSERT_TRUE(macros::map(rig.state().project, rig.state().track, 0, *cutoff, 0, 1, 0, 0, 1, error)) << error;
    rig.app->refresh();
    ui::ParamRow* target = rig.viewOf(rig.rowOf("cutoff"));
    ASSERT_TRUE(target);
    const auto warm = [&] {
        return target->captionInk() && target->captionInk()->name() == ui::warmInkColour().now().name();
    };
    EXPECT_FALSE(warm());

    rig.app->touchScreen(knobs::kFirstMacroCode);
    rig.app->presentScreen(true);
    ASSERT_EQ(rig.state().macroLit, 0);
    EXPECT_TRUE(warm()) << "the lit Macro's target kept its ink";

    rig.app->touchScreen(1000 + param::find("resonance")->id);
    rig.app->presentScreen(true);
    ASSERT_EQ(rig.state().macroLit, -1);
    EXPECT_FALSE(warm()) << "the caption stayed warm after the Macro went out";
}

}  // namespace kelvo::app
