// The row under the piano roll in the launched app, offscreen: the Keys tab at launch, the Lanes
// tab giving the roll the keyboard's room for the band strip, the keyboard's controls at the
// row's right end (none on Drums), a bus row hiding the tabs, the "+ Lane" button and its menu
// choosing a band with its hint, and the strip's height dragged and kept as the user's default.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <string>

#include "app/band_strip.h"
#include "app/controller_roll.h"
#include "app/controller_strip.h"
#include "app/instrument_layout.h"
#include "app/kelvo_controller.h"
#include "app/stored_settings.h"
#include "app_window.h"
#include "model/arena.h"
#include "ui/controls.h"
#include "ui/roll_view.h"

namespace kelvo::app {
namespace strip_window_test {

struct StripRig : app_window::AppWindow {
    StripRig() : AppWindow("tarvel-strip-") {
        launch(1400, 900);
        QCoreApplication::processEvents();
    }
    ui::PianoRoll* roll() { return dynamic_cast<ui::PianoRoll*>(app->roll().rollView()); }
    QWidget* keys() { return app->roll().pianoView(); }
    KelvoController::RollLink::UnderRoll& under() { return app->roll().underRoll(); }
    void press(int tag) {
        app->action(tag);
        QCoreApplication::processEvents();
    }
    bool shown(int tag) {
        QWidget* w = widget(tag);
        return w && w->isVisible();
    }
    bool lit(int tag) {
        const auto* button = dynamic_cast<ui::InstrumentButton*>(widget(tag));
        return button && button->lit();
    }
};

void mouse(QWidget* w, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void clickAt(QWidget* w, QPointF at) {
    mouse(w, QEvent::MouseButtonPress, at);
    mouse(w, QEvent::MouseButtonRelease, at);
}

// The first item of a menu, or of its submenus, that chooses a band.
QAction* firstTarget(QMenu* menu, std::string* submenu) {
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            if (QAction* found = firstTarget(sub, nullptr)) {
                if (submenu) *submenu = sub->title().toStdString();
                return found;
            }
            continue;
        }
        if (a->isEnabled() && a->data().toInt() >= 512) return a;
    }
    return nullptr;
}

}  // namespace strip_window_test

using namespace strip_window_test;

TEST(StripWindow, TheKeysTabShowsAtLaunchAndTheLanesTabGivesTheRollTheKeyboardsRoom) {
    StripRig rig;
    ASSERT_TRUE(rig.app);
    rig.press(201);
    ui::PianoRoll* roll = rig.roll();
    ASSERT_TRUE(roll);
    const layout::Rect frame = rig.app->frames().roll;
    EXPECT_TRUE(rig.shown(2780));
    EXPECT_TRUE(rig.shown(2781));
    EXPECT_TRUE(rig.lit(2780));
    EXPECT_FALSE(rig.lit(2781));
    EXPECT_TRUE(rig.keys()->isVisible());
    EXPECT_EQ(roll->qaBandCount(), 0);
    EXPECT_FALSE(rig.shown(2790));
    // The tabs stand 31 points above the keyboard, 52 and 60 wide.
    QWidget* keysTab = rig.widget(2780);
    EXPECT_EQ(keysTab->x(), int(std::lround(frame.x)));
    EXPECT_EQ(keysTab->width(), 52);
    EXPECT_EQ(rig.widget(2781)->width(), 60);
    EXPECT_EQ(keysTab->y(), int(std::lround(frame.y + frame.height - 64 - 31)));
    // Chord and the octave buttons sit at the row's right end, the readout between them.
    for (int tag : {913, 16, 17}) EXPECT_TRUE(rig.shown(tag)) << tag;
    EXPECT_EQ(rig.widget(17)->geometry().right() + 1, int(std::lround(frame.x + frame.width)));

    rig.press(2781);
    EXPECT_TRUE(rig.lit(2781));
    EXPECT_FALSE(rig.lit(2780));
    EXPECT_FALSE(rig.keys()->isVisible());
    EXPECT_EQ(roll->height(), int(std::lround(frame.height)));
    EXPECT_GE(roll->qaBandCount(), 1);
    EXPECT_EQ(roll->qaBandName(0), "VELOCITY");
    // At the strip's least height its one band leaves no room for the "+ Lane" row.
    EXPECT_FALSE(rig.shown(2790));
    // The tabs moved up with the strip: 31 points above its top band.
    EXPECT_EQ(keysTab->y(), int(std::lround(frame.y + frame.height - roll->strip().stripHeight() - 31)));

    rig.press(2780);
    EXPECT_TRUE(rig.keys()->isVisible());
    EXPECT_EQ(roll->qaBandCount(), 0);
}

