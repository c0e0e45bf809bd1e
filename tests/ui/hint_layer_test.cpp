// Hints in a plain window with a fake controller and the time given by the test: one bubble per
// anchor and kind, its place, its timer, its Undo and the gestures that dismiss it.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include <memory>

#include "app/hint_logic.h"
#include "ui/hint_layer.h"
#include "ui_fixture.h"

namespace kelvo {
namespace hint_layer_test {

// Time stands still until a test sets t, so deadlines can be checked as exact numbers counted from
// 100 and no test has to wait.
struct FakeClock : app::shell::Clock {
    double t = 100;
    double now() const override { return t; }
};

// Stands in for the application around the layer. The widget pointers are null until HintWindow
// fills them in, an empty rectangle means that there is none, and the two counters show which undo
// was asked for.
struct FakeHost : ui::HintHost {
    QRectF rollHintArea() override { return {}; }
    QWidget* board() override { return nullptr; }
    QRectF boardHintRect() override { return {}; }
    bool backgroundQA() override { return false; }
    QWidget* roll() override { return rollView; }
    bool draftModeActive() override { return draft; }
    void modeUndo() override { ++draftUndos; }
    void projectUndo() override { ++projectUndos; }
    // Bubbles go at once, so the tests need no animation to finish.
    bool reducedMotion() override { return true; }
    QRectF rollBeforeRect() override { return before; }
    QRectF rollHintRect() override { return notes; }
    QRectF rollHintRoom() override { return {}; }
    // One tag and, below, one track are known. Other numbers get null, which is how the tests
    // reach the layer's fallbacks.
    QWidget* fieldControl(int tag) override { return tag == 2106 ? addTrack : nullptr; }
    QWidget* trackRow(int track) override { return track == 0 ? firstRow : nullptr; }

    QWidget* rollView = nullptr;
    QWidget* addTrack = nullptr;
    QWidget* firstRow = nullptr;
    bool draft = false;
    int draftUndos = 0, projectUndos = 0;
    QRectF before, notes;
};

// A window 800 × 600 with a button and the roll filling its lower half.
struct HintWindow {
    // Before any widget member.
    struct App {
        // Members are built in the order of their declaration and before the constructor's body.
        // Qt aborts when a QWidget is made without an application, so a call in the body would
        // come too late for the window member.
        App() { uitest::uiApp(); }
    } app;

