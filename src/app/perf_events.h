// The events a performance run generates: pointer presses, drags, moves and a trackpad's wheel,
// handed straight to a view rather than through the window.
#pragma once

#include <QEvent>
#include <QPointF>

class QWidget;

namespace kelvo::app {

// `at` in the view's coordinates.
void sendPerfPointer(QWidget* view, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons);
// A precise wheel of one step of `pixels` (negative goes down the view's content) at `at`.
void sendPerfWheel(QWidget* view, QPointF at, double pixels);

}  // namespace kelvo::app
