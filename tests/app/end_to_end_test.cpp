// The app headless: offscreen Qt, the null audio device, HOME and XDG folders of its own. A change
// through the controller is one undo step; quitting writes the recovery copy and a relaunch opens
// it unsaved; a process killed after a change is recovered too.
//
// This program has its own main: started with TARVEL_APP_CHILD set, it is the app that gets killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/kelvo_controller.h"
#include "app/recovery.h"
#include "app_window.h"
#include "cli/agent/agent_client.h"
#include "cli/agent/agent_socket.h"
#include "files/project_file.h"
#include "files/spec_error.h"
#include "files/spec_write.h"
#include "platform/audio_device.h"
#include "sound/knobs.h"
#include "sound/new_song.h"
#include "ui/controls.h"
#include "ui/hint_view.h"
#include "ui/pin_control.h"
#include "ui/widget_kit.h"
#include "ui/window_shell.h"

extern char** environ;

namespace kelvo::app {
namespace end_to_end_test {

const char* kChild = "TARVEL_APP_CHILD";
const char* kScreen = "TARVEL_TEST_SCREEN";
QApplication* application = nullptr;

// One Qt application per process, offscreen, with the user's folders in `home`.
void startQt(const std::string& home) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A screen of another size and dpi, one logical pixel a device pixel, for the tests that run
    // on one.
    int width = 0, height = 0, dpi = 0;
    if (const char* screen = std::getenv(kScreen);
        screen && std::sscanf(screen, "%dx%d@%d", &width, &height, &dpi) == 3 && dpi > 0 && !application) {
        const std::string config = home + "/screen.json";
        std::ofstream(config) << "{\"screens\": [{\"name\": \"Screen\", \"x\": 0, \"y\": 0, \"width\": " << width
                              << ", \"height\": " << height << ", \"logicalDpi\": " << dpi
                              << ", \"logicalBaseDpi\": 96, \"dpr\": 1}]}";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
        setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    }
    platform::useNullDeviceOnly(true);
    static int argc = 1;
    static char name[] = "Tarvel";
    static char* argv[] = {name, nullptr};
    if (!application) application = new QApplication(argc, argv);
}

using app_window::spin;

struct Home {
    std::string path;
    Home() {
        std::string error;
        path = makePrivateTemporaryFolder("tarvel-app-home-", error);
    }
    ~Home() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string recovery() const { return path + "/data/Tarvel/Recovery.tarvel"; }
};

std::unique_ptr<KelvoController> launchApp(ui::WidgetKit& kit) {
    auto controller = std::make_unique<KelvoController>(kit);
    if (!controller->launch({"Tarvel"})) return nullptr;
    return controller;
}

// The child: launches, mutes track 1 through the controller, waits for the tick's recovery copy,
// says so and runs until it is killed.
int runChild(const std::string& home) {
    startQt(home);
    ui::WidgetKit kit;
    auto controller = launchApp(kit);
    if (!controller) return 3;
    controller->action(400);
    const bool copied = spin([&] { return controller->recovery().written() >= 1; }, 30);
    // Written whole before it appears: the parent reads it as soon as it exists.
    std::ofstream(home + "/ready.tmp") << (copied ? "copied" : "no copy");
    std::rename((home + "/ready.tmp").c_str(), (home + "/ready").c_str());
    return QApplication::exec();
}

TEST(AppEndToEnd, ChangeIsOneUndoStepAndQuitWritesTheRecoveryCopy) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    {
        auto app = launchApp(kit);
        ASSERT_TRUE(app);
        ControllerState& s = app->state();
        EXPECT_FALSE(s.dirty);
        EXPECT_TRUE(s.undoStack.empty());
        EXPECT_EQ(s.recoveryPath, home.recovery());
        ASSERT_TRUE(app->window());
        EXPECT_EQ(app->window()->windowTitle().toStdString(), "Tarvel / " + projectName(s.project) + "[*]");
        EXPECT_TRUE(app->audio().engine()) << "audio runs on the null device";
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Within the frame's margins, which the platform settles when the window shows.
        EXPECT_LE((app->window()->frameGeometry().center() - screen.center()).manhattanLength(), 16)
            << "the window opens centred";
        EXPECT_EQ(app->window()->width(), 1180);
        // 860 to 940 points where the screen has the room, else within the screen down to the
        // smallest window, 680, beside a title bar.
        const int room = screen.height() - 60;
        EXPECT_EQ(app->window()->height(), room >= 860              ? std::min(room, 940)
                                           : screen.height() >= 712 ? std::clamp(room, 680, screen.height() - 32)
                                                                    : 860);

        app->action(400);  // mute track 1
        EXPECT_TRUE(s.project.tracks[0].mute);
        EXPECT_EQ(s.undoStack.size(), 1u);
        EXPECT_TRUE(s.dirty);
        EXPECT_TRUE(app->window()->isWindowModified());
        EXPECT_TRUE(spin([&] { return !s.pendingSubmit; }, 10)) << "the tick hands the change to the engine";

        app->action(10);  // undo: the one step takes the whole change back
        EXPECT_FALSE(s.project.tracks[0].mute);
        EXPECT_TRUE(s.undoStack.empty());
        app->action(11);
        EXPECT_TRUE(s.project.tracks[0].mute);

        ASSERT_TRUE(app->shouldTerminate());
        EXPECT_TRUE(fileExists(home.recovery()));
    }
    auto again = launchApp(kit);
    ASSERT_TRUE(again) << "the first instance's lock is gone with it";
    EXPECT_TRUE(again->state().project.tracks[0].mute) << "the recovery copy was reopened";
    EXPECT_TRUE(again->state().dirty) << "and counts as unsaved";
    EXPECT_TRUE(again->state().undoStack.empty());
    EXPECT_TRUE(again->window()->isWindowModified());
    ASSERT_TRUE(again->shouldTerminate());
}

