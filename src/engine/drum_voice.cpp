// The drum voice: thirteen drum models for the Pads of Drums tracks and the PERC engine, with the
// Pad path of the voice frame.
#include "engine/drum_voice.h"
#include "engine/drum_lanes.h"
#include "engine/dsp.h"
#include "engine/target_region.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "model/perceptual.h"

namespace kelvo {
namespace {

constexpr float kEndLevel = 3.1622778e-5f;  // -90 dB
constexpr float kLn001 = -6.9077553f;       // ln 0.001

float sat(float x) { return dsp::softClip(x); }

using drum::exp2Within;
using drum::fastExp2;
using drum::psin4Within;
using drum::square4;
using drum::stepped4;
using dsp::finiteOr;

// -60 dB in `seconds`.
float t60(float seconds, float rate) { return std::exp(kLn001 / (rate * seconds)); }
float tau(float seconds, float rate) { return std::exp(-1 / (rate * seconds)); }

void design(dsp::Svf& f, float hz, float rate, float damping) {
    hz = finiteOr(hz, 8.0f);
    f.design(std::clamp(hz, 8.0f, 0.45f * rate), rate, damping);
}

float kOfQ(float q) { return 1 / std::max(q, 0.05f); }

// The drum voice's noise: the new xorshift state read as a signed 32-bit number.
float drumNoise(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return float(std::int32_t(s)) * 0x1p-31f;
}
float drumUniform(std::uint32_t& s) { return 0.5f * (drumNoise(s) + 1); }

float sine(float phase) { return dsp::psin(phase); }

// Everything the models share, from the hit's values.
struct Shared {
    float r, v, S, W, T, sw, st, d, Z, U, V;
};

void setUpModel(DrumVoice& dv, const Shared& c) {
    const float r = c.r, S = c.S, W = c.W, T = c.T, d = c.d, Z = c.Z, U = c.U, V = c.V, st = c.st;
    auto& env = dv.env;
    auto& factor = dv.envFactor;
    auto& weight = dv.envWeight;
    switch (DrumModel(dv.model)) {
        case DrumModel::KICK: {
            dv.pitchDepth = fastExp2(4 * Z) - 1;
            dv.pitchEnv = 1;
            dv.pitchFactor = tau(0.005f * std::pow(16.0f, st), r);
            dv.blipEnv = 1;
            dv.blipLevel = 1.3f * S * S;
            dv.blipFactor = tau(0.0014f, r);
            dv.toneDrive = T > 0.5f ? (T - 0.5f) * 5 : 0;
            dv.toneNormaliser = 1 / sat(dv.toneDrive + 1);
            dv.clickEnv = 1;
            dv.clickFactor = tau((3 * (1 - T) + 1) * 0.001f, r);
            dv.clickLevel = 0.55f * std::pow(S, 1.5f);
            env[0] = 1;
            factor[0] = t60(0.08f * std::pow(50.0f, d), r);
            dv.attackCount = r * (0.01f * W * W * W * W + 0.0002f) + 1;
            dv.increment[1] = std::min((1600 * T + 900) / r, 0.45f);
            design(dv.filter[0], 1800 * fastExp2(2.2f * T), r, 0.7f);
            weight[0] = 1.2f;
            dv.clickWeight = 1.1f * std::pow(S, 1.5f);
            break;
        }
        case DrumModel::SNARE: {
            dv.pitchDepth = 0.55f * Z + 0.12f;
            dv.pitchEnv = 1;
            dv.pitchFactor = tau(0.009f, r);
            dv.levelA = 1 - 0.85f * T;
            dv.levelB = 0.75f * T + 0.25f;
            const float o = 0.06f * std::pow(18.333334f, d);
            env[0] = 1;
            factor[0] = t60(std::max(o * (1 - 0.85f * S), 0.025f), r);
            env[1] = 1;
            factor[1] = t60(o, r);
            dv.envStart[1] = r * std::min(0.15f * o, 0.04f);
            dv.clickEnv = 1;
            dv.clickFactor = tau(0.0035f, r);
            dv.clickLevel = 0.7f * S;
            dv.filterHz = 1800 * fastExp2(1.2f * (T - 0.5f)) * std::sqrt(V);
            dv.sweepDepth = 2 * Z;
            dv.sweepEnv = 1;
            dv.sweepFactor = tau(0.022f, r);
            design(dv.filter[0], dv.filterHz * fastExp2(dv.sweepDepth), r, 0.7f);
            design(dv.filter[1], 380 * std::sqrt(V), r, 0.7f);
            weight[0] = 1.6f * (1 - 0.85f * T);
            weight[1] = 2.5f * (0.7f * S + 1) * (0.75f * T + 0.25f);
            break;
        }
        case DrumModel::CLAP: {
            const float band = U * fastExp2(T - 0.5f);
            design(dv.filter[0], band, r, 1 / 1.5f);
            design(dv.filter[1], 2.2f * band, r, 1 / 0.6f);
            dv.burstCount = S > 0.4f ? 4 : 3;
            float at = 0;
            for (int i = 0; i < dv.burstCount; ++i) {
                dv.burstTime[std::size_t(i)] = at;
                at += r * (0.009f * Z + 0.006f) * (0.8f + 0.4f * drumUniform(dv.noise));
            }
            dv.nextBurst = 0;
            dv.clickFactor = tau((3.4f - 1.6f * S) * 0.001f, r);
            env[0] = 1;
            factor[0] = t60(0.08f * std::pow(15.0f, d), r);
            weight[0] = 1;
            dv.clickWeight = 2;
            break;
        }
        case DrumModel::TOM: {
            dv.pitchDepth = fastExp2(3.5f * Z * Z) - 1;
            dv.pitchEnv = 1;
            dv.pitchFactor = tau(0.01f * std::pow(15.0f, st), r);
            dv.blipEnv = 1;
            dv.blipLevel = 0.7f * S;
            dv.blipFactor = tau(0.002f, r);
            const float b = 0.1f * std::pow(25.0f, d);
            env[0] = 1;
            factor[0] = t60(b, r);
            env[1] = 1;
            factor[1] = t60(0.45f * b, r);
            dv.levelA = 0.28f * T;
            dv.clickEnv = 1;
            dv.clickFactor = tau(0.0016f, r);
            dv.clickLevel = 0.35f * S;
            env[2] = 1;
            factor[2] = tau((20 * T + 6) * 0.001f, r);
            dv.levelB = 0.2f * T + 0.12f;
            design(dv.filter[0], 2500 * fastExp2(T), r, 0.7f);
            design(dv.filter[1], std::min(6 * U, 8000.0f), r, 1.25f);
            weight[0] = 1.2f;
            weight[1] = 0.28f * T;
            weight[2] = 2 * (0.2f * T + 0.12f);
            dv.clickWeight = 0.7f * S;
            break;
        }
        case DrumModel::RIM: {
            dv.levelA = 0.5f * T + 0.5f;
            dv.levelB = 1 - 0.6f * T;
            const float D = 0.012f * std::pow(20.833334f, d);
            env[0] = 1;
            factor[0] = t60(D, r);
            env[1] = 1;
            factor[1] = t60(0.7f * D, r);
            dv.clickEnv = 1;
            dv.clickFactor = tau(0.00045f, r);
            dv.clickLevel = 0.9f * S;
            design(dv.filter[0], 3200 * std::sqrt(V), r, 0.7f);
            dv.increment[0] = std::min(3.664f * U / r, 0.45f);
            dv.increment[1] = std::min(U / r, 0.45f);
            weight[0] = 0.5f * T + 0.5f;
            weight[1] = 1 - 0.6f * T;
            dv.clickWeight = 1.8f * S;
            break;
        }
        case DrumModel::COWBELL: {
            dv.increment[0] = std::min(540 * V / r, 0.45f);
            dv.increment[1] = std::min(800 * V / r, 0.45f);
            design(dv.filter[0], 800 * fastExp2(2.1f * T) * V, r, 1 / 2.2f);
            design(dv.filter[1], 250 * V, r, 0.7f);
            dv.clickEnv = 1;
            dv.clickFactor = t60(0.02f * S + 0.04f, r);
            dv.clickLevel = 0.8f * S + 0.4f;
            dv.levelA = 1 / (0.6f * dv.clickLevel + 1);
            env[0] = 1;
            factor[0] = t60(0.05f * std::pow(30.0f, d), r);
            weight[0] = 2;
            dv.clickWeight = 2 * (0.8f * S + 0.4f);
            break;
        }
        case DrumModel::SHAKER: {
            dv.attackCount = r * (0.03f * W + 0.002f) + 1;
            dv.filterHz = fastExp2(1.2f * (T - 0.5f)) * U;
            dv.sweepDepth = -1.2f * Z;
            dv.sweepEnv = 1;
            dv.sweepFactor = tau(dv.attackCount / r, r);
            design(dv.filter[0], dv.filterHz * fastExp2(dv.sweepDepth), r, kOfQ(0.8f));
            design(dv.filter[1], 0.5f * dv.filterHz * fastExp2(dv.sweepDepth), r, kOfQ(0.7f));
            env[0] = 1;
            factor[0] = t60(0.03f * std::pow(20.0f, d), r);
            dv.envStart[0] = dv.attackCount;
            weight[0] = 2.5f;
            break;
        }
        case DrumModel::ZAP: {
            dv.pitchDepth = 4 * Z + 3;
            dv.pitchEnv = 1;
            dv.pitchFactor = tau(0.0025f * std::pow(10.0f, st), r);
            dv.toneDrive = 5 * T;
            env[0] = 1;
            factor[0] = t60(0.05f * std::pow(30.0f, d), r);
            dv.clickEnv = 1;
            dv.clickFactor = tau(0.0005f, r);
            dv.clickLevel = 0.5f * S;
            weight[0] = 1.2f;
            dv.clickWeight = S;
            break;
        }
        case DrumModel::CONGA: {
            dv.pitchDepth = 0.6f * Z + 0.05f;
            dv.pitchEnv = 1;
            dv.pitchFactor = tau(0.008f * std::pow(5.0f, st), r);
            const float a = 0.7f * T + 0.3f;
            dv.clickEnv = 1;
            dv.clickFactor = tau((3 * W + 2) * 0.001f, r);
            dv.clickLevel = 0.6f * S;
            design(dv.filter[0], 1800 * std::sqrt(V), r, 1 / 1.2f);
            const float L = 0.06f * std::pow(20.0f, d);
            env[0] = 1;
            factor[0] = t60(L, r);
            env[1] = 1;
            factor[1] = t60(0.45f * L, r);
            env[3] = 1;
            factor[3] = t60(0.3f * L, r);
            dv.levelA = 0.45f * a;
            dv.levelB = 0.3f * a;
            weight[0] = 1;
            weight[1] = 0.45f * a;
            weight[3] = 0.3f * a;
            dv.clickWeight = 1.2f * S;
            break;
        }
        case DrumModel::CLOSED_HAT:
        case DrumModel::OPEN_HAT:
        case DrumModel::CYMBAL: {
            const auto m = DrumModel(dv.model);
            constexpr std::array<float, 6> partials{205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f};
            for (std::size_t i = 0; i < 6; ++i) {
                dv.increment[i] = std::min(partials[i] * V / r, 0.45f);
                dv.phase[i] = drumUniform(dv.noise);
            }
            const bool cymbal = m == DrumModel::CYMBAL;
            const float base = m == DrumModel::CLOSED_HAT ? 4300.0f : m == DrumModel::OPEN_HAT ? 4000.0f : 3000.0f;
            dv.filterHz = base * fastExp2((cymbal ? 1.3f : 1.1f) * (T - 0.5f));
            dv.sweepDepth = 1.5f * Z;
            dv.sweepEnv = 1;
            dv.sweepFactor = tau(m == DrumModel::CLOSED_HAT ? 0.012f : 0.035f, r);
            dv.levelA = m == DrumModel::CLOSED_HAT ? 0.3f : m == DrumModel::OPEN_HAT ? 0.25f : 0.2f;
            dv.levelB = cymbal ? 0.5f : 0.72f;  // the high-pass as a part of the band
            const float swept = dv.filterHz * fastExp2(dv.sweepDepth);
            design(dv.filter[0], swept, r, 1 / 0.9f);
            design(dv.filter[1], dv.levelB * swept, r, 0.7f);
            const float decaySeconds = m == DrumModel::CLOSED_HAT ? 0.02f * std::pow(22.5f, d)
                                       : m == DrumModel::OPEN_HAT ? 0.15f * std::pow(16.666666f, d)
                                                                  : 0.4f * std::pow(15.0f, d);
            env[0] = 1;
            factor[0] = t60(decaySeconds, r);
            dv.envStart[0] = r * (1 - 0.6f * S) * std::min(0.2f * decaySeconds, 0.04f);
            dv.clickEnv = 1;
            dv.clickFactor = tau(0.0022f, r);
            dv.clickLevel = 1.6f * S;
            weight[0] = 3;
            dv.clickWeight = 4.8f * S;
            if (cymbal) {
                dv.attackCount = r * 0.0012f + 1;
                env[1] = 1;
                factor[1] = t60(0.55f * decaySeconds, r);
                dv.envStart[1] = dv.envStart[0];
                design(dv.filter[2], 0.42f * swept, r, 1 / 1.4f);
                weight[1] = 1.5f;
            }
            break;
        }
        case DrumModel::NOISE: {
            dv.filterHz = std::clamp(std::pow(200.0f, T) * 80 * V, 20.0f, 0.45f * r);
            dv.sweepDepth = 8 * (c.sw - 0.5f);
            const float decaySeconds = 0.02f * std::pow(200.0f, d);
            dv.sweepEnv = 1;
            dv.sweepFactor = tau(0.3f * decaySeconds, r);
            env[0] = 1;
            factor[0] = t60(decaySeconds, r);
            dv.attackCount = r * (0.02f * W + 0.0002f) + 1;
            dv.envStart[0] = dv.attackCount;
            const float hz = std::clamp(dv.filterHz * fastExp2(dv.sweepDepth), 8.0f, 0.45f * r);
            design(dv.filter[0], hz, r, kOfQ(1.1f));
            dv.levelA = std::clamp(std::sqrt(4000 / hz), 0.5f, 3.0f);
            weight[0] = 2.5f;
            break;
        }
    }
}

// Filters that follow a sweep, every 8 samples.
void followSweep(DrumVoice& dv) {
    const float r = dv.rate;
    const float hz = dv.filterHz * exp2Within(dv.sweepDepth * dv.sweepEnv);  // a sweep within ±4 octaves
    if (dsp::sameBits(hz, dv.sweptHz)) return;
    dv.sweptHz = hz;
    switch (DrumModel(dv.model)) {
        case DrumModel::SNARE: design(dv.filter[0], hz, r, 0.7f); break;
        case DrumModel::SHAKER:
            design(dv.filter[0], hz, r, kOfQ(0.8f));
            design(dv.filter[1], 0.5f * hz, r, kOfQ(0.7f));
            break;
        case DrumModel::CLOSED_HAT:
        case DrumModel::OPEN_HAT:
        case DrumModel::CYMBAL:
            design(dv.filter[0], hz, r, 1 / 0.9f);
            design(dv.filter[1], dv.levelB * hz, r, 0.7f);
            if (dv.model == std::uint8_t(DrumModel::CYMBAL)) design(dv.filter[2], 0.42f * hz, r, 1 / 1.4f);
            break;
        case DrumModel::NOISE: {
            const float clamped = std::clamp(hz, 20.0f, 0.45f * r);
            design(dv.filter[0], clamped, r, kOfQ(1.1f));
            dv.levelA = std::clamp(std::sqrt(4000 / clamped), 0.5f, 3.0f);
            break;
        }
        default: break;
    }
}

float advancePhase(DrumVoice& dv, std::size_t i, float increment) {
    const float p = dv.phase[i];
    dv.phase[i] = osc::advance(p, std::clamp(increment, 0.0f, 0.45f));
    return p;
}

// advancePhase of the first N phases at once (two or three), the phases before the step in those lanes.
template <std::size_t N>
[[gnu::always_inline]] inline dsp::Four advancePhases(DrumVoice& dv, dsp::Four increments) {
    static_assert(N == 2 || N == 3);
    const auto& ph = dv.phase;
    const dsp::Four p = N == 2 ? dsp::Four{ph[0], ph[1], 0, 0} : dsp::Four{ph[0], ph[1], ph[2], 0};
    const dsp::Four q = stepped4(p, increments);
    std::memcpy(dv.phase.data(), &q, N * sizeof(float));
    return p;
}

// The power of two in the body's frequency, made at the end of a sample for the next one (and at the
// set-up for the first): it reads only envelopes the sample has stepped by then, and making it ahead
// takes its chain off the path to the next sample's output. KICK and TOM: pitch blip and tail drift,
// where the blip (at most 1.3 octaves) and the drift (within ±1) keep the argument within -1..2.3;
// SNARE, ZAP and CONGA: the pitch envelope, within 0..7 octaves. Neither needs fastExp2's guards.
template <int M>
[[gnu::always_inline]] inline void makePower(DrumVoice& dv) {
    switch (M >= 0 ? DrumModel(M) : DrumModel(dv.model)) {
        case DrumModel::KICK:
        case DrumModel::TOM: dv.power = exp2Within(dv.blipEnv * dv.blipLevel + (1 - dv.tailEnv) * dv.tailDrift); break;
        case DrumModel::SNARE:
        case DrumModel::ZAP:
        case DrumModel::CONGA: dv.power = exp2Within(dv.pitchEnv * dv.pitchDepth); break;
        default: break;
    }
}

// The body frequency of KICK and TOM: pitch envelope, blip and tail drift.
[[gnu::always_inline]] inline float kickHz(DrumVoice& dv) {
    return dv.baseHz * dv.pitchRatio * (1 + dv.pitchDepth * dv.pitchEnv) * dv.power;
}

// `M` names the model when the caller knows it (a Pad run of one model); -1 reads it from the voice.
template <int M>
[[gnu::always_inline]] inline float modelSample(DrumVoice& dv, float ramp) {
    const float r = dv.rate;
    const auto& env = dv.env;
    switch (M >= 0 ? DrumModel(M) : DrumModel(dv.model)) {
        case DrumModel::KICK: {
            const float f = kickHz(dv);
            dv.lastHz = f;
            const dsp::Four sines = psin4Within(advancePhases<2>(dv, dsp::Four{f / r, dv.increment[1], 0, 0}));
            const float body = sat((dv.toneDrive + 1) * sines[0]) * dv.toneNormaliser;
            dsp::Svf& noiseBand = dv.filter[0];
            drum::step(noiseBand, drumNoise(dv.noise));
            const float band = noiseBand.k * noiseBand.bp;
            const float click = sines[1];
            return ramp * env[0] * body + dv.clickLevel * dv.clickEnv * (1.4f * band + 0.6f * click);
        }
        case DrumModel::SNARE: {
            if (dv.counter % 8 == 0) followSweep(dv);
            const float ratio = dv.pitchRatio * dv.power;
            dv.lastHz = dv.baseHz * ratio;
            const dsp::Four sines =
                psin4Within(advancePhases<2>(dv, dsp::Four{std::min(dv.baseHz * ratio / r, 0.3f),
                                                           std::min(1.58f * dv.baseHz * ratio / r, 0.45f), 0, 0}));
            const float body = dv.levelA * env[0] * (sines[0] + 0.55f * sines[1]) * 0.75f;
            dsp::Svf& band = dv.filter[0];
            drum::step(band, drumNoise(dv.noise));
            const float shaped = drum::highPass(dv.filter[1], band.lp + 0.5f * band.k * band.bp);
            const float noisePart = dv.levelB * env[1] * (1 + dv.clickLevel * dv.clickEnv) * shaped;
            return ramp * (body + noisePart);
        }
        case DrumModel::CLAP: {
            while (dv.nextBurst < dv.burstCount && float(dv.counter) >= dv.burstTime[std::size_t(dv.nextBurst)]) {
                dv.clickEnv = 1;
                ++dv.nextBurst;
                if (dv.nextBurst == dv.burstCount) dv.env[0] = 1;
            }
            dsp::Svf& b1 = dv.filter[0];
            dsp::Svf& b2 = dv.filter[1];
            drum::step(b1, drumNoise(dv.noise));
            drum::step(b2, drumNoise(dv.noise));
            return (1.6f * b1.k * b1.bp + 0.25f * b2.k * b2.bp) * std::max(dv.clickEnv, 0.5f * env[0]);
        }
        case DrumModel::TOM: {
            const float f = kickHz(dv);
            dv.lastHz = f;
            const float n1 = drumNoise(dv.noise);
            dsp::Svf& band = dv.filter[0];
            drum::step(band, n1);
            const float low = drum::lowPass(dv.filter[1], n1);
            const dsp::Four sines = psin4Within(advancePhases<2>(dv, dsp::Four{f / r, 1.5f * f / r, 0, 0}));
            const float body = sines[0], partial = sines[1];
            return 1.4f * dv.clickLevel * dv.clickEnv * band.k * band.bp +
                   ramp * (env[2] * dv.levelB * low + env[0] * body + dv.levelA * env[1] * partial);
        }
        case DrumModel::RIM: {
            dv.lastHz = dv.baseHz;
            const float high = drum::highPass(dv.filter[0], drumNoise(dv.noise));
            const dsp::Four sines =
                psin4Within(advancePhases<2>(dv, dsp::Four{dv.increment[0], dv.increment[1], 0, 0} * dv.pitchRatio));
            const float upper = sines[0], lower = sines[1];
            return dv.clickEnv * dv.clickLevel * high + dv.levelA * env[0] * upper + dv.levelB * env[1] * lower;
        }
        case DrumModel::COWBELL: {
            const dsp::Four d = dsp::Four{dv.increment[0], dv.increment[1], 0, 0} * dv.pitchRatio;
            const dsp::Four squares = square4(advancePhases<2>(dv, d), d);
            const float x = squares[0] + squares[1];
            dsp::Svf& band = dv.filter[0];
            drum::step(band, x);
            const float y = drum::highPass(dv.filter[1], band.k * band.bp);
            return ramp * dv.levelA * y * (env[0] + dv.clickLevel * dv.clickEnv);
        }
        case DrumModel::SHAKER: {
            if (dv.counter % 8 == 0) followSweep(dv);
            dsp::Svf& band = dv.filter[0];
            drum::step(band, drumNoise(dv.noise));
            const float y = drum::highPass(dv.filter[1], band.k * band.bp);
            const float smooth = ramp * ramp * (3 - 2 * ramp);
            return 2.2f * smooth * env[0] * y;
        }
        case DrumModel::ZAP: {
            const float f = dv.baseHz * dv.pitchRatio * dv.power;
            dv.lastHz = f;
            const float drive = 1 + dv.toneDrive * std::clamp(1 - f / (0.12f * r), 0.0f, 1.0f);
            const float body = sat(sine(advancePhase(dv, 0, f / r)) * drive) / sat(drive);
            return ramp * env[0] * body + dv.clickLevel * dv.clickEnv * drumNoise(dv.noise);
        }
        case DrumModel::CONGA: {
            const float f = dv.baseHz * dv.pitchRatio * dv.power;
            dv.lastHz = f;
            dsp::Svf& band = dv.filter[0];
            drum::step(band, drumNoise(dv.noise));
            const dsp::Four sines =
                psin4Within(advancePhases<3>(dv, dsp::Four{f / r, 1.594f * f / r, 2.136f * f / r, 0}));
            const float s1 = sines[0], s2 = sines[1], s3 = sines[2];
            return dv.clickLevel * dv.clickEnv * band.k * band.bp +
                   ramp * (env[0] * s1 + dv.levelA * env[1] * s2 + dv.levelB * env[3] * s3);
        }
        case DrumModel::CLOSED_HAT:
        case DrumModel::OPEN_HAT:
        case DrumModel::CYMBAL: {
            if (dv.counter % 8 == 0) followSweep(dv);
            // The six partials in two groups of lanes, summed in their order.
            const float ratio = dv.pitchRatio;
            const dsp::Four limit{0.45f, 0.45f, 0.45f, 0.45f};
            dsp::Four lowInc, low;
            std::memcpy(&lowInc, dv.increment.data(), sizeof lowInc);
            std::memcpy(&low, dv.phase.data(), sizeof low);
            lowInc *= ratio;
            lowInc = dsp::select4(limit < lowInc, limit, lowInc);
            dsp::Four highInc = dsp::Four{dv.increment[4], dv.increment[5], 0, 0} * ratio;
            highInc = dsp::select4(limit < highInc, limit, highInc);
            const dsp::Four high{dv.phase[4], dv.phase[5], 0, 0};
            const dsp::Four lowNext = stepped4(low, lowInc), highNext = stepped4(high, highInc);
            std::memcpy(dv.phase.data(), &lowNext, sizeof lowNext);
            std::memcpy(dv.phase.data() + 4, &highNext, 2 * sizeof(float));
            const dsp::Four a = square4(low, lowInc), b = square4(high, highInc);
            float squares = 0;
            squares += a[0];
            squares += a[1];
            squares += a[2];
            squares += a[3];
            squares += b[0];
            squares += b[1];
            const float n = drumNoise(dv.noise);
            const float x = (1 - dv.levelA) * squares / 6 + dv.levelA * n;
            dsp::Svf& band = dv.filter[0];
            drum::step(band, x);
            const float y = drum::highPass(dv.filter[1], band.k * band.bp);
            float tone = 1.8f * env[0] * y;
            if (dv.model == std::uint8_t(DrumModel::CYMBAL)) {
                dsp::Svf& b3 = dv.filter[2];
                drum::step(b3, x);
                tone += 0.9f * env[1] * b3.k * b3.bp;
            }
            return ramp * (tone + 0.2f * dv.clickLevel * dv.clickEnv * n);
        }
        case DrumModel::NOISE: {
            if (dv.counter % 8 == 0) followSweep(dv);
            dsp::Svf& band = dv.filter[0];
            drum::step(band, drumNoise(dv.noise));
            return dv.levelA * ramp * env[0] * (band.lp + 0.5f * band.bp);
        }
    }
    return 0;
}

// The envelopes a model sets up (bit i: env i) and whether it sets up the pitch, click, blip and
// sweep envelopes. One it leaves alone stays 0 with a factor of 0 (the pitch's 1), so its steps
// change nothing and a model's kernel skips them; -1 steps them all.
constexpr std::array<std::uint8_t, kDrumModelCount> kEnvsUsed{1, 3, 1, 1, 1, 7, 3, 1, 1, 3, 1, 11, 1};
constexpr bool envUsed(int M, std::size_t i) { return M < 0 || ((kEnvsUsed[std::size_t(M)] >> i) & 1) != 0; }
constexpr bool pitchUsed(int M) {
    return M < 0 || M == int(DrumModel::KICK) || M == int(DrumModel::SNARE) || M == int(DrumModel::TOM) ||
           M == int(DrumModel::ZAP) || M == int(DrumModel::CONGA);
}
constexpr bool clickUsed(int M) { return M != int(DrumModel::SHAKER) && M != int(DrumModel::NOISE); }
constexpr bool blipUsed(int M) { return M < 0 || M == int(DrumModel::KICK) || M == int(DrumModel::TOM); }
constexpr bool sweepUsed(int M) {
    return M < 0 || M == int(DrumModel::SNARE) || M == int(DrumModel::SHAKER) || M == int(DrumModel::CLOSED_HAT) ||
           M == int(DrumModel::OPEN_HAT) || M == int(DrumModel::CYMBAL) || M == int(DrumModel::NOISE);
}

template <int M>
[[gnu::always_inline]] inline void stepEnvelopes(DrumVoice& dv) {
    const float n = float(dv.counter);
    const bool held = n < dv.holdSamples;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!envUsed(M, i)) continue;
        // The hold freezes amp and the second and fourth envelopes; a model's own hold any of them.
        if (held && i != 2) continue;
        if (n < dv.envStart[i]) continue;
        dv.env[i] *= dv.envFactor[i];
    }
    if (pitchUsed(M) && n >= dv.sweepHoldSamples) dv.pitchEnv *= dv.pitchFactor;
    if (clickUsed(M)) dv.clickEnv *= dv.clickFactor;
    if (blipUsed(M)) dv.blipEnv *= dv.blipFactor;
    dv.tailEnv *= dv.tailFactor;
    if (sweepUsed(M)) dv.sweepEnv *= dv.sweepFactor;
}

