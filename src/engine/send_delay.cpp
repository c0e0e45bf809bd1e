// The send bus's stereo DELAY.
#include "engine/send_delay.h"

#include <algorithm>
#include <cmath>

#include "model/names.h"

namespace kelvo {
namespace {

float clampMaxTime(float seconds) { return dsp::bounded(seconds, 0.01f, 60.0f); }

std::size_t lineLength(float rate, float maxTime) {
    return static_cast<std::size_t>(std::ceil((maxTime + 0.018 + 0.0025 + 0.00012) * rate)) + 24;
}

}  // namespace

DelayParams delayParams(const DelayValues& values, float bpm) {
    bpm = dsp::bounded(bpm, 40.0f, 240.0f);
    const float stepSeconds = 60.0f / bpm / 4.0f;
    const float cycles = syncCyclesPerStep(values.sync);
    DelayParams p;
    p.timeSeconds = cycles > 0 ? stepSeconds / cycles : dsp::bounded(values.time, 0.0f, 1e6f) * 60.0f / bpm;
    p.timeSeconds = std::min(p.timeSeconds, 3.9f);
    p.feedback = values.feedback;
    p.pingPong = values.pingPong;
    p.lowCutHz = values.lowCut;
    p.highCutHz = values.highCut;
    p.wow = values.wow;
    return p;
}

std::size_t DelayCore::floatsNeeded(double sampleRate, float maxTimeSeconds) {
    return 2 * dsp::nextPowerOfTwo(lineLength(dsp::coreRate(sampleRate), clampMaxTime(maxTimeSeconds)));
}

DelayCore::DelayCore(double sampleRate, float maxTimeSeconds)
    : storage_(floatsNeeded(sampleRate, maxTimeSeconds)),
      rate_(dsp::coreRate(sampleRate)),
      maxTime_(clampMaxTime(maxTimeSeconds)) {
    dsp::FloatArena arena = storage_.arena();
    build(arena);
}

DelayCore::DelayCore(double sampleRate, float maxTimeSeconds, dsp::FloatArena& arena)
    : rate_(dsp::coreRate(sampleRate)), maxTime_(clampMaxTime(maxTimeSeconds)) {
    build(arena);
}

void DelayCore::build(dsp::FloatArena& arena) {
    const std::size_t length = lineLength(rate_, maxTime_);
    left_.carve(arena, length);
    right_.carve(arena, length);
    timeCoef_ = dsp::onePole(0.045f, rate_);
    filterCoef_ = dsp::onePole(0.02f, rate_, 16.0f);
    paramCoef_ = dsp::onePole(0.015f, rate_);
    driftCoef_ = dsp::onePole(0.25f, rate_);
    clear();
}

void DelayCore::clear() {
    left_.clear();
    right_.clear();
    lowCutL_.reset();
    lowCutR_.reset();
    highCutL_.reset();
    highCutR_.reset();
    random_.state = 0x6c8e9cf5u;
    wowPhase_ = 0;
    flutterPhase_ = 0.37f;
    drift_ = driftTarget_ = 0;
    counter16_ = driftCounter_ = 0;
    needsSnap_ = true;
    pristine_ = true;
}

void DelayCore::setParams(const DelayParams& p) {
    const float nyquistLimit = 0.45f * rate_;
    target_.timeSeconds = dsp::bounded(p.timeSeconds, 0.001f, maxTime_);
    target_.feedback = dsp::bounded(p.feedback, 0.0f, 0.95f);
    target_.pingPong = dsp::bounded(p.pingPong, 0.0f, 1.0f);
    target_.lowCutHz = dsp::bounded(p.lowCutHz, 10.0f, nyquistLimit);
    target_.highCutHz = dsp::bounded(p.highCutHz, 100.0f, nyquistLimit);
    target_.wow = dsp::bounded(p.wow, 0.0f, 1.0f);
    if (needsSnap_) snap();
}

void DelayCore::snap() {
    const float frames = target_.timeSeconds * rate_;
    for (int c = 0; c < 2; ++c) delaySmooth_[c] = delayNow_[c] = frames;
    feedbackNow_ = target_.feedback;
    pingPongNow_ = target_.pingPong;
    wowNow_ = target_.wow;
    updateCoefficients(1.0f);
    counter16_ = 15;
    needsSnap_ = false;
}

void DelayCore::updateCoefficients(float weight) {
    logLowCut_ += weight * (std::log(target_.lowCutHz) - logLowCut_);
    logHighCut_ += weight * (std::log(target_.highCutHz) - logHighCut_);
    const float limit = 0.45f * rate_;
    const float lowHz = std::clamp(std::exp(logLowCut_), 5.0f, limit);
    const float highHz = std::clamp(std::exp(logHighCut_), 5.0f, limit);
    lowCutL_.design(lowHz, rate_);
    lowCutR_.design(lowHz, rate_);
    highCutL_.design(highHz, rate_);
    highCutR_.design(highHz, rate_);
    const bool draw = driftCounter_ <= 16;
    driftCounter_ -= 16;
    if (draw) {
        driftCounter_ = static_cast<std::int32_t>(0.4f * rate_);
        driftTarget_ = random_.bipolar();
    }
}

void DelayCore::frame(float inLeft, float inRight, float& outLeft, float& outRight) {
    chainFrame(inLeft, inRight, outLeft, outRight, true);
}

void DelayCore::frameReference(float inLeft, float inRight, float& outLeft, float& outRight) {
    chainFrame(inLeft, inRight, outLeft, outRight, false);
}

void DelayCore::chainFrame(float inLeft, float inRight, float& outLeft, float& outRight, bool mayRest) {
    inLeft = dsp::sample(inLeft);
    inRight = dsp::sample(inRight);
    if (needsSnap_) snap();
    if (counter16_ <= 0) {
        updateCoefficients(filterCoef_);
        counter16_ = 15;
    } else {
        --counter16_;
    }

    feedbackNow_ += paramCoef_ * (target_.feedback - feedbackNow_);
    pingPongNow_ += paramCoef_ * (target_.pingPong - pingPongNow_);
    wowNow_ += paramCoef_ * (target_.wow - wowNow_);
    drift_ += driftCoef_ * (driftTarget_ - drift_);

    wowPhase_ = dsp::wrap01(wowPhase_ + wowStep_);
    flutterPhase_ = dsp::wrap01(flutterPhase_ + flutterStep_);
    const float m = wowNow_ * (rate_ * 0.0025f * (0.35f * drift_ + 0.65f * dsp::psin(wowPhase_)) +
                               rate_ * 0.00012f * dsp::psin(flutterPhase_));

    const float d = target_.timeSeconds * rate_;
    for (int c = 0; c < 2; ++c) {
        delaySmooth_[c] += timeCoef_ * (d - delaySmooth_[c]);
        delayNow_[c] += std::clamp(timeCoef_ * (delaySmooth_[c] - delayNow_[c]), -kTimeSlew, kTimeSlew);
    }

    // Never fed since the last clear: the lines and filters hold +0 and would give zeros back, so
    // past the glides above the frame has nothing to do.
    if (pristine_) {
        if (mayRest && inLeft == 0 && inRight == 0) {
            outLeft = outRight = 0;
            return;
        }
        pristine_ = inLeft == 0 && inRight == 0;
    }

    const float wetLeft = highCutL_.lowPass(lowCutL_.highPass(left_.read(std::max(delayNow_[0] + m, 2.0f) - 1.0f)));
    const float wetRight = highCutR_.lowPass(lowCutR_.highPass(right_.read(std::max(delayNow_[1] + m, 2.0f) - 1.0f)));

    const float p = pingPongNow_, q = 1.0f - p, f = feedbackNow_;
    const float toLeft = inLeft * q + (inLeft + inRight) * 0.5f * p + f * (q * wetLeft + p * wetRight);
    const float toRight = inRight * q + f * (p * wetLeft + q * wetRight);
    // Unity for small values, bounded by ±1/0.35 so high feedback settles instead of running away.
    constexpr float kDrive = 0.35f;
    left_.write(dsp::softClip(kDrive * toLeft) / kDrive);
    right_.write(dsp::softClip(kDrive * toRight) / kDrive);

    outLeft = wetLeft;
    outRight = wetRight;
}

void DelayCore::render(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                       std::uint32_t frames) {
    for (std::uint32_t i = 0; i < frames; ++i) frame(inLeft[i], inRight[i], outLeft[i], outRight[i]);
}

void DelayCore::process(const DelayValues& values, float bpm, const float* inLeft, const float* inRight, float* outLeft,
                        float* outRight, std::uint32_t frames) {
    setValues(values, bpm);
    render(inLeft, inRight, outLeft, outRight, frames);
}

}  // namespace kelvo