TEST(AppEndToEnd, SecondInstanceIsRefused) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit, otherKit;
    auto first = launchApp(kit);
    ASSERT_TRUE(first);
    KelvoController second(otherKit);
    EXPECT_FALSE(second.launch({"Tarvel"}));
    EXPECT_EQ(second.exitCode(), 1);
    ASSERT_TRUE(first->shouldTerminate());
}

TEST(AppEndToEnd, KilledAfterAChangeIsRecovered) {
    Home home;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const std::string childVariable = std::string(kChild) + "=" + home.path;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(childVariable.c_str()));
    env.push_back(nullptr);
    char* argv[] = {self, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self, nullptr, nullptr, argv, env.data()), 0);

    // Generous: a sanitized Qt start on a loaded machine takes seconds.
    const bool ready = spin([&] { return fileExists(home.path + "/ready"); }, 100);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(ready) << "the child never reported its recovery copy";
    std::ifstream said(home.path + "/ready");
    std::string word;
    said >> word;
    ASSERT_EQ(word, "copied");
    EXPECT_TRUE(WIFSIGNALED(status));

    startQt(home.path);
    ui::WidgetKit kit;
    auto app = launchApp(kit);
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->state().project.tracks[0].mute);
    EXPECT_TRUE(app->state().dirty);
    ASSERT_TRUE(app->shouldTerminate());
}

TEST(AppControls, FactoriesRegisterByTag) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    auto app = launchApp(kit);
    ASSERT_TRUE(app);
    for (int tag : {1, 2, 6, 18, 200, 215, 415, 515, 701, 702, 710, 715, 716, 800, 803})
        EXPECT_TRUE(app->controls().count(tag)) << tag;
    // The captions: BPM, SWING, the four top knobs' and the loop field's.
    std::vector<int> captions;
    for (const auto& [tag, caption] : app->labels()) captions.push_back(tag);
    EXPECT_EQ(captions, (std::vector<int>{710, 711, 800, 801, 802, 803, 2130}));

    auto* name = dynamic_cast<QLineEdit*>(dynamic_cast<QWidget*>(app->controls().at(715)));
    auto* bpm = dynamic_cast<QLineEdit*>(dynamic_cast<QWidget*>(app->controls().at(710)));
    ASSERT_TRUE(name && bpm);
    EXPECT_TRUE(name->alignment() & Qt::AlignLeft);
    EXPECT_TRUE(bpm->alignment() & Qt::AlignHCenter);
    EXPECT_EQ(bpm->accessibleName().toStdString(), "Tempo in BPM");
    EXPECT_EQ(bpm->text().toStdString(), "120.0") << "the launch's refresh rewrote the initial text";
    // One style: 11-point regular fonts, in the root view; the popups stay unplaced, the rest
    // have the frames the launch's layout gave them.
    for (int tag : {1, 701, 710, 715}) {
        auto* widget = dynamic_cast<QWidget*>(app->controls().at(tag));
        ASSERT_TRUE(widget) << tag;
        EXPECT_EQ(QFontInfo(widget->font()).pixelSize(), 11) << tag << ": 11 points of the layout";
        EXPECT_EQ(widget->font().weight(), QFont::Normal) << tag;
        EXPECT_EQ(widget->size().isEmpty(), tag == 701) << tag;
        EXPECT_EQ(widget->parent(), name->parent()) << tag << " is in the root view";
    }
    // The layout sets the captions in 9 points; the top knobs' captions scroll with the Pins.
    for (const auto& [tag, caption] : app->labels()) {
        EXPECT_EQ(QFontInfo(caption->font()).pixelSize(), 9) << tag;
        if (tag >= 800 && tag <= 803)
            EXPECT_TRUE(name->parentWidget()->isAncestorOf(caption)) << tag;
        else
            EXPECT_EQ(caption->parent(), name->parent()) << tag;
    }
    // A control made now has no frame until a layout gives it one.
    EXPECT_TRUE(app->button("Later", 9002).widget->size().isEmpty());

    // A second control under a tag: both stay in the root view, only the new one is registered.
    const MadeControl first = app->button("One", 9000);
    const MadeControl second = app->button("Two", 9000);
    EXPECT_EQ(app->controls().at(9000), second.control);
    EXPECT_EQ(first.widget->parent(), second.widget->parent());
    // Found by tag: the first made under it, while it keeps the tag, asked once or again.
    EXPECT_EQ(app->controlWidget(9000), first.widget);
    EXPECT_EQ(app->controlWidget(9000), first.widget);
    first.widget->setProperty("tag", 9003);
    EXPECT_EQ(app->controlWidget(9000), second.widget);
    EXPECT_EQ(app->controlWidget(9003), first.widget);
    second.widget->setProperty("tag", 0);
    EXPECT_EQ(app->controlWidget(9000), nullptr);
    first.widget->setProperty("tag", 9000);
    EXPECT_EQ(app->controlWidget(9003), nullptr);
    EXPECT_EQ(app->controlWidget(9000), first.widget);

    // A field without the action flag reports nothing through the dispatcher.
    const MadeControl loose = app->makeField(9001, 11, 1, false);
    EXPECT_FALSE(app->controls().count(9001));
    EXPECT_EQ(loose.widget->parent(), nullptr);
    delete loose.widget;
    ASSERT_TRUE(app->shouldTerminate());
}

