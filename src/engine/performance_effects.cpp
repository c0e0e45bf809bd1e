// The master performance effects NOISE, WASHOUT, CRUSH, LOWPASS, HIGHPASS and GATE.
#include "engine/performance_effects.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kelvo {
namespace {

constexpr float kNoiseDamping = 1.706f;  // NOISE, WASHOUT and CRUSH filters
constexpr float kSweepDamping = 1.51f;   // LOWPASS and HIGHPASS

// A value that may be NaN, read as 0..1 with NaN as 0.
float unit(float value) { return value != value ? 0.0f : dsp::bounded(value, 0.0f, 1.0f); }

float ramped(float mix, bool up, float step) { return dsp::bounded(mix + (up ? step : -step), 0.0f, 1.0f); }

// The linear congruential generator of the noise and the tick, as a bipolar value.
float lcg(std::uint32_t& x) {
    x = x * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<std::int32_t>(x)) / 2147483648.0f;
}

using dsp::sameBits;

}  // namespace

void designMasterFilter(dsp::Svf& filter, float hz, float rate, float damping) {
    if (!(hz >= 10.0f)) hz = 10.0f;
    filter.design(std::min(hz, 0.45f * rate), rate, damping);
}

namespace {

// A stereo pair of one design: the left one's coefficients (all that Svf::design writes), copied.
void designPair(std::array<dsp::Svf, 2>& pair, float hz, float rate, float damping) {
    designMasterFilter(pair[0], hz, rate, damping);
    pair[1].k = pair[0].k;
    pair[1].a1 = pair[0].a1;
    pair[1].a2 = pair[0].a2;
    pair[1].a3 = pair[0].a3;
}

// A stereo pair's filters ticking side by side (lane 0 left, lane 1 right, each with its own
// coefficients): each lane takes Svf::tick's steps, so the values are the same.
struct PairLanes {
    dsp::Four k, a1, a2, a3, s1, s2, lp, bp, hp;

    explicit PairLanes(const std::array<dsp::Svf, 2>& pair) {
        designOf(pair);
        s1 = dsp::Four{pair[0].s1, pair[1].s1, 0, 0};
        s2 = dsp::Four{pair[0].s2, pair[1].s2, 0, 0};
        lp = dsp::Four{pair[0].lp, pair[1].lp, 0, 0};
        bp = dsp::Four{pair[0].bp, pair[1].bp, 0, 0};
        hp = dsp::Four{pair[0].hp, pair[1].hp, 0, 0};
    }
    void designOf(const std::array<dsp::Svf, 2>& pair) {
        k = dsp::Four{pair[0].k, pair[1].k, 0, 0};
        a1 = dsp::Four{pair[0].a1, pair[1].a1, 0, 0};
        a2 = dsp::Four{pair[0].a2, pair[1].a2, 0, 0};
        a3 = dsp::Four{pair[0].a3, pair[1].a3, 0, 0};
    }
    void reset() { s1 = s2 = lp = bp = hp = dsp::Four{}; }
    void tick(dsp::Four x) {
        const dsp::Four t = x - s2;
        bp = a1 * s1 + a2 * t;
        lp = s2 + a2 * s1 + a3 * t;
        s1 = dsp::flush4(2.0f * bp - s1);
        s2 = dsp::flush4(2.0f * lp - s2);
        hp = x - k * bp - lp;
    }
    // The state back into the pair (the coefficients are the pair's already).
    void keep(std::array<dsp::Svf, 2>& pair) const {
        for (int ch = 0; ch < 2; ++ch) {
            pair[ch].s1 = s1[ch];
            pair[ch].s2 = s2[ch];
            pair[ch].lp = lp[ch];
            pair[ch].bp = bp[ch];
            pair[ch].hp = hp[ch];
        }
    }
};

// A steady WASHOUT run's frames (see Washout::run): the highpass ticks frame by frame, and the
// dry pair takes the one gain four frames at a time. The lists are distinct, so the order of the
// two loops cannot show.
[[gnu::always_inline]] inline void steadyWashBody(PairLanes& lanes, float gain, float* dryLeft, float* dryRight,
                                                  float* wetLeft, float* wetRight, int n) {
    // The filters in a local: the stores to the frames could alias the caller's.
    PairLanes f = lanes;
    for (int k = 0; k < n; ++k) {
        f.tick(dsp::Four{wetLeft[k], wetRight[k], 0, 0});
        wetLeft[k] = f.hp[0];
        wetRight[k] = f.hp[1];
    }
    lanes = f;
    dsp::scalePair(dryLeft, dryRight, gain, n);
}

// The same operations in the three-operand encoding (no fused multiply-adds: the target adds
// none), so the same bits with fewer register copies.
[[gnu::target("avx2"), gnu::flatten]] void steadyWashEncoded(PairLanes& lanes, float gain, float* dryLeft,
                                                             float* dryRight, float* wetLeft, float* wetRight, int n) {
    steadyWashBody(lanes, gain, dryLeft, dryRight, wetLeft, wetRight, n);
}

void steadyWashPlain(PairLanes& lanes, float gain, float* dryLeft, float* dryRight, float* wetLeft, float* wetRight,
                     int n) {
    steadyWashBody(lanes, gain, dryLeft, dryRight, wetLeft, wetRight, n);
}

}  // namespace

