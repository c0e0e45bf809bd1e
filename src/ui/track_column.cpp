/*
 * Turns pointer, wheel and key input on the track column into controller calls, and paints the
 * rows, edge fades, drop line and rename field. A TrackChoice hands left-button input to the
 * TrackRow it sits in, so a gesture runs through the same press, dragTo and release wherever on
 * the row it began. Row geometry depends on nesting: a row's parent is the scrolled content, whose
 * parent is the clipping list. Selection, track order and scrolling belong to the controller; the
 * widgets keep only the look and the state of the gesture in progress. Owners are held in
 * QPointers, because a controller may go away before its views.
 */
#include "ui/track_column.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/track_commands.h"
#include "app/track_rename.h"
#include "ui/edge_fade.h"
#include "ui/icon_drawing.h"
#include "ui/text_helpers.h"
#include "ui/theme.h"
#include "ui/wheel_input.h"

namespace kelvo::ui {

TrackListView::TrackListView(KelvoController* owner, QWidget* parent)
    : QWidget(parent), owner_(owner), content_(new QWidget(this)) {
    setAccessibleName("Track list");
    // Children are clipped to their parent, so the content must reach past the furthest row; the
    // list then clips it to the visible part.
    content_->resize(4000, 4000);
}

// Scrolling down by y moves the content up by the same amount: an origin of (0, 30.4) puts it at
// (0, -30). dragTo reads the offset back from the content's position.
void TrackListView::setBoundsOrigin(double x, double y) {
    const QPoint at(-int(std::lround(x)), -int(std::lround(y)));
    if (content_->pos() != at) content_->move(at);
}

void TrackListView::wheelEvent(QWheelEvent* event) {
    // The rows and the board's rows scroll together, with the board's axis lock.
    if (owner_) owner_->scrollTopArea(topScrollInput(*event), false);
    event->accept();
}

TrackRow::TrackRow(int trackIndex, KelvoController* owner, QWidget* parent)
    : PanelView(parent), owner_(owner), trackIndex_(trackIndex) {}

void TrackRow::setSelected(bool on) {
    if (on == selected_) return;
    selected_ = on;
    update();
}

// Child widgets are updated too, since TrackChoice reads marked() from its row when it paints.
void TrackRow::setMarked(bool on) {
    if (on == marked_) return;
    marked_ = on;
    // The button's title brightness follows the mark.
    update();
    for (QWidget* child : findChildren<QWidget*>()) child->update();
}

// Selection outranks the press, and the press outranks the mark. A selected, pressed row on an
// overlay gives 0.35 + 0.07 = 0.42; a row that is only marked gives 0.21, with or without the
// overlay.
double TrackRow::fillGrey() const {
    const bool overlay = insideOverlaySurface(this);
    if (selected_) return (pressed_ ? 0.35 : 0.28) + (overlay ? 0.07 : 0);
    if (pressed_) return overlay ? 0.26 : 0.19;
    return marked_ ? 0.21 : 0.12;
}

void TrackRow::showPressed(bool on) {
    if (on == pressed_) return;
    pressed_ = on;
    update();
    for (QWidget* child : findChildren<QWidget*>()) child->update();
}

// Starts the press cycle that dragTo and release continue. Bus rows and renames return before
// pressing_ is set, so later moves and the release do nothing more for them.
void TrackRow::press(int clicks, Qt::KeyboardModifiers modifiers, QPointF global) {
    if (!owner_) return;
    // Ctrl is the platform's command modifier here.
    const bool shift = modifiers & Qt::ShiftModifier, command = modifiers & Qt::ControlModifier;
    if (busRow()) {
        pressed_ = true;
        // Painted at once: the flag is cleared again before control returns to the event loop, so
        // a queued update() would never show the pressed look.
        repaint();
        owner_->rowPress(trackIndex_, 1, false);
        pressed_ = false;
        update();
        return;
    }
    if (clicks == 2 && !shift && !command) {
        owner_->beginRenameTrack(trackIndex_);
        return;
    }
    showPressed(true);
    pressing_ = true;
    dropGap_ = -1;
    app::TrackCommands& tracks = owner_->trackCommands();
    // One bit per Track. mask & (mask - 1) drops the lowest set bit, so it is nonzero only when
    // several Tracks are selected. With mask 6 (Tracks 1 and 2), pressing row 1 gives 6 & 5 = 4
    // and the choice waits for release; with mask 2 it gives 2 & 1 = 0 and the click acts now.
    const std::uint16_t mask = tracks.trackMask();
    if (shift || command) {
        pendingSelect_ = false;
        tracks.clickTrack(trackIndex_, shift, command);
    } else if ((mask & (1u << trackIndex_)) && (mask & (mask - 1))) {
        // A drag moves the whole selection; a click without one narrows it on release.
        pendingSelect_ = true;
    } else {
        pendingSelect_ = false;
        tracks.clickTrack(trackIndex_, false, false);
    }
    // The click runs controller code, so the QPointer is tested again before tracks, a reference
    // obtained from that controller, is used once more.
    if (!owner_) return;
    // Kept in the content's coordinates, the same ones dragTo measures in.
    downY_ = parentWidget() ? parentWidget()->mapFromGlobal(global).y() : 0;
    tracks.focusTrackList();
}

// Follows the pointer in the content's coordinates, scrolls near the list's edges and works out
// the gap to drop into. edgeTick calls it again with the stored point.
void TrackRow::dragTo(QPointF global) {
    QWidget* content = parentWidget();
    QWidget* list = content ? content->parentWidget() : nullptr;
    if (!owner_ || !pressing_ || !list) return;
    dragPoint_ = global;
    double y = content->mapFromGlobal(global).y();
    // The slack of 4 applies only until the drag has begun; after that, coming back to the
    // starting point still moves the line.
    if (dropGap_ < 0 && std::abs(y - downY_) <= 4) return;
    // The content is scrolled by moving it: the list shows content y from -content y.
    const double y0 = -content->y(), h = list->height();
    // The scrolling zone is a quarter of the list, at most 24. With h = 200 and y0 = 100 the top
    // zone ends at 124, so a pointer at y = 110 gives delta -14 and asks for a scroll of -7. The
    // deeper the pointer, the faster the scroll.
    const double e = std::min(h * 0.25, 24.0);
    double delta = 0;
    if (y < y0 + e) delta = y - (y0 + e);
    else if (y > y0 + h - e) delta = y - (y0 + h - e);
    bool autoScroll = false;
    if (delta != 0 && owner_->scrollRowsBy(delta * 0.5)) {
        // The content has moved under a pointer that stood still, so its y must be mapped afresh
        // before the gap is counted.
        y = content->mapFromGlobal(global).y();
        autoScroll = true;
    }
    const int n = owner_->trackCommands().activeTracks();
    // The gap is the number of rows whose middle lies above the pointer. Rows 30 high at 0, 30 and
    // 60 have middles 15, 45 and 75, so y = 50 gives gap 2, between the second and third rows.
    int gap = 0;
    for (int i = 0; i < n; ++i)
        if (const QWidget* row = owner_->rowView(i); row && row->y() + row->height() * 0.5 < y) ++gap;
    dropGap_ = gap;
    owner_->showTrackDrop(gap);
    // A pointer resting in the edge zone sends no moves, so a timer repeats the step about every
    // 33 ms. It stops once scrollRowsBy reports false or the pointer leaves the zone.
    if (autoScroll && !edgeScroll_) {
        auto* timer = new QTimer(this);
        timer->setInterval(1000 / 30);
        connect(timer, &QTimer::timeout, this, [this] { edgeTick(); });
        timer->start();
        edgeScroll_ = timer;
    } else if (!autoScroll) {
        stopEdgeScroll();
    }
}

void TrackRow::edgeTick() {
    if (pressing_ && dropGap_ >= 0) dragTo(dragPoint_);
    else stopEdgeScroll();
}

void TrackRow::stopEdgeScroll() {
    // deleteLater, because this can run inside the timer's own timeout signal.
    if (edgeScroll_) edgeScroll_->deleteLater();
    edgeScroll_ = nullptr;
}

// Ends the cycle in one of three ways: a drag moves the selected Tracks, a postponed click narrows
// the selection, and a plain click has nothing left to do.
void TrackRow::release() {
    stopEdgeScroll();
    showPressed(false);
    if (!pressing_ || !owner_) return;
    pressing_ = false;
    // Copied and reset first, so dragging() is already false while the command runs.
    const int gap = dropGap_;
    dropGap_ = -1;
    if (gap >= 0) owner_->trackCommands().moveSelectedTracksTo(gap);
    else if (pendingSelect_) owner_->trackCommands().clickTrack(trackIndex_, false, false);
    pendingSelect_ = false;
}

// Returns false when no drag line is up, which lets Escape go on to the button's own handling.
// Clearing pressing_ makes the moves and the release that still follow harmless.
bool TrackRow::cancelDrag() {
    stopEdgeScroll();
    if (dropGap_ < 0) return false;
    dropGap_ = -1;
    pressing_ = false;
    showPressed(false);
    if (owner_) owner_->showTrackDrop(-1);
    return true;
}

void TrackRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The panel colour shows in the corners outside the rounded fill.
    p.fillRect(rect(), panelColour().now());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(path, surfaceGrayIn(this, fillGrey()).now());
    // The focus outline is drawn by the row on behalf of its button or an edit field directly
    // inside it.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && focus->parentWidget() == this &&
        (dynamic_cast<const TrackChoice*>(focus) || focus->inherits("QLineEdit")))
        strokeRoundedRect(p, inkColour().now(), QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6);
}

void TrackRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    press(1, event->modifiers(), event->globalPosition());
    event->accept();
}

void TrackRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    press(2, event->modifiers(), event->globalPosition());
    event->accept();
}

void TrackRow::mouseMoveEvent(QMouseEvent* event) {
    if (pressing_ && (event->buttons() & Qt::LeftButton)) dragTo(event->globalPosition());
    event->accept();
}

void TrackRow::mouseReleaseEvent(QMouseEvent* event) {
    release();
    event->accept();
}

void TrackRow::contextMenuEvent(QContextMenuEvent* event) {
    // Track and Move rows have their menus; the bus rows none.
    QMenu* menu = nullptr;
    // busRow() has no upper bound, so the Move rows are tested before it.
    if (owner_ && trackIndex_ >= app::kFirstMoveRow) menu = owner_->moveMenu(trackIndex_ - app::kFirstMoveRow);
    else if (owner_ && !busRow()) menu = owner_->trackMenu(trackIndex_);
    if (menu) menu->popup(event->globalPos());
    event->accept();
}

TrackDropMarker::TrackDropMarker(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TrackDropMarker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = inkColour().now();
    const double mid = height() * 0.5, w = width();
    p.fillRect(QRectF(2, mid - 1, w - 4, 2), ink);
    QPainterPath triangle;
    triangle.moveTo(2, mid - 5);
    triangle.lineTo(2, mid + 5);
    triangle.lineTo(8, mid);
    triangle.closeSubpath();
    p.fillPath(triangle, ink);
}