TEST(AppFiles, FileGivenAtLaunchWinsAndLaterOpensAskBeforeLosingChanges) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    auto song = std::make_unique<Project>();
    makeProject(*song);
    song->bpm = 99;
    std::string error;
    const std::string path = home.path + "/song.tarvel";
    ASSERT_TRUE(saveProject(*song, path, error)) << error;
    std::ofstream(home.path + "/bad.tarvel") << "garbage";

    auto app = std::make_unique<KelvoController>(kit);
    EXPECT_TRUE(app->openFile(home.path + "/bad.tarvel"));  // remembered, not read yet
    EXPECT_TRUE(app->openFile(path));                       // the later request replaces it
    ASSERT_TRUE(app->launch({"Tarvel"}));
    ControllerState& s = app->state();
    EXPECT_EQ(s.project.bpm, 99);
    EXPECT_EQ(s.currentPath, path);
    EXPECT_FALSE(s.dirty);

    // After the launch: a failed open changes nothing.
    app->action(400);
    const std::size_t undo = s.undoStack.size();
    s.dirty = false;
    EXPECT_FALSE(app->openFile(home.path + "/bad.tarvel"));
    auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Cannot open project");
    EXPECT_EQ(alert->informativeText(), "Invalid project signature");
    alert->done(QMessageBox::Ok);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s.currentPath, path);
    EXPECT_EQ(s.undoStack.size(), undo);
    EXPECT_FALSE(s.dirty);
    EXPECT_TRUE(s.project.tracks[0].mute);

    // Unsaved changes are not replaced without asking; No keeps them, Yes replaces them.
    s.dirty = true;
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        EXPECT_TRUE(app->openFile(path));
        auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), "Replace the current project?");
        EXPECT_TRUE(s.project.tracks[0].mute);
        question->done(answer);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_FALSE(s.project.tracks[0].mute);
    EXPECT_FALSE(s.dirty);
    EXPECT_TRUE(s.undoStack.empty());

    // Nothing to lose: replaced at once.
    EXPECT_TRUE(app->openFile(path));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_TRUE(app->shouldTerminate());
}

TEST(AppLaunch, StoredScreenInkAndTheQaClocks) {
    for (const bool mono : {false, true}) {
        Home home;
        startQt(home.path);
        if (mono) {
            ASSERT_TRUE(makeFolders(home.path + "/config/Tarvel"));
            std::ofstream(home.path + "/config/Tarvel/Tarvel.conf") << "[General]\nScreenInkMono=true\n";
        }
        ui::WidgetKit kit;
        const double before = KelvoController::uptime();
        KelvoController app(kit);
        ASSERT_TRUE(app.launch({"Tarvel"}));
        EXPECT_EQ(app.screenMono(), mono);
        EXPECT_GE(app.qaStarted(), before);
        EXPECT_GT(app.qaCpuStart(), 0) << "the launch itself took CPU time";
        ASSERT_TRUE(app.shouldTerminate());
    }
}

TEST(AppLaunch, FourTopKnobsStandBesideTheScreen) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    KelvoController app(kit);
    ASSERT_TRUE(app.launch({"Tarvel"}));
    ASSERT_EQ(app.knobs().size(), 4u);
    for (int k = 0; k < 4; ++k) {
        auto* knob = dynamic_cast<ui::PinControl*>(app.knobs()[std::size_t(k)].data());
        ASSERT_NE(knob, nullptr) << k;
        EXPECT_EQ(knob->index(), k);
        // They scroll with the Pins: in the Pins' document, inside the root view.
        EXPECT_NE(knob->parentWidget(), kit.root()) << k;
        EXPECT_TRUE(kit.root()->isAncestorOf(knob)) << k;
        EXPECT_TRUE(app.controls().count(800 + k)) << "its value field";
    }
    ASSERT_TRUE(app.shouldTerminate());
}

TEST(AppControls, PlayAndStopEndAnOpenTouch) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    KelvoController app(kit);
    ASSERT_TRUE(app.launch({"Tarvel"}));
    ControllerState& s = app.state();
    app.beginEdit();  // a knob's automation touch holds the transaction
    s.project.bpm = 131;
    app.changed();
    s.touchActive = true;
    s.touched[0].set(5);
    app.action(1);
    EXPECT_TRUE(s.playing);
    EXPECT_FALSE(s.gesture) << "the touch ended as its own step";
    EXPECT_EQ(s.undoStack.size(), 1u);
    EXPECT_FALSE(s.touchActive);
    app.action(2);
    EXPECT_FALSE(s.playing);
    EXPECT_TRUE(s.touched[0].none()) << "Stop clears the touches";
    EXPECT_TRUE(s.telemetry.parked);
    ASSERT_TRUE(app.shouldTerminate());
}

TEST(AppSound, AnAutomatedTopKnobPlaysALatchedTouchUntilTheLoopStartsAgain) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    KelvoController app(kit);
    ASSERT_TRUE(app.launch({"Tarvel"}));
    ASSERT_TRUE(spin([&] { return app.audio().engine() != nullptr; }, 20)) << "the null device runs";
    ControllerState& s = app.state();
    s.track = 1;  // a melodic track
    int knob = -1, target = -1;
    for (int k = 0; k < 4 && target < 0; ++k) {
        knob = k;
        target = knobs::target(s.project, app.bridge().parameterCode(k), 1);
    }
    ASSERT_GE(target, 0);
    ASSERT_TRUE(knobs::record(s.project, 1, target, 0, 16, 0.2f, 0.2f).ok);
    s.project.bpm = 240;
    s.project.loopFrom = 0;
    s.project.loopTo = 4;
    app.changed();
    app.action(1);
    ASSERT_TRUE(spin([&] { return s.telemetry.playing; }, 10));
    app.beginEdit();
    app.bridge().setParameter(knob, 0.9);
    app.endEdit();
    EXPECT_EQ(app.hintText(), "Automated · your value plays until the next loop, ● records it");
    EXPECT_TRUE(s.touched[1].test(std::size_t(target)));
    EXPECT_TRUE(s.touchLatched[1].test(std::size_t(target)));
    EXPECT_TRUE(s.touchPending[1].none()) << "the engine took the touch";
    EXPECT_TRUE(s.undoStack.empty()) << "the Lane is left as it was";
    EXPECT_TRUE(spin([&] { return !s.touched[1].test(std::size_t(target)); }, 10)) << "the next loop start releases it";
    EXPECT_TRUE(spin([&] { return s.touchPending[1].none(); }, 5));
    app.action(2);
    ASSERT_TRUE(app.shouldTerminate());
}

