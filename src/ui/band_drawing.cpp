// The band strip's drawing inside the roll's drawing pass: each band's plate, velocity stems, a
// Lane's line with its resting stretches and point handles, the Locks of the notes with their
// handles, the range labels, a bus row's header line, the hint of an empty band, the chip column
// left of the grid, and the floating label and value read-out over everything.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "app/band_strip.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "ui/roll_view.h"
#include "ui/text_helpers.h"
#include "ui/theme.h"

namespace kelvo::ui {

namespace {

QRectF bandRect(const app::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// This measures text that drawTextInRect draws with its flag true; systemWidth serves the text
// drawn with false. Mixing them up would misplace whatever follows the text.
double monoWidth(const QString& text, double size) { return QFontMetricsF(monoFont(size)).horizontalAdvance(text); }

double systemWidth(const QString& text, double size) {
    QFont font;
    app::setTypeSize(font, size);
    return QFontMetricsF(font).horizontalAdvance(text);
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Qt counts dash lengths in pen widths; with a pen of width 1, on and off are plain view units.
void dashedLine(QPainter& p, QPointF a, QPointF b, const QColor& colour, double on, double off) {
    QPen pen(colour, 1);
    pen.setDashPattern({on, off});
    p.setPen(pen);
    p.drawLine(a, b);
}

}  // namespace

// The shade is opaque, and the hint and range labels reuse it as their background to cover the
// lines beneath them.
ThemeColour PianoRoll::plateShade(const app::StripBand& band) const {
    return surfaceGray(band.chosen ? 0.085 : 0.055, 1);
}

void PianoRoll::drawBands(QPainter& p) {
    app::BandStrip& strip = roll_.strip();
    if (!roll_.stripShown() || strip.bands.empty()) return;
    const double W = drawnWidth(), H = height(), left = roll_.left, top = roll_.stripTop();
    p.save();
    // The clip keeps stems, lines and handles that reach past the grid's left edge out of the chip
    // column.
    p.setClipRect(QRectF(left, top, W - left, H - top));
    for (const app::StripBand& band : strip.bands) {
        QPainterPath plate;
        plate.addRoundedRect(QRectF(left, band.y0, W - left, band.y1 - band.y0), 5, 5);
        p.fillPath(plate, plateShade(band).now());
        // Kind 0 is the velocity band. The content comes first and the texts after it, so the
        // labels stay on top of the lines.
        if (band.kind == 0) drawBandVelocity(p, band);
        else drawBandLane(p, band);
        if (strip.busRow()) drawBandHeader(p, band);
        drawBandRange(p, band);
        // The hint appears only when a Lane band has neither a Lane slot nor Locks.
        if (band.kind != 0 && strip.slotOf(band) < 0 && strip.locksOf(band) == 0) drawEmptyBand(p, band);
    }
    p.restore();
}

void PianoRoll::drawBandVelocity(QPainter& p, const app::StripBand& band) {
    app::BandStrip& strip = roll_.strip();
    app::ControllerState& s = roll_.state();
    const double base = strip.baseOf(band), top = strip.topOf(band);
    // The loop also stops at the size of roll_.steps, which is indexed directly: 16 pattern steps,
    // start 8, a view of 32 and 64 loaded steps give an end of 16.
    const int end = std::min({s.patternSteps(), roll_.start + roll_.viewCount, int(roll_.steps.size())});
    for (int i = std::max(roll_.start, 0); i < end; ++i) {
        // startF may lie between two steps, so a part-scrolled view shifts the cells smoothly
        // while i stays whole.
        const double x0 = roll_.left + (i - roll_.startF) * roll_.cellWidth;
        if (x0 + 5 < roll_.left) continue;
        // The notes are counted before any is drawn, because noteX needs both the note's place
        // among the sounding ones and their total.
        int count = 0;
        for (const Note& n : roll_.steps[i].notes) count += n.velocity > 0;
        int w = 0;
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            const Note& n = roll_.steps[i].notes[slot];
            if (n.velocity == 0) continue;
            // Step and slot are packed into one id, the same one the Locks use, so hover, focus
            // and handle rectangles agree across bands.
            const int id = i * kSlotsPerStep + slot;
            const double x = band_.noteX(x0, w++, count);
            // Velocity 127 ends 8 below the top, leaving room for the round handle. With base 200
            // and top 100, velocity 127 lands at 108 and 64 at about 153.6.
            const double y = base - (base - top - 8) * n.velocity / 127.0;
            const bool selected = i < 1024 && roll_.focusedNote(id);
            const QColor ink = id == roll_.hoverId || selected ? themeGray(0.91, 1).now()
                               : band.chosen                   ? dimInkColour().now()
                                                               : dimInkColour().withAlpha(0.6);
            p.fillRect(QRectF(x, y, selected ? 2 : 1, base - y), ink);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QRectF(x - 3, y - 3, 7, 7));
            // A band that is not chosen must not write here: velocity and Lock handles share this
            // map under the same ids.
            if (band.chosen) roll_.velocityRects[id] = {x - 3, y - 3, 7, 7};
        }
    }
}

// Draws a Lane as solid stretches where points give the value and dashed stretches at the band's
// own value where the Lane rests, then the handles, then the Locks.
void PianoRoll::drawBandLane(QPainter& p, const app::StripBand& band) {
    app::BandStrip& strip = roll_.strip();
    app::ControllerState& s = roll_.state();
    const double xL = roll_.left, xR = drawnWidth();
    const float own = strip.ownValueOf(band);
    const auto y = [&](double v) { return strip.yIn(v, band); };
    const QColor ink = band.chosen ? laneViolet().now() : laneViolet().withAlpha(0.55);
    const QColor dim = dimInkColour().now();
    // The ends are held to the grid, so a stretch that starts far to the left isn't dashed from
    // there.
    const auto restRun = [&](double a, double b) {
        if (a >= b) return;
        dashedLine(p, {std::max(a, xL), y(own)}, {std::min(b, xR), y(own)}, dim, 3, 3);
    };
    // The upright dashes link a point's height with the own value; a jump of less than 1 is too
    // small to show.
    const auto restJoin = [&](double x, double ya, double yb) {
        if (x < xL || x > xR || std::fabs(yb - ya) < 1) return;
        dashedLine(p, {x, ya}, {x, yb}, dim, 3, 3);
    };
    const bool drawable = strip.drawableBand(band);
    if (drawable) dashedLine(p, {xL, y(own)}, {xR, y(own)}, dimInkColour().withAlpha(0.45), 1, 3);
    const std::vector<LanePoint> points = strip.pointsOf(band);
    // A Lane without points rests over its whole width.
    if (drawable && points.empty()) restRun(xL, xR);
    if (!points.empty()) {
        const int n = int(points.size());
        // The positions are worked out once and serve both the line and the handles, which
        // therefore can't drift apart.
        std::vector<QPointF> at(n);
        for (int i = 0; i < n; ++i) {
            const app::Point q = band_.pointXY(points[i], band, own);
            at[i] = {q.x, q.y};
        }
        // Bit 0 of the flags marks a point at which the Lane starts to rest.
        const auto rest = [&](int i) { return (points[i].flags & 1) != 0; };
        QPainterPath path;
        bool open = false;
        QPen solid(ink, 1.5);
        solid.setJoinStyle(Qt::RoundJoin);
        // Draws the collected stretch and empties the path. Without the reset the next stretch
        // would be joined to this one across the rest.
        const auto stroke = [&] {
            if (!open) return;
            p.setPen(solid);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            path = QPainterPath();
            open = false;
        };
        const auto lineTo = [&](QPointF q) {
            if (open) path.lineTo(q);
            else path.moveTo(q), open = true;
        };
        // Left of the first point the Lane already holds that point's value, unless the point is a
        // rest.
        if (rest(0)) restRun(xL, at[0].x());
        else path.moveTo(xL, at[0].y()), open = true;
        // Take a value point A, a rest B and a value point C. The solid line runs at A's height
        // from the left edge to B and is stroked there; dashes drop to the own value at B, run on
        // to C and rise to its height; a new solid line then goes from C to the right edge. Two
        // neighbouring value points are joined by a straight, possibly sloping line.
        for (int c = 0; c < n; ++c) {
            if (!rest(c)) {
                if (c > 0 && rest(c - 1)) restJoin(at[c].x(), y(own), at[c].y());
                lineTo(at[c]);
                // The larger x keeps the line from running backwards when the last point lies
                // beyond the right edge.
                if (c == n - 1) lineTo({std::max(xR, at[c].x()), at[c].y()});
                else if (rest(c + 1)) lineTo({at[c + 1].x(), at[c].y()});
            } else {
                stroke();
                if (c > 0 && !rest(c - 1)) restJoin(at[c].x(), at[c - 1].y(), y(own));
                restRun(at[c].x(), c == n - 1 ? xR : at[c + 1].x());
            }
        }
        // A Lane that ends on a value point still has an open path here; after a rest this does
        // nothing.
        stroke();
        // Handles.
        const std::vector<bool> shown = band_.handlesOf(band);
        const bool pickHere = band_.pickedBand(band);
        // The index is checked before use, and the hovered point counts only when the hovered band
        // is this one; otherwise the same point number would light up in other bands.
        const int hovered =
            band_.hoverBand >= 0 && band_.hoverBand < int(strip.bands.size()) && strip.bands[band_.hoverBand].same(band)
                ? band_.hoverPoint
                : -1;
        for (int i = 0; i < n; ++i) {
            // The margin of 5.5 is the ring's radius of 5 plus half its line, so a handle partly
            // in view is still drawn.
            if (!shown[i] || at[i].x() < xL - 5.5 || at[i].x() > xR + 5.5) continue;
            const bool picked =
                pickHere && std::find(band_.pointPick.begin(), band_.pointPick.end(), i) != band_.pointPick.end();
            const QColor handleInk = picked ? inkColour().now() : ink;
            const QRectF circle(at[i].x() - 3.5, at[i].y() - 3.5, 7, 7);
            // A rest point is a hollow ring filled with the panel colour, which hides the line
            // behind it.
            if (rest(i)) {
                p.setPen(QPen(handleInk, 1.25));
                p.setBrush(panelColour().now());
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(handleInk);
            }
            p.drawEllipse(circle);
            if (picked || hovered == i) {
                p.setPen(QPen(inkColour().now(), 1));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QRectF(at[i].x() - 5, at[i].y() - 5, 10, 10));
            }
        }
    }
    // From here on only Locks are drawn; bands that can't hold them are finished.
    if (!strip.lockableBand(band)) return;
    // Locks of the notes.
    const int pattern = s.openPattern();
    const double base = strip.baseOf(band);
    const QColor lockInk = band.chosen ? accentOrange().now() : accentOrange().withAlpha(0.7);
    const int end = std::min({s.patternSteps(), s.rollSteps(), roll_.start + roll_.viewCount, int(roll_.steps.size())});
    for (int i = std::max(roll_.start, 0); i < end; ++i) {
        const double x0 = roll_.left + (i - roll_.startF) * roll_.cellWidth;
        if (x0 + 5 < roll_.left) continue;
        int count = 0;
        for (const Note& n : roll_.steps[i].notes) count += n.velocity > 0;
        int w = 0;
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            if (roll_.steps[i].notes[slot].velocity == 0) continue;
            const int id = i * kSlotsPerStep + slot;
            const double x = band_.noteX(x0, w++, count);
            const bool selected = i < 1024 && roll_.focusedNote(id);
            const float lock = workspace::lockValue(s.project, s.track, pattern, i, slot, band.target);
            // A negative result means the note has no Lock. Zero is a real Lock value, so the test
            // has to include it.
            if (lock >= 0) {
                const double ly = y(lock);
                p.fillRect(QRectF(x, ly, selected ? 2 : 1, base - ly), lockInk);
                p.setPen(Qt::NoPen);
                p.setBrush(lockInk);
                p.drawEllipse(QRectF(x - 3, ly - 3, 7, 7));
                // Rings and handle rectangles belong to the chosen band alone.
                if (!band.chosen) continue;
                if (selected || id == roll_.hoverId) {
                    p.setPen(QPen(inkColour().now(), 1));
                    p.setBrush(Qt::NoBrush);
                    p.drawEllipse(QRectF(x - 4, ly - 4, 9, 9));
                }
                roll_.velocityRects[id] = {x - 3, ly - 3, 7, 7};
            } else if (band.chosen) {
                // A note without a Lock gets a short tick at its base value, and a 7 by 7
                // rectangle centred on the tick gives it a handle area as well.
                const double ty = y(band_.stripBase(i, slot));
                p.fillRect(QRectF(x - 3, ty, 7, 1), selected ? inkColour().now() : dimInkColour().now());
                roll_.velocityRects[id] = {x - 3, ty - 3, 7, 7};
            }
        }
    }
}