// The end check's flush of the blip, the DC blocker and the filters, for the steps that move none.
[[gnu::always_inline]] inline void flushBlipDcAndFilters(DrumVoice& dv) {
    dv.blipEnv = drum::flushed(dv.blipEnv);
    dv.dcIn = drum::flushed(dv.dcIn);
    dv.dcOut = drum::flushed(dv.dcOut);
    for (dsp::Svf& f : dv.filter) {
        f.s1 = drum::flushed(f.s1);
        f.s2 = drum::flushed(f.s2);
    }
}

[[gnu::always_inline]] inline void flushStates(DrumVoice& dv) {
    for (float& e : dv.env) e = drum::flushed(e);
    dv.clickEnv = drum::flushed(dv.clickEnv);
    dv.pitchEnv = drum::flushed(dv.pitchEnv);
    dv.sweepEnv = drum::flushed(dv.sweepEnv);
    dv.tailEnv = drum::flushed(dv.tailEnv);
    flushBlipDcAndFilters(dv);
}

// The end check's loudness with the amp and click envelopes and the release level given, the rest
// from the voice.
[[gnu::always_inline]] inline bool heardAt(const DrumVoice& dv, float amp, float click, float releaseLevel) {
    float sum = dv.clickWeight * click;
    for (std::size_t i = 0; i < 4; ++i) sum += dv.envWeight[i] * (i == 0 ? amp : dv.env[i]);
    const float drive = dv.driveGain > 1 ? dv.driveGain * dv.driveNormaliser : 1.0f;
    const float loudness = dv.fadeLevel * releaseLevel * dv.gain * sum * drive * 1.5f;
    return loudness >= kEndLevel;  // NaN counts as silent, so a bad value cannot ring forever
}

[[gnu::always_inline]] inline bool heard(const DrumVoice& dv) {
    return heardAt(dv, dv.env[0], dv.clickEnv, dv.releaseLevel);
}

void setUpPadFilters(PadFilters& pf, float highpassHz, float lowpassHz, float r) {
    pf = PadFilters{};
    constexpr float k = 1.804f;
    pf.highpass = highpassHz > 20.5f;
    pf.lowpass = lowpassHz < 19999;
    if (pf.highpass) pf.high.design(std::clamp(highpassHz, 10.0f, 0.45f * r), r, k);
    if (pf.lowpass) pf.low.design(dsp::bounded(lowpassHz, 10.0f, 0.45f * r), r, k);
}

}  // namespace

void setUpDrum(DrumVoice& dv, const DrumFrame& frame) {
    dv = DrumVoice{};
    const float r = std::isfinite(frame.rate) ? float(std::clamp(frame.rate, 8000.0, 384000.0)) : 48000.0f;
    dv.rate = r;
    dv.model = std::min<std::uint8_t>(frame.model, kDrumModelCount - 1);
    dv.noise = frame.seed ^ 0x9e3779b9u;
    if (dv.noise == 0) dv.noise = 1831565813u;
    for (int i = 0; i < 4; ++i) drumNoise(dv.noise);

    Shared c{};
    c.r = r;
    c.v = dsp::bounded(frame.velocity, 0, 1);
    c.S = (0.55f * c.v + 0.45f) * dsp::bounded(frame.snap, 0, 1);
    c.W = 1 - c.S;
    c.T = std::clamp(dsp::bounded(frame.tone, 0, 1) + 0.16f * (c.v - 0.75f), 0.0f, 1.0f);
    c.sw = dsp::bounded(frame.sweep, 0, 1);
    c.st = frame.sweepTime < 0 ? c.sw : dsp::bounded(frame.sweepTime, 0, 1);
    c.d = dsp::bounded(frame.decay, 0, 1);
    c.Z = (0.2f * c.v + 0.8f) * c.sw;

    const DrumModelInfo& info = kDrumModels[dv.model];
    float u = info.baseHz;
    if (frame.note >= 0) u = 440 * std::exp2((std::min(frame.note, 127.0f) - 69) / 12);
    const float pitch = finiteOr(frame.pitch, 0);
    u *= pitch <= -48 ? 1.0f / 16 : std::exp2(std::min(pitch, 48.0f) / 12);
    c.U = u;
    c.V = u / info.baseHz;
    dv.baseHz = u;

    dv.gain = info.level * c.v * (0.7f * c.v + 0.3f) * dsp::bounded(frame.level, 0, 1);
    dv.active = dv.gain > 0;

    const float hold = finiteOr(frame.hold, 0), sweepHold = finiteOr(frame.sweepHold, 0);
    dv.holdSamples = hold > 0 ? std::min(hold, 0.1f) * r : 0;
    dv.sweepHoldSamples = sweepHold > 0 ? std::min(sweepHold, 0.05f) * r : 0;
    dv.dropLevel = 1 - dsp::bounded(frame.drop, 0, 1);
    dv.dropValue = 1;
    dv.dropFactor =
        std::exp(-1 / (r * (std::isfinite(frame.dropTime) ? std::clamp(frame.dropTime, 0.001f, 1.0f) : 0.03f)));
    dv.tailEnv = 1;
    dv.tailDrift = std::clamp(finiteOr(frame.tailDrift, 0), -12.0f, 12.0f) / 12;
    dv.tailFactor =
        std::exp(-1 / (r * (std::isfinite(frame.tailTime) ? std::clamp(frame.tailTime, 0.01f, 4.0f) : 0.4f)));

    const float drive = dsp::bounded(frame.drive, 0, 1);
    const auto model = DrumModel(dv.model);
    if (drive > 0) {
        dv.driveGain = 14 * drive * drive + 1;
        dv.bias = model == DrumModel::KICK || model == DrumModel::TOM ? 0.18f * drive : 0.0f;
        dv.biasClip = sat(dv.bias);
        dv.driveNormaliser = 1 / (sat(dv.driveGain + dv.bias) - dv.biasClip);
    } else if (model == DrumModel::RIM) {
        dv.driveGain = 2;
        dv.driveNormaliser = 1.016129f;
    }
    dv.dcFactor = std::exp(-1 / (r * 0.026525823f));
    dv.attackCount = r * 0.0002f + 1;
    dv.tick32 = 32;
    setUpModel(dv, c);
    makePower<-1>(dv);
    setUpPadFilters(dv.pad, frame.highpassHz, frame.lowpassHz, r);
}

namespace {

template <int M>
[[gnu::always_inline]] inline float drumSample(DrumVoice& dv) {
    if (!dv.active) return 0;
    const float n = float(dv.counter);
    const float ramp = n < dv.attackCount ? std::min((n + 1) / dv.attackCount, 1.0f) : 1.0f;
    float out = modelSample<M>(dv, ramp);

    stepEnvelopes<M>(dv);
    if (n >= dv.holdSamples && dv.dropLevel < 1) {
        dv.dropValue = dv.dropLevel + (dv.dropValue - dv.dropLevel) * dv.dropFactor;
        out *= dv.dropValue;
    }

    if (dv.driveGain > 1) out = dv.driveNormaliser * (sat(out * dv.driveGain + dv.bias) - dv.biasClip);

    const auto model = M >= 0 ? DrumModel(M) : DrumModel(dv.model);
    if (model == DrumModel::KICK || model == DrumModel::TOM || model == DrumModel::ZAP) {
        const float y = out - dv.dcIn + dv.dcFactor * dv.dcOut;
        dv.dcIn = out;
        dv.dcOut = y;
        out = y;
    }

    out *= dv.gain * dv.releaseLevel * dv.fadeLevel;
    if (dv.releaseSet) dv.releaseLevel *= dv.releaseFactor;
    if (dv.fadeSet) {
        dv.fadeLevel -= dv.fadeStep;
        if (dv.fadeLevel <= 0) {
            dv.fadeLevel = 0;
            dv.active = false;
        }
    }
    if (!std::isfinite(out)) out = 0;
    out = std::clamp(out, -4.0f, 4.0f);

    ++dv.counter;
    if (--dv.tick32 <= 0) {
        dv.tick32 = 32;
        flushStates(dv);
        const bool attackOver =
            float(dv.counter) >= dv.attackCount && (model != DrumModel::CLAP || dv.nextBurst >= dv.burstCount);
        if (attackOver && !heard(dv)) dv.active = false;
    }
    makePower<M>(dv);
    return out;
}

}  // namespace

namespace {

[[gnu::always_inline]] inline float drumSampleOf(DrumVoice& dv) {
    // Each model's own sample, without the steps its model never needs.
    static_assert(kDrumModelCount == 13, "one sample per drum model");
    switch (DrumModel(dv.model)) {
        case DrumModel::KICK: return drumSample<0>(dv);
        case DrumModel::SNARE: return drumSample<1>(dv);
        case DrumModel::CLAP: return drumSample<2>(dv);
        case DrumModel::CLOSED_HAT: return drumSample<3>(dv);
        case DrumModel::OPEN_HAT: return drumSample<4>(dv);
        case DrumModel::TOM: return drumSample<5>(dv);
        case DrumModel::RIM: return drumSample<6>(dv);
        case DrumModel::COWBELL: return drumSample<7>(dv);
        case DrumModel::SHAKER: return drumSample<8>(dv);
        case DrumModel::CYMBAL: return drumSample<9>(dv);
        case DrumModel::ZAP: return drumSample<10>(dv);
        case DrumModel::CONGA: return drumSample<11>(dv);
        case DrumModel::NOISE: return drumSample<12>(dv);
    }
    return drumSample<-1>(dv);
}

float renderDrumPlain(DrumVoice& dv) { return drumSampleOf(dv); }
// The same steps in the three-operand encoding: the same operations, so the same bits.
[[gnu::target("avx2")]] float renderDrumEncoded(DrumVoice& dv) { return drumSampleOf(dv); }

}  // namespace

float renderDrum(DrumVoice& dv, bool encoded) { return encoded ? renderDrumEncoded(dv) : renderDrumPlain(dv); }

float renderDrum(DrumVoice& dv) { return renderDrum(dv, encodedPadRuns()); }

namespace {

[[gnu::always_inline]] inline void setDrumRelease(DrumVoice& dv, float seconds) {
    const float factor = t60(std::max(finiteOr(seconds, 0.0005f), 0.0005f), dv.rate);
    dv.releaseFactor = dv.releaseSet ? std::min(dv.releaseFactor, factor) : factor;
    dv.releaseSet = true;
}

}  // namespace

void releaseDrum(DrumVoice& dv, float seconds) { setDrumRelease(dv, seconds); }

void fadeDrum(DrumVoice& dv, float seconds) {
    const float step = dv.fadeLevel / std::max(seconds * dv.rate, 1.0f);
    dv.fadeStep = dv.fadeSet ? std::max(dv.fadeStep, step) : step;
    dv.fadeSet = true;
}

namespace {

template <int M>
[[gnu::always_inline]] inline float levelOf(const DrumVoice& dv) {
    if (!dv.active) return 0;
    float amp = dv.env[0];
    if (M >= 0 ? M == int(DrumModel::CLAP) : dv.model == std::uint8_t(DrumModel::CLAP))
        amp = std::max(dv.clickEnv, 0.5f * dv.env[0]);
    return dsp::bounded(amp * dv.releaseLevel * dv.fadeLevel, 0, 1);
}

}  // namespace

float drumLevel(const DrumVoice& dv) { return levelOf<-1>(dv); }

DrumFrame padDrumFrame(const Track& track, int pad, const std::array<Lock, kLocksPerNote>& locks, float velocity,
                       std::uint32_t seed, double rate, const PadMacroOffsets& macros) {
    const auto p = std::size_t(std::clamp(pad, 0, kPadCount - 1));
    DrumFrame f{};
    f.model = std::min<std::uint8_t>(track.drumModel[p], kDrumModelCount - 1);
    f.pitch = track.drumPitch[p];
    f.decay = track.drumDecay[p];
    for (const Lock& lock : locks) {
        if (lock.target == 0) break;
        const float v = float(lock.value) / 65535.0f;
        if (lock.target == 11 + 1) f.pitch = std::round((v * 48 - 24) * 100) / 100;
        if (lock.target == 17 + 1) f.decay = v;
    }
    if (macros.pitchRow != nullptr && macros.pitch != 0)
        f.pitch = perceptual::offset(*macros.pitchRow, f.pitch, macros.pitch);
    if (macros.decayRow != nullptr && macros.decay != 0)
        f.decay = perceptual::offset(*macros.decayRow, f.decay, macros.decay);
    f.tone = track.drumTone[p];
    f.sweep = track.drumSweep[p];
    f.snap = track.drumSnap[p];
    f.drive = track.drumDrive[p];
    f.level = 1;
    f.tailDrift = track.drumTailDrift[p];
    f.tailTime = track.drumTailTime[p];
    f.hold = track.drumHold[p];
    f.sweepHold = track.drumSweepHold[p];
    f.drop = track.drumDrop[p];
    f.dropTime = track.drumDropTime[p];
    f.sweepTime = track.drumSweepTime[p];
    const float drumNote = track.drumNote[p];
    f.note = std::isfinite(drumNote) && drumNote >= 0 ? std::round(drumNote) : -1;
    f.highpassHz = track.drumHighpass[p];
    f.lowpassHz = track.drumLowpass[p];
    f.velocity = velocity;
    f.seed = seed;
    f.rate = rate;
    return f;
}

DrumFrame percDrumFrame(const std::array<float, 4>& engine, std::uint8_t percModel, float decaySeconds, int pitch,
                        float transpose, float velocity, std::uint32_t seed, double rate) {
    DrumFrame f{};
    f.model = std::min<std::uint8_t>(percModel, kDrumModelCount - 1);
    f.pitch = 0;
    // 0.01 s..5 s onto 0..1. A decay at or below 0.01 s (or not finite) is the shortest: ln of a
    // non-positive value would give NaN, and a NaN decay a voice that never ends.
    f.decay = std::isfinite(decaySeconds) && decaySeconds > 0.01f
                  ? std::clamp(std::log(decaySeconds / 0.01f) / std::log(500.0f), 0.0f, 1.0f)
                  : 0.0f;
    f.tone = engine[0];
    f.sweep = engine[1];
    f.snap = engine[2];
    f.drive = engine[3];
    f.tailDrift = 0;
    f.tailTime = 0.4f;
    f.hold = 0;
    f.sweepHold = 0;
    f.drop = 0;
    f.dropTime = 0.03f;
    f.sweepTime = -1;
    const float shift = std::isfinite(transpose) ? std::round(transpose) : 0.0f;
    f.note = std::clamp(float(pitch) + shift, 0.0f, 127.0f);
    f.velocity = velocity;
    f.seed = seed;
    f.rate = rate;
    return f;
}

namespace {

// The tuning moved: the drum's own frequency again, out of line with its two powers.
[[gnu::noinline]] void retunePerc(DrumVoice& dv, float note, float shift) {
    dv.percNote = note;
    dv.percShift = shift;
    dv.percHz = 440 * std::exp2((note - 69) / 12) * std::exp2(shift / 12);
}

// The pitch ratio for moved inputs, out of line, kept with the inputs it was made for.
[[gnu::noinline]] void makePercRatio(DrumVoice& dv, float frequency, int pitch, float transpose) {
    const float shift = std::isfinite(transpose) ? std::round(transpose) : 0.0f;
    const float note = float(pitch);
    if (!(osc::same(note, dv.percNote) && osc::same(shift, dv.percShift))) retunePerc(dv, note, shift);
    const float ratio = frequency / dv.percHz;
    dv.percRatio = std::isfinite(ratio) ? std::clamp(ratio, 1.0f / 16, 16.0f) : 1.0f;
    dv.percPitch = pitch;
    dv.percTranspose = transpose;
    dv.percFrequency = frequency;
}

// Eight (or four) frames of a PERC drum whose model has a four-frame kernel, made ahead into
// dv.ahead with the drum kept in dv.before; false where the kernel leaves the first four to the
// frame by frame path, or the voice ends within them (the voice frame reads the drum's gate every
// frame).
bool percFourPlain(DrumVoice& dv);
bool percFourEncoded(DrumVoice& dv);

// The drum taken back to where its four frames began and stepped on through the frames already
// given, one by one, with the ratio and the requests they were made with; the tuning and the
// requests that came since are kept.
[[gnu::noinline]] void percCatchUp(DrumVoice& dv) {
    const DrumState now = dv;
    const PercAhead made = dv.ahead;
    static_cast<DrumState&>(dv) = dv.before;
    dv.pitchRatio = made.ratio;
    for (int j = 0; j < made.given; ++j) drumSampleOf(dv);
    dv.percNote = now.percNote;
    dv.percShift = now.percShift;
    dv.percHz = now.percHz;
    dv.percPitch = now.percPitch;
    dv.percTranspose = now.percTranspose;
    dv.percFrequency = now.percFrequency;
    dv.percRatio = now.percRatio;
    dv.releaseSet = now.releaseSet;
    dv.releaseFactor = now.releaseFactor;
    dv.fadeSet = now.fadeSet;
    dv.fadeStep = now.fadeStep;
    dv.ahead = PercAhead{};
}

// A PERC sample with its drum's sample inlined, into each encoding's own function below. A ratio
// held from the sample before has the drum make eight frames ahead, four at once, where its model
// can; the next ones give theirs while the ratio and the requests stay as they were.
template <bool Wide>
[[gnu::always_inline]] inline float percSample(DrumVoice& dv, const OscillatorInput& in, int pitch,
                                               float transpose) {
    const float frequency = in.frequency;
    if (!(pitch == dv.percPitch && osc::same(transpose, dv.percTranspose) && osc::same(frequency, dv.percFrequency)))
        makePercRatio(dv, frequency, pitch, transpose);
    PercAhead& ahead = dv.ahead;
    if (ahead.given < ahead.count) {
        if (osc::same(dv.percRatio, ahead.ratio) && dv.releaseSet == ahead.releaseSet &&
            osc::same(dv.releaseFactor, ahead.releaseFactor) && !dv.fadeSet)
            return ahead.out[std::size_t(ahead.given++)];
        percCatchUp(dv);
    }
    const bool held = osc::same(dv.percRatio, dv.pitchRatio);
    dv.pitchRatio = dv.percRatio;
    if (held && dv.active && !dv.fadeSet && dv.tick32 >= 1 && (Wide ? percFourEncoded(dv) : percFourPlain(dv)))
        return ahead.out[0];
    return drumSampleOf(dv);
}

float percPlain(DrumVoice& dv, const OscillatorInput& in, int pitch, float transpose) {
    return percSample<false>(dv, in, pitch, transpose);
}

// The same steps in the three-operand encoding, so the same bits, with no call between the
// tuning and the drum.
[[gnu::target("avx2")]] float percEncoded(DrumVoice& dv, const OscillatorInput& in, int pitch, float transpose) {
    return percSample<true>(dv, in, pitch, transpose);
}

}  // namespace

