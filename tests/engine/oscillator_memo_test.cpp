// The oscillators that keep what they made for held inputs give, sample for sample, what making
// it afresh each sample gives, as the inputs hold, move, and cross a signed zero.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/drum_voice.h"
#include "engine/engine.h"
#include "engine/engine_machine.h"
#include "engine/engine_rift.h"
#include "engine/engine_state.h"
#include "engine/engine_voice.h"
#include "engine/oscillators_analog.h"
#include "engine/oscillators_fm.h"
#include "engine/oscillators_organ.h"
#include "engine/oscillators_tine.h"

namespace kelvo {
namespace oscillator_memo_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Frame i's input: stretches where everything holds, steps of the increment and the engine
// values, a -0 increment and then a 0.
OscillatorInput inputAt(int i) {
    OscillatorInput in;
    const int stretch = i / 40;
    const float P = stretch == 5 ? -0.0f : stretch == 6 ? 0.0f : 0.002f + 0.003f * float(stretch % 4);
    in.increment = i >= 500 ? P + 1e-5f * float(i % 7) : P;  // at the end it moves every sample
    in.engine = {0.2f + 0.1f * float(stretch % 3), i % 80 < 40 ? 0.4f : 0.7f, 0.3f + 0.05f * float(stretch % 5),
                 stretch % 2 == 0 ? 0.0f : -0.0f};
    if (stretch == 7) in.engine[3] = 0.6f;
    in.brightness = 0.9f;
    in.velocityBrightness = 1;
    in.frequency = in.increment * 48000.0f;
    in.rate = 48000;
    return in;
}

struct Kind {
    std::string name;
    // Renders sample i into two states: the one keeping its made values, and one made to forget them.
    std::function<void(const float* sine, int frames, std::vector<float>& kept, std::vector<float>& fresh)> run;
};

template <class State, class Render, class Forget>
Kind kind(std::string name, Render render, Forget forget, void (*start)(State&) = nullptr) {
    return {name, [render, forget, start](const float* sine, int frames, std::vector<float>& kept,
                                          std::vector<float>& fresh) {
                auto a = std::make_unique<State>();
                auto b = std::make_unique<State>();
                if (start != nullptr) {
                    start(*a);
                    start(*b);
                }
                float phasesA[8] = {}, phasesB[8] = {};
                std::uint32_t noiseA = 99, noiseB = 99;
                for (int i = 0; i < frames; ++i) {
                    const OscillatorInput in = inputAt(i);
                    float sideA = 0, sideB = 0;
                    kept.push_back(render(*a, in, sine, phasesA, noiseA, sideA));
                    kept.push_back(sideA);
                    forget(*b);
                    fresh.push_back(render(*b, in, sine, phasesB, noiseB, sideB));
                    fresh.push_back(sideB);
                }
            }};
}

std::vector<Kind> kinds() {
    return {
        kind<OrganState>(
            "organ",
            [](OrganState& st, const OscillatorInput& in, const float* sine, float* phases, std::uint32_t& noise,
               float& side) { return renderOrgan(st, OrganSettings{}, in, sine, phases, noise, side); },
            [](OrganState& st) {
                st.wheelsFor = st.levelsE1 = kNaN;
                st.stepsRate = 0;
            }),
        kind<TineState>(
            "tine",
            [](TineState& st, const OscillatorInput& in, const float* sine, float* phases, std::uint32_t&,
               float& side) { return renderTine(st, in, sine, phases, side); },
            [](TineState& st) { st.madeP = st.madeEngine[0] = kNaN; }),
        kind<FmState>(
            "fm",
            [](FmState& st, const OscillatorInput& in, const float* sine, float* phases, std::uint32_t&, float& side) {
                return renderFm(st, in, sine, phases, side);
            },
            [](FmState& st) {
                st.limitP = kNaN;
                st.madeFor.fill(kNaN);
            }),
        kind<MachineState>(
            "machine",
            [](MachineState& st, const OscillatorInput& in, const float* sine, float*, std::uint32_t& noise,
               float& side) { return renderMachine(st, in, sine, noise, side); },
            [](MachineState& st) {
                st.grainFor = st.strikeFor = st.setUpHz = kNaN;
                st.rawRate = kNaN;
            }),
        kind<RiftState>(
            "rift",
            [](RiftState& st, const OscillatorInput& in, const float* sine, float*, std::uint32_t& noise, float& side) {
                return renderRift(st, in, sine, noise, side);
            },
            [](RiftState& st) {
                st.rawRate = kNaN;
                st.stepsFor = 0;
                st.incFactor = st.factorTear = kNaN;
                st.knobsFor[0] = kNaN;
            }),
        kind<VoiceEngineState>(
            "voice",
            [](VoiceEngineState& st, const OscillatorInput& in, const float* sine, float*, std::uint32_t& noise,
               float& side) { return renderVoiceEngine(st, in, sine, noise, side); },
            [](VoiceEngineState& st) {
                st.setUpVowel = st.setUpBodyHz = kNaN;
                st.setUpRate = st.setUpBodyRate = 0;
            }),
        // A quiet B, so the width reads A further on as well.
        kind<AnalogState>(
            "analog",
            [](AnalogState& st, const OscillatorInput& in, const float* sine, float* phases, std::uint32_t&,
               float& side) {
                const AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = 0.2f, .shapeB = -1};
                return renderAnalog(st, settings, in, sine, phases, side);
            },
            [](AnalogState& st) {
                st.increment = kNaN;
                st.next = AnalogState::kAhead;
            }),
        // PERC's tuning holds for a voice; its transposition here steps now and then.
        kind<DrumVoice>(
            "perc",
            [](DrumVoice& dv, const OscillatorInput& in, const float*, float*, std::uint32_t&, float&) {
                const float transpose = in.increment > 0.006f ? 2.4f : -1.0f;
                return renderPerc(dv, in, 48, transpose) + dv.pitchRatio;
            },
            [](DrumVoice& dv) { dv.percNote = dv.percFrequency = kNaN; },
            +[](DrumVoice& dv) {
                setUpDrum(dv, percDrumFrame({0.4f, 0.5f, 0.3f, 0.2f}, 0, 2.0f, 48, 2.4f, 0.8f, 7, 48000));
            }),
    };
}

