/*
 * Draws one parameter row and turns pointer, key and hover input into calls on the list owner.
 * partRect works out the parts' places from the current fields, and both hit testing and painting
 * start from it, so a new size or caption width needs no separate layout step. A press fixes its
 * part in pressPart_, and later moves and the release follow that part wherever the pointer has
 * gone. Gestures on the line are handed to Knob, while the caption runs its own scrub here, with a
 * small threshold that tells a drag from a click.
 */
#include "ui/parameter_row.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/perf_probe.h"
#include "ui/icon_drawing.h"
#include "ui/parameter_row_access.h"
#include "ui/text_helpers.h"
#include "ui/theme.h"

namespace kelvo::ui {

namespace {

const QFont& rowFont() {
    static const QFont f = monoFont(10);
    return f;
}

}  // namespace

ParamRow::ParamRow(QWidget* parent) : Knob(parent) {
    // A press on the caption, value box or pin leaves the keys where they are.
    setFocusPolicy(Qt::TabFocus);
    // Pointer movement over the row passes on to the list document, which tracks the hover; a
    // row without tracking would swallow it.
    setMouseTracking(true);
    installParamRowAccess();
}

void ParamRow::setListOwner(ParamListOwner* owner) {
    listOwner_ = owner;
    setOwner(owner);
}

// No rectangles are stored, so a new layout is only a repaint; the count records that it happened.
void ParamRow::relay() {
    ++relays_;
    update();
}

void ParamRow::setSteps(std::int32_t steps) {
    if (steps == steps_) return;
    steps_ = steps;
    update();
}

void ParamRow::setCaptionInk(std::optional<QColor> ink) {
    if (ink == captionInk_) return;
    captionInk_ = ink;
    update();
}

void ParamRow::setCaptionWidth(double width) {
    if (width == captionWidth_) return;
    captionWidth_ = width;
    relay();
}

// The dot takes 6 pixels after the caption and pushes the chain mark and padlock right, hence the
// relay.
void ParamRow::setChanged(bool on) {
    if (on == changed_) return;
    changed_ = on;
    relay();
}

// Any new mask advances partsGeneration_, also when one non-zero mask replaces another and the
// chain mark stays.
void ParamRow::setMacros(std::uint32_t mask) {
    if (mask == macros_) return;
    macros_ = mask;
    ++partsGeneration_;
    relay();
}

void ParamRow::setChainLit(bool on) {
    if (on == chainLit_) return;
    chainLit_ = on;
    update();
}

void ParamRow::setBlockText(std::optional<QString> text) {
    if (text == blockText_) return;
    // Only the presence of a text moves parts. An empty string still counts as present and shows
    // the padlock, and swapping one text for another just repaints.
    const bool presence = text.has_value() != blockText_.has_value();
    blockText_ = std::move(text);
    if (presence) {
        ++partsGeneration_;
        relay();
    } else {
        update();
    }
}

void ParamRow::setPinned(bool on) {
    if (on == pinned_) return;
    pinned_ = on;
    update();
}

void ParamRow::setValueText(std::optional<QString> text) {
    if (text == valueText_) return;
    valueText_ = std::move(text);
    update();
}

void ParamRow::setValueInk(std::optional<QColor> ink) {
    if (ink == valueInk_) return;
    valueInk_ = ink;
    update();
}

void ParamRow::setEditing(bool on) {
    if (on == editing_) return;
    editing_ = on;
    update();
}

// Unlike the setters that compare first, this relays even when the state is the same.
void ParamRow::setRowEnabled(bool on) {
    setKnobEnabled(on);
    relay();
}

// The owner is not told. The cancelled flag makes the remaining moves and the release of this
// press do nothing, until the next press on the caption clears it.
void ParamRow::cancelCaptionScrub() {
    captionScrubbing_ = false;
    captionCancelled_ = true;
}

// Rounded to a whole pixel, so a row 25 high has its centre at 13, not 12.5.
double ParamRow::centreY() const { return std::round((height() - 14) / 2.0 + 7); }

double ParamRow::markX() const { return changed_ ? captionWidth_ + 6 : captionWidth_; }

// U is how far the handle can travel: the line less 4 at each end and the handle's width of 6. A
// width of 114 gives U = 100, so 4 steps put ticks at 6, 31, 56, 81 and 106. With 25 steps they
// stand exactly 4 apart and are kept; with 26 there are none.
std::vector<double> ParamRow::tickPositions(double lineWidth, int steps) {
    const double U = std::max(lineWidth - 8, 10.0) - 6;
    std::vector<double> ticks;
    if (steps <= 0 || U / steps < 4) return ticks;
    for (int i = 0; i <= steps; ++i) ticks.push_back(std::round(U * i / steps) + 6);
    return ticks;
}

// The line takes what is left between x 104 and a gap of 6 before the value box: a row 400 wide
// has the box at 294 and a line of 184. Below a row width of 246 the line stays at 30 and the gap
// shrinks.
double ParamRow::lineWidth() const {
    const double valueX = width() - 18 - 4 - 84;
    return std::max(valueX - 6 - 104, 30.0);
}

QRectF ParamRow::partRect(int part) const {
    const double w = width(), h = height(), c = centreY(), a = markX();
    const double pinX = w - 18, valueX = pinX - 4 - 84;
    switch (part) {
        case Caption: return {0, (h - 14) / 2, captionWidth_, 14};
        case Chain: return macros_ ? QRectF(a + 1, c - 6, 12, 12) : QRectF();
        // The padlock moves into the chain mark's place when there is no chain. An absent mark has
        // an empty rectangle, which partAt passes over.
        case Blocker: return blockText_ ? QRectF(macros_ ? a + 14 : a + 1, c - 6, 12, 12) : QRectF();
        case Line: return {104, 2, lineWidth(), h - 4};
        case ValueBox: return {valueX, 3, 84, h - 6};
        case Pin: return {pinX, (h - 18) / 2, 18, 18};
        default: return {};
    }
}

int ParamRow::partAt(const QPointF& point) const {
    if (!QRectF(rect()).contains(point)) return None;
    // Where rectangles touch or overlap, the first in this order wins.
    for (int part : {int(Pin), int(ValueBox), int(Line), int(Blocker), int(Chain), int(Caption)}) {
        const QRectF r = partRect(part);
        if (!r.isEmpty() && r.contains(point)) return part;
    }
    return None;
}

QString ParamRow::tipOf(int part) const {
    switch (part) {
        case Caption: return captionTip_;
        case Blocker: return blockTip_;
        case Line: return lineTip_;
        case ValueBox: return editing_ ? QString() : valueTip_;
        case Pin: return pinTip_;
        // The chain mark has no tip of its own; hoverAt has the owner explain it.
        default: return {};
    }
}

// Between the parts this stores None, and then the line's tip is shown for the whole row.
void ParamRow::pointTip(const QPointF& point) { tipPart_ = partAt(point); }

// Horizontal travel since the press, scaled to the line so that a longer one needs more pixels. At
// a line width of 208 one unit is 1.2 pixels, so 60 pixels to the right give 50.
double ParamRow::dragDistance(const QPointF& windowPoint) {
    return (windowPoint.x() - origin_.x()) / (std::max(lineWidth() - 8, 20.0) * 0.006);
}

QColor ParamRow::currentInk() const {
    const QWidget* focus = QApplication::focusWidget();
    // Focus on any knob counts, not just on this row.
    const bool strong = dynamic_cast<const Knob*>(focus) || (listOwner_ && listOwner_->searchFieldFocused());
    return strong ? inkColour().now() : inkColour().withAlpha(0.4);
}

void ParamRow::takeBackExplanation() {
    // The owner is asked first whether this row's text is still the one showing, so that a hint
    // put up since then stays.
    if (!explained_.isEmpty() && listOwner_ && listOwner_->hintNear(explained_, this)) listOwner_->hideHint();
    explained_.clear();
}

void ParamRow::hoverAt(const QPointF& point) {
    const int part = partAt(point);
    if (part == Chain || part == Blocker) setCursor(Qt::PointingHandCursor);
    else if (part == Caption && enabled()) setCursor(Qt::SizeHorCursor);
    else if (part == ValueBox && enabled() && !editing_) setCursor(Qt::IBeamCursor);
    else unsetCursor();
    // Only the two marks count as hovered; other parts become 0. The cursor is set before the
    // early return because it also changes between parts that count as 0.
    const int hover = part == Chain || part == Blocker ? part : 0;
    if (hover == hoverPart_) return;
    // The old explanation goes before a new one is asked for, since explained_ holds only one
    // text. Staying on the same mark returns above, so it is explained once per visit.
    takeBackExplanation();
    hoverPart_ = hover;
    update();
    if (!listOwner_) return;
    if (hover == Chain && macros_) {
        explained_ = listOwner_->listChainText(macros_);
        listOwner_->listExplainChain(this);
    } else if (hover == Blocker && !why_.isEmpty()) {
        explained_ = why_;
        listOwner_->listExplainBlocker(why_, this);
    }
}

void ParamRow::hideEvent(QHideEvent* event) {
    // A point outside the row matches no part, which resets the cursor and takes back any
    // explanation while the row is hidden.
    hoverAt(QPointF(-1, -1));
    Knob::hideEvent(event);
}

void ParamRow::press(QMouseEvent* event, bool doubleClick) {
    pressPart_ = event->button() == Qt::LeftButton ? partAt(event->position()) : int(None);
    if (event->button() != Qt::LeftButton || pressPart_ == None) return event->ignore();
    if (!listOwner_) return;
    switch (pressPart_) {
        case Chain:
            if (macros_) listOwner_->listShowMacro(macros_);
            return;
        case Blocker:
            if (!because_.isEmpty()) listOwner_->listShowBlocker(because_);
            return;
        case ValueBox:
            if (enabled()) listOwner_->listEditValue(row(), event);
            return;
        case Pin: listOwner_->listTogglePin(row()); return;
        case Line:
            // Set before knobPress, because dragDistance measures from this point.
            origin_ = event->scenePosition();
            knobPress(event, doubleClick);
            return;
        case Caption:
            // On a disabled row this stays false, and then neither a scrub nor a click follows.
            captionPressed_ = enabled();
            captionScrubbing_ = false;
            captionCancelled_ = false;
            captionDouble_ = doubleClick;
            captionStart_ = event->scenePosition().x();
            return;
        default: return;
    }
}

void ParamRow::mousePressEvent(QMouseEvent* event) { press(event, false); }
void ParamRow::mouseDoubleClickEvent(QMouseEvent* event) { press(event, true); }

void ParamRow::mouseMoveEvent(QMouseEvent* event) {
    // Plain movement is the document's to track.
    if (!(event->buttons() & Qt::LeftButton)) return event->ignore();
    if (pressPart_ == Line) return Knob::mouseMoveEvent(event);
    if (pressPart_ != Caption) return event->ignore();
    if (!captionPressed_ || captionCancelled_ || !listOwner_) return;
    // A row disabled in the middle of a scrub cancels it with the owner on the next move, rather
    // than ending it normally.
    if (!enabled()) {
        if (captionScrubbing_) listOwner_->cancelFieldScrub();
        captionScrubbing_ = false;
        return;
    }
    const double offset = event->scenePosition().x() - captionStart_;
    // Less than 3 pixels either way is still a click. Once past that, the scrub goes on even if
    // the pointer returns to its start, and the offset keeps counting from the press.
    if (!captionScrubbing_ && std::abs(offset) >= 3) {
        captionScrubbing_ = true;
        listOwner_->beginFieldScrub(fieldCode());
    }
    if (captionScrubbing_)
        listOwner_->previewFieldScrub(fieldCode(), offset, bool(event->modifiers() & Qt::ShiftModifier));
}

void ParamRow::mouseReleaseEvent(QMouseEvent* event) {
    const int part = pressPart_;
    pressPart_ = None;
    if (part == Line) return Knob::mouseReleaseEvent(event);
    if (part != Caption) {
        if (part == None) event->ignore();
        return;
    }
    // The gesture's flags are cleared before the owner is called, so a call back into the row
    // finds it finished.
    const bool pressed = captionPressed_;
    captionPressed_ = false;
    if (!pressed || captionCancelled_ || !listOwner_) return;
    if (captionScrubbing_) {
        captionScrubbing_ = false;
        listOwner_->endFieldScrub();
    } else if (captionDouble_) {
        // Qt delivers the first click of a pair in full, so the owner has already had
        // focusKnobForField when this arrives.
        listOwner_->labelDoubleClicked(fieldCode());
    } else {
        listOwner_->focusKnobForField(fieldCode());
    }
}

void ParamRow::keyPressEvent(QKeyEvent* event) {
    // With an owner the arrow keys belong to the list and do not reach Knob; without one every key
    // goes there.
    if (listOwner_) {
        const bool fine = event->modifiers() & Qt::ShiftModifier;
        switch (event->key()) {
            case Qt::Key_Down: return listOwner_->listStep(1);
            case Qt::Key_Up: return listOwner_->listStep(-1);
            case Qt::Key_Left: return listOwner_->adjustKnob(index(), -1, fine);
            case Qt::Key_Right: return listOwner_->adjustKnob(index(), 1, fine);
            default: break;
        }
    }
    Knob::keyPressEvent(event);
}

void ParamRow::contextMenuEvent(QContextMenuEvent* event) {
    const int part = partAt(event->pos());
    if (part == Caption || part == Line || part == ValueBox) Knob::contextMenuEvent(event);
}

void ParamRow::paintEvent(QPaintEvent* event) {
    const perf::Scope timed(perf::Section::KnobDraw);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(rowFont());
    p.setFont(rowFont());

    const QRectF captionBox = partRect(Caption);
    p.setPen(captionInk_ ? *captionInk_ : dimInkColour().now());
    p.drawText(captionBox, Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(caption(), Qt::ElideRight, captionBox.width()));

    if (changed_) {
        const QRectF dot(captionWidth_, centreY() - 3, 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(inkColour().now());
        // The drawn dot is 4 across, centred in its 6 pixel place.
        p.drawEllipse(QRectF(std::round(dot.center().x()) - 2, std::round(dot.center().y()) - 2, 4, 4));
    }
    if (macros_) {
        const QRectF chain = partRect(Chain);
        const QColor colour = chainLit_ || hoverPart_ == Chain ? linkBlue().now() : inkColour().now();
        drawLinkGlyph(p, colour,
                      QRectF(std::round(chain.center().x() - 4.5), std::round(chain.center().y() - 4.5), 9, 9));
    }
    if (blockText_) {
        const QRectF lock = partRect(Blocker);
        const QColor colour = hoverPart_ == Blocker ? inkColour().now() : dimInkColour().now();
        const double cx = std::round(lock.center().x()), cy = std::round(lock.center().y() - 5);
        QPainterPath shackle;
        shackle.moveTo(cx - 2.5, cy + 5);
        shackle.lineTo(cx - 2.5, cy + 2.5);
        // Starts at the left end of the circle and sweeps clockwise over the top, meeting the two
        // straight sides without a gap.
        shackle.arcTo(QRectF(cx - 2.5, cy, 5, 5), 180, -180);
        shackle.lineTo(cx + 2.5, cy + 5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 1.3));
        p.drawPath(shackle);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(cx - 4, cy + 4.5, 8, 5.5), 1.2, 1.2);
    }
    const QRectF line = partRect(Line);
    // The line is drawn only when the repaint touches it; drawLine works in coordinates that start
    // at the line's corner.
    if (line.intersects(QRectF(event->rect()))) {
        p.save();
        p.translate(line.topLeft());
        drawLine(p, line);
        p.restore();
    }
    // While editing, the value box is left unpainted.
    if (!editing_) {
        const QRectF box = partRect(ValueBox);
        QPainterPath rounded;
        rounded.addRoundedRect(box, 6, 6);
        p.setPen(Qt::NoPen);
        p.fillPath(rounded, surfaceGrayIn(this, insideOverlaySurface(this) ? 0.19 : 0.12).now());
        p.save();
        p.setClipPath(rounded);
        // Disabled ink takes precedence over a set value ink.
        p.setPen(!enabled() ? dimInkColour().now() : valueInk_ ? *valueInk_ : inkColour().now());
        const QString value = valueText_.value_or(QString());
        p.drawText(box, Qt::AlignCenter, metrics.elidedText(value, Qt::ElideRight, box.width() - 4));
        p.restore();
    }
    const QRectF pin = partRect(Pin);
    drawIcon(p, "pin", pinned_ ? inkColour().now() : themeGray(0.42, 1).now(), pin.adjusted(2, 2, -2, -2));
}