// Keys reach the controller through the window: a one-key control, a played note, a chord.
TEST(AppControls, WindowKeysPlayAndPerform) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    KelvoController app(kit);
    ASSERT_TRUE(app.launch({"Tarvel"}));
    ControllerState& s = app.state();
    ASSERT_TRUE(app.window());
    // A field with the keys would take them all.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QKeyEvent event(type, key, modifiers, text);
        QCoreApplication::sendEvent(app.window(), &event);
    };
    send(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z");
    send(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier, "z");
    EXPECT_EQ(s.octave, 2) << "Z is the octave-down control";
    s.track = 1;
    send(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(app.keys().holds(1, 36), 1) << "A plays the octave's C";
    send(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(app.keys().holds(1, 36), 0);
    s.playing = true;
    send(QEvent::KeyPress, Qt::Key_Space, Qt::ShiftModifier, " ");
    EXPECT_FALSE(s.playing) << "Shift+Space is Stop";
    ASSERT_TRUE(app.shouldTerminate());
}

// An export runs beside the editing, with its control disabled meanwhile; a quit waits for it.
TEST(AppFiles, ExportRunsOnItsOwnThreadAndQuitWaitsForIt) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    KelvoController app(kit);
    ASSERT_TRUE(app.launch({"Tarvel"}));
    app.state().project.bpm = 240;  // a short render
    const std::string first = home.path + "/Song.flac";
    ASSERT_TRUE(app.exportTo(first, AudioFormat::FLAC));
    auto* control = dynamic_cast<QWidget*>(app.controls().at(9));
    ASSERT_TRUE(control);
    EXPECT_FALSE(control->isEnabled());
    EXPECT_EQ(app.hintText(), "Rendering four loops + the effect tail…");
    EXPECT_FALSE(app.exportTo(home.path + "/Other.flac", AudioFormat::FLAC)) << "one export at a time";
    ASSERT_TRUE(spin([&] { return !app.exporting() && control->isEnabled(); }, 120));
    EXPECT_EQ(app.hintText(), "FLAC exported · 48 kHz, stereo, lossless, 24-bit, four loops + tail");
    EXPECT_TRUE(fileExists(first));

    const std::string second = home.path + "/Song.wav";
    ASSERT_TRUE(app.exportTo(second, AudioFormat::WAV));
    ASSERT_TRUE(app.shouldTerminate());
    EXPECT_FALSE(app.exporting());
    EXPECT_TRUE(fileExists(second)) << "the quit waited for the export";
}

// The window's hint layer over the launched app: what the controller asks shows as one bubble in
// the real window, and the bubble's Undo is one step of the song's history.
TEST(AppHints, AControllerHintIsOneBubbleWhoseUndoUndoesOneStep) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    KelvoController app(kit);
    ASSERT_TRUE(app.launch({"Tarvel"}));
    ui::InstrumentWindow* window = kit.window();
    ASSERT_TRUE(window && window->isVisible());
    ControllerState& s = app.state();
    app.action(400);  // mute track 1
    app.action(500);  // solo it
    ASSERT_EQ(s.undoStack.size(), 2u);
    const auto live = [&] {
        std::vector<ui::HintView*> found;
        for (QWidget* child : window->findChildren<QWidget*>())
            if (auto* hint = dynamic_cast<ui::HintView*>(child); hint && !hint->leaving() && hint->isVisible())
                found.push_back(hint);
        return found;
    };
    app.controlHint("Track 1 soloed", 500, 2);
    app.controlHint("Track 1 soloed", 500, 2);
    ASSERT_EQ(live().size(), 1u);
    ui::HintView* bubble = live()[0];
    EXPECT_EQ(bubble->anchor(), app.controlWidget(500));
    EXPECT_EQ(bubble->parentWidget(), window->root());
    EXPECT_EQ(window->shell().shownHint(), "Track 1 soloed");

    // Pressed and released at whatever view of the window lies under the Undo.
    const QPoint undo = bubble->mapTo(window->root(), bubble->undoRect().center().toPoint());
    QWidget* target = window->root()->childAt(undo);
    ASSERT_TRUE(target);
    const QPointF at = target->mapFrom(window->root(), undo);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, target->mapTo(window, at), target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    EXPECT_EQ(s.undoStack.size(), 1u) << "one step";
    EXPECT_FALSE(s.project.tracks[0].solo);
    EXPECT_TRUE(s.project.tracks[0].mute) << "the step before stays";
    EXPECT_TRUE(live().empty());
    ASSERT_TRUE(app.shouldTerminate());
}

struct FakeClock : shell::Clock {
    double t = 300;
    double now() const override { return t; }
};

// The display frame polls the pointer: a tip over a real control after half a second.
TEST(AppHints, TheFrameLoopShowsAControlsTipAfterHalfASecond) {
    Home home;
    startQt(home.path);
    FakeClock clock;
    ui::WidgetKit kit(nullptr, clock);
    KelvoController app(kit);
    ASSERT_TRUE(app.launch({"Tarvel"}));
    ui::InstrumentWindow* window = kit.window();
    ASSERT_TRUE(window);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    QWidget* play = app.controlWidget(1);
    ASSERT_TRUE(play);
    play->setGeometry(300, 300, 60, 24);
    play->show();
    play->raise();
    app.controls().at(1)->setTip("Play from the start");
    QCursor::setPos(play->mapToGlobal(QPoint(30, 12)));
    const ui::TipLayer& tips = window->shell().tips();
    const auto shown = [&] { return tips.window() && tips.window()->isVisible(); };
    app.screenFrame(10);
    EXPECT_EQ(tips.tipFor(), play);
    clock.t += 0.45;
    app.screenFrame(10.45);
    EXPECT_FALSE(shown());
    clock.t += 0.06;
    app.screenFrame(10.51);
    ASSERT_TRUE(shown());
    EXPECT_EQ(tips.window()->view()->text(), "Play from the start");
    QCursor::setPos(QPoint(0, 0));
    ASSERT_TRUE(app.shouldTerminate());
}

