/*
 * Finds the view under the pointer, reports it to a state machine and shows or fades the tip
 * window. Polls and mouse moves go through pollTipAt, which searches the widget tree and hands the
 * sighting with the clock's time to machine_; presses, keys and wheel turns reach it as gestures.
 * show lays out the text, places the window around the anchor, pointer and hint, and hide fades it
 * out. A serial number shared by show and hide makes callbacks of an outdated fade harmless.
 */
#include "ui/tip_window.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QScreen>
#include <QVariantAnimation>

#include "ui/hint_layer.h"

namespace kelvo::ui {

namespace {

using app::shell::Rect;

// Only the type changes here; the y axis is turned by upward and downward.
Rect toRect(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// Global rectangles in y-up terms, mirrored about y = 0, as the placement rule reads them.
Rect upward(const QRectF& global) { return app::shell::flipped(toRect(global), 0); }
// Mirroring about y = 0 is its own inverse, so the same flip leads back: y 100 to 120 becomes -120
// to -100 and returns. toAlignedRect rounds outward, so the window is not smaller than the placed
// frame.
QRect downward(const Rect& up) {
    const Rect r = app::shell::flipped(up, 0);
    return QRectF(r.x, r.y, r.width, r.height).toAlignedRect();
}

QRectF globalRect(const QWidget* view, const QRectF& local) {
    return {QPointF(view->mapToGlobal(local.topLeft())), local.size()};
}

// windowOpacity applies to windows only; a child can be faded just by an opacity effect, and one
// without it counts as opaque.
double opacityOf(const QWidget* view) {
    if (view->isWindow()) return view->windowOpacity();
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect())) return effect->opacity();
    return 1;
}

}  // namespace

// The window takes neither input nor focus, so showing a tip does not disturb typing or clicks in
// the view below.
TipWindow::TipWindow()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    view_ = new TipView(this);
}

TipLayer::TipLayer(TipHost& host, app::shell::Clock& clock) : host_(host), clock_(clock), machine_(*this) {}

TipLayer::~TipLayer() {
    // The filter must go before this object does. qApp is tested because the layer may outlive the
    // application object.
    if (monitoring_ && qApp) qApp->removeEventFilter(this);
    delete window_;
}

// A view made of parts answers for itself, and its property text is then not consulted, even when
// the part's text is empty.
QString TipLayer::textOf(const QWidget* view) {
    if (!view) return {};
    if (auto* parts = dynamic_cast<const TipParts*>(view)) return parts->partTipText();
    return tipText(view);
}

// The machine knows views only as untyped pointers. The cast back is valid because tipAt stores a
// QWidget pointer there.
QWidget* TipLayer::tipFor() const { return static_cast<QWidget*>(const_cast<void*>(machine_.tipFor())); }
QWidget* TipLayer::held() const { return static_cast<QWidget*>(const_cast<void*>(machine_.held())); }

void TipLayer::pollTip() { pollTipAt(QCursor::pos()); }

void TipLayer::pollTipAt(const QPointF& globalPointer) {
    // Leaving before installTipMonitor means that no application-wide filter is installed from
    // here in this mode.
    if (host_.backgroundQA()) return;
    installTipMonitor();
    QWidget* view = nullptr;
    // While the application is inactive, a button is held or a gesture runs, a null view is
    // reported instead of skipping the call, so the machine still learns that nothing is pointed
    // at.
    if (host_.applicationActive() && !host_.mouseHeld() && !host_.gestureRunning())
        view = tipViewAtScreenPoint(globalPointer);
    tipAt(view, globalPointer);
}

void TipLayer::installTipMonitor() {
    if (monitoring_ || !qApp) return;
    qApp->installEventFilter(this);
    monitoring_ = true;
}

QWidget* TipLayer::tipViewAtScreenPoint(const QPointF& globalPoint) const {
    QWidget* window = QApplication::topLevelAt(globalPoint.toPoint());
    if (!window) return nullptr;
    // When the tip's own window is found under the pointer, its view still counts as pointed at;
    // otherwise the tip would be treated as left because it covers the pointer.
    if (window == window_) return tipFor();
    if (!window->isVisible()) return nullptr;
    return tipViewIn(window, window->mapFromGlobal(globalPoint));
}

// Searches depth first in the view's own coordinates: the point 50,30 becomes 10,10 for a child at
// 40,20. Children are tried from the last, which is topmost. One without a tip does not end the
// search: lower siblings follow, then the view itself.
QWidget* TipLayer::tipViewIn(QWidget* view, const QPointF& point) const {
    if (!view || view->isHidden() || opacityOf(view) < 0.01 || !QRectF(view->rect()).contains(point)) return nullptr;
    const QObjectList& children = view->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        if (!child || child->isWindow()) continue;
        if (QWidget* found = tipViewIn(child, point - QPointF(child->pos()))) return found;
    }
    // The part has to be told the point before textOf runs, because partTipText takes no position.
    if (auto* parts = dynamic_cast<TipParts*>(view)) parts->pointTip(point);
    return textOf(view).isEmpty() ? nullptr : view;
}

