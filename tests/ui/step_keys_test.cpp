// The step keys and the roll button: which Step a key holds, what reaches the owner on press and
// release, what the key draws and when it redraws.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/step_keys.h"
#include "ui/text_helpers.h"
#include "ui/tip.h"
#include "widget_fixture.h"

namespace kelvo {
namespace step_keys_test {

using uitest::Counted;
using uitest::near;
using uitest::WidgetRecordingOwner;

// Makes a Step whose listed slots sound and whose others keep their default, silent velocity. The
// slots index the notes array directly and are not checked against its size.
kelvo::Step stepWithNotesIn(std::initializer_list<int> filled) {
    kelvo::Step step;
    for (int slot : filled) step.notes[slot].velocity = 100;
    return step;
}

TEST(StepButton, OnBarOneTheFirstKeyShowsSeventeenAndEditsStepSixteen) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    WidgetRecordingOwner owner;
    owner.bar = 1;
    uitest::PanelBackdrop backdrop({44, 44});
    ui::StepButton key(1100, &owner, &backdrop);
    key.setGeometry(0, 0, 44, 44);
    // The button's own text keeps the label of bar zero. What is edited and drawn follows the
    // owner's bar instead: 0 + 1 * 16 = Step 16, shown as 17.
    EXPECT_EQ(key.QAbstractButton::text(), "01");
    EXPECT_EQ(key.step(), 16);
    const QImage drawn = uitest::grabWidget(backdrop);

    // The label region against "17" drawn by itself on the key's empty-Step background.
    QImage expected(44, 44, QImage::Format_RGB32);
    expected.fill(ui::surfaceGray(0.115, 1).now());
    {
        QPainter p(&expected);
        ui::drawTextInRect(p, "17", &ui::inkColour(), true, QRectF(5, 44 - 23, 44 - 7, 22), 17);
    }
    // This region spans x 5 to 34 and y 21 to 36, which keeps it clear of the note dot near the
    // top left and of the playhead bar near the bottom edge.
    const QRect label(5, 44 - 23, 30, 16);
    EXPECT_EQ(drawn.copy(label), expected.copy(label));
    // Guards the comparison above, which two blank regions would pass as well.
    EXPECT_GT(uitest::pixelsOtherThan(drawn, label, ui::surfaceGray(0.115, 1).now()), 10);

    uitest::uiMouse(&key, QEvent::MouseButtonPress, {20, 20});
    uitest::uiMouse(&key, QEvent::MouseButtonRelease, {20, 20});
    // The press begins the Step and the release ends it. The owner is given the Step number, not
    // the key's 1100.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"beginStep 16 latch", "endStep"}));
}

TEST(StepButton, PressGivesThePianoRollTheKeysFirst) {
    uitest::uiApp();
    WidgetRecordingOwner owner;
    // Keyboard focus needs a real window on screen, unlike the tests that only grab a backdrop.
    uitest::ShownWindow window;
    auto* roll = new QWidget(&window);
    roll->setFocusPolicy(Qt::StrongFocus);
    roll->show();
    owner.roll = roll;
    auto* key = new ui::StepButton(1103, &owner, &window);
    key->setGeometry(100, 10, 44, 44);
    key->show();
    // QApplication::focusWidget() reports a widget only in the active window, so activation is
    // requested and waited for before the press.
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    uitest::uiMouse(key, QEvent::MouseButtonPress, {20, 20});
    // Checked between press and release: the focus has moved to the roll, not to the key that was
    // clicked, while the Step is still held.
    EXPECT_EQ(QApplication::focusWidget(), roll);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"beginStep 3 latch"}));
    uitest::uiMouse(key, QEvent::MouseButtonRelease, {20, 20});
    EXPECT_EQ(owner.calls.back(), "endStep");
}

TEST(StepButton, DisabledKeyIgnoresPresses) {
    uitest::uiApp();
    WidgetRecordingOwner owner;
    QWidget parent;
    ui::StepButton key(1100, &owner, &parent);
    key.resize(44, 44);
    key.setEnabled(false);
    uitest::uiMouse(&key, QEvent::MouseButtonPress, {20, 20});
    // The release is sent as well, so that a lone endStep without its beginStep would also be
    // caught.
    uitest::uiMouse(&key, QEvent::MouseButtonRelease, {20, 20});
    EXPECT_TRUE(owner.calls.empty());
}

