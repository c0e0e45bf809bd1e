#include "ui/instrument_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QWheelEvent>
#include <QWindow>

#include "app/keyboard_notes.h"
#include "ui/knob.h"
#include "ui/level_slider.h"
#include "ui/theme.h"
#include "ui/track_column.h"
#include "ui/window_shell.h"

namespace kelvo::ui {

app::KeyEvent keyOf(const QKeyEvent& e) {
    app::KeyEvent key;
    const quint32 scan = e.nativeScanCode();
    key.code = scan > 8 ? app::keyCodeOfScanCode(scan - 8) : app::kNoKey;
    if (key.code == app::kNoKey) {
        // Shift+Tab arrives as Backtab; it is the Tab key all the same.
        const int typed = e.key() == Qt::Key_Escape                              ? 27
                          : e.key() == Qt::Key_Tab || e.key() == Qt::Key_Backtab ? '\t'
                                                                                 : e.key();
        key.code = typed < 0x10000 ? app::keyCodeOfCharacter(typed) : app::kNoKey;
        // The arrows by their position codes (a shortcut override carries no scan code).
        switch (e.key()) {
            case Qt::Key_Left: key.code = 123; break;
            case Qt::Key_Right: key.code = 124; break;
            case Qt::Key_Down: key.code = 125; break;
            case Qt::Key_Up: key.code = 126; break;
            default: break;
        }
    }
    key.repeat = e.isAutoRepeat();
    setModifiers(key, e.modifiers());
    return key;
}

void setModifiers(app::KeyEvent& key, Qt::KeyboardModifiers m) {
    key.shift = m & Qt::ShiftModifier;
    key.command = m & Qt::ControlModifier;
    key.option = m & Qt::AltModifier;
    key.control = m & Qt::MetaModifier;
}

namespace {

class ControllerGaps : public GapOwner {
public:
    explicit ControllerGaps(KelvoController& c) : c_(&c) {}
    int gapAt(QPointF p) override { return c_ ? c_->gapAt(p.x(), p.y()) : 0; }
    void gapHoverAt(QPointF p) override {
        if (c_) c_->gapHoverAt(p.x(), p.y());
    }
    void gapExited() override {
        if (c_) c_->gapExited();
    }
    void gapBegin(int gap, QPointF p, int clicks) override {
        if (c_) c_->gapBegin(gap, p.x(), p.y(), clicks);
    }
    void gapDragTo(QPointF p) override {
        if (c_) c_->gapDragTo(p.x(), p.y());
    }
    void gapEnd() override {
        if (c_) c_->gapEnd();
    }

private:
    QPointer<KelvoController> c_;
};

}  // namespace

void PanelView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), panelColour().now()); }

RootView::RootView(QWidget* parent) : PanelView(parent) { setMouseTracking(true); }

bool RootView::takesPress(QPointF point, QWidget* hit) const {
    if (!gaps_) return false;
    // A hint bubble keeps its clicks, even over a gap.
    for (const QWidget* w = hit; w && w != this; w = w->parentWidget())
        if (w->property("hintView").toBool()) return false;
    return gaps_->gapAt(point) != 0;
}

void RootView::gapPress(QPointF point, int clicks) {
    if (!gaps_) return;
    const int gap = gaps_->gapAt(point);
    if (gap == 0) return;
    dragging_ = true;
    gaps_->gapBegin(gap, point, clicks);
}

void RootView::gapMove(QPointF point, bool held) {
    if (!gaps_) return;
    if (dragging_ && held) gaps_->gapDragTo(point);
    else gaps_->gapHoverAt(point);
}

void RootView::gapRelease() {
    if (!dragging_) return;
    dragging_ = false;
    if (gaps_) gaps_->gapEnd();
}

void RootView::leaveEvent(QEvent* event) {
    if (gaps_) gaps_->gapExited();
    PanelView::leaveEvent(event);
}

