// The arranger's and the roll's wiring in the launched app, offscreen on the null audio device:
// board hints anchored on the board, a Marker jump that hands the waiting song over first, the
// playhead parked at once by a double-clicked Clip, the rename field's grey and a Marker name
// kept when another rename takes over, the tips of the roll's width, octave and bus controls,
// opening a Clip as selecting its Track, a bus row's roll on the board's time with the wheel
// handed to the board, and a double-clicked Clip edge in the roll stretching the Clip.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPixmap>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>

#include <cstring>
#include <memory>
#include <string>

#include "app/board_commands.h"
#include "app/board_content_key.h"
#include "app/board_port.h"
#include "app/controller_board.h"
#include "app/controller_drafts.h"
#include "app/controller_roll.h"
#include "app/kelvo_controller.h"
#include "app_window.h"
#include "draft_window.h"
#include "edit/board.h"
#include "edit/markers.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "platform/audio_device.h"
#include "support/window_events.h"
#include "ui/board_view.h"
#include "ui/hint_view.h"
#include "ui/level_slider.h"
#include "ui/roll_view.h"
#include "ui/tip.h"
#include "ui/track_column.h"
#include "ui/window_shell.h"

namespace kelvo::app {
namespace arranger_wiring_window_test {

using test::typeKey;

struct WiringRig : app_window::AppWindow {
    ui::ArrangeBoard* board = nullptr;

