// The modulation kernel: chorus, ensemble, flanger and phaser.
#include "engine/mod_fx.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include <immintrin.h>

#include "engine/line_runs.h"
#include "engine/target_region.h"
#include "engine/wide_sine.h"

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
    // Both channels' sines at once, each with psin's bits.
    const Four sines = psin4(Four{phases[0] + s, phases[1] + s, 0, 0});
    for (int ch = 0; ch < 2; ++ch) {
        const float f = std::min(fx.phaserBase * std::exp2(2.5f * fx.depthNow * sines[ch]), 0.45f * R);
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

// A steady run of CHORUS, ENSEMBLE or FLANGER in two passes over a block of frames: first the
// control of every frame (smoothing, LFO, countdown) with its sines four at a time, then the audio
// with the line reads of four frames side by side. Each sample takes the same steps as modStep.
constexpr int kBlock = 32;

struct BlockControls {
    alignas(16) float depth[kBlock];
    alignas(16) float gain[kBlock];  // fade × mix
    alignas(16) float wetCoef[kBlock];
    alignas(16) float feedback[kBlock];
    alignas(16) float span[kBlock];
    alignas(16) float position[2][kBlock];  // FLANGER: the read position per channel
    alignas(16) float allpass[2][kBlock];   // PHASER: the all-pass coefficient per channel
    alignas(16) float sine[12][kBlock];
    alignas(16) float in[2][kBlock];
    bool wetCoefHeld;  // every frame's wetCoef is the first's
};

Four fourAt(const float* p) {
    Four v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

FourInts fourAt(const std::int32_t* p) {
    FourInts v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The values a block's control smooths frame by frame, kept in locals over the block.
struct Glides {
    float fade, depth, mix, feedback, tone, halfWidth, phase;

    explicit Glides(const ModHot& h)
        : fade(h.fade), depth(h.depthNow), mix(h.mixNow), feedback(h.feedbackNow), tone(h.toneNow),
          halfWidth(h.halfWidthNow), phase(h.phase) {}

    // One frame's steps, as modStep takes them; `advance` is the LFO's step per frame.
    void step(const ModHot& h, float advance, float fadeStep, float targetDepth, float targetMix,
              float targetFeedback, float targetTone, float targetHalfWidth) {
        const float smoothing = h.smoothing;
        fade = std::min(fade + fadeStep, 1.0f);
        depth += smoothing * (targetDepth - depth);
        mix += smoothing * (targetMix - mix);
        feedback += smoothing * (targetFeedback - feedback);
        tone += smoothing * (targetTone - tone);
        halfWidth += smoothing * (targetHalfWidth - halfWidth);
        phase = wrap01(phase + advance);
    }

    // Every glide but the phase's is where one step leaves it: with the targets held, so are they
    // over the block, and a frame's steps move only the phase.
    bool settled(const ModHot& h, float fadeStep, float targetDepth, float targetMix, float targetFeedback,
                 float targetTone, float targetHalfWidth) const {
        const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
        const float smoothing = h.smoothing;
        const auto stays = [&](float x, float target) { return bits(x + smoothing * (target - x)) == bits(x); };
        return bits(std::min(fade + fadeStep, 1.0f)) == bits(fade) && stays(depth, targetDepth) &&
               stays(mix, targetMix) && stays(feedback, targetFeedback) && stays(tone, targetTone) &&
               stays(halfWidth, targetHalfWidth);
    }
    void stepPhase(float advance) { phase = wrap01(phase + advance); }

    void keep(ModHot& h) const {
        h.fade = fade;
        h.depthNow = depth;
        h.mixNow = mix;
        h.feedbackNow = feedback;
        h.toneNow = tone;
        h.halfWidthNow = halfWidth;
        h.phase = phase;
    }
};

// The block's sines eight frames at a time where the processor has AVX2: each lane takes
// psin4's steps in its order (no fused multiply-adds), so each sine has the same bits. Returns
// the frames done, whole groups of eight.
TARVEL_TARGET_BEGIN("avx2")

using Eight = float __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));

using wide::psin8;
using wide::select8;

[[gnu::always_inline]] inline Eight load8(const float* q) {
    Eight v;
    std::memcpy(&v, q, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void storeEight(float* to, Eight y) { std::memcpy(to, &y, sizeof y); }

template <bool kUpward>
[[gnu::always_inline]] inline void sineTo(float* to, Eight x) {
    const Eight y = kUpward ? wide::psin8Upward(x) : psin8(x);
    std::memcpy(to, &y, sizeof y);
}

// `kUpward`: every phase, half width and second phase of the block lies in 0..4, so each sine's
// phase, made of them by sums with thirds or a quarter and a difference no less than 0, lies in
// 0..2^23 even after the half psin8 adds.
template <bool kUpward>
[[gnu::always_inline]] inline int sinesOf(ModFxType mode, const float* phaseAt, const float* halfWidthAt,
                                          const float* phase2At, int m, BlockControls& c) {
    int j = 0;
    for (; j + 8 <= m; j += 8) {
        const Eight p = load8(phaseAt + j);
        const Eight phases[2] = {p, p + load8(halfWidthAt + j)};
        if (mode == ModFxType::ENSEMBLE) {
            const Eight p2 = load8(phase2At + j);
            for (int ch = 0; ch < 2; ++ch)
                for (int v = 0; v < 3; ++v) {
                    const float third = static_cast<float>(v) / 3.0f;
                    sineTo<kUpward>(&c.sine[6 * ch + v][j], phases[ch] + third);
                    sineTo<kUpward>(&c.sine[6 * ch + 3 + v][j], p2 + third + (phases[ch] - p));
                }
        } else if (mode == ModFxType::CHORUS) {
            sineTo<kUpward>(&c.sine[0][j], phases[0]);
            sineTo<kUpward>(&c.sine[1][j], phases[1]);
        } else {
            sineTo<kUpward>(&c.sine[0][j], phases[0] + 0.25f);
            sineTo<kUpward>(&c.sine[1][j], phases[1] + 0.25f);
        }
    }
    return j;
}

[[gnu::always_inline]] inline EightInts inside(Eight x) { return (x >= 0.0f) & (x < 4.0f); }

// `known`: the caller knows every phase, half width and second phase to lie in 0..4.
[[gnu::noinline]] int wideSines(ModFxType mode, const float* phaseAt, const float* halfWidthAt, const float* phase2At,
                                int m, BlockControls& c, bool known) {
    if (known) return sinesOf<true>(mode, phaseAt, halfWidthAt, phase2At, m, c);
    const bool ensemble = mode == ModFxType::ENSEMBLE;
    EightInts within = EightInts{} - 1;
    for (int j = 0; j + 8 <= m; j += 8) {
        within &= inside(load8(phaseAt + j)) & inside(load8(halfWidthAt + j));
        if (ensemble) within &= inside(load8(phase2At + j));
    }
    return _mm256_movemask_ps(__m256(within)) == 0xff ? sinesOf<true>(mode, phaseAt, halfWidthAt, phase2At, m, c)
                                                      : sinesOf<false>(mode, phaseAt, halfWidthAt, phase2At, m, c);
}

// blockControls' FLANGER sweep with eight frames to a vector where it can, each lane the same steps.
[[gnu::noinline]] void flangerSweepWide(BlockControls& c, int m, float R) {
    const int filled = (m + 3) & ~3;
    for (int ch = 0; ch < 2; ++ch) {
        alignas(32) float power[kBlock];
        int j = 0;
        for (; j + 8 <= m; j += 8) {
            const Eight k = 0.5f - 0.5f * load8(&c.sine[ch][j]);  // 0.5 - 0.5 cos(2π p)
            storeEight(power + j, load8(&c.span[j]) * ((k - 0.5f) * load8(&c.depth[j]) + 0.5f));
        }
        for (; j < filled; j += 4) {
            const Four k = 0.5f - 0.5f * fourAt(&c.sine[ch][j]);
            store4(power + j, fourAt(&c.span[j]) * ((k - 0.5f) * fourAt(&c.depth[j]) + 0.5f));
        }
        for (j = 0; j < m; ++j) power[j] = std::exp(power[j]);
        for (j = 0; j + 8 <= m; j += 8) {
            const Eight x = kShortest * load8(&power[j]) * R;
            storeEight(&c.position[ch][j], select8(x < 2.0f, Eight{} + 2.0f, x) - 1.0f);
        }
        for (; j < filled; j += 4) {
            const Four x = kShortest * fourAt(&power[j]) * R;
            store4(&c.position[ch][j], select4(x < 2.0f, Four{2.0f, 2.0f, 2.0f, 2.0f}, x) - 1.0f);
        }
        for (j = m; j < filled; ++j) c.position[ch][j] = 8.0f;
    }
}

TARVEL_TARGET_END

// m frames of an LFO phase stepped by `advance` (above 0) and wrapped, as modStep steps it; returns
// the last. Each step leaves the phase no lower, so where the last one's sum lies below 1 no frame
// wrapped, and the sums alone are the phases; `inside` says they all lie in 0..1 (so from 0 on).
[[gnu::always_inline]] inline float risingPhases(float phase, float advance, int m, float* at, bool& inside) {
    float p = phase;
#pragma GCC unroll 4
    for (int j = 0; j < m; ++j) at[j] = p = p + advance;
    inside = phase >= 0.0f && p < 1.0f;
    if (p < 1.0f) return p;
    for (int j = 0; j < m; ++j) at[j] = phase = wrap01(phase + advance);
    return phase;
}

// The countdown after m frames that each take it to 7 from 0 or below, else one lower: from 0
// (or below) it comes back to 0 every eight frames.
std::int32_t countdownAfter(std::int32_t countdown, int m) {
    const std::int32_t from = std::max(countdown, 0);
    if (m <= from) return from - m;
    return (8 - (m - from) % 8) % 8;
}

void blockControls(ModFx& fx, ModHot& h, ModFxType mode, float targetDepth, float targetMix, float targetFeedback,
                   float targetTone, float targetHalfWidth, int m, BlockControls& c) {
    const float R = h.R;
    Glides g(h);
    float &fade = g.fade, &depth = g.depth, &mix = g.mix, &feedback = g.feedback, &tone = g.tone;
    float &halfWidth = g.halfWidth, &phase = g.phase;
    float phase2 = h.phase2, wetCoef = h.wetCoef, span = h.flangerSpan;
    std::int32_t countdown = h.countdown;
    const bool settled = g.settled(h, fx.fadeStep, targetDepth, targetMix, targetFeedback, targetTone, targetHalfWidth);
    // The LFOs' steps per frame follow the rate alone, which holds over the block.
    const float advance = lfoRate(h) / R;
    const float advance2 = std::min(14.0f * lfoRate(h), 20.0f) / R;
    // The frames' LFO phases, whose sines come after, four frames at a time.
    alignas(16) float phaseAt[kBlock], halfWidthAt[kBlock], phase2At[kBlock];
    bool knownInside = false;  // every phase, half width and second phase lies in 0..4
    // Settled glides with the tone's values made for the settled tone: the controls change
    // nothing, so each frame moves only the phases and the countdown.
    if (settled && tone == fx.toneFor) {
        const bool ensemble = mode == ModFxType::ENSEMBLE;
        bool inside = true, inside2 = true;
        phase = risingPhases(phase, advance, m, phaseAt, inside);
        if (ensemble) phase2 = risingPhases(phase2, advance2, m, phase2At, inside2);
        knownInside = inside && inside2 && halfWidth >= 0.0f && halfWidth < 4.0f;
        countdown = countdownAfter(countdown, m);
        fx.toneNow = tone;
        const int filled = (m + 3) & ~3;
        for (int j = m; j < filled; ++j) {
            phaseAt[j] = phaseAt[m - 1];
            if (ensemble) phase2At[j] = phase2At[m - 1];
        }
        const float gain = fade * mix;
        const Four depths = {depth, depth, depth, depth}, gains = {gain, gain, gain, gain};
        const Four wetCoefs = {wetCoef, wetCoef, wetCoef, wetCoef}, spans = {span, span, span, span};
        const Four feedbacks = {feedback, feedback, feedback, feedback};
        const Four halfWidths = {halfWidth, halfWidth, halfWidth, halfWidth};
        for (int j = 0; j < filled; j += 4) {
            store4(c.depth + j, depths);
            store4(c.gain + j, gains);
            store4(c.wetCoef + j, wetCoefs);
            store4(c.feedback + j, feedbacks);
            store4(c.span + j, spans);
            store4(halfWidthAt + j, halfWidths);
        }
        c.wetCoefHeld = true;
    } else {
        c.wetCoefHeld = false;
        for (int j = 0; j < m; ++j) {
            if (settled)
                g.stepPhase(advance);
            else
                g.step(h, advance, fx.fadeStep, targetDepth, targetMix, targetFeedback, targetTone, targetHalfWidth);
            if (countdown <= 0) {
                // Outside the PHASER the control reads only the tone and moves only the tone's values.
                const float phases[2] = {phase, phase + halfWidth};
                fx.toneNow = tone;
                control(fx, phases);
                wetCoef = fx.wetCoef;
                span = fx.flangerSpan;
                countdown = 7;
            } else {
                --countdown;
            }
            c.depth[j] = depth;
            c.gain[j] = fade * mix;
            c.wetCoef[j] = wetCoef;
            c.feedback[j] = feedback;
            c.span[j] = span;
            phaseAt[j] = phase;
            halfWidthAt[j] = halfWidth;
            if (mode == ModFxType::ENSEMBLE) phase2At[j] = phase2 = wrap01(phase2 + advance2);
        }
        // The last four frames' spare lanes repeat the last frame's values; they are never used.
        for (int j = m; j % 4 != 0; ++j) {
            c.depth[j] = c.depth[m - 1];
            c.gain[j] = c.gain[m - 1];
            c.wetCoef[j] = c.wetCoef[m - 1];
            c.feedback[j] = c.feedback[m - 1];
            c.span[j] = c.span[m - 1];
            phaseAt[j] = phaseAt[m - 1];
            halfWidthAt[j] = halfWidthAt[m - 1];
            if (mode == ModFxType::ENSEMBLE) phase2At[j] = phase2At[m - 1];
        }
    }
    g.keep(h);
    h.phase2 = phase2;
    h.wetCoef = wetCoef;
    h.flangerSpan = span;
    h.countdown = countdown;
    // Each frame's sines at the phases modStep takes them at (lanes as it numbers them), the
    // same sums lane by lane.
    const auto sine = [&c](int lane, int j, Four at) {
        const Four x = psin4(at);
        std::memcpy(&c.sine[lane][j], &x, sizeof x);
    };
    for (int j = kAvx2 ? wideSines(mode, phaseAt, halfWidthAt, phase2At, m, c, knownInside) : 0; j < m;
         j += 4) {
        const Four p = fourAt(&phaseAt[j]);
        const Four phases[2] = {p, p + fourAt(&halfWidthAt[j])};
        if (mode == ModFxType::ENSEMBLE) {
            const Four p2 = fourAt(&phase2At[j]);
            for (int ch = 0; ch < 2; ++ch)
                for (int v = 0; v < 3; ++v) {
                    const float third = static_cast<float>(v) / 3.0f;
                    sine(6 * ch + v, j, phases[ch] + third);
                    sine(6 * ch + 3 + v, j, p2 + third + (phases[ch] - p));
                }
        } else if (mode == ModFxType::CHORUS) {
            sine(0, j, phases[0]);
            sine(1, j, phases[1]);
        } else {
            sine(0, j, phases[0] + 0.25f);
            sine(1, j, phases[1] + 0.25f);
        }
    }
    if (mode == ModFxType::FLANGER) {
        // The sweep follows the control alone, so its exps come before the audio's recursion.
        // Four frames at a time around the exps, each lane the frame's steps: std::max(x, 2) is 2
        // where x < 2, else x.
        if (kAvx2) return flangerSweepWide(c, m, R);
        const int filled = (m + 3) & ~3;
        for (int ch = 0; ch < 2; ++ch) {
            alignas(16) float power[kBlock];
            for (int j = 0; j < filled; j += 4) {
                const Four k = 0.5f - 0.5f * fourAt(&c.sine[ch][j]);  // 0.5 - 0.5 cos(2π p)
                store4(power + j, fourAt(&c.span[j]) * ((k - 0.5f) * fourAt(&c.depth[j]) + 0.5f));
            }
            for (int j = 0; j < m; ++j) power[j] = std::exp(power[j]);
            const Four two = {2.0f, 2.0f, 2.0f, 2.0f};
            for (int j = 0; j < filled; j += 4) {
                const Four x = kShortest * fourAt(&power[j]) * R;
                store4(&c.position[ch][j], select4(x < 2.0f, two, x) - 1.0f);
            }
            for (int j = m; j < filled; ++j) c.position[ch][j] = 8.0f;
        }
    }
}

// DelayLine::read for four frames, frame i's read when the line's write index is writeIndex + i.
// Every read lies before the samples the four frames write, or the caller wrote them already.
[[gnu::always_inline]] inline Four readFour(const DelayLine& line, std::uint32_t writeIndex, Four g) {
    g = clamp4(g, 1.0f, line.maxPosition());
    // g is at least 1, so the truncation is the floor.
    const FourInts whole = __builtin_convertvector(g, FourInts);
    const Four t = g - __builtin_convertvector(whole, Four);
    Four ym1, y0, y1, y2;
    // The same whole delay for the four frames (the LFO moves it a sample in hundreds of frames)
    // and no wrap within the seven samples they read: frame i's taps lie i samples on from frame
    // 0's, so each tap of the four frames is one load.
    const std::uint32_t from = (writeIndex - 3 - static_cast<std::uint32_t>(whole[0])) & line.mask;
    const FourInts first = __builtin_shufflevector(whole, whole, 0, 0, 0, 0);
    if (_mm_movemask_ps(__m128(whole == first)) == 0xf && from + 7 <= line.size) {
        const float* p = line.data + from;
        y2 = load4(p);
        y1 = load4(p + 1);
        y0 = load4(p + 2);
        ym1 = load4(p + 3);
    } else {
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t newest =
                writeIndex + static_cast<std::uint32_t>(i) - 1 - static_cast<std::uint32_t>(whole[i]);
            ym1[i] = line.data[(newest + 1) & line.mask];
            y0[i] = line.data[newest & line.mask];
            y1[i] = line.data[(newest - 1) & line.mask];
            y2[i] = line.data[(newest - 2) & line.mask];
        }
    }
    line.prefetch(static_cast<std::uint32_t>(whole[0]) - 4);
    return y0 + t * ((y1 - ym1) * 0.5f +
                     t * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2 + t * (1.5f * (y0 - y1) + (y2 - ym1) * 0.5f)));
}

TARVEL_TARGET_BEGIN("avx2")

// readFour of eight frames where the processor has AVX2, frame i's read when the line's write
// index is writeIndex + i: each lane takes readFour's steps (no fused multiply-adds), so each
// read has its bits.
[[gnu::always_inline]] inline Eight readEight(const DelayLine& line, std::uint32_t writeIndex, Eight g) {
    const float highest = line.maxPosition();
    g = select8(g < 1.0f, Eight{} + 1.0f, select8(highest < g, Eight{} + highest, g));
    const EightInts whole = __builtin_convertvector(g, EightInts);
    const Eight t = g - __builtin_convertvector(whole, Eight);
    Eight ym1, y0, y1, y2;
    // Each four frames with one whole delay and no wrap take each tap in one load, as readFour
    // does; all eight so, in one load of eight. That is the common case, asked first.
    const std::uint32_t from = (writeIndex - 3 - static_cast<std::uint32_t>(whole[0])) & line.mask;
    const EightInts firsts = __builtin_shufflevector(whole, whole, 0, 0, 0, 0, 4, 4, 4, 4);
    if (_mm256_movemask_ps(__m256(whole == __builtin_shufflevector(whole, whole, 0, 0, 0, 0, 0, 0, 0, 0))) == 0xff &&
        from + 11 <= line.size) {
        const float* p = line.data + from;
        y2 = load8(p);
        y1 = load8(p + 1);
        y0 = load8(p + 2);
        ym1 = load8(p + 3);
    } else if (const std::uint32_t from2 = (writeIndex + 1 - static_cast<std::uint32_t>(whole[4])) & line.mask;
               _mm256_movemask_ps(__m256(whole == firsts)) == 0xff && from + 7 <= line.size &&
               from2 + 7 <= line.size) {
        const float *p = line.data + from, *p2 = line.data + from2;
        y2 = Eight(_mm256_loadu2_m128(p2, p));
        y1 = Eight(_mm256_loadu2_m128(p2 + 1, p + 1));
        y0 = Eight(_mm256_loadu2_m128(p2 + 2, p + 2));
        ym1 = Eight(_mm256_loadu2_m128(p2 + 3, p + 3));
    } else {
        // Frame by frame, each tap of the eight in one gather.
        using EightWords = std::uint32_t __attribute__((vector_size(32)));
        const EightWords newest =
            EightWords{} + (writeIndex - 1) + EightWords{0, 1, 2, 3, 4, 5, 6, 7} - (EightWords)whole;
        const auto tap = [&line](EightWords at) {
            return Eight(_mm256_i32gather_ps(line.data, __m256i(at & line.mask), 4));
        };
        ym1 = tap(newest + 1);
        y0 = tap(newest);
        y1 = tap(newest - 1);
        y2 = tap(newest - 2);
    }
    line.prefetch(static_cast<std::uint32_t>(whole[0]) - 4);
    return y0 + t * ((y1 - ym1) * 0.5f +
                     t * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2 + t * (1.5f * (y0 - y1) + (y2 - ym1) * 0.5f)));
}

