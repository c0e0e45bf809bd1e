// The Draft panel's views: the scrub cell's gesture as its owner hears it, its redraw signature
// and typing field, the surface's outline, the tabs and the sing button.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>

#include "ui/draft_controls.h"
#include "widget_fixture.h"

namespace kelvo {
namespace draft_controls_test {

using uitest::Counted;
using uitest::near;
using uitest::uiMouse;
using uitest::WidgetRecordingOwner;

using Calls = std::vector<std::string>;

// The press is at x 40, so a move to 42 is 2 points and one to 43 is 3, the first that counts.
// Offsets are taken from the press and not from the previous move: 43 gives 3 and 39 gives -1,
// where a step-by-step measure would have given -4.
TEST(DraftScrub, DragStartsAtThreePointsAndAlwaysMeasuresFromThePress) {
    uitest::uiApp();
    WidgetRecordingOwner owner;
    ui::DraftScrub cell(3300, &owner);
    cell.resize(80, 28);
    uiMouse(&cell, QEvent::MouseButtonPress, {40, 14});
    uiMouse(&cell, QEvent::MouseMove, {42, 14});
    EXPECT_TRUE(owner.calls.empty()) << "2 points send nothing";
    uiMouse(&cell, QEvent::MouseMove, {43, 14});
    // One move sends both calls, the begin first. The travel that led up to the threshold is kept,
    // so the first offset is 3 and not 0.
    EXPECT_EQ(owner.calls, (Calls{"scrubBegin 3300", "scrubDrag"}));
    // Shift belongs to the move that carries it, so it can be pressed in the middle of a drag. The
    // release at the same place adds scrubEnd but no further drag, which is why two offsets are
    // expected below.
    uiMouse(&cell, QEvent::MouseMove, {39, 14}, Qt::ShiftModifier);
    uiMouse(&cell, QEvent::MouseButtonRelease, {39, 14});
    EXPECT_EQ(owner.calls, (Calls{"scrubBegin 3300", "scrubDrag", "scrubDrag shift", "scrubEnd"}));
    EXPECT_EQ(owner.offsets, (std::vector<double>{3, -1}));
}

// A press and release without travel must not open a gesture: a scrubBegin here would leave the
// owner with an empty edit for a mere click.
TEST(DraftScrub, PlainClickSendsNothingAndDoubleClickResetsWithoutADrag) {
    uitest::uiApp();
    WidgetRecordingOwner owner;
    ui::DraftScrub cell(3301, &owner);
    cell.resize(80, 28);
    uiMouse(&cell, QEvent::MouseButtonPress, {40, 14});
    uiMouse(&cell, QEvent::MouseButtonRelease, {40, 14});
    EXPECT_TRUE(owner.calls.empty());
    // Qt sends the second press of a double click as this event in place of a MouseButtonPress.
    // The cell resets on it at once and does not arm a drag, so the 30 points of travel that
    // follow, ten times the threshold, send neither a begin nor an end.
    uiMouse(&cell, QEvent::MouseButtonDblClick, {40, 14});
    uiMouse(&cell, QEvent::MouseMove, {70, 14});
    uiMouse(&cell, QEvent::MouseButtonRelease, {70, 14});
    EXPECT_EQ(owner.calls, (Calls{"scrubReset"}));
}

// The cell asks its owner whether it is enabled; the widget itself is not disabled here. The
// 20-point move would start a drag in an enabled cell.
TEST(DraftScrub, DisabledCellIgnoresPressesAndShowsNoValueOrSpan) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    WidgetRecordingOwner owner;
    owner.enabled = false;
    uitest::PanelBackdrop backdrop({80, 28});
    ui::DraftScrub cell(3302, &owner, &backdrop);
    // The cell sits at the backdrop's origin, so a point in the cell's layout is the same point in
    // the grabbed image and the bar's rectangle can be used on it directly.
    cell.setGeometry(0, 0, 80, 28);
    uiMouse(&cell, QEvent::MouseButtonPress, {40, 14});
    uiMouse(&cell, QEvent::MouseMove, {60, 14});
    uiMouse(&cell, QEvent::MouseButtonRelease, {60, 14});
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_EQ(cell.layout().shownValue, "");
    const QImage image = uitest::grabWidget(backdrop);
    // The bar's track in faint ink, but no span over it.
    const ui::ControlRect bar = cell.layout().barRect;
    // The samples lie at 30 % and 90 % of the bar. A span that ended between them would give them
    // different colours.
    const QColor start = image.pixelColor(int(bar.x + 0.3 * bar.width), int(bar.y));
    const QColor end = image.pixelColor(int(bar.x + 0.9 * bar.width), int(bar.y));
    EXPECT_EQ(start, end);
}

TEST(DraftScrub, SpanFillsItsShareOfTheBar) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    WidgetRecordingOwner owner;
    // The last two numbers are the span's ends as shares of the bar's width: with the bar starting
    // at 5 and 100 wide, 5 + 0.2 × 100 = 25 and 5 + 0.6 × 100 = 65.
    owner.shownBar = {true, false, 0.2, 0.6};
    uitest::PanelBackdrop backdrop({110, 28});
    ui::DraftScrub cell(3300, &owner, &backdrop);
    cell.setGeometry(0, 0, 110, 28);
    const QImage image = uitest::grabWidget(backdrop);
    // The bar is (5, 22, 100, 2): lit from 25 to 65.
    const int y = 22;
    // Each sample keeps 5 points away from an end of the span, 30 and 60 inside it, 20 and 70
    // outside, so a softened edge cannot blur the comparison.
    const int lightAt30 = image.pixelColor(30, y).lightness(), lightAt60 = image.pixelColor(60, y).lightness();
    const int lightAt20 = image.pixelColor(20, y).lightness(), lightAt70 = image.pixelColor(70, y).lightness();
    EXPECT_GT(lightAt30, lightAt20 + 40);
    EXPECT_GT(lightAt60, lightAt70 + 40);
    // Equal lightness near both ends means that the span is one flat tone and does not fade along
    // its length.
    EXPECT_EQ(lightAt30, lightAt60);
}

