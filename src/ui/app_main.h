// The app's entry: the Qt application, the views' kit and one controller for the process.
#pragma once

#include "app/agent_bridge.h"

namespace kelvo::ui {

// The agent server comes from the entry, which links the command line too.
int appMain(int argc, char** argv, app::AgentServerPort agentServer = {});

}  // namespace kelvo::ui
