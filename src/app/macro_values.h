// What the sound on screen's Macros are worth now, which knobs they may move and what a moved knob
// plays, how a Macro knob reads and takes a typed percentage, and how a target is named. Main
// thread only; only the typed value changes the Project, in one edit.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/controller_state.h"
#include "model/registry.h"

namespace kelvo::app {

class MacroHost {
public:
    virtual ~MacroHost() = default;
    // What a target plays now as a lane value (a hand, a pending touch, the Lane); false for none.
    virtual bool liveValue(int target, float&) const = 0;
    // A knob's value without Macros, in the parameter's unit.
    virtual float ownValue(int code) const = 0;
    virtual int parameterCode(int slot) const = 0;
    virtual void setParameter(int slot, double position) = 0;
    virtual void fieldHint(const std::string&, int tag, int kind) = 0;
    virtual void beep() = 0;
    virtual void refresh() = 0;
};

class MacroValues {
public:
    MacroValues(ControllerState& state, MacroHost& host) : state_(state), host_(host) {}

    std::array<float, kMaxMacros> macroValuesNow() const;
    // The row a knob code maps to as a Macro target, or null; `pad` gets the target's Pad.
    const param::Info* macroTargetInfo(int code, int* pad = nullptr) const;
    bool mappable(int code) const { return macroTargetInfo(code) != nullptr; }
    // Bit i: Macro i moves this parameter and Pad.
    std::uint32_t macrosMoving(int code) const;
    bool macroLink(int code, float& own, float& plays) const;
    bool mapShows(int code, float& value) const;
    std::string macroReading(int macro, double position) const;
    // A percentage typed into a Macro knob's field (`tag`); `slot` is the knob the field names.
    void typeMacro(int tag, const std::string& text);
    std::string macroTargetName(const MacroTarget& target) const;

private:
    const Track& track() const;

    ControllerState& state_;
    MacroHost& host_;
};

}  // namespace kelvo::app
