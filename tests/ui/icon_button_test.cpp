// The icon button on real grabs: where its icon lands, the colours of its states, the count-in
// cue's redraws and what a click sends.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/icon_button.h"
#include "ui/icon_drawing.h"
#include "ui/text_helpers.h"
#include "widget_fixture.h"

namespace kelvo {
namespace icon_button_test {

using uitest::Counted;
using uitest::near;

// "stop" fills (0.26, 0.26) to (0.74, 0.74) of the icon's square.
struct Placement {
    // Size and inset go in; x, y and side are the square expected for them, in points.
    QSize size;
    double inset;
    double x, y, side;
};

// The same three cases as the model's table, now measured on drawn pixels, so a button that
// computes the right square but paints elsewhere still fails.
TEST(IconButton, IconSquareFollowsTheSizeAndInsetOnTheGrab) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    const Placement cases[] = {
        {{28, 28}, 0, 5, 5, 18},
        {{28, 28}, 3, 3, 3, 22},
        {{40, 24}, 0, 13, 5, 14},
    };
    // At 8 pixels to the point, one pixel is 0.125 points, which is why the edges below are
    // allowed 0.15.
    constexpr double scale = 8;
    for (const Placement& c : cases) {
        ui::IconButton button("stop", 1, "Stop", nullptr, nullptr);
        button.resize(c.size);
        button.setIconInset(c.inset);
        EXPECT_EQ(button.iconRect(), QRectF(c.x, c.y, c.side, c.side));
        const QImage image = uitest::renderScaled(button, scale);
        const QRect box = uitest::inkBox(image, ui::panelColour().now(), 40);
        // An empty box has no usable edges, so the test stops here instead of comparing them.
        ASSERT_FALSE(box.isEmpty());
        // Edges within one pixel of 1/8 point.
        EXPECT_NEAR(box.left() / scale, c.x + 0.26 * c.side, 0.15) << c.size.width() << " inset " << c.inset;
        // QRect::right() is the last pixel inside the box, so one is added to get the outer edge.
        // In the first case that edge belongs at 5 + 0.74 * 18 = 18.32 points.
        EXPECT_NEAR((box.right() + 1) / scale, c.x + 0.74 * c.side, 0.15);
        EXPECT_NEAR(box.top() / scale, c.y + 0.26 * c.side, 0.15);
        EXPECT_NEAR((box.bottom() + 1) / scale, c.y + 0.74 * c.side, 0.15);
    }
}

TEST(IconButton, IdleDrawsOnlyItsDimIconAndPressingFillsAndBrightensIt) {
    uitest::uiApp();
    // Both themes run because each colour is resolved by now() at the time of the call, under the
    // scope set just below.
    for (const bool light : {false, true}) {
        uitest::UiLightScope scope(light);
        uitest::PanelBackdrop backdrop({28, 28});
        // The button is declared after its parent so that it is destroyed first. The other way
        // round, the parent would delete a child that lives on the stack.
        ui::IconButton button("stop", 1, "Stop", nullptr, &backdrop);
        button.setGeometry(0, 0, 28, 28);
        QImage idle = uitest::grabWidget(backdrop);
        const QColor panel = ui::panelColour().now();
        // With a side of 18 at (5, 5), "stop" covers about 9.7 to 18.3 both ways: (14, 14) is
        // inside the icon, while (3, 14) is on the button but beside it.
        EXPECT_TRUE(near(idle.pixelColor(14, 14), ui::dimInkColour().now())) << light;
        EXPECT_TRUE(near(idle.pixelColor(3, 14), panel)) << "no background while idle";
        // Rows 0 to 7 end above the icon's top edge, so any pixel that differs here would be a
        // background or a border.
        EXPECT_EQ(uitest::pixelsOtherThan(idle, QRect(0, 0, 28, 8), panel, 4), 0);
        button.setDown(true);
        const QImage pressed = uitest::grabWidget(backdrop);
        // The level 0.19 is the model's pressed level outside an overlay.
        EXPECT_TRUE(near(pressed.pixelColor(3, 14), ui::surfaceGray(0.19, 1).now())) << light;
        EXPECT_TRUE(near(pressed.pixelColor(14, 14), ui::inkColour().now()));
    }
}

// The states pile up on one button, so each step also shows which one wins: the active ink over
// the lit ink, and disabled over both. The order of the calls is part of the test.
TEST(IconButton, IconColourByState) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    ui::IconButton button("play", 1, "Play [Space]", nullptr, nullptr);
    EXPECT_EQ(button.iconColour(), ui::dimInkColour().now());
    button.setLit(true);
    EXPECT_EQ(button.iconColour(), ui::inkColour().now());
    button.setActiveInk(ui::recordRed());
    EXPECT_EQ(button.iconColour(), ui::recordRed().now());
    button.setEnabled(false);
    EXPECT_EQ(button.iconColour(), ui::themeGray(0.25, 1).now());
    button.setOnSelected(true);
    EXPECT_EQ(button.iconColour(), ui::themeGray(0.42, 1).now());
}

