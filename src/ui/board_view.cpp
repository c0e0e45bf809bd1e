// The Song board's widget: the cached picture, the playhead layer, the naming field and probes.
#include "ui/board_view.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWheelEvent>

#include <cmath>
#include <limits>

#include "app/board_menus.h"
#include "app/controller_state.h"
#include "model/arena.h"
#include "ui/edge_fade.h"
#include "ui/text_helpers.h"
#include "ui/theme.h"
#include "ui/wheel_input.h"

namespace kelvo::ui {

namespace {

// The playhead: a plain filled strip over the picture, passing the mouse through.
class PlayheadLine : public QWidget {
public:
    // Mouse events go on to the board beneath, so the line never blocks a click or a drag on what
    // it covers.
    explicit PlayheadLine(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // Starts as an invalid colour, which differs from a real ink, so the first placement sets it
    // and asks for a paint.
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
};

}  // namespace

// The controller's host, with the cursor, the redraws and the focus the board does itself.
class ArrangeBoard::GestureLink : public app::GestureHost {
public:
    // Both references are borrowed: the board and the outer host must outlive the link.
    GestureLink(ArrangeBoard& board, app::GestureHost& outer) : board_(board), outer_(outer) {}
    void boardHint(const std::string& text, int kind) override { outer_.boardHint(text, kind); }
    // The outer host goes first, then the board compares its content key and repaints only if that
    // changed.
    void refresh() override {
        outer_.refresh();
        board_.refreshContent();
    }
    // Unlike refresh(), this drops the cached picture, so the board is drawn anew even when its
    // key is the same.
    void redraw() override {
        outer_.redraw();
        board_.redraw();
    }
    void leaveMode() override { outer_.leaveMode(); }
    // The outer host is told even when the board already holds the focus; only the Qt call is
    // skipped then.
    void takeFocus() override {
        if (!board_.hasFocus()) board_.setFocus(Qt::MouseFocusReason);
        outer_.takeFocus();
    }
    void action(int tag) override { outer_.action(tag); }
    void focusTrackList() override { outer_.focusTrackList(); }
    // Goes to the board alone, not to the outer host; the board redraws and calls
    // refreshController itself.
    void fitSong() override { board_.fitSong(); }
    void placePlayheadAtSong(int step) override { outer_.placePlayheadAtSong(step); }
    void beginRenameMarker(int marker) override { outer_.beginRenameMarker(marker); }
    void setCursor(int cursor) override {
        board_.showCursor(cursor);
        outer_.setCursor(cursor);
    }
    void scrollRowsBy(double distance) override { outer_.scrollRowsBy(distance); }
    void boardScrolled() override { outer_.boardScrolled(); }
    bool enginePlaying() override { return outer_.enginePlaying(); }

private:
    ArrangeBoard& board_;
    app::GestureHost& outer_;
};

// One literal built from pieces: each piece but the last must end in a space, or the words at the
// seams run together.
const char* boardAccessibilityLabel() {
    return "Arrange board. Each row is a track; each block is a clip of one of its patterns on the song's time. "
           "Click selects a clip and opens it in the piano roll, Shift-click adds the clips between it and the open "
           "one, double-click loops it (the loop becomes its time, the playhead goes to its start), Ctrl-L loops the "
           "selection; drag it to move it (Shift makes room, Alt copies, Alt-Ctrl links), drag its edges to trim it "
           "(an edge of one of several selected clips trims them all; with Alt the edge trims the clip's pattern "
           "too) or double-click one to stretch the clip to the next clip or marker, drag its loop grip to change "
           "the loop. Double-click or Ctrl-click an empty place to make a clip, Ctrl-drag for its length; "
           "right-click it to add or paste a clip there. Arrow keys move between clips, Return opens the clip in the "
           "piano roll, Delete removes, Ctrl-D repeats, Ctrl-A selects the track's clips, again every clip. Above "
           "the clips the marker strip: double-click or Ctrl-click it to add a marker, click a section or a "
           "marker's name to select the section's time on every row, click a marker's line to select the marker "
           "(Delete removes it) (Shift-click or Shift-drag adds the sections up to there, left and right arrows "
           "select the section before or after, Ctrl-A the whole song), double-click a marker to rename it, drag "
           "on the ruler or the strip to select any range; Ctrl-drag the selected time to move it (Alt-drag "
           "copies), Delete clears it, Shift-Delete cuts it out. While playing, click a marker or press its digit "
           "to jump there at the end of the section, hold it to loop the section.";
}

// Makes the line on the first call and keeps it in slot; view is its Qt parent and deletes it. The
// slot must hold nothing but a PlayheadLine, since it is cast back without a check. The origin is
// where the rectangle's zero point lies in the widget.
void placePlayheadLayer(QWidget* view, QWidget*& slot, const app::shell::Rect& r, QPointF origin) {
    if (!slot) {
        auto* line = new PlayheadLine(view);
        // A child made before its parent is shown would appear along with it; the explicit hide
        // prevents that.
        line->hide();
        slot = line;
    }
    auto* line = static_cast<PlayheadLine*>(slot);
    const bool hidden = r.empty();
    // isHidden() tells the line's own state, while isVisible() would also be false whenever a
    // parent is hidden and cause repeated calls.
    if (hidden != line->isHidden()) line->setVisible(!hidden);
    // A hidden line keeps its old colour and place; the next call with a rectangle that isn't
    // empty brings both up to date.
    if (hidden) return;
    // The ink of the appearance shown now, every time: the appearance may have changed.
    const QColor ink = cgColourFor(inkColour(), view);
    if (ink != line->colour) {
        line->colour = ink;
        line->update();
    }
    // Children created later stack above earlier ones, so the line is lifted on each placement.
    line->raise();
    // Widgets sit on whole pixels; the line covers the points it touches.
    const double left = std::floor(r.x + origin.x()), top = std::floor(r.y + origin.y());
    // With origin 8, a line from 10.4 to 11.4 lies at 18.4 to 19.4: the left edge floors to 18,
    // the right one rises to 20, so the widget is 2 wide. The minimum of 1 keeps either side from
    // vanishing.
    const QRect frame(int(left), int(top), std::max(1, int(std::ceil(r.right() + origin.x()) - left)),
                      std::max(1, int(std::ceil(r.bottom() + origin.y()) - top)));
    // This also runs from paintEvent, where moving a child asks for another paint; comparing first
    // lets that settle.
    if (frame != line->geometry()) line->setGeometry(frame);
}

ArrangeBoard::ArrangeBoard(app::ControllerState& state, app::ArrangeFields& fields, bool& followPlayback,
                           QWidget* parent)
    : QWidget(parent), board_(state, fields, followPlayback) {
    // Qt doesn't erase the background first: the picture has to cover the whole widget at each
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is down, and hover() would not run as the
    // pointer passes over.
    setMouseTracking(true);
    setAccessibleName("Arrange board");
    setAccessibleDescription(boardAccessibilityLabel());
    board_.width = width();
    board_.height = height();
}

// The cheap way to ask for a repaint: nothing is scheduled while the content key equals the one
// last drawn.
void ArrangeBoard::refreshContent() {
    if (drawnKeyValid_ && contentKey() == drawnKey_) return;
    update();
}

// The forced way, for changes that must show whatever the key says. update() only schedules, so
// several calls before the next paint cost one render.
void ArrangeBoard::redraw() {
    pictureValid_ = false;
    update();
}

// The offset 8, 4 must equal the translation in render(), or the line would stand beside the step
// it marks.
void ArrangeBoard::updatePlayhead() { placePlayheadLayer(this, playhead_, app::playheadLine(board_), QPointF(8, 4)); }

bool ArrangeBoard::inContent(const QPointF& widget) const { return board_.content().contains(boardPoint(widget)); }

// x is in board coordinates, not widget ones: the wheel and pinch handlers convert the pointer's
// place before calling.
void ArrangeBoard::zoomBy(double factor, double x) {
    board_.zoomBy(factor, x);
    redraw();
    if (refreshController) refreshController();
}

void ArrangeBoard::fitSong() {
    board_.fitSong();
    redraw();
    if (refreshController) refreshController();
}

void ArrangeBoard::render() {
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels: 801 points at a ratio of 1.5 are 1201.5, rounded up to
    // 1202. The minimum of 1 avoids a null image, on which no painter can work.
    const QSize pixels(std::max(1, int(std::ceil(width() * ratio))), std::max(1, int(std::ceil(height() * ratio))));
    // The image is reused while the size holds and isn't cleared here, so earlier pixels stay
    // until drawBoard paints over them.
    if (picture_.size() != pixels) picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so that the drawing below works in widget points at any
    // ratio.
    picture_.setDevicePixelRatio(ratio);
    QPainter p(&picture_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(8, 4);
    drawBoard(p, true);
    ++renders_;
    pictureValid_ = true;
    pictureLight_ = isLightAppearance();
}

// The field and the playhead are child widgets, placed afresh at each paint. A moving playhead
// therefore needs no new render: the cached picture is copied as it is unless the key, the
// appearance or redraw() made it stale.
void ArrangeBoard::paintEvent(QPaintEvent*) {
    placeMarkerField();
    updatePlayhead();
    const std::uint64_t key = contentKey();
    // The appearance is not in the key: colours resolve when drawn.
    if (!pictureValid_ || !drawnKeyValid_ || key != drawnKey_ || pictureLight_ != isLightAppearance()) render();
    QPainter(this).drawImage(QPointF(0, 0), picture_);
}

void ArrangeBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The board takes the new size before refreshContent() compares keys.
    board_.width = width();
    board_.height = height();
    refreshContent();
}

void ArrangeBoard::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    refreshContent();
}

void ArrangeBoard::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The paste caret goes with the keys. A context menu over the board only borrows them, and
    // the window losing them leaves the board holding them within it: a later Ctrl+V still lands
    // at the caret.
    const Qt::FocusReason why = event->reason();
    if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason) board_.fields().pasteTrack = -1;
    refreshContent();
}