void PianoRoll::drawEmptyBand(QPainter& p, const app::StripBand& band) {
    app::BandStrip& strip = roll_.strip();
    // The two abilities choose the wording; a band with neither gets no hint.
    const bool points = strip.drawableBand(band), locks = strip.lockableBand(band);
    QString text;
    if (points)
        text = QString::fromUtf8(locks ? "Click to add a point · Ctrl-drag draws by hand · Alt-drag locks the Notes"
                                       : "Click to add a point · Ctrl-drag draws by hand");
    else if (locks) text = QStringLiteral("Drag across the Notes to lock them");
    else return;
    // Centred in the view, wherever the view stands in the rendered window.
    const double c = std::ceil(systemWidth(text, 11)) + 4;
    const double x = (viewLeft() + drawnRight()) / 2 - c / 2;
    double y = (band.y0 + band.y1) / 2;
    // In a band at least 96 high the hint sits 22 above the middle.
    if (band.y1 - band.y0 >= 96) y -= 22;
    QPainterPath pill;
    pill.addRoundedRect(QRectF(x - 6, y - 1, c + 8, 16), 3, 3);
    p.fillPath(pill, plateShade(band).now());
    const ThemeColour ink = dynamicColour(dimInkColour().withAlpha(0.8), dimInkColour().withAlpha(0.8));
    drawTextInRect(p, text, &ink, false, QRectF(x, y, c, 16), 11);
}