float renderPerc(DrumVoice& dv, const OscillatorInput& in, int pitch, float transpose, bool encoded) {
    return encoded ? percEncoded(dv, in, pitch, transpose) : percPlain(dv, in, pitch, transpose);
}

float renderPerc(DrumVoice& dv, const OscillatorInput& in, int pitch, float transpose) {
    return renderPerc(dv, in, pitch, transpose, encodedPadRuns());
}

PadOutput renderPad(DrumVoice& dv, const PadInput& in) {
    PadFilters& pf = dv.pad;
    PadOutput out{};
    if (in.gate > 0 && in.playing && !in.keyHeld && in.now >= in.endTime) {
        out.gateReleased = !in.released;
        releaseDrum(dv, in.gate);
    }
    float m = drumSample<-1>(dv) * in.level * in.velocity * 0.66f;
    if (pf.highpass) m = drum::highPass(pf.high, m);
    if (pf.lowpass) m = drum::lowPass(pf.low, m);
    out.level = levelOf<-1>(dv);
    if (!dv.active || ((in.released || out.gateReleased || in.cut || in.fastStopped) && out.level < 2e-5f)) {
        out.ended = true;
        return out;
    }
    out.mid = m;
    out.side = -0.85f * in.pan * m;
    return out;
}

namespace {

// drumSample's last step over four frames: a blown sample is silenced, the rest clamped.
[[gnu::always_inline]] inline dsp::Four fourClamped(dsp::Four out) {
    using dsp::Four;
    using dsp::FourInts;
    out = dsp::select4((Four)((FourInts)out & 0x7fffffff) <= std::numeric_limits<float>::max(), out, Four{});
    return drum::clampLanes4(out, -4.0f, 4.0f);
}

// Four frames' output stage: a blown sample is silenced, the rest clamped, leveled, through the
// Pad's own filters frame after frame, and stored as mid and side.
[[gnu::always_inline]] inline void padFourOut(DrumVoice& dv, const PadRun& in, dsp::Four out, float* __restrict mid,
                                              float* __restrict side) {
    using dsp::Four;
    using dsp::FourInts;
    out = fourClamped(out);
    Four m = out * in.level * in.velocity * 0.66f;
    PadFilters& pf = dv.pad;
    if (pf.highpass || pf.lowpass) {
        float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3];
        if (pf.highpass) {
            m0 = drum::highPass(pf.high, m0);
            m1 = drum::highPass(pf.high, m1);
            m2 = drum::highPass(pf.high, m2);
            m3 = drum::highPass(pf.high, m3);
        }
        if (pf.lowpass) {
            m0 = drum::lowPass(pf.low, m0);
            m1 = drum::lowPass(pf.low, m1);
            m2 = drum::lowPass(pf.low, m2);
            m3 = drum::lowPass(pf.low, m3);
        }
        m = Four{m0, m1, m2, m3};
    }
    dsp::store4(mid, m);
    dsp::store4(side, -0.85f * in.pan * m);
}

// The counts of four frames from `counter`: below 2^31 they convert as signed ones, four at once.
[[gnu::always_inline]] inline dsp::Four fourCounts(std::uint32_t counter) {
    using dsp::Four;
    return counter < 0x7ffffff0u ? __builtin_convertvector(std::int32_t(counter) + dsp::FourInts{0, 1, 2, 3}, Four)
                                 : Four{float(counter), float(counter + 1), float(counter + 2), float(counter + 3)};
}

// The drop's level at the four frames of counts `ns`, stepping `dropValue` at each past the hold.
[[gnu::always_inline]] inline dsp::Four fourDrops(const DrumVoice& dv, dsp::Four ns, float& dropValue) {
    const auto dropped = [&](int j) {
        if (!(ns[j] >= dv.holdSamples)) return 1.0f;
        dropValue = dv.dropLevel + (dropValue - dv.dropLevel) * dv.dropFactor;
        return dropValue;
    };
    // Made from registers, not from four stores: a load of 16 bytes that four smaller stores wrote
    // waits for them all to leave the store buffer.
    const float d0 = dropped(0), d1 = dropped(1), d2 = dropped(2), d3 = dropped(3);
    return dsp::Four{d0, d1, d2, d3};
}

// The DC blocker over four frames of `out`: its input differences side by side, its feedback
// frame after frame, the end check's flush taken at frame `checked` + 1 when it falls inside the
// four. Seven runs of four frames in eight have no end check inside them and take no flush.
[[gnu::always_inline]] inline dsp::Four fourBlocked(const DrumVoice& dv, dsp::Four out, int checked) {
    using dsp::Four;
    using dsp::FourInts;
    Four before{dv.dcIn, out[0], out[1], out[2]};
    const float c = dv.dcFactor;
    float y0, y1, y2, y3;
    if (checked < 3) {
        before = dsp::select4(FourInts{0, 1, 2, 3} == checked + 1, dsp::flush4(before), before);
        const Four differences = out - before;
        y0 = differences[0] + c * dv.dcOut;
        y1 = differences[1] + c * (checked == 0 ? drum::flushed(y0) : y0);
        y2 = differences[2] + c * (checked == 1 ? drum::flushed(y1) : y1);
        y3 = differences[3] + c * (checked == 2 ? drum::flushed(y2) : y2);
    } else {
        const Four differences = out - before;
        y0 = differences[0] + c * dv.dcOut;
        y1 = differences[1] + c * y0;
        y2 = differences[2] + c * y1;
        y3 = differences[3] + c * y2;
    }
    return Four{y0, y1, y2, y3};
}

// Four KICK frames of a Pad run side by side, frames k .. k + 3 into mid and side, when none of
// them meets the Note's end or a fade. Each frame takes drumSample's steps in its order: the
// recursions (envelopes, phases, noise band, DC blocker, the Pad's filters) frame after frame, the
// rest in a lane per frame. A quiet voice whose level falls below the end in any of the four, or
// an end check before the last frame that would change a value, leaves the drum voice as it was
// and returns -1, for the frame by frame path; else 1 when the last frame's end check ended the
// voice (its output 0), and 0. `Wide`: built for the wider registers, where the body's and the
// click's sines share their divisions.
template <bool Wide, typename Store>
[[gnu::always_inline]] inline int kickFourWith(DrumVoice& dv, bool quiet, Store store) {
    using dsp::Four;
    using dsp::FourInts;
    using dsp::select4;
    const std::uint32_t counter = dv.counter;
    const Four ns = fourCounts(counter);
    // The envelopes side by side, {amp, pitch, click, blip} and {tail, release}, each frame's a row:
    // a step the frame skips multiplies by 1, which leaves every value as it was.
    const Four one{1, 1, 1, 1};
    const Four factors{dv.envFactor[0], dv.pitchFactor, dv.clickFactor, dv.blipFactor};
    const Four laterFactors{dv.tailFactor, dv.releaseSet ? dv.releaseFactor : 1.0f, 1, 1};
    Four rows[5], laterRows[5];
    rows[0] = Four{dv.env[0], dv.pitchEnv, dv.clickEnv, dv.blipEnv};
    laterRows[0] = Four{dv.tailEnv, dv.releaseLevel, 0, 0};
    const float first = ns[0];
    // Past the holds and the amp's start at the first frame, and so at every later one.
    const bool settled = !(first < dv.holdSamples) && !(first < dv.envStart[0]) && first >= dv.sweepHoldSamples;
    if (settled) {
        for (int j = 0; j < 4; ++j) {
            rows[j + 1] = rows[j] * factors;
            laterRows[j + 1] = laterRows[j] * laterFactors;
        }
    } else {
        constexpr float kAlways = -std::numeric_limits<float>::infinity();
        const Four holds{dv.holdSamples, kAlways, kAlways, kAlways};
        const Four starts{dv.envStart[0], kAlways, kAlways, kAlways};
        const Four pitchHold{dv.sweepHoldSamples, dv.sweepHoldSamples, dv.sweepHoldSamples, dv.sweepHoldSamples};
        const FourInts pitchLane{0, -1, 0, 0};
        for (int j = 0; j < 4; ++j) {
            const Four nj{ns[j], ns[j], ns[j], ns[j]};
            // amp: neither held nor before its start; pitch: from the sweep's hold on.
            const FourInts held = (nj < holds) | (nj < starts);
            const FourInts stepping = ((nj >= pitchHold) & pitchLane) | (~held & ~pitchLane);
            rows[j + 1] = rows[j] * select4(stepping, factors, one);
            laterRows[j + 1] = laterRows[j] * laterFactors;
        }
    }
    // Frames in lanes, lane j frame j's value before its step.
    const Four env0 = drum::firstLanes(rows[0], rows[1], rows[2], rows[3]);
    const Four pitchEnv = drum::secondLanes(rows[0], rows[1], rows[2], rows[3]);
    const Four clickEnv = drum::thirdLanes(rows[0], rows[1], rows[2], rows[3]);
    // The blip and tail after each frame's step, for the next frame's power.
    const Four blip = drum::fourthLanes(rows[1], rows[2], rows[3], rows[4]);
    const Four tail = drum::firstLanes(laterRows[1], laterRows[2], laterRows[3], laterRows[4]);
    const Four release = drum::secondLanes(laterRows[0], laterRows[1], laterRows[2], laterRows[3]);
    float dropValue = dv.dropValue;
    const bool dropping = dv.dropLevel < 1;
    const Four drop = dropping ? fourDrops(dv, ns, dropValue) : one;
    // The end check of frame `checked` (its count reaching 0), when it falls before the last frame:
    // its flush must leave every envelope as it is and the voice must be heard, else the frames go
    // one by one. The DC blocker's flush there is taken in its place below.
    const int checked = dv.tick32 - 1;
    if (checked < 3) {
        // Picked by constant indices, so that the rows can stay in registers.
        const Four at = checked == 0 ? rows[1] : checked == 1 ? rows[2] : rows[3];
        const Four laterAt = checked == 0 ? laterRows[1] : checked == 1 ? laterRows[2] : laterRows[3];
        if (_mm_movemask_ps(Four((FourInts)dsp::flush4(at) == (FourInts)at)) != 15 ||
            std::bit_cast<std::uint32_t>(drum::flushed(laterAt[0])) != std::bit_cast<std::uint32_t>(laterAt[0]))
            return -1;
        if (float(counter + std::uint32_t(checked) + 1) >= dv.attackCount && !heardAt(dv, at[0], at[2], laterAt[1]))
            return -1;
    }
    const float fade = dv.fadeLevel;
    // The level after each frame, as levelOf reads it (the last frame's flush only zeroes a level
    // far below the end), for a quiet voice: the amp and the release only fall (their factors are
    // at most 1, so each rounded product is at most the value before), so the last frame's level
    // is the lowest of the four and stands for them all.
    if (quiet && !(rows[4][0] * laterRows[4][1] * fade >= 2e-5f)) return -1;
    Four ramp = one;
    if (ns[0] < dv.attackCount) {
        const Four rising = (ns + 1) / dv.attackCount;
        ramp = select4(ns < dv.attackCount, select4(1.0f < rising, ramp, rising), ramp);
    }
    // The power frame 0 made ahead, then each next frame's from the envelopes the frame before
    // stepped, and the one after the last frame's for the next sample, as makePower makes it.
    const Four ahead = drum::exp2Within4(blip * dv.blipLevel + (1 - tail) * dv.tailDrift);
    const Four power = __builtin_shufflevector(Four{dv.power, 0, 0, 0}, ahead, 0, 4, 5, 6);
    const Four hz = dv.baseHz * dv.pitchRatio * (1 + dv.pitchDepth * pitchEnv) * power;
    // stepped4's limits on the increments, taken once for the four frames.
    const Four bodyInc = drum::clampLanes4(hz / dv.rate, 0.0f, 0.45f);
    const float clickInc = drum::clampLanes4(Four{dv.increment[1], 0, 0, 0}, 0.0f, 0.45f)[0];
    Four phases[4];
    Four ph{dv.phase[0], dv.phase[1], 0, 0};
    dsp::Svf noiseBand = dv.filter[0];
    std::uint32_t noise = dv.noise;
    for (int j = 0; j < 4; ++j) {
        phases[j] = ph;
        const Four q = ph + Four{bodyInc[j], clickInc, 0, 0};
        ph = select4(q >= 1.0f, q - 1.0f, q);
    }
    const auto banded = [&] {
        drum::step(noiseBand, drumNoise(noise));
        return noiseBand.k * noiseBand.bp;
    };
    const float b0 = banded(), b1 = banded(), b2 = banded(), b3 = banded();
    const Four band{b0, b1, b2, b3};
    const Four bodyPhase = drum::firstLanes(phases[0], phases[1], phases[2], phases[3]);
    const Four clickPhase = drum::secondLanes(phases[0], phases[1], phases[2], phases[3]);
    Four bodySine = bodyPhase, click = clickPhase;
    if constexpr (Wide) {
        drum::psin4WithinBoth(bodySine, click);
    } else {
        bodySine = psin4Within(bodySine);
        click = psin4Within(click);
    }
    const Four body = drum::softClip4((dv.toneDrive + 1) * bodySine) * dv.toneNormaliser;
    Four out = ramp * env0 * body + dv.clickLevel * clickEnv * (1.4f * band + 0.6f * click);
    if (dropping) out *= drop;  // 1 where the drop has not begun
    if (dv.driveGain > 1) out = dv.driveNormaliser * (drum::softClip4(out * dv.driveGain + dv.bias) - dv.biasClip);
    const Four driven = out;
    const Four blocked = fourBlocked(dv, out, checked);
    out = blocked * (dv.gain * release * fade);
    store(out);

    dv.env[0] = rows[4][0];
    dv.pitchEnv = rows[4][1];
    dv.clickEnv = rows[4][2];
    dv.blipEnv = rows[4][3];
    dv.tailEnv = laterRows[4][0];
    dv.releaseLevel = laterRows[4][1];
    dv.dropValue = dropValue;
    dv.lastHz = hz[3];
    dv.phase[0] = ph[0];
    dv.phase[1] = ph[1];
    dv.filter[0] = noiseBand;
    dv.noise = noise;
    dv.dcIn = driven[3];
    dv.dcOut = blocked[3];
    dv.counter = counter + 4;
    dv.tick32 = checked < 3 ? dv.tick32 + 28 : dv.tick32 - 4;
    if (dv.tick32 <= 0) {
        dv.tick32 = 32;
        flushStates(dv);
        if (float(dv.counter) >= dv.attackCount && !heard(dv)) dv.active = false;
        makePower<int(DrumModel::KICK)>(dv);  // the flush may have zeroed the blip or the tail
    } else {
        dv.power = ahead[3];
    }
    return dv.active ? 0 : 1;
}

// The eight-frame forms below are only ever inlined into code built for the wider registers, so
// their vectors never cross a call.
TARVEL_TARGET_BEGIN("avx2")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Frames in lanes from eight rows of envelopes: lane j of out[i] is row j's lane i, for the first
// N lanes of the rows.
template <int N>
[[gnu::always_inline]] inline void rowsToLanes(const drum::Eight (&r)[8], drum::Eight (&out)[N]) {
    static_assert(N == 6 || N == 8);
    const auto lanes = [](const drum::Eight* q, __m256 (&u)[4]) {
        const __m256 t0 = _mm256_unpacklo_ps(__m256(q[0]), __m256(q[1]));
        const __m256 t1 = _mm256_unpackhi_ps(__m256(q[0]), __m256(q[1]));
        const __m256 t2 = _mm256_unpacklo_ps(__m256(q[2]), __m256(q[3]));
        const __m256 t3 = _mm256_unpackhi_ps(__m256(q[2]), __m256(q[3]));
        u[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));  // lanes 0 and 4 of the four rows
        u[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));  // lanes 1 and 5
        u[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));  // lanes 2 and 6
        u[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));  // lanes 3 and 7
    };
    __m256 u[4], v[4];
    lanes(r, u);
    lanes(r + 4, v);
    out[0] = drum::Eight(_mm256_permute2f128_ps(u[0], v[0], 0x20));
    out[1] = drum::Eight(_mm256_permute2f128_ps(u[1], v[1], 0x20));
    out[2] = drum::Eight(_mm256_permute2f128_ps(u[2], v[2], 0x20));
    out[3] = drum::Eight(_mm256_permute2f128_ps(u[3], v[3], 0x20));
    out[4] = drum::Eight(_mm256_permute2f128_ps(u[0], v[0], 0x31));
    out[5] = drum::Eight(_mm256_permute2f128_ps(u[1], v[1], 0x31));
    if constexpr (N == 8) {
        out[6] = drum::Eight(_mm256_permute2f128_ps(u[2], v[2], 0x31));
        out[7] = drum::Eight(_mm256_permute2f128_ps(u[3], v[3], 0x31));
    }
}

// Lane `i` of eight.
[[gnu::always_inline]] inline float laneOf(drum::Eight v, int i) {
    return _mm256_cvtss_f32(_mm256_permutevar8x32_ps(__m256(v), _mm256_set1_epi32(i)));
}

// Each lane the lane before it, lane 0 `first`.
[[gnu::always_inline]] inline drum::Eight shiftedIn(float first, drum::Eight v) {
    const __m256 later = _mm256_permutevar8x32_ps(__m256(v), _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
    return drum::Eight(_mm256_blend_ps(later, _mm256_set1_ps(first), 1));
}

// The envelopes' rows from rows[0], frame j's before its step in rows[j]; returns the row after the
// eighth frame's step.
[[gnu::always_inline]] inline drum::Eight steppedRows(drum::Eight (&rows)[8], drum::Eight factors) {
    for (int j = 0; j < 7; ++j) rows[j + 1] = rows[j] * factors;
    return rows[7] * factors;
}

// Eight draws of drumNoise, one after another, into `draws`, and the state eight steps on: two
// lanes four steps apart (osc::noiseFourSteps) take four steps side by side, where the draws one
// by one took eight steps in a row.
[[gnu::always_inline]] inline void drumNoiseEight(std::uint32_t& s, float (&draws)[8]) {
    using Lanes = std::uint32_t __attribute__((vector_size(16)));
    Lanes x{s, osc::noiseFourSteps(s), 0, 0};
    dsp::Four drawn[4];
    for (dsp::Four& d : drawn) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        d = __builtin_convertvector((dsp::FourInts)x, dsp::Four) * 0x1p-31f;
    }
    s = x[1];
    for (int k = 0; k < 4; ++k) {
        draws[k] = drawn[k][0];
        draws[4 + k] = drawn[k][1];
    }
}

// heardAt with the first three envelopes given, the fourth from the voice.
[[gnu::always_inline]] inline bool heardWith(const DrumVoice& dv, float amp, float second, float third, float click,
                                             float releaseLevel) {
    float sum = dv.clickWeight * click;
    sum += dv.envWeight[0] * amp;
    sum += dv.envWeight[1] * second;
    sum += dv.envWeight[2] * third;
    sum += dv.envWeight[3] * dv.env[3];
    const float drive = dv.driveGain > 1 ? dv.driveGain * dv.driveNormaliser : 1.0f;
    const float loudness = dv.fadeLevel * releaseLevel * dv.gain * sum * drive * 1.5f;
    return loudness >= kEndLevel;
}


// Two phases stepped frame after frame by each frame's increments {first, second} (frame j's in
// lane j), and their sines, a frame a lane; `ph` holds the phases before and, after, those past
// the eighth frame.
[[gnu::always_inline]] inline void pairSines8(drum::Eight firstInc, drum::Eight secondInc, dsp::Four& ph,
                                              drum::Eight& first, drum::Eight& second) {
    using dsp::Four;
    // Each frame's pair in the low lanes of a row, interleaved from the lanes (the high lanes, which
    // step phases nobody reads, hold the next frame's pair or the same).
    const __m256 early = _mm256_unpacklo_ps(__m256(firstInc), __m256(secondInc));  // frames 0, 1 | 4, 5
    const __m256 late = _mm256_unpackhi_ps(__m256(firstInc), __m256(secondInc));   // frames 2, 3 | 6, 7
    const __m128 e0 = _mm256_castps256_ps128(early), e1 = _mm256_extractf128_ps(early, 1);
    const __m128 l0 = _mm256_castps256_ps128(late), l1 = _mm256_extractf128_ps(late, 1);
    const Four increments[8] = {Four(e0), Four(_mm_movehl_ps(e0, e0)), Four(l0), Four(_mm_movehl_ps(l0, l0)),
                                Four(e1), Four(_mm_movehl_ps(e1, e1)), Four(l1), Four(_mm_movehl_ps(l1, l1))};
    Four phases[8];
    for (int j = 0; j < 8; ++j) {
        phases[j] = ph;
        const Four q = ph + increments[j];
        ph = dsp::select4(q >= 1.0f, q - 1.0f, q);
    }
    first = drum::psin8Within(drum::joined8(drum::firstLanes(phases[0], phases[1], phases[2], phases[3]),
                                            drum::firstLanes(phases[4], phases[5], phases[6], phases[7])));
    second = drum::psin8Within(drum::joined8(drum::secondLanes(phases[0], phases[1], phases[2], phases[3]),
                                             drum::secondLanes(phases[4], phases[5], phases[6], phases[7])));
}

// The DC blocker as fourBlocked takes it, over eight frames from the voice's dcIn and dcOut, with
// the end check's flush of frame `checked`'s state when that falls before the last frame.
[[gnu::always_inline]] inline drum::Eight dcBlocked8(const DrumVoice& dv, drum::Eight out, int checked) {
    using drum::Eight;
    Eight before = shiftedIn(dv.dcIn, out);
    const float c = dv.dcFactor;
    float y[8];
    if (checked < 7) {
        const drum::EightInts index{0, 1, 2, 3, 4, 5, 6, 7};
        before = drum::select8(index == checked + 1, drum::flush8(before), before);
        const Eight differences = out - before;
        float previous = dv.dcOut;
        for (int j = 0; j < 8; ++j) {
            y[j] = differences[j] + c * previous;
            previous = j == checked ? drum::flushed(y[j]) : y[j];
        }
    } else {
        const Eight differences = out - before;
        float previous = dv.dcOut;
        for (int j = 0; j < 8; ++j) {
            y[j] = differences[j] + c * previous;
            previous = y[j];
        }
    }
    return Eight{y[0], y[1], y[2], y[3], y[4], y[5], y[6], y[7]};
}

// The drop's level at each of eight frames; `dropValue` ends at the eighth's.
[[gnu::always_inline]] inline drum::Eight dropRamp8(const DrumVoice& dv, float& dropValue) {
    float d[8];
    for (float& value : d) {
        dropValue = dv.dropLevel + (dropValue - dv.dropLevel) * dv.dropFactor;
        value = dropValue;
    }
    return drum::Eight{d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]};
}

// The drive over eight frames, or the frames as they are when it is off.
[[gnu::always_inline]] inline drum::Eight driven8(const DrumVoice& dv, drum::Eight out) {
    if (dv.driveGain > 1) out = dv.driveNormaliser * (drum::softClip8(out * dv.driveGain + dv.bias) - dv.biasClip);
    return out;
}

