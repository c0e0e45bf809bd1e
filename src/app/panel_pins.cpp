/*
 * Keeps the pinned parameters of the shown track or bus, lays their knobs out in a grid, and bends
 * the master EQ. Keys are the stored form; they are resolved against the parameter list into
 * slots, and the grid's cells are then used for hit testing and drop lines. While a move is shown
 * there are no pins to read or change. An EQ drag runs as eqBegin, any number of eqDrag calls and
 * eqEnd, sharing the curve saved in EqDrag, and pinned bands are handed to the bend as locked.
 */
#include "app/panel_pins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/sentence_case.h"
#include "edit/eq_bend.h"
#include "model/registry.h"
#include "model/targets.h"
#include "sound/knobs.h"
#include "sound/paramlist.h"
#include "sound/pins.h"

namespace kelvo::app {

namespace {

constexpr int kMaster = 2;

Track& shownTrack(ControllerState& state) { return state.project.tracks[std::size_t(std::clamp(state.track, 0, 15))]; }

const Track& shownTrack(const ControllerState& state) {
    return state.project.tracks[std::size_t(std::clamp(state.track, 0, 15))];
}

std::string tooMany() { return "At most " + std::to_string(kMaxPins) + " Pins per sound"; }

}  // namespace

bool pinKey(ControllerState& state, const std::string& key, bool on) {
    if (state.move >= 0) return false;
    if (state.bus >= 0)
        return on ? pins::pinBus(state.project, state.bus, key) : pins::unpinBus(state.project, state.bus, key);
    Track& track = shownTrack(state);
    return on ? pins::pin(track, key) : pins::unpin(track, key);
}

std::vector<std::string> pinKeys(const ControllerState& state) {
    if (state.move >= 0) return {};
    if (state.bus >= 0) return pins::busKeys(state.project, state.bus);
    return pins::keys(shownTrack(state));
}

// Slots follow the order of the keys. A key without a row in the current parameter list gets no
// slot, so the result can be shorter than the key list.
std::vector<PinSlot> resolvePins(const ControllerState& state) {
    std::vector<PinSlot> slots;
    const std::vector<std::string> keys = pinKeys(state);
    if (keys.empty()) return slots;
    const std::vector<paramlist::Row> rows =
        state.bus >= 0 ? paramlist::busRows(state.project, state.bus) : paramlist::rows(state.project, state.track);
    for (const std::string& key : keys) {
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const paramlist::Row& r) { return r.key == key; });
        if (row != rows.end()) slots.push_back({row->code, key, row->label});
    }
    return slots;
}

// The first four pins use knobs 0 to 3 and the rest continue at 2472, so pin 4 is knob 2472 and
// pin 31 is knob 2499. pinOfKnob must stay the exact inverse.
int pinKnobIndex(int pin) { return pin < 4 ? pin : pin + 2468; }

int pinOfKnob(int knob) {
    if (knob >= 0 && knob <= 3) return knob;
    if (knob >= 2472 && knob <= 2499) return knob - 2468;
    return -1;
}

int eqBandOfKey(const std::string& key) {
    if (key.rfind("master_eq_", 0) != 0) return -1;
    for (int b = 0; b < kEqBands; ++b)
        if (key == param::masterEq(b).key) return b;
    return -1;
}

std::array<bool, kEqBands> eqPinned(const ControllerState& state) {
    std::array<bool, kEqBands> flags{};
    if (state.bus != kMaster || state.move >= 0) return flags;
    for (const std::string& key : pinKeys(state)) {
        const int band = eqBandOfKey(key);
        if (band >= 0) flags[std::size_t(band)] = true;
    }
    return flags;
}