TEST(StepButton, ShownKeyCountsSoundingSlotsAndTheOwnersState) {
    uitest::uiApp();
    WidgetRecordingOwner owner;
    owner.steps[2] = stepWithNotesIn({0, 7});
    // On bar 0 key 1102 holds Step 2, whose slots 0 and 7 were filled above.
    ui::StepButton key(1102, &owner, nullptr);
    EXPECT_EQ(key.shown().notes, 2);
    EXPECT_FALSE(key.shown().heldOrTarget);
    EXPECT_EQ(key.accessibilityValue(), "2 notes");
    // Nothing tells the key about these changes. It reads the owner's state each time it is asked,
    // so the next value already includes them.
    owner.held = 2;
    owner.playing = 2;
    EXPECT_EQ(key.accessibilityValue(), "2 notes, selected, playing");
    owner.bar = 1;
    // 2 + 16 = 18, a Step with no notes. The owner still holds and plays Step 2, so "selected" and
    // "playing" disappear as well.
    EXPECT_EQ(key.shown().notes, 0) << "the same key on the next bar is Step 18";
    EXPECT_EQ(key.accessibilityValue(), "0 notes");
    EXPECT_TRUE(key.accessibilityPress());
    // The accessibility press reaches the owner as an action with the key's number, without the
    // beginStep and endStep pair of a mouse press.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"action 1102"}));
}

TEST(StepButton, RefreshRedrawsOnlyWhatChanged) {
    uitest::uiApp();
    WidgetRecordingOwner owner;
    uitest::ShownWindow window;
    auto* key = new Counted<ui::StepButton>(1100, &owner, &window);
    key->setGeometry(10, 10, 44, 44);
    key->show();
    // Lets the paints caused by showing the window arrive first, since they would otherwise be
    // counted in the case without a change.
    uitest::ShownWindow::settle();
    // Applies one change, refreshes twice and returns the paints that followed. Updates are
    // delivered through the event loop, so the count is only complete after settle.
    const auto paintsAfter = [&](auto change) {
        key->paints = 0;
        change();
        key->refreshKey();
        key->refreshKey();
        uitest::ShownWindow::settle();
        return key->paints;
    };
    EXPECT_EQ(paintsAfter([] {}), 0);
    EXPECT_EQ(paintsAfter([&] { owner.playing = 0; }), 1) << "the playhead entered";
    EXPECT_EQ(paintsAfter([&] { owner.steps[0] = stepWithNotesIn({3}); }), 1) << "a note";
    // The Step still has one sounding slot, and pitch is not part of what a key shows, so an edit
    // to the data alone costs no paint.
    EXPECT_EQ(paintsAfter([&] { owner.steps[0].notes[3].pitch = 70; }), 0) << "nothing shown changed";
    EXPECT_EQ(paintsAfter([&] { owner.held = 0; }), 1);
    EXPECT_EQ(paintsAfter([&] { key->setLit(true); }), 1);
    // redraw paints even though the shown state is the same, which refreshKey alone would skip.
    EXPECT_EQ(paintsAfter([&] { key->redraw(); }), 1);
}

