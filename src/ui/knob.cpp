/*
 * Draws a round dial and turns presses, drags and arrow keys into calls on its owner. The setters
 * store a value and ask for a repaint only when it differs; paintKnob later reads the stored state
 * in one pass. A drag runs from knobPress, which opens an edit and records the origin through
 * pressAt, over mouseMoveEvent, which sends origin plus scaled distance to setParameter, to
 * mouseReleaseEvent, which closes the edit. The gesture code never writes normalized_ itself: it
 * changes only through setNormalized. Painting works with y downward, the drag maths with y
 * upward.
 */
#include "ui/knob.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/perf_probe.h"
#include "ui/text_helpers.h"

namespace kelvo::ui {

namespace {

constexpr double kPi = 3.14159265358979323846;

double radians(double degrees) { return degrees * kPi / 180; }

// Painter coordinates have y downward, so a growing angle moves clockwise: 0 is the right, -90 the
// top.
QPointF onCircle(const QPointF& centre, double radius, double degrees) {
    return centre + QPointF(std::cos(radians(degrees)), std::sin(radians(degrees))) * radius;
}

// A point in window coordinates with y upward, as the gesture maths reads them.
QPointF upward(const QPointF& windowPoint) { return {windowPoint.x(), -windowPoint.y()}; }

const ThemeColour& faintOrange() {
    static const ThemeColour c = [] {
        ThemeColour faint = accentOrange();
        faint.dark.setAlphaF(faint.dark.alphaF() * 0.4f);
        faint.light.setAlphaF(faint.light.alphaF() * 0.4f);
        return faint;
    }();
    return c;
}

}  // namespace

// The travel is 270 degrees with its gap at the bottom: 0 gives -225 (lower left), 0.5 gives -90
// (straight up), 1 gives 45 (lower right). Values beyond 0 to 1 rest at the nearer end; the
// painting relies on this because the setters do not clamp.
double knobAngle(double value) { return value < 0 ? -225 : std::min(value, 1.0) * 270 - 225; }

// The 10 points taken from the height leave 5 above and below, room for the current outline, which
// reaches 4 beyond the body. A 60 by 60 widget gets min(50, 42, 74) = 42.
double knobBody(double width, double height) { return std::min({height - 10, width - 18, 74.0}); }

// Inks count from 1; a number out of range takes the nearest entry, so 0 gives the first colour. A
// caller for which 0 means no ink must test that first, as paintKnob does.
const ThemeColour& knobInkColour(int ink) {
    static const ThemeColour inks[4] = {
        look::mirroredColour(79 / 255.0, 184 / 255.0, 216 / 255.0),
        look::mirroredColour(124 / 255.0, 195 / 255.0, 106 / 255.0),
        look::mirroredColour(217 / 255.0, 194 / 255.0, 74 / 255.0),
        look::mirroredColour(224 / 255.0, 108 / 255.0, 154 / 255.0),
    };
    return inks[std::clamp(ink, 1, 4) - 1];
}

Knob::Knob(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Changes the display only and does not call the owner back. A running drag counts from
// originValue_, so a value set here meanwhile does not shift it.
void Knob::setNormalized(double value) {
    if (value == normalized_) return;
    normalized_ = value;
    update();
}

void Knob::setCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    setAccessibleName(caption);
    update();
}

void Knob::setReading(const QString& reading) {
    if (reading == reading_) return;
    reading_ = reading;
    setAccessibleDescription(reading);
    update();
}

void Knob::setShowRange(bool on) {
    if (on == showRange_) return;
    showRange_ = on;
    update();
}

void Knob::setRange(double low, double high) {
    if (low == rangeLow_ && high == rangeHigh_) return;
    rangeLow_ = low;
    rangeHigh_ = high;
    update();
}

void Knob::setRing(int ring) {
    if (ring == ring_) return;
    ring_ = ring;
    update();
}

// Kept as given; the painting clamps it to 0 to 1 before scaling the ring's opacity.
void Knob::setRingLevel(double level) {
    if (level == ringLevel_) return;
    ringLevel_ = level;
    update();
}

void Knob::setCurrent(bool on) {
    if (on == current_) return;
    current_ = on;
    update();
}

void Knob::setInactive(bool on) {
    if (on == inactive_) return;
    inactive_ = on;
    update();
}

void Knob::setInk(int ink) {
    if (ink == ink_) return;
    ink_ = ink;
    update();
}

// Both ends must be 0 or more for the arc to show, so a negative value, like the initial -1,
// switches it off.
void Knob::setLink(double from, double to) {
    if (from == linkFrom_ && to == linkTo_) return;
    linkFrom_ = from;
    linkTo_ = to;
    update();
}

void Knob::setKnobEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    update();
}

