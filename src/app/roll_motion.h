// How the piano roll's view moves: trackpad scrolling with an axis lock and momentum, line-wheel
// steps, pinch zoom of columns or rows, and the short eased glide that lands the view on whole
// Steps and rows. Plain C++; the Qt view feeds events in and drives frames while it runs.
#pragma once

#include <functional>

#include "app/hint_geometry.h"

namespace kelvo::app {

class RollGeometry;

// A view range: first Step or lowest pitch shown, and Steps or rows shown, both fractional.
struct Span {
    double offset = 0, size = 16;
    bool operator==(const Span&) const = default;
};

struct ViewMotion {
    Span x, y, from_x, to_x, from_y, to_y;
    double easing = -1;   // seconds into the glide; -1 none
    double pending = -1;  // seconds before the view settles; -1 none
    double anchorX = 0.5, anchorY = 0.5;
    bool active = false;  // a scroll or pinch moves the view directly
    bool zoomedX = false, zoomedY = false;
    bool running() const { return easing >= 0 || pending >= 0 || active; }
};

// One scroll event as the step reads it.
struct ScrollInput {
    double dx = 0, dy = 0;
    bool precise = false;   // a trackpad-like device
    bool began = false;     // the touch phase began
    bool ended = false;     // the touch or momentum phase ended or was cancelled
    bool momentum = false;  // a momentum phase is present
    bool columns = false;   // Alt held: scroll the Steps
};

struct ScrollStep {
    double rows = 0, columns = 0;
    bool wheel = false, touchEnded = false, momentumEnded = false;
};

// Raw scroll events into row and column steps, locking the first axis that gathers 6 points.
class ScrollGesture {
public:
    ScrollStep step(const ScrollInput& input, double columnWidth, double rowHeight);
    void clear() { *this = ScrollGesture(); }
    int axis() const { return axis_; }

private:
    void apply(ScrollStep& out, double dx, double dy, double columnWidth, double rowHeight) const;
    void accumulate(ScrollStep& out, const ScrollInput& input, double dx, double dy, double columnWidth,
                    double rowHeight);

    int axis_ = 0;  // 0 none yet, 1 rows, 2 columns
    bool sourceX_ = false;
    bool touchEnded_ = false, inMomentum_ = false, momentumDone_ = false;
    double pendingX_ = 0, pendingY_ = 0;
};

struct MotionLimits {
    int rollSteps = 16;
    int fewestRows = 5;
    bool rows = true;  // rows scroll and zoom (not on a Drums Track or in a folded roll)
};

class RollMotion {
public:
    explicit RollMotion(RollGeometry& roll) : roll_(roll) {}

    MotionLimits limits();
    void scrollInput(const ScrollInput& input);
    // A precise event from a device that reports no phases: the view settles shortly.
    void armSettle();
    void pinchBy(double magnification, shell::Point at, bool rows, bool end);
    void settle();
    // One glide frame at `now` seconds of the monotonic clock.
    void frame(double now);
    void publish();
    void resetScroll();
    bool running() const { return motion.running(); }

    ViewMotion motion;
    ScrollGesture gesture;
    double clock = 0;
    bool driving = false;  // the frame driver exists
    // Starts (true) or stops (false) the frame driver; asks for a viewport refresh at the next tick.
    std::function<void(bool)> drive;
    std::function<void()> refreshSoon;
    std::function<double()> uptime;

private:
    // The settled horizontal and vertical targets, without changing the motion.
    Span settledX(const MotionLimits& limits) const;
    Span settledY(const MotionLimits& limits) const;
    void startView();
    void runMotion();

    RollGeometry& roll_;
};

}  // namespace kelvo::app
