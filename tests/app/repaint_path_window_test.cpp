// The window as it stands on screen after a path of edits (an example loaded, Tracks switched, a
// Preset applied, a bus opened, the parameter list and the sound browser opened and closed) is,
// pixel for pixel, the window a fresh launch shows on the same state, dark and light, at two
// window sizes: no view leaves old pixels behind or lets the views under it show through, no
// view stands over an open overlay, and the browser's rounded corners show the window under them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/controller_params.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app_window.h"
#include "support/window_events.h"
#include "ui/hint_view.h"
#include "ui/screen_view.h"
#include "ui/sound_panel_views.h"
#include "ui/theme.h"

namespace kelvo::app {
namespace repaint_path_window_test {

void save(const QImage& image, const std::string& name) {
    const std::string file = (test::grabFolder() / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(file))) << file;
    std::printf("window grab: %s\n", file.c_str());
}

// The rectangle around every pixel where the two pictures differ; empty when they agree.
QRect differences(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return QRect(QPoint(0, 0), a.size().expandedTo(b.size()));
    QRect out;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (ra[x] != rb[x]) out |= QRect(x, y, 1, 1);
    }
    return out;
}

bool hintShown(QWidget* window) {
    for (const QWidget* view : window->findChildren<QWidget*>())
        if (dynamic_cast<const ui::HintView*>(view) && view->isVisible()) return true;
    return false;
}

QRect screenRect(QWidget* window) {
    for (QWidget* view : window->findChildren<QWidget*>())
        if (dynamic_cast<ui::ScreenView*>(view) && view->isVisible())
            return QRect(view->mapTo(window, QPoint(0, 0)), view->size());
    return {};
}

// The picture with a rectangle of it blacked out.
QImage masked(QImage image, const QRect& rect) {
    QPainter(&image).fillRect(rect, Qt::black);
    return image;
}

// No view of the window stands over the overlay: every point of it, in a grid of 8 points,
// lands in it.
bool nothingCovers(QWidget* overlay) {
    QWidget* root = overlay->parentWidget();
    for (int y = 4; y < overlay->height() - 4; y += 8)
        for (int x = 4; x < overlay->width() - 4; x += 8) {
            QWidget* hit = root->childAt(overlay->mapTo(root, QPoint(x, y)));
            if (hit != overlay && !overlay->isAncestorOf(hit)) return false;
        }
    return true;
}

// An overlay's inside (its rounded corners aside) stays as it was when the views under it go.
bool coversWhatLiesBeneath(QWidget* window, QWidget* overlay, const std::vector<QWidget*>& beneath) {
    const QRect inside = QRect(overlay->mapTo(window, QPoint(0, 0)), overlay->size()).adjusted(10, 10, -10, -10);
    const QImage over = app_window::onScreen(window).copy(inside);
    for (QWidget* view : beneath) view->hide();
    const QImage alone = app_window::onScreen(window).copy(inside);
    for (QWidget* view : beneath) view->show();
    app_window::onScreen(window);
    return differences(over, alone).isEmpty();
}

struct Case {
    const char* name;
    bool light;
    int width, height;
};

struct Window : app_window::AppWindow {
    Window(const Case& c) : AppWindow("tarvel-repaint-") {
        launch(c.width, c.height, Keys::shown);
        if (app) app->loadExample(1);
        settle();
    }
    void settle() {
        app->refresh();
        app->layout();
        QCoreApplication::processEvents();
    }
    QWidget* window() { return app->window(); }
    ui::SoundPanelViews& panel() { return *dynamic_cast<ui::SoundPanelViews*>(app->soundPanel().views()); }
};

int melodicTrack(const ControllerState& s, int from) {
    for (int t = from; t < kMaxTracks; ++t)
        if (s.project.tracks[std::size_t(t)].kind != std::uint8_t(TrackKind::DRUMS)) return t;
    return -1;
}

// The case's name, so the test list reads the same from run to run.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RepaintPathWindow : public testing::TestWithParam<Case> {};

