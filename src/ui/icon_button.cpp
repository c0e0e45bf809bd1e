/*
 * Draws a flat button with an icon and keeps the values that decide its look. Apart from setCue,
 * the setters return early on an equal value, so pushing the same state again causes no repaint.
 * Painting takes a snapshot with state(), lets iconButtonLook turn it into a look, and resolves
 * the theme colours at that moment. iconRect and iconColour follow the same rules, so they agree
 * with what is painted.
 */
#include "ui/icon_button.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/icon_drawing.h"
#include "ui/record_buttons.h"
#include "ui/tip.h"

namespace kelvo::ui {

IconButton::IconButton(const std::string& iconKey, int tag, const QString& tip, KelvoController* owner, QWidget* parent)
    : InstrumentButton(tipLabel(tip.toStdString()).value_or(std::string()), tag, owner, parent), iconKey_(iconKey) {
    setTipText(this, tip);
}

void IconButton::setIconKey(const std::string& key) {
    if (key == iconKey_) return;
    iconKey_ = key;
    update();
}

void IconButton::setIconInset(double inset) {
    if (inset == iconInset_) return;
    iconInset_ = inset;
    update();
}

void IconButton::setOnSelected(bool on) {
    if (on == onSelected_) return;
    onSelected_ = on;
    update();
}

void IconButton::setActiveInk(const std::optional<ThemeColour>& ink) {
    if (ink == activeInk_) return;
    activeInk_ = ink;
    update();
}

void IconButton::setStrong(bool on) {
    if (on == strong_) return;
    strong_ = on;
    update();
}

void IconButton::setFailed(bool on) {
    if (on == failed_) return;
    failed_ = on;
    update();
}

void IconButton::setCue(int cue) {
    // The ui:: prefix is needed: inside the class, the member of the same name hides the free
    // function.
    if (ui::setCue(shownCue_, cue, cueUptime())) update();
}

IconButtonState IconButton::state() const {
    IconButtonState s;
    s.lit = lit();
    s.strong = strong_;
    s.failed = failed_;
    s.onSelected = onSelected_;
    s.pressed = isDown();
    s.enabled = isEnabled();
    s.insideOverlay = insideOverlaySurface(this);
    s.hasActiveInk = activeInk_.has_value();
    return s;
}

QRectF IconButton::iconRect() const {
    const IconPlace place = iconPlace(width(), height(), iconInset_);
    return {place.x, place.y, place.side, place.side};
}

QColor IconButton::iconColour() const {
    const IconButtonLook look = iconButtonLook(state());
    switch (look.ink) {
        // Dereferencing is valid here because iconButtonLook picks Active just when hasActiveInk
        // is set, and state() fills that from this same optional.
        case IconInk::Active: return activeInk_->now();
        case IconInk::Ink: return inkColour().now();
        case IconInk::DimInk: return dimInkColour().now();
        case IconInk::Gray: return themeGray(look.grayLevel, 1).now();
        case IconInk::Panel: return panelColour().now();
    }
    return inkColour().now();
}

QString IconButton::accessibilityLabel() const {
    if (auto label = tipLabel(tipText(this).toStdString())) return QString::fromStdString(*label);
    return QAbstractButton::text();
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const IconButtonLook look = iconButtonLook(state());
    const QRectF bounds(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, 6, 6);
    const QRectF icon = iconRect();
    if (look.inverted) {
        p.fillPath(shape, inkColour().now());
        if (look.hatched) {
            p.save();
            p.setClipPath(shape);
            p.setPen(QPen(panelColour().withAlpha(0.28), 1.5));
            const double w = width(), h = height();
            // Rising 45-degree lines, 5 apart. Starting at -h covers the top-left half as well: a
            // 30 by 30 button gets t from -30 to 25, twelve lines.
            for (double t = -h; t < w; t += 5) p.drawLine(QPointF(t, h), QPointF(t + h, 0));
            p.restore();
        }
        drawIcon(p, iconKey_, panelColour().now(), icon);
        // The ring takes the panel colour because ink would vanish on the ink fill. Inset by 2,
        // its radius drops from 6 to 4 to stay concentric with the shape.
        if (hasFocus()) strokeRoundedRect(p, panelColour().now(), bounds.adjusted(2, 2, -2, -2), 4);
        return;
    }
    if (look.level) p.fillPath(shape, surfaceGrayIn(this, *look.level).now());
    const double side = icon.width();
    // The icon is drawn when drawCue answers false, so cue and icon do not overlap.
    if (!drawCue(p, shownCue_, width() / 2.0, height() / 2.0, 0.6 * side, std::round(0.8 * side)))
        drawIcon(p, iconKey_, iconColour(), icon);
    if (hasFocus()) strokeRoundedRect(p, inkColour().now(), bounds, 6);
}

}  // namespace kelvo::ui
