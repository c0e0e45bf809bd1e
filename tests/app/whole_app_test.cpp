// The whole app, offscreen on the null audio device: a song made through the window only (a Track
// added, notes drawn in the roll, a knob typed, a Clip added on the board, a Lane drawn in the
// roll's strip), saved through the Save dialog, then the real command line as a child process
// renders the saved file (it must be audible) and finds it equal to the song the test expects,
// written as a spec.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/board_port.h"
#include "app/controller_roll.h"
#include "app/kelvo_controller.h"
#include "app_window.h"
#include "edit/workspace.h"
#include "files/json.h"
#include "model/arena.h"
#include "support/run_process.h"
#include "support/window_events.h"
#include "ui/board_view.h"
#include "ui/roll_view.h"

namespace kelvo::app {
namespace whole_app_test {

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), changed, held, m);
    QApplication::sendEvent(w, &e);
}

void clickAt(QWidget* w, QPointF at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    mouse(w, QEvent::MouseButtonPress, at, m);
    mouse(w, QEvent::MouseMove, at + QPointF(1, 0), m);
    mouse(w, QEvent::MouseButtonRelease, at + QPointF(1, 0), m);
    QCoreApplication::processEvents();
}

// The popup menu that opens next: its item named `chosen` is taken once it shows.
void chooseFromNextMenu(const QString& chosen) {
    QTimer::singleShot(0, [chosen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions())
            if (a->text() == chosen) {
                // The menu's exec answers the action it ends with.
                menu->setActiveAction(a);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(menu, &enter);
                return;
            }
        menu->close();
    });
}

json::Json cli(const std::vector<std::string>& args) {
    const test::ProcessResult r = test::runTarvel(args);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    json::Json j;
    try {
        j = json::parse(r.out);
    } catch (...) {
        ADD_FAILURE() << "not JSON: " << r.out;
    }
    return j;
}

const json::Json* dataOf(const json::Json& envelope, const char* key) {
    const json::Json* data = envelope.find("data");
    return data ? data->find(key) : nullptr;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The File menu's Save; a song without a file asks for one in the Save dialog, answered `path`.
bool saveThroughMenu(app_window::AppWindow& rig, const std::filesystem::path& path) {
    QAction* save = nullptr;
    for (QMenuBar* bar : rig.app->window()->findChildren<QMenuBar*>())
        for (QAction* top : bar->actions())
            if (top->menu())
                for (QAction* a : top->menu()->actions())
                    if (a->text() == "Save" && !save) save = a;
    if (!save) return false;
    const auto written =
        std::filesystem::exists(path) ? std::filesystem::last_write_time(path) : std::filesystem::file_time_type::min();
    save->trigger();
    QFileDialog* dialog = nullptr;
    rig.spin(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
            return dialog != nullptr ||
                   (std::filesystem::exists(path) && std::filesystem::last_write_time(path) != written);
        },
        5);
    if (dialog) {
        dialog->selectFile(QString::fromStdString(path.string()));
        QMetaObject::invokeMethod(dialog, "accept");
    }
    return rig.spin([&] { return std::filesystem::exists(path) && std::filesystem::last_write_time(path) != written; },
                    10);
}

json::Json object(std::initializer_list<std::pair<const char*, json::Json>> members) {
    json::Json o = json::Json::object();
    for (const auto& [key, value] : members) o.set(key, value);
    return o;
}

}  // namespace whole_app_test

using namespace whole_app_test;

