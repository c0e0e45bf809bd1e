// Send-effect types and preset names: the constant tables the registry and the send-effect
// code share. Everything here is usable during static initialisation.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

#include "model/project.h"

namespace kelvo {

// Effect type of a send bus (one byte); every stored value outside 0..5 reads as OFF.
enum class FxType : std::uint8_t { DELAY = 0, TAPE_ECHO = 1, HALL = 2, PLATE = 3, SHIMMER = 4, CHORUS = 5, OFF = 6 };

}  // namespace kelvo

namespace kelvo::sendfx {

inline constexpr int kTypeCount = 7;  // with OFF
inline constexpr const char* kTypeNames[kTypeCount] = {"DELAY",   "TAPE ECHO", "HALL", "PLATE",
                                                       "SHIMMER", "CHORUS",    "OFF"};

inline constexpr const char* kDelayPresets[] = {"EIGHTH",       "DOTTED THROW", "QUARTER THROW", "PING PONG",
                                                "TRIPLET SKIP", "SLAPBACK",     "RUNAWAY"};
inline constexpr const char* kTapePresets[] = {"SPACE HEADS",  "BASEMENT DUB", "DUB SIREN",
                                               "BEDROOM TAPE", "GALLOP",       "SPRING TANK"};
inline constexpr const char* kHallPresets[] = {"SOFT HALL", "BOOTH", "STUDIO", "CONCERT", "DARK HALL", "CATHEDRAL"};
inline constexpr const char* kPlatePresets[] = {"VOCAL PLATE", "SNARE PLATE",  "NEON GATE",
                                                "TIGHT GATE",  "SILVER PLATE", "DUB PLATE"};
inline constexpr const char* kShimmerPresets[] = {"CATHEDRAL GLASS", "FIFTH HEAVEN", "BLOOM",
                                                  "SWELL",           "UNDERWORLD",   "FREEZE PAD"};
inline constexpr const char* kChorusPresets[] = {"JUNO I", "JUNO II", "JUNO FAST", "WIDE", "STRINGS"};

// Number of presets of a type; 0 for OFF and any value above 5.
constexpr int presetCount(FxType type) {
    switch (type) {
        case FxType::DELAY: return static_cast<int>(std::size(kDelayPresets));
        case FxType::TAPE_ECHO: return static_cast<int>(std::size(kTapePresets));
        case FxType::HALL: return static_cast<int>(std::size(kHallPresets));
        case FxType::PLATE: return static_cast<int>(std::size(kPlatePresets));
        case FxType::SHIMMER: return static_cast<int>(std::size(kShimmerPresets));
        case FxType::CHORUS: return static_cast<int>(std::size(kChorusPresets));
        default: return 0;
    }
}

// presetCount(type) names in preset order, living for the whole process; null above 5.
constexpr const char* const* presetNames(FxType type) {
    switch (type) {
        case FxType::DELAY: return kDelayPresets;
        case FxType::TAPE_ECHO: return kTapePresets;
        case FxType::HALL: return kHallPresets;
        case FxType::PLATE: return kPlatePresets;
        case FxType::SHIMMER: return kShimmerPresets;
        case FxType::CHORUS: return kChorusPresets;
        default: return nullptr;
    }
}

// "DELAY" .. "CHORUS" for 0..5, "OFF" for anything else; never null.
constexpr const char* typeName(FxType type) {
    auto t = static_cast<std::uint8_t>(type);
    return kTypeNames[t <= 5 ? t : 6];
}

// Type of send bus I (bus 0 or below) or II (above 0); stored values outside 0..5 read as OFF.
constexpr FxType typeOf(const Project& project, int bus) {
    std::uint8_t t = project.sends[bus > 0 ? 1 : 0].type;
    return t <= 5 ? static_cast<FxType>(t) : FxType::OFF;
}

// Registry key of a send-bus parameter: "fx1_" (bus below 1) or "fx2_" and the suffix, at
// most 63 characters. A null suffix counts as empty.
std::string key(int bus, const char* suffix);

}  // namespace kelvo::sendfx