TEST(StripWindow, OnDrumsTheKeyboardControlsHideAndOnABusRowTheTabsToo) {
    StripRig rig;
    ASSERT_TRUE(rig.app);
    rig.press(200);
    ASSERT_EQ(rig.state().project.tracks[0].kind, std::uint8_t(TrackKind::DRUMS));
    EXPECT_TRUE(rig.shown(2780));
    EXPECT_TRUE(rig.shown(2781));
    for (int tag : {913, 16, 17}) EXPECT_FALSE(rig.shown(tag)) << tag;

    // A bus row always shows the strip and has no Keys to choose.
    rig.press(216);
    ASSERT_GE(rig.state().bus, 0);
    EXPECT_FALSE(rig.shown(2780));
    EXPECT_FALSE(rig.shown(2781));
    EXPECT_FALSE(rig.keys()->isVisible());
    EXPECT_GE(rig.roll()->qaBandCount(), 1);
    EXPECT_EQ(rig.app->controls().at(2780)->tip(), "Keys\nA bus row has no Notes to play.\nOpen a Track for Keys.");
    // Back on a Track the earlier choice, the keyboard, returns.
    rig.press(201);
    EXPECT_TRUE(rig.keys()->isVisible());
    EXPECT_TRUE(rig.shown(2780));
}

TEST(StripWindow, TheLaneMenuChoosesATargetBandAndHintsAtTheLanesTab) {
    StripRig rig;
    ASSERT_TRUE(rig.app);
    rig.press(201);
    std::unique_ptr<QMenu> menu(rig.under().laneAddMenu());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title().toStdString(), "Lanes");
    const QList<QAction*> items = menu->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0]->text().toStdString(), "VELOCITY");
    EXPECT_TRUE(items[0]->isChecked());
    // The targets to add follow the parameter list's sections, one submenu each.
    std::string section;
    QAction* target = firstTarget(menu.get(), &section);
    ASSERT_TRUE(target);
    EXPECT_FALSE(section.empty());
    const int tag = target->data().toInt();
    target->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.app->roll().editing().laneKind, 2);
    EXPECT_EQ(rig.app->roll().editing().laneTarget, tag - 512);
    // Choosing shows the strip with the band chosen in it.
    EXPECT_TRUE(rig.lit(2781));
    ui::PianoRoll* roll = rig.roll();
    const int chosen = roll->strip().chosenBand();
    ASSERT_GE(chosen, 0);
    EXPECT_EQ(roll->strip().bands[std::size_t(chosen)].target, tag - 512);
    EXPECT_EQ(rig.app->hintText(), "Click adds a Point · Ctrl-drag draws by hand · Alt-drag locks the Notes");
    EXPECT_EQ(rig.app->hintTag(), 2781);

    // Pressing "+ Lane" pops the menu up under it.
    rig.press(2790);
    EXPECT_TRUE(rig.under().laneMenuAsked());
    QMenu* popped = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible() && m->title() == "Lanes") popped = m;
    ASSERT_TRUE(popped);
    popped->close();
}

TEST(StripWindow, TheStripsDraggedHeightIsKeptAsTheUsersDefault) {
    StripRig rig;
    ASSERT_TRUE(rig.app);
    rig.press(201);
    rig.press(2781);
    ui::PianoRoll* roll = rig.roll();
    ASSERT_DOUBLE_EQ(roll->strip().stripHeight(), 64);
    const layout::Rect gap = rig.under().stripGap();
    ASSERT_FALSE(gap.empty());
    EXPECT_EQ(rig.app->gapAt(gap.midX(), gap.midY()), 3);
    // Dragging the gap up 50 points makes the strip 50 points taller.
    rig.app->gapBegin(3, gap.midX(), gap.midY(), 1);
    rig.app->gapDragTo(gap.midX(), gap.midY() - 50);
    rig.app->gapEnd();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(roll->strip().stripHeight(), 114);
    EXPECT_EQ(loadStoredText(layout::kStripHeightKey).value_or(""), "114");
    // The taller strip has room for the "+ Lane" row: the button stands in it, enabled.
    ASSERT_TRUE(rig.shown(2790));
    QWidget* add = rig.widget(2790);
    EXPECT_EQ(add->x(), roll->x() + 3);
    EXPECT_EQ(add->width(), 64);
    EXPECT_GT(add->y(), roll->y() + int(roll->qaStripTop()));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(rig.app->controls().at(2790)->tip(), "+ Lane\nAdds a Lane: choose its target, or touch a knob.");
    // A double click gives the default back.
    const layout::Rect moved = rig.under().stripGap();
    rig.app->gapBegin(3, moved.midX(), moved.midY(), 2);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(roll->strip().stripHeight(), 64);
    EXPECT_EQ(loadStoredText(layout::kStripHeightKey).value_or(""), "0");
}

