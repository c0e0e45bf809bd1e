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
#include "engine/oscillators_organ.h"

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

// ORGAN as it was written: one wheel at a time, every step and fade made afresh each sample.
struct PlainOrgan {
    bool started = false;
    double horn = 0, drum = 0;
    float clickSlow = 1, clickFast = 1;

    float render(const OrganSettings& settings, const OscillatorInput& in, const float* sine, float* phases,
                 std::uint32_t& noise, float& side) {
        constexpr float kMultiple[8] = {0.5f, 1, 1.5f, 2, 3, 4, 5, 6};
        const float P = in.increment;
        const float e1 = in.engine[0], e2 = in.engine[1], e3 = in.engine[2];
        const float c = std::clamp(in.engine[3], 0.0f, 1.0f);
        const float Q = in.velocityBrightness;
        const double rate = in.rate > 0 ? in.rate : 48000.0;
        std::array<float, 8> level;
        if (settings.custom) {
            for (int i = 0; i < 8; ++i) level[i] = 0.8f * settings.drawbars[i];
        } else {
            level = {3.0f * e2 * (0.2f * e1 + 0.1f),
                     (0.4f * e2 + 0.8f) * (1.0f - 0.3f * e1),
                     0.42f * e1 + 0.08f,
                     0.58f * e1 + 0.22f,
                     0.46f * e1 + 0.04f,
                     0.48f * e1 + 0.07f,
                     0.26f * e1 + 0.02f,
                     0.28f * e1 + 0.02f};
        }
        const double speed = organRotorHz(e3);
        const float depth = std::min(4.0f * e3, 1.0f);
        if (!started) {
            const double t = double(settings.frames) / rate;
            horn = t * speed - std::floor(t * speed);
            drum = 0.83 * t * speed - std::floor(0.83 * t * speed);
            started = true;
        }
        const float hornSine = osc::sine(sine, float(horn));
        level[4] += Q * c * 0.55f * clickSlow;
        float lowL = 0, lowR = 0, highSum = 0;
        for (int i = 0; i < 8; ++i) {
            const float increment = std::min(kMultiple[i] * P, 0.49f);
            float gain = level[i] * std::clamp((0.46f - increment) / 0.06f, 0.0f, 1.0f);
            if (i >= 2) gain *= Q;
            float phase = phases[i];
            if (i >= 3) phase += depth * 1.8e-4f * float(rate) * (kMultiple[i] * P) * hornSine;
            const float x = gain * osc::sine(sine, phase);
            if (i >= 3) highSum += x;
            else lowL += x;
            float next = phases[i] + increment;
            if (next >= 1.0f) next -= std::floor(next);
            phases[i] = next >= 1.0f ? 0.0f : next;
        }
        lowR = lowL;
        const float hornCos = osc::sine(sine, float(horn) + 0.25f), drumCos = osc::sine(sine, float(drum) + 0.25f);
        const float highL = highSum * (1.0f - (0.5f - 0.5f * hornCos) * 0.42f * depth);
        const float highR = highSum * (1.0f - (0.5f + 0.5f * hornCos) * 0.42f * depth);
        lowL *= 1.0f - (0.5f - 0.5f * drumCos) * 0.18f * depth;
        lowR *= 1.0f - (0.5f + 0.5f * drumCos) * 0.18f * depth;
        float click = 0;
        if (clickFast > 1e-5f) click = Q * c * clickFast * 0.6f * osc::white(noise);
        const float left = 0.34f * (lowL + highL) + click;
        const float right = 0.34f * (lowR + highR) + click;
        clickSlow *= 1.0f - std::min(float(4.0 / rate), 1.0f);
        clickFast *= 1.0f - std::min(float(250.0 / rate), 1.0f);
        if (clickSlow < 1e-20f) clickSlow = 0;
        if (clickFast < 1e-20f) clickFast = 0;
        horn += speed / rate;
        horn -= std::floor(horn);
        drum += 0.83 * speed / rate;
        drum -= std::floor(drum);
        side = (right - left) * 0.5f;
        return (left + right) * 0.5f;
    }
};

// Four wheels at a time give the plain loop's bits: with the horn's vibrato throwing the upper
// wheels' phases past -1 and 2 (a high pitch at full rotor depth), with phases handed over from
// far outside 0..1 or at -0, and for the preset and custom drawbars.
TEST(OscillatorShortcuts, OrganWheelsAreThePlainLoop) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    struct Case {
        float increment, rotor;
        std::array<float, 8> phases;
    };
    const std::array<float, 8> zeros{};
    const std::array<float, 8> handed = {1.75f, -0.0f, 3.25f, -2.5f, 1.999f, 0.99f, -0.25f, 1e6f};
    const std::array<float, 8> edges = {0, std::nextafter(1.0f, 0.0f), 0.5f, -0.0f, 1.0f, 2.0f, -1.0f, 0.999f};
    const Case cases[] = {
        {0.0055f, 0.5f, zeros},  // a C4, the vibrato well inside a cycle
        {0.03f, 1.0f, zeros},    // the upper wheels' vibrato a cycle deep: past -1 and 2 now and then
        {0.45f, 1.0f, handed},   // every wheel at its step limit, the vibrato many cycles deep
        {0.012f, 0.3f, handed},  // phases from outside 0..1 settle
        {-0.0f, 0.0f, edges},    // a -0 increment with a still rotor
        {0.002f, 0.8f, edges},
    };
    for (const bool custom : {false, true}) {
        const OrganSettings settings{
            .custom = custom, .drawbars = {0.8f, 0.0f, 0.6f, -0.0f, 1.0f, 0.3f, 0.5f, 0.9f}, .frames = 12345};
        for (const Case& k : cases) {
            OscillatorInput in;
            in.engine = {0.6f, 0.4f, k.rotor, 0.5f};
            in.increment = k.increment;
            in.velocityBrightness = 0.8f;
            in.rate = 48000;
            OrganState state;
            PlainOrgan plain;
            std::array<float, 8> phases = k.phases, plainPhases = k.phases;
            std::uint32_t noise = 7, plainNoise = 7;
            for (int i = 0; i < 600; ++i) {
                float side = 0, plainSide = 0;
                const float m = renderOrgan(state, settings, in, table, phases.data(), noise, side);
                const float expected = plain.render(settings, in, table, plainPhases.data(), plainNoise, plainSide);
                ASSERT_EQ(bits(m), bits(expected))
                    << "increment " << k.increment << " custom " << custom << " at " << i;
                ASSERT_EQ(bits(side), bits(plainSide)) << "increment " << k.increment << " at " << i;
                for (int w = 0; w < 8; ++w)
                    ASSERT_EQ(bits(phases[std::size_t(w)]), bits(plainPhases[std::size_t(w)]))
                        << "wheel " << w << " increment " << k.increment << " at " << i;
            }
        }
    }
}

}  // namespace oscillator_shortcuts_test
}  // namespace kelvo
