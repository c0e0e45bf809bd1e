/*
 * Paints the Draft panel's controls and turns mouse, focus and accessibility input into calls on
 * their owners. A scrub cell asks its owner for texts, state and bar whenever it lays out or
 * paints, and draws them in the rectangles that the Qt-free layout rules return. Its mouse
 * handlers feed a gesture object whose events go to the owner by tag, so the value changes outside
 * the cell. refreshShown() then schedules a repaint if the signature of the shown state differs.
 * The surface fills tab and body as one path, and the sing button reports a held left button as a
 * down and an up.
 */
#include "ui/draft_controls.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/icon_drawing.h"

namespace kelvo::ui {
namespace {

// A circular corner of `radius` at `corner`, entered from the current point's direction and left
// toward `next`; the path's current point must lie on the line into the corner.
void roundCorner(QPainterPath& path, QPointF corner, QPointF next, double radius) {
    // With the path at (0, 6), corner (0, 0), next (100, 0) and radius 6, the line ends at (0, 6)
    // and the curve at (6, 0).
    const QPointF from = path.currentPosition();
    const auto unit = [](QPointF v) {
        const double length = std::hypot(v.x(), v.y());
        return length > 0 ? v / length : QPointF();
    };
    // A zero-length side gives a zero direction instead of a division by zero.
    const QPointF in = unit(corner - from), out = unit(next - corner);
    const QPointF start = corner - in * radius, end = corner + out * radius;
    // The cubic that stays within 0.03 % of a quarter circle.
    constexpr double k = 0.5522847498;
    path.lineTo(start);
    // Both control points lie on the corner's sides, k of the radius from the curve's ends, so the
    // curve leaves each side along its tangent.
    path.cubicTo(start + in * radius * k, end - out * radius * k, end);
}

// Qt reports the descent as a positive distance, while FontBox wants it negative below the
// baseline, hence the sign change.
FontBox fontBox(const QFont& font) {
    const QFontMetricsF metrics(font);
    return {metrics.ascent(), -metrics.descent()};
}

QFont valueFont() { return monoFont(11); }
QFont captionFont() { return monoFont(9); }

// Draws one line from the top left of `r`. drawText() takes the baseline, so the ascent is added
// to the top. The clip intersects the one already set and is undone by restore(), so the next text
// isn't cut by it.
void drawCut(QPainter& p, const QString& text, const QFont& font, const QColor& colour, const QRectF& r) {
    if (r.width() <= 0 || text.isEmpty()) return;
    const QFontMetricsF metrics(font);
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.setClipRect(r, Qt::IntersectClip);
    p.drawText(QPointF(r.x(), r.y() + metrics.ascent()), metrics.elidedText(text, Qt::ElideRight, r.width()));
    p.restore();
}

}  // namespace

DraftButton::DraftButton(const std::string& iconKey, const std::string& title, int tag, KelvoController* owner,
                         QWidget* parent)
    : InstrumentButton(title, tag, owner, parent), iconKey_(iconKey) {}

void DraftButton::setIconKey(const std::string& key) {
    if (key == iconKey_) return;
    iconKey_ = key;
    update();
}

QString DraftButton::accessibilityValue() const { return lit() ? "open" : "closed"; }

void DraftButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    if (!lit()) {
        // Lit, the open tab is the surface's own tab behind the button.
        const double level = isDown() ? (insideOverlaySurface(this) ? 0.26 : 0.19) : idleShade();
        p.setPen(Qt::NoPen);
        p.setBrush(surfaceGrayIn(this, level).now());
        p.drawRoundedRect(QRectF(0, 0, w, h), 6, 6);
    }
    const QColor ink = (isEnabled() ? inkColour() : themeGray(0.32, 1)).now();
    const QFontMetricsF metrics(font());
    // An empty title is measured as 0, which makes the layout drop the gap and centre the icon
    // alone.
    const QString title = QAbstractButton::text();
    const DraftButtonLayout layout =
        draftButtonLayout(w, h, iconKey_, title.isEmpty() ? 0 : metrics.horizontalAdvance(title), metrics.height());
    if (layout.iconSide > 0)
        drawIcon(p, iconKey_, ink, QRectF(layout.iconX, layout.iconY, layout.iconSide, layout.iconSide));
    p.setFont(font());
    p.setPen(ink);
    p.drawText(QPointF(layout.titleX, layout.titleY + metrics.ascent()), title);
    if (hasFocus()) strokeRoundedRect(p, inkColour().now(), QRectF(0, 0, w, h), 6);
}

