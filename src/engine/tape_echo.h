// The send bus's TAPE ECHO: a tape loop with three playback heads, saturation, hiss and a spring.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/dsp.h"
#include "model/project.h"

namespace kelvo {

// What the bus hands the tape echo; every field is clamped where it enters.
struct TapeParams {
    std::int32_t heads = 6;    // mask: bit 0 head 1, bit 1 head 2, bit 2 head 3; 1..7
    float timeSeconds = 0.5f;  // echo time of the farthest head at speed 1, 0.005..4
    float speed = 1;           // tape speed 0.5..2
    float intensity = 0.45f;   // feedback 0..1.1
    float tone = -0.2f;        // tilt -1..1
    float wow = 0.3f;          // 0..1
    float age = 0.3f;          // 0..1
    float spring = 0.2f;       // 0..1
};

// The bus's derivation for TAPE ECHO: the heads option as a mask, the synced division of the Step
// or 0.5 s when free. bpm is used clamped to 40..240.
TapeParams tapeParams(const TapeValues& values, float bpm);

// Two dispersive allpass chains in damped loops: the tape echo's spring tank.
class SpringReverb {
public:
    static constexpr int kStages = 24;

    void build(float rate, dsp::FloatArena& arena);
    void clear();
    void frame(float s, float& outLeft, float& outRight);

private:
    struct Channel {
        dsp::DelayLine line{};
        float length = 0;  // frames
        float xPrev[kStages] = {}, yPrev[kStages] = {};
        float lp = 0;
        dsp::Svf highPass{};
    };
    float process(Channel& c, float s) const;

    Channel left_{}, right_{};
    float damping_ = 0;
};

class TapeEchoCore {
public:
    explicit TapeEchoCore(double sampleRate);
    TapeEchoCore(double sampleRate, dsp::FloatArena& arena);
    TapeEchoCore(const TapeEchoCore&) = delete;
    TapeEchoCore& operator=(const TapeEchoCore&) = delete;

    static std::size_t floatsNeeded(double sampleRate);

    // Render thread only; never allocates.
    void setParams(const TapeParams& params);
    void setValues(const TapeValues& values, float bpm) { setParams(tapeParams(values, bpm)); }
    void process(const TapeValues& values, float bpm, const float* inLeft, const float* inRight, float* outLeft,
                 float* outRight, std::uint32_t frames);
    void render(const float* inLeft, const float* inRight, float* outLeft, float* outRight, std::uint32_t frames);
    void frame(float inLeft, float inRight, float& outLeft, float& outRight);

    void clear();
    void requestSnap() { needsSnap_ = true; }
    float rate() const { return rate_; }

private:
    void build(dsp::FloatArena& arena);
    void snap();
    void updateCoefficients();

    dsp::OwnedStorage storage_;
    float rate_;
    TapeParams target_{};
    dsp::DelayLine tape_{};
    SpringReverb spring_{};
    float headTarget_[3] = {0, 0, 0}, headNow_[3] = {0, 0, 0};
    float headScale_ = 1;
    float spacingTarget_ = 0, spacingSmooth_ = 0, spacingNow_ = 0;  // frames
    float feedbackNow_ = 0, wowNow_ = 0, springNow_ = 0;
    float lowGainTarget_ = 1, highGainTarget_ = 1, lowGain_ = 1, highGain_ = 1;
    dsp::Svf feedbackHighPass_{}, crossover_{}, ageLowPass_{};
    float ageNow_ = 0;  // pre-gain, bias and hiss follow it per frame
    float envelope_ = 0;
    float wowPhase_ = 0, flutterPhase_ = 0.41f;
    float drift_ = 0, driftTarget_ = 0;
    dsp::Xorshift random_{0x5deece66u};
    std::int32_t counter16_ = 0, driftCounter_ = 0;
    float spacingCoef_, paramCoef_, envelopeCoef_, driftCoef_;
    static constexpr float kSpacingSlew = 0.25f;  // frames per frame
    bool needsSnap_ = true;
};

}  // namespace kelvo
