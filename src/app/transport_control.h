// The transport as the workspace drives it, without Qt: handing the loop to the engine only when
// it changed, playing from a Song step, placing the playhead on the roll, and finding Markers
// for Rewind and Forward.
#pragma once

#include <cstdint>

#include "app/controller_state.h"
#include "engine/hand_overs.h"
#include "model/project.h"

namespace kelvo::app {

// The part of the engine the transport speaks to.
class TransportEngine {
public:
    virtual ~TransportEngine() = default;
    virtual void setLoop(const EngineLoop& loop) = 0;
    virtual bool submitProject(const Project& project) = 0;
    virtual void playFrom(int step) = 0;
};

// The loop last handed to an engine. It starts as enabled 0..0, so the first hand-over sends
// whenever the resolved loop differs; a new engine always receives it again.
class LoopSync {
public:
    // The loop the transport plays now: disabled when none resolves.
    static EngineLoop resolved(const Project& project, bool loopOn);
    // Sends when forced, to another engine than the last, or when the loop changed; true when sent.
    bool sync(TransportEngine* engine, const Project& project, bool loopOn, bool force);
    const EngineLoop& sent() const { return sent_; }

private:
    EngineLoop sent_{true, 0, 0};
    const TransportEngine* engine_ = nullptr;
};

// What playing from a step asks of the app around it.
class TransportHost {
public:
    virtual ~TransportHost() = default;
    virtual TransportEngine* transportEngine() = 0;  // null while audio is not running
    virtual void leaveMode() = 0;
    virtual void setFollowPlayback(bool) = 0;
    virtual void parkRollStep(int) = 0;
    // The Stop button, as if pressed: back to where Play started or, again, to the start.
    virtual void pressStop() = 0;
    virtual void refresh() = 0;
};

class Transport {
public:
    Transport(ControllerState& state, TransportHost& host) : state_(state), host_(host) {}

    // `force` sends the loop even when the engine already has it.
    bool syncLoop(bool force);
    // Plays from a Song step (below 0: from 0), leaving a Draft mode and an open touch first.
    void playFromStep(std::int32_t step);
    // A roll step, clamped to the roll: played from while the engine plays, else parked at.
    void placePlayhead(std::int32_t step);
    // Rewind (false) and Forward (true) between Markers while the engine plays; stopped, Rewind
    // presses Stop and Forward does nothing.
    void skip(bool forward);
    // The Song's Loop switch.
    void toggleLoop();

    LoopSync& loop() { return loop_; }

private:
    ControllerState& state_;
    TransportHost& host_;
    LoopSync loop_;
};

// The Marker index from a Song position: direction 1 or more the first after it, below 1 the last
// at or before it; -1 when there is none.
int markerFrom(const Project& project, double position, int direction);

}  // namespace kelvo::app
