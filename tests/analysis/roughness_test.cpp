// The roughness meter's vector-lane filters (two, four or eight bands a vector) against the same filters run one band at a time:
// the same value, bit for bit, however the input is split into calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "analysis/measure.h"
#include "analysis/vector_lanes.h"

namespace kelvo::analysis {
namespace roughness_test {

// The meter written band by band in plain doubles.
double straightforwardRoughness(const std::vector<float>& mid) {
    constexpr double k1 = 0.01944344385374308;
    constexpr double k2 = 0.002614569920637133;
    const double centres[6] = {250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0};
    double sum = 0, weight = 0;
    for (double centre : centres) {
        const double w = 2.0 * std::numbers::pi * centre / 48000.0;
        const double alpha = std::sin(w) / 2.828, cosw = std::cos(w), scale = 1.0 / (1.0 + alpha);
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, e1 = 0, e2 = 0, e3 = 0, e4 = 0, s1 = 0, s2 = 0;
        double amplitudes = 0, fluctuation = 0, energy = 0;
        std::size_t counted = 0;
        for (std::size_t j = 0; j < mid.size(); ++j) {
            const double x = mid[j];
            const double y = (alpha * x - alpha * x2 + 2.0 * cosw * y1 - (1.0 - alpha) * y2) * scale;
            y2 = y1;
            y1 = y;
            e1 += (y * y - e1) * k1;
            e2 += (e1 - e2) * k1;
            e3 += (e2 - e3) * k1;
            e4 += (e3 - e4) * k1;
            const double a = std::sqrt(std::max(e4, 0.0));
            s1 += (a - s1) * k2;
            s2 += ((a - s1) - s2) * k2;
            const double mod = (a - s1) - s2;
            if (j >= 4800) {
                amplitudes += a;
                fluctuation += mod * mod;
                energy += y * y;
                ++counted;
            }
            x2 = x1;
            x1 = x;
        }
        if (counted > 0 && amplitudes > 1e-12) {
            const double c = static_cast<double>(counted);
            sum += energy * (std::sqrt(fluctuation / c) / (amplitudes / c));
            weight += energy;
        }
    }
    return weight > 0 ? sum / weight : 0.0;
}

struct Signal {
    const char* name;
    float (*sample)(int frame);
};

float tremolo(int i) {
    const double t = i / 48000.0;
    return float(0.5 * (1.0 + std::sin(2 * std::numbers::pi * 70 * t)) * std::sin(2 * std::numbers::pi * 1000 * t));
}

float noise(int i) {
    unsigned x = unsigned(i) * 2654435761u + 12345u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return float(x % 20001u) / 10000.0f - 1.0f;
}

// Silence through the settling time, then two tones beating 30 Hz apart.
float lateBeat(int i) {
    if (i < 9000) return 0;
    const double t = i / 48000.0;
    return float(0.3 * std::sin(2 * std::numbers::pi * 4000 * t) + 0.3 * std::sin(2 * std::numbers::pi * 4030 * t));
}

class Roughness : public testing::TestWithParam<Signal> {};

TEST_P(Roughness, PairedLanesMatchTheBandByBandFilters) {
    std::vector<float> mid(36000);
    for (int i = 0; i < int(mid.size()); ++i) mid[std::size_t(i)] = GetParam().sample(i);
    const double expected = straightforwardRoughness(mid);
    // Calls that split the settling time and the counted part at odd places.
    const std::size_t splits[] = {1, 4799, 3, 1000, 7777, 2, 22418};
    // Every width the machine has: two bands to a vector, four with AVX2, all six with AVX-512.
    for (const std::size_t lanes : {2, 4, 8}) {
        vectorLaneLimit() = lanes;
        if (vectorLanes() != lanes) continue;
        RoughnessMeter meter;
        std::size_t at = 0;
        for (std::size_t n : splits) {
            meter.feed(mid.data() + at, n);
            at += n;
        }
        vectorLaneLimit() = 8;
        ASSERT_EQ(at, mid.size());
        const double got = meter.value();
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
            << got << " against " << expected << " at " << lanes << " lanes";
        EXPECT_GT(got, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, Roughness,
                         testing::Values(Signal{"tremolo", tremolo}, Signal{"noise", noise},
                                         Signal{"late_beat", lateBeat}),
                         [](const testing::TestParamInfo<Signal>& info) { return std::string(info.param.name); });

TEST(Roughness, SilenceReadsZero) {
    const std::vector<float> mid(12000, 0.0f);
    RoughnessMeter meter;
    meter.feed(mid.data(), mid.size());
    EXPECT_EQ(meter.value(), 0.0);
}

}  // namespace roughness_test
}  // namespace kelvo::analysis
