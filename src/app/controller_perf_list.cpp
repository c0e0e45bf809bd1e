// The parameter list's performance scenarios in the window: the list opened over Track 3, then
// each driven frame drags its sixth row, types a search, scrolls it, wheels it or opens and closes
// it, through the list's own views and handlers; the deepest scroll seen goes into the report.
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "app/controller_params.h"
#include "app/perf_events.h"
#include "app/perf_list_steps.h"

namespace kelvo {

namespace {

constexpr int kSearchField = 2742;
constexpr int kFindRow = 5;   // "find" drags the sixth row
constexpr int kLinePart = 4;  // a row view's value line

QAbstractScrollArea* scrollViewOf(QWidget* document) {
    for (QWidget* w = document; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area;
    return nullptr;
}

}  // namespace

bool KelvoController::perfListScenario() const {
    const std::string& s = perf_.scenario;
    return s == "find" || s == "type" || s == "list" || s == "wheel" || s == "open";
}

void KelvoController::perfListBegin() {
    state_->track = 2;
    refresh();
    // "open" opens the list itself, a while into the run.
    if (perf_.scenario != "open") paramsLink_->openList();
}

void KelvoController::perfListReopen() {
    if (!paramsLink_->open()) return;
    paramsLink_->closeList(false);
    paramsLink_->openList();
}

QWidget* KelvoController::perfListRow() const {
    app::ListViews* views = paramsLink_->views();
    return views && views->poolSize() > kFindRow ? views->rowView(kFindRow) : nullptr;
}

void KelvoController::perfListFrame(std::uint64_t n, double elapsed) {
    ParamsLink& list = *paramsLink_;
    app::ListViews* views = list.views();
    if (!views) return;
    if (list.open()) perf_.listScrolledMax = std::max(perf_.listScrolledMax, views->scrollOffset());
    const std::string& scenario = perf_.scenario;
    if (scenario == "find") {
        QWidget* row = perfListRow();
        if (!row) return;
        const app::PerfListDrag step = app::perfFindStep(n, perf_.dragging);
        if (step.kind == 1) {
            const app::shell::Rect line = kit_.listRowPart(row, kLinePart);
            const QPointF centre(line.x + line.width / 2, line.y + line.height / 2);
            const QPointF inWindow = row->mapTo(row->window(), centre);
            perf_.dragX = inWindow.x();
            perf_.dragY = inWindow.y();
            perf_.dragging = true;
            app::sendPerfPointer(row, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
        } else if (step.kind == 2 || step.kind == 3) {
            const QPointF at = row->mapFrom(row->window(), QPointF(perf_.dragX + step.dx, perf_.dragY));
            if (step.kind == 2) {
                app::sendPerfPointer(row, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            } else {
                perf_.dragging = false;
                app::sendPerfPointer(row, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
            }
        }
    } else if (scenario == "type") {
        bool due = false;
        const std::string text = app::perfSearchText(n, due);
        if (!due) return;
        if (!list.open()) list.openList();
        // The field's own change runs the search, as typing does.
        if (auto* field = qobject_cast<QLineEdit*>(controlWidget(kSearchField)))
            if (field->text().toStdString() != text) field->setText(QString::fromStdString(text));
    } else if (scenario == "list") {
        QAbstractScrollArea* scroll = scrollViewOf(views->document());
        if (!list.open() || !scroll || !views->document()) return;
        const double room = std::max(double(views->document()->height() - scroll->viewport()->height()), 0.0);
        const double at = app::perfListScroll(n, room);
        if (at >= 0) scroll->verticalScrollBar()->setValue(int(std::lround(at)));
    } else if (scenario == "wheel") {
        QAbstractScrollArea* scroll = scrollViewOf(views->document());
        const double pixels = app::perfListWheel(n);
        if (!list.open() || !scroll || pixels == 0) return;
        QWidget* port = scroll->viewport();
        app::sendPerfWheel(port, QPointF(port->width() / 2.0, port->height() / 2.0), pixels);
    } else if (scenario == "open") {
        if (!app::perfListToggles(n, elapsed, perf_.warmUp, perfListCycle_)) return;
        if (list.open()) list.closeList(true);
        else list.openList();
    }
}

}  // namespace kelvo
