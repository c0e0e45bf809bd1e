// The parameter list's document over a fake sound controller: which press becomes which list
// command, the hover it tracks, the drop marker and what it draws.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>

#include <string>
#include <vector>

#include "ui/parameter_list.h"
#include "ui/tip.h"
#include "ui_fixture.h"

namespace kelvo {
namespace parameter_list_test {

// The rows and geometry the sound controller keeps: headers 26 points high first, 36 later,
// other rows 24.
class FakeList : public uitest::StillKnobs<ui::ParamListOwner> {
public:
    // The tests address rows by index: 0 is the pinned header, 1 to 4 its movable parameters, 5
    // the Macro knob, 6 a preset, 7 the add-a-Macro row, 8 a later header and 9 an automated,
    // locked parameter. With the heights below, their tops are 0, 26, 50, 74, 98, 122, 146, 170,
    // 194 and 230, and the list ends at 254. A row inserted before the end shifts the indices that
    // the expectations use.
    FakeList() {
        const auto param = [](int code, int knob, bool movable) {
            ui::ListRow r;
            r.kind = 1;
            r.code = code;
            r.knobCode = knob;
            r.pinnedRow = movable;
            r.title = "P" + std::to_string(code);
            return r;
        };
        ui::ListRow header;
        header.title = "PINNED";
        header.groupPin = true;
        rows.push_back(header);
        for (int i = 0; i < 4; ++i) rows.push_back(param(17 + i, 2200 + i, true));
        ui::ListRow macro = param(80, 2204, false);
        macro.title = "Bright";
        rows.push_back(macro);
        ui::ListRow preset;
        preset.kind = 2;
        preset.title = "Warm Pad";
        preset.detail = "ANALOG";
        rows.push_back(preset);
        ui::ListRow add;
        add.kind = 7;
        add.title = "+ Macro";
        rows.push_back(add);
        ui::ListRow later = header;
        later.title = "FILTER";
        rows.push_back(later);
        ui::ListRow automated = param(30, 2205, false);
        automated.automated = automated.locked = true;
        rows.push_back(automated);
    }
    const std::vector<ui::ListRow>& listRows() override { return rows; }
    double listRowHeight(int r) override {
        if (rows[std::size_t(r)].kind == 0) return r == 0 ? 26 : 36;
        return 24;
    }
    // Sums the heights of the rows above r. The clamp lets r equal the row count, which gives the
    // height of the whole list, 254; the scene sizes the document with it.
    double listTop(int r) override {
        double y = 0;
        for (int i = 0; i < std::clamp(r, 0, int(rows.size())); ++i) y += listRowHeight(i);
        return y;
    }
    // A row owns its top edge but not its bottom one: y 25.9 is row 0 and y 26 is row 1. Above the
    // list, and from 254 on, the answer is -1.
    int listRowAt(double y) override {
        if (y < 0) return -1;
        for (int i = 0; i < int(rows.size()); ++i)
            if (y < listTop(i + 1)) return i;
        return -1;
    }
    // State 1 on row 0 is what brings up the tip saying that some of the group's parameters are on
    // the panel.
    int listGroupState(int r) override { return r == 0 ? groupState : 0; }
    int listDragFrom() override { return dragFrom; }
    int listDragTo() override { return dragTo; }
    double listPinX() override { return 260; }
    int bus() override { return busOpen; }
    // Slot 0 stands for row 1, whose knob code is 2200. The other slots answer null, as rows
    // without a view.
    ui::ParamRow* listKnob(int n) override { return n == 0 ? knob : nullptr; }
    int listCursor() override { return 6; }

    void listToggleGroup(int r) override { calls.push_back("toggleGroup " + std::to_string(r)); }
    void listHandleBegin(int r) override { calls.push_back("handleBegin " + std::to_string(r)); }
    void listHandleMove(double y) override { calls.push_back("handleMove " + std::to_string(int(y))); }
    void listHandleEnd(bool commit) override { calls.push_back(commit ? "handleEnd yes" : "handleEnd no"); }
    void addMacro() override { calls.push_back("addMacro"); }
    void toggleMacroTable(int r) override { calls.push_back("macroTable " + std::to_string(r)); }
    void listHighlight(int r) override { calls.push_back("highlight " + std::to_string(r)); }
    void listChoose(int r) override { calls.push_back("choose " + std::to_string(r)); }
    void autoscroll(QMouseEvent*) override { calls.push_back("autoscroll"); }
    // The rows' own messages: none of them reaches the document.
    void listShowMacro(std::uint32_t) override {}
    void listShowBlocker(const QString&) override {}
    void listEditValue(int, QMouseEvent*) override {}
    void listTogglePin(int) override {}
    void listStep(int) override {}
    void adjustKnob(std::int64_t, int, bool) override {}
    QString listChainText(std::uint32_t) override { return {}; }
    void listExplainChain(ui::ParamRow*) override {}
    void listExplainBlocker(const QString&, ui::ParamRow*) override {}
    bool hintNear(const QString&, const QWidget*) override { return false; }
    void hideHint() override {}
    bool searchFieldFocused() override { return false; }
    double listSliderX() override { return 104; }
    int macroLit() override { return -1; }
    bool macroOpen(int, const std::string&) override { return false; }
    int track() override { return 0; }

