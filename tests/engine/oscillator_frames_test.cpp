// Whole oscillator frames against the frames as they were written, bit for bit: ANALOG's DUAL frame
// made apart from SYNC's and with its held inputs' values kept, WAVETABLE's level with no log for
// low notes and its plan kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/dsp.h"
#include "engine/engine_state.h"
#include "engine/oscillator.h"
#include "engine/oscillators_analog.h"
#include "engine/oscillators_wavetable.h"

namespace kelvo {
namespace oscillator_frames_test {

// A float's bits, for results two paths must give to the bit. Every NaN is one value: which sign
// and payload a NaN comes out with depends on how the compiler arranged the arithmetic.
std::uint32_t bits(float x) { return std::isnan(x) ? 0x7fc00000u : std::bit_cast<std::uint32_t>(x); }

// DUAL settings the frames made ahead are checked over: both waves morphing, B silent, each of A's
// pairs of the morph, no width at a fast increment.
struct DualCase {
    const char* name;
    float e1, e4, shapeB, levelB, P;
};
constexpr DualCase kDualCases[] = {
    {"both triangle-saw", 0.45f, 0.5f, -1, 0.7f, 0.01f}, {"B silent, no width", 0.45f, 0, -1, 0, 0.013f},
    {"A sine-triangle", 0.2f, 0.5f, 0.5f, 0.7f, 0.01f},  {"A saw-square", 0.8f, 0.5f, 0.9f, 0.7f, 0.02f},
    {"no width, fast", 0.45f, 0, -1, 0.7f, 0.03125f},
};

// ANALOG's DUAL frame as it was written, with the shape morph on its own (itself checked against
// the plain morph): B, the width and A a little
// further on for a quiet B.
float plainDualFrame(const AnalogSettings& settings, const OscillatorInput& in, const float* sine, float* phases,
                     float& side) {
    const float P = in.increment;
    const float e1 = in.engine[0], e2 = in.engine[1], e3 = in.engine[2], e4 = in.engine[3];
    const float lB = settings.levelB;
    const float sB = settings.shapeB < 0 ? 1.0f - e1 : settings.shapeB;
    const float a = analogShape(sine, phases[0], P, e1);
    const float dB = std::min((1.0f + 0.012f * e3) * P * (0.5f + 2.5f * e2), 0.45f);
    const float b = lB > 0 ? analogShape(sine, phases[1], dB, sB) : 0.0f;
    const float m = (a + lB * b) * 0.42f;
    side = 0;
    if (e4 > 0) {
        const float j = std::min(4.0f * lB, 1.0f);
        float spread = j * 0.42f * (a - lB * b);
        const float ahead = phases[0] + 0.17f;
        if (j < 1) spread += (1.0f - j) * 0.32f * (analogShape(sine, ahead - std::floor(ahead), P, e1) - a);
        side = e4 * spread;
    }
    phases[0] = osc::advance(phases[0], P);
    phases[1] = osc::advance(phases[1], dB);
    return m;
}

// DUAL's frame, made apart from SYNC's, is the plain frame: with and without B, a quiet B whose
// width reads A further on, no width, B's own shape or 1 - E1, every pair of the morph, low and
// high notes; SYNC's frame is SYNC's own (a slave sine at 8 x A away from A's resets).
TEST(OscillatorFrames, AnalogFramesAreThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const std::array<float, 7> increments = {0, 0.0005f, 0.0218f, std::nextafter(0.08f, 0.0f), 0.08f, 0.2f, 0.45f};
    const std::array<float, 5> shapes = {0, 0.2f, 0.45f, 0.8f, 1};
    struct Case {
        float levelB, shapeB, width;
    };
    const Case cases[] = {{0, -1, 0.5f}, {1, -1, 0.5f}, {0.2f, -1, 0.5f}, {0.7f, 0.3f, 0}, {1, 0.9f, 1}, {0.1f, 0, 0}};
    for (const Case& k : cases)
        for (const float P : increments)
            for (const float e1 : shapes) {
                const AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = k.levelB, .shapeB = k.shapeB};
                OscillatorInput in;
                in.engine = {e1, 0.6f, 0.3f, k.width};
                in.increment = P;
                float phases[2] = {0.1f, 0.95f}, plainPhases[2] = {0.1f, 0.95f};
                for (int i = 0; i < 96; ++i) {
                    float side = 1, plainSide = 1;
                    const float m = renderAnalog(settings, in, table, phases, side);
                    const float expected = plainDualFrame(settings, in, table, plainPhases, plainSide);
                    ASSERT_EQ(bits(m), bits(expected)) << "B " << k.levelB << " P " << P << " E1 " << e1 << " at " << i;
                    ASSERT_EQ(bits(side), bits(plainSide)) << "B " << k.levelB << " P " << P << " E1 " << e1;
                    ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "P " << P << " at " << i;
                    ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "P " << P << " at " << i;
                }
            }
    const AnalogSettings sync{.mode = AnalogMode::SYNC, .levelB = 0, .shapeB = -1};
    OscillatorInput in;
    in.engine = {0, 1, 0, 0};
    in.increment = 0.002f;
    ASSERT_EQ(analogSyncRatio(in.increment, 1, 1), 8.0f);
    float phases[2] = {0.25f, 0};
    for (int i = 0; i < 400; ++i) {
        const float phaseA = phases[0];
        float side = 1;
        const float m = renderAnalog(sync, in, table, phases, side);
        if (phaseA < 2 * in.increment || phaseA > 1 - 2 * in.increment) continue;
        const float slave = 8.0f * phaseA - std::floor(8.0f * phaseA);
        ASSERT_EQ(bits(m), bits((osc::sine(table, slave) + 0.0f) * 0.42f)) << "phase " << phaseA;
        ASSERT_EQ(bits(side), bits(0.0f));
    }
}

// The frame with what its inputs make kept in an AnalogState is the plain frame as each input
// moves on its own and holds: the increment, E1..E4, B's level and shape, through every pair of the
// morph, the pull toward the sine, a silent B, no width, A further on, the signed zeros and a NaN;
// the increment alone moving (what the rest made kept), also out of and back from a NaN.
TEST(OscillatorFrames, AnalogKeptFramesAreThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        const char* field;
        float value;
    };
    const Step steps[] = {{"P", 0.01f},      {"P", 0.02f},    {"E1", 0.2f},    {"E2", 0.9f},    {"E3", 0},
                          {"E4", 0},         {"E4", -0.0f},   {"E4", 0.7f},    {"B", 0.2f},     {"shape", 0.9f},
                          {"shape", -0.0f},  {"shape", 0},    {"shape", -1},   {"B", 0},        {"B", 1},
                          {"P", 0.1f},       {"P", 0.3f},     {"E1", 1},       {"E1", 0.5f},    {"P", 0},
                          {"P", -0.0f},      {"P", 0.004f},   {"E1", -0.0f},   {"E1", 0},       {"E1", kNaN},
                          {"E1", 0.45f},     {"E2", 0.6f},    {"E3", 0.3f},    {"B", 0.7f},     {"P", 0.01f},
                          {"P", kNaN},       {"P", 0.02f},    {"E4", 0.2f},    {"P", 0.01f},    {"P", 0.09f}};
    AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = 0.7f, .shapeB = -1};
    OscillatorInput in;
    in.engine = {0.45f, 0.6f, 0.3f, 0.5f};
    AnalogState state;
    float phases[2] = {0.1f, 0.95f}, plainPhases[2] = {0.1f, 0.95f};
    for (const Step& step : steps) {
        const std::string field = step.field;
        if (field == "P") in.increment = step.value;
        else if (field == "B") settings.levelB = step.value;
        else if (field == "shape") settings.shapeB = step.value;
        else in.engine[std::size_t(field[1] - '1')] = step.value;
        for (int i = 0; i < 24; ++i) {
            float side = 1, plainSide = 1;
            const float m = renderAnalog(state, settings, in, table, phases, side);
            const float expected = plainDualFrame(settings, in, table, plainPhases, plainSide);
            ASSERT_EQ(bits(m), bits(expected)) << field << " " << step.value << " at " << i;
            ASSERT_EQ(bits(side), bits(plainSide)) << field << " " << step.value << " at " << i;
            ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << field << " " << step.value << " at " << i;
            ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << field << " " << step.value << " at " << i;
        }
    }
    // A state with none made holds a NaN increment: the inputs of its own bits are made afresh too.
    AnalogState none;
    const AnalogSettings zero{.mode = AnalogMode::DUAL, .levelB = 0, .shapeB = 0};
    OscillatorInput nan;
    nan.engine = none.engine;
    nan.increment = none.increment;
    float nanPhases[2] = {0.3f, 0.3f}, plainNanPhases[2] = {0.3f, 0.3f};
    for (int i = 0; i < 2; ++i) {
        float side = 1, plainSide = 1;
        const float m = renderAnalog(none, zero, nan, table, nanPhases, side);
        ASSERT_EQ(bits(m), bits(plainDualFrame(zero, nan, table, plainNanPhases, plainSide))) << "at " << i;
        ASSERT_EQ(bits(side), bits(plainSide));
    }
    // SYNC keeps nothing: its frame is the plain SYNC frame.
    const AnalogSettings sync{.mode = AnalogMode::SYNC, .levelB = 0.5f, .shapeB = -1};
    float syncPhases[2] = {0.25f, 0}, plainSyncPhases[2] = {0.25f, 0};
    in.increment = 0.003f;
    for (int i = 0; i < 64; ++i) {
        float side = 1, plainSide = 1;
        const float m = renderAnalog(state, sync, in, table, syncPhases, side);
        ASSERT_EQ(bits(m), bits(renderAnalog(sync, in, table, plainSyncPhases, plainSide))) << "at " << i;
        ASSERT_EQ(bits(side), bits(plainSide));
        ASSERT_EQ(bits(syncPhases[0]), bits(plainSyncPhases[0]));
    }
}