void TipLayer::tipAt(QWidget* view, const QPointF& globalPointer) {
    // Kept for show, which receives no pointer position but places the tip by it.
    pointer_ = globalPointer;
    app::shell::TipSighting sighting;
    if (view) {
        sighting.view = view;
        sighting.text = textOf(view).toStdString();
        sighting.hintSays = hintSays(view);
        // This runs on every sighting; the unique connection keeps repeated visits to a view from
        // piling up duplicates.
        connect(view, &QObject::destroyed, this, &TipLayer::forgetDestroyed, Qt::UniqueConnection);
    }
    machine_.tipAt(sighting, clock_.now());
}

// The view is already in its destructor here, so no widget method may be called on it.
void TipLayer::forgetDestroyed(QObject* view) { machine_.forget(view); }

// A visible hint that is not leaving covers the view when it is anchored to it, to an ancestor or
// to a descendant. Failing that the texts are compared, both in lower case and with the tip's key
// brackets removed.
bool TipLayer::hintSays(const QWidget* view) const {
    if (!view || !hints_) return false;
    const HintView* hint = hints_->current();
    if (!hint || hint->leaving() || !hint->isVisible()) return false;
    if (const QWidget* anchor = hint->anchor()) {
        if (anchor == view || anchor->isAncestorOf(view) || view->isAncestorOf(anchor)) return true;
    }
    const QString plain = plainTipText(textOf(view));
    return app::shell::wordsOverlap(hint->text().toLower().toStdString(), plain.toLower().toStdString());
}

void TipLayer::hideTip(bool atOnce) { machine_.hideTip(atOnce, clock_.now()); }

void TipLayer::tipGesture() { machine_.gesture(clock_.now()); }

void TipLayer::hintShown() { machine_.hintShown(clock_.now()); }

bool TipLayer::visible() const { return window_ && window_->shown(); }

void TipLayer::show(const std::string& utf8, app::shell::TipTarget target) {
    if (!window_) window_ = new TipWindow;
    auto* view = static_cast<QWidget*>(const_cast<void*>(target));
    shownText_ = utf8;
    TipView* tip = window_->view();
    tip->setText(QString::fromStdString(utf8));
    tip->update();
    const QSizeF wanted = tip->wantedSize();

    // For a view of parts the tip points at the part's rectangle, given in the view's coordinates,
    // not at the whole view.
    QRectF anchor = view->rect();
    if (auto* parts = dynamic_cast<TipParts*>(view)) anchor = parts->tipRect();
    anchor = globalRect(view, anchor);
    QScreen* screen = view->screen() ? view->screen() : QGuiApplication::primaryScreen();
    const QRectF region = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1920, 1200);
    QRectF hintFrame;
    if (hints_) {
        if (const HintView* hint = hints_->current(); hint && hint->isVisible() && !hint->leaving())
            hintFrame = globalRect(hint, hint->rect());
    }
    // The same mirror as upward, applied to a point: all inputs of placeTip must share one axis
    // direction.
    const QPointF pointerUp(pointer_.x(), -pointer_.y());
    const Rect frame =
        app::shell::placeTip({wanted.width(), wanted.height()}, upward(anchor), {pointerUp.x(), pointerUp.y()},
                             upward(region), hintFrame.isEmpty() ? Rect{} : upward(hintFrame));
    const QRect placed = downward(frame);
    // Outdates a running fade before the opacity returns to 1; otherwise its next step would dim
    // the new tip. If the fade holds serial 4, the count is now 5 and its callbacks do nothing.
    ++fadeSerial_;
    window_->setGeometry(placed);
    tip->setGeometry(0, 0, placed.width(), placed.height());
    window_->setWindowOpacity(1);
    window_->show();
    window_->raise();
}

void TipLayer::hide(bool atOnce) {
    shownText_.clear();
    if (!window_) return;
    window_->view()->setText({});
    if (!window_->isVisible()) return;
    // Without a fade the serial still advances, so an earlier fade cannot touch the window
    // afterwards.
    if (atOnce || host_.reducedMotion()) {
        ++fadeSerial_;
        window_->hide();
        return;
    }
    const int serial = ++fadeSerial_;
    // The window is the animation's parent and the receiver of its signals, so deleting the window
    // ends both.
    auto* fade = new QVariantAnimation(window_);
    fade->setDuration(int(app::shell::kTipFadeSeconds * 1000));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QPointer<TipWindow> window = window_;
    connect(fade, &QVariantAnimation::valueChanged, window_, [this, window, serial](const QVariant& v) {
        if (window && serial == fadeSerial_) window->setWindowOpacity(v.toDouble());
    });
    // A tip shown meanwhile keeps the window up.
    connect(fade, &QVariantAnimation::finished, window_, [this, window, serial] {
        if (window && serial == fadeSerial_ && shownText_.empty()) window->hide();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool TipLayer::eventFilter(QObject* watched, QEvent* event) {
    // The tip window's own events must not count as pointer moves or gestures.
    if (window_ && watched == window_) return false;
    switch (event->type()) {
        case QEvent::MouseMove: pollTipAt(static_cast<QMouseEvent*>(event)->globalPosition()); break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel: tipGesture(); break;
        default: break;
    }
    // The filter only observes; returning true would keep the event from its receiver.
    return false;
}

}  // namespace kelvo::ui