// The button is 40 points wide, so its icon fills about 12.8 to 27.2 and leaves room at the sides
// to sample the fill.
TEST(IconButton, StrongFailedShowsHatchingAndPanelIconButNeverTheCue) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    uitest::CueClockScope clock;
    uitest::PanelBackdrop backdrop({40, 40});
    ui::IconButton button("stop", 1, "Speaker", nullptr, &backdrop);
    button.setGeometry(0, 0, 40, 40);
    button.setLit(true);
    button.setStrong(true);
    const QImage plain = uitest::grabWidget(backdrop);
    // Filled in the ink colour, the icon cut out in the panel colour.
    EXPECT_TRUE(near(plain.pixelColor(6, 20), ui::inkColour().now()));
    // The centre lies within the icon, which here must look like a hole in the fill.
    EXPECT_TRUE(near(plain.pixelColor(20, 20), ui::panelColour().now()));
    button.setFailed(true);
    const QImage hatched = uitest::grabWidget(backdrop);
    // Where the hatch lines fall is left open: columns 2 to 9, all left of the icon, are compared
    // with the plain grab, and one that is clearly darker is enough.
    int darker = 0;
    for (int x = 2; x < 10; ++x)
        darker += hatched.pixelColor(x, 20).lightness() < plain.pixelColor(x, 20).lightness() - 10;
    EXPECT_GT(darker, 0) << "hatching over the fill";
    button.setCue(3);
    // The whole grab must match exactly, so even a trace of the number would fail.
    EXPECT_EQ(uitest::grabWidget(backdrop), hatched) << "no count-in number in the strong look";
}

TEST(IconButton, CueRedrawsWhileItPopsInThenRests) {
    uitest::uiApp();
    // The test moves this clock by hand, so the pop-in does not depend on how fast the machine
    // runs.
    uitest::CueClockScope clock;
    uitest::ShownWindow window;
    // The window is the parent and deletes the button, hence the plain new.
    auto* button = new Counted<ui::IconButton>("record", 1, "Record", nullptr, &window);
    button->setGeometry(10, 10, 28, 28);
    button->show();
    // The paint caused by showing the button has to be over before counting starts.
    uitest::ShownWindow::settle();
    // The count is cleared before the change and read after the window settles, because update()
    // only queues a paint. Several requests made in one change may merge into one paint.
    const auto paintsAfter = [&](auto change) {
        button->paints = 0;
        change();
        uitest::ShownWindow::settle();
        return button->paints;
    };
    EXPECT_EQ(paintsAfter([&] { button->setCue(3); }), 1);
    clock.now += 0.1;
    EXPECT_EQ(paintsAfter([&] { button->setCue(3); }), 1) << "still popping in";
    // The cue is now 0.2 s old, counted from the first call, and so past its pop-in.
    clock.now += 0.1;
    EXPECT_EQ(paintsAfter([&] { button->setCue(3); }), 0) << "at rest after 0.15 s";
    // Clearing takes effect at once: one paint removes the number, and a second clear changes
    // nothing.
    EXPECT_EQ(paintsAfter([&] { button->setCue(0); }), 1);
    EXPECT_EQ(paintsAfter([&] { button->setCue(0); }), 0);
}

TEST(IconButton, CueReplacesTheIconUntilItIsCleared) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    uitest::CueClockScope clock;
    uitest::PanelBackdrop backdrop({28, 28});
    ui::IconButton button("stop", 1, "Stop", nullptr, &backdrop);
    button.setGeometry(0, 0, 28, 28);
    // This grab is the reference: the last step must return to exactly this picture.
    const QImage icon = uitest::grabWidget(backdrop);
    button.setCue(-1);
    const QImage wait = uitest::grabWidget(backdrop);
    EXPECT_NE(wait, icon);
    button.setCue(2);
    // A full second takes the number past its pop-in, so it is grabbed at rest.
    clock.now += 1;
    const QImage number = uitest::grabWidget(backdrop);
    EXPECT_NE(number, icon);
    EXPECT_NE(number, wait);
    // The number is drawn in the record red.
    int red = 0;
    // The digit's shape and place depend on the font, so the test looks for the red anywhere on
    // the button, with a wide tolerance for smoothed edges.
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 28; ++x) red += near(number.pixelColor(x, y), ui::recordRed().now(), 30);
    EXPECT_GT(red, 0);
    button.setCue(0);
    EXPECT_EQ(uitest::grabWidget(backdrop), icon);
}

TEST(IconButton, TitleAndLabelComeFromTheTip) {
    uitest::uiApp();
    ui::IconButton play("play", 1, "Play [Space]\nPlays from the Playhead.", nullptr, nullptr);
    // The call is qualified to read the text held by the Qt base class.
    EXPECT_EQ(play.QAbstractButton::text(), "Play");
    EXPECT_EQ(play.accessibilityLabel(), "Play");
    // A tip that is only a key mark has no label in the model; here that becomes an empty string
    // in both places.
    ui::IconButton keyOnly("plus", 2, "[Z]", nullptr, nullptr);
    EXPECT_EQ(keyOnly.QAbstractButton::text(), "");
    EXPECT_EQ(keyOnly.accessibilityLabel(), "");
}