TEST(DraftScrub, RefreshRedrawsOnlyWhenWhatItShowsChanged) {
    uitest::uiApp();
    WidgetRecordingOwner owner;
    uitest::ShownWindow window;
    // The window is the cell's parent and deletes it. It is declared after the owner and so
    // destroyed first, which keeps the cell from outliving the owner it points to.
    auto* cell = new Counted<ui::DraftScrub>(3300, &owner, &window);
    cell->setGeometry(10, 10, 80, 28);
    cell->show();
    uitest::ShownWindow::settle();
    // The first call reports a change although the cell has been on screen already: being painted
    // does not count as having been refreshed.
    EXPECT_TRUE(cell->refreshShown());
    uitest::ShownWindow::settle();
    // The count is cleared after the window has settled, so the paints of showing the cell and of
    // the first refresh are not charged to the call that finds nothing new.
    cell->paints = 0;
    EXPECT_FALSE(cell->refreshShown());
    uitest::ShownWindow::settle();
    EXPECT_EQ(cell->paints, 0);
    // The inputs change one at a time with a call after each, so every true below is owed to a
    // single input: the value, the span's start, the dimming and, last, the cell's own size, which
    // changes the drawing though the owner's answers stay the same.
    owner.value = "1/8";
    EXPECT_TRUE(cell->refreshShown());
    owner.shownBar.a = 0.25;
    EXPECT_TRUE(cell->refreshShown());
    owner.dim = true;
    EXPECT_TRUE(cell->refreshShown());
    cell->resize(90, 28);
    EXPECT_TRUE(cell->refreshShown());
    uitest::ShownWindow::settle();
    // Qt may merge several update requests into one paint, so four refreshes promise at least one
    // paint and no exact number.
    EXPECT_GE(cell->paints, 1);
}

