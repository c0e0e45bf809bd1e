// ANALOG oscillators.
#include "engine/oscillators_analog.h"

#include <algorithm>
#include <cmath>

namespace kelvo {

namespace {
float frac(float x) { return x - std::floor(x); }
}  // namespace

float analogShape(const float* sine, float a, float d, float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    const float sn = osc::sine(sine, a);
    const float waves[4] = {
        sn,
        1.0f - 4.0f * std::fabs(a - 0.5f),
        -(2.0f * a - 1.0f - osc::polyBlep(a, d)),
        (a < 0.5f ? 1.0f : -1.0f) + osc::polyBlep(a, d) - osc::polyBlep(frac(a - 0.5f), d),
    };
    const float x = 3.0f * c;
    const int i = std::min(int(std::floor(x)), 2);
    const float wave = waves[i] + (x - float(i)) * (waves[i + 1] - waves[i]);
    // High notes lose their edges toward the sine.
    return wave + std::clamp((d - 0.08f) / 0.3f, 0.0f, 1.0f) * (sn - wave);
}

float analogSyncRatio(float increment, float e2, float velocityBrightness) {
    const float room = increment > 0 ? std::max(0.4f / increment - 1.0f, 0.0f) : 7.0f * e2;
    float r = std::min(room, 7.0f * e2) + 1.0f;
    if (velocityBrightness < 1) r = velocityBrightness * (r - 1.0f) + 1.0f;
    return r;
}

float renderAnalog(const AnalogSettings& settings, const OscillatorInput& in, const float* sine, float* phases,
                   float& side) {
    const float P = in.increment;
    const float e1 = in.engine[0], e2 = in.engine[1], e3 = in.engine[2], e4 = in.engine[3];
    const float Q = in.velocityBrightness;
    const float detune = 1.0f + 0.012f * e3;
    const float lB = settings.levelB;
    const float sB = settings.shapeB < 0 ? 1.0f - e1 : settings.shapeB;
    const float phaseA = phases[0];
    float a = 0, dB = 0;
    if (settings.mode == AnalogMode::DUAL) {
        a = analogShape(sine, phaseA, P, e1);
        dB = std::min(detune * P * (0.5f + 2.5f * e2), 0.45f);
    } else {
        const float r = analogSyncRatio(P, e2, Q);
        const float slave = frac(r * phaseA);
        const float slaveIncrement = std::min(P * r, 0.45f);
        const float fr = frac(r);
        a = osc::sine(sine, slave) - 0.5f * osc::sine(sine, fr) * osc::polyBlep(phaseA, P);
        const float k = std::clamp(1.5f * e1, 0.0f, 1.0f);
        const float saw =
            (2.0f * slave - 1.0f - osc::polyBlep(slave, slaveIncrement) - fr * osc::polyBlep(phaseA, P)) * -0.8f;
        a += k * (saw - a);
        dB = std::min(detune * P, 0.45f);
    }
    const float b = lB > 0 ? analogShape(sine, phases[1], dB, sB) : 0.0f;
    const float m = (a + lB * b) * 0.42f;
    side = 0;
    if (e4 > 0) {
        const float j = std::min(4.0f * lB, 1.0f);
        float spread = j * 0.42f * (a - lB * b);
        if (j < 1) {
            // Oscillator A a little further on: DUAL's shape morph, SYNC's plain sine.
            const float ahead = settings.mode == AnalogMode::DUAL ? analogShape(sine, frac(phaseA + 0.17f), P, e1)
                                                                  : osc::sine(sine, phaseA + 0.17f);
            spread += (1.0f - j) * 0.32f * (ahead - a);
        }
        side = e4 * spread;
    }
    phases[0] = osc::advance(phaseA, P);
    phases[1] = osc::advance(phases[1], dB);
    return m;
}

}  // namespace kelvo
