// The send bus's HALL.
#include "engine/hall_reverb.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvo {
namespace {

// FDN line lengths at 48 kHz: mutually prime, so the echoes never pile up on one period.
constexpr float kLineLengths[16] = {1873, 2053, 2311, 2477, 2617, 2903, 3167, 3373,
                                    3797, 3967, 4397, 4817, 5209, 5717, 6269, 6907};
constexpr float kDiffuserMs[8] = {4.771f, 3.595f, 12.73f, 9.307f, 4.453f, 3.307f, 11.87f, 8.629f};
constexpr float kDiffuserGains[4] = {0.75f, 0.75f, 0.625f, 0.625f};
constexpr float kEarlyGains[8] = {0.9f, -0.8f, 0.75f, -0.7f, 0.6f, -0.55f, 0.5f, -0.45f};
constexpr float kEarlyLeft[8] = {0.07f, 0.16f, 0.29f, 0.38f, 0.52f, 0.66f, 0.81f, 0.97f};
constexpr float kEarlyRight[8] = {0.1f, 0.2f, 0.25f, 0.43f, 0.57f, 0.71f, 0.86f, 0.93f};
constexpr float kInLeft[16] = {1, -1, 1, 1, -1, 1, -1, -1, 1, 1, -1, 1, -1, -1, 1, -1};
constexpr float kInRight[16] = {1, -1, 1, 1, 1, -1, -1, 1, -1, 1, 1, -1, 1, -1, -1, -1};
constexpr float kOutLeft[16] = {1, 1, -1, -1, 1, -1, 1, -1, -1, 1, 1, 1, -1, 1, -1, -1};
constexpr float kOutRight[16] = {-1, 1, 1, -1, -1, 1, 1, 1, -1, -1, 1, -1, 1, 1, -1, -1};

// Smooths toward a target and lands on it exactly once close, so a settled hall stops redesigning.
float approach(float now, float target, float weight) {
    now += weight * (target - now);
    return std::fabs(target - now) < 1e-5f ? target : now;
}

// In-place 16-point Walsh-Hadamard transform in natural order, written as the straightforward loops.
void hadamard16Loops(float* v) {
    for (int span = 1; span < 16; span <<= 1)
        for (int i = 0; i < 16; i += 2 * span)
            for (int j = i; j < i + span; ++j) {
                const float a = v[j], b = v[j + span];
                v[j] = a + b;
                v[j + span] = a - b;
            }
}

// One butterfly stage of the transform with a span fixed at compile time, so every stage unrolls
// (and the wide ones vectorise); the same additions in the same order as the loops above.
template <int kSpan>
void butterflies(float* v) {
    for (int i = 0; i < 16; i += 2 * kSpan)
        for (int j = i; j < i + kSpan; ++j) {
            const float a = v[j], b = v[j + kSpan];
            v[j] = a + b;
            v[j + kSpan] = a - b;
        }
}

void hadamard16(float* v) {
    butterflies<1>(v);
    butterflies<2>(v);
    butterflies<4>(v);
    butterflies<8>(v);
}

// Hermite reads of `count` lines at positions `length - 1`, as DelayLine::read does them one by
// one: positions and fractions for all lines first (a loop the compiler vectorises), then the
// four taps of each line, then the polynomials. The positions are at least 1, so truncation is
// the floor.
template <int kMax>
void readHermiteLines(const dsp::DelayLine* lines, const float* length, float* out, int count) {
    float t[kMax];
    std::int32_t index[kMax];
    for (int k = 0; k < count; ++k) {
        const float g = std::clamp(length[k] - 1.0f, 1.0f, lines[k].maxPosition());
        index[k] = std::int32_t(g);
        t[k] = g - float(index[k]);
    }
    float ym1[kMax], y0[kMax], y1[kMax], y2[kMax];
    for (int k = 0; k < count; ++k) {
        const dsp::DelayLine& l = lines[k];
        const auto i = std::uint32_t(index[k]);
        ym1[k] = l.at(i - 1);
        y0[k] = l.at(i);
        y1[k] = l.at(i + 1);
        y2[k] = l.at(i + 2);
        l.prefetch(i);
    }
    for (int k = 0; k < count; ++k) {
        const float f = t[k];
        out[k] = y0[k] + f * ((y1[k] - ym1[k]) * 0.5f + f * (ym1[k] - 2.5f * y0[k] + 2.0f * y1[k] - 0.5f * y2[k] +
                                                             f * (1.5f * (y0[k] - y1[k]) + (y2[k] - ym1[k]) * 0.5f)));
    }
}

// The early reflections' eight linear taps of one line at `length` × `spread`, as readLinear.
void readLinearTaps(const dsp::DelayLine& line, float length, const float* spread, float* out) {
    float t[8];
    std::int32_t index[8];
    const float top = line.maxPosition();
    for (int k = 0; k < 8; ++k) {
        const float g = std::clamp(length * spread[k], 0.0f, top);
        index[k] = std::int32_t(g);
        t[k] = g - float(index[k]);
    }
    float y0[8], y1[8];
    for (int k = 0; k < 8; ++k) {
        const auto i = std::uint32_t(index[k]);
        y0[k] = line.at(i);
        y1[k] = line.at(i + 1);
        line.prefetch(i);
    }
    for (int k = 0; k < 8; ++k) out[k] = y0[k] + t[k] * (y1[k] - y0[k]);
}

}  // namespace

