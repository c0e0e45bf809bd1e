/*
 * Turns a RollKeyboard's key rectangles, labels and held state into paint, and mouse events into
 * presses on it. The widget keeps no key state itself, only a count of its paints, and passes its
 * current size along with each geometry request. refreshKeys asks the model whether a repaint is
 * due and paintEvent tells it when one has been made, so the two must stay paired. Mouse presses
 * and releases ask for a repaint at once.
 */
#include "ui/piano_view.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "ui/theme.h"

namespace kelvo::ui {

namespace {

// Indices of the white keys over two octaves and the closing note, listed apart so that they can
// be painted before the black ones.
constexpr int kWhiteOrder[] = {0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19, 21, 23, 24};

QRectF qt(const app::shell::Rect& r) { return {r.x, r.y, r.width, r.height}; }

void fillRounded(QPainter& p, const QRectF& r, const QColor& colour) {
    QPainterPath path;
    path.addRoundedRect(r, 6, 6);
    p.fillPath(path, colour);
}

}  // namespace

void drawCenteredMonoText(QPainter& p, const QString& text, const QColor& colour, const QRectF& rect, double size) {
    QFont font = monoFont(size);
    double width = QFontMetricsF(font).horizontalAdvance(text);
    const double fitted = app::fittedTextSize(size, width, rect.width());
    // The smaller font has to be measured again, since the centring below works with the width of
    // the text as drawn.
    if (fitted != size) {
        font = monoFont(fitted);
        width = QFontMetricsF(font).horizontalAdvance(text);
    }
    const QFontMetricsF metrics(font);
    const double x = std::round(rect.x() + rect.width() / 2 - width / 2);
    const double y = std::round(rect.y() + (rect.height() - metrics.height()) / 2);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPointF(x, y + metrics.ascent()), text);
}

PianoView::PianoView(app::ControllerState& state, app::KeyboardHost& host, QWidget* parent)
    : QWidget(parent), keys_(state, host) {
    setFocusPolicy(Qt::ClickFocus);
}

void PianoView::refreshKeys() {
    if (keys_.needsRedraw()) update();
}

QRectF PianoView::qaKeyRect(int key) const { return qt(keys_.keyRect(key, width(), height())); }

QPointF PianoView::qaKeyPoint(int key) const {
    const app::shell::Point at = keys_.keyPoint(key, width(), height());
    return {at.x, at.y};
}

void PianoView::drawKey(QPainter& p, int key) {
    const app::shell::Rect r = keys_.keyRect(key, width(), height());
    if (r.width <= 0 || r.height <= 0) return;
    // In drum mode the index is a pad, so the black-key test on note numbers must not apply to it.
    const bool drums = keys_.drums(), black = !drums && app::RollKeyboard::black(key), lit = keys_.held(key);
    const QRectF rect = qt(r);
    // A rim in the panel colour, 1.5 wide on each side, sets a black key off from the white keys
    // already painted beneath it.
    if (black) fillRounded(p, rect.adjusted(-1.5, -1.5, 1.5, 1.5), panelColour().now());
    const QColor fill = lit ? inkColour().now()
                            : (drums   ? surfaceGray(0.15, 1)
                               : black ? surfaceGray(0.085, 1)
                                       : surfaceGray(0.19, 1))
                                  .now();
    fillRounded(p, rect, fill);
    const QColor labelColour = lit ? panelColour().now() : inkColour().now();
    const QColor letterColour = lit ? themeGray(0.28, 1).now() : dimInkColour().now();
    double top = r.y, area = r.height;
    // White keys start their text at 54 percent of the widget's height, while black keys and pads
    // use their whole rectangle.
    if (!drums && !black) {
        top = std::round(height() * 0.54);
        area = r.bottom() - top;
    }
    // The name gets the upper 55 percent of the area and the computer keys the lower 45, each
    // giving up 3 at its outer edge. In an area 100 high the name has 52 and the letters 42.
    drawCenteredMonoText(p, QString::fromStdString(keys_.label(key)), labelColour,
                         QRectF(r.x, top + 3, r.width, area * 0.55 - 3), black ? 10 : 12);
    const std::string letters = keys_.keysOf(key);
    if (!letters.empty())
        drawCenteredMonoText(p, QString::fromStdString(letters), letterColour,
                             QRectF(r.x, top + area * 0.55, r.width, area * 0.45 - 3), drums ? 10 : 9);
}

void PianoView::paintEvent(QPaintEvent*) {
    ++paints_;
    keys_.markDrawn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (keys_.drums()) {
        for (int pad = 0; pad < app::RollKeyboard::kPads; ++pad) drawKey(p, pad);
        return;
    }
    // White keys go first because the black ones overlap them and must end up on top.
    for (const int key : kWhiteOrder) drawKey(p, key);
    for (int key = 0; key < app::RollKeyboard::kKeys; ++key)
        if (app::RollKeyboard::black(key)) drawKey(p, key);
}

void PianoView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    keys_.press({event->position().x(), event->position().y()}, width(), height());
    keys_.forceRedraw();
    update();
}

// Needs no position: Qt sends the release to the widget that took the press, even when the pointer
// has left it.
void PianoView::mouseReleaseEvent(QMouseEvent*) {
    keys_.release();
    keys_.forceRedraw();
    update();
}

}  // namespace kelvo::ui
