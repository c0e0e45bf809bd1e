/*
 * Gives Qt accessibility elements for themed buttons, record controls, scrub cells and Draft
 * surfaces. elementFor chooses the element by the object's dynamic type and returns null for other
 * objects, which lets Qt go on to the factories installed earlier. The elements keep no copy of a
 * control's state: text and doAction ask the widget at each question, directly or through captured
 * functions. The plain controls' factory has to be installed before this one, because the order
 * decides which factory answers for a button.
 */
#include "ui/accessible_widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <functional>

#include "ui/accessible_controls.h"
#include "ui/draft_controls.h"
#include "ui/icon_button.h"
#include "ui/record_buttons.h"
#include "ui/step_keys.h"

namespace kelvo::ui {
namespace {

// A widget read through three functions; the press is the one action.
class ReadElement : public QAccessibleWidget {
public:
    // Each function may be null and is tested before use: without a label or value the widget's
    // own text answers, and without a press no action is offered.
    ReadElement(QWidget* w, QAccessible::Role role, std::function<QString()> label, std::function<QString()> value,
                std::function<void()> press)
        : QAccessibleWidget(w, role), label_(std::move(label)), value_(std::move(value)), press_(std::move(press)) {}

    QString text(QAccessible::Text t) const override {
        // An accessible name set on the widget wins over the label function.
        if (t == QAccessible::Name && label_ && widget()->accessibleName().isEmpty()) return label_();
        if (t == QAccessible::Value && value_) return value_();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return press_ ? QStringList{pressAction()} : QStringList{}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && press_) press_();
    }

private:
    std::function<QString()> label_, value_;
    std::function<void()> press_;
};

// Increase and decrease are handed to the cell itself, so the size of a step and its effect are
// decided there.
class ScrubElement : public QAccessibleWidget {
public:
    explicit ScrubElement(DraftScrub* cell) : QAccessibleWidget(cell, QAccessible::Slider) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return cell()->accessibilityLabel();
        if (t == QAccessible::Value) return cell()->accessibilityValue();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    void doAction(const QString& name) override {
        if (name == increaseAction()) cell()->accessibilityIncrement();
        else if (name == decreaseAction()) cell()->accessibilityDecrement();
    }

private:
    DraftScrub* cell() const { return static_cast<DraftScrub*>(widget()); }
};

// Any themed button. Qt asks for a button's element while the base class is still being built
// (its title and tip send accessibility events), and keeps that element: the kind of button is
// therefore read on every question, never at creation.
class ButtonElement : public QAccessibleWidget {
public:
    explicit ButtonElement(InstrumentButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        InstrumentButton* b = button();
        if (t == QAccessible::Name && b->accessibleName().isEmpty()) {
            // These three kinds supply their own label; other buttons are named by their Qt button
            // text below.
            if (auto* icon = dynamic_cast<IconButton*>(b)) return icon->accessibilityLabel();
            if (auto* roll = dynamic_cast<RollButton*>(b)) return roll->accessibilityLabel();
            if (auto* sound = dynamic_cast<SoundButton*>(b)) return sound->accessibilityLabel();
            return b->QAbstractButton::text();
        }
        if (t == QAccessible::Value) {
            // These kinds describe more than lit or unlit, so they are asked first; the rest
            // report 1 or 0.
            if (auto* key = dynamic_cast<StepButton*>(b)) return key->accessibilityValue();
            if (auto* tab = dynamic_cast<DraftButton*>(b)) return tab->accessibilityValue();
            if (auto* toggle = dynamic_cast<NoteToggle*>(b)) return toggle->accessibilityValue();
            return b->lit() ? "1" : "0";
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name != pressAction()) return;
        InstrumentButton* b = button();
        // A step key has a press of its own in place of a click. For other buttons sound is null
        // and the condition lets the click through; only a SoundButton that is plain ignores the
        // press.
        if (auto* key = dynamic_cast<StepButton*>(b)) {
            key->accessibilityPress();
        } else if (auto* sound = dynamic_cast<SoundButton*>(b); !sound || !sound->plain()) {
            b->click();
        }
    }

private:
    // The cast holds because the constructor accepts nothing but an InstrumentButton.
    InstrumentButton* button() const { return static_cast<InstrumentButton*>(widget()); }
};

QAccessibleInterface* elementFor(const QString&, QObject* object) {
    // The views are plain QWidgets without meta-objects of their own, hence dynamic_cast.
    if (auto* b = dynamic_cast<InstrumentButton*>(object)) return new ButtonElement(b);
    if (auto* r = dynamic_cast<RecordButton*>(object))
        return new ReadElement(
            r, QAccessible::Button, [r] { return r->title(); }, [r] { return r->accessibilityValue(); },
            [r] { r->accessibilityPress(); });
    if (auto* cell = dynamic_cast<DraftScrub*>(object)) return new ScrubElement(cell);
    // The surface passes neither value nor press, so it has a name but no action.
    if (auto* surface = dynamic_cast<DraftSurface*>(object))
        return new ReadElement(
            surface, QAccessible::Grouping, [surface] { return surface->name(); }, nullptr, nullptr);
    return nullptr;
}

}  // namespace

void installAccessibleWidgets() {
    // If installAccessibleControls has already run, its own flag makes the call below do nothing,
    // and this factory still comes after it.
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Qt asks the factory installed last first.
    installAccessibleControls();
    QAccessible::installFactory(elementFor);
}

}  // namespace kelvo::ui
