// The kernels' cheaper forms of a floor, a clamp or a division give, bit for bit, what the plain
// expressions give: at the range edges, the signed zeros and beyond the ranges they know.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/dsp.h"
#include "engine/engine.h"
#include "engine/engine_rift.h"
#include "engine/engine_state.h"
#include "engine/engine_swarm.h"
#include "engine/engine_voice.h"
#include "engine/kind_input.h"
#include "engine/oscillator.h"
#include "engine/oscillator_lanes.h"
#include "engine/oscillators_analog.h"
#include "engine/oscillators_fm.h"
#include "engine/oscillators_organ.h"
#include "engine/oscillators_tine.h"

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

// The four-lane sine, phase step and bound give each lane the scalar helper's bits, whatever the
// other lanes hold: a phase beside the lane sine's -1..2 in one lane sends all four the long way.
TEST(OscillatorShortcuts, LaneHelpersAreTheScalarHelpers) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    std::vector<float> xs;
    for (const double p : phases()) {
        const float f = float(p);
        xs.insert(xs.end(), {f, std::nextafter(f, 3.0f), std::nextafter(f, -3.0f)});
    }
    constexpr float kInf = std::numeric_limits<float>::infinity();
    xs.insert(xs.end(), {kNaN, kInf, -kInf});
    const std::vector<float> steps = {0.0f, -0.0f, 0.01f, 0.49f, 1.0f, -0.3f, 2.5f};
    for (std::size_t n = 0; n < xs.size(); ++n)
        for (int lane = 0; lane < 4; ++lane) {
            // The other lanes inside the quick range, or one of them out of it.
            dsp::Four x = {0.25f, n % 3 == 0 ? 2.5f : 0.5f, 0.75f, -0.5f};
            x[lane] = xs[n];
            const dsp::Four sines = osc::sineOfPhase4(table, x);
            const dsp::Four step = {steps[n % steps.size()], 0.3f, 0.6f, 0.9f};
            const dsp::Four advanced = osc::advance4(x, step);
            const dsp::Four bounded = osc::unitBounded4(x);
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(bits(sines[k]), bits(osc::sineOfPhase(table, x[k]))) << x[k] << " in lane " << k;
                ASSERT_EQ(bits(advanced[k]), bits(osc::advance(x[k], step[k]))) << x[k] << " + " << step[k];
                ASSERT_EQ(bits(bounded[k]), bits(dsp::bounded(x[k], 0, 1))) << x[k];
            }
            // Two lanes: the phases come as {p0, p1, p0, p1}.
            const dsp::Four pair = {x[lane], x[(lane + 1) % 4], x[lane], x[(lane + 1) % 4]};
            const dsp::Four two = osc::sineOfPhase4<2>(table, pair);
            ASSERT_EQ(bits(two[0]), bits(osc::sineOfPhase(table, pair[0]))) << pair[0];
            ASSERT_EQ(bits(two[1]), bits(osc::sineOfPhase(table, pair[1]))) << pair[1];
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

// The noise's four steps by the table are four steps, and its sixteen draws made ahead in lanes
// are sixteen calls of white() in a row, the states and the scaled samples from the top down:
// from every single bit and states that reach the top bits, at mixes of both zeros, a subnormal,
// an infinity and a NaN.
TEST(OscillatorShortcuts, WhiteAheadIsSixteenDrawsInARow) {
    const float mixes[] = {0.5f, 0.0f, -0.0f, 0.37f, 1e-40f, -1.0f, std::numeric_limits<float>::infinity(), kNaN};
    std::vector<std::uint32_t> starts = {1u, 2u, 0x80000000u, 0xffffffffu, 0x7fffffffu, 0x00800000u, 22222u};
    std::uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) starts.push_back(seed = seed * 1664525u + 1013904223u);
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) starts.push_back(bit);
    for (const std::uint32_t start : starts) {
        std::uint32_t stepped = start;
        for (int k = 0; k < 4; ++k) stepped = osc::noiseStep(stepped);
        ASSERT_EQ(osc::noiseFourSteps(start), stepped) << "start " << start;
    }
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (const std::uint32_t start : starts)
            for (const float mix : mixes) {
                std::array<std::uint32_t, 16> states{}, plainStates{};
                std::array<float, 16> samples{}, plainSamples{};
                std::uint32_t plain = start;
                for (int c = 15; c >= 0; --c) {
                    plainSamples[std::size_t(c)] = mix * osc::white(plain);
                    plainStates[std::size_t(c)] = plain;
                }
                const std::uint32_t s = encoded ? osc::whiteAheadEncoded(start, mix, states.data(), samples.data())
                                                : osc::whiteAheadLanes(start, mix, states.data(), samples.data());
                ASSERT_EQ(s, plain) << "encoded " << encoded << " start " << start;
                for (std::size_t c = 0; c < 16; ++c) {
                    ASSERT_EQ(states[c], plainStates[c]) << "encoded " << encoded << " start " << start << " at " << c;
                    ASSERT_EQ(bits(samples[c]), bits(plainSamples[c]))
                        << "encoded " << encoded << " start " << start << " mix " << mix << " at " << c;
                }
            }
    }
}

// The draws made ahead from a top below 15 (a run's first draw later in a control update's frames)
// are top + 1 calls of white() in a row, from the top down, with zeros above the top: every top,
// from every single bit and states that reach the top bits, at mixes of both zeros and a NaN.
TEST(OscillatorShortcuts, WhiteAheadFromATopIsItsDrawsInARow) {
    if (!dsp::kAvx2) GTEST_SKIP() << "no eight-lane reads";
    const float mixes[] = {0.5f, 0.0f, -0.0f, 1e-40f, kNaN};
    std::vector<std::uint32_t> starts = {1u, 0x80000000u, 0xffffffffu, 0x7fffffffu, 22222u};
    std::uint32_t seed = 777;
    for (int i = 0; i < 100; ++i) starts.push_back(seed = seed * 1664525u + 1013904223u);
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1) starts.push_back(bit);
    for (std::int32_t top = 0; top < 16; ++top)
        for (const std::uint32_t start : starts)
            for (const float mix : mixes) {
                std::array<std::uint32_t, 16> states, plainStates{};
                std::array<float, 16> samples, plainSamples{};
                states.fill(0xdeadbeefu);
                samples.fill(kNaN);
                std::uint32_t plain = start;
                for (std::int32_t c = top; c >= 0; --c) {
                    plainSamples[std::size_t(c)] = mix * osc::white(plain);
                    plainStates[std::size_t(c)] = plain;
                }
                const std::uint32_t s = osc::whiteAheadEncodedFrom(top, start, mix, states.data(), samples.data());
                ASSERT_EQ(s, plain) << "top " << top << " start " << start;
                for (std::size_t c = 0; c < 16; ++c) {
                    ASSERT_EQ(states[c], plainStates[c]) << "top " << top << " start " << start << " at " << c;
                    ASSERT_EQ(bits(samples[c]), bits(plainSamples[c]))
                        << "top " << top << " start " << start << " mix " << mix << " at " << c;
                }
            }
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

// RIFT's branching flush gives dsp::flush: zeros of either sign, either side of the threshold, the
// smallest normals and subnormals, ordinary values, infinities and NaN.
TEST(OscillatorShortcuts, RiftFlushRareIsTheFlush) {
    const float edge = 1e-20f, inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f,
                            -0.0f,
                            edge,
                            std::nextafter(edge, 0.0f),
                            std::nextafter(edge, 1.0f),
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(),
                            3e-21f,
                            0.25f,
                            1.5f,
                            inf,
                            std::numeric_limits<float>::quiet_NaN()};
    for (const float v : values)
        for (const float x : {v, -v}) EXPECT_EQ(bits(riftFlushRare(x)), bits(dsp::flush(x))) << x;
}

// RIFT's shard window read without the wrap gives the wrapped read: every shard length, positions
// through the shard, at its start and just below its end.
TEST(OscillatorShortcuts, RiftWindowIsTheWrappedRead) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    for (int n = 32; n <= kRiftShard; ++n) {
        const double length = n;
        std::vector<double> positions = {0.0, 1e-300, std::nextafter(length, 0.0), length - 0.5, length / 2};
        for (int k = 1; k < 97; ++k) positions.push_back(length * double(k) / 97 + 0.013 * double(k % 5));
        for (const double pos : positions) {
            if (!(pos < length)) continue;
            const float plain = std::fabs(osc::sineOfPhase(table, float(pos / length * 0.5))) * 0.72f + 0.28f;
            ASSERT_EQ(bits(riftWindow(table, pos, length)), bits(plain)) << pos << " in " << length;
        }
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

// The organ wheels' cases: the vibrato past -1 and 2, phases handed over from far outside 0..1 or
// at -0, a -0 increment.
struct OrganWheelCase {
    float increment, rotor;
    std::array<float, 8> phases;
};
constexpr std::array<float, 8> kZeroPhases{};
constexpr std::array<float, 8> kHandedPhases = {1.75f, -0.0f, 3.25f, -2.5f, 1.999f, 0.99f, -0.25f, 1e6f};
const std::array<float, 8> kEdgePhases = {0, std::nextafter(1.0f, 0.0f), 0.5f, -0.0f, 1.0f, 2.0f, -1.0f, 0.999f};
const OrganWheelCase kOrganWheelCases[] = {
    {0.0055f, 0.5f, kZeroPhases},   // a C4, the vibrato well inside a cycle
    {0.03f, 1.0f, kZeroPhases},     // the upper wheels' vibrato a cycle deep: past -1 and 2 now and then
    {0.0192f, 1.0f, kZeroPhases},   // the 1 1/3' wheel's vibrato just short of a cycle deep
    {0.45f, 1.0f, kHandedPhases},   // every wheel at its step limit, the vibrato many cycles deep
    {0.012f, 0.3f, kHandedPhases},  // phases from outside 0..1 settle
    {-0.0f, 0.0f, kEdgePhases},     // a -0 increment with a still rotor
    {0.002f, 0.8f, kEdgePhases},
};

// Each wheel case at each of `rates`.
std::vector<std::pair<OrganWheelCase, double>> organWheelCasesAtRates(std::initializer_list<double> rates) {
    std::vector<std::pair<OrganWheelCase, double>> cases;
    for (const double rate : rates)
        for (const OrganWheelCase& k : kOrganWheelCases) cases.emplace_back(k, rate);
    return cases;
}

// Four wheels at a time give the plain loop's bits: with the horn's vibrato throwing the upper
// wheels' phases past -1 and 2 (a high pitch at full rotor depth), with phases handed over from
// far outside 0..1 or at -0, and for the preset and custom drawbars.
TEST(OscillatorShortcuts, OrganWheelsAreThePlainLoop) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    for (const bool custom : {false, true}) {
        const OrganSettings settings{
            .custom = custom, .drawbars = {0.8f, 0.0f, 0.6f, -0.0f, 1.0f, 0.3f, 0.5f, 0.9f}, .frames = 12345};
        for (const OrganWheelCase& k : kOrganWheelCases) {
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

// The preset drawbars' levels and gains kept for held E1, E2 and Q are the ones the plain loop
// makes: E1, E2 and Q moving alone, together, across a signed zero and through NaN, and the
// click's E4 moving while they hold.
TEST(OscillatorShortcuts, OrganLevelsFollowTheirKnobs) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const float e1s[] = {0.6f, 0.6f, 0.2f, 0.0f, -0.0f, 1.0f, 0.35f};
    const float e2s[] = {0.4f, 0.0f, -0.0f, 0.9f, kNaN, 0.25f, 0.4f, 1.0f, 0.0f};
    const float qs[] = {0.8f, 0.8f, 0.0f, -0.0f, 1.0f, kNaN};
    OscillatorInput in;
    in.increment = 0.006f;
    in.velocityBrightness = 0.8f;
    in.rate = 48000;
    OrganState state;
    PlainOrgan plain;
    std::array<float, 8> phases{}, plainPhases{};
    std::uint32_t noise = 7, plainNoise = 7;
    for (int i = 0; i < 900; ++i) {
        // E1 steps every 70 samples, E2 every 45, Q every 55: each moves alone, and now and then
        // two or all at once.
        in.engine = {e1s[(i / 70) % 7], e2s[(i / 45) % 9], 0.5f, (i / 20) % 3 == 0 ? 0.9f : 0.1f};
        in.velocityBrightness = qs[(i / 55) % 6];
        float side = 0, plainSide = 0;
        const float m = renderOrgan(state, OrganSettings{}, in, table, phases.data(), noise, side);
        const float expected = plain.render(OrganSettings{}, in, table, plainPhases.data(), plainNoise, plainSide);
        ASSERT_EQ(bits(m), bits(expected)) << "at " << i;
        ASSERT_EQ(bits(side), bits(plainSide)) << "at " << i;
    }
}

// The rotor's speed, depth and steps and the wheels' vibrato depths kept for a held ROTOR, rate and
// pitch are the ones the plain loop makes: each moving alone and together, ROTOR across a signed
// zero and the still band, the rate between two and the pitch every few samples.
TEST(OscillatorShortcuts, OrganRotorFollowsItsKnobTheRateAndThePitch) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const float rotors[] = {0.5f, 0.5f, -0.0f, 0.0f, 0.005f, 1.0f, 0.25f};
    const double rates[] = {48000, 48000, 44100, 96000, 0};
    const float increments[] = {0.006f, 0.0061f, 0.03f, 0.3f, -0.0f, 0.0f};
    for (const bool custom : {false, true}) {
        const OrganSettings settings{
            .custom = custom, .drawbars = {0.8f, 0.0f, 0.6f, -0.0f, 1.0f, 0.3f, 0.5f, 0.9f}, .frames = 98765};
        OscillatorInput in;
        in.engine = {0.6f, 0.4f, 0.5f, 0.7f};
        in.velocityBrightness = 0.8f;
        OrganState state;
        PlainOrgan plain;
        std::array<float, 8> phases{}, plainPhases{};
        std::uint32_t noise = 7, plainNoise = 7;
        for (int i = 0; i < 1200; ++i) {
            // ROTOR steps every 50 samples, the rate every 70, the pitch every 9.
            in.engine[2] = rotors[(i / 50) % 7];
            in.rate = rates[(i / 70) % 5];
            in.increment = increments[(i / 9) % 6];
            float side = 0, plainSide = 0;
            const float m = renderOrgan(state, settings, in, table, phases.data(), noise, side);
            const float expected = plain.render(settings, in, table, plainPhases.data(), plainNoise, plainSide);
            ASSERT_EQ(bits(m), bits(expected)) << "custom " << custom << " at " << i;
            ASSERT_EQ(bits(side), bits(plainSide)) << "custom " << custom << " at " << i;
            for (int w = 0; w < 8; ++w)
                ASSERT_EQ(bits(phases[std::size_t(w)]), bits(plainPhases[std::size_t(w)]))
                    << "wheel " << w << " at " << i;
        }
    }
}

// The clicks' decays taken as a pair are the plain loop's: at rates so low that a decay's keep is
// 0 or near it, where the clicks reach the 1e-20 floor and are stored as 0, one before the other.
TEST(OscillatorShortcuts, OrganClicksFadeAsThePlainLoop) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const double rates[] = {3.5, 4.0, 5.0, 200.0, 250.0, 300.0, 48000.0};
    for (const double rate : rates) {
        OscillatorInput in;
        in.engine = {0.6f, 0.4f, 0.5f, 0.9f};
        in.increment = 0.006f;
        in.velocityBrightness = 0.8f;
        in.rate = rate;
        OrganState state;
        PlainOrgan plain;
        std::array<float, 8> phases{}, plainPhases{};
        std::uint32_t noise = 7, plainNoise = 7;
        for (int i = 0; i < 400; ++i) {
            float side = 0, plainSide = 0;
            const float m = renderOrgan(state, OrganSettings{}, in, table, phases.data(), noise, side);
            const float expected = plain.render(OrganSettings{}, in, table, plainPhases.data(), plainNoise, plainSide);
            ASSERT_EQ(bits(m), bits(expected)) << "rate " << rate << " at " << i;
            ASSERT_EQ(bits(side), bits(plainSide)) << "rate " << rate << " at " << i;
            ASSERT_EQ(bits(state.clickSlow), bits(plain.clickSlow)) << "rate " << rate << " at " << i;
            ASSERT_EQ(bits(state.clickFast), bits(plain.clickFast)) << "rate " << rate << " at " << i;
        }
    }
}

