/*
 * Menus are built from a const Project and encode each choice in an integer tag, while the two
 * setters take that choice back as a type and preset number and write it through the pins module.
 * Both setters check their numbers first, then bracket the write between beginEdit and endEdit,
 * calling changed only when the write reports success. The BusChange they return stays at its
 * defaults whenever nothing happened, so a caller can act on its flags alone.
 */
#include "app/bus_panel.h"

#include <memory>

#include "app/move_slots.h"
#include "app/sentence_case.h"
#include "app/surface_refresh.h"
#include "edit/workspace.h"
#include "model/registry.h"
#include "model/targets.h"
#include "sound/paramlist.h"
#include "sound/pins.h"
#include "sound/sendfx.h"

namespace kelvo::app {

namespace {

constexpr int kFirstBusTarget = 64, kLastBusTarget = 161;

bool sendBus(int bus) { return bus == 0 || bus == 1; }

// A negative result means the bus does not hold this parameter, and the searches below then skip
// the key.
int heldTarget(const Project& project, int bus, const std::string& key) {
    return automation::busTarget(project, bus, param::find(key.c_str()));
}

std::string sentence(const char* text) { return sentenceCase(text ? text : ""); }

}  // namespace

int busLaneTarget(const Project& project, int bus, int laneTarget) {
    const int row = kFirstBusRow + bus;
    if (laneTarget >= kFirstBusTarget && laneTarget <= kLastBusTarget &&
        workspace::laneFor(project, row, laneTarget) >= 0)
        return laneTarget;
    // Ascending order decides between several Lanes: with Lanes on 90 and 70 and no match for the
    // given target, 70 is shown.
    for (int t = kFirstBusTarget; t <= kLastBusTarget; ++t)
        if (workspace::laneFor(project, row, t) >= 0) return t;
    for (const std::string& key : pins::busKeys(project, bus))
        if (const int t = heldTarget(project, bus, key); t >= 0) return t;
    for (const paramlist::Row& r : paramlist::busRows(project, bus))
        if (const int t = heldTarget(project, bus, r.key); t >= 0) return t;
    return bus == 2 ? 64 : bus == 1 ? 121 : 80;
}

SendEffectMenu sendEffectMenu(const Project& project, int bus) {
    SendEffectMenu menu;
    if (!sendBus(bus)) return menu;
    const FxType current = sendfx::typeOf(project, bus);
    // Each type's submenu reads the bus as if it ran that type: over a megabyte, so on the heap.
    auto copy = std::make_unique<Project>(project);
    for (int t = 0; t < 6; ++t) {
        const FxType type = FxType(t);
        SendTypeEntry entry;
        entry.title = sentence(sendfx::typeName(type));
        entry.checked = type == current;
        // Only the copy is altered. Each pass overwrites the type set by the one before, so a
        // single copy serves all six, and the index is in range because sendBus was checked above.
        copy->sends[std::size_t(bus)].type = std::uint8_t(t);
        const int kept = sendfx::presetOf(*copy, bus);
        const bool left = kept >= 0 && sendfx::changed(*copy, bus);
        if (left) {
            const sendfx::Preset* p = sendfx::preset(type, kept);
            // The tag packs type and preset: type 2 gives 3300 + 64 + 31 = 3395 here, and its
            // factory preset 3 gives 3367. Factory numbers must stay below 31 or they would
            // collide with this entry.
            entry.items.push_back({sentence(p ? p->name : "") + " •", kSendPresetTagFirst + 32 * t + kSendLeftPreset,
                                   entry.checked, true, "As you left it"});
            // A default item keeps tag -1 and so draws as the separator.
            entry.items.push_back({});
        }
        for (int p = 0; p < sendfx::presetCount(type); ++p) {
            const sendfx::Preset* preset = sendfx::preset(type, p);
            if (!preset) continue;
            // The tick goes to the left values or to the unchanged factory preset, not both, and
            // only under the type the bus runs now.
            entry.items.push_back({sentence(preset->name), kSendPresetTagFirst + 32 * t + p,
                                   entry.checked && p == kept && !left, true, preset->description});
        }
        menu.types.push_back(std::move(entry));
    }
    menu.off = {sentence(sendfx::typeName(FxType::OFF)), kSendOffTag, current == FxType::OFF, true, {}};
    return menu;
}

std::vector<BusMenuItem> moveKindMenu(const Project& project, int slot) {
    std::vector<BusMenuItem> items;
    const int kind = moveTarget(project, slot);
    if (kind < 0) return items;
    // The slot's own kind stays enabled even if it counts as used, so the checked item is never
    // greyed.
    for (int k = 0; k < kMoveSlotCount; ++k)
        items.push_back({moveKindTitle(project, k),
                         kMoveKindTagFirst + k,
                         k == kind,
                         k == kind || !moveKindUsed(project, k, slot),
                         {}});
    return items;
}

BusChange setBusType(ControllerState& state, int bus, int type) {
    BusChange change;
    if (!sendBus(bus) || type < 0 || type > 6) return change;
    state.beginEdit();
    // On refusal the edit is still closed, but changed is not called.
    if (!pins::setBusType(state.project, bus, FxType(type))) {
        state.endEdit();
        return change;
    }
    state.changed();
    state.endEdit();
    change.changed = change.typeChanged = true;
    change.hint = std::string("Pins back to the ") + sendfx::typeName(FxType(type)) + "'s";
    return change;
}

BusChange loadBusPreset(ControllerState& state, int bus, int type, int preset) {
    // OFF has no presets, and the left values need only the type switched, so both go through
    // setBusType. The OFF tag 3492 splits into type 6, preset 0.
    if (type == 6 || preset == kSendLeftPreset) return setBusType(state, bus, type);
    BusChange change;
    if (!sendBus(bus) || type < 0 || type > 5 || preset < 0) return change;
    // Read before the load, which may replace the type; the comparison below needs the old one.
    const FxType before = sendfx::typeOf(state.project, bus);
    state.beginEdit();
    if (!pins::loadBusPreset(state.project, bus, FxType(type), preset)) {
        state.endEdit();
        return change;
    }
    state.changed();
    state.endEdit();
    change.changed = true;
    change.typeChanged = before != FxType(type);
    if (change.typeChanged) change.hint = std::string("Pins back to the ") + sendfx::typeName(FxType(type)) + "'s";
    return change;
}

}  // namespace kelvo::app
