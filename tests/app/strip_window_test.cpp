// The row under the piano roll in the launched app, offscreen: the Keys tab at launch, the Lanes
// tab giving the roll the keyboard's room for the band strip, the keyboard's controls at the
// row's right end (none on Drums), a bus row hiding the tabs, the "+ Lane" button and its menu
// choosing a band with its hint, and the strip's height dragged and kept as the user's default.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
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
    EXPECT_EQ(rig.app->hintText(), "Click adds a Point · ⌘-drag draws by hand · ⌥-drag locks the Notes");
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

}  // namespace kelvo::app