// The wide encoding's eight-lane wheels give the four-lane ones' bits: the wheels' cases above
// (the vibrato past -1 and 2, phases handed over from far outside 0..1 or at -0, a -0 increment),
// with E1, E2, Q, ROTOR and the pitch moving now and then, for the preset and custom drawbars, at
// a common rate and at one so low that the rotor's phases step past 2.
TEST(OscillatorShortcuts, OrganWideWheelsAreTheFourLaneOnes) {
    if (!dsp::kAvx2) GTEST_SKIP() << "no wide encoding here";
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    for (const bool custom : {false, true}) {
        const OrganSettings settings{
            .custom = custom, .drawbars = {0.8f, 0.0f, 0.6f, -0.0f, 1.0f, 0.3f, 0.5f, 0.9f}, .frames = 4321};
        for (const auto& [k, rate] : organWheelCasesAtRates({48000.0, 4.0})) {
            OscillatorInput in;
            in.increment = k.increment;
            in.rate = rate;
            OrganState narrow, wide;
            std::array<float, 8> narrowPhases = k.phases, widePhases = k.phases;
            std::uint32_t narrowNoise = 7, wideNoise = 7;
            for (int i = 0; i < 900; ++i) {
                // E1 and Q step every 130 samples, ROTOR every 170, the pitch every 300.
                in.engine = {(i / 130) % 2 ? 0.2f : 0.6f, 0.4f, (i / 170) % 2 ? k.rotor * 0.5f : k.rotor, 0.5f};
                in.velocityBrightness = (i / 130) % 3 ? 0.8f : 0.35f;
                in.increment = (i / 300) % 2 ? k.increment * 0.75f : k.increment;
                float narrowSide = 0, wideSide = 0;
                const float m =
                    renderOrgan(narrow, settings, in, table, narrowPhases.data(), narrowNoise, narrowSide, false);
                const float w = renderOrgan(wide, settings, in, table, widePhases.data(), wideNoise, wideSide, true);
                ASSERT_EQ(bits(w), bits(m))
                    << "increment " << k.increment << " rate " << rate << " custom " << custom << " at " << i;
                ASSERT_EQ(bits(wideSide), bits(narrowSide)) << "increment " << k.increment << " at " << i;
                for (int v = 0; v < 8; ++v)
                    ASSERT_EQ(bits(widePhases[std::size_t(v)]), bits(narrowPhases[std::size_t(v)]))
                        << "wheel " << v << " increment " << k.increment << " at " << i;
                ASSERT_EQ(bits(wide.horn), bits(narrow.horn)) << "at " << i;
                ASSERT_EQ(bits(wide.drum), bits(narrow.drum)) << "at " << i;
                ASSERT_EQ(bits(wide.clickFast), bits(narrow.clickFast)) << "at " << i;
            }
        }
    }
}

