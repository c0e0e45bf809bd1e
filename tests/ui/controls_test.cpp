// The kit's small pieces: button fills and titles, the value field's separator and marks, caption
// scrubs, popup titles, edge fades, tip texts and the shared text helpers.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <utility>

#include "ui/controls.h"
#include "ui/edge_fade.h"
#include "ui/text_helpers.h"
#include "ui/tip.h"
#include "ui_fixture.h"

namespace kelvo {
namespace controls_test {

using uitest::RecordingOwner;
using uitest::uiMouse;

// A label column narrower than its text takes the text at the largest half-point size that fits,
// never below the least; a text that fits keeps its size.
TEST(TextFit, ALineIsSetAtTheLargestSizeThatFits) {
    uitest::uiApp();
    const QString name = "CLOSED HAT";
    const double at9 = QFontMetricsF(ui::monoFont(9)).horizontalAdvance(name);
    struct Case {
        double width;
        double expected;  // 0: smaller than 9, and it fits
    };
    // One point to spare keeps 9. Two points short needs a smaller size that depends on the
    // installed font, so it is checked by its properties. No size fits 4 points, which gives the
    // least size, 7.
    for (const Case c : {Case{at9 + 1, 9}, Case{at9 - 2, 0}, Case{4, 7}}) {
        const double size = ui::fittedMonoSize(name, c.width, 9, 7);
        if (c.expected > 0) {
            EXPECT_EQ(size, c.expected) << c.width;
            continue;
        }
        EXPECT_LT(size, 9) << c.width;
        EXPECT_GE(size, 7) << c.width;
        EXPECT_LE(QFontMetricsF(ui::monoFont(size)).horizontalAdvance(name), c.width) << size;
        // The next half-point step must overflow; without this check any size that is merely small
        // enough would pass.
        EXPECT_GT(QFontMetricsF(ui::monoFont(size + 0.5)).horizontalAdvance(name), c.width) << size;
    }
}

TEST(InstrumentButton, FillLevelsByState) {
    struct Case {
        bool lit, pressed, overlay;
        double want;
    };
    // The levels add up from the idle shade, with 0.07 for pressed and 0.16 for lit: 0.19 + 0.16 +
    // 0.07 = 0.42 inside an overlay, 0.12 + 0.16 + 0.07 = 0.35 outside.
    const Case cases[] = {
        {true, true, true, 0.42},  {true, false, false, 0.28}, {true, true, false, 0.35},
        {false, true, true, 0.26}, {false, true, false, 0.19}, {false, false, false, 0.12},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ui::buttonFillLevel(c.lit, c.pressed, c.overlay, c.overlay ? 0.19 : 0.12), c.want, 1e-12);
}

TEST(InstrumentButton, IdleShadeIsLighterInsideAnOverlay) {
    uitest::uiApp();
    QWidget overlay;
    // The property sits on the button's grandparent, so the lighter shade shows that the search
    // goes past the direct parent. Parents are declared first, so a child is destroyed before its
    // parent would try to delete it.
    overlay.setProperty(ui::kOverlaySurfaceProperty, true);
    QWidget inner(&overlay);
    ui::InstrumentButton inside("Undo", 1, nullptr, &inner);
    ui::InstrumentButton outside("Undo", 1, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(inside.idleShade(), 0.19);
    EXPECT_DOUBLE_EQ(outside.idleShade(), 0.12);
    inside.setLit(true);
    EXPECT_NEAR(inside.fillLevel(), 0.35, 1e-12);
}

TEST(InstrumentButton, TitleColourByState) {
    uitest::uiApp();
    // The appearance is pinned for the whole test, since now() resolves a colour for the current
    // one.
    uitest::UiLightScope dark(false);
    ui::InstrumentButton button("Play", 1, nullptr, nullptr);
    const ui::ThemeColour red = ui::recordRed();
    // The button's own ink shows while it is idle, lit replaces it with the general ink, and
    // disabled wins although the button is still lit.
    button.setInk(red);
    EXPECT_EQ(button.titleColour(), red.now());
    button.setLit(true);
    EXPECT_EQ(button.titleColour(), ui::inkColour().now());
    button.setEnabled(false);
    EXPECT_EQ(button.titleColour(), ui::themeGray(0.32, 1).now());
}

TEST(InstrumentField, TypedCommasBecomeTheSeparatorAndUnitsAndNoteNamesStay) {
    const std::pair<const char*, const char*> cases[] = {
        {"1,5", "1.5"}, {"1 2", "1 2"}, {"250 ms", "250 ms"}, {"2 kHz", "2 kHz"},
        {"C4", "C4"},   {"x", "x"},     {"0,25 s", "0.25 s"},
    };
    for (const auto& [typed, shown] : cases) EXPECT_EQ(ui::InstrumentField::withSeparator(typed), shown) << typed;
    uitest::uiApp();
    RecordingOwner owner;
    // The owner decides whether a typed comma is converted: the same key gives a point while this
    // is true and stays a comma once it is false.
    owner.separator = true;
    ui::InstrumentField field(3100, 11, 2, false, nullptr);
    field.setDelegate(&owner);
    for (const char* typed : {"1", ",", "2", " ", "k", "H", "z"}) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(&field, &key);
    }
    EXPECT_EQ(field.QLineEdit::text(), "1.2 kHz");
    owner.separator = false;
    QKeyEvent comma(QEvent::KeyPress, 0, Qt::NoModifier, ",");
    QApplication::sendEvent(&field, &comma);
    EXPECT_EQ(field.QLineEdit::text(), "1.2 kHz,");
}

TEST(InstrumentField, OverScrubSwapsAlignmentAndFontAndRestoresThem) {
    uitest::uiApp();
    ui::InstrumentField field(3100, 13, 0, false, nullptr);
    const QFont before = field.font();
    field.setOverScrub(true);
    EXPECT_TRUE(field.alignment() & Qt::AlignRight);
    EXPECT_EQ(QFontInfo(field.font()).pixelSize(), 11) << "11 points of the layout";
    field.setOverScrub(false);
    EXPECT_TRUE(field.alignment() & Qt::AlignLeft);
    EXPECT_EQ(field.font(), before);
}

TEST(InstrumentField, MarkedFieldsLeaveRoomForTheRing) {
    uitest::uiApp();
    ui::InstrumentField field(1, 11, 1, false, nullptr);
    EXPECT_EQ(field.textMargins(), QMargins(3, 0, 3, 0));
    // The ring takes 12 points on the right side alone: 3 + 12 = 15.
    field.setMarked(true);
    EXPECT_EQ(field.textMargins(), QMargins(3, 0, 15, 0));
    ui::InstrumentField left(1, 11, 0, false, nullptr);
    EXPECT_EQ(left.textMargins(), QMargins(6, 0, 6, 0));
}

struct ScrubRig {
    explicit ScrubRig(std::int64_t tag = 3010) {
        // The label is built in the body and not as a direct member, because members are
        // constructed before the body runs and a widget needs the application first.
        uitest::uiApp();
        label = std::make_unique<ui::ScrubLabel>("CUT", tag, &owner);
        label->resize(60, 16);
    }
    void press(double x) { uiMouse(label.get(), QEvent::MouseButtonPress, {x, 8}); }
    void drag(double x) { uiMouse(label.get(), QEvent::MouseMove, {x, 8}); }
    void release(double x) { uiMouse(label.get(), QEvent::MouseButtonRelease, {x, 8}); }

