// The send bus's SHIMMER and its pitch shifter.
#include "engine/shimmer_reverb.h"

#include <algorithm>
#include <cmath>

namespace kelvo {
namespace {

// Turns each stereo input frame into a mono feed, cuts its lows, optionally smears and swells it,
// and sends it into a recirculating tank whose loop holds a pitch shifter, so repeated passes move
// by further intervals. Settings travel in stages: setParams clamps them into target_,
// updateCoefficients derives goals on control ticks, and frame glides the working values toward
// them, while snap makes them jump. The delay lines are carved in build, from storage the core
// owns or an arena the caller passes.
constexpr float kIntervals[5] = {12, 7, 19, 24, -12};  // "+12", "+7", "+19", "+24", "-12"
constexpr float kBloomSeconds[3] = {0.113f, 0.167f, 0.229f};

}  // namespace

ShimmerParams shimmerParams(const ShimmerValues& values) {
    ShimmerParams p;
    p.decaySeconds = values.decay;
    p.pitch = kIntervals[std::min<int>(values.pitch, 4)];
    p.shimmer = values.shimmer;
    p.bloom = values.bloom;
    p.tone = values.tone;
    p.mod = values.mod;
    p.lowCutHz = values.lowCut;
    p.freeze = values.freeze;
    return p;
}

void PitchShifter::build(float rate, dsp::FloatArena& arena) {
    window_ = 0.06f * rate;
    line_.carve(arena, static_cast<std::size_t>(window_) + 24);
}

void PitchShifter::clear() {
    line_.clear();
    phase_ = 0;
}

// Each tap's delay sweeps window_ frames and wraps. At ratio 2 the delay shrinks by one frame per
// frame, so the tap covers two frames for each one written and the pitch rises an octave; at ratio
// 0.5 it grows by half a frame and the pitch drops an octave. The floor wraps the phase in both
// directions.
float PitchShifter::process(float v, float ratio) {
    line_.write(v);
    phase_ += (1.0f - ratio) / window_;
    phase_ -= std::floor(phase_);
    const float q = dsp::wrap01(phase_ + 0.5f);
    // sin² windows half a cycle apart sum to 1, hiding each tap's jump while the other plays.
    const float wa = dsp::psin(0.5f * phase_), wb = dsp::psin(0.5f * q);
    return wa * wa * line_.read(phase_ * window_ + 2.0f) + wb * wb * line_.read(q * window_ + 2.0f);
}

std::size_t ShimmerCore::floatsNeeded(double sampleRate) {
    dsp::FloatArena counter;
    // With no storage behind the arena, build only adds up the carved sizes, so the count follows
    // build by itself. The one-argument constructor can't serve here, since it calls this method.
    ShimmerCore sizing(sampleRate, counter);
    return counter.used;
}

ShimmerCore::ShimmerCore(double sampleRate) : storage_(floatsNeeded(sampleRate)), rate_(dsp::coreRate(sampleRate)) {
    dsp::FloatArena arena = storage_.arena();
    build(arena);
}

ShimmerCore::ShimmerCore(double sampleRate, dsp::FloatArena& arena) : rate_(dsp::coreRate(sampleRate)) { build(arena); }

void ShimmerCore::build(dsp::FloatArena& arena) {
    tank_.build(rate_, 1.6f, arena);
    shifter_.build(rate_, arena);
    for (int i = 0; i < 3; ++i) {
        bloomLength_[i] = kBloomSeconds[i] * rate_;
        bloomLine_[i].carve(arena, static_cast<std::size_t>(bloomLength_[i]) + 24);
    }
    paramCoef_ = dsp::onePole(0.02f, rate_);
    freezeCoef_ = dsp::onePole(0.05f, rate_);
    envelopeCoef_ = dsp::onePole(0.01f, rate_);
    // The sizing run has no memory under its lines, so it must not clear them.
    if (arena.base) clear();
}

void ShimmerCore::clear() {
    tank_.clear();
    shifter_.clear();
    for (auto& l : bloomLine_) l.clear();
    tone_.reset();
    lowCut_.reset();
    envelope_ = swell_ = 0;
    tick_.restart();
}

void ShimmerCore::setParams(const ShimmerParams& p) {
    target_.decaySeconds = dsp::bounded(p.decaySeconds, 0.5f, 60.0f);
    target_.pitch = dsp::bounded(p.pitch, -24.0f, 24.0f);
    target_.shimmer = dsp::bounded(p.shimmer, 0.0f, 1.0f);
    target_.bloom = dsp::bounded(p.bloom, 0.0f, 1.0f);
    target_.tone = dsp::bounded(p.tone, 0.0f, 1.0f);
    target_.mod = dsp::bounded(p.mod, 0.0f, 1.0f);
    target_.lowCutHz = dsp::bounded(p.lowCutHz, 10.0f, 0.45f * rate_);
    target_.freeze = dsp::bounded(p.freeze, 0.0f, 1.0f);
    if (tick_.snapPending) snap();
}

void ShimmerCore::updateCoefficients() {
    // The gain per pass that brings the tail down 60 dB in decaySeconds: a 0.5 s loop with a 10 s
    // decay would get 10^-0.15, about 0.71, and twenty such passes multiply to 0.001.
    decayGainTarget_ = std::pow(10.0f, -3.0f * tank_.loopSeconds() / target_.decaySeconds);
    dampTarget_ = 1.0f - std::exp(-dsp::kTwoPi * std::min(0.45f * rate_, 12000.0f) / rate_);
    modTarget_ = target_.mod;
    shimmerTarget_ = target_.shimmer;
    bloomTarget_ = target_.bloom;
    freezeTarget_ = target_.freeze;
    // Used without a glide: a new ratio changes how fast the taps sweep, not where they stand.
    ratio_ = std::exp2(target_.pitch / 12.0f);
    lowCut_.design(target_.lowCutHz, rate_);
    tone_.design(std::min(2000.0f * std::pow(6.0f, target_.tone), 0.45f * rate_), rate_);
}

void ShimmerCore::snap() {
    updateCoefficients();
    decayGain_ = decayGainTarget_;
    damp_ = dampTarget_;
    mod_ = modTarget_;
    shimmer_ = shimmerTarget_;
    bloom_ = bloomTarget_;
    freeze_ = freezeTarget_;
    tick_.snapped();
}

void ShimmerCore::frame(float inLeft, float inRight, float& outLeft, float& outRight) {
    inLeft = dsp::sample(inLeft);
    inRight = dsp::sample(inRight);
    tick_.frame([this] { snap(); }, [this] { updateCoefficients(); });

    decayGain_ += paramCoef_ * (decayGainTarget_ - decayGain_);
    damp_ += paramCoef_ * (dampTarget_ - damp_);
    mod_ += paramCoef_ * (modTarget_ - mod_);
    shimmer_ += paramCoef_ * (shimmerTarget_ - shimmer_);
    bloom_ += paramCoef_ * (bloomTarget_ - bloom_);
    freeze_ += freezeCoef_ * (freezeTarget_ - freeze_);
    // In float the smoother stalls about 7e-5 short of its target; a full freeze must shut the input.
    if (std::fabs(freezeTarget_ - freeze_) < 1e-4f) freeze_ = freezeTarget_;

    const float mono = (inLeft + inRight) * 0.5f;
    float u = lowCut_.highPass(mono);
    const bool blooming = bloom_ > 1e-4f;
    if (blooming) {
        // Three allpass stages in series spread the onset without favouring a frequency. The
        // feedback g stays between 0.45 and 0.85, below 1, so each stage dies away.
        const float g = 0.45f + 0.4f * bloom_;
        float x = u;
        for (int i = 0; i < 3; ++i) {
            const float t = bloomLine_[i].read(bloomLength_[i] - 1.0f);
            const float v = x + g * t;
            bloomLine_[i].write(v);
            x = t - g * v;
        }
        u += (x - u) * std::min(2.0f * bloom_, 1.0f);
    }

    envelope_ = dsp::flush(envelope_ + envelopeCoef_ * (std::fabs(mono) - envelope_));
    // The swell takes 4 × bloom² seconds to open, 1 s at bloom 0.5 and 4 s at 1, with a 2 ms floor
    // that also keeps the division finite. Once the envelope is down to 0.001, a full swell closes
    // in 0.5 s.
    if (envelope_ > 0.001f) swell_ = std::min(1.0f, swell_ + 1.0f / (rate_ * std::max(4.0f * bloom_ * bloom_, 0.002f)));
    else swell_ = std::max(0.0f, swell_ - 1.0f / (0.5f * rate_));

    // At full freeze the input shuts, the loop gain is 1 and the damping opens: the tail holds.
    const float input = u * (blooming ? swell_ : 1.0f) * (1.0f - freeze_);
    const float decay = decayGain_ + freeze_ * (1.0f - decayGain_);
    const float damping = damp_ + freeze_ * (1.0f - damp_);
    // Freezing also fades out the shifted share, since a tail held at loop gain 1 would otherwise
    // move by the interval again on each pass.
    const float amount = (1.0f - freeze_) * shimmer_;
    const float ratio = ratio_;
    auto shift = [this, amount, ratio](float m) {
        const float p = shifter_.process(m, ratio);  // runs always so its line stays current
        return amount >= 1e-4f ? m + amount * (tone_.lowPass(p) - m) : m;
    };
    tank_.frame(input, decay, 0.625f, damping, mod_, shift, outLeft, outRight);
}

void ShimmerCore::render(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         std::uint32_t frames) {
    for (std::uint32_t i = 0; i < frames; ++i) frame(inLeft[i], inRight[i], outLeft[i], outRight[i]);
}

void ShimmerCore::process(const ShimmerValues& values, const float* inLeft, const float* inRight, float* outLeft,
                          float* outRight, std::uint32_t frames) {
    setValues(values);
    render(inLeft, inRight, outLeft, outRight, frames);
}

}  // namespace kelvo
