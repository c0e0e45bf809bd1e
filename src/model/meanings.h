// What each parameter does: the help texts of the registry rows and of the Engine parameters,
// and the fixed duck-source labels that name every duck source before a Project exists.
#pragma once

#include <array>

#include "model/names.h"
#include "model/project.h"
#include "model/registry.h"

namespace kelvo::param {

// One sentence on what the row does to the sound; null for engine1..engine4, whose meaning
// depends on the engine (see engineMeaning).
const char* meaning(const Info& row);
// What Engine parameter index (0..3) does on an engine; null for a kind above 10 or another index.
const char* engineMeaning(SynthKind kind, int index);

namespace detail {

// Source s = track × 9 + k: k 0 the whole track ("BASS"), k 1..8 its Pad k ("BASS PAD 1").
constexpr std::array<std::array<char, 20>, kDuckSourceCount> makeDuckSourceText() {
    std::array<std::array<char, 20>, kDuckSourceCount> text{};
    for (int s = 0; s < kDuckSourceCount; ++s) {
        int track = s / 9, k = s % 9;
        const char* starter = track == 0 ? "DRUMS" : track == 1 ? "BASS" : "SYNTH ";
        auto& out = text[s];
        int n = 0;
        for (const char* c = starter; *c != 0; ++c) out[n++] = *c;
        if (track >= 2) out[n++] = static_cast<char>('A' + track - 2);
        if (k > 0) {
            for (const char* c = " PAD "; *c != 0; ++c) out[n++] = *c;
            out[n++] = static_cast<char>('0' + k);
        }
    }
    return text;
}

inline constexpr std::array<std::array<char, 20>, kDuckSourceCount> kDuckSourceText = makeDuckSourceText();

constexpr std::array<const char*, kDuckSourceCount> makeDuckSourceLabels() {
    std::array<const char*, kDuckSourceCount> labels{};
    for (int s = 0; s < kDuckSourceCount; ++s) labels[s] = kDuckSourceText[s].data();
    return labels;
}

}  // namespace detail

// The duck_source row's option labels: starter names of the track slots, with their Pads.
inline constexpr std::array<const char*, kDuckSourceCount> kDuckSourceLabels = detail::makeDuckSourceLabels();

}  // namespace kelvo::param