double Knob::bodyDiameter() const { return knobBody(width(), height()); }

// Full strength needs the focus on some Knob of this window, not necessarily this one; otherwise
// the outline is drawn at 0.4 opacity.
QColor Knob::currentInk() const {
    const QWidget* focus = QApplication::focusWidget();
    const bool onKnob = focus && window() == focus->window() && dynamic_cast<const Knob*>(focus);
    return onKnob ? inkColour().now() : inkColour().withAlpha(0.4);
}

void Knob::paintEvent(QPaintEvent*) {
    const perf::Scope timed(perf::Section::KnobDraw);
    QPainter p(this);
    paintKnob(p);
}

void Knob::paintKnob(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const double d = bodyDiameter();
    const double r = d / 2;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const bool on = enabled();

    const double bodyLevel = insideOverlaySurface(this) ? 0.19 : inPanelDocument(this) ? 0.16 : 0.095;
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceGrayIn(this, bodyLevel).now());
    p.drawEllipse(centre, r, r);

    // The same flag chooses the pointer's colour further down, so body and pointer gain or lose
    // the ink together.
    const bool tinted = ink_ >= 1 && on && !inactive_;
    if (tinted) {
        p.setBrush(knobInkColour(ink_).withAlpha(0.22));
        p.drawEllipse(centre, r, r);
    }

    p.setBrush(Qt::NoBrush);
    if (ring_ != 0 && on) {
        const ThemeColour& ringColour = ring_ == 1   ? faintOrange()
                                        : ring_ == 2 ? accentOrange()
                                        : ring_ == 3 ? laneViolet()
                                                     : recordRed();
        QColor c = ringColour.now();
        c.setAlphaF(float(c.alphaF() * std::clamp(ringLevel_, 0.0, 1.0)));
        p.setPen(QPen(c, 3));
        // Half of the 3 point pen lies outside the path, so the inset of 1.5 puts the ring's outer
        // edge on the body's edge.
        p.drawEllipse(centre, r - 1.5, r - 1.5);
    }

    if (current_) {
        p.setPen(QPen(currentInk(), 1));
        p.drawEllipse(centre, r + 3.5, r + 3.5);
    }

    // The range display replaces both the link arc and the pointer, and it is drawn for a disabled
    // knob too.
    if (showRange_) {
        // An empty or reversed range is widened to 0.004 above its low end, about 1.1 degrees, so
        // below the top of the travel it still shows as a sliver.
        const double high = std::max(rangeHigh_, rangeLow_ + 0.004);
        const double from = knobAngle(rangeLow_), to = knobAngle(high);
        // 24 pieces per radian: the full 270 degrees are 4.71 radians and give 113 pieces, a tiny
        // range gets 2.
        const int n = std::max(2, int(std::trunc(radians(std::abs(to - from)) * 24)));
        QPainterPath arc;
        for (int i = 0; i <= n; ++i) {
            const QPointF at = onCircle(centre, 0.36 * d, from + (to - from) * i / n);
            if (i == 0) arc.moveTo(at);
            else arc.lineTo(at);
        }
        QPen pen(themeGray(0.4, 1).now(), 3);
        pen.setCapStyle(Qt::RoundCap);
        p.strokePath(arc, pen);
        p.setPen(QPen(inkColour().now(), 2));
        for (double angle : {from, to})
            p.drawLine(onCircle(centre, 0.27 * d, angle), onCircle(centre, 0.42 * d, angle));
    } else if (on) {
        if (linkFrom_ >= 0 && linkTo_ >= 0 && std::abs(linkFrom_ - linkTo_) > 0.002) {
            const double from = knobAngle(linkFrom_), to = knobAngle(linkTo_);
            QPainterPath arc;
            const QRectF box(centre.x() - (r - 5), centre.y() - (r - 5), 2 * (r - 5), 2 * (r - 5));
            // Qt's angles turn anticlockwise on screen.
            arc.arcMoveTo(box, -from);
            // Both angles change sign for that reason: a link from 0.5 to 1 starts at 90 and
            // sweeps -135, clockwise from the top to the lower right.
            arc.arcTo(box, -from, -(to - from));
            QPen pen(linkBlue().now(), 2.5);
            // A round cap reaches past the arc by half the pen, so a link ending at 0 or 1 gets
            // flat caps and stays within the travel.
            pen.setCapStyle(linkTo_ > 0 && linkTo_ < 1 ? Qt::RoundCap : Qt::FlatCap);
            p.strokePath(arc, pen);
        }
        const QColor pointer = tinted      ? knobInkColour(ink_).now()
                               : inactive_ ? dimInkColour().now()
                                           : inkColour().now();
        const double angle = knobAngle(normalized_);
        p.setPen(QPen(pointer, 2));
        p.drawLine(onCircle(centre, 0.24 * d, angle), onCircle(centre, 0.41 * d, angle));
    }

    // Comes last and covers the whole widget, so it dims everything painted before it.
    if (!on) p.fillRect(rect(), surfaceGray(0.055, 0.75).now());
}

