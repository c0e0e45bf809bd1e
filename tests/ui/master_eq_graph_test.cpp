// The master EQ graph: its plot geometry, the drag's gains as the owner hears them, the menu over
// a band, the read-out and grabs in both appearances.
#include <gtest/gtest.h>

#include <QMenu>

#include <cmath>

#include "ui/master_eq_graph.h"
#include "widget_fixture.h"

namespace kelvo {
namespace master_eq_graph_test {

using uitest::uiMouse;

// The graph's questions as the recording owner hears them, in the graph's own words.
class EqOwner : public uitest::WidgetRecordingOwner {
public:
    // The graph's owner holds no scrub cells.
    bool scrubEnabled(std::int64_t) override { return false; }
    // The scrub questions get neutral answers and the scrub actions do nothing, so the call list
    // holds the graph's own traffic.
    bool scrubDim(std::int64_t) override { return false; }
    std::string scrubCaption(std::int64_t) override { return {}; }
    std::string scrubValue(std::int64_t) override { return {}; }
    ui::ScrubBar scrubBar(std::int64_t) override { return {}; }
    bool scrubTyping(std::int64_t) override { return false; }
    void scrubBegin(std::int64_t) override {}
    void scrubDrag(std::int64_t, double, bool) override {}
    void scrubEnd(std::int64_t) override {}
    void scrubReset(std::int64_t) override {}
    void scrubStep(std::int64_t, int, bool) override {}
    bool eqBegin(int band) override {
        calls.push_back("begin " + std::to_string(band));
        // The return value decides whether the press becomes a drag; a test clears accept to play
        // an owner that refuses.
        return accept;
    }
    void eqDrag(int band, float db) override {
        calls.push_back("drag " + std::to_string(band));
        // Gains are kept apart from the call names, so order and values can be compared
        // separately.
        gains.push_back(db);
    }
    void eqEnd() override { calls.push_back("end"); }
    void eqReset(int band) override { calls.push_back("reset " + std::to_string(band)); }
    void eqTogglePin(int band) override { calls.push_back("pin " + std::to_string(band)); }
    void eqFlat() override { calls.push_back("flat"); }
    bool accept = true;
};

TEST(MasterEqGeometry, PlotColumnsAndTheDbScale) {
    const ui::EqGeometry g = ui::eqGeometry(330, 150);
    EXPECT_DOUBLE_EQ(g.plotWidth, 300);
    // The plot is the height less 43, and the width less 30, which leaves ten columns of 30.
    EXPECT_DOUBLE_EQ(g.plotHeight, 107);
    EXPECT_DOUBLE_EQ(g.column(), 30);
    EXPECT_DOUBLE_EQ(g.yOf(0) - g.yOf(12), 48.5);
    // Half the plot height less 5 points: 107 / 2 - 5 = 48.5. That distance stands for 12 dB, so
    // the 13 dB place is 52.5 points from the middle and still inside the plot.
    EXPECT_DOUBLE_EQ(g.halfRange(), 48.5);
    EXPECT_DOUBLE_EQ(g.yOf(20), g.yOf(13)) << "beyond 13 dB at the 13 dB place";
    // The plot starts at 22, and a band sits in the middle of its column: 22 + 15.
    EXPECT_DOUBLE_EQ(g.xOfBand(0), 37);
    // 60 less 43 would leave 17, so the minimum height of 20 applies, and the half range becomes
    // 10 - 5.
    EXPECT_DOUBLE_EQ(ui::eqGeometry(330, 60).plotHeight, 20);
    EXPECT_DOUBLE_EQ(ui::eqGeometry(330, 60).halfRange(), 5);
}

TEST(MasterEqGeometry, BandsReachFourPointsBesideThePlot) {
    const ui::EqGeometry g = ui::eqGeometry(330, 150);
    // Positions up to 4 points outside still belong to the end bands, so a handle at the edge is
    // easy to grab. Further out the result is -1, no band.
    EXPECT_EQ(g.bandAt(22 - 3), 0);
    EXPECT_EQ(g.bandAt(22 - 5), -1);
    EXPECT_EQ(g.bandAt(22 + 300 + 3), 9);
    EXPECT_EQ(g.bandAt(22 + 300 + 5), -1);
    // 151 points into the plot, divided by the 30-point columns, is column 5.
    EXPECT_EQ(g.bandAt(22 + 30 * 5 + 1), 5);
}

TEST(MasterEqGeometry, DragGainsHaveADeadZoneAndAStop) {
    struct Case {
        double originDb, up;
        bool shift;
        double want;
    };
    // Ten points up are 10 / 48.5 × 12 = 2.47 dB, expected as 2.5; Shift takes a fifth, 0.49,
    // expected as 0.5. One point is 0.25 dB and falls into the dead zone around 0. Large moves
    // stop at ±12, and no move keeps 3.3.
    const Case cases[] = {
        {0, 10, false, 2.5},   {0, 1, false, 0},   {0, 10, true, 0.5},   {0, 200, false, 12},
        {6, -400, false, -12}, {0, -0.5, true, 0}, {3.3, 0, false, 3.3},
    };
    // The start is y = 100 and screen y grows downwards, so "up" is subtracted.
    for (const Case& c : cases)
        EXPECT_NEAR(ui::eqDragGain(c.originDb, 100, 100 - c.up, 48.5, c.shift), c.want, 1e-9)
            << c.originDb << " up " << c.up << (c.shift ? " shift" : "");
}

TEST(MasterEqGeometry, ReadoutAndNames) {
    EXPECT_EQ(ui::eqReadout(5, 3.46), "1 kHz  +3.5 dB");
    // -0.04 rounds to zero and is shown without a sign; "-0.0" would look like a cut.
    EXPECT_EQ(ui::eqReadout(0, -0.04), "31 Hz  0.0 dB");
    EXPECT_EQ(ui::eqReadout(9, -12), "16 kHz  -12.0 dB");
    EXPECT_EQ(ui::eqBandName(0), "31");
    EXPECT_EQ(ui::eqBandName(5), "1k");
    // Band numbers out of range are held to the nearest end band, so a name is returned for 42 and
    // for -1 too.
    EXPECT_EQ(ui::eqBandName(42), "16k");
    EXPECT_EQ(ui::eqBandName(-1), "31");
}

TEST(MasterEqGeometry, ResponseCurveRunsHalfAColumnBeyondTheEndBands) {
    const ui::EqGeometry g = ui::eqGeometry(330, 150);
    std::array<float, ui::kEqBands> gains{};
    // With each gain at 0 there is nothing to draw, and the empty result lets the caller tell this
    // case apart.
    EXPECT_TRUE(ui::eqResponseCurve(g, gains).empty()) << "flat: no curve";
    gains[5] = 6;
    const auto curve = ui::eqResponseCurve(g, gains);
    // Sixteen steps for each of the ten columns, plus the closing point.
    ASSERT_EQ(curve.size(), 161u);
    EXPECT_NEAR(curve.front().x, g.plotX, 1e-6);
    EXPECT_NEAR(curve.back().x, g.plotX + g.plotWidth, 1e-6);
    // Band 5's centre is point 5 × 16 + 8, where the response is the asked gain.
    EXPECT_NEAR(curve[88].x, g.xOfBand(5), 1e-6);
    EXPECT_NEAR(curve[88].y, g.yOf(6), 0.5);
    // Band 5's boost has nearly died away at the far left, so the curve should start within a
    // point of the 0 dB line.
    EXPECT_NEAR(curve.front().y, g.yOf(0), 1.0);
}

TEST(MasterEqCell, PressDragAndReleaseReachTheOwner) {
    uitest::uiApp();
    EqOwner owner;
    ui::MasterEqCell eq(&owner);
    eq.resize(330, 150);
    // Taken after the resize, because the geometry follows the widget's size.
    const double x = eq.geometry().xOfBand(3), y = eq.geometry().yOf(0);
    uiMouse(&eq, QEvent::MouseButtonPress, {x, y});
    EXPECT_EQ(eq.dragBand(), 3);
    EXPECT_EQ(eq.activeBand(), 3);
    uiMouse(&eq, QEvent::MouseMove, {x, y - 10});
    // Same pointer, now with Shift: the whole distance from the press counts a fifth, so 2.5 dB
    // drops to 0.5.
    uiMouse(&eq, QEvent::MouseMove, {x, y - 10}, Qt::ShiftModifier);
    // The pointer is now over another column, yet the drag stays with the band it began on. One
    // point up is inside the dead zone, hence the final 0.
    uiMouse(&eq, QEvent::MouseMove, {x + 100, y - 1});
    uiMouse(&eq, QEvent::MouseButtonRelease, {x, y});
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"begin 3", "drag 3", "drag 3", "drag 3", "end"}));
    EXPECT_EQ(owner.gains, (std::vector<float>{2.5f, 0.5f, 0.0f}));
    EXPECT_EQ(eq.dragBand(), -1);
}

