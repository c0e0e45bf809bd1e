// The SWARM, VOICE, MACHINE and RIFT engines: their documented numbers and a bounds sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "engine/dsp.h"
#include "engine/engine.h"
#include "engine/engine_machine.h"
#include "engine/engine_rift.h"
#include "engine/engine_swarm.h"
#include "engine/engine_state.h"
#include "engine/engine_voice.h"
#include "engine/oscillators_fm.h"
#include "engine/oscillators_wavetable.h"
#include "kinds_support.h"
#include "support/alloc_counter.h"

namespace kelvo {
namespace engine_kinds_test {

using test::inputAt;
using test::sineTable;

// One kernel behind a common face, so the sweep covers every kind without new test code.
struct Kind {
    const char* name;
    std::function<void()> reset;
    std::function<float(const OscillatorInput&, std::uint32_t&, float&)> render;
};

struct States {
    SwarmState swarm;
    VoiceEngineState voice;
    MachineState machine;
    RiftState rift;
};

std::vector<Kind> kinds(States& s) {
    const float* table = sineTable().data();
    return {
        {"SWARM", [&] { resetSwarm(s.swarm); },
         [&, table](const OscillatorInput& in, std::uint32_t& n, float& side) {
             return renderSwarm(s.swarm, in, table, n, side);
         }},
        {"VOICE", [&] { resetVoiceEngine(s.voice); },
         [&, table](const OscillatorInput& in, std::uint32_t& n, float& side) {
             return renderVoiceEngine(s.voice, in, table, n, side);
         }},
        {"MACHINE", [&] { resetMachine(s.machine); },
         [&, table](const OscillatorInput& in, std::uint32_t& n, float& side) {
             return renderMachine(s.machine, in, table, n, side);
         }},
        {"RIFT", [&] { resetRift(s.rift); },
         [&, table](const OscillatorInput& in, std::uint32_t& n, float& side) {
             return renderRift(s.rift, in, table, n, side);
         }},
    };
}

// The voice keeps one kind's state at a time in a 26 KB scratch area.
static_assert(sizeof(SwarmState) <= 26 * 1024 && sizeof(VoiceEngineState) <= 26 * 1024 &&
              sizeof(MachineState) <= 26 * 1024 && sizeof(RiftState) <= 26 * 1024);

TEST(EngineKinds, EveryKindStaysFiniteBoundedAndDeterministicAtTheEdges) {
    auto states = std::make_unique<States>();
    const auto all = kinds(*states);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<std::array<float, 4>> settings{
        {0, 0, 0, 0}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {1, 0, 1, 0}, {0, 1, 0, 1}};
    for (int i = 0; i < 4; ++i) settings.push_back({unit(random), unit(random), unit(random), unit(random)});
    const std::array<double, 3> rates{8000, 48000, 384000};
    const std::array<float, 4> pitches{8, 261.63f, 9000, 30000};

    for (const Kind& kind : all) {
        for (const auto& engine : settings) {
            for (double rate : rates) {
                for (float hz : pitches) {
                    OscillatorInput in = inputAt(hz, engine, rate);
                    in.velocityBrightness = engine[0] > 0.5f ? 1.0f : 0.2f;
                    std::vector<float> first;
                    for (int pass = 0; pass < 2; ++pass) {
                        kind.reset();
                        std::uint32_t noise = 12345;
                        float peak = 0;
                        for (int k = 0; k < 6000; ++k) {
                            float side = 0;
                            const float m = kind.render(in, noise, side);
                            ASSERT_TRUE(std::isfinite(m) && std::isfinite(side))
                                << kind.name << " at " << hz << " Hz, rate " << rate << ", sample " << k;
                            peak = std::max({peak, std::fabs(m), std::fabs(side)});
                            if (pass == 0) first.push_back(m);
                            else ASSERT_EQ(first[std::size_t(k)], m) << kind.name << " is not deterministic";
                        }
                        EXPECT_LT(peak, 8.0f) << kind.name << " at " << hz << " Hz, rate " << rate;
                    }
                }
            }
        }
    }
}

TEST(EngineKinds, BadInputsFromTheFrameGiveFiniteOutput) {
    auto states = std::make_unique<States>();
    const auto all = kinds(*states);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Kind& kind : all) {
        kind.reset();
        std::uint32_t noise = 12345;
        for (int k = 0; k < 3000; ++k) {
            OscillatorInput in = inputAt(440, {0.5f, 0.5f, 0.5f, 0.5f});
            // A burst of bad values in the middle of a note, then good ones again.
            if (k >= 1000 && k < 1100) {
                in.engine = {nan, inf, -inf, nan};
                in.increment = nan;
                in.brightness = inf;
                in.velocityBrightness = nan;
                in.frequency = k % 2 ? nan : inf;
                in.rate = nan;
            }
            float side = 0;
            const float m = kind.render(in, noise, side);
            ASSERT_TRUE(std::isfinite(m) && std::isfinite(side)) << kind.name << " at sample " << k;
        }
    }
}

TEST(EngineKinds, RenderingAllocatesNothing) {
    auto states = std::make_unique<States>();
    const auto all = kinds(*states);
    const OscillatorInput in = inputAt(220, {0.6f, 0.4f, 0.7f, 0.3f});
    for (const Kind& kind : all) kind.reset();
    test::AllocationScope scope;
    float sum = 0;
    for (const Kind& kind : all) {
        std::uint32_t noise = 99;
        for (int k = 0; k < 4000; ++k) {
            float side = 0;
            sum += kind.render(in, noise, side);
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

// A kernel reads only some of the frame's values (boundedInput leaves the rest at their
// defaults): each value it reads moves its output, and each other value leaves it to the bit.
struct Reads {
    const char* kind;
    const char* value;
    void (*change)(OscillatorInput&);
    bool heard;
};

void moreIncrement(OscillatorInput& in) { in.increment *= 1.5f; }
void lessBrightness(OscillatorInput& in) { in.brightness = 0.3f; }
void lessVelocityBrightness(OscillatorInput& in) { in.velocityBrightness = 0.4f; }
void higherFrequency(OscillatorInput& in) { in.frequency *= 1.5f; }
void lessVelocity(OscillatorInput& in) { in.velocity = 0.3f; }

const Reads kReads[] = {
    {"VOICE", "increment", moreIncrement, true},
    {"VOICE", "brightness", lessBrightness, false},
    {"VOICE", "velocityBrightness", lessVelocityBrightness, true},
    {"VOICE", "frequency", higherFrequency, true},
    {"VOICE", "velocity", lessVelocity, false},
    {"MACHINE", "increment", moreIncrement, false},
    {"MACHINE", "brightness", lessBrightness, false},
    {"MACHINE", "velocityBrightness", lessVelocityBrightness, true},
    {"MACHINE", "frequency", higherFrequency, true},
    {"MACHINE", "velocity", lessVelocity, false},
    {"RIFT", "increment", moreIncrement, false},
    {"RIFT", "brightness", lessBrightness, false},
    {"RIFT", "velocityBrightness", lessVelocityBrightness, false},
    {"RIFT", "frequency", higherFrequency, true},
    {"RIFT", "velocity", lessVelocity, false},
};

void PrintTo(const Reads& c, std::ostream* os) { *os << c.kind << " " << c.value; }

struct KindReads : ::testing::TestWithParam<Reads> {};

TEST_P(KindReads, AValueReadMovesTheOutputAndAnotherLeavesIt) {
    const Reads& c = GetParam();
    auto states = std::make_unique<States>();
    const auto all = kinds(*states);
    const auto kind =
        std::find_if(all.begin(), all.end(), [&](const Kind& k) { return std::string(k.name) == c.kind; });
    ASSERT_NE(kind, all.end());
    std::array<std::vector<float>, 2> out;
    for (std::size_t pass = 0; pass < 2; ++pass) {
        OscillatorInput in = inputAt(220, {0.6f, 0.4f, 0.7f, 0.5f});
        in.velocityBrightness = 0.8f;
        in.velocity = 0.9f;
        if (pass == 1) c.change(in);
        kind->reset();
        std::uint32_t noise = 77;
        for (int k = 0; k < 3000; ++k) {
            float side = 0;
            out[pass].push_back(kind->render(in, noise, side));
            out[pass].push_back(side);
        }
    }
    const bool same = std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)) == 0;
    EXPECT_EQ(!same, c.heard) << c.kind << (c.heard ? " does not hear " : " hears ") << c.value;
}

INSTANTIATE_TEST_SUITE_P(Values, KindReads, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.kind) + "_" + info.param.value; });

