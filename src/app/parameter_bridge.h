// The parameter bridge: knobs and value fields name a knob code; the bridge finds the parameter
// behind it, reads what the knob shows and routes a turn to where it belongs (Map mode, Note Locks,
// live automation, the Track, a Draft knob or the sampler recorder's threshold).
#pragma once

#include <string>

#include "app/controller_state.h"

namespace kelvo::app {

inline constexpr int kPinKnobFirst = 2472, kPinKnobLast = 2499;
inline constexpr int kDraftKnobFirst = 2500, kDraftKnobLast = 2503;
inline constexpr float kThresholdOff = -90, kThresholdReset = -40;

// The threshold knob's position of a level in dB, and the level of a position.
double thresholdPosition(float dB);
float thresholdOfPosition(double position);

// A Draft knob's range, as its session describes it.
struct DraftKnob {
    std::string name;
    float min = 0, max = 1;
    bool logarithmic = false;
};
double draftPosition(const DraftKnob& knob, float value);

// What the bridge asks of the parts around it (the sound controller, the Draft session, the
// sound panel); the controller answers every one.
class BridgeHost {
public:
    virtual ~BridgeHost() = default;
    virtual bool thresholdKnob(int) const = 0;
    virtual int panelCode(int) const = 0;
    virtual std::string panelCaption(int) const = 0;
    // Draft knobs.
    virtual bool modeActive() const = 0;
    virtual bool modeOpening() const = 0;
    virtual bool phraseBusy() const = 0;
    virtual int modeKnobCount() const = 0;
    virtual DraftKnob modeKnob(int) const = 0;
    virtual float modeKnobRaw(int) const = 0;
    virtual std::string modeReading(int, float) const = 0;
    virtual void setModeParameter(int, double) = 0;
    virtual void resetModeKnob(int index) = 0;
    // Map mode and Note Locks.
    virtual bool mapping() const = 0;
    virtual bool mappable(int) const = 0;
    virtual bool mapShows(int, float&) const = 0;
    virtual void mapCode(int, float) = 0;
    virtual bool lockMode() const = 0;
    virtual bool lockView(int, float&) const = 0;
    virtual void writeKnobLocks(int, float) = 0;
    // Live automation: a held value for a target, and whether a turn goes there.
    virtual bool knobsRecording() const = 0;
    virtual bool liveValue(int, float&) const = 0;
    virtual bool liveKnob(int, float) = 0;
    virtual void touchScreen(int) = 0;
    virtual std::string macroReading(int, float) const = 0;
};

class ParameterBridge {
public:
    ParameterBridge(ControllerState& state, BridgeHost& host) : state_(state), host_(host) {}

    int parameterCode(int knob) const;
    std::string parameterName(int knob) const;
    // The one-line help of a knob's parameter; empty for none (Draft knobs, the THRESHOLD, a
    // Macro without targets).
    std::string parameterMeaning(int knob) const;
    bool parameterEnabled(int knob) const;
    float rawValue(int code) const;
    float ownValue(int code) const;
    double parameter(int knob) const;
    std::string parameterReading(int knob) const;
    std::string reading(int code, double value) const;
    std::string rawReading(int code, double value) const;
    void setParameter(int knob, double position);
    void applyCode(int code, float value);
    void resetParameter(int knob);

    // The lowest and highest Lock under a knob, as knob positions: only while knob turns write
    // Locks and the selected notes' Locks differ.
    bool parameterRange(int knob, double& low, double& high) const;
    // Those two as readings ("20–80 %": a unit both share is shown once), or empty.
    std::string lockRangeReading(int knob) const;

    // A value's knob position and back, for every code the bridge knows.
    double normalize(int code, float value) const;
    float denormalize(int code, double position) const;

    float recordThreshold = kThresholdOff;
    bool modeKnobTurned = false;

private:
    int pinCode(int index) const;

    ControllerState& state_;
    BridgeHost& host_;
};

}  // namespace kelvo::app