void NoiseRiser::prepare(float sampleRate) {
    rate = sampleRate;
    level = 0;
    smoothing = 1.0f - std::exp(-1.0f / (0.005f * rate));
    seed = {0x01234567u, 0x07654321u};
    for (dsp::Svf& f : band) {
        f.reset();
        designMasterFilter(f, 150.0f, rate, kNoiseDamping);
    }
}

void NoiseRiser::frame(float value, bool redesign, float& left, float& right) {
    const float p = unit(value);
    level += smoothing * (0.65f * p * std::sqrt(p) - level);
    if (redesign) {
        designPair(band, 150.0f * std::pow(66.666664f, p), rate, kNoiseDamping);
    }
    band[0].tick(lcg(seed[0]));
    band[1].tick(lcg(seed[1]));
    left = level * 1.706f * band[0].bp;
    right = level * 1.706f * band[1].bp;
}

void Washout::prepare(float sampleRate) {
    rate = sampleRate;
    dryGain = 1;
    fadeFor = 0;
    fade = 1;
    designedFor = dsp::kNaN;
    for (dsp::Svf& f : wetHighpass) {
        f.reset();
        designMasterFilter(f, 20.0f, rate, kNoiseDamping);
    }
}

void Washout::frame(bool hasLane, float value, bool redesign, float& dryLeft, float& dryRight, float& wetLeft,
                    float& wetRight) {
    if (!hasLane && dryGain >= 1.0f) return;
    const float w = hasLane ? unit(value) : 0.0f;
    // A Lane holds its value for many frames: the same value, the same cosine.
    if (!(w == fadeFor)) {
        fadeFor = w;
        fade = std::cos(w * dsp::kPi / 2.0f);
    }
    dryGain += 0.004f * (fade - dryGain);
    if (w <= 0.0f && dryGain > 0.99999f) dryGain = 1.0f;
    // The same value gives the same design: it stands until the value moves.
    if (redesign && !sameBits(w, designedFor)) {
        designedFor = w;
        designPair(wetHighpass, 20.0f * std::pow(15.0f, w), rate, kNoiseDamping);
    }
    wetLeft = wetHighpass[0].highPass(wetLeft);
    wetRight = wetHighpass[1].highPass(wetRight);
    dryLeft *= dryGain;
    dryRight *= dryGain;
}

void Washout::run(bool hasLane, const float* values, std::uint32_t first, float* dryLeft, float* dryRight,
                  float* wetLeft, float* wetRight, int n) {
    run(hasLane, values, first, dryLeft, dryRight, wetLeft, wetRight, n, dsp::kAvx2);
}