struct OscillatorMemo : ::testing::TestWithParam<int> {};

TEST_P(OscillatorMemo, HeldInputsGiveWhatMakingAfreshGives) {
    const Kind k = kinds()[std::size_t(GetParam())];
    auto engine = std::make_unique<Engine>(48000);
    std::vector<float> kept, fresh;
    k.run(engine->state().sine.data(), 600, kept, fresh);
    ASSERT_EQ(kept.size(), fresh.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(std::memcmp(&kept[i], &fresh[i], sizeof(float)), 0)
            << k.name << " sample " << i / 2 << (i % 2 == 0 ? " mid " : " side ") << kept[i] << " " << fresh[i];
}

INSTANTIATE_TEST_SUITE_P(Kinds, OscillatorMemo, ::testing::Range(0, int(kinds().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return kinds()[std::size_t(info.param)].name;
                         });

// MACHINE's rate bounded once for its raw rate, and its grain and strike steps made again only
// where the rate, the grain rate or STRIKE moves, give what making them each sample gives: raw
// rates past the bounds, NaN, infinite and the two zeros, held and moving, with a frequency that
// is NaN or infinite now and then (read only at the set-ups and the grains).
TEST(OscillatorMemo, MachineRateIsBoundedOnceForItsRawRate) {
    auto engine = std::make_unique<Engine>(48000);
    const float* sine = engine->state().sine.data();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double rates[] = {48000, 44100, std::nan(""), 1e9, 0.0, -0.0, kInf, 96000, 100, -kInf};
    const float frequencies[] = {110, std::numeric_limits<float>::quiet_NaN(), 2000, 1e9f, -3, 440};
    MachineState kept, fresh;
    std::uint32_t keptNoise = 3, freshNoise = 3;
    for (int i = 0; i < 3000; ++i) {
        OscillatorInput in = inputAt(i % 600);
        in.engine[1] = 0.8f;  // scraping, so the grains come often
        in.rate = rates[(i / 37) % 10];
        in.frequency = frequencies[(i / 23) % 6];
        fresh.rawRate = kNaN;
        fresh.grainFor = fresh.strikeFor = kNaN;
        float keptSide = 0, freshSide = 0;
        const float a = renderMachine(kept, in, sine, keptNoise, keptSide);
        const float b = renderMachine(fresh, in, sine, freshNoise, freshSide);
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "sample " << i;
        ASSERT_EQ(std::memcmp(&keptSide, &freshSide, sizeof a), 0) << "sample " << i;
    }
}

// A RIFT state made to forget its knob factors for the input in: its raw values' bits made unlike
// the input's and its bounded ones NaN, so the next sample bounds the values and makes them again.
void forgetRiftKnobs(RiftState& st, const OscillatorInput& in) {
    for (std::size_t k = 0; k < 4; ++k) {
        st.knobsRaw[k] = std::bit_cast<float>(~std::bit_cast<std::uint32_t>(in.engine[k]));
        st.knobsFor[k] = kNaN;
    }
}

// RIFT's rate bounded once for its raw rate, its smoothing steps made again only where the bound
// moves, and its tear's exp2 made once for a held tear give what making them each sample gives:
// raw rates past the bounds, NaN, infinite and the two zeros, held and moving, with a frequency
// stepping now and then, so the increment is made again for a held tear as well.
TEST(OscillatorMemo, RiftRateIsBoundedOnceForItsRawRate) {
    auto engine = std::make_unique<Engine>(48000);
    const float* sine = engine->state().sine.data();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double rates[] = {48000, 44100, std::nan(""), 1e9, 0.0, -0.0, kInf, 96000, 100, -kInf};
    const float frequencies[] = {110, std::numeric_limits<float>::quiet_NaN(), 2000, 1e9f, -3, 440};
    RiftState kept, fresh;
    std::uint32_t keptNoise = 3, freshNoise = 3;
    for (int i = 0; i < 6000; ++i) {
        OscillatorInput in = inputAt(i % 600);
        in.engine[1] = i % 1000 < 500 ? 0.9f : 0.0f;  // a moving tear, then one settling on 0
        // All four at +0 first: the bits a state starts with, which its first sample must not take
        // for values already read.
        if (i < 300) in.engine = {};
        in.rate = rates[(i / 37) % 10];
        in.frequency = frequencies[(i / 23) % 6];
        fresh.rawRate = kNaN;
        fresh.stepsFor = 0;
        fresh.incFactor = fresh.factorTear = kNaN;
        forgetRiftKnobs(fresh, in);
        float keptSide = 0, freshSide = 0;
        const float a = renderRift(kept, in, sine, keptNoise, keptSide);
        const float b = renderRift(fresh, in, sine, freshNoise, freshSide);
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "sample " << i;
        ASSERT_EQ(std::memcmp(&keptSide, &freshSide, sizeof a), 0) << "sample " << i;
    }
}

// RIFT's increment kept for its tear factor's bits gives what making it each sample gives where
// the tear moves and its factor holds: a tear settling on a target, its last steps each too
// small to move exp2(1.7 tear), at a held pitch and at a raw frequency stepping between bit
// patterns that bound alike (NaN, below 0) and apart.
TEST(OscillatorMemo, RiftIncrementFollowsTheTearFactorNotTheTear) {
    auto engine = std::make_unique<Engine>(48000);
    const float* sine = engine->state().sine.data();
    const float frequencies[] = {220, 220, kNaN, -5, 0, 330};
    RiftState kept, fresh;
    std::uint32_t keptNoise = 9, freshNoise = 9;
    int factorHeld = 0;
    for (int i = 0; i < 20000; ++i) {
        OscillatorInput in;
        in.engine = {0.4f, 0.7f, 0.3f, 0.2f};
        in.rate = 48000;
        in.frequency = frequencies[(i / 2500) % 6];
        const float tearBefore = riftTear(kept), factorBefore = kept.tearFactor;
        fresh.incFactor = kNaN;
        float keptSide = 0, freshSide = 0;
        const float a = renderRift(kept, in, sine, keptNoise, keptSide);
        const float b = renderRift(fresh, in, sine, freshNoise, freshSide);
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "sample " << i;
        ASSERT_EQ(std::memcmp(&keptSide, &freshSide, sizeof a), 0) << "sample " << i;
        if (std::bit_cast<std::uint32_t>(riftTear(kept)) != std::bit_cast<std::uint32_t>(tearBefore) &&
            std::bit_cast<std::uint32_t>(kept.tearFactor) == std::bit_cast<std::uint32_t>(factorBefore))
            ++factorHeld;
    }
    EXPECT_GT(factorHeld, 0);  // the case this test is for was reached
}

// RIFT's knob factors made once for held engine values (held raw bits not bounded again) give
// what making them each sample gives: each value stepping alone and all at once through both
// zeros, the ends, values past them and NaN (which the bounds take to 0 or 1), held a while and
// moving every sample.
TEST(OscillatorMemo, RiftKnobFactorsFollowEachEngineValue) {
    auto engine = std::make_unique<Engine>(48000);
    const float* sine = engine->state().sine.data();
    const float values[] = {0.3f, -0.0f, 0.0f, 1.0f, kNaN, 0.75f, -2.0f, 5.0f, 1e-30f, 0.999f};
    RiftState kept, fresh;
    std::uint32_t keptNoise = 5, freshNoise = 5;
    for (int i = 0; i < 6000; ++i) {
        OscillatorInput in = inputAt(i % 600);
        const int stretch = i / 31;
        const float v = values[std::size_t(i >= 5000 ? i % 10 : stretch % 10)];
        const int which = (stretch / 10) % 5;  // one value at a time, then all four
        for (int k = 0; k < 4; ++k)
            if (which == 4 || which == k) in.engine[std::size_t(k)] = v;
        fresh.rawRate = kNaN;  // clears the raw values' bits, so the bounded ones are checked
        fresh.knobsFor[std::size_t(i % 4)] = kNaN;
        float keptSide = 0, freshSide = 0;
        const float a = renderRift(kept, in, sine, keptNoise, keptSide);
        const float b = renderRift(fresh, in, sine, freshNoise, freshSide);
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "sample " << i;
        ASSERT_EQ(std::memcmp(&keptSide, &freshSide, sizeof a), 0) << "sample " << i;
    }
}

}  // namespace oscillator_memo_test
}  // namespace kelvo