DraftSurface::DraftSurface(QWidget* parent) : QWidget(parent) {}

void DraftSurface::setName(const QString& name) {
    name_ = name;
    setAccessibleName(name);
}

void DraftSurface::setTab(const QRectF& tab) {
    if (tab == tab_) return;
    tab_ = tab;
    update();
}

void DraftSurface::setBody(const QRectF& body) {
    if (body == body_) return;
    body_ = body;
    update();
}

// Runs from the tab's left edge over its top, down the right side, along the body's bottom and up
// the left. Each corner starts where the last one ended, so the order of calls matters.
QPainterPath DraftSurface::outline() const {
    const double L = tab_.x(), T = tab_.y(), R = tab_.x() + tab_.width();
    const double bl = body_.x(), bt = body_.y(), br = body_.x() + body_.width(), bb = body_.y() + body_.height();
    // A narrow tab gets a smaller radius so that its two top corners meet at most: 8 wide gives 4,
    // 12 or more gives 6.
    const double q = std::min((R - L) / 2, 6.0);
    QPainterPath path;
    path.moveTo(L, T + q);
    roundCorner(path, {L, T}, {R, T}, q);
    roundCorner(path, {R, T}, {R, bt}, q);
    // Within half a point of the body's right edge the tab counts as flush, and one straight side
    // runs down to where the bottom corner begins. Otherwise the path turns outward at the body's
    // top and then rounds the body's own corner.
    if (R >= br - 0.5) {
        path.lineTo(br, bb - 10);
    } else {
        roundCorner(path, {R, bt}, {br, bt}, 10);
        roundCorner(path, {br, bt}, {br, bb}, 10);
    }
    roundCorner(path, {br, bb}, {bl, bb}, 10);
    roundCorner(path, {bl, bb}, {bl, bt}, 10);
    // The same choice on the left. Either way closeSubpath() draws what remains up to the starting
    // point at T + q.
    if (L <= bl + 0.5) {
        path.lineTo(bl, T + q);
    } else {
        roundCorner(path, {bl, bt}, {L, bt}, 10);
        roundCorner(path, {L, bt}, {L, T}, 10);
    }
    path.closeSubpath();
    return path;
}

void DraftSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(outline(), surfaceGray(0.08, 1).now());
}

// An ignored press would travel on to the parent widget; accepting it ends it here.
void DraftSurface::mousePressEvent(QMouseEvent* event) { event->accept(); }

DraftScrub::DraftScrub(std::int64_t tag, ScrubOwner* owner, QWidget* parent)
    : QWidget(parent), owner_(owner), tag_(tag) {
    // Focus comes by click, not by the Tab key.
    setFocusPolicy(Qt::ClickFocus);
}

// True implies a live owner, so code that has tested it uses owner_ without a second check.
bool DraftScrub::enabled() const { return owner_ && owner_->scrubEnabled(tag_); }

ScrubBar DraftScrub::bar() const { return owner_ ? owner_->scrubBar(tag_) : ScrubBar{}; }