void PianoRoll::drawBandRange(QPainter& p, const app::StripBand& band) {
    app::BandStrip& strip = roll_.strip();
    if (band.kind != 0 && !strip.drawableBand(band)) return;
    const ThemeColour ink = dynamicColour(dimInkColour().withAlpha(band.chosen ? 0.9 : 0.6),
                                          dimInkColour().withAlpha(band.chosen ? 0.9 : 0.6));
    const double W = drawnRight();
    // Labels are right-aligned, ending 6 before the drawn edge, so x follows from the measured
    // width.
    const auto label = [&](const QString& text, double y, bool fill) {
        const double w = std::ceil(monoWidth(text, 9)) + 2;
        const double x = W - 6 - w;
        if (fill) p.fillRect(QRectF(x - 3, y, w + 6, 12), plateShade(band).now());
        drawTextInRect(p, text, &ink, true, QRectF(x, y, w, 12), 9);
    };
    const QString topText = band.kind == 0 ? QStringLiteral("127") : qs(strip.rangeText(1, band));
    const QString baseText = band.kind == 0 ? QStringLiteral("1") : qs(strip.rangeText(0, band));
    // In a bus row the top label moves down by 2 and goes without its background; the lower label
    // has one in both layouts.
    label(topText, band.y0 + (strip.busRow() ? 5 : 3), !strip.busRow());
    label(baseText, band.y1 - 14, true);
}

