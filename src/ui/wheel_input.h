// A wheel event as the top area's scroll gesture reads it: the board and the track list scroll
// with the same deltas, phases and axis lock.
#pragma once

#include <QWheelEvent>

#include "app/roll_motion.h"

namespace kelvo::ui {

inline app::ScrollInput topScrollInput(const QWheelEvent& event) {
    // Precise deltas come as pixels; a wheel's notches as eighths of a degree, 120 to a line.
    const QPointF pixels = event.pixelDelta(), lines = QPointF(event.angleDelta()) / 120.0;
    app::ScrollInput in;
    in.precise = !pixels.isNull();
    in.dx = in.precise ? pixels.x() : lines.x();
    in.dy = in.precise ? pixels.y() : lines.y();
    const Qt::ScrollPhase phase = event.phase();
    in.began = phase == Qt::ScrollBegin;
    in.momentum = phase == Qt::ScrollMomentum;
    in.ended = phase == Qt::ScrollEnd;
    // Shift turns a vertical wheel sideways.
    in.columns = event.modifiers() & Qt::ShiftModifier;
    return in;
}

}  // namespace kelvo::ui