[[gnu::always_inline]] inline void store8(float* to, Eight x) { std::memcpy(to, &x, sizeof x); }

// The CHORUS and ENSEMBLE reads of channel ch eight frames at a time, as blockAudio takes them
// four at a time, over the first `filled` frames' whole groups of eight; returns the frames done.
[[gnu::noinline]] int readsWide(ModFxType mode, const DelayLine& line, std::uint32_t start, float R,
                                const BlockControls& c, int ch, int filled, float* read) {
    int j = 0;
    for (; j + 8 <= filled; j += 8) {
        const std::uint32_t at = start + static_cast<std::uint32_t>(j) + 1;
        if (mode == ModFxType::CHORUS) {
            const Eight d = R * 0.001f * (7.0f + (0.3f + 3.2f * load8(&c.depth[j])) * load8(&c.sine[ch][j]));
            store8(read + j, readEight(line, at, d));
            continue;
        }
        const Eight depth = load8(&c.depth[j]);
        Eight sum = {};
        for (int v = 0; v < 3; ++v) {
            const Eight d = R * 0.001f *
                            (6.0f + 1.9f * depth * load8(&c.sine[6 * ch + v][j]) +
                             0.22f * depth * load8(&c.sine[6 * ch + 3 + v][j]));
            sum += readEight(line, at, d);
        }
        store8(read + j, 0.5f * sum);
    }
    return j;
}