// A glide: the increment alone moving at every frame, up through 0.08 (where A's and B's pulls
// start, B's at its own point) and back, through a negative, a -0 and a NaN increment, with each
// pair of the morph for A and B, a silent, a quiet and a full B: the kept frames are the plain
// frames at every frame.
TEST(OscillatorFrames, AnalogGlidingFramesAreThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 200> glide{};
    for (int i = 0; i < 100; ++i) glide[std::size_t(i)] = 0.0004f + 0.0012f * float(i);
    for (int i = 100; i < 200; ++i) glide[std::size_t(i)] = glide[std::size_t(199 - i)];
    glide[40] = -0.002f;
    glide[41] = -0.0f;
    glide[42] = 0;
    glide[199] = kNaN;  // the last: the phases are NaN after it
    glide[150] = std::nextafter(0.08f, 0.0f);
    glide[151] = 0.08f;
    const std::array<float, 4> shapes = {0.1f, 0.5f, 0.9f, 1};
    const std::array<float, 3> levels = {0, 0.2f, 1};
    const std::array<float, 2> ranges = {0.6f, 0.05f};
    for (const float e1 : shapes)
        for (const float lB : levels)
            for (const float e2 : ranges) {
                const AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = lB, .shapeB = -1};
                OscillatorInput in;
                in.engine = {e1, e2, 0.3f, 0.5f};
                AnalogState state;
                float phases[2] = {0.1f, 0.95f}, plainPhases[2] = {0.1f, 0.95f};
                for (std::size_t i = 0; i < glide.size(); ++i) {
                    in.increment = glide[i];
                    float side = 1, plainSide = 1;
                    const float m = renderAnalog(state, settings, in, table, phases, side);
                    const float expected = plainDualFrame(settings, in, table, plainPhases, plainSide);
                    ASSERT_EQ(bits(m), bits(expected)) << "E1 " << e1 << " B " << lB << " E2 " << e2 << " at " << i;
                    ASSERT_EQ(bits(side), bits(plainSide)) << "E1 " << e1 << " B " << lB << " E2 " << e2 << " at " << i;
                    ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "at " << i;
                    ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "at " << i;
                }
            }
}

// A glide with A and B on pairs of the morph set apart (B's own shape), each on the sine and
// triangle, the triangle and saw or the saw and square: the plain frames at every frame, through
// phases below 0 (a falling increment from near 0), across the saws' and squares' edges, a hold,
// the pulls past 0.08 and back, with a full, a half and a quiet B (whose width reads A further on).
TEST(OscillatorFrames, AnalogGlidingFramesInLanesAreThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    std::array<float, 240> glide{};
    for (std::size_t i = 0; i < 120; ++i) glide[i] = 0.0004f + 0.0007f * float(i);
    for (std::size_t i = 120; i < 240; ++i) glide[i] = glide[239 - i];
    for (std::size_t i = 0; i < 6; ++i) glide[i] = -0.002f;  // from phases near 0: below 0
    for (std::size_t i = 60; i < 70; ++i) glide[i] = glide[59];
    struct Shapes {
        const char* name;
        float e1, shapeB;
    };
    constexpr Shapes kShapes[] = {
        {"A triangle-saw, B saw-square", 0.5f, 0.9f},
        {"A saw-square, B triangle-saw", 0.8f, 0.5f},
        {"both saw-square", 0.9f, 0.75f},
        {"both triangle-saw", 0.45f, -1},
        {"A sine-triangle, B saw-square", 0.2f, 0.9f},
        {"A saw-square, B sine-triangle", 0.9f, -1},
        {"both sine-triangle", 0.25f, 0.1f},
    };
    const std::array<float, 3> levels = {1, 0.5f, 0.2f};
    const std::array<float, 2> ranges = {0.6f, 0.05f};
    const std::array<float, 2> widths = {0.5f, 0};
    for (const Shapes& k : kShapes)
        for (const float lB : levels)
            for (const float e2 : ranges)
                for (const float e4 : widths) {
                    const AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = lB, .shapeB = k.shapeB};
                    OscillatorInput in;
                    in.engine = {k.e1, e2, 0.3f, e4};
                    AnalogState state;
                    float phases[2] = {0.003f, 0.49f}, plainPhases[2] = {0.003f, 0.49f};
                    for (std::size_t i = 0; i < glide.size(); ++i) {
                        in.increment = glide[i];
                        float side = 1, plainSide = 1;
                        const float m = renderAnalog(state, settings, in, table, phases, side);
                        const float expected = plainDualFrame(settings, in, table, plainPhases, plainSide);
                        ASSERT_EQ(bits(m), bits(expected)) << k.name << ", B " << lB << ", E2 " << e2 << " at " << i;
                        ASSERT_EQ(bits(side), bits(plainSide)) << k.name << ", B " << lB << ", E2 " << e2 << " at " << i;
                        ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << k.name << " at " << i;
                        ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << k.name << " at " << i;
                    }
                }
}

