// The send bus's SHIMMER: a large allpass tank with a pitch shifter in its loop, bloom and freeze.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/control_tick.h"
#include "engine/dsp.h"
#include "engine/reverb_tank.h"
#include "model/project.h"

namespace kelvo {

// What the bus hands the shimmer; every field is clamped where it enters.
struct ShimmerParams {
    float decaySeconds = 10;  // 0.5..60
    float pitch = 12;         // interval in semitones, -24..24
    float shimmer = 0.5f;     // pitch-shifted share of the feedback, 0..1
    float bloom = 0.2f;       // 0..1
    float tone = 0.55f;       // 0..1 (2 kHz .. 12 kHz in the loop)
    float mod = 0.4f;         // 0..1
    float lowCutHz = 300;     // 10..0.45 rate
    float freeze = 0;         // 0..1
};

// The pitch option (values above 4 read as 4) as an interval: +12, +7, +19, +24, -12.
ShimmerParams shimmerParams(const ShimmerValues& values);

// Two crossfaded taps sweeping a short line: shifts by a ratio without changing length.
class PitchShifter {
public:
    void build(float rate, dsp::FloatArena& arena);
    void clear();
    float process(float v, float ratio);

private:
    dsp::DelayLine line_{};
    float window_ = 0;  // frames
    float phase_ = 0;
};

class ShimmerCore {
public:
    explicit ShimmerCore(double sampleRate);
    ShimmerCore(double sampleRate, dsp::FloatArena& arena);
    ShimmerCore(const ShimmerCore&) = delete;
    ShimmerCore& operator=(const ShimmerCore&) = delete;

    static std::size_t floatsNeeded(double sampleRate);

    // Render thread only; never allocates.
    void setParams(const ShimmerParams& params);
    void setValues(const ShimmerValues& values) { setParams(shimmerParams(values)); }
    void process(const ShimmerValues& values, const float* inLeft, const float* inRight, float* outLeft,
                 float* outRight, std::uint32_t frames);
    void render(const float* inLeft, const float* inRight, float* outLeft, float* outRight, std::uint32_t frames);
    void frame(float inLeft, float inRight, float& outLeft, float& outRight);

    void clear();
    void requestSnap() { tick_.snapPending = true; }
    float rate() const { return rate_; }

private:
    void build(dsp::FloatArena& arena);
    void updateCoefficients();
    void snap();

    dsp::OwnedStorage storage_;
    float rate_;
    ShimmerParams target_{};
    ReverbTank tank_{};
    PitchShifter shifter_{};
    float decayGainTarget_ = 0, dampTarget_ = 0, modTarget_ = 0, shimmerTarget_ = 0, bloomTarget_ = 0,
          freezeTarget_ = 0;
    float decayGain_ = 0, damp_ = 0, mod_ = 0, shimmer_ = 0, bloom_ = 0, freeze_ = 0;
    float ratio_ = 2;
    dsp::Svf tone_{}, lowCut_{};
    dsp::DelayLine bloomLine_[3]{};
    float bloomLength_[3] = {};
    float envelope_ = 0, swell_ = 0;
    dsp::ControlTick tick_{};
    float paramCoef_, freezeCoef_, envelopeCoef_;
};

}  // namespace kelvo
