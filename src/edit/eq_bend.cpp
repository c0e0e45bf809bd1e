// Raised-cosine bending of the master EQ bands around a dragged one.
#include "edit/eq_bend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kelvo::workspace {
namespace {

constexpr float kMinGainDb = -12;
constexpr float kMaxGainDb = 12;
constexpr int kFreeReach = 4;  // without a lock the bend reaches three bands each way

float clampGain(double db) { return static_cast<float>(std::clamp(db, double{kMinGainDb}, double{kMaxGainDb})); }

// Bends the bands from band + direction outward until a locked band or the reach ends.
void bendSide(float* out, const float* start, const bool* locked, int band, int direction, double delta) {
    int reach = kFreeReach;
    for (int k = band + direction; k >= 0 && k < kEqBands; k += direction) {
        if (locked[k]) {
            reach = std::abs(k - band);
            break;
        }
    }
    for (int distance = 1; distance < reach; ++distance) {
        int k = band + direction * distance;
        if (k < 0 || k >= kEqBands) break;
        double weight = (1 + std::cos(std::numbers::pi * distance / reach)) / 2;
        out[k] = clampGain(start[k] + delta * weight);
    }
}

}  // namespace

void bendEq(float* out, const float* start, const bool* locked, int band, float gain) {
    if (band < 0 || band >= kEqBands || !std::isfinite(gain)) return;
    // A copy of the start values lets a caller bend its gains in place (out == start).
    std::array<float, kEqBands> from;
    std::copy(start, start + kEqBands, from.begin());
    std::copy(from.begin(), from.end(), out);
    out[band] = clampGain(gain);
    double delta = double{out[band]} - from[band];
    bendSide(out, from.data(), locked, band, -1, delta);
    bendSide(out, from.data(), locked, band, +1, delta);
}

}  // namespace kelvo::workspace