// Eight KICK frames of a Pad run, as kickFourWith takes four, for a voice past its holds, the amp's
// start and the attack: the recursions frame after frame, the rest in a lane per frame of the wide
// registers, and the drum voice read and written once for the eight. The envelopes step as one
// row {amp, pitch, click, blip, tail, release}; a voice in its holds or attack, or whose end check
// inside the eight would change a value or end it, is left as it was (-1), for kickFourWith. The
// same returns as kickFourWith.
template <typename Store>
[[gnu::always_inline]] inline int kickEightWith(DrumVoice& dv, bool quiet, Store store) {
    using drum::Eight;
    using drum::EightInts;
    using dsp::Four;
    const std::uint32_t counter = dv.counter;
    const float first = float(counter);
    // Past the holds (the drop's too), the amp's start and the attack at the first frame, and so
    // at every later one: every envelope steps at every frame and the ramp is 1.
    if (counter >= 0x7ffffff0u || !(first >= dv.holdSamples) || first < dv.envStart[0] ||
        !(first >= dv.sweepHoldSamples) || first < dv.attackCount)
        return -1;
    const Eight factors{dv.envFactor[0], dv.pitchFactor, dv.clickFactor, dv.blipFactor,
                        dv.tailFactor,   dv.releaseSet ? dv.releaseFactor : 1.0f, 1, 1};
    Eight rows[8];
    rows[0] = Eight{dv.env[0], dv.pitchEnv, dv.clickEnv, dv.blipEnv, dv.tailEnv, dv.releaseLevel, 0, 0};
    const Eight last = steppedRows(rows, factors);  // after the eighth frame's steps
    Eight lanes[6];
    rowsToLanes(rows, lanes);
    // Each frame's value before its step, frame j's in lane j.
    const Eight amp = lanes[0], pitchEnv = lanes[1], clickEnv = lanes[2], release = lanes[5];
    // The blip and tail after each frame's step, for the next frame's power: the rows' own products.
    const Eight blip = lanes[3] * dv.blipFactor, tail = lanes[4] * dv.tailFactor;
    const EightInts index{0, 1, 2, 3, 4, 5, 6, 7};
    // The end check of frame `checked`, when it falls before the last frame: its flush must leave
    // every envelope as it is (the values before frame checked + 1) and the voice must be heard.
    const int checked = dv.tick32 - 1;
    if (checked < 7) {
        const auto kept = [](Eight v) { return (EightInts)drum::flush8(v) == (EightInts)v; };
        const EightInts moved = (index == checked + 1) &
                                ~(kept(amp) & kept(pitchEnv) & kept(clickEnv) & kept(lanes[3]) & kept(lanes[4]));
        if (_mm256_movemask_ps(__m256(Eight(moved))) != 0) return -1;
        if (float(counter + std::uint32_t(checked) + 1) >= dv.attackCount &&
            !heardAt(dv, laneOf(amp, checked + 1), laneOf(clickEnv, checked + 1), laneOf(release, checked + 1)))
            return -1;
    }
    const float fade = dv.fadeLevel;
    // As in kickFourWith, the last frame's level is the lowest of the eight.
    if (quiet && !(last[0] * last[5] * fade >= 2e-5f)) return -1;
    float dropValue = dv.dropValue;
    const bool dropping = dv.dropLevel < 1;
    Eight drop{};
    if (dropping) drop = dropRamp8(dv, dropValue);
    const Eight ahead = drum::exp2Within8(blip * dv.blipLevel + (1 - tail) * dv.tailDrift);
    const Eight power = shiftedIn(dv.power, ahead);
    const Eight hz = dv.baseHz * dv.pitchRatio * (1 + dv.pitchDepth * pitchEnv) * power;
    const Eight bodyInc = drum::clampLanes8(hz / dv.rate, 0.0f, 0.45f);
    const float clickInc = drum::clampLanes4(Four{dv.increment[1], 0, 0, 0}, 0.0f, 0.45f)[0];
    Four ph{dv.phase[0], dv.phase[1], 0, 0};
    Eight bodySine, click;
    pairSines8(bodyInc, Eight(_mm256_set1_ps(clickInc)), ph, bodySine, click);
    // The noise band's state and coefficients in locals, drum::step's operations in its order: a
    // whole dsp::Svf held in a local went through memory at every step.
    const dsp::Svf& noiseBand = dv.filter[0];
    const float a1 = noiseBand.a1, a2 = noiseBand.a2, a3 = noiseBand.a3, bandK = noiseBand.k;
    float s1 = noiseBand.s1, s2 = noiseBand.s2, bp = noiseBand.bp, lp = noiseBand.lp;
    std::uint32_t noise = dv.noise;
    float draws[8];
    drumNoiseEight(noise, draws);
    int drawn = 0;
    const auto banded = [&] {
        const float t = draws[drawn++] - s2;
        bp = a1 * s1 + a2 * t;
        lp = s2 + a2 * s1 + a3 * t;
        s1 = drum::flushed(2.0f * bp - s1);
        s2 = drum::flushed(2.0f * lp - s2);
        return bp;
    };
    // The band's gain on the eight at once.
    const float b0 = banded(), b1 = banded(), b2 = banded(), b3 = banded();
    const float b4 = banded(), b5 = banded(), b6 = banded(), b7 = banded();
    const Eight band = bandK * Eight{b0, b1, b2, b3, b4, b5, b6, b7};
    const Eight body = drum::softClip8((dv.toneDrive + 1) * bodySine) * dv.toneNormaliser;
    // The ramp is 1, and 1 times the amp is the amp.
    Eight out = amp * body + dv.clickLevel * clickEnv * (1.4f * band + 0.6f * click);
    if (dropping) out *= drop;
    out = driven8(dv, out);
    const Eight driven = out;
    const Eight blocked = dcBlocked8(dv, out, checked);
    out = blocked * (dv.gain * release * fade);
    store(out);

    dv.env[0] = last[0];
    dv.pitchEnv = last[1];
    dv.clickEnv = last[2];
    dv.blipEnv = last[3];
    dv.tailEnv = last[4];
    dv.releaseLevel = last[5];
    dv.dropValue = dropValue;
    dv.lastHz = hz[7];
    dv.phase[0] = ph[0];
    dv.phase[1] = ph[1];
    dv.filter[0].s1 = s1;
    dv.filter[0].s2 = s2;
    dv.filter[0].bp = bp;
    dv.filter[0].lp = lp;
    dv.noise = noise;
    dv.dcIn = driven[7];
    dv.dcOut = blocked[7];
    dv.counter = counter + 8;
    dv.tick32 = checked < 7 ? dv.tick32 + 24 : dv.tick32 - 8;
    if (dv.tick32 <= 0) {
        dv.tick32 = 32;
        flushStates(dv);
        if (float(dv.counter) >= dv.attackCount && !heard(dv)) dv.active = false;
        makePower<int(DrumModel::KICK)>(dv);  // the flush may have zeroed the blip or the tail
    } else {
        dv.power = ahead[7];
    }
    return dv.active ? 0 : 1;
}

// Eight TOM frames of a Pad run, as tomFourWith takes four, for a voice past its holds, the starts
// and the attack, as kickEightWith takes KICK's: the envelopes as one row {amp, pitch, click, blip,
// tail, release, second, third}. The same returns as tomFourWith.
template <typename Store>
[[gnu::always_inline]] inline int tomEightWith(DrumVoice& dv, bool quiet, Store store) {
    using drum::Eight;
    using drum::EightInts;
    using dsp::Four;
    const std::uint32_t counter = dv.counter;
    const float first = float(counter);
    if (counter >= 0x7ffffff0u || !(first >= dv.holdSamples) || first < dv.envStart[0] || first < dv.envStart[1] ||
        first < dv.envStart[2] || !(first >= dv.sweepHoldSamples) || first < dv.attackCount)
        return -1;
    const Eight factors{dv.envFactor[0], dv.pitchFactor, dv.clickFactor, dv.blipFactor,
                        dv.tailFactor,   dv.releaseSet ? dv.releaseFactor : 1.0f, dv.envFactor[1], dv.envFactor[2]};
    Eight rows[8];
    rows[0] = Eight{dv.env[0], dv.pitchEnv, dv.clickEnv, dv.blipEnv, dv.tailEnv, dv.releaseLevel, dv.env[1], dv.env[2]};
    const Eight last = steppedRows(rows, factors);
    Eight lanes[8];
    rowsToLanes(rows, lanes);
    const Eight amp = lanes[0], pitchEnv = lanes[1], clickEnv = lanes[2], release = lanes[5];
    const Eight env1 = lanes[6], env2 = lanes[7];
    const Eight blip = lanes[3] * dv.blipFactor, tail = lanes[4] * dv.tailFactor;
    const EightInts index{0, 1, 2, 3, 4, 5, 6, 7};
    // The end check before the last frame: its flush must leave every envelope as it is (the
    // release takes none) and the voice must be heard.
    const int checked = dv.tick32 - 1;
    if (checked < 7) {
        const auto kept = [](Eight v) { return (EightInts)drum::flush8(v) == (EightInts)v; };
        const EightInts moved = (index == checked + 1) & ~(kept(amp) & kept(pitchEnv) & kept(clickEnv) &
                                                           kept(lanes[3]) & kept(lanes[4]) & kept(env1) & kept(env2));
        if (_mm256_movemask_ps(__m256(Eight(moved))) != 0) return -1;
        if (float(counter + std::uint32_t(checked) + 1) >= dv.attackCount) {
            const int at = checked + 1;
            if (!heardWith(dv, laneOf(amp, at), laneOf(env1, at), laneOf(env2, at), laneOf(clickEnv, at),
                           laneOf(release, at)))
                return -1;
        }
    }
    const float fade = dv.fadeLevel;
    if (quiet && !(last[0] * last[5] * fade >= 2e-5f)) return -1;
    float dropValue = dv.dropValue;
    const bool dropping = dv.dropLevel < 1;
    Eight drop{};
    if (dropping) drop = dropRamp8(dv, dropValue);
    const Eight ahead = drum::exp2Within8(blip * dv.blipLevel + (1 - tail) * dv.tailDrift);
    const Eight power = shiftedIn(dv.power, ahead);
    const Eight hz = dv.baseHz * dv.pitchRatio * (1 + dv.pitchDepth * pitchEnv) * power;
    const float r = dv.rate;
    const Eight bodyInc = drum::clampLanes8(hz / r, 0.0f, 0.45f);
    const Eight partialInc = drum::clampLanes8(1.5f * hz / r, 0.0f, 0.45f);
    Four ph{dv.phase[0], dv.phase[1], 0, 0};
    Eight s0, s1;
    pairSines8(bodyInc, partialInc, ph, s0, s1);
    // The noise's two filters frame after frame, their states in locals (drum::SvfState).
    drum::SvfState band(dv.filter[0]), lowFilter(dv.filter[1]);
    std::uint32_t noise = dv.noise;
    float draws[8];
    drumNoiseEight(noise, draws);
    float bps[8], lows[8];
    for (int j = 0; j < 8; ++j) {
        const float n1 = draws[j];
        band.step(dv.filter[0], n1);
        bps[j] = band.bp;
        lowFilter.step(dv.filter[1], n1);
        lows[j] = lowFilter.lp;
    }
    const Eight low{lows[0], lows[1], lows[2], lows[3], lows[4], lows[5], lows[6], lows[7]};
    const Eight bp{bps[0], bps[1], bps[2], bps[3], bps[4], bps[5], bps[6], bps[7]};
    // The ramp is 1, and 1 times the mix is the mix.
    Eight out = 1.4f * dv.clickLevel * clickEnv * dv.filter[0].k * bp +
                (env2 * dv.levelB * low + amp * s0 + dv.levelA * env1 * s1);
    if (dropping) out *= drop;
    out = driven8(dv, out);
    const Eight driven = out;
    const Eight blocked = dcBlocked8(dv, out, checked);
    out = blocked * (dv.gain * release * fade);
    store(out);

    dv.env[0] = last[0];
    dv.pitchEnv = last[1];
    dv.clickEnv = last[2];
    dv.blipEnv = last[3];
    dv.tailEnv = last[4];
    dv.releaseLevel = last[5];
    dv.env[1] = last[6];
    dv.env[2] = last[7];
    dv.dropValue = dropValue;
    dv.lastHz = hz[7];
    dv.phase[0] = ph[0];
    dv.phase[1] = ph[1];
    band.storeTo(dv.filter[0]);
    lowFilter.storeTo(dv.filter[1]);
    dv.noise = noise;
    dv.dcIn = driven[7];
    dv.dcOut = blocked[7];
    dv.counter = counter + 8;
    if (checked < 7) {
        dv.tick32 += 24;
        // The check's flush of the values no frame here moves.
        dv.env[3] = drum::flushed(dv.env[3]);
        dv.sweepEnv = drum::flushed(dv.sweepEnv);
        dv.filter[2].s1 = drum::flushed(dv.filter[2].s1);
        dv.filter[2].s2 = drum::flushed(dv.filter[2].s2);
    } else {
        dv.tick32 -= 8;
    }
    if (dv.tick32 <= 0) {
        dv.tick32 = 32;
        flushStates(dv);
        if (float(dv.counter) >= dv.attackCount && !heard(dv)) dv.active = false;
        makePower<int(DrumModel::TOM)>(dv);  // the flush may have zeroed the blip or the tail
    } else {
        dv.power = ahead[7];
    }
    return dv.active ? 0 : 1;
}

// Eight SNARE frames of a Pad run, as padFourWith takes four, for a voice past its holds, the
// starts and the attack, as kickEightWith takes KICK's: the envelopes as one row {amp, second,
// pitch, click, tail, sweep, release}, and the sweep's filters made again at the one frame of the
// eight whose count is a multiple of 8. The same returns as padFourWith.
template <typename Store>
[[gnu::always_inline]] inline int snareEightWith(DrumVoice& dv, bool quiet, Store store) {
    using drum::Eight;
    using drum::EightInts;
    using dsp::Four;
    const std::uint32_t counter = dv.counter;
    const float first = float(counter);
    if (counter >= 0x7ffffff0u || !(first >= dv.holdSamples) || first < dv.envStart[0] || first < dv.envStart[1] ||
        !(first >= dv.sweepHoldSamples) || first < dv.attackCount)
        return -1;
    const Eight factors{dv.envFactor[0], dv.envFactor[1], dv.pitchFactor, dv.clickFactor,
                        dv.tailFactor,   dv.sweepFactor,  dv.releaseSet ? dv.releaseFactor : 1.0f, 1};
    Eight rows[8];
    rows[0] = Eight{dv.env[0], dv.env[1], dv.pitchEnv, dv.clickEnv, dv.tailEnv, dv.sweepEnv, dv.releaseLevel, 0};
    const Eight last = steppedRows(rows, factors);
    Eight lanes[8];
    rowsToLanes(rows, lanes);
    const Eight env0 = lanes[0], env1 = lanes[1], clickEnv = lanes[3], sweepEnv = lanes[5], release = lanes[6];
    const EightInts index{0, 1, 2, 3, 4, 5, 6, 7};
    const float fade = dv.fadeLevel;
    if (quiet && !(last[0] * last[6] * fade >= 2e-5f)) return -1;
    // The end check before the last frame: its flush must leave the envelopes the row holds as they
    // are (the release takes none) and the voice must be heard.
    const int checked = dv.tick32 - 1;
    if (checked < 7) {
        const auto kept = [](Eight v) { return (EightInts)drum::flush8(v) == (EightInts)v; };
        const EightInts moved = (index == checked + 1) & ~(kept(env0) & kept(env1) & kept(lanes[2]) &
                                                           kept(clickEnv) & kept(lanes[4]) & kept(sweepEnv));
        if (_mm256_movemask_ps(__m256(Eight(moved))) != 0) return -1;
        if (float(counter + std::uint32_t(checked) + 1) >= dv.attackCount) {
            const int at = checked + 1;
            if (!heardWith(dv, laneOf(env0, at), laneOf(env1, at), dv.env[2], laneOf(clickEnv, at),
                           laneOf(release, at)))
                return -1;
        }
    }
    std::uint32_t noise = dv.noise;
    // The power frame 0 made ahead, then each next frame's from the pitch the frame before stepped.
    const Eight pitchAfter = lanes[2] * dv.pitchFactor;
    const Eight ahead = drum::exp2Within8(pitchAfter * dv.pitchDepth);
    const Eight power = shiftedIn(dv.power, ahead);
    const Eight ratio = dv.pitchRatio * power;
    const Eight hz = dv.baseHz * ratio;
    const float r = dv.rate;
    const Eight lowInc = hz / r, highInc = 1.58f * dv.baseHz * ratio / r;
    const Eight limit{0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f};
    const Eight wideLimit{0.45f, 0.45f, 0.45f, 0.45f, 0.45f, 0.45f, 0.45f, 0.45f};
    const Eight bodyInc = drum::clampLanes8(drum::select8(limit < lowInc, limit, lowInc), 0.0f, 0.45f);
    const Eight partialInc = drum::clampLanes8(drum::select8(wideLimit < highInc, wideLimit, highInc), 0.0f, 0.45f);
    Four ph{dv.phase[0], dv.phase[1], 0, 0};
    Eight s0, s1;
    pairSines8(bodyInc, partialInc, ph, s0, s1);
    const Eight body = dv.levelA * env0 * (s0 + 0.55f * s1) * 0.75f;
    // The noise's band into its high-pass side by side, the high-pass fed the band's low-pass and
    // half its k times its band-pass; the sweep makes the band's coefficients again at the frame
    // whose count is a multiple of 8: one at the first frame before them all, where the frames need
    // not look for it.
    const int followAt = int((8 - counter % 8) % 8);
    float draws[8], shaped[8];
    drumNoiseEight(noise, draws);
    const auto sweep = [&] {
        dv.sweepEnv = sweepEnv[followAt];
        followSweep(dv);
    };
    const auto feed = [](float k, auto bp, auto lp) { return lp + 0.5f * k * bp; };
    if (followAt == 0) {
        sweep();
        drum::bandIntoHighPass<8>(dv.filter[0], dv.filter[1], draws, shaped, feed);
    } else {
        drum::bandIntoHighPass<8>(dv.filter[0], dv.filter[1], draws, shaped, followAt, sweep, feed);
    }
    const Eight shapedLanes{shaped[0], shaped[1], shaped[2], shaped[3], shaped[4], shaped[5], shaped[6], shaped[7]};
    const Eight noisePart = dv.levelB * env1 * (1 + dv.clickLevel * clickEnv) * shapedLanes;
    // The ramp is 1, and 1 times the mix is the mix.
    Eight out = body + noisePart;
    float dropValue = dv.dropValue;
    if (dv.dropLevel < 1) out *= dropRamp8(dv, dropValue);
    out = driven8(dv, out);
    out *= dv.gain * release * fade;
    store(out);

    dv.env[0] = last[0];
    dv.env[1] = last[1];
    dv.pitchEnv = last[2];
    dv.clickEnv = last[3];
    dv.tailEnv = last[4];
    dv.sweepEnv = last[5];
    dv.releaseLevel = last[6];
    dv.dropValue = dropValue;
    dv.power = ahead[7];
    dv.lastHz = hz[7];
    dv.phase[0] = ph[0];
    dv.phase[1] = ph[1];
    dv.noise = noise;
    dv.counter = counter + 8;
    if (checked < 7) {
        dv.tick32 += 24;
        // The check's flush of the values no frame here moves.
        for (std::size_t i = 2; i < 4; ++i) dv.env[i] = drum::flushed(dv.env[i]);
        flushBlipDcAndFilters(dv);
    } else {
        dv.tick32 -= 8;
    }
    if (dv.tick32 <= 0) {
        dv.tick32 = 32;
        flushStates(dv);
        if (float(dv.counter) >= dv.attackCount && !heard(dv)) dv.active = false;
        makePower<int(DrumModel::SNARE)>(dv);  // the flush may have zeroed the pitch
    }
    return dv.active ? 0 : 1;
}

// Eight COWBELL frames of a Pad run, as padFourWith takes four, for a voice past its hold, the
// amp's start and the attack, as kickEightWith takes KICK's: the envelopes as one row {amp, second,
// pitch, click, tail, sweep, release} (the ones COWBELL leaves alone step by 1), the squares four
// frames at a time and the two filters side by side (drum::bandIntoHighPass). The same returns as
// padFourWith.
template <typename Store>
[[gnu::always_inline]] inline int cowbellEightWith(DrumVoice& dv, bool quiet, Store store) {
    using drum::Eight;
    using drum::EightInts;
    using dsp::Four;
    const std::uint32_t counter = dv.counter;
    const float first = float(counter);
    if (counter >= 0x7ffffff0u || !(first >= dv.holdSamples) || first < dv.envStart[0] || first < dv.attackCount)
        return -1;
    const Eight factors{dv.envFactor[0], 1, 1, dv.clickFactor, dv.tailFactor, 1,
                        dv.releaseSet ? dv.releaseFactor : 1.0f, 1};
    Eight rows[8];
    rows[0] = Eight{dv.env[0], dv.env[1], dv.pitchEnv, dv.clickEnv, dv.tailEnv, dv.sweepEnv, dv.releaseLevel, 0};
    const Eight last = steppedRows(rows, factors);
    Eight lanes[8];
    rowsToLanes(rows, lanes);
    const Eight env0 = lanes[0], clickEnv = lanes[3], release = lanes[6];
    const EightInts index{0, 1, 2, 3, 4, 5, 6, 7};
    const float fade = dv.fadeLevel;
    if (quiet && !(last[0] * last[6] * fade >= 2e-5f)) return -1;
    const int checked = dv.tick32 - 1;
    if (checked < 7) {
        const auto kept = [](Eight v) { return (EightInts)drum::flush8(v) == (EightInts)v; };
        const EightInts moved = (index == checked + 1) & ~(kept(env0) & kept(lanes[1]) & kept(lanes[2]) &
                                                           kept(clickEnv) & kept(lanes[4]) & kept(lanes[5]));
        if (_mm256_movemask_ps(__m256(Eight(moved))) != 0) return -1;
        if (float(counter + std::uint32_t(checked) + 1) >= dv.attackCount) {
            const int at = checked + 1;
            if (!heardWith(dv, laneOf(env0, at), laneOf(lanes[1], at), dv.env[2], laneOf(clickEnv, at),
                           laneOf(release, at)))
                return -1;
        }
    }
    const Four d = Four{dv.increment[0], dv.increment[1], 0, 0} * dv.pitchRatio;
    Four ph{dv.phase[0], dv.phase[1], 0, 0};
    const Four early = drum::pairSquaresOfFour(ph, d);
    const Four later = drum::pairSquaresOfFour(ph, d);
    const Eight x = drum::joined8(early, later);
    dv.phase[0] = ph[0];
    dv.phase[1] = ph[1];
    float xs[8], y[8];
    _mm256_storeu_ps(xs, __m256(x));
    drum::bandIntoHighPass<8>(dv.filter[0], dv.filter[1], xs, y);
    // The ramp is 1, and 1 times the level is the level.
    Eight out = dv.levelA * Eight{y[0], y[1], y[2], y[3], y[4], y[5], y[6], y[7]} * (env0 + dv.clickLevel * clickEnv);
    float dropValue = dv.dropValue;
    if (dv.dropLevel < 1) out *= dropRamp8(dv, dropValue);
    out = driven8(dv, out);
    out *= dv.gain * release * fade;
    store(out);

    dv.env[0] = last[0];
    dv.clickEnv = last[3];
    dv.tailEnv = last[4];
    dv.sweepEnv = last[5];
    dv.releaseLevel = last[6];
    dv.dropValue = dropValue;
    dv.counter = counter + 8;
    if (checked < 7) {
        dv.tick32 += 24;
        // The check's flush of the values no frame here moves.
        for (std::size_t i = 1; i < 4; ++i) dv.env[i] = drum::flushed(dv.env[i]);
        dv.pitchEnv = drum::flushed(dv.pitchEnv);
        flushBlipDcAndFilters(dv);
    } else {
        dv.tick32 -= 8;
    }
    if (dv.tick32 <= 0) {
        dv.tick32 = 32;
        flushStates(dv);
        if (float(dv.counter) >= dv.attackCount && !heard(dv)) dv.active = false;
    }
    return dv.active ? 0 : 1;
}