// The frames made ahead and handed out one a call give the frame-by-frame form's bits: the wheels'
// cases above at a common rate, another, and one so low that the click fades at once and the
// rotor's phases step past 2; with E1 and Q, the click's E4, ROTOR, the pitch and the custom
// drawbars moving now and then, E4 moving frame after frame and every few frames, the phases started again at 0 under a batch, and a copy of the
// voice (as a unison member takes it) going on from the middle of a batch.
TEST(OscillatorShortcuts, OrganFramesMadeAheadAreTheFrameByFrameOnes) {
    if (!dsp::kAvx2) GTEST_SKIP() << "frames are made ahead only in the wide encoding";
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    struct Voice {
        OrganState state;
        std::array<float, 8> phases;
        std::uint32_t noise = 7;
    };
    int handedOut = 0;
    for (const bool custom : {false, true}) {
        OrganSettings settings{
            .custom = custom, .drawbars = {0.8f, 0.0f, 0.6f, -0.0f, 1.0f, 0.3f, 0.5f, 0.9f}, .frames = 777};
        for (const auto& [k, rate] : organWheelCasesAtRates({48000.0, 44100.0, 4.0})) {
            OscillatorInput in;
            in.rate = rate;
            auto made = std::make_unique<Voice>(), plain = std::make_unique<Voice>();
            auto madeCopy = std::make_unique<Voice>(), plainCopy = std::make_unique<Voice>();
            made->phases = plain->phases = k.phases;
            for (int i = 0; i < 6000; ++i) {
                in.engine = {(i / 700) % 2 ? 0.2f : 0.6f, 0.4f, (i / 1300) % 2 ? k.rotor * 0.5f : k.rotor,
                             (i / 1100) % 2 ? 0.5f : 0.0f};
                // E4 moving frame after frame as a lane moves it, then held for four, five and
                // eight frames at a time: batches are made just as it has held long enough.
                if (i >= 2000 && i < 2800) {
                    const int every = i < 2200 ? 1 : i < 2400 ? 4 : i < 2600 ? 5 : 8;
                    in.engine[3] = 0.3f + 0.001f * float((i / every) % 50);
                }
                in.velocityBrightness = (i / 700) % 3 ? 0.8f : 0.35f;
                in.increment = (i / 1700) % 2 ? k.increment * 0.75f : k.increment;
                settings.drawbars[4] = (i / 900) % 2 ? 0.25f : 1.0f;
                if (i == 3333) made->phases = plain->phases = {};
                if (i == 4000) {
                    *madeCopy = *made;
                    *plainCopy = *plain;
                }
                const auto step = [&](Voice& a, Voice& b, const char* which) {
                    float sideA = 0, sideB = 0;
                    const float m = renderOrgan(a.state, settings, in, table, a.phases.data(), a.noise, sideA);
                    handedOut += a.state.count > 0 && a.state.next > 1;
                    const float expected =
                        renderOrgan(b.state, settings, in, table, b.phases.data(), b.noise, sideB, false);
                    const auto where = [&] {
                        return testing::Message() << which << " increment " << k.increment << " rate " << rate
                                                  << " custom " << custom << " at " << i;
                    };
                    ASSERT_EQ(bits(m), bits(expected)) << where();
                    ASSERT_EQ(bits(sideA), bits(sideB)) << where();
                    for (int w = 0; w < 8; ++w)
                        ASSERT_EQ(bits(a.phases[std::size_t(w)]), bits(b.phases[std::size_t(w)])) << where();
                    ASSERT_EQ(bits(a.state.horn), bits(b.state.horn)) << where();
                    ASSERT_EQ(bits(a.state.drum), bits(b.state.drum)) << where();
                    for (int r = 0; r < 4; ++r)
                        ASSERT_EQ(bits(a.state.rotorSines[std::size_t(r)]), bits(b.state.rotorSines[std::size_t(r)]))
                            << where();
                    ASSERT_EQ(bits(a.state.clickSlow), bits(b.state.clickSlow)) << where();
                    ASSERT_EQ(bits(a.state.clickFast), bits(b.state.clickFast)) << where();
                    ASSERT_EQ(a.noise, b.noise) << where();
                };
                step(*made, *plain, "voice");
                if (HasFatalFailure()) return;
                if (i >= 4000) {
                    step(*madeCopy, *plainCopy, "copy");
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
    // The batches start once the click fades (at once at the lowest rate), where the wheels and the
    // rotor keep to the wide frame's range.
    EXPECT_GT(handedOut, 50000);
}

// A batch made ahead is handed out only while the inputs it was made for hold: each input moved
// alone in the middle of a batch, once (the increment, Q, the rate, E1..E4) or now and then (the
// brightness, the frequency and the velocity, which no frame reads), gives the frame-by-frame
// form's bits, and the inputs no frame reads leave the batch being handed out.
TEST(OscillatorShortcuts, OrganFramesMadeAheadHoldToTheirInputs) {
    if (!dsp::kAvx2) GTEST_SKIP() << "frames are made ahead only in the wide encoding";
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    struct Move {
        const char* name;
        void (*apply)(OscillatorInput&, int);
        bool read;  // whether a frame reads it: a move drops the batch
    };
    const Move moves[] = {
        {"increment", [](OscillatorInput& in, int) { in.increment = 0.0071f; }, true},
        {"Q", [](OscillatorInput& in, int) { in.velocityBrightness = 0.7f; }, true},
        {"rate", [](OscillatorInput& in, int) { in.rate = 44100; }, true},
        {"rate 0", [](OscillatorInput& in, int) { in.rate = 0; }, true},
        {"E1", [](OscillatorInput& in, int) { in.engine[0] = 0.61f; }, true},
        {"E2", [](OscillatorInput& in, int) { in.engine[1] = 0.41f; }, true},
        {"ROTOR", [](OscillatorInput& in, int) { in.engine[2] = 0.51f; }, true},
        {"click", [](OscillatorInput& in, int) { in.engine[3] = 0.01f; }, true},
        {"brightness", [](OscillatorInput& in, int i) { in.brightness = 0.01f * float(i % 97); }, false},
        {"frequency", [](OscillatorInput& in, int i) { in.frequency = 300.0f + float(i); }, false},
        {"velocity", [](OscillatorInput& in, int i) { in.velocity = 0.01f * float(i % 89); }, false},
    };
    for (const Move& move : moves) {
        OscillatorInput in;
        in.engine = {0.6f, 0.4f, 0.5f, 0.0f};
        in.increment = 0.007f;
        in.velocityBrightness = 0.8f;
        in.rate = 48000;
        auto made = std::make_unique<OrganState>(), plain = std::make_unique<OrganState>();
        std::array<float, 8> madePhases{}, plainPhases{};
        std::uint32_t madeNoise = 7, plainNoise = 7;
        int handedOut = 0;
        for (int i = 0; i < 6000; ++i) {
            // The click fades in some 2,200 frames; from 3,000 on the batches run long.
            if (i >= 3100 && (move.read ? i == 3100 : i % 3 == 0)) move.apply(in, i);
            float madeSide = 0, plainSide = 0;
            const OrganSettings settings{.frames = 99};
            const float m = renderOrgan(*made, settings, in, table, madePhases.data(), madeNoise, madeSide);
            const float expected =
                renderOrgan(*plain, settings, in, table, plainPhases.data(), plainNoise, plainSide, false);
            handedOut += i > 3100 && made->next > 1;
            ASSERT_EQ(bits(m), bits(expected)) << move.name << " at " << i;
            ASSERT_EQ(bits(madeSide), bits(plainSide)) << move.name << " at " << i;
            for (int w = 0; w < 8; ++w)
                ASSERT_EQ(bits(madePhases[std::size_t(w)]), bits(plainPhases[std::size_t(w)])) << move.name << " at " << i;
            ASSERT_EQ(bits(made->horn), bits(plain->horn)) << move.name << " at " << i;
            ASSERT_EQ(bits(made->clickSlow), bits(plain->clickSlow)) << move.name << " at " << i;
        }
        // Unread inputs moving: the frames are still handed out, nearly all of them.
        if (!move.read) {
            EXPECT_GT(handedOut, 2800) << move.name;
        }
    }
}

// A run's frame whose inputs are the bits of the frame before takes the next frame made ahead on
// the count alone (takeOrganHeld), else makes it: each input moved in the middle of a batch, for
// one frame or from there on, the frames after it held again, gives the frame-by-frame form's
// bits. The frame that moved drops the batch, so the held one after it finds none to take.
TEST(OscillatorShortcuts, OrganFramesHandedOutOnHeldInputs) {
    if (!dsp::kAvx2) GTEST_SKIP() << "frames are made ahead only in the wide encoding";
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    struct Move {
        const char* name;
        void (*apply)(OscillatorInput&, OrganSettings&);
    };
    const Move moves[] = {
        {"increment", [](OscillatorInput& in, OrganSettings&) { in.increment = 0.0071f; }},
        {"Q", [](OscillatorInput& in, OrganSettings&) { in.velocityBrightness = 0.7f; }},
        {"rate", [](OscillatorInput& in, OrganSettings&) { in.rate = 44100; }},
        {"E1", [](OscillatorInput& in, OrganSettings&) { in.engine[0] = 0.61f; }},
        {"E2", [](OscillatorInput& in, OrganSettings&) { in.engine[1] = 0.41f; }},
        {"ROTOR", [](OscillatorInput& in, OrganSettings&) { in.engine[2] = 0.51f; }},
        {"click", [](OscillatorInput& in, OrganSettings&) { in.engine[3] = 0.01f; }},
        {"drawbars", [](OscillatorInput&, OrganSettings& s) { s.custom = true; }},
    };
    for (const Move& move : moves) {
        for (const bool once : {true, false}) {
            OscillatorInput in;
            in.engine = {0.6f, 0.4f, 0.5f, 0.0f};
            in.increment = 0.007f;
            in.velocityBrightness = 0.8f;
            in.rate = 48000;
            OrganSettings settings{.custom = false, .drawbars = {0.8f, 0.0f, 0.6f, 0.2f, 1.0f, 0.3f, 0.5f, 0.9f},
                                   .frames = 99};
            const OscillatorInput start = in;
            const OrganSettings startSettings = settings;
            OscillatorInput before = in;
            OrganSettings settingsBefore = settings;
            auto made = std::make_unique<OrganState>(), plain = std::make_unique<OrganState>();
            std::array<float, 8> madePhases{}, plainPhases{};
            std::uint32_t madeNoise = 7, plainNoise = 7;
            int handedHeld = 0;
            for (int i = 0; i < 6000; ++i) {
                // The click fades in some 2,200 frames; from 3,000 on the batches run long. A move
                // now and then, at places in a batch that differ.
                const bool moved = i >= 3100 && i % 257 == 0;
                if (moved) move.apply(in, settings);
                else if (once) in = start, settings = startSettings;
                // As a run tells it: every input's bits and the Track as the frame before's.
                const auto same = [](float a, float b) { return bits(a) == bits(b); };
                const bool held = i > 0 && std::memcmp(in.engine.data(), before.engine.data(), sizeof in.engine) == 0 &&
                                  same(in.increment, before.increment) && same(in.brightness, before.brightness) &&
                                  same(in.velocityBrightness, before.velocityBrightness) &&
                                  same(in.frequency, before.frequency) && bits(in.rate) == bits(before.rate) &&
                                  settings.custom == settingsBefore.custom &&
                                  std::memcmp(settings.drawbars.data(), settingsBefore.drawbars.data(),
                                              sizeof settings.drawbars) == 0;
                before = in;
                settingsBefore = settings;
                float madeSide = 0, plainSide = 0, m = 0;
                if (held) {
                    const std::int32_t next = made->next;
                    if (takeOrganHeld(*made, madePhases.data(), madeSide, m)) handedHeld += next > 0;
                    else m = renderOrganUnmade(*made, settings, in, table, madePhases.data(), madeNoise, madeSide);
                } else {
                    m = renderOrgan(*made, settings, in, table, madePhases.data(), madeNoise, madeSide);
                }
                const float expected =
                    renderOrgan(*plain, settings, in, table, plainPhases.data(), plainNoise, plainSide, false);
                const auto where = [&] { return testing::Message() << move.name << (once ? " once" : "") << " at " << i; };
                ASSERT_EQ(bits(m), bits(expected)) << where();
                ASSERT_EQ(bits(madeSide), bits(plainSide)) << where();
                for (int w = 0; w < 8; ++w)
                    ASSERT_EQ(bits(madePhases[std::size_t(w)]), bits(plainPhases[std::size_t(w)])) << where();
                ASSERT_EQ(bits(made->horn), bits(plain->horn)) << where();
                ASSERT_EQ(bits(made->drum), bits(plain->drum)) << where();
                ASSERT_EQ(bits(made->clickSlow), bits(plain->clickSlow)) << where();
                ASSERT_EQ(bits(made->clickFast), bits(plain->clickFast)) << where();
            }
            // Most frames after the click faded are handed out on held inputs.
            EXPECT_GT(handedHeld, 2000) << move.name << (once ? " once" : "");
        }
    }
}

// Phases handed over under a batch (from far outside 0..1, at -0, at the edges of a cycle) drop it,
// and the batches made from them give the frame-by-frame form's bits, at a pitch whose upper
// wheels' vibrato is nearly a cycle deep.
TEST(OscillatorShortcuts, OrganFramesMadeAheadFromHandedPhases) {
    if (!dsp::kAvx2) GTEST_SKIP() << "frames are made ahead only in the wide encoding";
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    for (const auto& handed : {kHandedPhases, kEdgePhases}) {
        for (const float increment : {0.0055f, 0.0192f}) {
            OscillatorInput in;
            in.engine = {0.6f, 0.4f, 1.0f, 0.0f};
            in.increment = increment;
            in.velocityBrightness = 0.8f;
            in.rate = 48000;
            auto made = std::make_unique<OrganState>(), plain = std::make_unique<OrganState>();
            std::array<float, 8> madePhases{}, plainPhases{};
            std::uint32_t madeNoise = 7, plainNoise = 7;
            for (int i = 0; i < 5000; ++i) {
                // Once the click has faded the batches run; then the phases are handed over twice.
                if (i == 3000 || i == 4100) madePhases = plainPhases = handed;
                float madeSide = 0, plainSide = 0;
                const OrganSettings settings{.frames = 5};
                const float m = renderOrgan(*made, settings, in, table, madePhases.data(), madeNoise, madeSide);
                const float expected =
                    renderOrgan(*plain, settings, in, table, plainPhases.data(), plainNoise, plainSide, false);
                ASSERT_EQ(bits(m), bits(expected)) << "increment " << increment << " at " << i;
                ASSERT_EQ(bits(madeSide), bits(plainSide)) << "increment " << increment << " at " << i;
                for (int w = 0; w < 8; ++w)
                    ASSERT_EQ(bits(madePhases[std::size_t(w)]), bits(plainPhases[std::size_t(w)]))
                        << "wheel " << w << " increment " << increment << " at " << i;
            }
        }
    }
}

// The rotor's sines of frames made ahead, read eight frames from one run of table values where
// their positions lie near, give the frame-by-frame form's bits at rates where the horn steps an
// eighth of a table value a frame up to two: the eight frames' positions spread over fewer than
// seven values, seven, and more, and over the table's end.
TEST(OscillatorShortcuts, OrganRotorMadeAheadAtEveryStep) {
    if (!dsp::kAvx2) GTEST_SKIP() << "frames are made ahead only in the wide encoding";
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    // Table values the horn steps a frame at full ROTOR: its turns a second x 2048 / rate.
    const double hornValues = organRotorHz(1.0f) * 2048.0;
    int handedOut = 0;
    for (const double step : {0.125, 0.5, 6.0 / 7.0, 1.0, 8.0 / 7.0, 2.0}) {
        OscillatorInput in;
        in.engine = {0.6f, 0.4f, 1.0f, 0.0f};
        in.increment = 0.0031f;
        in.velocityBrightness = 0.8f;
        in.rate = hornValues / step;
        auto made = std::make_unique<OrganState>(), plain = std::make_unique<OrganState>();
        std::array<float, 8> madePhases{}, plainPhases{};
        std::uint32_t madeNoise = 7, plainNoise = 7;
        // Past a whole turn of the horn, so its sine and both cosines go over the table's end.
        const int frames = int(2048.0 / step) + 3000;
        for (int i = 0; i < frames; ++i) {
            float madeSide = 0, plainSide = 0;
            const OrganSettings settings{.frames = 321};
            const float m = renderOrgan(*made, settings, in, table, madePhases.data(), madeNoise, madeSide);
            handedOut += made->next > 1;
            const float expected =
                renderOrgan(*plain, settings, in, table, plainPhases.data(), plainNoise, plainSide, false);
            ASSERT_EQ(bits(m), bits(expected)) << "step " << step << " at " << i;
            ASSERT_EQ(bits(madeSide), bits(plainSide)) << "step " << step << " at " << i;
            for (int r = 0; r < 4; ++r)
                ASSERT_EQ(bits(made->rotorSines[std::size_t(r)]), bits(plain->rotorSines[std::size_t(r)]))
                    << "step " << step << " at " << i;
        }
    }
    EXPECT_GT(handedOut, 20000);
}

// FM's twice-rate steps as they were written: one at a time, the feedback always added and the
// index limit made afresh; the ring filtered a tap at a time into four running sums, and the saw.
struct PlainFmSteps {
    float y1 = 0, y2 = 0, y3 = 0, y4 = 0;
    std::array<float, 2 * kFmTaps> carrier{};
    std::int32_t at = 0;

    // The filter's run, oldest first.
    const float* run() const { return carrier.data() + at + 1; }

    float step(const OscillatorInput& in, const float* sine, float* phases) {
        const float P = in.increment;
        const float e2 = in.engine[1], e4 = in.engine[3];
        const float ratio = 4.0f * e2 + 1.0f;
        const float feedback = 0.5f * 0.32f * e4 * std::min(in.velocityBrightness, 1.0f) * in.brightness;
        const float limit =
            P > 0 ? std::max((0.42f / P - 1.0f) / ratio - 1.0f, 0.0f) / 1.51f : std::numeric_limits<float>::max();
        const float depth = 0.24f * std::min(limit, fmIndex(in));
        const float phaseC = phases[0], phaseM = phases[1];
        const float incrementM = std::min(P * ratio, 0.45f);
        for (int k = 0; k < kFmOversampling; ++k) {
            const float fed = 0.5f * ((y2 + y3 + y4) + y1);
            const float kStep = 1.0f / float(kFmOversampling);
            const float y = osc::sineOfPhase(sine, phaseM + float(k) * kStep * incrementM + feedback * fed);
            y4 = y3;
            y3 = y2;
            y2 = y1;
            y1 = y;
            const float c = osc::sineOfPhase(sine, phaseC + float(k) * kStep * P + depth * y);
            at = at + 1 == kFmTaps ? 0 : at + 1;
            carrier[std::size_t(at)] = c;
            carrier[std::size_t(at + kFmTaps)] = c;
        }
        std::array<float, 4> sums{};
        for (int i = 0; i < kFmTaps; ++i)
            sums[std::size_t(i % 4)] += kFmOldestFirst[std::size_t(i)] * carrier[std::size_t(at + 1 + i)];
        const float filtered = (sums[0] + sums[2]) + (sums[1] + sums[3]);
        const float phaseSaw = osc::wrap(phaseC - float(kFmDelay) * P);
        const float m =
            0.72f * filtered + 0.22f * in.engine[2] * (2.0f * phaseSaw - 1.0f - osc::polyBlep(phaseSaw, P));
        phases[0] = osc::advance(phaseC, P);
        phases[1] = osc::advance(phaseM, incrementM);
        return m;
    }
};

// Frames one by one against the plain steps: each frame's sample, carrier run and phases to the bit.
void expectThePlainFrames(FmState& state, PlainFmSteps& plain, const OscillatorInput& in, const float* table,
                          std::array<float, 2>& phases, std::array<float, 2>& plainPhases, bool encoded, int frames) {
    for (int i = 0; i < frames; ++i) {
        float side = 0;
        const float out = renderFm(state, in, table, phases.data(), side, encoded);
        ASSERT_EQ(bits(out), bits(plain.step(in, table, plainPhases.data()))) << "at " << i;
        for (int c = 0; c < kFmTaps; ++c) ASSERT_EQ(bits(fmRun(state)[c]), bits(plain.run()[c])) << "at " << i;
        ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "at " << i;
        ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "at " << i;
    }
}

// Without feedback the modulator's and the carrier's two steps go side by side: the same bits as
// one at a time, for a feedback of 0 and -0 (from the amount, Q or brightness), and none taken
// that way where the feedback would not be a signed 0 (an output, phase or step that is NaN or
// infinite) or where there is feedback.
TEST(OscillatorShortcuts, FmStepsAreThePlainSteps) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float amount, Q, brightness, increment;  // E4, velocity brightness, b, P
        float y1, phaseM;                        // the newest modulator output and phase handed in
    };
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, 0.0055f, 0.0f, 0.0f},  // no feedback
        {-0.0f, 0.7f, 0.9f, 0.02f, 0.3f, 0.25f},  // a -0 feedback
        {0.6f, 0.0f, 1.0f, 0.01f, -0.4f, 0.5f},   // no Q: 0
        {0.6f, -0.0f, 1.0f, 0.01f, -0.4f, 0.5f},  // a -0 Q
        {0.6f, 1.0f, 0.0f, 0.3f, 0.0f, 1.75f},    // no brightness, a phase past 1
        {0.0f, 1.0f, 1.0f, 0.45f, 0.0f, -0.0f},   // the step limit, a -0 phase
        {0.0f, 1.0f, 1.0f, -0.0f, 0.0f, -2.5f},   // a -0 increment, a phase below -1
        {0.0f, 1.0f, 1.0f, -0.01f, 0.0f, 1e6f},   // a falling phase far outside 0..1
        {0.0f, 1.0f, 1.0f, 0.01f, kNaN, 0.1f},    // an output that is NaN
        {0.0f, 1.0f, 1.0f, 0.01f, kInf, 0.1f},    // and infinite
        {0.0f, 1.0f, 1.0f, 0.01f, 0.0f, kNaN},    // a phase that is NaN
        {0.0f, 1.0f, 1.0f, 0.01f, 0.0f, kInf},    // and infinite
        {0.0f, 1.0f, 1.0f, kNaN, 0.0f, 0.1f},     // an increment that is NaN
        {0.0f, 1.0f, 1.0f, -kInf, 0.0f, 0.1f},    // and -inf
        {0.5f, 0.9f, 1.0f, 0.0055f, 0.0f, 0.0f},  // feedback
        {1.0f, 1.0f, 1.0f, 0.05f, 0.2f, 0.0f},    // full feedback
        // Fed-back steps taken in table units, and the ones left to the plain step: a sum of the
        // last outputs beside 0, phases beside 0 and beyond -1..2, a feedback too small or too
        // large for the units, a negative one, and outputs that are not finite.
        {1.0f, 1.0f, 1.0f, 0.3f, 0.9f, 0.95f},     // a step past 1 every frame
        {0.8f, 1.0f, 1.0f, 0.01f, 1e-30f, 0.0f},   // a sum of 1e-30 at the start
        {0.8f, 1.0f, 1.0f, 0.01f, 1e-6f, 0.0f},    // and of 1e-6
        {0.8f, 1.0f, 1.0f, 0.01f, 1e-32f, 0.3f},   // a sum below 2^-105 moving a phase of 0.3
        {0.8f, 1.0f, 1.0f, 0.0f, 1e-32f, 1e-16f},  // and one of 1e-16, below the units' 2^-40
        {0.8f, 1.0f, 1.0f, 0.0f, 1e-32f, -1e-16f},
        {0.8f, 1.0f, 1.0f, 0.0f, 1e-32f, -1e-8f},  // just below 0: in table units it rounds up to 2048
        {0.8f, -0.7f, 1.0f, 0.02f, 0.5f, 0.99f},  // a negative feedback
        {0.8f, 1.0f, 1e-5f, 0.02f, 0.5f, 0.3f},   // a feedback of 1.3e-6, just within them
        {0.8f, 1.0f, 5e-6f, 0.02f, 0.5f, 0.3f},   // and of 6.4e-7, below the units
        {0.8f, 1.0f, 1e30f, 0.02f, 0.5f, 0.3f},   // a feedback far above them
        {0.8f, 1.0f, 1.0f, 0.02f, 0.5f, -2.5f},   // a phase below -1
        {0.8f, 1.0f, 1.0f, -0.01f, 0.5f, 1e6f},   // far outside 0..1
        {0.8f, 1.0f, 1.0f, 0.01f, kNaN, 0.1f},    // an output that is NaN
        {0.8f, 1.0f, 1.0f, 0.01f, kInf, 0.1f},    // and infinite
        {0.8f, 1.0f, 1.0f, kNaN, 0.5f, 0.1f},     // an increment that is NaN
    };
    for (const Case& k : cases) {
        OscillatorInput in;
        in.engine = {0.7f, 0.4f, 0.6f, k.amount};
        in.increment = k.increment;
        in.velocityBrightness = k.Q;
        in.brightness = k.brightness;
        FmState state;
        PlainFmSteps plain;
        state.y1 = plain.y1 = k.y1;
        std::array<float, 2> phases = {0.1f, k.phaseM}, plainPhases = phases;
        for (int i = 0; i < 200; ++i) {
            float side = 0;
            const float m = renderFm(state, in, table, phases.data(), side);
            const float expected = plain.step(in, table, plainPhases.data());
            ASSERT_EQ(bits(m), bits(expected)) << "case " << &k - cases << " at " << i;
            for (int c = 0; c < kFmTaps; ++c)
                ASSERT_EQ(bits(fmRun(state)[c]), bits(plain.run()[c])) << "case " << &k - cases << " at " << i;
            const std::array<float, 4> ys = fmOutputs(state);
            const std::array<float, 4> plainYs = {plain.y1, plain.y2, plain.y3, plain.y4};
            for (std::size_t j = 0; j < 4; ++j)
                ASSERT_EQ(bits(ys[j]), bits(plainYs[j])) << "case " << &k - cases << " y" << j + 1 << " at " << i;
            ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "case " << &k - cases << " at " << i;
            ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "case " << &k - cases << " at " << i;
        }
    }
}