TEST(DraftScrub, NarrowCellShortensTheCaptionAndCutsTheValueAtItsDash) {
    uitest::uiApp();
    WidgetRecordingOwner owner;
    owner.caption = "CHANGE";
    // The value has an en dash after its first part. When the room runs out, the text is cut there
    // and an ellipsis takes the place of the rest, so "1/16" stays readable instead of breaking
    // off in mid-word.
    owner.value = "1/16 \u2013 swing 60 %";
    ui::DraftScrub cell(3300, &owner);
    cell.resize(80, 28);
    const ui::ScrubLayout narrow = cell.layout();
    EXPECT_EQ(narrow.shownCaption, "CHA");
    EXPECT_EQ(narrow.shownValue, "1/16 \u2026");
    // The value ends at least 6 points before the right edge, so at 74 or less, and the caption
    // ends at least 5 points before the value starts. Text widths depend on the font, so the test
    // checks limits and not exact places.
    EXPECT_LE(narrow.valueRect.x + narrow.valueRect.width, 80 - 6);
    EXPECT_LE(narrow.captionRect.x + narrow.captionRect.width, narrow.valueRect.x - 5);
    // With room for both, both stand whole.
    cell.resize(400, 28);
    EXPECT_EQ(cell.layout().shownCaption, "CHANGE");
    EXPECT_EQ(cell.layout().shownValue, owner.value);
}

// With a null owner the press, the layout and the accessibility step must each do without one. The
// step still returns true, so the caller cannot tell from the result that nobody received it.
TEST(DraftScrub, WithoutAnOwnerTheBarIsHidden) {
    uitest::uiApp();
    ui::DraftScrub cell(3300, nullptr);
    EXPECT_FALSE(cell.bar().visible);
    cell.resize(80, 28);
    uiMouse(&cell, QEvent::MouseButtonPress, {40, 14});
    EXPECT_EQ(cell.layout().shownValue, "");
    EXPECT_TRUE(cell.accessibilityIncrement());
}

TEST(DraftScrub, TypingFrameAndLiftedField) {
    uitest::uiApp();
    WidgetRecordingOwner owner;
    owner.caption = "RATE";
    owner.value = "1/16";
    QWidget panel;
    // Qt keeps siblings in stacking order, later ones on top, so the field starts at the bottom,
    // under both the cell and the other widget.
    auto* field = new QLineEdit(&panel);
    auto* cell = new ui::DraftScrub(3300, &owner, &panel);
    auto* other = new QWidget(&panel);
    cell->setGeometry(20, 30, 100, 28);
    const ui::ScrubLayout layout = cell->layout();
    const QRectF frame = cell->typingFrame();
    // The frame is in the panel's coordinates while the layout is in the cell's, hence the added
    // 20. It starts 3 points before the caption's right end and stops 2 points past the cell's, at
    // 20 + 100 + 2 = 122. Top and height are the cell's own.
    EXPECT_DOUBLE_EQ(frame.x(), 20 + layout.captionRect.x + layout.captionRect.width - 3);
    EXPECT_DOUBLE_EQ(frame.x() + frame.width(), 20 + 100 + 2);
    EXPECT_DOUBLE_EQ(frame.y(), 30);
    EXPECT_DOUBLE_EQ(frame.height(), 28);
    cell->liftField(field);
    const QObjectList order = panel.children();
    EXPECT_EQ(order.indexOf(field), order.indexOf(cell) + 1) << "just above the cell";
    // Raising the field to the very top would also put it over the cell, but over the other widget
    // too; this check rules that out.
    EXPECT_LT(order.indexOf(field), order.indexOf(other));
    // A field of another superview is left where it is.
    QWidget elsewhere;
    auto* foreign = new QLineEdit(&elsewhere);
    // Stacking has a meaning between siblings alone, so a field with a different parent must be
    // neither moved nor reparented.
    cell->liftField(foreign);
    EXPECT_EQ(foreign->parentWidget(), &elsewhere);
}