RowFade::RowFade(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void RowFade::setBefore(double before) {
    // Repaints only if the drawn depth changes. The offsets 0 and 8 must match those in
    // paintEvent, or the test and the drawing would disagree.
    const bool redraw = fadeDepth(before, 0) != fadeDepth(before_, 0);
    before_ = before;
    if (redraw) update();
}

void RowFade::setAfter(double after) {
    const bool redraw = fadeDepth(after, 8) != fadeDepth(after_, 8);
    after_ = after;
    if (redraw) update();
}

std::pair<double, double> RowFade::qaStrengths() const {
    return {fadeDepth(before_, 0) / 24, fadeDepth(after_, 8) / 24};
}

void RowFade::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawEdgeFade(p, false, panelColour().now(), QRectF(rect()), before_, after_, 0, 8);
}

TrackChoice::TrackChoice(const std::string& title, int tag, int trackIndex, KelvoController* owner, QWidget* parent)
    : InstrumentButton(title, tag, owner, parent), trackIndex_(trackIndex) {
    setProperty("responderKind", "trackChoice");
}

// Null when the button stands outside a TrackRow; the event handlers then fall back to
// InstrumentButton.
TrackRow* TrackChoice::row() const { return dynamic_cast<TrackRow*>(parentWidget()); }

void TrackChoice::setIconName(const std::string& key) {
    if (key == iconKey_) return;
    iconKey_ = key;
    update();
}

double TrackChoice::contentWidthForHeight(double height) const {
    return app::trackButtonWidth(height, QFontMetricsF(font()).horizontalAdvance(QAbstractButton::text()));
}

