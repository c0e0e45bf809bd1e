/*
 * Draws the hint bubble and tracks the pointer and press state of its Undo button. The bubble is
 * transparent to the mouse, so a separate invisible sibling widget receives the button's events
 * and passes them to undoPress, undoDrag and undoRelease. Hover arrives through pointerAt, from
 * that sibling or from the owner's watch. placeUndo keeps the sibling aligned whenever the bubble
 * moves, resizes, shows or changes kind, and the owner hears only of hover changes and a completed
 * undo.
 */
#include "ui/hint_view.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "app/hint_logic.h"
#include "ui/theme.h"

namespace kelvo::ui {

namespace {

// The Undo button's own input: the bubble draws it, this takes its presses.
class HintUndoButton : public QWidget {
public:
    // Parented to the bubble's parent, since a child of the bubble would be passed over by the
    // mouse along with it. Mouse tracking is needed for moves without a button held, which drive
    // the hover shade.
    explicit HintUndoButton(HintView* hint) : QWidget(hint->parentWidget()), hint_(hint) {
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setCursor(Qt::ArrowCursor);
        setAccessibleName(QStringLiteral("Undo"));
        setProperty("hintView", true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) hint_->undoPress();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPointF at = hint_->mapFromGlobal(event->globalPosition());
        if (event->buttons() & Qt::LeftButton) hint_->undoDrag(at);
        else hint_->pointerAt(at);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) hint_->undoRelease();
    }

private:
    // Not owned. The bubble's destructor deletes this widget, so the pointer stays valid for as
    // long as the button exists.
    HintView* hint_;
};

app::shell::Size toSize(const QSizeF& s) { return {s.width(), s.height()}; }

}  // namespace

HintView::HintView(QWidget* parent) : QWidget(parent) {
    // Clicks anywhere but on Undo reach what lies below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // The root view leaves a press on the bubble's Undo to it, even over a pane gap.
    setProperty("hintView", true);
}

// One shared font for measuring and painting, so wantedSize agrees with what is drawn.
const QFont& HintView::font() {
    static const QFont f = monoFont(10);
    return f;
}

// Doesn't resize the bubble; the caller has to place it again for a text of another width.
void HintView::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    update();
}

void HintView::setKind(int kind) {
    if (kind == kind_) return;
    kind_ = kind;
    placeUndo();
    update();
}

void HintView::setLeaving() {
    leaving_ = true;
    if (undoButton_) undoButton_->hide();
}

QSizeF HintView::wantedSize() const {
    const app::shell::Size s = app::shell::hintWantedSize(QFontMetricsF(font()).horizontalAdvance(text_), kind_);
    return {s.width, s.height};
}

// Follows the current size, so it is meaningful only once the bubble has its geometry.
QRectF HintView::undoRect() const {
    const app::shell::Rect r = app::shell::hintUndoRect(kind_, toSize(QSizeF(size())));
    return {r.x, r.y, r.width, r.height};
}

// As a sibling, the button isn't deleted by Qt along with the bubble. If the common parent has
// already destroyed it, the QPointer is null and the delete does nothing.
HintView::~HintView() { delete undoButton_; }

// Creates the button on first need and afterwards only moves, shows or hides it. The rectangle is
// shifted by pos() because the button lives in the parent's coordinates. Checking leaving_ keeps a
// late move or resize from bringing it back during the fade.
void HintView::placeUndo() {
    if (kind_ == 2 && !leaving_ && parentWidget()) {
        if (!undoButton_) undoButton_ = new HintUndoButton(this);
        undoButton_->setGeometry(undoRect().translated(pos()).toRect());
        undoButton_->setVisible(isVisible());
        undoButton_->raise();
    } else if (undoButton_) {
        undoButton_->hide();
    }
}

void HintView::resizeEvent(QResizeEvent*) { placeUndo(); }
void HintView::moveEvent(QMoveEvent*) { placeUndo(); }
void HintView::showEvent(QShowEvent*) { placeUndo(); }
void HintView::hideEvent(QHideEvent*) {
    if (undoButton_) undoButton_->hide();
}