// A pitch smoothing toward an aim that moves at every control update (an LFO on the pitch), the
// frames' increments made as the voice frame makes them and the smoothing handed over where the
// voice keeps it: every frame is the plain frame, with the frames to the next update made ahead or
// not, through each pair of the morph, B silent or quiet (A further on), no width, increments past
// the pulls' 0.08 and back, phases wrapping within a stretch, an aim reached (the increment holds),
// a glide, a frequency moved another way, a frame of SYNC and E1 moving for a frame and back.
TEST(OscillatorFrames, AnalogSmoothedPitchFramesAreThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const double rate = 48000;
    struct Case {
        const char* name;
        float e1, e4, shapeB, levelB;
        float frequency, depth;  // the frequency before the factor, and how far the aims move from 1
        int moves;               // 0: the smoothing alone; 1: a glide; 2: the frequency moved a hair at frames
        bool breaks;             // a frame of SYNC, and E1 moving for a frame and back
    };
    constexpr Case kCases[] = {
        {"both triangle-saw", 0.45f, 0.5f, -1, 0.7f, 330, 0.3f, 0, false},
        {"B silent, no width", 0.45f, 0, -1, 0, 200, 0.2f, 0, false},
        {"A sine-triangle", 0.2f, 0.5f, 0.5f, 0.7f, 440, 0.25f, 0, false},
        {"A saw-square", 0.8f, 0.5f, 0.9f, 0.7f, 900, 0.3f, 0, false},
        {"both sine-triangle", 0.2f, 0.5f, 0.1f, 0.7f, 150, 0.4f, 0, false},
        {"A saw-square, B sine-triangle", 0.8f, 0.5f, -1, 0.7f, 600, 0.1f, 0, false},
        {"B saw-square, no width", 0.45f, 0, 0.9f, 0.7f, 520, 0.3f, 0, false},
        {"B silent, A sine-triangle", 0.2f, 0.5f, -1, 0, 260, 0.3f, 0, false},
        {"quiet B, A further on", 0.45f, 0.5f, -1, 0.2f, 330, 0.3f, 0, false},
        {"high, past the pulls", 0.45f, 0.5f, -1, 0.7f, 2600, 0.4f, 0, false},
        {"fast wraps", 0.8f, 0.5f, 0.9f, 0.7f, 1800, 0.05f, 0, false},
        {"aims held", 0.45f, 0.5f, -1, 0.7f, 330, 0, 0, false},
        {"gliding", 0.45f, 0.5f, -1, 0.7f, 330, 0.3f, 1, false},
        {"moved another way", 0.8f, 0.5f, 0.9f, 0.7f, 440, 0.3f, 2, false},
        {"broken stretches", 0.45f, 0.5f, -1, 0.7f, 330, 0.3f, 0, true},
    };
    for (const Case& k : kCases) {
        AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = k.levelB, .shapeB = k.shapeB};
        // The voice's fields the hand-over points at.
        float factor = 1, aim = 1, frequency = k.frequency, ratio = 1.003f;
        std::uint32_t glide = 0;
        settings.pitch = {&factor, &aim, &frequency, &ratio, &glide};
        OscillatorInput in;
        in.engine = {k.e1, 0.6f, 0.3f, k.e4};
        in.rate = rate;
        AnalogState state;
        float phases[2] = {0.1f, 0.95f}, plainPhases[2] = {0.1f, 0.95f};
        float f = std::numeric_limits<float>::quiet_NaN();
        std::int32_t count = 0;
        for (int frame = 0; frame < 1600; ++frame) {
            // The voice frame's steps: an update at a count below 1, the glide's, the factor's.
            if (count < 1) {
                // Held for a while from frame 800, where the factor comes to rest at the aim.
                if (frame < 800 || frame >= 1200) aim = 1 + k.depth * std::sin(0.37f * float(frame / 16));
                count = 15;
            } else {
                --count;
            }
            if (k.moves == 1) {
                glide = frame % 100 < 40 ? 1 : 0;
                if (glide > 0) frequency *= 1.0005f;
            }
            if (k.moves == 2 && frame % 23 == 5) frequency = std::nextafter(frequency, 1e4f);
            factor += (aim - factor) / 16.0f;
            const float now = ratio * frequency * factor;
            if (std::bit_cast<std::uint32_t>(now) != std::bit_cast<std::uint32_t>(f)) {
                f = now;
                in.increment = std::isfinite(f) && f > 0 ? std::min(float(f / rate), 0.45f) : 0.0f;
            }
            settings.mode = k.breaks && frame % 37 == 20 ? AnalogMode::SYNC : AnalogMode::DUAL;
            in.engine[0] = k.breaks && frame % 29 == 9 ? k.e1 + 0.01f : k.e1;
            float side = 1, plainSide = 1, sine = 0;
            bool sineMade = false, whole = false;
            const float m = renderAnalog(state, settings, in, table, phases, side, sine, sineMade, whole, false);
            ASSERT_FALSE(whole);  // no finish asked for
            const float expected = settings.mode == AnalogMode::DUAL
                                       ? plainDualFrame(settings, in, table, plainPhases, plainSide)
                                       : renderAnalog(settings, in, table, plainPhases, plainSide);
            const std::string at = std::string(k.name) + " at " + std::to_string(frame);
            ASSERT_EQ(bits(m), bits(expected)) << at;
            ASSERT_EQ(bits(side), bits(plainSide)) << at;
            ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << at;
            ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << at;
        }
    }
}

// E1..E4, B's level or shape moving at every frame (an envelope on E1, an LFO on the width), the
// rest held or the increment moving with them, and their moves stopping for a frame, for a few or
// for long enough to make frames ahead and starting again: every frame is the plain frame, through
// each pair of the morph, a silent, a quiet and a full B, a signed zero, a NaN and a move to the
// bits the frame before held. The frame taking the hint that its inputs are the last
// frame's bits (which they are wherever no input moved) hands out the same.
TEST(OscillatorFrames, AnalogMovingFramesAreThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        int field;      // 0..3 E1..E4, 4 B's level, 5 B's shape
        float from, by;  // the value at the first moving frame and its step at each
        float levelB, shapeB;
        bool glides;    // the increment moves with it
    };
    const Case cases[] = {
        {"E1 falling, triangle-saw", 0, 0.6f, -0.002f, 0.7f, -1, false},
        {"E1 rising through the pairs", 0, 0.1f, 0.005f, 0.7f, -1, false},
        {"E1 falling to the sine, B silent", 0, 0.2f, -0.003f, 0, -1, false},
        {"E1 moving, quiet B, A further on", 0, 0.45f, 0.001f, 0.2f, -1, false},
        {"E1 moving, gliding", 0, 0.8f, -0.002f, 0.7f, 0.9f, true},
        {"E2 moving", 1, 0.6f, 0.004f, 0.7f, -1, false},
        {"E3 moving, gliding", 2, 0.3f, -0.004f, 0.7f, 0.5f, true},
        {"width moving", 3, 0.5f, -0.006f, 0.7f, -1, false},
        {"width moving through 0, quiet B", 3, 0.1f, -0.004f, 0.2f, -1, false},
        {"B's level moving", 4, 0.1f, 0.01f, 0.7f, -1, false},
        {"B's shape moving", 5, 0.1f, 0.01f, 0.7f, 0.1f, false},
        {"B's shape through -1", 5, -0.95f, -0.01f, 0.7f, -0.95f, false},
    };
    // Frames the moves run for, then frames they hold for, in turn: one frame of each, a few, a
    // hold long enough for frames made ahead, moves again.
    const std::array<std::array<int, 2>, 7> spans = {{{1, 1}, {2, 1}, {5, 3}, {1, 40}, {30, 2}, {3, 300}, {12, 0}}};
    for (const Case& k : cases) {
        AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = k.levelB, .shapeB = k.shapeB};
        OscillatorInput in;
        in.engine = {0.45f, 0.6f, 0.3f, 0.5f};
        in.increment = 0.01f;
        AnalogState state, hinted;
        float phases[2] = {0.1f, 0.95f}, hintedPhases[2] = {0.1f, 0.95f}, plainPhases[2] = {0.1f, 0.95f};
        float value = k.from;
        int frame = 0;
        for (const auto& [moving, holding] : spans)
            for (int i = 0; i < moving + holding; ++i, ++frame) {
                const bool moves = i < moving;
                if (moves) {
                    // A NaN, a signed zero and the bits of the frame before, each for a frame of moves.
                    if (frame != 60) value += k.by;
                    float v = value;
                    if (frame == 6 || frame == 70) v = kNaN;
                    if (frame == 8) v = -0.0f;
                    if (frame == 9) v = 0;
                    if (k.field < 4) in.engine[std::size_t(k.field)] = v;
                    else if (k.field == 4) settings.levelB = v;
                    else settings.shapeB = v;
                    if (k.glides) in.increment = 0.01f + 0.0001f * float(frame % 50);
                }
                float side = 1, hintedSide = 1, plainSide = 1, sine = 0;
                bool sineMade = false, whole = false;
                const float m = renderAnalog(state, settings, in, table, phases, side);
                const float h = renderAnalog(hinted, settings, in, table, hintedPhases, hintedSide, sine, sineMade,
                                             whole, frame > 0 && !moves);
                ASSERT_FALSE(whole);  // no finish asked for
                const float expected = plainDualFrame(settings, in, table, plainPhases, plainSide);
                const std::string at = std::string(k.name) + " at " + std::to_string(frame);
                ASSERT_EQ(bits(m), bits(expected)) << at;
                ASSERT_EQ(bits(side), bits(plainSide)) << at;
                ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << at;
                ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << at;
                ASSERT_EQ(bits(h), bits(expected)) << at << ", hinted";
                ASSERT_EQ(bits(hintedSide), bits(plainSide)) << at << ", hinted";
                ASSERT_EQ(bits(hintedPhases[0]), bits(plainPhases[0])) << at << ", hinted";
                ASSERT_EQ(bits(hintedPhases[1]), bits(plainPhases[1])) << at << ", hinted";
            }
    }
}

