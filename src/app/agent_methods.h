// What the running app does with one agent request: the six methods, the state report, the busy
// test and the ring on the project name. Plain C++ over the controller's state; the Qt controller
// supplies the host and runs every call on the main thread.
#pragma once

#include <string>

#include "app/controller_state.h"
#include "app/refresh.h"
#include "files/json.h"

namespace kelvo::app {

// What the methods ask of the controller around the state.
class AgentHost {
public:
    virtual ~AgentHost() = default;
    // Presses the control under the tag through the dispatcher, exactly as a click.
    virtual void press(int tag) = 0;
    // A note anchored to the project name; kind 0 plain, 2 with an Undo button.
    virtual void note(const std::string& text, int kind) = 0;
    virtual void refresh() = 0;
    virtual void layout() = 0;
    // Ends a held step entry before the song is replaced.
    virtual void leaveStep() = 0;
    // Gestures outside the transaction: a view drag, a modal dialog or an open menu (their nested
    // event loops run main-queue work).
    virtual bool busyElsewhere() const = 0;
    // A Voice take counting in, recording or being read.
    virtual bool phraseBusy() const = 0;
    // The Draft session: the song under the Draft while one is active, else null; whether the
    // live Project holds a Draft that differs from it.
    virtual const Project* draftBaseline() const = 0;
    virtual bool draftDiffers(const Project& live) const = 0;
    virtual void suspendSession() = 0;
    virtual void resumeSession() = 0;
    virtual std::string version() const = 0;
    virtual double now() const = 0;
};

inline constexpr double kAgentRingSeconds = 30;
inline constexpr const char* kAgentRingTip = "Project name\nThe ring means a coding agent is connected.";

// The agent link's own state in the controller.
struct AgentMark {
    double seen = 0;  // uptime of the last request; 0 until the first
    bool shown = false;
};

// The first member `name` when it is a string, else "" (also when params is not an object).
std::string stringParam(const json::Json& params, const std::string& name);

// Runs one method on the main thread; refuses with live::Error, lets spec::Error pass.
json::Json agentMethod(ControllerState& state, AgentHost& host, AgentMark& mark, const std::string& method,
                       const json::Json& params);

// The state report of hello, undo, transport and save; sets the mark's time.
json::Json agentState(ControllerState& state, AgentHost& host, AgentMark& mark);

bool agentBusy(const ControllerState& state, const AgentHost& host);

// Shows or hides the ring on the project-name field (tag 715); nothing when it is already right.
void refreshAgentMark(AgentMark& mark, double now, const ControlRegistry& controls);

}  // namespace kelvo::app
