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
    ReadElement(QWidget* w, QAccessible::Role role, std::function<QString()> label, std::function<QString()> value,
                std::function<void()> press)
        : QAccessibleWidget(w, role), label_(std::move(label)), value_(std::move(value)), press_(std::move(press)) {}

    QString text(QAccessible::Text t) const override {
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

QString litValue(const InstrumentButton* b) { return b->lit() ? "1" : "0"; }

QAccessibleInterface* elementFor(const QString&, QObject* object) {
    // The views are plain QWidgets without meta-objects of their own, hence dynamic_cast.
    if (auto* b = dynamic_cast<IconButton*>(object))
        return new ReadElement(
            b, QAccessible::Button, [b] { return b->accessibilityLabel(); }, [b] { return litValue(b); },
            [b] { b->click(); });
    if (auto* k = dynamic_cast<StepButton*>(object))
        return new ReadElement(
            k, QAccessible::Button, [k] { return k->QAbstractButton::text(); }, [k] { return k->accessibilityValue(); },
            [k] { k->accessibilityPress(); });
    if (auto* r = dynamic_cast<RollButton*>(object))
        return new ReadElement(
            r, QAccessible::Button, [r] { return r->accessibilityLabel(); }, [r] { return litValue(r); },
            [r] { r->click(); });
    if (auto* d = dynamic_cast<DraftButton*>(object))
        return new ReadElement(
            d, QAccessible::Button, [d] { return d->QAbstractButton::text(); }, [d] { return d->accessibilityValue(); },
            [d] { d->click(); });
    if (auto* t = dynamic_cast<NoteToggle*>(object))
        return new ReadElement(
            t, QAccessible::Button, [t] { return t->QAbstractButton::text(); }, [t] { return t->accessibilityValue(); },
            [t] { t->click(); });
    if (auto* s = dynamic_cast<SoundButton*>(object))
        return new ReadElement(
            s, QAccessible::Button, [s] { return s->accessibilityLabel(); }, [s] { return litValue(s); },
            [s] {
                if (!s->plain()) s->click();
            });
    if (auto* r = dynamic_cast<RecordButton*>(object))
        return new ReadElement(
            r, QAccessible::Button, [r] { return r->title(); }, [r] { return r->accessibilityValue(); },
            [r] { r->accessibilityPress(); });
    if (auto* cell = dynamic_cast<DraftScrub*>(object)) return new ScrubElement(cell);
    if (auto* surface = dynamic_cast<DraftSurface*>(object))
        return new ReadElement(
            surface, QAccessible::Grouping, [surface] { return surface->name(); }, nullptr, nullptr);
    return nullptr;
}

}  // namespace

void installAccessibleWidgets() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Qt asks the factories installed last first.
    installAccessibleControls();
    QAccessible::installFactory(elementFor);
}

}  // namespace kelvo::ui
