// The parameter list's row views over the real model: a row's knob gestures go on to the
// controller's owner, each row carries its marks, caption ink and tips, the inline value field
// stands over the value box of one row at a time, and a glide eases the list to its target in
// 0.16 s on the clock it is given.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/controller_state.h"
#include "app/panel_pins.h"
#include "sound/new_song.h"
#include "sound/pins.h"
#include "ui/controls.h"
#include "ui/parameter_list.h"
#include "ui/parameter_list_link.h"
#include "ui/text_helpers.h"
#include "ui/theme.h"
#include "ui_fixture.h"

namespace kelvo {
namespace parameter_list_rows_test {

struct Pins : app::PinsHost {
    void pinHint(const std::string&, const std::string&, int) override {}
    void eqHint(const std::string&, int) override {}
    void cancelRollGesture() override {}
    bool listOpen() override { return false; }
};

// The controller's side: the tips it answers and what the list asks of it.
struct Outer : app::ListOuter {
    std::string inactive;
    std::string value = "CUTOFF\nType a value.";
    std::vector<std::pair<int, int>> tagged;
    int keysTaken = 0;
    app::ParameterList* list = nullptr;
    // The controller's refresh refreshes the list.
    void refresh() override {
        if (list) list->refreshList();
    }
    std::string inactiveTip(int) override { return inactive; }
    std::string valueTip(int) override { return value; }
    void takeKeys() override { ++keysTaken; }
    void editorTagged(int before, int after, app::TaggedControl*) override { tagged.emplace_back(before, after); }
    // The rest answers as a controller with nothing under way.
    std::vector<preset::Entry> presets() override { return {}; }
    std::vector<app::ListSample> samples() override { return {}; }
    void refreshRow(int) override {}
    void highlighted(int) override {}
    void rowHint(const std::string&, int, int) override {}
    void searchHint(const std::string&, int) override {}
    void searchCleared() override {}
    void hideHint() override {}
    void listClosed(bool) override {}
    void applyPreset(const preset::Preset&) override {}
    void putSample(const app::ListSample&) override {}
    void addMacro() override {}
    bool parameterEnabled(int) override { return true; }
    double parameter(int) override { return 0; }
    void setParameter(int, double) override {}
    void knobTouched(int) override {}
    void cancelRollGesture() override {}
};

struct FakeClock : app::shell::Clock {
    double t = 100;
    double now() const override { return t; }
};

struct RowsScene {
    struct App {
        App() { uitest::uiApp(); }
    } app;
    std::unique_ptr<app::ControllerState> state = std::make_unique<app::ControllerState>();
    Pins pins;
    Outer outer;
    FakeClock clock;
    uitest::RecordingOwner controls;
    ui::ParamListLink link{*state, pins, nullptr, &outer, clock};
    QScrollArea scroll;
    ui::ListDocument* document = new ui::ListDocument;
    RowsScene() {
        state->resetSelection();
        makeProject(state->project);
        state->track = 1;
        link.setControls(&controls);
        outer.list = &link.model();
        scroll.setWidgetResizable(false);
        scroll.setWidget(document);
        scroll.resize(340, 240);
        document->resize(320, 3000);
        link.attach(document);
        link.attachScroll(&scroll);
        scroll.show();
        link.model().viewHeight = 240;
        link.model().openList();
    }
    ui::ParamRow* row(int slot) { return link.rowView(slot); }
    QPointF centre(int slot, int part) { return row(slot)->partRect(part).center(); }
};

TEST(ParamListRows, ARowsKnobGesturesGoOnToTheControllersOwner) {
    RowsScene s;
    ui::ParamRow* row = s.row(0);
    ASSERT_TRUE(row && row->isVisible());
    // A drag on the value line: one edit around the values it sets.
    const QRectF line = row->partRect(ui::ParamRow::Line);
    const QPointF start(line.x() + 20, 12);
    uitest::uiMouse(row, QEvent::MouseButtonPress, start);
    uitest::uiMouse(row, QEvent::MouseMove, start + QPointF(30, 0));
    uitest::uiMouse(row, QEvent::MouseButtonRelease, start + QPointF(30, 0));
    EXPECT_EQ(s.controls.calls, (std::vector<std::string>{"touched", "latch", "beginEdit", "set", "endEdit"}));
    ASSERT_EQ(s.controls.values.size(), 1u);
    EXPECT_GT(s.controls.values[0], row->normalized());

    // A double click on the caption resets the row's knob as one edit.
    s.controls.calls.clear();
    const QPointF caption = s.centre(0, ui::ParamRow::Caption);
    uitest::uiMouse(row, QEvent::MouseButtonDblClick, caption);
    uitest::uiMouse(row, QEvent::MouseButtonRelease, caption);
    EXPECT_EQ(s.controls.calls, (std::vector<std::string>{"beginEdit", "doubleClicked", "endEdit"}));

    // A caption drag scrubs the row's field, and the search field keeps the keys.
    s.controls.calls.clear();
    uitest::uiMouse(row, QEvent::MouseButtonPress, caption);
    uitest::uiMouse(row, QEvent::MouseMove, caption + QPointF(8, 0));
    uitest::uiMouse(row, QEvent::MouseButtonRelease, caption + QPointF(8, 0));
    EXPECT_EQ(s.controls.calls, (std::vector<std::string>{"beginScrub", "preview", "endFieldScrub"}));
    EXPECT_EQ(s.outer.keysTaken, 1);
}

TEST(ParamListRows, RowsCarryTheirCaptionWidthInkAndTips) {
    RowsScene s;
    const int slot = 0;
    const app::ListRow& r = s.link.model().rows[std::size_t(s.link.model().knobRows[slot])];
    ui::ParamRow* row = s.row(slot);
    const QString caption = QString::fromStdString(r.title);
    ASSERT_EQ(row->caption(), caption);
    const double measured = std::ceil(QFontMetricsF(ui::monoFont(10)).horizontalAdvance(caption));
    EXPECT_EQ(row->captionWidth(), std::min(100 - (r.changed ? 6.0 : 0.0), measured + 6));
    // Enabled and not current: the dim ink.
    EXPECT_FALSE(row->captionInk().has_value());
    EXPECT_EQ(row->tipOf(ui::ParamRow::Caption).toStdString(),
              r.detail + " \u203a " + r.title + "\nID: " + r.key + "." + (r.changed ? "\nChanged from the Preset." : ""));
    EXPECT_EQ(row->tipOf(ui::ParamRow::ValueBox).toStdString(), s.outer.value);

    // A knob that rests says why in the caption's tip; a disabled row greys its caption.
    s.outer.inactive = "Off while the filter is bypassed";
    row->setKnobEnabled(false);
    s.link.refreshRow(slot);
    EXPECT_EQ(row->tipOf(ui::ParamRow::Caption).toStdString(), s.outer.inactive);
    ASSERT_TRUE(row->captionInk().has_value());
    EXPECT_EQ(*row->captionInk(), ui::themeGray(0.3, 1).now());
    // The current knob's caption takes the full ink.
    row->setKnobEnabled(true);
    row->setCurrent(true);
    s.link.refreshRow(slot);
    ASSERT_TRUE(row->captionInk().has_value());
    EXPECT_EQ(*row->captionInk(), ui::inkColour().now());
}

TEST(ParamListRows, FocusingARowsFieldOpensTheInlineEditorWithTheKeys) {
    RowsScene s;
    s.scroll.activateWindow();
    QApplication::setActiveWindow(&s.scroll);
    s.link.focusField(3001);
    ui::InstrumentField* field = s.link.editor();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->tag(), 3001);
    EXPECT_TRUE(s.row(1)->editing());
    EXPECT_EQ(field->selectedText(), field->QLineEdit::text()) << "the whole value is selected";
    EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST(ParamListRows, TheInlineFieldStandsOverOneRowsValueBoxAtATime) {
    RowsScene s;
    ui::ParamRow* first = s.row(0);
    uitest::uiMouse(first, QEvent::MouseButtonPress, s.centre(0, ui::ParamRow::ValueBox));
    uitest::uiMouse(first, QEvent::MouseButtonRelease, s.centre(0, ui::ParamRow::ValueBox));
    ui::InstrumentField* field = s.link.editor();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->tag(), 3000);
    EXPECT_EQ(field->property("tag").toInt(), 3000);
    EXPECT_EQ(field->parentWidget(), s.document);
    EXPECT_EQ(QRectF(field->geometry()), first->partRect(ui::ParamRow::ValueBox).translated(first->pos()));
    EXPECT_TRUE(first->editing());
    EXPECT_TRUE(first->tipOf(ui::ParamRow::ValueBox).isEmpty()) << "no tip under the field";
    EXPECT_EQ(field->QLineEdit::text(), first->valueText().value_or(QString()));
    EXPECT_EQ(field->accessibleName(), first->caption());
    EXPECT_EQ(s.outer.tagged, (std::vector<std::pair<int, int>>{{0, 3000}}));

