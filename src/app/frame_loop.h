// The display frame's decisions without a timer: the order of one frame's work, the quiet-frame
// count that slows the loop, and the deadlines the frame timer is re-armed at. The clock is
// passed in, so tests drive it.
#pragma once

#include <cstdint>

namespace kelvo::app {

// After this many quiet frames in a row, the next quiet one slows the loop.
inline constexpr int kQuietFramesBeforeSlow = 90;
inline constexpr double kAwakeFrameRate = 60;
inline constexpr double kSlowFrameRate = 30;

// What one frame asks of the app around it, in the frame's order.
class FrameHost {
public:
    virtual ~FrameHost() = default;
    virtual void perfFrame() {}
    virtual bool refreshPending() const { return false; }
    virtual bool viewportPending() const { return false; }
    virtual void refresh() {}
    virtual void refreshViewport() {}
    virtual bool windowShown() const { return true; }
    virtual void readTelemetry() {}
    virtual void updatePlayheads() {}
    virtual void pollScreenHover() {}
    // Presents one frame (force clear); true when the picture changed.
    virtual bool presentScreen() { return false; }
    virtual void pollTip() {}
    // Something moves without the picture changing: the transport, a gesture, a touch.
    virtual bool active() const { return false; }
};

class FrameLoop {
public:
    // One frame at `now` (seconds, monotonic).
    void frame(FrameHost& host, double now);
    // Any change brings the full rate back at once.
    void wake();

    bool slow() const { return slow_; }
    int quietFrames() const { return quietFrames_; }
    // The frame time the screen takes for this frame: 0 with a timer in place of a display link.
    double frameTime() const { return frameTime_; }
    // The next deadline after `now`: a whole multiple of the frame interval counted from the first
    // frame, so late frames do not drift the loop. Never `now` itself.
    double nextDeadline(double now);
    double interval() const { return 1.0 / (slow_ ? kSlowFrameRate : kAwakeFrameRate); }
    std::uint64_t frames() const { return frames_; }

private:
    int quietFrames_ = 0;
    bool slow_ = false;
    double frameTime_ = 0;
    double origin_ = -1;
    std::uint64_t frames_ = 0;
};

}  // namespace kelvo::app