TEST(Swarm, WithoutSwarmAmOrFmItIsThreeSinesDetunedByThreeHundredthsOfAPercent) {
    SwarmState a, b;
    const OscillatorInput in = inputAt(440, {0, 0, 0, 0});
    std::uint32_t na = 1, nb = 0xdeadbeef;
    float peak = 0;
    for (int k = 0; k < 48000; ++k) {
        float side = 0;
        const float ma = renderSwarm(a, in, sineTable().data(), na, side);
        const float mb = renderSwarm(b, in, sineTable().data(), nb, side);
        ASSERT_EQ(ma, mb) << "the noise reached the sound at sample " << k;
        peak = std::max(peak, std::fabs(ma));
    }
    EXPECT_LE(peak, 0.78f + 1e-4f);
    EXPECT_GT(peak, 0.7f);  // the three sines line up within the second
    // After one second oscillator 2 lags and 3 leads by 0.03 % of 440 cycles.
    const double cycles = 440.0 * 3e-4;
    const auto frac = [](double x) { return x - std::floor(x); };
    EXPECT_NEAR(a.phase[1], frac(frac(double(a.phase[0])) - cycles), 2e-3);
    EXPECT_NEAR(a.phase[2], frac(frac(double(a.phase[0])) + cycles), 2e-3);
}