    WiringRig() : AppWindow("tarvel-wiring-") {
        launch(1400, 900, Keys::shown);
        if (app) board = dynamic_cast<ui::ArrangeBoard*>(app->boardView());
    }
    Project& project() { return state().project; }
    ArrangeFields& fields() { return board->model().fields(); }
    BoardCommands& commands() { return app->boardCommands(); }
    // Four Tracks without Clips, Markers or Patterns, at a chosen zoom.
    void emptySong(double zoom) {
        Project& p = project();
        p.clips.fill(Clip{});
        p.markers.fill(Marker{});
        p.patterns.fill(Pattern{});
        p.notes.fill(PatternNote{});
        p.clipCount = p.markerCount = p.patternCount = p.noteCount = 0;
        if (p.trackCount < 4) p.trackCount = 4;
        state().boardSelection.clips.clear();
        fields().boardZoom = zoom;
        fields().boardScroll = 0;
        app->layout();
        app->refresh();
        board->grab();
    }
    workspace::ClipKey clip(int track, std::uint32_t start, std::uint32_t length) {
        workspace::ClipKey key;
        EXPECT_TRUE(board::createClip(project(), track, start, length, &key).ok);
        app->refresh();
        board->grab();
        return key;
    }
    int firstTrackOf(TrackKind kind) {
        for (int t = 0; t < project().trackCount; ++t)
            if (project().tracks[std::size_t(t)].kind == std::uint8_t(kind)) return t;
        return -1;
    }
    ui::HintView* hint() {
        auto* shell = dynamic_cast<ui::WindowShell*>(app->shell());
        return shell ? shell->hints().current() : nullptr;
    }
    // Where a board hint should point, in the bubble's holder.
    QRectF boardHintIn(QWidget* holder) {
        const shell::Rect r = boardHintRect(board->model());
        return {board->mapTo(holder, ui::ArrangeBoard::widgetPoint({r.x, r.y}).toPoint()), QSizeF(r.width, r.height)};
    }
};

void mouse(QWidget* w, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace arranger_wiring_window_test

using namespace arranger_wiring_window_test;

TEST(ArrangerWiringWindow, BoardHintsPointAtTheBoardNotTheRoll) {
    WiringRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    const workspace::ClipKey k = rig.clip(1, 16, 16);
    ASSERT_TRUE(board::addMarkerAt(rig.project(), 64, "", nullptr).ok);
    rig.app->refresh();
    struct Case {
        const char* text;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"Copy clips first", [&] { rig.commands().command(kBoardPaste); }},
        {"Copied the clip",
         [&] {
             rig.commands().selectClip(k, false);
             rig.commands().command(kBoardCopy);
         }},
        {"Deleted the marker", [&] { rig.commands().removeMarker(0); }},
    };
    for (const Case& c : cases) {
        c.run();
        ui::HintView* bubble = rig.hint();
        ASSERT_TRUE(bubble) << c.text;
        EXPECT_EQ(bubble->text().toStdString(), c.text);
        EXPECT_EQ(bubble->anchor(), rig.board) << c.text << ": over the board, not the roll";
        EXPECT_EQ(bubble->anchorRect(), rig.boardHintIn(bubble->parentWidget())) << c.text;
    }
    // With the Clip selected the hint points at the Clip itself.
    rig.commands().selectClip(k, false);
    rig.commands().command(kBoardCopy);
    const shell::Rect clipRect =
        rig.board->model().clipRect(rig.project().clips[std::size_t(workspace::clipIndex(rig.project(), k))]);
    EXPECT_EQ(rig.hint()->anchorRect().size(), QSizeF(clipRect.width, clipRect.height));
    // For a look: the bubble over the board's Clip.
    const QImage picture = rig.app->window()->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const std::string file = (test::grabFolder() / "window_board_hint.png").string();
    EXPECT_TRUE(picture.save(QString::fromStdString(file))) << file;
}

TEST(ArrangerWiringWindow, AMarkerJumpHandsTheWaitingSongOverAndADoubleClickParksAtOnce) {
    WiringRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    const workspace::ClipKey k = rig.clip(0, 32, 16);
    rig.clip(0, 0, 32);

    // Stopped: the double-clicked Clip's start is where the playhead waits, before any tick.
    rig.commands().loopClip(k);
    EXPECT_EQ(rig.state().telemetry.step, 32);
    EXPECT_TRUE(rig.state().telemetry.paused);
    EXPECT_TRUE(rig.state().telemetry.parked);
    EXPECT_TRUE(rig.spin([&] { return rig.state().parkSeen == 32; }, 5));
    // Without an engine the playhead still waits where it was put.
    rig.app->audio().stop();
    ASSERT_EQ(rig.app->audio().engine(), nullptr);
    rig.app->placePlayheadAtSong(40);
    EXPECT_EQ(rig.state().telemetry.step, 40);
    EXPECT_TRUE(rig.state().telemetry.parked);
    EXPECT_EQ(rig.state().parkSeen, 40);
    rig.app->restartAudio(false);
    ASSERT_NE(rig.app->audio().engine(), nullptr);

    rig.app->action(1);
    ASSERT_TRUE(rig.spin([&] { return rig.state().telemetry.playing; }, 20));
    // A Marker added this moment is in the song the engine has before it is jumped to.
    ASSERT_TRUE(board::addMarkerAt(rig.project(), 16, "", nullptr).ok);
    rig.state().changed();
    ASSERT_TRUE(rig.state().pendingSubmit);
    rig.commands().markerPress(0, true);
    EXPECT_FALSE(rig.state().pendingSubmit) << "the waiting song went to the engine first";
    EXPECT_EQ(rig.fields().markerHeld, 0);
    EXPECT_EQ(rig.state().telemetry.pendingMarker, 0);
    rig.commands().markerPress(0, false);
    rig.app->action(1);
}

TEST(ArrangerWiringWindow, TheRenameFieldsGreyAndAMarkerNameKeptWhenATrackRenameTakesOver) {
    WiringRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    rig.clip(0, 0, 64);
    rig.app->beginRenameTrack(0);
    auto* field = dynamic_cast<ui::RenameField*>(QApplication::focusWidget());
    ASSERT_TRUE(field);
    EXPECT_DOUBLE_EQ(field->fill(), 0.28);
    typeKey(field, Qt::Key_Escape);
    // On an overlay's surface the row's grey is lighter.
    QWidget* row = field->parentWidget();
    ASSERT_TRUE(row && row->parentWidget());
    row->parentWidget()->setProperty("kelvoOverlaySurface", true);
    rig.app->beginRenameTrack(0);
    field = dynamic_cast<ui::RenameField*>(QApplication::focusWidget());
    ASSERT_TRUE(field);
    EXPECT_DOUBLE_EQ(field->fill(), 0.35);
    typeKey(field, Qt::Key_Escape);
    row->parentWidget()->setProperty("kelvoOverlaySurface", QVariant());

    // A new Marker's typed name survives a Track rename that starts over it, in the same step.
    const std::size_t undo = rig.state().undoStack.size();
    rig.commands().createMarkerAt(16);
    auto* naming = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(naming);
    naming->setText("Verse");
    rig.app->beginRenameTrack(0);
    EXPECT_EQ(markerName(rig.project(), 0), "VERSE");
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1) << "the Marker and its name are one step";
    field = dynamic_cast<ui::RenameField*>(QApplication::focusWidget());
    ASSERT_TRUE(field);
    typeKey(field, Qt::Key_Escape);