TEST(StripWindow, AStoredStripHeightIsTheStripsHeightOnceRead) {
    StripRig rig;
    ASSERT_TRUE(rig.app);
    storeSetting(layout::kStripHeightKey, std::string("150"));
    rig.app->loadGaps();
    rig.press(201);
    rig.press(2781);
    EXPECT_DOUBLE_EQ(rig.roll()->strip().stripHeight(), 150);
}

TEST(StripWindow, AKnobsRecordedLaneBringsTheStripUp) {
    StripRig rig;
    ASSERT_TRUE(rig.app);
    rig.press(201);
    ASSERT_TRUE(rig.keys()->isVisible());
    rig.app->showRecordedLane(5);
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.keys()->isVisible());
    EXPECT_TRUE(rig.lit(2781));
    ui::PianoRoll* roll = rig.roll();
    ASSERT_GE(roll->qaChosenBand(), 0);
    EXPECT_EQ(roll->strip().bands[std::size_t(roll->qaChosenBand())].target, 5);
}

TEST(StripWindow, TheStripsProbesAnswerFromWhatItShows) {
    StripRig rig;
    ASSERT_TRUE(rig.app);
    rig.press(201);
    // A note, so the velocity band is listed too.
    ControllerState& s = rig.state();
    const int pitches[1] = {60};
    ASSERT_TRUE(s.editor.insert(s.project, 4, pitches, 1, 100, 256, false).changed);
    s.editor.clearSelection();
    rig.app->refresh();
    std::unique_ptr<QMenu> menu(rig.under().laneAddMenu());
    QAction* target = firstTarget(menu.get(), nullptr);
    ASSERT_TRUE(target);
    target->trigger();
    QCoreApplication::processEvents();
    ui::PianoRoll* roll = rig.roll();
    // The strip at its least height shows one band: the chosen one.
    ASSERT_EQ(roll->qaBandCount(), 1);
    ASSERT_EQ(roll->qaListCount(), 2);
    EXPECT_EQ(roll->qaChosenBand(), 0);
    EXPECT_TRUE(roll->qaChipLocks(0).isEmpty());
    EXPECT_TRUE(roll->qaChipRect(0).isValid());
    EXPECT_FALSE(roll->qaChipRect(3).isValid());
    EXPECT_EQ(roll->qaHandles(0), 0);

    // Two clicks add two points, each with its handle; the last one added is the pick.
    const std::size_t before = rig.state().undoStack.size();
    clickAt(roll, roll->qaBandPoint(0, 2, 0.5));
    clickAt(roll, roll->qaBandPoint(0, 10, 0.8));
    EXPECT_EQ(rig.state().undoStack.size(), before + 2);
    EXPECT_EQ(roll->qaHandles(0), 2);
    EXPECT_EQ(roll->qaPicked(), std::vector<int>{1});
    // A right press on a point offers its menu; on the chip a hover shows the floating label.
    const std::optional<BandMenu> pointMenu = roll->qaStackMenuAt(roll->qaLanePointAt(0, 1));
    ASSERT_TRUE(pointMenu);
    EXPECT_EQ(pointMenu->points, std::vector<int>{1});
    // The floating label is a layer of its own: it shows at once, fades out, and renders no tile.
    const QRectF chip = roll->qaChipRect(0);
    roll->repaint();
    const int renders = roll->qaRenders();
    roll->qaHoverAt(chip.center());
    EXPECT_FALSE(roll->qaLabelShown().isEmpty());
    EXPECT_DOUBLE_EQ(roll->qaLabelOpacity(), 1);
    roll->qaHoverAt({roll->width() / 2.0, 2});
    EXPECT_TRUE(roll->qaLabelShown().isEmpty());
    EXPECT_GT(roll->qaLabelOpacity(), 0);
    EXPECT_TRUE(rig.spin([roll] { return roll->qaLabelOpacity() == 0; }, 2));
    roll->repaint();
    EXPECT_EQ(roll->qaRenders(), renders);

    // The chosen band comes last: walking back shows VELOCITY, walking on the chosen band again.
    EXPECT_FALSE(roll->qaWalkBands(1));
    EXPECT_TRUE(roll->qaWalkBands(-1));
    EXPECT_EQ(roll->qaChosenBand(), -1);
    EXPECT_EQ(roll->qaBandName(0), "VELOCITY");
    EXPECT_TRUE(roll->qaWalkBands(1));
    EXPECT_EQ(roll->qaChosenBand(), 0);
}

}  // namespace kelvo::app
