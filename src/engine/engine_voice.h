// The VOICE engine: a glottal saw and breath through three vowel formants, bite and a body.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine/dsp.h"
#include "engine/oscillator.h"

namespace kelvo {

// What the voice frame passes: OscillatorInput (E1 BREATH, E2 VOWEL, E3 BITE, E4 BODY, P, Q, the
// voice's frequency in Hz and the rate) and the voice's noise state. No Track field is read.
struct VoiceEngineState {
    float phase = 0;   // glottal phase, cycles
    float breath = 0;  // low-passed breath noise
    // The F1..F3 band-passes: dsp::Svf's coefficients and memories, laid out by field so the three
    // tick side by side. Lane 3 is idle: its zero coefficients keep it at 0.
    struct Formants {
        std::array<float, 4> a1{}, a2{}, a3{};
        std::array<float, 4> s1{}, s2{};
        std::array<float, 4> gain{};  // weight x damping: what each band-pass adds to the mouth
    } formants;
    dsp::Svf body{};                   // damping sqrt 2; only its memories and coefficients are kept up
    std::array<float, 3> formantHz{};  // the formants of the last refresh
    float bite = 0;                    // B = clamp(Q E3, 0, 1) of the last refresh
    std::int32_t refresh = 0;          // samples until the next formant set-up (every 8)
    // The VOWEL, BITE, Q and rate of the last formant set-up, and the body's frequency and rate
    // of its last one (NaN: none yet): the same again leaves those bands as they are, with no pow
    // or tan. A pitch that moves leaves the formants alone, and the body too while it is held at
    // 90 or 600 Hz.
    float setUpVowel = std::numeric_limits<float>::quiet_NaN(), setUpBite = 0, setUpQ = 0, setUpRate = 0;
    float setUpBodyHz = std::numeric_limits<float>::quiet_NaN(), setUpBodyRate = 0;
    // The raw frequency and rate the last set-ups read: the same bits again, with VOWEL, BITE and
    // Q held, make the same bands, so that sample keeps them with no set-up at all.
    float refreshedHz = 0;
    double refreshedRate = 0;
    // The raw E1..E4 and Q the values below were made for (none before knobsMade holds its
    // mark): the bounded E1..E4 and Q, and the sample's factors that follow them alone, as its
    // products group.
    std::array<float, 4> knobsFor{};
    float qFor = 0;
    std::uint32_t knobsMade = 0;  // osc::kMadeMark once made
    std::array<float, 4> knobs{};
    float knobQ = 0;
    float breathLevel = 0, sawLevel = 0;  // 1.1 BREATH and 1 - 0.55 BREATH
    float sineLevel = 0, outLevel = 0;    // 0.85 BODY and (0.65 Q + 0.35) 0.9
    float drive = 1.2f, driveRoot = 1;    // the mouth's drive at `bite`, and its square root
    float biasClip = 0;                   // the bias's own saturation at `bite` and `drive`
};
static_assert(std::is_trivially_copyable_v<VoiceEngineState>);  // voices are copied bytewise for unison

// F1, F2, F3 in Hz, in VOWEL order.
inline constexpr std::array<std::array<float, 3>, 5> kVowels{{
    {300, 870, 2240},
    {500, 900, 2400},
    {750, 1150, 2500},
    {520, 1850, 2550},
    {300, 2250, 3000},
}};

void resetVoiceEngine(VoiceEngineState& st);
// Render thread only. Returns the mid sample; VOICE has no side signal (side = 0).
float renderVoiceEngine(VoiceEngineState& st, const OscillatorInput& in, const float* sineTable, std::uint32_t& noise,
                        float& side);
// The same samples, taken in the three-operand encoding or not: `encoded` only where dsp::kAvx2
// says the processor has it.
float renderVoiceEngine(VoiceEngineState& st, const OscillatorInput& in, const float* sineTable, std::uint32_t& noise,
                        float& side, bool encoded);

}  // namespace kelvo