// With and without feedback the carrier's steps go in table units: the same bits as the plain
// steps for carrier phases handed in at and beside 0 (where the units leave the read to the plain
// one), just below 0 (rounding up to the table's end), beside 1 and 2, below -1 and far outside
// 0..1, and for indexes that swing the carrier's phase past either end or leave it nearly still.
TEST(OscillatorShortcuts, FmCarrierInUnitsIsThePlainCarrier) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    struct Case {
        float phaseC, increment;  // the carrier phase handed in, P
        float index, tone;        // E1 and E3: the index and, with it, the carrier's depth
        float brightness;
    };
    const Case cases[] = {
        {0.0f, 0.01f, 1.0f, 1.0f, 1.0f},         // from 0, full index
        {-0.0f, 0.01f, 1.0f, 1.0f, 1.0f},        // from -0
        {1e-16f, 0.0f, 1.0f, 1.0f, 1.0f},        // beside 0, a still pitch
        {-1e-8f, 0.0f, 0.0f, 0.0f, 1.0f},        // just below 0 with the least index
        {-1e-8f, 0.0f, 1.0f, 1.0f, 1e-5f},       // and with a depth of 4e-6
        {0.9999999f, 0.002f, 1.0f, 1.0f, 1.0f},  // beside 1
        {1.9999999f, 0.002f, 1.0f, 1.0f, 1.0f},  // beside 2
        {-2.5f, 0.003f, 1.0f, 1.0f, 1.0f},       // below -1
        {1e6f, -0.01f, 1.0f, 1.0f, 1.0f},        // far outside 0..1, falling
        {0.5f, 0.3f, 1.0f, 1.0f, 1.0f},          // a step past the index limit
        {0.25f, 0.0003f, 0.5f, 0.2f, 0.6f},      // a low pitch, a middle index
    };
    for (const float amount : {0.0f, 0.8f}) {
        for (const Case& k : cases) {
            OscillatorInput in;
            in.engine = {k.index, 0.4f, k.tone, amount};
            in.increment = k.increment;
            in.brightness = k.brightness;
            FmState state;
            PlainFmSteps plain;
            state.y1 = plain.y1 = 0.6f;
            std::array<float, 2> phases = {k.phaseC, 0.3f}, plainPhases = phases;
            for (int i = 0; i < 300; ++i) {
                float side = 0;
                const float m = renderFm(state, in, table, phases.data(), side);
                const float expected = plain.step(in, table, plainPhases.data());
                ASSERT_EQ(bits(m), bits(expected)) << "feedback " << amount << " case " << &k - cases << " at " << i;
                for (int c = 0; c < kFmTaps; ++c)
                    ASSERT_EQ(bits(fmRun(state)[c]), bits(plain.run()[c]))
                        << "feedback " << amount << " case " << &k - cases << " at " << i;
                ASSERT_EQ(bits(phases[0]), bits(plainPhases[0]))
                    << "feedback " << amount << " case " << &k - cases << " at " << i;
            }
        }
    }
}

// Fed-back frames read the steps made for the engine's sine table only where they are handed a
// table with its bits: the same bits as the plain steps on each table handed in, for the engine's
// own, a copy of it elsewhere, one halved, one whose last entry alone moved (read where the phase
// nears 1) and one for every entry a bit apart; then one state handed two of them in turn, now
// and then for a frame or for long stretches. In both encodings.
TEST(OscillatorShortcuts, FmFedBackFramesReadTheStepsOfTheTableHandedIn) {
    auto engine = std::make_unique<Engine>(48000);
    const std::array<float, 2049>& own = engine->state().sine;
    std::vector<std::array<float, 2049>> tables(5, own);
    for (float& x : tables[1]) x *= 0.5f;
    tables[2][2048] = 0.25f;
    for (float& x : tables[3]) x = std::nextafter(x, 2.0f);
    tables[4] = own;  // a copy at its own address, the same bits
    const float* const handed[] = {own.data(), tables[4].data(), tables[1].data(), tables[2].data(),
                                   tables[3].data()};
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        // Each table alone, then the engine's and each other one in turn.
        for (std::size_t first = 0; first < std::size(handed); ++first) {
            for (std::size_t second = first; second < std::size(handed); ++second) {
                SCOPED_TRACE(testing::Message() << "encoded " << encoded << " tables " << first << ", " << second);
                OscillatorInput in;
                in.engine = {0.7f, 0.4f, 0.6f, 0.8f};
                in.brightness = 1;
                in.velocityBrightness = 1;
                FmState state;
                PlainFmSteps plain;
                std::array<float, 2> phases = {0.9f, 0.95f}, plainPhases = phases;
                for (int i = 0; i < 900; ++i) {
                    // A frame of the second now and then, then stretches of each.
                    const bool other = i < 300 ? i % 7 == 3 : (i / 150) % 2 == 1;
                    const float* const table = handed[other ? second : first];
                    // A pitch moving every frame, held now and then.
                    in.increment = 0.002f + 0.0001f * float((i / 3) % 50);
                    float side = 0;
                    const float m = renderFm(state, in, table, phases.data(), side, encoded);
                    ASSERT_EQ(bits(m), bits(plain.step(in, table, plainPhases.data()))) << "at " << i;
                    for (int c = 0; c < kFmTaps; ++c) ASSERT_EQ(bits(fmRun(state)[c]), bits(plain.run()[c])) << "at " << i;
                    ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "at " << i;
                    ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "at " << i;
                }
            }
        }
    }
}

// RIFT's phase steps and modulator read without the floor and the wrap give osc::advance and
// osc::sineOfPhase: phases from 0 to just below 1, by increments from RIFT's least to past its
// largest, where the sum lands below, on and above 1.
TEST(OscillatorShortcuts, RiftPhasesStepAndReadAsThePlainOnes) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const float below = std::nextafter(1.0f, 0.0f);
    std::vector<float> phases = {0.0f, 1e-30f, 0.5f, 0.75f, std::nextafter(0.57f, 1.0f), below};
    for (int k = 0; k < 1000; ++k) phases.push_back(float(k) / 1000 + 3.7e-4f);
    const float increments[] = {1e-6f, 4.58e-3f, 0.1f, 0.25f, 0.31f, 0.43f, std::nextafter(0.43f, 1.0f), 0.5f,
                                below};
    for (const float p : phases) {
        ASSERT_EQ(bits(riftSineWithin(table, p)), bits(osc::sineOfPhase(table, p))) << p;
        for (const float inc : increments) {
            ASSERT_EQ(bits(riftAdvance(p, inc)), bits(osc::advance(p, inc))) << p << " + " << inc;
            // The sum reaching 1 exactly.
            const float to1 = 1.0f - p;
            if (to1 > 0 && to1 <= 1) {
                ASSERT_EQ(bits(riftAdvance(p, to1)), bits(osc::advance(p, to1))) << p;
            }
        }
    }
}

// RIFT's index band without the division where the quotient is 1 or more: the clamped quotient
// over the whole increment range, finely around where it meets 1, and for NaN.
TEST(OscillatorShortcuts, RiftIndexBandIsTheClampedQuotient) {
    const auto plain = [](float inc) { return std::clamp((0.42f - inc) / (8 * inc + 0.06f), 0.0f, 1.0f); };
    std::vector<float> incs = {1e-6f, 0.31f, kNaN};
    for (int i = 0; i <= 3100; ++i) incs.push_back(1e-6f + float(i) * 1e-4f);
    float at = 0.03999f;
    for (int i = 0; i < 20000; ++i, at = std::nextafter(at, 1.0f)) incs.push_back(at);
    for (const float inc : incs) ASSERT_EQ(bits(riftIndexBand(inc)), bits(plain(inc))) << inc;
}

