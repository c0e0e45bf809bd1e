// The stored settings: what each stored text means, the appearance choice with its environment
// override and the desktop's scheme, round trips through the settings file, and the window.
#include <gtest/gtest.h>

#include <QPainter>

#include <filesystem>
#include <memory>

#include "app/stored_settings.h"
#include "audio/microphone_recorder.h"
#include "support/scoped_env.h"
#include "support/unique_folder.h"
#include "ui/record_buttons.h"
#include "ui/settings_window.h"
#include "ui_fixture.h"

namespace kelvo {
namespace settings_test {

using app::DesktopScheme;

// A settings file of its own, no appearance override and no session bus to ask.
struct SettingsRig {
    // Members are built in the order they are declared, so folder exists before config and bus
    // take their paths from it, and it is destroyed after them. The bus address names a socket in
    // that new folder which the rig never creates, so no desktop can answer.
    SettingsRig()
        : config("XDG_CONFIG_HOME", folder.path().string()),
          appearance("KELVO_APPEARANCE", std::nullopt),
          bus("DBUS_SESSION_BUS_ADDRESS", std::string("unix:path=") + folder.file("no-bus")) {
        uitest::uiApp();
        // This flag belongs to the whole process, not to the rig, so each test starts from a known
        // value.
        AudioInput::setCancelSpeakers(true);
    }
    // The flag and the appearance are both global; they are put back so that a test which changes
    // them doesn't affect the next.
    ~SettingsRig() {
        AudioInput::setCancelSpeakers(true);
        ui::setLightAppearance(false);
    }

