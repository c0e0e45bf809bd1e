// The app as a new user meets it, in the launched window offscreen: the keys start with the roll
// and come back to it when a song is opened; the window takes a height that fits a laptop screen
// and lays out without overlap there; Settings closes from the keyboard; a second launch brings
// the running window to the front; the master EQ graph is reached from the MASTER row.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/controller_params.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/kelvo_controller.h"
#include "app/parameter_list_model.h"
#include "app/surface_refresh.h"
#include "app_window.h"
#include "cli/agent/agent_client.h"
#include "cli/agent/agent_socket.h"
#include "files/project_file.h"
#include "model/names.h"
#include "sound/new_song.h"
#include "sound/pins.h"
#include "support/window_events.h"
#include "ui/controls.h"
#include "ui/settings_window.h"
#include "ui/sound_panel_views.h"
#include "ui/theme.h"
#include "ui/track_column.h"

extern char** environ;

namespace kelvo::app {
namespace first_use_window_test {

using app_window::AppWindow;

// Keys as a new user types them, into whatever holds the focus.
void typeText(const std::string& text) {
    for (char ch : text) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_TRUE(to);
        test::typeKey(to, Qt::Key_A + (ch - 'a'), Qt::NoModifier, QString(QChar(ch)));
    }
}

// The app with a settings window (the window's preferences), as the entry makes it.
struct SettingsRig : AppWindow {
    std::unique_ptr<ui::Appearance> appearance;
    std::unique_ptr<ui::Preferences> preferences;
    SettingsRig() : AppWindow("tarvel-first-settings-") {
        appearance = std::make_unique<ui::Appearance>(false);
        preferences = std::make_unique<ui::Preferences>(false, *appearance);
        kit = std::make_unique<ui::WidgetKit>(preferences.get());
        app = std::make_unique<KelvoController>(*kit);
        if (!app->launch({"Tarvel"})) app.reset();
    }
    ~SettingsRig() {
        // The window and its kit go before the preferences they read.
        if (app) app->shouldTerminate();
        app.reset();
        kit.reset();
    }
    // Settings… in the application menu, as a click on it.
    ui::SettingsWindow* openSettings() {
        auto* main = qobject_cast<QMainWindow*>(app->window());
        if (!main) return nullptr;
        for (QAction* top : main->menuBar()->actions())
            if (top->menu())
                for (QAction* item : top->menu()->actions())
                    if (item->text() == "Settings…") item->trigger();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* settings = dynamic_cast<ui::SettingsWindow*>(w)) return settings;
        return nullptr;
    }
};

// The controls a musician reads, each in its own box: labels, captions, fields, popups, buttons.
bool readControl(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || dynamic_cast<const ui::ScrubLabel*>(w) ||
           qobject_cast<const QLineEdit*>(w) || dynamic_cast<const ui::InstrumentPopup*>(w) ||
           dynamic_cast<const ui::InstrumentButton*>(w);
}

// One text that does not fit: where, what, its width and height against its box.
struct Misfit {
    std::string where, text;
    double width, room, height, roomHeight;
};

// The box a control draws its text in, its text and the font it draws with; false for a control
// without a text of its own to fit (an icon, a step key that shrinks its label to fit).
bool textBox(const QWidget* w, QString& text, double& room) {
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        text = label->text();
        room = w->width();
    } else if (auto* caption = dynamic_cast<const ui::ScrubLabel*>(w)) {
        text = caption->text();
        room = w->width();
    } else if (auto* field = qobject_cast<const QLineEdit*>(w)) {
        text = field->text().isEmpty() ? field->placeholderText() : field->text();
        const QMargins margins = field->textMargins();
        // Qt's line edit keeps two pixels each side besides the margins.
        room = w->width() - margins.left() - margins.right() - 4;
    } else if (auto* popup = dynamic_cast<const ui::InstrumentPopup*>(w)) {
        text = popup->shownTitle();
        room = w->width() - 32;  // the chevron's room
    } else if (auto* box = dynamic_cast<const ui::CheckBox*>(w)) {
        text = box->text();
        room = w->width() - 23;  // the box and its gap
    } else if (typeid(*w) == typeid(ui::InstrumentButton)) {
        text = static_cast<const ui::InstrumentButton*>(w)->QAbstractButton::text();
        room = w->width() - 4;  // clear of the rounded ends
    } else {
        return false;
    }
    return !text.isEmpty();
}