TEST(VoiceEngine, VowelPositionsPickTheTableGeometrically) {
    struct Case {
        float vowel;
        std::array<float, 3> hz;
    };
    const Case cases[] = {
        {0.0f, {300, 870, 2240}},
        {0.5f, {750, 1150, 2500}},
        {1.0f, {300, 2250, 3000}},
        {0.125f, {std::sqrt(300.0f * 500), std::sqrt(870.0f * 900), std::sqrt(2240.0f * 2400)}},
    };
    for (const Case& c : cases) {
        VoiceEngineState st;
        std::uint32_t noise = 5;
        float side = 0;
        renderVoiceEngine(st, inputAt(110, {0.2f, c.vowel, 0.4f, 0.5f}), sineTable().data(), noise, side);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(st.formantHz[k], c.hz[k], c.hz[k] * 1e-5f) << c.vowel;
    }
}

TEST(VoiceEngine, FormantsFollowTheVowelEveryEightSamples) {
    VoiceEngineState st;
    std::uint32_t noise = 5;
    float side = 0;
    for (int k = 0; k < 8; ++k) renderVoiceEngine(st, inputAt(110, {0, 0, 0, 0}), sineTable().data(), noise, side);
    EXPECT_FLOAT_EQ(st.formantHz[0], 300);
    renderVoiceEngine(st, inputAt(110, {0, 0.5f, 0, 0}), sineTable().data(), noise, side);
    EXPECT_FLOAT_EQ(st.formantHz[0], 750);
}

TEST(Machine, ModesAtOrAboveTheEdgeFallSilent) {
    MachineState st;
    std::uint32_t noise = 3;
    float side = 0;
    renderMachine(st, inputAt(10000, {0.5f, 0.5f, 0.5f, 1}), sineTable().data(), noise, side);
    const float edge = 0.45f * 48000;
    int silent = 0;
    for (std::size_t r = 0; r < 12; ++r) {
        if (st.modeHz[r] >= edge) {
            EXPECT_EQ(st.modeGain[r], 0.0f) << "mode " << r << " at " << st.modeHz[r] << " Hz";
            ++silent;
        }
    }
    EXPECT_GE(silent, 6);  // modes 4 to 6 of both sides at 27 kHz and more
    EXPECT_GT(st.modeGain[0], 0.0f);
    // The right member of the first pair is detuned down by 3.5 % at full STEREO.
    EXPECT_NEAR(st.modeHz[1], 10000 * (1 - 0.035f), 0.5f);
}

TEST(Machine, TheStrikeDecaysAndStereoSpreadsTheSides) {
    MachineState st;
    std::uint32_t noise = 3;
    float mono = 0, stereo = 0;
    for (int k = 0; k < 4800; ++k) {
        float side = 0;
        renderMachine(st, inputAt(220, {0.5f, 0, 0.8f, 0}), sineTable().data(), noise, side);
        mono = std::max(mono, std::fabs(side));
    }
    EXPECT_LT(st.strike, 1e-6f);
    resetMachine(st);
    for (int k = 0; k < 4800; ++k) {
        float side = 0;
        renderMachine(st, inputAt(220, {0.5f, 0, 0.8f, 1}), sineTable().data(), noise, side);
        stereo = std::max(stereo, std::fabs(side));
    }
    EXPECT_LT(mono, 1e-6f);
    EXPECT_GT(stereo, 1e-3f);
}

TEST(Rift, FullShardsGiveSixteenLevelsAndShardsOfAtMostNineMilliseconds) {
    auto st = std::make_unique<RiftState>();
    std::uint32_t noise = 77;
    const OscillatorInput in = inputAt(220, {0.7f, 0.8f, 1, 0.6f});
    std::int32_t longest = 0, shortest = kRiftShard;
    for (int k = 0; k < 48000 * 3; ++k) {
        float side = 0;
        renderRift(*st, in, sineTable().data(), noise, side);
        longest = std::max(longest, st->shardLength);
        shortest = std::min(shortest, st->shardLength);
        const float levels = st->held * 16;
        ASSERT_NEAR(levels, std::round(levels), 1e-4f) << "sample " << k;
    }
    EXPECT_GT(st->events, 20u);
    EXPECT_LE(longest, 432);
    EXPECT_GE(shortest, 32);
    EXPECT_GT(st->mix, 0.5f);  // shards cut from a full ring are whole and mixed in
}

