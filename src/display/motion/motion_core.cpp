// The exactly stepped damped spring and the smoothing rule of the screen's motion.
#include "display/motion/motion_core.h"

namespace kelvo::display {
namespace {

// Steps springs and smoothers with closed-form solutions, so one long step and several short ones
// reach nearly the same state. The costly exp, sin and cos depend only on dt, period and damping.
// They are computed once into a coefficient set that holds no spring state, and that set can then
// advance many springs. Position and velocity live in the caller's Spring and carry over when the
// target changes.
constexpr float kTwoPi = 6.2831855f;

}  // namespace

SpringCoefficients springCoefficients(float dt, float period, float damping) {
    SpringCoefficients c;
    c.dt = dt;
    if (!std::isfinite(period)) period = 0.3f;
    if (period < 0.02f) period = 0.02f;
    if (!std::isfinite(damping)) damping = 1;
    damping = damping < 0.2f ? 0.2f : (damping > 4 ? 4.0f : damping);
    c.omega = kTwoPi / period;
    c.zeta = damping;
    // The negated test also catches NaN. The early return leaves the default decay and sine terms,
    // which is fine because springStep checks dt before it uses them.
    if (!(dt > 0) || !std::isfinite(dt)) return c;
    c.underdamped = damping < 1;
    if (c.underdamped) {
        c.omegaD = c.omega * std::sqrt(1 - damping * damping);
        c.decay = std::exp(-damping * c.omega * dt);
        c.cosine = std::cos(c.omegaD * dt);
        c.sine = std::sin(c.omegaD * dt);
    } else {
        // Only omega enters here, which is why damping 1 and damping 4 move alike.
        c.decay = std::exp(-c.omega * dt);
    }
    return c;
}

void springStep(Spring& s, float target, const SpringCoefficients& c) {
    if (!std::isfinite(target)) target = std::isfinite(s.value) ? s.value : 0.0f;
    const float dt = c.dt;
    if (!std::isfinite(s.value) || !std::isfinite(s.velocity) || !std::isfinite(dt) || dt >= 1) {
        s.value = target;
        s.velocity = 0;
        return;
    }
    if (dt <= 0) return;
    const float x = s.value - target;
    const float v = s.velocity;
    const float w = c.omega;
    float nx, nv;
    if (c.underdamped) {
        const float zw = c.zeta * w;
        const float b = (zw * x + v) / c.omegaD;
        nx = c.decay * (x * c.cosine + b * c.sine);
        nv = c.decay * (v * c.cosine - (c.omegaD * x + zw * b) * c.sine);
    } else {
        nx = c.decay * (x + dt * (w * x + v));
        nv = c.decay * (v - dt * w * (w * x + v));
    }
    s.value = target + nx;
    s.velocity = nv;
    // Both limits must hold: a spring crossing its target at speed has a tiny offset but must keep
    // moving.
    if ((std::fabs(nx) < 0.0001f && std::fabs(nv) < 0.001f) || !std::isfinite(s.value) || !std::isfinite(s.velocity)) {
        s.value = target;
        s.velocity = 0;
    }
}

void springStep(Spring& spring, float target, float dt, float period, float damping) {
    springStep(spring, target, springCoefficients(dt, period, damping));
}

float smoothToward(float value, float target, float dt, float rise, float fall, bool reset, float snap) {
    if (reset) return target;
    if (!(dt > 0)) return value;
    if (!std::isfinite(value)) return target;
    const float tau = target > value ? rise : fall;
    // With dt equal to tau the step covers about 63% of the gap.
    const float next = value + (target - value) * (1 - std::exp(-dt / tau));
    return std::fabs(next - target) < snap ? target : next;
}

}  // namespace kelvo::display