// The brightness limit without the division where the quotient is 1 or more: the clamped
// quotient over the whole increment range, finely around where it meets 1, and at its ends.
TEST(OscillatorShortcuts, BrightnessLimitIsTheClampedQuotient) {
    const auto plain = [](float P) { return std::clamp((0.42f - P) / (10.0f * P + 0.08f), 0.0f, 1.0f); };
    std::vector<float> increments = {0.0f, 1e-30f, 0.42f, 0.45f};
    for (int i = 0; i <= 4500; ++i) increments.push_back(float(i) * 1e-4f);
    float at = 0.03088f;
    for (int i = 0; i < 20000; ++i, at = std::nextafter(at, 1.0f)) increments.push_back(at);
    for (const float P : increments) ASSERT_EQ(bits(osc::brightnessLimit(P)), bits(plain(P))) << P;
}

// A pitch gliding each sample through where the index meets its limit, then holding on both
// sides, and the index and ratio stepping: the carrier is the one made with the limit made afresh.
TEST(OscillatorShortcuts, FmLimitFollowsAGlidingPitch) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    for (const float amount : {0.0f, 0.7f}) {
        OscillatorInput in;
        in.velocityBrightness = 1;
        in.brightness = 1;
        FmState state;
        PlainFmSteps plain;
        std::array<float, 2> phases = {0.1f, 0.3f}, plainPhases = phases;
        for (int i = 0; i < 1600; ++i) {
            // E2 1 and full index: the limit meets the index near P 0.0216. A glide from 0.012 to
            // 0.032 and back, held a while at each end and at the crossing.
            const int at = i % 400;
            const float glide = at < 100 ? float(at) / 100 : at < 150 ? 1.0f : at < 250 ? float(250 - at) / 100 : 0.0f;
            in.increment = i / 400 == 2 ? 0.0216f : 0.012f + 0.02f * glide;
            in.engine = {i % 300 < 150 ? 1.0f : 0.45f, i / 400 == 3 ? 0.5f : 1.0f, 1.0f, amount};
            float side = 0;
            const float m = renderFm(state, in, table, phases.data(), side);
            const float expected = plain.step(in, table, plainPhases.data());
            ASSERT_EQ(bits(m), bits(expected)) << "feedback " << amount << " at " << i;
            for (int c = 0; c < kFmTaps; ++c)
                ASSERT_EQ(bits(fmRun(state)[c]), bits(plain.run()[c])) << "feedback " << amount << " at " << i;
            ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "at " << i;
        }
    }
}

// A rising increment finds the limit above the index a step ahead of it: the same bits as the
// limit made afresh for pitches rising by small and large factors across where the index meets
// the limit, for ratios from 1 up, an index below 0 (under any limit), and increments up to the
// largest float, where the step ahead would not be finite, and on to infinity.
TEST(OscillatorShortcuts, FmLimitFoundAheadOfARisingPitch) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    struct Case {
        float index, ratio;  // E1 and E2
        float from, factor;  // P at the start and its factor each frame
        int frames;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.012f, 1.0005f, 1400},     // across the crossing near 0.0216 in fine steps
        {1.0f, 1.0f, 0.012f, 1.05f, 40},         // and in steps wider than the one ahead
        {0.45f, 0.25f, 0.01f, 1.001f, 1500},     // another index and ratio
        {1.0f, 0.0f, 0.05f, 1.002f, 800},        // a ratio of 1
        {-1.0f, 1.0f, 0.01f, 1.01f, 300},        // an index below 0
        {1.0f, 1.0f, 1e37f, 1.5f, 40},           // on to the largest float
        {-1.0f, 1.0f, 1e37f, 1.5f, 40},
    };
    for (const float amount : {0.0f, 0.7f}) {
        for (const Case& k : cases) {
            OscillatorInput in;
            in.engine = {k.index, k.ratio, 1.0f, amount};
            in.brightness = 1;
            in.velocityBrightness = 1;
            FmState state;
            PlainFmSteps plain;
            std::array<float, 2> phases = {0.1f, 0.3f}, plainPhases = phases;
            float P = k.from;
            for (int i = 0; i < k.frames; ++i, P = std::min(P * k.factor, std::numeric_limits<float>::max())) {
                // The last frames of the climb to the largest float hand in infinity itself.
                in.increment = k.from > 1 && i >= k.frames - 3 ? std::numeric_limits<float>::infinity() : P;
                float side = 0;
                const float m = renderFm(state, in, table, phases.data(), side);
                ASSERT_EQ(bits(m), bits(plain.step(in, table, plainPhases.data())))
                    << "feedback " << amount << " case " << &k - cases << " at " << i;
                for (int c = 0; c < kFmTaps; ++c)
                    ASSERT_EQ(bits(fmRun(state)[c]), bits(plain.run()[c])) << "case " << &k - cases << " at " << i;
                ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "case " << &k - cases << " at " << i;
                ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "case " << &k - cases << " at " << i;
            }
        }
    }
}

// An increment swinging every frame, as a vibrato does, keeps the index below the limit where it
// stood below it at a larger increment: the same bits as the limit made afresh, for ratios that
// are negative, 0, infinite and NaN (where the limit need not fall as P rises), an index that is
// NaN, at and beside the limit, and swings that cross where the index meets it, up and down.
TEST(OscillatorShortcuts, FmLimitHeldBelowASwingingPitch) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float e1, e2;            // the index and the ratio
        float centre, swing;     // P's middle and its swing either way
    };
    const Case cases[] = {
        {0.7f, 0.4f, 0.0055f, 0.0004f},    // far below the limit
        {1.0f, 1.0f, 0.0216f, 0.002f},     // across where the index meets it
        {1.0f, 1.0f, 0.03f, 0.001f},       // above it
        {1.0f, 1.0f, 0.0216f, 0.0f},       // held at the crossing
        {1.0f, -0.5f, 0.01f, 0.002f},      // a negative ratio
        {1.0f, -0.25f, 0.01f, 0.002f},     // a ratio of 0
        {1.0f, kInf, 0.01f, 0.002f},       // an infinite one
        {1.0f, kNaN, 0.01f, 0.002f},       // and NaN
        {kNaN, 0.4f, 0.01f, 0.002f},       // an index that is NaN
        {0.7f, 0.4f, 0.0f, 0.001f},        // P swinging through 0
        {0.7f, 0.4f, 1e-40f, 1e-40f},      // subnormal, where 0.42 / P is infinite
        {0.7f, 0.4f, 0.45f, 0.02f},        // near the step limit, the limit 0
    };
    // Within 0..belowP and outside, in both encodings.
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (const float amount : {0.0f, 0.7f})
            for (const Case& k : cases) {
                OscillatorInput in;
                in.velocityBrightness = 1;
                in.brightness = 1;
                in.engine = {k.e1, k.e2, 0.5f, amount};
                FmState state;
                PlainFmSteps plain;
                std::array<float, 2> phases = {0.1f, 0.3f}, plainPhases = phases;
                for (int i = 0; i < 1200; ++i) {
                    // A triangle swing of period 96 frames, wider in its second half; the ratio
                    // steps at frame 600 and back at 900.
                    const int at = i % 96;
                    const float tri = float(at < 48 ? at : 96 - at) / 24.0f - 1.0f;
                    in.increment = k.centre + (i < 400 ? 1.0f : 1.5f) * k.swing * tri;
                    in.engine[1] = i >= 600 && i < 900 ? k.e2 * 0.5f : k.e2;
                    float side = 0;
                    const float m = renderFm(state, in, table, phases.data(), side, encoded);
                    const float expected = plain.step(in, table, plainPhases.data());
                    ASSERT_EQ(bits(m), bits(expected))
                        << "encoded " << encoded << " feedback " << amount << " case " << &k - cases << " at " << i;
                    for (int c = 0; c < kFmTaps; ++c)
                        ASSERT_EQ(bits(fmRun(state)[c]), bits(plain.run()[c]))
                            << "encoded " << encoded << " feedback " << amount << " case " << &k - cases << " at " << i;
                    if (!std::isfinite(phases[0]) || !std::isfinite(phases[1])) break;
                }
            }
    }
}

// Knobs moving every frame, as an LFO on the ratio and the index does, keep the index below the
// limit while the ratio and P stay within the box it was found for: the same bits as the limit
// made afresh, with and without feedback, in both encodings. Ratios swinging far below the limit
// and across where the index meets it, an index rising through it, ratios where the limit need
// not fall as the ratio rises (through 0, negative, infinite, NaN) and an index that is NaN.
TEST(OscillatorShortcuts, FmLimitHeldBelowMovingKnobs) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float e1, e1Swing;  // the index's E1 and its swing either way
        float e2, e2Swing;  // the ratio's
        float centre, swing;  // P's
    };
    const Case cases[] = {
        {0.7f, 0.0f, 0.25f, 0.05f, 0.0145f, 0.0004f},   // far below the limit
        {1.0f, 0.0f, 1.0f, 0.1f, 0.0216f, 0.002f},      // across where the index meets it
        {1.0f, 0.0f, 1.0f, 0.3f, 0.012f, 0.0f},         // a held P, the ratio swinging through it
        {1.0f, 0.6f, 0.4f, 0.0f, 0.0216f, 0.0005f},     // the index rising through it
        {1.0f, 0.0f, -0.25f, 0.05f, 0.01f, 0.002f},     // a ratio swinging through 0
        {1.0f, 0.0f, -0.5f, 0.05f, 0.01f, 0.002f},      // a negative one
        {1.0f, 0.0f, kInf, 0.0f, 0.01f, 0.002f},        // an infinite one
        {1.0f, 0.0f, kNaN, 0.0f, 0.01f, 0.002f},        // and NaN
        {kNaN, 0.0f, 0.25f, 0.05f, 0.01f, 0.002f},      // an index that is NaN
    };
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (const float amount : {0.0f, 0.7f})
            for (const Case& k : cases) {
                OscillatorInput in;
                in.velocityBrightness = 1;
                in.brightness = 1;
                FmState state;
                PlainFmSteps plain;
                std::array<float, 2> phases = {0.1f, 0.3f}, plainPhases = phases;
                int noLimitMade = 0;
                for (int i = 0; i < 1200; ++i) {
                    // Triangle swings of periods 96 (P), 70 (the ratio) and 50 (E3, so the index
                    // and the saw move as well), E1's of 400.
                    const auto tri = [i](int period) {
                        const int at = i % period;
                        return float(at < period / 2 ? at : period - at) / float(period / 4) - 1.0f;
                    };
                    in.increment = k.centre + k.swing * tri(96);
                    in.engine = {k.e1 + k.e1Swing * tri(400), k.e2 + k.e2Swing * tri(70), 0.5f + 0.2f * tri(50),
                                 amount};
                    float side = 0;
                    const float m = renderFm(state, in, table, phases.data(), side, encoded);
                    const float expected = plain.step(in, table, plainPhases.data());
                    ASSERT_EQ(bits(m), bits(expected))
                        << "encoded " << encoded << " feedback " << amount << " case " << &k - cases << " at " << i;
                    for (int c = 0; c < kFmTaps; ++c)
                        ASSERT_EQ(bits(fmRun(state)[c]), bits(plain.run()[c]))
                            << "encoded " << encoded << " feedback " << amount << " case " << &k - cases << " at " << i;
                    if (bits(state.limitP) != bits(in.increment)) ++noLimitMade;
                    if (!std::isfinite(phases[0]) || !std::isfinite(phases[1])) break;
                }
                // Far below the limit, the knobs' moves make it again only where P or the ratio
                // leaves the box.
                if (&k == cases) {
                    EXPECT_GT(noLimitMade, 1000) << "encoded " << encoded << " feedback " << amount;
                }
            }
    }
}

// The test of P within 0..belowP, taken on P's bits, agrees with the float compares at their
// edges: P at belowP and a step either side, +0 and -0, the smallest subnormal, a negative P,
// NaN of either sign and infinity, each handed in once between stretches of a held P (so frames
// are made ahead and taken, then dropped) and held itself. With and without feedback, in both
// encodings, held to the frame-by-frame steps, the line and the modulator's outputs.
TEST(OscillatorShortcuts, FmBelowLimitTakesPsEdges) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kBelow = 0.01f;  // the belowP the held stretches find
    const float edges[] = {kBelow,
                           std::nextafter(kBelow, 1.0f),
                           std::nextafter(kBelow, 0.0f),
                           0.0f,
                           -0.0f,
                           std::numeric_limits<float>::denorm_min(),
                           -0.01f,
                           kNaN,
                           -kNaN,
                           kInf,
                           0.005f};
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (const float amount : {0.0f, 0.7f}) {
            OscillatorInput in;
            in.engine = {0.6f, 0.3f, 0.5f, amount};
            in.brightness = 1;
            in.velocityBrightness = 1;
            FmState state;
            PlainFmSteps plain;
            std::array<float, 2> phases = {0.1f, 0.3f}, plainPhases = phases;
            int i = 0;
            const auto frame = [&](float P) {
                in.increment = P;
                float side = 0;
                const float m = renderFm(state, in, table, phases.data(), side, encoded);
                const float expected = plain.step(in, table, plainPhases.data());
                ASSERT_EQ(bits(m), bits(expected)) << "encoded " << encoded << " feedback " << amount << " at " << i;
                for (int c = 0; c < kFmTaps; ++c) ASSERT_EQ(bits(fmRun(state)[c]), bits(plain.run()[c])) << "at " << i;
                const std::array<float, 4> ys = fmOutputs(state);
                const std::array<float, 4> plainYs = {plain.y1, plain.y2, plain.y3, plain.y4};
                for (int y = 0; y < 4; ++y) ASSERT_EQ(bits(ys[std::size_t(y)]), bits(plainYs[std::size_t(y)])) << "at " << i;
                ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "at " << i;
                ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "at " << i;
                ++i;
            };
            for (const float edge : edges) {
                for (int k = 0; k < 40; ++k) frame(kBelow);
                frame(edge);
                for (int k = 0; k < 40; ++k) frame(kBelow);
                for (int k = 0; k < 40; ++k) frame(edge);
                if (HasFatalFailure()) return;
                // A NaN or infinite P leaves the phases NaN: start both again.
                if (!std::isfinite(phases[0]) || !std::isfinite(phases[1]) || !std::isfinite(fmOutputs(state)[0])) {
                    state = FmState{};
                    plain = PlainFmSteps{};
                    phases = plainPhases = {0.1f, 0.3f};
                }
            }
        }
    }
}