// A fresh state made over stale memory (a voice's storage is reused) plays inputs that match its
// own to the bit, a NaN increment among them, as the plain frame: what it reads is what it set.
TEST(OscillatorFrames, AnalogFreshStateOverStaleMemoryIsThePlainFrame) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    alignas(AnalogState) unsigned char storage[sizeof(AnalogState)];
    std::memset(storage, 0xA5, sizeof storage);
    AnalogState& fresh = *::new (storage) AnalogState;
    const AnalogSettings zero{.mode = AnalogMode::DUAL, .levelB = 0, .shapeB = 0};
    OscillatorInput nan;
    nan.engine = fresh.engine;
    nan.increment = fresh.increment;
    float phases[2] = {0.3f, 0.3f}, plainPhases[2] = {0.3f, 0.3f};
    for (int i = 0; i < 3; ++i) {
        float side = 1, plainSide = 1;
        const float m = renderAnalog(fresh, zero, nan, table, phases, side);
        ASSERT_EQ(bits(m), bits(plainDualFrame(zero, nan, table, plainPhases, plainSide))) << "at " << i;
        ASSERT_EQ(bits(side), bits(plainSide));
    }
}

// renderAnalog with its frames made ahead four or eight lanes wide.
float analogFrameAt(bool wide, AnalogState& state, const AnalogSettings& settings, const OscillatorInput& in,
                    const float* sine, float* phases, float& side) {
    float mid;
    if (takeAnalogAhead(state, settings, in, phases, side, mid)) return mid;
    return renderAnalogUnmade(state, settings, in, sine, phases, side, wide);
}

// Where A and B keep their waves off the sine's pair or are on it (or B is silent), the kept
// frames are made AnalogState::kAhead ahead, each wave four or eight frames to the lanes: at both
// widths they are the plain frames there and on every side of that, A or B on another pair or at
// a pair's edge, on the sine's pair or pulled toward the sine, B silent, A further on, a zero, signed zero,
// negative or NaN input, a phase that reaches 1 exactly at the end of four or eight frames made
// together.
TEST(OscillatorFrames, AnalogFramesMadeAheadAreThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float e1, e2, e4, shapeB, levelB, P;
    };
    const Case cases[] = {
        {"both triangle-saw", 0.45f, 0.6f, 0.5f, -1, 0.7f, 0.01f},
        {"no width", 0.45f, 0.6f, 0, -1, 0.7f, 0.01f},
        {"quiet B, no width", 0.45f, 0.6f, 0, -1, 0.2f, 0.01f},
        {"quiet B, A further on", 0.45f, 0.6f, 0.5f, -1, 0.2f, 0.01f},
        {"B silent", 0.45f, 0.6f, 0.5f, -1, 0, 0.01f},
        {"B silent, A saw-square", 0.8f, 0.6f, 0.5f, -1, 0, 0.01f},
        {"B below silent", 0.45f, 0.6f, 0, -1, -0.5f, 0.01f},
        {"A sine-triangle", 0.2f, 0.6f, 0.5f, 0.5f, 0.7f, 0.01f},
        {"B sine-triangle", 0.45f, 0.6f, 0.5f, 0.1f, 0.7f, 0.01f},
        {"A saw-square, B sine-triangle", 0.8f, 0.6f, 0.5f, -1, 0.7f, 0.01f},
        {"both sine-triangle", 0.2f, 0.6f, 0.5f, 0.1f, 0.7f, 0.013f},
        {"B silent, A sine-triangle", 0.2f, 0.6f, 0.5f, -1, 0, 0.01f},
        {"A sine-triangle pulled", 0.2f, 0.6f, 0.5f, 0.5f, 0.7f, 0.2f},
        {"B sine-triangle pulled", 0.45f, 0.6f, 0.5f, 0.1f, 0.7f, 0.05f},
        {"A at the sine", 0, 0.6f, 0.5f, 0.5f, 0.7f, 0.01f},
        {"B at the sine, still", 0.45f, 0.6f, 0.5f, 0, 0.7f, 0},
        {"A saw-square", 0.8f, 0.6f, 0.5f, 0.5f, 0.7f, 0.01f},
        {"B saw-square", 0.45f, 0.6f, 0.5f, 0.9f, 0.7f, 0.01f},
        {"both saw-square", 0.8f, 0.6f, 0.5f, 0.9f, 0.7f, 0.013f},
        {"both at the square", 1, 0.6f, 0.5f, 1, 0.7f, 0.01f},
        {"both at the triangle", 1 / 3.0f, 0.6f, 0.5f, 1 / 3.0f, 0.7f, 0.01f},
        {"both at the saw", 2 / 3.0f, 0.6f, 0.5f, 2 / 3.0f, 0.7f, 0.01f},
        {"B silent, A at the saw", 2 / 3.0f, 0.6f, 0.5f, -1, 0, 0.01f},
        {"B silent, A at the triangle", 1 / 3.0f, 0.6f, 0.5f, -1, 0, 0.01f},
        {"still at the saws", 2 / 3.0f, 0.6f, 0.5f, 2 / 3.0f, 0.7f, 0},
        {"B at the square's edge", 0.45f, 0.6f, 0.5f, 2 / 3.0f, 0.7f, 0.01f},
        {"A pulled", 0.45f, 0.6f, 0.5f, -1, 0.7f, 0.085f},
        {"B pulled", 0.45f, 1, 0.5f, -1, 0.7f, 0.03f},
        {"high and low edges", 0.45f, 0.6f, 0.5f, -1, 0.7f, 0.07f},
        {"the highest kept", 0.8f, 0, 0.5f, 0.9f, 0.7f, std::nextafter(0.08f, 0.0f)},
        {"still", 0.8f, 0.6f, 0.5f, 0.9f, 0.7f, 0},
        {"still at -0", 0.45f, 0.6f, 0.5f, -1, 0.7f, -0.0f},
        {"backwards", 0.45f, 0.6f, 0.5f, -1, 0.7f, -0.01f},
        {"A on 1 at a group's end", 0.45f, 0, 0.5f, -1, 0.7f, 0.0625f},
        {"B silent, A on 1 at a group's end", 0.8f, 0.6f, 0.5f, -1, 0, 0.0625f},
        {"A on 1 at a wide group's end", 0.45f, 0, 0.5f, -1, 0.7f, 0.03125f},
        {"B silent, A on 1 at a wide group's end", 0.8f, 0.6f, 0.5f, -1, 0, 0.03125f},
        {"B silent, its increment NaN", 0.45f, kNaN, 0.5f, -1, 0, 0.01f},
        {"E1 NaN", kNaN, 0.6f, 0.5f, 0.9f, 0.7f, 0.01f},
        {"B's level NaN", 0.45f, 0.6f, 0.5f, -1, kNaN, 0.01f},
        {"width NaN", 0.45f, 0.6f, kNaN, -1, 0.7f, 0.01f},
    };
    for (const bool wide : {false, true}) {
        if (wide && !wideAnalogLanes()) continue;
        for (const Case& k : cases) {
            const AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = k.levelB, .shapeB = k.shapeB};
            OscillatorInput in;
            in.engine = {k.e1, k.e2, 0.3f, k.e4};
            in.increment = k.P;
            AnalogState state;
            // From the edges, the triangle's zeros and the saw's on, the state keeping frames made
            // for the last start's phases.
            const std::array<std::array<float, 2>, 6> starts = {
                {{0, 0.75f}, {0.25f, 0.5f}, {0.5f, 0.25f}, {0.75f, 0}, {0.97f, 0.75f}, {0.5f, 0.5f}}};
            for (const auto& [start, startB] : starts) {
                float phases[2] = {start, startB}, plainPhases[2] = {start, startB};
                for (int i = 0; i < 5 * AnalogState::kAhead / 2; ++i) {
                    float side = 1, plainSide = 1;
                    const float m = analogFrameAt(wide, state, settings, in, table, phases, side);
                    const float expected = plainDualFrame(settings, in, table, plainPhases, plainSide);
                    const std::string at = std::string(k.name) + (wide ? ", eight wide" : ", four wide") +
                                           " from " + std::to_string(start) + " at " + std::to_string(i);
                    ASSERT_EQ(bits(m), bits(expected)) << at;
                    ASSERT_EQ(bits(side), bits(plainSide)) << at;
                    ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << at;
                    ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << at;
                }
            }
        }
    }
}

