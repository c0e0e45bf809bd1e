/*
 * Draws text and the link glyph and keeps shared fonts and colours. Those are made on first use
 * and live in static storage, so the returned references stay valid while the program runs. The
 * drawing functions wrap their painter changes in save and restore, so a caller's pen, font and
 * clip come back unchanged.
 */
#include "ui/text_helpers.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace kelvo::ui {

int textFontSlot(double size) { return std::clamp(int(size), 1, 39); }

const QFont& textFont(bool monospaced, double size) {
    static std::array<std::optional<QFont>, 40> plain, mono;
    auto& slot = (monospaced ? mono : plain)[textFontSlot(size)];
    if (!slot) {
        QFont font = QFontDatabase::systemFont(monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
        app::setTypeSize(font, size);
        font.setWeight(QFont::Normal);
        slot = font;
    }
    return *slot;
}

void drawTextInRect(QPainter& p, const QString& text, const ThemeColour* colour, bool monospaced, const QRectF& rect,
                    double size) {
    p.save();
    p.setFont(textFont(monospaced, size));
    p.setPen((colour ? *colour : inkColour()).now());
    p.setClipRect(rect, Qt::IntersectClip);
    p.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    p.restore();
}

// Goes down in half steps: from 12 with a least of 10 it measures 12, 11.5, 11 and 10.5. The least
// size itself is returned unmeasured, so the text can still be too wide.
double fittedMonoSize(const QString& text, double width, double size, double least) {
    for (; size > least; size -= 0.5)
        if (QFontMetricsF(monoFont(size)).horizontalAdvance(text) <= width) return size;
    return least;
}

void drawTextOnBaseline(QPainter& p, const QString& text, const QFont& font, const QColor& colour, double x,
                        double baseline, double width) {
    const QFontMetricsF metrics(font);
    p.save();
    p.setFont(font);
    p.setPen(colour);
    // The width clips the text; it neither wraps nor shortens it. Rounding the height up and
    // adding 1 leaves room below the descent.
    const QRectF box(x, baseline - metrics.ascent(), width, std::ceil(metrics.ascent() + metrics.descent()) + 1);
    p.setClipRect(box, Qt::IntersectClip);
    p.drawText(QPointF(x, baseline), text);
    p.restore();
}

// The floor of 1.3 takes over below a width of 13: 10 gives 1.3, 20 gives 2.
double linkGlyphLineWidth(const QRectF& rect) { return std::max(0.1 * rect.width(), 1.3); }

void drawLinkGlyph(QPainter& p, const QColor& colour, const QRectF& rect) {
    // Each QTransform call acts before those already made, so a point of the unit square is first
    // centred on 0, then scaled, turned and moved to the centre of rect. Reordering the calls
    // would move the glyph.
    QTransform t;
    t.translate(rect.x() + rect.width() / 2, rect.y() + rect.height() / 2);
    t.rotate(-35);
    t.scale(1.08 * rect.width(), 1.08 * rect.height());
    t.translate(-0.5, -0.5);
    QPen pen(colour, linkGlyphLineWidth(rect));
    const auto link = [&](const QRectF& unit, const QPointF& crossing) {
        QPainterPath path;
        path.addRoundedRect(unit, 0.14, 0.14);
        strokeAroundGap(p, t.map(path), pen, rect, t, crossing);
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    link(QRectF(0.08, 0.3, 0.52, 0.28), QPointF(0.4, 0.58));
    link(QRectF(0.4, 0.42, 0.52, 0.28), QPointF(0.6, 0.42));
    p.restore();
}

const ThemeColour& linkBlue() {
    static const ThemeColour c = look::accentColour(76 / 255.0, 141 / 255.0, 1);
    return c;
}

const ThemeColour& laneViolet() {
    static const ThemeColour c = look::accentColour(0.69, 0.5, 1.0);
    return c;
}

}  // namespace kelvo::ui