// Eight frames of a hat's Pad run (CLOSED_HAT, OPEN_HAT or CYMBAL), as padFourWith takes four, for
// a voice past its hold, the starts and the attack, as kickEightWith takes KICK's: the envelopes as
// one row {amp, second, pitch, click, tail, sweep, release} (the ones a hat leaves alone step by
// 1), the six partials' squares a frame a row and the filters frame after frame in locals, the
// sweep's filters made again at the one frame of the eight whose count is a multiple of 8. The
// same returns as padFourWith.
template <int M, typename Store>
[[gnu::always_inline]] inline int hatEightWith(DrumVoice& dv, bool quiet, Store store) {
    using drum::Eight;
    using drum::EightInts;
    using dsp::Four;
    constexpr bool cymbal = M == int(DrumModel::CYMBAL);
    const std::uint32_t counter = dv.counter;
    const float first = float(counter);
    if (counter >= 0x7ffffff0u || !(first >= dv.holdSamples) || first < dv.envStart[0] ||
        (cymbal && first < dv.envStart[1]) || first < dv.attackCount)
        return -1;
    const Eight factors{dv.envFactor[0], cymbal ? dv.envFactor[1] : 1.0f, 1, dv.clickFactor, dv.tailFactor,
                        dv.sweepFactor,  dv.releaseSet ? dv.releaseFactor : 1.0f, 1};
    Eight rows[8];
    rows[0] = Eight{dv.env[0], dv.env[1], dv.pitchEnv, dv.clickEnv, dv.tailEnv, dv.sweepEnv, dv.releaseLevel, 0};
    const Eight last = steppedRows(rows, factors);
    Eight lanes[8];
    rowsToLanes(rows, lanes);
    const Eight env0 = lanes[0], env1 = lanes[1], clickEnv = lanes[3], sweepEnv = lanes[5], release = lanes[6];
    const EightInts index{0, 1, 2, 3, 4, 5, 6, 7};
    const float fade = dv.fadeLevel;
    if (quiet && !(last[0] * last[6] * fade >= 2e-5f)) return -1;
    // The end check before the last frame: its flush must leave the envelopes the row holds as they
    // are (the release takes none) and the voice must be heard.
    const int checked = dv.tick32 - 1;
    if (checked < 7) {
        const auto kept = [](Eight v) { return (EightInts)drum::flush8(v) == (EightInts)v; };
        const EightInts moved = (index == checked + 1) & ~(kept(env0) & kept(env1) & kept(lanes[2]) &
                                                           kept(clickEnv) & kept(lanes[4]) & kept(sweepEnv));
        if (_mm256_movemask_ps(__m256(Eight(moved))) != 0) return -1;
        if (float(counter + std::uint32_t(checked) + 1) >= dv.attackCount) {
            const int at = checked + 1;
            if (!heardWith(dv, laneOf(env0, at), laneOf(env1, at), dv.env[2], laneOf(clickEnv, at),
                           laneOf(release, at)))
                return -1;
        }
    }
    // The six partials, their increments the same over the frames, frame j's squares row j.
    const float ratio = dv.pitchRatio;
    const Four limit{0.45f, 0.45f, 0.45f, 0.45f};
    Four lowInc, low;
    std::memcpy(&lowInc, dv.increment.data(), sizeof lowInc);
    std::memcpy(&low, dv.phase.data(), sizeof low);
    lowInc *= ratio;
    lowInc = dsp::select4(limit < lowInc, limit, lowInc);
    Four highInc = Four{dv.increment[4], dv.increment[5], 0, 0} * ratio;
    highInc = dsp::select4(limit < highInc, limit, highInc);
    const Eight increments = drum::joined8(lowInc, highInc);
    Eight p = drum::joined8(low, Four{dv.phase[4], dv.phase[5], 0, 0});
    Eight squareRows[8];
    for (int j = 0; j < 8; ++j) {
        squareRows[j] = drum::square8(p, increments);
        p = drum::stepped8(p, increments);
    }
    dv.phase[0] = p[0];
    dv.phase[1] = p[1];
    dv.phase[2] = p[2];
    dv.phase[3] = p[3];
    dv.phase[4] = p[4];
    dv.phase[5] = p[5];
    Eight partials[6];
    rowsToLanes(squareRows, partials);
    // Each frame's six summed in their order, a frame a lane.
    Eight squares{};
    for (const Eight& partial : partials) squares += partial;
    std::uint32_t noise = dv.noise;
    float draws[8];
    drumNoiseEight(noise, draws);
    const Eight n{draws[0], draws[1], draws[2], draws[3], draws[4], draws[5], draws[6], draws[7]};
    const Eight x = (1 - dv.levelA) * squares / 6 + dv.levelA * n;
    const int followAt = int((8 - counter % 8) % 8);
    float y[8], k3[8] = {}, bp3[8] = {};
    if constexpr (cymbal) {
        drum::SvfState band(dv.filter[0]), hp(dv.filter[1]), b3(dv.filter[2]);
        // The band (lane 0) and the third filter (lane 1) step on the same input, as one vector:
        // drum::step's operations lane by lane.
        const dsp::Svf& f0 = dv.filter[0];
        const dsp::Svf& f2 = dv.filter[2];
        Four a1{f0.a1, f2.a1, 0, 0}, a2{f0.a2, f2.a2, 0, 0}, a3{f0.a3, f2.a3, 0, 0};
        Four s1{band.s1, b3.s1, 0, 0}, s2{band.s2, b3.s2, 0, 0}, bp{band.bp, b3.bp, 0, 0}, lp{band.lp, b3.lp, 0, 0};
        for (int j = 0; j < 8; ++j) {
            if (j == followAt) {
                dv.sweepEnv = sweepEnv[j];
                followSweep(dv);
                a1 = Four{f0.a1, f2.a1, 0, 0};
                a2 = Four{f0.a2, f2.a2, 0, 0};
                a3 = Four{f0.a3, f2.a3, 0, 0};
            }
            const Four t = x[j] - s2;
            bp = a1 * s1 + a2 * t;
            lp = s2 + a2 * s1 + a3 * t;
            s1 = dsp::flush4(2.0f * bp - s1);
            s2 = dsp::flush4(2.0f * lp - s2);
            hp.tick(dv.filter[1], f0.k * bp[0]);
            y[j] = hp.hp;
            k3[j] = f2.k;
            bp3[j] = bp[1];
        }
        band.s1 = s1[0], band.s2 = s2[0], band.bp = bp[0], band.lp = lp[0];
        b3.s1 = s1[1], b3.s2 = s2[1], b3.bp = bp[1], b3.lp = lp[1];
        b3.storeTo(dv.filter[2]);
        band.storeTo(dv.filter[0]);
        hp.storeTo(dv.filter[1]);
    } else {
        // The band into the high-pass side by side, the sweep making both again at its frame: one
        // at the first frame before them all, where the frames need not look for it.
        float xs[8];
        _mm256_storeu_ps(xs, __m256(x));
        const auto sweep = [&] {
            dv.sweepEnv = sweepEnv[followAt];
            followSweep(dv);
        };
        if (followAt == 0) {
            sweep();
            drum::bandIntoHighPass<8>(dv.filter[0], dv.filter[1], xs, y);
        } else {
            drum::bandIntoHighPass<8>(dv.filter[0], dv.filter[1], xs, y, followAt, sweep);
        }
    }
    Eight tone = 1.8f * env0 * Eight{y[0], y[1], y[2], y[3], y[4], y[5], y[6], y[7]};
    if constexpr (cymbal)
        tone += 0.9f * env1 * Eight{k3[0], k3[1], k3[2], k3[3], k3[4], k3[5], k3[6], k3[7]} *
                Eight{bp3[0], bp3[1], bp3[2], bp3[3], bp3[4], bp3[5], bp3[6], bp3[7]};
    // The ramp is 1, and 1 times the mix is the mix.
    Eight out = tone + 0.2f * dv.clickLevel * clickEnv * n;
    float dropValue = dv.dropValue;
    if (dv.dropLevel < 1) out *= dropRamp8(dv, dropValue);
    out = driven8(dv, out);
    out *= dv.gain * release * fade;
    store(out);

    dv.env[0] = last[0];
    if (cymbal) dv.env[1] = last[1];
    dv.clickEnv = last[3];
    dv.tailEnv = last[4];
    dv.sweepEnv = last[5];
    dv.releaseLevel = last[6];
    dv.dropValue = dropValue;
    dv.noise = noise;
    dv.counter = counter + 8;
    if (checked < 7) {
        dv.tick32 += 24;
        // The check's flush of the values no frame here moves.
        if (!cymbal) dv.env[1] = drum::flushed(dv.env[1]);
        for (std::size_t i = 2; i < 4; ++i) dv.env[i] = drum::flushed(dv.env[i]);
        dv.pitchEnv = drum::flushed(dv.pitchEnv);
        flushBlipDcAndFilters(dv);
    } else {
        dv.tick32 -= 8;
    }
    if (dv.tick32 <= 0) {
        dv.tick32 = 32;
        flushStates(dv);
        if (float(dv.counter) >= dv.attackCount && !heard(dv)) dv.active = false;
    }
    return dv.active ? 0 : 1;
}

// fourClamped over eight frames.
[[gnu::always_inline]] inline drum::Eight eightClamped(drum::Eight out) {
    using drum::Eight;
    using drum::EightInts;
    out = drum::select8((Eight)((EightInts)out & 0x7fffffff) <= std::numeric_limits<float>::max(), out, Eight{});
    return drum::clampLanes8(out, -4.0f, 4.0f);
}

// Eight frames' output stage, as padFourOut takes four.
[[gnu::always_inline]] inline void padEightOut(DrumVoice& dv, const PadRun& in, drum::Eight out, float* __restrict mid,
                                               float* __restrict side) {
    using drum::Eight;
    out = eightClamped(out);
    Eight m = out * in.level * in.velocity * 0.66f;
    PadFilters& pf = dv.pad;
    if (pf.highpass || pf.lowpass) {
        // Each filter over the eight frames in turn, its state in locals: the low-pass reads only
        // the high-pass's outputs, so its steps are the same taken after all of them.
        float v[8];
        std::memcpy(v, &m, sizeof v);
        if (pf.highpass) {
            drum::SvfState high(pf.high);
            for (float& x : v) {
                high.tick(pf.high, x);
                x = high.hp;
            }
            high.storeTo(pf.high);
        }
        if (pf.lowpass) {
            drum::SvfState low(pf.low);
            for (float& x : v) {
                low.step(pf.low, x);
                x = low.lp;
            }
            low.storeTo(pf.low);
        }
        std::memcpy(&m, v, sizeof v);
    }
    _mm256_storeu_ps(mid, __m256(m));
    _mm256_storeu_ps(side, __m256(-0.85f * in.pan * m));
}

// The model's eight-frame step (kickEightWith, tomEightWith, snareEightWith, cowbellEightWith or
// hatEightWith) into a Pad run's mid and side, from frame k as long as eight frames fit before n,
// the voice sounds unfaded and (where `watchEnd`) the Note's end falls after them; a voice the last
// frame ended gives 0 there and sets `ended`. The frame it stopped at, for the four-frame step.
// Called from either build of the run body, and inlined only into its wide one.
template <int M>
int eightsOf(DrumVoice& dv, const PadRun& in, bool quiet, bool watchEnd, int k, int n, float* __restrict mid,
               float* __restrict side, bool& ended) {
    const auto endWithin = [&](int from) {
        for (int j = from; j < from + 8; ++j)
            if (in.stepCount + in.stepPhase[j] >= in.endTime) return true;
        return false;
    };
    while (k + 8 <= n && dv.active && !dv.fadeSet && dv.tick32 >= 1 && !(watchEnd && endWithin(k))) {
        const auto store = [&](drum::Eight out) { padEightOut(dv, in, out, mid + k, side + k); };
        int eight;
        if constexpr (M == int(DrumModel::KICK)) eight = kickEightWith(dv, quiet, store);
        else if constexpr (M == int(DrumModel::TOM)) eight = tomEightWith(dv, quiet, store);
        else if constexpr (M == int(DrumModel::SNARE)) eight = snareEightWith(dv, quiet, store);
        else if constexpr (M == int(DrumModel::COWBELL)) eight = cowbellEightWith(dv, quiet, store);
        else eight = hatEightWith<M>(dv, quiet, store);
        if (eight < 0) break;
        k += 8;
        if (eight == 1) {
            mid[k - 1] = side[k - 1] = 0;
            ended = true;
            break;
        }
    }
    return k;
}

// A PERC drum's eight frames by its model's eight-frame step, their outputs as drumSample gives
// them into dv.ahead.out; the step's returns.
int percEight(DrumVoice& dv) {
    const auto store = [&](drum::Eight out) { _mm256_storeu_ps(dv.ahead.out.data(), __m256(eightClamped(out))); };
    switch (DrumModel(dv.model)) {
        case DrumModel::KICK: return kickEightWith(dv, false, store);
        case DrumModel::TOM: return tomEightWith(dv, false, store);
        case DrumModel::SNARE: return snareEightWith(dv, false, store);
        case DrumModel::CLOSED_HAT: return hatEightWith<int(DrumModel::CLOSED_HAT)>(dv, false, store);
        case DrumModel::OPEN_HAT: return hatEightWith<int(DrumModel::OPEN_HAT)>(dv, false, store);
        case DrumModel::CYMBAL: return hatEightWith<int(DrumModel::CYMBAL)>(dv, false, store);
        case DrumModel::COWBELL: return cowbellEightWith(dv, false, store);
        default: return -1;
    }
}

#pragma GCC diagnostic pop
TARVEL_TARGET_END

// Four TOM frames of a Pad run side by side, as kickFour takes KICK's: the envelopes as rows
// ({amp, pitch, click, blip} and {tail, release, second, third}), the two sines and the mix in a
// lane per frame, and the recursions (phases, the noise's two filters, drop, DC blocker, the Pad's
// filters) frame after frame, each in drumSample's order. The same returns as kickFour.
template <bool Wide, typename Store>
[[gnu::always_inline]] inline int tomFourWith(DrumVoice& dv, bool quiet, Store store) {
    using dsp::Four;
    using dsp::FourInts;
    using dsp::select4;
    const std::uint32_t counter = dv.counter;
    const Four ns = fourCounts(counter);
    const Four one{1, 1, 1, 1};
    const Four factors{dv.envFactor[0], dv.pitchFactor, dv.clickFactor, dv.blipFactor};
    const Four laterFactors{dv.tailFactor, dv.releaseSet ? dv.releaseFactor : 1.0f, dv.envFactor[1], dv.envFactor[2]};
    Four rows[5], laterRows[5];
    rows[0] = Four{dv.env[0], dv.pitchEnv, dv.clickEnv, dv.blipEnv};
    laterRows[0] = Four{dv.tailEnv, dv.releaseLevel, dv.env[1], dv.env[2]};
    const float first = ns[0];
    // Past the holds and the starts at the first frame, and so at every later one.
    const bool settled = !(first < dv.holdSamples) && !(first < dv.envStart[0]) && !(first < dv.envStart[1]) &&
                         !(first < dv.envStart[2]) && first >= dv.sweepHoldSamples;
    if (settled) {
        for (int j = 0; j < 4; ++j) {
            rows[j + 1] = rows[j] * factors;
            laterRows[j + 1] = laterRows[j] * laterFactors;
        }
    } else {
        constexpr float kAlways = -std::numeric_limits<float>::infinity();
        // amp and the second envelope: neither held nor before their starts; the third only from
        // its start (the hold leaves it); pitch: from the sweep's hold on.
        const Four holds{dv.holdSamples, kAlways, kAlways, kAlways};
        const Four starts{dv.envStart[0], kAlways, kAlways, kAlways};
        const Four laterHolds{kAlways, kAlways, dv.holdSamples, kAlways};
        const Four laterStarts{kAlways, kAlways, dv.envStart[1], dv.envStart[2]};
        const Four pitchHold{dv.sweepHoldSamples, dv.sweepHoldSamples, dv.sweepHoldSamples, dv.sweepHoldSamples};
        const FourInts pitchLane{0, -1, 0, 0};
        for (int j = 0; j < 4; ++j) {
            const Four nj{ns[j], ns[j], ns[j], ns[j]};
            const FourInts held = (nj < holds) | (nj < starts);
            const FourInts stepping = ((nj >= pitchHold) & pitchLane) | (~held & ~pitchLane);
            rows[j + 1] = rows[j] * select4(stepping, factors, one);
            const FourInts laterHeld = (nj < laterHolds) | (nj < laterStarts);
            laterRows[j + 1] = laterRows[j] * select4(laterHeld, one, laterFactors);
        }
    }
    const Four env0 = drum::firstLanes(rows[0], rows[1], rows[2], rows[3]);
    const Four pitchEnv = drum::secondLanes(rows[0], rows[1], rows[2], rows[3]);
    const Four clickEnv = drum::thirdLanes(rows[0], rows[1], rows[2], rows[3]);
    const Four blip = drum::fourthLanes(rows[1], rows[2], rows[3], rows[4]);
    const Four tail = drum::firstLanes(laterRows[1], laterRows[2], laterRows[3], laterRows[4]);
    const Four release = drum::secondLanes(laterRows[0], laterRows[1], laterRows[2], laterRows[3]);
    const Four env1 = drum::thirdLanes(laterRows[0], laterRows[1], laterRows[2], laterRows[3]);
    const Four env2 = drum::fourthLanes(laterRows[0], laterRows[1], laterRows[2], laterRows[3]);
    float dropValue = dv.dropValue;
    const bool dropping = dv.dropLevel < 1;
    const Four drop = dropping ? fourDrops(dv, ns, dropValue) : one;
    // The end check of frame `checked` before the last frame: its flush must leave every envelope
    // as it is (the release takes none) and the voice must be heard, else the frames go one by one.
    const int checked = dv.tick32 - 1;
    if (checked < 3) {
        const Four at = checked == 0 ? rows[1] : checked == 1 ? rows[2] : rows[3];
        const Four laterAt = checked == 0 ? laterRows[1] : checked == 1 ? laterRows[2] : laterRows[3];
        if (_mm_movemask_ps(Four((FourInts)dsp::flush4(at) == (FourInts)at)) != 15 ||
            (_mm_movemask_ps(Four((FourInts)dsp::flush4(laterAt) == (FourInts)laterAt)) | 2) != 15)
            return -1;
        if (float(counter + std::uint32_t(checked) + 1) >= dv.attackCount) {
            float sum = dv.clickWeight * at[2];
            sum += dv.envWeight[0] * at[0];
            sum += dv.envWeight[1] * laterAt[2];
            sum += dv.envWeight[2] * laterAt[3];
            sum += dv.envWeight[3] * dv.env[3];
            const float drive = dv.driveGain > 1 ? dv.driveGain * dv.driveNormaliser : 1.0f;
            const float loudness = dv.fadeLevel * laterAt[1] * dv.gain * sum * drive * 1.5f;
            if (!(loudness >= kEndLevel)) return -1;
        }
    }
    const float fade = dv.fadeLevel;
    if (quiet && !(rows[4][0] * laterRows[4][1] * fade >= 2e-5f)) return -1;  // the last frame's, as kickFour's
    Four ramp = one;
    if (ns[0] < dv.attackCount) {
        const Four rising = (ns + 1) / dv.attackCount;
        ramp = select4(ns < dv.attackCount, select4(1.0f < rising, ramp, rising), ramp);
    }
    const Four ahead = drum::exp2Within4(blip * dv.blipLevel + (1 - tail) * dv.tailDrift);
    const Four power = __builtin_shufflevector(Four{dv.power, 0, 0, 0}, ahead, 0, 4, 5, 6);
    const Four hz = dv.baseHz * dv.pitchRatio * (1 + dv.pitchDepth * pitchEnv) * power;
    const Four r{dv.rate, dv.rate, dv.rate, dv.rate};
    const Four bodyInc = drum::clampLanes4(hz / r, 0.0f, 0.45f);
    const Four partialInc = drum::clampLanes4(1.5f * hz / r, 0.0f, 0.45f);
    Four phases[4];
    Four ph{dv.phase[0], dv.phase[1], 0, 0};
    for (int j = 0; j < 4; ++j) {
        phases[j] = ph;
        // stepped4 with its increments limited ahead, lane by lane.
        const Four q = ph + Four{bodyInc[j], partialInc[j], 0, 0};
        ph = select4(q >= 1.0f, q - 1.0f, q);
    }
    dsp::Svf band = dv.filter[0], lowFilter = dv.filter[1];
    std::uint32_t noise = dv.noise;
    float bps[4], lows[4];
    for (int j = 0; j < 4; ++j) {
        const float n1 = drumNoise(noise);
        drum::step(band, n1);
        bps[j] = band.bp;
        lows[j] = drum::lowPass(lowFilter, n1);
    }
    Four bodySine = drum::firstLanes(phases[0], phases[1], phases[2], phases[3]);
    Four partial = drum::secondLanes(phases[0], phases[1], phases[2], phases[3]);
    if constexpr (Wide) {
        drum::psin4WithinBoth(bodySine, partial);
    } else {
        bodySine = psin4Within(bodySine);
        partial = psin4Within(partial);
    }
    const Four low{lows[0], lows[1], lows[2], lows[3]};
    const Four bp{bps[0], bps[1], bps[2], bps[3]};
    Four out = 1.4f * dv.clickLevel * clickEnv * band.k * bp +
               ramp * (env2 * dv.levelB * low + env0 * bodySine + dv.levelA * env1 * partial);
    if (dropping) out *= drop;
    if (dv.driveGain > 1) out = dv.driveNormaliser * (drum::softClip4(out * dv.driveGain + dv.bias) - dv.biasClip);
    const Four driven = out;
    const Four blocked = fourBlocked(dv, out, checked);
    out = blocked * (dv.gain * release * fade);
    store(out);

    dv.env[0] = rows[4][0];
    dv.pitchEnv = rows[4][1];
    dv.clickEnv = rows[4][2];
    dv.blipEnv = rows[4][3];
    dv.tailEnv = laterRows[4][0];
    dv.releaseLevel = laterRows[4][1];
    dv.env[1] = laterRows[4][2];
    dv.env[2] = laterRows[4][3];
    dv.dropValue = dropValue;
    dv.lastHz = hz[3];
    dv.phase[0] = ph[0];
    dv.phase[1] = ph[1];
    dv.filter[0] = band;
    dv.filter[1] = lowFilter;
    dv.noise = noise;
    dv.dcIn = driven[3];
    dv.dcOut = blocked[3];
    dv.counter = counter + 4;
    if (checked < 3) {
        dv.tick32 += 28;
        // The check's flush of the values no frame here moves.
        dv.env[3] = drum::flushed(dv.env[3]);
        dv.sweepEnv = drum::flushed(dv.sweepEnv);
        dv.filter[2].s1 = drum::flushed(dv.filter[2].s1);
        dv.filter[2].s2 = drum::flushed(dv.filter[2].s2);
    } else {
        dv.tick32 -= 4;
    }
    if (dv.tick32 <= 0) {
        dv.tick32 = 32;
        flushStates(dv);
        if (float(dv.counter) >= dv.attackCount && !heard(dv)) dv.active = false;
        makePower<int(DrumModel::TOM)>(dv);  // the flush may have zeroed the blip or the tail
    } else {
        dv.power = ahead[3];
    }
    return dv.active ? 0 : 1;
}