TEST(Rift, EventsCutFreshShardsAndTearWithinItsBounds) {
    auto st = std::make_unique<RiftState>();
    std::uint32_t noise = 1;
    const OscillatorInput in = inputAt(110, {0.3f, 1, 0, 1});
    float side = 0;
    renderRift(*st, in, sineTable().data(), noise, side);
    EXPECT_EQ(st->events, 1u);
    EXPECT_FALSE(st->shardWhole);  // the ring was empty at the first event
    for (int k = 0; k < 48000; ++k) {
        renderRift(*st, in, sineTable().data(), noise, side);
        ASSERT_LE(std::fabs(riftTear(*st)), 1.0f);
        ASSERT_LE(std::fabs(st->shardRate), std::exp2(2.3f) + 1e-4f);
    }
    EXPECT_GT(st->events, 3u);
}

// Each kind in the three-operand encoding against the plain one, bit for bit, as its inputs
// hold, step, glide, leave their bounds (NaN, -0, past 1) and the rate moves.
struct Encoded {
    const char* name;
    // Whether the kind bounds its engine values itself; WAVETABLE takes them as the frame bounds
    // them, so it gets the bounds' edges in place of values past them.
    bool bounds;
    // Renders `frames` samples of the moving input into a fresh state, encoded or not, each
    // sample's mid then side.
    std::function<std::vector<float>(const float* bank, int frames, bool encoded)> run;
};

void PrintTo(const Encoded& e, std::ostream* os) { *os << e.name; }

// Sample i's input: held stretches of 150 samples, a glide through stretch 3, NaN and out-of-range
// engine values in stretch 5 (the edges, -0 among them, where `wild` is false), a -0 increment in
// stretch 6, and 96 kHz from stretch 8 on.
OscillatorInput movingInput(int i, bool wild) {
    const int stretch = i / 150;
    const float hz = stretch == 3 ? 180.0f + 0.5f * float(i % 150) : 110.0f * float(1 + stretch % 4);
    OscillatorInput in =
        inputAt(hz, {0.15f * float(stretch % 7), stretch % 2 ? 0.8f : 0.3f, 0.2f + 0.1f * float(stretch % 5), 0.6f},
                stretch >= 8 ? 96000 : 48000);
    if (stretch == 5)
        in.engine = wild ? std::array<float, 4>{std::numeric_limits<float>::quiet_NaN(), 1.5f, -0.25f, -0.0f}
                         : std::array<float, 4>{1.0f, 0.0f, -0.0f, 1.0f};
    if (stretch == 6) in.increment = -0.0f;
    in.velocityBrightness = stretch % 3 ? 0.9f : 0.35f;
    return in;
}

template <class State, class Render>
Encoded encodedKind(const char* name, bool bounds, Render render) {
    return {name, bounds, [render, bounds](const float* bank, int frames, bool encoded) {
                auto st = std::make_unique<State>();
                std::uint32_t noise = 4321;
                float phases[8] = {};
                std::vector<float> out;
                for (int i = 0; i < frames; ++i) {
                    float side = 0;
                    out.push_back(render(*st, movingInput(i, bounds), bank, phases, noise, side, encoded));
                    out.push_back(side);
                }
                return out;
            }};
}

const Encoded kEncoded[] = {
    encodedKind<SwarmState>("SWARM", true,
                            [](SwarmState& st, const OscillatorInput& in, const float*, float*, std::uint32_t& noise,
                               float& side, bool encoded) {
                                return renderSwarm(st, in, sineTable().data(), noise, side, encoded);
                            }),
    encodedKind<VoiceEngineState>("VOICE", true,
                                  [](VoiceEngineState& st, const OscillatorInput& in, const float*, float*,
                                     std::uint32_t& noise, float& side, bool encoded) {
                                      return renderVoiceEngine(st, in, sineTable().data(), noise, side, encoded);
                                  }),
    encodedKind<MachineState>("MACHINE", true,
                              [](MachineState& st, const OscillatorInput& in, const float*, float*,
                                 std::uint32_t& noise, float& side, bool encoded) {
                                  return renderMachine(st, in, sineTable().data(), noise, side, encoded);
                              }),
    encodedKind<RiftState>("RIFT", true,
                           [](RiftState& st, const OscillatorInput& in, const float*, float*, std::uint32_t& noise,
                              float& side, bool encoded) {
                               return renderRift(st, in, sineTable().data(), noise, side, encoded);
                           }),
    encodedKind<FmState>("FM", true,
                         [](FmState& st, const OscillatorInput& in, const float*, float* phases, std::uint32_t&,
                            float& side, bool encoded) {
                             return renderFm(st, in, sineTable().data(), phases, side, encoded);
                         }),
    encodedKind<WavetableState>("WAVETABLE", false,
                                [](WavetableState& st, const OscillatorInput& in, const float* bank, float* phases,
                                   std::uint32_t&, float& side, bool encoded) {
                                    return renderWavetable(st, in, sineTable().data(), bank, phases, side, encoded);
                                }),
};

