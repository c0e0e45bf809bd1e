// The record control's dot and count-in cue, joined segments and their separators, the Note
// panel's toggles and the sound panel's buttons, on real grabs.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/record_buttons.h"
#include "widget_fixture.h"

namespace kelvo {
namespace record_buttons_test {

using uitest::Counted;
using uitest::near;
using uitest::uiMouse;

// Counts the pixels within tolerance of the record red. QRect's right and bottom are the last
// pixels inside it, so both loops include them.
int redPixels(const QImage& image, const QRect& rect, int tolerance = 40) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += near(image.pixelColor(x, y), ui::recordRed().now(), tolerance);
    return n;
}

TEST(RecordButton, CueRedrawsWhileItPopsInAndClearingBringsTheDotBack) {
    uitest::uiApp();
    // Replaces the cue's clock with one moved by hand, so the age of a pop doesn't depend on how
    // fast the test runs.
    uitest::CueClockScope clock;
    uitest::ShownWindow window;
    auto* record = new Counted<uitest::PlainRecord>("Sing", &window);
    record->setGeometry(10, 10, 90, 28);
    record->setArmed(true);
    record->show();
    uitest::ShownWindow::settle();
    // Zeroes the counter just before the change and lets pending paints run after it, so each
    // number belongs to that change alone.
    const auto paintsAfter = [&](auto change) {
        record->paints = 0;
        change();
        uitest::ShownWindow::settle();
        return record->paints;
    };
    EXPECT_EQ(paintsAfter([&] { record->setCue(3); }), 1);
    clock.now += 0.1;
    // The same number set again still repaints, because at 0.1 s the pop of 0.15 s is running. At
    // 0.2 s it is over, and the next call asks for nothing.
    EXPECT_EQ(paintsAfter([&] { record->setCue(3); }), 1);
    clock.now += 0.1;
    EXPECT_EQ(paintsAfter([&] { record->setCue(3); }), 0);
    EXPECT_EQ(paintsAfter([&] { record->setCue(0); }), 1);
    EXPECT_EQ(paintsAfter([&] { record->setPulse(0.5); }), 0) << "the pulse redraws only while recording";
    // Recording has to be on before the second pulse: the pulse values differ both times, and only
    // this switch makes one of them paint.
    EXPECT_EQ(paintsAfter([&] { record->setRecording(true); }), 1);
    EXPECT_EQ(paintsAfter([&] { record->setPulse(0.7); }), 1);
}

TEST(RecordButton, ArmedWaitDrawsTheIconInPlaceOfTheDotAndRecordingAlwaysTheDot) {
    uitest::uiApp();
    // Holds one look for the whole test. The expected colours are resolved with now(), so they
    // must be read under the same look as the drawing.
    uitest::UiLightScope dark(false);
    uitest::CueClockScope clock;
    uitest::PanelBackdrop backdrop({90, 28});
    // The child is declared after its parent, so it is destroyed first and takes itself off the
    // parent's list. In the other order the parent would delete an object that lives on the stack.
    uitest::PlainRecord record("Sing", &backdrop);
    record.setGeometry(0, 0, 90, 28);
    const QImage idle = uitest::grabWidget(backdrop);
    // The point (15, 14) lies inside the dot, at half of the 28 points of height, while (3, 3)
    // shows the bare fill.
    EXPECT_TRUE(near(idle.pixelColor(15, 14), ui::themeGray(0.45, 1).now(), 8)) << "the gray dot";
    EXPECT_TRUE(near(idle.pixelColor(3, 3), ui::surfaceGray(0.12, 1).now(), 4));
    record.setArmed(true);
    record.setCue(-1);
    const QImage waiting = uitest::grabWidget(backdrop);
    // Only the left 24 columns are compared, so the difference has to come from the mark and not
    // from the title.
    EXPECT_NE(waiting.copy(0, 0, 24, 28), idle.copy(0, 0, 24, 28));
    EXPECT_EQ(record.accessibilityValue(), "armed");
    record.setCue(2);
    EXPECT_EQ(record.accessibilityValue(), "armed, starts in 2");
    // The cue of 2 is still set here, so this also shows that recording takes precedence over a
    // cue that is left standing.
    record.setRecording(true);
    const QImage recording = uitest::grabWidget(backdrop);
    EXPECT_TRUE(near(recording.pixelColor(15, 14), ui::recordRed().now(), 8)) << "a red dot, not the number";
    EXPECT_TRUE(near(recording.pixelColor(3, 3), ui::surfaceGray(0.28, 1).now(), 4));
    EXPECT_EQ(record.accessibilityValue(), "recording");
    record.setRecording(false);
    record.setArmed(false);
    EXPECT_EQ(record.accessibilityValue(), "off");
}

TEST(RecordButton, ReducedMotionDrawsTheCueAtOnceAtFullSize) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    uitest::CueClockScope clock;
    uitest::PanelBackdrop backdrop({90, 28});
    uitest::PlainRecord record("Sing", &backdrop);
    record.setGeometry(0, 0, 90, 28);
    record.setArmed(true);
    record.setCue(3);
    // Taken at age 0, with the number at scale 1.6 and alpha 0.25; the next grab, a second later,
    // is well past the pop.
    const QImage popping = uitest::grabWidget(backdrop);
    clock.now += 1;
    const QImage rested = uitest::grabWidget(backdrop);
    EXPECT_NE(popping, rested);
    // Fresh, the number is larger and fainter.
    EXPECT_LT(redPixels(popping, QRect(0, 0, 30, 28), 30), redPixels(rested, QRect(0, 0, 30, 28), 30));
    uitest::ReducedMotionScope reduced(true);
    // Passing through 4 makes the following 3 a new number with a fresh pop. Without it the 3
    // would long have come to rest and would match the earlier grab even if reduced motion did
    // nothing.
    record.setCue(4);
    record.setCue(3);
    EXPECT_EQ(uitest::grabWidget(backdrop), rested);
}

