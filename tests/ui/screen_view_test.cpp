// The screen view offscreen: buffers reused and pooled, frames shown without copying and given
// back when replaced, the light appearance's remap, and pointer input the controller declines or
// takes.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ui/look.h"
#include "ui/screen_view.h"
#include "ui_fixture.h"

namespace kelvo {
namespace screen_view_test {

struct Pointer : ui::ScreenPointerOwner {
    // The answer to a press: true claims it, and only then do the drags and the release reach this
    // owner.
    bool take = false;
    std::vector<std::string> calls;
    std::vector<bool> fine;
    bool screenDown(double, double) override {
        calls.push_back("down");
        return take;
    }
    void screenDragged(double, double, bool isFine) override {
        calls.push_back("drag");
        fine.push_back(isFine);
    }
    void screenUp() override { calls.push_back("up"); }
    int gripAt(double, double) override { return 5; }
};

struct ScreenRig {
    Pointer pointer;
    std::unique_ptr<QWidget> window;
    // Owned by window through Qt's parent link, so it is never deleted here. pointer is declared
    // first and so outlives both.
    ui::InstrumentScreen* screen;
    ScreenRig() {
        uitest::uiApp();
        // The pool is shared by the whole process; buffers left by an earlier test would upset the
        // counts of spares.
        app::ScreenBufferPool::shared().clear();
        window = std::make_unique<QWidget>();
        screen = new ui::InstrumentScreen(&pointer, window.get());
        // A 480 by 240 frame plus a border of 2 points on each side.
        screen->setGeometry(0, 0, 484, 244);
    }
};

TEST(ScreenView, TwoRequestsOfOneSizeGiveTheSameBytes) {
    ScreenRig rig;
    std::uint8_t* first = rig.screen->grayBuffer(480, 240);
    // Until the buffer is shown, a second request of the same size returns the pending one, not a
    // new allocation.
    EXPECT_EQ(rig.screen->grayBuffer(480, 240), first);
    EXPECT_EQ(rig.screen->backingPixels(), (std::pair<int, int>{480, 240}));
}

TEST(ScreenView, AShownFrameWrapsItsBufferAndGivesItBackWhenReplaced) {
    ScreenRig rig;
    std::uint8_t* bytes = rig.screen->grayBuffer(480, 240);
    bytes[0] = 200;
    rig.screen->showGrayBuffer();
    EXPECT_FALSE(rig.screen->showsColourBuffer());
    EXPECT_EQ(rig.screen->frameImage().constBits(), bytes) << "shown without a copy";
    EXPECT_EQ(rig.screen->framePixels().at(0), 200);
    // The shown frame still uses the buffer's memory, so the buffer can't be a spare yet.
    EXPECT_EQ(app::ScreenBufferPool::shared().spares(), 0u);
    // A colour frame replaces it: the grey buffer returns to the pool.
    std::uint8_t* colour = rig.screen->colourBuffer(480, 240);
    // These three bytes make the frame's first pixel white; the border puts it at (2, 2) in the
    // grab below.
    colour[0] = colour[1] = colour[2] = 255;
    rig.screen->showColourBuffer();
    EXPECT_TRUE(rig.screen->showsColourBuffer());
    EXPECT_EQ(app::ScreenBufferPool::shared().spares(), 1u);
    EXPECT_EQ(rig.screen->grayBuffer(480, 240), bytes) << "the pooled buffer comes back";
    const QImage grab = rig.screen->grab().toImage();
    EXPECT_EQ(grab.pixelColor(2, 2), QColor(255, 255, 255)) << "the frame drawn inside the 2-point frame";
    EXPECT_EQ(grab.pixelColor(0, 0), QColor(0, 0, 0)) << "dark: black around it";
}

TEST(ScreenView, TheLightAppearanceRemapsAGrayFrame) {
    ScreenRig rig;
    uitest::UiLightScope light(true);
    std::uint8_t* bytes = rig.screen->grayBuffer(480, 240);
    bytes[0] = 0;
    bytes[1] = 255;
    rig.screen->showGrayBuffer();
    const std::vector<std::uint8_t> shown = rig.screen->framePixels();
    // The second block of 256 entries is read in reverse: a grey value v looks up 256 + (255 - v),
    // so 0 reads entry 511 and 255 reads entry 256.
    EXPECT_EQ(shown[0], look::pageMap()[256 + 255]) << "black becomes the paper's green";
    EXPECT_EQ(shown[1], look::pageMap()[256 + 0]);
}

TEST(ScreenView, NothingPendingShowsNothing) {
    ScreenRig rig;
    // No buffer was requested beforehand, so there is nothing to show and the frame stays null.
    rig.screen->showGrayBuffer();
    EXPECT_TRUE(rig.screen->frameImage().isNull());
    EXPECT_TRUE(rig.screen->framePixels().empty());
}

// A whole grey frame of one level, shown.
void showLevel(ui::ScreenView& view, std::uint8_t level) {
    std::uint8_t* bytes = view.grayBuffer(480, 240);
    // The whole buffer is written, because one that comes from the pool may still hold an older
    // frame.
    std::fill(bytes, bytes + 480 * 240, level);
    view.showGrayBuffer();
}

// The widget's point (242, 122) is the middle of the frame, (240, 120), moved by the border of 2.
int centreGrey(ui::ScreenView& view) { return qGray(view.grab().toImage().pixel(242, 122)); }

TEST(ScreenView, AFadeLaysTheOldFrameOverTheNewOnesForItsTimeOnTheViewsClock) {
    ScreenRig rig;
    double now = 100;
    // The clock reads the local variable by reference, so the test moves time by assigning to now
    // and never waits.
    rig.screen->setClock([&now] { return now; });
    rig.screen->fadeContent(0.2);
    EXPECT_FALSE(rig.screen->fading()) << "nothing shown, nothing to fade";
    showLevel(*rig.screen, 255);
    // The fade is asked for before the new frame is shown, as it keeps the frame on screen at that
    // moment as the old one.
    rig.screen->fadeContent(0.2);
    showLevel(*rig.screen, 0);
    struct Case {
        double at;
        int grey;
        bool fading;
    };
    // The old white frame's share falls evenly over 0.2 seconds: at 100.05 a quarter has passed
    // and 255 * 0.75 is about 191, at 100.15 it is 255 * 0.25, about 64. At exactly 100.2 the fade
    // is already over.
    for (const Case& c : {Case{100, 255, true}, Case{100.05, 191, true}, Case{100.15, 64, true}, Case{100.2, 0, false},
                          Case{101, 0, false}}) {
        now = c.at;
        EXPECT_EQ(rig.screen->fading(), c.fading) << c.at;
        EXPECT_NEAR(centreGrey(*rig.screen), c.grey, 3) << c.at;
    }
    // A new fade starts from the frame shown then; a stop shows the new frame at once.
    rig.screen->fadeContent(0.2);
    showLevel(*rig.screen, 255);
    // The loop left the clock at 101, so this fade runs until 101.2 and is now half done: black
    // and white mix to about 128.
    now = 101.1;
    EXPECT_NEAR(centreGrey(*rig.screen), 128, 3);
    rig.screen->stopContentFade();
    EXPECT_FALSE(rig.screen->fading());
    EXPECT_EQ(centreGrey(*rig.screen), 255);
}

TEST(InstrumentScreen, ADeclinedPressLeavesDragsToTheDefault) {
    ScreenRig rig;
    uitest::uiMouse(rig.screen, QEvent::MouseButtonPress, {100, 50});
    uitest::uiMouse(rig.screen, QEvent::MouseMove, {110, 50});
    uitest::uiMouse(rig.screen, QEvent::MouseButtonRelease, {110, 50});
    // After a refused press neither the move nor the release is passed on.
    EXPECT_EQ(rig.pointer.calls, std::vector<std::string>{"down"});
    EXPECT_FALSE(rig.screen->dragging());
}

TEST(InstrumentScreen, ATakenPressDragsFinelyWithShiftAndReleases) {
    ScreenRig rig;
    rig.pointer.take = true;
    uitest::uiMouse(rig.screen, QEvent::MouseButtonPress, {100, 50});
    EXPECT_TRUE(rig.screen->dragging());
    uitest::uiMouse(rig.screen, QEvent::MouseMove, {110, 50}, Qt::ShiftModifier);
    uitest::uiMouse(rig.screen, QEvent::MouseMove, {120, 50});
    uitest::uiMouse(rig.screen, QEvent::MouseButtonRelease, {120, 50});
    EXPECT_EQ(rig.pointer.calls, (std::vector<std::string>{"down", "drag", "drag", "up"}));
    // Shift is read at each move, not once at the press, so letting go of it in mid-drag ends the
    // fine mode.
    EXPECT_EQ(rig.pointer.fine, (std::vector<bool>{true, false}));
    EXPECT_FALSE(rig.screen->dragging());
    EXPECT_EQ(rig.screen->cursor().shape(), Qt::SizeVerCursor) << "grip 5 is vertical";
}

TEST(InstrumentScreen, PointerPositionsAreFramePixels) {
    ScreenRig rig;
    const auto [x, y] = rig.screen->device({242, 122});
    EXPECT_DOUBLE_EQ(x, 240);
    EXPECT_DOUBLE_EQ(y, 120);
}

}  // namespace screen_view_test
}  // namespace kelvo