ScrubLayout DraftScrub::layout() const {
    const QFont value = valueFont(), caption = captionFont();
    const QFontMetricsF valueMetrics(value), captionMetrics(caption);
    // A disabled cell passes an empty value, which leaves the whole row to the caption.
    const std::string shownValue = enabled() ? owner_->scrubValue(tag_) : std::string();
    const std::string shownCaption = owner_ ? owner_->scrubCaption(tag_) : std::string();
    return scrubLayout(
        width(), height(), shownCaption, shownValue,
        [&](const std::string& t) { return valueMetrics.horizontalAdvance(QString::fromStdString(t)); },
        [&](const std::string& t) { return captionMetrics.horizontalAdvance(QString::fromStdString(t)); },
        fontBox(value), fontBox(caption));
}

bool DraftScrub::refreshShown() {
    const bool on = enabled();
    // Set before the signature test, so the cursor follows the enabled state even when the call
    // answers false.
    setCursor(on ? Qt::SizeHorCursor : Qt::ArrowCursor);
    const std::string signature = scrubSignature(
        on ? owner_->scrubValue(tag_) : std::string(), owner_ ? owner_->scrubCaption(tag_) : "", on,
        owner_ && owner_->scrubDim(tag_), hasFocus(), owner_ && owner_->scrubTyping(tag_), bar(), width(), height());
    // shown_ starts empty and a signature never is, so the first call answers true.
    if (signature == shown_) return false;
    shown_ = signature;
    update();
    return true;
}

// Starts 3 points before the caption's end and runs 2 past the cell's right edge. A cell at x 100,
// 120 wide, with its caption ending at 46 gives left 143 and width 79, so the right edge is 222.
QRectF DraftScrub::typingFrame() const {
    const ScrubLayout l = layout();
    const QRectF frame(geometry());
    const double left = frame.x() + std::max(l.captionRect.x + l.captionRect.width - 3, 0.0);
    return {left, frame.y(), frame.x() + frame.width() + 2 - left, frame.height()};
}

// Relies on Qt keeping child widgets in stacking order, lowest first. With children field, cell,
// other, the field goes under `other` and the order becomes cell, field, other.
void DraftScrub::liftField(QWidget* field) {
    QWidget* parent = parentWidget();
    if (!field || !parent || field->parentWidget() != parent) return;
    const QObjectList& order = parent->children();
    const qsizetype mine = order.indexOf(this), theirs = order.indexOf(field);
    if (theirs > mine) return;
    // The sibling just above the cell, or the top when there is none.
    for (qsizetype i = mine + 1; i < order.size(); ++i) {
        // Children that aren't widgets have no place in the stack and are skipped. The return must
        // follow at once, since `order` refers to the live list that stackUnder() has just
        // rearranged.
        if (auto* above = qobject_cast<QWidget*>(order[i])) {
            field->stackUnder(above);
            return;
        }
    }
    field->raise();
}

QString DraftScrub::accessibilityLabel() const {
    return owner_ ? QString::fromStdString(owner_->scrubCaption(tag_)) : QString();
}

// Asks the owner directly instead of layout(), so the text isn't shortened to fit the cell.
QString DraftScrub::accessibilityValue() const {
    return owner_ ? QString::fromStdString(owner_->scrubValue(tag_)) : QString();
}

bool DraftScrub::accessibilityIncrement() {
    if (owner_) owner_->scrubStep(tag_, 1, false);
    return true;
}

bool DraftScrub::accessibilityDecrement() {
    if (owner_) owner_->scrubStep(tag_, -1, false);
    return true;
}