// softClipFour and flush4 over eight lanes, the same steps lane by lane.
[[gnu::always_inline]] inline Eight softClipEight(Eight x) {
    x = select8(x < -3.0f, Eight{} - 3.0f, select8(3.0f < x, Eight{} + 3.0f, x));
    const Eight x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

[[gnu::always_inline]] inline Eight flushEight(Eight x) {
    return select8((Eight)((EightInts)x & 0x7fffffff) < 1e-20f, Eight{}, x);
}

// The FLANGER's frames of one channel eight at a time, as blockAudio takes them four at a time,
// while every read lies behind the eight frames' writes (8 samples back or more) and the writes
// do not wrap; returns the frames done, whole groups of eight.
[[gnu::noinline]] int flangerWide(DelayLine& own, const float* in, const float* position, const float* feedback,
                                  float* wet, int m) {
    int j = 0;
    for (; j + 8 <= m; j += 8) {
        const Eight g = load8(&position[j]);
        if (_mm256_movemask_ps(__m256(g >= 8.0f)) != 0xff || own.writeIndex + 8 > own.size) break;
        const Eight w = readEight(own, own.writeIndex, g);
        const Eight x = 2.0f * softClipEight((load8(&in[j]) + load8(&feedback[j]) * w) * 0.5f);
        store8(&wet[j], w);
        store8(own.data + own.writeIndex, flushEight(x));
        own.writeIndex = (own.writeIndex + 8) & own.mask;
    }
    return j;
}

// linerun::sample4 of eight frames of both channels into the block's inputs, over the whole
// groups of eight: each lane non-finite to 0 and then std::clamp'd to ±1000, the same bits.
// Returns the frames done.
[[gnu::noinline]] int sampledWide(const float* left, const float* right, int m, BlockControls& c) {
    const float* const from[2] = {left, right};
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 largest = _mm256_set1_ps(std::numeric_limits<float>::max());
    const __m256 low = _mm256_set1_ps(-1000.0f), high = _mm256_set1_ps(1000.0f);
    int j = 0;
    for (; j + 8 <= m; j += 8)
        for (int ch = 0; ch < 2; ++ch) {
            const __m256 v = _mm256_loadu_ps(from[ch] + j);
            const __m256 finite = _mm256_cmp_ps(_mm256_and_ps(v, magnitude), largest, _CMP_LE_OQ);
            _mm256_storeu_ps(&c.in[ch][j], _mm256_max_ps(low, _mm256_min_ps(high, _mm256_and_ps(v, finite))));
        }
    return j;
}

// writeBlock's flushed copy eight samples at a time over the whole groups of eight, flushEight's
// steps (flush4's lane by lane); returns the samples done.
[[gnu::noinline]] int flushedWide(float* to, const float* from, int count) {
    int j = 0;
    for (; j + 8 <= count; j += 8) store8(to + j, flushEight(load8(from + j)));
    return j;
}

// The shuffles of two rows of four pairs take each half's evens (odds) and leave its quarters
// crossed: this puts them in order.
[[gnu::always_inline]] inline Eight inOrder(__m256 x) {
    return Eight(_mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(x), 0xd8)));
}