void fmKeptValuesFollowEachInput(bool encoded) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const float values[] = {0.3f, -0.0f, 0.0f, 1.0f, kNaN, 0.75f, -2.0f, 5.0f, 1e-30f, 0.02f};
    FmState state;
    PlainFmSteps plain;
    std::array<float, 2> phases = {0.1f, 0.3f}, plainPhases = phases;
    for (int i = 0; i < 4000; ++i) {
        OscillatorInput in;
        in.engine = {0.7f, 0.4f, 0.6f, 0.5f};
        in.increment = 0.0055f;
        in.brightness = 0.9f;
        in.velocityBrightness = 0.8f;
        const int stretch = i / 23;
        const float v = values[std::size_t(i >= 3600 ? i % 10 : stretch % 10)];
        const int which = (stretch / 10) % 8;  // one input at a time, then all seven
        float* const inputs[] = {&in.engine[0], &in.engine[1],   &in.engine[2],          &in.engine[3],
                                 &in.increment, &in.brightness, &in.velocityBrightness};
        for (int k = 0; k < 7; ++k)
            if (which == 7 || which == k) *inputs[k] = k == 4 ? 0.2f * v : v;
        // A phase or an output gone NaN stays so: start both again after a NaN step.
        if (!std::isfinite(phases[0]) || !std::isfinite(phases[1]) || !std::isfinite(fmOutputs(state)[0])) {
            state = FmState{};
            plain = PlainFmSteps{};
            phases = plainPhases = {0.1f, 0.3f};
        }
        float side = 0;
        const float m = renderFm(state, in, table, phases.data(), side, encoded);
        const float expected = plain.step(in, table, plainPhases.data());
        ASSERT_EQ(bits(m), bits(expected)) << "input " << which << " at " << i;
        for (int c = 0; c < kFmTaps; ++c) ASSERT_EQ(bits(fmRun(state)[c]), bits(plain.run()[c])) << "at " << i;
        ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "at " << i;
        ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "at " << i;
    }
}

// FM's ratio, feedback, index, depth and modulator step kept for held inputs give what making
// them each frame gives: each of E1..E4, P, b and Q stepping alone and then all at once through
// both zeros, NaN, the ends and values past them, held a while and moving every frame, the
// carrier's line moving back to its start many times over. In both encodings.
TEST(OscillatorShortcuts, FmKeptValuesFollowEachInput) {
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        SCOPED_TRACE(encoded ? "encoded" : "plain");
        fmKeptValuesFollowEachInput(encoded);
    }
}

// A fresh state is made for the NaN inputs it holds: handed those very bits first, it takes them
// as held and gives what making them gives, for a P that moves nothing, one that is NaN and 0.
TEST(OscillatorShortcuts, FmFreshStateTakesTheInputsItStartsMadeForAsMade) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        const FmState fresh;
        OscillatorInput in;
        std::copy_n(fresh.madeFor.begin(), 4, in.engine.begin());
        in.brightness = fresh.madeFor[5];
        in.velocityBrightness = fresh.madeFor[6];
        for (const float increment : {0.01f, kNaN, 0.0f}) {
            in.increment = increment;
            FmState state;
            PlainFmSteps plain;
            std::array<float, 2> phases = {0.1f, 0.3f}, plainPhases = phases;
            for (int i = 0; i < 40; ++i) {
                float side = 0;
                const float m = renderFm(state, in, table, phases.data(), side, encoded);
                const float expected = plain.step(in, table, plainPhases.data());
                ASSERT_EQ(bits(m), bits(expected)) << "encoded " << encoded << " P " << increment << " at " << i;
                ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "at " << i;
                ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "at " << i;
            }
        }
    }
}

// Without feedback and with P held, FM's frames are made ahead, two to the lanes, and handed
// out one at a time: the same bits as the plain steps for P held for a while and in short
// stretches, moving back to a value it held, held above the limit and at NaN and infinity; for
// knobs, b and Q moving in a run, phases written anew by the caller, outputs that are NaN, and
// phases at and beside 0, just below it and far outside 0..1 (where the lanes read as the plain
// read does); a copy of the state carried on with other phases; and with feedback, where none are
// made ahead. In both encodings.
TEST(OscillatorShortcuts, FmFramesMadeAheadAreThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    enum class Moves { None, Stretches, Vibrato, BackToHeld, Knob, Brightness, Q, Phases, Copy };
    struct Case {
        float amount, e1, e3;   // E4 (the feedback), E1 and E3 (the index and the saw)
        float increment;        // P where it holds
        float phaseC, phaseM;   // the phases handed in
        float y1;               // the newest modulator output handed in
        Moves moves;
    };
    const Case cases[] = {
        {0.0f, 0.7f, 0.6f, 0.0055f, 0.1f, 0.3f, 0.0f, Moves::None},         // held throughout
        {-0.0f, 0.7f, 0.6f, 0.02f, 0.1f, 0.3f, 0.0f, Moves::None},          // a -0 feedback
        {0.0f, 1.0f, 1.0f, 0.003f, 0.0f, -0.0f, 0.0f, Moves::None},         // from 0 and -0, the full index
        {0.0f, 1.0f, 1.0f, 0.0f, -1e-8f, -1e-8f, 0.0f, Moves::None},        // still, just below 0
        {0.0f, 1.0f, 1.0f, 1e-9f, 1e-16f, 1e-16f, 0.0f, Moves::None},       // nearly still, beside 0
        {0.0f, 1.0f, 1.0f, 0.002f, 0.9999999f, 1.9999999f, 0.0f, Moves::None},  // beside 1 and 2
        {0.0f, 1.0f, 1.0f, 0.003f, -2.5f, 1e6f, 0.0f, Moves::None},         // below -1, far outside 0..1
        {0.0f, 0.7f, 0.6f, 0.3f, 0.1f, 0.3f, 0.0f, Moves::None},            // above the limit
        {0.0f, 0.7f, 0.6f, 0.45f, 0.5f, 0.5f, 0.0f, Moves::None},           // the step limit
        {0.0f, 0.7f, 0.6f, kNaN, 0.1f, 0.3f, 0.0f, Moves::None},            // a P that is NaN
        {0.0f, 0.7f, 0.6f, kInf, 0.1f, 0.3f, 0.0f, Moves::None},            // and infinite
        {0.0f, 0.7f, 0.6f, 0.0055f, 0.1f, 0.3f, kNaN, Moves::None},         // an output that is NaN
        {0.0f, 0.7f, 0.6f, 0.0055f, 0.1f, 0.3f, kInf, Moves::None},         // and infinite
        {0.0f, 0.7f, 0.6f, 0.0055f, 0.1f, kNaN, 0.0f, Moves::None},         // a phase that is NaN
        {0.0f, 0.7f, 0.6f, 0.0055f, 0.1f, 0.3f, 0.0f, Moves::Stretches},    // held 1 to 13 frames at a time
        {0.0f, 1.0f, 1.0f, 0.0216f, 0.1f, 0.3f, 0.0f, Moves::Vibrato},      // moving every frame, across the limit
        {0.0f, 0.7f, 0.6f, 0.0055f, 0.1f, 0.3f, 0.0f, Moves::BackToHeld},   // away for a frame and back
        {0.0f, 0.7f, 0.6f, 0.0055f, 0.1f, 0.3f, 0.0f, Moves::Knob},         // E1, E2, E3 stepping in runs
        {0.0f, 0.7f, 0.6f, 0.0055f, 0.1f, 0.3f, 0.0f, Moves::Brightness},   // b, to 0 and NaN
        {0.0f, 0.7f, 0.6f, 0.0055f, 0.1f, 0.3f, 0.0f, Moves::Q},            // Q, to -0 and 0
        {0.0f, 0.7f, 0.6f, 0.0055f, 0.1f, 0.3f, 0.0f, Moves::Phases},       // phases written anew
        {0.0f, 0.7f, 0.6f, 0.0055f, 0.1f, 0.3f, 0.0f, Moves::Copy},         // a copy carried on
        {0.7f, 0.7f, 0.6f, 0.0055f, 0.1f, 0.3f, 0.5f, Moves::None},         // feedback
        {0.8f, 0.7f, 5e-6f, 0.0055f, 0.1f, 0.3f, 0.5f, Moves::None},        // too little for table units
        {0.7f, 0.7f, 0.6f, 0.0055f, 0.1f, 0.3f, 0.5f, Moves::Knob},         // feedback stepping to none and back
    };
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << (encoded ? "encoded" : "plain") << " case " << &k - cases);
            FmState state;
            PlainFmSteps plain;
            state.y1 = plain.y1 = k.y1;
            std::array<float, 2> phases = {k.phaseC, k.phaseM}, plainPhases = phases;
            FmState copy;
            PlainFmSteps plainCopy;
            std::array<float, 2> copyPhases{}, plainCopyPhases{};
            for (int i = 0; i < 700; ++i) {
                OscillatorInput in;
                in.engine = {k.e1, 0.4f, k.e3, k.amount};
                in.increment = k.increment;
                switch (k.moves) {
                    case Moves::None: break;
                    case Moves::Stretches: {
                        // Stretches of 1, 2, ..., 13 frames, each at its own P.
                        int stretch = 0, from = 0;
                        while (from + stretch + 1 <= i % 91) from += ++stretch;
                        in.increment = k.increment * (1.0f + 0.01f * float(stretch));
                        break;
                    }
                    case Moves::Vibrato:
                        in.increment = k.increment * (1.0f + 0.1f * std::sin(0.05f * float(i)));
                        break;
                    case Moves::BackToHeld:
                        if (i % 29 == 17) in.increment = 0.006f;
                        break;
                    case Moves::Knob:
                        if (i % 37 >= 30) in.engine[std::size_t(i / 37 % 4)] = 0.25f;
                        break;
                    case Moves::Brightness:
                        in.brightness = i >= 200 && i < 230 ? 0.0f : i >= 300 && i < 303 ? kNaN : 1.0f;
                        break;
                    case Moves::Q:
                        in.velocityBrightness = i >= 200 && i < 250 ? -0.0f : i >= 400 && i < 405 ? 0.0f : 0.8f;
                        break;
                    case Moves::Phases:
                        if (i % 53 == 20) phases = plainPhases = {0.05f * float(i % 7), 0.7f};
                        break;
                    case Moves::Copy:
                        if (i == 250) {
                            copy = state;
                            plainCopy = plain;
                            copyPhases = plainCopyPhases = {phases[0] + 0.125f, phases[1]};
                        }
                        break;
                }
                float side = 0;
                const float m = renderFm(state, in, table, phases.data(), side, encoded);
                const float expected = plain.step(in, table, plainPhases.data());
                ASSERT_EQ(bits(m), bits(expected)) << "at " << i;
                for (int c = 0; c < kFmTaps; ++c) ASSERT_EQ(bits(fmRun(state)[c]), bits(plain.run()[c])) << "at " << i;
                const std::array<float, 4> ys = fmOutputs(state);
                const std::array<float, 4> plainYs = {plain.y1, plain.y2, plain.y3, plain.y4};
                for (std::size_t j = 0; j < 4; ++j) ASSERT_EQ(bits(ys[j]), bits(plainYs[j])) << "y" << j + 1 << " at " << i;
                ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "at " << i;
                ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "at " << i;
                if (k.moves == Moves::Copy && i >= 250) {
                    const float c = renderFm(copy, in, table, copyPhases.data(), side, encoded);
                    ASSERT_EQ(bits(c), bits(plainCopy.step(in, table, plainCopyPhases.data()))) << "copy at " << i;
                    ASSERT_EQ(bits(copyPhases[0]), bits(plainCopyPhases[0])) << "copy at " << i;
                }
                if (!std::isfinite(phases[0]) || !std::isfinite(phases[1])) break;
            }
        }
    }
}

// A frame made ahead whose carrier steps onto 0 alone: with b at 0 (no index) the carrier's units
// are 2048 x its phase, so its read at +0 goes the plain way, and a row of lanes with one such
// lane reads each lane as the plain read does. A phase stepped by 1/16 from 1/16 x m reaches 1,
// so 0, exactly at a frame of its own: over m = 0..15 that frame falls in every place of a row of
// frames made ahead.
TEST(OscillatorShortcuts, FmFramesMadeAheadReadOneLaneApartAsThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (int m = 0; m < 16; ++m) {
            SCOPED_TRACE(testing::Message() << (encoded ? "encoded" : "plain") << " start " << m);
            OscillatorInput in;
            in.engine = {0.7f, 0.4f, 0.6f, 0.0f};
            in.brightness = 0.0f;
            in.increment = 0.0625f;
            FmState state;
            PlainFmSteps plain;
            std::array<float, 2> phases = {float(m) * 0.0625f, 0.3f}, plainPhases = phases;
            expectThePlainFrames(state, plain, in, table, phases, plainPhases, encoded, 120);
        }
    }
}

