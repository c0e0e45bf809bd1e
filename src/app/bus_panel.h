// The open bus's side of the sound panel without Qt: which Lane the strip shows for a bus, the
// send-effect menu (types, their factory presets and the values a bus was left with) and the
// Move-kind menu, and what choosing from them does, each change one undo step.
#pragma once

#include <string>
#include <vector>

#include "app/controller_state.h"

namespace kelvo::app {

// Menu tags: 3300 + 32 × type + preset, 31 the values a bus was left with; 3492 OFF.
inline constexpr int kSendPresetTagFirst = 3300;
inline constexpr int kSendLeftPreset = 31;
inline constexpr int kSendOffTag = 3300 + 32 * 6;
inline constexpr int kMoveKindTagFirst = 2820;
inline constexpr int kSoundPanelButton = 2740;

// The Lane target the strip shows for the open bus: the one given when the bus's row has a Lane
// for it, else the first target with a Lane, else the first pinned then listed parameter the bus
// holds, else the bus's own default.
int busLaneTarget(const Project& project, int bus, int laneTarget);

struct BusMenuItem {
    std::string title;
    int tag = -1;  // -1: a separator
    bool checked = false;
    bool enabled = true;
    std::string tip;
};

struct SendTypeEntry {
    std::string title;
    bool checked = false;
    std::vector<BusMenuItem> items;
};

struct SendEffectMenu {
    std::vector<SendTypeEntry> types;  // DELAY .. CHORUS, each with its submenu
    BusMenuItem off;
};

// The send-effect menu of send bus 0 or 1.
SendEffectMenu sendEffectMenu(const Project& project, int bus);
// Twelve items, kinds 0..11: the slot's kind checked, kinds other slots hold disabled.
std::vector<BusMenuItem> moveKindMenu(const Project& project, int slot);

// What a change of a bus's effect asks of the window.
struct BusChange {
    bool changed = false;
    bool typeChanged = false;
    std::string hint;  // "Pins back to the HALL's" when the type changed
};

// Bus 0 or 1 to the type (6 OFF) as one undo step; nothing, and no step, when it has it already.
BusChange setBusType(ControllerState& state, int bus, int type);
// A factory preset (31 the values left in that type) as one undo step.
BusChange loadBusPreset(ControllerState& state, int bus, int type, int preset);

}  // namespace kelvo::app