// The owner is told only when the pointer enters or leaves, not on each move. Leaving also drops
// the button's hover shade, as the code further down runs only for a pointer inside.
void HintView::pointerAt(const QPointF& point) {
    const bool inside = rect().contains(point.toPoint()) && isVisible();
    if (inside != hovered_) {
        hovered_ = inside;
        if (!inside && undoHovered_) {
            undoHovered_ = false;
            update();
        }
        if (owner_) owner_->hintHovered(this, inside);
        if (!inside) return;
    }
    if (!inside) return;
    const bool onUndo = undoRect().contains(point);
    if (onUndo != undoHovered_) {
        undoHovered_ = onUndo;
        update();
    }
}

void HintView::undoPress() {
    if (leaving_ || kind_ != 2) return;
    undoPressed_ = true;
    update();
}

// Dragging off the button disarms it and dragging back arms it again. A press, a drag outside and
// a release there therefore undo nothing.
void HintView::undoDrag(const QPointF& point) {
    if (!undoPressed_ && !undoRect().contains(point)) return;
    const bool in = undoRect().contains(point);
    if (in == undoPressed_) return;
    undoPressed_ = in;
    update();
}

// The pressed state is cleared before the owner is called, and nothing touches the bubble after
// that call, which starts its removal.
void HintView::undoRelease() {
    const bool was = undoPressed_;
    undoPressed_ = false;
    update();
    if (was && owner_) owner_->hintUndo();
}

void HintView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    const QRectF bounds(0, 0, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceGray(0.16, 1).now());
    p.drawRoundedRect(bounds, 6, 6);
    strokeRoundedRect(p, themeGray(0.36, 1).now(), bounds, 6);
    if (kind_ == 1) {
        p.save();
        p.setClipRect(QRectF(4, 4, 8, h - 8));
        p.setPen(QPen(dimInkColour().now(), 1));
        // Each line rises at 45 degrees, h - 8 across and h - 8 up. The first one ends at x = 4,
        // the strip's left edge; at h = 20 the starts run from -8 to 9.5, six lines, and the clip
        // trims them to the strip.
        for (double x = 12 - h; x < 12; x += 3.5) p.drawLine(QPointF(x, h - 4), QPointF(x + h - 8, 4));
        p.restore();
    }
    const QFontMetricsF metrics(font());
    p.setFont(font());
    p.setPen(inkColour().now());
    const double textX = app::shell::hintTextX(kind_);
    const double top = std::round((h - metrics.height()) / 2);
    // Text that doesn't fit is cut off by the clip, 2 points before the Undo button or 4 before
    // the bubble's edge. The maximum below keeps the clip from getting a negative width in a very
    // narrow bubble.
    const double right = kind_ == 2 ? undoRect().x() - 2 : w - 4;
    p.save();
    p.setClipRect(QRectF(textX, 0, std::max(right - textX, 0.0), h));
    p.drawText(QPointF(textX, top + metrics.ascent()), text_);
    p.restore();
    if (kind_ == 2) {
        const QRectF undo = undoRect();
        // Pressed takes precedence over hovered.
        const double gray = undoPressed_ ? 0.38 : undoHovered_ ? 0.31 : 0.25;
        p.setPen(Qt::NoPen);
        p.setBrush(surfaceGray(gray, 1).now());
        p.drawRoundedRect(undo, 4, 4);
        // The light surfaces rise toward white, so these fills land a few levels from the bubble's:
        // the bubble's own outline colour keeps the button in sight.
        if (isLightAppearance()) strokeRoundedRect(p, themeGray(0.36, 1).light, undo, 4);
        const QString label = QStringLiteral("Undo");
        const double lw = metrics.horizontalAdvance(label);
        p.setPen(inkColour().now());
        p.drawText(QPointF(std::round(undo.center().x() - lw / 2),
                           std::round(undo.y() + (undo.height() - metrics.height()) / 2) + metrics.ascent()),
                   label);
    }
}

}  // namespace kelvo::ui