    test::TempFolder folder;
    test::ScopedEnv config;
    test::ScopedEnv appearance;
    test::ScopedEnv bus;
};

TEST(StoredSettings, StoredTextsAndTheirMeaning) {
    struct Case {
        app::StoredValues stored;
        bool backgroundQA;
        bool turn, cancel;
    };
    // The first text is the knob control and the second the speaker cancelling. Only the exact
    // text "turn" selects turning. Cancelling is on by default: "false" and "0" switch it off,
    // while a text that is no clear answer, such as "nan", leaves it on.
    const Case cases[] = {
        {{}, false, false, true},
        {{"turn", std::nullopt, std::nullopt, std::nullopt}, false, true, true},
        {{"Turn", std::nullopt, std::nullopt, std::nullopt}, false, false, true},
        {{"drag", "false", std::nullopt, std::nullopt}, false, false, false},
        {{std::nullopt, "nan", std::nullopt, std::nullopt}, false, false, true},
        {{std::nullopt, "0", std::nullopt, std::nullopt}, false, false, false},
        {{"turn", "false", std::nullopt, std::nullopt}, true, false, true},  // a background QA run reads nothing
    };
    for (const Case& c : cases) {
        const app::KnobAndMic got = app::readSettings(c.stored, c.backgroundQA);
        EXPECT_EQ(got.knobTurn, c.turn);
        EXPECT_EQ(got.cancelSpeakers, c.cancel);
    }
}

TEST(StoredSettings, ReducedMotionIsOneStoredSettingOfTheWholeProcess) {
    struct Case {
        std::optional<std::string> stored;
        bool backgroundQA, want;
    };
    // Here the default is off, so "nan" and no text at all both give false. The last case shows
    // that a background QA run ignores even a stored "true".
    const Case cases[] = {{std::nullopt, false, false}, {"true", false, true}, {"1", false, true},
                          {"False", false, false},      {"nan", false, false}, {"true", true, false}};
    for (const Case& c : cases) {
        app::StoredValues stored;
        stored.reduceMotion = c.stored;
        EXPECT_EQ(app::readSettings(stored, c.backgroundQA).reducedMotion, c.want) << c.stored.value_or("-");
    }
    // Read from the file at launch, it holds for the whole process.
    SettingsRig rig;
    // The value has to be in the file before loadSettings() runs, since that call is what carries
    // it into the process's flag.
    app::storeSetting(app::kReduceMotionKey, true);
    app::loadSettings(false);
    EXPECT_TRUE(app::reducedMotion());
    EXPECT_TRUE(ui::reducedMotion()) << "the views read the same flag";
    app::storeSetting(app::kReduceMotionKey, std::string("no"));
    app::loadSettings(false);
    EXPECT_FALSE(app::reducedMotion());
}

TEST(StoredSettings, AppearanceChoice) {
    struct Case {
        const char* environment;
        std::optional<std::string> stored;
        bool backgroundQA;
        int want;
    };
    // The results are 0 for dark, 1 for light and 2 for following the system. A set environment
    // variable wins over the stored text, even in a background QA run, where the stored text is
    // ignored. An unknown value such as "bogus" gives dark and does not fall back to the stored
    // "light".
    const Case cases[] = {
        {nullptr, std::nullopt, false, 0}, {nullptr, "light", false, 1}, {nullptr, "system", false, 2},
        {nullptr, "System", false, 0},     {"light", "dark", false, 1},  {"bogus", "light", false, 0},
        {nullptr, "light", true, 0},       {"system", "dark", true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::appearanceChoice(c.environment, c.stored, c.backgroundQA), c.want)
            << (c.environment ? c.environment : "-") << " " << c.stored.value_or("-");
}

TEST(StoredSettings, SystemFollowsTheDesktopOrIsDark) {
    // The choices 0 and 1 ignore the desktop. Choice 2 shows light only when the desktop says
    // light; no preference and no answer both give dark.
    EXPECT_FALSE(app::lightShown(0, DesktopScheme::light));
    EXPECT_TRUE(app::lightShown(1, DesktopScheme::dark));
    EXPECT_TRUE(app::lightShown(2, DesktopScheme::light));
    EXPECT_FALSE(app::lightShown(2, DesktopScheme::dark));
    EXPECT_FALSE(app::lightShown(2, DesktopScheme::none));
    EXPECT_FALSE(app::lightShown(2, DesktopScheme::unknown));
    // In the desktop portal's colour scheme setting 2 stands for light; a number it doesn't
    // define, such as 7, reads as unknown.
    EXPECT_EQ(app::DesktopSchemeWatch::fromPortal(2), DesktopScheme::light);
    EXPECT_EQ(app::DesktopSchemeWatch::fromPortal(7), DesktopScheme::unknown);
}

TEST(StoredSettings, FileLivesUnderTheConfigFolder) {
    SettingsRig rig;
    EXPECT_EQ(app::settingsFile(), (rig.folder.path() / "Tarvel" / "Tarvel.conf").string());
    // Replaces the rig's folder for the rest of the test. A relative path is not accepted as a
    // config folder, so no part of it may appear in the result.
    test::ScopedEnv relative("XDG_CONFIG_HOME", std::string("relative/config"));
    EXPECT_EQ(app::settingsFile().find("relative"), std::string::npos);
}

TEST(StoredSettings, ChoicesRoundTripThroughTheFile) {
    SettingsRig rig;
    {
        // The inner block ends the first pair of objects, so what the second pair knows can only
        // have come through the file.
        ui::Appearance appearance(false);
        ui::Preferences preferences(false, appearance);
        EXPECT_FALSE(preferences.knobTurn());
        preferences.setKnobControl(1);
        preferences.setCancelSpeakers(false);
        preferences.setAppearanceChoice(2);
    }
    const app::StoredValues stored = app::loadStoredValues();
    EXPECT_EQ(stored.knobControl, "turn");
    EXPECT_EQ(stored.cancelSpeakers, "false");
    EXPECT_EQ(stored.appearance, "system");
    // The setter above left the global flag false. Setting it to true first means the false
    // expected below must come from the new Preferences reading the file.
    AudioInput::setCancelSpeakers(true);
    ui::Appearance appearance(false);
    ui::Preferences again(false, appearance);
    EXPECT_TRUE(again.knobTurn());
    EXPECT_FALSE(AudioInput::cancelSpeakers());
    EXPECT_EQ(appearance.choice(), 2);
    // No desktop to ask: "system" shows dark.
    appearance.apply(appearance.choice());
    EXPECT_FALSE(ui::isLightAppearance());
}

TEST(StoredSettings, ABackgroundQaRunStoresNothing) {
    SettingsRig rig;
    // Written straight to the file, so the test can tell that the QA run neither uses this text
    // nor changes it.
    app::storeSetting(app::kKnobControlKey, std::string("turn"));
    ui::Appearance appearance(true);
    ui::Preferences preferences(true, appearance);
    EXPECT_FALSE(preferences.knobTurn());
    EXPECT_TRUE(AudioInput::cancelSpeakers());
    EXPECT_EQ(appearance.choice(), 0);
    preferences.setCancelSpeakers(false);
    preferences.setAppearanceChoice(1);
    const app::StoredValues stored = app::loadStoredValues();
    EXPECT_EQ(stored.knobControl, "turn");
    // These are optional values: the checks ask that nothing was stored, not that a stored text
    // reads as false.
    EXPECT_FALSE(stored.cancelSpeakers);
    EXPECT_FALSE(stored.appearance);
}

TEST(StoredSettings, TheEnvironmentsAppearanceHoldsOverAChoice) {
    SettingsRig rig;
    // Created after the rig, so it takes the place of the rig's unset variable until the test
    // ends.
    test::ScopedEnv forced("KELVO_APPEARANCE", std::string("light"));
    app::storeSetting(app::kAppearanceKey, std::string("dark"));
    ui::Appearance appearance(false);
    ui::Preferences preferences(false, appearance);
    appearance.apply(appearance.choice());
    EXPECT_TRUE(ui::isLightAppearance());
    // Choosing dark by hand changes nothing on screen while the environment asks for light.
    preferences.setAppearanceChoice(0);
    EXPECT_EQ(app::loadStoredValues().appearance, "dark");
    EXPECT_TRUE(ui::isLightAppearance());
}

// Counts its paints.
class SettingsPaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), ui::panelColour().now());
    }
};

