/*
 * Moves a value from one position to another by clock time, with no timer of its own: start()
 * notes the ends and the time, and each at() call works out the position afresh.
 */
#include "app/scroll_glide.h"

#include <algorithm>
#include <cmath>

namespace kelvo::app {

double easeOut(double t) {
    // Written as a negation so that NaN gives 0 too.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    // x(s) = 3(1-s)s²·0.58 + s³ rises monotonically: find s for x = t by bisection, then y(s).
    constexpr double x1 = 0.0, x2 = 0.58;
    const auto bezier = [](double s, double a, double b) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    double lo = 0, hi = 1;
    // Forty halvings narrow s to about 1e-12.
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        if (bezier(mid, x1, x2) < t) lo = mid;
        else hi = mid;
    }
    return bezier((lo + hi) / 2, 0.0, 1.0);
}

void ScrollGlide::start(double from, double to, double now) {
    from_ = from;
    to_ = to;
    began_ = now;
    running_ = true;
}

double ScrollGlide::at(double now) {
    if (!running_) return to_;
    const double t = (now - began_) / kGlideSeconds;
    // From 0 to 100, 0.08 s in, t is 0.5 and the result about 68.5.
    if (t >= 1 || !std::isfinite(t)) {
        running_ = false;
        return to_;
    }
    return from_ + (to_ - from_) * easeOut(t);
}

}  // namespace kelvo::app
