// The parameter row with a recording owner: where its parts are, what each press, drag, key and
// hover reports, and which tip applies.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleActionInterface>

#include "ui/accessible_controls.h"
#include "ui/parameter_row.h"
#include "ui/parameter_row_access.h"
#include "ui_fixture.h"

namespace kelvo {
namespace parameter_row_test {

// Notes messages as text in calls, so a test can compare a whole sequence at once, and keeps
// numbers apart in values. That vector takes both the normalized settings from setParameter and
// the offsets in points from previewFieldScrub; which of them it holds depends on the part that
// was dragged.
class ListRecorder : public uitest::StillKnobs<ui::ParamListOwner> {
public:
    // Follows beginEdit and endEdit, so a row that asks in the middle of a drag learns that its
    // edit is open.
    bool gesture() const override { return open; }
    void beginEdit() override {
        calls.push_back("beginEdit");
        open = true;
    }
    void endEdit() override {
        calls.push_back("endEdit");
        open = false;
    }
    void knobTouched(std::int64_t) override { calls.push_back("touched"); }
    void setParameter(std::int64_t, double value) override { values.push_back(value); }
    void listShowMacro(std::uint32_t mask) override { calls.push_back("showMacro " + std::to_string(mask)); }
    void listShowBlocker(const QString& because) override { calls.push_back("showBlocker " + because.toStdString()); }
    void listEditValue(int row, QMouseEvent*) override { calls.push_back("editValue " + std::to_string(row)); }
    void listTogglePin(int row) override { calls.push_back("togglePin " + std::to_string(row)); }
    void listStep(int d) override { calls.push_back("step " + std::to_string(d)); }
    void adjustKnob(std::int64_t, int d, bool fine) override {
        calls.push_back("adjust " + std::to_string(d) + (fine ? " fine" : ""));
    }
    // The hover test meets this text again in hintNear, where it identifies the hint that the
    // chain put up.
    QString listChainText(std::uint32_t) override { return "Moved by Macro 1"; }
    void listExplainChain(ui::ParamRow*) override { calls.push_back("explainChain"); }
    void listExplainBlocker(const QString& why, ui::ParamRow*) override {
        calls.push_back("explainBlocker " + why.toStdString());
    }
    // Answering true says that the hint on show belongs to this row, and the hideHint calls in the
    // hover test follow from that answer.
    bool hintNear(const QString& text, const QWidget*) override {
        calls.push_back("hintNear " + text.toStdString());
        return true;
    }
    void hideHint() override { calls.push_back("hideHint"); }
    void beginFieldScrub(std::int64_t code) override { calls.push_back("beginScrub " + std::to_string(code)); }
    void previewFieldScrub(std::int64_t, double offset, bool) override {
        calls.push_back("preview");
        values.push_back(offset);
    }
    void endFieldScrub() override { calls.push_back("endScrub"); }
    void cancelFieldScrub() override { calls.push_back("cancelScrub"); }
    bool focusKnobForField(std::int64_t code) override {
        calls.push_back("focusKnob " + std::to_string(code));
        return true;
    }
    void labelDoubleClicked(std::int64_t code) override { calls.push_back("reset " + std::to_string(code)); }
    // The list document's side: a closed list with nothing dragged.
    bool searchFieldFocused() override { return false; }
    const std::vector<app::ListRow>& listRows() override { return rows; }
    int listCursor() override { return -1; }
    int listDragFrom() override { return -1; }
    int listDragTo() override { return -1; }
    double listPinX() override { return 0; }
    // The left end of the value line; the line's rectangle starts at this x whatever the row's
    // width.
    double listSliderX() override { return 104; }
    int macroLit() override { return -1; }
    bool macroOpen(int, const std::string&) override { return false; }
    int track() override { return 0; }
    int bus() override { return -1; }
    double listTop(int) override { return 0; }
    double listRowHeight(int) override { return 24; }
    int listRowAt(double) override { return -1; }
    int listGroupState(int) override { return -1; }
    ui::ParamRow* listKnob(int) override { return nullptr; }
    void listToggleGroup(int) override {}
    void listHandleBegin(int) override {}
    void listHandleMove(double) override {}
    void listHandleEnd(bool) override {}
    void addMacro() override {}
    void toggleMacroTable(int) override {}
    void listHighlight(int) override {}
    void listChoose(int) override {}
    void autoscroll(QMouseEvent*) override {}

