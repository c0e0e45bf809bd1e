/*
 * Exposes a parameter row to assistive clients as a group whose children are separate elements for
 * its drawn parts. elementFor wraps a ParamRow in a RowElement, which registers its PartElement
 * children with Qt's accessibility cache when they are first asked for and keeps their ids. A part
 * reads its name, value and rectangle live from the row, and an action on it either steps the row
 * or goes to the row's list owner. The row element rebuilds its children once the row's
 * partsGeneration has changed, and deletes them when it is itself destroyed.
 */
#include "ui/parameter_row_access.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <memory>
#include <vector>

#include "ui/parameter_row.h"
#include "ui/tip.h"

namespace kelvo::ui {
namespace {

class RowElement;

// One part of a row; the row may go while an assistive client still holds the part.
class PartElement : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PartElement(ParamRow* row, int part) : row_(row), part_(part) {}

    bool isValid() const override { return row_ != nullptr; }
    // A part has no QObject of its own, so clients reach it through the id it gets when parts()
    // registers it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return row_ ? row_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return row_ ? QAccessible::queryAccessibleInterface(row_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QAccessible::Role role() const override {
        switch (part_) {
            case ParamRow::Chain:
            case ParamRow::Blocker: return QAccessible::Button;
            case ParamRow::Line: return QAccessible::Slider;
            case ParamRow::ValueBox: return QAccessible::EditableText;
            default: return QAccessible::CheckBox;
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        // A part whose row has gone reports itself invalid, in step with isValid; the pin is the
        // one part that carries a checked state.
        if (!row_) s.invalid = true;
        else if (part_ == ParamRow::Pin) s.checkable = true, s.checked = row_->pinned();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (!row_) return {};
        switch (t) {
            case QAccessible::Name: return label();
            case QAccessible::Value: return value();
            case QAccessible::Help: return plainTipText(row_->tipOf(part_));
            default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!row_) return {};
        // partRect is in the row's own coordinates and may hold fractions, so it is widened to
        // whole pixels: 10.4 to 20.2 becomes 10 to 21. Only the corner is mapped, as the size
        // stays the same.
        const QRect local = row_->partRect(part_).toAlignedRect();
        return QRect(row_->mapToGlobal(local.topLeft()), local.size());
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast to the action base has to happen before the pointer becomes void*. With two
        // base classes their addresses differ, and Qt would call through the wrong one.
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        if (part_ == ParamRow::Line) return {increaseAction(), decreaseAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override { perform(name); }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Whether the action was handled.
    bool perform(const QString& name) {
        if (!row_) return false;
        if (part_ == ParamRow::Line) {
            if (name == increaseAction()) return row_->increment();
            if (name == decreaseAction()) return row_->decrement();
            return false;
        }
        if (name != pressAction()) return false;
        ParamListOwner* owner = row_->listOwner();
        if (!owner) return false;
        // From here on the action counts as handled even if the part had nothing to do, such as a
        // chain press without macros or a value box on a disabled row.
        switch (part_) {
            case ParamRow::Chain:
                if (row_->macros()) owner->listShowMacro(row_->macros());
                break;
            case ParamRow::Blocker:
                if (!row_->because().isEmpty()) owner->listShowBlocker(row_->because());
                break;
            case ParamRow::ValueBox:
                if (row_->enabled()) owner->focusField(row_->fieldCode());
                break;
            default: owner->listTogglePin(row_->row()); break;
        }
        return true;
    }
    int part() const { return part_; }

private:
    QString label() const {
        switch (part_) {
            case ParamRow::Chain:
                return row_->listOwner() ? row_->listOwner()->listChainText(row_->macros()) : QString();
            case ParamRow::Blocker:
                // The padlock part stays registered until the next parts() call, so the block text
                // may be gone by now; the label then has an empty name in it.
                return QStringLiteral("Blocked by %1, show it").arg(row_->blockText().value_or(QString()));
            case ParamRow::Pin: return QStringLiteral("Pin %1").arg(row_->caption());
            default: return row_->caption();
        }
    }
    QString value() const {
        switch (part_) {
            case ParamRow::Line: return row_->reading();
            case ParamRow::ValueBox: return row_->valueText().value_or(QString());
            case ParamRow::Pin: return QString::number(row_->pinned() ? 1 : 0);
            default: return {};
        }
    }

    // Turns null by itself when the row is destroyed. The public methods that read the row test it
    // first, and label and value rely on text having done so.
    QPointer<ParamRow> row_;
    int part_;
};

// The row: a group of its parts, built on first request and kept while the chain mark and the
// padlock stay as they are.
class RowElement : public QAccessibleWidget {
public:
    explicit RowElement(ParamRow* row) : QAccessibleWidget(row, QAccessible::Grouping) {}
    // The parts live in the accessibility cache, not in Qt's object tree, so nothing else here
    // would delete them with the row element.
    ~RowElement() override { drop(); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return row()->caption();
        // The group reports no value of its own, since the line and value box parts carry it.
        if (t == QAccessible::Value) return {};
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return int(parts().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto& list = parts();
        return index >= 0 && std::size_t(index) < list.size()
                   ? QAccessible::accessibleInterface(list[std::size_t(index)])
                   : nullptr;
    }
    // Comparing pointers works because the cache gives the same interface for an id until drop
    // deletes it.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto& list = parts();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (QAccessible::accessibleInterface(list[i]) == child) return int(i);
        return -1;
    }
    QStringList actionNames() const override { return {}; }

private:
    // The static cast holds because elementFor builds this class only from a ParamRow.
    ParamRow* row() const { return static_cast<ParamRow*>(widget()); }
    // Returns the child ids, building them on the first call or after the generation has changed.
    // Line, ValueBox and Pin keep the indices 0, 1 and 2. With macros and a block text, Chain is 3
    // and Blocker 4; without macros, Blocker is 3. Any query may cause a rebuild, after which part
    // pointers handed out earlier are no longer valid.
    const std::vector<QAccessible::Id>& parts() const {
        if (built_ && generation_ == row()->partsGeneration()) return ids_;
        drop();
        std::vector<int> which{ParamRow::Line, ParamRow::ValueBox, ParamRow::Pin};
        if (row()->macros()) which.push_back(ParamRow::Chain);
        if (row()->blockText()) which.push_back(ParamRow::Blocker);
        for (int part : which) ids_.push_back(QAccessible::registerAccessibleInterface(new PartElement(row(), part)));
        built_ = true;
        generation_ = row()->partsGeneration();
        return ids_;
    }
    void drop() const {
        for (QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
        ids_.clear();
        built_ = false;
    }

    // Mutable because Qt's queries are const, while the first of them has to build the list.
    mutable std::vector<QAccessible::Id> ids_;
    mutable bool built_ = false;
    mutable int generation_ = -1;
};

// Goes by the object's C++ type and ignores the class name Qt passes. Null for other objects lets
// Qt go on to its other factories.
QAccessibleInterface* elementFor(const QString&, QObject* object) {
    if (auto* row = dynamic_cast<ParamRow*>(object)) return new RowElement(row);
    return nullptr;
}

}  // namespace

// Qt asks the most recently installed factory first, so the precedence over the knobs' factory
// needs this call to come after that one is installed.
void installParamRowAccess() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(elementFor);
}

}  // namespace kelvo::ui