TEST(StepButton, HeldStepDrawsTheWideFrameAndPlayheadBar) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    WidgetRecordingOwner owner;
    owner.steps[0] = stepWithNotesIn({1});
    uitest::PanelBackdrop backdrop({44, 44});
    ui::StepButton key(1100, &owner, &backdrop);
    key.setGeometry(0, 0, 44, 44);
    // The points sampled below each belong to one part of the key: (20, 10) background, (9, 9)
    // note dot, (22, 1) top frame and (22, 41) playhead bar.
    const QImage plain = uitest::grabWidget(backdrop);
    EXPECT_TRUE(near(plain.pixelColor(20, 10), ui::surfaceGray(0.16, 1).now())) << "a Step with notes";
    EXPECT_TRUE(near(plain.pixelColor(9, 9), ui::inkColour().now(), 40)) << "the note dot in ink";
    EXPECT_TRUE(near(plain.pixelColor(22, 1), ui::surfaceGray(0.16, 1).now())) << "no frame";
    owner.held = 0;
    owner.playing = 0;
    // No refresh is needed before this grab, because painting reads the owner's current state.
    const QImage held = uitest::grabWidget(backdrop);
    EXPECT_TRUE(near(held.pixelColor(20, 10), ui::surfaceGray(0.22, 1).now()));
    // A gray of 0.22 is about 56 of 255, so a lightness above 150 cannot be the held background.
    EXPECT_GT(held.pixelColor(22, 1).lightness(), 150) << "the frame";
    EXPECT_TRUE(near(held.pixelColor(22, 41), ui::inkColour().now(), 40)) << "the playhead bar";
}

TEST(StepButton, EmptyStepDrawsTheDarkDot) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    WidgetRecordingOwner owner;
    uitest::PanelBackdrop backdrop({44, 44});
    ui::StepButton key(1100, &owner, &backdrop);
    key.setGeometry(0, 0, 44, 44);
    const QImage image = uitest::grabWidget(backdrop);
    EXPECT_TRUE(near(image.pixelColor(20, 10), ui::surfaceGray(0.115, 1).now()));
    // The dot takes the panel's colour, which is 0 in dark. The background of 0.115 is about 29 of
    // 255, far enough away for a tolerance of 6 to tell them apart.
    EXPECT_TRUE(near(image.pixelColor(9, 9), ui::panelColour().now(), 6));
}

TEST(RollButton, EmptyTitleCentresTheIconAlone) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    uitest::PanelBackdrop backdrop({60, 24});
    ui::RollButton roll("stop", "", 2002, nullptr, &backdrop);
    roll.setGeometry(0, 0, 60, 24);
    const QImage image = uitest::grabWidget(backdrop);
    const QRect box = uitest::inkBox(image, ui::surfaceGray(0.12, 1).now(), 40);
    // The 14-point icon at x 23: "stop" covers 0.26 to 0.74 of it.
    EXPECT_NEAR(box.center().x(), 30, 1.0);
    EXPECT_NEAR(box.center().y(), 12, 1.0);
    // With no title and no tip set, the spoken label falls back to "Roll".
    EXPECT_EQ(roll.accessibilityLabel(), "Roll");
}

TEST(RollButton, IconAndTitleCentredTogetherAndLabelFromTheTip) {
    uitest::uiApp();
    uitest::UiLightScope dark(false);
    uitest::PanelBackdrop backdrop({120, 28});
    ui::RollButton roll("stop", "Roll", 2002, nullptr, &backdrop);
    roll.setGeometry(0, 0, 120, 28);
    const QImage image = uitest::grabWidget(backdrop);
    const QRect box = uitest::inkBox(image, ui::surfaceGray(0.12, 1).now(), 40);
    ASSERT_FALSE(box.isEmpty());
    // These are the free widths on either side of the ink. QRect::right() is the last pixel inside
    // the box, hence the extra 1.
    const double left = box.left(), right = 120 - box.right() - 1;
    // The icon's own margin (0.26 of 14) is on the left only.
    EXPECT_NEAR(left - 0.26 * 14, right, 3);
    // The label comes from the first line of the tip, without the shortcut in brackets.
    ui::setTipText(&roll, "\u2684 Roll [N]\nA new idea with CHANGE, DENSITY and FEEL as they are.");
    EXPECT_EQ(roll.accessibilityLabel(), "\u2684 Roll");
    QSignalSpy clicks(&roll, &QAbstractButton::clicked);
    uitest::uiMouse(&roll, QEvent::MouseButtonPress, {60, 14});
    // QAbstractButton emits clicked on a release inside the button that was pressed, so the two
    // events together make one click.
    uitest::uiMouse(&roll, QEvent::MouseButtonRelease, {60, 14});
    EXPECT_EQ(clicks.count(), 1);
}

}  // namespace step_keys_test
}  // namespace kelvo
