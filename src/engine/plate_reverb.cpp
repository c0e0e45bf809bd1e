// The send bus's PLATE.
#include "engine/plate_reverb.h"

#include <algorithm>
#include <cmath>

namespace kelvo {

// The values pass through as they are; limits are applied later, in setParams.
PlateParams plateParams(const PlateValues& values) {
    PlateParams p;
    p.decaySeconds = values.decay;
    p.predelay = values.predelay;
    p.diffusion = values.diffusion;
    p.damping = values.damping;
    p.mod = values.mod;
    p.width = values.width;
    p.lowCutHz = values.lowCut;
    p.gateSeconds = values.gate;
    return p;
}

// Runs build on an arena without memory, so carving only adds up the need. Sizing and real carving
// share one path and cannot disagree.
std::size_t PlateCore::floatsNeeded(double sampleRate) {
    dsp::FloatArena counter;
    PlateCore sizing(sampleRate, counter);
    return counter.used;
}

PlateCore::PlateCore(double sampleRate) : storage_(floatsNeeded(sampleRate)), rate_(dsp::coreRate(sampleRate)) {
    dsp::FloatArena arena = storage_.arena();
    build(arena);
}

// Here the memory belongs to the caller's arena and has to outlive the core.
PlateCore::PlateCore(double sampleRate, dsp::FloatArena& arena) : rate_(dsp::coreRate(sampleRate)) { build(arena); }

void PlateCore::build(dsp::FloatArena& arena) {
    tank_.build(rate_, 1.0f, arena);
    // A quarter of a second is the longest predelay setParams lets through; at 48000 Hz this asks
    // for 12000 + 24 frames.
    predelay_.carve(arena, static_cast<std::size_t>(std::ceil(0.25 * rate_)) + 24);
    predelayCoef_ = dsp::onePole(0.04f, rate_);
    paramCoef_ = dsp::onePole(0.02f, rate_);
    attackCoef_ = dsp::onePole(0.001f, rate_);
    gateRelease_ = 1.0f / (0.15f * rate_);
    releaseCoef_ = dsp::onePole(0.02f, rate_);
    // The counting pass has no buffers to zero.
    if (arena.base) clear();
}

void PlateCore::clear() {
    tank_.clear();
    predelay_.clear();
    lowCut_.reset();
    predelaySmooth_ = predelayNow_ = 0;
    envelope_ = gateGain_ = gateOn_ = 0;
    holdCounter_ = 0;
    tick_.restart();
}

void PlateCore::setParams(const PlateParams& p) {
    // The floor of 0.1 s also keeps updateCoefficients from dividing by zero.
    target_.decaySeconds = dsp::bounded(p.decaySeconds, 0.1f, 30.0f);
    target_.predelay = dsp::bounded(p.predelay, 0.0f, 0.25f);
    target_.diffusion = dsp::bounded(p.diffusion, 0.1f, 0.85f);
    target_.damping = dsp::bounded(p.damping, 0.0f, 1.0f);
    target_.mod = dsp::bounded(p.mod, 0.0f, 1.0f);
    target_.width = dsp::bounded(p.width, 0.0f, 1.0f);
    target_.lowCutHz = dsp::bounded(p.lowCutHz, 10.0f, 0.45f * rate_);
    target_.gateSeconds = dsp::bounded(p.gateSeconds, 0.0f, 0.6f);
    if (tick_.snapPending) snap();
}

// Sets targets that frame glides towards, except the low cut and the hold, which change at once.
// With a loop of 0.1 s and a decay of 2 s the gain is 10^-0.15, about 0.71 a pass, and twenty
// passes give 0.001.
void PlateCore::updateCoefficients() {
    // The tail falls 60 dB in the decay time.
    decayGainTarget_ = std::pow(10.0f, -3.0f * tank_.loopSeconds() / target_.decaySeconds);
    diffusionTarget_ = target_.diffusion;
    // Damping 0 gives 16000 Hz, 0.5 about 3578 Hz and 1 gives 800 Hz, held below the Nyquist
    // frequency at low rates.
    const float dampHz = std::min(16000.0f * std::pow(0.05f, target_.damping), 0.45f * rate_);
    dampTarget_ = 1.0f - std::exp(-dsp::kTwoPi * dampHz / rate_);
    modTarget_ = target_.mod;
    widthTarget_ = target_.width;
    lowCut_.design(target_.lowCutHz, rate_);
    // A gate of 0 still gets the 40 ms hold, because the gate is tracked even while gateOn_ keeps
    // it out of the sound.
    holdFrames_ = static_cast<std::int32_t>(rate_ * std::clamp(target_.gateSeconds, 0.04f, 0.6f));
}

void PlateCore::snap() {
    updateCoefficients();
    decayGain_ = decayGainTarget_;
    diffusion_ = diffusionTarget_;
    damp_ = dampTarget_;
    mod_ = modTarget_;
    width_ = widthTarget_;
    // Both predelay stages jump together, otherwise the read position would slide to its place and
    // bend the pitch.
    predelaySmooth_ = predelayNow_ = rate_ * target_.predelay;
    tick_.snapped();
}

void PlateCore::frame(float inLeft, float inRight, float& outLeft, float& outRight) {
    inLeft = dsp::sample(inLeft);
    inRight = dsp::sample(inRight);
    tick_.frame([this] { snap(); }, [this] { updateCoefficients(); });

    decayGain_ += paramCoef_ * (decayGainTarget_ - decayGain_);
    diffusion_ += paramCoef_ * (diffusionTarget_ - diffusion_);
    damp_ += paramCoef_ * (dampTarget_ - damp_);
    mod_ += paramCoef_ * (modTarget_ - mod_);
    width_ += paramCoef_ * (widthTarget_ - width_);

    // The tank is fed in mono, so opposite left and right inputs cancel and add nothing to the
    // tail.
    const float m = lowCut_.highPass((inLeft + inRight) * 0.5f);
    const float level = std::fabs(m);
    envelope_ = dsp::flush(envelope_ + (level > envelope_ ? attackCoef_ : releaseCoef_) * (level - envelope_));

    float open = 0;
    if (envelope_ > 0.02f) {
        // Reloaded on every frame above the threshold, so the hold counts from the last loud
        // frame.
        holdCounter_ = holdFrames_;
        open = 1;
    } else if (holdCounter_ >= 1) {
        // The last count already closes: a hold of 1920 keeps the gate open for 1919 frames after
        // the last loud one.
        open = holdCounter_ == 1 ? 0.0f : 1.0f;
        holdCounter_ -= 1;
    }
    // Opening is exponential, closing a straight line from 1 to 0 in 150 ms.
    if (open > gateGain_) gateGain_ += (open - gateGain_) * attackCoef_;
    else gateGain_ = std::max(gateGain_ - gateRelease_, 0.0f);
    // In float the smoother would stall about 3e-5 short of 1 and leak the tail at -90 dB.
    const float gateTarget = target_.gateSeconds > 0 ? 1.0f : 0.0f;
    gateOn_ += releaseCoef_ * (gateTarget - gateOn_);
    if (std::fabs(gateTarget - gateOn_) < 1e-4f) gateOn_ = gateTarget;

    predelay_.write(m);
    predelaySmooth_ += predelayCoef_ * (rate_ * target_.predelay - predelaySmooth_);
    // The slew limit bounds how fast the read position moves, and with it the pitch shift while
    // the predelay changes.
    predelayNow_ += std::clamp(predelayCoef_ * (predelaySmooth_ - predelayNow_), -kPredelaySlew, kPredelaySlew);
    const float delayed = predelay_.read(std::max(predelayNow_, 1.0f));

    float tl, tr;
    tank_.frame(
        delayed, decayGain_, diffusion_, damp_, mod_, [](float v) { return v; }, tl, tr);

    const float mid = (tl + tr) * 0.5f;
    // Width 0 leaves the same mid in both channels; width 1 returns the tank's own left and right.
    const float side = width_ * (tl - tr) * 0.5f;
    // gateOn_ blends between no gate and the full gate: at 0.5 with gateGain_ 0.2 the gain is 0.6.
    const float g = 1.0f - gateOn_ * (1.0f - gateGain_);
    outLeft = (mid + side) * g;
    outRight = (mid - side) * g;
}

void PlateCore::render(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                       std::uint32_t frames) {
    // Inputs go in by value before the outputs are written, so rendering in place works.
    for (std::uint32_t i = 0; i < frames; ++i) frame(inLeft[i], inRight[i], outLeft[i], outRight[i]);
}

void PlateCore::process(const PlateValues& values, const float* inLeft, const float* inRight, float* outLeft,
                        float* outRight, std::uint32_t frames) {
    setValues(values);
    render(inLeft, inRight, outLeft, outRight, frames);
}

}  // namespace kelvo
