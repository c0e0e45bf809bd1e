/*
 * Turns Qt's mouse, key, wheel, gesture and accessibility events into calls on the roll's model,
 * its motion and its bands, and paints the result. Handlers call layoutNow before they use
 * positions, since the size or the view may have changed. Painting renders six region tiles
 * through drawPass when their content or window changes, then blits them shifted to the current
 * scroll, with the playhead on top. Tile rendering borrows the model's geometry through useWindow,
 * so layoutNow has to follow before anything reads it as the view's. Drawing also refills the hit
 * records the qa probes read.
 */
#include "ui/roll_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/board_content_key.h"
#include "app/perf_probe.h"
#include "app/roll_redraw.h"
#include "edit/editor.h"
#include "model/arena.h"
#include "model/names.h"
#include "ui/board_view.h"
#include "ui/text_helpers.h"
#include "ui/theme.h"

namespace kelvo::ui {

namespace {

QRectF qt(const app::Rect& r) { return {r.x, r.y, r.width, r.height}; }
QPointF mid(const app::Rect& r) { return {r.midX(), r.midY()}; }
app::Point point(QPointF p) { return {p.x(), p.y()}; }

QFont proportional(double size) {
    QFont font = QApplication::font();
    app::setTypeSize(font, size);
    font.setWeight(QFont::Normal);
    return font;
}

// One line of text from the rectangle's top left.
void drawTextInRect(QPainter& p, const QString& text, const QColor& colour, bool mono, const QRectF& box, double size) {
    // Leaves its font and pen set on the painter, so a caller that goes on stroking has to set its
    // own pen again, as drawTakeMarkers does between its two brackets.
    p.setFont(mono ? monoFont(size) : proportional(size));
    p.setPen(colour);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

// The mask has bits 1, 3, 6, 8 and 10 set, the black keys counted from C. Pitch 61 gives 1 and is
// black, 60 gives 0 and is not; the second modulo brings a negative remainder back into 0 to 11.
bool blackKey(int pitch) { return (0x54A >> (((pitch % 12) + 12) % 12)) & 1; }

// Chance in sixteenths gives the body's alpha.
double chanceAlpha(const Note& n) {
    // A chance of 8 gives 0.35 + 0.275 = 0.625; 16 or more is fully opaque, and even 0 stays
    // visible at 0.35.
    const int chance = edit::Editor::feel(n, edit::Editor::Feel::Chance);
    return chance < 16 ? 0.35 + 0.55 * chance / 16.0 : 1.0;
}

// The roll as one group whose children are its drawn notes.
class GridElementAccess : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Keeps its own copy of the element and a guarded pointer to the roll, so an interface a
    // client still holds after the roll is gone turns invalid instead of reaching a dead widget.
    GridElementAccess(PianoRoll* roll, const app::GridElement& element) : roll_(roll), element_(element) {}
    bool isValid() const override { return roll_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return roll_ ? roll_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return roll_ ? QAccessible::queryAccessibleInterface(roll_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override { return {}; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QString::fromStdString(element_.label) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!roll_) return {};
        const QRectF r = qt(element_.frame);
        return QRect(roll_->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && roll_) app::pressGridElement(roll_->owner(), element_.stepIndex, element_.row);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<PianoRoll> roll_;
    app::GridElement element_;
};

class RollAccess : public QAccessibleWidget {
public:
    explicit RollAccess(PianoRoll* roll) : QAccessibleWidget(roll, QAccessible::Grouping) {}
    ~RollAccess() override { drop(); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QString::fromUtf8(app::kRollAccessibilityLabel);
        return QAccessibleWidget::text(t);
    }
    // Elements are made afresh each time the children are asked for.
    int childCount() const override { return int(build().size()); }
    // Indexes refer to the list last built. After childCount that list is the current one; a call
    // with no list yet builds it. An index out of range answers null.
    QAccessibleInterface* child(int index) const override {
        if (ids_.empty()) build();
        return index >= 0 && std::size_t(index) < ids_.size()
                   ? QAccessible::accessibleInterface(ids_[std::size_t(index)])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Compares with the interfaces as built and does not rebuild, since a rebuild would delete
        // the very child being looked up.
        for (std::size_t i = 0; i < ids_.size(); ++i)
            if (QAccessible::accessibleInterface(ids_[i]) == child) return int(i);
        return -1;
    }

private:
    const std::vector<QAccessible::Id>& build() const {
        // Dropping first ends the interfaces handed out earlier, so a child pointer does not
        // outlive the next childCount.
        drop();
        auto* roll = static_cast<PianoRoll*>(widget());
        for (const app::GridElement& e : roll->accessibilityChildren())
            ids_.push_back(QAccessible::registerAccessibleInterface(new GridElementAccess(roll, e)));
        return ids_;
    }
    void drop() const {
        for (QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
        ids_.clear();
    }
    mutable std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* rollElement(const QString&, QObject* object) {
    // Null for another object lets Qt go on to its other factories; the cast is dynamic because Qt
    // calls this for widgets of other kinds too.
    if (auto* roll = dynamic_cast<PianoRoll*>(object)) return new RollAccess(roll);
    return nullptr;
}

// Key codes of the roll's keys from Qt's keys (the positions the editor's keys are read by).
int keyCode(int key) {
    // Keys outside the table give -1, which leaves their text to tell them apart. Tab and Backtab
    // share a code, so the direction has to come from the shift flag.
    switch (key) {
        case Qt::Key_Escape: return 53;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 48;
        case Qt::Key_Backspace: return 51;
        case Qt::Key_Delete: return 117;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 36;
        case Qt::Key_Left: return 123;
        case Qt::Key_Right: return 124;
        case Qt::Key_Down: return 125;
        case Qt::Key_Up: return 126;
        default: return -1;
    }
}

app::RollKey rollKey(QKeyEvent* event) {
    app::RollKey key;
    key.code = keyCode(event->key());
    key.text = event->text().toLower().toStdString();
    key.shift = event->modifiers() & Qt::ShiftModifier;
    key.command = event->modifiers() & Qt::ControlModifier;
    key.option = event->modifiers() & Qt::AltModifier;
    key.repeat = event->isAutoRepeat();
    return key;
}

}  // namespace

// Wires the motion to this widget: motion_ starts and stops the timer through drive, reads time
// through uptime and asks for a repaint through refreshSoon, while roll_ reads the running motion
// through a pointer into motion_. The callbacks capture this, so motion_ must not outlive the
// view.
PianoRoll::PianoRoll(app::RollOwner& owner, QWidget* parent)
    : QWidget(parent), roll_(owner), motion_(roll_), motionTimer_(this) {
    // The static initialiser runs once per process, so a second roll does not install the factory
    // again.
    static const bool installed = (QAccessible::installFactory(rollElement), true);
    (void)installed;
    // Promises Qt that paintEvent covers the whole widget, which is what its fillRect of the full
    // rectangle is for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    roll_.motion = &motion_.motion;
    motionClock_.start();
    motionTimer_.setTimerType(Qt::PreciseTimer);
    // Integer division makes this 16 ms. The frames are given the clock's time and not a tick
    // count, so a late tick does not slow the motion down.
    motionTimer_.setInterval(1000 / 60);
    // The timer is owned by the view, so it dies with it: no frame reaches a dead roll.
    connect(&motionTimer_, &QTimer::timeout, this, [this] {
        const perf::Scope timed(perf::Section::GridMotion);
        motion_.frame(motionClock_.nsecsElapsed() / 1e9);
    });
    motion_.uptime = [this] { return motionClock_.nsecsElapsed() / 1e9; };
    motion_.drive = [this](bool on) {
        if (on) motionTimer_.start();
        else motionTimer_.stop();
    };
    motion_.refreshSoon = [this] { update(); };
}

namespace {

// A bus row's lanes run on the board's time: the board scrolls and zooms them.
QWidget* boardOf(const QWidget* roll) {
    if (!roll->window()) return nullptr;
    // The views carry no meta-object of their own: a cast of each is the only sure test.
    for (QWidget* view : roll->window()->findChildren<QWidget*>())
        if (dynamic_cast<ArrangeBoard*>(view)) return view;
    return nullptr;
}

}  // namespace

void PianoRoll::wheelEvent(QWheelEvent* event) {
    // A bus row hands the wheel to the board. The event is rebuilt because its position has to be
    // in the board's coordinates, and the board's answer is copied back so that an ignored wheel
    // still travels on to the parent.
    if (roll_.bus() >= 0) {
        QWidget* board = boardOf(this);
        if (!board) return event->ignore();
        const QPointF at = board->mapFromGlobal(mapToGlobal(event->position()));
        QWheelEvent handed(at, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                           event->modifiers(), event->phase(), event->inverted(), event->source());
        QApplication::sendEvent(board, &handed);
        event->setAccepted(handed.isAccepted());
        return;
    }
    layoutNow();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool alt = mods & Qt::AltModifier;
    QPointF pixels = event->pixelDelta();
    QPointF lines = QPointF(event->angleDelta()) / 120.0;
    // Qt moves a vertical wheel onto the horizontal axis while Alt is held; the columns flag says it.
    if (alt) {
        pixels = {pixels.y(), pixels.x()};
        lines = {lines.y(), lines.x()};
    }
    const bool precise = !pixels.isNull();
    const Qt::ScrollPhase phase = event->phase();
    if (!(mods & Qt::ControlModifier)) {
        // Over the strip a vertical wheel walks the bands.
        app::BandWheelEvent wheel;
        wheel.at = point(event->position());
        wheel.precise = precise;
        wheel.dx = precise ? pixels.x() : lines.x();
        wheel.dy = precise ? pixels.y() : lines.y();
        wheel.ended = phase == Qt::ScrollEnd;
        bool walked = false;
        // The result says whether the strip took the wheel, `walked` whether something changed. A
        // wheel that was taken without a change is still accepted and goes no further, but costs
        // no repaint.
        if (strip().wheelBands(wheel, &walked)) {
            if (walked) {
                update();
                owner().placeLaneAdd();
            }
            event->accept();
            return;
        }
    }
    if (mods & Qt::ControlModifier) {
        // Ctrl+wheel zooms the columns, with Shift the rows: a notch is a tenth.
        const double amount = precise ? (pixels.y() != 0 ? pixels.y() : pixels.x()) / 200.0
                                      : (lines.y() != 0 ? lines.y() : lines.x()) / 10.0;
        // A notch is a whole zoom by itself, and so is a pixel delta without phases; a phased
        // gesture stays open until its ScrollEnd. The amount above is 0.1 for one notch and 0.2
        // for 40 pixels.
        const bool end = !precise || phase == Qt::NoScrollPhase || phase == Qt::ScrollEnd;
        motion_.pinchBy(amount, point(event->position()), mods & Qt::ShiftModifier, end);
        event->accept();
        return;
    }
    app::ScrollInput in;
    in.precise = precise;
    in.dx = precise ? pixels.x() : lines.x();
    in.dy = precise ? pixels.y() : lines.y();
    in.columns = alt;
    in.began = phase == Qt::ScrollBegin;
    // A ScrollEnd does not say what it ends, so wheelMomentum_ remembers whether the event before
    // it was momentum. That is why the member is updated after this line.
    in.momentum = phase == Qt::ScrollMomentum || (phase == Qt::ScrollEnd && wheelMomentum_);
    in.ended = phase == Qt::ScrollEnd;
    wheelMomentum_ = phase == Qt::ScrollMomentum;
    motion_.scrollInput(in);
    // Pixel scrolling without phases sends no end, so the motion is told here to arm its settling.
    if (precise && phase == Qt::NoScrollPhase) motion_.armSettle();
    event->accept();
}

void PianoRoll::scrollInput(const app::ScrollInput& input) {
    layoutNow();
    motion_.scrollInput(input);
}

// A frame advances the motion's own clock by 0.05 s and not by the wall clock, so the 100 frames
// cover at most 5 s of glide.
void PianoRoll::settleMotion() {
    layoutNow();
    motion_.settle();
    // The glide's frames at once, a bounded number of them.
    for (int k = 0; k < 100 && motion_.running(); ++k) motion_.frame(motion_.clock + 0.05);
}

bool PianoRoll::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        // As with the wheel, a bus row's gesture goes to the board with its position mapped;
        // without a board the default handling takes it.
        if (roll_.bus() >= 0) {
            QWidget* board = boardOf(this);
            if (!board) return QWidget::event(event);
            QNativeGestureEvent handed(gesture->gestureType(), gesture->pointingDevice(), gesture->fingerCount(),
                                       board->mapFromGlobal(mapToGlobal(gesture->position())), gesture->scenePosition(),
                                       gesture->globalPosition(), gesture->value(), gesture->delta());
            return QApplication::sendEvent(board, &handed);
        }
        layoutNow();
        const bool rows = gesture->modifiers() & Qt::ShiftModifier;
        const app::Point at = point(gesture->position());
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // Zoom events bring increments, so the pinch stays open here; EndNativeGesture then
            // closes it with an amount of 0. Shift zooms the rows instead of the columns.
            motion_.pinchBy(gesture->value(), at, rows, false);
            return true;
        }
        if (gesture->gestureType() == Qt::EndNativeGesture) {
            motion_.pinchBy(0, at, rows, true);
            return true;
        }
    }
    return QWidget::event(event);
}

// Sets the model's size from the widget and recomputes its geometry. It also undoes what useWindow
// wrote into roll_, which is why the tile renderers end with it and why drawPass leaves it out
// while windowed_ is set.
void PianoRoll::layoutNow() {
    roll_.setBounds(width(), height());
    roll_.geometry();
}

app::RollPointer PianoRoll::pointer(QMouseEvent* event, int clicks) const {
    app::RollPointer e;
    e.at = point(event->position());
    e.shift = event->modifiers() & Qt::ShiftModifier;
    e.command = event->modifiers() & Qt::ControlModifier;
    e.option = event->modifiers() & Qt::AltModifier;
    e.clicks = clicks;
    return e;
}

void PianoRoll::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    layoutNow();
    roll_.press(pointer(event, 1));
    update();
    syncOverlays();
}

void PianoRoll::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    layoutNow();
    // Qt sends this event in place of the second press, so the model has already seen a press with
    // one click and its release for the same double click.
    roll_.press(pointer(event, 2));
    update();
}