void PianoRoll::drawBandHeader(QPainter& p, const app::StripBand& band) {
    app::BandStrip& strip = roll_.strip();
    const ThemeColour& ink = band.chosen ? inkColour() : dimInkColour();
    const QString title = qs(strip.chipTitle(band));
    // Reserves 80 at the right, clear of the title and description.
    const double x = viewLeft() + 8, w = width() - roll_.left - 80;
    drawTextInRect(p, title, &ink, true, QRectF(x, band.y0 + 4, w, 15), 11);
    const int hovered = band_.labelBand;
    // The description is added only for the band whose label is pointed at; labelBand may be -1 or
    // past the end of the list, so it is checked before indexing.
    if (hovered < 0 || hovered >= int(strip.bands.size()) || !strip.bands[hovered].same(band)) return;
    const char* description = app::bandDescription(band.kind, band.target);
    if (!description) return;
    // The description starts 12 after the measured title and gives up that much of the width.
    const double offset = std::ceil(monoWidth(title, 11)) + 12;
    const ThemeColour dim = dynamicColour(dimInkColour().withAlpha(0.85), dimInkColour().withAlpha(0.85));
    drawTextInRect(p, QString::fromUtf8(description), &dim, false, QRectF(x + offset, band.y0 + 4, w - offset, 15), 11);
}