void ParamRow::drawLine(QPainter& p, const QRectF& line) {
    const double W = line.width(), H = line.height();
    const bool on = enabled();
    std::optional<QColor> k;
    // The knob's own ink applies only to a row that is enabled and not inactive.
    if (ink() >= 1 && on && !inactive()) k = knobInkColour(ink()).now();
    const QColor fill = [&] {
        if (!on) return themeGray(0.3, 1).now();
        // Ring states 2 to 4 override the inactive and own inks, but a disabled row has already
        // returned grey. State 1 falls to the default here and colours the track instead.
        switch (ring()) {
            case 2: return accentOrange().now();
            case 3: return laneViolet().withAlpha(std::clamp(ringLevel(), 0.4, 1.0));
            case 4: return recordRed().now();
            default: return inactive() ? dimInkColour().now() : k ? *k : inkColour().now();
        }
    }();
    const QColor track = ring() == 1 && on ? accentOrange().withAlpha(0.4) : themeGray(0.22, 1).now();
    const double m = std::round(H / 2), L = std::max(W - 8, 10.0);
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(4, m - 1, L, 2), track);
    // Left out for ring state 1, so that its orange track is not tinted.
    if (k && ring() != 1) {
        QColor wash = *k;
        wash.setAlphaF(0.22 * wash.alphaF());
        p.fillRect(QRectF(4, m - 1, L, 2), wash);
    }
    const double U = L - 6, v = std::clamp(normalized(), 0.0, 1.0);
    // The handle's centre. With W = 114 and a value of 0.25 it is 25 + 7 = 32, the middle of the 2
    // wide tick that tickPositions puts at 31.
    const double hx = std::round(U * v) + 7;
    p.fillRect(QRectF(4, m - 1, hx - 4, 2), fill);
    const std::vector<double> ticks = tickPositions(W, steps_);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        // With no steps the tick list is empty, so this never divides by zero. At a value of 0.5,
        // 4 steps light the first three ticks.
        const double at = double(i) / steps_;
        p.fillRect(QRectF(ticks[i], m - 3, 2, 6), at <= v ? fill : track);
    }
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(hx - 3, m - 6, 6, 12), 1.5, 1.5);
    if (current()) {
        strokeRoundedRect(p, currentInk(), QRectF(hx - 3, m - 6, 6, 12).adjusted(-3.5, -3.5, 3.5, 3.5), 3.5);
    }
}

}  // namespace kelvo::ui