TEST(IconButton, SettersRedrawOnlyOnChange) {
    uitest::uiApp();
    uitest::ShownWindow window;
    auto* button = new Counted<ui::IconButton>("play", 1, "Play", nullptr, &window);
    button->setGeometry(10, 10, 28, 28);
    button->show();
    uitest::ShownWindow::settle();
    const auto paintsAfter = [&](auto change) {
        button->paints = 0;
        change();
        uitest::ShownWindow::settle();
        return button->paints;
    };
    // The key equals the one given to the constructor, so nothing changes.
    EXPECT_EQ(paintsAfter([&] { button->setIconKey("play"); }), 0);
    EXPECT_EQ(paintsAfter([&] { button->setIconKey("pause"); }), 1);
    EXPECT_EQ(paintsAfter([&] { button->setActiveInk(ui::recordRed()); }), 1);
    // A second colour object is built from the same source, so the setter has to compare by value,
    // not by identity.
    EXPECT_EQ(paintsAfter([&] { button->setActiveInk(ui::ThemeColour(ui::recordRed())); }), 0) << "equal colour";
    EXPECT_EQ(paintsAfter([&] { button->setStrong(false); }), 0);
    EXPECT_EQ(paintsAfter([&] { button->setIconInset(3); }), 1);
}

// Focus needs a window that is shown and active, so this test cannot use a loose button as the
// others do.
TEST(IconButton, FocusRingInInkOrInsetInThePanelColourWhenStrong) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    uitest::ShownWindow window;
    auto* backdrop = new uitest::PanelBackdrop({40, 40});
    backdrop->setParent(&window);
    // Setting a parent hides a widget, so it has to be shown again.
    backdrop->show();
    auto* button = new ui::IconButton("stop", 1, "Stop", nullptr, backdrop);
    button->setGeometry(0, 0, 40, 40);
    button->show();
    window.activateWindow();
    // Without an active window hasFocus() stays false, and the rest would test nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QImage unfocused = uitest::grabWidget(*backdrop);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    const QImage focused = uitest::grabWidget(*backdrop);
    EXPECT_TRUE(near(unfocused.pixelColor(0, 20), ui::panelColour().now(), 4));
    EXPECT_GT(focused.pixelColor(0, 20).lightness(), 150) << "the ring along the bounds";
    // The ring must leave the icon alone.
    EXPECT_EQ(focused.pixelColor(20, 20), unfocused.pixelColor(20, 20));
    // A strong button is filled with the ink colour, so a ring in ink at its edge would not stand
    // out; it moves inwards and takes the panel colour.
    button->setLit(true);
    button->setStrong(true);
    const QImage strong = uitest::grabWidget(*backdrop);
    EXPECT_TRUE(near(strong.pixelColor(2, 20), ui::panelColour().now(), 40)) << "the ring 2 points in";
    EXPECT_TRUE(near(strong.pixelColor(0, 20), ui::inkColour().now(), 40));
}

TEST(IconButton, ClickSendsItsActionOnce) {
    uitest::uiApp();
    ui::IconButton button("play", 1, "Play", nullptr, nullptr);
    button.resize(28, 28);
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    uitest::uiMouse(&button, QEvent::MouseButtonPress, {14, 14});
    // The press alone only holds the button down; the click comes with the release.
    EXPECT_TRUE(button.isDown());
    EXPECT_EQ(clicks.count(), 0);
    uitest::uiMouse(&button, QEvent::MouseButtonRelease, {14, 14});
    EXPECT_EQ(clicks.count(), 1);
    // Released outside, nothing is sent.
    uitest::uiMouse(&button, QEvent::MouseButtonPress, {14, 14});
    // The point (60, 60) is outside the 28x28 button, so this release gives up the click and the
    // count stays at 1.
    uitest::uiMouse(&button, QEvent::MouseMove, {60, 60});
    uitest::uiMouse(&button, QEvent::MouseButtonRelease, {60, 60});
    EXPECT_EQ(clicks.count(), 1);
}

TEST(LinkIcon, DrawsTheChainGlyph) {
    uitest::uiApp();
    QImage viaIcon(32, 32, QImage::Format_RGB32), viaGlyph(32, 32, QImage::Format_RGB32);
    viaIcon.fill(Qt::black);
    viaGlyph.fill(Qt::black);
    {
        // The block ends the painter before the image is compared.
        QPainter p(&viaIcon);
        p.setRenderHint(QPainter::Antialiasing);
        ui::drawIcon(p, "link", Qt::white, QRectF(4, 4, 24, 24));
    }
    {
        QPainter p(&viaGlyph);
        p.setRenderHint(QPainter::Antialiasing);
        ui::drawLinkGlyph(p, Qt::white, QRectF(4, 4, 24, 24));
    }
    EXPECT_EQ(viaIcon, viaGlyph);
    // Two blank images would also be equal, so this makes sure something was drawn.
    EXPECT_FALSE(uitest::inkBox(viaIcon, Qt::black).isEmpty());
}

}  // namespace icon_button_test
}  // namespace kelvo
