// FM oscillator.
#include "engine/oscillators_fm.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvo {

namespace {

// Blackman-windowed sinc at 21 kHz for the 192 kHz stream, 39 taps by age (0 the newest) and a
// zero, unity at DC: 0.5 dB down at 15 kHz, 60 dB down from 32 kHz.
// Feedback at full FEEDBACK turns the modulator into a sharp-edged wave whose sidebands fold
// back audibly at 1x; at 4x they land above this filter's stop band.
constexpr std::array<float, kFmTaps> kDecimator = {
    0.000233941738f,  -0.000167203187f, -0.00106139327f,  -0.00208822908f,  -0.00236157565f,
    -0.000845783524f, 0.00282925665f,   0.00752123532f,   0.0103900505f,    0.00793608406f,
    -0.00182299091f,  -0.0170062172f,   -0.0308711139f,   -0.0333703636f,   -0.0152440372f,
    0.0269456278f,    0.0874051348f,    0.151523723f,     0.200578341f,     0.218951025f,
    0.200578341f,     0.151523723f,     0.0874051348f,    0.0269456278f,    -0.0152440372f,
    -0.0333703636f,   -0.0308711139f,   -0.0170062172f,   -0.00182299091f,  0.00793608406f,
    0.0103900505f,    0.00752123532f,   0.00282925665f,   -0.000845783524f, -0.00236157565f,
    -0.00208822908f,  -0.00106139327f,  -0.000167203187f, 0.000233941738f,  0.0f,
};

// The same taps oldest first, the order the filter reads the carrier in.
constexpr std::array<float, kFmTaps> kOldestFirst = [] {
    std::array<float, kFmTaps> taps{};
    for (std::size_t age = 0; age < taps.size(); ++age) taps[taps.size() - 1 - age] = kDecimator[age];
    return taps;
}();

float frac(float x) { return x - std::floor(x); }

}  // namespace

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
    const float feedback = 0.5f * 0.32f * e4 * std::min(Q, 1.0f) * b;
    // The index limit keeps the carrier's sidebands below the band edge.
    const float limit =
        P > 0 ? std::max((0.42f / P - 1.0f) / ratio - 1.0f, 0.0f) / 1.51f : std::numeric_limits<float>::max();
    const float depth = 0.24f * std::min(limit, fmIndex(in));
    const float phaseC = phases[0], phaseM = phases[1];
    const float incrementM = std::min(P * ratio, 0.45f);
    constexpr float kStep = 1.0f / float(kFmOversampling);
    for (int k = 0; k < kFmOversampling; ++k) {
        const float y = osc::sine(sine, phaseM + float(k) * kStep * incrementM + feedback * (state.y1 + state.y2));
        state.y2 = state.y1;
        state.y1 = y;
        const float c = osc::sine(sine, phaseC + float(k) * kStep * P + depth * y);
        state.at = state.at + 1 == kFmTaps ? 0 : state.at + 1;
        state.carrier[std::size_t(state.at)] = c;
        state.carrier[std::size_t(state.at + kFmTaps)] = c;
    }
    // Eight running sums keep the additions from waiting on each other.
    const float* run = state.carrier.data() + state.at + 1;
    std::array<float, 8> sums{};
    for (int i = 0; i < kFmTaps; i += 8)
        for (int l = 0; l < 8; ++l) sums[std::size_t(l)] += kOldestFirst[std::size_t(i + l)] * run[i + l];
    const float carrier = ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
    const float phaseSaw = frac(phaseC - float(kFmDelay) * P);
    const float m = 0.72f * carrier + 0.22f * e3 * (2.0f * phaseSaw - 1.0f - osc::polyBlep(phaseSaw, P));
    side = 0;
    phases[0] = osc::advance(phaseC, P);
    phases[1] = osc::advance(phaseM, incrementM);
    return m;
}

}  // namespace kelvo
