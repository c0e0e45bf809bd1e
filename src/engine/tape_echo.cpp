// The send bus's TAPE ECHO and its spring reverb.
#include "engine/tape_echo.h"

#include <algorithm>
#include <cmath>

#include "model/names.h"

namespace kelvo {
namespace {

// Models a tape loop as one delay line: three heads read it at one, two and three times a common
// spacing, and their scaled sum passes a high pass, a tilt, a low pass and saturation before it is
// written back together with the input. updateCoefficients derives goals and filter designs about
// every 16 frames, while frame glides the working values on each frame; snap skips the glides
// after a clear. The spring hears input and echoes but feeds only the outputs, not the tape.
constexpr std::int32_t kHeadMasks[7] = {1, 2, 4, 3, 5, 6, 7};  // "1" .. "1+2+3"

std::size_t tapeLength(float rate) { return static_cast<std::size_t>(std::ceil(4.00425 * rate)) + 24; }
float springLength(float rate, bool right) { return (right ? 0.041f : 0.033f) * rate; }

}  // namespace

TapeParams tapeParams(const TapeValues& values, float bpm) {
    bpm = dsp::bounded(bpm, 40.0f, 240.0f);
    const float stepSeconds = 60.0f / bpm / 4.0f;
    const float cycles = syncCyclesPerStep(values.sync);
    TapeParams p;
    p.heads = kHeadMasks[std::min<int>(values.heads, 6)];
    // At 120 bpm a Step lasts 0.125 s, so 0.25 cycles per Step give a 0.5 s echo. Zero cycles
    // takes the fixed time instead, which also avoids dividing by zero.
    p.timeSeconds = cycles > 0 ? stepSeconds / cycles : 0.5f;
    p.speed = values.rate;
    p.intensity = values.intensity;
    p.tone = values.tone;
    p.wow = values.wow;
    p.age = values.age;
    p.spring = values.spring;
    return p;
}

void SpringReverb::build(float rate, dsp::FloatArena& arena) {
    left_.length = springLength(rate, false);
    right_.length = springLength(rate, true);
    for (Channel* c : {&left_, &right_}) {
        c->line.carve(arena, static_cast<std::size_t>(c->length) + 24);
        c->highPass.design(std::min(150.0f, 0.45f * rate), rate);
    }
    damping_ = 1.0f - std::exp(-dsp::kTwoPi * std::min(0.45f * rate, 4500.0f) / rate);
}

void SpringReverb::clear() {
    for (Channel* c : {&left_, &right_}) {
        c->line.clear();
        std::fill(std::begin(c->xPrev), std::end(c->xPrev), 0.0f);
        std::fill(std::begin(c->yPrev), std::end(c->yPrev), 0.0f);
        c->lp = 0;
        c->highPass.reset();
    }
}

// A loop of a delay, 24 first-order allpass stages and a low pass. The stages keep the level but
// hold low frequencies longer, about 102 frames in all at the bottom against 6 at the top, so each
// echo smears into a chirp. The 0.72 feedback lets the loop die away. The high pass sits outside
// the loop and shapes only the output.
float SpringReverb::process(Channel& c, float s) const {
    constexpr float a = 0.62f;
    float x = s + 0.72f * c.line.read(c.length - 1.0f);
    for (int k = 0; k < kStages; ++k) {
        const float y = dsp::flush(c.xPrev[k] - a * x + a * c.yPrev[k]);
        c.xPrev[k] = x;
        c.yPrev[k] = y;
        x = y;
    }
    c.lp = dsp::flush(c.lp + damping_ * (x - c.lp));
    c.line.write(c.lp);
    return c.highPass.highPass(c.lp);
}

void SpringReverb::frame(float s, float& outLeft, float& outRight) {
    outLeft = process(left_, s);
    outRight = process(right_, s);
}

std::size_t TapeEchoCore::floatsNeeded(double sampleRate) {
    dsp::FloatArena counter;
    const float rate = dsp::coreRate(sampleRate);
    // These carves mirror build by hand: a line added there must be added here too, or the storage
    // comes out short.
    dsp::DelayLine line;
    line.carve(counter, tapeLength(rate));
    SpringReverb spring;
    spring.build(rate, counter);
    return counter.used;
}

TapeEchoCore::TapeEchoCore(double sampleRate) : storage_(floatsNeeded(sampleRate)), rate_(dsp::coreRate(sampleRate)) {
    dsp::FloatArena arena = storage_.arena();
    build(arena);
}

TapeEchoCore::TapeEchoCore(double sampleRate, dsp::FloatArena& arena) : rate_(dsp::coreRate(sampleRate)) {
    build(arena);
}

void TapeEchoCore::build(dsp::FloatArena& arena) {
    tape_.carve(arena, tapeLength(rate_));
    spring_.build(rate_, arena);
    spacingCoef_ = dsp::onePole(0.12f, rate_);
    paramCoef_ = dsp::onePole(0.02f, rate_);
    envelopeCoef_ = dsp::onePole(0.3f, rate_);
    driftCoef_ = dsp::onePole(0.3f, rate_);
    clear();
}

void TapeEchoCore::clear() {
    tape_.clear();
    spring_.clear();
    feedbackHighPass_.reset();
    crossover_.reset();
    ageLowPass_.reset();
    random_.state = 0x5deece66u;
    wowPhase_ = 0;
    flutterPhase_ = 0.41f;
    drift_ = driftTarget_ = envelope_ = 0;
    counter16_ = driftCounter_ = 0;
    // The next setParams or frame then overwrites the gliding values at once, which is why they
    // aren't reset here.
    needsSnap_ = true;
}

void TapeEchoCore::setParams(const TapeParams& p) {
    target_.heads = std::clamp(p.heads, 1, 7);
    target_.timeSeconds = dsp::bounded(p.timeSeconds, 0.005f, 4.0f);
    target_.speed = dsp::bounded(p.speed, 0.5f, 2.0f);
    target_.intensity = dsp::bounded(p.intensity, 0.0f, 1.1f);
    target_.tone = dsp::bounded(p.tone, -1.0f, 1.0f);
    target_.wow = dsp::bounded(p.wow, 0.0f, 1.0f);
    target_.age = dsp::bounded(p.age, 0.0f, 1.0f);
    target_.spring = dsp::bounded(p.spring, 0.0f, 1.0f);
    if (needsSnap_) snap();
}

void TapeEchoCore::updateCoefficients() {
    const int mask = target_.heads;
    const bool on[3] = {(mask & 1) != 0, (mask & 2) != 0, mask >= 4};
    int count = 0;
    for (int h = 0; h < 3; ++h) {
        headTarget_[h] = on[h] ? 1.0f : 0.0f;
        count += on[h];
    }
    // Averages the selected heads for the feedback, so three heads don't drive the loop three
    // times as hard as one.
    headScale_ = 1.0f / static_cast<float>(std::max(1, count));
    const float farthest = mask >= 4 ? 3.0f : on[1] ? 2.0f : 1.0f;
    // The echo time belongs to the farthest selected head: 0.5 s at speed 1 and a rate of 48000 is
    // 24000 frames, so with head 3 on the spacing is 8000 and the heads stand at 8000, 16000 and
    // 24000. Speed 2 halves all three.
    spacingTarget_ = std::min((4.0f * rate_ - 4.0f) / farthest, rate_ * target_.timeSeconds / target_.speed / farthest);

    // Tone tilts the loop by up to 6 dB on each side of the crossover: at 1 the lows are about
    // halved and the highs about doubled.
    lowGainTarget_ = std::pow(10.0f, -0.3f * target_.tone);
    highGainTarget_ = std::pow(10.0f, 0.3f * target_.tone);
    const float limit = 0.45f * rate_;
    feedbackHighPass_.design(std::min(120.0f, limit), rate_);
    crossover_.design(std::min(800.0f, limit), rate_);
    ageLowPass_.design(std::clamp(9000.0f * std::pow(0.3f, target_.age), 5.0f, limit), rate_);

    // The counter runs in frames, 16 per update, and draws a new drift goal about twice a second;
    // the zero left by clear makes the next update draw at once.
    const bool draw = driftCounter_ <= 16;
    driftCounter_ -= 16;
    if (draw) {
        driftCounter_ = static_cast<std::int32_t>(0.5f * rate_);
        driftTarget_ = random_.bipolar();
    }
}

void TapeEchoCore::snap() {
    updateCoefficients();
    feedbackNow_ = target_.intensity;
    wowNow_ = target_.wow;
    springNow_ = target_.spring;
    ageNow_ = target_.age;
    lowGain_ = lowGainTarget_;
    highGain_ = highGainTarget_;
    std::copy(std::begin(headTarget_), std::end(headTarget_), headNow_);
    spacingSmooth_ = spacingNow_ = spacingTarget_;
    counter16_ = 15;
    needsSnap_ = false;
}

void TapeEchoCore::frame(float inLeft, float inRight, float& outLeft, float& outRight) {
    inLeft = dsp::sample(inLeft);
    inRight = dsp::sample(inRight);
    if (needsSnap_) snap();
    if (counter16_ <= 0) {
        updateCoefficients();
        counter16_ = 15;
    } else {
        --counter16_;
    }

    feedbackNow_ += paramCoef_ * (target_.intensity - feedbackNow_);
    wowNow_ += paramCoef_ * (target_.wow - wowNow_);
    springNow_ += paramCoef_ * (target_.spring - springNow_);
    // Age and tone act inside the loop, so a jump would step every echo: they glide too.
    ageNow_ += paramCoef_ * (target_.age - ageNow_);
    lowGain_ += paramCoef_ * (lowGainTarget_ - lowGain_);
    highGain_ += paramCoef_ * (highGainTarget_ - highGain_);
    const float preGain = 0.5f + 2.5f * ageNow_;
    const float bias = 0.1f * ageNow_;
    const float hiss = 0.0012f * ageNow_;
    for (int h = 0; h < 3; ++h) headNow_[h] += paramCoef_ * (headTarget_[h] - headNow_[h]);
    drift_ += driftCoef_ * (driftTarget_ - drift_);

    wowPhase_ = dsp::wrap01(wowPhase_ + 0.9f / rate_);
    flutterPhase_ = dsp::wrap01(flutterPhase_ + 9.0f / rate_);
    const float w = wowNow_ * (rate_ * 0.004f * (0.4f * drift_ + 0.6f * dsp::psin(wowPhase_)) +
                               rate_ * 0.00025f * dsp::psin(flutterPhase_));

    spacingSmooth_ += spacingCoef_ * (spacingTarget_ - spacingSmooth_);
    // The slew limit bounds the pitch bend of a time change. At 0.25 frames per frame head 1 reads
    // at 0.75 to 1.25 times normal speed, and head 3, whose delay moves three times as fast, at
    // 0.25 to 1.75. Wow aside, no head stops or runs backwards.
    spacingNow_ += std::clamp(spacingCoef_ * (spacingSmooth_ - spacingNow_), -kSpacingSlew, kSpacingSlew);

    // Farther heads see more of the wow, as on a real loop.
    const float delays[3] = {std::max(spacingNow_ + w, 2.0f), std::max(2.0f * spacingNow_ + 1.5f * w, 2.0f),
                             std::max(3.0f * spacingNow_ + 2.0f * w, 2.0f)};
    float h[3];
    for (int k = 0; k < 3; ++k) h[k] = headNow_[k] > 1e-4f ? headNow_[k] * tape_.read(delays[k] - 1.0f) : 0.0f;
    const float sum = h[0] + h[1] + h[2];

    const float hp = feedbackHighPass_.highPass(sum * headScale_);
    crossover_.tick(hp);
    const float low = crossover_.lp;
    // The high band is what the filter's low and band outputs leave of its input, so one filter
    // yields both sides of the tilt.
    const float high = hp - crossover_.k * crossover_.bp - low;
    const float tilt = lowGain_ * low + highGain_ * high;
    const float y = ageLowPass_.lowPass((inLeft + inRight) * 0.5f + feedbackNow_ * tilt);

    envelope_ = dsp::flush(envelope_ + envelopeCoef_ * (std::fabs(sum) - envelope_));
    const float n = random_.bipolar();
    // Hiss rides on the echoes' envelope, so it vanishes with them.
    const float v = bias + preGain * (y + std::min(30.0f * envelope_, 1.0f) * hiss * n);
    // Subtracting the clipped bias makes silence write exactly zero instead of a constant offset
    // that would circulate. Dividing by preGain takes the drive back out, so age mainly adds
    // saturation, not level.
    tape_.write((dsp::softClip(v) - dsp::softClip(bias)) / preGain);

    float sl = 0, sr = 0;
    if (springNow_ > 1e-4f) spring_.frame(0.5f * (inLeft + inRight) * 0.5f + 0.5f * sum * headScale_, sl, sr);

    outLeft = 0.85f * h[0] + 0.4f * h[1] + 0.65f * h[2] + 0.6f * springNow_ * sl;
    outRight = 0.4f * h[0] + 0.85f * h[1] + 0.65f * h[2] + 0.6f * springNow_ * sr;
}

void TapeEchoCore::render(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                          std::uint32_t frames) {
    // frame takes both inputs by value before it writes, so the outputs may be the same buffers as
    // the inputs.
    for (std::uint32_t i = 0; i < frames; ++i) frame(inLeft[i], inRight[i], outLeft[i], outRight[i]);
}

void TapeEchoCore::process(const TapeValues& values, float bpm, const float* inLeft, const float* inRight,
                           float* outLeft, float* outRight, std::uint32_t frames) {
    setValues(values, bpm);
    render(inLeft, inRight, outLeft, outRight, frames);
}

}  // namespace kelvo