TEST(MasterEqCell, RefusedOrOutsidePressesStartNothing) {
    uitest::uiApp();
    EqOwner owner;
    owner.accept = false;
    ui::MasterEqCell eq(&owner);
    eq.resize(330, 150);
    // (100 - 22) / 30 is 2.6, so the press is in band 2 and the owner is asked about it.
    uiMouse(&eq, QEvent::MouseButtonPress, {100, 70});
    uiMouse(&eq, QEvent::MouseMove, {100, 50});
    uiMouse(&eq, QEvent::MouseButtonRelease, {100, 50});
    // After the refusal neither a drag nor an end follows; an end without a begin would unbalance
    // the owner's edit.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"begin 2"}));
    owner.calls.clear();
    owner.accept = true;
    // Five points left of the plot is beyond the 4-point reach, so the owner is not asked at all,
    // although it would now accept.
    uiMouse(&eq, QEvent::MouseButtonPress, {22 - 5, 70});
    uiMouse(&eq, QEvent::MouseButtonRelease, {22 - 5, 70});
    EXPECT_TRUE(owner.calls.empty());
}

TEST(MasterEqCell, DoubleClickResetsTheBand) {
    uitest::uiApp();
    EqOwner owner;
    ui::MasterEqCell eq(&owner);
    eq.resize(330, 150);
    const double x = eq.geometry().xOfBand(7);
    // Sent in the order Qt uses for a real double click: a full press and release come first.
    uiMouse(&eq, QEvent::MouseButtonPress, {x, 70});
    uiMouse(&eq, QEvent::MouseButtonRelease, {x, 70});
    uiMouse(&eq, QEvent::MouseButtonDblClick, {x, 70});
    uiMouse(&eq, QEvent::MouseButtonRelease, {x, 70});
    // The reset stands on its own, and the last release adds no second "end" since no drag is
    // open.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"begin 7", "end", "reset 7"}));
}