void DraftScrub::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    const bool on = enabled();
    const bool dim = owner_ && owner_->scrubDim(tag_);
    const bool typing = owner_ && owner_->scrubTyping(tag_);
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceGrayIn(this, insideOverlaySurface(this) ? 0.19 : 0.12).now());
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    const ScrubLayout l = layout();
    // The typing field covers this area, so the value beneath it is left out.
    if (!typing) {
        const ControlRect& r = l.valueRect;
        // One point wider than laid out, which gives the elision slack on a value that just fits.
        drawCut(p, QString::fromStdString(l.shownValue), valueFont(), (dim ? dimInkColour() : inkColour()).now(),
                QRectF(r.x, r.y, r.width + 1, r.height));
    }
    const ControlRect& c = l.captionRect;
    drawCut(p, QString::fromStdString(l.shownCaption), captionFont(), (on ? dimInkColour() : themeGray(0.32, 1)).now(),
            QRectF(c.x, c.y, c.width, c.height));
    const ScrubBar shownBar = bar();
    if (shownBar.visible) {
        const ControlRect& b = l.barRect;
        p.fillRect(QRectF(b.x, b.y, b.width, b.height), faintInkColour().now());
        // A disabled cell keeps the faint track but shows no filled span.
        if (on) {
            if (auto span = scrubBarSpan(shownBar, b))
                p.fillRect(QRectF(span->x, span->y, span->width, span->height),
                           (dim ? dimInkColour() : inkColour()).withAlpha(0.7));
        }
    }
    // While typing, the focus may sit in the field and not in the cell, so either state draws the
    // ring.
    if (typing || hasFocus()) strokeRoundedRect(p, inkColour().now(), QRectF(rect()), 6);
}

// Passes events on in the order the gesture gave them, which puts Begin ahead of its first Drag.
// The offset is read from the gesture here, so send() must run before the gesture takes its next
// input. `shift` matters to Drag alone.
void DraftScrub::send(const std::vector<ScrubEvent>& events, bool shift) {
    if (!owner_) return;
    for (ScrubEvent e : events) {
        switch (e) {
            case ScrubEvent::Reset: owner_->scrubReset(tag_); break;
            case ScrubEvent::Begin: owner_->scrubBegin(tag_); break;
            case ScrubEvent::Drag: owner_->scrubDrag(tag_, gesture_.offset(), shift); break;
            case ScrubEvent::End: owner_->scrubEnd(tag_); break;
        }
    }
    if (!events.empty()) update();
}

void DraftScrub::press(QMouseEvent* event, int clicks) {
    // The enabled state is tested at the press only. Moves and releases go by pressed_, so a drag
    // under way still gets its End if the owner disables the cell meanwhile.
    if (event->button() != Qt::LeftButton || !enabled()) return;
    pressed_ = true;
    setFocus(Qt::MouseFocusReason);
    send(gesture_.press(event->position().x(), clicks), false);
}

void DraftScrub::mousePressEvent(QMouseEvent* event) { press(event, 1); }

// Qt sends this in place of the second press, so the count of 2 is what reaches the gesture as a
// reset.
void DraftScrub::mouseDoubleClickEvent(QMouseEvent* event) { press(event, 2); }

void DraftScrub::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    // Shift is read on each move and can change in the middle of a drag.
    send(gesture_.drag(event->position().x()), event->modifiers() & Qt::ShiftModifier);
}

void DraftScrub::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    send(gesture_.release(), false);
}

void DraftScrub::focusInEvent(QFocusEvent* event) {
    // Enabled here is the owner's answer, not the widget's own flag, so Qt may still hand focus to
    // a disabled cell; it is given back at once.
    if (!enabled()) {
        clearFocus();
        return;
    }
    QWidget::focusInEvent(event);
    update();
}

void DraftScrub::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

SingButton::SingButton(const QString& title, WidgetOwner* owner, QWidget* parent)
    : RecordButton(title, parent), owner_(owner) {}

// An accessibility press has no duration, so the owner gets both halves back to back and holding_
// stays untouched.
bool SingButton::accessibilityPress() {
    if (owner_) {
        owner_->singDown();
        owner_->singUp();
    }
    return true;
}

void SingButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    holding_ = true;
    if (owner_) owner_->singDown();
}

void SingButton::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts only after a press accepted here, so a press refused while the button was
    // disabled yields no singUp().
    if (event->button() != Qt::LeftButton || !holding_) return;
    holding_ = false;
    if (owner_) owner_->singUp();
}

}  // namespace kelvo::ui
