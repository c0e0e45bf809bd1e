// The master performance effects around the time effects: NOISE, WASHOUT, CRUSH, LOWPASS, HIGHPASS, GATE, GAIN.
#pragma once

#include <array>
#include <cstdint>

#include "engine/dsp.h"

namespace kelvo {

// Performance effect numbers of the master's performance row.
enum class PerformanceEffect : std::uint8_t {
    LOWPASS,
    HIGHPASS,
    REPEAT,
    TAPE_STOP,
    SPIN_BACK,
    GATE,
    GAIN,
    BOOST_I,
    BOOST_II,
    WASHOUT,
    NOISE,
    CRUSH,
};
inline constexpr int kPerformanceEffectTotal = 12;
static_assert(int(PerformanceEffect::CRUSH) + 1 == kPerformanceEffectTotal);

// Designs a master TPT filter: the frequency is limited to 10 Hz .. 0.45 × rate first.
void designMasterFilter(dsp::Svf& filter, float hz, float rate, float damping);

// Every effect takes its performance value 0..1 (NaN: off) and `redesign`, true on every 16th frame
// of a render call: the filters take new coefficients only then. Render thread only.

// NOISE: a band of noise rising in level and pitch with the value.
struct NoiseRiser {
    float rate = 48000;
    float level = 0;
    float smoothing = 0;  // per frame, 5 ms
    std::array<dsp::Svf, 2> band{};
    std::array<std::uint32_t, 2> seed{0x01234567u, 0x07654321u};

    void prepare(float sampleRate);
    bool running(bool hasLane) const { return hasLane || level > 0.00001f; }
    // Writes this frame's noise (left, right).
    void frame(float value, bool redesign, float& left, float& right);
};

// WASHOUT: fades the dry mix out (equal-power) and thins the send returns with a rising highpass.
struct Washout {
    float rate = 48000;
    float dryGain = 1;
    float fadeFor = 0, fade = 1;  // the value the equal-power fade was worked out for, and the fade
    float designedFor = dsp::kNaN;  // the value the highpass was designed for; NaN: none
    std::array<dsp::Svf, 2> wetHighpass{};

    void prepare(float sampleRate);
    // Only while the effect has a playing Lane or the dry gain is still below 1; otherwise both pairs pass.
    void frame(bool hasLane, float value, bool redesign, float& dryLeft, float& dryRight, float& wetLeft,
               float& wetRight);
    // frame over n frames in place, frame k taking values[k] and redesigning where first + k is a
    // multiple of 16; both channels' filters side by side, the same samples.
    void run(bool hasLane, const float* values, std::uint32_t first, float* dryLeft, float* dryRight, float* wetLeft,
             float* wetRight, int n);
    // run, a steady run's frames in the three-operand encoding or not (`encoded` needs the processor's
    // wider registers); the lists distinct.
    void run(bool hasLane, const float* values, std::uint32_t first, float* dryLeft, float* dryRight, float* wetLeft,
             float* wetRight, int n, bool encoded);
};

// CRUSH: sample rate and bit depth reduction with a rising highpass, faded in and out by its mix.
struct MasterCrush {
    float rate = 48000;
    float rampStep = 0;  // mix change per frame, 10 ms from 0 to 1
    float mix = 0;
    float amount = 0;              // the value it plays with; kept while it fades out
    float stepsFor = -1;           // the amount holdStep and levels were made for
    float holdStep = 1;            // sample-and-hold advance per frame
    float levels = 65536;          // quantiser steps per unit
    std::array<float, 2> phase{};  // sample-and-hold accumulators
    std::array<float, 2> held{};
    float designedFor = dsp::kNaN;  // the amount the highpass was designed for; NaN: none
    std::array<dsp::Svf, 2> highpass{};

    void prepare(float sampleRate);
    void frame(float value, bool redesign, float& left, float& right);
};

// LOWPASS and HIGHPASS: a sweeping filter faded in and out by its mix.
struct SweepFilter {
    bool high = false;
    float rate = 48000;
    float rampStep = 0;
    float mix = 0;
    float cutoffHz = 0;  // kept while it fades out
    float designedFor = dsp::kNaN;  // the value cutoffHz was made of; NaN: none
    std::array<dsp::Svf, 2> filter{};

    void prepare(float sampleRate, bool highpass);
    void frame(float value, bool redesign, float& left, float& right);
    // frame over n frames in place, as Washout::run takes them.
    void run(const float* values, std::uint32_t first, float* left, float* right, int n);

private:
    struct Turn {
        bool passes = false, restarts = false, designed = false;
    };
    Turn turn(float value, bool redesign);
    template <bool kHigh>
    bool idleRun(const float* values, float* left, float* right, int n);
    template <bool kHigh>
    void runOf(const float* values, std::uint32_t first, float* left, float* right, int n);
};

// GATE: chops the mix in time with the Song, open for the first half of each division.
struct Gate {
    float gain = 1;
    // position: the Song position in Steps; evenStepFrames: frames of an even step.
    void frame(float value, double position, double evenStepFrames, float rate, float& left, float& right);
};

// GAIN: 2 × the value (0.5 leaves the level unchanged); NaN leaves the pair alone.
inline void gainEffect(float value, float& left, float& right) {
    if (value != value) return;
    const float g = 2.0f * dsp::bounded(value, 0.0f, 1.0f);
    left *= g;
    right *= g;
}

}  // namespace kelvo
