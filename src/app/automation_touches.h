// The hand on a knob whose parameter is automated: the engine plays the knob's value in place of
// the Lane until the next loop start, and while knobs record, the turn is written into the Lane
// stretch by stretch as the transport moves. Main thread only.
#pragma once

#include <string>

#include "app/controller_state.h"

namespace kelvo::app {

inline constexpr int kLaneRows = 19;
inline constexpr int kTouchTargets = 192;

// The engine's side: commands through its ring, which may refuse when full.
class TouchEngine {
public:
    virtual ~TouchEngine() = default;
    virtual bool setTouch(int row, int target, float value, bool held) = 0;
    virtual bool setAutomationPlayback(bool on) = 0;
    virtual bool submitProject(const Project& project) = 0;
};

class TouchHost {
public:
    virtual ~TouchHost() = default;
    virtual TouchEngine* touchEngine() = 0;  // null while audio is not running
    // A notice at the view of the knob last turned.
    virtual void knobHint(const std::string&, int) = 0;
    virtual void followRecordedKnob(int) = 0;
    // The field scrub and caption drags end with the touch's gesture.
    virtual void cancelScrubs() = 0;
};

class AutomationTouches {
public:
    AutomationTouches(ControllerState& state, TouchHost& host) : state_(state), host_(host) {}

    // Row and target pairs a touch may hold; anything else is ignored.
    static bool accepted(const Project& project, int row, int target);

    void setTouch(int row, int target, float value, bool latched);
    void releaseTouch(int row, int target);
    void clearTouches();
    // Hands pending cells and the playback switch to the engine; what it refuses waits.
    void flush();
    // At a loop start: latched touches end, except one the hand still holds on the current row.
    void releaseLatched();

    // A knob turn on `target` of the current row as a lane value; true when taken here (the
    // bridge writes the parameter itself otherwise).
    bool liveKnob(int target, float value);
    // What the knob plays now; false when the target has neither Lane nor touch.
    bool liveValue(int target, float& value) const;
    bool recordKnob(int target, float value);
    // Writes the Lane from the last write up to now; false when no time has passed at Lane
    // resolution.
    bool recordTouchFrom(float from, float to);
    // Every tick: holds the value flat up to now, or ends the gesture when recording stopped.
    void updateTouch();
    // The first step of every edit's end: the last stretch, then the touch lets go.
    void finishTouch();

    int laneRow() const { return state_.bus >= 0 ? 16 + state_.bus : state_.track; }
    double playPosition() const { return state_.telemetry.step + state_.telemetry.stepPhase; }
    double lanePosition() const;
    bool knobsRecording() const { return state_.knobRecorderOn && state_.recordKnobs; }

private:
    bool recordingNow() const;

    ControllerState& state_;
    TouchHost& host_;
};

}  // namespace kelvo::app