TEST(DrawCue, ZeroAndOtherNegativesDrawNothing) {
    // Drawing the cue's number needs fonts, and Qt can only supply those once an application
    // object exists.
    uitest::uiApp();
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    // The result tells whether anything was drawn: -1 gives the waiting icon, a positive number
    // itself, and other values nothing.
    EXPECT_FALSE(ui::drawCue(p, {0, 0}, 20, 20, 8, 13));
    EXPECT_FALSE(ui::drawCue(p, {-2, 0}, 20, 20, 8, 13));
    EXPECT_TRUE(ui::drawCue(p, {-1, 0}, 20, 20, 8, 13));
    EXPECT_TRUE(ui::drawCue(p, {1, 0}, 20, 20, 8, 13));
}

// Three segments side by side in a row.
struct SegmentRow {
    // The window member is a widget and is built before this body runs, so a test must call
    // uiApp() before it creates a row. Settling at the end gets the first paints out of the way.
    SegmentRow() {
        for (int i = 0; i < 3; ++i) {
            auto* s = new Counted<ui::SegmentButton>(i == 0   ? "1/16"
                                                     : i == 1 ? "1/8"
                                                              : "1/4",
                                                     3400 + i, nullptr, &window);
            // The segments start at 10, 60 and 110 and are 50 wide, so each one's right edge is
            // exactly the next one's left edge. Neighbours are found by that meeting, not by index
            // or creation order.
            s->setGeometry(10 + 50 * i, 10, 50, 24);
            s->setFirst(i == 0);
            s->setLast(i == 2);
            s->show();
            segments[i] = s;
        }
        uitest::ShownWindow::settle();
    }
    uitest::ShownWindow window;
    // The window is the parent and deletes the buttons; these pointers are only for access.
    Counted<ui::SegmentButton>* segments[3];
};

TEST(SegmentButton, NeighboursAreFoundByTheirMeetingEdges) {
    uitest::uiApp();
    SegmentRow row;
    EXPECT_EQ(row.segments[0]->neighbor(-1), nullptr);
    EXPECT_EQ(row.segments[0]->neighbor(1), row.segments[1]);
    EXPECT_EQ(row.segments[1]->neighbor(-1), row.segments[0]);
    EXPECT_EQ(row.segments[2]->neighbor(1), nullptr);
    row.segments[2]->move(161, 10);
    EXPECT_EQ(row.segments[1]->neighbor(1), nullptr) << "a point apart does not meet";
}

TEST(SegmentButton, LightingOneRedrawsItsNeighbours) {
    uitest::uiApp();
    SegmentRow row;
    for (auto* s : row.segments) s->paints = 0;
    // The middle segment must repaint too, since its separator depends on whether the first is
    // lit. The third doesn't touch the first and stays as it is.
    row.segments[0]->setLit(true);
    uitest::ShownWindow::settle();
    EXPECT_GE(row.segments[1]->paints, 1);
    EXPECT_EQ(row.segments[2]->paints, 0);
}