// The wet lowpass of both channels side by side in lanes 0 and 1, then the mix, where the processor
// has AVX2: the frames' reads go in pairs, left and right, so a frame loads and stores each pair at
// once; each lane takes blockAudio's steps (the flush as flush does it), so the same bits. As there,
// the recursion runs first without its flush and again with it should a state fall below its threshold.
[[gnu::noinline]] void wetAndMixWide(float (&state)[2], const float (&heard)[2][kBlock], const BlockControls& c,
                                     float* left, float* right, int m) {
    alignas(32) float in[kBlock][2], wet[kBlock][2];
    if (m < 1) return;  // a block has a frame at least
    int i = 0;
    for (; i + 8 <= m; i += 8) {
        const __m256 a = _mm256_loadu_ps(&heard[0][i]), b = _mm256_loadu_ps(&heard[1][i]);
        const __m256 low = _mm256_unpacklo_ps(a, b), high = _mm256_unpackhi_ps(a, b);
        _mm256_store_ps(in[i], _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_store_ps(in[i + 4], _mm256_permute2f128_ps(low, high, 0x31));
    }
    for (int j = i; j < m; j += 4) {
        const Four a = fourAt(&heard[0][j]), b = fourAt(&heard[1][j]);
        store4(in[j], __builtin_shufflevector(a, b, 0, 4, 1, 5));
        store4(in[j + 2], __builtin_shufflevector(a, b, 2, 6, 3, 7));
    }
    const auto run = [&]<bool kFlush>(__m128 coef) {
        __m128 s = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(state)));
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)), tiny = _mm_set1_ps(1e-20f);
#pragma GCC unroll 4
        for (int j = 0; j < m; ++j) {
            const __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in[j])));
            const __m128 w = c.wetCoefHeld ? coef : _mm_broadcast_ss(&c.wetCoef[j]);
            s = _mm_add_ps(s, _mm_mul_ps(w, _mm_sub_ps(x, s)));
            if constexpr (kFlush) s = _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(s, magnitude), tiny), s);
            _mm_store_sd(reinterpret_cast<double*>(wet[j]), _mm_castps_pd(s));
        }
        return s;
    };
    const __m128 coef = _mm_set1_ps(c.wetCoef[0]);
    __m128 s = run.template operator()<false>(coef);
    if (!flushLeaves(&wet[0][0], 2 * m)) s = run.template operator()<true>(coef);
    _mm_store_sd(reinterpret_cast<double*>(state), _mm_castps_pd(s));
    // The pairs of eight frames back to a row of each channel, then the mix.
    int j = 0;
    for (; j + 8 <= m; j += 8) {
        const __m256 p0 = _mm256_load_ps(wet[j]), p1 = _mm256_load_ps(wet[j + 4]);
        const Eight w0 = inOrder(_mm256_shuffle_ps(p0, p1, 0x88)), w1 = inOrder(_mm256_shuffle_ps(p0, p1, 0xdd));
        const Eight g = load8(&c.gain[j]);
        const Eight l = load8(&c.in[0][j]), r = load8(&c.in[1][j]);
        store8(left + j, l + g * (w0 - l));
        store8(right + j, r + g * (w1 - r));
    }
    for (; j < m; ++j) {
        const float g = c.gain[j];
        left[j] = c.in[0][j] + g * (wet[j][0] - c.in[0][j]);
        right[j] = c.in[1][j] + g * (wet[j][1] - c.in[1][j]);
    }
}