// Only pins that aren't EQ bands take up places. Rows hold at most five and are evened out: 7
// knobs give (7 + 4) / 5 = 2 rows and (7 + 1) / 2 = 4 columns, not 5 and 2. At width 400 each cell
// is then (400 - 18) / 4 = 95.5 wide.
PinGrid pinGrid(const std::vector<bool>& eqPins, double width) {
    PinGrid grid;
    const int c = int(std::count(eqPins.begin(), eqPins.end(), false));
    if (c > 0) {
        grid.rows = (c + 4) / 5;
        grid.columns = (c + grid.rows - 1) / grid.rows;
    }
    const int m = grid.columns;
    const double cw = (width - 6.0 * (m - 1)) / m;
    grid.cellWidth = cw;
    grid.knobHeight = std::max(int(std::floor(std::min(cw - 18, 74.0) + 10)), 50);
    grid.rowHeight = grid.knobHeight + 45;
    int place = 0;
    for (const bool eq : eqPins) {
        if (eq) {
            // The placeholder keeps cell indexes equal to pin indexes, and place doesn't advance,
            // so no gap shows.
            grid.cells.push_back({});
            continue;
        }
        const int column = place % m, row = place / m;
        ++place;
        // Both edges are rounded rather than the width, so gaps stay exactly 6. With 95.5 wide
        // cells, column 0 spans 0 to 96 and column 1 spans 102 to 197.
        const double x = std::round((cw + 6) * column);
        grid.cells.push_back(
            {x, double((grid.rowHeight + 6) * row), std::round(cw + (cw + 6) * column) - x, double(grid.rowHeight)});
    }
    return grid;
}

bool setPinned(ControllerState& state, PinsHost& host, const std::string& key, bool on) {
    // Counted before the edit, so a refused pin can be told apart: only a full list brings the
    // limit notice, other refusals stay silent.
    const std::size_t had = pinKeys(state).size();
    state.beginEdit();
    const bool ok = pinKey(state, key, on);
    if (ok) state.changed();
    state.endEdit();
    if (state.hooks) state.hooks->refresh();
    if (ok) {
        if (on && state.bus >= 0) host.pinHint("Pinned on " + automation::busName(state.project, state.bus), key, 0);
        else if (on) host.pinHint("Pinned for this sound \u00b7 Save keeps it in the Preset", key, 0);
        else if (host.listOpen()) host.pinHint("Unpinned", key, 0);
    } else if (on && had >= std::size_t(kMaxPins)) {
        host.pinHint(tooMany(), key, 1);
    }
    return ok;
}

bool movePin(ControllerState& state, int from, int to) {
    state.beginEdit();
    const bool moved = state.move < 0 && (state.bus >= 0 ? pins::moveBus(state.project, state.bus, from, to)
                                                         : pins::move(shownTrack(state), from, to));
    if (moved) state.changed();
    state.endEdit();
    if (moved && state.hooks) state.hooks->refresh();
    return moved;
}

// An empty result means the parameter isn't offered as a list of choices. Option labels must cover
// the whole range, so a range of 0 to 3 needs exactly four.
std::vector<std::string> pinOptions(const ControllerState& state, const PinSlot& slot) {
    if (state.modeOpening) return {};
    const param::Info* row = knobs::registryInfo(slot.code);
    if (!row) return {};
    if (row->curve == param::Curve::INTEGER && row->min == 0 && row->max == 1) return {"Off", "On"};
    if (row->curve != param::Curve::OPTIONS || !row->options || row->optionCount <= 1 ||
        int(row->optionCount) != int(row->max - row->min) + 1)
        return {};
    std::vector<std::string> titles;
    for (int i = 0; i < int(row->optionCount); ++i) {
        const char* label = param::optionLabel(*row, i, &state.project, state.track);
        const std::string text = label ? utf8OrQuestion(label, std::strlen(label)) : std::string("?");
        titles.push_back(text == "?" ? text : sentenceCase(text));
    }
    return titles;
}

