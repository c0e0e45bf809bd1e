// The theme's colours as views see them: dark and light values resolved when drawn, the caches'
// sharing, lifted surfaces and the raised cards, the named colours.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

#include "ui/look.h"
#include "ui/theme.h"
#include "ui_fixture.h"

namespace kelvo {
namespace theme_test {

// The tests run on the default palette, "lifted" (KELVO_LIGHT_PALETTE is not set for them).
constexpr double kThemePaper = 0.91;

// Checks that all three channels sit at one level, from 0 to 1. QColor keeps 16 bits per channel,
// steps of about 0.000015, so rounding stays well inside the tolerance.
void expectGray(const QColor& c, double level, const char* what) {
    EXPECT_NEAR(c.redF(), level, 1e-4) << what;
    EXPECT_NEAR(c.greenF(), level, 1e-4) << what;
    EXPECT_NEAR(c.blueF(), level, 1e-4) << what;
}

TEST(Theme, ColoursResolveWhenDrawn) {
    // The levels below hold for palette 0 only, so the test stops here under any other one.
    ASSERT_EQ(look::palette(), 0);
    // The same reference is read in the dark and in the light scope. That only works because it
    // holds a theme colour resolved by now(), not a finished QColor.
    const ui::ThemeColour& ink = ui::inkColour();
    {
        uitest::UiLightScope dark(false);
        expectGray(ink.now(), 0.91, "dark ink");
        expectGray(ui::panelColour().now(), 0, "dark panel");
    }
    uitest::UiLightScope light(true);
    expectGray(ui::panelColour().now(), kThemePaper, "light panel is the paper");
    const auto mirrored = look::contrastMirror(0, 0.91);
    expectGray(ink.now(), mirrored.r, "light ink");
    EXPECT_NEAR(ui::fadedInkColour().now().alphaF(), 0.7, 1e-4);
}

TEST(Theme, ClampedRequestsShareOneEntryThatKeepsTheFirstColour) {
    // 1.2 is clamped to 1.0 before the lookup, so both requests meet in one entry. Comparing the
    // addresses proves that it is shared, not just equal.
    const ui::ThemeColour& first = ui::themeGray(1.2, 0.5);
    const ui::ThemeColour& second = ui::themeGray(1.0, 0.5);
    EXPECT_EQ(&first, &second);
    EXPECT_NEAR(first.dark.alphaF(), 0.5, 1e-3);
}

TEST(Theme, LiftedSurfaces) {
    uitest::UiLightScope light(true);
    expectGray(ui::surfaceGray(0.28, 1).now(), 1.0, "0.28 is white");
    // Lifting does not simply brighten: 0.28 becomes white, 0.5 falls back to the paper at 0.91,
    // and 0.6 already follows the contrast mirror.
    expectGray(ui::surfaceGray(0.5, 1).now(), kThemePaper, "0.5 is the paper");
    expectGray(ui::surfaceGray(0.6, 1).now(), look::contrastMirror(0, 0.6).r, "0.6 mirrors");
}

TEST(Theme, RaisedCardsLiftTheirControls) {
    uitest::uiApp();
    uitest::UiLightScope light(true);
    QWidget document;
    // This property marks a widget as holding raised cards. Controls find it through their
    // parents, so plain, which lacks it, gives its child the ordinary surface colour.
    document.setProperty(ui::kPanelDocumentProperty, true);
    QWidget onCard(&document);
    QWidget plain;
    QWidget offCard(&plain);
    // 0.91 + 0.09 * 0.5 = 0.955, halfway between the paper and white.
    expectGray(ui::surfaceGrayIn(&onCard, 0.19).now(), kThemePaper + (1 - kThemePaper) * 0.5, "0.19 on a card");
    expectGray(ui::surfaceGrayIn(&onCard, 0.12).now(), 1.0, "0.12 on a card");
    EXPECT_EQ(ui::surfaceGrayIn(&offCard, 0.12), ui::surfaceGray(0.12, 1));
    // The Draft panel's card: only controls within the registered rectangle.
    QWidget container;
    QWidget inside(&container), outside(&container);
    inside.setGeometry(10, 10, 20, 20);
    outside.setGeometry(200, 10, 20, 20);
    ui::setDraftCard(&container, QRect(0, 0, 100, 100));
    EXPECT_TRUE(ui::onRaisedCard(&inside));
    EXPECT_FALSE(ui::onRaisedCard(&outside));
    // The registration lasts beyond the call, so it is cleared before container goes out of scope
    // and cannot affect later tests.
    ui::setDraftCard(nullptr, QRect());
}

TEST(Theme, WashShowsTheSameGrayAsTheInk) {
    uitest::UiLightScope light(true);
    const QColor wash = ui::washColour(0.3).now();
    // A dark wash over the paper leaves paper * (1 - alpha), and that has to equal the gray the
    // mirror gives for 0.3. In dark the alpha is simply the level itself.
    EXPECT_NEAR(kThemePaper * (1 - wash.alphaF()), look::contrastMirror(0, 0.3, false).r, 1e-3);
    uitest::UiLightScope dark(false);
    EXPECT_NEAR(ui::washColour(0.3).now().alphaF(), 0.3, 1e-3);
}

TEST(Theme, AccentsAndTheirLightForms) {
    uitest::UiLightScope light(true);
    const QColor orange = ui::accentOrange().now();
    const auto want = look::accentRgb(0, 1.0, 0.6, 0.2);
    EXPECT_NEAR(orange.redF(), want.r, 1e-3);
    EXPECT_NEAR(orange.greenF(), want.g, 1e-3);
    EXPECT_NEAR(orange.blueF(), want.b, 1e-3);
    uitest::UiLightScope dark(false);
    EXPECT_EQ(ui::recordRed().now(), QColor::fromRgbF(1.0f, 0.27f, 0.23f));
}

TEST(Theme, MonoFontIsMonospacedAtTheSize) {
    uitest::uiApp();
    // The size is given in layout pixels and turned into points by the screen's dpi: at 96 dpi it
    // is 7.5 points, and 7.5 * 96 / 72 = 10.
    const QFont font = ui::monoFont(10, QFont::DemiBold);
    // The layout's points: ten logical pixels whatever the screen's dpi.
    EXPECT_NEAR(font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72, 10, 1e-9);
    // QFontInfo describes the font the system really matched, so a fallback with another size or
    // variable widths fails here.
    EXPECT_EQ(QFontInfo(font).pixelSize(), 10);
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
}

}  // namespace theme_test
}  // namespace kelvo