// blockAudio's mix of the dry and wet frames, eight at a time, each lane its steps.
[[gnu::noinline]] void mixWide(const BlockControls& c, const float (&wet)[2][kBlock], float* left, float* right,
                               int m) {
    float* const out[2] = {left, right};
    int j = 0;
    for (; j + 8 <= m; j += 8) {
        const Eight g = load8(&c.gain[j]);
        for (int ch = 0; ch < 2; ++ch) {
            const Eight in = load8(&c.in[ch][j]);
            store8(out[ch] + j, in + g * (load8(&wet[ch][j]) - in));
        }
    }
    for (; j < m; ++j) {
        const float g = c.gain[j];
        left[j] = c.in[0][j] + g * (wet[0][j] - c.in[0][j]);
        right[j] = c.in[1][j] + g * (wet[1][j] - c.in[1][j]);
    }
}

// The least magnitude of the n values, NaN passed over: at 1e-20 or more, flush leaves every one.
[[gnu::noinline]] float leastMagnitude(const float* values, int n) {
    const Eight magnitude = (Eight)(EightInts{} + 0x7fffffff);
    __m256 least = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    int k = 0;
    for (; k + 8 <= n; k += 8)
        least = _mm256_min_ps(__m256((Eight)((EightInts)load8(values + k) & (EightInts)magnitude)), least);
    __m128 four = _mm_min_ps(_mm256_castps256_ps128(least), _mm256_extractf128_ps(least, 1));
    four = _mm_min_ps(four, _mm_movehl_ps(four, four));
    four = _mm_min_ss(four, _mm_shuffle_ps(four, four, 1));
    float lowest = _mm_cvtss_f32(four);
    for (; k < n; ++k) lowest = std::fabs(values[k]) < lowest ? std::fabs(values[k]) : lowest;
    return lowest;
}

TARVEL_TARGET_END

// DelayLine::write of n samples, n at most the line's size: in at most two stretches, four at a time.
void writeBlock(DelayLine& line, const float* in, int n) {
    const std::uint32_t start = line.writeIndex;
    const int before = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(n), line.size - start));
    const auto flushed = [](float* to, const float* from, int count) {
        int j = kAvx2 ? flushedWide(to, from, count) : 0;
        for (; j + 4 <= count; j += 4) store4(to + j, flush4(load4(from + j)));
        for (; j < count; ++j) to[j] = flush(from[j]);
    };
    flushed(line.data + start, in, before);
    flushed(line.data, in + before, n - before);
    line.writeIndex = (start + static_cast<std::uint32_t>(n)) & line.mask;
}

Four softClipFour(Four x) {
    return dsp::saturationCurve(clamp4(x, -3.0f, 3.0f));
}

void blockAudio(ModHot& h, ModFxType mode, const BlockControls& c, float* left, float* right, int m) {
    const float R = h.R;
    alignas(16) float wet[2][kBlock];
    alignas(16) float heard[2][kBlock];  // what the CHORUS and ENSEMBLE reads give the wet lowpass
    for (int ch = 0; ch < 2; ++ch) {
        DelayLine& line = h.lines[ch];
        const float* in = c.in[ch];
        if (mode == ModFxType::FLANGER) {
            // The line in a local: its samples' stores then cannot make the compiler keep its
            // write index in memory.
            DelayLine own = line;
            const int first = kAvx2 ? flangerWide(own, in, c.position[ch], c.feedback, wet[ch], m) : 0;
            for (int j = first; j < m; j += 4) {
                const Four g = fourAt(&c.position[ch][j]);
                // Four reads at once when each lies behind the samples the four frames write.
                if (_mm_movemask_ps(__m128(g >= 4.0f)) == 0xf) {
                    const Four w = readFour(own, own.writeIndex, g);
                    const Four x = 2.0f * softClipFour((fourAt(&in[j]) + fourAt(&c.feedback[j]) * w) * 0.5f);
                    // Four frames' writes in one store where they do not wrap.
                    if (j + 4 <= m && own.writeIndex + 4 <= own.size) {
                        store4(&wet[ch][j], w);
                        store4(own.data + own.writeIndex, flush4(x));
                        own.writeIndex = (own.writeIndex + 4) & own.mask;
                        continue;
                    }
                    for (int i = 0; i < 4 && j + i < m; ++i) {
                        wet[ch][j + i] = w[i];
                        own.write(x[i]);
                    }
                } else {
                    for (int i = 0; i < 4 && j + i < m; ++i) {
                        const float w = own.read(c.position[ch][j + i]);
                        wet[ch][j + i] = w;
                        own.write(2.0f * softClip((in[j + i] + c.feedback[j + i] * w) * 0.5f));
                    }
                }
            }
            line.writeIndex = own.writeIndex;
            continue;
        }
        // A read finds a frame's sample only once it is written, and reaches at most 10.5 ms back
        // (8.1 ms for the ENSEMBLE) of the line's 30: the block's writes can go first, as none of
        // them overwrites a sample a read of the block still wants.
        const std::uint32_t start = line.writeIndex;
        writeBlock(line, in, m);
        float* read = heard[ch];
        const int first = kAvx2 ? readsWide(mode, line, start, R, c, ch, (m + 3) & ~3, read) : 0;
        if (mode == ModFxType::CHORUS) {
            for (int j = first; j < m; j += 4) {
                const Four d = R * 0.001f * (7.0f + (0.3f + 3.2f * fourAt(&c.depth[j])) * fourAt(&c.sine[ch][j]));
                const Four r = readFour(line, start + static_cast<std::uint32_t>(j) + 1, d);
                for (int i = 0; i < 4; ++i) read[j + i] = r[i];
            }
        } else {
            for (int j = first; j < m; j += 4) {
                const Four depth = fourAt(&c.depth[j]);
                Four sum = {0, 0, 0, 0};
                for (int v = 0; v < 3; ++v) {
                    const Four d = R * 0.001f *
                                   (6.0f + 1.9f * depth * fourAt(&c.sine[6 * ch + v][j]) +
                                    0.22f * depth * fourAt(&c.sine[6 * ch + 3 + v][j]));
                    sum += readFour(line, start + static_cast<std::uint32_t>(j) + 1, d);
                }
                const Four half = 0.5f * sum;
                for (int i = 0; i < 4; ++i) read[j + i] = half[i];
            }
        }
    }
    if (mode != ModFxType::FLANGER) {
        // The wet lowpass of both channels side by side, first without its flush, which moves no
        // state at or above its threshold (nor +0): should one fall below it, the block takes the
        // recursion again with the flush.
        if (kAvx2) return wetAndMixWide(h.wetState, heard, c, left, right, m);
        float s0 = h.wetState[0], s1 = h.wetState[1];
        for (int j = 0; j < m; ++j) {
            wet[0][j] = s0 = s0 + c.wetCoef[j] * (heard[0][j] - s0);
            wet[1][j] = s1 = s1 + c.wetCoef[j] * (heard[1][j] - s1);
        }
        if (!flushLeaves(wet[0], m) || !flushLeaves(wet[1], m)) {
            s0 = h.wetState[0], s1 = h.wetState[1];
            for (int j = 0; j < m; ++j) {
                wet[0][j] = s0 = flush(s0 + c.wetCoef[j] * (heard[0][j] - s0));
                wet[1][j] = s1 = flush(s1 + c.wetCoef[j] * (heard[1][j] - s1));
            }
        }
        h.wetState[0] = s0;
        h.wetState[1] = s1;
    }
    if (kAvx2) return mixWide(c, wet, left, right, m);
    for (int j = 0; j < m; ++j) {
        const float g = c.gain[j];
        left[j] = c.in[0][j] + g * (wet[0][j] - c.in[0][j]);
        right[j] = c.in[1][j] + g * (wet[1][j] - c.in[1][j]);
    }
}