// The step keys' owner reads the open Pattern of the launched song.
TEST(AppControls, TheWidgetOwnerReadsTheOpenPattern) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    KelvoController app(kit);
    ASSERT_TRUE(app.launch({"Tarvel"}));
    ControllerState& s = app.state();
    s.step = 3;
    Note note = s.selectedNote();
    note.velocity = 90;
    // On a Drums Track the pitch names the Pad.
    if (s.project.tracks[0].kind == std::uint8_t(TrackKind::DRUMS)) note.pitch = std::uint8_t(s.pad);
    s.setSelectedNote(note);
    const auto holds = [&](const Step& step) {
        for (const Note& n : step.notes)
            if (n.velocity == 90 && n.pitch == note.pitch) return true;
        return false;
    };
    EXPECT_TRUE(holds(kit.owner()->stepAt(3)));
    EXPECT_FALSE(holds(kit.owner()->stepAt(2)));
    EXPECT_TRUE(kit.owner()->stepHeld(3));
    ASSERT_TRUE(app.shouldTerminate());
}

// New gives a song that cannot be undone back; a dirty song is not replaced unasked.
TEST(AppFiles, NewSongStartsAFreshHistory) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    KelvoController app(kit);
    ASSERT_TRUE(app.launch({"Tarvel"}));
    ControllerState& s = app.state();
    app.action(402);
    ASSERT_EQ(s.undoStack.size(), 1u);
    app.action(6);
    EXPECT_EQ(s.undoStack.size(), 1u) << "the unsaved change was kept";
    s.dirty = false;
    app.action(6);
    EXPECT_TRUE(s.undoStack.empty());
    EXPECT_FALSE(s.project.tracks[2].mute);
    ASSERT_TRUE(app.shouldTerminate());
}

TEST(AppLaunch, SleepStopsAudioAndWakeStartsItAgain) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    KelvoController app(kit);
    ASSERT_TRUE(app.launch({"Tarvel"}));
    ASSERT_TRUE(app.audio().engine());
    app.action(1);
    EXPECT_TRUE(app.state().playing);
    app.willSleep();
    EXPECT_FALSE(app.audio().engine());
    EXPECT_FALSE(app.state().playing);
    EXPECT_TRUE(app.ticks().sleeping);
    app.tickAt(KelvoController::uptime() + 5);
    EXPECT_FALSE(app.audio().engine()) << "no device check while asleep";
    app.didWake();
    EXPECT_FALSE(app.ticks().sleeping);
    EXPECT_TRUE(app.audio().engine());

    // logind's PrepareForSleep(true), then (false), arrive at the relay.
    auto* relay = app.findChild<QAction*>("sleepRelay");
    ASSERT_TRUE(relay);
    relay->setChecked(true);
    EXPECT_TRUE(app.ticks().sleeping);
    EXPECT_FALSE(app.audio().engine());
    relay->setChecked(false);
    EXPECT_FALSE(app.ticks().sleeping);
    EXPECT_TRUE(app.audio().engine());
    ASSERT_TRUE(app.shouldTerminate());
}

TEST(AppFiles, BackgroundQaOpensNoFiles) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    KelvoController app(kit);
    ASSERT_TRUE(app.launch({"Tarvel", "--background-qa", "--session-dir", home.path + "/session"}));
    EXPECT_FALSE(app.openFile(home.path + "/song.tarvel"));
    EXPECT_EQ(app.state().recoveryPath, home.path + "/session/Recovery.tarvel");
    ASSERT_TRUE(app.shouldTerminate());
}

// The command line's server, handed to the app as the entry does.
AgentServerPort serverPort() {
    auto server = std::make_shared<live::AgentServer>();
    return {[server](const std::string& path, AgentExecutor executor, std::string& error) {
                return server->start(path, std::move(executor), error);
            },
            [server] { server->stop(); }, [] { return agentSocketPath(); },
            [](const std::string& path, const std::string& method) {
                try {
                    live::request(method, json::Json::object(), 3000, path);
                    return true;
                } catch (const std::exception&) {
                    return false;
                }
            }};
}