    // Escape still drops it.
    rig.commands().createMarkerAt(40);
    naming = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(naming);
    naming->setText("Bridge");
    typeKey(naming, Qt::Key_Escape);
    ASSERT_EQ(rig.project().markerCount, 2);
    EXPECT_EQ(markerName(rig.project(), 1), "");
}

TEST(ArrangerWiringWindow, TheViewWidthOctaveAndBusFaderTips) {
    WiringRig rig;
    ASSERT_TRUE(rig.app);
    struct Case {
        int tag;
        const char* starts;
    };
    const Case cases[] = {
        {910, "View width"},
        {16, "Oct − [Z]\nMoves the keyboard an octave down."},
        {17, "Oct + [X]\nMoves the keyboard an octave up."},
    };
    for (const Case& c : cases) {
        QWidget* w = rig.widget(c.tag);
        ASSERT_TRUE(w) << c.tag;
        EXPECT_EQ(ui::tipText(w).left(int(QString(c.starts).size())), QString(c.starts)) << c.tag;
    }
    // The width's shortcut joins its title line; the lines under it are the tip's own.
    EXPECT_TRUE(ui::tipText(rig.widget(910))
                    .endsWith("\nHow much of the Pattern the roll shows.\nEach click: 16 Steps, 32 Steps, the whole "
                              "Pattern.\nThe roll's right-click menu has it too."))
        << ui::tipText(rig.widget(910)).toStdString();
    auto* zoom = qobject_cast<QAbstractButton*>(rig.widget(910));
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->text(), "View width");

    rig.app->refresh();
    int faders = 0;
    for (QWidget* w : rig.app->window()->findChildren<QWidget*>()) {
        auto* fader = dynamic_cast<ui::BusLevel*>(w);
        if (!fader) continue;
        const QString part = fader->accessibleName() == "Master level" ? "LEVEL" : "RETURN";
        EXPECT_EQ(ui::tipText(fader), part + " " + fader->readout() +
                                          "\nDrag to set it; [⇧] drags finer.\nDouble-click returns it to the default.")
            << fader->accessibleName().toStdString();
        ++faders;
    }
    EXPECT_EQ(faders, 3);
}

TEST(ArrangerWiringWindow, OpeningAClipSelectsItsTrack) {
    WiringRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    const int drums = rig.firstTrackOf(TrackKind::DRUMS);
    int melodic = -1;
    for (int t = 0; t < rig.project().trackCount && melodic < 0; ++t)
        if (t != drums) melodic = t;
    ASSERT_GE(drums, 0);
    ASSERT_GE(melodic, 0);
    const auto m1 = rig.clip(melodic, 0, 16), m2 = rig.clip(melodic, 16, 16), d = rig.clip(drums, 0, 16);
    rig.commands().selectClip(m1, false);
    ControllerState& s = rig.state();
    s.currentPitch = 60;

    // A Drums Track's Clip: the pitch becomes the Pad.
    rig.commands().selectClip(d, false);
    EXPECT_EQ(s.track, drums);
    EXPECT_EQ(s.currentPitch, s.pad);

    // From an open bus row: the row closes as a click on the Track closes it.
    rig.commands().selectClip(m1, false);
    const int trackLane = rig.app->roll().editing().laneKind;
    rig.app->openBus(0);
    ASSERT_EQ(s.bus, 0);
    rig.commands().selectClip(m2, false);
    EXPECT_EQ(s.bus, -1);
    EXPECT_EQ(rig.app->roll().editing().laneKind, trackLane) << "the Track's band is back";
    EXPECT_EQ(s.currentPitch, s.octave * 12 + 12);

    // Another Clip of the same Track empties the chord input.
    rig.app->roll().editing().inputChord.set(64);
    rig.commands().selectClip(m1, false);
    EXPECT_TRUE(rig.app->roll().editing().inputChord.none());
}