void PianoRoll::drawBandColumn(QPainter& p) {
    app::BandStrip& strip = roll_.strip();
    if (!roll_.stripShown() || strip.busRow()) return;
    // Despite its letter, this is the width of the chip cell: the column left of the grid less a
    // gap of 4.
    const double h = roll_.left - 4;
    for (const app::StripBand& band : strip.bands) {
        if (band.chosen) {
            QPainterPath cell;
            cell.addRoundedRect(QRectF(0, band.y0, h, band.y1 - band.y0), 5, 5);
            p.fillPath(cell, surfaceGray(0.28, 1).now());
        }
        const ThemeColour& text = band.chosen ? inkColour() : dimInkColour();
        const auto fits = [h](const std::string& s, double size) { return monoWidth(qs(s), size) <= h - 6; };
        const std::string name = strip.nameOf(band);
        // A name that doesn't fit at size 9 is tried at 8, and shortenTitle then cuts it against
        // that same size.
        const double titleSize = fits(name, 9) ? 9 : 8;
        const std::string title =
            app::shortenTitle(name, [&fits, titleSize](const std::string& s) { return fits(s, titleSize); });
        drawTextInRect(p, qs(title), &text, true, QRectF(4, band.y0 + 6, h - 4, 13), titleSize);
        const double v = band.y0 + 19;
        // The value needs 19 + 12 = 31 of band height. In a lower band this also skips the Lock
        // line, which needs 44.
        if (v + 12 > band.y1) continue;
        bool entry = false;
        const std::string value = strip.chipValue(band, entry);
        const double alpha = entry ? 0.55 : band.chosen ? 1 : 0.85;
        const ThemeColour valueInk = dynamicColour(text.withAlpha(alpha), text.withAlpha(alpha));
        drawTextInRect(p, qs(value), &valueInk, true, QRectF(4, v, h - 4, 13), fits(value, 9) ? 9 : 8);
        const std::string locks = strip.chipLockLine(band);
        if (locks.empty() || v + 13 + 12 > band.y1) continue;
        const double lockAlpha = band.chosen ? 1 : 0.8;
        const ThemeColour lockInk =
            dynamicColour(accentOrange().withAlpha(lockAlpha), accentOrange().withAlpha(lockAlpha));
        drawTextInRect(p, qs(locks), &lockInk, true, QRectF(4, v + 13, h - 4, 13), 9);
    }
}