// Returns indexes into titles, and nothing when there are four or fewer. Sync keys need all three
// wanted titles, in that order; if one is missing, the first three options are used.
std::vector<int> pinCommon(const PinSlot& slot, const std::vector<std::string>& titles) {
    if (titles.size() <= 4) return {};
    const std::string& key = slot.key;
    if (key.size() >= 6 && key.compare(key.size() - 5, 5, "_sync") == 0) {
        std::vector<int> found;
        for (const char* want : {"Free", "1/4", "1/8"})
            for (int i = 0; i < int(titles.size()); ++i)
                if (titles[std::size_t(i)] == want) {
                    found.push_back(i);
                    break;
                }
        if (found.size() == 3) return found;
    }
    return {0, 1, 2};
}

int pinAt(const PinGrid& grid, int count, double x, double y) {
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < count && i < int(grid.cells.size()); ++i) {
        const PinGrid::Cell& c = grid.cells[std::size_t(i)];
        if (!(c.width > 0)) continue;
        // Growing each cell by 3 makes neighbours meet in the middle of the 6 wide gap. The
        // half-open test gives a point on the shared edge to one cell only.
        if (x >= c.x - 3 && x < c.x + c.width + 3 && y >= c.y - 3 && y < c.y + c.height + 3) return i;
        const double d = std::hypot(x - (c.x + c.width / 2), y - (c.y + c.height / 2));
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    // Outside every cell the nearest centre wins, and -1 remains only when no cell has a width.
    return best;
}

PinGrid::Cell pinDropLine(const PinGrid& grid, int from, int target) {
    if (target < 0 || target >= int(grid.cells.size())) return {};
    const PinGrid::Cell& c = grid.cells[std::size_t(target)];
    // The line is 2 wide and centred in the gap, before the target when moving back and after it
    // otherwise. For a target at x 102 it covers 98 to 100.
    return {target < from ? c.x - 3 - 1 : c.x + c.width + 3 - 1, c.y, 2, c.height};
}

// On true the edit stays open and the caller must finish with eqEnd; on false nothing is left
// open. Grabbing a band also pins it, so a full pin list refuses the drag.
bool eqBegin(ControllerState& state, PinsHost& host, EqDrag& drag, int band) {
    if (band < 0 || band >= kEqBands || state.bus != kMaster || state.modeOpening) return false;
    if (state.gesture) host.cancelRollGesture();
    state.beginEdit();
    drag.before = state.project.eq;
    const char* key = param::masterEq(band).key;
    if (pins::pinnedBus(state.project, kMaster, key)) return true;
    if (pins::pinBus(state.project, kMaster, key)) {
        state.changed();
        return true;
    }
    state.endEdit();
    host.eqHint(tooMany(), 1);
    return false;
}

void eqDrag(ControllerState& state, const EqDrag& drag, int band, float db) {
    if (!state.gesture || state.bus != kMaster) return;
    const std::array<bool, kEqBands> locked = eqPinned(state);
    std::array<float, kEqBands> bent = state.project.eq;
    // Bends from the curve saved at the start, not the current one, so the result depends on the
    // latest db and not on the path of the drag.
    workspace::bendEq(bent.data(), drag.before.data(), locked.data(), band, db);
    if (bent == state.project.eq) return;
    state.project.eq = bent;
    state.changed();
}

void eqEnd(ControllerState& state) {
    state.endEdit();
    if (state.hooks) state.hooks->refresh();
}

// Runs a complete drag to 0 in one edit, so the band ends up pinned as after a drag by hand.
void eqReset(ControllerState& state, PinsHost& host, EqDrag& drag, int band) {
    if (!eqBegin(state, host, drag, band)) return;
    eqDrag(state, drag, band, 0);
    eqEnd(state);
}

// Zeroes all bands, pinned ones included, and leaves the pins themselves in place.
void eqFlat(ControllerState& state, PinsHost& host) {
    if (state.bus != kMaster) return;
    if (state.gesture) host.cancelRollGesture();
    state.beginEdit();
    state.project.eq.fill(0);
    state.changed();
    state.endEdit();
    if (state.hooks) state.hooks->refresh();
}

}  // namespace kelvo::app