class EncodedKinds : public ::testing::TestWithParam<Encoded> {};

TEST_P(EncodedKinds, TheThreeOperandEncodingGivesThePlainBits) {
    const Encoded& kind = GetParam();
    if (!dsp::kAvx2) GTEST_SKIP() << "no three-operand encoding here";
    auto engine = std::make_unique<Engine>(48000);
    const float* bank = engine->state().wavetables.data();
    constexpr int kFrames = 1500;
    const std::vector<float> plain = kind.run(bank, kFrames, false);
    const std::vector<float> encoded = kind.run(bank, kFrames, true);
    ASSERT_EQ(plain.size(), encoded.size());
    for (std::size_t k = 0; k < plain.size(); ++k)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(encoded[k]), std::bit_cast<std::uint32_t>(plain[k]))
            << kind.name << (k % 2 ? " side" : " mid") << " at sample " << k / 2;
}

INSTANTIATE_TEST_SUITE_P(Kinds, EncodedKinds, ::testing::ValuesIn(kEncoded),
                         [](const ::testing::TestParamInfo<Encoded>& info) { return std::string(info.param.name); });

// The values a kind keeps while its knobs, Q and set-up inputs hold their bits, against a state
// that forgets them before every sample (so makes them again from the inputs, and sets up every
// due set-up in full), bit for bit in both encodings over the moving input.
struct Kept {
    const char* name;
    // Renders `frames` samples of the moving input into a fresh state, forgetting or not, each
    // sample's mid then side.
    std::function<std::vector<float>(int frames, bool encoded, bool forget)> run;
};

void PrintTo(const Kept& k, std::ostream* os) { *os << k.name; }

template <class State, class Render, class Forget>
Kept keptKind(const char* name, Render render, Forget forget) {
    return {name, [render, forget](int frames, bool encoded, bool forgetting) {
                auto st = std::make_unique<State>();
                std::uint32_t noise = 4321;
                std::vector<float> out;
                for (int i = 0; i < frames; ++i) {
                    if (forgetting) forget(*st);
                    float side = 0;
                    out.push_back(render(*st, movingInput(i, true), noise, side, encoded));
                    out.push_back(side);
                }
                return out;
            }};
}

const Kept kKept[] = {
    keptKind<SwarmState>(
        "SWARM",
        [](SwarmState& st, const OscillatorInput& in, std::uint32_t& noise, float& side, bool encoded) {
            return renderSwarm(st, in, sineTable().data(), noise, side, encoded);
        },
        [](SwarmState& st) { st.knobsMade = 0; }),
    keptKind<VoiceEngineState>(
        "VOICE",
        [](VoiceEngineState& st, const OscillatorInput& in, std::uint32_t& noise, float& side, bool encoded) {
            return renderVoiceEngine(st, in, sineTable().data(), noise, side, encoded);
        },
        [](VoiceEngineState& st) {
            st.knobsMade = 0;
            st.refreshedRate = std::numeric_limits<double>::quiet_NaN();
        }),
    keptKind<MachineState>(
        "MACHINE",
        [](MachineState& st, const OscillatorInput& in, std::uint32_t& noise, float& side, bool encoded) {
            return renderMachine(st, in, sineTable().data(), noise, side, encoded);
        },
        [](MachineState& st) {
            st.knobsMade = 0;
            st.refreshedE1 = std::numeric_limits<float>::quiet_NaN();
        }),
};

class KeptKinds : public ::testing::TestWithParam<Kept> {};

TEST_P(KeptKinds, KeptValuesGiveTheBitsMadeAfreshEverySample) {
    const Kept& kind = GetParam();
    constexpr int kFrames = 1500;
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        const std::vector<float> afresh = kind.run(kFrames, encoded, true);
        const std::vector<float> kept = kind.run(kFrames, encoded, false);
        ASSERT_EQ(afresh.size(), kept.size());
        for (std::size_t k = 0; k < afresh.size(); ++k)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(kept[k]), std::bit_cast<std::uint32_t>(afresh[k]))
                << kind.name << (encoded ? " encoded" : " plain") << (k % 2 ? " side" : " mid") << " at sample "
                << k / 2;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KeptKinds, ::testing::ValuesIn(kKept),
                         [](const ::testing::TestParamInfo<Kept>& info) { return std::string(info.param.name); });

