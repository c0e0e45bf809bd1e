// The sound panel's Pins: the current sound's pinned keys as slots with knob indices, the grid
// the Pins area lays them out in, pinning and moving as undo steps, and the master EQ graph's
// gestures (each drag one undo step, bending the unpinned neighbours). Free of Qt.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "app/controller_state.h"

namespace kelvo::app {

struct PinSlot {
    int code = -1;  // the parameter-list row code
    std::string key;
    std::string label;
};

// What the Pins ask of the rest of the app.
class PinsHost {
public:
    virtual ~PinsHost() = default;
    // kind 0 plain, 1 warning; on the key's list row, or the panel.
    virtual void pinHint(const std::string&, const std::string&, int) = 0;
    virtual void eqHint(const std::string&, int) = 0;
    virtual void cancelRollGesture() = 0;
    virtual bool listOpen() = 0;
};

inline constexpr int kMaxPins = 32;
inline constexpr int kEqBands = 10;

// The pinned keys of the shown sound: none on a Move slot, a bus's with bus 0..2, else the Track's.
std::vector<std::string> pinKeys(const ControllerState& state);
// Keys without a parameter row for this sound get no slot.
std::vector<PinSlot> resolvePins(const ControllerState& state);

int pinKnobIndex(int pin);
int pinOfKnob(int knob);

// Band 0..9 of a master EQ key, -1 for any other key.
int eqBandOfKey(const std::string& key);
// Which bands the shown sound pins: all clear off the Master.
std::array<bool, kEqBands> eqPinned(const ControllerState& state);

// The Pins area's grid for a column width: at most 5 Pins a row, spread evenly.
struct PinGrid {
    int rows = 0, columns = 1;
    double cellWidth = 0;
    int knobHeight = 50, rowHeight = 95;
    struct Cell {
        double x = 0, y = 0, width = 0, height = 0;  // all zero for an EQ band pin
    };
    std::vector<Cell> cells;  // one per panel Pin
};
// `eqPins` flags the panel Pins drawn in the EQ graph rather than as cells of their own.
PinGrid pinGrid(const std::vector<bool>& eqPins, double width);

// Pins or unpins on the shown sound as one undo step with its hint; the 33rd Pin is refused with
// a warning and leaves no step.
bool setPinned(ControllerState& state, PinsHost& host, const std::string& key, bool on);
bool movePin(ControllerState& state, int from, int to);
// The segment titles of a Pin: "Off", "On" for a 0..1 switch, one per option of an options
// parameter whose table covers its range; empty for a plain knob with a value field.
std::vector<std::string> pinOptions(const ControllerState& state, const PinSlot& slot);
// The options shown first when they do not all fit in four segments: Free, 1/4 and 1/8 on a sync
// parameter that has them, else the first three; empty when all fit.
std::vector<int> pinCommon(const PinSlot& slot, const std::vector<std::string>& titles);

// The Pin a dragged knob at (x, y) in the grid would drop on: the cell grown by 3 under it, else
// the Pin whose cell centre is nearest; EQ band pins take no drop. -1 without cells.
int pinAt(const PinGrid& grid, int count, double x, double y);
// The 2-point drop line beside target's cell: before it when moving up the order, after it otherwise.
PinGrid::Cell pinDropLine(const PinGrid& grid, int from, int target);
// Pins or unpins one key inside the caller's transaction; false when refused or unchanged.
bool pinKey(ControllerState& state, const std::string& key, bool on);

// A drag on the master EQ graph.
struct EqDrag {
    std::array<float, kEqBands> before{};
};
// Opens the drag's transaction; an unpinned band is pinned first, in the same step.
bool eqBegin(ControllerState& state, PinsHost& host, EqDrag& drag, int band);
void eqDrag(ControllerState& state, const EqDrag& drag, int band, float db);
void eqEnd(ControllerState& state);
void eqReset(ControllerState& state, PinsHost& host, EqDrag& drag, int band);
void eqFlat(ControllerState& state, PinsHost& host);

}  // namespace kelvo::app