// One request from another thread while this one runs the event loop, as a client would send it.
json::Json ask(const std::string& socket, const std::string& method, json::Json params = json::Json::object()) {
    auto reply = std::async(std::launch::async, [&] { return live::request(method, params, 20000, socket); });
    const bool answered =
        spin([&] { return reply.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 60);
    if (!answered) throw std::runtime_error("no reply to " + method);
    return reply.get();
}

std::string refusal(const std::string& socket, const std::string& method, json::Json params) {
    try {
        ask(socket, method, std::move(params));
    } catch (const live::Error& e) {
        return e.code;
    }
    return "";
}

TEST(AppAgent, RequestsRunInTheAppAsOneUndoStepEach) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    const std::string socket = home.path + "/agent.sock";
    KelvoController app(kit, serverPort());
    ASSERT_TRUE(app.launch({"Tarvel", "--agent-socket", socket}));
    ASSERT_TRUE(app.agentServerRunning()) << app.agentServerError();
    ControllerState& s = app.state();

    const json::Json hello = ask(socket, "hello");
    EXPECT_EQ(hello.find("app")->text, "Tarvel");
    EXPECT_EQ(hello.find("revision")->number, double(s.editRevision));
    auto* name = dynamic_cast<ui::InstrumentField*>(app.controls().at(715));
    ASSERT_TRUE(name);

    json::Json spec = *ask(socket, "project.get").find("spec");
    spec.set("name", "FROM AGENT");
    json::Json params = json::Json::object();
    params.set("spec", spec);
    params.set("label", "rename");
    params.set("if_revision", hello.find("revision")->number);
    const json::Json applied = ask(socket, "project.apply", params);
    EXPECT_TRUE(applied.find("applied")->boolean);
    EXPECT_EQ(projectName(s.project), "FROM AGENT");
    EXPECT_EQ(s.undoStack.size(), 1u);
    EXPECT_EQ(app.hintText(), "AGENT: rename");
    EXPECT_TRUE(name->marked()) << "the ring shows while an agent is at work";
    EXPECT_TRUE(spin([&] { return !s.pendingSubmit; }, 10)) << "the next tick hands the song to the engine";

    app.beginEdit();  // the user holds a control
    EXPECT_EQ(refusal(socket, "project.apply", params), "busy");
    EXPECT_EQ(refusal(socket, "undo", json::Json::object()), "busy");
    app.endEdit();
    EXPECT_EQ(refusal(socket, "project.apply", params), "conflict") << "the revision moved on";

    ask(socket, "undo");
    EXPECT_EQ(projectName(s.project), "UNTITLED");
    json::Json play = json::Json::object();
    play.set("action", "play");
    EXPECT_TRUE(ask(socket, "transport", play).find("playing")->boolean);
    play.set("action", "stop");
    EXPECT_FALSE(ask(socket, "transport", play).find("playing")->boolean);

    ASSERT_TRUE(app.shouldTerminate());
    struct stat status {};
    EXPECT_NE(::lstat(socket.c_str(), &status), 0) << "the socket goes with the server";
}

// Clients that connect and send nothing, or a byte now and then, hold up no one: the app still
// answers the next request at once, and the silent ones are let go after their wait.
TEST(AppAgent, IdleClientsHoldUpNoRequest) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    const std::string socket = home.path + "/agent.sock";
    KelvoController app(kit, serverPort());
    ASSERT_TRUE(app.launch({"Tarvel", "--agent-socket", socket}));
    ASSERT_TRUE(app.agentServerRunning()) << app.agentServerError();
    sockaddr_un address{};
    ASSERT_TRUE(live::socketAddress(socket, address));
    std::vector<int> idle;
    for (int i = 0; i < 11; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        idle.push_back(fd);
    }
    (void)!::send(idle.back(), "{\"method\":", 10, MSG_NOSIGNAL);  // a request begun and never finished

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(socket, "hello").find("app")->text, "Tarvel");
    EXPECT_EQ(ask(socket, "project.get").find("spec")->isObject(), true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "no client waited for another";

    // Each idle client is closed without a reply once its own wait runs out.
    EXPECT_TRUE(spin([&] {
        for (const int fd : idle) {
            char byte;
            if (::recv(fd, &byte, 1, MSG_DONTWAIT) != 0) return false;
        }
        return true;
    }, 20));
    for (const int fd : idle) ::close(fd);
    EXPECT_EQ(ask(socket, "hello").find("app")->text, "Tarvel");
    ASSERT_TRUE(app.shouldTerminate());
}

// The agent methods' edge cases against the running controller, each case a fresh app.
TEST(AppAgent, EdgeCasesAgainstTheRunningController) {
    struct Case {
        const char* name;
        std::function<void(KelvoController&)> before;
        const char* method;
        double ifRevision;  // < 0: none
        const char* refusal;
    };
    auto rename = [](KelvoController& app, double revision) {
        json::Json spec = spec::write(app.state().project, false);
        spec.set("name", std::string("N").append(std::to_string(app.state().editRevision)));
        json::Json params = json::Json::object();
        params.set("spec", spec);
        if (revision >= 0) params.set("if_revision", revision);
        return params;
    };
    const Case cases[] = {
        {"busy while an edit is open", [](KelvoController& app) { app.beginEdit(); }, "project.apply", -1, "busy"},
        {"busy while a board drag holds no transaction", [](KelvoController& app) { app.state().viewDrag = true; },
         "project.apply", -1, "busy"},
        {"busy while a step is held", [](KelvoController& app) { app.state().heldStep = 3; }, "project.apply", -1,
         "busy"},
        {"a fraction of the revision is dropped", [](KelvoController& app) { app.state().editRevision = 7; },
         "project.apply", 7.9, ""},
        {"nothing to undo comes before busy", [](KelvoController& app) { app.beginEdit(); }, "undo", -1,
         "nothing_to_undo"},
    };
    Home home;
    startQt(home.path);
    for (const Case& c : cases) {
        ui::WidgetKit kit;
        KelvoController app(kit);
        ASSERT_TRUE(app.launch({"Tarvel"})) << c.name;
        c.before(app);
        std::string code;
        try {
            app.agentMethod(c.method,
                            std::string(c.method) == "undo" ? json::Json::object() : rename(app, c.ifRevision));
        } catch (const live::Error& e) {
            code = e.code;
        }
        EXPECT_EQ(code, c.refusal) << c.name;
        if (app.state().gesture) app.endEdit();
        app.state().viewDrag = false;
        app.state().heldStep = -1;
        ASSERT_TRUE(app.shouldTerminate()) << c.name;
    }
    ui::WidgetKit kit;
    KelvoController app(kit);
    ASSERT_TRUE(app.launch({"Tarvel"}));
    for (int i = 0; i < 33; ++i) app.agentMethod("project.apply", rename(app, -1));
    EXPECT_EQ(app.state().undoStack.size(), 32u) << "33 applies leave 32 undo steps";
    ASSERT_TRUE(app.shouldTerminate());
}

