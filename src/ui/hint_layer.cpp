/*
 * Shows, places, times and removes the hint bubble. Every request ends in hint(), which resolves
 * an anchor, then either refreshes the current bubble or replaces it, and finally starts its
 * deadline. The deadline is kept in the injected clock's time, while the Qt timer merely wakes
 * poll() to compare the two. Dismissals go through fadeHint, which gives up current_ at once, so a
 * bubble still fading no longer counts as the current one. Once watchHintGestures has run, an
 * application-wide event filter feeds in clicks, keys, pointer moves and stacking changes.
 */
#include "ui/hint_layer.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QStringDecoder>
#include <QTimer>
#include <QVariant>

#include <cmath>

#include "ui/tip_window.h"

namespace kelvo::ui {

namespace {

using app::shell::Rect;

Rect toRect(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
QRectF toQRect(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// The view a window's bubbles live in.
QWidget* holderOf(QWidget* view) {
    QWidget* window = view ? view->window() : nullptr;
    if (auto* main = qobject_cast<QMainWindow*>(window)) return main->centralWidget();
    return window;
}

// Only the corner is mapped and the size is kept. As QWidget::mapTo requires, `to` has to be an
// ancestor of `from`.
QRectF mapRect(const QWidget* from, const QWidget* to, const QRectF& r) {
    const QPointF origin = from->mapTo(to, r.topLeft());
    return {origin, r.size()};
}

bool usable(const QWidget* view) { return view && view->isVisible(); }

}  // namespace

// Stateless decoding makes a sequence cut off at the end count as an error instead of waiting for
// more bytes. The decoder works lazily, so the conversion to QString has to come before hasError
// is read.
QString hintString(const std::string& utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    return decoder.hasError() ? QStringLiteral("?") : text;
}

HintLayer::HintLayer(HintHost& host, app::shell::Clock& clock) : host_(host), clock_(clock) {
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &HintLayer::poll);
}

HintLayer::~HintLayer() {
    if (watching_ && qApp) qApp->removeEventFilter(this);
}

// The anchor may be a widget, an action whose data holds a tag, or null. When none of these gives
// a visible widget, the hint goes to the top middle of the roll, and without a roll it is dropped.
void HintLayer::hint(const std::string& utf8, const QRectF& rectIn, QObject* anchorObject, int kind, bool beside) {
    if (utf8.empty()) return hideHint();
    if (tips_) tips_->hintShown();
    QWidget* anchor = qobject_cast<QWidget*>(anchorObject);
    if (!anchor && anchorObject) {
        if (auto* action = qobject_cast<QAction*>(anchorObject); action && action->data().isValid())
            anchor = host_.fieldControl(action->data().toInt());
    }
    QRectF rect = rectIn;
    if (!usable(anchor)) {
        anchor = host_.roll();
        if (!anchor) return;
        rect = QRectF(anchor->width() / 2.0, 0, 0, 0);
        beside = false;
    }
    QWidget* holder = holderOf(anchor);
    if (!holder) return;
    // A zero rectangle means the whole anchor, and such a bubble is not placed inside it. Only an
    // explicit rectangle without `beside` asks for a place inside the anchor.
    const bool whole = rect == QRectF();
    const bool inside = !beside && !whole;
    const QRectF anchorRect = mapRect(anchor, holder, whole ? QRectF(anchor->rect()) : rect);
    const QString text = hintString(utf8);

    // Reuse needs the same anchor, holder, rectangle and kind, so only the text can differ. The
    // bubble is placed again because its wanted size follows the text, and its time starts over.
    if (current_ && !current_->leaving() && current_->anchor() == anchor && current_->parentWidget() == holder &&
        current_->anchorRect() == anchorRect && current_->kind() == kind) {
        current_->setText(text);
        place(current_, inside);
        current_->update();
        scheduleHint(current_);
        return;
    }
    // A bubble at the same anchor vanishes at once so that old and new don't overlap there; one
    // elsewhere fades. fadeHint is needed in both cases, since it is what clears current_ and the
    // deadline; for a bubble already hidden it skips the animation.
    if (HintView* old = current_) {
        if (old->anchor() == anchor) removeNow(old);
        fadeHint(old);
    }
    auto* bubble = new HintView(holder);
    bubble->setOwner(this);
    bubble->setKind(kind);
    bubble->setText(text);
    bubble->setAnchor(anchor);
    bubble->setAnchorRect(anchorRect);
    place(bubble, inside);
    bubble->raise();
    bubble->show();
    // Has to be set before scheduleHint, which ignores any bubble but the current one.
    current_ = bubble;
    deadline_ = {};
    scheduleHint(bubble);
}

// A non-empty remembered rectangle wins over the one for the present notes.
void HintLayer::rollHint(const std::string& text, int kind) {
    QWidget* roll = host_.roll();
    QRectF rect = host_.rollHintRect();
    const QRectF before = host_.rollBeforeRect();
    if (!before.isEmpty()) rect = before;
    hint(text, rect, roll, kind, false);
}

void HintLayer::boardHint(const std::string& text, int kind) {
    hint(text, host_.boardHintRect(), host_.board(), kind, false);
}

// A negative track, a missing row and a hidden row all end at the button; should that be missing
// too, hint() falls back to the roll.
void HintLayer::trackHint(const std::string& text, int track, int kind) {
    QWidget* row = track >= 0 ? host_.trackRow(track) : nullptr;
    if (row && row->isHidden()) row = nullptr;
    // 2106: the add-Track button beside the TRACKS label.
    hintAt(text, row ? row : host_.fieldControl(2106), kind);
}

void HintLayer::controlHint(const std::string& text, int tag, int kind) { hintAt(text, host_.fieldControl(tag), kind); }

// Reads the bubble's text, kind, anchor and anchor rectangle, so all of them must be set first.
// `inside` affects the general placement, not the roll's free room, which is tried first and used
// only if the whole bubble fits.
void HintLayer::place(HintView* bubble, bool inside) {
    QWidget* holder = bubble->parentWidget();
    QWidget* anchor = bubble->anchor();
    const Rect bounds = toRect(QRectF(holder->rect())).inset(8, 8);
    Rect first = bounds;
    if (inside && anchor) {
        const QRectF visible = mapRect(anchor, holder, QRectF(anchor->visibleRegion().boundingRect()));
        QRectF area;
        if (anchor == host_.roll()) {
            const QRectF local = host_.rollHintArea();
            if (!local.isEmpty()) area = mapRect(anchor, holder, local);
        }
        const Rect areaRect = toRect(area);
        first = app::shell::hintFirstRegion(true, toRect(visible), area.isEmpty() ? nullptr : &areaRect, bounds);
    }
    const QSizeF wanted = bubble->wantedSize();
    // Over the grid a bubble would take the next click meant for a cell (a double click landing
    // on Undo brings a deleted note back): the roll's bubbles stand in the free room beside it,
    // as near the notes as the room allows.
    if (anchor && anchor == host_.roll()) {
        const QRectF room = host_.rollHintRoom();
        if (room.width() >= wanted.width() && room.height() >= wanted.height()) {
            const QRectF& notes = bubble->anchorRect();
            const double x = app::shell::clampInto(notes.center().x() - wanted.width() / 2, wanted.width(), room.left(),
                                                   room.right());
            const Rect frame{x, room.center().y() - wanted.height() / 2, wanted.width(), wanted.height()};
            bubble->setGeometry(toQRect(frame.roundedOut()).toRect());
            return;
        }
    }
    const Rect frame =
        app::shell::placeHint({wanted.width(), wanted.height()}, toRect(bubble->anchorRect()), inside, first, bounds);
    bubble->setGeometry(toQRect(frame).toRect());
}

void HintLayer::scheduleHint(HintView* bubble) {
    if (bubble) scheduleHint(bubble, app::shell::hintTime(bubble->kind()));
}

void HintLayer::scheduleHint(HintView* bubble, double seconds) {
    if (!bubble || bubble != current_) return;
    deadline_.arm(clock_.now(), seconds);
    armTimer();
}

// Rounds up so the timer doesn't wake ahead of the deadline: 12.3 ms left becomes 13. A deadline
// already past gives 0 and fires on the next turn of the event loop.
void HintLayer::armTimer() {
    if (!deadline_.armed()) return timer_->stop();
    const double left = std::max(deadline_.at() - clock_.now(), 0.0);
    timer_->start(int(std::ceil(left * 1000)));
}

// A wake-up that comes too early, by either clock, just arms the timer again for what is left.
void HintLayer::poll() {
    if (current_ && deadline_.due(clock_.now())) fadeHint(current_);
    else if (current_) armTimer();
}

// Safe to repeat: a null or already leaving bubble is ignored. The leaving mark comes first, as it
// also hides the Undo button, so no click can land on it during the animation.
void HintLayer::fadeHint(HintView* bubble) {
    if (!bubble || bubble->leaving()) return;
    bubble->setLeaving();
    if (bubble == current_) {
        current_ = nullptr;
        deadline_.cancel();
        timer_->stop();
    }
    if (!bubble->isVisible() || host_.backgroundQA() || host_.reducedMotion()) return removeNow(bubble);
    auto* effect = new QGraphicsOpacityEffect(bubble);
    effect->setOpacity(1);
    bubble->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", bubble);
    fade->setDuration(int(app::shell::kHintFadeSeconds * 1000));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<HintView> weak(bubble);
    connect(fade, &QPropertyAnimation::finished, bubble, [this, weak] {
        if (weak) removeNow(weak);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Deletion is deferred because the bubble may still be on the call stack: its undoRelease calls
// hintUndo, which can lead here directly when animation is off.
void HintLayer::removeNow(HintView* bubble) {
    bubble->hide();
    bubble->deleteLater();
}

// Reports from a bubble that is fading are ignored. The timer is set again because hovering may
// have changed the deadline.
void HintLayer::hintHovered(HintView* bubble, bool inside) {
    if (!bubble || bubble != current_) return;
    deadline_.hover(clock_.now(), inside);
    armTimer();
}

// The bubble is let go before the undo runs, so a hint raised by the undo starts as a new bubble
// and isn't faded by this call.
void HintLayer::hintUndo() {
    fadeHint(current_);
    if (host_.draftModeActive()) host_.modeUndo();
    else host_.projectUndo();
}

void HintLayer::hintGesture(QEvent* event) {
    if (!current_) return;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPointF local = current_->mapFromGlobal(mouse->globalPosition());
            // A press on Undo must not dismiss the bubble, because the undo itself happens on
            // release.
            const bool onUndo = current_->kind() == 2 && current_->isVisible() && current_->undoRect().contains(local);
            if (!onUndo) fadeHint(current_);
            return;
        }
        case QEvent::KeyPress: fadeHint(current_); return;
        default: return;
    }
}

void HintLayer::watchHintGestures() {
    if (watching_ || !qApp) return;
    qApp->installEventFilter(this);
    watching_ = true;
}

// Returns false throughout: it only observes, and every event still reaches its receiver. The
// "hintView" property leaves out the bubble and its button, whose own raising would otherwise
// trigger another raise. The button is raised after the bubble, as it has to lie on top to get
// presses.
bool HintLayer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ZOrderChange:
            // The bubble stays above whatever is raised beside it after it showed.
            if (current_ && watched->isWidgetType() && !watched->property("hintView").toBool() &&
                static_cast<QWidget*>(watched)->parentWidget() == current_->parentWidget()) {
                current_->raise();
                if (QWidget* undo = current_->undoButton()) undo->raise();
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress: hintGesture(event); break;
        case QEvent::MouseMove:
            if (current_)
                current_->pointerAt(current_->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition()));
            break;
        default: break;
    }
    return false;
}

// Compares decoded text, so invalid UTF-8 matches a bubble showing "?". A null view accepts any
// anchor.
bool HintLayer::hintNear(const std::string& text, const QWidget* view) const {
    if (!current_ || current_->leaving() || !current_->isVisible()) return false;
    if (current_->text() != hintString(text)) return false;
    return !view || current_->anchor() == view;
}

}  // namespace kelvo::ui