TEST(MasterEqCell, MenuOverABand) {
    uitest::uiApp();
    EqOwner owner;
    ui::MasterEqCell eq(&owner);
    eq.resize(330, 150);
    // No band under the pointer means no menu, so callers have to handle null.
    EXPECT_EQ(eq.menuFor(-1), nullptr);
    // The caller owns the returned menu; the unique_ptr deletes it along with its actions.
    std::unique_ptr<QMenu> flat(eq.menuFor(5));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->title(), "EQ");
    auto actions = flat->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "Pin 1 kHz");
    EXPECT_EQ(actions[1]->text(), "Reset 1 kHz");
    // Resetting a band that is already at 0 would change nothing. Flat is disabled for the same
    // reason while the whole graph is at 0.
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), "Flat");
    EXPECT_FALSE(actions[3]->isEnabled());

    std::array<float, ui::kEqBands> gains{};
    std::array<bool, ui::kEqBands> pinned{};
    gains[2] = -3;
    pinned[5] = true;
    // Menus are built from the values last shown, so this has to come before the next menuFor.
    eq.showBands(gains, pinned);
    std::unique_ptr<QMenu> bent(eq.menuFor(5));
    actions = bent->actions();
    EXPECT_EQ(actions[0]->text(), "Unpin 1 kHz");
    EXPECT_FALSE(actions[1]->isEnabled()) << "band 5 itself is at 0";
    // Flat looks at all the bands: band 2 at -3 is enough, even though the menu was opened over
    // band 5.
    EXPECT_TRUE(actions[3]->isEnabled());
    actions[0]->trigger();
    actions[3]->trigger();
    // The recording owner does not apply "flat", so the cell still shows band 2 at -3 and its
    // Reset is available.
    std::unique_ptr<QMenu> second(eq.menuFor(2));
    EXPECT_TRUE(second->actions()[1]->isEnabled());
    second->actions()[1]->trigger();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"pin 5", "flat", "reset 2"}));
}

