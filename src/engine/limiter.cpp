// The master's look-ahead true-peak limiter.
#include "engine/limiter.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp.h"

namespace kelvo::dsp {
namespace {

// Kaiser-windowed sinc (beta 7) at a quarter, a half and three quarters of the way from frame
// t - 16 to t - 15, over frames t - 31 .. t: within 0.01 dB of the ideal 4x reading up to 20 kHz.
constexpr float kInterpolator[3][Limiter::kTaps] = {
    {
        -0.000302244119f, 0.000746501214f, -0.00150648363f, 0.00270127054f,   -0.00446690545f,  0.00695539833f,
        -0.010337126f,    0.0148112243f,   -0.0206327107f,  0.0281748862f,    -0.0380721015f,   0.0515709379f,
        -0.071531327f,    0.106088084f,    -0.189851938f,   0.913683017f,     0.283626849f,     -0.109398807f,
        0.0604467543f,    -0.0370386181f,  0.0234295629f,   -0.0147972109f,   0.00912845752f,   -0.00539419141f,
        0.00298261651f,   -0.00148750895f, 0.000619420881f, -0.000165225994f, -3.20688884e-05f, 8.49981323e-05f,
        -6.99700409e-05f, 3.44590464e-05f,
    },
    {
        -0.000130649557f, 0.000376894984f,  -0.000848592253f, 0.00166496261f, -0.0029792361f, 0.004982877f,
        -0.00791272709f,  0.0120658134f,    -0.0178315212f,   0.0257621265f,  -0.0367319207f, 0.0523224333f,
        -0.0758828064f,   0.116147919f,     -0.20533338f,     0.634327806f,   0.634327806f,   -0.20533338f,
        0.116147919f,     -0.0758828064f,   0.0523224333f,    -0.0367319207f, 0.0257621265f,  -0.0178315212f,
        0.0120658134f,    -0.00791272709f,  0.004982877f,     -0.0029792361f, 0.00166496261f, -0.000848592253f,
        0.000376894984f,  -0.000130649557f,
    },
    {
        3.44590464e-05f, -6.99700409e-05f, 8.49981323e-05f, -3.20688884e-05f, -0.000165225994f, 0.000619420881f,
        -0.00148750895f, 0.00298261651f,   -0.00539419141f, 0.00912845752f,   -0.0147972109f,   0.0234295629f,
        -0.0370386181f,  0.0604467543f,    -0.109398807f,   0.283626849f,     0.913683017f,     -0.189851938f,
        0.106088084f,    -0.071531327f,    0.0515709379f,   -0.0380721015f,   0.0281748862f,    -0.0206327107f,
        0.0148112243f,   -0.010337126f,    0.00695539833f,  -0.00446690545f,  0.00270127054f,   -0.00150648363f,
        0.000746501214f, -0.000302244119f,
    },
};

constexpr float kHeadroom = 1.00115f;

// The largest magnitude on the stretch between the middle two of the 32 newest samples.
float stretchPeak(const float* run) {
    constexpr int mid = Limiter::kTaps / 2 - 1;
    float p = std::max(std::fabs(run[mid]), std::fabs(run[mid + 1]));
    for (const auto& taps : kInterpolator) {
        float sum = 0;
        for (int j = 0; j < Limiter::kTaps; ++j) sum += taps[j] * run[j];
        p = std::max(p, std::fabs(sum));
    }
    return p;
}

// The three phases' taps side by side, one vector per tap (the fourth lane is unused).
struct TapColumns {
    Four tap[Limiter::kTaps];
};

constexpr TapColumns tapColumns() {
    TapColumns c{};
    for (int j = 0; j < Limiter::kTaps; ++j)
        c.tap[j] = Four{kInterpolator[0][j], kInterpolator[1][j], kInterpolator[2][j], 0};
    return c;
}

constexpr TapColumns kColumns = tapColumns();

}  // namespace

float stereoStretchPeakReference(const float* left, const float* right) {
    return std::max(stretchPeak(left), stretchPeak(right));
}

// Each lane adds its products in the order stretchPeak does, so every sum has the same bits; the
// two channels' three phases run as two independent chains instead of six serial ones.
float stereoStretchPeak(const float* left, const float* right) {
    Four sumLeft{}, sumRight{};
    for (int j = 0; j < Limiter::kTaps; ++j) {
        sumLeft += kColumns.tap[j] * left[j];
        sumRight += kColumns.tap[j] * right[j];
    }
    constexpr int mid = Limiter::kTaps / 2 - 1;
    float l = std::max(std::fabs(left[mid]), std::fabs(left[mid + 1]));
    float r = std::max(std::fabs(right[mid]), std::fabs(right[mid + 1]));
    for (int k = 0; k < 3; ++k) {
        l = std::max(l, std::fabs(sumLeft[k]));
        r = std::max(r, std::fabs(sumRight[k]));
    }
    return std::max(l, r);
}

void Limiter::prepare(double rate) {
    const float r = coreRate(rate);
    lookAhead = std::clamp(static_cast<std::int32_t>(std::floor(0.0015 * r)), 8, kRing - 1);
    // The stretch ending at frame k is known kDetectDelay frames on; the frame leaves
    // lookAhead - 1 frames after it came, so the average may take the rest.
    window = std::max(lookAhead - kDetectDelay, 1);
    release = std::exp(-1.0f / (0.08f * r));
    left.fill(0);
    right.fill(0);
    peak.fill(0);
    gains.fill(1);
    historyLeft.fill(0);
    historyRight.fill(0);
    historyAt = 0;
    writeIndex = 0;
    gain = 1;
    released = 1;
    gainSum = window;
    heldMax = 0;
    heldAge = 0;
    quietFrames = kDetectDelay + 1;
}

void limiterFrame(Limiter& lim, float& left, float& right, float ceiling) {
    // A non-finite sample would stick in the held maximum for the whole window.
    left = sample(left);
    right = sample(right);
    ceiling = bounded(ceiling, 1e-6f, 1000.0f);
    const int i = lim.writeIndex;
    lim.left[i] = left;
    lim.right[i] = right;
    if (std::max(std::fabs(left), std::fabs(right)) >= 1e-7f) lim.quietFrames = 0;
    else if (lim.quietFrames <= Limiter::kDetectDelay) ++lim.quietFrames;

    constexpr int n = Limiter::kTaps;
    lim.historyAt = lim.historyAt + 1 == n ? 0 : lim.historyAt + 1;
    lim.historyLeft[lim.historyAt] = lim.historyLeft[lim.historyAt + n] = left;
    lim.historyRight[lim.historyAt] = lim.historyRight[lim.historyAt + n] = right;
    const float p =
        stereoStretchPeak(lim.historyLeft.data() + lim.historyAt + 1, lim.historyRight.data() + lim.historyAt + 1);
    lim.peak[i] = p;

    // Held over window + 1 stretches: both stretches that touch a frame set its gain.
    const int hold = lim.window + 1;
    if (p >= lim.heldMax) {
        lim.heldMax = p;
        lim.heldAge = 0;
    } else if (++lim.heldAge >= hold) {
        lim.heldMax = -1;
        for (int age = 0; age < hold; ++age) {
            const float v = lim.peak[(i - age + Limiter::kRing) % Limiter::kRing];
            if (v > lim.heldMax) {
                lim.heldMax = v;
                lim.heldAge = age;
            }
        }
    }

    // 0.01 dB of headroom: while the gain moves, the peaks between the output's samples are not
    // quite the gain times the input's.
    const float needed = lim.heldMax * kHeadroom;
    const float target = needed > ceiling ? ceiling / needed : 1.0f;
    if (target < lim.released) lim.released = target;
    else lim.released = lim.released * lim.release + target * (1.0f - lim.release);

    // The moving average of the held gain ramps down over the window and reaches the held value
    // as the peak leaves: no step, so no new peaks between the samples.
    const int leaving = (i - lim.window + Limiter::kRing) % Limiter::kRing;
    lim.gainSum += double(lim.released) - double(lim.gains[leaving]);
    lim.gains[i] = lim.released;
    if (i == Limiter::kRing - 1) {
        // Start the running sum afresh now and then, so rounding never builds up.
        double sum = 0;
        for (int age = 0; age < lim.window; ++age) sum += lim.gains[(i - age + Limiter::kRing) % Limiter::kRing];
        lim.gainSum = sum;
    }
    lim.gain = std::min(static_cast<float>(lim.gainSum / lim.window), 1.0f);

    const int out = (i - lim.lookAhead + 1 + Limiter::kRing) % Limiter::kRing;
    left = std::clamp(lim.left[out] * lim.gain, -ceiling, ceiling);
    right = std::clamp(lim.right[out] * lim.gain, -ceiling, ceiling);
    lim.writeIndex = (i + 1) % Limiter::kRing;
}

}  // namespace kelvo::dsp
