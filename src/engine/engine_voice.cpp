// The VOICE engine: a glottal saw and breath through three vowel formants, bite and a body.
#include "engine/engine_voice.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "engine/dsp.h"
#include "engine/kind_input.h"
#include "engine/oscillator_lanes.h"

namespace kelvo {
namespace {

constexpr float kSqrt2 = 1.4142135f;

void designBand(dsp::Svf& f, float hz, float rate, float damping) {
    f.design(std::clamp(hz, 1.0f, 0.45f * rate), rate, damping);
}

void setUpBody(VoiceEngineState& st, const OscillatorInput& in, float rate) {
    const float bodyHz = std::isfinite(in.frequency) ? std::clamp(2.5f * in.frequency, 90.0f, 600.0f) : 90.0f;
    if (osc::same(bodyHz, st.setUpBodyHz) && rate == st.setUpBodyRate) return;
    st.setUpBodyHz = bodyHz;
    st.setUpBodyRate = rate;
    designBand(st.body, bodyHz, rate, kSqrt2);
}

void refresh(VoiceEngineState& st, const OscillatorInput& in, float rate) {
    setUpBody(st, in, rate);
    if (osc::same(in.engine[1], st.setUpVowel) && osc::same(in.engine[2], st.setUpBite) &&
        osc::same(in.velocityBrightness, st.setUpQ) && rate == st.setUpRate)
        return;
    st.setUpVowel = in.engine[1];
    st.setUpBite = in.engine[2];
    st.setUpQ = in.velocityBrightness;
    st.setUpRate = rate;
    const float v = 4 * std::clamp(in.engine[1], 0.0f, 1.0f);
    const int i = std::min(int(std::floor(v)), 3);
    const float u = v - float(i);
    st.bite = std::clamp(in.velocityBrightness * in.engine[2], 0.0f, 1.0f);
    st.drive = 6 * st.bite * st.bite + 1.2f;
    st.driveRoot = std::sqrt(st.drive);
    st.biasClip = dsp::softClip(0.15f * st.bite * st.drive);
    const float h = 0.8f * st.bite + 0.7f;
    const std::array<float, 3> damping{1 / (5.5f * h), 1 / (8 * h), 1 / (9 * h)};
    constexpr std::array<float, 3> weights{1.0f, 0.75f, 0.35f};
    VoiceEngineState::Formants& fm = st.formants;
    for (std::size_t k = 0; k < 3; ++k) {
        // Geometric steps between neighbouring vowels, as the ear hears formant moves.
        const float a = kVowels[std::size_t(i)][k];
        const float b = kVowels[std::size_t(i + 1)][k];
        st.formantHz[k] = a * std::pow(b / a, u);
        dsp::Svf band;
        designBand(band, st.formantHz[k], rate, damping[k]);
        fm.a1[k] = band.a1;
        fm.a2[k] = band.a2;
        fm.a3[k] = band.a3;
        fm.gain[k] = weights[k] * band.k;
    }
}

// A sample with the set-ups in place.
[[gnu::always_inline]] inline float voiceSample(VoiceEngineState& st, float p, const float* sineTable,
                                                std::uint32_t& noise, float& side) {
    const float saw = 2 * st.phase - 1 - osc::polyBlep(st.phase, p);
    st.breath += (osc::white(noise) - st.breath) * 0.35f;
    const float e = st.breathLevel * st.breath + st.sawLevel * saw;

    // dsp::Svf::tick's band-pass for the three at once (the low-pass only feeds the memory).
    VoiceEngineState::Formants& fm = st.formants;
    std::array<float, 4> part;
    for (std::size_t k = 0; k < 4; ++k) {
        const float t = e - fm.s2[k];
        const float band = fm.a1[k] * fm.s1[k] + fm.a2[k] * t;
        const float lp = fm.s2[k] + fm.a2[k] * fm.s1[k] + fm.a3[k] * t;
        fm.s1[k] = dsp::flush(2.0f * band - fm.s1[k]);
        fm.s2[k] = dsp::flush(2.0f * lp - fm.s2[k]);
        part[k] = fm.gain[k] * band;
    }
    float y = 0;
    for (std::size_t k = 0; k < 3; ++k) y += part[k];

    // Bite drives the mouth; the bias's own saturation is taken back out so it adds no offset.
    const float b = st.bite;
    const float drive = st.drive;
    const float a = drive * (3 * (0.04f * e + y) + 0.15f * b);
    const float d = 1.3f * (dsp::softClip(a) - st.biasClip) / st.driveRoot;

    // dsp::Svf::tick of the body, its outputs left unstored: the high-pass is all it gives here.
    dsp::Svf& body = st.body;
    const float t = d - body.s2;
    const float band = body.a1 * body.s1 + body.a2 * t;
    const float low = body.s2 + body.a2 * body.s1 + body.a3 * t;
    body.s1 = dsp::flush(2.0f * band - body.s1);
    body.s2 = dsp::flush(2.0f * low - body.s2);
    const float high = d - kSqrt2 * band - low;
    const float m = st.sineLevel * osc::sineOfPhase(sineTable, st.phase) + st.outLevel * (d + b * (high - d));

    st.phase = osc::advance(st.phase, p);
    side = 0;
    return m;
}

// A sample that makes the set-ups first, every eighth, out of line: with their pow and tan calls
// inlined, every sample would build an input and save the registers the calls clobber. The
// frequency and the rate only the set-ups read.
[[gnu::noinline]] float refreshedSample(VoiceEngineState& st, const OscillatorInput& raw, float p,
                                        const float* sineTable, std::uint32_t& noise, float& side) {
    OscillatorInput in;
    in.engine = st.knobs;
    in.velocityBrightness = st.knobQ;
    in.frequency = dsp::bounded(readAlone(raw.frequency), 0, 1e6f);
    in.rate = dsp::coreRate(raw.rate);
    refresh(st, in, boundedRate(in));
    st.refreshedHz = raw.frequency;
    st.refreshedRate = raw.rate;
    st.refresh = 7;  // 8, less this sample's
    return voiceSample(st, p, sineTable, noise, side);
}

// The bounded E1..E4 and Q and the factors that follow them alone, made again only where a raw
// one's bits moved.
[[gnu::noinline]] void makeKnobs(VoiceEngineState& st, const OscillatorInput& raw) {
    const auto [engine, velocityBrightness] = makeBoundedKnobs(st, raw);
    st.knobQ = velocityBrightness;
    st.breathLevel = 1.1f * engine[0];
    st.sawLevel = 1 - 0.55f * engine[0];
    st.sineLevel = 0.85f * engine[3];
    st.outLevel = (0.65f * velocityBrightness + 0.35f) * 0.9f;
}


// A sample, inlined into each encoding's own function below.
[[gnu::always_inline]] inline float voiceFrame(VoiceEngineState& st, const OscillatorInput& raw, const float* sineTable,
                                               std::uint32_t& noise, float& side) {
    if (!knobsHeld(st, raw)) [[unlikely]]
        makeKnobs(st, raw);
    // boundedInput's bound for P; the engine values and Q are bounded with their factors.
    const float p = dsp::bounded(readAlone(raw.increment), 0, 0.45f);
    if (st.refresh <= 0) {
        // A set-up that would find every input it reads as the last one found them, by their bits
        // (the bounded frequency and rate follow the raw ones; the bounded VOWEL, BITE and Q are
        // never NaN once set up), leaves the bands as they are: only the count starts again.
        if (!(dsp::sameBits(readAlone(raw.frequency), st.refreshedHz) && dsp::sameBits(raw.rate, st.refreshedRate) &&
              osc::same(st.knobs[1], st.setUpVowel) && osc::same(st.knobs[2], st.setUpBite) &&
              osc::same(st.knobQ, st.setUpQ)))
            return refreshedSample(st, raw, p, sineTable, noise, side);
        st.refresh = 8;
    }
    --st.refresh;
    return voiceSample(st, p, sineTable, noise, side);
}

float voicePlain(VoiceEngineState& st, const OscillatorInput& raw, const float* sineTable, std::uint32_t& noise,
                 float& side) {
    return voiceFrame(st, raw, sineTable, noise, side);
}

// The held samples in the three-operand encoding: the same operations (no fused multiply-adds:
// the target adds none), so the same bits. The set-ups' samples stay in the plain one.
[[gnu::target("avx2")]] float voiceEncoded(VoiceEngineState& st, const OscillatorInput& raw, const float* sineTable,
                                           std::uint32_t& noise, float& side) {
    return voiceFrame(st, raw, sineTable, noise, side);
}

}  // namespace

void resetVoiceEngine(VoiceEngineState& st) { st = VoiceEngineState{}; }

float renderVoiceEngine(VoiceEngineState& st, const OscillatorInput& raw, const float* sineTable, std::uint32_t& noise,
                        float& side, bool encoded) {
    return encoded ? voiceEncoded(st, raw, sineTable, noise, side) : voicePlain(st, raw, sineTable, noise, side);
}

float renderVoiceEngine(VoiceEngineState& st, const OscillatorInput& raw, const float* sineTable, std::uint32_t& noise,
                        float& side) {
    return renderVoiceEngine(st, raw, sineTable, noise, side, dsp::kAvx2);
}

}  // namespace kelvo
