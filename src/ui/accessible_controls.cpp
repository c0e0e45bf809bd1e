#include "ui/accessible_controls.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/controls.h"
#include "ui/knob.h"
#include "ui/level_slider.h"
#include "ui/pin_control.h"

namespace kelvo::ui {
namespace {

// Label the caption, value the reading; a disabled knob's actions do nothing (the knob's own
// increment and decrement check).
class KnobElement : public QAccessibleWidget {
public:
    explicit KnobElement(Knob* knob) : QAccessibleWidget(knob, QAccessible::Slider) {}

    // A pin control with options is a pop-up button; its steps walk the options.
    QAccessible::Role role() const override {
        const auto* pin = dynamic_cast<const PinControl*>(knob());
        return pin && !pin->options().isEmpty() ? QAccessible::ButtonMenu : QAccessible::Slider;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return knob()->caption();
        if (t == QAccessible::Value) return knob()->reading();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override {
        if (name == increaseAction()) knob()->increment();
        else if (name == decreaseAction()) knob()->decrement();
    }

private:
    Knob* knob() const { return static_cast<Knob*>(widget()); }
};

// The value is the level as a number; a new value, like each step, is one edit.
class FaderElement : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit FaderElement(LevelSlider* fader) : QAccessibleWidget(fader, QAccessible::Slider) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString::number(fader()->level());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override {
        if (name == increaseAction()) fader()->increment();
        else if (name == decreaseAction()) fader()->decrement();
    }

    QVariant currentValue() const override { return fader()->level(); }
    void setCurrentValue(const QVariant& value) override {
        bool number = false;
        const double level = value.toDouble(&number);
        if (number) fader()->setAccessibleLevel(level);
    }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0.025; }

private:
    LevelSlider* fader() const { return static_cast<LevelSlider*>(widget()); }
};

// A button as the platform gives it, valued by its lit state as a number (1 lit, 0 not).
class ButtonElement : public QAccessibleWidget {
public:
    explicit ButtonElement(InstrumentButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        const auto* button = static_cast<const InstrumentButton*>(widget());
        if (t == QAccessible::Name && button->accessibleName().isEmpty()) return button->QAbstractButton::text();
        if (t == QAccessible::Value) return button->lit() ? "1" : "0";
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<InstrumentButton*>(widget())->click();
    }
};

QAccessibleInterface* elementFor(const QString&, QObject* object) {
    // The controls are plain QWidgets without meta-objects of their own, hence dynamic_cast.
    if (auto* knob = dynamic_cast<Knob*>(object)) return new KnobElement(knob);
    if (auto* fader = dynamic_cast<LevelSlider*>(object)) return new FaderElement(fader);
    if (auto* button = dynamic_cast<InstrumentButton*>(object)) return new ButtonElement(button);
    return nullptr;
}

}  // namespace

void installAccessibleControls() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(elementFor);
}

}  // namespace kelvo::ui