// Until this is called gestures_ is null, and the handlers test for that. The commands and the
// host are kept by address and must outlive their use here. The link is made first because the
// gestures hold a reference to it.
void ArrangeBoard::setGestures(app::BoardCommands& commands, app::GestureHost& host) {
    commands_ = &commands;
    link_ = std::make_unique<GestureLink>(*this, host);
    gestures_ = std::make_unique<app::BoardGestures>(board_, commands, board_.follow(), *link_);
}

app::BoardMouse ArrangeBoard::boardMouse(QMouseEvent* event, int clicks) const {
    const Qt::KeyboardModifiers m = event->modifiers();
    return {boardPoint(event->position()), bool(m & Qt::ShiftModifier), bool(m & Qt::AltModifier),
            bool(m & Qt::ControlModifier), clicks};
}

// The gap callback works in the parent's coordinates and returns 0 for no gap; with no callback
// set there is none.
bool ArrangeBoard::overGap(const QPointF& widget) const { return gapAt && gapAt(mapToParent(widget)) != 0; }

// A press with another button, outside the content or over a gap is ignored, so Qt offers it to
// the parent.
void ArrangeBoard::press(QMouseEvent* event, int clicks) {
    if (event->button() != Qt::LeftButton || !inContent(event->position()) || overGap(event->position())) {
        event->ignore();
        return;
    }
    // The focus moves before the gesture begins, so a field that held the keys has lost them by
    // then.
    setFocus(Qt::MouseFocusReason);
    event->accept();
    // True only when gestures_ exists. The move and release handlers rely on this and use
    // gestures_ without a test of their own once pressed_ is set.
    pressed_ = gestures_ != nullptr;
    if (gestures_) gestures_->mouseDown(boardMouse(event, clicks));
}