// With the settings asking for them, the frames made ahead four or eight lanes wide also hand out
// the sine at A's phase before the frame, the scalar sine of that phase to the bit, and the frames
// stay the plain frames; frames made ahead without them hand out none, whatever the settings ask
// for later, until the frames are made again.
TEST(OscillatorFrames, AnalogFramesMadeAheadHandOutTheSineOfA) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const std::vector<DualCase> cases(std::begin(kDualCases), std::end(kDualCases));
    for (const bool wide : {false, true}) {
        if (wide && !wideAnalogLanes()) continue;
        for (const DualCase& k : cases) {
            AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = k.levelB, .shapeB = k.shapeB};
            OscillatorInput in;
            in.engine = {k.e1, 0.6f, 0.3f, k.e4};
            in.increment = k.P;
            AnalogState state;
            float phases[2] = {0.97f, 0.25f}, plainPhases[2] = {0.97f, 0.25f};
            int handed = 0;
            bool batchAsked = false;  // the settings asked for the sines when the frames were made
            for (int i = 0; i < 6 * AnalogState::kAhead; ++i) {
                // The first frames made ahead are made without the sines, and hand out none once
                // the settings ask for them.
                settings.firstSines = i >= AnalogState::kAhead;
                const float before = phases[0];
                float side = 1, plainSide = 1, sine = -7, m = 0;
                bool made = false;
                const std::string at =
                    std::string(k.name) + (wide ? ", eight wide" : ", four wide") + " at " + std::to_string(i);
                AnalogState copy = state;
                float copyPhases[2] = {phases[0], phases[1]};
                if (takeAnalogAhead(state, settings, in, phases, side, m)) {
                    made = state.sinesMade;
                    if (made) sine = state.sines[std::size_t(state.next - 1)];
                    ASSERT_EQ(made, batchAsked) << at;
                } else {
                    m = renderAnalogUnmade(state, settings, in, table, phases, side, wide);
                    // Frames made leave the next to hand out; none made leave none.
                    if (state.next != AnalogState::kAhead) batchAsked = settings.firstSines;
                }
                const float expected = plainDualFrame(settings, in, table, plainPhases, plainSide);
                ASSERT_EQ(bits(m), bits(expected)) << at;
                ASSERT_EQ(bits(side), bits(plainSide)) << at;
                ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << at;
                if (made) {
                    ASSERT_EQ(bits(sine), bits(osc::sineOfPhase(table, before))) << at;
                    ++handed;
                }
                // The form the voice frame calls, told from the second frame on that the inputs are
                // the last frame's: the same frame, and the sine where one was made.
                float copySide = 1, copySine = -7;
                bool copyMade = false, whole = false;
                const float cm =
                    renderAnalog(copy, settings, in, table, copyPhases, copySide, copySine, copyMade, whole, i > 0);
                ASSERT_FALSE(whole);
                ASSERT_EQ(bits(cm), bits(m)) << at;
                ASSERT_EQ(bits(copySide), bits(side)) << at;
                ASSERT_EQ(bits(copyPhases[0]), bits(phases[0])) << at;
                ASSERT_EQ(copyMade, made) << at;
                if (made) {
                    ASSERT_EQ(bits(copySine), bits(sine)) << at;
                }
            }
            EXPECT_GT(handed, 2 * AnalogState::kAhead) << k.name << (wide ? ", eight wide" : ", four wide");
        }
    }
}

// The voice's steps after the oscillator for a run whose velocity holds, as the voice takes them.
void finishFrame(const AnalogFinish& finish, float sineBefore, float& mid, float& side) {
    if (finish.Q < 1) {
        mid = finish.Q * mid + finish.weight * sineBefore;
        side *= finish.Q;
    }
    mid *= finish.gain;
    side *= finish.gain;
}

// With a finish in the settings, the frames made ahead four or eight lanes wide come finished, the
// plain frame with the voice's blend toward A's sine and its gain to the bit; the frames not made
// ahead come as they are. A finish that changes (the next run's velocity), or goes, drops the
// frames made for the last one, though the frame after is told the inputs are held.
TEST(OscillatorFrames, AnalogFramesMadeAheadComeFinished) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    std::vector<DualCase> cases(std::begin(kDualCases), std::end(kDualCases));
    cases.push_back({"B sine-triangle", 0.6f, 0.3f, 0.1f, 0.5f, 0.004f});
    // Blends with Q in 0..1, below 0, at 1 (the gain alone) and NaN (no blend), each for a stretch
    // of frames, then none.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const AnalogFinish finishes[] = {
        {1, 0.6f, (1.0f - 0.6f) * 0.55f, 0.9f}, {1, -0.25f, 1.25f * 0.55f, 0.9f}, {1, 1, 0, 0.9f},
        {1, kNaN, kNaN, 0.9f},                  {1, 0.3f, 0.7f * 0.55f, 1.1f},    {},
    };
    constexpr int kStretch = 3 * AnalogState::kAhead;
    for (const bool wide : {false, true}) {
        if (wide && !wideAnalogLanes()) continue;
        for (const DualCase& k : cases) {
            AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = k.levelB, .shapeB = k.shapeB};
            OscillatorInput in;
            in.engine = {k.e1, 0.6f, 0.3f, k.e4};
            in.increment = k.P;
            AnalogState state;
            float phases[2] = {0.97f, 0.25f}, plainPhases[2] = {0.97f, 0.25f};
            int wholes = 0;
            for (int i = 0; i < kStretch * int(std::size(finishes)); ++i) {
                settings.finish = finishes[std::size_t(i / kStretch)];
                settings.firstSines = true;
                // Every frame but a stretch's first (a run's) is told the inputs are held.
                const bool held = i % kStretch != 0;
                const float before = phases[0];
                float side = 1, plainSide = 1, sine = -7, m = 0;
                bool sineMade = false, whole = false;
                if (wide == wideAnalogLanes()) {
                    m = renderAnalog(state, settings, in, table, phases, side, sine, sineMade, whole, held);
                } else if (takeAnalogAhead(state, settings, in, phases, side, m, held)) {
                    whole = settings.finish.on != 0;
                } else {
                    m = renderAnalogUnmade(state, settings, in, table, phases, side, wide);
                }
                const std::string at = std::string(k.name) + (wide ? ", eight wide" : ", four wide") + " at " +
                                       std::to_string(i);
                if (i % kStretch == 0 || settings.finish.on == 0) {
                    ASSERT_FALSE(whole) << at << ": made for another finish";
                }
                if (whole) {
                    ++wholes;
                } else if (settings.finish.on != 0) {
                    finishFrame(settings.finish, osc::sineOfPhase(table, before), m, side);
                }
                float expected = plainDualFrame(settings, in, table, plainPhases, plainSide);
                if (settings.finish.on != 0)
                    finishFrame(settings.finish, osc::sineOfPhase(table, before), expected, plainSide);
                ASSERT_EQ(bits(m), bits(expected)) << at;
                ASSERT_EQ(bits(side), bits(plainSide)) << at;
                ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << at;
                ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << at;
                if (sineMade) {
                    ASSERT_FALSE(whole) << at;
                    ASSERT_EQ(bits(sine), bits(osc::sineOfPhase(table, before))) << at;
                }
            }
            EXPECT_GT(wholes, 5 * 2 * AnalogState::kAhead) << k.name << (wide ? ", eight wide" : ", four wide");
        }
    }
}

