// The user's settings: how a drag turns a knob, whether the microphone cancels our own playback,
// and the appearance, with the small window that edits them.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/stored_settings.h"
#include "ui/controls.h"

namespace kelvo::ui {

// The appearance in force: the choice, and the desktop's scheme while the choice follows it.
class Appearance {
public:
    explicit Appearance(bool backgroundQA);
    ~Appearance();
    // The choice 0 dark, 1 light, 2 system: KELVO_APPEARANCE first, then the stored one.
    int choice() const;
    // Sets the process's appearance; following the desktop starts the first time it is asked for.
    void apply(int choice);
    bool light() const { return isLightAppearance(); }
    // Redraws every window in the appearance now shown, then tells the listener (the screen).
    void changed();
    void setOnChanged(std::function<void()> listener) { onChanged_ = std::move(listener); }
    // For tests and the portal: the desktop's scheme as if it had just switched.
    void desktopSwitched(app::DesktopScheme scheme);

private:
    bool backgroundQA_;
    int applied_ = 0;
    app::DesktopScheme desktop_ = app::DesktopScheme::unknown;
    std::unique_ptr<app::DesktopSchemeWatch> watch_;
    std::function<void()> onChanged_;
};

// The settings the views read, and the window's actions.
class Preferences {
public:
    Preferences(bool backgroundQA, Appearance& appearance);
    bool knobTurn() const { return knobTurn_; }
    bool backgroundQA() const { return backgroundQA_; }
    void setKnobControl(int item);
    void setCancelSpeakers(bool on);
    void setAppearanceChoice(int item);
    Appearance& appearance() { return appearance_; }

private:
    bool backgroundQA_;
    bool knobTurn_ = false;
    Appearance& appearance_;
};

// A themed check box: a small rounded box with a tick, and its title.
class CheckBox : public QAbstractButton {
public:
    CheckBox(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

class SettingsWindow : public QWidget {
public:
    explicit SettingsWindow(Preferences& preferences);
    // Sets the controls from the settings; outside a background QA run, centres the window and
    // brings it to the front.
    void showSettings();
    InstrumentPopup* knobControlPopup() const { return knobPopup_; }
    CheckBox* cancelSpeakersBox() const { return cancelBox_; }
    InstrumentPopup* appearancePopup() const { return appearancePopup_; }

protected:
    void paintEvent(QPaintEvent*) override;
    // Escape and Ctrl+W close the window, as its close button does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    Preferences& preferences_;
    InstrumentPopup* knobPopup_;
    CheckBox* cancelBox_;
    InstrumentPopup* appearancePopup_;
};

}  // namespace kelvo::ui