// The models whose four frames padFour takes side by side: SNARE, the three hats and COWBELL.
constexpr bool takesFour(int M) {
    return M == int(DrumModel::SNARE) || M == int(DrumModel::CLOSED_HAT) || M == int(DrumModel::OPEN_HAT) ||
           M == int(DrumModel::CYMBAL) || M == int(DrumModel::COWBELL);
}

// Four frames of a SNARE, hat or COWBELL Pad run side by side, frames k .. k + 3 into mid and
// side, when none of them meets the Note's end or a fade: the envelopes as rows (a frame whose
// step is skipped multiplies by 1), the oscillators, the noise, the mix and the output in a lane
// per frame, and the recursions (phases, noise, filters, the sweep's filters every 8 frames, drop,
// the Pad's filters) frame after frame, each in drumSample's order. A quiet voice whose level
// falls below the end in any of the four, or an end check before the last frame that would change
// a value or end the voice, leaves the drum voice as it was and returns -1, for the frame by frame
// path; else 1 when the last frame's end check ended the voice (its output 0), and 0.
template <int M, bool Wide, typename Store>
[[gnu::always_inline]] inline int padFourWith(DrumVoice& dv, bool quiet, Store store) {
    using dsp::Four;
    using dsp::FourInts;
    using dsp::select4;
    constexpr bool snare = M == int(DrumModel::SNARE), cymbal = M == int(DrumModel::CYMBAL);
    constexpr bool cowbell = M == int(DrumModel::COWBELL);
    const std::uint32_t counter = dv.counter;
    const Four ns = fourCounts(counter);
    const Four one{1, 1, 1, 1};
    // {amp, second, pitch, click} and {tail, sweep, release}, each frame's a row.
    const bool second = envUsed(M, 1);
    const Four factors{dv.envFactor[0], second ? dv.envFactor[1] : 1.0f, snare ? dv.pitchFactor : 1.0f, dv.clickFactor};
    const Four laterFactors{dv.tailFactor, sweepUsed(M) ? dv.sweepFactor : 1.0f, dv.releaseSet ? dv.releaseFactor : 1.0f,
                            1};
    Four rows[5], laterRows[5];
    rows[0] = Four{dv.env[0], dv.env[1], dv.pitchEnv, dv.clickEnv};
    laterRows[0] = Four{dv.tailEnv, dv.sweepEnv, dv.releaseLevel, 0};
    constexpr float kAlways = -std::numeric_limits<float>::infinity();
    const Four holds{dv.holdSamples, dv.holdSamples, kAlways, kAlways};
    const Four starts{dv.envStart[0], dv.envStart[1], kAlways, kAlways};
    const Four pitchHold{kAlways, kAlways, snare ? dv.sweepHoldSamples : kAlways, kAlways};
    // Past the holds and the starts at the first frame, and so at every later one.
    const float first = ns[0];
    const bool settled = !(first < dv.holdSamples) && !(first < dv.envStart[0]) &&
                         (!second || !(first < dv.envStart[1])) && (!snare || first >= dv.sweepHoldSamples);
    if (settled) {
        for (int j = 0; j < 4; ++j) {
            rows[j + 1] = rows[j] * factors;
            laterRows[j + 1] = laterRows[j] * laterFactors;
        }
    } else {
        for (int j = 0; j < 4; ++j) {
            const Four nj{ns[j], ns[j], ns[j], ns[j]};
            const FourInts stepping = ~((nj < holds) | (nj < starts)) & (nj >= pitchHold);
            rows[j + 1] = rows[j] * select4(stepping, factors, one);
            laterRows[j + 1] = laterRows[j] * laterFactors;
        }
    }
    const Four env0 = drum::firstLanes(rows[0], rows[1], rows[2], rows[3]);
    const Four env1 = drum::secondLanes(rows[0], rows[1], rows[2], rows[3]);
    const Four clickEnv = drum::fourthLanes(rows[0], rows[1], rows[2], rows[3]);
    const Four sweepEnv = drum::secondLanes(laterRows[0], laterRows[1], laterRows[2], laterRows[3]);
    const Four release = drum::thirdLanes(laterRows[0], laterRows[1], laterRows[2], laterRows[3]);
    const float fade = dv.fadeLevel;
    if (quiet && !(rows[4][0] * laterRows[4][2] * fade >= 2e-5f)) return -1;  // the last frame's, as kickFour's
    // The end check of frame `checked` (its count reaching 0), when it falls before the last frame:
    // its flush must leave the envelopes the rows hold as they are, and the voice must be heard.
    // The filters' steps flush their states already, and the flush of the values no frame moves
    // is taken after the frames.
    const int checked = dv.tick32 - 1;
    if (checked < 3) {
        // Picked by constant indices, so that the rows can stay in registers.
        const Four at = checked == 0 ? rows[1] : checked == 1 ? rows[2] : rows[3];
        const Four laterAt = checked == 0 ? laterRows[1] : checked == 1 ? laterRows[2] : laterRows[3];
        const FourInts flushedAs = (FourInts)dsp::flush4(laterAt) == (FourInts)laterAt;
        if (_mm_movemask_ps(Four((FourInts)dsp::flush4(at) == (FourInts)at)) != 15 ||
            (_mm_movemask_ps(Four(flushedAs)) & 3) != 3)
            return -1;
        if (float(counter + std::uint32_t(checked) + 1) >= dv.attackCount) {
            // heardAt with the second envelope of the frame as well.
            float sum = dv.clickWeight * at[3];
            for (std::size_t i = 0; i < 4; ++i) sum += dv.envWeight[i] * (i == 0 ? at[0] : i == 1 ? at[1] : dv.env[i]);
            const float drive = dv.driveGain > 1 ? dv.driveGain * dv.driveNormaliser : 1.0f;
            const float loudness = dv.fadeLevel * laterAt[2] * dv.gain * sum * drive * 1.5f;
            if (!(loudness >= kEndLevel)) return -1;
        }
    }
    Four ramp = one;
    if (ns[0] < dv.attackCount) {
        const Four rising = (ns + 1) / dv.attackCount;
        ramp = select4(ns < dv.attackCount, select4(1.0f < rising, ramp, rising), ramp);
    }
    std::uint32_t noise = dv.noise;
    // The sweep's filters are made again, at the frames whose count is a multiple of 8, from the
    // sweep as it stands there.
    const auto follow = [&](int j) {
        if ((counter + std::uint32_t(j)) % 8 != 0) return;
        dv.sweepEnv = sweepEnv[j];
        followSweep(dv);
    };
    Four out;
    if constexpr (snare) {
        // The power frame 0 made ahead, then each next frame's from the pitch the frame before stepped.
        const Four pitchAfter = drum::thirdLanes(rows[1], rows[2], rows[3], rows[4]);
        const Four ahead = drum::exp2Within4(pitchAfter * dv.pitchDepth);
        const Four power = __builtin_shufflevector(Four{dv.power, 0, 0, 0}, ahead, 0, 4, 5, 6);
        const Four ratio = dv.pitchRatio * power;
        const Four hz = dv.baseHz * ratio;
        const Four r = Four{dv.rate, dv.rate, dv.rate, dv.rate};
        const Four lowInc = hz / r, highInc = 1.58f * dv.baseHz * ratio / r;
        // stepped4's limits on the increments taken once for the four frames, lane by lane.
        const Four bodyInc =
            drum::clampLanes4(select4(0.3f < lowInc, Four{0.3f, 0.3f, 0.3f, 0.3f}, lowInc), 0.0f, 0.45f);
        const Four partialInc =
            drum::clampLanes4(select4(0.45f < highInc, Four{0.45f, 0.45f, 0.45f, 0.45f}, highInc), 0.0f, 0.45f);
        Four phases[4];
        Four ph{dv.phase[0], dv.phase[1], 0, 0};
        for (int j = 0; j < 4; ++j) {
            phases[j] = ph;
            const Four q = ph + Four{bodyInc[j], partialInc[j], 0, 0};
            ph = select4(q >= 1.0f, q - 1.0f, q);
        }
        Four s0 = drum::firstLanes(phases[0], phases[1], phases[2], phases[3]);
        Four s1 = drum::secondLanes(phases[0], phases[1], phases[2], phases[3]);
        if constexpr (Wide) {
            drum::psin4WithinBoth(s0, s1);
        } else {
            s0 = psin4Within(s0);
            s1 = psin4Within(s1);
        }
        const Four body = dv.levelA * env0 * (s0 + 0.55f * s1) * 0.75f;
        // The noise's two filters frame after frame, their states in locals (drum::SvfState). The
        // sweep makes the band's coefficients again at the one frame of the four (if any) whose
        // count is a multiple of 8.
        const int followAt = int((8 - counter % 8) % 8);
        drum::SvfState band(dv.filter[0]), high(dv.filter[1]);
        const auto shapedAt = [&](int j) {
            if (j == followAt) follow(j);
            band.step(dv.filter[0], drumNoise(noise));
            high.tick(dv.filter[1], band.lp + 0.5f * dv.filter[0].k * band.bp);
            return high.hp;
        };
        const float shaped0 = shapedAt(0), shaped1 = shapedAt(1), shaped2 = shapedAt(2), shaped3 = shapedAt(3);
        band.storeTo(dv.filter[0]);
        high.storeTo(dv.filter[1]);
        const Four shapedLanes{shaped0, shaped1, shaped2, shaped3};
        const Four noisePart = dv.levelB * env1 * (1 + dv.clickLevel * clickEnv) * shapedLanes;
        out = ramp * (body + noisePart);
        dv.power = ahead[3];
        dv.lastHz = hz[3];
        dv.phase[0] = ph[0];
        dv.phase[1] = ph[1];
    } else if constexpr (cowbell) {
        const Four d = Four{dv.increment[0], dv.increment[1], 0, 0} * dv.pitchRatio;
        Four ph{dv.phase[0], dv.phase[1], 0, 0};
        Four x;
        if constexpr (Wide) {
            x = drum::pairSquaresOfFour(ph, d);
        } else {
            Four sq[4];
            for (int j = 0; j < 4; ++j) {
                sq[j] = square4(ph, d);
                ph = stepped4(ph, d);
            }
            x = drum::firstLanes(sq[0], sq[1], sq[2], sq[3]) + drum::secondLanes(sq[0], sq[1], sq[2], sq[3]);
        }
        dv.phase[0] = ph[0];
        dv.phase[1] = ph[1];
        dsp::Svf band = dv.filter[0], hp = dv.filter[1];
        float y[4];
        for (int j = 0; j < 4; ++j) {
            drum::step(band, x[j]);
            y[j] = drum::highPass(hp, band.k * band.bp);
        }
        dv.filter[0] = band;
        dv.filter[1] = hp;
        out = ramp * dv.levelA * Four{y[0], y[1], y[2], y[3]} * (env0 + dv.clickLevel * clickEnv);
        (void)follow;
        (void)sweepEnv;
    } else {
        // The six partials in two groups of lanes, their increments the same over the frames.
        const float ratio = dv.pitchRatio;
        const Four limit{0.45f, 0.45f, 0.45f, 0.45f};
        Four lowInc, low;
        std::memcpy(&lowInc, dv.increment.data(), sizeof lowInc);
        std::memcpy(&low, dv.phase.data(), sizeof low);
        lowInc *= ratio;
        lowInc = select4(limit < lowInc, limit, lowInc);
        Four highInc = Four{dv.increment[4], dv.increment[5], 0, 0} * ratio;
        highInc = select4(limit < highInc, limit, highInc);
        Four high{dv.phase[4], dv.phase[5], 0, 0};
        Four a[4], b[4];
        if constexpr (Wide) {
            drum::squaresOfFour(low, high, lowInc, highInc, a, b);
        } else {
            for (int j = 0; j < 4; ++j) {
                a[j] = square4(low, lowInc);
                b[j] = square4(high, highInc);
                low = stepped4(low, lowInc);
                high = stepped4(high, highInc);
            }
        }
        std::memcpy(dv.phase.data(), &low, sizeof low);
        std::memcpy(dv.phase.data() + 4, &high, 2 * sizeof(float));
        // Each frame's six summed in their order, a frame a lane.
        Four squares{};
        squares += drum::firstLanes(a[0], a[1], a[2], a[3]);
        squares += drum::secondLanes(a[0], a[1], a[2], a[3]);
        squares += drum::thirdLanes(a[0], a[1], a[2], a[3]);
        squares += drum::fourthLanes(a[0], a[1], a[2], a[3]);
        squares += drum::firstLanes(b[0], b[1], b[2], b[3]);
        squares += drum::secondLanes(b[0], b[1], b[2], b[3]);
        const float n0 = drumNoise(noise), n1 = drumNoise(noise), n2 = drumNoise(noise), n3 = drumNoise(noise);
        const Four n{n0, n1, n2, n3};
        const Four x = (1 - dv.levelA) * squares / 6 + dv.levelA * n;
        // The filters' states in locals (drum::SvfState). The sweep makes their coefficients again
        // at the one frame of the four (if any) whose count is a multiple of 8.
        const int followAt = int((8 - counter % 8) % 8);
        drum::SvfState band(dv.filter[0]), hp(dv.filter[1]), b3(dv.filter[2]);
        float y[4], k3[4] = {}, bp3[4] = {};
        const auto frameAt = [&](int j) {
            if (j == followAt) follow(j);
            band.step(dv.filter[0], x[j]);
            hp.tick(dv.filter[1], dv.filter[0].k * band.bp);
            y[j] = hp.hp;
            if constexpr (cymbal) {
                b3.step(dv.filter[2], x[j]);
                k3[j] = dv.filter[2].k;
                bp3[j] = b3.bp;
            }
        };
        frameAt(0);
        frameAt(1);
        frameAt(2);
        frameAt(3);
        band.storeTo(dv.filter[0]);
        hp.storeTo(dv.filter[1]);
        if (cymbal) b3.storeTo(dv.filter[2]);
        Four tone = 1.8f * env0 * Four{y[0], y[1], y[2], y[3]};
        if constexpr (cymbal)
            tone += 0.9f * env1 * Four{k3[0], k3[1], k3[2], k3[3]} * Four{bp3[0], bp3[1], bp3[2], bp3[3]};
        out = ramp * (tone + 0.2f * dv.clickLevel * clickEnv * n);
    }
    (void)env1;  // the closed and open hats' second envelope stays unused
    float dropValue = dv.dropValue;
    if (dv.dropLevel < 1) {
        const auto dropped = [&](int j) {
            if (!(ns[j] >= dv.holdSamples)) return 1.0f;
            dropValue = dv.dropLevel + (dropValue - dv.dropLevel) * dv.dropFactor;
            return dropValue;
        };
        const float d0 = dropped(0), d1 = dropped(1), d2 = dropped(2), d3 = dropped(3);
        out *= Four{d0, d1, d2, d3};
    }
    if (dv.driveGain > 1) out = dv.driveNormaliser * (drum::softClip4(out * dv.driveGain + dv.bias) - dv.biasClip);
    out *= dv.gain * release * fade;
    store(out);

    dv.env[0] = rows[4][0];
    if (second) dv.env[1] = rows[4][1];
    if (snare) dv.pitchEnv = rows[4][2];
    dv.clickEnv = rows[4][3];
    dv.tailEnv = laterRows[4][0];
    dv.sweepEnv = laterRows[4][1];
    dv.releaseLevel = laterRows[4][2];
    dv.dropValue = dropValue;
    dv.noise = noise;
    dv.counter = counter + 4;
    if (checked < 3) {
        dv.tick32 += 28;
        if (!second) dv.env[1] = drum::flushed(dv.env[1]);
        for (std::size_t i = 2; i < 4; ++i) dv.env[i] = drum::flushed(dv.env[i]);
        if (!snare) dv.pitchEnv = drum::flushed(dv.pitchEnv);
        dv.blipEnv = drum::flushed(dv.blipEnv);
        dv.dcIn = drum::flushed(dv.dcIn);
        dv.dcOut = drum::flushed(dv.dcOut);
        for (dsp::Svf& f : dv.filter) {
            f.s1 = drum::flushed(f.s1);
            f.s2 = drum::flushed(f.s2);
        }
    } else {
        dv.tick32 -= 4;
    }
    if (dv.tick32 <= 0) {
        dv.tick32 = 32;
        flushStates(dv);
        if (float(dv.counter) >= dv.attackCount && !heard(dv)) dv.active = false;
        makePower<M>(dv);  // the flush may have zeroed SNARE's pitch
    }
    return dv.active ? 0 : 1;
}

// The four-frame kernels into a Pad run's mid and side, frames k .. k + 3; a voice the last frame
// ended gives 0 there.
template <bool Wide>
[[gnu::always_inline]] inline int kickFour(DrumVoice& dv, const PadRun& in, bool quiet, int k, float* __restrict mid,
                                            float* __restrict side) {
    const int four = kickFourWith<Wide>(dv, quiet, [&](dsp::Four out) { padFourOut(dv, in, out, mid + k, side + k); });
    if (four == 1) mid[k + 3] = side[k + 3] = 0;
    return four;
}
template <bool Wide>
[[gnu::always_inline]] inline int tomFour(DrumVoice& dv, const PadRun& in, bool quiet, int k, float* __restrict mid,
                                           float* __restrict side) {
    const int four = tomFourWith<Wide>(dv, quiet, [&](dsp::Four out) { padFourOut(dv, in, out, mid + k, side + k); });
    if (four == 1) mid[k + 3] = side[k + 3] = 0;
    return four;
}
template <int M, bool Wide>
[[gnu::always_inline]] inline int padFour(DrumVoice& dv, const PadRun& in, bool quiet, int k, float* __restrict mid,
                                           float* __restrict side) {
    const int four = padFourWith<M, Wide>(dv, quiet, [&](dsp::Four out) { padFourOut(dv, in, out, mid + k, side + k); });
    if (four == 1) mid[k + 3] = side[k + 3] = 0;
    return four;
}

// The models whose runs take eight frames at a time on the wider registers.
constexpr bool takesEight(int M) {
    return M == int(DrumModel::KICK) || M == int(DrumModel::TOM) || M == int(DrumModel::SNARE) ||
           M == int(DrumModel::COWBELL) || M == int(DrumModel::CLOSED_HAT) || M == int(DrumModel::OPEN_HAT) ||
           M == int(DrumModel::CYMBAL);
}

template <int M, bool Wide>
[[gnu::always_inline]] inline PadRunEnd padRunBody(DrumVoice& dv, const PadRun& in, int k, int n,
                                                   float* __restrict mid, float* __restrict side) {
    // The stores to mid and side never reach the drum voice, so that its state stays out of their way.
    PadFilters& pf = dv.pad;
    PadRunEnd end{};
    const bool releases = in.playing && !in.keyHeld && !in.released;
    const bool gated = in.gate > 0 && in.playing && !in.keyHeld;
    const bool quiet = in.released || in.cut || in.fastStopped;
    bool gateSet = false;  // a second release of the same length changes nothing
    const auto endWithin = [&](int from) {
        for (int j = from; j < from + 4; ++j)
            if (in.stepCount + in.stepPhase[j] >= in.endTime) return true;
        return false;
    };
    while (k < n) {
        if constexpr (takesEight(M) && Wide) {
            if (k + 8 <= n) {
                k = eightsOf<M>(dv, in, quiet, releases || (gated && !gateSet), k, n, mid, side, end.ended);
                if (end.ended) break;
                if (k >= n) break;
            }
        }
        if constexpr (M == int(DrumModel::KICK) || M == int(DrumModel::TOM)) {
            if (k + 4 <= n && dv.active && !dv.fadeSet && dv.tick32 >= 1 &&
                !((releases || (gated && !gateSet)) && endWithin(k))) {
                int four;
                if constexpr (M == int(DrumModel::KICK)) four = kickFour<Wide>(dv, in, quiet, k, mid, side);
                else four = tomFour<Wide>(dv, in, quiet, k, mid, side);
                if (four >= 0) {
                    k += 4;
                    if (four == 1) {
                        end.ended = true;
                        break;
                    }
                    continue;
                }
            }
        }
        if constexpr (takesFour(M)) {
            if (k + 4 <= n && dv.active && !dv.fadeSet && dv.tick32 >= 1 &&
                !((releases || (gated && !gateSet)) && endWithin(k))) {
                const int four = padFour<M, Wide>(dv, in, quiet, k, mid, side);
                if (four >= 0) {
                    k += 4;
                    if (four == 1) {
                        end.ended = true;
                        break;
                    }
                    continue;
                }
            }
        }
        const double now = in.stepCount + in.stepPhase[k];
        if (releases && now >= in.endTime) {
            end.releaseDue = true;
            break;
        }
        if (gated && !gateSet && now >= in.endTime) {
            setDrumRelease(dv, in.gate);
            gateSet = true;
        }
        float m = drumSample<M>(dv) * in.level * in.velocity * 0.66f;
        if (pf.highpass) m = drum::highPass(pf.high, m);
        if (pf.lowpass) m = drum::lowPass(pf.low, m);
        if (!dv.active || (quiet && levelOf<M>(dv) < 2e-5f)) {
            mid[k] = side[k] = 0;
            end.ended = true;
            ++k;
            break;
        }
        mid[k] = m;
        side[k] = -0.85f * in.pan * m;
        ++k;
    }
    end.frame = k;
    end.level = levelOf<M>(dv);
    return end;
}

template <int M>
PadRunEnd padRunOf(DrumVoice& dv, const PadRun& in, int k, int n, float* __restrict mid, float* __restrict side) {
    return padRunBody<M, false>(dv, in, k, n, mid, side);
}

// The same steps in the three-operand encoding, where the processor has it: the same operations
// on the same values (no fused multiply-adds), so the same bits, in fewer instructions; KICK's
// two sines of four frames go eight lanes wide.
template <int M>
[[gnu::target("avx2")]] PadRunEnd padRunEncoded(DrumVoice& dv, const PadRun& in, int k, int n, float* __restrict mid,
                                                float* __restrict side) {
    return padRunBody<M, true>(dv, in, k, n, mid, side);
}

// The drum kept as it stands in 32-byte moves, for code built for the wider registers: the plain
// copy is a string move of a word at a time.
[[gnu::target("avx2")]] inline void keepDrumWide(DrumState& to, const DrumState& from) {
    constexpr std::size_t kWhole = sizeof(DrumState) / 32;
    auto* d = reinterpret_cast<unsigned char*>(&to);
    const auto* s = reinterpret_cast<const unsigned char*>(&from);
    for (std::size_t i = 0; i < kWhole; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32 * i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * i)));
    std::memcpy(d + 32 * kWhole, s + 32 * kWhole, sizeof(DrumState) % 32);
}

