// The master's saturation, compressor and DC blocker.
#pragma once

#include <array>

namespace kelvo {

struct Compressor;
struct DcBlocker;
// Compressor::run, each frame then taking MASTER's smoothing of `level` toward levels[k], the
// smoothed level × 1.25 and the DC blocker; `lowestGain` keeps the lowest compressor gain. The
// follower, the levels' logs and the gains' powers go each over the frames in turn, so the frames'
// calls overlap; the smoothing's and the DC blocker's recursions go side by side.
void compressLevelAndBlock(Compressor& compressor, DcBlocker& dc, float* left, float* right, const float* amounts,
                           float* gains, const float* levels, float& level, float& lowestGain, int n);
// The same samples, taken in the three-operand encoding or not: `encoded` only where dsp::kAvx2
// says the processor has it.
void compressLevelAndBlock(Compressor& compressor, DcBlocker& dc, float* left, float* right, const float* amounts,
                           float* gains, const float* levels, float& level, float& lowestGain, int n, bool encoded);

// The tube-like saturation of the master: amount 0..1 (SATURATION); 0 leaves x alone. The output
// never exceeds 1.23 / sqrt(24 (0.6 amount)^2 + 1) in magnitude.
float saturate(float x, float amount);
// saturate at n frames of one amount, in place: the drive's terms made once.
void saturateRun(float* x, int n, float amount);
// The same samples, eight frames at a time in the three-operand encoding or four at a time:
// `encoded` only where dsp::kAvx2 says the processor has it.
void saturateRun(float* x, int n, float amount, bool encoded);

// Peak compressor with a soft knee; its threshold falls and its ratio rises with the amount.
struct Compressor {
    float envelope = 0;  // peak follower, linear
    float attack = 0;    // per-frame decay factors of the follower
    float release = 0;
    float releaseSeconds = -1;  // the time `release` was made for
    float makeupFor = -1;       // the amount `makeup` was made for
    float makeup = 1;
    float quietFor = -1;  // the amount `quiet` was made for
    float quiet = 0;      // envelopes under it gain 1 at that amount (quietBelow)

    // Construction: attack 10 ms, release 200 ms until the first refresh.
    void prepare(double rate);
    // The refresh with the send buses: attack 12 ms, release COMP_RELEASE (0.02..1.5 s).
    void refresh(double rate, float releaseTime);
    // One frame at amount 0..1 (COMP_AMOUNT); returns the gain g before makeup (1 when off).
    float frame(float& left, float& right, float amount);
    // frame over n frames in place, the amounts' terms made once per amount; gains: each g.
    void run(float* left, float* right, const float* amounts, float* gains, int n);
    // An envelope under it gains 1 at amount 0 < c <= 1 and its threshold, whatever its log says.
    float quietBelow(float c, float threshold);

private:
    void madeUpFor(float amount, float slope, float threshold);
    // run, handing each frame to `then` once its gain is stored.
    template <class Then>
    void runThen(float* left, float* right, const float* amounts, float* gains, int n, Then&& then);
    friend void compressLevelAndBlock(Compressor&, DcBlocker&, float*, float*, const float*, float*, const float*,
                                      float&, float&, int, bool);
};

// Threshold (dB) and slope of the compressor at an amount.
inline float compressorThreshold(float amount) { return -22.0f * amount - 4.0f; }
inline float compressorSlope(float amount) { return 1.0f - 1.0f / (3.0f * amount + 1.5f); }

// y = x - previous x + 0.9987 previous y, per channel.
struct DcBlocker {
    std::array<float, 2> previousIn{};
    std::array<float, 2> previousOut{};

    void frame(float& left, float& right);
    void run(float* left, float* right, int n);
};

}  // namespace kelvo
