// The Song board's widget: its cached picture and content key, the playhead layer, the sampled
// Clip fills, the previews and readout as drawn, the Marker naming field, and grabs of the
// example songs into ui_grabs/.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLineEdit>

#include <cmath>
#include <memory>
#include <string>

#include "app/controller_state.h"
#include "edit/board.h"
#include "edit/markers.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "sound/example_songs.h"
#include "ui/board_view.h"
#include "ui/text_helpers.h"
#include "ui_fixture.h"

namespace kelvo {
namespace board_view_test {

// A board over its own controller state, on a panel, shown offscreen.
struct BoardFixture {
    QApplication& app = uitest::uiApp();  // before any widget
    std::unique_ptr<app::ControllerState> state = std::make_unique<app::ControllerState>();
    app::ArrangeFields fields;
    bool follow = true;
    uitest::PanelBackdrop backdrop{QSize(816, 320)};
    ui::ArrangeBoard* board = nullptr;

    explicit BoardFixture(QSize size = {800, 300}) {
        backdrop.resize(size + QSize(16, 20));
        board = new ui::ArrangeBoard(*state, fields, follow, &backdrop);
        board->setGeometry(QRect(QPoint(8, 10), size));
        board->model().rowHeight = 36;
        backdrop.show();
        QApplication::processEvents();
        expose();
    }
    // What the window system does when the board is shown or uncovered: it paints the board.
    void expose() { board->grab(); }
    Project& project() { return state->project; }
    workspace::ClipKey clip(int track, std::uint32_t start, std::uint32_t length) {
        workspace::ClipKey key;
        EXPECT_TRUE(board::createClip(project(), track, start, length, &key).ok);
        return key;
    }
    // The picture as the screen shows it, in board widget pixels.
    QImage picture(bool light = false) {
        uitest::UiLightScope scope(light);
        board->redraw();
        return board->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QPoint widgetPixel(app::shell::Point p) { return ui::ArrangeBoard::widgetPoint(p).toPoint(); }
};

TEST(BoardView, MovingThePlayheadAloneRendersNothing) {
    BoardFixture f;
    f.clip(0, 0, 32);
    f.board->refreshContent();
    f.expose();
    const int renders = f.board->renderCount();
    ASSERT_GE(renders, 1);
    f.state->telemetry.playing = true;
    f.board->refreshContent();
    f.expose();
    ASSERT_EQ(f.board->renderCount(), renders + 1);  // playing is drawn (held Markers, jumps)

    for (int step = 1; step < 12; ++step) {
        f.state->telemetry.step = step;
        f.board->updatePlayhead();
        f.board->refreshContent();
        // The window system repaints what the moved layer uncovered.
        f.expose();
        const QRect line = f.board->playheadLayer()->geometry();
        EXPECT_EQ(line.x(), int(std::floor(8 + step * 12.0))) << step;
        EXPECT_TRUE(f.board->playheadLayer()->isVisible());
    }
    EXPECT_EQ(f.board->renderCount(), renders + 1);
    // A change the board shows draws once.
    ASSERT_TRUE(board::addMarkerAt(f.project(), 8, "VERSE", nullptr).ok);
    f.board->refreshContent();
    f.expose();
    EXPECT_EQ(f.board->renderCount(), renders + 2);
}

TEST(BoardView, ThePlayheadLayerHidesWithoutAPlayheadAndTakesTheInkOfTheAppearance) {
    BoardFixture f;
    f.board->updatePlayhead();
    ASSERT_NE(f.board->playheadLayer(), nullptr);
    EXPECT_TRUE(f.board->playheadLayer()->isHidden());
    f.state->telemetry.paused = true;
    f.state->telemetry.step = 4;
    {
        uitest::UiLightScope light(true);
        f.board->updatePlayhead();
        EXPECT_FALSE(f.board->playheadLayer()->isHidden());
        const QImage grab = f.board->grab().toImage();
        const QPoint at = f.board->playheadLayer()->geometry().center();
        EXPECT_EQ(grab.pixelColor(at).rgb(), ui::inkColour().light.rgb());
    }
    f.board->updatePlayhead();
    const QImage dark = f.board->grab().toImage();
    EXPECT_EQ(dark.pixelColor(f.board->playheadLayer()->geometry().center()).rgb(), ui::inkColour().dark.rgb());
}

TEST(BoardView, EmptyClipsFillAt0075AndOnTheSelectedTrackAt0105) {
    BoardFixture f;
    f.clip(0, 0, 8);   // the open Clip of the selected Track: lit
    f.clip(0, 16, 8);  // another Pattern on the selected Track
    f.clip(1, 0, 8);   // a Track not selected
    ASSERT_EQ(f.state->track, 0);
    const QImage image = f.picture();
    auto& model = f.board->model();
    const auto bodyMiddle = [&](int track, std::uint32_t start) {
        const Clip& c = f.project().clips[workspace::clipIndex(f.project(), {track, start})];
        const app::shell::Rect body = app::BoardGeometry::bodyRect(model.clipRect(c));
        return f.widgetPixel({body.midX(), body.midY()});
    };
    const auto level = [&](QPoint at) { return image.pixelColor(at).redF(); };
    EXPECT_NEAR(level(bodyMiddle(1, 0)), 0.075, 0.5 / 255);
    EXPECT_NEAR(level(bodyMiddle(0, 16)), 0.105, 0.5 / 255);
    EXPECT_NEAR(level(bodyMiddle(0, 0)), 0.2, 0.5 / 255);
    // A selected Clip is lifted further and outlined.
    f.state->boardSelection.select(f.project(), {1, 0}, false);
    const QImage selected = f.picture();
    EXPECT_NEAR(selected.pixelColor(bodyMiddle(1, 0)).redF(), 0.28, 0.5 / 255);
    EXPECT_EQ(f.board->model().drawn.outlines.size(), 1u);
    EXPECT_FALSE(f.board->model().drawn.selection.empty());
}

TEST(BoardView, MarkerFlagsAreRecordedAsDrawnAndLongNamesAreCutToTheirRoom) {
    BoardFixture f;
    f.clip(0, 0, 64);
    f.fields.boardZoom = 12;
    ASSERT_TRUE(board::addMarkerAt(f.project(), 0, "INTRO", nullptr).ok);
    ASSERT_TRUE(board::addMarkerAt(f.project(), 1, "CHORUS", nullptr).ok);  // 12 points of room
    ASSERT_TRUE(board::addMarkerAt(f.project(), 16, "", nullptr).ok);
    f.picture();
    const auto& drawn = f.board->model().drawn.markers;
    ASSERT_EQ(drawn.size(), 3u);
    // The first has 12 - 8 = 4 points for its name: the flag is the minimum, the name not drawn.
    EXPECT_DOUBLE_EQ(drawn[0].second.width, 4 + 14.5);
    EXPECT_DOUBLE_EQ(drawn[2].second.width, 14.5);  // an empty name: the line alone
    EXPECT_GT(drawn[1].second.width, 14.5);
    EXPECT_EQ(f.board->model().markerAt({drawn[1].second.midX(), 10}), 1);
}

TEST(BoardView, ATrimShowsItsReadoutAndAMoveItsGhost) {
    BoardFixture f;
    const workspace::ClipKey key = f.clip(1, 16, 35);
    auto base = std::make_unique<Project>(f.project());
    auto& g = f.board->model().gesture;
    g.drag = app::kDragTrimRight;
    g.base = base.get();
    g.edgeKey = g.downKey = key;
    f.state->boardSelection.select(f.project(), key, false);
    const QImage trim = f.picture();
    EXPECT_EQ(f.board->model().drawn.readout, "Length 2 bars 3 steps   Alt Repeat");
    EXPECT_EQ(f.board->model().drawn.edge, 2);

    g.drag = app::kDragMove;
    g.baseSel = f.state->boardSelection;
    g.ghostDX = 24;
    g.dropStep = 2;
    f.picture();
    EXPECT_TRUE(f.board->model().drawn.readout.empty());
    EXPECT_DOUBLE_EQ(f.board->model().drawn.landing, 18);
    EXPECT_FALSE(f.board->model().drawn.refused);
    EXPECT_FALSE(f.board->model().drawn.ghost.empty());
    EXPECT_TRUE(f.board->model().drawn.outlines.empty());  // a plain move hides the outlines
    g.refused = true;
    g.refusal = "No track there";
    f.picture();
    EXPECT_TRUE(f.board->model().drawn.refused);
    EXPECT_EQ(f.board->model().drawn.landing, -1);
    g.option = true;  // a copy keeps the outlines
    f.picture();
    EXPECT_EQ(f.board->model().drawn.outlines.size(), 1u);
    g = {};
}

TEST(BoardView, TheMarkerNamingFieldSitsOnTheNamesBaselineAndFollowsItsMarker) {
    BoardFixture f;
    f.clip(0, 0, 256);
    ASSERT_TRUE(board::addMarkerAt(f.project(), 8, "VERSE", nullptr).ok);
    auto* field = new QLineEdit(f.board);
    field->setFrame(false);
    field->setFont(ui::textFont(false, 11));
    field->setProperty("tag", 999);  // a Track's rename: not a Marker
    f.board->setRenameField(field);
    EXPECT_EQ(f.board->namingMarker(), -1);
    field->setProperty("tag", 1000);
    EXPECT_EQ(f.board->namingMarker(), 0);

    field->setText("");
    const QFontMetricsF m(ui::textFont(false, 11));
    const app::shell::Rect empty = f.board->markerFieldRect(0);
    EXPECT_DOUBLE_EQ(empty.width, std::ceil(std::ceil(m.horizontalAdvance("Name")) + 12 + m.horizontalAdvance("W")));
    f.board->placeMarkerField();
    field->show();
    f.board->settleMarkerField();
    // Within half a pixel: the field sits on whole pixels.
    EXPECT_LE(std::abs(f.board->typedBaseline() - f.board->nameBaseline()), 0.5 + 1e-9);
    const double nudge = f.board->fieldNudge();
    f.board->settleMarkerField();  // settled: nothing more to correct
    EXPECT_DOUBLE_EQ(f.board->fieldNudge(), nudge);

    // Scrolled past, the field hides; scrolled back, it shows with its text.
    field->setText("BRIDGE");
    f.fields.boardZoom = 12;
    f.fields.boardScroll = 400;
    f.board->placeMarkerField();
    EXPECT_TRUE(field->isHidden());
    f.fields.boardScroll = 0;
    f.board->placeMarkerField();
    EXPECT_FALSE(field->isHidden());
    EXPECT_EQ(field->text(), "BRIDGE");
    EXPECT_EQ(field->x(), int(std::lround(8 + 8 * 12 + 2)));
}

TEST(BoardView, TheExampleSongsAreGrabbedInBothAppearances) {
    for (int i = 0; i < exampleCount(); ++i) {
        const std::unique_ptr<Project> song = makeExample(i);
        const QSize size(900, int(43 + activeTrackCount(*song) * 40 + 12));
        BoardFixture f(size);
        f.project() = *song;
        f.fields.boardFit = true;
        f.state->telemetry.paused = true;
        f.state->telemetry.step = 20;
        f.board->updatePlayhead();
        ASSERT_GT(f.project().clipCount, 0) << i;
        const Clip& first = f.project().clips[0];
        f.state->boardSelection.select(f.project(), {first.track, first.start}, false);
        BoardFixture blank(size);
        for (const bool light : {false, true}) {
            const QImage drawn = f.picture(light);
            const std::string file = (uitest::uiGrabFolder() /
                                      ("board_example_" + std::to_string(i) + (light ? "_light" : "_dark") + ".png"))
                                         .string();
            EXPECT_TRUE(drawn.save(QString::fromStdString(file))) << file;
            EXPECT_NE(drawn, blank.picture(light)) << i;
        }
        EXPECT_NE(f.picture(false), f.picture(true)) << i;
        EXPECT_FALSE(f.board->model().drawn.selection.empty()) << i;
    }
}

TEST(BoardView, ProbesAnswerInWindowPoints) {
    BoardFixture f;
    f.clip(1, 4, 8);
    f.picture();
    workspace::ClipKey key{-1, 0};
    const QPointF at = f.board->qaClip(0, 1);
    EXPECT_EQ(f.board->qaPartUnder(at, key), app::kPartBody);  // 8 points in: past the 5-point grab
    EXPECT_EQ(key, (workspace::ClipKey{1, 4}));
    EXPECT_EQ(f.board->qaPartUnder(f.board->qaStep(20, 1), key), -1);
    EXPECT_EQ(f.board->qaPartUnder(f.board->qaRuler(6), key), -1);  // the header holds no Clip
    EXPECT_EQ(f.board->qaFades(), (std::pair<double, double>{0, 0}));
    f.fields.boardZoom = 40;
    f.fields.boardScroll = 100;
    const auto fades = f.board->qaFades();
    EXPECT_GT(fades.first, 0);
    EXPECT_GT(fades.second, 0);
}

TEST(BoardView, ClicksInTheMarginPassThrough) {
    BoardFixture f;
    EXPECT_FALSE(f.board->inContent(QPointF(4, 100)));
    EXPECT_FALSE(f.board->inContent(QPointF(100, 2)));
    EXPECT_TRUE(f.board->inContent(QPointF(8, 4)));
    EXPECT_FALSE(f.board->inContent(QPointF(793, 100)));
    EXPECT_EQ(f.board->accessibleName(), "Arrange board");
    EXPECT_TRUE(f.board->accessibleDescription().startsWith("Arrange board. Each row is a track"));
}

}  // namespace board_view_test
}  // namespace kelvo
