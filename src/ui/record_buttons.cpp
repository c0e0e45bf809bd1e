/*
 * Paints a record button with its count-in cue, joined segment buttons, a toggle with a mixed
 * state, and a sound button with a name and a detail. A setter that sees a changed value asks for
 * a repaint, and the paint code then works from the stored state. Several layout and shade
 * decisions come from free functions such as soundButtonLayout and segmentFillLevel, while the
 * widgets measure the text and draw. Cues are stamped and drawn with the same replaceable clock,
 * as their animation depends on the time between the two.
 */
#include "ui/record_buttons.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/kelvo_controller.h"
#include "app/stored_settings.h"
#include "ui/icon_drawing.h"
#include "ui/record_buttons_model.h"

namespace kelvo::ui {
namespace {

// A static inside the function is built on first use, so it is ready whatever the order of static
// initialisation. It stays empty until setCueClock fills it.
std::function<double()>& cueClock() {
    static std::function<double()> clock;
    return clock;
}

// Draws `text` with its top-left at (x, y) in the font and colour.
void drawTextAt(QPainter& p, const QString& text, const QFont& font, const QColor& colour, double x, double y) {
    // Font and pen are put back afterwards, so callers can go on drawing with their own settings.
    p.save();
    p.setFont(font);
    p.setPen(colour);
    const QFontMetricsF metrics(font);
    p.drawText(QPointF(x, y + metrics.ascent()), text);
    p.restore();
}

// Draws `text` into the rectangle, cut at the tail with "…" when it does not fit.
void drawTextTruncated(QPainter& p, const QString& text, const QFont& font, const QColor& colour, const QRectF& r) {
    // With no width there is no room even for the ellipsis, so nothing is drawn.
    if (r.width() <= 0) return;
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, r.width());
    p.save();
    p.setFont(font);
    p.setPen(colour);
    // Still needed after the text is cut: an ellipsis wider than the rectangle, or glyphs taller
    // than it, would run over the edge. Intersecting keeps any clip the caller has set.
    p.setClipRect(r, Qt::IntersectClip);
    p.drawText(QPointF(r.x(), r.y() + metrics.ascent()), shown);
    p.restore();
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& colour) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(r, radius, radius);
    p.restore();
}

}  // namespace

double cueUptime() { return cueClock() ? cueClock()() : KelvoController::uptime(); }

// Passing an empty function brings back the controller's clock, because cueUptime tests for one on
// each call.
void setCueClock(std::function<double()> clock) { cueClock() = std::move(clock); }

bool reducedMotion() { return app::reducedMotion(); }

void setReducedMotion(bool on) { app::setReducedMotion(on); }

// Returns whether anything was drawn, which lets the caller put its dot there otherwise. A cue of
// -1 draws the wait icon, a positive one its number, and 0 or any other negative value nothing.
bool drawCue(QPainter& p, const RecordCue& shown, double x, double y, double box, double fontSize) {
    if (shown.cue == -1) {
        drawIcon(p, "wait", inkColour().now(), QRectF(x - box / 2 - 2, y - 6, box + 4, 12));
        return true;
    }
    if (shown.cue <= 0) return false;
    // The age is only right if since was stamped from cueUptime as well, as RecordButton::setCue
    // does.
    const CuePop pop = cuePop(cueUptime() - shown.since, reducedMotion());
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    app::setTypeSize(font, std::max(fontSize, 1.0));
    font.setWeight(QFont::Bold);
    const QFontMetricsF metrics(font);
    const QString text = QString::number(shown.cue);
    p.save();
    // Moving to the centre before scaling makes the number grow and shrink around (x, y) instead
    // of the widget's corner.
    p.translate(x, y);
    p.scale(pop.scale, pop.scale);
    p.setFont(font);
    p.setPen(recordRed().withAlpha(pop.alpha));
    // The origin is now the centre, and half the cap height below it is the baseline. A cap height
    // of 10 puts the baseline at 5, so the digits reach from -5 to 5.
    p.drawText(QPointF(-metrics.horizontalAdvance(text) / 2, metrics.capHeight() / 2), text);
    p.restore();
    return true;
}

RecordButton::RecordButton(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setFocusPolicy(Qt::NoFocus);
}

void RecordButton::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    update();
}

void RecordButton::setRecording(bool on) {
    if (on == recording_) return;
    recording_ = on;
    update();
}

void RecordButton::setArmed(bool on) {
    if (on == armed_) return;
    armed_ = on;
    update();
}

void RecordButton::setPulse(double pulse) {
    if (pulse == pulse_) return;
    pulse_ = pulse;
    // The pulse is only visible as the alpha of the recording dot, so otherwise it is stored
    // without a repaint and is ready when recording starts.
    if (recording_) update();
}

