/*
 * Draws the EQ card and turns mouse gestures into calls on the owner. A press opens a drag with
 * eqBegin, moves send gains through eqDrag and the release closes it with eqEnd. None of these
 * writes db_: new gains come back through showBands, which triggers the repaint. The hovered and
 * dragged bands meet in activeBand, which picks the read-out and the ringed handle. The owner is
 * held weakly, so it is tested before use.
 */
#include "ui/master_eq_graph.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/text_helpers.h"
#include "ui/theme.h"

namespace kelvo::ui {

MasterEqCell::MasterEqCell(WidgetOwner* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    // Without tracking, moves would arrive only while a button is down and hovering would not
    // work.
    setMouseTracking(true);
    setAccessibleName("Master EQ");
}

void MasterEqCell::showBands(const std::array<float, kEqBands>& db, const std::array<bool, kEqBands>& pinned) {
    if (db == db_ && pinned == pinned_) return;
    db_ = db;
    pinned_ = pinned;
    update();
}

// Labels and enabled states are taken from the gains and pins at this moment, so the menu has to
// be built afresh for each opening. The actions carry the band by value and do not depend on the
// hover.
QMenu* MasterEqCell::menuFor(int band) {
    if (band < 0 || band >= kEqBands) return nullptr;
    auto* menu = new QMenu("EQ", this);
    const QString label = QString::fromStdString(eqBandLabel(band));
    QAction* pin = menu->addAction((pinned_[band] ? "Unpin " : "Pin ") + label);
    connect(pin, &QAction::triggered, this, [this, band] {
        if (owner_) owner_->eqTogglePin(band);
    });
    QAction* reset = menu->addAction("Reset " + label);
    reset->setEnabled(db_[band] != 0);
    connect(reset, &QAction::triggered, this, [this, band] {
        if (owner_) owner_->eqReset(band);
    });
    menu->addSeparator();
    QAction* flat = menu->addAction("Flat");
    flat->setEnabled(std::any_of(db_.begin(), db_.end(), [](float g) { return g != 0; }));
    connect(flat, &QAction::triggered, this, [this] {
        if (owner_) owner_->eqFlat();
    });
    return menu;
}

void MasterEqCell::setHover(int band) {
    if (band == hover_) return;
    hover_ = band;
    update();
}

void MasterEqCell::hoverAt(const QPointF& point) {
    // bandAt is given x alone, so the rectangle test is what rejects points above or below the
    // card.
    setHover(rect().contains(point.toPoint()) ? geometry().bandAt(point.x()) : -1);
}

void MasterEqCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int band = geometry().bandAt(event->position().x());
    // eqBegin is asked last, only for a real band and a live owner. If it refuses, drag_ stays -1
    // and the release sends no eqEnd.
    if (band < 0 || !owner_ || !owner_->eqBegin(band)) return;
    drag_ = hover_ = band;
    // Moves are measured from this fixed start, not from the previous move, so rounding does not
    // add up along the drag.
    originY_ = event->position().y();
    originDb_ = db_[band];
    update();
}

void MasterEqCell::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int band = geometry().bandAt(event->position().x());
    if (band < 0) return;
    // Qt sends a further release after a double click; with drag_ cleared, that release does not
    // call eqEnd.
    drag_ = -1;
    if (owner_) owner_->eqReset(band);
}

void MasterEqCell::mouseMoveEvent(QMouseEvent* event) {
    // Hover is left alone during a drag, so the active band stays the dragged one even when the
    // pointer crosses its neighbours. Shift is read on each move and can change midway.
    if (drag_ >= 0) {
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        const double gain = eqDragGain(originDb_, originY_, event->position().y(), geometry().halfRange(), shift);
        if (owner_) owner_->eqDrag(drag_, float(gain));
        return;
    }
    // The pointer is tracked only while the window has the keys.
    if (isActiveWindow()) hoverAt(event->position());
}

void MasterEqCell::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || drag_ < 0) return;
    drag_ = -1;
    if (owner_) owner_->eqEnd();
    // The pointer may have ended over another band or outside the card, so the hover is worked out
    // again. setHover skips its repaint when the band is unchanged, hence the explicit update.
    hoverAt(event->position());
    update();
}

void MasterEqCell::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // A drag outlives this, since activeBand prefers drag_ to hover_.
    setHover(-1);
}

void MasterEqCell::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = menuFor(geometry().bandAt(event->pos().x()));
    if (!menu) return;
    // exec returns once the menu has closed, so the menu can be deleted right after it.
    menu->exec(event->globalPos());
    delete menu;
}

void MasterEqCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const EqGeometry g = geometry();
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceGray(0.08, 1).now());
    p.drawRoundedRect(QRectF(rect()), 10, 10);

    drawTextInRect(p, "EQ", &dimInkColour(), true, QRectF(8, 6, 60, 13), 9);
    const int active = activeBand();
    if (active >= 0) {
        const QString readout = QString::fromStdString(eqReadout(active, db_[active]));
        // The width is rounded up with 2 to spare so the text isn't cut, and the box ends 8 from
        // the right edge.
        const double t = std::ceil(QFontMetricsF(textFont(true, 9)).horizontalAdvance(readout)) + 2;
        drawTextInRect(p, readout, &inkColour(), true, QRectF(W - 8 - t, 6, t, 13), 9);
    }

    for (const double db : {12.0, 6.0, 0.0, -6.0, -12.0})
        p.fillRect(QRectF(g.plotX, std::round(g.yOf(db)) - 0.5, g.plotWidth, 1),
                   themeGray(db == 0 ? 0.24 : 0.14, 1).now());
    const QFont scaleFont = monoFont(8);
    const QFontMetricsF scaleMetrics(scaleFont);
    p.setFont(scaleFont);
    p.setPen(themeGray(0.4, 1).now());
    for (const auto& [db, text] :
         {std::pair{12.0, QString("+12")}, {0.0, QString("0")}, {-12.0, QString("\u221212")}}) {
        // Labels end at x = 18 whatever their width. drawText places the baseline, so the ascent
        // is added to the top.
        const double w = scaleMetrics.horizontalAdvance(text);
        const double top = std::round(g.yOf(db)) - scaleMetrics.height() / 2;
        p.drawText(QPointF(18 - w, top + scaleMetrics.ascent()), text);
    }

    const std::vector<EqPoint> curve = eqResponseCurve(g, db_);
    if (!curve.empty()) {
        QPainterPath line;
        line.moveTo(curve.front().x, curve.front().y);
        for (std::size_t i = 1; i < curve.size(); ++i) line.lineTo(curve[i].x, curve[i].y);
        // The copy is taken before the outline is closed, so the stroke follows the curve alone.
        // The area is closed along 0 dB, filling boosts above that line and cuts below it.
        QPainterPath area = line;
        area.lineTo(g.plotX + g.plotWidth, g.yOf(0));
        area.lineTo(g.plotX, g.yOf(0));
        area.closeSubpath();
        p.fillPath(area, washColour(0.06).now());
        p.strokePath(line, QPen(themeGray(0.55, 1).now(), 1.25, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    }

    const double y0 = std::round(g.yOf(0));
    for (int k = 0; k < kEqBands; ++k) {
        const double xr = std::round(g.xOfBand(k)), yr = std::round(g.yOf(db_[k]));
        p.fillRect(QRectF(xr - 1, g.plotY + 2, 2, g.plotHeight - 4), themeGray(0.2, 1).now());
        // A pin outranks the pointer in the choice of colour; an active pinned band is still
        // marked by the ring.
        const ThemeColour& c = pinned_[k] ? inkColour() : k == active ? themeGray(0.75, 1) : dimInkColour();
        // The bar joins 0 dB to the handle, with min and fabs serving both boosts and cuts. Both
        // ends are rounded, so a flat band differs by 0 and gets no bar.
        if (std::fabs(yr - y0) > 0.5)
            p.fillRect(QRectF(xr - 1, std::min(y0, yr), 2, std::fabs(yr - y0)),
                       pinned_[k] ? c.now() : c.withAlpha(0.6));
        QRectF handle;
        p.setPen(Qt::NoPen);
        if (pinned_[k]) {
            handle = QRectF(xr - 7, yr - 3, 14, 6);
            p.setBrush(c.now());
            p.drawRoundedRect(handle, 1.5, 1.5);
        } else {
            handle = QRectF(xr - 5, yr - 2.5, 10, 5);
            // The card's own gray is filled in first to cover the column, bar and curve behind the
            // hollow handle. The outline is inset by half its pen width to stay inside the same
            // box.
            p.setBrush(surfaceGray(0.08, 1).now());
            p.drawRoundedRect(handle, 1.5, 1.5);
            p.setPen(QPen(c.now(), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(handle.adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
        }
        if (k == active) strokeRoundedRect(p, themeGray(0.6, 1).now(), handle.adjusted(-3, -3, 3, 3), 3);
    }

    const QFont nameFont = monoFont(8);
    p.setFont(nameFont);
    for (int k = 0; k < kEqBands; ++k) {
        p.setPen((pinned_[k] ? inkColour() : dimInkColour()).now());
        // The box reaches 4 past the column on both sides, giving wide names room while keeping
        // them centred.
        const QRectF box(g.xOfBand(k) - g.column() / 2 - 4, g.plotY + g.plotHeight + 3, g.column() + 8, 12);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(eqBandName(k)));
    }
}

}  // namespace kelvo::ui
