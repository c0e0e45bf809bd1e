/*
 * Measures how long the loop works between two waits and reports each stretch through two
 * callbacks. The dispatcher's signals and an application-wide event filter feed one open/closed
 * flag, so a stretch is reported once however many events it holds.
 */
#include "app/perf_slices.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <utility>

namespace kelvo::app {

PerfSlices::PerfSlices(QObject* parent, std::function<void()> opened, std::function<void(double ms)> closed)
    : QObject(parent), opened_(std::move(opened)), closed_(std::move(closed)) {
    if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(QThread::currentThread())) {
        awake_ = connect(loop, &QAbstractEventDispatcher::awake, this, [this] { open(); });
        asleep_ = connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] { close(); });
    }
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

PerfSlices::~PerfSlices() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    disconnect(awake_);
    disconnect(asleep_);
}

bool PerfSlices::eventFilter(QObject* watched, QEvent* event) {
    // Only the main thread's deliveries: an application filter also sees other threads' events.
    if (!open_ && QThread::currentThread() == thread()) open();
    // The base filter returns false, so the event goes on to its receiver; this one just watches.
    return QObject::eventFilter(watched, event);
}

void PerfSlices::open() {
    // Whichever trigger comes second finds the slice open and leaves its start time alone.
    if (open_) return;
    open_ = true;
    start_ = perf::Clock::now();
    if (opened_) opened_();
}

void PerfSlices::close() {
    if (!open_) return;
    // Cleared before the callback, so an event delivered from within `closed_` starts a new slice.
    open_ = false;
    const double ms = perf::msBetween(start_, perf::Clock::now());
    if (closed_) closed_(ms);
}

}  // namespace kelvo::app