QPointF Knob::windowCentre() const {
    const QPointF centre = QPointF(mapTo(window(), QPoint(0, 0))) + QPointF(width() / 2.0, height() / 2.0);
    return upward(centre);
}

// Resets all that dragDistance accumulates; a sweep left from an earlier turn would offset the
// next one. Mode 0 leaves the choice between drag and turn to the first move.
void Knob::pressAt(const QPointF& windowPoint) {
    pressPoint_ = upward(windowPoint);
    originValue_ = normalized_;
    dragMode_ = 0;
    swept_ = 0;
    const QPointF rel = pressPoint_ - windowCentre();
    lastAngle_ = std::atan2(rel.y(), rel.x());
}

void Knob::knobPress(QMouseEvent* event, bool doubleClick) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (!owner_) return;
    // A Ctrl press taken as a pin drag opens no edit here; the move and release handlers recognise
    // it by pinDragFrom.
    if ((event->modifiers() & Qt::ControlModifier) && owner_->pinDragBegin(index_)) return;
    // Has to stay ahead of the enabled check, or a disabled knob's press would not reach the
    // owner.
    owner_->knobTouched(index_);
    if (!enabled() || owner_->modeOpening()) return;
    dragged_ = false;
    owner_->latchStepForControl();
    // Taken before the edit opens, so the focus handlers do not run inside it.
    setFocus(Qt::MouseFocusReason);
    owner_->beginEdit();
    if (doubleClick) {
        owner_->knobDoubleClicked(index_);
        owner_->endEdit();
    }
    // Runs last so that originValue_ includes whatever the owner set during the calls above.
    pressAt(event->scenePosition());
}

void Knob::mousePressEvent(QMouseEvent* event) { knobPress(event, false); }

void Knob::mouseDoubleClickEvent(QMouseEvent* event) { knobPress(event, true); }