void Washout::run(bool hasLane, const float* values, std::uint32_t first, float* dryLeft, float* dryRight,
                  float* wetLeft, float* wetRight, int n, bool encoded) {
    PairLanes lanes(wetHighpass);
    // A Lane holding one value the fade and the design were made for, with the dry gain settled
    // where the next step leaves it: every frame of the run finds the same gain and no new design,
    // so only the highpass moves.
    bool steady = hasLane;
    if (steady) {
        const bool moved = !dsp::heldRun(values, n);
        const float w = unit(values[0]);
        float next = dryGain + 0.004f * (fade - dryGain);
        if (w <= 0.0f && next > 0.99999f) next = 1.0f;
        steady = !moved && w == fadeFor && sameBits(w, designedFor) && sameBits(next, dryGain);
    }
    if (steady) {
        // The gain in a local: the stores to the frames could alias the member.
        if (encoded) steadyWashEncoded(lanes, dryGain, dryLeft, dryRight, wetLeft, wetRight, n);
        else steadyWashPlain(lanes, dryGain, dryLeft, dryRight, wetLeft, wetRight, n);
        lanes.keep(wetHighpass);
        return;
    }
    for (int k = 0; k < n; ++k) {
        if (!hasLane && dryGain >= 1.0f) continue;
        const float w = hasLane ? unit(values[k]) : 0.0f;
        if (!(w == fadeFor)) {
            fadeFor = w;
            fade = std::cos(w * dsp::kPi / 2.0f);
        }
        dryGain += 0.004f * (fade - dryGain);
        if (w <= 0.0f && dryGain > 0.99999f) dryGain = 1.0f;
        if ((first + std::uint32_t(k)) % 16 == 0 && !sameBits(w, designedFor)) {
            designedFor = w;
            designPair(wetHighpass, 20.0f * std::pow(15.0f, w), rate, kNoiseDamping);
            lanes.designOf(wetHighpass);
        }
        lanes.tick(dsp::Four{wetLeft[k], wetRight[k], 0, 0});
        wetLeft[k] = lanes.hp[0];
        wetRight[k] = lanes.hp[1];
        dryLeft[k] *= dryGain;
        dryRight[k] *= dryGain;
    }
    lanes.keep(wetHighpass);
}

void MasterCrush::prepare(float sampleRate) {
    rate = sampleRate;
    rampStep = 1.0f / (0.01f * rate);
    mix = 0;
    amount = 0;
    stepsFor = -1;
    phase = {};
    held = {};
    designedFor = dsp::kNaN;
    for (dsp::Svf& f : highpass) {
        f.reset();
        designMasterFilter(f, 20.0f, rate, kNoiseDamping);
    }
}

void MasterCrush::frame(float value, bool redesign, float& left, float& right) {
    const bool off = value != value;
    if (off && mix == 0.0f) return;
    if (mix == 0.0f) {
        // Starting from silence of the effect: no stale filter state or held sample.
        for (dsp::Svf& f : highpass) f.reset();
        phase = {};
        held = {};
        redesign = true;
    }
    // Switched off, it fades out with the amount it had, so the crushed sound does not jump back to clean.
    if (!off) amount = dsp::bounded(value, 0.0f, 1.0f);
    const float p = amount;
    mix = ramped(mix, !off && p > 0.001f, rampStep);
    const float rateAmount = 0.716f * p, bitsAmount = 0.857f * p;
    // The same amount gives the same design and steps: they stand until it moves (an idle CRUSH
    // with a Lane asks for them every frame).
    if (redesign && !sameBits(p, designedFor)) {
        designedFor = p;
        designPair(highpass, 20.0f * std::pow(15.0f, p), rate, kNoiseDamping);
    }
    if ((redesign && !sameBits(p, stepsFor)) || p != stepsFor) {
        stepsFor = p;
        holdStep = std::max(std::pow(1.0f - rateAmount, 2.2f) * rate, 400.0f) / rate;
        levels = std::exp2(16.0f - 14.0f * bitsAmount);
    }
    const float q = levels;
    float* channel[2] = {&left, &right};
    for (int ch = 0; ch < 2; ++ch) {
        float x = *channel[ch];
        if (rateAmount > 0.0f) {
            phase[ch] += holdStep;
            if (phase[ch] >= 1.0f) {
                phase[ch] -= 1.0f;
                held[ch] = x;
            }
            x = held[ch];
        }
        if (bitsAmount > 0.0f) x = std::round(q * x) / q;
        const float filtered = highpass[ch].highPass(x);
        if (mix > 0.0f) *channel[ch] += mix * (filtered / (1.0f + 0.3f * p) - *channel[ch]);
    }
}