// RIFT's encodings over many events: frequent tears, shards cut from a full ring and replayed
// forwards and reversed past their ends, the crush's clock firing every sample or seldom, and a
// frequency and rate that step now and then.
struct RiftEncodedCase {
    const char* name;
    std::array<float, 4> engine;
    std::uint32_t events;  // at least this many in the second
};

const RiftEncodedCase kRiftEncodedCases[] = {
    {"torn_reversed", {0.9f, 1.0f, 0.95f, 1.0f}, 30},
    {"crushed_forward", {0.2f, 0.85f, 0.0f, 0.3f}, 10},
    {"long_shards_mixed", {0.5f, 0.7f, 1.0f, 0.6f}, 6},
    {"held_tear", {0.6f, 0.0f, 0.5f, 0.8f}, 2},
};

void PrintTo(const RiftEncodedCase& c, std::ostream* os) { *os << c.name; }

class RiftEncoded : public ::testing::TestWithParam<RiftEncodedCase> {};

TEST_P(RiftEncoded, TheThreeOperandEncodingGivesThePlainBitsOverManyEvents) {
    if (!dsp::kAvx2) GTEST_SKIP() << "no three-operand encoding here";
    const RiftEncodedCase& c = GetParam();
    auto plain = std::make_unique<RiftState>();
    auto encoded = std::make_unique<RiftState>();
    std::uint32_t plainNoise = 99, encodedNoise = 99;
    for (int i = 0; i < 48000; ++i) {
        const OscillatorInput in =
            inputAt(i / 3000 % 3 == 1 ? 55.0f : 330.0f + float(i / 500 % 4), c.engine, i / 7000 % 2 ? 44100 : 48000);
        float plainSide = 0, encodedSide = 0;
        const float a = renderRift(*plain, in, sineTable().data(), plainNoise, plainSide, false);
        const float b = renderRift(*encoded, in, sineTable().data(), encodedNoise, encodedSide, true);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << c.name << " mid at sample " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(plainSide), std::bit_cast<std::uint32_t>(encodedSide))
            << c.name << " side at sample " << i;
    }
    EXPECT_GE(plain->events, c.events) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RiftEncoded, ::testing::ValuesIn(kRiftEncodedCases),
                         [](const ::testing::TestParamInfo<RiftEncodedCase>& info) {
                             return std::string(info.param.name);
                         });


// MACHINE's frames made ahead, which the three-operand encoding makes where every input a held
// sample reads holds, against the plain frame by frame, bit for bit with the noise state after
// every frame. Each case moves what the frames were made for partway through the ones made, draws
// from the voice's noise between frames, or takes frames in the plain encoding; a high SCRAPE
// starts grains often, which no frames made ahead may hold.
struct MachineAhead {
    const char* name;
    // Sample i's input from the held one, and what comes before the sample: draws from the
    // voice's noise; returns whether the sample is taken in the plain encoding.
    std::function<bool(int i, OscillatorInput& in, std::uint32_t& noise)> before;
};

void PrintTo(const MachineAhead& c, std::ostream* os) { *os << c.name; }

const MachineAhead kMachineAhead[] = {
    {"Held", [](int, OscillatorInput&, std::uint32_t&) { return false; }},
    {"KnobsAndQMove",
     [](int i, OscillatorInput& in, std::uint32_t&) {
         if (i >= 1203) in.engine[0] = 0.8f;
         if (i >= 2501) in.engine[3] = 0.1f;
         if (i >= 2913) in.engine[1] = 0.3f;
         if (i >= 3007) in.velocityBrightness = 0.6f;
         return false;
     }},
    {"FrequencyAndRateMove",
     [](int i, OscillatorInput& in, std::uint32_t&) {
         if (i >= 1605) in.frequency = 300;
         if (i >= 1611) in.frequency = std::bit_cast<float>(std::bit_cast<std::uint32_t>(300.0f) + 1);
         if (i >= 2222) in.rate = 96000;
         if (i >= 3331) in.rate = 44100;
         return false;
     }},
    {"KnobsStepEverySixteenFramesThenHold",
     [](int i, OscillatorInput& in, std::uint32_t&) {
         if (i >= 500 && i < 2500) in.engine[0] = 0.4f + 0.01f * float((i + 5) / 16 % 8);
         return false;
     }},
    {"OthersDrawTheNoise",
     [](int i, OscillatorInput&, std::uint32_t& noise) {
         if (i % 37 == 5 || (i >= 3000 && i < 3100)) osc::white(noise);
         return false;
     }},
    {"PlainFramesBetween", [](int i, OscillatorInput&, std::uint32_t&) { return i % 53 == 7 || i % 211 == 100; }},
};