// The phases of frames made ahead, stepped four frames at a time with no test of each where
// neither reaches 1 by the fourth: the carrier's or the modulator's reaching 1 at each place of a
// row of frames, both at once, phases rising through 0 from below it and far below, and a carrier
// phase that is NaN, infinite or -infinite, held to the frame-by-frame steps. In both encodings.
TEST(OscillatorShortcuts, FmFramesMadeAheadStepTheirPhasesAsThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<std::array<float, 2>> starts;
    for (int m = 0; m < 20; ++m) {
        starts.push_back({1.0f - float(m) * 0.0625f, 0.3f});            // the carrier, P 1/16
        starts.push_back({0.3f, 1.0f - float(m) * 0.125f});             // the modulator, ratio 2
        starts.push_back({1.0f - float(m) * 0.0625f, 1.0f - float(m) * 0.125f});  // both
    }
    for (const std::array<float, 2> start : std::initializer_list<std::array<float, 2>>{
             {-0.3f, -0.2f}, {-1.5f, 0.5f}, {0.5f, -1e6f}, {-1e6f, 0.2f}, {kNaN, 0.2f}, {kInf, 0.2f}, {-kInf, 0.2f}})
        starts.push_back(start);
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (const std::array<float, 2>& start : starts) {
            SCOPED_TRACE(testing::Message() << (encoded ? "encoded" : "plain") << " from " << start[0] << ", "
                                            << start[1]);
            OscillatorInput in;
            in.engine = {0.7f, 0.25f, 0.6f, 0.0f};  // a ratio of 2
            in.increment = 0.0625f;
            FmState state;
            PlainFmSteps plain;
            std::array<float, 2> phases = start, plainPhases = start;
            expectThePlainFrames(state, plain, in, table, phases, plainPhases, encoded, 100);
        }
    }
}

// The modulator's outputs of frames made ahead stay with them until a frame made needs them: a
// row held for each count of frames handed out, then ended by feedback turned on (a knob), a P
// moved within the limit or above it, or phases written anew, then fed back so that the outputs
// settled steer the frames after. Each frame's sample, run, phases and outputs as the plain frames
// one by one make them. In both encodings.
TEST(OscillatorShortcuts, FmFramesMadeAheadLeaveTheOutputsAsThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    enum class End { Feedback, PMoved, AboveLimit, Phases };
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (const End end : {End::Feedback, End::PMoved, End::AboveLimit, End::Phases}) {
            // Held for 1 to 45 frames: after the first four, every count of one row and two of
            // frames made ahead handed out, and all of them.
            for (int held = 1; held <= 4 + 2 * FmState::kAhead + 9; ++held) {
                SCOPED_TRACE(testing::Message() << (encoded ? "encoded" : "plain") << " end " << int(end) << " held "
                                                << held);
                FmState state;
                PlainFmSteps plain;
                std::array<float, 2> phases = {0.1f, 0.3f}, plainPhases = phases;
                for (int i = 0; i < held + 30; ++i) {
                    OscillatorInput in;
                    in.engine = {0.7f, 0.4f, 0.6f, i > held ? 0.7f : 0.0f};
                    in.increment = 0.0055f;
                    if (i == held) {
                        switch (end) {
                            case End::Feedback: in.engine[3] = 0.7f; break;
                            case End::PMoved: in.increment = 0.006f; break;
                            case End::AboveLimit: in.increment = 0.3f; break;
                            case End::Phases: phases = plainPhases = {0.65f, 0.2f}; break;
                        }
                    }
                    float side = 0;
                    const float m = renderFm(state, in, table, phases.data(), side, encoded);
                    ASSERT_EQ(bits(m), bits(plain.step(in, table, plainPhases.data()))) << "at " << i;
                    for (int c = 0; c < kFmTaps; ++c)
                        ASSERT_EQ(bits(fmRun(state)[c]), bits(plain.run()[c])) << "at " << i;
                    const std::array<float, 4> ys = fmOutputs(state);
                    const std::array<float, 4> plainYs = {plain.y1, plain.y2, plain.y3, plain.y4};
                    for (std::size_t j = 0; j < 4; ++j)
                        ASSERT_EQ(bits(ys[j]), bits(plainYs[j])) << "y" << j + 1 << " at " << i;
                    ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "at " << i;
                    ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "at " << i;
                }
            }
        }
    }
}

// TINE as it was written: a sine and a phase step at a time.
struct PlainTine {
    float decay = 1;

    float render(const OscillatorInput& in, const float* sine, float* phases) {
        const float P = in.increment;
        const float e1 = in.engine[0], e2 = in.engine[1], e3 = in.engine[2], e4 = in.engine[3];
        const float Q = in.velocityBrightness, b = in.brightness;
        const auto edgeFade = [](float increment) { return std::clamp((0.46f - increment) / 0.08f, 0.0f, 1.0f); };
        const float incC = std::min(P, 0.48f), incM = std::min(P * (2.0f + 0.76f * e2), 0.48f);
        const float inc1 = std::min(P * (4.03f + 1.1f * e4), 0.48f), inc2 = std::min(P * 6.79f, 0.48f);
        const float D = decay;
        const float q = osc::sineOfPhase(sine, phases[1]) * Q * D;
        const float carrier = osc::sineOfPhase(sine, phases[0] + 0.25f * b * (1.2f * e3 + 0.05f) * q);
        const float partials = (0.09f * e4 * osc::sineOfPhase(sine, phases[2]) * edgeFade(inc1) +
                                0.06f * e4 * osc::sineOfPhase(sine, phases[3]) * edgeFade(inc2)) *
                               Q * D;
        const float m = 0.74f * carrier + 0.25f * e1 * edgeFade(incM) * q + partials;
        const double rate = in.rate > 0 ? in.rate : 48000.0;
        float next = D * float(1.0 - ((1.0 - e1) * 7.0 + 2.5) / rate);
        if (std::fabs(next) < 1e-20f || !(next > 0)) next = 0;
        decay = next;
        phases[0] = osc::advance(phases[0], incC);
        phases[1] = osc::advance(phases[1], incM);
        phases[2] = osc::advance(phases[2], inc1);
        phases[3] = osc::advance(phases[3], inc2);
        return m;
    }
};

// TINE's sines read and phases stepped four at a time, and its made values kept while every input
// holds, give the plain kernel's bits: phases handed over from far outside 0..1 or at -0, steps at
// their limit, a pitch, engine values, brightness and rate that move, alone and together.
TEST(OscillatorShortcuts, TineLanesAreThePlainTine) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const std::array<float, 4> handed[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {1.5f, -0.0f, 3.7f, -1.25f},
        {0.999f, 1e6f, -2.5f, std::nextafter(1.0f, 0.0f)},
        // A carrier just below 0, where its read in table units rounds up to the table's end, and
        // one beside 0, where the plain read takes it.
        {-1e-8f, 0.25f, 0.5f, 0.75f},
        {1e-16f, 0.5f, 0.25f, 0.0f},
    };
    for (const auto& start : handed)
        for (const float P : {0.0055f, 0.09f, 0.45f, -0.0f}) {
            TineState state;
            PlainTine plain;
            std::array<float, 4> phases = start, plainPhases = start;
            for (int i = 0; i < 400; ++i) {
                OscillatorInput in;
                in.increment = i < 200 ? P : P * 0.5f + 1e-5f * float(i % 5);
                in.engine = {i % 140 < 70 ? 0.3f : 0.75f, i % 100 < 50 ? 0.2f : 0.9f, i % 130 < 65 ? 0.6f : 0.1f,
                             i % 60 < 30 ? 0.5f : -0.0f};
                in.velocityBrightness = 0.85f;
                // A brightness of 1e30 and of 1e-30 gives carrier depths beyond the table units.
                const float brightness[] = {0.9f, -0.0f, 0.4f, 1e30f, 1e-30f};
                const int at = i % 90;
                in.brightness = brightness[std::size_t(at < 35 ? 0 : at < 50 ? 1 : at < 70 ? 2 : at < 80 ? 3 : 4)];
                in.rate = i % 150 < 100 ? 48000 : 44100;
                float side = 0;
                const float m = renderTine(state, in, table, phases.data(), side);
                const float expected = plain.render(in, table, plainPhases.data());
                ASSERT_EQ(bits(m), bits(expected)) << "P " << P << " at " << i;
                for (std::size_t k = 0; k < 4; ++k)
                    ASSERT_EQ(bits(phases[k]), bits(plainPhases[k])) << "phase " << k << " P " << P << " at " << i;
            }
        }
}

// TINE's frames made ahead while every input holds give the plain kernel's bits, four frames to the
// lanes or eight: long holds with phases handed over from outside 0..1, steps at their limit,
// carrier depths beyond the table units, a decay flushed to 0 and one that turns negative at once,
// Q moving alone, and phases or a decay changed from outside between frames, which drop the frames
// made.
TEST(OscillatorShortcuts, TineFramesMadeAheadAreThePlainTine) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    struct Case {
        std::array<float, 4> phases;  // handed in
        float P, brightness;
        double rate;
        int moveQ;        // Q steps every so many frames (0: never)
        int touchPhases;  // the phases are set from outside every so many frames (0: never)
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0.0055f, 0.9f, 48000, 0, 0},
        {{1.5f, -0.0f, 3.7f, -1.25f}, 0.09f, 0.9f, 48000, 0, 0},
        {{0.999f, 1e6f, -2.5f, std::nextafter(1.0f, 0.0f)}, 0.45f, 0.9f, 48000, 0, 0},
        {{-1e-8f, 0.25f, 0.5f, 0.75f}, 0.0f, 0.9f, 48000, 0, 0},   // a still carrier just below 0
        {{1e-16f, 0.5f, 0.25f, 0.0f}, -0.0f, 0.9f, 48000, 0, 0},   // and beside 0
        {{0.1f, 0.2f, 0.3f, 0.4f}, 0.02f, 1e30f, 48000, 0, 0},     // depths beyond the units
        {{0.1f, 0.2f, 0.3f, 0.4f}, 0.02f, 1e-30f, 48000, 0, 0},
        {{0.1f, 0.2f, 0.3f, 0.4f}, 0.3f, 4.0f, 48000, 0, 0},       // the carrier swung past 2
        {{0.1f, 0.2f, 0.3f, 0.4f}, 0.01f, 0.9f, 20, 0, 0},         // a decay flushed to 0
        {{0.1f, 0.2f, 0.3f, 0.4f}, 0.01f, 0.9f, 5, 0, 0},          // a step below 0
        {{0.1f, 0.2f, 0.3f, 0.4f}, 0.01f, 0.9f, -1, 0, 0},         // a rate left to 48000
        {{0.1f, 0.2f, 0.3f, 0.4f}, 0.01f, 0.9f, 48000, 3, 0},      // Q moving every third frame
        {{0.1f, 0.2f, 0.3f, 0.4f}, 0.01f, 0.9f, 48000, 45, 0},     // now and then
        {{0.1f, 0.2f, 0.3f, 0.4f}, 0.01f, 0.9f, 48000, 0, 7},      // phases set from outside
        {{0.1f, 0.2f, 0.3f, 0.4f}, 0.01f, 0.9f, 48000, 0, 50},
        // Every phase just below 1 with the steps at their limit: each sum just below 1.48.
        {{std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 0.0f), std::nextafter(1.0f, 0.0f),
          std::nextafter(1.0f, 0.0f)},
         0.45f, 0.9f, 48000, 0, 0},
        {{-0.0f, -0.0f, -0.0f, -0.0f}, -0.0f, 0.9f, 48000, 0, 0},  // steps of -0 from phases of -0
    };
    // Made four frames to the lanes, and eight where the processor has the wider registers.
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (const Case& k : cases) {
            TineState state;
            PlainTine plain;
            std::array<float, 4> phases = k.phases, plainPhases = k.phases;
            for (int i = 0; i < 700; ++i) {
                OscillatorInput in;
                in.increment = k.P;
                in.engine = {i < 400 ? 0.3f : 0.0f, 0.2f, 0.6f, 0.5f};
                in.velocityBrightness = k.moveQ > 0 && (i / k.moveQ) % 2 == 1 ? 0.6f : 0.85f;
                in.brightness = k.brightness;
                in.rate = k.rate;
                if (k.touchPhases > 0 && i % k.touchPhases == k.touchPhases - 1) {
                    phases[std::size_t(i % 4)] = plainPhases[std::size_t(i % 4)] = 0.125f * float(i % 8);
                }
                // The decay set again from outside once, as a voice's state may be.
                if (i == 333) state.decay = plain.decay = 0.5f;
                float side = 0;
                const float m = renderTine(state, in, table, phases.data(), side, encoded);
                const float expected = plain.render(in, table, plainPhases.data());
                ASSERT_EQ(bits(m), bits(expected)) << "case " << &k - cases << " encoded " << encoded << " at " << i;
                ASSERT_EQ(bits(side), bits(0.0f)) << "case " << &k - cases << " encoded " << encoded << " at " << i;
                ASSERT_EQ(bits(state.decay), bits(plain.decay))
                    << "case " << &k - cases << " encoded " << encoded << " at " << i;
                for (std::size_t j = 0; j < 4; ++j)
                    ASSERT_EQ(bits(phases[j]), bits(plainPhases[j]))
                        << "case " << &k - cases << " encoded " << encoded << " phase " << j << " at " << i;
            }
        }
    }
}

