// The controller's kit of views: the window and the themed controls of this folder.
#pragma once

#include <QFont>
#include <QPointer>

#include <memory>

#include "app/control_kit.h"
#include "ui/controller_owner.h"
#include "ui/instrument_window.h"
#include "ui/menu_bar.h"

namespace kelvo::ui {

class Preferences;
class SettingsWindow;

// Captions and popups: the system's monospaced font, 11 points, regular.
QFont systemMonoFont();

class WidgetKit : public ControlKit {
public:
    // Without preferences knobs drag straight and there is no settings window.
    // The window's hints and tips take their times from `clock`.
    explicit WidgetKit(Preferences* preferences = nullptr, app::shell::Clock& clock = app::shell::steadyClock());
    ~WidgetKit() override;
    QWidget* makeWindow(KelvoController& controller) override;
    QWidget* root() override;
    MadeControl button(const std::string& title, int tag) override;
    MadeControl field(int tag, double size, int alignment, bool sendsAction) override;
    QWidget* label(const std::string& text) override;
    MadeControl popup(const std::vector<std::string>& items, int tag) override;
    MadeControl volumeSlider(double value, int tag) override;
    MadeScreen screen() override;
    QWidget* topKnob(int index) override;
    void buildMenus() override;
    void setScreenInkChecks(bool mono) override;
    void showSettingsWindow() override { showSettings(); }
    const MenuBarItems& menus() const { return menus_; }
    ControllerOwner* owner() const { return owner_.get(); }
    InstrumentWindow* window() const { return window_; }
    // The settings window, made on first use and kept.
    SettingsWindow* showSettings();

private:
    Preferences* preferences_;
    app::shell::Clock& clock_;
    QPointer<KelvoController> controller_;
    QPointer<InstrumentWindow> window_;
    std::unique_ptr<ControllerOwner> owner_;
    std::unique_ptr<SettingsWindow> settings_;
    MenuBarItems menus_;
};

}  // namespace kelvo::ui
