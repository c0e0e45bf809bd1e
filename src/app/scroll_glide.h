// A scroll origin easing to its target over 0.16 s, stepped by the frames with the time of the
// clock they run on, so tests drive it without waiting. Free of Qt.
#pragma once

namespace kelvo::app {

inline constexpr double kGlideSeconds = 0.16;

// The ease-out curve (a cubic Bézier through (0, 0), (0, 0), (0.58, 1), (1, 1)) at a time 0..1.
double easeOut(double t);

class ScrollGlide {
public:
    // From where the view shows now to `to`; a glide already running is replaced.
    void start(double from, double to, double now);
    void stop() { running_ = false; }
    // The origin at `now`; the glide ends when its time is up, at its target exactly.
    double at(double now);
    bool running() const { return running_; }
    double target() const { return to_; }

private:
    double from_ = 0, to_ = 0, began_ = 0;
    bool running_ = false;
};

}  // namespace kelvo::app
