// The SWARM engine: three detuned sines shaped by a colony of smoothed noise.
#include "engine/engine_swarm.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <immintrin.h>

#include "engine/dsp.h"
#include "engine/kind_input.h"
#include "engine/oscillator_lanes.h"

namespace kelvo {

// The three phases and the one before them in memory as four lanes.
static_assert(offsetof(SwarmState, previousPhase) == offsetof(SwarmState, phase) + 3 * sizeof(float));

namespace {

// The factors that follow E1..E4 and b alone, made again only where a raw one's bits moved: the
// bounded values and their products, each as the sample's own order makes it.
[[gnu::noinline]] void makeKnobs(SwarmState& st, const OscillatorInput& raw) {
    // boundedInput's bounds: the engine values (the frame writes them as one) in one read, and b.
    const dsp::Four rawEngine = dsp::load4(raw.engine.data());
    const float rawBrightness = readAlone(raw.brightness);
    const dsp::Four e = osc::unitBounded4(rawEngine);
    const float e1 = e[0], e2 = e[1], e3 = e[2], e4 = e[3];
    const float brightness = dsp::bounded(rawBrightness, 0, 1);
    dsp::store4(st.knobsFor.data(), rawEngine);
    st.brightnessFor = rawBrightness;
    st.knobsMade = osc::kMadeMark;
    st.fastStep = 0.12f * e1 + 0.003f;
    const float d = 0.026f * e4 + 3e-4f;
    st.narrow = 1 - d;
    st.wide = 1 + d;
    st.drag = 0.2f * e1;
    st.noiseLevel = 0.6f * e1;
    st.sineLevel = 1 - 0.7f * e2;
    st.rough = 2 * e2;
    st.bend = brightness * e3;
    st.stepsMade = 0;  // the steps follow the factors
}

// Whether the raw E1..E4 (one compare: they arrive as one store) and b hold the bits the factors
// were made for.
[[gnu::always_inline]] inline bool heldKnobs(const SwarmState& st, const OscillatorInput& raw) {
    const dsp::FourInts held =
        (dsp::FourInts)dsp::load4(raw.engine.data()) == (dsp::FourInts)dsp::load4(st.knobsFor.data());
    return (_mm_movemask_ps(__m128(held)) == 0xf) & dsp::sameBits(readAlone(raw.brightness), st.brightnessFor) &
           (st.knobsMade == osc::kMadeMark);
}

// A sample, inlined into each encoding's own function below.
[[gnu::always_inline]] inline float swarmSample(SwarmState& st, const OscillatorInput& raw, const float* sineTable,
                                                std::uint32_t& noise, float& side) {
    if (!heldKnobs(st, raw)) [[unlikely]]
        makeKnobs(st, raw);
    // boundedInput's bound for P (never the rate), and the products of P alone, made again only
    // where the raw P's bits or the factors moved.
    const float rawP = readAlone(raw.increment);
    if (!(dsp::sameBits(rawP, st.pFor) & (st.stepsMade == osc::kMadeMark))) {
        const float bounded = dsp::bounded(rawP, 0, 0.45f);
        st.pFor = rawP;
        st.stepsMade = osc::kMadeMark;
        st.p = bounded;
        st.narrowP = bounded * st.narrow;
        st.dragP = st.drag * bounded;
        st.inc3 = std::min(bounded * st.wide, 0.45f);
    }
    const float p = st.p;
    const float x = osc::white(noise);
    st.fastNoise += (x - st.fastNoise) * st.fastStep;
    st.slowNoise += (x - st.slowNoise) * 0.001f;
    const float q1 = st.fastNoise;

    // The colony detunes the lower sine and lets the slow noise drag it about.
    const float inc2 = std::clamp(st.narrowP + st.dragP * st.slowNoise, 1e-6f, 0.45f);
    const float inc3 = st.inc3;

    // The three sines read and their phases stepped side by side, each lane the scalar's steps;
    // the fourth lane copies the third, so it takes the lanes' quick steps wherever that one does.
    const dsp::Four phases = dsp::load4(st.phase.data());  // the three phases, then previousPhase
    const dsp::Four at = __builtin_shufflevector(phases, dsp::Four{st.phase[0] + st.bend * q1}, 4, 1, 2, 2);
    const dsp::Four sines = osc::sineOfPhase4(sineTable, at);
    const float m =
        st.noiseLevel * q1 + (st.sineLevel + st.rough * std::fabs(q1)) * 0.26f * (sines[0] + sines[1] + sines[2]);

    const dsp::Four stepped =
        osc::advance4(__builtin_shufflevector(phases, phases, 0, 1, 2, 2), dsp::Four{p, inc2, inc3, inc3});
    // The stepped phases, and oscillator 1's phase before its step as previousPhase.
    dsp::store4(st.phase.data(), __builtin_shufflevector(stepped, phases, 0, 1, 2, 4));
    side = 0;
    return m;
}

float swarmPlain(SwarmState& st, const OscillatorInput& raw, const float* sineTable, std::uint32_t& noise, float& side) {
    return swarmSample(st, raw, sineTable, noise, side);
}

// The same operations in the three-operand encoding (no fused multiply-adds: the target adds
// none), so the same bits.
[[gnu::target("avx2")]] float swarmEncoded(SwarmState& st, const OscillatorInput& raw, const float* sineTable,
                                           std::uint32_t& noise, float& side) {
    return swarmSample(st, raw, sineTable, noise, side);
}

}  // namespace

void resetSwarm(SwarmState& st) { st = SwarmState{}; }

float renderSwarm(SwarmState& st, const OscillatorInput& raw, const float* sineTable, std::uint32_t& noise, float& side,
                  bool encoded) {
    return encoded ? swarmEncoded(st, raw, sineTable, noise, side) : swarmPlain(st, raw, sineTable, noise, side);
}

float renderSwarm(SwarmState& st, const OscillatorInput& raw, const float* sineTable, std::uint32_t& noise,
                  float& side) {
    return renderSwarm(st, raw, sineTable, noise, side, dsp::kAvx2);
}

}  // namespace kelvo