void PianoRoll::mouseMoveEvent(QMouseEvent* event) {
    layoutNow();
    if (event->buttons() & Qt::LeftButton) {
        roll_.drag(pointer(event, 1));
        update();
        syncOverlays();
        return;
    }
    const app::RollCursor cursor = roll_.cursorAt(point(event->position()), event->modifiers() & Qt::ControlModifier);
    setCursor(cursor == app::RollCursor::ResizeLeftRight ? Qt::SizeHorCursor
              : cursor == app::RollCursor::Crosshair     ? Qt::CrossCursor
                                                         : Qt::ArrowCursor);
    const bool noteHover = roll_.hover(point(event->position()));
    // Copies of the band's label and value from before hoverStackAt, which may change them;
    // comparing afterwards keeps syncOverlays off moves that alter nothing.
    const std::optional<std::string> label = band_.labelShown, value = band_.valueShown;
    const bool bandHover = band_.hoverStackAt(point(event->position()));
    // Both hover calls run before this test: written inline, || would skip the band's when the
    // note's answered true, and the band's hover state would go stale.
    if (noteHover || bandHover) update();
    if (label != band_.labelShown || value != band_.valueShown) syncOverlays();
}

void PianoRoll::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    layoutNow();
    roll_.release(pointer(event, 1));
    update();
    syncOverlays();
}

void PianoRoll::leaveEvent(QEvent* event) {
    roll_.exited();
    band_.exited();
    unsetCursor();
    update();
    syncOverlays();
    QWidget::leaveEvent(event);
}

