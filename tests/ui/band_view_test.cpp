/*
 * Drives a real roll widget with mouse, hover and key events and checks its bands through the
 * project's Lane, the pixels drawn and the texts shown. Strip prepares the same roll for each
 * test, and the points to press come from the roll's own probes rather than fixed coordinates. A
 * press and release at one spot in the CUTOFF band creates the Lane with its first point, which
 * the tests then draw, open a menu on or delete.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "edit/workspace.h"
#include "support/roll_owner.h"
#include "ui/roll_view.h"
#include "ui/text_helpers.h"
#include "ui/theme.h"
#include "ui_fixture.h"

namespace band_view_test {

using namespace kelvo;
using kelvo::rolltest::TestRollOwner;
using kelvo::uitest::uiMouse;

// Chosen as the band's target in Strip and looked up again with laneFor, so both sides must use
// the same number.
constexpr int kCutoff = 4;

// As a base class it is constructed before Strip's members, so the application exists before the
// roll, which is a widget.
struct AppFirst {
    AppFirst() { uitest::uiApp(); }
};

// A roll with room for two bands, the CUTOFF band chosen, and notes in the first Steps.
struct Strip : AppFirst {
    Strip() : owner(1), roll(owner) {
        roll.strip().stripSet = 260;
        owner.editing().laneKind = 2;
        owner.editing().laneTarget = kCutoff;
        // The velocities come out as 60, 70, 80 and 90, the span the chip test reads as "60–90".
        for (int step = 0; step < 4; ++step) owner.addNote(step, 60, 192, 60 + 10 * step);
        roll.resize(900, 640);
        roll.show();
    }
    // Finds the band by exclusion, as the first not named VELOCITY, so the tests do not depend on
    // the order of the bands. Returns -1 when there is none.
    int cutoff() {
        for (int i = 0; i < roll.qaBandCount(); ++i)
            if (roll.qaBandName(i) != "VELOCITY") return i;
        return -1;
    }
    // Declared before the roll, which refers to it, so it is built first and destroyed last.
    TestRollOwner owner;
    ui::PianoRoll roll;
};

// A pointer move with no button held.
void hoverAt(QWidget* w, QPointF at) {
    QMouseEvent event(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// How many pixels of the image inside the rectangle are near the colour.
int pixelsNear(const QImage& image, const QRectF& area, const QColor& colour) {
    int n = 0;
    // Clipped to the image so that pixelColor is not asked for a point outside it; an area wholly
    // outside counts 0.
    const QRect r = area.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up: 13 off in each makes 39 and counts as
            // near, 14 in each makes 42 and does not.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                40)
                ++n;
        }
    return n;
}

TEST(BandView, ClicksInTheStripAddPointsThatDrawInTheLaneInkInBothAppearances) {
    Strip t;
    const int b = t.cutoff();
    ASSERT_GE(b, 0);
    ASSERT_EQ(t.roll.qaBandCount(), 2);
    const QPointF p = t.roll.qaBandPoint(b, 8.5, 0.9);
    uiMouse(&t.roll, QEvent::MouseButtonPress, p);
    uiMouse(&t.roll, QEvent::MouseButtonRelease, p);
    const int index = workspace::laneFor(t.owner.state().project, 1, kCutoff);
    ASSERT_GE(index, 0);
    const QPointF point = t.roll.qaLanePointAt(b, 0);
    ASSERT_FALSE(point.isNull());
    const QRectF band = t.roll.qaBandRect(b);
    QImage grabs[2];
    for (const bool light : {false, true}) {
        uitest::UiLightScope scope(light);
        const QImage image = t.roll.qaDrawnImage();
        // The flag doubles as the index, so the dark image goes to 0 and the light one to 1.
        grabs[light] = image;
        const std::string file =
            (uitest::uiGrabFolder() / (light ? "band_strip_light.png" : "band_strip_dark.png")).string();
        EXPECT_TRUE(image.save(QString::fromStdString(file))) << file;
        // The Lane holds its value from the left edge: a violet line at the point's height.
        const QRectF line(band.x() + 70, point.y() - 2, 200, 4);
        // The area holds roughly 800 pixels, so 50 is enough to find a thin line with soft edges.
        // The colour is asked for while the scope is in force, so it belongs to the appearance
        // just drawn.
        EXPECT_GT(pixelsNear(image, line, ui::laneViolet().now()), 50) << "light " << light;
        // The picked point's handle is drawn in the ink colour.
        EXPECT_GT(pixelsNear(image, QRectF(point.x() - 3, point.y() - 3, 7, 7), ui::inkColour().now()), 5);
    }
    EXPECT_NE(grabs[0], grabs[1]) << "the strip looks the same in both appearances";
}

TEST(BandView, TheChipColumnReadsTheBandsAndTheLabelFollowsTheHover) {
    Strip t;
    t.owner.state().editor.selectAll(t.owner.state().project);
    ASSERT_EQ(t.roll.qaBandName(0), "VELOCITY");
    EXPECT_EQ(t.roll.qaChipValue(0), "60–90");
    const QRectF chip = t.roll.qaBandRect(0);
    // This point is in the chip column, level with the velocity band. The second hover, at x 400
    // near the top, leaves the column, and the label must clear.
    hoverAt(&t.roll, QPointF(10, chip.y() + 10));
    EXPECT_EQ(t.roll.qaLabelShown(), "VELOCITY  60–90");
    hoverAt(&t.roll, QPointF(400, 20));
    EXPECT_TRUE(t.roll.qaLabelShown().isEmpty());
}

TEST(BandView, ABandPointHasItsMenuAndTheVelocityBandNone) {
    Strip t;
    const int b = t.cutoff();
    ASSERT_GE(b, 0);
    std::optional<app::BandMenu> model;
    // With two bands, 1 - b is the other one, the velocity band. Deleting a null menu does
    // nothing, so the result can be passed straight to delete.
    delete t.roll.bandMenuForPoint(t.roll.qaBandPoint(1 - b, 2, 0.5), &model);
    EXPECT_FALSE(model.has_value());
    const QPointF p = t.roll.qaBandPoint(b, 8.5, 0.9);
    uiMouse(&t.roll, QEvent::MouseButtonPress, p);
    uiMouse(&t.roll, QEvent::MouseButtonRelease, p);
    QMenu* menu = t.roll.bandMenuForPoint(t.roll.qaLanePointAt(b, 0), &model);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(menu->title(), "Lane");
    QStringList titles;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Rest from here", "Drive from here", "Delete"}));
    // Delete is the last entry, and trigger() runs it at once, so the project can be checked on
    // the next line while the menu still exists.
    menu->actions().last()->trigger();
    EXPECT_LT(workspace::laneFor(t.owner.state().project, 1, kCutoff), 0) << "Delete took the only point and the Lane";
    delete menu;
}

TEST(BandView, TheDeleteKeyRemovesThePickedPoint) {
    Strip t;
    const int b = t.cutoff();
    const QPointF p = t.roll.qaBandPoint(b, 8.5, 0.9);
    uiMouse(&t.roll, QEvent::MouseButtonPress, p);
    uiMouse(&t.roll, QEvent::MouseButtonRelease, p);
    // The click leaves its new point picked, and the key press needs that pick to have something
    // to remove.
    ASSERT_FALSE(t.roll.band().pointPick.empty());
    t.roll.setFocus();
    QTest::keyClick(&t.roll, Qt::Key_Backspace);
    EXPECT_TRUE(t.roll.qaLanePointAt(b, 0).isNull());
}

}  // namespace band_view_test