// percFourPlain and percFourEncoded: the model's four-frame kernel twice, its outputs as
// drumSample gives them; a second four the kernel leaves to the frame by frame path leaves four.
// On the wider registers the model's eight-frame step first, in fewer instructions, and the fours
// where it leaves the eight to them.
template <bool Wide>
[[gnu::always_inline]] inline bool percFour(DrumVoice& dv) {
    const auto model = DrumModel(dv.model);
    const bool taken = model == DrumModel::KICK || model == DrumModel::TOM || takesFour(int(model));
    if (!taken) return false;
    if constexpr (Wide) keepDrumWide(dv.before, dv);
    else dv.before = dv;
    int count = 0;
    if constexpr (Wide) {
        const int eight = percEight(dv);
        if (eight == 1) {
            static_cast<DrumState&>(dv) = dv.before;
            return false;
        }
        if (eight == 0) count = 8;
    }
    for (; count < 8; count += 4) {
        if (count > 0 && dv.tick32 < 1) break;
        dsp::Four made{};
        const auto store = [&](dsp::Four out) { made = fourClamped(out); };
        int four = -1;
        switch (model) {
            case DrumModel::KICK: four = kickFourWith<Wide>(dv, false, store); break;
            case DrumModel::TOM: four = tomFourWith<Wide>(dv, false, store); break;
            case DrumModel::SNARE: four = padFourWith<int(DrumModel::SNARE), Wide>(dv, false, store); break;
            case DrumModel::CLOSED_HAT: four = padFourWith<int(DrumModel::CLOSED_HAT), Wide>(dv, false, store); break;
            case DrumModel::OPEN_HAT: four = padFourWith<int(DrumModel::OPEN_HAT), Wide>(dv, false, store); break;
            case DrumModel::CYMBAL: four = padFourWith<int(DrumModel::CYMBAL), Wide>(dv, false, store); break;
            case DrumModel::COWBELL: four = padFourWith<int(DrumModel::COWBELL), Wide>(dv, false, store); break;
            default: break;
        }
        if (four < 0) break;  // the kernel left the drum as the frames before left it
        if (four == 1) {
            static_cast<DrumState&>(dv) = dv.before;
            return false;
        }
        std::memcpy(dv.ahead.out.data() + count, &made, sizeof made);
    }
    if (count == 0) return false;
    dv.ahead.given = 1;
    dv.ahead.count = count;
    dv.ahead.ratio = dv.pitchRatio;
    dv.ahead.releaseFactor = dv.releaseFactor;
    dv.ahead.releaseSet = dv.releaseSet;
    return true;
}

bool percFourPlain(DrumVoice& dv) { return percFour<false>(dv); }
[[gnu::target("avx2")]] bool percFourEncoded(DrumVoice& dv) { return percFour<true>(dv); }

constexpr int kRunFramesMax = 64;  // the longest run kickLanes takes

// A KICK voice that kickLanes takes: sounding, unfaded, past its holds, the amp's start and the
// attack, undropped and without the Pad's filters, so that every frame takes the same steps.
bool fitsLanes(const DrumVoice& dv) {
    const float n = float(dv.counter);
    return dv.active && !dv.fadeSet && dv.tick32 >= 1 && !(n < dv.holdSamples) && !(n < dv.envStart[0]) &&
           n >= dv.sweepHoldSamples && !(n < dv.attackCount) && !(dv.dropLevel < 1) && !dv.pad.highpass &&
           !dv.pad.lowpass && dv.counter < 0xfffff000u;
}

// The lane forms kickLanes takes, by its width: four lanes, or eight where the processor has them.
template <int W>
struct KickVectors {
    using F = dsp::Four;
    using I = dsp::FourInts;
    using U = std::uint32_t __attribute__((vector_size(16)));
};
template <>
struct KickVectors<8> {
    using F = drum::Eight;
    using I = drum::EightInts;
    using U = std::uint32_t __attribute__((vector_size(32)));
};
inline dsp::Four pick(dsp::FourInts mask, dsp::Four a, dsp::Four b) { return dsp::select4(mask, a, b); }
inline dsp::Four flushLanes(dsp::Four x) { return dsp::flush4(x); }
inline dsp::Four clampLanes(dsp::Four x, float lo, float hi) { return drum::clampLanes4(x, lo, hi); }
inline dsp::Four softClipLanes(dsp::Four x) { return drum::softClip4(x); }
inline dsp::Four steppedLanes(dsp::Four p, dsp::Four increments) { return stepped4(p, increments); }
inline dsp::Four exp2Lanes(dsp::Four x) { return drum::exp2Within4(x); }
inline int maskBits(dsp::FourInts mask) { return _mm_movemask_ps(dsp::Four(mask)); }
// The eight-lane forms are inlined where kickLanes is, into code built for the wider registers.
[[gnu::target("avx2")]] inline drum::Eight pick(drum::EightInts mask, drum::Eight a, drum::Eight b) {
    return drum::select8(mask, a, b);
}
[[gnu::target("avx2")]] inline drum::Eight flushLanes(drum::Eight x) { return drum::flush8(x); }
[[gnu::target("avx2")]] inline drum::Eight clampLanes(drum::Eight x, float lo, float hi) {
    return drum::clampLanes8(x, lo, hi);
}
[[gnu::target("avx2")]] inline drum::Eight softClipLanes(drum::Eight x) { return drum::softClip8(x); }
[[gnu::target("avx2")]] inline drum::Eight steppedLanes(drum::Eight p, drum::Eight increments) {
    return drum::stepped8(p, increments);
}
[[gnu::target("avx2")]] inline drum::Eight exp2Lanes(drum::Eight x) { return drum::exp2Within8(x); }
[[gnu::target("avx2")]] inline drum::Eight sineLanes(drum::Eight p) { return drum::psin8Within(p); }
[[gnu::target("avx2")]] inline drum::Eight exp2PolynomialLanes(drum::Eight x) { return drum::exp2Polynomial8(x); }
// The power's polynomial (drum::exp2Polynomial4) of two sets of four lanes at once.
[[gnu::target("avx2")]] inline void exp2PolynomialPair(dsp::Four& a, dsp::Four& b) {
    const drum::Eight made = drum::exp2Polynomial8(drum::joined8(a, b));
    a = dsp::Four(_mm256_castps256_ps128(__m256(made)));
    b = dsp::Four(_mm256_extractf128_ps(__m256(made), 1));
}
// The least of the lanes, for code built for the wider registers.
[[gnu::target("avx2")]] inline int leastLane(dsp::FourInts v) {
    __m128i m = __m128i(v);
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0x4e));
    return _mm_cvtsi128_si32(_mm_min_epi32(m, _mm_shuffle_epi32(m, 0xb1)));
}
[[gnu::target("avx2")]] inline int leastLane(drum::EightInts v) {
    const __m256i wide = __m256i(v);
    return leastLane(dsp::FourInts(_mm_min_epi32(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1))));
}
[[gnu::target("avx2")]] inline int maskBits(drum::EightInts mask) {
    return _mm256_movemask_ps(__m256(drum::Eight(mask)));
}
// Whether the end check's flush leaves every lane of a value that only falls as it stands, from
// `first` to `last`: neither moved by it, and a lane at 0 only where it started at 0. Out of the
// lambdas, whose code is not built for the wider registers, so that the eight-lane form inlines.
inline bool flushKeeps(dsp::Four first, dsp::Four last) {
    const dsp::FourInts kept = ((dsp::FourInts)dsp::flush4(first) == (dsp::FourInts)first) &
                               ((dsp::FourInts)dsp::flush4(last) == (dsp::FourInts)last) &
                               ((last != 0.0f) | (first == 0.0f));
    return maskBits(kept) == 15;
}
[[gnu::target("avx2")]] inline bool flushKeeps(drum::Eight first, drum::Eight last) {
    const drum::EightInts kept = ((drum::EightInts)drum::flush8(first) == (drum::EightInts)first) &
                                 ((drum::EightInts)drum::flush8(last) == (drum::EightInts)last) &
                                 ((last != 0.0f) | (first == 0.0f));
    return maskBits(kept) == 255;
}
// The frames 0 .. frames - 1 of the lanes with a place in `to` out of rows of a frame each, a
// block of frames at a time turned to rows of a lane each: a lane's frames one by one cost a load
// and a store each.
inline void rowsOut(const dsp::Four* rows, int frames, float* const* to) {
    int k = 0;
    for (; k + 4 <= frames; k += 4) {
        const dsp::Four r0 = rows[k], r1 = rows[k + 1], r2 = rows[k + 2], r3 = rows[k + 3];
        const dsp::Four lane[4] = {drum::firstLanes(r0, r1, r2, r3), drum::secondLanes(r0, r1, r2, r3),
                                   drum::thirdLanes(r0, r1, r2, r3), drum::fourthLanes(r0, r1, r2, r3)};
        for (int i = 0; i < 4; ++i)
            if (to[i] != nullptr) _mm_storeu_ps(to[i] + k, __m128(lane[i]));
    }
    for (; k < frames; ++k)
        for (int i = 0; i < 4; ++i)
            if (to[i] != nullptr) to[i][k] = rows[k][i];
}
[[gnu::target("avx2")]] inline void rowsOut(const drum::Eight* rows, int frames, float* const* to) {
    int k = 0;
    for (; k + 8 <= frames; k += 8) {
        __m256 t[8], u[8];
        for (int j = 0; j < 8; j += 2) {
            t[j] = _mm256_unpacklo_ps(__m256(rows[k + j]), __m256(rows[k + j + 1]));
            t[j + 1] = _mm256_unpackhi_ps(__m256(rows[k + j]), __m256(rows[k + j + 1]));
        }
        // u[i] and u[i + 4]: lanes i and i + 4 of frames 0..3, and of frames 4..7.
        for (int h = 0; h < 8; h += 4) {
            u[h] = _mm256_shuffle_ps(t[h], t[h + 2], 0x44);
            u[h + 1] = _mm256_shuffle_ps(t[h], t[h + 2], 0xee);
            u[h + 2] = _mm256_shuffle_ps(t[h + 1], t[h + 3], 0x44);
            u[h + 3] = _mm256_shuffle_ps(t[h + 1], t[h + 3], 0xee);
        }
        for (int i = 0; i < 4; ++i) {
            if (to[i] != nullptr) _mm256_storeu_ps(to[i] + k, _mm256_permute2f128_ps(u[i], u[i + 4], 0x20));
            if (to[i + 4] != nullptr) _mm256_storeu_ps(to[i + 4] + k, _mm256_permute2f128_ps(u[i], u[i + 4], 0x31));
        }
    }
    for (; k < frames; ++k)
        for (int i = 0; i < 8; ++i)
            if (to[i] != nullptr) to[i][k] = rows[k][i];
}

// Each lane's voice's value, `get` of its lane.
template <typename G>
[[gnu::always_inline]] inline dsp::Four lanesOf(std::integral_constant<int, 4>, KickLane* const* l, G get) {
    return dsp::Four{get(*l[0]), get(*l[1]), get(*l[2]), get(*l[3])};
}
template <typename G>
[[gnu::target("avx2")]] inline drum::Eight lanesOf(std::integral_constant<int, 8>, KickLane* const* l, G get) {
    return drum::Eight{get(*l[0]), get(*l[1]), get(*l[2]), get(*l[3]),
                       get(*l[4]), get(*l[5]), get(*l[6]), get(*l[7])};
}

// The eight floats from `offset` bytes into each lane's voice's state, fields it lays out one
// after another, as a vector a field: each lane's eight read as one row and the rows turned to
// lanes, where a field read lane by lane cost a load and an insert a lane.
inline const unsigned char* stateAt(const KickLane& lane, std::size_t offset) {
    return reinterpret_cast<const unsigned char*>(static_cast<const DrumState*>(lane.dv)) + offset;
}
inline void fieldsOf(std::integral_constant<int, 4>, KickLane* const* l, std::size_t offset, dsp::Four (&out)[8]) {
    dsp::Four low[4], high[4];
    for (int i = 0; i < 4; ++i) {
        std::memcpy(&low[i], stateAt(*l[i], offset), sizeof low[i]);
        std::memcpy(&high[i], stateAt(*l[i], offset) + sizeof low[i], sizeof high[i]);
    }
    out[0] = drum::firstLanes(low[0], low[1], low[2], low[3]);
    out[1] = drum::secondLanes(low[0], low[1], low[2], low[3]);
    out[2] = drum::thirdLanes(low[0], low[1], low[2], low[3]);
    out[3] = drum::fourthLanes(low[0], low[1], low[2], low[3]);
    out[4] = drum::firstLanes(high[0], high[1], high[2], high[3]);
    out[5] = drum::secondLanes(high[0], high[1], high[2], high[3]);
    out[6] = drum::thirdLanes(high[0], high[1], high[2], high[3]);
    out[7] = drum::fourthLanes(high[0], high[1], high[2], high[3]);
}
[[gnu::target("avx2")]] inline void fieldsOf(std::integral_constant<int, 8>, KickLane* const* l, std::size_t offset,
                                             drum::Eight (&out)[8]) {
    drum::Eight rows[8];
    for (int i = 0; i < 8; ++i) std::memcpy(&rows[i], stateAt(*l[i], offset), sizeof rows[i]);
    rowsToLanes(rows, out);
}
// The runs of eight fields kickLanes reads that way.
static_assert(offsetof(DrumState, dcOut) == offsetof(DrumState, gain) + 7 * sizeof(float));
static_assert(offsetof(DrumState, clickWeight) == offsetof(DrumState, baseHz) + 7 * sizeof(float));
static_assert(offsetof(DrumState, power) == offsetof(DrumState, blipEnv) + 7 * sizeof(float));
static_assert(offsetof(dsp::Svf, k) == 0 && offsetof(dsp::Svf, bp) == 7 * sizeof(float));

