// TINE oscillator.
#include "engine/oscillators_tine.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp.h"
#include "engine/oscillator_lanes.h"

namespace kelvo {

namespace {

using dsp::Four;
using dsp::load4;
using dsp::store4;

// Partials near the band edge fade out instead of aliasing.
float edgeFade(float increment) { return std::clamp((0.46f - increment) / 0.08f, 0.0f, 1.0f); }
}  // namespace

float renderTine(TineState& state, const OscillatorInput& in, const float* sine, float* phases, float& side) {
    const float P = in.increment;
    const float e1 = in.engine[0], e2 = in.engine[1], e3 = in.engine[2], e4 = in.engine[3];
    const float Q = in.velocityBrightness, b = in.brightness;
    const float D = state.decay;
    if (!(osc::same(P, state.madeP) && osc::same(e2, state.madeE2) && osc::same(e4, state.madeE4))) {
        state.madeP = P;
        state.madeE2 = e2;
        state.madeE4 = e4;
        state.inc = {std::min(P, 0.48f), std::min(P * (2.0f + 0.76f * e2), 0.48f),
                     std::min(P * (4.03f + 1.1f * e4), 0.48f), std::min(P * 6.79f, 0.48f)};
        state.fadeM = edgeFade(state.inc[1]);
        state.fade1 = edgeFade(state.inc[2]);
        state.fade2 = edgeFade(state.inc[3]);
    }
    // The modulator's and the partials' sines in one read of the four phases (the carrier's phase
    // waits on the modulator: its lane goes unused).
    const Four phase = load4(phases);
    const Four sines = osc::sineOfPhase4(sine, phase);
    const float q = sines[1] * Q * D;
    const float carrier = osc::sineOfPhase(sine, phase[0] + 0.25f * b * (1.2f * e3 + 0.05f) * q);
    const float partials = (0.09f * e4 * sines[2] * state.fade1 + 0.06f * e4 * sines[3] * state.fade2) * Q * D;
    const float m = 0.74f * carrier + 0.25f * e1 * state.fadeM * q + partials;
    // TONE slows the decay of the metal: 9.5 per second at 0, 2.5 at 1.
    const double rate = in.rate > 0 ? in.rate : 48000.0;
    if (!(osc::same(e1, state.madeE1) && rate == state.madeRate)) {
        state.madeE1 = e1;
        state.madeRate = rate;
        state.decayStep = float(1.0 - ((1.0 - e1) * 7.0 + 2.5) / rate);
    }
    float next = D * state.decayStep;
    if (std::fabs(next) < 1e-20f || !(next > 0)) next = 0;
    state.decay = next;
    store4(phases, osc::advance4(phase, load4(state.inc.data())));
    side = 0;
    return m;
}

}  // namespace kelvo