    // Declared before the label, so the label is destroyed first and its owner outlives it.
    RecordingOwner owner;
    std::unique_ptr<ui::ScrubLabel> label;
};

TEST(ScrubLabel, TheThirdPointStartsTheScrubAndEveryLaterDragPreviews) {
    ScrubRig rig;
    rig.press(20);
    // Offsets count from the press at 20: 22 is 2 points away and sends nothing, 23 sends
    // beginScrub and a preview of 3. Going back to 21 still previews, as 1, because the threshold
    // is not applied again once the scrub runs.
    rig.drag(22);
    EXPECT_TRUE(rig.owner.calls.empty());
    rig.drag(23);
    rig.drag(21);
    rig.release(21);
    EXPECT_EQ(rig.owner.calls, (std::vector<std::string>{"beginScrub", "preview", "preview", "endFieldScrub"}));
    EXPECT_EQ(rig.owner.values, (std::vector<double>{3, 1}));
}

TEST(ScrubLabel, ADisabledTargetCancelsTheScrub) {
    ScrubRig rig;
    rig.press(20);
    rig.drag(30);
    // The target goes off during a scrub. The drag to 40 sends cancelScrub in place of a preview,
    // and the drag to 50 must send neither, which leaves both counts at 1.
    rig.owner.targetOn = false;
    rig.drag(40);
    rig.drag(50);
    EXPECT_EQ(rig.owner.count("cancelScrub"), 1);
    EXPECT_EQ(rig.owner.count("preview"), 1);
}

TEST(ScrubLabel, ClicksFocusTheKnobOrTheFieldAndDoubleClicksResetKnobFields) {
    ScrubRig plain(710);
    plain.press(10);
    plain.release(10);
    // Qt delivers the second press of a double click as an event of its own. With this tag it acts
    // as another click, so its release asks for focus again; with 800 below, the release adds
    // nothing to the reset.
    uiMouse(plain.label.get(), QEvent::MouseButtonDblClick, {10, 8});
    plain.release(10);
    EXPECT_EQ(plain.owner.count("labelDoubleClicked"), 0);
    EXPECT_EQ(plain.owner.count("focusField"), 2);
    ScrubRig knob(800);
    uiMouse(knob.label.get(), QEvent::MouseButtonDblClick, {10, 8});
    knob.release(10);
    EXPECT_EQ(knob.owner.calls, (std::vector<std::string>{"labelDoubleClicked"}));
}

TEST(ScrubLabel, ACancelledPressSendsNothingMore) {
    ScrubRig rig;
    rig.press(20);
    rig.drag(30);
    // Cancelling from the label's side is silent: the owner gets neither cancelScrub nor
    // endFieldScrub, unlike when the target goes off.
    rig.label->cancelScrub();
    rig.drag(40);
    rig.release(40);
    EXPECT_EQ(rig.owner.calls, (std::vector<std::string>{"beginScrub", "preview"}));
}

TEST(InstrumentPopup, TitlesUseTheirShortFormOnlyWhenTheyDoNotFit) {
    uitest::uiApp();
    const QFont font = ui::monoFont(11);
    const QMap<QString, QString> shorts{{"Chromatic scale", "Chrom."}};
    // A title needs its text width plus 32 points. One point less switches to the short form, and
    // a title without a short form keeps its text even at 10 points.
    const double wide = QFontMetricsF(font).horizontalAdvance("Chromatic scale") + 32;
    EXPECT_EQ(ui::InstrumentPopup::title("Chromatic scale", shorts, font, wide), "Chromatic scale");
    EXPECT_EQ(ui::InstrumentPopup::title("Chromatic scale", shorts, font, wide - 1), "Chrom.");
    EXPECT_EQ(ui::InstrumentPopup::title("Major", shorts, font, 10), "Major");
    ui::InstrumentPopup popup({"C", "D"}, 0, nullptr, nullptr);
    popup.resize(200, 26);
    popup.select(1);
    EXPECT_EQ(popup.shownTitle(), "D");
    popup.setClosedTitle("Key");
    EXPECT_EQ(popup.shownTitle(), "Key");
}

// The values fit an ease-out over the first 24 hidden points: 12 is halfway, 1 - 0.5 * 0.5 = 0.75,
// so the depth is 24 * 0.75 = 18. The second argument is the depth the curve starts from, but with
// nothing hidden the depth is 0 whatever that argument says.
TEST(EdgeFade, DepthEasesOutToTwentyFourPoints) {
    EXPECT_DOUBLE_EQ(ui::fadeDepth(12, 0), 18);
    EXPECT_DOUBLE_EQ(ui::fadeDepth(24, 0), 24);
    EXPECT_DOUBLE_EQ(ui::fadeDepth(500, 6), 24);
    EXPECT_DOUBLE_EQ(ui::fadeDepth(0, 8), 0);
    EXPECT_DOUBLE_EQ(ui::fadeDepth(-3, 8), 0);
    EXPECT_DOUBLE_EQ(ui::fadeDepth(12, 8), 8 + 16 * 0.75);
}

TEST(EdgeFade, FollowsTheScrolledContent) {
    uitest::uiApp();
    QScrollArea scroll;
    scroll.resize(200, 100);
    // Without a frame or a horizontal bar the viewport keeps its full height of 100, so 300 of the
    // content's 400 points lie hidden below.
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->resize(180, 400);
    scroll.setWidget(content);
    scroll.show();
    QApplication::processEvents();
    ui::EdgeFade* fade = ui::EdgeFade::attachTo(&scroll, ui::panelColour());
    EXPECT_EQ(ui::EdgeFade::of(&scroll), fade);
    auto [top, bottom] = fade->qaStrengths();
    EXPECT_DOUBLE_EQ(top, 0);
    EXPECT_DOUBLE_EQ(bottom, 1);
    scroll.verticalScrollBar()->setValue(12);
    QApplication::processEvents();
    // The bindings name a copy of the first pair, so tie can assign the new one to them. With 12
    // points scrolled past, the top strength is the depth 18 over 24.
    std::tie(top, bottom) = fade->qaStrengths();
    EXPECT_DOUBLE_EQ(top, 18.0 / 24);
    EXPECT_TRUE(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(PassiveLabel, LetsClicksThrough) {
    uitest::uiApp();
    QWidget below;
    below.resize(100, 40);
    ui::PassiveLabel label("LEVEL", &below);
    label.setGeometry(0, 0, 100, 40);
    // childAt finds visible children alone, so the label must be shown with its parent; otherwise
    // the null below would prove nothing about clicks.
    below.show();
    QApplication::processEvents();
    EXPECT_EQ(below.childAt(10, 10), nullptr);
}

TEST(Tips, PlainFormDropsTheKeysBrackets) {
    EXPECT_EQ(ui::plainTipText("Chord [Ctrl+Shift+C]"), "Chord Ctrl+Shift+C");
    EXPECT_EQ(ui::plainTipText("[↑] [↓] by 1, with [Shift] by 10."), "↑ ↓ by 1, with Shift by 10.");
    EXPECT_EQ(ui::plainTipText("[]"), "[]");
    EXPECT_EQ(ui::plainTipText(""), "");
}

TEST(Tips, TrailingKeysNeedTextBeforeThem) {
    const ui::TipHead chord = ui::splitTrailingKeys("Chord [Ctrl+Shift+C]");
    EXPECT_EQ(chord.text, "Chord");
    EXPECT_EQ(chord.keys, "[Ctrl+Shift+C]");
    EXPECT_EQ(ui::splitTrailingKeys("Undo [Ctrl] [Z]").keys, "[Ctrl] [Z]");
    EXPECT_EQ(ui::splitTrailingKeys("[↑] [↓] by 1, with [Shift] by 10.").keys, "");
    const ui::TipHead onlyKeys = ui::splitTrailingKeys("[Esc]");
    EXPECT_EQ(onlyKeys.keys, "");
    EXPECT_EQ(onlyKeys.text, "[Esc]");
    // A bracket of 17 characters is not taken for a key, while Ctrl+Shift+C with 12 is.
    EXPECT_EQ(ui::splitTrailingKeys("Long [abcdefghijklmnopq]").keys, "");
}

TEST(Tips, SettingTheSameTipTwiceLeavesAccessibilityAlone) {
    uitest::uiApp();
    QWidget view;
    ui::setTipText(&view, "Play [Space]");
    EXPECT_EQ(view.accessibleDescription(), "Play Space");
    // If the second call wrote the description again, this text would be lost.
    view.setAccessibleDescription("touched");
    ui::setTipText(&view, "Play [Space]");
    EXPECT_EQ(view.accessibleDescription(), "touched");
    ui::setTipText(&view, "");
    EXPECT_EQ(ui::tipText(&view), "");
}

TEST(Tips, BubbleStaysWithinItsWidthLimit) {
    uitest::uiApp();
    ui::TipView tip;
    EXPECT_EQ(tip.wantedSize(), QSizeF(0, 0));
    // Eighty words cannot fit on one line of 322 points, so the body has to wrap.
    tip.setText(QString("Chord [Ctrl+Shift+C]\n") + QString("word ").repeated(80));
    const QSizeF size = tip.wantedSize();
    EXPECT_LE(size.width(), 340);
    EXPECT_LE(tip.laidWidth(), 322);
    EXPECT_GT(size.height(), 60);  // the body wrapped over several lines
    ui::TipView small;
    small.setText("Play");
    EXPECT_LT(small.wantedSize().width(), 120);
}

TEST(TextHelpers, FontSlotsByIntegerSize) {
    EXPECT_EQ(ui::textFontSlot(0.5), 1);
    EXPECT_EQ(ui::textFontSlot(60), 39);
    EXPECT_EQ(ui::textFontSlot(11.5), 11);
    uitest::uiApp();
    // The slot is the size with its fraction cut off, held between 1 and 39. One font is kept per
    // slot and handed out by reference, so 11.5 returns the very object made for 11.
    const QFont& first = ui::textFont(true, 11);
    EXPECT_DOUBLE_EQ(ui::textFont(true, 11.5).pointSizeF(), first.pointSizeF());
    EXPECT_EQ(&ui::textFont(true, 11.5), &first);
}

TEST(TextHelpers, LinkGlyphLineHasAMinimumWidth) {
    // The width fits a tenth of the side with a floor of 1.3: 9 would give 0.9 and is raised, 20
    // gives 2.
    EXPECT_DOUBLE_EQ(ui::linkGlyphLineWidth(QRectF(0, 0, 9, 9)), 1.3);
    EXPECT_DOUBLE_EQ(ui::linkGlyphLineWidth(QRectF(0, 0, 20, 20)), 2);
}

}  // namespace controls_test
}  // namespace kelvo
