// The MACHINE engine: six resonant modes in stereo pairs, struck and scraped.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine/dsp.h"
#include "engine/oscillator.h"

namespace kelvo {

// What the voice frame passes: OscillatorInput (E1 METAL, E2 SCRAPE, E3 STRIKE, E4 STEREO, Q, the
// voice's frequency in Hz and the rate) and the voice's noise state. No Track field is read.
struct MachineState {
    std::array<float, 2> noiseMemory{};  // L: the low-passed stereo noise
    float strike = 1;                    // strike envelope, 1 at the start
    float grainClock = 0;                // cycles of the grain clock
    float grainRate = 0;                 // Hz; 0 until the first sample sets it
    float grainLevel = 0;
    float grainEnvelope = 0;
    // The resonators, mode i's left member at 2 i and its right at 2 i + 1: dsp::Svf's coefficients
    // and memories, laid out by field so the twelve tick side by side and each pair sums as one.
    struct Modes {
        std::array<float, 12> a1{}, a2{}, a3{};
        std::array<float, 12> s1{}, s2{};
    } modes;
    std::array<float, 12> modeGain{};  // gain x damping of each resonator
    std::array<float, 12> modeHz{};
    float scale = 0;           // output scale of the modes
    std::int32_t refresh = 0;  // samples until the next mode set-up (every 16)
    // The grain rate and rate, and the STRIKE at the bounded rate below, the per-sample steps were
    // made for: held ones cost no divisions. NaN (and a rate of 0): none made yet; a new rate
    // sets strikeFor to NaN.
    float grainFor = std::numeric_limits<float>::quiet_NaN(), grainRateFor = 0;
    float grainStep = 0, grainKeep = 1;  // the clock's step, and 1 less the envelope's fade
    float strikeFor = std::numeric_limits<float>::quiet_NaN();
    float strikeKeep = 1;  // 1 less the strike's fade
    // The raw rate of the input and its bound (dsp::coreRate). NaN: none bounded yet.
    double rawRate = std::numeric_limits<double>::quiet_NaN();
    float rate = 48000;
    // The frequency, METAL, STEREO and rate the modes were last set up for (NaN: not yet): the
    // same again leaves them as they are, with no tan.
    float setUpHz = std::numeric_limits<float>::quiet_NaN(), setUpMetal = 0, setUpSpread = 0, setUpRate = 0;
    // The raw frequency, the bounded METAL and STEREO and the bounded rate the last set-up read
    // (NaN: none yet): the same bits again would find the modes set up for them.
    float refreshedHz = 0, refreshedE1 = std::numeric_limits<float>::quiet_NaN(), refreshedE4 = 0, refreshedRate = 0;
    // The raw E1..E4 and Q the values below were made for (none before knobsMade holds its
    // mark): the bounded E1..E4, and the sample's factors that follow them and Q alone, as its
    // products group.
    std::array<float, 4> knobsFor{};
    float qFor = 0;
    std::uint32_t knobsMade = 0;  // osc::kMadeMark once made
    std::array<float, 4> knobs{};
    float follow = 0;       // 0.96 E3 E3 + 0.04
    float strikeLevel = 0;  // Q (0.9 E3 + 0.55) 6.4
    float bodyLevel = 0;    // 0.12 E3
    // Frames made ahead in the wide form while every input a held sample reads holds (see
    // machineHeld) and no one else draws from the voice's noise: each one's mid and side, and the
    // noise state before each and after the last. `aheadNext` is the next to hand out (kAhead:
    // none left, and the state stands after the last).
    static constexpr std::int32_t kAhead = 16;
    std::int32_t aheadNext = kAhead;
    std::array<float, kAhead> aheadMid{}, aheadSide{};
    std::array<std::uint32_t, kAhead + 1> aheadNoise{};
    // The noise state the last sample left, to tell a voice that draws between samples.
    std::uint32_t noiseAfter = 0;
    // Held samples taken one by one in a row, since one that was not or since frames made ahead
    // were taken back: none are made before kAhead, so inputs that move every few frames do not
    // have each batch taken back.
    std::int32_t heldFor = 0;
    // What the frames made ahead moved, as they found it: the frames not handed out are taken back
    // from it.
    struct Moved {
        std::array<float, 12> s1{}, s2{};
        std::array<float, 2> noiseMemory{};
        float strike = 0, grainClock = 0, grainEnvelope = 0;
        std::int32_t refresh = 0;
    } aheadFrom;
};
static_assert(std::is_trivially_copyable_v<MachineState>);  // voices are copied bytewise for unison

inline constexpr std::array<float, 6> kMachineRatios{1.0f, 1.58f, 2.13f, 2.72f, 3.51f, 4.63f};

void resetMachine(MachineState& st);
// Render thread only. Returns the mid sample and sets the side sample.
float renderMachine(MachineState& st, const OscillatorInput& in, const float* sineTable, std::uint32_t& noise,
                    float& side);
// The same samples, taken in the three-operand encoding or not: `encoded` only where dsp::kAvx2
// says the processor has it.
float renderMachine(MachineState& st, const OscillatorInput& in, const float* sineTable, std::uint32_t& noise,
                    float& side, bool encoded);

}  // namespace kelvo
