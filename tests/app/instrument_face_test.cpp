// The instrument face in the launched app, offscreen on the null audio device: the layout's
// frames applied to the window at its smallest and a large size (grabbed into the test output),
// a column drag stored in the settings, the thirteenth Move refused, an emptied Track name
// refused without an undo step, and the transport buttons reaching the engine.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSettings>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/instrument_layout.h"
#include "app/kelvo_controller.h"
#include "app/move_slots.h"
#include "app/stored_settings.h"
#include "app_window.h"
#include "model/registry.h"
#include "support/unique_folder.h"
#include "support/window_events.h"
#include "ui/controls.h"
#include "ui/widget_kit.h"

namespace kelvo::app {
namespace instrument_face_test {

using test::click;
using test::grabFolder;
using test::typeKey;

// One launched app per rig, built on AppWindow. Every test below makes its own, so settings, Moves
// and undo steps from one test never feed the expectations of another rig's counts.
struct FaceRig : app_window::AppWindow {
    explicit FaceRig(const std::string& columnWidth = {}) : AppWindow("tarvel-face-") {
        // The width has to be in the settings before `start()` launches the app, because it is
        // read at launch. An empty string stores nothing, which leaves the column automatic.
        if (!columnWidth.empty()) storeSetting(layout::kColumnWidthKey, columnWidth);
        start();
    }
    void resize(int w, int h) {
        // The resize event is delivered first and the layout then run explicitly, so `frames()`
        // and the widgets' geometry belong to the new size when this returns.
        app->window()->resize(w, h);
        QCoreApplication::processEvents();
        app->layout();
    }
    // Geometry is in the parent widget's coordinates. A tag without a widget gives a null QRect,
    // with x 0 and height 0, so a comparison fails with numbers instead of dereferencing null.
    QRect frame(int tag) {
        QWidget* w = widget(tag);
        return w ? w->geometry() : QRect();
    }
};

}  // namespace instrument_face_test

using namespace instrument_face_test;

TEST(InstrumentFace, TheWindowAtItsSmallestAndLargeIsLaidOutAndGrabbed) {
    FaceRig rig;
    ASSERT_TRUE(rig.app);
    struct Size {
        int width, height;
        double column;
        const char* file;
    };
    // The expected columns are the automatic widths for these sizes: 320 for 1120 × 860 and 400
    // for 2000 × 1300.
    for (const Size& s : {Size{1120, 860, 320, "window_1120x860.png"}, Size{2000, 1300, 400, "window_2000x1300.png"}}) {
        rig.resize(s.width, s.height);
        ASSERT_EQ(rig.kit->root()->width(), s.width);
        const layout::InstrumentFrames& f = rig.app->frames();
        EXPECT_EQ(f.columnWidth, s.column) << s.file;
        // The header row: the name field left of File…, the volume ending 24 points from the edge;
        // the window manager's frame holds the title-bar buttons, so it starts at the margin.
        EXPECT_EQ(rig.frame(715).x(), 24);
        // QRect's `right()` is x + width − 1, so the 1 added gives the true edge and the 8 is the
        // space between the two fields.
        EXPECT_EQ(rig.frame(923).x(), rig.frame(715).right() + 1 + 8);
        EXPECT_EQ(rig.frame(716).right() + 1, s.width - 24);
        EXPECT_TRUE(rig.widget(716)->isVisible() && rig.widget(2714)->isVisible());
        // The transport row between SWING and the speaker, every button 30 high and shown.
        for (int tag : {2100, 2101, 2, 1, 3, 2102, 924, 5, 4}) {
            // The null test comes first so that a missing button is reported with its tag and the
            // loop goes on to the next one.
            EXPECT_TRUE(rig.widget(tag) && rig.widget(tag)->isVisible()) << tag;
            EXPECT_EQ(rig.frame(tag).height(), 30) << tag;
        }
        // The row may start further right when centred, but never nearer than 12. A swing field
        // ending at 548 sets the left bound at 560.
        EXPECT_GE(rig.frame(2100).x(), rig.frame(711).right() + 1 + 12);
        // The Track rows show for the active Tracks only, each with its button, mute and solo.
        const int tracks = rig.app->state().project.trackCount;
        for (int i = 0; i < 16; ++i) {
            // Row views exist for all sixteen Tracks, active or not; the inactive ones are only
            // hidden. The assertion guards the calls through the pointer that follow.
            ASSERT_TRUE(rig.app->rowView(i));
            EXPECT_EQ(rig.app->rowView(i)->isVisible(), i < tracks) << i;
            EXPECT_EQ(rig.widget(400 + i)->isVisible(), i < tracks) << i;
        }
        EXPECT_EQ(rig.app->rowView(0)->width(), int(s.column));
        // The three bus rows with the Master last, and no Move rows in a new song.
        for (int b = 0; b < 3; ++b) EXPECT_TRUE(rig.app->rowView(16 + b)->isVisible()) << b;
        // Rows are numbered Tracks 0 to 15, buses 16 to 18, then Moves from 19, so 19 is the first
        // Move slot.
        EXPECT_FALSE(rig.app->rowView(19)->isVisible());
        EXPECT_TRUE(rig.app->screenView()->isVisible());

        const QImage picture = rig.app->window()->grab().toImage();
        ASSERT_FALSE(picture.isNull());
        // A grab is measured in device pixels, so this equality relies on a device pixel ratio of
        // 1.
        EXPECT_EQ(picture.width(), s.width);
        const std::string file = (grabFolder() / s.file).string();
        // The image format follows from the file name's .png ending.
        EXPECT_TRUE(picture.save(QString::fromStdString(file))) << file;
        std::printf("window grab: %s\n", file.c_str());
    }
}

TEST(InstrumentFace, TheColumnLimitFollowsTheWindowWidth) {
    FaceRig rig;
    ASSERT_TRUE(rig.app);
    rig.resize(1120, 860);
    // The limit is the window's width less 628, held to 300..600: 1120 − 628 = 492.
    EXPECT_EQ(rig.app->gapSizing().columnLimit, 492);
    rig.resize(1500, 900);
    EXPECT_EQ(rig.app->gapSizing().columnLimit, 600) << "872, capped";
}

TEST(InstrumentFace, AColumnDragBelowTheLeastStores300) {
    FaceRig rig;
    ASSERT_TRUE(rig.app);
    rig.resize(1400, 900);
    // Kept as a copy, since the drag lays the window out again and moves the gap. The gap is 20
    // wide, so x + 10 is its middle.
    const layout::Rect gap = rig.app->frames().columnGap;
    const double x = gap.x + 10, y = gap.y + 200;
    EXPECT_EQ(rig.app->gapAt(x, y), 1);
    // The last argument is the click count: 1 starts a drag, 2 resets the gap.
    rig.app->gapBegin(1, x, y, 1);
    // Going 150 to the left takes any column narrower than 450 below the least width of 300.
    rig.app->gapDragTo(x - 150, y);
    EXPECT_EQ(rig.app->frames().columnWidth, 300) << "never below 300";
    // During the drag only the laid-out width is limited while the set value follows the pointer.
    // Ending the drag brings the set value to the limit and saves it, which is why the settings
    // are read after this call.
    rig.app->gapEnd();
    EXPECT_EQ(rig.app->gapSizing().columnSet, 300);
    EXPECT_EQ(loadStoredText(layout::kColumnWidthKey).value_or(""), "300");
    EXPECT_EQ(rig.app->rowView(0)->width(), 300);

    // A double click returns it to automatic and stores that at once.
    rig.app->gapBegin(1, x, y, 2);
    // 0 stands for automatic. The second click resets and saves within `gapBegin`, so no `gapEnd`
    // is needed before the stored text is read.
    EXPECT_EQ(rig.app->gapSizing().columnSet, 0);
    EXPECT_EQ(loadStoredText(layout::kColumnWidthKey).value_or(""), "0");
}

TEST(InstrumentFace, AStoredColumnWidthIsReadAtLaunchAndUnreadableOnesAreAutomatic) {
    // Text that is not a positive finite number reads as 0 and so gives the automatic width. 348
    // is 29 percent of the 1200-wide window, while 350 lies within the limits and is used as it
    // stands.
    for (const auto& [text, column] : {std::pair<const char*, double>{"350", 350}, {"nan", 348}, {"-20", 348}}) {
        FaceRig rig(text);
        ASSERT_TRUE(rig.app);
        rig.resize(1200, 1100);
        EXPECT_EQ(rig.app->frames().columnWidth, column) << text;
    }
}

TEST(InstrumentFace, TheThirteenthMoveIsRefused) {
    FaceRig rig;
    ASSERT_TRUE(rig.app);
    rig.resize(1400, 1000);
    for (int n = 1; n <= 12; ++n) {
        rig.app->action(kAddMoveTag);
        EXPECT_EQ(movesInUse(rig.app->state().project), n);
    }
    // The disabled button only stops clicks. The action is called directly further down, so the
    // refusal is tested in the action itself as well.
    EXPECT_FALSE(rig.widget(kAddMoveTag)->isEnabled()) << "twelve in use";
    EXPECT_EQ(rig.app->controls().at(kAddMoveTag)->tip(), layout::kAddMoveFullTip);
    for (int s = 0; s < 12; ++s) EXPECT_TRUE(rig.app->rowView(19 + s)->isVisible()) << s;
    // Slots count from 0, so the twelfth Move is slot 11.
    EXPECT_EQ(rig.app->state().move, 11) << "the added Move is open";

    // Both counts are taken after the twelve additions, so only the refused attempt can change
    // them.
    const std::size_t steps = rig.app->state().undoStack.size();
    const int beeps = rig.app->beeps();
    rig.app->action(kAddMoveTag);
    EXPECT_EQ(rig.app->hintText(), kMovesFullHint);
    EXPECT_EQ(rig.app->beeps(), beeps + 1);
    EXPECT_EQ(rig.app->state().undoStack.size(), steps) << "no undo step";

    // Removing one enables the button again with the first tip.
    rig.app->action(2840 + 4);
    // 2840 plus the slot removes that slot's Move, here the fifth of twelve.
    EXPECT_EQ(movesInUse(rig.app->state().project), 11);
    EXPECT_TRUE(rig.widget(kAddMoveTag)->isEnabled());
    EXPECT_EQ(rig.app->controls().at(kAddMoveTag)->tip(), layout::kAddMoveTip);
    // The freed slot's own row is hidden; the later Moves are not shifted down to fill it.
    EXPECT_FALSE(rig.app->rowView(19 + 4)->isVisible());
}

TEST(InstrumentFace, AnOpenedRowFarDownIsScrolledIntoView) {
    FaceRig rig;
    ASSERT_TRUE(rig.app);
    rig.resize(1120, 860);
    EXPECT_EQ(rig.app->rowScroll(), 0);
    // Enough rows to overflow the list: with four Tracks, say, 4 + 3 + 6 = 13 rows take 38 × 13 +
    // 39 = 533 points, far more than the viewport has at this window height.
    for (int n = 0; n < 6; ++n) rig.app->action(kAddMoveTag);
    // The open Move's row lies in the viewport, with the list scrolled to show it.
    const layout::Rect view = rig.app->frames().rowsViewport;
    QWidget* row = rig.app->rowView(19 + 5);
    ASSERT_TRUE(row && row->isVisible());
    EXPECT_GT(rig.app->rowScroll(), 0);
    // The viewport is in root coordinates but a row's geometry is relative to its parent, which
    // scrolling affects, so the row is mapped to the root before comparing.
    const QRect shown(row->mapTo(rig.kit->root(), QPoint(0, 0)), row->size());
    EXPECT_GE(shown.top(), view.y);
    EXPECT_LE(shown.bottom(), view.bottom());
    // Back to a Track at the top: it is scrolled back into view.
    rig.app->action(200);
    // Action 200 opens Track 0, whose row is mapped again because the list has moved.
    const QRect first(rig.app->rowView(0)->mapTo(rig.kit->root(), QPoint(0, 0)), rig.app->rowView(0)->size());
    EXPECT_GE(first.top(), view.y);
    // A wheel's scroll never passes the ends.
    EXPECT_FALSE(rig.app->scrollRowsBy(-500));
    EXPECT_EQ(rig.app->rowScroll(), 0);
}

TEST(InstrumentFace, InAndOutOfFullScreenTheHeaderStartsAtTheMargin) {
    FaceRig rig;
    ASSERT_TRUE(rig.app);
    rig.resize(1200, 900);
    EXPECT_EQ(rig.frame(715).x(), 24);
    rig.app->setHeaderFullScreen(true);
    // The windowed header already starts at 24 here, the same as full screen's start, so switching
    // either way must not shift the name field.
    EXPECT_EQ(rig.frame(715).x(), 24);
    rig.app->setHeaderFullScreen(false);
    EXPECT_EQ(rig.frame(715).x(), 24);
    // A measurement finds no title-bar buttons in the window and keeps no room for them.
    rig.app->placeWindowButtons();
    EXPECT_EQ(rig.frame(715).x(), 24);
    // With no buttons to measure the default centre stays: 26, half of the 52-point top bar.
    EXPECT_EQ(rig.app->header().centre, 26);
}

TEST(InstrumentFace, AMoveRowsMenuRemovesItAndTheMasterStaysOpen) {
    FaceRig rig;
    ASSERT_TRUE(rig.app);
    rig.resize(1400, 1000);
    rig.app->action(kAddMoveTag);
    rig.app->action(kAddMoveTag);
    EXPECT_EQ(rig.app->moveMenu(5), nullptr) << "an unused slot has no menu";
    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(rig.app->moveMenu(1));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Remove HIGHPASS");
    const std::size_t steps = rig.app->state().undoStack.size();
    // `trigger()` runs the entry at once, without the menu being shown.
    menu->actions()[0]->trigger();
    EXPECT_EQ(movesInUse(rig.app->state().project), 1);
    EXPECT_EQ(rig.app->state().undoStack.size(), steps + 1) << "one undo step";
    // The second Move was open because adding one opens it. Its removal must leave something open,
    // and bus 2 is the Master.
    EXPECT_EQ(rig.app->state().bus, 2) << "removing the open Move opens the Master";
    EXPECT_EQ(rig.app->state().move, -1);
    EXPECT_EQ(rig.app->hintText(), "HIGHPASS removed");
    EXPECT_FALSE(rig.app->rowView(20)->isVisible());
}

TEST(InstrumentFace, TheRowFadersAreUndoableEditsOfTheLevels) {
    FaceRig rig;
    ASSERT_TRUE(rig.app);
    rig.resize(1200, 900);
    const std::size_t steps = rig.app->state().undoStack.size();
    // The begin and end calls bracket both level changes, so they undo together as one step.
    rig.app->beginEdit();
    rig.app->setTrackLevel(1, 0.25);
    rig.app->setBusLevel(2, 0.5);
    rig.app->endEdit();
    EXPECT_EQ(rig.app->state().undoStack.size(), steps + 1);
    EXPECT_FLOAT_EQ(rig.app->state().project.tracks[1].level, 0.25f);
    const param::Info* master = rig.app->busLevelInfo(2);
    ASSERT_TRUE(master);
    // The bus level is set as a normalized position, so the project's value is converted back
    // before comparing. The tolerance covers rounding on the way there and back.
    EXPECT_NEAR(param::toNormalized(*master, master->get(rig.app->state().project, 0, 0)), 0.5, 1e-4);
    // Buses are 0 to 2; an index past them gives null.
    EXPECT_EQ(rig.app->busLevelInfo(3), nullptr);
}

TEST(InstrumentFace, AnEmptiedTrackNameIsRefusedWithoutAnUndoStep) {
    FaceRig rig;
    ASSERT_TRUE(rig.app);
    rig.resize(1200, 900);
    rig.app->beginRenameTrack(0);
    auto* field = dynamic_cast<QLineEdit*>(rig.app->renameFieldView());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->parentWidget(), rig.app->rowView(0)) << "the field lies in the Track's row";
    const std::string before = rig.app->controls().at(200)->title();
    EXPECT_EQ(field->text().toStdString(), before);
    const std::size_t steps = rig.app->state().undoStack.size();
    const int beeps = rig.app->beeps();
    field->setText("");
    // Return commits the text. An empty name is refused and the field closes all the same, leaving
    // the old title.
    typeKey(field, Qt::Key_Return);
    EXPECT_EQ(rig.app->hintText(), "A track needs a name");
    EXPECT_EQ(rig.app->beeps(), beeps + 1);
    EXPECT_EQ(rig.app->state().undoStack.size(), steps);
    EXPECT_EQ(rig.app->controls().at(200)->title(), before);
    EXPECT_EQ(rig.app->renameFieldView(), nullptr);