void measure(QWidget* top, const std::string& where, std::vector<Misfit>& misfits, int& measured) {
    for (QWidget* w : top->findChildren<QWidget*>()) {
        QString text;
        double room = 0;
        if (!w->isVisibleTo(top) || w->size().isEmpty() || !textBox(w, text, room)) continue;
        const QFontMetricsF metrics(w->font(), w);
        const double width = metrics.horizontalAdvance(text), height = metrics.ascent() + metrics.descent();
        ++measured;
        if (width > room + 0.5 || height > w->height() + 0.5)
            misfits.push_back({where + " " + w->metaObject()->className() + " " +
                                   std::to_string(w->property("tag").toInt()),
                               text.toStdString(), width, room, height, double(w->height())});
    }
}

// Every menu of the menu bar: each item's title and keys within the item's row.
void measureMenus(QWidget* window, std::vector<Misfit>& misfits, int& measured) {
    auto* main = qobject_cast<QMainWindow*>(window);
    if (!main) return;
    for (QAction* top : main->menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu) continue;
        menu->ensurePolished();
        menu->adjustSize();
        const QFontMetricsF metrics(menu->font(), menu);
        for (QAction* item : menu->actions()) {
            if (item->isSeparator() || !item->isVisible()) continue;
            const QString keys = item->shortcut().toString(QKeySequence::NativeText);
            const double width = metrics.horizontalAdvance(item->text()) +
                                 (keys.isEmpty() ? 0 : metrics.horizontalAdvance(keys) + 12);
            ++measured;
            if (width > menu->actionGeometry(item).width())
                misfits.push_back({"menu " + top->text().toStdString(), (item->text() + "\t" + keys).toStdString(),
                                   width, double(menu->actionGeometry(item).width()), 0, 0});
        }
    }
}

// Runs one test of this program in a program of its own on a screen of that size and dpi; its
// exit status.
int onScreen(const std::string& screen, const std::string& test) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = '\0';
    const std::string variable = std::string(end_to_end_test::kScreen) + "=" + screen;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GTEST_", 6) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {self, filter.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, env.data()) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string report(const std::vector<Misfit>& misfits) {
    std::string out;
    for (const Misfit& m : misfits)
        out += m.where + " \"" + m.text + "\" " + std::to_string(m.width) + " in " + std::to_string(m.room) + ", " +
               std::to_string(m.height) + " in " + std::to_string(m.roomHeight) + "\n";
    return out;
}

}  // namespace first_use_window_test

using namespace first_use_window_test;

// At the screen's dpi: 96 offscreen, or what the run at another dpi below gives it.
TEST(FirstUseWindow, EveryTextFitsItsBox) {
    SettingsRig rig;
    ASSERT_TRUE(rig.app);
    if (const char* screen = std::getenv(end_to_end_test::kScreen)) {
        ASSERT_EQ(int(QGuiApplication::primaryScreen()->logicalDotsPerInchY()),
                  std::atoi(std::strchr(screen, '@') + 1));
    }
    QWidget* window = rig.app->window();
    window->resize(1120, 860);
    window->show();
    QCoreApplication::processEvents();
    rig.app->layout();
    rig.app->refresh();
    std::vector<Misfit> misfits;
    int measured = 0;
    measure(window, "window", misfits, measured);
    measureMenus(window, misfits, measured);
    ui::SettingsWindow* settings = rig.openSettings();
    ASSERT_TRUE(settings);
    measure(settings, "settings", misfits, measured);
    // The Settings rows' captions and hints in their boxes, 170 and 190 wide.
    for (const char* caption : {"Knob control", "Microphone", "Appearance"})
        EXPECT_LE(QFontMetricsF(ui::monoFont(11), settings).horizontalAdvance(caption), 170) << caption;
    for (const char* hint : {"How a drag on a knob turns it", "Recording without headphones", "Dark, light or as the system"})
        EXPECT_LE(QFontMetricsF(ui::monoFont(9), settings).horizontalAdvance(hint), 190) << hint;
    settings->hide();
    // The sound browser over the panel.
    QWidget* sound = rig.widget(2740);
    ASSERT_TRUE(sound);
    test::click(sound);
    ASSERT_EQ(rig.app->soundPanel().browser().kind, 1);
    QCoreApplication::processEvents();
    measure(window, "browser", misfits, measured);
    EXPECT_GT(measured, 60);
    EXPECT_TRUE(misfits.empty()) << report(misfits);
}

// The same at 144 dpi, in a test program of its own started on such a screen.
TEST(FirstUseWindow, EveryTextFitsItsBoxAt144Dpi) {
    EXPECT_EQ(onScreen("1600x1000@144", "FirstUseWindow.EveryTextFitsItsBox"), 0) << "its failures are printed above";
}