HallParams hallParams(const HallValues& values) {
    HallParams p;
    p.size = values.size;
    p.decay = values.decay;
    p.damping = values.damping;
    p.predelay = values.predelay;
    p.mod = values.mod;
    p.diffusion = 0.75f;
    p.width = values.width;
    p.lowCutHz = values.lowCut;
    p.highCutHz = values.highCut;
    return p;
}

std::size_t HallCore::floatsNeeded(double sampleRate) {
    dsp::FloatArena counter;
    HallCore sizing(sampleRate, counter);
    return counter.used;
}

HallCore::HallCore(double sampleRate) : storage_(floatsNeeded(sampleRate)), rate_(dsp::coreRate(sampleRate)) {
    dsp::FloatArena arena = storage_.arena();
    build(arena);
}

HallCore::HallCore(double sampleRate, dsp::FloatArena& arena) : rate_(dsp::coreRate(sampleRate)) { build(arena); }

void HallCore::build(dsp::FloatArena& arena) {
    const auto frames = [this](double seconds) { return static_cast<std::size_t>(std::ceil(seconds * rate_)); };
    predelayL_.carve(arena, frames(0.25) + 24);
    predelayR_.carve(arena, frames(0.25) + 24);
    for (int i = 0; i < 8; ++i) diffuser_[i].carve(arena, frames(kDiffuserMs[i] / 1000.0) + 16);
    earlyL_.carve(arena, frames(1873.0 / 48000.0) + 16);
    earlyR_.carve(arena, frames(1873.0 / 48000.0) + 16);
    for (int k = 0; k < kLines; ++k) line_[k].carve(arena, frames(kLineLengths[k] / 48000.0 + 0.004) + 16);
    smoothCoef_ = dsp::onePole(0.02f, rate_, 16.0f);
    predelayCoef_ = dsp::onePole(0.04f, rate_);
    if (arena.base) clear();
}

void HallCore::clear() {
    predelayL_.clear();
    predelayR_.clear();
    for (auto& d : diffuser_) d.clear();
    earlyL_.clear();
    earlyR_.clear();
    for (auto& l : line_) l.clear();
    highPassL_.reset();
    lowPassL_.reset();
    highPassR_.reset();
    lowPassR_.reset();
    std::fill(std::begin(damp_), std::end(damp_), 0.0f);
    dsp::Xorshift seeder{0x2545f491u};
    for (int k = 0; k < kLines; ++k) {
        sinePhase_[k] = seeder.uniform();
        lineRate_[k] = 0.55f + 0.9f * seeder.uniform();
        randomPrev_[k] = seeder.bipolar();
        randomNext_[k] = seeder.bipolar();
        randomPhase_[k] = seeder.uniform();
    }
    lineRandom_.state = 0xa4e6c942u;
    tick_.restart();
    pristine_ = true;
}

void HallCore::setParams(const HallParams& p) {
    const float limit = 0.45f * rate_;
    target_.size = dsp::bounded(p.size, 0.0f, 1.0f);
    target_.decay = dsp::bounded(p.decay, 0.0f, 1.0f);
    target_.damping = dsp::bounded(p.damping, 0.0f, 1.0f);
    target_.predelay = dsp::bounded(p.predelay, 0.0f, 0.25f);
    target_.mod = dsp::bounded(p.mod, 0.0f, 1.0f);
    target_.diffusion = dsp::bounded(p.diffusion, 0.0f, 1.0f);
    target_.width = dsp::bounded(p.width, 0.0f, 1.0f);
    target_.lowCutHz = dsp::bounded(p.lowCutHz, 10.0f, limit);
    target_.highCutHz = dsp::bounded(p.highCutHz, 200.0f, limit);
    if (tick_.snapPending) update(true);
}

