// The ".preset" text format: the writer and the forgiving reader.
//
// Line-oriented UTF-8 with `key = value` lines, Macro blocks and Pad sections. Numbers are
// written and read in the C locale's form whatever the process locale is. Any thread may call
// these.
#pragma once

#include <string>
#include <vector>

#include "model/registry.h"
#include "sound/preset.h"

namespace kelvo::preset {

// The text of the Preset's normalised copy; never fails.
std::string write(const Preset& preset);

// Reads a Preset text. True: `preset` replaced by the normalised result, `error` emptied, one
// warning appended per line or word skipped, dropped, cut, rounded or clamped. False: `error`
// holds the refusal, `preset` is untouched, the warnings met before stay appended.
bool parse(const std::string& text, Preset& preset, std::vector<std::string>& warnings, std::string& error);

// A number as the format writes it: the shortest general form that reads back to the same float.
std::string valueText(float value);
// A Macro amount in the target row's perceptual unit: "×ratio" on time rows, else signed.
std::string amountText(const param::Info& row, float amount);

}  // namespace kelvo::preset
