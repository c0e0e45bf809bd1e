// The rounded rectangle outline of the screen's boxes and pills.
#include "display/core/rounded_rect.h"

#include <algorithm>
#include <cmath>

namespace kelvo::display {

int roundedRect(float* points, float left, float top, float right, float bottom, float radius) {
    float r = std::min({radius, (right - left) / 2, (bottom - top) / 2});
    if (!(r > 0)) r = 0;
    // Corner centres in drawing order, each swept from its start angle by a quarter turn.
    const float cx[4] = {right - r, right - r, left + r, left + r};
    const float cy[4] = {top + r, bottom - r, bottom - r, top + r};
    constexpr double kStep = 3.14159265358979323846 / 12;  // 15 degrees
    int n = 0;
    for (int corner = 0; corner < 4; ++corner) {
        const double start = -3.14159265358979323846 / 2 + corner * (3.14159265358979323846 / 2);
        for (int i = 0; i < 7; ++i) {
            const double a = start + i * kStep;
            points[2 * n] = cx[corner] + r * static_cast<float>(std::cos(a));
            points[2 * n + 1] = cy[corner] + r * static_cast<float>(std::sin(a));
            ++n;
        }
    }
    return n;
}

}  // namespace kelvo::display