void SweepFilter::prepare(float sampleRate, bool highpass) {
    high = highpass;
    rate = sampleRate;
    rampStep = 1.0f / (0.01f * rate);
    mix = 0;
    cutoffHz = high ? 20.0f : 20000.0f;
    designedFor = dsp::kNaN;
    for (dsp::Svf& f : filter) {
        f.reset();
        designMasterFilter(f, cutoffHz, rate, kSweepDamping);
    }
}

// A frame's mix and design from its value, for frame and run alike: whether the frame passes as
// it is, and whether the filters start afresh or take a new design.
SweepFilter::Turn SweepFilter::turn(float value, bool redesign) {
    const bool off = value != value;
    if (off && mix == 0.0f) return {.passes = true};
    const bool restarts = mix == 0.0f;
    const float v = off ? 0.0f : dsp::bounded(value, 0.0f, 1.0f);
    // LOWPASS opens fully at its top, HIGHPASS at its bottom: there the effect fades out.
    const bool engaged = !off && (high ? v > 0.005f : v < 0.995f);
    mix = ramped(mix, engaged, rampStep);
    // Switched off, the filter keeps its last cutoff while it fades out: opening it at once would click.
    // The same value gives the same cutoff and design: they stand until the value moves (an idle
    // filter with a Lane asks for a design every frame).
    if ((redesign || restarts) && !off && !sameBits(v, designedFor)) {
        designedFor = v;
        cutoffHz = 20.0f * std::pow(1000.0f, v);
        designPair(filter, cutoffHz, rate, kSweepDamping);
        return {.restarts = restarts, .designed = true};
    }
    return {.restarts = restarts};
}

void SweepFilter::frame(float value, bool redesign, float& left, float& right) {
    const Turn t = turn(value, redesign);
    if (t.passes) return;
    if (t.restarts)
        for (dsp::Svf& f : filter) f.reset();
    const float l = high ? filter[0].highPass(left) : filter[0].lowPass(left);
    const float r = high ? filter[1].highPass(right) : filter[1].lowPass(right);
    left += mix * (l - left);
    right += mix * (r - right);
}

void SweepFilter::run(const float* values, std::uint32_t first, float* left, float* right, int n) {
    if (high) runOf<true>(values, first, left, right, n);
    else runOf<false>(values, first, left, right, n);
}

// turn's steps with the mix in a local: the stores to the frames could alias it, so the member
// would be read back after every frame. Only a design reads the members it keeps.
template <bool kHigh>
void SweepFilter::runOf(const float* values, std::uint32_t first, float* left, float* right, int n) {
    if (idleRun<kHigh>(values, left, right, n)) return;
    PairLanes lanes(filter);
    float m = mix;
    const float step = rampStep;
    for (int k = 0; k < n; ++k) {
        const float value = values[k];
        const bool off = value != value;
        if (off && m == 0.0f) continue;
        const bool restarts = m == 0.0f;
        const float v = off ? 0.0f : dsp::bounded(value, 0.0f, 1.0f);
        const bool engaged = !off && (kHigh ? v > 0.005f : v < 0.995f);
        m = ramped(m, engaged, step);
        if (restarts) lanes.reset();
        if ((restarts || (first + std::uint32_t(k)) % 16 == 0) && !off && !sameBits(v, designedFor)) {
            designedFor = v;
            cutoffHz = 20.0f * std::pow(1000.0f, v);
            designPair(filter, cutoffHz, rate, kSweepDamping);
            lanes.designOf(filter);
        }
        const float l = left[k], r = right[k];
        lanes.tick(dsp::Four{l, r, 0, 0});
        const dsp::Four out = kHigh ? lanes.hp : lanes.lp;
        left[k] = l + m * (out[0] - l);
        right[k] = r + m * (out[1] - r);
    }
    mix = m;
    lanes.keep(filter);
}