// Up to W KICK voices that fit, a voice a lane, frame after frame: each lane takes drumSample's
// and the Pad frame's steps in their order for its voice. A voice leaves its lane at the frame its
// Note's end falls on (the run kernel releases it there) or after the frame that ends it; its end
// checks are taken in its lane, their loudness from its lane's values. A KICK's set-up leaves its
// other envelopes, its sweep and its second and third filters at +0 and no step of it moves them,
// so the checks' flush leaves them as they are and the lanes never touch them.
// Lanes past `count` repeat the last voice and never leave. The eight-lane form is only ever inlined
// into code built for the wider registers, so its vectors never cross a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <bool Wide, int W, bool Ahead = false>
[[gnu::always_inline]] inline void kickLanes(KickLane* lanes, const int* which, int count, int n, const bool* quiets,
                                             const bool* watchEnds) {
    using Four = typename KickVectors<W>::F;
    using FourInts = typename KickVectors<W>::I;
    using FourU = typename KickVectors<W>::U;
    DrumVoice* d[W];
    KickLane* l[W];
    for (int i = 0; i < W; ++i) {
        l[i] = &lanes[which[std::min(i, count - 1)]];
        d[i] = l[i]->dv;
    }
#define KICK_LANES(expr)                                                                            \
    lanesOf(std::integral_constant<int, W>{}, l, [](const KickLane& lane) -> float {                \
        const DrumVoice& v = *lane.dv;                                                              \
        (void)v;                                                                                    \
        return (expr);                                                                              \
    })
    // {gain, driveGain, driveNormaliser, bias, biasClip, dcFactor, dcIn, dcOut}, {baseHz, pitchEnv,
    // pitchFactor, pitchDepth, clickEnv, clickFactor, clickLevel, clickWeight}, {blipEnv, blipFactor,
    // blipLevel, tailEnv, tailFactor, tailDrift, pitchRatio, power} and the noise band's {k, a1, a2,
    // a3, s1, s2, lp, bp}.
    Four stage[8], pitchRow[8], blipRow[8], bandRow[8];
    fieldsOf(std::integral_constant<int, W>{}, l, offsetof(DrumState, blipEnv), blipRow);
    // Eight lanes check their pitch envelopes with the values made ahead; four read them after.
    if constexpr (W == 8) fieldsOf(std::integral_constant<int, W>{}, l, offsetof(DrumState, baseHz), pitchRow);
    bool live[W] = {};
    // A bit a lane. dead: the live lanes whose voices an end check stopped; quietLanes: the live
    // lanes whose voices end where their level falls below the end.
    int active = ~0, dead = 0, quietLanes = 0;
    int limit[W] = {};
    // The lanes' outputs, frame by frame; a voice's are copied out when it leaves its lane.
    Four mids[kRunFramesMax], sides[kRunFramesMax];
    for (int i = 0; i < count; ++i) {
        const PadRun& in = l[i]->in;
        live[i] = true;
        quietLanes |= int(quiets[which[i]]) << i;
        limit[i] = n;
        if (watchEnds[which[i]])
            for (int j = 0; j < n; ++j)
                if (in.stepCount + in.stepPhase[j] >= in.endTime) {
                    limit[i] = j;
                    break;
                }
    }
    const bool anyQuiet = quietLanes != 0;
    // A drifting tail moves the power at every frame. The blip and the tail only fall, each by its
    // factor; where no end check's flush in the run can move them (a lane's stays +0, or no lower
    // than the flush's 1e-20 at the last frame a lane can take), their frames and the powers they
    // give are made ahead, on four lanes two frames to the eight, on eight lanes a frame at a time,
    // and the frame loop reads them; so for every run on the wider registers, drifting or not (a
    // power that has not settled at 1 takes its polynomial at every frame anyway, and the frame loop
    // holds fewer values). Else the voices go the form that makes them frame by frame, whose power
    // has the same bits with a test more. blips[f], tails[f] and powers[f]: as they stand before
    // frame f. This comes before the other values are read, which the compiler would otherwise
    // hold in memory over it.
    static_assert(!Ahead || Wide);
    const Four fade = KICK_LANES(v.fadeLevel);
    const Four releaseFactor = KICK_LANES(v.releaseSet ? v.releaseFactor : 1.0f);
    const Four ampFactor = KICK_LANES(v.envFactor[0]);
    Four amp = KICK_LANES(v.env[0]), release = KICK_LANES(v.releaseLevel);
    // Whether the frames test the quiet lanes' levels: not where the levels made ahead show that
    // none can fall below the end within the run.
    bool watchQuiet = anyQuiet;
    Four blips[kRunFramesMax + 2], tails[kRunFramesMax + 2], powers[kRunFramesMax + 2];
    if constexpr (Ahead) {
        // Only as far as the last frame a lane can take.
        int reach = 0;
        for (int i = 0; i < count; ++i) reach = std::max(reach, limit[i]);
        blips[0] = blipRow[0];
        tails[0] = blipRow[3];
        powers[0] = blipRow[7];
        Four blip = blipRow[0], tail = blipRow[3];
        const Four blipFactor = blipRow[1], blipLevel = blipRow[2], tailFactor = blipRow[4], tailDrift = blipRow[5];
        // Eight lanes take their frames in two passes, the pitch envelope without the end checks'
        // flush: it falls as the blip and the tail do, and the passes need the flush to leave it.
        Four pitch{};
        // The amp and the release as the frames step them, up to the last frame a lane can take
        // (on four lanes, to the pair's end).
        Four quietAmp = amp, quietRelease = release;
        if constexpr (W == 8) {
            pitch = pitchRow[1];
            for (int f = 1; f <= reach; ++f) {
                blip *= blipFactor;
                tail *= tailFactor;
                pitch *= pitchRow[2];
                quietAmp *= ampFactor;
                quietRelease *= releaseFactor;
                blips[f] = blip;
                tails[f] = tail;
                powers[f] = exp2PolynomialLanes(blip * blipLevel + (1 - tail) * tailDrift);
            }
        } else {
            for (int f = 1; f <= reach; f += 2) {
                const Four blip1 = blip * blipFactor, tail1 = tail * tailFactor;
                blip = blip1 * blipFactor;
                tail = tail1 * tailFactor;
                quietAmp = quietAmp * ampFactor * ampFactor;
                quietRelease = quietRelease * releaseFactor * releaseFactor;
                blips[f] = blip1;
                tails[f] = tail1;
                blips[f + 1] = blip;
                tails[f + 1] = tail;
                Four early = blip1 * blipLevel + (1 - tail1) * tailDrift;
                Four late = blip * blipLevel + (1 - tail) * tailDrift;
                exp2PolynomialPair(early, late);
                powers[f] = early;
                powers[f + 1] = late;
            }
        }
        if (!flushKeeps(blips[0], blips[reach]) || !flushKeeps(tails[0], tails[reach]) ||
            (W == 8 && !flushKeeps(pitchRow[1], pitch))) {
            kickLanes<Wide, W>(lanes, which, count, n, quiets, watchEnds);
            return;
        }
        // With factors within 0..1 the amp and the release only fall toward 0, and a rounded
        // product keeps the order, so a level no lower than the end at the last frame was no lower
        // at every frame before; an amp of at least 1e-20 there was never moved by an end check's
        // flush, so the frames step it as here. A NaN fails.
        if (anyQuiet) {
            const FourInts loud = (ampFactor >= 0.0f) & (ampFactor <= 1.0f) & (releaseFactor >= 0.0f) &
                                  (releaseFactor <= 1.0f) &
                                  ((FourInts)flushLanes(quietAmp) == (FourInts)quietAmp) & (quietAmp != 0.0f) &
                                  ((quietAmp * quietRelease * fade) >= 2e-5f);
            watchQuiet = (quietLanes & ~maskBits(loud)) != 0;
        }
    }
    fieldsOf(std::integral_constant<int, W>{}, l, offsetof(DrumState, gain), stage);
    if constexpr (W != 8) fieldsOf(std::integral_constant<int, W>{}, l, offsetof(DrumState, baseHz), pitchRow);
    fieldsOf(std::integral_constant<int, W>{}, l, offsetof(DrumState, filter), bandRow);
    const Four hzBase = pitchRow[0] * blipRow[6], pitchDepth = pitchRow[3];
    const Four rate = KICK_LANES(v.rate);
    // The click's increments with steppedLanes' limit taken once.
    const Four clickInc = clampLanes(KICK_LANES(v.increment[1]), 0.0f, 0.45f);
    const Four toneDrive = KICK_LANES(v.toneDrive + 1), toneNormaliser = KICK_LANES(v.toneNormaliser);
    const Four clickLevel = pitchRow[6];
    const Four driveGain = stage[1], driveNormaliser = stage[2];
    const Four bias = stage[3], biasClip = stage[4];
    const FourInts drives = driveGain > 1.0f;
    const bool anyDrive = maskBits(drives) != 0;
    const Four dcFactor = stage[5], gain = stage[0];
    // The end check's weights and drive.
    const Four clickWeight = pitchRow[7], ampWeight = KICK_LANES(v.envWeight[0]);
    const Four endDrive = pick(drives, driveGain * driveNormaliser, Four{} + 1.0f);
    const Four pitchFactor = pitchRow[2];
    const Four clickFactor = pitchRow[5], blipFactor = blipRow[1];
    const Four tailFactor = blipRow[4];
    const Four blipLevel = blipRow[2], tailDrift = blipRow[5];
    const Four a1 = bandRow[1], a2 = bandRow[2];
    const Four a3 = bandRow[3], bandK = bandRow[0];
    const Four level = KICK_LANES(lane.in.level), velocity = KICK_LANES(lane.in.velocity);
    const Four sidePan = KICK_LANES(-0.85f * lane.in.pan);
    Four pitchEnv = pitchRow[1], clickEnv = pitchRow[4];
    Four blipEnv = blipRow[0], tailEnv = blipRow[3];
    Four power = blipRow[7], lastHz = KICK_LANES(v.lastHz);
    Four bodyPhase = KICK_LANES(v.phase[0]), clickPhase = KICK_LANES(v.phase[1]);
    Four s1 = bandRow[4], s2 = bandRow[5];
    Four bp = bandRow[7], lp = bandRow[6];
    Four dcIn = stage[6], dcOut = stage[7];
    // A frame's drive, DC blocker, gain and release, with a non-finite lane silenced and the
    // bound: the same in both passes. By reference: a lambda is not built for the wider
    // registers, so it takes no vector of eight by value.
    const auto finish = [&](Four& out) __attribute__((always_inline)) {
        if (anyDrive)
            out = pick(drives, driveNormaliser * (softClipLanes(out * driveGain + bias) - biasClip), out);
        const Four y = out - dcIn + dcFactor * dcOut;
        dcIn = out;
        dcOut = y;
        out = y * (gain * release * fade);
        release *= releaseFactor;
        out = pick((Four)((FourInts)out & 0x7fffffff) <= std::numeric_limits<float>::max(), out, Four{});
        out = clampLanes(out, -4.0f, 4.0f);
    };
#undef KICK_LANES
    // Every frame a lane takes steps its count by 1 and its end check's count down by 1, so the
    // lanes keep neither: a voice's count is its first one and the frames it took, and its check
    // falls at frame dueAt, then every 32 frames (a count reaching 0 starts again at 32).
    FourU noise;
    FourInts dueAt;
    {
        std::uint32_t noises[W];
        std::int32_t dues[W];
        for (int i = 0; i < W; ++i) {
            noises[i] = d[i]->noise;
            dues[i] = d[i]->tick32 - 1;
        }
        std::memcpy(&noise, noises, sizeof noise);
        std::memcpy(&dueAt, dues, sizeof dueAt);
    }
    const auto earliest = [&] {
        if constexpr (Wide) {
            return leastLane(dueAt);
        } else {
            int next = dueAt[0];
            for (int i = 1; i < W; ++i) next = std::min(next, int(dueAt[i]));
            return next;
        }
    };
    int nextDue = earliest();
    // The values the lanes hold, a row each, as the leaving lanes write them back: the rows are
    // stored once for all the lanes leaving at a frame, where each lane's values read one by one
    // cost a vector's copy each.
    enum Held { kAmp, kPitch, kClick, kBlip, kTail, kPower, kRelease, kLastHz, kBody, kClickPhase, kS1, kS2, kBp, kLp,
                kDcIn, kDcOut, kHeld };
    struct HeldRows {
        float value[kHeld][W];
        std::uint32_t noise[W];
        std::int32_t dueAt[W];
    };
    const auto leave = [&](int i, int frame, bool ended, const HeldRows& held) {
        DrumVoice& v = *d[i];
        v.env[0] = held.value[kAmp][i];
        v.pitchEnv = held.value[kPitch][i];
        v.clickEnv = held.value[kClick][i];
        v.blipEnv = held.value[kBlip][i];
        v.tailEnv = held.value[kTail][i];
        v.power = held.value[kPower][i];
        v.releaseLevel = held.value[kRelease][i];
        v.lastHz = held.value[kLastHz][i];
        v.phase[0] = held.value[kBody][i];
        v.phase[1] = held.value[kClickPhase][i];
        v.filter[0].s1 = held.value[kS1][i];
        v.filter[0].s2 = held.value[kS2][i];
        v.filter[0].bp = held.value[kBp][i];
        v.filter[0].lp = held.value[kLp][i];
        v.dcIn = held.value[kDcIn][i];
        v.dcOut = held.value[kDcOut][i];
        v.noise = held.noise[i];
        v.counter += std::uint32_t(frame);
        v.tick32 = held.dueAt[i] - (frame - 1);
        v.active = ((active >> i) & 1) != 0;
        if (ended) l[i]->mid[frame - 1] = l[i]->side[frame - 1] = 0;
        l[i]->frame = frame;
        l[i]->ended = ended;
        live[i] = false;
        dead &= ~(1 << i);
        quietLanes &= ~(1 << i);
    };
    int left = count;
    const auto nextLimit = [&] {
        int next = n;
        for (int i = 0; i < count; ++i)
            if (live[i]) next = std::min(next, limit[i]);
        return next;
    };
    int limitAt = nextLimit();
    // Whether any lane's click is still other than 0: one that reached 0 (by an end check's flush)
    // stays there, and the frames skip its sine and its part of the output.
    bool clicking = maskBits(clickEnv != 0.0f) != 0;
    if constexpr (Ahead && W == 8) {
        // Two passes over the frames, each holding fewer values than one pass holding them all
        // (which had them go out to memory and back at every frame): the first makes the tone,
        // the noise band and the click's phase, which nothing of the second moves; the second
        // the amp, the click, the drive, the DC blocker and the release, the outputs and the end
        // checks. The first keeps its state for each lane at the frame the lane leaves, known
        // ahead unless an end check or the level ends a voice; then the lanes still there take
        // the single pass from the start, nothing of theirs written yet.
        enum ToneHeld { kTonePitch, kToneHz, kToneBody, kToneClick, kToneS1, kToneS2, kToneBp, kToneLp, kToneHeld };
        struct ToneRows {
            float value[kToneHeld][W];
            std::uint32_t noise[W];
        };
        ToneRows kept;  // a lane's rows are kept at the frame it leaves, before it reads them
        Four bodies[kRunFramesMax], clicks[kRunFramesMax], bands[kRunFramesMax];
        int reach = 0;
        for (int i = 0; i < count; ++i) reach = std::max(reach, limit[i]);
        bool together = true;
        for (int i = 0; i < count; ++i) together = together && limit[i] == reach;
        {
            // The frames where some lane leaves, from `after` on: where the first pass keeps its state.
            // Mostly every lane leaves at the end, with the state the pass leaves as it is.
            const auto keepingFrom = [&](int after) {
                if (together) return n + 1;
                int next = n + 1;
                for (int i = 0; i < count; ++i)
                    if (limit[i] >= after) next = std::min(next, limit[i]);
                return next;
            };
            const auto keep = [&](int f, int j, const float (&row)[W]) {
                for (int i = 0; i < count; ++i)
                    if (limit[i] == f) kept.value[j][i] = row[i];
            };
            // The tone and the click's phase, then the noise band: each loop holds fewer values.
            for (int f = 0, keepAt = keepingFrom(0);; ++f) {
                if (f == keepAt) {
                    const Four rows[4] = {pitchEnv, lastHz, bodyPhase, clickPhase};
                    float now[4][W];
                    std::memcpy(now, rows, sizeof now);
                    for (int j = 0; j < 4; ++j) keep(f, kTonePitch + j, now[j]);
                    keepAt = keepingFrom(f + 1);
                }
                if (f == reach) break;
                const Four hz = hzBase * (1 + pitchDepth * pitchEnv) * powers[f];
                lastHz = hz;
                Four bodySine = bodyPhase, click = clickPhase;
                bodyPhase = steppedLanes(bodyPhase, hz / rate);
                const Four clicked = clickPhase + clickInc;
                clickPhase = pick(clicked >= 1.0f, clicked - 1.0f, clicked);
                if constexpr (W == 8) bodySine = sineLanes(bodySine);
                else drum::psin4WithinBoth(bodySine, click);
                bodies[f] = softClipLanes(toneDrive * bodySine) * toneNormaliser;
                // On eight lanes the click's sine is taken in the second pass, where it is heard.
                clicks[f] = click;
                pitchEnv *= pitchFactor;
            }
            // Each frame flushes s1 and s2 as it makes them, so the end checks' flush leaves them
            // as they are.
            for (int f = 0, keepAt = keepingFrom(0);; ++f) {
                if (f == keepAt) {
                    const Four rows[4] = {s1, s2, bp, lp};
                    float now[4][W];
                    std::memcpy(now, rows, sizeof now);
                    for (int j = 0; j < 4; ++j) keep(f, kToneS1 + j, now[j]);
                    std::uint32_t noises[W];
                    std::memcpy(noises, &noise, sizeof noises);
                    for (int i = 0; i < count; ++i)
                        if (limit[i] == f) kept.noise[i] = noises[i];
                    keepAt = keepingFrom(f + 1);
                }
                if (f == reach) break;
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const Four x = __builtin_convertvector((FourInts)noise, Four) * 0x1p-31f;
                const Four t = x - s2;
                bp = a1 * s1 + a2 * t;
                lp = s2 + a2 * s1 + a3 * t;
                s1 = flushLanes(2.0f * bp - s1);
                s2 = flushLanes(2.0f * lp - s2);
                bands[f] = bp;
            }
        }
        for (int f = 0; left > 0; ++f) {
            if (f >= limitAt) {
                float* midsTo[W] = {};
                float* sidesTo[W] = {};
                for (int i = 0; i < count; ++i)
                    if (live[i] && f >= limit[i]) {
                        midsTo[i] = l[i]->mid;
                        sidesTo[i] = l[i]->side;
                    }
                rowsOut(mids, f, midsTo);
                rowsOut(sides, f, sidesTo);
                Four rows[kHeld] = {amp,     pitchEnv, clickEnv, blips[f], tails[f], powers[f], release, lastHz,
                                    bodyPhase, clickPhase, s1,     s2,       bp,       lp,        dcIn,    dcOut};
                HeldRows held;
                std::memcpy(held.value, rows, sizeof held.value);
                std::memcpy(held.noise, &noise, sizeof held.noise);
                std::memcpy(held.dueAt, &dueAt, sizeof held.dueAt);
                for (int i = 0; i < count; ++i)
                    if (live[i] && f >= limit[i]) {
                        if (together) {
                            leave(i, f, false, held);
                            --left;
                            continue;
                        }
                        held.value[kPitch][i] = kept.value[kTonePitch][i];
                        held.value[kLastHz][i] = kept.value[kToneHz][i];
                        held.value[kBody][i] = kept.value[kToneBody][i];
                        held.value[kClickPhase][i] = kept.value[kToneClick][i];
                        held.value[kS1][i] = kept.value[kToneS1][i];
                        held.value[kS2][i] = kept.value[kToneS2][i];
                        held.value[kBp][i] = kept.value[kToneBp][i];
                        held.value[kLp][i] = kept.value[kToneLp][i];
                        held.noise[i] = kept.noise[i];
                        leave(i, f, false, held);
                        --left;
                    }
                if (left == 0) break;
                limitAt = nextLimit();
            }
            const Four voiced = amp * bodies[f];
            Four out = voiced;
            if (clicking || maskBits(voiced == 0.0f) != 0) {
                Four click = clicks[f];
                if constexpr (W == 8) click = sineLanes(click);
                const Four band = bandK * bands[f];
                out = voiced + clickLevel * clickEnv * (1.4f * band + 0.6f * click);
                clickEnv *= clickFactor;
            }
            amp *= ampFactor;
            finish(out);
            if (f == nextDue) {
                const FourInts due = dueAt == f;
                dueAt += due & 32;
                nextDue = earliest();
                amp = pick(due, flushLanes(amp), amp);
                clickEnv = pick(due, flushLanes(clickEnv), clickEnv);
                dcIn = pick(due, flushLanes(dcIn), dcIn);
                dcOut = pick(due, flushLanes(dcOut), dcOut);
                clicking = maskBits(clickEnv != 0.0f) != 0;
                const Four loudness =
                    fade * release * gain * (clickWeight * clickEnv + ampWeight * amp) * endDrive * 1.5f;
                for (int silent = maskBits(due & ~(loudness >= kEndLevel)) & ((1 << count) - 1); silent != 0;
                     silent &= silent - 1)
                    if (live[std::countr_zero(unsigned(silent))]) dead = 1;
            }
            const Four m = out * level * velocity * 0.66f;
            mids[f] = m;
            sides[f] = sidePan * m;
            int ends = dead;
            if (watchQuiet) ends |= quietLanes & ~maskBits((amp * release * fade) >= 2e-5f);
            if (ends != 0) {
                int still[W];
                int stay = 0;
                for (int i = 0; i < count; ++i)
                    if (live[i]) still[stay++] = which[i];
                kickLanes<Wide, W>(lanes, still, stay, n, quiets, watchEnds);
                return;
            }
        }
        return;
    }
    // The lanes whose voices the frame before ended: they leave with the others, at the top of the
    // frame, so that the loop has one way out.
    int ended = 0;
    for (int f = 0; left > 0; ++f) {
        if (f >= limitAt) {
            // The leaving voices' outputs first, all of them together, before leave writes an
            // ended voice's last 0.
            float* midsTo[W] = {};
            float* sidesTo[W] = {};
            for (int i = 0; i < count; ++i)
                if (live[i] && f >= limit[i]) {
                    midsTo[i] = l[i]->mid;
                    sidesTo[i] = l[i]->side;
                }
            rowsOut(mids, f, midsTo);
            rowsOut(sides, f, sidesTo);
            Four rows[kHeld] = {amp,       pitchEnv,   clickEnv, blipEnv, tailEnv, power, release, lastHz,
                                bodyPhase, clickPhase, s1,       s2,      bp,      lp,    dcIn,    dcOut};
            if constexpr (Ahead) {
                rows[kBlip] = blips[f];
                rows[kTail] = tails[f];
                rows[kPower] = powers[f];
            }
            HeldRows held;
            std::memcpy(held.value, rows, sizeof held.value);
            std::memcpy(held.noise, &noise, sizeof held.noise);
            std::memcpy(held.dueAt, &dueAt, sizeof held.dueAt);
            for (int i = 0; i < count; ++i)
                if (live[i] && f >= limit[i]) {
                    leave(i, f, ((ended >> i) & 1) != 0, held);
                    --left;
                }
            if (left == 0) break;
            limitAt = nextLimit();
        }
        Four hz;
        if constexpr (Ahead) hz = hzBase * (1 + pitchDepth * pitchEnv) * powers[f];
        else hz = hzBase * (1 + pitchDepth * pitchEnv) * power;
        lastHz = hz;
        Four bodySine = bodyPhase, click = clickPhase;
        bodyPhase = steppedLanes(bodyPhase, hz / rate);
        const Four clicked = clickPhase + clickInc;
        clickPhase = pick(clicked >= 1.0f, clicked - 1.0f, clicked);
        if constexpr (W == 8) bodySine = sineLanes(bodySine);
        else if constexpr (Wide) drum::psin4WithinBoth(bodySine, click);
        else bodySine = psin4Within(bodySine);
        const Four body = softClipLanes(toneDrive * bodySine) * toneNormaliser;
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const Four x = __builtin_convertvector((FourInts)noise, Four) * 0x1p-31f;
        const Four t = x - s2;
        bp = a1 * s1 + a2 * t;
        lp = s2 + a2 * s1 + a3 * t;
        s1 = flushLanes(2.0f * bp - s1);
        s2 = flushLanes(2.0f * lp - s2);
        // A click of 0 in every lane adds a 0 to amp * body, which leaves it as it is unless it is
        // itself a 0 (-0 plus +0 is +0); the band and the click sine are finite, so the 0 is one.
        const Four voiced = amp * body;
        Four out = voiced;
        if (clicking || maskBits(voiced == 0.0f) != 0) {
            if constexpr (W == 8) click = sineLanes(click);
            else if constexpr (!Wide) click = psin4Within(click);
            const Four band = bandK * bp;
            out = voiced + clickLevel * clickEnv * (1.4f * band + 0.6f * click);
            clickEnv *= clickFactor;  // a click of 0 stays 0 without its step
        }
        amp *= ampFactor;
        pitchEnv *= pitchFactor;
        // With the powers made ahead, nothing reads the blip, the tail or the power here.
        blipEnv *= blipFactor;
        tailEnv *= tailFactor;
        finish(out);
        if (f == nextDue) {
            const FourInts due = dueAt == f;
            dueAt += due & 32;
            nextDue = earliest();
            amp = pick(due, flushLanes(amp), amp);
            clickEnv = pick(due, flushLanes(clickEnv), clickEnv);
            blipEnv = pick(due, flushLanes(blipEnv), blipEnv);
            pitchEnv = pick(due, flushLanes(pitchEnv), pitchEnv);
            tailEnv = pick(due, flushLanes(tailEnv), tailEnv);
            dcIn = pick(due, flushLanes(dcIn), dcIn);
            dcOut = pick(due, flushLanes(dcOut), dcOut);
            s1 = pick(due, flushLanes(s1), s1);
            s2 = pick(due, flushLanes(s2), s2);
            clicking = maskBits(clickEnv != 0.0f) != 0;
            // heardAt's loudness in every lane, the other envelopes' parts left out: they are +0s,
            // which leave its test as it is. NaN counts as silent.
            const Four loudness = fade * release * gain * (clickWeight * clickEnv + ampWeight * amp) * endDrive * 1.5f;
            for (int silent = maskBits(due & ~(loudness >= kEndLevel)) & ((1 << count) - 1); silent != 0;
                 silent &= silent - 1) {
                const int i = std::countr_zero(unsigned(silent));
                if (!live[i]) continue;
                active &= ~(1 << i);
                dead |= 1 << i;
            }
        }
        const Four octaves = blipEnv * blipLevel + (1 - tailEnv) * tailDrift;
        power = exp2Lanes(octaves);
        const Four m = out * level * velocity * 0.66f;
        // A lane that ends here gives 0, which leave writes in place of its frame's output.
        mids[f] = m;
        sides[f] = sidePan * m;
        int ends = dead;
        if (watchQuiet) ends |= quietLanes & ~maskBits((amp * release * fade) >= 2e-5f);
        if (ends != 0) {
            for (int i = 0; i < count; ++i)
                if (((ends >> i) & 1) != 0) limit[i] = f + 1;
            // Each voice ends at most once: leave takes its lane out of dead and quietLanes.
            ended |= ends;
            limitAt = f + 1;
        }
    }
}

#pragma GCC diagnostic pop

// A KICK voice's frames from frame 0 of a run in steps of eight, and of four where eight fail, as
// its run kernel takes them on the wider registers; the frames taken, `ended` where the last ended
// the voice. Out of line: inlined with the lanes, it had the compiler stop inlining their lambdas.
[[gnu::target("avx2"), gnu::noinline]] int kickAlone(DrumVoice& dv, const PadRun& in, bool quiet, bool watchEnd,
                                                     int n, float* mid, float* side, bool& ended) {
    int k = 0;
    while (k + 4 <= n) {
        k = eightsOf<int(DrumModel::KICK)>(dv, in, quiet, watchEnd, k, n, mid, side, ended);
        if (ended || k + 4 > n || !dv.active || dv.fadeSet || dv.tick32 < 1) break;
        if (watchEnd) {
            bool endWithin = false;
            for (int j = k; j < k + 4; ++j) endWithin = endWithin || in.stepCount + in.stepPhase[j] >= in.endTime;
            if (endWithin) break;
        }
        const int four = kickFour<true>(dv, in, quiet, k, mid, side);
        if (four < 0) break;
        k += 4;
        if (four == 1) {
            ended = true;
            break;
        }
    }
    return k;
}

// kickRunsTogether: the voices that fit side by side in the lanes, then each other voice's frames
// under the conditions padRunBody takes them on, at the start of a run (no gate set yet), a voice
// leaving where they fail or end it: on the wider registers eight at a time and four where eight
// fail, as its run kernel takes them, in fewer instructions than four at a time; in the plain
// encoding four at a time, voice after voice.
template <bool Wide>
[[gnu::always_inline]] inline void kicksTogether(KickLane* lanes, int count, int n) {
    bool going[kKickLanes] = {};
    bool watchEnd[kKickLanes] = {}, quiet[kKickLanes] = {};
    int fit[kKickLanes] = {}, fits = 0;
    for (int i = 0; i < count; ++i)
        if (fitsLanes(*lanes[i].dv)) fit[fits++] = i;
    if (fits < 2 || n > kRunFramesMax) fits = 0;
    for (int i = 0; i < count; ++i) {
        const PadRun& in = lanes[i].in;
        lanes[i].frame = 0;
        lanes[i].ended = false;
        going[i] = true;
        watchEnd[i] = (in.playing && !in.keyHeld && !in.released) || (in.gate > 0 && in.playing && !in.keyHeld);
        quiet[i] = in.released || in.cut || in.fastStopped;
    }
    for (int j = 0; j < fits; ++j) going[fit[j]] = false;
    const auto fours = [&](int i, int k) {
        const PadRun& in = lanes[i].in;
        const DrumVoice& dv = *lanes[i].dv;
        bool endWithin = false;
        if (watchEnd[i])
            for (int j = k; j < k + 4; ++j) endWithin = endWithin || in.stepCount + in.stepPhase[j] >= in.endTime;
        return k + 4 <= n && dv.active && !dv.fadeSet && dv.tick32 >= 1 && !endWithin;
    };
    if constexpr (Wide) {
        if (fits > 4) kickLanes<true, 8, true>(lanes, fit, fits, n, quiet, watchEnd);
        else if (fits > 0) kickLanes<true, 4, true>(lanes, fit, fits, n, quiet, watchEnd);
        for (int i = 0; i < count; ++i) {
            KickLane& lane = lanes[i];
            if (going[i])
                lane.frame = kickAlone(*lane.dv, lane.in, quiet[i], watchEnd[i], n, lane.mid, lane.side, lane.ended);
        }
    } else {
        for (int j = 0; j < fits; j += 4) kickLanes<false, 4>(lanes, fit + j, std::min(4, fits - j), n, quiet, watchEnd);
        for (int k = 0; k + 4 <= n; k += 4) {
            bool any = false;
            for (int i = 0; i < count; ++i) {
                if (!going[i]) continue;
                KickLane& lane = lanes[i];
                if (!fours(i, k)) {
                    going[i] = false;
                    continue;
                }
                const int four = kickFour<false>(*lane.dv, lane.in, quiet[i], k, lane.mid, lane.side);
                if (four < 0) {
                    going[i] = false;
                    continue;
                }
                lane.frame = k + 4;
                if (four == 1) {
                    lane.ended = true;
                    going[i] = false;
                    continue;
                }
                any = true;
            }
            if (!any) break;
        }
    }
}

void kickRunsPlain(KickLane* lanes, int count, int n) { kicksTogether<false>(lanes, count, n); }
[[gnu::target("avx2")]] void kickRunsEncoded(KickLane* lanes, int count, int n) {
    kicksTogether<true>(lanes, count, n);
}

}  // namespace

void kickRunsTogether(KickLane* lanes, int count, int n) { kickRunsTogether(lanes, count, n, encodedPadRuns()); }

void kickRunsTogether(KickLane* lanes, int count, int n, bool encoded) {
    count = std::min(count, kKickLanes);
    if (encoded)
        kickRunsEncoded(lanes, count, n);
    else
        kickRunsPlain(lanes, count, n);
}

bool encodedPadRuns() {
    return dsp::kAvx2;
}

PadRunKernel padRunKernelFor(const DrumVoice& dv) { return padRunKernelFor(dv, encodedPadRuns()); }

PadRunKernel padRunKernelFor(const DrumVoice& dv, bool encoded) {
    static_assert(kDrumModelCount == 13, "one kernel per drum model");
    // Each model's run, as plainly encoded and as encoded with three operands.
    static constexpr std::array<std::array<PadRunKernel, 2>, kDrumModelCount + 1> kKernels{{
        {padRunOf<0>, padRunEncoded<0>},
        {padRunOf<1>, padRunEncoded<1>},
        {padRunOf<2>, padRunEncoded<2>},
        {padRunOf<3>, padRunEncoded<3>},
        {padRunOf<4>, padRunEncoded<4>},
        {padRunOf<5>, padRunEncoded<5>},
        {padRunOf<6>, padRunEncoded<6>},
        {padRunOf<7>, padRunEncoded<7>},
        {padRunOf<8>, padRunEncoded<8>},
        {padRunOf<9>, padRunEncoded<9>},
        {padRunOf<10>, padRunEncoded<10>},
        {padRunOf<11>, padRunEncoded<11>},
        {padRunOf<12>, padRunEncoded<12>},
        {padRunOf<-1>, padRunEncoded<-1>},
    }};
    const std::size_t model = std::min<std::size_t>(dv.model, kDrumModelCount);
    return kKernels[model][encoded ? 1 : 0];
}

}  // namespace kelvo