    std::vector<ui::ListRow> rows;
    std::vector<std::string> calls;
    int groupState = 1, dragFrom = -1, dragTo = -1, busOpen = -1;
    ui::ParamRow* knob = nullptr;
};

// Members are built in this order and destroyed in reverse: the application exists before the
// document widget, and the list outlives the document that has it as owner.
struct ListScene {
    // Before any widget member.
    struct App {
        App() { uitest::uiApp(); }
    } app;

    ListScene() {
        uitest::uiApp();
        document.setOwner(&list);
        document.resize(300, int(list.listTop(int(list.rows.size()))));
        document.show();
    }
    double middleOf(int r) { return list.listTop(r) + list.listRowHeight(r) / 2; }
    // Events go straight to the document, so a point may lie beyond its edges. With twice set they
    // come in Qt's own order for a double click: press, release, double click, release. The first
    // press therefore acts as an ordinary one before the double click arrives.
    void press(QPointF at, bool twice = false) {
        uitest::uiMouse(&document, QEvent::MouseButtonPress, at);
        uitest::uiMouse(&document, QEvent::MouseButtonRelease, at);
        if (twice) {
            uitest::uiMouse(&document, QEvent::MouseButtonDblClick, at);
            uitest::uiMouse(&document, QEvent::MouseButtonRelease, at);
        }
    }

