// Knob layers: the six pages of the sound panel and screen, each a list of layers of four knob
// codes for the selected Track's kind, engine, Macro count and send-effect type; the value a
// knob resets to, and why a knob does nothing on this sound right now.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/project.h"

namespace kelvo {

// The knob pages; any other value has no layers.
enum class Page : std::int32_t { SOUND = 0, ENV = 1, FILTER = 2, LFO = 3, FX = 4, MIX = 5 };
inline constexpr int kPageCount = 6;

}  // namespace kelvo

namespace kelvo::layers {

inline constexpr int kMaxLayers = 12;

// One layer of four knobs; the empty layer has the empty name, codes -1 and no labels.
struct Layer {
    const char* name = "";
    std::array<std::int32_t, 4> codes{-1, -1, -1, -1};
    std::array<const char*, 4> labels{};  // null where the layer gives no caption
};

// Why a knob does nothing now; both null when it is active.
struct Inactive {
    const char* label = nullptr;  // short upper-case badge ("NO DEPTH")
    const char* key = nullptr;    // registry key of the parameter that switches it off; null for a Macro
};

// Every function clamps the track to 0..15 and the Pad to 0..7.
// Layers of the page (on the FX page, those of send bus I; both buses have six).
int count(const Project& project, Page page, int track);
// The layer at index clamped into the page; bus matters on the FX page only (above 0: send II).
Layer layer(const Project& project, Page page, int track, int bus, int index);
// Index of the first layer of that name; 0 when none or name is null.
int find(const Project& project, Page page, int track, const char* name);

// The value a knob resets to: the sound's own starting value (a Macro's as its knob position).
float defaultValue(const Project& project, int track, int pad, int code);
Inactive inactive(const Project& project, int track, int code, int pad);
// "Does nothing while <label> is <value>", or the Macro's hint; empty for an active knob.
std::string inactiveTip(const Project& project, int track, int pad, const Inactive& inactive);

}  // namespace kelvo::layers
