// Overlays floating in a plain window with a fake controller: where they go, what a click
// elsewhere and Escape do, and the sound panel's knob rows by tag.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "ui/overlay.h"
#include "ui/overlay_placement.h"
#include "ui/parameter_list_rows.h"
#include "ui_fixture.h"

namespace kelvo {
namespace overlay_test {

using app::shell::Rect;

struct FakeOverlayHost : ui::OverlayHost {
    bool searchSpace(QKeyEvent*, ui::OverlayPanel*) override { return false; }
    bool backgroundQA() override { return qa; }
    bool gesture() override { return open; }
    int browserKind() override { return kind; }
    bool browserForm() override { return form; }
    void closeBrowser(bool keep) override {
        calls.push_back(keep ? "close keep" : "close undo");
        kind = 0;
    }
    void endBrowserForm() override {
        calls.push_back("end form");
        form = false;
    }
    ui::OverlayPanel* browserOverlay() override { return panel; }
    QWidget* piano() override { return pianoView; }
    QWidget* soundButton() override { return sound; }
    QWidget* sampleButton() override { return sample; }

    bool qa = false, open = false, form = false;
    int kind = 1;
    ui::OverlayPanel* panel = nullptr;
    QWidget *pianoView = nullptr, *sound = nullptr, *sample = nullptr;
    std::vector<std::string> calls;
};

// An 800 × 600 window with the sound and sample buttons, the keyboard, and the browser's panel.
struct OverlayScene {
    // Before any widget member.
    struct App {
        App() { uitest::uiApp(); }
    } app;

    OverlayScene() {
        uitest::uiApp();
        window.resize(800, 600);
        host.sound = new QWidget(&window);
        host.sound->setGeometry(20, 100, 80, 24);
        host.sample = new QWidget(&window);
        host.sample->setGeometry(20, 560, 80, 24);
        host.pianoView = new QWidget(&window);
        host.pianoView->setGeometry(0, 400, 800, 100);
        new QWidget(host.pianoView);  // a key inside it
        auto* content = new ui::OverlaySurface;
        content->resize(300, 200);
        layer = std::make_unique<ui::OverlayLayer>(host, &window);
        host.panel = ui::OverlayPanel::withContent(content, layer.get(), &window);
        host.panel->setAnchorAt(25);
        window.show();
    }
    bool click(QWidget* on, QPoint at = {5, 5}) {
        const QPointF global = on->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        return layer->overlayClick(&press);
    }