void ArrangeBoard::mousePressEvent(QMouseEvent* event) { press(event, 1); }

// Qt sends the second press of a double click here instead of to mousePressEvent; the first has
// already run as a single click.
void ArrangeBoard::mouseDoubleClickEvent(QMouseEvent* event) { press(event, 2); }

void ArrangeBoard::showCursor(int cursor) {
    // Indexed by the cursor number, so the order matters: 2 gives the pointing hand, while -1 or 7
    // falls back to the arrow.
    static constexpr Qt::CursorShape kShapes[] = {Qt::ArrowCursor, Qt::SizeHorCursor, Qt::PointingHandCursor,
                                                  Qt::ClosedHandCursor};
    setCursor(kShapes[cursor >= 0 && cursor < 4 ? cursor : 0]);
}

// hoverAt returns whether the picture must change and may replace the arrow with another cursor
// number.
void ArrangeBoard::hover(app::shell::Point point) {
    int cursor = app::kCursorArrow;
    if (app::hoverAt(board_, point, cursor)) redraw();
    showCursor(cursor);
}

void ArrangeBoard::leaveEvent(QEvent* event) {
    if (board_.hover.hovering) {
        board_.hover.hovering = false;
        redraw();
    }
    QWidget::leaveEvent(event);
}

// With Ctrl the wheel zooms around the pointer. Without it the movement goes to scrollTopArea, or
// to the parent if that isn't set.
void ArrangeBoard::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        if (!scrollTopArea) {
            event->ignore();
            return;
        }
        scrollTopArea(topScrollInput(*event));
        event->accept();
        return;
    }
    // Precise deltas come as pixels; a wheel's notches as eighths of a degree, 120 to a line.
    const bool precise = !event->pixelDelta().isNull();
    // One notch of 120 gives 1.0 and a finer wheel's 30 gives 0.25, while pixel deltas pass
    // unscaled; wheelZoom is told which kind it gets.
    const double delta = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    const double factor = app::wheelZoom(delta, precise);
    if (factor != 1) zoomBy(factor, boardPoint(event->position()).x);
    // Accepted even when the factor is 1, so a Ctrl-wheel without effect doesn't go on to the
    // parent.
    event->accept();
}

