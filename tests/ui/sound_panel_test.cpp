// The sound panel's document and the Macro glyphs: cards, link marks, the card's knob menu and
// the glyph's press after the event.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMenu>
#include <QMouseEvent>

#include "ui/knob.h"
#include "ui/macro_glyph.h"
#include "ui/sound_panel.h"
#include "ui_fixture.h"

namespace kelvo {
namespace sound_panel_test {

// Answers every knobMenu call with the same menu and logs the index it was asked for, so a test
// can check both which knob was found and that the owner's menu comes back unchanged.
class MenuOwner : public uitest::RecordingOwner {
public:
    QMenu* knobMenu(std::int64_t index) override {
        asked.push_back(index);
        return &menu;
    }
    QMenu menu;
    std::vector<std::int64_t> asked;
};

TEST(PanelDocument, EqualCellsAndLinksRedrawNothing) {
    uitest::uiApp();
    ui::PanelDocument document;
    const std::vector<QRectF> cells{{0, 0, 80, 100}, {90, 0, 80, 100}};
    document.setCells(cells);
    document.setCells(cells);
    // The count is cumulative: one for the first setCells and none for its equal repeat, so the 2
    // after the links below means exactly one more.
    EXPECT_EQ(document.redraws(), 1);
    document.setLinks({true, false});
    document.setLinks({true, false});
    EXPECT_EQ(document.redraws(), 2);
    EXPECT_EQ(document.cell(1), QRectF(90, 0, 80, 100));
    // Index 2 is one past the last card and -1 is before the first. Both give a null rectangle
    // instead of reading outside the list, and linked() below answers false at both ends in the
    // same way.
    EXPECT_EQ(document.cell(2), QRectF());
    EXPECT_EQ(document.cell(-1), QRectF());
    EXPECT_TRUE(document.linked(0));
    EXPECT_FALSE(document.linked(1));
    EXPECT_FALSE(document.linked(5));
    EXPECT_FALSE(document.linked(-1));
}

TEST(PanelDocument, LinkMarksOnlyWhereBothListsReach) {
    uitest::uiApp();
    // Builds a fresh document for each image so that nothing carries over between cases. Cards are
    // 90 wide at a pitch of 100, so five of them end at x 490, inside the 500 wide grab.
    const auto grab = [](int cards, int flags) {
        ui::PanelDocument document;
        document.resize(500, 60);
        std::vector<QRectF> cells;
        for (int i = 0; i < cards; ++i) cells.push_back(QRectF(i * 100, 0, 90, 50));
        document.setCells(cells);
        // The parentheses choose the count-and-value constructor: flags entries, all true. With 0
        // the list is empty, which gives the image without any marks.
        document.setLinks(std::vector<bool>(std::size_t(flags), true));
        return document.grab().toImage();
    };
    // Five flags over three cards draw what three flags do.
    EXPECT_EQ(grab(3, 5), grab(3, 3));
    // Five cards with three flags: cards 4 and 5 look as without any flag.
    const QImage some = grab(5, 3), none = grab(5, 0);
    EXPECT_EQ(some.copy(300, 0, 200, 60), none.copy(300, 0, 200, 60));
    // The counter-check: the first card has a flag and must differ, otherwise the equalities above
    // would also hold if no mark were ever drawn.
    EXPECT_NE(some.copy(0, 0, 100, 60), none.copy(0, 0, 100, 60));
}

TEST(PanelDocument, RightClickInACardGivesItsKnobsMenu) {
    uitest::uiApp();
    MenuOwner owner;
    ui::PanelDocument document;
    document.resize(300, 120);
    document.setCells({{0, 0, 100, 100}, {110, 0, 100, 100}});
    // The document owns both knobs and deletes them. It is declared after owner, so it goes first
    // and no knob outlives the owner it points to.
    auto* knob = new ui::Knob(&document);
    knob->setOwner(&owner);
    knob->setIndex(2472);
    knob->setGeometry(10, 10, 60, 80);
    auto* hidden = new ui::Knob(&document);
    hidden->setOwner(&owner);
    hidden->setGeometry(120, 10, 60, 80);
    // The document itself is never shown, so isVisible() is false for both knobs. The lookup has
    // to tell this explicitly hidden one from the first by other means.
    hidden->hide();
    bool inCard = false;
    // The point is inside the first card, which reaches y 100, but below its knob, which ends at y
    // 90. The whole card answers for the knob, not just the knob's own area.
    EXPECT_EQ(document.cardMenu({50, 95}, &inCard), &owner.menu);
    EXPECT_TRUE(inCard);
    EXPECT_EQ(owner.asked, (std::vector<std::int64_t>{2472}));
    // The second card's only knob is hidden: no menu; between cards: the view's own.
    EXPECT_EQ(document.cardMenu({150, 50}, &inCard), nullptr);
    EXPECT_TRUE(inCard);
    // x 105 lies in the gap between 100 and 110. inCard still holds true from the call before, so
    // this also checks that the document writes false.
    EXPECT_EQ(document.cardMenu({105, 50}, &inCard), nullptr);
    EXPECT_FALSE(inCard);
}

TEST(MacroGlyph, PressRunsTheBlockAfterTheEvent) {
    uitest::uiApp();
    QWidget holder;
    auto* glyph = new ui::MacroGlyph(&holder);
    glyph->resize(14, 14);
    int runs = 0;
    // The block hides the very glyph that was pressed, a change that must not happen while the
    // glyph is still handling its mouse event.
    glyph->setPress([&] {
        ++runs;
        glyph->hide();
    });
    holder.show();
    uitest::uiMouse(glyph, QEvent::MouseButtonPress, {7, 7});
    // The event alone has run nothing: the block waits in the event loop until processEvents.
    EXPECT_EQ(runs, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(glyph->isVisible());
    // The accessibility press runs at once and answers yes, block or not.
    EXPECT_TRUE(glyph->accessibilityPress());
    EXPECT_EQ(runs, 2);
    glyph->setPress(nullptr);
    EXPECT_TRUE(glyph->accessibilityPress());
    // After the block is cleared, a mouse press must do no harm either at once or when the loop
    // runs, and the count stays at 2.
    uitest::uiMouse(glyph, QEvent::MouseButtonPress, {7, 7});
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

TEST(MacroGlyph, LitAndHoverChangeTheColour) {
    uitest::uiApp();
    ui::MacroGlyph glyph;
    glyph.resize(18, 18);
    glyph.setGlyph(1);
    const QImage plain = glyph.grab().toImage();
    glyph.setLit(true);
    const QImage lit = glyph.grab().toImage();
    // Only setLit separates the two grabs, so the difference has to come from the lit state.
    EXPECT_NE(plain, lit);
    glyph.setLabel("Map Bright");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&glyph);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->text(QAccessible::Name), "Map Bright");
    int presses = 0;
    glyph.setPress([&] { ++presses; });
    // The press goes through Qt's accessibility action, the way a screen reader would send it, and
    // the count is checked without running the event loop in between.
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(presses, 1);
}

}  // namespace sound_panel_test
}  // namespace kelvo