// A frame made ahead stands only for the inputs and phases it was made from: frames that move a
// phase from outside (by as little as one step of the float), move an input for a frame, start
// from phases outside 0..1, play a SYNC frame between or copy the state into a voice of another
// pitch (these two once frames are made ahead) are the plain frames, and so are the frames after.
TEST(OscillatorFrames, AnalogFramesMadeAheadGiveWayToWhatChanges) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const AnalogSettings dual{.mode = AnalogMode::DUAL, .levelB = 0.7f, .shapeB = 0.9f};
    OscillatorInput held;
    held.engine = {0.45f, 0.6f, 0.3f, 0.5f};
    held.increment = 0.011f;
    struct Voice {
        AnalogState state;
        float phases[2], plainPhases[2];
        OscillatorInput in;
    };
    Voice voices[2] = {{AnalogState{}, {0.1f, 0.6f}, {0.1f, 0.6f}, held}, {}};
    bool copied = false;
    // The moments below are set for frames made sixteen ahead, and scaled with their number.
    constexpr int k = AnalogState::kAhead / 16;
    for (int i = 0; i < 200 * k; ++i) {
        Voice& v = voices[0];
        AnalogSettings settings = dual;
        v.in = held;
        const auto place = [&v](float a, float b) {
            v.phases[0] = v.plainPhases[0] = a;
            v.phases[1] = v.plainPhases[1] = b;
        };
        switch (i) {
            case 13 * k: place(0.5f, 0.1f); break;
            case 21 * k: place(v.phases[0], std::nextafter(v.phases[1], 1.0f)); break;
            case 29 * k: settings.levelB = 0.2f; break;
            case 34 * k: v.in.engine[3] = -0.0f; break;
            case 50 * k:
            case 50 * k + 1: v.in.increment = std::nextafter(held.increment, 1.0f); break;
            case 75 * k: place(1.25f, 0.5f); break;
            case 80 * k: place(0.3f, -0.5f); break;
            case 85 * k: place(kNaN, 0.4f); break;
            case 90 * k: place(0.3f, 0.2f); break;
            case 110 * k: settings.mode = AnalogMode::SYNC; break;
            default: break;
        }
        if (i == 120 * k) {
            // A unison member: a bytewise copy of the voice, at another pitch and phases.
            std::memcpy(static_cast<void*>(&voices[1]), &voices[0], sizeof(Voice));
            voices[1].in.increment = 0.0123f;
            voices[1].phases[0] = voices[1].plainPhases[0] = 0.61f;
            copied = true;
        }
        if (i == 150 * k) {
            // The member back at the voice's pitch and phases, its frames made ahead for them.
            voices[1].in = held;
            std::memcpy(voices[1].phases, voices[0].phases, sizeof voices[1].phases);
            std::memcpy(voices[1].plainPhases, voices[0].plainPhases, sizeof voices[1].plainPhases);
        }
        for (int n = 0; n < (copied ? 2 : 1); ++n) {
            Voice& u = voices[n];
            const AnalogSettings& s = n == 0 ? settings : dual;
            const OscillatorInput& in = n == 0 ? v.in : u.in;
            float side = 1, plainSide = 1;
            const float m = renderAnalog(u.state, s, in, table, u.phases, side);
            const float expected = s.mode == AnalogMode::DUAL
                                       ? plainDualFrame(s, in, table, u.plainPhases, plainSide)
                                       : renderAnalog(s, in, table, u.plainPhases, plainSide);
            ASSERT_EQ(bits(m), bits(expected)) << "voice " << n << " at " << i;
            ASSERT_EQ(bits(side), bits(plainSide)) << "voice " << n << " at " << i;
            ASSERT_EQ(bits(u.phases[0]), bits(u.plainPhases[0])) << "voice " << n << " at " << i;
            ASSERT_EQ(bits(u.phases[1]), bits(u.plainPhases[1])) << "voice " << n << " at " << i;
        }
    }
}

// Inputs that hold for short spans and then move, their increment (a glide's step, by one step of
// the float too, and past where the pulls start) or E1, at every span about the first batch made
// ahead and the second: the frames four or eight lanes wide are the plain frames, through the form
// told the inputs are held as well, and no frame made for the inputs before a move is handed out
// after it.
TEST(OscillatorFrames, AnalogShortHoldsAreThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    std::vector<DualCase> cases(std::begin(kDualCases), std::end(kDualCases));
    // The glide's steps take B's increment, then A's, past 0.08, where the pulls start.
    cases.push_back({"B pulled from the second glide", 0.45f, 0.5f, -1, 0.7f, 0.0395f});
    cases.push_back({"B silent, A pulled from the second glide", 0.8f, 0, -1, 0, 0.0785f});
    constexpr int kFirst = AnalogState::kFirstAhead;
    const int spans[] = {0, 1, 2, 3, 5, kFirst - 1, kFirst, kFirst + 1, kFirst + 2, 3 * kFirst + 1, 3 * kFirst + 2};
    constexpr int kMoves = 12;
    for (const bool wide : {false, true}) {
        if (wide && !wideAnalogLanes()) continue;
        for (const DualCase& k : cases) {
            for (const int span : spans) {
                const AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = k.levelB, .shapeB = k.shapeB};
                OscillatorInput in;
                in.engine = {k.e1, 0.6f, 0.3f, k.e4};
                in.increment = k.P;
                AnalogState state, told;
                float phases[2] = {0.97f, 0.25f}, plainPhases[2] = {0.97f, 0.25f}, toldPhases[2] = {0.97f, 0.25f};
                int taken = 0;
                for (int move = 0; move < kMoves; ++move) {
                    // The move's frame, then the span held: back and forth by a step of the float,
                    // a glide's step up, E1 a little off and back.
                    switch (move % 4) {
                        case 0: in.increment = std::nextafter(in.increment, 1.0f); break;
                        case 1: in.increment = std::nextafter(in.increment, 0.0f); break;
                        case 2: in.increment *= 1.01f; break;
                        default: in.engine[0] = move % 8 == 3 ? k.e1 + 0.01f : k.e1; break;
                    }
                    for (int i = 0; i <= span; ++i) {
                        const std::string at = std::string(k.name) + (wide ? ", eight wide" : ", four wide") +
                                               ", held for " + std::to_string(span) + ", move " +
                                               std::to_string(move) + " at " + std::to_string(i);
                        float side = 1, plainSide = 1, m = 0;
                        if (takeAnalogAhead(state, settings, in, phases, side, m)) {
                            ASSERT_GT(i, 0) << at << ": made for the inputs before the move";
                            ++taken;
                        } else {
                            m = renderAnalogUnmade(state, settings, in, table, phases, side, wide);
                        }
                        const float expected = plainDualFrame(settings, in, table, plainPhases, plainSide);
                        ASSERT_EQ(bits(m), bits(expected)) << at;
                        ASSERT_EQ(bits(side), bits(plainSide)) << at;
                        ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << at;
                        ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << at;
                        float toldSide = 1, sine = -7;
                        bool sineMade = false, whole = false;
                        const float tm = renderAnalog(told, settings, in, table, toldPhases, toldSide, sine,
                                                      sineMade, whole, i > 0);
                        ASSERT_FALSE(whole) << at;
                        ASSERT_FALSE(sineMade) << at;
                        ASSERT_EQ(bits(tm), bits(expected)) << at;
                        ASSERT_EQ(bits(toldSide), bits(plainSide)) << at;
                        ASSERT_EQ(bits(toldPhases[0]), bits(plainPhases[0])) << at;
                        ASSERT_EQ(bits(toldPhases[1]), bits(plainPhases[1])) << at;
                    }
                }
                // Spans past the first frames held hand out frames made ahead.
                if (span >= 3) {
                    EXPECT_GT(taken, 0) << k.name << ", held for " << span;
                }
            }
        }
    }
}

