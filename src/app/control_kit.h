// How the controller makes its window and controls without knowing the view classes: the views'
// folder lies above this one and hands the controller a kit.
#pragma once

#include <string>
#include <vector>

#include "app/refresh.h"
#include "app/screen_presenter.h"

class QWidget;

namespace kelvo {

class KelvoController;

struct MadeScreen {
    QWidget* widget = nullptr;
    app::ScreenSurface* surface = nullptr;
};

struct MadeControl {
    QWidget* widget = nullptr;
    app::TaggedControl* control = nullptr;
};

class ControlKit {
public:
    virtual ~ControlKit() = default;
    // The main window; it sends close requests and Ctrl+Q to the controller's quit path.
    virtual QWidget* makeWindow(KelvoController& controller) = 0;
    // The window's root view, where every control is added.
    virtual QWidget* root() = 0;
    virtual MadeControl button(const std::string& title, int tag) = 0;
    // Neither added to a view nor registered; with `sendsAction` it reports through `action`
    // when editing ends. Alignment 0 left, 1 centred, 2 right.
    virtual MadeControl field(int tag, double size, int alignment, bool sendsAction) = 0;
    virtual QWidget* label(const std::string& text) = 0;
    virtual MadeControl popup(const std::vector<std::string>& items, int tag) = 0;
    virtual MadeControl volumeSlider(double value, int tag) = 0;
    // The instrument screen on the root view; none in a kit without one.
    virtual MadeScreen screen() { return {}; }
    // One of the four top knobs beside the screen, on the root view, turned for the controller.
    virtual QWidget* topKnob(int) { return nullptr; }
    // The window's menu bar, built once.
    virtual void buildMenus() {}
    // Keeps the screen-colour check marks in step with the ink.
    virtual void setScreenInkChecks(bool) {}
    // The settings window.
    virtual void showSettingsWindow() {}
};

}  // namespace kelvo
