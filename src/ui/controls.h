// The themed controls the controller's factories make: the flat button every button-like control
// builds on, the value field, the popup and the master volume. Each reports to the controller by
// its tag.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/kelvo_controller.h"
#include "app/refresh.h"
#include "ui/control_owner.h"
#include "ui/level_slider.h"
#include "ui/theme.h"
#include "ui/tip.h"

namespace kelvo::ui {

// Fill levels of the flat controls: lit, pressed, inside an overlay, and the idle shade.
double buttonFillLevel(bool lit, bool pressed, bool overlay, double idleShade);

class InstrumentButton : public QAbstractButton, public app::TaggedControl {
public:
    InstrumentButton(const std::string& title, int tag, KelvoController* owner, QWidget* parent);
    void setLit(bool on) override;
    // A plain button has no failed look; the icon buttons draw one.
    void setFailed(bool) override {}
    void setTitle(const std::string& title) override;
    void setEnabled(bool on) override { QWidget::setEnabled(on); }
    bool enabled() const override { return isEnabled(); }
    std::string title() const override { return QAbstractButton::text().toStdString(); }
    // Our own tips, not the platform's tool tips.
    std::string tip() const override { return tipText(this).toStdString(); }
    void setTip(const std::string& tip) override { setTipText(this, QString::fromStdString(tip)); }
    void setAccessibleLabel(const std::string& label) override { setAccessibleName(QString::fromStdString(label)); }
    bool lit() const { return lit_; }
    void setInk(const std::optional<ThemeColour>& ink);
    const std::optional<ThemeColour>& ink() const { return ink_; }
    virtual double idleShade() const;
    double fillLevel() const;
    QColor titleColour() const;

    // What a button does not show: no text to type, no items, no value.
    std::string text() const override { return {}; }
    void setText(const std::string&) override {}
    bool editing() const override { return false; }
    void setValue(double) override {}
    std::vector<std::string> items() const override { return {}; }
    void setItems(const std::vector<std::string>&) override {}
    void select(int) override {}
    void setMarked(bool) override {}
    bool textField() const override { return false; }
    bool typed() const override { return true; }
    int selectedItem() const override { return -1; }
    double value() const override { return 0; }
    void setIconName(const std::string&) override {}
    std::string iconName() const override { return {}; }
    void setDetail(const std::string&, bool /*dim*/) override {}
    bool segment() const override { return false; }
    void setChevron(bool) override {}
    double pointerFromRight() const override { return -1; }
    void setAutomatic(bool) override {}
    double contentWidth(double) const override { return 0; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<KelvoController> owner_;
    int tag_;
    bool lit_ = false;
    std::optional<ThemeColour> ink_;
};

class InstrumentField : public QLineEdit, public app::TaggedControl {
public:
    InstrumentField(int tag, double size, int alignment, bool sendsAction, KelvoController* owner);
    std::string text() const override { return QLineEdit::text().toStdString(); }
    void setText(const std::string& text) override { QLineEdit::setText(QString::fromStdString(text)); }
    bool editing() const override { return hasFocus(); }
    void setEnabled(bool on) override;
    void setMarked(bool on) override;
    void setTip(const std::string& tip) override;
    std::string tip() const override { return tipText(this).toStdString(); }
    bool textField() const override { return true; }
    bool typed() const override { return isModified(); }
    bool enabled() const override { return isEnabled(); }
    bool marked() const { return marked_; }
    void setOverScrub(bool on);
    bool overScrub() const { return overScrub_; }
    bool hovered() const { return hovered_; }
    // The field's delegate questions (focus, the value separator).
    void setDelegate(FieldOwner* delegate) { delegate_ = delegate; }
    int tag() const { return tag_; }
    // A field that serves one row at a time (the parameter list's) moves by its tag; 0 serves none.
    void setTag(int tag);
    // The separator rule: typed commas become "." in fields that use it.
    static QString withSeparator(const QString& typed);

