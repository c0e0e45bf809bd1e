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
    virtual void perfFrame() = 0;
    virtual bool refreshPending() const = 0;
    virtual bool viewportPending() const = 0;
    virtual void refresh() = 0;
    virtual void refreshViewport() = 0;
    virtual bool windowShown() const = 0;
    virtual void readTelemetry() = 0;
    virtual void updatePlayheads() = 0;
    virtual void pollScreenHover() = 0;
    // Presents one frame (force clear); true when the picture changed.
    virtual bool presentScreen() = 0;
    virtual void pollTip() = 0;
    // Something moves without the picture changing: the transport, a gesture, a touch.
    virtual bool active() const = 0;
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
