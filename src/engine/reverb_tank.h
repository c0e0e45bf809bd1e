// The figure-of-eight allpass tank that the PLATE and SHIMMER reverbs share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/dsp.h"

namespace kelvo {

class ReverbTank {
public:
    static constexpr int kLines = 10;

    // z scales every line (1 for the plate, 1.6 for the shimmer).
    void build(float rate, float z, dsp::FloatArena& arena);
    void clear();

    // Mean loop time of one half in seconds; sets how the decay time maps to a loop gain.
    float loopSeconds() const;

    // One frame: input s0, decay gain b, diffusion c, damping coefficient d, modulation e (0..1).
    // `feedback` sees half A's return before it is damped (the shimmer's pitch shifter).
    template <class Feedback>
    void frame(float s0, float b, float c, float d, float e, Feedback&& feedback, float& outLeft, float& outRight) {
        phaseA_ = dsp::wrap01(phaseA_ + incA_);
        phaseB_ = dsp::wrap01(phaseB_ + incB_);
        const float l = std::min(1.2f * c, 0.85f);
        const float gains[4] = {l, l, c, c};
        float s = s0;
        for (int i = 0; i < 4; ++i) s = allpass(i, s, gains[i]);

        float m = line_[9].read(length_[9] - 1.0f + e * x_ * 16.0f * dsp::psin(phaseB_));
        m = feedback(m);
        dampA_ = dsp::flush(dampA_ + d * (s + b * m - dampA_));
        float y = allpassNegative(4, dampA_, c);
        y = allpass(5, y, 0.8f * c);
        write(6, y);
        outLeft = y;

        m = line_[6].read(length_[6] - 1.0f + e * x_ * 16.0f * dsp::psin(phaseA_));
        dampB_ = dsp::flush(dampB_ + d * (s + b * m - dampB_));
        y = allpassNegative(7, dampB_, c);
        y = allpass(8, y, 0.8f * c);
        write(9, y);
        outRight = y;
    }

private:
    // Every tank write is limited like the hall's and the room's, so a loop gain of 1 (a full
    // freeze) or a runaway cannot grow without bound; the line flushes denormals.
    void write(int i, float v) { line_[i].write(std::clamp(v, -10000.0f, 10000.0f)); }
    float allpass(int i, float in, float g) {
        const float t = line_[i].read(length_[i] - 1.0f);
        const float v = in + g * t;
        write(i, v);
        return t - g * v;
    }
    // The tank halves open with an allpass of gain -c.
    float allpassNegative(int i, float in, float c) {
        const float t = line_[i].read(length_[i] - 1.0f);
        const float v = in - c * t;
        write(i, v);
        return t + c * v;
    }

    dsp::DelayLine line_[kLines]{};
    float length_[kLines] = {};
    float x_ = 1;  // rate / 32000 × z
    float rate_ = 48000;
    float dampA_ = 0, dampB_ = 0;
    float phaseA_ = 0, phaseB_ = 0.25f;
    float incA_ = 0, incB_ = 0;
};

}  // namespace kelvo
