// Map mode: one Macro plays at +100 % while every knob turned becomes one of its targets (or is
// re-tuned, or given back), and the whole session ends as one undo step. Started from the knob
// menu, a pin cell, the Macro table or by holding C; main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "app/controller_state.h"
#include "app/parameter_list_model.h"

namespace kelvo::app {

class MacroValues;

class MapHost {
public:
    virtual ~MapHost() = default;
    // At a knob's view (anchor: a Macro's knob 80 + m, or the turned knob's code).
    virtual void mapHint(const std::string&, int code, int kind) = 0;
    // At the sound panel.
    virtual void panelHint(const std::string&, int kind) = 0;
    virtual void setTouch(int row, int target, float value) = 0;
    virtual void releaseTouch(int row, int target) = 0;
    virtual bool knobsRecording() const = 0;
    virtual void cancelRollGesture() = 0;
    // A knob's value without Macros, in the parameter's unit.
    virtual float ownValue(const ControllerState& state, int code) const;
    virtual int currentKnob() const = 0;
    virtual void setCurrentKnob(int) = 0;
    virtual void refresh() = 0;
};

// The keys Map mode reads: key-down or up of C or Escape.
struct MapKey {
    enum Key { C, Escape, Other } key = Other;
    bool down = true, repeat = false, modifiers = false;
    bool typing = false;  // a text field has the keyboard
};

class MapMode {
public:
    MapMode(ControllerState& state, MapHost& host, const MacroValues& macros, MacroOpen& open);

    bool mapping() const { return state_.mapMacro >= 0; }
    void toggleMap(int macro);
    void beginMap(int macro, bool held);
    // A value the parameter bridge would write while mapping: it tunes the Macro instead.
    void mapCode(int code, float value);
    void endMap();
    int heldMapMacro() const;
    bool macroKey(const MapKey& key);
    // The refresh's check: the bus, Track or Macro gone ends the mapping.
    void check();

    bool held = false;

private:
    ControllerState& state_;
    MapHost& host_;
    const MacroValues& macros_;
    MacroOpen& open_;
    std::unique_ptr<HistoryEntry> before_;
};

}  // namespace kelvo::app