// labelBand must be a valid index here; both callers ask labelShowing first. The rectangle may
// stand in the view or at the origin of a layer's own image, so everything is placed relative to
// it.
void PianoRoll::drawLabelAt(QPainter& p, const QRectF& r) {
    app::BandStrip& strip = roll_.strip();
    const app::StripBand& band = strip.bands[std::size_t(band_.labelBand)];
    QPainterPath back;
    back.addRoundedRect(r, 4, 4);
    p.fillPath(back, surfaceGray(band.chosen ? 0.28 : 0.12, 1).now());
    const ThemeColour& text = band.chosen ? inkColour() : dimInkColour();
    // The two trailing spaces are measured with the name and so form the gap before the value.
    const QString name = qs(strip.nameOf(band) + "  ");
    drawTextInRect(p, name, &text, true, QRectF(r.x() + 6, r.y() + 4, r.width() - 6, 15), 11);
    bool entry = false;
    const std::string value = strip.chipValue(band, entry);
    const ThemeColour valueInk = dynamicColour(text.withAlpha(entry ? 0.55 : 1), text.withAlpha(entry ? 0.55 : 1));
    const double after = monoWidth(name, 11);
    drawTextInRect(p, qs(value), &valueInk, true, QRectF(r.x() + 6 + after, r.y() + 4, r.width(), 15), 11);
    const QString second = qs(band_.labelDescription(band_.labelBand));
    const ThemeColour soft = dynamicColour(inkColour().withAlpha(0.7), inkColour().withAlpha(0.7));
    drawTextInRect(p, second, &soft, false, QRectF(r.x() + 6, r.y() + 17, r.width(), 15), 11);
    if (const std::optional<std::string> locks = strip.chipLocks(band)) {
        // The Locks follow the description on the second line, or start at its left edge when
        // there is none.
        const double x = r.x() + 6 + (second.isEmpty() ? 0 : systemWidth(second, 11));
        drawTextInRect(p, qs(*locks), &accentOrange(), false, QRectF(x, r.y() + 17, r.width(), 15), 11);
    }
}

// valueShown must hold a text, as it is read without a check; the callers test it.
void PianoRoll::drawValueAt(QPainter& p, const QRectF& r) {
    QPainterPath back;
    back.addRoundedRect(r, 2, 2);
    p.fillPath(back, surfaceGray(0.12, 1).now());
    drawTextInRect(p, qs(*band_.valueShown), &inkColour(), true, QRectF(r.x() + 4, r.y() + 1, r.width() - 6, 13), 9);
}

// The index is compared with the present list, because the bands may have changed since the label
// was set.
bool PianoRoll::labelShowing() const {
    return band_.labelShown && band_.labelBand >= 0 && band_.labelBand < int(roll_.strip().bands.size());
}

// A whole-view drawing (a snapshot) shows the label and the read-out where their layers stand.
void PianoRoll::drawBandOverlays(QPainter& p) {
    if (labelShowing()) drawLabelAt(p, bandRect(band_.labelRect));
    if (band_.valueShown) drawValueAt(p, bandRect(band_.valueRect));
}

// A picture of its own over the tiles: it shows at once and fades out, and neither redraws a tile.
class RollOverlay : public QWidget {
public:
    explicit RollOverlay(QWidget* parent) : QWidget(parent) {
        // Mouse events pass through to the roll, so a label under the pointer doesn't interrupt
        // hovering or dragging.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
        fade_.setEasingCurve(QEasingCurve::Linear);
        QObject::connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            opacity_ = v.toDouble();
            update();
        });
        QObject::connect(&fade_, &QVariantAnimation::finished, this, [this] {
            // The opacity is tested so that only a completed fade hides the layer.
            if (opacity_ <= 0) hide();
        });
    }
    void showPicture(const QImage& picture, const QRect& at) {
        // A fade still running would go on lowering the opacity set just below, so it stops first.
        fade_.stop();
        picture_ = picture;
        opacity_ = 1;
        if (geometry() != at) setGeometry(at);
        show();
        raise();
        update();
    }
    void fadeOut(int ms) {
        // syncOverlays asks for the fade on each pass while nothing is to be shown; without this
        // test each request would restart it and the picture would linger.
        if (isHidden() || fade_.state() == QAbstractAnimation::Running) return;
        fade_.setDuration(ms);
        fade_.setStartValue(opacity_);
        fade_.setEndValue(0.0);
        fade_.start();
    }
    bool fading() const { return fade_.state() == QAbstractAnimation::Running; }
    // A hidden layer reports 0, whatever opacity it last had.
    double opacity() const { return isHidden() ? 0 : opacity_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(opacity_);
        p.drawImage(QPointF(0, 0), picture_);
    }

