#include "app/frame_loop.h"

#include <cmath>

#include "app/perf_probe.h"

namespace kelvo::app {

void FrameLoop::frame(FrameHost& host, double now) {
    host.perfFrame();
    if (host.refreshPending()) host.refresh();
    else if (host.viewportPending()) host.refreshViewport();
    if (!host.windowShown()) return;

    const perf::Scope timed(perf::Section::Frame);
    ++frames_;
    // A timer stands in for the display link, which has no target time to offer.
    frameTime_ = 0;
    host.readTelemetry();
    host.updatePlayheads();
    host.pollScreenHover();
    const bool changed = host.presentScreen();
    host.pollTip();

    if (changed || host.active()) {
        wake();
        return;
    }
    const int before = quietFrames_;
    ++quietFrames_;
    if (before >= kQuietFramesBeforeSlow && !slow_) {
        slow_ = true;
        // Slowing starts from this frame's time, so the next deadline is one slow interval on.
        origin_ = now;
    }
}

void FrameLoop::wake() {
    quietFrames_ = 0;
    if (!slow_) return;
    slow_ = false;
    origin_ = -1;
}

double FrameLoop::nextDeadline(double now) {
    const double step = interval();
    if (origin_ < 0 || !std::isfinite(origin_)) origin_ = now;
    // A hair of slack: a deadline met to the last bit counts as met.
    double k = std::floor((now - origin_) / step + 1e-6) + 1;
    // A clock far behind or ahead of the origin (a sleep) starts counting afresh.
    if (k < 1 || k > 1e9) {
        origin_ = now;
        k = 1;
    }
    return origin_ + k * step;
}

}  // namespace kelvo::app