// The form the voice frame calls, told from the second frame of each mode on that the settings
// and inputs are the last frame's: SYNC frames that come while frames are made ahead for DUAL,
// even at the phases those frames were made for, are the plain SYNC frames, and the DUAL frames
// after them are the plain ones again.
TEST(OscillatorFrames, AnalogHeldFramesOfAnotherModeTakeNoneMadeAhead) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    OscillatorInput in;
    in.engine = {0.45f, 0.6f, 0.3f, 0.5f};
    in.increment = 0.011f;
    constexpr int kSync = 100, kDual = 200;
    AnalogState state;
    float phases[2] = {0.1f, 0.6f}, plainPhases[2] = {0.1f, 0.6f};
    std::array<float, 2> pending{};
    for (int i = 0; i < 2 * kDual; ++i) {
        const bool sync = i >= kSync && i < kDual;
        const AnalogSettings settings{
            .mode = sync ? AnalogMode::SYNC : AnalogMode::DUAL, .levelB = 0.7f, .shapeB = 0.9f};
        if (i == kSync) {
            ASSERT_LT(state.next, AnalogState::kAhead) << "frames made ahead for DUAL";
            pending = state.at[std::size_t(state.next)];
        }
        if (i == kSync + 1) {
            // Where the frames made for DUAL would take up.
            std::memcpy(phases, pending.data(), sizeof phases);
            std::memcpy(plainPhases, pending.data(), sizeof plainPhases);
        }
        float side = 1, plainSide = 1, sine = -7;
        bool sineMade = false, whole = false;
        const float m = renderAnalog(state, settings, in, table, phases, side, sine, sineMade, whole,
                                     i != 0 && i != kSync && i != kDual);
        ASSERT_FALSE(whole);
        const float expected = sync ? renderAnalog(settings, in, table, plainPhases, plainSide)
                                    : plainDualFrame(settings, in, table, plainPhases, plainSide);
        ASSERT_EQ(bits(m), bits(expected)) << "at " << i;
        ASSERT_EQ(bits(side), bits(plainSide)) << "at " << i;
        ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "at " << i;
        ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "at " << i;
    }
}

// The form the voice frame calls, told from a run's second frame on that the settings and inputs
// are the last frame's, takes a frame made ahead on the count alone. Runs whose first frame moves
// the phases from outside while frames made ahead are left (inside 0..1, at 1, outside it), plays
// SYNC, moves the increment by one step of the float or changes nothing are the plain frames, and
// so are the frames told after them: none is handed out from a batch made for other phases.
TEST(OscillatorFrames, AnalogHeldFramesTakeTheBatchOnTheCountAlone) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    for (const DualCase& k : kDualCases) {
        OscillatorInput held;
        held.engine = {k.e1, 0.6f, 0.3f, k.e4};
        held.increment = k.P;
        AnalogState state;
        float phases[2] = {0.1f, 0.6f}, plainPhases[2] = {0.1f, 0.6f};
        const auto place = [&](float a, float b) {
            phases[0] = plainPhases[0] = a;
            phases[1] = plainPhases[1] = b;
        };
        // Lengths that end runs inside a batch, at its end and past it.
        const int lengths[] = {1, 2, 17, 40, AnalogState::kAhead + 1, 5, 3 * AnalogState::kAhead, 64, 9};
        int handed = 0, frame = 0;
        for (int run = 0; run < 8 * int(std::size(lengths)); ++run) {
            AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = k.levelB, .shapeB = k.shapeB};
            OscillatorInput in = held;
            switch (run % 8) {
                case 1: place(0.5f, 0.1f); break;
                case 2: place(1.25f, 0.5f); break;
                case 3: place(0.3f, -0.5f); break;
                case 4: place(1.0f, 0.4f); break;
                case 5: place(0.7f, 0.2f); break;
                case 6: settings.mode = AnalogMode::SYNC; break;
                case 7: in.increment = std::nextafter(held.increment, 1.0f); break;
                default: break;
            }
            const int length = lengths[std::size_t(run) % std::size(lengths)];
            for (int i = 0; i < length; ++i, ++frame) {
                const std::string at = std::string(k.name) + ", run " + std::to_string(run) + " at " + std::to_string(i);
                const auto before = state.next;
                float side = 1, plainSide = 1, sine = -7;
                bool sineMade = false, whole = false;
                float m = renderAnalog(state, settings, in, table, phases, side, sine, sineMade, whole, i > 0);
                ASSERT_FALSE(whole) << at;
                if (i > 0 && before < AnalogState::kAhead && state.next == before + 1) ++handed;
                const float expected = settings.mode == AnalogMode::DUAL
                                           ? plainDualFrame(settings, in, table, plainPhases, plainSide)
                                           : renderAnalog(settings, in, table, plainPhases, plainSide);
                ASSERT_EQ(bits(m), bits(expected)) << at;
                ASSERT_EQ(bits(side), bits(plainSide)) << at;
                ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << at;
                ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << at;
            }
        }
        EXPECT_GT(handed, frame / 2) << k.name;
    }
}

// WAVETABLE as it was written: the level's log taken at every note.
float plainWavetable(const OscillatorInput& in, const float* sine, const float* bank, float* phases) {
    constexpr int kFrames = 4, kLevels = 6, kLength = 257;
    const auto cycle = [bank](int table, int frame, int level, float u) {
        const float* data = bank + ((table * kFrames + frame) * kLevels + level) * kLength;
        const float x = u * 256.0f;
        const int i = std::min(int(x), 255);
        return data[i] + (x - float(i)) * (data[i + 1] - data[i]);
    };
    const auto spread = [](float value, int& i, float& f) {
        const float x = 3.0f * std::clamp(value, 0.0f, 1.0f);
        i = std::min(int(x), 2);
        f = x - float(i);
    };
    const float P = in.increment;
    const float ratio = 1.0f + 3.0f * in.engine[3] * in.engine[3];
    const float warp = 0.14f * in.engine[2] * in.brightness;
    float u = phases[0] + warp * osc::sine(sine, phases[1]);
    u -= std::floor(u);
    if (u >= 1.0f) u = 0;
    const float levelValue =
        std::clamp(std::log2(std::max(P * (2.0f * float(M_PI) * warp * ratio + 1.0f) * 160.0f, 1.0f)), 0.0f, 5.0f);
    const int l0 = std::min(int(levelValue), 5);
    const int l1 = std::min(l0 + 1, 5);
    const float lf = levelValue - float(l0);
    int t0, f0;
    float tf, ff;
    spread(in.engine[0], t0, tf);
    spread(in.engine[1], f0, ff);
    const auto atLevel = [&](int level) {
        const auto atTable = [&](int table) {
            const float a = cycle(table, f0, level, u);
            return a + ff * (cycle(table, f0 + 1, level, u) - a);
        };
        const float a = atTable(t0);
        return a + tf * (atTable(t0 + 1) - a);
    };
    const float a = atLevel(l0);
    const float m = lf > 0 ? a + lf * (atLevel(l1) - a) : a;
    phases[0] = osc::advance(phases[0], P);
    phases[1] = osc::advance(phases[1], std::min(P * ratio, 0.45f));
    return m;
}

// The low notes' first level, taken with no log, is the log's: at the increment where the level's
// argument reaches 1 and on both sides of it, with and without warp, up to the top level.
TEST(OscillatorFrames, WavetableLevelIsThePlainLog) {
    ASSERT_EQ(bits(std::log2(1.0f)), bits(0.0f));
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const float* bank = engine->state().wavetables.data();
    const float edge = 1.0f / 160.0f;  // P x 160 = 1 with no warp
    const std::array<float, 12> increments = {0,     -0.0f, 0.001f, std::nextafter(edge, 0.0f), edge,
                                              std::nextafter(edge, 1.0f), 0.007f, 0.0085f, 0.02f, 0.1f,
                                              0.2f,  0.45f};
    struct Warp {
        float e3, e4, brightness;
    };
    const Warp warps[] = {{0, 0, 1}, {0.5f, 0.3f, 1}, {1, 1, 0.5f}, {0.2f, 0, 0}};
    for (const float P : increments)
        for (const Warp& w : warps) {
            OscillatorInput in;
            in.engine = {0.4f, 0.7f, w.e3, w.e4};
            in.increment = P;
            in.brightness = w.brightness;
            float phases[2] = {0.3f, 0.6f}, plainPhases[2] = {0.3f, 0.6f};
            for (int i = 0; i < 64; ++i) {
                float side = 1;
                const float m = renderWavetable(in, table, bank, phases, side);
                const float expected = plainWavetable(in, table, bank, plainPhases);
                ASSERT_EQ(bits(m), bits(expected)) << "P " << P << " warp " << w.e3 << " at " << i;
                ASSERT_EQ(bits(side), bits(0.0f));
                ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "P " << P << " at " << i;
                ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "P " << P << " at " << i;
            }
        }
}

