/*
 * A step key takes a snapshot of its state from the owner and packs it into a shown key, and
 * refreshKey asks for a repaint only if that key differs from the last one painted. paintEvent
 * records the key it draws, which closes the loop for the next refreshKey. A left press opens the
 * Step at the owner and the release closes it, so the two must stay paired. The roll button paints
 * its own surface and centres icon and title through rollButtonLayout.
 */
#include "ui/step_keys.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "ui/icon_button_model.h"
#include "ui/icon_drawing.h"
#include "ui/text_helpers.h"
#include "ui/tip.h"

namespace kelvo::ui {

QString stepKeyTip() { return "Step\nHold it and play notes to add or remove them.\nA click latches it for editing."; }

StepButton::StepButton(int tag, WidgetOwner* owner, QWidget* parent)
    : InstrumentButton(stepKeyLabel(tag - firstStepKeyTag), tag, nullptr, parent), owner_(owner), tag_(tag) {
    setFont(monoFont(12));
    setTipText(this, stepKeyTip());
}

int StepButton::step() const { return stepKeyStep(tag_, owner_ ? owner_->visibleBar() : 0); }

// With no owner the Step counts from bar 0 and the held, notes and playing fields keep their
// defaults, so the key paints without notes.
StepKeyShown StepButton::shown() const {
    StepKeyShown s;
    s.step = step();
    if (owner_) {
        s.heldOrTarget = owner_->stepHeld(s.step);
        s.notes = soundingNotes(owner_->stepAt(s.step));
        s.playingHere = owner_->playsStep(s.step);
    }
    s.lit = lit();
    s.focused = hasFocus();
    return s;
}

void StepButton::refreshKey() {
    if (redraw_.refresh(shownKey())) update();
}

void StepButton::redraw() {
    // The 0 this stores equals no shown key, so until the paint arrives each refreshKey asks for a
    // redraw too.
    redraw_.invalidate();
    update();
}

QString StepButton::accessibilityValue() const { return QString::fromStdString(stepKeyAccessibilityValue(shown())); }

bool StepButton::accessibilityPress() {
    if (owner_) owner_->action(tag_);
    return true;
}

void StepButton::paintEvent(QPaintEvent*) {
    const StepKeyShown s = shown();
    // Records the same snapshot that is drawn below; asking again later could record a state that
    // was never painted. The ui:: is needed because the member shownKey hides the free function.
    redraw_.drawn(ui::shownKey(s));
    const StepKeyLook look = stepKeyLook(s);
    const double w = width(), h = height();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceGray(look.background, 1).now());
    p.drawRoundedRect(QRectF(0, 0, w, h), 6, 6);
    if (look.frameWidth > 0) {
        p.setPen(QPen(inkColour().now(), look.frameWidth));
        p.setBrush(Qt::NoBrush);
        // Inset by 1 so the stroke stays inside the widget: a 1.5 wide pen reaches 0.75 to each
        // side, from 0.25 to 1.75.
        p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 5, 5);
    }
    drawTextInRect(p, QString::fromStdString(stepKeyLabel(s.step)), &inkColour(), true, QRectF(5, h - 23, w - 7, 22),
                   17);
    p.setPen(Qt::NoPen);
    p.setBrush((look.dotInk ? inkColour() : panelColour()).now());
    p.drawEllipse(QRectF(6, 6, 6, 6));
    if (look.playhead) {
        p.setBrush(inkColour().now());
        p.drawRoundedRect(QRectF(6, h - 4, w - 12, 2), 1, 1);
    }
    if (look.focusRing) strokeRoundedRect(p, inkColour().now(), QRectF(0, 0, w, h), 6);
}

void StepButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    // Marks that the press began here, so a release without one does not call endStep. The base
    // handler is not called, so its own press handling does not run.
    holding_ = true;
    if (owner_) {
        if (QWidget* roll = owner_->pianoRoll()) roll->setFocus(Qt::MouseFocusReason);
        owner_->beginStep(step(), true);
    }
}

void StepButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !holding_) return;
    holding_ = false;
    if (owner_) owner_->endStep();
}

void StepButton::focusInEvent(QFocusEvent* event) {
    InstrumentButton::focusInEvent(event);
    refreshKey();
}

void StepButton::focusOutEvent(QFocusEvent* event) {
    InstrumentButton::focusOutEvent(event);
    refreshKey();
}

RollButton::RollButton(const std::string& iconKey, const std::string& title, int tag, KelvoController* owner,
                       QWidget* parent)
    : InstrumentButton(title, tag, owner, parent), iconKey_(iconKey) {}

void RollButton::setIconKey(const std::string& key) {
    if (key == iconKey_) return;
    iconKey_ = key;
    update();
}

QString RollButton::accessibilityLabel() const {
    if (auto label = tipLabel(tipText(this).toStdString())) return QString::fromStdString(*label);
    return "Roll";
}

void RollButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const double level = isDown() ? (insideOverlaySurface(this) ? 0.26 : 0.19) : idleShade();
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceGrayIn(this, level).now());
    p.drawRoundedRect(QRectF(0, 0, w, h), 6, 6);
    const QColor ink = (isEnabled() ? inkColour() : themeGray(0.32, 1)).now();
    const QFontMetricsF metrics(font());
    const QString title = QAbstractButton::text();
    const RollButtonLayout layout =
        rollButtonLayout(w, h, metrics.horizontalAdvance(title), metrics.height(), !title.isEmpty());
    drawIcon(p, iconKey_, ink, QRectF(layout.iconX, layout.iconY, layout.iconSide, layout.iconSide));
    p.setFont(font());
    p.setPen(ink);
    // At a point, drawText takes the baseline, while titleY is the top of the text, hence the
    // added ascent.
    p.drawText(QPointF(layout.titleX, layout.titleY + metrics.ascent()), title);
    if (hasFocus()) strokeRoundedRect(p, inkColour().now(), QRectF(0, 0, w, h), 6);
}

}  // namespace kelvo::ui
