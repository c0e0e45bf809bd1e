// TINE oscillator.
#include "engine/oscillators_tine.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "engine/dsp.h"
#include "engine/oscillator_lanes.h"

namespace kelvo {

namespace {

using dsp::Four;
using dsp::FourInts;
using dsp::load4;
using dsp::store4;

// Partials near the band edge fade out instead of aliasing.
float edgeFade(float increment) { return std::clamp((0.46f - increment) / 0.08f, 0.0f, 1.0f); }

// osc::same for all four lanes at once: each equal to the bit and none NaN.
bool sameLanes(Four a, Four b) {
    const FourInts held = ((FourInts)a == (FourInts)b) & (a == a);
    return _mm_movemask_ps(__m128(held)) == 0xf;
}

// osc::sineOfPhase4 of four phases, taking the shorter read where all lie in 0..1, as the phases
// stepped by osc::advance4 do: there the wrap is the + 0 alone.
inline Four sinesOfPhases(const float* sine, Four phase) {
    const FourInts inside = (phase >= 0.0f) & (phase < 1.0f);
    if (__builtin_expect(_mm_movemask_ps(__m128(inside)) == 0xf, 1)) return osc::lookup4(sine, phase + 0.0f);
    return osc::sineOfPhase4(sine, phase);
}

// The values made for the inputs: each group again only where its own inputs moved.
[[gnu::noinline]] void makeTine(TineState& state, const OscillatorInput& in, double rate) {
    const float P = in.increment, b = in.brightness;
    const float e1 = in.engine[0], e2 = in.engine[1], e3 = in.engine[2], e4 = in.engine[3];
    if (!(osc::same(P, state.madeP) && osc::same(e2, state.madeEngine[1]) && osc::same(e4, state.madeEngine[3]))) {
        state.inc = {std::min(P, 0.48f), std::min(P * (2.0f + 0.76f * e2), 0.48f),
                     std::min(P * (4.03f + 1.1f * e4), 0.48f), std::min(P * 6.79f, 0.48f)};
        state.fadeM = edgeFade(state.inc[1]);
        state.fade1 = edgeFade(state.inc[2]);
        state.fade2 = edgeFade(state.inc[3]);
    }
    // TONE slows the decay of the metal: 9.5 per second at 0, 2.5 at 1.
    if (!(osc::same(e1, state.madeEngine[0]) && rate == state.madeRate))
        state.decayStep = float(1.0 - ((1.0 - e1) * 7.0 + 2.5) / rate);
    // The leading factors of the products in renderTine, as they group from the left.
    state.depthC = 0.25f * b * (1.2f * e3 + 0.05f);
    state.depthC2048 = 2048.0f * state.depthC;
    state.levelM = 0.25f * e1 * state.fadeM;
    state.level1 = 0.09f * e4;
    state.level2 = 0.06f * e4;
    state.madeEngine = in.engine;
    state.madeP = P;
    state.madeB = b;
    state.madeRate = rate;
}

}  // namespace

float renderTine(TineState& state, const OscillatorInput& in, const float* sine, float* phases, float& side) {
    const float P = in.increment;
    const float Q = in.velocityBrightness, b = in.brightness;
    const float D = state.decay;
    const double rate = in.rate > 0 ? in.rate : 48000.0;
    // One test for the common case, every input held (the frame writes the engine values as one).
    if (!(sameLanes(load4(in.engine.data()), load4(state.madeEngine.data())) && osc::same(P, state.madeP) &&
          osc::same(b, state.madeB) && rate == state.madeRate))
        makeTine(state, in, rate);
    // The modulator's and the partials' sines in one read of the four phases (the carrier's phase
    // waits on the modulator: its lane goes unused).
    const Four phase = load4(phases);
    const Four sines = sinesOfPhases(sine, phase);
    const float q = sines[1] * Q * D;
    const float carrier = osc::sineOfModulated(sine, phase[0], state.depthC, state.depthC2048, q);
    const float partials = (state.level1 * sines[2] * state.fade1 + state.level2 * sines[3] * state.fade2) * Q * D;
    const float m = 0.74f * carrier + state.levelM * q + partials;
    float next = D * state.decayStep;
    if (std::fabs(next) < 1e-20f || !(next > 0)) next = 0;
    state.decay = next;
    store4(phases, osc::advance4(phase, load4(state.inc.data())));
    side = 0;
    return m;
}

}  // namespace kelvo