// The frame with its plan kept in a WavetableState is the plain frame as each input moves on its
// own and holds: E1..E4 across the tables' and positions' joins, the increment across the levels
// and their log, the brightness and the signed zeros; a state made afresh holds the zero inputs'
// plan, and a -0 is not a 0 to it.
TEST(OscillatorFrames, WavetableKeptFramesAreThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const float* bank = engine->state().wavetables.data();
    struct Step {
        const char* field;
        float value;
    };
    const Step steps[] = {{"P", 0.004f},   {"E1", 0.5f},    {"E2", 0.7f},    {"E3", 0.6f},  {"E4", 0.4f},
                          {"b", 0.8f},     {"P", 0.02f},    {"P", 0.2f},     {"E1", 1},     {"E1", 2 / 3.0f},
                          {"E2", 0},       {"E2", -0.0f},   {"E3", 0},       {"E3", -0.0f}, {"E4", 0},
                          {"P", 1 / 160.0f}, {"P", 0},      {"P", -0.0f},    {"P", 0.45f},  {"b", 0},
                          {"E1", 0.3f},    {"b", 1},        {"E4", 1},       {"P", 0.004f}};
    OscillatorInput in;
    in.engine = {0.3f, 0.4f, 0.2f, 0.1f};
    WavetableState state;
    float phases[2] = {0.3f, 0.6f}, plainPhases[2] = {0.3f, 0.6f};
    for (const Step& step : steps) {
        const std::string field = step.field;
        if (field == "P") in.increment = step.value;
        else if (field == "b") in.brightness = step.value;
        else in.engine[std::size_t(field[1] - '1')] = step.value;
        for (int i = 0; i < 24; ++i) {
            float side = 1, plainSide = 1;
            const float m = renderWavetable(state, in, table, bank, phases, side);
            const float expected = renderWavetable(in, table, bank, plainPhases, plainSide);
            ASSERT_EQ(bits(m), bits(expected)) << field << " " << step.value << " at " << i;
            ASSERT_EQ(bits(side), bits(0.0f));
            ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << field << " " << step.value << " at " << i;
            ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << field << " " << step.value << " at " << i;
        }
        float written[2] = {phases[0], phases[1]};
        ASSERT_EQ(bits(renderWavetable(in, table, bank, written, written[0])),
                  bits(plainWavetable(in, table, bank, plainPhases)))
            << field << " " << step.value;
        plainPhases[0] = phases[0];
        plainPhases[1] = phases[1];
    }
    for (const float zero : {0.0f, -0.0f}) {
        WavetableState fresh;
        OscillatorInput still;
        still.engine = {zero, zero, zero, zero};
        still.increment = zero;
        still.brightness = zero;
        float freshPhases[2] = {0.3f, 0.7f}, plainFreshPhases[2] = {0.3f, 0.7f};
        for (int i = 0; i < 2; ++i) {
            float side = 1, plainSide = 1;
            const float m = renderWavetable(fresh, still, table, bank, freshPhases, side);
            ASSERT_EQ(bits(m), bits(renderWavetable(still, table, bank, plainFreshPhases, plainSide))) << zero;
            ASSERT_EQ(bits(freshPhases[1]), bits(plainFreshPhases[1])) << zero;
        }
    }
}

// The frames made ahead for held inputs are the plain frames in both encodings: over the levels
// (the first one, with no level blend, too), a warp that takes the read below 0 and across 1, the
// phases written between frames (a -0, phases off 0..1, one far out), the inputs moving mid-run and
// back, and the runs' ends.
TEST(OscillatorFrames, WavetableFramesMadeAheadAreThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const float* bank = engine->state().wavetables.data();
    struct Held {
        float P, e1, e2, e3, e4, b;
    };
    const Held helds[] = {{0.004f, 0.5f, 0.7f, 1, 1, 1}, {0.0001f, 0.2f, 0.9f, 0.3f, 0, 0.5f},
                          {0.02f, 1, 0, 1, 0.5f, 1},     {0.2f, 0.66f, 0.33f, 0.8f, 0.2f, 0.9f},
                          {0.45f, 0.1f, 1, 1, 1, 1},     {1 / 160.0f, 0, 0, 0, 0, 0}};
    // Phases written before these frames; the rest are left as the frames step them.
    struct Write {
        int at;
        float p0, p1;
    };
    const Write writes[] = {{5, 0.1f, 0.9f},   {16, -0.0f, 0.5f},    {17, 1.5f, -0.7f},
                            {40, 7.25f, 0.0f}, {41, 0.999f, 0.999f}, {63, 0.0f, -0.0f}};
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (const Held& h : helds) {
            OscillatorInput in;
            in.engine = {h.e1, h.e2, h.e3, h.e4};
            in.increment = h.P;
            in.brightness = h.b;
            WavetableState state;
            float phases[2] = {0.95f, 0.05f}, plainPhases[2] = {0.95f, 0.05f};
            for (int i = 0; i < 120; ++i) {
                for (const Write& w : writes)
                    if (w.at == i) {
                        phases[0] = plainPhases[0] = w.p0;
                        phases[1] = plainPhases[1] = w.p1;
                    }
                // The inputs move for two frames and come back.
                OscillatorInput now = in;
                if (i == 70 || i == 71) now.engine[2] = h.e3 * 0.5f;
                float side = 1, plainSide = 1;
                const float m = renderWavetable(state, now, table, bank, phases, side, encoded);
                const float expected = renderWavetable(now, table, bank, plainPhases, plainSide);
                ASSERT_EQ(bits(m), bits(expected)) << "P " << h.P << " encoded " << encoded << " at " << i;
                ASSERT_EQ(bits(side), bits(0.0f));
                ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "P " << h.P << " at " << i;
                ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "P " << h.P << " at " << i;
            }
        }
    }
}

// The frames made ahead eight to the lanes in the wide encoding (and four in the plain one) are
// the plain frames where only some lanes of a group leave the common ranges: a warp so deep that
// the read falls past -1 and 2 now and then, a modulator phase written far out at a batch's first
// frame, phases and increments that leave 0..1 (so the steps take the whole number off), an
// increment of 1 and up, and a negative one.
TEST(OscillatorFrames, WavetableFramesMadeEightToTheLanesAreThePlainFrames) {
    auto engine = std::make_unique<Engine>(48000);
    const float* table = engine->state().sine.data();
    const float* bank = engine->state().wavetables.data();
    struct Held {
        float P, e1, e3, b;
    };
    const Held helds[] = {{0.004f, 0.5f, 30, 1},     {0.03f, 0.9f, 12, 0.7f}, {0.2f, 0.1f, 4, 1},
                          {0.45f, 0.66f, 25, 0.3f},  {0.999f, 0.4f, 1, 1},    {1.5f, 0.2f, 8, 1},
                          {-0.01f, 0.8f, 16, 1},     {1 / 160.0f, 0, -20, 1}, {0.0001f, 1, 0, 0}};
    struct Write {
        int at;
        float p0, p1;
    };
    const Write writes[] = {{32, 0.25f, 5.3f}, {59, 1.999f, -1.5f}, {80, -0.0f, 2.0f}, {97, -3.75f, 0.5f}};
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (const Held& h : helds) {
            OscillatorInput in;
            in.engine = {h.e1, 0.3f, h.e3, 0.6f};
            in.increment = h.P;
            in.brightness = h.b;
            WavetableState state;
            float phases[2] = {0.1f, 0.8f}, plainPhases[2] = {0.1f, 0.8f};
            for (int i = 0; i < 160; ++i) {
                for (const Write& w : writes)
                    if (w.at == i) {
                        phases[0] = plainPhases[0] = w.p0;
                        phases[1] = plainPhases[1] = w.p1;
                    }
                float side = 1, plainSide = 1;
                const float m = renderWavetable(state, in, table, bank, phases, side, encoded);
                const float expected = renderWavetable(in, table, bank, plainPhases, plainSide);
                ASSERT_EQ(bits(m), bits(expected)) << "P " << h.P << " E3 " << h.e3 << " encoded " << encoded << " at " << i;
                ASSERT_EQ(bits(side), bits(0.0f));
                ASSERT_EQ(bits(phases[0]), bits(plainPhases[0])) << "P " << h.P << " at " << i;
                ASSERT_EQ(bits(phases[1]), bits(plainPhases[1])) << "P " << h.P << " at " << i;
            }
        }
    }
}

}  // namespace oscillator_frames_test
}  // namespace kelvo