// TINE's frames made ahead one lot after another while every input holds, each made at once from
// the last one's end, give the plain kernel's bits: one input, the phases or the decay moved
// from outside at each frame about the lots' ends (the last frame of one, the one past it, the
// first of the next), and an input moved for one frame only.
TEST(OscillatorShortcuts, TineFramesMadeAheadLotAfterLotAreThePlainTine) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    enum class Move { NONE, PHASE, DECAY, Q, ENGINE, P, BRIGHTNESS, RATE, FREQUENCY };
    const Move moves[] = {Move::NONE,       Move::PHASE, Move::DECAY, Move::Q,        Move::ENGINE,
                          Move::P,          Move::BRIGHTNESS, Move::RATE, Move::FREQUENCY};
    // The first frame makes the values, the next kHeldBefore hold them, and the last of those makes
    // the first lot: the lot made at frame f ends past f + kAhead - 1.
    constexpr int first = TineState::kHeldBefore, lot = TineState::kAhead;
    std::vector<int> movedAt;
    for (int j = 1; j <= 3; ++j)
        for (int d = -2; d <= 2; ++d) movedAt.push_back(first + j * lot + d);
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (const Move move : moves)
            for (const int at : movedAt)
                for (const bool once : {false, true}) {
                    if (once && (move == Move::NONE || move == Move::PHASE || move == Move::DECAY)) continue;
                    TineState state;
                    PlainTine plain;
                    std::array<float, 4> phases = {0.1f, 0.7f, 0.3f, 0.95f}, plainPhases = phases;
                    const int frames = first + 6 * lot;
                    for (int i = 0; i < frames; ++i) {
                        const bool moved = once ? i == at : i >= at;
                        OscillatorInput in;
                        in.increment = moved && move == Move::P ? 0.031f : 0.03f;
                        in.engine = {0.4f, 0.2f, moved && move == Move::ENGINE ? 0.65f : 0.6f, 0.5f};
                        in.velocityBrightness = moved && move == Move::Q ? 0.7f : 0.85f;
                        in.brightness = moved && move == Move::BRIGHTNESS ? 0.5f : 0.9f;
                        in.rate = moved && move == Move::RATE ? 44100 : 48000;
                        in.frequency = moved && move == Move::FREQUENCY ? 1441.0f : 1440.0f;
                        if (i == at && move == Move::PHASE) phases[2] = plainPhases[2] = 0.625f;
                        if (i == at && move == Move::DECAY) state.decay = plain.decay = 0.25f;
                        float side = 1;
                        const float m = renderTine(state, in, table, phases.data(), side, encoded);
                        const float expected = plain.render(in, table, plainPhases.data());
                        const auto where = [&] {
                            return ::testing::Message() << "move " << int(move) << " at " << at << " once " << once
                                                        << " encoded " << encoded << " frame " << i;
                        };
                        ASSERT_EQ(bits(m), bits(expected)) << where();
                        ASSERT_EQ(bits(side), bits(0.0f)) << where();
                        ASSERT_EQ(bits(state.decay), bits(plain.decay)) << where();
                        for (std::size_t j = 0; j < 4; ++j)
                            ASSERT_EQ(bits(phases[j]), bits(plainPhases[j])) << where() << " phase " << j;
                    }
                }
    }
}

// VOICE as it was written: every input bounded each sample, the body a dsp::Svf ticked whole, and
// its set-ups made afresh every eighth sample.
struct PlainVoice {
    float phase = 0, breath = 0;
    std::array<dsp::Svf, 3> formants{};
    dsp::Svf body{};
    float bite = 0;
    int refresh = 0;

    float render(const OscillatorInput& raw, const float* sine, std::uint32_t& noise) {
        const OscillatorInput in = boundedInput(raw);
        const float rate = boundedRate(in);
        if (refresh <= 0) {
            const float bodyHz = std::isfinite(in.frequency) ? std::clamp(2.5f * in.frequency, 90.0f, 600.0f) : 90.0f;
            body.design(std::clamp(bodyHz, 1.0f, 0.45f * rate), rate, 1.4142135f);
            const float v = 4 * std::clamp(in.engine[1], 0.0f, 1.0f);
            const int i = std::min(int(std::floor(v)), 3);
            const float u = v - float(i);
            bite = std::clamp(in.velocityBrightness * in.engine[2], 0.0f, 1.0f);
            const float h = 0.8f * bite + 0.7f;
            const std::array<float, 3> damping{1 / (5.5f * h), 1 / (8 * h), 1 / (9 * h)};
            for (std::size_t k = 0; k < 3; ++k) {
                const float a = kVowels[std::size_t(i)][k], b = kVowels[std::size_t(i + 1)][k];
                const float s1 = formants[k].s1, s2 = formants[k].s2;
                formants[k].design(std::clamp(a * std::pow(b / a, u), 1.0f, 0.45f * rate), rate, damping[k]);
                formants[k].s1 = s1;
                formants[k].s2 = s2;
            }
            refresh = 8;
        }
        --refresh;
        const float p = in.increment, breathAmount = in.engine[0];
        const float saw = 2 * phase - 1 - osc::polyBlep(phase, p);
        breath += (osc::white(noise) - breath) * 0.35f;
        const float e = 1.1f * breathAmount * breath + (1 - 0.55f * breathAmount) * saw;
        constexpr std::array<float, 3> weights{1.0f, 0.75f, 0.35f};
        float y = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            formants[k].tick(e);
            y += weights[k] * formants[k].k * formants[k].bp;
        }
        const float drive = 6 * bite * bite + 1.2f;
        const float a = drive * (3 * (0.04f * e + y) + 0.15f * bite);
        const float d = 1.3f * (dsp::softClip(a) - dsp::softClip(0.15f * bite * drive)) / std::sqrt(drive);
        body.tick(d);
        const float m = 0.85f * in.engine[3] * osc::sineOfPhase(sine, phase) +
                        (0.65f * in.velocityBrightness + 0.35f) * 0.9f * (d + bite * (body.hp - d));
        phase = osc::advance(phase, p);
        return m;
    }
};

// VOICE gives the plain kernel's bits with its frequency and rate read only at the set-ups and
// its body ticked in place: the frequency and rate at and past their bounds, NaN and infinite,
// moving between set-ups and at them, with a pitch, vowel and bite that move too.
TEST(OscillatorShortcuts, VoiceIsThePlainVoice) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float frequencies[] = {220.0f, 30.0f, 1e9f, kNaN, -kInf, 180.0f, kInf, -0.0f};
    const double rates[] = {48000, 44100, 1e9, std::nan(""), 0, 96000, -1, 8000};
    VoiceEngineState state;
    PlainVoice plain;
    std::uint32_t noise = 5, plainNoise = 5;
    for (int i = 0; i < 2000; ++i) {
        OscillatorInput in;
        // The frequency steps every 13 samples and the rate every 29: off the set-ups' beat of 8.
        in.frequency = frequencies[(i / 13) % 8];
        in.rate = rates[(i / 29) % 8];
        in.increment = i % 300 < 150 ? 0.0046f : 0.012f + 1e-5f * float(i % 3);
        in.engine = {0.3f, float(i % 170) / 170.0f, i % 400 < 200 ? 0.8f : 0.0f, i % 90 < 45 ? 0.6f : -0.0f};
        in.velocityBrightness = i % 250 < 125 ? 0.9f : 0.35f;
        float side = 0;
        const float m = renderVoiceEngine(state, in, table, noise, side);
        const float expected = plain.render(in, table, plainNoise);
        ASSERT_EQ(bits(m), bits(expected)) << "at " << i;
        ASSERT_EQ(bits(side), 0u) << "at " << i;
    }
}

// SWARM as it was written: every input bounded one at a time.
struct PlainSwarm {
    SwarmState st;

    float render(const OscillatorInput& raw, const float* sine, std::uint32_t& noise) {
        const OscillatorInput in = boundedInput(raw);
        const float e1 = in.engine[0], e2 = in.engine[1], e3 = in.engine[2], e4 = in.engine[3];
        const float p = in.increment;
        const float x = osc::white(noise);
        st.fastNoise += (x - st.fastNoise) * (0.12f * e1 + 0.003f);
        st.slowNoise += (x - st.slowNoise) * 0.001f;
        const float q1 = st.fastNoise;
        const float d = 0.026f * e4 + 3e-4f;
        const float inc2 = std::clamp(p * (1 - d) + 0.2f * e1 * p * st.slowNoise, 1e-6f, 0.45f);
        const float inc3 = std::min(p * (1 + d), 0.45f);
        const float s1 = osc::sineOfPhase(sine, st.phase[0] + in.brightness * e3 * q1);
        const float s2 = osc::sineOfPhase(sine, st.phase[1]);
        const float s3 = osc::sineOfPhase(sine, st.phase[2]);
        const float m = 0.6f * e1 * q1 + (1 - 0.7f * e2 + 2 * e2 * std::fabs(q1)) * 0.26f * (s1 + s2 + s3);
        st.previousPhase = st.phase[0];
        st.phase[0] = osc::advance(st.phase[0], p);
        st.phase[1] = osc::advance(st.phase[1], inc2);
        st.phase[2] = osc::advance(st.phase[2], inc3);
        return m;
    }
};

// SWARM's engine values bounded in one read are the plain bounds: each value NaN, infinite,
// below 0, above 1 and at the signed zeros, the increment and brightness past theirs, and the rate
// (which it never reads) at any value.
TEST(OscillatorShortcuts, SwarmBoundsAreThePlainBounds) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float values[] = {0.3f, kNaN, -0.5f, 1.5f, kInf, -kInf, -0.0f, 0.0f, 1.0f, 0.85f, 0.6f};
    const float increments[] = {0.0046f, 0.6f, -0.01f, kNaN, 0.012f, -0.0f};
    const double rates[] = {48000, std::nan(""), 0, 1e9};
    SwarmState state;
    PlainSwarm plain;
    std::uint32_t noise = 11, plainNoise = 11;
    for (int i = 0; i < 1500; ++i) {
        OscillatorInput in;
        // Each engine value steps on a beat of its own, so each goes out of range alone and together.
        in.engine = {values[(i / 7) % 11], values[(i / 11 + 3) % 11], values[(i / 13 + 5) % 11],
                     values[(i / 17 + 7) % 11]};
        in.increment = increments[(i / 40) % 6];
        in.brightness = values[(i / 23 + 1) % 11];
        in.rate = rates[(i / 31) % 4];
        float side = 1;
        const float m = renderSwarm(state, in, table, noise, side);
        const float expected = plain.render(in, table, plainNoise);
        ASSERT_EQ(bits(m), bits(expected)) << "at " << i;
        ASSERT_EQ(bits(side), 0u) << "at " << i;
        ASSERT_EQ(bits(state.previousPhase), bits(plain.st.previousPhase)) << "at " << i;
        for (std::size_t k = 0; k < 3; ++k)
            ASSERT_EQ(bits(state.phase[k]), bits(plain.st.phase[k])) << "phase " << k << " at " << i;
    }
}

// SWARM's three sines read and phases stepped side by side give the plain kernel's bits in both
// encodings: phases handed over from far outside 0..1, at -0, at and beside the edges, one of them
// NaN, with increments from -0 to past their limit and a swarm that swings the first phase.
TEST(OscillatorShortcuts, SwarmLanesAreThePlainSwarm) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const std::array<float, 3> handed[] = {{0.0f, 0.0f, 0.0f},
                                           {1.75f, -0.0f, 3.25f},
                                           {-2.5f, 1.999f, 0.99f},
                                           {1e6f, -0.25f, std::nextafter(1.0f, 0.0f)},
                                           {1.0f, 2.0f, -1.0f},
                                           {0.5f, kNaN, 0.25f}};
    const float increments[] = {0.0046f, 0.45f, -0.0f, 0.3f, 0.6f, 0.02f};
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (const auto& phases : handed)
            for (const float increment : increments) {
                SwarmState state;
                PlainSwarm plain;
                state.phase = plain.st.phase = phases;
                std::uint32_t noise = 5, plainNoise = 5;
                OscillatorInput in;
                in.engine = {0.9f, 0.5f, 1.0f, 0.7f};
                in.increment = increment;
                in.brightness = 1.0f;
                for (int i = 0; i < 300; ++i) {
                    float side = 1;
                    const float m = renderSwarm(state, in, table, noise, side, encoded);
                    const float expected = plain.render(in, table, plainNoise);
                    ASSERT_EQ(bits(m), bits(expected)) << "encoded " << encoded << " increment " << increment << " at " << i;
                    ASSERT_EQ(bits(state.previousPhase), bits(plain.st.previousPhase)) << "at " << i;
                    for (std::size_t k = 0; k < 3; ++k)
                        ASSERT_EQ(bits(state.phase[k]), bits(plain.st.phase[k])) << "phase " << k << " at " << i;
                }
            }
    }
}

}  // namespace oscillator_shortcuts_test
}  // namespace kelvo
