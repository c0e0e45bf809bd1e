// The kernels' cheaper forms of a floor, a clamp or a division give, bit for bit, what the plain
// expressions give: at the range edges, the signed zeros and beyond the ranges they know.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_rift.h"
#include "engine/engine_state.h"
#include "engine/oscillator.h"
#include "engine/oscillators_analog.h"

namespace kelvo {
namespace oscillator_shortcuts_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

template <typename T>
auto bits(T x) {
    if constexpr (sizeof(T) == 4) return std::bit_cast<std::uint32_t>(x);
    else return std::bit_cast<std::uint64_t>(x);
}

// Phases at and beside every edge wrap() knows, the signed zeros, and ones it hands to the floor.
std::vector<double> phases() {
    std::vector<double> out = {-0.0, 0.0, 0.5, 1.0, 1.5, 2.0, -1.0, -0.5, -1.5, -2.0, 3.7, -7.25, 1e9, -1e9};
    for (const double edge : {-1.0, 0.0, 1.0, 2.0})
        for (const double d : {1e-3, 1e-7, 1e-12}) {
            out.push_back(edge - d);
            out.push_back(edge + d);
        }
    for (int i = -300; i <= 300; ++i) out.push_back(double(i) / 97.0);
    return out;
}

TEST(OscillatorShortcuts, WrapIsPhaseMinusItsFloorInFloatAndDouble) {
    for (const double p : phases()) {
        const float f = float(p);
        EXPECT_EQ(bits(osc::wrap(f)), bits(f - std::floor(f))) << p;
        EXPECT_EQ(bits(osc::wrap(p)), bits(p - std::floor(p))) << p;
        const float after = std::nextafter(f, 3.0f), before = std::nextafter(f, -3.0f);
        EXPECT_EQ(bits(osc::wrap(after)), bits(after - std::floor(after))) << p;
        EXPECT_EQ(bits(osc::wrap(before)), bits(before - std::floor(before))) << p;
    }
    EXPECT_TRUE(std::isnan(osc::wrap(kNaN)));
}

TEST(OscillatorShortcuts, SineOfPhaseIsTheSineTableRead) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    for (const double p : phases()) {
        const float f = float(p);
        for (const float x : {f, std::nextafter(f, 3.0f), std::nextafter(f, -3.0f)})
            EXPECT_EQ(bits(osc::sineOfPhase(table, x)), bits(osc::sine(table, x))) << x;
    }
}

TEST(OscillatorShortcuts, FiniteNonZeroIsFiniteAndNotZero) {
    constexpr float kMax = std::numeric_limits<float>::max(), kMin = std::numeric_limits<float>::min();
    constexpr float kTiny = std::numeric_limits<float>::denorm_min();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    for (const float x : {0.0f, kTiny, kMin, std::nextafter(kMin, 0.0f), 1.0f, 0.5f, kMax, std::nextafter(kMax, 0.0f),
                          kInf, kNaN, std::bit_cast<float>(0x7f800001u), std::bit_cast<float>(0xffffffffu)})
        for (const float v : {x, -x})
            EXPECT_EQ(osc::finiteNonZero(v), std::isfinite(v) && v != 0) << std::bit_cast<std::uint32_t>(v);
}

// The shape morph as it was written, every floor and the division by 0.3 in place.
float plainShape(const float* sine, float a, float d, float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    const float sn = osc::sine(sine, a);
    const float triangle = 1.0f - 4.0f * std::fabs(a - 0.5f);
    const float saw = -(2.0f * a - 1.0f - osc::polyBlep(a, d));
    const float h = a - 0.5f;
    const float square = (a < 0.5f ? 1.0f : -1.0f) + osc::polyBlep(a, d) - osc::polyBlep(h - std::floor(h), d);
    const float x = 3.0f * c;
    const int i = std::min(int(std::floor(x)), 2);
    const float low = i == 0 ? sn : i == 1 ? triangle : saw;
    const float high = i == 0 ? triangle : i == 1 ? saw : square;
    const float wave = low + (x - float(i)) * (high - low);
    return wave + std::clamp((d - 0.08f) / 0.3f, 0.0f, 1.0f) * (sn - wave);
}

TEST(OscillatorShortcuts, AnalogShapeIsThePlainMorph) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    // Increments at and below 0 and on both sides of where the pull toward the sine starts, shapes
    // on every neighbouring pair of waves and their joins and beyond, phases at the edges the
    // corrections reach.
    const std::array<float, 10> increments = {
        0, -0.0f, -0.01f, 0.001f, 0.02f, std::nextafter(0.08f, 0.0f), 0.08f, std::nextafter(0.08f, 1.0f), 0.2f, 0.45f};
    // The zero waves (a triangle at 0.25 and 0.75; at 0.5 with no correction, a -0 saw and a
    // square of -1) go on to the sine.
    const std::array<float, 15> shapes = {-0.5f,  -0.0f,    0,     0.2f,   1 / 3.0f,
                                          0.5f,   2 / 3.0f, 0.9f,  1,      1.5f,
                                          0.999f, 0.001f,   1e30f, -1e30f, std::numeric_limits<float>::infinity()};
    std::vector<float> at = {-0.0f, 0, 0.5f, std::nextafter(0.5f, 0.0f), std::nextafter(1.0f, 0.0f), 0.25f, 0.75f};
    for (int i = 0; i < 64; ++i) at.push_back(float(i) / 64.0f + 0.003f);
    for (const float d : increments)
        for (const float c : shapes)
            for (const float a : at)
                ASSERT_EQ(bits(analogShape(table, a, d, c)), bits(plainShape(table, a, d, c)))
                    << "a " << a << " d " << d << " c " << c;
}

TEST(OscillatorShortcuts, RiftShardWrapIsThePositionLessItsWholeShards) {
    for (const double length : {32.0, 517.0, 2048.0})
        for (const double p : phases())
            for (const double pos : {p * length, p * length + 0.37, p}) {
                const double plain = pos - std::floor(pos / length) * length;
                EXPECT_EQ(bits(riftShardWrap(pos, length)), bits(plain)) << pos << " in " << length;
                const double below = std::nextafter(length, 0.0);
                EXPECT_EQ(bits(riftShardWrap(below, length)), bits(below - std::floor(below / length) * length));
            }
}

}  // namespace oscillator_shortcuts_test
}  // namespace kelvo