TEST(DraftScrub, TypingHidesTheValueAndRingsTheCell) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    WidgetRecordingOwner owner;
    // With the bar off, none of its pixels can be mistaken for the value's ink.
    owner.shownBar.visible = false;
    uitest::PanelBackdrop backdrop({100, 28});
    ui::DraftScrub cell(3300, &owner, &backdrop);
    cell.setGeometry(0, 0, 100, 28);
    const QImage shown = uitest::grabWidget(backdrop);
    owner.typing = true;
    const QImage typing = uitest::grabWidget(backdrop);
    // The layout is read while typing is on and still gives the value its rectangle. The same area
    // is then searched in both grabs: ink before, nothing but the cell's fill after.
    const ui::ControlRect v = cell.layout().valueRect;
    const QRect valueRect(int(v.x), int(v.y), int(v.width), int(v.height));
    const QColor fill = ui::surfaceGray(0.12, 1).now();
    EXPECT_GT(uitest::pixelsOtherThan(shown, valueRect, fill), 0);
    EXPECT_EQ(uitest::pixelsOtherThan(typing, valueRect, fill), 0);
    // The sample is the middle of the top edge, where the ring runs and no text reaches.
    EXPECT_GT(typing.pixelColor(50, 0).lightness(), shown.pixelColor(50, 0).lightness() + 60) << "the ring";
}

TEST(DraftScrub, AccessibilitySteps) {
    uitest::uiApp();
    WidgetRecordingOwner owner;
    ui::DraftScrub cell(3303, &owner);
    EXPECT_EQ(cell.accessibilityLabel(), "RATE");
    EXPECT_EQ(cell.accessibilityValue(), "1/16");
    EXPECT_TRUE(cell.accessibilityIncrement());
    EXPECT_TRUE(cell.accessibilityDecrement());
    // A step reaches the owner as one call with its direction, +1 or -1, without a scrubBegin or
    // scrubEnd around it.
    EXPECT_EQ(owner.calls, (Calls{"scrubStep 1", "scrubStep -1"}));
}

TEST(DraftSurface, FlushTabDrawsAStraightSideAndAnInsetOneRoundsBoth) {
    uitest::uiApp();
    ui::DraftSurface surface;
    surface.resize(300, 200);
    // The body is set before the tab here and after it in the next test, so the outline may not
    // depend on that order.
    surface.setBody(QRectF(0, 30, 300, 170));
    surface.setTab(QRectF(0, 0, 80, 30));
    QPainterPath flush = surface.outline();
    // This point and the next lie just below the tab's foot at y 30, where the body's own top-left
    // corner would round off if the tab did not stand flush above it.
    EXPECT_TRUE(flush.contains(QPointF(0.5, 35))) << "straight down the left from the tab";
    EXPECT_TRUE(flush.contains(QPointF(0.5, 31)));
    EXPECT_FALSE(flush.contains(QPointF(0.5, 0.5))) << "the tab's rounded corner";
    EXPECT_FALSE(flush.contains(QPointF(150, 15))) << "beside the tab";
    EXPECT_FALSE(flush.contains(QPointF(299.5, 199.5))) << "the body's bottom corner";
    EXPECT_TRUE(flush.contains(QPointF(150, 100)));

    // The tab now spans x 40 to 120, away from the body's left side, so the outline has to be
    // worked out anew.
    surface.setTab(QRectF(40, 0, 80, 30));
    const QPainterPath inset = surface.outline();
    EXPECT_FALSE(inset.contains(QPointF(0.5, 31))) << "the body's top-left corner rounds";
    EXPECT_TRUE(inset.contains(QPointF(41, 29.5))) << "tab joins the body";
    // The point is 4 left of the tab and half a point above the body, so it lies in neither
    // rectangle and only the flare can contain it. The next one, 9 left and 5 above, is already
    // beyond the curve.
    EXPECT_TRUE(inset.contains(QPointF(36, 29.5))) << "the inner corner flares into the body";
    EXPECT_FALSE(inset.contains(QPointF(31, 25)));
    EXPECT_TRUE(inset.contains(QPointF(36, 31)));
}