// The first move fixes the mode for the whole press, so a change of the owner's setting takes
// effect at the next one. A straight drag adds rightward and upward travel: 20 right and 30 up
// give 50, which is 0.3 at the normal scale.
double Knob::dragDistance(const QPointF& windowPoint) {
    const QPointF at = upward(windowPoint);
    if (dragMode_ == 0) dragMode_ = owner_ && owner_->knobTurn() ? 2 : 1;
    if (dragMode_ == 1) return (at.x() - pressPoint_.x()) + (at.y() - pressPoint_.y());
    const QPointF rel = at - windowCentre();
    // Within 6 points of the centre a tiny movement swings the angle widely, so such points are
    // skipped.
    if (std::hypot(rel.x(), rel.y()) > 6) {
        // Brings the step to the short way round: from 3.0 to -3.0 radians is -6.0, which becomes
        // 0.28. lastAngle_ keeps growing over several turns, so one correction may not be enough.
        double a = std::atan2(rel.y(), rel.x()) - lastAngle_;
        while (a > kPi) a -= 2 * kPi;
        while (a < -kPi) a += 2 * kPi;
        swept_ += a;
        lastAngle_ += a;
    }
    // Clockwise is negative with y upward. A clockwise sweep of 270 degrees gives 1 / 0.006, about
    // 167 points, which the normal scale turns back into the full travel, so the pointer keeps
    // pace with the hand.
    return swept_ / (-3 * kPi / 2) / 0.006;
}

void Knob::mouseMoveEvent(QMouseEvent* event) {
    if (!owner_ || !(event->buttons() & Qt::LeftButton)) return;
    if (owner_->pinDragFrom() >= 0) return owner_->pinDragMove(event);
    if (!enabled() || !owner_->gesture()) return;
    dragged_ = true;
    owner_->setDeferRefresh(true);
    const double k = event->modifiers() & Qt::ShiftModifier ? 0.001 : 0.006;
    // Counting from the press rather than adding to the last value keeps rounding in the owner
    // from piling up.
    const double value = std::clamp(originValue_ + k * dragDistance(event->scenePosition()), 0.0, 1.0);
    owner_->setParameter(index_, value);
    owner_->setDeferRefresh(false);
}

void Knob::mouseReleaseEvent(QMouseEvent* event) {
    if (!owner_ || event->button() != Qt::LeftButton) return;
    // A pin drag opened no edit, so it must return before endEdit.
    if (owner_->pinDragFrom() >= 0) return owner_->pinDragEnd(true);
    if (!owner_->gesture()) return;
    if (owner_->fieldScrubbing()) owner_->endFieldScrub();
    else owner_->endEdit();
}

// Each step is an edit of its own, cut off at 1; at the limit it still runs and answers true.
bool Knob::increment() {
    if (!enabled() || !owner_) return false;
    owner_->beginEdit();
    owner_->setParameter(index_, std::min(normalized_ + 0.01, 1.0));
    owner_->endEdit();
    return true;
}

bool Knob::decrement() {
    if (!enabled() || !owner_) return false;
    owner_->beginEdit();
    owner_->setParameter(index_, std::max(normalized_ - 0.01, 0.0));
    owner_->endEdit();
    return true;
}

void Knob::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            if (index_ > 3 && owner_ && owner_->gesture()) return owner_->cancelOperation();
            break;
        case Qt::Key_Left:
        // Arrow keys are used up even when the knob is disabled and nothing changes.
        case Qt::Key_Down: decrement(); return;
        case Qt::Key_Right:
        case Qt::Key_Up: increment(); return;
        default: break;
    }
    QWidget::keyPressEvent(event);
}

void Knob::contextMenuEvent(QContextMenuEvent* event) {
    if (!enabled() || !owner_) return;
    // popup returns at once, so the menu has to outlive this call and is not deleted here.
    if (QMenu* menu = owner_->knobMenu(index_)) menu->popup(event->globalPos());
}

// The owner hears of both focus changes because currentInk can change on another knob than this
// one.
void Knob::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (owner_) owner_->knobFocusChanged();
}

void Knob::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (owner_) owner_->knobFocusChanged();
}

}  // namespace kelvo::ui
