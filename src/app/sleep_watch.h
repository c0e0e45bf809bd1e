// Noticing that the machine slept: the boot clock runs on through a suspend, the monotonic clock
// does not, so a jump between the two is a sleep the app missed being told about.
#pragma once

namespace kelvo::app {

inline constexpr double kSleepJumpSeconds = 2.0;

class SleepWatch {
public:
    // Both clocks in seconds; true once for each sleep since the last call.
    bool woke(double boottime, double monotonic);

private:
    double offset_ = 0;
    bool started_ = false;
};

// CLOCK_BOOTTIME and CLOCK_MONOTONIC now.
double boottimeSeconds();
double monotonicSeconds();

}  // namespace kelvo::app
