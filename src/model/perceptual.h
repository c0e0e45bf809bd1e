// Perceptual units: the scales on which an amount added to a parameter sounds even, used by
// Macro amounts and relative changes (octaves for frequencies, decibels for levels, ratios
// for times). Pure functions on static data; safe on any thread, the audio thread included.
#pragma once

#include <cstdint>

#include "model/registry.h"

namespace kelvo::perceptual {

enum class Unit : std::uint8_t {
    OWN = 0,       // the row's own unit
    OCTAVES = 1,   // frequencies: log2 of Hz
    DECIBELS = 2,  // values already in dB
    LEVEL = 3,     // a 0..1 level heard as -24..0 dB
    TIME = 4,      // durations: log2 of seconds (plus 5 ms, so 0 s stays finite)
};

Unit unitOf(const param::Info& row);
// Perceptual value of a parameter value, and back.
float toPerc(Unit unit, float value);
float fromPerc(Unit unit, float perceptual);
// The value moved by delta perceptual units. Within the outer 15 % of the row's perceptual
// span the move eases into the bound along a tanh curve, so it never passes it. A zero or
// non-finite delta returns the value unchanged.
float offset(const param::Info& row, float value, float delta);

}  // namespace kelvo::perceptual