TEST(SegmentButton, MarkingTheEndsDoesNotRedraw) {
    uitest::uiApp();
    SegmentRow row;
    for (auto* s : row.segments) s->paints = 0;
    // Marking an end leaves the old shape on screen until something else repaints the segment, so
    // the ends are best set before showing, as the row does.
    row.segments[0]->setFirst(false);
    row.segments[2]->setLast(false);
    uitest::ShownWindow::settle();
    EXPECT_EQ(row.segments[0]->paints + row.segments[2]->paints, 0);
    row.segments[1]->setChevron(true);
    // Two changes before the event loop runs give one paint, because Qt merges pending updates of
    // a widget.
    row.segments[1]->setDetail(QString(" T"));
    uitest::ShownWindow::settle();
    EXPECT_EQ(row.segments[1]->paints, 1);
}

TEST(SegmentButton, NoSeparatorNextToALitSegment) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    SegmentRow row;
    const QColor unlit = ui::surfaceGray(0.12, 1).now();
    // Reads one pixel at half the height of a segment grabbed alone. Columns 0 and 49 are its
    // outermost ones, where the hairlines lie.
    const auto column = [&](ui::SegmentButton* s, int x) {
        const QImage image = uitest::grabWidget(*s);
        return image.pixelColor(x, 12);
    };
    // All unlit: the middle one has hairlines on both sides.
    EXPECT_FALSE(near(column(row.segments[1], 0), unlit, 1));
    EXPECT_FALSE(near(column(row.segments[1], 49), unlit, 1));
    row.segments[1]->setLit(true);
    EXPECT_TRUE(near(column(row.segments[0], 49), unlit, 1)) << "no hairline toward the lit middle";
    EXPECT_TRUE(near(column(row.segments[2], 0), unlit, 1));
    // The lit segment also drops its own hairline: its edge column shows the plain lit fill.
    EXPECT_TRUE(near(column(row.segments[1], 0), ui::surfaceGray(0.28, 1).now(), 1));
}

TEST(SegmentButton, TitleWithDetailAndChevron) {
    uitest::uiApp();
    ui::SegmentButton s("1/16", 1, nullptr, nullptr);
    EXPECT_EQ(s.fullTitle(), "1/16");
    // The detail is appended as it is, so the space between it and the title has to be part of it.
    s.setDetail(QString(" T"));
    EXPECT_EQ(s.fullTitle(), "1/16 T");
    s.resize(80, 24);
    s.setFirst(true);
    // Only the first flag is set, so only the left end is rounded: the top left corner pixel falls
    // outside the shape and the top right one inside.
    EXPECT_FALSE(s.segmentShape().contains(QPointF(0.5, 0.5))) << "a rounded left end";
    EXPECT_TRUE(s.segmentShape().contains(QPointF(79.5, 0.5))) << "a square right end";
}

TEST(SegmentButton, TheRefreshSetsTheDetailThroughTheTaggedControl) {
    uitest::uiApp();
    ui::SegmentButton s("Chord", 913, nullptr, nullptr);
    // Goes through the base interface, whose setDetail takes plain text and a flag. It has no
    // separate way to clear, so an empty text must end up as no detail at all, not as an empty
    // one.
    app::TaggedControl& control = s;
    control.setDetail(" \u00b7 A min", true);
    EXPECT_EQ(s.fullTitle(), QString("Chord \u00b7 A min"));
    EXPECT_TRUE(s.detail().has_value());
    control.setDetail("", false);
    EXPECT_FALSE(s.detail().has_value()) << "an empty detail takes it away";
    EXPECT_EQ(s.fullTitle(), "Chord");
}

TEST(NoteToggle, MixedShowsADashUnlessLit) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    uitest::PanelBackdrop backdrop({60, 24});
    ui::NoteToggle slide("SLIDE", 2730, nullptr, &backdrop);
    slide.setGeometry(0, 0, 60, 24);
    EXPECT_EQ(slide.accessibilityValue(), "0");
    const QImage plain = uitest::grabWidget(backdrop);
    slide.setMixed(true);
    EXPECT_EQ(slide.accessibilityValue(), "mixed");
    const QImage mixed = uitest::grabWidget(backdrop);
    // The dash lies at half the width, below the title; the same pixel in the plain grab shows
    // bare fill, so the title doesn't reach it.
    EXPECT_TRUE(near(mixed.pixelColor(30, 18), ui::inkColour().now(), 40)) << "the dash";
    EXPECT_TRUE(near(plain.pixelColor(30, 18), ui::surfaceGray(0.12, 1).now(), 2));
    // Mixed is still set here, so the missing dash is due to the lit state alone. It is cleared
    // before the value is read as "1".
    slide.setLit(true);
    const QImage lit = uitest::grabWidget(backdrop);
    EXPECT_TRUE(near(lit.pixelColor(30, 18), ui::surfaceGray(0.28, 1).now(), 2));
    slide.setMixed(false);
    EXPECT_EQ(slide.accessibilityValue(), "1");
}