void PianoRoll::keyPressEvent(QKeyEvent* event) {
    layoutNow();
    // The band's point gets the key first and the roll next, as || stops at the first that takes
    // it. A key neither takes goes to QWidget, which lets it travel on to the parent.
    if (band_.pointKey(rollKey(event)) || app::rollKeyDown(roll_, rollKey(event))) {
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PianoRoll::keyReleaseEvent(QKeyEvent* event) {
    if (!owner().keyNote(rollKey(event), false)) QWidget::keyReleaseEvent(event);
}

void PianoRoll::focusInEvent(QFocusEvent* event) {
    // The focused notes' outline depends on hasFocus, which is also part of the render key, so the
    // repaint asked for here renders the tiles again.
    owner().boardNeedsDisplay();
    update();
    QWidget::focusInEvent(event);
}

void PianoRoll::focusOutEvent(QFocusEvent* event) {
    owner().boardNeedsDisplay();
    update();
    QWidget::focusOutEvent(event);
}

// Builds the menu with no parent, so the caller owns it: contextMenuEvent lets it delete itself on
// close and qaMenuAt deletes it at once. `model`, when given, receives the items behind it.
QMenu* PianoRoll::menuForPoint(QPointF at, app::RollMenu* model) {
    layoutNow();
    const app::RollMenu menu = app::rollMenuAt(roll_, point(at));
    if (model) *model = menu;
    auto* made = new QMenu(QString::fromStdString(menu.title));
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const app::RollMenuItem& item = menu.items[i];
        if (item.command == app::RollCommand::Separator) {
            made->addSeparator();
            continue;
        }
        QAction* action = made->addAction(QString::fromStdString(item.title));
        action->setEnabled(item.enabled);
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        if (!item.key.empty()) action->setShortcut(QKeySequence(QString::fromStdString(item.key)));
        // The lambda takes the whole RollMenu by value, because the local one is gone by the time
        // an item is chosen. Naming this as context ends the connection when the roll dies before
        // the menu.
        QObject::connect(action, &QAction::triggered, this, [this, menu, i] {
            app::chooseRollItem(roll_, menu, menu.items[i]);
            update();
        });
    }
    return made;
}

void PianoRoll::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = bandMenuForPoint(event->pos());
    if (!menu) menu = menuForPoint(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

std::vector<app::GridElement> PianoRoll::accessibilityChildren() {
    layoutNow();
    roll_.collectHits();
    std::vector<app::GridElement> out = app::gridElements(roll_);
    return out;
}

// Probes.

QPointF PianoRoll::qaNoteCenter(int step, int slot) {
    // Drawing first fills noteRects, which is read next. A note's index is step * 8 + slot, so
    // step 5 slot 2 is 42, and 8192 entries hold 1024 Steps of eight slots; the clamp keeps an
    // index outside that range within the array.
    qaDrawnImage();
    return mid(roll_.noteRects[std::clamp(step * 8 + slot, 0, 8191)]);
}

QPointF PianoRoll::qaNoteEnd(int step, int slot) {
    qaDrawnImage();
    const app::Rect r = roll_.noteRects[std::clamp(step * 8 + slot, 0, 8191)];
    return {r.right() - 2, r.midY()};
}

QPointF PianoRoll::qaVelocity(int step, int slot) {
    qaDrawnImage();
    return mid(roll_.velocityRects[std::clamp(step * 8 + slot, 0, 8191)]);
}

QPointF PianoRoll::qaGridPoint(int step, int pitch) {
    layoutNow();
    const int row = roll_.pitchRow(pitch);
    return {roll_.stepX(step + 0.25), roll_.rowY(std::max(row, 0)) + roll_.rowHeight / 2};
}

QPointF PianoRoll::qaRuler(int step) {
    layoutNow();
    return {roll_.stepX(step + 0.3), 14};
}

double PianoRoll::qaStepX(double step) {
    layoutNow();
    return roll_.stepX(step);
}

double PianoRoll::qaCellWidth() {
    layoutNow();
    return roll_.cellWidth;
}

double PianoRoll::qaNotesTop() {
    layoutNow();
    return roll_.top;
}

double PianoRoll::qaStripTop() {
    layoutNow();
    return roll_.stripTop();
}

double PianoRoll::qaChordLaneTop() {
    layoutNow();
    return roll_.chordShown() ? roll_.noteBottom : -1;
}

QPointF PianoRoll::qaLanePoint(double step, double value) {
    layoutNow();
    return {roll_.stepX(step), roll_.laneY(value)};
}

int PianoRoll::qaEchoCount() {
    qaDrawnImage();
    return int(roll_.echoRects.size());
}

QPointF PianoRoll::qaEchoCenter(int step, int slot, int pass) {
    qaDrawnImage();
    for (const app::RollEcho& echo : roll_.echoRects)
        if (echo.note == std::uint32_t(step * 8 + slot) && echo.pass == pass) return mid(echo.rect);
    return {-1, -1};
}

QPointF PianoRoll::qaLoopHandle() {
    layoutNow();
    app::ControllerState& s = roll_.state();
    const int length = s.patternSteps();
    if (length == s.clipSpan().second) return {roll_.stepX(length) - 4, 6};
    return {roll_.stepX(length), 14};
}

QPointF PianoRoll::qaClipEdge(int part) {
    layoutNow();
    const auto [first, end] = roll_.state().clipSpan();
    if (part == 2) return {roll_.stepX(end) - 1, 22};
    if (part == 3) return {roll_.stepX(first) + 1, roll_.noteBottom + 11};
    return {roll_.stepX(first) + 1, 22};
}

int PianoRoll::qaClipPartAt(QPointF at) {
    layoutNow();
    return roll_.clipPartAt(point(at));
}

int PianoRoll::qaHitNote(QPointF at) {
    qaDrawnImage();
    return roll_.hitNote(point(at));
}

int PianoRoll::qaChordCount() {
    qaDrawnImage();
    return int(roll_.chordHits.size());
}

QPointF PianoRoll::qaChordAt(int chord, int pass) {
    qaDrawnImage();
    // `seen` goes up only for chords of the wanted pass, since && leaves it alone for the others;
    // chord 0 of pass 1 is thus the first chip with that pass.
    int seen = 0;
    for (const app::RollChord& hit : roll_.chordHits)
        if (hit.pass == pass && seen++ == chord) return mid(hit.rect);
    return {-1, -1};
}

bool PianoRoll::qaHiddenMark() {
    layoutNow();
    return notesBeyond();
}

std::pair<double, double> PianoRoll::qaTakeMarkers() {
    qaDrawnImage();
    // NaN when no take is shown, because 0 would be a real Step.
    if (!roll_.takeShown) return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    return {roll_.takeStart, roll_.takeEnd};
}

int PianoRoll::qaDraftNotes() {
    qaDrawnImage();
    return int(roll_.draftNotes.count());
}

bool PianoRoll::qaDraftNote(int step, int slot) {
    qaDrawnImage();
    const int id = step * 8 + slot;
    return id >= 0 && id < 8192 && roll_.draftNotes.test(id);
}

int PianoRoll::qaReplacedNotes() {
    qaDrawnImage();
    return int(roll_.replaced.size());
}

QPointF PianoRoll::qaRulerSelection() {
    layoutNow();
    const auto [from, to] = rulerSelection();
    return {from, to};
}

std::pair<double, double> PianoRoll::qaFrame(double* size, double* offset) {
    layoutNow();
    if (size) *size = roll_.editing().pitchCount;
    if (offset) *offset = roll_.editing().pitchLow;
    return {roll_.startF, roll_.viewF};
}

app::RollMenu PianoRoll::qaMenuAt(QPointF at) {
    app::RollMenu model;
    delete menuForPoint(at, &model);
    return model;
}

QImage PianoRoll::qaDrawnImage() {
    QImage image(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        drawPass(p);
        drawBandOverlays(p);
    }
    rendered_ = false;  // the whole-view drawing refilled the hit records: the tile renders again
    update();
    return image;
}

app::Rect PianoRoll::qaLive() {
    qaDrawnImage();
    return liveRect_;
}

int PianoRoll::qaFresh() {
    qaDrawnImage();
    return freshDrawn_;
}

// Hint rectangles.

app::Rect PianoRoll::hintArea() {
    layoutNow();
    return {roll_.left, roll_.top, std::max(width() - roll_.left, 1.0), std::max(roll_.noteBottom - roll_.top, 1.0)};
}

app::Rect PianoRoll::caretHintRect() {
    layoutNow();
    // The upper bound is raised to `left` when the view is narrower than the label column, because
    // std::clamp needs its bounds in order.
    const double x =
        std::clamp(roll_.stepX(roll_.state().editor.state.cursor), roll_.left, std::max(roll_.left, width() - 1.0));
    return {x, std::max(roll_.top, roll_.noteBottom - 1), 1, 1};
}

// Picks what a hint should point at: the time range if there is one, else the box round the
// focused notes, else the cell at the cursor on the current pitch or Pad. The result is cut to
// hintArea; if nothing is left, a 1 by 1 spot at the middle of the area's top edge is used.
app::Rect PianoRoll::hintRect() {
    layoutNow();
    roll_.collectHits();
    app::ControllerState& s = roll_.state();
    const edit::State& es = s.editor.state;
    app::Rect r;
    if (es.range) {
        r = {roll_.stepX(es.begin), roll_.top, std::max(roll_.stepX(es.end) - roll_.stepX(es.begin), 1.0),
             roll_.rowHeight};
    } else {
        bool any = false;
        double l = 0, t = 0, rr = 0, b = 0;
        for (int id = 0; id < std::min(s.patternSteps(), 1024) * 8; ++id) {
            const app::Rect& n = roll_.noteRects[id];
            if (n.empty() || !roll_.focusedNote(id)) continue;
            // The first note sets the bounds; starting from the zeros would stretch the box to the
            // view's corner.
            if (!any) l = n.x, t = n.y, rr = n.right(), b = n.bottom(), any = true;
            l = std::min(l, n.x), t = std::min(t, n.y), rr = std::max(rr, n.right()), b = std::max(b, n.bottom());
        }
        if (any) {
            r = {l, t, rr - l, b - t};
        } else {
            const int row = roll_.pitchRow(roll_.drums() ? s.pad : s.currentPitch);
            const double y = row >= 0 ? roll_.rowY(row) : (roll_.top + roll_.noteBottom - roll_.rowHeight) / 2;
            r = {roll_.stepX(es.cursor), y, std::max(roll_.cellWidth, 2.0), roll_.rowHeight};
        }
    }
    const app::Rect area = hintArea();
    const app::Rect cut = r.intersected(area);
    return cut.empty() ? app::Rect{area.x + area.width / 2, area.y, 1, 1} : cut;
}

// Drawing.

std::pair<double, double> PianoRoll::rulerSelection() {
    app::ControllerState& s = roll_.state();
    const edit::State& es = s.editor.state;
    if (es.range) return {es.begin, es.end};
    // Equal ends mean no selection, which is what a bus row gets; drawRuler tests to > from before
    // it draws.
    if (s.bus >= 0) return {0, 0};
    // Ids stop at 1024 Steps of eight slots, so the loop takes the smallest of the three limits
    // and stays inside both the selection and the loaded Steps.
    const int length = std::min({s.patternSteps(), 1024, int(roll_.steps.size())});
    double from = 1e300, to = -1e300;
    for (int step = 0; step < length; ++step)
        for (int slot = 0; slot < 8; ++slot) {
            const Note& n = roll_.steps[step].notes[slot];
            if (n.velocity == 0 || !roll_.selectedNote(step * 8 + slot)) continue;
            from = std::min(from, double(step));
            // Lengths are in 1/256 of a Step: a note at Step 4 with length 384 ends at 5.5. A slot
            // without a length of its own counts as one Step.
            to = std::max(to, roll_.sized(slot) ? step + n.length / 256.0 : step + 1.0);
        }
    return to > from ? std::pair{from, to} : std::pair{0.0, 0.0};
}

bool PianoRoll::notesBeyond() {
    app::ControllerState& s = roll_.state();
    const int pattern = s.openPattern();
    return s.bus < 0 && pattern >= 0 && patternExtent(s.project, s.track, pattern) > s.patternSteps();
}

// Counts a running motion as busy, unlike the check in paintEvent, which passes false so that
// scrolling can slide the tiles.
bool PianoRoll::busy() { return app::rollBusy(roll_, motion_.running()); }

void PianoRoll::refreshContent() {
    layoutNow();
    // The label's value and the read-out follow the song without touching the tiles.
    syncOverlays();
    // Skips the repaint when the content key still equals the one paintEvent stored in drawnKey_.
    // A busy roll repaints whatever its key says, and before the first paint there is no key to
    // compare.
    if (drawnKeyValid_ && !busy() && app::addStack(band_, app::rollContentKey(roll_, hasFocus())) == drawnKey_) return;
    update();
}

double PianoRoll::tileScale() const {
    const double scale = devicePixelRatioF();
    return scale <= 0 ? 2 : std::max(scale, 1.0);
}

// The vertical span the view shows, lowest pitch and rows: the motion's while it runs.
double PianoRoll::motionOffsetY() const {
    const app::ViewMotion& m = motion_.motion;
    return m.running() && roll_.bus() < 0 ? m.y.offset : roll_.editing().pitchLow;
}

double PianoRoll::motionSizeY() const {
    const app::ViewMotion& m = motion_.motion;
    return std::max(m.running() && roll_.bus() < 0 ? m.y.size : double(roll_.editing().pitchCount), 1.0);
}

// Mixes the band's state into the lane's key. paintEvent compares it with renderedLane_ to redraw
// the strip alone when that is what changed.
std::uint64_t PianoRoll::laneKey() { return app::addStack(band_, app::rollLaneKey(roll_)); }

// The tiles' layout: 0 the corner, 1 the column beside the strip, 2 the ruler, 3 the strip, 4 the
// row labels, 5 the note grid. Region n is bit 1 << n of a mask, so 44 is 2, 3 and 5, which scroll
// with the Steps, and 48 is 4 and 5, which scroll with the rows. With virtualWidth the rectangle
// spans the window being rendered, without it the view.
QRectF PianoRoll::regionRect(int region, bool virtualWidth) const {
    const double W = virtualWidth ? drawnWidth() : width(), H = height();
    const double left = roll_.left, top = roll_.top, bottom = roll_.noteBottom;
    switch (region) {
        case 0: return {0, 0, std::max(left - 6, 0.0), top};
        case 1: return {0, bottom, left, std::max(H - bottom, 0.0)};
        case 2: return {left - 6, 0, std::max(W - left + 6, 0.0), top};
        case 3: return {left, bottom, std::max(W - left, 0.0), std::max(H - bottom, 0.0)};
        case 4: return {0, top, left, std::max(bottom - top, 0.0)};
        default: return {left, top, std::max(W - left, 0.0), std::max(bottom - top, 0.0)};
    }
}

// After a layout: the Steps and, for the row regions, the rows of the rendered window in place of
// the view's; the layout's width becomes the window's so chips and lanes span it.
void PianoRoll::useWindow(bool steps, bool rows) {
    const double before = roll_.startF;
    if (steps) {
        roll_.startF = windowStart_;
        roll_.viewF = std::max(windowSteps_, 0.001);
        // The small epsilon keeps a start of 7.9999999999 from counting as Step 7, and an end a
        // hair past a Step from adding another.
        roll_.start = int(std::floor(roll_.startF + 1e-9));
        roll_.viewCount = std::max(1, int(std::ceil(roll_.startF + roll_.viewF - 1e-9)) - roll_.start);
    }
    drawWidth_ = roll_.left + roll_.viewF * roll_.cellWidth;
    // Where the view's right edge falls inside the window. If the view starts at Step 5, the
    // window at 0 and a cell is 20 wide, that is 100 further right than the widget's width.
    drawRight_ = width() + (before - roll_.startF) * roll_.cellWidth;
    if (rows && windowRows_) {
        // Rows run down from the highest pitch. With windowLow_ 36.5 and windowCount_ 24 the top
        // is 61, so 25 rows from 60 to 36 are listed, and pitchOffset is minus half a row because
        // row 60 is half outside.
        const int top = int(std::ceil(windowLow_ + windowCount_ - 1e-9));
        const int count = top <= 0 ? 1 : std::min(top, 128);
        const int highest = top <= 0 ? 0 : std::min(top - 1, 127);
        roll_.rowCount = count - std::clamp(int(std::floor(windowLow_ + 1e-9)), 0, highest);
        for (int i = 0; i < roll_.rowCount; ++i) roll_.rows[std::size_t(i)] = highest - i;
        roll_.pitchOffset = (windowLow_ + windowCount_ - count) * roll_.rowHeight;
        roll_.noteBottom = roll_.top + windowCount_ * roll_.rowHeight;
    }
    roll_.setBounds(drawWidth_, height());
}

// Renders the tiles in `mask`. The window moves along an axis only when the regions on that axis
// are in the mask together, since they share windowStart_ or windowLow_ and a tile left behind
// would be blitted at a wrong shift. `margin` adds room on both sides so that a scroll can slide
// the tiles for a while before they are drawn again.
void PianoRoll::renderRegions(bool margin, int mask, std::uint64_t renderKey) {
    ++renders_;
    layoutNow();
    const double scale = tileScale();
    if ((mask & 44) == 44) {
        // A tile is never wider than 4096 device pixels; in motion a quarter view on each side.
        const double startF = roll_.startF, viewF = roll_.viewF;
        const double g = std::max(
            std::min((4096 / scale / std::max(roll_.cellWidth, 1e-6) - viewF) * 0.5, margin ? viewF / 4 : 0.0), 0.0);
        // The margin stops at Step 0 and at the roll's end but does not cut into the view. With a
        // view from 5 to 45, a 10 Step margin and 64 roll Steps the window is 0 to 55.
        windowStart_ = std::max(startF - g, std::min(0.0, startF));
        const double end = std::min(startF + viewF + g, std::max(startF + viewF, double(roll_.state().rollSteps())));
        windowSteps_ = end - windowStart_;
    }
    if ((mask & 48) == 48) {
        windowRows_ = app::rollScrollsRows(roll_);
        if (windowRows_) {
            const double o = motionOffsetY(), size = motionSizeY(), extra = margin ? size / 4 : 0;
            windowLow_ = std::max(o - extra, 0.0);
            windowCount_ = std::min(o + size + extra, 128.0) - windowLow_;
        }
    }
    for (int region = 0; region < 6; ++region)
        if (mask & (1 << region)) renderRegion(region, scale);
    // Puts back the view's layout that useWindow replaced, before the caller reads startF and
    // rowHeight again.
    layoutNow();
    drawWidth_ = drawRight_ = -1;
    // Stored for a partial mask too; paintEvent uses one only when the key already matches, so the
    // tiles left alone show the same content.
    renderedKey_ = renderKey;
    rendered_ = true;
}

void PianoRoll::renderRegion(int region, double scale) {
    layoutNow();
    const bool strip = region == 3;
    // Taken while the layout is still the view's, as paintEvent takes the key it compares with
    // this one.
    const std::uint64_t lane = strip ? laneKey() : 0;
    // The ruler, the strip and the grid take the window's Steps; the row labels and the grid its
    // rows. This has to come before regionRect, whose width is then the window's.
    useWindow(region == 2 || region == 3 || region == 5, region == 4 || region == 5);
    const QRectF r = regionRect(region, true);
    QImage& tile = tiles_[std::size_t(region)];
    if (r.width() <= 0 || r.height() <= 0) {
        tile = QImage();
    } else {
        tile = QImage(std::max(1, int(std::ceil(r.width() * scale))), std::max(1, int(std::ceil(r.height() * scale))),
                      QImage::Format_ARGB32_Premultiplied);
        tile.setDevicePixelRatio(scale);
        tile.fill(Qt::transparent);
        QPainter tp(&tile);
        tp.translate(-r.x(), -r.y());
        tp.setClipRect(r);
        // Keeps drawPass from calling layoutNow, which would throw the window away, while
        // passMask_ limits it to this region. Both go back afterwards, as qaDrawnImage needs a
        // whole-view pass.
        windowed_ = true;
        passMask_ = 1 << region;
        const perf::Scope timed(perf::Section::GridDraw);
        drawPass(tp);
        passMask_ = 63;
        windowed_ = false;
    }
    if (strip) renderedLane_ = lane;
}

// Redraws the strip and the column beside it inside the present window, so it needs a
// renderRegions before it; the other tiles and the render key stay as they were.
void PianoRoll::renderLane() {
    ++renders_;
    const double scale = tileScale();
    renderRegion(1, scale);
    renderRegion(3, scale);
    layoutNow();
    drawWidth_ = drawRight_ = -1;
}

// Decides how much to render, from the costliest down: the full set when the render key differs or
// the roll is busy, the regions of an axis whose window no longer covers the view, the strip and
// its column when just the lane key changed, else nothing. Then it blits the tiles at their shift
// and draws the playhead.
void PianoRoll::paintEvent(QPaintEvent*) {
    layoutNow();
    drawnKey_ = app::addStack(band_, app::rollContentKey(roll_, hasFocus()));
    drawnKeyValid_ = true;
    const double scale = tileScale();
    const std::uint64_t renderKey = app::rollRenderKey(roll_, hasFocus(), scale, isLightAppearance());
    layoutNow();
    const bool moving = motion_.running();
    const double o = motionOffsetY(), size = motionSizeY();
    if (!rendered_ || app::rollBusy(roll_, false) || renderKey != renderedKey_) {
        renderRegions(false, 63, renderKey);
    } else {
        const bool insideX =
            roll_.startF >= windowStart_ - 1e-6 && roll_.startF + roll_.viewF <= windowStart_ + windowSteps_ + 1e-6;
        const bool insideY = !windowRows_ || (o >= windowLow_ - 1e-6 && o + size <= windowLow_ + windowCount_ + 1e-6);
        if (insideX && insideY) {
            if (!moving) {
                // At rest the tiles stand pixel-aligned: a fractional slide renders them in place.
                const double sx = scale * (roll_.startF - windowStart_) * roll_.cellWidth;
                // Rows count downwards from the top pitch, so the shift is the distance between
                // the two tops: a window up to 72 and a view up to 66 are 6 rows apart.
                const double sy = windowRows_ ? scale * roll_.rowHeight * (windowLow_ + windowCount_ - (o + size)) : 0;
                int mask = 0;
                // Without a margin the window starts at the view itself, so the shift becomes 0
                // and lines land on whole pixels. The 0.01 lets a shift that is whole but for
                // rounding keep its tile.
                if (std::fabs(sx - std::round(sx)) > 0.01) mask |= 44;
                if (std::fabs(sy - std::round(sy)) > 0.01) mask |= 48;
                if (mask != 0) renderRegions(false, mask, renderKey);
            }
        } else {
            renderRegions(true, (insideX ? 0 : 44) | (insideY ? 0 : 48), renderKey);
        }
        if (rendered_ && laneKey() != renderedLane_) renderLane();
    }
    layoutNow();
    // Whole device pixels, so the blit copies the tile instead of resampling it, and the text
    // stays sharp while it moves.
    shiftX_ = std::round(scale * (roll_.startF - windowStart_) * roll_.cellWidth) / scale;
    shiftY_ = windowRows_ ? std::round(scale * roll_.rowHeight * (windowLow_ + windowCount_ - (o + size))) / scale : 0;
    // The hit records follow what is visible now, not the window the tiles were drawn in.
    roll_.collectHits();
    {
        const QFontMetricsF metrics(monoFont(10));
        roll_.collectChords(
            [&metrics](const std::string& text) { return metrics.horizontalAdvance(QString::fromStdString(text)); });
    }

    QPainter p(this);
    p.fillRect(rect(), panelColour().now());
    for (int region = 0; region < 6; ++region) {
        const QImage& tile = tiles_[std::size_t(region)];
        const QRectF box = regionRect(region, false);
        if (tile.isNull() || box.isEmpty()) continue;
        // The corner and the column beside the strip stay put. A tile with a margin is larger than
        // its box, so the clip keeps it off its neighbours.
        const double dx = region == 2 || region == 3 || region == 5 ? -shiftX_ : 0;
        const double dy = region == 4 || region == 5 ? -shiftY_ : 0;
        p.save();
        p.setClipRect(box);
        p.drawImage(QPointF(box.x() + dx, box.y() + dy), tile);
        p.restore();
    }
    // The playhead paints last, over the tiles.
    const app::Rect line = app::playheadLine(roll_);
    playheadRect_ = QRectF(line.x, line.y, line.width, line.height);
    playheadDim_ = app::playheadStep(roll_).dim;
    if (!playheadRect_.isEmpty()) {
        p.setOpacity(playheadDim_ ? 0.35 : 1.0);
        p.fillRect(playheadRect_, inkColour().now());
    }
}

void PianoRoll::updatePlayhead() {
    layoutNow();
    const app::Rect line = app::playheadLine(roll_);
    const QRectF now(line.x, line.y, line.width, line.height);
    const bool dim = app::playheadStep(roll_).dim;
    if (now == playheadRect_ && dim == playheadDim_) return;
    // Only the strips under the old and the new line repaint; the tile is blitted, not rendered.
    if (!playheadRect_.isEmpty()) update(playheadRect_.toAlignedRect().adjusted(-1, 0, 1, 0));
    if (!now.isEmpty()) update(now.toAlignedRect().adjusted(-1, 0, 1, 0));
    playheadRect_ = now;
    playheadDim_ = dim;
}

double PianoRoll::qaPlayheadX() {
    layoutNow();
    return app::playheadX(roll_);
}

bool PianoRoll::qaPlayheadDim() { return app::playheadStep(roll_).dim; }

QRectF PianoRoll::qaPlayheadLine() {
    updatePlayhead();
    return playheadRect_;
}

// Draws the whole roll or, under passMask_, the regions asked for, back to front. renderRegion
// calls it once per tile with the window's geometry in place, qaDrawnImage once for the view. The
// numbers given to passes are region bits, for instance 16 | 32 for row labels and grid.
void PianoRoll::drawPass(QPainter& p) {
    ++draws_;
    if (!windowed_) layoutNow();
    // Refills the hit records for the geometry in force, which may be a tile's window; paintEvent
    // collects them again for the view afterwards.
    roll_.collectHits();
    {
        const QFontMetricsF metrics(monoFont(10));
        roll_.collectChords(
            [&metrics](const std::string& text) { return metrics.horizontalAdvance(QString::fromStdString(text)); });
    }
    app::ControllerState& s = roll_.state();
    const double W = drawnWidth(), H = height();
    const double left = roll_.left, top = roll_.top, noteBottom = roll_.noteBottom;
    const bool track = s.bus < 0;
    p.fillRect(QRectF(0, 0, W, H), panelColour().now());

    // Rows and their labels.
    if (track && passes(16 | 32)) {
        p.save();
        p.setClipRect(QRectF(0, top, W, noteBottom - top));
        const bool drums = roll_.drums();
        for (int i = 0; i < roll_.rowCount; ++i) {
            const int pitch = roll_.rows[i];
            const double y = roll_.rowY(i), h = roll_.rowHeight;
            const bool black = !drums && blackKey(pitch);
            p.fillRect(QRectF(left, y, W - left, h), surfaceGray(black ? 0.065 : 0.105, 1).now());
            if (drums) {
                if (h >= 12) {
                    const char* name = padName(s.project.tracks[s.track], pitch);
                    const QString text =
                        name && app::validUtf8(name, std::strlen(name)) ? QString::fromUtf8(name) : "?";
                    // A long Pad name is set smaller to fit the label column rather than cut.
                    const QRectF box(0, y + 3, left - 3, h);
                    drawTextInRect(p, text, dimInkColour().now(), true, box, fittedMonoSize(text, box.width(), 9, 7));
                }
                continue;
            }
            p.fillRect(QRectF(0, y, left - 4, h - 1), surfaceGray(black ? 0.045 : 0.08, 1).now());
            const bool c = pitch % 12 == 0;
            if (c) p.fillRect(QRectF(0, y + h - 2, 10, 1), inkColour().now());
            if (h >= 11) {
                const QColor ink = c ? inkColour().now() : themeGray(black ? 0.38 : 0.5, 1).now();
                drawTextInRect(p, QString::fromStdString(app::noteName(pitch)), ink, true,
                               QRectF(14, y + (h - 11) * 0.5, left - 18, 12), 9);
            }
        }
        p.restore();
    }
    if (track && passes(4)) drawRuler(p);

    // The note grid: the Clip's wash, the Step lines and the Clip's edges.
    const QRectF grid(left, top, W - left, noteBottom - top);
    if (passes(32)) {
        p.save();
        p.setClipRect(grid);
        if (track && s.openClipIndex() >= 0) {
            const auto [first, end] = s.clipSpan();
            const double x0 = roll_.stepX(first), x1 = roll_.stepX(std::min(s.patternSteps(), end));
            if (x1 > x0) p.fillRect(QRectF(x0, top, x1 - x0, noteBottom - top), themeGray(1.0, 0.025).now());
        }
        // Runs one past viewCount, for the line that closes the last cell.
        for (int step = roll_.start; step <= roll_.start + roll_.viewCount; ++step) {
            QColor line;
            // Lines thin out as the cells shrink: at 2 wide the single Steps drop out and every
            // fourth stays, below 0.75 just every sixteenth is left, so the grid does not fill up.
            if (step % 16 == 0) line = themeGray(0.34, 1).now();
            else if (step % 4 == 0 && roll_.cellWidth >= 0.75) line = themeGray(0.26, 1).now();
            else if (roll_.cellWidth >= 3) line = themeGray(0.15, 1).now();
            else continue;
            p.fillRect(QRectF(roll_.stepX(step), top, 1, noteBottom - top), line);
        }
        drawHandleLines(p, top, noteBottom - top);
        p.restore();
    }

    if (roll_.chordShown() && passes(2))
        drawTextInRect(p, "CHORD", dimInkColour().now(), true, QRectF(2, noteBottom + 5, left - 4, 16), 9);

    // The editor's time range.
    const edit::State& es = s.editor.state;
    if (es.range && track && passes(32)) {
        const double x0 = roll_.stepX(std::max(roll_.startF, double(es.begin)));
        const double x1 = roll_.stepX(std::min(roll_.startF + roll_.viewF, double(es.end)));
        const QRectF band(x0, top, std::max(x1 - x0, 0.0), noteBottom - top);
        p.fillRect(band, washColour(0.045).now());
        p.setPen(QPen(dimInkColour().now(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(band.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (track && passes(32)) {
        p.save();
        p.setClipRect(grid);
        // The order is the stacking: the outlines of replaced notes and the take lie under the
        // notes, the fresh and live ones over them. drawFresh also reads the noteRects that
        // drawNotes has just written.
        drawReplaced(p);
        drawTake(p);
        drawPhraseDots(p);
        drawEchoes(p);
        drawNotes(p);
        drawFresh(p);
        drawLive(p);
        drawTakeMarkers(p);
        p.restore();
    }

    // The strip: chord lane, Locks marks, the velocity band.
    if (roll_.chordShown() && passes(8)) {
        drawChordLane(p);
        p.save();
        p.setClipRect(QRectF(left, noteBottom, W - left, app::RollGeometry::kChordLane));
        drawHandleLines(p, noteBottom, app::RollGeometry::kChordLane);
        p.restore();
    }
    if (track && passes(8)) {
        const int end = std::min({s.patternSteps(), roll_.start + roll_.viewCount, int(roll_.steps.size()), 1024});
        for (int step = std::max(roll_.start, 0); step < end; ++step) {
            // One mark per Step, however many of its notes carry a lock. A silent slot, velocity
            // 0, does not count even if lock data is left in it.
            bool locked = false;
            for (const Note& n : roll_.steps[step].notes)
                locked = locked || (n.velocity != 0 && n.locks[0].target != 0);
            const double x = roll_.stepX(step + 0.4);
            if (locked && x >= left)
                drawTextInRect(p, QString::fromUtf8("\xE2\x97\x86"), dimInkColour().now(), false,
                               QRectF(x, roll_.chordBottom(), 14, 13), 10);
        }
    }
    if (roll_.stripShown()) {
        if (passes(8)) drawBands(p);
        if (passes(2)) drawBandColumn(p);
        if (passes(8)) dimOutsideClip(p, roll_.stripTop(), H);
    }
    // hoverId may be none or point past the Steps there are now, so it is checked before the
    // lookup; velocity 0 means the slot is empty.
    if (track && passes(8) && roll_.hoverId >= 0 && roll_.hoverId < 8192 &&
        roll_.hoverId / 8 < int(roll_.steps.size())) {
        const Note& n = roll_.steps[roll_.hoverId / 8].notes[roll_.hoverId % 8];
        if (n.velocity != 0) {
            const QString text = QString::fromStdString(app::noteName(n.pitch)) + " / " + QString::number(n.velocity);
            drawTextInRect(p, text, inkColour().now(), true,
                           QRectF(drawnRight() - 114, roll_.chordBottom() + roll_.markRow() + 10.5, 104, 14), 10);
        }
    }
    // Not limited by passes: the rectangle can cross regions, and a tile keeps the part that falls
    // on it.
    if ((roll_.gestureKind == 3 || roll_.gestureKind == 18) && roll_.moved) {
        QPen pen(inkColour().now(), 1);
        pen.setDashPattern({3, 3});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(
            QRectF(QPointF(roll_.origin.x, roll_.origin.y), QPointF(roll_.current.x, roll_.current.y)).normalized());
    }
}

void PianoRoll::drawRuler(QPainter& p) {
    app::ControllerState& s = roll_.state();
    const double W = drawnWidth(), left = roll_.left, cell = roll_.cellWidth;
    p.save();
    p.setClipRect(QRectF(left - 6, 0, W - left + 6, roll_.top));
    const QRectF band(left, 2, W - left, 24);
    const auto span = [&](double from, double to, const QColor& colour) {
        const QRectF r = QRectF(roll_.stepX(from), 2, roll_.stepX(to) - roll_.stepX(from), 24).intersected(band);
        if (!r.isEmpty()) p.fillRect(r, colour);
    };
    const bool open = s.openClipIndex() >= 0;
    const int length = s.patternSteps();
    if (open) {
        const auto [first, end] = s.clipSpan();
        span(first, end, surfaceGray(0.08, 1).now());
        span(first, std::min(length, end), surfaceGray(0.17, 1).now());
    }
    const auto [from, to] = rulerSelection();
    if (to > from) span(from, to, surfaceGray(0.28, 1).now());
    const int every = app::rulerLabelEvery(cell);
    // Gesture 13 is the drag of the pattern's end, and the mark is left out meanwhile.
    const bool beyond = open && notesBeyond() && roll_.gestureKind != 13;
    QFont font = monoFont(11);
    const QFontMetricsF metrics(font);
    // Starts at the label at or before the view: start 37 with labels 16 apart begins at 32, so a
    // label whose tick is just off screen still shows its tail.
    for (int step = std::max(roll_.start / every * every, 0); step < roll_.start + roll_.viewCount; step += every) {
        const double x = std::round(roll_.stepX(step));
        const bool bar = step % 16 == 0;
        p.fillRect(QRectF(x, 21, 1, 5), themeGray(bar ? 0.6 : 0.36, 1).now());
        p.setFont(font);
        p.setPen(bar ? inkColour().now() : dimInkColour().now());
        const QString label = QString::fromStdString(app::rulerLabel(step));
        const double baseline = std::round(metrics.capHeight() * 0.5 + 14);
        // At the pattern's end the label makes room for the chevron, which takes x + 4 to x + 8.
        const double lx = x + (beyond && step == length ? 12 : 4);
        p.drawText(QPointF(lx, baseline), metrics.elidedText(label, Qt::ElideRight, std::max(cell * every - 6, 24.0)));
    }
    if (open) {
        drawHandleLines(p, 2, 24);
        if (beyond) {
            const double x0 = std::round(roll_.stepX(length));
            p.setPen(QPen(inkColour().now(), 1.5));
            const QPointF chevron[3] = {{x0 + 4, 10.5}, {x0 + 8, 14}, {x0 + 4, 17.5}};
            p.drawPolyline(chevron, 3);
        }
    }
    p.restore();
}

// Draws the start, pattern end and Clip end lines; the ruler, the grid and the chord lane call it
// with their own heights so the lines run through. Nothing is drawn for a bus row or without an
// open Clip.
void PianoRoll::drawHandleLines(QPainter& p, double y, double height) {
    app::ControllerState& s = roll_.state();
    const int index = s.bus >= 0 ? -1 : s.openClipIndex();
    if (index < 0) return;
    const auto [first, end] = s.clipSpan();
    const int kind = roll_.gestureKind;
    // A drag in progress names its own part; otherwise the hovered one is lit.
    const int active = kind == 13 ? 3 : kind == 14 ? 1 : kind == 15 ? 2 : roll_.hoverPart;
    const auto line = [&](double step, int part) {
        const bool on = active == part;
        const double x = std::round(roll_.stepX(step)) - (on && part != 1 ? 0.5 : 0);
        p.fillRect(QRectF(x, y, on ? 1.5 : 1, height), on ? inkColour().now() : themeGray(0.55, 1).now());
    };
    line(first, 1);
    const int length = s.patternSteps();
    // The pattern's end would lie on the Clip's end when the two agree, so it is left out then
    // unless it is the one in hand.
    if (s.project.clips[index].repeats != 0 && (active == 3 || length != end)) line(length, 3);
    line(end, 2);
}

// Draws one note. A ghost is a dashed outline and returns before noteRects is written, so it
// leaves no hit record; a real note stores its rectangle there for the probes and for drawFresh.
void PianoRoll::drawNote(QPainter& p, const Note& note, int step, int slot, bool ghost) {
    const app::Rect rect = roll_.noteRect(note, step, slot);
    if (rect.empty()) return;
    const QRectF r = qt(rect);
    if (ghost) {
        QPen pen(inkColour().now(), 1);
        pen.setDashPattern({3, 3});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    const int id = step * 8 + slot;
    if (id < 8192) roll_.noteRects[id] = rect;
    // The selection is asked for 1024 Steps, so later notes are drawn but count as neither
    // selected nor focused.
    const bool selected = step < 1024 && roll_.selectedNote(id);
    const bool focused = step < 1024 && roll_.focusedNote(id);
    const double g = focused ? 0.78 : selected ? 0.62 : 0.43;
    p.fillRect(r, themeGray(g, chanceAlpha(note)).now());
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (!roll_.loopStepPlays(step)) {
        p.save();
        p.setClipRect(r);
        p.setPen(QPen(panelColour().withAlpha(0.6), 1.5));
        // Hatching for a Step the loop does not play. A stroke leans h to the right on its way up,
        // so the first starts h left of the note and ends at its top left corner.
        for (double gx = x - h; gx < x + w; gx += 5) p.drawLine(QPointF(gx, y + h), QPointF(gx + h, y));
        p.restore();
    }
    if (focused && hasFocus()) {
        p.setPen(QPen(themeGray(1.0, 1).now(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(-0.75, -0.75, 0.75, 0.75));
    }
    const double rowHeight = roll_.rowHeight;
    // The name needs more than 30 of width and a row of 13; from 18 on the text is larger and a
    // velocity bar fits below. At velocity 64 a note 48 wide gets a bar of about 20.
    if (w > 30 && rowHeight >= 13) {
        const QString name = roll_.drums() ? QString() : QString::fromStdString(app::noteName(note.pitch));
        drawTextInRect(p, name, panelColour().now(), true,
                       QRectF(x + 4, y + 1, w - 6, rowHeight - (rowHeight >= 18 ? 5 : 3)), rowHeight >= 18 ? 10 : 9);
        if (rowHeight >= 18)
            p.fillRect(QRectF(x + 4, y + h - 3, (w - 8) * note.velocity / 127.0, 1), panelColour().now());
    }
    if (note.nudge != 0 || note.flags != 0) {
        const QColor ink = inkColour().now();
        if (note.nudge != 0) {
            const double tick = std::round(roll_.stepX(step));
            if (tick >= roll_.left) p.fillRect(QRectF(tick, y - 1, 1, h + 2), ink);
        }
        const int hits = edit::Editor::feel(note, edit::Editor::Feel::Ratchet);
        // A ratchet of 4 puts ticks at one, two and three quarters. The span is one cell at most,
        // so a long note shows its hits within the first Step.
        for (int k = 1; k < hits; ++k)
            p.fillRect(QRectF(std::round(x + std::min(w, roll_.cellWidth) * k / hits), y + 1, 1.5, h - 2),
                       panelColour().now());
        if (note.flags & 2) p.fillRect(QRectF(x, y, w, 2), ink);
        if (note.flags & 1) {
            p.setPen(QPen(ink, 1.5));
            p.drawLine(QPointF(x + w - 1, y + h - 1), QPointF(x + w + std::min(roll_.cellWidth / 2, 10.0), y - 2));
        }
        const int chance = edit::Editor::feel(note, edit::Editor::Feel::Chance);
        // 16 is certain and goes unmarked; 12 prints 75%.
        if (chance < 16 && w > 44 && rowHeight >= 13)
            drawTextInRect(p, QString::number(chance * 100.0 / 16, 'f', 0) + "%", panelColour().now(), true,
                           QRectF(x + w - 34, y + 1, 30, rowHeight - 3), 9);
    }
    if (focused && roll_.sized(slot) && w > 15)
        p.fillRect(QRectF(x + w - 4, y + 3, 1, std::max(h - 6, 1.0)), dimInkColour().now());
    if (id == roll_.hoverId) {
        p.setPen(QPen(inkColour().now(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(-0.5, -0.5, 0.5, 0.5));
    }
}

void PianoRoll::drawNotes(QPainter& p) {
    app::ControllerState& s = roll_.state();
    const int length = std::min(s.patternSteps(), int(roll_.steps.size()));
    for (const bool selectedSweep : {false, true})
        for (int step = 0; step < length; ++step)
            for (int slot = 0; slot < 8; ++slot) {
                const Note& n = roll_.steps[step].notes[slot];
                if (n.velocity == 0) continue;
                const bool selected = step < 1024 && roll_.selectedNote(step * 8 + slot);
                // Two sweeps, the selected notes second, so that they lie over unselected ones
                // they overlap; a note is drawn in exactly one of them.
                if (selected == selectedSweep) drawNote(p, n, step, slot, false);
            }
    // While notes are dragged, their former places show as ghosts, taken from the project and the
    // selection kept from before the gesture.
    if ((roll_.gestureKind == 1 || roll_.gestureKind == 2) && roll_.moved) {
        const std::vector<Step> before = patternSteps(*roll_.before, s.track, s.openPattern());
        for (int step = 0; step < int(before.size()) && step < 1024; ++step)
            for (int slot = 0; slot < 8; ++slot) {
                const Note& n = before[step].notes[slot];
                if (n.velocity != 0 && roll_.stateBefore.selected.test(step * 8 + slot))
                    drawNote(p, n, step, slot, true);
            }
    }
    const edit::Clipboard& clipboard = s.editor.clipboard;
    if (roll_.editing().pastePreview && clipboard.valid)
        for (int i = 0; i < clipboard.count; ++i) {
            // Clipboard Steps are relative to the cursor: a note at 3 with the cursor at 16
            // previews at 19. Notes that fall past the pattern are left out.
            const int step = clipboard.notes[i].step + s.editor.state.cursor;
            if (step >= 0 && step < s.patternSteps()) drawNote(p, clipboard.notes[i].note, step, 0, true);
        }
}

// The original's notes a running Draft replaces, as thin outlines.
void PianoRoll::drawReplaced(QPainter& p) {
    p.setPen(QPen(themeGray(0.5, 1).now(), 1));
    p.setBrush(Qt::NoBrush);
    for (const auto& [id, note] : roll_.replaced) {
        const app::Rect r = roll_.noteRect(note, id / 8, id % 8);
        if (!r.empty()) p.drawRect(qt(r).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// The Voice take's waveform across the note grid, dimmer outside its trim.
void PianoRoll::drawTake(QPainter& p) {
    const drafts::PhraseWave* wave = owner().phraseWave();
    if (!wave) return;
    // The wave reaches `before` Steps ahead of the take and `after` past it. With first 16, before
    // 2, steps 12 and after 2 it spans 16 Steps from 14, and column 512 starts at 22.
    const double total = wave->before + wave->steps + wave->after;
    const double from = wave->first - wave->before;
    const double c = (roll_.top + roll_.noteBottom) / 2, half = (roll_.noteBottom - roll_.top) * 0.36;
    const int columns = std::clamp(wave->columns, 0, 1024);
    for (int i = 0; i < columns; ++i) {
        // A column is 1/1024 of the whole span even while fewer are filled, so a growing wave
        // extends to the right instead of being squeezed.
        const double s0 = from + total * i / 1024, s1 = from + total * (i + 1) / 1024;
        const double x0 = roll_.stepX(s0), x1 = roll_.stepX(s1);
        if (x1 < roll_.left || x0 > drawnWidth()) continue;
        const bool outside = wave->hasTake && (s0 - wave->first < wave->from || s0 - wave->first > wave->to);
        const double top = c - half * wave->high[std::size_t(i)] / 127.0;
        const double bottom = c - half * wave->low[std::size_t(i)] / 127.0;
        const double x = std::max(roll_.left, x0);
        p.fillRect(QRectF(x, top, std::max(x1 - x, 1.0), std::max(bottom - top, 1.0)),
                   themeGray(1.0, outside ? 0.035 : 0.07).now());
    }
}

// The START and END brackets of the take's trim.
void PianoRoll::drawTakeMarkers(QPainter& p) {
    if (!roll_.takeShown) return;
    const QColor ink = inkColour().withAlpha(0.75);
    const double top = roll_.top + 0.5, bottom = roll_.noteBottom - 0.5;
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    const QFontMetricsF metrics(monoFont(9));
    const double xs = std::round(roll_.stepX(roll_.takeStart)) + 0.5;
    if (xs >= roll_.left && xs <= drawnWidth()) {
        const QPointF bracket[4] = {{xs + 6, top}, {xs, top}, {xs, bottom}, {xs + 6, bottom}};
        p.drawPolyline(bracket, 4);
        drawTextInRect(p, "START", dimInkColour().now(), true, QRectF(xs + 4, roll_.top + 3, 60, 14), 9);
        // drawTextInRect has changed the pen, and the second bracket needs this one.
        p.setPen(QPen(ink, 1));
    }
    const double xe = std::round(roll_.stepX(roll_.takeEnd)) - 0.5;
    if (xe >= roll_.left && xe <= drawnWidth()) {
        const QPointF bracket[4] = {{xe - 6, top}, {xe, top}, {xe, bottom}, {xe - 6, bottom}};
        p.drawPolyline(bracket, 4);
        // END is measured because it sits left of its bracket, inside the trim, while START begins
        // to the right of its own.
        const double w = metrics.horizontalAdvance("END");
        drawTextInRect(p, "END", dimInkColour().now(), true, QRectF(xe - 4 - w, roll_.top + 3, w + 2, 14), 9);
    }
}

// The pitch dots of a Voice take, between the rows of the pitches they lie between.
void PianoRoll::drawPhraseDots(QPainter& p) {
    const std::vector<drafts::PhraseDot>* dots = owner().phraseDots();
    if (!owner().phraseWave() || !dots) return;
    const bool bright = owner().phraseBright();
    const double r = std::clamp(roll_.rowHeight * 0.16, 1.2, 2.4);
    p.setPen(Qt::NoPen);
    for (const drafts::PhraseDot& dot : *dots) {
        if (!std::isfinite(dot.pitch) || !std::isfinite(dot.step)) continue;
        // A pitch of 60.25 lies a quarter of the way from row 60 to row 61, so both rows have to
        // be shown; otherwise the dot is left out.
        const int e = int(std::floor(dot.pitch));
        const int low = roll_.pitchRow(e), high = roll_.pitchRow(e + 1);
        if (low < 0 || high < 0) continue;
        const double x = roll_.stepX(dot.step);
        if (x < roll_.left - r || x > drawnWidth() + r) continue;
        const double yLow = roll_.rowY(low) + roll_.rowHeight / 2, yHigh = roll_.rowY(high) + roll_.rowHeight / 2;
        const double y = yLow + (yHigh - yLow) * (dot.pitch - e);
        const double strength = std::clamp(double(dot.alpha), 0.0, 1.0);
        p.setBrush(themeGray(1.0, bright ? 0.75 * strength + 0.25 : 0.3 * strength + 0.1).now());
        p.drawEllipse(QPointF(x, y), r, r);
    }
}

// Notes just recorded are outlined in red for a second.
void PianoRoll::drawFresh(QPainter& p) {
    freshDrawn_ = 0;
    app::ControllerState& s = roll_.state();
    const double now = owner().uptime();
    const bool drums = roll_.drums();
    for (const app::ControllerState::FreshNote& fresh : s.freshNotes) {
        if (fresh.note.track != s.track || fresh.pattern != s.openPattern()) continue;
        const int step = int(fresh.note.step);
        if (step < 0 || step >= int(roll_.steps.size()) || step >= 1024) continue;
        // A fresh note is known by Step and pitch but its rectangle is kept by slot, so the slot
        // is looked up. On a drum track the pitch is the slot; elsewhere the first sounding note
        // of that pitch wins, and a note erased since then finds none.
        int slot = -1;
        if (drums) {
            if (fresh.note.note.pitch < 8 && roll_.steps[step].notes[fresh.note.note.pitch].velocity != 0)
                slot = fresh.note.note.pitch;
        } else {
            for (int k = 0; k < 8 && slot < 0; ++k)
                if (roll_.steps[step].notes[k].velocity != 0 &&
                    roll_.steps[step].notes[k].pitch == fresh.note.note.pitch)
                    slot = k;
        }
        if (slot < 0) continue;
        // Falls from 1 to 0 in the second after the note's time, so 0.25 s on it is 0.75. A time
        // slightly ahead of now would exceed 1 and is capped where the pen is set.
        const double alpha = fresh.time - now + 1;
        const app::Rect& r = roll_.noteRects[step * 8 + slot];
        if (alpha <= 0 || r.empty()) continue;
        ++freshDrawn_;
        p.setPen(QPen(recordRed().withAlpha(std::min(alpha, 1.0)), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(qt(r).adjusted(-0.75, -0.75, 0.75, 0.75));
    }
}

// Notes held while recording into the open Clip, drawn as they grow.
void PianoRoll::drawLive(QPainter& p) {
    // Cleared first, so qaLive reads an empty rectangle when no held note is drawn; with several
    // notes it keeps the last one drawn.
    liveRect_ = {};
    const Telemetry& t = roll_.state().telemetry;
    const double viewEnd = roll_.startF + roll_.viewF;
    for (int i = 0; i < std::min(t.heldCount, Telemetry::kHeldNotes); ++i) {
        if (!roll_.live(i)) continue;
        const double start = roll_.heldStep(i);
        const int row = roll_.pitchRow(t.held[i].pitch);
        const double length = t.held[i].length;
        if (row < 0 || start >= viewEnd || start + length < roll_.startF) continue;
        const double x = roll_.left + (std::max(start, roll_.startF) - roll_.startF) * roll_.cellWidth + 1;
        const double y = roll_.rowY(row) + 1;
        const double w = std::max(roll_.stepX(std::min(viewEnd, start + length)) - 1 - x, 3.0);
        const double h = std::max(roll_.rowHeight - 2, 1.0);
        liveRect_ = {x, y, w, h};
        p.fillRect(QRectF(x, y, w, h), inkColour().now());
        p.setPen(QPen(recordRed().now(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(x, y, w, h).adjusted(-0.75, -0.75, 0.75, 0.75));
        if (w > 30 && roll_.rowHeight >= 13)
            drawTextInRect(p, QString::fromStdString(app::noteName(t.held[i].pitch)), panelColour().now(), true,
                           QRectF(x + 4, y + 1, w - 6, roll_.rowHeight - (roll_.rowHeight >= 18 ? 5 : 3)),
                           roll_.rowHeight >= 18 ? 10 : 9);
    }
}

void PianoRoll::drawEchoes(QPainter& p) {
    for (const app::RollEcho& echo : roll_.echoRects) {
        // An echo has no note of its own: its colour, chance and hover follow the note it repeats,
        // so hovering that note outlines its echoes as well.
        const int id = int(echo.note);
        const Note& n = roll_.steps[id / 8].notes[id % 8];
        const double g = roll_.focusedNote(id) ? 0.4 : 0.24;
        p.fillRect(qt(echo.rect), themeGray(g, chanceAlpha(n)).now());
        if (id == roll_.hoverId) {
            p.setPen(QPen(themeGray(0.57, 1).now(), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(qt(echo.rect).adjusted(-0.5, -0.5, 0.5, 0.5));
        }
    }
}

void PianoRoll::drawChordLane(QPainter& p) {
    const double m = std::max(roll_.state().patternSteps(), 1);
    p.save();
    p.setClipRect(QRectF(roll_.left, roll_.noteBottom, drawnWidth() - roll_.left, app::RollGeometry::kChordLane));
    const QFontMetricsF metrics(monoFont(10));
    for (const app::RollChord& chip : roll_.chordHits) {
        const bool own = chip.pass == 0;
        const QRectF r = qt(chip.rect);
        p.fillRect(r, own ? faintInkColour().now() : surfaceGray(0.14, 1).now());
        const QString label = QString::fromStdString(roll_.chordLabel(chip.step));
        // The label is placed by the chord's own start and not by the chip's rectangle: with a 16
        // Step pattern, Step 4 of pass 2 is at 36. The chip's clip then cuts whatever sticks out.
        const double x = roll_.stepX(chip.step + chip.pass * m);
        p.save();
        p.setClipRect(r);
        drawTextInRect(
            p, label, own ? inkColour().now() : dimInkColour().now(), true,
            QRectF(x + 6, roll_.noteBottom + 4, std::max(metrics.horizontalAdvance(label) + 2, r.width() - 6), 16), 10);
        p.restore();
    }
    p.restore();
}

void PianoRoll::drawVelocity(QPainter& p) {
    if (roll_.bandBottom <= roll_.bandTop) return;
    p.save();
    p.setClipRect(QRectF(roll_.left, roll_.stripTop(), drawnWidth() - roll_.left, height() - roll_.stripTop()));
    QPainterPath plate;
    plate.addRoundedRect(QRectF(roll_.left, roll_.bandTop, drawnWidth() - roll_.left, roll_.bandBottom - roll_.bandTop),
                         5, 5);
    p.fillPath(plate, surfaceGray(0.085, 1).now());
    const double base = roll_.bandBottom - 8;
    for (int id = 0; id < 8192; ++id) {
        const app::Rect& head = roll_.velocityRects[id];
        if (head.empty()) continue;
        const bool lit = id == roll_.hoverId || roll_.focusedNote(id);
        const QColor ink = lit ? themeGray(0.91, 1).now() : dimInkColour().now();
        // The stem hangs from 3 inside the head's corner down to 8 above the band's bottom, and is
        // 2 wide instead of 1 for a focused note.
        const double x = head.x + 3, y = head.y + 3;
        p.fillRect(QRectF(x, y, roll_.focusedNote(id) ? 2 : 1, base - y), ink);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(qt(head));
    }
    p.restore();
}

// Lays a wash over the Steps before the Clip's start and after its end, the latter no further than
// the roll's last Step. In a tile startF and viewF are the window's, so the dimming covers the
// margin too.
void PianoRoll::dimOutsideClip(QPainter& p, double top, double bottom) {
    app::ControllerState& s = roll_.state();
    if (s.bus >= 0 || s.openClipIndex() < 0) return;
    const auto [first, end] = s.clipSpan();
    const double viewEnd = roll_.startF + roll_.viewF;
    const QColor dim = panelColour().withAlpha(0.55);
    const auto band = [&](double from, double to) {
        const double x0 = std::max(roll_.stepX(from), roll_.left), x1 = roll_.stepX(to);
        if (x1 > x0) p.fillRect(QRectF(x0, top, x1 - x0, bottom - top), dim);
    };
    if (first > 0) band(std::max(roll_.startF, 0.0), std::min(viewEnd, double(first)));
    if (end < s.rollSteps()) band(std::max(roll_.startF, double(end)), std::min(viewEnd, double(s.rollSteps())));
}

}  // namespace kelvo::ui
