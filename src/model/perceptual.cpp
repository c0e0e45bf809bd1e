// Perceptual units of registry rows and the eased perceptual offset.
#include "model/perceptual.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvo::perceptual {
namespace {

// 10^(-24/20): level 0 sits at -24 dB, level 1 at 0 dB.
constexpr float kLevelFloor = 0.063095726f;
constexpr float kLevelSpan = 0.93690425f;  // 1 - kLevelFloor
// With it, 0 s maps to log2(0.005), about -7.64, instead of minus infinity.
constexpr float kTimeOffset = 0.005f;

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

// The order matters: the keys named first are levels whatever their unit text says. A row in
// seconds with a negative minimum stays in its own unit, since the logarithm can't take its
// values.
Unit unitOf(const param::Info& row) {
    if (is(row.key, "lfo_depth") || is(row.key, "lfo2_depth") || is(row.key, "pad_level")) return Unit::LEVEL;
    if (is(row.unit, "s") && row.min >= 0) return Unit::TIME;
    if (row.unit[0] == 's') return Unit::OWN;
    if (row.curve == param::Curve::LOG && row.min > 0) {
        if (is(row.unit, "Hz")) return Unit::OCTAVES;
        if (row.unit[0] == 'H') return Unit::OWN;
    }
    if (is(row.unit, "dB")) return Unit::DECIBELS;
    return Unit::OWN;
}

// The lower bounds keep the logarithms finite for zero or negative input. A LEVEL of 0.5 becomes
// 0.5316 after scaling, about -5.5 dB.
float toPerc(Unit unit, float x) {
    switch (unit) {
        case Unit::OCTAVES: return std::log2(std::max(x, 1e-9f));
        case Unit::LEVEL: return 20.0f * std::log10(std::max(x, 0.0f) * kLevelSpan + kLevelFloor);
        case Unit::TIME: return std::log2(std::max(x, 0.0f) + kTimeOffset);
        case Unit::OWN:
        case Unit::DECIBELS: break;
    }
    return x;
}

// Inverse of toPerc. Without the bound at 0, a LEVEL below -24 dB would come out negative.
float fromPerc(Unit unit, float p) {
    switch (unit) {
        case Unit::OCTAVES: return std::exp2(p);
        case Unit::LEVEL: return std::max((std::pow(10.0f, p / 20.0f) - kLevelFloor) / kLevelSpan, 0.0f);
        case Unit::TIME: return std::max(std::exp2(p) - kTimeOffset, 0.0f);
        case Unit::OWN:
        case Unit::DECIBELS: break;
    }
    return p;
}

// Works in perceptual units and converts back. On a 0..1 row in its own unit, value 0.5 with delta
// 1 aims at 1.5; the knee is 0.85, so the result is 0.85 + 0.15 × tanh(4.33), just under 1.
float offset(const param::Info& row, float value, float delta) {
    // A NaN delta would otherwise fall through every comparison and come out as NaN.
    if (delta == 0 || std::isnan(delta)) return value;
    Unit u = unitOf(row);
    float m = toPerc(u, row.min), l = toPerc(u, row.max), e = toPerc(u, value);
    float b = e + delta;
    float margin = (l - m) * 0.15f;
    if (b >= e) {
        // A value already inside the margin becomes the knee itself, so a small delta moves it
        // smoothly instead of making it jump.
        float knee = std::max(l - margin, e);
        if (b > knee) {
            // At the bound no room is left, and the division would be by zero.
            if (l - knee > 0) b = knee + (l - knee) * std::tanh((b - knee) / (l - knee));
            else b = std::max(e, std::min(b, knee));
        }
    } else {
        float knee = std::min(m + margin, e);
        if (b < knee) {
            if (knee - m > 0) b = knee - (knee - m) * std::tanh((knee - b) / (knee - m));
            else b = std::min(e, std::max(b, knee));
        }
    }
    // Skips the conversion back, whose rounding could alter an unmoved value.
    if (b == e) return value;
    return std::clamp(fromPerc(u, b), row.min, row.max);
}

}  // namespace kelvo::perceptual