    // A typed name is one undo step and the button shows it.
    rig.app->beginRenameTrack(0);
    // The earlier field is gone once its rename has ended, so the pointer is fetched anew for each
    // rename.
    field = dynamic_cast<QLineEdit*>(rig.app->renameFieldView());
    ASSERT_TRUE(field);
    field->setText("KICKS");
    typeKey(field, Qt::Key_Return);
    // One more than the count taken before the refused attempt, which also confirms that the
    // refusal added nothing.
    EXPECT_EQ(rig.app->state().undoStack.size(), steps + 1);
    EXPECT_EQ(rig.app->controls().at(200)->title(), "KICKS");

    // Escape keeps the name.
    rig.app->beginRenameTrack(0);
    field = dynamic_cast<QLineEdit*>(rig.app->renameFieldView());
    ASSERT_TRUE(field);
    field->setText("OTHER");
    typeKey(field, Qt::Key_Escape);
    EXPECT_EQ(rig.app->controls().at(200)->title(), "KICKS");
    EXPECT_EQ(rig.app->state().undoStack.size(), steps + 1);
}

TEST(InstrumentFace, PlayAndStopThroughTheTransportButtonsReachTheEngine) {
    FaceRig rig;
    ASSERT_TRUE(rig.app);
    rig.resize(1200, 900);
    QWidget* play = rig.widget(1);
    ASSERT_TRUE(play && play->isVisible());
    click(play);
    EXPECT_TRUE(rig.app->state().playing);
    // The state's own flag changes with the click, but telemetry comes from the engine later, so
    // the test waits for it with a limit.
    EXPECT_TRUE(rig.spin([&] { return rig.app->state().telemetry.playing; }, 20)) << "the engine's transport runs";
    EXPECT_EQ(rig.app->controls().at(1)->iconName(), "pause");
    click(rig.widget(2));
    EXPECT_FALSE(rig.app->state().playing);
    EXPECT_TRUE(rig.spin([&] { return !rig.app->state().telemetry.playing; }, 20)) << "and stops";
    EXPECT_EQ(rig.app->controls().at(1)->iconName(), "play");
}