// A trackpad pinch has no handler of its own in QWidget, so it is caught here; other events and
// gestures take the usual way.
bool ArrangeBoard::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            const double factor = app::pinchZoom(gesture->value());
            if (factor != 1) zoomBy(factor, boardPoint(gesture->position()).x);
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ArrangeBoard::contextMenuEvent(QContextMenuEvent* event) {
    if (!gestures_ || gestures_->dragging() || !inContent(event->pos())) {
        event->ignore();
        return;
    }
    const app::BoardMenu menu = app::boardMenuAt(board_, *commands_, *link_, boardPoint(event->pos()));
    // Accepted before the empty check: a place without items shows no menu, and the parent doesn't
    // offer one instead.
    event->accept();
    if (menu.items.empty()) return;
    QMenu popup(this);
    // Runs parallel to menu.items, index for index, which is how the chosen action is traced back
    // to its item.
    std::vector<QAction*> actions;
    for (const app::BoardMenuItem& item : menu.items) {
        if (item.title.empty()) {
            // The separator is stored too, or the items after it would be matched one place off.
            actions.push_back(popup.addSeparator());
            continue;
        }
        QAction* action = popup.addAction(QString::fromStdString(item.title));
        if (!item.key.empty()) action->setShortcut(QKeySequence(QString::fromStdString(item.key)));
        action->setEnabled(item.enabled);
        if (item.tag == app::kBoardRepeats && menu.kind == app::BoardMenuKind::Clip) {
            action->setCheckable(true);
            action->setChecked(item.state == app::kItemOn);
        }
        actions.push_back(action);
    }
    // Blocks until the menu closes and returns null if it was dismissed; null equals none of the
    // stored actions, so nothing is run.
    QAction* chosen = popup.exec(event->globalPos());
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i] == chosen) app::chooseBoardItem(*commands_, *link_, menu, menu.items[i]);
}