void TopBarView::perform(QWidget* window, const QString& action) {
    if (!window || action == "None") return;
    if (action == "Minimize") return window->showMinimized();
    if (window->isMaximized()) window->showNormal();
    else window->showMaximized();
}

void TopBarView::mousePressEvent(QMouseEvent* event) {
    // Qt reports the second press of a double click as its own event; every other press drags.
    if (event->button() == Qt::LeftButton && window()->windowHandle()) window()->windowHandle()->startSystemMove();
    event->accept();
}

void TopBarView::mouseDoubleClickEvent(QMouseEvent* event) {
    perform(window(), doubleClickAction());
    event->accept();
}

InstrumentWindow::InstrumentWindow(KelvoController& instrument, app::shell::Clock& clock)
    : instrument_(&instrument), root_(new RootView(this)), topBar_(new TopBarView(root_)) {
    setCentralWidget(root_);
    shell_ = std::make_unique<WindowShell>(instrument, root_, clock);
    gaps_ = std::make_unique<ControllerGaps>(instrument);
    root_->setGapOwner(gaps_.get());
    topBar_->resize(0, 0);
    qApp->installEventFilter(this);
    auto* quit = new QShortcut(QKeySequence::Quit, this);
    connect(quit, &QShortcut::activated, this, [this] {
        if (instrument_) instrument_->requestQuit();
    });
}

InstrumentWindow::~InstrumentWindow() {
    if (qApp) qApp->removeEventFilter(this);
    // Before the views go: the layers let go of the controller and of their bubbles.
    shell_.reset();
    root_->setGapOwner(nullptr);
}

app::Responder InstrumentWindow::responderOf(const QWidget* focus) {
    if (!focus) return app::Responder::Other;
    if (focus->inherits("QLineEdit") || focus->inherits("QTextEdit") || focus->inherits("QPlainTextEdit"))
        return app::Responder::TextEditor;
    if (dynamic_cast<const Knob*>(focus)) return app::Responder::Knob;
    if (dynamic_cast<const VolumeSlider*>(focus)) return app::Responder::VolumeSlider;
    const QByteArray kind = focus->property("responderKind").toByteArray();
    if (kind == "board") return app::Responder::Board;
    if (kind == "pianoRoll") return app::Responder::PianoRoll;
    if (kind == "draftScrub") return app::Responder::DraftScrub;
    if (kind == "trackChoice") return app::Responder::TrackChoice;
    return app::Responder::Other;
}

bool InstrumentWindow::routeKey(QKeyEvent* event, bool down) {
    if (!instrument_) return false;
    // Escape during a Track drag is the dragged row's: the line goes and the Tracks stay.
    if (down && event->key() == Qt::Key_Escape)
        for (QWidget* w : findChildren<QWidget*>())
            if (auto* row = dynamic_cast<TrackRow*>(w); row && row->cancelDrag()) return true;
    app::RoutedEvent routed;
    routed.kind = down ? app::EventKind::KeyDown : app::EventKind::KeyUp;
    routed.responder = responderOf(QApplication::focusWidget());
    routed.keys = keyOf(*event);
    return instrument_->route(routed);
}

bool InstrumentWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType() || !instrument_) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this) return false;
    // An event no widget takes travels up to the parents, past this filter each time: the chain
    // sees it once, at the widget it was sent to, and its verdict stands on the way up.
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        if (event == last_.event && type == last_.type && last_.widget && last_.widget != widget &&
            widget->isAncestorOf(last_.widget)) {
            last_.widget = widget;
            if (last_.consumed) event->accept();
            return last_.consumed;
        }
        const bool consumed = filterEvent(widget, event);
        last_ = {event, type, widget, consumed};
        if (consumed) event->accept();
        return consumed;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::Wheel) {
        // Qt makes a new event for each parent; the first receiver is the deepest widget there.
        const QPointF at = static_cast<QSinglePointEvent*>(event)->position();
        if (widget->childAt(at.toPoint())) return false;
        const bool consumed = filterEvent(widget, event);
        if (consumed) event->accept();
        return consumed;
    }
    return filterEvent(widget, event);
}

