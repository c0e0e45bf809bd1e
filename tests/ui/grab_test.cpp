// Every control grabbed in the dark and the light appearance into ui_grabs/, each compared with
// the grab of its empty backdrop (a paint that draws nothing would match it) and with its other
// appearance.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <string>

#include "support/scoped_env.h"
#include "support/unique_folder.h"
#include "ui/controls.h"
#include "ui/edge_fade.h"
#include "ui/knob.h"
#include "ui/level_slider.h"
#include "ui/pin_control.h"
#include "ui/settings_window.h"
#include "ui/text_helpers.h"
#include "ui/tip.h"
#include "ui_fixture.h"

namespace kelvo {
namespace grab_test {

// Draws the shared glyph and text helpers.
class GrabGlyphs : public QWidget {
protected:
    // No background is filled, so what lies behind shows through. The glyph ends at x 28 and the
    // texts start at 34; the wider text rectangle ends at 154, inside the 160 points its case
    // allows.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ui::drawLinkGlyph(p, ui::linkBlue().now(), QRectF(4, 4, 24, 24));
        ui::drawTextInRect(p, "LEVEL 80 %", nullptr, true, QRectF(34, 4, 120, 16), 11);
        ui::drawTextOnBaseline(p, "Marker", ui::monoFont(10), ui::laneViolet().now(), 34, 40, 100);
    }
};

struct GrabCase {
    const char* name;
    QSize size;
    // Makes the control on the backdrop it is given. Most cases return a child of that widget, but
    // the glyphs case returns one without a parent, so the caller cannot rely on the parent being
    // set.
    std::function<QWidget*(QWidget*, uitest::RecordingOwner&)> make;
};

// Each lambda returns its own control's pointer and std::function turns it into a QWidget*. The
// cases set states that a newly made control would not show, such as lit, marked or disabled.
std::vector<GrabCase> grabCases() {
    using Owner = uitest::RecordingOwner;
    return {
        {"button", {90, 28}, [](QWidget* p, Owner&) { return new ui::InstrumentButton("Play", 1, nullptr, p); }},
        {"button_lit",
         {90, 28},
         [](QWidget* p, Owner&) {
             auto* b = new ui::InstrumentButton("Loop", 1, nullptr, p);
             b->setLit(true);
             return b;
         }},
        {"field",
         {90, 24},
         [](QWidget* p, Owner&) {
             auto* f = new ui::InstrumentField(1, 11, 1, false, nullptr);
             // The constructor takes no parent. Without this line the field would be a window of
             // its own and the backdrop would not delete it.
             f->setParent(p);
             f->setText(std::string("120.0"));
             f->setMarked(true);
             return f;
         }},
        {"scrub_label", {60, 16}, [](QWidget* p, Owner& o) { return new ui::ScrubLabel("CUTOFF", 3010, &o, p); }},
        {"popup",
         {140, 26},
         [](QWidget* p, Owner&) {
             return new ui::InstrumentPopup({"C minor", "D major"}, 1, nullptr, p);
         }},
        {"knob",
         {60, 100},
         [](QWidget* p, Owner&) {
             // Link, ring and current mark are set on one knob, so a single grab covers them
             // together; ink, range and the disabled look have cases of their own. The link starts
             // at 0.3, the knob's own value, and runs on to 0.8.
             auto* k = new ui::Knob(p);
             k->setNormalized(0.3);
             k->setLink(0.3, 0.8);
             k->setRing(2);
             k->setCurrent(true);
             return k;
         }},
        {"knob_ink",
         {60, 100},
         [](QWidget* p, Owner&) {
             auto* k = new ui::Knob(p);
             k->setNormalized(0.9);
             k->setInk(2);
             return k;
         }},
        {"knob_range",
         {60, 100},
         [](QWidget* p, Owner&) {
             auto* k = new ui::Knob(p);
             // The range has to be switched on as well as given its ends; the knob's single value
             // is left untouched.
             k->setShowRange(true);
             k->setRange(0.2, 0.6);
             return k;
         }},
        {"knob_disabled",
         {60, 100},
         [](QWidget* p, Owner&) {
             auto* k = new ui::Knob(p);
             k->setNormalized(0.5);
             // This is the knob's own switch and not QWidget::setEnabled.
             k->setKnobEnabled(false);
             return k;
         }},
        {"pin_options",
         {60, 90},
         [](QWidget* p, Owner&) {
             auto* pin = new ui::PinControl(p);
             pin->setOptions({"Sine", "Saw", "Square", "Noise", "Pulse", "Tri"});
             // The common entries are indexes into the options counted from 0: {1, 0, 2} stands
             // for Saw, Sine and Square, in that order. The options therefore come first.
             pin->setCommon({1, 0, 2});
             pin->setNormalized(1.0);
             return pin;
         }},
        {"level_slider",
         {144, 20},
         [](QWidget* p, Owner& o) {
             auto* f = new ui::TrackLevel(0, &o, p);
             f->setLevel(0.6);
             f->setOnSelected(true);
             return f;
         }},
        {"volume_slider", {144, 20}, [](QWidget* p, Owner& o) { return new ui::VolumeSlider(0.85, 716, &o, p); }},
        {"check_box",
         {236, 26},
         [](QWidget* p, Owner&) {
             auto* c = new ui::CheckBox("Cancel the speakers in the mic", p);
             c->setChecked(true);
             return c;
         }},
        {"tip",
         {220, 60},
         [](QWidget* p, Owner&) {
             auto* t = new ui::TipView(p);
             // One text brings together a line break, keys in brackets and two arrows outside
             // ASCII, so the grab covers each of them.
             t->setText("Chord [Shift+Ctrl+C]\n[↑] [↓] by 1, with [Shift] by 10.");
             return t;
         }},
        {"glyphs", {160, 48}, [](QWidget*, Owner&) { return new GrabGlyphs; }},
    };
}

TEST(Grabs, EveryControlDrawsInBothAppearances) {
    uitest::uiApp();
    // The template argument is the owner type that the cases' lambdas take by reference; the two
    // must stay the same type.
    uitest::expectDrawnInBothAppearances<uitest::RecordingOwner>(grabCases());
}

TEST(Grabs, DifferentStatesDrawDifferently) {
    uitest::uiApp();
    // The knob is the backdrop's child, so handing back the backdrop alone keeps both alive. It
    // travels in a unique_ptr because a QWidget can be neither copied nor moved.
    const auto knobAt = [](double value) {
        auto backdrop = std::make_unique<uitest::PanelBackdrop>(QSize(220, 120));
        auto* knob = new ui::Knob(backdrop.get());
        knob->setGeometry(0, 0, 60, 100);
        knob->setNormalized(value);
        return backdrop;
    };
    auto low = knobAt(0.1), high = knobAt(0.9);
    // Both grabs use the same appearance and size, so the value is the one thing that can make
    // them differ.
    EXPECT_NE(uitest::grabIn(false, *low), uitest::grabIn(false, *high));
    // The pointer straight up at 0.5: ink above the centre, none below it.
    auto middle = knobAt(0.5);
    const QImage image = uitest::grabIn(false, *middle);
    // The knob is 60 × 100, so its centre is (30, 50). The samples lie at y 65, below the centre,
    // and at y 37, above it, where the pointer stands at half value.
    const QColor body = image.pixelColor(30, 50 + 15);
    const QColor pointer = image.pixelColor(30, 50 - 13);
    EXPECT_GT(pointer.lightness(), body.lightness() + 100);

    // The two buttons share title, size and backdrop size and are both grabbed in the light, so
    // any difference comes from the lit state.
    uitest::PanelBackdrop unlit({220, 120}), lit({220, 120});
    auto* a = new ui::InstrumentButton("Loop", 1, nullptr, &unlit);
    auto* b = new ui::InstrumentButton("Loop", 1, nullptr, &lit);
    a->setGeometry(0, 0, 90, 28);
    b->setGeometry(0, 0, 90, 28);
    b->setLit(true);
    EXPECT_NE(uitest::grabIn(true, unlit), uitest::grabIn(true, lit));
}

TEST(Grabs, SettingsWindowInBothAppearances) {
    uitest::uiApp();
    test::TempFolder folder;
    // The config folder is redirected before the preferences and the window are built, so that a
    // lookup by either lands in the temporary folder and not in the user's settings. The folder is
    // declared first and thus outlives the redirection.
    test::ScopedEnv config("XDG_CONFIG_HOME", folder.path().string());
    ui::Appearance appearance(true);
    // Each object is passed to the one after it. Destruction runs the other way round, so the
    // window goes before the preferences and they go before the appearance.
    ui::Preferences preferences(true, appearance);
    ui::SettingsWindow window(preferences);
    window.showSettings();
    const QImage dark = uitest::grabIn(false, window), light = uitest::grabIn(true, window);
    // save() returns false when the file cannot be written, so a bad folder fails the test instead
    // of passing without a picture.
    EXPECT_TRUE(dark.save(QString::fromStdString((uitest::uiGrabFolder() / "settings_dark.png").string())));
    EXPECT_TRUE(light.save(QString::fromStdString((uitest::uiGrabFolder() / "settings_light.png").string())));
    EXPECT_NE(dark, light);
    // The panel is black in the dark and the paper in the light.
    EXPECT_EQ(dark.pixelColor(2, 170).lightness(), 0);
    // Lightness runs from 0 to 255. The dark panel has to be exactly 0, while the paper just has
    // to be bright, since it need not be pure white.
    EXPECT_GT(light.pixelColor(2, 170).lightness(), 200);
}

}  // namespace grab_test
}  // namespace kelvo