TEST(StoredSettings, DesktopSwitchesRedrawEveryWindowWhileMatchingTheSystem) {
    SettingsRig rig;
    SettingsPaintCounter window;
    window.resize(40, 40);
    window.show();
    // Runs the window's first paint now, so that it is part of the count taken as the starting
    // point.
    QApplication::processEvents();
    ui::Appearance appearance(false);
    int screenPresented = 0;
    appearance.setOnChanged([&] { ++screenPresented; });
    appearance.apply(2);
    EXPECT_FALSE(ui::isLightAppearance());
    const int before = window.paints;
    appearance.desktopSwitched(DesktopScheme::light);
    // Paint requests are delivered by the event loop, so the new count is meaningful only after it
    // has run.
    QApplication::processEvents();
    EXPECT_TRUE(ui::isLightAppearance());
    EXPECT_GT(window.paints, before);
    EXPECT_EQ(screenPresented, 1);
    appearance.desktopSwitched(DesktopScheme::dark);
    EXPECT_FALSE(ui::isLightAppearance());
    // From 1 to 2: a switch of the desktop calls the callback once.
    EXPECT_EQ(screenPresented, 2);
    // With a fixed choice the desktop is not followed.
    appearance.apply(0);
    appearance.desktopSwitched(DesktopScheme::light);
    EXPECT_FALSE(ui::isLightAppearance());
}

TEST(SettingsWindow, RowsControlsAndTheirState) {
    SettingsRig rig;
    // Each stored value is the opposite of its default, so controls that ignored the file would
    // fail the checks below. The values are stored before Preferences is built, which reads them.
    app::storeSetting(app::kAppearanceKey, std::string("light"));
    app::storeSetting(app::kKnobControlKey, std::string("turn"));
    app::storeSetting(app::kCancelSpeakersKey, false);
    ui::Appearance appearance(false);
    ui::Preferences preferences(false, appearance);
    ui::SettingsWindow window(preferences);
    EXPECT_EQ(window.size(), QSize(460, 178));
    EXPECT_EQ(window.windowTitle(), "Settings");
    // The controls are 26 high and 40 apart. They end at 204 + 236 = 440, which leaves 20 of the
    // window's 460 to the right.
    EXPECT_EQ(window.knobControlPopup()->geometry(), QRect(204, 20, 236, 26));
    EXPECT_EQ(window.cancelSpeakersBox()->geometry(), QRect(204, 60, 236, 26));
    EXPECT_EQ(window.appearancePopup()->geometry(), QRect(204, 100, 236, 26));
    EXPECT_EQ(window.appearancePopup()->items(), (std::vector<std::string>{"Dark", "Light", "Match the system"}));
    EXPECT_EQ(window.knobControlPopup()->accessibleName(), "Knob control");
    window.showSettings();
    // The item's index is the same number as the appearance choice, so 1 is "Light".
    EXPECT_EQ(window.appearancePopup()->selected(), 1);
    EXPECT_EQ(window.knobControlPopup()->selected(), 1);
    EXPECT_FALSE(window.cancelSpeakersBox()->isChecked());
    // The window's own choices go through the preferences.
    window.knobControlPopup()->pick(0);
    EXPECT_FALSE(preferences.knobTurn());
    window.cancelSpeakersBox()->setChecked(true);
    EXPECT_TRUE(AudioInput::cancelSpeakers());
    window.appearancePopup()->pick(1);
    EXPECT_TRUE(ui::isLightAppearance());
    // Read from the file, not from the window, to show that the picks were written as well as
    // applied.
    const app::StoredValues stored = app::loadStoredValues();
    EXPECT_EQ(stored.knobControl, "drag");
    EXPECT_EQ(stored.cancelSpeakers, "true");
    window.close();
}

}  // namespace settings_test
}  // namespace kelvo