    std::vector<app::ListRow> rows;
    std::vector<std::string> calls;
    std::vector<double> values;
    bool open = false;
};

// A 400 × 24 row, list knob 5, with every mark showing.
struct RowScene {
    // Before any widget member.
    struct App {
        App() { uitest::uiApp(); }
    } app;

    // Index 2205 reaches the owner in two forms: as 5, counted from 2200, in the list's messages,
    // and as 3005, counted from 3000, in those about the field. The window is the row's parent and
    // deletes it.
    RowScene() {
        uitest::uiApp();
        window.resize(420, 40);
        row = new ui::ParamRow(&window);
        row->setGeometry(0, 0, 400, 24);
        row->setIndex(2205);
        row->setListOwner(&owner);
        row->setCaptionWidth(60);
        row->setChanged(true);
        // The mask 0b101 has the value 5, the same number as the list knob. The 5 in "showMacro 5"
        // is this mask, while the 5 in "editValue 5" and "togglePin 5" is the row.
        row->setMacros(0b101);
        // The blocker has three texts with separate uses: this one is in its accessible name, the
        // next goes out when it is pressed, and the third is the explanation shown on hover.
        row->setBlockText(QString("Mono"));
        row->setBecause("voice_mode");
        row->setWhy("Mono makes glide inactive");
        window.show();
    }
    QPointF centre(int part) const { return row->partRect(part).center(); }