// A move drives the gesture only while a press taken here is still held. Otherwise it updates the
// hover, or over a gap is left to gapHover, and the event is ignored so the parent sees it too.
void ArrangeBoard::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) {
        if (!pressed_ && overGap(event->position())) {
            // The gap's own cursor, from the root view behind.
            unsetCursor();
            if (gapHover) gapHover(mapToParent(event->position()));
            event->ignore();
            return;
        }
        if (gestures_ && !gestures_->dragging()) hover(boardPoint(event->position()));
        event->ignore();
        return;
    }
    gestures_->mouseDragged(boardMouse(event, 1));
    event->accept();
}

void ArrangeBoard::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Cleared before mouseUp, so whatever that call leads to finds the press already over.
    pressed_ = false;
    gestures_->mouseUp(boardMouse(event, 1));
    // The drag may have ended over something else, so the hover and the cursor are worked out
    // again.
    hover(boardPoint(event->position()));
    event->accept();
}

void ArrangeBoard::modifiersChanged(QKeyEvent* event, bool down) {
    // The event's modifiers may not count the modifier key of the event itself yet.
    Qt::KeyboardModifiers m = event->modifiers();
    // Corrects the flag of the key that changed: releasing Alt while Shift is held may still
    // report both, and Alt is then taken out. Other keys leave m as it is.
    const auto own = [&](int key, Qt::KeyboardModifier flag) {
        if (event->key() == key) m = down ? (m | flag) : (m & ~flag);
    };
    own(Qt::Key_Shift, Qt::ShiftModifier);
    own(Qt::Key_Alt, Qt::AltModifier);
    own(Qt::Key_Control, Qt::ControlModifier);
    gestures_->flagsChanged(bool(m & Qt::ShiftModifier), bool(m & Qt::AltModifier), bool(m & Qt::ControlModifier));
}

// During a drag Escape cancels it and is consumed. Other keys update the gesture's modifiers and
// then go on to the base class.
void ArrangeBoard::keyPressEvent(QKeyEvent* event) {
    if (gestures_ && gestures_->dragging()) {
        if (event->key() == Qt::Key_Escape) {
            gestures_->cancelOperation();
            // The button may still be down: clearing this keeps the remaining moves and the
            // release away from the cancelled gesture.
            pressed_ = false;
            event->accept();
            return;
        }
        modifiersChanged(event, true);
    }
    QWidget::keyPressEvent(event);
}

void ArrangeBoard::keyReleaseEvent(QKeyEvent* event) {
    if (gestures_ && gestures_->dragging()) {
        modifiersChanged(event, false);
    }
    QWidget::keyReleaseEvent(event);
}

// The field's tag holds the marker's index plus 1000: 1003 means marker 3. A missing tag reads as
// 0 and gives -1, as does a field whose parent is another widget.
int ArrangeBoard::namingMarker() const {
    if (!renameField_ || renameField_->parentWidget() != this) return -1;
    const int tag = renameField_->property("tag").toInt();
    return tag >= 1000 ? tag - 1000 : -1;
}

QString ArrangeBoard::namingText() const { return renameField_ ? renameField_->text() : QString(); }

double ArrangeBoard::namingWidth(const QString& text) const {
    const QFontMetricsF m(textFont(false, 11));
    // "Name" sets the least width, so an empty field doesn't shrink to nothing.
    return std::ceil(std::max(m.horizontalAdvance(text), m.horizontalAdvance("Name")));
}

// Centres the capitals in the strip: a strip at 20, 16 high, with capitals 8 high gives 20 + 8 + 4
// = 32. settleMarkerField() compares the typed text with this line.
double ArrangeBoard::nameBaseline() const {
    const app::shell::Rect strip = board_.stripRect();
    return std::round(strip.y + strip.height / 2 + QFontMetricsF(textFont(false, 11)).capHeight() / 2);
}

