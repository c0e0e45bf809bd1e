// The master's look-ahead true-peak limiter.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::dsp {

struct Limiter {
    static constexpr int kRing = 512;
    static constexpr int kTaps = 32;  // the 4x interpolator's taps per phase
    // Frames after a frame arrives until the peak of the stretch from it to the next is known.
    static constexpr int kDetectDelay = kTaps / 2;
    static constexpr int kMaxRun = 32;
    std::array<float, kRing> left{}, right{};
    std::array<float, kRing> peak{};                             // true peak of the stretch from each frame to the next
    std::array<float, kRing> gains{};                            // released gains, for the moving average
    std::array<float, 2 * kTaps> historyLeft{}, historyRight{};  // the newest input, twice over
    std::int32_t historyAt = 0;
    std::int32_t writeIndex = 0;
    std::int32_t lookAhead = 72;  // frames, 8..511
    std::int32_t window = 56;     // frames the gain is averaged over; the peak is held one longer
    float gain = 1;               // the gain on the frame leaving now
    float released = 1;           // the held gain after the release, before the average
    double gainSum = 56;
    float release = 0.9997396f;  // per-frame factor of an 80 ms recovery
    float heldMax = 0;
    std::int32_t heldAge = 0;      // frames
    std::int32_t quietFrames = 0;  // frames since the last input above 1e-7
    // The runs' queue of the hold's descending maxima, oldest first, by the runs' frame count:
    // entries [heldHead, heldTail) of the ring. The frame path does not keep it: it marks it stale.
    struct Held {
        float peak;
        std::uint32_t frame;
    };
    std::array<Held, kRing> held{};
    std::uint32_t heldHead = 0, heldTail = 0;
    std::uint32_t runClock = 0;
    bool heldQueued = false;

    // Look-ahead floor(1.5 ms × rate) limited to 8..511; release exp(-1 / (0.08 rate)).
    void prepare(double rate);
};

// Render thread only. The output is late by lookAhead - 1 frames, never beyond ±ceiling, and its
// true peak (4x oversampled) stays at the ceiling: the gain falls smoothly over the look-ahead
// to what the coming peak needs, so the peak leaves at the ceiling without a flat top.
void limiterFrame(Limiter& limiter, float& left, float& right, float ceiling);
// limiterFrame over n frames (n up to kMaxRun), in place; per frame it keeps the gain that left
// with the frame and, unless `holds` is null, whether holdsNothing held after it.
void limiterRun(Limiter& limiter, float* left, float* right, const float* ceilings, float* gains, bool* holds, int n);
// limiterRun with the true peaks eight frames at a time and the rest in the three-operand encoding
// (`wide`, where wideLimiterPeaks) or four: the same samples either way.
void limiterRun(Limiter& limiter, float* left, float* right, const float* ceilings, float* gains, bool* holds, int n,
                bool wide);
bool wideLimiterPeaks();

// The larger true peak (4x) of the two channels on the stretch between the middle two of 32
// samples each. The reference reads the phases one after another, kept so tests can hold the
// fast one to it bit for bit.
float stereoStretchPeak(const float* left, const float* right);
float stereoStretchPeakReference(const float* left, const float* right);

// Nothing audible is still inside the look-ahead window (the held maximum covers every sample
// waiting to leave but the newest few, which have to be quiet too).
inline bool holdsNothing(const Limiter& limiter) {
    return limiter.heldMax < 1e-7f && limiter.quietFrames > Limiter::kDetectDelay;
}

}  // namespace kelvo::dsp