void TrackChoice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TrackRow* r = row();
    const bool bright = lit() || (r && (r->marked() || r->pressed()));
    const double h = height(), w = width();
    const double q = h * 0.6;
    // The icon is 0.6 of the height, held between 16 and 26. A height of 40 gives 24: the icon
    // stands at (8, 8) and the title starts at x = 40.
    const double g = q < 16 ? 16 : std::round(std::min(q, 26.0));
    drawIcon(p, iconKey_.empty() ? std::string("synth") : iconKey_, dimInkColour().now(), QRectF(8, (h - g) / 2, g, g));
    const double t = g + 16;
    drawTextInRect(p, QAbstractButton::text(), bright ? &inkColour() : &fadedInkColour(), true,
                   QRectF(t, (h - 15) / 2, w - t - 2, 16), 11);
}

void TrackChoice::mousePressEvent(QMouseEvent* event) {
    if (TrackRow* r = row(); r && event->button() == Qt::LeftButton) {
        r->press(1, event->modifiers(), event->globalPosition());
        return event->accept();
    }
    InstrumentButton::mousePressEvent(event);
}

void TrackChoice::mouseDoubleClickEvent(QMouseEvent* event) {
    if (TrackRow* r = row(); r && event->button() == Qt::LeftButton) {
        r->press(2, event->modifiers(), event->globalPosition());
        return event->accept();
    }
    InstrumentButton::mouseDoubleClickEvent(event);
}

void TrackChoice::mouseMoveEvent(QMouseEvent* event) {
    if (TrackRow* r = row(); r && (event->buttons() & Qt::LeftButton)) {
        r->dragTo(event->globalPosition());
        return event->accept();
    }
    InstrumentButton::mouseMoveEvent(event);
}

void TrackChoice::keyPressEvent(QKeyEvent* event) {
    if (TrackRow* r = row(); r && event->key() == Qt::Key_Escape && r->cancelDrag()) return event->accept();
    InstrumentButton::keyPressEvent(event);
}

void TrackChoice::mouseReleaseEvent(QMouseEvent* event) {
    if (TrackRow* r = row()) {
        r->release();
        return event->accept();
    }
    InstrumentButton::mouseReleaseEvent(event);
}

void TrackChoice::focusInEvent(QFocusEvent* event) {
    InstrumentButton::focusInEvent(event);
    // The outline belongs to the row's painting, so the row must repaint when focus comes or goes.
    if (parentWidget()) parentWidget()->update();
}

void TrackChoice::focusOutEvent(QFocusEvent* event) {
    InstrumentButton::focusOutEvent(event);
    if (parentWidget()) parentWidget()->update();
}

RenameField::RenameField(KelvoController* owner, QWidget* parent) : QLineEdit(parent), owner_(owner) {
    setFrame(false);
    setFont(monoFont(11));
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

// The top margin comes from the current font, so a font change needs another call. An ascent of 10
// with baseline 14 gives a margin of 4; a negative result becomes 0.
void RenameField::setBaseline(double baseline) {
    baseline_ = baseline;
    const QFontMetricsF metrics(font());
    const double line = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    const double top = baseline_ > 0 ? baseline_ - metrics.ascent() : std::round((height() - line) / 2);
    setTextMargins(4, int(std::max(0.0, std::round(top))), 4, 0);
}

void RenameField::setFill(double fill) {
    fill_ = fill;
    update();
}

void RenameField::finish(bool apply) {
    // Closing the field can take its focus, and focusOutEvent calls finish(true). The guard keeps
    // that from applying a name Escape has just dropped.
    if (done_) return;
    done_ = true;
    cancelled_ = !apply;
    // The controller reads it when the field closes: only Escape drops a Marker's typed name.
    setProperty("renameCancelled", cancelled_);
    if (owner_) owner_->endRename(apply);
}

void RenameField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return finish(true);
    if (event->key() == Qt::Key_Escape) return finish(false);
    QLineEdit::keyPressEvent(event);
}

void RenameField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    finish(true);
}

void RenameField::paintEvent(QPaintEvent* event) {
    QPalette colours = palette();
    colours.setColor(QPalette::Base, fill_ < 0 ? QColor(Qt::transparent) : surfaceGray(fill_, 1).now());
    colours.setColor(QPalette::Text, inkColour().now());
    // Setting a palette asks for another paint, so it is set only when it differs; otherwise the
    // field would repaint without end.
    if (colours != palette()) setPalette(colours);
    QLineEdit::paintEvent(event);
}

}  // namespace kelvo::ui
