// The modulation kernel: chorus, ensemble, flanger and phaser.
#include "engine/mod_fx.h"

#include <algorithm>
#include <cmath>

namespace kelvo::dsp {
namespace {

constexpr float kShortest = 0.0003f;  // seconds, the flanger's shortest delay

void clearStates(ModFx& fx) {
    for (auto& l : fx.lines) l.clear();
    fx.wetState[0] = fx.wetState[1] = 0;
    for (auto& ch : fx.allpassState) std::fill(std::begin(ch), std::end(ch), 0.0f);
    fx.phaserLast[0] = fx.phaserLast[1] = 0;
    fx.allpassStep[0] = fx.allpassStep[1] = 0;
    fx.countdown = 0;
    fx.coefficientsSet = false;
    fx.toneFor = fx.phaserToneFor = -1;
}

template <class Fx>
float lfoRate(const Fx& fx) {
    return bounded(fx.rate, 0.02f, 10.0f);
}

void control(ModFx& fx, const float phases[2]) {
    const float R = fx.R;
    // The tone's values follow only the tone; a settled tone costs no exp, pow or log here.
    if (fx.toneNow != fx.toneFor) {
        fx.toneFor = fx.toneNow;
        fx.wetCoef = 1.0f - std::exp(-kTwoPi * std::min(2500.0f * std::pow(6.4f, fx.toneNow), 0.45f * R) / R);
        fx.longest = 0.002f + 0.006f * fx.toneNow;
        fx.flangerSpan = std::log(fx.longest / kShortest);
    }
    if (fx.runningType != static_cast<std::uint8_t>(ModFxType::PHASER)) return;
    const float s = 8.0f * lfoRate(fx) / R;
    if (fx.toneNow != fx.phaserToneFor) {
        fx.phaserToneFor = fx.toneNow;
        fx.phaserBase = 80.0f * std::pow(50.0f, fx.toneNow);
    }
    for (int ch = 0; ch < 2; ++ch) {
        const float f = std::min(fx.phaserBase * std::exp2(2.5f * fx.depthNow * psin(phases[ch] + s)), 0.45f * R);
        const float t = std::tan(kPi * f / R);
        const float target = (t - 1.0f) / (t + 1.0f);
        if (!fx.coefficientsSet) fx.allpassCoef[ch] = target;
        fx.allpassStep[ch] = (target - fx.allpassCoef[ch]) / 8.0f;
    }
    fx.coefficientsSet = true;
}

// The fields a frame reads and moves, kept in locals over a run: the lines' stores then cannot
// make the compiler read them again. The control works on the ModFx, so they go back before it
// and come again after.
struct ModHot {
    float rate, smoothing, R;
    float depthNow, mixNow, feedbackNow, toneNow, halfWidthNow;
    float phase, phase2;
    std::int32_t countdown;
    float fade;
    float wetState[2];
    float wetCoef, flangerSpan;
    float allpassCoef[2], allpassStep[2];
    float phaserLast[2];
    DelayLine lines[2];
    std::uint8_t runningType;
    std::int32_t runningStages;
    float allpassState[2][ModFx::kMaxStages];
};

void loadHot(ModHot& h, const ModFx& fx) {
    h.rate = fx.rate;
    h.smoothing = fx.smoothing;
    h.R = fx.R;
    h.depthNow = fx.depthNow;
    h.mixNow = fx.mixNow;
    h.feedbackNow = fx.feedbackNow;
    h.toneNow = fx.toneNow;
    h.halfWidthNow = fx.halfWidthNow;
    h.phase = fx.phase;
    h.phase2 = fx.phase2;
    h.countdown = fx.countdown;
    h.fade = fx.fade;
    h.wetCoef = fx.wetCoef;
    h.flangerSpan = fx.flangerSpan;
    for (int ch = 0; ch < 2; ++ch) {
        h.wetState[ch] = fx.wetState[ch];
        h.allpassCoef[ch] = fx.allpassCoef[ch];
        h.allpassStep[ch] = fx.allpassStep[ch];
        h.phaserLast[ch] = fx.phaserLast[ch];
        h.lines[ch] = fx.lines[ch];
    }
    h.runningType = fx.runningType;
    h.runningStages = fx.runningStages;
    if (fx.runningType == static_cast<std::uint8_t>(ModFxType::PHASER))
        std::copy(&fx.allpassState[0][0], &fx.allpassState[0][0] + 2 * ModFx::kMaxStages, &h.allpassState[0][0]);
}

// What a frame moves goes back; the rest the ModFx holds already.
void storeHot(ModFx& fx, const ModHot& h) {
    fx.depthNow = h.depthNow;
    fx.mixNow = h.mixNow;
    fx.feedbackNow = h.feedbackNow;
    fx.toneNow = h.toneNow;
    fx.halfWidthNow = h.halfWidthNow;
    fx.phase = h.phase;
    fx.phase2 = h.phase2;
    fx.countdown = h.countdown;
    fx.fade = h.fade;
    for (int ch = 0; ch < 2; ++ch) {
        fx.wetState[ch] = h.wetState[ch];
        fx.allpassCoef[ch] = h.allpassCoef[ch];
        fx.phaserLast[ch] = h.phaserLast[ch];
        fx.lines[ch].writeIndex = h.lines[ch].writeIndex;
    }
    if (fx.runningType == static_cast<std::uint8_t>(ModFxType::PHASER))
        std::copy(&h.allpassState[0][0], &h.allpassState[0][0] + 2 * ModFx::kMaxStages, &fx.allpassState[0][0]);
}

// The frame itself works on the ModFx.
void loadHot(ModFx&, const ModFx&) {}
void storeHot(ModFx&, const ModFx&) {}

// A frame of a running mode from the smoothing on; `h` is the ModFx or its locals.
template <class Hot>
[[gnu::always_inline]] inline void modStep(ModFx& fx, Hot& h, float targetDepth, float targetMix, float targetFeedback,
                                           float targetTone, float targetHalfWidth, float inL, float inR, float& left,
                                           float& right) {
    h.depthNow += h.smoothing * (targetDepth - h.depthNow);
    h.mixNow += h.smoothing * (targetMix - h.mixNow);
    h.feedbackNow += h.smoothing * (targetFeedback - h.feedbackNow);
    h.toneNow += h.smoothing * (targetTone - h.toneNow);
    h.halfWidthNow += h.smoothing * (targetHalfWidth - h.halfWidthNow);

    const float R = h.R;
    h.phase = wrap01(h.phase + lfoRate(h) / R);
    const float phases[2] = {h.phase, h.phase + h.halfWidthNow};
    if (h.countdown <= 0) {
        storeHot(fx, h);
        control(fx, phases);
        loadHot(h, fx);
        h.countdown = 7;
    } else {
        --h.countdown;
    }

    const float in[2] = {inL, inR};
    float wet[2];
    const auto mode = static_cast<ModFxType>(h.runningType);
    if (mode == ModFxType::PHASER) {
        // The two channels' all-pass chains side by side, so the two serial recursions overlap.
        h.allpassCoef[0] += h.allpassStep[0];
        h.allpassCoef[1] += h.allpassStep[1];
        const float a0 = h.allpassCoef[0], a1 = h.allpassCoef[1];
        float x0 = in[0] + h.feedbackNow * h.phaserLast[0];
        float x1 = in[1] + h.feedbackNow * h.phaserLast[1];
        float* state0 = h.allpassState[0];
        float* state1 = h.allpassState[1];
        for (int s = 0; s < h.runningStages; ++s) {
            const float y0 = a0 * x0 + state0[s];
            const float y1 = a1 * x1 + state1[s];
            state0[s] = flush(x0 - a0 * y0);
            state1[s] = flush(x1 - a1 * y1);
            x0 = y0;
            x1 = y1;
        }
        wet[0] = x0;
        wet[1] = x1;
        h.phaserLast[0] = flush(2.0f * softClip(x0 * 0.5f));
        h.phaserLast[1] = flush(2.0f * softClip(x1 * 0.5f));
        const float g = h.fade * h.mixNow;
        left = inL + g * (wet[0] - inL);
        right = inR + g * (wet[1] - inR);
        return;
    }
    if (mode == ModFxType::ENSEMBLE) h.phase2 = wrap01(h.phase2 + std::min(14.0f * lfoRate(h), 20.0f) / R);
    // The frame's sines first, four at a time: both channels' (CHORUS, FLANGER), or per channel
    // the three voices' slow and fast ones (ENSEMBLE, lanes 6 ch + j and 6 ch + 3 + j).
    Four sines[3];
    if (mode == ModFxType::ENSEMBLE) {
        float at[12];
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 3; ++j) {
                const float third = static_cast<float>(j) / 3.0f;
                at[6 * ch + j] = phases[ch] + third;
                at[6 * ch + 3 + j] = h.phase2 + third + (phases[ch] - h.phase);
            }
        for (int v = 0; v < 3; ++v) sines[v] = psin4(Four{at[4 * v], at[4 * v + 1], at[4 * v + 2], at[4 * v + 3]});
    } else if (mode == ModFxType::CHORUS) {
        sines[0] = psin4(Four{phases[0], phases[1], 0, 0});
    } else if (mode == ModFxType::FLANGER) {
        sines[0] = psin4(Four{phases[0] + 0.25f, phases[1] + 0.25f, 0, 0});
    }
    const auto sineAt = [&sines](int lane) { return sines[lane / 4][lane % 4]; };
    for (int ch = 0; ch < 2; ++ch) {
        DelayLine& line = h.lines[ch];
        switch (mode) {
            case ModFxType::CHORUS: {
                line.write(in[ch]);
                const float d = R * 0.001f * (7.0f + (0.3f + 3.2f * h.depthNow) * sineAt(ch));
                h.wetState[ch] = flush(h.wetState[ch] + h.wetCoef * (line.read(d) - h.wetState[ch]));
                wet[ch] = h.wetState[ch];
                break;
            }
            case ModFxType::ENSEMBLE: {
                line.write(in[ch]);
                float sum = 0;
                for (int j = 0; j < 3; ++j) {
                    const float d = R * 0.001f *
                                    (6.0f + 1.9f * h.depthNow * sineAt(6 * ch + j) +
                                     0.22f * h.depthNow * sineAt(6 * ch + 3 + j));
                    sum += line.read(d);
                }
                h.wetState[ch] = flush(h.wetState[ch] + h.wetCoef * (0.5f * sum - h.wetState[ch]));
                wet[ch] = h.wetState[ch];
                break;
            }
            case ModFxType::FLANGER: {
                const float k = 0.5f - 0.5f * sineAt(ch);  // 0.5 - 0.5 cos(2π p)
                const float t = kShortest * std::exp(h.flangerSpan * ((k - 0.5f) * h.depthNow + 0.5f));
                wet[ch] = line.read(std::max(t * R, 2.0f) - 1.0f);
                line.write(2.0f * softClip((in[ch] + h.feedbackNow * wet[ch]) * 0.5f));
                break;
            }
            default: {  // PHASER
                h.allpassCoef[ch] += h.allpassStep[ch];
                const float a = h.allpassCoef[ch];
                float x = in[ch] + h.feedbackNow * h.phaserLast[ch];
                for (int s = 0; s < h.runningStages; ++s) {
                    const float y = a * x + h.allpassState[ch][s];
                    h.allpassState[ch][s] = flush(x - a * y);
                    x = y;
                }
                wet[ch] = x;
                h.phaserLast[ch] = flush(2.0f * softClip(x * 0.5f));
                break;
            }
        }
    }
    const float g = h.fade * h.mixNow;
    left = inL + g * (wet[0] - inL);
    right = inR + g * (wet[1] - inR);
}

}  // namespace

