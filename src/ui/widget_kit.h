// The controller's kit of views: the window and the plain controls of this folder.
#pragma once

#include <QFont>
#include <QPointer>

#include "app/control_kit.h"
#include "ui/instrument_window.h"

namespace kelvo::ui {

// Captions and popups: the system's monospaced font, 11 points, regular.
QFont systemMonoFont();

class WidgetKit : public ControlKit {
public:
    QWidget* makeWindow(KelvoController& controller) override;
    QWidget* root() override;
    MadeControl button(const std::string& title, int tag) override;
    MadeControl field(int tag, double size, int alignment, bool sendsAction) override;
    QWidget* label(const std::string& text) override;
    MadeControl popup(const std::vector<std::string>& items, int tag) override;
    MadeControl volumeSlider(double value, int tag) override;

private:
    QPointer<KelvoController> controller_;
    QPointer<InstrumentWindow> window_;
};

}  // namespace kelvo::ui