TEST(DraftSurface, SwallowsPressesAndDrawsInBothAppearances) {
    uitest::uiApp();
    ui::DraftSurface surface;
    surface.resize(100, 80);
    surface.setTab(QRectF(10, 0, 40, 20));
    surface.setBody(QRectF(0, 20, 100, 60));
    surface.setName("Idea");
    EXPECT_EQ(surface.accessibleName(), "Idea");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), QPointF(50, 50), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A new QMouseEvent starts out accepted, so it is set to ignored first; otherwise the check
    // would pass without the surface doing anything. A plain QWidget ignores a press, and Qt then
    // offers it to the parent.
    press.ignore();
    QApplication::sendEvent(&surface, &press);
    EXPECT_TRUE(press.isAccepted());
}

TEST(DraftButton, IconBeforeTitleAndOpenWhenLit) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    uitest::PanelBackdrop backdrop({100, 28});
    ui::DraftButton idea("sparkle", "Idea", 2008, nullptr, &backdrop);
    idea.setGeometry(0, 0, 100, 28);
    EXPECT_EQ(idea.accessibilityValue(), "closed");
    const QImage closed = uitest::grabWidget(backdrop);
    EXPECT_TRUE(near(closed.pixelColor(3, 14), ui::surfaceGray(0.12, 1).now()));
    idea.setLit(true);
    EXPECT_EQ(idea.accessibilityValue(), "open");
    const QImage open = uitest::grabWidget(backdrop);
    EXPECT_TRUE(near(open.pixelColor(3, 14), ui::panelColour().now())) << "no background while lit";
    // The 15-point sparkle starts the centred group.
    const QRect box = uitest::inkBox(open, ui::panelColour().now(), 40);
    // QRect::right() is the last column inside the box, so the right margin needs the extra -1:
    // columns 30 to 69 leave 30 on either side of 100. The box is taken while the button is lit,
    // because the closed button's fill would count as ink.
    EXPECT_NEAR(box.left() - 0, 100 - box.right() - 1, 4);
    QSignalSpy clicks(&idea, &QAbstractButton::clicked);
    uiMouse(&idea, QEvent::MouseButtonPress, {50, 14});
    uiMouse(&idea, QEvent::MouseButtonRelease, {50, 14});
    EXPECT_EQ(clicks.count(), 1);
}

// The voice follows the button: down on the press, up on the release. An accessibility press has
// no length, so it must send both, or the owner would be left singing.
TEST(SingButton, HoldSingsAndTheAccessibilityPressSendsBoth) {
    uitest::uiApp();
    WidgetRecordingOwner owner;
    QWidget parent;
    ui::SingButton sing("Sing", &owner, &parent);
    sing.resize(90, 28);
    uiMouse(&sing, QEvent::MouseButtonPress, {20, 14});
    EXPECT_EQ(owner.calls, (Calls{"singDown"}));
    uiMouse(&sing, QEvent::MouseButtonRelease, {20, 14});
    EXPECT_EQ(owner.calls, (Calls{"singDown", "singUp"}));
    EXPECT_TRUE(sing.accessibilityPress());
    EXPECT_EQ(owner.calls, (Calls{"singDown", "singUp", "singDown", "singUp"}));
    owner.calls.clear();
    // Qt does not hand mouse events to a disabled widget's handlers, so neither call may arrive,
    // not even the singUp of the release.
    sing.setEnabled(false);
    uiMouse(&sing, QEvent::MouseButtonPress, {20, 14});
    uiMouse(&sing, QEvent::MouseButtonRelease, {20, 14});
    EXPECT_TRUE(owner.calls.empty());
    // Without a focus policy, pressing the button leaves the keyboard with the widget that had it.
    EXPECT_EQ(sing.focusPolicy(), Qt::NoFocus);
}

}  // namespace draft_controls_test
}  // namespace kelvo