class MachineMadeAhead : public ::testing::TestWithParam<MachineAhead> {};

TEST_P(MachineMadeAhead, GivesThePlainFramesBits) {
    if (!dsp::kAvx2) GTEST_SKIP() << "no three-operand encoding here";
    const MachineAhead& c = GetParam();
    auto plain = std::make_unique<MachineState>(), ahead = std::make_unique<MachineState>();
    std::uint32_t plainNoise = 99, aheadNoise = 99;
    for (int i = 0; i < 4000; ++i) {
        OscillatorInput in = inputAt(880, {0.4f, 1, 0.7f, 0.6f});
        in.velocityBrightness = 0.9f;
        // The same draws between frames for both (their states match after every frame).
        const bool takenPlain = c.before(i, in, plainNoise);
        aheadNoise = plainNoise;
        float plainSide = 0, aheadSide = 0;
        const float m = renderMachine(*plain, in, sineTable().data(), plainNoise, plainSide, false);
        const float a = renderMachine(*ahead, in, sineTable().data(), aheadNoise, aheadSide, !takenPlain);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(m)) << "mid at sample " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(aheadSide), std::bit_cast<std::uint32_t>(plainSide))
            << "side at sample " << i;
        ASSERT_EQ(aheadNoise, plainNoise) << "noise after sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MachineMadeAhead, ::testing::ValuesIn(kMachineAhead),
                         [](const ::testing::TestParamInfo<MachineAhead>& info) {
                             return std::string(info.param.name);
                         });

// RIFT's frames made ahead, which the three-operand encoding makes while the engine values, the
// raw frequency and the rate hold, against the plain frame by frame, bit for bit with the noise
// state and the Telemetry's tear after every frame. Each case moves what the frames were made for
// partway through the ones made, draws from the voice's noise between frames or takes frames in
// the plain encoding; a high TEAR brings events often, which no frames made ahead may hold, and a
// new rate makes the smoothing steps again. A low TEAR at the lowest rate lets the tear settle
// (one step leaves its bits) between events, and a high pitch wraps the phases more than once
// in four frames.
struct RiftAhead {
    const char* name;
    std::array<float, 4> engine;
    // Sample i's input from the held one, and what comes before the sample: draws from the
    // voice's noise; returns whether the sample is taken in the plain encoding.
    std::function<bool(int i, OscillatorInput& in, std::uint32_t& noise)> before;
    bool tearSettles = false;  // many frames are made with the tear settled
};

void PrintTo(const RiftAhead& c, std::ostream* os) { *os << c.name; }

const RiftAhead kRiftAhead[] = {
    {"Held", {0.5f, 0.8f, 0.6f, 0.4f}, [](int, OscillatorInput&, std::uint32_t&) { return false; }},
    {"EventsOften", {0.9f, 1.0f, 0.95f, 1.0f}, [](int, OscillatorInput&, std::uint32_t&) { return false; }},
    {"CrushedForward", {0.2f, 0.85f, 0.0f, 0.3f}, [](int, OscillatorInput&, std::uint32_t&) { return false; }},
    {"KnobsMove", {0.5f, 0.8f, 0.6f, 0.4f},
     [](int i, OscillatorInput& in, std::uint32_t&) {
         if (i >= 1203) in.engine[0] = 0.8f;
         if (i >= 2501) in.engine[3] = 0.1f;
         if (i >= 2913) in.engine[1] = 0.9f;
         if (i >= 3007) in.engine[2] = 1.0f;
         return false;
     }},
    {"FrequencyAndRateMove", {0.6f, 0.4f, 0.5f, 0.8f},
     [](int i, OscillatorInput& in, std::uint32_t&) {
         if (i >= 1605) in.frequency = 300;
         if (i >= 1611) in.frequency = std::bit_cast<float>(std::bit_cast<std::uint32_t>(300.0f) + 1);
         if (i >= 2222) in.rate = 96000;
         if (i >= 3331) in.rate = 44100;
         return false;
     }},
    {"KnobsStepEverySeventeenFramesThenHold", {0.5f, 0.8f, 0.6f, 0.4f},
     [](int i, OscillatorInput& in, std::uint32_t&) {
         if (i >= 500 && i < 2500) in.engine[0] = 0.4f + 0.01f * float((i + 5) / 17 % 8);
         return false;
     }},
    {"OthersDrawTheNoise", {0.5f, 0.8f, 0.6f, 0.4f},
     [](int i, OscillatorInput&, std::uint32_t& noise) {
         if (i % 37 == 5 || (i >= 3000 && i < 3100)) osc::white(noise);
         return false;
     }},
    {"PlainFramesBetween", {0.5f, 0.8f, 0.6f, 0.4f},
     [](int i, OscillatorInput&, std::uint32_t&) { return i % 53 == 7 || i % 211 == 100; }},
    {"TearSettles", {0.5f, 0.1f, 0.6f, 0.4f},
     [](int, OscillatorInput& in, std::uint32_t&) {
         in.rate = 8000;
         return false;
     },
     true},
    {"HighPitch", {0.5f, 0.8f, 0.6f, 0.4f},
     [](int, OscillatorInput& in, std::uint32_t&) {
         in.frequency = 9000;
         return false;
     }},
};