// The user's Undo while typing undoes the typing; an agent's undo is always the song's.
TEST(AppAgent, AnAgentsUndoIsTheSongsEvenWhileAFieldIsTyped) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    KelvoController app(kit);
    ASSERT_TRUE(app.launch({"Tarvel"}));
    ControllerState& s = app.state();
    app.action(403);
    ASSERT_TRUE(s.project.tracks[3].mute);
    auto* name = dynamic_cast<QLineEdit*>(dynamic_cast<QWidget*>(app.controls().at(715)));
    ASSERT_TRUE(name);
    QApplication::setActiveWindow(app.window());
    name->setFocus();
    QCoreApplication::processEvents();
    name->insert("X");
    ASSERT_EQ(QApplication::focusWidget(), name);
    app.action(10);
    EXPECT_TRUE(s.project.tracks[3].mute) << "the user's Undo took the typing first";
    app.agentMethod("undo", json::Json::object());
    EXPECT_FALSE(s.project.tracks[3].mute);
    ASSERT_TRUE(app.shouldTerminate());
}

TEST(AppAgent, QuittingAnswersTheRequestItWouldWaitFor) {
    Home home;
    startQt(home.path);
    ui::WidgetKit kit;
    const std::string socket = home.path + "/agent.sock";
    KelvoController app(kit, serverPort());
    ASSERT_TRUE(app.launch({"Tarvel", "--agent-socket", socket}));
    // The request reaches the main queue, which this thread does not run: the quit comes first.
    auto reply =
        std::async(std::launch::async, [&] { return live::request("hello", json::Json::object(), 20000, socket); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(app.shouldTerminate());
    try {
        reply.get();
        ADD_FAILURE() << "the waiting request was served after the quit";
    } catch (const live::Error& e) {
        EXPECT_EQ(e.code, "app_error");
        EXPECT_STREQ(e.what(), "Tarvel is quitting");
    }
}

TEST(AppAgent, DefaultSocketOnlyInANormalRun) {
    struct Case {
        std::vector<std::string> args;
        bool serves;
    };
    Home home;
    startQt(home.path);
    const std::string given = home.path + "/given.sock";
    const std::string qa = home.path + "/qa";
    const Case cases[] = {
        {{"Tarvel"}, true},
        {{"Tarvel", "--qa-seconds", "-1"}, false},
        {{"Tarvel", "--background-qa", "--session-dir", home.path + "/s"}, false},
        {{"Tarvel", "--background-qa", "--session-dir", home.path + "/s", "--agent-socket", given}, true}};
    for (const Case& c : cases) {
        ui::WidgetKit kit;
        KelvoController app(kit, serverPort());
        ASSERT_TRUE(app.launch(c.args));
        EXPECT_EQ(app.agentServerRunning(), c.serves) << c.args.size() << " " << app.agentServerError();
        if (c.serves) {
            EXPECT_EQ(app.agentSocketPath(), c.args.size() > 1 ? given : home.path + "/data/Tarvel/agent.sock");
        }
        ASSERT_TRUE(app.shouldTerminate());
    }
}

// The program as started: its entry hands the app the command line's server, and `tarvel app`
// reaches it on the default socket; SIGTERM takes the quit path, which removes the socket.
TEST(AppAgent, TheProgramAnswersTheCommandLine) {
    Home home;
    const std::string bin = std::string(TARVEL_EXE).substr(0, std::string(TARVEL_EXE).rfind('/'));
    const std::string env = "HOME='" + home.path + "' XDG_DATA_HOME='" + home.path + "/data' XDG_CONFIG_HOME='" +
                            home.path + "/config' XDG_RUNTIME_DIR='" + home.path + "' QT_QPA_PLATFORM=offscreen ";
    const std::string script = "cd '" + home.path + "' && { " + env + "'" + bin + "/Tarvel' > app.txt 2>&1 & app=$!; " +
                               "for i in $(seq 1 200); do " + env + "'" + bin +
                               "/tarvel' app status --compact > status.txt 2>&1 && break; sleep 0.3; done; " +
                               "kill -TERM $app; wait $app; echo $? > exit.txt; }";
    std::system(script.c_str());
    auto read = [&](const char* name) {
        std::ifstream in(home.path + "/" + name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string status = read("status.txt");
    EXPECT_NE(status.find("\"ok\":true"), std::string::npos) << status << read("app.txt");
    EXPECT_NE(status.find("\"app\":\"Tarvel\""), std::string::npos) << status;
    EXPECT_EQ(read("exit.txt"), "0\n") << read("app.txt");
    EXPECT_FALSE(fileExists(home.path + "/data/Tarvel/agent.sock")) << "the socket goes with the app";
    EXPECT_TRUE(fileExists(home.path + "/data/Tarvel/Recovery.tarvel"));
}

// The agent link end to end with the real command line: a guarded build applies once and then
// conflicts, the app's undo gives the original back, save, and two quits: one whose recovery copy
// cannot be written (the app stays and answers) and one that ends with the socket gone and the
// recovery copy equal to the saved song. The copy is made unwritable by a folder in its place,
// which refuses even a privileged user, unlike a read-only mode.
TEST(AppAgent, TheCommandLineDrivesTheRunningApp) {
    Home home;
    const std::string bin = std::string(TARVEL_EXE).substr(0, std::string(TARVEL_EXE).rfind('/'));
    const std::string env = "HOME='" + home.path + "' XDG_DATA_HOME='" + home.path + "/data' XDG_CONFIG_HOME='" +
                            home.path + "/config' XDG_RUNTIME_DIR='" + home.path +
                            "' QT_QPA_PLATFORM=offscreen TARVEL_AGENT_SOCKET='" + home.path + "/s.sock' ";
    const std::string cli = env + "'" + bin + "/tarvel' ";
    const std::string script =
        "cd '" + home.path + "' && { " + env + "'" + bin + "/Tarvel' --agent-socket '" + home.path +
        "/s.sock' --session-dir '" + home.path + "/session' > app.txt 2>&1 & app=$!; " + "for i in $(seq 1 200); do " +
        cli + "app status --compact > status.txt 2>&1 && break; sleep 0.3; done; " + cli +
        "project export @app --out orig.json > export1.txt 2>&1; " +
        "sed 's/\"UNTITLED\"/\"FROM SHELL\"/' orig.json > a.json; " + cli +
        "project build a.json @app --force --if-revision 1 --compact > build1.txt 2>&1; echo $? > build1.code; " + cli +
        "project build a.json @app --force --if-revision 1 --compact > build2.txt 2>&1; echo $? > build2.code; " + cli +
        "app undo --compact > undo.txt 2>&1; " + cli + "project export @app --out back.json > export2.txt 2>&1; " +
        "cmp orig.json back.json > cmp.txt 2>&1; echo $? > cmp.code; " + cli +
        "project build a.json @app --force --compact > build3.txt 2>&1; " + cli + "app save --path '" + home.path +
        "/saved.tarvel' --compact > save.txt 2>&1; " +
        "sleep 4; rm -f session/Recovery.tarvel; mkdir -p session/Recovery.tarvel/held; " +
        "kill -TERM $app; sleep 2; " + cli + "app status --compact > alive.txt 2>&1; echo $? > alive.code; " +
        "rm -rf session/Recovery.tarvel; kill -TERM $app; wait $app; echo $? > exit.txt; " + cli +
        "project diff saved.tarvel session/Recovery.tarvel --compact > diff.txt 2>&1; }";
    std::system(script.c_str());
    auto read = [&](const char* name) {
        std::ifstream in(home.path + "/" + name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string log = read("app.txt");
    EXPECT_NE(read("status.txt").find("\"ok\":true"), std::string::npos) << read("status.txt") << log;
    EXPECT_EQ(read("build1.code"), "0\n") << read("build1.txt");
    EXPECT_EQ(read("build2.code"), "5\n") << read("build2.txt");
    EXPECT_NE(read("build2.txt").find("conflict"), std::string::npos) << read("build2.txt");
    EXPECT_NE(read("undo.txt").find("\"ok\":true"), std::string::npos) << read("undo.txt");
    EXPECT_EQ(read("cmp.code"), "0\n") << "the undo gives the original back: " << read("cmp.txt");
    EXPECT_NE(read("save.txt").find("\"ok\":true"), std::string::npos) << read("save.txt");
    EXPECT_EQ(read("alive.code"), "0\n") << "the refused quit keeps the app answering: " << read("alive.txt") << log;
    EXPECT_EQ(read("exit.txt"), "0\n") << log;
    EXPECT_FALSE(fileExists(home.path + "/s.sock")) << "the socket goes with the app";
    EXPECT_NE(read("diff.txt").find("\"count\":0"), std::string::npos) << read("diff.txt");
}

// The program's name picks the role, in both programs; one process per case.
struct RoleCase {
    const char* name;
    const char* target;
    const char* args;
    int exit;
    const char* says;  // in stdout or stderr
};

// Test names stay readable and the same from build to build.
void PrintTo(const RoleCase& c, std::ostream* os) { *os << c.name << " as " << c.target; }

class AppEntry : public testing::TestWithParam<RoleCase> {};

TEST_P(AppEntry, NamePicksTheRole) {
    const RoleCase& c = GetParam();
    Home home;
    const std::string bin = std::string(TARVEL_EXE).substr(0, std::string(TARVEL_EXE).rfind('/'));
    const std::string link = home.path + "/" + c.name;
    ASSERT_EQ(::symlink((bin + "/" + c.target).c_str(), link.c_str()), 0);
    const std::string command = "cd '" + home.path + "' && HOME='" + home.path + "' XDG_DATA_HOME='" + home.path +
                                "/data' XDG_CONFIG_HOME='" + home.path + "/config' XDG_RUNTIME_DIR='" + home.path +
                                "' QT_QPA_PLATFORM=offscreen './" + c.name + "' " + c.args + " > out.txt 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(home.path + "/out.txt");
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.name << ": " << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
}

INSTANTIATE_TEST_SUITE_P(
    Names, AppEntry,
    testing::Values(
        RoleCase{"tarvel", "Tarvel", "version", 0, "\"ok\""},
        RoleCase{"TARVEL", "Tarvel", "--background-qa --editor-qa-output qa/editor.json", 3, "no editor QA"},
        RoleCase{"tarvelx", "Tarvel", "--background-qa --editor-qa-output qa/editor.json", 3, "no editor QA"},
        RoleCase{"still", "Tarvel", "--background-qa --still-output still.png", 0, "still saved: still.png"},
        RoleCase{"promo", "Tarvel", "--background-qa --promo intro", 3, "no promo capture"},
        // A finished QA run quits normally and says nothing.
        RoleCase{"qa", "Tarvel", "--background-qa --qa-seconds 1 --qa-output out", 0, ""},
        // The command line's own program hands other names to the app beside it.
        RoleCase{"tarvel-app", "tarvel", "--background-qa --editor-qa-output qa/editor.json", 3, "no editor QA"}),
    [](const testing::TestParamInfo<RoleCase>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name + "_as_" + info.param.target;
    });

}  // namespace end_to_end_test
}  // namespace kelvo::app

int main(int argc, char** argv) {
    namespace here = kelvo::app::end_to_end_test;
    if (const char* home = std::getenv(here::kChild)) return here::runChild(home);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Qt lets go of its font database only with the application.
    delete here::application;
    return result;
}