// On the screen of the test program: 800 × 600 offscreen, or a laptop's below.
TEST(FirstUseWindow, TheWindowStartsWithinItsScreen) {
    AppWindow rig("tarvel-first-start-");
    ASSERT_TRUE(rig.start());
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const int least = rig.app->window()->minimumHeight();
    if (room.height() >= least + 32) {
        // As tall as the screen lets it beside a title bar, never below the smallest.
        EXPECT_LE(rig.app->window()->height() + 32, room.height());
        EXPECT_GE(rig.app->window()->height(), least);
    } else {
        // A screen too low for any: the layout's own height.
        EXPECT_EQ(rig.app->window()->height(), 860);
    }
    EXPECT_EQ(rig.app->window()->width(), 1180);
}

TEST(FirstUseWindow, TheWindowStartsWithinALaptopScreen) {
    EXPECT_EQ(onScreen("1366x768@96", "FirstUseWindow.TheWindowStartsWithinItsScreen"), 0)
        << "its failures are printed above";
}

TEST(FirstUseWindow, TheKeysStartWithTheRollAndComeBackToItWhenASongIsOpened) {
    AppWindow rig("tarvel-first-keys-");
    rig.launch(1400, 900, AppWindow::Keys::active);
    ASSERT_TRUE(rig.app);
    QWidget* roll = rig.app->roll().rollView();
    ASSERT_TRUE(roll);
    EXPECT_EQ(QApplication::focusWidget(), roll) << "not the song's name field";
    typeText("asd");
    EXPECT_EQ(projectName(rig.state().project), "UNTITLED") << "playing notes does not rename the song";

    auto song = std::make_unique<Project>();
    makeProject(*song);
    setProjectName(*song, "OPENED");
    const std::string path = (rig.home.path() / "opened.tarvel").string();
    std::string error;
    ASSERT_TRUE(saveProject(*song, path, error)) << error;
    QWidget* name = rig.widget(715);
    ASSERT_TRUE(name);
    name->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), name);
    ASSERT_TRUE(rig.app->openFile(path));
    EXPECT_EQ(QApplication::focusWidget(), roll);
    typeText("asd");
    EXPECT_EQ(projectName(rig.state().project), "OPENED");
}

TEST(FirstUseWindow, TheWindowFitsALaptopScreenAndLaysOutWithoutOverlap) {
    AppWindow rig("tarvel-first-small-");
    rig.launch(1120, 860, AppWindow::Keys::shown);
    ASSERT_TRUE(rig.app);
    QWidget* window = rig.app->window();
    const QSize least = window->minimumSize();
    EXPECT_EQ(least.width(), 1120);
    // 1366 × 768 less a desktop panel and a title bar.
    EXPECT_LE(least.height(), 700);
    EXPECT_GE(least.height(), 600);
    for (const int height : {860, least.height()}) {
        SCOPED_TRACE(height);
        window->resize(1120, height);
        QCoreApplication::processEvents();
        rig.app->layout();
        EXPECT_EQ(window->height(), height) << "the window takes the size";
        QWidget* root = rig.kit->root();
        ASSERT_TRUE(root);
        const QRect inside = root->rect();
        const layout::InstrumentFrames& f = rig.app->frames();
        for (const layout::Rect& pane : {f.rowsViewport, f.soundPanel, f.roll}) {
            EXPECT_GT(pane.width, 0);
            EXPECT_GT(pane.height, 0);
            EXPECT_LE(pane.y + pane.height, inside.height() + 0.5) << "no pane runs off the window";
        }
        // Every visible control of the window lies inside it, and no two of one parent overlap.
        std::vector<QWidget*> shown;
        for (QWidget* w : root->findChildren<QWidget*>())
            if (readControl(w) && w->isVisibleTo(window) && !w->size().isEmpty()) shown.push_back(w);
        ASSERT_GT(shown.size(), 20u);
        for (QWidget* w : shown) {
            const QRect at(w->mapTo(root, QPoint(0, 0)), w->size());
            EXPECT_TRUE(inside.contains(at)) << w->metaObject()->className() << " " << w->property("tag").toInt()
                                             << " at " << at.x() << "," << at.y() << " " << at.width() << "×"
                                             << at.height();
        }
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                if (shown[i]->parentWidget() == shown[j]->parentWidget()) {
                    EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                        << shown[i]->property("tag").toInt() << " and " << shown[j]->property("tag").toInt();
                }
    }
}

