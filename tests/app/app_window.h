// The real app in its window, offscreen on the null audio device, with the user's folders in a
// temporary home: what the tests that drive the window stand on. The test program's one Qt
// application is made by end_to_end_test.cpp.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>

#include "app/kelvo_controller.h"
#include "support/unique_folder.h"
#include "ui/widget_kit.h"

namespace kelvo::app {

namespace end_to_end_test {
// With TARVEL_TEST_SCREEN (kScreen) set to "1366x768@96" the one screen has that size and
// logical dpi.
extern const char* kScreen;
void startQt(const std::string& home);
}  // namespace end_to_end_test

namespace app_window {

// Runs the event loop (ticks, main-queue work) until `done` or the timeout.
template <typename Done>
bool spin(Done done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        usleep(5000);
    }
    return true;
}

// What the window's pixels hold now, after every pending paint.
inline QImage onScreen(QWidget* window) {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        usleep(5000);
    }
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

struct AppWindow {
    test::TempFolder home;
    std::unique_ptr<ui::WidgetKit> kit;
    std::unique_ptr<KelvoController> app;
    // The clock the window's hints, tips and glides read; the steady clock when none is set before
    // `launch`.
    shell::Clock* clock = nullptr;

    // Qt starts with its folders in the new home; what a test stores there before `launch` the app
    // finds when it starts.
    explicit AppWindow(const std::string& homePrefix) : home(homePrefix) {
        end_to_end_test::startQt(home.path().string());
    }
    ~AppWindow() {
        if (app) app->shouldTerminate();
        app.reset();
    }
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    enum class Keys { left, active, shown };
    // Launches the app in a window of the size given and lays it out; `app` stays empty when the
    // launch fails. Offscreen no window is active by itself: `active` makes this one so, and keys
    // then reach the focused view; `shown` shows it.
    void launch(int width, int height, Keys keys = Keys::left) {
        if (!start()) return;
        app->window()->resize(width, height);
        if (keys == Keys::active) {
            app->window()->activateWindow();
            QApplication::setActiveWindow(app->window());
        } else if (keys == Keys::shown) {
            app->window()->show();
        }
        QCoreApplication::processEvents();
        app->layout();
    }
    // The launch alone, the window at the size it starts with.
    bool start() {
        kit = clock ? std::make_unique<ui::WidgetKit>(nullptr, *clock) : std::make_unique<ui::WidgetKit>();
        app = std::make_unique<KelvoController>(*kit);
        if (!app->launch({"Tarvel"})) app.reset();
        return app != nullptr;
    }
    QWidget* widget(int tag) { return app->controlWidget(tag); }
    ControllerState& state() { return app->state(); }
    // Opens the first melodic Track's loop with nothing selected.
    void openFirstMelodicLoop() {
        ControllerState& s = state();
        int track = 0;
        while (track < kMaxTracks && s.project.tracks[std::size_t(track)].kind == std::uint8_t(TrackKind::DRUMS))
            ++track;
        ASSERT_LT(track, kMaxTracks);
        app->action(200 + track);
        s.openClip = {track, 0};
        s.editor.state.track = track;
        s.editor.state.pattern = s.openPattern();
        s.editor.clearSelection();
        s.editor.sanitize(s.project);
        ASSERT_GE(s.editor.state.pattern, 0);
    }
    template <typename Done>
    bool spin(Done done, double seconds) {
        return app_window::spin(done, seconds);
    }
};

}  // namespace app_window
}  // namespace kelvo::app