    // Moving to the next row ends the first one's field there.
    ASSERT_EQ(s.link.listEditor(2201), field);
    EXPECT_FALSE(first->editing());
    EXPECT_TRUE(s.row(1)->editing());
    EXPECT_EQ(field->tag(), 3001);
    EXPECT_EQ(s.outer.tagged, (std::vector<std::pair<int, int>>{{0, 3000}, {3000, 0}, {0, 3001}}));

    s.link.listEditorDone();
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(field->tag(), 0);
    EXPECT_FALSE(s.row(1)->editing());
    EXPECT_EQ(s.outer.tagged.back(), (std::pair<int, int>{3001, 0}));
    // Tags that are not a slot's open nothing.
    EXPECT_EQ(s.link.listEditor(2199), nullptr);
    EXPECT_EQ(s.link.listEditor(2200 + 256), nullptr);
}

TEST(ParamListRows, AGlideEasesToItsTargetInSixteenHundredthsOfASecond) {
    RowsScene s;
    QScrollBar* bar = s.scroll.verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    ASSERT_GE(bar->maximum(), 600);
    s.link.scrolledTo(600, true);
    EXPECT_EQ(bar->value(), 0) << "a glide starts on the next frame";
    EXPECT_TRUE(s.link.gliding());
    s.clock.t += 0.04;
    EXPECT_TRUE(s.link.glideFrame());
    const int early = bar->value();
    s.clock.t += 0.04;
    EXPECT_TRUE(s.link.glideFrame());
    const int half = bar->value();
    // Eased out: quick at first, ahead of an even pace.
    EXPECT_GT(early, 0);
    EXPECT_GT(half, 300);
    EXPECT_LT(half, 600);
    EXPECT_GT(half - early, 0);
    s.clock.t += 0.08;
    EXPECT_FALSE(s.link.glideFrame());
    EXPECT_EQ(bar->value(), 600);
    EXPECT_FALSE(s.link.gliding());
    // The model heard every step and now rests at the target.
    EXPECT_EQ(s.link.model().scrollTop, 600);

    // A jump while a glide runs supersedes it.
    s.link.scrolledTo(100, true);
    s.clock.t += 0.05;
    s.link.glideFrame();
    s.link.scrolledTo(40, false);
    EXPECT_EQ(bar->value(), 40);
    EXPECT_FALSE(s.link.gliding());
    s.clock.t += 0.2;
    EXPECT_FALSE(s.link.glideFrame());
    EXPECT_EQ(bar->value(), 40);
}

TEST(ParamListRows, AHandleDraggedPastTheVisibleRowsScrollsTheListTowardThePointer) {
    RowsScene s;
    pins::setKeys(s.state->project.tracks[1], {"cutoff", "resonance", "drive"});
    s.link.model().builtFor.clear();
    s.link.model().refreshList();
    const int first = s.link.model().firstPinned();
    ASSERT_GE(first, 0);
    const double y = s.link.model().top(first) + 12;
    uitest::uiMouse(s.document, QEvent::MouseButtonPress, QPointF(10, y));
    ASSERT_EQ(s.link.model().dragFrom, 0);
    QScrollBar* bar = s.scroll.verticalScrollBar();
    const int before = bar->value();
    const double below = s.scroll.viewport()->height() + 30;
    uitest::uiMouse(s.document, QEvent::MouseMove, QPointF(10, before + below));
    EXPECT_EQ(bar->value(), before + 30);
    // Within the visible rows nothing scrolls.
    uitest::uiMouse(s.document, QEvent::MouseMove, QPointF(10, bar->value() + 20.0));
    EXPECT_EQ(bar->value(), before + 30);
    uitest::uiMouse(s.document, QEvent::MouseButtonRelease, QPointF(10, bar->value() + 20.0));
    EXPECT_EQ(s.link.model().dragFrom, -1);
}

}  // namespace parameter_list_rows_test
}  // namespace kelvo
