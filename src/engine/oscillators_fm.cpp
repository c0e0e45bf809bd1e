// FM oscillator.
#include "engine/oscillators_fm.h"

#include <algorithm>
#include <limits>

namespace kelvo {

float fmIndex(const OscillatorInput& in) {
    float index = in.brightness * (1.7f * in.engine[0] + 0.08f) * (0.65f * in.engine[2] + 0.35f);
    if (in.velocityBrightness < 1) index *= in.velocityBrightness;
    return index;
}

float renderFm(FmState& state, const OscillatorInput& in, const float* sine, float* phases, float& side) {
    const float P = in.increment;
    const float e2 = in.engine[1], e3 = in.engine[2], e4 = in.engine[3];
    const float Q = in.velocityBrightness, b = in.brightness;
    const float ratio = 4.0f * e2 + 1.0f;
    const float feedback = 0.5f * 0.32f * e4 * std::min(Q, 1.0f) * b * (state.y1 + state.y2);
    const float y = osc::sine(sine, phases[1] + feedback);
    state.y2 = state.y1;
    state.y1 = y;
    // The index limit keeps the carrier's sidebands below the band edge.
    const float limit =
        P > 0 ? std::max((0.42f / P - 1.0f) / ratio - 1.0f, 0.0f) / 1.51f : std::numeric_limits<float>::max();
    const float index = fmIndex(in);
    const float phaseC = phases[0];
    const float carrier = osc::sine(sine, phaseC + 0.24f * y * std::min(limit, index));
    const float m = 0.72f * carrier + 0.22f * e3 * (2.0f * phaseC - 1.0f - osc::polyBlep(phaseC, P));
    side = 0;
    phases[0] = osc::advance(phaseC, P);
    phases[1] = osc::advance(phases[1], std::min(P * ratio, 0.45f));
    return m;
}

}  // namespace kelvo
