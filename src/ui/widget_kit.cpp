#include "ui/widget_kit.h"

#include <QFontDatabase>
#include <QLabel>

#include "ui/controls.h"

namespace kelvo::ui {

QFont systemMonoFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(11);
    font.setWeight(QFont::Normal);
    return font;
}

QWidget* WidgetKit::makeWindow(KelvoController& controller) {
    controller_ = &controller;
    window_ = new InstrumentWindow(controller);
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
    made->resize(0, 0);
    return {made, made};
}

QWidget* WidgetKit::label(const std::string& text) {
    auto* made = new QLabel(QString::fromStdString(text), root());
    made->setFont(systemMonoFont());
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, QColor(150, 150, 144));
    made->setPalette(palette);
    made->resize(0, 0);
    return made;
}

MadeControl WidgetKit::popup(const std::vector<std::string>& items, int tag) {
    auto* made = new InstrumentPopup(items, tag, controller_, root());
    made->resize(0, 0);
    return {made, made};
}

MadeControl WidgetKit::volumeSlider(double value, int) {
    auto* made = new VolumeSlider(value, root());
    made->resize(0, 0);
    return {made, made};
}

}  // namespace kelvo::ui