bool InstrumentWindow::filterEvent(QWidget* widget, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // The chain runs here, before menus and shortcuts see the key: a key it takes is
            // claimed (the override accepted), so no menu item or shortcut fires for it too.
            auto* key = static_cast<QKeyEvent*>(event);
            routedAtOverride_ = true;
            consumedAtOverride_ = routeKey(key, true);
            if (consumedAtOverride_) {
                event->accept();
                return true;
            }
            return false;
        }
        case QEvent::KeyPress: {
            shell_->hints().hintGesture(event);
            if (routedAtOverride_) {
                routedAtOverride_ = false;
                const bool consumed = consumedAtOverride_;
                consumedAtOverride_ = false;
                return consumed;
            }
            return routeKey(static_cast<QKeyEvent*>(event), true);
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Qt sends a release with every repeat; the key is still held.
            if (key->isAutoRepeat()) return false;
            return routeKey(key, false);
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A click away from the bubble (or on its Undo) is the hint's to see first.
            shell_->hints().hintGesture(event);
            app::RoutedEvent routed;
            routed.kind = mouse->button() == Qt::RightButton ? app::EventKind::RightDown : app::EventKind::LeftDown;
            // The keys held at the press: Alt at a knob's press makes its drag a lock drag.
            setModifiers(routed.keys, mouse->modifiers());
            routed.responder = responderOf(QApplication::focusWidget());
            routed.hitsView = true;
            // Owned when the view or one above it, short of the root view, is the session's.
            routed.viewOwnedByMode = false;
            for (const QWidget* w = widget; w && w != root_; w = w->parentWidget())
                if (w->property("draftOwned").toBool()) {
                    routed.viewOwnedByMode = true;
                    break;
                }
            if (instrument_->route(routed)) return true;
            const QPointF point = root_->mapFromGlobal(mouse->globalPosition());
            if (mouse->button() == Qt::LeftButton && root_->takesPress(point, widget)) {
                root_->gapPress(point, event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
                return true;
            }
            return false;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!root_->draggingGap()) {
                // The resize cursor follows the pointer over the gaps.
                if (widget == root_) root_->gapMove(mouse->position(), false);
                return false;
            }
            root_->gapMove(root_->mapFromGlobal(mouse->globalPosition()), mouse->buttons() & Qt::LeftButton);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (!root_->draggingGap()) return false;
            root_->gapRelease();
            return true;
        case QEvent::Wheel: {
            app::RoutedEvent routed;
            routed.kind = app::EventKind::ScrollWheel;
            setModifiers(routed.keys, static_cast<QWheelEvent*>(event)->modifiers());
            routed.responder = responderOf(QApplication::focusWidget());
            return instrument_->route(routed);
        }
        default: return false;
    }
}

void InstrumentWindow::closeEvent(QCloseEvent* event) {
    // The controller ends the event loop itself once the quit is agreed.
    if (!instrument_ || instrument_->quitting()) return event->accept();
    event->ignore();
    instrument_->requestQuit();
}

void InstrumentWindow::changeEvent(QEvent* event) {
    // A key-up lost while another window had the keys must not keep a key swallowed or a note held.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && instrument_) instrument_->windowResignedKey();
    if (event->type() == QEvent::WindowStateChange && instrument_ && instrument_->headerFullScreen() != isFullScreen())
        instrument_->setHeaderFullScreen(isFullScreen());
    QMainWindow::changeEvent(event);
}

void InstrumentWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (instrument_) instrument_->windowResized();
}

bool InstrumentWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // On another screen (another scale) the panes are laid out again and the screen view redrawn.
    if (event->type() == QEvent::ScreenChangeInternal && instrument_) instrument_->windowResized();
    return handled;
}

}  // namespace kelvo::ui