    // The child widgets are made before window.show(), which shows them along with it. A child
    // added later stays hidden until it is shown itself.
    HintWindow() : layer(host, clock) {
        uitest::uiApp();
        window.resize(800, 600);
        button = new QWidget(&window);
        button->setGeometry(100, 100, 60, 24);
        host.rollView = new QWidget(&window);
        host.rollView->setGeometry(0, 300, 800, 300);
        host.addTrack = new QWidget(&window);
        host.addTrack->setGeometry(700, 20, 20, 20);
        host.firstRow = new QWidget(&window);
        host.firstRow->setGeometry(600, 60, 180, 30);
        window.show();
    }
    // Bubbles on screen that are not going away.
    int live() const {
        int n = 0;
        for (QWidget* child : window.findChildren<QWidget*>()) {
            // The cast gives null for the other widgets, and the && below then stops before using
            // it. Unlike a search by type through Qt, it does not need HintView to carry Q_OBJECT.
            auto* hint = dynamic_cast<ui::HintView*>(child);
            n += hint && !hint->leaving() && hint->isVisible();
        }
        return n;
    }
    // Runs the deletions that deleteLater() has queued. No event loop is running in these tests,
    // so without this call such widgets would remain children of the window.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    FakeClock clock;
    FakeHost host;
    QWidget window;
    QWidget* button = nullptr;
    // Declared last because it is built from the host and the clock; it is also the first to be
    // destroyed, while the window and the host still exist.
    ui::HintLayer layer;
};

TEST(HintLayer, TheSameHintTwiceKeepsOneBubbleAndRestartsItsTimer) {
    HintWindow w;
    w.layer.hintAt("Choose a melodic track for chords", w.button, 1);
    ui::HintView* first = w.layer.current();
    ASSERT_NE(first, nullptr);
    // This hint lives 4 seconds: shown at 100 it ends at 104, and repeated at 103 it ends at 107.
    // The repeat counts from the new time and does not add to what was left.
    EXPECT_DOUBLE_EQ(w.layer.deadline().at(), 104);
    w.clock.t = 103;
    w.layer.hintAt("Choose a melodic track for chords", w.button, 1);
    EXPECT_EQ(w.layer.current(), first);
    EXPECT_EQ(w.live(), 1);
    EXPECT_DOUBLE_EQ(w.layer.deadline().at(), 107);
    // The first deadline has passed, the restarted one has not.
    w.clock.t = 105;
    w.layer.poll();
    EXPECT_EQ(w.layer.current(), first);
    // The time equals the deadline exactly, so a bubble goes when its moment is reached and not
    // just after it.
    w.clock.t = 107;
    w.layer.poll();
    EXPECT_EQ(w.layer.current(), nullptr);
    // The bubble stops being current at the poll; its queued deletion is carried out here, before
    // the bubbles are counted.
    w.settle();
    EXPECT_EQ(w.live(), 0);
}

TEST(HintLayer, ADifferentTextOnTheSameControlAndKindIsReplacedInPlace) {
    HintWindow w;
    w.layer.hintAt("Saved", w.button, 0);
    ui::HintView* bubble = w.layer.current();
    w.layer.hintAt("Saved as Bass 2", w.button, 0);
    // Anchor and kind together identify a bubble. The pointer stays the same and the text changes
    // inside it, so nothing disappears and comes back while the user reads.
    EXPECT_EQ(w.layer.current(), bubble);
    EXPECT_EQ(bubble->text(), "Saved as Bass 2");
    // Another kind is another bubble; the old one goes at once on the same anchor.
    w.layer.hintAt("Saved as Bass 2", w.button, 1);
    EXPECT_NE(w.layer.current(), bubble);
    EXPECT_EQ(w.live(), 1);
}

TEST(HintLayer, AHiddenAnchorPutsTheHintAtTheRollsTopMiddle) {
    HintWindow w;
    w.button->hide();
    w.layer.hintAt("Nothing to paste", w.button, 0);
    ui::HintView* bubble = w.layer.current();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->anchor(), w.host.rollView);
    const QRect frame = bubble->geometry();
    // The roll is 800 wide, so its middle is 400. QRect::center() works in whole numbers and can
    // be off by a point, hence the tolerance.
    EXPECT_NEAR(frame.center().x(), 400, 1);
    EXPECT_EQ(frame.top(), 306);  // just inside the roll, 6 under its top edge
    // An anchor that is in no window at all falls back the same way.
    QWidget loose;
    w.layer.hintAt("Nothing to paste either", &loose, 0);
    EXPECT_EQ(w.layer.current()->anchor(), w.host.rollView);
}

TEST(HintLayer, TheRollHintUsesTheRememberedRectangleDuringAGesture) {
    HintWindow w;
    w.host.notes = QRectF(10, 10, 20, 10);
    w.layer.rollHint("Moved", 0);
    // The host gives rectangles in the roll's coordinates and the bubble keeps them in the
    // window's. The roll starts at y 300, so (10, 10) becomes (10, 310).
    EXPECT_EQ(w.layer.current()->anchorRect(), QRectF(10, 310, 20, 10));
    w.host.before = QRectF(200, 50, 40, 10);
    w.layer.rollHint("Removed 3 notes", 0);
    // The remembered rectangle wins as soon as it is not empty, although the notes' rectangle is
    // still set: (200, 50) becomes (200, 350). A hint about removed notes can thus point at where
    // they were.
    EXPECT_EQ(w.layer.current()->anchorRect(), QRectF(200, 350, 40, 10));
}

TEST(HintLayer, TrackHintsGoToTheRowOrElseTheAddTrackButton) {
    HintWindow w;
    w.layer.trackHint("Muted", 0, 0);
    EXPECT_EQ(w.layer.current()->anchor(), w.host.firstRow);
    w.layer.trackHint("No such track", 7, 1);
    // The host has no row for track 7 and returns null, so the hint moves to the add button. The
    // hidden row further down ends the same way: a row has to exist and be visible to serve as an
    // anchor.
    EXPECT_EQ(w.layer.current()->anchor(), w.host.addTrack);
    w.host.firstRow->hide();
    w.layer.trackHint("Hidden", 0, 0);
    EXPECT_EQ(w.layer.current()->anchor(), w.host.addTrack);
    w.layer.controlHint("At the button", 2106, 0);
    EXPECT_EQ(w.layer.current()->anchor(), w.host.addTrack);
}

TEST(HintLayer, UndoUndoesOneStepAndFadesTheBubble) {
    for (const bool draft : {false, true}) {
        HintWindow w;
        // The mode decides which undo is asked for. Exactly one of the two counters may move, or a
        // press would take back a step in the draft and in the project at once.
        w.host.draft = draft;
        w.layer.hintAt("Removed Track 3", w.button, 2);
        ui::HintView* bubble = w.layer.current();
        bubble->undoPress();
        bubble->undoRelease();
        EXPECT_EQ(w.host.projectUndos, draft ? 0 : 1);
        EXPECT_EQ(w.host.draftUndos, draft ? 1 : 0);
        EXPECT_EQ(w.layer.current(), nullptr);
        // The bubble is still read after it has stopped being current, so dismissing it may mark
        // it as leaving but must not delete it on the spot.
        EXPECT_TRUE(bubble->leaving());
    }
}

TEST(HintLayer, UndoDraggedOutBeforeReleaseDoesNotUndo) {
    HintWindow w;
    w.layer.hintAt("Removed Track 3", w.button, 2);
    ui::HintView* bubble = w.layer.current();
    // Drag positions are in the bubble's own coordinates, as undoRect() is. The point (2, 2) used
    // below lies outside that rectangle.
    const QPointF inside = bubble->undoRect().center();
    bubble->undoPress();
    bubble->undoDrag(QPointF(2, 2));
    EXPECT_FALSE(bubble->undoPressed());
    bubble->undoRelease();
    // The release outside neither undoes nor dismisses: the same bubble is pressed again in the
    // next step.
    EXPECT_EQ(w.host.projectUndos, 0);
    bubble->undoPress();
    bubble->undoDrag(QPointF(2, 2));
    // Coming back inside before the release arms the button again, so this second attempt counts,
    // as with an ordinary push button.
    bubble->undoDrag(inside);
    bubble->undoRelease();
    EXPECT_EQ(w.host.projectUndos, 1);
}

TEST(HintLayer, ClicksPassThroughEverywhereButUndo) {
    HintWindow w;
    for (const int kind : {0, 1, 2}) {
        w.layer.hintAt(kind == 2 ? "Removed Track 3" : "A note", w.button, kind);
        ui::HintView* bubble = w.layer.current();
        const QPoint text = bubble->geometry().topLeft() + QPoint(10, 11);
        // childAt() finds the widget a click would go to, passing over those that let the mouse
        // through. The two checks rule out the bubble's children and the bubble itself; they also
        // hold for null, which childAt() returns where the window has no child.
        EXPECT_FALSE(bubble->isAncestorOf(w.window.childAt(text))) << kind;
        EXPECT_NE(w.window.childAt(text), bubble) << kind;
        if (kind == 2) {
            const QPoint undo = bubble->geometry().topLeft() + bubble->undoRect().center().toPoint();
            EXPECT_EQ(w.window.childAt(undo), bubble->undoButton());
        }
    }
}

TEST(HintLayer, ClickElsewhereOrAKeyFadesTheBubbleButUndoDoesNot) {
    HintWindow w;
    w.layer.hintAt("Removed Track 3", w.button, 2);
    ui::HintView* bubble = w.layer.current();
    const QPointF undo = bubble->mapToGlobal(bubble->undoRect().center());
    // The first two positions are left at zero and just the global one is real, so the layer has
    // to judge the press by its place on the screen.
    QMouseEvent onUndo(QEvent::MouseButtonPress, QPointF(), QPointF(), undo, Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    w.layer.hintGesture(&onUndo);
    // The press on Undo must leave the bubble in place, since the undo happens on the release and
    // needs the bubble to be there still.
    EXPECT_EQ(w.layer.current(), bubble);
    const QPointF onText = bubble->mapToGlobal(QPointF(10, 11));
    QMouseEvent onBubbleText(QEvent::MouseButtonPress, QPointF(), QPointF(), onText, Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier);
    w.layer.hintGesture(&onBubbleText);
    EXPECT_EQ(w.layer.current(), nullptr);

    w.layer.hintAt("A note", w.button, 0);
    // Even a shortcut such as Ctrl+Z counts as the user having moved on, and so does a press on
    // the bubble's own text above.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    w.layer.hintGesture(&key);
    EXPECT_EQ(w.layer.current(), nullptr);
}

// Counts the presses that reach it.
class Beneath : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    // The base class is not called because it would ignore the press, and Qt would then pass it on
    // to the window.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(HintLayer, AClickOnTheBubblesTextFadesItAndStillReachesTheViewBeneath) {
    HintWindow w;
    auto* beneath = new Beneath(&w.window);
    beneath->setGeometry(0, 0, 800, 300);
    // Lowered so that it does not cover the button or the track row, which it would otherwise do
    // as the newest child. It also needs its own show(), as the window is already on screen.
    beneath->lower();
    beneath->show();
    // From here on the layer sees the application's real events; the earlier tests hand them to
    // hintGesture() themselves.
    w.layer.watchHintGestures();
    w.layer.hintAt("Removed Track 3", w.button, 2);
    ui::HintView* bubble = w.layer.current();
    // Where the press lands is where the application would send it.
    const QPoint onText = bubble->geometry().topLeft() + QPoint(10, 11);
    QWidget* target = w.window.childAt(onText);
    // An assertion and not an expectation, because the next line uses the target and a null one
    // would crash the test.
    ASSERT_EQ(target, beneath);
    uitest::uiMouse(target, QEvent::MouseButtonPress, target->mapFrom(&w.window, QPointF(onText)));
    // One press does two things: the view beneath receives it and the bubble goes. The layer
    // watches the event without consuming it.
    EXPECT_EQ(beneath->presses, 1);
    EXPECT_EQ(w.layer.current(), nullptr);
    // A press on Undo lands on its button and leaves the bubble to the release.
    w.layer.hintAt("Removed Track 4", w.button, 2);
    bubble = w.layer.current();
    const QPoint onUndo = bubble->geometry().topLeft() + bubble->undoRect().center().toPoint();
    QWidget* undo = w.window.childAt(onUndo);
    ASSERT_EQ(undo, bubble->undoButton());
    uitest::uiMouse(undo, QEvent::MouseButtonPress, undo->mapFrom(&w.window, QPointF(onUndo)));
    EXPECT_EQ(w.layer.current(), bubble);
    uitest::uiMouse(undo, QEvent::MouseButtonRelease, undo->mapFrom(&w.window, QPointF(onUndo)));
    EXPECT_EQ(w.host.projectUndos, 1);
    // The count is still 1, so neither the press nor the release on Undo leaked through to the
    // view beneath.
    EXPECT_EQ(beneath->presses, 1);
}

TEST(HintLayer, HoverKeepsTheBubbleAndLeavingGivesItOneAndAHalfSeconds) {
    HintWindow w;
    w.layer.hintAt("A note", w.button, 0);
    ui::HintView* bubble = w.layer.current();
    bubble->pointerAt(QPointF(5, 5));
    EXPECT_TRUE(bubble->hovered());
    // This is far beyond the bubble's own time, so hovering suspends the deadline and does not
    // merely extend it a little.
    w.clock.t = 200;
    w.layer.poll();
    EXPECT_EQ(w.layer.current(), bubble);
    // The point is outside the bubble, so the pointer has left at 200. The bubble gets 1.5 seconds
    // from that moment, whatever its old deadline was: it is there at 201.4 and gone at 201.5.
    bubble->pointerAt(QPointF(-5, -5));
    w.clock.t = 201.4;
    w.layer.poll();
    EXPECT_EQ(w.layer.current(), bubble);
    w.clock.t = 201.5;
    w.layer.poll();
    EXPECT_EQ(w.layer.current(), nullptr);
}

TEST(HintLayer, EmptyTextFadesAndTextsAreCheckedAsUtf8) {
    HintWindow w;
    w.layer.hintAt("A note", w.button, 0);
    EXPECT_TRUE(w.layer.hintNear("A note", w.button));
    EXPECT_FALSE(w.layer.hintNear("A note", w.host.rollView));
    EXPECT_FALSE(w.layer.hintNear("Another", nullptr));
    // An empty text dismisses the current bubble instead of showing an empty one, which gives
    // callers a way to clear a hint.
    w.layer.hintAt("", w.button, 0);
    EXPECT_EQ(w.layer.current(), nullptr);
    EXPECT_FALSE(w.layer.hintNear("A note", nullptr));
    // The bytes 0xff and 0xfe do not occur in valid UTF-8. The whole text is replaced by a
    // question mark, not just the bad bytes. The space after the second escape matters too: a hex
    // digit there would be read as part of it.
    w.layer.hintAt("bad \xff\xfe bytes", w.button, 0);
    EXPECT_EQ(w.layer.current()->text(), "?");
}

TEST(HintBubble, SizeFollowsTheTextAndKind) {
    uitest::uiApp();
    ui::HintView bubble;
    bubble.setText("Removed Track 3");
    // Measured with the bubble's own font, so the expected size rests on the same text width that
    // the bubble uses.
    const double text = QFontMetricsF(ui::HintView::font()).horizontalAdvance(bubble.text());
    for (const int kind : {0, 1, 2}) {
        bubble.setKind(kind);
        const app::shell::Size wanted = app::shell::hintWantedSize(text, kind);
        EXPECT_EQ(bubble.wantedSize(), QSizeF(wanted.width, wanted.height)) << kind;
    }
    bubble.resize(164, 22);
    // The loop has left the kind at 2, the one with Undo. Its rectangle keeps 3 points from the
    // top, right and bottom edges: 117 + 44 = 161 of 164 and 3 + 16 = 19 of 22.
    EXPECT_EQ(bubble.undoRect(), QRectF(117, 3, 44, 16));
}

}  // namespace hint_layer_test
}  // namespace kelvo