class RiftMadeAhead : public ::testing::TestWithParam<RiftAhead> {};

TEST_P(RiftMadeAhead, GivesThePlainFramesBits) {
    if (!dsp::kAvx2) GTEST_SKIP() << "no three-operand encoding here";
    const RiftAhead& c = GetParam();
    auto plain = std::make_unique<RiftState>(), ahead = std::make_unique<RiftState>();
    std::uint32_t plainNoise = 99, aheadNoise = 99;
    int handedOut = 0;  // frames taken from a batch part-way through it
    int settled = 0;    // frames made ahead with a tear one step leaves as it is
    for (int i = 0; i < 12000; ++i) {
        OscillatorInput in = inputAt(220, c.engine);
        // The same draws between frames for both (their states match after every frame).
        const bool takenPlain = c.before(i, in, plainNoise);
        aheadNoise = plainNoise;
        float plainSide = 0, aheadSide = 0;
        const float m = renderRift(*plain, in, sineTable().data(), plainNoise, plainSide, false);
        const float a = renderRift(*ahead, in, sineTable().data(), aheadNoise, aheadSide, !takenPlain);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(m)) << "mid at sample " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(aheadSide), std::bit_cast<std::uint32_t>(plainSide))
            << "side at sample " << i;
        ASSERT_EQ(aheadNoise, plainNoise) << "noise after sample " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(riftTear(*ahead)), std::bit_cast<std::uint32_t>(riftTear(*plain)))
            << "tear after sample " << i;
        ASSERT_EQ(ahead->events, plain->events) << "events after sample " << i;
        if (ahead->aheadNext > 1 && ahead->aheadNext < RiftState::kAhead) {
            ++handedOut;
            const float tear = riftTear(*ahead);
            if (std::bit_cast<std::uint32_t>(tear + (ahead->tearTarget - tear) * ahead->tearStep) ==
                std::bit_cast<std::uint32_t>(tear))
                ++settled;
        }
    }
    EXPECT_GT(plain->events, 1u);
    EXPECT_GT(handedOut, 1000);
    if (c.tearSettles) {
        EXPECT_GT(settled, 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RiftMadeAhead, ::testing::ValuesIn(kRiftAhead),
                         [](const ::testing::TestParamInfo<RiftAhead>& info) { return std::string(info.param.name); });

// The four-lane exp2 RIFT's frames made ahead take their tear factors from, against std::exp2 bit
// for bit: a sweep through -2..2 by the bits (the factors' 1.7 x tear lies within it), and values
// at its edges and outside it, which the lanes take from std::exp2.
TEST(RiftExp2, GivesStdExp2sBits) {
    if (!dsp::kAvx2) GTEST_SKIP() << "no three-operand encoding here";
    std::vector<float> xs = {0.0f, -0.0f, 2.0f, -2.0f, std::nextafter(2.0f, 3.0f), -std::nextafter(2.0f, 3.0f),
                             0.5f, -0.5f, std::nextafter(0.5f, 0.0f), 1.7f, -1.7f, 1e-30f, -1e-45f, 3.0f, -150.0f,
                             200.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
    for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(2.0f); bits += 997) {
        xs.push_back(std::bit_cast<float>(bits));
        xs.push_back(-std::bit_cast<float>(bits));
    }
    while (xs.size() % 4 != 0) xs.push_back(1.0f);
    for (std::size_t i = 0; i < xs.size(); i += 4) {
        alignas(16) float made[4];
        _mm_store_ps(made, riftExp2x4(_mm_loadu_ps(xs.data() + i)));
        for (std::size_t j = 0; j < 4; ++j) {
            const float want = std::exp2(xs[i + j]);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(made[j])) << "at " << xs[i + j];
            } else {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(made[j]), std::bit_cast<std::uint32_t>(want))
                    << "at " << std::hexfloat << xs[i + j];
            }
        }
    }
}

}  // namespace engine_kinds_test
}  // namespace kelvo

