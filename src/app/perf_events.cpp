/*
 * Builds synthetic mouse and wheel events in a view's own coordinates and delivers them
 * synchronously, so the view's handlers have run before the call returns. A null view is ignored.
 */
#include "app/perf_events.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

namespace kelvo::app {

void sendPerfPointer(QWidget* view, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    if (!view) return;
    const QPointF inWindow = view->mapTo(view->window(), at);
    QMouseEvent event(type, at, inWindow, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}

void sendPerfWheel(QWidget* view, QPointF at, double pixels) {
    if (!view) return;
    // Wheel deltas are integers: -9 stays -9, while 0.4 rounds to 0 and the event is still sent
    // with no movement.
    const int delta = int(std::lround(pixels));
    // A trackpad gives pixels and an angle alike; the scroll views read the angle.
    QWheelEvent event(at, view->mapToGlobal(at), QPoint(0, delta), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false, Qt::MouseEventSynthesizedByApplication);
    QCoreApplication::sendEvent(view, &event);
}

}  // namespace kelvo::app