void modFxPrepare(ModFx& fx, double rate, FloatArena* arena) {
    fx.R = coreRate(rate);
    const auto length = static_cast<std::size_t>(std::ceil(0.03 * fx.R)) + 16;
    if (arena) {
        for (auto& l : fx.lines) l.carve(*arena, length);
    } else {
        fx.storage.allocate(2 * nextPowerOfTwo(length));
        FloatArena own = fx.storage.arena();
        for (auto& l : fx.lines) l.carve(own, length);
    }
    fx.smoothing = onePole(0.015f, fx.R);
    fx.fadeStep = 1.0f / (0.008f * fx.R);
    modFxClear(fx);
    fx.ready = true;
}

void modFxClear(ModFx& fx) {
    clearStates(fx);
    fx.runningType = 0;
    fx.runningStages = 0;
    fx.fade = 0;
    fx.phase = fx.phase2 = 0;
    fx.wake = true;
}

void modFxFrame(ModFx& fx, float& left, float& right) {
    if (!fx.ready) return;
    const float inL = sample(left), inR = sample(right);
    const float targetDepth = bounded(fx.depth, 0.0f, 1.0f);
    const float targetMix = bounded(fx.mix, 0.0f, 1.0f);
    const float targetFeedback = bounded(fx.feedback, -0.95f, 0.95f);
    const float targetTone = bounded(fx.tone, 0.0f, 1.0f);
    const float targetHalfWidth = bounded(fx.width, 0.0f, 1.0f) * 0.5f;
    if (fx.wake) {
        fx.depthNow = targetDepth;
        fx.mixNow = targetMix;
        fx.feedbackNow = targetFeedback;
        fx.toneNow = targetTone;
        fx.halfWidthNow = targetHalfWidth;
        fx.wake = false;
    }
    const std::int32_t n = std::clamp(fx.stages & ~1, 2, ModFx::kMaxStages);
    const std::uint8_t type = fx.type > 4 ? 0 : fx.type;

    if (type == fx.runningType && n == fx.runningStages) {
        fx.fade = std::min(fx.fade + fx.fadeStep, 1.0f);
        if (type == 0) return;
    } else if (fx.runningType == 0 || fx.fade <= 0) {
        fx.runningType = type;
        fx.runningStages = n;
        fx.fade = 0;
        clearStates(fx);
        if (type == 0) return;
    } else {
        fx.fade = std::max(fx.fade - fx.fadeStep, 0.0f);
    }

    modStep(fx, fx, targetDepth, targetMix, targetFeedback, targetTone, targetHalfWidth, inL, inR, left, right);
}

