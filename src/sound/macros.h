// Macros: a sound's named knobs that move up to sixteen of its parameters at once, each by an
// amount in the parameter's perceptual unit over its own travel window.
//
// Free functions on a Project or Track the caller owns; an operation that refuses leaves the
// value unchanged and, where the user sees why, fills the message.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/project.h"
#include "model/registry.h"
#include "model/sound_rules.h"

namespace kelvo::macros {

// Offset one target adds at Macro value `value`. Safe on the render thread.
float travel(float amount, float amountDown, float from, float to, float value) noexcept;

// Sum of the offsets all the Track's Macros, at `values`, add to one parameter and Pad.
float offsetOf(const Track& track, std::uint16_t param, int pad, const std::array<float, kMaxMacros>& values);

// The amount a target needs, on top of `others`, for the parameter to reach `wanted`.
float amountFor(const param::Info& info, float base, float others, float wanted);

// The parameter's value on the Track with the stored Macro values applied.
float resulting(const Project& project, int track, const param::Info& info, int pad);

// Unit word shown with Macro amounts: "oct", "dB", "×" or the row's unit ("%" gives "").
const char* unitName(const param::Info& info);

int add(Project& project, int track, std::string_view name, bool bipolar, float value, std::string& message);
// Drops the Track's Lanes and Locks that point at Macros beyond its macroCount.
void prune(Project& project, int track);
bool rename(Project& project, int track, int macro, std::string_view name, std::string& message);
bool remove(Project& project, int track, int macro);
// A NaN amountDown mirrors the amount; a unipolar Macro stores 0.
bool map(Project& project, int track, int macro, const param::Info& info, int pad, float amount, float amountDown,
         float from, float to, std::string& message);
bool unmap(Project& project, int track, int macro, const param::Info& info, int pad);
bool setValue(Project& project, int track, int macro, float value);
bool setBipolar(Project& project, int track, int macro, bool bipolar);

// Re-points the Track's Macro Lanes and Locks by name after its sound changed from `before`.
void follow(Project& project, int track, const Track& before);

}  // namespace kelvo::macros
