// The screen's hover: pointing at a parameter's knob or value field anywhere in the window makes
// the screen show its picture, lingering half a second once the pointer leaves. Polled every
// display frame and followed on every mouse move, so the screen keeps up with the pointer.
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <cmath>

#include "app/controller_params.h"
#include "app/controller_sound_panel.h"
#include "app/kelvo_controller.h"
#include "app/note_fields.h"
#include "app/panel_pins.h"
#include "app/parameter_bridge.h"

namespace kelvo {
namespace {

// Sees every mouse move of the application, passes it on unchanged and lets the controller's
// hover follow at once; made once per process.
class HoverMonitor : public QObject {
public:
    explicit HoverMonitor(KelvoController* controller) : QObject(qApp), controller_(controller) {}
    void follow(KelvoController* controller) { controller_ = controller; }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove && controller_ && controller_->screenHoverAt(KelvoController::uptime()))
            controller_->presentScreen(false);
        return false;
    }

private:
    QPointer<KelvoController> controller_;
};

// The Draft knobs' value fields show no picture.
constexpr int kDraftFieldFirst = 3300, kDraftFieldLast = 3303;

}  // namespace

void KelvoController::pollScreenHover() {
    if (options_.backgroundQA) return;
    static HoverMonitor* monitor = nullptr;
    if (!monitor && qApp) {
        monitor = new HoverMonitor(this);
        qApp->installEventFilter(monitor);
    } else if (monitor) {
        monitor->follow(this);
    }
    screenHoverAt(uptime());
}

bool KelvoController::screenHoverAt(double t) {
    if (state_->gesture || QGuiApplication::mouseButtons() != Qt::NoButton) return false;
    const bool allowed = !state_->modeOpening;
    int code = -1;
    if (!options_.backgroundQA && window_ && window_->isActiveWindow()) {
        const QPoint at = QCursor::pos();
        code = parameterAtScreenPoint(at.x(), at.y());
    } else if (hover_.under == -1 && hover_.shown == -1) {
        return false;
    }
    const bool changed = hover_.hoverParameter(code, t, allowed);
    if (changed) wakeScreen();
    return changed;
}

int KelvoController::parameterAtScreenPoint(int x, int y) const {
    QWidget* main = window_;
    QWidget* under = QApplication::widgetAt(QPoint(x, y));
    if (!main || !under) return -1;
    // The main window, or a panel window of its own.
    QWidget* top = under->window();
    bool ours = false;
    for (QWidget* w = top; w && !ours; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) ours = w == main;
    if (!ours) return -1;
    const auto knobSlot = [this](const QWidget* w) {
        for (std::size_t k = 0; k < knobs_.size(); ++k)
            if (knobs_[k] == w) return int(k);
        if (app::SoundViews* views = panelLink_ ? panelLink_->views() : nullptr)
            for (int pin = 4; pin < panelLink_->pinCount(); ++pin)
                if (views->pinKnob(pin) == w) return app::pinKnobIndex(pin);
        return -1;
    };
    // The open parameter list's document: its parameter rows by where the pointer stands.
    app::ListViews* list = paramsLink_ && paramsLink_->open() ? paramsLink_->views() : nullptr;
    for (QWidget* w = under; w && w != top; w = w->parentWidget()) {
        if (const int slot = knobSlot(w); slot >= 0) return bridge_.parameterCode(slot);
        if (list && w == list->document()) {
            const app::ParameterList& model = list->model();
            const int row = model.rowAt(w->mapFromGlobal(QPoint(x, y)).y());
            if (row < 0 || row >= int(model.rows.size())) return -1;
            const app::ListRow& r = model.rows[std::size_t(row)];
            return r.kind == app::kParameterRow ? r.code : -1;
        }
        bool tagged = false;
        const int tag = w->property("tag").toInt(&tagged);
        if (!tagged) continue;
        if (tag >= kDraftFieldFirst && tag <= kDraftFieldLast) return -1;
        if (app::isKnobField(tag)) return bridge_.parameterCode(tag - 800);
    }
    return -1;
}

}  // namespace kelvo