app::shell::Rect ArrangeBoard::markerFieldRect(int marker) {
    // Called for its effect, before any position is read; most of the probes below do the same.
    board_.geometry();
    const Project& project = board_.project();
    // Bounded by the array's size as well as the project's count; a bad index gives an empty
    // rectangle.
    if (marker < 0 || marker >= std::min<int>(project.markerCount, kMaxMarkers)) return {};
    // While this marker is being named the field's own text counts, so the width follows the
    // typing.
    const QString text =
        marker == namingMarker() ? namingText() : QString::fromStdString(app::markerName(project, marker));
    const QFontMetricsF m(textFont(false, 11));
    // The name starts 2 to the right of the marker's line; placeMarkerField() subtracts the same 2
    // to find the line again.
    const double x = std::round(board_.xForStep(project.markers[marker].at)) + 2;
    const double y = nameBaseline() - m.ascent() + fieldNudge_;
    // The spare "W" leaves room for a next letter before the field is widened.
    const double w = std::ceil(namingWidth(text) + 12 + m.horizontalAdvance("W"));
    return {x, y, w, std::ceil(m.height())};
}

// Returns the baseline of the text in the field, in board coordinates, or NaN when no marker is
// being named.
double ArrangeBoard::typedBaseline() const {
    if (!renameField_ || namingMarker() < 0) return std::numeric_limits<double>::quiet_NaN();
    // Where the line edit puts its text: centred in its contents rectangle, as QLineEdit does.
    QStyleOptionFrame option;
    option.initFrom(renameField_);
    option.rect = renameField_->rect();
    option.lineWidth = renameField_->hasFrame() ? renameField_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
    const QRect contents = renameField_->style()->subElementRect(QStyle::SE_LineEditContents, &option, renameField_);
    const QMargins margins = renameField_->textMargins();
    const QRect text = contents.marginsRemoved(margins);
    // QLineEdit centres its line with whole-pixel metrics.
    const QFontMetrics m(renameField_->font());
    // Adding 1 before halving rounds an odd rest up: a text 15 high in a space of 20 starts at (20
    // - 15 + 1) / 2 = 3.
    const int top = text.y() + (text.height() - m.height() + 1) / 2;
    const QPointF field = renameField_->geometry().topLeft();
    return boardPoint(field + QPointF(0, top + QFontMetricsF(renameField_->font()).ascent())).y;
}

// Measures how far the typed text sits from the drawn name's baseline and shifts the field by
// whole pixels to meet it.
void ArrangeBoard::settleMarkerField() {
    const double t = typedBaseline();
    if (std::isnan(t)) return;
    const double d = nameBaseline() - t;
    if (std::abs(d) < 0.25) return;
    // A widget sits on whole pixels: a residue of half a pixel or less cannot be moved away.
    const long step = std::abs(d) > 0.5 ? std::lround(d) : 0;
    if (step == 0) return;
    // Kept in fieldNudge_ because markerFieldRect() adds it; otherwise the next paint would put
    // the field back where it was.
    fieldNudge_ += double(step);
    renameField_->move(renameField_->x(), renameField_->y() + int(step));
    redraw();
}

void ArrangeBoard::placeMarkerField() {
    const int i = namingMarker();
    if (i < 0) return;
    const app::shell::Rect r = markerFieldRect(i);
    if (!r.empty()) {
        const QPointF at = widgetPoint({r.x, r.y});
        const QRect frame(int(std::lround(at.x())), int(std::lround(at.y())), int(std::ceil(r.width)),
                          int(std::ceil(r.height)));
        // As this runs within a paint, an unchanged frame is not set again.
        if (frame != renameField_->geometry()) renameField_->setGeometry(frame);
    }
    // The marker's line, r.x - 2, decides visibility: with content from 0 to 500, a line at -0.5
    // still shows the field and one at -2 or 501 hides it.
    const app::shell::Rect c = board_.content();
    // Its Marker has scrolled out of view.
    renameField_->setVisible(!(r.x - 2 > c.right() || r.x - 2 < c.x - 1));
    // The start of the name stays in view.
    if (renameField_->cursorPosition() == 0 || renameField_->text().isEmpty()) renameField_->home(false);
}

