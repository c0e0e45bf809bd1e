// The Macros on the sound panel's pin cells: the map glyph of every Macro pin, the link marks of
// the pins some Macro moves, the room their captions leave beside them, the "+ Macro" button's
// state; and the lit Macro, the one whose knob the screen shows, with the screen picture of a
// Macro knob. Free of Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/controller_state.h"
#include "app/panel_pins.h"
#include "sound/pictures.h"

namespace kelvo::app {

class MacroValues;

// The Macro a pin shows, -1 for none.
int macroOfPin(const std::vector<PinSlot>& pins, int pin);
// The first pin that shows Macro m, -1 for none.
int pinShowingMacro(const std::vector<PinSlot>& pins, int macro);

// The "+ Macro" button belongs under a Track's Pins, not a bus's, and not while a Draft mode opens.
bool showsAddMacro(const ControllerState& state);

struct MapGlyphLook {
    bool shown = false;
    int macro = -1;
    PinGrid::Cell frame;  // in the Pins document
    bool lit = false;     // its Macro maps now
    std::string tip, label;
};

struct MacroCellsLook {
    std::vector<MapGlyphLook> glyphs;  // one per glyph index, up to the larger of the Pins and the glyphs made
    std::vector<bool> links;           // one per panel Pin: a Macro moves its parameter
    std::vector<bool> crowded;         // per Pin: a glyph or a link mark takes the cell's top right
    bool addFull = false;              // 16 Macros: the "+ Macro" button is disabled
    std::string addTip;
};

struct MacroCellsInput {
    const std::vector<PinSlot>* pins = nullptr;
    const PinGrid* grid = nullptr;
    int panelPins = 0;
    bool threshold = false;  // knob 0 is the recorder's THRESHOLD knob
    int glyphsMade = 0;
    int renaming = -1;  // the Macro whose name is being edited in its cell
};

MacroCellsLook macroCells(const ControllerState& state, const MacroValues& macros, const MacroCellsInput& in);

// A caption's frame in its cell: moved and narrowed off the glyph or link mark when its text,
// `textWidth` wide, would reach them.
PinGrid::Cell captionFrame(const PinGrid::Cell& cell, bool crowded, double textWidth);

// The Macro lit by the code the screen shows; -1 for none.
int litMacro(const ControllerState& state, int screenCode);

// The screen picture of Macro m's knob: among its targets' pictures the parameter picture whose
// inks cover the most targets (the earlier on equal counts), with those inks; without one the
// SOUND page with the engine inks the targets move.
struct MacroPicture {
    bool found = false;
    paramlist::Picture picture{};
    std::uint8_t moved = 0;  // bit k − 1: ink k
};
MacroPicture macroPicture(const Project& project, int track, int macro);

}  // namespace kelvo::app