    FakeOverlayHost host;
    QWidget window;
    std::unique_ptr<ui::OverlayLayer> layer;
};

TEST(Overlays, BelowIsCentredAndKeptEightInsideTheWindow) {
    const Rect window{0, 0, 400, 300};  // y up
    const Rect anchor{10, 200, 40, 20};
    const Rect wide = ui::placeOverlayRect({390, 100}, anchor, window, true, 0);
    EXPECT_EQ(wide.x, 8);
    EXPECT_EQ(wide.y, 200 - 6 - 100);
    const Rect centred = ui::placeOverlayRect({100, 50}, {150, 200, 100, 20}, window, true, 0);
    EXPECT_EQ(centred.x, 150);
}

TEST(Overlays, BesideIsPushedUpFromTheWindowsBottom) {
    const Rect window{0, 0, 400, 300};
    // Near the bottom (y up: small y): the panel's bottom stays 8 above the window's.
    const Rect low = ui::placeOverlayRect({100, 120}, {10, 10, 40, 20}, window, false, 25);
    EXPECT_EQ(low.x, 56);
    EXPECT_EQ(low.y, 8);
    // Taller than the window less 16: it starts 8 above the bottom.
    EXPECT_EQ(ui::placeOverlayRect({100, 400}, {10, 150, 40, 20}, window, false, 25).y, 8);
    // Centred on the anchor for anchorAt 0.
    const Rect mid = ui::placeOverlayRect({100, 100}, {10, 140, 40, 20}, window, false, 0);
    EXPECT_EQ(mid.y + mid.height / 2, 150);
}

TEST(Overlays, ShownBesideItsButtonWithTheAnchorTwentyFiveBelowTheTop) {
    OverlayScene s;
    s.layer->showOverlay(s.host.panel, s.host.sound, false, nullptr);
    EXPECT_TRUE(s.host.panel->isVisible());
    EXPECT_TRUE(s.layer->monitoring());
    const QRect frame = s.host.panel->geometry();
    EXPECT_EQ(frame.left(), 100 + 6);
    EXPECT_EQ(frame.top(), 112 - 25);
    EXPECT_EQ(frame.size(), QSize(300, 200));
    // The sample browser near the bottom is pushed up 8 inside the window.
    s.host.kind = 2;
    s.layer->placeOverlays();
    EXPECT_EQ(s.host.panel->geometry().bottom() + 1, 600 - 8);
    s.layer->hideOverlay(s.host.panel);
    EXPECT_FALSE(s.host.panel->isVisible());
    EXPECT_FALSE(s.layer->monitoring());
}

TEST(Overlays, NothingShowsInABackgroundRunOrForAHiddenWindow) {
    OverlayScene s;
    s.host.qa = true;
    s.layer->showOverlay(s.host.panel, s.host.sound, false, nullptr);
    EXPECT_FALSE(s.host.panel->isVisible());
    EXPECT_FALSE(s.layer->monitoring());
    s.host.qa = false;
    s.window.hide();
    s.layer->showOverlay(s.host.panel, s.host.sound, false, nullptr);
    EXPECT_FALSE(s.host.panel->isVisible());
}

TEST(Overlays, ClicksWhileTheBrowserIsOpen) {
    OverlayScene s;
    s.layer->showOverlay(s.host.panel, s.host.sound, false, nullptr);
    // Inside the overlay, and on the keyboard: let through, the browser stays.
    EXPECT_FALSE(s.click(s.host.panel));
    EXPECT_FALSE(s.click(s.host.pianoView->findChild<QWidget*>()));
    EXPECT_TRUE(s.host.calls.empty());
    // On the sound button: closes, keeping the choice, and is swallowed.
    EXPECT_TRUE(s.click(s.host.sound));
    EXPECT_EQ(s.host.calls, (std::vector<std::string>{"close keep"}));
    // Anywhere else: closes and goes on.
    s.host.kind = 1;
    s.host.calls.clear();
    EXPECT_FALSE(s.click(&s.window, {600, 50}));
    EXPECT_EQ(s.host.calls, (std::vector<std::string>{"close keep"}));
    // No browser open: nothing.
    s.host.calls.clear();
    EXPECT_FALSE(s.click(s.host.sound));
    EXPECT_TRUE(s.host.calls.empty());
}

TEST(Overlays, EscapeClosesTheFormFirstThenTheBrowserUndoingTheAudition) {
    OverlayScene s;
    s.layer->showOverlay(s.host.panel, s.host.sound, false, nullptr);
    s.host.form = true;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(s.host.panel->routeKey(&escape));
    EXPECT_TRUE(s.host.panel->routeKey(&escape));
    EXPECT_EQ(s.host.calls, (std::vector<std::string>{"end form", "close undo"}));
    // While an edit is open, Escape goes to the panel's normal handling.
    s.host.calls.clear();
    s.host.open = true;
    EXPECT_FALSE(s.host.panel->routeKey(&escape));
    EXPECT_TRUE(s.host.calls.empty());
}

TEST(Overlays, EscapeInATextFieldStaysWithTheField) {
    OverlayScene s;
    auto* search = new QLineEdit(s.host.panel->frameView()->content());
    s.layer->showOverlay(s.host.panel, s.host.sound, false, search);
    ASSERT_EQ(s.host.panel->focusWidget(), search);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(s.host.panel->routeKey(&escape));
    EXPECT_TRUE(s.host.calls.empty());
}

TEST(Overlays, KnobRowsByTag) {
    std::vector<ui::ListRow> rows(3);
    rows[1].code = 17;
    rows[1].title = "CUTOFF";
    rows[2].code = 18;
    rows[2].title = "RESO";
    const std::vector<int> knobRows{1, 2};
    struct Case {
        int tag, code;
        const char* caption;
    };
    for (const Case& c : {Case{2199, -1, nullptr}, Case{2200, 17, "CUTOFF"}, Case{2201, 18, "RESO"},
                          Case{2202, -1, nullptr}, Case{2456, -1, nullptr}}) {
        EXPECT_EQ(ui::panelCode(c.tag, rows, knobRows), c.code) << c.tag;
        const char* caption = ui::panelCaption(c.tag, rows, knobRows);
        EXPECT_EQ(caption ? std::string(caption) : std::string("none"), c.caption ? c.caption : "none") << c.tag;
    }
}

}  // namespace overlay_test
}  // namespace kelvo