// The PHASER's control over a block, as modStep runs it: the coefficients of every frame. The
// moving values stay in locals; the control reads the depth, the tone and the coefficients.
// Inlined into its one caller: the run's block loop is then laid out better for every mode.
[[gnu::always_inline]] inline void phaserControls(ModFx& fx, ModHot& h, float targetDepth, float targetMix,
                                                  float targetFeedback, float targetTone, float targetHalfWidth, int m,
                                                  BlockControls& c) {
    Glides g(h);
    float &fade = g.fade, &depth = g.depth, &mix = g.mix, &tone = g.tone;
    float &halfWidth = g.halfWidth, &phase = g.phase;
    float coef0 = h.allpassCoef[0], coef1 = h.allpassCoef[1], step0 = h.allpassStep[0], step1 = h.allpassStep[1];
    std::int32_t countdown = h.countdown;
    const bool settled = g.settled(h, fx.fadeStep, targetDepth, targetMix, targetFeedback, targetTone, targetHalfWidth);
    const float advance = lfoRate(h) / h.R;
    if (settled) {
        // Only the phases and the coefficients move: the phases first, then the control where the
        // countdown falls and the coefficients' steps between, both channels in one vector.
        alignas(16) float phaseAt[kBlock];
        bool inside;
        phase = risingPhases(phase, advance, m, phaseAt, inside);
        const float gain = fade * mix;
        for (int j = 0; j < m; j += 4) store4(c.gain + j, Four{gain, gain, gain, gain});
        fx.depthNow = depth;
        fx.toneNow = tone;
        Four coef = {coef0, coef1, 0, 0}, step = {step0, step1, 0, 0};
        alignas(16) float pairs[kBlock][2];  // each frame's coefficients, left and right
        for (int j = 0; j < m;) {
            int frames;  // from j on, none of them taking the control after the first
            if (countdown <= 0) {
                const float phases[2] = {phaseAt[j], phaseAt[j] + halfWidth};
                fx.allpassCoef[0] = coef[0];
                fx.allpassCoef[1] = coef[1];
                control(fx, phases);
                coef = Four{fx.allpassCoef[0], fx.allpassCoef[1], 0, 0};
                step = Four{fx.allpassStep[0], fx.allpassStep[1], 0, 0};
                frames = std::min(8, m - j);
                countdown = 8 - frames;
            } else {
                frames = std::min(countdown, m - j);
                countdown -= frames;
            }
#pragma GCC unroll 8
            for (const int end = j + frames; j < end; ++j) {
                coef += step;
                _mm_storel_pi(reinterpret_cast<__m64*>(pairs[j]), __m128(coef));
            }
        }
        // The pairs to a row of each channel, four frames at a time.
        int j = 0;
        for (; j + 4 <= m; j += 4) {
            const Four p01 = fourAt(pairs[j]), p23 = fourAt(pairs[j + 2]);
            store4(&c.allpass[0][j], __builtin_shufflevector(p01, p23, 0, 2, 4, 6));
            store4(&c.allpass[1][j], __builtin_shufflevector(p01, p23, 1, 3, 5, 7));
        }
        for (; j < m; ++j) c.allpass[0][j] = pairs[j][0], c.allpass[1][j] = pairs[j][1];
        g.keep(h);
        h.countdown = countdown;
        h.allpassCoef[0] = coef[0];
        h.allpassCoef[1] = coef[1];
        h.allpassStep[0] = step[0];
        h.allpassStep[1] = step[1];
        h.wetCoef = fx.wetCoef;
        h.flangerSpan = fx.flangerSpan;
        return;
    }
    for (int j = 0; j < m; ++j) {
        if (settled)
            g.stepPhase(advance);
        else
            g.step(h, advance, fx.fadeStep, targetDepth, targetMix, targetFeedback, targetTone, targetHalfWidth);
        if (countdown <= 0) {
            const float phases[2] = {phase, phase + halfWidth};
            fx.depthNow = depth;
            fx.toneNow = tone;
            fx.allpassCoef[0] = coef0;
            fx.allpassCoef[1] = coef1;
            control(fx, phases);
            coef0 = fx.allpassCoef[0];
            coef1 = fx.allpassCoef[1];
            step0 = fx.allpassStep[0];
            step1 = fx.allpassStep[1];
            countdown = 7;
        } else {
            --countdown;
        }
        coef0 += step0;
        coef1 += step1;
        c.allpass[0][j] = coef0;
        c.allpass[1][j] = coef1;
        c.gain[j] = fade * mix;
    }
    g.keep(h);
    h.countdown = countdown;
    h.allpassCoef[0] = coef0;
    h.allpassCoef[1] = coef1;
    h.allpassStep[0] = step0;
    h.allpassStep[1] = step1;
    h.wetCoef = fx.wetCoef;
    h.flangerSpan = fx.flangerSpan;
}

Four flushFour(Four x) {
    const Four zero = {0, 0, 0, 0};
    return select4((Four)((FourInts)x & 0x7fffffff) < 1e-20f, zero, x);
}

constexpr FourInts kNoFrames = {0, 0, 0, 0}, kAllFrames = {-1, -1, -1, -1};

// The wavefronts' allpass coefficients reversed per frame: at [q] lies frame last - q's, and
// valid[q] says whether that frame is one of the block's m (its coefficient 0 where not).
template <int kSpan>
[[gnu::always_inline]] inline void reversedCoefs(const BlockControls& c, int m, int last, int count,
                                                 float (&coef)[2][kSpan], std::int32_t (&valid)[kSpan]) {
    // Zeros first, four to a store, then the block's frames over them, four reversed to a store.
    int q = 0;
    for (; q + 4 <= count && q + 4 <= kSpan; q += 4) {
        store4(&coef[0][q], Four{});
        store4(&coef[1][q], Four{});
        std::memcpy(&valid[q], &kNoFrames, sizeof kNoFrames);
    }
    for (; q < count; ++q) valid[q] = 0, coef[0][q] = coef[1][q] = 0.0f;
    int f = 0;
    for (; f + 4 <= m; f += 4) {
        const int at = last - f - 3;  // frame f + 3's place
        for (int ch = 0; ch < 2; ++ch) {
            const Four x = fourAt(&c.allpass[ch][f]);
            store4(&coef[ch][at], __builtin_shufflevector(x, x, 3, 2, 1, 0));
        }
        std::memcpy(&valid[at], &kAllFrames, sizeof kAllFrames);
    }
    for (; f < m; ++f) {
        valid[last - f] = -1;
        coef[0][last - f] = c.allpass[0][f];
        coef[1][last - f] = c.allpass[1][f];
    }
}