    // Declared before the window so that it outlives the row, which keeps a pointer to it.
    ListRecorder owner;
    QWidget window;
    ui::ParamRow* row = nullptr;
};

TEST(ParamRow, MarksFollowTheCaptionAndTheChangeDot) {
    RowScene s;
    // The marks stack from the caption's end at 60. The change dot takes 6 points and the chain
    // 13, so with both present the chain starts at 67 and the blocker at 80. Without the dot they
    // move to 61 and 74, and without the chain as well the blocker takes 61.
    EXPECT_EQ(s.row->partRect(ui::ParamRow::Chain).x(), 60 + 7);
    EXPECT_EQ(s.row->partRect(ui::ParamRow::Blocker).x(), 60 + 20);
    s.row->setChanged(false);
    EXPECT_EQ(s.row->partRect(ui::ParamRow::Chain).x(), 60 + 1);
    EXPECT_EQ(s.row->partRect(ui::ParamRow::Blocker).x(), 60 + 14);
    s.row->setMacros(0);
    EXPECT_TRUE(s.row->partRect(ui::ParamRow::Chain).isEmpty());
    EXPECT_EQ(s.row->partRect(ui::ParamRow::Blocker).x(), 60 + 1);
    // The caption is centred on its 14-point line.
    EXPECT_EQ(s.row->partRect(ui::ParamRow::Caption), QRectF(0, 5, 60, 14));
}

TEST(ParamRow, LineBoxAndPinFromTheRightEdge) {
    RowScene s;
    EXPECT_EQ(s.row->partRect(ui::ParamRow::Pin), QRectF(382, 3, 18, 18));
    EXPECT_EQ(s.row->partRect(ui::ParamRow::ValueBox), QRectF(294, 3, 84, 18));
    EXPECT_EQ(s.row->partRect(ui::ParamRow::Line), QRectF(104, 2, 184, 20));
    // Too narrow: the line keeps 30 points and runs under the value box, which wins the hit.
    s.row->resize(200, 24);
    // By the same offsets the box would now fill 94 to 178 and the line would have to end at 88,
    // before its own start. The minimum keeps it at 104 to 134 instead, all of it under the box.
    const QRectF line = s.row->partRect(ui::ParamRow::Line);
    EXPECT_EQ(line.width(), 30);
    EXPECT_TRUE(line.intersects(s.row->partRect(ui::ParamRow::ValueBox)));
    EXPECT_EQ(s.row->partAt(QPointF(130, 12)), ui::ParamRow::ValueBox);
    EXPECT_EQ(s.row->partAt(QPointF(-1, 12)), ui::ParamRow::None);
}

TEST(ParamRow, StepTicksOnlyWhereTheyStandFourApart) {
    // The end ticks lie at 6 and 192, which leaves 186 points between them. 64 steps would stand
    // about 2.9 apart and are dropped; 10 steps stand 18.6 apart.
    EXPECT_TRUE(ui::ParamRow::tickPositions(200, 64).empty());
    const std::vector<double> ten = ui::ParamRow::tickPositions(200, 10);
    // Ten steps have eleven ticks, since both ends count. Zero steps give none, so a knob without
    // steps needs no separate check.
    ASSERT_EQ(ten.size(), 11u);
    EXPECT_EQ(ten.front(), 6);
    EXPECT_EQ(ten.back(), 192);
    EXPECT_TRUE(ui::ParamRow::tickPositions(200, 0).empty());
}

TEST(ParamRow, PressesOnEachPart) {
    RowScene s;
    // No releases are sent: these four parts act on the press itself, unlike the caption, whose
    // click waits for the release.
    uitest::uiMouse(s.row, QEvent::MouseButtonPress, s.centre(ui::ParamRow::Chain));
    uitest::uiMouse(s.row, QEvent::MouseButtonPress, s.centre(ui::ParamRow::Blocker));
    uitest::uiMouse(s.row, QEvent::MouseButtonPress, s.centre(ui::ParamRow::ValueBox));
    uitest::uiMouse(s.row, QEvent::MouseButtonPress, s.centre(ui::ParamRow::Pin));
    EXPECT_EQ(s.owner.calls,
              (std::vector<std::string>{"showMacro 5", "showBlocker voice_mode", "editValue 5", "togglePin 5"}));
    // A disabled row's value box does nothing.
    s.owner.calls.clear();
    s.row->setRowEnabled(false);
    uitest::uiMouse(s.row, QEvent::MouseButtonPress, s.centre(ui::ParamRow::ValueBox));
    EXPECT_TRUE(s.owner.calls.empty());
}

TEST(ParamRow, APressOutsideEveryPartGoesToTheList) {
    RowScene s;
    const QPointF gap(98, 12);  // between the padlock and the line
    ASSERT_EQ(s.row->partAt(gap), ui::ParamRow::None);
    // Built by hand so that the accepted flag can be read afterwards. Qt passes an ignored mouse
    // press on to the parent widget, and that is how a press in a row's gap reaches the list; a
    // row that accepted it would keep the list from seeing it.
    QMouseEvent press(QEvent::MouseButtonPress, gap, s.row->mapToGlobal(gap), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(s.row, &press);
    EXPECT_FALSE(press.isAccepted());
    EXPECT_TRUE(s.owner.calls.empty());
}

TEST(ParamRow, TheHandleFollowsThePointerAcrossTheLine) {
    RowScene s;
    s.row->setNormalized(0.25);
    const QRectF line = s.row->partRect(ui::ParamRow::Line);
    const QPointF start(line.x() + 40, 12);
    uitest::uiMouse(s.row, QEvent::MouseButtonPress, start);
    // The handle's travel is 8 points shorter than the line: 184 - 8 = 176. Half of it, 88 points,
    // is a change of 0.5.
    const double usable = line.width() - 8;
    uitest::uiMouse(s.row, QEvent::MouseMove, start + QPointF(usable / 2, 0));
    // One value after a press and a move: the press alone sets nothing, so taking hold of the line
    // doesn't make the knob jump.
    ASSERT_EQ(s.owner.values.size(), 1u);
    EXPECT_NEAR(s.owner.values.back(), 0.75, 1e-9);
    uitest::uiMouse(s.row, QEvent::MouseMove, start + QPointF(usable / 2, 0), Qt::ShiftModifier);
    // The pointer hasn't moved since the last event, yet Shift gives 0.25 + 0.5 / 6, about 0.333.
    // The value is worked out from where the drag began, at a sixth of the pace, and not from the
    // 0.75 just reported.
    EXPECT_NEAR(s.owner.values.back(), 0.25 + 0.5 / 6, 1e-9);
    uitest::uiMouse(s.row, QEvent::MouseButtonRelease, start);
    EXPECT_EQ(s.owner.calls.back(), "endEdit");
}

TEST(ParamRow, CaptionClickDragAndDoubleClick) {
    RowScene s;
    const QPointF at = s.centre(ui::ParamRow::Caption);
    // Two points of drag still count as a click.
    uitest::uiMouse(s.row, QEvent::MouseButtonPress, at);
    uitest::uiMouse(s.row, QEvent::MouseMove, at + QPointF(2, 0));
    uitest::uiMouse(s.row, QEvent::MouseButtonRelease, at + QPointF(2, 0));
    // The click is reported on the release, once it is clear that no scrub began. It goes out
    // under the field's code, 3005.
    EXPECT_EQ(s.owner.calls, (std::vector<std::string>{"focusKnob 3005"}));
    s.owner.calls.clear();
    uitest::uiMouse(s.row, QEvent::MouseButtonDblClick, at);
    uitest::uiMouse(s.row, QEvent::MouseButtonRelease, at);
    // The release that ends a double click adds no focusKnob; otherwise a reset would also move
    // the focus.
    EXPECT_EQ(s.owner.calls, (std::vector<std::string>{"reset 3005"}));
    s.owner.calls.clear();
    uitest::uiMouse(s.row, QEvent::MouseButtonPress, at);
    uitest::uiMouse(s.row, QEvent::MouseMove, at + QPointF(3, 0));
    uitest::uiMouse(s.row, QEvent::MouseMove, at + QPointF(9, 0));
    uitest::uiMouse(s.row, QEvent::MouseButtonRelease, at + QPointF(9, 0));
    EXPECT_EQ(s.owner.calls, (std::vector<std::string>{"beginScrub 3005", "preview", "preview", "endScrub"}));
    // Three points are enough to start a scrub. The offsets count from the press and not from the
    // previous move, and the threshold isn't taken off: the first preview says 3 and the second 9.
    EXPECT_EQ(s.owner.values, (std::vector<double>{3, 9}));
}

TEST(ParamRow, ACancelledCaptionScrubIgnoresTheRestOfTheDrag) {
    RowScene s;
    const QPointF at = s.centre(ui::ParamRow::Caption);
    uitest::uiMouse(s.row, QEvent::MouseButtonPress, at);
    uitest::uiMouse(s.row, QEvent::MouseMove, at + QPointF(5, 0));
    // Called from outside, the cancel is silent: the owner hears no cancelScrub. The button is
    // still down, so the row has to ignore the later move and also keep the release from counting
    // as a click or as an endScrub.
    s.row->cancelCaptionScrub();
    uitest::uiMouse(s.row, QEvent::MouseMove, at + QPointF(12, 0));
    uitest::uiMouse(s.row, QEvent::MouseButtonRelease, at + QPointF(12, 0));
    EXPECT_EQ(s.owner.calls, (std::vector<std::string>{"beginScrub 3005", "preview"}));
    // Disabled during the drag: the scrub is cancelled.
    s.owner.calls.clear();
    uitest::uiMouse(s.row, QEvent::MouseButtonPress, at);
    uitest::uiMouse(s.row, QEvent::MouseMove, at + QPointF(5, 0));
    s.row->setRowEnabled(false);
    uitest::uiMouse(s.row, QEvent::MouseMove, at + QPointF(8, 0));
    // Here the row itself ends the scrub, so it has to tell the owner, and cancelScrub rather than
    // endScrub says that the previewed value is not to be kept.
    EXPECT_EQ(s.owner.calls.back(), "cancelScrub");
}

TEST(ParamRow, KeysStepTheListAndTheKnob) {
    RowScene s;
    for (const auto& [key, mods] :
         std::vector<std::pair<int, Qt::KeyboardModifiers>>{{Qt::Key_Down, Qt::NoModifier},
                                                            {Qt::Key_Up, Qt::NoModifier},
                                                            {Qt::Key_Left, Qt::NoModifier},
                                                            {Qt::Key_Right, Qt::ShiftModifier}}) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(s.row, &event);
    }
    // Down and Up move through the list by 1 and -1, Left and Right turn the knob, and Shift adds
    // the fine flag to the turn.
    EXPECT_EQ(s.owner.calls, (std::vector<std::string>{"step 1", "step -1", "adjust -1", "adjust 1 fine"}));
}

TEST(ParamRow, HoverExplainsTheMarksAndTakesTheExplanationBack) {
    RowScene s;
    s.row->hoverAt(s.centre(ui::ParamRow::Chain));
    EXPECT_EQ(s.row->hoverPart(), ui::ParamRow::Chain);
    s.row->hoverAt(s.centre(ui::ParamRow::Blocker));
    s.row->hoverAt(QPointF(-1, -1));
    // Leaving a mark first asks hintNear whether its own hint is still on show and hides it only
    // then, so a hint from elsewhere is left alone. On the way from the chain to the blocker this
    // happens before the new explanation; the other order would hide the hint that had just
    // appeared.
    EXPECT_EQ(s.owner.calls, (std::vector<std::string>{"explainChain", "hintNear Moved by Macro 1", "hideHint",
                                                       "explainBlocker Mono makes glide inactive",
                                                       "hintNear Mono makes glide inactive", "hideHint"}));
    // Moving inside the same part says nothing again.
    s.owner.calls.clear();
    s.row->hoverAt(s.centre(ui::ParamRow::Chain));
    s.row->hoverAt(s.centre(ui::ParamRow::Chain) + QPointF(1, 0));
    // Entering the chain gives the one call. The second point is a point further right in the same
    // part, so the hint isn't asked for again with every small move.
    EXPECT_EQ(s.owner.calls.size(), 1u);
}

TEST(ParamRow, TipsByPart) {
    RowScene s;
    s.row->setCaptionTip("Glide");
    s.row->setValueTip("Type a value");
    s.row->setLineTip("Drag the handle");
    s.row->setPinTip("Pin it");
    s.row->pointTip(s.centre(ui::ParamRow::ValueBox));
    EXPECT_EQ(s.row->partTipText(), "Type a value");
    EXPECT_EQ(s.row->tipRect(), s.row->partRect(ui::ParamRow::ValueBox));
    s.row->setEditing(true);
    // The pointer hasn't moved: the open field alone silences the tip of the box beneath it.
    EXPECT_EQ(s.row->partTipText(), "");
    s.row->pointTip(s.centre(ui::ParamRow::Chain));
    // The marks explain themselves through hints on hover, so the chain has no tip and doesn't
    // fall back on the line's.
    EXPECT_EQ(s.row->partTipText(), "");
    s.row->pointTip(QPointF(98, 12));
    // A point in no part, such as the gap at x 98, takes the line's tip, and the tip then belongs
    // to the whole row instead of one part's rectangle.
    EXPECT_EQ(s.row->partTipText(), "Drag the handle");
    EXPECT_EQ(s.row->tipRect(), QRectF(s.row->rect()));
}

TEST(ParamRow, OnlyThePadlocksPresenceRebuildsTheParts) {
    RowScene s;
    // Compared as a difference, because building the scene has already laid the parts out.
    const int before = s.row->relays();
    s.row->setBlockText(QString("Poly"));
    EXPECT_EQ(s.row->relays(), before);
    s.row->setBlockText(std::nullopt);
    EXPECT_EQ(s.row->relays(), before + 1);
    s.row->setBlockText(std::nullopt);
    EXPECT_EQ(s.row->relays(), before + 1);
}

TEST(ParamRow, AccessibilityGroupsThePartsAndRebuildsThemWhenMarksComeOrGo) {
    RowScene s;
    ui::installAccessibleControls();
    // Both factories have to be in place before the first query: Qt keeps the interface it makes
    // for an object and hands the same one out afterwards.
    ui::installParamRowAccess();
    s.row->setCaption("GLIDE");
    s.row->setPinned(true);
    s.row->setValueText(QString("120 ms"));
    s.row->setPinTip("Pin it [P]");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(s.row);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Grouping);
    EXPECT_EQ(element->text(QAccessible::Name), "GLIDE");
    ASSERT_EQ(element->childCount(), 5);
    // The order of the children is the line, the value box, the pin, the chain and the blocker.
    // The marks come last, so the indices of the first three don't depend on which marks are
    // showing.
    const std::vector<QAccessible::Role> roles{QAccessible::Slider, QAccessible::EditableText, QAccessible::CheckBox,
                                               QAccessible::Button, QAccessible::Button};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(element->child(i)->role(), roles[std::size_t(i)]) << i;
    QAccessibleInterface* pin = element->child(2);
    EXPECT_EQ(pin->text(QAccessible::Name), "Pin GLIDE");
    EXPECT_EQ(pin->text(QAccessible::Value), "1");
    // The brackets that set off the shortcut in the tip are dropped from the help text: "Pin it
    // [P]" becomes "Pin it P".
    EXPECT_EQ(pin->text(QAccessible::Help), "Pin it P");
    EXPECT_EQ(element->child(1)->text(QAccessible::Value), "120 ms");
    EXPECT_EQ(element->child(4)->text(QAccessible::Name), "Blocked by Mono, show it");
    // Pressing through accessibility sends the owner the same messages as the mouse does, with the
    // same arguments.
    pin->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    element->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(s.owner.calls, (std::vector<std::string>{"togglePin 5", "showBlocker voice_mode"}));
    // Another blocker text keeps the children; no blocker drops the padlock.
    QAccessibleInterface* line = element->child(0);
    s.row->setBlockText(QString("Poly"));
    // The same pointer means that the child was kept, so a client holding it can go on using it
    // while the blocker's text changes.
    EXPECT_EQ(element->child(0), line);
    s.row->setBlockText(std::nullopt);
    EXPECT_EQ(element->childCount(), 4);
}

}  // namespace parameter_row_test
}  // namespace kelvo
