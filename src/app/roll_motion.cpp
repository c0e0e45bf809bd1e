/*
 * Turns scroll and pinch events into a fractional view position, then glides it onto whole steps
 * and rows. ScrollGesture reduces raw events to row and column amounts; RollMotion applies them to
 * its spans, and publish writes rounded values to the editor state. While a motion runs, the spans
 * are the source of truth; when idle, they are reloaded from the editor before the next input. A
 * frame driver runs from the first movement until nothing is active, waiting or gliding, and frame
 * advances the wait and the glide.
 */
#include "app/roll_motion.h"

#include <algorithm>
#include <cmath>

#include "app/roll_geometry.h"

namespace kelvo::app {

namespace {

constexpr double kDeltaLimit = 4096;
constexpr double kLockDistance = 6;
// This delay and the glide below are in seconds.
constexpr double kSettleDelay = 0.08;
constexpr double kGlide = 0.14;

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
// NaN and infinity both become 0 here, not the limit.
double clampDelta(double v) { return std::clamp(finiteOr(v, 0), -kDeltaLimit, kDeltaLimit); }
double roundAway(double v) { return std::round(v); }  // std::round rounds halves away from zero
bool whole(double v) { return std::fabs(v - std::round(v)) <= 1e-9; }

}  // namespace

// ScrollGesture

void ScrollGesture::apply(ScrollStep& out, double dx, double dy, double columnWidth, double rowHeight) const {
    const double v = sourceX_ ? dx : dy;
    if (axis_ == 1) out.rows = std::clamp(v / std::max(rowHeight, 1.0), -8.0, 8.0);
    else if (axis_ == 2) out.columns = std::clamp(-v / std::max(columnWidth, 1.0), -8.0, 8.0);
}

void ScrollGesture::accumulate(ScrollStep& out, const ScrollInput& input, double dx, double dy, double columnWidth,
                               double rowHeight) {
    const auto gather = [](double& pending, double d) {
        if (d == 0) return;
        if ((pending > 0 && d < 0) || (pending < 0 && d > 0)) pending = 0;  // a reversal starts again
        pending = std::clamp(pending + d, -kDeltaLimit, kDeltaLimit);
    };
    gather(pendingX_, dx);
    gather(pendingY_, dy);
    // Below 6 on both axes the movement is held back, not lost: the full pending amount is applied
    // once the axis locks. After deltas (2, 3) and (1, 4) the sums are 3 and 7, so rows lock and
    // receive 7.
    if (std::fabs(pendingX_) < kLockDistance && std::fabs(pendingY_) < kLockDistance) return;
    sourceX_ = std::fabs(pendingX_) > std::fabs(pendingY_);
    // The source and the target axis are separate: with columns requested, a vertical movement
    // scrolls steps. A tie counts as vertical.
    axis_ = sourceX_ || input.columns ? 2 : 1;
    const double amount = sourceX_ ? pendingX_ : pendingY_;
    pendingX_ = pendingY_ = 0;
    apply(out, sourceX_ ? amount : 0, sourceX_ ? 0 : amount, columnWidth, rowHeight);
}

ScrollStep ScrollGesture::step(const ScrollInput& input, double columnWidth, double rowHeight) {
    columnWidth = finiteOr(columnWidth, 1);
    rowHeight = finiteOr(rowHeight, 1);
    ScrollStep out;
    const double dx = clampDelta(input.dx), dy = clampDelta(input.dy);
    if (!input.precise) {
        // A wheel event has no phases, so any trackpad gesture in progress is dropped.
        clear();
        out.wheel = true;
        if (dx == 0 && dy == 0) return out;
        const bool horizontal = std::fabs(dx) > std::fabs(dy);
        const double d = horizontal ? dx : dy;
        // Each notch moves a whole number of lines from 1 to 4: a delta of 0.3 gives 1, and 7.5
        // gives 4.
        const double m = std::clamp(roundAway(std::fabs(d)), 1.0, 4.0);
        if (horizontal || input.columns) out.columns = d > 0 ? -m : m;
        else out.rows = d > 0 ? m : -m;
        return out;
    }
    if (input.momentum) {
        // Momentum continues the axis locked by the touch; without a lock it moves nothing, and
        // its end is reported only if the touch had ended.
        if (axis_ != 0 && !momentumDone_) {
            inMomentum_ = true;
            apply(out, dx, dy, columnWidth, rowHeight);
        } else if (input.ended) {
            momentumDone_ = true;
            out.momentumEnded = axis_ != 0 ? true : touchEnded_;
            return out;
        } else {
            return out;
        }
    } else {
        // A new touch starts without the old lock. After the touch ends, an event without movement
        // keeps the lock, because momentum may still follow and needs it.
        if (input.began || inMomentum_ || (touchEnded_ && (dx != 0 || dy != 0))) clear();
        if (axis_ != 0) apply(out, dx, dy, columnWidth, rowHeight);
        else accumulate(out, input, dx, dy, columnWidth, rowHeight);
    }
    if (input.ended) {
        if (input.momentum) {
            momentumDone_ = true;
            out.momentumEnded = true;
        } else {
            touchEnded_ = true;
            out.touchEnded = true;
        }
    }
    return out;
}

// RollMotion

MotionLimits RollMotion::limits() {
    MotionLimits l;
    l.rollSteps = std::max(roll_.state().rollSteps(), 1);
    // Folded rolls and drum tracks do not scroll or zoom by rows.
    l.rows = !roll_.drums() && !roll_.editing().folded;
    return l;
}

void RollMotion::startView() {
    // Reloading during a motion would replace the fractional position with the rounded published
    // one.
    if (running()) return;
    motion.x = {double(roll_.state().viewStart), double(roll_.owner().services().viewCount())};
    motion.y = {double(roll_.editing().pitchLow), double(roll_.editing().pitchCount)};
    motion.from_x = motion.to_x = motion.x;
    motion.from_y = motion.to_y = motion.y;
}

void RollMotion::scrollInput(const ScrollInput& input) {
    roll_.geometry();
    const MotionLimits l = limits();
    ScrollStep s = gesture.step(input, roll_.cellWidth, roll_.rowHeight);
    if (!l.rows) s.rows = 0;
    // During another gesture the view must not move, but the phase ends still pass through so that
    // a running motion can settle.
    if (roll_.gestureKind != 0) s = ScrollStep{0, 0, false, s.touchEnded, s.momentumEnded};
    const bool scrolls = s.rows != 0 || s.columns != 0;
    if (scrolls) roll_.editing().followPlayback = false;
    startView();
    ViewMotion& m = motion;
    if (!s.wheel) {
        if (scrolls) {
            m.easing = m.pending = -1;
            m.active = true;
            m.x.offset = std::clamp(m.x.offset + s.columns, 0.0, std::max(l.rollSteps - m.x.size, 0.0));
            if (l.rows) m.y.offset = std::clamp(m.y.offset + s.rows, 0.0, std::max(128 - m.y.size, 0.0));
        }
        if (s.touchEnded) {
            m.active = false;
            // Waits before settling, because momentum may follow. A momentum event that moves the
            // view clears this wait above.
            m.pending = kSettleDelay;
        }
        if (s.momentumEnded) settle();
    } else if (scrolls) {
        // A notch during a glide adds to the glide's target, not to the position reached so far.
        // Two quick single notches from 8 therefore aim at 10, while the new glide starts from
        // where the view is now.
        const Span bx = m.easing >= 0 ? m.to_x : m.x, by = m.easing >= 0 ? m.to_y : m.y;
        m.from_x = m.x, m.from_y = m.y;
        m.to_x = {std::clamp(std::round(bx.offset) + std::trunc(s.columns), 0.0, std::max(l.rollSteps - bx.size, 0.0)),
                  bx.size};
        m.to_y = l.rows
                     ? Span{std::clamp(std::round(by.offset) + std::trunc(s.rows), 0.0, std::max(128 - by.size, 0.0)),
                            by.size}
                     : by;
        m.easing = 0;
        // At an edge the clamped target can equal the current view, and no glide is needed.
        if (m.to_x == m.x && m.to_y == m.y) {
            m.easing = -1;
            m.zoomedX = m.zoomedY = false;
        }
    }
    publish();
    runMotion();
    if (refreshSoon) refreshSoon();
}

void RollMotion::armSettle() {
    if (!running()) return;
    motion.active = false;
    // Each further call restarts the wait, so the view settles after the last event.
    motion.pending = kSettleDelay;
    runMotion();
}

void RollMotion::pinchBy(double g, shell::Point at, bool rows, bool end) {
    roll_.geometry();
    const MotionLimits l = limits();
    startView();
    ViewMotion& m = motion;
    if (g != 0 && std::isfinite(g) && roll_.gestureKind == 0) {
        // The anchor is the pointer's fraction of the view, measured from the bottom for rows
        // because the lowest pitch is there, and from the left for steps.
        const double anchor = rows ? (roll_.noteBottom - at.y) / std::max(roll_.noteBottom - roll_.top, 1.0)
                                   : (at.x - roll_.left) / std::max(roll_.width() - roll_.left, 1.0);
        const double a = std::clamp(finiteOr(anchor, 0.5), 0.0, 1.0);
        m.easing = -1;
        m.active = true;
        const double grow = 1 + g;
        // One event scales the span by 0.2 to 5. The first test also catches a zero or negative
        // grow before the division.
        const double factor = grow < 0.2 ? 5 : 1 / std::min(grow, 5.0);
        if (!rows) {
            const double roll = l.rollSteps;
            const double old = m.x.size;
            const double width = std::clamp(finiteOr(factor * old, old), std::min(roll, 4.0), std::max(roll, 4.0));
            // Keeps the step under the pointer still. At offset 8 and width 16 with the anchor at
            // 0.5, halving the width gives 8 + 8 - 4 = 12, so step 16 stays in the middle.
            m.x.offset = std::clamp(m.x.offset + a * old - a * width, 0.0, std::max(roll - width, 0.0));
            m.x.size = width;
            m.zoomedX = true;
            m.anchorX = a;
        } else if (l.rows) {
            const double old = m.y.size;
            const double height = std::clamp(factor * old, double(l.fewestRows), 128.0);
            m.y.offset = std::clamp(m.y.offset + a * old - a * height, 0.0, std::max(128 - height, 0.0));
            m.y.size = height;
            m.zoomedY = true;
            m.anchorY = a;
        }
        roll_.editing().followPlayback = false;
    }
    if (end) settle();
    publish();
    runMotion();
    if (refreshSoon) refreshSoon();
}

Span RollMotion::settledX(const MotionLimits& l) const {
    const ViewMotion& m = motion;
    const double roll = l.rollSteps;
    Span t = m.x;
    // A plain scroll keeps its width, even one that is not a multiple of 4. After a zoom the width
    // goes to the nearest multiple: 10.6 becomes 12, and a roll of 30 allows at most 28.
    if (m.zoomedX || !whole(m.x.size)) {
        double width;
        if (roll <= 4) {
            width = roll;
        } else {
            const double most = std::floor(roll / 4) * 4;
            width = std::clamp(std::round(m.x.size / 4) * 4, 4.0, most);
        }
        width = std::clamp(width, std::min(roll, 4.0), roll);
        const double a = std::clamp(finiteOr(m.anchorX, 0.5), 0.0, 1.0);
        t.offset = m.x.offset + a * m.x.size - a * width;
        t.size = width;
    }
    t.offset = std::clamp(std::round(t.offset), 0.0, std::max(roll - t.size, 0.0));
    return t;
}

Span RollMotion::settledY(const MotionLimits& l) const {
    const ViewMotion& m = motion;
    // Without row scrolling the target equals the current span, so the vertical axis adds no
    // glide.
    if (!l.rows) return m.y;
    Span t = m.y;
    if (m.zoomedY || !whole(m.y.size)) {
        const double height = std::clamp(std::round(m.y.size), double(l.fewestRows), 128.0);
        const double a = std::clamp(finiteOr(m.anchorY, 0.5), 0.0, 1.0);
        t.offset = std::clamp(m.y.offset + a * m.y.size - a * height, 0.0, std::max(128 - height, 0.0));
        t.size = height;
    }
    t.offset = std::clamp(std::round(t.offset), 0.0, std::max(128 - t.size, 0.0));
    return t;
}

void RollMotion::settle() {
    const MotionLimits l = limits();
    ViewMotion& m = motion;
    m.active = false;
    m.pending = -1;
    m.from_x = m.x, m.from_y = m.y;
    m.to_x = settledX(l);
    m.to_y = settledY(l);
    // The zoom flags stay set during the glide, because publish reads them, and are cleared when
    // it lands.
    m.easing = 0;
    if (m.to_x == m.x && m.to_y == m.y) {
        m.easing = -1;
        m.zoomedX = m.zoomedY = false;
    }
}

void RollMotion::frame(double now) {
    ViewMotion& m = motion;
    // A late frame advances at most 0.1 seconds, and a clock that steps back advances nothing.
    const double dt = std::clamp(finiteOr(now - clock, 0), 0.0, 0.1);
    clock = now;
    if (m.pending >= 0) {
        m.pending -= dt;
        if (m.pending < 0) settle();
    } else if (m.easing >= 0) {
        m.easing += dt;
        const double t = std::min(m.easing / kGlide, 1.0);
        // Eases out: halfway through the time, 1 - 0.125 = 0.875 of the distance is covered.
        const double e = 1 - (1 - t) * (1 - t) * (1 - t);
        const auto mix = [e](const Span& a, const Span& b) {
            return Span{a.offset + (b.offset - a.offset) * e, a.size + (b.size - a.size) * e};
        };
        m.x = mix(m.from_x, m.to_x);
        m.y = mix(m.from_y, m.to_y);
        if (t >= 1) {
            // Copies the exact target, so no rounding error from the mix remains in the span.
            m.x = m.to_x, m.y = m.to_y;
            m.easing = -1;
            m.zoomedX = m.zoomedY = false;
        }
    }
    publish();
    if (!running()) runMotion();
    if (refreshSoon) refreshSoon();
}

void RollMotion::publish() {
    ControllerState& s = roll_.state();
    NoteEditing& e = roll_.editing();
    const MotionLimits l = limits();
    const ViewMotion& m = motion;
    if (m.zoomedX) {
        s.rollFollowsLoop = false;
        // Publishes the width the view would settle to, so the step count changes in settled sizes
        // during a pinch. A width covering the whole roll is stored as 0.
        const double width = settledX(l).size;
        e.viewSteps = width >= l.rollSteps - 1e-9 ? 0 : std::clamp(int(std::round(width)), 1, l.rollSteps);
    }
    s.viewStart = roll_.owner().services().clampViewStart(int(std::round(m.x.offset)));
    if (!l.rows) return;
    if (m.zoomedY) e.pitchCount = std::clamp(int(std::round(m.y.size)), l.fewestRows, 128);
    // The count must be final before pitchLow, whose upper bound depends on it: 24 rows allow at
    // most 104.
    e.pitchCount = std::clamp(e.pitchCount, 1, 128);
    e.pitchLow = std::clamp(int(std::round(m.y.offset)), 0, 128 - e.pitchCount);
}

void RollMotion::runMotion() {
    // Calls drive only when the running state changes, so repeated calls are harmless. Resetting
    // the clock keeps idle time out of the first frame.
    if (running() && !driving) {
        clock = uptime ? uptime() : 0;
        driving = true;
        if (drive) drive(true);
    } else if (!running() && driving) {
        driving = false;
        if (drive) drive(false);
    }
}

void RollMotion::resetScroll() {
    // Dropping the axis lock also makes any remaining momentum events move nothing. The motion
    // stops where it is without publishing, and the next input reloads the view from the editor.
    gesture.clear();
    ViewMotion& m = motion;
    m.from_x = m.to_x = m.x;
    m.from_y = m.to_y = m.y;
    m.easing = m.pending = -1;
    m.active = m.zoomedX = m.zoomedY = false;
    runMotion();
}

}  // namespace kelvo::app
