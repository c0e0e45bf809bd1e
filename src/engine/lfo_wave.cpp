// The LFO shapes.
#include "engine/lfo_wave.h"

#include <bit>
#include <cmath>

namespace kelvo {

namespace {

// The random value of one cycle, -1..1 (below 1).
float cycleValue(std::uint32_t seed, std::int64_t cycle) {
    std::uint32_t u = seed ^ std::uint32_t(std::uint64_t(cycle) * 0x9E3779B1ull);
    u ^= u >> 16;
    u *= 0x7FEB352Du;
    u ^= u >> 15;
    u *= 0x846CA68Bu;
    return float((u >> 8) ^ (u >> 24)) * 0x1p-23f - 1.0f;
}

// pi / 2 in three parts, the first two of 33 bits so that n times them is exact for |n| <= 5.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// Taylor's sine and cosine of |r| <= pi / 4 + a little, the sine to r^13 and the cosine to r^14: the
// terms left out stay below 2^-45 of the result there, the roundings a few units of the last
// place. In Estrin's order: three short chains in place of one of six steps.
double sinNear(double r) {
    const double z = r * r, z2 = z * z, z4 = z2 * z2;
    const double p = (-1.0 / 6 + z * (1.0 / 120)) + z2 * (-1.0 / 5040 + z * (1.0 / 362880)) +
                     z4 * (-1.0 / 39916800 + z * (1.0 / 6227020800));
    return r + r * z * p;
}
double cosNear(double r) {
    const double z = r * r, z2 = z * z, z4 = z2 * z2;
    const double p = (1.0 / 24 + z * (-1.0 / 720)) + z2 * (1.0 / 40320 + z * (-1.0 / 3628800)) +
                     z4 * (1.0 / 479001600 + z * (-1.0 / 87178291200));
    return (1.0 - 0.5 * z) + z2 * p;
}

// a less its nearest multiple n of pi / 2 (|a| <= 8). a - n * kHalfPi1 is exact (the two lie within
// a factor of 2), the next step rounds once, by 2^-53 of the result, and the third part's error
// of 2^-118 stays far below 2^-40 of the smallest result (1.2e-16, at the double nearest pi).
// Adding and taking away 1.5 * 2^52 rounds to the nearest whole number without a library call.
struct Reduced {
    double r;
    int n;
};
Reduced reduced(double a) {
    constexpr double kRound = 0x1.8p52;
    const double n = (a * kTwoOverPi + kRound) - kRound;
    return {((a - n * kHalfPi1) - n * kHalfPi2) - n * kHalfPi3, int(n)};
}

// Whether x, within 2^-40 of the true value, could round to another float than a value as near
// it: the bits below a float's 24 lie 2^13 units of the last place or nearer to a midpoint. Zeros
// (whose sign the reduction loses) and the floats' subnormal range count as near.
bool nearMidpoint(double x) {
    if (!(std::fabs(x) >= 0x1p-125)) return true;
    constexpr std::uint64_t kBelow = (std::uint64_t(1) << 29) - 1, kMid = std::uint64_t(1) << 28;
    const std::uint64_t low = std::bit_cast<std::uint64_t>(x) & kBelow;
    return (low > kMid ? low - kMid : kMid - low) <= (std::uint64_t(1) << 13);
}

}  // namespace

float sineAsFloat(double a) {
    if (!(std::fabs(a) <= 8.0)) return float(std::sin(a));
    const Reduced q = reduced(a);
    double x = (q.n & 1) != 0 ? cosNear(q.r) : sinNear(q.r);
    if ((q.n & 2) != 0) x = -x;
    return nearMidpoint(x) ? float(std::sin(a)) : float(x);
}

float tangentAsFloat(double a) {
    // 0 < a <= pi / 4, the filters' inputs below a quarter of the rate, needs no reduction: there
    // tan's quotient of degrees 7 over 8 (from its continued fraction; whole coefficients, which
    // doubles hold exactly) stays within 2^-50 of the value, the roundings with it, so the
    // midpoint test holds as it does for the sine and cosine's quotient below.
    if (a > 0 && a <= 0x1.921fb54442d18p-1) {
        const double z = a * a;
        const double x = a * (((-36.0 * z + 6930.0) * z - 270270.0) * z + 2027025.0) /
                         ((((z - 630.0) * z + 51975.0) * z - 945945.0) * z + 2027025.0);
        return nearMidpoint(x) ? float(std::tan(a)) : float(x);
    }
    if (!(std::fabs(a) <= 8.0)) return float(std::tan(a));
    const Reduced q = reduced(a);
    const double s = sinNear(q.r), c = cosNear(q.r);
    const double x = (q.n & 1) != 0 ? -c / s : s / c;
    return nearMidpoint(x) ? float(std::tan(a)) : float(x);
}

float lfoWave(int shape, std::uint32_t seed, double phase) {
    // A phase the cycle count cannot hold would make the conversion undefined; it reads as 0.
    if (!std::isfinite(phase) || std::fabs(phase) > 0x1p52) phase = 0;
    const double n = std::floor(phase);
    float x = float(phase - n);
    if (x >= 1.0f) x = 0.0f;  // rounding of a phase just below a whole cycle
    const auto cycle = std::int64_t(n);
    const bool known = shape >= 0 && shape <= int(LfoShape::SMOOTH_RANDOM);
    switch (known ? LfoShape(shape) : LfoShape::SINE) {
        case LfoShape::TRIANGLE: return 1.0f - 4.0f * std::fabs(x - 0.5f);
        case LfoShape::SAW_DOWN: return 1.0f - 2.0f * x;
        case LfoShape::SAW_UP: return 2.0f * x - 1.0f;
        case LfoShape::SQUARE: return x < 0.5f ? 1.0f : -1.0f;
        case LfoShape::SAMPLE_AND_HOLD: return cycleValue(seed, cycle);
        case LfoShape::SMOOTH_RANDOM: {
            const float a = cycleValue(seed, cycle);
            const float b = cycleValue(seed, cycle + 1);
            return a + x * x * (3.0f - 2.0f * x) * (b - a);
        }
        case LfoShape::SINE: break;
    }
    return std::sin(2.0f * float(M_PI) * x);
}

}  // namespace kelvo
