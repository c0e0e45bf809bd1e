// The master's look-ahead peak limiter.
#include "engine/limiter.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp.h"

namespace kelvo::dsp {

void Limiter::prepare(double rate) {
    const float r = coreRate(rate);
    lookAhead = std::clamp(static_cast<std::int32_t>(std::floor(0.0015 * r)), 8, kRing - 1);
    release = std::exp(-1.0f / (0.08f * r));
    left.fill(0);
    right.fill(0);
    peak.fill(0);
    writeIndex = 0;
    gain = 1;
    heldMax = 0;
    heldAge = 0;
}

void limiterFrame(Limiter& lim, float& left, float& right, float ceiling) {
    // A non-finite sample would stick in the held maximum for the whole window.
    left = sample(left);
    right = sample(right);
    ceiling = bounded(ceiling, 1e-6f, 1000.0f);
    const int i = lim.writeIndex;
    const float p = std::max(std::fabs(left), std::fabs(right));
    lim.left[i] = left;
    lim.right[i] = right;
    lim.peak[i] = p;

    if (p >= lim.heldMax) {
        lim.heldMax = p;
        lim.heldAge = 0;
    } else if (++lim.heldAge >= lim.lookAhead) {
        lim.heldMax = -1;
        for (int age = 0; age < lim.lookAhead; ++age) {
            const float v = lim.peak[(i - age + Limiter::kRing) % Limiter::kRing];
            if (v > lim.heldMax) {
                lim.heldMax = v;
                lim.heldAge = age;
            }
        }
    }

    const float target = lim.heldMax > ceiling ? ceiling / lim.heldMax : 1.0f;
    if (target < lim.gain) lim.gain = target;
    else lim.gain = lim.gain * lim.release + target * (1.0f - lim.release);

    const int out = (i - lim.lookAhead + 1 + Limiter::kRing) % Limiter::kRing;
    left = std::clamp(lim.left[out] * lim.gain, -ceiling, ceiling);
    right = std::clamp(lim.right[out] * lim.gain, -ceiling, ceiling);
    lim.writeIndex = (i + 1) % Limiter::kRing;
}

}  // namespace kelvo::dsp
