// The row of sixteen step keys of the instrument face and the Draft panel's roll button.
// Main thread only.
#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <string>

#include "ui/controls.h"
#include "ui/step_key_model.h"
#include "ui/widget_owner.h"

namespace kelvo::ui {

// One key of the row, tagged 1100 to 1115: it holds its Step of the visible bar for editing while
// pressed and redraws only when what it shows changed.
class StepButton : public InstrumentButton {
public:
    StepButton(int tag, WidgetOwner* owner, QWidget* parent);
    void setOwner(WidgetOwner* owner) { owner_ = owner; }
    int tag() const { return tag_; }
    // The Step of the open Pattern this key edits now.
    int step() const;
    StepKeyShown shown() const;
    std::int64_t shownKey() const { return ui::shownKey(shown()); }
    // Redraws when the shown key differs from the one last drawn.
    void refreshKey();
    // A redraw whatever the shown key.
    void redraw();
    QString accessibilityValue() const;
    // Sends the owner the key's action; answers yes.
    bool accessibilityPress();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPointer<WidgetOwner> owner_;
    int tag_;
    StepKeyRedraw redraw_;
    bool holding_ = false;
};

// The tip every step key carries.
QString stepKeyTip();

// A button that draws an icon before its title, centred together.
class RollButton : public InstrumentButton {
public:
    RollButton(const std::string& iconKey, const std::string& title, int tag, KelvoController* owner, QWidget* parent);
    void setIconKey(const std::string& key);
    const std::string& iconKey() const { return iconKey_; }
    QString accessibilityLabel() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string iconKey_;
};

}  // namespace kelvo::ui
