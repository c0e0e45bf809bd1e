// The send bus's HALL.
#include "engine/hall_reverb.h"

#include "engine/line_runs.h"
#include "engine/target_region.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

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
// (and the wide ones vectorise); the same additions in the same order as the loops above. T is a
// float, or four frames of one line.
template <int kSpan, class T>
void butterflies(T* v) {
    for (int i = 0; i < 16; i += 2 * kSpan)
        for (int j = i; j < i + kSpan; ++j) {
            const T a = v[j], b = v[j + kSpan];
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

using dsp::Four;
using dsp::FourInts;
using namespace linerun;

// to[col][row] = from[row][col] over the given rows and columns, four by four.
template <class From, class To>
void transposeBlocks(const From& from, To& to, int rowFirst, int rowEnd, int colFirst, int colEnd) {
    for (int r = rowFirst; r < rowEnd; r += 4)
        for (int c = colFirst; c < colEnd; c += 4) {
            Four v[4] = {load4(&from[r][c]), load4(&from[r + 1][c]), load4(&from[r + 2][c]), load4(&from[r + 3][c])};
            transpose4(v[0], v[1], v[2], v[3]);
            for (int k = 0; k < 4; ++k) store4(&to[c + k][r], v[k]);
        }
}

using linerun::hermiteStretch;
using linerun::linearStretch;
using linerun::FourUints;
using linerun::FourAddresses;
using linerun::FourLongs;
using linerun::loadUints;

// Eight frames a vector, for the run in the three-operand encoding: built for the wide registers,
// so they are inlined only once the run's body is in code built for them too.
TARVEL_TARGET_BEGIN("avx2")
// Eight rows of eight to eight columns.
inline void transpose8(Eight* r) {
    Eight t[8], u[8];
    for (int j = 0; j < 4; ++j) {
        t[2 * j] = __builtin_shufflevector(r[2 * j], r[2 * j + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[2 * j + 1] = __builtin_shufflevector(r[2 * j], r[2 * j + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int j = 0; j < 2; ++j) {
        u[4 * j] = __builtin_shufflevector(t[4 * j], t[4 * j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[4 * j + 1] = __builtin_shufflevector(t[4 * j], t[4 * j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[4 * j + 2] = __builtin_shufflevector(t[4 * j + 1], t[4 * j + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[4 * j + 3] = __builtin_shufflevector(t[4 * j + 1], t[4 * j + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int j = 0; j < 4; ++j) {
        r[j] = __builtin_shufflevector(u[j], u[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[j + 4] = __builtin_shufflevector(u[j], u[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}
// transposeBlocks over whole eights of rows from the first, eight by eight; the rows past the
// last whole eight are left to it.
template <class From, class To>
inline void transposeEights(const From& from, To& to, int rowEnd, int colEnd) {
    for (int r = 0; r + 8 <= rowEnd; r += 8)
        for (int c = 0; c < colEnd; c += 8) {
            Eight v[8];
            for (int k = 0; k < 8; ++k) v[k] = load8(&from[r + k][c]);
            transpose8(v);
            for (int k = 0; k < 8; ++k) store8(&to[c + k][r], v[k]);
        }
}
TARVEL_TARGET_END

// The run's body, its helpers and both its encodings below call the wide forms from plain code:
// in the three-operand run they are all inlined, so no call passes a vector, and in the plain one
// they are never reached.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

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
    build(arena, true);  // the storage comes zeroed
}

HallCore::HallCore(double sampleRate, dsp::FloatArena& arena, bool silent) : rate_(dsp::coreRate(sampleRate)) {
    build(arena, silent);
}

void HallCore::build(dsp::FloatArena& arena, bool silent) {
    const auto frames = [this](double seconds) { return static_cast<std::size_t>(std::ceil(seconds * rate_)); };
    predelayL_.carve(arena, frames(0.25) + 24);
    predelayR_.carve(arena, frames(0.25) + 24);
    for (int i = 0; i < 8; ++i) diffuser_[i].carve(arena, frames(kDiffuserMs[i] / 1000.0) + 16);
    earlyL_.carve(arena, frames(1873.0 / 48000.0) + 16);
    earlyR_.carve(arena, frames(1873.0 / 48000.0) + 16);
    for (int k = 0; k < kLines; ++k) line_[k].carve(arena, frames(kLineLengths[k] / 48000.0 + 0.004) + 16);
    predelayTop_ = predelayL_.maxPosition();
    for (int i = 0; i < 8; ++i) diffTop_[i] = diffuser_[i].maxPosition();
    earlyTop_ = earlyL_.maxPosition();
    for (int k = 0; k < kLines; ++k) lineTop_[k] = line_[k].maxPosition();
    for (int k = 0; k < kLines; ++k) {
        lineData_[k] = line_[k].data;
        lineMask_[k] = line_[k].mask;
    }
    for (int i = 0; i < 8; ++i) diffMask_[i] = diffuser_[i].mask;
    smoothCoef_ = dsp::onePole(0.02f, rate_, 16.0f);
    predelayCoef_ = dsp::onePole(0.04f, rate_);
    if (arena.base && silent) restart();
    else if (arena.base) clear();
}

void HallCore::clear() {
    predelayL_.clear();
    predelayR_.clear();
    for (auto& d : diffuser_) d.clear();
    earlyL_.clear();
    earlyR_.clear();
    for (auto& l : line_) l.clear();
    std::fill(std::begin(lineWrite_), std::end(lineWrite_), 0u);
    std::fill(std::begin(diffWrite_), std::end(diffWrite_), 0u);
    restart();
}

void HallCore::lendWrites() {
    for (int k = 0; k < kLines; ++k) line_[k].writeIndex = lineWrite_[k];
    for (int j = 0; j < 8; ++j) diffuser_[j].writeIndex = diffWrite_[j];
}

void HallCore::takeWrites() {
    for (int k = 0; k < kLines; ++k) lineWrite_[k] = line_[k].writeIndex;
    for (int j = 0; j < 8; ++j) diffWrite_[j] = diffuser_[j].writeIndex;
}

void HallCore::restart() {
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

void HallCore::update(bool snap) { updateBody(snap, false); }

// The control step in the three-operand encoding, for the run that takes it: the same bits, its
// sines eight lines a vector.
void HallCore::updateEncoded(bool snap) { updateBody(snap, true); }

[[gnu::always_inline]] inline void HallCore::updateBody(bool snap, bool wide) {
    const float w = snap ? 1.0f : smoothCoef_;
    sizeNow_ = approach(sizeNow_, target_.size, w);
    decayNow_ = approach(decayNow_, target_.decay, w);
    dampingNow_ = approach(dampingNow_, target_.damping, w);
    modNow_ = approach(modNow_, target_.mod, w);
    diffusionNow_ = approach(diffusionNow_, target_.diffusion, w);
    widthNow_ = approach(widthNow_, target_.width, w);
    const auto log = [](float hz) { return std::log(hz); };
    logLowCut_ = approach(logLowCut_, lowCutLog_(target_.lowCutHz, log), w);
    logHighCut_ = approach(logHighCut_, highCutLog_(target_.highCutHz, log), w);
    if (snap) predelaySmooth_ = predelayNow_ = rate_ * target_.predelay;

    for (int j = 0; j < 4; ++j) diffGain_[j] = kDiffuserGains[j] * diffusionNow_;
    const float modShape = modNow_ * std::sqrt(modNow_);
    depth_ = rate_ * 0.0016f * modShape;
    modRate_ = 0.12f + 1.2f * modShape;

    // The cuts and the network redesign apart: a moving cut need not redo the lines' gains.
    if (snap || logLowCut_ != designed_[3] || logHighCut_ != designed_[4]) {
        designed_[3] = logLowCut_;
        designed_[4] = logHighCut_;
        ++cutDesigns_;
        const float lowHz = std::max(std::exp(logLowCut_), 5.0f);
        const float highHz = std::max(std::exp(logHighCut_), 5.0f);
        // Both sides share each design: the right takes the left's coefficients.
        highPassL_.design(lowHz, rate_);
        lowPassL_.design(highHz, rate_);
        const auto coefficients = [](dsp::Svf& to, const dsp::Svf& from) {
            to.k = from.k;
            to.a1 = from.a1;
            to.a2 = from.a2;
            to.a3 = from.a3;
        };
        coefficients(highPassR_, highPassL_);
        coefficients(lowPassR_, lowPassL_);
    }
    const float network[4] = {sizeNow_, decayNow_, dampingNow_, depth_};
    if (snap || network[0] != designed_[0] || network[1] != designed_[1] || network[2] != designed_[2] ||
        network[3] != designed_[5]) {
        designed_[0] = network[0];
        designed_[1] = network[1];
        designed_[2] = network[2];
        designed_[5] = network[3];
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

    // The sines four or eight lines at a time; the random walks take the generator in line order.
    float sines[kLines];
    const float sineStep = 16.0f * modRate_;
    if (wide) {
        for (int p = 0; p < kLines / 8; ++p) {
            const Eight phase =
                dsp::wide::wrap01x8(load8(&sinePhase_[8 * p]) + sineStep * load8(&lineRate_[8 * p]) / rate_);
            store8(&sinePhase_[8 * p], phase);
            store8(&sines[8 * p], dsp::wide::psin8(phase));
        }
    } else {
        for (int q = 0; q < kLines / 4; ++q) {
            const Four phase = dsp::wrap01x4(load4(&sinePhase_[4 * q]) + sineStep * load4(&lineRate_[4 * q]) / rate_);
            store4(&sinePhase_[4 * q], phase);
            store4(&sines[4 * q], dsp::psin4(phase));
        }
    }
    // The random walks' phases and their smoothstep four or eight lines at a time; only a phase that
    // wraps draws, in line order.
    const float randomStep = 16.0f * 0.7f * modRate_;
    if (wide) {
        for (int p = 0; p < kLines / 8; ++p)
            store8(&randomPhase_[8 * p],
                   load8(&randomPhase_[8 * p]) + splat8(randomStep) * (2.1f - load8(&lineRate_[8 * p])) / rate_);
    } else {
        for (int q = 0; q < kLines / 4; ++q)
            store4(&randomPhase_[4 * q],
                   load4(&randomPhase_[4 * q]) + splat(randomStep) * (2.1f - load4(&lineRate_[4 * q])) / rate_);
    }
    bool wrapped = false;
    for (int q = 0; q < kLines / 4; ++q)
        wrapped = wrapped || _mm_movemask_ps(__m128(load4(&randomPhase_[4 * q]) >= 1.0f)) != 0;
    for (int k = 0; k < kLines && wrapped; ++k)
        if (randomPhase_[k] >= 1.0f) {
            randomPhase_[k] -= std::floor(randomPhase_[k]);
            randomPrev_[k] = randomNext_[k];
            randomNext_[k] = lineRandom_.bipolar();
        }
    float lengthTarget[kLines];
    if (wide) {
        for (int p = 0; p < kLines / 8; ++p) {
            const Eight s = load8(&randomPhase_[8 * p]), previous = load8(&randomPrev_[8 * p]);
            const Eight r = previous + (load8(&randomNext_[8 * p]) - previous) * s * s * (3.0f - 2.0f * s);
            store8(&lengthTarget[8 * p],
                   load8(&base_[8 * p]) + depth_ * (1.0f + 0.6f * load8(&sines[8 * p]) + 0.4f * r));
        }
    } else {
        for (int q = 0; q < kLines / 4; ++q) {
            const Four s = load4(&randomPhase_[4 * q]), previous = load4(&randomPrev_[4 * q]);
            const Four r = previous + (load4(&randomNext_[4 * q]) - previous) * s * s * (3.0f - 2.0f * s);
            store4(&lengthTarget[4 * q],
                   load4(&base_[4 * q]) + depth_ * (1.0f + 0.6f * load4(&sines[4 * q]) + 0.4f * r));
        }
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
    lendWrites();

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
    takeWrites();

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
    lendWrites();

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
    takeWrites();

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

// The body of both encodings; made in line in each.
[[gnu::always_inline]] inline void HallCore::runFrames(const float* inLeft, const float* inRight, float* outLeft,
                                                       float* outRight, int n, bool wide) {
    // Every line is long out of cache by the next run (every core's lines pass in between): ask
    // now for the samples the run writes and reads, so they arrive while its control steps and
    // first stages run. Only a hint: the samples do not change.
    // The longest run's reach, whatever this run's length: three cache lines and no loop. In line
    // by force: a helper left out of line has no effect the compiler sees, and its calls go.
    // The cache lines run on from the first sample unwrapped: a reach past the ring's end (rare)
    // asks for memory past it, which a prefetch may, and misses the ring's first samples.
    const auto aheadAt = [](const float* from) __attribute__((always_inline)) {
        for (std::uint32_t f = 0; f < std::uint32_t(kMaxRun) + 4; f += 16) __builtin_prefetch(from + f);
    };
    const auto ahead = [&aheadAt](const dsp::DelayLine& line, std::uint32_t back) __attribute__((always_inline)) {
        aheadAt(line.data + ((line.writeIndex - back) & line.mask));
    };
    const auto behind = [](float top, float position) { return std::uint32_t(std::clamp(position, 1.0f, top)) + 3; };
    for (const dsp::DelayLine* line : {&predelayL_, &predelayR_, &earlyL_, &earlyR_}) ahead(*line, 0);  // the writes
    // The lines' write indices side by side, for their set-ups four lines a vector.
    alignas(16) std::uint32_t w[kLines];
    std::memcpy(w, lineWrite_, sizeof w);
    // Where each line's writes and reads start, behind(...) four lines a vector (only hints: a
    // NaN position asks for another sample than the scalar form would).
    {
        alignas(16) std::uint32_t writes[kLines], reads[kLines];
        for (int q = 0; q < kLines / 4; ++q) {
            const FourUints wq = loadUints(&w[4 * q]), mask = loadUints(&lineMask_[4 * q]);
            const Four at = between4(load4(&length_[4 * q]) - 1.0f, splat(1.0f), load4(&lineTop_[4 * q]));
            const FourUints back = (FourUints)__builtin_convertvector(at, FourInts) + 3u;
            const FourUints write = wq & mask, read = (wq - back) & mask;
            std::memcpy(writes + 4 * q, &write, sizeof write);
            std::memcpy(reads + 4 * q, &read, sizeof read);
        }
        for (int i = 0; i < kLines; ++i) {
            aheadAt(line_[i].data + writes[i]);
            aheadAt(line_[i].data + reads[i]);
        }
    }
    ahead(predelayL_, behind(predelayTop_, predelayNow_));
    ahead(predelayR_, behind(predelayTop_, predelayNow_));
    // The early taps' reads, four taps a vector.
    for (int side = 0; side < 2; ++side) {
        const dsp::DelayLine& line = side == 0 ? earlyL_ : earlyR_;
        const float* spread = side == 0 ? kEarlyLeft : kEarlyRight;
        alignas(16) std::uint32_t reads[8];
        for (int q = 0; q < 2; ++q) {
            const Four at = between4(splat(earlyLength_) * load4(spread + 4 * q), 1.0f, earlyTop_);
            const FourUints back = (FourUints)__builtin_convertvector(at, FourInts) + 3u;
            const FourUints read = (line.writeIndex - back) & line.mask;
            std::memcpy(reads + 4 * q, &read, sizeof read);
        }
        for (int t = 0; t < 8; ++t) aheadAt(line.data + reads[t]);
    }
    constexpr int kPad = kMaxRun + 4;  // room for a last group of four past the run
    // The control steps and glides of every frame, as frame() takes them, and the filtered inputs.
    alignas(16) float toPredelay[2][kPad], predelayAt[kPad], diffAt[8][kPad], diffGain[4][kPad], earlyAt[kPad];
    alignas(16) float diffByFrame[kPad][8], lengthByFrame[kPad][kLines];
    int marks[8], markCount = 0;  // each segment's first and last frame
    alignas(16) float lengthAt[kLines][kPad], low[kMaxRun][kLines], high[kMaxRun][kLines];
    alignas(16) float dampCoef[kPad], outGain[kPad], width[kPad];
    float dampFirst = 0;   // the damping at the run's first frame
    bool dampHeld = true;  // and it holds over the run
    ChainDesign filterDesigns[kMaxRun / 16 + 2];
    bool earlyHeld = true;  // the early length holds over the run at earlyFirst
    float earlyFirst = 0;
    bool predelayHeld = false;  // the predelay's glide rests at predelayNow_ over the run
    bool diffHeld = true;       // every diffuser's length holds over the run at diffFirst
    bool diffGainHeld = true;   // every diffuser's gain holds over the run at diffGainFirst
    alignas(16) float diffGainFirst[4];
    alignas(16) float diffFirst[8];
    bool gainsHeld = true;  // every line's gains hold over the run: low and high go unwritten
    alignas(16) float lowFirst[kLines]{}, highFirst[kLines]{};  // the gains at the run's first frame
    int filterCount = 0;
    std::uint32_t cutsSeen = 0;  // cutDesigns_ at the last design the run added
    // Between two control steps every step size holds, so each glide runs over the frames of a
    // segment with its state in registers.
    for (int k = 0; k < n;) {
        tick_.frame([this, wide] { wide ? updateEncoded(true) : update(true); },
                    [this, wide] { wide ? updateEncoded(false) : update(false); });
        const int end = std::min(n, k + 1 + int(tick_.counter));
        tick_.counter -= end - k - 1;  // the frames after a control step only count down

        // Only a control step that designed the cuts can move them: the other segments add none.
        if (k == 0 || cutDesigns_ != cutsSeen) {
            cutsSeen = cutDesigns_;
            addDesign(filterDesigns, filterCount, k, highPassL_, highPassR_, lowPassL_, lowPassR_);
        }

        // A predelay whose glide has come to rest (a frame of it changes nothing; the target
        // holds over the run) stays there for the run.
        const float predelayTarget = rate_ * target_.predelay;
        if (k == 0) {
            const float smoothBy = predelayCoef_ * (predelayTarget - predelaySmooth_);
            const float nowBy =
                std::clamp(predelayCoef_ * (predelaySmooth_ - predelayNow_), -kPredelaySlew, kPredelaySlew);
            predelayHeld = predelaySmooth_ + smoothBy == predelaySmooth_ && predelayNow_ + nowBy == predelayNow_;
        }
        if (!predelayHeld) {
            float smooth = predelaySmooth_, now = predelayNow_;
            for (int f = k; f < end; ++f) {
                smooth += predelayCoef_ * (predelayTarget - smooth);
                now += std::clamp(predelayCoef_ * (smooth - now), -kPredelaySlew, kPredelaySlew);
                predelayAt[f] = now;
            }
            predelaySmooth_ = smooth;
            predelayNow_ = now;
        }

        // The diffusers' lengths hold as the gains below do.
        if (k == 0)
            for (int q = 0; q < 2; ++q) store4(&diffFirst[4 * q], load4(&diffLength_[4 * q]));
        if (diffHeld) {
            for (int q = 0; q < 2; ++q) {
                const Four length = load4(&diffLength_[4 * q]);
                const auto held = (length + load4(&diffStep_[4 * q]) == length) & (length == load4(&diffFirst[4 * q]));
                diffHeld = diffHeld && _mm_movemask_ps(__m128(held)) == 0xf;
            }
            if (!diffHeld)
                for (int f = 0; f < k; ++f)
                    for (int q = 0; q < 2; ++q) store4(&diffByFrame[f][4 * q], load4(&diffLength_[4 * q]));
        }
        if (!diffHeld)
            for (int q = 0; q < 2; ++q) {
                Four length = load4(&diffLength_[4 * q]);
                const Four by = load4(&diffStep_[4 * q]);
                for (int f = k; f < end; ++f) store4(&diffByFrame[f][4 * q], length += by);
                store4(&diffLength_[4 * q], length);
            }
        // The values that hold over a segment, four frames a store: a store past the segment's
        // end is overwritten by the next segment or the padding below. The diffusers' gains
        // nearly always hold over the whole run: then they go unwritten and each all-pass takes
        // its stage's gain from the run's first frame.
        if (k == 0) store4(diffGainFirst, load4(diffGain_));
        if (diffGainHeld) {
            diffGainHeld = _mm_movemask_ps(__m128(load4(diffGain_) == load4(diffGainFirst))) == 0xf;
            if (!diffGainHeld)
                for (int j = 0; j < 4; ++j)
                    for (int f = 0; f < k; f += 4) store4(&diffGain[j][f], splat(diffGainFirst[j]));
        }
        if (!diffGainHeld)
            for (int j = 0; j < 4; ++j)
                for (int f = k; f < end; f += 4) store4(&diffGain[j][f], splat(diffGain_[j]));
        // The early length holds as the gains below do.
        if (k == 0) earlyFirst = earlyLength_;
        if (earlyHeld) {
            earlyHeld = earlyLength_ + earlyStep_ == earlyLength_ && earlyLength_ == earlyFirst;
            if (!earlyHeld)
                for (int f = 0; f < k; ++f) earlyAt[f] = earlyLength_;
        }
        if (!earlyHeld) {
            float length = earlyLength_;
            for (int f = k; f < end; ++f) earlyAt[f] = length += earlyStep_;
            earlyLength_ = length;
        }
        {
            // All sixteen lines a frame at a time: one loop over the frames, not four.
            // Eight lines a vector where the run is wide.
            if (wide) {
                Eight length[2], by[2];
                for (int p = 0; p < 2; ++p) {
                    length[p] = load8(&length_[8 * p]);
                    by[p] = load8(&lengthStep_[8 * p]);
                }
                const auto glides = [&](int from, int to) __attribute__((always_inline)) {
                    for (int f = from; f < to; ++f)
                        for (int p = 0; p < 2; ++p) store8(&lengthByFrame[f][8 * p], length[p] += by[p]);
                };
                if (end - k == 16) {
#pragma GCC unroll 16
                    for (int f = 0; f < 16; ++f) glides(k + f, k + f + 1);
                } else {
                    glides(k, end);
                }
                for (int p = 0; p < 2; ++p) store8(&length_[8 * p], length[p]);
            } else {
                Four length[4], by[4];
                for (int q = 0; q < 4; ++q) {
                    length[q] = load4(&length_[4 * q]);
                    by[q] = load4(&lengthStep_[4 * q]);
                }
                for (int f = k; f < end; ++f)
                    for (int q = 0; q < 4; ++q) store4(&lengthByFrame[f][4 * q], length[q] += by[q]);
                for (int q = 0; q < 4; ++q) store4(&length_[4 * q], length[q]);
            }
        }
        // A gain whose step no longer moves it holds over the segment (each frame adds the same
        // step to the same value); while every gain holds at its value from the run's first
        // frame, the frames take them from the state.
        if (k == 0) {
            for (int q = 0; q < 4; ++q) {
                store4(&lowFirst[4 * q], load4(&lowGain_[4 * q]));
                store4(&highFirst[4 * q], load4(&highGain_[4 * q]));
            }
        }
        if (gainsHeld) {
            for (int q = 0; q < 4; ++q) {
                const Four lowNow = load4(&lowGain_[4 * q]), highNow = load4(&highGain_[4 * q]);
                const auto held = (lowNow + load4(&lowStep_[4 * q]) == lowNow) &
                                  (highNow + load4(&highStep_[4 * q]) == highNow) &
                                  (lowNow == load4(&lowFirst[4 * q])) & (highNow == load4(&highFirst[4 * q]));
                gainsHeld = gainsHeld && _mm_movemask_ps(__m128(held)) == 0xf;
            }
            if (!gainsHeld)
                for (int f = 0; f < k; ++f)
                    for (int q = 0; q < 4; ++q) {
                        store4(&low[f][4 * q], load4(&lowGain_[4 * q]));
                        store4(&high[f][4 * q], load4(&highGain_[4 * q]));
                    }
        }
        // The low gains, then the high ones, all sixteen lines a frame at a time.
        if (!gainsHeld)
            for (int g = 0; g < 2; ++g) {
                float* gain = g == 0 ? lowGain_ : highGain_;
                const float* step = g == 0 ? lowStep_ : highStep_;
                float(&to)[kMaxRun][kLines] = g == 0 ? low : high;
                Four now[4], by[4];
                for (int q = 0; q < 4; ++q) {
                    now[q] = load4(&gain[4 * q]);
                    by[q] = load4(&step[4 * q]);
                }
                for (int f = k; f < end; ++f)
                    for (int q = 0; q < 4; ++q) store4(&to[f][4 * q], now[q] += by[q]);
                for (int q = 0; q < 4; ++q) store4(&gain[4 * q], now[q]);
            }
        if (k == 0) dampFirst = dampCoef_;
        dampHeld = dampHeld && dsp::sameBits(dampCoef_, dampFirst);
        for (int f = k; f < end; f += 4) {
            store4(&dampCoef[f], splat(dampCoef_));
            store4(&outGain[f], splat(outGain_));
            store4(&width[f], splat(widthNow_));
        }
        marks[markCount++] = k;
        marks[markCount++] = end - 1;
        k = end;
    }
    // The input filters, both sides' high- and low-passes in the lanes of one vector.
    {
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            store4(&toPredelay[0][k], sample4(load4(inLeft + k)));
            store4(&toPredelay[1][k], sample4(load4(inRight + k)));
        }
        // The tail from its own first frame, so a run whose length is known drops it whole.
        for (k = n / 4 * 4; k < n; ++k) {
            toPredelay[0][k] = dsp::sample(inLeft[k]);
            toPredelay[1][k] = dsp::sample(inRight[k]);
        }
        SvfChain filters;
        filters.take(highPassL_, highPassR_, lowPassL_, lowPassR_);
        float* const l = toPredelay[0];
        float* const r = toPredelay[1];
        if (wide) filters.run<true>(l, r, l, r, 0, n, filterDesigns, filterCount);
        else filters.run(l, r, l, r, 0, n, filterDesigns, filterCount);
        filters.give(highPassL_, highPassR_, lowPassL_, lowPassR_);
    }
    // The lines' ranges four lines a vector, and readFirstChunk's least over them.
    Four least[kLines / 4], most[kLines / 4];
    FourInts nearest = FourInts{} + n;
    for (int q = 0; q < kLines / 4; ++q) {
        rangesOf(
            marks, markCount, [&](int k) { return load4(&lengthByFrame[k][4 * q]) - 1.0f; }, least[q], most[q]);
        const Four nearestBack = between4(least[q], splat(1.0f), load4(&lineTop_[4 * q]));
        const FourInts back = __builtin_convertvector(nearestBack, FourInts);
        const FourInts nearer = back < nearest;
        nearest = (back & nearer) | (nearest & ~nearer);
    }
    const int m = std::min({nearest[0], nearest[1], nearest[2], nearest[3]});
    // A whole run that the lines take in one chunk reads no frame past it: their lengths need
    // no padding.
    const bool linePads = !(n == kMaxRun && m == n);
    // The last frame's values fill the lanes past the run, so every lane reads a real position.
    if (predelayHeld)
        for (int k = 0; k < kPad; k += 4) store4(&predelayAt[k], splat(predelayNow_));
    if (earlyHeld)
        for (int k = 0; k < kPad; k += 4) store4(&earlyAt[k], splat(earlyLength_));
    for (int k = n; k < kPad; ++k) {
        predelayAt[k] = predelayAt[n - 1];
        if (!diffHeld)
            for (int j = 0; j < 8; ++j) diffByFrame[k][j] = diffByFrame[n - 1][j];
        if (!diffGainHeld)
            for (int j = 0; j < 4; ++j) diffGain[j][k] = diffGain[j][n - 1];
        earlyAt[k] = earlyAt[n - 1];
        if (linePads)
            for (int i = 0; i < kLines; ++i) lengthByFrame[k][i] = lengthByFrame[n - 1][i];
        outGain[k] = outGain[n - 1];
        width[k] = width[n - 1];
    }
    // The lengths line by line, for reads four frames at a time.
    // Eight by eight where the run is wide, the last rows four by four.
    const int eights = wide ? kPad / 8 * 8 : 0;
    if (wide) transposeEights(lengthByFrame, lengthAt, kPad, kLines);
    transposeBlocks(lengthByFrame, lengthAt, eights, linePads ? kPad : n, 0, kLines);
    if (!diffHeld) {
        if (wide) transposeEights(diffByFrame, diffAt, kPad, 8);
        transposeBlocks(diffByFrame, diffAt, eights, kPad, 0, 8);
    }

    // Predelay: each frame writes, then reads.
    // The predelay's glide turns about, so its range is taken frame by frame.
    ReadSpan predelayRange{predelayAt[0], predelayAt[0]};
    for (int k = 1; k < n && !predelayHeld; ++k) {
        predelayRange.least = std::min(predelayRange.least, predelayAt[k]);
        predelayRange.most = std::max(predelayRange.most, predelayAt[k]);
    }
    // A predelay of none (every position at or below the first sample) reads at the first
    // sample, as the read clamps it: one steady stretch.
    if (predelayRange.most <= 1.0f) {
        predelayRange = {1.0f, 1.0f};
        for (int k = 0; k < kPad; k += 4) store4(&predelayAt[k], splat(1.0f));
    }
    alignas(16) float chain[2][5][kPad];  // each side before and after each diffuser
    for (int side = 0; side < 2; ++side) {
        dsp::DelayLine& line = side == 0 ? predelayL_ : predelayR_;
        const ReadSpan range = predelayRange;
        const int m = writeFirstChunk(line, predelayTop_, range, 1.0f, 3, n);
        const std::uint32_t w = line.writeIndex;
        for (int c = 0; c < n; c += m) {
            const int end = std::min(n, c + m);
            writeRun(wide, line, w, toPredelay[side], c, end);
            readRun<true>(
                wide, line, predelayTop_, w + 1, c, end, range, [&](int k, auto& at) { at = loadAs(&at, &predelayAt[k]); },
                [&](int k, const auto& taps) { storeAs(&chain[side][0][k], taps); });
        }
        line.writeIndex = (w + std::uint32_t(n)) & line.mask;
    }

    // Diffusers: each frame reads, then writes; the all-pass of a stage runs four frames at once.
    Four diffLeast[2], diffMost[2];
    if (diffHeld) {
        for (int q = 0; q < 2; ++q) diffLeast[q] = diffMost[q] = load4(&diffLength_[4 * q]) - 1.0f;
    } else {
        for (int q = 0; q < 2; ++q)
            rangesOf(
                marks, markCount, [&](int k) { return load4(&diffByFrame[k][4 * q]) - 1.0f; }, diffLeast[q],
                diffMost[q]);
    }
    // Nearly always every diffuser reads far enough back to take the run in one chunk: then
    // which of them read one steady stretch, and where, and where each one's writes start and
    // whether they run on unwrapped, four diffusers a vector.
    alignas(16) std::uint32_t diffW[8];
    std::memcpy(diffW, diffWrite_, sizeof diffW);
    alignas(16) std::int32_t diffChunk[8];  // readFirstChunk's frames per chunk
    alignas(16) float diffWhole[8];
    alignas(16) std::uint32_t diffOffset[8], diffWrite[8];
    unsigned diffSteady = 0, diffUnwrapped = 0, diffInRange = 0;
    bool diffOneChunk = true;
    for (int q = 0; q < 2; ++q) {
        const FourUints w = loadUints(&diffW[4 * q]), mask = loadUints(&diffMask_[4 * q]);
        const Four top = load4(&diffTop_[4 * q]);
        const FourInts chunk = __builtin_convertvector(between4(diffLeast[q], splat(1.0f), top), FourInts);
        std::memcpy(diffChunk + 4 * q, &chunk, sizeof chunk);
        diffOneChunk = diffOneChunk && _mm_movemask_ps(__m128(chunk < n)) == 0;
        int inRange = 0;
        diffSteady |= unsigned(steadyStretchesOf<true>(top, w, mask, 0, n, diffLeast[q], diffMost[q],
                                                       diffWhole + 4 * q, diffOffset + 4 * q, &inRange))
                      << (4 * q);
        diffInRange |= unsigned(inRange) << (4 * q);
        const FourUints at = w & mask;
        std::memcpy(diffWrite + 4 * q, &at, sizeof at);
        // at + n stays far under 2^31, so it compares as a signed number.
        const FourInts fits = (FourInts)(at + std::uint32_t(n)) <= (FourInts)mask + 1;
        diffUnwrapped |= unsigned(_mm_movemask_ps(__m128(fits))) << (4 * q);
    }
    // Diffuser j's run; its one-chunk form where `whole` is std::true_type.
    const auto diffuse = [&](int j, auto whole) __attribute__((always_inline)) {
        dsp::DelayLine& line = diffuser_[j];
        const int side = j / 4, stage = j % 4;
        const ReadSpan range{diffLeast[j / 4][j % 4], diffMost[j / 4][j % 4]};
        const std::uint32_t w = diffW[j];
        const float* in = chain[side][stage];
        float* out = chain[side][stage + 1];
        alignas(16) float v[kPad];
        const auto allPass = [&](int k, const auto& d) {
            const auto g = diffGainHeld ? splatAs(&d, diffGainFirst[stage]) : loadAs(&d, &diffGain[stage][k]);
            const auto vl = loadAs(&d, &in[k]) + g * d;
            storeAs(&v[k], vl);
            storeAs(&out[k], d - g * vl);
        };
        // A held length reads at one position the whole run, so its fraction is taken once.
        const float held = range.least;
        const auto heldAt = [held](int, auto& to) { to = splatAs(&to, held); };
        const auto movingAt = [&](int k, auto& at) { at = loadAs(&at, &diffAt[j][k]) - 1.0f; };
        if constexpr (decltype(whole)::value) {
            if (diffInRange >> j & 1) {
                // A steady stretch that wraps round the line's end reads from a copy of it.
                alignas(16) float copied[kMaxRun + 8];
                const float* base = line.data + diffOffset[j];
                if (!(diffSteady >> j & 1)) {
                    linerun::copyRound(line.data, line.mask, diffOffset[j], 4 * ((n + 3) / 4) + 3, copied);
                    base = copied;
                }
                if (diffHeld) stretchRun<true>(base, diffWhole[j], 0, n, heldAt, allPass);
                else stretchRun<true>(base, diffWhole[j], 0, n, movingAt, allPass);
            } else {
                // As readFrames past its steady stretch, known not to be one.
                const auto frames = [&](auto&& position) __attribute__((always_inline)) {
                    for (int k = 0; k < n; k += 4) {
                        Four at;
                        position(k, at);
                        allPass(k, linerun::hermite4(line, diffTop_[j], w + std::uint32_t(k), at));
                    }
                };
                if (diffHeld) frames(heldAt);
                else frames(movingAt);
            }
            if (diffUnwrapped >> j & 1) writeStretch(line.data + diffWrite[j], v, 0, n);
            else writeFrames(line, w, v, 0, n);
        } else {
            const int m = std::min(diffChunk[j], n);
            for (int c = 0; c < n; c += m) {
                const int end = std::min(n, c + m);
                if (diffHeld) readRun<true>(wide, line, diffTop_[j], w, c, end, range, heldAt, allPass);
                else readRun<true>(wide, line, diffTop_[j], w, c, end, range, movingAt, allPass);
                writeRun(wide, line, w, v, c, end);
            }
        }
    };
    // The one-chunk form unrolled, so each diffuser's lanes, bits and buffers are known.
    if (wide && diffOneChunk) {
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j) diffuse(j, std::true_type{});
    } else {
        for (int j = 0; j < 8; ++j) diffuse(j, std::false_type{});
    }
    for (int q = 0; q < 2; ++q) {
        const FourUints next = (loadUints(&diffW[4 * q]) + std::uint32_t(n)) & loadUints(&diffMask_[4 * q]);
        std::memcpy(&diffWrite_[4 * q], &next, sizeof next);
    }
    const float* a = chain[0][4];
    const float* b = chain[1][4];

    // Early reflections: each frame writes, then reads its eight taps (all nearer than the length).
    alignas(16) float early[2][kPad];
    for (int side = 0; side < 2; ++side) {
        dsp::DelayLine& line = side == 0 ? earlyL_ : earlyR_;
        const float* spread = side == 0 ? kEarlyLeft : kEarlyRight;
        const float* in = side == 0 ? a : b;
        const int m = writeFirstChunk(line, earlyTop_,
                                      earlyHeld ? ReadSpan{earlyLength_, earlyLength_}
                                                : rangeAt(marks, markCount, [&](int k) { return earlyAt[k]; }),
                                      0.0f, 2, n);
        // The taps' ranges four taps a vector.
        Four least[2], most[2];
        if (earlyHeld) {
            for (int q = 0; q < 2; ++q) least[q] = most[q] = splat(earlyLength_) * load4(spread + 4 * q);
        } else {
            for (int q = 0; q < 2; ++q)
                rangesOf(
                    marks, markCount, [&](int k) { return splat(earlyAt[k]) * load4(spread + 4 * q); }, least[q],
                    most[q]);
        }
        const std::uint32_t w = line.writeIndex;
        for (int c = 0; c < n; c += m) {
            const int end = std::min(n, c + m);
            writeRun(wide, line, w, in, c, end);
            // Nearly always every tap reads one steady stretch: then the eight taps of four frames
            // go in one pass, their sum in a register. The sum starts from +0, as the frame's does.
            alignas(16) float whole[8];
            std::uint32_t offset[8];
            const bool steady =
                (steadyStretches<false>(line, earlyTop_, w + 1, c, end, least[0], most[0], whole, offset) &
                 steadyStretches<false>(line, earlyTop_, w + 1, c, end, least[1], most[1], whole + 4, offset + 4)) == 0xf;
            const float* base[8];
            for (int t = 0; t < 8; ++t) base[t] = line.data + offset[t];
            if (steady && earlyHeld) {
                // A held length reads each tap at one fraction the whole run.
                alignas(16) float fraction[8];
                for (int q = 0; q < 2; ++q) store4(fraction + 4 * q, least[q] - load4(whole + 4 * q));
                groups(wide, c, end, [&](int k, auto lanes) {
                    auto sum = splatAs(lanes, 0.0f);
                    for (int t = 0; t < 8; ++t)
                        sum = sum + kEarlyGains[t] * linearStretch(base[t] + (k - c), splatAs(lanes, fraction[t]));
                    storeAs(&early[side][k], sum);
                });
                continue;
            }
            if (steady) {
                groups(wide, c, end, [&](int k, auto lanes) {
                    const auto at = loadAs(lanes, &earlyAt[k]);
                    auto sum = splatAs(lanes, 0.0f);
                    for (int t = 0; t < 8; ++t)
                        sum = sum + kEarlyGains[t] * linearStretch(base[t] + (k - c), at * spread[t] - whole[t]);
                    storeAs(&early[side][k], sum);
                });
                continue;
            }
            for (int t = 0; t < 8; ++t)
                readFrames<false>(
                    line, earlyTop_, w + 1, c, end, ReadSpan{least[t / 4][t % 4], most[t / 4][t % 4]},
                    [&](int k) { return load4(&earlyAt[k]) * spread[t]; },
                    [&](int k, Four taps) {
                        const Four before = t == 0 ? splat(0.0f) : load4(&early[side][k]);
                        store4(&early[side][k], before + kEarlyGains[t] * taps);
                    });
        }
        line.writeIndex = (w + std::uint32_t(n)) & line.mask;
    }

    // The network. Each output is the early sum and the lines' in line order, then the gain and width.
    // Either width: `lines` of four frames or of eight (always a whole group).
    const auto output = [&](int k, int end, const auto* lines) {
        const auto* lanes = lines;
        auto left = 0.22f * loadAs(lanes, &early[0][k]), right = 0.22f * loadAs(lanes, &early[1][k]);
        for (int i = 0; i < kLines; ++i) {
            left += kOutLeft[i] * lines[i];
            right += kOutRight[i] * lines[i];
        }
        const auto gain = loadAs(lanes, &outGain[k]);
        left *= gain;
        right *= gain;
        const auto mid = (left + right) * 0.5f;
        const auto side = loadAs(lanes, &width[k]) * (left - right) * 0.5f;
        const auto l = mid + side, r = mid - side;
        if (k + int(sizeof *lanes / sizeof(float)) <= end) {
            storeAs(outLeft + k, l);
            storeAs(outRight + k, r);
            return;
        }
        for (int f = 0; k + f < end; ++f) {
            outLeft[k + f] = l[f];
            outRight[k + f] = r[f];
        }
    };
    // The feeds of four or eight frames from their lines' outputs, each line a vector of frames.
    const auto feeds = [&](int k, auto* h) {
        butterflies<1>(h);
        butterflies<2>(h);
        butterflies<4>(h);
        butterflies<8>(h);
        const auto a4 = loadAs(h, &a[k]), b4 = loadAs(h, &b[k]);
        for (int i = 0; i < kLines; ++i)
            h[i] = clamped(0.25f * h[i] + 0.25f * (a4 * kInLeft[i] + b4 * kInRight[i]), -10000.0f, 10000.0f);
    };
    Four damp[4];
    for (int q = 0; q < 4; ++q) damp[q] = load4(&damp_[4 * q]);
    // A chunk at a time, every read of a chunk behind its own writes (nearly always one chunk):
    // all its reads first, then four frames at a time go through the dampers, the transform and
    // the outputs to the writes with the lines in registers.
    // Held gains are read from the state for every frame.
    const float* lowAt = gainsHeld ? lowGain_ : &low[0][0];
    const float* highAt = gainsHeld ? highGain_ : &high[0][0];
    const int gainStride = gainsHeld ? 0 : kLines;
    alignas(16) float byLine[kLines][kPad];  // the reads; the feeds of lines whose writes wrap
    const auto chunk = [&](int c, int end) __attribute__((always_inline)) {
        const int whole = c + (end - c) / 4 * 4;
        // Which lines read one steady stretch, and where, four lines a vector; and where each
        // line's writes of the chunk start, and whether they run on unwrapped.
        alignas(16) float fi[kLines];
        alignas(16) std::uint32_t offset[kLines], first[kLines];
        unsigned steady = 0, unwrapped = 0;
        for (int q = 0; q < kLines / 4; ++q) {
            const FourUints wq = loadUints(&w[4 * q]), mask = loadUints(&lineMask_[4 * q]);
            steady |= unsigned(steadyStretchesOf<true>(load4(&lineTop_[4 * q]), wq, mask, c, end, least[q], most[q],
                                                       fi + 4 * q, offset + 4 * q))
                      << (4 * q);
            const FourUints at = (wq + std::uint32_t(c)) & mask;
            std::memcpy(first + 4 * q, &at, sizeof at);
            // at + (end - c) stays far under 2^31, so it compares as a signed number.
            const FourInts fits = (FourInts)(at + std::uint32_t(end - c)) <= (FourInts)mask + 1;
            unwrapped |= unsigned(_mm_movemask_ps(__m128(fits))) << (4 * q);
        }
        // The steady lines first, then the others.
        for (unsigned left = steady; left != 0; left &= left - 1) {
            const int i = std::countr_zero(left);
            const float* base = line_[i].data + offset[i];
            const auto position = [&](int k, auto& at) { at = loadAs(&at, &lengthAt[i][k]) - 1.0f; };
            const auto emit = [&](int k, const auto& taps) { storeAs(&byLine[i][k], taps); };
            if (wide) {
                stretchRun<true>(base, fi[i], c, end, position, emit);
            } else {
                for (int k = c; k < end; k += 4, base += 4) {
                    Four at;
                    position(k, at);
                    emit(k, hermiteStretch(base, at - fi[i]));
                }
            }
        }
        for (unsigned left = ~steady & 0xffffu; left != 0; left &= left - 1) {
            const int i = std::countr_zero(left);
            readRun<true>(
                wide, line_[i], lineTop_[i], w[i], c, end, ReadSpan{least[i / 4][i % 4], most[i / 4][i % 4]},
                [&](int k, auto& at) { at = loadAs(&at, &lengthAt[i][k]) - 1.0f; },
                [&](int k, const auto& taps) { storeAs(&byLine[i][k], taps); });
        }
        // Where each line's feeds from frame c go, four lines a vector.
        float* to[kLines];
        for (int q = 0; q < kLines / 4; ++q) {
            FourAddresses data;
            std::memcpy(&data, lineData_ + 4 * q, sizeof data);
            const FourAddresses at = data + (__builtin_convertvector(loadUints(first + 4 * q), FourAddresses) << 2);
            const FourAddresses own = reinterpret_cast<std::uintptr_t>(&byLine[4 * q][c]) +
                                      FourAddresses{0, 1, 2, 3} * (kPad * sizeof(float));
            const FourAddresses pick = (FourAddresses)((FourLongs{1, 2, 4, 8} & (unwrapped >> (4 * q))) != 0);
            const FourAddresses into = (at & pick) | (own & ~pick);
            std::memcpy(to + 4 * q, &into, sizeof into);
        }
        int k = c;
        if (wide) {
            // Whole groups of eight frames as the groups of four below, lane by lane: the sixteen
            // lines' dampers as two vectors of eight.
            Eight damp8[2] = {joined(damp[0], damp[1]), joined(damp[2], damp[3])};
            // Where the gains and the damping hold over the run, each is one value for all the
            // frames, kept out of the loop.
            const auto eights = [&](auto held) __attribute__((always_inline)) {
                for (; k + 8 <= end; k += 8) {
                    Eight h[kLines];
                    // Each half of the lines through its dampers on its own, so fewer vectors are live.
                    for (int p = 0; p < 2; ++p) {
                        Eight* half = h + 8 * p;
                        for (int i = 0; i < 8; ++i) half[i] = load8(&byLine[8 * p + i][k]);
                        transpose8(half);
                        for (int f = 0; f < 8; ++f) {
                            const Eight x = half[f];
                            const float coef = held ? dampFirst : dampCoef[k + f];
                            const Eight d = flush8(damp8[p] + coef * (x - damp8[p]));
                            damp8[p] = d;
                            const int row = held ? 0 : (k + f) * gainStride;
                            half[f] = load8(lowAt + row + 8 * p) * d + load8(highAt + row + 8 * p) * (x - d);
                        }
                        transpose8(half);
                    }
                    output(k, end, h);
                    feeds(k, h);
                    for (int i = 0; i < kLines; ++i) store8(to[i] + (k - c), flush8(h[i]));
                }
            };
            if (gainsHeld && dampHeld) eights(std::true_type{});
            else eights(std::false_type{});
            for (int p = 0; p < 2; ++p) {
                damp[2 * p] = lowHalf(damp8[p]);
                damp[2 * p + 1] = highHalf(damp8[p]);
            }
        }
        for (; k < end; k += 4) {
            Four h[kLines];
            for (int i = 0; i < kLines; ++i) h[i] = load4(&byLine[i][k]);
            // The dampers from frame to frame, the sixteen lines side by side; the frames past
            // the chunk stay 0. A whole group of four takes no frame checks.
            for (int q = 0; q < 4; ++q) transpose4(h[4 * q], h[4 * q + 1], h[4 * q + 2], h[4 * q + 3]);
            const auto damper = [&](int f) __attribute__((always_inline)) {
                const float coef = dampCoef[k + f];
                for (int q = 0; q < 4; ++q) {
                    const Four xq = h[4 * q + f];
                    const Four d = flush4(damp[q] + coef * (xq - damp[q]));
                    damp[q] = d;
                    h[4 * q + f] = load4(lowAt + (k + f) * gainStride + 4 * q) * d +
                                   load4(highAt + (k + f) * gainStride + 4 * q) * (xq - d);
                }
            };
            if (k + 4 <= end) {
                for (int f = 0; f < 4; ++f) damper(f);
            } else {
                for (int f = 0; f < 4; ++f) {
                    if (k + f >= end) {
                        for (int q = 0; q < 4; ++q) h[4 * q + f] = splat(0.0f);
                        continue;
                    }
                    damper(f);
                }
            }
            for (int q = 0; q < 4; ++q) transpose4(h[4 * q], h[4 * q + 1], h[4 * q + 2], h[4 * q + 3]);
            output(k, end, h);
            feeds(k, h);
            if (k < whole) {
                for (int i = 0; i < kLines; ++i) store4(to[i] + (k - c), flush4(h[i]));
            } else {
                for (int i = 0; i < kLines; ++i)
                    for (int f = 0; k + f < end; ++f)
                        line_[i].data[(w[i] + std::uint32_t(k + f)) & line_[i].mask] = dsp::flush(h[i][f]);
            }
        }
        for (unsigned copied = ~unwrapped & 0xffffu; copied != 0; copied &= copied - 1) {
            const int i = std::countr_zero(copied);
            writeFrames(line_[i], w[i], byLine[i], c, whole);
        }
    };
    if (m == n) {
        chunk(0, n);
    } else {
        for (int c = 0; c < n; c += m) chunk(c, std::min(n, c + m));
    }
    for (int q = 0; q < 4; ++q) store4(&damp_[4 * q], damp[q]);
    for (int q = 0; q < kLines / 4; ++q) {
        const FourUints next = (loadUints(&w[4 * q]) + std::uint32_t(n)) & loadUints(&lineMask_[4 * q]);
        std::memcpy(&lineWrite_[4 * q], &next, sizeof next);
    }
}

void HallCore::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) {
    run(inLeft, inRight, outLeft, outRight, n, dsp::kAvx2);
}

void HallCore::run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n, bool encoded) {
    // A hall that has heard nothing yet takes its shortcut frame by frame.
    if (pristine_ || n <= 0 || n > kMaxRun) {
        for (int k = 0; k < n; ++k) frame(inLeft[k], inRight[k], outLeft[k], outRight[k]);
        return;
    }
    if (encoded) {
        runEncoded(inLeft, inRight, outLeft, outRight, n);
    } else {
        runPlain(inLeft, inRight, outLeft, outRight, n);
    }
}

void HallCore::runPlain(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) {
    runFrames(inLeft, inRight, outLeft, outRight, n, false);
}

// The same operations in the three-operand encoding (no fused multiply-adds: the target adds
// none), so the same bits with fewer register copies and loads folded into the arithmetic.
void HallCore::runEncoded(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) {
    // Nearly every run is a whole one: its own copy, with the frame count known, unrolls its loops.
    if (n == kMaxRun) runFrames(inLeft, inRight, outLeft, outRight, kMaxRun, true);
    else runFrames(inLeft, inRight, outLeft, outRight, n, true);
}
#pragma GCC diagnostic pop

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