void HallCore::update(bool snap) {
    const float w = snap ? 1.0f : smoothCoef_;
    sizeNow_ = approach(sizeNow_, target_.size, w);
    decayNow_ = approach(decayNow_, target_.decay, w);
    dampingNow_ = approach(dampingNow_, target_.damping, w);
    modNow_ = approach(modNow_, target_.mod, w);
    diffusionNow_ = approach(diffusionNow_, target_.diffusion, w);
    widthNow_ = approach(widthNow_, target_.width, w);
    logLowCut_ = approach(logLowCut_, std::log(target_.lowCutHz), w);
    logHighCut_ = approach(logHighCut_, std::log(target_.highCutHz), w);
    if (snap) predelaySmooth_ = predelayNow_ = rate_ * target_.predelay;

    for (int j = 0; j < 4; ++j) diffGain_[j] = kDiffuserGains[j] * diffusionNow_;
    const float modShape = modNow_ * std::sqrt(modNow_);
    depth_ = rate_ * 0.0016f * modShape;
    modRate_ = 0.12f + 1.2f * modShape;

    const float now[6] = {sizeNow_, decayNow_, dampingNow_, logLowCut_, logHighCut_, depth_};
    if (snap || !std::equal(std::begin(now), std::end(now), designed_)) {
        std::copy(std::begin(now), std::end(now), designed_);
        const float lowHz = std::max(std::exp(logLowCut_), 5.0f);
        const float highHz = std::max(std::exp(logHighCut_), 5.0f);
        highPassL_.design(lowHz, rate_);
        highPassR_.design(lowHz, rate_);
        lowPassL_.design(highHz, rate_);
        lowPassR_.design(highHz, rate_);
        const float scale = 0.15f * std::pow(6.6666665f, sizeNow_);
        outGain_ = 0.75f * std::pow(scale, 0.25f);
        const float dampHz = std::min(16000.0f * std::pow(0.05f, dampingNow_), 0.45f * rate_);
        dampCoef_ = 1.0f - std::exp(-dsp::kTwoPi * dampHz / rate_);
        const float tLow = rate_ * 0.25f * std::pow(72.0f, decayNow_);
        const float tHigh = tLow * (0.6f - 0.35f * dampingNow_);
        // Small rooms stretch their later lines apart so the short network stays dense.
        const float stretch = std::pow(scale, -0.026666667f);
        const float ln001 = std::log(0.001f);
        float y = 1.0f;
        for (int k = 0; k < kLines; ++k) {
            base_[k] = y * scale * rate_ / 48000.0f * kLineLengths[k];
            y *= stretch;
            lowTarget_[k] = std::exp((depth_ + base_[k]) * ln001 / tLow);
            highTarget_[k] = std::exp((depth_ + base_[k]) * ln001 / tHigh);
        }
        earlyTarget_ = scale * rate_ / 48000.0f * 1592.05f;
        const float root = std::sqrt(scale);
        for (int i = 0; i < 8; ++i) diffTarget_[i] = std::max(2.0f, kDiffuserMs[i] * root * rate_ / 1000.0f);
    }

    float lengthTarget[kLines];
    for (int k = 0; k < kLines; ++k) {
        sinePhase_[k] = dsp::wrap01(sinePhase_[k] + 16.0f * modRate_ * lineRate_[k] / rate_);
        randomPhase_[k] += 16.0f * 0.7f * modRate_ * (2.1f - lineRate_[k]) / rate_;
        if (randomPhase_[k] >= 1.0f) {
            randomPhase_[k] -= std::floor(randomPhase_[k]);
            randomPrev_[k] = randomNext_[k];
            randomNext_[k] = lineRandom_.bipolar();
        }
        const float s = randomPhase_[k];
        const float r = randomPrev_[k] + (randomNext_[k] - randomPrev_[k]) * s * s * (3.0f - 2.0f * s);
        lengthTarget[k] = base_[k] + depth_ * (1.0f + 0.6f * dsp::psin(sinePhase_[k]) + 0.4f * r);
    }

    if (snap) {
        for (int k = 0; k < kLines; ++k) {
            length_[k] = lengthTarget[k];
            lowGain_[k] = lowTarget_[k];
            highGain_[k] = highTarget_[k];
            lengthStep_[k] = lowStep_[k] = highStep_[k] = 0;
        }
        earlyLength_ = earlyTarget_;
        earlyStep_ = 0;
        for (int i = 0; i < 8; ++i) {
            diffLength_[i] = diffTarget_[i];
            diffStep_[i] = 0;
        }
        tick_.snapped();
    } else {
        constexpr float kRamp = 1.0f / 16.0f;
        for (int k = 0; k < kLines; ++k) {
            lengthStep_[k] = (lengthTarget[k] - length_[k]) * kRamp;
            lowStep_[k] = (lowTarget_[k] - lowGain_[k]) * kRamp;
            highStep_[k] = (highTarget_[k] - highGain_[k]) * kRamp;
        }
        earlyStep_ = (earlyTarget_ - earlyLength_) * kRamp;
        for (int i = 0; i < 8; ++i) diffStep_[i] = (diffTarget_[i] - diffLength_[i]) * kRamp;
    }
}