// The all-pass chains of a block with no feedback, as a wavefront: a vector holds four stages,
// and at step t stage s works on frame t - s. Frame t - s + 1's stage s needs only this frame's
// stage-s state and its own stage s - 1, so every stage of a chain is in flight at once; each
// sample takes the same steps as in modStep. Writes the chains' outputs to wet.
template <int S>
void phaserWavefront(ModHot& h, const BlockControls& c, int m, float wet[2][kBlock]) {
    constexpr int G = (S + 3) / 4;
    constexpr int kSpan = kBlock + S + 4 * G;
    const int last = m + S - 2;  // the last step
    // Reversed per frame, so one load gives four stages' frames: at [last - t + 4g + l] lies
    // frame t - 4g - l's coefficient, and whether that frame is one of the block's.
    alignas(16) float coef[2][kSpan];
    alignas(16) std::int32_t valid[kSpan];
    reversedCoefs(c, m, last, last + 4 * G, coef, valid);
    Four state[2][G], x[2][G];
    for (int ch = 0; ch < 2; ++ch) {
        alignas(16) float start[4 * G] = {};
        std::copy(h.allpassState[ch], h.allpassState[ch] + S, start);
        for (int g = 0; g < G; ++g) {
            state[ch][g] = fourAt(&start[4 * g]);
            x[ch][g] = Four{g == 0 ? c.in[ch][0] : 0.0f, 0, 0, 0};
        }
    }
    for (int t = 0; t <= last; ++t) {
        const int q = last - t;
        const float nextIn[2] = {t + 1 < m ? c.in[0][t + 1] : 0.0f, t + 1 < m ? c.in[1][t + 1] : 0.0f};
        for (int ch = 0; ch < 2; ++ch) {
            Four y[G];
            for (int g = 0; g < G; ++g) {
                const Four a = fourAt(&coef[ch][q + 4 * g]);
                const FourInts live = fourAt(&valid[q + 4 * g]);
                y[g] = a * x[ch][g] + state[ch][g];
                state[ch][g] = select4(live, flushFour(x[ch][g] - a * y[g]), state[ch][g]);
            }
            if (t >= S - 1) wet[ch][t - (S - 1)] = y[(S - 1) / 4][(S - 1) % 4];
            for (int g = G - 1; g > 0; --g) x[ch][g] = __builtin_shufflevector(y[g - 1], y[g], 3, 4, 5, 6);
            x[ch][0] = __builtin_shufflevector(Four{nextIn[ch], 0, 0, 0}, y[0], 0, 4, 5, 6);
        }
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < S; ++s) h.allpassState[ch][s] = state[ch][s / 4][s % 4];
}

TARVEL_TARGET_BEGIN("avx2")

