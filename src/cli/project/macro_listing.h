// The JSON form of a track's Macros: polarity, value, targets with amounts, windows and what
// each target plays now.
#pragma once

#include <string>

#include "files/json.h"
#include "model/project.h"
#include "model/registry.h"

namespace kelvo::cli {

// One object per Macro of the track, in order; an empty array without Macros.
json::Json macrosJson(const Project& project, int track);

// An amount in the row's perceptual unit: "+1.5 oct", "-6 dB", "+0.25", or "×2" for times.
std::string macroAmountText(const param::Info& row, float amount);

// An option row's whole index as its label; otherwise a number, integer-marked on whole rows.
json::Json valueJson(const param::Info& row, float value);

}  // namespace kelvo::cli
