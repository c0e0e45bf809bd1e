#include "ui/widget_kit.h"

#include <QAction>
#include <QLabel>

#include "ui/controls.h"
#include "ui/pin_control.h"
#include "ui/screen_view.h"
#include "ui/settings_window.h"
#include "ui/theme.h"

namespace kelvo::ui {

QFont systemMonoFont() { return monoFont(11); }

WidgetKit::WidgetKit(Preferences* preferences, app::shell::Clock& clock) : preferences_(preferences), clock_(clock) {}

WidgetKit::~WidgetKit() = default;

QWidget* WidgetKit::makeWindow(KelvoController& controller) {
    controller_ = &controller;
    owner_ = std::make_unique<ControllerOwner>(controller, preferences_);
    window_ = new InstrumentWindow(controller, clock_);
    return window_;
}

QWidget* WidgetKit::root() { return window_ ? window_->root() : nullptr; }

MadeControl WidgetKit::button(const std::string& title, int tag) {
    auto* made = new InstrumentButton(title, tag, controller_, root());
    made->resize(0, 0);
    return {made, made};
}

MadeControl WidgetKit::field(int tag, double size, int alignment, bool sendsAction) {
    auto* made = new InstrumentField(tag, size, alignment, sendsAction, controller_);
    made->setDelegate(owner_.get());
    made->resize(0, 0);
    return {made, made};
}

namespace {

// A caption that takes its colour from the theme each time it paints.
class ThemedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, dimInkColour().now());
        if (palette != this->palette()) setPalette(palette);
        QLabel::paintEvent(event);
    }
};

}  // namespace

QWidget* WidgetKit::label(const std::string& text) {
    auto* made = new ThemedLabel(QString::fromStdString(text), root());
    made->setFont(systemMonoFont());
    made->resize(0, 0);
    return made;
}

MadeControl WidgetKit::popup(const std::vector<std::string>& items, int tag) {
    auto* made = new InstrumentPopup(items, tag, controller_, root());
    made->resize(0, 0);
    return {made, made};
}

MadeControl WidgetKit::volumeSlider(double value, int tag) {
    auto* made = new VolumeSlider(value, tag, owner_.get(), root());
    made->resize(0, 0);
    return {made, made};
}

MadeScreen WidgetKit::screen() {
    // The screen's grips belong to the sound side; until it answers, presses are declined.
    auto* made = new InstrumentScreen(nullptr, root());
    made->resize(0, 0);
    return {made, made};
}

QWidget* WidgetKit::topKnob(int index) {
    auto* made = new PinControl(root());
    made->setIndex(index);
    made->setOwner(owner_.get());
    made->resize(0, 0);
    return made;
}

void WidgetKit::buildMenus() {
    if (!window_ || !controller_) return;
    menus_ = buildMenuBar(*window_->menuBar(), *controller_, [this] { showSettings(); });
}

void WidgetKit::setScreenInkChecks(bool mono) {
    if (menus_.colour) menus_.colour->setChecked(!mono);
    if (menus_.mono) menus_.mono->setChecked(mono);
}

SettingsWindow* WidgetKit::showSettings() {
    if (!preferences_) return nullptr;
    if (!settings_) settings_ = std::make_unique<SettingsWindow>(*preferences_);
    settings_->showSettings();
    return settings_.get();
}

}  // namespace kelvo::ui
