#include "app/sleep_watch.h"

#include <time.h>

namespace kelvo::app {

namespace {

double seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

bool SleepWatch::woke(double boottime, double monotonic) {
    const double offset = boottime - monotonic;
    const bool jumped = started_ && offset - offset_ > kSleepJumpSeconds;
    // Kept on every call, so one sleep is seen once and slow drift never adds up to one.
    offset_ = offset;
    started_ = true;
    return jumped;
}

double boottimeSeconds() { return seconds(CLOCK_BOOTTIME); }

double monotonicSeconds() { return seconds(CLOCK_MONOTONIC); }

}  // namespace kelvo::app