TEST(MasterEqCell, ShowBandsRedrawsOnlyOnAChange) {
    uitest::uiApp();
    uitest::ShownWindow window;
    EqOwner owner;
    auto* eq = new uitest::Counted<ui::MasterEqCell>(&owner, &window);
    eq->setGeometry(0, 0, 250, 110);
    eq->show();
    uitest::ShownWindow::settle();
    std::array<float, ui::kEqBands> gains{};
    std::array<bool, ui::kEqBands> pinned{};
    // The first showing has been painted by now; the count starts afresh so that it covers just
    // the calls below.
    eq->paints = 0;
    // These zeros equal what a new cell already shows, so no repaint may be requested.
    eq->showBands(gains, pinned);
    uitest::ShownWindow::settle();
    EXPECT_EQ(eq->paints, 0);
    gains[1] = 2;
    eq->showBands(gains, pinned);
    uitest::ShownWindow::settle();
    // One changed band leads to one paint of the cell.
    EXPECT_EQ(eq->paints, 1);
}

TEST(MasterEqCell, HoverFollowsThePointerInTheActiveWindow) {
    uitest::uiApp();
    uitest::ShownWindow window;
    window.resize(400, 200);
    EqOwner owner;
    auto* eq = new ui::MasterEqCell(&owner, &window);
    eq->setGeometry(0, 0, 330, 150);
    eq->show();
    window.activateWindow();
    // The window system activates windows asynchronously, and hover depends on the window being
    // active, so the test must wait before it sends the move.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // No button is held, which makes this a hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(eq->geometry().xOfBand(4), 60), QPointF(), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(eq, &move);
    EXPECT_EQ(eq->qaHover(), 4);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(eq, &leave);
    // Without clearing on leave, the highlight would stay on a band the pointer has left.
    EXPECT_EQ(eq->qaHover(), -1);
}

TEST(MasterEqCell, GainBeyondTheScaleIsDrawnAtItsEdgeAndCurvesOnlyWhenBent) {
    uitest::uiApp();
    // Fixes the appearance for both grabs, so the gains are the one thing that differs between
    // them.
    uitest::UiLightScope dark(false);
    EqOwner owner;
    ui::MasterEqCell eq(&owner);
    eq.resize(330, 150);
    const QImage flat = uitest::grabWidget(eq);
    std::array<float, ui::kEqBands> gains{};
    // Well past the scale: drawn in proportion, this handle would be outside the plot.
    gains[0] = 20;
    eq.showBands(gains, {});
    const QImage bent = uitest::grabWidget(eq);
    // Band 0's handle at the +13 dB place: the handle's outline row lies 2.5 points above it.
    const ui::EqGeometry g = eq.geometry();
    const int xr = int(std::round(g.xOfBand(0))), yr = int(std::round(g.yOf(13)));
    EXPECT_NE(bent.pixelColor(xr + 3, yr - 2), flat.pixelColor(xr + 3, yr - 2));
    // The curve between bands 6 and 7 stays on the 0 dB line when flat, and the fill only
    // appears when bent.
    EXPECT_NE(bent.copy(int(g.plotX), int(g.plotY), 60, int(g.plotHeight)),
              flat.copy(int(g.plotX), int(g.plotY), 60, int(g.plotHeight)));
}

TEST(MasterEqCell, GrabsInBothAppearances) {
    uitest::uiApp();
    EqOwner owner;
    // The margin of 8 on each side accounts for the size: 330 + 16 by 150 + 16. The empty backdrop
    // is the same size, so the two images can be compared.
    uitest::PanelBackdrop empty({346, 166}), filled({346, 166});
    auto* eq = new ui::MasterEqCell(&owner, &filled);
    eq->setGeometry(8, 8, 330, 150);
    std::array<float, ui::kEqBands> gains{3, 1.5f, 0, -2, -4, 0, 2, 5, 6.5f, 2};
    std::array<bool, ui::kEqBands> pinned{};
    pinned[7] = true;
    eq->showBands(gains, pinned);
    QImage shots[2];
    for (const bool light : {false, true}) {
        uitest::UiLightScope scope(light);
        // Grabbed again within each scope, since the backdrop must be in the same appearance as
        // the graph it is compared with.
        const QImage blank = uitest::grabWidget(empty);
        // The flag is the index: 0 holds the dark image and 1 the light one.
        shots[light] = uitest::grabWidget(filled);
        EXPECT_NE(shots[light], blank);
        const std::string file =
            (uitest::uiGrabFolder() / (light ? "master_eq_light.png" : "master_eq_dark.png")).string();
        EXPECT_TRUE(shots[light].save(QString::fromStdString(file))) << file;
    }
    // Guards against a graph that ignores the appearance and draws the same picture twice.
    EXPECT_NE(shots[0], shots[1]);
}

}  // namespace master_eq_graph_test
}  // namespace kelvo