// A zero rectangle stays null, so a caller can tell "nothing there" from a place. The size passes
// unchanged because only the origin is shifted.
QRectF ArrangeBoard::toWindow(const app::shell::Rect& r) const {
    if (r.isZero()) return {};
    return {toWindow(app::shell::Point{r.x, r.y}), QSizeF(r.width, r.height)};
}

QPointF ArrangeBoard::toWindow(app::shell::Point p) const {
    const QPointF local = widgetPoint(p);
    return QPointF(mapTo(window(), QPoint(0, 0))) + local;
}

QPointF ArrangeBoard::qaClip(int n, int track) {
    board_.geometry();
    const Range clips = trackClips(board_.project(), track);
    // n counts within the track, and the range's end is exclusive: for 5 to 8, n = 2 is clip 7 and
    // n = 3 gives a null point.
    if (n < 0 || clips.first + n >= clips.second) return {};
    const app::shell::Rect r = board_.clipRect(board_.project().clips[clips.first + n]);
    // Aims 8 in from the left edge, or at the middle of a clip narrower than 16: a width of 10
    // gives 5.
    return toWindow(app::shell::Point{r.x + std::min(r.width / 2, 8.0), r.midY()});
}

QPointF ArrangeBoard::qaStep(double step, int track) {
    board_.geometry();
    return toWindow(app::shell::Point{board_.xForStep(step), board_.rowY(track) + board_.rowHeight / 2});
}

QPointF ArrangeBoard::qaStrip(double step) {
    board_.geometry();
    return toWindow(app::shell::Point{board_.xForStep(step), board_.stripRect().midY()});
}

QPointF ArrangeBoard::qaRuler(double step) {
    board_.geometry();
    return toWindow(app::shell::Point{board_.xForStep(step), board_.rulerRect().midY()});
}

// A negative track asks for the playhead's place on the ruler instead of on a row.
QPointF ArrangeBoard::qaHead(int track) {
    const double x = app::qaPlayheadX(board_);
    const double y = track < 0 ? board_.rulerRect().midY() : board_.rowY(track) + board_.rowHeight / 2;
    return toWindow(app::shell::Point{x, y});
}

// Looks in board_.drawn without calling geometry(); an index not listed there gives a null
// rectangle.
QRectF ArrangeBoard::qaMarker(int index) const {
    for (const auto& [i, flag] : board_.drawn.markers)
        if (i == index) return toWindow(flag);
    return {};
}

// Undoes toWindow() and finds the clip part under the point. Returns -1 above the rows or where no
// clip lies, and key is written only on a hit.
int ArrangeBoard::qaPartUnder(QPointF window, workspace::ClipKey& key) {
    board_.geometry();
    const app::shell::Point p = boardPoint(window - QPointF(mapTo(this->window(), QPoint(0, 0))));
    if (p.y < board_.headerHeight) return -1;
    int part = 0;
    const int index = board_.clipAt(p, board_.trackAt(p.y), part);
    if (index < 0) return -1;
    const Clip& c = board_.project().clips[index];
    key = {c.track, c.start};
    return part;
}

std::pair<double, double> ArrangeBoard::qaFades() {
    board_.geometry();
    const app::ArrangeFields& f = board_.fields();
    // What still lies hidden to the right: content 1000 wide, scrolled by 300 in a view of 500,
    // leaves 200.
    const double after = board_.contentWidth() - f.boardScroll - board_.content().width;
    return {fadeDepth(f.boardScroll, 8) / 24, fadeDepth(after, 8) / 24};
}

// The same for the rows, top then bottom, taken from the stored scroll and content height without
// calling geometry().
std::pair<double, double> ArrangeBoard::qaRowFades() {
    const app::ArrangeFields& f = board_.fields();
    const double after = f.rowsContent - f.rowScroll - board_.rowsRect().height;
    return {fadeDepth(f.rowScroll, 0) / 24, fadeDepth(after, 8) / 24};
}

}  // namespace kelvo::ui