    // What a field does not show: no light, failed look, title, items or icon.
    void setLit(bool) override {}
    void setFailed(bool) override {}
    void setTitle(const std::string&) override {}
    void setValue(double) override {}
    std::vector<std::string> items() const override { return {}; }
    void setItems(const std::vector<std::string>&) override {}
    void select(int) override {}
    int selectedItem() const override { return -1; }
    double value() const override { return 0; }
    std::string title() const override { return {}; }
    void setIconName(const std::string&) override {}
    std::string iconName() const override { return {}; }
    void setAccessibleLabel(const std::string&) override {}
    void setDetail(const std::string&, bool /*dim*/) override {}
    bool segment() const override { return false; }
    void setChevron(bool) override {}
    double pointerFromRight() const override { return -1; }
    void setAutomatic(bool) override {}
    double contentWidth(double) const override { return 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placeText();
    bool usesSeparator() const;

    QPointer<KelvoController> owner_;
    OwnerRef<FieldOwner> delegate_;
    int tag_;
    bool marked_ = false;
    bool overScrub_ = false;
    bool hovered_ = false;
    Qt::Alignment aside_;
    std::optional<QFont> asideFont_;
};

// The caption beside a field: dragging it sideways scrubs the field's value through the owner.
class ScrubLabel : public QWidget {
public:
    ScrubLabel(const QString& text, std::int64_t fieldTag, CaptionOwner* owner, QWidget* parent = nullptr);
    bool targetEnabled() const;
    bool scrubbing() const { return scrubbing_; }
    bool cancelled() const { return cancelled_; }
    // The controller's cancel of a running scrub (Escape).
    void cancelScrub();
    const QString& text() const { return text_; }
    void setText(const QString& text);
    // While the field is enabled: 0 dim, 1 full ink (the current knob), 2 warm (the lit Macro moves it).
    int ink() const { return ink_; }
    void setInk(int ink);
    static bool knobFieldTag(std::int64_t tag);
    // The caption's text in its font, as a label of the same text would ask.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void release(QMouseEvent* event, int clicks);

    QString text_;
    std::int64_t fieldTag_;
    OwnerRef<CaptionOwner> owner_;
    bool scrubbing_ = false;
    bool cancelled_ = false;
    double dragStart_ = 0;
    int clicks_ = 1;
    int ink_ = 0;
};

// A pop-up button: shows its chosen item (or a closed title) and offers the others in a menu.
class InstrumentPopup : public QAbstractButton, public app::TaggedControl {
public:
    InstrumentPopup(const std::vector<std::string>& items, int tag, KelvoController* owner, QWidget* parent);
    std::vector<std::string> items() const override { return items_; }
    void setItems(const std::vector<std::string>& items) override;
    void select(int index) override;
    int selected() const { return selected_; }
    int selectedItem() const override { return selected_; }
    void setLit(bool on) override { lit_ = on; }
    void setFailed(bool) override {}
    bool lit() const { return lit_; }
    void setAutomatic(bool on) override;
    bool automatic() const { return automatic_; }
    void setClosedTitle(const QString& title);
    // A pull-down: its closed title is its title and a click reports the action of its tag, whose
    // owner pops up the menu.
    void setPullDown(bool on) { pullDown_ = on; }
    std::string title() const override { return closedTitle_.toStdString(); }
    void setTitle(const std::string& title) override { setClosedTitle(QString::fromStdString(title)); }
    void setEnabled(bool on) override { QWidget::setEnabled(on); }
    bool enabled() const override { return isEnabled(); }
    std::string tip() const override { return tipText(this).toStdString(); }
    void setTip(const std::string& tip) override { setTipText(this, QString::fromStdString(tip)); }
    void setAccessibleLabel(const std::string& label) override { setAccessibleName(QString::fromStdString(label)); }
    void setShortTitles(const QMap<QString, QString>& titles) { shortTitles_ = titles; }
    QString shownTitle() const;
    // Picks an item as its menu does: selects it and reports the choice.
    void pick(int index);
    // Called with the chosen item, besides the controller's action of the tag.
    void setOnChosen(std::function<void(int)> chosen) { chosen_ = std::move(chosen); }
    // The short form of a title that does not fit the width less the chevron's room.
    static QString title(const QString& title, const QMap<QString, QString>& shortTitles, const QFont& font,
                         double width);

    // What a popup does not show: no text to type, no value, no icon.
    std::string text() const override { return {}; }
    void setText(const std::string&) override {}
    bool editing() const override { return false; }
    void setValue(double) override {}
    void setMarked(bool) override {}
    bool textField() const override { return false; }
    bool typed() const override { return true; }
    double value() const override { return 0; }
    void setIconName(const std::string&) override {}
    std::string iconName() const override { return {}; }
    void setDetail(const std::string&, bool /*dim*/) override {}
    bool segment() const override { return false; }
    void setChevron(bool) override {}
    double pointerFromRight() const override { return -1; }
    double contentWidth(double) const override { return 0; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void choose();

    QPointer<KelvoController> owner_;
    int tag_;
    std::vector<std::string> items_;
    int selected_ = 0;
    bool lit_ = false;
    bool automatic_ = false, pullDown_ = false;
    QString closedTitle_;
    QMap<QString, QString> shortTitles_;
    std::function<void(int)> chosen_;
};

}  // namespace kelvo::ui