TEST(FirstUseWindow, SettingsClosesWithEscapeAndCtrlW) {
    SettingsRig rig;
    ASSERT_TRUE(rig.app);
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers held;
        bool closes;
    };
    const Case cases[] = {
        {"a plain W", Qt::Key_W, Qt::NoModifier, false},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, true},
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::SettingsWindow* settings = rig.openSettings();
        ASSERT_TRUE(settings);
        ASSERT_TRUE(settings->isVisible());
        // To the focused control, whose unused keys go up to the window.
        test::typeKey(settings->knobControlPopup(), c.key, c.held);
        EXPECT_EQ(settings->isVisible(), !c.closes);
        settings->hide();
    }
}

TEST(FirstUseWindow, ASecondLaunchBringsTheRunningWindowToTheFront) {
    AppWindow rig("tarvel-first-second-");
    // The running app serves its agent socket as the entry makes it.
    auto server = std::make_shared<live::AgentServer>();
    AgentServerPort port{[server](const std::string& path, AgentExecutor executor, std::string& error) {
                             return server->start(path, std::move(executor), error);
                         },
                         [server] { server->stop(); }, [] { return agentSocketPath(); }, {}};
    rig.kit = std::make_unique<ui::WidgetKit>();
    rig.app = std::make_unique<KelvoController>(*rig.kit, port);
    ASSERT_TRUE(rig.app->launch({"Tarvel"}));
    ASSERT_TRUE(rig.app->agentServerRunning()) << rig.app->agentServerError();
    QWidget* window = rig.app->window();
    window->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isMinimized());

    // The real app started again by the user, with the same folders; this one runs its loop.
    const std::string exe = (std::filesystem::path(TARVEL_EXE).parent_path() / "Tarvel").string();
    const std::string err = (rig.home.path() / "second.err").string();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &files, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    const bool ended = rig.spin([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 100);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the second launch never ended";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a raised window is no failure";
    std::ifstream said(err);
    const std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Tarvel is already running"), std::string::npos) << text;
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());

    // The request is the app's own: it answers only with its window.
    EXPECT_TRUE(rig.app->agentMethod(kRaiseWindowMethod, json::Json::object()).find("raised")->boolean);
}

TEST(FirstUseWindow, TheMasterEqGraphIsReachedFromTheMasterRow) {
    AppWindow rig("tarvel-first-eq-");
    rig.launch(1400, 900, AppWindow::Keys::active);
    ASSERT_TRUE(rig.app);
    ui::TrackRow* master = nullptr;
    for (QWidget* w : rig.app->window()->findChildren<QWidget*>())
        if (auto* row = dynamic_cast<ui::TrackRow*>(w); row && row->trackIndex() == kFirstBusRow + 2) master = row;
    ASSERT_TRUE(master);
    ASSERT_TRUE(master->isVisible());
    test::click(master);
    ASSERT_EQ(rig.state().bus, 2) << "the MASTER row opens the Master";

    // The list of the Master's parameters holds the ten bands; pinning one shows the graph.
    auto* search = qobject_cast<QLineEdit*>(rig.widget(2742));
    ASSERT_TRUE(search);
    ASSERT_TRUE(search->isVisible());
    EXPECT_EQ(search->placeholderText().toStdString(), "Find a parameter…") << "the empty field says what it is";
    search->setFocus();
    ParameterList& list = *rig.app->params().list();
    ASSERT_TRUE(rig.spin([&] { return list.open; }, 2));
    int band = -1;
    for (int r = 0; r < int(list.rows.size()); ++r)
        if (list.rows[std::size_t(r)].kind == kParameterRow && list.rows[std::size_t(r)].key == "master_eq_1k")
            band = r;
    ASSERT_GE(band, 0) << "the 1 kHz band is listed on the Master";
    list.togglePin(list.rows[std::size_t(band)].knobCode - kListKnobFirst);
    EXPECT_TRUE(pins::pinnedBus(rig.state().project, 2, "master_eq_1k"));
    rig.app->refresh();
    auto* views = dynamic_cast<ui::SoundPanelViews*>(rig.app->soundPanel().views());
    ASSERT_TRUE(views);
    QWidget* eq = views->eqCell();
    ASSERT_TRUE(eq);
    EXPECT_TRUE(eq->isVisibleTo(rig.app->window()));
    EXPECT_EQ(eq->height(), 168);
    EXPECT_GT(eq->width(), 200);
}

}  // namespace kelvo::app