void modFxRun(ModFx& fx, float* left, float* right, int n) {
    if (!fx.ready) return;
    const std::int32_t stages = std::clamp(fx.stages & ~1, 2, ModFx::kMaxStages);
    const std::uint8_t type = fx.type > 4 ? 0 : fx.type;
    // Frame by frame until the mode runs steadily: awake, no fade between modes, not OFF. The
    // inputs hold over the run, so from then on every frame is a steady one.
    int k = 0;
    for (; k < n && (fx.wake || type != fx.runningType || stages != fx.runningStages || type == 0); ++k)
        modFxFrame(fx, left[k], right[k]);
    if (k == n) return;
    const float targetDepth = bounded(fx.depth, 0.0f, 1.0f);
    const float targetMix = bounded(fx.mix, 0.0f, 1.0f);
    const float targetFeedback = bounded(fx.feedback, -0.95f, 0.95f);
    const float targetTone = bounded(fx.tone, 0.0f, 1.0f);
    const float targetHalfWidth = bounded(fx.width, 0.0f, 1.0f) * 0.5f;
    ModHot h;
    loadHot(h, fx);
    for (; k < n; ++k) {
        const float inL = sample(left[k]), inR = sample(right[k]);
        h.fade = std::min(h.fade + fx.fadeStep, 1.0f);
        modStep(fx, h, targetDepth, targetMix, targetFeedback, targetTone, targetHalfWidth, inL, inR, left[k],
                right[k]);
    }
    storeHot(fx, h);
}

}  // namespace kelvo::dsp