// Faded out with a Lane that holds it disengaged at the value it was designed for (a HIGHPASS
// Lane at its bottom), every frame starts the filters afresh, takes no design and keeps the mix
// at 0: the frames stand alone, so each channel takes the tick from rest four frames at a time.
// The state kept is the last frame's tick from rest.
template <bool kHigh>
bool SweepFilter::idleRun(const float* values, float* left, float* right, int n) {
    if (!(mix == 0.0f)) return false;
    // A Lane mostly holds its value over the run: where every value has frame 0's bits, frame 0
    // answers for all.
    const int asked = dsp::heldRun(values, n) ? 1 : n;
    for (int k = 0; k < asked; ++k) {
        const float value = values[k];
        if (value != value) return false;
        const float v = dsp::bounded(value, 0.0f, 1.0f);
        if ((kHigh ? v > 0.005f : v < 0.995f) || !sameBits(v, designedFor)) return false;
    }
    const float m = ramped(0.0f, false, rampStep);
    const auto channel = [m](const dsp::Svf& f, float* x, int n) {
        // The mix is a zero, so a sample comes back as x + (±0): x itself, unless x is a zero
        // (the sum's sign may differ) or so large that the filter's finite sums could overflow.
        // Where the channel has no such sample, it stands as it is.
        if (m == 0.0f) {
            dsp::FourInts usual = dsp::FourInts{} - 1;
            int i = 0;
            for (; i + 4 <= n; i += 4) {
                const dsp::Four a = (dsp::Four)((dsp::FourInts)dsp::load4(x + i) & 0x7fffffff);
                usual &= (a > 0.0f) & (a <= 1e30f);
            }
            bool stands = (usual[0] & usual[1] & usual[2] & usual[3]) != 0;
            for (; i < n; ++i) stands = stands && std::fabs(x[i]) > 0.0f && std::fabs(x[i]) <= 1e30f;
            if (stands) return;
        }
        const dsp::Four zero{}, mix4 = {m, m, m, m};
        const dsp::Four k4 = {f.k, f.k, f.k, f.k}, a1 = {f.a1, f.a1, f.a1, f.a1}, a2 = {f.a2, f.a2, f.a2, f.a2},
                        a3 = {f.a3, f.a3, f.a3, f.a3};
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            const dsp::Four in = dsp::load4(x + i);
            const dsp::Four t = in - zero;
            const dsp::Four bp = a1 * zero + a2 * t;
            const dsp::Four lp = zero + a2 * zero + a3 * t;
            const dsp::Four out = kHigh ? in - k4 * bp - lp : lp;
            dsp::store4(x + i, in + mix4 * (out - in));
        }
        for (; i < n; ++i) {
            const float in = x[i];
            const float t = in - 0.0f;
            const float bp = f.a1 * 0.0f + f.a2 * t;
            const float lp = 0.0f + f.a2 * 0.0f + f.a3 * t;
            const float out = kHigh ? in - f.k * bp - lp : lp;
            x[i] = in + m * (out - in);
        }
    };
    const float lastLeft = left[n - 1], lastRight = right[n - 1];
    channel(filter[0], left, n);
    channel(filter[1], right, n);
    mix = m;
    PairLanes lanes(filter);
    lanes.reset();
    lanes.tick(dsp::Four{lastLeft, lastRight, 0, 0});
    lanes.keep(filter);
    return true;
}

void Gate::frame(float value, double position, double evenStepFrames, float rate, float& left, float& right) {
    float target = 1.0f;
    if (value >= 0.05f) {
        constexpr double kDivisions[5] = {4, 2, 1, 0.5, 0.25};  // Steps
        const int zone = std::min(static_cast<int>((std::min(value, 1.0f) - 0.05f) / 0.19f), 4);
        const double d = kDivisions[zone];
        const double cycles = std::max(position, 0.0) / d;
        const double f = cycles - static_cast<double>(static_cast<std::int64_t>(cycles));
        const double r = std::max(0.002 * rate / (std::max(evenStepFrames, 1.0) * d), 0.0001);
        target = static_cast<float>(std::clamp(std::min(f, 0.5 - f) / r, 0.0, 1.0));
    } else if (gain >= 1.0f) {
        return;
    }
    // The gate's own edges take 2 ms; switching it on in a closed half, off while closed or to
    // another division moves no faster, so the change never clicks.
    const float edge = 1.0f / (0.002f * rate);
    gain += std::clamp(0.3f * (target - gain), -edge, edge);
    if (!(value >= 0.05f) && gain > 0.99999f) gain = 1.0f;
    left *= gain;
    right *= gain;
}

}  // namespace kelvo
