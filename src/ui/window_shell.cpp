#include "ui/window_shell.h"

#include "app/board_content_key.h"
#include "app/board_port.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "ui/board_view.h"
#include "ui/instrument_window.h"
#include "ui/note_panel.h"
#include "ui/sound_panel_views.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QVariant>

#include <algorithm>

namespace kelvo::ui {

QRectF viewRect(const app::shell::Rect& r) { return {r.x, r.y, r.width, r.height}; }

WindowShell::WindowShell(KelvoController& controller, QWidget* root, app::shell::Clock& clock)
    : controller_(&controller), root_(root), hints_(*this, clock), tips_(*this, clock), overlays_(*this, root) {
    hints_.setTips(&tips_);
    tips_.setHints(&hints_);
    overlays_.setHints(&hints_);
    hints_.watchHintGestures();
    tips_.installTipMonitor();
    controller.attachShell(this);
}

WindowShell::~WindowShell() {
    if (controller_ && controller_->shell() == this) controller_->attachShell(nullptr);
}

std::string WindowShell::shownHint() const {
    const HintView* bubble = hints_.current();
    if (!bubble || bubble->leaving() || !bubble->isVisible()) return {};
    return bubble->text().toStdString();
}

bool WindowShell::backgroundQA() { return controller_ && controller_->options().backgroundQA; }

QWidget* WindowShell::roll() {
    if (!root_) return nullptr;
    for (QWidget* view : root_->findChildren<QWidget*>())
        if (view->property("responderKind").toByteArray() == "pianoRoll") return view;
    // Until the piano roll is in the window, the screen stands where its hints point.
    return controller_ ? controller_->screenView() : nullptr;
}

QRectF WindowShell::rollHintRect() {
    if (!controller_ || !controller_->state().hooks) return {};
    return viewRect(controller_->state().hooks->rollHintRect());
}

QRectF WindowShell::rollBeforeRect() {
    if (!controller_) return {};
    app::ControllerState& s = controller_->state();
    // Only while a drag runs that no longer has notes of its own to point at.
    if (!s.gesture || s.editor.state.range || s.editor.targetCount(s.project) != 0 || s.rollBefore.empty()) return {};
    return viewRect(s.rollBefore);
}

QWidget* WindowShell::board() { return controller_ ? controller_->boardView() : nullptr; }

QRectF WindowShell::boardHintRect() {
    app::BoardPort* port = controller_ ? controller_->board() : nullptr;
    if (!port) return {};
    // The board's own terms start at its content's corner inside the view.
    const app::shell::Rect r = app::boardHintRect(port->model());
    return {ArrangeBoard::widgetPoint({r.x, r.y}), QSizeF(r.width, r.height)};
}

QRectF WindowShell::rollHintRoom() {
    QWidget* grid = roll();
    if (!root_ || !grid || !grid->isVisible() || grid->parentWidget() != root_) return {};
    // The Note panel's row above the roll, right of its last field; a Draft's controls take the
    // row, and hide the panel, while a Draft mode is open.
    for (QWidget* view : root_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!dynamic_cast<NotePanel*>(view) || !view->isVisible()) continue;
        double left = view->x();
        for (QWidget* cell : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (cell->isVisible()) left = std::max(left, double(view->x() + cell->geometry().right() + 1));
        const QRectF row(left + 8, view->y(), grid->geometry().right() + 1 - 8 - (left + 8), view->height());
        return row.width() > 0 && row.bottom() <= grid->y() ? row : QRectF();
    }
    return {};
}

QWidget* WindowShell::trackRow(int track) {
    // The track's button stands for its row; a track that is not shown has it hidden.
    return controller_ && track >= 0 && track < kMaxTracks ? controller_->controlWidget(200 + track) : nullptr;
}

QWidget* WindowShell::fieldControl(int tag) { return controller_ ? controller_->controlWidget(tag) : nullptr; }

bool WindowShell::draftModeActive() { return controller_ && controller_->state().modeActive; }

void WindowShell::modeUndo() {
    if (controller_) controller_->hintUndo();
}

void WindowShell::projectUndo() {
    if (controller_) controller_->hintUndo();
}

bool WindowShell::applicationActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

bool WindowShell::mouseHeld() { return controller_ && controller_->mouseHeld(); }

bool WindowShell::gestureRunning() { return controller_ && controller_->state().gesture; }

// The browser's overlay belongs to the sound panel's views.
int WindowShell::browserKind() { return controller_ ? controller_->soundPanel().browser().kind : 0; }
bool WindowShell::browserForm() { return controller_ && controller_->soundPanel().form() != 0; }
void WindowShell::closeBrowser(bool keep) {
    if (controller_) controller_->soundPanel().closeBrowser(keep);
}
void WindowShell::endBrowserForm() {
    if (controller_) controller_->soundPanel().endForm();
}
bool WindowShell::searchSpace(QKeyEvent* event, OverlayPanel*) {
    if (!controller_ || !event) return false;
    app::RoutedEvent routed;
    routed.kind = app::EventKind::KeyDown;
    routed.keys = keyOf(*event);
    return controller_->searchSpaceKey(routed);
}

OverlayPanel* WindowShell::browserOverlay() {
    auto* views = controller_ ? dynamic_cast<SoundPanelViews*>(controller_->soundPanel().views()) : nullptr;
    return views ? views->overlay() : nullptr;
}
QWidget* WindowShell::soundButton() {
    return controller_ && controller_->soundPanel().views() ? controller_->soundPanel().views()->soundButton()
                                                            : nullptr;
}
QWidget* WindowShell::sampleButton() {
    return controller_ && controller_->soundPanel().views() ? controller_->soundPanel().views()->sampleButton()
                                                            : nullptr;
}

// The keyboard under the roll: a press on it keeps the browser open and plays.
QWidget* WindowShell::piano() { return controller_ ? controller_->roll().pianoView() : nullptr; }

}  // namespace kelvo::ui
