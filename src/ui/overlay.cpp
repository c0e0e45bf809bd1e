/*
 * Floats the browser panel over the main view and decides which keys and clicks it takes while
 * open. Two application-wide event filters do this: the panel's own handles key presses between
 * its show and hide events, and the layer's handles mouse presses and stacking changes while
 * `monitor` is on. Showing places the panel, raises it, gives it the focus and starts the monitor;
 * hiding undoes this and returns the focus to the main view if the panel had it. Closing goes
 * through the host, which owns the browser's state.
 */
#include "ui/overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/hint_geometry.h"
#include "ui/hint_layer.h"
#include "ui/overlay_placement.h"
#include "ui/theme.h"

namespace kelvo::ui {

namespace {

using app::shell::Rect;

Rect toRect(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

bool isTextView(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

// A view counts as within itself, and null on either side gives false, so callers can pass an
// unchecked focus or button.
bool within(const QWidget* view, const QWidget* outer) {
    return view && outer && (view == outer || outer->isAncestorOf(view));
}

}  // namespace

OverlaySurface::OverlaySurface(QWidget* parent) : QWidget(parent) {
    setProperty(kOverlaySurfaceProperty, true);
    setAttribute(Qt::WA_TranslucentBackground);
}

void OverlaySurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(surfaceGray(0.1, 1).now());
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

OverlayFrame::OverlayFrame(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Needed because `showOverlay` gives the frame the focus when the caller names no other view.
    setFocusPolicy(Qt::StrongFocus);
}

// Clear: the window under the panel shows around the surface's rounded corners. Writing
// transparency into the window's pixels would leave them black.
void OverlayFrame::paintEvent(QPaintEvent*) {}

OverlayPanel::OverlayPanel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

// The content moves into the frame and the frame into the panel, so deleting the panel deletes
// both. The size is the content's at this moment; `placeOverlay` reads it again later.
OverlayPanel* OverlayPanel::withContent(QWidget* content, OverlayPanelOwner* owner, QWidget* parent) {
    auto* panel = new OverlayPanel(parent);
    panel->owner_ = owner;
    const QSize size = content ? content->size() : QSize();
    panel->resize(size);
    panel->frame_ = new OverlayFrame(panel);
    panel->frame_->setGeometry(QRect(QPoint(0, 0), size));
    if (content) {
        content->setParent(panel->frame_);
        content->move(0, 0);
        // `setParent` hides a widget, so the content has to be shown again. It appears on screen
        // only once the panel does.
        content->show();
    }
    panel->frame_->setContent(content);
    panel->setFocusProxy(panel->frame_);
    panel->hide();
    return panel;
}

// The search keys get the first chance, Escape included. Otherwise Escape is left to a focused
// text view, and is not taken while an edit is open.
bool OverlayPanel::routeKey(QKeyEvent* event) {
    if (owner_ && owner_->searchSpace(event, this)) return true;
    if (event->key() != Qt::Key_Escape) return false;
    if (isTextView(focusWidget())) return false;
    if (!owner_ || owner_->gesture()) return false;
    owner_->overlayEscape(this);
    return true;
}

bool OverlayPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    // Once per key: at the focused view inside the panel, or at the panel when nothing in it has
    // the focus.
    const bool ours = within(focus, this) ? widget == focus : widget == this;
    if (!ours) return false;
    return routeKey(static_cast<QKeyEvent*>(event));
}

// `hideEvent` takes the filter off again, so a hidden panel does not look at the application's
// keys.
void OverlayPanel::showEvent(QShowEvent*) {
    if (qApp) qApp->installEventFilter(this);
}

void OverlayPanel::hideEvent(QHideEvent*) {
    if (qApp) qApp->removeEventFilter(this);
}

OverlayLayer::OverlayLayer(OverlayHost& host, QWidget* main) : host_(host), main_(main) {}

OverlayLayer::~OverlayLayer() { monitor(false); }

std::vector<OverlayPanel*> OverlayLayer::overlays() {
    if (OverlayPanel* browser = host_.browserOverlay()) return {browser};
    return {};
}

// Works in the main view's coordinates, turned y-up for the placement rule and back afterwards. In
// a view 600 high, an anchor at y 100 and 20 high becomes y 480.
void OverlayLayer::placeOverlay(OverlayPanel* panel, QWidget* anchor, bool below) {
    if (!panel || !anchor || !main_ || anchor->window() != main_->window()) return;
    const QSize content = panel->frameView()->content() ? panel->frameView()->content()->size() : panel->size();
    const double spaceHeight = main_->height();
    const QPointF at = anchor->mapTo(main_, QPointF(0, 0));
    const Rect anchorUp = app::shell::flipped(toRect(QRectF(at, QSizeF(anchor->size()))), spaceHeight);
    const Rect windowUp = app::shell::flipped(toRect(QRectF(main_->rect())), spaceHeight);
    const Rect placedUp = placeOverlayRect({double(content.width()), double(content.height())}, anchorUp, windowUp,
                                           below, panel->anchorAt());
    const Rect placed = app::shell::flipped(placedUp, spaceHeight);
    // Only when the parent differs, because `setParent` hides the widget and would make an open
    // panel vanish on a new layout.
    if (panel->parentWidget() != main_) panel->setParent(main_);
    panel->frameView()->setGeometry(QRect(QPoint(0, 0), content));
    panel->setGeometry(QRectF(placed.x, placed.y, placed.width, placed.height).toRect());
}

void OverlayLayer::showOverlay(OverlayPanel* panel, QWidget* anchor, bool below, QWidget* focus) {
    if (!panel || host_.backgroundQA() || !anchor || !main_ || !main_->isVisible() ||
        anchor->window() != main_->window())
        return;
    // Placing may change the parent and so hide the panel, which is why it comes before `show`.
    placeOverlay(panel, anchor, below);
    panel->show();
    panel->raise();
    panel->update();
    (focus ? focus : static_cast<QWidget*>(panel->frameView()))->setFocus(Qt::OtherFocusReason);
    monitor(true);
}

void OverlayLayer::hideOverlay(OverlayPanel* panel) {
    if (!panel) return;
    // Done even if the panel is already hidden, so no hint stays up for a control inside it.
    if (hints_) {
        if (HintView* hint = hints_->current(); hint && within(hint->anchor(), panel)) hints_->hideHint();
    }
    if (panel->isVisible()) {
        // Read before hiding, because Qt takes the focus away from a widget that is hidden.
        const bool hadKeys = within(QApplication::focusWidget(), panel);
        panel->hide();
        bool any = false;
        for (OverlayPanel* p : overlays()) any = any || p->isVisible();
        if (!any) monitor(false);
        if (hadKeys && main_ && main_->isVisible()) main_->setFocus(Qt::OtherFocusReason);
    }
}

void OverlayLayer::placeOverlays() {
    OverlayPanel* browser = host_.browserOverlay();
    if (!browser || !browser->isVisible()) return;
    placeOverlay(browser, host_.browserKind() == 2 ? host_.sampleButton() : host_.soundButton(), false);
}

// A press inside a visible panel goes through untouched. Outside, a press on the piano leaves the
// browser open, and any other press closes it.
bool OverlayLayer::overlayClick(QMouseEvent* event) {
    const QPointF global = event->globalPosition();
    for (OverlayPanel* p : overlays()) {
        if (p->isVisible() && QRectF(p->rect()).contains(p->mapFromGlobal(global))) return false;
    }
    QWidget* under = nullptr;
    if (main_ && main_->isVisible()) {
        const QPoint local = main_->mapFromGlobal(global).toPoint();
        if (main_->rect().contains(local)) under = main_->childAt(local);
        // `childAt` gives null where the main view has no child, so the press then belongs to the
        // main view itself.
        if (!under && main_->rect().contains(local)) under = main_;
    }
    if (host_.browserKind() == 0) return false;
    if (within(under, host_.piano())) return false;
    // Only a press on one of the two browser buttons is swallowed, so that the button does not act
    // on it as well. Elsewhere the press closes the browser and still reaches what lies under it.
    const bool onButton = within(under, host_.soundButton()) || within(under, host_.sampleButton());
    host_.closeBrowser(true);
    return onButton;
}

// Escape goes back one step at a time: an open form ends first, and the next press closes the
// browser.
void OverlayLayer::overlayEscape(OverlayPanel* panel) {
    if (!panel || panel != host_.browserOverlay()) return;
    if (host_.browserForm()) host_.endBrowserForm();
    else host_.closeBrowser(false);
}

// Repeated calls with the same value do nothing, so showing an open panel again is harmless.
void OverlayLayer::monitor(bool on) {
    if (on == monitoring_ || !qApp) return;
    if (on) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
    monitoring_ = on;
}

// The raised widget itself is skipped, or a panel's own raise would answer itself.
void OverlayLayer::keepOnTop(QObject* watched) {
    auto* raised = qobject_cast<QWidget*>(watched);
    if (!raised || !main_ || raised->parentWidget() != main_ || raised->property("hintView").toBool()) return;
    for (OverlayPanel* p : overlays())
        if (p != raised && p->isVisible()) p->raise();
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ZOrderChange) {
        keepOnTop(watched);
        return false;
    }
    if (event->type() != QEvent::MouseButtonPress) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return false;
    // Once per press, where it first lands.
    if (watched->isWidgetType() && event->spontaneous()) return false;
    // What arrives here is a press on an object that is no widget, such as the native window, or
    // one the program sent to a widget itself.
    return overlayClick(static_cast<QMouseEvent*>(event));
}

}  // namespace kelvo::ui