TEST(WholeApp, ASongMadeInTheWindowSavesRendersAudiblyAndMatchesItsSpec) {
    app_window::AppWindow rig("tarvel-whole-");
    rig.launch(1400, 900, app_window::AppWindow::Keys::active);
    ASSERT_TRUE(rig.app);
    QCoreApplication::processEvents();
    ControllerState& s = rig.state();
    const int tracksBefore = s.project.trackCount;

    // The song the app starts with, saved through the Save dialog: what the expected spec starts from.
    const std::filesystem::path saved = rig.home.path() / "whole.tarvel";
    const std::filesystem::path start = rig.home.path() / "start.tarvel";
    ASSERT_TRUE(saveThroughMenu(rig, saved));
    std::filesystem::copy_file(saved, start);

    // A Track after the last one, through the + button of the track column.
    rig.app->action(200 + tracksBefore - 1);
    test::click(rig.widget(2106));
    QCoreApplication::processEvents();
    ASSERT_EQ(s.project.trackCount, tracksBefore + 1);
    const int track = tracksBefore;
    rig.app->action(200 + track);
    QCoreApplication::processEvents();
    ASSERT_EQ(s.track, track);
    ASSERT_GE(s.openPattern(), 0);
    const int firstPattern = s.openPattern();

    // Three notes drawn with Ctrl in the roll: steps 0, 4 and 8 at D3 (the roll opens on the rows
    // round the entry pitch C3).
    auto* roll = dynamic_cast<ui::PianoRoll*>(rig.app->roll().rollView());
    ASSERT_TRUE(roll);
    roll->setFocus(Qt::OtherFocusReason);
    // The roll glides to the new Track's rows; the points are taken where it rests.
    rig.spin([&] { return !roll->motionTimerActive(); }, 3);
    for (int step : {0, 4, 8}) {
        roll->grab();
        clickAt(roll, roll->qaGridPoint(step, 50), Qt::ControlModifier);
    }
    std::vector<std::pair<int, Note>> drawn;
    const std::vector<Step> steps = s.openSteps();
    for (std::size_t i = 0; i < steps.size(); ++i)
        for (const Note& n : steps[i].notes)
            if (n.velocity > 0) drawn.emplace_back(int(i), n);
    ASSERT_EQ(drawn.size(), 3u) << rig.app->hintText();
    for (const auto& [step, note] : drawn) EXPECT_EQ(note.pitch, 50) << "at step " << step;

    // A knob: the first top knob, touched (its Lane's band comes up in the strip), then its
    // field takes a typed value.
    ASSERT_FALSE(rig.app->knobs().empty());
    rig.app->action(2781);  // the Lanes tab: the strip takes the keyboard's room
    QCoreApplication::processEvents();
    test::click(rig.app->knobs()[0]);
    QCoreApplication::processEvents();
    auto* knobField = qobject_cast<QLineEdit*>(rig.widget(800));
    ASSERT_TRUE(knobField);
    knobField->setFocus(Qt::OtherFocusReason);
    knobField->setText("60");
    knobField->setModified(true);
    rig.app->fieldCommand(800, KelvoController::FieldCommand::Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.app->bridge().parameterName(0), "ENGINE 1");
    EXPECT_EQ(rig.app->bridge().parameterReading(0), "60 %");

    // A Clip, added at Step 33 from the empty place's menu on the board.
    auto* board = dynamic_cast<ui::ArrangeBoard*>(rig.app->boardView());
    ASSERT_TRUE(board);
    board->grab();
    const QPoint empty = board->mapFrom(board->window(), board->qaStep(33.5, track).toPoint());
    chooseFromNextMenu("Add Clip");
    QContextMenuEvent menu(QContextMenuEvent::Mouse, empty, board->mapToGlobal(empty));
    QApplication::sendEvent(board, &menu);
    QCoreApplication::processEvents();
    const int placed = workspace::clipIndex(s.project, {track, 33});
    ASSERT_GE(placed, 0) << rig.app->hintText();
    const int placedPattern = s.project.clips[std::size_t(placed)].pattern;

    // A Lane: a point in the roll's strip, in the band of the knob just set, two Steps into the
    // Clip the roll shows.
    rig.app->action(200 + track);
    QCoreApplication::processEvents();
    const int origin = s.rollOrigin();
    int band = -1;
    for (int i = 0; i < roll->qaBandCount() && band < 0; ++i)
        if (roll->qaBandName(i) != "VELOCITY") band = i;
    std::string names;
    for (int i = 0; i < roll->qaBandCount(); ++i) names += roll->qaBandName(i).toStdString() + " ";
    ASSERT_GE(band, 0) << "no Lane band in the strip: " << names;
    roll->grab();
    clickAt(roll, roll->qaBandPoint(band, 2, 0.75));
    int points = 0;
    for (int lane = track * 8; lane < track * 8 + 8; ++lane) points += s.project.lanes[std::size_t(lane)].count;
    ASSERT_EQ(points, 1) << rig.app->hintText();

    // Saved again (the song has its file now), then rendered by the real command line: audible.
    ASSERT_TRUE(saveThroughMenu(rig, saved));
    EXPECT_FALSE(s.dirty);
    const std::filesystem::path wav = rig.home.path() / "whole.wav";
    const json::Json render = cli({"render", saved.string(), wav.string(), "--tail", "1"});
    ASSERT_TRUE(std::filesystem::exists(wav));
    const json::Json* rms = dataOf(render, "rms_dbfs");
    ASSERT_TRUE(rms && rms->isNumber()) << json::write(render);
    EXPECT_GT(rms->asNumber(), -60) << "the render is silent";

    // The spec the test expects: the starting song and what was made. The new Track's own sound
    // is the app's default for a new Track, but its first knob reads what was typed.
    json::Json spec = *dataOf(cli({"project", "export", start.string()}), "spec");
    const json::Json made = *dataOf(cli({"project", "export", saved.string()}), "spec");
    spec.find("project")->set("track_count", json::Json(track + 1));
    if (!spec.find("tracks")) spec.set("tracks", json::Json::array());
    json::Json* tracks = spec.find("tracks");
    ASSERT_TRUE(tracks && made.find("tracks"));
    for (const json::Json& t : made.find("tracks")->items)
        if (t.find("index") && t.find("index")->asNumber() == track) {
            json::Json sound = t;
            if (json::Json* params = sound.find("params")) params->set("engine1", json::Json(0.6));
            std::erase_if(tracks->items, [&](const json::Json& old) {
                return old.find("index") && old.find("index")->asNumber() == track;
            });
            tracks->append(sound);
        }
    json::Json notes = json::Json::array();
    for (const int step : {0, 4, 8})
        notes.append(object({{"step", step}, {"pitch", 50}, {"length", int(drawn[0].second.length)}}));
    spec.find("patterns")
        ->append(object({{"track", track}, {"id", firstPattern}, {"length", s.patternSteps()}, {"notes", notes}}));
    spec.find("patterns")->append(object({{"track", track}, {"id", placedPattern}, {"length", 16}}));
    spec.find("clips")->append(object({{"track", track}, {"at", 0}, {"pattern", firstPattern}, {"length", 16}}));
    spec.find("clips")->append(object({{"track", track}, {"at", 33}, {"pattern", placedPattern}, {"length", 16}}));
    json::Json point = json::Json::array();
    point.append(origin + 2);
    point.append(0.75);
    json::Json pointList = json::Json::array();
    pointList.append(point);
    if (!spec.find("lanes")) spec.set("lanes", json::Json::array());
    spec.find("lanes")->append(object({{"track", track}, {"lane", 0}, {"target", "ENGINE1"}, {"points", pointList}}));
    const std::filesystem::path expected = rig.home.path() / "expected.json";
    writeFile(expected, json::write(spec));
    const json::Json diff = cli({"project", "diff", expected.string(), saved.string()});
    const json::Json* count = dataOf(diff, "count");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->asNumber(), 0) << json::write(diff);
}

}  // namespace kelvo::app