    FakeList list;
    ui::ListDocument document;
};

TEST(ListDocument, APressAtX21HitsTheDragHandleAndAt22ItDoesNot) {
    ListScene s;
    s.press({21, s.middleOf(2)});
    // The recorder notes the begin but leaves dragFrom at -1, so the release that follows adds no
    // handleEnd.
    EXPECT_EQ(s.list.calls, (std::vector<std::string>{"handleBegin 2"}));
    s.list.calls.clear();
    s.press({22, s.middleOf(2)});
    EXPECT_EQ(s.list.calls, (std::vector<std::string>{"highlight 2"}));
}

TEST(ListDocument, DoubleClicksChooseResultsButOnlyHighlightParameters) {
    ListScene s;
    s.press({100, s.middleOf(9)}, true);
    // Row 9 is a parameter: the press highlights it, and the double click highlights it again and
    // stops there. The preset in row 6 gets a choose after the second highlight.
    EXPECT_EQ(s.list.calls, (std::vector<std::string>{"highlight 9", "highlight 9"}));
    s.list.calls.clear();
    s.press({100, s.middleOf(6)}, true);
    EXPECT_EQ(s.list.calls, (std::vector<std::string>{"highlight 6", "highlight 6", "choose 6"}));
}

TEST(ListDocument, OtherPressesByRowKind) {
    ListScene s;
    s.press({12, s.middleOf(5)});   // the Macro knob's chevron
    s.press({200, s.middleOf(7)});  // anywhere on the add-a-Macro row
    s.press({100, 10});             // a header outside its pin
    s.press(s.document.groupPinRect(0).center());
    // This works out to y 293, where listRowAt answers -1. Neither this press nor the one on the
    // header at y 10 leaves a call, so five presses give three entries.
    s.press({5, -1.0 + s.list.listTop(int(s.list.rows.size())) + 40});  // past the rows
    EXPECT_EQ(s.list.calls, (std::vector<std::string>{"macroTable 5", "addMacro", "toggleGroup 0"}));
}

TEST(ListDocument, HeadersKeepTitleAndPinOnTheirBottomLine) {
    ListScene s;
    // The pin is measured from the header's bottom edge, so the 10 extra points of a later header
    // lie above it: the pin's top is 4.5 in row 0 and 194 + 36 - 21.5 = 208.5 in row 8.
    EXPECT_EQ(s.document.groupPinRect(0), QRectF(260, 26 - 21.5, 18, 18));
    const double later = s.list.listTop(8);
    EXPECT_EQ(s.document.groupPinRect(8), QRectF(260, later + 36 - 21.5, 18, 18));
    // The pin takes presses 3 points around it.
    const QRectF pin = s.document.groupPinRect(0);
    EXPECT_EQ(s.document.groupPinAt(pin.topLeft() - QPointF(2.5, 2.5)), 0);
    EXPECT_EQ(s.document.groupPinAt(pin.topLeft() - QPointF(3.5, 0)), -1);
}

TEST(ListDocument, HoverLightsHandlesAndGroupPinsAndSetsTheGroupTip) {
    ListScene s;
    s.document.pointerAt({10, s.middleOf(3)});
    EXPECT_EQ(s.document.hoverHandle(), 3);
    s.document.pointerAt({30, s.middleOf(3)});
    EXPECT_EQ(s.document.hoverHandle(), -1);
    // The add-a-Macro row answers as a handle even at x 200, whereas a parameter row has already
    // let go at x 30.
    s.document.pointerAt({200, s.middleOf(7)});
    EXPECT_EQ(s.document.hoverHandle(), 7);
    s.document.pointerAt(s.document.groupPinRect(0).center());
    EXPECT_EQ(s.document.hoverGroup(), 0);
    EXPECT_EQ(ui::tipText(&s.document),
              "Pin the group\nSome of its parameters are on the sound panel.\nClick pins the rest.");
    s.document.pointerLeft();
    EXPECT_EQ(s.document.hoverGroup(), -1);
    EXPECT_EQ(ui::tipText(&s.document), "");
}

TEST(ListDocument, HoverPassesOnToTheParameterRowUnderThePointer) {
    ListScene s;
    // The document is the row's parent and deletes it; the list merely borrows the pointer through
    // knob.
    auto* row = new ui::ParamRow(&s.document);
    row->setGeometry(0, int(s.list.listTop(1)), 300, 24);
    row->setCaptionWidth(60);
    // The chain has a rectangle only while the mask is not zero, and the hover point below is
    // taken from that rectangle.
    row->setMacros(1);
    row->show();
    s.list.knob = row;
    // partRect answers in the row's coordinates. Adding the row's top, 26, turns the point into
    // the document's; x needs no shift because the row starts at 0.
    const QPointF chain = row->partRect(ui::ParamRow::Chain).center() + QPointF(0, s.list.listTop(1));
    s.document.pointerAt(chain);
    EXPECT_EQ(s.document.hoverRow(), row);
    EXPECT_EQ(row->hoverPart(), ui::ParamRow::Chain);
    s.document.pointerAt({100, s.middleOf(7)});
    EXPECT_EQ(s.document.hoverRow(), nullptr);
    EXPECT_EQ(row->hoverPart(), 0);
}

TEST(ListDocument, TheDropBarShowsWhereAHandleDragWouldPutTheRow) {
    ListScene s;
    EXPECT_TRUE(s.document.dropRect().isEmpty());
    // From the second pinned place to the fourth: at the top of the fifth pinned row.
    s.list.dragFrom = 1;
    s.list.dragTo = 3;
    // Places count from 0 among the pinned rows, which begin at row 1. Going down, the row lands
    // after place 3, so the bar straddles the top of row 5, at 122 - 1 = 121. Its width is the
    // document's 300 less 4 on each side.
    EXPECT_EQ(s.document.dropRect(), QRectF(4, s.list.listTop(5) - 1, 292, 2));
    // Dragging up puts it above the target.
    s.list.dragFrom = 3;
    s.list.dragTo = 1;
    // Going up, the row lands before place 1, which is row 2, so the bar's top is 50 - 1 = 49.
    EXPECT_EQ(s.document.dropRect().y(), s.list.listTop(2) - 1);
    s.list.dragTo = 3;
    EXPECT_TRUE(s.document.dropRect().isEmpty());
    // No press came first: dragFrom still being 3 is enough for the document to treat this as a
    // running drag. Autoscroll is called before the move is reported, and the release reports yes
    // even though both places are equal.
    uitest::uiMouse(&s.document, QEvent::MouseMove, {100, 70});
    uitest::uiMouse(&s.document, QEvent::MouseButtonRelease, {100, 70});
    EXPECT_EQ(s.list.calls, (std::vector<std::string>{"autoscroll", "handleMove 70", "handleEnd yes"}));
}

TEST(ListDocument, NoChevronWhileABusIsOpen) {
    ListScene s;
    // Cuts out the strip at the left of row 5 that holds the Macro knob's chevron. The cursor is
    // on row 6, outside the cut.
    const auto grabRow = [&] {
        const QImage all = s.document.grab().toImage();
        return all.copy(QRect(8, int(s.list.listTop(5)), 12, 24));
    };
    const QImage track = grabRow();
    // Bus numbers start at 0, and -1 stands for no open bus, so the first bus must already hide
    // the chevron.
    s.list.busOpen = 0;
    s.document.update();
    const QImage bus = grabRow();
    EXPECT_NE(track, bus);
    // With the bus open nothing is drawn there at all.
    const QColor corner = bus.pixelColor(0, 0);
    for (int y = 0; y < bus.height(); ++y)
        for (int x = 0; x < bus.width(); ++x) ASSERT_EQ(bus.pixelColor(x, y), corner) << x << "," << y;
}

}  // namespace parameter_list_test
}  // namespace kelvo