// The per-frame glides of the chain without its audio: the predelay, the diffuser and early
// lengths, the line lengths and their gains, in the chain's own arithmetic.
void HallCore::glide() {
    predelaySmooth_ += predelayCoef_ * (rate_ * target_.predelay - predelaySmooth_);
    predelayNow_ += std::clamp(predelayCoef_ * (predelaySmooth_ - predelayNow_), -kPredelaySlew, kPredelaySlew);
    for (int j = 0; j < 8; ++j) diffLength_[j] += diffStep_[j];
    earlyLength_ += earlyStep_;
    for (int k = 0; k < kLines; ++k) {
        length_[k] += lengthStep_[k];
        lowGain_[k] += lowStep_[k];
        highGain_[k] += highStep_[k];
    }
}

void HallCore::frame(float inLeft, float inRight, float& outLeft, float& outRight) {
    inLeft = dsp::sample(inLeft);
    inRight = dsp::sample(inRight);
    tick_.frame([this] { update(true); }, [this] { update(false); });

    // Never fed since the last clear: every line, filter and damper holds +0 and would give zeros
    // back, so only the glides and the line modulation move on, as they would have in the chain.
    if (pristine_) {
        if (inLeft == 0 && inRight == 0) {
            glide();
            outLeft = outRight = 0;
            return;
        }
        pristine_ = false;
    }

    predelayL_.write(lowPassL_.lowPass(highPassL_.highPass(inLeft)));
    predelayR_.write(lowPassR_.lowPass(highPassR_.highPass(inRight)));
    predelaySmooth_ += predelayCoef_ * (rate_ * target_.predelay - predelaySmooth_);
    predelayNow_ += std::clamp(predelayCoef_ * (predelaySmooth_ - predelayNow_), -kPredelaySlew, kPredelaySlew);
    float a = predelayL_.read(predelayNow_);
    float b = predelayR_.read(predelayNow_);

    // The diffusers' reads do not depend on this frame's chain, so they come first and together;
    // only the all-pass recursion stays serial.
    float diffused[8];
    for (int j = 0; j < 8; ++j) diffLength_[j] += diffStep_[j];
    readHermiteLines<8>(diffuser_, diffLength_, diffused, 8);
    for (int j = 0; j < 4; ++j) {
        const float g = diffGain_[j];
        const float vl = a + g * diffused[j];
        diffuser_[j].write(vl);
        a = diffused[j] - g * vl;
        const float vr = b + g * diffused[j + 4];
        diffuser_[j + 4].write(vr);
        b = diffused[j + 4] - g * vr;
    }

    earlyL_.write(a);
    earlyR_.write(b);
    earlyLength_ += earlyStep_;
    float earlyLeftTaps[8], earlyRightTaps[8];
    readLinearTaps(earlyL_, earlyLength_, kEarlyLeft, earlyLeftTaps);
    readLinearTaps(earlyR_, earlyLength_, kEarlyRight, earlyRightTaps);
    float earlyLeft = 0, earlyRight = 0;
    for (int k = 0; k < 8; ++k) {
        earlyLeft += kEarlyGains[k] * earlyLeftTaps[k];
        earlyRight += kEarlyGains[k] * earlyRightTaps[k];
    }

    float x[kLines];
    for (int k = 0; k < kLines; ++k) length_[k] += lengthStep_[k];
    readHermiteLines<kLines>(line_, length_, x, kLines);
    float y[kLines], h[kLines];
    const float dampCoef = dampCoef_;
    for (int k = 0; k < kLines; ++k) {
        const float low = lowGain_[k] + lowStep_[k], high = highGain_[k] + highStep_[k];
        lowGain_[k] = low;
        highGain_[k] = high;
        const float d = dsp::flush(damp_[k] + dampCoef * (x[k] - damp_[k]));
        damp_[k] = d;
        y[k] = low * d + high * (x[k] - d);
        h[k] = y[k];
    }
    hadamard16(h);
    float feed[kLines];
    for (int i = 0; i < kLines; ++i)
        feed[i] = std::clamp(0.25f * h[i] + 0.25f * (a * kInLeft[i] + b * kInRight[i]), -10000.0f, 10000.0f);
    for (int i = 0; i < kLines; ++i) line_[i].write(feed[i]);

    float left = 0.22f * earlyLeft, right = 0.22f * earlyRight;
    for (int k = 0; k < kLines; ++k) {
        left += kOutLeft[k] * y[k];
        right += kOutRight[k] * y[k];
    }
    left *= outGain_;
    right *= outGain_;
    const float mid = (left + right) * 0.5f;
    const float side = widthNow_ * (left - right) * 0.5f;
    outLeft = mid + side;
    outRight = mid - side;
}