TEST_P(RepaintPathWindow, TheWindowAfterEditsIsTheWindowOpenedFreshOnTheSameState) {
    const Case c = GetParam();
    // Both windows start in the appearance of the case.
    struct Appearance {
        explicit Appearance(bool light) { ui::setLightAppearance(light); }
        ~Appearance() { ui::setLightAppearance(false); }
    } appearance(c.light);
    // A blinking caret would change the pictures by itself.
    QApplication::setCursorFlashTime(0);
    auto path = std::make_unique<Window>(c);
    ASSERT_TRUE(path->app);
    ASSERT_EQ(ui::isLightAppearance(), c.light);
    ControllerState& s = path->state();
    const int first = melodicTrack(s, 0), second = melodicTrack(s, first + 1);
    ASSERT_GE(second, 0);
    QWidget* w = path->window();
    app_window::onScreen(w);
    // Tracks of other sounds and Pins: the grid changes shape each time.
    path->app->action(200 + second);
    path->settle();
    app_window::onScreen(w);
    path->app->action(200 + first);
    path->settle();
    app_window::onScreen(w);
    // The browser over the roll: a Preset tried, kept, and the browser closed.
    const auto preset = s.project.tracks[std::size_t(first)].presetName;
    path->app->soundPanel().openBrowser(1);
    path->settle();
    const QImage browsing = app_window::onScreen(w);
    ASSERT_TRUE(path->panel().browserShown());
    save(browsing, std::string("repaint_browser_") + c.name + ".png");
    EXPECT_TRUE(nothingCovers(path->panel().overlay())) << c.name << ": a view stands over the sound browser";
    EXPECT_TRUE(coversWhatLiesBeneath(w, path->panel().overlay(),
                                      std::vector<QWidget*>{path->app->roll().rollView(), path->panel().scroll()}))
        << c.name << ": the sound browser";
    // Around its rounded corners the window shows what lies under the browser.
    QWidget* overlay = path->panel().overlay();
    const QRect browser(overlay->mapTo(w, QPoint(0, 0)), overlay->size());
    const app::BrowserState& b = path->app->soundPanel().browser();
    ASSERT_GT(b.items.size(), 2u);
    path->app->soundPanel().highlight(b.row == 1 ? 2 : 1, true);
    path->app->soundPanel().closeBrowser(true);
    path->settle();
    const QImage closed = app_window::onScreen(w);
    for (const QPoint corner : {browser.topLeft(), browser.topRight(), browser.bottomLeft(), browser.bottomRight()})
        EXPECT_EQ(browsing.pixel(corner), closed.pixel(corner))
            << c.name << " browser corner at " << corner.x() << "," << corner.y();
    // A bus, then back to the Track.
    path->app->openBus(0);
    path->settle();
    app_window::onScreen(w);
    path->app->action(200 + second);
    path->settle();
    app_window::onScreen(w);
    // Opening the bus scrolled the rows to it; the wheel takes them back to the top.
    path->app->scrollRowsBy(-1e6);
    path->settle();
    app_window::onScreen(w);
    // The parameter list opened with a search, and closed.
    path->app->params().openList();
    path->settle();
    if (auto* search = path->widget(2742))
        for (const char* letter : {"r", "e", "s", "o"}) test::typeKey(search, 0, Qt::NoModifier, letter);
    path->settle();
    QWidget* list = path->app->params().views()->overlay();
    ASSERT_TRUE(list->isVisible());
    EXPECT_TRUE(nothingCovers(list)) << c.name << ": a view stands over the parameter list";
    save(app_window::onScreen(w), std::string("repaint_list_") + c.name + ".png");
    EXPECT_TRUE(coversWhatLiesBeneath(w, list, std::vector<QWidget*>{path->panel().scroll()}))
        << c.name << ": the parameter list";
    path->app->params().closeList(true);
    path->settle();
    path->app->action(200 + first);
    path->settle();
    // The kept sound's hint is not the views' to leave behind: it goes first.
    path->app->hideHint();
    ASSERT_TRUE(path->spin([&] { return !hintShown(w); }, 3));
    // The search's knobs showed their page on the instrument screen for 1.5 s.
    path->spin([] { return false; }, 1.8);
    const QImage after = app_window::onScreen(w);
    const QRect pathScreen = screenRect(w);
    save(after, std::string("repaint_path_") + c.name + ".png");

    // The same state in a window of its own.
    ASSERT_NE(s.project.tracks[std::size_t(first)].presetName, preset) << "the browser kept a sound";
    const Project project = s.project;
    const int track = s.track;
    path.reset();
    auto fresh = std::make_unique<Window>(c);
    ASSERT_TRUE(fresh->app);
    fresh->state().project = project;
    fresh->app->action(200 + track);
    fresh->settle();
    const QImage expected = app_window::onScreen(fresh->window());
    save(expected, std::string("repaint_fresh_") + c.name + ".png");
    // The instrument screen's pictures move by themselves; the screen has tests of its own.
    const QRect screen = screenRect(fresh->window());
    ASSERT_FALSE(screen.isEmpty());
    ASSERT_EQ(screen, pathScreen);
    const QRect wrong = differences(masked(after, screen), masked(expected, screen));
    if (!wrong.isEmpty()) {
        const QRect around = wrong.adjusted(-40, -40, 40, 40);
        save(after.copy(around), std::string("repaint_path_") + c.name + "_differs.png");
        save(expected.copy(around), std::string("repaint_fresh_") + c.name + "_differs.png");
    }
    EXPECT_TRUE(wrong.isEmpty()) << c.name << ": the pictures differ in (" << wrong.x() << ", " << wrong.y() << ", "
                                 << wrong.width() << " x " << wrong.height() << ")";
}

INSTANTIATE_TEST_SUITE_P(Appearances, RepaintPathWindow,
                         testing::Values(Case{"dark_1600", false, 1600, 1000}, Case{"light_1600", true, 1600, 1000},
                                         Case{"dark_1120", false, 1120, 860}, Case{"light_1120", true, 1120, 860}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace repaint_path_window_test
}  // namespace kelvo::app