TEST(ArrangerWiringWindow, ABusRowsRollRunsOnTheBoardsTimeAndHandsItTheWheel) {
    WiringRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(6);
    rig.clip(0, 0, 512);
    rig.fields().boardScroll = 300;
    rig.app->openBus(2);
    rig.app->layout();
    rig.app->refresh();
    RollGestures* roll = rig.app->roll().gestures();
    QWidget* view = rig.app->roll().rollView();
    ASSERT_TRUE(roll && view);
    rig.board->model().geometry();
    roll->setBounds(view->width(), view->height());
    roll->geometry();
    EXPECT_DOUBLE_EQ(roll->cellWidth, rig.board->model().stepWidth());
    EXPECT_DOUBLE_EQ(roll->startF, rig.fields().boardScroll / roll->cellWidth);
    EXPECT_GT(roll->startF, 0);

    // Ctrl+wheel over the roll zooms the board, and the roll follows it.
    const double before = rig.board->model().stepWidth();
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    QWheelEvent zoom(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &zoom);
    EXPECT_TRUE(zoom.isAccepted());
    EXPECT_NE(rig.board->model().stepWidth(), before);
    roll->geometry();
    EXPECT_DOUBLE_EQ(roll->cellWidth, rig.board->model().stepWidth());

    // A pinch over the roll zooms the board too.
    const double zoomed = rig.board->model().stepWidth();
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at,
                              view->mapTo(view->window(), at), view->mapToGlobal(at), 0.5, QPointF());
    QApplication::sendEvent(view, &pinch);
    EXPECT_NE(rig.board->model().stepWidth(), zoomed);
    roll->geometry();
    EXPECT_DOUBLE_EQ(roll->cellWidth, rig.board->model().stepWidth());

    // A sideways wheel over the roll scrolls the board's time, and the roll's lanes with it.
    rig.fields().boardScroll = 0;
    rig.app->refresh();
    for (int notch = 0; notch < 4; ++notch) {
        QWheelEvent side(at, view->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &side);
    }
    rig.spin([&] { return rig.fields().boardScroll > 0; }, 2);
    EXPECT_GT(rig.fields().boardScroll, 0);
    roll->geometry();
    EXPECT_DOUBLE_EQ(roll->startF, rig.fields().boardScroll / roll->cellWidth);
}

// An Idea that is still opening (its device stalls) ends when the roll is pressed.
TEST(ArrangerWiringWindow, APressInTheRollEndsADraftSessionStillOpening) {
    struct Rig : app_window::DraftWindow {
        Rig() : DraftWindow("tarvel-wiring-draft-") {}
        ~Rig() { platform::setNullDevice({}); }
    } rig;
    ASSERT_TRUE(rig.app);
    ASSERT_TRUE(rig.openMelodicClip());
    constexpr std::uint32_t buffer = 480;
    platform::setNullDevice({.rate = 48000,
                             .inputChannels = 1,
                             .bufferFrames = buffer,
                             .speed = double(buffer) / 48000 / 1.5,
                             .input = {}});
    rig.app->restartAudio(false);
    rig.state().liveInput = true;
    rig.app->action(1);
    ASSERT_TRUE(rig.spin([&] { return rig.state().telemetry.playing; }, 8));
    rig.openIdea();
    ASSERT_TRUE(rig.session().opening());
    ASSERT_TRUE(rig.state().modeOpening);

    RollGestures* roll = rig.app->roll().gestures();
    QWidget* view = rig.app->roll().rollView();
    ASSERT_TRUE(roll && view);
    roll->setBounds(view->width(), view->height());
    roll->geometry();
    const QPointF cell(roll->left + roll->cellWidth * 0.5, (roll->top + roll->noteBottom) / 2);
    mouse(view, QEvent::MouseButtonPress, cell);
    EXPECT_FALSE(rig.session().opening());
    EXPECT_FALSE(rig.state().modeOpening);
    mouse(view, QEvent::MouseButtonRelease, cell);
}

TEST(ArrangerWiringWindow, ADoubleClickOnTheOpenClipsEndInTheRollStretchesItToItsNeighbour) {
    WiringRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    int melodic = 0;
    while (rig.project().tracks[std::size_t(melodic)].kind == std::uint8_t(TrackKind::DRUMS)) ++melodic;
    const auto k = rig.clip(melodic, 0, 16);
    rig.clip(melodic, 48, 16);
    rig.commands().selectClip(k, false);
    rig.app->refresh();
    RollGestures* roll = rig.app->roll().gestures();
    QWidget* view = rig.app->roll().rollView();
    ASSERT_TRUE(roll && view);
    roll->setBounds(view->width(), view->height());
    roll->geometry();
    const auto [first, end] = rig.state().clipSpan();
    const QPointF edge(roll->stepX(end), roll->top / 2);
    ASSERT_EQ(roll->clipPartAt({edge.x(), edge.y()}), 2);
    const std::size_t undo = rig.state().undoStack.size();
    mouse(view, QEvent::MouseButtonPress, edge);
    mouse(view, QEvent::MouseButtonRelease, edge);
    mouse(view, QEvent::MouseButtonDblClick, edge);
    mouse(view, QEvent::MouseButtonRelease, edge);
    const int index = workspace::clipIndex(rig.project(), k);
    ASSERT_GE(index, 0);
    EXPECT_EQ(rig.project().clips[std::size_t(index)].length, 48u);
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1) << "the stretch is one step";
}

}  // namespace kelvo::app
