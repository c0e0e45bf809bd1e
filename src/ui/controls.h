// The plain controls the controller's factories make: custom-drawn buttons, popups and the
// master level, and single-line fields. Each reports to the controller by its tag.
#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "app/kelvo_controller.h"
#include "app/refresh.h"

namespace kelvo::ui {

class InstrumentButton : public QAbstractButton, public app::TaggedControl {
public:
    InstrumentButton(const std::string& title, int tag, KelvoController* owner, QWidget* parent);
    void setLit(bool on) override;
    void setTitle(const std::string& title) override;
    void setEnabled(bool on) override { QWidget::setEnabled(on); }
    bool enabled() const override { return isEnabled(); }
    std::string title() const override { return QAbstractButton::text().toStdString(); }
    std::string tip() const override { return toolTip().toStdString(); }
    void setTip(const std::string& tip) override { setToolTip(QString::fromStdString(tip)); }
    bool lit() const { return lit_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<KelvoController> owner_;
    int tag_;
    bool lit_ = false;
};

class InstrumentField : public QLineEdit, public app::TaggedControl {
public:
    InstrumentField(int tag, double size, int alignment, bool sendsAction, KelvoController* owner);
    std::string text() const override { return QLineEdit::text().toStdString(); }
    void setText(const std::string& text) override { QLineEdit::setText(QString::fromStdString(text)); }
    bool editing() const override { return hasFocus(); }
    void setEnabled(bool on) override { QWidget::setEnabled(on); }
    void setMarked(bool on) override;
    void setTip(const std::string& tip) override { setToolTip(QString::fromStdString(tip)); }
    std::string tip() const override { return toolTip().toStdString(); }
    bool textField() const override { return true; }
    bool typed() const override { return isModified(); }
    bool enabled() const override { return isEnabled(); }
    bool marked() const { return marked_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<KelvoController> owner_;
    bool marked_ = false;
};

// A pop-up button: shows its chosen item and offers the others in a menu.
class InstrumentPopup : public QAbstractButton, public app::TaggedControl {
public:
    InstrumentPopup(const std::vector<std::string>& items, int tag, KelvoController* owner, QWidget* parent);
    std::vector<std::string> items() const override { return items_; }
    void setItems(const std::vector<std::string>& items) override;
    void select(int index) override;
    int selected() const { return selected_; }
    int selectedItem() const override { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void choose();

    QPointer<KelvoController> owner_;
    int tag_;
    std::vector<std::string> items_;
    int selected_ = 0;
};

class VolumeSlider : public QWidget, public app::TaggedControl {
public:
    VolumeSlider(double value, QWidget* parent);
    void setValue(double value) override;
    double value() const override { return value_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double value_;
};

}  // namespace kelvo::ui