TEST(InstrumentFace, TheLoopButtonSwitchesTheLoopAndRewindWhileStoppedStops) {
    FaceRig rig;
    ASSERT_TRUE(rig.app);
    rig.resize(1200, 900);
    const bool loop = rig.app->state().loopOn;
    click(rig.widget(2102));
    // Compared with the value read beforehand, so the test does not depend on whether a new song
    // starts with the loop on.
    EXPECT_EQ(rig.app->state().loopOn, !loop);
    EXPECT_EQ(dynamic_cast<ui::InstrumentButton*>(rig.widget(2102))->lit(), !loop);
    EXPECT_FALSE(rig.widget(2101)->isEnabled()) << "Forward waits for a playing Song with Markers";
    // Telemetry is filled in by hand to look like a stopped transport whose last Play began at
    // step 32.
    rig.app->state().telemetry.startStep = 32;
    rig.app->state().telemetry.parked = true;
    click(rig.widget(2100));
    EXPECT_EQ(rig.app->state().telemetry.step, 32) << "stopped, Rewind presses Stop: back to where Play started";
}

TEST(InstrumentFace, AGapDraggedWithTheMouseThroughTheWindow) {
    FaceRig rig;
    ASSERT_TRUE(rig.app);
    rig.resize(1400, 900);
    QWidget* root = rig.kit->root();
    const layout::Rect gap = rig.app->frames().columnGap;
    const QPointF at(gap.x + 10, gap.y + 300);
    // Sends a left-button event straight to the root, in its coordinates, and handles it before
    // returning. `held` is the buttons still down afterwards, which is why the release passes
    // none.
    auto send = [&](QEvent::Type type, QPointF point, Qt::MouseButtons held) {
        QMouseEvent event(type, point, root->mapToGlobal(point), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(root, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPointF(40, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPointF(40, 0), Qt::NoButton);
    const double automatic = layout::automaticColumnWidth(root->width(), root->height());
    // At 1400 wide the column limit is 600, so the 40 points are added in full.
    EXPECT_EQ(rig.app->frames().columnWidth, automatic + 40);
    EXPECT_EQ(rig.app->gapSizing().columnSet, automatic + 40);
    EXPECT_EQ(loadStoredText(layout::kColumnWidthKey).value_or(""), layout::sizeText(automatic + 40));
}

TEST(InstrumentFace, OpeningABusMovesTheRollUpAndLooksSelected) {
    FaceRig rig;
    ASSERT_TRUE(rig.app);
    rig.resize(1200, 900);
    const double rollTop = rig.app->frames().roll.y;
    rig.app->action(217);
    EXPECT_EQ(rig.app->state().bus, 1);
    // The open bus takes 79 points, and the roll's top moves up by exactly that. Action 217 is 200
    // plus row 17, the second bus.
    EXPECT_EQ(rig.app->frames().roll.y, rollTop - 79);
    rig.app->action(200);
    // −1 means no bus is open; opening a Track closes the bus and gives the roll its former top.
    EXPECT_EQ(rig.app->state().bus, -1);
    EXPECT_EQ(rig.app->frames().roll.y, rollTop);
}

}  // namespace kelvo::app