private:
    QImage picture_;
    double opacity_ = 0;
    QVariantAnimation fade_;
};

// Brings the two layers in line with the band state. A picture is made anew only if its text or
// place has changed, or if its layer is hidden or fading; otherwise the one on screen stays.
void PianoRoll::syncOverlays() {
    const double scale = tileScale();
    const auto picture = [this, scale](const QRectF& r, bool label) {
        // The size is in device pixels: 80.5 by 32 at scale 2 gives 161 by 64. At least one pixel
        // each way is kept, since a painter can't work on an empty image. The device pixel ratio
        // set next lets the drawing use view units.
        QImage image(std::max(1, int(std::ceil(r.width() * scale))), std::max(1, int(std::ceil(r.height() * scale))),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        // A new QImage holds undefined pixels, and the rounded corners leave some of them
        // unpainted.
        image.fill(Qt::transparent);
        QPainter p(&image);
        if (label) drawLabelAt(p, QRectF(0, 0, r.width(), r.height()));
        else drawValueAt(p, QRectF(0, 0, r.width(), r.height()));
        return image;
    };
    if (labelShowing()) {
        const QRectF r = bandRect(band_.labelRect);
        // The label shows the band's value too: it is drawn again when that changes.
        bool entry = false;
        // Text and value together form the key that tells whether the picture is out of date.
        const std::string shown = *band_.labelShown + "\n" +
                                  roll_.strip().chipValue(roll_.strip().bands[std::size_t(band_.labelBand)], entry);
        // The layer is created on first use and belongs to the roll, which deletes it as its
        // parent.
        if (!labelLayer_) labelLayer_ = new RollOverlay(this);
        // The test for fading brings a label that returns in mid-fade back to full opacity, even
        // with the same text and place.
        if (shown != labelDrawn_ || r.toAlignedRect() != labelLayer_->geometry() || labelLayer_->isHidden() ||
            labelLayer_->fading()) {
            labelDrawn_ = shown;
            labelLayer_->showPicture(picture(r, true), r.toAlignedRect());
        }
    } else if (labelLayer_) {
        labelDrawn_.clear();
        labelLayer_->fadeOut(150);
    }
    if (band_.valueShown) {
        const QRectF r = bandRect(band_.valueRect);
        if (!valueLayer_) valueLayer_ = new RollOverlay(this);
        if (*band_.valueShown != valueDrawn_ || r.toAlignedRect() != valueLayer_->geometry() ||
            valueLayer_->isHidden() || valueLayer_->fading()) {
            valueDrawn_ = *band_.valueShown;
            valueLayer_->showPicture(picture(r, false), r.toAlignedRect());
        }
    } else if (valueLayer_) {
        // Forgetting the text makes the next value count as new.
        valueDrawn_.clear();
        valueLayer_->fadeOut(200);
    }
}

// Before the first label there is no layer, which reads as opacity 0.
double PianoRoll::qaLabelOpacity() const { return labelLayer_ ? labelLayer_->opacity() : 0; }
double PianoRoll::qaValueOpacity() const { return valueLayer_ ? valueLayer_->opacity() : 0; }

}  // namespace kelvo::ui
