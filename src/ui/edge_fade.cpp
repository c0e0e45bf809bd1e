/*
 * Fades scrolled content into the surface colour at the edges where more is hidden. The overlay
 * lies over a scroll area's viewport and learns of movement from the vertical scroll bar's signals
 * and from move and resize events of the viewport and document. These lead to follow(), which
 * measures the hidden lengths above and below, stores them and requests a repaint of a strip whose
 * fade depth changed. Painting then turns the stored lengths into gradients.
 */
#include "ui/edge_fade.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace kelvo::ui {

namespace {

// Pairs of position along the strip and share of opacity, from full at the outer edge to none at
// the inner one; positions must lie within 0 to 1.
constexpr double kStops[13][2] = {{0, 1},         {0.19, 0.738},  {0.34, 0.541},  {0.47, 0.382},  {0.565, 0.278},
                                  {0.65, 0.194},  {0.73, 0.126},  {0.802, 0.075}, {0.861, 0.042}, {0.91, 0.021},
                                  {0.952, 0.008}, {0.982, 0.002}, {1, 0}};

void fadeStrip(QPainter& p, const QColor& colour, const QRectF& strip, const QPointF& from, const QPointF& to) {
    QLinearGradient gradient(from, to);
    for (const auto& stop : kStops) {
        QColor c = colour;
        // Scales the colour's own alpha, so a translucent surface stays translucent: alpha 0.5 at
        // position 0.34 gives about 0.27.
        c.setAlphaF(float(colour.alphaF() * stop[1]));
        gradient.setColorAt(stop[0], c);
    }
    p.fillRect(strip, gradient);
}

}  // namespace

// Grows quickly at first and levels off at 24 once 24 points are hidden. With 12 hidden, pad 0
// gives 18 and pad 8 gives 20. With nothing hidden the pad doesn't count either.
double fadeDepth(double hidden, double pad) {
    if (hidden <= 0) return 0;
    const double s = std::min(hidden / 24, 1.0);
    return pad + (24 - pad) * s * (2 - s);
}

void drawEdgeFade(QPainter& p, bool horizontal, const QColor& colour, const QRectF& rect, double before, double after,
                  double padBefore, double padAfter) {
    // Each fade gets at most half the length, so the two can't overlap: a rectangle 40 long holds
    // 20 and 20.
    const double half = (horizontal ? rect.width() : rect.height()) / 2;
    const double d1 = std::min(half, fadeDepth(before, padBefore));
    const double d2 = std::min(half, fadeDepth(after, padAfter));
    p.save();
    if (d1 > 0) {
        if (horizontal)
            fadeStrip(p, colour, QRectF(rect.left(), rect.top(), d1, rect.height()), rect.topLeft(),
                      rect.topLeft() + QPointF(d1, 0));
        else
            fadeStrip(p, colour, QRectF(rect.left(), rect.top(), rect.width(), d1), rect.topLeft(),
                      rect.topLeft() + QPointF(0, d1));
    }
    if (d2 > 0) {
        if (horizontal)
            fadeStrip(p, colour, QRectF(rect.right() - d2, rect.top(), d2, rect.height()), rect.topRight(),
                      rect.topRight() - QPointF(d2, 0));
        else
            fadeStrip(p, colour, QRectF(rect.left(), rect.bottom() - d2, rect.width(), d2), rect.bottomLeft(),
                      rect.bottomLeft() - QPointF(0, d2));
    }
    p.restore();
}

// A child of the scroll area, not of the viewport, so scrolling the content doesn't carry it
// along.
EdgeFade::EdgeFade(QScrollArea* scroll, const ThemeColour& surface)
    : QWidget(scroll), scroll_(scroll), surface_(surface) {
    // Clicks and wheel turns must reach the content beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(scroll->viewport()->geometry());
    // Above the content, below the scroller.
    raise();
    if (QScrollBar* bar = scroll->verticalScrollBar()) {
        // raise() orders siblings only, so it is used just when the bar shares this parent. It
        // must come after the overlay's own raise().
        if (bar->parentWidget() == scroll) bar->raise();
        connect(bar, &QScrollBar::valueChanged, this, [this] { follow(); });
        connect(bar, &QScrollBar::rangeChanged, this, [this] { follow(); });
    }
    scroll->viewport()->installEventFilter(this);
    watchDocument();
    follow();
}

EdgeFade* EdgeFade::attachTo(QScrollArea* scroll, const ThemeColour& surface) {
    auto* fade = new EdgeFade(scroll, surface);
    // A child added to a parent that is already visible stays hidden until shown.
    fade->show();
    return fade;
}

EdgeFade* EdgeFade::of(QWidget* view) {
    if (!view) return nullptr;
    for (QObject* child : view->children())
        if (auto* fade = dynamic_cast<EdgeFade*>(child)) return fade;
    return nullptr;
}

// Run again from follow(), so a document widget set or replaced later gets watched too.
void EdgeFade::watchDocument() {
    if (!scroll_ || !scroll_->widget() || scroll_->widget() == document_) return;
    document_ = scroll_->widget();
    document_->installEventFilter(this);
}

bool EdgeFade::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) follow();
    // The event is only observed and still reaches its widget. follow() moves just the overlay,
    // which isn't watched, so it can't trigger itself.
    return QWidget::eventFilter(watched, event);
}

void EdgeFade::follow() {
    if (!scroll_) return;
    watchDocument();
    const QRect frame = scroll_->viewport()->geometry();
    if (geometry() != frame) setGeometry(frame);
    double above = 0, below = 0;
    if (document_) {
        // Scrolled content has a negative y. A document 500 tall at y -100 in a viewport of 300
        // has 100 hidden above and 100 below; a short document gives a negative length, which
        // means no fade.
        const double visibleTop = -document_->y();
        above = visibleTop;
        below = document_->height() - (visibleTop + frame.height());
    }
    const double strip = std::min(height() / 2.0, 24.0);
    // Depths are compared, not lengths, so scrolling on with more than 24 hidden at both ends
    // requests no repaint here.
    if (fadeDepth(above, padBefore_) != fadeDepth(before_, padBefore_)) update(QRect(0, 0, width(), int(strip)));
    if (fadeDepth(below, padAfter_) != fadeDepth(after_, padAfter_))
        update(QRect(0, int(height() - strip), width(), int(strip) + 1));
    // Stored after the comparisons, which need the old lengths; update() only schedules, so
    // painting sees the new ones.
    before_ = above;
    after_ = below;
}

void EdgeFade::setPadBefore(double pad) {
    if (pad == padBefore_) return;
    padBefore_ = pad;
    update();
}

void EdgeFade::setPadAfter(double pad) {
    if (pad == padAfter_) return;
    padAfter_ = pad;
    update();
}

// Measures afresh, then gives each depth as a fraction of 24: with 12 hidden, no pad and enough
// height the answer is 0.75.
std::pair<double, double> EdgeFade::qaStrengths() {
    follow();
    const double half = height() / 2.0;
    return {std::min(half, fadeDepth(before_, padBefore_)) / 24, std::min(half, fadeDepth(after_, padAfter_)) / 24};
}

void EdgeFade::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawEdgeFade(p, false, surface_.now(), QRectF(rect()), before_, after_, padBefore_, padAfter_);
}

PassiveLabel::PassiveLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Mouse events pass through the text to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace kelvo::ui
