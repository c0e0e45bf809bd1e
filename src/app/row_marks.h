// Why a parameter row moves or rests: its changed dot, the chain marks of the Macros that move it
// (lit with the lit Macro), and the blocker mark of a parameter that switches it off, with the
// texts those marks explain themselves with. Free of Qt.
#pragma once

#include <cstdint>
#include <string>

#include "app/controller_state.h"
#include "app/parameter_list_model.h"

namespace kelvo::app {

class MacroValues;

struct RowMarks {
    std::string blockText;  // the blocking parameter's label; empty for none
    std::string because;    // its key
    std::string blockTip, why;
    std::uint32_t macros = 0;  // bit i: Macro i moves the row's parameter
    bool chainLit = false;
    bool changed = false;
    double captionWidth = 0;
};

// `why` is the knob's inactive tip (empty for none), `caption` the row view's caption and
// `measured` its width; `lit` the lit Macro or -1.
RowMarks rowMarks(const ControllerState& state, const MacroValues& macros, const ListRow& row,
                  const std::string& caption, const std::string& why, int lit, double measured);
// The Macro a click on the chain marks shows: the lit one when it is in the mask, else the lowest.
int chainMacro(std::uint32_t mask, int lit);
// "Moved by A · click shows it", "Moved by A, B · click shows B"; empty for an empty mask.
std::string chainText(const Track& track, std::uint32_t mask, int lit);

}  // namespace kelvo::app