void RecordButton::setCue(int cue) {
    // The ui:: prefix picks the free function, which this method's own name would hide. It works
    // on shown_ and its result decides about the repaint.
    if (ui::setCue(shown_, cue, cueUptime())) update();
}

QFont RecordButton::titleFont() const { return monoFont(11); }

QColor RecordButton::titleColour() const { return (isEnabled() ? inkColour() : themeGray(0.32, 1)).now(); }

QColor RecordButton::fillColor() const {
    return surfaceGrayIn(this, recordFillLevel(recording_, insideOverlaySurface(this))).now();
}

QColor RecordButton::dotColor() const { return recording_ ? recordRed().withAlpha(pulse_) : themeGray(0.45, 1).now(); }

QString RecordButton::accessibilityValue() const {
    return QString::fromStdString(recordAccessibilityValue(recording_, armed_, shown_.cue));
}

void RecordButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;
    fillRounded(p, QRectF(rect()), 6, fillColor());
    // The cue takes the dot's place only while armed and not yet recording. drawCue must stay last
    // in the chain, since calling it already paints. Its centre at 15 matches the dot, which spans
    // 11 to 19.
    const bool cue = armed_ && !recording_ && drawCue(p, shown_, 15, mid, 8, 13);
    if (!cue) {
        p.setPen(Qt::NoPen);
        p.setBrush(dotColor());
        p.drawEllipse(QRectF(11, mid - 4, 8, 8));
    }
    const QFont font = titleFont();
    drawTextAt(p, title_, font, titleColour(), 26, std::round(mid - QFontMetricsF(font).height() / 2));
}