void HallCore::frameReference(float inLeft, float inRight, float& outLeft, float& outRight) {
    inLeft = dsp::sample(inLeft);
    inRight = dsp::sample(inRight);
    if (inLeft != 0 || inRight != 0) pristine_ = false;
    tick_.frame([this] { update(true); }, [this] { update(false); });

    predelayL_.write(lowPassL_.lowPass(highPassL_.highPass(inLeft)));
    predelayR_.write(lowPassR_.lowPass(highPassR_.highPass(inRight)));
    predelaySmooth_ += predelayCoef_ * (rate_ * target_.predelay - predelaySmooth_);
    predelayNow_ += std::clamp(predelayCoef_ * (predelaySmooth_ - predelayNow_), -kPredelaySlew, kPredelaySlew);
    float a = predelayL_.read(predelayNow_);
    float b = predelayR_.read(predelayNow_);

    for (int j = 0; j < 4; ++j) {
        const float g = diffGain_[j];
        diffLength_[j] += diffStep_[j];
        diffLength_[j + 4] += diffStep_[j + 4];
        const float dl = diffuser_[j].read(diffLength_[j] - 1.0f);
        const float vl = a + g * dl;
        diffuser_[j].write(vl);
        a = dl - g * vl;
        const float dr = diffuser_[j + 4].read(diffLength_[j + 4] - 1.0f);
        const float vr = b + g * dr;
        diffuser_[j + 4].write(vr);
        b = dr - g * vr;
    }

    earlyL_.write(a);
    earlyR_.write(b);
    earlyLength_ += earlyStep_;
    float earlyLeft = 0, earlyRight = 0;
    for (int k = 0; k < 8; ++k) {
        earlyLeft += kEarlyGains[k] * earlyL_.readLinear(earlyLength_ * kEarlyLeft[k]);
        earlyRight += kEarlyGains[k] * earlyR_.readLinear(earlyLength_ * kEarlyRight[k]);
    }

    float y[kLines];
    for (int k = 0; k < kLines; ++k) {
        length_[k] += lengthStep_[k];
        lowGain_[k] += lowStep_[k];
        highGain_[k] += highStep_[k];
        const float x = line_[k].read(length_[k] - 1.0f);
        damp_[k] = dsp::flush(damp_[k] + dampCoef_ * (x - damp_[k]));
        y[k] = lowGain_[k] * damp_[k] + highGain_[k] * (x - damp_[k]);
    }

    float h[kLines];
    std::copy(std::begin(y), std::end(y), h);
    hadamard16Loops(h);
    for (int i = 0; i < kLines; ++i)
        line_[i].write(std::clamp(0.25f * h[i] + 0.25f * (a * kInLeft[i] + b * kInRight[i]), -10000.0f, 10000.0f));

    float left = 0.22f * earlyLeft, right = 0.22f * earlyRight;
    for (int k = 0; k < kLines; ++k) {
        left += kOutLeft[k] * y[k];
        right += kOutRight[k] * y[k];
    }
    left *= outGain_;
    right *= outGain_;
    const float mid = (left + right) * 0.5f;
    const float side = widthNow_ * (left - right) * 0.5f;
    outLeft = mid + side;
    outRight = mid - side;
}

void HallCore::render(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      std::uint32_t frames) {
    for (std::uint32_t i = 0; i < frames; ++i) frame(inLeft[i], inRight[i], outLeft[i], outRight[i]);
}

void HallCore::process(const HallValues& values, const float* inLeft, const float* inRight, float* outLeft,
                       float* outRight, std::uint32_t frames) {
    setValues(values);
    render(inLeft, inRight, outLeft, outRight, frames);
}

}  // namespace kelvo