TEST(SoundButton, LongDetailTakesAtMostNearlyHalfTheWidth) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    uitest::PanelBackdrop backdrop({200, 28});
    ui::SoundButton sound("Sound", 2740, nullptr, &backdrop);
    sound.setGeometry(0, 0, 200, 28);
    const QImage bare = uitest::grabWidget(backdrop);
    sound.setDetail("a very long detail text that runs on and on");
    // Red sets the detail apart from the title and chevron, so its extent can be measured from the
    // pixels.
    sound.setDetailInk(ui::recordRed());
    const QImage withDetail = uitest::grabWidget(backdrop);
    // The detail in red ends 25 points from the right (chevron, then 12), and is at most 90 wide.
    QRect red;
    // Grows a box around every red pixel. The wide tolerance of 60 also takes in part of the
    // softened letter edges.
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 200; ++x)
            if (near(withDetail.pixelColor(x, y), ui::recordRed().now(), 60)) red |= QRect(x, y, 1, 1);
    // An empty box has bounds that mean nothing, so the test stops here if no red was found.
    ASSERT_FALSE(red.isEmpty());
    EXPECT_LE(red.right(), 200 - 25);
    // The limit is 0.45 * 200 = 90 points, so the text may start at 200 - 25 - 90 = 85, with one
    // pixel to spare. The width check after it makes sure the text was shortened and not dropped.
    EXPECT_GE(red.left(), 200 - 25 - 90 - 1);
    EXPECT_GT(red.width(), 60);
    // The name still shows on the left.
    EXPECT_EQ(bare.copy(0, 0, 40, 28), withDetail.copy(0, 0, 40, 28));
}

TEST(SoundButton, PlainShowsNoChevronAndIgnoresClicks) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    uitest::PanelBackdrop backdrop({160, 28});
    ui::SoundButton sound("Sample", 2741, nullptr, &backdrop);
    sound.setGeometry(0, 0, 160, 28);
    QSignalSpy clicks(&sound, &QAbstractButton::clicked);
    // The chevron is centred 13 points from the right edge, at 147; this box covers 143 to 151
    // around it.
    const QRect chevron(160 - 17, 10, 9, 8);
    const QColor idle = ui::surfaceGray(0.12, 1).now();
    EXPECT_GT(uitest::pixelsOtherThan(uitest::grabWidget(backdrop), chevron, idle), 0);
    uiMouse(&sound, QEvent::MouseButtonPress, {50, 14});
    uiMouse(&sound, QEvent::MouseButtonRelease, {50, 14});
    // The ordinary button counts the click first. That shows the events reach it, so an unchanged
    // count later means plain ignored them.
    EXPECT_EQ(clicks.count(), 1);
    sound.setPlain(true);
    EXPECT_EQ(uitest::pixelsOtherThan(uitest::grabWidget(backdrop), chevron, idle), 0);
    uiMouse(&sound, QEvent::MouseButtonPress, {50, 14});
    // The press itself is refused: the button never goes down, so the release has nothing to
    // complete.
    EXPECT_FALSE(sound.isDown());
    uiMouse(&sound, QEvent::MouseButtonRelease, {50, 14});
    EXPECT_EQ(clicks.count(), 1);
}

TEST(SoundButton, MarksAndLabel) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    uitest::PanelBackdrop backdrop({200, 28});
    ui::SoundButton sound("Bass", 2740, nullptr, &backdrop);
    sound.setGeometry(0, 0, 200, 28);
    const QImage plain = uitest::grabWidget(backdrop);
    sound.setSuggests(true);
    // Modified is set after the suggestion but read out before it, so the label's order doesn't
    // follow the order of calls.
    sound.setModified(true);
    sound.setDetail("INIT");
    EXPECT_EQ(sound.accessibilityLabel(), "Bass, modified, sounds suggested for the take, INIT");
    const QImage marked = uitest::grabWidget(backdrop);
    // The suggestion dot: 6 wide at 200 - 25 - 6.
    EXPECT_TRUE(near(marked.pixelColor(172, 14), ui::inkColour().now(), 40));
    EXPECT_TRUE(near(plain.pixelColor(172, 14), ui::surfaceGray(0.12, 1).now(), 2));
    sound.setLit(true);
    const QImage lit = uitest::grabWidget(backdrop);
    // The point lies on the top row, halfway along and away from the marks, so the gain in
    // lightness comes from the frame.
    EXPECT_GT(lit.pixelColor(100, 0).lightness(), marked.pixelColor(100, 0).lightness() + 60) << "the lit frame";
}

}  // namespace record_buttons_test
}  // namespace kelvo
