// The send bus's PLATE: a low-cut, pre-delay, the shared allpass tank, a gate and a width control.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/control_tick.h"
#include "engine/dsp.h"
#include "engine/reverb_tank.h"
#include "model/project.h"

namespace kelvo {

// What the bus hands the plate; every field is clamped where it enters.
struct PlateParams {
    float decaySeconds = 1.8f;  // 0.1..30
    float predelay = 0.03f;     // seconds, 0..0.25
    float diffusion = 0.625f;   // 0.1..0.85
    float damping = 0.4f;       // 0..1
    float mod = 0.3f;           // 0..1
    float width = 0.9f;         // 0..1
    float lowCutHz = 200;       // 10..0.45 rate
    float gateSeconds = 0;      // hold 0.04..0.6; 0 or less turns the gate off
};

PlateParams plateParams(const PlateValues& values);

class PlateCore {
public:
    explicit PlateCore(double sampleRate);
    PlateCore(double sampleRate, dsp::FloatArena& arena);
    PlateCore(const PlateCore&) = delete;
    PlateCore& operator=(const PlateCore&) = delete;

    static std::size_t floatsNeeded(double sampleRate);

    // Render thread only; never allocates.
    void setParams(const PlateParams& params);
    void setValues(const PlateValues& values) { setParams(plateParams(values)); }
    void process(const PlateValues& values, const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                 std::uint32_t frames);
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
    PlateParams target_{};
    ReverbTank tank_{};
    // Targets and smoothed values: decay gain, diffusion, damping coefficient, modulation, width.
    float decayGainTarget_ = 0, diffusionTarget_ = 0, dampTarget_ = 0, modTarget_ = 0, widthTarget_ = 0;
    float decayGain_ = 0, diffusion_ = 0, damp_ = 0, mod_ = 0, width_ = 0;
    dsp::Svf lowCut_{};
    dsp::DelayLine predelay_{};
    float predelaySmooth_ = 0, predelayNow_ = 0;
    float envelope_ = 0, gateGain_ = 0, gateOn_ = 0;
    std::int32_t holdFrames_ = 0, holdCounter_ = 0;
    dsp::ControlTick tick_{};
    float predelayCoef_, paramCoef_, attackCoef_, gateRelease_, releaseCoef_;
    static constexpr float kPredelaySlew = 0.5f;  // frames per frame
};

}  // namespace kelvo