// phaserWavefront with both channels in one vector of eight, the left's four stages low and the
// right's high: a shift by one stage is then one alignr, which moves each half on its own. Each
// lane takes the steps the four-lane form takes, so each value has its bits.
template <int S>
[[gnu::noinline]] void phaserWavefrontWide(ModHot& h, const BlockControls& c, int m, float wet[2][kBlock]) {
    constexpr int G = (S + 3) / 4;
    constexpr int kSpan = kBlock + S + 4 * G;
    const int last = m + S - 2;
    alignas(32) float coef[2][kSpan];
    alignas(32) std::int32_t valid[kSpan];
    // reversedCoefs eight frames at a time.
    {
        const int count = last + 4 * G;
        int q = 0;
        // Every whole eight of the rows: for most stage counts (12 among them) these hold every
        // place the steps read, and no tail is left.
        for (; q + 8 <= kSpan; q += 8) {
            store8(&coef[0][q], Eight{});
            store8(&coef[1][q], Eight{});
            std::memcpy(&valid[q], &kNoFrames, sizeof kNoFrames);
            std::memcpy(&valid[q + 4], &kNoFrames, sizeof kNoFrames);
        }
        if constexpr (kSpan % 8 != 0)
            for (; q < count; ++q) valid[q] = 0, coef[0][q] = coef[1][q] = 0.0f;
        const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
        int f = 0;
        for (; f + 8 <= m; f += 8) {
            const int at = last - f - 7;  // frame f + 7's place
            for (int ch = 0; ch < 2; ++ch)
                store8(&coef[ch][at], Eight(_mm256_permutevar8x32_ps(__m256(load8(&c.allpass[ch][f])), reversed)));
            std::memcpy(&valid[at], &kAllFrames, sizeof kAllFrames);
            std::memcpy(&valid[at + 4], &kAllFrames, sizeof kAllFrames);
        }
        for (; f < m; ++f) {
            valid[last - f] = -1;
            coef[0][last - f] = c.allpass[0][f];
            coef[1][last - f] = c.allpass[1][f];
        }
    }
    // The inputs three places on, so that lane 3 of a load at step t holds frame t + 1's; zeros
    // around them.
    constexpr int kLead = 3, kIn = kLead + kBlock + S + 1;
    alignas(32) float in[2][kIn];
    for (int ch = 0; ch < 2; ++ch) {
        int i = 0;
        for (; i + 8 <= kIn; i += 8) store8(in[ch] + i, Eight{});
        for (; i < kIn; ++i) in[ch][i] = 0.0f;
        int f = 0;
        for (; f + 8 <= m; f += 8) store8(in[ch] + kLead + f, load8(&c.in[ch][f]));
        for (; f < m; ++f) in[ch][kLead + f] = c.in[ch][f];
    }
    Eight state[G], x[G];
    {
        alignas(32) float start[2][4 * G] = {};
        for (int ch = 0; ch < 2; ++ch) std::copy(h.allpassState[ch], h.allpassState[ch] + S, start[ch]);
        for (int g = 0; g < G; ++g) {
            state[g] = Eight(_mm256_loadu2_m128(&start[1][4 * g], &start[0][4 * g]));
            x[g] = Eight{};
        }
        x[0][0] = c.in[0][0];
        x[0][4] = c.in[1][0];
    }
    const Eight tiny = Eight{} + 1e-20f;
    const Eight magnitude = Eight(_mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
    // A step's lanes all work on frames of the block from step S - 1 to m - 1: there no state
    // needs keeping, and from S - 1 on the last stage gives the frames' outputs.
    const auto step = [&]<bool kKept, bool kOut>(int t) {
        const int q = last - t;
        Eight y[G];
        for (int g = 0; g < G; ++g) {
            const Eight a = Eight(_mm256_loadu2_m128(&coef[1][q + 4 * g], &coef[0][q + 4 * g]));
            y[g] = a * x[g] + state[g];
            const Eight v = x[g] - a * y[g];
            const Eight small =
                Eight(_mm256_cmp_ps(_mm256_and_ps(__m256(v), __m256(magnitude)), __m256(tiny), _CMP_LT_OQ));
            const Eight flushed = Eight(_mm256_andnot_ps(__m256(small), __m256(v)));
            if constexpr (kKept) {
                const Eight live = Eight(_mm256_broadcast_ps((const __m128*)&valid[q + 4 * g]));
                state[g] = Eight(_mm256_blendv_ps(__m256(state[g]), __m256(flushed), __m256(live)));
            } else {
                state[g] = flushed;
            }
        }
        if constexpr (kOut) {
            wet[0][t - (S - 1)] = y[(S - 1) / 4][(S - 1) % 4];
            wet[1][t - (S - 1)] = y[(S - 1) / 4][4 + (S - 1) % 4];
        }
        for (int g = G - 1; g > 0; --g)
            x[g] = Eight(_mm256_alignr_epi8(__m256i(y[g]), __m256i(y[g - 1]), 12));
        const Eight next = Eight(_mm256_loadu2_m128(&in[1][t + 1], &in[0][t + 1]));
        x[0] = Eight(_mm256_alignr_epi8(__m256i(y[0]), __m256i(next), 12));
    };
    int t = 0;
    for (; t < S - 1; ++t) step.template operator()<true, false>(t);
    for (; t < m; ++t) step.template operator()<false, true>(t);
    for (; t <= last; ++t) step.template operator()<true, true>(t);
    for (int g = 0; g < G; ++g)
        for (int l = 0; l < 4 && 4 * g + l < S; ++l) {
            h.allpassState[0][4 * g + l] = state[g][l];
            h.allpassState[1][4 * g + l] = state[g][4 + l];
        }
}

TARVEL_TARGET_END

template <int... S>
bool phaserWavefrontWideOf(int stages, ModHot& h, const BlockControls& c, int m, float wet[2][kBlock],
                           std::integer_sequence<int, S...>) {
    return ((stages == 2 * (S + 1) ? (phaserWavefrontWide<2 * (S + 1)>(h, c, m, wet), true) : false) || ...);
}

template <int... S>
bool phaserWavefrontOf(int stages, ModHot& h, const BlockControls& c, int m, float wet[2][kBlock],
                       std::integer_sequence<int, S...>) {
    return ((stages == 2 * (S + 1) ? (phaserWavefront<2 * (S + 1)>(h, c, m, wet), true) : false) || ...);
}

// The control and the fields it moves in the ModFx, to go back to when a block cannot take the
// wavefront after all.
struct PhaserSave {
    ModHot h;
    float toneFor, wetCoef, longest, flangerSpan, phaserToneFor, phaserBase;
    float allpassStep[2];
    bool coefficientsSet;
};

PhaserSave saveOf(const ModFx& fx, const ModHot& h) {
    return PhaserSave{.h = h,
                      .toneFor = fx.toneFor,
                      .wetCoef = fx.wetCoef,
                      .longest = fx.longest,
                      .flangerSpan = fx.flangerSpan,
                      .phaserToneFor = fx.phaserToneFor,
                      .phaserBase = fx.phaserBase,
                      .allpassStep = {fx.allpassStep[0], fx.allpassStep[1]},
                      .coefficientsSet = fx.coefficientsSet};
}

void restore(ModFx& fx, ModHot& h, const PhaserSave& save) {
    h = save.h;
    storeHot(fx, h);
    fx.toneFor = save.toneFor;
    fx.wetCoef = save.wetCoef;
    fx.longest = save.longest;
    fx.flangerSpan = save.flangerSpan;
    fx.phaserToneFor = save.phaserToneFor;
    fx.phaserBase = save.phaserBase;
    fx.allpassStep[0] = save.allpassStep[0];
    fx.allpassStep[1] = save.allpassStep[1];
    fx.coefficientsSet = save.coefficientsSet;
}

// A PHASER block without feedback through the wavefront. With the feedback at 0 a chain's input
// x + 0 × last is x, but for its zero's sign, which no stage passes on (the states are never -0,
// so a ±0 input makes y and the state the same either way), and unless last is NaN: an output that
// is not finite (so the next frame's last) sends the block back to where it began. False when the
// block is left to the frame-by-frame loop.
bool phaserBlock(ModFx& fx, ModHot& h, float targetDepth, float targetMix, float targetFeedback, float targetTone,
                 float targetHalfWidth, BlockControls& c, float* left, float* right, int m) {
    if (!(h.feedbackNow == 0.0f && targetFeedback == 0.0f)) return false;
    if (!std::isfinite(h.phaserLast[0]) || !std::isfinite(h.phaserLast[1])) return false;
    const PhaserSave save = saveOf(fx, h);
    phaserControls(fx, h, targetDepth, targetMix, targetFeedback, targetTone, targetHalfWidth, m, c);
    alignas(16) float wet[2][kBlock];
    constexpr auto counts = std::make_integer_sequence<int, ModFx::kMaxStages / 2>{};
    if (!(kAvx2 ? phaserWavefrontWideOf(h.runningStages, h, c, m, wet, counts)
                : phaserWavefrontOf(h.runningStages, h, c, m, wet, counts)))
        return restore(fx, h, save), false;
    if (!finiteRun(wet[0], m - 1) || !finiteRun(wet[1], m - 1)) return restore(fx, h, save), false;
    for (int ch = 0; ch < 2; ++ch) h.phaserLast[ch] = flush(2.0f * softClip(wet[ch][m - 1] * 0.5f));
    if (kAvx2) return mixWide(c, wet, left, right, m), true;
    for (int j = 0; j < m; ++j) {
        const float g = c.gain[j];
        left[j] = c.in[0][j] + g * (wet[0][j] - c.in[0][j]);
        right[j] = c.in[1][j] + g * (wet[1][j] - c.in[1][j]);
    }
    return true;
}

}  // namespace

bool flushLeaves(const float* values, int n) {
    // Most runs lie far above the threshold: their least magnitude says so in two steps a vector.
    if (kAvx2 && leastMagnitude(values, n) >= 1e-20f) return true;
    FourInts moved = {0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const FourInts x = (FourInts)load4(values + k);
        moved |= ((Four)(x & 0x7fffffff) < 1e-20f) & (x != 0);
    }
    bool any = _mm_movemask_ps(__m128(moved)) != 0;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (; k < n; ++k) any = any || bits(flush(values[k])) != bits(values[k]);
    return !any;
}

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
    const auto mode = static_cast<ModFxType>(type);
    BlockControls c;
    while (k < n) {
        const int m = std::min(n - k, kBlock);
        // sample four frames at a time, or eight.
        int j = kAvx2 ? sampledWide(left + k, right + k, m, c) : 0;
        for (; j + 4 <= m; j += 4) {
            store4(c.in[0] + j, linerun::sample4(load4(left + k + j)));
            store4(c.in[1] + j, linerun::sample4(load4(right + k + j)));
        }
        for (; j < m; ++j) {
            c.in[0][j] = sample(left[k + j]);
            c.in[1][j] = sample(right[k + j]);
        }
        for (; j % 4 != 0; ++j) c.in[0][j] = c.in[1][j] = 0;
        if (mode != ModFxType::PHASER) {
            blockControls(fx, h, mode, targetDepth, targetMix, targetFeedback, targetTone, targetHalfWidth, m, c);
            blockAudio(h, mode, c, left + k, right + k, m);
        } else if (m < std::max(h.runningStages, 4) ||
                   !phaserBlock(fx, h, targetDepth, targetMix, targetFeedback, targetTone, targetHalfWidth, c, left + k,
                                right + k, m)) {
            // The wavefront fills and drains over as many steps as there are stages: short
            // blocks go faster frame by frame.
            break;
        }
        k += m;
    }
    // A PHASER block with feedback, or one the wavefront declines, and the rest frame by frame.
    for (; k < n; ++k) {
        const float inL = sample(left[k]), inR = sample(right[k]);
        h.fade = std::min(h.fade + fx.fadeStep, 1.0f);
        modStep(fx, h, targetDepth, targetMix, targetFeedback, targetTone, targetHalfWidth, inL, inR, left[k],
                right[k]);
    }
    storeHot(fx, h);
}

}  // namespace kelvo::dsp