void drawChevron(QPainter& p, const QColor& colour, double x, double y) {
    p.save();
    p.setPen(QPen(colour, 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF points[] = {{x - 3, y - 1}, {x, y + 2}, {x + 3, y - 1}};
    p.drawPolyline(points, 3);
    p.restore();
}

SegmentButton::SegmentButton(const std::string& title, int tag, KelvoController* owner, QWidget* parent)
    : InstrumentButton(title, tag, owner, parent) {}

void SegmentButton::setChevron(bool on) {
    if (on == chevron_) return;
    chevron_ = on;
    update();
}

void SegmentButton::mouseReleaseEvent(QMouseEvent* event) {
    // Holds the distance of the release from the right edge while the base handler runs, so that
    // code called from there can read it. In a button 100 wide a release at 90 gives 10; -1 means
    // that no release is being handled.
    fromRight_ = width() - event->position().x();
    InstrumentButton::mouseReleaseEvent(event);
    fromRight_ = -1;
}

void SegmentButton::setDetail(const std::optional<QString>& detail) {
    if (detail == detail_) return;
    detail_ = detail;
    update();
}

void SegmentButton::setDetail(const std::string& detail, bool dim) {
    // Empty text is stored as no detail at all. The two setters may each ask for a repaint, which
    // Qt merges into one.
    setDetail(detail.empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(detail)));
    setDetailDim(dim);
}

void SegmentButton::setDetailDim(bool on) {
    if (on == detailDim_) return;
    detailDim_ = on;
    update();
}

void SegmentButton::setLit(bool on) {
    // A segment's separators depend on whether its neighbours are lit, so these must repaint too.
    // The comparison needs the old state and therefore comes before the base call.
    if (on != lit()) {
        for (int side : {-1, 1})
            if (SegmentButton* other = neighbor(side)) other->update();
    }
    InstrumentButton::setLit(on);
}

// Runs clockwise from the top left and rounds only the outer ends of a group, so that inner joints
// stay square. The radius is 6 but at most half the shorter side: a button 8 high gets 4. Qt
// measures angles counterclockwise, hence the negative sweeps.
QPainterPath SegmentButton::segmentShape() const {
    const double w = width(), h = height();
    const double l = first_ ? std::min(6.0, std::min(w, h) / 2) : 0;
    const double r = last_ ? std::min(6.0, std::min(w, h) / 2) : 0;
    QPainterPath path;
    path.moveTo(l, 0);
    path.lineTo(w - r, 0);
    if (r > 0) path.arcTo(QRectF(w - 2 * r, 0, 2 * r, 2 * r), 90, -90);
    path.lineTo(w, h - r);
    if (r > 0) path.arcTo(QRectF(w - 2 * r, h - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(l, h);
    if (l > 0) path.arcTo(QRectF(0, h - 2 * l, 2 * l, 2 * l), 270, -90);
    path.lineTo(0, l);
    if (l > 0) path.arcTo(QRectF(0, 0, 2 * l, 2 * l), 180, -90);
    path.closeSubpath();
    return path;
}

// Finds the adjoining segment by geometry, so no list of the group has to be kept. It must share
// the parent, have its top within 0.5 and meet this edge within 0.5. A segment at 0 with width 50
// joins one at 50, but not one at 51. The outer ends of a group return null before the search,
// which keeps groups placed side by side apart.
SegmentButton* SegmentButton::neighbor(int side) const {
    if ((side < 0 && first_) || (side > 0 && last_) || !parentWidget()) return nullptr;
    const QRectF mine = geometry();
    for (QObject* child : parentWidget()->children()) {
        auto* other = dynamic_cast<SegmentButton*>(child);
        if (!other || other == this) continue;
        const QRectF theirs = other->geometry();
        if (std::fabs(theirs.y() - mine.y()) > 0.5) continue;
        const double meet = side < 0 ? std::fabs((theirs.x() + theirs.width()) - mine.x())
                                     : std::fabs(theirs.x() - (mine.x() + mine.width()));
        if (meet <= 0.5) return other;
    }
    return nullptr;
}

QString SegmentButton::fullTitle() const { return QAbstractButton::text() + detail_.value_or(QString()); }

double SegmentButton::contentWidth(double) const { return QFontMetricsF(font()).horizontalAdvance(fullTitle()); }

// Paints the fill and separators and returns the colour for the title, so paintEvent need not work
// out the state again.
QColor SegmentButton::drawSegmentBackground(QPainter& p) {
    const bool overlay = insideOverlaySurface(this);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceGrayIn(this, segmentFillLevel(lit(), isDown(), overlay)).now());
    p.drawPath(segmentShape());
    // Each unlit segment paints only its own side of a joint, 0.5 wide, and the neighbour is
    // responsible for the other half. The lines stay 6 clear of top and bottom, so a height of 24
    // leaves 12.
    if (!lit()) {
        const double h = height();
        const QColor hairline = surfaceGray(0.05, 1).now();
        const SegmentButton* left = neighbor(-1);
        const SegmentButton* right = neighbor(1);
        if (segmentSeparator(lit(), left != nullptr, left && left->lit()))
            p.fillRect(QRectF(0, 6, 0.5, h - 12), hairline);
        if (segmentSeparator(lit(), right != nullptr, right && right->lit()))
            p.fillRect(QRectF(width() - 0.5, 6, 0.5, h - 12), hairline);
    }
    p.restore();
    // Tested first, so a disabled segment looks disabled even while it is lit.
    if (!isEnabled()) return themeGray(0.32, 1).now();
    if (lit() || isDown()) return inkColour().now();
    return fadedInkColour().now();
}

void SegmentButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = drawSegmentBackground(p);
    const QFontMetricsF metrics(font());
    const QString title = QAbstractButton::text();
    const double textWidth = metrics.horizontalAdvance(fullTitle());
    // The chevron reserves 16 at the right, and title and detail are centred as one text in what
    // is left. A width of 100 and a text of 40 give 22 with the chevron and 30 without.
    const double x = std::round((width() - (chevron_ ? 16 : 0) - textWidth) / 2);
    const double y = std::round((height() - metrics.height()) / 2);
    drawTextAt(p, title, font(), colour, x, y);
    if (detail_ && !detail_->isEmpty()) {
        // Dimming applies only while enabled; a disabled segment keeps title and detail in the
        // same colour.
        const QColor detailColour = detailDim_ && isEnabled() ? dimInkColour().now() : colour;
        drawTextAt(p, *detail_, font(), detailColour, x + metrics.horizontalAdvance(title), y);
    }
    if (chevron_) drawChevron(p, colour, width() - 13, height() / 2.0);
    if (hasFocus()) strokeRoundedRect(p, inkColour().now(), QRectF(rect()), 6);
}

NoteToggle::NoteToggle(const std::string& title, int tag, KelvoController* owner, QWidget* parent)
    : InstrumentButton(title, tag, owner, parent) {}

void NoteToggle::setMixed(bool on) {
    if (on == mixed_) return;
    mixed_ = on;
    update();
}

// Mixed is tested first and so wins over the lit state.
QString NoteToggle::accessibilityValue() const { return mixed_ ? "mixed" : lit() ? "1" : "0"; }

void NoteToggle::paintEvent(QPaintEvent* event) {
    InstrumentButton::paintEvent(event);
    // The short bar near the lower edge stands for a mixed value and is added after the base has
    // painted, so it lies on top. At a width of 40 it runs from 17 to 23.
    if (!mixed_ || lit()) return;
    QPainter p(this);
    p.fillRect(QRectF(std::round(width() / 2.0) - 3, height() - 6, 6, 1.5), inkColour().now());
}

SoundButton::SoundButton(const std::string& title, int tag, KelvoController* owner, QWidget* parent)
    : InstrumentButton(title, tag, owner, parent) {}

void SoundButton::setDetail(const QString& detail) {
    if (detail == detail_) return;
    detail_ = detail;
    update();
}

// Without an ink of its own the detail is painted in the dim ink.
void SoundButton::setDetailInk(const std::optional<ThemeColour>& ink) {
    if (ink == detailInk_) return;
    detailInk_ = ink;
    update();
}

void SoundButton::setSuggests(bool on) {
    if (on == suggests_) return;
    suggests_ = on;
    update();
}

void SoundButton::setModified(bool on) {
    if (on == modified_) return;
    modified_ = on;
    update();
}

void SoundButton::setPlain(bool on) {
    if (on == plain_) return;
    plain_ = on;
    update();
}

QString SoundButton::accessibilityLabel() const {
    return QString::fromStdString(
        soundAccessibilityLabel(QAbstractButton::text().toStdString(), modified_, suggests_, detail_.toStdString()));
}

// A size of 0 means that none was set, and 11 is used.
QFont SoundButton::nameFont() const { return monoFont(nameSize_ == 0 ? 11 : nameSize_, QFont::Medium); }

QFont SoundButton::detailFont() { return monoFont(9); }

void SoundButton::mousePressEvent(QMouseEvent* event) {
    // A plain button takes no clicks. An ignored event is passed on by Qt to the parent widget,
    // which can then act on the press.
    if (plain_) {
        event->ignore();
        return;
    }
    InstrumentButton::mousePressEvent(event);
}

void SoundButton::mouseReleaseEvent(QMouseEvent* event) {
    // Mirrors the press, so the base class never gets a release whose press it did not see.
    if (plain_) {
        event->ignore();
        return;
    }
    InstrumentButton::mouseReleaseEvent(event);
}

void SoundButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height(), mid = h / 2;
    const bool down = isDown();
    const double level = down ? (insideOverlaySurface(this) ? 0.26 : 0.19) : idleShade();
    fillRounded(p, QRectF(rect()), 6, surfaceGrayIn(this, level).now());
    if (lit() && !down) strokeRoundedRect(p, inkColour().now(), QRectF(rect()), 6);
    // A pressed button uses the normal ink even if it has its own, and the disabled colour
    // overrides both because it is set last.
    QColor c = down ? inkColour().now() : (ink() ? ink()->now() : inkColour().now());
    if (!isEnabled()) c = themeGray(0.32, 1).now();

    const QFont name = nameFont(), small = detailFont();
    const QFontMetricsF nameMetrics(name), detailMetrics(small);
    const QString title = QAbstractButton::text();
    // Only the widths are measured here; the layout function decides where things go, and a mark
    // whose position comes back empty is not drawn. No detail counts as width 0.
    const SoundButtonLayout layout =
        soundButtonLayout(w, plain_, suggests_, detail_.isEmpty() ? 0 : detailMetrics.horizontalAdvance(detail_),
                          modified_, nameMetrics.horizontalAdvance(title));
    if (layout.chevronX) drawChevron(p, c, *layout.chevronX, mid);
    if (layout.suggestDotX) {
        p.setPen(Qt::NoPen);
        p.setBrush(inkColour().now());
        p.drawEllipse(QRectF(*layout.suggestDotX, std::round(mid - 3), 6, 6));
    }
    if (!detail_.isEmpty()) {
        const double dh = detailMetrics.height();
        drawTextTruncated(p, detail_, small, (detailInk_ ? *detailInk_ : dimInkColour()).now(),
                          QRectF(layout.detailX, std::round((h - dh) / 2), layout.detailWidth, dh));
    }
    const double th = nameMetrics.height();
    // The title starts 8 from the left and is cut at the width the layout allows it.
    drawTextTruncated(p, title, name, c, QRectF(8, std::round((h - th) / 2), layout.titleWidth, th));
    if (layout.modifiedDotX) {
        p.setPen(Qt::NoPen);
        // This dot takes the title's colour and fades with it when disabled, whereas the
        // suggestion dot above stays in full ink.
        p.setBrush(c);
        p.drawEllipse(QRectF(*layout.modifiedDotX, std::round(mid - 2.5), 5, 5));
    }
    // A lit button that is not pressed already has this same outline from above, so focus adds one
    // only when unlit.
    if (hasFocus() && !lit()) strokeRoundedRect(p, inkColour().now(), QRectF(rect()), 6);
}

}  // namespace kelvo::ui
